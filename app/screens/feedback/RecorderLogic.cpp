/*
 * Runs the recorder as a state machine. A click passes RecordBlock and then startRecording. The
 * device reports back through CaptureStarted, BufferFilled and CaptureStopped. A stop with
 * analyseAfterStop set goes through finishRecording to analyseRecording, which saves or analyses
 * the collected samples and sends any failure to fail. BufferFilled appends the samples and passes
 * each level value to addLevel, which keeps the ring, the silence count and the calibration. Every
 * step that can change the buttons ends in changed(), which calls OnStateChanged.
 */
#include "screens/feedback/RecorderLogic.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <exception>

#include "audio/SampleFiles.h"

TVoiceRecorderLogic::TVoiceRecorderLogic() = default;

void TVoiceRecorderLogic::changed() {
    if (OnStateChanged) OnStateChanged();
}

// Backslashes become slashes so that the folder is cut either way. For example, "C:\x\Hello1.wav"
// becomes "Hello1.wav" and then "Hello", or "Hello1" in the India edition. std::max turns a name
// shorter than the cut into an empty key.
QString TVoiceRecorderLogic::ItemKey(const QString& teacherFile, bool indiaEdition) {
    QString name = teacherFile;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    const int cut = indiaEdition && !name.contains(QStringLiteral("US_")) ? 4 : 5;
    return name.left(std::max(0, int(name.size()) - cut));
}

void TVoiceRecorderLogic::DeleteStudentFile() {
    if (CloseStudentPlayer) CloseStudentPlayer();
    if (!StudentFile.isEmpty() && QFileInfo::exists(StudentFile)) QFile::remove(StudentFile);
}

// Clearing captureProcessing first makes BufferFilled ignore any buffer still arriving. The device
// is stopped only when captureCount shows one running.
void TVoiceRecorderLogic::ItemLoaded(bool withAnalysis) {
    captureProcessing = false;
    stopReason = srNone;
    analyseAfterStop = 0;
    if (captureCount > 0 && StopCapture) StopCapture();
    DeleteStudentFile();
    samples.clear();
    utterance.clear();
    analysisMode = withAnalysis;
    learnerRecording = false;
    itemLoaded = true;
    teacherHeard = false;
    analysing = false;
    changed();
}

void TVoiceRecorderLogic::TeacherHeard() {
    teacherHeard = true;
    changed();
}

TRecordBlock TVoiceRecorderLogic::RecordBlock() const {
    // The checks run in order of precedence. The model state matters only in analysis mode, and a
    // missing ModelState hook counts as Ready.
    if (!itemLoaded) return TRecordBlock::NoItem;
    if (learnerRecording) return TRecordBlock::None;  // a click stops it
    if (analysing) return TRecordBlock::Analysing;
    if (analysisMode) {
        const TModelState state = ModelState ? ModelState() : TModelState::Ready;
        if (state == TModelState::Failed) return TRecordBlock::ModelsFailed;
        if (state != TModelState::Ready) return TRecordBlock::ModelsLoading;
    }
    if (!teacherHeard) return TRecordBlock::TeacherFirst;
    return TRecordBlock::None;
}

void TVoiceRecorderLogic::RecordClicked() {
    // A capture that runs only for the calibration is not a learner's recording yet.
    if (learnerRecording) {
        // Each level value stands for 10 ms, so a second click is ignored until more than 150
        // values (1.5 s) have come in. analyseAfterStop = 1 makes CaptureStopped run the analysis.
        if (levelCount <= kMinLevelsBeforeUserStop) return;
        stopReason = srUser;
        analyseAfterStop = 1;
        if (StopCapture) StopCapture();
        return;
    }
    if (!RecordEnabled()) return;
    startRecording();
}

void TVoiceRecorderLogic::resetLevels() {
    ring.fill(0);
    ringPos = 0;
    levelCount = 0;
    silentCount = 0;
    minLevel = -1;
    maxLevel = -1;
    speechStarted = false;
}

void TVoiceRecorderLogic::startRecording() {
    recording = true;
    learnerRecording = true;
    stopReason = srNone;
    analyseAfterStop = 0;
    if (OnRecordingStarted) OnRecordingStarted();
    resetLevels();
    DeleteStudentFile();
    samples.clear();
    utterance.clear();
    // The calibration may have left the device running; it then goes on for this recording.
    if (captureCount == 0 && (!StartCapture || !StartCapture())) {
        recording = false;
        learnerRecording = false;
        changed();
        return;
    }
    captureProcessing = true;
    changed();
}

void TVoiceRecorderLogic::StartCalibrationIfNeeded() {
    // A positive SpeakPoint counts as configured. Calibration does not set captureProcessing, so
    // BufferFilled ignores its buffers until a learner recording starts; the first ten values of
    // that recording then set the threshold.
    if (SpeakPoint > 0) return;
    calibrating = true;
    resetLevels();
    if (!StartCapture || !StartCapture()) calibrating = false;
}

bool TVoiceRecorderLogic::BufferFilled(const qint16* data, int byteCount) {
    if (!captureProcessing || !data || byteCount <= 0) return true;
    // There are two bytes per sample, so an odd last byte is dropped. The whole buffer is kept
    // even when addLevel stops the capture part-way; only its remaining level values are skipped.
    const int count = byteCount / 2;
    samples.reserve(samples.size() + count);
    for (int i = 0; i < count; ++i) samples.append(data[i]);
    for (const int level : LevelValues(data, byteCount, 20.0)) {
        addLevel(level);
        if (!captureProcessing) break;  // stopped on this value
    }
    return true;
}

void TVoiceRecorderLogic::addLevel(int level) {
    ring[ringPos] = level;
    ++levelCount;
    ringPos = (ringPos + 1) % kRingSize;

    // The sum of twenty values over nineteen: the threshold was tuned with this mean.
    int sum = 0;
    for (const int v : ring) sum += v;
    // For example, a ring of twenty 30s sums to 600, a mean of 31.6. Before the ring fills, its
    // zeros pull the mean down. minLevel and maxLevel are taken only after twenty values, when
    // every slot holds a real one.
    const double mean = sum / 19.0;
    if (levelCount > kRingSize) {
        const int m = static_cast<int>(mean);
        minLevel = minLevel == -1 ? m : std::min(minLevel, m);
        maxLevel = maxLevel == -1 ? m : std::max(maxLevel, m);
    }
    if (SpeakPoint >= mean) {
        ++silentCount;
    } else {
        silentCount = 0;
        speechStarted = true;
    }

    if (calibrating) {
        // ringPos passes 9 at the tenth value after resetLevels, when ring[0..9] hold those
        // values. Ten values summing to 200 give SpeakPoint 20 + 15 = 35. No automatic stop is
        // checked while calibrating, and speechStarted is cleared so that sound during the
        // calibration is not taken as speech.
        if (ringPos > 9) {
            stopReason = srCalibrated;
            analyseAfterStop = 0;
            int first = 0;
            for (int i = 0; i < 10; ++i) first += ring[i];
            SpeakPoint = static_cast<int>(first / 10.0) + kCalibrationMargin;
            calibrating = false;
            if (SaveSpeakPoint) SaveSpeakPoint(SpeakPoint);
            speechStarted = false;
        }
        return;
    }
    // With SilenceVal 800, the 81st silent value in a row after speech stops the recording. The
    // 17000 ms limit is passed at the 1701st value.
    const bool trailingSilence = speechStarted && silentCount * 10 > SilenceVal;
    const bool tooLong = levelCount * 10 > kMaxRecordingMs;
    if (trailingSilence || tooLong) {
        stopReason = srAutomatic;
        analyseAfterStop = 1;
        captureProcessing = false;
        if (StopCapture) StopCapture();
        silentCount = 0;
        levelCount = 0;
    }
}

void TVoiceRecorderLogic::CaptureStarted() {
    recording = true;
    stopReason = srNone;
    analyseAfterStop = 0;
    ++captureCount;
    changed();
}

void TVoiceRecorderLogic::CaptureStopped() {
    // The analysis runs inside this call, before the flags are cleared, so recording is still true
    // during it. captureCount never drops below zero.
    if (analyseAfterStop == 1) finishRecording();
    recording = false;
    learnerRecording = false;
    stopReason = srNone;
    analyseAfterStop = 0;
    captureCount = std::max(0, captureCount - 1);
    changed();
}

void TVoiceRecorderLogic::finishRecording() {
    captureProcessing = false;
    analysing = true;  // Record stays disabled until ReactivateRecord
    changed();
    analyseRecording();
}

void TVoiceRecorderLogic::ReactivateRecord() {
    analysing = false;
    changed();
}

void TVoiceRecorderLogic::analyseRecording() {
    // A capture still running is stopped first. In listening practice an empty recording writes
    // nothing and is no failure; in analysis mode it fails. A missing Analyse hook gives false
    // with an empty error, and that still reaches fail.
    if (captureCount > 0 && StopCapture) StopCapture();
    try {
        if (!analysisMode) {
            // Listening practice keeps the recording only as the learner's file: a file that
            // cannot be written is a failed recording, not a silent loss.
            QString error;
            if (!samples.isEmpty() &&
                !WriteStudentWave(StudentFile, int(samples.size()), samples.constData(), &error))
                fail(QStringLiteral("The recording could not be saved: ") + error);
        } else if (samples.isEmpty()) {
            fail(QStringLiteral("Zero length voice recorded."));
        } else {
            QString error;
            const bool ok = Analyse ? Analyse(samples, error) : false;
            if (ok) {
                // The utterance is read back from StudentFile, the name the engine writes its
                // trimmed copy under.
                if (WordChartsWanted) ReadStudentWave(StudentFile, true, utterance);
                if (OnAnalysed) OnAnalysed();
            } else {
                fail(error);
            }
        }
    } catch (const std::exception& e) {
        fail(QString::fromUtf8(e.what()));
    }
    recording = false;
    changed();
}

void TVoiceRecorderLogic::fail(const QString& message) {
    TRecordingFailure f;
    f.MaxLevel = maxLevel;
    f.MinLevel = minLevel;
    f.Message = message;
    f.ItemName = ItemName;
    f.ThemeName = ThemeName;
    // 441 samples are 10 ms at 44100 Hz: 88,200 samples give 200 × 10 = 2000 ms. The division
    // truncates to whole 10 ms steps.
    f.RecordedMs = static_cast<int>(samples.size() / 441) * 10;
    if (Trace)
        Trace(QStringLiteral("MinDB = %1, MaxDB = %2, Record ms = %3, Progress = %4")
                  .arg(f.MinLevel)
                  .arg(f.MaxLevel)
                  .arg(f.RecordedMs)
                  .arg(message));
    // The trace line comes first, then the server report, then OnFailure.
    if (ReportToServer) ReportToServer(f);
    if (OnFailure) OnFailure(f);
}
