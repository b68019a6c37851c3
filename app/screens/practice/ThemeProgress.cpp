/*
 * Reads each theme's item totals and the learner's per-theme averages into one hash keyed by
 * (theme, item type), then turns those sums into a percent completed and an average score. prepare
 * must run first; ofType reads one key, and ofTheme sums every type of a theme before combining.
 */
#include "screens/practice/ThemeProgress.h"

#include <algorithm>

namespace varnolt {

bool ThemeProgress::prepare(ReportQueries& reports, int userId, int accentId, bool male) {
    m_counts.clear();
    const QueryResult<CountRow> totals = reports.countThemeItemsByTheme(accentId, male ? 1 : 0);
    const QueryResult<AverageRow> tried = reports.userThemeAverages(userId);
    for (const CountRow& row : totals.rows) m_counts[{row.key, row.type}].total += row.count;
    for (const AverageRow& row : tried.rows) {
        Counts& c = m_counts[{row.key, row.type}];
        c.tried += row.count;
        // Each average is weighted by its item count, so sums can be re-averaged across types: 80
        // over 3 items adds 240.
        c.scoreSum += qint64(row.average) * row.count;
    }
    return totals.ok && tried.ok;
}

TypeProgress ThemeProgress::combine(int total, int tried, qint64 scoreSum) {
    TypeProgress p;
    // A theme whose items were replaced may hold scores of items it no longer counts.
    p.completed = total > 0 ? std::min(100, int(qint64(100) * tried / total)) : 0;
    p.average = tried > 0 ? int(scoreSum / tried) : 0;
    return p;
}

TypeProgress ThemeProgress::ofType(int themeId, int itemType) const {
    // An absent key yields zero counts, so both figures read 0.
    const Counts c = m_counts.value({themeId, itemType});
    return combine(c.total, c.tried, c.scoreSum);
}

TypeProgress ThemeProgress::ofTheme(int themeId) const {
    int total = 0, tried = 0;
    qint64 sum = 0;
    // Scans every key, since the hash cannot be looked up by theme alone.
    for (auto it = m_counts.constBegin(); it != m_counts.constEnd(); ++it) {
        if (it.key().first != themeId) continue;
        total += it->total;
        tried += it->tried;
        sum += it->scoreSum;
    }
    return combine(total, tried, sum);
}

}  // namespace varnolt
