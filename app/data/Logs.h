// The error log and the trace log (text files in the state folder, written only in debug mode)
// and the user log (log-ons and time worked per user level, kept in the USERS table).
//
// Log lines start with the local time "dd/mm/yyyy hh:mm:ss zzz" and a tab. The files are made
// readable by the user only. Nothing written here may hold a password or a value bound into a
// statement: callers pass statement templates and fixed texts.
#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

namespace varnolt {

class Database;

// <state folder>/<program base name>_ErrorLog.txt and _TraceLog.txt. The base name is the
// program file's name up to its first "." ("varnolt" without a running application).
QString errorLogFileName();
QString traceLogFileName();

// The line as written, without the line end.
QString logLine(const QDateTime& when, const QString& message);

// Appends a line to the error log (made when missing). Unless quiet, also shows the message.
// False when the file could not be written; the caller decides whether that matters.
bool writeErrorLog(const QString& message, bool quiet = true);
// Appends a line to the trace log when enabled (callers pass DebugMode).
bool writeTrace(const QString& message, bool enabled);
// Deletes the trace log, so that it holds one run.
void clearTraceLog();

// Counts log-ons and seconds worked per user level in the USERS table, when the database has
// the user-level columns.
class UserLog {
  public:
    // The database and the clock can be given (tests); by default the program's database and
    // the current time.
    explicit UserLog(Database* database = nullptr);
    // The program-wide pointer never outlives the log it points at.
    ~UserLog();
    UserLog(const UserLog&) = delete;
    UserLog& operator=(const UserLog&) = delete;

    // A user has logged on: StartTime = now, and the log-on is counted at the user's level.
    void start();
    // The user logs off or the program closes: the whole seconds since Start are added at the
    // user's level (0 when the clock went backwards).
    void stop();

    QDateTime startTime;
    QDateTime stopTime;
    qint64 seconds = 0;
    // For tests: the time that Start and Stop take as now.
    std::function<QDateTime()> clock;
    // For tests: the user and level; by default CurrentUserId and CurrentUserLevel.
    int userId = -1;
    int level = -1;

  private:
    Database* db() const;
    int currentUser() const;
    int currentLevel() const;
    QDateTime now() const;
    bool ready(int* user, int* level) const;
    void recordLevelLogin();
    void recordLevelTime();

    Database* m_database = nullptr;
};

extern UserLog* appUserLog;

}  // namespace varnolt
