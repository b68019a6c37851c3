// Throughput of varnolt-analyse's batch path: reading each listed recording, the real-time
// processor and the engine's Analyse through the public C interfaces, and the JSON line, with the
// models loaded once. The model set is the engine's small test fixture; the recordings are
// synthetic utterances of 1, 3 and 10 s (two vowel syllables a second), each with a teacher word
// of the same length, written once as WAV files.
//
// Counters: audio_s is seconds of audio analysed per second of CPU time (its inverse is the time
// per second of audio); ok is the fraction of analyses that succeeded (a failed one stops early
// and costs less); recordings per second are reported as items.
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

#include "analyse_session.h"
#include "analyse_tool.h"
#include "batch_list.h"
#include "synth_vowel.h"
#include "testmodels.h"

namespace {

using varnolt::tools::AnalyseSession;
using varnolt::tools::BatchEntry;

// Swallows the JSON so only the work is timed.
class NullBuffer : public std::streambuf {
  protected:
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

void writeWav(const std::string& path, const std::vector<int16_t>& s, int rate, int channels) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f)
        throw std::runtime_error(std::string("cannot write ") + path + ": " + sf_strerror(nullptr));
    sf_write_short(f, s.data(), static_cast<sf_count_t>(s.size()));
    sf_close(f);
}

// An utterance of `syllables` syllables of 0.5 s: each a vowel of 0.3 s between 0.1 s of noise
// floor, with a falling pitch and natural cycle variation.
std::vector<int16_t> utterance(int syllables, uint32_t seed) {
    std::vector<lumerise::synth::VowelSpec> parts;
    for (int k = 0; k < syllables; ++k) {
        lumerise::synth::VowelSpec v;
        v.lead = v.tail = 0.1;
        v.voiced = 0.3;
        v.f0Start = 140.0 - k % 3;
        v.f0End = 115.0;
        v.jitter = 0.01;
        v.shimmer = 0.05;
        v.seed = seed * 100 + static_cast<uint32_t>(k);
        parts.push_back(v);
    }
    return lumerise::synth::synthSequence(parts);
}

// The teacher's word for such an utterance: per syllable the consonant, vowel and consonant of
// the fixture word "ship" over 0.5 s, with its formant, loudness and pitch tracks.
lumerise::TeacherWord teacherWord(int syllables) {
    const lumerise::TeacherWord ship = lumerise::sampleTeacherWord();
    lumerise::TeacherWord w;
    const int n = 3 * syllables;
    w.phoneme = lumerise::IMat(2, n + 1);
    const int codes[3] = {-9, 2, -1}, starts[3] = {0, 100, 400};
    for (int k = 0; k < n; ++k) {
        w.phoneme[0][k] = codes[k % 3];
        w.phoneme[1][k] = 500 * (k / 3) + starts[k % 3];
    }
    w.phoneme[0][n] = -100;
    w.phoneme[1][n] = 500 * syllables;
    w.formants = lumerise::IMat3D(2, 5, syllables);
    for (int p = 0; p < 2; ++p)
        for (int t = 0; t < 5; ++t)
            for (int v = 0; v < syllables; ++v) w.formants[p][t][v] = ship.formants[p][t][0];
    w.loud = lumerise::Vec(50 * syllables);
    for (int i = 0; i < w.loud.n; ++i) w.loud[i] = ship.loud[i % ship.loud.n];
    w.pitch = lumerise::Vec(250 * syllables);
    for (int i = 0; i < w.pitch.n; ++i) w.pitch[i] = ship.pitch[i % ship.pitch.n];
    return w;
}

constexpr int kRecordingsPerList = 4;

// The fixture folder, built once per process: models, and per length a teacher word, a list of
// recordings in the analysis format and one of 22050 Hz stereo copies (which the tool
// converts).
struct Fixture {
    lumerise::TempDir dir{"bench_analyse_batch"};
    varnolt::tools::ModelSettings models;

    Fixture() {
        lumerise::writeTestModels(dir.path());
        models.dataRoot = dir.path();
        models.outputDir = dir.path();
        for (int seconds : {1, 3, 10}) {
            const int syllables = 2 * seconds;
            const std::string key = "utt" + std::to_string(seconds);
            lumerise::writeTeacherWord(dir.path(), "Torvin", key, teacherWord(syllables),
                                       lumerise::WordFiles::Combined);
            std::string direct, converted;
            for (int k = 0; k < kRecordingsPerList; ++k) {
                const std::vector<int16_t> s = utterance(syllables, static_cast<uint32_t>(k + 1));
                const std::string name = key + "_" + std::to_string(k);
                writeWav(dir.path() + name + ".wav", s, 44100, 1);
                std::vector<int16_t> stereo;
                for (size_t i = 0; i < s.size(); i += 2) stereo.insert(stereo.end(), {s[i], s[i]});
                writeWav(dir.path() + name + "_22k.wav", stereo, 22050, 2);
                direct += name + ".wav\t" + key + "\n";
                converted += name + "_22k.wav\t" + key + "\n";
            }
            lumerise::writeTextFile(listPath(seconds, false), direct);
            lumerise::writeTextFile(listPath(seconds, true), converted);
        }
    }

    std::string listPath(int seconds, bool converted) const {
        return dir.path() + "list_" + std::to_string(seconds) + (converted ? "_22k" : "") + ".tsv";
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// Models loaded once, then every iteration analyses the whole list. Arguments: recording length
// in seconds, and 1 when the recordings need converting from 22050 Hz stereo.
void BM_AnalyseBatch(benchmark::State& state) {
    const int seconds = static_cast<int>(state.range(0));
    const bool converted = state.range(1) != 0;
    Fixture& f = fixture();
    const std::vector<BatchEntry> entries =
        varnolt::tools::readBatchList(f.listPath(seconds, converted));
    AnalyseSession session;
    std::string error;
    if (!session.loadModels(f.models, error)) {
        state.SkipWithError(("cannot load the test models: " + error).c_str());
        return;
    }
    std::ostringstream out;
    int64_t analysed = 0;
    for (auto _ : state) {
        out.str("");
        const bool allOk = varnolt::tools::runBatch(session, entries, out);
        benchmark::DoNotOptimize(allOk);
        // How many analyses ran through: a failed one (word detection, say) costs less.
        state.PauseTiming();
        for (size_t at = 0; (at = out.str().find("\"ok\":true", at)) != std::string::npos; ++at)
            ++analysed;
        state.ResumeTiming();
    }
    const double audioSeconds = static_cast<double>(seconds) * static_cast<double>(entries.size());
    state.counters["audio_s"] =
        benchmark::Counter(audioSeconds, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["ok"] = benchmark::Counter(
        static_cast<double>(analysed) / static_cast<double>(state.iterations() * entries.size()));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(entries.size()));
}
BENCHMARK(BM_AnalyseBatch)
    ->ArgNames({"seconds", "converted"})
    ->ArgsProduct({{1, 3, 10}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The whole command as a script runs it: arguments, model loading, the list of 3-s recordings.
void BM_ToolBatchCommand(benchmark::State& state) {
    Fixture& f = fixture();
    const std::vector<std::string> args{"--data",  f.models.dataRoot,   "--out", f.models.outputDir,
                                        "--batch", f.listPath(3, false)};
    NullBuffer sink;
    std::ostream out(&sink), err(&sink);
    for (auto _ : state) {
        const int status = varnolt::tools::runAnalyseTool(args, out, err);
        if (status == varnolt::tools::kExitUsage) {
            state.SkipWithError("the batch command refused its arguments");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kRecordingsPerList);
}
BENCHMARK(BM_ToolBatchCommand)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
