#include "data/Logs.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include "data/DDatabaseDataModule.h"
#include "shell/AppFolders.h"
#include "shell/DUtilitiesDatamodule.h"

TUserLog* userLog = nullptr;

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QString stateFolder() {
    return dtmUtilities ? dtmUtilities->StateFolder : AppFolders::StateFolder();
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
    if (!AppFolders::EnsurePrivateFolder(QFileInfo(fileName).absolutePath())) return false;
    QFile file(fileName);
    // A new file is made readable by the user only from the start; an older one that others
    // could read is tightened.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text, kOwnerOnly))
        return false;
    if (file.permissions() & ~(kOwnerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser))
        file.setPermissions(kOwnerOnly);
    const QByteArray line = (LogLine(QDateTime::currentDateTime(), message) + '\n').toUtf8();
    const bool ok = file.write(line) == line.size();
    file.close();
    return ok && file.error() == QFileDevice::NoError;
}

}  // namespace

QString ErrorLogFileName() {
    return AppFolders::WithTrailingSlash(stateFolder()) + baseName() +
           QStringLiteral("_ErrorLog.txt");
}

QString TraceLogFileName() {
    return AppFolders::WithTrailingSlash(stateFolder()) + baseName() +
           QStringLiteral("_TraceLog.txt");
}

QString LogLine(const QDateTime& when, const QString& message) {
    return when.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss zzz")) + '\t' + message;
}

bool WriteErrorLog(const QString& message, bool quiet) {
    const bool ok = appendLine(ErrorLogFileName(), message);
    if (!quiet && dtmUtilities) dtmUtilities->ShowError(message);
    return ok;
}

bool WriteTrace(const QString& message, bool enabled) {
    if (!enabled) return true;
    return appendLine(TraceLogFileName(), message);
}

void ClearTraceLog() {
    const QString file = TraceLogFileName();
    if (QFileInfo::exists(file)) QFile::remove(file);
}

// ---- user log ---------------------------------------------------------------------------------

TUserLog::TUserLog(TdtmDatabase* db) : database(db) {
    if (!userLog) userLog = this;
}

TUserLog::~TUserLog() {
    if (userLog == this) userLog = nullptr;
}

TdtmDatabase* TUserLog::db() const {
    return database ? database : dtmDatabase;
}

QDateTime TUserLog::now() const {
    return Clock ? Clock() : QDateTime::currentDateTime();
}

int TUserLog::currentUser() const {
    if (UserId >= 0) return UserId;
    return dtmUtilities ? dtmUtilities->CurrentUserId : -1;
}

int TUserLog::currentLevel() const {
    if (Level >= 0) return Level;
    return dtmUtilities ? dtmUtilities->CurrentUserLevel : -1;
}

// The level picks a column name, so only the five levels the table has are accepted.
bool TUserLog::ready(int* user, int* level) const {
    TdtmDatabase* d = db();
    if (!d || !d->IsOpen() || !d->HasUserLevelColumn) return false;
    *user = currentUser();
    *level = currentLevel();
    return *user >= 0 && *level >= 1 && *level <= 5;
}

void TUserLog::Start() {
    StartTime = now();
    StopTime = QDateTime();
    Seconds = 0;
    recordLevelLogin();
}

void TUserLog::Stop() {
    StopTime = now();
    Seconds = StartTime.isValid() && StopTime > StartTime ? StartTime.secsTo(StopTime) : 0;
    recordLevelTime();
    StartTime = QDateTime();
    StopTime = QDateTime();
}

void TUserLog::recordLevelLogin() {
    int user = -1, level = -1;
    if (!ready(&user, &level)) return;
    TdtmDatabase* d = db();
    const QString column = QStringLiteral("USR_LEVEL%1_COUNT").arg(level);
    const TSqlRows rows =
        d->Query(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM USERS WHERE (USR_ID = ?)"),
                 {user});
    const int count = rows.Int(0, 0, 0);
    QDateTime minute = StartTime;
    minute.setTime(QTime(minute.time().hour(), minute.time().minute()));
    d->Command(QStringLiteral("UPDATE USERS SET USR_LASTLOGIN = ?, ") + column +
                   QStringLiteral(" = ? WHERE (USR_ID = ?)"),
               {TdtmDatabase::DateTimeValue(minute), count + 1, user});
}

void TUserLog::recordLevelTime() {
    int user = -1, level = -1;
    if (!ready(&user, &level)) return;
    TdtmDatabase* d = db();
    const QString column = QStringLiteral("USR_LEVEL%1_TIME").arg(level);
    const TSqlRows rows =
        d->Query(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM USERS WHERE (USR_ID = ?)"),
                 {user});
    const qint64 total = rows.Int64(0, 0, 0) + Seconds;
    d->Command(QStringLiteral("UPDATE USERS SET ") + column + QStringLiteral(" = ? WHERE (USR_ID = ?)"),
               {total, user});
}
