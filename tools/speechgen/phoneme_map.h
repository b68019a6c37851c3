// The espeak-ng (en-us) phoneme mnemonics and the phoneme codes they stand for.
//
// One table (phoneme_map.cpp) holds every spelling this generator accepts. A mnemonic names one
// code (a vowel, a diphthong, an affricate, a consonant) or two in sequence (an r-coloured vowel
// is the vowel then r; a syllabic consonant is a schwa then the consonant). Any mnemonic that
// starts with '_' is a pause. Stress and length marks written before or after a mnemonic
// (' , % =) are not part of it. A mnemonic that is not in the table is reported as unknown:
// nothing is ever guessed from its spelling.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "phoneme_codes.h"

namespace varnolt::speechgen {

inline constexpr int kSilenceCode = -36;

struct PhonemeMapping {
    std::vector<int> codes;  // one or two phoneme codes; {kSilenceCode} for a pause
    // Share of the segment given to the first code when there are two (the rest goes to the
    // second); 1 for a single code.
    double firstShare = 1.0;
    bool pause = false;
};

// The mapping of a mnemonic, or nothing when the mnemonic is unknown.
std::optional<PhonemeMapping> mapMnemonic(std::string_view mnemonic);

// The mnemonic without stress marks around it.
std::string stripStress(std::string_view mnemonic);

// Every mnemonic the table holds (pauses not included), in table order.
std::vector<std::string> knownMnemonics();

// Whether a code is a vowel (1..17), from the shared code table.
using varnolt::tools::isVowelCode;

}  // namespace varnolt::speechgen
