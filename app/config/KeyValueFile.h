// The key=value reader behind the configuration and the skin files: 8-bit text (UTF-8; a file
// that is not valid UTF-8 is read as Latin-1 so that no byte is lost). The language files have
// their own reader (Utf16KeyValueFile.h).
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace varnolt {

// What the path placeholders of stored values stand for.
struct PathPlaceholders {
    QString programFolder;                               // with a trailing "/"
    QString languageFolder = QStringLiteral("ENGLISH");  // the configured display language
    QString dataFolder;  // the user's data folder, with a trailing "/"; empty: not known
};

// Settings and language files are a few kilobytes; a larger file is not one of them and is not
// read into memory.
inline constexpr qint64 kMaxKeyValueFileBytes = 16 * 1024 * 1024;

// The folder name "[LNGDIRDEF]\" stands for: the language folder shipped with the program.
inline constexpr const char* kDefaultLanguageFolder = "ENGLISH";

// Resolves a placeholder at the start of a stored value: "[APPDIR]\" is the program folder,
// "[LNGDIRDEF]\" the default language folder, "[LNGDIR]\" the configured language folder,
// "[DATADIR]\" the user's data folder (when the places know it). Stored
// paths may use "\" between folders; once a placeholder has made the value a path, every "\" in
// it becomes "/". A value without a leading placeholder comes back unchanged.
QString resolveLeadingPlaceholder(const QString& value, const PathPlaceholders& places);

class KeyValueFile {
  public:
    enum class LoadResult {
        Missing,  // no file: every key reads its default
        Loaded,
        Unreadable,  // the file exists but could not be read; ErrorText says why
        Damaged,     // the file holds bytes no text file has (NUL): read nothing from it
    };

    // One block of the file as written: a header line in braces (empty for the lines before the
    // first header) and the lines under it, unchanged and without line ends.
    struct Block {
        QString header;
        QStringList lines;
    };

    LoadResult load(const QString& fileName, const PathPlaceholders& places);
    // Only the program folder known: the default language folder, no data folder.
    LoadResult load(const QString& fileName, const QString& programFolder);
    void clear();

    // The value of the first kept line that starts with key + "=" (keys are case-sensitive).
    bool findValue(const QString& key, QString* value) const;
    QString readString(const QString& key, const QString& defaultValue) const;
    // Absent key: the default. Present but not a whole number: 0.
    int readInteger(const QString& key, int defaultValue) const;

    // The value of the key's first line as written, placeholders unresolved.
    bool findRawValue(const QString& key, QString* value) const;

    const QList<Block>& blocks() const { return m_blocks; }
    QString errorText() const { return m_errorText; }

    // Splits "KEY=value" into its key; false for a line without "=".
    static bool keyOfLine(const QString& line, QString* key);

  private:
    struct Pair {
        QString key;
        QString value;
    };
    QList<Pair> m_pairs;
    QList<Block> m_blocks;
    QString m_errorText;
};

}  // namespace varnolt
