// The model trainer: synthesises labelled training speech with the training voices, prepares it
// with the engine's own front end, and estimates every model file the engine loads, for both
// genders, in this order: filters, features, voicing, means and discriminants, confusions,
// templates, one re-estimation pass with the engine's own segmentation, minimal-pair files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "generator.h"

namespace varnolt::trainer {

struct TrainOptions {
    std::string outDir;    // the model folder; files go under outDir/datafiles_dat/
    std::string wordList;  // one word a line, '#' comments
    uint64_t seed = 1;
    int jobs = 2;
    int maxWords = 0;                             // 0: every word of the list
    std::function<void(const std::string&)> log;  // progress lines (may be empty)
};

// One training voice of a gender's models: the voice, the range its formants are scaled by,
// the pitch it is moved to (a factor of its own), which words it says (every wordStride-th)
// and the take its variation is drawn for.
struct TrainingVoice {
    std::string voice;
    double formantLo = 1.0, formantHi = 1.0;
    double pitchTarget = 1.0;
    int wordStride = 1;
    int take = 0;
};
const std::vector<TrainingVoice>& plan(bool male);

// The voices the models are trained on (never the held-out evaluation voices).
const std::vector<std::string>& trainingVoices(bool male);

// One training utterance as the trainer makes it: the voice's speech widened by the acoustic
// variation (room, microphone, noise kinds, level, clipping, formant scaling), by seed.
// used, when given, receives the parameters it was made with.
speechgen::Utterance speakTrainingUtterance(const TrainingVoice& voice, const std::string& text,
                                            uint64_t seed,
                                            speechgen::UtteranceParams* used = nullptr);

// The same utterance without the acoustic variation: the plain variation the evaluation's
// recordings have (pitch, rate, level, noise floor, tilt), and for a copy moved into the other
// gender's register only its formant scaling and pitch. The vowel priors, reference formants,
// voicing and context templates are trained on these: a room's tail or a coloured microphone
// moves formants and voicing cues away from what the tracker and the voicing test must learn,
// and blurs the templates a consonant's score in a word is measured against.
speechgen::Utterance speakPlainUtterance(const TrainingVoice& voice, const std::string& text,
                                         uint64_t seed);

// Reads the word list: trimmed lines, comments and blank lines skipped, duplicates dropped
// (first kept). Raises std::runtime_error when the file cannot be read or holds no word.
std::vector<std::string> readWordList(const std::string& path);

// Trains and writes every model file. Raises std::runtime_error on failure.
void trainModels(const TrainOptions& options);

// The voices kept out of training and teaching, per gender's models (one of each family).
const std::vector<std::string>& heldOutVoices(bool male);

// Frame accuracy of the whole-inventory classifier of the models under modelsRoot (the folder
// holding datafiles_dat/) on held-out voices: every wordStride-th word of the list said by each
// held-out voice with the plain variation, cut by the engine's word detection, every frame
// scored against the state its labels give it (the trainer's own truth). Returns a Markdown
// report: per gender and per state code, frames and top-1 share with voicing off (as the
// evaluation runs it) and on (as the whole-word analysis runs it), and the top-3 share with
// voicing off (a consonant's score in a word counts its frames with its sound in the top three).
// The formant tracker's error on synthetic vowels of known formants (the ten reference vowels at
// three pitches per gender) with the utterance high-pass hpf44K2K at each corner (second-order
// Butterworth), the other models from modelsRoot. A Markdown table: median F1 and F2 error.
std::string highPassCornerReport(const std::string& modelsRoot, const std::vector<double>& corners,
                                 int jobs);

std::string heldOutFrameReport(const std::string& modelsRoot, const std::vector<std::string>& words,
                               uint64_t seed, int jobs, int wordStride,
                               const std::function<void(const std::string&)>& log);

}  // namespace varnolt::trainer
