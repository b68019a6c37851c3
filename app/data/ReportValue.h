// ReportValue: a value for a "**" placeholder of a report template; filling a template with them, and
// writing the report.
//
// Every placeholder occurrence in the template is replaced, in one left-to-right pass over the
// template's own text: a value is never searched again, so a learner called "**NAME" (or a theme
// holding a placeholder) cannot make the fill loop or pull other figures into his name. Values
// are HTML-escaped unless they are marked as markup made by the program itself.
#pragma once

#include <QList>
#include <QString>

namespace varnolt {

struct ReportValue {
    QString placeholder;  // with its leading "**"
    QString value;
    bool markup = false;  // true: inserted as it is (HTML built by the program)
};

// A plain text value (escaped on insertion).
inline ReportValue textValue(const QString& placeholder, const QString& value) {
    return ReportValue{placeholder, value, false};
}
// A figure: its decimal number and "%".
inline ReportValue percentValue(const QString& placeholder, int value) {
    return ReportValue{placeholder, QString::number(value) + QLatin1Char('%'), false};
}
inline ReportValue markupValue(const QString& placeholder, const QString& html) {
    return ReportValue{placeholder, html, true};
}

// Fills one template text. Where two placeholders could start at the same place, the longer one
// wins (so "**L1_COMP" never eats the start of "**L1_COMPLETED").
QString fillReportTemplate(const QString& templateText, const QList<ReportValue>& values);

// Writes text to path as UTF-8. The old file is replaced only by a complete new one (written
// to a temporary file beside it, then renamed over it). False with *error on failure; the old
// file is then untouched.
bool writeReportFile(const QString& path, const QString& text, QString* error);

}  // namespace varnolt
