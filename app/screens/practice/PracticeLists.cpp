#include "screens/practice/PracticeLists.h"

#include "widgets/PictureLists.h"
#include "screens/feedback/PracticeServices.h"

namespace varnolt {

int practiceStatusImage(int overall) {
    return PictureLists::statusImage(overall);
}

QList<ListColumn> practiceColumns(const PracticeServices& services, bool definition) {
    QList<ListColumn> columns = {
        {ColumnKind::Picture, QString()},
        {ColumnKind::Text, services.text("ITEM", "Item")},
        // The score needs little room; the item's text gets what it saves.
        {ColumnKind::Text,
         services.text("OVERALL", "Overall") + QLatin1Char(' ') + services.text("SCORE", "Score") +
             QStringLiteral(" (%)"),
         150}};
    if (definition) columns.append({ColumnKind::Text, services.text("DEFINITION", "Definition")});
    return columns;
}

ListRecord practiceRecord(const ScoredItemRow& row, bool definition) {
    ListRecord record{row.itemId,
                      {row.band, row.name, row.overall < 0 ? QVariant() : QVariant(row.overall)}};
    if (definition) record.values.append(row.definition);
    return record;
}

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
