// Speech from the espeak-ng library, with the phoneme events that say where each phoneme starts.
//
// The library keeps state from one utterance to the next (the phase of its voice source, its
// echo buffer), so the same text said twice in one process comes out different. To make every
// utterance depend only on its own text and settings, the library is initialised once and each
// utterance is synthesised in a child process forked from that initialised state; the child
// sends the samples and events back through a pipe. The forking process is a small helper, not
// the caller (speech_helper.h).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace varnolt::speechgen {

class SynthError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct SynthSettings {
    std::string voice = "en-us";  // a voice name with an optional variant: en-us+f3
    int rate = 175;               // words per minute, 80..450
    int pitch = 50;               // base pitch, 0..100
    int range = 50;               // pitch range, 0..100
    int volume = 100;             // 0..200
};

enum class EventKind { Word, Phoneme };

struct SynthEvent {
    EventKind kind = EventKind::Phoneme;
    int64_t sample = 0;      // at the synthesiser's rate, from its first sample
    int milliseconds = 0;    // the synthesiser's own time stamp
    std::string mnemonic;    // phoneme events only
};

enum class Gender { Unknown, Male, Female };

struct SynthOutput {
    int sampleRate = 0;
    Gender gender = Gender::Unknown;
    std::vector<int16_t> samples;
    std::vector<SynthEvent> events;  // in the order the synthesiser reported them
    // The synthesiser's own transcription of the text in its mnemonics, with stress marks
    // (' primary, , secondary) before stressed vowels; empty for phoneme input ([[ ]]), which
    // it does not transcribe.
    std::string transcript;
};

// Whether the library and its data can be used here (initialises it on first use).
bool espeakAvailable();

// Says text (UTF-8; text inside [[ ]] is read as espeak phoneme input). Raises SynthError when
// the library is unusable, the voice is unknown or the synthesis fails.
SynthOutput synthesise(const std::string& text, const SynthSettings& settings);

}  // namespace varnolt::speechgen
