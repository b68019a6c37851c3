/*
 * Keeps each group's progress in a PostgreSQL schema and carries out one SOAP operation per
 * perform call. Each ProgressStore owns one named Qt database connection: ensureOpen opens it
 * lazily, and open also runs upgrade to create or check the tables. perform opens a transaction,
 * lets dispatch do the operation's work through Sql, turns the result into answer bytes with
 * writeResponse, and stores those bytes under the request's message id so that a repeated message
 * gets the same answer. Sql keeps prepared queries in m_prepared for the connection's life, and
 * every failure travels as a ServiceFault: Client for bad input, Server for database trouble.
 */
#include "ProgressStore.h"

#include "data/Passwords.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

namespace varnolt::server {

namespace {

// All tables live in this schema, and ensureOpen sets the search_path to it, so every statement
// here uses unqualified table names.
const QString kSchema = QStringLiteral("varnolt_progress");

// Version 1: users, classes, the latest score per item as the installations keep it, every
// phoneme score, log-ons, failure and sound-check reports, and the message ids already served.
const char* const kSchemaV1[] = {
    "CREATE TABLE users (group_id integer NOT NULL, user_id integer NOT NULL, name text NOT NULL,"
    " logon text NOT NULL, password_hash text NOT NULL, email text NOT NULL, male integer NOT NULL,"
    " accent text NOT NULL, nationality text NOT NULL, registration_id integer NOT NULL,"
    " PRIMARY KEY (group_id, user_id), UNIQUE (group_id, logon))",
    "CREATE TABLE classes (group_id integer NOT NULL, cls_id integer NOT NULL, name text NOT NULL,"
    " PRIMARY KEY (group_id, cls_id))",
    "CREATE TABLE user_classes (group_id integer NOT NULL, user_id integer NOT NULL,"
    " cls_id integer NOT NULL, PRIMARY KEY (group_id, user_id))",
    "CREATE TABLE theme_progress (group_id integer NOT NULL, user_id integer NOT NULL,"
    " theme_name text NOT NULL, item_name text NOT NULL, item_type integer NOT NULL,"
    " level integer NOT NULL, overall integer NOT NULL, pron integer NOT NULL,"
    " pitch integer NOT NULL, timing integer NOT NULL, loudness integer NOT NULL,"
    " registration_id integer NOT NULL, updated_at timestamptz NOT NULL DEFAULT now(),"
    " PRIMARY KEY (group_id, user_id, theme_name, item_name, item_type, level))",
    "CREATE TABLE assessment_progress (group_id integer NOT NULL, user_id integer NOT NULL,"
    " assessment_name text NOT NULL, item_index integer NOT NULL, overall integer NOT NULL,"
    " pron integer NOT NULL, pitch integer NOT NULL, timing integer NOT NULL,"
    " loudness integer NOT NULL, registration_id integer NOT NULL,"
    " updated_at timestamptz NOT NULL DEFAULT now(),"
    " PRIMARY KEY (group_id, user_id, assessment_name, item_index))",
    "CREATE TABLE lesson_progress (group_id integer NOT NULL, user_id integer NOT NULL,"
    " lesson_name text NOT NULL, lesson_type integer NOT NULL, phoneme integer NOT NULL,"
    " overall integer NOT NULL, pron integer NOT NULL, pitch integer NOT NULL,"
    " timing integer NOT NULL, loudness integer NOT NULL, registration_id integer NOT NULL,"
    " updated_at timestamptz NOT NULL DEFAULT now(),"
    " PRIMARY KEY (group_id, user_id, lesson_name, lesson_type, phoneme))",
    "CREATE TABLE phoneme_scores (score_id bigserial PRIMARY KEY, group_id integer NOT NULL,"
    " user_id integer NOT NULL, phoneme integer NOT NULL, vowel integer NOT NULL,"
    " pron integer NOT NULL, registration_id integer NOT NULL,"
    " received_at timestamptz NOT NULL DEFAULT now())",
    "CREATE INDEX phoneme_scores_user ON phoneme_scores (group_id, user_id)",
    "CREATE TABLE logons (usl_id serial PRIMARY KEY, group_id integer NOT NULL,"
    " user_id integer NOT NULL, registration_id integer NOT NULL,"
    " logon_at timestamptz NOT NULL DEFAULT now(), logoff_at timestamptz)",
    "CREATE INDEX logons_open ON logons (group_id, user_id) WHERE logoff_at IS NULL",
    "CREATE TABLE recording_failures (failure_id bigserial PRIMARY KEY,"
    " group_id integer NOT NULL, user_id integer NOT NULL, registration_id integer NOT NULL,"
    " theme_name text NOT NULL, theme_item text NOT NULL, min_db integer NOT NULL,"
    " max_db integer NOT NULL, record_ms integer NOT NULL, progress text NOT NULL,"
    " received_at timestamptz NOT NULL DEFAULT now())",
    "CREATE TABLE sound_checks (check_id bigserial PRIMARY KEY, group_id integer NOT NULL,"
    " user_id integer NOT NULL, registration_id integer NOT NULL, result text NOT NULL,"
    " received_at timestamptz NOT NULL DEFAULT now())",
    "CREATE TABLE messages (group_id integer NOT NULL, message_id text NOT NULL,"
    " answer bytea NOT NULL, received_at timestamptz NOT NULL DEFAULT now(),"
    " PRIMARY KEY (group_id, message_id))",
};

// Checked in perform before any transaction starts, which bounds the length of each message id the
// messages table keeps.
constexpr int kMaxMessageIdLength = 200;

// A Client fault thrown from anywhere in dispatch; perform catches it, rolls back, and may still
// answer a repeated message with the answer stored the first time.
[[noreturn]] void refuse(const QString& text) {
    throw ServiceFault{ServiceFault::Side::Client, text};
}

// The parameters of one request, read with the faults a bad value deserves.
class Args {
public:
    // Only a reference is kept, so an Args must not outlive the request it reads; dispatch and the
    // phoneme loop use it within one call.
    explicit Args(const SoapRequest& r) : m_r(r) {}
    // A missing or non-numeric value is refused and the fault quotes at most 40 characters of what
    // was sent. For example, nUserId="abc" gives the fault: nUserId must be a whole number, not
    // "abc".
    int integer(const char* name) const {
        const auto v = m_r.integer(QString::fromLatin1(name));
        if (!v)
            refuse(QStringLiteral("%1 must be a whole number, not \"%2\".")
                       .arg(QLatin1String(name), m_r.text(QString::fromLatin1(name)).left(40).simplified()));
        return *v;
    }
    // Never a null QString: that would reach the database as NULL instead of an empty text.
    QString text(const char* name) const {
        const QString t = m_r.text(QString::fromLatin1(name));
        return t.isNull() ? QStringLiteral("") : t;
    }
    const SoapRequest& request() const { return m_r; }

private:
    const SoapRequest& m_r;
};

// Runs statements through prepared queries that are kept for the connection's life: the
// driver otherwise prepares, runs and deallocates every statement, three round trips for one.
class Sql {
public:
    // The database handle is copied, but the cache is the store's own hash, so that hash must
    // outlive this Sql and outlives every statement it runs.
    Sql(QSqlDatabase db, QHash<QString, QSqlQuery>& prepared) : m_db(std::move(db)), m_prepared(prepared) {}

    QSqlQuery& run(const QString& sql, const QVariantList& values = {}) {
        // The SQL text itself is the cache key. Each distinct string gets its own prepared query,
        // including the ones built with arg, such as one DELETE per table in E2_DeleteUser.
        auto it = m_prepared.find(sql);
        if (it == m_prepared.end()) {
            QSqlQuery q(m_db);
            q.setForwardOnly(true);
            // A statement that will not prepare is never cached; fail throws before the insert.
            if (!q.prepare(sql)) fail(q.lastError().text());
            it = m_prepared.insert(sql, q);
        }
        QSqlQuery& q = *it;
        // finish releases the previous run's result set, so the cached query can be executed again
        // with new bindings.
        q.finish();
        // Binding is by position: the values must follow the order of the '?' placeholders in the
        // text.
        for (qsizetype i = 0; i < values.size(); ++i) q.bindValue(int(i), values[i]);
        if (!q.exec()) {
            const QString why = q.lastError().text();
            // A failed statement is dropped from the cache, so its next use prepares it afresh.
            // fail then throws, and perform rolls back the transaction.
            m_prepared.erase(it);
            fail(why);
        }
        // The reference points into m_prepared, so it stays valid only until the next run or rows
        // inserts into or erases from that hash. Callers read numRowsAffected from it at once.
        return q;
    }

    // The column count is read once from the result record, and each row is copied out. finish
    // then frees the cached query for its next use.
    QList<Row> rows(const QString& sql, const QVariantList& values) {
        QSqlQuery& q = run(sql, values);
        QList<Row> out;
        const int columns = q.record().count();
        while (q.next()) {
            Row row;
            for (int i = 0; i < columns; ++i) row.append(q.value(i));
            out.append(row);
        }
        q.finish();
        return out;
    }

    // Returns the first row or nullopt. It serves plain lookups and also INSERT ... RETURNING,
    // where no row means that nothing was inserted.
    std::optional<Row> row(const QString& sql, const QVariantList& values) {
        QList<Row> all = rows(sql, values);
        if (all.isEmpty()) return std::nullopt;
        return all.first();
    }

private:
    // The driver's text goes only to the log; the client always gets the same generic Server
    // fault.
    [[noreturn]] static void fail(const QString& why) {
        qWarning().noquote() << "database:" << why;
        throw ServiceFault{ServiceFault::Side::Server,
                           QStringLiteral("The progress database could not complete the request.")};
    }
    QSqlDatabase m_db;
    QHash<QString, QSqlQuery>& m_prepared;
};

// Integers come back from PostgreSQL as qlonglong; the answer writer wants int.
Row ints(Row row) {
    for (QVariant& v : row)
        if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) v = QVariant(v.toInt());
    return row;
}

// Applies the row conversion to every row of a result set.
QList<Row> ints(QList<Row> rows) {
    for (Row& r : rows) r = ints(r);
    return rows;
}

// Builds the integer-shaped result that dispatch returns for created ids, log-on ids and counts of
// closed log-ons.
SoapResult integerResult(int v) {
    SoapResult r;
    r.kind = SoapResult::Kind::Integer;
    r.integer = v;
    return r;
}

// Builds an array result. Its rows keep the column order of the SELECT that produced them.
SoapResult arrayResult(QList<Row> rows) {
    SoapResult r;
    r.kind = SoapResult::Kind::Array;
    r.rows = ints(std::move(rows));
    return r;
}

// Builds a single-structure result, used for one user's details.
SoapResult structResult(Row row) {
    SoapResult r;
    r.kind = SoapResult::Kind::Structure;
    r.row = ints(std::move(row));
    return r;
}

// The column order matters: dispatch reads logon at index 2 and password_hash at index 3 by
// position. The not-found structure for E2_ReturnUserDetails follows the same order, with -1 as
// the user id and the group last.
const QString kUserColumns = QStringLiteral(
    "user_id, name, logon, password_hash, email, male, accent, nationality, group_id");

}  // namespace

// The UUID makes each store's connection name unique, so every worker thread's store has a Qt
// connection of its own. Nothing is opened here.
ProgressStore::ProgressStore(QString connection, int passwordIterations)
    : m_connection(std::move(connection)),
      m_name(QStringLiteral("progress-") + QUuid::createUuid().toString(QUuid::WithoutBraces)),
      m_passwordIterations(passwordIterations) {}

// Prepared queries go first and the handle is scoped inside the braces, so that no QSqlQuery or
// QSqlDatabase still refers to the connection when removeDatabase runs; Qt warns when a connection
// in use is removed.
ProgressStore::~ProgressStore() {
    m_prepared.clear();
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isValid()) db.close();
    }
    if (QSqlDatabase::contains(m_name)) QSqlDatabase::removeDatabase(m_name);
}

// Splits the connection string on spaces into key=value pairs, so a value cannot hold a space. A
// pair with no '=' or a leading '=' is skipped, and unknown keys pass through as connect options.
// For example, "host=db dbname=p sslmode=require" sets host db and database p, with the options
// "sslmode=require;connect_timeout=10".
bool openConnection(QSqlDatabase& db, const QString& connection, QString* error) {
    QString password;
    QStringList options;
    for (const QString& pair : connection.split(' ', Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf('=');
        if (eq <= 0) continue;
        const QString key = pair.left(eq).trimmed();
        const QString value = pair.mid(eq + 1).trimmed();
        if (key == QLatin1String("host")) db.setHostName(value);
        else if (key == QLatin1String("port")) db.setPort(value.toInt());
        else if (key == QLatin1String("dbname")) db.setDatabaseName(value);
        else if (key == QLatin1String("user")) db.setUserName(value);
        else if (key == QLatin1String("password")) password = value;
        else options.append(key + '=' + value);
    }
    // A 10-second connect timeout applies unless the string names one, so an unreachable database
    // fails a request instead of holding up a worker.
    if (!connection.contains(QLatin1String("connect_timeout=")))
        options.append(QStringLiteral("connect_timeout=10"));
    db.setConnectOptions(options.join(';'));
    // The password is set only for the open and then cleared from the handle. If the open fails,
    // the password is masked out of the error text.
    db.setPassword(password);
    const bool opened = db.open();
    db.setPassword(QString());
    if (!opened) {
        QString why = db.lastError().databaseText().trimmed();
        if (!password.isEmpty()) why.replace(password, QStringLiteral("****"));
        *error = QStringLiteral("The progress database cannot be reached: ") + why;
    }
    return opened;
}

// If the named connection is already registered it is reused; otherwise it is added. addDatabase
// gives an invalid handle when the QPSQL driver cannot be loaded.
bool ProgressStore::ensureOpen(QString* error) {
    QSqlDatabase db = QSqlDatabase::contains(m_name) ? QSqlDatabase::database(m_name, false)
                                                     : QSqlDatabase::addDatabase("QPSQL", m_name);
    if (!db.isValid()) {
        *error = QStringLiteral("Qt's PostgreSQL driver (QPSQL) is not installed.");
        return false;
    }
    // An open connection returns at once and keeps its prepared queries. Only a fresh open clears
    // them, because prepared statements belong to the old session.
    if (db.isOpen()) return true;
    m_prepared.clear();
    if (!openConnection(db, m_connection, error)) return false;
    QSqlQuery setup(db);
    // The results of these two statements are not checked. Only the search_path below decides
    // success; the raised message level hides notices such as the one from an existing schema.
    setup.exec(QStringLiteral("SET client_min_messages = WARNING"));
    setup.exec(QStringLiteral("CREATE SCHEMA IF NOT EXISTS ") + kSchema);
    // On failure the connection is closed, so the next ensureOpen tries the whole setup again
    // instead of running statements in the wrong schema.
    if (!setup.exec(QStringLiteral("SET search_path TO ") + kSchema)) {
        *error = QStringLiteral("The schema %1 cannot be used: %2").arg(kSchema, setup.lastError().text());
        db.close();
        return false;
    }
    return true;
}

// The schema check runs only through open, on the main thread before the workers start. perform
// and the housekeeping call only ensureOpen.
bool ProgressStore::open(QString* error) {
    return ensureOpen(error) && upgrade(error);
}

// The whole upgrade is one transaction: a failure at any step rolls back and leaves the version
// unchanged.
bool ProgressStore::upgrade(QString* error) {
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    QSqlQuery q(db);
    if (!db.transaction()) {
        *error = QStringLiteral("The progress database refused a transaction: ") + db.lastError().text();
        return false;
    }
    auto failed = [&](const QString& what) {
        *error = what + QStringLiteral(": ") + q.lastError().text();
        db.rollback();
        return false;
    };
    if (!q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version (version integer NOT NULL)")))
        return failed(QStringLiteral("The schema version table cannot be made"));
    // Two servers starting on one database take turns here.
    if (!q.exec(QStringLiteral("LOCK TABLE schema_version IN EXCLUSIVE MODE")))
        return failed(QStringLiteral("The schema version table cannot be locked"));
    // MAX over an empty table yields one NULL row, which toInt turns into 0. So a new database
    // counts as version 0, as it does when no row comes back at all.
    if (!q.exec(QStringLiteral("SELECT MAX(version) FROM schema_version")))
        return failed(QStringLiteral("The schema version cannot be read"));
    const int found = q.next() ? q.value(0).toInt() : 0;
    // A database written by a newer server is refused rather than used with tables this code may
    // not match.
    if (found > kSchemaVersion) {
        db.rollback();
        *error = QStringLiteral("The progress database has schema version %1; this server knows "
                                "versions up to %2. Use a newer server.")
                     .arg(found)
                     .arg(kSchemaVersion);
        return false;
    }
    // Only version 0 creates the tables. Each statement is a plain CREATE, so it would fail if the
    // table already existed without a recorded version.
    if (found < 1) {
        for (const char* statement : kSchemaV1)
            if (!q.exec(QString::fromLatin1(statement)))
                return failed(QStringLiteral("The progress tables cannot be made"));
    }
    if (found < kSchemaVersion) {
        // The delete and the insert keep schema_version at exactly one row, the current version.
        // The delete's own result is not checked.
        q.exec(QStringLiteral("DELETE FROM schema_version"));
        q.prepare(QStringLiteral("INSERT INTO schema_version (version) VALUES (?)"));
        q.addBindValue(kSchemaVersion);
        if (!q.exec()) return failed(QStringLiteral("The schema version cannot be stored"));
    }
    // failed also rolls back when the commit fails, and reports the last query's error text.
    if (!db.commit()) return failed(QStringLiteral("The schema cannot be committed"));
    if (found < kSchemaVersion)
        qInfo().noquote() << "database: schema brought from version" << found << "to" << kSchemaVersion;
    return true;
}

// Returns the number of ids removed, or -1 when the database cannot be reached or the delete
// fails. It runs without an explicit transaction, so the delete commits on its own. For example,
// days = 90 removes ids received more than 90 days before now().
int ProgressStore::forgetMessagesOlderThan(int days) {
    QString error;
    if (!ensureOpen(&error)) return -1;
    QSqlQuery q(QSqlDatabase::database(m_name, false));
    q.prepare(QStringLiteral("DELETE FROM messages WHERE received_at < now() - make_interval(days => ?)"));
    q.addBindValue(days);
    if (!q.exec()) {
        qWarning().noquote() << "database:" << q.lastError().text();
        return -1;
    }
    return q.numRowsAffected();
}

// A connection that was closed, including one closed after a failed ping below, is reopened here
// at the start of the next request.
QByteArray ProgressStore::perform(const Operation& op, const SoapRequest& request, int group) {
    QString error;
    if (!ensureOpen(&error)) {
        qWarning().noquote() << "database:" << error;
        throw ServiceFault{ServiceFault::Side::Server,
                           QStringLiteral("The progress database is not reachable at the moment.")};
    }
    // Refused before the transaction begins, so there is nothing to roll back.
    if (request.messageId.size() > kMaxMessageIdLength)
        refuse(QStringLiteral("The message id is longer than %1 characters.").arg(kMaxMessageIdLength));
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    if (!db.transaction())
        throw ServiceFault{ServiceFault::Side::Server,
                           QStringLiteral("The progress database refused a transaction.")};
    Sql sql(db, m_prepared);
    // A request without a message id is never deduplicated. Otherwise this looks up the answer
    // stored for the same group and id.
    auto answeredBefore = [&]() -> std::optional<QByteArray> {
        if (request.messageId.isEmpty()) return std::nullopt;
        const auto seen = sql.row(QStringLiteral("SELECT answer FROM messages WHERE group_id = ? AND message_id = ?"),
                                  {group, request.messageId});
        if (!seen) return std::nullopt;
        return seen->value(0).toByteArray();
    };
    try {
        // The answer is built before the id is claimed, so the bytes stored under the id are
        // exactly the bytes returned. A fault from dispatch or writeResponse goes to the catch
        // below with nothing claimed.
        const QByteArray answer = writeResponse(op, dispatch(op, request, group));
        // The message id is claimed after the work, in the same transaction: a repeat finds it
        // taken, undoes its own work and answers as the first time did. The usual case, a new
        // message, costs no extra look-up.
        if (!request.messageId.isEmpty() &&
            !sql.row(QStringLiteral("INSERT INTO messages (group_id, message_id, answer) VALUES (?, ?, ?) "
                                    "ON CONFLICT DO NOTHING RETURNING 1"),
                     {group, request.messageId, answer})) {
            // RETURNING 1 gives no row on a conflict, meaning the id is taken. The rollback undoes
            // this run's work; the stored answer is then read outside any transaction. If that row
            // has since gone, this run's own answer is returned, though its work was undone.
            db.rollback();
            return answeredBefore().value_or(answer);
        }
        // A failed commit is a Server fault. The catch below then rolls back and pings the
        // connection.
        if (!db.commit())
            throw ServiceFault{ServiceFault::Side::Server,
                               QStringLiteral("The progress database could not store the request.")};
        return answer;
    } catch (const ServiceFault& f) {
        db.rollback();
        // A repeat that the first run made impossible (a retried create whose user now
        // exists) still gets the first answer.
        if (f.side == ServiceFault::Side::Client)
            if (auto before = answeredBefore()) return *before;
        if (f.side == ServiceFault::Side::Server) {
            // A connection the database dropped is opened again on the next request rather
            // than failing every request from now on.
            QSqlQuery ping(db);
            // A ping that fails means the connection itself is broken. Clearing the cache and
            // closing makes ensureOpen open a new session next time.
            if (!ping.exec(QStringLiteral("SELECT 1"))) {
                m_prepared.clear();
                db.close();
            }
        }
        // The original fault is rethrown unchanged, so its side and text reach the caller.
        throw;
    }
}

// Runs inside perform's transaction. Each branch either returns a result or throws through refuse,
// and the last line refuses any name that no branch matched.
SoapResult ProgressStore::dispatch(const Operation& op, const SoapRequest& request, int group) {
    const Args a(request);
    Sql sql(QSqlDatabase::database(m_name, false), m_prepared);
    const QString name = QString::fromLatin1(op.name);

    // Every operation but the log-out by log-on id names its group; it must be the caller's.
    if (name != QLatin1String("E2_ForceUserLogout")) {
        // E2_ForceUserLogout names no group; its own branch checks instead that the log-on row
        // belongs to the caller's group.
        const int asked = a.integer("nGroupId");
        if (asked != group)
            refuse(QStringLiteral("The key of group %1 gives no access to group %2.").arg(group).arg(asked));
    }
    auto userExists = [&](int user) {
        return sql.row(QStringLiteral("SELECT 1 FROM users WHERE group_id = ? AND user_id = ?"),
                       {group, user})
            .has_value();
    };
    auto userRow = [&](const QString& where, const QVariantList& values) {
        return sql.row(QStringLiteral("SELECT ") + kUserColumns + QStringLiteral(" FROM users WHERE ") + where,
                       values);
    };

    if (name == QLatin1String("E2_CreateUser") || name == QLatin1String("E2_EditUser")) {
        const bool create = name == QLatin1String("E2_CreateUser");
        // User changes in one group take turns: ids are handed out as the group's highest + 1
        // and log-on names are checked before they are written.
        sql.row(QStringLiteral("SELECT pg_advisory_xact_lock(4201, ?)"), {group});
        // A user id of 0 or less means none was given: no existing row is looked up, an edit is
        // refused, and a create is handed the next free id.
        int user = a.integer("nUserId");
        const QString logon = a.text("strLogon");
        const QString password = a.text("strPassword");
        if (logon.trimmed().isEmpty()) refuse(QStringLiteral("A user needs a log-on name (strLogon)."));
        // Only a positive id looks up an existing user. The result decides between the update path
        // and the insert path below.
        const auto existing = user > 0 ? userRow(QStringLiteral("group_id = ? AND user_id = ?"), {group, user})
                                       : std::nullopt;
        // An edit must name a user this group already holds.
        if (!create && !existing)
            refuse(QStringLiteral("Group %1 has no user %2 to edit.").arg(group).arg(user));
        // Creating a user the server already holds under the same log-on (a retried create)
        // edits it instead of failing.
        if (create && existing && existing->value(2).toString() != logon)
            refuse(QStringLiteral("User id %1 already belongs to another log-on name in group %2.")
                       .arg(user)
                       .arg(group));
        // The user's own row is excluded only when it already exists. The value -1 matches no
        // user, because dispatch stores only positive ids: a given positive id, or MAX + 1.
        if (auto other = sql.row(QStringLiteral("SELECT user_id FROM users WHERE group_id = ? AND logon = ? "
                                                "AND user_id <> ?"),
                                 {group, logon, existing ? user : -1})) {
            refuse(QStringLiteral("The log-on name \"%1\" is already used in group %2.").arg(logon).arg(group));
        }
        // The stored hash sent back unchanged (an edit of details read from here) keeps the
        // password; an empty one keeps it too.
        QString hash;
        // For example, if an edit sends back the hash it read from E2_ReturnUserDetails, that hash
        // is stored again unchanged. Any other non-empty text is hashed as a new password.
        if (existing && (password.isEmpty() || password == existing->value(3).toString()))
            hash = existing->value(3).toString();
        else {
            // The configured iteration count is applied before every hash, so the cost follows the
            // server's setting.
            Passwords::setIterationsForTesting(m_passwordIterations);
            hash = Passwords::hash(password);
            // An empty hash is a Server fault: it must never be stored as a user's password.
            if (hash.isEmpty())
                throw ServiceFault{ServiceFault::Side::Server,
                                   QStringLiteral("No password hash could be made.")};
        }
        // The order matches the columns of the UPDATE and, after group and user, those of the
        // INSERT.
        const QVariantList details = {a.text("strName"), logon, hash, a.text("strEMail"),
                                      a.integer("nMale"), a.text("strAccent"),
                                      a.text("strNativeLanguage"), a.integer("nRegistrationId")};
        if (existing) {
            QVariantList values = details;
            values << group << user;
            sql.run(QStringLiteral("UPDATE users SET name = ?, logon = ?, password_hash = ?, email = ?, "
                                   "male = ?, accent = ?, nationality = ?, registration_id = ? "
                                   "WHERE group_id = ? AND user_id = ?"),
                    values);
            return integerResult(user);
        }
        // Under the advisory lock above, which is held until the transaction ends, two creates in
        // one group cannot pick the same MAX + 1. For example, ids 1, 2 and 5 give 6.
        if (user <= 0)
            user = sql.row(QStringLiteral("SELECT COALESCE(MAX(user_id), 0) + 1 FROM users WHERE group_id = ?"),
                           {group})
                       ->value(0)
                       .toInt();
        QVariantList values = {group, user};
        values << details;
        sql.run(QStringLiteral("INSERT INTO users (group_id, user_id, name, logon, password_hash, email, "
                               "male, accent, nationality, registration_id) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                values);
        return integerResult(user);
    }
    // Removes the user's rows from every table listed. Log-ons are closed rather than deleted, and
    // failure reports, sound checks and message ids stay. An unknown user is not an error.
    if (name == QLatin1String("E2_DeleteUser")) {
        const int user = a.integer("nUserId");
        for (const char* table : {"users", "user_classes", "theme_progress", "assessment_progress",
                                  "lesson_progress", "phoneme_scores"})
            sql.run(QStringLiteral("DELETE FROM %1 WHERE group_id = ? AND user_id = ?").arg(QLatin1String(table)),
                    {group, user});
        sql.run(QStringLiteral("UPDATE logons SET logoff_at = now() WHERE group_id = ? AND user_id = ? "
                               "AND logoff_at IS NULL"),
                {group, user});
        return {};
    }
    // Returns the new usl_id. The user is not checked for existence.
    if (name == QLatin1String("E2_UserLogon")) {
        const auto row = sql.row(QStringLiteral("INSERT INTO logons (group_id, user_id, registration_id) "
                                                "VALUES (?, ?, ?) RETURNING usl_id"),
                                 {group, a.integer("nUserId"), a.integer("nRegistrationId")});
        return integerResult(row->value(0).toInt());
    }
    // Returns how many open log-ons for this user and registration were closed; 0 when none were
    // open.
    if (name == QLatin1String("E2_UserLogoff")) {
        const QSqlQuery& q = sql.run(QStringLiteral("UPDATE logons SET logoff_at = now() WHERE group_id = ? "
                                                   "AND user_id = ? AND registration_id = ? AND logoff_at IS NULL"),
                                    {group, a.integer("nUserId"), a.integer("nRegistrationId")});
        return integerResult(q.numRowsAffected());
    }
    // One row per user, theme, item, type and level. A repeat overwrites the scores and
    // updated_at, so only the latest score is kept.
    if (name == QLatin1String("E2_AddUserThemeProgress")) {
        sql.run(QStringLiteral(
                    "INSERT INTO theme_progress (group_id, user_id, theme_name, item_name, item_type, level, "
                    "overall, pron, pitch, timing, loudness, registration_id) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                    "ON CONFLICT (group_id, user_id, theme_name, item_name, item_type, level) DO UPDATE SET "
                    "overall = EXCLUDED.overall, pron = EXCLUDED.pron, pitch = EXCLUDED.pitch, "
                    "timing = EXCLUDED.timing, loudness = EXCLUDED.loudness, "
                    "registration_id = EXCLUDED.registration_id, updated_at = now()"),
                {group, a.integer("nUserId"), a.text("strThemeName"), a.text("strItemName"),
                 a.integer("nTitType"), a.integer("nLevel"), a.integer("nOverall"), a.integer("nPron"),
                 a.integer("nPitch"), a.integer("nTiming"), a.integer("nLoudness"),
                 a.integer("nRegistrationId")});
        return {};
    }
    // Upsert keyed by user, lesson, lesson type and phoneme, keeping only the latest scores.
    if (name == QLatin1String("E2_AddUserSLProgress")) {
        sql.run(QStringLiteral(
                    "INSERT INTO lesson_progress (group_id, user_id, lesson_name, lesson_type, phoneme, "
                    "overall, pron, pitch, timing, loudness, registration_id) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                    "ON CONFLICT (group_id, user_id, lesson_name, lesson_type, phoneme) DO UPDATE SET "
                    "overall = EXCLUDED.overall, pron = EXCLUDED.pron, pitch = EXCLUDED.pitch, "
                    "timing = EXCLUDED.timing, loudness = EXCLUDED.loudness, "
                    "registration_id = EXCLUDED.registration_id, updated_at = now()"),
                {group, a.integer("nUserId"), a.text("strSolName"), a.integer("nSLTId"),
                 a.integer("nPhonemeVal"), a.integer("nOverall"), a.integer("nPron"), a.integer("nPitch"),
                 a.integer("nTiming"), a.integer("nLoudness"), a.integer("nRegistrationId")});
        return {};
    }
    // Upsert keyed by user, assessment and item index, keeping only the latest scores.
    if (name == QLatin1String("E2_AddUserAssessmentProgress")) {
        sql.run(QStringLiteral(
                    "INSERT INTO assessment_progress (group_id, user_id, assessment_name, item_index, "
                    "overall, pron, pitch, timing, loudness, registration_id) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                    "ON CONFLICT (group_id, user_id, assessment_name, item_index) DO UPDATE SET "
                    "overall = EXCLUDED.overall, pron = EXCLUDED.pron, pitch = EXCLUDED.pitch, "
                    "timing = EXCLUDED.timing, loudness = EXCLUDED.loudness, "
                    "registration_id = EXCLUDED.registration_id, updated_at = now()"),
                {group, a.integer("nUserId"), a.text("strAssName"), a.integer("nASIIndex"),
                 a.integer("nOverall"), a.integer("nPron"), a.integer("nPitch"), a.integer("nTiming"),
                 a.integer("nLoudness"), a.integer("nRegistrationId")});
        return {};
    }
    // Each array item's fields are wrapped in a temporary SoapRequest so that Args can read and
    // refuse them. One bad item faults the whole request and rolls back the items already
    // inserted; a missing aryResults inserts nothing.
    if (name == QLatin1String("E2_AddPhonemeScores")) {
        const int user = a.integer("nUserId");
        const int registration = a.integer("nRegistrationId");
        for (const auto& fields : request.arrays.value(QStringLiteral("aryResults"))) {
            SoapRequest item;
            item.values = fields;
            const Args f(item);
            sql.run(QStringLiteral("INSERT INTO phoneme_scores (group_id, user_id, phoneme, vowel, pron, "
                                   "registration_id) VALUES (?, ?, ?, ?, ?, ?)"),
                    {group, user, f.integer("nPhonemeVal"), f.integer("nVowel"), f.integer("nPron"),
                     registration});
        }
        return {};
    }
    // Appends one row per report. Repeats are kept apart only through the message id.
    if (name == QLatin1String("E2_RecordFailure")) {
        sql.run(QStringLiteral("INSERT INTO recording_failures (group_id, user_id, registration_id, theme_name, "
                               "theme_item, min_db, max_db, record_ms, progress) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {group, a.integer("nUserId"), a.integer("nRegistrationId"), a.text("strThemeName"),
                 a.text("srThemeItem"), a.integer("nMinDb"), a.integer("nMaxDB"), a.integer("nRecordMS"),
                 a.text("strProgress")});
        return {};
    }
    if (name == QLatin1String("E2_SoundWizardProgress")) {
        sql.run(QStringLiteral("INSERT INTO sound_checks (group_id, user_id, registration_id, result) "
                               "VALUES (?, ?, ?, ?)"),
                {group, a.integer("nUserId"), a.integer("nRegistrationId"), a.text("strResult")});
        return {};
    }
    // The two variants differ only in the key: the log-on name or the user id.
    if (name == QLatin1String("E2_ReturnUserDetails") || name == QLatin1String("E2_ReturnUserDetailsById")) {
        const auto row = name == QLatin1String("E2_ReturnUserDetails")
                             ? userRow(QStringLiteral("group_id = ? AND logon = ?"), {group, a.text("strLogon")})
                             : userRow(QStringLiteral("group_id = ? AND user_id = ?"),
                                       {group, a.integer("nUserId")});
        // An unknown user is an answer, not a failure: the log-on screen tells the learner.
        if (!row) return structResult({-1, QString(), QString(), QString(), QString(), 0, QString(), QString(), group});
        return structResult(*row);
    }
    // Rows follow kUserColumns, password hashes included, ordered by user id.
    if (name == QLatin1String("E2_ReturnUserDetailsByGroup")) {
        return arrayResult(sql.rows(QStringLiteral("SELECT ") + kUserColumns +
                                        QStringLiteral(" FROM users WHERE group_id = ? ORDER BY user_id"),
                                    {group}));
    }
    // The user must exist. A class id of 0 or less removes the user's class instead of setting
    // one.
    if (name == QLatin1String("E2_UpdateUserClass")) {
        const int user = a.integer("nUserId");
        const int cls = a.integer("nCLSId");
        if (!userExists(user)) refuse(QStringLiteral("Group %1 has no user %2.").arg(group).arg(user));
        if (cls <= 0) {
            sql.run(QStringLiteral("DELETE FROM user_classes WHERE group_id = ? AND user_id = ?"), {group, user});
            return {};
        }
        // A positive class id must name a class of this group.
        if (!sql.row(QStringLiteral("SELECT 1 FROM classes WHERE group_id = ? AND cls_id = ?"), {group, cls}))
            refuse(QStringLiteral("Group %1 has no class %2.").arg(group).arg(cls));
        // The primary key on group and user allows one class per user, so this replaces any
        // earlier assignment.
        sql.run(QStringLiteral("INSERT INTO user_classes (group_id, user_id, cls_id) VALUES (?, ?, ?) "
                               "ON CONFLICT (group_id, user_id) DO UPDATE SET cls_id = EXCLUDED.cls_id"),
                {group, user, cls});
        return {};
    }
    // The per-user reads return an empty array for an unknown user, not a fault.
    if (name == QLatin1String("E2_ReturnUserThemeProgress"))
        return arrayResult(sql.rows(QStringLiteral("SELECT theme_name, item_name, item_type, level, overall, pron, "
                                                   "pitch, timing, loudness FROM theme_progress WHERE group_id = ? "
                                                   "AND user_id = ? ORDER BY theme_name, level, item_name, item_type"),
                                    {group, a.integer("nUserId")}));
    if (name == QLatin1String("E2_ReturnUserAssessmentProgress"))
        return arrayResult(sql.rows(QStringLiteral("SELECT assessment_name, item_index, overall, pron, pitch, "
                                                   "timing, loudness FROM assessment_progress WHERE group_id = ? "
                                                   "AND user_id = ? ORDER BY assessment_name, item_index"),
                                    {group, a.integer("nUserId")}));
    if (name == QLatin1String("E2_ReturnUserSLProgress"))
        return arrayResult(sql.rows(QStringLiteral("SELECT lesson_name, lesson_type, overall, pron, pitch, timing, "
                                                   "loudness, phoneme FROM lesson_progress WHERE group_id = ? "
                                                   "AND user_id = ? ORDER BY lesson_name, lesson_type, phoneme"),
                                    {group, a.integer("nUserId")}));
    if (name == QLatin1String("E2_ReturnPhonemeScores"))
        return arrayResult(sql.rows(QStringLiteral("SELECT phoneme, vowel, pron FROM phoneme_scores "
                                                   "WHERE group_id = ? AND user_id = ? ORDER BY score_id"),
                                    {group, a.integer("nUserId")}));
    // The group-wide reads put user_id at a different position in each query. Callers must follow
    // each SELECT's own column order.
    if (name == QLatin1String("E2_ReturnGroupThemeProgress"))
        return arrayResult(sql.rows(QStringLiteral("SELECT theme_name, item_name, user_id, item_type, level, overall, "
                                                   "pron, pitch, timing, loudness FROM theme_progress "
                                                   "WHERE group_id = ? ORDER BY user_id, theme_name, level, "
                                                   "item_name, item_type"),
                                    {group}));
    if (name == QLatin1String("E2_ReturnGroupAssessmentProgress"))
        return arrayResult(sql.rows(QStringLiteral("SELECT assessment_name, user_id, item_index, overall, pron, "
                                                   "pitch, timing, loudness FROM assessment_progress "
                                                   "WHERE group_id = ? ORDER BY user_id, assessment_name, item_index"),
                                    {group}));
    if (name == QLatin1String("E2_ReturnGroupSLProgress"))
        return arrayResult(sql.rows(QStringLiteral("SELECT lesson_name, user_id, lesson_type, overall, pron, pitch, "
                                                   "timing, loudness, phoneme FROM lesson_progress "
                                                   "WHERE group_id = ? ORDER BY user_id, lesson_name, lesson_type, "
                                                   "phoneme"),
                                    {group}));
    if (name == QLatin1String("E2_ReturnGroupPhonemeScores"))
        return arrayResult(sql.rows(QStringLiteral("SELECT user_id, phoneme, vowel, pron FROM phoneme_scores "
                                                   "WHERE group_id = ? ORDER BY score_id"),
                                    {group}));
    if (name == QLatin1String("E2_ReturnGroupClasses"))
        return arrayResult(sql.rows(QStringLiteral("SELECT cls_id, name FROM classes WHERE group_id = ? "
                                                   "ORDER BY cls_id"),
                                    {group}));
    if (name == QLatin1String("E2_ReturnGroupUserClasses"))
        return arrayResult(sql.rows(QStringLiteral("SELECT user_id, cls_id FROM user_classes WHERE group_id = ? "
                                                   "ORDER BY user_id"),
                                    {group}));
    // edtType accepts either the names or the digits 0, 1 and 2. A create takes the next class id
    // as MAX + 1 under its own advisory lock and ignores nCLSId. An edit of an unknown class is
    // refused. A delete unassigns users first and is silent when the class does not exist.
    if (name == QLatin1String("E2_UpdateGroupClass")) {
        const QString type = a.text("edtType").trimmed();
        const int cls = a.integer("nCLSId");
        const QString className = a.text("strName");
        if (type == QLatin1String("edtCreate") || type == QLatin1String("0")) {
            if (className.trimmed().isEmpty()) refuse(QStringLiteral("A class needs a name (strName)."));
            sql.row(QStringLiteral("SELECT pg_advisory_xact_lock(4202, ?)"), {group});
            sql.run(QStringLiteral("INSERT INTO classes (group_id, cls_id, name) VALUES (?, (SELECT "
                                   "COALESCE(MAX(cls_id), 0) + 1 FROM classes WHERE group_id = ?), ?)"),
                    {group, group, className});
        } else if (type == QLatin1String("edtEdit") || type == QLatin1String("1")) {
            if (sql.run(QStringLiteral("UPDATE classes SET name = ? WHERE group_id = ? AND cls_id = ?"),
                        {className, group, cls})
                    .numRowsAffected() == 0)
                refuse(QStringLiteral("Group %1 has no class %2.").arg(group).arg(cls));
        } else if (type == QLatin1String("edtDelete") || type == QLatin1String("2")) {
            sql.run(QStringLiteral("DELETE FROM user_classes WHERE group_id = ? AND cls_id = ?"), {group, cls});
            sql.run(QStringLiteral("DELETE FROM classes WHERE group_id = ? AND cls_id = ?"), {group, cls});
        } else {
            refuse(QStringLiteral("edtType must be edtCreate, edtEdit or edtDelete, not \"%1\".").arg(type.left(40).simplified()));
        }
        return {};
    }
    // The LEFT JOIN keeps the open log-ons of users that no longer exist, with an empty name.
    // Log-on times are given as UTC text.
    if (name == QLatin1String("E2_ReturnCurrentUsersForLvw"))
        return arrayResult(sql.rows(
            QStringLiteral("SELECT l.usl_id, COALESCE(u.name, ''), "
                           "to_char(l.logon_at AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS') "
                           "FROM logons l LEFT JOIN users u ON u.group_id = l.group_id AND u.user_id = l.user_id "
                           "WHERE l.group_id = ? AND l.logoff_at IS NULL ORDER BY l.usl_id"),
            {group}));
    // An unknown usl_id passes the owner check, and the update then matches no row, so nothing
    // happens. The group condition in the update repeats the ownership rule.
    if (name == QLatin1String("E2_ForceUserLogout")) {
        const int logon = a.integer("nUSLId");
        const auto owner = sql.row(QStringLiteral("SELECT group_id FROM logons WHERE usl_id = ?"), {logon});
        if (owner && owner->value(0).toInt() != group)
            refuse(QStringLiteral("The key of group %1 gives no access to log-on %2.").arg(group).arg(logon));
        sql.run(QStringLiteral("UPDATE logons SET logoff_at = now() WHERE usl_id = ? AND group_id = ? "
                               "AND logoff_at IS NULL"),
                {logon, group});
        return {};
    }
    // Reached by any operation name that no branch above handles.
    refuse(QStringLiteral("The operation %1 is not served.").arg(name));
}

}  // namespace varnolt::server
