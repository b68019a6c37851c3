#include "phoneme_map.h"

#include <array>

namespace varnolt::speechgen {

namespace {

struct Entry {
    const char* mnemonic;
    int first;
    int second;          // 0 when the mnemonic stands for one code
    double firstShare;   // share of the segment for the first code when there are two
};

// The en-us spellings of the product's phoneme codes. The vowel spellings are the product's
// phoneme table; the consonants follow their IPA values. Entries marked "en-us usage" are
// spellings the en-us voice was seen to say in the words noted beside them; they need a place in
// the phoneme table.
//
// Two-code entries split the synthesiser's segment: an r-coloured vowel keeps 60 % for the
// vowel, a syllabic consonant gives its schwa 30 %.
constexpr std::array kTable = {
    // monophthongs
    Entry{"i:", 1, 0, 1.0},   Entry{"i", 1, 0, 1.0},
    Entry{"I", 2, 0, 1.0},    Entry{"I#", 2, 0, 1.0},   Entry{"I2", 2, 0, 1.0},
    Entry{"E", 3, 0, 1.0},
    Entry{"a", 4, 0, 1.0},    Entry{"aa", 4, 0, 1.0},
    Entry{"V", 5, 0, 1.0},
    Entry{"A:", 6, 0, 1.0},   Entry{"0", 6, 0, 1.0},
    Entry{"O:", 7, 0, 1.0},   Entry{"O2", 7, 0, 1.0},
    Entry{"U", 8, 0, 1.0},
    Entry{"u:", 9, 0, 1.0},
    Entry{"3:", 10, 0, 1.0},
    Entry{"@", 11, 0, 1.0},   Entry{"@-", 11, 0, 1.0},
    Entry{"@2", 11, 0, 1.0},  // en-us usage: "the" before a consonant
    Entry{"a#", 11, 0, 1.0},  // en-us usage: the reduced first vowel of "about", "away"
    Entry{"3", 12, 0, 1.0},
    // diphthongs
    Entry{"eI", 13, 0, 1.0},
    Entry{"aI", 14, 0, 1.0},  Entry{"aI3", 14, 0, 1.0}, Entry{"aI@", 14, 0, 1.0},
    Entry{"OI", 15, 0, 1.0},
    Entry{"oU", 16, 0, 1.0},
    Entry{"aU", 17, 0, 1.0},
    // r-coloured vowels: the vowel, then r
    Entry{"A@", 6, -27, 0.6},  Entry{"O@", 7, -27, 0.6},  Entry{"e@", 3, -27, 0.6},
    Entry{"U@", 8, -27, 0.6},
    Entry{"i@3", 1, -27, 0.6},  // en-us usage: "here", "year", "beard"
    Entry{"o@", 7, -27, 0.6},   // en-us usage: "four", "door" (AO R)
    // en-us usage: "million", "onion" say i@ as i then a schwa, without r
    Entry{"i@", 1, 11, 0.6},
    // syllabic consonants: a schwa, then the consonant
    Entry{"@L", 11, -31, 0.3}, Entry{"n-", 11, -24, 0.3},
    // consonants
    Entry{"p", -1, 0, 1.0},   Entry{"b", -2, 0, 1.0},
    Entry{"t", -3, 0, 1.0},   Entry{"t2", -3, 0, 1.0},  // en-us usage: "tower"
    Entry{"d", -4, 0, 1.0},
    Entry{"k", -5, 0, 1.0},   Entry{"g", -6, 0, 1.0},
    Entry{"s", -7, 0, 1.0},   Entry{"z", -8, 0, 1.0},
    Entry{"S", -9, 0, 1.0},   Entry{"Z", -10, 0, 1.0},
    Entry{"tS", -11, 0, 1.0}, Entry{"dZ", -12, 0, 1.0},
    Entry{"f", -13, 0, 1.0},  Entry{"v", -14, 0, 1.0},
    Entry{"w", -15, 0, 1.0},  Entry{"j", -16, 0, 1.0},
    Entry{"h", -17, 0, 1.0},
    Entry{"T", -18, 0, 1.0},  Entry{"D", -19, 0, 1.0},
    Entry{"t#", -20, 0, 1.0},  // the flap of "butter", "city"
    Entry{"m", -22, 0, 1.0},  Entry{"n", -24, 0, 1.0},  Entry{"N", -26, 0, 1.0},
    Entry{"r", -27, 0, 1.0},
    Entry{"l", -29, 0, 1.0},
    Entry{"?", -34, 0, 1.0},  // "button", "kitten"
};

bool isStressMark(char c) { return c == '\'' || c == ',' || c == '%' || c == '='; }

}  // namespace

std::string stripStress(std::string_view mnemonic) {
    size_t begin = 0, end = mnemonic.size();
    while (begin < end && isStressMark(mnemonic[begin])) ++begin;
    while (end > begin && isStressMark(mnemonic[end - 1])) --end;
    return std::string(mnemonic.substr(begin, end - begin));
}

std::optional<PhonemeMapping> mapMnemonic(std::string_view mnemonic) {
    const std::string bare = stripStress(mnemonic);
    if (bare.empty()) return std::nullopt;
    if (bare.front() == '_') return PhonemeMapping{{kSilenceCode}, 1.0, true};
    for (const Entry& e : kTable) {
        if (bare != e.mnemonic) continue;
        PhonemeMapping m;
        m.codes.push_back(e.first);
        if (e.second != 0) {
            m.codes.push_back(e.second);
            m.firstShare = e.firstShare;
        }
        return m;
    }
    return std::nullopt;
}

std::vector<std::string> knownMnemonics() {
    std::vector<std::string> out;
    for (const Entry& e : kTable) out.emplace_back(e.mnemonic);
    return out;
}

}  // namespace varnolt::speechgen
