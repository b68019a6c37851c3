// The course builder's parts on small fixtures: the source reader, syllables and words of what
// was said, the definition files (read back with the importer's own readers) and the teacher
// word file (read back with the engine's own loaders).
#include <gtest/gtest.h>

#include <QByteArray>

#include <filesystem>
#include <fstream>
#include <tuple>
#include <sstream>

#include "ContentDefinitions.h"
#include "course_builder.h"
#include "course_sources.h"
#include "datafiles.h"
#include "pronunciation.h"
#include "teacher_data.h"
#include "testmodels.h"

using namespace varnolt::coursebuilder;
using namespace varnolt;
using varnolt::speechgen::Label;

namespace {

// Reads the whole file as raw bytes so that two packs can be compared byte for byte. A path that
// cannot be opened gives an empty string, which the seed test rejects with its
// ASSERT_FALSE(first.empty()).
std::string readBytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// One source file that touches every directive the reader takes. Its theme yields six items in
// this order: the sentence, table, close, the teacher turn, the student turn, and coffee. The
// second "word: coffee" adds its sound to the first coffee rather than making a seventh item. The
// advanced level set before the assessment gives that assessment its own level.
const char kSample[] = R"(# a comment
level: beginner
theme: At Home
sentence: I am at home, today.
word: table | a piece of furniture
word: close | to shut | say: [[kl'oUz]]
teacher: Hello there.
student: Hi!
sound: -13
word: coffee | a hot drink
sound: -25
word: coffee
level: advanced
assessment: Check
item: table
item: I am at home, today.
pair: Ship or chip | table | close | -9 | -11
)";

// Reading comes first and finishing second, because the checks that span the whole course run only
// in finishCourse (see the test of names across the course). A course that is only read may still
// name words that are not there.
Course sampleCourse() {
    Course c;
    readSourceText(kSample, "sample.txt", c);
    finishCourse(c);
    return c;
}

}  // namespace

// The expected levels show the mapping: beginner becomes 1 and advanced becomes 3.
TEST(CourseSources, ReadsThemesLessonsAndAssessments) {
    const Course c = sampleCourse();
    ASSERT_EQ(c.themes.size(), 1u);
    const Theme& t = c.themes[0];
    EXPECT_EQ(t.name, "At Home");
    EXPECT_EQ(t.level, 1);
    ASSERT_EQ(t.items.size(), 6u);  // coffee under two sounds is one item
    EXPECT_EQ(t.items[0].kind, ItemKind::Sentence);
    EXPECT_EQ(t.items[0].key, "i_am_at_home_today");
    // A "say:" field replaces what is spoken, while the text shown stays the plain word.
    EXPECT_EQ(t.items[2].say, "[[kl'oUz]]");
    EXPECT_EQ(t.items[2].text, "close");
    EXPECT_TRUE(t.items[3].teacherTurn);
    EXPECT_FALSE(t.items[4].teacherTurn);
    // Sound codes gather in the order the sound lines appear: -13 from the first coffee block,
    // then -25 from the second.
    EXPECT_EQ(t.items[5].soundCodes, (std::vector<int>{-13, -25}));
    ASSERT_EQ(c.assessments.size(), 1u);
    EXPECT_EQ(c.assessments[0].level, 3);
    EXPECT_EQ(c.assessments[0].items.size(), 2u);
    ASSERT_EQ(c.pairs.size(), 1u);
    EXPECT_EQ(c.pairs[0].secondCode, -11);
}

TEST(CourseSources, RejectsWhatItCannotCarry) {
    struct Case {
        const char* text;
        const char* where;  // "file:line" the message must name
    } cases[] = {
        {"theme: X\n", "t.txt:1"},                                   // no level yet
        {"level: easy\n", "t.txt:1"},                                // unknown level
        {"level: beg\ntheme: A_B\n", "t.txt:2"},                     // "_" ends a theme name
        {"level: beg\ntheme: A\nword: two words | x\n", "t.txt:3"},  // not one word
        {"level: beg\ntheme: A\nsentence: a [b]\n", "t.txt:3"},      // brackets end fields
        {"level: beg\ntheme: A\nsound: 40\n", "t.txt:3"},            // not a code
        {"level: beg\ntheme: A\nsound: 2\nsentence: a b\n", "t.txt:4"},
        {"level: beg\ntheme: A\nword: a | x\nword: a | y\n", "t.txt:4"},  // two definitions
        {"level: beg\ntheme: A\npair: P | a | b | -1\n", "t.txt:3"},
        {"item: a\n", "t.txt:1"},
        {"level: beg\ntheme: A\nbogus: a\n", "t.txt:3"},
    };
    // A fresh Course for each case keeps one case's themes from leaking into the next. Any
    // exception other than SourceError escapes the loop and fails the test.
    for (const Case& c : cases) {
        Course course;
        try {
            readSourceText(c.text, "t.txt", course);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const SourceError& e) {
            EXPECT_NE(std::string(e.what()).find(c.where), std::string::npos) << e.what();
        }
    }
}

// Both texts read without error, because names are only checked when the course is finished. The
// item "b" and the pair's words "a" and "b" must each name a word defined somewhere in the course,
// and "b" never is.
TEST(CourseSources, ChecksNamesAcrossTheCourseAndKeepsKeysApart) {
    for (const char* text :
         {"level: beg\ntheme: A\nword: a | x\nlevel: beg\nassessment: S\nitem: b\n",
          "level: beg\ntheme: A\nword: a | x\npair: P | a | b | -1 | -2\n"}) {
        Course course;
        readSourceText(text, "t.txt", course);
        EXPECT_THROW(finishCourse(course), SourceError) << text;
    }
    // Different things said under one key get their own keys; the same thing shares one.
    Course course;
    // The word "Hello" and the sentence "Hello!" both reduce to the key "hello". The second one,
    // in reading order, becomes "hello_2". Theme B's "Hello" has the same text and definition as
    // the first, so it takes "hello" again instead of a third key.
    readSourceText(
        "level: beg\ntheme: A\nword: Hello | x\nsentence: Hello!\ntheme: B\n"
        "word: Hello | x\n",
        "t.txt", course);
    finishCourse(course);
    EXPECT_EQ(course.themes[0].items[0].key, "hello");
    EXPECT_EQ(course.themes[0].items[1].key, "hello_2");
    EXPECT_EQ(course.themes[1].items[0].key, "hello");
    // A key is the text in lower case, with apostrophes and punctuation dropped and the words
    // joined by underscores. wordsOf instead keeps each word's case and its inner apostrophe, and
    // removes only the quotes and punctuation around it.
    EXPECT_EQ(keyOf("Don't stop, please!"), "dont_stop_please");
    EXPECT_EQ(wordsOf("\"Don't\" stop, please!"),
              (std::vector<std::string>{"Don't", "stop", "please"}));
}

TEST(Pronunciation, SyllablesFollowTheMaximalOnset) {
    struct Case {
        std::vector<int> codes;
        std::vector<size_t> starts;
    } cases[] = {
        {{-17, 11, -29, 16}, {0, 2}},                      // hello: h@.loU
        {{3, -5, -7, -3, -27, 11}, {0, 2}},                // extra: Ek.str@
        {{-7, 2, -26, 12}, {0, 3}},                        // singer: sIN.3 (no onset ng)
        {{-2, 5, -20, 12}, {0, 2}},                        // butter: bV.t#3 (the flap opens)
        {{-25, 11, -22, -1, -33, 9, -20, 12}, {0, 3, 6}},  // computer: k@m.pju:.t#3
        {{-7, -1, -30, 2, -3}, {0}},                       // one vowel, one syllable
    };
    // syllableStarts gives the index of each syllable's first phone. In hello, h@.loU, the l goes
    // to the following syllable, so the starts are {0, 2}. In singer, the consonant after the
    // vowel cannot open a syllable, so it stays behind and the second syllable starts at 3.
    for (const Case& c : cases) EXPECT_EQ(syllableStarts(c.codes), c.starts);
    // These onsets are taken from the cases above. In extra, -7 -3 -28 is a legal onset, but -5 -7
    // is not, so the split falls after the k and the start is 2.
    EXPECT_FALSE(legalOnset({-26}));
    EXPECT_TRUE(legalOnset({-7, -3, -28}));
    EXPECT_FALSE(legalOnset({-5, -7}));
    // The flap opens a syllable alone but no cluster: it is no /t/ (nor /d/) to the onset rules.
    EXPECT_TRUE(legalOnset({-20}));
    EXPECT_FALSE(legalOnset({-7, -20}));
    EXPECT_FALSE(legalOnset({-20, -27}));
    // The spelling is cut into exactly the requested number of pieces. When there are fewer
    // letters than syllables, as with "I" asked for two, the missing pieces are filled with "-".
    EXPECT_EQ(letterSyllables("coffee", 2), (std::vector<std::string>{"cof", "fee"}));
    EXPECT_EQ(letterSyllables("table", 2), (std::vector<std::string>{"ta", "ble"}));
    EXPECT_EQ(letterSyllables("banana", 3), (std::vector<std::string>{"ba", "na", "na"}));
    EXPECT_EQ(letterSyllables("make", 1), (std::vector<std::string>{"make"}));
    EXPECT_EQ(letterSyllables("I", 2), (std::vector<std::string>{"I", "-"}));
}

TEST(Pronunciation, WordsOfWhatWasSaid) {
    // "go now": a pause between the words is shared by its neighbours; pauses at the ends go.
    std::vector<Label> labels = {{0, 100, -36, "_", -1, -1},   {100, 200, -6, "g", 0, -1},
                                 {200, 400, 16, "oU", 0, 2},   {400, 600, -36, "_", -1, -1},
                                 {600, 700, -24, "n", 1, -1},  {700, 900, 17, "aU", 1, 2},
                                 {900, 1000, -36, "_", -1, -1}};
    // The middle pause runs from 400 to 600 and is shared at its midpoint. The first word
    // therefore ends at 500 and the second starts at 500. The pauses at 0 to 100 and 900 to 1000
    // are dropped.
    const auto words = phonesByWord(labels, 2);
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0].back().end, 500);
    EXPECT_EQ(words[1].front().start, 500);
    EXPECT_EQ(words[1].back().end, 900);
    // Asking for a different number of words than the labels hold throws an error. So does a phone
    // inside a word carrying code 0.
    EXPECT_THROW(phonesByWord(labels, 3), PronunciationError);
    labels[1].code = 0;
    EXPECT_THROW(phonesByWord(labels, 2), PronunciationError);

    // Times: ms from the first phoneme, a phoneme given no time still gets 1 ms.
    const std::vector<Phone> phones = {{-7, 441, 882}, {-29, 882, 882}, {-8, 882, 1764}};
    // Phones are given in samples at 44100 Hz, so 441 samples make 10 ms, and times count from the
    // first phone's start at 441. The first phone ends at 10. The empty second phone is pushed to
    // 11. The third ends at (1764 - 441) / 44.1 = 30. The result is one boundary more than the
    // number of phones.
    EXPECT_EQ(boundariesMs(phones, 44100), (std::vector<int>{0, 10, 11, 30}));

    // "hello" splits into two syllables whose names come from the spelling, so the first is "hel".
    // The second syllable's oU runs from samples 1323 to 2205, which is 30 to 50 ms measured from
    // sample 0.
    const auto spoken = spokenWords(phonesByWord({{0, 441, -17, "h", 0, -1},
                                                  {441, 882, 11, "@", 0, 0},
                                                  {882, 1323, -29, "l", 0, -1},
                                                  {1323, 2205, 16, "oU", 0, 2}},
                                                 1),
                                    {"hello"}, 44100);
    ASSERT_EQ(spoken.size(), 1u);
    ASSERT_EQ(spoken[0].syllables.size(), 2u);
    EXPECT_EQ(spoken[0].syllables[0].name, "hel");
    EXPECT_EQ(spoken[0].syllables[0].stress, 0);
    EXPECT_EQ(spoken[0].syllables[1].stress, 1);
    EXPECT_EQ(spoken[0].syllables[1].phones[1].startMs, 30);
    EXPECT_EQ(spoken[0].syllables[1].phones[1].stopMs, 50);
}

TEST(Pronunciation, RunTogetherWordsAreSplitByAlignment) {
    // "I am fine" with "I am" said as one word (aI a#m): the alignment against the words said
    // alone gives them back.
    std::vector<Label> labels = {{0, 10, 14, "aI", 0, 2},   {10, 20, 11, "a#", 0, 0},
                                 {20, 30, -22, "m", 0, -1}, {30, 40, -13, "f", 1, -1},
                                 {40, 50, 14, "aI", 1, 2},  {50, 60, -24, "n", 1, -1}};
    // Each inner vector holds the codes of one word said alone. The run-together first word is
    // matched against them, so its a# goes with the second word even though its code 11 differs
    // from that word's listed 4.
    realignWords(labels, {{14}, {4, -22}, {-13, 14, -24}});
    std::vector<int> words;
    for (const Label& l : labels) words.push_back(l.word);
    EXPECT_EQ(words, (std::vector<int>{0, 1, 1, 2, 2, 2}));
    std::vector<Label> tooShort = {{0, 10, 14, "aI", 0, 2}};
    // A single label cannot be spread over two words, so realignment throws.
    EXPECT_THROW(realignWords(tooShort, {{14}, {4, -22}}), PronunciationError);

    std::vector<Label> marks = {{0, 10, 12, "3", 0, 0},
                                {10, 20, 0, "r-", 0, -1},
                                {20, 30, 1, "i:", 1, 2},
                                {30, 35, 0, ";", 1, -1},
                                {35, 40, 11, "@", 1, 0}};
    // The "r-" mark becomes a phone with code -27, the r of the extra case. The ";" mark is
    // removed, and its time, 30 to 35, goes to the phone before it. Five labels become four.
    resolveLinkingMarks(marks);
    ASSERT_EQ(marks.size(), 4u);
    EXPECT_EQ(marks[1].code, -27);
    EXPECT_EQ(marks[2].end, 35);
}

TEST(DefinitionFiles, ReadBackIntoTheSameItems) {
    const Course course = sampleCourse();
    std::map<std::string, std::map<std::string, SpokenItem>> spoken;
    // Every item gets spoken data for every teacher voice. A word item counts as one word, even
    // with several parts, and any other item is split with wordsOf. Each word has one syllable of
    // two phones. The second phone stops at 30 for a male voice and 40 for a female one, so each
    // line read back shows which voice produced it.
    for (const TeacherVoice& voice : teacherVoices())
        for (const SourceItem& item : course.themes[0].items) {
            SpokenItem s;
            for (const std::string& w : item.kind == ItemKind::Word
                                            ? std::vector<std::string>{item.text}
                                            : wordsOf(item.text))
                s.words.push_back(
                    {w, {{w, 1, {{-7, 0, 10, 1}, {3, 10, voice.male ? 30 : 40, 1}}}}});
            spoken[voice.name][item.key] = s;
        }
    const DefinitionFiles files = definitionFiles(course, spoken);

    const ThemeItemsFile thi = parseThemeItems(QByteArray::fromStdString(files.themeItems));
    ASSERT_TRUE(thi.ok()) << thi.errors.join("\n").toStdString();
    // Six items times two voices gives twelve lines. The assertions show each item's male line
    // coming before its female line. That puts table's male line at 2, the teacher turn's at 6,
    // and the student turn's at 8.
    ASSERT_EQ(thi.lines.size(), 12);
    const ThemeItemLine& sentence = thi.lines[0];
    EXPECT_EQ(sentence.accentName, "US");
    EXPECT_EQ(sentence.themeName, "At Home");
    EXPECT_EQ(sentence.level, 1);
    EXPECT_EQ(sentence.itemName, "I am at home, today.");
    EXPECT_EQ(sentence.itemType, ThiSentence);
    EXPECT_EQ(sentence.male, 1);
    // The sound file name is the item key followed by M for the male voice.
    EXPECT_EQ(sentence.fileName, "i_am_at_home_todayM.wav");
    ASSERT_EQ(sentence.words.size(), 5);
    EXPECT_EQ(sentence.words[4].word, "today");
    EXPECT_EQ(sentence.words[4].syllables[0].phonemes[1].stop, 30);
    EXPECT_EQ(thi.lines[1].male, 0);
    // The female copy of the sentence carries the 40 set for the female voice, which confirms the
    // per-voice timings reach the file.
    EXPECT_EQ(thi.lines[1].words[4].syllables[0].phonemes[1].stop, 40);
    EXPECT_EQ(thi.lines[2].itemType, ThiWord);
    EXPECT_EQ(thi.lines[2].definition, "a piece of furniture");
    EXPECT_TRUE(thiLineGetsWordCopies(thi.lines[2]));
    EXPECT_EQ(thi.lines[6].itemType, ThiRolePlay);
    EXPECT_EQ(thi.lines[6].kind, "T");
    EXPECT_EQ(thi.lines[8].kind, "S");

    // The assessment's two items, each in both voices, make four lines. Here the male sentence
    // sits at 1 and the female table at 2, so this file's line order differs from the theme
    // file's.
    const AssessmentFile ass = parseAssessments(QByteArray::fromStdString(files.assessments));
    ASSERT_TRUE(ass.ok()) << ass.errors.join("\n").toStdString();
    ASSERT_EQ(ass.lines.size(), 4);
    EXPECT_EQ(ass.lines[0].assessmentName, "Check");
    EXPECT_EQ(ass.lines[0].level, 3);
    EXPECT_EQ(ass.lines[1].male, 1);
    EXPECT_EQ(ass.lines[1].itemName, "I am at home, today.");
    EXPECT_EQ(ass.lines[2].male, 0);
    EXPECT_EQ(ass.lines[2].itemName, "table");

    const MinimalPairsFile mnp = parseMinimalPairs(QByteArray::fromStdString(files.minimalPairs));
    ASSERT_TRUE(mnp.ok()) << mnp.errors.join("\n").toStdString();
    // One pair in two voices gives two lines, and the female line comes second.
    ASSERT_EQ(mnp.lines.size(), 2);
    EXPECT_EQ(mnp.lines[1].lessonName, "Ship or chip");
    EXPECT_EQ(mnp.lines[1].male, 0);
    EXPECT_EQ(mnp.lines[1].firstPhoneme, -9);
}

TEST(TeacherData, CombinedFileReadsBackThroughTheEngineLoaders) {
    TeacherWordData d;
    // The phoneme matrix is 2 by 4, and the values in rows are compared one by one after reading
    // back.
    d.phoneme = lumerise::IMat(2, 4);
    const int rows[2][4] = {{-9, 2, -1, -100}, {0, 120, 260, 400}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c) d.phoneme[r][c] = rows[r][c];
    // Three frames, each holding two formant values, give 2 by 3 by 2, filled with zeros. The
    // third argument of load3DInt, 2, must match that first extent.
    d.formants = lumerise::IMat3D(2, 3, 2, 0);
    for (int t = 0; t < 3; ++t) {
        d.formants[0][t][0] = 400 + t;
        d.formants[1][t][0] = 1900 - t;
    }
    d.formants[0][0][1] = 700;  // the second vowel's track is one point long
    d.loud = lumerise::Vec(5);
    for (int i = 0; i < 5; ++i) d.loud[i] = -10.5 + i;
    d.pitch = lumerise::Vec(7);
    for (int i = 0; i < 7; ++i) d.pitch[i] = 110.25 + i;

    lumerise::TempDir dir("coursebuilder");
    // All four parts are written to a single "ship_all.dat". Each loader is then asked for "ship"
    // plus its own part name, so each must find its section inside the combined file.
    lumerise::writeTextFile(dir.path() + "ship_all.dat", combinedWordText(d));
    lumerise::IMat phoneme;
    lumerise::IMat3D formants;
    lumerise::Vec loud, pitch;
    ASSERT_EQ(lumerise::loadIntMatrix(dir.path(), "ship", "phoneme", phoneme), 1);
    ASSERT_EQ(lumerise::load3DInt(dir.path(), "ship", "formants", 2, formants), 1);
    ASSERT_EQ(lumerise::loadVector(dir.path(), "ship", "loud", loud), 1);
    ASSERT_EQ(lumerise::loadVector(dir.path(), "ship", "pitch", pitch), 1);
    ASSERT_EQ(phoneme.nrows, 2);
    ASSERT_EQ(phoneme.ncols, 4);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(phoneme[r][c], rows[r][c]);
    ASSERT_EQ(formants.d1, 2);
    ASSERT_EQ(formants.d2, 3);
    ASSERT_EQ(formants.d3, 2);
    // formants[1][2][0] was set to 1900 - 2 = 1898.
    EXPECT_EQ(formants[1][2][0], 1898);
    EXPECT_EQ(formants[0][0][1], 700);
    ASSERT_EQ(loud.n, 5);
    // loud[4] is -10.5 + 4 = -6.5, and pitch[6] is 110.25 + 6 = 116.25. These check that the
    // fractional parts survive the text form.
    EXPECT_DOUBLE_EQ(loud[4], -6.5);
    ASSERT_EQ(pitch.n, 7);
    EXPECT_DOUBLE_EQ(pitch[6], 116.25);
}

TEST(TeacherData, DisplaySamplesKeepTheLargestOfEveryHundred) {
    // Every sample is 1 except three marked ones. The span from 150 to 44250 holds 44100 samples,
    // which is 441 blocks of 100, and each block gives one 16-bit sample.
    std::vector<int16_t> pcm(44100 + 150, 1);
    pcm[150 + 10] = -3000;  // block 0 of the span
    pcm[150 + 20] = 2000;
    pcm[150 + 44100 - 1] = 77;  // the last block
    const std::string bytes = displaySampleBytes(pcm, 150, 150 + 44100);
    ASSERT_EQ(bytes.size(), 2u * 441);
    const auto at = [&](size_t i) {
        // The bytes are read as little-endian 16-bit values, low byte first.
        return static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                    (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
    };
    // Block 0 holds both -3000 and 2000, and its output is -3000. The value kept is the one of
    // largest size, with its sign.
    EXPECT_EQ(at(0), -3000);
    EXPECT_EQ(at(1), 1);
    EXPECT_EQ(at(440), 77);
    // A span whose end comes before its start gives no bytes.
    EXPECT_EQ(displaySampleBytes(pcm, 500, 400).size(), 0u);
}

TEST(SmallCourse, BuildsTheSameBytesForTheSameSeed) {
    lumerise::TempDir dir("coursebuilder");
    lumerise::writeTestModels(dir.path());
    lumerise::writeTextFile(dir.path() + "src/course.txt",
                            "level: beginner\ntheme: Tiny\nsentence: We sit here.\n"
                            "word: ship | a large boat\nword: chip | a small piece\n"
                            "pair: Ship or chip | ship | chip | -9 | -11\n"
                            "assessment: Tiny Check\nitem: ship\n");
    // Each build writes to its own output folder and returns the pack's bytes. Three recordings
    // cover the sentence, ship and chip, because the pair and the assessment item reuse those
    // words.
    const auto build = [&](const std::string& out, uint64_t seed) {
        BuildOptions o;
        o.sources = dir.path() + "src";
        o.models = dir.path() + "datafiles_dat";
        o.out = dir.path() + out;
        o.seed = seed;
        const BuildSummary s = buildCourse(o);
        EXPECT_EQ(s.recordings, 3);
        return readBytesOf(o.out + "/" + kPackFileName);
    };
    // Two builds with seed 7 must match byte for byte, and seed 8 must produce a different pack.
    const std::string first = build("a", 7), again = build("b", 7), other = build("c", 8);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, again);
    EXPECT_NE(first, other);
    // The word files land under a folder named for each default voice: Torvin's combined data and
    // Lessa's F files.
    for (const char* name : {"Torvin/ship_all.dat", "Lessa/shipF.spt", "Lessa/we_sit_hereF.wav"})
        EXPECT_TRUE(std::filesystem::exists(dir.path() + "a/words_dat/" + name)) << name;

    // Models that are not there stop the build with their folder named.
    BuildOptions missing;
    missing.sources = dir.path() + "src";
    missing.models = dir.path() + "nothing/datafiles_dat";
    missing.out = dir.path() + "d";
    try {
        buildCourse(missing);
        ADD_FAILURE() << "built without models";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("nothing/datafiles_dat"), std::string::npos)
            << e.what();
    }
}

TEST(SmallCourse, SoundLessonWordsMustHoldASoundTheTeachersMake) {
    lumerise::TempDir dir("coursebuilder_sounds");
    lumerise::writeTestModels(dir.path());
    // Each call rewrites the same course file and collects the log lines. It catches any error as
    // text, so a failed build returns a default summary along with the message.
    const auto build = [&](const std::string& lessons) {
        lumerise::writeTextFile(dir.path() + "src/course.txt",
                                "level: beginner\ntheme: Sounds\n" + lessons);
        BuildOptions o;
        o.sources = dir.path() + "src";
        o.models = dir.path() + "datafiles_dat";
        o.out = dir.path() + "out";
        std::string log;
        o.log = [&](const std::string& line) { log += line + "\n"; };
        std::string error;
        BuildSummary s;
        try {
            s = buildCourse(o);
        } catch (const std::exception& e) {
            error = e.what();
        }
        return std::make_tuple(s, log, error);
    };
    // "sip" holds s; "ship" does not, though the teachers say s elsewhere: a wrong lesson word.
    {
        // The error names the word without the sound, ship, and never names sip, which holds it.
        const auto [s, log, error] = build("sound: -7\nword: sip\nword: ship\n");
        EXPECT_NE(error.find("says \"ship\" without the sound -7"), std::string::npos) << error;
        EXPECT_EQ(error.find("\"sip\""), std::string::npos) << error;
    }
    // A sound no teacher voice makes anywhere in the course (here the flap, in a course whose
    // only word has none) is named, not fatal: the voices lack it, not the word.
    {
        // The build succeeds. The code lands in neverSaid and is reported in the log instead of
        // stopping the build.
        const auto [s, log, error] = build("sound: -20\nword: sip\n");
        EXPECT_EQ(error, "");
        EXPECT_TRUE(s.neverSaid.count(-20));
        EXPECT_NE(log.find("never says the sound -20"), std::string::npos) << log;
    }
}

TEST(SmallCourse, TeachersOfDifferentSynthesisersShareTheWordLessons) {
    // espeak-ng says the flap in "water", flite's rms a plain t: the word still teaches the
    // flap, said so by one teacher, and the sound is neither missing nor never said.
    lumerise::TempDir dir("coursebuilder_mixed");
    lumerise::writeTestModels(dir.path());
    lumerise::writeTextFile(dir.path() + "src/course.txt",
                            "level: beginner\ntheme: Sounds\nsound: -20\n"
                            "word: water | a clear liquid\n");
    BuildOptions o;
    o.sources = dir.path() + "src";
    o.models = dir.path() + "datafiles_dat";
    o.out = dir.path() + "out";
    // Torvin, marked male, uses a flite voice, and Lessa, marked female, uses an espeak variant.
    // Both voices build the same word lessons.
    o.voices = {{"Torvin", "flite:rms", true}, {"Lessa", "en-us+f2", false}};
    std::string log;
    o.log = [&](const std::string& line) { log += line + "\n"; };
    const BuildSummary s = buildCourse(o);
    // One voice lacking the sound is logged by its name. The sound is still not in neverSaid,
    // because the other voice says it.
    EXPECT_NE(log.find("Torvin never says the sound -20"), std::string::npos) << log;
    EXPECT_FALSE(s.neverSaid.count(-20));
    // water counts once as a lesson word for -20 and once for -3, the t said in place of the flap.
    EXPECT_EQ(s.lessonWordsByCode.at(-20), 1);
    EXPECT_EQ(s.lessonWordsByCode.at(-3), 1);  // rms's t
}
