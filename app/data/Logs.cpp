#include "data/Logs.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include "data/Database.h"
#include "config/AppFolders.h"
#include "config/AppUtilities.h"

namespace varnolt {

UserLog* appUserLog = nullptr;

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QString stateFolder() {
    return appUtilities ? appUtilities->stateFolder : AppFolders::stateFolder();
}

QString baseName() {
    if (QCoreApplication::instance()) {
        const QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        const QString base = name.section('.', 0, 0);
        if (!base.isEmpty()) return base;
    }
    return QStringLiteral("varnolt");
}

bool appendLine(const QString& fileName, const QString& message) {
    if (!AppFolders::ensurePrivateFolder(QFileInfo(fileName).absolutePath())) return false;
    QFile file(fileName);
    // A new file is made readable by the user only from the start; an older one that others
    // could read is tightened.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text, kOwnerOnly))
        return false;
    if (file.permissions() & ~(kOwnerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser))
        file.setPermissions(kOwnerOnly);
    const QByteArray line = (logLine(QDateTime::currentDateTime(), message) + '\n').toUtf8();
    const bool ok = file.write(line) == line.size();
    file.close();
    return ok && file.error() == QFileDevice::NoError;
}

}  // namespace

QString errorLogFileName() {
    return AppFolders::withTrailingSlash(stateFolder()) + baseName() +
           QStringLiteral("_ErrorLog.txt");
}

QString traceLogFileName() {
    return AppFolders::withTrailingSlash(stateFolder()) + baseName() +
           QStringLiteral("_TraceLog.txt");
}

QString logLine(const QDateTime& when, const QString& message) {
    return when.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss zzz")) + '\t' + message;
}

bool writeErrorLog(const QString& message, bool quiet) {
    const bool ok = appendLine(errorLogFileName(), message);
    if (!quiet && appUtilities) appUtilities->showError(message);
    return ok;
}

bool writeTrace(const QString& message, bool enabled) {
    if (!enabled) return true;
    return appendLine(traceLogFileName(), message);
}

void clearTraceLog() {
    const QString file = traceLogFileName();
    if (QFileInfo::exists(file)) QFile::remove(file);
}

// ---- user log ---------------------------------------------------------------------------------

UserLog::UserLog(Database* db) : m_database(db) {
    if (!appUserLog) appUserLog = this;
}

UserLog::~UserLog() {
    if (appUserLog == this) appUserLog = nullptr;
}

Database* UserLog::db() const {
    return m_database ? m_database : appDatabase;
}

QDateTime UserLog::now() const {
    return clock ? clock() : QDateTime::currentDateTime();
}

int UserLog::currentUser() const {
    if (userId >= 0) return userId;
    return appUtilities ? appUtilities->currentUserId : -1;
}

int UserLog::currentLevel() const {
    if (level >= 0) return level;
    return appUtilities ? appUtilities->currentUserLevel : -1;
}

// The level picks a column name, so only the five levels the table has are accepted.
bool UserLog::ready(int* user, int* level) const {
    Database* d = db();
    if (!d || !d->isOpen() || !d->features().userLevelColumn) return false;
    *user = currentUser();
    *level = currentLevel();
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
    seconds = startTime.isValid() && stopTime > startTime ? startTime.secsTo(stopTime) : 0;
    recordLevelTime();
    startTime = QDateTime();
    stopTime = QDateTime();
}

void UserLog::recordLevelLogin() {
    int user = -1, level = -1;
    if (!ready(&user, &level)) return;
    Database* d = db();
    const QString column = QStringLiteral("USR_LEVEL%1_COUNT").arg(level);
    const SqlRows rows =
        d->query(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM USERS WHERE (USR_ID = ?)"),
                 {user});
    const int count = rows.integer(0, 0, 0);
    QDateTime minute = startTime;
    minute.setTime(QTime(minute.time().hour(), minute.time().minute()));
    d->command(QStringLiteral("UPDATE USERS SET USR_LASTLOGIN = ?, ") + column +
                   QStringLiteral(" = ? WHERE (USR_ID = ?)"),
               {Database::dateTimeValue(minute), count + 1, user});
}

void UserLog::recordLevelTime() {
    int user = -1, level = -1;
    if (!ready(&user, &level)) return;
    Database* d = db();
    const QString column = QStringLiteral("USR_LEVEL%1_TIME").arg(level);
    const SqlRows rows =
        d->query(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM USERS WHERE (USR_ID = ?)"),
                 {user});
    const qint64 total = rows.int64(0, 0, 0) + seconds;
    d->command(QStringLiteral("UPDATE USERS SET ") + column + QStringLiteral(" = ? WHERE (USR_ID = ?)"),
               {total, user});
}

}  // namespace varnolt
