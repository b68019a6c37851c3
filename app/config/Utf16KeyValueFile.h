// The reader of the language files: key=value lines of UTF-16LE text that starts with a
// byte-order mark. A value cannot hold "=": the first one in a line splits key from value, any
// later one is dropped.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace varnolt {

class Utf16KeyValueFile {
  public:
    Utf16KeyValueFile() { clear(); }

    // False when the file is missing, unreadable or does not start with the UTF-16LE byte-order
    // mark; the table is then empty and every text() gives its default.
    bool load(const QString& fileName);
    // Reads the bytes of a whole file (byte-order mark included).
    bool loadFromBytes(const QByteArray& bytes);
    void clear();

    QString text(const QString& key, const QString& defaultValue) const;
    int count() const { return int(m_pairs.size()); }

  private:
    struct Pair {
        QString key;
        QString value;
    };
    QList<Pair> m_pairs;
};

}  // namespace varnolt
