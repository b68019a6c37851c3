// The content pack file: a plain sequence of entries, read until the end of the file. Each entry is
//
//   <file name> "*" <decimal byte count> "*" <that many bytes of content>
//
// with nothing between entries and nothing after the last one (stray bytes at the end, such as a
// line end, make the pack damaged; so does a pack without entries). The name is UTF-8. A name
// without
// "\" is a definition file ("themeitems.thi", "assessment.ass", "minpairs.mnp") and lands in the
// definitions folder; a name with "\" is a path below the teacher word folder ("Torvin\hello.wav"),
// "\" separating its folders.
//
// The packs this writer makes open with an entry named "#integrity-follows" (content "1") and
// close with one named "#integrity", whose content is
//
//   <decimal number of entries between the two> " " <SHA-256 of every byte before it, in hex>
//
// A pack that opens so must close so: a pack cut anywhere, even exactly between two entries, or
// altered, is refused. Packs made elsewhere have neither entry and are read as they are; nothing
// then shows that such a pack is complete. Entries may not repeat a name.
//
// Names are checked before anything is written: no "..", ".", empty folder names, leading "\"
// (absolute), ":" (drive letters, alternate streams), "/" (folders are separated by "\" only, so a
// name cannot mean two different places), control characters or invalid UTF-8. The same rules
// hold for the writer, so every pack it makes can be unpacked.
#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QSaveFile>
#include <QSet>
#include <QString>

#include <memory>

#include "PlainFileName.h"

namespace varnolt {

// The usual working names: the downloaded pack and the three definition files it carries.
inline constexpr char kContentPackFileName[] = "rt2453.pck";
inline constexpr char kThemeItemsFileName[] = "themeitems.thi";
inline constexpr char kAssessmentFileName[] = "assessment.ass";
inline constexpr char kMinimalPairsFileName[] = "minpairs.mnp";
// Where the entries with folders go, below the folder that holds the engine's data.
inline constexpr char kPackWordsSubfolder[] = "Data/SoundData/words_dat/";
// The entries that announce and carry the integrity record (see above).
inline constexpr char kPackIntegrityFollowsName[] = "#integrity-follows";
inline constexpr char kPackIntegrityName[] = "#integrity";

// Upper bounds that keep a damaged or hostile pack from filling the disk. A pack beyond any of
// them is refused as a whole.
struct PackLimits {
    qint64 maxEntryBytes = qint64(256) << 20;  // one recording or word data file
    qint64 maxTotalBytes = qint64(4) << 30;    // all entries together
    int maxEntries = 100000;
    int maxNameBytes = 1024;  // a whole name, before the "*"
};

// The largest count a pack may announce: 18 decimal digits always fit in a qint64.
inline constexpr int kMaxCountDigits = 18;

// One checked entry name.
struct PackEntryName {
    // True for a name with "\": the file goes below the word folder.
    bool isWordFile = false;
    // The path below its folder with "/" between folders ("Torvin/hello.wav", "minpairs.mnp").
    QString relativePath;
};

// Checks a name as it stands in the pack (UTF-8 bytes, without the "*"). On failure returns false
// and sets *error to a sentence naming the fault.
bool checkPackEntryName(const QByteArray& name, const PackLimits& limits, PackEntryName* entry,
                        QString* error);

// A name or count as it can be shown in a message or a log line: UTF-8 text with its control
// characters as \xNN, or, when it is not UTF-8, printable ASCII with every other byte as \xNN.
QString printablePackText(const QByteArray& text);

// Parses the byte count of an entry: one to kMaxCountDigits decimal digits and nothing else
// (no sign, no blanks). Returns -1 when the text is not such a number.
qint64 parsePackCount(const QByteArray& text);

// Writes a pack. The file appears only when Commit succeeds, so a failed build leaves no pack
// behind and an old pack of the same name intact.
class ContentPackWriter {
  public:
    explicit ContentPackWriter(const QString& packFile, const PackLimits& limits = {});
    ~ContentPackWriter();

    bool open();
    // name as it will stand in the pack: "themeitems.thi" or "Torvin\hello.wav".
    bool addFile(const QString& name, const QByteArray& content);
    // Copies a file from disk, in blocks, without holding it in memory.
    bool addFileFrom(const QString& name, const QString& sourceFile);
    bool commit();

    // Why the last call failed.
    QString errorText() const { return m_error; }

  private:
    bool writeHeader(const QString& name, qint64 size);
    bool write(const QByteArray& bytes);
    bool fail(const QString& message);

    QString m_packFile;
    PackLimits m_limits;
    std::unique_ptr<QSaveFile> m_out;
    qint64 m_totalBytes = 0;
    int m_entries = 0;
    QSet<QString> m_names;  // relative paths, word files marked
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
    QString m_error;
};

}  // namespace varnolt
