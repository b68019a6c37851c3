// Word detection: where the spoken utterance lies in a recording.
//
// A five-state left-to-right Viterbi search (silence, speech, pause or weak ending, speech or
// weak ending, silence) over the 10-ms loudness track finds the utterance; its start is then
// refined by rules chosen by the first expected phoneme, and the voiced stretch inside it is
// found from the real-time processor's 2-ms difference values.
//
// Results are in units of 4 samples (1/11025 s): one loudness frame is 110.25 units, one
// real-time frame 22.
#pragma once

#include <array>

#include "containers.h"

namespace lumerise {

class LumeriseEngine;

// loudness: dB per 10-ms frame (equalLoudness); corr: the real-time processor's best normalised
// difference value per 2-ms frame; codes: the expected phoneme codes (first and last used);
// weakFlag: widens the list of last codes that get the weak-ending set-up; x: the normalised
// signal at 44100 Hz. Outputs: the utterance bounds, the voiced stretch and the pause bounds
// (relative to the utterance start), all in units and all set to 0 first; diag: the running
// sums of the start rule that applied (or the sound distances); stayTable: n x 5 stay counts of
// the search. Returns false, with a trace line, when the loudness range is too small, when no
// utterance is found, or when the real-time values do not cover it. Raises
// "newVec too small in wrdDtViterbi()" and the errors of the sound distance stage.
bool wrdDtViterbi(const LumeriseEngine& engine, const Vec& loudness, const Vec& corr,
                  const IVec& codes, bool weakFlag, const Vec& x, std::array<int, 2>& wordBnd,
                  std::array<int, 2>& voicBnd, std::array<int, 2>& pauseBnd, Vec& diag,
                  Mat& stayTable);

// Per 10-ms frame of signal (44100 Hz): how much nearer the frame's normalised mel spectrum is
// to the average spectrum of the first expected phoneme than to the mean spectrum of the
// silence reference. out is resized; it is left empty when either signal is shorter than one
// mel frame.
void getSoundDist(const LumeriseEngine& engine, const Vec& signal, const IVec& codes,
                  const Vec& silence, Vec& out);

// out[r] = root mean squared difference between row r of m and v; out must hold one value
// per row.
void rmsDiff(const Mat& m, const Vec& v, Vec& out);

}  // namespace lumerise
