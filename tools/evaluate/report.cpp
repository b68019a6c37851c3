#include "report.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>

#include "eval_maths.h"
#include "phoneme_codes.h"

namespace varnolt::evaluate {

namespace {

using varnolt::tools::judgedCode;
using varnolt::tools::plainCode;
using varnolt::tools::samePhoneme;

constexpr double kRate = 44100.0;
constexpr double kPassMark = 60.0;

std::string fmt(std::optional<double> v, int decimals = 2, const char* suffix = "") {
    if (!v) return "–";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f%s", decimals, *v, suffix);
    return buf;
}
std::string pct(std::optional<double> share, int decimals = 1) {
    if (!share) return "–";
    return fmt(*share * 100.0, decimals, " %");
}
std::string target(bool met) {
    return met ? "met" : "not met";
}

struct Scored {
    const Attempt* a;
    const JsonValue* j;
};

std::vector<double> phonemeScores(const JsonValue& j) {
    std::vector<double> s;
    for (const JsonValue& p : j["phonemes"].items) s.push_back(p["score"].num(-1));
    return s;
}

// Which word of the lesson (1 or 2) the engine heard in a lesson attempt.
int heardPlace(const Lesson& l, const Attempt& a, const JsonValue& j) {
    const auto& ph = j["phonemes"].items;
    // A slot in front of the expected phonemes holds the acoustic test's result.
    const size_t lead = ph.size() == a.expected.size() + 1 ? 1 : 0;
    const size_t t = static_cast<size_t>(a.pairArg) + lead;
    const size_t at = lead ? 0 : t;
    if (at >= ph.size()) return 3 - a.place;
    const int heard = static_cast<int>(ph[at]["heard"].num(-100));
    if (samePhoneme(heard, l.firstCode)) return 1;
    if (samePhoneme(heard, l.secondCode)) return 2;
    const bool own = t - lead < a.expected.size() && samePhoneme(heard, a.expected[t - lead]);
    return own ? a.place : 3 - a.place;
}

int firstVowel(const std::vector<int>& codes) {
    for (int c : codes)
        if (c > 0) return c;
    return 0;
}

// Median F2 of the first vowel track of an analysis, if any.
std::optional<double> firstVowelF2(const JsonValue& j) {
    const auto& tracks = j["vowelTracks"].items;
    if (tracks.empty()) return std::nullopt;
    std::vector<double> f2;
    for (const JsonValue& pt : tracks[0]["user"].items)
        if (pt.items.size() >= 2 && pt.items[1].num() > 0) f2.push_back(pt.items[1].num());
    return median(f2);
}

// The real-speech check: a person's recordings against their own word and near words.
std::string realSpeechSection(const std::vector<Scored>& real,
                              std::vector<std::array<std::string, 4>>& summary) {
    std::ostringstream s;
    if (real.empty()) return "";
    const auto ok = [](const Scored& x) { return (*x.j)["ok"].boolean; };
    const auto total = [](const Scored& x) { return (*x.j)["totalScore"].num(); };
    s << "## Real speech (a person's recordings, checking only)\n\n"
         "Debian's ktuberling-data: English words said by one person (the package's "
         "`sounds/en/*.ogg`, fetched at evaluation time, never committed, never trained on). "
         "Each recording is analysed as it is against the teacher's data for its own word and for "
         "real words one sound away (made here by the teacher voice), with the male models "
         "(Torvin) and with the female models (Lessa). Pairs: the right word's score against a "
         "near word's score on the same recording, ties half; a pair where either analysis "
         "failed counts as lost. Failed analyses of the right word count as score 0 in the "
         "mean.\n\n"
         "| models | recordings | analysed | right word, mean score | scored 20 or less | pairs | "
         "right word higher | main-vowel F2 moves > 30 % |\n|---|---|---|---|---|---|---|---|\n";
    struct Tally {
        std::map<std::string, const Scored*> right;               // by recording
        std::map<std::string, std::vector<const Scored*>> near;  // by recording
    };
    std::map<char, Tally> byGender;
    for (const Scored& x : real) {
        Tally& t = byGender[x.a->gender];
        if (x.a->kind == "real")
            t.right[x.a->pair] = &x;
        else
            t.near[x.a->pair].push_back(&x);
    }
    std::map<std::string, std::map<char, std::string>> perWord;
    std::map<int, std::array<double, 3>> perCode;  // count, heard right, score sum (both models)
    std::optional<double> speakerPitch;
    for (const char g : {'M', 'F'}) {
        const auto it = byGender.find(g);
        if (it == byGender.end()) continue;
        const Tally& t = it->second;
        std::vector<double> rightScores;
        size_t analysed = 0, floor = 0, pairs = 0, moved = 0, compared = 0;
        double won = 0.0;
        for (const auto& [rec, r] : t.right) {
            const double rs = ok(*r) ? total(*r) : 0.0;
            rightScores.push_back(rs);
            analysed += ok(*r) ? 1 : 0;
            floor += ok(*r) && rs <= 20.0 ? 1 : 0;
            std::string cell = ok(*r) ? fmt(rs, 0) : std::string("failed");
            const auto nit = t.near.find(rec);
            std::vector<double> f2s;
            if (ok(*r))
                if (auto f = firstVowelF2(*r->j)) f2s.push_back(*f);
            if (nit != t.near.end()) {
                std::vector<std::string> nears;
                for (const Scored* n : nit->second) {
                    ++pairs;
                    if (ok(*r) && ok(*n)) {
                        won += total(*r) > total(*n) ? 1.0 : total(*r) == total(*n) ? 0.5 : 0.0;
                        // Only a word expecting the same first vowel should measure the same.
                        if (firstVowel(n->a->expected) == firstVowel(r->a->expected))
                            if (auto f = firstVowelF2(*n->j)) f2s.push_back(*f);
                    }
                    nears.push_back(n->a->word.substr(3) + " " +
                                    (ok(*n) ? fmt(total(*n), 0) : std::string("failed")));
                }
                std::string joined;
                for (const std::string& n : nears) joined += (joined.empty() ? "" : ", ") + n;
                cell += " (" + joined + ")";
            }
            if (f2s.size() >= 2) {
                ++compared;
                const auto [lo, hi] = std::minmax_element(f2s.begin(), f2s.end());
                if (*hi > 1.3 * *lo) {
                    ++moved;
                    cell += " F2 " + fmt(*lo, 0) + "–" + fmt(*hi, 0);
                }
            }
            perWord[r->a->said][g] = cell;
            if (!ok(*r)) continue;
            const auto& ph = (*r->j)["phonemes"].items;
            for (const JsonValue& p : ph) {
                if (p["code"].kind == JsonValue::Kind::Null) continue;
                const int code = static_cast<int>(p["code"].num());
                auto& c = perCode[code];
                c[0] += 1;
                c[1] += samePhoneme(static_cast<int>(p["heard"].num(-100)), code);
                c[2] += p["score"].num();
            }
        }
        const auto m = mean(rightScores);
        if (g == 'M') {
            // Whose voice it is, from the pitch the male models measured.
            std::vector<double> pitches;
            for (const auto& [rec, r] : t.right)
                if (ok(*r))
                    if (const auto p = median((*r->j)["userPitch"].numbers())) pitches.push_back(*p);
            speakerPitch = median(pitches);
        }
        const std::optional<double> share =
            pairs ? std::optional<double>(won / static_cast<double>(pairs)) : std::nullopt;
        s << "| " << (g == 'M' ? "male" : "female") << " | " << t.right.size() << " | "
          << analysed << " | **" << fmt(m, 1) << "** | " << floor << " | " << pairs << " | **"
          << pct(share) << "** | " << moved << " of " << compared << " |\n";
        const std::string who = g == 'M' ? " (male models)" : " (female models)";
        summary.push_back({"Real speech: right word above a near word" + who, "≥ 80 %",
                           pct(share), share ? target(*share >= 0.80) : "–"});
        summary.push_back({"Real speech: right word's mean score" + who, "≥ 75", fmt(m, 1),
                           m ? target(*m >= 75.0) : "–"});
    }
    const bool manly = speakerPitch && *speakerPitch < 165.0;
    s << "\nThe speaker's median pitch (male models): " << fmt(speakerPitch, 0) << " Hz, "
      << (manly ? "a man's voice, so the male models' figures are the ones that apply"
                : "a higher voice, so the female models' figures are the ones that apply")
      << "; the other rows show what a mismatched model set does.\n";
    s << "\n\"Main-vowel F2 moves\": the median F2 of the first vowel of the same recording, "
         "compared across the words it was scored against that expect the same first vowel; a spread "
         "over 30 % means the measured vowel depends on the word expected rather than on what was "
         "said.\n\n"
         "Heard equals expected, per phoneme (the right word's analyses, both models; the stops, "
         "the flap and the other codes the engine does not judge are always heard as expected):"
         "\n\n| code | phonemes | heard = expected | mean score |\n|---|---|---|---|\n";
    for (const auto& [code, c] : perCode)
        s << "| " << code << (judgedCode(code) ? "" : " (not judged)") << " | " << c[0] << " | "
          << pct(c[1] / c[0]) << " | " << fmt(c[2] / c[0], 1) << " |\n";
    s << "\nPer word: the right word's score, then the near words' (male models | female "
         "models).\n\n| word | male models | female models |\n|---|---|---|\n";
    for (const auto& [word, cells] : perWord) {
        const auto cell = [&](char g) {
            const auto it = cells.find(g);
            return it == cells.end() ? std::string("–") : it->second;
        };
        s << "| " << word << " | " << cell('M') << " | " << cell('F') << " |\n";
    }
    s << "\n";
    return s.str();
}

}  // namespace

void writeReport(std::ostream& out, const std::vector<Attempt>& attempts,
                 const std::map<std::string, JsonValue>& analyses, const ReportContext& ctx) {
    std::vector<Scored> done, real;
    size_t missing = 0;
    for (const Attempt& a : attempts) {
        const auto it = analyses.find(a.file);
        if (it == analyses.end()) {
            ++missing;
            continue;
        }
        // The person's recordings stay out of every synthetic figure.
        (a.kind == "real" || a.kind == "realnear" ? real : done).push_back({&a, &it->second});
    }
    const auto ok = [](const Scored& s) { return (*s.j)["ok"].boolean; };
    const auto of = [&](const std::function<bool(const Attempt&)>& pick) {
        std::vector<Scored> v;
        for (const Scored& s : done)
            if (pick(*s.a)) v.push_back(s);
        return v;
    };
    const auto kindIs = [](std::vector<std::string> kinds) {
        return [kinds = std::move(kinds)](const Attempt& a) {
            return std::find(kinds.begin(), kinds.end(), a.kind) != kinds.end();
        };
    };

    out << "# Evaluation of the trained engine\n\n"
        << "Generated by `scripts/evaluate`; do not edit by hand. Every figure below is "
           "**synthetic, held-out voices** except the section \"Real speech\" and the summary "
           "rows named so: the recordings are made by speech synthesisers with "
           "voices that never served in training or as teachers, and the truth is what the "
           "synthesiser said. They show how well the engine hears synthetic speech, which is "
           "cleaner and more regular than a learner's; only the real-speech section says how it "
           "hears a person.\n\n"
        << "- Models: " << ctx.modelNote << "\n"
        << "- Test set: " << ctx.setNote << "\n"
        << "- Analysis: every recording through `varnolt-analyse --batch` (the real-time "
           "processor and the engine through their public interfaces).\n\n";

    // Summary against the targets, filled as the sections compute their figures.
    std::vector<std::array<std::string, 4>> summary;

    // ---- Pitch and formants on synthetic vowels.
    std::ostringstream pitchSec, formSec;
    {
        PitchErrors all, inRange;
        pitchSec
            << "## Pitch on synthetic vowels (synthetic, held-out voices)\n\nRosenberg-pulse "
               "vowels of known, constant "
               "pitch through four formant resonators, 0.4 s, with 0.5 % jitter and 3 % "
               "shimmer; the ten reference vowel qualities at each pitch. Pitch below 150 Hz "
               "is analysed with the male models, from 150 Hz with the female ones. Frames: "
               "the middle 80 % of the learner pitch track (one value per 2 ms). Gross error: "
               "off by more than 20 %; fine error: median absolute error in cents of the "
               "other frames; \"low\": the share of the gross errors that lie below the truth (an "
               "octave-down choice or a track held at its lowest value).\n\n| pitch (Hz) | "
               "models | vowels analysed | frames | gross error | low | fine error (cents) |\n"
               "|---|---|---|---|---|---|---|\n";
        std::map<double, std::pair<PitchErrors, std::pair<int, int>>> byPitch;
        std::map<double, long> lowByPitch;
        for (const Scored& s : of(kindIs({"synthvowel"}))) {
            auto& slot = byPitch[s.a->f0];
            ++slot.second.second;
            if (!ok(s)) continue;
            ++slot.second.first;
            const std::vector<double> track = (*s.j)["userPitch"].numbers();
            const size_t n = track.size();
            std::vector<double> mid(track.begin() + static_cast<long>(n / 10),
                                    track.begin() + static_cast<long>(n - n / 10));
            addPitchFrames(slot.first, mid, std::vector<double>(mid.size(), s.a->f0));
            for (double v : mid)
                if (v < s.a->f0 * 0.8) ++lowByPitch[s.a->f0];
        }
        for (auto& [f0, slot] : byPitch) {
            PitchErrors& e = slot.first;
            pitchSec << "| " << f0 << " | " << (f0 < 150 ? "male" : "female") << " | "
                     << slot.second.first << " of " << slot.second.second << " | " << e.frames
                     << " | " << pct(e.frames ? std::optional<double>(e.grossRate()) : std::nullopt)
                     << " | "
                     << pct(e.gross ? std::optional<double>(static_cast<double>(lowByPitch[f0]) /
                                                            e.gross)
                                    : std::nullopt,
                            0)
                     << " | " << fmt(median(e.fineCents), 1) << " |\n";
            if (f0 >= 75 && f0 <= 280) {
                inRange.frames += e.frames;
                inRange.gross += e.gross;
            }
            all.frames += e.frames;
            all.gross += e.gross;
            all.fineCents.insert(all.fineCents.end(), e.fineCents.begin(), e.fineCents.end());
        }
        pitchSec
            << "| **70–320** | | | " << all.frames << " | **"
            << pct(all.frames ? std::optional<double>(all.grossRate()) : std::nullopt)
            << "** | | **" << fmt(median(all.fineCents), 1) << "** |\n\n"
            << "Inside the engine's pitch range (85–280 Hz here): gross error **"
            << pct(inRange.frames ? std::optional<double>(inRange.grossRate()) : std::nullopt)
            << "**. The pitch search covers about 69–157 Hz with the male models and "
               "110–276 Hz with the female ones, and the real-time processor offers no "
               "candidate at a lag of 147 samples at 11025 Hz or more (below 75 Hz), so 70 and "
               "320 Hz lie outside by construction. A vowel whose analysis failed counts in "
               "\"vowels analysed\" only, not as gross-error frames.\n\n";
        summary.push_back({"Pitch gross error, synthetic vowels 70–320 Hz", "≤ 2 %",
                           pct(all.frames ? std::optional<double>(all.grossRate()) : std::nullopt),
                           all.frames ? target(all.grossRate() <= 0.02) : "–"});
        summary.push_back(
            {"Pitch gross error inside the engine's range (85–280 Hz)", "≤ 2 %",
             pct(inRange.frames ? std::optional<double>(inRange.grossRate()) : std::nullopt),
             inRange.frames ? target(inRange.grossRate() <= 0.02) : "–"});

        formSec << "## Formants on synthetic vowels (synthetic, held-out voices)\n\nThe same "
                   "vowels: known F1 and F2 of the "
                   "synthesis against the median of the learner vowel track the engine returns. "
                   "Errors are relative to the true value.\n\n| vowel | gender | true F1, F2 | "
                   "median measured F1, F2 | F1 error | F2 error |\n|---|---|---|---|---|---|\n";
        std::vector<double> e1, e2;
        std::map<std::pair<int, char>, std::pair<std::vector<double>, std::vector<double>>> byVowel;
        std::map<std::pair<int, char>, std::pair<double, double>> truth;
        for (const Scored& s : of(kindIs({"synthvowel"}))) {
            if (!ok(s)) continue;
            const auto& tracks = (*s.j)["vowelTracks"].items;
            if (tracks.empty()) continue;
            std::vector<double> f1, f2;
            for (const JsonValue& pt : tracks[0]["user"].items) {
                if (pt.items.size() < 2) continue;
                f1.push_back(pt.items[0].num());
                f2.push_back(pt.items[1].num());
            }
            const auto m1 = median(f1), m2 = median(f2);
            if (!m1 || !m2) continue;
            const auto key = std::make_pair(s.a->expected.at(0), s.a->gender);
            byVowel[key].first.push_back(*m1);
            byVowel[key].second.push_back(*m2);
            truth[key] = {s.a->f1, s.a->f2};
            e1.push_back(std::fabs(*m1 - s.a->f1) / s.a->f1);
            e2.push_back(std::fabs(*m2 - s.a->f2) / s.a->f2);
        }
        for (const auto& [key, v] : byVowel) {
            const auto [t1, t2] = truth[key];
            const double m1 = *median(v.first), m2 = *median(v.second);
            formSec << "| " << key.first << " | " << (key.second == 'M' ? "male" : "female")
                    << " | " << t1 << ", " << t2 << " | " << fmt(m1, 0) << ", " << fmt(m2, 0)
                    << " | " << pct(std::fabs(m1 - t1) / t1) << " | "
                    << pct(std::fabs(m2 - t2) / t2) << " |\n";
        }
        const auto within = [](const std::vector<double>& e) { return shareBelow(e, 0.1 + 1e-12); };
        formSec << "\nAll vowels and pitches (" << e1.size() << " vowels): median F1 error **"
                << pct(median(e1)) << "**, median F2 error **" << pct(median(e2))
                << "**; within 10 %: F1 " << pct(within(e1)) << ", F2 " << pct(within(e2))
                << ".\n\n";
        summary.push_back({"Median F1 error, synthetic vowels", "≤ 10 %", pct(median(e1)),
                           e1.empty() ? "–" : target(*median(e1) <= 0.10)});
        summary.push_back({"Median F2 error, synthetic vowels", "≤ 10 %", pct(median(e2)),
                           e2.empty() ? "–" : target(*median(e2) <= 0.10)});
    }

    // ---- Word detection.
    std::ostringstream wordSec;
    {
        wordSec << "## Word detection (synthetic, held-out voices)\n\nAll word recordings of the "
                   "held-out voices (correct, "
                   "swapped, edited, prosody and lesson attempts). Truth: the first and last "
                   "phoneme the synthesiser said inside 0.3 s of padding with pink noise at the "
                   "attempt's signal-to-noise ratio. Error = detected − true, in ms.\n\n"
                   "| SNR (dB) | recordings | failed | median start error | median end error | "
                   "start within 50 ms | end within 50 ms |\n|---|---|---|---|---|---|---|\n";
        const double edges[][2] = {{15, 20}, {20, 30}, {30, 40}, {40, 1000}};
        const auto words =
            of([](const Attempt& a) { return a.kind != "synthvowel" && a.kind != "teacher"; });
        for (const auto& e : edges) {
            std::vector<double> se, ee;
            int n = 0, failed = 0;
            for (const Scored& s : words) {
                if (s.a->snrDb < e[0] || s.a->snrDb >= e[1]) continue;
                ++n;
                if (!ok(s)) {
                    if ((*s.j)["error"].text.find("Word detection") != std::string::npos) ++failed;
                    continue;
                }
                se.push_back(((*s.j)["wordStart"].num() - s.a->speechStart) * 1000.0 / kRate);
                ee.push_back(((*s.j)["wordEnd"].num() - s.a->speechEnd) * 1000.0 / kRate);
            }
            std::vector<double> sa, ea;
            for (double v : se) sa.push_back(std::fabs(v));
            for (double v : ee) ea.push_back(std::fabs(v));
            wordSec << "| " << e[0] << "–"
                    << (e[1] > 100 ? std::string("") : std::to_string(static_cast<int>(e[1])))
                    << " | " << n << " | " << failed << " | " << fmt(median(se), 1) << " | "
                    << fmt(median(ee), 1) << " | " << pct(shareBelow(sa, 50.0)) << " | "
                    << pct(shareBelow(ea, 50.0)) << " |\n";
        }
        wordSec << "\n";
    }

    // ---- Segmentation.
    std::ostringstream segSec;
    {
        std::vector<double> err;
        int words = 0;
        for (const Scored& s : of(kindIs({"correct"}))) {
            if (!ok(s) || !s.a->wrong.empty()) continue;
            const auto& ph = (*s.j)["phonemes"].items;
            if (ph.size() != s.a->starts.size()) continue;
            ++words;
            const double begin = (*s.j)["wordStart"].num();
            for (size_t k = 0; k < ph.size(); ++k) {
                const JsonValue& us = ph[k]["userStartMs"];
                const JsonValue& ue = ph[k]["userEndMs"];
                if (k > 0 && !us.isNull())
                    err.push_back(std::fabs(us.num() - (s.a->starts[k] - begin) * 1000.0 / kRate));
                if (k + 1 == ph.size() && !ue.isNull())
                    err.push_back(std::fabs(ue.num() - (s.a->ends[k] - begin) * 1000.0 / kRate));
            }
        }
        const auto within = [&](double ms) { return shareBelow(err, ms + 1e-9); };
        segSec << "## Segmentation (synthetic, held-out voices)\n\nLearner phoneme boundaries of "
                  "the engine against the "
                  "synthesiser's labels, on correctly said words whose phonemes match the "
                  "teacher's ("
               << words << " words, " << err.size()
               << " boundaries: every inner "
                  "start and the word's end; times relative to the detected word start).\n\n"
               << "| within 20 ms | within 50 ms | median error |\n|---|---|---|\n| "
               << pct(within(20)) << " | " << pct(within(50)) << " | " << fmt(median(err), 1, " ms")
               << " |\n\n";
    }

    // ---- Mispronunciation detection.
    std::ostringstream misSec;
    std::vector<double> negatives;
    {
        // Phonemes of correct attempts said as the teacher said them.
        std::map<int, std::vector<double>> negByCode;
        // By the code as the teacher said it: ʍ and ç are unjudged though their plain w and j
        // are judged.
        std::vector<double> negJudged;
        for (const Scored& s : of(kindIs({"correct"}))) {
            if (!ok(s) || !s.a->wrong.empty()) continue;
            const std::vector<double> sc = phonemeScores(*s.j);
            if (sc.size() != s.a->expected.size()) continue;
            for (size_t k = 0; k < sc.size(); ++k) {
                negatives.push_back(sc[k]);
                negByCode[plainCode(s.a->expected[k])].push_back(sc[k]);
                if (judgedCode(s.a->expected[k])) negJudged.push_back(sc[k]);
            }
        }
        misSec << "## Mispronunciation detection (synthetic, held-out voices)\n\nA wrong phoneme "
                  "is one of the teacher's "
                  "phonemes the learner did not reproduce (a minimum-edit alignment of the "
                  "synthesiser's labels of the attempt against the teacher's; for an inserted "
                  "phoneme the teacher phoneme after it). Its detector value is its phoneme "
                  "score; the correct phonemes are those of correctly said words ("
               << negatives.size()
               << " phonemes). AUC: the chance that a correct phoneme "
                  "scores above a wrong one (ties half). Recall: wrong phonemes scored below "
                  "the pass mark 60.\n\n| attempts | wrong phonemes | AUC | recall at 60 |\n"
                  "|---|---|---|---|\n";
        std::map<int, std::vector<double>> posByCode;
        std::vector<double> allPos, swapPos, allJudged, swapJudged;
        const std::pair<const char*, std::vector<const char*>> sets[] = {
            {"real-word swaps", {"swap"}},
            {"consonant substitution", {"sub"}},
            {"dropped final consonant", {"drop"}},
            {"inserted vowel", {"insert"}},
            {"vowel swap", {"vowel"}},
        };
        for (const auto& [title, kinds] : sets) {
            std::vector<double> pos;
            for (const Scored& s : done) {
                if (std::find_if(kinds.begin(), kinds.end(),
                                 [&](const char* k) { return s.a->kind == k; }) == kinds.end())
                    continue;
                if (!ok(s)) continue;
                const std::vector<double> sc = phonemeScores(*s.j);
                if (sc.size() != s.a->expected.size()) continue;
                for (int k : s.a->wrong) {
                    if (k < 0 || static_cast<size_t>(k) >= sc.size()) continue;
                    pos.push_back(sc[static_cast<size_t>(k)]);
                    if (judgedCode(s.a->expected[static_cast<size_t>(k)])) {
                        allJudged.push_back(sc[static_cast<size_t>(k)]);
                        if (s.a->kind == std::string("swap"))
                            swapJudged.push_back(sc[static_cast<size_t>(k)]);
                    }
                    if (s.a->kind == std::string("swap"))
                        posByCode[plainCode(s.a->expected[static_cast<size_t>(k)])].push_back(
                            sc[static_cast<size_t>(k)]);
                }
            }
            misSec << "| " << title << " | " << pos.size() << " | " << fmt(rocAuc(negatives, pos))
                   << " | " << pct(shareBelow(pos, kPassMark)) << " |\n";
            allPos.insert(allPos.end(), pos.begin(), pos.end());
            if (std::string(title) == "real-word swaps") swapPos = pos;
        }
        misSec << "| **all** | " << allPos.size() << " | **" << fmt(rocAuc(negatives, allPos))
               << "** | **" << pct(shareBelow(allPos, kPassMark)) << "** |\n"
               << "| real-word swaps, judged codes only | " << swapJudged.size() << " | "
               << fmt(rocAuc(negJudged, swapJudged)) << " | "
               << pct(shareBelow(swapJudged, kPassMark)) << " |\n"
               << "| all, judged codes only | " << allJudged.size() << " | "
               << fmt(rocAuc(negJudged, allJudged)) << " | "
               << pct(shareBelow(allJudged, kPassMark)) << " |\n\n"
               << "\"Judged codes only\" leaves out wrong phonemes whose teacher code the engine "
                  "never judges (the flap, ʍ, ç, ʔ: they score 100 by design, whatever was said, and "
                  "in a minimal-pair lesson only its acoustic test decides them) and the stops p b "
                  "t d k g with their aspirated forms, which are judged only for voicing before a "
                  "vowel or a sonorant. The correct phonemes on that row leave out "
                  "the same codes.\n\n"
               << "Correct phonemes scored below 60: **" << pct(shareBelow(negatives, kPassMark))
               << "**.\n\nPer phoneme (real-word swaps; the teacher's code that was said wrong, "
                  "against correct phonemes of the same code):\n\n| code | wrong | AUC | recall at "
                  "60 | correct below 60 |\n|---|---|---|---|---|\n";
        for (const auto& [code, pos] : posByCode) {
            const auto& neg = negByCode[code];
            misSec << "| " << code << " | " << pos.size() << " | " << fmt(rocAuc(neg, pos)) << " | "
                   << pct(shareBelow(pos, kPassMark)) << " | " << pct(shareBelow(neg, kPassMark))
                   << " |\n";
        }
        misSec << "\n";
        summary.push_back(
            {"Swapped phoneme scored below 60", "≥ 60 %", pct(shareBelow(swapPos, kPassMark)),
             swapPos.empty() ? "–" : target(*shareBelow(swapPos, kPassMark) >= 0.60)});
        summary.push_back(
            {"Correct phonemes scored below 60", "≤ 15 %", pct(shareBelow(negatives, kPassMark)),
             negatives.empty() ? "–" : target(*shareBelow(negatives, kPassMark) <= 0.15)});
    }

    // ---- Overall score.
    std::ostringstream totSec;
    {
        const auto totals = [&](std::vector<std::string> kinds) {
            std::vector<double> t;
            for (const Scored& s : of(kindIs(kinds)))
                if (ok(s)) t.push_back((*s.j)["totalScore"].num());
            return t;
        };
        const std::vector<double> correct = totals({"correct"});
        totSec << "## Overall score (synthetic, held-out voices)\n\nPronunciation score of whole "
                  "attempts. AUC: the chance "
                  "that a correctly said word scores above a wrong one (ties half).\n\n"
                  "| attempts | analysed | mean score | AUC against correct |\n|---|---|---|---|\n"
               << "| correct | " << correct.size() << " | " << fmt(mean(correct), 1) << " | |\n";
        const std::pair<const char*, std::vector<std::string>> sets[] = {
            {"real-word swaps", {"swap"}},
            {"phone edits (all four)", {"sub", "drop", "insert", "vowel"}},
            {"consonant substitution", {"sub"}},
            {"dropped final consonant", {"drop"}},
            {"inserted vowel", {"insert"}},
            {"vowel swap", {"vowel"}},
            {"prosody: rate × 0.6", {"slow"}},
            {"prosody: rate × 1.6", {"fast"}},
            {"prosody: flat pitch", {"flat"}},
            {"moved stress", {"stress"}},
        };
        std::optional<double> swapAuc;
        for (const auto& [title, kinds] : sets) {
            const std::vector<double> t = totals(kinds);
            const auto auc = rocAuc(correct, t);
            if (std::string(title) == "real-word swaps") swapAuc = auc;
            totSec << "| " << title << " | " << t.size() << " | " << fmt(mean(t), 1) << " | "
                   << fmt(auc) << " |\n";
        }
        // Per held-out voice: does one voice carry the figures?
        std::vector<std::string> voices;
        for (const Scored& s : done)
            if (s.a->kind == "correct" &&
                std::find(voices.begin(), voices.end(), s.a->voice) == voices.end())
                voices.push_back(s.a->voice);
        totSec
            << "\nPer held-out voice:\n\n| voice | mean score, correct | mean score, swapped | AUC "
               "correct vs swapped |\n|---|---|---|---|\n";
        std::optional<double> lowestVoice;
        std::string lowestName;
        for (const std::string& v : voices) {
            std::vector<double> c, w;
            for (const Scored& s : done) {
                if (s.a->voice != v || !ok(s)) continue;
                if (s.a->kind == "correct") c.push_back((*s.j)["totalScore"].num());
                if (s.a->kind == "swap") w.push_back((*s.j)["totalScore"].num());
            }
            totSec << "| " << v << " | " << fmt(mean(c), 1) << " | " << fmt(mean(w), 1) << " | "
                   << fmt(rocAuc(c, w)) << " |\n";
            if (const auto m = mean(c); m && (!lowestVoice || *m < *lowestVoice)) {
                lowestVoice = m;
                lowestName = v;
            }
        }
        const std::vector<double> self = totals({"teacher"});
        size_t selfAll = of(kindIs({"teacher"})).size();
        totSec << "\nTeacher against itself (each teacher recording analysed against its own word "
                  "data, "
               << self.size() << " of " << selfAll << " analysed): mean **" << fmt(mean(self), 1)
               << "**, lowest "
               << fmt(self.empty()
                          ? std::nullopt
                          : std::optional<double>(*std::min_element(self.begin(), self.end())),
                      1)
               << ".";
        std::string low;
        for (const Scored& s : of(kindIs({"teacher"})))
            if (!ok(s) || (*s.j)["totalScore"].num() < 70.0)
                low += (low.empty() ? "" : ", ") + s.a->word + " (" +
                       (s.a->gender == 'M' ? "Torvin" : "Lessa") + ", " +
                       (ok(s) ? fmt((*s.j)["totalScore"].num(), 0) : std::string("failed")) + ")";
        if (!low.empty()) totSec << " Below 70: " << low << ".";
        totSec << "\n\nThe prosody and stress rows change no phoneme: their score is expected to "
                  "stay near the correct words', since the pronunciation score judges phonemes; "
                  "pitch and timing are shown to the learner on their own charts.\n\n";
        summary.push_back({"Overall score AUC, correct vs swapped word", "≥ 0.80", fmt(swapAuc),
                           swapAuc ? target(*swapAuc >= 0.80) : "–"});
        summary.push_back({"Mean score of correctly said words, all held-out voices", "–",
                           fmt(mean(correct), 1), ""});
        summary.push_back({"Mean score of correctly said words, lowest held-out voice (" +
                               lowestName + ")",
                           "≥ 75", fmt(lowestVoice, 1),
                           lowestVoice ? target(*lowestVoice >= 75.0) : "–"});
        summary.push_back({"Teacher against itself, mean", "≥ 95", fmt(mean(self), 1),
                           self.empty() ? "–" : target(*mean(self) >= 95.0)});
    }

    // ---- Minimal pairs.
    std::ostringstream pairSec;
    {
        pairSec
            << "## Minimal-pair lessons (synthetic, held-out voices)\n\nEach word of a lesson is "
               "the target (place 1 or "
               "2) and the learner says either word; the heard word is right when it is the "
               "word the learner said. The heard word is read from the heard code of the lesson's "
               "phoneme (the contrasted phoneme, or the slot the engine puts in front of the word "
               "for its test): the first or the second word's sound of the lesson; any other "
               "code hears the target word when it is the target's own phoneme, else the other "
               "word.\n\n"
               "| lesson | test | attempts | analysed | heard word right "
               "|\n|---|---|---|---|---|\n";
        int accRight = 0, accAll = 0;
        for (const Lesson& l : lessons()) {
            int n = 0, analysed = 0, right = 0;
            for (const Scored& s :
                 of([&](const Attempt& a) { return a.kind == "pair" && a.pair == l.name; })) {
                ++n;
                if (!ok(s)) continue;
                ++analysed;
                const int heard = heardPlace(l, *s.a, *s.j);
                if (heard == s.a->heardPlace) ++right;
            }
            if (l.acoustic) {
                accRight += right;
                accAll += n;
            }
            pairSec << "| " << l.name << " | " << (l.acoustic ? "acoustic" : "classifier") << " | "
                    << n << " | " << analysed << " | "
                    << pct(n ? std::optional<double>(static_cast<double>(right) / n) : std::nullopt,
                           0)
                    << " |\n";
        }
        const std::optional<double> acc =
            accAll ? std::optional<double>(static_cast<double>(accRight) / accAll) : std::nullopt;
        pairSec << "\nAcross the lessons with an acoustic test: **" << pct(acc) << "** of "
                << accAll << " attempts (a failed analysis counts as wrong).\n\n";
        summary.push_back({"Minimal pairs, heard word right (acoustic lessons)", "≥ 80 %", pct(acc),
                           acc ? target(*acc >= 0.80) : "–"});
    }

    // ---- Speed.
    std::ostringstream speedSec;
    {
        double ms = 0.0, seconds = 0.0;
        std::vector<double> per;
        for (const Scored& s : done) {
            const double e = (*s.j)["elapsedMs"].num(-1);
            if (e < 0) continue;
            ms += e;
            seconds += s.a->samples / kRate;
            per.push_back(e);
        }
        speedSec << "## Speed\n\nAnalysis time (real-time processor and engine, reading the "
                    "file not included) per second of audio, on this machine, one thread: **"
                 << fmt(seconds > 0 ? std::optional<double>(ms / seconds) : std::nullopt, 1)
                 << " ms per second** over " << per.size() << " recordings (median "
                 << fmt(median(per), 1) << " ms per recording)";
        if (ctx.modelLoadMs >= 0)
            speedSec << "; model loading " << fmt(ctx.modelLoadMs, 0) << " ms";
        speedSec << ". Peak memory and loading are measured by the benchmarks (bench/).\n\n";
    }

    std::vector<std::array<std::string, 4>> realSummary;
    const std::string realSec = realSpeechSection(real, realSummary);
    summary.insert(summary.end(), realSummary.begin(), realSummary.end());

    out << "## Summary against the targets (synthetic, held-out voices; real speech where it "
           "says so)\n\n| figure | target | "
           "measured | "
           "|\n|---|---|---|---|\n";
    for (const auto& r : summary)
        out << "| " << r[0] << " | " << r[1] << " | " << r[2] << " | " << r[3] << " |\n";
    out << "\n";
    if (missing) out << "Recordings without an analysis line: " << missing << ".\n\n";
    {
        std::map<std::string, std::pair<int, std::string>> failures;
        for (const Scored& s : done) {
            if (ok(s)) continue;
            std::string e = (*s.j)["error"].text;
            while (!e.empty() && (e.back() == '\n' || e.back() == ' ')) e.pop_back();
            auto& f = failures[e];
            if (f.first++ < 3) f.second += (f.second.empty() ? "" : ", ") + s.a->file;
        }
        out << "Analyses that failed: " <<
            [&] {
                int n = 0;
                for (const auto& [e, f] : failures) n += f.first;
                return n;
            }()
            << " of " << done.size() << ".\n\n";
        if (!failures.empty()) {
            out << "| engine error | recordings | for example |\n|---|---|---|\n";
            for (const auto& [e, f] : failures)
                out << "| " << e << " | " << f.first << " | " << f.second << " |\n";
            out << "\n";
        }
    }
    out << pitchSec.str() << formSec.str() << wordSec.str() << ctx.framesSection << segSec.str()
        << misSec.str() << totSec.str() << pairSec.str() << realSec << speedSec.str();
    out << "## What limits these figures\n\n"
           "- The voices are synthetic: held-out espeak-ng variants share the synthesiser, its "
           "phoneme timing rules and much of its spectral character with the training voices, so "
           "the figures are likely better than for people; real learners' errors are also less "
           "clean than a swapped word or a one-phone edit.\n"
           "- The truth is the synthesiser's own segment timing, which is itself approximate "
           "(phonemes it gives no time, shared starts).\n"
           "- The teacher word data are made here by the engine from a teacher voice's recording, "
           "in two passes (labels for the phonemes, the engine's own loudness, pitch and vowel "
           "tracks).\n"
           "- The stops (p b t d k g) are judged in whole words only for their voicing, and only "
           "before a vowel or a sonorant (the aspiration before the voice starts, measured at the "
           "stop itself); a stop "
           "at the end of a word or before another consonant is not judged. A first trial that "
           "measured the voicing onset of the whole utterance, which word detection and the "
           "synthesiser's timing move as much as the voicing does, scored a stop said with the "
           "wrong voicing below a correctly said one with AUC 0.51 (chance) and was not kept. "
           "The tables above still count the stops with the codes the engine does not judge.\n";
    if (!ctx.notes.empty()) out << "\n## Notes of the preparation\n\n" << ctx.notes;
}

}  // namespace varnolt::evaluate
