// The level meter: 10 ms frames however the samples arrive, and the two measures of each.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "audio/LevelMeter.h"

namespace varnolt {

namespace {

std::vector<qint16> whiteNoise(double dbfs, int count) {
    std::vector<qint16> s(static_cast<size_t>(count));
    const double amplitude = 32768.0 * std::pow(10.0, dbfs / 20.0) * std::sqrt(3.0);
    uint32_t state = 99;
    for (qint16& x : s) {
        state = state * 1664525u + 1013904223u;
        x = qint16(std::lround(amplitude * (double(state >> 8) / double(1 << 24) * 2.0 - 1.0)));
    }
    return s;
}

TEST(LevelMeter, FramesDoNotDependOnHowTheStreamIsCut) {
    const std::vector<qint16> s = whiteNoise(-30.0, 441 * 7 + 100);
    const std::vector<LevelReading> whole = LevelMeter::measure(s.data(), qint64(s.size()));
    ASSERT_EQ(whole.size(), 7u);
    // Capture buffers of any size, down to single samples, give the same frames.
    for (const int piece : {1, 440, 4096}) {
        LevelMeter meter;
        std::vector<LevelReading> cut;
        for (size_t at = 0; at < s.size(); at += size_t(piece)) {
            const int n = int(std::min(s.size() - at, size_t(piece)));
            for (const LevelReading& f : meter.add(s.data() + at, n)) cut.push_back(f);
        }
        ASSERT_EQ(cut.size(), whole.size()) << piece;
        for (size_t i = 0; i < cut.size(); ++i) {
            EXPECT_EQ(cut[i].level, whole[i].level) << piece << " frame " << i;
            EXPECT_DOUBLE_EQ(cut[i].dbfs, whole[i].dbfs) << piece << " frame " << i;
        }
    }
}

std::vector<qint16> square(int amplitude, int count) {
    std::vector<qint16> s(static_cast<size_t>(count));
    for (size_t i = 0; i < s.size(); ++i) s[i] = qint16(i % 2 ? amplitude : -amplitude);
    return s;
}

TEST(LevelMeter, MeasuresLevelRmsAndPeak) {
    struct Case {
        const char* name;
        std::vector<qint16> samples;
        int level;  // of the last frame, within one unit
        double dbfs;
        int peak;  // -1: not checked
    } cases[] = {
        {"digital silence", std::vector<qint16>(882, 0), 0, LevelMeter::kSilenceDbfs, 0},
        // Every difference of a square of ±30 is 60, its RMS is 30.
        {"square of 30", square(30, 882), int(20.0 * std::log10(60.0 * 60.0)),
         20.0 * std::log10(30.0 / 32768.0), 30},
        // The unit the configured speech threshold is kept in: white noise at -60 dBFS is 66,
        // and every 10 dB more adds 20.
        {"white noise at -60 dBFS", whiteNoise(-60.0, 441 * 4), 66, -60.0, -1},
        {"white noise at -40 dBFS", whiteNoise(-40.0, 441 * 4), 106, -40.0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<LevelReading> frames =
            LevelMeter::measure(c.samples.data(), qint64(c.samples.size()));
        ASSERT_EQ(frames.size(), c.samples.size() / 441);
        EXPECT_NEAR(frames.back().level, c.level, 1);
        EXPECT_NEAR(frames.back().dbfs, c.dbfs, 0.5);
        if (c.peak >= 0) {
            EXPECT_EQ(frames.back().peak, c.peak);
        }
    }
}

}  // namespace

}  // namespace varnolt
