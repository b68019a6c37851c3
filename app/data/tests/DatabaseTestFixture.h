// One fixture per backend: a fresh SQLite file, or a fresh database on the throwaway PostgreSQL
// cluster that the CTest fixture starts (scripts/pg-test-cluster). The cluster's connection comes
// from VARNOLT_TEST_PG (a libpq string) or the file named by VARNOLT_TEST_PG_FILE. Without a
// server the PostgreSQL cases skip, or fail when CI is "true".
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <atomic>
#include <memory>

#include "data/Database.h"

namespace varnolt {

// Gives the suffix that VARNOLT_BOTH_BACKENDS adds to each instantiated test's name and the text
// printTo writes. Any dialect other than Sqlite is reported as Postgres.
inline const char* backendName(SqlDialect dialect) {
    return dialect == SqlDialect::Sqlite ? "Sqlite" : "Postgres";
}

// The test cluster's connection string, or empty with the reason.
inline QString postgresTestConnection(QString* reason) {
    // VARNOLT_TEST_PG takes precedence: when it is non-empty, the file variable is never read.
    QString connection = qEnvironmentVariable("VARNOLT_TEST_PG");
    if (!connection.isEmpty()) return connection;
    const QString file = qEnvironmentVariable("VARNOLT_TEST_PG_FILE");
    // With neither variable set, the empty result makes SetUp skip or fail. reason is written
    // without a null check here and on the unreadable-file path, so callers must pass a valid
    // pointer.
    if (file.isEmpty()) {
        *reason = QStringLiteral("neither VARNOLT_TEST_PG nor VARNOLT_TEST_PG_FILE is set (run the "
                                 "tests through ctest, which starts the test cluster)");
        return {};
    }
    QFile f(file);
    // Trimming drops surrounding whitespace such as a trailing newline, so connection() can append
    // " dbname=..." to the string cleanly.
    if (f.open(QIODevice::ReadOnly)) return QString::fromUtf8(f.readAll()).trimmed();
    // When the connection file cannot be read, a file named "unavailable" in the same folder
    // supplies the reason. If that file is also unreadable, the reason just names the missing
    // connection file.
    QFile why(QFileInfo(file).absolutePath() + QStringLiteral("/unavailable"));
    *reason = why.open(QIODevice::ReadOnly)
                  ? QString::fromUtf8(why.readAll()).trimmed()
                  : QStringLiteral("no connection file ") + file;
    return {};
}

// Makes and drops scratch databases on the test cluster through a plain driver connection.
class PostgresScratch {
  public:
    // The base string is kept as given; connection() appends the scratch name to it, and the
    // destructor drops whatever create() made.
    explicit PostgresScratch(const QString& connection) : m_base(connection) {}
    ~PostgresScratch() { drop(); }

    bool create() {
        // The counter is static, so it is shared by every instance in the process. Pairing it with
        // the pid gives each scratch database its own name, e.g. pid 4321 yields varnolt_t_4321_0,
        // then varnolt_t_4321_1. The name is set before CREATE runs, so drop() still issues a DROP
        // if creation failed.
        static std::atomic<int> counter{0};
        m_name = QStringLiteral("varnolt_t_%1_%2")
                   .arg(QCoreApplication::applicationPid())
                   .arg(counter++);
        return admin(QStringLiteral("CREATE DATABASE ") + m_name + QStringLiteral(" ENCODING 'UTF8'"));
    }
    void drop() {
        // Nothing is dropped before create() or after an earlier drop(). Clearing the name turns a
        // second call, such as the destructor's after an explicit drop, into a no-op.
        if (m_name.isEmpty()) return;
        // WITH (FORCE) also ends sessions still attached to the scratch database, which would
        // otherwise block the drop. A failure is not reported to the caller; only lastError
        // records it.
        admin(QStringLiteral("DROP DATABASE IF EXISTS ") + m_name + QStringLiteral(" WITH (FORCE)"));
        m_name.clear();
    }
    // This is the libpq string the Database under test connects with: the cluster's settings
    // followed by the scratch database's name.
    QString connection() const { return m_base + QStringLiteral(" dbname=") + m_name; }

  private:
    bool admin(const QString& sql) {
        const QString connName = QStringLiteral("pg-admin");
        bool ok = false;
        {
            // One named connection, "pg-admin", is shared by every call and instance.
            // database(connName, false) fetches it without opening it, so the isOpen check below
            // decides whether to configure and open it.
            QSqlDatabase db = QSqlDatabase::contains(connName)
                                  ? QSqlDatabase::database(connName, false)
                                  : QSqlDatabase::addDatabase("QPSQL", connName);
            if (!db.isOpen()) {
                // Only host, port, user and dbname are taken from the space-separated pairs. The
                // admin session therefore connects to the base string's own database, never the
                // scratch one. section('=', 1) keeps everything after the first '=', so "user=a=b"
                // gives "a=b".
                for (const QString& pair : m_base.split(' ', Qt::SkipEmptyParts)) {
                    const QString key = pair.section('=', 0, 0), value = pair.section('=', 1);
                    if (key == "host") db.setHostName(value);
                    if (key == "port") db.setPort(value.toInt());
                    if (key == "user") db.setUserName(value);
                    if (key == "dbname") db.setDatabaseName(value);
                }
                // When the open fails, the SQL is not run. The registered connection stays closed,
                // so the next admin() call tries to open it again.
                if (!db.open()) {
                    lastError = db.lastError().text();
                    return false;
                }
            }
            QSqlQuery query(db);
            ok = query.exec(sql);
            if (!ok) lastError = query.lastError().text();
        }
        return ok;
    }

  public:
    // Holds the text of the latest failed open or statement in admin(); SetUp prints it when
    // create() fails.
    QString lastError;

  private:
    QString m_base;
    QString m_name;
};

class DatabaseTest : public ::testing::TestWithParam<SqlDialect> {
  protected:
    // Each test gets a fresh temporary home through VARNOLT_HOME, a new Database named "test", and
    // either an empty SQLite file or a new scratch PostgreSQL database, then connects to it.
    void SetUp() override {
        ASSERT_TRUE(m_home.isValid());
        qputenv("VARNOLT_HOME", m_home.path().toUtf8());
        m_db = std::make_unique<Database>(QStringLiteral("test"));
        if (GetParam() == SqlDialect::Sqlite) {
            // A new, empty file: a database at schema version 0.
            QFile file(sqliteFile());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.close();
        } else {
            QString reason;
            const QString server = postgresTestConnection(&reason);
            if (server.isEmpty()) {
                // Only the exact value "true" turns a missing cluster into a failure. FAIL()
                // returns from SetUp, so the skip below is then not reached.
                if (qEnvironmentVariable("CI") == QLatin1String("true"))
                    FAIL() << "PostgreSQL test cluster unavailable on CI: " << qPrintable(reason);
                GTEST_SKIP() << "PostgreSQL test cluster unavailable: " << qPrintable(reason);
            }
            // m_scratch is created only for PostgreSQL. It stays null for SQLite, where
            // connectionText() never touches it.
            m_scratch = std::make_unique<PostgresScratch>(server);
            ASSERT_TRUE(m_scratch->create()) << qPrintable(m_scratch->lastError);
        }
        ASSERT_TRUE(reconnect(*m_db)) << qPrintable(m_db->connectError());
    }
    // The Database is closed and destroyed before m_scratch's destructor drops the scratch
    // database, so its own session is gone by the time DROP runs.
    void TearDown() override {
        if (m_db) m_db->disconnect();
        m_db.reset();
        m_scratch.reset();
        qunsetenv("VARNOLT_HOME");
    }

    // Sqlite maps to the Home location and Postgres to Server, matching the two shapes
    // connectionText() produces.
    ProgressLocation location() const {
        return GetParam() == SqlDialect::Sqlite ? ProgressLocation::Home
                                                 : ProgressLocation::Server;
    }
    QString sqliteFile() const { return m_home.path() + QStringLiteral("/varnolt.db"); }
    // SQLite gets a data-source string ending in ';', e.g. "DATA SOURCE=/tmp/x/varnolt.db;".
    // PostgreSQL gets the scratch connection string.
    QString connectionText() const {
        return GetParam() == SqlDialect::Sqlite
                   ? QStringLiteral("DATA SOURCE=") + sqliteFile() + ';'
                   : m_scratch->connection();
    }
    // SetUp uses this for m_db, and tests use it to reopen a connection or to open a second
    // Database on the same data.
    bool reconnect(Database& target) { return target.connectTo(location(), connectionText()); }

    // A scratch table for a test's own rows.
    void makeTable(const QString& sql) { ASSERT_TRUE(m_db->command(sql)) << qPrintable(sql); }

    // Declared first, so it is destroyed last, after m_db and m_scratch, because members are
    // destroyed in reverse order.
    QTemporaryDir m_home;
    std::unique_ptr<PostgresScratch> m_scratch;
    std::unique_ptr<Database> m_db;
};

// Instantiates the fixture once per backend. Test names end in /Sqlite or /Postgres, taken from
// backendName.
#define VARNOLT_BOTH_BACKENDS(Fixture)                                                        \
    INSTANTIATE_TEST_SUITE_P(Backends, Fixture,                                               \
                             ::testing::Values(SqlDialect::Sqlite, SqlDialect::Postgres),  \
                             [](const ::testing::TestParamInfo<SqlDialect>& info) {          \
                                 return std::string(backendName(info.param));                 \
                             })

// Test names and messages show the backend by name.
inline void printTo(SqlDialect dialect, std::ostream* out) {
    *out << backendName(dialect);
}

}  // namespace varnolt
