// Readers of the three definition files of a content pack. Each file is UTF-8 text, one record a
// line; blank lines are skipped, a trailing "\r" and a leading byte-order mark are ignored.
//
// themeitems.thi, one theme item:
//   accent,theme_LEVEL,[item name],KIND,GENDER,[file name],type,[definition],words
// where words is a run of word chunks with nothing between them,
//   [word,syllables]   syllables: a run of [name,stress,phonemes]
//                      phonemes:  a run of [code,start,stop,display]
// e.g. [hello,[hel,1,[-17,0,10,1][3,10,20,1]][lo,0,[-31,20,30,1][16,30,60,1]]]
//
// assessment.ass, one item of one assessment:
//   accent,assessment name,LEVEL,GENDER,[item name]
//
// minpairs.mnp, one minimal-pair lesson:
//   accent,[lesson name],GENDER,[first word],[second word],first phoneme,second phoneme
//
// A bracketed field runs to the first "]" (so it may hold "," but not "]") and is followed by ","
// unless it ends the line. LEVEL is BEG, INT or ADV and GENDER is MALE or FEMALE, in any letter
// case; KIND is WORD, SENTENCE or ROLEPLAY. Numbers are decimal integers with an optional "-".
//
// The readers are strict: a line that does not match (a missing field, text where a number
// belongs, an unknown level, something left over) is an error naming its line, and its record is
// left out. An importer should import a file only when it has no errors, so that a damaged pack
// adds nothing.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace varnolt {

struct ThemeItemPhoneme {
    int phonemeValue = 0;
    int start = 0;
    int stop = 0;
    int display = 0;
};

struct ThemeItemSyllable {
    QString name;
    int stress = -1;
    QList<ThemeItemPhoneme> phonemes;
};

struct ThemeItemWord {
    QString word;
    QList<ThemeItemSyllable> syllables;
};

// Item types as stored.
enum ThemeItemKind {
    ThiSentence = 1,
    ThiWord = 2,
    ThiRolePlay = 3,
    ThiVocabularyCopy = 4,
    ThiListeningCopy = 5
};

struct ThemeItemLine {
    int lineNumber = 0;
    QString accentName;
    QString themeName;
    int level = 0;  // 1 BEG, 2 INT, 3 ADV
    QString itemName;
    int itemType = 0;  // ThiSentence, ThiWord or ThiRolePlay
    int male = 0;      // 1 MALE, 0 FEMALE
    QString fileName;
    // The type field as written, and as it is stored: a role-play line is "T" when the field is
    // TEACHER (any case) and "S" otherwise; other items keep the field.
    QString kindField;
    QString kind;
    QString definition;
    QList<ThemeItemWord> words;
};

struct AssessmentLine {
    int lineNumber = 0;
    QString accentName;
    QString assessmentName;
    int level = 0;
    int male = 0;
    QString itemName;
};

struct MinimalPairLine {
    int lineNumber = 0;
    QString accentName;
    QString lessonName;
    int male = 0;
    QString firstWord;
    QString secondWord;
    int firstPhoneme = 0;
    int secondPhoneme = 0;
};

template <typename TLine>
struct DefinitionFile {
    bool found = false;  // false when the file does not exist (it is then skipped)
    QList<TLine> lines;
    // One entry per bad line: <file name> " line " <n> ": " <what is wrong>.
    QStringList errors;
    // Lines that hold a record (blank lines not counted), good or bad: the import's progress steps.
    int recordLines = 0;

    bool ok() const { return errors.isEmpty(); }
};

using ThemeItemsFile = DefinitionFile<ThemeItemLine>;
using AssessmentFile = DefinitionFile<AssessmentLine>;
using MinimalPairsFile = DefinitionFile<MinimalPairLine>;

// Parse the content of one file. fileName only labels the errors.
ThemeItemsFile parseThemeItems(const QByteArray& content,
                                const QString& fileName = QStringLiteral("themeitems.thi"));
AssessmentFile parseAssessments(const QByteArray& content,
                                 const QString& fileName = QStringLiteral("assessment.ass"));
MinimalPairsFile parseMinimalPairs(const QByteArray& content,
                                    const QString& fileName = QStringLiteral("minpairs.mnp"));

// All three files of a folder (as the unpacker leaves them); a missing file has Found false and
// no lines. A file that exists but cannot be read is an error of that file.
struct ContentDefinitions {
    ThemeItemsFile themeItems;
    AssessmentFile assessments;
    MinimalPairsFile minimalPairs;

    bool ok() const { return themeItems.ok() && assessments.ok() && minimalPairs.ok(); }
    QStringList errors() const {
        return themeItems.errors + assessments.errors + minimalPairs.errors;
    }
    int recordLines() const {
        return themeItems.recordLines + assessments.recordLines + minimalPairs.recordLines;
    }
};
ContentDefinitions readContentDefinitions(const QString& folder);

// A stored word gets a vocabulary and a listening copy, and a word lesson, when its definition is
// set and not "NOT DEFINED" (any case, anywhere in it) and the word is longer than 4 characters.
bool thiLineGetsWordCopies(const ThemeItemLine& line);

}  // namespace varnolt
