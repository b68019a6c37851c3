// TVoiceRecorderLogic: everything the voice recorder decides, without a window. The frame
// (TfmeVoiceRecorder) wires the hooks to the capture component, the analyser client and the sound
// form and mirrors the state on its buttons; tests drive the same object by feeding buffers.
//
// What it decides:
//   - when Record may be pressed (and, when it may not, the text that says why);
//   - the level ring over captured buffers, the automatic stop after trailing silence or 17 s,
//     the first-recording calibration of the speech threshold;
//   - the analysis of a finished recording and how a failure is reported.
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

#include "audio/client/THalvikDLLUnit.h"

// What a failed recording leaves for the logs and for the progress server.
struct TRecordingFailure {
    int MaxLevel = -1;
    int MinLevel = -1;
    QString Message;
    QString ItemName;
    QString ThemeName;
    int RecordedMs = 0;
};

// Why Record cannot be pressed right now.
enum class TRecordBlock {
    None,           // it can
    NoItem,         // nothing loaded
    TeacherFirst,   // the teacher recording has not yet played to its end
    Analysing,      // the last recording is being analysed
    ModelsLoading,  // the speech analysis is still loading
    ModelsFailed,   // the speech analysis could not be loaded
};

class TVoiceRecorderLogic {
  public:
    static constexpr int kRingSize = 20;
    static constexpr int kMaxRecordingMs = 17000;
    // Level values (10 ms each) before a second click on Record may stop the recording.
    static constexpr int kMinLevelsBeforeUserStop = 150;
    static constexpr int kCalibrationMargin = 15;

    enum TStopReason { srNone = 0, srCalibrated = 1, srAutomatic = 2, srUser = 3 };

    TVoiceRecorderLogic();

    // ---- hooks (set by the frame or a test) ---------------------------------------------------
    // Starts the capture device; false when it cannot.
    std::function<bool()> StartCapture;
    // Stops the capture at once (the device reports the stop later through CaptureStopped).
    std::function<void()> StopCapture;
    // Runs the analysis of a finished recording against the current item; false with error set.
    std::function<bool(const QList<int16_t>& samples, QString& error)> Analyse;
    // The state of the engine's models (Ready when not given).
    std::function<TModelState()> ModelState;
    // Saves the configuration after a calibration changed the speech threshold.
    std::function<void(int speakPoint)> SaveSpeakPoint;
    // Closes the learner's player so that its file can be replaced.
    std::function<void()> CloseStudentPlayer;
    // Every failure, after the trace line was written: the frame shows it and tells its owner.
    std::function<void(const TRecordingFailure&)> OnFailure;
    // The server's recording-failure report, when a progress-server client exists.
    std::function<void(const TRecordingFailure&)> ReportToServer;
    // A recording started (the owner hides old results).
    std::function<void()> OnRecordingStarted;
    // An analysis succeeded.
    std::function<void()> OnAnalysed;
    // Anything that changes the buttons.
    std::function<void()> OnStateChanged;
    // Trace lines (debug mode).
    std::function<void(const QString&)> Trace;

    // ---- settings ----------------------------------------------------------------------------
    int SpeakPoint = 25;   // mean level at or below which a value counts as silent
    int SilenceVal = 800;  // ms of trailing silence that end a recording
    // The learner's working recording, which is also the name the engine writes its trimmed copy
    // under.
    QString StudentFile;
    QString ItemName;
    QString ThemeName;
    bool WordChartsWanted = true;

    // ---- the item ------------------------------------------------------------------------------
    // A new item: stops a running capture, forgets the recording and the teacher's playing, and
    // deletes the learner's file.
    void ItemLoaded(bool analysisMode);
    // The teacher recording played to its end, or could not be played at all: recording is
    // possible from now on.
    void TeacherHeard();
    void TeacherCouldNotPlay() { TeacherHeard(); }

    // ---- the record button ---------------------------------------------------------------------
    TRecordBlock RecordBlock() const;
    bool RecordEnabled() const { return RecordBlock() == TRecordBlock::None; }
    // A click on Record: starts a recording, or stops one that has run for more than 1.5 s.
    void RecordClicked();
    // The short pause after an analysis is over.
    void ReactivateRecord();

    // ---- calibration ---------------------------------------------------------------------------
    // Starts the capture for the first-recording calibration when no threshold is configured.
    void StartCalibrationIfNeeded();

    // ---- capture events ------------------------------------------------------------------------
    // A filled buffer; always true (the buffer goes back to the device).
    bool BufferFilled(const qint16* samples, int byteCount);
    void CaptureStarted();
    void CaptureStopped();

    // ---- state (read) --------------------------------------------------------------------------
    bool Recording() const { return recording; }
    bool LearnerRecording() const { return learnerRecording; }
    bool CaptureProcessing() const { return captureProcessing; }
    bool Calibrating() const { return calibrating; }
    bool SpeechStarted() const { return speechStarted; }
    bool AnalysisMode() const { return analysisMode; }
    bool Analysing() const { return analysing; }
    int LevelCount() const { return levelCount; }
    int SilentCount() const { return silentCount; }
    int MinLevel() const { return minLevel; }
    int MaxLevel() const { return maxLevel; }
    int StopReason() const { return stopReason; }
    int CaptureCount() const { return captureCount; }
    const QList<int16_t>& Samples() const { return samples; }
    // The trimmed utterance read back after a successful analysis.
    const std::vector<qint16>& Utterance() const { return utterance; }

    // Deletes the learner's file (after closing its player).
    void DeleteStudentFile();
    // The item key of a teacher recording's file name: the name without its folder and without
    // its last five characters (the take number and the extension). The edition for India keeps
    // the take number of its own recordings and cuts only the extension, except for the US ones.
    static QString ItemKey(const QString& teacherFile, bool indiaEdition);

  private:
    void startRecording();
    void resetLevels();
    void addLevel(int level);
    void finishRecording();
    void analyseRecording();
    void fail(const QString& message);
    void changed();

    bool recording = false;
    bool learnerRecording = false;  // between a click on Record and the end of its capture
    bool captureProcessing = false;
    bool calibrating = false;
    bool speechStarted = false;
    bool analysisMode = false;
    bool itemLoaded = false;
    bool teacherHeard = false;
    bool analysing = false;
    std::array<int, kRingSize> ring{};
    int ringPos = 0;
    int levelCount = 0;
    int silentCount = 0;
    int minLevel = -1;
    int maxLevel = -1;
    int stopReason = srNone;
    int analyseAfterStop = 0;
    int captureCount = 0;
    QList<int16_t> samples;
    std::vector<qint16> utterance;
};
