// Voicing detection: how strongly each spectrogram frame of the utterance is voiced.
//
// Four features are combined by a small linear model of the gender's model set ("kVoicAll"):
// the frame's spectral shape scored against "kVoicFreq", the real-time processor's best
// normalised difference value and chosen lag at the same moment, and the frame's energy. The
// spectrogram (hop 128) and the real-time processor (hop 44) sample the same 22050 Hz signal on
// different grids, so their frame positions are merged, each merged position gets a score, and
// the scores are spread back over the samples, from which each spectrogram frame takes its value.
#pragma once

#include "containers.h"

namespace lumerise {

class LumeriseEngine;

// n: samples of the half-rate signal spect was made from; spect: F x 128 (getSpect); corr and
// voicingFrames: the real-time value and lag per 2-ms frame (C each); meanSp: the energy of each
// spectrogram frame (F). out receives F values (resized when needed); with the shipped models a
// value below 0 means voiced. Size mismatches raise before anything is computed.
void getVoicingData(const LumeriseEngine& engine, int n, const Mat& spect, const Vec& corr,
                    const IVec& voicingFrames, const Vec& meanSp, Vec& out);

}  // namespace lumerise
