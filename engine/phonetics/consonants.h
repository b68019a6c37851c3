// Consonant classification: the consonants the engine can judge reliably, checked on the
// learner's segmentation, and the verdict per phoneme of the word.
//
// Voiced consonants are judged by their distance to the average spectra, confirmed by the sound
// classifier; voiceless fricatives by the nearest frication spectrum, the frication classifier
// and a spectral-peak rule. Every consonant state also gets a score against spectral templates
// that depend on its neighbours.
#pragma once

#include "containers.h"

namespace lumerise {

class LumeriseEngine;

// The minimal-pair context the consonant checks read (filled by the driver from the lesson).
struct ConsonantLesson {
    bool isPair = false;
    int contrastPos = 0;   // 1-based state position the contrast applies to
    int contrastCode = 0;  // phoneme code of the other word's sound
};

// Voiced consonants judged by average-spectrum distance, in class order.
inline constexpr int kVClasCount = 8;
inline constexpr int kVClasCodes[kVClasCount] = {-8, -14, -15, -16, -22, -24, -27, -29};
// Voiceless fricatives; frication class k (1..4) is entry k - 1.
inline constexpr int kClasUVCount = 4;
inline constexpr int kClasUVCodes[kClasUVCount] = {-7, -9, -13, -17};

// Heard codes reported as the expected consonant class c (code -c), and one code that is close
// but still reported as heard (0 slots are empty).
struct ConsonantEquivalents {
    int accepted[2];
    int near;
};
// c in 1..34; any other class accepts nothing.
ConsonantEquivalents consonantEquivalents(int c);
// True when heard code h counts as the expected consonant class c.
bool acceptedAsExpected(int c, int h);

// Frication class nearest to a segment of headset-corrected mel frames (each frame centred):
// per class, the mean over frames of the RMS difference to that class's column of
// models.avgFreqsArrayFrict. best: 1..4 (first smallest); own: distance of expectedClass
// (0..3); other: smallest distance among the other classes.
// "Loaded data 'avgFreqsArray' incorrect size in avgClas()" when the table's rows differ from the
// segment's columns (or it has fewer than 4 columns); "expected class out of range in avgClas()".
void avgClas(const LumeriseEngine& engine, const Mat& segment, int expectedClass, int& best,
             double& own, double& other);

// Voiced-consonant check of every state (with a boundary) whose code is in kVClasCodes.
// bounds: state boundaries (0-based frame where the next state begins), first already raised.
// melFrames: 8 kHz-band frames; distances: makeAvgDistMat's output (column s - 1 for sound s);
// voicing and loudness per mel frame. Runs the classifier with models.allDisc*.
// Writes consClasPhon / consClasScore (already sized) at the checked states only.
void VClas(const LumeriseEngine& engine, const IVec& bounds, const IVec& phonSymExpand,
           const Mat& melFrames, const Mat& distances, const Vec& voicing, const Vec& loudness,
           const ConsonantLesson& lesson, IVec& consClasPhon, Vec& consClasScore);

// Voiceless-fricative check of every state (with a boundary) whose code is in kClasUVCodes.
// correctedFrames: headset-corrected 8 kHz-band frames; wideFrames: 16 kHz-band frames.
// Runs the classifier with models.frict*. Writes only the checked states.
void clasUV(const LumeriseEngine& engine, const IVec& bounds, const IVec& phonSymExpand,
            const Mat& correctedFrames, const Mat& wideFrames, const Vec& voicing,
            const ConsonantLesson& lesson, IVec& consClasPhon, Vec& consClasScore);

// Both checks over the expanded states. phonSymExpand is recoded in place first (-26 to -24,
// -31 to -15, -19 to -14). bounds: viterbiMelPhonSplit's vPhonBnds (not changed; the checks
// use a copy whose first entry is raised to at least 2). consClasPhon / consClasScore are
// resized to phonSymExpand's length (with a trace note) when needed and hold 0 where a state was
// not checked. Segments that run past the frames raise the container texts.
void clasConsonant(const LumeriseEngine& engine, const IVec& bounds, IVec& phonSymExpand,
                   const Mat& melFrames, const Mat& correctedFrames, const Mat& wideFrames,
                   const Mat& distances, const Vec& voicing, const ConsonantLesson& lesson,
                   const Vec& loudness, IVec& consClasPhon, Vec& consClasScore);

// Template score 0..100 of every state with code -34 or above (closures and the end state
// score 0), against the models.baVect template for its left and right neighbours:
// 100 - 10 x mean squared difference over the state's frames and the first 40 values.
// When a side's weight (row 2 / row 3) is 0 the other side's template is used alone; with both
// 0, the right one. scores becomes phonSymExpand's length. A state without frames, or whose
// template has never been found, scores 0. "BAVect incorrect size in contextTemplateScore()" when the table has
// columns but fewer than 84 rows.
void contextTemplateScore(const LumeriseEngine& engine, const IVec& phonSymExpand,
                          const IVec& bounds, const Mat& melFrames, IVec& scores);

// Per-phoneme verdict. codes: the word's phoneme codes (P); phonemeMap: 1-based state position
// of each phoneme's first state in consClasPhon / consClasScore (as merged by the driver).
// Every phoneme's score becomes its first state's consClasScore; a consonant -c (c in 1..34)
// is heard as itself when the state's heard code is accepted for class c, else as that code
// (0 when not checked). heard / scores are resized to P when needed (new entries: the code and
// 100).
void consonantVerdict(const IVec& codes, const IVec& phonemeMap, const IVec& consClasPhon,
                      const Vec& consClasScore, IVec& heard, Vec& scores);

// How strongly the whole-inventory sound classifier supports each consonant phoneme of the word:
// the share of its frames whose ranking puts the frame's own sound among the first kSupportTop.
// The context-template score says how near the frames lie to the expected sound's template, not
// whether another sound lies nearer, so a similar sound said instead passes it; the checks weigh
// only a few sounds and give every hit 100. The ranking weighs every sound against every other.
// codes: the word's phonemes; stateCodes: their states as expandPhonemeSequence made them (before
// clasConsonant's recoding), phonemeMap its 1-based first state of each phoneme (0: none);
// bounds: the segmentation's state boundaries (0-based frame where the next state begins);
// ranking: the classifier's soundChooseMat (one row per frame, best code first).
// A phoneme pools the frames of all its consonant states (closures and silence left out). -1 for
// vowels and for a phoneme without such frames or whose sounds the ranking does not hold.
inline constexpr int kSupportTop = 3;
Vec consonantSupport(const IVec& codes, const IVec& stateCodes, const IVec& phonemeMap,
                     const IVec& bounds, const IMat& ranking);

// The consonant score 20..100 for a support share 0..1: the pass mark 60 at kSupportPass, rising
// linearly on either side (20 with no support, 100 with full support).
inline constexpr double kSupportPass = 0.35;
double supportScore(double share);

}  // namespace lumerise
