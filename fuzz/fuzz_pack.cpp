// The content pack unpacker on any bytes: a pack is unpacked whole or refused with the target
// folders exactly as they were, and nothing lands outside them.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

#include "UnpackContentPack.h"

namespace {

// Every path below root, hidden ones included.
QStringList listing(const QString& root) {
    QStringList all;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) all << QDir(root).relativeFilePath(it.next());
    all.sort();
    return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // tmpfs where there is one: the unpacker syncs every file it writes.
    const QString base =
        QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    QTemporaryDir dir(base + QStringLiteral("/varnolt-fuzz-pack-XXXXXX"));
    if (!dir.isValid()) return 0;
    const QString pack = dir.filePath(QStringLiteral("in.pck"));
    {
        QFile out(pack);
        if (!out.open(QIODevice::WriteOnly)) return 0;
        out.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    const QString root = dir.filePath(QStringLiteral("home"));
    QDir().mkpath(root + QStringLiteral("/words/Torvin"));
    QFile old(root + QStringLiteral("/words/Torvin/a.wav"));
    if (old.open(QIODevice::WriteOnly)) old.write("old");
    old.close();
    const QStringList before = listing(dir.path());

    varnolt::UnpackOptions options;
    options.limits.maxEntryBytes = 1 << 20;
    options.limits.maxTotalBytes = 4 << 20;
    options.limits.maxEntries = 1000;
    const varnolt::UnpackResult result = varnolt::unpackContentPack(
        pack, {root + QStringLiteral("/definitions"), root + QStringLiteral("/words")}, options);
    const QStringList after = listing(dir.path());
    if (!result.ok && (after != before || result.errorText.isEmpty())) std::abort();
    // Whatever was unpacked lies below the two targets.
    for (const QString& path : after)
        if (!before.contains(path) && !path.startsWith(QStringLiteral("home/definitions")) &&
            !path.startsWith(QStringLiteral("home/words")))
            std::abort();
    return 0;
}
