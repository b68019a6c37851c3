/*
 * Builds the two log file names from the state folder and the program's base name, and appends
 * time-stamped UTF-8 lines to them through one shared helper. That helper makes the folder
 * private, opens the file for appending with owner-only permissions and checks that every byte
 * reached the file. The trace writer returns true without touching any file when tracing is off,
 * and clearing deletes the trace file so the next line starts a new one.
 */
#include "data/Logs.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include "config/AppFolders.h"

namespace varnolt {

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Falls back to the fixed name when no application object exists or the file name starts with a
// dot: ".hidden" gives an empty section 0, while "varnolt.exe" gives "varnolt".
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
    // ReadUser and WriteUser are left out of the test, so only group, other or execute bits
    // trigger the reset to owner-only.
    if (file.permissions() & ~(kOwnerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser))
        file.setPermissions(kOwnerOnly);
    const QByteArray line = (logLine(QDateTime::currentDateTime(), message) + '\n').toUtf8();
    const bool ok = file.write(line) == line.size();
    file.close();
    // close() flushes the buffered line, so a failure during that flush shows only in error(),
    // even after write() reported the full size.
    return ok && file.error() == QFileDevice::NoError;
}

}  // namespace

QString errorLogFileName() {
    return AppFolders::withTrailingSlash(AppFolders::stateFolder()) + baseName() +
           QStringLiteral("_ErrorLog.txt");
}

QString traceLogFileName() {
    return AppFolders::withTrailingSlash(AppFolders::stateFolder()) + baseName() +
           QStringLiteral("_TraceLog.txt");
}

QString logLine(const QDateTime& when, const QString& message) {
    return when.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss zzz")) + '\t' + message;
}

bool writeErrorLog(const QString& message) {
    return appendLine(errorLogFileName(), message);
}

bool writeTrace(const QString& message, bool enabled) {
    if (!enabled) return true;
    return appendLine(traceLogFileName(), message);
}

void clearTraceLog() {
    const QString file = traceLogFileName();
    if (QFileInfo::exists(file)) QFile::remove(file);
}

}  // namespace varnolt
