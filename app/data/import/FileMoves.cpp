/*
 * Records, in order, each folder it creates, each existing entry it renames aside and each file
 * placed, so that undo can reverse them. The reversal goes newest first in two passes: placed
 * files are deleted and set-aside entries renamed back, then the optional callback runs, then
 * created folders are removed. The journal is cleared afterwards, so undo on an empty journal does
 * nothing.
 */
#include "FileMoves.h"

#include <QDir>
#include <QFile>

#include <cstdio>

bool renamePath(const QString& from, const QString& to) {
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Counts a dangling symbolic link as present, which QFileInfo::exists alone would not.
bool occupied(const QFileInfo& info) { return info.exists() || info.isSymLink(); }

bool TFileMoves::makeFolders(const QString& folder, QString* failedAt) {
    failedAt->clear();
    QStringList missing;
    QString path = QDir::cleanPath(folder);
    // Collects missing ancestors from deepest upward, prepending, so the creation loop goes from
    // the top down. For "x/y" with "x" absent both are collected, "x" first.
    while (!path.isEmpty() && !occupied(QFileInfo(path))) {
        missing.prepend(path);
        const QString parent = QFileInfo(path).path();
        if (parent == path) break;
        path = parent;
    }
    for (const QString& one : missing) {
        // Stops at the first folder that cannot be made; the folders already made stay journaled
        // for undo.
        if (!QDir().mkdir(one)) {
            *failedAt = one;
            return false;
        }
        m_journal.append({TStep::CreatedFolder, one, {}});
    }
    return QFileInfo(folder).isDir();
}

bool TFileMoves::moveAside(const QString& path, const QString& aside) {
    // Nothing at the path means nothing to set aside and nothing journaled.
    if (!occupied(QFileInfo(path))) return true;
    if (!renamePath(path, aside)) return false;
    m_journal.append({TStep::MovedAside, path, aside});
    return true;
}

void TFileMoves::placed(const QString& path) { m_journal.append({TStep::Placed, path, {}}); }

void TFileMoves::undo(const std::function<void()>& beforeFolders) {
    for (qsizetype i = m_journal.size() - 1; i >= 0; --i) {
        const TJournalLine& line = m_journal[i];
        if (line.step == TStep::Placed)
            QFile::remove(line.path);
        else if (line.step == TStep::MovedAside)
            renamePath(line.other, line.path);
    }
    if (beforeFolders) beforeFolders();
    // rmdir fails on non-empty folders, so only folders left empty after the file pass and the
    // callback are removed.
    for (qsizetype i = m_journal.size() - 1; i >= 0; --i)
        if (m_journal[i].step == TStep::CreatedFolder) QDir().rmdir(m_journal[i].path);
    m_journal.clear();
}
