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
#include "audio/client/TCourseItem.h"
#include "data/DDatabaseDataModule.h"
#include "data/DatabaseOperations.h"
#include "generator.h"

namespace coursetest {

inline constexpr const char* kTeacher = "Torvin";
// The held-out voice of the male teacher's gender: never a training voice or a teacher.
inline constexpr const char* kLearnerVoice = "en-us+m4";

struct TTestCourse {
    bool Real = false;  // the program folder's trained models and sample course
    QString DataRoot;   // holds datafiles_dat/ and words_dat/; ends in "/"
    QString Database;   // a copy the test may change
    QString Description;
    QString Item;       // a word of the course with Torvin's recording
    QString OtherWord;  // the other word of its minimal pair: a mispronounced attempt
    QList<int> Codes;   // the item's phoneme codes in order
};

// The sample course's pair: the trained models tell these apart (l against r).
inline constexpr const char* kRealItem = "light";
inline constexpr const char* kRealOtherWord = "right";

// What the learner says, in the held-out voice, as the speech generator makes it: 44.1 kHz with
// padding and a noise floor, the voice's own pitch and rate. Nothing when the synthesiser is
// missing.
inline std::optional<std::vector<int16_t>> LearnerSays(const std::string& text) {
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
inline QString ProgramFolder() {
    return QStringLiteral(VARNOLT_TEST_PROGRAM_FOLDER "/");
}

// Whether the build's program folder holds trained models and the item with its word data.
inline bool RealCourseUsable(QString* why) {
    const QString root = ProgramFolder() + QStringLiteral("Data/SoundData/");
    const QString db = ProgramFolder() + QStringLiteral("Data/varnolt.db");
    if (!QFileInfo::exists(root + QStringLiteral("datafiles_dat/Male"))) {
        *why = QStringLiteral("no trained models in ") + root;
        return false;
    }
    if (!QFileInfo::exists(db)) {
        *why = QStringLiteral("no seed database ") + db;
        return false;
    }
    TdtmDatabase database(QStringLiteral("course-probe"));
    if (!database.ConnectTo(TProgressLocation::Home, db, false)) {
        *why = database.ConnectError();
        return false;
    }
    TDatabaseOperations operations(database);
    TCourseItemRequest request;
    request.Text = QString::fromLatin1(kRealItem);
    request.Voice = QString::fromLatin1(kTeacher);
    request.DataRoot = root;
    TCourseItem item;
    const bool ok = FindCourseItem(operations, request, item, *why) &&
                    !TeacherWordDataFile(root, item.Speaker.Name, item.Key).isEmpty();
    if (ok && item.Key.isEmpty()) *why = QStringLiteral("no key");
    database.Disconnect();
    return ok;
}

inline TSyllablePhoneme Phoneme(int code, int index) {
    TSyllablePhoneme p;
    p.PhonemeValue = code;
    p.Index = index;
    p.Display = 1;
    return p;
}

// The hand-made course under folder: the test models with the teacher's "ship" (sh, i, p),
// the teacher recording "ship1.wav" and its display samples in words_dat/Torvin/ (Torvin's
// folder in the database), and a new database with one theme holding the word "ship".
inline bool MakeHandMadeCourse(const QString& folder, TTestCourse& course, QString* why) {
    const std::string root = folder.toStdString() + "/";
    clienttest::writeModelsAndShip(root);
    const QString teacherFolder = folder + QStringLiteral("/words_dat/Torvin/");
    const auto spoken = clienttest::spokenShip();
    if (!spoken) {
        *why = clienttest::espeakMissing();
        return false;
    }
    if (!WriteStudentWave(teacherFolder + "ship1.wav", int(spoken->size()), spoken->constData())) {
        *why = "the teacher recording could not be written";
        return false;
    }
    // Display samples: 441 per second.
    QFile display(teacherFolder + "ship1.spt");
    if (!display.open(QIODevice::WriteOnly)) return false;
    for (qsizetype i = 0; i < spoken->size(); i += 100)
        display.write(reinterpret_cast<const char*>(&(*spoken)[i]), 2);
    display.close();

    course.DataRoot = folder + "/";
    course.Database = folder + "/course.db";
    TdtmDatabase db(QStringLiteral("handmade-course"));
    if (!db.ConnectTo(TProgressLocation::Home, course.Database, /*createMissing=*/true)) {
        *why = db.ConnectError();
        return false;
    }
    TDatabaseOperations ops(db);
    const int us = ops.FindAccentId("US");
    TTheme theme;
    theme.AccentId = us;
    theme.Name = "Hand-made";
    theme.Level = 1;
    TThemeItem item;
    item.ThemeId = ops.AddTheme(theme);
    item.Name = "ship";
    item.ItemType = itWord;
    item.Male = 1;
    item.FileName = "ship1.wav";
    TSyllable syllable;
    syllable.Name = "ship";
    syllable.Phonemes = {Phoneme(-9, 0), Phoneme(2, 1), Phoneme(-1, 2)};
    TWrd word;
    word.Word = "ship";
    word.Syllables = {syllable};
    item.Words = {word};
    const bool ok = item.ThemeId >= 0 && ops.SaveThemeItem(item) &&
                    db.Command("UPDATE SPEAKERS SET SPK_FILE_DIR = ? WHERE SPK_NAME = ?",
                               {teacherFolder, "Torvin"});
    if (!ok) *why = db.LastErrorText();
    db.Disconnect();
    course.Description = QStringLiteral("a hand-made course on the engine's test models");
    course.Item = "ship";
    course.OtherWord = "chip";
    course.Codes = {-9, 2, -1};
    return ok;
}

// The program folder's course when the build has made it, else the hand-made one; the
// database is copied into folder either way.
inline bool PrepareCourse(const QString& folder, TTestCourse& course, QString* why) {
    QString realMissing;
    if (RealCourseUsable(&realMissing)) {
        course.Real = true;
        course.DataRoot = ProgramFolder() + QStringLiteral("Data/SoundData/");
        course.Database = folder + QStringLiteral("/course.db");
        course.Description = QStringLiteral("the sample course on the trained models");
        course.Item = kRealItem;
        course.OtherWord = kRealOtherWord;
        if (!QFile::copy(ProgramFolder() + QStringLiteral("Data/varnolt.db"), course.Database))
            return false;
        TdtmDatabase db(QStringLiteral("course-codes"));
        if (!db.ConnectTo(TProgressLocation::Home, course.Database, false)) return false;
        TDatabaseOperations ops(db);
        TCourseItemRequest request;
        request.Text = course.Item;
        request.Voice = QString::fromLatin1(kTeacher);
        TCourseItem item;
        const bool found = FindCourseItem(ops, request, item, *why);
        for (const TWrd& w : item.Item.Words)
            for (const TSyllable& s : w.Syllables)
                for (const TSyllablePhoneme& p : s.Phonemes) course.Codes << p.PhonemeValue;
        db.Disconnect();
        return found;
    }
    if (!MakeHandMadeCourse(folder, course, why)) return false;
    course.Description += QStringLiteral(" (") + realMissing + QStringLiteral(")");
    return true;
}

}  // namespace coursetest
