// The transport: which addresses may be used, the group's authentication, certificate checks,
// no proxy, time limits, and the reads and the waiting user creation.
#include <QNetworkProxy>
#include <QProcess>
#include <QTcpServer>

#include "ClientTestFixture.h"

namespace varnolt {
namespace {

using ProgressTransportTest = ClientTestFixture;

TEST(ProgressServerSettings, OnlyHttpsOrPlainHttpToThisMachine) {
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://progress.school.example/progress", true},
        {"HTTPS://progress.school.example:8443/progress", true},
        {"http://127.0.0.1:8080/progress", true},
        {"http://localhost/progress", true},
        {"http://[::1]:9000/progress", true},
        {"http://127.0.0.2/progress", true},
        {"http://progress.school.example/progress", false},
        {"http://10.0.0.5/progress", false},
        {"ftp://127.0.0.1/progress", false},
        {"", false},
        {"not a url", false},
    };
    for (const Case& c : cases) {
        ProgressServerSettings s;
        s.endpoint = QUrl(QString::fromLatin1(c.url));
        EXPECT_EQ(s.endpointProblem().isEmpty(), c.allowed) << c.url;
    }
}

TEST(ProgressServerSettings, TheAddressComesFromTheServiceDescription) {
    EXPECT_EQ(serviceAddressFromDescription(
                  "<wsdl:definitions xmlns:wsdl='http://schemas.xmlsoap.org/wsdl/' "
                  "xmlns:soap='http://schemas.xmlsoap.org/wsdl/soap/'><wsdl:service "
                  "name='Varnolt'><wsdl:port name='VarnoltSoap'><soap:address "
                  "location='https://h:8443/progress'/></wsdl:port></wsdl:service>"
                  "</wsdl:definitions>"),
              "https://h:8443/progress");
    EXPECT_EQ(serviceAddressFromDescription("<broken"), "");
}

TEST_F(ProgressTransportTest, TheGroupKeyIsSentAndAWrongOneIsRefusedWithoutLosingReports) {
    m_server.requiredAuthorization = "Basic " + QByteArray("3:right key").toBase64();
    ProgressServerSettings s = settings();
    s.groupKey = "wrong";
    ProgressServerClient& client = makeClient(s);
    EXPECT_TRUE(client.getServerUser(3, "ANN").connectionError);
    QSignalSpy failures(&client.outbox(), &ProgressOutbox::sendFailed);
    client.serverLogon(42);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failures.isEmpty(); }, 5000));
    EXPECT_TRUE(failures[0][0].toString().contains("key")) << qPrintable(failures[0][0].toString());
    EXPECT_FALSE(failures[0][0].toString().contains("wrong"));
    EXPECT_EQ(client.outbox().pendingCount(), 1);

    s.groupKey = "right key";
    client.setSettings(s);
    ASSERT_TRUE(drained());
    EXPECT_EQ(m_server.stored.size(), 1);
    EXPECT_FALSE(client.getServerUser(3, "ANN").connectionError);
}

TEST_F(ProgressTransportTest, NoProxyIsUsedEvenWhenTheApplicationHasOne) {
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", 1));
    ProgressServerClient& client = makeClient();
    const ServerRead<ServerPhonemeScore> read = client.readPhonemeScores(42);
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    EXPECT_TRUE(read.ok) << qPrintable(read.error);
}

TEST_F(ProgressTransportTest, AServerThatNeverAnswersEndsTheCallAtTheTimeLimit) {
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    ProgressServerSettings s = settings();
    s.endpoint = QUrl(QStringLiteral("http://127.0.0.1:%1/progress").arg(silent.serverPort()));
    s.timeoutMs = 300;
    ProgressServerClient& client = makeClient(s);
    const ProgressServerClient::UserAnswer answer = client.getServerUser(3, "ANN");
    EXPECT_TRUE(answer.connectionError);
    EXPECT_EQ(answer.user.userId, -1);
    EXPECT_EQ(client.createServerUser({"Ann", "ANN", "pw", "a@b", 0, "US", "French"}), -1);
}

TEST_F(ProgressTransportTest, UserCreationWaitsForTheNewIdAndReadsReturnRows) {
    m_server.handler = [&](const ReceivedMessage& m) {
        if (m.operation == "E2_CreateUser") return LoopbackProgressServer::intResult(m.operation, 501);
        return LoopbackProgressServer::xml(
            "<E2_ReturnUserSLProgressResponse xmlns='urn:varnolt:progress'>"
            "<E2_ReturnUserSLProgressResult><structUserSLProgress><strSOLName>ship/sheep"
            "</strSOLName><nSLTId>1</nSLTId><nOverall>75</nOverall><nPhnmVal>2</nPhnmVal>"
            "</structUserSLProgress></E2_ReturnUserSLProgressResult>"
            "</E2_ReturnUserSLProgressResponse>");
    };
    ProgressServerClient& client = makeClient();
    EXPECT_EQ(client.createServerUser({"Zoë", "ZOE", "pw", "z@x", 0, "US", "French"}), 501);
    ASSERT_FALSE(m_server.received.isEmpty());
    EXPECT_EQ(m_server.received[0].request.childText("strName"), QString::fromUtf8("Zoë"));
    const ServerRead<ServerSoundLessonScore> read = client.readSoundLessonScores(42);
    ASSERT_TRUE(read.ok) << qPrintable(read.error);
    ASSERT_EQ(read.rows.size(), 1);
    EXPECT_EQ(read.rows[0].lessonName, "ship/sheep");
    EXPECT_EQ(QList<int>({read.rows[0].lessonType, read.rows[0].scores.overall,
                          read.rows[0].phoneme}),
              QList<int>({1, 75, 2}));
}

// A self-signed certificate for 127.0.0.1, made by openssl for this run.
bool makeSelfSigned(const QString& folder, QSslCertificate* certificate, QSslKey* key) {
    const QString certFile = folder + "/server.pem", keyFile = folder + "/server.key";
    const int rc = QProcess::execute(
        "openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-keyout", keyFile, "-out", certFile, "-days", "2", "-subj",
                    "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    if (rc != 0) return false;
    const QList<QSslCertificate> certs = QSslCertificate::fromPath(certFile);
    QFile k(keyFile);
    if (certs.isEmpty() || !k.open(QIODevice::ReadOnly)) return false;
    *certificate = certs.first();
    *key = QSslKey(k.readAll(), QSsl::Ec);
    return !key->isNull();
}

TEST_F(ProgressTransportTest, ASelfSignedCertificateIsRefusedUnlessItsCaIsConfigured) {
    QSslCertificate certificate;
    QSslKey key;
    ASSERT_TRUE(makeSelfSigned(m_dir.path(), &certificate, &key));
    m_server.useTls(certificate, key);
    ProgressServerSettings s = settings();
    s.endpoint = QUrl(m_server.url("https"));

    ProgressServerClient& refusing = makeClient(s);
    EXPECT_TRUE(refusing.getServerUser(3, "ANN").connectionError);
    refusing.serverLogon(42);
    QSignalSpy failures(&refusing.outbox(), &ProgressOutbox::sendFailed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failures.isEmpty(); }, 5000));
    EXPECT_TRUE(m_server.received.isEmpty());

    s.caFile = m_dir.path() + "/server.pem";
    ProgressServerClient& trusting = makeClient(s);
    EXPECT_FALSE(trusting.getServerUser(3, "ANN").connectionError);
    trusting.outbox().start();
    ASSERT_TRUE(drained());
    ASSERT_FALSE(m_server.stored.isEmpty());
    EXPECT_EQ(m_server.stored.last().operation, "E2_UserLogon");
}

}  // namespace
}  // namespace varnolt
