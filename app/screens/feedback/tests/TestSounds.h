// Made-up recordings for the recorder's tests, at 44100 Hz: a room's white noise and a voiced
// sound (a 150 Hz buzz with harmonics up to 5 kHz falling as 1/sqrt(k), which measures about 116
// in the recorder's level unit at -20 dBFS, as the synthetic voices do), each at an RMS level in
// dBFS.
#pragma once

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace varnolt::testsounds {

constexpr int kRate = 44100;

inline size_t samplesOf(int ms) {
    return size_t(qint64(kRate) * ms / 1000);
}

inline double amplitudeOf(double dbfs) {
    return 32768.0 * std::pow(10.0, dbfs / 20.0);
}

inline std::vector<qint16> room(double dbfs, int ms, uint32_t seed = 7) {
    std::vector<qint16> s(samplesOf(ms));
    if (dbfs <= -100.0) return s;
    const double amplitude = amplitudeOf(dbfs) * std::sqrt(3.0);
    for (qint16& x : s) {
        seed = seed * 1664525u + 1013904223u;
        x = qint16(std::lround(amplitude * (double(seed >> 8) / double(1 << 24) * 2.0 - 1.0)));
    }
    return s;
}

// The buzz, scaled by gain after the level is set; gain over 1 overdrives it into clipping.
inline std::vector<qint16> voice(double dbfs, int ms, double gain = 1.0) {
    const size_t n = samplesOf(ms);
    std::vector<double> v(n);
    double sumSquares = 0.0;
    for (size_t i = 0; i < n; ++i) {
        double x = 0.0;
        for (int k = 1; k <= 33; ++k)
            x += std::sin(2.0 * M_PI * 150.0 * k * double(i) / kRate) / std::sqrt(double(k));
        v[i] = x;
        sumSquares += x * x;
    }
    const double scale = n ? amplitudeOf(dbfs) / std::sqrt(sumSquares / double(n)) * gain : 0.0;
    std::vector<qint16> s(n);
    for (size_t i = 0; i < n; ++i)
        s[i] = qint16(std::clamp(std::lround(v[i] * scale), -32768L, 32767L));
    return s;
}

// The sum of two sounds of the same length (the room under the voice).
inline std::vector<qint16> mix(const std::vector<qint16>& a, const std::vector<qint16>& b) {
    std::vector<qint16> s(std::max(a.size(), b.size()));
    for (size_t i = 0; i < s.size(); ++i) {
        const long x = (i < a.size() ? a[i] : 0) + (i < b.size() ? b[i] : 0);
        s[i] = qint16(std::clamp(x, -32768L, 32767L));
    }
    return s;
}

inline std::vector<qint16> join(std::initializer_list<std::vector<qint16>> parts) {
    std::vector<qint16> s;
    for (const std::vector<qint16>& p : parts) s.insert(s.end(), p.begin(), p.end());
    return s;
}

}  // namespace varnolt::testsounds
