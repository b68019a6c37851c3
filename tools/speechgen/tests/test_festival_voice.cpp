/*
 * Tests the festival voice support: the mapping from festival phones to phoneme codes, the quoting
 * of text placed into a Scheme string, the parsing of festival's segment lists, and the rejection
 * of unknown voices. The last test runs the real synthesiser when it is installed, skips
 * otherwise, and fails instead of skipping when CI is "true".
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "festival_voice.h"

using namespace varnolt::speechgen;

TEST(FestivalVoice, PhoneTable) {
    struct Case {
        const char* phone;
        bool stressed;
        std::vector<int> codes;
    };
    // Stress matters only for some vowels: "ah" maps to 5 when stressed and to 11 when not, "er"
    // to 10 or 12, and "el" maps to two codes.
    const Case cases[] = {
        {"iy", true, {1}},        {"ih", true, {2}},          {"eh", true, {3}},
        {"ae", true, {4}},        {"ah", true, {5}},          {"ah", false, {11}},
        {"ax", false, {11}},      {"er", true, {10}},         {"er", false, {12}},
        {"ay", true, {14}},       {"ow", true, {16}},         {"uw", true, {9}},
        {"sh", false, {-9}},      {"jh", false, {-12}},       {"dh", false, {-19}},
        {"ng", false, {-26}},     {"hh", false, {-17}},       {"el", false, {11, -31}},
        {"pau", false, {kSilenceCode}}, {"h#", false, {kSilenceCode}},
        {"brth", false, {kSilenceCode}},
    };
    for (const Case& c : cases) {
        const auto m = mapFestivalPhone(c.phone, c.stressed);
        ASSERT_TRUE(m.has_value()) << c.phone;
        EXPECT_EQ(m->codes, c.codes) << c.phone;
        // pause must be set exactly when the first code is the silence code, which covers pau, h#
        // and brth.
        EXPECT_EQ(m->pause, c.codes[0] == kSilenceCode) << c.phone;
    }
    // "#" is not a festival phone and gets no mapping.
    EXPECT_FALSE(mapFestivalPhone("#", false).has_value());
}

TEST(FestivalVoice, TextCannotLeaveItsSchemeString) {
    EXPECT_EQ(schemeString("ship"), "\"ship\"");
    // A quote, a backslash and a line break that would otherwise end the string and add Scheme.
    EXPECT_EQ(schemeString("a\") (system \"x\\\nb"), "\"a\\\") (system \\\"x\\\\ b\"");
}

TEST(FestivalVoice, SegmentListIsCheckedWhenRead) {
    // Each line is "phone end-seconds stressed-flag"; the blank line is skipped, so four lines
    // give three segments.
    const auto segs = parseFestivalSegments("pau 0.085000 0\nsh 0.240000 1\n\nih 0.305 1\n");
    ASSERT_EQ(segs.size(), 3u);
    EXPECT_EQ(segs[1].phone, "sh");
    EXPECT_DOUBLE_EQ(segs[2].endSeconds, 0.305);
    EXPECT_TRUE(segs[2].stressed);
    EXPECT_FALSE(segs[0].stressed);
    // A non-numeric time, a missing field, a NaN time and an extra field each throw SynthError.
    for (const char* bad : {"sh 0.2x 1\n", "sh 0.2\n", "sh nan 1\n", "sh 0.2 1 extra\n"})
        EXPECT_THROW(parseFestivalSegments(bad), SynthError) << bad;
}

TEST(FestivalVoice, UnknownVoiceIsAnError) {
    UtteranceParams params;
    params.synth.voice = "festival:nobody";
    EXPECT_THROW(makeFestivalUtterance("ship", params, Options{}), SynthError);
}

TEST(FestivalVoice, OneWordsLabelsFromARealRun) {
    if (!festivalAvailable()) {
        const char* ci = std::getenv("CI");
        if (ci && std::string(ci) == "true") FAIL() << "festival missing";
        GTEST_SKIP() << "festival missing";
    }
    Options options;
    options.variation.enabled = false;
    const int64_t pad = paddingSamples(options);
    for (const char* voice : {"festival:slt_hts", "festival:kal"}) {
        SCOPED_TRACE(voice);
        UtteranceParams params;
        params.synth.voice = voice;
        const Utterance u = makeFestivalUtterance("ship", params, options);
        std::vector<int> codes;
        for (const Label& l : u.labels)
            if (l.code != kSilenceCode) codes.push_back(l.code);
        // Silence labels are left out; -9 and 2 are the table's codes for "sh" and for stressed
        // "ih" above.
        EXPECT_EQ(codes, (std::vector<int>{-9, 2, -1}));
        EXPECT_TRUE(u.unknown.empty());
        // In order, inside the padded recording, the speech after the leading padding.
        int64_t prev = 0;
        for (const Label& l : u.labels) {
            EXPECT_LE(prev, l.start);
            EXPECT_LE(l.start, l.end);
            // The labels stop before the trailing padding and, through the check after the loop,
            // start after the leading padding.
            EXPECT_LE(l.end, static_cast<int64_t>(u.pcm.size()) - pad);
            prev = l.end;
        }
        EXPECT_GE(u.labels.front().start, pad);
        EXPECT_GT(u.speechRmsDb, -60.0);
        // Deterministic, and the variation's rate reaches the voice: slower speech is longer.
        EXPECT_EQ(makeFestivalUtterance("ship", params, options).pcm, u.pcm);
        params.synth.rate = 120;
        // This relies on a rate of 120 being slower than the default UtteranceParams rate, so it
        // must give a longer recording.
        EXPECT_GT(makeFestivalUtterance("ship", params, options).pcm.size(), u.pcm.size());
    }
}
