// What the practice screens show, worked out without a window: the columns and rows of the
// practice list, the pass mark's status picture, and the learner's progress per theme and item
// type for the theme chooser.
#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include "data/DatabaseOperations.h"
#include "widgets/RecordListView.h"

namespace varnolt {

// Save modes of the practice list: where an analysed attempt is stored.
enum class SaveMode { ThemeItem = 4, SoundLessonWord = 5 };

// The status picture of a score in the status list: 1 passed (60 and above), 2 failed.
int practiceStatusImage(int overall);

// The practice list's columns: status picture, item, overall score, and the definition when
// asked.
QList<ListColumn> practiceColumns(bool definition);

// An item's row: keyed by the item, its status picture, name, overall score (none when never
// tried) and, when asked, its definition.
ListRecord practiceRecord(const ScoredItemRow& row, bool definition);

// Word lessons of a sound as practice rows (the lesson's word item is the key).
QList<ScoredItemRow> practiceRowsOfLessons(const QList<ScoredLessonRow>& lessons);

struct TypeProgress {
    int completed = 0;  // percent of the items tried
    int average = 0;    // average best overall score of the tried items
};

// The learner's progress per theme and item type, read once per showing of the chooser.
class ThemeProgress {
  public:
    // False when a read failed (everything then reads as not started).
    bool prepare(DatabaseOperations& operations, int userId, int accentId, bool male);
    // One type (1 sentences, 2 words, ...).
    TypeProgress ofType(int themeId, int itemType) const;
    // All types of the theme together.
    TypeProgress ofTheme(int themeId) const;

  private:
    static TypeProgress combine(int total, int tried, qint64 scoreSum);

    struct Counts {
        int total = 0;
        int tried = 0;
        qint64 scoreSum = 0;  // averages weighted by their counts
    };
    QHash<QPair<int, int>, Counts> m_counts;
};

}  // namespace varnolt
