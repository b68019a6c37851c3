// The three definition file readers: the fields of good lines, and bad lines reported with their
// line number and left out while the good ones are kept.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "ContentDefinitions.h"

namespace varnolt {

namespace {

// One good line of each file, with a name that holds "," and non-ASCII text.
const QByteArray kGoodItem =
    "US,Travel_beg,[Hello, Zoë],ROLEPLAY,female,[hello_f.wav],teacher,[a greeting],"
    "[hello,[hel,1,[-17,0,10,1][3,10,20,1]][lo,0,[-31,20,30,1][16,30,60,0]]]"
    "[zoë,[zo,-1,[-8,60,70,1][16,70,90,1]]]";
// Level "Int" gives 2 and "MALE" gives male 1; the brackets keep the comma inside the item name.
const QByteArray kGoodAssessment = "US,First test,Int,MALE,[Hello, Zoë]";
// The lesson name is bracketed for its comma, "FEMALE" gives male 0, and the phonemes may be
// negative.
const QByteArray kGoodPair = "US,[ship, sheep],FEMALE,[ship],[sheep],2,-1";

// One failing line and the text its error must contain.
struct BadLine {
    const char* label;
    QByteArray line;
    const char* why;  // part of the error after "<file> line 3: "
};

// Line 1 good, line 2 blank, line 3 bad: the error names line 3 and the good record stays.
template <typename TParse>
void expectBadLines(TParse parse, const char* fileName, const QByteArray& good,
                    std::initializer_list<BadLine> cases) {
    for (const BadLine& c : cases) {
        SCOPED_TRACE(c.label);
        const auto file = parse(good + "\r\n\r\n" + c.line + "\r\n", QString::fromLatin1(fileName));
        EXPECT_EQ(file.lines.size(), 1);
        EXPECT_EQ(file.recordLines, 2);
        ASSERT_EQ(file.errors.size(), 1);
        const QString prefix = QStringLiteral("%1 line 3: ").arg(fileName);
        EXPECT_TRUE(file.errors[0].startsWith(prefix)) << file.errors[0].toStdString();
        EXPECT_TRUE(file.errors[0].contains(QString::fromUtf8(c.why)))
            << file.errors[0].toStdString();
    }
}

TEST(ThemeItemsFile, GoodLineGivesEveryField) {
    // The UTF-8 byte order mark must be skipped, or the accent would not read "US".
    const ThemeItemsFile file = parseThemeItems("\xEF\xBB\xBF" + kGoodItem + "\n");
    ASSERT_TRUE(file.ok()) << file.errors.join('\n').toStdString();
    ASSERT_EQ(file.lines.size(), 1);
    const ThemeItemLine& line = file.lines[0];
    EXPECT_EQ(line.lineNumber, 1);
    EXPECT_EQ(line.accentName, "US");
    // "Travel_beg" is split at "_" into the theme and a level matched without regard to case,
    // giving 1 here.
    EXPECT_EQ(line.themeName, "Travel");
    EXPECT_EQ(line.level, 1);
    EXPECT_EQ(line.itemName, QString::fromUtf8("Hello, Zoë"));
    EXPECT_EQ(line.itemType, ThiRolePlay);
    EXPECT_EQ(line.male, 0);
    EXPECT_EQ(line.fileName, "hello_f.wav");
    EXPECT_EQ(line.kindField, "teacher");
    // kindField keeps the text as written, while kind holds the short form "T" for "teacher".
    EXPECT_EQ(line.kind, "T");
    EXPECT_EQ(line.definition, "a greeting");
    ASSERT_EQ(line.words.size(), 2);
    EXPECT_EQ(line.words[0].word, "hello");
    ASSERT_EQ(line.words[0].syllables.size(), 2);
    // Each phoneme is [value,start,stop,display]; lo's second is [16,30,60,0], so value 16, start
    // 30, stop 60, display 0.
    const ThemeItemSyllable& lo = line.words[0].syllables[1];
    EXPECT_EQ(lo.name, "lo");
    EXPECT_EQ(lo.stress, 0);
    ASSERT_EQ(lo.phonemes.size(), 2);
    EXPECT_EQ(lo.phonemes[0].phonemeValue, -31);
    EXPECT_EQ(lo.phonemes[1].phonemeValue, 16);
    EXPECT_EQ(lo.phonemes[1].start, 30);
    EXPECT_EQ(lo.phonemes[1].stop, 60);
    EXPECT_EQ(lo.phonemes[1].display, 0);
    EXPECT_EQ(line.words[1].word, QString::fromUtf8("zoë"));
    EXPECT_EQ(line.words[1].syllables[0].stress, -1);
}

// Levels, item types, genders and kinds are matched without regard to case; a kind that is neither
// teacher nor student is kept as written, and an empty one stays empty.
TEST(ThemeItemsFile, KindsLevelsAndTypeField) {
    const struct {
        QByteArray line;
        int level, itemType, male;
        const char* kind;
        int words;
    } cases[] = {
        {"US,T_INT,[a],WORD,Male,[a.wav],NORMAL,[],", 2, ThiWord, 1, "NORMAL", 0},
        {"US,T_adv,[a],sentence,MALE,[a.wav],,[]", 3, ThiSentence, 1, "", 0},
        {"US,T_BEG,[a],ROLEPLAY,MALE,[a.wav],STUDENT,[]", 1, ThiRolePlay, 1, "S", 0},
        {"US,T_BEG,[a],RolePlay,MALE,[a.wav],Teacher,[x],[a,[a,1,[4,0,1,1]]]", 1, ThiRolePlay, 1,
         "T", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.constData());
        const ThemeItemsFile file = parseThemeItems(c.line);
        ASSERT_TRUE(file.ok()) << file.errors.join('\n').toStdString();
        // value(0) gives an empty line when none was parsed, so a missing line fails the checks
        // instead of crashing.
        const ThemeItemLine& line = file.lines.value(0);
        EXPECT_EQ(line.level, c.level);
        EXPECT_EQ(line.itemType, c.itemType);
        EXPECT_EQ(line.male, c.male);
        EXPECT_EQ(line.kind, c.kind);
        EXPECT_EQ(line.words.size(), c.words);
    }
}

// Words follow each other with no "," between them, as do syllables, which the separated cases
// show are refused.
TEST(ThemeItemsFile, BadLinesAreReportedWithTheirNumber) {
    expectBadLines(
        parseThemeItems, "themeitems.thi", kGoodItem,
        {
            {"no theme level", "US,Travel,[a],WORD,MALE,[a.wav],N,[]",
             "not theme name \"_\" level"},
            {"unknown level", "US,Travel_EXPERT,[a],WORD,MALE,[a.wav],N,[]",
             "unknown level \"EXPERT\""},
            {"empty accent", ",Travel_BEG,[a],WORD,MALE,[a.wav],N,[]", "accent name is empty"},
            {"item name unbracketed", "US,Travel_BEG,a,WORD,MALE,[a.wav],N,[]",
             "item name is missing or does not start with \"[\""},
            {"item name unclosed", "US,Travel_BEG,[a", "item name has no closing \"]\""},
            {"unknown kind", "US,Travel_BEG,[a],PHRASE,MALE,[a.wav],N,[]",
             "unknown item kind \"PHRASE\""},
            {"unknown gender", "US,Travel_BEG,[a],WORD,M,[a.wav],N,[]", "unknown gender \"M\""},
            {"line cut short", "US,Travel_BEG,[a],WORD,MALE,[a.wav]", "type field is missing"},
            {"missing comma", "US,Travel_BEG,[a]WORD,MALE,[a.wav],N,[]",
             "item name is not followed by \",\""},
            {"stress not a number", "US,T_BEG,[a],WORD,MALE,[a.wav],N,[],[a,[a,x,[4,0,1,1]]]",
             "word 1, syllable 1 stress \"x\" is not a whole number"},
            {"phoneme not a number", "US,T_BEG,[a],WORD,MALE,[a.wav],N,[],[a,[a,1,[4,0,1.5,1]]]",
             "phoneme \"[4,0,1.5,1]\" needs four whole numbers"},
            {"three phoneme numbers", "US,T_BEG,[a],WORD,MALE,[a.wav],N,[],[a,[a,1,[4,0,1]]]",
             "needs four whole numbers"},
            {"five phoneme numbers", "US,T_BEG,[a],WORD,MALE,[a.wav],N,[],[a,[a,1,[4,0,1,1,1]]]",
             "needs four whole numbers"},
            {"number too large",
             "US,T_BEG,[a],WORD,MALE,[a.wav],N,[],[a,[a,1,[4,0,99999999999,1]]]",
             "needs four whole numbers"},
            {"words separated by commas",
             "US,T_BEG,[a],WORD,MALE,[a.wav],N,[],[a,[a,1,[4,0,1,1]]],[b,[b,1,[4,0,1,1]]]",
             "word 2 does not start with \"[\""},
            {"syllables separated by commas",
             "US,T_BEG,[a],WORD,MALE,[a.wav],N,[],[a,[a,1,[4,0,1,1]],[b,1,[4,0,1,1]]]",
             "syllable 2 does not start with \"[\""},
            {"unclosed word", "US,T_BEG,[a],WORD,MALE,[a.wav],N,[],[a,[a,1,[4,0,1,1]]",
             "unexpected text after the words"},
            {"not UTF-8", "US,T_BEG,[\xff],WORD,MALE,[a.wav],N,[]", "not valid UTF-8"},
            // The file name becomes a path below the speaker's folder: one plain name only.
            {"file name with backslashes", "US,T_BEG,[a],WORD,MALE,[..\\..\\a.wav],N,[]",
             "file name \"..\\..\\a.wav\" is not one plain file name"},
            {"file name with a folder", "US,T_BEG,[a],WORD,MALE,[Torvin/a.wav],N,[]",
             "not one plain file name"},
            {"file name ..", "US,T_BEG,[a],WORD,MALE,[..],N,[]", "not one plain file name"},
            {"file name with a drive", "US,T_BEG,[a],WORD,MALE,[C:a.wav],N,[]",
             "not one plain file name"},
            {"NUL in the item name", QByteArray("US,T_BEG,[a") + '\0' + "b],WORD,MALE,[a.wav],N,[]",
             "the line holds the control character U+0000 at column 12"},
            {"escape in the definition", "US,T_BEG,[a],WORD,MALE,[a.wav],N,[\x1b[31m]",
             "control character U+001b"},
        });
}

TEST(AssessmentFile, GoodLineAndBadLines) {
    const AssessmentFile file = parseAssessments(kGoodAssessment);
    ASSERT_TRUE(file.ok()) << file.errors.join('\n').toStdString();
    const AssessmentLine& line = file.lines.value(0);
    EXPECT_EQ(line.accentName, "US");
    EXPECT_EQ(line.assessmentName, "First test");
    // "Int" maps to 2; a bare number such as "3" is not a level.
    EXPECT_EQ(line.level, 2);
    EXPECT_EQ(line.male, 1);
    EXPECT_EQ(line.itemName, QString::fromUtf8("Hello, Zoë"));

    expectBadLines(
        parseAssessments, "assessment.ass", kGoodAssessment,
        {
            {"missing item", "US,First test,BEG,MALE", "gender is missing"},
            {"level", "US,First test,3,MALE,[a]", "unknown level \"3\""},
            {"empty item", "US,First test,BEG,MALE,[]", "item name is empty"},
            {"left over", "US,First test,BEG,MALE,[a],[b]", "unexpected text at the end: \"[b]\""},
            {"control character", "US,First\x7ftest,BEG,MALE,[a]", "control character U+007f"},
        });
}

// After the first phoneme the rest of the line is taken as the second, which is why "1,3" is named
// as one bad value.
TEST(MinimalPairsFile, GoodLineAndBadLines) {
    const MinimalPairsFile file = parseMinimalPairs(kGoodPair);
    ASSERT_TRUE(file.ok()) << file.errors.join('\n').toStdString();
    const MinimalPairLine& line = file.lines.value(0);
    EXPECT_EQ(line.accentName, "US");
    EXPECT_EQ(line.lessonName, "ship, sheep");
    EXPECT_EQ(line.male, 0);
    EXPECT_EQ(line.firstWord, "ship");
    EXPECT_EQ(line.secondWord, "sheep");
    EXPECT_EQ(line.firstPhoneme, 2);
    EXPECT_EQ(line.secondPhoneme, -1);

    expectBadLines(parseMinimalPairs, "minpairs.mnp", kGoodPair,
                   {
                       {"phoneme not a number", "US,[l],MALE,[a],[b],2,x",
                        "second phoneme \"x\" is not a whole number"},
                       {"phoneme missing", "US,[l],MALE,[a],[b],2", "first phoneme is missing"},
                       {"one phoneme too many", "US,[l],MALE,[a],[b],2,1,3",
                        "second phoneme \"1,3\" is not a whole number"},
                       {"second word missing", "US,[l],MALE,[a],2,1", "second word is missing"},
                       {"lesson unbracketed", "US,l,MALE,[a],[b],2,1",
                        "lesson name is missing or does not start with \"[\""},
                   });
}

// In these cases only word items get copies: the name needs five characters (counted as
// characters, not UTF-8 bytes) and the definition must be neither empty nor "Not Defined yet".
TEST(ThemeItemsFile, WhichWordsGetCopies) {
    const struct {
        int itemType;
        const char* name;
        const char* definition;
        bool copies;
    } cases[] = {
        {ThiWord, "hello", "a greeting", true},
        {ThiWord, "help", "a greeting", false},  // four characters
        {ThiWord, "zoëzo", "a name", true},      // five characters, six bytes
        {ThiWord, "hello", "", false},
        {ThiWord, "hello", "Not Defined yet", false},
        {ThiSentence, "hello there", "a greeting", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ThemeItemLine line;
        line.itemType = c.itemType;
        line.itemName = QString::fromUtf8(c.name);
        line.definition = QString::fromUtf8(c.definition);
        EXPECT_EQ(thiLineGetsWordCopies(line), c.copies);
    }
}

// Only assessment.ass exists: the two missing files are reported as not found, not as errors,
// while its second line fails.
TEST(ContentDefinitionsFolder, MissingFilesAreSkipped) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile file(folder.filePath("assessment.ass"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kGoodAssessment + "\nUS,bad\n");
    file.close();

    const ContentDefinitions all = readContentDefinitions(folder.path());
    EXPECT_FALSE(all.themeItems.found);
    EXPECT_FALSE(all.minimalPairs.found);
    EXPECT_TRUE(all.assessments.found);
    EXPECT_EQ(all.assessments.lines.size(), 1);
    // One bad line is enough to make the whole set not ok, even though a good line was read.
    EXPECT_FALSE(all.ok());
    EXPECT_EQ(
        all.errors(),
        QStringList{
            "assessment.ass line 2: the assessment name is missing or not followed by \",\""});
    // Both lines of the one file count as records, the bad one included.
    EXPECT_EQ(all.recordLines(), 2);
}

}  // namespace

}  // namespace varnolt
