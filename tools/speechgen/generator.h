// One labelled training utterance: espeak-ng speech at 44.1 kHz with padding, a noise floor and
// seeded variation, and its phoneme labels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "acoustics.h"
#include "espeak_voice.h"
#include "labels.h"

namespace varnolt::speechgen {

inline constexpr int kOutputRate = 44100;

// The ranges the variation draws from (uniformly). With enabled false every utterance is said
// with the voice's defaults, peak at -3 dBFS, no filtering, and only the fixed noise floor.
struct Variation {
    bool enabled = true;
    int pitchLo = 35, pitchHi = 65;     // espeak base pitch, 50 = the voice's own
    int rangeLo = 35, rangeHi = 75;     // espeak pitch range, 50 = the voice's own
    int rateLo = 140, rateHi = 210;     // words per minute, 175 = espeak's default
    double peakLo = -15, peakHi = -3;   // speech peak, dBFS
    double snrLo = 15, snrHi = 50;      // speech RMS over noise RMS, dB
    double tiltLo = -4, tiltHi = 2;     // high-shelf gain above about 2 kHz, dB
    double highPassLo = 40, highPassHi = 120;  // Hz, always applied
    double lowPassChance = 0.3;         // share of utterances band-limited by a low-pass
    double lowPassLo = 5000, lowPassHi = 9000;  // Hz
};

struct Options {
    Variation variation;
    double paddingSeconds = 0.3;
    double noiseFloorDb = -54.0;   // the noise level without variation
    double lowestNoiseDb = -75.0;  // with variation the noise follows the SNR, never below this
    // Room, microphone, noise kinds, clipping and formant scaling (off unless enabled); when on,
    // its SNR and level ranges replace the plain variation's.
    AcousticRanges acoustics;
};

// Everything that decides one utterance besides its text.
struct UtteranceParams {
    SynthSettings synth;
    double peakDb = -3.0;
    double snrDb = 0.0;       // 0 = the fixed noise floor
    double tiltDb = 0.0;
    double highPassHz = 0.0;  // 0 = none
    double lowPassHz = 0.0;   // 0 = none
    uint64_t noiseSeed = 0;
    Acoustics room;           // the acoustic variation (room.enabled false: none)
};

// The rate the synthesiser's samples are read at: its own, or moved by the formant scale.
int assumedRate(int synthRate, const UtteranceParams& params);

// The parameters of take `take` of text by voice under seed: a function of those alone, so
// adding voices or words does not change the other utterances.
UtteranceParams drawParams(uint64_t seed, const std::string& voice, const std::string& text,
                           int take, const Options& options);

struct Utterance {
    std::vector<int16_t> pcm;       // 44.1 kHz mono
    std::vector<Label> labels;      // in pcm samples
    std::vector<SynthEvent> events; // as the synthesiser reported them
    std::string transcript;         // the synthesiser's transcription, with stress marks
    int synthRate = 0;
    int64_t synthSamples = 0;
    Gender gender = Gender::Unknown;
    std::vector<std::string> unknown;
    int shortLabels = 0;            // phonemes (not pauses) under 10 ms: suspect timing
    double speechRmsDb = 0.0;       // RMS of the speech part before the noise is added
    double noiseDb = 0.0;           // RMS of the added noise
};

// Says text and post-processes it. Raises SynthError when espeak-ng fails.
Utterance makeUtterance(const std::string& text, const UtteranceParams& params,
                        const Options& options);

// The post-processing alone, on speech at inRate: resample to 44.1 kHz, filter, set the level,
// pad, add pink noise. Returns the noise level used in noiseDb and the speech level in
// speechRmsDb; padding is the number of samples added at each end.
std::vector<double> postProcess(const std::vector<int16_t>& speech, int inRate,
                                const UtteranceParams& params, const Options& options,
                                int64_t speechBegin, int64_t speechEnd, double& speechRmsDb,
                                double& noiseDb);

int64_t paddingSamples(const Options& options);

}  // namespace varnolt::speechgen
