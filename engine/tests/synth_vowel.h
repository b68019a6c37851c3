// Synthetic vowels of known pitch for tests, benchmarks and accuracy reports.
//
// A Rosenberg glottal pulse train whose fundamental follows a straight line from f0Start to
// f0End runs through a cascade of second-order formant resonators and a first-difference lip
// radiation, at 44100 Hz. The voiced part fades in and out over a few milliseconds and sits
// between stretches of a low, deterministic noise floor (digital silence would give the
// loudness track minus-infinity frames). Everything is deterministic.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace lumerise::synth {

inline constexpr double kSynthRate = 44100.0;

struct Formant {
    double hz;
    double bandwidth;
};

// A few vowel qualities, male and female (female formants about 15 % higher).
inline const std::vector<Formant> kVowelA = {{730, 90}, {1090, 110}, {2440, 170}, {3400, 250}};
inline const std::vector<Formant> kVowelI = {{270, 60}, {2290, 100}, {3010, 170}, {3700, 250}};
inline const std::vector<Formant> kVowelU = {{300, 60}, {870, 80}, {2240, 170}, {3300, 250}};
inline const std::vector<Formant> kVowelAFemale = {
    {850, 100}, {1220, 120}, {2810, 180}, {3900, 250}};
inline const std::vector<Formant> kVowelIFemale = {
    {310, 70}, {2790, 110}, {3310, 180}, {4200, 250}};
inline const std::vector<Formant> kVowelUFemale = {{370, 70}, {950, 90}, {2670, 180}, {3800, 250}};

struct VowelSpec {
    double f0Start = 120.0;  // Hz at the start of the voiced part
    double f0End = 120.0;    // Hz at its end, linear in time in between
    double voiced = 0.5;     // seconds of voicing
    double lead = 0.15;      // seconds of noise floor before the voicing
    double tail = 0.15;      // and after it
    std::vector<Formant> formants = kVowelA;
    double peak = 12000.0;  // peak amplitude of the voiced part
    double noise = 4.0;     // noise floor amplitude (uniform, +-noise)
    double ramp = 0.01;     // fade-in and fade-out of the voicing, seconds
    // Cycle-to-cycle variation as in a natural voice: each period's length is scaled by
    // 1 + jitter x u and its pulse by 1 + shimmer x u, u uniform in -1..1 (seeded). Without it
    // the signal is exactly periodic.
    double jitter = 0.0;
    double shimmer = 0.0;
    uint32_t seed = 1;
};

// Fundamental of the vowel described at t seconds from the start of its signal; 0 outside the voicing.
inline double vowelPitchAt(const VowelSpec& v, double t) {
    const double u = t - v.lead;
    if (u < 0.0 || u > v.voiced) return 0.0;
    return v.f0Start + (v.f0End - v.f0Start) * u / v.voiced;
}

// One Rosenberg pulse at phase p (0..1 of a period): a raised-cosine opening over 40 % of the
// period, a quarter-cosine closing over 16 %, closed for the rest.
inline double rosenbergPulse(double p) {
    constexpr double open = 0.40, close = 0.16;
    if (p < open) return 0.5 * (1.0 - std::cos(std::numbers::pi * p / open));
    if (p < open + close) return std::cos(0.5 * std::numbers::pi * (p - open) / close);
    return 0.0;
}

inline std::vector<int16_t> synthVowel(const VowelSpec& v) {
    const auto nLead = static_cast<size_t>(v.lead * kSynthRate);
    const auto nVoiced = static_cast<size_t>(v.voiced * kSynthRate);
    const auto nTail = static_cast<size_t>(v.tail * kSynthRate);
    const size_t n = nLead + nVoiced + nTail;

    uint32_t state = 2463534242u ^ (v.seed * 2654435761u);
    auto uniform = [&state] {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) / double(1u << 24) * 2.0 - 1.0;
    };

    // The voiced part, unscaled: the pulse phase advances by the contour's frequency, each
    // period stretched and scaled by its own variation.
    std::vector<double> x(nVoiced, 0.0);
    double phase = 0.0;
    double stretch = 1.0 + v.jitter * uniform();
    double level = 1.0 + v.shimmer * uniform();
    for (size_t i = 0; i < nVoiced; ++i) {
        x[i] = level * rosenbergPulse(phase);
        const double t = (i + 0.5) / kSynthRate;
        const double f = v.f0Start + (v.f0End - v.f0Start) * t / v.voiced;
        phase += f / kSynthRate / stretch;
        if (phase >= 1.0) {
            phase -= 1.0;
            stretch = 1.0 + v.jitter * uniform();
            level = 1.0 + v.shimmer * uniform();
        }
    }
    for (const Formant& f : v.formants) {
        const double c = -std::exp(-2.0 * std::numbers::pi * f.bandwidth / kSynthRate);
        const double b = 2.0 * std::exp(-std::numbers::pi * f.bandwidth / kSynthRate) *
                         std::cos(2.0 * std::numbers::pi * f.hz / kSynthRate);
        const double a = 1.0 - b - c;
        double y1 = 0.0, y2 = 0.0;
        for (size_t i = 0; i < nVoiced; ++i) {
            const double y = a * x[i] + b * y1 + c * y2;
            y2 = y1;
            y1 = y;
            x[i] = y;
        }
    }
    double prev = 0.0, peak = 0.0;
    for (size_t i = 0; i < nVoiced; ++i) {
        const double d = x[i] - prev;  // lip radiation
        prev = x[i];
        x[i] = d;
        const double t = i / kSynthRate;
        const double fromEnd = (nVoiced - 1 - i) / kSynthRate;
        const double edge = std::fmin(t, fromEnd);
        if (edge < v.ramp) x[i] *= 0.5 * (1.0 - std::cos(std::numbers::pi * edge / v.ramp));
        peak = std::fmax(peak, std::fabs(x[i]));
    }
    const double gain = peak > 0.0 ? v.peak / peak : 0.0;

    std::vector<int16_t> s(n);
    for (size_t i = 0; i < n; ++i) {
        double val = v.noise * uniform();
        if (i >= nLead && i < nLead + nVoiced) val += gain * x[i - nLead];
        val = std::round(val);
        if (val > 32767.0) val = 32767.0;
        if (val < -32768.0) val = -32768.0;
        s[i] = static_cast<int16_t>(val);
    }
    return s;
}

// Concatenated vowels (each with its own lead and tail) and the start of each, in samples.
inline std::vector<int16_t> synthSequence(const std::vector<VowelSpec>& vowels,
                                          std::vector<size_t>* starts = nullptr) {
    std::vector<int16_t> out;
    for (const VowelSpec& v : vowels) {
        if (starts) starts->push_back(out.size());
        const std::vector<int16_t> s = synthVowel(v);
        out.insert(out.end(), s.begin(), s.end());
    }
    return out;
}

// The time (seconds from the start of the recording) that the real-time processor's 2-ms
// frame h mostly describes: its 110-sample window at 11025 Hz starts at 22 h, the processor's
// linear-phase low-pass reads 21 samples ahead, and the difference function reaches one period
// beyond the window. lag is the period in 11025-Hz samples.
inline double corvaneFrameTime(int h, double lag) {
    return (22.0 * h + 21.0 + 55.0 + 0.5 * lag) / 11025.0;
}

// The true fundamental of a vowel at real-time frame h; 0 outside its voicing.
inline double vowelPitchAtFrame(const VowelSpec& v, int h) {
    double f = vowelPitchAt(v, corvaneFrameTime(h, 100.0));
    if (f > 0.0) f = vowelPitchAt(v, corvaneFrameTime(h, 11025.0 / f));
    return f;
}

}  // namespace lumerise::synth
