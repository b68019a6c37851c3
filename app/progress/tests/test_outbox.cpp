// The outbox of reports: stored before they are sent, sent in order, kept while the server is
// away and delivered once when it is back, kept across a restart, never sent without
// RECORD_DATA.
#include <QThread>

#include <thread>

#include "ClientTestFixture.h"

namespace varnolt {
namespace {

using ProgressOutboxTest = ClientTestFixture;

// Operation names in the order the messages arrived.
QStringList operations(const QList<ReceivedMessage>& messages) {
    QStringList names;
    for (const ReceivedMessage& m : messages) names << m.operation;
    return names;
}

// Makes one call of each of the eleven reporting kinds; the expected lists in the tests below
// follow this order.
void uploadEveryKind(ProgressServerClient& client) {
    client.serverLogon(42);
    client.uploadThemeScore({"Food", "apple", 2, 1, {90, 80, 70, 60, 50}});
    client.uploadSoundLessonScore({"ship/sheep", 1, {75, 0, 0, 0, 0}, 2});
    client.uploadAssessmentScore({"Test A", 3, {60, 61, 62, 63, 64}});
    client.uploadPhonemeScores(42, {{1, 1, 77}});
    client.reportRecordingFailure({"Food", "apple", -40, -3, 1500, "too quiet"});
    client.reportSoundWizard("passed");
    client.updateServerUser(42, {"Ann", "ANN", "pw", "a@b", 0, "US", "French"});
    client.updateUserClass(3, 42, 9);
    client.deleteServerUser(43);
    client.serverLogoff(42);
}

TEST_F(ProgressOutboxTest, ReportsGoInOrderEachOnceWithTheLearnerOfTheirMoment) {
    ProgressServerClient& client = makeClient();
    uploadEveryKind(client);
    // The learner changes before anything was sent: reports keep the one they were made for.
    m_session.currentUserId = 99;
    ASSERT_TRUE(drained());
    EXPECT_EQ(operations(m_server.stored),
              QStringList({"E2_UserLogon", "E2_AddUserThemeProgress", "E2_AddUserSLProgress",
                           "E2_AddUserAssessmentProgress", "E2_AddPhonemeScores",
                           "E2_RecordFailure", "E2_SoundWizardProgress", "E2_EditUser",
                           "E2_UpdateUserClass", "E2_DeleteUser", "E2_UserLogoff"}));
    QSet<QString> ids;
    for (const ReceivedMessage& m : m_server.stored) {
        EXPECT_FALSE(m.messageId.isEmpty()) << qPrintable(m.operation);
        ids.insert(m.messageId);
        // Only some operations carry nRegistrationId, so it is checked where present, while
        // nGroupId is expected in all of them.
        if (m.request.child("nRegistrationId"))
            EXPECT_EQ(m.request.childInt("nRegistrationId"), 7) << qPrintable(m.operation);
        EXPECT_EQ(m.request.childInt("nGroupId"), 3) << qPrintable(m.operation);
    }
    // Each stored report had an id of its own.
    EXPECT_EQ(ids.size(), m_server.stored.size());
    // stored[1] is the theme score; its nUserId is still 42 though the session moved to 99.
    EXPECT_EQ(m_server.stored[1].request.childInt("nUserId"), 42);
    // received equal to stored means no report was sent twice.
    EXPECT_EQ(m_server.received.size(), m_server.stored.size());
}

TEST_F(ProgressOutboxTest, WithoutRecordDataNothingIsStoredOrSent) {
    ProgressServerSettings s = settings();
    s.recordData = false;
    ProgressServerClient& client = makeClient(s);
    uploadEveryKind(client);
    // With recordData off, creating a user gives -1 and queues nothing.
    EXPECT_EQ(client.createServerUser({"Ann", "ANN", "pw", "a@b", 0, "US", "French"}), -1);
    EXPECT_EQ(client.outbox().pendingCount(), 0);
    // Leaves time for anything queued to go out, so an empty received list means nothing was
    // queued.
    QTest::qWait(100);
    EXPECT_TRUE(m_server.received.isEmpty());
    // Reads do not depend on it.
    EXPECT_TRUE(client.readPhonemeScores(42).ok);
}

TEST_F(ProgressOutboxTest, ServerStoppedDuringUploadsGetsEveryScoreOnceWhenBack) {
    ProgressServerClient& client = makeClient();
    QSignalSpy failures(&client.outbox(), &ProgressOutbox::sendFailed);
    for (int i = 0; i < 3; ++i) client.uploadThemeScore({"Food", QString::number(i), 2, 1, {i}});
    ASSERT_TRUE(drained());
    m_server.stop();
    for (int i = 3; i < 8; ++i) client.uploadThemeScore({"Food", QString::number(i), 2, 1, {i}});
    // Two or more failures show the outbox tried and retried while the server was down; all five
    // later reports stay pending.
    ASSERT_TRUE(QTest::qWaitFor([&] { return failures.size() >= 2; }, 10000));
    EXPECT_EQ(client.outbox().pendingCount(), 5);
    // Restarting on the same port keeps the client's endpoint valid.
    ASSERT_TRUE(m_server.start(m_server.port()));
    ASSERT_TRUE(drained());
    QStringList items;
    for (const ReceivedMessage& m : m_server.stored) items << m.request.childText("strItemName");
    // Items "0" to "7" in order: the three sent before the stop and the five held back, each
    // stored once.
    EXPECT_EQ(items, QStringList({"0", "1", "2", "3", "4", "5", "6", "7"}));
}

TEST_F(ProgressOutboxTest, AReportWhoseAnswerWasLostIsSentAgainAndStoredOnce) {
    // The server keeps the report but the answer does not arrive: the client must send it again,
    // and the repeat carries the same message id.
    QSet<QString> seen;
    // The first copy of each id is stored and answered with 502, as if its answer were lost; a
    // repeat gets a normal answer and is not stored again.
    m_server.handler = [&](const ReceivedMessage& m) {
        if (!seen.contains(m.messageId)) {
            seen.insert(m.messageId);
            m_server.stored.append(m);
            return QHttpServerResponse(QHttpServerResponse::StatusCode::BadGateway);
        }
        return LoopbackProgressServer::intResult(m.operation, 0);
    };
    ProgressServerClient& client = makeClient();
    client.uploadAssessmentScore({"Test A", 0, {50}});
    client.uploadAssessmentScore({"Test A", 1, {60}});
    ASSERT_TRUE(drained());
    // Each report went twice (four messages), and each pair shares one message id.
    ASSERT_EQ(m_server.received.size(), 4);
    EXPECT_EQ(m_server.stored.size(), 2);
    EXPECT_EQ(m_server.received[0].messageId, m_server.received[1].messageId);
    EXPECT_EQ(m_server.received[2].messageId, m_server.received[3].messageId);
}

TEST_F(ProgressOutboxTest, ReportsLeftAtTheEndGoAtTheNextStartAlsoFromOtherThreads) {
    // The server is down, so nothing can be delivered before the client is destroyed.
    m_server.stop();
    {
        ProgressServerClient& client = makeClient();
        client.uploadThemeScore({"Food", "apple", 2, 1, {90}});
        // Log-off is announced from a worker thread while the window waits.
        std::thread([&] { client.serverLogoff(42); }).join();
        // Destroying the client leaves both reports in the database.
        m_client.reset();
    }
    ASSERT_TRUE(m_server.start(m_server.port()));
    ProgressServerClient& again = makeClient();
    // A new client over the same database finds both reports still pending, then start() sends
    // them.
    EXPECT_EQ(again.outbox().pendingCount(), 2);
    again.outbox().start();
    ASSERT_TRUE(drained());
    EXPECT_EQ(operations(m_server.stored),
              QStringList({"E2_AddUserThemeProgress", "E2_UserLogoff"}));
}

TEST_F(ProgressOutboxTest, AReportTheServerRefusesWithAFaultIsDroppedAndTheRestGoOn) {
    // E2_DeleteUser gets a SOAP fault with HTTP 500, which finish reads as answered but not ok.
    m_server.handler = [&](const ReceivedMessage& m) {
        if (m.operation == "E2_DeleteUser")
            return LoopbackProgressServer::xml(
                "<s:Fault><faultcode>s:Client</faultcode><faultstring>not in your group"
                "</faultstring></s:Fault>",
                QHttpServerResponse::StatusCode::InternalServerError);
        m_server.stored.append(m);
        return LoopbackProgressServer::intResult(m.operation, 0);
    };
    ProgressServerClient& client = makeClient();
    QSignalSpy rejected(&client.outbox(), &ProgressOutbox::messageRejected);
    client.deleteServerUser(5);
    client.serverLogon(42);
    ASSERT_TRUE(drained());
    // The fault yields one messageRejected signal whose third argument is the faultstring. The
    // drained outbox shows the report was dropped, and the logon after it was still delivered.
    ASSERT_EQ(rejected.size(), 1);
    EXPECT_EQ(rejected[0][2].toString(), "not in your group");
    EXPECT_EQ(operations(m_server.stored), QStringList({"E2_UserLogon"}));
}

}  // namespace
}  // namespace varnolt
