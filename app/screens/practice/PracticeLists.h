// What the practice list shows, worked out without a window: its columns and rows and the pass
// mark's status picture.
#pragma once

#include <QList>
#include <QString>

#include "data/QueryRows.h"
#include "data/Records.h"
#include "widgets/RecordListView.h"

namespace varnolt {

struct PracticeServices;
struct ItemScoreHistory;

// Save modes of the practice list: where an analysed attempt is stored.
enum class SaveMode { ThemeItem = 4, SoundLessonWord = 5 };

// The status picture of a score in the status list: 1 passed (60 and above), 2 failed.
int practiceStatusImage(int overall);

// The practice list's columns: status picture, item, overall score, with bestScores the best
// score next to it (the overall score is then called the latest), and the definition when asked.
// The score columns are read out with their names, since a bare number says nothing.
QList<ListColumn> practiceColumns(const PracticeServices& services, bool definition,
                                  bool bestScores = false);
// Where the best score sits in a list with best scores.
constexpr int kPracticeBestColumn = 3;

// An item's row: keyed by the item, its status picture, name, overall score (none when never
// tried), with history its best score (the better of the history's and the row's own), and,
// when asked, its definition.
ListRecord practiceRecord(const ScoredItemRow& row, bool definition,
                          const ItemScoreHistory* history = nullptr);

// Word lessons of a sound as practice rows (the lesson's word item is the key).
QList<ScoredItemRow> practiceRowsOfLessons(const QList<ScoredLessonRow>& lessons);

}  // namespace varnolt
