// Accuracy of the pitch chain (real-time candidates, then pitch tracking) on synthetic vowels of
// known pitch from 70 to 320 Hz. Prints a report; it is no test and sets no pass mark.
//
// Every utterance is one vowel (0.6 s of voicing between stretches of a low noise floor),
// either at a constant pitch or gliding over +-10 % of its nominal pitch, with one of three
// vowel qualities; the grid runs once exactly periodic and once with a natural cycle-to-cycle
// variation. The male lag limits (70..160 at 11025 Hz, about 69..157 Hz) serve nominal pitches
// below 150 Hz, the female ones (40..100, about 110..276 Hz) the rest. Vowels whose true lag
// leaves the gender's limits, or reaches lag 147 where the real-time processor stops offering
// candidates, cannot be tracked by construction; they are summed on their own.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "pitch.h"
#include "processor.h"
#include "synth_vowel.h"

using namespace lumerise;
using namespace lumerise::synth;

namespace {

constexpr double kGrossLimit = 0.20;  // relative error counted as a gross error

struct Tally {
    long frames = 0;
    long gross = 0;
    double centsAll = 0.0;   // absolute error in cents, every frame
    double centsFine = 0.0;  // the same over frames without a gross error
    long octaveLow = 0;      // estimate near half the truth
    long octaveHigh = 0;     // near twice the truth

    void add(double est, double truth) {
        ++frames;
        const double rel = std::fabs(est - truth) / truth;
        const double cents = est > 0.0 ? std::fabs(1200.0 * std::log2(est / truth)) : 2400.0;
        centsAll += cents;
        if (rel > kGrossLimit) {
            ++gross;
            const double ratio = est / truth;
            if (std::fabs(ratio - 0.5) < 0.1) ++octaveLow;
            if (std::fabs(ratio - 2.0) < 0.4) ++octaveHigh;
        } else {
            centsFine += cents;
        }
    }
    void add(const Tally& o) {
        frames += o.frames;
        gross += o.gross;
        centsAll += o.centsAll;
        centsFine += o.centsFine;
        octaveLow += o.octaveLow;
        octaveHigh += o.octaveHigh;
    }
    double gpe() const { return frames ? 100.0 * gross / frames : 0.0; }
    double mae() const { return frames ? centsAll / frames : 0.0; }
    double fine() const { return frames > gross ? centsFine / (frames - gross) : 0.0; }
};

// Runs the chain over one vowel and scores the frames of its vowel stretch.
Tally measure(const VowelSpec& vowel, bool male) {
    const std::vector<int16_t> s = synthVowel(vowel);
    corvane::Corvane cv;
    cv.Init(44100, static_cast<int32_t>(s.size()));
    cv.AddSamples(s.data(), static_cast<int32_t>(s.size()));
    cv.Flush();
    const int F = cv.FrameCount();
    Vec cand(cv.Candidates(), 6 * F);
    Mat values;
    IMat lags;
    candidateMatrices(cand, male, values, lags);

    // One vowel phoneme over the voicing between two non-vowels; boundaries at 22050 Hz. It
    // starts 20 ms after the voicing (past the fade-in) and ends 35 ms before it, since a
    // frame's analysis reaches about 20 ms beyond the frame's start.
    const double half = 22050.0;
    IVec codes(3);
    codes[0] = -1;
    codes[1] = 1;
    codes[2] = -1;
    IVec bounds(4);
    bounds[0] = 0;
    bounds[1] = static_cast<int>((vowel.lead + 0.02) * half);
    bounds[2] = static_cast<int>((vowel.lead + vowel.voiced - 0.035) * half);
    bounds[3] = static_cast<int>((vowel.lead + vowel.voiced + vowel.tail) * half);

    Vec hz;
    int first = 0, last = -1;
    trackPitch(values, lags, codes, bounds, hz, [&](const VowelStretch& st) {
        first = st.start - 1;
        last = st.end - 1;
    });
    Tally t;
    for (int f = first; f <= last; ++f) {
        const double truth = vowelPitchAtFrame(vowel, f);
        if (truth > 0.0) t.add(hz[f], truth);
    }
    return t;
}

// Where a vowel's true lag lies: inside the gender's limits and below the real-time
// processor's candidate limit (lag 147: from there on the processor offers no candidate, only
// empty slots that repeat its frame lag), inside the limits but at or beyond 147, or outside
// the limits somewhere.
enum class Reach { Candidates, NoCandidates, Outside };

Reach reach(const VowelSpec& v, bool male) {
    const double lo = male ? kMaleLagLow : kFemaleLagLow;
    const double hi = male ? kMaleLagHigh : kFemaleLagHigh;
    Reach r = Reach::Candidates;
    for (double f : {v.f0Start, v.f0End}) {
        const double lag = 11025.0 / f;
        if (lag < lo || lag > hi) return Reach::Outside;
        if (lag >= 147.0) r = Reach::NoCandidates;
    }
    return r;
}

struct Variation {
    const char* name;
    double jitter, shimmer;
};

// One pass over the grid; returns the summaries.
void runGrid(const Variation& var) {
    struct Shape {
        const char* name;
        double from, to;  // multiples of the nominal pitch
    } shapes[] = {{"constant", 1.0, 1.0}, {"rising", 0.9, 1.1}, {"falling", 1.1, 0.9}};
    const std::vector<Formant>* maleVowels[] = {&kVowelA, &kVowelI, &kVowelU};
    const std::vector<Formant>* femaleVowels[] = {&kVowelAFemale, &kVowelIFemale, &kVowelUFemale};

    std::printf("== %s (jitter %.1f %%, shimmer %.1f %%)\n", var.name, 100 * var.jitter,
                100 * var.shimmer);
    std::printf("%6s %-6s | %-22s | %-22s | %-22s | %s\n", "f0 Hz", "limits",
                "constant: GPE% cents", "rising: GPE% cents", "falling: GPE% cents",
                "octave-down/up frames");

    Tally male, female, noCandidates, outside;
    uint32_t seed = 1;
    for (int f0 = 70; f0 <= 320; f0 += 10) {
        const bool isMale = f0 < 150;
        std::printf("%6d %-6s", f0, isMale ? "male" : "female");
        long octLow = 0, octHigh = 0;
        for (const Shape& sh : shapes) {
            Tally cell;
            Reach where = Reach::Candidates;
            for (int q = 0; q < 3; ++q) {
                VowelSpec v;
                v.f0Start = f0 * sh.from;
                v.f0End = f0 * sh.to;
                v.voiced = 0.6;
                v.lead = 0.15;
                v.tail = 0.25;
                v.formants = isMale ? *maleVowels[q] : *femaleVowels[q];
                v.jitter = var.jitter;
                v.shimmer = var.shimmer;
                v.seed = seed++;
                where = std::max(where, reach(v, isMale));
                cell.add(measure(v, isMale));
            }
            if (where == Reach::Candidates) (isMale ? male : female).add(cell);
            if (where == Reach::NoCandidates) noCandidates.add(cell);
            if (where == Reach::Outside) outside.add(cell);
            octLow += cell.octaveLow;
            octHigh += cell.octaveHigh;
            std::printf(" | %5.1f %7.1f %-7s", cell.gpe(), cell.mae(),
                        where == Reach::Outside        ? "outside"
                        : where == Reach::NoCandidates ? "lag>=147"
                                                       : "");
        }
        std::printf(" | %ld / %ld\n", octLow, octHigh);
    }

    auto summary = [](const char* name, const Tally& t) {
        std::printf(
            "  %-40s frames %6ld  GPE %5.1f %%  MAE %7.1f cents  (%5.1f cents without "
            "gross errors)\n",
            name, t.frames, t.gpe(), t.mae(), t.fine());
    };
    Tally all = male;
    all.add(female);
    summary("within the limits, male", male);
    summary("within the limits, female", female);
    summary("within the limits, all", all);
    summary("lag>=147 somewhere (no candidate)", noCandidates);
    summary("outside the gender's limits somewhere", outside);
    std::printf("\n");
}

}  // namespace

int main() {
    std::printf("Pitch chain accuracy: real-time candidates -> pitch tracking, synthetic vowels\n");
    std::printf(
        "0.6 s voiced per vowel, vowels /a/ /i/ /u/ (one frame count per cell covers all "
        "three); constant pitch, and glides 0.9 -> 1.1 and 1.1 -> 0.9 of f0.\n");
    std::printf(
        "Gross error: off by more than 20 %%; cents: mean absolute error over all frames "
        "of the vowel stretch.\n");
    std::printf(
        "Lag limits: male (70..160, about 69..157 Hz) below 150 Hz, female (40..100, "
        "about 110..276 Hz) from 150 Hz on.\n");
    std::printf(
        "'outside': the true lag leaves the gender's limits somewhere in the vowel; "
        "'lag>=147': it reaches lag 147 (below 75 Hz),\nwhere the real-time processor "
        "offers no candidate. Both are summed apart from the rest.\n\n");
    runGrid({"exactly periodic", 0.0, 0.0});
    runGrid({"natural variation", 0.005, 0.03});
    return 0;
}
