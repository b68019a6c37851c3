// What a recording whose header lies costs varnolt-analyse's reader: a 0.1 s FLAC that claims
// ten minutes of eight channels at 176.4 kHz, refused when its data run out; then a genuine
// 20 s recording of the same shape, read, mixed down and resampled block by block.
//
// Counter peak_MB is the process's peak resident memory after the benchmark (it only grows, so
// the refusal comes first and its figure is its own).
#include <cmath>
#include <vector>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "hostile_recordings.h"
#include "recording.h"

namespace {

namespace fs = std::filesystem;

std::string folder() {
    static const std::string dir = [] {
        const fs::path p = fs::temp_directory_path() / "varnolt_bench_recording_limits";
        fs::create_directories(p);
        return p.string() + "/";
    }();
    return dir;
}

double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_RefuseTenMinuteClaim(benchmark::State& state) {
    const std::string path = folder() + "claims10min.flac";
    varnolt::tools::hostile::writeFlacClaiming(path, 176400, 8, 17640, 600ull * 176400);
    state.counters["file_KB"] = static_cast<double>(fs::file_size(path)) / 1024.0;
    bool refused = true;
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(varnolt::tools::readRecording(path));
            refused = false;
        } catch (const varnolt::tools::RecordingError&) {
        }
    }
    if (!refused) state.SkipWithError("the file was read");
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_RefuseTenMinuteClaim)->Unit(benchmark::kMillisecond);

void BM_ReadTwentySecondsOfEightChannels(benchmark::State& state) {
    const std::string path = folder() + "real20s.flac";
    varnolt::tools::hostile::writeFlacClaiming(path, 176400, 8, 20 * 176400, 20ull * 176400);
    for (auto _ : state) benchmark::DoNotOptimize(varnolt::tools::readRecording(path));
    state.counters["audio_s"] = benchmark::Counter(20.0 * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_ReadTwentySecondsOfEightChannels)->Unit(benchmark::kMillisecond);

// The resampler alone over ten seconds of a voice-like signal (a 150 Hz buzz with its
// harmonics), from the rates microphones and files commonly use to the analysis rate.
void BM_ResampleTenSeconds(benchmark::State& state) {
    const int from = static_cast<int>(state.range(0));
    std::vector<double> in(static_cast<size_t>(10 * from));
    for (size_t i = 0; i < in.size(); ++i) {
        const double t = static_cast<double>(i) / from;
        double v = 0.0;
        for (int h = 1; h <= 20; ++h) v += std::sin(2.0 * 3.141592653589793 * 150.0 * h * t) / h;
        in[i] = 0.3 * v;
    }
    for (auto _ : state) benchmark::DoNotOptimize(varnolt::tools::resample(in, from, 44100));
    state.counters["audio_s"] = benchmark::Counter(10.0 * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ResampleTenSeconds)->Arg(16000)->Arg(22050)->Arg(48000)->Arg(96000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
