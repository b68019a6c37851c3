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

#include "data/DDatabaseDataModule.h"

// Any dialect other than Sqlite prints as "Postgres"; the instance names from
// VARNOLT_BOTH_BACKENDS and PrintTo both use this.
inline const char* BackendName(TSqlDialect dialect) {
    return dialect == TSqlDialect::Sqlite ? "Sqlite" : "Postgres";
}

// The test cluster's connection string, or empty with the reason.
inline QString PostgresTestConnection(QString* reason) {
    // A non-empty VARNOLT_TEST_PG wins, and the file is then never read.
    QString connection = qEnvironmentVariable("VARNOLT_TEST_PG");
    if (!connection.isEmpty()) return connection;
    const QString file = qEnvironmentVariable("VARNOLT_TEST_PG_FILE");
    if (file.isEmpty()) {
        *reason = QStringLiteral("neither VARNOLT_TEST_PG nor VARNOLT_TEST_PG_FILE is set (run the "
                                 "tests through ctest, which starts the test cluster)");
        return {};
    }
    QFile f(file);
    // The file's whole content, trimmed of surrounding whitespace, is taken as the libpq string.
    if (f.open(QIODevice::ReadOnly)) return QString::fromUtf8(f.readAll()).trimmed();
    // When the connection file can't be opened, a file named "unavailable" in the same folder
    // gives the reason; without it, the reason just names the connection file.
    QFile why(QFileInfo(file).absolutePath() + QStringLiteral("/unavailable"));
    *reason = why.open(QIODevice::ReadOnly)
                  ? QString::fromUtf8(why.readAll()).trimmed()
                  : QStringLiteral("no connection file ") + file;
    return {};
}

// Makes and drops scratch databases on the test cluster through a plain driver connection.
class PostgresScratch {
  public:
    explicit PostgresScratch(const QString& connection) : base(connection) {}
    ~PostgresScratch() { Drop(); }

    // Each call builds a name from the process id and a process-wide counter, e.g. pid 4321 gives
    // varnolt_t_4321_0 and then varnolt_t_4321_1, so fixtures in one run or in parallel runs don't
    // share a database.
    bool Create() {
        static std::atomic<int> counter{0};
        name = QStringLiteral("varnolt_t_%1_%2")
                   .arg(QCoreApplication::applicationPid())
                   .arg(counter++);
        // The statement runs on the admin connection, not on the new database; on false the reason
        // is in lastError.
        return admin(QStringLiteral("CREATE DATABASE ") + name + QStringLiteral(" ENCODING 'UTF8'"));
    }
    void Drop() {
        // An empty name means nothing was created or it was already dropped, so the destructor's
        // call after an explicit Drop does nothing.
        if (name.isEmpty()) return;
        // WITH (FORCE) ends sessions still connected to the scratch database; the name is cleared
        // whether or not the drop succeeded.
        admin(QStringLiteral("DROP DATABASE IF EXISTS ") + name + QStringLiteral(" WITH (FORCE)"));
        name.clear();
    }
    // dbname is appended after the base's keys; libpq takes the later of repeated keywords, so
    // this selects the scratch database.
    QString Connection() const { return base + QStringLiteral(" dbname=") + name; }

  private:
    // Every instance shares the one Qt connection named "pg-admin", opened from the base string on
    // first use and reused after that.
    bool admin(const QString& sql) {
        const QString connName = QStringLiteral("pg-admin");
        bool ok = false;
        {
            // database(connName, false) fetches the registered connection without trying to open
            // it.
            QSqlDatabase db = QSqlDatabase::contains(connName)
                                  ? QSqlDatabase::database(connName, false)
                                  : QSqlDatabase::addDatabase("QPSQL", connName);
            if (!db.isOpen()) {
                // Only host, port, user and dbname are read from the space-separated key=value
                // pairs, and a value is everything after the first '='.
                for (const QString& pair : base.split(' ', Qt::SkipEmptyParts)) {
                    const QString key = pair.section('=', 0, 0), value = pair.section('=', 1);
                    if (key == "host") db.setHostName(value);
                    if (key == "port") db.setPort(value.toInt());
                    if (key == "user") db.setUserName(value);
                    if (key == "dbname") db.setDatabaseName(value);
                }
                if (!db.open()) {
                    lastError = db.lastError().text();
                    return false;
                }
            }
            // The inner block ends the query's and the handle's lifetimes before the function
            // returns.
            QSqlQuery query(db);
            ok = query.exec(sql);
            if (!ok) lastError = query.lastError().text();
        }
        return ok;
    }

  public:
    // Overwritten only on a failed open or statement, so it can hold an older error after a
    // success.
    QString lastError;

  private:
    QString base;
    // Empty whenever no scratch database exists.
    QString name;
};

// Each test gets a new temporary VARNOLT_HOME and a TdtmDatabase connected to either a new empty
// SQLite file or a new scratch PostgreSQL database.
class DatabaseTest : public ::testing::TestWithParam<TSqlDialect> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        qputenv("VARNOLT_HOME", home.path().toUtf8());
        db = std::make_unique<TdtmDatabase>(QStringLiteral("test"));
        if (GetParam() == TSqlDialect::Sqlite) {
            // A new, empty file: a database at schema version 0.
            QFile file(SqliteFile());
            // Opening WriteOnly creates the file with no content.
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.close();
        } else {
            QString reason;
            const QString server = PostgresTestConnection(&reason);
            if (server.isEmpty()) {
                // On CI a missing cluster fails the test, and FAIL returns from SetUp so the skip
                // below is never reached; elsewhere the PostgreSQL case is skipped.
                if (qEnvironmentVariable("CI") == QLatin1String("true"))
                    FAIL() << "PostgreSQL test cluster unavailable on CI: " << qPrintable(reason);
                GTEST_SKIP() << "PostgreSQL test cluster unavailable: " << qPrintable(reason);
            }
            scratch = std::make_unique<PostgresScratch>(server);
            ASSERT_TRUE(scratch->Create()) << qPrintable(scratch->lastError);
        }
        // The same connection path as Reconnect, so both backends start through ConnectTo.
        ASSERT_TRUE(Reconnect(*db)) << qPrintable(db->ConnectError());
    }
    void TearDown() override {
        // The test's own session is closed and the database object freed before the scratch
        // database is dropped.
        if (db) db->Disconnect();
        db.reset();
        scratch.reset();
        qunsetenv("VARNOLT_HOME");
    }

    // SQLite cases connect as Home, PostgreSQL cases as Server.
    TProgressLocation Location() const {
        return GetParam() == TSqlDialect::Sqlite ? TProgressLocation::Home
                                                 : TProgressLocation::Server;
    }
    QString SqliteFile() const { return home.path() + QStringLiteral("/varnolt.db"); }
    QString ConnectionText() const {
        return GetParam() == TSqlDialect::Sqlite
                   ? QStringLiteral("DATA SOURCE=") + SqliteFile() + ';'
                   : scratch->Connection();
    }
    // Also usable on a second TdtmDatabase to open another connection to the same test database.
    bool Reconnect(TdtmDatabase& target) { return target.ConnectTo(Location(), ConnectionText()); }

    // A scratch table for a test's own rows.
    void MakeTable(const QString& sql) { ASSERT_TRUE(db->Command(sql)) << qPrintable(sql); }

    QTemporaryDir home;
    std::unique_ptr<PostgresScratch> scratch;
    std::unique_ptr<TdtmDatabase> db;
};

// Instantiates a fixture for both dialects, with the instances named Sqlite and Postgres instead
// of 0 and 1.
#define VARNOLT_BOTH_BACKENDS(Fixture)                                                        \
    INSTANTIATE_TEST_SUITE_P(Backends, Fixture,                                               \
                             ::testing::Values(TSqlDialect::Sqlite, TSqlDialect::Postgres),  \
                             [](const ::testing::TestParamInfo<TSqlDialect>& info) {          \
                                 return std::string(BackendName(info.param));                 \
                             })

// Test names and messages show the backend by name.
inline void PrintTo(TSqlDialect dialect, std::ostream* out) {
    *out << BackendName(dialect);
}
