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

struct TThiPhoneme {
    int PhonemeValue = 0;
    int Start = 0;
    int Stop = 0;
    int Display = 0;
};

struct TThiSyllable {
    QString Name;
    int Stress = -1;
    QList<TThiPhoneme> Phonemes;
};

struct TThiWord {
    QString Word;
    QList<TThiSyllable> Syllables;
};

// Item types as stored.
enum TThiItemType {
    ThiSentence = 1,
    ThiWord = 2,
    ThiRolePlay = 3,
    ThiVocabularyCopy = 4,
    ThiListeningCopy = 5
};

struct TThiLine {
    int LineNumber = 0;
    QString AccentName;
    QString ThemeName;
    int Level = 0;  // 1 BEG, 2 INT, 3 ADV
    QString ItemName;
    int ItemType = 0;  // ThiSentence, ThiWord or ThiRolePlay
    int Male = 0;      // 1 MALE, 0 FEMALE
    QString FileName;
    // The type field as written, and as it is stored: a role-play line is "T" when the field is
    // TEACHER (any case) and "S" otherwise; other items keep the field.
    QString KindField;
    QString Kind;
    QString Definition;
    QList<TThiWord> Words;
};

struct TAssLine {
    int LineNumber = 0;
    QString AccentName;
    QString AssessmentName;
    int Level = 0;
    int Male = 0;
    QString ItemName;
};

struct TMnpLine {
    int LineNumber = 0;
    QString AccentName;
    QString LessonName;
    int Male = 0;
    QString FirstWord;
    QString SecondWord;
    int FirstPhoneme = 0;
    int SecondPhoneme = 0;
};

template <typename TLine>
struct TDefinitionFile {
    bool Found = false;  // false when the file does not exist (it is then skipped)
    QList<TLine> Lines;
    // One entry per bad line: <file name> " line " <n> ": " <what is wrong>.
    QStringList Errors;
    // Lines that hold a record (blank lines not counted), good or bad: the import's progress steps.
    int RecordLines = 0;

    bool Ok() const { return Errors.isEmpty(); }
};

using TThemeItemsFile = TDefinitionFile<TThiLine>;
using TAssessmentFile = TDefinitionFile<TAssLine>;
using TMinimalPairsFile = TDefinitionFile<TMnpLine>;

// Parse the content of one file. fileName only labels the errors.
TThemeItemsFile ParseThemeItems(const QByteArray& content,
                                const QString& fileName = QStringLiteral("themeitems.thi"));
TAssessmentFile ParseAssessments(const QByteArray& content,
                                 const QString& fileName = QStringLiteral("assessment.ass"));
TMinimalPairsFile ParseMinimalPairs(const QByteArray& content,
                                    const QString& fileName = QStringLiteral("minpairs.mnp"));

// All three files of a folder (as the unpacker leaves them); a missing file has Found false and
// no lines. A file that exists but cannot be read is an error of that file.
struct TContentDefinitions {
    TThemeItemsFile ThemeItems;
    TAssessmentFile Assessments;
    TMinimalPairsFile MinimalPairs;

    bool Ok() const { return ThemeItems.Ok() && Assessments.Ok() && MinimalPairs.Ok(); }
    QStringList Errors() const {
        return ThemeItems.Errors + Assessments.Errors + MinimalPairs.Errors;
    }
    int RecordLines() const {
        return ThemeItems.RecordLines + Assessments.RecordLines + MinimalPairs.RecordLines;
    }
};
TContentDefinitions ReadContentDefinitions(const QString& folder);

// A stored word gets a vocabulary and a listening copy, and a word lesson, when its definition is
// set and not "NOT DEFINED" (any case, anywhere in it) and the word is longer than 4 characters.
bool ThiLineGetsWordCopies(const TThiLine& line);
