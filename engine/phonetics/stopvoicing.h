// Voicing of the stops (p b t d k g) in a whole word.
//
// English voiced and voiceless stops differ above all in timing. Before a vowel or a sonorant a
// voiceless stop releases into a stretch of aspiration noise before the voice starts (about
// 40-100 ms), a voiced one starts its voice at once or within about 20 ms, or even voices its
// closure. Elsewhere (at the word's end, before another consonant) the only cue left in the
// stop itself is how much of it is voiced, which does not tell the two apart reliably enough:
// those stops stay unjudged for voicing. A stop at the word's end is still checked for a vowel
// in its place (one added after it, or the last vowel running on where it was left out).
//
// The measurements are anchored on the signal, not on the segmentation's bounds alone: the
// aspiration is the unvoiced, audible stretch that ends where the periodic voice begins, so a
// bound a frame or two off, or word detection cutting a little of the word's start, changes it
// little.
#pragma once

#include "containers.h"

namespace lumerise {

// Analysis frames of 2 ms: the real-time processor's frame, 44 half-rate samples.
inline constexpr int kStopFrame = 44;

// What is measured of one stop.
struct StopMeasure {
    bool valid = false;        // false: not judged (no voice after it, or not before a vowel)
    bool prevocalic = false;   // a vowel or sonorant follows
    double aspirationMs = 0;   // unvoiced audible stretch right before the voice starts
    double periodicShare = 0;  // share of the stop's own frames that are periodic
};

// The frame features the measurement reads, one value per 2-ms frame from the utterance start.
struct StopFrames {
    Vec levelDb;    // level of the first difference of the half-rate signal (weights the
                    // noise of a burst and of aspiration above the voice's low harmonics)
    Vec periodic;   // the real-time processor's difference value (below kStopPeriodic: periodic)
    double floorDb; // the level below which a frame counts as silence
    double voiceDb; // the level of the word's loud voiced frames (its vowels)
};
inline constexpr double kStopPeriodic = 0.2;

// Frame features of the half-rate utterance and the real-time values cut to it.
StopFrames stopFrames(const Vec& half, const Vec& frameValues);

// Measures the stop spanning half-rate samples [start, end); nextEnd is the end of the phoneme
// after it (the voice onset is looked for up to there), prevocalic whether that phoneme is a
// vowel or a sonorant.
StopMeasure measureStop(const StopFrames& frames, int start, int end, int nextEnd,
                        bool prevocalic);

// How long (ms) the second half of a word-final stop spanning half-rate samples [start, end)
// sounds like a vowel: periodic frames at most kTrailingVoiceBelowDb under the word's vowels. A
// stop's closure is silent and its release noise; a vowel there was added after the stop or
// runs on where the stop was left out.
inline constexpr double kTrailingVoiceBelowDb = 14.0;
double trailingVowelMs(const StopFrames& frames, int start, int end);
// From this much vowel on, the final stop scores kTrailingVowelScore and is reported as heard
// as a schwa.
inline constexpr double kTrailingVowelMs = 34.0;
inline constexpr double kTrailingVowelScore = 30.0;
inline constexpr int kTrailingVowelHeard = 11;

// True for the stop codes judged by voicing (plain and aspirated p t k, and b d g).
bool isStopCode(int code);
// The stop of the other voicing (p <-> b, t <-> d, k <-> g; aspirated forms map to b d g).
int voicingPartner(int code);
// True when the code is a vowel, a glide, a nasal or a liquid: a stop before it is timed by
// its voice onset.
bool voicedContinuant(int code);

// The weight of a judged stop in the word's score (that of the other judged consonants), and
// the score below which it is reported as heard with the other voicing.
inline constexpr double kStopWeight = 0.7;
inline constexpr double kStopPassMark = 60.0;

// Score 20..100 of the stop `code` by what was measured: 100 while the measurement lies on the
// expected side of the boundary between the two voicings, falling towards 20 as it moves to the
// other side. An invalid measurement scores 100 (nothing to hold against the learner).
double stopVoicingScore(int code, const StopMeasure& m);

}  // namespace lumerise
