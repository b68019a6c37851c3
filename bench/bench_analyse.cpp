// Speed of one whole analysis (the pipeline behind Analyse) on utterances of about 1, 3 and
// 10 s at 44100 Hz.
//
// The utterances are spoken by espeak-ng and padded with 0.25 s of silence over a -60 dBFS
// noise floor; without espeak-ng a deterministic voiced stand-in is used (a 120 Hz harmonic
// series with vowel-like resonances, interrupted by short hiss bursts). The model set is the
// tests' tiny set and the teacher files are written by the benchmark into a temporary folder,
// one per utterance, with about 12 phonemes per second. The real-time processor runs once per
// utterance outside the timing; only the analysis is timed. The counter us_per_audio_s is the
// analysis time per second of audio.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "engine.h"
#include "processor.h"
#include "speech_fixture.h"
#include "testmodels.h"
#include "bench_teacher_word.h"
// The bench target does not compile the tests' model writer; it is taken in here whole.

using namespace lumerise;
using lumerise::bench::teacherFor;

namespace {

constexpr int kRate = speech::kRate;

struct Utterance {
    const char* key;
    const char* text;
    double fallbackSeconds;  // length of the stand-in without espeak-ng
};
const Utterance kUtterances[] = {
    {"ship", "ship", 0.6},
    {"harbour", "The old ship sailed across the quiet harbour.", 2.5},
    {"story",
     "The old ship sailed across the quiet harbour at dawn, while the fishermen mended their "
     "nets on the stone wall and the gulls circled above the boats in the cold morning wind.",
     9.5},
};

// A voiced stand-in of the given length, padded like the spoken words.
std::vector<int16_t> standIn(double seconds) {
    const int pad = kRate / 4, n = int(seconds * kRate);
    std::vector<int16_t> s(std::size_t(n + 2 * pad));
    speech::Noise noise(5);
    const double floorRms = speech::dbfs(-60.0);
    const double formantSets[3][2] = {{700, 1200}, {300, 2200}, {500, 900}};
    for (std::size_t i = 0; i < s.size(); ++i) {
        double v = floorRms * noise.gaussian();
        const int k = int(i) - pad;
        if (k >= 0 && k < n) {
            const double t = double(k) / kRate;
            const int syllable = k / (kRate / 5);
            const double inSyl = double(k % (kRate / 5)) / (kRate / 5);
            if (inSyl < 0.2) {
                v += 1500.0 * noise.gaussian();
            } else {
                const double* f = formantSets[syllable % 3];
                const double env = std::sin(std::numbers::pi * (inSyl - 0.2) / 0.8);
                for (int h = 1; h * 120.0 < 5000.0; ++h) {
                    double gain = 0.0;
                    for (int j = 0; j < 2; ++j) {
                        const double d = (h * 120.0 - f[j]) / 150.0;
                        gain += 1.0 / (1.0 + d * d);
                    }
                    v += 2500.0 * env * gain / h * std::sin(2 * std::numbers::pi * 120.0 * h * t);
                }
            }
        }
        s[i] = speech::toSample(v);
    }
    return s;
}

struct Prepared {
    AnalysisInput input;
    double audioSeconds = 0.0;
};

struct Fixture {
    std::unique_ptr<TempDir> dir;
    LumeriseEngine engine;
    std::vector<Prepared> utterances;
    std::string problem;

    Fixture() {
        dir = std::make_unique<TempDir>("lumerise_bench_analyse");
        writeTestModels(dir->path());
        if (!engine.LoadModels(dir->path().c_str(), true, "Torvin")) {
            problem = engine.lastError;
            return;
        }
        // The tiny set's ear filters are arbitrary; detection needs ones that pass speech.
        speech::setDetectionFilters(engine);
        const bool spoken = speech::espeakAvailable();
        for (const Utterance& u : kUtterances) {
            std::vector<int16_t> s;
            double speechSeconds = u.fallbackSeconds;
            if (spoken) {
                speech::WordOptions o;
                o.padSeconds = 0.25;
                if (auto w = speech::paddedWord(u.text, o)) {
                    s = w->samples;
                    speechSeconds = double(w->end - w->start) / kRate;
                }
            }
            if (s.empty()) s = standIn(u.fallbackSeconds);
            writeTeacherWord(dir->path(), "Torvin", u.key, teacherFor(speechSeconds), WordFiles::Both);

            Prepared p;
            corvane::Corvane rt;
            const auto count = static_cast<int32_t>(s.size());
            rt.Init(kRate, count);
            rt.AddSamples(s.data(), count);
            rt.Flush();
            const int C = rt.FrameCount();
            p.input.samples = Vec(int(s.size()));
            for (std::size_t i = 0; i < s.size(); ++i) p.input.samples[int(i)] = s[i];
            p.input.wordKey = u.key;
            p.input.frameValues = Vec(rt.FrameValues(), C);
            p.input.frameLags = IVec(rt.FrameLags(), C);
            p.input.candidates = Vec(rt.Candidates(), 6 * C);
            p.audioSeconds = double(s.size()) / kRate;
            utterances.push_back(std::move(p));
        }
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_Analyse(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.problem.empty()) {
        state.SkipWithError(f.problem.c_str());
        return;
    }
    const Prepared& p = f.utterances[std::size_t(state.range(0))];
    if (!f.engine.runAnalysis(p.input, PairLesson{})) {
        const std::string text = "analysis failed: " + f.engine.result.message;
        state.SkipWithError(text.c_str());
        return;
    }
    for (auto _ : state) {
        const bool ok = f.engine.runAnalysis(p.input, PairLesson{});
        benchmark::DoNotOptimize(ok);
    }
    state.counters["audio_s"] = p.audioSeconds;
    state.counters["phonemes"] = f.engine.result.phonScores.n;
    // Analysis time per second of audio, in microseconds.
    state.counters["us_per_audio_s"] = benchmark::Counter(
        p.audioSeconds * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Analyse)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
