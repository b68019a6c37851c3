/*
 * start and stop bracket a session: start stamps startTime and raises the log-on counter of the
 * current level, and stop turns the elapsed time into seconds and adds them to that level's time
 * column. Each write first asks ready, which reads the current user and level through the
 * callbacks and skips the write unless the database is open and has the level columns.
 */
#include "data/UserLog.h"

#include "data/Database.h"

namespace varnolt {

UserLog::UserLog(Database& database, std::function<int()> currentUser,
                 std::function<int()> currentLevel)
    : m_db(database), m_currentUser(std::move(currentUser)),
      m_currentLevel(std::move(currentLevel)) {}

QDateTime UserLog::now() const {
    return clock ? clock() : QDateTime::currentDateTime();
}

// The level picks a column name, so only the five levels the table has are accepted.
bool UserLog::ready(int* user, int* level) const {
    if (!m_db.isOpen() || !m_db.features().userLevelColumn) return false;
    *user = m_currentUser ? m_currentUser() : -1;
    *level = m_currentLevel ? m_currentLevel() : -1;
    return *user >= 0 && *level >= 1 && *level <= 5;
}

void UserLog::start() {
    startTime = now();
    stopTime = QDateTime();
    seconds = 0;
    recordLevelLogin();
}

void UserLog::stop() {
    stopTime = now();
    // An invalid startTime, as after stop without start, or a stop time not after it gives 0
    // seconds.
    seconds = startTime.isValid() && stopTime > startTime ? startTime.secsTo(stopTime) : 0;
    recordLevelTime();
    // Clearing both times makes a second stop add 0.
    startTime = QDateTime();
    stopTime = QDateTime();
}

void UserLog::recordLevelLogin() {
    int user = -1, level = -1;
    if (!ready(&user, &level)) return;
    const QString column = QStringLiteral("USR_LEVEL%1_COUNT").arg(level);
    const SqlRows rows =
        m_db.query(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM USERS WHERE (USR_ID = ?)"),
                 {user});
    // The counter is read and written back plus one in two separate statements.
    const int count = rows.integer(0, 0, 0);
    QDateTime minute = startTime;
    // Seconds and milliseconds are dropped, so a start at 10:42:37 is stored as 10:42.
    minute.setTime(QTime(minute.time().hour(), minute.time().minute()));
    m_db.command(QStringLiteral("UPDATE USERS SET USR_LASTLOGIN = ?, ") + column +
                   QStringLiteral(" = ? WHERE (USR_ID = ?)"),
               {Database::dateTimeValue(minute), count + 1, user});
}

void UserLog::recordLevelTime() {
    int user = -1, level = -1;
    if (!ready(&user, &level)) return;
    const QString column = QStringLiteral("USR_LEVEL%1_TIME").arg(level);
    const SqlRows rows =
        m_db.query(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM USERS WHERE (USR_ID = ?)"),
                 {user});
    const qint64 total = rows.int64(0, 0, 0) + seconds;
    m_db.command(QStringLiteral("UPDATE USERS SET ") + column + QStringLiteral(" = ? WHERE (USR_ID = ?)"),
               {total, user});
}

}  // namespace varnolt
