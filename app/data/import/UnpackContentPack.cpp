#include "UnpackContentPack.h"

#include "FileMoveJournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <unistd.h>

namespace varnolt {

namespace {

constexpr qint64 kCopyBlock = 8191;
// Enough to show a bad count in a message; a good one has at most kMaxCountDigits.
constexpr int kMaxCountFieldBytes = 32;

QString quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

class Unpacker {
  public:
    Unpacker(const QString& packFile, const PackTargets& targets, const UnpackOptions& options)
        : m_packFile(packFile), m_options(options) {
        m_roots[0].folder = cleanFolder(targets.definitionsFolder);
        m_roots[1].folder = cleanFolder(targets.wordsFolder);
    }

    UnpackResult run() {
        UnpackResult result;
        bool ok = readPack() && commit();
        if (!ok) {
            rollBack();
            result.errorText = m_error;
            return result;
        }
        for (UnpackedEntry& entry : m_entries)
            entry.path = m_roots[entry.isWordFile ? 1 : 0].folder + QLatin1Char('/') + entry.path;
        result.ok = true;
        result.entries = m_entries;
        // The working folders go now, with the old files that were kept aside.
        for (Root& root : m_roots) root.staging.reset();
        return result;
    }

  private:
    struct Root {
        QString folder;
        std::unique_ptr<QTemporaryDir> staging;
        // Relative paths written to Staging, in pack order, each once.
        QStringList staged;
        QSet<QString> stagedSet;
    };

    static QString cleanFolder(const QString& folder) {
        return folder.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    }

    bool fail(const QString& message) {
        if (m_error.isEmpty()) m_error = message;
        return false;
    }

    void trace(const QString& line) const {
        if (m_options.trace) m_options.trace(line);
    }

    void progress(qint64 position) const {
        if (m_options.progress) m_options.progress(position, m_packSize);
    }

    // Creates the folder and its missing parents, remembering each so that a failure removes
    // them again.
    bool makeFolders(const QString& folder) {
        QString failedAt;
        if (m_moves.makeFolders(folder, &failedAt)) return true;
        if (!failedAt.isEmpty())
            return fail(QStringLiteral("Cannot create the folder %1.").arg(failedAt));
        return fail(QStringLiteral("%1 is not a folder.").arg(folder));
    }

    // The hidden working folder beside a target folder, made on first use.
    QTemporaryDir* staging(Root& root) {
        if (root.staging) return root.staging.get();
        if (root.folder.isEmpty()) {
            fail(QStringLiteral("No target folder was given for this kind of entry."));
            return nullptr;
        }
        if (!makeFolders(root.folder)) return nullptr;
        const QFileInfo info(root.folder);
        auto dir =
            std::make_unique<QTemporaryDir>(info.path() + QStringLiteral("/.") + info.fileName() +
                                            QStringLiteral("-unpack-XXXXXX"));
        if (!dir->isValid()) {
            fail(QStringLiteral("Cannot create a working folder beside %1: %2")
                     .arg(root.folder, dir->errorString()));
            return nullptr;
        }
        root.staging = std::move(dir);
        return root.staging.get();
    }

    enum class Field { Ended, EndOfPack, TooLong };

    // Reads up to the next "*"; the "*" is consumed and not kept.
    Field readField(QFile& pack, int maxBytes, QByteArray* field) {
        field->clear();
        char c = 0;
        while (pack.getChar(&c)) {
            if (c == '*') return Field::Ended;
            if (field->size() >= maxBytes) return Field::TooLong;
            field->append(c);
        }
        return Field::EndOfPack;
    }

    bool readPack() {
        QFile pack(m_packFile);
        if (!pack.open(QIODevice::ReadOnly))
            return fail(
                QStringLiteral("Cannot read the pack %1: %2").arg(m_packFile, pack.errorString()));
        m_packSize = pack.size();
        progress(0);
        const PackLimits& limits = m_options.limits;
        qint64 total = 0;
        int count = 0;
        for (;;) {
            const qint64 entryStart = pack.pos();
            QByteArray rawName;
            const Field nameField = readField(pack, limits.maxNameBytes, &rawName);
            if (nameField == Field::EndOfPack) {
                if (rawName.isEmpty()) break;
                return fail(QStringLiteral("The pack ends inside an entry name (byte %1).")
                                .arg(entryStart));
            }
            if (nameField == Field::TooLong)
                return fail(
                    QStringLiteral("The entry name at byte %1 has no \"*\" within %2 bytes.")
                        .arg(entryStart)
                        .arg(limits.maxNameBytes));
            if (++count > limits.maxEntries)
                return fail(
                    QStringLiteral("The pack holds more than %1 entries.").arg(limits.maxEntries));

            PackEntryName checked;
            QString why;
            if (!checkPackEntryName(rawName, limits, &checked, &why)) {
                trace(printablePackText(rawName) + QStringLiteral(" : ? : ") + why);
                return fail(why);
            }
            const QString name = QString::fromUtf8(rawName);

            QByteArray rawCount;
            const Field countField = readField(pack, kMaxCountFieldBytes, &rawCount);
            const QString countText = printablePackText(rawCount);
            auto entryFail = [&](const QString& message) {
                trace(name + QStringLiteral(" : ") + countText + QStringLiteral(" : ") + message);
                return fail(message);
            };
            if (countField == Field::EndOfPack)
                return entryFail(QStringLiteral("The pack ends inside the size of the entry %1.")
                                     .arg(quoted(name)));
            const qint64 size = countField == Field::Ended ? parsePackCount(rawCount) : -1;
            if (size < 0)
                return entryFail(
                    QStringLiteral("The size of the entry %1 is not a number of at most "
                                   "%2 digits: %3.")
                        .arg(quoted(name), QString::number(kMaxCountDigits), quoted(countText)));
            if (size > limits.maxEntryBytes)
                return entryFail(
                    QStringLiteral("The entry %1 is too large: %2 bytes (the limit is %3).")
                        .arg(quoted(name), QString::number(size),
                             QString::number(limits.maxEntryBytes)));
            if (total + size > limits.maxTotalBytes)
                return entryFail(
                    QStringLiteral("The pack is too large: its entries exceed %1 bytes.")
                        .arg(limits.maxTotalBytes));
            const qint64 left = m_packSize - pack.pos();
            if (size > left)
                return entryFail(
                    QStringLiteral("The pack ends inside the entry %1: %2 bytes announced, "
                                   "%3 left.")
                        .arg(quoted(name), QString::number(size), QString::number(left)));
            total += size;

            QString writeError;
            if (!stageEntry(pack, checked, size, &writeError)) return entryFail(writeError);
            trace(name + QStringLiteral(" : ") + countText);
            progress(pack.pos());
            m_entries.append({name, size, checked.isWordFile, checked.relativePath});
        }
        if (count == 0) return fail(QStringLiteral("The pack %1 holds no entries.").arg(m_packFile));
        return true;
    }

    bool stageEntry(QFile& pack, const PackEntryName& entry, qint64 size, QString* writeError) {
        Root& root = m_roots[entry.isWordFile ? 1 : 0];
        QTemporaryDir* dir = staging(root);
        if (!dir) {
            *writeError = m_error;
            return false;
        }
        const QString path = dir->filePath(entry.relativePath);
        if (!QDir().mkpath(QFileInfo(path).path())) {
            *writeError = QStringLiteral("Cannot create a folder for %1.").arg(path);
            return false;
        }
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            *writeError = QStringLiteral("Cannot write %1: %2").arg(path, out.errorString());
            return false;
        }
        qint64 left = size;
        while (left > 0) {
            const QByteArray block = pack.read(qMin(left, kCopyBlock));
            if (block.isEmpty()) {
                *writeError =
                    QStringLiteral("Cannot read the pack %1: %2").arg(m_packFile, pack.errorString());
                return false;
            }
            if (out.write(block) != block.size()) {
                *writeError = QStringLiteral("Cannot write %1: %2").arg(path, out.errorString());
                return false;
            }
            left -= block.size();
            progress(pack.pos());
        }
        if (!out.flush() || ::fsync(out.handle()) != 0) {
            *writeError = QStringLiteral("Cannot write %1: %2").arg(path, out.errorString());
            return false;
        }
        out.close();
        if (!root.stagedSet.contains(entry.relativePath)) {
            root.stagedSet.insert(entry.relativePath);
            root.staged.append(entry.relativePath);
        }
        return true;
    }

    // Refuses a place whose folders pass through a symbolic link or a file, or that is itself a
    // link or a folder: a rename there could land outside the target folder or destroy a folder.
    bool checkPlace(const QString& rootFolder, const QString& relative) {
        const QStringList parts = relative.split(QLatin1Char('/'));
        QString path = rootFolder;
        for (int i = 0; i < parts.size(); ++i) {
            path += QLatin1Char('/') + parts[i];
            const QFileInfo info(path);
            if (info.isSymLink())
                return fail(QStringLiteral("Cannot unpack %1: %2 is a symbolic link.")
                                .arg(quoted(relative), path));
            if (!info.exists()) continue;
            const bool last = i + 1 == parts.size();
            if (last && info.isDir())
                return fail(QStringLiteral("Cannot unpack %1: %2 is a folder.")
                                .arg(quoted(relative), path));
            if (!last && !info.isDir())
                return fail(QStringLiteral("Cannot unpack %1: %2 is not a folder.")
                                .arg(quoted(relative), path));
        }
        return true;
    }

    // Moves an existing file at path into the working folder, to be restored on failure.
    bool moveAside(Root& root, const QString& path) {
        if (!occupied(QFileInfo(path))) return true;
        QTemporaryDir* dir = staging(root);
        if (!dir) return false;
        const QString aside = dir->filePath(QStringLiteral(".old-%1").arg(m_moves.size()));
        if (!m_moves.moveAside(path, aside))
            return fail(QStringLiteral("Cannot move %1 aside: %2").arg(path, systemError()));
        return true;
    }

    bool commit() {
        for (const Root& root : m_roots)
            for (const QString& relative : root.staged)
                if (!checkPlace(root.folder, relative)) return false;

        // Older definition files must not outlive this pack.
        Root& definitions = m_roots[0];
        if (!definitions.folder.isEmpty() && QFileInfo(definitions.folder).isDir()) {
            for (const char* name :
                 {kThemeItemsFileName, kAssessmentFileName, kMinimalPairsFileName}) {
                const QString path = definitions.folder + QLatin1Char('/') + QLatin1String(name);
                if (QFileInfo(path).isDir()) continue;
                if (!moveAside(definitions, path)) return false;
            }
        }

        for (Root& root : m_roots) {
            for (const QString& relative : root.staged) {
                const QString target = root.folder + QLatin1Char('/') + relative;
                if (!makeFolders(QFileInfo(target).path())) return false;
                if (!moveAside(root, target)) return false;
                if (!renamePath(root.staging->filePath(relative), target))
                    return fail(
                        QStringLiteral("Cannot move %1 into place: %2").arg(target, systemError()));
                m_moves.placed(target);
            }
        }
        return true;
    }

    // Undoes the moves in reverse order, then drops the working folders and the folders made.
    void rollBack() {
        m_moves.undo([this] {
            for (Root& root : m_roots) root.staging.reset();
        });
    }

    QString m_packFile;
    UnpackOptions m_options;
    qint64 m_packSize = 0;
    Root m_roots[2];  // definitions, words
    QList<UnpackedEntry> m_entries;
    FileMoveJournal m_moves;
    QString m_error;
};

}  // namespace

UnpackResult unpackContentPack(const QString& packFile, const PackTargets& targets,
                                const UnpackOptions& options) {
    return Unpacker(packFile, targets, options).run();
}

}  // namespace varnolt
