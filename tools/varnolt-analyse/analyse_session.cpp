#include "analyse_session.h"

#include <chrono>
#include <stdexcept>

#include "json_writer.h"
#include "recording.h"
#include "teacher_phonemes.h"

namespace varnolt::tools {

namespace {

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

bool AnalyseSession::loadModels(const ModelSettings& settings, std::string& error) {
    settings_ = settings;
    const std::string paths = settings.outputDir.empty()
                                  ? settings.dataRoot
                                  : settings.dataRoot + "," + settings.outputDir;
    if (engine_.loadModels(paths, settings.male, settings.voice)) return true;
    error = engine_.lastError();
    if (error.empty()) error = "the models could not be loaded";
    return false;
}

AnalysisReport AnalyseSession::analyse(const std::vector<int16_t>& samples,
                                       const std::string& wordKey,
                                       const std::optional<PairRequest>& pair) {
    AnalysisReport report;
    report.word = wordKey;
    const auto started = std::chrono::steady_clock::now();

    // The real-time processor takes the whole recording as one block, as after a recording.
    processor_.init(kAnalysisRate, static_cast<int32_t>(samples.size()));
    processor_.addSamples(samples);
    processor_.flush();
    lumerise::client::PitchFrames frames;
    frames.count = processor_.frameCount();
    frames.values = processor_.frameValues().data();
    frames.candidates = processor_.candidates().data();
    frames.lags = processor_.frameLags().data();

    const lumerise::client::Outputs o =
        pair ? engine_.analysePair(processor_.samples(), wordKey, frames, pair->name, pair->arg,
                                   pair->place)
             : engine_.analyse(processor_.samples(), wordKey, frames);
    report.elapsedMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();

    // The engine's arrays stay valid until its next analysis; they are copied here. The error
    // text is read only after a failure: after a success LastError still holds an earlier
    // failure's text.
    report.ok = o.ok;
    report.totalScore = o.totalScore;
    if (!report.ok) {
        report.error = engine_.lastError();
        if (report.error.empty()) report.error = "the analysis failed without an error text";
    }

    const int32_t count = o.phonemeScores && o.heardPhonemes ? o.phonemeCount : 0;
    // The boundaries are 2 x count, row 0 the starts and row 1 the ends.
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
        p.heard = o.heardPhonemes[k];
        p.score = o.phonemeScores[k];
        if (k < columns && o.userBoundaries) {
            p.userStartMs = o.userBoundaries[k];
            p.userEndMs = o.userBoundaries[columns + k];
        }
        if (k < columns && o.teacherBoundaries) {
            p.teacherStartMs = o.teacherBoundaries[k];
            p.teacherEndMs = o.teacherBoundaries[columns + k];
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
