/*
 * Turns the synthesiser's phoneme labels into the per-word, per-syllable records a course stores.
 * resolveLinkingMarks rewrites connected-speech marks in place, and realignWords sets each label's
 * word number by aligning the spoken phonemes with each word said alone. phonesByWord reads those
 * word numbers and groups the spoken phonemes into words with sample spans that touch. spokenWords
 * then splits each word with syllableStarts, which checks onsets through legalOnset against a
 * cluster table built once and shared by every call. It names the pieces with letterSyllables,
 * marks primary stress, and turns spans into milliseconds with one boundariesMs call over the
 * whole item.
 */
#include "pronunciation.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>

#include "phoneme_codes.h"
#include "phoneme_map.h"

namespace varnolt::coursebuilder {

namespace {

using varnolt::tools::isVowelCode;
using varnolt::tools::plainCode;

// Two- and three-consonant onsets of English, by plain codes.
const std::set<std::vector<int>>& clusterOnsets() {
    // The lambda runs once, on the first call; every later call returns the same set.
    static const std::set<std::vector<int>> onsets = [] {
        const int p = -1, b = -2, t = -3, d = -4, k = -5, g = -6, s = -7, S = -9, f = -13, v = -14,
                  w = -15, j = -16, h = -17, T = -18, m = -22, n = -24, r = -27, l = -29;
        std::set<std::vector<int>> o;
        for (int c : {p, b, k, g, f}) o.insert({c, l});
        for (int c : {p, b, t, d, k, g, f, T, S}) o.insert({c, r});
        // s followed by one consonant, e.g. {s, t} or {s, w}; {s, S} is not listed, so that pair
        // is never a legal onset.
        for (int c : {p, t, k, m, n, l, w, f}) o.insert({s, c});
        for (int c : {t, d, k, g, s, T, h}) o.insert({c, w});
        for (int c : {p, b, t, d, k, g, f, v, m, n, h, s, l}) o.insert({c, j});
        // The three-consonant onsets: s, then p, t or k, then r or j, giving six vectors; the two
        // inserted below bring the total to eight.
        for (int c : {p, t, k}) {
            o.insert({s, c, r});
            o.insert({s, c, j});
        }
        o.insert({s, p, l});
        o.insert({s, k, w});
        return o;
    }();
    return onsets;
}

// tolower goes through unsigned char so bytes above 127 stay valid arguments. y counts as a vowel
// letter except at index 0, so "yes" starts with a consonant while "my" ends in a vowel group.
bool vowelLetter(char c, bool first) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u' || (c == 'y' && !first);
}

}  // namespace

// Codes are mapped through plainCode before the lookup, so codes that plainCode maps together
// match the same table entry. An empty run is legal, so two vowels in a row split with no
// consonant between them. A run of one consonant is legal unless it is -26. Longer runs must match
// the table exactly, and the table holds nothing longer than three, so four consonants never form
// an onset.
bool legalOnset(const std::vector<int>& codes) {
    if (codes.empty()) return true;
    std::vector<int> plain;
    for (int c : codes) plain.push_back(plainCode(c));
    if (plain.size() == 1) return plain[0] != -26;  // no syllable opens with ng
    return clusterOnsets().count(plain) > 0;
}

// For each pair of neighbouring vowels, tries the consonants between them from the longest run
// ending at the second vowel down to the empty run, and cuts at the first legal run. With
// consonants s, t, r the whole run {s, t, r} is legal, so the cut goes before s. With k, s, t the
// run {k, s, t} fails and {s, t} passes, so k closes the earlier syllable. Consonants before the
// first vowel or after the last stay in the first or last syllable.
std::vector<size_t> syllableStarts(const std::vector<int>& codes) {
    std::vector<size_t> starts{0};
    std::vector<size_t> nuclei;
    for (size_t i = 0; i < codes.size(); ++i)
        if (isVowelCode(codes[i])) nuclei.push_back(i);
    for (size_t v = 1; v < nuclei.size(); ++v) {
        const size_t from = nuclei[v - 1] + 1, to = nuclei[v];  // consonants [from, to)
        size_t cut = to;
        // At c == to the run is empty and therefore legal, so the loop always breaks and cut never
        // keeps its default.
        for (size_t c = from; c <= to; ++c) {
            if (legalOnset(std::vector<int>(codes.begin() + static_cast<long>(c),
                                            codes.begin() + static_cast<long>(to)))) {
                cut = c;
                break;
            }
        }
        starts.push_back(cut);
    }
    return starts;
}

// Finds the runs of vowel letters, may drop a silent final e, merges surplus runs from the end,
// and then cuts between runs. Example "table", 2: the runs are a [1,2) and e [4,5). The e is kept
// because there are not more runs than count. The consonants between are "bl", which is in pairs,
// so the cut falls at 4 - 2 = 2, giving "ta" and "ble".
std::vector<std::string> letterSyllables(const std::string& word, size_t count) {
    if (count == 0) return {};
    // One syllable returns the word unchanged, without scanning it.
    if (count == 1) return {word};
    if (word.size() < count) {
        // Fewer letters than syllables: the word on the first, "-" on the others.
        std::vector<std::string> out(count, "-");
        out[0] = word;
        return out;
    }
    // Vowel-letter groups: [begin, end).
    std::vector<std::pair<size_t, size_t>> groups;
    // i advances past each whole run, so each run of vowel letters is one entry.
    for (size_t i = 0; i < word.size();) {
        if (vowelLetter(word[i], i == 0)) {
            size_t e = i;
            while (e < word.size() && vowelLetter(word[e], e == 0)) ++e;
            groups.push_back({i, e});
            i = e;
        } else {
            ++i;
        }
    }
    // A final "e" after a consonant is silent ("table", "make").
    if (groups.size() > 1 && groups.back().first == word.size() - 1 &&
        std::tolower(static_cast<unsigned char>(word.back())) == 'e' &&
        groups.back().second - groups.back().first == 1 && groups.size() > count)
        groups.pop_back();
    // Surplus runs always fold into the last piece. For example, three runs for count 2 keep the
    // first run and one span from the second run's start to the third run's end.
    while (groups.size() > count) {
        // Merge the last two groups (with the consonants between them).
        groups[groups.size() - 2].second = groups.back().second;
        groups.pop_back();
    }
    // The first cut is 0, so any leading consonants belong to the first piece.
    std::vector<size_t> cuts{0};
    if (groups.size() == count) {
        for (size_t g = 1; g < groups.size(); ++g) {
            const size_t from = groups[g - 1].second, to = groups[g].first;
            // Letters that open syllables together ("ta-ble", "mo-ther") go with the vowel
            // after them; other runs of two or more are cut after their first letter.
            static const std::set<std::string> pairs = {
                "bl", "br", "ch", "cl", "cr", "dr", "fl", "fr", "gl", "gr", "ph", "pl", "pr",
                "sc", "sh", "sk", "sl", "sm", "sn", "sp", "st", "sw", "th", "tr", "wh"};
            std::string run;
            for (size_t i = from; i < to; ++i)
                run += static_cast<char>(std::tolower(static_cast<unsigned char>(word[i])));
            const size_t consonants = to - from;
            // Only the last two letters of the run are checked: for "mpl", "pl" goes with the next
            // vowel, cutting at to - 2. A run such as "nd" is cut after its first letter. A single
            // consonant, or none, goes with the following vowel because the cut is at from.
            if (consonants >= 2 && pairs.count(run.substr(consonants - 2)))
                cuts.push_back(to - 2);
            else
                cuts.push_back(consonants >= 2 ? from + 1 : from);
        }
    } else {
        // Fewer vowel letters than syllables: even pieces.
        for (size_t i = 1; i < count; ++i) cuts.push_back(i * word.size() / count);
    }
    std::vector<std::string> out;
    // Each piece runs from its cut to the next one, and the last runs to the end of the word, so
    // trailing consonants and a dropped silent e join the last piece.
    for (size_t i = 0; i < cuts.size(); ++i) {
        const size_t end = i + 1 < cuts.size() ? cuts[i + 1] : word.size();
        out.push_back(word.substr(cuts[i], end - cuts[i]));
    }
    return out;
}

// Only labels with code 0 are examined, and the mnemonic is compared after stripStress. The list
// is rebuilt rather than erased in place. A ";" with no earlier kept label is kept as it is, with
// code 0, and phonesByWord later raises an error on it.
void resolveLinkingMarks(std::vector<speechgen::Label>& labels) {
    std::vector<speechgen::Label> out;
    for (speechgen::Label& l : labels) {
        const std::string bare = speechgen::stripStress(l.mnemonic);
        if (l.code == 0 && bare == "r-") {
            l.code = -27;
        } else if (l.code == 0 && bare == ";" && !out.empty()) {
            // The glide's time goes to the label before it, so no span is lost when the glide is
            // dropped.
            out.back().end = l.end;
            continue;
        }
        out.push_back(l);
    }
    labels = std::move(out);
}

// Flattens isolated into one target sequence, remembering each code's word. Silence labels are
// skipped; only the other labels take part. d[i][j] is the least cost of matching the first i
// spoken phonemes with the first j target codes. Dropping a phoneme or a target code costs 1;
// substituting costs 0, 0.5 or 1 by subCost.
void realignWords(std::vector<speechgen::Label>& labels,
                  const std::vector<std::vector<int>>& isolated) {
    std::vector<int> target, targetWord;
    for (size_t w = 0; w < isolated.size(); ++w)
        for (int c : isolated[w]) {
            target.push_back(c);
            targetWord.push_back(static_cast<int>(w));
        }
    std::vector<size_t> spoken;  // indexes of the phoneme labels
    for (size_t i = 0; i < labels.size(); ++i)
        if (labels[i].code != speechgen::kSilenceCode) spoken.push_back(i);
    const size_t n = spoken.size(), m = target.size();
    if (n == 0 || m == 0) throw PronunciationError("nothing to align");
    const auto subCost = [&](int a, int b) {
        if (a == b) return 0.0;
        return (isVowelCode(a) == isVowelCode(b)) ? 0.5 : 1.0;
    };
    std::vector<std::vector<double>> d(n + 1, std::vector<double>(m + 1, 0.0));
    // Row and column 0 are the cost of dropping everything: i phonemes cost i, and j codes cost j.
    for (size_t i = 0; i <= n; ++i) d[i][0] = static_cast<double>(i);
    for (size_t j = 0; j <= m; ++j) d[0][j] = static_cast<double>(j);
    for (size_t i = 1; i <= n; ++i)
        for (size_t j = 1; j <= m; ++j)
            d[i][j] =
                std::min({d[i - 1][j - 1] + subCost(labels[spoken[i - 1]].code, target[j - 1]),
                          d[i - 1][j] + 1.0, d[i][j - 1] + 1.0});
    std::vector<int> word(n, -1);
    // Walks back from d[n][m], preferring a diagonal step, then a skipped target code, then an
    // unmatched phoneme, which stays -1. The == tests are exact because every cost is a multiple
    // of 0.5, which a double holds exactly.
    for (size_t i = n, j = m; i > 0;) {
        if (j > 0 &&
            d[i][j] == d[i - 1][j - 1] + subCost(labels[spoken[i - 1]].code, target[j - 1])) {
            word[i - 1] = targetWord[j - 1];
            --i, --j;
        } else if (j > 0 && d[i][j] == d[i][j - 1] + 1.0) {
            --j;
        } else {
            --i;  // inserted: filled from a neighbour below
        }
    }
    // A forward pass gives unmatched phonemes the word of the phoneme before them. The backward
    // pass then fills a leading unmatched run from the first matched phoneme, and the last word is
    // used only when the final phoneme is still unmatched.
    for (size_t i = 1; i < n; ++i)
        if (word[i] < 0) word[i] = word[i - 1];
    for (size_t i = n; i-- > 0;)
        if (word[i] < 0) word[i] = i + 1 < n ? word[i + 1] : static_cast<int>(isolated.size()) - 1;
    // Word numbers never go back in time.
    for (size_t i = 1; i < n; ++i) word[i] = std::max(word[i], word[i - 1]);
    // Word numbers are 0-based indexes into isolated; the error message counts from 1.
    std::vector<bool> used(isolated.size(), false);
    for (size_t i = 0; i < n; ++i) {
        labels[spoken[i]].word = word[i];
        used[static_cast<size_t>(word[i])] = true;
    }
    for (size_t w = 0; w < used.size(); ++w)
        if (!used[w])
            throw PronunciationError("word " + std::to_string(w + 1) +
                                     " of the text was not found in what the synthesiser said");
}

// pendingPause keeps the start of the first silence label in a run. When the next phoneme arrives,
// the previous phoneme's end and this one's start both move to the midpoint. Example: a phone ends
// at 1000, a pause runs 1000 to 1400, and the next phone starts at 1400; both meet at 1200. A
// pause before the first phoneme, or after the last, is not shared out.
std::vector<std::vector<Phone>> phonesByWord(const std::vector<speechgen::Label>& labels,
                                             size_t wordCount) {
    // Spoken phonemes in time order with pauses folded into their neighbours.
    std::vector<Phone> flat;
    std::vector<int> wordOf;
    int64_t pendingPause = -1;  // start of a pause not yet shared out
    for (const speechgen::Label& l : labels) {
        if (l.code == speechgen::kSilenceCode) {
            if (pendingPause < 0) pendingPause = l.start;
            continue;
        }
        if (l.code == 0)
            throw PronunciationError("the synthesiser said \"" + l.mnemonic +
                                     "\", which has no phoneme code");
        Phone p{l.code, l.start, l.end, l.stress};
        if (pendingPause >= 0 && !flat.empty()) {
            const int64_t mid = (pendingPause + l.start) / 2;
            flat.back().end = mid;
            p.start = mid;
        }
        pendingPause = -1;
        // After pause sharing p.start equals the previous end, so this only catches a gap or an
        // overlap with no pause label between; both are split at the integer midpoint.
        if (!flat.empty() && p.start != flat.back().end) {
            // Labels follow each other; a gap is closed at its middle.
            const int64_t mid = (flat.back().end + p.start) / 2;
            flat.back().end = mid;
            p.start = mid;
        }
        flat.push_back(p);
        wordOf.push_back(l.word);
    }
    std::vector<std::vector<Phone>> words;
    // -2 lies below any word number, so the first phoneme always opens a group. Word numbers must
    // not decrease, although they may skip a value.
    int current = -2;
    for (size_t i = 0; i < flat.size(); ++i) {
        if (wordOf[i] != current) {
            if (wordOf[i] < current)
                throw PronunciationError("the synthesiser's words are out of order");
            words.emplace_back();
            current = wordOf[i];
        }
        words.back().push_back(flat[i]);
    }
    // Only the number of groups is compared with wordCount, not which word numbers occurred.
    if (words.size() != wordCount)
        throw PronunciationError("the synthesiser said " + std::to_string(words.size()) +
                                 " words where the text has " + std::to_string(wordCount));
    return words;
}

// Times are measured from the first phone's start and rounded half up. At 44100 Hz, a start 22050
// samples in gives 500 ms. A phone only 20 samples long rounds to the same millisecond as its
// start and is pushed 1 ms later by the pass below. The result holds one more entry than phones,
// and an empty input gives an empty result.
std::vector<int> boundariesMs(const std::vector<Phone>& phones, int sampleRate) {
    std::vector<int> ms;
    if (phones.empty()) return ms;
    const int64_t origin = phones.front().start;
    const auto toMs = [&](int64_t sample) {
        return static_cast<int>(std::floor((sample - origin) * 1000.0 / sampleRate + 0.5));
    };
    for (const Phone& p : phones) ms.push_back(toMs(p.start));
    ms.push_back(toMs(phones.back().end));
    ms[0] = 0;
    // Strictly increasing: a phoneme the synthesiser gave no time gets 1 ms, taken from the
    // phonemes after it (the last boundary stays where it is when it can).
    for (size_t i = 1; i < ms.size(); ++i) ms[i] = std::max(ms[i], ms[i - 1] + 1);
    return ms;
}

// One boundariesMs call covers every word laid end to end, so `at` is the index of word w's first
// phoneme in ms. With words of 3 and 2 phonemes, ms has 6 entries, and word 1's first phoneme
// spans ms[3] to ms[4]. letterSyllables is asked for exactly as many pieces as syllableStarts
// found, so names[s] lines up with syllable s.
std::vector<SpokenWord> spokenWords(const std::vector<std::vector<Phone>>& phones,
                                    const std::vector<std::string>& words, int sampleRate) {
    if (phones.size() != words.size())
        throw PronunciationError("words and spoken words differ in number");
    std::vector<Phone> flat;
    for (const auto& w : phones) flat.insert(flat.end(), w.begin(), w.end());
    const std::vector<int> ms = boundariesMs(flat, sampleRate);
    std::vector<SpokenWord> out;
    size_t at = 0;
    for (size_t w = 0; w < phones.size(); ++w) {
        std::vector<int> codes;
        for (const Phone& p : phones[w]) codes.push_back(p.code);
        const std::vector<size_t> starts = syllableStarts(codes);
        const std::vector<std::string> names = letterSyllables(words[w], starts.size());
        // Primary stress: the vowel marked 2; in a word said alone with no mark, its first vowel.
        int stressed = -1;
        for (size_t i = 0; i < codes.size() && stressed < 0; ++i)
            if (isVowelCode(codes[i]) && phones[w][i].stress == 2) stressed = static_cast<int>(i);
        // The fallback applies only to a one-word item where no phone has any stress value of 0 or
        // above. A single known value, even 0, leaves the word without a stressed syllable.
        if (stressed < 0 && phones.size() == 1) {
            bool anyKnown = false;
            for (const Phone& p : phones[w]) anyKnown = anyKnown || p.stress >= 0;
            for (size_t i = 0; i < codes.size() && stressed < 0 && !anyKnown; ++i)
                if (isVowelCode(codes[i])) stressed = static_cast<int>(i);
        }
        SpokenWord sw;
        sw.text = words[w];
        for (size_t s = 0; s < starts.size(); ++s) {
            const size_t end = s + 1 < starts.size() ? starts[s + 1] : codes.size();
            SpokenSyllable syl;
            syl.name = names[s];
            for (size_t i = starts[s]; i < end; ++i) {
                if (static_cast<int>(i) == stressed) syl.stress = 1;
                const int code = codes[i];
                // Phonemes with codes -20, -32, -33 and -34 get display 0; every other code gets
                // 1.
                const bool judged = code != -20 && code != -32 && code != -33 && code != -34;
                syl.phones.push_back({code, ms[at + i], ms[at + i + 1], judged ? 1 : 0});
            }
            sw.syllables.push_back(std::move(syl));
        }
        at += codes.size();
        out.push_back(std::move(sw));
    }
    return out;
}

}  // namespace varnolt::coursebuilder
