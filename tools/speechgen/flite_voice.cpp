/*
 * Maps flite's US English phones to the product's phoneme codes and turns a flite utterance into
 * labelled 44.1 kHz speech. sayWithFlite looks the voice up through voiceFor, and sayInChild sets
 * the voice's pitch and duration features, synthesises and writes one binary reply to a
 * descriptor. makeFliteUtterance checks the voice name, starts the child through runSpeech and
 * reads a reply of that same layout. finishSegmentedUtterance then labels the segments with
 * labelFliteSegments and mapFlitePhone, rescales the labels and runs the shared post-processing.
 * In a build without flite, the entry points return failure or raise SynthError.
 */
#include "flite_voice.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <mutex>

#include <cstring>

#if VARNOLT_HAVE_FLITE
extern "C" {
#include <flite/cst_cg.h>
#include <flite/flite.h>
// Registration functions of the four flite voices; voiceFor calls them with a null voice
// directory.
cst_voice* register_cmu_us_slt(const char* voxdir);
cst_voice* register_cmu_us_rms(const char* voxdir);
cst_voice* register_cmu_us_awb(const char* voxdir);
cst_voice* register_cmu_us_kal16(const char* voxdir);
}
#endif

#include "audio.h"
#include "child_process.h"
#include "recording.h"
#include "speech_helper.h"

namespace varnolt::speechgen {

namespace {

// A table row: the first code, a second code when second is non-zero, and the share of the segment
// the first code gets when the segment is split.
struct FliteEntry {
    const char* phone;
    int first;
    int second;  // 0 for one code
    double firstShare;
};

// flite's US English phones. Syllabic consonants are a schwa then the consonant, with 30 % of
// the segment for the schwa, as in the espeak-ng table.
constexpr std::array kFliteTable = {
    FliteEntry{"aa", 6, 0, 1.0},    FliteEntry{"ae", 4, 0, 1.0},    FliteEntry{"ao", 7, 0, 1.0},
    FliteEntry{"aw", 17, 0, 1.0},   FliteEntry{"ax", 11, 0, 1.0},   FliteEntry{"axr", 12, 0, 1.0},
    FliteEntry{"ay", 14, 0, 1.0},   FliteEntry{"eh", 3, 0, 1.0},    FliteEntry{"ey", 13, 0, 1.0},
    FliteEntry{"ih", 2, 0, 1.0},    FliteEntry{"ix", 11, 0, 1.0},   FliteEntry{"iy", 1, 0, 1.0},
    FliteEntry{"ow", 16, 0, 1.0},   FliteEntry{"oy", 15, 0, 1.0},   FliteEntry{"uh", 8, 0, 1.0},
    FliteEntry{"uw", 9, 0, 1.0},    FliteEntry{"b", -2, 0, 1.0},    FliteEntry{"ch", -11, 0, 1.0},
    FliteEntry{"d", -4, 0, 1.0},    FliteEntry{"dh", -19, 0, 1.0},  FliteEntry{"dx", -20, 0, 1.0},
    FliteEntry{"f", -13, 0, 1.0},   FliteEntry{"g", -6, 0, 1.0},    FliteEntry{"hh", -17, 0, 1.0},
    FliteEntry{"hv", -17, 0, 1.0},  FliteEntry{"jh", -12, 0, 1.0},  FliteEntry{"k", -5, 0, 1.0},
    FliteEntry{"l", -29, 0, 1.0},   FliteEntry{"m", -22, 0, 1.0},   FliteEntry{"n", -24, 0, 1.0},
    FliteEntry{"nx", -24, 0, 1.0},  FliteEntry{"ng", -26, 0, 1.0},  FliteEntry{"p", -1, 0, 1.0},
    FliteEntry{"r", -27, 0, 1.0},   FliteEntry{"s", -7, 0, 1.0},    FliteEntry{"sh", -9, 0, 1.0},
    FliteEntry{"t", -3, 0, 1.0},    FliteEntry{"th", -18, 0, 1.0},  FliteEntry{"v", -14, 0, 1.0},
    FliteEntry{"w", -15, 0, 1.0},   FliteEntry{"y", -16, 0, 1.0},   FliteEntry{"z", -8, 0, 1.0},
    FliteEntry{"zh", -10, 0, 1.0},  FliteEntry{"el", 11, -31, 0.3}, FliteEntry{"em", 11, -22, 0.3},
    FliteEntry{"en", 11, -24, 0.3},
};

#if VARNOLT_HAVE_FLITE
// A voice name paired with its registration function and the registered voice, which stays null
// until the name is first asked for.
struct VoiceSlot {
    const char* name;
    cst_voice* (*registerVoice)(const char*);
    cst_voice* voice = nullptr;
};

cst_voice* voiceFor(const std::string& name) {
    static std::array<VoiceSlot, 4> slots = {{{"flite:slt", register_cmu_us_slt},
                                              {"flite:rms", register_cmu_us_rms},
                                              {"flite:awb", register_cmu_us_awb},
                                              {"flite:kal16", register_cmu_us_kal16}}};
    // The comma expression inside the static's initialiser makes flite_init run exactly once, on
    // the first call, before any voice is registered.
    static const bool initialised = (flite_init(), true);
    (void)initialised;
    for (VoiceSlot& s : slots)
        if (name == s.name) {
            // Registration happens only on the first request for a name; later calls return the
            // voice kept in the static slot. A name outside the four slots gives nullptr.
            if (!s.voice) s.voice = s.registerVoice(nullptr);
            return s.voice;
        }
    return nullptr;
}

// The voice's own pitch mean and spread (Hz). The diphone voice (kal16) carries them as its
// intonation targets. The statistical voices (slt, rms, awb) have no targets and keep theirs in
// their model; giving such a voice targets replaces its own pitch, so the targets must start from
// the model's values (a fixed 100 Hz made slt speak at a man's pitch with half its intonation).
void ownPitch(const cst_voice* voice, float& mean, float& spread) {
    // These defaults remain when neither source below supplies values, for example a cg_db whose
    // mean or spread is not positive.
    mean = 100.0f;
    spread = 12.0f;
    if (feat_present(voice->features, "int_f0_target_mean")) {
        mean = flite_get_param_float(voice->features, "int_f0_target_mean", mean);
        spread = flite_get_param_float(voice->features, "int_f0_target_stddev", spread);
    } else if (feat_present(voice->features, "cg_db")) {
        const cst_cg_db* db = val_cg_db(feat_val(voice->features, "cg_db"));
        // A zero or negative mean or spread in the model would give unusable targets, so such
        // values leave the defaults in place.
        if (db && db->f0_mean > 0.0f && db->f0_stddev > 0.0f) {
            mean = db->f0_mean;
            spread = db->f0_stddev;
        }
    }
}

// Says the text with the settings and writes rate, samples and segments to fd. Returns the exit
// status.
int sayInChild(int fd, cst_voice* voice, const std::string& text, const SynthSettings& settings) {
    // The espeak-style settings as flite's own: target pitch mean and spread, and the duration
    // stretch (175 words per minute is the voice's own rate).
    float mean = 0.0f, spread = 0.0f;
    ownPitch(voice, mean, spread);
    const float stretch = flite_get_param_float(voice->features, "duration_stretch", 1.0f);
    // The pitch setting moves the mean by 1 % per step away from 50: with an own mean of 100 Hz,
    // pitch 65 gives 115 Hz and pitch 50 leaves 100 Hz.
    flite_feat_set_float(voice->features, "int_f0_target_mean",
                         static_cast<float>(mean * (1.0 + (settings.pitch - 50) / 100.0)));
    // The range setting scales the spread around 50: range 75 gives 1.5 times the voice's spread,
    // and range 25 gives half of it.
    flite_feat_set_float(voice->features, "int_f0_target_stddev",
                         static_cast<float>(spread * settings.range / 50.0));
    // A higher rate shortens durations: rate 210 multiplies the stretch by 175/210, about 0.83.
    // The max keeps a rate of zero or below from dividing by zero or going negative.
    flite_feat_set_float(voice->features, "duration_stretch",
                         static_cast<float>(stretch * 175.0 / std::max(settings.rate, 1)));
    cst_utterance* u = flite_synth_text(text.c_str(), voice);
    // Exit status 2 marks a failed synthesis. An unknown voice in sayWithFlite gets the same
    // status.
    if (!u) return 2;
    const cst_wave* w = utt_wave(u);
    // The reply carries one channel of 16-bit samples, so empty or multichannel audio is refused.
    if (!w || w->num_samples <= 0 || w->num_channels != 1) return 2;
    // Reply layout: int32 rate, uint64 sample count, the int16 samples, uint64 segment count, then
    // for each segment a uint32 name length, the name bytes, a double end time and one stress
    // byte. makeFliteUtterance reads the fields in exactly this order.
    std::string out;
    const auto put = [&](const void* p, size_t n) { out.append(static_cast<const char*>(p), n); };
    const int32_t rate = w->sample_rate;
    uint64_t count = static_cast<uint64_t>(w->num_samples);
    put(&rate, sizeof rate);
    put(&count, sizeof count);
    put(w->samples, count * sizeof(int16_t));
    // The items are collected first because their count has to be written before them.
    std::vector<const cst_item*> items;
    for (const cst_item* s = relation_head(utt_relation(u, "Segment")); s; s = item_next(s))
        items.push_back(s);
    count = items.size();
    put(&count, sizeof count);
    for (const cst_item* s : items) {
        const std::string phone = item_feat_string(s, "name");
        const auto len = static_cast<uint32_t>(phone.size());
        put(&len, sizeof len);
        put(phone.data(), len);
        const double end = item_feat_float(s, "end");
        put(&end, sizeof end);
        // The stress byte is 1 only when the parent syllable's stress feature reads "1"; any other
        // value counts as unstressed.
        const uint8_t st = std::string(ffeature_string(s, "R:SylStructure.parent.stress")) == "1";
        put(&st, 1);
    }
    // Exit status 0 means the whole reply was written, and 3 means writeAll failed.
    return varnolt::tools::writeAll(fd, out.data(), out.size()) ? 0 : 3;
}
#endif

}  // namespace

// This is a prefix test only, so any name starting with "flite:" passes. makeFliteUtterance
// separately checks the name against fliteVoices.
bool isFliteVoice(const std::string& voice) {
    return voice.rfind("flite:", 0) == 0;
}

std::vector<std::string> fliteVoices() {
    return {"flite:slt", "flite:rms", "flite:awb", "flite:kal16"};
}

// "ah" and "er" are handled before the table because their code depends on stress: unstressed "ah"
// gives 11, the same as "ax", and unstressed "er" gives 12, the same as "axr". Other phones are
// found by a linear search of the table.
std::optional<PhonemeMapping> mapFlitePhone(std::string_view phone, bool stressed) {
    if (phone == "pau") return PhonemeMapping{{kSilenceCode}, 1.0, true};
    if (phone == "ah") return PhonemeMapping{{stressed ? 5 : 11}, 1.0, false};
    if (phone == "er") return PhonemeMapping{{stressed ? 10 : 12}, 1.0, false};
    for (const FliteEntry& e : kFliteTable)
        if (phone == e.phone) {
            PhonemeMapping m;
            // A second code of 0 means the phone has a single code.
            m.codes = e.second ? std::vector<int>{e.first, e.second} : std::vector<int>{e.first};
            m.firstShare = e.firstShare;
            return m;
        }
    return std::nullopt;
}

// Each segment runs from the previous segment's end to its own end, so the labels tile the audio
// with no gaps. Word numbers advance at a pause that follows speech. An unknown phone takes the
// current word number inside a word and -1 outside one.
Labelling labelFliteSegments(const std::vector<FliteSegment>& segments, int rate,
                             int64_t audioLength) {
    Labelling out;
    int64_t start = 0;
    int word = 0;
    bool inWord = false;
    for (const FliteSegment& s : segments) {
        int64_t end = static_cast<int64_t>(std::llround(s.endSeconds * rate));
        // Times are checked here. For example, at 16000 Hz an end of 0.1234 s rounds to sample
        // 1974. If the previous end was 2000, the end is raised to 2000, which gives an empty
        // label. An end beyond audioLength is cut to it.
        end = std::clamp(end, start, audioLength);
        const auto map = mapFlitePhone(s.phone, s.stressed);
        if (!map) {
            out.labels.push_back({start, end, 0, s.phone, inWord ? word : -1, -1});
            if (std::find(out.unknown.begin(), out.unknown.end(), s.phone) == out.unknown.end())
                out.unknown.push_back(s.phone);
        } else if (map->pause) {
            // Runs of pauses count as one boundary, because word advances only when a pause
            // follows speech.
            if (inWord) ++word;
            inWord = false;
            out.labels.push_back({start, end, kSilenceCode, s.phone, -1, -1});
        } else {
            inWord = true;
            // Vowels get stress 2 or 0 and consonants get -1. When a segment is split, its stress
            // applies only if the first code is a vowel.
            const int stress = isVowelCode(map->codes[0]) ? (s.stressed ? 2 : 0) : -1;
            if (map->codes.size() == 1) {
                out.labels.push_back({start, end, map->codes[0], s.phone, word, stress});
            } else {
                // A split segment is divided by firstShare. For "el" from 1000 to 2000, the mid
                // point is 1300: the schwa covers 1000 to 1300 with stress 0, and the consonant
                // covers 1300 to 2000.
                const int64_t mid =
                    start + static_cast<int64_t>(std::llround((end - start) * map->firstShare));
                out.labels.push_back({start, mid, map->codes[0], s.phone, word, 0});
                out.labels.push_back({mid, end, map->codes[1], s.phone, word, -1});
            }
        }
        start = end;
    }
    return out;
}

bool fliteAvailable() {
    return VARNOLT_HAVE_FLITE != 0;
}

// Returns an empty string on success. For a known name, this also registers the voice in
// voiceFor's slot.
std::string prepareFlite(const std::string& voice) {
#if VARNOLT_HAVE_FLITE
    return voiceFor(voice) ? std::string() : "unknown flite voice " + voice;
#else
    return "this build has no flite voice " + voice;
#endif
}

int sayWithFlite(int fd, const std::string& text, const SynthSettings& settings) {
#if VARNOLT_HAVE_FLITE
    cst_voice* voice = voiceFor(settings.voice);
    return voice ? sayInChild(fd, voice, text, settings) : 2;
#else
    (void)fd;
    (void)text;
    (void)settings;
    return 2;
#endif
}

Utterance makeFliteUtterance(const std::string& text, const UtteranceParams& params,
                             const Options& options) {
#if !VARNOLT_HAVE_FLITE
    (void)text;
    (void)params;
    (void)options;
    throw SynthError("this build has no flite (install flite1-dev and configure again)");
#else
    std::vector<int16_t> samples;
    std::vector<FliteSegment> segments;
    int rate = 0;
    {
        // The name is checked against the full list, not just the prefix test, so a misspelt
        // "flite:" voice fails here, before any child is started.
        const std::vector<std::string> known = fliteVoices();
        if (std::find(known.begin(), known.end(), params.synth.voice) == known.end())
            throw SynthError("unknown flite voice " + params.synth.voice);
        // flite's voices keep state from one utterance to the next, so the same text said twice
        // in one process differs. Each utterance is said in a child forked from the freshly
        // registered voice, which sends its samples and segments back.
        const varnolt::tools::ChildRun run =
            runSpeech({SpeechEngine::Flite, text, params.synth});
        // A child that never started carries its own error message. A child that started but did
        // not succeed is reported with the text.
        if (!run.started) throw SynthError(run.error);
        if (!run.succeeded()) throw SynthError("flite could not say \"" + text + "\"");
        const std::string& reply = run.out;
        size_t at = 0;
        // Each read is bounds-checked against the reply, so a truncated reply raises SynthError
        // rather than reading past its end.
        const auto take = [&](void* dst, size_t n) {
            if (at + n > reply.size()) throw SynthError("flite: short reply for \"" + text + "\"");
            std::memcpy(dst, reply.data() + at, n);
            at += n;
        };
        int32_t r32 = 0;
        uint64_t count = 0;
        take(&r32, sizeof r32);
        rate = r32;
        take(&count, sizeof count);
        samples.resize(count);
        take(samples.data(), count * sizeof(int16_t));
        // The same count variable is reused for the segment count that follows the samples.
        take(&count, sizeof count);
        for (uint64_t i = 0; i < count; ++i) {
            FliteSegment seg;
            uint32_t len = 0;
            take(&len, sizeof len);
            seg.phone.resize(len);
            take(seg.phone.data(), len);
            take(&seg.endSeconds, sizeof seg.endSeconds);
            uint8_t st = 0;
            take(&st, 1);
            seg.stressed = st != 0;
            segments.push_back(std::move(seg));
        }
        // The rate and the audio are checked only after the whole reply has been parsed.
        if (rate <= 0 || samples.empty())
            throw SynthError("flite gave no audio for \"" + text + "\"");
    }

    Utterance out = finishSegmentedUtterance(samples, rate, segments, params, options);
    // Only slt is marked female; every other flite voice is marked male.
    out.gender = params.synth.voice == "flite:slt" ? Gender::Female : Gender::Male;
    // The segments as phoneme-end events would mislead the espeak-ng readers; flite's events
    // are its labels, so none are kept.
    return out;
#endif
}

Utterance finishSegmentedUtterance(const std::vector<int16_t>& samples, int rate,
                                   const std::vector<FliteSegment>& segments,
                                   const UtteranceParams& params, const Options& options) {
    Utterance out;
    out.synthRate = rate;
    out.synthSamples = static_cast<int64_t>(samples.size());
    // Labels are first made at the synthesiser's rate. rescaleLabels then moves them to 44.1 kHz,
    // taking any formant scaling into account through assumedRate and shifting them by the
    // padding.
    Labelling lab = labelFliteSegments(segments, rate, out.synthSamples);
    applyContextCodes(lab.labels);
    out.unknown = std::move(lab.unknown);
    out.labels = rescaleLabels(lab.labels, assumedRate(rate, params), kOutputRate,
                               paddingSamples(options));
    // The speech span runs from the start of the first non-silence label to the end of the last
    // one. shortLabels counts labels under 441 output samples, which is 10 ms.
    int64_t begin = 0, end = 0;
    for (const Label& l : out.labels) {
        if (l.code == kSilenceCode) continue;
        if (begin == end) begin = l.start;
        end = l.end;
        if (l.end - l.start < kOutputRate / 100) ++out.shortLabels;
    }
    const std::vector<double> x =
        postProcess(samples, rate, params, options, begin, end, out.speechRmsDb, out.noiseDb);
    out.pcm.resize(x.size());
    std::transform(x.begin(), x.end(), out.pcm.begin(), varnolt::tools::toPcm16);
    // Rounding at the rate change can put the last end a sample into the padding.
    const auto n = static_cast<int64_t>(out.pcm.size()) - paddingSamples(options);
    for (Label& l : out.labels) {
        l.start = std::min(l.start, n);
        l.end = std::min(l.end, n);
    }
    return out;
}

}  // namespace varnolt::speechgen
