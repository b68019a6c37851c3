// A synthetic vowel with known formants for the formant tracker's tests.
//
// An impulse train at a constant fundamental goes through a glottal low-pass (a critically
// damped second-order resonator at 0 Hz), a first-difference lip radiation and a cascade of
// second-order formant resonators, at 44100 Hz, scaled to a fixed peak; a uniform noise floor
// 40 dB below the peak is added, as in a quiet recording. (A far cleaner signal is not more
// realistic: with nothing between the harmonics, linear prediction at the higher order spends
// poles on single harmonics.) Deterministic for a given seed.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "containers.h"

namespace lumerise::testing {

struct KlattFormant {
    double hz;
    double bandwidth;
};

struct KlattVowel {
    double f0 = 120.0;                   // fundamental, Hz
    std::vector<KlattFormant> formants;  // cascade, lowest first
    double seconds = 0.4;
    // When given (same count as formants), the formants glide linearly to these between
    // glideStart and glideEnd seconds, as in a diphthong, and stay there.
    std::vector<KlattFormant> target;
    double glideStart = 0.0, glideEnd = 0.0;
    double rate = 44100.0;
    double peak = 10000.0;  // peak amplitude of the result
    double noise = 100.0;   // noise floor, uniform in -noise..noise
    uint32_t seed = 11;
};

// Second-order resonator with unit gain at 0 Hz, applied in place; its frequency and bandwidth
// may change from sample to sample (at(i) gives them for sample i).
template <class At>
void klattResonate(std::vector<double>& x, double rate, At at) {
    const double pi = 3.14159265358979323846;
    const double T = 1.0 / rate;
    double y1 = 0.0, y2 = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const KlattFormant f = at(i);
        const double C = -std::exp(-2.0 * pi * f.bandwidth * T);
        const double B = 2.0 * std::exp(-pi * f.bandwidth * T) * std::cos(2.0 * pi * f.hz * T);
        const double A = 1.0 - B - C;
        const double y = A * x[i] + B * y1 + C * y2;
        y2 = y1;
        y1 = y;
        x[i] = y;
    }
}

inline Vec klattVowel(const KlattVowel& k) {
    const int n = static_cast<int>(k.seconds * k.rate);
    std::vector<double> x(static_cast<std::size_t>(n), 0.0);
    const double period = k.rate / k.f0;
    for (double t = 0.0; t < n; t += period) x[static_cast<std::size_t>(t)] = 1.0;

    klattResonate(x, k.rate, [](std::size_t) { return KlattFormant{0.0, 100.0}; });
    for (int i = n - 1; i > 0; --i) x[std::size_t(i)] -= x[std::size_t(i - 1)];
    const bool glide = k.target.size() == k.formants.size();
    for (std::size_t j = 0; j < k.formants.size(); ++j)
        klattResonate(x, k.rate, [&](std::size_t i) {
            const KlattFormant& a = k.formants[j];
            if (!glide) return a;
            const KlattFormant& b = k.target[j];
            const double t = i / k.rate;
            const double u = t <= k.glideStart ? 0.0
                             : t >= k.glideEnd ? 1.0
                                               : (t - k.glideStart) / (k.glideEnd - k.glideStart);
            return KlattFormant{a.hz + u * (b.hz - a.hz), a.bandwidth + u * (b.bandwidth - a.bandwidth)};
        });

    double top = 0.0;
    for (double v : x) top = std::fabs(v) > top ? std::fabs(v) : top;
    uint32_t state = 0x9E3779B9u ^ k.seed;
    Vec out(n);
    for (int i = 0; i < n; ++i) {
        state = state * 1664525u + 1013904223u;
        const double u = (state >> 8) / double(1u << 24) * 2.0 - 1.0;
        out[i] = (top > 0.0 ? x[std::size_t(i)] / top * k.peak : 0.0) + k.noise * u;
    }
    return out;
}

// Vowels of known quality: F1, F2, F3 with bandwidths, then a fixed F4 and F5 so that the
// prediction orders have real poles to spend (female formants about 15-20 % higher).
inline const std::vector<KlattFormant> kKlattIMale = {{270, 60}, {2290, 90}, {3010, 150}, {3500, 250}, {4500, 300}};
inline const std::vector<KlattFormant> kKlattAMale = {{730, 80}, {1090, 90}, {2440, 150}, {3500, 250}, {4500, 300}};
inline const std::vector<KlattFormant> kKlattUMale = {{300, 60}, {870, 80}, {2240, 150}, {3500, 250}, {4500, 300}};
inline const std::vector<KlattFormant> kKlattIFemale = {{310, 70}, {2700, 100}, {3300, 160}, {4100, 250}, {4900, 300}};
inline const std::vector<KlattFormant> kKlattAFemale = {{850, 90}, {1250, 100}, {2800, 160}, {4100, 250}, {4900, 300}};
inline const std::vector<KlattFormant> kKlattUFemale = {{350, 70}, {1010, 90}, {2650, 160}, {4100, 250}, {4900, 300}};

}  // namespace lumerise::testing
