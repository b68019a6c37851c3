// Imports a content pack into the database: the theme items (with their words, syllables and
// phonemes), the assessments and the minimal-pair lessons, and the teacher recordings the pack
// carries.
//
// All or nothing. The pack is unpacked into a working folder beside the word folder and its
// definition files are read strictly; a damaged pack or a bad line refuses the import before the
// database is touched. The lines are then imported in one transaction, theme items first (so that
// the other two files find their items), then assessments, then minimal pairs. Only when every
// line went in are the recordings moved into the word folder and the transaction committed; a
// failure anywhere rolls the database back and restores the word folder, and the result names
// the file and line. An import killed part way is finished by the next one (ImportWorkFolder.h).
//
// Importing a pack again adds nothing: items, assessment items and lessons that exist are found
// and left alone.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

#include "ContentDefinitions.h"
#include "UnpackContentPack.h"
#include "data/AccentCache.h"

namespace varnolt {

class AssessmentRepository;
class ContentRepository;

struct ImportOptions {
    // Receives the pack's entries with "\" (recordings and word data files).
    QString wordsFolder;
    PackLimits limits;
    // The unpacking: bytes read so far and the pack's size.
    std::function<void(qint64 position, qint64 size)> unpackProgress;
    // The database import: lines done so far and the lines of all three files; called once with
    // 0 before the first line and once after every line.
    std::function<void(int done, int total)> progress;
    // The unpacker's trace lines (name : count per entry).
    std::function<void(const QString& line)> trace;
    // Called after each step that changes something on disk or in the database (a work folder
    // made, an entry unpacked, a line imported, the placing record written, a file placed, the
    // commit, the record removed), with a short name of the step. Tests stop the import there.
    std::function<void(const char* step)> step;
};

struct ImportCounts {
    int lines = 0;  // lines imported (all three files)
    int themesAdded = 0;
    int itemsAdded = 0;    // theme items, the vocabulary and listening copies included
    int itemsPresent = 0;  // theme item lines found already imported
    int assessmentsAdded = 0;
    int assessmentItemsAdded = 0;
    int wordLessonsAdded = 0;
    int minimalPairsAdded = 0;
    int filesPlaced = 0;  // recordings and word data files moved into the word folder
};

struct ImportResult {
    bool ok = false;
    // Empty on success; otherwise why nothing was imported: the unpacker's sentence, the
    // definition files' errors (one per bad line), or "<file> line <n>: <what failed>". The
    // texts may quote the pack's values and the database's message: show them, never log them.
    QStringList errors;
    // Lines left out on purpose: an assessment or minimal-pair line whose items are not in the
    // database. "<file> line <n>: ..."
    QStringList skipped;
    // For the import log: what was imported but could not be checked (a pack without an
    // integrity record).
    QStringList warnings;
    // What was done about earlier imports that were cut off (see finishInterruptedImports).
    QStringList recovered;
    ImportCounts counts;

    QString errorText() const { return errors.join(QLatin1Char('\n')); }
};

// Where the recordings and word data files of a pack go by default: below the user data folder.
QString defaultPackWordsFolder();

class ContentImporter {
  public:
    ContentImporter(ContentRepository& content, AssessmentRepository& assessments);

    // The whole import of a pack file, as described above. It first finishes any earlier import
    // into the same word folder that was cut off (see ImportWorkFolder.h).
    ImportResult importPack(const QString& packFile, const ImportOptions& options);

    // Finishes or clears away the imports into this word folder that were cut off (a kill, a
    // power cut): one decided before it stopped is completed (database and files), one that was
    // not has its work folder removed. Returns a line per work folder for the log. Call it with
    // no other import running (importPack holds the lock while it calls it).
    QStringList finishInterruptedImports(const QString& wordsFolder);

    // The same at the program's start, when an import may be running in another process: under
    // the word folder's import lock, and nothing at all (not even the lock) when no import was
    // cut off. While another import holds the lock its work folders are left to it, and the one
    // line returned says so.
    QStringList recoverInterruptedImports(const QString& wordsFolder);

    // The database part alone: every line of the three files in one transaction. Refuses
    // definitions with errors without touching the database. beforeCommit, when given, runs
    // last inside the transaction; returning false (with *error set) rolls everything back.
    ImportResult importDefinitions(const ContentDefinitions& definitions,
                                    const std::function<void(int done, int total)>& progress = {},
                                    const std::function<bool(QString* error)>& beforeCommit = {});

    // One line each. False (with *error set) when the line cannot be imported: an unknown
    // accent, or a database failure. They run inside the caller's transaction when there is one.
    // The "previous line" memory (accent, theme) lasts from one line to the next until Reset.
    bool importThemeItemLine(const ThemeItemLine& line, QString* error);
    bool importAssessmentLine(const AssessmentLine& line, QString* error);
    bool importMinimalPairLine(const MinimalPairLine& line, QString* error);

    // Forgets the previous line and the counts (a new import starts with them empty). The accent
    // cache is kept.
    void reset();

    AccentCache& accents() { return m_accents; }
    const ImportCounts& counts() const { return m_counts; }
    const QStringList& skipped() const { return m_skipped; }

  private:
    int accentOf(const QString& name, const QString& where, QString* error);
    bool databaseFailed(const QString& where, const QString& what, QString* error) const;

    ContentRepository& m_content;
    AssessmentRepository& m_assessments;
    AccentCache m_accents;
    // The previous theme item line.
    QString m_lastAccentName;
    int m_lastAccentId = -1;
    QString m_lastThemeName;
    int m_lastThemeAccent = -1;
    int m_lastThemeLevel = -1;
    int m_lastThemeId = -1;
    ImportCounts m_counts;
    QStringList m_skipped;
};

}  // namespace varnolt
