// The course that the course-mode and end-to-end tests analyse against: the program folder's
// own (trained models, the sample course in the seed database) when the build has made it,
// otherwise a hand-made one in a temporary folder: the engine's test model set, the teacher's
// "ship" for Torvin and a database holding that one item. Either way the tests see the same
// things: a data root, a database file of their own (a copy), and a one-word item with the
// other word of its minimal pair, both said by a held-out voice.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ClientTestSupport.h"
#include "audio/SampleFiles.h"
#include "analysis/CourseItem.h"
#include "data/Database.h"
#include "data/ContentRepository.h"
#include "generator.h"

namespace varnolt {

namespace coursetest {

inline constexpr const char* kTeacher = "Torvin";
// The held-out voice of the male teacher's gender: never a training voice or a teacher.
inline constexpr const char* kLearnerVoice = "en-us+m4";

struct TestCourse {
    bool real = false;  // the program folder's trained models and sample course
    QString dataRoot;   // holds datafiles_dat/ and words_dat/; ends in "/"
    QString database;   // a copy the test may change
    QString description;
    QString item;       // a word of the course with Torvin's recording
    QString otherWord;  // the other word of its minimal pair: a mispronounced attempt
    QList<int> codes;   // the item's phoneme codes in order
};

// The sample course's pair: the trained models tell these apart (l against r).
inline constexpr const char* kRealItem = "light";
inline constexpr const char* kRealOtherWord = "right";

// What the learner says, in the held-out voice, as the speech generator makes it: 44.1 kHz with
// padding and a noise floor, the voice's own pitch and rate. Nothing when the synthesiser is
// missing.
inline std::optional<std::vector<int16_t>> learnerSays(const std::string& text) {
    using namespace varnolt::speechgen;
    if (!espeakAvailable()) return std::nullopt;
    Options options;
    options.variation.enabled = false;
    try {
        return makeUtterance(text, drawParams(1, kLearnerVoice, text, 0, options), options).pcm;
    } catch (const SynthError&) {
        return std::nullopt;
    }
}

// The program folder of the build (where the seed database and the models land).
inline QString programFolder() {
    return QStringLiteral(VARNOLT_TEST_PROGRAM_FOLDER "/");
}

// Whether the build's program folder holds trained models and the item with its word data.
inline bool realCourseUsable(QString* why) {
    const QString root = programFolder() + QStringLiteral("Data/SoundData/");
    const QString db = programFolder() + QStringLiteral("Data/varnolt.db");
    if (!QFileInfo::exists(root + QStringLiteral("datafiles_dat/Male"))) {
        *why = QStringLiteral("no trained models in ") + root;
        return false;
    }
    if (!QFileInfo::exists(db)) {
        *why = QStringLiteral("no seed database ") + db;
        return false;
    }
    Database database(QStringLiteral("course-probe"));
    if (!database.connectTo(ProgressLocation::Home, db, false)) {
        *why = database.connectError();
        return false;
    }
    ContentRepository content(database);
    CourseItemRequest request;
    request.text = QString::fromLatin1(kRealItem);
    request.voice = QString::fromLatin1(kTeacher);
    request.dataRoot = root;
    CourseItem item;
    const bool ok = findCourseItem(content, request, item, *why) &&
                    !teacherWordDataFile(root, item.speaker.name, item.key).isEmpty();
    if (ok && item.key.isEmpty()) *why = QStringLiteral("no key");
    database.disconnect();
    return ok;
}

inline SyllablePhoneme phoneme(int code, int index) {
    SyllablePhoneme p;
    p.phonemeValue = code;
    p.index = index;
    p.display = 1;
    return p;
}

// The hand-made course under folder: the test models with the teacher's "ship" (sh, i, p),
// the teacher recording "ship1.wav" and its display samples in words_dat/Torvin/ (Torvin's
// folder in the database), and a new database with one theme holding the word "ship".
inline bool makeHandMadeCourse(const QString& folder, TestCourse& course, QString* why) {
    const std::string root = folder.toStdString() + "/";
    clienttest::writeModelsAndShip(root);
    const QString teacherFolder = folder + QStringLiteral("/words_dat/Torvin/");
    const auto spoken = clienttest::spokenShip();
    if (!spoken) {
        *why = clienttest::espeakMissing();
        return false;
    }
    if (!writeLearnerWave(teacherFolder + "ship1.wav", int(spoken->size()), spoken->constData())) {
        *why = "the teacher recording could not be written";
        return false;
    }
    // Display samples: 441 per second.
    QFile display(teacherFolder + "ship1.spt");
    if (!display.open(QIODevice::WriteOnly)) return false;
    for (qsizetype i = 0; i < spoken->size(); i += 100)
        display.write(reinterpret_cast<const char*>(&(*spoken)[i]), 2);
    display.close();

    course.dataRoot = folder + "/";
    course.database = folder + "/course.db";
    Database db(QStringLiteral("handmade-course"));
    if (!db.connectTo(ProgressLocation::Home, course.database, /*createMissing=*/true)) {
        *why = db.connectError();
        return false;
    }
    ContentRepository content(db);
    const int us = content.findAccentId("US");
    Theme theme;
    theme.accentId = us;
    theme.name = "Hand-made";
    theme.level = 1;
    ThemeItem item;
    item.themeId = content.addTheme(theme);
    item.name = "ship";
    item.itemType = ItWord;
    item.male = 1;
    item.fileName = "ship1.wav";
    Syllable syllable;
    syllable.name = "ship";
    syllable.phonemes = {phoneme(-9, 0), phoneme(2, 1), phoneme(-1, 2)};
    Word word;
    word.word = "ship";
    word.syllables = {syllable};
    item.words = {word};
    const bool ok = item.themeId >= 0 && content.saveThemeItem(item) &&
                    db.command("UPDATE SPEAKERS SET SPK_FILE_DIR = ? WHERE SPK_NAME = ?",
                               {teacherFolder, "Torvin"});
    if (!ok) *why = db.lastErrorText();
    db.disconnect();
    course.description = QStringLiteral("a hand-made course on the engine's test models");
    course.item = "ship";
    course.otherWord = "chip";
    course.codes = {-9, 2, -1};
    return ok;
}

// The program folder's course when the build has made it, else the hand-made one; the
// database is copied into folder either way.
inline bool prepareCourse(const QString& folder, TestCourse& course, QString* why) {
    QString realMissing;
    if (realCourseUsable(&realMissing)) {
        course.real = true;
        course.dataRoot = programFolder() + QStringLiteral("Data/SoundData/");
        course.database = folder + QStringLiteral("/course.db");
        course.description = QStringLiteral("the sample course on the trained models");
        course.item = kRealItem;
        course.otherWord = kRealOtherWord;
        if (!QFile::copy(programFolder() + QStringLiteral("Data/varnolt.db"), course.database))
            return false;
        Database db(QStringLiteral("course-codes"));
        if (!db.connectTo(ProgressLocation::Home, course.database, false)) return false;
        ContentRepository content(db);
        CourseItemRequest request;
        request.text = course.item;
        request.voice = QString::fromLatin1(kTeacher);
        CourseItem item;
        const bool found = findCourseItem(content, request, item, *why);
        for (const Word& w : item.item.words)
            for (const Syllable& s : w.syllables)
                for (const SyllablePhoneme& p : s.phonemes) course.codes << p.phonemeValue;
        db.disconnect();
        return found;
    }
    if (!makeHandMadeCourse(folder, course, why)) return false;
    course.description += QStringLiteral(" (") + realMissing + QStringLiteral(")");
    return true;
}

}  // namespace coursetest

}  // namespace varnolt
