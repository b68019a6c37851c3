// Synthetic 44100 Hz 16-bit test signals of known pitch.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace corvane::testing {

inline constexpr double kRate = 44100.0;

inline int16_t toSample(double v) {
    if (v > 32767.0) v = 32767.0;
    if (v < -32768.0) v = -32768.0;
    return static_cast<int16_t>(v);
}

// A sum of harmonics of a fundamental that moves linearly from hz0 to hz1, amplitude a / k for
// harmonic k. harmonics = 1 gives a pure tone.
inline std::vector<int16_t> glide(double hz0, double hz1, double seconds, int harmonics = 1,
                                  double amplitude = 12000.0) {
    const auto n = static_cast<size_t>(seconds * kRate);
    std::vector<int16_t> s(n);
    for (size_t i = 0; i < n; ++i) {
        const double t = i / kRate;
        const double phase =
            2.0 * std::numbers::pi * (hz0 * t + (hz1 - hz0) * t * t / (2.0 * seconds));
        double v = 0.0;
        for (int k = 1; k <= harmonics; ++k) v += amplitude / k * std::sin(k * phase);
        s[i] = toSample(v);
    }
    return s;
}

inline std::vector<int16_t> tone(double hz, double seconds, int harmonics = 1) {
    return glide(hz, hz, seconds, harmonics);
}

// The pitch of glide(hz0, hz1, seconds) at sample position i.
inline double glidePitch(double hz0, double hz1, double seconds, double i) {
    return hz0 + (hz1 - hz0) * (i / kRate) / seconds;
}

// Overwrites every sample the decimation skips (positions not a multiple of 4) with loud
// deterministic noise: only an in-phase decimation still sees the original signal.
inline void poisonSkippedSamples(std::vector<int16_t>& s) {
    uint32_t state = 12345u;
    for (size_t i = 0; i < s.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        if (i % 4 != 0) s[i] = static_cast<int16_t>(static_cast<int32_t>(state >> 16) - 32768);
    }
}

}  // namespace corvane::testing
