// Unpacks a content pack (format in ContentPackWriter.h) all or nothing.
//
// The whole pack is read and checked first (names, sizes, repeated names, the number of
// entries, the integrity record); nothing is written for a pack that fails. Every entry is then
// written into a hidden working folder beside its target folder. Only when
// the whole pack has been read, every name checked and every size matched, are the files moved
// into place, each by a rename on the same file system; an old file of the same name is kept aside
// until the end, so a failure while moving puts everything back. A damaged pack (cut short, a name
// leaving its folder, a count that is not a number, an entry beyond the limits) or a target path
// that passes through a symbolic link therefore leaves both target folders exactly as they were
// (folders made for the unpack are removed again), and the result says why.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

#include "ContentPackWriter.h"

namespace varnolt {

struct PackTargets {
    // Receives the entries without "\" (the definition files). Give it a folder of its own, such
    // as a fresh temporary folder: any plain name in the pack is written there.
    QString definitionsFolder;
    // Receives the entries with "\", below it ("Torvin\hello.wav" ->
    // <WordsFolder>/Torvin/hello.wav).
    QString wordsFolder;
};

struct UnpackOptions {
    PackLimits limits;
    // Called as the pack is read: bytes read so far and the pack's size.
    std::function<void(qint64 position, qint64 size)> progress;
    // Receives the trace lines: name + " : " + count for each entry, and
    // name + " : " + count + " : " + error text for the entry that failed.
    std::function<void(const QString& line)> trace;
};

struct UnpackedEntry {
    QString name;  // as in the pack
    qint64 size = 0;
    bool isWordFile = false;
    QString path;  // where it now is
};

struct UnpackResult {
    bool ok = false;
    // Empty on success; otherwise one sentence, naming the entry and the fault.
    QString errorText;
    QList<UnpackedEntry> entries;
    // For the import log: what was accepted but could not be checked (a pack without an
    // integrity record).
    QStringList warnings;
};

// Before the new files are moved in, the three definition files are removed from the definitions
// folder, so that a pack without one of them does not leave an older one behind to be imported.
// On failure nothing is removed.
UnpackResult unpackContentPack(const QString& packFile, const PackTargets& targets,
                                const UnpackOptions& options = {});

}  // namespace varnolt
