// The practice loop as a learner meets it, on a temporary VARNOLT_HOME with the build's trained
// models and sample course, through the real sound path (a PulseAudio null sink whose monitor is
// the microphone) with a room's noise at -60 dBFS playing into it all the time: he logs on, opens
// a theme's sentence, hears the teacher, and records while a held-out voice's reading of the same
// sentence plays into the microphone. The recorder stops on the trailing silence, the analysis
// shows the five scores and the phoneme rows, and the score is in the database. A mispronounced
// reading then scores lower. The recorder's own behaviour in that room: a word ends the recording
// soon after its end, silence ends it with the no-speech hint, a clipped and a too-short attempt
// get their hints and no scores, Record is off without an item, and leaving the screen while
// recording closes the microphone without a word. Screenshots of the practice screen on each
// result tab, while recording, of a refused attempt and of the large mouth window are saved.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>

#include <iostream>
#include <algorithm>
#include <cmath>
#include <optional>

#include "AudioTestSupport.h"
#include "analysis/AnalysisClient.h"
#include "audio/LevelMeter.h"
#include "audio/SampleFiles.h"
#include "config/Session.h"
#include "config/tests/RecordingPresenter.h"
#include "data/Database.h"
#include "data/Passwords.h"
#include "data/Repositories.h"
#include "generator.h"
#include "screens/feedback/FeedbackBlock.h"
#include "screens/feedback/LargeMouthDialog.h"
#include "screens/feedback/MouthDiagram.h"
#include "screens/feedback/PhonemeScoreEntry.h"
#include "screens/feedback/RecordingCheck.h"
#include "screens/feedback/PronunciationTab.h"
#include "screens/feedback/ScoreSummary.h"
#include "screens/feedback/VoiceRecorderWidget.h"
#include "screens/practice/PracticeScreen.h"
#include "screens/practice/PracticeScreens.h"
#include "screens/practice/ThemeChooserScreen.h"
#include "shell/AppContext.h"
#include "shell/LogonScreen.h"
#include "shell/MainWindow.h"
#include "shell/NavigationState.h"
#include "widgets/ItemList.h"
#include "widgets/RecordListView.h"
#include "widgets/TabStrip.h"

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

// An ordinary room's noise: white noise at -60 dBFS RMS (the idle null sink gives exact zeros,
// which no real microphone does). White is the hardest case for the recorder's level measure,
// which weighs high frequencies most.
std::vector<qint16> roomNoise(int count) {
    std::vector<qint16> s(static_cast<size_t>(count));
    const double amplitude = 32768.0 * std::pow(10.0, -60.0 / 20.0) * std::sqrt(3.0);
    uint32_t state = 12345;
    for (qint16& x : s) {
        state = state * 1664525u + 1013904223u;
        x = qint16(std::lround(amplitude * (double(state >> 8) / double(1 << 24) * 2.0 - 1.0)));
    }
    return s;
}

// Where the speech of a synthetic reading ends, in ms: the end of its last 10 ms over -40 dBFS
// (its padding holds only a noise floor at -54 dBFS).
qint64 speechEndMs(const std::vector<int16_t>& said) {
    const std::vector<LevelReading> frames = LevelMeter::measure(said.data(), qint64(said.size()));
    qint64 end = 0;
    for (size_t i = 0; i < frames.size(); ++i)
        if (frames[i].dbfs > -40.0) end = qint64(i + 1) * 10;
    return end;
}

// The number of capture streams that programs have open on the test sound server (-1: pactl
// failed). The server's own stream, which carries the sink's sound to the microphone, has no
// client.
int openCaptureStreams() {
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"),
                {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")});
    if (!pactl.waitForFinished(5000) || pactl.exitCode() != 0) return -1;
    int streams = 0;
    for (const QString& line :
         QString::fromUtf8(pactl.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList columns = line.split(QLatin1Char('\t'));
        if (columns.size() > 2 && columns[2] != QLatin1String("-")) ++streams;
    }
    return streams;
}

void screenshot(QWidget* widget, const QString& name) {
    const QString dir = qEnvironmentVariable("VARNOLT_SCREENSHOT_DIR");
    if (dir.isEmpty() || !widget) return;
    QDir().mkpath(dir);
    QApplication::processEvents();
    EXPECT_TRUE(widget->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
}

// The window on a small laptop's screen and on a full-HD one; on the small one also scrolled to
// the end of the feedback, where the results are.
void screenshotAtSizes(MainWindow* main, PracticeScreen* speech, const QString& name) {
    const QSize before = main->size();
    for (const QSize size : {QSize(1024, 600), QSize(1920, 1080)}) {
        main->resize(size);
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        const QString sized = QStringLiteral("%1_%2x%3").arg(name).arg(size.width()).arg(size.height());
        screenshot(main, sized);
        QScrollBar* scroll = speech->scrFeedback->verticalScrollBar();
        if (scroll->maximum() > 0) {
            scroll->setValue(scroll->maximum());
            screenshot(main, sized + QStringLiteral("_scrolled"));
            scroll->setValue(0);
        }
    }
    main->resize(before);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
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
        startRoom();
    }
    void TearDown() override {
        m_roomOn = false;
        m_room.kill();
        m_room.waitForFinished(5000);
        Passwords::setIterationsForTesting(0);
        qunsetenv("VARNOLT_HOME");
    }

    // The room's noise plays into the microphone from now to the end of the test, 30 s of it
    // over and over.
    void startRoom() {
        const QString file = m_home.filePath(QStringLiteral("room.wav"));
        const std::vector<qint16> noise = roomNoise(44100 * 30);
        ASSERT_TRUE(writeLearnerWave(file, int(noise.size()), noise.data()));
        m_roomOn = true;
        const QStringList args{QStringLiteral("-d"), QStringLiteral("vsink"), file};
        QObject::connect(&m_room, &QProcess::finished, [this, args] {
            if (m_roomOn) m_room.start(QStringLiteral("paplay"), args);
        });
        m_room.start(QStringLiteral("paplay"), args);
        ASSERT_TRUE(m_room.waitForStarted(5000));
        QThread::msleep(300);
    }

    // The program started on the temporary home with a learner logged on and the models loaded.
    void startAndLogOn(AppContext& program, User& learner) {
        program.presenter = &m_presenter;
        ASSERT_TRUE(program.start());
        MainWindow* main = program.mainWindow();
        main->splashMs = 0;
        main->runUserManagement = [] {};
        registerPracticeScreens(*main, program);
        ASSERT_TRUE(main->canShow(Destination::Themes));
        learner.name = QStringLiteral("Tom Learner");
        learner.logon = QStringLiteral("TOM");
        learner.email = QStringLiteral("tom@example.org");
        learner.male = 1;
        learner.accentId = program.content().findAccentId(QStringLiteral("US"));
        ASSERT_TRUE(program.users().saveUserLocal(0, learner));
        program.showMainWindow();
        main->showNormal();
        main->resize(1280, 900);
        ASSERT_TRUE(waitFor([&] { return !main->tmrReg.isActive(); }, 10000));
        auto* logon =
            qobject_cast<LogonScreen*>(main->frames().findFrame(QStringLiteral("fmeLogon")));
        ASSERT_NE(logon, nullptr);
        logon->fillLogonList();
        ASSERT_TRUE(logon->imgLoginClick());
        ASSERT_EQ(program.session().currentUserId, learner.id);
        AnalysisClient* client = program.analysisClient();
        ASSERT_NE(client, nullptr);
        ASSERT_TRUE(
            waitFor([client] { return client->modelState() != ModelState::Loading; }, 180000));
        ASSERT_EQ(client->modelState(), ModelState::Ready);
    }

    static PracticeScreen* practiceScreen(MainWindow* main) {
        return qobject_cast<PracticeScreen*>(main->frames().findFrame(QStringLiteral("fmeSpeech")));
    }

    // Chooses the item's row; false when the list has none.
    static bool chooseRow(PracticeScreen* speech, int itemId) {
        const int row = speech->listView->model()->rowOfKey(itemId);
        if (row < 0) return false;
        speech->listView->lvw->selectRow(row);
        return true;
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
        if (!writeLearnerWave(wave, int(said->size()), said->data())) return false;
        VoiceRecorderWidget* recorder = speech->feedbackBlock->voiceRecorder();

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
        EXPECT_EQ(int(m_messages.size()), failuresBefore) << m_messages.last().toStdString();
        EXPECT_TRUE(done);
        // Stopped by itself on the trailing silence: the whole reading, and not the 17 s limit.
        const qsizetype recorded = recorder->logic().samples().size();
        EXPECT_GE(recorded, qsizetype(said->size()));
        EXPECT_LT(recorded, qsizetype(44100) * VoiceRecorder::kMaxRecordingMs / 1000);
        return done && speech->feedbackBlock->resultsShown();
    }

    // What one press of Record came to.
    struct Outcome {
        qint64 stoppedAfterMs = -1;  // from the end of the sound's speech (or from the press
                                     // when nothing is played) to the recorder's stop
        // The same in the recording's own time: audio kept after the last speech frame (or the
        // whole recording when no speech was heard). Unlike the clock above it does not grow
        // when a busy machine delays the player's start or the event loop.
        int recordedAfterSpeechMs = -1;
        bool scored = false;
        RecordingProblem refusal = RecordingProblem::None;
        QString hint;                // the hint on the recorder, when shown
        int messages = 0;            // messages that came up
    };

    // Presses Record, lets the recorder hear the room for 0.5 s, plays sound (when given) into
    // the microphone and waits for the outcome. shot names a screenshot taken while recording.
    Outcome record(PracticeScreen* speech, const std::vector<int16_t>& sound,
                   const QString& shot = QString()) {
        Outcome outcome;
        VoiceRecorderWidget* recorder = speech->feedbackBlock->voiceRecorder();
        EXPECT_TRUE(waitFor([&] { return recorder->logic().recordEnabled(); }, 30000))
            << recorder->recordReason().toStdString();
        const QString wave = m_home.filePath(QStringLiteral("attempt.wav"));
        if (!sound.empty()) {
            EXPECT_TRUE(writeLearnerWave(wave, int(sound.size()), sound.data()));
        }
        const int messagesBefore = int(m_messages.size());
        QElapsedTimer clock;
        recorder->imgHoverRecord->click();
        clock.start();
        EXPECT_TRUE(waitFor([&] { return recorder->logic().captureProcessing(); }, 10000));
        EXPECT_TRUE(recorder->lblRecordingState->isVisible());
        waitFor([] { return false; }, 500);
        QProcess player;
        qint64 speechEnd = 0;
        if (!sound.empty()) {
            player.start(QStringLiteral("paplay"),
                         {QStringLiteral("-d"), QStringLiteral("vsink"), wave});
            EXPECT_TRUE(player.waitForStarted(5000));
            // Counted from the player's start: the sound reaches the microphone later still.
            speechEnd = clock.elapsed() + speechEndMs(sound);
            if (!shot.isEmpty()) {
                waitFor([] { return false; }, 600);
                screenshot(speech->window(), shot);
            }
        }
        if (waitFor([&] { return !recorder->logic().captureProcessing(); }, 30000))
            outcome.stoppedAfterMs = clock.elapsed() - speechEnd;
        waitFor(
            [&] {
                return !recorder->logic().learnerRecording() && !recorder->logic().recording() &&
                       (speech->feedbackBlock->resultsShown() ||
                        recorder->lblRecordingHint->isVisible() ||
                        m_messages.size() > messagesBefore);
            },
            60000);
        player.waitForFinished(10000);
        outcome.scored = speech->feedbackBlock->resultsShown();
        outcome.refusal = recorder->logic().refusal();
        const RecordingFacts& facts = recorder->logic().lastFacts();
        outcome.recordedAfterSpeechMs =
            facts.speechEndMs < 0 ? facts.recordedMs : facts.recordedMs - facts.speechEndMs;
        if (recorder->lblRecordingHint->isVisible()) outcome.hint = recorder->lblRecordingHint->text();
        outcome.messages = int(m_messages.size()) - messagesBefore;
        std::cout << "[ attempt   ] stopped " << outcome.stoppedAfterMs << " ms after "
                  << (sound.empty() ? "the press" : "the end of speech") << " ("
                  << outcome.recordedAfterSpeechMs << " ms of audio after speech); room "
                  << recorder->logic().lastFacts().roomDbfs << " dBFS, speech "
                  << recorder->logic().lastFacts().speechDbfs << " dBFS, "
                  << recorder->logic().lastFacts().speechMs() << " ms, clipped "
                  << recorder->logic().lastFacts().clippedSamples << ", room level "
                  << recorder->logic().roomLevel() << ", threshold "
                  << recorder->logic().speechThreshold() << "\n";
        return outcome;
    }

    QTemporaryDir m_home;
    QStringList m_messages;
    RecordingPresenter m_presenter{
        [this](MessageKind, const QString&, const QString& text) { m_messages << text; }};
    QProcess m_room;
    bool m_roomOn = false;
};

TEST_F(PracticeEndToEnd, ASentenceRecordedThroughTheMicrophoneIsScoredShownAndSaved) {
    AppContext program({});
    User learner;
    ASSERT_NO_FATAL_FAILURE(startAndLogOn(program, learner));
    MainWindow* main = program.mainWindow();

    // Open the theme of the sentence, and its sentences.
    const int itemId =
        program.content().findThemeItemByName(QString::fromLatin1(kSentence), ItSentence, 1);
    ASSERT_GE(itemId, 0) << "the sample course has no sentence \"" << kSentence << "\"";
    const int themeId = program.content().loadThemeItem(itemId).themeId;
    main->showThemes(themeId);
    auto* themes = qobject_cast<ThemeChooserScreen*>(main->frames().findFrame(QStringLiteral("fmeThemes")));
    ASSERT_NE(themes, nullptr);
    EXPECT_EQ(themes->selectedThemeId(), themeId);
    screenshot(main, QStringLiteral("practice_themes"));
    themes->typeList->selectById(ThemeChooserScreen::ExerciseSentences);
    auto* speech = qobject_cast<PracticeScreen*>(main->frames().findFrame(QStringLiteral("fmeSpeech")));
    ASSERT_NE(speech, nullptr);
    ASSERT_TRUE(speech->isVisible());
    RecordListModel* list = speech->findChild<RecordListView*>(QStringLiteral("fmeVlvw"))->model();
    const int row = list->rowOfKey(itemId);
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

    screenshotAtSizes(main, speech, QStringLiteral("practice_before"));
    ASSERT_TRUE(attempt(speech, kSentence));
    const AnalysisResult good = program.analysisClient()->result;
    screenshotAtSizes(main, speech, QStringLiteral("practice_scored"));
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
    EXPECT_EQ(list->data(list->index(row, 2), Qt::DisplayRole), QString::number(good.overall));
    const SqlRows stored = program.content().database().query(
        "SELECT UTP_OVERALL, UTP_PRON, UTP_PITCH, UTP_TIMING, UTP_LOUDNESS FROM "
        "USER_THEME_PROGRESS WHERE UTP_USER_ID = ? AND UTP_THI_ID = ?",
        {learner.id, itemId});
    ASSERT_EQ(stored.count(), 1);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(stored.integer(0, k), expected[k]) << k;
    // Saved with them: one row per phoneme the analysis scored.
    EXPECT_EQ(program.database()
                  .query("SELECT COUNT(*) FROM USER_PHONEME_SCORE WHERE UPS_USR_ID = ?",
                         {learner.id})
                  .firstInt(),
              program.analysisClient()->lastPhonemeScores().size());
    EXPECT_FALSE(program.analysisClient()->lastPhonemeScores().isEmpty());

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
    const AnalysisResult bad = program.analysisClient()->result;
    std::cout << "[ scores    ] mispronounced: overall " << bad.overall << ", pronunciation "
              << bad.pronunciation << "\n";
    EXPECT_LT(bad.overall, good.overall);
    EXPECT_LT(bad.pronunciation, good.pronunciation);

    main->close();
}

TEST_F(PracticeEndToEnd, TheRecorderStopsByItselfInANoisyRoomAndRefusesWhatItCannotScore) {
    AppContext program({});
    User learner;
    ASSERT_NO_FATAL_FAILURE(startAndLogOn(program, learner));
    MainWindow* main = program.mainWindow();
    constexpr const char* kWord = "morning";
    // The word in the theme of the sentence (a theme with sentences and words).
    const int sentenceId =
        program.content().findThemeItemByName(QString::fromLatin1(kSentence), ItSentence, 1);
    ASSERT_GE(sentenceId, 0);
    const int themeId = program.content().loadThemeItem(sentenceId).themeId;
    const SqlRows words = program.content().database().query(
        "SELECT THI_ID FROM THEME_ITEMS WHERE THI_THM_ID = ? AND THI_NAME = ? AND THI_TIT_TYPE = ? "
        "AND THI_MALE = 1",
        {themeId, QString::fromLatin1(kWord), int(ItWord)});
    ASSERT_EQ(words.count(), 1) << "the sentence's theme has no word \"" << kWord << "\"";
    const int wordId = words.integer(0, 0);
    const auto said = learnerSays(kWord);
    ASSERT_TRUE(said);

    // A sentence chosen, Back, then the theme's words: no row is chosen, so nothing can be
    // recorded.
    main->showThemes(themeId);
    auto* themes =
        qobject_cast<ThemeChooserScreen*>(main->frames().findFrame(QStringLiteral("fmeThemes")));
    ASSERT_NE(themes, nullptr);
    themes->typeList->selectById(ThemeChooserScreen::ExerciseSentences);
    PracticeScreen* speech = practiceScreen(main);
    ASSERT_NE(speech, nullptr);
    ASSERT_GT(speech->listView->model()->rowCount(), 0);
    ASSERT_TRUE(chooseRow(speech, speech->listView->keyOfRow(0)));
    VoiceRecorderWidget* recorder = speech->feedbackBlock->voiceRecorder();
    ASSERT_GE(recorder->item().id, 0);
    main->backClick();
    ASSERT_TRUE(themes->isVisible());
    themes->typeList->selectById(ThemeChooserScreen::ExerciseWords);
    ASSERT_EQ(practiceScreen(main), speech);
    ASSERT_TRUE(speech->isVisible());
    waitFor([] { return false; }, 300);
    EXPECT_EQ(recorder->logic().recordBlock(), RecordBlock::NoItem);
    EXPECT_FALSE(recorder->imgHoverRecord->isEnabled());
    recorder->imgHoverRecordClick();
    waitFor([] { return false; }, 300);
    EXPECT_FALSE(recorder->logic().recording());

    // The word, said in the room: the recording ends soon after the word and is scored.
    ASSERT_TRUE(chooseRow(speech, wordId));
    ASSERT_EQ(recorder->item().id, wordId);
    const Outcome word = record(speech, *said, QStringLiteral("practice_recording"));
    EXPECT_GE(word.stoppedAfterMs, 0);
    EXPECT_GE(word.recordedAfterSpeechMs, 0);
    EXPECT_LE(word.recordedAfterSpeechMs, 1500);
    EXPECT_TRUE(word.scored);
    EXPECT_EQ(word.refusal, RecordingProblem::None);
    EXPECT_EQ(word.messages, 0);
    const int wordRow = speech->listView->selectedRow();
    ASSERT_GE(wordRow, 0);
    RecordListModel* list = speech->listView->model();
    const QVariant scoreShown = list->data(list->index(wordRow, 2), RecordListModel::ValueRole);
    const auto storedScore = [&] {
        const SqlRows rows = program.content().database().query(
            "SELECT UTP_OVERALL FROM USER_THEME_PROGRESS WHERE UTP_USER_ID = ? AND UTP_THI_ID = ?",
            {learner.id, wordId});
        return rows.count() == 1 ? rows.integer(0, 0) : -1;
    };
    const int stored = storedScore();
    EXPECT_EQ(QVariant(stored), scoreShown);

    // Silence: the recording ends within 5 s with the no-speech hint, and nothing is scored.
    const Outcome silence = record(speech, {});
    EXPECT_GE(silence.stoppedAfterMs, 0);
    EXPECT_LE(silence.recordedAfterSpeechMs, 5000);
    EXPECT_EQ(silence.refusal, RecordingProblem::NoSpeech);
    EXPECT_EQ(silence.hint,
              VoiceRecorderWidget::refusalHint(program.texts(), RecordingProblem::NoSpeech));

    // A clipped and a too-short attempt get their hints and no scores.
    std::vector<int16_t> clipped = *said;
    for (int16_t& x : clipped) x = int16_t(std::clamp(int(x) * 8, -32768, 32767));
    std::vector<int16_t> blip;
    {
        // The word's loudest 80 ms alone.
        const std::vector<LevelReading> frames = LevelMeter::measure(said->data(), qint64(said->size()));
        size_t loudest = 0;
        for (size_t i = 0; i < frames.size(); ++i)
            if (frames[i].dbfs > frames[loudest].dbfs) loudest = i;
        const size_t from = std::min(loudest * 441, said->size() - 3528);
        blip.assign(said->begin() + std::ptrdiff_t(from), said->begin() + std::ptrdiff_t(from + 3528));
    }
    struct Refused {
        const char* name;
        const std::vector<int16_t>& sound;
        RecordingProblem problem;
    } refusedCases[] = {
        {"clipped", clipped, RecordingProblem::Clipped},
        {"too_short", blip, RecordingProblem::TooShort},
    };
    for (const Refused& c : refusedCases) {
        SCOPED_TRACE(c.name);
        const Outcome o = record(speech, c.sound);
        EXPECT_FALSE(o.scored);
        EXPECT_EQ(o.refusal, c.problem);
        EXPECT_EQ(o.hint, VoiceRecorderWidget::refusalHint(program.texts(), c.problem));
        EXPECT_EQ(o.messages, 0);
        EXPECT_EQ(speech->feedbackBlock->scoreSummary->imgScore[0]->score(), 0);
        // The list and the learner's progress keep the scored attempt.
        EXPECT_EQ(list->data(list->index(wordRow, 2), RecordListModel::ValueRole), scoreShown);
        EXPECT_EQ(storedScore(), stored);
        screenshotAtSizes(main, speech,
                          QStringLiteral("practice_refused_%1").arg(QLatin1String(c.name)));
    }

    // Leaving the screen while recording: the microphone closes at once, and nothing follows,
    // not even the no-speech hint that the recording would have ended with.
    ASSERT_TRUE(waitFor([&] { return recorder->logic().recordEnabled(); }, 30000));
    recorder->imgHoverRecord->click();
    ASSERT_TRUE(waitFor([&] { return recorder->logic().captureProcessing(); }, 10000));
    EXPECT_EQ(openCaptureStreams(), 1);
    waitFor([] { return false; }, 1000);
    main->showMain();
    EXPECT_FALSE(speech->isVisible());
    EXPECT_FALSE(recorder->logic().learnerRecording());
    EXPECT_TRUE(waitFor([&] { return !recorder->capture().deviceOpen; }, 3000));
    EXPECT_TRUE(waitFor([] { return openCaptureStreams() == 0; }, 5000));
    waitFor([] { return false; }, VoiceRecorder::kNoSpeechMs + 1000);
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(recorder->lblRecordingHint->isHidden());
    EXPECT_EQ(recorder->logic().refusal(), RecordingProblem::None);
    EXPECT_FALSE(recorder->logic().recording());

    main->close();
}

}  // namespace

}  // namespace varnolt
