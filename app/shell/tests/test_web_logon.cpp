// The WEB location against the real progress server (a loopback port, TLS with its own
// certificate, a fresh database in the throwaway cluster): a profile made in the user wizard's
// rules lands on the server; log-on checks the typed password against the server's salted hash
// (right, wrong case, wrong, unknown name); a good log-on copies the learner's progress down.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <memory>

#include "ServerHarness.h"
#include "ShellUiTestSupport.h"
#include "data/Repositories.h"
#include "progress/ProgressDownload.h"
#include "progress/ProgressServerClient.h"
#include "shell/LogonScreen.h"
#include "shell/ProgressDownloadDialog.h"
#include "shell/ProgressServerConnection.h"
#include "shell/UserAccounts.h"
#include "shell/UserIdentityForm.h"

namespace varnolt {
namespace {

using server::testing::ServerHarness;

// Each test gets a running server, a copy of the shipped database connected as WEB, and the
// accounts and server connection built over them. Without a cluster connection the test is
// skipped, or fails when CI is true.
class WebLogonTest : public ShellUiTest {
  protected:
    void SetUp() override {
        ShellUiTest::SetUp();
        QString why;
        const std::optional<QString> cluster = server::testing::clusterConnection(&why);
        if (!cluster) {
            if (qEnvironmentVariable("CI") == QLatin1String("true")) FAIL() << qPrintable(why);
            GTEST_SKIP() << qPrintable(why);
        }
        ASSERT_TRUE(m_server.start(*cluster, &why)) << qPrintable(why);
        // The server's certificate is written to a PEM file so the connection settings can name it
        // as caFile and accept the server's own TLS certificate.
        const QString caFile = homePath() + QStringLiteral("/server-ca.pem");
        QFile ca(caFile);
        ASSERT_TRUE(ca.open(QIODevice::WriteOnly));
        ca.write(m_server.certificate().toPem());
        ca.close();

        m_look = std::make_unique<ProgramLook>();
        m_look->config.progressLocation = ProgressLocation::Web;
        m_look->config.group = ServerHarness::kGroup;
        m_look->config.recordData = true;
        const QString file = homePath() + QStringLiteral("/web.db");
        // The test works on a copy of the shipped database, so its writes never reach the shared
        // file.
        ASSERT_TRUE(QFile::copy(QStringLiteral(VARNOLT_SHARE_DIR "/Data/varnolt.db"), file));
        m_db = std::make_unique<Database>(QStringLiteral("web-logon-test"));
        ASSERT_TRUE(m_db->connectTo(ProgressLocation::Web, file)) << qPrintable(m_db->connectError());
        UserRules rules;
        rules.location = ProgressLocation::Web;
        rules.group = ServerHarness::kGroup;
        m_repos = std::make_unique<Repositories>(*m_db, rules);
        m_accounts = std::make_unique<UserAccounts>(m_repos->users, m_repos->content,
                                                    m_look->config, m_look->texts, m_session,
                                                    m_presenter);
        // runWork runs each piece of work at once on the calling thread, so the test sees the
        // results as soon as the call returns.
        m_accounts->runWork = [](const std::function<void()>& work) { work(); };

        ProgressServerSettings settings;
        settings.endpoint = QUrl(m_server.baseUrl() + QStringLiteral("/progress"));
        settings.groupId = ServerHarness::kGroup;
        settings.groupKey = QString::fromUtf8(ServerHarness::kKey);
        settings.caFile = caFile;
        settings.recordData = true;
        m_connection = std::make_unique<ProgressServerConnection>(
            settings, true, *m_db, m_session, *m_repos, *m_accounts, nullptr, m_look->style(),
            [] { return nullptr; });
    }
    void TearDown() override {
        // Objects are released in the reverse order of SetUp, each before the ones it was built
        // from, and the server stops last.
        m_connection.reset();
        m_accounts.reset();
        m_repos.reset();
        m_db.reset();
        m_look.reset();
        m_server.stop();
        ShellUiTest::TearDown();
    }

    ServerHarness m_server;
    std::unique_ptr<ProgramLook> m_look;
    Session m_session;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<Repositories> m_repos;
    std::unique_ptr<UserAccounts> m_accounts;
    std::unique_ptr<ProgressServerConnection> m_connection;
};

TEST_F(WebLogonTest, ANewProfileLogsOnWithItsPasswordOnlyAndGetsItsProgressFromTheServer) {
    UserDetails anna;
    // The name mixes a non-ASCII letter with markup characters, and the check below requires the
    // server to return it unchanged.
    anna.name = QString::fromUtf8("Änna <&>");
    anna.logon = "ANNA";
    anna.email = "anna@example.org";
    anna.password = "Se cret-1";
    anna.male = 0;
    anna.accent = "US";
    anna.nationality = "Chinese";
    // An empty validation result means the details pass the rules.
    ASSERT_TRUE(m_accounts->validateDetails(anna, -1).isEmpty());
    ASSERT_TRUE(m_accounts->saveDetails(anna, -1));
    const User onServer = m_repos->users.loadUserByLogon("ANNA");
    ASSERT_GE(onServer.id, 0);
    EXPECT_EQ(onServer.name, anna.name);
    // The log-on name is taken now, on the server.
    EXPECT_EQ(m_accounts->validateDetails(anna, -1).key, "PASSWORD_IN_USE");

    // Progress the learner made elsewhere, on the server; and stale local progress.
    ProgressServerClient& client = m_connection->client();
    // The uploads are made as this user, and currentUserId goes back to -1 (nobody logged on)
    // before the log-on cases run.
    m_session.currentUserId = onServer.id;
    client.uploadAssessmentScore({"Somewhere else", 2, {71, 72, 73, 74, 75}});
    client.uploadPhonemeScores(onServer.id, {{3, 1, 66}});
    // The test waits up to 20 seconds for the outbox to empty, so both uploads are on the server
    // before log-on downloads them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.outbox().pendingCount() == 0; }, 20000));
    m_session.currentUserId = -1;
    // A local score for phoneme 9 that is absent from the server; its absence afterwards shows the
    // download replaced the local rows instead of merging them.
    ASSERT_TRUE(m_repos->progress.savePhonemeScore(onServer.id, 9, 0, 5));

    LogonScreen logon(m_look->style(), *m_accounts);
    // The cases are: the first letter in the wrong case, the last character missing, an unknown
    // name, and then the right pair. The good case comes last, so every failure runs while nobody
    // is logged on.
    struct Case {
        const char* name;
        const char* password;
        bool ok;
    } cases[] = {
        {"ANNA", "se cret-1", false}, {"ANNA", "Se cret-", false},
        {"NOBODY", "Se cret-1", false}, {"ANNA", "Se cret-1", true},
    };
    for (const Case& c : cases) {
        m_messages.clear();
        logon.identityForm->edtUserName->setText(QLatin1String(c.name));
        logon.identityForm->edtPassword->setText(QLatin1String(c.password));
        EXPECT_EQ(logon.imgLoginClick(), c.ok) << c.name << " / " << c.password;
        if (!c.ok) {
            // Each failure must show exactly one message and leave nobody logged on.
            ASSERT_EQ(m_messages.size(), 1) << c.name;
            EXPECT_EQ(m_session.currentUserId, -1);
        }
    }
    EXPECT_EQ(m_session.currentUserId, onServer.id);
    // The progress download ran: the server's rows replaced the local ones.
    EXPECT_EQ(m_db->query("SELECT UPS_PHONEME, UPS_PRON FROM USER_PHONEME_SCORE").rows,
              QList<QVariantList>({{3, 66}}));
    // The assessment row keeps index 2 and the first uploaded score, 71, with -1 as its assessment
    // id.
    EXPECT_EQ(m_db->query("SELECT UAP_ASS_ID, UAP_ASI_INDEX, UAP_OVERALL FROM "
                          "USER_ASSESSMENT_PROGRESS").rows,
              QList<QVariantList>({{-1, 2, 71}}));

    // The window of the download: every step ticked.
    ProgressDownload download(client, *m_db, m_repos->content, m_repos->progress,
                              m_repos->assessments);
    ProgressDownloadDialog dialog(m_look->style(), download, m_session);
    dialog.exec();
    EXPECT_TRUE(dialog.replaced());
    for (int i = 1; i <= 5; ++i) {
        const QLabel* tick = dialog.findChild<QLabel*>(QStringLiteral("imgTick%1").arg(i));
        ASSERT_NE(tick, nullptr);
        EXPECT_EQ(tick->property("pictureKey").toString(), "TICK_BOX_YES") << i;
    }
    if (QDir().mkpath("/work/shots/s6/client"))
        dialog.grab().save("/work/shots/s6/client/progress-download.png");

    // The test waits for the outbox to drain after log-off, so nothing queued is still pending
    // when TearDown stops the server.
    m_accounts->logoff();
    EXPECT_TRUE(QTest::qWaitFor([&] { return client.outbox().pendingCount() == 0; }, 20000));
}

// With the server stopped, log-on must report a connection error instead of treating the name and
// password as wrong.
TEST_F(WebLogonTest, AnUnreachableServerIsAConnectionErrorNotAWrongPassword) {
    m_server.stop();
    LogonScreen logon(m_look->style(), *m_accounts);
    logon.identityForm->edtUserName->setText("ANNA");
    logon.identityForm->edtPassword->setText("Se cret-1");
    EXPECT_FALSE(logon.imgLoginClick());
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_EQ(m_messages.first().text,
              QStringLiteral("Error connecting to server. Check your connection settings"));
}

}  // namespace
}  // namespace varnolt
