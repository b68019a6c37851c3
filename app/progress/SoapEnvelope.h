// The SOAP 1.1 envelope of progress-server messages: document/literal, UTF-8. A request is the
// operation element in the service namespace inside the body; a report also carries its message
// id in the header, so that the server stores a message once however often it is sent.
#pragma once

#include <QByteArray>
#include <QString>

#include "progress/SoapElement.h"

namespace varnolt {

namespace SoapEnvelope {

// The service namespace; every operation element and field lives in it.
inline constexpr char kServiceNamespace[] = "urn:varnolt:progress";
inline constexpr char kEnvelopeNamespace[] = "http://schemas.xmlsoap.org/soap/envelope/";

// The SOAPAction header of an operation: the service namespace, "/", the operation name.
QString soapAction(const QString& operation);

// The whole request. Characters that XML 1.0 cannot carry (control characters other than tab,
// line feed and carriage return; lone surrogates) are left out of texts rather than making a
// message the server must refuse.
QByteArray compose(const SoapElement& operation, const QString& messageId = {});

struct Answer {
    bool ok = false;       // a well-formed envelope without a fault
    bool isFault = false;  // the server answered with a SOAP fault
    QString error;         // the fault string, or why the answer could not be read
    SoapElement body;      // the Body element with everything inside it
};

// Reads an answer leniently: any prefixes, unknown elements kept but ignored by the readers.
Answer parse(const QByteArray& bytes);

}  // namespace SoapEnvelope

}  // namespace varnolt
