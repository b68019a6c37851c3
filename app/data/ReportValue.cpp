/*
 * Fills a template by copying the text up to each "**" and, at that mark, the value of the longest
 * placeholder starting there, or the bare "**" when none does; writeReportFile saves the result
 * through QSaveFile.
 */
#include "data/ReportValue.h"

#include <QSaveFile>

namespace varnolt {

QString fillReportTemplate(const QString& templateText, const QList<ReportValue>& values) {
    static const QString kMark = QStringLiteral("**");
    QString out;
    out.reserve(templateText.size());
    qsizetype pos = 0;
    while (pos < templateText.size()) {
        const qsizetype next = templateText.indexOf(kMark, pos);
        if (next < 0) {
            out += QStringView(templateText).mid(pos);
            break;
        }
        out += QStringView(templateText).mid(pos, next - pos);
        const ReportValue* best = nullptr;
        for (const ReportValue& v : values) {
            // Placeholders no longer than "**" are skipped; an empty one would match at every mark
            // without moving pos.
            if (v.placeholder.size() <= kMark.size()) continue;
            if (QStringView(templateText).mid(next).startsWith(v.placeholder) &&
                (!best || v.placeholder.size() > best->placeholder.size()))
                best = &v;
        }
        if (best) {
            out += best->markup ? best->value : best->value.toHtmlEscaped();
            pos = next + best->placeholder.size();
        } else {
            // An unmatched mark is copied as it is and the scan resumes after it, so "a ** b"
            // comes out unchanged.
            out += kMark;
            pos = next + kMark.size();
        }
    }
    return out;
}

bool writeReportFile(const QString& path, const QString& text, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error) *error = file.errorString();
        return false;
    }
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size()) {
        if (error) *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}

}  // namespace varnolt
