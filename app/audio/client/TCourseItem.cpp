/*
 * Finds a course item by its text so the analysis can run without the program's screens. Each item
 * type is tried for the male recording first, then the female one. The first gender whose item
 * loads and whose accent has a speaker, matching the requested voice if one is named, wins. That
 * speaker becomes the operations' primary and secondary speaker, and the item is loaded a second
 * time after that. The word-data key comes from the stored file name. The display samples come
 * from the first ".spt" file found beside the recording or in the data root's word folder.
 */
#include "TCourseItem.h"

#include <QFileInfo>

#include <vector>

#include "audio/SampleFiles.h"
#include "data/DatabaseOperations.h"

// Example: "C:\rec\helloM.wav" becomes "helloM.wav" after the folder is removed, and the cut of
// five gives "hello". In the India edition without "US_" the cut is four, giving "helloM". A name
// with no folder is kept whole, since lastIndexOf gives -1 and the mid starts at 0. A name shorter
// than the cut gives an empty key through qMax.
QString TeacherItemKey(const QString& teacherFileName, TEdition edition) {
    QString name = teacherFileName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    const bool extensionOnly =
        edition == TEdition::PellucanIndia && !name.contains(QStringLiteral("US_"));
    return name.left(qMax<qsizetype>(0, name.size() - (extensionOnly ? 4 : 5)));
}

// dataRoot is joined without a separator, so it must end in "/". "_all.dat" is tried before
// "_phoneme.dat".
QString TeacherWordDataFile(const QString& dataRoot, const QString& voice, const QString& key) {
    const QString folder = dataRoot + QStringLiteral("words_dat/") + voice + QLatin1Char('/');
    for (const char* suffix : {"_all.dat", "_phoneme.dat"}) {
        const QString file = folder + key + QLatin1String(suffix);
        if (QFileInfo::exists(file)) return file;
    }
    return {};
}

namespace {

// Every kind of item, the practised ones first: a vocabulary or listening copy shares its
// word's recording.
constexpr int kItemTypes[] = {itSentence, itWord, itRolePlay, itVocabulary, itListening};

// The first type in kItemTypes with a non-negative id wins, so a sentence hides a word of the same
// text.
int findItem(TDatabaseOperations& operations, const QString& text, int male) {
    for (int type : kItemTypes) {
        const int id = operations.FindThemeItemByName(text, type, male);
        if (id >= 0) return id;
    }
    return -1;
}

// Replaces the last four characters with ".spt", so "a/helloM.wav" becomes "a/helloM.spt". Four or
// fewer characters give an empty name, which the caller skips.
QString displayFileOf(const QString& recording) {
    return recording.size() > 4 ? recording.left(recording.size() - 4) + QStringLiteral(".spt")
                                : QString();
}

}  // namespace

bool FindCourseItem(TDatabaseOperations& operations, const TCourseItemRequest& request,
                    TCourseItem& found, QString& error) {
    // Reset first, so no field of an earlier call survives into this one.
    found = TCourseItem{};
    const QString quoted = QLatin1Char('"') + request.Text + QLatin1Char('"');
    bool anyItem = false;
    for (int male : {1, 0}) {
        const int id = findItem(operations, request.Text, male);
        if (id < 0) continue;
        anyItem = true;
        const TThemeItem item = operations.LoadThemeItem(id);
        // An unreadable item ends the search at once instead of trying the other gender.
        if (item.Id < 0) {
            error = QStringLiteral("the item ") + quoted + QStringLiteral(" could not be read");
            return false;
        }
        const TSpeaker speaker = operations.LoadSpeaker(item.AccentId, male);
        // No speaker for this accent and gender, or the wrong voice: the other gender is tried.
        if (speaker.Id < 0) continue;
        if (!request.Voice.isEmpty() && speaker.Name != request.Voice) continue;

        // The teacher's recording is looked up in the speaker's folder, as the recorder does.
        operations.PrimarySpeaker = speaker;
        operations.SecondarySpeaker = speaker;
        found.Item = operations.LoadThemeItem(id);
        found.Speaker = speaker;
        if (found.Item.Words.isEmpty()) {
            error = QStringLiteral("the item ") + quoted + QStringLiteral(" has no words");
            return false;
        }
        // The key is taken from the raw stored name, not from the loaded FileName.
        const QString stored = operations.Database()
                                   .Query(QStringLiteral("SELECT THI_FILENAME FROM THEME_ITEMS "
                                                         "WHERE THI_ID = ?"),
                                          {id})
                                   .Text(0, 0);
        found.Key = TeacherItemKey(stored, request.Edition);
        if (found.Key.isEmpty()) {
            error = QStringLiteral("the item ") + quoted +
                    QStringLiteral(" has no teacher file name to take its key from");
            return false;
        }

        QStringList candidates = {displayFileOf(found.Item.FileName)};
        if (!request.DataRoot.isEmpty()) {
            QString name = stored;
            name.replace(QLatin1Char('\\'), QLatin1Char('/'));
            candidates << displayFileOf(request.DataRoot + QStringLiteral("words_dat/") +
                                        speaker.Name + QLatin1Char('/') +
                                        name.mid(name.lastIndexOf(QLatin1Char('/')) + 1));
        }
        for (const QString& file : candidates) {
            // The first candidate that is an existing file is read and the loop stops. Without
            // one, DisplayFile stays empty and the search still succeeds.
            if (file.isEmpty() || !QFileInfo(file).isFile()) continue;
            std::vector<qint16> samples;
            ReadRawSamples(file, samples);
            found.DisplayFile = file;
            found.TeacherWave = QList<int16_t>(samples.begin(), samples.end());
            break;
        }
        return true;
    }
    // anyItem tells a text that matched no item apart from items that all lacked a usable speaker.
    if (!anyItem)
        error = QStringLiteral("no item of the course reads ") + quoted;
    else if (!request.Voice.isEmpty())
        error = QStringLiteral("the teacher ") + request.Voice +
                QStringLiteral(" has no recording of the item ") + quoted;
    else
        error = QStringLiteral("no teacher voice of the item's accent exists for ") + quoted;
    return false;
}
