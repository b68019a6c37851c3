// The phoneme codes of the US accent, as the engine, the teacher word files and the content
// definitions use them, and what the tools need to know about each: its class, the phoneme it is
// a context variant of, and whether the engine judges it.
//
// Vowels are positive (1-12 monophthongs, 13-17 diphthongs), consonants negative (-1 .. -34),
// -35 the closure before a word-internal stop, -36 silence. -100 ends a word's list and, in
// results, means nothing was heard; it is no phoneme and not in the table.
#pragma once

#include <span>

namespace varnolt::tools {

inline constexpr int kNothingHeard = -100;

enum class PhonemeClass {
    Vowel,
    Diphthong,
    Stop,
    Fricative,
    Affricate,
    Nasal,
    Approximant,  // w, j, r and the l sounds
    Flap,
    Closure,
    Silence,
};

struct PhonemeCode {
    int code;
    const char* ipa;
    PhonemeClass kind;
    // The phoneme this code stands for in its context (aspirated stops, devoiced approximants,
    // dark l, w and y after p t k): two sayings are compared phoneme by phoneme on this code.
    // A code that is no variant of one phoneme is its own.
    int plain;
    bool judged;  // false: the engine always scores it 100, heard as expected, with no weight
};

// Every code, vowels from 1 up, then consonants from -1 down.
std::span<const PhonemeCode> phonemeCodes();

// The entry of a code, or nullptr for a number that is no phoneme code.
const PhonemeCode* phonemeCode(int code);

bool isVowelCode(int code);  // monophthongs and diphthongs
int plainCode(int code);     // the code itself for anything not in the table
bool judgedCode(int code);   // false for anything not in the table

// Whether two codes say the same phoneme: the same plain code, or the flap against /t/ or /d/
// (a speaker who says "butter" with t or "ladder" with d has said the teacher's flap).
bool samePhoneme(int a, int b);

}  // namespace varnolt::tools
