// The minimal-pair contrast test: lesson numbers and test groups, each group's measurement,
// decision and score rule on hand-made words, the onset detector, the burst position and
// envelope, and the failure texts for model data of the wrong shape.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "testutil.h"
#include "engine.h"
#include "errors.h"
#include "minpairs.h"

using namespace lumerise;

namespace {


// Deterministic noise in [-1, 1).
class Noise {
public:
    double next() {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 17;
        s_ ^= s_ << 5;
        return double(s_) / 2147483648.0 - 1.0;
    }

private:
    unsigned s_ = 2463534242u;
};

// One analysed word, everything empty until a test fills what its group reads.
struct Word {
    Vec word, mel;
    int vs = 0, ve = 0, vowelStart = 0, vowelEnd = 0;
    IVec codes, bounds;
    Vec frameValues, loudness;
    Mat mel8k, mel16k;
    ContrastInput input() const {
        return {word,  mel,         vs,       ve,    vowelStart, vowelEnd,
                codes, bounds,      frameValues, loudness, mel8k, mel16k};
    }
};

ContrastResult run(const LumeriseEngine& engine, int lessonNum, int pairArg, int place,
                   const Word& w) {
    PairLesson lesson;
    lesson.isPair = true;
    lesson.lessonNum = lessonNum;
    lesson.pairArg = pairArg;
    lesson.PlaceInPair = place;
    return lessonContrast(engine, lesson, w.input());
}

// The identity as a filter of the engine's form (equal lengths, leading 1).
void identityFilter(Vec& num, Vec& den) {
    num = vecOf({1.0, 0.0});
    den = vecOf({1.0, 0.0});
}

}  // namespace

TEST(MinPairsTest, LessonNumbersSelectTestsGroupsAndCodes) {
    struct Case {
        int lessonNum, index, group, first, second;
    };
    const Case cases[] = {
        {1, 1, 3, -21, -13},   {2, 2, 5, -2, -14},    {3, 3, 2, -12, -16},  {4, 4, 2, -100, -17},
        {5, 5, 5, -13, -18},   {6, 6, 3, -23, -18},   {7, 7, 4, -4, -19},   {8, 8, 6, -24, -26},
        {9, 9, 2, -5, -100},   {10, 10, 3, -9, -11},  {11, 11, 1, -21, -2}, {12, 12, 1, -23, -4},
        {13, 13, 1, -25, -6},  {14, 14, 1, -11, -12}, {15, 15, 1, -7, -8},  {16, 16, 1, -13, -14},
        {17, 17, 6, -8, -19},  {18, 4, 2, -100, -17}, {19, 5, 5, -13, -18}, {20, 3, 2, -12, -16},
        {21, 1, 3, -21, -13},  {22, 6, 3, -23, -18},  {23, 8, 6, -24, -26}, {24, 9, 2, -5, -100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lessonNum);
        const int index = contrastLessonIndex(c.lessonNum);
        EXPECT_EQ(index, c.index);
        EXPECT_EQ(contrastTestGroup(index), c.group);
        int first = 0, second = 0;
        contrastPairCodes(index, first, second);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(second, c.second);
    }
    EXPECT_EQ(contrastLessonIndex(-1), -1);
    EXPECT_EQ(contrastLessonIndex(-92), -1);
    for (int bad : {0, 25})
        EXPECT_EQ(errorText([&] { contrastLessonIndex(bad); }), "incorrect lessonNum in lessonContrast().");
    EXPECT_EQ(errorText([] { contrastTestGroup(18); }), "Incorrect lesson TYpe in lessonContrast().");
}

TEST(MinPairsTest, LessonWithoutTestReturnsTheStartValues) {
    const LumeriseEngine engine;
    const ContrastResult r = run(engine, -92, 0, 1, Word{});
    EXPECT_EQ(r.lessonIndex, -1);
    EXPECT_EQ(r.heardCode, -100);
    EXPECT_EQ(r.bar, 0.0);
    EXPECT_EQ(r.score, 100.0);
    EXPECT_EQ(errorText([&] { run(engine, 0, 0, 0, Word{}); }),
              "incorrect lessonNum in lessonContrast().");
}

// Group 2 measures only the unvoiced stretch, so it shows the shared decision and score rule:
// b of exactly 0.5 hears the second word; b is clamped to 0..1; the score is (b - 0.4) x 500 for
// the second word and (0.6 - b) x 500 for the first, clamped to 20..100.
TEST(MinPairsTest, UnvoicedLengthDecidesAndScores) {
    struct Case {
        const char* name;
        int lessonNum, pairArg, place, wordLen, vs, ve;
        int index, heard;
        double bar, score;
    };
    const Case cases[] = {
        {"0.5 hears the second word", 3, 0, 0, 0, 425, 0, 3, -16, 0.5, 50},
        {"0.5 scores 50 for either word", 3, 0, 1, 0, 425, 0, 3, -16, 0.5, 50},
        {"clamped to 1", 3, 0, 0, 0, 0, 0, 3, -16, 1.0, 20},
        {"clamped to 0 scores 100 for the first word", 3, 0, 0, 0, 500, 0, 3, -12, 0.0, 100},
        {"after the voiced part when pairArg is 2", 3, 2, 1, 2990, 0, 325, 3, -16, 0.55, 75},
        {"the first word's score", 3, 2, 0, 2990, 0, 325, 3, -16, 0.55, 25},
        {"pairArg 1 measures before it", 3, 1, 0, 2990, 425, 325, 3, -16, 0.5, 50},
        {"Ear or hear runs test 4: hear", 18, 0, 1, 0, 588, 0, 4, -17, 1.0, 100},
        {"Ear or hear runs test 4: ear", 18, 0, 1, 0, 587, 0, 4, -100, 0.0, 20},
        {"Wink or wing runs test 9: wing", 24, 0, 1, 0, 875, 0, 9, -100, 0.5, 50},
        {"Wink or wing runs test 9: wink", 24, 0, 0, 0, 900, 0, 9, -5, 0.4, 100},
    };
    const LumeriseEngine engine;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Word w;
        w.word = Vec(c.wordLen, 0.0);
        w.vs = c.vs;
        w.ve = c.ve;
        const ContrastResult r = run(engine, c.lessonNum, c.pairArg, c.place, w);
        EXPECT_EQ(r.lessonIndex, c.index);
        EXPECT_EQ(r.heardCode, c.heard);
        EXPECT_NEAR(r.bar, c.bar, 1e-9);
        EXPECT_NEAR(r.score, c.score, 1e-9);
    }
}

// Onset voicing: the unvoiced stretch before the vowel against the consonant's expected length
// (Vs 441 is 40 ms, 882 is 80 ms), or the share of periodic frames after a final consonant. The
// bar is reported the other way round.
TEST(MinPairsTest, OnsetVoicingComparesTheVoiceOnsetTime) {
    struct Case {
        const char* name;
        int lessonNum, pairArg, place;
        std::vector<int> codes;
        int vs;
        int heard;
        double bar, score;
    };
    const Case cases[] = {
        {"long lag after aspirated p (45 ms)", 11, 0, 0, {-21, 4}, 882, -21, 1.0, 100},
        {"short lag after b (30 ms)", 11, 0, 1, {-2, 4}, 441, -2, 0.4, 100},
        {"short lag when p was due", 11, 0, 0, {-2, 4}, 441, -2, 0.4, 20},
        {"d (40 ms) exactly on time", 12, 0, 1, {-4, 7}, 441, -4, 0.0, 100},
        {"pairArg 1 reads the second phoneme", 13, 1, 0, {-15, -25, 16}, 882, -25, 0.8, 100},
    };
    const LumeriseEngine engine;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Word w;
        w.codes = ivecOf(c.codes);
        w.vs = c.vs;
        const ContrastResult r = run(engine, c.lessonNum, c.pairArg, c.place, w);
        EXPECT_EQ(r.heardCode, c.heard);
        EXPECT_NEAR(r.bar, c.bar, 1e-9);
        EXPECT_NEAR(r.score, c.score, 1e-9);
    }

    Word w;
    w.codes = ivecOf({-16, 4});
    EXPECT_EQ(errorText([&] { run(engine, 11, 0, 0, w); }), "Matching phon not found in lessonContrast()");
    EXPECT_EQ(errorText([&] { run(engine, 11, 5, 0, w); }), "Matching phon not found in lessonContrast()");
}

TEST(MinPairsTest, OnsetVoicingAfterTheVowelCountsPeriodicFrames) {
    // Vowel from half-rate sample 484 (2 ms frame 11) to the word's end (2640 samples: frame 30);
    // frames outside that range are all periodic and must not count, and 0.1 is not above 0.1.
    auto wordWith = [](int periodic, int start, int end) {
        Word w;
        w.codes = ivecOf({-7, 2, -8});
        w.mel = Vec(2640, 0.0);
        w.vowelStart = start;
        w.vowelEnd = end;
        w.frameValues = Vec(40, 0.9);
        for (int f = 11; f <= 30; ++f) w.frameValues[f - 1] = f - 11 < periodic ? 0.5 : 0.1;
        return w;
    };
    struct Case {
        const char* name;
        int lessonNum, periodic, start, end;
        int heard;
        double bar;
    };
    const Case cases[] = {
        {"13 of 20 periodic: the middle", 15, 13, 484, 784, -8, 0.5},
        {"16 of 20: the first word", 15, 16, 484, 784, -7, 1.0},
        // Test 16 adds the tail-to-vowel ratio in whole units: (1320 - 784) / 300 = 1.
        {"test 16, ratio 1", 16, 8, 484, 784, -14, 0.3},
        {"test 16, a vowel of no length adds nothing", 16, 8, 484, 484, -14, 0.0},
    };
    const LumeriseEngine engine;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ContrastResult r = run(engine, c.lessonNum, 2, 0, wordWith(c.periodic, c.start, c.end));
        EXPECT_EQ(r.heardCode, c.heard);
        EXPECT_NEAR(r.bar, c.bar, 1e-9);
    }
}

TEST(MinPairsTest, StopOrFricativeFromTheFirstLoudnessValues) {
    struct Case {
        const char* name;
        int lessonNum, wordLen;
        std::vector<double> loud;
        int heard;
        double bar, score;
    };
    const Case cases[] = {
        {"level and flat: the middle", 1, 700, {-25, -25, -25}, -13, 0.5, 50},
        {"falling: a stop", 6, 700, {-20, -25, -30}, -23, 0.0, 100},
        {"rising: a fricative (Peel or feel runs test 1)", 21, 700, {-30, -25, -20}, -13, 1.0, 20},
        {"a word under 700 samples is not judged", 1, 699, {-30, -25, -20}, -100, 0.0, 20},
        {"nor one without three loudness values", 1, 700, {-30, -25}, -100, 0.0, 20},
    };
    const LumeriseEngine engine;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Word w;
        w.word = Vec(c.wordLen, 0.0);
        w.loudness = vecOf(c.loud);
        const ContrastResult r = run(engine, c.lessonNum, 0, 0, w);
        EXPECT_EQ(r.heardCode, c.heard);
        EXPECT_NEAR(r.bar, c.bar, 1e-9);
        EXPECT_NEAR(r.score, c.score, 1e-9);
    }
}

TEST(MinPairsTest, StopOrFricativeAfterTheVowelUsesTheOnsetScorePosition) {
    // The mel tail from sample 4 Ve - 1, over the whole mel signal's peak.
    Word w;
    w.word = Vec(12000, 0.0);
    w.mel = Vec(12000);
    Noise noise;
    for (int i = 0; i < 12000; ++i)
        w.mel[i] = (i < 3999 ? 2.0 : (i > 7000 && i < 8000 ? 0.0 : 0.3)) * noise.next();
    w.ve = 1000;
    Vec tail(12000 - 3999);
    double peak = 0.0;
    for (int i = 0; i < w.mel.n; ++i) peak = std::fmax(peak, std::fabs(w.mel[i]));
    for (int i = 0; i < tail.n; ++i) tail[i] = w.mel[3999 + i] / peak;
    const int S = detectOnset(tail).score;
    const double shift = (S - 2000) * 0.005;
    const LumeriseEngine engine;
    EXPECT_NEAR(run(engine, 10, 2, 0, w).bar, std::fmin(1.0, std::fmax(0.0, 0.5 + shift)), 1e-12);
    EXPECT_NEAR(run(engine, 6, 2, 0, w).bar, std::fmin(1.0, std::fmax(0.0, 0.5 - shift)), 1e-12);
}

// A voiced stretch ending at (or within a few milliseconds of) the word's end leaves the onset
// detector too short a tail: the attempt gets the short-signal result instead of failing the
// analysis with the spectrogram's error.
TEST(MinPairsTest, StopOrFricativeWithAShortTailIsTooLittleSignal) {
    Word w;
    w.word = Vec(12000, 0.0);
    w.mel = Vec(12000);
    Noise noise;
    for (int i = 0; i < w.mel.n; ++i) w.mel[i] = noise.next();
    const LumeriseEngine engine;
    for (int ve : {2970, 2950, 3000, 4000}) {  // tails of 121, 201, 0 and no samples
        w.ve = ve;
        for (int lesson : {1, 6, 10}) {
            ContrastResult r;
            ASSERT_NO_THROW(r = run(engine, lesson, 2, 1, w)) << ve << " " << lesson;
            EXPECT_EQ(r.heardCode, -100);
            EXPECT_EQ(r.score, 20.0);
            EXPECT_EQ(r.bar, 0.0);
        }
    }
}

// Ship or chip at the onset: burst position, length and envelope against shChDiscr. With only
// the burst direction weighted, b is 0.5 minus the sign of (p - mean), so the decision moves
// with the mean across the burst position: a burst at full-rate sample 2000 sits at half-rate
// position 1001.
TEST(MinPairsTest, ShipOrChipAtTheOnsetFromTheBurst) {
    Word w;
    w.word = Vec(5000, 0.0);
    w.mel = Vec(5000, 0.0);
    Noise noise;
    w.mel[2000] = 1.0;
    for (int i = 2002; i < 2400; ++i) w.mel[i] = 0.3 * noise.next();
    w.vs = 1000;  // T = 4000 samples
    LumeriseEngine engine;
    Models& md = engine.models;
    md.shChVar = vecOf({1.0, 1.0, 1e12});
    md.shChK = vecOf({1.0, 0.0, 0.0});
    struct Case {
        double burstMean;
        int heard;
        double bar;
    };
    for (const Case c : {Case{1000.5, -9, 0.0}, Case{1001.5, -11, 1.0}}) {
        SCOPED_TRACE(c.burstMean);
        md.shChMean = vecOf({c.burstMean, 4000.0, 0.0});
        const ContrastResult r = run(engine, 10, 0, 0, w);
        EXPECT_EQ(r.heardCode, c.heard);
        EXPECT_NEAR(r.bar, c.bar, 1e-9);
    }
    md.shChK = vecOf({1.0, 0.0});
    EXPECT_EQ(errorText([&] { run(engine, 10, 0, 0, w); }),
              "Data file: shChDiscr incorrect size in lessonContrast()");
}

TEST(MinPairsTest, DayOrTheyFromTheFirstFiveLoudnessValues) {
    struct Case {
        std::vector<double> loud;
        int heard;
        double bar;
    };
    const Case cases[] = {
        {{-8, -8, -8, -8, -8}, -19, 0.5},
        {{-10, -10, -10, -10, -10}, -19, 1.0},
        {{-7, -7, -7, -7, -7}, -4, 0.0},
        {{-7, -7, -7, -7}, -100, 0.0},  // too few values: not judged
    };
    const LumeriseEngine engine;
    for (const Case& c : cases) {
        Word w;
        w.loudness = vecOf(c.loud);
        const ContrastResult r = run(engine, 7, 0, 0, w);
        EXPECT_EQ(r.heardCode, c.heard);
        EXPECT_NEAR(r.bar, c.bar, 1e-9);
    }
}

// After the vowel: a released stop bursts and fades, a fricative keeps its level. The tail
// starts at sample 4 Ve - 1 = 3.
TEST(MinPairsTest, DayOrTheyAfterTheVowelComparesOnsetAndFollowingActivity) {
    LumeriseEngine engine;
    identityFilter(engine.models.hpfSilenceNum, engine.models.hpfSilenceDen);
    auto tailWord = [](int loud, double loudAmp, int quiet, double quietAmp) {
        Word w;
        w.ve = 1;
        w.word = Vec(3 + loud + quiet, 0.0);
        for (int i = 0; i < loud + quiet; ++i)
            w.word[3 + i] = (i % 2 ? -1.0 : 1.0) * (i < loud ? loudAmp : quietAmp);
        return w;
    };
    const ContrastResult steady = run(engine, 7, 2, 0, tailWord(4000, 0.5, 0, 0.0));
    EXPECT_EQ(steady.heardCode, -19);
    EXPECT_GT(steady.bar, 0.6);
    EXPECT_LT(steady.bar, 0.8);

    const ContrastResult burst = run(engine, 7, 2, 0, tailWord(200, 0.5, 3000, 0.05));
    EXPECT_EQ(burst.heardCode, -4);
    EXPECT_EQ(burst.bar, 0.0);

    EXPECT_EQ(errorText([&] { run(engine, 7, 2, 0, tailWord(0, 0.0, 2000, 0.0)); }),
              "did not find startPt in lessonContrast()");
}

// Best or vest: the 8 kHz frames within the first 1764 samples (two frames) against bv. Each
// frame (3, 4, 0, ...) adds 0.1 x 3 x 0.01 / 5 = 0.0006; the 40th filter and later frames would
// show if they were read.
TEST(MinPairsTest, BestOrVestFromTheFirstFrames) {
    LumeriseEngine engine;
    Models& md = engine.models;
    md.bvMean = Vec(40, 0.0);
    md.bvVar = Vec(40, 1.0);
    md.bvK = Vec(40, 0.0);
    md.bvK[0] = 0.1;
    md.bvK[39] = 5.0;
    Word w;
    w.mel8k = Mat(3, 40, 0.0);
    for (int f = 0; f < 3; ++f) {
        w.mel8k[f][0] = f < 2 ? 3.0 : 100.0;
        w.mel8k[f][1] = f < 2 ? 4.0 : 0.0;
        w.mel8k[f][39] = 50.0;
    }
    struct Case {
        int melLen;
        double bar;
    };
    for (const Case c : {Case{1764, 0.524}, Case{5000, 0.524}, Case{1102, 0.512}, Case{1100, 0.5}}) {
        SCOPED_TRACE(c.melLen);
        w.mel = Vec(c.melLen, 0.0);
        const ContrastResult r = run(engine, 2, 0, 1, w);
        EXPECT_EQ(r.heardCode, -14);
        EXPECT_NEAR(r.bar, c.bar, 1e-12);
    }
    w.mel8k[0][0] = -3.0;
    w.mel8k[1][0] = -3.0;
    w.mel = Vec(1764, 0.0);
    EXPECT_EQ(run(engine, 2, 0, 1, w).heardCode, -2);

    md.bvK = Vec(38, 0.1);
    EXPECT_EQ(errorText([&] { run(engine, 2, 0, 1, w); }), "Data file bv too small in lessonContrast()");
}

// Fin or thin: the spectral slope of the frication. With every band direction a rising ramp and
// ffthall all ones, a spectrum that rises with frequency hears thin and one that falls hears fin.
TEST(MinPairsTest, FinOrThinFromTheFricationSlope) {
    LumeriseEngine engine;
    Models& md = engine.models;
    identityFilter(md.hpfNum, md.hpfDen);
    md.ffthMean = Mat(8, 21, 0.0);
    md.ffthVar = Mat(8, 21, 1.0);
    md.ffthK = Mat(8, 21);
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 21; ++j) md.ffthK[i][j] = j - 10.0;
    md.ffthallMean = Vec(8, 0.0);
    md.ffthallVar = Vec(8, 1.0);
    md.ffthallK = Vec(8, 1.0);

    auto noiseWord = [](bool rising) {
        Word w;
        w.word = Vec(20000);
        Noise noise;
        double prev = 0.0, acc = 0.0;
        for (int i = 0; i < w.word.n; ++i) {
            const double v = noise.next();
            acc = v + 0.99 * acc;
            w.word[i] = rising ? v - prev : acc;
            prev = v;
        }
        w.vs = 4000;  // the first 16000 samples
        w.ve = 2000;  // for the tail: from sample 7999
        return w;
    };
    struct Case {
        const char* name;
        bool rising;
        int lessonNum, pairArg, heard;
    };
    const Case cases[] = {
        {"rising spectrum at the onset", true, 5, 0, -18},
        {"falling spectrum at the onset (Fin or thin runs test 5)", false, 19, 0, -13},
        {"rising spectrum after the vowel", true, 5, 2, -18},
        {"falling spectrum after the vowel", false, 5, 2, -13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ContrastResult r = run(engine, c.lessonNum, c.pairArg, 0, noiseWord(c.rising));
        EXPECT_EQ(r.lessonIndex, 5);
        EXPECT_EQ(r.heardCode, c.heard);
    }

    Word shortTail = noiseWord(true);
    shortTail.ve = 4937;  // tail from sample 19747: 253 samples
    const ContrastResult r = run(engine, 5, 2, 1, shortTail);
    EXPECT_EQ(r.heardCode, -100);
    EXPECT_EQ(r.bar, 0.0);
    EXPECT_EQ(r.score, 20.0);

    md.ffthallK = Vec(7, 1.0);
    EXPECT_EQ(errorText([&] { run(engine, 5, 0, 0, noiseWord(true)); }),
              "Data file: ffthall incorrect size in lessonContrast()");
    md.ffthK = Mat(7, 21, 1.0);
    EXPECT_EQ(errorText([&] { run(engine, 5, 0, 0, noiseWord(true)); }),
              "Data file: ffth incorrect size in lessonContrast()");
}

// Win or wing: the last phoneme's frames (half-rate bounds 442 and 1105: frames 2..5) against
// the average spectra of n (row 33, all 1) and ng (row 35, all -1). Frames of -0.005 give
// distances 1.005 and 0.995: b = 0.01 x 20 + 0.5 = 0.7.
TEST(MinPairsTest, WinOrWingAgainstTheAverageSpectra) {
    LumeriseEngine engine;
    Models& md = engine.models;
    md.avgArray = Mat(46, 40, 0.0);
    for (int l = 0; l < 40; ++l) {
        md.avgArray[33][l] = 1.0;
        md.avgArray[35][l] = -1.0;
    }
    Word w;
    w.mel8k = Mat(8, 40, 0.02);
    for (int f = 1; f <= 4; ++f)
        for (int l = 0; l < 40; ++l) w.mel8k[f][l] = -0.005;
    w.bounds = ivecOf({0, 442, 1105});
    ContrastResult r = run(engine, 8, 0, 0, w);
    EXPECT_EQ(r.heardCode, -26);
    EXPECT_NEAR(r.bar, 0.7, 1e-9);
    EXPECT_NEAR(r.score, 20.0, 1e-9);
    r = run(engine, 23, 0, 1, w);  // Thin or thing runs the same test
    EXPECT_EQ(r.lessonIndex, 8);
    EXPECT_NEAR(r.score, 100.0, 1e-9);

    w.bounds = ivecOf({0, 2000, 3000});  // past the last frame: nothing to measure
    r = run(engine, 8, 0, 0, w);
    EXPECT_EQ(r.heardCode, -24);
    EXPECT_EQ(r.bar, 0.0);
    EXPECT_EQ(r.score, 100.0);

    md.avgArray = Mat(35, 40, 0.0);
    EXPECT_EQ(errorText([&] { run(engine, 8, 0, 0, w); }),
              "Data file: avgArray incorrect size in lessonContrast()");
}

// Close or clothe: the classifier's choice between z (17) and dh (28) over frames 2..4
// (Ve 221, last bound 884), overruled by a steep high peak in the 16 kHz frames. Frames outside
// the range vote the other way and carry a peak of their own.
TEST(MinPairsTest, CloseOrClotheFromTheClassifierAndTheHighPeak) {
    LumeriseEngine engine;
    Models& md = engine.models;
    md.allDiscMean = Mat3D(28, 28, 40, 0.0);
    md.allDiscVar = Mat3D(28, 28, 40, 1.0);
    md.allDiscK = Mat3D(28, 28, 40, 0.0);
    auto wordWith = [](int peakCol, double peak, double below) {
        Word w;
        w.ve = 221;
        w.bounds = ivecOf({0, 442, 884});
        w.mel8k = Mat(8, 40, 0.0);
        w.mel16k = Mat(8, 40, 0.0);
        for (int f = 0; f < 8; ++f) {
            const bool inside = f >= 1 && f <= 3;
            w.mel8k[f][0] = inside ? 1.0 : -1.0;
            if (inside) {
                w.mel16k[f][peakCol] = peak;
                w.mel16k[f][peakCol - 10] = below;
            } else {
                w.mel16k[f][35] = 100.0;
            }
        }
        return w;
    };
    struct Case {
        const char* name;
        double vote;  // weight of (z, dh) in the first filter: negative favours dh
        int peakCol;
        double peak, below;
        int heard;
    };
    const Case cases[] = {
        {"dh chosen, no high peak", -1.0, 20, 0.0, 0.0, -19},
        {"dh chosen, steep peak at filter 31", -1.0, 30, 5.0, 2.0, -8},
        {"peak at filter 25 is not high enough", -1.0, 24, 5.0, 0.0, -19},
        {"a drop of exactly 2.5 is not steep", -1.0, 30, 5.0, 2.5, -19},
        {"z chosen", 1.0, 20, 0.0, 0.0, -8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        md.allDiscK[16][27][0] = c.vote;
        const ContrastResult r = run(engine, 17, 3, 0, wordWith(c.peakCol, c.peak, c.below));
        EXPECT_EQ(r.heardCode, c.heard);
        EXPECT_EQ(r.bar, c.heard == -19 ? 1.0 : 0.0);
    }
    Word none = wordWith(20, 0.0, 0.0);
    none.ve = 2000;  // the voiced part ends after the last frame
    const ContrastResult r = run(engine, 17, 3, 0, none);
    EXPECT_EQ(r.heardCode, -8);
    EXPECT_EQ(r.score, 100.0);

    md.allDiscMean = Mat3D(27, 27, 40, 0.0);
    EXPECT_EQ(errorText([&] { run(engine, 17, 3, 0, wordWith(20, 0.0, 0.0)); }),
              "max index in discSounds too large in voicedMelClasAll()");
}

// ---------------------------------------------------------------------------------------------
// The signal measurements.

TEST(MinPairsTest, OnsetDetectorFindsTheLoudOnsetAndTheFollowingQuiet) {
    // 10000 samples of low-level noise; a loud 300 Hz tone in 1024..1535; a silent gap in
    // 4000..4999 whose first whole frame (4096..4351) starts at sample 4097.
    auto tailWith = [](int gapFrom, int gapTo, int lateToneFrom) {
        Vec x(10000);
        Noise noise;
        for (int i = 0; i < x.n; ++i) {
            x[i] = 0.05 * noise.next();
            if ((i >= 1024 && i < 1536) || (i >= lateToneFrom && i < lateToneFrom + 512))
                x[i] += 0.8 * std::sin(2 * 3.141592653589793 * 300.0 * i / 44100.0);
            if (i >= gapFrom && i < gapTo) x[i] = 0.0;
        }
        return x;
    };
    // An even louder tone after the first fifth must not move the energy position.
    const OnsetPositions a = detectOnset(tailWith(4000, 5000, 6000));
    EXPECT_EQ((a.energy - 1) % 128, 0);
    EXPECT_GE(a.energy, 1024 - 127);
    EXPECT_LE(a.energy, 1536);
    EXPECT_EQ(a.score, 4097);

    // A gap beyond the searched stretch (E + 0.6 of the rest) is not found.
    const OnsetPositions b = detectOnset(tailWith(8000, 9000, 20000));
    const int searchedTo = b.energy + int(std::floor(0.6 * (77 * 128 - b.energy) + 0.5));
    EXPECT_GE(b.score, b.energy);
    EXPECT_LE(b.score, searchedTo);
    EXPECT_LT(searchedTo, 8000);
}

TEST(MinPairsTest, BurstPositionIsTheSharpestRiseAfterQuiet) {
    using Samples = std::vector<std::pair<int, double>>;  // (sample, amplitude)
    struct Case {
        const char* name;
        int length;
        Samples spikes;  // each followed by a quieter noisy tail
        Samples lone;    // single samples, set last
        int blockFrom, blockTo;  // a loud stretch of amplitude 0.9
        int expected;
    };
    const Case cases[] = {
        {"a burst after silence", 2000, {{1200, 1.0}}, {}, 0, 0, 1201},
        {"a spike right after loud samples is no burst", 2000, {{500, 1.0}, {1000, 1.0}}, {}, 440,
         481, 1001},
        // The samples 15 to 79 before a spike weigh against it; 14 and 80 before do not.
        {"15 before counts, 14 does not", 2000, {{1000, 1.0}, {1500, 1.0}}, {{985, 0.9}, {1486, 0.9}},
         0, 0, 1501},
        {"80 before does not count", 2000, {{1000, 1.0}, {1500, 1.0}}, {{1421, 0.5}, {920, 0.9}},
         0, 0, 1001},
        {"only the first 85 % is searched", 2000, {{1750, 1.0}}, {}, 0, 0, 1},
        {"too short to search", 699, {{300, 1.0}}, {}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vec x(c.length, 0.0);
        Noise noise;
        for (const auto& [at, amp] : c.spikes) {
            x[at] = amp;
            for (int i = at + 1; i < at + 150 && i < c.length; ++i) x[i] = 0.3 * noise.next();
        }
        for (int i = c.blockFrom; i < c.blockTo; ++i) x[i] = 0.9;
        for (const auto& [at, amp] : c.lone) x[at] = amp;
        EXPECT_EQ(burstPosition(x), c.expected);
    }
}

TEST(MinPairsTest, EnvelopeIsASmoothedRectifiedSignal) {
    Vec out;
    burstEnvelope(vecOf({-1.0, 0.0, 0.0, 2.0}), out);
    ASSERT_EQ(out.n, 4);
    EXPECT_DOUBLE_EQ(out[0], 0.015625);
    EXPECT_DOUBLE_EQ(out[1], 0.015625 * 0.9844);
    EXPECT_DOUBLE_EQ(out[2], 0.015625 * 0.9844 * 0.9844);
    EXPECT_DOUBLE_EQ(out[3], 0.03125 + 0.015625 * 0.9844 * 0.9844 * 0.9844);
    // A steady level settles at 0.015625 / (1 - 0.9844) of it.
    Vec steady(3000, 0.5);
    burstEnvelope(steady, out);
    EXPECT_NEAR(out[2999], 0.5 * 0.015625 / (1 - 0.9844), 1e-9);
}
