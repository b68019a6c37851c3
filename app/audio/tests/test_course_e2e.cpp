// End to end without a window: a held-out voice's attempt at a course item is played into the
// virtual microphone, captured through the buffer cycle, and analysed by the client the way the
// voice recorder does it (real-time processor, engine, client); the five scores and the phoneme
// rows land in a copy of the course database for a logged-on user. The course is the build's
// sample course on the trained models when it exists, else a hand-made one on the test models.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <iostream>

#include "AudioTestSupport.h"
#include "CourseTestSupport.h"
#include "audio/TAudioGrabberUnit.h"
#include "audio/client/THalvikDLLUnit.h"
#include "audio/client/TPhonemeInformationUnit.h"

namespace {

// Noise about 64 dB below full scale, the same every time.
std::vector<qint16> NoiseFloor(int count) {
    std::vector<qint16> s(static_cast<size_t>(count));
    uint32_t state = 12345;
    for (qint16& x : s) {
        int sum = 0;
        for (int k = 0; k < 4; ++k) {
            state = state * 1664525u + 1013904223u;
            sum += int(state >> 24) - 128;
        }
        x = qint16(sum / 5);
    }
    return s;
}

// 10 ms or more of exact zeros.
bool HasDigitalSilence(const QList<int16_t>& samples) {
    int run = 0;
    for (int16_t x : samples) {
        run = x == 0 ? run + 1 : 0;
        if (run >= 441) return true;
    }
    return false;
}

class CourseEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        QString missing = TestSoundServerMissing();
        if (missing.isEmpty() && !coursetest::PrepareCourse(dir.path(), course, &missing) &&
            missing.isEmpty())
            missing = "the course could not be prepared";
        if (!missing.isEmpty()) {
            if (qEnvironmentVariable("CI") == "true") FAIL() << missing.toStdString();
            GTEST_SKIP() << missing.toStdString();
        }
        std::cout << "[ course    ] " << course.Description.toStdString() << "\n";
        ASSERT_TRUE(db.ConnectTo(TProgressLocation::Home, course.Database, false))
            << db.ConnectError().toStdString();
        ops = std::make_unique<TDatabaseOperations>(db);
        phonemes = std::make_unique<TPhonemeInformation>(ops.get(), dir.path() + "/pictures/");
        us = ops->FindAccentId("US");

        // Log-on: a home user of the US accent.
        TUser learner;
        learner.Name = "Learner";
        learner.Logon = "learner";
        learner.Male = 1;
        learner.AccentId = us;
        ASSERT_TRUE(ops->SaveUserLocal(0, learner)) << db.LastErrorText().toStdString();
        utilities.CurrentUserId = learner.Id;
        utilities.CurrentAccentId = us;
        utilities.CurrentMale = true;
        userFolder = dir.path() + "/user/";
        ASSERT_TRUE(QDir().mkpath(userFolder));
    }
    void TearDown() override {
        phonemes.reset();
        ops.reset();
        db.Disconnect();
    }

    // The learner says word into the microphone; the recorder's road from the first buffer to
    // the analysis.
    bool Attempt(TLumeriser& client, const TCourseItem& item, const QString& word,
                 QString& status) {
        const auto said = coursetest::LearnerSays(word.toStdString());
        if (!said) {
            ADD_FAILURE() << clienttest::espeakMissing();
            return false;
        }
        const QString wav = dir.path() + "/" + word + ".wav";
        EXPECT_TRUE(WriteStudentWave(wav, int(said->size()), said->data()));

        // A microphone always hears a little noise; the idle test sink gives digital silence,
        // which is no microphone's sound. A quiet noise floor plays under the whole attempt.
        const QString floor = dir.path() + "/floor.wav";
        const std::vector<qint16> noise = NoiseFloor(int(said->size()) + 44100 * 4);
        EXPECT_TRUE(WriteStudentWave(floor, int(noise.size()), noise.data()));
        QProcess room;
        room.start("paplay", {"-d", "vsink", floor});
        EXPECT_TRUE(room.waitForStarted(5000));
        QThread::msleep(500);

        TAudioIn capture;
        bool stopped = false;
        client.Result.UserSamples.clear();
        capture.OnBufferFilled = [&](const qint16* samples, int& count) {
            for (int i = 0; i < count / 2; ++i) client.Result.UserSamples.append(samples[i]);
            return true;
        };
        capture.OnStop = [&](TAudioIO*) { stopped = true; };
        if (!capture.Start() || !PumpUntil([&] { return !client.Result.UserSamples.isEmpty(); })) {
            ADD_FAILURE() << "no capture: " << capture.ErrorMessage.toStdString();
            return false;
        }
        QProcess player;
        player.start("paplay", {"-d", "vsink", wav});
        EXPECT_TRUE(player.waitForFinished(20000)) << player.errorString().toStdString();
        // Trailing silence, as the recorder waits for before it stops by itself.
        const qsizetype until = client.Result.UserSamples.size() + 44100 * 3 / 10;
        PumpUntil([&] { return client.Result.UserSamples.size() >= until; });
        capture.StopAtOnce();
        EXPECT_TRUE(PumpUntil([&] { return stopped; }));
        room.kill();
        room.waitForFinished(5000);
        const qsizetype n = client.Result.UserSamples.size();
        EXPECT_GE(n, qsizetype(said->size()));
        EXPECT_FALSE(HasDigitalSilence(client.Result.UserSamples))
            << "the noise floor did not reach the whole recording";

        client.SetTeacherItem(item.Item);
        client.Result.TeacherWave = item.TeacherWave;
        client.InitRealTime(44100, int(n));
        client.AddRealTimeSamples(client.Result.UserSamples.constData(), int(n));
        client.CollectRecording();
        return client.Analyse(item.Key, status, item.Item);
    }

    // The course's item of the male teacher, and the client with his models loading.
    void Prepare(TCourseItem& item, TLumeriser& client) {
        TCourseItemRequest request;
        request.Text = course.Item;
        request.Voice = coursetest::kTeacher;
        request.DataRoot = course.DataRoot;
        QString why;
        ASSERT_TRUE(FindCourseItem(*ops, request, item, why)) << why.toStdString();
        // Without the teacher's display samples the pitch would compare against nothing.
        ASSERT_FALSE(item.TeacherWave.isEmpty())
            << "no display samples for " << item.Key.toStdString();
        client.Operations = ops.get();
        client.Phonemes = phonemes.get();
        ASSERT_TRUE(client.StartModelLoading(course.DataRoot + "," + userFolder, item.Speaker.Name,
                                             item.Speaker.Male == 1));
    }

    QTemporaryDir dir;
    coursetest::TTestCourse course;
    TdtmUtilities utilities{coursetest::ProgramFolder()};
    TdtmDatabase db{QStringLiteral("course-e2e")};
    std::unique_ptr<TDatabaseOperations> ops;
    std::unique_ptr<TPhonemeInformation> phonemes;
    int us = -1;
    QString userFolder;
};

TEST_F(CourseEndToEnd, AnAttemptThroughTheMicrophoneLandsItsScoresAndPhonemesInTheDatabase) {
    TCourseItem item;
    TLumeriser client;
    ASSERT_NO_FATAL_FAILURE(Prepare(item, client));

    QString status;
    ASSERT_TRUE(Attempt(client, item, course.Item, status))
        << status.toStdString() << ": " << client.LastEngineError().toStdString();
    EXPECT_EQ(status, "Scores set");
    EXPECT_GT(QFileInfo(userFolder + "test.wav").size(), 44);
    const TLumeriseResult right = client.Result;
    const TEngineOutput output = client.LastOutput();
    std::cout << "[ scores    ] overall " << right.Overall << ", pronunciation "
              << right.Pronunciation << ", pitch " << right.Pitch << ", timing " << right.Timing
              << ", loudness " << right.Loudness << "\n";

    // The practice screen saves the five scores of the item.
    const int user = utilities.CurrentUserId;
    TScores scores;
    scores.Overall = right.Overall;
    scores.Pron = right.Pronunciation;
    scores.Pitch = right.Pitch;
    scores.Timing = right.Timing;
    scores.Loudness = right.Loudness;
    ASSERT_TRUE(ops->SaveThemeItemScore(user, item.Item.ThemeId, item.Item.Id, item.Item.ItemType,
                                        "theme", item.Item.Name, scores));
    const TSqlRows stored = db.Query(
        "SELECT UTP_OVERALL, UTP_PRON, UTP_PITCH, UTP_TIMING, UTP_LOUDNESS FROM "
        "USER_THEME_PROGRESS WHERE UTP_USER_ID = ? AND UTP_THI_ID = ?",
        {user, item.Item.Id});
    ASSERT_EQ(stored.Count(), 1);
    const int expected[] = {right.Overall, right.Pronunciation, right.Pitch, right.Timing,
                            right.Loudness};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(stored.Int(0, k), expected[k]) << k;
    EXPECT_EQ(right.Overall, OverallScore(right.Pronunciation, right.Pitch, right.Timing));

    // One phoneme row per scored phoneme, under the expected phoneme's code, by the client.
    QList<int> codes;
    for (const TWrd& w : item.Item.Words)
        for (const TSyllable& s : w.Syllables)
            for (const TSyllablePhoneme& p : s.Phonemes)
                if (p.Display == 1) codes << p.PhonemeValue;
    const TSqlRows rows = db.Query(
        "SELECT UPS_PHONEME, UPS_VOWEL, UPS_PRON FROM USER_PHONEME_SCORE WHERE UPS_USR_ID = ? "
        "ORDER BY UPS_ID",
        {user});
    ASSERT_EQ(rows.Count(), codes.size());
    ASSERT_EQ(output.PhonScores.size(), codes.size());
    for (int k = 0; k < rows.Count(); ++k) {
        EXPECT_EQ(rows.Int(k, 0), codes[k]);
        EXPECT_EQ(rows.Int(k, 1), codes[k] > 0 ? 1 : 0);
        EXPECT_EQ(rows.Int(k, 2), int(output.PhonScores[k]));
    }
    if (course.Real) {
        EXPECT_GE(right.Pronunciation, TdtmDatabase::PassMark);
    }
}

TEST_F(CourseEndToEnd, TheOtherWordOfTheMinimalPairSaidInsteadScoresLower) {
    // The engine's test model set decides nothing; only trained models can tell the words apart.
    if (!course.Real) GTEST_SKIP() << "needs the trained models and the sample course";
    TCourseItem item;
    TLumeriser client;
    ASSERT_NO_FATAL_FAILURE(Prepare(item, client));
    QString status;
    ASSERT_TRUE(Attempt(client, item, course.Item, status)) << status.toStdString();
    const int right = client.Result.Pronunciation;
    ASSERT_TRUE(Attempt(client, item, course.OtherWord, status)) << status.toStdString();
    std::cout << "[ scores    ] " << course.Item.toStdString() << " " << right << ", "
              << course.OtherWord.toStdString() << " " << client.Result.Pronunciation << "\n";
    EXPECT_LT(client.Result.Pronunciation, right);
}

}  // namespace
