// The exported factories and the operation table, used as the program uses them.
#include <gtest/gtest.h>

#include <corvane.h>

#include <algorithm>
#include <vector>

#include "signals.h"

namespace {

using corvane::testing::glide;
using corvane::testing::tone;

// Each object starts with a CorvaneObject header, and its ops field is the operation table every
// call goes through.
const CorvaneOps& ops(void* object) {
    return *static_cast<CorvaneObject*>(object)->ops;
}

struct Outputs {
    std::vector<int16_t> samples;
    std::vector<double> values, candidates;
    std::vector<int32_t> lags;
    // The defaulted comparison compares each vector's size and elements, so a frame count that
    // differs also fails.
    bool operator==(const Outputs&) const = default;
};

Outputs collect(void* p) {
    const CorvaneOps& o = ops(p);
    const auto n = static_cast<size_t>(o.SampleCount(p));
    const auto f = static_cast<size_t>(o.FrameCount(p));
    // Reads CORVANE_CANDIDATE_VALUES doubles per frame, against one value and one lag per frame.
    return {{o.Samples(p), o.Samples(p) + n},
            {o.FrameValues(p), o.FrameValues(p) + f},
            {o.Candidates(p), o.Candidates(p) + CORVANE_CANDIDATE_VALUES * f},
            {o.FrameLags(p), o.FrameLags(p) + f}};
}

// The program's sequence: Init, one AddSamples with the whole recording, Flush, getters.
Outputs analyseAlone(const std::vector<int16_t>& s) {
    void* p = CreateCorvane();
    const CorvaneOps& o = ops(p);
    o.Init(p, 44100, static_cast<int32_t>(s.size()));
    o.AddSamples(p, s.data(), static_cast<int32_t>(s.size()));
    o.Flush(p);
    Outputs out = collect(p);
    o.Release(p);
    return out;
}

TEST(CorvaneApi, EverySlotDoesItsOwnJob) {
    const auto s = tone(147.0, 1.0);
    void* p = CreateCorvane();
    ASSERT_NE(p, nullptr);
    const CorvaneOps& o = ops(p);
    o.Init(p, 44100, 44100);
    // (44100 x 1000 / 44100) / 2 - 10 = 490.
    EXPECT_EQ(o.FrameCount(p), 490);
    EXPECT_EQ(o.SampleCount(p), 44100);
    o.AddSamples(p, s.data(), 44100);
    EXPECT_TRUE(std::equal(s.begin(), s.end(), o.Samples(p)));
    EXPECT_EQ(o.FrameLags(p)[0], 0) << "nothing is computed before Flush";
    o.Flush(p);

    const double* values = o.FrameValues(p);
    const int32_t* lags = o.FrameLags(p);
    const double* cands = o.Candidates(p);
    for (int h = 0; h <= 480; ++h) {
        ASSERT_EQ(lags[h], 75) << h;
        ASSERT_LT(values[h], 0.05) << h;
        ASSERT_EQ(cands[6 * h + 1], 75.0) << h;
        // Slot 2 is the second candidate's cost, and 100 marks an empty slot.
        ASSERT_EQ(cands[6 * h + 2], 100.0) << h;  // a pure tone has a single candidate
    }
    // Flush computes only frames 0..480, so frame 481 keeps the 0 that Init gave it.
    EXPECT_EQ(lags[481], 0);
    o.Release(p);
}

TEST(CorvaneApi, SharedInstanceIsOneObjectThatOutlivesRelease) {
    void* a = getInstanceCorvane();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(getInstanceCorvane(), a);
    void* b = CreateCorvane();
    EXPECT_NE(b, a);
    ops(b).Release(b);

    ops(a).Release(a);  // must not free the process-wide object
    // The same pointer comes back, and the object still works after Init.
    EXPECT_EQ(getInstanceCorvane(), a);
    const auto s = tone(147.0, 0.5);
    ops(a).Init(a, 44100, static_cast<int32_t>(s.size()));
    ops(a).AddSamples(a, s.data(), static_cast<int32_t>(s.size()));
    ops(a).Flush(a);
    // 22050 samples give (500 / 2) - 10 = 240 frames, and frame 0 finds lag 75 = 11025 / 147.
    EXPECT_EQ(ops(a).FrameLags(a)[0], 75);
}

TEST(CorvaneApi, TwoObjectsFedAtTheSameTimeAnswerAsIfFedAlone) {
    const auto first = tone(147.0, 1.0, 4);
    const auto second = glide(100.0, 210.0, 1.2, 5);
    const Outputs firstAlone = analyseAlone(first);
    const Outputs secondAlone = analyseAlone(second);

    // The shared instance and a created object, both fed block by block, turn about.
    void* p = getInstanceCorvane();
    void* q = CreateCorvane();
    // Shrinking to nothing first drops whatever an earlier user left in the shared arrays.
    ops(p).Init(p, 44100, 0);
    ops(p).Init(p, 44100, static_cast<int32_t>(first.size()));
    ops(q).Init(q, 44100, static_cast<int32_t>(second.size()));
    // Feeding the two objects in turn means any state they shared would change one of the results.
    const size_t block = 4096;
    // The glide runs 1.2 s (52920 samples), so the last iterations feed only q.
    for (size_t i = 0; i < std::max(first.size(), second.size()); i += block) {
        if (i < first.size())
            ops(p).AddSamples(p, first.data() + i,
                              static_cast<int32_t>(std::min(block, first.size() - i)));
        if (i < second.size())
            ops(q).AddSamples(q, second.data() + i,
                              static_cast<int32_t>(std::min(block, second.size() - i)));
    }
    // Flushing in the opposite order from the Init calls shows that the order does not matter.
    ops(q).Flush(q);
    ops(p).Flush(p);
    // This only matches a fresh object because Init(0) dropped the earlier contents, so the grown
    // elements start at 0.
    EXPECT_TRUE(collect(p) == firstAlone);
    EXPECT_TRUE(collect(q) == secondAlone);
    ops(q).Release(q);
}

TEST(CorvaneApi, AnyCallBeforeInitIsHarmless) {
    void* p = CreateCorvane();
    const CorvaneOps& o = ops(p);
    const int16_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // With capacity 0, the block has nowhere to go.
    o.AddSamples(p, block, 8);
    o.Flush(p);
    EXPECT_EQ(o.FrameCount(p), 0);
    EXPECT_EQ(o.SampleCount(p), 0);
    o.Release(p);
}

}  // namespace
