// The messages on fixed texts: each operation's element and field names in order (they are the
// server's wire format), texts that XML must escape or cannot carry, and answers read leniently.
#include <gtest/gtest.h>

#include <QStringList>

#include "progress/ProgressMessages.h"
#include "progress/SoapEnvelope.h"

namespace varnolt {
namespace {

// "name=value" of each field, in order; arrays as name[child{...}].
QString flatten(const SoapElement& e) {
    // Direct children are joined with spaces. A leaf becomes name=text, and an element with
    // children becomes name[...] by recursion, for example
    // aryResults[structUserPhonemeProgress[nPhonemeVal=1 nVowel=1 nPron=77] ...].
    QStringList parts;
    for (const SoapElement& c : e.children)
        parts << (c.children.isEmpty() ? c.name + QLatin1Char('=') + c.text
                                       : c.name + QLatin1Char('[') + flatten(c) + QLatin1Char(']'));
    return parts.join(QLatin1Char(' '));
}

TEST(ProgressMessages, EveryOperationCarriesItsFieldsByTheirWireNamesInOrder) {
    // As the expected texts show, the three values are the registration id 7, group 3 and user 42.
    const ServerIdentity who{7, 3, 42};
    ServerUserFields user;
    user.name = "Ann";
    user.logon = "ANN";
    user.password = "pw";
    user.email = "a@b";
    user.male = 0;
    user.accent = "US";
    user.nativeLanguage = "French";
    const Scores scores{90, 80, 70, 60, 50};
    struct Case {
        SoapElement message;
        const char* operation;
        const char* fields;
    };
    // The names and their casing are compared exactly as the server uses them. Renaming or
    // reordering any field of any operation breaks this list.
    const QList<Case> cases = {
        {ProgressMessages::createUser({7, 3, -1}, user), "E2_CreateUser",
         "nRegistrationId=7 nGroupId=3 nUserId=-1 strName=Ann strLogon=ANN strPassword=pw "
         "strEMail=a@b nMale=0 strAccent=US strNativeLanguage=French"},
        {ProgressMessages::editUser(who, user), "E2_EditUser",
         "nRegistrationId=7 nGroupId=3 nUserId=42 strName=Ann strLogon=ANN strPassword=pw "
         "strEMail=a@b nMale=0 strAccent=US strNativeLanguage=French"},
        {ProgressMessages::deleteUser(3, 42), "E2_DeleteUser", "nGroupId=3 nUserId=42"},
        {ProgressMessages::userLogon(who), "E2_UserLogon",
         "nRegistrationId=7 nGroupId=3 nUserId=42"},
        {ProgressMessages::userLogoff(who), "E2_UserLogoff",
         "nRegistrationId=7 nGroupId=3 nUserId=42"},
        {ProgressMessages::addThemeScore(who, {"Food", "apple", 2, 1, scores}),
         "E2_AddUserThemeProgress",
         "nRegistrationId=7 nGroupId=3 nUserId=42 strThemeName=Food strItemName=apple "
         "nTitType=2 nLevel=1 nOverall=90 nPron=80 nPitch=70 nTiming=60 nLoudness=50"},
        {ProgressMessages::addSoundLessonScore(who, {"ship/sheep", 1, scores, 2}),
         "E2_AddUserSLProgress",
         "nRegistrationId=7 nGroupId=3 nUserId=42 strSolName=ship/sheep nSLTId=1 nOverall=90 "
         "nPron=80 nPitch=70 nTiming=60 nLoudness=50 nPhonemeVal=2"},
        {ProgressMessages::addAssessmentScore(who, {"Test A", 4, scores}),
         "E2_AddUserAssessmentProgress",
         "nRegistrationId=7 nGroupId=3 nUserId=42 strAssName=Test A nASIIndex=4 nOverall=90 "
         "nPron=80 nPitch=70 nTiming=60 nLoudness=50"},
        {ProgressMessages::addPhonemeScores(who, {{1, 1, 77}, {-20, 0, 5}}),
         "E2_AddPhonemeScores",
         "nRegistrationId=7 nGroupId=3 nUserId=42 aryResults[structUserPhonemeProgress["
         "nPhonemeVal=1 nVowel=1 nPron=77] structUserPhonemeProgress[nPhonemeVal=-20 nVowel=0 "
         "nPron=5]]"},
        {ProgressMessages::recordFailure(who, {"Food", "apple", -40, -3, 1500, "too quiet"}),
         "E2_RecordFailure",
         "nRegistrationId=7 nGroupId=3 nUserId=42 strThemeName=Food srThemeItem=apple "
         "nMinDb=-40 nMaxDB=-3 nRecordMS=1500 strProgress=too quiet"},
        {ProgressMessages::soundWizardReport(who, "ok"), "E2_SoundWizardProgress",
         "nRegistrationId=7 nGroupId=3 nUserId=42 strResult=ok"},
        {ProgressMessages::returnUserDetails(3, "ANN"), "E2_ReturnUserDetails",
         "nGroupId=3 strLogon=ANN"},
        {ProgressMessages::updateUserClass(3, 42, 9), "E2_UpdateUserClass",
         "nGroupId=3 nUserId=42 nCLSId=9"},
        {ProgressMessages::progressRead("E2_ReturnPhonemeScores", 3, 42), "E2_ReturnPhonemeScores",
         "nGroupId=3 nUserId=42"},
    };
    // Each message is composed into an envelope and parsed again. What is compared is what a
    // reader of the bytes sees, not the tree before composing.
    for (const Case& c : cases) {
        // Through the envelope and back, as the server reads it.
        const SoapEnvelope::Answer read = SoapEnvelope::parse(SoapEnvelope::compose(c.message));
        ASSERT_TRUE(read.ok) << c.operation;
        // The body must hold exactly one element, which is the operation.
        ASSERT_EQ(read.body.children.size(), 1);
        const SoapElement& op = read.body.children.first();
        EXPECT_EQ(op.name, QString::fromLatin1(c.operation));
        EXPECT_EQ(flatten(op), QString::fromLatin1(c.fields)) << c.operation;
    }
}

TEST(ProgressMessages, EnvelopeIsSoapDocumentLiteralInTheServiceNamespace) {
    // Given the id "m-1", compose adds a header carrying MessageId. The header and the operation
    // element both use the urn:varnolt:progress namespace.
    const QByteArray xml = SoapEnvelope::compose(ProgressMessages::deleteUser(3, 42), "m-1");
    const QString text = QString::fromUtf8(xml);
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << qPrintable(text);
    EXPECT_TRUE(text.contains(
        "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
        "<soap:Header><MessageId xmlns=\"urn:varnolt:progress\">m-1</MessageId></soap:Header>"
        "<soap:Body><E2_DeleteUser xmlns=\"urn:varnolt:progress\"><nGroupId>3</nGroupId>"
        "<nUserId>42</nUserId></E2_DeleteUser></soap:Body></soap:Envelope>"))
        << qPrintable(text);
    // The SOAP action is the service namespace, a slash, and the operation name.
    EXPECT_EQ(SoapEnvelope::soapAction("E2_UserLogon"), "urn:varnolt:progress/E2_UserLogon");
    // Reads carry no message id.
    EXPECT_FALSE(SoapEnvelope::compose(ProgressMessages::deleteUser(3, 42)).contains("Header"));
}

TEST(ProgressMessages, TextsKeepMarkupCharactersAndNonAsciiAndDropWhatXmlCannotCarry) {
    // The name covers markup characters, both kinds of quote, non-ASCII and non-BMP characters,
    // "]]>" and a tab. All of these must come back unchanged.
    const QString name = QString::fromUtf8("<Zoë & \"Ünal\"> 'x' 日本語 🎵 ]]> a\tb");
    // \x01 and \x1f are control characters that XML 1.0 cannot carry, so only "café!" should
    // arrive.
    ServerThemeScore score{name, QString::fromUtf8("caf\u00e9\x01\x1f!"), 1, 1, {}};
    const QByteArray xml = SoapEnvelope::compose(ProgressMessages::addThemeScore({}, score), "id");
    EXPECT_FALSE(xml.contains('\x01'));
    // The markup is escaped as entities, and "ë" is written as its UTF-8 bytes.
    EXPECT_TRUE(xml.contains("&lt;Zo\xc3\xab &amp;")) << xml.constData();
    const SoapEnvelope::Answer read = SoapEnvelope::parse(xml);
    ASSERT_TRUE(read.ok) << qPrintable(read.error);
    const SoapElement& op = read.body.children.first();
    EXPECT_EQ(op.childText("strThemeName"), name);
    EXPECT_EQ(op.childText("strItemName"), QString::fromUtf8("caf\u00e9!"));
}

TEST(ProgressMessages, AnswersAreReadLeniently) {
    // Another prefix, an unknown element, a field missing (nGroupId: its default), an extra one.
    const QByteArray user =
        "<?xml version='1.0'?><env:Envelope xmlns:env='http://schemas.xmlsoap.org/soap/envelope/'"
        " xmlns:p='urn:other'><env:Header><p:Trace>1</p:Trace></env:Header><env:Body>"
        "<p:E2_ReturnUserDetailsResponse><p:E2_ReturnUserDetailsResult><p:nUserId>12</p:nUserId>"
        "<p:strName>Zo\xc3\xab &amp; co</p:strName><p:strLogon>ZOE</p:strLogon><p:Extra><p:nUserId>"
        "99</p:nUserId></p:Extra><p:strPassword>pbkdf2-sha256$1$YQ==$Yg==</p:strPassword>"
        "<p:strEMail>z@x</p:strEMail><p:nMale>1</p:nMale><p:strAccent>US</p:strAccent>"
        "<p:strNationality>French</p:strNationality></p:E2_ReturnUserDetailsResult>"
        "</p:E2_ReturnUserDetailsResponse></env:Body></env:Envelope>";
    SoapEnvelope::Answer answer = SoapEnvelope::parse(user);
    ASSERT_TRUE(answer.ok) << qPrintable(answer.error);
    // readUser takes the direct child nUserId, 12. The stored password hash is passed through
    // unchanged, and the missing nGroupId reads as 0.
    const ServerUser u = ProgressMessages::readUser(answer.body);
    EXPECT_EQ(u.userId, 12);
    EXPECT_EQ(u.name, QString::fromUtf8("Zoë & co"));
    EXPECT_EQ(u.logon, "ZOE");
    EXPECT_EQ(u.password, "pbkdf2-sha256$1$YQ==$Yg==");
    EXPECT_EQ(u.male, 1);
    EXPECT_EQ(u.nationality, "French");
    EXPECT_EQ(u.groupId, 0);

    // An unknown log-on: an empty result is a user with id -1, not a failure.
    answer = SoapEnvelope::parse(
        "<s:Envelope xmlns:s='http://schemas.xmlsoap.org/soap/envelope/'><s:Body>"
        "<E2_ReturnUserDetailsResponse><E2_ReturnUserDetailsResult/>"
        "</E2_ReturnUserDetailsResponse></s:Body></s:Envelope>");
    ASSERT_TRUE(answer.ok);
    EXPECT_EQ(ProgressMessages::readUser(answer.body).userId, -1);

    // Rows of an array, one with scores missing and one with a number that is not one.
    answer = SoapEnvelope::parse(
        "<s:Envelope xmlns:s='http://schemas.xmlsoap.org/soap/envelope/'><s:Body>"
        "<R><E2_ReturnUserThemeProgressResult><structUserThemeProgress><strThemeName>Food"
        "</strThemeName><strItemName>apple</strItemName><nTitType>2</nTitType><nLevel>1</nLevel>"
        "<nOverall>90</nOverall><nPron>80</nPron><nPitch>70</nPitch><nTiming>60</nTiming>"
        "<nLoudness>50</nLoudness><nNew>5</nNew></structUserThemeProgress><Other/>"
        "<structUserThemeProgress><strThemeName>Travel</strThemeName><nTitType>x1</nTitType>"
        "</structUserThemeProgress></E2_ReturnUserThemeProgressResult></R></s:Body></s:Envelope>");
    ASSERT_TRUE(answer.ok);
    const QList<ServerThemeScore> rows = ProgressMessages::readThemeScores(answer.body);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].itemName, "apple");
    EXPECT_EQ(QList<int>({rows[0].itemType, rows[0].level, rows[0].scores.overall,
                          rows[0].scores.loudness}),
              QList<int>({2, 1, 90, 50}));
    EXPECT_EQ(rows[1].themeName, "Travel");
    // The second row's type "x1" is not a number and its scores are missing, so both read as 0.
    EXPECT_EQ(QList<int>({rows[1].itemType, rows[1].scores.overall}), QList<int>({0, 0}));

    const QByteArray result = "<s:Envelope xmlns:s='http://schemas.xmlsoap.org/soap/envelope/'>"
                              "<s:Body><E2_CreateUserResponse><E2_CreateUserResult> 57 "
                              "</E2_CreateUserResult></E2_CreateUserResponse></s:Body></s:Envelope>";
    // The spaces around 57 are ignored. Asking for another operation's result gives back the
    // default of -1.
    EXPECT_EQ(ProgressMessages::readIntResult(SoapEnvelope::parse(result).body, "E2_CreateUser", -1),
              57);
    EXPECT_EQ(ProgressMessages::readIntResult(SoapEnvelope::parse(result).body, "E2_EditUser", -1),
              -1);
}

TEST(ProgressMessages, FaultsAndDamagedAnswersAreNotResults) {
    struct Case {
        const char* what;
        QByteArray bytes;
        bool isFault;
    };
    // Only the SOAP fault is marked isFault. A cut-off answer, an HTML page, an envelope without a
    // body and an empty answer are all failures that are not faults.
    const QList<Case> cases = {
        {"fault", "<s:Envelope xmlns:s='http://schemas.xmlsoap.org/soap/envelope/'><s:Body>"
                  "<s:Fault><faultcode>s:Client</faultcode><faultstring>unknown user</faultstring>"
                  "</s:Fault></s:Body></s:Envelope>",
         true},
        {"cut off", "<s:Envelope xmlns:s='http://schemas.xmlsoap.org/soap/envelope/'><s:Body>"
                    "<E2_ReturnPhonemeScoresResponse><E2_ReturnPhonemeScoresResult>"
                    "<structUserPhonemeProgress><nPhonemeVal>1</nPhonemeVal>",
         false},
        {"not XML", "<html><body>502 Bad Gateway", false},
        {"no body", "<s:Envelope xmlns:s='http://schemas.xmlsoap.org/soap/envelope/'/>", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        const SoapEnvelope::Answer answer = SoapEnvelope::parse(c.bytes);
        EXPECT_FALSE(answer.ok) << c.what;
        EXPECT_EQ(answer.isFault, c.isFault) << c.what;
        // Every failure carries an error text, and for a fault that text is its faultstring.
        EXPECT_FALSE(answer.error.isEmpty()) << c.what;
    }
    EXPECT_EQ(SoapEnvelope::parse(cases[0].bytes).error, "unknown user");
}

}  // namespace
}  // namespace varnolt
