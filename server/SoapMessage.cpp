/*
 * This code turns a SOAP 1.1 request body into a SoapRequest and turns results into SOAP response
 * and fault documents. parseRequest matches element local names, so namespace prefixes are
 * ignored. It takes the first element inside Body as the operation, collects its leaf children as
 * string values, and collects nested children as arrays of field maps. It then reads to the end so
 * that malformed or truncated XML is refused. writeResponse uses the operation's entry from the
 * service description to choose the result element's name and, for structure and array results,
 * the field names and their order for each row.
 */
#include "SoapMessage.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace varnolt::server {

namespace {

// This is the SOAP 1.1 envelope namespace. It is used only when writing; parsing ignores
// namespaces.
const QString kEnvelopeNs = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");

// Reads the current element's text; false when it holds child elements instead.
bool readLeaf(QXmlStreamReader& r, QString* text) {
    // Character data is gathered until the element closes. Any child start returns false and
    // leaves the reader on that child, which is the state that skipNested and the array branch of
    // parseRequest expect.
    QString out;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isCharacters()) out += r.text();
        else if (r.isEndElement()) {
            *text = out;
            return true;
        } else if (r.isStartElement()) {
            return false;
        }
    }
    return false;
}

// The reader stands on a child of an element it wanted as a leaf: skips the child and the
// rest of that element.
void skipNested(QXmlStreamReader& r) {
    // The first call skips the child the reader stands on, and the second skips the rest of the
    // element that was wanted as a leaf.
    r.skipCurrentElement();
    r.skipCurrentElement();
}

// Reads the fields of one structure element (the reader stands on its start).
QHash<QString, QString> readStructure(QXmlStreamReader& r) {
    QHash<QString, QString> fields;
    // A field holding further elements is dropped. If a field name repeats, the last value wins,
    // because the hash insert replaces the earlier one.
    while (r.readNextStartElement()) {
        const QString name = r.name().toString();
        QString text;
        if (readLeaf(r, &text)) fields.insert(name, text.trimmed());
        else skipNested(r);
    }
    return fields;
}

}  // namespace

// A missing or blank value counts as 0, and only text that does not parse as an int gives nullopt.
// For example, " 42 " gives 42 and "4x" gives nullopt.
std::optional<int> SoapRequest::integer(const QString& name) const {
    const auto it = values.constFind(name);
    if (it == values.cend() || it->trimmed().isEmpty()) return 0;
    bool ok = false;
    const int v = it->trimmed().toInt(&ok);
    if (!ok) return std::nullopt;
    return v;
}

std::optional<SoapRequest> parseRequest(const QByteArray& body, QString* error) {
    QXmlStreamReader r(body);
    SoapRequest request;
    bool inBody = false;
    bool haveOperation = false;
    // The loop stops once one operation has been read, so only the first element inside Body is
    // served.
    while (!r.atEnd() && !haveOperation) {
        r.readNext();
        if (!r.isStartElement()) continue;
        const QStringView name = r.name();
        if (name == QLatin1String("Envelope")) continue;
        if (name == QLatin1String("Header")) {
            // Inside Header, MessageId is matched whatever its case; every other header child is
            // skipped whole.
            while (r.readNextStartElement()) {
                if (r.name().compare(QLatin1String("MessageId"), Qt::CaseInsensitive) == 0) {
                    QString text;
                    if (readLeaf(r, &text)) request.messageId = text.trimmed();
                    else skipNested(r);
                } else {
                    r.skipCurrentElement();
                }
            }
            continue;
        }
        if (name == QLatin1String("Body")) {
            inBody = true;
            continue;
        }
        // A non-envelope start element found before Body ends the scan. The drain and the checks
        // below then report the request as having no operation.
        if (!inBody) {
            // Something that is not an envelope: read no further.
            break;
        }
        request.operation = name.toString();
        haveOperation = true;
        // Parameter text is stored untrimmed. If a parameter repeats, the last one wins.
        while (r.readNextStartElement()) {
            const QString parameter = r.name().toString();
            QString text;
            if (readLeaf(r, &text)) {
                request.values.insert(parameter, text);
                continue;
            }
            // An array: the reader stands on its first item.
            QList<QHash<QString, QString>> rows;
            // readLeaf stopped on the first item, so that item is read here before the loop picks
            // up its siblings.
            rows.append(readStructure(r));
            while (r.readNextStartElement()) rows.append(readStructure(r));
            request.arrays.insert(parameter, rows);
        }
    }
    // The rest must parse too: a request cut short is not half-served.
    while (!r.atEnd()) r.readNext();
    // Truncation only counts as its own error once an operation has begun. An empty or cut-off
    // prelude falls through to the no-body message.
    if (r.error() == QXmlStreamReader::PrematureEndOfDocumentError && haveOperation) {
        *error = QStringLiteral("The request ends before its XML is complete.");
        return std::nullopt;
    }
    if (r.hasError() && r.error() != QXmlStreamReader::PrematureEndOfDocumentError) {
        *error = QStringLiteral("The request is not well-formed XML (line %1, column %2): %3")
                     .arg(r.lineNumber())
                     .arg(r.columnNumber())
                     .arg(r.errorString());
        return std::nullopt;
    }
    if (!haveOperation) {
        *error = QStringLiteral("The request holds no SOAP body with an operation.");
        return std::nullopt;
    }
    return request;
}

namespace {

void writeValue(QXmlStreamWriter& w, const QString& name, const QVariant& v) {
    // Int-typed values are printed as numbers, and anything else goes through QVariant's string
    // conversion.
    w.writeTextElement(name, v.typeId() == QMetaType::Int ? QString::number(v.toInt()) : v.toString());
}

void writeRow(QXmlStreamWriter& w, const Structure& s, const Row& row) {
    // Values are taken by position, so row column i must line up with the structure's field i.
    for (qsizetype i = 0; i < qsizetype(s.fields.size()); ++i)
        writeValue(w, QString::fromLatin1(s.fields[size_t(i)].name), row.value(i));
}

void startEnvelope(QXmlStreamWriter& w) {
    w.writeStartDocument();
    w.writeNamespace(kEnvelopeNs, QStringLiteral("soap"));
    // The envelope and body are written with the "soap" prefix, and the response content later
    // gets the service namespace as its default.
    w.writeStartElement(kEnvelopeNs, QStringLiteral("Envelope"));
    w.writeStartElement(kEnvelopeNs, QStringLiteral("Body"));
}

}  // namespace

QByteArray writeResponse(const Operation& op, const SoapResult& result) {
    QByteArray out;
    QXmlStreamWriter w(&out);
    startEnvelope(w);
    w.writeStartElement(QStringLiteral("%1Response").arg(QLatin1String(op.name)));
    // The default namespace is set on the Response element, so the result and row elements written
    // below are placed in kNamespace.
    w.writeDefaultNamespace(QString::fromLatin1(kNamespace));
    const QString resultName = QStringLiteral("%1Result").arg(QLatin1String(op.name));
    switch (result.kind) {
    case SoapResult::Kind::None:
        break;
    case SoapResult::Kind::Integer:
        w.writeTextElement(resultName, QString::number(result.integer));
        break;
    case SoapResult::Kind::Structure:
        // When op.result names no structure, not even the result element is written.
        if (const Structure* s = findStructure(QString::fromLatin1(op.result))) {
            w.writeStartElement(resultName);
            writeRow(w, *s, result.row);
            w.writeEndElement();
        }
        break;
    // The result element is written even when the item type cannot be found, in which case it is
    // left empty. An empty rows list also gives an empty array.
    case SoapResult::Kind::Array: {
        const QString item = arrayElementType(QString::fromLatin1(op.result));
        const Structure* s = findStructure(item);
        w.writeStartElement(resultName);
        if (s) {
            for (const Row& row : result.rows) {
                w.writeStartElement(item);
                writeRow(w, *s, row);
                w.writeEndElement();
            }
        }
        w.writeEndElement();
        break;
    }
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// The caller supplies the fault code's text as it is. The fault sits directly in Body, in the
// envelope namespace.
QByteArray writeFault(const QString& code, const QString& text) {
    QByteArray out;
    QXmlStreamWriter w(&out);
    startEnvelope(w);
    w.writeStartElement(kEnvelopeNs, QStringLiteral("Fault"));
    // faultcode and faultstring are unqualified in SOAP 1.1.
    w.writeTextElement(QStringLiteral("faultcode"), code);
    w.writeTextElement(QStringLiteral("faultstring"), text);
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

}  // namespace varnolt::server
