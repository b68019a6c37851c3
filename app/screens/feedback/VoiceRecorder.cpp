/*
 * Implements the recorder's decisions as a state machine driven from outside. The frame calls
 * itemLoaded, recordClicked and the capture events (captureStarted, bufferFilled, captureStopped),
 * and the recorder answers through its hooks. Each buffer is appended to the samples and cut into
 * 10 ms level frames, and addFrame smooths them over 100 ms, measures the room and decides an
 * automatic stop. A stop, by the user or automatic, only asks the device to stop: the analysis
 * runs when the device reports the stop, so captureStopped is where a finished recording is
 * refused, failed, saved or scored. m_captureCount counts captures whose stop is still to be
 * reported.
 */
#include "screens/feedback/VoiceRecorder.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <exception>

#include "audio/SampleFiles.h"

namespace varnolt {

VoiceRecorder::VoiceRecorder() = default;

void VoiceRecorder::changed() {
    if (onStateChanged) onStateChanged();
}

QString VoiceRecorder::itemKey(const QString& teacherFile, bool indiaEdition) {
    QString name = teacherFile;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    // Backslashes became slashes above, so the folder is cut on either separator. Example:
    // "lessons\Hello1.wav" gives "Hello1.wav" and, cutting 5, "Hello". In the India edition the
    // same name loses only 4 and gives "Hello1", while "US_Hello1.wav" still loses 5. A name
    // shorter than the cut gives an empty key.
    const int cut = indiaEdition && !name.contains(QStringLiteral("US_")) ? 4 : 5;
    return name.left(std::max(0, int(name.size()) - cut));
}

void VoiceRecorder::deleteLearnerFile() {
    if (closeLearnerPlayer) closeLearnerPlayer();
    if (!learnerFile.isEmpty() && QFileInfo::exists(learnerFile)) QFile::remove(learnerFile);
}

void VoiceRecorder::itemLoaded(bool withAnalysis) {
    m_captureProcessing = false;
    m_stopReason = SrNone;
    m_analyseAfterStop = 0;
    // Only a capture whose stop has not yet been reported is stopped. Its later captureStopped
    // finds m_analyseAfterStop at 0 and analyses nothing.
    if (m_captureCount > 0 && stopCapture) stopCapture();
    deleteLearnerFile();
    m_samples.clear();
    m_utterance.clear();
    m_analysisMode = withAnalysis;
    m_learnerRecording = false;
    m_itemLoaded = true;
    m_teacherHeard = false;
    m_analysing = false;
    m_refusal = RecordingProblem::None;
    changed();
}

void VoiceRecorder::itemUnloaded() {
    discardRecording();
    deleteLearnerFile();
    m_samples.clear();
    m_utterance.clear();
    m_itemLoaded = false;
    m_teacherHeard = false;
    m_analysing = false;
    m_refusal = RecordingProblem::None;
    changed();
}

void VoiceRecorder::discardRecording() {
    m_analyseAfterStop = 0;
    m_stopReason = SrNone;
    m_captureProcessing = false;
    // The device reports its stop later (CaptureStopped); with nothing to analyse that report
    // only settles the state.
    if (m_captureCount > 0 && stopCapture) stopCapture();
    m_learnerRecording = false;
    changed();
}

int VoiceRecorder::speechThreshold() const {
    // Example: a room of 66 gives max(25, 81) = 81. While the room is still unmeasured (-1) the
    // threshold is max(25, 14) = 25, the speakPoint floor.
    return std::max(speakPoint, m_roomLevel + kRoomMargin);
}

void VoiceRecorder::teacherHeard() {
    m_teacherHeard = true;
    changed();
}

RecordBlock VoiceRecorder::recordBlock() const {
    if (!m_itemLoaded) return RecordBlock::NoItem;
    if (m_learnerRecording) return RecordBlock::None;  // a click stops it
    if (m_analysing) return RecordBlock::Analysing;
    // A new capture cannot start before the last one has ended: the device's late stop report
    // would end the new recording with it.
    if (m_captureCount > 0) return RecordBlock::Stopping;
    // Model state matters only when the item can be analysed. Without a modelState hook the models
    // count as ready.
    if (m_analysisMode) {
        const ModelState state = modelState ? modelState() : ModelState::Ready;
        if (state == ModelState::Failed) return RecordBlock::ModelsFailed;
        if (state != ModelState::Ready) return RecordBlock::ModelsLoading;
    }
    if (!m_teacherHeard) return RecordBlock::TeacherFirst;
    return RecordBlock::None;
}

void VoiceRecorder::recordClicked() {
    if (m_learnerRecording) {
        // A second click within the first 150 levels (1.5 s) is ignored. After that it asks the
        // device to stop and marks the recording for analysis, which runs when the device reports
        // the stop. m_captureProcessing stays set, so buffers that arrive before then are still
        // kept.
        if (m_levelCount <= kMinLevelsBeforeUserStop) return;
        m_stopReason = SrUser;
        m_analyseAfterStop = 1;
        if (stopCapture) stopCapture();
        return;
    }
    if (!recordEnabled()) return;
    startRecording();
}

void VoiceRecorder::resetLevels() {
    m_ring.fill(0);
    m_ringPos = 0;
    m_levelCount = 0;
    m_silentCount = 0;
    m_minLevel = -1;
    m_maxLevel = -1;
    m_speechStarted = false;
    m_roomLevel = -1;
    m_noSpeech = false;
    m_meter.reset();
}

void VoiceRecorder::startRecording() {
    m_recording = true;
    m_learnerRecording = true;
    m_stopReason = SrNone;
    m_analyseAfterStop = 0;
    m_refusal = RecordingProblem::None;
    m_facts = RecordingFacts();
    // Called before the capture starts, so the owner clears old results even when the device then
    // refuses.
    if (onRecordingStarted) onRecordingStarted();
    resetLevels();
    deleteLearnerFile();
    m_samples.clear();
    m_utterance.clear();
    // A missing startCapture hook counts as a device that cannot start. The flags go back so
    // Record is usable again, and m_captureProcessing is not set, so no buffer is kept.
    if (!startCapture || !startCapture()) {
        m_recording = false;
        m_learnerRecording = false;
        changed();
        return;
    }
    m_captureProcessing = true;
    changed();
}

bool VoiceRecorder::bufferFilled(const qint16* data, int byteCount) {
    if (!m_captureProcessing || !data || byteCount <= 0) return true;
    // Two bytes per 16-bit sample, so an odd last byte is dropped. Buffers are ignored unless a
    // recording is being processed, and the answer is true either way.
    const int count = byteCount / 2;
    m_samples.reserve(m_samples.size() + count);
    for (int i = 0; i < count; ++i) m_samples.append(data[i]);
    // A buffer too short to complete a frame yields no reading, so measured stays false and no
    // input level is reported for it.
    double loudest = LevelMeter::kSilenceDbfs;
    bool measured = false;
    // Frames run on across buffers, so that a level always covers 10 ms of sound.
    for (const LevelReading& frame : m_meter.add(data, count)) {
        loudest = std::max(loudest, frame.dbfs);
        measured = true;
        addFrame(frame);
        if (!m_captureProcessing) break;  // stopped on this frame
    }
    if (measured && onInputLevel) onInputLevel(loudest);
    return true;
}

void VoiceRecorder::addFrame(const LevelReading& frame) {
    m_ring[m_ringPos] = frame.level;
    ++m_levelCount;
    // The ring holds the last 20 levels. After the increment m_ringPos points at the oldest slot,
    // so k = 1 reads the newest.
    m_ringPos = (m_ringPos + 1) % kRingSize;
    // The first 9 frames give no mean: at least 10 levels are needed.
    if (m_levelCount < kSmoothFrames) return;
    // The mean level of the last 100 ms: a click or a single loud frame does not make speech.
    int sum = 0;
    for (int k = 1; k <= kSmoothFrames; ++k) sum += m_ring[(m_ringPos - k + kRingSize) % kRingSize];
    const int mean = sum / kSmoothFrames;
    // -1 marks the minimum and maximum as unset until the first mean arrives.
    m_minLevel = m_minLevel == -1 ? mean : std::min(m_minLevel, mean);
    m_maxLevel = m_maxLevel == -1 ? mean : std::max(m_maxLevel, mean);
    // The room is the quietest moment heard: measured over the first 300 ms, and lowered when
    // the learner was already speaking then and pauses later.
    if (m_roomLevel < 0 || mean < m_roomLevel) m_roomLevel = mean;
    // Up to frame 30 the means only measure the room: no speech is detected and no stop is
    // decided.
    if (m_levelCount <= kRoomFrames) return;

    if (mean > speechThreshold()) {
        m_silentCount = 0;
        m_speechStarted = true;
    } else {
        ++m_silentCount;
    }
    const int recordedMs = m_levelCount * 10;
    // Each frame is 10 ms. With silenceVal 800, 80 frames in a row at or below the threshold after
    // speech stop the recording. With no speech by frame 400 (4 s) it stops with the no-speech
    // hint, and otherwise it stops at frame 1700 (17 s).
    if (m_speechStarted && m_silentCount * 10 >= silenceVal)
        stopAutomatically(false);
    else if (!m_speechStarted && recordedMs >= kNoSpeechMs)
        stopAutomatically(true);
    else if (recordedMs >= kMaxRecordingMs)
        stopAutomatically(false);
}

void VoiceRecorder::stopAutomatically(bool noSpeech) {
    m_stopReason = SrAutomatic;
    m_noSpeech = noSpeech;
    m_analyseAfterStop = 1;
    // Clearing m_captureProcessing makes bufferFilled drop the rest of this buffer and every later
    // one. The analysis waits for the device's stop report.
    m_captureProcessing = false;
    if (stopCapture) stopCapture();
    m_silentCount = 0;
    m_levelCount = 0;
}

void VoiceRecorder::captureStarted() {
    m_recording = true;
    m_stopReason = SrNone;
    m_analyseAfterStop = 0;
    // Counted up here and down in captureStopped, so recordBlock answers Stopping until every
    // started capture has reported its end.
    ++m_captureCount;
    changed();
}

void VoiceRecorder::captureStopped() {
    // Only a stop marked for analysis (by the user or automatically) is analysed, and this happens
    // before the flags below are reset. A discarded capture only settles the state.
    if (m_analyseAfterStop == 1) finishRecording();
    m_recording = false;
    m_learnerRecording = false;
    m_stopReason = SrNone;
    m_analyseAfterStop = 0;
    // Never below zero, even for a stop report without a matching start.
    m_captureCount = std::max(0, m_captureCount - 1);
    changed();
}

void VoiceRecorder::finishRecording() {
    m_captureProcessing = false;
    m_analysing = true;  // Record stays disabled until ReactivateRecord
    changed();
    analyseRecording();
}

void VoiceRecorder::reactivateRecord() {
    m_analysing = false;
    changed();
}

void VoiceRecorder::analyseRecording() {
    if (m_captureCount > 0 && stopCapture) stopCapture();
    try {
        // The checks run in this order: a recording without speech is refused, listening practice
        // only saves the file, and scoring needs samples.
        if (m_noSpeech) {
            refuse(RecordingProblem::NoSpeech);
        } else if (!m_analysisMode) {
            // Listening practice keeps the recording only as the learner's file: a file that
            // cannot be written is a failed recording, not a silent loss.
            QString error;
            if (!m_samples.isEmpty() &&
                !writeLearnerWave(learnerFile, int(m_samples.size()), m_samples.constData(), &error))
                fail(QStringLiteral("The recording could not be saved: ") + error);
        } else if (m_samples.isEmpty()) {
            fail(QStringLiteral("Zero length voice recorded."));
        } else {
            // Checked first: the engine scores whatever it is given.
            m_facts = RecordingCheck::measure(m_samples.constData(), m_samples.size());
            const RecordingProblem problem = RecordingCheck::judge(m_facts);
            QString error;
            if (problem != RecordingProblem::None) {
                refuse(problem);
            } else if (analyse && analyse(m_samples, error)) {
                // The engine has written its trimmed utterance under learnerFile. It is read back
                // only when word charts are wanted.
                if (wordChartsWanted) readLearnerWave(learnerFile, true, m_utterance);
                if (onAnalysed) onAnalysed();
            } else {
                fail(error);
            }
        }
    } catch (const std::exception& e) {
        // Any std::exception on the way becomes an ordinary failure, so the state below is still
        // reset.
        fail(QString::fromUtf8(e.what()));
    }
    m_recording = false;
    changed();
}

void VoiceRecorder::refuse(RecordingProblem problem) {
    m_refusal = problem;
    // The learner may want to hear what was wrong: the recording stays his to play.
    if (!m_samples.isEmpty())
        writeLearnerWave(learnerFile, int(m_samples.size()), m_samples.constData());
    if (trace)
        trace(QStringLiteral("Recording refused (%1): room %2 dBFS, speech %3 dBFS, speech ms = %4, "
                             "clipped samples = %5, Record ms = %6")
                  .arg(int(problem))
                  .arg(m_facts.roomDbfs, 0, 'f', 1)
                  .arg(m_facts.speechDbfs, 0, 'f', 1)
                  .arg(m_facts.speechMs())
                  .arg(m_facts.clippedSamples)
                  .arg(int(m_samples.size() / 441) * 10));
    if (onRefused) onRefused(problem);
}

void VoiceRecorder::fail(const QString& message) {
    RecordingFailure f;
    f.maxLevel = m_maxLevel;
    f.minLevel = m_minLevel;
    f.message = message;
    f.itemName = itemName;
    f.themeName = themeName;
    f.recordedMs = static_cast<int>(m_samples.size() / 441) * 10;
    if (trace)
        trace(QStringLiteral("MinDB = %1, MaxDB = %2, Record ms = %3, Progress = %4")
                  .arg(f.minLevel)
                  .arg(f.maxLevel)
                  .arg(f.recordedMs)
                  .arg(message));
    // The server report goes first, then the frame's handler.
    if (reportToServer) reportToServer(f);
    if (onFailure) onFailure(f);
}

}  // namespace varnolt
