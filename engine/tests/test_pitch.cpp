// Pitch tracking: candidate matrices, vowel runs, the lag search, contour completion, smoothing,
// and the whole chain from the real-time processor on synthetic vowels of known pitch.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "testutil.h"
#include "errors.h"
#include "pitch.h"
#include "processor.h"
#include "synth_vowel.h"

using namespace lumerise;

namespace {

std::vector<int> toStd(const IVec& v) {
    return std::vector<int>(v.begin(), v.end());
}

// A 3 x n matrix from its rows.
template <class M, class T>
M rows3(const std::vector<T>& r0, const std::vector<T>& r1, const std::vector<T>& r2) {
    M m(3, int(r0.size()));
    const std::vector<T>* rs[] = {&r0, &r1, &r2};
    for (int r = 0; r < 3; ++r)
        for (int t = 0; t < m.ncols; ++t) m[r][t] = (*rs[r])[t];
    return m;
}
Mat values3(const std::vector<double>& a, const std::vector<double>& b,
            const std::vector<double>& c) {
    return rows3<Mat>(a, b, c);
}
IMat lags3(const std::vector<int>& a, const std::vector<int>& b, const std::vector<int>& c) {
    return rows3<IMat>(a, b, c);
}

// ---------------------------------------------------------------------------------------------
// Candidate matrices

TEST(PitchCandidates, ValuesByRowLagsTruncatedAndLimitedByGender) {
    // Two frames and a stray value that makes no third frame.
    const std::vector<double> flat = {1.5, 65.9, 2.5, 160.99, 3.5, 120.7,  // frame 0
                                      4.5, 39.5, 5.5, 45.2,   6.5, 1e20,   // frame 1
                                      7.5};
    const Vec cand(flat.data(), int(flat.size()));
    // A lag beyond the upper limit (a pitch below the voice's range) is clamped and its
    // candidate costs as much as an empty slot (100), so the search does not take an octave-
    // below candidate for one at the limit; one below the lower limit keeps its cost.
    struct Case {
        bool male;
        int lags[3][2];       // [row][frame]
        double values[3][2];  // [row][frame]
    } cases[] = {
        {true, {{70, 70}, {160, 70}, {120, 160}}, {{1.5, 4.5}, {2.5, 5.5}, {3.5, 100}}},
        {false, {{65, 40}, {100, 45}, {100, 100}}, {{1.5, 4.5}, {100, 5.5}, {100, 100}}},
    };
    for (const Case& c : cases) {
        Mat values;
        IMat lags;
        candidateMatrices(cand, c.male, values, lags);
        ASSERT_EQ(values.nrows, 3);
        ASSERT_EQ(values.ncols, 2);
        ASSERT_EQ(lags.ncols, 2);
        for (int r = 0; r < 3; ++r)
            for (int i = 0; i < 2; ++i) {
                EXPECT_EQ(values[r][i], c.values[r][i])
                    << (c.male ? "male " : "female ") << r << " " << i;
                EXPECT_EQ(lags[r][i], c.lags[r][i])
                    << (c.male ? "male " : "female ") << r << " " << i;
            }
    }
}

// ---------------------------------------------------------------------------------------------
// Vowel runs and their frames

TEST(PitchStretches, RunsOfVowelsWithRoundedFrameRanges) {
    struct Expected {
        int p1, p2, start, end;
    };
    struct Case {
        const char* name;
        std::vector<int> codes, bounds;
        int frames;
        std::vector<Expected> runs;
    } cases[] = {
        // clang-format off
        {"consecutive vowels form one run, halves round up",
         {-1, 3, 5, -2}, {0, 66, 440, 1342, 2000}, 100, {{1, 3, 2, 31}}},
        {"just below a half rounds down",
         {-1, 3, -2}, {0, 65, 1341, 2000}, 100, {{1, 2, 1, 30}}},
        {"two runs; a first vowel at sample 0 starts at frame 1",
         {2, -5, 7, -1}, {0, 880, 1320, 2200, 3000}, 100, {{0, 1, 1, 20}, {2, 3, 30, 50}}},
        {"end limited to the candidate frames",
         {-1, 4}, {0, 880, 4400}, 60, {{1, 2, 20, 60}}},
        {"a run beyond the candidate frames shrinks to the last one",
         {-1, 4}, {0, 4000, 4400}, 60, {{1, 2, 60, 60}}},
        {"a run inside the first half frame cannot be searched",
         {1, -1}, {0, 21, 880}, 20, {{0, 1, 0, 0}}},
        {"no vowel",
         {-1, -7, -2}, {0, 100, 200, 300}, 10, {}},
        {"a code without an end boundary is left out",
         {-1, 1, 1}, {0, 440, 880}, 30, {{1, 2, 10, 20}}},
        // clang-format on
    };
    for (const Case& c : cases) {
        const auto runs = vowelStretches(ivecOf(c.codes), ivecOf(c.bounds), c.frames);
        ASSERT_EQ(runs.size(), c.runs.size()) << c.name;
        for (size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].firstPhoneme, c.runs[i].p1) << c.name;
            EXPECT_EQ(runs[i].endPhoneme, c.runs[i].p2) << c.name;
            EXPECT_EQ(runs[i].start, c.runs[i].start) << c.name;
            EXPECT_EQ(runs[i].end, c.runs[i].end) << c.name;
        }
    }
}

TEST(PitchStretches, TrackLengthIsTheLastBoundaryInFramesRoundedUp) {
    EXPECT_EQ(pitchTrackLength(ivecOf({0, 100, 4400})), 100);
    EXPECT_EQ(pitchTrackLength(ivecOf({0, 100, 4401})), 101);
    EXPECT_EQ(pitchTrackLength(ivecOf({0, 1})), 1);
    EXPECT_EQ(pitchTrackLength(ivecOf({0})), 0);
    EXPECT_EQ(pitchTrackLength(IVec()), 0);
}

// ---------------------------------------------------------------------------------------------
// The search

TEST(PitchSearch, AnchorIsTheFirstSmallestValueInItsRange) {
    struct Dip {
        int row, frame;
        double value;
    };
    struct Case {
        const char* name;
        int frames;
        std::vector<Dip> dips;
        int anchor;
    } cases[] = {
        {"below 20 frames every frame counts", 19, {{1, 18, 0.1}, {0, 3, 0.2}}, 18},
        {"20 frames: frames 0..10", 20, {{1, 11, 0.1}, {2, 10, 0.2}}, 10},
        {"30 frames: frames 0..20", 30, {{0, 21, 0.1}, {2, 20, 0.2}}, 20},
        {"30 frames: beyond frame 20 ignored", 30, {{0, 21, 0.1}, {2, 5, 0.2}}, 5},
        {"equal values: row 0 before row 1", 30, {{1, 2, 0.1}, {0, 7, 0.1}}, 7},
        {"equal values in one row: the earlier frame", 30, {{2, 9, 0.1}, {2, 4, 0.1}}, 4},
    };
    for (const Case& c : cases) {
        Mat v(3, c.frames, 50.0);
        for (const Dip& d : c.dips) v[d.row][d.frame] = d.value;
        EXPECT_EQ(stretchAnchor(v), c.anchor) << c.name;
    }
}

TEST(PitchSearch, PassFollowsSmallStepsAndHoldsThroughLargeOnes) {
    // Every row offers the same lag, so only the step between frames matters; costs 0.
    struct Case {
        const char* name;
        std::vector<int> lags;
        std::vector<int> expected;
    } cases[] = {
        {"one frame: the first candidate", {60}, {60}},
        {"a step of 10 is followed", {60, 70, 70}, {60, 70, 70}},
        {"steps of 14 are followed", {60, 74, 88}, {60, 74, 88}},
        // The direct step costs 1000020 - 140; a hold of 60 pays 20 x 10000 + 140 instead.
        {"a step of 20 is bridged by holding 60", {60, 80, 80}, {60, 60, 60}},
        {"a step of 15 is bridged too", {60, 75, 75}, {60, 60, 60}},
    };
    for (const Case& c : cases) {
        const Mat costs(3, int(c.lags.size()), 0.0);
        const IMat lags = lags3(c.lags, c.lags, c.lags);
        IVec out;
        searchPass(costs, lags, out);
        EXPECT_EQ(toStd(out), c.expected) << c.name;
    }
}

TEST(PitchSearch, PassScoresAndBackPointers) {
    using R = std::vector<double>;
    using G = std::vector<int>;
    struct Case {
        const char* name;
        R c0, c1, c2;  // costs of rows 0..2
        G g0, g1, g2;  // lags of rows 0..2
        std::vector<int> expected;
    } cases[] = {
        // clang-format off
        {"the cheaper row wins every frame, frame 0 included",
         {10, 10, 10}, {-10, -10, -10}, {30, 30, 30},
         {100, 100, 100}, {50, 50, 50}, {75, 75, 75}, {50, 50, 50}},
        // A candidate of cost minus infinity wins the end; every way into it scores minus
        // infinity, so the first, candidate 0, is its back pointer.
        {"a perfect candidate is reached from the first of equal ways",
         {0, 0, 0}, {0, 0, -INFINITY}, {0, 0, 0},
         {60, 60, 60}, {64, 64, 64}, {90, 90, 90}, {60, 60, 64}},
        // Frame 1: rows 0 and 1 score the same (-134); the holds take up the first one's lag.
        // Frame 2 offers only lag 100, out of reach: a hold wins and shows lag 64.
        {"equal candidates: the holds take the first one's lag",
         {0, 2, 0}, {0, 0, 0}, {0, 0, 0},
         {60, 64, 100}, {60, 66, 100}, {60, 100, 100}, {60, 64, 64}},
        // Frame 1: row 1 (lag 62) is the best candidate, so the holds take up lag 62; row 0
        // (lag 70) scores -130, the holds -48. Frame 2 is out of reach again: a hold wins and
        // keeps 62, and its back pointer goes to the first candidate of frame 1 that scored no
        // more than the hold there, row 0, so frame 1 gets lag 70.
        {"a hold traces back to the first candidate not worse than itself",
         {0, 0, 0}, {0, -50, 0}, {0, 0, 0},
         {60, 70, 100}, {60, 62, 100}, {60, 100, 100}, {60, 70, 62}},
        // Into frame 1 the best candidate way scores 200 + 219.3 - 140 = 279.3 and a hold
        // 0.99 x 140 + 140 = 278.6 (it pays no candidate cost): the hold of lag 60 is frame 0.
        {"a hold into a candidate decays and pays no candidate cost",
         {300, 219.3}, {200, 219.3}, {200, 219.3},
         {60, 70}, {70, 70}, {70, 70}, {60, 70}},
        // Into frame 1 (lag 80) the step of 18 from rows 1 and 2 costs 1000018 - 140 - 850000
        // = 149878; holding 60 costs 20 x 10000 + 278.6 = 200278.6, so the candidate way is
        // frame 1's, and frame 2's huge gain makes the candidates win the end.
        {"a hold pays 10000 per lag beyond 14",
         {0, 0, -1e7}, {-850000, 0, -1e7}, {-850000, 0, -1e7},
         {60, 80, 80}, {62, 80, 80}, {62, 80, 80}, {62, 80, 80}},
        // clang-format on
    };
    for (const Case& c : cases) {
        const Mat costs = values3(c.c0, c.c1, c.c2);
        const IMat lags = lags3(c.g0, c.g1, c.g2);
        IVec out;
        searchPass(costs, lags, out);
        EXPECT_EQ(toStd(out), c.expected) << c.name;
    }
}

TEST(PitchSearch, StretchJoinsBackwardAndForwardPassesAtTheAnchor) {
    // Row 0 rises by 2 per frame and is the only affordable row; its dip at frame 2 is the
    // anchor. Backward lags 60 62 64, forward 64 66 68: the first five of the six are the run's,
    // so frames 3 and 4 carry the forward lags of frames 2 and 3.
    const Mat values =
        values3({1, 1, 0.5, 1, 1}, {100, 100, 100, 100, 100}, {100, 100, 100, 100, 100});
    const IMat lags =
        lags3({60, 62, 64, 66, 68}, {150, 150, 150, 150, 150}, {150, 150, 150, 150, 150});
    IVec out;
    stretchLags(values, lags, out);
    EXPECT_EQ(toStd(out), (std::vector<int>{60, 62, 64, 64, 66}));
}

TEST(PitchSearch, ZeroAndNegativeValuesCountAsPerfectlyPeriodic) {
    // Both become cost minus infinity: the anchor lands on the negative value (the smallest),
    // and the search runs through without a non-number.
    const Mat values = values3({1, 1, 1, 1}, {1, 0.0, 1, -0.5}, {1, 1, 1, 1});
    const IMat lags = lags3({60, 60, 60, 60}, {62, 62, 62, 62}, {61, 61, 61, 61});
    EXPECT_EQ(stretchAnchor(values), 3);
    IVec out;
    stretchLags(values, lags, out);
    ASSERT_EQ(out.n, 4);
    for (int t = 0; t < 4; ++t) EXPECT_GE(out[t], 60);
    EXPECT_EQ(out[3], 62);
}

TEST(PitchSearch, SearchStretchWritesOnlyItsFrames) {
    const Mat values(3, 12, 1.0);
    IMat lags(3, 12, 0);
    for (int t = 0; t < 12; ++t) lags[0][t] = lags[1][t] = lags[2][t] = 80 + t;
    VowelStretch s;
    s.start = 4;
    s.end = 8;
    Vec w(12, -1.0);
    searchStretch(values, lags, s, w);
    // The anchor is frame 0 of the run, so the run's frames after it repeat the lag before.
    const double expected[12] = {-1, -1, -1, 83, 83, 84, 85, 86, -1, -1, -1, -1};
    for (int t = 0; t < 12; ++t) EXPECT_EQ(w[t], expected[t]) << t;

    // A lag matrix narrower than the values fails the copy test.
    IMat narrow(3, 6, 80);
    EXPECT_EQ(errorText([&] { searchStretch(values, narrow, s, w); }),
              "Copying too large a row into matrix in copyMat()");
}

// ---------------------------------------------------------------------------------------------
// Contour completion, smoothing and Hz

VowelStretch run(int start, int end) {
    VowelStretch s;
    s.start = start;
    s.end = end;
    return s;
}

TEST(PitchContour, HeldBeforeAndAfterInterpolatedBetween) {
    // Runs over frames 31..40 and 50..55 (1-based) of a 60-frame track.
    Vec w(60, 0.0);
    for (int t = 30; t < 40; ++t) w[t] = 100.0 + t;  // 130 .. 139
    for (int t = 49; t < 55; ++t) w[t] = 80.0;
    fillContour({run(31, 40), run(50, 55)}, w);
    for (int t = 0; t < 30; ++t) EXPECT_EQ(w[t], 130.0) << t;
    for (int t = 30; t < 40; ++t) EXPECT_EQ(w[t], 100.0 + t) << t;
    // Frames 40..48 (0-based) lie on the line from frame 39 (139) to frame 49 (80).
    for (int j = 1; j <= 9; ++j) EXPECT_DOUBLE_EQ(w[39 + j], 139.0 + (80.0 - 139.0) * j / 10) << j;
    EXPECT_EQ(w[49], 80.0);
    for (int t = 55; t < 60; ++t) EXPECT_EQ(w[t], 80.0) << t;
}

TEST(PitchContour, TouchingRunsAndNoRunsLeaveTheTrackAlone) {
    Vec w(20, 0.0);
    for (int t = 0; t < 20; ++t) w[t] = t;
    Vec touching = w;
    fillContour({run(1, 10), run(11, 20)}, touching);
    for (int t = 0; t < 20; ++t) EXPECT_EQ(touching[t], t);

    Vec none = w;
    fillContour({}, none);
    fillContour({run(0, 0)}, none);  // an unsearchable run
    for (int t = 0; t < 20; ++t) EXPECT_EQ(none[t], t);
}

TEST(PitchContour, SmoothedLagsBecomeHz) {
    Vec w(50, 73.5);
    lagsToPitch(w);
    for (int t = 0; t < 50; ++t) EXPECT_NEAR(w[t], 150.0, 1e-9) << t;

    Vec zeros(7, 0.0);
    lagsToPitch(zeros);
    for (int t = 0; t < 7; ++t) EXPECT_EQ(zeros[t], 0.0);

    Vec shortTrack(6, 80.0);
    EXPECT_EQ(errorText([&] { lagsToPitch(shortTrack); }),
              "Data must have length more than 3 times filter order. in filtfilt()");
}

TEST(PitchTrack, UtteranceWithoutVowelsGivesZeroPitchOfFullLength) {
    const Mat values(3, 40, 1.0);
    const IMat lags(3, 40, 90);
    Vec hz(3, 5.0);
    int calls = 0;
    trackPitch(values, lags, ivecOf({-1, -9, -2}), ivecOf({0, 500, 1200, 1730}), hz,
               [&](const VowelStretch&) { ++calls; });
    EXPECT_EQ(calls, 0);
    ASSERT_EQ(hz.n, 40);  // ceil(1730 / 44)
    for (int t = 0; t < hz.n; ++t) EXPECT_EQ(hz[t], 0.0) << t;
}

TEST(PitchTrack, RunsEachStretchThenCompletes) {
    // Two vowel runs with constant lags 100 and 90; the callback sees each run after its
    // search, in order, with its lags already in place.
    const int m = 80;
    Mat values(3, m, 1.0);
    IMat lags(3, m, 0);
    for (int t = 0; t < m; ++t)
        for (int r = 0; r < 3; ++r) lags[r][t] = t < 40 ? 100 : 90;
    std::vector<std::pair<int, int>> seen;
    Vec hz;
    trackPitch(values, lags, ivecOf({-1, 2, -3, 4, -1}), ivecOf({0, 440, 1320, 2200, 3080, 3520}),
               hz, [&](const VowelStretch& s) { seen.emplace_back(s.start, s.end); });
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{10, 30}, {50, 70}}));
    ASSERT_EQ(hz.n, 80);
    EXPECT_NEAR(hz[0], 110.25, 0.1);
    EXPECT_NEAR(hz[79], 122.5, 0.1);
    for (int t = 1; t < 80; ++t) EXPECT_GE(hz[t], hz[t - 1] - 1e-9) << t;  // rising throughout
}

// ---------------------------------------------------------------------------------------------
// The chain: synthetic vowels -> real-time processor -> pitch tracking

struct ChainCase {
    const char* name;
    double f0Start, f0End;
    bool male;
    const std::vector<synth::Formant>* formants;
    double jitter;
};

class PitchChain : public ::testing::TestWithParam<ChainCase> {};

TEST_P(PitchChain, FollowsTheTruePitch) {
    const ChainCase& c = GetParam();
    synth::VowelSpec v;
    v.f0Start = c.f0Start;
    v.f0End = c.f0End;
    v.voiced = 0.5;
    v.lead = 0.12;
    v.tail = 0.2;
    v.formants = *c.formants;
    v.jitter = c.jitter;
    v.shimmer = 6 * c.jitter;
    const std::vector<int16_t> s = synth::synthVowel(v);

    corvane::Corvane cv;
    cv.Init(44100, int32_t(s.size()));
    cv.AddSamples(s.data(), int32_t(s.size()));
    cv.Flush();
    const Vec cand(cv.Candidates(), 6 * cv.FrameCount());
    Mat values;
    IMat lags;
    candidateMatrices(cand, c.male, values, lags);

    // One vowel over the voicing between two consonants; boundaries at 22050 Hz. A frame's
    // analysis reaches about 20 ms beyond its start (window, lag and the processor's low-pass
    // look-ahead), so the vowel ends 35 ms before the voicing does, and starts 20 ms after it
    // (past the fade-in).
    const IVec codes = ivecOf({-1, 1, -1});
    const IVec bounds =
        ivecOf({0, int((v.lead + 0.02) * 22050), int((v.lead + v.voiced - 0.035) * 22050),
                int((v.lead + v.voiced + v.tail) * 22050)});
    Vec hz;
    VowelStretch seen;
    trackPitch(values, lags, codes, bounds, hz, [&](const VowelStretch& st) { seen = st; });
    ASSERT_GT(seen.frames(), 200);

    int worst = -1;
    double worstErr = 0.0;
    for (int t = seen.start - 1; t < seen.end; ++t) {
        const double truth = synth::vowelPitchAtFrame(v, t);
        ASSERT_GT(truth, 0.0);
        const double err = std::fabs(hz[t] - truth) / truth;
        if (err > worstErr) {
            worstErr = err;
            worst = t;
        }
    }
    EXPECT_LT(worstErr, 0.03) << "frame " << worst << ": " << hz[worst] << " Hz, true "
                              << synth::vowelPitchAtFrame(v, worst) << " Hz";
}

// Pitches inside the gender's lag limits (male 70..160: about 69..157 Hz, and candidates only
// below lag 147, 75 Hz; female 40..100: about 110..276 Hz). At 180 and 210 Hz the processor
// ranks the subharmonic (lag 122, 105) first, beyond the female limit: the track must not sit at
// the limit's 110 Hz.
const ChainCase kChainCases[] = {
    {"male_100", 100, 100, true, &synth::kVowelA, 0.0},
    {"male_130_i", 130, 130, true, &synth::kVowelI, 0.0},
    {"male_glide_up_95_145", 95, 145, true, &synth::kVowelU, 0.0},
    {"male_glide_down_140_90", 140, 90, true, &synth::kVowelA, 0.0},
    {"male_118_natural", 118, 118, true, &synth::kVowelI, 0.005},
    {"female_190", 190, 190, false, &synth::kVowelAFemale, 0.0},
    {"female_180_subharmonic", 180, 180, false, &synth::kVowelAFemale, 0.0},
    {"female_210_subharmonic_natural", 210, 210, false, &synth::kVowelAFemale, 0.005},
    {"female_240_u", 240, 240, false, &synth::kVowelUFemale, 0.0},
    {"female_glide_up_180_260", 180, 260, false, &synth::kVowelIFemale, 0.0},
    {"female_glide_down_250_185", 250, 185, false, &synth::kVowelAFemale, 0.0},
    {"female_glide_natural_200_230", 200, 230, false, &synth::kVowelUFemale, 0.005},
};

INSTANTIATE_TEST_SUITE_P(Synthetic, PitchChain, ::testing::ValuesIn(kChainCases),
                         [](const ::testing::TestParamInfo<ChainCase>& i) {
                             return std::string(i.param.name);
                         });

}  // namespace
