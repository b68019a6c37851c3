// TLumeriser: the program's only client of the analysis engine and the real-time processor.
// One instance lives for the whole run. It owns one engine and one processor object, loads the
// engine's models on a worker thread after a log-on, passes a finished recording through the
// processor, calls the engine's Analyse and turns its flat outputs into the word, syllable and
// phoneme results and the five scores (LumeriseResults.h), stores the phoneme scores and hands
// them to the progress-server client.
#pragma once

#include <QList>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "audio/client/LumeriseResults.h"
#include "data/Records.h"

class QTemporaryDir;
class TDatabaseOperations;
class TPhonemeInformation;

// Receives the phoneme scores of each analysis for the progress server. The default does
// nothing; the server client installs its own.
class TPhonemeScoreUploader {
  public:
    virtual ~TPhonemeScoreUploader() = default;
    virtual void UploadPhonemeScores(int userId, const QList<TPhonemeProgressEntry>& entries) {
        (void)userId;
        (void)entries;
    }
};

// The log-on values an analysis reads.
struct TAnalysisContext {
    int UserId = -1;
    int CurrentAccentId = -1;
    int UsAccentId = -1;
    bool UnitsMode = false;
    // The program-wide values (dtmUtilities) and the US accent from the operations.
    static TAnalysisContext FromProgram(TDatabaseOperations* operations);
};

enum class TModelState { NotLoaded, Loading, Ready, Failed };

class TLumeriser {
  public:
    // Creates the engine and the processor; Created() tells whether both exist.
    TLumeriser();
    // Waits for a running model load, then releases both objects.
    ~TLumeriser();
    TLumeriser(const TLumeriser&) = delete;
    TLumeriser& operator=(const TLumeriser&) = delete;

    bool Created() const { return engine != nullptr && processor != nullptr; }

    // Bytes of the output folder (after the comma of the paths) that the engine keeps.
    static constexpr int kEngineOutputFolderLimit = 100;
    // The trimmed recording the engine writes after each analysis.
    static constexpr const char* kTrimmedRecordingName = "test.wav";
    // Where the engine writes the trimmed recording now (differs from the folder given to
    // StartModelLoading only when that was too long); empty before a load.
    QString EngineOutputFolder() const { return engineOutputFolder; }

    // ---- models -----------------------------------------------------------------------------
    // paths: "dataRoot" or "dataRoot,outputDir", each ending in "/". Starts the load on a worker
    // thread and returns at once. Refused (false) while a load runs, so a second log-on never
    // starts a load over the first; a later call reloads (another voice or gender).
    //
    // The engine keeps only the first kEngineOutputFolderLimit bytes of outputDir, so a longer
    // folder would send the trimmed recording somewhere else. Such a folder is replaced by a short
    // private working folder for the engine, and each analysis moves "test.wav" from there to
    // outputDir. When no short folder can be made the load fails at once (false, state Failed)
    // with the reason in ModelError().
    bool StartModelLoading(const QString& paths, const QString& voiceName, bool male);
    // The log-on's load: the program's model paths, the speaker's voice, male when the
    // speaker's gender field is 1.
    bool StartModelLoading(const TSpeaker& speaker) {
        return StartModelLoading(ProgramModelPaths(), speaker.Name, speaker.Male == 1);
    }
    // The program folder's "Data/SoundData/", then "," and the user-data folder (where the
    // learner's working recording lives, so the engine's trimmed copy lands beside it) when one
    // is configured.
    static QString ProgramModelPaths();
    // Blocks until no load runs; true when the models are ready.
    bool WaitForModels();
    TModelState ModelState() const;
    QString ModelError() const;  // the engine's text after a failed load

    // ---- one recording ----------------------------------------------------------------------
    void InitRealTime(int rate, int capacity);
    void AddRealTimeSamples(const int16_t* buffer, int count);
    void CollectRecording();
    void SetTeacherItem(const TThemeItem& item);
    // Runs the engine on the collected recording against the teacher's word data wordKey. Waits
    // for a running model load first; without loaded models it fails with the status "Models not
    // loaded". status receives the progress and the failure reason.
    bool Analyse(const QString& wordKey, QString& status, const TThemeItem& item);
    // The whole road for a finished recording: UserSamples := samples, SetTeacherItem, the
    // processor (one block), CollectRecording, Analyse.
    bool AnalyseRecording(const QList<int16_t>& samples, const QString& wordKey, QString& status,
                          const TThemeItem& item);
    void ClearScores();

    // The engine's last error text (after a failed Analyse).
    QString LastEngineError() const { return lastEngineError; }

    // ---- results ------------------------------------------------------------------------------
    TLumeriseResult Result;
    const TEngineOutput& LastOutput() const { return lastOutput; }
    // Phoneme scores of the last analysis, one per scored phoneme (also when not recorded).
    const QList<TPhonemeProgressEntry>& LastPhonemeScores() const { return lastScores; }

    TSpan TeacherPhonemeSpan(int word, int syllable, int phoneme) const {
        return PhonemeSpan(Result, true, word, syllable, phoneme);
    }
    TSpan StudentPhonemeSpan(int word, int syllable, int phoneme) const {
        return PhonemeSpan(Result, false, word, syllable, phoneme);
    }
    TSpan TeacherSyllableSpan(int word, int syllable) const {
        return SyllableSpan(Result, true, word, syllable);
    }
    TSpan StudentSyllableSpan(int word, int syllable) const {
        return SyllableSpan(Result, false, word, syllable);
    }
    TSpan TeacherWordSpan(int word) const { return WordSpan(Result, true, word); }
    TSpan StudentWordSpan(int word) const { return WordSpan(Result, false, word); }
    int TeacherSpeechLength() const { return SpeechLength(Result, true); }
    int StudentSpeechLength() const { return SpeechLength(Result, false); }
    bool TeacherPhonemeExists(int word, int syllable, int phoneme) const {
        return PhonemeExists(Result, true, word, syllable, phoneme);
    }
    bool StudentPhonemeExists(int word, int syllable, int phoneme) const {
        return PhonemeExists(Result, false, word, syllable, phoneme);
    }
    TSpan GetWordSampleRange(int word, bool teacher) const {
        return WordSampleRange(Result, word, teacher);
    }
    TSpan GetWordPitchRange(int word, bool teacher) const {
        return WordPitchRange(Result, word, teacher);
    }
    TSpan GetSyllablePitchRange(int word, int syllable, bool teacher) const {
        return SyllablePitchRange(Result, word, syllable, teacher);
    }
    TSpan GetWordLoudnessRange(int word, bool teacher) const {
        return WordLoudnessRange(Result, word, teacher);
    }

    // ---- collaborators (null: the program's own) ----------------------------------------------
    TDatabaseOperations* Operations = nullptr;  // default dtmOperations
    TPhonemeInformation* Phonemes = nullptr;    // default PhonemeInformation
    TPhonemeScoreUploader* Uploader = nullptr;  // default: does nothing
    std::function<TAnalysisContext()> Context;  // default TAnalysisContext::FromProgram
    std::function<TScoreSettings()> Settings;   // default TScoreSettings::FromConfiguration

    // The recording as collected from the processor.
    const QList<int16_t>& CollectedSamples() const { return samples; }
    const QList<double>& CollectedFrameValues() const { return frameValues; }
    const QList<double>& CollectedCandidates() const { return candidates; }
    const QList<int32_t>& CollectedFrameLags() const { return frameLags; }

  private:
    void recordPhonemeScores(const TAnalysisContext& context, int accent);
    bool placeTrimmedRecording(QString& why) const;

    void* processor = nullptr;
    void* engine = nullptr;
    QList<int16_t> samples;
    QList<double> frameValues;
    QList<double> candidates;
    QList<int32_t> frameLags;
    std::thread loader;
    mutable std::mutex stateMutex;
    std::condition_variable stateChanged;
    TModelState state = TModelState::NotLoaded;
    QString modelError;
    QString lastEngineError;
    TEngineOutput lastOutput;
    QList<TPhonemeProgressEntry> lastScores;
    QString outputFolder;        // where the trimmed recording belongs
    QString engineOutputFolder;  // where the engine writes it
    std::unique_ptr<QTemporaryDir> shortFolder;
};
