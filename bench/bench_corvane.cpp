// The real-time processor on the longest recording the program takes (17 s at 44100 Hz, 16-bit):
// a voiced signal of eight harmonics whose pitch glides from 95 to 230 Hz and back, with low
// noise, through the program's path (Init, one AddSamples with everything, Flush) and through
// capture-sized blocks of 4096 samples.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "processor.h"

namespace {

constexpr double kRate = 44100.0;
constexpr double kSeconds = 17.0;

std::vector<int16_t> voicedRecording() {
    const auto n = static_cast<size_t>(kSeconds * kRate);
    std::vector<int16_t> s(n);
    uint32_t noise = 2024u;
    double phase = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double t = i / kRate;
        // Up and down once over the recording.
        const double hz = 95.0 + 135.0 * std::sin(std::numbers::pi * t / kSeconds);
        phase += 2.0 * std::numbers::pi * hz / kRate;
        double v = 0.0;
        for (int k = 1; k <= 8; ++k) v += 9000.0 / k * std::sin(k * phase);
        noise = noise * 1664525u + 1013904223u;
        v += static_cast<double>(static_cast<int32_t>(noise >> 16) - 32768) / 512.0;  // +-64
        s[i] = static_cast<int16_t>(std::fmax(-32768.0, std::fmin(32767.0, v)));
    }
    return s;
}

const std::vector<int16_t>& recording() {
    static const std::vector<int16_t> s = voicedRecording();
    return s;
}

void report(benchmark::State& state, const corvane::Corvane& p) {
    const auto n = static_cast<int64_t>(recording().size());
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["frames"] = p.framesComputed();
    state.counters["audio_s_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kSeconds, benchmark::Counter::kIsRate);
}

void BM_CorvaneWholeRecording(benchmark::State& state) {
    const auto& s = recording();
    corvane::Corvane p;
    for (auto _ : state) {
        p.Init(44100, static_cast<int32_t>(s.size()));
        p.AddSamples(s.data(), static_cast<int32_t>(s.size()));
        p.Flush();
        benchmark::DoNotOptimize(p.FrameValues());
        benchmark::ClobberMemory();
    }
    report(state, p);
}
BENCHMARK(BM_CorvaneWholeRecording)->Unit(benchmark::kMillisecond);

void BM_CorvaneCaptureBlocks(benchmark::State& state) {
    const auto& s = recording();
    const size_t block = 4096;
    corvane::Corvane p;
    for (auto _ : state) {
        p.Init(44100, static_cast<int32_t>(s.size()));
        for (size_t i = 0; i < s.size(); i += block)
            p.AddSamples(s.data() + i, static_cast<int32_t>(std::min(block, s.size() - i)));
        p.Flush();
        benchmark::DoNotOptimize(p.FrameValues());
        benchmark::ClobberMemory();
    }
    report(state, p);
}
BENCHMARK(BM_CorvaneCaptureBlocks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
