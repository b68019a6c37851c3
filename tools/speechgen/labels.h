// Phoneme labels from the synthesiser's phoneme events.
//
// Label file (one per utterance, text, '#' starts a comment line):
//
//   # varnolt-speechgen labels 1
//   # rate 44100
//   # start end code mnemonic
//   13494 15532 -9 S
//
// start and end are sample numbers in the WAV file (start included, end excluded, 0 = the
// file's first sample, so the 0.3 s padding is already added); code is the phoneme code
// (-36 for a pause of the synthesiser, 0 for a mnemonic the table does not know); mnemonic is
// what the synthesiser reported. Lines are in time order and do not overlap. A mnemonic that
// stands for two codes gives two lines with the same mnemonic. A phoneme the synthesiser gave
// no time (it happens: "sells" starts l and z at the same sample) keeps a line with start = end,
// so the phoneme sequence stays complete.
//
// Segment file: the synthesiser's own events as it reported them, before any resampling or
// padding: "sample milliseconds kind mnemonic", kind W (word start) or P (phoneme start),
// with the sample at the synthesiser's rate (given on a "# rate" line). A "# transcript" line
// holds the synthesiser's transcription with its stress marks (empty for phoneme input).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "espeak_voice.h"

namespace varnolt::speechgen {

struct Label {
    int64_t start = 0;
    int64_t end = 0;
    int code = 0;
    std::string mnemonic;
    int word = -1;    // index of the word the phoneme belongs to; -1 for pauses
    int stress = -1;  // vowels: 2 primary, 1 secondary, 0 unstressed; -1 not known
};

struct Labelling {
    std::vector<Label> labels;         // at the synthesiser's rate, no padding
    std::vector<std::string> unknown;  // mnemonics the table does not know, in order met
};

// The stress of every phoneme event (in event order, pauses included, -1 where none) read from
// the synthesiser's transcript; empty when the transcript's phonemes are not exactly the
// events' (then nothing is assumed about stress).
std::vector<int> stressOfEvents(const std::vector<SynthEvent>& events,
                                const std::string& transcript);

// Labels from the phoneme events; a phoneme ends where the next begins, the last at
// audioLength. Events past the end of the audio are clamped to it. Unknown mnemonics get code 0
// and are listed. stress (from stressOfEvents, may be empty) marks the vowels.
Labelling labelEvents(const std::vector<SynthEvent>& events, int64_t audioLength,
                      const std::vector<int>& stress = {});

// The context variants of the codes, inside each word: p t k are aspirated (-21 -23 -25) first
// in a word, or when they open a stressed syllable (only r l w j between them and the stressed
// vowel) and do not follow s; r l w j right after p t k are -28 -30 -32 -33; an l not followed
// by a vowel in its word is dark (-31).
void applyContextCodes(std::vector<Label>& labels);

// Labels moved to another rate and shifted by padding samples.
std::vector<Label> rescaleLabels(const std::vector<Label>& labels, int fromRate, int toRate,
                                 int64_t padding);

void writeLabels(std::ostream& out, const std::vector<Label>& labels, int rate);
void writeSegments(std::ostream& out, const std::vector<SynthEvent>& events, int rate,
                   const std::string& transcript);

}  // namespace varnolt::speechgen
