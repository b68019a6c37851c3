#include "FileMoves.h"

#include <QDir>
#include <QFile>

#include <cstdio>

bool renamePath(const QString& from, const QString& to) {
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool occupied(const QFileInfo& info) { return info.exists() || info.isSymLink(); }

bool TFileMoves::MakeFolders(const QString& folder, QString* failedAt) {
    failedAt->clear();
    QStringList missing;
    QString path = QDir::cleanPath(folder);
    while (!path.isEmpty() && !occupied(QFileInfo(path))) {
        missing.prepend(path);
        const QString parent = QFileInfo(path).path();
        if (parent == path) break;
        path = parent;
    }
    for (const QString& one : missing) {
        if (!QDir().mkdir(one)) {
            *failedAt = one;
            return false;
        }
        journal.append({TStep::CreatedFolder, one, {}});
    }
    return QFileInfo(folder).isDir();
}

bool TFileMoves::MoveAside(const QString& path, const QString& aside) {
    if (!occupied(QFileInfo(path))) return true;
    if (!renamePath(path, aside)) return false;
    journal.append({TStep::MovedAside, path, aside});
    return true;
}

void TFileMoves::Placed(const QString& path) { journal.append({TStep::Placed, path, {}}); }

void TFileMoves::Undo(const std::function<void()>& beforeFolders) {
    for (qsizetype i = journal.size() - 1; i >= 0; --i) {
        const TJournalLine& line = journal[i];
        if (line.Step == TStep::Placed)
            QFile::remove(line.Path);
        else if (line.Step == TStep::MovedAside)
            renamePath(line.Other, line.Path);
    }
    if (beforeFolders) beforeFolders();
    for (qsizetype i = journal.size() - 1; i >= 0; --i)
        if (journal[i].Step == TStep::CreatedFolder) QDir().rmdir(journal[i].Path);
    journal.clear();
}
