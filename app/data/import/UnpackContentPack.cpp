/*
 * Unpacks a content pack in two passes and then moves the results into place with an undo record.
 * unpackContentPack runs a one-shot Unpacker: readPack first has scanPack check the whole pack and
 * build a plan, then writes each planned entry through stageEntry into a hidden working folder
 * beside its target root. commit then checks every staged path, sets aside the old definition
 * files, and renames each staged file over its target. Folders made, files set aside and files
 * placed are all recorded in m_moves, so that on any failure rollBack can reverse them. m_error
 * keeps only the first failure reported through fail().
 */
#include "UnpackContentPack.h"

#include "FileMoveJournal.h"
#include "ImportWorkFolder.h"

#include <QCryptographicHash>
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

// Copy block for stageEntry; scanPack hashes in blocks eight times this size (65528 bytes).
constexpr qint64 kCopyBlock = 8191;
// Enough to show a bad count in a message; a good one has at most kMaxCountDigits.
constexpr int kMaxCountFieldBytes = 32;
// The integrity entries are a few dozen bytes.
constexpr qint64 kMaxIntegrityBytes = 256;

QString quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Must be called straight after the failing call, before anything else can change errno.
QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Used once per pack: run() reads, stages, commits and either keeps the result or undoes it.
class Unpacker {
  public:
    // Root 0 is the definitions folder and root 1 the words folder; an empty target stays empty,
    // so staging() refuses entries of that kind.
    Unpacker(const QString& packFile, const PackTargets& targets, const UnpackOptions& options)
        : m_packFile(packFile), m_options(options) {
        m_roots[0].folder = cleanFolder(targets.definitionsFolder);
        m_roots[1].folder = cleanFolder(targets.wordsFolder);
    }

    // On failure the error is read only after rollBack, which cannot overwrite it, because fail()
    // keeps the first message.
    UnpackResult run() {
        UnpackResult result;
        bool ok = readPack() && commit();
        if (!ok) {
            rollBack();
            result.errorText = m_error;
            return result;
        }
        // Paths were relative until now; e.g. words folder "/a/words" and "Torvin/hello.wav" give
        // "/a/words/Torvin/hello.wav".
        for (UnpackedEntry& entry : m_entries)
            entry.path = m_roots[entry.isWordFile ? 1 : 0].folder + QLatin1Char('/') + entry.path;
        result.ok = true;
        result.entries = m_entries;
        result.warnings = m_warnings;
        // The working folders go now, with the old files that were kept aside.
        for (Root& root : m_roots) root.staging.reset();
        return result;
    }

  private:
    // One target folder, its lazily made working folder, and what was written into that folder.
    struct Root {
        QString folder;
        std::unique_ptr<QTemporaryDir> staging;
        // Relative paths written to the working folder, in pack order (each once: the first
        // pass refuses repeats).
        QStringList staged;
    };

    // "." and ".." are resolved by text, not by following links; checkPlace deals with links
    // later.
    static QString cleanFolder(const QString& folder) {
        return folder.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    }

    // Returns false so callers can write "return fail(...)"; a later message never replaces the
    // first.
    bool fail(const QString& message) {
        if (m_error.isEmpty()) m_error = message;
        return false;
    }

    void trace(const QString& line) const {
        if (m_options.trace) m_options.trace(line);
    }

    // m_packSize is set in readPack before the first call, so position and size refer to the same
    // file.
    void progress(qint64 position) const {
        if (m_options.progress) m_options.progress(position, m_packSize);
    }

    // Creates the folder and its missing parents, remembering each so that a failure removes
    // them again.
    bool makeFolders(const QString& folder) {
        // A false result that names no folder is reported as an existing path that is not a
        // folder.
        QString failedAt;
        if (m_moves.makeFolders(folder, &failedAt)) return true;
        if (!failedAt.isEmpty())
            return fail(QStringLiteral("Cannot create the folder %1.").arg(failedAt));
        return fail(QStringLiteral("%1 is not a folder.").arg(folder));
    }

    // The hidden working folder beside a target folder, made on first use.
    QTemporaryDir* staging(Root& root) {
        // The target folder is made first (and journalled) so the working folder can sit beside it
        // as "<parent>/.<name>-unpack-XXXXXX", e.g. "/a/.words-unpack-XXXXXX", and the later
        // renames stay within one file system.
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
        // The length is checked before appending, so with maxBytes 3 "abc*" is Ended, while "abcd"
        // is TooLong with the "d" already consumed; EndOfPack leaves whatever was read in field,
        // which scanPack uses to tell a clean end from a cut one.
        field->clear();
        char c = 0;
        while (pack.getChar(&c)) {
            if (c == '*') return Field::Ended;
            if (field->size() >= maxBytes) return Field::TooLong;
            field->append(c);
        }
        return Field::EndOfPack;
    }

    // An entry as the first pass found it, checked, before anything is written.
    struct PlannedEntry {
        QString name;
        QString countText;
        PackEntryName checked;
        qint64 size = 0;
        // The second pass seeks here, since the first has already read past the content.
        qint64 contentAt = 0;  // byte of the pack where its content starts
    };

    // Two passes: the first reads the whole pack and checks every name, size, repeat, the
    // number of entries and the integrity record; only a pack that passes all of them is
    // written out, in the second.
    bool readPack() {
        // A failure in either pass returns before m_entries is filled, so run() never reports a
        // partial list.
        QFile pack(m_packFile);
        if (!pack.open(QIODevice::ReadOnly))
            return fail(
                QStringLiteral("Cannot read the pack %1: %2").arg(m_packFile, pack.errorString()));
        m_packSize = pack.size();
        progress(0);
        QList<PlannedEntry> plan;
        if (!scanPack(pack, &plan)) return false;
        // Entries are written in pack order; the first one that cannot be written stops the loop,
        // and run() then rolls back what earlier entries created.
        for (const PlannedEntry& e : plan) {
            QString writeError;
            if (!pack.seek(e.contentAt))
                writeError = QStringLiteral("Cannot read the pack %1: %2")
                                 .arg(m_packFile, pack.errorString());
            else
                stageEntry(pack, e.checked, e.size, &writeError);
            // stageEntry returns its error through writeError instead of calling fail(), so the
            // trace line can name the entry first.
            if (!writeError.isEmpty()) {
                trace(e.name + QStringLiteral(" : ") + e.countText + QStringLiteral(" : ") +
                      writeError);
                return fail(writeError);
            }
            trace(e.name + QStringLiteral(" : ") + e.countText);
            progress(pack.pos());
            m_entries.append({e.name, e.size, e.checked.isWordFile, e.checked.relativePath});
        }
        progress(m_packSize);
        return true;
    }

    // The SHA-256 covers the announcement as name*count*content and each later regular entry as
    // name*count*content; the closing record must equal the number of regular entries, a space and
    // that hash in hex, e.g. "2 " and 64 hex digits for two entries. The record is not part of its
    // own hash.
    bool scanPack(QFile& pack, QList<PlannedEntry>* plan) {
        const PackLimits& limits = m_options.limits;
        QCryptographicHash hash(QCryptographicHash::Sha256);
        QSet<QString> seen;
        bool announced = false;  // the pack opened with the integrity announcement
        bool closed = false;     // and its integrity record has been read
        qint64 total = 0;
        int count = 0;
        for (;;) {
            const qint64 entryStart = pack.pos();
            QByteArray rawName;
            const Field nameField = readField(pack, limits.maxNameBytes, &rawName);
            // Only an end of file exactly where a name would start ends the pack cleanly.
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
            // A second record is refused here too, as is any entry after the first one.
            if (closed)
                return fail(QStringLiteral("The pack goes on after its integrity record (byte %1).")
                                .arg(entryStart));

            QByteArray rawCount;
            const Field countField = readField(pack, kMaxCountFieldBytes, &rawCount);
            const QString countText = printablePackText(rawCount);
            const QString shownName = printablePackText(rawName);
            auto entryFail = [&](const QString& message) {
                trace(shownName + QStringLiteral(" : ") + countText + QStringLiteral(" : ") +
                      message);
                return fail(message);
            };
            if (countField == Field::EndOfPack)
                return entryFail(QStringLiteral("The pack ends inside the size of the entry %1.")
                                     .arg(quoted(shownName)));
            // A count field longer than kMaxCountFieldBytes, or one that parsePackCount rejects
            // with a negative value, gives the same message.
            const qint64 size = countField == Field::Ended ? parsePackCount(rawCount) : -1;
            if (size < 0)
                return entryFail(
                    QStringLiteral("The size of the entry %1 is not a number of at most "
                                   "%2 digits: %3.")
                        .arg(quoted(shownName), QString::number(kMaxCountDigits),
                             quoted(countText)));
            // Bytes after the count field, used to refuse announced sizes past the end before
            // anything is read.
            const qint64 left = m_packSize - pack.pos();

            // The integrity announcement and record.
            if (rawName == kPackIntegrityFollowsName || rawName == kPackIntegrityName) {
                const bool opening = rawName == kPackIntegrityFollowsName;
                // The announcement may only be the very first entry (so every regular entry is
                // hashed), and the record only follows an announcement; a second announcement
                // fails for not being at byte 0.
                if (opening ? entryStart != 0 : !announced)
                    return entryFail(QStringLiteral("The pack holds an integrity entry %1 out of "
                                                    "place (byte %2).")
                                         .arg(quoted(shownName))
                                         .arg(entryStart));
                if (size > kMaxIntegrityBytes || size > left)
                    return entryFail(QStringLiteral("The integrity entry %1 is damaged.")
                                         .arg(quoted(shownName)));
                const QByteArray content = pack.read(size);
                if (opening) {
                    announced = true;
                    hash.addData(rawName + '*' + rawCount + '*' + content);
                    continue;
                }
                // hash.result() here is taken over everything before the record; count covers only
                // regular entries, since integrity entries continue before it is incremented.
                const QByteArray expected = QByteArray::number(count) + ' ' + hash.result().toHex();
                if (content != expected)
                    return entryFail(
                        QStringLiteral("The pack is damaged: its integrity record does not match "
                                       "its %1 entries.")
                            .arg(count));
                closed = true;
                continue;
            }

            // Counted before the name is checked, so the limit applies to every regular entry
            // read.
            if (++count > limits.maxEntries)
                return fail(
                    QStringLiteral("The pack holds more than %1 entries.").arg(limits.maxEntries));
            PackEntryName checked;
            QString why;
            if (!checkPackEntryName(rawName, limits, &checked, &why)) {
                trace(shownName + QStringLiteral(" : ? : ") + why);
                return fail(why);
            }
            const QString name = QString::fromUtf8(rawName);
            // The prefix keeps definitions and word files apart, so "d:a" and "w:a" are not
            // repeats of each other.
            const QString key = (checked.isWordFile ? QStringLiteral("w:") : QStringLiteral("d:")) +
                                checked.relativePath;
            if (seen.contains(key))
                return entryFail(QStringLiteral("The pack holds the entry %1 more than once.")
                                     .arg(quoted(name)));
            seen.insert(key);
            // Checked in this order: entry limit, running total, then what the file still holds.
            if (size > limits.maxEntryBytes)
                return entryFail(
                    QStringLiteral("The entry %1 is too large: %2 bytes (the limit is %3).")
                        .arg(quoted(name), QString::number(size),
                             QString::number(limits.maxEntryBytes)));
            if (total + size > limits.maxTotalBytes)
                return entryFail(
                    QStringLiteral("The pack is too large: its entries exceed %1 bytes.")
                        .arg(limits.maxTotalBytes));
            if (size > left)
                return entryFail(
                    QStringLiteral("The pack ends inside the entry %1: %2 bytes announced, "
                                   "%3 left.")
                        .arg(quoted(name), QString::number(size), QString::number(left)));
            total += size;
            const qint64 contentAt = pack.pos();
            // With an announcement the content must be read to be hashed; without one it is
            // skipped with a seek.
            if (announced) {
                hash.addData(rawName + '*' + rawCount + '*');
                for (qint64 rest = size; rest > 0;) {
                    const QByteArray block = pack.read(qMin(rest, kCopyBlock * 8));
                    // An empty block means a read error or an end sooner than size promised.
                    if (block.isEmpty())
                        return entryFail(QStringLiteral("Cannot read the pack %1: %2")
                                             .arg(m_packFile, pack.errorString()));
                    hash.addData(block);
                    rest -= block.size();
                }
            } else if (!pack.seek(contentAt + size)) {
                return entryFail(QStringLiteral("Cannot read the pack %1: %2")
                                     .arg(m_packFile, pack.errorString()));
            }
            plan->append({name, countText, checked, size, contentAt});
        }
        // Integrity entries alone do not count, so a pack of nothing but them is refused here.
        if (count == 0) return fail(QStringLiteral("The pack %1 holds no entries.").arg(m_packFile));
        // An announcement without a record means the pack was cut short after its last complete
        // entry.
        if (announced && !closed)
            return fail(QStringLiteral("The pack is incomplete: it ends after %1 entries without "
                                       "its integrity record (it was cut short).")
                            .arg(count));
        if (!announced)
            m_warnings.append(QStringLiteral("The pack %1 carries no integrity record, so it "
                                             "cannot be checked for completeness.")
                                  .arg(m_packFile));
        return true;
    }

    // Writes one entry into its root's working folder; the relative path may contain folders,
    // which are made below the working folder.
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
            *writeError = writeFailureText(path, errno);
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
                *writeError = writeFailureText(path, errno);
                return false;
            }
            left -= block.size();
            progress(pack.pos());
        }
        // A full disk often shows only here, when the buffered data or the file system's own
        // blocks are written; the errno says so, where the file's error text would not.
        if (!out.flush() || ::fsync(out.handle()) != 0) {
            *writeError = writeFailureText(path, errno);
            return false;
        }
        out.close();
        // Only completely written and synced files are listed, and only listed files are moved by
        // commit.
        root.staged.append(entry.relativePath);
        return true;
    }

    // Refuses a place whose folders pass through a symbolic link or a file, or that is itself a
    // link or a folder: a rename there could land outside the target folder or destroy a folder.
    bool checkPlace(const QString& rootFolder, const QString& relative) {
        // For "Torvin/hello.wav" it checks "<root>/Torvin" (absent, or a folder but not a link)
        // and then "<root>/Torvin/hello.wav" (absent, or neither a link nor a folder); an absent
        // part is passed over, as nothing below it can exist yet. The root itself is not checked.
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
        // Named by the journal's size at this moment; it lives in the working folder, so it is
        // deleted with that folder once run() succeeds.
        const QString aside = dir->filePath(QStringLiteral(".old-%1").arg(m_moves.size()));
        if (!m_moves.moveAside(path, aside))
            return fail(QStringLiteral("Cannot move %1 aside: %2").arg(path, systemError()));
        return true;
    }

    bool commit() {
        // Every staged path is checked before anything is moved, so a refusal here leaves only
        // folders made for staging to undo.
        for (const Root& root : m_roots)
            for (const QString& relative : root.staged)
                if (!checkPlace(root.folder, relative)) return false;

        // Older definition files must not outlive this pack.
        Root& definitions = m_roots[0];
        // Set aside even when the pack brings no replacement, so an older file cannot survive an
        // unpack of a pack without it; a folder of that name is left to checkPlace.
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
                // The old file goes aside before the rename, so it can be put back if this or a
                // later move fails.
                if (!moveAside(root, target)) return false;
                if (!renamePath(root.staging->filePath(relative), target))
                    return fail(
                        QStringLiteral("Cannot move %1 into place: %2").arg(target, systemError()));
                // Journalled only after a successful rename, so undo reverses just the moves that
                // happened.
                m_moves.placed(target);
            }
        }
        return true;
    }

    // Undoes the moves in reverse order, then drops the working folders and the folders made.
    void rollBack() {
        // The working folders are reset in the callback given to m_moves.undo rather than before
        // it, since they hold the files set aside that the undo puts back.
        m_moves.undo([this] {
            for (Root& root : m_roots) root.staging.reset();
        });
    }

    QString m_packFile;
    UnpackOptions m_options;
    qint64 m_packSize = 0;
    // Index 0 definitions, index 1 words, matching entry.isWordFile ? 1 : 0 throughout.
    Root m_roots[2];  // definitions, words
    QList<UnpackedEntry> m_entries;
    QStringList m_warnings;
    // The record of folders made, files set aside and files placed that rollBack reverses.
    FileMoveJournal m_moves;
    QString m_error;
};

}  // namespace

// A fresh Unpacker per call, so no state is carried from one pack to the next.
UnpackResult unpackContentPack(const QString& packFile, const PackTargets& targets,
                                const UnpackOptions& options) {
    return Unpacker(packFile, targets, options).run();
}

}  // namespace varnolt
