#include "phoneme_codes.h"

#include <array>

namespace varnolt::tools {

namespace {

using enum PhonemeClass;

// `judged` is the engine's own rule, which the tools' figures must agree with: it leaves the
// stops (plain and aspirated), the flap, w and y after p t k, the glottal stop and the closure
// unjudged. Silence is no phoneme of a word, but the engine would judge it like any other code.
constexpr std::array kCodes = {
    PhonemeCode{1, "iː", Vowel, 1, true},
    PhonemeCode{2, "ɪ", Vowel, 2, true},
    PhonemeCode{3, "ɛ", Vowel, 3, true},
    PhonemeCode{4, "æ", Vowel, 4, true},
    PhonemeCode{5, "ʌ", Vowel, 5, true},
    PhonemeCode{6, "ɑ", Vowel, 6, true},
    PhonemeCode{7, "ɔ", Vowel, 7, true},
    PhonemeCode{8, "ʊ", Vowel, 8, true},
    PhonemeCode{9, "u", Vowel, 9, true},
    PhonemeCode{10, "ɝ", Vowel, 10, true},
    PhonemeCode{11, "ə", Vowel, 11, true},
    PhonemeCode{12, "ɚ", Vowel, 12, true},
    PhonemeCode{13, "eɪ", Diphthong, 13, true},
    PhonemeCode{14, "aɪ", Diphthong, 14, true},
    PhonemeCode{15, "ɔɪ", Diphthong, 15, true},
    PhonemeCode{16, "oʊ", Diphthong, 16, true},
    PhonemeCode{17, "aʊ", Diphthong, 17, true},
    PhonemeCode{-1, "p", Stop, -1, false},
    PhonemeCode{-2, "b", Stop, -2, false},
    PhonemeCode{-3, "t", Stop, -3, false},
    PhonemeCode{-4, "d", Stop, -4, false},
    PhonemeCode{-5, "k", Stop, -5, false},
    PhonemeCode{-6, "g", Stop, -6, false},
    PhonemeCode{-7, "s", Fricative, -7, true},
    PhonemeCode{-8, "z", Fricative, -8, true},
    PhonemeCode{-9, "ʃ", Fricative, -9, true},
    PhonemeCode{-10, "ʒ", Fricative, -10, true},
    PhonemeCode{-11, "tʃ", Affricate, -11, true},
    PhonemeCode{-12, "dʒ", Affricate, -12, true},
    PhonemeCode{-13, "f", Fricative, -13, true},
    PhonemeCode{-14, "v", Fricative, -14, true},
    PhonemeCode{-15, "w", Approximant, -15, true},
    PhonemeCode{-16, "j", Approximant, -16, true},
    PhonemeCode{-17, "h", Fricative, -17, true},
    PhonemeCode{-18, "θ", Fricative, -18, true},
    PhonemeCode{-19, "ð", Fricative, -19, true},
    // The flap is /t/ in "butter" but /d/ in "ladder": it is a variant of no single phoneme.
    PhonemeCode{-20, "ɾ", Flap, -20, false},
    PhonemeCode{-21, "pʰ", Stop, -1, false},
    PhonemeCode{-22, "m", Nasal, -22, true},
    PhonemeCode{-23, "tʰ", Stop, -3, false},
    PhonemeCode{-24, "n", Nasal, -24, true},
    PhonemeCode{-25, "kʰ", Stop, -5, false},
    PhonemeCode{-26, "ŋ", Nasal, -26, true},
    PhonemeCode{-27, "r", Approximant, -27, true},
    PhonemeCode{-28, "r̥", Approximant, -27, true},
    PhonemeCode{-29, "l", Approximant, -29, true},
    PhonemeCode{-30, "l̥", Approximant, -29, true},
    PhonemeCode{-31, "ɫ", Approximant, -29, true},
    PhonemeCode{-32, "ʍ", Approximant, -15, false},
    PhonemeCode{-33, "ç", Fricative, -16, false},
    PhonemeCode{-34, "ʔ", Stop, -34, false},
    PhonemeCode{-35, "closure", Closure, -35, false},
    PhonemeCode{-36, "silence", Silence, -36, true},
};

}  // namespace

std::span<const PhonemeCode> phonemeCodes() {
    return kCodes;
}

const PhonemeCode* phonemeCode(int code) {
    // Vowels sit at code - 1, consonants at 16 - code.
    if (code >= 1 && code <= 17) return &kCodes[static_cast<size_t>(code - 1)];
    if (code <= -1 && code >= -36) return &kCodes[static_cast<size_t>(16 - code)];
    return nullptr;
}

bool isVowelCode(int code) {
    const PhonemeCode* p = phonemeCode(code);
    return p && (p->kind == Vowel || p->kind == Diphthong);
}

int plainCode(int code) {
    const PhonemeCode* p = phonemeCode(code);
    return p ? p->plain : code;
}

bool judgedCode(int code) {
    const PhonemeCode* p = phonemeCode(code);
    return p && p->judged;
}

bool samePhoneme(int a, int b) {
    const int pa = plainCode(a), pb = plainCode(b);
    if (pa == pb) return true;
    const auto flapFor = [](int flap, int other) {
        return flap == -20 && (other == -3 || other == -4);
    };
    return flapFor(pa, pb) || flapFor(pb, pa);
}

}  // namespace varnolt::tools
