// The model files of two minimal-pair contrast tests, fitted to words said by the training
// voices instead of set by hand: shChDiscr ("ship" or "chip": where the burst lies, how long the
// unvoiced onset lasts, how loud its envelope peaks) and ffth / ffthall ("fin" or "thin": the
// shape of the frication spectrum in eight bands from 2 to 16 kHz). The features are measured
// from each word exactly as the engine's contrast tests measure them, on the cut and voiced
// stretch the engine's word detection gives.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model_files.h"
#include "utterance.h"

namespace lumerise {
class LumeriseEngine;
}

namespace varnolt::trainer {

// Burst position, unvoiced length and envelope peak of a word's onset (the "ship"/"chip"
// test's three numbers); nothing when the word is too short to measure.
std::optional<std::array<double, 3>> shChFeatures(const Prepared& p);

// The frication spectrum of a word's unvoiced onset as the "fin"/"thin" test sees it: eight
// bands of 21 smoothed, centred 100 Hz levels (band i starts at level 20 (i + 1) - 11);
// nothing when there is no onset to measure.
constexpr int kFfthBands = 8, kFfthLevels = 21;
std::optional<std::vector<double>> ffthLevels(const lumerise::LumeriseEngine& engine,
                                              const Prepared& p);

struct PairFiles {
    std::vector<double> shChMean, shChVar, shChK;
    Table ffthMean, ffthVar, ffthK;  // 8 x 21
    std::vector<double> ffthallMean, ffthallVar, ffthallK;
    // Share of the training words each test hears right with the fitted files (both words
    // weighted alike), and how many words it had.
    double shChRight = 0.0, ffthRight = 0.0;
    int shChWords = 0, ffthWords = 0;
};

// Fits the files: per test the class means' midpoint, the pooled standard deviation and the
// standardised difference of the means as direction (pointing to the word the test's positive
// side stands for), then the threshold along that direction that hears most words right.
// first/second: the features of words with the lesson's first and second sound.
PairFiles fitPairFiles(const std::vector<std::array<double, 3>>& ship,
                       const std::vector<std::array<double, 3>>& chip,
                       const std::vector<std::vector<double>>& fin,
                       const std::vector<std::vector<double>>& thin);

// The bars the engine's two tests give with the files (0 towards the first word, 1 towards the
// second), before clipping.
double shChBar(const PairFiles& f, const std::array<double, 3>& x);
double ffthBar(const PairFiles& f, const std::vector<double>& levels);

// The words the files are fitted to: onsets ʃ against tʃ, f against θ.
const std::vector<std::string>& shWords();
const std::vector<std::string>& chWords();
const std::vector<std::string>& fWords();
const std::vector<std::string>& thWords();

// Measures the words said by every training voice of both genders (plain and varied copies),
// with the models under modelsRoot (the folder holding datafiles_dat/), fits the files and
// writes them into modelsRoot/datafiles_dat/. Returns a short Markdown report.
std::string trainPairFiles(const std::string& modelsRoot, uint64_t seed, int jobs,
                           const std::function<void(const std::string&)>& log);

}  // namespace varnolt::trainer
