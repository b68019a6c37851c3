// The practice loop as a learner meets it, on a temporary VARNOLT_HOME with the build's trained
// models and sample course, through the real sound path (a PulseAudio null sink whose monitor is
// the microphone): he logs on, opens a theme's sentence, hears the teacher, and records while a
// held-out voice's reading of the same sentence plays into the microphone. The recorder stops on
// the trailing silence, the analysis shows the five scores and the phoneme rows, and the score is
// in the database. A mispronounced reading then scores lower. Screenshots of the practice screen
// on each result tab and of the large mouth window are saved.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>

#include <iostream>
#include <optional>

#include "AudioTestSupport.h"
#include "audio/SampleFiles.h"
#include "analysis/AnalysisClient.h"
#include "data/Database.h"
#include "data/DatabaseOperations.h"
#include "data/Passwords.h"
#include "generator.h"
#include "widgets/TabStrip.h"
#include "widgets/ItemList.h"
#include "widgets/RecordListView.h"
#include "screens/feedback/MouthDiagram.h"
#include "screens/feedback/PronunciationTab.h"
#include "screens/feedback/ScoreSummary.h"
#include "screens/feedback/VoiceRecorderWidget.h"
#include "screens/practice/PracticeScreen.h"
#include "screens/practice/ThemeChooserScreen.h"
#include "screens/feedback/FeedbackBlock.h"
#include "screens/practice/PracticeScreens.h"
#include "config/AppUtilities.h"
#include "shell/NavigationState.h"
#include "shell/AppContext.h"
#include "shell/LogonScreen.h"
#include "shell/MainWindow.h"

namespace varnolt {

namespace {

// The sentence practised, and a reading of it with wrong sounds in most words.
constexpr const char* kSentence = "How are you today?";
constexpr const char* kMispronounced = "Hoo err yow tuh dye?";
// A held-out voice of the male teacher's gender: never a training voice or a teacher.
constexpr const char* kLearnerVoice = "en-us+m4";

QString programFolder() {
    return QStringLiteral(VARNOLT_SHARE_DIR "/");
}

// Why the build's program folder cannot run the course; empty when it can.
QString courseMissing() {
    const QString root = programFolder() + QStringLiteral("Data/SoundData/");
    if (!QFileInfo::exists(root + QStringLiteral("datafiles_dat/Male")))
        return QStringLiteral("no trained models in ") + root;
    if (!QFileInfo::exists(root + QStringLiteral("words_dat")))
        return QStringLiteral("no course recordings in ") + root;
    if (!QFileInfo::exists(programFolder() + QStringLiteral("Data/varnolt.db")))
        return QStringLiteral("no seed database in the program folder");
    return {};
}

std::optional<std::vector<int16_t>> learnerSays(const char* text) {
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

// A quiet noise floor, as every real microphone hears (the idle null sink gives exact zeros).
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

void screenshot(QWidget* widget, const QString& name) {
    const QString dir = qEnvironmentVariable("VARNOLT_SCREENSHOT_DIR");
    if (dir.isEmpty() || !widget) return;
    QDir().mkpath(dir);
    QApplication::processEvents();
    EXPECT_TRUE(widget->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
}

class PracticeEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        QString missing = testSoundServerMissing();
        if (missing.isEmpty()) missing = courseMissing();
        if (missing.isEmpty() && !learnerSays("yes")) missing = QStringLiteral("no espeak-ng");
        if (!missing.isEmpty()) {
            if (qEnvironmentVariable("CI") == QLatin1String("true"))
                FAIL() << missing.toStdString();
            GTEST_SKIP() << missing.toStdString();
        }
        ASSERT_TRUE(m_home.isValid());
        qputenv("VARNOLT_HOME", m_home.path().toUtf8());
        Passwords::setIterationsForTesting(1000);
        AppUtilities::setMessagePresenter(
            [this](MessageKind, const QString&, const QString& text) { m_messages << text; });
    }
    void TearDown() override {
        AppUtilities::setMessagePresenter({});
        Passwords::setIterationsForTesting(0);
        qunsetenv("VARNOLT_HOME");
    }

    static bool waitFor(const std::function<bool()>& condition, int limitMs) {
        QElapsedTimer clock;
        clock.start();
        while (!condition()) {
            if (clock.elapsed() > limitMs) return false;
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(2);
        }
        return true;
    }

    // One attempt: Record, the reading played into the microphone over the room's noise, and
    // the recorder left to stop by itself. True when the analysis came back.
    bool attempt(PracticeScreen* speech, const char* text) {
        const auto said = learnerSays(text);
        if (!said) return false;
        const QString wave = m_home.filePath(QStringLiteral("reading.wav"));
        const QString floor = m_home.filePath(QStringLiteral("floor.wav"));
        const std::vector<qint16> noise = noiseFloor(int(said->size()) + 44100 * 6);
        if (!writeLearnerWave(wave, int(said->size()), said->data()) ||
            !writeLearnerWave(floor, int(noise.size()), noise.data()))
            return false;
        VoiceRecorderWidget* recorder = speech->feedbackBlock->voiceRecorder();
        QProcess room;
        room.start(QStringLiteral("paplay"),
                   {QStringLiteral("-d"), QStringLiteral("vsink"), floor});
        if (!room.waitForStarted(5000)) return false;
        QThread::msleep(300);

        const int failuresBefore = int(m_messages.size());
        recorder->imgHoverRecord->click();
        const bool started = waitFor([&] { return recorder->logic().recording(); }, 10000);
        EXPECT_TRUE(started) << "Record did not start: " << recorder->recordReason().toStdString();
        // Let the recorder hear the room before the learner speaks.
        waitFor([] { return false; }, 400);
        QProcess player;
        player.start(QStringLiteral("paplay"),
                     {QStringLiteral("-d"), QStringLiteral("vsink"), wave});
        waitFor([&] { return player.state() == QProcess::NotRunning; }, 30000);
        // The recorder stops by itself on the trailing silence, then the analysis runs.
        const bool done = waitFor(
            [&] {
                return (speech->feedbackBlock->resultsShown() && !recorder->logic().recording()) ||
                       m_messages.size() > failuresBefore;
            },
            60000);
        room.kill();
        room.waitForFinished(5000);
        EXPECT_EQ(int(m_messages.size()), failuresBefore) << m_messages.last().toStdString();
        EXPECT_TRUE(done);
        // Stopped by itself on the trailing silence: the whole reading, and not the 17 s limit.
        const qsizetype recorded = recorder->logic().samples().size();
        EXPECT_GE(recorded, qsizetype(said->size()));
        EXPECT_LT(recorded, qsizetype(44100) * VoiceRecorder::kMaxRecordingMs / 1000);
        return done && speech->feedbackBlock->resultsShown();
    }

    QTemporaryDir m_home;
    QStringList m_messages;
};

TEST_F(PracticeEndToEnd, ASentenceRecordedThroughTheMicrophoneIsScoredShownAndSaved) {
    AppContext program({});
    ASSERT_TRUE(program.start());
    MainWindow* main = program.mainForm();
    main->splashMs = 0;
    main->runUserManagement = [] {};
    registerPracticeScreens(*main);
    ASSERT_TRUE(main->canShow(Destination::Themes));

    User learner;
    learner.name = QStringLiteral("Tom Learner");
    learner.logon = QStringLiteral("TOM");
    learner.email = QStringLiteral("tom@example.org");
    learner.male = 1;
    learner.accentId = appOperations->findAccentId(QStringLiteral("US"));
    ASSERT_TRUE(appOperations->saveUserLocal(0, learner));
    program.showMainWindow();
    main->showNormal();
    main->resize(1280, 900);
    ASSERT_TRUE(waitFor([&] { return !main->tmrReg.isActive(); }, 10000));

    // Log on.
    auto* logon = qobject_cast<LogonScreen*>(main->frames().findFrame(QStringLiteral("fmeLogon")));
    ASSERT_NE(logon, nullptr);
    logon->fillLogonList();
    ASSERT_TRUE(logon->imgLoginClick());
    ASSERT_EQ(appUtilities->currentUserId, learner.id);
    ASSERT_NE(appAnalysisClient, nullptr);
    ASSERT_TRUE(waitFor([] { return appAnalysisClient->modelState() != ModelState::Loading; }, 180000));
    ASSERT_EQ(appAnalysisClient->modelState(), ModelState::Ready);

    // Open the theme of the sentence, and its sentences.
    const int itemId =
        appOperations->findThemeItemByName(QString::fromLatin1(kSentence), ItSentence, 1);
    ASSERT_GE(itemId, 0) << "the sample course has no sentence \"" << kSentence << "\"";
    const int themeId = appOperations->loadThemeItem(itemId).themeId;
    main->showThemes(themeId);
    auto* themes = qobject_cast<ThemeChooserScreen*>(main->frames().findFrame(QStringLiteral("fmeThemes")));
    ASSERT_NE(themes, nullptr);
    EXPECT_EQ(themes->selectedThemeId(), themeId);
    screenshot(main, QStringLiteral("practice_themes"));
    themes->typeList->selectById(ThemeChooserScreen::ExerciseSentences);
    auto* speech = qobject_cast<PracticeScreen*>(main->frames().findFrame(QStringLiteral("fmeSpeech")));
    ASSERT_NE(speech, nullptr);
    ASSERT_TRUE(speech->isVisible());
    int row = -1;
    for (int r = 0; r < speech->listView->records().size(); ++r)
        if (speech->listView->records()[r].key == itemId) row = r;
    ASSERT_GE(row, 0);

    // Choosing the row loads the sentence and plays the teacher; Record waits for the end.
    speech->listView->lvw->selectRow(row);
    VoiceRecorderWidget* recorder = speech->feedbackBlock->voiceRecorder();
    ASSERT_EQ(recorder->item().id, itemId);
    EXPECT_TRUE(recorder->analysisMode());
    EXPECT_EQ(recorder->logic().recordBlock(), RecordBlock::TeacherFirst)
        << "the teacher is playing";
    ASSERT_TRUE(waitFor([&] { return recorder->logic().recordEnabled(); }, 30000))
        << recorder->recordReason().toStdString();

    ASSERT_TRUE(attempt(speech, kSentence));
    const AnalysisResult good = appAnalysisClient->result;
    std::cout << "[ scores    ] overall " << good.overall << ", pronunciation "
              << good.pronunciation << ", pitch " << good.pitch << ", timing " << good.timing
              << ", loudness " << good.loudness << "\n";
    // The five scores on the bar.
    const int expected[] = {good.overall, good.pronunciation, good.pitch, good.timing,
                            good.loudness};
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(speech->feedbackBlock->scoreSummary->imgScore[size_t(k)]->score(), expected[k]) << k;
    EXPECT_GT(good.overall, 0);
    // The phoneme rows of the selected word.
    PronunciationTab* pronunciation = speech->feedbackBlock->pronunciationTab;
    EXPECT_EQ(speech->feedbackBlock->currentTab(), FeedbackBlock::TabPronunciation);
    const QList<ItemListEntry*> rows = pronunciation->itemList->rows();
    EXPECT_FALSE(rows.isEmpty());
    // The row shows the score, and the database holds it.
    EXPECT_EQ(speech->listView->records()[row].values[2], QString::number(good.overall));
    const SqlRows stored = appOperations->database().query(
        "SELECT UTP_OVERALL, UTP_PRON, UTP_PITCH, UTP_TIMING, UTP_LOUDNESS FROM "
        "USER_THEME_PROGRESS WHERE UTP_USER_ID = ? AND UTP_THI_ID = ?",
        {learner.id, itemId});
    ASSERT_EQ(stored.count(), 1);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(stored.integer(0, k), expected[k]) << k;
    // Saved with them: one row per phoneme the analysis scored.
    EXPECT_EQ(appOperations->database()
                  .query("SELECT COUNT(*) FROM USER_PHONEME_SCORE WHERE UPS_USR_ID = ?",
                         {learner.id})
                  .firstInt(),
              appAnalysisClient->lastPhonemeScores().size());
    EXPECT_FALSE(appAnalysisClient->lastPhonemeScores().isEmpty());

    // Screenshots: each result tab, and the large mouth window of a phoneme.
    const char* tabs[] = {"pronunciation", "pitch", "timing", "loudness"};
    for (int tab = 1; tab <= 4; ++tab) {
        speech->feedbackBlock->tabStrip->selectTab(tab);
        screenshot(main, QStringLiteral("practice_%1").arg(QLatin1String(tabs[tab - 1])));
    }
    speech->feedbackBlock->tabStrip->selectTab(1);
    bool largeShown = false;
    // A vowel of the selected word, so that the vowel chart shows both speakers' tracks.
    PhonemeScoreEntry* chosen = nullptr;
    for (ItemListEntry* r : pronunciation->itemList->rows())
        if (auto* phoneme = qobject_cast<PhonemeScoreEntry*>(r))
            if (!chosen || (phoneme->teacherValue > 0 && chosen->teacherValue <= 0))
                chosen = phoneme;
    ASSERT_NE(chosen, nullptr);
    chosen->choosePart(PhonemeScoreEntry::PartLearnerPhoneme);
    pronunciation->showLargeForm = [&](LargeMouthDialog* form) {
        form->show();
        waitFor([] { return false; }, 1500);  // the vowel chart's animation
        screenshot(form, QStringLiteral("practice_large_mouth"));
        largeShown = true;
    };
    pronunciation->openLargeMouth();
    EXPECT_TRUE(largeShown);

    // A mispronounced reading of the same sentence scores lower.
    ASSERT_TRUE(waitFor([&] { return recorder->logic().recordEnabled(); }, 30000))
        << recorder->recordReason().toStdString();
    ASSERT_TRUE(attempt(speech, kMispronounced));
    const AnalysisResult bad = appAnalysisClient->result;
    std::cout << "[ scores    ] mispronounced: overall " << bad.overall << ", pronunciation "
              << bad.pronunciation << "\n";
    EXPECT_LT(bad.overall, good.overall);
    EXPECT_LT(bad.pronunciation, good.pronunciation);

    main->close();
}

}  // namespace

}  // namespace varnolt
