// AnalysisClient: the program's only client of the analysis engine and the real-time processor.
// One instance lives for the whole run. It owns one engine and one processor object, loads the
// engine's models on a worker thread after a log-on, passes a finished recording through the
// processor, calls the engine's Analyse and turns its flat outputs into the word, syllable and
// phoneme results and the five scores (AnalysisResult.h), stores the phoneme scores and hands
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

#include "analysis/AnalysisResult.h"
#include "analysis/PhonemeScoreUploader.h"
#include "data/ProgressRepository.h"
#include "data/Records.h"

class QTemporaryDir;

namespace lumerise::client {
class Engine;
}
namespace corvane::client {
class Processor;
}

namespace varnolt {

class AppConfig;
struct Session;

class ContentRepository;
class PhonemeTable;

// The log-on values an analysis reads.
struct AnalysisContext {
    int userId = -1;
    int currentAccentId = -1;
    int usAccentId = -1;
    bool unitsMode = false;
    // The logged-on learner's values and the US accent from the content.
    static AnalysisContext fromSession(const Session& session, ContentRepository* content);
};

enum class ModelState { NotLoaded, Loading, Ready, Failed };

class AnalysisClient {
  public:
    // Creates the engine and the processor; Created() tells whether both exist.
    AnalysisClient();
    // Waits for a running model load, then releases both objects.
    ~AnalysisClient();
    AnalysisClient(const AnalysisClient&) = delete;
    AnalysisClient& operator=(const AnalysisClient&) = delete;

    bool created() const { return m_engine && m_processor; }

    // Bytes of the output folder (after the comma of the paths) that the engine keeps.
    static constexpr int kEngineOutputFolderLimit = 100;
    // The trimmed recording the engine writes after each analysis.
    static constexpr const char* kTrimmedRecordingName = "test.wav";
    // Where the engine writes the trimmed recording now (differs from the folder given to
    // StartModelLoading only when that was too long); empty before a load.
    QString engineOutputFolder() const { return m_engineOutputFolder; }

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
    bool startModelLoading(const QString& paths, const QString& voiceName, bool male);
    // The log-on's load: the speaker's voice, male when the speaker's gender field is 1.
    bool startModelLoading(const QString& paths, const Speaker& speaker) {
        return startModelLoading(paths, speaker.name, speaker.male == 1);
    }
    // The program folder's "Data/SoundData/", then "," and the user-data folder (where the
    // learner's working recording lives, so the engine's trimmed copy lands beside it) when one
    // is configured.
    static QString modelPaths(const AppConfig& config);
    // Blocks until no load runs; true when the models are ready.
    bool waitForModels();
    ModelState modelState() const;
    QString modelError() const;  // the engine's text after a failed load

    // ---- one recording ----------------------------------------------------------------------
    void initRealTime(int rate, int capacity);
    void addRealTimeSamples(const int16_t* buffer, int count);
    void collectRecording();
    void setTeacherItem(const ThemeItem& item);
    // Runs the engine on the collected recording against the teacher's word data wordKey. Waits
    // for a running model load first; without loaded models it fails with the status "Models not
    // loaded". status receives the progress and the failure reason.
    bool analyse(const QString& wordKey, QString& status, const ThemeItem& item);
    // The whole road for a finished recording: UserSamples := samples, SetTeacherItem, the
    // processor (one block), CollectRecording, Analyse.
    bool analyseRecording(const QList<int16_t>& samples, const QString& wordKey, QString& status,
                          const ThemeItem& item);
    void clearScores();

    // The engine's last error text (after a failed Analyse).
    QString lastEngineError() const { return m_lastEngineError; }

    // ---- results ------------------------------------------------------------------------------
    AnalysisResult result;
    const EngineOutput& lastOutput() const { return m_lastOutput; }
    // Phoneme scores of the last analysis, one per scored phoneme (also when not recorded).
    const QList<PhonemeProgressEntry>& lastPhonemeScores() const { return m_lastScores; }
    // The phoneme scores of the last analysis that belong in the learner's progress (none while
    // nobody is logged on, or for an accent the edition does not keep). The caller saves them
    // with the attempt's own scores.
    const QList<PhonemeScore>& phonemeScoresToSave() const { return m_phonemeScoresToSave; }

    Span teacherPhonemeSpan(int word, int syllable, int phoneme) const {
        return phonemeSpan(result, true, word, syllable, phoneme);
    }
    Span learnerPhonemeSpan(int word, int syllable, int phoneme) const {
        return phonemeSpan(result, false, word, syllable, phoneme);
    }
    Span teacherSyllableSpan(int word, int syllable) const {
        return syllableSpan(result, true, word, syllable);
    }
    Span learnerSyllableSpan(int word, int syllable) const {
        return syllableSpan(result, false, word, syllable);
    }
    Span teacherWordSpan(int word) const { return wordSpan(result, true, word); }
    Span learnerWordSpan(int word) const { return wordSpan(result, false, word); }
    int teacherSpeechLength() const { return speechLength(result, true); }
    int learnerSpeechLength() const { return speechLength(result, false); }
    bool teacherPhonemeExists(int word, int syllable, int phoneme) const {
        return phonemeExists(result, true, word, syllable, phoneme);
    }
    bool learnerPhonemeExists(int word, int syllable, int phoneme) const {
        return phonemeExists(result, false, word, syllable, phoneme);
    }
    Span getWordSampleRange(int word, bool teacher) const {
        return wordSampleRange(result, word, teacher);
    }
    Span getWordPitchRange(int word, bool teacher) const {
        return wordPitchRange(result, word, teacher);
    }
    Span getSyllablePitchRange(int word, int syllable, bool teacher) const {
        return syllablePitchRange(result, word, syllable, teacher);
    }
    Span getWordLoudnessRange(int word, bool teacher) const {
        return wordLoudnessRange(result, word, teacher);
    }

    // ---- collaborators (null: the program's own) ----------------------------------------------
    ContentRepository* content = nullptr;  // looks up the US accent
    PhonemeTable* phonemes = nullptr;  // tells the score rules which codes are vowels
    PhonemeScoreUploader* uploader = nullptr;  // default: does nothing
    // The log-on values and the score settings of an analysis; without them nobody is logged
    // on (only the US accent is looked up) and the settings are the defaults.
    std::function<AnalysisContext()> context;
    std::function<ScoreSettings()> settings;

    // The recording as collected from the processor.
    const QList<int16_t>& collectedSamples() const { return m_samples; }
    const QList<double>& collectedFrameValues() const { return m_frameValues; }
    const QList<double>& collectedCandidates() const { return m_candidates; }
    const QList<int32_t>& collectedFrameLags() const { return m_frameLags; }

  private:
    void recordPhonemeScores(const AnalysisContext& context, int accent);
    bool placeTrimmedRecording(QString& why) const;

    // Null when the library could not make its object; every call then fails or does nothing.
    std::unique_ptr<corvane::client::Processor> m_processor;
    std::unique_ptr<lumerise::client::Engine> m_engine;
    QList<int16_t> m_samples;
    QList<double> m_frameValues;
    QList<double> m_candidates;
    QList<int32_t> m_frameLags;
    std::thread m_loader;
    mutable std::mutex m_stateMutex;
    std::condition_variable m_stateChanged;
    ModelState m_state = ModelState::NotLoaded;
    QString m_modelError;
    QString m_lastEngineError;
    EngineOutput m_lastOutput;
    QList<PhonemeProgressEntry> m_lastScores;
    QList<PhonemeScore> m_phonemeScoresToSave;
    QString m_outputFolder;        // where the trimmed recording belongs
    QString m_engineOutputFolder;  // where the engine writes it
    std::unique_ptr<QTemporaryDir> m_shortFolder;
};

}  // namespace varnolt
