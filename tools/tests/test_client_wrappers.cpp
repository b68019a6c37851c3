// The C++ wrappers of the engine and the real-time processor against their C interfaces called
// by hand: every output must land in the field of its name (the two dozen outputs of Analyse
// share a handful of types, so a slip in their order would still compile), the objects are
// released once, and a failure reads as one.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "corvane.hpp"
#include "lumerise.hpp"
#include "synth_vowel.h"
#include "testmodels.h"

namespace {

// Copies count items into a vector. A null pointer or a count of zero or less gives an empty
// vector, so an unwritten output compares equal to an empty one.
template <class T>
std::vector<T> values(const T* data, int32_t count) {
    if (!data || count <= 0) return {};
    return std::vector<T>(data, data + count);
}

// The outputs as values, for comparing two analyses.
struct Copied {
    // The defaulted == compares every field, so one swapped or shortened output fails the whole
    // comparison.
    bool ok;
    double totalScore, normGain, wordStart, wordEnd;
    std::vector<double> scores, userLoud, userPitch, teacherLoud, teacherPitch, contrast;
    std::vector<int32_t> heard, userBnd, expBnd, userCounts, teacherCounts, userPoints,
        teacherPoints;
    bool operator==(const Copied&) const = default;
};

// Each vowel track holds two values per point, so the counts {3, 5} give 16 values. Null counts
// give 0.
int32_t pointValues(const int32_t* counts, int32_t tracks) {
    int32_t n = 0;
    for (int32_t v = 0; counts && v < tracks; ++v) n += 2 * counts[v];
    return n;
}

// The fields are filled in declaration order. The heard phonemes share phonemeCount with the
// scores, and both boundary arrays share boundaryCount. contrast is read only when it is non-null.
Copied copy(const lumerise::client::Outputs& o) {
    return {o.ok,
            o.totalScore,
            o.normGain,
            o.wordStart,
            o.wordEnd,
            values(o.phonemeScores, o.phonemeCount),
            values(o.userLoud, o.userLoudCount),
            values(o.userPitch, o.userPitchCount),
            values(o.teacherLoud, o.teacherLoudCount),
            values(o.teacherPitch, o.teacherPitchCount),
            values(o.contrast, o.contrast ? o.phonemeCount : 0),
            values(o.heardPhonemes, o.phonemeCount),
            values(o.userBoundaries, o.boundaryCount),
            values(o.teacherBoundaries, o.boundaryCount),
            values(o.userPointCounts, o.vowelTrackCount),
            values(o.teacherPointCounts, o.vowelTrackCount),
            values(o.userPoints, pointValues(o.userPointCounts, o.vowelTrackCount)),
            values(o.teacherPoints, pointValues(o.teacherPointCounts, o.vowelTrackCount))};
}

class ClientWrappers : public ::testing::Test {
  protected:
    // Runs once for every test of the suite. It writes the test models and a teacher word for
    // "ship" under "Torvin" into one temporary directory, then keeps one synthetic vowel recording
    // for all the tests.
    static void SetUpTestSuite() {
        dir_ = new lumerise::TempDir("client_wrappers");
        lumerise::writeTestModels(dir_->path());
        lumerise::writeTeacherWord(dir_->path(), "Torvin", "ship", lumerise::sampleTeacherWord(),
                                   lumerise::WordFiles::Both);
        lumerise::synth::VowelSpec shape;
        shape.voiced = 0.4;
        shape.lead = shape.tail = 0.3;
        recording_ = new std::vector<int16_t>(lumerise::synth::synthVowel(shape));
    }
    // Deletes the directory object and the recording built in SetUpTestSuite.
    static void TearDownTestSuite() {
        delete dir_;
        delete recording_;
    }
    static lumerise::TempDir* dir_;
    static std::vector<int16_t>* recording_;
};
lumerise::TempDir* ClientWrappers::dir_ = nullptr;
std::vector<int16_t>* ClientWrappers::recording_ = nullptr;

TEST_F(ClientWrappers, OutputsMatchTheCInterfaceFieldByField) {
    const std::vector<int16_t>& pcm = *recording_;
    const auto n = static_cast<int32_t>(pcm.size());

    // The wrapper and the hand-driven C object get the same rate, length and samples, so every
    // array they expose must match.
    corvane::client::Processor rt;
    rt.init(44100, n);
    rt.addSamples(pcm);
    rt.flush();
    void* cRt = CreateCorvane();
    // The C functions are reached through the ops table that the created object points to.
    const CorvaneOps& c = *static_cast<CorvaneObject*>(cRt)->ops;
    c.Init(cRt, 44100, n);
    c.AddSamples(cRt, pcm.data(), n);
    c.Flush(cRt);
    const int32_t frames = c.FrameCount(cRt);
    ASSERT_GT(frames, 0);
    EXPECT_EQ(rt.frameCount(), frames);
    EXPECT_EQ(rt.sampleCount(), n);
    EXPECT_EQ(std::vector<int16_t>(rt.samples().begin(), rt.samples().end()),
              values(c.Samples(cRt), n));
    EXPECT_EQ(std::vector<double>(rt.frameValues().begin(), rt.frameValues().end()),
              values(c.FrameValues(cRt), frames));
    EXPECT_EQ(std::vector<int32_t>(rt.frameLags().begin(), rt.frameLags().end()),
              values(c.FrameLags(cRt), frames));
    // The candidates hold CORVANE_CANDIDATE_VALUES numbers per frame.
    EXPECT_EQ(std::vector<double>(rt.candidates().begin(), rt.candidates().end()),
              values(c.Candidates(cRt), CORVANE_CANDIDATE_VALUES * frames));
    // Both analyses read the pitch arrays of the C processor, so their input is the same. These
    // pointers are used before that processor is released at the end.
    const lumerise::client::PitchFrames pitch{frames, c.FrameValues(cRt), c.Candidates(cRt),
                                              c.FrameLags(cRt)};

    lumerise::client::Engine engine;
    ASSERT_TRUE(engine.loadModels(dir_->path(), true, "Torvin")) << engine.lastError();
    void* cEngine = CreateLumerise();
    const LumeriseOps& e = *static_cast<LumeriseObject*>(cEngine)->ops;
    lum_bool loaded = 0;
    // Success needs both the call's return value and the loaded flag.
    ASSERT_TRUE(e.LoadModels(cEngine, dir_->path().c_str(), 1, "Torvin", &loaded) && loaded);

    for (const bool pair : {false, true}) {
        // By hand, with the C header's own names.
        double totalScore = -1, normGain = 0, wordStart = 0, wordEnd = 0;
        int32_t phonemeCount = 0, boundaryCount = 0, vowelTrackCount = 0, userLoudCount = 0,
                userPitchCount = 0, teacherLoudCount = 0, teacherPitchCount = 0;
        const double *phonScores = nullptr, *userLoud = nullptr, *userPitch = nullptr,
                     *teacherLoud = nullptr, *teacherPitch = nullptr, *contrast = nullptr;
        const int32_t *heardPhon = nullptr, *userBnd = nullptr, *expBnd = nullptr,
                      *userPointCounts = nullptr, *userPoints = nullptr,
                      *teacherPointCounts = nullptr, *teacherPoints = nullptr;
        lum_bool ok = 0;
        if (pair)
            e.AnalysePair(cEngine, n, pcm.data(), "ship", frames, pitch.values, pitch.candidates,
                          pitch.lags, "Ship or chip", 0, 1, &totalScore, &phonemeCount, &phonScores,
                          &heardPhon, &boundaryCount, &userBnd, &expBnd, &vowelTrackCount,
                          &userPointCounts, &userPoints, &teacherPointCounts, &teacherPoints,
                          &userLoudCount, &userLoud, &userPitchCount, &userPitch, &teacherLoudCount,
                          &teacherLoud, &teacherPitchCount, &teacherPitch, &normGain, &wordStart,
                          &wordEnd, &contrast, &ok);
        else
            e.Analyse(cEngine, n, pcm.data(), "ship", frames, pitch.values, pitch.candidates,
                      pitch.lags, &totalScore, &phonemeCount, &phonScores, &heardPhon,
                      &boundaryCount, &userBnd, &expBnd, &vowelTrackCount, &userPointCounts,
                      &userPoints, &teacherPointCounts, &teacherPoints, &userLoudCount, &userLoud,
                      &userPitchCount, &userPitch, &teacherLoudCount, &teacherLoud,
                      &teacherPitchCount, &teacherPitch, &normGain, &wordStart, &wordEnd, &ok);
        ASSERT_TRUE(ok) << e.LastError(cEngine);
        const Copied byHand{
            ok != 0,
            totalScore,
            normGain,
            wordStart,
            wordEnd,
            values(phonScores, phonemeCount),
            values(userLoud, userLoudCount),
            values(userPitch, userPitchCount),
            values(teacherLoud, teacherLoudCount),
            values(teacherPitch, teacherPitchCount),
            values(contrast, contrast ? phonemeCount : 0),
            values(heardPhon, phonemeCount),
            values(userBnd, boundaryCount),
            values(expBnd, boundaryCount),
            values(userPointCounts, vowelTrackCount),
            values(teacherPointCounts, vowelTrackCount),
            values(userPoints, pointValues(userPointCounts, vowelTrackCount)),
            values(teacherPoints, pointValues(teacherPointCounts, vowelTrackCount))};
        // Every array present and told apart: equal results from a swapped slot are no proof.
        EXPECT_FALSE(byHand.userLoud.empty() || byHand.userPitch.empty() ||
                     byHand.teacherLoud.empty() || byHand.teacherPitch.empty() ||
                     byHand.userBnd.empty() || byHand.userPoints.empty());
        // Each pair below shares a type. If the two were equal, a swap of their slots could pass
        // the field comparison unnoticed.
        EXPECT_NE(byHand.userLoud, byHand.userPitch);
        EXPECT_NE(byHand.teacherLoud, byHand.teacherPitch);
        EXPECT_NE(byHand.userBnd, byHand.expBnd);
        EXPECT_NE(byHand.userPoints, byHand.teacherPoints);
        // Only AnalysePair writes contrast.
        EXPECT_EQ(byHand.contrast.empty(), !pair);

        const lumerise::client::Outputs o =
            pair ? engine.analysePair(pcm, "ship", pitch, "Ship or chip", 0, 1)
                 : engine.analyse(pcm, "ship", pitch);
        // The wrapper's outputs must equal the hand-made copy field by field, for both entry
        // points.
        EXPECT_TRUE(copy(o) == byHand) << (pair ? "AnalysePair" : "Analyse");
    }
    // Both C objects were created by hand, so they are released by hand.
    e.Release(cEngine);
    c.Release(cRt);
}

TEST_F(ClientWrappers, FailuresAndOwnership) {
    lumerise::client::Engine engine;
    // Appending "missing/" to the directory path makes loading fail, and the failure must leave a
    // message.
    EXPECT_FALSE(engine.loadModels(dir_->path() + "missing/", true, "Torvin"));
    EXPECT_FALSE(engine.lastError().empty());

    // Before any models an analysis fails with a reason, and the unwritten outputs stay empty.
    const std::vector<int16_t> silence(4410, 0);
    // The load failed, so the analysis runs with no models and no pitch frames.
    const lumerise::client::Outputs o = engine.analyse(silence, "ship", {});
    EXPECT_FALSE(o.ok);
    EXPECT_FALSE(engine.lastError().empty());
    // contrast is never written here, so it stays null.
    EXPECT_EQ(o.contrast, nullptr);

    // Moving hands the object over: it is released once, by its last owner.
    void* const handle = engine.handle();
    // After the move the source holds a null handle, so only the new owner holds the object.
    lumerise::client::Engine moved = std::move(engine);
    EXPECT_EQ(moved.handle(), handle);
    EXPECT_EQ(engine.handle(), nullptr);
    corvane::client::Processor rt;
    void* const rtHandle = rt.handle();
    corvane::client::Processor other = std::move(rt);
    EXPECT_EQ(other.handle(), rtHandle);
    EXPECT_EQ(rt.handle(), nullptr);

    // An empty recording gives no frames and empty spans, not dangling ones.
    other.init(44100, 0);
    other.flush();
    EXPECT_EQ(other.frameCount(), 0);
    EXPECT_TRUE(other.frameValues().empty());
    EXPECT_TRUE(other.candidates().empty());
    EXPECT_TRUE(other.samples().empty());
}

}  // namespace
