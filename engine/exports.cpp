// The library boundary: CreateLumerise and the five operations of the table. Every operation
// catches everything, so no exception ever reaches the caller; output pointers the caller leaves
// null are skipped.
#include <climits>
#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "engine.h"
#include "errors.h"
#include "lumerise.h"

namespace {

using lumerise::LumeriseEngine;

static_assert(sizeof(int) == sizeof(int32_t), "the engine's ints are handed out as int32_t");

// What CreateLumerise hands out: the operation table first, as the public header promises.
struct Instance {
    const LumeriseOps* ops;
    LumeriseEngine engine;
};
// Standard layout makes the object and its first member share one address, so a C caller may
// read the table through LumeriseObject.
static_assert(std::is_standard_layout_v<Instance>);

// The text reportBadInput stores in lastError when inputUsable rejects the caller's arrays.
const char* const kBadInputText =
    "Incorrect input: a count is negative or an input array is missing.";

// A null self gives null, which every operation turns into a failure; any other value is taken as
// the Instance that CreateLumerise handed out.
LumeriseEngine* engineOf(void* self) {
    return self ? &static_cast<Instance*>(self)->engine : nullptr;
}

// Writes only through pointers the caller supplied; the cast turns, for example, an int count into
// int32_t or a result's double pointer into the const pointer the caller reads.
template <class T, class V>
void put(T* out, V value) {
    if (out) *out = static_cast<T>(value);
}

lum_bool toBool(bool b) { return b ? 1 : 0; }

// The caller's inputs, tested before anything is copied from them.
struct RawInput {
    int32_t nSamples;
    const int16_t* samples;
    const char* wordKey;
    int32_t nFrames;
    const double* frameValues;
    // Holds 6 * nFrames doubles, three (cost, lag) pairs per frame.
    const double* candidates;
    const int32_t* frameLags;
};

// Negative counts fail. nFrames is capped at INT_MAX / 6 so that copyInput's 6 * nFrames cannot
// overflow; for example, 400000000 frames exceeds 357913941 and is refused. An array may be null
// only when its count is zero, but wordKey must never be null, even with no samples.
bool inputUsable(const RawInput& in) {
    if (in.nSamples < 0 || in.nFrames < 0 || in.nFrames > INT_MAX / 6) return false;
    if (in.nSamples > 0 && in.samples == nullptr) return false;
    if (in.nFrames > 0 && (!in.frameValues || !in.candidates || !in.frameLags)) return false;
    return in.wordKey != nullptr;
}

// Samples go from int16_t to double one at a time, with no scaling; the other arrays are built
// from the caller's pointers and counts.
lumerise::AnalysisInput copyInput(const RawInput& in) {
    lumerise::AnalysisInput a;
    a.samples = lumerise::Vec(in.nSamples);
    for (int i = 0; i < in.nSamples; ++i) a.samples[i] = in.samples[i];
    a.wordKey = in.wordKey;
    a.frameValues = lumerise::Vec(in.frameValues, in.nFrames);
    // inputUsable has bounded nFrames, so this product fits in an int.
    a.candidates = lumerise::Vec(in.candidates, 6 * in.nFrames);
    a.frameLags = lumerise::IVec(in.frameLags, in.nFrames);
    return a;
}

// The outputs shared by Analyse and AnalysePair, in their argument order.
struct Outputs {
    double* totalScore;
    int32_t* phonemeCount;
    const double** phonScores;
    const int32_t** heardPhon;
    int32_t* boundaryCount;
    const int32_t** userBnd;
    const int32_t** expBnd;
    int32_t* vowelTrackCount;
    const int32_t** userPointCounts;
    const int32_t** userPoints;
    const int32_t** teacherPointCounts;
    const int32_t** teacherPoints;
    int32_t* userLoudCount;
    const double** userLoud;
    int32_t* userPitchCount;
    const double** userPitch;
    int32_t* teacherLoudCount;
    const double** teacherLoud;
    int32_t* teacherPitchCount;
    const double** teacherPitch;
    double* normGain;
    double* wordStart;
    double* wordEnd;
};

// An empty list gives null rather than whatever data() returns for an empty vector.
const int32_t* listData(const std::vector<int>& v) { return v.empty() ? nullptr : v.data(); }

// Everything from the total score to the phoneme's plot pointers (the part an argument error
// clears), then the tracks and scalars.
void writeResultOutputs(const LumeriseEngine& e, const Outputs& o) {
    // The pointers written below refer to e.result and the engine's plot lists, so they describe
    // whatever the engine last stored there.
    const lumerise::AnalysisResult& r = e.result;
    put(o.totalScore, r.totalScore);
    put(o.phonemeCount, r.phonScores.n);
    put(o.phonScores, r.phonScores.data);
    put(o.heardPhon, r.heardPhon.data);
    // expBnd is 2 x n, so this is 2n cells: for 5 phonemes, 10 values, starts then ends.
    put(o.boundaryCount, r.expBnd.cells());
    put(o.userBnd, r.userBnd.block());
    put(o.expBnd, r.expBnd.block());
    // A negative track count is reported as 0.
    put(o.vowelTrackCount, r.vowelTrackCount > 0 ? r.vowelTrackCount : 0);
    put(o.userPointCounts, listData(e.userPointCounts));
    put(o.userPoints, listData(e.userPoints));
    put(o.teacherPointCounts, listData(e.teacherPointCounts));
    put(o.teacherPoints, listData(e.teacherPoints));
    put(o.userLoudCount, r.userLoud.n);
    put(o.userLoud, r.userLoud.data);
    put(o.userPitchCount, r.userPitch.n);
    put(o.userPitch, r.userPitch.data);
    put(o.teacherLoudCount, r.teacherLoud.n);
    put(o.teacherLoud, r.teacherLoud.data);
    put(o.teacherPitchCount, r.teacherPitch.n);
    put(o.teacherPitch, r.teacherPitch.data);
    put(o.normGain, r.normGain);
    put(o.wordStart, r.wordStart);
    put(o.wordEnd, r.wordEnd);
}

// The phoneme count through the four plot pointers: what an argument error sets to zero.
void clearPhonemeOutputs(const Outputs& o) {
    // The loudness, pitch, scalar and contrast outputs are left untouched here; reportBadInput
    // clears those separately.
    put(o.phonemeCount, 0);
    put(o.phonScores, nullptr);
    put(o.heardPhon, nullptr);
    put(o.boundaryCount, 0);
    put(o.userBnd, nullptr);
    put(o.expBnd, nullptr);
    put(o.vowelTrackCount, 0);
    put(o.userPointCounts, nullptr);
    put(o.userPoints, nullptr);
    put(o.teacherPointCounts, nullptr);
    put(o.teacherPoints, nullptr);
}

// Unusable caller arrays: a failure with every count 0 and every pointer null, so the caller
// never follows a stale pointer.
void reportBadInput(LumeriseEngine& e, const Outputs& o, const double** contrast, lum_bool* ok) {
    // Any earlier error text is overwritten.
    e.lastError = kBadInputText;
    put(o.totalScore, -1.0);
    clearPhonemeOutputs(o);
    put(o.userLoudCount, 0);
    put(o.userLoud, nullptr);
    put(o.userPitchCount, 0);
    put(o.userPitch, nullptr);
    put(o.teacherLoudCount, 0);
    put(o.teacherLoud, nullptr);
    put(o.teacherPitchCount, 0);
    put(o.teacherPitch, nullptr);
    put(o.normGain, 0.0);
    put(o.wordStart, 0.0);
    put(o.wordEnd, 0.0);
    put(contrast, nullptr);
    put(ok, toBool(false));
}

// A failure that leaves no result to hand out (memory exhausted outside the pipeline, or an
// unexpected error): only ok, the total score and the error text are written.
void reportFailure(LumeriseEngine* e, double* totalScore, lum_bool* ok, const char* text) {
    // lastError is assigned inside its own try because copying the text can itself throw bad_alloc
    // when memory is exhausted. This function runs inside a catch handler, so such an exception
    // would otherwise escape to the C caller.
    put(ok, toBool(false));
    put(totalScore, -1.0);
    if (e) {
        try {
            e->lastError = text;
        } catch (...) {
        }
    }
}

// What Analyse and AnalysePair share. Not initialised: ok false and the total score -1.0,
// nothing else written. buildPair fills the lesson, or reports an argument error itself and
// returns false. Only the pair operation passes a contrast output.
template <class BuildPair>
void analyseExported(void* self, const RawInput& raw, const Outputs& out,
                     const double** contrast, lum_bool* ok, const char* unknownText,
                     BuildPair buildPair) {
    // The not-initialised answer leaves lastError and every other output as they were.
    LumeriseEngine* e = engineOf(self);
    if (!e || !e->initialised) {
        put(ok, toBool(false));
        put(out.totalScore, -1.0);
        return;
    }
    try {
        lumerise::PairLesson pair;
        // A false return means buildPair has already written ok, the total score and the cleared
        // outputs.
        if (!buildPair(pair, *e)) return;
        // The pair arguments are checked before the arrays, so a bad PlaceInPair together with a
        // missing array reports the argument error.
        if (!inputUsable(raw)) {
            reportBadInput(*e, out, contrast, ok);
            return;
        }
        // Outputs are written whether or not the analysis passed, so a failed analysis still hands
        // out its result values together with ok false.
        bool passed = e->runAnalysis(copyInput(raw), pair);
        writeResultOutputs(*e, out);
        // Analyse passes a null contrast, which put skips.
        put(contrast, e->result.contrast.data);
        put(ok, toBool(passed));
    } catch (const std::bad_alloc&) {
        reportFailure(e, out.totalScore, ok, lumerise::kBadAllocText);
    } catch (const std::exception& ex) {
        reportFailure(e, out.totalScore, ok, ex.what());
    } catch (...) {
        reportFailure(e, out.totalScore, ok, unknownText);
    }
}

extern "C" {

// Deletes the table pointer and the engine together; a null self is a no-op, as with any delete of
// null.
static void lumRelease(void* self) {
    delete static_cast<Instance*>(self);
}

// The same flag comes back twice, as the return value and through ok. If LoadModels throws, loaded
// stays false and the exception text goes to lastError.
static lum_bool lumLoadModels(void* self, const char* paths, lum_bool male,
                              const char* voiceName, lum_bool* ok) {
    LumeriseEngine* e = engineOf(self);
    if (!e) {
        put(ok, toBool(false));
        return toBool(false);
    }
    bool loaded = false;
    try {
        // Any nonzero lum_bool selects the male models.
        loaded = e->LoadModels(paths, male != 0, voiceName);
    } catch (const std::bad_alloc&) {
        reportFailure(e, nullptr, nullptr, lumerise::kBadAllocText);
    } catch (const std::exception& ex) {
        reportFailure(e, nullptr, nullptr, ex.what());
    } catch (...) {
        reportFailure(e, nullptr, nullptr, "Unknown error in LoadModels.");
    }
    put(ok, toBool(loaded));
    return toBool(loaded);
}

// The single-word entry: its buildPair only clears isPair and never fails, so the only errors here
// come from the arrays or the analysis.
static void lumAnalyse(void* self, int32_t nSamples, const int16_t* samples, const char* wordKey,
                       int32_t nFrames, const double* frameValues, const double* candidates,
                       const int32_t* frameLags, double* totalScore, int32_t* phonemeCount,
                       const double** phonScores, const int32_t** heardPhon,
                       int32_t* boundaryCount, const int32_t** userBnd, const int32_t** expBnd,
                       int32_t* vowelTrackCount, const int32_t** userPointCounts,
                       const int32_t** userPoints, const int32_t** teacherPointCounts,
                       const int32_t** teacherPoints, int32_t* userLoudCount,
                       const double** userLoud, int32_t* userPitchCount, const double** userPitch,
                       int32_t* teacherLoudCount, const double** teacherLoud,
                       int32_t* teacherPitchCount, const double** teacherPitch, double* normGain,
                       double* wordStart, double* wordEnd, lum_bool* ok) {
    // Both aggregates are filled positionally and must follow the field order of RawInput and
    // Outputs.
    const RawInput raw{nSamples, samples, wordKey, nFrames, frameValues, candidates, frameLags};
    const Outputs out{totalScore,      phonemeCount,   phonScores,         heardPhon,
                      boundaryCount,   userBnd,        expBnd,             vowelTrackCount,
                      userPointCounts, userPoints,     teacherPointCounts, teacherPoints,
                      userLoudCount,   userLoud,       userPitchCount,     userPitch,
                      teacherLoudCount, teacherLoud,   teacherPitchCount,  teacherPitch,
                      normGain,        wordStart,      wordEnd};
    analyseExported(self, raw, out, nullptr, ok, "Unknown error in Analyse.",
                    [](lumerise::PairLesson& pair, LumeriseEngine&) {
                        pair.isPair = false;
                        return true;
                    });
}

// Shares the whole path of Analyse, adds the pair arguments in front of the outputs and a contrast
// output at the end.
static void lumAnalysePair(void* self, int32_t nSamples, const int16_t* samples,
                           const char* wordKey, int32_t nFrames, const double* frameValues,
                           const double* candidates, const int32_t* frameLags,
                           const char* pairName, int32_t pairArg, int32_t placeInPair,
                           double* totalScore, int32_t* phonemeCount, const double** phonScores,
                           const int32_t** heardPhon, int32_t* boundaryCount,
                           const int32_t** userBnd, const int32_t** expBnd,
                           int32_t* vowelTrackCount, const int32_t** userPointCounts,
                           const int32_t** userPoints, const int32_t** teacherPointCounts,
                           const int32_t** teacherPoints, int32_t* userLoudCount,
                           const double** userLoud, int32_t* userPitchCount,
                           const double** userPitch, int32_t* teacherLoudCount,
                           const double** teacherLoud, int32_t* teacherPitchCount,
                           const double** teacherPitch, double* normGain, double* wordStart,
                           double* wordEnd, const double** contrast, lum_bool* ok) {
    const RawInput raw{nSamples, samples, wordKey, nFrames, frameValues, candidates, frameLags};
    const Outputs out{totalScore,      phonemeCount,   phonScores,         heardPhon,
                      boundaryCount,   userBnd,        expBnd,             vowelTrackCount,
                      userPointCounts, userPoints,     teacherPointCounts, teacherPoints,
                      userLoudCount,   userLoud,       userPitchCount,     userPitch,
                      teacherLoudCount, teacherLoud,   teacherPitchCount,  teacherPitch,
                      normGain,        wordStart,      wordEnd};
    analyseExported(self, raw, out, contrast, ok, "Unknown error in AnalysePair.",
                    [&](lumerise::PairLesson& pair, LumeriseEngine& e) {
                        try {
                            pair.isPair = true;
                            // A null pairName is read as an empty name. An unknown name does not
                            // raise; it gives lesson -92, so only PlaceInPair can fail at this
                            // step.
                            pair.lessonNum = lumerise::lessonNumFromName(pairName ? pairName : "");
                            pair.pairArg = pairArg;
                            // Only 1 or 2 is accepted and stored as 0 or 1; for example, 0 or 3
                            // raises "Incorrect value for PlaceInPair.".
                            pair.PlaceInPair = lumerise::placeInPairFromArg(placeInPair);
                            return true;
                        } catch (const lumerise::EngineError& ex) {
                            // An argument error: the earlier error text, if any, is kept.
                            put(ok, toBool(false));
                            put(totalScore, -1.0);
                            if (e.lastError.empty()) e.lastError = ex.what();
                            // Only the phoneme and plot outputs are cleared; loudness, pitch, the
                            // scalars and contrast keep whatever the caller's variables held.
                            clearPhonemeOutputs(out);
                            return false;
                        }
                    });
}

// The pointer stays valid until lastError next changes or the instance is released; a null self
// gets a string literal.
static const char* lumLastError(void* self) {
    LumeriseEngine* e = engineOf(self);
    return e ? e->lastError.c_str() : "";
}

}  // extern "C"

// Aggregate initialisation is positional, so this order has to match the order of the members of
// LumeriseOps.
const LumeriseOps kOps = {lumRelease, lumLoadModels, lumAnalyse, lumAnalysePair, lumLastError};

}  // namespace

// Any exception during allocation or construction yields null. The new engine starts with
// initialised false, so the analysis operations answer with failure until something sets it.
extern "C" LUMERISE_API void* CreateLumerise(void) {
    try {
        Instance* inst = new Instance{&kOps, LumeriseEngine{}};
        return inst;
    } catch (...) {
        return nullptr;
    }
}
