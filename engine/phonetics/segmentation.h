// Phoneme segmentation: where the teacher's phonemes lie in the learner's mel frames.
//
// The word's phoneme codes are first expanded into acoustic states (recodings, affricate split,
// closures, releases, two-state diphthongs, vowels replaced by the nearest reference vowel). Every
// state is scored against every frame from the classifier's per-frame ranking, and a left-to-right
// Viterbi search with minimum durations gives one boundary per state.
#pragma once

#include "containers.h"

namespace lumerise {

class LumeriseEngine;

// Codes with a fixed role in a state sequence.
inline constexpr int kClosureCode = -35;
inline constexpr int kEndStateCode = -36;
// Every state code below this scores a constant for every frame.
inline constexpr int kMarkerLimit = -99;
inline constexpr double kMarkerScore = -8.0;
// The rank of a sound that the ranking does not hold in every frame.
inline constexpr double kMissingRank = 100000000.0;
// Cell value of the trellis before it is reached.
inline constexpr double kTrellisFloor = -1e8;

// The constants that shape the segmentation.
struct SegmentParams {
    double durThreshold = 45.0;  // frames a sub-state may last before moving on costs extra
    double durPenalty = 10.0;    // cost per frame beyond durThreshold
    double fractScale = 8.0;     // scale of an unmarked confusion-penalty column
    double vowelStep = 0.8;      // penalty step between vowel alternatives
};

// The acoustic states of one word.
struct PhonemeExpansion {
    IVec phonSymExpand;   // T state codes, then the end state -36 (T + 1 entries)
    IVec insertedFlags;   // T entries: 1 where the state shares the time of the state before it
    Mat vowelChoiceMat;   // one row per vowel state, 9 columns: reference vowels, nearest first;
                          // no rows when the word has no vowel
    IVec phonemeMap;      // per word phoneme: 1-based position of its first state in
                          // phonSymExpand; 0 for a removed special onset
    bool onsetRemoved = false;  // the word opened with -6, -4 or -2, left out of the search
};

// Expands the word's phoneme codes (without the -100 marker) into states.
// refVowels: reference vowel formants, row k is vowel k + 1, columns F1, F2 (first nine rows are
// used). formantCounts: number of formant points of each vowel of the word, in order.
// wordFormants: [plane][time point][vowel], plane 0 F1, plane 1 F2.
// A vowel without points (or without a column or count) takes the median 0.
// Raises "Reference vowel table too small in expandPhonemeSequence()" when refVowels has fewer
// than 9 rows or 2 columns.
void expandPhonemeSequence(const IVec& codes, const IMat& refVowels, const IVec& formantCounts,
                           const IMat3D& wordFormants, PhonemeExpansion& out);

// Square root of the mean squared difference; "vector sizes unequal in rmsDiff()" when the
// lengths differ. 0 for two empty vectors.
double rmsDiff(const Vec& a, const Vec& b);

// Distance of every mel frame (F x M), its own mean removed, to every average spectrum (row of
// models.avgArray); distances and labels become F x rows. Labels hold the first entry of each
// row of models.avgArrayCodes (phoneme codes).
// "Incorrect number of cols in averageArray loaded in makeAvgDistMat()" when M differs from the
// table's column count; "Incorrect size of avgArray_INT in makeAvgDistMat()" when the label
// table has fewer rows than the spectra or no column.
void makeAvgDistMat(const LumeriseEngine& engine, const Mat& melFrames, Mat& distances,
                    IMat& labels);

// Rank (1-based column, first occurrence) of `code` in every frame of the extended ranking
// (F x 36, last column 0). When some frame does not hold the code, every frame gets kMissingRank
// and the warning "**********didn't find correct number of phons in makePhonWeights" is traced.
// ranks becomes F long.
void makePhonWeights(int code, const IMat& soundChooseMatExt, Vec& ranks);

// Score of every state (row, T + 1 rows) in every frame (column); higher is better.
// soundChooseMatExt: the classifier's ranking with the 0 column appended (F x 36).
// Model data: models.fractMat (exactly 5 rows, else "Incorrect number of rows in
// confsDataAll_fractMat.dat"; at least 36 columns, else "Incorrect number of cols in
// confsDataAll_fractMat.dat") and models.consConfsMat (36 x 5 at least, else
// "Incorrect size of ConsConfsMat in confsDataAll_fractMat()"). The vowel states use the rows of
// vowelChoiceMat in order ("vowelChoiceMat too small in confsDataAll_fractMat()").
void confsDataAll_fractMat(const LumeriseEngine& engine, const IVec& phonSymExpand,
                           const IMat& soundChooseMatExt, const SegmentParams& params,
                           const Mat& vowelChoiceMat, Mat& scores);

// Fills the trellis (frames x subStates x 3: [0] best path score, [1] 1-based predecessor,
// [2] frames stayed after entering) from scores (at least subStates rows x frames columns).
// The trellis must be allocated by the caller: "Output trellis not allocated correct size in
// fillTrtellis()"; too few score rows: "scores not correct size in fillTrtellis()".
void fillTrtellis(int subStates, const Mat& scores, const SegmentParams& params, Mat3D& trellis);

// The best path through the sub-states: sub-state j scores stateScores[subState[j]][t] in frame
// t (subState non-decreasing, one entry per sub-state), moves on by at most one sub-state a
// frame as fillTrtellis defines it, starts in sub-state 0 and ends in the last one at frame
// frames - 1. path receives the sub-state of every frame; returns the path's score at the end.
// The same path and score as the full trellis, found by working out only the cells such a path
// can pass through.
double searchSubStates(const Mat& stateScores, const IVec& subState, int frames,
                       const SegmentParams& params, IVec& path);

// Finds the learner's state boundaries. soundChooseMat: the classifier's per-frame ranking
// (F x 35, phoneme codes). melFrames: the 8 kHz-band mel frames (F x 40). relBounds: the word's
// N + 1 relative phoneme boundaries (0 .. 1). vPhonBnds receives T entries, the 0-based frame
// where the next state begins (resized with a traced warning when it arrives with another size);
// distances / labels receive makeAvgDistMat's output.
// Raises "Incorrect phoneme boundaries in viterbiMelPhonSplit()" when the frames cannot hold the
// minimum durations, "Incorrect phoneme boundary sum in viterbiMelPhonSplit()" when the path's
// labels do not follow the states, and "relative bounds do not match the states in
// viterbiMelPhonSplit()" when relBounds does not fit phonSymExpand and insertedFlags.
void viterbiMelPhonSplit(const LumeriseEngine& engine, const IVec& phonSymExpand,
                         const IMat& soundChooseMat, const Mat& melFrames, const Vec& relBounds,
                         const Mat& vowelChoiceMat, const IVec& insertedFlags, bool onsetRemoved,
                         IVec& vPhonBnds, Mat& distances, IMat& labels,
                         const SegmentParams& params = SegmentParams());

}  // namespace lumerise
