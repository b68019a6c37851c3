// Database: the one place that talks SQL. It owns the connection (SQLite for the locations
// HOME and WEB, PostgreSQL for SERVER), runs statements with bound parameters, keeps the schema
// current and hides the differences between the two SQL dialects.
//
// Rules every caller can rely on:
//  - Values from outside (names, passwords, search text, pack lines, server replies) travel only
//    as bound parameters ("?" in the statement text); the statement text is a fixed template.
//  - Data access never raises. A failed query returns an empty result whose Ok is false (never a
//    partial list); a failed command returns false. With tracing on, the error log receives the
//    statement text, which holds placeholders only, never a bound value.
//  - Rows are typed and keep every value intact.
#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>

#include "config/AppConfig.h"

namespace varnolt {

enum class SqlDialect { Sqlite, Postgres };

// What the connected database and the configured edition offer: optional tables and columns of
// the regional editions, and how many levels themes and learners have.
struct DatabaseFeatures {
    bool unitsTable = false;
    bool themeUnitColumn = false;
    bool userLogTable = false;
    bool userLevelColumn = false;
    // Themes are grouped into units (needs an open database of the edition that has them).
    bool unitsMode = false;
    int themeLevelCount = 3;
    int userLevelCount = 4;
};

// The rows of one SELECT, values typed as the driver delivers them.
struct SqlRows {
    bool ok = false;  // false: the statement failed and Rows is empty
    QStringList columns;
    QList<QVariantList> rows;

    int count() const { return int(rows.size()); }
    bool isEmpty() const { return rows.isEmpty(); }
    // The value at (row, column); an invalid QVariant when out of range.
    QVariant value(int row, int column) const;
    bool isNull(int row, int column) const;
    // NULL, out of range or not a whole number: the default.
    int integer(int row, int column, int defaultValue = -1) const;
    qint64 int64(int row, int column, qint64 defaultValue = -1) const;
    double real(int row, int column, double defaultValue = 0.0) const;
    // NULL or out of range: an empty text. Text is returned exactly as stored.
    QString text(int row, int column) const;
    // A date-time column, stored as a timestamp (PostgreSQL) or as ISO text (SQLite). NULL, empty
    // or unreadable: an invalid QDateTime.
    QDateTime dateTime(int row, int column) const;
    // The first field of the first row as an integer.
    int firstInt(int defaultValue = -1) const { return integer(0, 0, defaultValue); }
    // The index of a column by name, compared without letter case (PostgreSQL folds names to
    // lower case); -1 when absent.
    int columnIndex(const QString& name) const;
};

class Database {
  public:
    // The score from which an attempt counts as passed.
    static constexpr int kPassMark = 60;
    // The schema version this program writes and knows.
    static constexpr int kSchemaVersion = 4;

    // Each instance has its own named connection, used on the thread that made it.
    explicit Database(const QString& connectionName = QStringLiteral("varnolt"));
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // ---- connection -------------------------------------------------------------------------
    // Connects to the database at the location: a "DATA SOURCE=<file>;" string or a plain
    // file name for SQLite; a libpq keyword string, a postgresql:// URI or an older
    // "Server=..;Database=..;User ID=..;Password=.." string for PostgreSQL (SERVER). Brings the
    // schema up to date. False leaves the connection closed and connectError() telling why
    // (never holding a password). The features are found by detectSchemaFeatures afterwards.
    // createMissing lets SQLite make a new file (the seed tool does); otherwise a missing file is
    // an error, so a mistyped path never turns into an empty database.
    bool connectTo(ProgressLocation location, const QString& connection,
                   bool createMissing = false);
    void disconnect();
    bool isOpen() const;
    QString connectError() const { return m_connectError; }
    SqlDialect dialect() const { return m_dialect; }
    QSqlDatabase connection() const;

    // Reads the schema version: 0 for a database without the version table, -1 on failure.
    int readSchemaVersion();
    // Runs the upgrade steps from the stored version to SchemaVersion, each in one transaction.
    // A database newer than this program is refused and left untouched (the reason goes to
    // connectError()). connectTo runs it; tests and tools may run it themselves.
    bool upgradeSchema();
    // Finds the features for the given edition; features() reports them from then on.
    void detectSchemaFeatures(Edition edition);
    // The features found by the last detectSchemaFeatures (none before it, or after a reconnect).
    const DatabaseFeatures& features() const { return m_features; }

    // When on, every statement (its text with placeholders, never a value) and its time go to
    // the trace log, and failures to the error log.
    void setTraceStatements(bool on) { m_traceStatements = on; }

    // ---- statements ---------------------------------------------------------------------------
    // A SELECT with "?" placeholders filled from params in order.
    SqlRows query(const QString& sql, const QVariantList& params = {});
    // INSERT, UPDATE, DELETE or DDL; rowsAffected receives the count when given.
    bool command(const QString& sql, const QVariantList& params = {},
                 int* rowsAffected = nullptr);
    // An INSERT that returns the new row's key (read back with RETURNING); -1 on failure.
    qint64 insertReturningId(const QString& sql, const QVariantList& params,
                             const QString& idColumn);
    // Inserts a row or, when a row with the same key columns exists, updates its other columns,
    // in one statement, so concurrent saves of the same key never make two rows. The key columns
    // must carry a UNIQUE constraint. Table and column names are identifiers of this program.
    bool upsert(const QString& table, const QStringList& keyColumns, const QVariantList& keyValues,
                const QStringList& valueColumns, const QVariantList& values);
    // Saves a record kept by its generated key: with id < 0 the row is inserted and id receives
    // the new key; otherwise the row with that key is updated, and a key that matches no row is a
    // failure (a record deleted meanwhile is never silently re-created). Table and column names
    // are identifiers of this program. id is left as it was when the save fails.
    bool insertOrUpdate(const QString& table, const QString& idColumn, const QStringList& columns,
                        const QVariantList& values, int& id);

    // Whether the last Query or Command failed, and the driver's message for it. The message may
    // quote stored values: it is for the caller's decisions, never for a log.
    bool lastFailed() const { return m_lastFailed; }
    QString lastErrorText() const { return m_lastErrorText; }

    // ---- transactions -------------------------------------------------------------------------
    // Nested calls join the outer transaction: only the outermost Commit commits, and a Rollback
    // anywhere makes the whole transaction roll back.
    bool beginTransaction();
    bool commit();
    void rollback();
    bool inTransaction() const { return m_transactionDepth > 0; }
    // Runs work inside a transaction; commits when it returns true, else rolls back.
    bool runInTransaction(const std::function<bool()>& work);

    // ---- dialect ------------------------------------------------------------------------------
    // An average rounded half up to a whole number: "CAST(ROUND(<expr>) AS INTEGER)".
    QString roundedAvgSql(const QString& expr) const;
    // The upper-case function. On SQLite the connection's UPPER is replaced by one that knows all
    // of Unicode, so both backends upper-case the same way.
    QString upperSql() const { return QStringLiteral("UPPER"); }
    // "UPPER(<column>) = UPPER(?)": a comparison without letter case; bind the text as typed.
    QString upperEqualsSql(const QString& column) const;
    // "UPPER(<column>) LIKE UPPER(?) ESCAPE '!'": a pattern match without letter case; bind a
    // pattern made with LikePattern, in which "%" and "_" typed by the learner match literally.
    QString likeSql(const QString& column) const;
    enum class LikeMode { BeginsWith, Contains, EndsWith, Exactly };
    static QString likePattern(const QString& text, LikeMode mode);
    // Escapes the wildcards and the escape character of a LIKE pattern.
    static QString escapeLike(const QString& text);
    // " LIMIT <n>" appended to a SELECT.
    QString limitSql(int count) const;
    // The current local date and time of the database, to the second.
    QString nowSql() const;
    // 0 when the column is NULL, 1 when at least PassMark, 2 when below.
    QString scoreBandSql(const QString& column) const;
    // The value to bind for a date-time column.
    static QVariant dateTimeValue(const QDateTime& when);

    bool hasTable(const QString& table);
    bool hasColumn(const QString& table, const QString& column);

  private:
    bool openSqlite(const QString& connection, bool createMissing);
    bool openPostgres(const QString& connection);
    bool afterOpen();
    bool failConnect(const QString& reason);
    bool prepareAndRun(class QSqlQuery& query, const QString& sql, const QVariantList& params);
    void noteFailure(const QString& sql, const QString& what, const class QSqlError& error);
    void trace(qint64 elapsedNs, const QString& sql);
    bool rawExec(const QString& sql);

    QString m_name;
    SqlDialect m_dialect = SqlDialect::Sqlite;
    QString m_connectError;
    bool m_lastFailed = false;
    bool m_traceStatements = false;
    QString m_lastErrorText;
    int m_transactionDepth = 0;
    bool m_rollbackOnly = false;
    DatabaseFeatures m_features;
};

}  // namespace varnolt
