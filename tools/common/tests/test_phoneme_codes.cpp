// The shared phoneme-code table: lookups, the context variants and the engine's judged set, and
// the flap, which the course builder once took for /t/ and the evaluation for a phoneme of its own.
#include <gtest/gtest.h>

#include <set>

#include "phoneme_codes.h"

using namespace varnolt::tools;

TEST(PhonemeCodes, EveryCodeIsFoundAndNothingElse) {
    std::set<int> seen;
    for (const PhonemeCode& p : phonemeCodes()) {
        ASSERT_EQ(phonemeCode(p.code), &p) << p.code;
        EXPECT_TRUE(seen.insert(p.code).second) << p.code;
        // Vowels are positive, everything else negative; a variant's phoneme is plain itself
        // and of the same side.
        EXPECT_EQ(isVowelCode(p.code), p.code > 0) << p.code;
        EXPECT_EQ(plainCode(p.plain), p.plain) << p.code;
        EXPECT_EQ(p.plain > 0, p.code > 0) << p.code;
    }
    EXPECT_EQ(*seen.begin(), -36);
    EXPECT_EQ(*seen.rbegin(), 17);
    for (int notACode : {0, 18, 20, -37, kNothingHeard}) {
        EXPECT_EQ(phonemeCode(notACode), nullptr) << notACode;
        EXPECT_FALSE(isVowelCode(notACode)) << notACode;
        EXPECT_FALSE(judgedCode(notACode)) << notACode;
        EXPECT_EQ(plainCode(notACode), notACode) << notACode;
    }
}

TEST(PhonemeCodes, VariantsAndTheJudgedSetAreTheEngines) {
    // Every code that is a variant of another phoneme, and nothing else.
    const std::set<std::pair<int, int>> variants = {{-21, -1},  {-23, -3},  {-25, -5},  {-28, -27},
                                                    {-30, -29}, {-31, -29}, {-32, -15}, {-33, -16}};
    std::set<std::pair<int, int>> found;
    for (const PhonemeCode& p : phonemeCodes())
        if (p.plain != p.code) found.insert({p.code, p.plain});
    EXPECT_EQ(found, variants);

    // The codes the engine scores 100 with no weight, whatever was said.
    const std::set<int> neverJudged = {-1,  -2,  -3,  -4,  -5,  -6,  -20,
                                       -21, -23, -25, -32, -33, -34, -35};
    for (const PhonemeCode& p : phonemeCodes())
        EXPECT_EQ(judgedCode(p.code), !neverJudged.count(p.code)) << p.code;
}

TEST(PhonemeCodes, TheFlapIsTOrDAndNeitherAlone) {
    EXPECT_EQ(plainCode(-20), -20);
    EXPECT_EQ(phonemeCode(-20)->kind, PhonemeClass::Flap);
    struct Case {
        int a, b;
        bool same;
    };
    const Case cases[] = {
        {-20, -3, true},
        {-20, -4, true},
        {-23, -20, true},  // butter with t or tʰ, ladder with d
        {-20, -20, true},
        {-20, -7, false},
        {-20, 11, false},
        {-3, -4, false},
        {-21, -1, true},
        {-31, -29, true},
        {-32, -15, true},
        {-29, -27, false},
        {kNothingHeard, -20, false},
        {1, 1, true},
        {1, 2, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(samePhoneme(c.a, c.b), c.same) << c.a << " " << c.b;
        EXPECT_EQ(samePhoneme(c.b, c.a), c.same) << c.b << " " << c.a;
    }
}
