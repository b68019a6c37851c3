// The voice recorder's decisions, fed with capture buffers directly: the automatic stop against
// the room, the record button's rules, the check before scoring, discarding, failure reports and
// the learner's file.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>
#include <vector>

#include "TestSounds.h"
#include "audio/LevelMeter.h"
#include "audio/SampleFiles.h"
#include "screens/feedback/VoiceRecorder.h"

namespace varnolt {

namespace {

using namespace testsounds;

constexpr double kRoom = -60.0;   // an ordinary room
constexpr double kVoice = -20.0;  // a voice at an ordinary level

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
    QList<RecordingProblem> refusals;
    QStringList traces;
    double inputLevel = -200.0;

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
        logic.onRefused = [this](RecordingProblem p) { refusals.append(p); };
        logic.onInputLevel = [this](double dbfs) { inputLevel = dbfs; };
        logic.reportToServer = [this](const RecordingFailure& f) { serverReports.append(f); };
        logic.trace = [this](const QString& line) { traces.append(line); };
    }

    void ready(bool analysisMode = true) {
        logic.itemLoaded(analysisMode);
        logic.teacherHeard();
    }
    // Sound as the device delivers it, in buffers of 4096 samples; stops feeding once the
    // recorder has stopped the capture. The samples fed.
    size_t feed(const std::vector<qint16>& sound) {
        size_t at = 0;
        const int stopsBefore = stops;
        while (at < sound.size() && stops == stopsBefore) {
            const int n = int(std::min<size_t>(4096, sound.size() - at));
            EXPECT_TRUE(logic.bufferFilled(sound.data() + at, n * 2));
            at += size_t(n);
        }
        return at;
    }
    // A spoken attempt up to the end of its speech: the room, then the voice over it.
    void speak(int voiceMs = 600, double roomDbfs = kRoom, double voiceDbfs = kVoice) {
        feed(room(roomDbfs, 400));
        feed(mix(voice(voiceDbfs, voiceMs), room(roomDbfs, voiceMs, 11)));
    }
    // A word recorded for 1.6 s and stopped by the learner's second click.
    void attemptStoppedByClick() {
        logic.recordClicked();
        speak();
        feed(room(kRoom, 600));
        logic.recordClicked();
        deviceStopped();
    }
    // The device's own report after a stop.
    void deviceStopped() { logic.captureStopped(); }
};

TEST(RecorderLogic, StopsOnTheRoomsSilenceAfterSpeechOrOnNoSpeechAtAll) {
    struct Case {
        const char* name;
        int speakPoint;    // the configured floor
        double roomDbfs;
        int voiceMs;       // 0: nobody speaks
        int stopAfterMs;   // recorded after the end of speech (or from the start) until the stop
        RecordingProblem refusal;
    } cases[] = {
        {"silent room", 25, -100.0, 600, 800, RecordingProblem::None},
        {"ordinary room", 25, kRoom, 600, 800, RecordingProblem::None},
        // The old fixed threshold took every room over about -73 dBFS for speech.
        {"noisy room", 25, -45.0, 600, 800, RecordingProblem::None},
        {"room without speech", 25, kRoom, 0, VoiceRecorder::kNoSpeechMs, RecordingProblem::NoSpeech},
        // No floor from the sound check: the room alone decides.
        {"no floor", 0, kRoom, 600, 800, RecordingProblem::None},
        // A threshold set by the sound check above this voice stays the floor.
        {"floor over the voice", 125, kRoom, 600, VoiceRecorder::kNoSpeechMs,
         RecordingProblem::NoSpeech},
        {"speaking to the limit", 25, kRoom, 20000, VoiceRecorder::kMaxRecordingMs,
         RecordingProblem::CutAtEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.logic.speakPoint = c.speakPoint;
        rig.ready();
        rig.logic.recordClicked();
        ASSERT_TRUE(rig.logic.learnerRecording());
        // Timed from the end of speech, or from the start when the stop is not about speech.
        size_t before = 0;
        if (c.voiceMs > 0 && c.voiceMs < 20000) rig.speak(c.voiceMs, c.roomDbfs);
        if (c.refusal == RecordingProblem::None) before = rig.logic.samples().size();
        const std::vector<qint16> rest =
            c.voiceMs >= 20000 ? join({room(c.roomDbfs, 400), mix(voice(kVoice, c.voiceMs),
                                                                  room(c.roomDbfs, c.voiceMs))})
                               : room(c.roomDbfs, 20000, 5);
        rig.feed(rest);
        ASSERT_EQ(rig.stops, 1) << "no automatic stop";
        EXPECT_EQ(rig.logic.stopReason(), VoiceRecorder::SrAutomatic);
        EXPECT_FALSE(rig.logic.captureProcessing());
        // The stop falls on the 10 ms frame that completes the time; the 100 ms mean takes up to
        // another 100 ms to fall under the threshold after speech.
        const int stoppedAfterMs = int((rig.logic.samples().size() - before) * 1000 / 44100);
        EXPECT_GE(stoppedAfterMs, c.stopAfterMs - 100);
        EXPECT_LE(stoppedAfterMs, c.stopAfterMs + 200);
        // Buffers that still arrive after the stop are not kept.
        const auto kept = rig.logic.samples().size();
        rig.feed(room(c.roomDbfs, 100));
        EXPECT_EQ(rig.logic.samples().size(), kept);
        rig.deviceStopped();
        EXPECT_FALSE(rig.logic.recording());
        EXPECT_EQ(rig.logic.refusal(), c.refusal);
        EXPECT_TRUE(rig.failures.isEmpty());
        if (c.refusal == RecordingProblem::None) {
            EXPECT_EQ(rig.analyses, 1);
            EXPECT_TRUE(rig.refusals.isEmpty());
        } else {
            // A refused recording is not analysed; its hint is due, and no failure message.
            EXPECT_EQ(rig.analyses, 0);
            EXPECT_EQ(rig.refusals, QList<RecordingProblem>{c.refusal});
            EXPECT_EQ(rig.logic.recordBlock(), RecordBlock::Analysing);
            rig.logic.reactivateRecord();
            EXPECT_EQ(rig.logic.recordBlock(), RecordBlock::None);
        }
    }
}

TEST(RecorderLogic, TheRoomIsMeasuredAtTheStartOfEveryRecording) {
    Rig rig;
    rig.ready();
    for (const double roomDbfs : {-45.0, -100.0, kRoom}) {
        SCOPED_TRACE(roomDbfs);
        rig.logic.reactivateRecord();
        rig.logic.recordClicked();
        ASSERT_TRUE(rig.logic.learnerRecording());
        rig.speak(600, roomDbfs);
        EXPECT_TRUE(rig.logic.speechStarted());
        const std::vector<qint16> r = room(roomDbfs, 10);
        const std::vector<LevelReading> frame = LevelMeter::measure(r.data(), qint64(r.size()));
        ASSERT_EQ(frame.size(), 1u);
        EXPECT_NEAR(rig.logic.roomLevel(), frame[0].level, 2);
        EXPECT_EQ(rig.logic.speechThreshold(),
                  std::max(rig.logic.speakPoint, rig.logic.roomLevel() + VoiceRecorder::kRoomMargin));
        // The level bar hears the voice.
        EXPECT_NEAR(rig.inputLevel, kVoice, 3.0);
        const int stops = rig.stops;
        rig.feed(room(roomDbfs, 2000));
        EXPECT_EQ(rig.stops, stops + 1);
        rig.deviceStopped();
    }
    EXPECT_EQ(rig.analyses, 3);
}

TEST(RecorderLogic, ARecordingThatCannotBeScoredFairlyGetsAHintInsteadOfAnAnalysis) {
    struct Case {
        const char* name;
        std::vector<qint16> sound;
        RecordingProblem expected;
    } cases[] = {
        {"an 80 ms blip", join({room(kRoom, 400), voice(kVoice, 80), room(kRoom, 2000)}),
         RecordingProblem::TooShort},
        {"overdriven", join({room(kRoom, 400), voice(kVoice, 600, 8.0), room(kRoom, 2000)}),
         RecordingProblem::Clipped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.ready();
        rig.logic.recordClicked();
        rig.feed(c.sound);
        ASSERT_EQ(rig.stops, 1);
        rig.deviceStopped();
        EXPECT_EQ(rig.analyses, 0);
        EXPECT_EQ(rig.refusals, QList<RecordingProblem>{c.expected});
        EXPECT_TRUE(rig.failures.isEmpty());
        EXPECT_EQ(rig.logic.lastFacts().recordedMs,
                  int(rig.logic.samples().size() * 1000 / 44100));
        // The refused recording can still be heard.
        std::vector<qint16> back;
        readLearnerWave(rig.logic.learnerFile, true, back);
        EXPECT_EQ(back.size(), size_t(rig.logic.samples().size()));
        ASSERT_EQ(rig.traces.size(), 1);
        EXPECT_TRUE(rig.traces[0].startsWith(QStringLiteral("Recording refused"))) << rig.traces[0].toStdString();
    }
}

TEST(RecorderLogic, LeavingOrChangingTheListDiscardsARecordingQuietly) {
    for (const bool unload : {false, true}) {
        SCOPED_TRACE(unload ? "list changed" : "screen left");
        Rig rig;
        rig.ready();
        rig.logic.recordClicked();
        rig.speak();
        if (unload)
            rig.logic.itemUnloaded();
        else
            rig.logic.discardRecording();
        EXPECT_EQ(rig.stops, 1);
        EXPECT_FALSE(rig.logic.learnerRecording());
        EXPECT_FALSE(rig.logic.captureProcessing());
        // A click before the device's late report waits for it: that report would end a new
        // recording at once.
        EXPECT_EQ(rig.logic.recordBlock(), unload ? RecordBlock::NoItem : RecordBlock::Stopping);
        rig.logic.recordClicked();
        EXPECT_EQ(rig.starts, 1);
        // The device's late report settles the state and nothing else.
        rig.feed(room(kRoom, 5000));
        rig.deviceStopped();
        EXPECT_FALSE(rig.logic.recording());
        EXPECT_EQ(rig.analyses, 0);
        EXPECT_TRUE(rig.failures.isEmpty());
        EXPECT_TRUE(rig.refusals.isEmpty());
        EXPECT_EQ(rig.logic.recordBlock(), unload ? RecordBlock::NoItem : RecordBlock::None);
        rig.logic.recordClicked();
        EXPECT_EQ(rig.starts, unload ? 1 : 2);
    }
}

TEST(RecorderLogic, SecondClickStopsOnlyAfterOneAndAHalfSeconds) {
    Rig rig;
    rig.ready();
    rig.logic.recordClicked();
    rig.speak();
    rig.feed(room(kRoom, 500));  // 1.5 s in all
    rig.logic.recordClicked();
    EXPECT_EQ(rig.stops, 0);
    rig.feed(room(kRoom, 10));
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
    rig.attemptStoppedByClick();
    EXPECT_EQ(rig.logic.recordBlock(), RecordBlock::Analysing);
    rig.logic.reactivateRecord();
    EXPECT_EQ(rig.logic.recordBlock(), RecordBlock::None);
    rig.logic.itemLoaded(true);
    EXPECT_EQ(rig.logic.recordBlock(), RecordBlock::TeacherFirst);
    // With no item (another list, or none chosen) nothing can be recorded.
    rig.logic.teacherHeard();
    rig.logic.itemUnloaded();
    EXPECT_EQ(rig.logic.recordBlock(), RecordBlock::NoItem);
    rig.logic.teacherHeard();
    EXPECT_EQ(rig.logic.recordBlock(), RecordBlock::NoItem);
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
        bool result;
        bool throws;
        QString error;
        QString expected;
    } cases[] = {
        {"engine error", false, false, QStringLiteral("Could not find word boundaries."),
         QStringLiteral("Could not find word boundaries.")},
        {"exception", true, true, QString(), QStringLiteral("vector sizes differ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.analyseResult = c.result;
        rig.analyseError = c.error;
        rig.throwInAnalyse = c.throws;
        rig.ready();
        rig.attemptStoppedByClick();
        ASSERT_EQ(rig.failures.size(), 1);
        EXPECT_EQ(rig.serverReports.size(), 1);
        EXPECT_EQ(rig.analysed, 0);
        const RecordingFailure& f = rig.failures[0];
        EXPECT_EQ(f.message, c.expected);
        EXPECT_EQ(f.itemName, QStringLiteral("Ship"));
        EXPECT_EQ(f.themeName, QStringLiteral("Travel"));
        EXPECT_EQ(f.recordedMs, 1600);
        ASSERT_EQ(rig.traces.size(), 1);
        EXPECT_EQ(rig.traces[0],
                  QStringLiteral("MinDB = %1, MaxDB = %2, Record ms = %3, Progress = %4")
                      .arg(f.minLevel)
                      .arg(f.maxLevel)
                      .arg(1600)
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
    rig.attemptStoppedByClick();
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
    rig.attemptStoppedByClick();
    EXPECT_EQ(rig.analyses, 0);
    std::vector<qint16> back;
    readLearnerWave(rig.logic.learnerFile, true, back);
    EXPECT_EQ(back.size(), size_t(160 * 441));
    EXPECT_TRUE(rig.failures.isEmpty());

    // A file that cannot be written is reported, not lost silently.
    rig.logic.learnerFile = rig.dir.filePath(QStringLiteral("missing/test.wav"));
    rig.logic.reactivateRecord();
    rig.attemptStoppedByClick();
    ASSERT_EQ(rig.failures.size(), 1);
    EXPECT_TRUE(
        rig.failures[0].message.startsWith(QStringLiteral("The recording could not be saved")));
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
