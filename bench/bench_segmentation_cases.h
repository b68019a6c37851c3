// Benchmark cases of the phoneme segmentation, registered when this header is included (once) by
// a benchmark program.
//
// A 3 s sentence: 300 mel frames, a word string of 24 phonemes expanded into about 30 states,
// and a hand-made model set in the shapes the engine loads. The classifier's ranking is made so
// that each state's code leads most of the frames of its stretch, as in a clean recording.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "classifier.h"
#include "engine.h"
#include "segmentation.h"

namespace lumerise::bench_segmentation {

// Deterministic pseudo-random numbers (a linear congruential generator).
struct Lcg {
    std::uint32_t s = 12345u;
    std::uint32_t next() {
        s = s * 1664525u + 1013904223u;
        return s >> 8;
    }
};

struct SentenceCase {
    LumeriseEngine engine;
    PhonemeExpansion expansion;
    IVec codes;
    IMat refVowels;
    IVec formantCounts;
    IMat3D wordFormants;
    Vec relBounds;
    IMat soundChooseMat;
    Mat melFrames;
};

inline SentenceCase makeSentenceCase() {
    constexpr int kFrames = 300, kFilters = 40;
    SentenceCase c;
    Lcg rng;

    // Model data: stand-ins drawn from the classifier's sounds, unmarked penalties.
    Models& m = c.engine.models;
    m.fractMat = Mat(5, 36);
    for (int r = 0; r < 5; ++r)
        for (int col = 0; col < 36; ++col) m.fractMat[r][col] = 0.1 * ((r + col) % 10);
    std::vector<int> sounds;
    for (int s : discSounds) sounds.push_back(s <= 10 ? s : 10 - s);
    m.consConfsMat = IMat(36, 5);
    for (int r = 0; r < 36; ++r)
        for (int k = 0; k < 5; ++k) m.consConfsMat[r][k] = sounds[std::size_t((r * 7 + k * 3) % 35)];
    m.avgArray = Mat(46, kFilters);
    m.avgArrayCodes = IMat(46, kFilters);
    for (int r = 0; r < 46; ++r)
        for (int l = 0; l < kFilters; ++l) {
            m.avgArray[r][l] = ((r * 3 + l) % 13 - 6) * 0.5;
            m.avgArrayCodes[r][l] = r < 10 ? r + 1 : -(r - 9);
        }

    // "the cat sat on the mat, said Jane": consonants, vowels and one diphthong.
    const std::vector<int> word = {-19, 11, -5,  4, -3, -7, 4,  -3, 6, -24, -19, 11,
                                   -22, 4,  -3, -7, 3, -4, -12, 13, -24, -7, 2, -3};
    c.codes = IVec(word.data(), int(word.size()));
    c.refVowels = IMat(10, 2);
    for (int k = 0; k < 10; ++k) {
        c.refVowels[k][0] = 280 + 60 * k;
        c.refVowels[k][1] = 2300 - 130 * k;
    }
    int vowels = 0;
    for (int code : word) vowels += code > 0 ? 1 : 0;
    c.formantCounts = IVec(vowels, 12);
    c.wordFormants = IMat3D(2, 12, vowels);
    for (int v = 0; v < vowels; ++v)
        for (int t = 0; t < 12; ++t) {
            c.wordFormants[0][t][v] = 300 + 50 * ((v * 5 + t) % 9);
            c.wordFormants[1][t][v] = 2200 - 120 * ((v * 3 + t) % 9);
        }
    c.relBounds = Vec(int(word.size()) + 1);
    for (int i = 0; i <= int(word.size()); ++i) c.relBounds[i] = double(i) / double(word.size());

    expandPhonemeSequence(c.codes, c.refVowels, c.formantCounts, c.wordFormants, c.expansion);

    // Ranking: the state of the frame's stretch leads 80 % of the frames, the rest shuffled.
    const IVec& states = c.expansion.phonSymExpand;
    const int T = states.n;
    c.soundChooseMat = IMat(kFrames, 35);
    for (int t = 0; t < kFrames; ++t) {
        std::vector<int> row = sounds;
        for (int i = 34; i > 0; --i) std::swap(row[std::size_t(i)], row[rng.next() % std::uint32_t(i + 1)]);
        const int lead = states[std::min(T - 1, t * T / kFrames)];
        if (rng.next() % 10 < 8)
            for (int i = 0; i < 35; ++i)
                if (row[std::size_t(i)] == lead) std::swap(row[0], row[std::size_t(i)]);
        for (int i = 0; i < 35; ++i) c.soundChooseMat[t][i] = row[std::size_t(i)];
    }
    c.melFrames = Mat(kFrames, kFilters);
    for (int t = 0; t < kFrames; ++t)
        for (int l = 0; l < kFilters; ++l) c.melFrames[t][l] = double(rng.next() % 1000) * 0.01;
    return c;
}

// Expansion and Viterbi segmentation of the whole sentence, as the driver runs them.
inline void BM_SegmentSentence(benchmark::State& state) {
    const SentenceCase c = makeSentenceCase();
    IVec bounds;
    Mat distances;
    IMat labels;
    for (auto _ : state) {
        PhonemeExpansion e;
        expandPhonemeSequence(c.codes, c.refVowels, c.formantCounts, c.wordFormants, e);
        bounds = IVec(e.insertedFlags.n);
        viterbiMelPhonSplit(c.engine, e.phonSymExpand, c.soundChooseMat, c.melFrames, c.relBounds,
                            e.vowelChoiceMat, e.insertedFlags, e.onsetRemoved, bounds, distances,
                            labels);
        benchmark::DoNotOptimize(bounds.data);
    }
    state.counters["states"] = c.expansion.insertedFlags.n;
    state.counters["frames"] = c.melFrames.nrows;
}
BENCHMARK(BM_SegmentSentence)->Unit(benchmark::kMicrosecond);

// The trellis alone (the part that scales with frames x sub-states).
inline void BM_FillTrellis(benchmark::State& state) {
    const int frames = 300, subStates = int(state.range(0));
    Mat scores(subStates, frames);
    Lcg rng;
    for (int j = 0; j < subStates; ++j)
        for (int t = 0; t < frames; ++t) scores[j][t] = -double(rng.next() % 36 + 1);
    Mat3D trellis(frames, subStates, 3);
    for (auto _ : state) {
        fillTrtellis(subStates, scores, SegmentParams(), trellis);
        benchmark::DoNotOptimize(trellis.block());
    }
}
BENCHMARK(BM_FillTrellis)->Arg(150)->Arg(300)->Unit(benchmark::kMicrosecond);

}  // namespace lumerise::bench_segmentation
