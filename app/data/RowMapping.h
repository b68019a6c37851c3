// Helpers the repositories share to turn SqlRows into typed rows and to bind texts. Private to
// app/data: callers outside see only the typed rows of QueryRows.h.
#pragma once

#include <QString>
#include <QVariant>

#include "data/Database.h"
#include "data/QueryRows.h"

namespace varnolt::rowmapping {

// Texts are bound as they are; a null QString would bind as NULL, so it becomes an empty text.
inline QVariant txt(const QString& text) {
    return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text);
}

// Every row through make, or no rows at all when the statement failed.
template <class T, class F>
QueryResult<T> mapRows(const SqlRows& rows, F make) {
    QueryResult<T> out;
    out.ok = rows.ok;
    if (!rows.ok) return out;
    out.rows.reserve(rows.count());
    for (int i = 0; i < rows.count(); ++i) out.rows.append(make(rows, i));
    return out;
}

inline QueryResult<int> idRows(const SqlRows& rows) {
    return mapRows<int>(rows, [](const SqlRows& r, int i) { return r.integer(i, 0); });
}

inline QueryResult<QString> textRows(const SqlRows& rows) {
    return mapRows<QString>(rows, [](const SqlRows& r, int i) { return r.text(i, 0); });
}

}  // namespace varnolt::rowmapping
