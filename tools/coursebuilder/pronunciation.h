// What the teacher voice actually said, as the course stores it: the synthesiser's phoneme
// labels grouped into the item's words, split into syllables by the maximal-onset rule, with
// stress and times.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "labels.h"

namespace varnolt::coursebuilder {

class PronunciationError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One phoneme as said: code and its span in samples of the recording.
struct Phone {
    int code = 0;
    int64_t start = 0, end = 0;
    int stress = -1;  // vowels: 2 primary, 1 secondary, 0 none, -1 not known
};

// The phonemes of each word of the item, in order, pauses removed: the time of a pause between
// two words is shared half and half by the phonemes on either side, so the spans follow each
// other without gaps. wordCount is the number of words the item's text holds; labels whose
// word numbers do not give exactly that many words, an unknown mnemonic (code 0) or a word
// without phonemes raise PronunciationError.
std::vector<std::vector<Phone>> phonesByWord(const std::vector<speechgen::Label>& labels,
                                             size_t wordCount);

// The synthesiser's connected-speech marks that the phoneme table leaves out: a linking r
// ("r-", as in "mother is") is an r (-27); the glide mark ";" (as in "Maria") carries no sound
// of its own and becomes part of the phoneme before it. Other labels are left as they are.
void resolveLinkingMarks(std::vector<speechgen::Label>& labels);

// Word numbers for the labels of a sentence, where the synthesiser ran words together ("I am"
// said as one word): the spoken phonemes are aligned (least edit cost; a vowel for a vowel or
// a consonant for a consonant costs half) with each word said alone (isolated[w], the codes of
// word w), and every phoneme takes the word of the phoneme it is aligned with; an inserted one
// takes its neighbour's. Raises PronunciationError when a word ends up with no phoneme.
void realignWords(std::vector<speechgen::Label>& labels,
                  const std::vector<std::vector<int>>& isolated);

// Syllables of a word's phoneme codes by the maximal-onset rule: each vowel is a nucleus; of
// the consonants between two vowels the longest run before the second vowel that is a legal
// English onset opens its syllable, the rest closes the syllable before. Returns the index of
// the first phoneme of each syllable (the first is 0). A word without a vowel is one syllable.
std::vector<size_t> syllableStarts(const std::vector<int>& codes);

// Whether a run of consonant codes can open an English syllable.
bool legalOnset(const std::vector<int>& codes);

// The word's letters cut into count pieces for display ("coffee", 2 -> "cof", "fee"): cuts go
// before the consonant letters that open each vowel-letter group; a silent final "e" joins the
// piece before it. Always count non-empty pieces when the word has that many letters.
std::vector<std::string> letterSyllables(const std::string& word, size_t count);

struct SyllablePhone {
    int code = 0;
    int startMs = 0, stopMs = 0;
    int display = 1;  // 1 scored; 0 for the sounds the analysis never judges
};
struct SpokenSyllable {
    std::string name;
    int stress = 0;  // 1 the word's primary stress, else 0
    std::vector<SyllablePhone> phones;
};
struct SpokenWord {
    std::string text;
    std::vector<SpokenSyllable> syllables;
};

// The spoken words of an item. Times are in ms from the start of the first phoneme (the
// teacher's phoneme file uses the same clock), strictly increasing from phoneme to phoneme.
// words: the item's words as the learner sees them. When the item is one word and the
// synthesiser gave no stress at all, the stress falls on its first vowel.
std::vector<SpokenWord> spokenWords(const std::vector<std::vector<Phone>>& phones,
                                    const std::vector<std::string>& words, int sampleRate);

// The phoneme boundaries in ms of phonemes laid end to end (one more than the phonemes, first
// 0), each at least 1 ms after the one before.
std::vector<int> boundariesMs(const std::vector<Phone>& phones, int sampleRate);

}  // namespace varnolt::coursebuilder
