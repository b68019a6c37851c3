/*
 * Drives the analysis engine and the real-time processor for one learner's recording. Models load
 * on a worker thread that publishes its outcome under m_stateMutex and m_stateChanged, and analyse
 * waits on that before it touches the engine. A recording goes through the processor
 * (initRealTime, addRealTimeSamples, collectRecording) into member copies, which analyse hands to
 * the engine. The engine's outputs are copied into an EngineOutput and turned into the result by
 * buildResult. When the output folder is too long, loading points the engine at a short temporary
 * folder, and each successful analysis moves the trimmed recording back.
 */
#include "AnalysisClient.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cfenv>
#include <cstdio>
#include <exception>
#include <new>
#include <span>

#include "analysis/PhonemeTable.h"
#include "config/AppConfig.h"
#include "config/Session.h"
#include "corvane.hpp"
#include "data/ContentRepository.h"
#include "lumerise.hpp"

namespace varnolt {

namespace {

// The object of a wrapper, or null when its library could not make one.
template <class T>
std::unique_ptr<T> makeOrNull() {
    // Only allocation failure becomes null; any other exception from T's constructor leaves the
    // AnalysisClient constructor.
    try {
        return std::make_unique<T>();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// The libraries expect the default floating-point environment: round to nearest, no traps.
void setFloatingPointEnvironment() {
    // Called before the processor is flushed and before each engine analysis, so the environment
    // is set on the thread that runs them.
    std::fesetround(FE_TONEAREST);
#if defined(__GLIBC__)
    // fedisableexcept is a glibc extension, so other C libraries get only the rounding mode.
    fedisableexcept(FE_ALL_EXCEPT);
#endif
}

// Used when no uploader is set; the function-local static is built on first use and shared by
// every AnalysisClient.
PhonemeScoreUploader& noUploader() {
    static PhonemeScoreUploader none;
    return none;
}

// Copies one of the processor's arrays; an empty span gives an empty list.
template <class T>
QList<T> copyArray(std::span<const T> data) {
    return QList<T>(data.begin(), data.end());
}

// Copies an engine array given as pointer and count; a null pointer or a count of zero or less
// gives an empty list without reading, e.g. (p, -1) gives {}.
template <class T>
QList<T> copyArray(const T* data, int32_t count) {
    QList<T> out;
    if (!data || count <= 0) return out;
    out.reserve(count);
    for (int32_t i = 0; i < count; ++i) out.append(data[i]);
    return out;
}

}  // namespace

// Copies the three session fields; usAccentId stays -1 when content is null.
AnalysisContext AnalysisContext::fromSession(const Session& session, ContentRepository* content) {
    AnalysisContext c;
    c.userId = session.currentUserId;
    c.currentAccentId = session.currentAccentId;
    c.unitsMode = session.unitsMode;
    if (content) c.usAccentId = content->findAccentId(QStringLiteral("US"));
    return c;
}

// programFolder is joined directly, so it must end with a separator: "C:/App/" gives
// "C:/App/Data/SoundData/", and a user-data folder "D:/u/" gives "C:/App/Data/SoundData/,D:/u/".
QString AnalysisClient::modelPaths(const AppConfig& config) {
    QString paths = config.programFolder + QStringLiteral("Data/SoundData/");
    if (!config.userDataFolder.isEmpty()) paths += QStringLiteral(",") + config.userDataFolder;
    return paths;
}

// Either object may be null; every member checks it before use.
AnalysisClient::AnalysisClient()
    : m_processor(makeOrNull<corvane::client::Processor>()),
      m_engine(makeOrNull<lumerise::client::Engine>()) {}

AnalysisClient::~AnalysisClient() {
    // Joining here keeps the worker's captured this valid until it has published its state, so a
    // load that is still running makes destruction wait.
    if (m_loader.joinable()) m_loader.join();
}

bool AnalysisClient::startModelLoading(const QString& paths, const QString& voiceName, bool male) {
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        // Checked under the lock, which is released before the join, so the worker can take the
        // mutex to publish its result.
        if (m_state == ModelState::Loading) return false;
    }
    // A finished earlier load has set its state; only its thread object remains.
    if (m_loader.joinable()) m_loader.join();

    // The engine splits its paths at the first comma and keeps a limited number of bytes of the
    // output folder after it; without a comma it writes into the data root, uncut.
    const qsizetype comma = paths.indexOf(QLatin1Char(','));
    // "C:/d/,C:/out/" gives dataRoot "C:/d/" and output "C:/out/"; without a comma both are the
    // whole text.
    const QString dataRoot = comma < 0 ? paths : paths.left(comma);
    m_outputFolder = comma < 0 ? paths : paths.mid(comma + 1);
    m_engineOutputFolder = m_outputFolder;
    // Resetting deletes a previous short folder (QTemporaryDir removes its directory by default)
    // before this load decides whether it needs one.
    m_shortFolder.reset();
    // Measured in UTF-8 bytes because the limit is in bytes: a 60-character path of two-byte
    // characters counts as 120 and is replaced.
    if (comma >= 0 && m_outputFolder.toUtf8().size() > kEngineOutputFolderLimit) {
        auto folder =
            std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/varnolt-XXXXXX"));
        const QString shortPath = folder->isValid() ? folder->path() + QLatin1Char('/') : QString();
        // The short folder must itself fit the limit and hold no comma, or the engine would cut or
        // split it again.
        if (shortPath.isEmpty() || shortPath.toUtf8().size() > kEngineOutputFolderLimit ||
            shortPath.contains(QLatin1Char(','))) {
            // Fails without starting a thread; the local QTemporaryDir is destroyed on return,
            // which removes its folder.
            std::lock_guard<std::mutex> lock(m_stateMutex);
            m_state = ModelState::Failed;
            m_modelError = QStringLiteral(
                             "The folder for the working recording is longer than %1 characters "
                             "and no shorter working folder could be made in %2: %3")
                             .arg(kEngineOutputFolderLimit)
                             .arg(QDir::tempPath(), m_outputFolder);
            return false;
        }
        m_engineOutputFolder = shortPath;
        m_shortFolder = std::move(folder);
    }
    // Only a replaced folder changes the paths sent; otherwise the caller's text goes through
    // unchanged.
    const QString enginePaths =
        m_shortFolder ? dataRoot + QLatin1Char(',') + m_engineOutputFolder : paths;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        // Set before the thread starts, so a waitForModels or analyse right after this returns
        // waits for the load.
        m_state = ModelState::Loading;
        m_modelError.clear();
    }
    // The thread captures std::string copies, never the QStrings passed by reference.
    const std::string pathText = enginePaths.toStdString();
    const std::string voiceText = voiceName.toStdString();
    // The raw pointer is captured; m_engine is never reset in this file, and the destructor joins
    // before the member is released.
    lumerise::client::Engine* const target = m_engine.get();
    m_loader = std::thread([this, target, pathText, voiceText, male] {
        bool ok = false;
        QString error;
        try {
            if (target) {
                // Every outcome, including a non-std exception, ends in Ready or Failed, so
                // waiters are always woken.
                ok = target->loadModels(pathText, male, voiceText);
                if (!ok) error = QString::fromStdString(target->lastError());
            } else {
                error = QStringLiteral("no analysis engine");
            }
        } catch (const std::exception& e) {
            ok = false;
            error = QString::fromUtf8(e.what());
        } catch (...) {
            ok = false;
        }
        // Gives every failure a non-empty modelError.
        if (!ok && error.isEmpty()) error = QStringLiteral("the models could not be loaded");
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_state = ok ? ModelState::Ready : ModelState::Failed;
        m_modelError = error;
        // Wakes every waitForModels caller; each rechecks m_state through its predicate.
        m_stateChanged.notify_all();
    });
    return true;
}

bool AnalysisClient::waitForModels() {
    std::unique_lock<std::mutex> lock(m_stateMutex);
    // Returns at once when no load has started (NotLoaded, giving false) or one has finished.
    m_stateChanged.wait(lock, [this] { return m_state != ModelState::Loading; });
    return m_state == ModelState::Ready;
}

ModelState AnalysisClient::modelState() const {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_state;
}

QString AnalysisClient::modelError() const {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_modelError;
}

void AnalysisClient::initRealTime(int rate, int capacity) {
    // Without a processor this and addRealTimeSamples do nothing, and collectRecording then leaves
    // all four lists empty.
    if (m_processor) m_processor->init(rate, capacity);
}

void AnalysisClient::addRealTimeSamples(const int16_t* buffer, int count) {
    // A null buffer or a count of zero or less is ignored.
    if (m_processor && buffer && count > 0)
        m_processor->addSamples(std::span<const int16_t>(buffer, size_t(count)));
}

void AnalysisClient::collectRecording() {
    setFloatingPointEnvironment();
    // Cleared first, so a missing processor leaves no data from an earlier recording.
    m_samples.clear();
    m_frameValues.clear();
    m_candidates.clear();
    m_frameLags.clear();
    if (!m_processor) return;
    // Flushed before any array is read, so the copies see the processor's state after the flush.
    m_processor->flush();
    m_samples = copyArray(m_processor->samples());
    m_frameValues = copyArray(m_processor->frameValues());
    m_candidates = copyArray(m_processor->candidates());
    m_frameLags = copyArray(m_processor->frameLags());
}

void AnalysisClient::setTeacherItem(const ThemeItem& item) {
    // Only the curves, the text and the word structure are reset; the five scores keep their
    // values until buildResult or clearScores.
    result.userPitch.clear();
    result.teacherPitch.clear();
    result.userLoud.clear();
    result.teacherLoud.clear();
    result.itemText = item.name;
    result.wordResults = wordResultsFromItem(item);
}

void AnalysisClient::clearScores() {
    // Word results and curves are left as they are.
    result.overall = result.pronunciation = result.pitch = result.timing = result.loudness = 0;
}

bool AnalysisClient::analyseRecording(const QList<int16_t>& recording, const QString& wordKey,
                                  QString& status, const ThemeItem& item) {
    result.userSamples = recording;
    setTeacherItem(item);
    // The whole recording goes in as one block at rate 44100 with capacity equal to its length; an
    // empty recording adds no samples.
    initRealTime(44100, int(recording.size()));
    addRealTimeSamples(recording.constData(), int(recording.size()));
    collectRecording();
    return analyse(wordKey, status, item);
}

bool AnalysisClient::analyse(const QString& wordKey, QString& status, const ThemeItem& item) {
    // Reset again so a direct call after collectRecording also starts from a fresh word structure.
    setTeacherItem(item);
    status.clear();
    // Cleared first, so every failed analysis leaves both score lists empty.
    m_lastScores.clear();
    m_phonemeScoresToSave.clear();
    try {
        // An analysis never runs beside a load: the load rewrites what the analysis reads.
        if (!m_engine || !waitForModels()) {
            // modelError can be empty, e.g. when no load ever started, and status is then just
            // "Models not loaded".
            const QString why = m_engine ? modelError() : QStringLiteral("no analysis engine");
            status = QStringLiteral("Models not loaded");
            if (!why.isEmpty()) status += QStringLiteral(": ") + why;
            return false;
        }
        status = QStringLiteral("Calling DLL");
        setFloatingPointEnvironment();

        lumerise::client::PitchFrames frames;
        // The pointers point into member lists unchanged during the call; the count comes from
        // m_frameValues alone.
        frames.count = int32_t(m_frameValues.size());
        frames.values = m_frameValues.constData();
        frames.candidates = m_candidates.constData();
        frames.lags = m_frameLags.constData();
        const lumerise::client::Outputs o = m_engine->analyse(
            std::span<const int16_t>(m_samples.constData(), size_t(m_samples.size())),
            wordKey.toStdString(), frames);

        // The engine's arrays live only until its next call: copy everything at once.
        EngineOutput out;
        out.ok = o.ok;
        out.totalScore = o.totalScore;
        // Scores and heard phonemes share phonemeCount; both boundary arrays share boundaryCount,
        // laid out as all starts and then all ends (see buildResult).
        out.phonScores = copyArray(o.phonemeScores, o.phonemeCount);
        out.heardPhon = copyArray(o.heardPhonemes, o.phonemeCount);
        out.userBnd = copyArray(o.userBoundaries, o.boundaryCount);
        out.expBnd = copyArray(o.teacherBoundaries, o.boundaryCount);
        out.userTracks = vowelTracksFromEngine(o.vowelTrackCount, o.userPointCounts, o.userPoints);
        out.teacherTracks =
            vowelTracksFromEngine(o.vowelTrackCount, o.teacherPointCounts, o.teacherPoints);
        out.userLoud = copyArray(o.userLoud, o.userLoudCount);
        out.userPitch = copyArray(o.userPitch, o.userPitchCount);
        out.teacherLoud = copyArray(o.teacherLoud, o.teacherLoudCount);
        out.teacherPitch = copyArray(o.teacherPitch, o.teacherPitchCount);
        out.normGain = o.normGain;
        out.wordStart = o.wordStart;
        out.wordEnd = o.wordEnd;
        // Kept even when ok is false, so lastOutput shows what the engine returned.
        m_lastOutput = out;

        if (!out.ok) {
            // Set only here and never cleared on success, so it holds the text of the latest
            // failure.
            m_lastEngineError = QString::fromStdString(m_engine->lastError());
            status = QStringLiteral("DLL returned false");
            return false;
        }
        status = QStringLiteral("DLL called successfully");
        QString notPlaced;
        // Runs before scoring, so a recording that could not be moved fails the analysis although
        // engine output exists; result keeps the curves cleared by setTeacherItem.
        if (!placeTrimmedRecording(notPlaced)) {
            status = notPlaced;
            return false;
        }

        ContentRepository* const database = content;
        AnalysisContext current;
        // With a context callback its values are used whole; without one userId stays -1, so
        // recordPhonemeScores keeps nothing.
        if (context)
            current = context();
        else if (database)
            current.usAccentId = database->findAccentId(QStringLiteral("US"));
        // An item accent of 0 falls back to the learner's current accent, e.g. item 0 with
        // currentAccentId 3 gives 3.
        const int accent = item.accentId != 0 ? item.accentId : current.currentAccentId;
        PhonemeTable* const table = phonemes;

        ResultRules rules;
        rules.settings = settings ? settings() : ScoreSettings{};
        if (table)
            rules.phonemeClass = [table, accent](int code) { return table->isVowel(accent, code); };
        buildResult(result, out, rules, &m_lastScores);
        recordPhonemeScores(current, accent);
        status = QStringLiteral("Scores set");
        return true;
    } catch (const std::exception& e) {
        // status keeps the step it had reached, with the exception text appended.
        status += QStringLiteral(" Exception: ") + QString::fromUtf8(e.what());
    } catch (...) {
        status += QStringLiteral(" Exception: unknown");
    }
    return false;
}

bool AnalysisClient::placeTrimmedRecording(QString& why) const {
    // Without a short folder the engine wrote straight into the output folder, so there is nothing
    // to move.
    if (!m_shortFolder) return true;
    // Replaced in one step, so the learner's folder holds the previous recording or the new one.
    const QString from = m_engineOutputFolder + QLatin1String(kTrimmedRecordingName);
    const QString to = m_outputFolder + QLatin1String(kTrimmedRecordingName);
    const QString part = to + QStringLiteral(".part");
    // A .part left by an earlier failed attempt is removed, because QFile::copy does not overwrite
    // an existing file.
    QFile::remove(part);
    if (QFile::exists(from) && QFile::copy(from, part) &&
        std::rename(QFile::encodeName(part).constData(), QFile::encodeName(to).constData()) == 0) {
        // The source is deleted only after the rename succeeds, so on failure the engine's copy
        // stays in the short folder.
        QFile::remove(from);
        return true;
    }
    QFile::remove(part);
    why = QStringLiteral("The trimmed recording could not be placed in ") + m_outputFolder;
    return false;
}

void AnalysisClient::recordPhonemeScores(const AnalysisContext& context, int accent) {
    // In units mode, scores for any accent but the US one are neither saved nor uploaded.
    if (context.unitsMode && accent != context.usAccentId) return;
    // Scores belong to a user: nothing is kept while nobody is logged on.
    if (context.userId < 0) return;
    // The caller saves them together with the attempt's own scores, in one transaction.
    for (const PhonemeProgressEntry& e : m_lastScores)
        m_phonemeScoresToSave.append(PhonemeScore{e.phoneme, e.vowel, e.pron});
    (uploader ? *uploader : noUploader()).uploadPhonemeScores(context.userId, m_lastScores);
}

}  // namespace varnolt
