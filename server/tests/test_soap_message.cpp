// Reading requests leniently and writing answers that read back: the parts of the wire format
// a client of another make is most likely to vary.
#include "SoapMessage.h"

#include <gtest/gtest.h>

namespace varnolt::server {
namespace {

TEST(SoapRequestReading, AnyPrefixHeaderAndArray) {
    // Prefixed elements, a header with other entries, whitespace around numbers and an array
    // whose items carry an unknown extra field.
    const QByteArray body =
        "<?xml version='1.0' encoding='utf-8'?>\n"
        "<S:Envelope xmlns:S='http://schemas.xmlsoap.org/soap/envelope/' xmlns:v='urn:varnolt:progress'>"
        "<S:Header><v:Other>x</v:Other><v:MESSAGEID> id-1 </v:MESSAGEID></S:Header>"
        "<S:Body><v:E2_AddPhonemeScores><v:nGroupId> 7 </v:nGroupId><v:nUserId>-1</v:nUserId>"
        "<v:aryResults><v:structUserPhonemeProgress><v:nPhonemeVal>12</v:nPhonemeVal><v:nVowel>1</v:nVowel>"
        "<v:nPron>88</v:nPron><v:extra><deep/></v:extra></v:structUserPhonemeProgress>"
        "<v:structUserPhonemeProgress><v:nPhonemeVal>3</v:nPhonemeVal></v:structUserPhonemeProgress>"
        "</v:aryResults></v:E2_AddPhonemeScores></S:Body></S:Envelope>";
    QString error;
    // parseRequest returns an empty result on refusal and puts the reason in error.
    const auto r = parseRequest(body, &error);
    ASSERT_TRUE(r) << error.toStdString();
    EXPECT_EQ(r->operation, "E2_AddPhonemeScores");
    EXPECT_EQ(r->messageId, "id-1");
    // Whitespace around a number is ignored, so " 7 " reads as 7 and " id-1 " as "id-1".
    EXPECT_EQ(r->integer("nGroupId"), 7);
    EXPECT_EQ(r->integer("nUserId"), -1);
    EXPECT_EQ(r->integer("nRegistrationId"), 0);  // missing reads as 0
    // Arrays are keyed by the array element's local name, and each row maps a field name to its
    // text. A field that is absent, such as nPron in the second row, is not in that row at all.
    const auto rows = r->arrays.value("aryResults");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value("nPron"), "88");
    EXPECT_EQ(rows[1].value("nPhonemeVal"), "3");
    EXPECT_FALSE(rows[1].contains("nPron"));
}

TEST(SoapRequestReading, RefusesWhatIsNotARequest) {
    const struct {
        const char* body;
        const char* why;
    } cases[] = {
        {"<soap:Envelope xmlns:soap='http://schemas.xmlsoap.org/soap/envelope/'><soap:Body>"
         "<E2_UserLogon><nUserId>1</nUserId></E2_UserLogon>",
         "ends before"},
        {"<Envelope><Body><E2_UserLogon><nUserId>1</nUser></E2_UserLogon></Body></Envelope>", "well-formed"},
        {"<Envelope><Body></Body></Envelope>", "no SOAP body"},
        {"<html><body>hello</body></html>", "no SOAP body"},
        {"", "no SOAP body"},
    };
    for (const auto& c : cases) {
        QString error;
        // Each body must be refused with an error that contains the case's phrase.
        EXPECT_FALSE(parseRequest(c.body, &error)) << c.body;
        EXPECT_TRUE(error.contains(QLatin1String(c.why))) << c.body << " -> " << error.toStdString();
    }
    QString error;
    const auto r = parseRequest("<Envelope><Body><E2_DeleteUser><nUserId>1x</nUserId></E2_DeleteUser></Body></Envelope>",
                                &error);
    ASSERT_TRUE(r);
    // Text that is not a number gives no value, unlike a missing field, which reads as 0.
    EXPECT_FALSE(r->integer("nUserId").has_value());
}

TEST(SoapAnswerWriting, EscapesTextAndNamesArrayItems) {
    const Operation* op = findOperation("E2_ReturnUserThemeProgress");
    ASSERT_NE(op, nullptr);
    SoapResult result;
    result.kind = SoapResult::Kind::Array;
    // The row has two strings and then seven numbers; the seventh number lands in nLoudness.
    result.rows = {{QString("a<b>&\"c\"]]>"), QString("Łódź"), 1, 2, 3, 4, 5, 6, 7}};
    const QByteArray xml = writeResponse(*op, result);
    // The characters <, >, & and " are escaped, so "]]>" comes out as "]]&gt;".
    EXPECT_TRUE(xml.contains("<structUserThemeProgress><strThemeName>a&lt;b&gt;&amp;&quot;c&quot;]]&gt;</strThemeName>"))
        << xml.toStdString();
    // Text outside ASCII is written as plain UTF-8 bytes, not as character references.
    EXPECT_TRUE(xml.contains(QString("<strItemName>Łódź</strItemName>").toUtf8()));
    EXPECT_TRUE(xml.contains("<nLoudness>7</nLoudness>"));
    QString error;
    // What the server writes, the lenient reader reads (the answer is well-formed).
    EXPECT_TRUE(parseRequest(xml, &error)) << error.toStdString();
}

}  // namespace
}  // namespace varnolt::server
