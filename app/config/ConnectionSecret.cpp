/*
 * Separates a database password from connection strings of three styles and keeps it in an
 * owner-only file. isUri and isSemicolonStyle pick the style, and takePassword and addPassword
 * both branch on that same test, so a string one of them writes is read back in the same style:
 * URIs through QUrl, ";" pairs through splitSemicolonPairs and quotePairValue, libpq keyword lists
 * through nextConnToken and quoteConnValue. restore and protectMethod01 undo each other for the
 * same key, and decodeBytes turns bytes back into text for restore and readSecretFile alike.
 */
#include "config/ConnectionSecret.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QUrl>

namespace varnolt {

namespace ConnectionSecret {

namespace {

// Read and write for the owner and no bits for group or others; applied when writing and when
// tightening an existing secret file.
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

bool isUri(const QString& text) {
    return text.startsWith(QStringLiteral("postgresql://"), Qt::CaseInsensitive) ||
           text.startsWith(QStringLiteral("postgres://"), Qt::CaseInsensitive);
}

// The older connection strings are "name=value;" pairs; libpq strings separate by blanks and
// may hold ";" only inside a quoted value.
bool isSemicolonStyle(const QString& text) {
    // A URI never counts as ";" pairs, even when it holds a ";".
    if (isUri(text)) return false;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A backslash skips the next character, so an escaped quote or ";" neither toggles quoting
        // nor counts as a separator.
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == '\'') {
            quoted = !quoted;
        } else if (text[i] == ';' && !quoted) {
            // One unquoted ";" is enough: "host=h;x" counts as pairs, "password='a;b'" does not.
            return true;
        }
    }
    return false;
}

bool isPasswordName(const QString& name) {
    const QString n = name.trimmed();
    return n.compare(QStringLiteral("password"), Qt::CaseInsensitive) == 0 ||
           n.compare(QStringLiteral("pwd"), Qt::CaseInsensitive) == 0;
}

QString decodeBytes(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    // Latin-1 maps each byte to one character, so invalid UTF-8 loses nothing.
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

// libpq "keyword = value" lists: values are bare words or single-quoted, "\" escapes the next
// character in both.
struct ConnToken {
    qsizetype begin = 0;
    qsizetype end = 0;  // one past the value
    QString keyword;
    QString value;
};

// Reads one keyword and its value from *pos on, skipping leading blanks; false once only blanks
// remain. begin and end span the whole token so takePassword can cut it out. Example: at 0 in
// "host=h password='a b'" it gives keyword "host", value "h", begin 0, end 6, and moves *pos to 6.
bool nextConnToken(const QString& text, qsizetype* pos, ConnToken* token) {
    qsizetype i = *pos;
    while (i < text.size() && text[i].isSpace()) ++i;
    if (i >= text.size()) return false;
    token->begin = i;
    const qsizetype keyStart = i;
    while (i < text.size() && text[i] != '=' && !text[i].isSpace()) ++i;
    token->keyword = text.mid(keyStart, i - keyStart);
    while (i < text.size() && text[i].isSpace()) ++i;
    if (i < text.size() && text[i] == '=') ++i;
    while (i < text.size() && text[i].isSpace()) ++i;
    token->value.clear();
    if (i < text.size() && text[i] == '\'') {
        ++i;
        while (i < text.size() && text[i] != '\'') {
            if (text[i] == '\\' && i + 1 < text.size()) ++i;
            token->value += text[i++];
        }
        // Without a closing quote the value runs to the end of the text.
        if (i < text.size()) ++i;  // closing quote
    } else {
        while (i < text.size() && !text[i].isSpace()) {
            if (text[i] == '\\' && i + 1 < text.size()) ++i;
            token->value += text[i++];
        }
    }
    token->end = i;
    *pos = i;
    return true;
}

// ";"-separated pairs: a value holding ";" or quotes is written between double quotes, a double
// quote inside doubled.
QStringList splitSemicolonPairs(const QString& text) {
    QStringList pairs;
    QString current;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == '"') {
            // Inside quotes a doubled quote is an escaped one: both characters go into the pair
            // and quoting stays on.
            if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
                current += c;
                ++i;
            } else {
                quoted = !quoted;
            }
            current += c;
        } else if (c == ';' && !quoted) {
            pairs.append(current);
            current.clear();
        } else {
            current += c;
        }
    }
    pairs.append(current);
    return pairs;
}

// Only a value wholly enclosed in double quotes after trimming is unquoted, its doubled quotes
// halved: "a;""b" gives a;"b. Anything else returns as written, blanks included.
QString unquotePairValue(const QString& value) {
    const QString trimmed = value.trimmed();
    if (trimmed.size() < 2 || !trimmed.startsWith('"') || !trimmed.endsWith('"')) return value;
    return trimmed.mid(1, trimmed.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
}

// Quotes only when a ";", a double quote, or a leading or trailing blank is present; a plain value
// stays bare.
QString quotePairValue(const QString& value) {
    if (!value.contains(';') && !value.contains('"') && value.trimmed() == value) return value;
    QString quoted = value;
    return '"' + quoted.replace(QStringLiteral("\""), QStringLiteral("\"\"")) + '"';
}

QString quoteConnValue(const QString& value) {
    QString quoted = value;
    quoted.replace('\\', QStringLiteral("\\\\"));
    quoted.replace('\'', QStringLiteral("\\'"));
    return '\'' + quoted + '\'';
}

}  // namespace

// Takes what follows the first "ENCR_": two characters as the method, then the trimmed rest as hex
// pairs. Example with key 0x5A: "ENCR_013B" gives the byte 0x3B ^ 0x5A = 0x61. On LeftAsIs *plain
// is untouched; "ENCR_01" with no data restores to an empty text.
RestoreResult restore(const QString& stored, int key, QString* plain) {
    const qsizetype at = stored.indexOf(QStringLiteral("ENCR_"));
    if (at < 0) return RestoreResult::NotProtected;
    bool ok = false;
    const int method = stored.mid(at + 5, 2).toInt(&ok);
    if (!ok || method != 1) return RestoreResult::LeftAsIs;

    const QString hex = stored.mid(at + 7).trimmed();
    if (hex.size() % 2 != 0) return RestoreResult::LeftAsIs;
    QByteArray bytes;
    bytes.reserve(hex.size() / 2);
    for (qsizetype i = 0; i < hex.size(); i += 2) {
        const int byte = hex.mid(i, 2).toInt(&ok, 16);
        if (!ok) return RestoreResult::LeftAsIs;
        bytes.append(char(byte ^ (key & 0xFF)));
    }
    if (plain) *plain = decodeBytes(bytes);
    return RestoreResult::Restored;
}

// Each UTF-8 byte, XORed with the key's low byte, becomes two upper-case hex digits after
// "ENCR_01".
QString protectMethod01(const QString& plain, int key) {
    QString out = QStringLiteral("ENCR_01");
    for (const char c : plain.toUtf8())
        out += QStringLiteral("%1").arg(uchar(c) ^ (key & 0xFF), 2, 16, QChar('0')).toUpper();
    return out;
}

// Every password entry is removed but only the first one's value is returned; both outputs may be
// null and are written only when one was found.
bool takePassword(const QString& connection, QString* withoutPassword, QString* password) {
    QString rest = connection;
    QString secret;
    bool found = false;

    if (isUri(connection)) {
        QUrl url(connection);
        // An empty URI password counts as none, leaving the string unchanged.
        if (url.isValid() && !url.password().isEmpty()) {
            secret = url.password();
            url.setPassword(QString());
            rest = url.toString();
            found = true;
        }
    } else if (isSemicolonStyle(connection)) {
        QStringList pairs = splitSemicolonPairs(connection);
        for (int i = 0; i < pairs.size(); ++i) {
            const qsizetype eq = pairs[i].indexOf('=');
            if (eq < 0 || !isPasswordName(pairs[i].left(eq))) continue;
            if (!found) secret = unquotePairValue(pairs[i].mid(eq + 1));
            found = true;
            // The i-- keeps the index on the pair that moved into the removed one's place.
            pairs.removeAt(i--);
        }
        // Empty pairs survive the join: "A=1;Password=x;" becomes "A=1;".
        rest = pairs.join(';');
    } else {
        qsizetype pos = 0;
        ConnToken token;
        QString kept;
        qsizetype copied = 0;
        while (nextConnToken(connection, &pos, &token)) {
            if (!isPasswordName(token.keyword)) continue;
            if (!found) secret = token.value;
            found = true;
            kept += connection.mid(copied, token.begin - copied);
            copied = token.end;
        }
        kept += connection.mid(copied);
        // simplified() collapses the gap left by a cut token: "host=h password='x' port=5" becomes
        // "host=h port=5".
        rest = kept.simplified();
    }

    if (!found) return false;
    if (withoutPassword) *withoutPassword = rest;
    if (password) *password = secret;
    return true;
}

QString addPassword(const QString& connection, const QString& password) {
    // An empty password adds nothing, so a string without one comes back unchanged.
    if (password.isEmpty()) return connection;
    if (isUri(connection)) {
        QUrl url(connection);
        url.setPassword(password);
        return url.toString();
    }
    if (isSemicolonStyle(connection)) {
        QString out = connection;
        if (!out.endsWith(';')) out += ';';
        return out + QStringLiteral("Password=") + quotePairValue(password) + ';';
    }
    const QString pair = QStringLiteral("password=") + quoteConnValue(password);
    // A blank connection gets the pair alone, with no leading space.
    return connection.trimmed().isEmpty() ? pair : connection.trimmed() + ' ' + pair;
}

bool writeSecretFile(const QString& fileName, const QString& password) {
    // QSaveFile writes to a temporary file that only commit() moves into place, so a failed write
    // leaves any earlier secret as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) return false;
    // Narrowed before the first byte goes in, so the secret is never readable by others.
    if (!file.setPermissions(kOwnerOnly)) {
        file.cancelWriting();
        return false;
    }
    file.write(password.toUtf8());
    return file.commit();
}

bool readSecretFile(const QString& fileName, QString* password) {
    QFile file(fileName);
    // Anything but a regular file reads as absent and leaves *password unchanged.
    if (!QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly)) return false;
    constexpr QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::WriteOther | QFileDevice::ExeOther;
    if (file.permissions() & kOthers) file.setPermissions(kOwnerOnly);
    QByteArray bytes = file.read(64 * 1024);
    while (bytes.endsWith('\n') || bytes.endsWith('\r')) bytes.chop(1);
    if (password) *password = decodeBytes(bytes);
    return true;
}

}  // namespace ConnectionSecret

}  // namespace varnolt
