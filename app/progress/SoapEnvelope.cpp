/*
 * Builds SOAP requests from SoapElement trees and reads answers back into them. compose writes the
 * envelope with QXmlStreamWriter: an optional header MessageId, then the operation element in the
 * service namespace, with every text passed through xmlSafe. parse scans for the first element
 * named Body, under any prefix, and reads its subtree with readElement. It then reads on to the
 * end to tell a cut-off or malformed answer from a whole one. Finally it marks a Fault as isFault
 * with its faultstring.
 */
#include "progress/SoapEnvelope.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace varnolt {

namespace SoapEnvelope {

namespace {

// The character ranges that XML 1.0 allows in a document.
bool allowedInXml(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Returns the input itself when nothing was dropped, so only texts with forbidden characters are
// rebuilt; for example, "a", U+0001, "b" becomes "ab".
QString xmlSafe(const QString& text) {
    QString out;
    out.reserve(text.size());
    const QList<uint> codes = text.toUcs4();
    bool changed = false;
    for (uint c : codes) {
        // toUcs4 turns a lone surrogate into U+FFFD already; that character is allowed.
        if (allowedInXml(c))
            out.append(QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1));
        else
            changed = true;
    }
    return changed ? out : text;
}

// A childless element is written as a text element, even with empty text, so an element with
// children never carries text of its own.
void writeElement(QXmlStreamWriter& xml, const SoapElement& e) {
    if (e.children.isEmpty()) {
        xml.writeTextElement(e.name, xmlSafe(e.text));
        return;
    }
    xml.writeStartElement(e.name);
    for (const SoapElement& c : e.children) writeElement(xml, c);
    xml.writeEndElement();
}

// Called with the reader on a StartElement, it recurses for each child start and stops at the
// matching end tag. Text split over several Characters tokens is joined, and comments and
// processing instructions are skipped. name() is the local name, so prefixes are dropped. If the
// input ends early, the partial element is returned and parse reports the reader's error.
SoapElement readElement(QXmlStreamReader& xml) {
    SoapElement e(xml.name().toString());
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement)
            e.children.append(readElement(xml));
        else if (token == QXmlStreamReader::Characters)
            e.text += xml.text();
        else if (token == QXmlStreamReader::EndElement)
            break;
    }
    return e;
}

}  // namespace

QString soapAction(const QString& operation) {
    return QString::fromLatin1(kServiceNamespace) + QLatin1Char('/') + operation;
}

QByteArray compose(const SoapElement& operation, const QString& messageId) {
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.writeStartDocument();
    // Declared before the Envelope start, so the envelope elements are written with the "soap"
    // prefix.
    xml.writeNamespace(QString::fromLatin1(kEnvelopeNamespace), QStringLiteral("soap"));
    xml.writeStartElement(QString::fromLatin1(kEnvelopeNamespace), QStringLiteral("Envelope"));
    if (!messageId.isEmpty()) {
        xml.writeStartElement(QString::fromLatin1(kEnvelopeNamespace), QStringLiteral("Header"));
        xml.writeStartElement(QStringLiteral("MessageId"));
        // The default namespace declared here covers MessageId, which was started without a
        // namespace, so it sits in the service namespace.
        xml.writeDefaultNamespace(QString::fromLatin1(kServiceNamespace));
        xml.writeCharacters(xmlSafe(messageId));
        xml.writeEndElement();
        xml.writeEndElement();
    }
    xml.writeStartElement(QString::fromLatin1(kEnvelopeNamespace), QStringLiteral("Body"));
    xml.writeStartElement(operation.name);
    // Every field below is written without a namespace, so this default declaration puts them all
    // in the service namespace.
    xml.writeDefaultNamespace(QString::fromLatin1(kServiceNamespace));
    for (const SoapElement& c : operation.children) writeElement(xml, c);
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}

Answer parse(const QByteArray& bytes) {
    Answer answer;
    QXmlStreamReader xml(bytes);
    bool sawBody = false;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        // Matches the local name only, so "s:Body", "soap:Body" or an unprefixed Body all count.
        if (xml.name() == QLatin1String("Body")) {
            answer.body = readElement(xml);
            sawBody = true;
            break;
        }
    }
    if (xml.hasError() && !sawBody) {
        answer.error = QStringLiteral("the answer is not XML: ") + xml.errorString();
        return answer;
    }
    // A body cut off in the middle is not an answer.
    if (sawBody) {
        while (!xml.atEnd()) xml.readNext();
        if (xml.hasError() && xml.error() != QXmlStreamReader::PrematureEndOfDocumentError) {
            answer.error = QStringLiteral("the answer is not XML: ") + xml.errorString();
            return answer;
        }
        if (xml.error() == QXmlStreamReader::PrematureEndOfDocumentError) {
            answer.error = QStringLiteral("the answer ends early");
            return answer;
        }
    }
    if (!sawBody) {
        answer.error = QStringLiteral("the answer has no SOAP body");
        return answer;
    }
    // find searches the whole body, so a Fault at any depth makes the answer a fault, and ok stays
    // false.
    if (const SoapElement* fault = answer.body.find(QStringLiteral("Fault"))) {
        answer.isFault = true;
        answer.error = fault->childText(QStringLiteral("faultstring"));
        // A fault's error is never empty; a fault without a faultstring child gets this generic
        // text.
        if (answer.error.isEmpty()) answer.error = QStringLiteral("the server answered a fault");
        return answer;
    }
    answer.ok = true;
    return answer;
}

}  // namespace SoapEnvelope

}  // namespace varnolt
