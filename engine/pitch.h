// Pitch tracking: the learner's pitch contour from the real-time processor's candidates.
//
// For every 2-ms frame the real-time processor offers three (cost, lag) candidates, lags at
// 11025 Hz. Over each run of consecutive vowels a dynamic-programming search picks one lag per
// frame, preferring cheap candidates and small lag steps, and may hold a lag through bad frames.
// Between runs the lag track is interpolated, before the first and after the last it is held;
// the whole track is then smoothed and turned into Hz.
//
// The phoneme driver uses it in three steps, so it can run its formant analysis per run:
//   std::vector<VowelStretch> runs = vowelStretches(codes, bounds, values.ncols);
//   Vec w(pitchTrackLength(bounds), 0.0);
//   for (const VowelStretch& s : runs) { searchStretch(values, lags, s, w); ...formants... }
//   finishPitchTrack(runs, w);           // w now holds Hz, 0 where nothing was found
// trackPitch() does the same in one call, with an optional callback per run.
#pragma once

#include <functional>
#include <vector>

#include "containers.h"

namespace lumerise {

// Lag limits at 11025 Hz by the model set's gender.
inline constexpr int kMaleLagLow = 70;
inline constexpr int kMaleLagHigh = 160;
inline constexpr int kFemaleLagLow = 40;
inline constexpr int kFemaleLagHigh = 100;

// The flat candidate array (cost 1, lag 1, cost 2, lag 2, cost 3, lag 3 per frame) as two 3 x C
// matrices, C = len(candidates) div 6 (a trailing partial frame is ignored). Each lag is
// truncated toward zero and limited to the gender's range.
void candidateMatrices(const Vec& candidates, bool maleModels, Mat& values, IMat& lags);

// One run of consecutive vowels of the segmented utterance.
struct VowelStretch {
    int firstPhoneme = 0;  // index of the run's first vowel
    int endPhoneme = 0;    // index of the first phoneme after the run
    int start = 0;         // first frame, 1-based
    int end = 0;           // last frame, 1-based
    // A run that ends before frame 1 (no candidate frames, or a run lying wholly in the first
    // millisecond) has nothing to search; it is listed for the driver but leaves the pitch
    // track alone.
    bool searchable() const { return end >= 1; }
    int frames() const { return searchable() ? end - start + 1 : 0; }
};

// The vowel runs (codes of 1 or more) in order, with their frame ranges. bounds are sample
// positions at 22050 Hz, phoneme p spanning bounds[p] .. bounds[p + 1]; frames holds the
// number of candidate frames. Phonemes without an end boundary are left out.
std::vector<VowelStretch> vowelStretches(const IVec& codes, const IVec& bounds, int frames);

// Frames of the lag track: ceil(last boundary / 44), 0 without boundaries.
int pitchTrackLength(const IVec& bounds);

// The frame the search of a k-frame run starts from: the smallest value over the three rows
// of frames 0..k-10 (0..k-1 below 20 frames), the first in row-then-column order.
int stretchAnchor(const Mat& values);

// One pass of the search over n frames of costs (3 x n, frame 0 the anchor) and lags; out
// receives n lags.
void searchPass(const Mat& costs, const IMat& lags, IVec& out);

// The lags of one run from its 3 x k candidate values and lags (k lags in out).
void stretchLags(const Mat& values, const IMat& lags, IVec& out);

// Searches one run over the candidate matrices and writes its lags into the lag track
// w[start - 1 .. end - 1]. An unsearchable run does nothing.
void searchStretch(const Mat& values, const IMat& lags, const VowelStretch& stretch, Vec& w);

// Fills the lag track around the searched runs: held before the first and after the last,
// linear in between. Unsearchable runs are skipped; with none left, w is unchanged.
void fillContour(const std::vector<VowelStretch>& stretches, Vec& w);

// Zero-phase smoothing of the lag track, then every non-zero lag to Hz (11025 / lag).
// A track of 6 frames or fewer raises the zero-phase filter's length text.
void lagsToPitch(Vec& w);

// fillContour then lagsToPitch.
void finishPitchTrack(const std::vector<VowelStretch>& stretches, Vec& w);

// The whole contour in Hz, one value per 2-ms frame of the utterance; 0 throughout when the
// utterance has no vowel run. perStretch, when given, runs after each run's search.
void trackPitch(const Mat& values, const IMat& lags, const IVec& codes, const IVec& bounds,
                Vec& pitchHz, const std::function<void(const VowelStretch&)>& perStretch = nullptr);

}  // namespace lumerise
