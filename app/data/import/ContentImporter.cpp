#include "ContentImporter.h"

#include "FileMoves.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "data/DatabaseOperations.h"
#include "shell/AppFolders.h"

namespace {

QString quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString lineLabel(const char* fileName, int lineNumber) {
    return QStringLiteral("%1 line %2").arg(QLatin1String(fileName)).arg(lineNumber);
}

// The stored tree of one theme item line: positions from 0, every id still unknown, a syllable
// spanning its phonemes and a word its syllables.
TWrds wordsOf(const TThiLine& line) {
    TWrds words;
    for (qsizetype w = 0; w < line.Words.size(); ++w) {
        const TThiWord& source = line.Words[w];
        TWrd word;
        word.Word = source.Word;
        word.Index = int(w);
        for (qsizetype s = 0; s < source.Syllables.size(); ++s) {
            const TThiSyllable& from = source.Syllables[s];
            TSyllable syllable;
            syllable.Name = from.Name;
            syllable.Stress = from.Stress;
            syllable.Index = int(s);
            syllable.Pitch = 0;
            for (qsizetype p = 0; p < from.Phonemes.size(); ++p) {
                const TThiPhoneme& ph = from.Phonemes[p];
                TSyllablePhoneme phoneme;
                phoneme.Index = int(p);
                phoneme.PhonemeValue = ph.PhonemeValue;
                phoneme.Start = ph.Start;
                phoneme.Stop = ph.Stop;
                phoneme.Display = ph.Display;
                syllable.Phonemes.append(phoneme);
            }
            if (!syllable.Phonemes.isEmpty()) {
                syllable.Start = syllable.Phonemes.first().Start;
                syllable.Stop = syllable.Phonemes.last().Stop;
            }
            word.Syllables.append(syllable);
        }
        if (!word.Syllables.isEmpty()) {
            word.Start = word.Syllables.first().Start;
            word.Stop = word.Syllables.last().Stop;
        }
        words.append(word);
    }
    return words;
}

// Moves the unpacked word files from the working folder into the word folder, keeping a journal
// so that Undo puts the word folder back as it was (old files of the same name included).
class TWordFilePlacement {
  public:
    TWordFilePlacement(const QString& stagedRoot, const QString& wordsFolder,
                       const QString& asideFolder)
        : stagedRoot(stagedRoot), wordsFolder(wordsFolder), asideFolder(asideFolder) {}

    bool Place(const QStringList& relativePaths, QString* error) {
        for (const QString& relative : relativePaths)
            if (!checkPlace(relative, error)) return false;
        for (const QString& relative : relativePaths) {
            const QString target = wordsFolder + QLatin1Char('/') + relative;
            QString failedAt;
            if (!moves.MakeFolders(QFileInfo(target).path(), &failedAt)) {
                *error =
                    QStringLiteral("Cannot create the folder %1.").arg(QFileInfo(target).path());
                return false;
            }
            const QString aside = asideFolder + QStringLiteral("/.old-%1").arg(moves.Size());
            if (!moves.MoveAside(target, aside)) {
                *error = QStringLiteral("Cannot move %1 aside: %2")
                             .arg(target, QString::fromLocal8Bit(std::strerror(errno)));
                return false;
            }
            const QString source = stagedRoot + QLatin1Char('/') + relative;
            // The working folder lies beside the word folder, so a rename normally does; a word
            // folder on a file system of its own gets a copy.
            if (!renamePath(source, target) && !QFile::copy(source, target)) {
                *error = QStringLiteral("Cannot move %1 into place.").arg(target);
                return false;
            }
            moves.Placed(target);
            ++placed;
        }
        return true;
    }

    void Undo() {
        moves.Undo();
        placed = 0;
    }

    int Placed() const { return placed; }

  private:
    // A place whose folders pass through a symbolic link or a file, or that is itself a link or
    // a folder, is refused: a rename there could land outside the word folder.
    bool checkPlace(const QString& relative, QString* error) const {
        const QStringList parts = relative.split(QLatin1Char('/'));
        QString path = wordsFolder;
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

    QString stagedRoot;
    QString wordsFolder;
    QString asideFolder;
    TFileMoves moves;
    int placed = 0;
};

}  // namespace

QString DefaultPackWordsFolder() {
    return AppFolders::UserDataFolder() + QLatin1String(kPackWordsSubfolder);
}

TContentImporter::TContentImporter(TDatabaseOperations& operations) : ops(operations) {}

void TContentImporter::Reset() {
    lastAccentName.clear();
    lastAccentId = -1;
    lastThemeName.clear();
    lastThemeAccent = lastThemeLevel = lastThemeId = -1;
    counts = {};
    skipped.clear();
}

bool TContentImporter::databaseFailed(const QString& where, const QString& what,
                                      QString* error) const {
    QString text = QStringLiteral("%1: the database refused to %2").arg(where, what);
    const QString driver = ops.Database().LastErrorText().trimmed();
    if (!driver.isEmpty()) text += QStringLiteral(" (") + driver + QLatin1Char(')');
    *error = text;
    return false;
}

int TContentImporter::accentOf(const QString& name, const QString& where, QString* error) {
    bool failed = false;
    const int id = accents.AccentIdOf(ops, name, &failed);
    if (id >= 0) return id;
    if (failed)
        databaseFailed(where, QStringLiteral("look up the accent %1").arg(quoted(name)), error);
    else
        *error = QStringLiteral("%1: unknown accent %2").arg(where, quoted(name));
    return -1;
}

bool TContentImporter::ImportThemeItemLine(const TThiLine& line, QString* error) {
    const QString where = lineLabel(kThemeItemsFileName, line.LineNumber);
    TdtmDatabase& db = ops.Database();

    int accentId = -1;
    if (!lastAccentName.isEmpty() && line.AccentName == lastAccentName && lastAccentId >= 0) {
        accentId = lastAccentId;
    } else {
        accentId = accentOf(line.AccentName, where, error);
        if (accentId < 0) return false;
        lastAccentName = line.AccentName;
        lastAccentId = accentId;
    }

    int themeId = -1;
    if (lastThemeId >= 0 && accentId == lastThemeAccent && line.Level == lastThemeLevel &&
        line.ThemeName == lastThemeName) {
        themeId = lastThemeId;
    } else {
        themeId = ops.FindTheme(accentId, line.ThemeName, line.Level);
        if (themeId < 0 && db.LastFailed())
            return databaseFailed(where, QStringLiteral("look up the theme"), error);
        if (themeId < 0) {
            TTheme theme;
            theme.AccentId = accentId;
            theme.Name = line.ThemeName;
            theme.Level = line.Level;
            themeId = ops.AddTheme(theme);
            if (themeId < 0)
                return databaseFailed(
                    where, QStringLiteral("add the theme %1").arg(quoted(line.ThemeName)), error);
            ++counts.ThemesAdded;
        }
        lastThemeAccent = accentId;
        lastThemeLevel = line.Level;
        lastThemeName = line.ThemeName;
        lastThemeId = themeId;
    }

    const int existing =
        ops.FindItemInTheme(accentId, themeId, line.Male, line.ItemName, line.ItemType);
    if (existing < 0 && db.LastFailed())
        return databaseFailed(where, QStringLiteral("look up the item"), error);
    if (existing >= 0) {
        ++counts.ItemsPresent;
        return true;
    }

    TThemeItem item;
    item.ThemeId = themeId;
    item.Name = line.ItemName;
    item.ItemType = line.ItemType;
    item.Male = line.Male;
    item.Index = 0;
    item.FileName = line.FileName;
    item.Kind = line.Kind;
    item.Definition = line.Definition;
    item.AccentId = accentId;
    item.Words = wordsOf(line);
    if (!ops.SaveThemeItem(item))
        return databaseFailed(where, QStringLiteral("store the item %1").arg(quoted(line.ItemName)),
                              error);
    ++counts.ItemsAdded;

    if (!ThiLineGetsWordCopies(line)) return true;
    // The vocabulary and listening exercises use copies of the word without its timing.
    for (const int copyType : {int(itVocabulary), int(itListening)}) {
        const int present = ops.FindThemeItem(themeId, line.ItemName, copyType, line.Male);
        if (present < 0 && db.LastFailed())
            return databaseFailed(where, QStringLiteral("look up a copy of the word"), error);
        if (present >= 0) continue;
        TThemeItem copy = item;
        copy.Id = -1;
        copy.ItemType = copyType;
        copy.Words.clear();
        if (!ops.SaveThemeItem(copy))
            return databaseFailed(where, QStringLiteral("store a copy of the word"), error);
        ++counts.ItemsAdded;
    }
    const int lesson = ops.FindWordLessonForItem(accentId, line.Male, item.Id);
    if (lesson < 0 && db.LastFailed())
        return databaseFailed(where, QStringLiteral("look up the word lesson"), error);
    if (lesson < 0) {
        if (ops.AddWordLesson(line.ItemName, accentId, line.Male, item.Id) < 0)
            return databaseFailed(where, QStringLiteral("add the word lesson"), error);
        ++counts.WordLessonsAdded;
    }
    return true;
}

bool TContentImporter::ImportAssessmentLine(const TAssLine& line, QString* error) {
    const QString where = lineLabel(kAssessmentFileName, line.LineNumber);
    TdtmDatabase& db = ops.Database();
    const int accentId = accentOf(line.AccentName, where, error);
    if (accentId < 0) return false;

    // The word of that name, else the sentence, of the assessment's accent and voice.
    int itemId = -1;
    for (const int type : {int(itWord), int(itSentence)}) {
        itemId = ops.FindItemForAccent(accentId, line.Male, line.ItemName, type);
        if (itemId < 0 && db.LastFailed())
            return databaseFailed(where, QStringLiteral("look up the item"), error);
        if (itemId >= 0) break;
    }
    // An assessment is made only for an item it can hold: an empty one would be listed and
    // could not be taken.
    if (itemId < 0) {
        skipped.append(QStringLiteral("%1: no word or sentence %2 of that accent and voice")
                           .arg(where, quoted(line.ItemName)));
        return true;
    }
    int assessmentId = ops.FindAssessment(line.AssessmentName, accentId, line.Male);
    if (assessmentId < 0 && db.LastFailed())
        return databaseFailed(where, QStringLiteral("look up the assessment"), error);
    if (assessmentId < 0) {
        assessmentId = ops.AddAssessment(line.AssessmentName, line.Level, accentId, line.Male);
        if (assessmentId < 0)
            return databaseFailed(
                where, QStringLiteral("add the assessment %1").arg(quoted(line.AssessmentName)),
                error);
        ++counts.AssessmentsAdded;
    }

    const int present = ops.FindAssessmentItem(assessmentId, itemId);
    if (present < 0 && db.LastFailed())
        return databaseFailed(where, QStringLiteral("look up the assessment item"), error);
    if (present >= 0) return true;
    if (!ops.AddAssessmentItem(assessmentId, itemId))
        return databaseFailed(where, QStringLiteral("add the assessment item"), error);
    ++counts.AssessmentItemsAdded;
    return true;
}

bool TContentImporter::ImportMinimalPairLine(const TMnpLine& line, QString* error) {
    const QString where = lineLabel(kMinimalPairsFileName, line.LineNumber);
    TdtmDatabase& db = ops.Database();
    const int accentId = accentOf(line.AccentName, where, error);
    if (accentId < 0) return false;

    int words[2] = {-1, -1};
    const QString names[2] = {line.FirstWord, line.SecondWord};
    for (int i = 0; i < 2; ++i) {
        words[i] = ops.FindItemForAccent(accentId, line.Male, names[i].toUpper(), itWord);
        if (words[i] < 0 && db.LastFailed())
            return databaseFailed(where, QStringLiteral("look up a word"), error);
        if (words[i] < 0) {
            skipped.append(QStringLiteral("%1: no word %2 of that accent and voice")
                               .arg(where, quoted(names[i])));
            return true;
        }
    }
    const int present = ops.FindMinimalPairLesson(accentId, line.Male, words[0], words[1]);
    if (present < 0 && db.LastFailed())
        return databaseFailed(where, QStringLiteral("look up the lesson"), error);
    if (present >= 0) return true;
    if (ops.AddMinimalPairLesson(line.LessonName, accentId, line.Male, words[0], words[1],
                                 line.FirstPhoneme, line.SecondPhoneme) < 0)
        return databaseFailed(
            where, QStringLiteral("add the lesson %1").arg(quoted(line.LessonName)), error);
    ++counts.MinimalPairsAdded;
    return true;
}

TImportResult TContentImporter::ImportDefinitions(
    const TContentDefinitions& definitions, const std::function<void(int, int)>& progress,
    const std::function<bool(QString*)>& beforeCommit) {
    TImportResult result;
    Reset();
    if (!definitions.Ok()) {
        result.Errors = definitions.Errors();
        return result;
    }
    const int total =
        int(definitions.ThemeItems.Lines.size() + definitions.Assessments.Lines.size() +
            definitions.MinimalPairs.Lines.size());
    int done = 0;
    QString error;
    auto step = [&](bool ok) {
        if (!ok) return false;
        ++done;
        if (progress) progress(done, total);
        return true;
    };
    if (progress) progress(0, total);
    const bool ok = ops.Database().RunInTransaction([&] {
        for (const TThiLine& line : definitions.ThemeItems.Lines)
            if (!step(ImportThemeItemLine(line, &error))) return false;
        for (const TAssLine& line : definitions.Assessments.Lines)
            if (!step(ImportAssessmentLine(line, &error))) return false;
        for (const TMnpLine& line : definitions.MinimalPairs.Lines)
            if (!step(ImportMinimalPairLine(line, &error))) return false;
        return !beforeCommit || beforeCommit(&error);
    });
    counts.Lines = done;
    if (!ok) {
        if (error.isEmpty()) {
            error = QStringLiteral("The database could not keep the import");
            const QString driver = ops.Database().LastErrorText().trimmed();
            if (!driver.isEmpty()) error += QStringLiteral(" (") + driver + QLatin1Char(')');
            error += QLatin1Char('.');
        }
        result.Errors.append(error);
        // Nothing of it was kept.
        result.Counts = counts;
        result.Counts.Lines = 0;
        return result;
    }
    result.Ok = true;
    result.Counts = counts;
    result.Skipped = skipped;
    return result;
}

TImportResult TContentImporter::ImportPack(const QString& packFile, const TImportOptions& options) {
    TImportResult result;
    const QString wordsFolder = QDir::cleanPath(
        QFileInfo(options.WordsFolder.isEmpty() ? DefaultPackWordsFolder() : options.WordsFolder)
            .absoluteFilePath());
    // The working folder lies beside the word folder, on the same file system, so that the
    // recordings are moved into place by a rename. Folders made for it go again on failure.
    TFileMoves createdParents;
    const QString parent = QFileInfo(wordsFolder).path();
    QString failedAt;
    if (!createdParents.MakeFolders(parent, &failedAt)) {
        createdParents.Undo();
        result.Errors.append(QStringLiteral("Cannot create the folder %1.").arg(parent));
        return result;
    }
    auto stage = std::make_unique<QTemporaryDir>(parent + QStringLiteral("/.") +
                                                 QFileInfo(wordsFolder).fileName() +
                                                 QStringLiteral("-import-XXXXXX"));
    if (!stage->isValid()) {
        result.Errors.append(QStringLiteral("Cannot create a working folder beside %1: %2")
                                 .arg(wordsFolder, stage->errorString()));
        stage.reset();
        createdParents.Undo();
        return result;
    }
    const QString stagedDefinitions = stage->filePath(QStringLiteral("definitions"));
    const QString stagedWords = stage->filePath(QStringLiteral("words"));

    TUnpackOptions unpackOptions;
    unpackOptions.Limits = options.Limits;
    unpackOptions.Progress = options.UnpackProgress;
    unpackOptions.Trace = options.Trace;
    const TUnpackResult unpacked =
        UnpackContentPack(packFile, {stagedDefinitions, stagedWords}, unpackOptions);
    if (!unpacked.Ok) {
        result.Errors.append(unpacked.ErrorText);
        stage.reset();
        createdParents.Undo();
        return result;
    }

    QStringList wordFiles;
    QSet<QString> seen;
    const QString stagedPrefix =
        QDir::cleanPath(QFileInfo(stagedWords).absoluteFilePath()) + QLatin1Char('/');
    for (const TUnpackedEntry& entry : unpacked.Entries) {
        if (!entry.IsWordFile || !entry.Path.startsWith(stagedPrefix)) continue;
        const QString relative = entry.Path.mid(stagedPrefix.size());
        if (seen.contains(relative)) continue;
        seen.insert(relative);
        wordFiles.append(relative);
    }

    const TContentDefinitions definitions = ReadContentDefinitions(stagedDefinitions);
    TWordFilePlacement placement(stagedWords, wordsFolder, stage->path());
    result = ImportDefinitions(definitions, options.Progress,
                               [&](QString* error) { return placement.Place(wordFiles, error); });
    if (!result.Ok) {
        placement.Undo();
        stage.reset();
        createdParents.Undo();
        return result;
    }
    result.Counts.FilesPlaced = placement.Placed();
    // The working folder goes with the old files it kept aside; folders made for it that
    // stayed empty go too.
    stage.reset();
    createdParents.Undo();
    return result;
}
