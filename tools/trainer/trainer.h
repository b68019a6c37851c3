// The model trainer: synthesises labelled training speech with the training voices, prepares it
// with the engine's own front end, and estimates every model file the engine loads, for both
// genders, in this order: filters, features, voicing, means and discriminants, confusions,
// templates, one re-estimation pass with the engine's own segmentation, minimal-pair files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace varnolt::trainer {

struct TrainOptions {
    std::string outDir;    // the model folder; files go under outDir/datafiles_dat/
    std::string wordList;  // one word a line, '#' comments
    uint64_t seed = 1;
    int jobs = 2;
    int maxWords = 0;                             // 0: every word of the list
    std::function<void(const std::string&)> log;  // progress lines (may be empty)
};

// The voices the models are trained on (never the held-out evaluation voices).
const std::vector<std::string>& trainingVoices(bool male);

// Reads the word list: trimmed lines, comments and blank lines skipped, duplicates dropped
// (first kept). Raises std::runtime_error when the file cannot be read or holds no word.
std::vector<std::string> readWordList(const std::string& path);

// Trains and writes every model file. Raises std::runtime_error on failure.
void trainModels(const TrainOptions& options);

}  // namespace varnolt::trainer
