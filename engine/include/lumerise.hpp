// lumerise for C++: the engine object of lumerise.h owned by a class, and the outputs of an
// analysis as one struct instead of two dozen output parameters.
//
// Header only, over the C interface alone: code that includes it links liblumerise.so and
// nothing else of the engine. Like the C operations, no member lets an exception out except the
// constructor, which raises std::bad_alloc when the engine cannot be made.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string>

#include "lumerise.h"

namespace lumerise::client {

// The real-time processor's frames for one recording (see corvane.h): count frames of values,
// CORVANE_CANDIDATE_VALUES candidates each, and lags.
struct PitchFrames {
    int32_t count = 0;
    const double* values = nullptr;
    const double* candidates = nullptr;
    const int32_t* lags = nullptr;
};

// Every output of Analyse and AnalysePair. The arrays point into the engine object and stay
// valid until its next loadModels, analyse or analysePair, or its end. After an early failure
// the engine writes only some outputs; the others keep these values.
struct Outputs {
    bool ok = false;
    double totalScore = -1.0;
    int32_t phonemeCount = 0;
    const double* phonemeScores = nullptr;   // phonemeCount values
    const int32_t* heardPhonemes = nullptr;  // phonemeCount values
    int32_t boundaryCount = 0;               // 2 x phonemes: the starts, then the ends (ms)
    const int32_t* userBoundaries = nullptr;
    const int32_t* teacherBoundaries = nullptr;
    int32_t vowelTrackCount = 0;
    const int32_t* userPointCounts = nullptr;  // per vowel track; points are (F1, F2) pairs
    const int32_t* userPoints = nullptr;
    const int32_t* teacherPointCounts = nullptr;
    const int32_t* teacherPoints = nullptr;
    int32_t userLoudCount = 0;
    const double* userLoud = nullptr;
    int32_t userPitchCount = 0;
    const double* userPitch = nullptr;
    int32_t teacherLoudCount = 0;
    const double* teacherLoud = nullptr;
    int32_t teacherPitchCount = 0;
    const double* teacherPitch = nullptr;
    double normGain = 0.0;
    double wordStart = 0.0;
    double wordEnd = 0.0;
    // analysePair only; the engine gives no count: one value per reported phoneme.
    const double* contrast = nullptr;
};

class Engine {
  public:
    Engine() : object_(static_cast<LumeriseObject*>(CreateLumerise())) {
        if (!object_) throw std::bad_alloc();
    }

    // Loads every model file; false when they could not be loaded (lastError() says why).
    // paths is "dataRoot" or "dataRoot,outputDir", each ending in a path separator.
    bool loadModels(const std::string& paths, bool male, const std::string& voiceName) {
        lum_bool ok = 0;
        const lum_bool returned =
            ops().LoadModels(object_.get(), paths.c_str(), male ? 1 : 0, voiceName.c_str(), &ok);
        return returned && ok;
    }

    Outputs analyse(std::span<const int16_t> samples, const std::string& wordKey,
                    const PitchFrames& frames) {
        Outputs o;
        lum_bool ok = 0;
        ops().Analyse(object_.get(), static_cast<int32_t>(samples.size()), samples.data(),
                      wordKey.c_str(), frames.count, frames.values, frames.candidates, frames.lags,
                      &o.totalScore, &o.phonemeCount, &o.phonemeScores, &o.heardPhonemes,
                      &o.boundaryCount, &o.userBoundaries, &o.teacherBoundaries, &o.vowelTrackCount,
                      &o.userPointCounts, &o.userPoints, &o.teacherPointCounts, &o.teacherPoints,
                      &o.userLoudCount, &o.userLoud, &o.userPitchCount, &o.userPitch,
                      &o.teacherLoudCount, &o.teacherLoud, &o.teacherPitchCount, &o.teacherPitch,
                      &o.normGain, &o.wordStart, &o.wordEnd, &ok);
        o.ok = ok != 0;
        return o;
    }

    // One word of a minimal pair: placeInPair is 1 or 2.
    Outputs analysePair(std::span<const int16_t> samples, const std::string& wordKey,
                        const PitchFrames& frames, const std::string& pairName, int32_t pairArg,
                        int32_t placeInPair) {
        Outputs o;
        lum_bool ok = 0;
        ops().AnalysePair(object_.get(), static_cast<int32_t>(samples.size()), samples.data(),
                          wordKey.c_str(), frames.count, frames.values, frames.candidates,
                          frames.lags, pairName.c_str(), pairArg, placeInPair, &o.totalScore,
                          &o.phonemeCount, &o.phonemeScores, &o.heardPhonemes, &o.boundaryCount,
                          &o.userBoundaries, &o.teacherBoundaries, &o.vowelTrackCount,
                          &o.userPointCounts, &o.userPoints, &o.teacherPointCounts,
                          &o.teacherPoints, &o.userLoudCount, &o.userLoud, &o.userPitchCount,
                          &o.userPitch, &o.teacherLoudCount, &o.teacherLoud, &o.teacherPitchCount,
                          &o.teacherPitch, &o.normGain, &o.wordStart, &o.wordEnd, &o.contrast, &ok);
        o.ok = ok != 0;
        return o;
    }

    // The text of the last error. After a success it may still hold an earlier failure's text,
    // so read it only after a failure.
    std::string lastError() const {
        const char* text = ops().LastError(object_.get());
        return text ? text : "";
    }

    // The C object, for code that still calls the operations itself.
    void* handle() const { return object_.get(); }

  private:
    struct Release {
        void operator()(LumeriseObject* o) const { o->ops->Release(o); }
    };
    const LumeriseOps& ops() const { return *object_->ops; }

    std::unique_ptr<LumeriseObject, Release> object_;
};

}  // namespace lumerise::client
