// Speed of voicing detection and word detection on a 3-s recording at 44100 Hz.
//
// The recording is a word spoken by espeak-ng ("water", then "sun" for the fricative start
// rule with its sound distance), padded with silence to 3 s over a -60 dBFS noise floor. Without
// espeak-ng a deterministic speech-like signal stands in: a 120 Hz harmonic series shaped by
// three resonances over 0.6 s (after 0.15 s of hiss), in the middle of the noise floor.
// The inputs are prepared once, as the analysis pipeline prepares them; only the detection
// calls are timed.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "engine.h"
#include "frontend.h"
#include "speech_fixture.h"
#include "voicing.h"
#include "worddetect.h"

using namespace lumerise;

namespace {

constexpr int kRate = 44100;
constexpr int kSamples = 3 * kRate;

std::vector<int16_t> syntheticWord() {
    std::vector<int16_t> s(kSamples);
    speech::Noise noise(11);
    const double floorRms = speech::dbfs(-60.0);
    const int hissStart = kRate, voiceStart = hissStart + kRate * 15 / 100, voiceEnd = voiceStart + kRate * 6 / 10;
    const double formants[3] = {700.0, 1200.0, 2600.0};
    for (int i = 0; i < kSamples; ++i) {
        double v = floorRms * noise.gaussian();
        if (i >= hissStart && i < voiceStart) v += 1500.0 * (noise.gaussian() - noise.gaussian());
        if (i >= voiceStart && i < voiceEnd) {
            const double t = double(i - voiceStart) / kRate;
            const double env = std::sin(std::numbers::pi * t / 0.6);
            for (int h = 1; h * 120.0 < 5000.0; ++h) {
                double gain = 0.0;
                for (double f : formants) {
                    const double d = (h * 120.0 - f) / 150.0;
                    gain += 1.0 / (1.0 + d * d);
                }
                v += 3000.0 * env * gain / h * std::sin(2 * std::numbers::pi * 120.0 * h * t);
            }
        }
        s[std::size_t(i)] = speech::toSample(v);
    }
    return s;
}

// The word centred in 3 s, or the synthetic stand-in.
std::vector<int16_t> recording(const char* word) {
    if (speech::espeakAvailable()) {
        speech::WordOptions o;
        o.padSeconds = 1.0;
        if (auto w = speech::paddedWord(word, o)) {
            std::vector<int16_t> s = w->samples;
            speech::Noise noise(5);
            while (s.size() < std::size_t(kSamples))
                s.push_back(speech::toSample(speech::dbfs(-60.0) * noise.gaussian()));
            s.resize(std::size_t(kSamples));
            return s;
        }
    }
    static bool told = false;
    if (!told) std::fprintf(stderr, "espeak-ng unavailable: timing a synthetic word\n");
    told = true;
    return syntheticWord();
}

struct Prepared {
    LumeriseEngine engine;
    speech::DetectionInput in;
    // Voicing inputs: the half-rate signal's spectrogram and the real-time values.
    int halfLength = 0;
    Mat spect;
    Vec energy;
};

Prepared& prepared(const char* word) {
    static std::vector<std::pair<std::string, Prepared*>> cache;
    for (auto& [w, p] : cache)
        if (w == word) return *p;
    auto* p = new Prepared;
    speech::setDetectionFilters(p->engine);
    Models& md = p->engine.models;
    md.voicFreqMean = Vec(128, -2.0);
    md.voicFreqVar = Vec(128, 1.5);
    md.voicFreqK = Vec(128);
    for (int j = 0; j < 128; ++j) md.voicFreqK[j] = j < 40 ? -1.0 : 0.5;
    const double M[] = {0.0, 0.3, 90.0, -3.0}, S[] = {0.2, 0.1, 30.0, 2.0}, K[] = {-1.0, 1.0, 0.1, -1.0};
    md.voicAllMean = Vec(M, 4);
    md.voicAllVar = Vec(S, 4);
    md.voicAllK = Vec(K, 4);
    md.avgArray = Mat(46, 40, 0.0);
    md.avgArrayCodes = IMat(46, 40);
    for (int r = 0; r < 46; ++r)
        for (int c = 0; c < 40; ++c) {
            md.avgArrayCodes[r][c] = r < 10 ? r + 1 : -(r - 9);
            md.avgArray[r][c] = 0.05 * (c - 20);
        }

    p->in = speech::prepareDetection(p->engine, recording(word));
    Vec half;
    decimate2(p->in.spNorm, false, half);
    p->halfLength = half.n;
    getSpect(half, p->spect);
    p->energy = Vec(p->spect.nrows);
    for (int f = 0; f < p->spect.nrows; ++f) {
        double e = 0.0;
        for (int j = 0; j < 128; ++j) e += p->spect[f][j] * p->spect[f][j];
        p->energy[f] = std::log(e / 128.0 + 1e-12);
        for (int j = 0; j < 128; ++j) p->spect[f][j] = std::log(p->spect[f][j] + 1e-9);
    }
    cache.emplace_back(word, p);
    return *p;
}

void BM_GetVoicingData(benchmark::State& state) {
    Prepared& p = prepared("water");
    const int C = std::min(p.in.frameValues.n, p.halfLength / 44);
    const Vec corr(p.in.frameValues, 0, C - 1);
    const IVec lags(p.in.frameLags, 0, C - 1);
    Vec out;
    for (auto _ : state) {
        getVoicingData(p.engine, p.halfLength, p.spect, corr, lags, p.energy, out);
        benchmark::DoNotOptimize(out.data);
    }
    state.counters["frames"] = p.spect.nrows;
}
BENCHMARK(BM_GetVoicingData)->Unit(benchmark::kMicrosecond);

// range(0): 0 = a word without a start rule ("water"), 1 = a fricative start with the sound
// distance ("sun").
void BM_WrdDtViterbi(benchmark::State& state) {
    const bool fricative = state.range(0) == 1;
    Prepared& p = prepared(fricative ? "sun" : "water");
    const std::vector<int> codeList = fricative ? std::vector<int>{-7, 5, -24} : std::vector<int>{-15, 6, -20, 12};
    const IVec codes(codeList.data(), int(codeList.size()));
    std::array<int, 2> word{}, voiced{}, pause{};
    Vec diag;
    Mat stay;
    if (!wrdDtViterbi(p.engine, p.in.loudness, p.in.frameValues, codes, true, p.in.x, word, voiced, pause, diag,
                      stay)) {
        state.SkipWithError("word detection failed on the benchmark recording");
        return;
    }
    for (auto _ : state) {
        wrdDtViterbi(p.engine, p.in.loudness, p.in.frameValues, codes, true, p.in.x, word, voiced, pause, diag, stay);
        benchmark::DoNotOptimize(word);
    }
    state.counters["frames"] = p.in.loudness.n;
}
BENCHMARK(BM_WrdDtViterbi)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
