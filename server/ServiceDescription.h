// The progress service's operations and structures as data: one table drives the request
// parser's types, the answers' element names and the served WSDL, so the three cannot drift.
#pragma once

#include <QByteArray>
#include <QString>

#include <span>

namespace varnolt::server {

inline constexpr const char* kNamespace = "urn:varnolt:progress";

// A parameter or structure field: its element name and XSD-ish type. Types are "int",
// "string", "enumUpdateType", a structure name ("structE2User") or an array of one
// ("ArrayOfStructUserPhonemeProgress").
struct Field {
    const char* name;
    const char* type;
};

struct Structure {
    const char* name;
    std::span<const Field> fields;
};

struct Operation {
    const char* name;
    std::span<const Field> parameters;
    const char* result;  // nullptr: the answer carries no result element
};

std::span<const Structure> structures();
std::span<const Operation> operations();

const Operation* findOperation(const QString& name);
const Structure* findStructure(const QString& name);

// "ArrayOfStructUserThemeProgress" -> "structUserThemeProgress"; empty when not an array.
QString arrayElementType(const QString& type);

// The service description (WSDL 1.1, document/literal wrapped) for the given endpoint address.
QByteArray wsdl(const QString& endpoint);

}  // namespace varnolt::server
