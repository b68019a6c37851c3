// The role play as a learner meets it, on a temporary VARNOLT_HOME with the build's trained models
// and sample course, through the real sound path: the teacher's lines play, and each of the
// learner's lines is said by a held-out voice into the microphone (a PulseAudio null sink whose
// monitor is the microphone) while the unseen recorder records and the analyser scores it. Every
// learner line ends stored: with the passing try, or 30 after three failed ones.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <iostream>
#include <optional>

#include "AudioTestSupport.h"
#include "analysis/AnalysisClient.h"
#include "audio/SampleFiles.h"
#include "config/tests/RecordingPresenter.h"
#include "data/Passwords.h"
#include "data/Repositories.h"
#include "generator.h"
#include "screens/feedback/VoiceRecorderWidget.h"
#include "screens/games/GameScreens.h"
#include "screens/games/RolePlayScreen.h"
#include "screens/practice/PracticeScreens.h"
#include "shell/AppContext.h"
#include "shell/LogonScreen.h"
#include "shell/MainWindow.h"
#include "widgets/PictureButton.h"

namespace varnolt {

namespace {

// A held-out voice of the male teacher's gender: never a training voice or a teacher.
constexpr const char* kLearnerVoice = "en-us+m4";

// Gives the reason the test cannot run, or an empty string when both the male trained models and
// the course recordings are in the share folder; SetUp turns a reason into a skip.
QString courseMissing() {
    const QString folder = QStringLiteral(VARNOLT_SHARE_DIR "/");
    if (!QFileInfo::exists(folder + QStringLiteral("Data/SoundData/datafiles_dat/Male")))
        return QStringLiteral("no trained models in the program folder");
    if (!QFileInfo::exists(folder + QStringLiteral("Data/SoundData/words_dat")))
        return QStringLiteral("no course recordings in the program folder");
    return {};
}

// Synthesises text in the held-out learner voice and returns its samples, or nothing when
// espeak-ng is absent or synthesis throws; SetUp calls it on "yes" to learn whether speech can be
// made at all.
std::optional<std::vector<int16_t>> learnerSays(const QString& text) {
    using namespace varnolt::speechgen;
    if (!espeakAvailable()) return std::nullopt;
    Options options;
    options.variation.enabled = false;
    const std::string said = text.toStdString();
    try {
        return makeUtterance(said, drawParams(1, kLearnerVoice, said, 0, options), options).pcm;
    } catch (const SynthError&) {
        return std::nullopt;
    }
}

// Polls condition, letting Qt handle up to 20 ms of events and sleeping 2 ms between checks so
// timers, sound and analysis run meanwhile; false comes only after limitMs with the condition
// still false. With a never-true condition it is a delay that keeps events flowing.
bool waitFor(const std::function<bool()>& condition, int limitMs) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > limitMs) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

class RolePlayEndToEnd : public ::testing::Test {
  protected:
    // Each check runs only while no reason has been found, so the first missing piece is the one
    // reported.
    void SetUp() override {
        QString missing = testSoundServerMissing();
        if (missing.isEmpty()) missing = courseMissing();
        if (missing.isEmpty() && !learnerSays(QStringLiteral("yes"))) missing = QStringLiteral("no espeak-ng");
        if (!missing.isEmpty()) {
            // On CI a missing prerequisite fails the test rather than skipping it.
            if (qEnvironmentVariable("CI") == QLatin1String("true")) FAIL() << missing.toStdString();
            GTEST_SKIP() << missing.toStdString();
        }
        ASSERT_TRUE(m_home.isValid());
        // The program's data goes to the temporary folder deleted with the fixture; TearDown
        // unsets the variable.
        qputenv("VARNOLT_HOME", m_home.path().toUtf8());
        // Fewer password iterations keep saving and logging on the learner quick; TearDown sets
        // the value back to 0.
        Passwords::setIterationsForTesting(1000);
    }
    void TearDown() override {
        Passwords::setIterationsForTesting(0);
        qunsetenv("VARNOLT_HOME");
    }

    // Starts the program with message texts collected instead of shown, registers the screens,
    // saves a US-accent learner, logs on and waits for the analyser's models. Its fatal assertions
    // only leave this method, so the caller wraps it in ASSERT_NO_FATAL_FAILURE.
    void startAndLogOn(AppContext& program, User& learner) {
        program.presenter = &m_presenter;
        ASSERT_TRUE(program.start());
        MainWindow* main = program.mainWindow();
        main->splashMs = 0;
        main->runUserManagement = [] {};
        registerPracticeScreens(*main, program);
        registerGameScreens(*main, program);
        ASSERT_TRUE(main->canShow(Destination::ThemeRolePlay));
        learner.name = QStringLiteral("Tom Learner");
        learner.logon = QStringLiteral("TOM");
        learner.email = QStringLiteral("tom@example.org");
        learner.male = 1;
        learner.accentId = program.content().findAccentId(QStringLiteral("US"));
        ASSERT_TRUE(program.users().saveUserLocal(0, learner));
        program.showMainWindow();
        main->showNormal();
        main->resize(1280, 900);
        // The logon frame is used only after tmrReg has stopped, allowing up to 10 s.
        ASSERT_TRUE(waitFor([&] { return !main->tmrReg.isActive(); }, 10000));
        auto* logon = qobject_cast<LogonScreen*>(main->frames().findFrame(QStringLiteral("fmeLogon")));
        ASSERT_NE(logon, nullptr);
        logon->fillLogonList();
        ASSERT_TRUE(logon->imgLoginClick());
        AnalysisClient* client = program.analysisClient();
        ASSERT_NE(client, nullptr);
        // Loading the models may take up to three minutes; any end state other than Ready fails,
        // as every try needs the analyser.
        ASSERT_TRUE(waitFor([client] { return client->modelState() != ModelState::Loading; }, 180000));
        ASSERT_EQ(client->modelState(), ModelState::Ready);
    }

    QTemporaryDir m_home;
    QStringList m_messages;
    RecordingPresenter m_presenter{
        [this](MessageKind, const QString&, const QString& text) { m_messages << text; }};
};

TEST_F(RolePlayEndToEnd, LearnerLinesSaidIntoTheMicrophoneAreScoredAndStored) {
    AppContext program({});
    User learner;
    ASSERT_NO_FATAL_FAILURE(startAndLogOn(program, learner));
    MainWindow* main = program.mainWindow();
    // A known line of the sample course leads to the role-play theme it belongs to.
    const int line =
        program.content().findThemeItemByName(QStringLiteral("Nice to meet you too."), 3, 1);
    ASSERT_GE(line, 0);
    const int themeId = program.content().loadThemeItem(line).themeId;
    main->showThemeRolePlay(themeId);
    auto* screen =
        qobject_cast<RolePlayScreen*>(main->frames().findFrame(QStringLiteral("fmeThemeRolePlay")));
    ASSERT_NE(screen, nullptr);
    ASSERT_FALSE(screen->lines().isEmpty());
    // A 300 ms sorry pause keeps the retries after a silent or failed try short.
    screen->tmrSorry.setInterval(300);

    // Every analysed try, by line.
    QMap<int, QList<int>> tries;
    VoiceRecorderWidget* recorder = screen->recorder();
    // Wraps the analysis callback: each overall score is filed under the line current when it
    // arrives, then the previous handler, captured by value, runs as before.
    const auto analysed = recorder->onResultsReady;
    recorder->onResultsReady = [&, analysed](VoiceRecorderWidget* r) {
        tries[screen->currentLine()] << program.analysisClient()->result.overall;
        analysed(r);
    };

    // Every recording started, by line.
    QMap<int, int> recordings;
    // Counts each recording start per line before handing over to the original, whose result is
    // returned unchanged.
    const auto record = screen->recordLine;
    screen->recordLine = [&, record](const ThemeItem& item) {
        ++recordings[screen->currentLine()];
        return record(item);
    };

    screen->imgStart->click();
    QProcess player;
    int silentLine = -1;
    // One pass per learner turn until the role play stops; teacher lines play by themselves in
    // between.
    while (screen->running()) {
        // The learner's turn: he speaks once the recorder listens.
        ASSERT_TRUE(waitFor([&] { return !screen->running() || recorder->logic().learnerRecording(); },
                            60000));
        if (!screen->running()) break;
        const int current = screen->currentLine();
        // The first learner turn is left silent so the no-speech path runs: the same line must
        // come back with a "Sorry" bubble.
        if (silentLine < 0) {
            // The first time he says nothing: the recorder gives up, the teacher asks again.
            silentLine = current;
            ASSERT_TRUE(waitFor([&] { return screen->tmrSorry.isActive(); }, 30000));
            EXPECT_EQ(screen->currentLine(), current);
            EXPECT_TRUE(screen->lblTeacherBubble->text().startsWith(QStringLiteral("Sorry")));
            ASSERT_TRUE(waitFor([&] { return !screen->tmrSorry.isActive(); }, 10000));
            continue;
        }
        const auto said = learnerSays(screen->lines().at(current).item.name);
        ASSERT_TRUE(said.has_value());
        const QString wave = m_home.filePath(QStringLiteral("line.wav"));
        ASSERT_TRUE(writeLearnerWave(wave, int(said->size()), said->data()));
        waitFor([] { return false; }, 400);
        // Plays the wave into the null sink vsink, whose monitor is the microphone the recorder
        // listens to.
        player.start(QStringLiteral("paplay"), {QStringLiteral("-d"), QStringLiteral("vsink"), wave});
        ASSERT_TRUE(player.waitForStarted(5000));
        // The recorder stops by itself, the analysis runs, and the line is judged.
        ASSERT_TRUE(waitFor([&] { return !recorder->logic().learnerRecording(); }, 30000));
        player.waitForFinished(10000);
        // A judged try ends one of three ways: the play is over, the next line is current, or the
        // sorry timer runs for another try of this line.
        ASSERT_TRUE(waitFor(
            [&] {
                return !screen->running() || screen->currentLine() != current ||
                       screen->tmrSorry.isActive();
            },
            60000));
        // Another try of the same line follows only after the sorry pause ends.
        if (screen->running() && screen->currentLine() == current)
            ASSERT_TRUE(waitFor([&] { return !screen->tmrSorry.isActive(); }, 10000));
    }

    // Each learner line: its tries and what was stored.
    const QList<RolePlayLine> lines = screen->lines();
    int learnerLines = 0;
    // Teacher lines must have no stored row; each learner line exactly one, checked against the
    // tries filed for it.
    for (int i = 0; i < lines.size(); ++i) {
        const SqlRows stored = program.database().query(
            "SELECT UTP_OVERALL FROM USER_THEME_PROGRESS WHERE UTP_USER_ID = ? AND UTP_THI_ID = ?",
            {learner.id, lines.at(i).item.id});
        if (lines.at(i).teacher()) {
            EXPECT_EQ(stored.count(), 0);
            continue;
        }
        ++learnerLines;
        ASSERT_EQ(stored.count(), 1) << lines.at(i).item.name.toStdString();
        const QList<int> scores = tries.value(i);
        std::cout << "[ line      ] \"" << lines.at(i).item.name.toStdString() << "\" tries";
        for (int s : scores) std::cout << ' ' << s;
        std::cout << ", stored " << stored.integer(0, 0) << "\n";
        ASSERT_FALSE(scores.isEmpty());
        ASSERT_LE(scores.size(), RolePlayScreen::kTries);
        // A passing try ends the line, so every earlier try must be below the pass score; the
        // stored value is the last try if it passed, else kScoreAfterTries.
        for (int k = 0; k + 1 < scores.size(); ++k) EXPECT_LT(scores.at(k), RolePlayScreen::kPassScore);
        if (scores.last() >= RolePlayScreen::kPassScore)
            EXPECT_EQ(stored.integer(0, 0), scores.last());
        else
            EXPECT_EQ(stored.integer(0, 0), RolePlayScreen::kScoreAfterTries);
    }
    // Three learner lines are expected; the silent turn, recorded but not analysed, should leave
    // its line with one recording more than scored tries.
    EXPECT_EQ(learnerLines, 3);
    // The line he first kept silent on was recorded again and scored.
    EXPECT_EQ(recordings.value(silentLine), 1 + tries.value(silentLine).size());
    // Once the play ends the start button is enabled again.
    EXPECT_TRUE(screen->imgStart->isEnabled());
}

}  // namespace

}  // namespace varnolt
