// A tiny but complete model set and teacher word files for tests: every file LoadModels reads,
// in the shapes the engine's stages expect, with simple deterministic values (no variance is 0).
#pragma once

#include <string>

#include "containers.h"

namespace lumerise {

// Writes the model set under dataRoot + "datafiles_dat/" (shared files, "Male/" and "Female/"),
// creating the folders. dataRoot ends in a separator. Shapes: filters 3 + 3 (hpf44K2K,
// hpfSilenceFilt), 11 + 11 and 3 + 3 (EarLoudness), HeadSetDiff 40, frictDiscDataMel 4 x 4 x 40,
// formants 10 x 2, avgArray 46 x 40 (+ codes), avgFreqsArrayFrict 40 x 4, kVoicFreq 128,
// kVoicAll 4, AllDiscDataMel 46 x 46 x 40, vowelDiscDataMel 100 x 40, ConsConfsMat 36 x 5,
// fractMat 5 x 36, shChDiscr 3, bv 40, ffth 8 x 21, ffthall 8, BAVect 84 x 3.
// Raises an EngineError naming the file when one cannot be written.
void writeTestModels(const std::string& dataRoot);

// The reference vowel formants written for one gender (the genders differ, so a test can tell
// which folder was read).
IMat testFormants(bool male);

// One teacher word: the phoneme matrix (codes ending in -100, then boundaries in ms), the
// formant tracks (2 planes: F1, F2; one row per time point, one column per vowel), loudness
// (one value per 10 ms) and pitch (one value per 2 ms).
struct TeacherWord {
    IMat phoneme;
    IMat3D formants;
    Vec loud;
    Vec pitch;
};

// "ship": three phonemes over 400 ms.
TeacherWord sampleTeacherWord();

enum class WordFiles { Separate, Combined, Both };

// Writes the word under dataRoot + "words_dat/" + voice + "/" as the separate files
// key_phoneme.dat, key_formants_2.dat, key_loud.dat and key_pitch.dat, as the combined file
// key_all.dat, or both.
void writeTeacherWord(const std::string& dataRoot, const std::string& voice,
                      const std::string& key, const TeacherWord& word, WordFiles files);

// The text of a combined word file for the word: the six-count header line and four sections.
std::string combinedWordText(const TeacherWord& word);

// Writes text to a file as it is (binary), creating the parent folders.
void writeTextFile(const std::string& path, const std::string& text);

// A fresh folder under the system's temporary folder, removed with everything in it when the
// object goes. path() ends in a separator.
class TempDir {
public:
    explicit TempDir(const std::string& tag = "lumerise");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace lumerise
