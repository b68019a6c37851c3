/*
 * Wraps one named Qt SQL connection, to a local SQLite file or a PostgreSQL server, and runs each
 * statement through query or command, which bind values as parameters, copy result rows into
 * SqlRows and record the last failure. connectTo opens the chosen backend, and afterOpen must then
 * upgrade the schema and check score keys before the connection counts as usable.
 * detectSchemaFeatures is a separate call whose flags stay at their defaults until it runs.
 * Transactions nest through a depth counter: only the outermost begin and commit reach the
 * database, and any failure inside marks the whole for rollback.
 */
#include "data/Database.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>
#include <QUrlQuery>

#include <sqlite3.h>

#include <cmath>

#include "data/DatabaseSchema.h"
#include "data/Logs.h"

namespace varnolt {

namespace {

// Table and column names are put into statement text, so they must be plain identifiers of this
// program, never outside values.
bool isIdentifier(const QString& name) {
    // Compiled once on first use and shared; e.g. "THM_ID" passes, while "THM ID", "1X" or a name
    // holding a quote do not.
    static const QRegularExpression kPattern(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return kPattern.match(name).hasMatch();
}

// ---- SQLite: an UPPER that knows all of Unicode, as PostgreSQL's does ------------------------

void unicodeUpper(sqlite3_context* context, int argc, sqlite3_value** argv) {
    // SQL NULL in gives NULL out, as the built-in UPPER does; a wrong argument count also yields
    // NULL.
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const int bytes = sqlite3_value_bytes(argv[0]);
    // Qt's toUpper also maps letters outside ASCII, e.g. "é" to "É", which SQLite's own UPPER
    // leaves unchanged.
    const QByteArray upper = QString::fromUtf8(text, bytes).toUpper().toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because upper is freed when
    // this function returns.
    sqlite3_result_text(context, upper.constData(), int(upper.size()), SQLITE_TRANSIENT);
}

// Replaces the one-argument "upper" on this connection only, so every UPPER(...) in statements on
// it, as in hasTable, uses the Unicode version. Returns false when the driver handle is not a
// SQLite connection, and openSqlite then refuses the database.
bool registerSqliteFunctions(const QSqlDatabase& db) {
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) return false;
    sqlite3* connection = *static_cast<sqlite3* const*>(handle.constData());
    if (!connection) return false;
    return sqlite3_create_function_v2(connection, "upper", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                      nullptr, unicodeUpper, nullptr, nullptr,
                                      nullptr) == SQLITE_OK;
}

// ---- PostgreSQL connection strings --------------------------------------------------------------

struct PgConnection {
    // The values openPostgres hands to the driver; options are joined with blanks into the
    // driver's connect options.
    QString host, port, dbname, user, password;
    QStringList options;  // other libpq keywords, as "key=value"
};

// Single-quotes a value for a libpq keyword string, escaping backslash and quote first: a'b
// becomes 'a\'b'.
QString quoteLibpq(const QString& value) {
    QString out = value;
    out.replace('\\', QStringLiteral("\\\\"));
    out.replace('\'', QStringLiteral("\\'"));
    return '\'' + out + '\'';
}

// Accepts both libpq keywords and the names used by the older semicolon form, with keys trimmed
// and lower-cased before comparison; only the password keeps its surrounding blanks.
void setPgValue(PgConnection* pg, const QString& key, const QString& value) {
    const QString k = key.trimmed().toLower();
    if (k == QLatin1String("host") || k == QLatin1String("hostaddr") ||
        k == QLatin1String("server") || k == QLatin1String("data source") ||
        k == QLatin1String("address")) {
        QString host = value.trimmed();
        // The older form writes "server,port".
        const qsizetype comma = host.indexOf(',');
        // Only the older key names split, e.g. "server=db1,5433" gives host db1 and port 5433;
        // "host" keeps the comma as part of the host.
        if (comma > 0 && k != QLatin1String("host")) {
            pg->port = host.mid(comma + 1).trimmed();
            host = host.left(comma).trimmed();
        }
        pg->host = host;
    } else if (k == QLatin1String("port")) {
        pg->port = value.trimmed();
    } else if (k == QLatin1String("dbname") || k == QLatin1String("database") ||
               k == QLatin1String("initial catalog")) {
        pg->dbname = value.trimmed();
    } else if (k == QLatin1String("user") || k == QLatin1String("user id") ||
               k == QLatin1String("uid") || k == QLatin1String("username")) {
        pg->user = value.trimmed();
    } else if (k == QLatin1String("password") || k == QLatin1String("pwd")) {
        pg->password = value;
    } else if (k == QLatin1String("provider") || k == QLatin1String("persist security info") ||
               k == QLatin1String("integrated security")) {
        // parts of the older OLE DB form that mean nothing to PostgreSQL
    } else if (isIdentifier(k)) {
        // Any other key reaches libpq only when it is a plain identifier, so it cannot break the
        // option string; e.g. sslmode=require becomes sslmode='require'. Keys holding blanks or
        // other signs are dropped.
        pg->options.append(k + '=' + quoteLibpq(value.trimmed()));
    }
}

// A libpq keyword string: key = value pairs separated by blanks, values optionally in single
// quotes with backslash escapes.
bool parseKeywordString(const QString& text, PgConnection* pg) {
    // Reads a key, optional blanks, '=', optional blanks, then a quoted or bare value; e.g.
    // "host=a port = 5433 password='x y'" gives host a, port 5433 and password "x y". Returns
    // false for a key without '=', for an unclosed quote and for text holding no pair.
    qsizetype i = 0;
    const qsizetype n = text.size();
    bool any = false;
    while (i < n) {
        while (i < n && text[i].isSpace()) ++i;
        if (i >= n) break;
        const qsizetype keyStart = i;
        while (i < n && text[i] != '=' && !text[i].isSpace()) ++i;
        const QString key = text.mid(keyStart, i - keyStart);
        while (i < n && text[i].isSpace()) ++i;
        if (i >= n || text[i] != '=') return false;
        ++i;
        while (i < n && text[i].isSpace()) ++i;
        QString value;
        if (i < n && text[i] == '\'') {
            ++i;
            bool closed = false;
            while (i < n) {
                // Inside quotes a backslash takes the next character literally, so \' adds a quote
                // instead of closing the value.
                if (text[i] == '\\' && i + 1 < n) {
                    value += text[i + 1];
                    i += 2;
                } else if (text[i] == '\'') {
                    ++i;
                    closed = true;
                    break;
                } else {
                    value += text[i++];
                }
            }
            if (!closed) return false;
        } else {
            while (i < n && !text[i].isSpace()) {
                // In a bare value a backslash likewise escapes the next character, a blank
                // included.
                if (text[i] == '\\' && i + 1 < n) ++i;
                value += text[i++];
            }
        }
        setPgValue(pg, key, value);
        any = true;
    }
    return any;
}

// Picks the form by its shape: a postgres URL first, then any text holding ';' as the older
// Key=Value;... form, otherwise the libpq keyword form.
bool parsePgConnection(const QString& text, PgConnection* pg) {
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(QLatin1String("postgresql://")) ||
        trimmed.startsWith(QLatin1String("postgres://"))) {
        const QUrl url(trimmed);
        if (!url.isValid()) return false;
        pg->host = url.host();
        // QUrl reports -1 when no port is written, which leaves port empty, so openPostgres passes
        // -1 to the driver.
        if (url.port() > 0) pg->port = QString::number(url.port());
        pg->user = url.userName();
        pg->password = url.password();
        // Drops the leading '/' of the path, e.g. "/progress" gives "progress".
        pg->dbname = url.path().mid(1);
        const QUrlQuery query(url);
        // Query items such as ?sslmode=require go through the same key handling.
        for (const auto& item : query.queryItems(QUrl::FullyDecoded))
            setPgValue(pg, item.first, item.second);
        return true;
    }
    if (trimmed.contains(';')) {
        bool any = false;
        for (const QString& pair : trimmed.split(';', Qt::SkipEmptyParts)) {
            const qsizetype eq = pair.indexOf('=');
            // Pairs without a key are skipped; the result is false only when no pair had one.
            if (eq <= 0) continue;
            setPgValue(pg, pair.left(eq), pair.mid(eq + 1));
            any = true;
        }
        return any;
    }
    return parseKeywordString(trimmed, pg);
}

// Finds the file in a "Data Source=..." pair, with the key matched in any letter case, or takes
// the whole string as a path when it holds no '='. Backslashes become slashes: "Data
// Source=db\prog.db;Version=3" gives "db/prog.db". Anything else gives an empty name, which
// openSqlite reports as unconfigured.
QString sqliteFileOf(const QString& connection) {
    for (const QString& pair : connection.split(';', Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf('=');
        if (eq < 0) continue;
        if (pair.left(eq).trimmed().compare(QLatin1String("DATA SOURCE"), Qt::CaseInsensitive) ==
            0) {
            QString file = pair.mid(eq + 1).trimmed();
            file.replace('\\', '/');
            return file;
        }
    }
    if (!connection.contains('=')) {
        QString file = connection.trimmed();
        file.replace('\\', '/');
        return file;
    }
    return {};
}

// The first bytes of every SQLite 3 database file.
bool hasSqliteHeader(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return false;
    // A file shorter than 16 bytes reads short and fails the comparison.
    return f.read(16) == QByteArray("SQLite format 3\0", 16);
}

QString newerSchemaText(int found, int known) {
    return QStringLiteral("The database was made by a newer version of Varnolt (schema version "
                          "%1; this version knows up to %2). It was left unchanged.")
        .arg(found)
        .arg(known);
}

}  // namespace

// ---- SqlRows -------------------------------------------------------------------------------------

QVariant SqlRows::value(int row, int column) const {
    // Out-of-range positions give an invalid QVariant, which every reader below treats like NULL
    // and answers with its default.
    if (row < 0 || row >= rows.size() || column < 0 || column >= rows[row].size()) return {};
    return rows[row][column];
}

bool SqlRows::isNull(int row, int column) const {
    const QVariant v = value(row, column);
    return !v.isValid() || v.isNull();
}

// Reals are truncated toward zero, 3.9 to 3 and -3.9 to -3, and NaN or infinity gives the default.
// Other values go through their trimmed text, so " 42 " reads 42, but the text "4.5" gives the
// default.
qint64 SqlRows::int64(int row, int column, qint64 defaultValue) const {
    const QVariant v = value(row, column);
    if (!v.isValid() || v.isNull()) return defaultValue;
    switch (v.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float: {
            const double d = v.toDouble();
            if (!std::isfinite(d)) return defaultValue;
            return qint64(std::trunc(d));
        }
        default: {
            bool ok = false;
            const qint64 value = v.toString().trimmed().toLongLong(&ok);
            return ok ? value : defaultValue;
        }
    }
}

// A value outside the int range, e.g. 3000000000, gives the default rather than wrapping.
int SqlRows::integer(int row, int column, int defaultValue) const {
    const qint64 value = int64(row, column, qint64(defaultValue));
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return defaultValue;
    return int(value);
}

// Parsed from text for every type, so the text "2.5" and a stored 2.5 both read 2.5; text that
// does not parse gives the default.
double SqlRows::real(int row, int column, double defaultValue) const {
    const QVariant v = value(row, column);
    if (!v.isValid() || v.isNull()) return defaultValue;
    bool ok = false;
    const double value = v.toString().trimmed().toDouble(&ok);
    return ok ? value : defaultValue;
}

QString SqlRows::text(int row, int column) const {
    const QVariant v = value(row, column);
    if (!v.isValid() || v.isNull()) return {};
    return v.toString();
}

// Native date-times pass through and dates become the start of their day. Text has its space
// turned into 'T' so the "yyyy-MM-dd HH:mm:ss" form parses as ISO, tried with milliseconds,
// without them, and then to the minute; text that still fails gives an invalid QDateTime.
QDateTime SqlRows::dateTime(int row, int column) const {
    const QVariant v = value(row, column);
    if (!v.isValid() || v.isNull()) return {};
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime();
    if (v.typeId() == QMetaType::QDate) return v.toDate().startOfDay();
    QString text = v.toString().trimmed();
    if (text.isEmpty()) return {};
    text.replace(' ', 'T');
    QDateTime when = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!when.isValid()) when = QDateTime::fromString(text, Qt::ISODate);
    if (!when.isValid()) when = QDateTime::fromString(text, QStringLiteral("yyyy-MM-ddTHH:mm"));
    return when;
}

// Names compare without letter case, since PostgreSQL reports unquoted names in lower case while
// SQLite keeps them as written; -1 when absent.
int SqlRows::columnIndex(const QString& name) const {
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// ---- connection ---------------------------------------------------------------------------------

Database::Database(const QString& connectionName) : m_name(connectionName) {}

// Closes first, so removeDatabase finds no open connection under this name.
Database::~Database() {
    disconnect();
    if (QSqlDatabase::contains(m_name)) QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase Database::connection() const {
    // The false argument fetches the registered connection without trying to open it; an
    // unregistered name gives an invalid QSqlDatabase, on which statements fail.
    return QSqlDatabase::contains(m_name) ? QSqlDatabase::database(m_name, false) : QSqlDatabase();
}

bool Database::isOpen() const {
    return QSqlDatabase::contains(m_name) && QSqlDatabase::database(m_name, false).isOpen();
}

void Database::disconnect() {
    // The inner scope drops the local handle before returning, so no copy outlives the close; the
    // transaction state is reset too, so a transaction cut short here is not carried into the next
    // connection.
    if (!QSqlDatabase::contains(m_name)) return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen()) db.close();
    }
    m_transactionDepth = 0;
    m_rollbackOnly = false;
}

// Starts from a closed connection with error and features cleared; the backend follows location,
// and success is reported only once afterOpen has brought the schema up to date.
bool Database::connectTo(ProgressLocation location, const QString& connection,
                             bool createMissing) {
    disconnect();
    m_connectError.clear();
    m_features = {};
    const bool ok = location == ProgressLocation::Server
                        ? openPostgres(connection)
                        : openSqlite(connection, createMissing);
    return ok && afterOpen();
}

// Records the reason for callers and closes whatever was half-opened; the log entry is written
// only while tracing is on.
bool Database::failConnect(const QString& reason) {
    m_connectError = reason;
    disconnect();
    if (m_traceStatements) writeErrorLog(reason);
    return false;
}

bool Database::openSqlite(const QString& connection, bool createMissing) {
    m_dialect = SqlDialect::Sqlite;
    const QString file = sqliteFileOf(connection);
    if (file.isEmpty()) return failConnect(QStringLiteral("No database file is configured."));
    const QFileInfo info(file);
    if (!info.exists() && !createMissing)
        return failConnect(QStringLiteral("Database ") + file + QStringLiteral(" not found"));
    // An empty file is a new database; anything else must be one SQLite wrote, or opening it
    // would risk having SQLite treat foreign bytes as a database.
    if (info.exists() && info.size() > 0 && !hasSqliteHeader(file))
        return failConnect(QStringLiteral("The database ") + file +
                           QStringLiteral(" is damaged or is not a database. It was left "
                                          "unchanged."));

    // A name registered earlier with the other driver is dropped, since a registered name keeps
    // its driver.
    if (QSqlDatabase::contains(m_name) &&
        QSqlDatabase::database(m_name, false).driverName() != QLatin1String("QSQLITE"))
        QSqlDatabase::removeDatabase(m_name);
    QSqlDatabase db = QSqlDatabase::contains(m_name) ? QSqlDatabase::database(m_name, false)
                                                   : QSqlDatabase::addDatabase("QSQLITE", m_name);
    if (!db.isValid())
        return failConnect(QStringLiteral("The SQLite driver of Qt is not installed."));
    db.setDatabaseName(file);
    // Lets a statement wait up to 5000 ms for a lock held by another program before it fails as
    // busy.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open())
        return failConnect(QStringLiteral("The database ") + file +
                           QStringLiteral(" cannot be opened: ") + db.lastError().text());
    // Without the Unicode UPPER, case-insensitive look-ups would compare differently than on
    // PostgreSQL, so the database is refused.
    if (!registerSqliteFunctions(db))
        return failConnect(QStringLiteral("The database ") + file +
                           QStringLiteral(" cannot be prepared for use."));
    // A damaged file often opens; the first read tells.
    {
        QSqlQuery probe(db);
        if (!probe.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"))) {
            const QString why = probe.lastError().databaseText();
            probe.finish();
            return failConnect(QStringLiteral("The database ") + file +
                               QStringLiteral(" is damaged or is not a database (") + why +
                               QStringLiteral("). It was left unchanged."));
        }
    }
    QSqlQuery pragma(db);
    // SQLite leaves foreign-key checks off for each new connection, so they are switched on after
    // every open.
    pragma.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    return true;
}

bool Database::openPostgres(const QString& connection) {
    m_dialect = SqlDialect::Postgres;
    PgConnection pg;
    if (!parsePgConnection(connection, &pg))
        return failConnect(QStringLiteral("The progress database's connection string cannot be "
                                          "read."));
    if (QSqlDatabase::contains(m_name) &&
        QSqlDatabase::database(m_name, false).driverName() != QLatin1String("QPSQL"))
        QSqlDatabase::removeDatabase(m_name);
    QSqlDatabase db = QSqlDatabase::contains(m_name) ? QSqlDatabase::database(m_name, false)
                                                   : QSqlDatabase::addDatabase("QPSQL", m_name);
    if (!db.isValid())
        return failConnect(QStringLiteral("The PostgreSQL driver of Qt is not installed."));
    db.setHostName(pg.host);
    db.setDatabaseName(pg.dbname);
    db.setUserName(pg.user);
    db.setPassword(pg.password);
    bool portOk = false;
    const int port = pg.port.toInt(&portOk);
    // A missing or non-numeric port gives -1, Qt's value for no explicit port.
    db.setPort(portOk ? port : -1);
    QStringList options = pg.options;
    // A connect_timeout written in the string wins; otherwise opening gives up after 10 seconds.
    if (!pg.options.join(' ').contains(QLatin1String("connect_timeout=")))
        options.append(QStringLiteral("connect_timeout=10"));
    db.setConnectOptions(options.join(' '));
    const bool opened = db.open();
    // The password is needed only to open; it is not kept in the connection's settings.
    db.setPassword(QString());
    if (!opened) {
        QString why = db.lastError().databaseText().trimmed();
        // The driver's message may echo the connection details, so the password is masked before
        // the text is stored or logged.
        if (!pg.password.isEmpty()) why.replace(pg.password, QStringLiteral("****"));
        return failConnect(QStringLiteral("The progress database cannot be reached: ") + why);
    }
    QSqlQuery setup(db);
    // Keeps server notices below WARNING out of the driver's messages.
    setup.exec(QStringLiteral("SET client_min_messages = WARNING"));
    return true;
}

// Runs only after a successful open; on failure the reason survives the disconnect that closes the
// connection.
bool Database::afterOpen() {
    if (!upgradeSchema() || !DatabaseSchema::ensureScoreKeys(*this, &m_connectError)) {
        const QString reason = m_connectError;
        disconnect();
        m_connectError = reason;
        return false;
    }
    return true;
}

// ---- schema -------------------------------------------------------------------------------------

bool Database::hasTable(const QString& table) {
    // UPPER on both sides makes the name match whatever its case, since PostgreSQL stores unquoted
    // names in lower case and SQLite keeps them as written.
    const QString sql =
        m_dialect == SqlDialect::Sqlite
            ? QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND "
                             "UPPER(name) = UPPER(?)")
            : QStringLiteral("SELECT table_name FROM information_schema.tables WHERE "
                             "table_schema = current_schema() AND UPPER(table_name) = UPPER(?)");
    const SqlRows rows = query(sql, {table});
    return rows.ok && !rows.isEmpty();
}

bool Database::hasColumn(const QString& table, const QString& column) {
    if (m_dialect == SqlDialect::Sqlite) {
        if (!isIdentifier(table)) return false;
        const SqlRows rows = query(QStringLiteral("SELECT name FROM pragma_table_info(?) WHERE "
                                                   "UPPER(name) = UPPER(?)"),
                                    {table, column});
        return rows.ok && !rows.isEmpty();
    }
    const SqlRows rows = query(
        QStringLiteral("SELECT column_name FROM information_schema.columns WHERE table_schema = "
                       "current_schema() AND UPPER(table_name) = UPPER(?) AND UPPER(column_name) "
                       "= UPPER(?)"),
        {table, column});
    return rows.ok && !rows.isEmpty();
}

// -1 means unreadable (closed or failed), 0 a database without SCHEMA_VERSION, and any other value
// the highest version recorded there.
int Database::readSchemaVersion() {
    if (!isOpen()) return -1;
    const QString sql =
        m_dialect == SqlDialect::Sqlite
            ? QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND "
                             "UPPER(name) = 'SCHEMA_VERSION'")
            : QStringLiteral("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema "
                             "= current_schema() AND UPPER(table_name) = 'SCHEMA_VERSION'");
    const SqlRows exists = query(sql);
    if (!exists.ok) return -1;
    if (exists.firstInt(0) == 0) return 0;
    const SqlRows version = query(QStringLiteral("SELECT MAX(SCV_VERSION) FROM SCHEMA_VERSION"));
    if (!version.ok) return -1;
    return version.firstInt(0);
}

bool Database::upgradeSchema() {
    // A current database needs no lock (and may be read-only).
    const int found = readSchemaVersion();
    if (found == kSchemaVersion) return true;
    if (found > kSchemaVersion) {
        m_connectError = newerSchemaText(found, kSchemaVersion);
        return false;
    }
    // Two programs may meet an old database at once: the first to take the write lock upgrades,
    // the other finds the work done when it gets the lock.
    if (!beginTransaction()) {
        m_connectError = QStringLiteral("The database cannot be locked for its schema check.");
        return false;
    }
    // Serialises upgrades between PostgreSQL clients, whose BEGIN takes no lock by itself; the
    // lock is released when the transaction ends.
    if (m_dialect == SqlDialect::Postgres)
        query(QStringLiteral("SELECT pg_advisory_xact_lock(7271001)"));
    // Read again under the lock, since another program may have upgraded between the first read
    // and the lock.
    const int version = readSchemaVersion();
    if (version < 0) {
        rollback();
        m_connectError = QStringLiteral("The schema version of the database cannot be read.");
        return false;
    }
    if (version > kSchemaVersion) {
        rollback();
        m_connectError = newerSchemaText(version, kSchemaVersion);
        return false;
    }
    // Applies the steps newer than the stored version up to kSchemaVersion and rewrites the single
    // version row after each: from version 2 with 4 known, the steps to 3 and 4 run, and a step to
    // 5 ends the loop.
    for (const DatabaseSchema::UpgradeStep& step : DatabaseSchema::upgradeSteps()) {
        if (step.toVersion <= version) continue;
        if (step.toVersion > kSchemaVersion) break;
        if (!step.apply(*this) ||
            !command(QStringLiteral("DELETE FROM SCHEMA_VERSION")) ||
            !command(QStringLiteral("INSERT INTO SCHEMA_VERSION (SCV_VERSION) VALUES (?)"),
                     {step.toVersion})) {
            // The failing statement's text is saved before the rollback can overwrite it.
            const QString why = m_lastErrorText;
            rollback();
            m_connectError = QStringLiteral("The database could not be brought to schema version "
                                          "%1; it was left unchanged (%2).")
                               .arg(step.toVersion)
                               .arg(why);
            return false;
        }
    }
    // All steps commit together, so a failure anywhere leaves the old version in place.
    if (!commit()) {
        m_connectError = QStringLiteral("The schema upgrade of the database could not be saved; "
                                      "it was left unchanged.");
        return false;
    }
    return true;
}

// Each flag is probed only for the edition that uses it and otherwise stays at its default; units
// mode also needs an open connection, and it raises the theme level count from 3 to 4.
void Database::detectSchemaFeatures(Edition edition) {
    DatabaseFeatures found;
    if (edition == Edition::PellucanIndia) {
        found.unitsTable = hasTable(QStringLiteral("UNITS"));
        found.themeUnitColumn = hasColumn(QStringLiteral("THEMES"), QStringLiteral("THM_UNIT_ID"));
    }
    if (edition == Edition::PellucanChina) {
        found.userLogTable = hasTable(QStringLiteral("USERLOG"));
        found.userLevelColumn = hasColumn(QStringLiteral("USERS"), QStringLiteral("USR_LEVEL"));
        found.userLevelCount = 5;
    }
    found.unitsMode = edition == Edition::PellucanIndia && isOpen();
    found.themeLevelCount = found.unitsMode ? 4 : 3;
    m_features = found;
}

// ---- statements ---------------------------------------------------------------------------------

void Database::trace(qint64 elapsedNs, const QString& sql) {
    if (!m_traceStatements) return;
    // Nanoseconds are rounded to the nearest millisecond: 1499999 ns logs 1 ms and 1500000 ns logs
    // 2.
    const qint64 ms = (elapsedNs + 500000) / 1000000;
    writeTrace(QString::number(ms) + QStringLiteral("ms: ") + sql, true);
}

void Database::noteFailure(const QString& sql, const QString& what, const QSqlError& error) {
    m_lastFailed = true;
    m_lastErrorText = error.text();
    // The statement holds placeholders, never values; the driver's message may quote values
    // and is therefore not written.
    if (m_traceStatements) writeErrorLog(what + sql);
}

bool Database::prepareAndRun(QSqlQuery& query, const QString& sql, const QVariantList& params) {
    // Forward-only, since rows are read once, in order, and copied out.
    query.setForwardOnly(true);
    // A statement without parameters carries no outside value; it runs as it is, which is also
    // the only way PostgreSQL takes schema statements (they cannot be prepared).
    if (params.isEmpty()) return query.exec(sql);
    if (!query.prepare(sql)) return false;
    // Values bind by position, so the list order must follow the '?' marks in the text.
    for (int i = 0; i < params.size(); ++i) query.bindValue(i, params[i]);
    return query.exec();
}

// Each call first resets the last-failure fields, so they describe this statement alone; the whole
// result is copied into memory before returning.
SqlRows Database::query(const QString& sql, const QVariantList& params) {
    SqlRows result;
    m_lastFailed = false;
    m_lastErrorText.clear();
    if (!isOpen()) {
        m_lastFailed = true;
        m_lastErrorText = QStringLiteral("not connected");
        if (m_traceStatements) writeErrorLog(QStringLiteral("Unable to run ") + sql);
        return result;
    }
    QElapsedTimer timer;
    timer.start();
    QSqlQuery query(connection());
    bool ok = prepareAndRun(query, sql, params);
    if (ok) {
        const QSqlRecord record = query.record();
        // Column names are kept for columnIndex.
        for (int i = 0; i < record.count(); ++i) result.columns.append(record.fieldName(i));
        const int columns = record.count();
        while (query.next()) {
            QVariantList row;
            row.reserve(columns);
            for (int i = 0; i < columns; ++i) row.append(query.value(i));
            result.rows.append(std::move(row));
        }
        // A read that stops early is a failure, not a shorter list.
        if (query.lastError().isValid()) ok = false;
    }
    trace(timer.nsecsElapsed(), sql);
    if (!ok) {
        noteFailure(sql, QStringLiteral("Unable to run "), query.lastError());
        query.finish();
        // PostgreSQL refuses every further statement of a transaction after a failure; both
        // backends therefore end such a transaction with a rollback.
        if (inTransaction()) m_rollbackOnly = true;
        // A failure returns an empty SqlRows with ok false, so rows read before the error are
        // dropped too.
        return SqlRows{};
    }
    query.finish();
    result.ok = true;
    return result;
}

// rowsAffected, when given, stays 0 unless the statement ran.
bool Database::command(const QString& sql, const QVariantList& params, int* rowsAffected) {
    m_lastFailed = false;
    m_lastErrorText.clear();
    if (rowsAffected) *rowsAffected = 0;
    if (!isOpen()) {
        m_lastFailed = true;
        m_lastErrorText = QStringLiteral("not connected");
        if (m_traceStatements) writeErrorLog(sql);
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    QSqlQuery query(connection());
    const bool ok = prepareAndRun(query, sql, params);
    trace(timer.nsecsElapsed(), sql);
    if (!ok) {
        noteFailure(sql, QString(), query.lastError());
        query.finish();
        if (inTransaction()) m_rollbackOnly = true;
        return false;
    }
    // insertOrUpdate uses this count to tell apart an update that found no row.
    if (rowsAffected) *rowsAffected = query.numRowsAffected();
    query.finish();
    return true;
}

// Appends RETURNING idColumn to the INSERT, which both backends accept, and reads back the new
// row's key; -1 on any failure.
qint64 Database::insertReturningId(const QString& sql, const QVariantList& params,
                                       const QString& idColumn) {
    if (!isIdentifier(idColumn)) return -1;
    const SqlRows rows = query(sql + QStringLiteral(" RETURNING ") + idColumn, params);
    if (!rows.ok || rows.isEmpty()) {
        // A statement that ran but returned no row also marks the open transaction for rollback,
        // as a failed one would.
        if (inTransaction()) m_rollbackOnly = true;
        return -1;
    }
    return rows.int64(0, 0, -1);
}

// Builds INSERT ... ON CONFLICT on the key columns: the row is inserted, or, when the key exists,
// its value columns are overwritten with the new values. With no value columns the conflict does
// nothing and the existing row stays. Every name must be an identifier and the lists must pair up,
// or nothing runs.
bool Database::upsert(const QString& table, const QStringList& keyColumns,
                          const QVariantList& keyValues, const QStringList& valueColumns,
                          const QVariantList& values) {
    if (!isIdentifier(table) || keyColumns.isEmpty() || keyColumns.size() != keyValues.size() ||
        valueColumns.size() != values.size())
        return false;
    for (const QString& c : keyColumns + valueColumns)
        if (!isIdentifier(c)) return false;
    const QStringList columns = keyColumns + valueColumns;
    QStringList marks, updates;
    for (int i = 0; i < columns.size(); ++i) marks.append(QStringLiteral("?"));
    for (const QString& c : valueColumns) updates.append(c + QStringLiteral(" = excluded.") + c);
    // The same statement in both dialects: INSERT ... ON CONFLICT (key) DO UPDATE.
    QString sql = QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") +
                  columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                  marks.join(QStringLiteral(", ")) + QStringLiteral(") ON CONFLICT (") +
                  keyColumns.join(QStringLiteral(", ")) + QStringLiteral(") DO ");
    sql += updates.isEmpty() ? QStringLiteral("NOTHING")
                             : QStringLiteral("UPDATE SET ") + updates.join(QStringLiteral(", "));
    // Keys bind first, matching their place at the front of the column list.
    return command(sql, keyValues + values);
}

// An id below 0 inserts and writes the new key into id; otherwise the row with that id is updated.
// E.g. id 7 with no row 7 updates nothing and returns false rather than inserting.
bool Database::insertOrUpdate(const QString& table, const QString& idColumn,
                              const QStringList& columns, const QVariantList& values, int& id) {
    if (!isIdentifier(table) || !isIdentifier(idColumn) || columns.isEmpty() ||
        columns.size() != values.size())
        return false;
    for (const QString& c : columns)
        if (!isIdentifier(c)) return false;
    if (id < 0) {
        QStringList marks;
        for (int i = 0; i < columns.size(); ++i) marks.append(QStringLiteral("?"));
        const qint64 newId = insertReturningId(
            QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") +
                columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                marks.join(QStringLiteral(", ")) + QStringLiteral(")"),
            values, idColumn);
        if (newId < 0) return false;
        id = int(newId);
        return true;
    }
    QStringList sets;
    for (const QString& c : columns) sets.append(c + QStringLiteral(" = ?"));
    int rows = 0;
    return command(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") +
                       sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE (") + idColumn +
                       QStringLiteral(" = ?)"),
                   values + QVariantList{id}, &rows) &&
           rows > 0;
}

// ---- transactions -------------------------------------------------------------------------------

bool Database::rawExec(const QString& sql) {
    // Unlike command, it leaves the last-failure fields alone on success, which lets commit and
    // rollback keep an earlier reason.
    if (!isOpen()) return false;
    QSqlQuery query(connection());
    const bool ok = query.exec(sql);
    if (!ok) noteFailure(sql, QString(), query.lastError());
    query.finish();
    return ok;
}

// Only the outermost call issues BEGIN; inner calls only count depth, so nested runInTransaction
// calls share one database transaction.
bool Database::beginTransaction() {
    if (!isOpen()) return false;
    if (m_transactionDepth > 0) {
        ++m_transactionDepth;
        return true;
    }
    // SQLite: take the write lock at once, so a transaction that reads before it writes cannot
    // fail halfway on a lock another program holds.
    const QString begin = m_dialect == SqlDialect::Sqlite ? QStringLiteral("BEGIN IMMEDIATE")
                                                         : QStringLiteral("BEGIN");
    if (!rawExec(begin)) return false;
    m_transactionDepth = 1;
    m_rollbackOnly = false;
    return true;
}

bool Database::commit() {
    if (m_transactionDepth <= 0) return false;
    // An inner commit only counts down; it reports false once a failed statement or an inner
    // rollback has doomed the transaction, and the outermost commit then rolls back.
    if (--m_transactionDepth > 0) return !m_rollbackOnly;
    if (m_rollbackOnly) {
        rawExec(QStringLiteral("ROLLBACK"));
        m_rollbackOnly = false;
        return false;
    }
    if (rawExec(QStringLiteral("COMMIT"))) return true;
    // SQLite may already have rolled back (a full disk does that): the reason to report is the
    // COMMIT's, not the "no transaction is active" of the ROLLBACK after it.
    const QString why = m_lastErrorText;
    rawExec(QStringLiteral("ROLLBACK"));
    m_lastErrorText = why;
    return false;
}

// An inner rollback cannot undo part of the transaction, so it marks the whole for rollback at the
// outermost level.
void Database::rollback() {
    if (m_transactionDepth <= 0) return;
    if (--m_transactionDepth > 0) {
        m_rollbackOnly = true;
        return;
    }
    // Likewise a ROLLBACK after SQLite rolled back on its own keeps the failure that led here.
    const QString why = m_lastErrorText;
    if (!rawExec(QStringLiteral("ROLLBACK"))) m_lastErrorText = why;
    m_rollbackOnly = false;
}

// Commits only when work returns true; false or any exception rolls back. Nested inside another
// transaction it only moves the depth, so the outermost caller's commit decides.
bool Database::runInTransaction(const std::function<bool()>& work) {
    if (!beginTransaction()) return false;
    bool ok = false;
    try {
        ok = work();
    } catch (...) {
        ok = false;
    }
    if (!ok) {
        rollback();
        return false;
    }
    return commit();
}

// ---- dialect ------------------------------------------------------------------------------------

QString Database::roundedAvgSql(const QString& expr) const {
    // AVG gives a real number (SQLite) or an exact decimal (PostgreSQL); ROUND rounds halves
    // away from zero in both, which for scores of 0 to 100 is "halves up".
    return QStringLiteral(" CAST(ROUND(") + expr + QStringLiteral(") AS INTEGER) ");
}

// Both sides go through upperSql(), making the match ignore letter case; the placeholder sits at
// the end of the fragment, so its value binds after any '?' that comes before it.
QString Database::upperEqualsSql(const QString& column) const {
    return upperSql() + '(' + column + QStringLiteral(") = ") + upperSql() + QStringLiteral("(?)");
}

// A case-insensitive LIKE with '!' as the escape character, meant for a pattern from likePattern.
QString Database::likeSql(const QString& column) const {
    return upperSql() + '(' + column + QStringLiteral(") LIKE ") + upperSql() +
           QStringLiteral("(?) ESCAPE '!'");
}

// Prefixes '!', '%' and '_' with '!': "50%_off" becomes "50!%!_off".
QString Database::escapeLike(const QString& text) {
    QString out;
    out.reserve(text.size() + 4);
    for (const QChar c : text) {
        if (c == '!' || c == '%' || c == '_') out += '!';
        out += c;
    }
    return out;
}

// Escapes first, then adds the wildcards, so Contains on "50%" gives "%50!%%", which matches only
// a literal percent sign after 50.
QString Database::likePattern(const QString& text, LikeMode mode) {
    const QString escaped = escapeLike(text);
    switch (mode) {
        case LikeMode::BeginsWith:
            return escaped + '%';
        case LikeMode::Contains:
            return '%' + escaped + '%';
        case LikeMode::EndsWith:
            return '%' + escaped;
        case LikeMode::Exactly:
            break;
    }
    return escaped;
}

QString Database::limitSql(int count) const {
    // Negative counts become LIMIT 0, which returns no rows.
    return QStringLiteral(" LIMIT ") + QString::number(count < 0 ? 0 : count);
}

// Both forms give local time to whole seconds.
QString Database::nowSql() const {
    return m_dialect == SqlDialect::Sqlite
               ? QStringLiteral("strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime')")
               : QStringLiteral("LOCALTIMESTAMP(0)");
}

QString Database::scoreBandSql(const QString& column) const {
    const QString mark = QString::number(kPassMark);
    // 0 for NULL, 1 for at least kPassMark and 2 for below it; the ELSE covers any value that
    // neither comparison takes.
    return QStringLiteral("CASE WHEN %1 IS NULL THEN 0 WHEN %1 >= %2 THEN 1 WHEN %1 < %2 THEN 2 "
                          "ELSE 0 END")
        .arg(column, mark);
}

// An invalid time binds as a typed null date-time, so the column gets NULL. Milliseconds are
// dropped, not rounded: 750 ms past a second stays on that second.
QVariant Database::dateTimeValue(const QDateTime& when) {
    if (!when.isValid()) return QVariant(QMetaType(QMetaType::QDateTime));
    // Whole seconds, local time, without a zone: the same text in SQLite and the same
    // timestamp in PostgreSQL.
    const QDateTime seconds = when.addMSecs(-when.time().msec());
    return seconds.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

}  // namespace varnolt
