// The analysis pipeline end to end through the engine object: a tiny model set and a teacher
// word written to a temporary folder, a padded spoken word fed through the real-time processor,
// then LoadModels and the analysis. The model set is not trained, so the phoneme decisions and
// scores it yields mean nothing; what is checked is the shape of the result, its ranges, the
// failure results and the files written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine.h"
#include "errors.h"
#include "processor.h"
#include "speech_fixture.h"
#include "testmodels.h"

using namespace lumerise;

namespace {

std::vector<double> listOf(const Vec& v) { return std::vector<double>(v.begin(), v.end()); }

// A recording and the real-time processor's data for it, as the program hands them over.
AnalysisInput inputFor(const std::vector<int16_t>& samples, const std::string& key) {
    AnalysisInput in;
    corvane::Corvane rt;
    const auto count = static_cast<int32_t>(samples.size());
    rt.Init(speech::kRate, count);
    rt.AddSamples(samples.data(), count);
    rt.Flush();
    const int C = rt.FrameCount();
    in.samples = Vec(int(samples.size()));
    for (std::size_t i = 0; i < samples.size(); ++i) in.samples[int(i)] = samples[i];
    in.wordKey = key;
    in.frameValues = Vec(rt.FrameValues(), C);
    in.frameLags = IVec(rt.FrameLags(), C);
    in.candidates = Vec(rt.Candidates(), 6 * C);
    return in;
}

// Model set plus the teacher word "ship" for Torvin, in both file forms, and "shipall" only in
// the combined file.
class Pipeline : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = std::make_unique<TempDir>("lumerise_pipeline");
        writeTestModels(dir_->path());
        writeTeacherWord(dir_->path(), "Torvin", "ship", sampleTeacherWord(), WordFiles::Separate);
        writeTeacherWord(dir_->path(), "Torvin", "shipall", sampleTeacherWord(), WordFiles::Combined);
        if (speech::espeakAvailable()) {
            if (auto w = speech::paddedWord("ship")) word_ = new std::vector<int16_t>(w->samples);
        }
    }
    static void TearDownTestSuite() {
        delete word_;
        word_ = nullptr;
        dir_.reset();
    }
    void SetUp() override {
        ASSERT_TRUE(engine.LoadModels(dir_->path().c_str(), true, "Torvin")) << engine.lastError;
        // The test set's ear filters are arbitrary; detection needs ones that pass speech.
        speech::setDetectionFilters(engine);
    }
    static const std::string& root() { return dir_->path(); }
    static const std::vector<int16_t>* word() { return word_; }

    LumeriseEngine engine;

private:
    static std::unique_ptr<TempDir> dir_;
    static std::vector<int16_t>* word_;
};
std::unique_ptr<TempDir> Pipeline::dir_;
std::vector<int16_t>* Pipeline::word_ = nullptr;

#define NEED_WORD()                                                    \
    do {                                                               \
        if (!word()) {                                                 \
            if (speech::espeakRequired()) FAIL() << speech::kEspeakMissing; \
            GTEST_SKIP() << speech::kEspeakMissing;                    \
        }                                                              \
    } while (0)

bool fileExists(const std::string& path) { return std::filesystem::exists(path); }

// Every result field the exports hand out by one phoneme count agrees on it.
void expectConsistentCounts(const AnalysisResult& r) {
    EXPECT_EQ(r.heardPhon.n, r.phonScores.n);
    EXPECT_EQ(r.userBnd.nrows, 2);
    EXPECT_EQ(r.expBnd.nrows, 2);
    EXPECT_EQ(r.userBnd.ncols, r.phonScores.n);
    EXPECT_EQ(r.expBnd.ncols, r.phonScores.n);
}

void expectFailure(const AnalysisResult& r, const std::string& text, bool pair) {
    EXPECT_EQ(r.message, text);
    EXPECT_EQ(r.totalScore, -1.0);
    ASSERT_EQ(r.phonScores.n, 1);
    EXPECT_EQ(r.phonScores[0], -1.0);
    ASSERT_EQ(r.heardPhon.n, 1);
    EXPECT_EQ(r.heardPhon[0], -100);
    for (const IMat* m : {&r.userBnd, &r.expBnd}) {
        ASSERT_EQ(m->nrows, 2);
        ASSERT_EQ(m->ncols, 1);
        EXPECT_EQ((*m)[0][0], -100);
        EXPECT_EQ((*m)[1][0], -100);
    }
    if (pair) {
        ASSERT_EQ(r.contrast.n, 1);
        EXPECT_EQ(r.contrast[0], 0.0);
    }
}

TEST_F(Pipeline, SpokenWordIsAnalysedFromSeparateAndCombinedTeacherFiles) {
    NEED_WORD();
    const TeacherWord teacher = sampleTeacherWord();
    struct Case {
        const char* key;
        const char* voice;
        bool male;
        double teacherF1;  // first point of the teacher's vowel track
    };
    const Case cases[] = {
        {"ship", "Torvin", true, 390.0},
        {"shipall", "Torvin", true, 390.0},
        // Only the male partner has the word: read from there, formants moved up.
        {"ship", "Lessa", false, 376.0},
    };
    for (const Case& c : cases) {
        const char* key = c.key;
        SCOPED_TRACE(std::string(key) + " " + c.voice);
        ASSERT_TRUE(engine.LoadModels(root().c_str(), c.male, c.voice));
        speech::setDetectionFilters(engine);
        std::filesystem::remove(root() + "test.wav");
        ASSERT_TRUE(engine.runAnalysis(inputFor(*word(), key), PairLesson{})) << engine.result.message;
        const AnalysisResult& r = engine.result;
        // Untrained models: the score only has to lie in its range.
        EXPECT_GE(r.totalScore, 20.0);
        EXPECT_LE(r.totalScore, 100.0);
        ASSERT_EQ(r.phonScores.n, teacher.phoneme.ncols - 1);
        expectConsistentCounts(r);
        for (int i = 0; i < r.phonScores.n; ++i) {
            EXPECT_GE(r.phonScores[i], 20.0);
            EXPECT_LE(r.phonScores[i], 100.0);
            EXPECT_NE(r.heardPhon[i], 0);
            EXPECT_EQ(r.expBnd[0][i], teacher.phoneme[1][i]);
            EXPECT_EQ(r.expBnd[1][i], teacher.phoneme[1][i + 1]);
            // The learner's phonemes follow each other without gaps.
            EXPECT_LE(r.userBnd[0][i], r.userBnd[1][i]);
            if (i > 0) {
                EXPECT_EQ(r.userBnd[0][i], r.userBnd[1][i - 1]);
            }
        }
        EXPECT_EQ(r.userBnd[0][0], 10);  // frame 1 of the mel analysis
        // The boundaries lie on the trimmed utterance's time axis.
        const double utteranceMs = (r.wordEnd - r.wordStart) / 44.1;
        EXPECT_LE(r.userBnd[1][r.phonScores.n - 1], utteranceMs + 30);
        // The detected word covers the spoken one, give or take a few loudness frames.
        const speech::PaddedWord truth = *speech::paddedWord("ship");
        EXPECT_NEAR(r.wordStart, truth.start, 0.1 * 44100);
        EXPECT_NEAR(r.wordEnd, truth.end, 0.1 * 44100);
        EXPECT_GT(r.normGain, 0.0);

        EXPECT_EQ(r.vowelTrackCount, 1);
        ASSERT_EQ(r.userTracks.count(), 1);
        ASSERT_EQ(r.expTracks.count(), 1);
        EXPECT_EQ(r.expTracks[0].ncols, 5);
        EXPECT_EQ(r.expTracks[0][0][0], c.teacherF1);

        ASSERT_GT(r.userPitch.n, 0);
        for (double p : r.userPitch) {
            EXPECT_GE(p, 70.0);
            EXPECT_LE(p, 320.0);
        }
        ASSERT_GT(r.userLoud.n, 10);
        double lo = r.userLoud[0], hi = r.userLoud[0];
        for (double v : r.userLoud) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        // At most 25 dB of range; the smoothing averages neighbouring frames (only its
        // reflected ends may stray a little).
        EXPECT_LE(hi - lo, 25.5);
        EXPECT_EQ(listOf(r.teacherLoud), listOf(teacher.loud));
        EXPECT_EQ(listOf(r.teacherPitch), listOf(teacher.pitch));

        EXPECT_TRUE(fileExists(root() + "test.wav"));
        EXPECT_FALSE(fileExists(root() + "test.wav.part"));
        EXPECT_EQ(r.userBndValues.ncols, r.userBnd.ncols);
        EXPECT_EQ(r.heardPhonValues.n, r.heardPhon.n);
        // The diagnostic vowel files are written only on request.
        EXPECT_FALSE(fileExists(root() + "ExpVowel1.dat"));
    }
}

// One recording scored against two words with the same vowel: the vowel is measured on the
// same stretch of sound. "shin" said with little silence after it, scored against "ship",
// used to lose everything after its /sh/ in word detection (no closure where the /p/ should
// be), and its vowel track was then taken from the frication.
TEST_F(Pipeline, SameVowelMeasuresAlikeAgainstWordsThatEndDifferently) {
    NEED_WORD();
    speech::WordOptions o;
    o.padSeconds = 0.08;
    const std::optional<speech::PaddedWord> said = speech::paddedWord("shin", o);
    ASSERT_TRUE(said);
    TeacherWord shin = sampleTeacherWord();
    shin.phoneme[0][2] = -24;
    writeTeacherWord(root(), "Torvin", "shin", shin, WordFiles::Separate);
    double medianF2[2] = {0.0, 0.0};
    const char* keys[2] = {"shin", "ship"};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(keys[k]);
        ASSERT_TRUE(engine.runAnalysis(inputFor(said->samples, keys[k]), PairLesson{}))
            << engine.result.message;
        const AnalysisResult& r = engine.result;
        EXPECT_NEAR(r.wordEnd, said->end, 0.1 * 44100);
        ASSERT_EQ(r.userTracks.count(), 1);
        const Mat& track = r.userTracks[0];
        ASSERT_GT(track.ncols, 2);
        std::vector<double> f2(track[1], track[1] + track.ncols);
        std::sort(f2.begin(), f2.end());
        medianF2[k] = f2[f2.size() / 2];
    }
    EXPECT_NEAR(medianF2[1], medianF2[0], 0.05 * medianF2[0]);
}

TEST_F(Pipeline, FailuresGiveTheFailureResult) {
    // A quiet recording: low noise only.
    std::vector<int16_t> quiet(44100);
    speech::Noise noise(7);
    for (int16_t& s : quiet) s = speech::toSample(3.0 * noise.gaussian());
    // The input checks come before anything is read from the recording, so they need no word.
    const AnalysisInput good = inputFor(word() ? *word() : quiet, "ship");

    struct Case {
        const char* what;
        AnalysisInput in;
        bool pair;
        std::string text;
    };
    std::vector<Case> cases;
    {
        AnalysisInput in = good;
        in.samples = Vec();
        cases.push_back({"no samples", in, false, "Input zero size in lumerise."});
    }
    {
        AnalysisInput in = good;
        in.frameLags = IVec(in.frameValues.n - 1, 100);
        cases.push_back({"lags short", in, true, "Inputs incorrect size in lumerise."});
    }
    {
        // Ten frames with 66 candidate values are eleven frames: refused. 61 values are ten
        // frames and a stray value: accepted (the quiet recording then fails detection).
        AnalysisInput in = inputFor(quiet, "ship");
        in.frameValues = Vec(10, 0.5);
        in.frameLags = IVec(10, 100);
        in.candidates = Vec(66, 100.0);
        cases.push_back({"66 candidates", in, false, "Inputs incorrect size in lumerise."});
        in.candidates = Vec(61, 100.0);
        cases.push_back({"61 candidates", in, false, "Word detection failed."});
    }
    cases.push_back({"quiet", inputFor(quiet, "ship"), true, "Word detection failed."});
    {
        AnalysisInput in = good;
        in.wordKey = "nosuchword";
        cases.push_back({"no teacher word", in, false,
                         "No data, or data incorrect format in : " + root() +
                             "words_dat/Torvin/nosuchword_phoneme.dat"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PairLesson pair;
        pair.isPair = c.pair;
        pair.lessonNum = 10;
        // A successful run first, so the failure has something to overwrite.
        if (word()) {
            ASSERT_TRUE(engine.runAnalysis(good, PairLesson{}));
        }
        const int tracks = engine.result.vowelTrackCount;
        EXPECT_FALSE(engine.runAnalysis(c.in, pair));
        expectFailure(engine.result, c.text, c.pair);
        EXPECT_EQ(engine.lastError, c.text);
        // Fields the failed run never reached keep the previous analysis's values.
        EXPECT_EQ(engine.result.vowelTrackCount, tracks);
    }
}

TEST_F(Pipeline, SpecialOnsetIsAOneFramePhonemeNeverJudged) {
    NEED_WORD();
    TeacherWord w = sampleTeacherWord();
    const int phon[2][5] = {{-6, -9, 2, -1, -100}, {0, 10, 120, 260, 400}};
    w.phoneme = IMat(2, 5);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 5; ++c) w.phoneme[r][c] = phon[r][c];
    writeTeacherWord(root(), "Torvin", "onset", w, WordFiles::Separate);
    ASSERT_TRUE(engine.runAnalysis(inputFor(*word(), "onset"), PairLesson{})) << engine.result.message;
    const AnalysisResult& r = engine.result;
    ASSERT_EQ(r.phonScores.n, 4);
    expectConsistentCounts(r);
    EXPECT_EQ(r.phonScores[0], 100.0);
    EXPECT_EQ(r.heardPhon[0], -6);
    // Mel frame 1 to 2: 221 to 441 half-rate samples.
    EXPECT_EQ(r.userBnd[0][0], 10);
    EXPECT_EQ(r.userBnd[1][0], 20);
}

TEST_F(Pipeline, LastErrorSurvivesALaterSuccess) {
    NEED_WORD();
    AnalysisInput empty = inputFor(*word(), "ship");
    empty.samples = Vec();
    EXPECT_FALSE(engine.runAnalysis(empty, PairLesson{}));
    EXPECT_TRUE(engine.runAnalysis(inputFor(*word(), "ship"), PairLesson{}));
    EXPECT_EQ(engine.lastError, "Input zero size in lumerise.");
    EXPECT_EQ(engine.result.message, "Input zero size in lumerise.");
}

TEST_F(Pipeline, OnlyWholeTwentyMillisecondBlocksAreAnalysed) {
    NEED_WORD();
    // 1.015 s: the last 661 samples are beyond the 50th block and must be ignored, however loud.
    speech::WordOptions o;
    o.padSeconds = 0.2;
    const speech::PaddedWord w = *speech::paddedWord("ship", o);
    ASSERT_LT(w.end, 44100 - 2000);
    std::vector<int16_t> s(w.samples);
    s.resize(44761, 0);
    for (int i = 44100; i < 44761; ++i) s[std::size_t(i)] = (i % 2) ? 30000 : -30000;
    const AnalysisInput longer = inputFor(s, "ship");
    AnalysisInput cut = longer;
    cut.samples = Vec(longer.samples.data, 44100);

    ASSERT_TRUE(engine.runAnalysis(cut, PairLesson{})) << engine.result.message;
    const AnalysisResult first = engine.result;
    ASSERT_TRUE(engine.runAnalysis(longer, PairLesson{})) << engine.result.message;
    const AnalysisResult& r = engine.result;
    EXPECT_EQ(r.totalScore, first.totalScore);
    EXPECT_EQ(r.wordStart, first.wordStart);
    EXPECT_EQ(r.wordEnd, first.wordEnd);
    EXPECT_EQ(r.normGain, first.normGain);
    EXPECT_EQ(listOf(r.userLoud), listOf(first.userLoud));
    EXPECT_LT(r.wordEnd, 44100.0);
}

TEST_F(Pipeline, MinimalPairLessons) {
    NEED_WORD();
    // "ear" opens with its vowel: the contrast test's result gets a slot of its own in front.
    TeacherWord ear = sampleTeacherWord();
    const int phon[2][3] = {{2, -27, -100}, {0, 180, 400}};
    ear.phoneme = IMat(2, 3);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) ear.phoneme[r][c] = phon[r][c];
    writeTeacherWord(root(), "Torvin", "ear", ear, WordFiles::Separate);
    // A word without a vowel.
    TeacherWord sh = ear;
    sh.phoneme[0][0] = -9;
    sh.phoneme[0][1] = -13;
    writeTeacherWord(root(), "Torvin", "shh", sh, WordFiles::Separate);

    PairLesson pair;
    pair.isPair = true;
    pair.lessonNum = lessonNumFromName("Ear or hear");
    pair.PlaceInPair = 1;
    ASSERT_TRUE(engine.runAnalysis(inputFor(*word(), "ear"), pair)) << engine.result.message;
    {
        const AnalysisResult& r = engine.result;
        ASSERT_EQ(r.phonScores.n, 3);
        expectConsistentCounts(r);
        ASSERT_EQ(r.contrast.n, 3);
        EXPECT_EQ(r.expBnd[0][0], 1);
        EXPECT_EQ(r.expBnd[1][0], 1);
        EXPECT_EQ(r.expBnd[0][1], 0);
        EXPECT_EQ(r.userBnd[0][0], 0);
        for (double c : r.contrast) {
            EXPECT_GE(c, 0.0);
            EXPECT_LE(c, 100.0);
        }
        EXPECT_GE(r.phonScores[0], 20.0);
    }

    // Lessons judged from the classification: the target's contrast is 0 or 100 by the place.
    for (int place : {0, 1}) {
        pair.lessonNum = lessonNumFromName("Light or right");
        pair.pairArg = 0;
        pair.PlaceInPair = place;
        ASSERT_TRUE(engine.runAnalysis(inputFor(*word(), "ship"), pair)) << engine.result.message;
        const AnalysisResult& r = engine.result;
        ASSERT_EQ(r.contrast.n, 3);
        expectConsistentCounts(r);
        // The target is the phoneme before the first vowel.
        EXPECT_EQ(r.contrast[0], place == 1 ? 100.0 : 0.0);
    }

    pair.lessonNum = lessonNumFromName("Ship or chip");
    EXPECT_FALSE(engine.runAnalysis(inputFor(*word(), "shh"), pair));
    expectFailure(engine.result, "Can't find vowel in minimal Pair Lesson.", true);
}

TEST_F(Pipeline, WorkingRecordingAndDiagnosticFiles) {
    NEED_WORD();
    // A folder that cannot be written to does not stop the analysis.
    engine.outputDir = root() + "missing/";
    EXPECT_TRUE(engine.runAnalysis(inputFor(*word(), "ship"), PairLesson{}));
    EXPECT_FALSE(fileExists(root() + "missing"));

    engine.outputDir = root();
    ::setenv("LUMERISE_DIAGNOSTICS", "1", 1);
    const bool ok = engine.runAnalysis(inputFor(*word(), "ship"), PairLesson{});
    ::unsetenv("LUMERISE_DIAGNOSTICS");
    EXPECT_TRUE(ok);
    EXPECT_TRUE(fileExists(root() + "ExpVowel1.dat"));
    EXPECT_TRUE(fileExists(root() + "UserVowel1.dat"));
    EXPECT_FALSE(fileExists(root() + "ExpVowel2.dat"));
    std::filesystem::remove(root() + "ExpVowel1.dat");
    std::filesystem::remove(root() + "UserVowel1.dat");
}

}  // namespace
