// The voice recorder's decisions, fed with capture buffers directly: the automatic stop, the
// record button's rules, the calibration, failure reports and the learner's file.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>
#include <vector>

#include "audio/SampleFiles.h"
#include "screens/feedback/VoiceRecorder.h"

namespace varnolt {

namespace {

// One level value's worth of samples (441): loud alternating samples or digital silence.
std::vector<qint16> levelBlock(int amplitude) {
    std::vector<qint16> block(441);
    for (size_t i = 0; i < block.size(); ++i) block[i] = qint16(i % 2 ? amplitude : -amplitude);
    return block;
}

struct Rig {
    VoiceRecorder logic;
    QTemporaryDir dir;
    int starts = 0, stops = 0, analyses = 0, analysed = 0;
    bool captureOk = true;
    bool analyseResult = true;
    QString analyseError;
    std::vector<qint16> trimmed;  // what the fake engine writes as its trimmed copy
    bool throwInAnalyse = false;
    ModelState models = ModelState::Ready;
    QList<RecordingFailure> failures, serverReports;
    QStringList traces;

    Rig() {
        logic.learnerFile = dir.filePath(QStringLiteral("test.wav"));
        logic.itemName = QStringLiteral("Ship");
        logic.themeName = QStringLiteral("Travel");
        logic.startCapture = [this] {
            ++starts;
            if (captureOk) logic.captureStarted();
            return captureOk;
        };
        logic.stopCapture = [this] { ++stops; };
        logic.modelState = [this] { return models; };
        logic.analyse = [this](const QList<int16_t>& samples, QString& error) {
            ++analyses;
            if (throwInAnalyse) throw std::runtime_error("vector sizes differ");
            EXPECT_FALSE(samples.isEmpty());
            // The engine writes its trimmed utterance beside the working recording, under the
            // same name.
            if (!trimmed.empty())
                writeLearnerWave(dir.filePath(QStringLiteral("test.wav")), int(trimmed.size()),
                                 trimmed.data());
            error = analyseError;
            return analyseResult;
        };
        logic.onAnalysed = [this] { ++analysed; };
        logic.onFailure = [this](const RecordingFailure& f) { failures.append(f); };
        logic.reportToServer = [this](const RecordingFailure& f) { serverReports.append(f); };
        logic.trace = [this](const QString& line) { traces.append(line); };
    }

    void ready(bool analysisMode = true) {
        logic.itemLoaded(analysisMode);
        logic.teacherHeard();
    }
    void feed(int amplitude, int levels = 1) {
        const std::vector<qint16> block = levelBlock(amplitude);
        for (int i = 0; i < levels; ++i)
            EXPECT_TRUE(logic.bufferFilled(block.data(), int(block.size() * 2)));
    }
    // The device's own report after a stop.
    void deviceStopped() { logic.captureStopped(); }
};

TEST(RecorderLogic, StopsAfterTrailingSilenceOnceSpeechStarted) {
    Rig rig;
    rig.ready();
    rig.logic.recordClicked();
    ASSERT_TRUE(rig.logic.learnerRecording());
    // A full ring of loud speech (level 126 each: every 441-sample block is measured at its
    // first sample, against the silence before it).
    rig.feed(30000, 20);
    EXPECT_TRUE(rig.logic.speechStarted());
    // The mean of the ring (sum over 19) falls to the threshold of 25 at the 17th silent value;
    // the 81st silent value after that exceeds 800 ms.
    rig.feed(0, 96);
    EXPECT_EQ(rig.stops, 0);
    rig.feed(0, 1);
    EXPECT_EQ(rig.stops, 1);
    EXPECT_EQ(rig.logic.stopReason(), VoiceRecorder::SrAutomatic);
    EXPECT_FALSE(rig.logic.captureProcessing());
    // Buffers that still arrive after the stop are not kept.
    const auto kept = rig.logic.samples().size();
    rig.feed(1000, 3);
    EXPECT_EQ(rig.logic.samples().size(), kept);
    rig.deviceStopped();
    EXPECT_EQ(rig.analyses, 1);
    EXPECT_FALSE(rig.logic.recording());
}

TEST(RecorderLogic, SilenceWithoutSpeechRunsToSeventeenSeconds) {
    Rig rig;
    rig.ready();
    rig.logic.recordClicked();
    rig.feed(0, 1700);
    EXPECT_EQ(rig.stops, 0);
    EXPECT_FALSE(rig.logic.speechStarted());
    rig.feed(0, 1);
    EXPECT_EQ(rig.stops, 1);
    EXPECT_EQ(rig.logic.samples().size(), 1701 * 441);
}

TEST(RecorderLogic, SecondClickStopsOnlyAfterOneAndAHalfSeconds) {
    Rig rig;
    rig.ready();
    rig.logic.recordClicked();
    rig.feed(1000, 150);
    rig.logic.recordClicked();
    EXPECT_EQ(rig.stops, 0);
    rig.feed(1000, 1);
    rig.logic.recordClicked();
    EXPECT_EQ(rig.stops, 1);
    EXPECT_EQ(rig.logic.stopReason(), VoiceRecorder::SrUser);
    // Until the device has stopped, further clicks do nothing.
    rig.logic.recordClicked();
    EXPECT_EQ(rig.starts, 1);
    rig.deviceStopped();
    EXPECT_EQ(rig.analyses, 1);
    EXPECT_EQ(rig.analysed, 1);
}

TEST(RecorderLogic, RecordButtonRules) {
    Rig rig;
    EXPECT_EQ(rig.logic.recordBlock(), RecordBlock::NoItem);

    rig.logic.itemLoaded(true);
    EXPECT_EQ(rig.logic.recordBlock(), RecordBlock::TeacherFirst);
    rig.logic.recordClicked();
    EXPECT_EQ(rig.starts, 0);

    // The models come first: until they are loaded the teacher's playing does not help.
    rig.models = ModelState::Loading;
    rig.logic.teacherHeard();
    EXPECT_EQ(rig.logic.recordBlock(), RecordBlock::ModelsLoading);
    rig.models = ModelState::NotLoaded;
    EXPECT_EQ(rig.logic.recordBlock(), RecordBlock::ModelsLoading);
    rig.models = ModelState::Failed;
    EXPECT_EQ(rig.logic.recordBlock(), RecordBlock::ModelsFailed);
    rig.logic.recordClicked();
    EXPECT_EQ(rig.starts, 0);
    rig.models = ModelState::Ready;
    EXPECT_EQ(rig.logic.recordBlock(), RecordBlock::None);

    // Listening practice (no analysis) needs no models.
    rig.models = ModelState::Loading;
    rig.logic.itemLoaded(false);
    EXPECT_EQ(rig.logic.recordBlock(), RecordBlock::TeacherFirst);
    rig.logic.teacherCouldNotPlay();  // a teacher recording that cannot play does not block
    EXPECT_EQ(rig.logic.recordBlock(), RecordBlock::None);

    // After an analysis Record waits for the reactivation; a new item waits for the teacher.
    rig.models = ModelState::Ready;
    rig.ready();
    rig.logic.recordClicked();
    rig.feed(1000, 160);
    rig.logic.recordClicked();
    rig.deviceStopped();
    EXPECT_EQ(rig.logic.recordBlock(), RecordBlock::Analysing);
    rig.logic.reactivateRecord();
    EXPECT_EQ(rig.logic.recordBlock(), RecordBlock::None);
    rig.logic.itemLoaded(true);
    EXPECT_EQ(rig.logic.recordBlock(), RecordBlock::TeacherFirst);
}

TEST(RecorderLogic, CaptureThatCannotStartLeavesTheFrameIdle) {
    Rig rig;
    rig.ready();
    rig.captureOk = false;
    rig.logic.recordClicked();
    EXPECT_FALSE(rig.logic.recording());
    EXPECT_FALSE(rig.logic.captureProcessing());
    EXPECT_TRUE(rig.failures.isEmpty());
    EXPECT_EQ(rig.logic.recordBlock(), RecordBlock::None);
}

TEST(RecorderLogic, FailuresAreTracedReportedAndPassedOn) {
    struct Case {
        const char* name;
        int levels;  // recorded before the user stops
        bool result;
        bool throws;
        QString error;
        QString expected;
    } cases[] = {
        {"engine error", 200, false, false, QStringLiteral("Could not find word boundaries."),
         QStringLiteral("Could not find word boundaries.")},
        {"exception", 200, true, true, QString(), QStringLiteral("vector sizes differ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.analyseResult = c.result;
        rig.analyseError = c.error;
        rig.throwInAnalyse = c.throws;
        rig.ready();
        rig.logic.recordClicked();
        rig.feed(1000, c.levels);
        rig.logic.recordClicked();
        rig.deviceStopped();
        ASSERT_EQ(rig.failures.size(), 1);
        EXPECT_EQ(rig.serverReports.size(), 1);
        EXPECT_EQ(rig.analysed, 0);
        const RecordingFailure& f = rig.failures[0];
        EXPECT_EQ(f.message, c.expected);
        EXPECT_EQ(f.itemName, QStringLiteral("Ship"));
        EXPECT_EQ(f.themeName, QStringLiteral("Travel"));
        EXPECT_EQ(f.recordedMs, c.levels * 10);
        ASSERT_EQ(rig.traces.size(), 1);
        EXPECT_EQ(rig.traces[0],
                  QStringLiteral("MinDB = %1, MaxDB = %2, Record ms = %3, Progress = %4")
                      .arg(f.minLevel)
                      .arg(f.maxLevel)
                      .arg(c.levels * 10)
                      .arg(c.expected));
        EXPECT_GT(f.maxLevel, 25);
        EXPECT_FALSE(rig.logic.recording());
    }
}

TEST(RecorderLogic, LearnerFileIsTheEnginesTestWav) {
    Rig rig;
    // A stale recording of an earlier item is gone as soon as a new item is shown.
    {
        const std::vector<qint16> old(100, 7);
        ASSERT_TRUE(writeLearnerWave(rig.logic.learnerFile, int(old.size()), old.data()));
    }
    rig.ready();
    EXPECT_FALSE(QFile::exists(rig.logic.learnerFile));
    EXPECT_TRUE(rig.logic.learnerFile.endsWith(QStringLiteral("/test.wav")));

    rig.trimmed = std::vector<qint16>(4410, 300);
    rig.logic.recordClicked();
    rig.feed(1000, 200);
    rig.logic.recordClicked();
    rig.deviceStopped();
    ASSERT_EQ(rig.analysed, 1);
    // The trimmed copy the engine wrote is what the recorder reads back and plays.
    EXPECT_EQ(rig.logic.utterance(), rig.trimmed);

    // A new recording removes the previous one before capturing.
    rig.logic.reactivateRecord();
    rig.logic.recordClicked();
    EXPECT_FALSE(QFile::exists(rig.logic.learnerFile));
}

TEST(RecorderLogic, ListeningPracticeWritesTheRecordingItself) {
    Rig rig;
    rig.ready(false);
    rig.logic.recordClicked();
    rig.feed(1000, 160);
    rig.logic.recordClicked();
    rig.deviceStopped();
    EXPECT_EQ(rig.analyses, 0);
    std::vector<qint16> back;
    readLearnerWave(rig.logic.learnerFile, true, back);
    EXPECT_EQ(back.size(), size_t(160 * 441));
    EXPECT_TRUE(rig.failures.isEmpty());

    // A file that cannot be written is reported, not lost silently.
    rig.logic.learnerFile = rig.dir.filePath(QStringLiteral("missing/test.wav"));
    rig.logic.reactivateRecord();
    rig.logic.recordClicked();
    rig.feed(1000, 160);
    rig.logic.recordClicked();
    rig.deviceStopped();
    ASSERT_EQ(rig.failures.size(), 1);
    EXPECT_TRUE(
        rig.failures[0].message.startsWith(QStringLiteral("The recording could not be saved")));
}

TEST(RecorderLogic, CalibrationSetsTheThresholdFromTheFirstTenValues) {
    Rig rig;
    rig.logic.speakPoint = 0;
    int saved = -1;
    rig.logic.saveSpeakPoint = [&saved](int v) { saved = v; };
    rig.logic.startCalibrationIfNeeded();
    EXPECT_TRUE(rig.logic.calibrating());
    EXPECT_EQ(rig.starts, 1);
    EXPECT_TRUE(rig.logic.recording());  // the device runs, but this is no learner recording
    rig.feed(1000, 5);
    EXPECT_TRUE(rig.logic.samples().isEmpty());

    // Showing the first item stops the device; the calibration then runs in the first recording.
    rig.ready();
    EXPECT_EQ(rig.stops, 1);
    rig.deviceStopped();
    EXPECT_TRUE(rig.logic.calibrating());
    rig.logic.recordClicked();
    EXPECT_EQ(rig.starts, 2);
    EXPECT_TRUE(rig.logic.learnerRecording());
    const std::vector<qint16> quiet = levelBlock(3);
    const int quietLevel = levelValues(quiet.data(), int(quiet.size() * 2))[0];
    rig.feed(3, 10);
    EXPECT_FALSE(rig.logic.calibrating());
    EXPECT_EQ(rig.logic.speakPoint, quietLevel + 15);
    EXPECT_EQ(saved, quietLevel + 15);
    EXPECT_FALSE(rig.logic.speechStarted());
    EXPECT_EQ(rig.stops, 1);  // recording goes on
    EXPECT_TRUE(rig.logic.captureProcessing());
}

TEST(RecorderLogic, ItemKeyFromTheTeacherFile) {
    struct Case {
        const char* file;
        bool india;
        const char* key;
    } cases[] = {
        {"/data/Torvin/ship1.wav", false, "ship"},
        {"C:\\Sound\\Torvin\\ship1.wav", false, "ship"},
        {"/data/ship1.wav", true, "ship1"},
        {"/data/US_ship1.wav", true, "US_ship"},
        {"a.wav", false, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VoiceRecorder::itemKey(QString::fromUtf8(c.file), c.india),
                  QString::fromUtf8(c.key))
            << c.file;
}

}  // namespace

}  // namespace varnolt
