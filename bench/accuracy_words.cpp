// Accuracy of word detection on spoken words of known position: words synthesised by espeak-ng
// (a male and a female US voice), padded with 0.5 s of silence and laid over white noise at
// several levels, run through the same front end as the analysis pipeline (real-time processor,
// 20-ms blocks, equal loudness) and then word detection. Prints the start and end errors and
// the failures; it is no test and sets no pass mark.
//
// The truth is where the synthesiser's output first and last exceeds 1 % of its peak. The
// detected start is sample 4V and the detected end sample 4U - 1 of the recording.
//
// Words starting with a fricative are refined with the sound distance, which needs the average
// spectrum of that fricative: it is measured here from other words of the same voice that start
// with it (the first 60 ms of their speech), so the report does not depend on a trained model.
//
// Usage: accuracy_words [-v]   (-v prints every word)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine.h"
#include "errors.h"
#include "frontend.h"
#include "speech_fixture.h"
#include "worddetect.h"

using namespace lumerise;
using namespace lumerise::speech;

namespace {

struct Word {
    const char* text;
    std::vector<int> codes;
};

// Phoneme codes of the US accent; first codes cover every start rule, last codes both endings.
const std::vector<Word> kWords = {
    {"man", {-22, 4, -24}},         {"nine", {-24, 14, -24}},     {"lemon", {-29, 3, -22, 11, -24}},
    {"water", {-15, 6, -20, 12}},   {"yellow", {-16, 3, -29, 16}}, {"apple", {4, -1, 11, -31}},
    {"cat", {-25, 4, -3}},          {"pen", {-21, 3, -24}},        {"top", {-23, 6, -1}},
    {"dog", {-4, 6, -6}},           {"bed", {-2, 3, -4}},          {"go", {-6, 16}},
    {"sun", {-7, 5, -24}},          {"fish", {-13, 2, -9}},        {"hello", {-17, 11, -29, 16}},
    {"much", {-22, 5, -11}},
};

// Words that only serve to measure the fricatives' average spectra.
const std::vector<std::pair<int, std::vector<const char*>>> kFricativeSources = {
    {-7, {"see", "sit", "some"}},
    {-13, {"feel", "fat", "four"}},
    {-17, {"hat", "hot", "who"}},
    {-9, {"she", "shoe", "shop"}},
    {-18, {"thin", "think", "three"}},
};

const std::vector<const char*> kVoices = {"en-us", "en-us+f3"};
const std::vector<double> kNoise = {-60.0, -50.0, -45.0, -35.0, -25.0};

// Last codes that get the weak-ending set-up when the flag is set (every word here has more
// than one phoneme, so the pipeline sets it).
bool weakEnding(int code) {
    for (int c : {-1, -2, -3, -4, -5, -6, -21, -23, -25, -11})
        if (c == code) return true;
    return false;
}

// The phoneme code of each row of the average-spectrum table: vowels 1..10, then -1..-36.
int rowCode(int r) { return r < 10 ? r + 1 : -(r - 9); }

// Mean normalised 8 kHz mel frame (the sound-distance set-up) of the first 60 ms of speech.
bool fricativeSpectrum(const LumeriseEngine& engine, const PaddedWord& w, Vec& mean) {
    const int from = w.start;
    const int to = std::min(w.start + int(0.06 * kRate) + 1103, int(w.samples.size()) - 1);
    Vec x(to - from + 1);
    for (int i = 0; i < x.n; ++i) x[i] = w.samples[std::size_t(from + i)] / 32768.0;
    Vec half;
    decimate2(x, true, half);
    Mat mel, unused;
    if (!melFilterBank(engine, half, kRate / 2.0, 8000.0, true, false, mel, unused)) return false;
    mean = Vec(mel.ncols);
    meanCols(mel, mean);
    return true;
}

void buildAverageSpectra(LumeriseEngine& engine, const std::string& voice) {
    Mat avg(46, 40, 0.0);
    IMat codes(46, 40);
    for (int r = 0; r < 46; ++r)
        for (int c = 0; c < 40; ++c) codes[r][c] = rowCode(r);
    for (const auto& [code, words] : kFricativeSources) {
        Vec acc(40, 0.0);
        int count = 0;
        for (const char* text : words) {
            WordOptions o;
            o.voice = voice;
            o.noiseDbfs = -70.0;
            o.seed = 99;
            const auto w = paddedWord(text, o);
            Vec mean;
            if (!w || !fricativeSpectrum(engine, *w, mean)) continue;
            for (int j = 0; j < 40; ++j) acc[j] += mean[j];
            ++count;
        }
        const int row = code > 0 ? code - 1 : 9 - code;
        for (int j = 0; j < 40; ++j) avg[row][j] = count > 0 ? acc[j] / count : 0.0;
    }
    engine.models.avgArray = avg;
    engine.models.avgArrayCodes = codes;
}

struct Tally {
    int words = 0;
    int failures = 0;
    double startAbs = 0.0, startSigned = 0.0, startWorst = 0.0;
    double endAbs = 0.0, endSigned = 0.0, endWorst = 0.0;
    int within30 = 0;  // both bounds within 30 ms

    void add(const Tally& t) {
        words += t.words;
        failures += t.failures;
        startAbs += t.startAbs;
        startSigned += t.startSigned;
        endAbs += t.endAbs;
        endSigned += t.endSigned;
        within30 += t.within30;
        if (std::fabs(t.startWorst) > std::fabs(startWorst)) startWorst = t.startWorst;
        if (std::fabs(t.endWorst) > std::fabs(endWorst)) endWorst = t.endWorst;
    }
    void add(double startMs, double endMs) {
        startAbs += std::fabs(startMs);
        startSigned += startMs;
        endAbs += std::fabs(endMs);
        endSigned += endMs;
        if (std::fabs(startMs) > std::fabs(startWorst)) startWorst = startMs;
        if (std::fabs(endMs) > std::fabs(endWorst)) endWorst = endMs;
        if (std::fabs(startMs) <= 30.0 && std::fabs(endMs) <= 30.0) ++within30;
    }
};

void printRow(const char* label, const Tally& t) {
    const int ok = t.words - t.failures;
    if (ok == 0) {
        std::printf("%-22s %5d %5d   (no detection)\n", label, t.words, t.failures);
        return;
    }
    std::printf("%-22s %5d %5d %8.1f %+8.1f %+8.1f %8.1f %+8.1f %+8.1f %6d\n", label, t.words, t.failures,
                t.startAbs / ok, t.startSigned / ok, t.startWorst, t.endAbs / ok, t.endSigned / ok, t.endWorst,
                t.within30);
}

}  // namespace

int main(int argc, char** argv) {
    const bool verbose = argc > 1 && std::strcmp(argv[1], "-v") == 0;
    if (!espeakAvailable()) {
        std::printf("%s\n", kEspeakMissing);
        return 1;
    }
    std::printf("Word detection on padded espeak-ng words (0.5 s padding, white noise floor)\n");
    std::printf("errors in ms: detected minus true; worst = largest magnitude, with its sign\n\n");
    std::printf("%-22s %5s %5s %8s %8s %8s %8s %8s %8s %6s\n", "voice / noise dBFS", "words", "fail",
                "|start|", "start", "worst", "|end|", "end", "worst", "<=30ms");

    std::map<double, Tally> byNoise;
    Tally all;
    Tally byEnding[2];  // plain, weak
    uint64_t seed = 1;
    for (const char* voice : kVoices) {
        LumeriseEngine engine;
        setDetectionFilters(engine);
        buildAverageSpectra(engine, voice);
        for (double noise : kNoise) {
            Tally t;
            for (const Word& word : kWords) {
                WordOptions o;
                o.voice = voice;
                o.noiseDbfs = noise;
                o.seed = seed++;
                const auto w = paddedWord(word.text, o);
                ++t.words;
                Tally& ending = byEnding[weakEnding(word.codes.back())];
                if (!w) {
                    ++t.failures;
                    ++ending.words;
                    ++ending.failures;
                    if (verbose) std::printf("  %-8s synthesis failed\n", word.text);
                    continue;
                }
                const DetectionInput in = prepareDetection(engine, w->samples);
                IVec codes(word.codes.data(), int(word.codes.size()));
                std::array<int, 2> bnd{}, voiced{}, pause{};
                Vec diag;
                Mat stay;
                bool ok = false;
                std::string error;
                try {
                    ok = wrdDtViterbi(engine, in.loudness, in.frameValues, codes, codes.n != 1, in.x, bnd,
                                      voiced, pause, diag, stay);
                } catch (const EngineError& e) {
                    error = e.what();
                }
                if (!ok) {
                    ++t.failures;
                    ++ending.words;
                    ++ending.failures;
                    if (verbose)
                        std::printf("  %-8s failed %s\n", word.text, error.empty() ? "" : error.c_str());
                    continue;
                }
                const double startMs = (4.0 * bnd[0] - w->start) * 1000.0 / kRate;
                const double endMs = (4.0 * bnd[1] - 1 - w->end) * 1000.0 / kRate;
                t.add(startMs, endMs);
                Tally one;
                one.words = 1;
                one.add(startMs, endMs);
                ending.add(one);
                if (verbose)
                    std::printf("  %-8s %-9s %4.0f dB  start %+7.1f  end %+7.1f ms\n", word.text, voice, noise,
                                startMs, endMs);
            }
            char label[64];
            std::snprintf(label, sizeof label, "%s / %.0f", voice, noise);
            printRow(label, t);
            byNoise[noise].add(t);
            all.add(t);
        }
    }
    std::printf("\n");
    for (auto it = byNoise.begin(); it != byNoise.end(); ++it) {
        char label[64];
        std::snprintf(label, sizeof label, "both voices / %.0f", it->first);
        printRow(label, it->second);
    }
    printRow("all", all);
    std::printf("\n");
    printRow("plain endings (all)", byEnding[0]);
    printRow("weak endings (all)", byEnding[1]);
    return 0;
}
