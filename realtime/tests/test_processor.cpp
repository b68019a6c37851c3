// The processor core: frame arithmetic, candidate choice, decimation, streaming and pitch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "processor.h"
#include "signals.h"

namespace corvane {
namespace {

using testing::glide;
using testing::glidePitch;
using testing::poisonSkippedSamples;
using testing::tone;

// ---------------------------------------------------------------------------------------------
// Frame counts

TEST(CorvaneFrames, FrameCountOfCapacity) {
    struct Case {
        int32_t rate, capacity, frames;
    } cases[] = {
        {44100, 44100, 490},      // one second
        {44100, 749700, 8490},    // the 17-s recording limit
        {44100, 3000000, 34003},  // capacity x 1000 no longer fits 32 bits
        {44100, 1323, 5},         // 30 ms
        {44100, 926, 0},          // 20.99 ms truncates to 20: exactly the 10 frames taken off
        {44100, 500, 0},          // shorter than the 10 frames taken off
        {0, 44100, 0},            // no rate
        {44100, -5, 0},           // no capacity
    };
    for (const auto& c : cases)
        EXPECT_EQ(frameCountFor(c.rate, c.capacity), c.frames) << c.rate << " " << c.capacity;
}

TEST(CorvaneFrames, FramesAvailableFloorsAndCaps) {
    struct Case {
        int64_t decimated;
        int frameCount, expected;
    } cases[] = {
        {11025, 490, 482},  // one second of audio
        {11025, 100, 100},  // capped by the frame count
        {432, 490, 1},      // 22 beyond the margin: one frame
        {431, 490, 0},      // one sample short
        {410, 490, 0},      // the margin alone
        {409, 490, -1},     // floor, not truncation
        {0, 490, -19},      // nothing decimated
    };
    for (const auto& c : cases)
        EXPECT_EQ(framesAvailable(c.decimated, c.frameCount), c.expected) << c.decimated;
}

// ---------------------------------------------------------------------------------------------
// Candidate choice from a given normalised difference function

// Strictly rising, so it has no local minimum of its own; dn[j] = base + 0.001 j.
Normalised rising(double base = 1.0) {
    Normalised dn;
    for (int j = 0; j <= kMaxLag; ++j) dn[j] = base + 0.001 * j;
    return dn;
}

struct Dip {
    int lag;
    double value;
};

struct PickCase {
    const char* name;
    std::vector<Dip> dips;
    double value;
    int lag;
    double candidates[6];
    double base = 1.0;  // the baseline is base + 0.001 j
};

void PrintTo(const PickCase& c, std::ostream* os) {
    *os << c.name;
}

class CorvanePick : public ::testing::TestWithParam<PickCase> {};

TEST_P(CorvanePick, ValueLagAndRankedCandidates) {
    const PickCase& c = GetParam();
    Normalised dn = rising(c.base);
    for (const Dip& d : c.dips) dn[d.lag] = d.value;
    const FrameResult r = pickCandidates(dn);
    EXPECT_DOUBLE_EQ(r.value, c.value);
    EXPECT_EQ(r.lag, c.lag);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(r.candidates[i], c.candidates[i], 1e-9) << "slot " << i;
}

// Costs: 20 x value + 50 x min(100, dn[2L-1], dn[2L], dn[2L+1]) for lags below 147.
INSTANTIATE_TEST_SUITE_P(
    Frames, CorvanePick,
    ::testing::Values(
        // No minimum below 0.3: the lag of the smallest minimum. The octave dip at 80 lowers the
        // cost of 40: 10 + 50 x 0.35.
        PickCase{"AllAtOrAbove03",
                 {{40, 0.5}, {80, 0.35}, {120, 0.45}},
                 0.35,
                 80,
                 {27.5, 40, 64.95, 80, 70.95, 120}},
        // The first minimum below 0.3 gives the lag even when a deeper one follows.
        PickCase{
            "FirstBelow03", {{60, 0.25}, {120, 0.05}}, 0.05, 60, {7.5, 60, 62.95, 120, 100, 60}},
        // Equal values and equal costs: the smaller lag comes first.
        PickCase{"Ties",
                 {{100, 0.4}, {130, 0.4}, {200, 0.5}, {260, 0.5}},
                 0.4,
                 100,
                 {33, 100, 33, 130, 100, 100}},
        // Only the three cheapest of four minima, cheapest first.
        PickCase{"CheapestThree",
                 {{35, 0.6}, {45, 0.2}, {55, 0.4}, {65, 0.15}},
                 0.15,
                 45,
                 {58.45, 45, 59.45, 65, 63.45, 55}},
        // 146 still gets an octave check; 147 never becomes a candidate.
        PickCase{
            "OctaveLimit", {{146, 0.1}, {147, 0.1}}, 0.1, 146, {66.55, 146, 100, 146, 100, 146}},
        // On a raised baseline (3 + 0.001 j) only 40, whose octave dips at 80, costs below 100.
        PickCase{"CostAbove100",
                 {{40, 0.5}, {50, 0.4}, {80, 0.5}},
                 0.4,
                 50,
                 {35, 40, 100, 50, 100, 50},
                 3.0},
        // Lag 299 has no right-hand neighbour: lower than 298 makes it a minimum.
        PickCase{"LastLag", {{299, 0.2}}, 0.2, 299, {100, 299, 100, 299, 100, 299}},
        // The search starts at lag 30, whose left neighbour is lag 29.
        PickCase{
            "FirstLag", {{29, 0.3}, {30, 0.2}, {31, 0.25}}, 0.2, 30, {56.95, 30, 100, 30, 100, 30}},
        PickCase{
            "DipBelowLag30", {{29, 0.1}}, kNoMinimumValue, kNoMinimumLag, {100, 0, 100, 0, 100, 0}},
        PickCase{"NoMinimum", {}, kNoMinimumValue, kNoMinimumLag, {100, 0, 100, 0, 100, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CorvanePickSilence, UndefinedRatiosGiveNoMinimum) {
    // A constant window makes every ratio 0/0; nothing of that may reach the outputs.
    Normalised dn;
    dn.fill(std::numeric_limits<double>::quiet_NaN());
    dn[0] = 1.0;
    const FrameResult r = pickCandidates(dn);
    EXPECT_EQ(r.value, kNoMinimumValue);
    EXPECT_EQ(r.lag, kNoMinimumLag);
    for (int i = 0; i < 6; i += 2) EXPECT_EQ(r.candidates[i], 100.0);

    // A real dip next to undefined ratios is still found, and an undefined octave is ignored.
    dn = rising();
    dn[100] = 0.1;
    dn[199] = dn[200] = dn[201] = std::numeric_limits<double>::quiet_NaN();
    const FrameResult d = pickCandidates(dn);
    EXPECT_EQ(d.lag, 100);
    EXPECT_EQ(d.value, 0.1);
    EXPECT_EQ(d.candidates[0], 100.0) << "2 + 50 x the cap of 100 is no candidate";
}

// ---------------------------------------------------------------------------------------------
// Decimation and storage

TEST(CorvaneDecimation, BlocksKeepTheDecimationInPhase) {
    struct Case {
        const char* name;
        int32_t capacity;
        std::vector<int> blocks;
        int64_t decimated, readPos, writePos;
    } cases[] = {
        {"Block1001", 4000, {1001}, 250, 1000, 1001},
        {"Two1001", 4000, {1001, 1001}, 500, 2000, 2002},
        {"ShortBlocks", 4000, {3, 3, 3}, 0, 0, 9},
        {"Exact", 4000, {4, 8}, 3, 12, 12},
        // Only stored samples are decimated; the rest of the block is dropped.
        {"BeyondCapacity", 1000, {5000}, 250, 5000, 1000},
        {"FullThenMore", 1000, {1000, 400}, 250, 1400, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Corvane p;
        p.Init(44100, c.capacity);
        std::vector<int16_t> all;
        for (int n : c.blocks) {
            std::vector<int16_t> block(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i) block[i] = static_cast<int16_t>((all.size() + i) % 30000);
            all.insert(all.end(), block.begin(), block.end());
            p.AddSamples(block.data(), n);
        }
        EXPECT_EQ(p.decimatedCount(), c.decimated);
        EXPECT_EQ(p.readPosition(), c.readPos);
        EXPECT_EQ(p.writePosition(), c.writePos);
        const size_t stored = std::min<size_t>(all.size(), static_cast<size_t>(c.capacity));
        EXPECT_EQ(0, std::memcmp(p.Samples(), all.data(), stored * sizeof(int16_t)));
    }
}

TEST(CorvaneDecimation, NextBlockStartsAtTheSkippedRemainder) {
    // After a block of 1001 the next block decimates sample 1000 first (the last of the first
    // block), then 1004, ...
    Corvane p;
    p.Init(44100, 4000);
    std::vector<int16_t> s(2002);
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(i);
    p.AddSamples(s.data(), 1001);
    for (int k = 0; k < 250; ++k) ASSERT_EQ(p.decimated()[k], 4 * k / 32768.0);
    p.AddSamples(s.data() + 1001, 1001);
    // The first block's samples are filtered by now; the second block's are still raw.
    EXPECT_EQ(p.filteredCount(), 250);
    for (int k = 250; k < 500; ++k) ASSERT_EQ(p.decimated()[k], 4 * k / 32768.0) << k;
}

TEST(CorvaneDecimation, NullOrEmptyBlockChangesNothing) {
    Corvane p;
    p.Init(44100, 1000);
    const int16_t one = 7;
    p.AddSamples(nullptr, 10);
    p.AddSamples(&one, 0);
    p.AddSamples(&one, -4);
    EXPECT_EQ(p.writePosition(), 0);
    EXPECT_EQ(p.readPosition(), 0);
    EXPECT_EQ(p.Samples()[0], 0);
}

// ---------------------------------------------------------------------------------------------
// Whole recordings

struct Outputs {
    std::vector<double> values, candidates;
    std::vector<int32_t> lags;
    bool operator==(const Outputs&) const = default;
};

Outputs outputsOf(const Corvane& p) {
    const auto f = static_cast<size_t>(p.FrameCount());
    return {{p.FrameValues(), p.FrameValues() + f},
            {p.Candidates(), p.Candidates() + 6 * f},
            {p.FrameLags(), p.FrameLags() + f}};
}

Outputs run(const std::vector<int16_t>& s, size_t block = 0) {
    Corvane p;
    p.Init(44100, static_cast<int32_t>(s.size()));
    if (block == 0) block = s.size();
    for (size_t i = 0; i < s.size(); i += block)
        p.AddSamples(s.data() + i, static_cast<int32_t>(std::min(block, s.size() - i)));
    p.Flush();
    return outputsOf(p);
}

TEST(CorvaneRecording, OneSecondComputesFrames0To480OnlyAtFlush) {
    const auto s = tone(147.0, 1.0);
    Corvane p;
    p.Init(44100, 44100);
    ASSERT_EQ(p.FrameCount(), 490);
    ASSERT_EQ(p.SampleCount(), 44100);
    p.AddSamples(s.data(), 44100);

    // One block: its samples are only decimated; nothing is filtered or computed before Flush.
    EXPECT_EQ(p.filteredCount(), 0);
    EXPECT_EQ(p.framesComputed(), 0);
    const Outputs before = outputsOf(p);
    for (int h = 0; h < 490; ++h) {
        ASSERT_EQ(before.values[h], 0.0);
        ASSERT_EQ(before.lags[h], 0);
    }
    for (double c : before.candidates) ASSERT_EQ(c, 0.0);

    p.Flush();
    EXPECT_EQ(p.decimatedCount(), 11025);
    EXPECT_EQ(p.framesComputed(), 481);
    EXPECT_EQ(p.firstFrameToCompute(), 481);
    const Outputs after = outputsOf(p);
    for (int h = 0; h <= 480; ++h) ASSERT_EQ(after.lags[h], 75) << h;
    for (int h = 481; h < 490; ++h) {
        EXPECT_EQ(after.values[h], 0.0) << h;
        EXPECT_EQ(after.lags[h], 0) << h;
        for (int i = 0; i < 6; ++i) EXPECT_EQ(after.candidates[6 * h + i], 0.0);
    }

    // A second Flush has nothing left to do.
    p.Flush();
    EXPECT_EQ(p.framesComputed(), 481);
    EXPECT_TRUE(outputsOf(p) == after);
}

struct ToneCase {
    const char* name;
    double hz;
    int harmonics;
    int lag;         // expected frame lag and first candidate's lag
    bool candidate;  // whether the lag is inside the candidates' range
};

void PrintTo(const ToneCase& c, std::ostream* os) {
    *os << c.name;
}

class CorvaneTone : public ::testing::TestWithParam<ToneCase> {};

TEST_P(CorvaneTone, EveryFrameFindsThePeriod) {
    const ToneCase& c = GetParam();
    const Outputs o = run(tone(c.hz, 1.0, c.harmonics));
    for (int h = 0; h <= 480; ++h) {
        SCOPED_TRACE(h);
        ASSERT_EQ(o.lags[h], c.lag);
        ASSERT_LT(o.values[h], 0.05);
        if (c.candidate) {
            ASSERT_EQ(o.candidates[6 * h + 1], c.lag);
            ASSERT_LT(o.candidates[6 * h], 5.0);
        } else {
            ASSERT_EQ(o.candidates[6 * h], 100.0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pitch, CorvaneTone,
    ::testing::Values(ToneCase{"Tone147", 147.0, 1, 75, true},  // 300 samples, 75 decimated
                      ToneCase{"Voice147", 147.0, 6, 75, true},
                      ToneCase{"Tone220", 220.5, 1, 50, true},
                      ToneCase{"Voice105", 105.0, 6, 105, true},
                      // Lag 150 lies beyond the octave check: a frame lag but no candidate.
                      ToneCase{"Tone73", 73.5, 1, 150, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CorvaneRecording, GlideIsFollowedFrameByFrame) {
    const double hz0 = 110.0, hz1 = 190.0, seconds = 2.0;
    const Outputs o = run(glide(hz0, hz1, seconds, 5));
    const int computed =
        framesAvailable(static_cast<int64_t>(seconds * 11025), frameCountFor(44100, 88200)) - 1;
    ASSERT_GT(computed, 900);
    for (int h = 0; h < computed; ++h) {
        // The frame looks at decimated samples 22h .. 22h + 109 + lag of a signal the filter has
        // moved 21 samples earlier.
        const double centre = 4.0 * (22 * h + 55 + 21 + o.lags[h] / 2.0);
        const double expected = 11025.0 / glidePitch(hz0, hz1, seconds, centre);
        ASSERT_NEAR(o.lags[h], expected, 1.5) << "frame " << h;
        // The doubled period can rank first (its octave check looks at lags near 300), but the
        // period itself is always among the candidates.
        bool offered = false;
        for (int c = 0; c < 3; ++c)
            offered = offered || (o.candidates[6 * h + 2 * c + 1] == o.lags[h] &&
                                  o.candidates[6 * h + 2 * c] < 100);
        ASSERT_TRUE(offered) << "frame " << h;
    }
}

TEST(CorvaneRecording, StreamedBlocksGiveTheOneBlockAnswers) {
    // Samples the decimation skips carry loud noise, so a block that started decimating out of
    // phase would change every frame after it. Blocks of 1001 leave remainders; 168 samples is the
    // smallest block whose decimated samples fill the filter's look-ahead.
    auto s = tone(147.0, 1.0, 4);
    poisonSkippedSamples(s);
    const Outputs whole = run(s);
    for (int h = 0; h <= 480; ++h) ASSERT_EQ(whole.lags[h], 75);
    for (size_t block : {168u, 1000u, 1001u, 4096u, 8191u}) {
        SCOPED_TRACE(block);
        EXPECT_TRUE(run(s, block) == whole);
    }
}

TEST(CorvaneRecording, InterleavedObjectsDoNotDisturbEachOther) {
    const auto a = tone(147.0, 1.0, 3);
    const auto b = glide(120.0, 200.0, 1.0, 5);
    Corvane pa, pb;
    pa.Init(44100, 44100);
    pb.Init(44100, 44100);
    for (size_t i = 0; i < a.size(); i += 4096) {
        const auto n = static_cast<int32_t>(std::min<size_t>(4096, a.size() - i));
        pa.AddSamples(a.data() + i, n);
        pb.AddSamples(b.data() + i, n);
    }
    pa.Flush();
    pb.Flush();
    EXPECT_TRUE(outputsOf(pa) == run(a, 4096));
    EXPECT_TRUE(outputsOf(pb) == run(b, 4096));
}

TEST(CorvaneRecording, InitKeepsExistingElementsAndZeroesGrownOnes) {
    const auto first = tone(147.0, 1.0);
    const auto second = glide(120.0, 200.0, 0.5, 5);
    Corvane p;
    p.Init(44100, 44100);
    p.AddSamples(first.data(), 44100);
    p.Flush();
    const Outputs one = outputsOf(p);

    // Shrink to 240 frames: frames 0..229 are this recording's and match a fresh object; 230..239
    // still hold the first recording's values.
    p.Init(44100, 22050);
    ASSERT_EQ(p.FrameCount(), 240);
    EXPECT_EQ(p.framesComputed(), 0);
    p.AddSamples(second.data(), 22050);
    p.Flush();
    ASSERT_EQ(p.framesComputed(), 230);
    const Outputs fresh = run(second);
    const Outputs two = outputsOf(p);
    for (int h = 0; h < 230; ++h) ASSERT_EQ(two.lags[h], fresh.lags[h]) << h;
    EXPECT_TRUE(std::equal(two.values.begin(), two.values.begin() + 230, fresh.values.begin()));
    for (int h = 230; h < 240; ++h) {
        EXPECT_EQ(two.values[h], one.values[h]);
        EXPECT_EQ(two.lags[h], 75);
    }
    EXPECT_TRUE(std::equal(two.candidates.begin() + 6 * 230, two.candidates.end(),
                           one.candidates.begin() + 6 * 230));

    // Grow back: the kept 240 frames are untouched, the 250 added ones start at 0.
    p.Init(44100, 44100);
    const Outputs three = outputsOf(p);
    EXPECT_TRUE(std::equal(three.lags.begin(), three.lags.begin() + 240, two.lags.begin()));
    for (int h = 240; h < 490; ++h) {
        ASSERT_EQ(three.values[h], 0.0);
        ASSERT_EQ(three.lags[h], 0);
    }
}

TEST(CorvaneRecording, DigitalSilenceReportsNoPeriod) {
    const std::vector<int16_t> silence(44100, 0);
    const Outputs o = run(silence);
    for (int h = 0; h <= 480; ++h) {
        ASSERT_EQ(o.values[h], kNoMinimumValue);
        ASSERT_EQ(o.lags[h], kNoMinimumLag);
        ASSERT_EQ(o.candidates[6 * h], 100.0);
    }
}

}  // namespace
}  // namespace corvane
