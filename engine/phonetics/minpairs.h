// The minimal-pair contrast test: for pairs of words that differ in one consonant feature next
// to the vowel, a lesson-specific acoustic measurement places a bar between the two words
// (0 towards the first, 1 towards the second) and scores the learner's attempt at the target.
#pragma once

#include "containers.h"

namespace lumerise {

class LumeriseEngine;
struct PairLesson;

// What the tests read of one analysed word. Sample positions of the full-rate signals are
// 44100 Hz samples; bounds are half-rate (22050 Hz) samples.
struct ContrastInput {
    const Vec& word;         // the cut utterance at full rate, after the high-pass
    const Vec& mel;          // the cut normalised utterance at full rate
    int voicedStart;         // first unit (4 samples) of the voiced part
    int voicedEnd;           // last unit (4 samples) of the voiced part
    int vowelStart;          // first vowel's bounds, half-rate samples
    int vowelEnd;
    const IVec& codes;       // the word's phoneme codes
    const IVec& bounds;      // the P + 1 phoneme bounds, half-rate samples
    const Vec& frameValues;  // real-time processor value per 2 ms frame
    const Vec& loudness;     // ear loudness per 10 ms, dB
    const Mat& mel8k;        // 8 kHz-band mel frames (40 columns)
    const Mat& mel16k;       // 16 kHz-band mel frames (40 columns)
};

struct ContrastResult {
    int lessonIndex = -1;  // the acoustic test run; -1 when the lesson has none
    int heardCode = -100;
    double bar = 0.0;      // 0 towards the first word, 1 towards the second
    double score = 100.0;  // score of the target phoneme, 20..100 once a test has run
};

// Runs the lesson's test. A negative lessonNum has no test: the start values come back with
// lessonIndex -1. lessonNum 0 or above 24 raises "incorrect lessonNum in lessonContrast().".
// Model data read: shChDiscr (test 10), bv (test 2), hpfSilenceFilt (test 7), hpf44K2K and
// ffth / ffthall (test 5), avgArray (test 8), the whole-inventory discriminants (test 17).
ContrastResult lessonContrast(const LumeriseEngine& engine, const PairLesson& lesson,
                              const ContrastInput& in);

// The test number of a lesson number (-1 for a negative one); raises as above.
int contrastLessonIndex(int lessonNum);
// The measurement group (1..6) of a test number; anything else raises
// "Incorrect lesson TYpe in lessonContrast().".
int contrastTestGroup(int lessonIndex);
// The phoneme codes of the test's first and second word (-100 for "no consonant").
void contrastPairCodes(int lessonIndex, int& first, int& second);

// Onset detector over a tail of at least 256 samples: the 1-based sample positions of the
// strongest low band in the first fifth (energy) and of the quietest, least high-weighted
// moment in the following stretch (score).
struct OnsetPositions {
    int energy = 0;
    int score = 0;
};
OnsetPositions detectOnset(const Vec& tail);

// 1-based position of the sharpest rise of energy over the preceding 15..79 samples within the
// first 85 % of x; 0 for a signal of fewer than 700 samples.
int burstPosition(const Vec& x);
// First-order smoothing of the rectified signal; out gets x's length.
void burstEnvelope(const Vec& x, Vec& out);

}  // namespace lumerise
