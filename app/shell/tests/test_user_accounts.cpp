// Log-on and user management rules on a real database: HOME on a copy of the seed database,
// SERVER on a scratch database of the throwaway PostgreSQL cluster.
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>

#include <atomic>
#include <future>
#include <memory>

#include "DatabaseTestFixture.h"
#include "ShellUiTestSupport.h"
#include "data/Repositories.h"
#include "shell/LogonScreen.h"
#include "shell/UserAccounts.h"
#include "shell/UserManagementWizard.h"
#include "widgets/RecordListView.h"

namespace varnolt {

namespace {

UserDetails person(const QString& name, const QString& logon,
                    const QString& password = QString()) {
    UserDetails d;
    d.name = name;
    d.logon = logon;
    d.email = name.toLower() + QStringLiteral("@example.org");
    d.password = password;
    d.male = 1;
    d.accent = QStringLiteral("US");
    d.nationality = QStringLiteral("Chinese");
    return d;
}

class AccountsTest : public ShellUiTest {
  protected:
    // HOME on a copy of the seed database (accents, nationalities, speakers).
    void openHome() {
        m_look = std::make_unique<ProgramLook>();
        m_look->config.progressLocation = ProgressLocation::Home;
        const QString file = homePath() + QStringLiteral("/home.db");
        // Each test works on its own copy in the fresh VARNOLT_HOME, so no writes reach the shared
        // seed file.
        ASSERT_TRUE(QFile::copy(QStringLiteral(VARNOLT_SHARE_DIR "/Data/varnolt.db"), file));
        m_db = std::make_unique<Database>(QStringLiteral("accounts-test"));
        ASSERT_TRUE(m_db->connectTo(ProgressLocation::Home, file)) << qPrintable(m_db->connectError());
        open();
    }
    // SERVER on a fresh PostgreSQL database; fails on CI without the cluster.
    void openServer() {
        QString reason;
        const QString server = postgresTestConnection(&reason);
        // An empty connection means no cluster. With CI set to "true" that is a failure, anywhere
        // else a skip. Both only leave this helper, so the calling test has to check IsSkipped or
        // HasFatalFailure itself.
        if (server.isEmpty()) {
            if (qEnvironmentVariable("CI") == QLatin1String("true"))
                FAIL() << "PostgreSQL test cluster unavailable on CI: " << qPrintable(reason);
            GTEST_SKIP() << "PostgreSQL test cluster unavailable: " << qPrintable(reason);
        }
        m_look = std::make_unique<ProgramLook>();
        m_look->config.progressLocation = ProgressLocation::Server;
        m_scratch = std::make_unique<PostgresScratch>(server);
        ASSERT_TRUE(m_scratch->create()) << qPrintable(m_scratch->lastError);
        m_db = std::make_unique<Database>(QStringLiteral("accounts-test"));
        ASSERT_TRUE(m_db->connectTo(ProgressLocation::Server, m_scratch->connection()))
            << qPrintable(m_db->connectError());
        open();
        // This must come after open(), which sets runWork to run inline.
        m_accounts->runWork = runOffGuiThread;  // the program's way: verified on a worker thread
    }
    void open() {
        UserRules rules;
        rules.location = m_look->config.progressLocation;
        rules.homePassword = m_look->config.homePassword;
        rules.group = m_look->config.group;
        m_ops = std::make_unique<Repositories>(*m_db, rules);
        m_accounts = std::make_unique<UserAccounts>(m_ops->users, m_ops->content, m_look->config,
                                                    m_look->texts, m_session, m_presenter);
        // Running work inline makes every call finish before it returns, so a test can read the
        // result on the next line.
        m_accounts->runWork = [](const std::function<void()>& work) { work(); };
    }
    // The order runs from users to owners: the accounts are freed before the repositories, and the
    // repositories before the database they use. The connection is closed before the scratch
    // database goes. The base class comes last and clears the environment.
    void TearDown() override {
        m_accounts.reset();
        m_ops.reset();
        if (m_db) m_db->disconnect();
        m_db.reset();
        m_scratch.reset();
        m_look.reset();
        ShellUiTest::TearDown();
    }
    // An id of -1 asks for a new profile. The new id is read back by log-on name, and a missing
    // user comes back with id -1, as the deletion test shows.
    int create(const UserDetails& details) {
        EXPECT_TRUE(m_accounts->validateDetails(details, -1).isEmpty());
        EXPECT_TRUE(m_accounts->saveDetails(details, -1));
        return m_ops->users.loadUserByLogon(details.logon).id;
    }

    std::unique_ptr<ProgramLook> m_look;  // the program folder's configuration, texts and skin
    Session m_session;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<PostgresScratch> m_scratch;
    std::unique_ptr<Repositories> m_ops;
    std::unique_ptr<UserAccounts> m_accounts;
};

// Anna is made first, so the log-on name ANNA is taken when the last case runs.
TEST_F(AccountsTest, DetailsAreCheckedInOrder) {
    openHome();
    create(person(QStringLiteral("Anna"), QStringLiteral("ANNA")));
    struct Case {
        UserDetails details;
        const char* key;
    };
    UserDetails noAt = person(QStringLiteral("Ben"), QStringLiteral("BEN"));
    noAt.email = QStringLiteral("ben.example.org");
    UserDetails bareAt = person(QStringLiteral("Ben"), QStringLiteral("BEN"));
    bareAt.email = QStringLiteral("b@");  // the "@" is the only test of the address's form
    // Each case breaks one field of an otherwise valid person. An empty key means the details
    // pass.
    const Case cases[] = {
        {person(QString(), QStringLiteral("BEN")), "SPECIFY_USERNAME"},
        {person(QStringLiteral("Ben"), QString()), "SPECIFY_LOGON"},
        {[] {
             UserDetails d = person(QStringLiteral("Ben"), QStringLiteral("BEN"));
             d.email.clear();
             return d;
         }(),
         "SPECIFY_EMAIL"},
        {noAt, "INVALID_EMAIL"},
        {bareAt, ""},
        {person(QStringLiteral("Other Anna"), QStringLiteral("ANNA")), "PASSWORD_IN_USE"},
    };
    // Only the key is compared. The streamed text names the failing case.
    for (const Case& c : cases)
        EXPECT_EQ(m_accounts->validateDetails(c.details, -1).key, QLatin1String(c.key))
            << qPrintable(c.details.name + "/" + c.details.logon + "/" + c.details.email);
}

// Passing Ben's own id leaves his record out of the uniqueness check. Another user's name is still
// refused.
TEST_F(AccountsTest, EditingKeepsLogonNamesUnique) {
    openHome();
    create(person(QStringLiteral("Anna"), QStringLiteral("ANNA")));
    const int ben = create(person(QStringLiteral("Ben"), QStringLiteral("BEN")));
    ASSERT_GE(ben, 0);
    EXPECT_EQ(
        m_accounts->validateDetails(person(QStringLiteral("Ben"), QStringLiteral("ANNA")), ben).key,
        QStringLiteral("PASSWORD_IN_USE"));
    // His own name, or a free one, is fine.
    EXPECT_TRUE(
        m_accounts->validateDetails(person(QStringLiteral("Benjamin"), QStringLiteral("BEN")), ben)
            .isEmpty());
    ASSERT_TRUE(
        m_accounts->saveDetails(person(QStringLiteral("Benjamin"), QStringLiteral("BENJY")), ben));
    EXPECT_EQ(m_ops->users.loadUser(ben).logon, QStringLiteral("BENJY"));
    EXPECT_EQ(m_ops->users.loadUser(ben).name, QStringLiteral("Benjamin"));
}

// With a limit of 1, one profile does not yet refuse. Making Ben takes the count to 2, above the
// limit, so the wizard's create task is refused.
TEST_F(AccountsTest, HomeLimitRefusesAndOffersTheDeleteList) {
    openHome();
    m_look->config.maxProfiles = 1;
    create(person(QStringLiteral("Anna"), QStringLiteral("ANNA")));
    EXPECT_FALSE(m_accounts->createRefusedByLimit());  // refused only above the limit
    const int ben = create(person(QStringLiteral("Ben"), QStringLiteral("BEN")));

    UserManagementWizard wizard(m_look->style(), *m_accounts);
    wizard.show();
    ASSERT_EQ(wizard.step(), 0);
    wizard.imgNextClick();  // task 0: create
    // The refused create jumps to the delete list (step 3) with a warning, instead of the details.
    EXPECT_EQ(wizard.step(), 3);
    ASSERT_FALSE(m_messages.isEmpty());
    EXPECT_EQ(m_messages.last().kind, MessageKind::Warning);

    // Delete without a selection is refused; with one it goes.
    wizard.deleteUserPage->lvwUsers->selectByKey(-1, true);
    // selectByKey returns an empty optional when nothing matched. has_value shows that Ben's row
    // is in the list.
    ASSERT_TRUE(wizard.deleteUserPage->lvwUsers->selectByKey(ben, true).has_value());
    wizard.imgNextClick();
    EXPECT_EQ(wizard.step(), 4);
    // A deleted user loads with id -1, and the count is back within the limit.
    EXPECT_EQ(m_ops->users.loadUser(ben).id, -1);
    EXPECT_EQ(m_ops->users.countUsers(), 1);
}

TEST_F(AccountsTest, ServerHasNoProfileLimitAndNeverJumpsToDelete) {
    // The location is changed after the database opens, because createRefusedByLimit and
    // stepAfterRefusedCreate read it from the configuration on each call.
    openHome();  // the rule depends on the location only
    m_look->config.maxProfiles = 0;
    create(person(QStringLiteral("Anna"), QStringLiteral("ANNA")));
    m_look->config.progressLocation = ProgressLocation::Server;
    EXPECT_FALSE(m_accounts->createRefusedByLimit());
    EXPECT_EQ(m_accounts->stepAfterRefusedCreate(), 0);
    m_look->config.progressLocation = ProgressLocation::Web;
    EXPECT_EQ(m_accounts->stepAfterRefusedCreate(), 0);
}

TEST_F(AccountsTest, ServerLogonChecksTheStoredHash) {
    openServer();
    // A skip or a fatal assertion inside openServer only returns from the helper, so the test must
    // stop here itself.
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(
        m_accounts->validateDetails(person(QStringLiteral("Anna"), QStringLiteral("ANNA")), -1).key ==
        QStringLiteral("SPECIFY_PASSWORD"));
    const int anna =
        create(person(QStringLiteral("Anna"), QStringLiteral("ANNA"), QStringLiteral("Se cret-1")));
    ASSERT_GE(anna, 0);
    // The password is stored as a pbkdf2-sha256 hash with its prefix, not as typed.
    EXPECT_TRUE(m_ops->users.loadUser(anna).password.startsWith(QStringLiteral("pbkdf2-sha256$")));

    LogonScreen logon(m_look->style(), *m_accounts);
    struct Case {
        const char* name;
        const char* password;
        bool ok;
    } cases[] = {
        {"ANNA", "Se cret-1", true},  {"ANNA", "se cret-1", false},  // case counts
        {"ANNA", "Se cret-", false},  {"NOBODY", "Se cret-1", false},
        {"anna", "Se cret-1", false},  // log-on names are compared exactly
    };
    for (const Case& c : cases) {
        // Both the messages and the session are reset, so nothing from an earlier case carries
        // into this one.
        m_messages.clear();
        m_session.currentUserId = -1;
        logon.identityForm->edtUserName->setText(QLatin1String(c.name));
        logon.identityForm->edtPassword->setText(QLatin1String(c.password));
        EXPECT_EQ(logon.imgLoginClick(), c.ok) << c.name << " / " << c.password;
        if (c.ok) {
            EXPECT_EQ(m_session.currentUserId, anna);
            EXPECT_TRUE(m_messages.isEmpty());
            // Logging off after a success means the next case starts logged off.
            m_accounts->logoff();
        } else {
            // Nothing tells a wrong name from a wrong password.
            ASSERT_EQ(m_messages.size(), 1);
            EXPECT_EQ(m_messages.first().text,
                      QStringLiteral("The logon name or the password is not correct."));
            EXPECT_EQ(m_session.currentUserId, -1);
            EXPECT_TRUE(logon.identityForm->edtPassword->text().isEmpty());
        }
    }
    // The log-in and the log-off were recorded.
    EXPECT_EQ(m_db->query("SELECT COUNT(*) FROM USER_LOGINS WHERE USL_USR_ID = ?", {anna}).firstInt(),
              1);
}

// A progress server that never answers.
struct HangingServer : ProgressServerSession {
    std::shared_future<void> release;
    std::atomic<int> logoffs{0};
    void serverLogon(int) override {}
    void serverLogoff(int) override {
        ++logoffs;
        release.wait();
    }
};

TEST_F(AccountsTest, LogoffDoesNotWaitForAServerThatHangs) {
    openHome();
    const int anna = create(person(QStringLiteral("Anna"), QStringLiteral("ANNA")));
    std::promise<void> never;
    auto server = std::make_shared<HangingServer>();
    server->release = never.get_future().share();
    m_accounts->server = server;
    // With a 50 ms limit, logoff must give up on the blocked call and still clear the session.
    m_accounts->serverTimeout = std::chrono::milliseconds(50);
    m_accounts->completeLogon(m_ops->users.loadUser(anna));
    ASSERT_EQ(m_session.currentUserId, anna);
    m_accounts->logoff();
    EXPECT_EQ(m_session.currentUserId, -1);
    // The count shows that the server was called exactly once, even though that call never
    // finished.
    EXPECT_EQ(server->logoffs.load(), 1);
    never.set_value();  // let the abandoned call end
}

}  // namespace

}  // namespace varnolt
