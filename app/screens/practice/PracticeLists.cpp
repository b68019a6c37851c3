#include "screens/practice/PracticeLists.h"

#include "screens/components/DImagesDatamodule.h"
#include "screens/feedback/FeedbackCommon.h"

int PracticeStatusImage(int overall) {
    return TdtmImages::StatusImage(overall);
}

QString PracticeColumns(bool definition) {
    QString columns = QStringLiteral("[IMAGE];") + UiText("ITEM", "Item") + QLatin1Char(';') +
                      UiText("OVERALL", "Overall") + QLatin1Char(' ') + UiText("SCORE", "Score") +
                      QStringLiteral(" (%)");
    if (definition) columns += QLatin1Char(';') + UiText("DEFINITION", "Definition");
    return columns;
}

QStringList PracticeRowValues(const TScoredItemRow& row, bool definition) {
    QStringList values = {QString::number(row.Band), row.Name,
                          row.Overall < 0 ? QString() : QString::number(row.Overall)};
    if (definition) values << row.Definition;
    return values;
}

QString PracticeRowsText(const QList<TScoredItemRow>& rows, bool definition) {
    QStringList lines;
    for (const TScoredItemRow& row : rows) {
        QStringList fields = {QString::number(row.ItemId)};
        for (QString value : PracticeRowValues(row, definition)) {
            value.replace(QLatin1Char('|'), QLatin1Char(' '));
            value.replace(QLatin1Char('~'), QLatin1Char(' '));
            fields << value;
        }
        lines << fields.join(QLatin1Char('~'));
    }
    return lines.join(QLatin1Char('|'));
}

QList<TScoredItemRow> PracticeRowsOfLessons(const QList<TScoredLessonRow>& lessons) {
    QList<TScoredItemRow> rows;
    for (const TScoredLessonRow& lesson : lessons) {
        TScoredItemRow row;
        row.ItemId = lesson.Id;
        row.Band = lesson.Band;
        row.Name = lesson.Name;
        row.Overall = lesson.Overall;
        row.Definition = lesson.Definition;
        rows << row;
    }
    return rows;
}

bool TThemeProgress::Prepare(TDatabaseOperations& operations, int userId, int accentId, bool male) {
    counts.clear();
    const TRows<TCountRow> totals = operations.CountThemeItemsByTheme(accentId, male ? 1 : 0);
    const TRows<TAverageRow> tried = operations.UserThemeAverages(userId);
    for (const TCountRow& row : totals.Rows) counts[{row.Key, row.Type}].Total += row.Count;
    for (const TAverageRow& row : tried.Rows) {
        TCounts& c = counts[{row.Key, row.Type}];
        c.Tried += row.Count;
        c.ScoreSum += qint64(row.Average) * row.Count;
    }
    return totals.Ok && tried.Ok;
}

TTypeProgress TThemeProgress::combine(int total, int tried, qint64 scoreSum) {
    TTypeProgress p;
    // A theme whose items were replaced may hold scores of items it no longer counts.
    p.Completed = total > 0 ? std::min(100, int(qint64(100) * tried / total)) : 0;
    p.Average = tried > 0 ? int(scoreSum / tried) : 0;
    return p;
}

TTypeProgress TThemeProgress::OfType(int themeId, int itemType) const {
    const TCounts c = counts.value({themeId, itemType});
    return combine(c.Total, c.Tried, c.ScoreSum);
}

TTypeProgress TThemeProgress::OfTheme(int themeId) const {
    int total = 0, tried = 0;
    qint64 sum = 0;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it) {
        if (it.key().first != themeId) continue;
        total += it->Total;
        tried += it->Tried;
        sum += it->ScoreSum;
    }
    return combine(total, tried, sum);
}
