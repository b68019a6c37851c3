// The phoneme analysis driver: the phonetic half of an analysis. It loads the teacher's data for
// the word, prepares the frame features of the learner's utterance, runs segmentation,
// consonant checks, the stops' voicing, vowel formant tracking and (in a minimal-pair lesson)
// the contrast test, and turns their verdicts into per-phoneme scores and the pronunciation
// score.
#pragma once

#include <string>

#include "containers.h"

namespace lumerise {

class LumeriseEngine;
struct PairLesson;
struct AnalysisResult;

// Runs the whole phoneme analysis of one utterance and fills the phoneme part of result
// (totalScore, phonScores, heardPhon, userBnd, expBnd, the vowel tracks, userPitch and, in a
// minimal-pair lesson, contrast). word: the cut utterance at the full rate after the high-pass;
// mel: the cut normalised utterance; voicedStart / voicedEnd: the voiced stretch in units of 4
// samples from the utterance start; frameValues / frameLags / costs / lags: the real-time data
// cut to the utterance. lesson receives the lesson fields it derives. Every failure raises.
bool sentenceSplit(const LumeriseEngine& engine, const Vec& word, const Vec& mel, int voicedStart,
                   int voicedEnd, const std::string& wordKey, const Vec& frameValues,
                   const IVec& frameLags, const Mat& costs, const IMat& lags, PairLesson& lesson,
                   AnalysisResult& result);

// Loudness in dB per 10-ms frame after the two ear filters, relative to the level that 95 % of
// the frames stay below.
void earLoudnessCurve(const LumeriseEngine& engine, const Vec& signal, Vec& loudness);

// The teacher's phonemes and vowel formants for a word.
struct WordPhonemes {
    IVec codes;           // phoneme codes without the end marker
    Vec relBounds;        // boundaries divided by the last one (codes.n + 1 values)
    IMat expBnd;          // 2 x codes.n: start and end of each phoneme in ms
    IMat3D formants;      // [F1 / F2][time point][vowel]; empty when the word has none
    IVec formantCounts;   // per vowel: time points with a nonzero F1 or F2
    bool phonemesFromPartner = false;
    bool formantsFromPartner = false;
};
// Reads from the engine's voice, falling back to the partner voice; partner formants are moved
// towards the engine's voice. A phoneme file missing for both voices raises the loader's text.
void loadWordPhonemes(const LumeriseEngine& engine, const PairLesson& lesson,
                      const std::string& wordKey, WordPhonemes& out);

// Moves one formant pair of the other gender's voice towards the engine's voice (partnerMale:
// the pair comes from a male voice). A (0, 0) pair stays.
void rescalePartnerFormants(bool partnerMale, int& f1, int& f2);

// Lesson kind, contrast code and contrast position of a minimal-pair lesson by its number.
void setLessonKind(PairLesson& lesson);

// Score 0..100 of a learner's vowel track against the teacher's (each 2 rows: F1, F2).
double vowelFormantScore(const Mat& learner, const Mat& teacher);

// The vowel heard in a badly scored vowel: the nearest row of the teacher voice's vowel table
// to the medians of the learner's track. currentHeard decides odd / even codes for the voices
// with five-row tables.
int vowelHeardFromTrack(int voiceIndex, const Mat& learnerTrack, int currentHeard);

// Phoneme boundaries from the segmentation's state boundaries: inserted states merged into the
// state before them, a removed special onset (onsetCode, 0 for none) restored as a one-frame
// first phoneme (consClasPhon, consClasScore and phonemeMap shifted for it). bounds receives
// the 1-based mel frames of the phoneme boundaries (one more than the phonemes).
void mergeStates(const IVec& vPhonBnds, const IVec& insertedFlags, int onsetCode,
                 IVec& consClasPhon, Vec& consClasScore, IVec& phonemeMap, IVec& bounds);

// Duration and voicing checks and the weight of each phoneme. codes: the word's P phonemes;
// heard, scores, userMs (P + 1 values) and expBnd may carry one leading extra entry (the
// minimal-pair slot), in which case phoneme i is paired with entry i and the last entry keeps
// weight 0.5. voicing: one value per mel frame (negative: voiced).
void adjustScoreTime(IVec& heard, Vec& scores, const IVec& codes, const IVec& userMs,
                     const IMat& expBnd, const Vec& voicing, Vec& weights);

// 3 x (weighted mean score - 20) - 100, limited to 0..100, but never below the gentle line
// 20 + kLowScoreSlope x (mean - 20) that carries the weak words (mean under about 64) in order
// down to 20.
inline constexpr double kLowScoreSlope = 0.25;
double pronunciationScore(const Vec& scores, const Vec& weights);

}  // namespace lumerise
