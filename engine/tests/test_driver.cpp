// The phoneme analysis driver's own rules: the teacher word with its partner-voice fallback and
// formant rescaling, the lesson table, the vowel formant score and heard vowel, the merging of
// states into phonemes, the timing checks and weights, and the pronunciation score. The whole
// driver runs in test_pipeline.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "testutil.h"
#include "driver.h"
#include "engine.h"
#include "errors.h"
#include "testmodels.h"

using namespace lumerise;

namespace {

std::vector<int> listOf(const IVec& v) { return std::vector<int>(v.begin(), v.end()); }
std::vector<double> listOf(const Vec& v) { return std::vector<double>(v.begin(), v.end()); }

// A 2 x n track with constant formants.
Mat flatTrack(int n, double f1, double f2) {
    Mat m(2, n);
    for (int k = 0; k < n; ++k) {
        m[0][k] = f1;
        m[1][k] = f2;
    }
    return m;
}

IMat bndOf(const std::vector<int>& starts, const std::vector<int>& ends) {
    IMat m(2, int(starts.size()));
    for (std::size_t i = 0; i < starts.size(); ++i) {
        m[0][int(i)] = starts[i];
        m[1][int(i)] = ends[i];
    }
    return m;
}

// ---------------------------------------------------------------------------------------------
// Teacher word

TEST(DriverWord, PartnerVoiceFallbackRescalesOnlyPartnerFormants) {
    TempDir dir("lumerise_driver");
    TeacherWord w = sampleTeacherWord();
    w.formants[0][0][0] = 560;
    w.formants[1][0][0] = 1900;
    w.formants[0][4][0] = 0;  // the last time point is empty: not counted, not rescaled
    w.formants[1][4][0] = 0;
    writeTeacherWord(dir.path(), "Lessa", "ship", w, WordFiles::Separate);
    writeTeacherWord(dir.path(), "Odran", "ship", w, WordFiles::Combined);

    struct Case {
        const char* voice;
        int f1, f2;  // first point as read
        bool partner;
    };
    const Case cases[] = {
        {"Torvin", 543, 1628, true},    // female partner read for a male voice
        {"Lessa", 560, 1900, false},    // own folder: as written
        {"Velmira", 580, 2280, true},   // male partner (combined file) read for a female voice
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.voice);
        LumeriseEngine e;
        e.dataRoot = dir.path();
        e.voiceIndex = voiceIndexFromName(c.voice);
        WordPhonemes wp;
        loadWordPhonemes(e, PairLesson{}, "ship", wp);
        EXPECT_EQ(wp.phonemesFromPartner, c.partner);
        EXPECT_EQ(wp.formantsFromPartner, c.partner);
        EXPECT_EQ(listOf(wp.codes), (std::vector<int>{-9, 2, -1}));
        EXPECT_EQ(listOf(wp.relBounds), (std::vector<double>{0.0, 0.3, 0.65, 1.0}));
        EXPECT_EQ(listOf(IVec(wp.expBnd[0], 3)), (std::vector<int>{0, 120, 260}));
        EXPECT_EQ(listOf(IVec(wp.expBnd[1], 3)), (std::vector<int>{120, 260, 400}));
        EXPECT_EQ(wp.formants[0][0][0], c.f1);
        EXPECT_EQ(wp.formants[1][0][0], c.f2);
        EXPECT_EQ(wp.formants[0][4][0], 0);
        EXPECT_EQ(listOf(wp.formantCounts), (std::vector<int>{4}));
    }

    // Missing for both voices of the couple: the loader's text naming the voice's own file.
    LumeriseEngine e;
    e.dataRoot = dir.path();
    e.voiceIndex = 4;
    WordPhonemes wp;
    EXPECT_EQ(errorText([&] { loadWordPhonemes(e, PairLesson{}, "ship", wp); }),
              "No data, or data incorrect format in : " + dir.path() +
                  "words_dat/Dastan/ship_phoneme.dat");
}

TEST(DriverWord, AndOrHandFirstWordLeadsWithTheMissingH) {
    TempDir dir("lumerise_driver");
    writeTeacherWord(dir.path(), "Torvin", "ship", sampleTeacherWord(), WordFiles::Separate);
    LumeriseEngine e;
    e.dataRoot = dir.path();
    PairLesson lesson;
    lesson.isPair = true;
    lesson.lessonNum = 4;
    for (int place : {0, 1}) {
        lesson.PlaceInPair = place;
        WordPhonemes wp;
        loadWordPhonemes(e, lesson, "ship", wp);
        if (place == 0) {
            EXPECT_EQ(listOf(wp.codes), (std::vector<int>{-17, -9, 2, -1}));
            EXPECT_EQ(listOf(wp.relBounds), (std::vector<double>{0.0, 0.0, 0.3, 0.65, 1.0}));
            EXPECT_EQ(wp.expBnd.ncols, 4);
            EXPECT_EQ(wp.expBnd[0][0], 0);
            EXPECT_EQ(wp.expBnd[1][0], 0);
        } else {
            EXPECT_EQ(wp.codes.n, 3);
            EXPECT_EQ(wp.expBnd.ncols, 3);
        }
    }
}

TEST(DriverWord, PartnerRescalingFormulas) {
    struct Case {
        bool partnerMale;
        int f1, f2, w1, w2;
    };
    const Case cases[] = {
        {false, 560, 1900, 543, 1628},  // truncated toward zero: 543.33, 1628.57
        {true, 560, 1900, 580, 2280},
        {true, 300, 900, 268, 880},     // below the pivots the other way
        {false, 0, 0, 0, 0},            // empty pair stays
        {true, 0, 1000, -92, 1020},     // a pair with one value is still a pair
    };
    for (const Case& c : cases) {
        int f1 = c.f1, f2 = c.f2;
        rescalePartnerFormants(c.partnerMale, f1, f2);
        EXPECT_EQ(f1, c.w1) << c.f1;
        EXPECT_EQ(f2, c.w2) << c.f2;
    }
}

TEST(DriverWord, LessonKindTable) {
    struct Case {
        int lessonNum, place, pairArg, kind, code, pos;
    };
    const Case cases[] = {
        {-99, 0, 2, 1, -27, 3}, {-99, 1, 2, 1, -29, 3}, {-96, 1, 0, 1, -24, 1},
        {-95, 0, 1, 2, -13, 2}, {-93, 1, 1, 2, -17, 2}, {-94, 1, 0, 2, -7, 1},
        {10, 0, 1, 0, 0, 0},    {-92, 1, 3, 0, 0, 0},   {-100, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        PairLesson l;
        l.isPair = true;
        l.lessonNum = c.lessonNum;
        l.PlaceInPair = c.place;
        l.pairArg = c.pairArg;
        setLessonKind(l);
        EXPECT_EQ(l.lessonKind, c.kind) << c.lessonNum;
        EXPECT_EQ(l.contrastCode, c.code) << c.lessonNum;
        EXPECT_EQ(l.contrastPos, c.pos) << c.lessonNum;
    }
}

// ---------------------------------------------------------------------------------------------
// Vowels

TEST(DriverVowels, FormantScore) {
    struct Case {
        const char* what;
        Mat learner, teacher;
        double want;
    };
    const Case cases[] = {
        {"same track", flatTrack(12, 500, 1500), flatTrack(12, 500, 1500), 100.0},
        {"within 50 Hz costs nothing", flatTrack(12, 500, 1550), flatTrack(12, 500, 1500), 100.0},
        // F2 150 Hz off: penalty (150 - 50) x 0.22 = 22 at every point.
        {"F2 off", flatTrack(12, 500, 1650), flatTrack(12, 500, 1500), 88.0},
        // F1 weighs double: 75 Hz is a distance of 150.
        {"F1 off", flatTrack(12, 575, 1500), flatTrack(12, 500, 1500), 88.0},
        {"different lengths are stretched", flatTrack(3, 500, 1650), flatTrack(20, 500, 1500), 88.0},
        {"far off is limited to 0", flatTrack(10, 900, 2500), flatTrack(10, 300, 900), 0.0},
        {"one learner point", flatTrack(1, 500, 1500), flatTrack(10, 500, 1500), 20.0},
        {"no teacher points", flatTrack(10, 500, 1500), Mat(2, 0), 20.0},
        {"no track at all", Mat(), flatTrack(10, 500, 1500), 20.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(vowelFormantScore(c.learner, c.teacher), c.want, 1e-9) << c.what;

    // The search window is a third of the track: a learner that reaches the teacher's values
    // only late costs where the window cannot reach.
    Mat teacher = flatTrack(9, 500, 1500), learner = flatTrack(9, 500, 1500);
    for (int k = 0; k < 9; ++k) learner[1][k] = k < 6 ? 1800 : 1500;
    // Teacher points 0..2 see learner points up to k + 3 = 5 only: distance 300, penalty 55.
    EXPECT_NEAR(vowelFormantScore(learner, teacher), 110.0 - 3 * 55.0 / 9, 1e-9);
}

TEST(DriverVowels, HeardVowelIsTheNearestRowOfTheVoiceTable) {
    struct Case {
        int voice;
        double f1, f2;
        int current, want;
    };
    const Case cases[] = {
        {0, 721, 1812, 1, 4},     // Torvin row 4 exactly
        {0, 420, 760, 1, 7},      // near Torvin row 7
        {2, 473, 1626, 1, 10},    // the voices with eleven vowels reach row 10 and 11
        {3, 652, 1623, 1, 11},
        {8, 390, 2014, 3, 5},     // five rows: row 2 (0-based) gives 2 x 2 + 1 for an odd code
        {8, 390, 2014, 4, 6},     // and 2 x 2 + 2 for an even one
        {9, 950, 1400, 10, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vowelHeardFromTrack(c.voice, flatTrack(5, c.f1, c.f2), c.current), c.want)
            << c.voice << " " << c.f1 << " " << c.f2;
}

// ---------------------------------------------------------------------------------------------
// States into phonemes

TEST(DriverMerge, InsertedStatesJoinThePhonemeBefore) {
    // States: s, closure, t (inserted), i, end. Boundaries: frame where the next state begins.
    IVec phon = ivecOf({-9, -35, -1, 2, 0});
    Vec score = vecOf({80, 0, 0, 0, 0});
    IVec map = ivecOf({1, 2, 4});
    IVec bounds;
    mergeStates(ivecOf({10, 15, 18, 40}), ivecOf({0, 0, 1, 0}), 0, phon, score, map, bounds);
    EXPECT_EQ(listOf(bounds), (std::vector<int>{1, 11, 19, 41}));
    EXPECT_EQ(listOf(map), (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(phon.n, 5);

    // A removed onset comes back as a one-frame first phoneme judged as itself.
    phon = ivecOf({2, -9, 0});
    score = vecOf({0, 70, 0});
    map = ivecOf({0, 1, 2});
    mergeStates(ivecOf({20, 40}), ivecOf({0, 0}), -6, phon, score, map, bounds);
    EXPECT_EQ(listOf(bounds), (std::vector<int>{1, 2, 21, 41}));
    EXPECT_EQ(listOf(phon), (std::vector<int>{-6, 2, -9, 0}));
    EXPECT_EQ(listOf(score), (std::vector<double>{100, 0, 70, 0}));
    EXPECT_EQ(listOf(map), (std::vector<int>{1, 2, 3}));
}

// ---------------------------------------------------------------------------------------------
// Timing, weights and the score

TEST(DriverTiming, ChecksAndWeightsPerCode) {
    struct Case {
        const char* what;
        int code;
        int expStart, expEnd;  // ms
        int userStart, userEnd;
        double score;
        double wantScore, wantWeight;
        int wantHeard;
    };
    // Voicing: frames 0..9 voiced, 10..19 unvoiced.
    const Case cases[] = {
        {"never judged stop", -1, 0, 100, 0, 100, 35, 100, 0.0, -1},
        {"never judged closure", -35, 0, 100, 0, 100, 20, 100, 0.0, -35},
        {"voiceless fricative", -9, 0, 100, 0, 100, 80, 80, 0.7, 99},
        {"fricative much too short", -9, 0, 100, 0, 30, 80, 80 * 0.36, 0.7, 99},
        {"vowel fully voiced", 2, 0, 100, 0, 100, 80, 80, 1.0, 99},
        {"vowel half voiced", 2, 0, 100, 60, 150, 80, 80 * 0.9, 1.0, 99},
        {"vowel unvoiced", 2, 0, 100, 110, 200, 80, 80 * 0.4, 1.0, 99},
        {"short vowel", 2, 0, 59, 0, 100, 20, 60, 0.5, 99},
        {"short vowel at 100", 3, 0, 50, 0, 100, 100, 100, 0.5, 99},
        {"vowel 11 always halved", 11, 0, 100, 0, 100, 40, 70, 0.5, 99},
        {"nasal", -24, 0, 100, 0, 100, 80, 80, 0.5, 99},
    };
    Vec voicing(20);
    for (int i = 0; i < 20; ++i) voicing[i] = i < 10 ? -1.0 : 1.0;
    for (const Case& c : cases) {
        IVec heard = ivecOf({99});
        Vec scores = vecOf({c.score});
        Vec weights;
        adjustScoreTime(heard, scores, ivecOf({c.code}), ivecOf({c.userStart, c.userEnd}),
                        bndOf({c.expStart}, {c.expEnd}), voicing, weights);
        EXPECT_NEAR(scores[0], c.wantScore, 1e-9) << c.what;
        ASSERT_EQ(weights.n, 1);
        EXPECT_EQ(weights[0], c.wantWeight) << c.what;
        EXPECT_EQ(heard[0], c.wantHeard) << c.what;
    }
}

TEST(DriverTiming, LeadingSlotPairsPhonemeIWithEntryI) {
    // Word "ear": vowel 2 then -27; the lesson slot stands in front of both.
    IVec heard = ivecOf({-100, 2, -27});
    Vec scores = vecOf({45, 80, 70});
    const IVec ms = ivecOf({0, 1, 150, 300});
    const IMat exp = bndOf({1, 0, 150}, {1, 150, 300});
    Vec voicing(40, -1.0);
    Vec weights;
    adjustScoreTime(heard, scores, ivecOf({2, -27}), ms, exp, voicing, weights);
    ASSERT_EQ(weights.n, 3);
    // Entry 0 (the slot) is taken for the vowel: its expected span is 0 ms, so it is halved.
    EXPECT_EQ(listOf(scores), (std::vector<double>{72.5, 80, 70}));
    EXPECT_EQ(listOf(weights), (std::vector<double>{0.5, 0.5, 0.5}));

    EXPECT_EQ(errorText([&] {
                  adjustScoreTime(heard, scores, ivecOf({2, -27, 3}), ivecOf({0, 1, 150}), exp,
                                  voicing, weights);
              }),
              "phonemeBS too small in adjustScoreTime().");
}

TEST(DriverScore, WeightedMeanMapsToTwentyToHundred) {
    struct Case {
        std::vector<double> scores, weights;
        double want;
    };
    const Case cases[] = {
        {{100, 100, 100}, {1, 0.7, 0.5}, 100},
        {{70, 70}, {1, 0.5}, 50},        // mean 70: 3 x 50 - 100
        {{90, 60}, {1, 1}, 65},          // mean 75: 3 x 55 - 100
        {{20, 20}, {1, 1}, 20},          // nothing right: the floor
        {{20, 100}, {1, 0}, 20},         // the unweighted phoneme does not count
        {{100, 100}, {0, 0}, 100},       // nothing judged: no division by zero
        // Below a mean of about 64 the steep line would floor the word; the gentle one keeps
        // a word with half its sounds right above one with none right.
        {{100, 20}, {1, 1}, 30},         // mean 60: 20 + 40 / 4
        {{50, 50}, {1, 1}, 27.5},
        {{70, 40}, {1, 1}, 28.75},       // mean 55 (the steep line: 5)
    };
    for (const Case& c : cases)
        EXPECT_NEAR(pronunciationScore(vecOf(c.scores), vecOf(c.weights)), c.want, 1e-9);
}

TEST(DriverLoudness, EarCurveIsRelativeToTheNinetyFifthPercentile) {
    LumeriseEngine e;
    const double one[] = {1.0};
    e.models.earYB = e.models.earYA = e.models.earBB = e.models.earBA = Vec(one, 1);
    // 20 frames of a 1 kHz tone; frame 3 is 20 dB down, frame 7 is 6 dB up.
    const int g = 441;
    Vec x(20 * g + 100);
    for (int i = 0; i < x.n; ++i) {
        const int f = i / g;
        const double a = f == 3 ? 0.01 : f == 7 ? 0.2 : 0.1;
        x[i] = a * std::sin(2 * M_PI * 1000.0 * i / 44100.0);
    }
    Vec loud;
    earLoudnessCurve(e, x, loud);
    ASSERT_EQ(loud.n, 20);  // whole frames only
    // The 19th smallest of 20 (0-based 19 x 0.95 = 19) is the loudest frame.
    EXPECT_NEAR(loud[7], 0.0, 0.1);
    EXPECT_NEAR(loud[0], -6.0, 0.1);
    EXPECT_NEAR(loud[3], -26.0, 0.1);
}

}  // namespace
