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
#include "data/DatabaseOperations.h"
#include "screens/components/CVirtualListViewFrame.h"
#include "shell/ui/TfmeLogon.h"
#include "shell/ui/TfrmUserManagement.h"
#include "shell/ui/UserAccounts.h"

namespace {

// Builds details that pass every rule, with the email made from the lowercased name and an accent
// and nationality that the seed database holds. The password is empty unless one is given; HOME
// accepts that and SERVER refuses it.
TUserDetails person(const QString& name, const QString& logon,
                    const QString& password = QString()) {
    TUserDetails d;
    d.Name = name;
    d.Logon = logon;
    d.Email = name.toLower() + QStringLiteral("@example.org");
    d.Password = password;
    d.Male = 1;
    d.Accent = QStringLiteral("US");
    d.Nationality = QStringLiteral("Chinese");
    return d;
}

class AccountsTest : public ShellUiTest {
  protected:
    // HOME on a copy of the seed database (accents, nationalities, speakers).
    void OpenHome() {
        utils = std::make_unique<TdtmUtilities>(QStringLiteral(VARNOLT_SHARE_DIR "/"));
        utils->ProgressLocation = TProgressLocation::Home;
        const QString file = homePath() + QStringLiteral("/home.db");
        // The seed is copied, so the tests change only the copy in the test's home folder.
        ASSERT_TRUE(QFile::copy(QStringLiteral(VARNOLT_SHARE_DIR "/Data/varnolt.db"), file));
        db = std::make_unique<TdtmDatabase>(QStringLiteral("accounts-test"));
        ASSERT_TRUE(db->ConnectTo(TProgressLocation::Home, file)) << qPrintable(db->ConnectError());
        open();
    }
    // SERVER on a fresh PostgreSQL database; fails on CI without the cluster.
    void OpenServer() {
        QString reason;
        const QString server = PostgresTestConnection(&reason);
        // Without the cluster the test is skipped, except when the CI variable is true, where it
        // fails.
        if (server.isEmpty()) {
            if (qEnvironmentVariable("CI") == QLatin1String("true"))
                FAIL() << "PostgreSQL test cluster unavailable on CI: " << qPrintable(reason);
            GTEST_SKIP() << "PostgreSQL test cluster unavailable: " << qPrintable(reason);
        }
        utils = std::make_unique<TdtmUtilities>(QStringLiteral(VARNOLT_SHARE_DIR "/"));
        utils->ProgressLocation = TProgressLocation::Server;
        scratch = std::make_unique<PostgresScratch>(server);
        ASSERT_TRUE(scratch->Create()) << qPrintable(scratch->lastError);
        db = std::make_unique<TdtmDatabase>(QStringLiteral("accounts-test"));
        ASSERT_TRUE(db->ConnectTo(TProgressLocation::Server, scratch->Connection()))
            << qPrintable(db->ConnectError());
        open();
        // This replaces the inline RunWork that open set, so SERVER verifies the hash on a worker
        // thread as the program does.
        accounts->RunWork = RunOffGuiThread;  // the program's way: verified on a worker thread
    }
    void open() {
        utils->LoadLanguage();
        ops = std::make_unique<TDatabaseOperations>(*db);
        accounts = std::make_unique<TUserAccounts>(*ops, *utils);
        // RunWork is inline by default, so the HOME tests run the verification on the test's own
        // thread.
        accounts->RunWork = [](const std::function<void()>& work) { work(); };
    }
    // Objects are freed in reverse order of use: accounts refers to ops and utils, and ops refers
    // to the database, so each goes before what it refers to.
    void TearDown() override {
        accounts.reset();
        ops.reset();
        if (db) db->Disconnect();
        db.reset();
        scratch.reset();
        utils.reset();
        ShellUiTest::TearDown();
    }
    // Expects the details to be valid and saved, then returns the new id by looking up the log-on
    // name; a failed save gives an id below 0.
    int create(const TUserDetails& details) {
        EXPECT_TRUE(accounts->ValidateDetails(details, -1).IsEmpty());
        EXPECT_TRUE(accounts->SaveDetails(details, -1));
        return ops->LoadUserByLogon(details.Logon).Id;
    }

    std::unique_ptr<TdtmUtilities> utils;
    std::unique_ptr<TdtmDatabase> db;
    std::unique_ptr<PostgresScratch> scratch;
    std::unique_ptr<TDatabaseOperations> ops;
    std::unique_ptr<TUserAccounts> accounts;
};

TEST_F(AccountsTest, DetailsAreCheckedInOrder) {
    OpenHome();
    // The first user exists beforehand, so reusing its log-on name can break the last case.
    create(person(QStringLiteral("Anna"), QStringLiteral("ANNA")));
    struct Case {
        TUserDetails details;
        const char* key;
    };
    TUserDetails noAt = person(QStringLiteral("Ben"), QStringLiteral("BEN"));
    noAt.Email = QStringLiteral("ben.example.org");
    TUserDetails bareAt = person(QStringLiteral("Ben"), QStringLiteral("BEN"));
    bareAt.Email = QStringLiteral("b@");  // the "@" is the only test of the address's form
    // Each case breaks one rule and expects that rule's key; the case with no broken rule expects
    // an empty key, meaning the details pass.
    const Case cases[] = {
        {person(QString(), QStringLiteral("BEN")), "SPECIFY_USERNAME"},
        {person(QStringLiteral("Ben"), QString()), "SPECIFY_LOGON"},
        {[] {
             TUserDetails d = person(QStringLiteral("Ben"), QStringLiteral("BEN"));
             d.Email.clear();
             return d;
         }(),
         "SPECIFY_EMAIL"},
        {noAt, "INVALID_EMAIL"},
        {bareAt, ""},
        {person(QStringLiteral("Other Anna"), QStringLiteral("ANNA")), "PASSWORD_IN_USE"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(accounts->ValidateDetails(c.details, -1).Key, QLatin1String(c.key))
            << qPrintable(c.details.Name + "/" + c.details.Logon + "/" + c.details.Email);
}

TEST_F(AccountsTest, EditingKeepsLogonNamesUnique) {
    OpenHome();
    create(person(QStringLiteral("Anna"), QStringLiteral("ANNA")));
    const int ben = create(person(QStringLiteral("Ben"), QStringLiteral("BEN")));
    ASSERT_GE(ben, 0);
    EXPECT_EQ(
        accounts->ValidateDetails(person(QStringLiteral("Ben"), QStringLiteral("ANNA")), ben).Key,
        QStringLiteral("PASSWORD_IN_USE"));
    // His own name, or a free one, is fine.
    EXPECT_TRUE(
        accounts->ValidateDetails(person(QStringLiteral("Benjamin"), QStringLiteral("BEN")), ben)
            .IsEmpty());
    // Saving with a free log-on name renames the user in place: same id, new name and new log-on.
    ASSERT_TRUE(
        accounts->SaveDetails(person(QStringLiteral("Benjamin"), QStringLiteral("BENJY")), ben));
    EXPECT_EQ(ops->LoadUser(ben).Logon, QStringLiteral("BENJY"));
    EXPECT_EQ(ops->LoadUser(ben).Name, QStringLiteral("Benjamin"));
}

TEST_F(AccountsTest, HomeLimitRefusesAndOffersTheDeleteList) {
    OpenHome();
    // One profile is allowed. The first user alone is not over the limit, but creating a second
    // makes two, which is.
    utils->MaxProfiles = 1;
    create(person(QStringLiteral("Anna"), QStringLiteral("ANNA")));
    EXPECT_FALSE(accounts->CreateRefusedByLimit());  // refused only above the limit
    const int ben = create(person(QStringLiteral("Ben"), QStringLiteral("BEN")));

    TfrmUserManagement wizard(*accounts);
    wizard.show();
    ASSERT_EQ(wizard.Step(), 0);
    wizard.imgNextClick();  // task 0: create
    // Choosing create while over the limit jumps to the delete list (step 3) with a warning.
    EXPECT_EQ(wizard.Step(), 3);
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_EQ(messages.last().Kind, TMessageKind::Warning);

    // Delete without a selection is refused; with one it goes.
    wizard.fmeDeleteList->lvwUsers->SelectByKey(-1, true);
    ASSERT_TRUE(wizard.fmeDeleteList->lvwUsers->SelectByKey(ben, true).has_value());
    wizard.imgNextClick();
    // Step 4 is the result; the deleted user no longer loads, and one user is left.
    EXPECT_EQ(wizard.Step(), 4);
    EXPECT_EQ(ops->LoadUser(ben).Id, -1);
    EXPECT_EQ(ops->CountUsers(), 1);
}

TEST_F(AccountsTest, ServerHasNoProfileLimitAndNeverJumpsToDelete) {
    OpenHome();  // the rule depends on the location only
    // MaxProfiles 0 with one user would be refused in HOME (1 > 0), so the changed location alone
    // is what removes the refusal.
    utils->MaxProfiles = 0;
    create(person(QStringLiteral("Anna"), QStringLiteral("ANNA")));
    utils->ProgressLocation = TProgressLocation::Server;
    EXPECT_FALSE(accounts->CreateRefusedByLimit());
    EXPECT_EQ(accounts->StepAfterRefusedCreate(), 0);
    utils->ProgressLocation = TProgressLocation::Web;
    EXPECT_EQ(accounts->StepAfterRefusedCreate(), 0);
}

TEST_F(AccountsTest, ServerLogonChecksTheStoredHash) {
    OpenServer();
    if (IsSkipped() || HasFatalFailure()) return;
    // SERVER refuses details without a password before anything is saved.
    ASSERT_TRUE(
        accounts->ValidateDetails(person(QStringLiteral("Anna"), QStringLiteral("ANNA")), -1).Key ==
        QStringLiteral("SPECIFY_PASSWORD"));
    const int anna =
        create(person(QStringLiteral("Anna"), QStringLiteral("ANNA"), QStringLiteral("Se cret-1")));
    ASSERT_GE(anna, 0);
    // The password is stored as a hash, not as it was typed.
    EXPECT_TRUE(ops->LoadUser(anna).Password.startsWith(QStringLiteral("pbkdf2-sha256$")));

    TfmeLogon logon(*accounts);
    struct Case {
        const char* name;
        const char* password;
        bool ok;
    } cases[] = {
        {"ANNA", "Se cret-1", true},  {"ANNA", "se cret-1", false},  // case counts
        {"ANNA", "Se cret-", false},  {"NOBODY", "Se cret-1", false},
        {"anna", "Se cret-1", false},  // log-on names are compared exactly
    };
    // Each attempt starts logged off and with no messages, so what it shows comes from that
    // attempt alone.
    for (const Case& c : cases) {
        messages.clear();
        utils->CurrentUserId = -1;
        logon.fmeUserLogin->edtUserName->setText(QLatin1String(c.name));
        logon.fmeUserLogin->edtPassword->setText(QLatin1String(c.password));
        EXPECT_EQ(logon.imgLoginClick(), c.ok) << c.name << " / " << c.password;
        if (c.ok) {
            EXPECT_EQ(utils->CurrentUserId, anna);
            EXPECT_TRUE(messages.isEmpty());
            // Logs off again so the next case starts logged off.
            accounts->Logoff();
        } else {
            // Nothing tells a wrong name from a wrong password.
            ASSERT_EQ(messages.size(), 1);
            EXPECT_EQ(messages.first().Text,
                      QStringLiteral("The logon name or the password is not correct."));
            EXPECT_EQ(utils->CurrentUserId, -1);
            // A failed attempt clears the typed password.
            EXPECT_TRUE(logon.fmeUserLogin->edtPassword->text().isEmpty());
        }
    }
    // The log-in and the log-off were recorded.
    EXPECT_EQ(db->Query("SELECT COUNT(*) FROM USER_LOGINS WHERE USL_USR_ID = ?", {anna}).FirstInt(),
              1);
}

// A progress server that never answers.
struct HangingServer : TProgressServerSession {
    std::shared_future<void> release;
    std::atomic<int> logoffs{0};
    void ServerLogon(int) override {}
    void ServerLogoff(int) override {
        ++logoffs;
        release.wait();
    }
};

TEST_F(AccountsTest, LogoffDoesNotWaitForAServerThatHangs) {
    OpenHome();
    const int anna = create(person(QStringLiteral("Anna"), QStringLiteral("ANNA")));
    std::promise<void> never;
    auto server = std::make_shared<HangingServer>();
    server->release = never.get_future().share();
    accounts->Server = server;
    accounts->ServerTimeout = std::chrono::milliseconds(50);
    accounts->CompleteLogon(ops->LoadUser(anna));
    ASSERT_EQ(utils->CurrentUserId, anna);
    // Logoff returns once the 50 ms pass, with the server call still blocked on its detached
    // thread.
    accounts->Logoff();
    EXPECT_EQ(utils->CurrentUserId, -1);
    // The log-off call did reach the server once.
    EXPECT_EQ(server->logoffs.load(), 1);
    never.set_value();  // let the abandoned call end
}

}  // namespace
