// Reading a SOAP 1.1 request and writing its answer. Reading is lenient: elements are matched
// by local name whatever their namespace or prefix, unknown elements are skipped, and a missing
// parameter reads as 0 or an empty text; only XML that does not parse, a body without an
// operation, or a number that is not one is refused.
#pragma once

#include "ServiceDescription.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

namespace varnolt::server {

// One structure's values, in the structure's field order.
using Row = QVariantList;

struct SoapRequest {
    QString operation;                      // local name of the body's first element
    QString messageId;                      // the header's MessageId, empty when none
    QHash<QString, QString> values;         // plain parameters by name
    QHash<QString, QList<QHash<QString, QString>>> arrays;  // array parameters: rows of fields

    // The parameter as a 32-bit integer: 0 when missing; nullopt when present but not a number.
    std::optional<int> integer(const QString& name) const;
    QString text(const QString& name) const { return values.value(name); }
};

// Parses the body; on failure returns nullopt and sets *error to a sentence for the fault.
std::optional<SoapRequest> parseRequest(const QByteArray& body, QString* error);

// What an operation answers.
struct SoapResult {
    enum class Kind { None, Integer, Structure, Array };
    Kind kind = Kind::None;
    int integer = 0;
    Row row;          // Structure
    QList<Row> rows;  // Array
};

// The answer envelope for an operation of the service description.
QByteArray writeResponse(const Operation& op, const SoapResult& result);

// A SOAP 1.1 fault: code "soap:Client" for a bad request, "soap:Server" for the server's own.
QByteArray writeFault(const QString& code, const QString& text);

}  // namespace varnolt::server
