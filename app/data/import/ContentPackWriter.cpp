/*
 * Builds a content pack: each entry is written as name, "*", byte count, "*" and content into a
 * QSaveFile, between an opening "#integrity-follows" entry and a closing record that holds the
 * entry count and a SHA-256 of everything before it. Calls go open, then any number of addFile or
 * addFileFrom, then commit. Each failure goes through fail, which keeps the message and cancels
 * the save file, so a failed build leaves nothing at the pack's path. write feeds the shared hash,
 * and writeHeader keeps the name set and the byte and entry totals that the limits are checked
 * against. printablePackText and parsePackCount serve messages and the reading side.
 */
#include "ContentPackWriter.h"

#include <QFile>
#include <QStringDecoder>

namespace varnolt {

namespace {

// Longest single file or folder name most Linux file systems accept, in bytes.
constexpr int kMaxComponentBytes = 255;
// Block size for copying content.
constexpr qint64 kCopyBlock = 8191;

QString quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

}  // namespace

// Example: the bytes "a", TAB, "b" are valid UTF-8 and come out as "a\x09b". The bytes 0x66 0xFF
// are not UTF-8, so the byte-wise fallback gives "f\xff", with lowercase hex padded to two digits.
QString printablePackText(const QByteArray& text) {
    // A fresh stateless decoder per call, so hasError reflects only this text and a truncated
    // sequence at its end counts as an error.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder(text);
    QString out;
    if (!decoder.hasError()) {
        for (const QChar c : decoded) {
            if (c.category() == QChar::Other_Control)
                out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                out += c;
        }
        return out;
    }
    // Fallback when decoding failed: only 0x20 to 0x7E pass through, since any other byte may be
    // part of a broken sequence or a control byte.
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F)
            out += QLatin1Char(c);
        else
            out += QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'));
    }
    return out;
}

// The checks run in a fixed order and the first one that fails sets the message, so a name with
// both "/" and ".." is reported for "/". entry is filled only when every check passes.
bool checkPackEntryName(const QByteArray& name, const PackLimits& limits, PackEntryName* entry,
                        QString* error) {
    auto refuse = [&](const QString& why) {
        if (error)
            *error =
                QStringLiteral("The entry name %1 %2.").arg(quoted(printablePackText(name)), why);
        return false;
    };
    // Handled apart from refuse because quoting an empty name would give an unhelpful message.
    if (name.isEmpty()) {
        if (error) *error = QStringLiteral("An entry of the pack has an empty name.");
        return false;
    }
    // The limit counts raw bytes before decoding, so a huge name is refused without decoding it.
    if (name.size() > limits.maxNameBytes)
        return refuse(QStringLiteral("is longer than %1 bytes").arg(limits.maxNameBytes));

    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(name);
    if (decoder.hasError()) return refuse(QStringLiteral("is not valid UTF-8"));
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return refuse(QStringLiteral("holds a control character"));
    }
    if (text.contains(QLatin1Char('/')))
        return refuse(QStringLiteral("holds \"/\"; folders in pack names are separated by \"\\\""));
    if (text.contains(QLatin1Char(':')))
        return refuse(QStringLiteral("holds \":\" (a drive letter or stream name)"));
    if (text.startsWith(QLatin1Char('\\'))) return refuse(QStringLiteral("is an absolute path"));

    // Example: "Torvin\hello.wav" splits into "Torvin" and "hello.wav". A trailing or doubled
    // backslash gives an empty part and is refused below.
    const QStringList parts = text.split(QLatin1Char('\\'));
    for (const QString& part : parts) {
        if (part.isEmpty()) return refuse(QStringLiteral("has an empty folder or file name"));
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            return refuse(QStringLiteral("leaves its folder with \"%1\"").arg(part));
        // Each part is measured in UTF-8 bytes, not characters, because the file system limit is
        // in bytes.
        if (part.toUtf8().size() > kMaxComponentBytes)
            return refuse(
                QStringLiteral("has a part longer than %1 bytes").arg(kMaxComponentBytes));
    }
    if (entry) {
        // More than one part means the name holds a folder, so it is a word file. "minpairs.mnp"
        // stays a definition file with relativePath "minpairs.mnp".
        entry->isWordFile = parts.size() > 1;
        entry->relativePath = parts.join(QLatin1Char('/'));
    }
    return true;
}

// Leading zeros are accepted ("0042" gives 42); a sign, blank or empty text gives -1. At most 18
// digits keeps value*10 + digit within a qint64, because 10^18 - 1 is below 2^63 - 1.
qint64 parsePackCount(const QByteArray& text) {
    if (text.isEmpty() || text.size() > kMaxCountDigits) return -1;
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

ContentPackWriter::ContentPackWriter(const QString& packFile, const PackLimits& limits)
    : m_packFile(packFile), m_limits(limits) {}

ContentPackWriter::~ContentPackWriter() = default;

// Returns false so callers can write "return fail(...)". cancelWriting makes a later commit on
// this save file fail, so no partial pack replaces the target.
bool ContentPackWriter::fail(const QString& message) {
    m_error = message;
    if (m_out) m_out->cancelWriting();
    return false;
}

// Resets every counter, the name set and the hash, so one writer can build several packs in turn;
// a new QSaveFile takes the place of any earlier one.
bool ContentPackWriter::open() {
    m_out = std::make_unique<QSaveFile>(m_packFile);
    m_totalBytes = 0;
    m_entries = 0;
    m_error.clear();
    m_names.clear();
    m_hash.reset();
    if (!m_out->open(QIODevice::WriteOnly))
        return fail(
            QStringLiteral("Cannot write the pack %1: %2").arg(m_packFile, m_out->errorString()));
    // The opening entry is a name, a count of 1 and the content "1". It goes through write, so it
    // is part of the hashed bytes.
    return write(QByteArray(kPackIntegrityFollowsName) + "*1*1");
}

// Everything but the closing record goes into the hash.
bool ContentPackWriter::write(const QByteArray& bytes) {
    // A short write counts as a failure; the hash is only fed bytes that actually reached the
    // file.
    if (m_out->write(bytes) != bytes.size())
        return fail(
            QStringLiteral("Cannot write the pack %1: %2").arg(m_packFile, m_out->errorString()));
    m_hash.addData(bytes);
    return true;
}

// Every check runs before anything is written, so a refused entry leaves no header bytes in the
// pack.
bool ContentPackWriter::writeHeader(const QString& name, qint64 size) {
    if (!m_out || !m_out->isOpen()) return fail(QStringLiteral("The pack is not open."));
    const QByteArray utf8 = name.toUtf8();
    QString why;
    PackEntryName checked;
    if (!checkPackEntryName(utf8, m_limits, &checked, &why)) return fail(why);
    // The "w:" or "d:" prefix keeps the two folders apart: "themeitems.thi" becomes
    // "d:themeitems.thi" and "Torvin\hello.wav" becomes "w:Torvin/hello.wav", so a word file and a
    // definition file with the same path do not clash.
    const QString key =
        (checked.isWordFile ? QStringLiteral("w:") : QStringLiteral("d:")) + checked.relativePath;
    if (m_names.contains(key))
        return fail(QStringLiteral("The pack already holds an entry %1.").arg(quoted(name)));
    if (size > m_limits.maxEntryBytes)
        return fail(QStringLiteral("The entry %1 is larger than %2 bytes.")
                        .arg(quoted(name), QString::number(m_limits.maxEntryBytes)));
    if (m_totalBytes + size > m_limits.maxTotalBytes)
        return fail(
            QStringLiteral("The pack would hold more than %1 bytes.").arg(m_limits.maxTotalBytes));
    // Uses >= because the entry is not counted yet; with maxEntries 100000, the 100001st header is
    // refused.
    if (m_entries >= m_limits.maxEntries)
        return fail(
            QStringLiteral("The pack would hold more than %1 entries.").arg(m_limits.maxEntries));
    // Example header: "Torvin\hello.wav*5*"; the caller must then write exactly 5 content bytes.
    if (!write(utf8 + '*' + QByteArray::number(size) + '*')) return false;
    // Bookkeeping happens only after the header is written, so a failed write adds nothing to the
    // name set or totals.
    m_names.insert(key);
    m_totalBytes += size;
    ++m_entries;
    return true;
}

bool ContentPackWriter::addFile(const QString& name, const QByteArray& content) {
    // && skips writing the content when the header was refused.
    return writeHeader(name, content.size()) && write(content);
}

bool ContentPackWriter::addFileFrom(const QString& name, const QString& sourceFile) {
    QFile in(sourceFile);
    if (!in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Cannot read %1: %2").arg(sourceFile, in.errorString()));
    // The size is read once and announced in the header. The loop below must deliver exactly that
    // many bytes, and qMin never reads past it, even if the file grows meanwhile.
    const qint64 size = in.size();
    if (!writeHeader(name, size)) return false;
    qint64 left = size;
    while (left > 0) {
        const QByteArray block = in.read(qMin(left, kCopyBlock));
        // An early end fails the whole pack instead of leaving an entry shorter than its announced
        // count.
        if (block.isEmpty())
            return fail(QStringLiteral("Cannot read %1: it ended early or failed (%2)")
                            .arg(sourceFile, in.errorString()));
        if (!write(block)) return false;
        left -= block.size();
    }
    return true;
}

bool ContentPackWriter::commit() {
    if (!m_out || !m_out->isOpen()) return fail(QStringLiteral("The pack is not open."));
    // Example: with 3 entries the record is "3 " plus the 64 hex digits of the 32-byte SHA-256, 66
    // bytes in all, giving the closing entry "#integrity*66*3 …".
    const QByteArray record = QByteArray::number(m_entries) + ' ' + m_hash.result().toHex();
    const QByteArray closing =
        QByteArray(kPackIntegrityName) + '*' + QByteArray::number(record.size()) + '*' + record;
    // Written with m_out->write rather than write, so the closing record stays out of the hash it
    // carries.
    if (m_out->write(closing) != closing.size() || !m_out->commit())
        return fail(
            QStringLiteral("Cannot write the pack %1: %2").arg(m_packFile, m_out->errorString()));
    // After a successful commit the writer has no file, so further adds fail with "The pack is not
    // open." until open is called again.
    m_out.reset();
    return true;
}

}  // namespace varnolt
