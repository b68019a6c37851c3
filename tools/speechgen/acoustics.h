// What lies between a speaker and the engine besides the voice: a vocal tract of another length,
// the room, the microphone or a small loudspeaker, background noise of several kinds, the level
// and slight clipping. The training speech is widened with these so that the models meet what a
// microphone delivers, not only one synthesiser's clean output.
//
// Everything is drawn from a seeded source and computed in plain double arithmetic in a fixed
// order, so the same parameters give the same bits. Nothing here moves the speech in time
// except the formant scaling, which the generator applies as a change of the sample rate it
// assumes for the synthesiser (so the labels move with the audio); the reverberation's tail
// runs into the padding after the speech, as a room's does.
#pragma once

#include <cstdint>
#include <vector>

#include "audio.h"

namespace varnolt::speechgen {

enum class NoiseKind { Pink, White, Brown, Babble, Hum, Fan };
inline constexpr int kNoiseKinds = 6;

// One peaking band of a colouring (a microphone's or a loudspeaker's response).
struct PeakBand {
    double hz = 1000.0, gainDb = 0.0, q = 1.0;
};

// The ranges the acoustic variation draws from. enabled false leaves every utterance as the
// plain variation makes it (the evaluation's recordings are made that way).
struct AcousticRanges {
    bool enabled = false;
    // Formant scale (1 = the voice's own; above 1 a shorter vocal tract). The synthesiser's
    // pitch is corrected by the inverse, so the pitch stays where the plain variation put it.
    double formantLo = 1.0, formantHi = 1.0;
    // The pitch the listener hears, as a factor of the voice's own (after the scaling): 1 keeps
    // the voice's register; a copy meant for the other gender's models moves it there.
    double pitchTarget = 1.0;
    double reverbChance = 0.5;
    double rt60Lo = 0.15, rt60Hi = 0.7;          // s
    double directLo = -2.0, directHi = 12.0;     // direct-to-reverberant energy, dB
    double micChance = 0.6;                      // a coloured microphone response
    double speakerChance = 0.2;                  // played through a small loudspeaker first
    double snrLo = 10.0, snrHi = 40.0;           // dB, speech RMS over noise RMS
    double peakLo = -25.0, peakHi = -1.0;        // dBFS before clipping
    double clipChance = 0.1;
    double clipLo = 0.5, clipHi = 4.0;           // dB driven over full scale
};

struct Acoustics {
    bool enabled = false;
    double formantScale = 1.0;
    double rt60 = 0.0;                 // 0: no room
    double directDb = 0.0;
    std::vector<PeakBand> colour;      // microphone or loudspeaker bands, in order
    double colourHighPassHz = 0.0;     // 0: none
    double colourLowPassHz = 0.0;      // 0: none
    bool speaker = false;              // the loudspeaker's steep bass cut (two sections)
    NoiseKind noise = NoiseKind::Pink;
    double clipDb = 0.0;               // 0: no clipping
    uint64_t seed = 0;                 // room and noise
};

// Draws the acoustic setting from rng (a fixed number of draws whatever is chosen, so one
// choice never shifts the others).
Acoustics drawAcoustics(Rng& rng, const AcousticRanges& ranges);

// The rate the synthesiser's samples are taken at so that the formants move by scale: the
// samples are read scale times faster, rounded to a multiple of 100 Hz so the resampler keeps
// a small table. scale 1 gives rate itself.
int scaledRate(int rate, double scale);

// The RBJ peaking biquad.
Biquad peaking(double hz, double gainDb, double q, double rate);

// A synthetic room impulse response at rate: the direct sound (1 at 0), a few early
// reflections, and a decaying, darkening noise tail whose energy lies directDb below the direct
// sound's; length 1.2 rt60 at most 0.9 s.
std::vector<double> roomResponse(double rt60, double directDb, double rate, uint64_t seed);

// The linear convolution of x with h, cut to the length of x (the tail beyond is dropped).
std::vector<double> convolve(const std::vector<double>& x, const std::vector<double>& h);

// n samples of noise of the kind with an RMS of exactly levelDb.
std::vector<double> makeNoise(NoiseKind kind, size_t n, double levelDb, double rate, Rng& rng);

// Room, colouring, level, noise and clipping on padded speech (in place). speechBegin and
// speechEnd bound the phonemes in x; peakDb is the level before clipping, snrDb the noise level
// under the speech's RMS there. Returns the noise level in noiseDb and the speech level in
// speechRmsDb (both measured before clipping).
void applyAcoustics(std::vector<double>& x, const Acoustics& a, double peakDb, double snrDb,
                    double rate, size_t speechBegin, size_t speechEnd, double& speechRmsDb,
                    double& noiseDb);

}  // namespace varnolt::speechgen
