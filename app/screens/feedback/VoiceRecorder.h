// VoiceRecorder: everything the voice recorder decides, without a window. The frame
// (VoiceRecorderWidget) wires the hooks to the capture component, the analyser client and the sound
// form and mirrors the state on its buttons; tests drive the same object by feeding buffers.
//
// What it decides:
//   - when Record may be pressed (and, when it may not, the text that says why);
//   - the level ring over captured buffers, the automatic stop after trailing silence or 17 s;
//   - the room: every recording first listens to the room for 300 ms, and speech is what stands
//     clearly over it (never less than the configured speech threshold), so that the recording
//     stops on trailing silence in an ordinary room too; a recording in which nobody speaks
//     ends after 4 s;
//   - whether the finished recording can be scored fairly (RecordingCheck), and the analysis of
//     one that can; a refused recording gets a hint instead of scores;
//   - how a failure is reported.
//
// The learner's working recording and the engine's trimmed copy of it are one file, "test.wav"
// in the user data folder: the engine writes its trimmed utterance under that name beside the
// working recording, and the recorder reads it back for the charts and for "hear yourself".
#pragma once

#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "analysis/AnalysisClient.h"
#include "audio/LevelMeter.h"
#include "screens/feedback/RecordingCheck.h"

namespace varnolt {

// What a failed recording leaves for the logs and for the progress server.
struct RecordingFailure {
    int maxLevel = -1;
    int minLevel = -1;
    QString message;
    QString itemName;
    QString themeName;
    int recordedMs = 0;
};

// Why Record cannot be pressed right now.
enum class RecordBlock {
    None,           // it can
    NoItem,         // nothing loaded
    TeacherFirst,   // the teacher recording has not yet played to its end
    Analysing,      // the last recording is being analysed
    Stopping,       // the device has yet to report the end of a discarded recording
    ModelsLoading,  // the speech analysis is still loading
    ModelsFailed,   // the speech analysis could not be loaded
};

class VoiceRecorder {
  public:
    static constexpr int kRingSize = 20;
    static constexpr int kMaxRecordingMs = 17000;
    // Level values (10 ms each) before a second click on Record may stop the recording.
    static constexpr int kMinLevelsBeforeUserStop = 150;
    // The first 300 ms of every recording measure the room: the quietest 100 ms mean level in
    // them (and any quieter one later) is the room's level. A learner's reaction to the button
    // takes longer than that.
    static constexpr int kRoomFrames = 30;
    static constexpr int kSmoothFrames = 10;
    // Speech is a 100 ms mean this far over the room (about 7 dB). Measured: white noise at -60 dBFS gives 66 with 100 ms means within one unit of it,
    // the voiced part of speech at an ordinary level 100-125.
    static constexpr int kRoomMargin = 15;
    // A recording in which no speech has started by then ends with the no-speech hint.
    static constexpr int kNoSpeechMs = 4000;

    enum StopReason { SrNone = 0, SrAutomatic = 2, SrUser = 3 };

    VoiceRecorder();

    // ---- hooks (set by the frame or a test) ---------------------------------------------------
    // Starts the capture device; false when it cannot.
    std::function<bool()> startCapture;
    // Stops the capture at once (the device reports the stop later through CaptureStopped).
    std::function<void()> stopCapture;
    // Runs the analysis of a finished recording against the current item; false with error set.
    std::function<bool(const QList<int16_t>& samples, QString& error)> analyse;
    // The state of the engine's models (Ready when not given).
    std::function<ModelState()> modelState;
    // Closes the learner's player so that its file can be replaced.
    std::function<void()> closeLearnerPlayer;
    // Every failure, after the trace line was written: the frame shows it and tells its owner.
    std::function<void(const RecordingFailure&)> onFailure;
    // The server's recording-failure report, when a progress-server client exists.
    std::function<void(const RecordingFailure&)> reportToServer;
    // A recording started (the owner hides old results).
    std::function<void()> onRecordingStarted;
    // An analysis succeeded.
    std::function<void()> onAnalysed;
    // A recording that cannot be scored fairly (or in which nobody spoke): the hint goes on the
    // recorder instead of scores.
    std::function<void(RecordingProblem)> onRefused;
    // The input level of the last buffer while recording (its loudest 10 ms, dBFS).
    std::function<void(double dbfs)> onInputLevel;
    // Anything that changes the buttons.
    std::function<void()> onStateChanged;
    // Trace lines (debug mode).
    std::function<void(const QString&)> trace;

    // ---- settings ----------------------------------------------------------------------------
    // The floor of the speech threshold: a 100 ms mean at or below it never counts as speech,
    // however quiet the room (the sound check's SPEAK_POINT; 0: the room alone decides).
    int speakPoint = 25;
    int silenceVal = 800;  // ms of trailing silence that end a recording
    // The learner's working recording, which is also the name the engine writes its trimmed copy
    // under.
    QString learnerFile;
    QString itemName;
    QString themeName;
    bool wordChartsWanted = true;

    // ---- the item ------------------------------------------------------------------------------
    // A new item: stops a running capture, forgets the recording and the teacher's playing, and
    // deletes the learner's file.
    void itemLoaded(bool analysisMode);
    // The teacher recording played to its end, or could not be played at all: recording is
    // possible from now on.
    void teacherHeard();
    void teacherCouldNotPlay() { teacherHeard(); }
    // No item any more (the list was changed or its selection cleared): Record is blocked, and a
    // recording in progress is discarded.
    void itemUnloaded();
    // Stops a recording in progress and throws it away, quietly: no analysis, no message.
    void discardRecording();

    // ---- the record button ---------------------------------------------------------------------
    RecordBlock recordBlock() const;
    bool recordEnabled() const { return recordBlock() == RecordBlock::None; }
    // A click on Record: starts a recording, or stops one that has run for more than 1.5 s.
    void recordClicked();
    // The short pause after an analysis is over.
    void reactivateRecord();

    // ---- capture events ------------------------------------------------------------------------
    // A filled buffer; always true (the buffer goes back to the device).
    bool bufferFilled(const qint16* samples, int byteCount);
    void captureStarted();
    void captureStopped();

    // ---- state (read) --------------------------------------------------------------------------
    bool recording() const { return m_recording; }
    bool learnerRecording() const { return m_learnerRecording; }
    bool captureProcessing() const { return m_captureProcessing; }
    bool speechStarted() const { return m_speechStarted; }
    bool analysisMode() const { return m_analysisMode; }
    bool analysing() const { return m_analysing; }
    int levelCount() const { return m_levelCount; }
    int silentCount() const { return m_silentCount; }
    int minLevel() const { return m_minLevel; }
    int maxLevel() const { return m_maxLevel; }
    int stopReason() const { return m_stopReason; }
    int captureCount() const { return m_captureCount; }
    // The room's level of the current (or last) recording, -1 while it is being measured.
    int roomLevel() const { return m_roomLevel; }
    // The level a 100 ms mean must exceed to count as speech.
    int speechThreshold() const;
    // Why the last recording was refused (None when it was not).
    RecordingProblem refusal() const { return m_refusal; }
    const RecordingFacts& lastFacts() const { return m_facts; }
    const QList<int16_t>& samples() const { return m_samples; }
    // The trimmed utterance read back after a successful analysis.
    const std::vector<qint16>& utterance() const { return m_utterance; }

    // Deletes the learner's file (after closing its player).
    void deleteLearnerFile();
    // The item key of a teacher recording's file name: the name without its folder and without
    // its last five characters (the take number and the extension). The edition for India keeps
    // the take number of its own recordings and cuts only the extension, except for the US ones.
    static QString itemKey(const QString& teacherFile, bool indiaEdition);

  private:
    void startRecording();
    void resetLevels();
    void addFrame(const LevelReading& frame);
    void stopAutomatically(bool noSpeech);
    void refuse(RecordingProblem problem);
    void finishRecording();
    void analyseRecording();
    void fail(const QString& message);
    void changed();

    bool m_recording = false;
    bool m_learnerRecording = false;  // between a click on Record and the end of its capture
    bool m_captureProcessing = false;
    bool m_speechStarted = false;
    bool m_analysisMode = false;
    bool m_itemLoaded = false;
    bool m_teacherHeard = false;
    bool m_analysing = false;
    std::array<int, kRingSize> m_ring{};
    int m_ringPos = 0;
    int m_levelCount = 0;
    int m_silentCount = 0;
    int m_minLevel = -1;
    int m_maxLevel = -1;
    int m_stopReason = SrNone;
    int m_analyseAfterStop = 0;
    int m_captureCount = 0;
    int m_roomLevel = -1;
    bool m_noSpeech = false;
    RecordingProblem m_refusal = RecordingProblem::None;
    RecordingFacts m_facts;
    LevelMeter m_meter;
    QList<int16_t> m_samples;
    std::vector<qint16> m_utterance;
};

}  // namespace varnolt
