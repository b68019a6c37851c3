// The transport: which addresses may be used, the group's authentication, certificate checks,
// no proxy, time limits, and the reads and the waiting user creation.
#include <QDir>
#include <QFile>
#include <QNetworkProxy>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <memory>

#include "ClientTestFixture.h"
#include "config/AppConfig.h"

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
        // An empty endpointProblem() means the address is accepted.
        EXPECT_EQ(s.endpointProblem().isEmpty(), c.allowed) << c.url;
    }
}

TEST(ProgressServerSettings, TheAddressComesFromTheServiceDescription) {
    // The address is the location of soap:address inside the description's service port.
    EXPECT_EQ(serviceAddressFromDescription(
                  "<wsdl:definitions xmlns:wsdl='http://schemas.xmlsoap.org/wsdl/' "
                  "xmlns:soap='http://schemas.xmlsoap.org/wsdl/soap/'><wsdl:service "
                  "name='Varnolt'><wsdl:port name='VarnoltSoap'><soap:address "
                  "location='https://h:8443/progress'/></wsdl:port></wsdl:service>"
                  "</wsdl:definitions>"),
              "https://h:8443/progress");
    // A description that cannot be parsed gives an empty address.
    EXPECT_EQ(serviceAddressFromDescription("<broken"), "");
}

// The installation's number is made once and kept: a fresh start reads the same one, a number
// the school gave is left alone, and a value that is no positive number is replaced.
TEST(ProgressServerSettings, TheInstallationNumberIsMadeOnceAndKept) {
    QTemporaryDir home, program;
    ASSERT_TRUE(home.isValid() && program.isValid());
    const QByteArray savedHome = qgetenv("VARNOLT_HOME");
    qputenv("VARNOLT_HOME", home.path().toUtf8());
    const QString configFile = home.path() + "/config/varnolt.cfg";
    // A null text starts again with the existing file, which is how a restart is simulated here.
    // Any other text first overwrites the file. Each call reads the configuration into a new
    // AppConfig.
    auto start = [&](const QByteArray& text) {
        QDir().mkpath(home.path() + "/config");
        if (!text.isNull()) {
            QFile file(configFile);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(text);
        }
        auto config = std::make_unique<AppConfig>(program.path() + "/");
        config->readConfiguration();
        return config;
    };

    // A missing number, zero, a negative number and one that is not a number must each be replaced
    // by a new positive number.
    for (const char* junk : {"", "REGISTRATION_ID=0\n", "REGISTRATION_ID=-4\n", "REGISTRATION_ID=abc\n"}) {
        auto config = start(QByteArray("{General}\nGROUP=3\n") + junk);
        const int made = ProgressServerSettings::registrationIdFor(*config);
        EXPECT_GT(made, 0) << junk;
        // fromConfig must report the same number that was just made.
        EXPECT_EQ(ProgressServerSettings::fromConfig(*config).registrationId, made) << junk;
        // The next start finds it in the file.
        auto next = start(QByteArray());
        EXPECT_EQ(ProgressServerSettings::registrationIdFor(*next), made) << junk;
        EXPECT_EQ(ProgressServerSettings::fromConfig(*next).registrationId, made) << junk;
    }
    // A positive number already in the file is returned unchanged.
    auto given = start("{General}\nREGISTRATION_ID=4711\n");
    EXPECT_EQ(ProgressServerSettings::registrationIdFor(*given), 4711);
    // Two installations do not share a number.
    auto first = start("{General}\n");
    const int one = ProgressServerSettings::registrationIdFor(*first);
    auto second = start("{General}\n");
    EXPECT_NE(ProgressServerSettings::registrationIdFor(*second), one);
    qputenv("VARNOLT_HOME", savedHome);
}

TEST_F(ProgressTransportTest, TheGroupKeyIsSentAndAWrongOneIsRefusedWithoutLosingReports) {
    // The server requires HTTP Basic authentication, with group 3 as the user name and "right key"
    // as the password.
    m_server.requiredAuthorization = "Basic " + QByteArray("3:right key").toBase64();
    ProgressServerSettings s = settings();
    s.groupKey = "wrong";
    ProgressServerClient& client = makeClient(s);
    EXPECT_TRUE(client.getServerUser(3, "ANN").connectionError);
    QSignalSpy failures(&client.outbox(), &ProgressOutbox::sendFailed);
    client.serverLogon(42);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failures.isEmpty(); }, 5000));
    // The error names the key as the problem but never contains the key's value.
    EXPECT_TRUE(failures[0][0].toString().contains("key")) << qPrintable(failures[0][0].toString());
    EXPECT_FALSE(failures[0][0].toString().contains("wrong"));
    EXPECT_EQ(client.outbox().pendingCount(), 1);

    // Changing the settings on the same client is enough: the log-on that was kept gets sent
    // without making a new client.
    s.groupKey = "right key";
    client.setSettings(s);
    ASSERT_TRUE(drained());
    EXPECT_EQ(m_server.stored.size(), 1);
    EXPECT_FALSE(client.getServerUser(3, "ANN").connectionError);
}

// A description address in the settings: the messages go where the description says (read once
// per connection, not per message), and a description that cannot be read or would send the
// group key somewhere the settings could not sends nothing at all.
TEST_F(ProgressTransportTest, MessagesGoWhereTheServiceDescriptionSays) {
    ProgressServerSettings s = settings();
    // The description is served by the same loopback server that takes the messages.
    s.description = QUrl(QStringLiteral("http://127.0.0.1:%1/service.wsdl").arg(m_server.port()));
    s.endpoint = QUrl("http://127.0.0.1:1/not-here");  // only the description's address counts
    s.groupKey = "key";

    // The served description names the fixture server's own address as the place to send messages.
    m_server.description = LoopbackProgressServer::describing(m_server.url());
    ProgressServerClient& client = makeClient(s);
    EXPECT_TRUE(client.readPhonemeScores(42).ok);
    EXPECT_FALSE(client.getServerUser(3, "ANN").connectionError);
    client.serverLogon(42);
    client.serverLogoff(42);
    ASSERT_TRUE(drained());
    QStringList operations;
    for (const ReceivedMessage& m : m_server.received) operations << m.operation;
    // The two waiting calls arrive first, followed by the outbox's log-on and log-off in the order
    // they were queued.
    EXPECT_EQ(operations, QStringList({"E2_ReturnPhonemeScores", "E2_ReturnUserDetails",
                                       "E2_UserLogon", "E2_UserLogoff"}));
    EXPECT_EQ(m_server.descriptionReads, 2);  // the waiting calls' and the outbox's

    // Cases refused here: a plain-http address to a named host, an ftp address, a description
    // without an address, text that is not XML, and an empty answer.
    const QByteArray refused[] = {
        LoopbackProgressServer::describing("http://progress.school.example/progress"),
        LoopbackProgressServer::describing("ftp://127.0.0.1/progress"),
        "<wsdl:definitions xmlns:wsdl='http://schemas.xmlsoap.org/wsdl/'/>",
        "not a description",
        QByteArray(),  // no description there at all
    };
    for (const QByteArray& description : refused) {
        m_server.description = description;
        m_server.received.clear();
        ProgressServerClient& again = makeClient(s);
        // The read fails, and its error names the description as the cause.
        const ServerRead<ServerPhonemeScore> read = again.readPhonemeScores(42);
        EXPECT_FALSE(read.ok) << description.constData();
        EXPECT_TRUE(read.error.contains("description")) << qPrintable(read.error);
        QSignalSpy failures(&again.outbox(), &ProgressOutbox::sendFailed);
        again.serverLogon(42);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !failures.isEmpty(); }, 5000)) << description.constData();
        EXPECT_EQ(again.outbox().pendingCount(), 1) << description.constData();  // kept for later
        EXPECT_TRUE(m_server.received.isEmpty()) << description.constData();
        // The kept log-on is cleared so that the next case starts from an empty outbox. Without
        // this the pendingCount of 1 would not hold.
        m_db->command("DELETE FROM PROGRESS_OUTBOX");
    }
}

TEST_F(ProgressTransportTest, NoProxyIsUsedEvenWhenTheApplicationHasOne) {
    // An application-wide proxy is set to port 1 on this machine. A client that went through it
    // would fail the read.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", 1));
    ProgressServerClient& client = makeClient();
    const ServerRead<ServerPhonemeScore> read = client.readPhonemeScores(42);
    // The proxy is reset before checking the result, so a failed check does not leave it in place
    // for later tests.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    EXPECT_TRUE(read.ok) << qPrintable(read.error);
}

TEST_F(ProgressTransportTest, AServerThatNeverAnswersEndsTheCallAtTheTimeLimit) {
    // The server listens but never answers, so only the time limit can end each call.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    ProgressServerSettings s = settings();
    s.endpoint = QUrl(QStringLiteral("http://127.0.0.1:%1/progress").arg(silent.serverPort()));
    s.timeoutMs = 300;
    ProgressServerClient& client = makeClient(s);
    const ProgressServerClient::UserAnswer answer = client.getServerUser(3, "ANN");
    EXPECT_TRUE(answer.connectionError);
    EXPECT_EQ(answer.user.userId, -1);
    // User creation hits the same time limit and returns -1.
    EXPECT_EQ(client.createServerUser({"Ann", "ANN", "pw", "a@b", 0, "US", "French"}), -1);
}

TEST_F(ProgressTransportTest, UserCreationWaitsForTheNewIdAndReadsReturnRows) {
    // User creation is answered with id 501. Every other operation gets one sound lesson row.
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
    // The name with "ë" reaches the server unchanged.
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
    // The helper returns false if openssl fails, if the certificate cannot be read or if the key
    // does not parse.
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
    // From here on, the loopback server serves https with the newly made certificate.
    m_server.useTls(certificate, key);
    ProgressServerSettings s = settings();
    s.endpoint = QUrl(m_server.url("https"));

    ProgressServerClient& refusing = makeClient(s);
    EXPECT_TRUE(refusing.getServerUser(3, "ANN").connectionError);
    refusing.serverLogon(42);
    QSignalSpy failures(&refusing.outbox(), &ProgressOutbox::sendFailed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failures.isEmpty(); }, 5000));
    // The refused connection delivers nothing, neither the read nor the log-on.
    EXPECT_TRUE(m_server.received.isEmpty());

    // The certificate file serves as its own CA, so the next client trusts the server.
    s.caFile = m_dir.path() + "/server.pem";
    ProgressServerClient& trusting = makeClient(s);
    EXPECT_FALSE(trusting.getServerUser(3, "ANN").connectionError);
    // The log-on kept by the refusing client is still pending. Starting the outbox sends it, and
    // it arrives as the last message stored.
    trusting.outbox().start();
    ASSERT_TRUE(drained());
    ASSERT_FALSE(m_server.stored.isEmpty());
    EXPECT_EQ(m_server.stored.last().operation, "E2_UserLogon");
}

}  // namespace
}  // namespace varnolt
