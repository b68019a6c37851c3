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
#include "analysis/AnalysisClient.h"
#include "analysis/PhonemeTable.h"
#include "audio/AudioCapture.h"
#include "config/AppConfig.h"
#include "config/Session.h"
#include "data/AssessmentRepository.h"
#include "data/ContentRepository.h"
#include "data/ProgressRepository.h"
#include "data/UserRepository.h"

namespace varnolt {

namespace {

// Noise about 64 dB below full scale, the same every time.
std::vector<qint16> noiseFloor(int count) {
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
bool hasDigitalSilence(const QList<int16_t>& samples) {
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
        QString missing = testSoundServerMissing();
        if (missing.isEmpty() && !coursetest::prepareCourse(m_dir.path(), m_course, &missing) &&
            missing.isEmpty())
            missing = "the course could not be prepared";
        if (!missing.isEmpty()) {
            if (qEnvironmentVariable("CI") == "true") FAIL() << missing.toStdString();
            GTEST_SKIP() << missing.toStdString();
        }
        std::cout << "[ course    ] " << m_course.description.toStdString() << "\n";
        ASSERT_TRUE(m_db.connectTo(ProgressLocation::Home, m_course.database, false))
            << m_db.connectError().toStdString();
        m_phonemes = std::make_unique<PhonemeTable>(&m_content, m_dir.path() + "/pictures/");
        m_us = m_content.findAccentId("US");

        // Log-on: a home user of the US accent.
        User learner;
        learner.name = "Learner";
        learner.logon = "learner";
        learner.male = 1;
        learner.accentId = m_us;
        ASSERT_TRUE(m_users.saveUserLocal(0, learner)) << m_db.lastErrorText().toStdString();
        m_session.currentUserId = learner.id;
        m_session.currentAccentId = m_us;
        m_session.currentMale = true;
        m_userFolder = m_dir.path() + "/user/";
        ASSERT_TRUE(QDir().mkpath(m_userFolder));
    }
    void TearDown() override {
        m_phonemes.reset();
        m_db.disconnect();
    }

    // The learner says word into the microphone; the recorder's road from the first buffer to
    // the analysis.
    bool attempt(AnalysisClient& client, const CourseItem& item, const QString& word,
                 QString& status) {
        const auto said = coursetest::learnerSays(word.toStdString());
        if (!said) {
            ADD_FAILURE() << clienttest::espeakMissing();
            return false;
        }
        const QString wav = m_dir.path() + "/" + word + ".wav";
        EXPECT_TRUE(writeLearnerWave(wav, int(said->size()), said->data()));

        // A microphone always hears a little noise; the idle test sink gives digital silence,
        // which is no microphone's sound. A quiet noise floor plays under the whole attempt.
        const QString floor = m_dir.path() + "/floor.wav";
        const std::vector<qint16> noise = noiseFloor(int(said->size()) + 44100 * 4);
        EXPECT_TRUE(writeLearnerWave(floor, int(noise.size()), noise.data()));
        QProcess room;
        room.start("paplay", {"-d", "vsink", floor});
        EXPECT_TRUE(room.waitForStarted(5000));
        QThread::msleep(500);

        AudioCapture capture;
        bool stopped = false;
        client.result.userSamples.clear();
        capture.onBufferFilled = [&](const qint16* samples, int& count) {
            for (int i = 0; i < count / 2; ++i) client.result.userSamples.append(samples[i]);
            return true;
        };
        capture.onStop = [&](AudioCaptureBase*) { stopped = true; };
        if (!capture.start() || !pumpUntil([&] { return !client.result.userSamples.isEmpty(); })) {
            ADD_FAILURE() << "no capture: " << capture.errorMessage.toStdString();
            return false;
        }
        QProcess player;
        player.start("paplay", {"-d", "vsink", wav});
        EXPECT_TRUE(player.waitForFinished(20000)) << player.errorString().toStdString();
        // Trailing silence, as the recorder waits for before it stops by itself.
        const qsizetype until = client.result.userSamples.size() + 44100 * 3 / 10;
        pumpUntil([&] { return client.result.userSamples.size() >= until; });
        capture.stopAtOnce();
        EXPECT_TRUE(pumpUntil([&] { return stopped; }));
        room.kill();
        room.waitForFinished(5000);
        const qsizetype n = client.result.userSamples.size();
        EXPECT_GE(n, qsizetype(said->size()));
        EXPECT_FALSE(hasDigitalSilence(client.result.userSamples))
            << "the noise floor did not reach the whole recording";

        client.setTeacherItem(item.item);
        client.result.teacherWave = item.teacherWave;
        client.initRealTime(44100, int(n));
        client.addRealTimeSamples(client.result.userSamples.constData(), int(n));
        client.collectRecording();
        return client.analyse(item.key, status, item.item);
    }

    // The course's item of the male teacher, and the client with his models loading.
    void prepare(CourseItem& item, AnalysisClient& client) {
        CourseItemRequest request;
        request.text = m_course.item;
        request.voice = coursetest::kTeacher;
        request.dataRoot = m_course.dataRoot;
        QString why;
        ASSERT_TRUE(findCourseItem(m_content, request, item, why)) << why.toStdString();
        // Without the teacher's display samples the pitch would compare against nothing.
        ASSERT_FALSE(item.teacherWave.isEmpty())
            << "no display samples for " << item.key.toStdString();
        client.content = &m_content;
        client.phonemes = m_phonemes.get();
        // As the program wires it: the logged-on learner and the configured score settings.
        client.context = [this] { return AnalysisContext::fromSession(m_session, &m_content); };
        client.settings = [this] { return ScoreSettings::fromConfiguration(m_config); };
        ASSERT_TRUE(client.startModelLoading(m_course.dataRoot + "," + m_userFolder, item.speaker.name,
                                             item.speaker.male == 1));
    }

    QTemporaryDir m_dir;
    coursetest::TestCourse m_course;
    AppConfig m_config{coursetest::programFolder()};
    Session m_session;  // the learner logged on by SetUp
    Database m_db{QStringLiteral("course-e2e")};
    ContentRepository m_content{m_db};
    UserRepository m_users{m_db, m_content};
    AssessmentRepository m_assessments{m_db};
    ProgressRepository m_progress{m_db, m_assessments};
    std::unique_ptr<PhonemeTable> m_phonemes;
    int m_us = -1;
    QString m_userFolder;
};

TEST_F(CourseEndToEnd, AnAttemptThroughTheMicrophoneLandsItsScoresAndPhonemesInTheDatabase) {
    CourseItem item;
    AnalysisClient client;
    ASSERT_NO_FATAL_FAILURE(prepare(item, client));

    QString status;
    ASSERT_TRUE(attempt(client, item, m_course.item, status))
        << status.toStdString() << ": " << client.lastEngineError().toStdString();
    EXPECT_EQ(status, "Scores set");
    EXPECT_GT(QFileInfo(m_userFolder + "test.wav").size(), 44);
    const AnalysisResult right = client.result;
    const EngineOutput output = client.lastOutput();
    std::cout << "[ scores    ] overall " << right.overall << ", pronunciation "
              << right.pronunciation << ", pitch " << right.pitch << ", timing " << right.timing
              << ", loudness " << right.loudness << "\n";

    // The practice screen saves the attempt: the five scores of the item and its phonemes'.
    const int user = m_session.currentUserId;
    Attempt attempt;
    attempt.userId = user;
    attempt.scores.overall = right.overall;
    attempt.scores.pron = right.pronunciation;
    attempt.scores.pitch = right.pitch;
    attempt.scores.timing = right.timing;
    attempt.scores.loudness = right.loudness;
    attempt.themeItem = Attempt::ThemeItemTarget{item.item.themeId, item.item.id,
                                                 item.item.itemType, "theme", item.item.name};
    attempt.phonemes = client.phonemeScoresToSave();
    ASSERT_TRUE(m_progress.saveAttempt(attempt));
    const SqlRows stored = m_db.query(
        "SELECT UTP_OVERALL, UTP_PRON, UTP_PITCH, UTP_TIMING, UTP_LOUDNESS FROM "
        "USER_THEME_PROGRESS WHERE UTP_USER_ID = ? AND UTP_THI_ID = ?",
        {user, item.item.id});
    ASSERT_EQ(stored.count(), 1);
    const int expected[] = {right.overall, right.pronunciation, right.pitch, right.timing,
                            right.loudness};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(stored.integer(0, k), expected[k]) << k;
    EXPECT_EQ(right.overall, overallScore(right.pronunciation, right.pitch, right.timing));

    // One phoneme row per scored phoneme, under the expected phoneme's code.
    QList<int> codes;
    for (const Word& w : item.item.words)
        for (const Syllable& s : w.syllables)
            for (const SyllablePhoneme& p : s.phonemes)
                if (p.display == 1) codes << p.phonemeValue;
    const SqlRows rows = m_db.query(
        "SELECT UPS_PHONEME, UPS_VOWEL, UPS_PRON FROM USER_PHONEME_SCORE WHERE UPS_USR_ID = ? "
        "ORDER BY UPS_ID",
        {user});
    ASSERT_EQ(rows.count(), codes.size());
    ASSERT_EQ(output.phonScores.size(), codes.size());
    for (int k = 0; k < rows.count(); ++k) {
        EXPECT_EQ(rows.integer(k, 0), codes[k]);
        EXPECT_EQ(rows.integer(k, 1), codes[k] > 0 ? 1 : 0);
        EXPECT_EQ(rows.integer(k, 2), int(output.phonScores[k]));
    }
    if (m_course.real) {
        EXPECT_GE(right.pronunciation, Database::kPassMark);
    }
}

TEST_F(CourseEndToEnd, TheOtherWordOfTheMinimalPairSaidInsteadScoresLower) {
    // The engine's test model set decides nothing; only trained models can tell the words apart.
    if (!m_course.real) GTEST_SKIP() << "needs the trained models and the sample course";
    CourseItem item;
    AnalysisClient client;
    ASSERT_NO_FATAL_FAILURE(prepare(item, client));
    QString status;
    ASSERT_TRUE(attempt(client, item, m_course.item, status)) << status.toStdString();
    const int right = client.result.pronunciation;
    ASSERT_TRUE(attempt(client, item, m_course.otherWord, status)) << status.toStdString();
    std::cout << "[ scores    ] " << m_course.item.toStdString() << " " << right << ", "
              << m_course.otherWord.toStdString() << " " << client.result.pronunciation << "\n";
    EXPECT_LT(client.result.pronunciation, right);
}

}  // namespace

}  // namespace varnolt
