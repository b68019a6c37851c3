#include "config/Utf16KeyValueFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "config/KeyValueFile.h"

namespace varnolt {

void Utf16KeyValueFile::clear() {
    m_pairs.clear();
    m_pairs.append(Pair{});
}

bool Utf16KeyValueFile::load(const QString& fileName) {
    clear();
    QFile file(fileName);
    if (!QFileInfo(fileName).isFile() || file.size() > kMaxKeyValueFileBytes) return false;
    if (!file.open(QIODevice::ReadOnly)) return false;
    return loadFromBytes(file.readAll());
}

bool Utf16KeyValueFile::loadFromBytes(const QByteArray& bytes) {
    clear();
    if (bytes.size() < 2 || uchar(bytes[0]) != 0xFF || uchar(bytes[1]) != 0xFE) return false;

    // A file cut in the middle of a character ends in one stray byte: it is dropped.
    const qsizetype units = (bytes.size() - 2) / 2;
    QString text(units, Qt::Uninitialized);
    for (qsizetype i = 0; i < units; ++i) {
        const uchar lo = uchar(bytes[2 + 2 * i]);
        const uchar hi = uchar(bytes[3 + 2 * i]);
        text[i] = QChar(char16_t(lo | (hi << 8)));
    }

    for (const QString& line :
         text.split(QRegularExpression(QStringLiteral("[\r\n]")), Qt::SkipEmptyParts)) {
        const qsizetype eq = line.indexOf('=');
        if (eq < 0) continue;
        // A value cannot hold "=": every one in the line goes, the first one splitting the pair.
        QString key = line.left(eq);
        QString value = line.mid(eq + 1);
        value.remove('=');
        m_pairs.append(Pair{key, value});
    }
    return true;
}

QString Utf16KeyValueFile::text(const QString& key, const QString& defaultValue) const {
    for (const Pair& pair : m_pairs)
        if (pair.key == key) return pair.value;
    return defaultValue;
}

}  // namespace varnolt
