/*
 * Implements the varnolt-speechgen command: it parses and checks the arguments, then reads the
 * items from the text or the word file. For every item, voice and take, in that nesting order, it
 * draws seeded parameters, synthesises with the engine the voice name selects, and writes that
 * utterance's WAV, label and segment files. Manifest lines are collected in memory and written
 * only after every utterance has succeeded, so a run that fails partway leaves no manifest.
 * Unknown phoneme mnemonics are counted across the whole run, and under --strict they turn a
 * successful run's exit code into 2.
 */
#include "speechgen_tool.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "audio.h"
#include "festival_voice.h"
#include "flite_voice.h"
#include "generator.h"

namespace varnolt::speechgen {

const char* const kUsage =
    "usage: varnolt-speechgen --out DIR --seed N [--voices LIST] [--count N] [--plain] [--strict]\n"
    "                         (--words FILE | --text \"...\")\n"
    "\n"
    "Says every item (each line of FILE, or the one --text) with every voice, --count times\n"
    "each with its own seeded variation, and writes phoneme-labelled training speech to DIR.\n"
    "The same seed, voices and items give byte-identical files.\n"
    "\n"
    "  --voices LIST  espeak-ng voices, comma-separated; flite:slt, flite:rms, flite:awb and\n"
    "                 flite:kal16 are flite's (their .seg files hold no events)\n"
    "                 (default en-us,en-us+m1,en-us+m3,en-us+m6,en-us+f1,en-us+f2,en-us+f3,en-us+f4)\n"
    "  --count N      takes per item and voice (default 1)\n"
    "  --plain        no variation: the voice's own pitch and rate, peak -3 dBFS, no\n"
    "                 filtering, pink noise at -54 dBFS\n"
    "  --strict       exit with 2 when a phoneme mnemonic is not in the mapping table\n"
    "  FILE           one item per line (a word or a sentence); blank lines and lines\n"
    "                 starting with # are skipped; text in [[ ]] is espeak phoneme input\n"
    "\n"
    "Per utterance ID: ID.wav (16-bit mono 44100 Hz, 0.3 s padding at both ends, pink noise),\n"
    "ID.lab (labels) and ID.seg (the synthesiser's own events). ID is\n"
    "<item number>_<voice with + as ->_<take>.\n"
    "\n"
    "ID.lab: '#' lines are comments; every other line is\n"
    "  start end code mnemonic\n"
    "start and end are WAV sample numbers (start included, end excluded, padding included),\n"
    "code the phoneme code (-36 a pause, 0 a mnemonic not in the table), mnemonic espeak-ng's\n"
    "name of what it said. Lines are in time order; a mnemonic of two codes (an r-coloured\n"
    "vowel, a syllabic consonant) gives two lines; a phoneme given no time has start = end.\n"
    "ID.seg: \"sample milliseconds W|P [mnemonic]\" at the synthesiser's rate, unpadded;\n"
    "a '# transcript' line holds the synthesiser's transcription with stress marks.\n"
    "\n"
    "DIR/manifest.tsv: a header line, then one tab-separated line per utterance: id voice\n"
    "gender take samples pitch range rate peak_db snr_db noise_db speech_db tilt_db\n"
    "highpass_hz lowpass_hz unknown short text (unknown: mnemonics not in the table;\n"
    "short: phonemes under 10 ms; snr_db 0 means the fixed noise floor).\n";

namespace {

const char* const kDefaultVoices = "en-us,en-us+m1,en-us+m3,en-us+m6,en-us+f1,en-us+f2,en-us+f3,en-us+f4";

// Empty entries are dropped, so "a,,b," gives {a, b} and "," gives an empty list, which the caller
// rejects.
std::vector<std::string> splitList(const std::string& s) {
    std::vector<std::string> out;
    std::string item;
    std::istringstream in(s);
    while (std::getline(in, item, ','))
        if (!item.empty()) out.push_back(item);
    return out;
}

bool parseInt(const std::string& s, long long lo, long long hi, long long& v) {
    if (s.empty()) return false;
    size_t used = 0;
    try {
        // stoll throws on text that is not a number or that overflows long long, and either case
        // becomes false.
        v = std::stoll(s, &used, 10);
    } catch (...) {
        return false;
    }
    // Trailing characters are rejected: for "12x", used is 2 against a size of 3.
    return used == s.size() && v >= lo && v <= hi;
}

// The manifest is tab-separated and line-based, so a tab or line break inside an item would split
// its columns or rows.
std::string oneLine(std::string s) {
    for (char& c : s)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return s;
}

std::string fixed(double v, int places) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", places, v);
    return buf;
}

const char* genderName(Gender g) {
    return g == Gender::Male ? "male" : g == Gender::Female ? "female" : "unknown";
}

}  // namespace

int runSpeechgen(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::string dir, wordsFile, text, voiceList = kDefaultVoices;
    long long seed = -1, count = 1;
    bool haveText = false, strict = false;
    Options options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Consumes the following argument as the option's value. When none is left, the branch's
        // condition fails and the chain falls through to the unknown-or-incomplete error; a
        // repeated option keeps its last value.
        const auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) return false;
            into = args[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            out << kUsage;
            return 0;
        } else if (a == "--out" && value(dir)) {
        } else if (a == "--words" && value(wordsFile)) {
        } else if (a == "--text" && value(text)) {
            // An empty --text still counts as given.
            haveText = true;
        } else if (a == "--voices" && value(voiceList)) {
        } else if (a == "--seed" && value(v)) {
            // seed stays -1 only when --seed is absent, because any accepted value is at least 0.
            if (!parseInt(v, 0, INT64_MAX, seed)) {
                err << "varnolt-speechgen: --seed needs a whole number from 0\n";
                return 1;
            }
        } else if (a == "--count" && value(v)) {
            if (!parseInt(v, 1, 1000000, count)) {
                err << "varnolt-speechgen: --count needs a whole number from 1\n";
                return 1;
            }
        } else if (a == "--plain") {
            options.variation.enabled = false;
        } else if (a == "--strict") {
            strict = true;
        } else {
            err << "varnolt-speechgen: unknown or incomplete option " << a << "\n" << kUsage;
            return 1;
        }
    }
    // The last condition holds both when --words and --text are both missing and when both are
    // given, so exactly one of them is required; --words with an empty name counts as missing.
    if (dir.empty() || seed < 0 || (wordsFile.empty() == !haveText)) {
        err << "varnolt-speechgen: --out, --seed and one of --words or --text are needed\n"
            << kUsage;
        return 1;
    }
    const std::vector<std::string> voices = splitList(voiceList);
    if (voices.empty()) {
        err << "varnolt-speechgen: --voices lists no voice\n";
        return 1;
    }

    std::vector<std::string> items;
    if (haveText) {
        items.push_back(text);
    } else {
        std::ifstream in(wordsFile);
        if (!in) {
            err << "varnolt-speechgen: cannot read " << wordsFile << "\n";
            return 1;
        }
        std::string line;
        while (std::getline(in, line)) {
            // The trailing CR is stripped so that files with CRLF line endings give the same items
            // as LF files.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const size_t first = line.find_first_not_of(" \t");
            // Leading blanks are skipped before the comment test, so "  # note" is skipped too;
            // trailing blanks stay in the item.
            if (first == std::string::npos || line[first] == '#') continue;
            items.push_back(line.substr(first));
        }
    }

    // Checked before the output directory is created, so a run that cannot synthesise leaves
    // nothing on disk.
    if (!espeakAvailable()) {
        err << "varnolt-speechgen: espeak-ng cannot be initialised (is espeak-ng-data installed?)\n";
        return 1;
    }
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        err << "varnolt-speechgen: cannot create " << dir << ": " << ec.message() << "\n";
        return 1;
    }

    const auto started = std::chrono::steady_clock::now();
    std::ostringstream manifest;
    manifest << "id\tvoice\tgender\ttake\tsamples\tpitch\trange\trate\tpeak_db\tsnr_db\tnoise_db"
                "\tspeech_db\ttilt_db\thighpass_hz\tlowpass_hz\tunknown\tshort\ttext\n";
    std::map<std::string, int> unknownSeen;
    long long utterances = 0, shortTotal = 0;
    try {
        for (size_t item = 0; item < items.size(); ++item) {
            for (const std::string& voice : voices) {
                for (long long take = 0; take < count; ++take) {
                    // The draw depends only on the seed, voice, item text, take and options, which
                    // is what makes the output files repeatable.
                    const UtteranceParams p = drawParams(static_cast<uint64_t>(seed), voice,
                                                         items[item], static_cast<int>(take),
                                                         options);
                    // The flite prefix is tested before the festival one, and any other name goes
                    // to espeak-ng.
                    const Utterance u =
                        isFliteVoice(voice)      ? makeFliteUtterance(items[item], p, options)
                        : isFestivalVoice(voice) ? makeFestivalUtterance(items[item], p, options)
                                                 : makeUtterance(items[item], p, options);
                    std::string tag = voice;
                    // Voice names become file-name parts: "en-us+m1" gives "en-us-m1" and
                    // "flite:slt" gives "flite-slt".
                    for (char& c : tag)
                        if (c == '+' || c == '/' || c == ' ' || c == ':') c = '-';
                    char idBuf[32];
                    // Items are numbered from 1 and zero-padded to five digits, so the first item
                    // with en-us+m1, take 0, has the ID "00001_en-us-m1_0"; items beyond 99999
                    // just get more digits.
                    std::snprintf(idBuf, sizeof idBuf, "%05zu", item + 1);
                    const std::string id = std::string(idBuf) + "_" + tag + "_" + std::to_string(take);
                    const std::string base = (std::filesystem::path(dir) / id).string();
                    writeWav16(base + ".wav", u.pcm, kOutputRate);
                    {
                        std::ofstream lab(base + ".lab");
                        writeLabels(lab, u.labels, kOutputRate);
                        std::ofstream seg(base + ".seg");
                        writeSegments(seg, u.events, u.synthRate, u.transcript);
                        // Both streams are checked after both are written, and the block closes
                        // both files before the next utterance; a failure throws, which ends the
                        // run with exit code 1 through the catch below.
                        if (!lab || !seg) throw std::runtime_error(base + ": cannot write labels");
                    }
                    std::string unknownList;
                    for (const std::string& m : u.unknown) {
                        unknownList += (unknownList.empty() ? "" : ",") + m;
                        // Every occurrence of a mnemonic is counted, but the warning is printed
                        // only the first time it appears in the run.
                        if (unknownSeen[m]++ == 0)
                            err << "varnolt-speechgen: unknown espeak mnemonic \"" << m
                                << "\" in \"" << items[item] << "\" (" << voice
                                << "); labelled with code 0\n";
                    }
                    manifest << id << '\t' << voice << '\t' << genderName(u.gender) << '\t'
                             << take << '\t' << u.pcm.size() << '\t' << p.synth.pitch << '\t'
                             << p.synth.range << '\t' << p.synth.rate << '\t'
                             << fixed(p.peakDb, 2) << '\t' << fixed(p.snrDb, 2) << '\t'
                             << fixed(u.noiseDb, 2) << '\t' << fixed(u.speechRmsDb, 2) << '\t'
                             << fixed(p.tiltDb, 2) << '\t' << fixed(p.highPassHz, 1) << '\t'
                             << fixed(p.lowPassHz, 1) << '\t'
                             << (unknownList.empty() ? "-" : unknownList) << '\t'
                             << u.shortLabels << '\t' << oneLine(items[item]) << '\n';
                    ++utterances;
                    shortTotal += u.shortLabels;
                }
            }
        }
    } catch (const std::exception& e) {
        err << "varnolt-speechgen: " << e.what() << "\n";
        return 1;
    }
    // Written only once every utterance is done, which is why the exception path above returns
    // before this point.
    std::ofstream m((std::filesystem::path(dir) / "manifest.tsv").string());
    m << manifest.str();
    if (!m.flush()) {
        err << "varnolt-speechgen: cannot write the manifest in " << dir << "\n";
        return 1;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    out << utterances << " utterances written to " << dir << " in " << fixed(seconds, 1)
        << " s; " << unknownSeen.size() << " unknown mnemonics; " << shortTotal
        << " phonemes under 10 ms\n";
    // Under --strict, unknown mnemonics give 2 even though every file was written.
    return strict && !unknownSeen.empty() ? 2 : 0;
}

}  // namespace varnolt::speechgen
