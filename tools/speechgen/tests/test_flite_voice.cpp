#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "flite_voice.h"

using namespace varnolt::speechgen;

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
    const Labelling lab = labelFliteSegments(segs, 1000, 400);
    ASSERT_EQ(lab.labels.size(), 4u);
    const int64_t expect[4][2] = {{0, 100}, {100, 200}, {200, 200}, {200, 400}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(lab.labels[i].start, expect[i][0]) << i;
        EXPECT_EQ(lab.labels[i].end, expect[i][1]) << i;
    }
    EXPECT_EQ(lab.labels[2].stress, 2);
    EXPECT_TRUE(lab.unknown.empty());
}

TEST(FliteVoice, OneWordsLabels) {
    if (!fliteAvailable()) {
        const char* ci = std::getenv("CI");
        if (ci && std::string(ci) == "true") FAIL() << "flite missing";
        GTEST_SKIP() << "flite missing";
    }
    Options options;
    options.variation.enabled = false;
    UtteranceParams params;
    params.synth.voice = "flite:slt";
    const Utterance u = makeFliteUtterance("ship", params, options);
    std::vector<int> codes;
    for (const Label& l : u.labels)
        if (l.code != kSilenceCode) codes.push_back(l.code);
    EXPECT_EQ(codes, (std::vector<int>{-9, 2, -1}));
    EXPECT_TRUE(u.unknown.empty());
    // In order, inside the padded recording, and the speech starts after the padding.
    const int64_t pad = paddingSamples(options);
    int64_t prev = 0;
    for (const Label& l : u.labels) {
        EXPECT_LE(prev, l.start);
        EXPECT_LE(l.start, l.end);
        EXPECT_LE(l.end, static_cast<int64_t>(u.pcm.size()) - pad);
        prev = l.end;
    }
    EXPECT_GE(u.labels.front().start, pad);
    // Deterministic: the same call gives the same samples.
    EXPECT_EQ(makeFliteUtterance("ship", params, options).pcm, u.pcm);
}
