/*
 * Checks how flite output is turned into labelled speech. It covers the table from a flite phone
 * and its stress flag to one or two codes, and how segment end times are clamped into sample
 * labels. It also runs a full synthesis of one word and checks the codes, their order, their place
 * inside the padding and that a second call repeats it. Last, it checks each flite voice's median
 * pitch against a range in Hz. The two synthesis tests run only where fliteAvailable() is true.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <cstdlib>
#include <string>

#include "flite_voice.h"

using namespace varnolt::speechgen;

// Stress changes the code for some phones, so "ah" gives 5 when stressed and 11 when not, and "er"
// gives 10 or 12. Some phones expand to two codes, as "el" gives {11, -31}. A name not in the
// table gives no value, and "pau" both maps to kSilenceCode and sets the pause flag.
TEST(FliteVoice, PhoneTable) {
    struct Case {
        const char* phone;
        bool stressed;
        std::vector<int> codes;
    };
    const Case cases[] = {
        {"iy", false, {1}},       {"ih", true, {2}},        {"ae", true, {4}},
        {"aa", true, {6}},        {"ah", true, {5}},        {"ah", false, {11}},
        {"er", true, {10}},       {"er", false, {12}},      {"axr", false, {12}},
        {"ey", true, {13}},       {"oy", true, {15}},       {"aw", true, {17}},
        {"ch", false, {-11}},     {"jh", false, {-12}},     {"th", false, {-18}},
        {"dh", false, {-19}},     {"zh", false, {-10}},     {"dx", false, {-20}},
        {"ng", false, {-26}},     {"hh", false, {-17}},     {"y", false, {-16}},
        {"el", false, {11, -31}}, {"en", false, {11, -24}}, {"pau", false, {kSilenceCode}},
    };
    for (const Case& c : cases) {
        const auto m = mapFlitePhone(c.phone, c.stressed);
        ASSERT_TRUE(m.has_value()) << c.phone;
        EXPECT_EQ(m->codes, c.codes) << c.phone;
    }
    EXPECT_FALSE(mapFlitePhone("xx", false).has_value());
    EXPECT_TRUE(mapFlitePhone("pau", false)->pause);
}

TEST(FliteVoice, SegmentTimesAreCheckedNotTrusted) {
    // An end before the previous one and an end past the audio (as kal16 reports).
    const std::vector<FliteSegment> segs = {
        {"pau", 0.10, false}, {"s", 0.20, false}, {"ih", 0.15, true}, {"p", 0.50, false}};
    // With 1000 samples a second and 400 samples of audio, the ends 0.10 and 0.20 give 100 and
    // 200. The end 0.15 lies before 200, so it is held at 200 and gives the empty label 200..200.
    // The end 0.50 would be 500 and is cut to 400.
    const Labelling lab = labelFliteSegments(segs, 1000, 400);
    ASSERT_EQ(lab.labels.size(), 4u);
    const int64_t expect[4][2] = {{0, 100}, {100, 200}, {200, 200}, {200, 400}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(lab.labels[i].start, expect[i][0]) << i;
        EXPECT_EQ(lab.labels[i].end, expect[i][1]) << i;
    }
    // The stressed "ih" carries stress 2 on its label.
    EXPECT_EQ(lab.labels[2].stress, 2);
    EXPECT_TRUE(lab.unknown.empty());
}

TEST(FliteVoice, OneWordsLabels) {
    // Outside CI a missing flite skips the test, but with CI set to "true" it fails.
    if (!fliteAvailable()) {
        const char* ci = std::getenv("CI");
        if (ci && std::string(ci) == "true") FAIL() << "flite missing";
        GTEST_SKIP() << "flite missing";
    }
    Options options;
    // Variation is off, so the repeat call at the end must give the same samples.
    options.variation.enabled = false;
    UtteranceParams params;
    params.synth.voice = "flite:slt";
    const Utterance u = makeFliteUtterance("ship", params, options);
    std::vector<int> codes;
    for (const Label& l : u.labels)
        if (l.code != kSilenceCode) codes.push_back(l.code);
    // These are the same codes the espeak path gives for "ship", so both engines label it alike.
    EXPECT_EQ(codes, (std::vector<int>{-9, 2, -1}));
    EXPECT_TRUE(u.unknown.empty());
    // In order, inside the padded recording, and the speech starts after the padding.
    const int64_t pad = paddingSamples(options);
    int64_t prev = 0;
    for (const Label& l : u.labels) {
        EXPECT_LE(prev, l.start);
        EXPECT_LE(l.start, l.end);
        // No label may reach into the trailing padding.
        EXPECT_LE(l.end, static_cast<int64_t>(u.pcm.size()) - pad);
        prev = l.end;
    }
    EXPECT_GE(u.labels.front().start, pad);
    // Deterministic: the same call gives the same samples.
    EXPECT_EQ(makeFliteUtterance("ship", params, options).pcm, u.pcm);
}

namespace {

// The median pitch (Hz) of the loud frames of 44.1 kHz speech, by normalised autocorrelation over
// 60-400 Hz; frames without a clear period are left out.
double medianPitch(const std::vector<int16_t>& pcm) {
    // At 44.1 kHz a frame of 1764 samples is 40 ms and the hop of 441 is 10 ms.
    constexpr int kRate = 44100, kFrame = 1764, kHop = 441;
    // The lags run from 110 to 735 samples, which is 400 Hz down to 60 Hz.
    constexpr int kMinLag = kRate / 400, kMaxLag = kRate / 60;
    std::vector<double> energy;
    // The loop stops while a whole frame plus the longest lag still fits, so the lagged reads
    // below stay inside pcm.
    for (size_t at = 0; at + kFrame + kMaxLag < pcm.size(); at += kHop) {
        double e = 0;
        for (int i = 0; i < kFrame; ++i) e += double(pcm[at + i]) * pcm[at + i];
        energy.push_back(e);
    }
    // A frame counts as loud at a fifth or more of the loudest frame's energy.
    const double loud = 0.2 * *std::max_element(energy.begin(), energy.end());
    std::vector<double> pitches;
    for (size_t f = 0; f < energy.size(); ++f) {
        if (energy[f] < loud) continue;
        const int16_t* x = pcm.data() + f * kHop;
        double best = 0.0;
        int bestLag = 0;
        for (int lag = kMinLag; lag <= kMaxLag; ++lag) {
            double xy = 0, yy = 0;
            for (int i = 0; i < kFrame; ++i) {
                xy += double(x[i]) * x[i + lag];
                yy += double(x[i + lag]) * x[i + lag];
            }
            // energy[f] is the frame's own sum of squares, so r is a normalised correlation of at
            // most 1. The 1e-9 keeps the division finite on silence.
            const double r = xy / std::sqrt(energy[f] * yy + 1e-9);
            if (r > best) {
                best = r;
                bestLag = lag;
            }
        }
        // A frame needs a correlation peak above 0.6. Its pitch is the rate over the lag, so lag
        // 200 gives 220.5 Hz.
        if (best > 0.6) pitches.push_back(double(kRate) / bestLag);
    }
    if (pitches.empty()) return 0.0;
    // With an even count this picks the upper of the two middle values.
    std::nth_element(pitches.begin(), pitches.begin() + pitches.size() / 2, pitches.end());
    return pitches[pitches.size() / 2];
}

}  // namespace

// With the settings at their middle each voice keeps its own pitch: slt is a woman's voice and
// must not be moved to the fixed default meant for voices that carry their own targets.
TEST(FliteVoice, EachVoiceSpeaksAtItsOwnPitch) {
    if (!fliteAvailable()) GTEST_SKIP() << "flite missing";
    struct Case {
        const char* voice;
        double lo, hi;  // Hz
    };
    const Case cases[] = {
        {"flite:slt", 150, 260},
        {"flite:rms", 75, 135},
        {"flite:awb", 100, 170},
        {"flite:kal16", 70, 130},
    };
    Options options;
    options.variation.enabled = false;
    for (const Case& c : cases) {
        UtteranceParams params;
        params.synth.voice = c.voice;
        const Utterance u = makeFliteUtterance("we were alone in the morning", params, options);
        const double f0 = medianPitch(u.pcm);
        EXPECT_GE(f0, c.lo) << c.voice;
        EXPECT_LE(f0, c.hi) << c.voice;
    }
}
