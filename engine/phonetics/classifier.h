// The engine's one sound classifier: pairwise linear discriminants over mel frames, with
// voicing allowed to overrule voiceless/voiced decisions and silence pushed down in loud frames.
#pragma once

#include "containers.h"

namespace lumerise {

// The candidate sounds of the whole-utterance run, vowels first.
inline constexpr int kDiscSoundCount = 35;
extern const int discSounds[kDiscSoundCount];

// Ranks the candidate sounds (sound numbers 1..46) of every frame of `frames` (F x M).
// voicing: one value per frame (read only when voicingOn). mean/var/weight: [a-1][b-1][filter].
// loudness: one value per frame, read only when voicingOn (may then be empty otherwise).
// Outputs, allocated by the caller: soundChoose (F), soundChooseMat (F x n), both with
// consonant sounds turned into phoneme codes (v > 10 becomes 10 - v); overall stays a sound
// number.
void voicedMelClasAll(const Mat& frames, const IVec& sounds, const Vec& voicing, const Mat3D& mean,
                      const Mat3D& var, const Mat3D& weight, bool voicingOn, const Vec& loudness,
                      int& overall, IVec& soundChoose, IMat& soundChooseMat);

}  // namespace lumerise
