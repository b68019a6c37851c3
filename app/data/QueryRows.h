// The typed rows the repositories hand out: one struct per kind of list line, and QueryResult, a
// list that tells whether its statement failed (then it holds no rows, never a partial list).
#pragma once

#include <QList>
#include <QString>

namespace varnolt {

// A list result: Ok false when a statement failed (Rows is then empty).
template <class T>
struct QueryResult {
    bool ok = false;
    QList<T> rows;
    int count() const { return int(rows.size()); }
    bool isEmpty() const { return rows.isEmpty(); }
};

// A scored line of an item list (practice, vocabulary, dictionary, suggested words).
struct ScoredItemRow {
    int itemId = -1;
    int band = 0;  // 0 never attempted, 1 passed, 2 below the pass mark
    QString name;
    int overall = -1;  // -1 never attempted
    QString definition;
};

// A scored line of a sound-lesson list. For word lessons Id is the lesson's word item.
struct ScoredLessonRow {
    int id = -1;
    int band = 0;
    QString name;
    int overall = -1;
    QString definition;  // word lessons only
    int lessonType = 0;
    int lessonId = -1;  // the lesson itself, whichever the kind
};

struct CatalogueThemeRow {
    int id = -1;
    int accentId = -1;
    int level = 0;
    QString name;
    int unitId = -1;  // -1 when the database has no unit column
};

struct UnitRow {
    int id = -1;
    int level = 0;
    int accentId = -1;
    QString name;
};

struct PhonemeRow {
    int id = -1;
    int accentId = -1;
    int value = 0;
    QString name;
    QString fileName;
    QString mouthImage;
    int vowel = 0;
};

struct AccentVowelRow {
    int phonemeValue = 0;
    int y = 0;
    int x = 0;
};

struct VowelRange {
    int minX = 0, maxX = 0, minY = 0, maxY = 0;
};

struct UserListRow {
    int id = -1;
    QString name;
    QString logon;
    QString accentName;
    QString language;
};

struct AssessmentListRow {
    int level = 0;
    int id = -1;
    QString name;
};

// Report rows. Averages are rounded halves up to whole numbers.
struct CountRow {
    int key = -1;   // theme id or phoneme code
    int type = -1;  // item type or lesson type
    int count = 0;
};
struct AverageRow {
    int key = -1;   // theme, assessment or phoneme
    int type = -1;  // item type or lesson type; -1 where the report has none
    int count = 0;
    int average = 0;
};
struct ScoreAveragesRow {
    int level = 0;
    int count = 0;
    int overall = 0, pron = 0, pitch = 0, timing = 0, loudness = 0;
};
struct NamedCountRow {
    int id = -1;
    QString name;
    int count = 0;
};
struct WeakPhonemeRow {
    int phonemeId = -1;
    int phonemeValue = 0;
    int average = 0;
};

// The five scores of one attempt.
struct Scores {
    int overall = 0, pron = 0, pitch = 0, timing = 0, loudness = 0;
};

}  // namespace varnolt
