/*
 * The progress service's contract lives here as constant tables of fields, structures and
 * operations, and wsdl() renders those same tables into the XML the service publishes. Each table
 * is a span of Field pairs (element name, type string), and the name strings double as lookup
 * keys. findOperation and findStructure scan the tables by exact name, and arrayElementType maps
 * an "ArrayOfStruct..." type back to the structure it repeats. The request parser and response
 * writer rely on these lookups, so a field renamed or reordered in a table changes the wire format
 * in both directions at once.
 */
#include "ServiceDescription.h"

#include <QXmlStreamWriter>

namespace varnolt::server {

namespace {

// The field names and their order are the wire format the installations speak; they are kept
// as the clients send them, odd spellings included.
constexpr Field kE2User[] = {{"nUserId", "int"},       {"strName", "string"},
                             {"strLogon", "string"},   {"strPassword", "string"},
                             {"strEMail", "string"},   {"nMale", "int"},
                             {"strAccent", "string"},  {"strNationality", "string"},
                             {"nGroupId", "int"}};
constexpr Field kGroupClass[] = {{"nCLSId", "int"}, {"strClassName", "string"}};
constexpr Field kUserClasses[] = {{"nUserId", "int"}, {"nCLSId", "int"}};
constexpr Field kUserTheme[] = {{"strThemeName", "string"}, {"strItemName", "string"},
                                {"nTitType", "int"},        {"nLevel", "int"},
                                {"nOverall", "int"},        {"nPron", "int"},
                                {"nPitch", "int"},          {"nTiming", "int"},
                                {"nLoudness", "int"}};
constexpr Field kGroupTheme[] = {{"strThemeName", "string"}, {"strItemName", "string"},
                                 {"nUserId", "int"},         {"nTitType", "int"},
                                 {"nLevel", "int"},          {"nOverall", "int"},
                                 {"nPron", "int"},           {"nPitch", "int"},
                                 {"nTiming", "int"},         {"nLoudness", "int"}};
constexpr Field kUserAssessment[] = {{"strAssessmentName", "string"}, {"nIndex", "int"},
                                     {"nOverall", "int"}, {"nPron", "int"}, {"nPitch", "int"},
                                     {"nTiming", "int"},  {"nLoudness", "int"}};
constexpr Field kGroupAssessment[] = {{"strAssessmentName", "string"}, {"nUserId", "int"},
                                      {"nIndex", "int"},   {"nOverall", "int"},
                                      {"nPron", "int"},    {"nPitch", "int"},
                                      {"nTiming", "int"},  {"nLoudness", "int"}};
constexpr Field kUserSL[] = {{"strSOLName", "string"}, {"nSLTId", "int"},  {"nOverall", "int"},
                             {"nPron", "int"},         {"nPitch", "int"},  {"nTiming", "int"},
                             {"nLoudness", "int"},     {"nPhnmVal", "int"}};
constexpr Field kGroupSL[] = {{"strSOLName", "string"}, {"nUserId", "int"}, {"nSLTId", "int"},
                              {"nOverall", "int"},      {"nPron", "int"},   {"nPitch", "int"},
                              {"nTiming", "int"},       {"nLoudness", "int"},
                              {"nPhnmVal", "int"}};
constexpr Field kUserPhoneme[] = {{"nPhonemeVal", "int"}, {"nVowel", "int"}, {"nPron", "int"}};
constexpr Field kGroupPhoneme[] = {{"nUserId", "int"}, {"nPhonemeVal", "int"},
                                   {"nVowel", "int"},  {"nPron", "int"}};
constexpr Field kCurrentUser[] = {{"nUSLId", "int"}, {"strUser", "string"},
                                  {"strLoginDttm", "string"}};

// The order here is the order of the complexTypes in the WSDL. Every non-int operation result
// below names one of these entries, or its "ArrayOfStruct..." form, so that writeResponse can find
// the fields for each row.
constexpr Structure kStructures[] = {
    {"structE2User", kE2User},
    {"structGroupClass", kGroupClass},
    {"structUserClasses", kUserClasses},
    {"structUserThemeProgress", kUserTheme},
    {"structGroupThemeProgress", kGroupTheme},
    {"structUserAssessmentProgress", kUserAssessment},
    {"structGroupAssessmentProgress", kGroupAssessment},
    {"structUserSLProgress", kUserSL},
    {"structGroupSLProgress", kGroupSL},
    {"structUserPhonemeProgress", kUserPhoneme},
    {"structGroupPhonemeProgress", kGroupPhoneme},
    {"structCurrentUser", kCurrentUser},
};

// Create and edit share one parameter list, so a change here alters both operations.
constexpr Field kUserEdit[] = {{"nRegistrationId", "int"}, {"nGroupId", "int"},
                               {"nUserId", "int"},         {"strName", "string"},
                               {"strLogon", "string"},     {"strPassword", "string"},
                               {"strEMail", "string"},     {"nMale", "int"},
                               {"strAccent", "string"},    {"strNativeLanguage", "string"}};
constexpr Field kGroupUser[] = {{"nGroupId", "int"}, {"nUserId", "int"}};
constexpr Field kRegGroupUser[] = {{"nRegistrationId", "int"}, {"nGroupId", "int"},
                                   {"nUserId", "int"}};
constexpr Field kAddTheme[] = {{"nRegistrationId", "int"}, {"nGroupId", "int"},
                               {"nUserId", "int"},         {"strThemeName", "string"},
                               {"strItemName", "string"},  {"nTitType", "int"},
                               {"nLevel", "int"},          {"nOverall", "int"},
                               {"nPron", "int"},           {"nPitch", "int"},
                               {"nTiming", "int"},         {"nLoudness", "int"}};
constexpr Field kAddSL[] = {{"nRegistrationId", "int"}, {"nGroupId", "int"},
                            {"nUserId", "int"},         {"strSolName", "string"},
                            {"nSLTId", "int"},          {"nOverall", "int"},
                            {"nPron", "int"},           {"nPitch", "int"},
                            {"nTiming", "int"},         {"nLoudness", "int"},
                            {"nPhonemeVal", "int"}};
constexpr Field kAddAssessment[] = {{"nRegistrationId", "int"}, {"nGroupId", "int"},
                                    {"nUserId", "int"},         {"strAssName", "string"},
                                    {"nASIIndex", "int"},       {"nOverall", "int"},
                                    {"nPron", "int"},           {"nPitch", "int"},
                                    {"nTiming", "int"},         {"nLoudness", "int"}};
// aryResults is the only array-typed parameter. arrayElementType turns its type into
// "structUserPhonemeProgress", and the WSDL marks it optional because it is not an int.
constexpr Field kAddPhonemes[] = {{"nRegistrationId", "int"},
                                  {"nGroupId", "int"},
                                  {"nUserId", "int"},
                                  {"aryResults", "ArrayOfStructUserPhonemeProgress"}};
constexpr Field kFailure[] = {{"nRegistrationId", "int"}, {"nGroupId", "int"},
                              {"nUserId", "int"},         {"strThemeName", "string"},
                              {"srThemeItem", "string"},  {"nMinDb", "int"},
                              {"nMaxDB", "int"},          {"nRecordMS", "int"},
                              {"strProgress", "string"}};
constexpr Field kWizard[] = {{"nRegistrationId", "int"}, {"nGroupId", "int"},
                             {"nUserId", "int"},         {"strResult", "string"}};
constexpr Field kUserDetails[] = {{"nGroupId", "int"}, {"strLogon", "string"}};
constexpr Field kUserClass[] = {{"nGroupId", "int"}, {"nUserId", "int"}, {"nCLSId", "int"}};
constexpr Field kGroup[] = {{"nGroupId", "int"}};
// edtType is a string restricted to the three values that wsdl() lists under enumUpdateType.
constexpr Field kGroupClassEdit[] = {{"nGroupId", "int"},
                                     {"edtType", "enumUpdateType"},
                                     {"nCLSId", "int"},
                                     {"strName", "string"}};
constexpr Field kLogonId[] = {{"nUSLId", "int"}};

// A nullptr result gives an empty Response element, "int" gives a required integer result, and a
// structure or ArrayOf name must resolve through findStructure or arrayElementType. Otherwise
// writeResponse writes no rows.
constexpr Operation kOperations[] = {
    {"E2_CreateUser", kUserEdit, "int"},
    {"E2_EditUser", kUserEdit, "int"},
    {"E2_DeleteUser", kGroupUser, nullptr},
    {"E2_UserLogon", kRegGroupUser, "int"},
    {"E2_UserLogoff", kRegGroupUser, "int"},
    {"E2_AddUserThemeProgress", kAddTheme, nullptr},
    {"E2_AddUserSLProgress", kAddSL, nullptr},
    {"E2_AddUserAssessmentProgress", kAddAssessment, nullptr},
    {"E2_AddPhonemeScores", kAddPhonemes, nullptr},
    {"E2_RecordFailure", kFailure, nullptr},
    {"E2_SoundWizardProgress", kWizard, nullptr},
    {"E2_ReturnUserDetails", kUserDetails, "structE2User"},
    {"E2_UpdateUserClass", kUserClass, nullptr},
    {"E2_ReturnUserThemeProgress", kGroupUser, "ArrayOfStructUserThemeProgress"},
    {"E2_ReturnUserAssessmentProgress", kGroupUser, "ArrayOfStructUserAssessmentProgress"},
    {"E2_ReturnUserSLProgress", kGroupUser, "ArrayOfStructUserSLProgress"},
    {"E2_ReturnPhonemeScores", kGroupUser, "ArrayOfStructUserPhonemeProgress"},
    {"E2_ReturnGroupThemeProgress", kGroup, "ArrayOfStructGroupThemeProgress"},
    {"E2_ReturnGroupAssessmentProgress", kGroup, "ArrayOfStructGroupAssessmentProgress"},
    {"E2_ReturnGroupSLProgress", kGroup, "ArrayOfStructGroupSLProgress"},
    {"E2_ReturnGroupPhonemeScores", kGroup, "ArrayOfStructGroupPhonemeProgress"},
    {"E2_ReturnUserDetailsById", kGroupUser, "structE2User"},
    {"E2_ReturnUserDetailsByGroup", kGroup, "ArrayOfStructE2User"},
    {"E2_ReturnGroupClasses", kGroup, "ArrayOfStructGroupClass"},
    {"E2_ReturnGroupUserClasses", kGroup, "ArrayOfStructUserClasses"},
    {"E2_UpdateGroupClass", kGroupClassEdit, nullptr},
    {"E2_ReturnCurrentUsersForLvw", kGroup, "ArrayOfStructCurrentUser"},
    {"E2_ForceUserLogout", kLogonId, nullptr},
};

// "int" and "string" map onto the XML Schema built-ins under the "s" prefix that wsdl() binds.
// Every other type is taken to be one of the service's own, so "enumUpdateType" becomes
// "tns:enumUpdateType" and "ArrayOfStructE2User" becomes "tns:ArrayOfStructE2User".
QString xsdType(const QString& type) {
    if (type == QLatin1String("int")) return QStringLiteral("s:int");
    if (type == QLatin1String("string")) return QStringLiteral("s:string");
    return QStringLiteral("tns:") + type;
}

// This writes one element that may occur at most once. optional only chooses minOccurs 0 or 1, and
// callers decide it differently for structure fields, parameters and results.
void writeElement(QXmlStreamWriter& w, const Field& f, bool optional) {
    w.writeEmptyElement(QStringLiteral("s:element"));
    w.writeAttribute(QStringLiteral("minOccurs"), optional ? QStringLiteral("0") : QStringLiteral("1"));
    w.writeAttribute(QStringLiteral("maxOccurs"), QStringLiteral("1"));
    w.writeAttribute(QStringLiteral("name"), QString::fromLatin1(f.name));
    w.writeAttribute(QStringLiteral("type"), xsdType(QString::fromLatin1(f.type)));
}

}  // namespace

// These spans view the static tables, so they stay valid for the whole run of the program.
std::span<const Structure> structures() { return kStructures; }
std::span<const Operation> operations() { return kOperations; }

// The match is an exact, case-sensitive comparison with the name as sent. An unknown operation
// gives nullptr, which the caller must check before using the result.
const Operation* findOperation(const QString& name) {
    for (const Operation& op : kOperations)
        if (name == QLatin1String(op.name)) return &op;
    return nullptr;
}

// This is the same linear, case-sensitive scan over kStructures that findOperation uses.
const Structure* findStructure(const QString& name) {
    for (const Structure& s : kStructures)
        if (name == QLatin1String(s.name)) return &s;
    return nullptr;
}

// Only the prefix is replaced: "ArrayOfStructGroupSLProgress" gives "struct" + "GroupSLProgress" =
// "structGroupSLProgress". Any other type, "int" included, gives an empty string, which
// findStructure then fails to match.
QString arrayElementType(const QString& type) {
    static const QString prefix = QStringLiteral("ArrayOfStruct");
    if (!type.startsWith(prefix)) return {};
    return QStringLiteral("struct") + type.mid(prefix.size());
}

QByteArray wsdl(const QString& endpoint) {
    const QString ns = QString::fromLatin1(kNamespace);
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("wsdl:definitions"));
    w.writeNamespace(QStringLiteral("http://schemas.xmlsoap.org/wsdl/"), QStringLiteral("wsdl"));
    w.writeNamespace(QStringLiteral("http://schemas.xmlsoap.org/wsdl/soap/"), QStringLiteral("soap"));
    w.writeNamespace(QStringLiteral("http://www.w3.org/2001/XMLSchema"), QStringLiteral("s"));
    w.writeNamespace(ns, QStringLiteral("tns"));
    w.writeAttribute(QStringLiteral("targetNamespace"), ns);

    w.writeStartElement(QStringLiteral("wsdl:types"));
    w.writeStartElement(QStringLiteral("s:schema"));
    w.writeAttribute(QStringLiteral("elementFormDefault"), QStringLiteral("qualified"));
    w.writeAttribute(QStringLiteral("targetNamespace"), ns);

    // enumUpdateType is the only simple type and is written before the structures; kGroupClassEdit
    // refers to it by name.
    w.writeStartElement(QStringLiteral("s:simpleType"));
    w.writeAttribute(QStringLiteral("name"), QStringLiteral("enumUpdateType"));
    w.writeStartElement(QStringLiteral("s:restriction"));
    w.writeAttribute(QStringLiteral("base"), QStringLiteral("s:string"));
    for (const char* v : {"edtCreate", "edtEdit", "edtDelete"}) {
        w.writeEmptyElement(QStringLiteral("s:enumeration"));
        w.writeAttribute(QStringLiteral("value"), QString::fromLatin1(v));
    }
    w.writeEndElement();
    w.writeEndElement();

    // Each structure is emitted twice: as itself and as an array type that wraps any number of its
    // elements.
    for (const Structure& s : kStructures) {
        w.writeStartElement(QStringLiteral("s:complexType"));
        w.writeAttribute(QStringLiteral("name"), QString::fromLatin1(s.name));
        w.writeStartElement(QStringLiteral("s:sequence"));
        // String fields may be left out (minOccurs 0), while int fields are required.
        for (const Field& f : s.fields) writeElement(w, f, QByteArray(f.type) == "string");
        w.writeEndElement();
        w.writeEndElement();

        // The leading 's' is dropped and "ArrayOfS" is put in front: "structE2User" becomes
        // "ArrayOfStructE2User". This yields the same names that operation results use and that
        // arrayElementType reverses.
        const QString array = QStringLiteral("ArrayOfS") + QString::fromLatin1(s.name).mid(1);
        w.writeStartElement(QStringLiteral("s:complexType"));
        w.writeAttribute(QStringLiteral("name"), array);
        w.writeStartElement(QStringLiteral("s:sequence"));
        w.writeEmptyElement(QStringLiteral("s:element"));
        w.writeAttribute(QStringLiteral("minOccurs"), QStringLiteral("0"));
        w.writeAttribute(QStringLiteral("maxOccurs"), QStringLiteral("unbounded"));
        w.writeAttribute(QStringLiteral("name"), QString::fromLatin1(s.name));
        w.writeAttribute(QStringLiteral("type"), QStringLiteral("tns:") + QString::fromLatin1(s.name));
        w.writeEndElement();
        w.writeEndElement();
    }

    // For each operation there is one wrapper element named after the operation and one named with
    // a "Response" suffix, as the document/literal wrapped style requires.
    for (const Operation& op : kOperations) {
        w.writeStartElement(QStringLiteral("s:element"));
        w.writeAttribute(QStringLiteral("name"), QString::fromLatin1(op.name));
        w.writeStartElement(QStringLiteral("s:complexType"));
        w.writeStartElement(QStringLiteral("s:sequence"));
        // The rule here is the opposite of the structure fields' rule: only int parameters are
        // required, so strings, the enum and arrays may be omitted.
        for (const Field& f : op.parameters) writeElement(w, f, QByteArray(f.type) != "int");
        w.writeEndElement();
        w.writeEndElement();
        w.writeEndElement();

        w.writeStartElement(QStringLiteral("s:element"));
        w.writeAttribute(QStringLiteral("name"), QString::fromLatin1(op.name) + QStringLiteral("Response"));
        w.writeStartElement(QStringLiteral("s:complexType"));
        // Operations without a result get an empty complexType, with no sequence at all.
        if (op.result) {
            w.writeStartElement(QStringLiteral("s:sequence"));
            // Field only keeps a raw pointer, so resultName must stay alive until writeElement has
            // run; here it does, because both share this scope. For example, E2_CreateUser yields
            // a required "E2_CreateUserResult" of type s:int.
            const QByteArray resultName = QByteArray(op.name) + "Result";
            const Field result{resultName.constData(), op.result};
            writeElement(w, result, QByteArray(op.result) != "int");
            w.writeEndElement();
        }
        w.writeEndElement();
        w.writeEndElement();
    }
    w.writeEndElement();  // s:schema
    w.writeEndElement();  // wsdl:types

    // There are two messages per operation: "...SoapIn" carries the operation's element and
    // "...SoapOut" carries its Response element.
    for (const Operation& op : kOperations) {
        for (const QString& suffix : {QStringLiteral("SoapIn"), QStringLiteral("SoapOut")}) {
            w.writeStartElement(QStringLiteral("wsdl:message"));
            w.writeAttribute(QStringLiteral("name"), QString::fromLatin1(op.name) + suffix);
            w.writeEmptyElement(QStringLiteral("wsdl:part"));
            w.writeAttribute(QStringLiteral("name"), QStringLiteral("parameters"));
            w.writeAttribute(QStringLiteral("element"),
                             QStringLiteral("tns:") + QString::fromLatin1(op.name) +
                                 (suffix == QLatin1String("SoapOut") ? QStringLiteral("Response") : QString()));
            w.writeEndElement();
        }
    }

    // The port type, the binding and the port below all share the name "VarnoltSoap". The binding
    // refers to the port type through "tns:VarnoltSoap".
    w.writeStartElement(QStringLiteral("wsdl:portType"));
    w.writeAttribute(QStringLiteral("name"), QStringLiteral("VarnoltSoap"));
    for (const Operation& op : kOperations) {
        const QString name = QString::fromLatin1(op.name);
        w.writeStartElement(QStringLiteral("wsdl:operation"));
        w.writeAttribute(QStringLiteral("name"), name);
        w.writeEmptyElement(QStringLiteral("wsdl:input"));
        w.writeAttribute(QStringLiteral("message"), QStringLiteral("tns:") + name + QStringLiteral("SoapIn"));
        w.writeEmptyElement(QStringLiteral("wsdl:output"));
        w.writeAttribute(QStringLiteral("message"), QStringLiteral("tns:") + name + QStringLiteral("SoapOut"));
        w.writeEndElement();
    }
    w.writeEndElement();

    w.writeStartElement(QStringLiteral("wsdl:binding"));
    w.writeAttribute(QStringLiteral("name"), QStringLiteral("VarnoltSoap"));
    w.writeAttribute(QStringLiteral("type"), QStringLiteral("tns:VarnoltSoap"));
    w.writeEmptyElement(QStringLiteral("soap:binding"));
    w.writeAttribute(QStringLiteral("transport"), QStringLiteral("http://schemas.xmlsoap.org/soap/http"));
    w.writeAttribute(QStringLiteral("style"), QStringLiteral("document"));
    for (const Operation& op : kOperations) {
        const QString name = QString::fromLatin1(op.name);
        w.writeStartElement(QStringLiteral("wsdl:operation"));
        w.writeAttribute(QStringLiteral("name"), name);
        w.writeEmptyElement(QStringLiteral("soap:operation"));
        // The action joins the namespace and the operation with a slash, as in
        // "urn:varnolt:progress/E2_CreateUser".
        w.writeAttribute(QStringLiteral("soapAction"), ns + QLatin1Char('/') + name);
        w.writeAttribute(QStringLiteral("style"), QStringLiteral("document"));
        for (const QString& dir : {QStringLiteral("wsdl:input"), QStringLiteral("wsdl:output")}) {
            w.writeStartElement(dir);
            w.writeEmptyElement(QStringLiteral("soap:body"));
            w.writeAttribute(QStringLiteral("use"), QStringLiteral("literal"));
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    w.writeEndElement();

    // Only the address comes from the caller. Everything else in the service description is fixed
    // by the tables.
    w.writeStartElement(QStringLiteral("wsdl:service"));
    w.writeAttribute(QStringLiteral("name"), QStringLiteral("Varnolt"));
    w.writeStartElement(QStringLiteral("wsdl:port"));
    w.writeAttribute(QStringLiteral("name"), QStringLiteral("VarnoltSoap"));
    w.writeAttribute(QStringLiteral("binding"), QStringLiteral("tns:VarnoltSoap"));
    w.writeEmptyElement(QStringLiteral("soap:address"));
    w.writeAttribute(QStringLiteral("location"), endpoint);
    w.writeEndElement();
    w.writeEndElement();

    w.writeEndElement();  // wsdl:definitions
    w.writeEndDocument();
    return out;
}

}  // namespace varnolt::server
