// The progress server as the installations meet it: a real process over TLS on a loopback
// port, a fresh PostgreSQL database, every operation through SOAP and back.
#include "ServerHarness.h"

#include "ProgressStore.h"
#include "ServiceDescription.h"
#include "data/Passwords.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace varnolt::server::testing {
namespace {

using Params = SoapCaller::Params;
using Rows = QList<QMap<QString, QString>>;

// One server for the whole suite, started once and shared, so each test makes users with random
// log-on names and checks only its own rows.
class ProgressServerTest : public ::testing::Test {
protected:
    // Outcomes are only recorded here and reported by each test's SetUp.
    static void SetUpTestSuite() {
        QString why;
        const auto cluster = clusterConnection(&why);
        if (!cluster) {
            s_skip = why;
            return;
        }
        // Without a cluster s_server stays null, and SetUp skips before anything uses it.
        s_server = new ServerHarness;
        QString error;
        if (!s_server->start(*cluster, &error)) s_startError = error;
    }
    static void TearDownTestSuite() {
        // The harness destructor stops the server and drops its database.
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override {
        if (!s_skip.isEmpty()) {
            // On CI a missing database is a failure, not a reason to test nothing.
            if (qgetenv("CI") == "true") FAIL() << s_skip.toStdString();
            GTEST_SKIP() << s_skip.toStdString();
        }
        // A server that failed to start fails every test with the start error rather than each
        // test waiting on a dead port.
        ASSERT_TRUE(s_startError.isEmpty()) << s_startError.toStdString();
        // Each test gets a fresh caller for group 7 with its right key; the caller reads the
        // server's URL on every request, so it follows the new port after crashAndRestart.
        m_caller = std::make_unique<SoapCaller>(*s_server, ServerHarness::kGroup, ServerHarness::kKey);
    }

    void TearDown() override {
        // The server's log goes to standard error only for failed tests.
        if (HasFailure() && s_server) std::fprintf(stderr, "server log:\n%s\n", s_server->serverLog().constData());
    }

    SoapAnswer call(const QString& op, const Params& params, const QString& messageId = {}) {
        return m_caller->call(op, params, messageId);
    }
    // Calls and expects success.
    SoapAnswer ok(const QString& op, const Params& params, const QString& messageId = {}) {
        SoapAnswer a = call(op, params, messageId);
        // Only the status is checked; the answer is returned either way so the test can look
        // further.
        EXPECT_EQ(a.status, 200) << op.toStdString() << ": " << a.fault.toStdString();
        return a;
    }

    // A user of group 7 with the given log-on; returns its id.
    int createUser(const QString& logon, const QString& name = QStringLiteral("Learner")) {
        // The new id comes back as the result's text; toInt gives 0 for anything else, which the
        // callers' ASSERT_GT catches.
        const SoapAnswer a = ok("E2_CreateUser", {{"nRegistrationId", "5"}, {"nGroupId", "7"}, {"nUserId", "-1"},
                                                  {"strName", name}, {"strLogon", logon}, {"strPassword", "pw"},
                                                  {"strEMail", ""}, {"nMale", "1"}, {"strAccent", "US"},
                                                  {"strNativeLanguage", "German"}});
        return a.result.toInt();
    }

    // Counts rows in the server's own database.
    static int countRows(const QString& sql) {
        // A unique connection name per call, and the handle is closed inside the block before
        // removeDatabase, as in the harness.
        const QString name = QUuid::createUuid().toString();
        // Stays -1 when the database cannot be opened or the query gives no row, a count no test
        // expects.
        int n = -1;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", name);
            QString error;
            if (openConnection(db, s_server->databaseConnection(), &error)) {
                QSqlQuery q(db);
                if (q.exec(sql) && q.next()) n = q.value(0).toInt();
                db.close();
            }
        }
        QSqlDatabase::removeDatabase(name);
        return n;
    }

    // Inline statics shared by all tests of the suite: the one server, and the reasons to skip or
    // fail.
    static inline ServerHarness* s_server = nullptr;
    static inline QString s_skip;
    static inline QString s_startError;
    std::unique_ptr<SoapCaller> m_caller;
};

// Texts that break naive XML or encoding handling.
const QString kAwkward = QString::fromUtf8("Zoë & <Łódź> \"quoted\" 'apos' ]]> 東京 😀");

TEST_F(ProgressServerTest, UserDetailsRoundTripAndPasswordIsAVerifiableHash) {
    // A random log-on keeps runs and tests from clashing on the shared database.
    const int id = createUser("zoe." + QUuid::createUuid().toString(QUuid::Id128), kAwkward);
    ASSERT_GT(id, 0);
    const SoapAnswer byId = ok("E2_ReturnUserDetailsById", {{"nGroupId", "7"}, {"nUserId", QString::number(id)}});
    ASSERT_EQ(byId.rows.size(), 1);
    const auto user = byId.rows[0];
    EXPECT_EQ(user.value("strName"), kAwkward);
    // The answer names the field strNationality, while the request sends strNativeLanguage.
    EXPECT_EQ(user.value("strNationality"), "German");
    EXPECT_EQ(user.value("nGroupId"), "7");
    // The password travels as a salted hash the program can verify, never as typed.
    const QString hash = user.value("strPassword");
    EXPECT_TRUE(hash.startsWith("pbkdf2-sha256$")) << hash.toStdString();
    // Any verdict other than Refused counts as accepted here.
    EXPECT_NE(Passwords::verify(hash, "pw"), Passwords::Verdict::Refused);
    EXPECT_EQ(Passwords::verify(hash, "pW"), Passwords::Verdict::Refused);

    // An edit that sends the hash back unchanged keeps the password; a new one replaces it.
    const Params edit = {{"nRegistrationId", "5"}, {"nGroupId", "7"},       {"nUserId", QString::number(id)},
                         {"strName", "Renamed"},   {"strLogon", user.value("strLogon")},
                         {"strPassword", hash},    {"strEMail", "a@b.c"},  {"nMale", "0"},
                         {"strAccent", "UK"},      {"strNativeLanguage", "Polish"}};
    ok("E2_EditUser", edit);
    const auto byLogon = ok("E2_ReturnUserDetails", {{"nGroupId", "7"}, {"strLogon", user.value("strLogon")}}).rows;
    ASSERT_EQ(byLogon.size(), 1);
    EXPECT_EQ(byLogon[0].value("strPassword"), hash);
    EXPECT_EQ(byLogon[0].value("strName"), "Renamed");
    EXPECT_EQ(byLogon[0].value("strAccent"), "UK");
    Params newPassword = edit;
    // Index 5 of the edit list is strPassword.
    newPassword[5].second = "new secret";
    ok("E2_EditUser", newPassword);
    const auto after = ok("E2_ReturnUserDetailsById", {{"nGroupId", "7"}, {"nUserId", QString::number(id)}}).rows;
    EXPECT_NE(Passwords::verify(after.value(0).value("strPassword"), "new secret"), Passwords::Verdict::Refused);

    // Unknown log-on: an answer with id -1, not a fault.
    const auto unknown = ok("E2_ReturnUserDetails", {{"nGroupId", "7"}, {"strLogon", "nobody-here"}}).rows;
    EXPECT_EQ(unknown.value(0).value("nUserId"), "-1");

    // A second user may not take the same log-on name.
    const SoapAnswer clash = call("E2_CreateUser", {{"nGroupId", "7"}, {"nUserId", "-1"},
                                                    {"strLogon", user.value("strLogon")}, {"strPassword", "x"}});
    // The call above sends only four parameters, the rest reading as 0 or empty; the log-on clash
    // still comes back as a fault with status 500.
    EXPECT_EQ(clash.status, 500);
    EXPECT_TRUE(clash.fault.contains("already used")) << clash.fault.toStdString();

    ok("E2_DeleteUser", {{"nGroupId", "7"}, {"nUserId", QString::number(id)}});
    // After deletion, the lookup by id answers like an unknown user, with nUserId -1.
    EXPECT_EQ(ok("E2_ReturnUserDetailsById", {{"nGroupId", "7"}, {"nUserId", QString::number(id)}})
                  .rows.value(0).value("nUserId"),
              "-1");
}

TEST_F(ProgressServerTest, UploadedScoresReadBackAsTheSameRows) {
    const int id = createUser("scores." + QUuid::createUuid().toString(QUuid::Id128));
    const QString user = QString::number(id);
    // kAwkward as a theme name tests escaping on the way in and on the way out.
    ok("E2_AddUserThemeProgress", {{"nRegistrationId", "5"}, {"nGroupId", "7"}, {"nUserId", user},
                                   {"strThemeName", kAwkward}, {"strItemName", "Ça va?"}, {"nTitType", "2"},
                                   {"nLevel", "3"}, {"nOverall", "81"}, {"nPron", "70"}, {"nPitch", "60"},
                                   {"nTiming", "50"}, {"nLoudness", "40"}});
    ok("E2_AddUserSLProgress", {{"nRegistrationId", "5"}, {"nGroupId", "7"}, {"nUserId", user},
                                {"strSolName", "ship / sheep"}, {"nSLTId", "1"}, {"nOverall", "66"}, {"nPron", "0"},
                                {"nPitch", "0"}, {"nTiming", "0"}, {"nLoudness", "0"}, {"nPhonemeVal", "14"}});
    ok("E2_AddUserAssessmentProgress", {{"nRegistrationId", "5"}, {"nGroupId", "7"}, {"nUserId", user},
                                        {"strAssName", "Entry test <A>"}, {"nASIIndex", "4"}, {"nOverall", "90"},
                                        {"nPron", "91"}, {"nPitch", "92"}, {"nTiming", "93"}, {"nLoudness", "94"}});
    // The scores are an array parameter, passed as raw XML with two items.
    m_caller->call("E2_AddPhonemeScores", {{"nRegistrationId", "5"}, {"nGroupId", "7"}, {"nUserId", user}}, {},
                   {{"aryResults", "<structUserPhonemeProgress><nPhonemeVal>12</nPhonemeVal><nVowel>1</nVowel>"
                                   "<nPron>77</nPron></structUserPhonemeProgress><structUserPhonemeProgress>"
                                   "<nPhonemeVal>30</nPhonemeVal><nVowel>0</nVowel><nPron>55</nPron>"
                                   "</structUserPhonemeProgress>"}});

    const Params who = {{"nGroupId", "7"}, {"nUserId", user}};
    // Rows are QMaps, so field order in the answer does not matter, but row order and every
    // field's text must match.
    EXPECT_EQ(ok("E2_ReturnUserThemeProgress", who).rows,
              (Rows{{{"strThemeName", kAwkward}, {"strItemName", "Ça va?"}, {"nTitType", "2"}, {"nLevel", "3"},
                     {"nOverall", "81"}, {"nPron", "70"}, {"nPitch", "60"}, {"nTiming", "50"},
                     {"nLoudness", "40"}}}));
    // Several answer fields differ from the request's names: strSolName reads back as strSOLName
    // and nPhonemeVal as nPhnmVal; below, strAssName and nASIIndex become strAssessmentName and
    // nIndex.
    EXPECT_EQ(ok("E2_ReturnUserSLProgress", who).rows,
              (Rows{{{"strSOLName", "ship / sheep"}, {"nSLTId", "1"}, {"nOverall", "66"}, {"nPron", "0"},
                     {"nPitch", "0"}, {"nTiming", "0"}, {"nLoudness", "0"}, {"nPhnmVal", "14"}}}));
    EXPECT_EQ(ok("E2_ReturnUserAssessmentProgress", who).rows,
              (Rows{{{"strAssessmentName", "Entry test <A>"}, {"nIndex", "4"}, {"nOverall", "90"}, {"nPron", "91"},
                     {"nPitch", "92"}, {"nTiming", "93"}, {"nLoudness", "94"}}}));
    EXPECT_EQ(ok("E2_ReturnPhonemeScores", who).rows,
              (Rows{{{"nPhonemeVal", "12"}, {"nVowel", "1"}, {"nPron", "77"}},
                    {{"nPhonemeVal", "30"}, {"nVowel", "0"}, {"nPron", "55"}}}));

    // A later attempt at the same item replaces the score, as on the installation.
    ok("E2_AddUserThemeProgress", {{"nGroupId", "7"}, {"nUserId", user}, {"strThemeName", kAwkward},
                                   {"strItemName", "Ça va?"}, {"nTitType", "2"}, {"nLevel", "3"},
                                   {"nOverall", "99"}});
    // Same theme, item, type and level with nOverall 99 and the other scores left out: still one
    // row, and only nOverall is checked.
    const auto theme = ok("E2_ReturnUserThemeProgress", who).rows;
    ASSERT_EQ(theme.size(), 1);
    EXPECT_EQ(theme[0].value("nOverall"), "99");

    // The group-wide reads carry the same rows with the user's id.
    auto hasUser = [&](const Rows& rows) {
        // True when any row carries this test's user id; other tests' users may be there too.
        return std::any_of(rows.begin(), rows.end(), [&](const auto& r) { return r.value("nUserId") == user; });
    };
    const Params group = {{"nGroupId", "7"}};
    EXPECT_TRUE(hasUser(ok("E2_ReturnGroupThemeProgress", group).rows));
    EXPECT_TRUE(hasUser(ok("E2_ReturnGroupSLProgress", group).rows));
    EXPECT_TRUE(hasUser(ok("E2_ReturnGroupAssessmentProgress", group).rows));
    EXPECT_TRUE(hasUser(ok("E2_ReturnGroupPhonemeScores", group).rows));
    EXPECT_TRUE(hasUser(ok("E2_ReturnUserDetailsByGroup", group).rows));

    // Deleting the user takes its progress along.
    ok("E2_DeleteUser", who);
    // Both the theme rows and the phoneme scores of the deleted user are gone.
    EXPECT_TRUE(ok("E2_ReturnUserThemeProgress", who).rows.isEmpty());
    EXPECT_TRUE(ok("E2_ReturnPhonemeScores", who).rows.isEmpty());
}

TEST_F(ProgressServerTest, ClassesSessionsAndReports) {
    const int id = createUser("classy." + QUuid::createUuid().toString(QUuid::Id128), "Classy");
    const QString user = QString::number(id);
    const QString className = "Class " + QUuid::createUuid().toString(QUuid::Id128);
    // The answer gives no class id, so the new class is found by its random name below.
    ok("E2_UpdateGroupClass", {{"nGroupId", "7"}, {"edtType", "edtCreate"}, {"nCLSId", "0"}, {"strName", className}});
    QString cls;
    for (const auto& row : ok("E2_ReturnGroupClasses", {{"nGroupId", "7"}}).rows)
        if (row.value("strClassName") == className) cls = row.value("nCLSId");
    ASSERT_FALSE(cls.isEmpty());
    // Renames the class; the id found above stays.
    ok("E2_UpdateGroupClass", {{"nGroupId", "7"}, {"edtType", "edtEdit"}, {"nCLSId", cls}, {"strName", className + " B"}});
    ok("E2_UpdateUserClass", {{"nGroupId", "7"}, {"nUserId", user}, {"nCLSId", cls}});
    const auto members = ok("E2_ReturnGroupUserClasses", {{"nGroupId", "7"}}).rows;
    EXPECT_TRUE(members.contains(QMap<QString, QString>{{"nUserId", user}, {"nCLSId", cls}}));
    // A class id that does not exist is refused with status 500.
    EXPECT_EQ(call("E2_UpdateUserClass", {{"nGroupId", "7"}, {"nUserId", user}, {"nCLSId", "99999"}}).status, 500);
    // After edtDelete the membership row goes as well, as checked next.
    ok("E2_UpdateGroupClass", {{"nGroupId", "7"}, {"edtType", "edtDelete"}, {"nCLSId", cls}, {"strName", ""}});
    EXPECT_FALSE(ok("E2_ReturnGroupUserClasses", {{"nGroupId", "7"}}).rows.contains(
        QMap<QString, QString>{{"nUserId", user}, {"nCLSId", cls}}));

    // Log-on opens a session the teacher sees and can end; log-off ends it too.
    const QString session =
        ok("E2_UserLogon", {{"nRegistrationId", "5"}, {"nGroupId", "7"}, {"nUserId", user}}).result;
    // Lists the open session ids, checking on the way that this session's row names the user and
    // carries a 19-character log-on time.
    auto current = [&] {
        QStringList ids;
        for (const auto& row : ok("E2_ReturnCurrentUsersForLvw", {{"nGroupId", "7"}}).rows) {
            if (row.value("nUSLId") == session) {
                EXPECT_EQ(row.value("strUser"), "Classy");
                EXPECT_EQ(row.value("strLoginDttm").size(), 19) << row.value("strLoginDttm").toStdString();
            }
            ids << row.value("nUSLId");
        }
        return ids;
    };
    EXPECT_TRUE(current().contains(session));
    // Ending a session takes only the session id.
    ok("E2_ForceUserLogout", {{"nUSLId", session}});
    EXPECT_FALSE(current().contains(session));
    const QString second = ok("E2_UserLogon", {{"nRegistrationId", "5"}, {"nGroupId", "7"}, {"nUserId", user}}).result;
    // Log-off goes by group and user, not by session id, and answers 1.
    EXPECT_EQ(ok("E2_UserLogoff", {{"nRegistrationId", "5"}, {"nGroupId", "7"}, {"nUserId", user}}).result, "1");
    EXPECT_FALSE(current().contains(second));

    // Reports are stored as sent.
    ok("E2_RecordFailure", {{"nRegistrationId", "5"}, {"nGroupId", "7"}, {"nUserId", user},
                            {"strThemeName", "T"}, {"srThemeItem", kAwkward}, {"nMinDb", "-60"},
                            {"nMaxDB", "-3"}, {"nRecordMS", "1200"}, {"strProgress", "too quiet"}});
    ok("E2_SoundWizardProgress", {{"nRegistrationId", "5"}, {"nGroupId", "7"}, {"nUserId", user},
                                  {"strResult", "microphone ok"}});
    // The item text is put into the SQL with each single quote doubled, so kAwkward's apostrophe
    // does not end the literal.
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM varnolt_progress.recording_failures WHERE user_id = " + user +
                        " AND theme_item = '" + QString(kAwkward).replace("'", "''") + "' AND min_db = -60"),
              1);
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM varnolt_progress.sound_checks WHERE user_id = " + user),
              1);
}

TEST_F(ProgressServerTest, GroupKeysAreCheckedAndGroupsKeptApart) {
    // Wrong key, unknown group, no credentials: 401 before anything is read.
    const struct {
        int group;
        QByteArray key;
    } refused[] = {{7, "wrong-key-XYZZY"}, {7, ServerHarness::kOtherKey}, {9, ServerHarness::kKey}, {7, QByteArray()}};
    for (const auto& r : refused) {
        SoapCaller caller(*s_server, r.group, r.key);
        const SoapAnswer a = caller.call("E2_ReturnUserDetailsByGroup", {{"nGroupId", QString::number(r.group)}});
        EXPECT_EQ(a.status, 401) << r.group << " " << r.key.toStdString();
        EXPECT_FALSE(a.hasResult);
    }
    // XYZZY marks the wrong key, so finding it in the log would mean a key was written there.
    EXPECT_FALSE(s_server->serverLog().contains("XYZZY")) << "a key reached the log";

    // Group 8 with its own right key may neither write nor read group 7's learners.
    const int id = createUser("kept." + QUuid::createUuid().toString(QUuid::Id128));
    const QString user = QString::number(id);
    SoapCaller other(*s_server, ServerHarness::kOtherGroup, ServerHarness::kOtherKey);
    // Group 8 is authenticated but names group 7 in the request, which is refused as a fault with
    // status 500 rather than 401.
    SoapAnswer a = other.call("E2_AddUserThemeProgress", {{"nGroupId", "7"}, {"nUserId", user}, {"strThemeName", "T"},
                                                          {"strItemName", "I"}, {"nOverall", "1"}});
    EXPECT_EQ(a.status, 500);
    EXPECT_TRUE(a.fault.contains("no access to group 7")) << a.fault.toStdString();
    a = other.call("E2_EditUser", {{"nGroupId", "7"}, {"nUserId", user}, {"strLogon", "hijack"}, {"strPassword", "x"}});
    EXPECT_EQ(a.status, 500);
    a = other.call("E2_ReturnUserDetailsById", {{"nGroupId", "7"}, {"nUserId", user}});
    EXPECT_EQ(a.status, 500);
    // Nothing of the refused write was stored.
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM varnolt_progress.theme_progress WHERE user_id = " + user), 0);
    // In its own group the same id is another (missing) user.
    EXPECT_EQ(other.call("E2_ReturnUserDetailsById", {{"nGroupId", "8"}, {"nUserId", user}}).rows.value(0).value("nUserId"),
              "-1");
    // A session of group 7 cannot be ended with group 8's key.
    const QString session = ok("E2_UserLogon", {{"nGroupId", "7"}, {"nUserId", user}}).result;
    // Group 8 tries to end group 7's session by its id; the row's logoff_at must stay NULL.
    EXPECT_EQ(other.call("E2_ForceUserLogout", {{"nUSLId", session}}).status, 500);
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM varnolt_progress.logons WHERE usl_id = " + session +
                        " AND logoff_at IS NULL"),
              1);
}

TEST_F(ProgressServerTest, RepeatedUploadIsStoredOnce) {
    const int id = createUser("twice." + QUuid::createUuid().toString(QUuid::Id128));
    const QString user = QString::number(id);
    // One message id, reused by all three attempts.
    const QString message = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QByteArray scores = "<structUserPhonemeProgress><nPhonemeVal>5</nPhonemeVal><nVowel>1</nVowel>"
                              "<nPron>61</nPron></structUserPhonemeProgress>";
    for (int attempt = 0; attempt < 3; ++attempt) {
        const SoapAnswer a = m_caller->call("E2_AddPhonemeScores", {{"nGroupId", "7"}, {"nUserId", user}}, message,
                                            {{"aryResults", scores}});
        EXPECT_EQ(a.status, 200) << a.fault.toStdString();
    }
    // Three accepted attempts, one stored row.
    EXPECT_EQ(ok("E2_ReturnPhonemeScores", {{"nGroupId", "7"}, {"nUserId", user}}).rows.size(), 1);

    // Copies arriving at the same moment on separate connections (workers run side by side)
    // still store one row, and every copy is answered as a success.
    const QString raced = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Eight copies on eight connections under a new id; with the row above, the total must be 2.
    for (const SoapAnswer& a : m_caller->callTogether(8, "E2_AddPhonemeScores", {{"nGroupId", "7"}, {"nUserId", user}},
                                                      raced, {{"aryResults", scores}}))
        EXPECT_EQ(a.status, 200) << a.fault.toStdString();
    EXPECT_EQ(ok("E2_ReturnPhonemeScores", {{"nGroupId", "7"}, {"nUserId", user}}).rows.size(), 2);

    // A retried user creation gets the first answer (the same id), not a second user.
    const QString logon = "retry." + QUuid::createUuid().toString(QUuid::Id128);
    const Params create = {{"nGroupId", "7"}, {"nUserId", "-1"}, {"strLogon", logon}, {"strPassword", "pw"}};
    const QString createId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const SoapAnswer first = call("E2_CreateUser", create, createId);
    const SoapAnswer again = call("E2_CreateUser", create, createId);
    EXPECT_EQ(first.status, 200);
    // The retry under the same message id answers with the first call's id.
    EXPECT_EQ(again.result, first.result);

    // The same message id in another group is another message.
    SoapCaller other(*s_server, ServerHarness::kOtherGroup, ServerHarness::kOtherKey);
    // The id of the three attempts above, now from group 8: accepted and stored as group 8's.
    EXPECT_EQ(other.call("E2_AddPhonemeScores", {{"nGroupId", "8"}, {"nUserId", user}}, message,
                         {{"aryResults", scores}})
                  .status,
              200);
    EXPECT_EQ(other.call("E2_ReturnPhonemeScores", {{"nGroupId", "8"}, {"nUserId", user}}).rows.size(), 1);

    // Scores sent again without an id (an installation retrying by values) leave one row.
    const Params theme = {{"nGroupId", "7"}, {"nUserId", user}, {"strThemeName", "T"}, {"strItemName", "I"},
                          {"nTitType", "1"}, {"nLevel", "1"}, {"nOverall", "50"}};
    ok("E2_AddUserThemeProgress", theme);
    ok("E2_AddUserThemeProgress", theme);
    // Without a message id the two identical uploads still leave one row, as the theme row is
    // replaced per item.
    EXPECT_EQ(ok("E2_ReturnUserThemeProgress", {{"nGroupId", "7"}, {"nUserId", user}}).rows.size(), 1);
}

TEST_F(ProgressServerTest, CrashDuringUploadsThenRetriesStoreEachScoreOnce) {
    const QString user = QString::number(createUser("crash." + QUuid::createUuid().toString(QUuid::Id128)));
    const QString batch = QUuid::createUuid().toString(QUuid::Id128);
    // One message id per upload, the batch followed by n, so a resent upload carries the id it had
    // before.
    auto id = [&](int n) { return batch + '-' + QString::number(n); };
    // Each upload's nPron is its own n, so the stored scores show exactly which uploads arrived.
    auto scores = [](int n) {
        return QByteArray("<structUserPhonemeProgress><nPhonemeVal>9</nPhonemeVal><nVowel>0</nVowel><nPron>") +
               QByteArray::number(n) + "</nPron></structUserPhonemeProgress>";
    };
    const Params who = {{"nGroupId", "7"}, {"nUserId", user}};
    // 20 uploads answered before the crash, 20 more sent but never answered.
    constexpr int kAnswered = 20, kAll = 40;
    for (int n = 0; n < kAnswered; ++n)
        EXPECT_EQ(m_caller->call("E2_AddPhonemeScores", who, id(n), {{"aryResults", scores(n)}}).status, 200);

    // The rest are on their way when the server dies without a chance to clean up.
    QNetworkAccessManager network;
    // These 20 are posted without waiting for their answers.
    QList<QNetworkReply*> inFlight;
    for (int n = kAnswered; n < kAll; ++n)
        inFlight << network.post(m_caller->soapRequest("E2_AddPhonemeScores"),
                                 SoapCaller::envelope("E2_AddPhonemeScores", who, id(n), {{"aryResults", scores(n)}}));
    QElapsedTimer sending;
    sending.start();
    while (sending.elapsed() < 150) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QString error;
    // Without a restarted server nothing after this can run.
    ASSERT_TRUE(s_server->crashAndRestart(&error)) << error.toStdString();
    // The in-flight replies belong to the killed process's connections, so they are aborted and
    // freed before resending.
    for (QNetworkReply* reply : inFlight) {
        reply->abort();
        delete reply;
    }

    // An installation that cannot tell what arrived sends everything again under the same ids.
    for (int n = 0; n < kAll; ++n)
        EXPECT_EQ(m_caller->call("E2_AddPhonemeScores", who, id(n), {{"aryResults", scores(n)}}).status, 200) << n;
    QList<int> stored;
    for (const auto& row : ok("E2_ReturnPhonemeScores", who).rows) stored << row.value("nPron").toInt();
    std::sort(stored.begin(), stored.end());
    QList<int> expected;
    for (int n = 0; n < kAll; ++n) expected << n;
    // The sorted scores must be exactly 0 to 39: none lost and none stored twice, whether or not a
    // first copy was committed before the kill.
    EXPECT_EQ(stored, expected);
}

TEST_F(ProgressServerTest, BadRequestsGetFaultsAndChangeNothing) {
    // The opening shared by most cases; each case's fault text is matched as a substring.
    const QByteArray env = "<soap:Envelope xmlns:soap='http://schemas.xmlsoap.org/soap/envelope/'><soap:Body>";
    // Cases: a body cut off mid-element, a mismatched end tag, text that is not XML, XML without a
    // SOAP body, a non-number, a number beyond 32 bits (2147483647 is the largest int), an unknown
    // operation, a SOAPAction naming another operation, and an edtType outside the allowed values.
    const struct {
        QByteArray body;
        // An empty action is a null QByteArray, for which send leaves out the SOAPAction header.
        QByteArray action;
        const char* fault;
    } cases[] = {
        {env + "<E2_UserLogon><nGroupId>7</nGroupId>", "\"urn:varnolt:progress/E2_UserLogon\"", "ends before"},
        {env + "<E2_UserLogon><nGroupId>7</nGroup></E2_UserLogon></soap:Body></soap:Envelope>", {}, "well-formed"},
        {"not xml at all", {}, "well-formed"},
        {"<html><body>hello</body></html>", {}, "no SOAP body"},
        {env + "<E2_UserLogon><nGroupId>7</nGroupId><nUserId>seven</nUserId></E2_UserLogon></soap:Body></soap:Envelope>",
         {}, "nUserId must be a whole number"},
        {env + "<E2_UserLogon><nGroupId>7</nGroupId><nUserId>99999999999</nUserId></E2_UserLogon></soap:Body></soap:Envelope>",
         {}, "nUserId must be a whole number"},
        {env + "<E2_DropTables><nGroupId>7</nGroupId></E2_DropTables></soap:Body></soap:Envelope>", {},
         "no operation E2_DropTables"},
        {env + "<E2_UserLogon><nGroupId>7</nGroupId></E2_UserLogon></soap:Body></soap:Envelope>",
         "\"urn:varnolt:progress/E2_DeleteUser\"", "SOAPAction names E2_DeleteUser"},
        {env + "<E2_UpdateGroupClass><nGroupId>7</nGroupId><edtType>edtRename</edtType></E2_UpdateGroupClass>"
               "</soap:Body></soap:Envelope>",
         {}, "edtType must be"},
    };
    // Only the logons count is compared, as most cases name E2_UserLogon.
    const int before = countRows("SELECT COUNT(*) FROM varnolt_progress.logons");
    for (const auto& c : cases) {
        const SoapAnswer a = SoapCaller::parse(m_caller->post(c.body, c.action));
        EXPECT_EQ(a.status, 500) << c.body.toStdString();
        EXPECT_TRUE(a.fault.contains(QLatin1String(c.fault))) << c.body.toStdString() << " -> " << a.fault.toStdString();
    }
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM varnolt_progress.logons"), before);
    // Request text reaches the log on one line: no request can forge a log entry.
    SoapCaller::parse(m_caller->post(env + "<E2_UserLogon><nGroupId>7</nGroupId><nUserId>1\n2026-01-01 forged"
                                           "</nUserId></E2_UserLogon></soap:Body></soap:Envelope>",
                                     {}));
    // The same newline, this time as %0A in a path.
    m_caller->get("/packs/x%0A2026-01-01%20forged");
    m_caller->get("/progress?wsdl");  // one more round trip: the lines above are written by now
    const QByteArray log = s_server->serverLog();
    // The path's newline shows as a question mark and the parameter's as a space; neither starts a
    // log line of its own.
    EXPECT_TRUE(log.contains("x?2026-01-01 forged")) << log.toStdString();
    EXPECT_TRUE(log.contains("1 2026-01-01 forged")) << log.toStdString();
    EXPECT_FALSE(log.contains("\n2026-01-01 forged"));
    // The server is still there.
    EXPECT_EQ(call("E2_ReturnGroupClasses", {{"nGroupId", "7"}}).status, 200);
}

// Requests are counted as they arrive: one larger than the limit (1 MiB unless configured) is
// refused with 413 before anything of it is stored, while many smaller ones on one kept-alive
// connection, more than the limit together, all go through.
TEST_F(ProgressServerTest, ARequestLargerThanTheLimitIsRefusedBeforeItIsStored) {
    const int id = createUser("large." + QUuid::createUuid().toString(QUuid::Id128));
    // Each accepted call logs the user on once, adding one row to logons, so the count shows which
    // requests were stored.
    auto logon = [&](qsizetype padding) {
        // A comment after the envelope: any size of message, and nothing the server would reject.
        const QByteArray body =
            SoapCaller::envelope("E2_UserLogon", {{"nRegistrationId", "5"}, {"nGroupId", "7"},
                                                  {"nUserId", QString::number(id)}}, {}) +
            "<!--" + QByteArray(padding, 'p') + "-->";
        return m_caller->post(body, "\"urn:varnolt:progress/E2_UserLogon\"");
    };
    const QString logons = QStringLiteral("SELECT COUNT(*) FROM varnolt_progress.logons WHERE group_id = 7 AND user_id = %1").arg(id);
    // Each body carries 409600 bytes of padding; three make 1228800, more than 1048576, though
    // each alone is under it.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(logon(400 * 1024).status, 200) << i;
    EXPECT_EQ(countRows(logons), 3);

    // 2097152 bytes of padding are over the limit on their own.
    const HttpAnswer refused = logon(2 * 1024 * 1024);
    EXPECT_EQ(refused.status, 413) << refused.error.toStdString();
    // Still 3: the refused request stored nothing.
    EXPECT_EQ(countRows(logons), 3);
    EXPECT_TRUE(s_server->serverLog().contains("-> 413"));
    // The server goes on serving.
    EXPECT_EQ(logon(0).status, 200);
    EXPECT_EQ(countRows(logons), 4);
}

TEST_F(ProgressServerTest, ServiceDescriptionNamesEveryOperation) {
    // Group 0 with a null key sends no credentials, and the description is still served.
    SoapCaller anonymous(*s_server, 0, QByteArray());
    const HttpAnswer http = anonymous.get("/progress?wsdl");
    ASSERT_EQ(http.status, 200) << http.error.toStdString();
    QXmlStreamReader r(http.body);
    QStringList actions;
    QString service, port, portType, address;
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement()) continue;
        const auto a = r.attributes();
        // name() is the local name, so prefixes do not matter; only operation elements with a
        // soapAction attribute are collected.
        if (r.name() == QLatin1String("operation") && a.hasAttribute("soapAction"))
            actions << a.value("soapAction").toString();
        if (r.name() == QLatin1String("service")) service = a.value("name").toString();
        if (r.name() == QLatin1String("port")) port = a.value("name").toString();
        if (r.name() == QLatin1String("portType")) portType = a.value("name").toString();
        if (r.name() == QLatin1String("address")) address = a.value("location").toString();
    }
    ASSERT_FALSE(r.hasError()) << r.errorString().toStdString();
    EXPECT_EQ(service, "Varnolt");
    EXPECT_EQ(port, "VarnoltSoap");
    EXPECT_EQ(portType, "VarnoltSoap");
    // The address carries the port the server actually got.
    EXPECT_EQ(address, s_server->baseUrl() + "/progress");
    for (const char* name : {"E2_CreateUser", "E2_AddPhonemeScores", "E2_ReturnPhonemeScores",
                             "E2_ReturnGroupPhonemeScores", "E2_UpdateGroupClass", "E2_ForceUserLogout"})
        EXPECT_TRUE(actions.contains(QStringLiteral("urn:varnolt:progress/") + name)) << name;
    // As many SOAP actions as the service has operations.
    EXPECT_EQ(actions.size(), qsizetype(operations().size()));
    EXPECT_TRUE(http.body.contains("name=\"ArrayOfStructUserPhonemeProgress\""));
}

TEST_F(ProgressServerTest, PacksServedWithLengthAndNeverFromOutside) {
    QByteArray content(300000, '\0');
    // Bytes from 0 to 250, zeros included, so a transfer that stops at a NUL or alters line ends
    // shows in the comparison.
    for (int i = 0; i < content.size(); ++i) content[i] = char(i * 7 % 251);
    // A name with a space and a non-ASCII letter, requested below percent-encoded as UTF-8.
    QFile pack(s_server->packFolder() + "/course 2 ü.vpk");
    ASSERT_TRUE(pack.open(QIODevice::WriteOnly));
    pack.write(content);
    pack.close();
    QFile secret(s_server->scratchFolder() + "/secret.txt");
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("outside the pack folder");
    secret.close();
    // A link inside the pack folder pointing at a file outside it; asking for it must still give
    // 404.
    ASSERT_TRUE(QFile::link(secret.fileName(), s_server->packFolder() + "/link.vpk"));

    SoapCaller anonymous(*s_server, 0, QByteArray());
    const HttpAnswer head = anonymous.get("/packs/course%202%20%C3%BC.vpk", true);
    EXPECT_EQ(head.status, 200) << head.error.toStdString();
    EXPECT_EQ(head.headers.value("content-length"), QByteArray::number(content.size()));
    // HEAD reports the full length but carries no body.
    EXPECT_TRUE(head.body.isEmpty());
    const HttpAnswer get = anonymous.get("/packs/course%202%20%C3%BC.vpk");
    EXPECT_EQ(get.status, 200);
    EXPECT_EQ(get.headers.value("content-length"), QByteArray::number(content.size()));
    EXPECT_TRUE(get.body == content) << get.body.size();

    // Encoded and plain ways out of the folder, a doubled slash, an encoded absolute path, the
    // link, a missing file and the bare folder: each gives 404, and none shows the secret's text.
    for (const char* path : {"/packs/..%2Fsecret.txt", "/packs/%2E%2E/secret.txt", "/packs/link.vpk",
                             "/packs//etc/passwd", "/packs/%2Fetc%2Fpasswd", "/packs/missing.vpk", "/packs/"}) {
        const HttpAnswer a = anonymous.get(path);
        EXPECT_EQ(a.status, 404) << path;
        EXPECT_FALSE(a.body.contains("outside")) << path;
    }
}

// The schema as a school's database meets it over the server's versions: made on the first
// start, kept with its rows on the next, and left alone by a server older than the schema.
TEST(ProgressStoreSchema, KeptOnRestartAndNewerSchemaRefused) {
    QString why;
    const auto cluster = clusterConnection(&why);
    if (!cluster && qgetenv("CI") == "true") FAIL() << why.toStdString();
    if (!cluster) GTEST_SKIP() << why.toStdString();
    QString error;
    const auto database = createDatabase(*cluster, &error);
    ASSERT_TRUE(database) << error.toStdString();
    // Dropped however the test ends, since no harness owns this database.
    auto dropLater = qScopeGuard([&] { dropDatabase(*cluster, *database); });

    // Requests built by hand, holding values only, go straight to ProgressStore with no server in
    // between.
    SoapRequest logon;
    logon.values = {{"nGroupId", "3"}, {"nUserId", "11"}};
    SoapRequest current;
    current.values = {{"nGroupId", "3"}};
    {
        ProgressStore first(*database, 1000);
        ASSERT_TRUE(first.open(&error)) << error.toStdString();
        // The group 3 logon of user 11 leaves a row the second store must still find.
        first.perform(*findOperation("E2_UserLogon"), logon, 3);
    }
    {
        ProgressStore again(*database, 1000);
        ASSERT_TRUE(again.open(&error)) << error.toStdString();
        // An nUSLId in the answer shows the first store's logon survived the second open.
        EXPECT_TRUE(again.perform(*findOperation("E2_ReturnCurrentUsersForLvw"), current, 3).contains("<nUSLId>"));
    }
    // Sets the stored schema version to 99, after which opening has to refuse.
    ASSERT_TRUE(execute(*database, "UPDATE varnolt_progress.schema_version SET version = 99", &error))
        << error.toStdString();
    ProgressStore older(*database, 1000);
    EXPECT_FALSE(older.open(&error));
    EXPECT_TRUE(error.contains("schema version 99")) << error.toStdString();
}

}  // namespace
}  // namespace varnolt::server::testing

int main(int argc, char** argv) {
    // QCoreApplication supplies the event machinery that QNetworkAccessManager and the harness's
    // local event loops rely on.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
