/*
 * Turns scored rows into what the practice list shows: the column set, one record per item whose
 * values follow that column order, and practice rows built from sound lessons.
 */
#include "screens/practice/PracticeLists.h"

#include <algorithm>

#include "data/AttemptHistory.h"

#include "widgets/PictureLists.h"
#include "screens/feedback/PracticeServices.h"

namespace varnolt {

int practiceStatusImage(int overall) {
    return PictureLists::statusImage(overall);
}

QList<ListColumn> practiceColumns(const PracticeServices& services, bool definition,
                                  bool bestScores) {
    const QString percent = QStringLiteral(" (%)");
    // practiceRecord fills values in this same order: band picture, name, overall, then best, then
    // definition.
    QList<ListColumn> columns = {{ColumnKind::Picture, QString()},
                                 {ColumnKind::Text, services.text("ITEM", "Item")}};
    // The scores need little room; the item's text gets what they save.
    if (bestScores) {
        columns.append({ColumnKind::Text, services.text("LATEST", "Latest") + percent, 100,
                        services.text("LATEST_SCORE_SPOKEN", "latest score")});
        columns.append({ColumnKind::Text, services.text("BEST", "Best") + percent, 100,
                        services.text("BEST_SCORE_SPOKEN", "best score")});
    } else {
        columns.append({ColumnKind::Text,
                        services.text("OVERALL", "Overall") + QLatin1Char(' ') +
                            services.text("SCORE", "Score") + percent,
                        150, services.text("OVERALL_SCORE_SPOKEN", "overall score")});
    }
    if (definition) columns.append({ColumnKind::Text, services.text("DEFINITION", "Definition")});
    return columns;
}

ListRecord practiceRecord(const ScoredItemRow& row, bool definition,
                          const ItemScoreHistory* history) {
    // A negative score, from an item never tried, becomes an empty QVariant, so its cell stays
    // blank.
    const auto score = [](int value) { return value < 0 ? QVariant() : QVariant(value); };
    ListRecord record{row.itemId, {row.band, row.name, score(row.overall)}};
    // Example: best 70 in the history and overall -1 gives 70; both -1 give a blank cell.
    if (history) record.values.append(score(std::max(history->best, row.overall)));
    if (definition) record.values.append(row.definition);
    return record;
}

// Copies field by field, the lesson's id becoming the row's item key; the lessons' order is kept.
QList<ScoredItemRow> practiceRowsOfLessons(const QList<ScoredLessonRow>& lessons) {
    QList<ScoredItemRow> rows;
    for (const ScoredLessonRow& lesson : lessons) {
        ScoredItemRow row;
        row.itemId = lesson.id;
        row.band = lesson.band;
        row.name = lesson.name;
        row.overall = lesson.overall;
        row.definition = lesson.definition;
        rows << row;
    }
    return rows;
}

}  // namespace varnolt
