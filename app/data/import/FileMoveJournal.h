// Moving files into place so that a failure can put every folder back as it was: each folder
// made, each old file put aside and each file placed is recorded, and Undo reverses them.
#pragma once

#include <QFileInfo>
#include <QList>
#include <QString>

#include <functional>

namespace varnolt {

// rename(2): atomic within one file system, and it moves symbolic links themselves.
bool renamePath(const QString& from, const QString& to);

// A path exists as far as the file system is concerned, a dangling symbolic link included.
bool occupied(const QFileInfo& info);

class FileMoveJournal {
  public:
    // Creates the folder and its missing parents, recording each one made. On failure
    // *failedAt names the folder that could not be made, or stays empty when `folder` exists but
    // is not a folder.
    bool makeFolders(const QString& folder, QString* failedAt);
    // Puts whatever stands at `path` aside to `aside` (recorded); true when nothing is there.
    // On failure errno tells why.
    bool moveAside(const QString& path, const QString& aside);
    void placed(const QString& path);
    qsizetype size() const { return m_journal.size(); }

    // Removes the placed files and puts the old ones back, newest first; then runs
    // beforeFolders (to drop working folders that live inside folders made here) and removes
    // the folders made.
    void undo(const std::function<void()>& beforeFolders = {});
    void clear() { m_journal.clear(); }

  private:
    enum class Step { CreatedFolder, MovedAside, Placed };
    struct JournalLine {
        Step step;
        QString path;   // the created folder, the original place, the placed file
        QString other;  // where the old file was put aside
    };
    QList<JournalLine> m_journal;
};

}  // namespace varnolt
