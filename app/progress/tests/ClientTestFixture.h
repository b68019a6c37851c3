// A fresh local database, a session and a loopback answerer for the client's tests.
#pragma once

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "config/Session.h"
#include "data/Database.h"
#include "progress/ProgressServerClient.h"
#include "LoopbackProgressServer.h"

namespace varnolt {

class ClientTestFixture : public ::testing::Test {
  protected:
    // Each test opens local.db in a new temporary directory. The current user 42 matches the
    // learner id the tests pass to the client.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_db = std::make_unique<Database>(QStringLiteral("progress-client-test"));
        ASSERT_TRUE(m_db->connectTo(ProgressLocation::Web, m_dir.filePath("local.db"), true))
            << qPrintable(m_db->connectError());
        m_session.currentUserId = 42;
    }
    // The client is reset first because it holds a reference to *m_db.
    void TearDown() override {
        m_client.reset();
        m_db.reset();
    }

    // Aims at the loopback server's http address. The group id 3 and registration id 7 are the
    // values the tests look for in every message.
    ProgressServerSettings settings() const {
        ProgressServerSettings s;
        s.endpoint = QUrl(m_server.url());
        s.groupId = 3;
        s.registrationId = 7;
        s.recordData = true;
        s.timeoutMs = 3000;
        return s;
    }
    ProgressServerClient& makeClient(const ProgressServerSettings& s) {
        m_client.reset();
        m_client = std::make_unique<ProgressServerClient>(*m_db, m_session, s);
        // Shortened retry delays let a server that comes back be reached within a test's wait.
        m_client->outbox().setRetryDelays(30, 200);
        return *m_client;
    }
    ProgressServerClient& makeClient() { return makeClient(settings()); }

    // Lets the event loop run until the outbox is empty and idle.
    bool drained(int timeoutMs = 10000) {
        // True once nothing is pending and nothing is in flight; false after timeoutMs, which
        // tests assert on.
        return QTest::qWaitFor(
            [&] { return m_client->outbox().pendingCount() == 0 && !m_client->outbox().isSending(); },
            timeoutMs);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<Database> m_db;
    Session m_session;
    LoopbackProgressServer m_server;
    std::unique_ptr<ProgressServerClient> m_client;
};

}  // namespace varnolt
