/*
 * Drives the engine and the processor through their function tables. A worker thread loads the
 * models, and its state and error are shared under stateMutex and signalled through stateChanged.
 * CollectRecording copies the processor's arrays, and Analyse passes them to the engine, so a
 * recording must be collected before it is analysed. Analyse waits for any running load, copies
 * every engine output at once, and builds the results with BuildResult. When a short working
 * folder stands in for a long output folder, it moves the trimmed recording, then stores the
 * phoneme scores and hands them on for upload.
 */
#include "THalvikDLLUnit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cfenv>
#include <cstdio>
#include <exception>

#include "audio/client/TPhonemeInformationUnit.h"
#include "corvane.h"
#include "data/DatabaseOperations.h"
#include "lumerise.h"
#include "shell/DUtilitiesDatamodule.h"

namespace {

// The handle is cast to the object struct to reach its ops table, so only pointers from
// CreateLumerise and CreateCorvane may be passed.
const LumeriseOps& engineOps(void* engine) { return *static_cast<LumeriseObject*>(engine)->ops; }
const CorvaneOps& processorOps(void* p) { return *static_cast<CorvaneObject*>(p)->ops; }

// The libraries expect the default floating-point environment: round to nearest, no traps.
void setFloatingPointEnvironment() {
    // Set before each processor flush and before each engine call.
    std::fesetround(FE_TONEAREST);
#if defined(__GLIBC__)
    // fedisableexcept is a glibc extension; on other platforms only the rounding mode is set.
    fedisableexcept(FE_ALL_EXCEPT);
#endif
}

// Shared do-nothing uploader used when Uploader is null; built on first use.
TPhonemeScoreUploader& noUploader() {
    static TPhonemeScoreUploader none;
    return none;
}

// A null pointer or a count of zero or less gives an empty list. Elements are copied one by one,
// so the list keeps no pointer into library memory.
template <class T>
QList<T> copyArray(const T* data, int32_t count) {
    QList<T> out;
    if (!data || count <= 0) return out;
    out.reserve(count);
    for (int32_t i = 0; i < count; ++i) out.append(data[i]);
    return out;
}

}  // namespace

// Without dtmUtilities the defaults stay, and UserId -1 makes recordPhonemeScores store nothing.
TAnalysisContext TAnalysisContext::FromProgram(TDatabaseOperations* operations) {
    TAnalysisContext c;
    if (dtmUtilities) {
        c.UserId = dtmUtilities->CurrentUserId;
        c.CurrentAccentId = dtmUtilities->CurrentAccentId;
        c.UnitsMode = dtmUtilities->UnitsMode;
    }
    if (operations) c.UsAccentId = operations->FindAccentId(QStringLiteral("US"));
    return c;
}

// Example: ProgramFolder "/opt/app/" and UserDataFolder "/home/u/data/" give
// "/opt/app/Data/SoundData/,/home/u/data/".
QString TLumeriser::ProgramModelPaths() {
    if (!dtmUtilities) return QString();
    QString paths = dtmUtilities->ProgramFolder + QStringLiteral("Data/SoundData/");
    if (!dtmUtilities->UserDataFolder.isEmpty())
        paths += QStringLiteral(",") + dtmUtilities->UserDataFolder;
    return paths;
}

// Either may come back null; Created() reports it, and every use below checks the pointer.
TLumeriser::TLumeriser() {
    engine = CreateLumerise();
    processor = CreateCorvane();
}

TLumeriser::~TLumeriser() {
    // The loader thread calls into the engine, so it is joined before the engine is released.
    if (loader.joinable()) loader.join();
    if (engine) engineOps(engine).Release(engine);
    if (processor) processorOps(processor).Release(processor);
}

bool TLumeriser::StartModelLoading(const QString& paths, const QString& voiceName, bool male) {
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        if (state == TModelState::Loading) return false;
    }
    // A finished earlier load has set its state; only its thread object remains.
    if (loader.joinable()) loader.join();

    // The engine splits its paths at the first comma and keeps a limited number of bytes of the
    // output folder after it; without a comma it writes into the data root, uncut.
    const qsizetype comma = paths.indexOf(QLatin1Char(','));
    // Example: "root/,out/" gives dataRoot "root/" and outputFolder "out/". Without a comma both
    // are the whole paths.
    const QString dataRoot = comma < 0 ? paths : paths.left(comma);
    outputFolder = comma < 0 ? paths : paths.mid(comma + 1);
    engineOutputFolder = outputFolder;
    shortFolder.reset();
    // The limit is checked on UTF-8 bytes, not characters.
    if (comma >= 0 && outputFolder.toUtf8().size() > kEngineOutputFolderLimit) {
        auto folder =
            std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/varnolt-XXXXXX"));
        const QString shortPath = folder->isValid() ? folder->path() + QLatin1Char('/') : QString();
        // A short path containing a comma would be split again by the engine, so it is refused
        // like one that is too long.
        if (shortPath.isEmpty() || shortPath.toUtf8().size() > kEngineOutputFolderLimit ||
            shortPath.contains(QLatin1Char(','))) {
            std::lock_guard<std::mutex> lock(stateMutex);
            state = TModelState::Failed;
            modelError = QStringLiteral(
                             "The folder for the working recording is longer than %1 characters "
                             "and no shorter working folder could be made in %2: %3")
                             .arg(kEngineOutputFolderLimit)
                             .arg(QDir::tempPath(), outputFolder);
            return false;
        }
        engineOutputFolder = shortPath;
        shortFolder = std::move(folder);
    }
    // The paths are rebuilt only when a short folder replaces the output folder.
    const QString enginePaths =
        shortFolder ? dataRoot + QLatin1Char(',') + engineOutputFolder : paths;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        state = TModelState::Loading;
        modelError.clear();
    }
    // Converted before the thread starts, so the worker reads only its own captured copies.
    const std::string pathText = enginePaths.toStdString();
    const std::string voiceText = voiceName.toStdString();
    void* const target = engine;
    loader = std::thread([this, target, pathText, voiceText, male] {
        bool ok = false;
        QString error;
        try {
            if (target) {
                lum_bool done = 0;
                const lum_bool returned = engineOps(target).LoadModels(
                    target, pathText.c_str(), male ? 1 : 0, voiceText.c_str(), &done);
                // The load counts only when both the return value and the done flag are nonzero.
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
        // Also covers a failure that returned no text and an exception of unknown type.
        if (!ok && error.isEmpty()) error = QStringLiteral("the models could not be loaded");
        std::lock_guard<std::mutex> lock(stateMutex);
        state = ok ? TModelState::Ready : TModelState::Failed;
        modelError = error;
        // State and error are set under the lock before the notify, so WaitForModels sees both
        // together.
        stateChanged.notify_all();
    });
    return true;
}

bool TLumeriser::WaitForModels() {
    std::unique_lock<std::mutex> lock(stateMutex);
    // The predicate also returns at once when the load finished before the wait or none was
    // started. NotLoaded and Failed return false.
    stateChanged.wait(lock, [this] { return state != TModelState::Loading; });
    return state == TModelState::Ready;
}

TModelState TLumeriser::ModelState() const {
    std::lock_guard<std::mutex> lock(stateMutex);
    return state;
}

QString TLumeriser::ModelError() const {
    std::lock_guard<std::mutex> lock(stateMutex);
    return modelError;
}

void TLumeriser::InitRealTime(int rate, int capacity) {
    if (processor) processorOps(processor).Init(processor, rate, capacity);
}

void TLumeriser::AddRealTimeSamples(const int16_t* buffer, int count) {
    if (processor && buffer && count > 0)
        processorOps(processor).AddSamples(processor, buffer, count);
}

void TLumeriser::CollectRecording() {
    setFloatingPointEnvironment();
    // The four lists are cleared first, so without a processor the collected recording is empty.
    samples.clear();
    frameValues.clear();
    candidates.clear();
    frameLags.clear();
    if (!processor) return;
    const CorvaneOps& rt = processorOps(processor);
    // Flushed before the counts are read, so they include the last partial frame.
    rt.Flush(processor);
    const int32_t frames = rt.FrameCount(processor);
    samples = copyArray(rt.Samples(processor), rt.SampleCount(processor));
    frameValues = copyArray(rt.FrameValues(processor), frames);
    // Candidates hold CORVANE_CANDIDATE_VALUES values per frame; 200 frames read 200 times that
    // many.
    candidates = copyArray(rt.Candidates(processor), CORVANE_CANDIDATE_VALUES * frames);
    frameLags = copyArray(rt.FrameLags(processor), frames);
}

void TLumeriser::SetTeacherItem(const TThemeItem& item) {
    // Only the curves and word results are reset; the scores stay until ClearScores.
    Result.UserPitch.clear();
    Result.TeacherPitch.clear();
    Result.UserLoud.clear();
    Result.TeacherLoud.clear();
    Result.ItemText = item.Name;
    Result.WordResults = WordResultsFromItem(item);
}

void TLumeriser::ClearScores() {
    Result.Overall = Result.Pronunciation = Result.Pitch = Result.Timing = Result.Loudness = 0;
}

bool TLumeriser::AnalyseRecording(const QList<int16_t>& recording, const QString& wordKey,
                                  QString& status, const TThemeItem& item) {
    Result.UserSamples = recording;
    SetTeacherItem(item);
    // One block: the capacity equals the recording length and the samples go in with a single
    // call.
    InitRealTime(44100, int(recording.size()));
    AddRealTimeSamples(recording.constData(), int(recording.size()));
    CollectRecording();
    return Analyse(wordKey, status, item);
}

bool TLumeriser::Analyse(const QString& wordKey, QString& status, const TThemeItem& item) {
    SetTeacherItem(item);
    status.clear();
    // Cleared first, so a failed analysis leaves no phoneme scores.
    lastScores.clear();
    try {
        // An analysis never runs beside a load: the load rewrites what the analysis reads.
        if (!engine || !WaitForModels()) {
            const QString why = engine ? ModelError() : QStringLiteral("no analysis engine");
            status = QStringLiteral("Models not loaded");
            if (!why.isEmpty()) status += QStringLiteral(": ") + why;
            return false;
        }
        status = QStringLiteral("Calling DLL");
        setFloatingPointEnvironment();

        // Every output is preset, so anything the engine leaves unwritten keeps a defined value.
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
        // Kept in a local so the UTF-8 bytes outlive the call.
        const QByteArray key = wordKey.toUtf8();
        const LumeriseOps& ops = engineOps(engine);
        ops.Analyse(engine, int32_t(samples.size()), samples.constData(), key.constData(),
                    int32_t(frameValues.size()), frameValues.constData(), candidates.constData(),
                    frameLags.constData(), &o.totalScore, &o.phonemeCount, &o.phonScores,
                    &o.heardPhon, &o.boundaryCount, &o.userBnd, &o.expBnd, &o.vowelTrackCount,
                    &o.userPointCounts, &o.userPoints, &o.teacherPointCounts, &o.teacherPoints,
                    &o.userLoudCount, &o.userLoud, &o.userPitchCount, &o.userPitch,
                    &o.teacherLoudCount, &o.teacherLoud, &o.teacherPitchCount, &o.teacherPitch,
                    &o.normGain, &o.wordStart, &o.wordEnd, &o.ok);

        // The engine's arrays live only until its next call: copy everything at once.
        TEngineOutput out;
        out.Ok = o.ok != 0;
        out.TotalScore = o.totalScore;
        out.PhonScores = copyArray(o.phonScores, o.phonemeCount);
        out.HeardPhon = copyArray(o.heardPhon, o.phonemeCount);
        out.UserBnd = copyArray(o.userBnd, o.boundaryCount);
        out.ExpBnd = copyArray(o.expBnd, o.boundaryCount);
        out.UserTracks = VowelTracksFromEngine(o.vowelTrackCount, o.userPointCounts, o.userPoints);
        out.TeacherTracks =
            VowelTracksFromEngine(o.vowelTrackCount, o.teacherPointCounts, o.teacherPoints);
        out.UserLoud = copyArray(o.userLoud, o.userLoudCount);
        out.UserPitch = copyArray(o.userPitch, o.userPitchCount);
        out.TeacherLoud = copyArray(o.teacherLoud, o.teacherLoudCount);
        out.TeacherPitch = copyArray(o.teacherPitch, o.teacherPitchCount);
        out.NormGain = o.normGain;
        out.WordStart = o.wordStart;
        out.WordEnd = o.wordEnd;
        // Saved before the Ok check, so a failed output can still be inspected through LastOutput.
        lastOutput = out;

        if (!out.Ok) {
            const char* text = ops.LastError(engine);
            lastEngineError = QString::fromUtf8(text ? text : "");
            status = QStringLiteral("DLL returned false");
            return false;
        }
        status = QStringLiteral("DLL called successfully");
        QString notPlaced;
        // The trimmed recording must reach the output folder before results are built; if it
        // cannot, the analysis fails although the engine succeeded.
        if (!placeTrimmedRecording(notPlaced)) {
            status = notPlaced;
            return false;
        }

        TDatabaseOperations* const database = Operations ? Operations : dtmOperations;
        const TAnalysisContext context =
            Context ? Context() : TAnalysisContext::FromProgram(database);
        // AccentId 0 falls back to the context's current accent.
        const int accent = item.AccentId != 0 ? item.AccentId : context.CurrentAccentId;
        TPhonemeInformation* const table = Phonemes ? Phonemes : PhonemeInformation;

        TResultRules rules;
        rules.Settings = Settings ? Settings() : TScoreSettings::FromConfiguration();
        if (table)
            rules.PhonemeClass = [table, accent](int code) { return table->IsVowel(accent, code); };
        BuildResult(Result, out, rules, &lastScores);
        recordPhonemeScores(context, accent);
        status = QStringLiteral("Scores set");
        return true;
    } catch (const std::exception& e) {
        status += QStringLiteral(" Exception: ") + QString::fromUtf8(e.what());
    } catch (...) {
        status += QStringLiteral(" Exception: unknown");
    }
    return false;
}

// Without a short folder the engine already wrote into the output folder, so there is nothing to
// move.
bool TLumeriser::placeTrimmedRecording(QString& why) const {
    if (!shortFolder) return true;
    // Replaced in one step, so the learner's folder holds the previous recording or the new one.
    const QString from = engineOutputFolder + QLatin1String(kTrimmedRecordingName);
    const QString to = outputFolder + QLatin1String(kTrimmedRecordingName);
    const QString part = to + QStringLiteral(".part");
    // A leftover ".part" from a failed earlier move is removed first, because QFile::copy does not
    // overwrite an existing file.
    QFile::remove(part);
    if (QFile::exists(from) && QFile::copy(from, part) &&
        std::rename(QFile::encodeName(part).constData(), QFile::encodeName(to).constData()) == 0) {
        // The engine's copy is removed only after the rename succeeds.
        QFile::remove(from);
        return true;
    }
    QFile::remove(part);
    why = QStringLiteral("The trimmed recording could not be placed in ") + outputFolder;
    return false;
}

void TLumeriser::recordPhonemeScores(const TAnalysisContext& context, int accent) {
    // In units mode only analyses in the US accent are recorded.
    if (context.UnitsMode && accent != context.UsAccentId) return;
    // Scores belong to a user: nothing is stored while nobody is logged on.
    if (context.UserId < 0) return;
    TDatabaseOperations* const database = Operations ? Operations : dtmOperations;
    if (database)
        for (const TPhonemeProgressEntry& e : lastScores)
            database->SavePhonemeScore(context.UserId, e.Phoneme, e.Vowel, e.Pron);
    (Uploader ? *Uploader : noUploader()).UploadPhonemeScores(context.UserId, lastScores);
}
