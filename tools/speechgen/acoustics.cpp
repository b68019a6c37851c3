/*
 * Simulates a recording chain over synthetic speech. drawAcoustics turns an Rng and a set of
 * ranges into one Acoustics setting. applyAcoustics then applies it in a fixed order: room reverb
 * by FFT convolution with roomResponse, then microphone or loudspeaker colouring filters, then
 * peak normalisation over the speech span, then noise from makeNoise at a level set by the SNR,
 * then optional hard clipping. The room response and the noise are both seeded from the setting's
 * seed, so one setting always rebuilds the same output.
 */
#include "acoustics.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace varnolt::speechgen {

namespace {

using Complex = std::complex<double>;

// In-place iterative radix-2 FFT; n must be a power of two. inverse divides by n.
void fft(std::vector<Complex>& a, bool inverse) {
    const size_t n = a.size();
    // Bit-reversal permutation: j follows the bit-reversed value of i by adding with a reversed
    // carry, and swapping only when i < j swaps each pair once; for n = 8, i = 1 pairs with j = 4
    // and i = 3 with j = 6.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    // Every twiddle straight from its angle (no recurrence), so rounding does not build up.
    std::vector<Complex> twiddle(n / 2);
    for (size_t k = 0; k < n / 2; ++k) {
        const double ang = 2.0 * std::numbers::pi * static_cast<double>(k) /
                           static_cast<double>(n) * (inverse ? 1.0 : -1.0);
        twiddle[k] = Complex(std::cos(ang), std::sin(ang));
    }
    // Butterfly stages of length 2, 4, …, n; since step = n / len, twiddle[k * step] is the
    // len-point root, e.g. n = 8, len = 4 uses twiddle[0] and twiddle[2].
    for (size_t len = 2; len <= n; len <<= 1) {
        const size_t step = n / len;
        for (size_t i = 0; i < n; i += len) {
            for (size_t k = 0; k < len / 2; ++k) {
                const Complex u = a[i + k], v = a[i + k + len / 2] * twiddle[k * step];
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
    // Dividing by n only on the inverse makes a forward then inverse pass return the input, which
    // convolve relies on.
    if (inverse)
        for (Complex& v : a) v /= static_cast<double>(n);
}

// The mean is removed before measuring, so a DC drift (as in the leaky-integrated noise) does not
// count towards the level; a level at or below -300 dB is treated as silence and left unscaled
// rather than given a vast gain.
void scaleToLevel(std::vector<double>& x, double levelDb) {
    double mean = 0.0;
    for (double v : x) mean += v;
    if (!x.empty()) mean /= static_cast<double>(x.size());
    for (double& v : x) v -= mean;
    const double have = rmsDb(x, 0, x.size());
    if (have > -300.0) {
        const double g = dbToGain(levelDb - have);
        for (double& v : x) v *= g;
    }
}

// Uniform in the log of frequency, so each octave is equally likely: 200–400 Hz is drawn as often
// as 3500–7000 Hz.
double logUniform(Rng& rng, double lo, double hi) {
    return std::exp(rng.uniform(std::log(lo), std::log(hi)));
}

}  // namespace

Acoustics drawAcoustics(Rng& rng, const AcousticRanges& r) {
    Acoustics a;
    a.enabled = r.enabled;
    // The seed is taken first; applyAcoustics later uses it for the room response and, mixed, for
    // the noise.
    a.seed = rng.next();
    // Every draw below is made whatever is chosen, so the stream never shifts.
    const double formant = rng.uniform(r.formantLo, r.formantHi);
    const bool room = rng.uniform() < r.reverbChance;
    const double rt60 = rng.uniform(r.rt60Lo, r.rt60Hi);
    const double direct = rng.uniform(r.directLo, r.directHi);
    const double colourPick = rng.uniform();
    std::vector<PeakBand> bands(3);
    for (PeakBand& b : bands) {
        b.hz = logUniform(rng, 200.0, 7000.0);
        b.gainDb = rng.uniform(-7.0, 7.0);
        b.q = rng.uniform(0.7, 2.5);
    }
    // Truncating uniform times 3 gives 0, 1 or 2, so one to three of the three drawn bands are
    // kept.
    const int bandCount = 1 + static_cast<int>(rng.uniform() * 3.0);
    const double micHighPass = rng.uniform(50.0, 200.0);
    const double micLowPass = rng.uniform(6500.0, 11000.0);
    const bool micLowPassOn = rng.uniform() < 0.4;
    const double speakerHighPass = rng.uniform(280.0, 600.0);
    const double speakerPeakHz = logUniform(rng, 700.0, 3000.0);
    const double speakerPeakDb = rng.uniform(4.0, 10.0);
    const double speakerLowPass = rng.uniform(6000.0, 9500.0);
    // Most rooms hiss and rumble; the other kinds are rarer.
    const double noisePick = rng.uniform();
    static constexpr double kNoiseShare[kNoiseKinds] = {0.4, 0.1, 0.15, 0.1, 0.1, 0.15};
    int noise = 0;
    // Walks the cumulative shares until they pass noisePick: a pick of 0.45 passes 0.4, reaches
    // 0.5 and stops at kind 1; the noise + 1 bound stops at the last kind even if rounding leaves
    // the sum a hair under 1.
    for (double acc = kNoiseShare[0]; noise + 1 < kNoiseKinds && noisePick >= acc;)
        acc += kNoiseShare[++noise];
    const bool clip = rng.uniform() < r.clipChance;
    const double clipDb = rng.uniform(r.clipLo, r.clipHi);
    // A disabled setting returns only after every draw, so the caller's rng advances the same
    // amount either way; other fields keep their defaults.
    if (!r.enabled) return a;

    a.formantScale = formant;
    if (room) {
        a.rt60 = rt60;
        a.directDb = direct;
    }
    // The first speakerChance of the pick gives a loudspeaker, the next micChance a microphone,
    // and the rest no colouring at all.
    if (colourPick < r.speakerChance) {
        a.speaker = true;
        a.colourHighPassHz = speakerHighPass;
        a.colour.push_back({speakerPeakHz, speakerPeakDb, 2.5});
        a.colourLowPassHz = speakerLowPass;
    } else if (colourPick < r.speakerChance + r.micChance) {
        a.colourHighPassHz = micHighPass;
        a.colour.assign(bands.begin(), bands.begin() + bandCount);
        a.colourLowPassHz = micLowPassOn ? micLowPass : 0.0;
    }
    a.noise = static_cast<NoiseKind>(std::clamp(noise, 0, kNoiseKinds - 1));
    a.clipDb = clip ? clipDb : 0.0;
    return a;
}

// Rounds the scaled rate to the nearest 100 Hz, at least 100; 22050 × 1.1 = 24255 gives 24300. A
// scale of exactly 1 skips rounding, so 22050 is not turned into 22100.
int scaledRate(int rate, double scale) {
    if (scale == 1.0) return rate;
    const long long r = std::llround(rate * scale / 100.0) * 100;
    return static_cast<int>(std::max(100LL, r));
}

// Peaking filter with A = 10^(gain/40), so the gain at hz is A² (gainDb); hz is capped at 0.45 of
// the rate to keep w below Nyquist. All terms are divided by a0 so the run form needs no a0.
Biquad peaking(double hz, double gainDb, double q, double rate) {
    const double A = std::pow(10.0, gainDb / 40.0);
    const double w = 2.0 * std::numbers::pi * std::min(hz, 0.45 * rate) / rate;
    const double alpha = std::sin(w) / (2.0 * q);
    const double c = std::cos(w);
    const double a0 = 1.0 + alpha / A;
    Biquad b;
    b.b0 = (1.0 + alpha * A) / a0;
    b.b1 = -2.0 * c / a0;
    b.b2 = (1.0 - alpha * A) / a0;
    b.a1 = -2.0 * c / a0;
    b.a2 = (1.0 - alpha / A) / a0;
    return b;
}

std::vector<double> roomResponse(double rt60, double directDb, double rate, uint64_t seed) {
    Rng rng(seed);
    // Length is 1.2 × rt60 capped at 0.9 s, plus one so it is never empty; rt60 0.5 s at 16 kHz
    // gives 9601 taps.
    const size_t n = static_cast<size_t>(std::min(1.2 * rt60, 0.9) * rate) + 1;
    std::vector<double> h(n, 0.0);
    // Early reflections: walls and desk, 2-25 ms after the direct sound.
    std::vector<double> tail(n, 0.0);
    for (int k = 0; k < 6; ++k) {
        const auto at = static_cast<size_t>(rng.uniform(0.002, 0.025) * rate);
        const double amp = rng.uniform(0.2, 0.6) * (rng.uniform() < 0.5 ? -1.0 : 1.0);
        // A reflection drawn past a short response is dropped.
        if (at < n) tail[at] += amp;
    }
    // The diffuse tail: noise decaying by 60 dB over rt60, darker as it goes (a one-pole
    // low-pass whose pole moves towards 1 with time: walls absorb the highs first).
    const double decay = 6.907755 / rt60;  // ln(1000)
    double lp = 0.0;
    // The tail begins 5 ms in, after the direct sound.
    const size_t start = static_cast<size_t>(0.005 * rate);
    for (size_t i = start; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double pole = std::min(0.85, 0.2 + 0.9 * t / rt60);
        lp = pole * lp + (1.0 - pole) * rng.uniform(-1.0, 1.0);
        tail[i] += lp * std::exp(-decay * t) * 3.0;
    }
    double energy = 0.0;
    for (double v : tail) energy += v * v;
    // Scales the reflections and tail so their energy is 10^(-directDb/10) of the unit direct tap;
    // directDb 6 gives a tail energy of about 0.25. With no energy the gain is 0.
    const double g = energy > 0.0 ? std::sqrt(std::pow(10.0, -directDb / 10.0) / energy) : 0.0;
    for (size_t i = 0; i < n; ++i) h[i] = tail[i] * g;
    // The direct sound is added after scaling so the ratio above holds.
    h[0] += 1.0;
    return h;
}

std::vector<double> convolve(const std::vector<double>& x, const std::vector<double>& h) {
    // Empty input or response returns x unchanged.
    if (x.empty() || h.empty()) return x;
    size_t m = 1;
    while (m < x.size() + h.size()) m <<= 1;
    std::vector<Complex> a(m), b(m);
    for (size_t i = 0; i < x.size(); ++i) a[i] = x[i];
    for (size_t i = 0; i < h.size(); ++i) b[i] = h[i];
    fft(a, false);
    fft(b, false);
    for (size_t i = 0; i < m; ++i) a[i] *= b[i];
    fft(a, true);
    std::vector<double> out(x.size());
    for (size_t i = 0; i < x.size(); ++i) out[i] = a[i].real();
    return out;
}

std::vector<double> makeNoise(NoiseKind kind, size_t n, double levelDb, double rate, Rng& rng) {
    std::vector<double> out(n, 0.0);
    switch (kind) {
        case NoiseKind::Pink:
            // Pink noise comes back already at levelDb from pinkNoise and skips the scaleToLevel
            // below; each other kind builds a raw shape and is scaled at the end.
            return pinkNoise(n, levelDb, rng);
        case NoiseKind::White:
            for (double& v : out) v = rng.uniform(-1.0, 1.0);
            break;
        case NoiseKind::Brown: {
            // Integrated white noise with a slow leak (traffic, wind rumble).
            double s = 0.0;
            // The first 4096 samples are thrown away so the leaky integrator settles past its zero
            // start (its leak of 0.995 fades over about 200 samples).
            for (size_t i = 0; i < 4096 + n; ++i) {
                s = 0.995 * s + rng.uniform(-1.0, 1.0);
                if (i >= 4096) out[i - 4096] = s;
            }
            break;
        }
        case NoiseKind::Babble: {
            // Several distant talkers: speech-band noise, each with a syllable-rate envelope.
            for (int talker = 0; talker < 6; ++talker) {
                std::vector<double> v = pinkNoise(n, -20.0, rng);
                butterworthHighPass(rng.uniform(150.0, 300.0), rate).run(v);
                butterworthLowPass(rng.uniform(2500.0, 4000.0), rate).run(v);
                peaking(rng.uniform(400.0, 1500.0), 8.0, 1.5, rate).run(v);
                const double syllable = rng.uniform(3.0, 6.0);
                const double phase = rng.uniform(0.0, 2.0 * std::numbers::pi);
                double env = 0.0;
                for (size_t i = 0; i < n; ++i) {
                    const double t = static_cast<double>(i) / rate;
                    // A rectified sine at the syllable rate, roughened by slow noise.
                    env = 0.9995 * env + 0.0005 * rng.uniform(0.0, 2.0);
                    const double s = std::max(0.0, std::sin(2.0 * std::numbers::pi * syllable * t + phase));
                    out[i] += v[i] * (0.15 + s * env);
                }
            }
            break;
        }
        case NoiseKind::Hum: {
            // Mains hum with its harmonics over a little hiss.
            const double mains = rng.uniform() < 0.5 ? 50.0 : 60.0;
            double phases[8];
            for (double& p : phases) p = rng.uniform(0.0, 2.0 * std::numbers::pi);
            const std::vector<double> hiss = pinkNoise(n, -35.0, rng);
            for (size_t i = 0; i < n; ++i) {
                const double t = static_cast<double>(i) / rate;
                double v = 0.0;
                for (int k = 1; k <= 8; ++k)
                    v += std::sin(2.0 * std::numbers::pi * mains * k * t + phases[k - 1]) /
                         (k % 2 ? k : 2.0 * k);
                out[i] = 0.1 * v + hiss[i];
            }
            break;
        }
        case NoiseKind::Fan: {
            // A computer fan: low-passed noise with a blade tone.
            for (double& v : out) v = rng.uniform(-1.0, 1.0);
            const double corner = rng.uniform(600.0, 2000.0);
            butterworthLowPass(corner, rate).run(out);
            // The same low-pass run twice doubles the roll-off past the corner.
            butterworthLowPass(corner, rate).run(out);
            const double blade = rng.uniform(90.0, 300.0);
            const double phase = rng.uniform(0.0, 2.0 * std::numbers::pi);
            double rms = 0.0;
            for (double v : out) rms += v * v;
            // The blade tone is set to half the RMS of the filtered noise; n = 0 gives rms 0.
            rms = n > 0 ? std::sqrt(rms / static_cast<double>(n)) : 0.0;
            for (size_t i = 0; i < n; ++i)
                out[i] += 0.5 * rms *
                          std::sin(2.0 * std::numbers::pi * blade * static_cast<double>(i) / rate + phase);
            break;
        }
    }
    scaleToLevel(out, levelDb);
    return out;
}

void applyAcoustics(std::vector<double>& x, const Acoustics& a, double peakDb, double snrDb,
                    double rate, size_t speechBegin, size_t speechEnd, double& speechRmsDb,
                    double& noiseDb) {
    // The order matters: reverb and colouring come before normalisation so peakDb holds after
    // filtering; noise is set from the normalised speech so snrDb holds; clipping comes last so
    // the noise is clipped too.
    if (a.rt60 > 0.0) x = convolve(x, roomResponse(a.rt60, a.directDb, rate, a.seed));
    if (a.colourHighPassHz > 0.0) {
        butterworthHighPass(a.colourHighPassHz, rate).run(x);
        if (a.speaker) butterworthHighPass(a.colourHighPassHz, rate).run(x);
    }
    for (const PeakBand& b : a.colour) peaking(b.hz, b.gainDb, b.q, rate).run(x);
    if (a.colourLowPassHz > 0.0) butterworthLowPass(a.colourLowPassHz, rate).run(x);

    double peak = 0.0;
    // The peak is taken only inside the speech span, bounded by x's length, so peakDb sets the
    // speech level; a zero peak leaves x unscaled.
    for (size_t i = speechBegin; i < std::min(speechEnd, x.size()); ++i)
        peak = std::max(peak, std::fabs(x[i]));
    if (peak > 0.0) {
        const double g = dbToGain(peakDb) / peak;
        for (double& v : x) v *= g;
    }
    speechRmsDb = rmsDb(x, speechBegin, speechEnd);
    noiseDb = speechRmsDb - snrDb;
    // A stream separate from the room response's, derived from the same seed, so the noise is
    // reproducible yet not correlated with the reverb draws.
    Rng rng(mixSeed(a.seed, 0x6e6f697365ULL));
    const std::vector<double> noise = makeNoise(a.noise, x.size(), noiseDb, rate, rng);
    for (size_t i = 0; i < x.size(); ++i) x[i] += noise[i];

    if (a.clipDb > 0.0) {
        // Driven past full scale and cut hard, as an input stage set too hot does.
        double top = 0.0;
        for (double v : x) top = std::max(top, std::fabs(v));
        if (top > 0.0) {
            // Scales the loudest sample to clipDb above full scale, then cuts at 32767/32768, the
            // largest 16-bit value; clipDb 6 lifts the top to about 2, so everything above about 1
            // is flattened.
            const double g = dbToGain(a.clipDb) / top;
            const double limit = 32767.0 / 32768.0;
            for (double& v : x) v = std::clamp(v * g, -limit, limit);
        }
    }
}

}  // namespace varnolt::speechgen
