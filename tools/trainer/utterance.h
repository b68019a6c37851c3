// One training utterance prepared exactly as the engine prepares a learner's utterance: the
// same cut, normalisation, filters, spectrogram, mel frames and real-time pitch data, all made by
// the engine's and the real-time processor's own functions. The cut comes from the engine's own
// word detection, as the pipeline makes it (or, before the models word detection needs exist,
// from the labels); the labels stay the truth for the frames inside the cut.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "containers.h"

namespace lumerise {
class LumeriseEngine;
}

namespace varnolt::trainer {

// One phoneme of the utterance in samples of the cut utterance (44.1 kHz).
struct Segment {
    int code = 0;
    int start = 0, end = 0;
};

struct Prepared {
    bool ok = false;
    std::string error;
    int cutStart = 0;              // the recording's sample where the cut begins
    // The voiced stretch word detection found, in units of 4 samples from the cut's start (as
    // the engine hands it to the phoneme analysis); 0 and 0 for a cut by the labels.
    int voicedStart = 0, voicedEnd = 0;
    std::vector<Segment> segs;     // the word's phonemes, contiguous
    lumerise::Vec h;               // the cut, peak-normalised, high-passed utterance
    lumerise::Vec mel;             // the cut equal-loudness-normalised utterance
    lumerise::Vec half;            // h at the half rate
    lumerise::Mat spect;           // log spectrogram relative to its loudest frame (F x 128)
    lumerise::Vec energy;          // log frame energy relative to the loudest frame (F)
    lumerise::Mat mel8, mel8corr;  // 8 kHz-band mel frames (normalised; headset-corrected)
    lumerise::Vec loudMel;         // ear loudness per mel frame above its minimum
    lumerise::Vec earLoud;         // ear loudness per 10 ms
    lumerise::Vec frameValues;     // real-time data over the utterance
    lumerise::IVec frameLags;
    lumerise::Mat candValues;
    lumerise::IMat candLags;
};

// A label as the trainer needs it: sample range in the recording and phoneme code.
struct PhoneLabel {
    int64_t start = 0, end = 0;
    int code = 0;
};

// Where the utterance is cut: around the labelled phonemes with the margin word detection
// usually leaves, or where the engine's word detection puts it (the engine must then also hold
// the average spectra, avgArray, that detection reads for some first phonemes).
enum class Cut { Labels, WordDetection };

// Prepares the utterance. The engine must hold the filters (hpf44K2K, EarLoudness,
// freqCorFine). Raises nothing: a failure (word detection among them) comes back with ok false
// and the reason. With word detection the labelled phonemes are moved with the cut and clipped
// to it; a phoneme wholly outside it is left out.
Prepared prepareUtterance(const lumerise::LumeriseEngine& engine, const std::vector<int16_t>& pcm,
                          const std::vector<PhoneLabel>& labels, bool male, Cut cut = Cut::Labels);

// Centre of mel frame i (0-based) and of spectrogram frame j, in samples of the cut utterance.
double melFrameCentre(int i);
double spectFrameCentre(int j);

// Voicing value per mel frame from the per-spectrogram-frame values: the nearest spectrogram
// frame (the engine's phoneme driver maps them the same way).
lumerise::Vec voicingPerMelFrame(const lumerise::Vec& specVoicing, int melFrames);

// The voicing values of the utterance per spectrogram frame, with the engine's voicing models.
lumerise::Vec spectVoicing(const lumerise::LumeriseEngine& engine, const Prepared& p);

}  // namespace varnolt::trainer
