/*
 * Reads an 8-bit key=value file into two views that load builds in one pass: m_blocks keeps every
 * line as written under its brace header, and m_pairs holds each key line's value with a leading
 * path placeholder resolved. findValue, readString and readInteger search the resolved pairs;
 * findRawValue searches the blocks for the text as written. Both keep file order, so the first
 * line of a key wins in either.
 */
#include "config/KeyValueFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace varnolt {

namespace {

// A placeholder may be followed by either separator: files written on the other system use "\".
bool takePlaceholder(const QString& value, const QString& name, QString* rest) {
    if (!value.startsWith(name)) return false;
    const int after = int(name.size());
    // The placeholder must be followed by "\" or "/": "[APPDIR]" alone or "[APPDIR]x" stays as
    // written.
    if (value.size() <= after || (value[after] != '\\' && value[after] != '/')) return false;
    *rest = value.mid(after + 1);
    return true;
}

QString decodeEightBit(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError()) return text;
    return QString::fromLatin1(bytes);
}

}  // namespace

// Example: with programFolder "/opt/v/" and languageFolder "ENGLISH", "[LNGDIR]\sounds\a.wav"
// becomes "/opt/v/ENGLISH/sounds/a.wav". Without a known data folder "[DATADIR]\" stays
// unresolved.
QString resolveLeadingPlaceholder(const QString& value, const PathPlaceholders& places) {
    QString rest;
    QString folder;
    if (takePlaceholder(value, QStringLiteral("[APPDIR]"), &rest))
        folder = places.programFolder;
    else if (takePlaceholder(value, QStringLiteral("[LNGDIRDEF]"), &rest))
        folder = places.programFolder + kDefaultLanguageFolder + '/';
    else if (takePlaceholder(value, QStringLiteral("[LNGDIR]"), &rest))
        folder = places.programFolder + places.languageFolder + '/';
    else if (!places.dataFolder.isEmpty() &&
             takePlaceholder(value, QStringLiteral("[DATADIR]"), &rest))
        folder = places.dataFolder;
    else
        return value;
    // Only the part after the placeholder is converted; the folders in front already use "/".
    rest.replace('\\', '/');
    return folder + rest;
}

// ---------------------------------------------------------------------------------------------

void KeyValueFile::clear() {
    m_pairs.clear();
    m_blocks.clear();
    m_errorText.clear();
}

bool KeyValueFile::keyOfLine(const QString& line, QString* key) {
    const qsizetype eq = line.indexOf('=');
    if (eq < 0) return false;
    if (key) *key = line.left(eq);
    return true;
}

KeyValueFile::LoadResult KeyValueFile::load(const QString& fileName,
                                            const QString& programFolder) {
    PathPlaceholders places;
    places.programFolder = programFolder;
    return load(fileName, places);
}

KeyValueFile::LoadResult KeyValueFile::load(const QString& fileName,
                                            const PathPlaceholders& places) {
    // Cleared first, so after any failure nothing from an earlier load can be read.
    clear();
    QFile file(fileName);
    if (!QFileInfo(fileName).isFile()) {
        // No file is not an error; something else at the path, such as a folder, is.
        if (!QFileInfo::exists(fileName)) return LoadResult::Missing;
        m_errorText = QStringLiteral("Not a file");
        return LoadResult::Unreadable;
    }
    if (file.size() > kMaxKeyValueFileBytes) {
        m_errorText = QStringLiteral("File too large");
        return LoadResult::Damaged;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        m_errorText = file.errorString();
        return LoadResult::Unreadable;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        m_errorText = file.errorString();
        return LoadResult::Unreadable;
    }
    // A text file never holds NUL; one that does was saved as UTF-16 or overwritten with
    // something else. Reading it as empty and rewriting it would throw the user's values away.
    if (bytes.contains('\0')) {
        m_errorText = QStringLiteral("The file is not a text file");
        return LoadResult::Damaged;
    }

    QString text = decodeEightBit(bytes);
    // The byte-order mark is dropped after decoding, else it would become part of the first key.
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    const QStringList lines = text.split('\n');

    m_blocks.append(Block{});
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith('\r')) line.chop(1);
        // Only the empty piece after the last line end is dropped: "A=1\n" gives one line,
        // "A=1\n\n" keeps one empty line.
        if (i == lines.size() - 1 && line.isEmpty()) break;  // the final line end

        const QString trimmed = line.trimmed();
        // A trimmed line in braces opens a new block and is neither kept as a line nor read as a
        // key; lines before any header go to the first, headerless block.
        if (trimmed.startsWith('{') && trimmed.endsWith('}')) {
            m_blocks.append(Block{trimmed, {}});
            continue;
        }
        // Lines without "=" or blank ones are kept too, so the blocks hold the file's whole
        // layout.
        m_blocks.last().lines.append(line);

        QString key;
        if (!keyOfLine(line, &key)) continue;
        // The key is all before the first "=", untrimmed: "KEY =x" has key "KEY ", and "A=b=c" has
        // value "b=c".
        const QString value = line.mid(key.size() + 1);
        m_pairs.append(Pair{key, resolveLeadingPlaceholder(value, places)});
    }
    return LoadResult::Loaded;
}

bool KeyValueFile::findValue(const QString& key, QString* value) const {
    for (const Pair& pair : m_pairs) {
        if (pair.key == key) {
            if (value) *value = pair.value;
            return true;
        }
    }
    return false;
}

bool KeyValueFile::findRawValue(const QString& key, QString* value) const {
    for (const Block& block : m_blocks) {
        for (const QString& line : block.lines) {
            QString lineKey;
            if (keyOfLine(line, &lineKey) && lineKey == key) {
                if (value) *value = line.mid(lineKey.size() + 1);
                return true;
            }
        }
    }
    return false;
}

QString KeyValueFile::readString(const QString& key, const QString& defaultValue) const {
    QString value;
    return findValue(key, &value) ? value : defaultValue;
}

int KeyValueFile::readInteger(const QString& key, int defaultValue) const {
    QString value;
    if (!findValue(key, &value)) return defaultValue;
    bool ok = false;
    const int number = value.trimmed().toInt(&ok);
    // A present value that is not a whole number, an empty one included, gives 0 rather than the
    // default.
    return ok ? number : 0;
}

}  // namespace varnolt
