// Phoneme segmentation: the expansion of phoneme codes into states, the state scores, the
// Viterbi search with minimum durations and its duration penalty, and the failure texts.
//
// The model fixture makes every consonant's stand-ins the 0 column (always ranked last), so a
// state's score is minus its own rank unless a case says otherwise; rankings are built so that
// one chosen code leads each frame.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "testutil.h"
#include "classifier.h"
#include "engine.h"
#include "errors.h"
#include "segmentation.h"

using namespace lumerise;

namespace {

// Copies the engine's integer vector into a std::vector so that EXPECT_EQ can compare it with a
// literal list and print both sides when they differ.
std::vector<int> stdOf(const IVec& v) { return std::vector<int>(v.begin(), v.end()); }
// Copies the ncols values of row r, reading them from the row pointer m[r]. The row pointer is the
// only way the test reaches a Mat row as a sequence.
std::vector<double> rowOf(const Mat& m, int r) { return std::vector<double>(m[r], m[r] + m.ncols); }

// Reference vowel k + 1 at (200 + 100k, 2500 - 150k): neighbours are 450 apart in the
// vowel-choice distance, so every order is easy to work out.
IMat referenceVowels() {
    // Ten rows of (F1, F2). The expansion rejects a table with only eight rows, so ten is enough.
    // For example, k = 2 gives vowel 3 at (400, 2200).
    IMat m(10, 2);
    for (int k = 0; k < 10; ++k) {
        m[k][0] = 200 + 100 * k;
        m[k][1] = 2500 - 150 * k;
    }
    return m;
}

// Formant points per vowel (each a list of (F1, F2)), as the word file holds them.
struct VowelPoints {
    IMat3D formants;
    IVec counts;
};
// Lays the points out as [formant][point][vowel]: layer 0 holds F1 and layer 1 holds F2. Cells
// past a vowel's own count stay 0, and counts says how many are real. For {{a, b}, {c}}, rows is
// 2, counts is {2, 1}, and point 1 of vowel 1 stays 0.
VowelPoints vowelPoints(const std::vector<std::vector<std::pair<int, int>>>& vowels) {
    std::size_t rows = 1;
    for (const auto& v : vowels) rows = std::max(rows, v.size());
    // Both the row count and the vowel count are kept at 1 or more, so a word with no vowels still
    // gets a non-empty table.
    VowelPoints p{IMat3D(2, int(rows), std::max<int>(1, int(vowels.size())), 0),
                  IVec(int(vowels.size()))};
    for (std::size_t c = 0; c < vowels.size(); ++c) {
        p.counts[int(c)] = int(vowels[c].size());
        for (std::size_t r = 0; r < vowels[c].size(); ++r) {
            p.formants[0][int(r)][int(c)] = vowels[c][r].first;
            p.formants[1][int(r)][int(c)] = vowels[c][r].second;
        }
    }
    return p;
}
// Takes a 1-based vowel number matching row vowel - 1 of referenceVowels(): refPoint(3) = (400,
// 2200), which is exactly reference vowel 3.
std::pair<int, int> refPoint(int vowel) { return {200 + 100 * (vowel - 1), 2500 - 150 * (vowel - 1)}; }

// The default empty point table serves words with no vowel codes. Each call builds a fresh
// reference table, so no state carries between cases.
PhonemeExpansion expand(const std::vector<int>& codes, const VowelPoints& p = vowelPoints({})) {
    PhonemeExpansion e;
    expandPhonemeSequence(ivecOf(codes), referenceVowels(), p.counts, p.formants, e);
    return e;
}

// The classifier's 35 sounds as the ranking holds them (phoneme codes).
std::vector<int> discCodes() {
    std::vector<int> codes;
    // Classifier sounds 1..10 keep their number as vowel codes. Higher sounds become negative
    // consonant codes: 11 becomes -1, and 45 becomes -35.
    for (int s : discSounds) codes.push_back(s <= 10 ? s : 10 - s);
    return codes;
}

// One row per frame: tops[t] first, then the other sounds in the classifier's order.
IMat rankingWithTops(const std::vector<int>& tops) {
    // Each row is as wide as the classifier's sound list.
    const std::vector<int> base = discCodes();
    IMat m(int(tops.size()), int(base.size()));
    for (std::size_t t = 0; t < tops.size(); ++t) {
        int c = 0;
        // The chosen code takes rank 1. When it also appears in the base list, it is skipped
        // below, so the rest keep their classifier order one place later.
        m[int(t)][c++] = tops[t];
        for (int code : base)
            if (code != tops[t]) m[int(t)][c++] = code;
    }
    return m;
}
std::vector<int> topsOf(std::initializer_list<std::pair<int, int>> runs) {
    std::vector<int> tops;
    // Expands run-length pairs: {{-7, 2}, {-24, 3}} gives -7 -7 -24 -24 -24, one entry per frame.
    for (auto [code, frames] : runs) tops.insert(tops.end(), std::size_t(frames), code);
    return tops;
}

// Model data for the segmentation: stand-ins all 0 with unmarked penalty 0.5 (scaled to 4).
LumeriseEngine segmentationEngine() {
    LumeriseEngine e;
    // Five penalty rows for 36 columns, all 0.5. No row r holds its own number r + 1, so every
    // column is multiplied by 8, which turns 0.5 into 4.
    e.models.fractMat = Mat(5, 36, 0.5);
    e.models.consConfsMat = IMat(36, 5, 0);
    // 46 zero average spectra of 40 bins. Every frame is then equally far from every average, so
    // only the rankings decide the path.
    e.models.avgArray = Mat(46, 40, 0.0);
    e.models.avgArrayCodes = IMat(46, 40);
    for (int r = 0; r < 46; ++r)
        for (int c = 0; c < 40; ++c) e.models.avgArrayCodes[r][c] = r < 10 ? r + 1 : -(r - 9);
    return e;
}

// Collects the three outputs of viterbiMelPhonSplit: the boundaries, the frame-to-average
// distances and the labels of those distances.
struct Split {
    IVec bounds;
    Mat distances;
    IMat labels;
};
// The frame count is tops.size(). The spectra are all zero, 40 wide, to match the averages. The
// bounds are preset to one entry per flag, so the segmenter has no size mismatch to trace or
// resize.
Split split(const LumeriseEngine& engine, const std::vector<int>& states,
            const std::vector<int>& flags, const std::vector<double>& rel, bool onset,
            const std::vector<int>& tops, const Mat& vowelChoice = Mat()) {
    Split s;
    s.bounds = IVec(int(flags.size()), -1);
    viterbiMelPhonSplit(engine, ivecOf(states), rankingWithTops(tops),
                        Mat(int(tops.size()), 40, 0.0), vecOf(rel), vowelChoice, ivecOf(flags),
                        onset, s.bounds, s.distances, s.labels);
    return s;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Expansion

struct ExpansionCase {
    const char* name;
    // Source phoneme codes, before any removal, recoding or insertion.
    std::vector<int> codes;
    std::vector<int> states;  // without the end state
    // One flag per expanded state. In the cases below, 1 marks the second state of a split pair,
    // such as the stop after its inserted closure -35 or the -7 release after -8.
    std::vector<int> flags;
    // One entry per source code. A removed onset gets 0.
    std::vector<int> map;
    bool onset;
};

TEST(ExpansionTest, ConsonantRecodingsSplitsClosuresAndReleases) {
    const ExpansionCase cases[] = {
        {"special onset -6 is removed", {-6, -7, -24}, {-7, -24}, {0, 0}, {0, 1, 2}, true},
        {"special onset -2 is removed", {-2, -15}, {-15}, {0}, {0, 1}, true},
        {"-7 opening a word stays", {-7, -6}, {-7, -35, -6}, {0, 0, 1}, {1, 2}, false},
        {"recodings", {-11, -18, -28, -30, -10}, {-9, -13, -27, -29, -8, -7}, {0, 0, 0, 0, 0, 1},
         {1, 2, 3, 4, 5}, false},
        {"aspirated stops become plain; word-initial stop gets no closure", {-21, -15, -23, -15, -25},
         {-1, -15, -35, -3, -15, -35, -5}, {0, 0, 0, 1, 0, 0, 1}, {1, 2, 3, 5, 6}, false},
        {"word-final affricate: -16 then -9", {-7, -12}, {-7, -16, -9}, {0, 0, 1}, {1, 3}, false},
        {"word-internal affricate: -9 then -16", {-12, -7}, {-9, -16, -7}, {0, 1, 0}, {1, 3},
         false},
        {"two affricates", {-12, -12}, {-9, -16, -16, -9}, {0, 1, 0, 1}, {1, 4}, false},
        {"closures before word-internal stops", {-7, -3, -15, -5}, {-7, -35, -3, -15, -35, -5},
         {0, 0, 1, 0, 0, 1}, {1, 2, 4, 5}, false},
        {"no closure after a nasal", {-22, -2, -26, -4, -24, -6}, {-22, -2, -26, -4, -24, -6},
         {0, 0, 0, 0, 0, 0}, {1, 2, 3, 4, 5, 6}, false},
        {"closure after a stop", {-7, -5, -3}, {-7, -35, -5, -35, -3}, {0, 0, 1, 0, 1},
         {1, 2, 4}, false},
        {"release after word-final -8", {-15, -8}, {-15, -8, -7}, {0, 0, 1}, {1, 2}, false},
        {"release after word-final -14", {-15, -14}, {-15, -14, -13}, {0, 0, 1}, {1, 2}, false},
        {"release after word-final -19", {-15, -19}, {-15, -19, -18}, {0, 0, 1}, {1, 2}, false},
        {"no release inside the word", {-8, -15}, {-8, -15}, {0, 0}, {1, 2}, false},
        {"nothing but the onset", {-4}, {}, {}, {0}, true},
        {"empty word", {}, {}, {}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PhonemeExpansion e = expand(c.codes);
        // Every expansion ends in the end state -36, even an empty word, so the expected list
        // gains it here rather than in every case.
        std::vector<int> withEnd = c.states;
        withEnd.push_back(-36);
        EXPECT_EQ(stdOf(e.phonSymExpand), withEnd);
        EXPECT_EQ(stdOf(e.insertedFlags), c.flags);
        EXPECT_EQ(stdOf(e.phonemeMap), c.map);
        EXPECT_EQ(e.onsetRemoved, c.onset);
        // None of these words holds a vowel, so no vowel-choice rows are made.
        EXPECT_TRUE(e.vowelChoiceMat.empty());
    }
}

TEST(ExpansionTest, OnsetAffricateDiphthongAndClosureTogether) {
    // The diphthong's four points: its first state takes point 0 only (round(4/3) = 1), its
    // second points 1..3; any other range lands on another reference vowel.
    const VowelPoints p = vowelPoints({{refPoint(1), refPoint(5), refPoint(6), refPoint(9)},
                                       {refPoint(4), refPoint(4), refPoint(4)}});
    // -2 is the removed onset. The diphthong 14 becomes the two vowel states 1 and 6. The
    // word-internal affricate -12 becomes -9 then -16. Vowel 2's points pick 4. The final stop -5
    // gets the closure -35.
    const PhonemeExpansion e = expand({-2, 14, -12, 2, -5}, p);
    EXPECT_TRUE(e.onsetRemoved);
    EXPECT_EQ(stdOf(e.phonSymExpand), (std::vector<int>{1, 6, -9, -16, 4, -35, -5, -36}));
    EXPECT_EQ(stdOf(e.insertedFlags), (std::vector<int>{0, 1, 0, 1, 0, 0, 1}));
    EXPECT_EQ(stdOf(e.phonemeMap), (std::vector<int>{0, 1, 3, 5, 6}));
    // One vowel-choice row per vowel state: the two from the diphthong, then the one from vowel 2.
    // Column 0 of each row is the vowel its state takes.
    ASSERT_EQ(e.vowelChoiceMat.nrows, 3);
    EXPECT_EQ(e.vowelChoiceMat[0][0], 1.0);
    EXPECT_EQ(e.vowelChoiceMat[1][0], 6.0);
    EXPECT_EQ(e.vowelChoiceMat[2][0], 4.0);
}

TEST(ExpansionTest, VowelChoiceOrderAndTheVowelsThatKeepTheirCode) {
    struct Case {
        const char* name;
        int code;
        std::pair<int, int> point;
        std::vector<double> row;
    };
    const Case cases[] = {
        // Distances 900 450 0 450 900 1350 1800 2x2250 2700: ties go to the lower number.
        {"nearest first, ties lower number first", 3, refPoint(3), {3, 2, 4, 1, 5, 6, 7, 9, 8}},
        {"unreduced vowel 11 takes the nearest", 11, refPoint(3), {3, 2, 4, 1, 5, 6, 7, 9, 8}},
        {"9 keeps its code", 9, refPoint(3), {9, 2, 4, 1, 5, 6, 7, 9, 8}},
        {"10 keeps its code", 10, refPoint(3), {10, 2, 4, 1, 5, 6, 7, 9, 8}},
        // 270 to vowel 7 against 180 to vowel 8, doubled to 360.
        {"distance to the eighth counts double", 6, {860, 1510}, {7, 8, 9, 6, 5, 4, 3, 2, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // -15 is a consonant that stays as it is, so the vowel under test is always state 1 and
        // vowel-choice row 0.
        const PhonemeExpansion e = expand({-15, c.code}, vowelPoints({{c.point}}));
        ASSERT_EQ(e.vowelChoiceMat.nrows, 1);
        EXPECT_EQ(rowOf(e.vowelChoiceMat, 0), c.row);
        // The vowel state's code is always the first entry of its row. For codes 9 and 10, that
        // first entry is the code itself, and the rest of the row keeps the nearest-first order.
        EXPECT_EQ(e.phonSymExpand[1], int(c.row[0]));
    }
}

TEST(ExpansionTest, ATooSmallReferenceTableFails) {
    PhonemeExpansion e;
    // An eight-row reference table is refused before any code is read. The point tables can then
    // stay empty.
    EXPECT_EQ(errorText([&] { expandPhonemeSequence(ivecOf({-7}), IMat(8, 2, 0), IVec(), IMat3D(), e); }),
              "Reference vowel table too small in expandPhonemeSequence()");
}

// ---------------------------------------------------------------------------------------------
// Distances and ranks

TEST(SegmentationScoresTest, DistancesToTheAverageSpectra) {
    LumeriseEngine engine;
    // Row 0 is (-1, 0, 1), equal to the frame after centring. Row 1 is all zeros.
    engine.models.avgArray = Mat(2, 3, 0.0);
    engine.models.avgArray[0][0] = -1.0;
    engine.models.avgArray[0][2] = 1.0;
    engine.models.avgArrayCodes = IMat(2, 3);
    engine.models.avgArrayCodes[0][0] = 4;
    engine.models.avgArrayCodes[1][0] = -7;
    // The frame (11, 12, 13) centred is (-1, 0, 1).
    const double f[3] = {11.0, 12.0, 13.0};
    Mat frames(1, 3, f);
    Mat d;
    IMat labels;
    makeAvgDistMat(engine, frames, d, labels);
    ASSERT_EQ(d.nrows, 1);
    ASSERT_EQ(d.ncols, 2);
    // A distance of 0 against row 0 shows the frame is centred (its mean 12 is taken off) before
    // the RMS difference. Against row 1 it gives sqrt((1 + 0 + 1) / 3).
    EXPECT_DOUBLE_EQ(d[0][0], 0.0);
    EXPECT_DOUBLE_EQ(d[0][1], std::sqrt(2.0 / 3.0));
    // Each distance column is labelled with the code in column 0 of its average's code row.
    EXPECT_EQ(labels[0][0], 4);
    EXPECT_EQ(labels[0][1], -7);

    Mat wide(1, 4, 0.0);
    // A frame width of 4 against averages of width 3 fails as a column-count error in the average
    // table.
    EXPECT_EQ(errorText([&] { makeAvgDistMat(engine, wide, d, labels); }),
              "Incorrect number of cols in averageArray loaded in makeAvgDistMat()");
    EXPECT_EQ(errorText([&] { rmsDiff(Vec(3, 0.0), Vec(2, 0.0)); }),
              "vector sizes unequal in rmsDiff()");
}

TEST(SegmentationScoresTest, ACodeMissingFromAnyFrameRanksOutOfReach) {
    // One row per frame, with codes in rank order. Code 5 is at column 2 in frame 0 and at column
    // 1 in frame 1, so its 1-based ranks are 3 and 2.
    IMat ext(2, 3, 0);
    ext[0][0] = -7;
    ext[0][2] = 5;
    ext[1][1] = 5;
    ext[1][2] = -7;
    TraceCapture trace;
    Vec ranks;
    makePhonWeights(5, ext, ranks);
    EXPECT_EQ(std::vector<double>(ranks.begin(), ranks.end()), (std::vector<double>{3, 2}));
    // The trace counts from the capture's start, so this check is 0 and the later one is 1 for a
    // single call.
    EXPECT_EQ(trace.count("**********didn't find correct number of phons in makePhonWeights"), 0);

    ext[1][1] = 0;  // 5 is now missing in frame 1
    makePhonWeights(5, ext, ranks);
    // A code absent from even one frame gives every frame the out-of-reach rank, not just the
    // frame it is missing from.
    EXPECT_EQ(std::vector<double>(ranks.begin(), ranks.end()),
              (std::vector<double>{100000000.0, 100000000.0}));
    EXPECT_EQ(trace.count("**********didn't find correct number of phons in makePhonWeights"), 1);
}

// One frame in which the state's own code is missing and stand-in 1 (sound -8) is ranked 3rd:
// the score is minus (3 + the effective penalty of stand-in 1).
TEST(SegmentationScoresTest, PenaltyColumnsAreScaledUnlessARowHoldsItsOwnNumber) {
    struct Case {
        std::vector<double> column;
        double penalty;
    };
    const Case cases[] = {
        {{1, 7, 7, 7, 7}, 1.0},
        {{2, 3, 4, 5, 6}, 16.0},
        {{2, 1, 4, 5, 3}, 16.0},  // values 1..5, but none in its own row
        {{0.5, 2, 0.5, 0.5, 0.5}, 0.5},
        {{0.5, 0.5, 0.5, 0.5, 5}, 0.5},
        {{0.5, 0.5, 0.5, 0.5, 0.5}, 4.0},
    };
    IMat ext(1, 4, 0);
    ext[0][0] = 1;
    ext[0][1] = 2;
    ext[0][2] = -8;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.penalty);
        // Each case takes a fresh engine so that the column it writes does not carry into the next
        // case.
        LumeriseEngine engine = segmentationEngine();
        for (int r = 0; r < 5; ++r) engine.models.fractMat[r][29] = c.column[std::size_t(r)];
        engine.models.consConfsMat[6][0] = -8;  // stand-in 1 of -7
        for (int m = 1; m < 5; ++m) engine.models.consConfsMat[6][m] = -33;  // never ranked
        Mat scores;
        confsDataAll_fractMat(engine, ivecOf({-7, -36}), ext, SegmentParams(), Mat(), scores);
        // The score row for the end state -36 is not checked. Row 0 belongs to -7.
        EXPECT_DOUBLE_EQ(scores[0][0], -(3.0 + c.penalty));
    }
}

TEST(SegmentationScoresTest, StateScoresPickTheBestCandidate) {
    // Frame ranking: 4, -24, 2, -9, 7, ..., 0.
    IMat ext(1, 8, 0);
    const int row[8] = {4, -24, 2, -9, 7, 1, -36, 0};
    for (int c = 0; c < 8; ++c) ext[0][c] = row[c];
    LumeriseEngine engine = segmentationEngine();
    // Rank 2 plus 0.5 × 8 gives 6, which loses to -9's own rank 4.
    engine.models.consConfsMat[8][2] = -24;  // -9's third stand-in, penalty 0.5 x 8
    // One row of nine alternatives per vowel state, in state order: row 0 for vowel 3 and row 1
    // for vowel 5.
    Mat vowels(2, 9);
    const double v0[9] = {3, 4, 5, 6, 8, 9, 2, 1, 7};  // 4 is alternative 1
    const double v1[9] = {5, 8, 9, 6, 3, 1, 7, 4, 2};  // 7 is alternative 6, 4 comes too late
    for (int k = 0; k < 9; ++k) {
        vowels[0][k] = v0[k];
        vowels[1][k] = v1[k];
    }
    Mat scores;
    confsDataAll_fractMat(engine, ivecOf({-9, 3, 5, -24, -150, -36}), ext, SegmentParams(), vowels,
                          scores);
    ASSERT_EQ(scores.nrows, 6);
    EXPECT_DOUBLE_EQ(scores[0][0], -4.0);              // own rank 4 beats 2 + 4
    // Vowel 3 is absent, so its first alternative, 4, is used: rank 1 plus one step of 0.8.
    EXPECT_DOUBLE_EQ(scores[1][0], -(1.0 + 0.8));      // missing 3: alternative 4 at rank 1
    // 4 is alternative 7 of row 1. It would give 1 + 7 × 0.8 = 6.6, which beats 9.8, so the
    // expected value shows that only the first six alternatives are tried.
    EXPECT_DOUBLE_EQ(scores[2][0], -(5.0 + 6 * 0.8));  // missing 5: alternative 7 at rank 5
    EXPECT_DOUBLE_EQ(scores[3][0], -2.0);
    EXPECT_DOUBLE_EQ(scores[4][0], -8.0);               // below -99: constant
    EXPECT_DOUBLE_EQ(scores[5][0], -7.0);
}

TEST(SegmentationScoresTest, ModelShapeFailures) {
    IMat ext(1, 2, 0);
    // The penalty table must have exactly five rows: one fewer or one more both fail.
    for (int rows : {4, 6}) {
        LumeriseEngine engine = segmentationEngine();
        engine.models.fractMat = Mat(rows, 36, 0.5);
        Mat scores;
        EXPECT_EQ(errorText([&] {
                      confsDataAll_fractMat(engine, ivecOf({-7, -36}), ext, SegmentParams(), Mat(),
                                            scores);
                  }),
                  "Incorrect number of rows in confsDataAll_fractMat.dat");
    }
    LumeriseEngine engine = segmentationEngine();
    // Averages 39 wide against 40-wide spectra: the split fails inside its distance step, with
    // that step's message.
    engine.models.avgArray = Mat(46, 39, 0.0);
    IVec bounds(2);
    Mat d;
    IMat labels;
    EXPECT_EQ(errorText([&] {
                  viterbiMelPhonSplit(engine, ivecOf({-7, -24, -36}), rankingWithTops({-7, -24, -36}),
                                      Mat(3, 40, 0.0), vecOf({0, 0.5, 1}), Mat(), ivecOf({0, 0}),
                                      false, bounds, d, labels);
              }),
              "Incorrect number of cols in averageArray loaded in makeAvgDistMat()");
}

// ---------------------------------------------------------------------------------------------
// Trellis

TEST(TrellisTest, KnownBestPathAndTheTieRule) {
    // Three sub-states over six frames; the best path is 0 0 1 1 2 2 with total 30.
    const double s[3][6] = {{5, 5, 0, 0, 0, 0}, {0, 0, 5, 5, 0, 0}, {0, 0, 0, 0, 5, 5}};
    // Rows are sub-states and columns are frames. Each trellis cell holds [frame][sub-state] =
    // {best total, 1-based predecessor, stay count}.
    Mat scores(3, 6, &s[0][0]);
    Mat3D trellis(6, 3, 3);
    fillTrtellis(3, scores, SegmentParams(), trellis);
    EXPECT_DOUBLE_EQ(trellis[5][2][0], 30.0);
    std::vector<int> path(6);
    path[5] = 2;
    // Backtracks from the last sub-state at the last frame, turning each 1-based predecessor back
    // into an index.
    for (int t = 5; t > 0; --t) path[std::size_t(t) - 1] = int(trellis[t][path[std::size_t(t)]][1]) - 1;
    EXPECT_EQ(path, (std::vector<int>{0, 0, 1, 1, 2, 2}));
    EXPECT_DOUBLE_EQ(trellis[2][1][1], 1.0);  // entered from sub-state 0
    EXPECT_DOUBLE_EQ(trellis[2][1][2], 0.0);
    EXPECT_DOUBLE_EQ(trellis[3][1][1], 2.0);  // stayed
    EXPECT_DOUBLE_EQ(trellis[3][1][2], 1.0);
    // Paths start in sub-state 0, so any other sub-state at frame 0 holds the -1e8 floor.
    EXPECT_DOUBLE_EQ(trellis[0][1][0], -1e8);  // not reachable at frame 0

    // All scores 0: at frame 2 moving into sub-state 1 ties with staying, and staying wins.
    Mat zeros(3, 6, 0.0);
    fillTrtellis(3, zeros, SegmentParams(), trellis);
    // Sub-state 1 can first be reached at frame 1, from sub-state 0.
    EXPECT_DOUBLE_EQ(trellis[1][1][1], 1.0);
    // At frame 2, staying in sub-state 1 (predecessor 2) beats entering it again from sub-state 0
    // at an equal total, and the stay count rises to 1.
    EXPECT_DOUBLE_EQ(trellis[2][1][1], 2.0);
    EXPECT_DOUBLE_EQ(trellis[2][1][2], 1.0);
}

TEST(TrellisTest, LongStaysPayWhenMovingOnExceptIntoTheLastTwoSubStates) {
    // Sub-state 0 costs nothing; sub-state 1 costs 1000 per frame, so it is always re-entered
    // from sub-state 0, whose stay count at frame t - 1 is t - 1.
    struct Case {
        int subStates;
        int frame;
        double score;
    };
    // Past 45 stay frames, moving on costs 10 for each extra frame under the default parameters:
    // 46 costs 10, and 49 costs 40.
    const Case cases[] = {
        {4, 46, -1000.0},        // stayed 45: free
        {4, 47, -1000.0 - 10},   // stayed 46: 10
        {4, 50, -1000.0 - 40},   // stayed 49: 40
        {3, 50, -1000.0},        // sub-state 1 is one of the last two
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.subStates << " sub-states, frame " << c.frame);
        Mat scores(c.subStates, 60, 0.0);
        // The cost on sub-state 1 keeps the best path to it coming straight from sub-state 0, so
        // the penalty seen is that of sub-state 0's stay.
        for (int t = 0; t < 60; ++t) scores[1][t] = -1000.0;
        Mat3D trellis(60, c.subStates, 3);
        fillTrtellis(c.subStates, scores, SegmentParams(), trellis);
        EXPECT_DOUBLE_EQ(trellis[c.frame][1][0], c.score);
        EXPECT_DOUBLE_EQ(trellis[c.frame][1][1], 1.0);
        // Sub-state 0 has been held since frame 0, so its stay count equals the frame index.
        EXPECT_DOUBLE_EQ(trellis[c.frame - 1][0][2], c.frame - 1);
    }
}

TEST(TrellisTest, TheTrellisMustBeAllocatedByTheCaller) {
    Mat scores(3, 6, 0.0);
    // Each shape gets one of the three dimensions wrong: sub-states, frames or the 3 values per
    // cell.
    for (auto dims : {std::vector<int>{6, 2, 3}, {5, 3, 3}, {6, 3, 2}}) {
        Mat3D trellis(dims[0], dims[1], dims[2]);
        EXPECT_EQ(errorText([&] { fillTrtellis(3, scores, SegmentParams(), trellis); }),
                  "Output trellis not allocated correct size in fillTrtellis()");
    }
}

TEST(TrellisTest, BandSearchGivesTheFullTrellisPathAndScore) {
    // The search works out only the cells a complete path can pass through; on every kind of
    // score table it must end where the full trellis ends, by the same path, with the same score.
    struct Case {
        const char* name;
        // A state with d sub-states needs at least d frames, so these lists set the minimum
        // durations.
        std::vector<int> durations;  // sub-states of each state, the end state's one included
        int frames;
        // score of state s in frame t
        std::function<double(int s, int t, std::mt19937&)> score;
        SegmentParams params = SegmentParams();
    };
    // Mimics the state scores: minus a rank from 1 to 36, minus 0.8 for each of up to 6
    // alternative steps.
    auto ranks = [](int, int, std::mt19937& g) { return -double(1 + g() % 36) - 0.8 * (g() % 7); };
    const double missing = -kMissingRank;
    const Case cases[] = {
        {"one phoneme", {3, 1}, 12, ranks},
        {"one sub-state", {1}, 9, ranks},
        {"one frame", {1}, 1, ranks},
        {"path fills every frame", {4, 3, 2, 1}, 10, ranks},
        {"phoneme longer than the recording", {8, 1}, 5, ranks},
        {"many states", {5, 9, 2, 14, 7, 3, 11, 1}, 160, ranks},
        {"silence at both ends",
         {2, 6, 4, 2, 1},
         80,
         [](int s, int t, std::mt19937& g) {
             const bool edge = t < 20 || t >= 65;
             if (s == 0 || s == 4) return edge ? -1.0 : -30.0;
             return edge ? -30.0 : -double(1 + g() % 10);
         }},
        {"long stays pay the duration penalty",
         {2, 2, 2, 1},
         200,
         [](int s, int t, std::mt19937&) { return s == 1 && t > 20 && t < 150 ? -1.0 : -5.0; }},
        {"no state heard anywhere", {3, 4, 5, 1}, 40, [missing](int, int, std::mt19937&) { return missing; }},
        {"a state missing from the ranking",
         {3, 4, 5, 1},
         40,
         [missing, ranks](int s, int t, std::mt19937& g) { return s == 1 ? missing : ranks(s, t, g); }},
        {"ties everywhere", {3, 2, 6, 1}, 30, [](int, int, std::mt19937&) { return 0.0; }},
        {"not a number",
         {3, 2, 6, 1},
         30,
         [ranks](int s, int t, std::mt19937& g) { return s == 2 && t == 4 ? std::nan("") : ranks(s, t, g); }},
        {"scores above zero", {2, 3, 2, 1}, 25, [](int, int, std::mt19937& g) { return double(g() % 1000); }},
        {"no duration penalty", {2, 3, 2, 1}, 120, ranks, SegmentParams{10.0, 0.0, 8.0, 0.8}},
        {"a duration bonus", {2, 3, 2, 1}, 120, ranks, SegmentParams{10.0, -1.0, 8.0, 0.8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fixed seed, reset for every case, makes each case's table the same on every run.
        std::mt19937 gen(7);
        const int states = int(c.durations.size());
        Mat stateScores(states, c.frames);
        for (int s = 0; s < states; ++s)
            for (int t = 0; t < c.frames; ++t) stateScores[s][t] = c.score(s, t, gen);
        std::vector<int> subState;
        // Sub-state j belongs to state subState[j]. The full trellis gets each state's row
        // repeated once per sub-state, while the search gets the state rows and this map.
        for (int s = 0; s < states; ++s) subState.insert(subState.end(), std::size_t(c.durations[std::size_t(s)]), s);
        const int S = int(subState.size());

        Mat rows(S, c.frames);
        for (int j = 0; j < S; ++j)
            for (int t = 0; t < c.frames; ++t) rows[j][t] = stateScores[subState[std::size_t(j)]][t];
        Mat3D trellis(c.frames, S, 3);
        fillTrtellis(S, rows, c.params, trellis);
        std::vector<int> fullPath(std::size_t(c.frames));
        // The full path must end in the end state's sub-state, so the backtrack starts there.
        fullPath.back() = S - 1;
        for (int t = c.frames - 1; t > 0; --t)
            fullPath[std::size_t(t) - 1] = int(trellis[t][fullPath[std::size_t(t)]][1]) - 1;
        const double fullScore = trellis[c.frames - 1][S - 1][0];

        IVec path;
        const double score = searchSubStates(stateScores, ivecOf(subState), c.frames, c.params, path);
        EXPECT_EQ(stdOf(path), fullPath);
        if (std::isnan(fullScore))
            EXPECT_TRUE(std::isnan(score));
        else
            EXPECT_EQ(score, fullScore);
    }
}

// ---------------------------------------------------------------------------------------------
// Viterbi segmentation

TEST(ViterbiSplitTest, FollowsTheLeadingSoundsWithinMinimumDurations) {
    const LumeriseEngine engine = segmentationEngine();
    struct Case {
        const char* name;
        std::vector<int> tops;
        std::vector<int> bounds;
    };
    // States -7, -24 over 20 frames: each must last round(0.5 x 20 x 0.5) = 5 frames.
    const Case cases[] = {
        {"free", topsOf({{-7, 8}, {-24, 8}, {-36, 4}}), {8, 16}},
        {"first state held to 5 frames", topsOf({{-7, 2}, {-24, 14}, {-36, 4}}), {5, 16}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One flag and one relative width per non-end state. The bounds are the first frames of
        // the states after -7 and after -24.
        const Split s = split(engine, {-7, -24, -36}, {0, 0}, {0, 0.5, 1}, false, c.tops);
        EXPECT_EQ(stdOf(s.bounds), c.bounds);
        EXPECT_EQ(s.distances.nrows, 20);
        // One distance row per frame, and one column per average spectrum in the 46-row model.
        EXPECT_EQ(s.labels.ncols, 46);
    }
}

TEST(ViterbiSplitTest, MinimumDurationsFromTheRelativeBounds) {
    // The end state leads every frame, so every state lasts exactly its minimum.
    const LumeriseEngine engine = segmentationEngine();
    struct Case {
        const char* name;
        std::vector<int> states;
        std::vector<int> flags;
        std::vector<double> rel;
        bool onset;
        int frames;
        std::vector<int> bounds;
    };
    const Case cases[] = {
        {"halves", {-7, -24, -36}, {0, 0}, {0, 0.5, 1}, false, 20, {5, 10}},
        {"zero width still lasts a frame", {-7, -24, -36}, {0, 0}, {0, 0, 1}, false, 20, {1, 11}},
        {"halves round up", {-7, -24, -36}, {0, 0}, {0, 0.25, 1}, false, 20, {3, 11}},
        {"release shares the phoneme's time", {-15, -8, -7, -36}, {0, 0, 1}, {0, 0.5, 1}, false, 40,
         {10, 15, 20}},
        {"removed onset drops the first bound", {-7, -24, -36}, {0, 0}, {0, 0.2, 0.6, 1}, true, 20,
         {4, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Split s = split(engine, c.states, c.flags, c.rel, c.onset,
                              std::vector<int>(std::size_t(c.frames), -36));
        EXPECT_EQ(stdOf(s.bounds), c.bounds);
    }
}

TEST(ViterbiSplitTest, VoicedStopReleaseIsMovedToThreeFramesAfterItsClosure) {
    const LumeriseEngine engine = segmentationEngine();
    struct Case {
        const char* name;
        std::vector<int> states;
        std::vector<int> flags;
        std::vector<double> rel;
        int frames;
        std::vector<int> bounds;
    };
    const Case cases[] = {
        // Minimum durations 10 5 5 10: the stop's end 20 becomes 15 + 3.
        {"inside the word", {-7, -35, -4, -24, -36}, {0, 0, 1, 0}, {0, 1.0 / 3, 2.0 / 3, 1}, 60,
         {10, 15, 18, 30}},
        {"last state", {-7, -35, -4, -36}, {0, 0, 1}, {0, 0.5, 1}, 40, {10, 15, 18}},
        // 21 + 3 is not before the next boundary 23.
        {"would run into the next state", {-7, -35, -4, -24, -36}, {0, 0, 1, 0}, {0, 1, 1, 1}, 40,
         {20, 21, 22, 23}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Split s = split(engine, c.states, c.flags, c.rel, false,
                              std::vector<int>(std::size_t(c.frames), -36));
        EXPECT_EQ(stdOf(s.bounds), c.bounds);
    }
}

TEST(ViterbiSplitTest, TooFewFramesAndWrongSizes) {
    const LumeriseEngine engine = segmentationEngine();
    // Five states of at least one frame each, plus the end state, in four frames.
    EXPECT_EQ(errorText([&] {
                  split(engine, {-7, -24, -7, -24, -7, -36}, {0, 0, 0, 0, 0},
                        {0, 0.2, 0.4, 0.6, 0.8, 1}, false, std::vector<int>(4, -7));
              }),
              "Incorrect phoneme boundaries in viterbiMelPhonSplit()");
    EXPECT_EQ(errorText([&] {
                  // Two relative bounds give one interval for two non-end states.
                  split(engine, {-7, -24, -36}, {0, 0}, {0, 1}, false, std::vector<int>(10, -7));
              }),
              "relative bounds do not match the states in viterbiMelPhonSplit()");

    TraceCapture trace;
    // Five bounds for two non-end states: the segmenter traces the size and resizes the output
    // rather than failing.
    IVec bounds(5, 0);
    Mat d;
    IMat labels;
    viterbiMelPhonSplit(engine, ivecOf({-7, -24, -36}), rankingWithTops(topsOf({{-7, 8}, {-24, 8}, {-36, 4}})),
                        Mat(20, 40, 0.0), vecOf({0, 0.5, 1}), Mat(), ivecOf({0, 0}), false, bounds, d,
                        labels);
    EXPECT_EQ(trace.count("Output vPhonBnds incorrect size in viterbiMelPhonSplit(): resizing."), 1);
    // The same leading sounds as the free case above give the same bounds after the resize.
    EXPECT_EQ(stdOf(bounds), (std::vector<int>{8, 16}));
}

TEST(ViterbiSplitTest, ExpandedWordEndToEnd) {
    // "-15 3 -8": the vowel's points sit on reference vowel 3; the release shares -8's time.
    const LumeriseEngine engine = segmentationEngine();
    // Vowel 3's single point lies on reference vowel 3, so the vowel keeps code 3, and the
    // word-final -8 gains its release -7.
    const PhonemeExpansion e = expand({-15, 3, -8}, vowelPoints({{refPoint(3)}}));
    ASSERT_EQ(stdOf(e.phonSymExpand), (std::vector<int>{-15, 3, -8, -7, -36}));
    IVec bounds(4);
    Mat d;
    IMat labels;
    // 40 frames; the release splits -8's half, so every state lasts at least 5 frames.
    const IMat ranking = rankingWithTops(topsOf({{-15, 10}, {3, 10}, {-8, 8}, {-7, 8}, {-36, 4}}));
    // The vowel-choice rows from the expansion go in with the states, so the vowel state is scored
    // through them.
    viterbiMelPhonSplit(engine, e.phonSymExpand, ranking, Mat(40, 40, 0.0),
                        vecOf({0, 0.25, 0.5, 1}), e.vowelChoiceMat, e.insertedFlags, e.onsetRemoved,
                        bounds, d, labels);
    EXPECT_EQ(stdOf(bounds), (std::vector<int>{10, 20, 28, 36}));
}
