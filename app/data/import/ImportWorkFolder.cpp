#include "ImportWorkFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "FileMoveJournal.h"

namespace varnolt {

namespace {

// fsync on a folder, so that a rename or a new file in it survives a power cut.
void syncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

}  // namespace

QString importWorkFolderPrefix(const QString& wordsFolder) {
    const QFileInfo info(QDir::cleanPath(wordsFolder));
    return info.path() + QStringLiteral("/.") + info.fileName() + QStringLiteral("-import-");
}

QString importLockFile(const QString& wordsFolder) {
    const QFileInfo info(QDir::cleanPath(wordsFolder));
    return info.path() + QStringLiteral("/.") + info.fileName() + QStringLiteral("-import.lock");
}

QStringList importWorkFolders(const QString& wordsFolder) {
    const QString prefix = importWorkFolderPrefix(wordsFolder);
    const QFileInfo prefixInfo(prefix);
    const QDir parent(prefixInfo.path());
    QStringList folders;
    for (const QString& name : parent.entryList(
             {prefixInfo.fileName() + QLatin1Char('*')},
             QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name))
        folders.append(parent.filePath(name));
    return folders;
}

bool writePlacingRecord(const QString& workFolder, const QStringList& relativePaths,
                        QString* error) {
    QSaveFile file(QDir(workFolder).filePath(QLatin1String(kImportRecordName)));
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("Cannot write %1: %2").arg(file.fileName(), file.errorString());
        return false;
    }
    // One path a line, then an end mark, so that a record is whole or not there at all.
    QByteArray text;
    for (const QString& path : relativePaths) text += path.toUtf8() + '\n';
    text += "end\n";
    if (file.write(text) != text.size() || !file.commit()) {
        *error = QStringLiteral("Cannot write %1: %2").arg(file.fileName(), file.errorString());
        return false;
    }
    syncFolder(workFolder);
    return true;
}

bool readPlacingRecord(const QString& workFolder, QStringList* relativePaths) {
    QFile file(QDir(workFolder).filePath(QLatin1String(kImportRecordName)));
    if (!file.open(QIODevice::ReadOnly)) return false;
    QList<QByteArray> lines = file.readAll().split('\n');
    if (lines.size() < 2 || lines[lines.size() - 2] != "end" || !lines.last().isEmpty())
        return false;
    relativePaths->clear();
    for (qsizetype i = 0; i + 2 < lines.size(); ++i) {
        const QString path = QString::fromUtf8(lines[i]);
        // Only what an import writes: relative paths that stay below their folder.
        if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || QDir::cleanPath(path) != path ||
            path.startsWith(QLatin1String("..")))
            return false;
        relativePaths->append(path);
    }
    return true;
}

bool removePlacingRecord(const QString& workFolder) {
    const QString path = QDir(workFolder).filePath(QLatin1String(kImportRecordName));
    if (!QFile::exists(path)) return true;
    if (!QFile::remove(path)) return false;
    syncFolder(workFolder);
    return true;
}

bool finishPlacing(const QString& workFolder, const QString& wordsFolder,
                   const QStringList& relativePaths, QString* error) {
    const QDir work(workFolder);
    for (const QString& relative : relativePaths) {
        const QString staged =
            work.filePath(QLatin1String(kImportWordsFolder) + QLatin1Char('/') + relative);
        if (!QFileInfo::exists(staged)) continue;  // already in place
        const QString target = wordsFolder + QLatin1Char('/') + relative;
        const QString aside =
            work.filePath(QLatin1String(kImportAsideFolder) + QLatin1Char('/') + relative);
        if (!QDir().mkpath(QFileInfo(target).path()) || !QDir().mkpath(QFileInfo(aside).path())) {
            *error = QStringLiteral("Cannot create the folder for %1.").arg(target);
            return false;
        }
        // The old file is put aside once; a target already holding the new file (copied across
        // file systems before the cut) is simply overwritten.
        if (occupied(QFileInfo(target)) && !occupied(QFileInfo(aside)) &&
            !renamePath(target, aside)) {
            *error = QStringLiteral("Cannot move %1 aside: %2").arg(target, systemError());
            return false;
        }
        if (!renamePath(staged, target)) {
            QFile::remove(target);
            if (!QFile::copy(staged, target) || !QFile::remove(staged)) {
                *error = QStringLiteral("Cannot move %1 into place.").arg(target);
                return false;
            }
        }
        syncFolder(QFileInfo(target).path());
    }
    return true;
}

QString writeFailureText(const QString& path, int error) {
    if (error == ENOSPC || error == EDQUOT)
        return QStringLiteral("The disk is full: %1 cannot be written.").arg(path);
    return QStringLiteral("Cannot write %1: %2")
        .arg(path, QString::fromLocal8Bit(std::strerror(error)));
}

bool isDiskFullText(const QString& driverText) {
    // SQLite: "database or disk is full"; PostgreSQL: "could not extend file ... No space left on
    // device" or "could not write ...: No space left on device".
    return driverText.contains(QLatin1String("disk is full"), Qt::CaseInsensitive) ||
           driverText.contains(QLatin1String("No space left on device"), Qt::CaseInsensitive) ||
           driverText.contains(QLatin1String("could not extend file"), Qt::CaseInsensitive);
}

}  // namespace varnolt
