// Speed of the trainer's steps that run once per utterance or once per model set: preparing a
// training word with the engine's front end and word detection (run for every utterance, twice),
// the pair discriminants of the whole inventory (once per gender and pass) and the fit of the
// minimal-pair files. The word is synthesised once, outside the measurement.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "engine.h"
#include "generator.h"
#include "model_files.h"
#include "pair_files.h"
#include "utterance.h"

using namespace varnolt::trainer;

namespace {

const std::string kModels = VARNOLT_COMMITTED_MODELS;

struct Word {
    std::vector<int16_t> pcm;
    std::vector<PhoneLabel> labels;
};

const Word& seashell() {
    static const Word w = [] {
        using namespace varnolt::speechgen;
        Options o;
        const Utterance u = makeUtterance("seashell", drawParams(1, "en-us", "seashell", 0, o), o);
        Word out;
        out.pcm = u.pcm;
        for (const Label& l : u.labels) out.labels.push_back({l.start, l.end, l.code});
        return out;
    }();
    return w;
}

// A fixed, spread-out value for index i (no random source, so runs compare).
double spread(long long i) { return std::sin(0.7 * double(i)) + 0.5 * std::sin(0.13 * double(i)); }

void BM_TrainerPrepareWord(benchmark::State& state) {
    lumerise::LumeriseEngine e;
    if (!e.LoadModels(kModels.c_str(), true, "Torvin")) {
        state.SkipWithError("cannot load the committed models");
        return;
    }
    const Word& w = seashell();
    const Cut cut = state.range(0) ? Cut::WordDetection : Cut::Labels;
    for (auto _ : state) {
        const Prepared p = prepareUtterance(e, w.pcm, w.labels, true, cut);
        benchmark::DoNotOptimize(p.mel8.nrows);
    }
}
BENCHMARK(BM_TrainerPrepareWord)->Arg(0)->Arg(1)->ArgNames({"detect"})->Unit(benchmark::kMillisecond);

void BM_TrainerPairDiscriminants(benchmark::State& state) {
    constexpr int kClasses = 46, kDims = 40;
    std::vector<ClassScatter> classes(kClasses, ClassScatter(kDims));
    long long k = 0;
    for (int c = 0; c < kClasses; ++c)
        for (int n = 0; n < 200; ++n) {
            double x[kDims];
            for (int d = 0; d < kDims; ++d) x[d] = 0.1 * c + spread(++k);
            classes[size_t(c)].add(x);
        }
    for (auto _ : state) {
        const PairModel m = pairCovarianceDiscriminants(classes, kDims - 1, 10, 0.3);
        benchmark::DoNotOptimize(m.k.v.data());
    }
}
BENCHMARK(BM_TrainerPairDiscriminants)->Unit(benchmark::kMillisecond);

void BM_TrainerFitPairFiles(benchmark::State& state) {
    std::vector<std::array<double, 3>> ship, chip;
    std::vector<std::vector<double>> fin, thin;
    long long k = 0;
    for (int i = 0; i < 160; ++i) {
        ship.push_back({600 + 100 * spread(++k), 5000 + 900 * spread(++k), 0.1 + 0.03 * spread(++k)});
        chip.push_back({300 + 100 * spread(++k), 3000 + 900 * spread(++k), 0.2 + 0.03 * spread(++k)});
        std::vector<double> f(size_t(kFfthBands * kFfthLevels)), th(f.size());
        for (size_t j = 0; j < f.size(); ++j) {
            f[j] = spread(++k);
            th[j] = 0.3 + spread(++k);
        }
        fin.push_back(std::move(f));
        thin.push_back(std::move(th));
    }
    for (auto _ : state) {
        const PairFiles p = fitPairFiles(ship, chip, fin, thin);
        benchmark::DoNotOptimize(p.ffthRight);
    }
}
BENCHMARK(BM_TrainerFitPairFiles)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
