/*
 * Builds time-aligned phoneme labels from the synthesiser's word and phoneme events, and writes
 * the labels and the raw events as text. stressOfEvents reads vowel stress from the transcript
 * into a vector indexed like the events, and labelEvents relies on that indexing when it attaches
 * stress to each phoneme. Each label ends where the next one starts. applyContextCodes rewrites
 * codes in place from their neighbours within a word, and rescaleLabels maps sample positions to
 * another rate and adds padding.
 */
#include "labels.h"

#include <algorithm>
#include <cmath>

#include "phoneme_map.h"

namespace varnolt::speechgen {

namespace {

// Callers pass mnemonics with stress marks already stripped; an empty name is not a pause.
bool isPauseName(const std::string& bare) { return !bare.empty() && bare.front() == '_'; }

}  // namespace

std::vector<int> stressOfEvents(const std::vector<SynthEvent>& events,
                                const std::string& transcript) {
    if (transcript.empty()) return {};
    // The transcript has no separators between phonemes, and one spelling can hide two
    // phonemes (aI3 or aI then 3), so it is read along the events: each event's name must come
    // next, after any blanks, pauses and marks; a stress mark belongs to the next vowel.
    size_t at = 0;
    // Stress of the last mark seen (2 for ', 1 for ,), held until the next vowel consumes it; 0
    // when no mark is waiting.
    int pending = 0;
    const auto skipMarks = [&] {
        while (at < transcript.size()) {
            const char c = transcript[at];
            if (c == '\'' || c == ',') {
                pending = c == '\'' ? 2 : 1;
            } else if (c == '_') {
                // A '_' and any : ! ^ _ right after it are skipped together as one pause spelling.
                while (at + 1 < transcript.size() &&
                       (transcript[at + 1] == ':' || transcript[at + 1] == '!' ||
                        transcript[at + 1] == '^' || transcript[at + 1] == '_'))
                    ++at;
            } else if (c != ' ' && c != '%' && c != '=') {
                // Any other character starts a phoneme spelling, so at is left pointing at it.
                return;
            }
            ++at;
        }
    };
    // Word events, pauses and consonants keep -1.
    std::vector<int> out(events.size(), -1);
    for (size_t e = 0; e < events.size(); ++e) {
        if (events[e].kind != EventKind::Phoneme) continue;
        const std::string bare = stripStress(events[e].mnemonic);
        if (bare.empty() || isPauseName(bare)) continue;
        skipMarks();
        // Example: transcript "h@l'oU" with events h @ l oU matches h, then @ (stress 0), then l;
        // the ' sets pending to 2, so oU gets 2.
        if (transcript.compare(at, bare.size(), bare) != 0) return {};
        at += bare.size();
        const auto mapping = mapMnemonic(bare);
        // For a two-code mnemonic only the first code is tested, so r-coloured vowels and "@L"
        // carry stress.
        if (mapping && !mapping->pause && isVowelCode(mapping->codes.front())) {
            out[e] = pending;
            pending = 0;
        }
    }
    skipMarks();
    // Transcript text left over after the last event is also a mismatch.
    if (at != transcript.size()) return {};
    return out;
}

Labelling labelEvents(const std::vector<SynthEvent>& events, int64_t audioLength,
                      const std::vector<int>& stress) {
    struct Start {
        int64_t sample;
        std::string mnemonic;
        int word;
        int stress;
    };
    std::vector<Start> starts;
    // Starts at -1 so the first Word event gives index 0.
    int word = -1;
    bool inWord = false;  // a pause ends the current word
    for (size_t index = 0; index < events.size(); ++index) {
        const SynthEvent& e = events[index];
        // Clamping keeps every label inside [0, audioLength].
        const int64_t at = std::clamp<int64_t>(e.sample, 0, audioLength);
        if (e.kind == EventKind::Word) {
            ++word;
            inWord = true;
            continue;
        }
        const bool pause = isPauseName(stripStress(e.mnemonic));
        // Event times never go backwards in the labels, even if the synthesiser's did.
        const int64_t sample = starts.empty() ? at : std::max(at, starts.back().sample);
        // Phonemes before the first Word event, or after a pause until the next Word event, get
        // word -1. Stress is looked up by event index, as stressOfEvents produced it.
        starts.push_back({sample, e.mnemonic, pause || !inWord ? -1 : word,
                          index < stress.size() ? stress[index] : -1});
        if (pause) inWord = false;
    }

    Labelling out;
    for (size_t i = 0; i < starts.size(); ++i) {
        const int64_t begin = starts[i].sample;
        // Starts never decrease, so end >= begin; a phoneme with no time keeps a label with start
        // == end.
        const int64_t end = i + 1 < starts.size() ? starts[i + 1].sample : audioLength;
        const std::string& name = starts[i].mnemonic;
        const auto mapping = mapMnemonic(name);
        if (!mapping) {
            out.unknown.push_back(name);
            out.labels.push_back({begin, end, 0, name, starts[i].word, -1});
            continue;
        }
        // The synthesiser's closing pause has no length; it says nothing.
        if (mapping->pause && begin == end) continue;
        if (mapping->codes.size() == 1) {
            out.labels.push_back(
                {begin, end, mapping->codes[0], name, starts[i].word, starts[i].stress});
        } else {
            // Rounds to the nearest sample: share 0.6 over 1000..1101 gives floor(60.6 + 0.5) =
            // 61, so the split is at 1061.
            const auto split =
                begin + static_cast<int64_t>(std::floor(mapping->firstShare *
                                                            static_cast<double>(end - begin) +
                                                        0.5));
            out.labels.push_back(
                {begin, split, mapping->codes[0], name, starts[i].word, starts[i].stress});
            out.labels.push_back(
                {split, end, mapping->codes[1], name, starts[i].word, starts[i].stress});
        }
    }
    return out;
}

void applyContextCodes(std::vector<Label>& labels) {
    // Decisions read the original codes, so a stop already rewritten to its aspirated code still
    // counts as a stop for the r l w j after it.
    const std::vector<Label> base = labels;
    const auto voicelessStop = [](int c) { return c == -1 || c == -3 || c == -5; };
    const auto glide = [](int c) { return c == -27 || c == -29 || c == -15 || c == -16; };
    // Whether the stop at i opens a stressed syllable of its word.
    const auto opensStressed = [&](size_t i) {
        const int w = base[i].word;
        // A stop right after s (-7) in the same word is never aspirated.
        if (i > 0 && base[i - 1].word == w && base[i - 1].code == -7) return false;
        size_t j = i + 1;
        while (j < base.size() && base[j].word == w && glide(base[j].code)) ++j;
        return j < base.size() && base[j].word == w && isVowelCode(base[j].code) &&
               base[j].stress >= 1;
    };
    for (size_t i = 0; i < base.size(); ++i) {
        const int w = base[i].word;
        // Labels outside any word, such as pauses, keep their codes.
        if (w < 0) continue;
        const bool first = i == 0 || base[i - 1].word != w;
        const bool afterStop = !first && voicelessStop(base[i - 1].code);
        const bool vowelNext = i + 1 < base.size() && base[i + 1].word == w &&
                               isVowelCode(base[i + 1].code);
        int& code = labels[i].code;
        switch (base[i].code) {
            case -1: if (first || opensStressed(i)) code = -21; break;
            case -3: if (first || opensStressed(i)) code = -23; break;
            case -5: if (first || opensStressed(i)) code = -25; break;
            case -27: if (afterStop) code = -28; break;
            case -15: if (afterStop) code = -32; break;
            case -16: if (afterStop) code = -33; break;
            // An l with no vowel after it in its word becomes -31 even after a stop; otherwise a
            // preceding stop gives -30.
            case -29:
                if (!vowelNext) code = -31;
                else if (afterStop) code = -30;
                break;
            default: break;
        }
    }
}

std::vector<Label> rescaleLabels(const std::vector<Label>& labels, int fromRate, int toRate,
                                 int64_t padding) {
    // Rounds to the nearest sample. With positive rates the mapping never decreases, so the labels
    // stay in order and zero-length labels stay zero-length.
    const auto move = [&](int64_t s) { return (s * toRate + fromRate / 2) / fromRate + padding; };
    std::vector<Label> out = labels;
    for (Label& l : out) {
        l.start = move(l.start);
        l.end = move(l.end);
    }
    return out;
}

void writeLabels(std::ostream& out, const std::vector<Label>& labels, int rate) {
    out << "# varnolt-speechgen labels 1\n# rate " << rate << "\n# start end code mnemonic\n";
    for (const Label& l : labels)
        out << l.start << ' ' << l.end << ' ' << l.code << ' ' << l.mnemonic << '\n';
}

void writeSegments(std::ostream& out, const std::vector<SynthEvent>& events, int rate,
                   const std::string& transcript) {
    // Line breaks become spaces so the transcript stays on its single comment line.
    std::string oneLine = transcript;
    for (char& c : oneLine)
        if (c == '\n' || c == '\r') c = ' ';
    while (!oneLine.empty() && oneLine.back() == ' ') oneLine.pop_back();
    out << "# varnolt-speechgen synthesiser events 1\n# rate " << rate << "\n# transcript "
        << oneLine << "\n# sample milliseconds kind mnemonic\n";
    for (const SynthEvent& e : events) {
        out << e.sample << ' ' << e.milliseconds << ' '
            << (e.kind == EventKind::Word ? "W" : "P");
        if (e.kind == EventKind::Phoneme) out << ' ' << e.mnemonic;
        out << '\n';
    }
}

}  // namespace varnolt::speechgen
