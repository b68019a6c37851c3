#include "AnalysisClient.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cfenv>
#include <cstdio>
#include <exception>

#include "analysis/PhonemeTable.h"
#include "corvane.h"
#include "data/DatabaseOperations.h"
#include "lumerise.h"
#include "config/AppUtilities.h"

namespace varnolt {

namespace {

const LumeriseOps& engineOps(void* engine) { return *static_cast<LumeriseObject*>(engine)->ops; }
const CorvaneOps& processorOps(void* p) { return *static_cast<CorvaneObject*>(p)->ops; }

// The libraries expect the default floating-point environment: round to nearest, no traps.
void setFloatingPointEnvironment() {
    std::fesetround(FE_TONEAREST);
#if defined(__GLIBC__)
    fedisableexcept(FE_ALL_EXCEPT);
#endif
}

PhonemeScoreUploader& noUploader() {
    static PhonemeScoreUploader none;
    return none;
}

template <class T>
QList<T> copyArray(const T* data, int32_t count) {
    QList<T> out;
    if (!data || count <= 0) return out;
    out.reserve(count);
    for (int32_t i = 0; i < count; ++i) out.append(data[i]);
    return out;
}

}  // namespace

AnalysisContext AnalysisContext::fromProgram(DatabaseOperations* operations) {
    AnalysisContext c;
    if (appUtilities) {
        c.userId = appUtilities->currentUserId;
        c.currentAccentId = appUtilities->currentAccentId;
        c.unitsMode = appUtilities->unitsMode;
    }
    if (operations) c.usAccentId = operations->findAccentId(QStringLiteral("US"));
    return c;
}

QString AnalysisClient::programModelPaths() {
    if (!appUtilities) return QString();
    QString paths = appUtilities->programFolder + QStringLiteral("Data/SoundData/");
    if (!appUtilities->userDataFolder.isEmpty())
        paths += QStringLiteral(",") + appUtilities->userDataFolder;
    return paths;
}

AnalysisClient::AnalysisClient() {
    m_engine = CreateLumerise();
    m_processor = CreateCorvane();
}

AnalysisClient::~AnalysisClient() {
    if (m_loader.joinable()) m_loader.join();
    if (m_engine) engineOps(m_engine).Release(m_engine);
    if (m_processor) processorOps(m_processor).Release(m_processor);
}

bool AnalysisClient::startModelLoading(const QString& paths, const QString& voiceName, bool male) {
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        if (m_state == ModelState::Loading) return false;
    }
    // A finished earlier load has set its state; only its thread object remains.
    if (m_loader.joinable()) m_loader.join();

    // The engine splits its paths at the first comma and keeps a limited number of bytes of the
    // output folder after it; without a comma it writes into the data root, uncut.
    const qsizetype comma = paths.indexOf(QLatin1Char(','));
    const QString dataRoot = comma < 0 ? paths : paths.left(comma);
    m_outputFolder = comma < 0 ? paths : paths.mid(comma + 1);
    m_engineOutputFolder = m_outputFolder;
    m_shortFolder.reset();
    if (comma >= 0 && m_outputFolder.toUtf8().size() > kEngineOutputFolderLimit) {
        auto folder =
            std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/varnolt-XXXXXX"));
        const QString shortPath = folder->isValid() ? folder->path() + QLatin1Char('/') : QString();
        if (shortPath.isEmpty() || shortPath.toUtf8().size() > kEngineOutputFolderLimit ||
            shortPath.contains(QLatin1Char(','))) {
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
    const QString enginePaths =
        m_shortFolder ? dataRoot + QLatin1Char(',') + m_engineOutputFolder : paths;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_state = ModelState::Loading;
        m_modelError.clear();
    }
    const std::string pathText = enginePaths.toStdString();
    const std::string voiceText = voiceName.toStdString();
    void* const target = m_engine;
    m_loader = std::thread([this, target, pathText, voiceText, male] {
        bool ok = false;
        QString error;
        try {
            if (target) {
                lum_bool done = 0;
                const lum_bool returned = engineOps(target).LoadModels(
                    target, pathText.c_str(), male ? 1 : 0, voiceText.c_str(), &done);
                ok = returned && done;
                if (!ok) {
                    const char* text = engineOps(target).LastError(target);
                    error = QString::fromUtf8(text ? text : "");
                }
            } else {
                error = QStringLiteral("no analysis engine");
            }
        } catch (const std::exception& e) {
            ok = false;
            error = QString::fromUtf8(e.what());
        } catch (...) {
            ok = false;
        }
        if (!ok && error.isEmpty()) error = QStringLiteral("the models could not be loaded");
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_state = ok ? ModelState::Ready : ModelState::Failed;
        m_modelError = error;
        m_stateChanged.notify_all();
    });
    return true;
}

bool AnalysisClient::waitForModels() {
    std::unique_lock<std::mutex> lock(m_stateMutex);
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
    if (m_processor) processorOps(m_processor).Init(m_processor, rate, capacity);
}

void AnalysisClient::addRealTimeSamples(const int16_t* buffer, int count) {
    if (m_processor && buffer && count > 0)
        processorOps(m_processor).AddSamples(m_processor, buffer, count);
}

void AnalysisClient::collectRecording() {
    setFloatingPointEnvironment();
    m_samples.clear();
    m_frameValues.clear();
    m_candidates.clear();
    m_frameLags.clear();
    if (!m_processor) return;
    const CorvaneOps& rt = processorOps(m_processor);
    rt.Flush(m_processor);
    const int32_t frames = rt.FrameCount(m_processor);
    m_samples = copyArray(rt.Samples(m_processor), rt.SampleCount(m_processor));
    m_frameValues = copyArray(rt.FrameValues(m_processor), frames);
    m_candidates = copyArray(rt.Candidates(m_processor), CORVANE_CANDIDATE_VALUES * frames);
    m_frameLags = copyArray(rt.FrameLags(m_processor), frames);
}

void AnalysisClient::setTeacherItem(const ThemeItem& item) {
    result.userPitch.clear();
    result.teacherPitch.clear();
    result.userLoud.clear();
    result.teacherLoud.clear();
    result.itemText = item.name;
    result.wordResults = wordResultsFromItem(item);
}

void AnalysisClient::clearScores() {
    result.overall = result.pronunciation = result.pitch = result.timing = result.loudness = 0;
}

bool AnalysisClient::analyseRecording(const QList<int16_t>& recording, const QString& wordKey,
                                  QString& status, const ThemeItem& item) {
    result.userSamples = recording;
    setTeacherItem(item);
    initRealTime(44100, int(recording.size()));
    addRealTimeSamples(recording.constData(), int(recording.size()));
    collectRecording();
    return analyse(wordKey, status, item);
}

bool AnalysisClient::analyse(const QString& wordKey, QString& status, const ThemeItem& item) {
    setTeacherItem(item);
    status.clear();
    m_lastScores.clear();
    try {
        // An analysis never runs beside a load: the load rewrites what the analysis reads.
        if (!m_engine || !waitForModels()) {
            const QString why = m_engine ? modelError() : QStringLiteral("no analysis engine");
            status = QStringLiteral("Models not loaded");
            if (!why.isEmpty()) status += QStringLiteral(": ") + why;
            return false;
        }
        status = QStringLiteral("Calling DLL");
        setFloatingPointEnvironment();

        struct {
            double totalScore = -1.0;
            int32_t phonemeCount = 0;
            const double* phonScores = nullptr;
            const int32_t* heardPhon = nullptr;
            int32_t boundaryCount = 0;
            const int32_t* userBnd = nullptr;
            const int32_t* expBnd = nullptr;
            int32_t vowelTrackCount = 0;
            const int32_t* userPointCounts = nullptr;
            const int32_t* userPoints = nullptr;
            const int32_t* teacherPointCounts = nullptr;
            const int32_t* teacherPoints = nullptr;
            int32_t userLoudCount = 0;
            const double* userLoud = nullptr;
            int32_t userPitchCount = 0;
            const double* userPitch = nullptr;
            int32_t teacherLoudCount = 0;
            const double* teacherLoud = nullptr;
            int32_t teacherPitchCount = 0;
            const double* teacherPitch = nullptr;
            double normGain = 0.0, wordStart = 0.0, wordEnd = 0.0;
            lum_bool ok = 0;
        } o;
        const QByteArray key = wordKey.toUtf8();
        const LumeriseOps& ops = engineOps(m_engine);
        ops.Analyse(m_engine, int32_t(m_samples.size()), m_samples.constData(), key.constData(),
                    int32_t(m_frameValues.size()), m_frameValues.constData(), m_candidates.constData(),
                    m_frameLags.constData(), &o.totalScore, &o.phonemeCount, &o.phonScores,
                    &o.heardPhon, &o.boundaryCount, &o.userBnd, &o.expBnd, &o.vowelTrackCount,
                    &o.userPointCounts, &o.userPoints, &o.teacherPointCounts, &o.teacherPoints,
                    &o.userLoudCount, &o.userLoud, &o.userPitchCount, &o.userPitch,
                    &o.teacherLoudCount, &o.teacherLoud, &o.teacherPitchCount, &o.teacherPitch,
                    &o.normGain, &o.wordStart, &o.wordEnd, &o.ok);

        // The engine's arrays live only until its next call: copy everything at once.
        EngineOutput out;
        out.ok = o.ok != 0;
        out.totalScore = o.totalScore;
        out.phonScores = copyArray(o.phonScores, o.phonemeCount);
        out.heardPhon = copyArray(o.heardPhon, o.phonemeCount);
        out.userBnd = copyArray(o.userBnd, o.boundaryCount);
        out.expBnd = copyArray(o.expBnd, o.boundaryCount);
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
        m_lastOutput = out;

        if (!out.ok) {
            const char* text = ops.LastError(m_engine);
            m_lastEngineError = QString::fromUtf8(text ? text : "");
            status = QStringLiteral("DLL returned false");
            return false;
        }
        status = QStringLiteral("DLL called successfully");
        QString notPlaced;
        if (!placeTrimmedRecording(notPlaced)) {
            status = notPlaced;
            return false;
        }

        DatabaseOperations* const database = operations ? operations : appOperations;
        const AnalysisContext current =
            context ? context() : AnalysisContext::fromProgram(database);
        const int accent = item.accentId != 0 ? item.accentId : current.currentAccentId;
        PhonemeTable* const table = phonemes ? phonemes : appPhonemeTable;

        ResultRules rules;
        rules.settings = settings ? settings() : ScoreSettings::fromConfiguration();
        if (table)
            rules.phonemeClass = [table, accent](int code) { return table->isVowel(accent, code); };
        buildResult(result, out, rules, &m_lastScores);
        recordPhonemeScores(current, accent);
        status = QStringLiteral("Scores set");
        return true;
    } catch (const std::exception& e) {
        status += QStringLiteral(" Exception: ") + QString::fromUtf8(e.what());
    } catch (...) {
        status += QStringLiteral(" Exception: unknown");
    }
    return false;
}

bool AnalysisClient::placeTrimmedRecording(QString& why) const {
    if (!m_shortFolder) return true;
    // Replaced in one step, so the learner's folder holds the previous recording or the new one.
    const QString from = m_engineOutputFolder + QLatin1String(kTrimmedRecordingName);
    const QString to = m_outputFolder + QLatin1String(kTrimmedRecordingName);
    const QString part = to + QStringLiteral(".part");
    QFile::remove(part);
    if (QFile::exists(from) && QFile::copy(from, part) &&
        std::rename(QFile::encodeName(part).constData(), QFile::encodeName(to).constData()) == 0) {
        QFile::remove(from);
        return true;
    }
    QFile::remove(part);
    why = QStringLiteral("The trimmed recording could not be placed in ") + m_outputFolder;
    return false;
}

void AnalysisClient::recordPhonemeScores(const AnalysisContext& context, int accent) {
    if (context.unitsMode && accent != context.usAccentId) return;
    // Scores belong to a user: nothing is stored while nobody is logged on.
    if (context.userId < 0) return;
    DatabaseOperations* const database = operations ? operations : appOperations;
    if (database)
        for (const PhonemeProgressEntry& e : m_lastScores)
            database->savePhonemeScore(context.userId, e.phoneme, e.vowel, e.pron);
    (uploader ? *uploader : noUploader()).uploadPhonemeScores(context.userId, m_lastScores);
}

}  // namespace varnolt
