// Speed of the phonetic classification stages.
//
// Classifier: the whole-utterance run of the sentence analysis, 300 mel frames (3 s) of 40
// filters against the 35 candidate sounds with voicing and the silence penalty on, over a
// 46-plane model of simple deterministic values (the speed does not depend on the values).
//
// Phoneme search: a sentence of <frames> frames (300 is 3 s, 1000 is 10 s) whose 40 states get
// half the frames as sub-states, as the segmentation gives them; "heard" has every state in the
// ranking, "first unheard" leaves the first state out of it (its score is the missing rank in
// every frame), which makes the search work out every cell of the trellis.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include "bench_segmentation_cases.h"
#include "classifier.h"
#include "segmentation.h"

using namespace lumerise;

namespace {

constexpr int kClassifierFrames = 300;
constexpr int kMelFilters = 40;
constexpr int kModelPlanes = 46;

struct ClassifierSetup {
    Mat frames{kClassifierFrames, kMelFilters};
    Mat3D mean{kModelPlanes, kModelPlanes, kMelFilters};
    Mat3D var{kModelPlanes, kModelPlanes, kMelFilters};
    Mat3D weight{kModelPlanes, kModelPlanes, kMelFilters};
    IVec sounds{discSounds, kDiscSoundCount};
    Vec voicing{kClassifierFrames};
    Vec loudness{kClassifierFrames};

    ClassifierSetup() {
        for (int t = 0; t < kClassifierFrames; ++t) {
            for (int l = 0; l < kMelFilters; ++l) frames[t][l] = std::sin(0.37 * t + 0.91 * l);
            voicing[t] = std::cos(0.05 * t);
            loudness[t] = -40.0 + 35.0 * std::fabs(std::sin(0.02 * t));
        }
        for (int a = 0; a < kModelPlanes; ++a)
            for (int b = 0; b < kModelPlanes; ++b)
                for (int l = 0; l < kMelFilters; ++l) {
                    mean[a][b][l] = 0.1 * std::sin(a + 2.0 * b + 0.5 * l);
                    var[a][b][l] = 1.0 + 0.25 * ((a + b + l) % 4);
                    weight[a][b][l] = 0.5 * std::cos(1.3 * a - 0.7 * b + 0.2 * l);
                }
    }
};

void BM_ClassifierWholeUtterance(benchmark::State& state) {
    const ClassifierSetup s;
    int overall = 0;
    IVec choose(kClassifierFrames);
    IMat chooseMat(kClassifierFrames, kDiscSoundCount);
    for (auto _ : state) {
        voicedMelClasAll(s.frames, s.sounds, s.voicing, s.mean, s.var, s.weight, true, s.loudness,
                         overall, choose, chooseMat);
        benchmark::DoNotOptimize(overall);
        benchmark::DoNotOptimize(choose.data);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kClassifierFrames);
    state.SetLabel("300 frames, 35 sounds");
}
BENCHMARK(BM_ClassifierWholeUtterance)->Unit(benchmark::kMillisecond);

void BM_PhonemeSearch(benchmark::State& state) {
    const int frames = int(state.range(0));
    const bool firstUnheard = state.range(1) != 0;
    constexpr int kStates = 40;
    Mat scores(kStates + 1, frames);
    for (int s = 0; s <= kStates; ++s)
        for (int t = 0; t < frames; ++t)
            scores[s][t] = -1.0 - double((7 * s + 3 * t + (s * t) % 11) % 36);
    if (firstUnheard)
        for (int t = 0; t < frames; ++t) scores[0][t] = -kMissingRank;
    const int subStates = frames / 2;
    IVec subState(subStates);
    for (int j = 0; j < subStates; ++j) subState[j] = std::min(kStates, j * kStates / (subStates - 1));
    IVec path;
    for (auto _ : state) {
        benchmark::DoNotOptimize(searchSubStates(scores, subState, frames, SegmentParams(), path));
        benchmark::ClobberMemory();
    }
    state.SetLabel(firstUnheard ? "first unheard" : "heard");
}
BENCHMARK(BM_PhonemeSearch)
    ->Args({300, 0})
    ->Args({300, 1})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
