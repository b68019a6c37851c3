// The client against the real progress server on a loopback port (TLS with its self-signed
// certificate, a fresh database in the throwaway PostgreSQL cluster): what is uploaded comes back
// the same, RECORD_DATA off sends nothing, a server that stalls during uploads still stores
// every score exactly once, certificates and group keys are checked, and the password the
// server answers with verifies the typed one.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

#include "ServerHarness.h"
#include "config/AppConfig.h"
#include "config/ConnectionSecret.h"
#include "config/Session.h"
#include "data/Database.h"
#include "data/Passwords.h"
#include "progress/ProgressServerClient.h"

namespace varnolt {
namespace {

using server::testing::ServerHarness;

// Each test runs against a freshly started real server. Its certificate is written out as the CA
// file, and the client keeps its local data in a temporary database file.
class RealServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        QString why;
        const std::optional<QString> cluster = server::testing::clusterConnection(&why);
        if (!cluster) {
            // When no cluster is available the test is skipped on a developer machine. With CI set
            // to "true" it fails instead, so it cannot pass unnoticed there.
            if (qEnvironmentVariable("CI") == QLatin1String("true")) FAIL() << qPrintable(why);
            GTEST_SKIP() << qPrintable(why);
        }
        ASSERT_TRUE(m_server.start(*cluster, &why)) << qPrintable(why);
        ASSERT_TRUE(m_dir.isValid());
        // The server's certificate is written out as PEM. settings() points caFile at this file so
        // TLS accepts the server's self-signed certificate.
        m_caFile = m_dir.filePath("server-ca.pem");
        QFile ca(m_caFile);
        ASSERT_TRUE(ca.open(QIODevice::WriteOnly));
        ca.write(m_server.certificate().toPem());
        ca.close();
        m_db = std::make_unique<Database>(QStringLiteral("real-server-test"));
        ASSERT_TRUE(m_db->connectTo(ProgressLocation::Web, m_dir.filePath("local.db"), true));
        // The session has no learner until a test creates one with newLearner and stores its id.
        m_session.currentUserId = -1;
    }
    void TearDown() override {
        // The client holds a reference to *m_db, so it is destroyed first. The database goes next,
        // and the server is stopped last.
        m_client.reset();
        m_db.reset();
        m_server.stop();
    }

    // These settings use the harness's group and key, a registration id of 11, recording on and a
    // 5 s limit per call. Tests copy them and change one field.
    ProgressServerSettings settings() const {
        ProgressServerSettings s;
        s.endpoint = QUrl(m_server.baseUrl() + QStringLiteral("/progress"));
        s.groupId = ServerHarness::kGroup;
        s.groupKey = QString::fromUtf8(ServerHarness::kKey);
        s.caFile = m_caFile;
        s.registrationId = 11;
        s.recordData = true;
        s.timeoutMs = 5000;
        return s;
    }
    ProgressServerClient& makeClient(const ProgressServerSettings& s) {
        // makeClient destroys the previous client before making the next one. A reference from an
        // earlier makeClient call must not be used after a later one.
        m_client.reset();
        m_client = std::make_unique<ProgressServerClient>(*m_db, m_session, s);
        // Short retry delays let failed sends be retried within the tests' waiting times.
        m_client->outbox().setRetryDelays(50, 400);
        return *m_client;
    }
    bool drained(int timeoutMs = 30000) {
        // Both conditions are required, so a send still in flight does not count as drained.
        return QTest::qWaitFor([&] { return m_client->outbox().pendingCount() == 0 &&
                                            !m_client->outbox().isSending(); },
                               timeoutMs);
    }
    int newLearner(ProgressServerClient& client, const QString& logon) {
        // The name, password and nationality use markup characters and non-ASCII text, so they
        // test escaping both ways. The call returns the new id, or -1 when nothing was created.
        return client.createServerUser({QString::fromUtf8("Zoë <O'Brien> & co"), logon,
                                        QString::fromUtf8("pässwörd"), "zoe@example.org", 0,
                                        "US", QString::fromUtf8("Français")});
    }

    ServerHarness m_server;
    QTemporaryDir m_dir;
    QString m_caFile;
    std::unique_ptr<Database> m_db;
    Session m_session;
    std::unique_ptr<ProgressServerClient> m_client;
};

TEST_F(RealServerTest, WhatIsUploadedComesBackTheSame) {
    ProgressServerClient& client = makeClient(settings());
    const int id = newLearner(client, "ZOE");
    ASSERT_GE(id, 0);
    m_session.currentUserId = id;

    // The learner is read back by group and log-on, and every text field must arrive as it was
    // typed.
    const ProgressServerClient::UserAnswer user = client.getServerUser(ServerHarness::kGroup, "ZOE");
    ASSERT_FALSE(user.connectionError);
    EXPECT_EQ(user.user.userId, id);
    EXPECT_EQ(user.user.name, QString::fromUtf8("Zoë <O'Brien> & co"));
    EXPECT_EQ(user.user.nationality, QString::fromUtf8("Français"));
    EXPECT_EQ(user.user.email, "zoe@example.org");
    // The server answers a salted hash; the typed password is checked against it here.
    EXPECT_TRUE(Passwords::isTagged(user.user.password)) << qPrintable(user.user.password);
    EXPECT_NE(Passwords::verify(user.user.password, QString::fromUtf8("pässwörd")),
              Passwords::Verdict::Refused);
    // The same password with only its first letter in upper case is refused, so the comparison is
    // case-sensitive.
    EXPECT_EQ(Passwords::verify(user.user.password, QString::fromUtf8("Pässwörd")),
              Passwords::Verdict::Refused);
    // An unknown log-on comes back as user id -1.
    EXPECT_EQ(client.getServerUser(ServerHarness::kGroup, "NOBODY").user.userId, -1);

    // The theme name mixes markup characters and typographic quotes, which must survive the upload
    // and the read.
    const QString theme = QString::fromUtf8("Café <&> “quotes”");
    // The log-on, four uploads and log-off go into the outbox. drained() waits until they have all
    // been sent before anything is read back.
    client.serverLogon(id);
    client.uploadThemeScore({theme, QString::fromUtf8("crème brûlée"), 2, 1, {90, 80, 70, 60, 50}});
    client.uploadAssessmentScore({QString::fromUtf8("Prüfung 1"), 3, {61, 62, 63, 64, 65}});
    client.uploadSoundLessonScore({"ship/sheep", 1, {75, 0, 0, 0, 0}, 2});
    client.uploadPhonemeScores(id, {{1, 1, 77}, {-20, 0, 55}});
    client.serverLogoff(id);
    ASSERT_TRUE(drained());

    const ServerRead<ServerThemeScore> themes = client.readThemeScores(id);
    ASSERT_TRUE(themes.ok) << qPrintable(themes.error);
    ASSERT_EQ(themes.rows.size(), 1);
    EXPECT_EQ(themes.rows[0].themeName, theme);
    EXPECT_EQ(themes.rows[0].itemName, QString::fromUtf8("crème brûlée"));
    // Loudness is the fifth score, so 50 shows that the whole score list kept its order.
    EXPECT_EQ(QList<int>({themes.rows[0].itemType, themes.rows[0].level,
                          themes.rows[0].scores.overall, themes.rows[0].scores.loudness}),
              QList<int>({2, 1, 90, 50}));
    const ServerRead<ServerAssessmentScore> assessments = client.readAssessmentScores(id);
    ASSERT_EQ(assessments.rows.size(), 1);
    EXPECT_EQ(assessments.rows[0].assessmentName, QString::fromUtf8("Prüfung 1"));
    // Timing is the fourth of 61 to 65, which gives 64.
    EXPECT_EQ(QList<int>({assessments.rows[0].index, assessments.rows[0].scores.timing}),
              QList<int>({3, 64}));
    const ServerRead<ServerSoundLessonScore> lessons = client.readSoundLessonScores(id);
    ASSERT_EQ(lessons.rows.size(), 1);
    EXPECT_EQ(QList<int>({lessons.rows[0].lessonType, lessons.rows[0].scores.overall,
                          lessons.rows[0].phoneme}),
              QList<int>({1, 75, 2}));
    const ServerRead<ServerPhonemeScore> phonemes = client.readPhonemeScores(id);
    ASSERT_EQ(phonemes.rows.size(), 2);
    // The server's row order is not fixed, so both rows are flattened and sorted before comparing.
    // -20, 0, 55 and 1, 1, 77 give -20, 0, 1, 1, 55, 77.
    QList<int> values;
    for (const ServerPhonemeScore& p : phonemes.rows) values << p.phoneme << p.vowel << p.pron;
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, QList<int>({-20, 0, 1, 1, 55, 77}));
}

TEST_F(RealServerTest, WithoutRecordDataNothingReachesTheServer) {
    ProgressServerSettings s = settings();
    s.recordData = false;
    ProgressServerClient& client = makeClient(s);
    // With recording off, creating a learner returns -1. The log-on, uploads and log-off that
    // follow leave nothing in the outbox.
    EXPECT_EQ(newLearner(client, "QUIET"), -1);
    client.serverLogon(1);
    client.uploadThemeScore({"Food", "apple", 2, 1, {90}});
    client.uploadPhonemeScores(1, {{1, 1, 77}});
    client.serverLogoff(1);
    EXPECT_EQ(client.outbox().pendingCount(), 0);
    // Reading still works, and shows nothing arrived.
    const ProgressServerClient::UserAnswer answer =
        client.getServerUser(ServerHarness::kGroup, "QUIET");
    ASSERT_FALSE(answer.connectionError);
    EXPECT_EQ(answer.user.userId, -1);
    const ServerRead<ServerPhonemeScore> phonemes = client.readPhonemeScores(1);
    ASSERT_TRUE(phonemes.ok) << qPrintable(phonemes.error);
    EXPECT_TRUE(phonemes.rows.isEmpty());
}

TEST_F(RealServerTest, AServerStalledDuringUploadsStoresEveryScoreExactlyOnce) {
    ProgressServerSettings s = settings();
    ProgressServerClient& setup = makeClient(s);
    // The learner is created while the 5 s limit still holds, before the limit is shortened below.
    const int id = newLearner(setup, "STALL");
    ASSERT_GE(id, 0);
    // A short time limit: calls made while the server is stopped time out, and some of them are
    // read by the server once it runs again, after the client has given up on them.
    s.timeoutMs = 400;
    // This replaces the setup client, so `setup` must not be used after this line.
    ProgressServerClient& client = makeClient(s);
    const int kScores = 30;
    // Each upload holds one phoneme i with pron i, so every score can be identified by its value
    // when the rows are read back.
    for (int i = 0; i < kScores; ++i) {
        client.uploadPhonemeScores(id, {{i, 0, i}});
        if (i == 10) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return client.outbox().pendingCount() <= 15; }, 10000));
            // SIGSTOP freezes the server process part-way through the uploads. The sends still
            // waiting then hit the 400 ms limit.
            ASSERT_EQ(::kill(pid_t(m_server.processId()), SIGSTOP), 0);
        }
    }
    // The 1.5 s pause is several times the 400 ms limit, so multiple calls give up while the
    // server is frozen.
    QTest::qWait(1500);
    ASSERT_EQ(::kill(pid_t(m_server.processId()), SIGCONT), 0);
    // The wait is long because the outbox has to retry every call that timed out.
    ASSERT_TRUE(drained(60000));

    const ServerRead<ServerPhonemeScore> phonemes = client.readPhonemeScores(id);
    ASSERT_TRUE(phonemes.ok) << qPrintable(phonemes.error);
    QList<int> arrived;
    for (const ServerPhonemeScore& p : phonemes.rows) arrived << p.phoneme;
    std::sort(arrived.begin(), arrived.end());
    QList<int> expected;
    for (int i = 0; i < kScores; ++i) expected << i;
    // Exactly 0 to 29 must arrive after sorting. A lost score would leave a gap, and one stored
    // twice would show its value twice.
    EXPECT_EQ(arrived, expected);
}

TEST_F(RealServerTest, CertificatesAndGroupKeysAreChecked) {
    ProgressServerSettings s = settings();
    // Without the CA file, the server's self-signed certificate fails verification, so the read
    // reports a connection error.
    s.caFile.clear();
    ProgressServerClient& untrusting = makeClient(s);
    EXPECT_TRUE(untrusting.getServerUser(ServerHarness::kGroup, "ANY").connectionError);

    s = settings();
    s.groupKey = QString::fromUtf8(ServerHarness::kOtherKey);
    ProgressServerClient& wrongKey = makeClient(s);
    EXPECT_TRUE(wrongKey.getServerUser(ServerHarness::kGroup, "ANY").connectionError);
    // With the wrong group key, user creation returns -1 as well.
    EXPECT_EQ(wrongKey.createServerUser({"A", "A", "p", "a@b", 0, "US", "French"}), -1);
    wrongKey.serverLogon(1);
    // The log-on is queued, and its send fails. It stays as the one pending report instead of
    // being dropped.
    QSignalSpy failures(&wrongKey.outbox(), &ProgressOutbox::sendFailed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failures.isEmpty(); }, 10000));
    EXPECT_EQ(wrongKey.outbox().pendingCount(), 1);

    // The report waits and goes once the right key is configured.
    ProgressServerClient& right = makeClient(settings());
    EXPECT_FALSE(right.getServerUser(ServerHarness::kGroup, "ANY").connectionError);
    right.outbox().start();
    EXPECT_TRUE(drained());
}

// An installation set up as a school sets it up: the server's description address, group and CA
// file in the configuration, the key in its own file. The messages go where the server's
// description says, and carry the installation number that the first contact made and kept.
TEST_F(RealServerTest, AConfiguredInstallationFindsTheServerThroughItsDescription) {
    QTemporaryDir home, program;
    ASSERT_TRUE(home.isValid() && program.isValid());
    // VARNOLT_HOME is pointed at a temporary home so the configuration is read from there. It is
    // put back once the settings have been read.
    const QByteArray savedHome = qgetenv("VARNOLT_HOME");
    qputenv("VARNOLT_HOME", home.path().toUtf8());
    QDir().mkpath(home.path() + "/config");
    QFile file(home.path() + "/config/varnolt.cfg");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The configuration gives group 7, turns recording on, and sets the description address and
    // the CA file. The group key is not written in this file.
    file.write("{General}\nGROUP=7\nRECORD_DATA=Y\n{Web stuff}\nWSDL=" + m_server.baseUrl().toUtf8() +
               "/progress?wsdl\nPROGRESS_CA_FILE=" + m_caFile.toUtf8() + "\n");
    file.close();
    AppConfig config(program.path() + "/");
    config.readConfiguration();
    // The key goes into its own file, at the place the settings read it from.
    ASSERT_TRUE(ConnectionSecret::writeSecretFile(ProgressServerSettings::groupKeyFile(config),
                                                  QString::fromUtf8(ServerHarness::kKey)));
    // The installation number is made here and kept. fromConfig must then return the same number,
    // which the check below confirms.
    const int registration = ProgressServerSettings::registrationIdFor(config);
    ProgressServerSettings s = ProgressServerSettings::fromConfig(config);
    qputenv("VARNOLT_HOME", savedHome);
    EXPECT_EQ(s.registrationId, registration);
    // The description address is taken from the configuration as written, including its "?wsdl"
    // query.
    EXPECT_EQ(s.description.toString(), m_server.baseUrl() + "/progress?wsdl");

    ProgressServerClient& client = makeClient(s);
    const int id = newLearner(client, "DESCRIBED");
    ASSERT_GE(id, 0);
    client.serverLogon(id);
    ASSERT_TRUE(drained());
    QString error;
    // The DO block raises an exception unless the server's database holds exactly one log-on for
    // group 7, this learner and this installation number. The exception makes execute() fail and
    // fills `error`.
    ASSERT_TRUE(server::testing::execute(
        m_server.databaseConnection(),
        QStringLiteral("DO $$ BEGIN IF (SELECT COUNT(*) FROM varnolt_progress.logons WHERE group_id = 7 "
                       "AND user_id = %1 AND registration_id = %2) <> 1 THEN RAISE EXCEPTION "
                       "'no logon with the installation number'; END IF; END $$")
            .arg(id)
            .arg(registration),
        &error))
        << qPrintable(error);
}

}  // namespace
}  // namespace varnolt
