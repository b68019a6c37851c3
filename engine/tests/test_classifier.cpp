// The pairwise sound classifier: ranking and its tie rule, the voicing overrule, the silence
// penalty, the recoding of consonants, the overall choice and the failure texts.
//
// The fixture is a model whose every discriminant reads the first filter only (mean 0, variance
// 1), so with a frame whose first value is 1 the contest between sounds a and b is decided by
// weight[a][b][0] alone: a table of who beats whom.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "testutil.h"
#include "classifier.h"
#include "errors.h"

using namespace lumerise;

namespace {

std::vector<int> rowOf(const IMat& m, int r) { return std::vector<int>(m[r], m[r] + m.ncols); }

constexpr int kFilters = 3;

struct Contests {
    Mat3D mean, var, weight;
    explicit Contests(int planes)
        : mean(planes, planes, kFilters, 0.0),
          var(planes, planes, kFilters, 1.0),
          weight(planes, planes, kFilters, 0.0) {}
    // a beats b by v in a frame whose first value is 1 (and b loses by as much).
    void beats(int a, int b, double v) {
        weight[a - 1][b - 1][0] = v;
        weight[b - 1][a - 1][0] = -v;
    }
};

// F frames, each (1, 0, 1): the last filter carries a value, so reading it would show.
Mat unitFrames(int F) {
    Mat m(F, kFilters, 0.0);
    for (int t = 0; t < F; ++t) {
        m[t][0] = 1.0;
        m[t][2] = 1.0;
    }
    return m;
}

struct Outcome {
    int overall = -999;
    IVec choose;
    IMat mat;
};

Outcome classify(const Mat& frames, const std::vector<int>& sounds, const Contests& model,
                 bool voicingOn = false, const Vec& voicing = Vec(), const Vec& loud = Vec()) {
    Outcome o;
    o.choose = IVec(frames.nrows);
    if (frames.nrows > 0) o.mat = IMat(frames.nrows, int(sounds.size()));
    voicedMelClasAll(frames, ivecOf(sounds), voicing, model.mean, model.var, model.weight,
                     voicingOn, loud, o.overall, o.choose, o.mat);
    return o;
}

}  // namespace

TEST(ClassifierTest, TheCandidateListOfTheWholeUtterance) {
    const std::vector<int> expected = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                       13, 14, 15, 16, 17, 18, 19, 22, 23, 24, 25, 26,
                                       27, 28, 29, 32, 34, 36, 37, 39, 41, 45, 46};
    EXPECT_EQ(std::vector<int>(discSounds, discSounds + kDiscSoundCount), expected);
}

// Who beats whom, and the resulting row of one frame: most wins first, and among equal wins the
// sound later in the list first.
TEST(ClassifierTest, RanksByWinsWithTiesGoingToTheLaterCandidate) {
    struct Beat {
        int a, b;
        double v;
    };
    struct Case {
        const char* name;
        std::vector<int> sounds;
        std::vector<Beat> beats;
        std::vector<int> row;
    };
    const Case cases[] = {
        {"a strict order", {1, 2, 3}, {{1, 2, 1}, {1, 3, 1}, {2, 3, 1}}, {1, 2, 3}},
        {"no contest decided: the list reversed", {1, 2, 3}, {}, {3, 2, 1}},
        {"two losers tie", {1, 2, 3}, {{3, 1, 1}, {3, 2, 1}}, {3, 2, 1}},
        {"two winners tie", {4, 5, 6}, {{4, 6, 1}, {5, 6, 1}}, {5, 4, 6}},
        {"a cycle: all tie", {1, 2, 3}, {{1, 2, 1}, {2, 3, 1}, {3, 1, 1}}, {3, 2, 1}},
        {"a draw is no win", {2, 1}, {{2, 1, 0.0}}, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Contests model(10);
        for (const Beat& b : c.beats) model.beats(b.a, b.b, b.v);
        // The last filter would reverse every contest if it were read.
        for (int a = 0; a < 10; ++a)
            for (int b = 0; b < 10; ++b) model.weight[a][b][2] = -1000.0 * model.weight[a][b][0];
        const Outcome o = classify(unitFrames(1), c.sounds, model);
        EXPECT_EQ(rowOf(o.mat, 0), c.row);
        EXPECT_EQ(o.choose[0], c.row[0]);
        EXPECT_EQ(o.overall, c.row[0]);  // one frame: its best is the overall choice
    }
}

TEST(ClassifierTest, OnlyTheDiscriminantOfTheEarlierCandidateAgainstTheLaterCounts) {
    Contests model(10);
    // Both orders claim the win; the one for (earlier, later) decides.
    model.weight[1][2][0] = 1.0;  // sound 2 over sound 3
    model.weight[2][1][0] = 1.0;  // sound 3 over sound 2
    EXPECT_EQ(rowOf(classify(unitFrames(1), {2, 3}, model).mat, 0), (std::vector<int>{2, 3}));
    EXPECT_EQ(rowOf(classify(unitFrames(1), {3, 2}, model).mat, 0), (std::vector<int>{3, 2}));
}

TEST(ClassifierTest, DiscriminantIsWeightedDistanceFromTheMeanOverVariance) {
    Contests model(4);
    // Filter 0 pulls towards sound 1, filter 1 towards sound 2: (x - mean) * weight / var.
    model.mean[0][1][0] = 0.5;
    model.weight[0][1][0] = 2.0;   // (1 - 0.5) * 2 / 4 = 0.25
    model.var[0][1][0] = 4.0;
    model.mean[0][1][1] = -1.0;
    model.weight[0][1][1] = -0.3;  // (0 + 1) * -0.3 / 1 = -0.3
    EXPECT_EQ(classify(unitFrames(1), {1, 2}, model).choose[0], 2);
    model.weight[0][1][1] = -0.2;  // -0.2: now sound 1 wins by 0.05
    EXPECT_EQ(classify(unitFrames(1), {1, 2}, model).choose[0], 1);
}

// Ten vowels, the voiced consonant m (22), b (12, in neither voicing group) and the voiceless p
// (11) last. Acoustically every other sound beats p.
TEST(ClassifierTest, VoicingOverrulesVoicelessAgainstVowelsAndVoicedConsonants) {
    const std::vector<int> sounds = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 22, 12, 11};
    Contests model(22);
    for (int s : sounds)
        if (s != 11) model.beats(s, 11, 5.0);
    struct Case {
        const char* name;
        bool on;
        double voicing;
        int best;
        int pPlace;  // p's place in the row
    };
    const Case cases[] = {
        {"voicing off: acoustics decide", false, 1.0, -2, 12},
        {"unvoiced frame: p beats vowels and m, not b", true, 0.5, -1, 0},
        {"voiced frame: p loses to all", true, -0.5, -2, 12},
        // A draw: p still wins nothing, but nobody wins against it either.
        {"voicing exactly 0: the contests are drawn", true, 0.0, -2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No silence among the candidates: the loudness may be empty even with voicing on.
        const Outcome o = classify(unitFrames(1), sounds, model, c.on, vecOf({c.voicing}), Vec());
        EXPECT_EQ(o.choose[0], c.best);
        EXPECT_EQ(o.mat[0][c.pPlace], -1);
        if (c.best == -1) {
            EXPECT_EQ(o.mat[0][1], -2);  // b keeps its win over p
        }
    }
}

TEST(ClassifierTest, VoicingOverruleInAListShorterThanTenReachesOnlyItsOwnPositions) {
    // Position 0 is within the first ten, so p (11) is forced against b (12) there.
    Contests model(12);
    model.beats(12, 11, 5.0);
    const Outcome o = classify(unitFrames(1), {12, 11}, model, true, vecOf({1.0}), Vec());
    EXPECT_EQ(rowOf(o.mat, 0), (std::vector<int>{-1, -2}));
}

// Silence (46) beats the vowel acoustically; the loudness shifted to a minimum of 0 decides
// which frames are loud (above 20).
TEST(ClassifierTest, SilenceIsPushedDownInLoudFrames) {
    struct Case {
        const char* name;
        std::vector<int> sounds;
        double margin;  // silence's acoustic margin over the vowel
        bool on;
        std::vector<double> loud;
        std::vector<int> best;
    };
    const Case cases[] = {
        {"silence last", {1, 46}, 5.0, true, {-50, -20, -35, -29.9}, {-36, 1, -36, 1}},
        {"silence first", {46, 1}, 5.0, true, {-50, -20, -35, -29.9}, {-36, 1, -36, 1}},
        {"exactly 20 above the quietest is not loud", {1, 46}, 5.0, true, {-30, -10, -10, -10},
         {-36, -36, -36, -36}},
        {"the penalty is 100, not a veto", {1, 46}, 150.0, true, {0, 40, 0, 0},
         {-36, -36, -36, -36}},
        {"voicing off: no penalty", {1, 46}, 5.0, false, {}, {-36, -36, -36, -36}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Contests model(46);
        model.beats(46, 1, c.margin);
        const Vec voicing(4, 0.0);
        const Outcome o = classify(unitFrames(4), c.sounds, model, c.on, voicing, vecOf(c.loud));
        EXPECT_EQ(std::vector<int>(o.choose.begin(), o.choose.end()), c.best);
    }
}

TEST(ClassifierTest, ConsonantsComeBackAsPhonemeCodesAndTheOverallChoiceAsASoundNumber) {
    Contests model(46);
    model.beats(18, 10, 1.0);
    model.beats(18, 46, 1.0);
    model.beats(10, 46, 1.0);
    const Outcome o = classify(unitFrames(2), {10, 46, 18}, model);
    EXPECT_EQ(rowOf(o.mat, 0), (std::vector<int>{-8, 10, -36}));
    EXPECT_EQ(o.choose[1], -8);
    EXPECT_EQ(o.overall, 18);
}

TEST(ClassifierTest, OverallChoiceWeighsLaterFramesAndCreditsTheRunnerUp) {
    // Two frames: the second is weighted 0.78 against the first's 0.43.
    Contests model(10);
    Mat frames(2, kFilters, 0.0);
    model.beats(1, 2, 1.0);
    frames[0][0] = 1.0;   // frame 0: 1 over 2
    frames[1][0] = -1.0;  // frame 1: 2 over 1
    EXPECT_EQ(classify(frames, {1, 2}, model).overall, 2);

    // Four frames weighted 0.25, 0.62, 0.80, 0.78, each ranked by its own filter. Counting only
    // best frames, sound 1 (two early frames) would win; with equal weights too. Sound 3's
    // runner-up place in frame 2 makes it the choice: 0.8 x 0.78 + 0.2 x 0.80 = 0.78 against
    // 0.8 x (0.25 + 0.62) = 0.70.
    const std::vector<std::vector<int>> ranks = {{1, 4, 2, 3}, {1, 4, 2, 3}, {2, 3, 1, 4},
                                                 {3, 4, 1, 2}};
    const int F = int(ranks.size());
    Mat3D mean(4, 4, F + 1, 0.0), var(4, 4, F + 1, 1.0), weight(4, 4, F + 1, 0.0);
    Mat f(F, F + 1, 0.0);
    for (int t = 0; t < F; ++t) {
        f[t][t] = 1.0;
        for (int i = 0; i < 4; ++i)
            for (int j = i + 1; j < 4; ++j) {
                weight[ranks[t][i] - 1][ranks[t][j] - 1][t] = 1.0;
                weight[ranks[t][j] - 1][ranks[t][i] - 1][t] = -1.0;
            }
    }
    int overall = 0;
    IVec choose(F);
    IMat mat(F, 4);
    voicedMelClasAll(f, ivecOf({1, 2, 3, 4}), Vec(), mean, var, weight, false, Vec(), overall,
                     choose, mat);
    for (int t = 0; t < F; ++t) EXPECT_EQ(rowOf(mat, t), ranks[t]);
    EXPECT_EQ(overall, 3);
}

TEST(ClassifierTest, WithoutFramesTheFirstCandidateIsTheOverallChoice) {
    Contests model(10);
    const Outcome o = classify(Mat(), {7, 3, 5}, model);
    EXPECT_EQ(o.overall, 7);
}

TEST(ClassifierTest, FailuresNameTheFirstFaultAndLeaveTheOutputsAlone) {
    Contests model(20);
    const Mat frames = unitFrames(2);
    struct Case {
        const char* name;
        std::vector<int> sounds;
        int chooseLen, matRows, matCols;
        Vec voicing;
        const char* text;
    };
    const Case cases[] = {
        {"sound past the planes", {1, 21}, 2, 2, 2, Vec(),
         "max index in discSounds too large in voicedMelClasAll()"},
        {"checked before the output sizes", {21}, 5, 1, 1, Vec(),
         "max index in discSounds too large in voicedMelClasAll()"},
        {"soundChoose too short", {1, 2}, 1, 2, 2, Vec(),
         "output: soundChoose not correct size in voicedMelClasAll()"},
        {"soundChooseMat rows", {1, 2}, 2, 1, 2, Vec(),
         "output: soundChooseMat not correct size in voicedMelClasAll()"},
        {"soundChooseMat columns", {1, 2}, 2, 2, 3, Vec(),
         "output: soundChooseMat not correct size in voicedMelClasAll()"},
        {"empty candidate list", {}, 2, 2, 0, Vec(),
         "candidate sound list empty or below 1 in voicedMelClasAll()"},
        {"sound 0", {0, 1}, 2, 2, 2, Vec(),
         "candidate sound list empty or below 1 in voicedMelClasAll()"},
        {"voicing shorter than the frames", {1, 11}, 2, 2, 2, vecOf({0.0}),
         "voicing or loudness shorter than the frames in voicedMelClasAll()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int overall = -5;
        IVec choose(c.chooseLen, 77);
        IMat mat(c.matRows, c.matCols, 77);
        EXPECT_EQ(errorText([&] {
                      voicedMelClasAll(frames, ivecOf(c.sounds), c.voicing, model.mean, model.var,
                                       model.weight, true, Vec(), overall, choose, mat);
                  }),
                  c.text);
        EXPECT_EQ(overall, -5);
        for (int i = 0; i < choose.n; ++i) EXPECT_EQ(choose[i], 77);
        for (int i = 0; i < mat.nrows; ++i)
            for (int k = 0; k < mat.ncols; ++k) EXPECT_EQ(mat[i][k], 77);
    }
}

TEST(ClassifierTest, ModelArraysTooSmallForTheCandidatesAreRefused) {
    // Enough planes for the first check, but the pair rows or the filters run short.
    struct Case {
        const char* name;
        int d1, d2, d3;
    };
    const Case cases[] = {{"rows", 10, 4, kFilters}, {"filters", 10, 10, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Mat3D small(c.d1, c.d2, c.d3, 1.0);
        const Mat3D fine(10, 10, kFilters, 1.0);
        int overall = 0;
        IVec choose(1);
        IMat mat(1, 2);
        EXPECT_EQ(errorText([&] {
                      voicedMelClasAll(unitFrames(1), ivecOf({1, 6}), Vec(), fine, small, fine,
                                       false, Vec(), overall, choose, mat);
                  }),
                  "model arrays smaller than the candidate sounds in voicedMelClasAll()");
    }
}

// The classifier computes only the contests that decide something (upper triangle, no pair the
// voicing overrule replaces) over blocks of frames. Held here to every contest evaluated frame by
// frame in full, on random models and frames with the whole-utterance list plus a second silence:
// unvoiced and voiced frames, loud and quiet ones, block edges at 64 and 128.
TEST(ClassifierTest, RanksEqualThoseOfEveryContestEvaluatedInFull) {
    std::mt19937 rng(11);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<int> sounds(discSounds, discSounds + kDiscSoundCount);
    sounds.push_back(46);
    const int n = int(sounds.size()), F = 150, L = 6;
    Mat3D mean(46, 46, L), var(46, 46, L), weight(46, 46, L);
    for (int a = 0; a < 46; ++a)
        for (int b = 0; b < 46; ++b)
            for (int l = 0; l < L; ++l) {
                mean[a][b][l] = noise(rng);
                var[a][b][l] = 0.5 + unit(rng);
                weight[a][b][l] = noise(rng);
            }
    Mat frames(F, L + 1);
    Vec voicing(F), loudness(F);
    for (int t = 0; t < F; ++t) {
        for (int l = 0; l <= L; ++l) frames[t][l] = noise(rng);
        voicing[t] = noise(rng);
        loudness[t] = 40.0 * unit(rng);
    }
    // Silence pushed down makes whole rows of ties; keep some frames quiet and some contests
    // exactly drawn so that the tie rule is reached.
    for (int t = 0; t < F; t += 7) voicing[t] = 0.0;

    auto isVoiceless = [](int s) { return s == 11 || s == 13 || s == 15 || s == 17 || s == 19 ||
                                          s == 23 || s == 27 || s == 45; };
    auto isVoiced = [](int s) { return s == 22 || s == 25 || s == 32 || s == 34 || s == 37 ||
                                       s == 39 || s == 41; };
    const double quietest = *std::min_element(loudness.begin(), loudness.end());
    IMat expected(F, n);
    for (int t = 0; t < F; ++t) {
        std::vector<std::vector<double>> D(std::size_t(n), std::vector<double>(std::size_t(n), 0.0));
        for (int i = 0; i < n; ++i)
            for (int k = i + 1; k < n; ++k) {
                const int a = sounds[std::size_t(i)] - 1, b = sounds[std::size_t(k)] - 1;
                double sum = 0.0;
                for (int l = 0; l < L; ++l)
                    sum += (frames[t][l] - mean[a][b][l]) * weight[a][b][l] / var[a][b][l];
                D[std::size_t(i)][std::size_t(k)] = sum;
            }
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < n; ++k)
                if (isVoiceless(sounds[std::size_t(i)]) && (k < 10 || isVoiced(sounds[std::size_t(k)]))) {
                    D[std::size_t(i)][std::size_t(k)] = voicing[t];
                    D[std::size_t(k)][std::size_t(i)] = -voicing[t];
                }
        if (loudness[t] - quietest > 20.0)
            for (int h = 0; h < n; ++h)
                if (sounds[std::size_t(h)] == 46)
                    for (int k = 0; k < n; ++k) {
                        D[std::size_t(h)][std::size_t(k)] -= 100.0;
                        D[std::size_t(k)][std::size_t(h)] += 100.0;
                    }
        std::vector<int> wins(std::size_t(n), 0);
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < n; ++k) {
                const double d = k > i ? D[std::size_t(i)][std::size_t(k)]
                                 : k < i ? -D[std::size_t(k)][std::size_t(i)] : 0.0;
                if (d > 0.0) ++wins[std::size_t(i)];
            }
        int filled = 0;
        for (int w = n - 1; w >= 0; --w)
            for (int i = n - 1; i >= 0; --i)
                if (wins[std::size_t(i)] == w) {
                    const int s = sounds[std::size_t(i)];
                    expected[t][filled++] = s > 10 ? 10 - s : s;
                }
    }

    int overall = 0;
    IVec choose(F);
    IMat mat(F, n);
    voicedMelClasAll(frames, ivecOf(sounds), voicing, mean, var, weight, true, loudness, overall,
                     choose, mat);
    for (int t = 0; t < F; ++t) {
        EXPECT_EQ(rowOf(mat, t), rowOf(expected, t)) << "frame " << t;
        EXPECT_EQ(choose[t], expected[t][0]) << "frame " << t;
    }
}
