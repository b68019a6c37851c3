/*
 * Stores and reads learner records in the USERS table, plus their class and log-in rows, through
 * the shared Database. Every save variant goes through saveUser, which picks the password value
 * with storedPassword and then inserts, updates or deletes. The public variants differ in three
 * ways: whether the caller's id is written, whether class rows change in the same transaction, and
 * which server callbacks fire afterwards. The progress location, read through location(), decides
 * the password rule and whether a logon lookup goes to the server instead of the database.
 */
#include "data/UserRepository.h"

#include "data/ContentRepository.h"
#include "data/Passwords.h"
#include "data/RowMapping.h"

namespace varnolt {

using namespace rowmapping;

namespace {

// The selection order fixes the column indexes loadUser reads: these nine land at 0 to 8.
const char* const kUserColumns =
    "USR_ID, USR_NAME, USR_LOGON, USR_PASSWORD, USR_EMAIL, USR_MALE, USR_ACC_ID, USR_NAT_ID, "
    "USR_GRP_ID";
// Appended only when the database has the level column; its thirteen columns land at 9 to 21, and
// the leading comma lets it follow the base list directly.
const char* const kUserLevelColumns =
    ", USR_LEVEL, USR_LASTLOGIN, USR_STARTDATE, USR_LEVEL1_COUNT, USR_LEVEL1_TIME, "
    "USR_LEVEL2_COUNT, USR_LEVEL2_TIME, USR_LEVEL3_COUNT, USR_LEVEL3_TIME, USR_LEVEL4_COUNT, "
    "USR_LEVEL4_TIME, USR_LEVEL5_COUNT, USR_LEVEL5_TIME";

// Must stay in step with savedUserValues, value for value; USR_GRP_ID is not written by the saves.
const QStringList kSavedUserColumns = {"USR_NAME", "USR_LOGON",  "USR_PASSWORD", "USR_EMAIL",
                                       "USR_MALE", "USR_ACC_ID", "USR_NAT_ID"};

// The stored password takes the place of user.password, so the caller's typed text never reaches
// the table.
QVariantList savedUserValues(const User& user, const QString& storedPassword) {
    return {txt(user.name), txt(user.logon), storedPassword, txt(user.email),
            user.male,      user.accentId,   user.nationalityId};
}

}  // namespace

UserRepository::UserRepository(Database& database, ContentRepository& content, UserRules rules)
    : m_db(database), m_content(content), m_rules(std::move(rules)), m_location(m_rules.location) {}

// An explicit location from setLocation or the rules wins; otherwise the dialect decides, so WEB
// is reached only when set explicitly.
ProgressLocation UserRepository::location() const {
    if (m_location) return *m_location;
    return m_db.dialect() == SqlDialect::Postgres ? ProgressLocation::Server
                                                 : ProgressLocation::Home;
}

User UserRepository::loadUser(int userId) {
    const bool levels = m_db.features().userLevelColumn;
    QString sql = QStringLiteral("SELECT ") + kUserColumns;
    if (levels) sql += kUserLevelColumns;
    sql += QStringLiteral(" FROM USERS WHERE (USR_ID = ?)");
    const SqlRows r = m_db.query(sql, {userId});
    User user;
    // A failed query and a missing row both give a default User, whose id marks it absent.
    if (!r.ok || r.isEmpty()) return user;
    user.id = r.integer(0, 0);
    user.name = r.text(0, 1);
    user.logon = r.text(0, 2);
    user.password = r.text(0, 3);
    user.email = r.text(0, 4);
    user.male = r.integer(0, 5, 0);
    user.accentId = r.integer(0, 6);
    user.nationalityId = r.integer(0, 7);
    user.groupId = r.integer(0, 8, 0);
    if (levels) {
        user.level = r.integer(0, 9, 0);
        user.lastLogin = r.dateTime(0, 10);
        user.startDate = r.dateTime(0, 11);
        // Each level reads a count and time pair: level index 4 reads columns 20 and 21, the
        // USR_LEVEL5 pair.
        for (int level = 0; level < 5; ++level) {
            user.levels[level].count = r.integer(0, 12 + 2 * level, 0);
            user.levels[level].time = r.integer(0, 13 + 2 * level, 0);
        }
    }
    return user;
}

User UserRepository::loadUserByLogon(const QString& logon) {
    // WEB learners are never looked up locally; without a getServerUser callback the result is an
    // empty User.
    if (location() == ProgressLocation::Web) {
        if (!server.getServerUser) return User{};
        return server.getServerUser(m_rules.group, logon);
    }
    const int id =
        m_db.query("SELECT USR_ID FROM USERS WHERE USR_LOGON = ?", {txt(logon)}).firstInt(-1);
    return id < 0 ? User{} : loadUser(id);
}

QueryResult<QString> UserRepository::listLogons() {
    return textRows(m_db.query("SELECT USR_LOGON FROM USERS ORDER BY USR_LOGON"));
}

int UserRepository::countUsers() {
    return m_db.query("SELECT COUNT(USR_ID) FROM USERS").firstInt(-1);
}

QueryResult<UserListRow> UserRepository::listUsersWithAccentAndLanguage() {
    // Inner joins leave out users whose accent or nationality row is missing; ordering by id after
    // name keeps learners with equal names in a stable order.
    const SqlRows r = m_db.query(
        "SELECT USERS.USR_ID, USERS.USR_NAME, USERS.USR_LOGON, ACCENTS.ACC_NAME, "
        "NATIONALITY.NAT_LANGUAGE FROM ACCENTS INNER JOIN USERS ON ACCENTS.ACC_ID = "
        "USERS.USR_ACC_ID INNER JOIN NATIONALITY ON USERS.USR_NAT_ID = NATIONALITY.NAT_ID ORDER "
        "BY USERS.USR_NAME, USERS.USR_ID");
    return mapRows<UserListRow>(r, [](const SqlRows& q, int i) {
        return UserListRow{q.integer(i, 0), q.text(i, 1), q.text(i, 2), q.text(i, 3), q.text(i, 4)};
    });
}

// The value to store for the user's password: the stored one when the user's Password still
// equals it (or, for a home user, when it already holds the placeholder), else a new hash.
bool UserRepository::storedPassword(const User& user, QString* stored) {
    const bool home = location() == ProgressLocation::Home;
    const QString plain = home ? m_rules.homePassword : user.password;
    // A negative id is a user not yet stored, so there is no current value and the text is hashed.
    if (user.id >= 0) {
        const SqlRows r = m_db.query("SELECT USR_PASSWORD FROM USERS WHERE USR_ID = ?", {user.id});
        // A failed lookup stops the save instead of hashing over a value that could not be read.
        if (!r.ok) return false;
        if (!r.isEmpty()) {
            const QString current = r.text(0, 0);
            // Outside HOME, unchanged text is recognised only by exact equality with the stored
            // value, so a caller that loaded the user and left password untouched keeps the
            // existing hash.
            if (!home && !current.isEmpty() && user.password == current) {
                *stored = current;
                return true;
            }
            // At HOME the current value is kept only if it already verifies against the home
            // password, so a changed homePassword makes the next save store a new hash.
            if (home && Passwords::verify(current, plain) == Passwords::Verdict::Accepted) {
                *stored = current;
                return true;
            }
        }
    }
    *stored = Passwords::hash(plain);
    // An empty hash counts as failure, so the save stops before writing.
    return !stored->isEmpty();
}

bool UserRepository::saveUser(int mode, User& user, bool withKey) {
    // Class rows go first and both deletes share one transaction; requiring rows > 0 makes
    // deleting an id absent from USERS a failure, which also rolls back the class deletion.
    if (mode == 2) {
        return m_db.runInTransaction([&] {
            int rows = 0;
            return m_db.command("DELETE FROM USER_CLASSES WHERE UCL_USR_ID = ?", {user.id}) &&
                   m_db.command("DELETE FROM USERS WHERE (USR_ID = ?)", {user.id}, &rows) && rows > 0;
        });
    }
    QString password;
    if (mode == 0) {
        // A default User carries no stored id, so storedPassword always hashes for an insert.
        User fresh;
        fresh.password = user.password;
        if (!storedPassword(fresh, &password)) return false;
        if (withKey) {
            // Here user.id is written as given and stays unchanged afterwards.
            if (!m_db.command(
                    "INSERT INTO USERS (USR_ID, USR_NAME, USR_LOGON, USR_PASSWORD, "
                    "USR_EMAIL, USR_MALE, USR_ACC_ID, USR_NAT_ID) VALUES (?, ?, ?, ?, ?, ?, "
                    "?, ?)",
                    {user.id, txt(user.name), txt(user.logon), password, txt(user.email), user.male,
                     user.accentId, user.nationalityId}))
                return false;
        } else {
            // A new learner always gets a fresh key, whatever id the record carried.
            int id = -1;
            // insertOrUpdate reports the key of the row it wrote through id.
            if (!m_db.insertOrUpdate("USERS", "USR_ID", kSavedUserColumns,
                                     savedUserValues(user, password), id))
                return false;
            user.id = id;
        }
    } else if (mode == 1) {
        // An update needs a stored id; the stored value is looked up so an unchanged password is
        // kept.
        if (user.id < 0 || !storedPassword(user, &password)) return false;
        int id = user.id;
        if (!m_db.insertOrUpdate("USERS", "USR_ID", kSavedUserColumns,
                                 savedUserValues(user, password), id))
            return false;
    } else {
        // Any mode other than 0, 1 or 2 writes nothing.
        return false;
    }
    // Reached only on success, so a failed save leaves the caller's password text in place.
    user.password = password;
    return true;
}

bool UserRepository::saveUserKeyed(int mode, User& user) {
    // The copy is taken before the save because saveUser replaces user.password with the stored
    // value, and the server must get the password as given.
    const User asGiven = user;
    if (!saveUser(mode, user, true)) return false;
    // Only updates are passed on here; inserts use the server's own id and deletes are not
    // reported.
    if (mode == 1 && server.updateServerUser)
        server.updateServerUser(asGiven, m_content.nationalityName(user.nationalityId),
                                m_content.accentName(user.accentId));
    return true;
}

bool UserRepository::saveUserLocal(int mode, User& user) {
    const User asGiven = user;
    if (!saveUser(mode, user, false)) return false;
    if (mode == 1 && server.updateServerUser)
        server.updateServerUser(asGiven, m_content.nationalityName(user.nationalityId),
                                m_content.accentName(user.accentId));
    // After a delete user.id still holds the deleted id, which is what the server receives.
    if (mode == 2 && server.deleteServerUser) server.deleteServerUser(user.id);
    return true;
}

bool UserRepository::saveUserServer(int mode, User& user, int classId) {
    User asGiven = user;
    // Restored when the transaction fails, because saveUser may already have set a new id before
    // the class step failed.
    const User before = user;
    // Taken before the save, since a successful insert sets user.id.
    const bool isNew = user.id < 0;
    // The user row and its class filing commit or roll back together; a delete skips the class
    // step because saveUser has already removed the class rows.
    const bool ok = m_db.runInTransaction([&] {
        if (!saveUser(mode, user, false)) return false;
        if (mode == 2) return true;
        return classId >= 0 ? setUserClass(user.id, classId) : removeUserFromClasses(user.id);
    });
    if (!ok) {
        user = before;
        return false;
    }
    // The server copy keeps the password as given but takes the id the database assigned.
    asGiven.id = user.id;
    if (mode == 1 && server.updateServerUser)
        server.updateServerUser(asGiven, m_content.nationalityName(user.nationalityId),
                                m_content.accentName(user.accentId));
    // A record that already carried an id is not announced, even when it is inserted.
    if (mode == 0 && isNew && server.createServerUser)
        server.createServerUser(asGiven, m_content.nationalityName(user.nationalityId),
                                m_content.accentName(user.accentId));
    return true;
}

bool UserRepository::checkUserPassword(User& user, const QString& typed) {
    // A user that was never loaded from storage cannot log on.
    if (user.id < 0) return false;
    const Passwords::Verdict verdict = Passwords::verify(user.password, typed);
    if (verdict == Passwords::Verdict::Refused) return false;
    // The typed text matched, but the stored value is plain or weaker; it is replaced while the
    // plain text is at hand.
    if (verdict == Passwords::Verdict::AcceptedNeedsRehash) {
        // Replace the plain or weaker value, unless someone changed it meanwhile.
        const QString hash = Passwords::hash(typed);
        int rows = 0;
        // The WHERE clause also requires the old value, so if the password changed in between, no
        // row matches, rows stays 0 and user.password keeps its old value; the log-on still
        // succeeds.
        if (!hash.isEmpty() &&
            m_db.command("UPDATE USERS SET USR_PASSWORD = ? WHERE USR_ID = ? AND USR_PASSWORD = ?",
                       {hash, user.id, user.password}, &rows) &&
            rows == 1)
            user.password = hash;
    }
    return true;
}

bool UserRepository::removeUserFromClasses(int userId) {
    return m_db.command("DELETE FROM USER_CLASSES WHERE UCL_USR_ID = ?", {userId});
}

QueryResult<QString> UserRepository::listClassNames(int groupId) {
    if (groupId == -1) return textRows(m_db.query("SELECT CLS_NAME FROM CLASSES ORDER BY CLS_NAME"));
    return textRows(m_db.query(
        "SELECT CLS_NAME FROM CLASSES WHERE (CLS_GRP_ID = ?) ORDER BY CLS_NAME", {groupId}));
}

QString UserRepository::userClassName(int userId, int groupId) {
    return m_db
        .query(
            "SELECT CLASSES.CLS_NAME FROM USER_CLASSES INNER JOIN CLASSES ON "
            "USER_CLASSES.UCL_CLS_ID = CLASSES.CLS_ID WHERE USER_CLASSES.UCL_USR_ID = ? AND "
            "CLASSES.CLS_GRP_ID = ?",
            {userId, groupId})
        .text(0, 0);
}

LearnerClass UserRepository::findClassByName(int groupId, const QString& name) {
    // Ordering by CLS_ID makes the lowest id win when several classes share the name, which with
    // groupId -1 can happen across groups.
    const SqlRows r =
        groupId == -1
            ? m_db.query(
                  "SELECT CLS_ID, CLS_GRP_ID, CLS_NAME FROM CLASSES WHERE (CLS_NAME = ?) "
                  "ORDER BY CLS_ID",
                  {txt(name)})
            : m_db.query(
                  "SELECT CLS_ID, CLS_GRP_ID, CLS_NAME FROM CLASSES WHERE (CLS_GRP_ID = ?) "
                  "AND (CLS_NAME = ?) ORDER BY CLS_ID",
                  {groupId, txt(name)});
    LearnerClass rec;
    // A failed query or no match returns a default LearnerClass.
    if (!r.ok || r.isEmpty()) return rec;
    rec.id = r.integer(0, 0);
    rec.groupId = r.integer(0, 1, 0);
    rec.name = r.text(0, 2);
    return rec;
}

bool UserRepository::setUserClass(int userId, int classId) {
    // Keyed on the user's id with the class as the value, so the call sets the user's class rather
    // than adding another row.
    return m_db.upsert("USER_CLASSES", {"UCL_USR_ID"}, {userId}, {"UCL_CLS_ID"}, {classId});
}

bool UserRepository::recordLogin(int userId) {
    // The timestamp is the database's own current-time expression from nowSql, spliced into the
    // text rather than bound as a value.
    return m_db.command(
        "INSERT INTO USER_LOGINS (USL_USR_ID, USL_LOGIN_DTTM) VALUES (?, " + m_db.nowSql() + ")",
        {userId});
}

bool UserRepository::recordLogout(int userId) {
    // Only the user's latest log-in row, the one with the highest USL_ID, gets the log-out time;
    // the user id is bound twice, once for each placeholder.
    return m_db.command("UPDATE USER_LOGINS SET USL_LOGOUT_DTTM = " + m_db.nowSql() +
                          " WHERE (USL_USR_ID = ?) AND (USL_ID = (SELECT MAX(USL_ID) FROM "
                          "USER_LOGINS WHERE USL_USR_ID = ?))",
                      {userId, userId});
}

}  // namespace varnolt
