/*
 * Builds the evaluation's test set in a fresh work folder and describes it in a manifest. prepare
 * wipes the folder, copies the model files, and then handles each gender plan with its own
 * AnalyseSession. For each gender it synthesises teacher words, writes their teacher data in two
 * passes through makeTeacher, adds synthetic reference vowels, and generates learner attempts:
 * correct takes, phone edits, prosody errors, real-word swaps and minimal pairs. When a
 * real-speech folder is given, it also adds the person's recordings. Every attempt becomes an
 * Attempt row with its WAV or OGG file, and each gender gets a batch list. writeManifest and
 * readManifest share one fixed 22-column tab-separated layout.
 */
#include "testset.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>

#include "analyse_session.h"
#include "audio.h"
#include "eval_maths.h"
#include "festival_voice.h"
#include "flite_voice.h"
#include "generator.h"
#include "phoneme_map.h"
#include "phoneme_codes.h"
#include "realspeech.h"
#include "synth_vowel.h"

namespace varnolt::evaluate {

namespace fs = std::filesystem;
using speechgen::Label;
using speechgen::Utterance;

namespace {

// The sample rate of every recording that is written, and the divisor for converting sample
// positions to milliseconds: 4410 samples is 100 ms.
constexpr double kRate = 44100.0;
// The voice whose phoneme input says the phone edits.
const char* const kEditVoice = "en-us";

// Words beyond the lesson words, for the phone edits and the prosody errors: common, short,
// with clusters, final consonants and every vowel between them.
const std::vector<std::string> kExtraWords = {
    "cat",    "dog",   "bed",  "sun",  "fish", "green", "house", "water", "apple",  "school",
    "street", "table", "bird", "book", "food", "boy",   "lunch", "black", "friend", "music",
};

// Consonant substitutions a learner is likely to make (espeak-ng mnemonics).
const std::map<std::string, std::string> kSubstitute = {
    {"p", "b"}, {"b", "p"},  {"t", "d"},  {"d", "t"},  {"k", "g"}, {"g", "k"},
    {"s", "S"}, {"S", "s"},  {"z", "s"},  {"f", "v"},  {"v", "w"}, {"T", "s"},
    {"D", "d"}, {"l", "r"},  {"r", "l"},  {"m", "n"},  {"n", "m"}, {"N", "n"},
    {"w", "v"}, {"tS", "S"}, {"dZ", "j"}, {"j", "dZ"}, {"h", "f"},
};

// Vowel swaps towards a neighbouring vowel.
const std::map<std::string, std::string> kVowelSwap = {
    {"i:", "I"}, {"i", "I"},  {"I", "i:"}, {"E", "a"},   {"a", "E"},  {"aa", "E"},
    {"V", "A:"}, {"A:", "V"}, {"0", "V"},  {"O:", "oU"}, {"U", "u:"}, {"u:", "U"},
    {"3:", "V"}, {"eI", "E"}, {"aI", "a"}, {"oU", "O:"}, {"aU", "a"}, {"OI", "O:"},
};

// Formants of the synthetic reference vowels (F1, F2, F3 in Hz), adult men and women, in the
// order of the vowel codes 1..10.
const double kMaleVowels[10][3] = {
    {342, 2322, 3000}, {427, 2034, 2684}, {580, 1799, 2605}, {588, 1952, 2601}, {623, 1200, 2550},
    {768, 1333, 2522}, {652, 997, 2538},  {469, 1122, 2434}, {378, 997, 2343},  {474, 1379, 1710}};
// Same layout as kMaleVowels: row v - 1 holds the formants of vowel code v, and prepare reads it
// when the plan's gender is female.
const double kFemaleVowels[10][3] = {
    {437, 2761, 3372}, {483, 2365, 3053}, {731, 2058, 2979}, {669, 2349, 2972}, {753, 1426, 2933},
    {936, 1551, 2815}, {781, 1136, 2824}, {519, 1225, 2827}, {459, 1105, 2735}, {523, 1588, 1929}};

// Writes "-" for an empty list so the manifest cell is never blank, and splitInts reads "-" back
// as empty; {3, -1} becomes "3,-1".
std::string joinInts(const std::vector<int>& v) {
    if (v.empty()) return "-";
    std::string s;
    for (size_t i = 0; i < v.size(); ++i) s += (i ? "," : "") + std::to_string(v[i]);
    return s;
}
// Same format as joinInts, for the 64-bit sample positions in the starts and ends columns.
std::string joinInts64(const std::vector<int64_t>& v) {
    if (v.empty()) return "-";
    std::string s;
    for (size_t i = 0; i < v.size(); ++i) s += (i ? "," : "") + std::to_string(v[i]);
    return s;
}
// Inverse of joinInts and joinInts64: "3,-1" becomes {3, -1}. std::stoll throws on an item that is
// not a number, including the empty item in "1,,2".
template <class T>
std::vector<T> splitInts(const std::string& s) {
    std::vector<T> out;
    if (s == "-" || s.empty()) return out;
    std::istringstream in(s);
    std::string item;
    while (std::getline(in, item, ',')) out.push_back(static_cast<T>(std::stoll(item)));
    return out;
}

// Replaces each byte that is not a letter or digit with '-', so lesson names and voice names can
// be used in paths; "Pin or fin" becomes "Pin-or-fin".
std::string fileSafe(std::string s) {
    for (char& c : s)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '-';
    return s;
}

// Creates missing parent folders and replaces any existing file. It throws when the stream has
// failed, whether at opening or at writing.
void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Calls cell(r, c) in row-major order, separates cells with single spaces and ends each row with a
// newline; 1 row and 3 columns gives "a b c\n".
template <class Cell>
std::string rowsText(int rows, int cols, const Cell& cell) {
    std::ostringstream out;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) out << (c ? " " : "") << cell(r, c);
        out << '\n';
    }
    return out.str();
}

// The teacher's word files: codes with boundaries in ms, vowel tracks (F1, F2 per point),
// loudness and pitch.
struct TeacherData {
    // Phoneme codes in spoken order; makeTeacher counts codes of 1 or more as vowels.
    std::vector<int> codes;
    // Millisecond boundaries from the start of the word: entry i is where phoneme i starts, and
    // the last entry is where the word ends.
    std::vector<int> boundsMs;  // codes.size() + 1
    // One track for each vowel code in codes, each a list of (F1, F2) points.
    std::vector<std::vector<std::array<int, 2>>> tracks;
    std::vector<double> loud, pitch;
};

// Writes four files under words_dat/<voice>/ named after key. The phoneme file has two rows of n +
// 1 columns: the codes followed by -100, then the boundaries. With codes {-9, 2, -1} and bounds
// {0, 80, 200, 260} it reads "-9 2 -1 -100\n0 80 200 260\n".
void writeTeacher(const std::string& dataRoot, const std::string& voice, const std::string& key,
                  const TeacherData& t) {
    const fs::path folder = fs::path(dataRoot) / "words_dat" / voice;
    const int n = static_cast<int>(t.codes.size());
    writeText(folder / (key + "_phoneme.dat"), rowsText(2, n + 1, [&](int r, int c) {
                  return r == 0 ? (c < n ? t.codes[c] : -100) : t.boundsMs[c];
              }));
    const int vowels = static_cast<int>(t.tracks.size());
    // Starts at 1, so the formant file keeps two rows even when there are no tracks or every track
    // is empty.
    size_t points = 1;
    for (const auto& tr : t.tracks) points = std::max(points, tr.size());
    // Two planes (F1, F2) interleaved row by row; one column per vowel, zero-padded.
    writeText(folder / (key + "_formants_2.dat"),
              rowsText(2 * static_cast<int>(points), std::max(vowels, 1), [&](int r, int c) {
                  // True only when there are no vowels; the single padding column is then all
                  // zeros.
                  if (c >= vowels) return 0;
                  // Row r holds point r / 2, and r % 2 picks F1 on even rows and F2 on odd rows; a
                  // track shorter than the longest is padded with zeros.
                  const size_t p = static_cast<size_t>(r / 2);
                  return p < t.tracks[c].size() ? t.tracks[c][p][r % 2] : 0;
              }));
    writeText(folder / (key + "_loud.dat"),
              rowsText(1, static_cast<int>(t.loud.size()), [&](int, int c) { return t.loud[c]; }));
    writeText(folder / (key + "_pitch.dat"), rowsText(1, static_cast<int>(t.pitch.size()),
                                                      [&](int, int c) { return t.pitch[c]; }));
}

// Writes 16-bit PCM at kRate and creates the folder first.
void writeWav(const fs::path& path, const std::vector<int16_t>& pcm) {
    fs::create_directories(path.parent_path());
    speechgen::writeWav16(path.string(), pcm, static_cast<int>(kRate));
}

// The spoken phonemes of an utterance: labels without pauses.
std::vector<Label> phonemes(const Utterance& u) {
    std::vector<Label> out;
    for (const Label& l : u.labels)
        if (l.code != speechgen::kSilenceCode) out.push_back(l);
    return out;
}

// Keeps the label order. Callers reject a word whose codes contain 0, which they treat as a
// phoneme the synthesiser said with no code.
std::vector<int> codesOf(const std::vector<Label>& ls) {
    std::vector<int> c;
    for (const Label& l : ls) c.push_back(l.code);
    return c;
}

// The synthesiser's phoneme string of the labels (one mnemonic per spoken phoneme, a
// two-code mnemonic once), with a stress mark before stressed vowels: what its phoneme input
// reads back.
struct Mnemonic {
    // The synthesiser's mnemonic, written into phonemeInput unchanged.
    std::string text;
    // -1 when the label gives no stress; phonemeInput and editsOf treat only 2 as stressed.
    int stress = -1;
    // Taken from the first code that speechgen::mapMnemonic gives for the mnemonic; a mnemonic
    // with no mapping counts as a consonant.
    bool vowel = false;
};
// When a mnemonic maps to two codes and the next label repeats it, the two labels are one spoken
// mnemonic, and the extra i skips the second label so the mnemonic appears only once.
std::vector<Mnemonic> mnemonics(const std::vector<Label>& ls) {
    std::vector<Mnemonic> out;
    for (size_t i = 0; i < ls.size(); ++i) {
        const auto map = speechgen::mapMnemonic(ls[i].mnemonic);
        out.push_back({ls[i].mnemonic, ls[i].stress, map && speechgen::isVowelCode(map->codes[0])});
        if (map && map->codes.size() == 2 && i + 1 < ls.size() &&
            ls[i + 1].mnemonic == ls[i].mnemonic)
            ++i;
    }
    return out;
}
// Wraps the mnemonics in [[ ]] and puts one apostrophe before the first vowel with stress 2, or
// before the first vowel when no mnemonic has stress 2. For example {k, a, t} with no stress and a
// as the only vowel gives "[[k'at]]".
std::string phonemeInput(const std::vector<Mnemonic>& ms) {
    std::string s = "[[";
    bool stressed = false;
    for (const Mnemonic& m : ms)
        if (m.stress == 2) stressed = true;
    bool marked = false;
    for (const Mnemonic& m : ms) {
        // Without a known stress the first vowel takes it, as in a one-syllable word.
        if (m.vowel && !marked && (m.stress == 2 || !stressed)) {
            s += "'";
            marked = true;
        }
        s += m.text;
    }
    return s + "]]";
}

// kind becomes the Attempt kind in the manifest ("sub", "drop", "insert", "stress" or "vowel");
// said holds the changed mnemonic string.
struct Edit {
    std::string kind;
    std::vector<Mnemonic> said;
};
std::vector<Edit> editsOf(const std::vector<Mnemonic>& ms) {
    std::vector<Edit> out;
    // Substitution: the first consonant that has a likely stand-in.
    for (size_t i = 0; i < ms.size(); ++i) {
        const auto it = kSubstitute.find(ms[i].text);
        if (ms[i].vowel || it == kSubstitute.end()) continue;
        Edit e{"sub", ms};
        e.said[i].text = it->second;
        out.push_back(e);
        break;
    }
    // Dropped final consonant.
    if (!ms.empty() && !ms.back().vowel) {
        Edit e{"drop", ms};
        e.said.pop_back();
        out.push_back(e);
    }
    // Inserted vowel: inside a word-initial cluster, else after a final consonant.
    if (ms.size() >= 2 && !ms[0].vowel && !ms[1].vowel) {
        Edit e{"insert", ms};
        e.said.insert(e.said.begin() + 1, Mnemonic{"@", 0, true});
        out.push_back(e);
    } else if (!ms.empty() && !ms.back().vowel) {
        Edit e{"insert", ms};
        e.said.push_back(Mnemonic{"@", 0, true});
        out.push_back(e);
    }
    // Vowel swap on the stressed (else the first) vowel.
    size_t v = ms.size();
    for (size_t i = 0; i < ms.size(); ++i)
        if (ms[i].vowel && (v == ms.size() || ms[i].stress == 2)) v = i;
    // Moved stress: onto another full vowel of a word of two syllables or more.
    for (size_t i = 0; i < ms.size(); ++i) {
        // Skips the vowel picked for the swap, reduced vowels (mnemonics beginning with '@') and
        // "3", so stress only moves onto another full vowel.
        if (i == v || !ms[i].vowel || ms[i].text.rfind('@', 0) == 0 || ms[i].text == "3") continue;
        // Every vowel's stress is cleared first, so phonemeInput marks only the new stressed
        // vowel.
        Edit e{"stress", ms};
        for (Mnemonic& m : e.said)
            if (m.vowel) m.stress = 0;
        e.said[i].stress = 2;
        out.push_back(e);
        break;
    }
    if (v < ms.size()) {
        const auto it = kVowelSwap.find(ms[v].text);
        if (it != kVowelSwap.end()) {
            Edit e{"vowel", ms};
            e.said[v].text = it->second;
            out.push_back(e);
        }
    }
    return out;
}

// snrDb is the utterance's speech RMS level minus its noise level, both in dB.
struct Recording {
    std::vector<int16_t> pcm;
    std::vector<Label> spoken;
    double snrDb = 0.0;
};

// Picks the flite synthesiser, then festival, and otherwise the default generator, according to
// the voice name. Failures from the synthesisers are not caught here; callers catch them.
Recording record(const std::string& text, const speechgen::UtteranceParams& params,
                 const speechgen::Options& options) {
    const std::string& voice = params.synth.voice;
    Utterance u = speechgen::isFliteVoice(voice)
                      ? speechgen::makeFliteUtterance(text, params, options)
                  : speechgen::isFestivalVoice(voice)
                      ? speechgen::makeFestivalUtterance(text, params, options)
                      : speechgen::makeUtterance(text, params, options);
    Recording r;
    r.spoken = phonemes(u);
    r.pcm = std::move(u.pcm);
    r.snrDb = u.speechRmsDb - u.noiseDb;
    return r;
}

// a.expected must already be set, because wrong is derived from expected and the spoken codes.
// starts and ends are appended to, so they must be empty on entry. Speech start and end are 0 when
// nothing was spoken.
void fillFromRecording(Attempt& a, const Recording& r) {
    a.saidCodes = codesOf(r.spoken);
    for (const Label& l : r.spoken) {
        a.starts.push_back(l.start);
        a.ends.push_back(l.end);
    }
    a.speechStart = r.spoken.empty() ? 0 : r.spoken.front().start;
    a.speechEnd = r.spoken.empty() ? 0 : r.spoken.back().end;
    a.samples = static_cast<int64_t>(r.pcm.size());
    a.snrDb = r.snrDb;
    a.wrong = wrongPhonemes(a.expected, a.saidCodes);
}

// Makes the teacher's files for one word from its recording in two passes: provisional files
// from the synthesiser's labels let the engine find the word and measure it; the final files
// take the engine's own loudness, pitch and vowel tracks, and the labels moved to the start of
// the word the engine found. False when the engine cannot analyse the recording.
bool makeTeacher(tools::AnalyseSession& session, const std::string& dataRoot, const GenderPlan& g,
                 const std::string& key, const std::vector<int>& codes,
                 const std::vector<int64_t>& starts, int64_t end, const std::vector<int16_t>& pcm,
                 std::vector<std::array<int, 2>> knownFormants, std::string& why) {
    // First pass: boundaries are measured from the first phoneme start. Loudness is 40 per 10 ms,
    // pitch is 120 or 210 Hz per 2 ms, and each vowel track is one placeholder point unless known
    // formants are given. With starts {0, 4410} and end 13230, the boundaries are {0, 100, 300},
    // with 30 loudness values and 150 pitch values.
    TeacherData t;
    t.codes = codes;
    const auto toMs = [](int64_t samples) {
        return static_cast<int>(std::lround(samples * 1000.0 / kRate));
    };
    for (int64_t s : starts) t.boundsMs.push_back(toMs(s - starts.front()));
    t.boundsMs.push_back(toMs(end - starts.front()));
    int vowels = 0;
    for (int c : codes) vowels += c >= 1 ? 1 : 0;
    for (int v = 0; v < vowels; ++v)
        t.tracks.push_back(
            knownFormants.empty()
                ? std::vector<std::array<int, 2>>{{g.male ? 500 : 560, g.male ? 1500 : 1750}}
                : knownFormants);
    const int ms = t.boundsMs.back();
    t.loud.assign(static_cast<size_t>(std::max(ms / 10, 1)), 40.0);
    t.pitch.assign(static_cast<size_t>(std::max(ms / 2, 1)), g.male ? 120.0 : 210.0);
    writeTeacher(dataRoot, g.teacherName, key, t);

    // The provisional files must be written before this call, because the engine reads the teacher
    // data stored under key.
    tools::AnalysisReport rep = session.analyse(pcm, key, std::nullopt);
    if (!rep.ok) {
        why = rep.error;
        return false;
    }
    // Second pass: boundaries are re-measured from the word start the engine found and clamped to
    // the engine's word length. With length 250 and raw values {-20, 80, 240, 270}, clamping gives
    // {0, 80, 240, 250}.
    const double begin = rep.wordStart;
    const int length = toMs(static_cast<int64_t>(rep.wordEnd - rep.wordStart));
    t.boundsMs.clear();
    for (int64_t s : starts)
        t.boundsMs.push_back(std::clamp(toMs(static_cast<int64_t>(s - begin)), 0, length));
    t.boundsMs.push_back(std::clamp(toMs(static_cast<int64_t>(end - begin)), 0, length));
    // The first boundary is forced to 0 even when the first phoneme started after the engine's
    // word start.
    t.boundsMs.front() = 0;
    // Boundaries never run backwards, and the word keeps a length.
    for (size_t i = 1; i < t.boundsMs.size(); ++i)
        t.boundsMs[i] = std::max(t.boundsMs[i], t.boundsMs[i - 1] + 1);
    // Tracks are replaced only when no known formants were given and the engine returned exactly
    // one track per vowel. A vowel with an empty track copies the previous vowel's track, or gets
    // 500/1500 when it is the first.
    if (knownFormants.empty() && static_cast<int>(rep.vowelTracks.size()) == vowels) {
        t.tracks.clear();
        for (const auto& vt : rep.vowelTracks)
            t.tracks.push_back(vt.user.empty() ? t.tracks.size()
                                                     ? t.tracks.back()
                                                     : std::vector<std::array<int, 2>>{{500, 1500}}
                                               : vt.user);
    }
    // The engine's loudness and pitch replace the provisional values only when they are non-empty.
    if (!rep.userLoud.empty()) t.loud = rep.userLoud;
    if (!rep.userPitch.empty()) t.pitch = rep.userPitch;
    // Overwrites the provisional files under the same key.
    writeTeacher(dataRoot, g.teacherName, key, t);
    return true;
}

// Minimum number of substituted, added or dropped phonemes between two code strings
// (a context form counts as its phoneme).
size_t editDistance(const std::vector<int>& a, const std::vector<int>& b) {
    // Single-row edit distance: row[j] holds the previous row's value until it is overwritten, and
    // diag carries the previous row's value at j - 1. A match costs 0 when tools::samePhoneme
    // accepts the pair; {1, 2, 3} against {1, 3} gives 1.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diag = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1,
                               diag + (tools::samePhoneme(a[i - 1], b[j - 1]) ? 0 : 1)});
            diag = up;
        }
    }
    return row[b.size()];
}

// The real-speech check for one gender's models: teacher data for every word of the set and its
// near words, said by the teacher voice, and one attempt per recording and word.
void prepareRealSpeech(const PrepareOptions& o, const GenderPlan& g,
                       tools::AnalyseSession& session, const std::string& root,
                       const speechgen::Options& plain, std::vector<Attempt>& attempts,
                       std::ostream& log) {
    // Each .ogg file in the folder is one recording of the person, and its file stem names the
    // word through findRealWord.
    const fs::path work(o.work);
    const std::string gdir = g.male ? "male" : "female";
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(o.realSpeech))
        if (e.is_regular_file() && e.path().extension() == ".ogg") files.push_back(e.path());
    // Sorting makes the processing order, and so the attempt order, the same from run to run.
    std::sort(files.begin(), files.end());
    if (files.empty()) throw std::runtime_error("no recordings (*.ogg) in " + o.realSpeech);

    // Caches successes and failures per key, so each word or near word is synthesised and taught
    // at most once per gender.
    std::map<std::string, std::vector<int>> codesOfKey;  // teacher data made
    std::set<std::string> failed;
    // Returns a pointer into codesOfKey; std::map keeps element addresses valid when later keys
    // are inserted.
    const auto teach = [&](const std::string& text) -> const std::vector<int>* {
        const std::string key = realKey(text);
        if (const auto it = codesOfKey.find(key); it != codesOfKey.end()) return &it->second;
        if (failed.count(key)) return nullptr;
        Recording r;
        // When synthesis throws, r stays empty, so the check below rejects the word and marks it
        // as failed.
        try {
            r = record(text, speechgen::drawParams(o.seed, g.teacherVoice, text, 0, plain), plain);
        } catch (const std::exception& e) {
            log << "note: real-speech teacher word '" << text << "' left out: " << e.what()
                << "\n";
        }
        const std::vector<int> codes = codesOf(r.spoken);
        std::string why = "the synthesiser said a phoneme with no code";
        // Short-circuit order matters: r.spoken.back() is reached only when codes is non-empty, so
        // spoken has at least one label.
        if (codes.empty() || std::count(codes.begin(), codes.end(), 0) > 0 ||
            !makeTeacher(session, root, g, key, codes, [&] {
                std::vector<int64_t> s;
                for (const Label& l : r.spoken) s.push_back(l.start);
                return s;
            }(), r.spoken.back().end, r.pcm, {}, why)) {
            log << "note: real-speech teacher word '" << text << "' (" << g.teacherName
                << ") left out: " << why << "\n";
            failed.insert(key);
            return nullptr;
        }
        return &(codesOfKey[key] = codes);
    };

    size_t recordings = 0, pairs = 0;
    for (const fs::path& f : files) {
        const std::string stem = f.stem().string();
        const RealWord* w = findRealWord(stem);
        if (!w) {
            log << "note: real recording " << f.filename().string() << " has no word entry\n";
            continue;
        }
        const std::vector<int>* right = teach(w->text);
        if (!right) continue;
        // There is no transcription of the recording, so its said codes are the teacher's codes
        // for the intended word.
        const std::vector<int> said = *right;  // the person is taken to say the word as taught
        std::vector<std::string> texts{w->text};
        for (const std::string& n : w->near) {
            const std::vector<int>* codes = teach(n);
            if (!codes) continue;
            // A near word that is not exactly one sound away is only logged, and it is still
            // added.
            if (editDistance(*codes, said) != 1)
                log << "note: near word '" << n << "' is " << editDistance(*codes, said)
                    << " sounds from '" << w->text << "' in the teacher's saying\n";
            texts.push_back(n);
        }
        ++recordings;
        for (const std::string& text : texts) {
            Attempt a;
            a.gender = g.male ? 'M' : 'F';
            a.kind = text == w->text ? "real" : "realnear";
            a.word = realKey(text);
            a.voice = "person";
            a.said = w->text;
            a.pair = stem;
            a.expected = codesOfKey[a.word];
            a.saidCodes = said;
            a.wrong = wrongPhonemes(a.expected, a.saidCodes);
            // One copy per word scored against, so every analysis has its own file name.
            a.file = "wav/" + gdir + "/real/" + stem + "__" + a.word + ".ogg";
            fs::create_directories((work / a.file).parent_path());
            fs::copy_file(f, work / a.file, fs::copy_options::overwrite_existing);
            attempts.push_back(a);
            // Counts only the near-word attempts, so pairs is the number of near-word pairings.
            pairs += a.kind == "realnear" ? 1 : 0;
        }
    }
    log << g.teacherName << ": real speech: " << recordings << " recordings, " << pairs
        << " near-word pairs\n";
}

}  // namespace

const std::vector<Lesson>& lessons() {
    // Built once, on first use; the initialisation of a function-local static is thread-safe in
    // C++11 and later.
    static const std::vector<Lesson> kLessons = [] {
        struct Row {
            const char* name;
            bool acoustic;
            int first, second;
        };
        const Row rows[] = {
            {"Pin or fin", true, -21, -13},      {"Best or vest", true, -2, -14},
            {"Joke or yolk", true, -12, -16},    {"And or hand", true, -100, -17},
            {"First or thirst", true, -13, -18}, {"Tin or thin", true, -23, -18},
            {"Day or they", true, -4, -19},      {"Win or wing", true, -24, -26},
            {"Sink or sing", true, -5, -100},    {"Ship or chip", true, -9, -11},
            {"Pear or bear", true, -21, -2},     {"Tore or door", true, -23, -4},
            {"Coat or goat", true, -25, -6},     {"Cheap or jeep", true, -11, -12},
            {"Sip or zip", true, -7, -8},        {"Fine or vine", true, -13, -14},
            {"Close or clothe", true, -8, -19},  {"Ear or hear", true, -100, -17},
            {"Fin or thin", true, -13, -18},     {"Jam or yam", true, -12, -16},
            {"Peel or feel", true, -21, -13},    {"Sheet or sheath", true, -23, -18},
            {"Thin or thing", true, -24, -26},   {"Wink or wing", true, -5, -100},
            {"Boat or vote", false, -2, -14},    {"Light or right", false, -29, -27},
            {"Vest or west", false, -14, -15},   {"Me or knee", false, -22, -24},
            {"No or low", false, -24, -29},      {"Mouse or mouth", false, -7, -18},
            {"Sea or she", false, -7, -9},       {"Hat or fat", false, -17, -13},
        };
        std::vector<Lesson> out;
        for (const Row& r : rows) {
            const std::string name = r.name;
            // Every row name contains " or ". The word before it is lower-cased and the word after
            // is used as written: "Pin or fin" gives "pin" and "fin".
            const size_t at = name.find(" or ");
            std::string a = name.substr(0, at), b = name.substr(at + 4);
            a[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(a[0])));
            out.push_back({name, a, b, r.acoustic, r.first, r.second});
        }
        return out;
    }();
    return kLessons;
}

// The header and the column order must match the 22 indexes readManifest uses. List columns go
// through joinInts, so an empty list is written as "-".
void writeManifest(std::ostream& out, const std::vector<Attempt>& attempts) {
    out << "gender\tkind\tfile\tword\tvoice\tsaid\tpair\tplace\tpair_arg\theard_place\texpected\t"
           "said_codes\twrong\tstarts\tends\tspeech_start\tspeech_end\tsamples\tsnr_"
           "db\tf0\tf1\tf2\n";
    for (const Attempt& a : attempts)
        out << a.gender << '\t' << a.kind << '\t' << a.file << '\t' << a.word << '\t' << a.voice
            << '\t' << a.said << '\t' << a.pair << '\t' << a.place << '\t' << a.pairArg << '\t'
            << a.heardPlace << '\t' << joinInts(a.expected) << '\t' << joinInts(a.saidCodes) << '\t'
            << joinInts(a.wrong) << '\t' << joinInts64(a.starts) << '\t' << joinInts64(a.ends)
            << '\t' << a.speechStart << '\t' << a.speechEnd << '\t' << a.samples << '\t' << a.snrDb
            << '\t' << a.f0 << '\t' << a.f1 << '\t' << a.f2 << '\n';
}

// Skips the header line and blank lines and needs exactly 22 tab-separated cells per line,
// throwing otherwise. std::stoi, std::stoll and std::stod throw on a cell that is not a number. An
// empty gender cell reads as 'M'.
std::vector<Attempt> readManifest(std::istream& in) {
    std::vector<Attempt> out;
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::vector<std::string> f;
        std::istringstream ls(line);
        std::string cell;
        while (std::getline(ls, cell, '\t')) f.push_back(cell);
        if (f.size() != 22) throw std::runtime_error("manifest: malformed line: " + line);
        Attempt a;
        a.gender = f[0].empty() ? 'M' : f[0][0];
        a.kind = f[1];
        a.file = f[2];
        a.word = f[3];
        a.voice = f[4];
        a.said = f[5];
        a.pair = f[6];
        a.place = std::stoi(f[7]);
        a.pairArg = std::stoi(f[8]);
        a.heardPlace = std::stoi(f[9]);
        a.expected = splitInts<int>(f[10]);
        a.saidCodes = splitInts<int>(f[11]);
        a.wrong = splitInts<int>(f[12]);
        a.starts = splitInts<int64_t>(f[13]);
        a.ends = splitInts<int64_t>(f[14]);
        a.speechStart = std::stoll(f[15]);
        a.speechEnd = std::stoll(f[16]);
        a.samples = std::stoll(f[17]);
        a.snrDb = std::stod(f[18]);
        a.f0 = std::stod(f[19]);
        a.f1 = std::stod(f[20]);
        a.f2 = std::stod(f[21]);
        out.push_back(std::move(a));
    }
    return out;
}

// Everything under o.work is deleted first, so files left from an earlier run cannot mix with this
// one.
void prepare(const PrepareOptions& o, std::ostream& log) {
    const fs::path work(o.work);
    const fs::path dataRoot = work / "data";
    fs::remove_all(work);
    fs::create_directories(dataRoot);
    fs::create_directories(work / "out");
    {
        // Made absolute so the error message and the copy name the full path.
        const fs::path models = fs::absolute(fs::path(o.modelRoot) / "datafiles_dat");
        if (!fs::is_directory(models))
            throw std::runtime_error("no model folder " + models.string());
        // A copy, so a model set rewritten while the evaluation runs cannot mix two sets.
        fs::copy(models, dataRoot / "datafiles_dat", fs::copy_options::recursive);
    }
    const std::string root = dataRoot.string() + "/";

    // plain turns variation off for the teacher and real-speech recordings; learners use varied,
    // which keeps the generator's default variation.
    speechgen::Options plain;
    plain.variation.enabled = false;
    speechgen::Options varied;  // the generator's own ranges of pitch, rate, level, noise, filters

    // Lesson words come first (first, then second word of each lesson), then the extra words, in
    // first-seen order without duplicates; quick mode keeps the first 16.
    std::vector<std::string> words;
    {
        std::set<std::string> seen;
        for (const Lesson& l : lessons())
            for (const std::string& w : {l.first, l.second})
                if (seen.insert(w).second) words.push_back(w);
        for (const std::string& w : kExtraWords)
            if (seen.insert(w).second) words.push_back(w);
    }
    // Number of correct takes per learner voice and word.
    const int takes = o.quick ? 1 : 2;

    std::vector<Attempt> all;
    for (const GenderPlan& g : o.genders) {
        const char gc = g.male ? 'M' : 'F';
        const std::string gdir = g.male ? "male" : "female";
        // One session per gender, loaded with that gender's teacher name; the same session also
        // serves the real-speech pass below.
        tools::AnalyseSession session;
        std::string error;
        tools::ModelSettings ms{root, (work / "out").string() + "/", g.teacherName, g.male};
        if (!session.loadModels(ms, error)) throw std::runtime_error("models: " + error);

        // Teacher words.
        struct TeacherWord {
            std::vector<int> codes;
            std::vector<Mnemonic> mn;
        };
        std::map<std::string, TeacherWord> teacher;
        std::vector<Attempt> attempts;
        const std::vector<std::string> used =
            o.quick ? std::vector<std::string>(words.begin(),
                                               words.begin() + std::min<size_t>(words.size(), 16))
                    : words;
        // Each teacher word uses take 0 with plain options, so a fixed seed gives the same teacher
        // recording every run.
        for (const std::string& w : used) {
            speechgen::UtteranceParams p =
                speechgen::drawParams(o.seed, g.teacherVoice, w, 0, plain);
            Recording r = record(w, p, plain);
            const std::vector<int> codes = codesOf(r.spoken);
            // A word is skipped when nothing was spoken or any phoneme has code 0, which also
            // keeps r.spoken.back() from running on an empty list.
            if (codes.empty() || std::count(codes.begin(), codes.end(), 0) > 0) {
                log << "note: teacher word '" << w
                    << "' left out: the synthesiser said a phoneme with no code\n";
                continue;
            }
            std::vector<int64_t> starts;
            for (const Label& l : r.spoken) starts.push_back(l.start);
            std::string why;
            if (!makeTeacher(session, root, g, w, codes, starts, r.spoken.back().end, r.pcm, {},
                             why)) {
                log << "note: teacher word '" << w << "' (" << g.teacherName
                    << ") left out: " << why << "\n";
                continue;
            }
            // The phone edits go through espeak-ng's phoneme input, so they start from its
            // own phoneme string of the word whatever voice the teacher is.
            std::vector<Mnemonic> mn;
            // For flite and festival teachers, a second recording with the en-us voice supplies
            // the mnemonics; it is used only to build the edits.
            if (speechgen::isFliteVoice(g.teacherVoice) ||
                speechgen::isFestivalVoice(g.teacherVoice)) {
                mn = mnemonics(
                    record(w, speechgen::drawParams(o.seed, kEditVoice, w, 0, plain), plain)
                        .spoken);
            } else {
                mn = mnemonics(r.spoken);
            }
            // std::map keeps the teacher words in key order, and the learner loop below follows
            // that order.
            teacher[w] = {codes, std::move(mn)};
            Attempt a;
            a.gender = gc;
            a.kind = "teacher";
            a.file = "wav/" + gdir + "/teacher/" + w + ".wav";
            a.word = a.said = w;
            a.voice = g.teacherVoice;
            a.expected = codes;
            fillFromRecording(a, r);
            writeWav(work / a.file, r.pcm);
            attempts.push_back(a);
        }

        // Synthetic vowels of known pitch and formants: one teacher word per reference vowel
        // (at a middle pitch), learners at pitches across the gender's part of 70..320 Hz.
        const std::vector<double> pitches = g.male
                                                ? std::vector<double>{70, 85, 100, 120, 140}
                                                : std::vector<double>{150, 180, 210, 240, 280, 320};
        // Vowel code v is taught from row v - 1 of the formant table, at 120 Hz for men or 210 Hz
        // for women.
        for (int v = 1; v <= 10; ++v) {
            const double* fm = g.male ? kMaleVowels[v - 1] : kFemaleVowels[v - 1];
            lumerise::synth::VowelSpec shape;
            shape.formants = {
                {fm[0], 80}, {fm[1], 100}, {fm[2], 160}, {g.male ? 3500.0 : 4200.0, 250}};
            shape.lead = shape.tail = 0.3;
            shape.voiced = 0.4;
            shape.jitter = 0.005;
            shape.shimmer = 0.03;
            shape.noise = 6.0;
            const std::string key = "vowel" + std::to_string(v);
            shape.f0Start = shape.f0End = g.male ? 120.0 : 210.0;
            shape.seed = static_cast<uint32_t>(speechgen::mixSeed(o.seed, 1000 + v));
            const std::vector<int16_t> tp = lumerise::synth::synthVowel(shape);
            // With lead 0.3 s and voiced 0.4 s, the vowel spans samples 13230 to 30870.
            const auto start = static_cast<int64_t>(shape.lead * kRate);
            const auto end = start + static_cast<int64_t>(shape.voiced * kRate);
            std::string why;
            // Five points of the known (F1, F2) are passed in, so the second pass of makeTeacher
            // keeps them instead of the engine's tracks.
            const std::vector<std::array<int, 2>> known(
                5, {static_cast<int>(fm[0]), static_cast<int>(fm[1])});
            // codes {v} makes the teacher word a single vowel whose boundaries are the voiced
            // span.
            if (!makeTeacher(session, root, g, key, {v}, {start}, end, tp, known, why)) {
                log << "note: synthetic vowel " << v << " left out: " << why << "\n";
                continue;
            }
            // The seed depends on both vowel and pitch through 100 * v + f0; vowel 3 at 85 Hz uses
            // 385.
            for (double f0 : pitches) {
                shape.f0Start = shape.f0End = f0;
                shape.seed = static_cast<uint32_t>(
                    speechgen::mixSeed(o.seed, 100 * v + static_cast<int>(f0)));
                // These attempts are filled in by hand rather than through fillFromRecording, so
                // wrong stays empty and f0, f1 and f2 record the known truth.
                Attempt a;
                a.gender = gc;
                a.kind = "synthvowel";
                a.file = "wav/" + gdir + "/vowel/" + key + "_" +
                         std::to_string(static_cast<int>(f0)) + ".wav";
                a.word = a.said = key;
                a.voice = "synthetic";
                a.expected = a.saidCodes = {v};
                a.starts = {start};
                a.ends = {end};
                a.speechStart = start;
                a.speechEnd = end;
                a.f0 = f0;
                a.f1 = fm[0];
                a.f2 = fm[1];
                const std::vector<int16_t> pcm = lumerise::synth::synthVowel(shape);
                a.samples = static_cast<int64_t>(pcm.size());
                writeWav(work / a.file, pcm);
                attempts.push_back(a);
            }
        }

        // Learners.
        for (const std::string& voice : g.learners) {
            const std::string vdir = "wav/" + gdir + "/" + fileSafe(voice) + "/";
            // a is taken by value and must already have kind, word, said and expected set. Nothing
            // is added when synthesis throws or nothing is spoken.
            const auto add = [&](Attempt a, const std::string& text,
                                 const speechgen::UtteranceParams& p, const std::string& name) {
                Recording r;
                try {
                    r = record(text, p, varied);
                } catch (const std::exception& e) {
                    log << "note: " << voice << " could not say '" << text << "': " << e.what()
                        << "\n";
                    return;
                }
                if (r.spoken.empty()) return;
                a.gender = gc;
                a.voice = voice;
                a.file = vdir + name + ".wav";
                fillFromRecording(a, r);
                writeWav(work / a.file, r.pcm);
                attempts.push_back(a);
            };
            // Correct takes draw parameters with take numbers 0 up to takes - 1, so each take
            // varies differently.
            for (const auto& [w, t] : teacher) {
                for (int take = 0; take < takes; ++take) {
                    Attempt a;
                    a.kind = "correct";
                    a.word = a.said = w;
                    a.expected = t.codes;
                    add(a, w, speechgen::drawParams(o.seed, voice, w, take, varied),
                        w + "_" + std::to_string(take));
                }
                // Phone-string edits through the synthesiser's phoneme input (espeak-ng's
                // mnemonics: the flite and festival voices take none).
                if (speechgen::isFliteVoice(voice) || speechgen::isFestivalVoice(voice)) continue;
                // The phoneme-input string serves both as the text to say and as the key for the
                // parameters, and said records it in the manifest.
                for (const Edit& e : editsOf(t.mn)) {
                    Attempt a;
                    a.kind = e.kind;
                    a.word = w;
                    a.said = phonemeInput(e.said);
                    a.expected = t.codes;
                    add(a, a.said, speechgen::drawParams(o.seed, voice, a.said, 0, varied),
                        w + "_" + e.kind);
                }
            }
            // Prosody errors on the extra words: slow, fast, flat.
            for (const std::string& w : kExtraWords) {
                const auto it = teacher.find(w);
                if (it == teacher.end()) continue;
                // An extra word gets prosody errors only if it became a teacher word. Rates of 105
                // and 280 override the drawn rate, and range 0 flattens the pitch.
                for (const std::string kind : {"slow", "fast", "flat"}) {
                    speechgen::UtteranceParams p =
                        speechgen::drawParams(o.seed, voice, w + kind, 0, varied);
                    if (kind == "slow") p.synth.rate = 105;
                    if (kind == "fast") p.synth.rate = 280;
                    if (kind == "flat") p.synth.range = 0;
                    Attempt a;
                    a.kind = kind;
                    a.word = a.said = w;
                    a.expected = it->second.codes;
                    add(a, w, p, w + "_" + kind);
                }
            }
            // Real-word swaps, and the minimal-pair lessons with both words at both places.
            for (const Lesson& l : lessons()) {
                const auto ta = teacher.find(l.first), tb = teacher.find(l.second);
                if (ta == teacher.end() || tb == teacher.end()) continue;
                const std::string words2[2] = {l.first, l.second};
                const std::vector<int>* codes2[2] = {&ta->second.codes, &tb->second.codes};
                for (int place = 0; place < 2; ++place) {
                    const std::string& key = words2[place];
                    const std::string& other = words2[1 - place];
                    Attempt s;
                    s.kind = "swap";
                    s.word = key;
                    s.said = other;
                    s.expected = *codes2[place];
                    add(s, other, speechgen::drawParams(o.seed, voice, other, 7, varied),
                        key + "_as_" + other);
                    // pairArg is the first index from wrongPhonemes between the two words' codes,
                    // or 0 when they do not differ.
                    const std::vector<int> diff = wrongPhonemes(*codes2[place], *codes2[1 - place]);
                    const int arg = diff.empty() ? 0 : diff.front();
                    // Both words are said at each place; heardPlace is 1 or 2 for the word
                    // actually said, and takes 11 and 12 keep the two places' parameters apart.
                    for (int said = 0; said < 2; ++said) {
                        Attempt a;
                        a.kind = "pair";
                        a.word = key;
                        a.said = words2[said];
                        a.pair = l.name;
                        a.place = place + 1;
                        a.pairArg = arg;
                        a.heardPlace = said + 1;
                        a.expected = *codes2[place];
                        add(a, words2[said],
                            speechgen::drawParams(o.seed, voice, words2[said], 11 + place, varied),
                            "pair_" + fileSafe(l.name) + "_" + std::to_string(place + 1) + "_" +
                                words2[said]);
                    }
                }
            }
        }

        // Real speech is added after the synthetic attempts and uses the same loaded session.
        if (!o.realSpeech.empty())
            prepareRealSpeech(o, g, session, root, plain, attempts, log);

        // The batch list: relative paths from the work folder, pairs with their lesson.
        std::ostringstream list;
        for (const Attempt& a : attempts) {
            list << a.file << '\t' << a.word;
            if (a.kind == "pair") list << '\t' << a.pair << '\t' << a.place << '\t' << a.pairArg;
            list << '\n';
        }
        writeText(work / (gdir + ".tsv"), list.str());
        log << g.teacherName << ": " << teacher.size() << " teacher words, " << attempts.size()
            << " recordings\n";
        // The manifest is written only after every gender is done, so an exception during any
        // gender leaves no manifest.
        all.insert(all.end(), attempts.begin(), attempts.end());
    }
    // Replaces any manifest, and the stream state is checked after writing so a failed open or
    // write throws.
    std::ofstream man(work / "manifest.tsv", std::ios::binary | std::ios::trunc);
    writeManifest(man, all);
    if (!man) throw std::runtime_error("cannot write the manifest");
}

}  // namespace varnolt::evaluate
