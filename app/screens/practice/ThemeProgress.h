// ThemeProgress: the learner's progress per theme and item type for the theme chooser, worked
// out without a window from the item counts and the learner's averages.
#pragma once

#include <QHash>
#include <QPair>

#include "data/ReportQueries.h"

namespace varnolt {

struct TypeProgress {
    int completed = 0;  // percent of the items tried
    int average = 0;    // average best overall score of the tried items
};

// The learner's progress per theme and item type, read once per showing of the chooser.
class ThemeProgress {
  public:
    // False when a read failed (everything then reads as not started).
    bool prepare(ReportQueries& reports, int userId, int accentId, bool male);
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
