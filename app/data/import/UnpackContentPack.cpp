#include "UnpackContentPack.h"

#include "FileMoves.h"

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

class TUnpacker {
  public:
    TUnpacker(const QString& packFile, const TPackTargets& targets, const TUnpackOptions& options)
        : packFile(packFile), options(options) {
        roots[0].Folder = cleanFolder(targets.DefinitionsFolder);
        roots[1].Folder = cleanFolder(targets.WordsFolder);
    }

    TUnpackResult Run() {
        TUnpackResult result;
        bool ok = readPack() && commit();
        if (!ok) {
            rollBack();
            result.ErrorText = error;
            return result;
        }
        for (TUnpackedEntry& entry : entries)
            entry.Path = roots[entry.IsWordFile ? 1 : 0].Folder + QLatin1Char('/') + entry.Path;
        result.Ok = true;
        result.Entries = entries;
        // The working folders go now, with the old files that were kept aside.
        for (TRoot& root : roots) root.Staging.reset();
        return result;
    }

  private:
    struct TRoot {
        QString Folder;
        std::unique_ptr<QTemporaryDir> Staging;
        // Relative paths written to Staging, in pack order, each once.
        QStringList Staged;
        QSet<QString> StagedSet;
    };

    static QString cleanFolder(const QString& folder) {
        return folder.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    }

    bool fail(const QString& message) {
        if (error.isEmpty()) error = message;
        return false;
    }

    void trace(const QString& line) const {
        if (options.Trace) options.Trace(line);
    }

    void progress(qint64 position) const {
        if (options.Progress) options.Progress(position, packSize);
    }

    // Creates the folder and its missing parents, remembering each so that a failure removes
    // them again.
    bool makeFolders(const QString& folder) {
        QString failedAt;
        if (moves.MakeFolders(folder, &failedAt)) return true;
        if (!failedAt.isEmpty())
            return fail(QStringLiteral("Cannot create the folder %1.").arg(failedAt));
        return fail(QStringLiteral("%1 is not a folder.").arg(folder));
    }

    // The hidden working folder beside a target folder, made on first use.
    QTemporaryDir* staging(TRoot& root) {
        if (root.Staging) return root.Staging.get();
        if (root.Folder.isEmpty()) {
            fail(QStringLiteral("No target folder was given for this kind of entry."));
            return nullptr;
        }
        if (!makeFolders(root.Folder)) return nullptr;
        const QFileInfo info(root.Folder);
        auto dir =
            std::make_unique<QTemporaryDir>(info.path() + QStringLiteral("/.") + info.fileName() +
                                            QStringLiteral("-unpack-XXXXXX"));
        if (!dir->isValid()) {
            fail(QStringLiteral("Cannot create a working folder beside %1: %2")
                     .arg(root.Folder, dir->errorString()));
            return nullptr;
        }
        root.Staging = std::move(dir);
        return root.Staging.get();
    }

    enum class TField { Ended, EndOfPack, TooLong };

    // Reads up to the next "*"; the "*" is consumed and not kept.
    TField readField(QFile& pack, int maxBytes, QByteArray* field) {
        field->clear();
        char c = 0;
        while (pack.getChar(&c)) {
            if (c == '*') return TField::Ended;
            if (field->size() >= maxBytes) return TField::TooLong;
            field->append(c);
        }
        return TField::EndOfPack;
    }

    bool readPack() {
        QFile pack(packFile);
        if (!pack.open(QIODevice::ReadOnly))
            return fail(
                QStringLiteral("Cannot read the pack %1: %2").arg(packFile, pack.errorString()));
        packSize = pack.size();
        progress(0);
        const TPackLimits& limits = options.Limits;
        qint64 total = 0;
        int count = 0;
        for (;;) {
            const qint64 entryStart = pack.pos();
            QByteArray rawName;
            const TField nameField = readField(pack, limits.MaxNameBytes, &rawName);
            if (nameField == TField::EndOfPack) {
                if (rawName.isEmpty()) break;
                return fail(QStringLiteral("The pack ends inside an entry name (byte %1).")
                                .arg(entryStart));
            }
            if (nameField == TField::TooLong)
                return fail(
                    QStringLiteral("The entry name at byte %1 has no \"*\" within %2 bytes.")
                        .arg(entryStart)
                        .arg(limits.MaxNameBytes));
            if (++count > limits.MaxEntries)
                return fail(
                    QStringLiteral("The pack holds more than %1 entries.").arg(limits.MaxEntries));

            TPackEntryName checked;
            QString why;
            if (!CheckPackEntryName(rawName, limits, &checked, &why)) {
                trace(PrintablePackText(rawName) + QStringLiteral(" : ? : ") + why);
                return fail(why);
            }
            const QString name = QString::fromUtf8(rawName);

            QByteArray rawCount;
            const TField countField = readField(pack, kMaxCountFieldBytes, &rawCount);
            const QString countText = PrintablePackText(rawCount);
            auto entryFail = [&](const QString& message) {
                trace(name + QStringLiteral(" : ") + countText + QStringLiteral(" : ") + message);
                return fail(message);
            };
            if (countField == TField::EndOfPack)
                return entryFail(QStringLiteral("The pack ends inside the size of the entry %1.")
                                     .arg(quoted(name)));
            const qint64 size = countField == TField::Ended ? ParsePackCount(rawCount) : -1;
            if (size < 0)
                return entryFail(
                    QStringLiteral("The size of the entry %1 is not a number of at most "
                                   "%2 digits: %3.")
                        .arg(quoted(name), QString::number(kMaxCountDigits), quoted(countText)));
            if (size > limits.MaxEntryBytes)
                return entryFail(
                    QStringLiteral("The entry %1 is too large: %2 bytes (the limit is %3).")
                        .arg(quoted(name), QString::number(size),
                             QString::number(limits.MaxEntryBytes)));
            if (total + size > limits.MaxTotalBytes)
                return entryFail(
                    QStringLiteral("The pack is too large: its entries exceed %1 bytes.")
                        .arg(limits.MaxTotalBytes));
            const qint64 left = packSize - pack.pos();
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
            entries.append({name, size, checked.IsWordFile, checked.RelativePath});
        }
        if (count == 0) return fail(QStringLiteral("The pack %1 holds no entries.").arg(packFile));
        return true;
    }

    bool stageEntry(QFile& pack, const TPackEntryName& entry, qint64 size, QString* writeError) {
        TRoot& root = roots[entry.IsWordFile ? 1 : 0];
        QTemporaryDir* dir = staging(root);
        if (!dir) {
            *writeError = error;
            return false;
        }
        const QString path = dir->filePath(entry.RelativePath);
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
                    QStringLiteral("Cannot read the pack %1: %2").arg(packFile, pack.errorString());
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
        if (!root.StagedSet.contains(entry.RelativePath)) {
            root.StagedSet.insert(entry.RelativePath);
            root.Staged.append(entry.RelativePath);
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
    bool moveAside(TRoot& root, const QString& path) {
        if (!occupied(QFileInfo(path))) return true;
        QTemporaryDir* dir = staging(root);
        if (!dir) return false;
        const QString aside = dir->filePath(QStringLiteral(".old-%1").arg(moves.Size()));
        if (!moves.MoveAside(path, aside))
            return fail(QStringLiteral("Cannot move %1 aside: %2").arg(path, systemError()));
        return true;
    }

    bool commit() {
        for (const TRoot& root : roots)
            for (const QString& relative : root.Staged)
                if (!checkPlace(root.Folder, relative)) return false;

        // Older definition files must not outlive this pack.
        TRoot& definitions = roots[0];
        if (!definitions.Folder.isEmpty() && QFileInfo(definitions.Folder).isDir()) {
            for (const char* name :
                 {kThemeItemsFileName, kAssessmentFileName, kMinimalPairsFileName}) {
                const QString path = definitions.Folder + QLatin1Char('/') + QLatin1String(name);
                if (QFileInfo(path).isDir()) continue;
                if (!moveAside(definitions, path)) return false;
            }
        }

        for (TRoot& root : roots) {
            for (const QString& relative : root.Staged) {
                const QString target = root.Folder + QLatin1Char('/') + relative;
                if (!makeFolders(QFileInfo(target).path())) return false;
                if (!moveAside(root, target)) return false;
                if (!renamePath(root.Staging->filePath(relative), target))
                    return fail(
                        QStringLiteral("Cannot move %1 into place: %2").arg(target, systemError()));
                moves.Placed(target);
            }
        }
        return true;
    }

    // Undoes the moves in reverse order, then drops the working folders and the folders made.
    void rollBack() {
        moves.Undo([this] {
            for (TRoot& root : roots) root.Staging.reset();
        });
    }

    QString packFile;
    TUnpackOptions options;
    qint64 packSize = 0;
    TRoot roots[2];  // definitions, words
    QList<TUnpackedEntry> entries;
    TFileMoves moves;
    QString error;
};

}  // namespace

TUnpackResult UnpackContentPack(const QString& packFile, const TPackTargets& targets,
                                const TUnpackOptions& options) {
    return TUnpacker(packFile, targets, options).Run();
}
