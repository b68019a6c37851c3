// What the practice screens show, worked out without a window: the columns and rows of the
// practice list, the pass mark's status picture, and the learner's progress per theme and item
// type for the theme chooser.
#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include "data/DatabaseOperations.h"

// Save modes of the practice list: where an analysed attempt is stored.
enum class TSaveMode { ThemeItem = 4, SoundLessonWord = 5 };

// The status picture of a score in the status list: 1 passed (60 and above), 2 failed.
int PracticeStatusImage(int overall);

// The practice list's column text: picture, item, overall score, and the definition when asked.
QString PracticeColumns(bool definition);

// The list's row text (rows "|", fields "~"): key, status picture, name, score (empty when never
// tried) and, when asked, the definition. The separators cannot appear inside a field, so they
// are replaced there by spaces; PracticeRowValues gives the untouched texts.
QString PracticeRowsText(const QList<TScoredItemRow>& rows, bool definition);
QStringList PracticeRowValues(const TScoredItemRow& row, bool definition);

// Word lessons of a sound as practice rows (the lesson's word item is the key).
QList<TScoredItemRow> PracticeRowsOfLessons(const QList<TScoredLessonRow>& lessons);

struct TTypeProgress {
    int Completed = 0;  // percent of the items tried
    int Average = 0;    // average best overall score of the tried items
};

// The learner's progress per theme and item type, read once per showing of the chooser.
class TThemeProgress {
  public:
    // False when a read failed (everything then reads as not started).
    bool Prepare(TDatabaseOperations& operations, int userId, int accentId, bool male);
    // One type (1 sentences, 2 words, ...).
    TTypeProgress OfType(int themeId, int itemType) const;
    // All types of the theme together.
    TTypeProgress OfTheme(int themeId) const;

  private:
    static TTypeProgress combine(int total, int tried, qint64 scoreSum);

    struct TCounts {
        int Total = 0;
        int Tried = 0;
        qint64 ScoreSum = 0;  // averages weighted by their counts
    };
    QHash<QPair<int, int>, TCounts> counts;
};
