/*
 * Synthesises text with the espeak-ng library in a child process and rebuilds the result in the
 * caller. synthesise checks that the library initialises, asks runSpeech to run the Espeak engine,
 * and parses the reply with Reader. In the child, sayWithEspeak points the callback globals at
 * local vectors, selects and checks the voice, and sets the parameters. It then synthesises
 * synchronously so that collect gathers the samples and events, and writes the result with Writer.
 * Both sides must agree on the field order: a status, then either a message or the rate, gender,
 * samples, events and transcript.
 */
#include "espeak_voice.h"

#include <espeak-ng/speak_lib.h>

#include <cstring>
#include <mutex>

#include "child_process.h"
#include "speech_helper.h"

namespace varnolt::speechgen {

namespace {

int g_rate = 0;  // the library's sample rate after initialisation; -1 when it failed

// What the synthesis callback collects (in the child only).
std::vector<int16_t>* g_samples = nullptr;
std::vector<SynthEvent>* g_events = nullptr;

// The library calls this during espeak_Synth, so g_samples and g_events must point at live vectors
// first. Only phoneme and word events are kept. The mnemonic is measured with strnlen bounded by
// the field's size, so a name that fills the field without a terminator is cut at its end.
// Returning 0 lets the synthesis continue.
int collect(short* wav, int count, espeak_EVENT* events) {
    if (wav && count > 0) g_samples->insert(g_samples->end(), wav, wav + count);
    for (espeak_EVENT* e = events; e && e->type != espeakEVENT_LIST_TERMINATED; ++e) {
        if (e->type != espeakEVENT_PHONEME && e->type != espeakEVENT_WORD) continue;
        SynthEvent ev;
        ev.kind = e->type == espeakEVENT_WORD ? EventKind::Word : EventKind::Phoneme;
        ev.sample = e->sample;
        ev.milliseconds = e->audio_position;
        if (ev.kind == EventKind::Phoneme)
            ev.mnemonic.assign(e->id.string, strnlen(e->id.string, sizeof e->id.string));
        g_events->push_back(std::move(ev));
    }
    return 0;
}

void initialise() {
    static std::once_flag once;
    // call_once runs the initialisation once per process, so later children start from an already
    // initialised library; a non-positive rate becomes -1, so espeakAvailable's test g_rate > 0
    // fails and no retry is made.
    std::call_once(once, [] {
        // Phoneme events carry the phoneme's mnemonic (not its IPA name) in id.string.
        g_rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr,
                                   espeakINITIALIZE_PHONEME_EVENTS);
        if (g_rate <= 0) g_rate = -1;
    });
}

// Byte stream between the child and the parent.
class Writer {
  public:
    explicit Writer(int fd) : fd_(fd) {}
    template <class T>
    void put(const T& v) { bytes(&v, sizeof v); }
    // Bytes are appended in host layout with no framing beyond the fields themselves, so Writer
    // and Reader must agree field by field; nothing is sent until flush.
    void bytes(const void* data, size_t n) {
        buffer_.append(static_cast<const char*>(data), n);
    }
    bool flush() { return varnolt::tools::writeAll(fd_, buffer_.data(), buffer_.size()); }

  private:
    int fd_;
    std::string buffer_;
};

class Reader {
  public:
    explicit Reader(const std::string& data) : data_(data) {}
    template <class T>
    T get() {
        T v{};
        bytes(&v, sizeof v);
        return v;
    }
    void bytes(void* out, size_t n) {
        // Written as n > size - pos so that the check cannot overflow; pos never exceeds the size,
        // so the subtraction never wraps, and any read past the end raises.
        if (n > data_.size() - pos_) throw SynthError("speech synthesis: the child's reply is cut short");
        std::memcpy(out, data_.data() + pos_, n);
        pos_ += n;
    }

  private:
    // Only a reference is held, so the string must outlive the Reader; synthesise passes run.out,
    // which lives for the whole parse.
    const std::string& data_;
    size_t pos_ = 0;
};

// A failure the parent reports as the error message; the child itself ends normally.
int childFail(Writer& w, const std::string& message) {
    // Status 1 followed by a length-prefixed message; the child returns 0, so the run counts as
    // successful and synthesise raises this message instead of a generic process failure.
    w.put<int32_t>(1);
    w.put<uint32_t>(static_cast<uint32_t>(message.size()));
    w.bytes(message.data(), message.size());
    w.flush();
    return 0;
}

// The gender a voice name implies, for variants whose data leaves it open (f1..f5 and m1..m8
// follow this naming). espeak-ng's base voices (no variant) speak with its male voice source.
Gender genderFromName(const std::string& voice) {
    const size_t plus = voice.find('+');
    // For example "en-us" has no '+' and gives Male, "en-us+f3" gives Female, and "en-us+" or
    // "en-us+x" give Unknown.
    if (plus == std::string::npos) return Gender::Male;
    if (plus + 1 >= voice.size()) return Gender::Unknown;
    const char c = voice[plus + 1];
    if (c == 'f') return Gender::Female;
    if (c == 'm') return Gender::Male;
    return Gender::Unknown;
}

}  // namespace

bool espeakAvailable() {
    initialise();
    return g_rate > 0;
}

bool prepareEspeak() {
    return espeakAvailable();
}

int sayWithEspeak(int fd, const std::string& text, const SynthSettings& s) {
    Writer w(fd);
    std::vector<int16_t> samples;
    std::vector<SynthEvent> events;
    // The vectors are locals, so these pointers are valid only during this call, which is long
    // enough because the synthesis below is synchronous.
    g_samples = &samples;
    g_events = &events;
    espeak_SetSynthCallback(collect);
    if (espeak_SetVoiceByName(s.voice.c_str()) != EE_OK)
        return childFail(w, "unknown espeak-ng voice \"" + s.voice + "\"");
    // An unknown variant is silently dropped by the library: check that the voice in use
    // carries the variant asked for, and take the variant's gender from its data.
    Gender gender = Gender::Unknown;
    if (const size_t plus = s.voice.find('+'); plus != std::string::npos) {
        const std::string variant = s.voice.substr(plus + 1);
        const espeak_VOICE* current = espeak_GetCurrentVoice();
        const std::string id = current && current->identifier ? current->identifier : "";
        // The current voice's identifier must end in "+" plus the requested variant; asking for
        // en-us+f3 needs an identifier ending "+f3", otherwise the request is reported as an
        // unknown voice.
        if (id.size() < variant.size() + 1 ||
            id.compare(id.size() - variant.size() - 1, std::string::npos, "+" + variant) != 0)
            return childFail(w, "unknown espeak-ng voice \"" + s.voice + "\"");
        espeak_VOICE query{};
        query.languages = "variant";
        const espeak_VOICE** list = espeak_ListVoices(&query);
        // Variant entries are matched by the identifier "!v/" plus the variant; gender codes 1 and
        // 2 set Male or Female, and any other code leaves Unknown for the parent to infer from the
        // name.
        for (size_t i = 0; list && list[i]; ++i) {
            if (!list[i]->identifier || std::string(list[i]->identifier) != "!v/" + variant)
                continue;
            if (list[i]->gender == 1) gender = Gender::Male;
            if (list[i]->gender == 2) gender = Gender::Female;
        }
    }
    espeak_SetParameter(espeakRATE, s.rate, 0);
    espeak_SetParameter(espeakPITCH, s.pitch, 0);
    espeak_SetParameter(espeakRANGE, s.range, 0);
    espeak_SetParameter(espeakVOLUME, s.volume, 0);
    // The size passed includes the terminating null, and espeakPHONEMES makes text inside [[ ]]
    // read as phoneme input; espeak_Synchronize waits until all audio has passed through collect.
    const espeak_ERROR r = espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0,
                                        espeakCHARS_UTF8 | espeakPHONEMES, nullptr, nullptr);
    if (r != EE_OK || espeak_Synchronize() != EE_OK)
        return childFail(w, "espeak-ng could not say \"" + text + "\"");

    // The transcription only adds stress marks to what the events said; it is made after the
    // synthesis so it cannot change the speech.
    std::string transcript;
    // Phoneme input is not transcribed, so its transcript stays empty; espeak_TextToPhonemes
    // advances at through the text and sets it to null at the end, and each returned part is
    // followed by a space.
    if (text.find("[[") == std::string::npos) {
        const void* at = text.c_str();
        while (at) {
            const char* part = espeak_TextToPhonemes(&at, espeakCHARS_UTF8, 0);
            if (part) transcript += std::string(part) + " ";
        }
    }

    // Status 0, then the fields in the exact order synthesise reads them, with each count or
    // length before its data; the reply ends with exit code 3 instead of 0 when it could not be
    // written.
    w.put<int32_t>(0);
    w.put<int32_t>(g_rate);
    w.put<int32_t>(static_cast<int32_t>(gender));
    w.put<uint64_t>(samples.size());
    w.bytes(samples.data(), samples.size() * sizeof(int16_t));
    w.put<uint64_t>(events.size());
    for (const SynthEvent& e : events) {
        w.put<int32_t>(static_cast<int32_t>(e.kind));
        w.put<int64_t>(e.sample);
        w.put<int32_t>(e.milliseconds);
        w.put<uint32_t>(static_cast<uint32_t>(e.mnemonic.size()));
        w.bytes(e.mnemonic.data(), e.mnemonic.size());
    }
    w.put<uint32_t>(static_cast<uint32_t>(transcript.size()));
    w.bytes(transcript.data(), transcript.size());
    return w.flush() ? 0 : 3;
}


SynthOutput synthesise(const std::string& text, const SynthSettings& settings) {
    if (!espeakAvailable())
        throw SynthError("espeak-ng cannot be initialised (is espeak-ng-data installed?)");
    const varnolt::tools::ChildRun run = runSpeech({SpeechEngine::Espeak, text, settings});
    if (!run.started) throw SynthError(run.error);
    if (!run.succeeded())
        throw SynthError("speech synthesis: the synthesiser process failed for \"" + text + "\"");
    const std::string& reply = run.out;

    Reader r(reply);
    // A non-zero status means the child failed and sent a message, which is raised as it stands.
    if (r.get<int32_t>() != 0) {
        std::string message(r.get<uint32_t>(), '\0');
        r.bytes(message.data(), message.size());
        throw SynthError(message);
    }
    SynthOutput out;
    out.sampleRate = r.get<int32_t>();
    out.gender = static_cast<Gender>(r.get<int32_t>());
    // The gender from the variant's data takes precedence; only when the child found none is it
    // inferred from the voice name.
    if (out.gender == Gender::Unknown) out.gender = genderFromName(settings.voice);
    // Every length is read before the data it sizes, and Reader raises if the reply is shorter
    // than a length claims.
    out.samples.resize(r.get<uint64_t>());
    r.bytes(out.samples.data(), out.samples.size() * sizeof(int16_t));
    const auto count = r.get<uint64_t>();
    for (uint64_t i = 0; i < count; ++i) {
        SynthEvent e;
        e.kind = static_cast<EventKind>(r.get<int32_t>());
        e.sample = r.get<int64_t>();
        e.milliseconds = r.get<int32_t>();
        e.mnemonic.resize(r.get<uint32_t>());
        r.bytes(e.mnemonic.data(), e.mnemonic.size());
        out.events.push_back(std::move(e));
    }
    out.transcript.resize(r.get<uint32_t>());
    r.bytes(out.transcript.data(), out.transcript.size());
    return out;
}

}  // namespace varnolt::speechgen
