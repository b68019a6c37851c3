// Speed of pitch tracking over a 3-s utterance: the real-time candidates of a synthetic vowel
// sequence are computed once; the benchmark times the tracker alone (vowel runs, search,
// completion, smoothing) and, for scale, the candidate matrices.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "pitch.h"
#include "processor.h"
#include "synth_vowel.h"

using namespace lumerise;
using namespace lumerise::synth;

namespace {

struct Utterance {
    Vec candidates;
    IVec codes, bounds;
    int vowels = 0;
};

// Four vowels with pauses between them, 3 s in all; each vowel is one vowel phoneme between
// two consonants.
const Utterance& utterance() {
    static const Utterance u = [] {
        std::vector<VowelSpec> specs;
        const double f0[4][2] = {{110, 140}, {135, 120}, {125, 95}, {100, 105}};
        const std::vector<Formant>* q[4] = {&kVowelA, &kVowelI, &kVowelU, &kVowelA};
        for (int i = 0; i < 4; ++i) {
            VowelSpec v;
            v.f0Start = f0[i][0];
            v.f0End = f0[i][1];
            v.voiced = 0.45;
            v.lead = 0.15;
            v.tail = 0.15;
            v.formants = *q[i];
            v.jitter = 0.005;
            v.shimmer = 0.03;
            v.seed = uint32_t(i + 1);
            specs.push_back(v);
        }
        std::vector<size_t> starts;
        std::vector<int16_t> s = synthSequence(specs, &starts);
        s.resize(size_t(3.0 * kSynthRate), 0);  // 3 s

        corvane::Corvane cv;
        cv.Init(44100, int32_t(s.size()));
        cv.AddSamples(s.data(), int32_t(s.size()));
        cv.Flush();

        Utterance out;
        out.candidates = Vec(cv.Candidates(), 6 * cv.FrameCount());
        // A consonant, then per vowel the vowel and the consonant after it; boundaries at
        // 22050 Hz, the vowel 20 ms into its voicing and 35 ms short of its end.
        std::vector<int> codes = {-1}, bounds = {0};
        for (size_t i = 0; i < specs.size(); ++i) {
            const double voicing = starts[i] / kSynthRate + specs[i].lead;  // seconds
            codes.insert(codes.end(), {1, -1});
            bounds.push_back(int((voicing + 0.02) * 22050));
            bounds.push_back(int((voicing + specs[i].voiced - 0.035) * 22050));
        }
        bounds.push_back(int(3.0 * 22050));
        out.codes = IVec(codes.data(), int(codes.size()));
        out.bounds = IVec(bounds.data(), int(bounds.size()));
        out.vowels = int(specs.size());
        return out;
    }();
    return u;
}

void BM_TrackPitch3s(benchmark::State& state) {
    const Utterance& u = utterance();
    Mat values;
    IMat lags;
    candidateMatrices(u.candidates, true, values, lags);
    Vec hz;
    for (auto _ : state) {
        trackPitch(values, lags, u.codes, u.bounds, hz);
        benchmark::DoNotOptimize(hz.data);
    }
    state.counters["frames"] = hz.n;
}
BENCHMARK(BM_TrackPitch3s)->Unit(benchmark::kMicrosecond);

void BM_CandidateMatrices3s(benchmark::State& state) {
    const Utterance& u = utterance();
    Mat values;
    IMat lags;
    for (auto _ : state) {
        candidateMatrices(u.candidates, true, values, lags);
        benchmark::DoNotOptimize(values.rows);
    }
}
BENCHMARK(BM_CandidateMatrices3s)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
