#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

#include "eval_maths.h"
#include "json_read.h"
#include "report.h"

using namespace varnolt::evaluate;

TEST(EvalMaths, RocAucCountsTiesAsHalf) {
    struct Case {
        std::vector<double> high, low;
        double auc;
    };
    const Case cases[] = {
        {{3, 4}, {1, 2}, 1.0},                 // separated
        {{1, 2}, {3, 4}, 0.0},                 // reversed
        {{5, 5}, {5, 5}, 0.5},                 // all tied
        {{2, 3}, {1, 2}, 0.875},               // one tie among four pairs: (4 - 1 + 0.5) / 4
        {{100, 60}, {60, 20, 60}, 5.0 / 6.0},  // 100 beats 3, 60 beats 1 and ties 2
    };
    for (const Case& c : cases) EXPECT_NEAR(*rocAuc(c.high, c.low), c.auc, 1e-12);
    EXPECT_FALSE(rocAuc({}, {1.0}).has_value());
}

TEST(EvalMaths, PitchGrossErrorAndCents) {
    PitchErrors e;
    // 100 Hz truth: 110 fine (+165 cents), 121 gross (21 % off), half and double gross, 0 gross;
    // a frame without truth is skipped.
    addPitchFrames(e, {110, 121, 50, 200, 0, 150}, {100, 100, 100, 100, 100, 0});
    EXPECT_EQ(e.frames, 5u);
    EXPECT_EQ(e.gross, 4u);
    EXPECT_DOUBLE_EQ(e.grossRate(), 0.8);
    ASSERT_EQ(e.fineCents.size(), 1u);
    EXPECT_NEAR(e.fineCents[0], 1200.0 * std::log2(1.1), 1e-9);
    // Exactly 20 % off is still fine.
    PitchErrors edge;
    addPitchFrames(edge, {120}, {100});
    EXPECT_EQ(edge.gross, 0u);
}

TEST(EvalMaths, MedianAndShareBelow) {
    EXPECT_DOUBLE_EQ(*median({3, 1, 2}), 2.0);
    EXPECT_DOUBLE_EQ(*median({4, 1, 3, 2}), 2.5);
    EXPECT_FALSE(median({}).has_value());
    EXPECT_DOUBLE_EQ(*shareBelow({59.9, 60, 61, 20}, 60), 0.5);  // 60 itself passes
}

TEST(EvalMaths, WrongPhonemesFromAlignment) {
    struct Case {
        std::vector<int> expected, said, wrong;
    };
    const Case cases[] = {
        {{-9, 2, -1}, {-11, 2, -1}, {0}},             // ship said as chip
        {{-7, 2, -26, -5}, {-7, 2, -26}, {3}},        // sink said as sing: dropped k
        {{4, -24, -4}, {-17, 4, -24, -4}, {0}},       // and said as hand: h inserted before a
        {{-5, 4, -3}, {-5, 4, -3, 11}, {2}},          // vowel added at the end: the last phoneme
        {{-21, 2, -24}, {-1, 2, -24}, {}},            // aspiration alone is no error
        {{-29, 14, -3}, {-31, 14, -3}, {}},           // nor is a dark l
        {{-2, 5, -20, 12}, {-2, 5, -3, 12}, {}},      // butter with t for the flap
        {{-29, 11, -20, 12}, {-29, 11, -4, 12}, {}},  // ladder with d for the flap
        {{-2, 5, -20, 12}, {-2, 5, -7, 12}, {2}},     // but not s
        {{1, 2}, {1, 2}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(wrongPhonemes(c.expected, c.said), c.wrong);
}

TEST(EvalJson, ReadsTheToolsLines) {
    const JsonValue v =
        parseJson(R"({"file":"a\tb.wav","ok":true,"totalScore":87.5,"error":null,)"
                  R"("phonemes":[{"code":-9,"score":41.25}],"userPitch":[120,null,-1e2]})");
    EXPECT_EQ(v["file"].text, "a\tb.wav");
    EXPECT_TRUE(v["ok"].boolean);
    EXPECT_DOUBLE_EQ(v["totalScore"].num(), 87.5);
    EXPECT_TRUE(v["error"].isNull());
    EXPECT_DOUBLE_EQ(v["phonemes"].items.at(0)["score"].num(), 41.25);
    EXPECT_EQ(v["userPitch"].numbers(), (std::vector<double>{120, -100}));
    EXPECT_TRUE(v["missing"].isNull());
    EXPECT_THROW(parseJson(R"({"a":1)"), JsonError);
    EXPECT_THROW(parseJson("[1] x"), JsonError);
}

// ʍ and ç score 100 whatever was said; that they are variants of the judged w and j must not
// bring their scores into the judged correct phonemes.
TEST(EvalReport, JudgedRowsGoByTheCodeAsTheTeacherSaidIt) {
    Attempt correct;
    correct.kind = "correct";
    correct.file = "correct.wav";
    correct.expected = {-32, 1};
    Attempt swap;
    swap.kind = "swap";
    swap.file = "swap.wav";
    swap.expected = {-15, 1};
    swap.wrong = {0};
    const std::map<std::string, JsonValue> analyses = {
        {"correct.wav", parseJson(R"({"ok":true,"phonemes":[{"score":100},{"score":90}]})")},
        {"swap.wav", parseJson(R"({"ok":true,"phonemes":[{"score":95},{"score":80}]})")},
    };
    std::ostringstream out;
    writeReport(out, {correct, swap}, analyses, {});
    // The judged correct phoneme (90) is below the judged wrong one (95): AUC 0.
    EXPECT_NE(out.str().find("| real-word swaps, judged codes only | 1 | 0.00 |"),
              std::string::npos)
        << out.str();
}
