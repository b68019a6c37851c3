/*
 * Finds a course item by its text and gathers what analysing it against a teacher needs.
 * findCourseItem tries the male recording before the female one, searching item types in a fixed
 * order. It loads the item and its speaker, sets the content's primary and secondary speakers, and
 * loads the item again with them set. It then takes the teacher key from the stored file name
 * through teacherItemKey and reads display samples from the first existing ".spt" candidate.
 * teacherWordDataFile probes the word data files a key may have.
 */
#include "CourseItem.h"

#include <QFileInfo>

#include <vector>

#include "audio/SampleFiles.h"
#include "data/ContentRepository.h"

namespace varnolt {

QString teacherItemKey(const QString& teacherFileName, Edition edition) {
    QString name = teacherFileName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // lastIndexOf gives -1 when there is no folder, so mid(0) keeps the whole name;
    // "C:\x\ship1.wav" becomes "ship1.wav".
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    const bool extensionOnly =
        edition == Edition::PellucanIndia && !name.contains(QStringLiteral("US_"));
    // "ship1.wav" loses five characters to give "ship", or four in the excepted edition to give
    // "ship1"; qMax turns a name shorter than the cut into an empty key, which findCourseItem
    // reports as an error.
    return name.left(qMax<qsizetype>(0, name.size() - (extensionOnly ? 4 : 5)));
}

QString teacherWordDataFile(const QString& dataRoot, const QString& voice, const QString& key) {
    const QString folder = dataRoot + QStringLiteral("words_dat/") + voice + QLatin1Char('/');
    // "_all.dat" is checked before "_phoneme.dat", so when both exist the first wins.
    for (const char* suffix : {"_all.dat", "_phoneme.dat"}) {
        const QString file = folder + key + QLatin1String(suffix);
        if (QFileInfo::exists(file)) return file;
    }
    return {};
}

namespace {

// Every kind of item, the practised ones first: a vocabulary or listening copy shares its
// word's recording.
constexpr int kItemTypes[] = {ItSentence, ItWord, ItRolePlay, ItVocabulary, ItListening};

int findItem(ContentRepository& content, const QString& text, int male) {
    // The first type in kItemTypes that matches wins, so a sentence or word is chosen over a
    // vocabulary or listening copy with the same text.
    for (int type : kItemTypes) {
        const int id = content.findThemeItemByName(text, type, male);
        if (id >= 0) return id;
    }
    return -1;
}

QString displayFileOf(const QString& recording) {
    // Drops the last four characters (the extension and its dot) and appends ".spt"; a name of
    // four or fewer characters gives an empty string, which the candidate loop skips.
    return recording.size() > 4 ? recording.left(recording.size() - 4) + QStringLiteral(".spt")
                                : QString();
}

}  // namespace

bool findCourseItem(ContentRepository& content, const CourseItemRequest& request,
                    CourseItem& found, QString& error) {
    // Reset first so that a failed call leaves no fields from an earlier call.
    found = CourseItem{};
    const QString quoted = QLatin1Char('"') + request.text + QLatin1Char('"');
    bool anyItem = false;
    for (int male : {1, 0}) {
        const int id = findItem(content, request.text, male);
        if (id < 0) continue;
        anyItem = true;
        const ThemeItem item = content.loadThemeItem(id);
        // A failed read aborts at once rather than trying the other gender.
        if (item.id < 0) {
            error = QStringLiteral("the item ") + quoted + QStringLiteral(" could not be read");
            return false;
        }
        const Speaker speaker = content.loadSpeaker(item.accentId, male);
        // When no speaker of the accent has this gender, the other gender is tried; anyItem stays
        // true, so the final error blames the voice rather than the text.
        if (speaker.id < 0) continue;
        if (!request.voice.isEmpty() && speaker.name != request.voice) continue;

        // The teacher's recording is looked up in the speaker's folder, as the recorder does.
        content.primarySpeaker = speaker;
        content.secondarySpeaker = speaker;
        found.item = content.loadThemeItem(id);
        found.speaker = speaker;
        if (found.item.words.isEmpty()) {
            error = QStringLiteral("the item ") + quoted + QStringLiteral(" has no words");
            return false;
        }
        // The raw stored name is queried because found.item.fileName holds the full recording
        // path, not the stored value.
        const QString stored = content.database()
                                   .query(QStringLiteral("SELECT THI_FILENAME FROM THEME_ITEMS "
                                                         "WHERE THI_ID = ?"),
                                          {id})
                                   .text(0, 0);
        found.key = teacherItemKey(stored, request.edition);
        if (found.key.isEmpty()) {
            error = QStringLiteral("the item ") + quoted +
                    QStringLiteral(" has no teacher file name to take its key from");
            return false;
        }

        // The speaker's own folder is tried before the data root's word folder.
        QStringList candidates = {displayFileOf(found.item.fileName)};
        if (!request.dataRoot.isEmpty()) {
            QString name = stored;
            name.replace(QLatin1Char('\\'), QLatin1Char('/'));
            candidates << displayFileOf(request.dataRoot + QStringLiteral("words_dat/") +
                                        speaker.name + QLatin1Char('/') +
                                        name.mid(name.lastIndexOf(QLatin1Char('/')) + 1));
        }
        for (const QString& file : candidates) {
            // When no candidate is a file, displayFile and teacherWave stay empty and the call
            // still succeeds.
            if (file.isEmpty() || !QFileInfo(file).isFile()) continue;
            std::vector<qint16> samples;
            readRawSamples(file, samples);
            found.displayFile = file;
            found.teacherWave = QList<int16_t>(samples.begin(), samples.end());
            break;
        }
        return true;
    }
    // A text matching no item is reported first, then a missing requested voice, then an accent
    // without a teacher voice.
    if (!anyItem)
        error = QStringLiteral("no item of the course reads ") + quoted;
    else if (!request.voice.isEmpty())
        error = QStringLiteral("the teacher ") + request.voice +
                QStringLiteral(" has no recording of the item ") + quoted;
    else
        error = QStringLiteral("no teacher voice of the item's accent exists for ") + quoted;
    return false;
}

}  // namespace varnolt
