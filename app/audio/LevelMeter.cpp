/*
 * Accumulates squares, squared neighbour differences and the peak sample by sample. Each time 441
 * samples have been added it emits a reading and starts the sums afresh.
 */
#include "audio/LevelMeter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace varnolt {

std::vector<LevelReading> LevelMeter::add(const qint16* samples, int count) {
    std::vector<LevelReading> frames;
    if (!samples || count <= 0) return frames;
    frames.reserve(size_t(count / kFrameSamples + 1));
    for (int i = 0; i < count; ++i) {
        const int x = samples[i];
        // m_previous survives between calls, so the first difference of a buffer is taken against
        // the last sample of the buffer before it.
        const double d = double(x - m_previous);
        m_sumSquares += double(x) * x;
        m_sumDifferences += d * d;
        m_peak = std::max(m_peak, std::abs(x));
        m_previous = x;
        if (++m_count < kFrameSamples) continue;
        LevelReading frame;
        const double differences = m_sumDifferences / kFrameSamples;
        frame.level = differences > 0.0 ? int(std::trunc(20.0 * std::log10(differences))) : 0;
        const double meanSquare = m_sumSquares / kFrameSamples;
        frame.dbfs =
            meanSquare > 0.0
                ? std::max(kSilenceDbfs, 10.0 * std::log10(meanSquare / (32768.0 * 32768.0)))
                : kSilenceDbfs;
        frame.peak = m_peak;
        frames.push_back(frame);
        m_sumSquares = m_sumDifferences = 0.0;
        m_count = 0;
        m_peak = 0;
    }
    return frames;
}

void LevelMeter::reset() {
    *this = LevelMeter();
}

std::vector<LevelReading> LevelMeter::measure(const qint16* samples, qint64 count) {
    LevelMeter meter;
    std::vector<LevelReading> frames;
    // Fed in pieces of 2^20 samples because add takes an int count; the single meter keeps frames
    // whole across the pieces.
    for (qint64 at = 0; at < count; at += 1 << 20) {
        const int n = int(std::min<qint64>(count - at, 1 << 20));
        std::vector<LevelReading> part = meter.add(samples + at, n);
        frames.insert(frames.end(), part.begin(), part.end());
    }
    return frames;
}

}  // namespace varnolt
