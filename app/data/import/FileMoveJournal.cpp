/*
 * Keeps an ordered journal of the changes made while moving files into place: folders created,
 * existing files renamed aside, and new files placed. undo walks the journal backwards. It first
 * deletes placed files and renames the set-aside ones back, then runs the optional callback, then
 * removes the created folders. Callers record a step right after it succeeds, so the journal holds
 * only changes that happened.
 */
#include "FileMoveJournal.h"

#include <QDir>
#include <QFile>

#include <cstdio>

namespace varnolt {

bool renamePath(const QString& from, const QString& to) {
    // Paths are converted with QFile::encodeName, so names reach rename(2) in the file system's
    // encoding.
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// QFileInfo::exists follows links, so a dangling link reads as absent; isSymLink catches it.
bool occupied(const QFileInfo& info) { return info.exists() || info.isSymLink(); }

bool FileMoveJournal::makeFolders(const QString& folder, QString* failedAt) {
    failedAt->clear();
    QStringList missing;
    QString path = QDir::cleanPath(folder);
    // Walks up from the cleaned path until an existing entry. Example: for "/a/b/c" with only "/a"
    // present, missing becomes "/a/b" then "/a/b/c", shallowest first, so each mkdir has its
    // parent.
    while (!path.isEmpty() && !occupied(QFileInfo(path))) {
        missing.prepend(path);
        const QString parent = QFileInfo(path).path();
        // At the root the parent equals the path, which stops the walk.
        if (parent == path) break;
        path = parent;
    }
    for (const QString& one : missing) {
        if (!QDir().mkdir(one)) {
            *failedAt = one;
            return false;
        }
        m_journal.append({Step::CreatedFolder, one, {}});
    }
    // Also false when nothing was missing but the path is not a folder; failedAt then stays empty.
    return QFileInfo(folder).isDir();
}

bool FileMoveJournal::moveAside(const QString& path, const QString& aside) {
    if (!occupied(QFileInfo(path))) return true;
    if (!renamePath(path, aside)) return false;
    m_journal.append({Step::MovedAside, path, aside});
    return true;
}

void FileMoveJournal::placed(const QString& path) { m_journal.append({Step::Placed, path, {}}); }

// Files are handled in a first pass because rmdir only removes empty folders; a folder that still
// holds something is left in place.
void FileMoveJournal::undo(const std::function<void()>& beforeFolders) {
    for (qsizetype i = m_journal.size() - 1; i >= 0; --i) {
        const JournalLine& line = m_journal[i];
        if (line.step == Step::Placed)
            QFile::remove(line.path);
        else if (line.step == Step::MovedAside)
            renamePath(line.other, line.path);
    }
    if (beforeFolders) beforeFolders();
    for (qsizetype i = m_journal.size() - 1; i >= 0; --i)
        if (m_journal[i].step == Step::CreatedFolder) QDir().rmdir(m_journal[i].path);
    m_journal.clear();
}

}  // namespace varnolt
