#include "analyse_session.h"

#include <chrono>
#include <stdexcept>

#include "corvane.h"
#include "json_writer.h"
#include "lumerise.h"
#include "recording.h"
#include "teacher_phonemes.h"

namespace varnolt::tools {

namespace {

const LumeriseOps& engineOps(void* engine) {
    return *static_cast<LumeriseObject*>(engine)->ops;
}
const CorvaneOps& processorOps(void* p) {
    return *static_cast<CorvaneObject*>(p)->ops;
}

// Every output of Analyse and AnalysePair. Outputs the engine leaves unwritten (it writes only a
// few after an early failure) keep these empty values.
struct EngineOutputs {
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
    const double* contrast = nullptr;
    lum_bool ok = 0;
};

std::vector<double> copyDoubles(const double* data, int32_t count) {
    if (!data || count <= 0) return {};
    return std::vector<double>(data, data + count);
}

// The flattened (F1, F2) points of every vowel: counts[v] points for vowel v, in order.
std::vector<std::vector<std::array<int, 2>>> copyTracks(int32_t vowels, const int32_t* counts,
                                                        const int32_t* points) {
    std::vector<std::vector<std::array<int, 2>>> tracks(
        static_cast<size_t>(vowels > 0 ? vowels : 0));
    if (!counts || !points) return tracks;
    size_t at = 0;
    for (size_t v = 0; v < tracks.size(); ++v) {
        for (int32_t k = 0; k < counts[v]; ++k, at += 2)
            tracks[v].push_back({points[at], points[at + 1]});
    }
    return tracks;
}

void writeDoubles(JsonWriter& w, const std::vector<double>& values) {
    w.beginArray();
    for (double v : values) w.number(v);
    w.endArray();
}

void writeOptionalInt(JsonWriter& w, const std::optional<int>& v) {
    if (v)
        w.integer(*v);
    else
        w.null();
}

void writePoints(JsonWriter& w, const std::vector<std::array<int, 2>>& points) {
    w.beginArray();
    for (const auto& p : points) {
        w.beginArray();
        w.integer(p[0]);
        w.integer(p[1]);
        w.endArray();
    }
    w.endArray();
}

}  // namespace

std::string reportJson(const AnalysisReport& r) {
    JsonWriter w;
    w.beginObject();
    w.key("file");
    w.string(r.file);
    w.key("word");
    w.string(r.word);
    w.key("ok");
    w.boolean(r.ok);
    w.key("error");
    if (r.ok)
        w.null();
    else
        w.string(r.error);
    w.key("totalScore");
    w.number(r.totalScore);
    w.key("phonemes");
    w.beginArray();
    for (const PhonemeResult& p : r.phonemes) {
        w.beginObject();
        w.key("code");
        writeOptionalInt(w, p.code);
        w.key("heard");
        w.integer(p.heard);
        w.key("score");
        w.number(p.score);
        w.key("userStartMs");
        writeOptionalInt(w, p.userStartMs);
        w.key("userEndMs");
        writeOptionalInt(w, p.userEndMs);
        w.key("teacherStartMs");
        writeOptionalInt(w, p.teacherStartMs);
        w.key("teacherEndMs");
        writeOptionalInt(w, p.teacherEndMs);
        w.endObject();
    }
    w.endArray();
    w.key("vowelTracks");
    w.beginArray();
    for (const VowelTrack& v : r.vowelTracks) {
        w.beginObject();
        w.key("user");
        writePoints(w, v.user);
        w.key("teacher");
        writePoints(w, v.teacher);
        w.endObject();
    }
    w.endArray();
    w.key("userPitch");
    writeDoubles(w, r.userPitch);
    w.key("teacherPitch");
    writeDoubles(w, r.teacherPitch);
    w.key("userLoud");
    writeDoubles(w, r.userLoud);
    w.key("teacherLoud");
    writeDoubles(w, r.teacherLoud);
    w.key("contrast");
    if (r.contrast)
        writeDoubles(w, *r.contrast);
    else
        w.null();
    w.key("normGain");
    w.number(r.normGain);
    w.key("wordStart");
    w.number(r.wordStart);
    w.key("wordEnd");
    w.number(r.wordEnd);
    w.key("elapsedMs");
    w.number(r.elapsedMs);
    w.endObject();
    return w.text();
}

AnalyseSession::AnalyseSession() {
    engine_ = CreateLumerise();
    processor_ = CreateCorvane();
    if (!engine_ || !processor_) {
        if (engine_) engineOps(engine_).Release(engine_);
        if (processor_) processorOps(processor_).Release(processor_);
        throw std::runtime_error("cannot create the analysis engine or the real-time processor");
    }
}

AnalyseSession::~AnalyseSession() {
    engineOps(engine_).Release(engine_);
    processorOps(processor_).Release(processor_);
}

bool AnalyseSession::loadModels(const ModelSettings& settings, std::string& error) {
    settings_ = settings;
    const std::string paths = settings.outputDir.empty()
                                  ? settings.dataRoot
                                  : settings.dataRoot + "," + settings.outputDir;
    lum_bool ok = 0;
    const lum_bool loaded = engineOps(engine_).LoadModels(
        engine_, paths.c_str(), settings.male ? 1 : 0, settings.voice.c_str(), &ok);
    if (loaded && ok) return true;
    const char* text = engineOps(engine_).LastError(engine_);
    error = text && *text ? text : "the models could not be loaded";
    return false;
}

AnalysisReport AnalyseSession::analyse(const std::vector<int16_t>& samples,
                                       const std::string& wordKey,
                                       const std::optional<PairRequest>& pair) {
    AnalysisReport report;
    report.word = wordKey;
    const auto started = std::chrono::steady_clock::now();

    // The real-time processor takes the whole recording as one block, as after a recording.
    const CorvaneOps& rt = processorOps(processor_);
    const auto n = static_cast<int32_t>(samples.size());
    rt.Init(processor_, kAnalysisRate, n);
    rt.AddSamples(processor_, samples.data(), n);
    rt.Flush(processor_);
    const int32_t sampleCount = rt.SampleCount(processor_);
    const int16_t* collected = rt.Samples(processor_);
    const int32_t frames = rt.FrameCount(processor_);
    const double* frameValues = rt.FrameValues(processor_);
    const double* candidates = rt.Candidates(processor_);
    const int32_t* frameLags = rt.FrameLags(processor_);

    EngineOutputs o;
    const LumeriseOps& ops = engineOps(engine_);
    if (pair) {
        ops.AnalysePair(engine_, sampleCount, collected, wordKey.c_str(), frames, frameValues,
                        candidates, frameLags, pair->name.c_str(), pair->arg, pair->place,
                        &o.totalScore, &o.phonemeCount, &o.phonScores, &o.heardPhon,
                        &o.boundaryCount, &o.userBnd, &o.expBnd, &o.vowelTrackCount,
                        &o.userPointCounts, &o.userPoints, &o.teacherPointCounts, &o.teacherPoints,
                        &o.userLoudCount, &o.userLoud, &o.userPitchCount, &o.userPitch,
                        &o.teacherLoudCount, &o.teacherLoud, &o.teacherPitchCount, &o.teacherPitch,
                        &o.normGain, &o.wordStart, &o.wordEnd, &o.contrast, &o.ok);
    } else {
        ops.Analyse(engine_, sampleCount, collected, wordKey.c_str(), frames, frameValues,
                    candidates, frameLags, &o.totalScore, &o.phonemeCount, &o.phonScores,
                    &o.heardPhon, &o.boundaryCount, &o.userBnd, &o.expBnd, &o.vowelTrackCount,
                    &o.userPointCounts, &o.userPoints, &o.teacherPointCounts, &o.teacherPoints,
                    &o.userLoudCount, &o.userLoud, &o.userPitchCount, &o.userPitch,
                    &o.teacherLoudCount, &o.teacherLoud, &o.teacherPitchCount, &o.teacherPitch,
                    &o.normGain, &o.wordStart, &o.wordEnd, &o.ok);
    }
    report.elapsedMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();

    // The engine's arrays stay valid until its next analysis; they are copied here. The error
    // text is read only after a failure: after a success LastError still holds an earlier
    // failure's text.
    report.ok = o.ok != 0;
    report.totalScore = o.totalScore;
    if (!report.ok) {
        const char* text = ops.LastError(engine_);
        report.error = text && *text ? text : "the analysis failed without an error text";
    }

    const int32_t count = o.phonScores && o.heardPhon ? o.phonemeCount : 0;
    // expBnd and userBnd are 2 x count, row 0 the starts and row 1 the ends.
    const int32_t columns = o.boundaryCount / 2;
    std::optional<std::vector<int>> codes =
        expectedPhonemeCodes(settings_.dataRoot, settings_.voice, wordKey);
    if (codes && pair && pair->name == "And or hand" && pair->place == 1) {
        // The engine puts the onset it listens for in front of the first word's phonemes.
        codes->insert(codes->begin(), -17);
    }
    // A minimal-pair lesson may put a slot for its acoustic test in front of the phonemes; it
    // has no expected code of its own.
    int32_t lead = 0;
    if (codes && pair && count == static_cast<int32_t>(codes->size()) + 1) lead = 1;
    // A failed analysis reports one placeholder entry, which is no expected phoneme.
    const bool codesFit = report.ok && codes && count == static_cast<int32_t>(codes->size()) + lead;
    for (int32_t k = 0; k < count; ++k) {
        PhonemeResult p;
        if (codesFit && k >= lead) p.code = (*codes)[static_cast<size_t>(k - lead)];
        p.heard = o.heardPhon[k];
        p.score = o.phonScores[k];
        if (k < columns && o.userBnd) {
            p.userStartMs = o.userBnd[k];
            p.userEndMs = o.userBnd[columns + k];
        }
        if (k < columns && o.expBnd) {
            p.teacherStartMs = o.expBnd[k];
            p.teacherEndMs = o.expBnd[columns + k];
        }
        report.phonemes.push_back(p);
    }

    const auto user = copyTracks(o.vowelTrackCount, o.userPointCounts, o.userPoints);
    const auto teacher = copyTracks(o.vowelTrackCount, o.teacherPointCounts, o.teacherPoints);
    for (size_t v = 0; v < user.size(); ++v) report.vowelTracks.push_back({user[v], teacher[v]});

    report.userPitch = copyDoubles(o.userPitch, o.userPitchCount);
    report.teacherPitch = copyDoubles(o.teacherPitch, o.teacherPitchCount);
    report.userLoud = copyDoubles(o.userLoud, o.userLoudCount);
    report.teacherLoud = copyDoubles(o.teacherLoud, o.teacherLoudCount);
    // The engine hands out the contrast values without a count: the minimal-pair test fills one
    // per phoneme it reports (a leading test slot included), so the phoneme count is theirs.
    if (pair) report.contrast = copyDoubles(o.contrast, o.contrast ? o.phonemeCount : 0);
    report.normGain = o.normGain;
    report.wordStart = o.wordStart;
    report.wordEnd = o.wordEnd;
    return report;
}

}  // namespace varnolt::tools
