// A level-1 assessment end to end, on a temporary VARNOLT_HOME with the build's trained models
// and sample course, through the real sound path (the PulseAudio null sink whose monitor is the
// microphone): the learner logs on, chooses the beginner assessment and says every item while a
// held-out voice's reading of it plays into the microphone. No feedback shows between the items;
// the results page lists every item with the five averages; every score is saved at its
// position; the progress screen's assessment report then shows the assessment done, and its PDF
// is a valid PDF. Screenshots of an item being taken, the results and the report are saved.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProgressBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>
#include <optional>

#include "AudioTestSupport.h"
#include "analysis/AnalysisClient.h"
#include "audio/SampleFiles.h"
#include "config/tests/RecordingPresenter.h"
#include "data/AssessmentRepository.h"
#include "data/ContentRepository.h"
#include "data/Database.h"
#include "data/Passwords.h"
#include "data/UserRepository.h"
#include "generator.h"
#include "screens/assessment/AssessmentScreen.h"
#include "screens/assessment/AssessmentScreens.h"
#include "screens/feedback/VoiceRecorderWidget.h"
#include "widgets/PictureButton.h"
#include "screens/practice/PracticeScreens.h"
#include "screens/progress/ProgressScreen.h"
#include "screens/progress/ProgressScreens.h"
#include "shell/AppContext.h"
#include "shell/LogonScreen.h"
#include "shell/MainWindow.h"

namespace varnolt {

namespace {

// Voice name handed to the speech generator for the learner's readings.
constexpr const char* kLearnerVoice = "en-us+m4";

// VARNOLT_SHARE_DIR is a build-time string literal, joined here with a trailing slash.
QString programFolder() { return QStringLiteral(VARNOLT_SHARE_DIR "/"); }

// Returns the first missing prerequisite as a reason, or an empty string when the models,
// recordings and seed database are all present.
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

// Synthesises the text through espeak-ng with variation off. Returns nullopt when espeak is not
// available or synthesis throws a SynthError.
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

// A room's noise at -60 dBFS: a real microphone never gives exact zeros.
std::vector<qint16> roomNoise(int count) {
    std::vector<qint16> s(static_cast<size_t>(count));
    // A uniform value in [-A, A] has an RMS of A/sqrt(3). With A = 32768 · 10^(-3) · sqrt(3) ≈
    // 56.8, the RMS is about 32.8, which is -60 dBFS.
    const double amplitude = 32768.0 * std::pow(10.0, -60.0 / 20.0) * std::sqrt(3.0);
    // A fixed seed gives the same noise on every run.
    uint32_t state = 12345;
    for (qint16& x : s) {
        // A 32-bit linear congruential step; unsigned arithmetic wraps it modulo 2^32.
        state = state * 1664525u + 1013904223u;
        // The top 24 bits divided by 2^24 lie in [0, 1), and are mapped to [-1, 1) before scaling.
        x = qint16(std::lround(amplitude * (double(state >> 8) / double(1 << 24) * 2.0 - 1.0)));
    }
    return s;
}

// Polls the condition while processing events in short slices, and returns false once the limit
// has passed. With a condition that is always false, it works as a plain pause that keeps the
// event loop running.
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

// Unlike the unit test's helper, there is no build default: an unset folder or a null widget saves
// nothing.
void screenshot(QWidget* widget, const QString& name) {
    const QString dir = qEnvironmentVariable("VARNOLT_SCREENSHOT_DIR");
    if (dir.isEmpty() || !widget) return;
    QDir().mkpath(dir);
    QApplication::processEvents();
    EXPECT_TRUE(widget->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
}

}  // namespace

class AssessmentEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        // Checks run in order (sound server, then course, then espeak), and the first missing one
        // is reported. With CI=true the test fails; elsewhere it is skipped.
        QString missing = testSoundServerMissing();
        if (missing.isEmpty()) missing = courseMissing();
        if (missing.isEmpty() && !learnerSays("yes")) missing = QStringLiteral("no espeak-ng");
        if (!missing.isEmpty()) {
            if (qEnvironmentVariable("CI") == QLatin1String("true")) FAIL() << missing.toStdString();
            GTEST_SKIP() << missing.toStdString();
        }
        ASSERT_TRUE(m_home.isValid());
        // Points the program's home at the temporary folder; TearDown removes the variable.
        qputenv("VARNOLT_HOME", m_home.path().toUtf8());
        // Password hashing uses 1000 iterations during the test, and TearDown sets 0 back.
        Passwords::setIterationsForTesting(1000);
        const QString file = m_home.filePath(QStringLiteral("room.wav"));
        // 30 s at 44100 Hz, which is 1,323,000 samples of room noise.
        const std::vector<qint16> noise = roomNoise(44100 * 30);
        ASSERT_TRUE(writeLearnerWave(file, int(noise.size()), noise.data()));
        m_roomOn = true;
        const QStringList args{QStringLiteral("-d"), QStringLiteral("vsink"), file};
        // Starts paplay again each time it finishes, while m_roomOn is set, so the noise loops for
        // the whole test.
        QObject::connect(&m_room, &QProcess::finished, [this, args] {
            if (m_roomOn) m_room.start(QStringLiteral("paplay"), args);
        });
        m_room.start(QStringLiteral("paplay"), args);
        ASSERT_TRUE(m_room.waitForStarted(5000));
    }
    void TearDown() override {
        // The flag is cleared before the kill, so the finished signal does not start the player
        // again.
        m_roomOn = false;
        m_room.kill();
        m_room.waitForFinished(5000);
        Passwords::setIterationsForTesting(0);
        qunsetenv("VARNOLT_HOME");
    }

    QTemporaryDir m_home;
    QProcess m_room;
    bool m_roomOn = false;
    QStringList m_messages;
    RecordingPresenter m_presenter{
        [this](MessageKind, const QString&, const QString& text) { m_messages << text; }};
};

TEST_F(AssessmentEndToEnd, ALevelOneAssessmentIsTakenScoredSavedAndReported) {
    AppContext program({});
    program.presenter = &m_presenter;
    ASSERT_TRUE(program.start());
    MainWindow* main = program.mainWindow();
    // No splash delay, and user management does nothing when the window calls it.
    main->splashMs = 0;
    main->runUserManagement = [] {};
    registerPracticeScreens(*main, program);
    registerProgressScreens(*main, program);
    registerAssessmentScreens(*main, program);
    ASSERT_TRUE(main->canShow(Destination::Assessment));
    ASSERT_TRUE(main->canShow(Destination::Progress));
    User learner;
    learner.name = QStringLiteral("Tom <Learner> & Co");
    learner.logon = QStringLiteral("TOM");
    learner.email = QStringLiteral("tom@example.org");
    learner.male = 1;
    learner.accentId = program.content().findAccentId(QStringLiteral("US"));
    ASSERT_TRUE(program.users().saveUserLocal(0, learner));
    program.showMainWindow();
    main->showNormal();
    main->resize(1280, 900);
    // The logon screen is used only after the registration timer has stopped, waiting up to 10 s.
    ASSERT_TRUE(waitFor([&] { return !main->tmrReg.isActive(); }, 10000));
    auto* logon = qobject_cast<LogonScreen*>(main->frames().findFrame(QStringLiteral("fmeLogon")));
    ASSERT_NE(logon, nullptr);
    logon->fillLogonList();
    ASSERT_TRUE(logon->imgLoginClick());
    AnalysisClient* client = program.analysisClient();
    ASSERT_NE(client, nullptr);
    // Models may take up to three minutes to load, and must end Ready rather than in any other
    // state.
    ASSERT_TRUE(waitFor([client] { return client->modelState() != ModelState::Loading; }, 180000));
    ASSERT_EQ(client->modelState(), ModelState::Ready);

    // Takes the lowest-id level-1 male assessment for the learner's accent; -1 when there is none.
    const int assessmentId =
        program.database()
            .query("SELECT ASS_ID FROM ASSESSMENTS WHERE ASS_LEVEL = 1 AND ASS_MALE = 1 AND "
                   "ASS_ACC_ID = ? ORDER BY ASS_ID",
                   {learner.accentId})
            .firstInt(-1);
    ASSERT_GE(assessmentId, 0) << "the sample course has no level-1 assessment";
    const Assessment assessment = program.assessments().loadAssessment(assessmentId);
    ASSERT_FALSE(assessment.items.isEmpty());

    // Opens the list with this assessment selected; advance then starts taking it.
    main->showAssessment(assessmentId);
    auto* screen = qobject_cast<AssessmentScreen*>(main->frames().findFrame(QStringLiteral("fmeAssessment")));
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->selectedAssessmentId(), assessmentId);
    screenshot(main, QStringLiteral("assessment_list"));
    screen->advance();
    ASSERT_EQ(screen->run().state(), AssessmentRun::State::Taking);

    VoiceRecorderWidget* recorder = screen->recorder();
    for (int position = 0; position < assessment.items.size(); ++position) {
        ASSERT_EQ(screen->run().position(), position);
        const ThemeItem item = program.content().loadThemeItem(assessment.items[position]);
        const auto said = learnerSays(item.name);
        ASSERT_TRUE(said.has_value());
        const QString wave = m_home.filePath(QStringLiteral("reading.wav"));
        ASSERT_TRUE(writeLearnerWave(wave, int(said->size()), said->data()));
        // Up to three tries per item: a refused recording leaves the item to be said again.
        for (int attempt = 0; attempt < 3 && screen->run().position() == position; ++attempt) {
            // On timeout the failure message carries the recorder's reason for not allowing a
            // recording.
            ASSERT_TRUE(waitFor([&] { return recorder->logic().recordEnabled(); }, 30000))
                << recorder->recordReason().toStdString();
            recorder->imgHoverRecord->click();
            ASSERT_TRUE(waitFor([&] { return recorder->logic().recording(); }, 10000));
            // About 400 ms of room noise is recorded before the reading starts.
            waitFor([] { return false; }, 400);
            QProcess player;
            player.start(QStringLiteral("paplay"), {QStringLiteral("-d"), QStringLiteral("vsink"), wave});
            // The screenshot is taken on the second item's first try, about 600 ms into the
            // playback.
            if (position == 1 && attempt == 0) {
                waitFor([] { return false; }, 600);
                screenshot(main, QStringLiteral("assessment_in_progress"));
            }
            waitFor([&] { return player.state() == QProcess::NotRunning; }, 30000);
            // Waits up to 60 s for either the next item (scored) or a stopped recorder showing its
            // hint (refused, to be said again).
            waitFor([&] {
                return screen->run().position() != position ||
                       (!recorder->logic().recording() && recorder->lblRecordingHint->isVisible());
            }, 60000);
        }
        // Fails with the item's position when three tries never produced a score.
        ASSERT_NE(screen->run().position(), position) << "item " << position << " never scored";
        // No feedback between the items: the word charts stay off.
        EXPECT_TRUE(recorder->learnerCharts().isEmpty());
    }
    ASSERT_EQ(screen->run().state(), AssessmentRun::State::Results);
    screenshot(main, QStringLiteral("assessment_results"));

    // Every item on the results page, the averages of what was saved.
    auto* rows = screen->findChild<QTableWidget*>(QStringLiteral("fmeVlvwItems"));
    ASSERT_EQ(rows->rowCount(), assessment.items.size());
    const SqlRows saved = program.database().query(
        "SELECT UAP_ASI_INDEX, UAP_OVERALL, UAP_PRON, UAP_PITCH, UAP_TIMING, UAP_LOUDNESS FROM "
        "USER_ASSESSMENT_PROGRESS WHERE UAP_USR_ID = ? AND UAP_ASS_ID = ? ORDER BY UAP_ASI_INDEX",
        {learner.id, assessmentId});
    ASSERT_EQ(saved.count(), assessment.items.size());
    // Sums per column in query order: overall, pron, pitch, timing, loudness. The averages table's
    // rows are checked in this same order.
    int sums[5] = {0, 0, 0, 0, 0};
    for (int i = 0; i < saved.count(); ++i) {
        // Positions must be saved as 0, 1, 2 and so on, with no gaps.
        EXPECT_EQ(saved.integer(i, 0), i);
        EXPECT_EQ(rows->item(i, 2)->text(), QString::number(saved.integer(i, 1)));
        EXPECT_EQ(rows->item(i, 1)->text(), program.content().loadThemeItem(assessment.items[i]).name);
        for (int k = 0; k < 5; ++k) sums[k] += saved.integer(i, 1 + k);
    }
    const int sum = sums[0];
    // Integer division drops the fraction, as the screen does; e.g. 209 / 3 gives 69.
    EXPECT_EQ(screen->run().averages().overall, sum / saved.count());
    // The page shows the five averages of what was saved, each with its fraction dropped.
    auto* averages = screen->findChild<QTableWidget*>(QStringLiteral("fmeItemListOverall"));
    ASSERT_NE(averages, nullptr);
    ASSERT_EQ(averages->rowCount(), 5);
    for (int k = 0; k < 5; ++k) {
        auto* bar = qobject_cast<QProgressBar*>(averages->cellWidget(k, 1));
        ASSERT_NE(bar, nullptr) << "average " << k;
        EXPECT_EQ(bar->value(), sums[k] / saved.count()) << "average " << k;
    }
    std::cout << "[ scores    ] assessment average overall " << sum / saved.count() << "\n";

    // The progress report shows the assessment done; its PDF is a valid PDF.
    main->showProgress();
    auto* progress = qobject_cast<ProgressScreen*>(main->frames().findFrame(QStringLiteral("fmeProgress")));
    ASSERT_NE(progress, nullptr);
    // The report page is an HTML file whose path the screen gives.
    ASSERT_TRUE(progress->openPage(ReportPage::Assessments));
    QFile report(progress->currentReportFile());
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(report.readAll());
    // The assessment name and the learner name must appear HTML-escaped; the learner's name
    // carries <, > and & to check this.
    EXPECT_TRUE(html.contains(assessment.name.toHtmlEscaped()));
    // A ">100%<" cell is the mark that the assessment is done.
    EXPECT_TRUE(html.contains(QStringLiteral(">100%<"))) << "the assessment is not shown done";
    EXPECT_TRUE(html.contains(QStringLiteral("Tom &lt;Learner&gt; &amp; Co")));
    screenshot(main, QStringLiteral("progress_after_assessment"));
    const QString pdf = m_home.filePath(QStringLiteral("assessments.pdf"));
    ASSERT_TRUE(progress->saveAsPdf(pdf));
    QProcess info;
    // pdfinfo exits with 0 only for a file it reads as a PDF.
    info.start(QStringLiteral("pdfinfo"), {pdf});
    ASSERT_TRUE(info.waitForFinished(20000));
    EXPECT_EQ(info.exitCode(), 0) << "pdfinfo does not take the report as a PDF";
    const QString dir = qEnvironmentVariable("VARNOLT_SCREENSHOT_DIR");
    // Renders page 1 at 60 dpi as a single PNG, only when a screenshot folder is set.
    if (!dir.isEmpty()) {
        QProcess render;
        render.start(QStringLiteral("pdftoppm"),
                     {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"),
                      QStringLiteral("-singlefile"), QStringLiteral("-f"), QStringLiteral("1"),
                      QStringLiteral("-l"), QStringLiteral("1"), pdf,
                      QDir(dir).filePath(QStringLiteral("progress_assessments_pdf"))});
        EXPECT_TRUE(render.waitForFinished(30000));
    }
    main->close();
}

}  // namespace varnolt
