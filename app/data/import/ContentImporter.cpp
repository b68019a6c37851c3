/*
 * Imports a content pack into the database and moves its recordings into a word folder, so that
 * both change together or neither does. importPack takes the word folder's lock, finishes earlier
 * imports that were cut off, and unpacks the pack into a temporary work folder beside the word
 * folder. It then runs importDefinitions, whose transaction ends with a callback that writes a
 * placing record and moves the word files in through WordFilePlacement. On any failure the moves
 * are undone, the record and work folder go, and folders made for the import are removed. Each
 * per-line import finds before it adds, so a line already imported adds nothing, and the accent
 * and theme of the previous theme item line are kept in members until reset.
 */
#include "ContentImporter.h"

#include "FileMoveJournal.h"
#include "ImportWorkFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSet>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "data/AssessmentRepository.h"
#include "data/ContentRepository.h"
#include "config/AppFolders.h"

namespace varnolt {

namespace {

// Wraps a value from the pack in double quotes for error texts, so an empty or spaced name stays
// visible.
QString quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString lineLabel(const char* fileName, int lineNumber) {
    return QStringLiteral("%1 line %2").arg(QLatin1String(fileName)).arg(lineNumber);
}

// The stored tree of one theme item line: positions from 0, every id still unknown, a syllable
// spanning its phonemes and a word its syllables.
Words wordsOf(const ThemeItemLine& line) {
    // Each level numbers its entries by position in the line: the third word gets index 2,
    // whatever the syllables inside it.
    Words words;
    for (qsizetype w = 0; w < line.words.size(); ++w) {
        const ThemeItemWord& source = line.words[w];
        Word word;
        word.word = source.word;
        word.index = int(w);
        for (qsizetype s = 0; s < source.syllables.size(); ++s) {
            const ThemeItemSyllable& from = source.syllables[s];
            Syllable syllable;
            syllable.name = from.name;
            syllable.stress = from.stress;
            syllable.index = int(s);
            syllable.pitch = 0;
            for (qsizetype p = 0; p < from.phonemes.size(); ++p) {
                const ThemeItemPhoneme& ph = from.phonemes[p];
                SyllablePhoneme phoneme;
                phoneme.index = int(p);
                phoneme.phonemeValue = ph.phonemeValue;
                phoneme.start = ph.start;
                phoneme.stop = ph.stop;
                phoneme.display = ph.display;
                syllable.phonemes.append(phoneme);
            }
            // Example: phonemes timed 120–180 and 180–260 give a syllable from 120 to 260. A
            // syllable with no phonemes, or a word with no syllables, keeps the start and stop its
            // type starts with.
            if (!syllable.phonemes.isEmpty()) {
                syllable.start = syllable.phonemes.first().start;
                syllable.stop = syllable.phonemes.last().stop;
            }
            word.syllables.append(syllable);
        }
        if (!word.syllables.isEmpty()) {
            word.start = word.syllables.first().start;
            word.stop = word.syllables.last().stop;
        }
        words.append(word);
    }
    return words;
}

// Moves the unpacked word files from the working folder into the word folder, keeping a journal
// so that Undo puts the word folder back as it was (old files of the same name included).
class WordFilePlacement {
  public:
    // All three paths are roots; place() joins each relative path onto them, so the same relative
    // path names the staged file, its target and the aside copy of the old file.
    WordFilePlacement(const QString& stagedRoot, const QString& wordsFolder,
                       const QString& asideFolder)
        : m_stagedRoot(stagedRoot), m_wordsFolder(wordsFolder), m_asideFolder(asideFolder) {}

    // Every path is checked before anything moves, so a refused path changes nothing. After that,
    // a failure returns at once and leaves the moves made so far in the journal for undo().
    bool place(const QStringList& relativePaths, QString* error) {
        for (const QString& relative : relativePaths)
            if (!checkPlace(relative, error)) return false;
        for (const QString& relative : relativePaths) {
            const QString target = m_wordsFolder + QLatin1Char('/') + relative;
            QString failedAt;
            // The folders made here go into the journal, so undo() removes them again.
            if (!m_moves.makeFolders(QFileInfo(target).path(), &failedAt)) {
                *error =
                    QStringLiteral("Cannot create the folder %1.").arg(QFileInfo(target).path());
                return false;
            }
            // Aside under the same relative path, where a later import finishing this one
            // finds it.
            const QString aside = m_asideFolder + QLatin1Char('/') + relative;
            if (!QDir().mkpath(QFileInfo(aside).path())) {
                *error =
                    QStringLiteral("Cannot create the folder %1.").arg(QFileInfo(aside).path());
                return false;
            }
            if (!m_moves.moveAside(target, aside)) {
                *error = QStringLiteral("Cannot move %1 aside: %2")
                             .arg(target, QString::fromLocal8Bit(std::strerror(errno)));
                return false;
            }
            const QString source = m_stagedRoot + QLatin1Char('/') + relative;
            // The working folder lies beside the word folder, so a rename normally does; a word
            // folder on a file system of its own gets a copy.
            if (!renamePath(source, target) && !QFile::copy(source, target)) {
                *error = QStringLiteral("Cannot move %1 into place.").arg(target);
                return false;
            }
            // The placed file is recorded only after it is in place, so undo() deals only with
            // files that were actually moved in.
            m_moves.placed(target);
            ++m_placed;
            // Reports one step per file, after the journal has been updated.
            if (m_step) m_step("placed");
        }
        return true;
    }

    // The callback is optional; place() skips it when it is empty.
    void onStep(const std::function<void(const char*)>& step) { m_step = step; }

    // Reverses the journal, which puts aside files back and removes the folders it made, then
    // starts the count again from zero.
    void undo() {
        m_moves.undo();
        m_placed = 0;
    }

    // Counts the files moved in since construction or the last undo().
    int placed() const { return m_placed; }

  private:
    // A place whose folders pass through a symbolic link or a file, or that is itself a link or
    // a folder, is refused: a rename there could land outside the word folder.
    bool checkPlace(const QString& relative, QString* error) const {
        // Example: "a/b.wav" checks the words folder plus "a", which must not be a link or a
        // non-folder, then "a/b.wav", which must not be a link or a folder. Parts that do not
        // exist yet pass, because place() creates them.
        const QStringList parts = relative.split(QLatin1Char('/'));
        QString path = m_wordsFolder;
        for (qsizetype i = 0; i < parts.size(); ++i) {
            path += QLatin1Char('/') + parts[i];
            const QFileInfo info(path);
            const bool last = i + 1 == parts.size();
            QString why;
            if (info.isSymLink())
                why = QStringLiteral("%1 is a symbolic link").arg(path);
            else if (info.exists() && last && info.isDir())
                why = QStringLiteral("%1 is a folder").arg(path);
            else if (info.exists() && !last && !info.isDir())
                why = QStringLiteral("%1 is not a folder").arg(path);
            if (!why.isEmpty()) {
                *error = QStringLiteral("Cannot unpack %1: %2.").arg(quoted(relative), why);
                return false;
            }
        }
        return true;
    }

    // The folder the unpacker wrote the word files into.
    QString m_stagedRoot;
    QString m_wordsFolder;
    QString m_asideFolder;
    // Records the folders made, the files moved aside and the files placed, so undo() can reverse
    // them.
    FileMoveJournal m_moves;
    int m_placed = 0;
    // Optional; called with "placed" after each file.
    std::function<void(const char*)> m_step;
};

}  // namespace

// The subfolder constant is appended as it stands, so it carries its own leading separator.
QString defaultPackWordsFolder() {
    return AppFolders::userDataFolder() + QLatin1String(kPackWordsSubfolder);
}

// Only references are held; both repositories must outlive the importer.
ContentImporter::ContentImporter(ContentRepository& content, AssessmentRepository& assessments)
    : m_content(content), m_assessments(assessments) {}

// A value of -1 marks that there is no previous line, so the next theme item line looks its accent
// and theme up again. m_accents is not touched.
void ContentImporter::reset() {
    m_lastAccentName.clear();
    m_lastAccentId = -1;
    m_lastThemeName.clear();
    m_lastThemeAccent = m_lastThemeLevel = m_lastThemeId = -1;
    m_counts = {};
    m_skipped.clear();
}

bool ContentImporter::databaseFailed(const QString& where, const QString& what,
                                     QString* error) const {
    const QString driver = m_content.database().lastErrorText().trimmed();
    QString text =
        isDiskFullText(driver)
            ? QStringLiteral("%1: the disk is full, so the database could not %2").arg(where, what)
            : QStringLiteral("%1: the database refused to %2").arg(where, what);
    if (!driver.isEmpty()) text += QStringLiteral(" (") + driver + QLatin1Char(')');
    *error = text;
    return false;
}

// Returns -1 with *error set in both failure cases. A failed lookup is reported as a database
// error, and a name the cache does not know is reported as an unknown accent.
int ContentImporter::accentOf(const QString& name, const QString& where, QString* error) {
    bool failed = false;
    const int id = m_accents.accentIdOf(m_content, name, &failed);
    if (id >= 0) return id;
    if (failed)
        databaseFailed(where, QStringLiteral("look up the accent %1").arg(quoted(name)), error);
    else
        *error = QStringLiteral("%1: unknown accent %2").arg(where, quoted(name));
    return -1;
}

bool ContentImporter::importThemeItemLine(const ThemeItemLine& line, QString* error) {
    const QString where = lineLabel(kThemeItemsFileName, line.lineNumber);
    Database& db = m_content.database();

    int accentId = -1;
    // Consecutive lines of the same accent skip the lookup. An empty accent name is never taken
    // from memory and always goes to accentOf.
    if (!m_lastAccentName.isEmpty() && line.accentName == m_lastAccentName && m_lastAccentId >= 0) {
        accentId = m_lastAccentId;
    } else {
        accentId = accentOf(line.accentName, where, error);
        if (accentId < 0) return false;
        m_lastAccentName = line.accentName;
        m_lastAccentId = accentId;
    }

    int themeId = -1;
    // The remembered theme is reused only when accent, level and name all match the previous line.
    if (m_lastThemeId >= 0 && accentId == m_lastThemeAccent && line.level == m_lastThemeLevel &&
        line.themeName == m_lastThemeName) {
        themeId = m_lastThemeId;
    } else {
        themeId = m_content.findTheme(accentId, line.themeName, line.level);
        // A negative id alone does not say whether the theme is missing or the query failed;
        // lastFailed tells the two apart.
        if (themeId < 0 && db.lastFailed())
            return databaseFailed(where, QStringLiteral("look up the theme"), error);
        if (themeId < 0) {
            Theme theme;
            theme.accentId = accentId;
            theme.name = line.themeName;
            theme.level = line.level;
            themeId = m_content.addTheme(theme);
            if (themeId < 0)
                return databaseFailed(
                    where, QStringLiteral("add the theme %1").arg(quoted(line.themeName)), error);
            ++m_counts.themesAdded;
        }
        // The memory is updated only after the theme was found or added, so a failed line leaves
        // the previous theme in place.
        m_lastThemeAccent = accentId;
        m_lastThemeLevel = line.level;
        m_lastThemeName = line.themeName;
        m_lastThemeId = themeId;
    }

    const int existing =
        m_content.findItemInTheme(accentId, themeId, line.male, line.itemName, line.itemType);
    if (existing < 0 && db.lastFailed())
        return databaseFailed(where, QStringLiteral("look up the item"), error);
    // A line whose item exists returns here, before any copies or word lesson are looked at.
    if (existing >= 0) {
        ++m_counts.itemsPresent;
        return true;
    }

    ThemeItem item;
    item.themeId = themeId;
    item.name = line.itemName;
    item.itemType = line.itemType;
    item.male = line.male;
    // The stored item starts at index 0, whatever its position in the file.
    item.index = 0;
    item.fileName = line.fileName;
    item.kind = line.kind;
    item.definition = line.definition;
    item.accentId = accentId;
    item.words = wordsOf(line);
    if (!m_content.saveThemeItem(item))
        return databaseFailed(where, QStringLiteral("store the item %1").arg(quoted(line.itemName)),
                              error);
    ++m_counts.itemsAdded;

    // Only lines passing thiLineGetsWordCopies get the two copies and a word lesson; others end
    // here.
    if (!thiLineGetsWordCopies(line)) return true;
    // The vocabulary and listening exercises use copies of the word without its timing.
    for (const int copyType : {int(ItVocabulary), int(ItListening)}) {
        const int present = m_content.findThemeItem(themeId, line.itemName, copyType, line.male);
        if (present < 0 && db.lastFailed())
            return databaseFailed(where, QStringLiteral("look up a copy of the word"), error);
        if (present >= 0) continue;
        // The copy keeps every field of the stored item except its id, its type and its words.
        // Each copy is added only if no item of that type, name and voice exists in the theme.
        ThemeItem copy = item;
        copy.id = -1;
        copy.itemType = copyType;
        copy.words.clear();
        if (!m_content.saveThemeItem(copy))
            return databaseFailed(where, QStringLiteral("store a copy of the word"), error);
        ++m_counts.itemsAdded;
    }
    // The word lesson is looked up by accent, voice and the id of the item just stored, and added
    // only when none exists.
    const int lesson = m_content.findWordLessonForItem(accentId, line.male, item.id);
    if (lesson < 0 && db.lastFailed())
        return databaseFailed(where, QStringLiteral("look up the word lesson"), error);
    if (lesson < 0) {
        if (m_content.addWordLesson(line.itemName, accentId, line.male, item.id) < 0)
            return databaseFailed(where, QStringLiteral("add the word lesson"), error);
        ++m_counts.wordLessonsAdded;
    }
    return true;
}

// Unlike theme item lines, every line looks its accent up through accentOf, with no previous-line
// memory.
bool ContentImporter::importAssessmentLine(const AssessmentLine& line, QString* error) {
    const QString where = lineLabel(kAssessmentFileName, line.lineNumber);
    Database& db = m_content.database();
    const int accentId = accentOf(line.accentName, where, error);
    if (accentId < 0) return false;

    // The word of that name, else the sentence, of the assessment's accent and voice.
    int itemId = -1;
    // The word is tried before the sentence; the first type found ends the search.
    for (const int type : {int(ItWord), int(ItSentence)}) {
        itemId = m_content.findItemForAccent(accentId, line.male, line.itemName, type);
        if (itemId < 0 && db.lastFailed())
            return databaseFailed(where, QStringLiteral("look up the item"), error);
        if (itemId >= 0) break;
    }
    // An assessment is made only for an item it can hold: an empty one would be listed and
    // could not be taken.
    if (itemId < 0) {
        // A skipped line still returns true, so it counts as done and does not stop the import.
        m_skipped.append(QStringLiteral("%1: no word or sentence %2 of that accent and voice")
                           .arg(where, quoted(line.itemName)));
        return true;
    }
    // The level is used only when the assessment is added; a found one keeps its own level.
    int assessmentId = m_assessments.findAssessment(line.assessmentName, accentId, line.male);
    if (assessmentId < 0 && db.lastFailed())
        return databaseFailed(where, QStringLiteral("look up the assessment"), error);
    if (assessmentId < 0) {
        assessmentId = m_assessments.addAssessment(line.assessmentName, line.level, accentId, line.male);
        if (assessmentId < 0)
            return databaseFailed(
                where, QStringLiteral("add the assessment %1").arg(quoted(line.assessmentName)),
                error);
        ++m_counts.assessmentsAdded;
    }

    const int present = m_assessments.findAssessmentItem(assessmentId, itemId);
    if (present < 0 && db.lastFailed())
        return databaseFailed(where, QStringLiteral("look up the assessment item"), error);
    // An item already in the assessment adds nothing and is not counted.
    if (present >= 0) return true;
    if (!m_assessments.addAssessmentItem(assessmentId, itemId))
        return databaseFailed(where, QStringLiteral("add the assessment item"), error);
    ++m_counts.assessmentItemsAdded;
    return true;
}

bool ContentImporter::importMinimalPairLine(const MinimalPairLine& line, QString* error) {
    const QString where = lineLabel(kMinimalPairsFileName, line.lineNumber);
    Database& db = m_content.database();
    const int accentId = accentOf(line.accentName, where, error);
    if (accentId < 0) return false;

    int words[2] = {-1, -1};
    const QString names[2] = {line.firstWord, line.secondWord};
    for (int i = 0; i < 2; ++i) {
        // Names are upper-cased before the lookup, so "ship" is looked up as "SHIP".
        words[i] = m_content.findItemForAccent(accentId, line.male, names[i].toUpper(), ItWord);
        if (words[i] < 0 && db.lastFailed())
            return databaseFailed(where, QStringLiteral("look up a word"), error);
        // The first missing word ends the line, so a line with both words missing gives one skip
        // message.
        if (words[i] < 0) {
            m_skipped.append(QStringLiteral("%1: no word %2 of that accent and voice")
                               .arg(where, quoted(names[i])));
            return true;
        }
    }
    const int present = m_content.findMinimalPairLesson(accentId, line.male, words[0], words[1]);
    if (present < 0 && db.lastFailed())
        return databaseFailed(where, QStringLiteral("look up the lesson"), error);
    // A lesson that exists for the same pair is left as it is; its name and phonemes are not
    // compared.
    if (present >= 0) return true;
    if (m_content.addMinimalPairLesson(line.lessonName, accentId, line.male, words[0], words[1],
                                 line.firstPhoneme, line.secondPhoneme) < 0)
        return databaseFailed(
            where, QStringLiteral("add the lesson %1").arg(quoted(line.lessonName)), error);
    ++m_counts.minimalPairsAdded;
    return true;
}

ImportResult ContentImporter::importDefinitions(
    const ContentDefinitions& definitions, const std::function<void(int, int)>& progress,
    const std::function<bool(QString*)>& beforeCommit) {
    ImportResult result;
    reset();
    // Definitions with errors return them without starting a transaction. The counts are already
    // zero from reset().
    if (!definitions.ok()) {
        result.errors = definitions.errors();
        return result;
    }
    // Example: 5 theme item lines, 2 assessment lines and 3 minimal-pair lines give a total of 10,
    // reported as 0/10 and then 1/10 up to 10/10.
    const int total =
        int(definitions.themeItems.lines.size() + definitions.assessments.lines.size() +
            definitions.minimalPairs.lines.size());
    int done = 0;
    QString error;
    // Returning false from the lambda makes the loop return false, which ends the transaction
    // without a commit. A failed line is not counted in done.
    auto step = [&](bool ok) {
        if (!ok) return false;
        ++done;
        if (progress) progress(done, total);
        return true;
    };
    if (progress) progress(0, total);
    const bool ok = m_content.database().runInTransaction([&] {
        for (const ThemeItemLine& line : definitions.themeItems.lines)
            if (!step(importThemeItemLine(line, &error))) return false;
        for (const AssessmentLine& line : definitions.assessments.lines)
            if (!step(importAssessmentLine(line, &error))) return false;
        for (const MinimalPairLine& line : definitions.minimalPairs.lines)
            if (!step(importMinimalPairLine(line, &error))) return false;
        // beforeCommit runs only after every line went in, and writes its failure into the same
        // error text.
        return !beforeCommit || beforeCommit(&error);
    });
    m_counts.lines = done;
    if (!ok) {
        // An empty error means no line and no beforeCommit reported a failure, so the transaction
        // itself failed; the driver's text is used instead.
        if (error.isEmpty()) {
            const QString driver = m_content.database().lastErrorText().trimmed();
            error = isDiskFullText(driver)
                        ? QStringLiteral(
                              "The disk is full, so the database could not keep the "
                              "import")
                        : QStringLiteral("The database could not keep the import");
            if (!driver.isEmpty()) error += QStringLiteral(" (") + driver + QLatin1Char(')');
            error += QLatin1Char('.');
        }
        result.errors.append(error);
        // Nothing of it was kept.
        result.counts = m_counts;
        // The add counts stay for inspection, but lines is 0 and skipped is not copied.
        result.counts.lines = 0;
        return result;
    }
    result.ok = true;
    result.counts = m_counts;
    result.skipped = m_skipped;
    return result;
}

ImportResult ContentImporter::importPack(const QString& packFile, const ImportOptions& options) {
    ImportResult result;
    // The path is made absolute and cleaned so the lock file, the work folder prefix and the
    // staged prefix below all use the same form of it.
    const QString wordsFolder = QDir::cleanPath(
        QFileInfo(options.wordsFolder.isEmpty() ? defaultPackWordsFolder() : options.wordsFolder)
            .absoluteFilePath());
    const auto step = [&](const char* what) {
        if (options.step) options.step(what);
    };
    // The work folder lies beside the word folder, on the same file system, so that the
    // recordings are moved into place by a rename. Folders made for it go again on failure.
    FileMoveJournal createdParents;
    const QString parent = QFileInfo(wordsFolder).path();
    QString failedAt;
    if (!createdParents.makeFolders(parent, &failedAt)) {
        createdParents.undo();
        result.errors.append(QStringLiteral("Cannot create the folder %1.").arg(parent));
        return result;
    }
    // One import at a time per word folder; a lock left by a killed import is stale and taken.
    QLockFile lock(importLockFile(wordsFolder));
    // A timeout of 0 tries once and does not wait for another import.
    if (!lock.tryLock(0)) {
        result.errors.append(
            lock.error() == QLockFile::LockFailedError
                ? QStringLiteral("Another import into %1 is running.").arg(wordsFolder)
                : QStringLiteral("Cannot create the lock file %1.").arg(lock.fileName()));
        createdParents.undo();
        return result;
    }
    // An earlier import cut off is finished first, and its work folder removed.
    result.recovered = finishInterruptedImports(wordsFolder);

    // The XXXXXX suffix gives each import a folder of its own. Destroying the QTemporaryDir
    // removes that folder, which is why every exit path calls stage.reset().
    auto stage = std::make_unique<QTemporaryDir>(importWorkFolderPrefix(wordsFolder) +
                                                 QStringLiteral("XXXXXX"));
    if (!stage->isValid()) {
        result.errors.append(QStringLiteral("Cannot create a working folder beside %1: %2")
                                 .arg(wordsFolder, stage->errorString()));
        stage.reset();
        // Each exit removes the work folder first, then drops the lock, then undoes the parent
        // folders. The parents can only go once they are empty, and the work folder is gone before
        // another import can take the lock and find it.
        lock.unlock();
        createdParents.undo();
        return result;
    }
    step("work folder made");
    const QString stagedDefinitions = stage->filePath(QLatin1String(kImportDefinitionsFolder));
    const QString stagedWords = stage->filePath(QLatin1String(kImportWordsFolder));

    UnpackOptions unpackOptions;
    unpackOptions.limits = options.limits;
    unpackOptions.progress = options.unpackProgress;
    // Each unpacked entry is passed to the caller's trace and also reported as a step.
    unpackOptions.trace = [&](const QString& line) {
        if (options.trace) options.trace(line);
        step("entry unpacked");
    };
    const UnpackResult unpacked =
        unpackContentPack(packFile, {stagedDefinitions, stagedWords}, unpackOptions);
    if (!unpacked.ok) {
        result.errors.append(unpacked.errorText);
        stage.reset();
        lock.unlock();
        createdParents.undo();
        return result;
    }

    QStringList wordFiles;
    QSet<QString> seen;
    // Example: with a prefix of "/d/.work1/words/", an entry "/d/.work1/words/a/b.wav" becomes
    // "a/b.wav". Entries that are not word files or lie outside the prefix are ignored, and
    // repeated paths are kept once, in first-seen order.
    const QString stagedPrefix =
        QDir::cleanPath(QFileInfo(stagedWords).absoluteFilePath()) + QLatin1Char('/');
    for (const UnpackedEntry& entry : unpacked.entries) {
        if (!entry.isWordFile || !entry.path.startsWith(stagedPrefix)) continue;
        const QString relative = entry.path.mid(stagedPrefix.size());
        if (seen.contains(relative)) continue;
        seen.insert(relative);
        wordFiles.append(relative);
    }

    // Errors in the definitions are not checked here; importDefinitions returns them before the
    // transaction starts.
    const ContentDefinitions definitions = readContentDefinitions(stagedDefinitions);
    WordFilePlacement placement(stagedWords, wordsFolder,
                                stage->filePath(QLatin1String(kImportAsideFolder)));
    placement.onStep(step);
    bool recorded = false;
    // Passed as beforeCommit, so the record is written and the files placed only after every line
    // went in, while the transaction can still be rolled back.
    const auto recordAndPlace = [&](QString* error) {
        // From the record on, a cut-off import is finished by the next one.
        if (!writePlacingRecord(stage->path(), wordFiles, error)) return false;
        // Tells the failure path whether there is a record to remove.
        recorded = true;
        step("placing recorded");
        return placement.place(wordFiles, error);
    };
    const auto lineProgress = [&](int done, int total) {
        if (options.progress) options.progress(done, total);
        step("line imported");
    };
    ImportResult imported = importDefinitions(definitions, lineProgress, recordAndPlace);
    // importDefinitions resets the result, so the recovery log gathered earlier is copied into it.
    imported.recovered = result.recovered;
    result = imported;
    if (!result.ok) {
        // The files are moved back before the record is removed, and the record is removed before
        // the work folder goes.
        placement.undo();
        if (recorded) removePlacingRecord(stage->path());
        stage.reset();
        lock.unlock();
        createdParents.undo();
        return result;
    }
    step("committed");
    // filesPlaced is set only after the commit; skipped comes from importDefinitions.
    result.counts.filesPlaced = placement.placed();
    result.warnings = unpacked.warnings;
    // The import is complete: the record goes first, then the work folder with the old files
    // it kept aside; folders made for it that stayed empty go too.
    removePlacingRecord(stage->path());
    step("record removed");
    stage.reset();
    lock.unlock();
    createdParents.undo();
    return result;
}

QStringList ContentImporter::recoverInterruptedImports(const QString& wordsFolder) {
    // Cleaned the same way as in importPack, so the lock file and work folders found match those
    // of a running import.
    const QString words = QDir::cleanPath(QFileInfo(wordsFolder).absoluteFilePath());
    // With no work folders the lock is not even tried.
    if (importWorkFolders(words).isEmpty()) return {};
    QLockFile lock(importLockFile(words));
    // A timeout of 0 returns at once; a held lock or a failed lock file gives a single log line.
    if (!lock.tryLock(0)) {
        return {lock.error() == QLockFile::LockFailedError
                    ? QStringLiteral("An import into %1 is running; the work folders beside it "
                                     "are left to it.")
                          .arg(words)
                    : QStringLiteral("Cannot create the lock file %1; interrupted imports into "
                                     "%2 are left for the next import.")
                          .arg(lock.fileName(), words)};
    }
    return finishInterruptedImports(words);
}

QStringList ContentImporter::finishInterruptedImports(const QString& wordsFolder) {
    QStringList log;
    const QString words = QDir::cleanPath(QFileInfo(wordsFolder).absoluteFilePath());
    // Each work folder gives exactly one log line.
    for (const QString& work : importWorkFolders(words)) {
        QStringList paths;
        // With a placing record, the database part is run again without beforeCommit. Because
        // every line finds before it adds, rows the cut-off import already committed are not added
        // twice.
        if (readPlacingRecord(work, &paths)) {
            // Decided but cut off: the database part again (it adds only what is missing),
            // then the remaining files.
            const ContentDefinitions definitions = readContentDefinitions(
                QDir(work).filePath(QLatin1String(kImportDefinitionsFolder)));
            const ImportResult again = importDefinitions(definitions);
            QString error;
            // On failure the folder is kept, so the next import or start tries it again.
            if (!again.ok || !finishPlacing(work, words, paths, &error)) {
                log.append(QStringLiteral("An interrupted import in %1 could not be finished "
                                          "yet: %2")
                               .arg(work, again.ok ? error : again.errorText()));
                continue;
            }
            removePlacingRecord(work);
            log.append(QStringLiteral("An interrupted import was finished: %1 files placed.")
                           .arg(paths.size()));
        } else {
            // Without a record the cut-off import never reached its placing step, so the work
            // folder holds nothing that must be kept.
            log.append(QStringLiteral("The work folder %1 of an interrupted import was removed; "
                                      "that import had changed nothing.")
                           .arg(work));
        }
        QDir(work).removeRecursively();
    }
    // The reruns leave previous-line memory and counts behind; they are cleared so the next caller
    // starts empty.
    reset();
    return log;
}

}  // namespace varnolt
