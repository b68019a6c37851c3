// The voice recorder's decisions, fed with capture buffers directly: the automatic stop, the
// record button's rules, the calibration, failure reports and the learner's file.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>
#include <vector>

#include "audio/SampleFiles.h"
#include "screens/feedback/RecorderLogic.h"

namespace {

// One level value's worth of samples (441): loud alternating samples or digital silence.
std::vector<qint16> levelBlock(int amplitude) {
    std::vector<qint16> block(441);
    for (size_t i = 0; i < block.size(); ++i) block[i] = qint16(i % 2 ? amplitude : -amplitude);
    return block;
}

struct Rig {
    TVoiceRecorderLogic logic;
    QTemporaryDir dir;
    int starts = 0, stops = 0, analyses = 0, analysed = 0;
    bool captureOk = true;
    bool analyseResult = true;
    QString analyseError;
    std::vector<qint16> trimmed;  // what the fake engine writes as its trimmed copy
    bool throwInAnalyse = false;
    TModelState models = TModelState::Ready;
    QList<TRecordingFailure> failures, serverReports;
    QStringList traces;

    Rig() {
        logic.StudentFile = dir.filePath(QStringLiteral("test.wav"));
        logic.ItemName = QStringLiteral("Ship");
        logic.ThemeName = QStringLiteral("Travel");
        logic.StartCapture = [this] {
            ++starts;
            if (captureOk) logic.CaptureStarted();
            return captureOk;
        };
        logic.StopCapture = [this] { ++stops; };
        logic.ModelState = [this] { return models; };
        logic.Analyse = [this](const QList<int16_t>& samples, QString& error) {
            ++analyses;
            if (throwInAnalyse) throw std::runtime_error("vector sizes differ");
            EXPECT_FALSE(samples.isEmpty());
            // The engine writes its trimmed utterance beside the working recording, under the
            // same name.
            if (!trimmed.empty())
                WriteStudentWave(dir.filePath(QStringLiteral("test.wav")), int(trimmed.size()),
                                 trimmed.data());
            error = analyseError;
            return analyseResult;
        };
        logic.OnAnalysed = [this] { ++analysed; };
        logic.OnFailure = [this](const TRecordingFailure& f) { failures.append(f); };
        logic.ReportToServer = [this](const TRecordingFailure& f) { serverReports.append(f); };
        logic.Trace = [this](const QString& line) { traces.append(line); };
    }

    void ready(bool analysisMode = true) {
        logic.ItemLoaded(analysisMode);
        logic.TeacherHeard();
    }
    void feed(int amplitude, int levels = 1) {
        const std::vector<qint16> block = levelBlock(amplitude);
        for (int i = 0; i < levels; ++i)
            EXPECT_TRUE(logic.BufferFilled(block.data(), int(block.size() * 2)));
    }
    // The device's own report after a stop.
    void deviceStopped() { logic.CaptureStopped(); }
};

TEST(RecorderLogic, StopsAfterTrailingSilenceOnceSpeechStarted) {
    Rig rig;
    rig.ready();
    rig.logic.RecordClicked();
    ASSERT_TRUE(rig.logic.LearnerRecording());
    // A full ring of loud speech (level 126 each: every 441-sample block is measured at its
    // first sample, against the silence before it).
    rig.feed(30000, 20);
    EXPECT_TRUE(rig.logic.SpeechStarted());
    // The mean of the ring (sum over 19) falls to the threshold of 25 at the 17th silent value;
    // the 81st silent value after that exceeds 800 ms.
    rig.feed(0, 96);
    EXPECT_EQ(rig.stops, 0);
    rig.feed(0, 1);
    EXPECT_EQ(rig.stops, 1);
    EXPECT_EQ(rig.logic.StopReason(), TVoiceRecorderLogic::srAutomatic);
    EXPECT_FALSE(rig.logic.CaptureProcessing());
    // Buffers that still arrive after the stop are not kept.
    const auto kept = rig.logic.Samples().size();
    rig.feed(1000, 3);
    EXPECT_EQ(rig.logic.Samples().size(), kept);
    rig.deviceStopped();
    EXPECT_EQ(rig.analyses, 1);
    EXPECT_FALSE(rig.logic.Recording());
}

TEST(RecorderLogic, SilenceWithoutSpeechRunsToSeventeenSeconds) {
    Rig rig;
    rig.ready();
    rig.logic.RecordClicked();
    rig.feed(0, 1700);
    EXPECT_EQ(rig.stops, 0);
    EXPECT_FALSE(rig.logic.SpeechStarted());
    rig.feed(0, 1);
    EXPECT_EQ(rig.stops, 1);
    EXPECT_EQ(rig.logic.Samples().size(), 1701 * 441);
}

TEST(RecorderLogic, SecondClickStopsOnlyAfterOneAndAHalfSeconds) {
    Rig rig;
    rig.ready();
    rig.logic.RecordClicked();
    rig.feed(1000, 150);
    rig.logic.RecordClicked();
    EXPECT_EQ(rig.stops, 0);
    rig.feed(1000, 1);
    rig.logic.RecordClicked();
    EXPECT_EQ(rig.stops, 1);
    EXPECT_EQ(rig.logic.StopReason(), TVoiceRecorderLogic::srUser);
    // Until the device has stopped, further clicks do nothing.
    rig.logic.RecordClicked();
    EXPECT_EQ(rig.starts, 1);
    rig.deviceStopped();
    EXPECT_EQ(rig.analyses, 1);
    EXPECT_EQ(rig.analysed, 1);
}

TEST(RecorderLogic, RecordButtonRules) {
    Rig rig;
    EXPECT_EQ(rig.logic.RecordBlock(), TRecordBlock::NoItem);

    rig.logic.ItemLoaded(true);
    EXPECT_EQ(rig.logic.RecordBlock(), TRecordBlock::TeacherFirst);
    rig.logic.RecordClicked();
    EXPECT_EQ(rig.starts, 0);

    // The models come first: until they are loaded the teacher's playing does not help.
    rig.models = TModelState::Loading;
    rig.logic.TeacherHeard();
    EXPECT_EQ(rig.logic.RecordBlock(), TRecordBlock::ModelsLoading);
    rig.models = TModelState::NotLoaded;
    EXPECT_EQ(rig.logic.RecordBlock(), TRecordBlock::ModelsLoading);
    rig.models = TModelState::Failed;
    EXPECT_EQ(rig.logic.RecordBlock(), TRecordBlock::ModelsFailed);
    rig.logic.RecordClicked();
    EXPECT_EQ(rig.starts, 0);
    rig.models = TModelState::Ready;
    EXPECT_EQ(rig.logic.RecordBlock(), TRecordBlock::None);

    // Listening practice (no analysis) needs no models.
    rig.models = TModelState::Loading;
    rig.logic.ItemLoaded(false);
    EXPECT_EQ(rig.logic.RecordBlock(), TRecordBlock::TeacherFirst);
    rig.logic.TeacherCouldNotPlay();  // a teacher recording that cannot play does not block
    EXPECT_EQ(rig.logic.RecordBlock(), TRecordBlock::None);

    // After an analysis Record waits for the reactivation; a new item waits for the teacher.
    rig.models = TModelState::Ready;
    rig.ready();
    rig.logic.RecordClicked();
    rig.feed(1000, 160);
    rig.logic.RecordClicked();
    rig.deviceStopped();
    EXPECT_EQ(rig.logic.RecordBlock(), TRecordBlock::Analysing);
    rig.logic.ReactivateRecord();
    EXPECT_EQ(rig.logic.RecordBlock(), TRecordBlock::None);
    rig.logic.ItemLoaded(true);
    EXPECT_EQ(rig.logic.RecordBlock(), TRecordBlock::TeacherFirst);
}

TEST(RecorderLogic, CaptureThatCannotStartLeavesTheFrameIdle) {
    Rig rig;
    rig.ready();
    rig.captureOk = false;
    rig.logic.RecordClicked();
    EXPECT_FALSE(rig.logic.Recording());
    EXPECT_FALSE(rig.logic.CaptureProcessing());
    EXPECT_TRUE(rig.failures.isEmpty());
    EXPECT_EQ(rig.logic.RecordBlock(), TRecordBlock::None);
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
        rig.logic.RecordClicked();
        rig.feed(1000, c.levels);
        rig.logic.RecordClicked();
        rig.deviceStopped();
        ASSERT_EQ(rig.failures.size(), 1);
        EXPECT_EQ(rig.serverReports.size(), 1);
        EXPECT_EQ(rig.analysed, 0);
        const TRecordingFailure& f = rig.failures[0];
        EXPECT_EQ(f.Message, c.expected);
        EXPECT_EQ(f.ItemName, QStringLiteral("Ship"));
        EXPECT_EQ(f.ThemeName, QStringLiteral("Travel"));
        EXPECT_EQ(f.RecordedMs, c.levels * 10);
        ASSERT_EQ(rig.traces.size(), 1);
        EXPECT_EQ(rig.traces[0],
                  QStringLiteral("MinDB = %1, MaxDB = %2, Record ms = %3, Progress = %4")
                      .arg(f.MinLevel)
                      .arg(f.MaxLevel)
                      .arg(c.levels * 10)
                      .arg(c.expected));
        EXPECT_GT(f.MaxLevel, 25);
        EXPECT_FALSE(rig.logic.Recording());
    }
}

TEST(RecorderLogic, LearnerFileIsTheEnginesTestWav) {
    Rig rig;
    // A stale recording of an earlier item is gone as soon as a new item is shown.
    {
        const std::vector<qint16> old(100, 7);
        ASSERT_TRUE(WriteStudentWave(rig.logic.StudentFile, int(old.size()), old.data()));
    }
    rig.ready();
    EXPECT_FALSE(QFile::exists(rig.logic.StudentFile));
    EXPECT_TRUE(rig.logic.StudentFile.endsWith(QStringLiteral("/test.wav")));

    rig.trimmed = std::vector<qint16>(4410, 300);
    rig.logic.RecordClicked();
    rig.feed(1000, 200);
    rig.logic.RecordClicked();
    rig.deviceStopped();
    ASSERT_EQ(rig.analysed, 1);
    // The trimmed copy the engine wrote is what the recorder reads back and plays.
    EXPECT_EQ(rig.logic.Utterance(), rig.trimmed);

    // A new recording removes the previous one before capturing.
    rig.logic.ReactivateRecord();
    rig.logic.RecordClicked();
    EXPECT_FALSE(QFile::exists(rig.logic.StudentFile));
}

TEST(RecorderLogic, ListeningPracticeWritesTheRecordingItself) {
    Rig rig;
    rig.ready(false);
    rig.logic.RecordClicked();
    rig.feed(1000, 160);
    rig.logic.RecordClicked();
    rig.deviceStopped();
    EXPECT_EQ(rig.analyses, 0);
    std::vector<qint16> back;
    ReadStudentWave(rig.logic.StudentFile, true, back);
    EXPECT_EQ(back.size(), size_t(160 * 441));
    EXPECT_TRUE(rig.failures.isEmpty());

    // A file that cannot be written is reported, not lost silently.
    rig.logic.StudentFile = rig.dir.filePath(QStringLiteral("missing/test.wav"));
    rig.logic.ReactivateRecord();
    rig.logic.RecordClicked();
    rig.feed(1000, 160);
    rig.logic.RecordClicked();
    rig.deviceStopped();
    ASSERT_EQ(rig.failures.size(), 1);
    EXPECT_TRUE(
        rig.failures[0].Message.startsWith(QStringLiteral("The recording could not be saved")));
}

TEST(RecorderLogic, CalibrationSetsTheThresholdFromTheFirstTenValues) {
    Rig rig;
    rig.logic.SpeakPoint = 0;
    int saved = -1;
    rig.logic.SaveSpeakPoint = [&saved](int v) { saved = v; };
    rig.logic.StartCalibrationIfNeeded();
    EXPECT_TRUE(rig.logic.Calibrating());
    EXPECT_EQ(rig.starts, 1);
    EXPECT_TRUE(rig.logic.Recording());  // the device runs, but this is no learner recording
    rig.feed(1000, 5);
    EXPECT_TRUE(rig.logic.Samples().isEmpty());

    // Showing the first item stops the device; the calibration then runs in the first recording.
    rig.ready();
    EXPECT_EQ(rig.stops, 1);
    rig.deviceStopped();
    EXPECT_TRUE(rig.logic.Calibrating());
    rig.logic.RecordClicked();
    EXPECT_EQ(rig.starts, 2);
    EXPECT_TRUE(rig.logic.LearnerRecording());
    const std::vector<qint16> quiet = levelBlock(3);
    const int quietLevel = LevelValues(quiet.data(), int(quiet.size() * 2))[0];
    rig.feed(3, 10);
    EXPECT_FALSE(rig.logic.Calibrating());
    EXPECT_EQ(rig.logic.SpeakPoint, quietLevel + 15);
    EXPECT_EQ(saved, quietLevel + 15);
    EXPECT_FALSE(rig.logic.SpeechStarted());
    EXPECT_EQ(rig.stops, 1);  // recording goes on
    EXPECT_TRUE(rig.logic.CaptureProcessing());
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
        EXPECT_EQ(TVoiceRecorderLogic::ItemKey(QString::fromUtf8(c.file), c.india),
                  QString::fromUtf8(c.key))
            << c.file;
}

}  // namespace
