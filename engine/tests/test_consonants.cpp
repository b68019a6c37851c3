// Consonant classification: the voiced-consonant check (distances, bonuses, the classifier's
// confirmation and the miss score), the voiceless-fricative check (segment thirds, nearest
// frication spectrum, spectral-peak rule, minimal-pair rule, the 60 cap), the context templates,
// the accepted near-equivalents and the per-phoneme verdict.
//
// Classifier fixtures: one sound beats every other on filter 38 (mean 10, weight -1, variance 1),
// so any frame whose filter 38 is below 10 names that sound, whatever the rest holds.
// Frication fixture: class c's spectrum is 3.5 on filters 10(c-1)..10(c-1)+4 and -0.5 elsewhere
// (centred), so a frame of one class is at RMS distance 0 from its own and 2 from the others.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "testutil.h"
#include "consonants.h"
#include "engine.h"
#include "errors.h"

using namespace lumerise;

namespace {

std::vector<int> stdOf(const IVec& v) { return std::vector<int>(v.begin(), v.end()); }
std::vector<double> stdOf(const Vec& v) { return std::vector<double>(v.begin(), v.end()); }

constexpr int kFilters = 40;

void makeWinner(int planes, int winner, Mat3D& mean, Mat3D& var, Mat3D& k) {
    mean = Mat3D(planes, planes, kFilters, 0.0);
    var = Mat3D(planes, planes, kFilters, 1.0);
    k = Mat3D(planes, planes, kFilters, 0.0);
    for (int a = 0; a < planes; ++a)
        for (int b = 0; b < planes; ++b) mean[a][b][38] = 10.0;
    for (int b = 0; b < planes; ++b) {
        if (b == winner - 1) continue;
        k[winner - 1][b][38] = -1.0;
        k[b][winner - 1][38] = 1.0;
    }
}

double fricationValue(int cls, int filter) {
    return filter >= 10 * (cls - 1) && filter < 10 * (cls - 1) + 5 ? 3.5 : -0.5;
}

// voicedWinner: sound number the whole-inventory classifier names; fricWinner: class 1..4.
LumeriseEngine consonantEngine(int voicedWinner, int fricWinner) {
    LumeriseEngine e;
    makeWinner(46, voicedWinner, e.models.allDiscMean, e.models.allDiscVar, e.models.allDiscK);
    makeWinner(4, fricWinner, e.models.frictMean, e.models.frictVar, e.models.frictK);
    e.models.avgFreqsArrayFrict = Mat(kFilters, 4);
    for (int l = 0; l < kFilters; ++l)
        for (int c = 1; c <= 4; ++c) e.models.avgFreqsArrayFrict[l][c - 1] = fricationValue(c, l);
    return e;
}

int soundOf(int code) { return 10 - code; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Voiced consonants

TEST(VClasTest, DecisionsAndScores) {
    // State 1 is -14 (sound 24) over frames 9..18 (bounds 10, 20). Frames 8 and 19 lie just
    // outside; there the expected class is far away, so a segment one frame off flips case 1.
    struct Case {
        const char* name;
        double own;
        std::vector<std::pair<int, double>> others;  // code, distance (others: 10)
        int classifierSound;
        ConsonantLesson lesson;
        int code;
        double score;
    };
    const Case cases[] = {
        {"own nearest", 1.0, {{-8, 2.0}}, soundOf(-8), {}, -14, 100.0},
        {"own nearest after the 10 % bonus", 1.05, {{-8, 1.0}}, soundOf(-8), {}, -14, 100.0},
        {"classifier confirms", 2.0, {{-8, 1.0}}, soundOf(-14), {}, -14, 100.0},
        {"miss", 1.0, {{-8, 0.8}}, soundOf(-8), {}, -8, 40.0},
        {"miss scores below 0", 2.0, {{-8, 1.0}}, soundOf(-8), {}, -8, -35.0},
        {"contrasted class gets the bonus too", 1.0, {{-8, 0.95}, {-29, 0.88}}, soundOf(-8),
         {true, 2, -8}, -8, 60.0},
        {"contrast at another position", 1.0, {{-8, 0.95}, {-29, 0.88}}, soundOf(-8),
         {true, 1, -8}, -29, 60.0},
        {"no bonus outside a minimal pair", 1.0, {{-8, 0.95}, {-29, 0.88}}, soundOf(-8),
         {false, 2, -8}, -29, 60.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LumeriseEngine engine = consonantEngine(c.classifierSound, 1);
        const int F = 25;
        Mat dist(F, 46, 10.0);
        for (int t = 0; t < F; ++t) {
            const bool inside = t >= 9 && t <= 18;
            dist[t][soundOf(-14) - 1] = inside ? c.own : 100.0;
            for (auto [code, d] : c.others) dist[t][soundOf(code) - 1] = d;
        }
        IVec phon(3, 0);
        Vec score(3, 0.0);
        VClas(engine, ivecOf({10, 20}), ivecOf({-3, -14, -36}), Mat(F, kFilters, 1.0), dist,
              Vec(F, -1.0), Vec(F, 0.0), c.lesson, phon, score);
        EXPECT_EQ(stdOf(phon), (std::vector<int>{0, c.code, 0}));
        EXPECT_NEAR(score[1], c.score, 1e-9);
        EXPECT_EQ(score[0], 0.0);
    }
}

// ---------------------------------------------------------------------------------------------
// Voiceless fricatives

TEST(ClasUVTest, AverageSpectrumDistancesAreMeansOfPerFrameRms) {
    LumeriseEngine engine;
    const double table[2][4] = {{0, 1, 2, 0}, {0, 1, 0, 2}};
    engine.models.avgFreqsArrayFrict = Mat(2, 4, &table[0][0]);
    // Frames (0, 0) and (2, 2): classes 1 and 2 are both at mean distance 1 (the first wins),
    // classes 3 and 4 at sqrt(2).
    const double f[2][2] = {{0, 0}, {2, 2}};
    Mat seg(2, 2, &f[0][0]);
    int best = 0;
    double own = 0.0, other = 0.0;
    avgClas(engine, seg, 2, best, own, other);
    EXPECT_EQ(best, 1);
    EXPECT_DOUBLE_EQ(own, std::sqrt(2.0));
    EXPECT_DOUBLE_EQ(other, 1.0);

    Mat narrow(2, 3, 0.0);
    EXPECT_EQ(errorText([&] { avgClas(engine, narrow, 0, best, own, other); }),
              "Loaded data 'avgFreqsArray' incorrect size in avgClas()");
}

namespace {

struct FricativeScene {
    int F = 65;
    Mat corrected;
    Mat wide;
    FricativeScene() : corrected(65, kFilters, 0.0), wide(65, kFilters, 0.0) {}
    // Frames [first, last] of class cls (plus an offset the check must remove).
    void frication(int first, int last, int cls) {
        for (int t = first; t <= last; ++t)
            for (int l = 0; l < kFilters; ++l) corrected[t][l] = fricationValue(cls, l) + 3.0;
    }
    void mix(int first, int last, double w2, double w3) {
        for (int t = first; t <= last; ++t)
            for (int l = 0; l < kFilters; ++l)
                corrected[t][l] = w2 * fricationValue(2, l) + w3 * fricationValue(3, l);
    }
    void peak(int first, int last, int filter, double value) {
        for (int t = first; t <= last; ++t) wide[t][filter] = value;
    }
};

struct UVResult {
    IVec phon;
    Vec score;
};
UVResult runClasUV(const LumeriseEngine& engine, const FricativeScene& s, const std::vector<int>& states,
                   const std::vector<int>& bounds, const ConsonantLesson& lesson = {}) {
    UVResult r{IVec(int(states.size()), 0), Vec(int(states.size()), 0.0)};
    clasUV(engine, ivecOf(bounds), ivecOf(states), s.corrected, s.wide, Vec(s.F, 1.0), lesson,
           r.phon, r.score);
    return r;
}

}  // namespace

TEST(ClasUVTest, DecisionsAndScores) {
    // State 1 is -9 (class 2); bounds 31, 61: judged on its last two thirds, frames 40..59.
    enum Peak { kNone, kRise2At30, kRise5At24 };
    struct Case {
        const char* name;
        int spectrumClass;  // 0: a mix just nearer class 3 than class 2
        int classifierClass;
        Peak peak;
        bool pair;
        int code;
        double score;
    };
    const Case cases[] = {
        {"nearest spectrum agrees", 2, 3, kNone, false, -9, 100.0},
        {"classifier agrees", 3, 2, kNone, false, -9, 100.0},
        {"both miss: classifier's class, no lower bound", 3, 4, kNone, false, -17, -175.0},
        {"minimal pair: the spectrum alone decides", 3, 2, kNone, true, -13, -175.0},
        {"rising peak makes it s", 3, 4, kRise2At30, false, -7, -175.0},
        {"minimal pair needs a rise above 2.5", 3, 4, kRise2At30, true, -13, -175.0},
        {"peak at filter 24 does not count", 3, 4, kRise5At24, false, -17, -175.0},
        {"a miss never scores above 60", 0, 4, kNone, false, -17, 60.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LumeriseEngine engine = consonantEngine(1, c.classifierClass);
        FricativeScene s;
        s.frication(0, s.F - 1, 1);
        if (c.spectrumClass > 0)
            s.frication(40, 59, c.spectrumClass);
        else
            s.mix(40, 59, 0.5, 0.52);
        if (c.peak == kRise2At30) s.peak(40, 59, 30, 2.0);
        if (c.peak == kRise5At24) s.peak(40, 59, 24, 5.0);
        const UVResult r = runClasUV(engine, s, {-15, -9, -36}, {31, 61}, {c.pair, 0, 0});
        EXPECT_EQ(stdOf(r.phon), (std::vector<int>{0, c.code, 0}));
        EXPECT_NEAR(r.score[1], c.score, 1e-9);
    }
}

TEST(ClasUVTest, SegmentThirdsAndTheFrameFiveMinimum) {
    // Expected -7 (class 1); the spectra say class 3, the classifier class 4: only the peak rule
    // can make it s, and the peak lies in frames that only the right segment covers.
    struct Case {
        const char* name;
        std::vector<int> states;
        std::vector<int> bounds;
        int peakFirst, peakLast;
        int code;
    };
    const Case cases[] = {
        {"word-initial: first two thirds 0..19", {-7, -15, -36}, {31, 40}, 1, 19, -7},
        {"word-initial: not the last third", {-7, -15, -36}, {31, 40}, 20, 30, -17},
        {"later: last two thirds 40..59", {-15, -7, -36}, {31, 61}, 40, 59, -7},
        {"later: not the first third", {-15, -7, -36}, {31, 61}, 30, 39, -17},
        {"short segment runs to frame 3", {-7, -15, -36}, {2, 40}, 1, 3, -7},
    };
    const LumeriseEngine engine = consonantEngine(1, 4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FricativeScene s;
        s.frication(0, s.F - 1, 3);
        s.peak(c.peakFirst, c.peakLast, 30, 40.0);
        const UVResult r = runClasUV(engine, s, c.states, c.bounds);
        const int p = c.states[0] == -7 ? 0 : 1;
        EXPECT_EQ(r.phon[p], c.code);
    }
}

// ---------------------------------------------------------------------------------------------
// Both checks together

TEST(ClasConsonantTest, RecodesChecksAndRepairsOutputs) {
    // -26 is judged as -24, -31 as -15, -19 as -14; the classifier names sound 24 (-14), which
    // only matters where the spectra miss.
    const LumeriseEngine engine = consonantEngine(soundOf(-14), 1);
    const int F = 30;
    Mat dist(F, 46, 10.0);
    for (int t = 0; t < F; ++t) {
        dist[t][soundOf(-24) - 1] = 1.0;
        dist[t][soundOf(-15) - 1] = 1.0;
        dist[t][soundOf(-14) - 1] = 1.0;
    }
    FricativeScene s;
    s.frication(0, s.F - 1, 1);
    IVec states = ivecOf({-26, -31, -35, -19, -36});
    const IVec bounds = ivecOf({5, 10, 15, 20});
    IVec phon(2, 7);
    Vec score(9, 7.0);
    TraceCapture trace;
    clasConsonant(engine, bounds, states, Mat(F, kFilters, 1.0), s.corrected, s.wide, dist,
                  Vec(F, -1.0), ConsonantLesson(), Vec(F, 0.0), phon, score);
    EXPECT_EQ(stdOf(states), (std::vector<int>{-24, -15, -35, -14, -36}));
    EXPECT_EQ(stdOf(phon), (std::vector<int>{-24, -15, 0, -14, 0}));
    EXPECT_EQ(stdOf(score), (std::vector<double>{100, 100, 0, 100, 0}));
    EXPECT_EQ(stdOf(bounds), (std::vector<int>{5, 10, 15, 20}));
    EXPECT_EQ(trace.count("consClasPhon wrong size in clasConsonant().: Resizing..."), 1);
    EXPECT_EQ(trace.count("consClasScore wrong size in clasConsonant().: Resizing..."), 1);
    EXPECT_EQ(trace.count("numPhons in clasConsonant <=1. Unpredictable results???"), 0);

    IVec single = ivecOf({-36});
    clasConsonant(engine, IVec(), single, Mat(F, kFilters, 1.0), s.corrected, s.wide, dist,
                  Vec(F, -1.0), ConsonantLesson(), Vec(F, 0.0), phon, score);
    EXPECT_EQ(trace.count("numPhons in clasConsonant <=1. Unpredictable results???"), 1);
    EXPECT_EQ(stdOf(phon), (std::vector<int>{0}));
}

TEST(ClasConsonantTest, FirstBoundaryIsRaisedToTwo) {
    // State 1 (-14) after a one-frame closure: its segment starts at frame 1, not 0. Frame 0
    // would put -14 far away and let -8 win (the classifier names -8 too).
    const LumeriseEngine engine = consonantEngine(soundOf(-8), 1);
    const int F = 20;
    Mat dist(F, 46, 10.0);
    for (int t = 0; t < F; ++t) {
        dist[t][soundOf(-14) - 1] = t == 0 ? 100.0 : 1.0;
        dist[t][soundOf(-8) - 1] = 2.0;
    }
    FricativeScene s;
    IVec states = ivecOf({-35, -14, -36});
    IVec phon(3);
    Vec score(3);
    clasConsonant(engine, ivecOf({1, 12}), states, Mat(F, kFilters, 1.0), s.corrected, s.wide,
                  dist, Vec(F, -1.0), ConsonantLesson(), Vec(F, 0.0), phon, score);
    EXPECT_EQ(stdOf(phon), (std::vector<int>{0, -14, 0}));
}

TEST(ClasConsonantTest, ASegmentPastTheFramesFails) {
    const LumeriseEngine engine = consonantEngine(soundOf(-8), 1);
    FricativeScene s;
    IVec states = ivecOf({-15, -14, -36});
    IVec phon(3);
    Vec score(3);
    EXPECT_EQ(errorText([&] {
                  clasConsonant(engine, ivecOf({10, 40}), states, Mat(30, kFilters, 1.0),
                                s.corrected, s.wide, Mat(30, 46, 1.0), Vec(30, -1.0),
                                ConsonantLesson(), Vec(30, 0.0), phon, score);
              }),
              "Copying too large a column into matrix in copyMat()");
}

// ---------------------------------------------------------------------------------------------
// Context templates

namespace {

struct TemplateColumn {
    int sound, context;
    double leftFlag, rightFlag, leftValue, rightValue;
};
Mat baVect(const std::vector<TemplateColumn>& cols) {
    Mat m(84, int(cols.size()), 0.0);
    for (std::size_t c = 0; c < cols.size(); ++c) {
        const int j = int(c);
        m[0][j] = cols[c].sound + 37;
        m[1][j] = cols[c].context == 0 ? 2 : cols[c].context + 37;  // 0: the word edge
        m[2][j] = cols[c].leftFlag;
        m[3][j] = cols[c].rightFlag;
        for (int l = 0; l < 40; ++l) {
            m[4 + l][j] = cols[c].leftValue;
            m[44 + l][j] = cols[c].rightValue;
        }
    }
    return m;
}

}  // namespace

TEST(ContextTemplateTest, HundredMinusTenTimesMeanSquaredError) {
    LumeriseEngine engine;
    engine.models.baVect = baVect({
        {-7, 0, 1, 1, 7, 7},    // superseded by the next column with the same keys
        {-7, 0, 1, 0, 0, 9},    // left template 0
        {-7, -24, 0, 1, 9, 2},  // right template 2
    });
    // -7: template 1; frames 1..10 at 1 +- sqrt(0.45) (alternating): 100 - 4.5, truncated.
    // -24 finds nothing and keeps -7's template: frames 11..20 at 1 score 100.
    // The closure and the end state are skipped; -3 keeps the template too: frames 25..29
    // at 1 + sqrt(20) give 100 - 200, clamped.
    Mat frames(35, 40, 1.0);
    const double d = std::sqrt(0.45);
    for (int t = 1; t <= 10; ++t)
        for (int l = 0; l < 40; ++l) frames[t][l] = 1.0 + ((t + l) % 2 ? d : -d);
    for (int t = 21; t < 35; ++t)
        for (int l = 0; l < 40; ++l) frames[t][l] = 1.0 + std::sqrt(20.0);
    IVec scores;
    contextTemplateScore(engine, ivecOf({-7, -24, -35, -3, -36}), ivecOf({11, 21, 25, 30}),
                         frames, scores);
    EXPECT_EQ(stdOf(scores), (std::vector<int>{95, 100, 0, 0, 0}));
}

TEST(ContextTemplateTest, UntrustedSidesAreLeftOut) {
    // Frames at 2: template 1 scores 90, template 0 scores 60, template 2 scores 100.
    struct Case {
        double leftFlag, rightFlag;
        int score;
    };
    const Case cases[] = {{1, 1, 90}, {1, 0, 60}, {0, 1, 100}, {0, 0, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.leftFlag << " " << c.rightFlag);
        LumeriseEngine engine;
        engine.models.baVect = baVect({{-7, 0, c.leftFlag, 0, 0, 0}, {-7, -24, 0, c.rightFlag, 0, 2}});
        IVec scores;
        contextTemplateScore(engine, ivecOf({-7, -24, -36}), ivecOf({11, 21}),
                             Mat(25, 40, 2.0), scores);
        EXPECT_EQ(scores[0], c.score);
    }
}

TEST(ContextTemplateTest, NoTemplateNoFramesAndWrongShape) {
    LumeriseEngine engine;
    // Only -24 after -7 has a template; -7 itself has never had one and scores 0. -24 has no
    // frames (bounds 11, 11) and scores 0 too; -15 keeps -24's template and scores.
    engine.models.baVect = baVect({{-24, -7, 1, 1, 2, 2}});
    IVec scores;
    contextTemplateScore(engine, ivecOf({-7, -24, -15, -36}), ivecOf({11, 11, 21}),
                         Mat(25, 40, 2.0), scores);
    EXPECT_EQ(stdOf(scores), (std::vector<int>{0, 0, 100, 0}));

    // A boundary past the last frame (a word that ends at the end of the recording) scores the
    // frames that exist instead of failing the analysis.
    engine.models.baVect = baVect({{-7, 0, 1, 1, 2, 2}});
    contextTemplateScore(engine, ivecOf({-7, -36}), ivecOf({30}), Mat(25, 40, 2.0), scores);
    EXPECT_EQ(scores[0], 100);

    engine.models.baVect = Mat(80, 2, 0.0);
    EXPECT_EQ(errorText([&] {
                  contextTemplateScore(engine, ivecOf({-7, -36}), ivecOf({11}), Mat(25, 40, 2.0),
                                       scores);
              }),
              "BAVect incorrect size in contextTemplateScore()");
}

// ---------------------------------------------------------------------------------------------
// Accepted near-equivalents and the verdict

TEST(ConsonantVerdictTest, AcceptedEquivalentsTable) {
    struct Row {
        std::vector<int> classes;
        std::vector<int> accepted;  // empty: -c
        int near;
    };
    const Row rows[] = {
        {{1}, {-1, -21}, 0},
        {{3}, {-3, -23}, 0},
        {{5}, {-5, -25}, 0},
        {{2, 4, 6, 7, 8, 9, 15, 16, 17, 20, 27, 29, 34}, {}, 0},
        {{10}, {-8}, 0},
        {{11, 12}, {-9}, 0},
        {{13}, {-13, -18}, 0},
        {{14}, {-14}, -19},
        {{18}, {-18, -13}, 0},
        {{19}, {-19, -14}, 0},
        {{21}, {-21, -1}, 0},
        {{22}, {-22}, -24},
        {{23}, {-23, -3}, 0},
        {{24}, {-24}, -22},
        {{25}, {-25, -5}, 0},
        {{26}, {-24}, -22},
        {{28}, {-28, -27}, 0},
        {{30}, {-30, -29}, 0},
        {{31}, {-29, -15}, 0},
        {{32}, {-32, -15}, 0},
        {{33}, {-33, -16}, 0},
    };
    std::vector<bool> seen(35, false);
    for (const auto& row : rows) {
        for (int c : row.classes) {
            SCOPED_TRACE(c);
            seen[std::size_t(c)] = true;
            const std::vector<int> accepted = row.accepted.empty() ? std::vector<int>{-c} : row.accepted;
            for (int h = -36; h <= 10; ++h) {
                const bool listed = std::find(accepted.begin(), accepted.end(), h) != accepted.end();
                EXPECT_EQ(acceptedAsExpected(c, h), listed) << "heard " << h;
            }
            EXPECT_EQ(consonantEquivalents(c).near, row.near);
        }
    }
    for (int c = 1; c <= 34; ++c) EXPECT_TRUE(seen[std::size_t(c)]) << c;
    EXPECT_FALSE(acceptedAsExpected(35, -35));
}

TEST(ConsonantVerdictTest, HeardCodesAndScoresPerPhoneme) {
    // Word: onset -6 (put back by the driver as state 1), -22, vowel 3, -1, -7, -26, -10, -14, -20.
    const IVec codes = ivecOf({-6, -22, 3, -1, -7, -26, -10, -14, -20});
    const IVec map = ivecOf({1, 2, 3, 4, 6, 7, 8, 9, 11});
    const IVec phon = ivecOf({-6, -24, 0, -21, 99, -9, -24, -8, -19, 0, 0});
    const Vec stateScore = vecOf({100, 40, 0, 100, 99, 30, 100, 100, 70, 0, 55});
    IVec heard = codes;
    Vec scores(9, 100.0);
    consonantVerdict(codes, map, phon, stateScore, heard, scores);
    // -22 heard -24: close, reported as heard. -1 heard -21: accepted. -7 heard -9: a miss.
    // -26 heard -24 and -10 heard -8: accepted. -14 heard -19: reported as heard. -20 not
    // checked: 0. The vowel keeps its code but takes its state's score.
    EXPECT_EQ(stdOf(heard), (std::vector<int>{-6, -24, 3, -1, -9, -26, -10, -19, 0}));
    EXPECT_EQ(stdOf(scores), (std::vector<double>{100, 40, 0, 100, 30, 100, 100, 70, 55}));
}

// ---------------------------------------------------------------------------------------------
// Classifier support

TEST(ConsonantSupportTest, ScoreRisesThroughThePassMark) {
    const struct {
        double share, score;
    } cases[] = {{0.0, 20},   {kSupportPass / 2, 40}, {kSupportPass, 60}, {(1 + kSupportPass) / 2, 80},
                 {1.0, 100}, {-0.5, 20},            {1.5, 100}};
    for (const auto& c : cases) EXPECT_NEAR(supportScore(c.share), c.score, 1e-9) << c.share;
}

TEST(ConsonantSupportTest, SharePerPhonemePoolsItsStatesAndSkipsUnrankedFrames) {
    // Word: s, ɪ, dʒ (two states, ʃ then j), then a phoneme made only of a closure, and the end.
    // States:  -7 (frames 0-2), 2 (3-5), -9 (6-7), -16 (8-9), -35 (10), -36 (11).
    const IVec codes = ivecOf({-7, 2, -12, -3});
    const IVec stateCodes = ivecOf({-7, 2, -9, -16, -35, -36});
    const IVec map = ivecOf({1, 2, 3, 5});
    const IVec bounds = ivecOf({3, 6, 8, 10, 11, 12});
    IMat ranking(12, 4);
    const int rows[12][4] = {
        {-7, -9, -13, -17},   // s first
        {-9, -13, -17, -7},   // s fourth: not supported
        {-9, -13, -7, -17},   // s third: supported
        {2, 1, 3, 4},         {2, 1, 3, 4}, {2, 1, 3, 4},
        {-9, -7, -13, -17},   // ʃ first
        {-7, -13, -17, -22},  // ʃ not ranked at all: the frame does not count
        {-7, -13, -17, -16},  // j fourth
        {-16, -7, -13, -17},  // j first
        {-35, -36, -7, -9},   // the closure's frame is never counted
        {-36, -35, -7, -9},
    };
    for (int f = 0; f < 12; ++f)
        for (int k = 0; k < 4; ++k) ranking[f][k] = rows[f][k];
    const Vec support = consonantSupport(codes, stateCodes, map, bounds, ranking);
    ASSERT_EQ(support.n, 4);
    EXPECT_NEAR(support[0], 2.0 / 3.0, 1e-12);
    EXPECT_EQ(support[1], -1.0);                 // a vowel
    EXPECT_NEAR(support[2], 2.0 / 3.0, 1e-12);  // frames 6, 8, 9 counted; 6 and 9 supported
    EXPECT_EQ(support[3], -1.0);                 // closure frames only

    // A removed onset has no state; a boundary past the ranking's frames is cut to them.
    const Vec cut = consonantSupport(ivecOf({-2, -7}), ivecOf({-7, -36}), ivecOf({0, 1}),
                                     ivecOf({20, 21}), ranking);
    EXPECT_EQ(cut[0], -1.0);
    // Frames 0-11 of the ranking: s is ranked in all but the vowel's three, and among the first
    // three in all of those but frame 1.
    EXPECT_NEAR(cut[1], 8.0 / 9.0, 1e-12);
}
