#include "stopvoicing.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace lumerise {

namespace {

// A frame this far below the loudest one is silence whatever the background.
constexpr double kSilenceBelowPeakDb = 45.0;
// A frame must stand this far above the background to count as heard.
constexpr double kAboveBackgroundDb = 6.0;
// One unvoiced frame inside a voice run is a glitch of the periodicity measure, not a pause.
constexpr int kVoiceGap = 1;

bool periodicAt(const StopFrames& f, int k) {
    return k >= 0 && k < f.periodic.n && f.periodic[k] < kStopPeriodic;
}

// First frame of the voice run that holds frame `from` (gaps of kVoiceGap frames bridged).
int voiceRunStart(const StopFrames& f, int from) {
    int v = from;
    for (int k = from - 1; k >= 0; --k) {
        if (periodicAt(f, k)) {
            v = k;
            continue;
        }
        bool bridged = false;
        for (int g = 1; g <= kVoiceGap && k - g >= 0; ++g)
            if (periodicAt(f, k - g)) bridged = true;
        if (!bridged) break;
    }
    return v;
}

}  // namespace

StopFrames stopFrames(const Vec& half, const Vec& frameValues) {
    StopFrames out;
    const int n = half.n / kStopFrame;
    out.levelDb = Vec(n);
    for (int k = 0; k < n; ++k) {
        double e = 0.0;
        for (int i = k * kStopFrame; i < (k + 1) * kStopFrame; ++i) {
            const double d = i > 0 ? half[i] - half[i - 1] : half[i];
            e += d * d;
        }
        out.levelDb[k] = 10.0 * std::log10(std::max(e / kStopFrame, 1e-20));
    }
    out.periodic = Vec(std::min(n, frameValues.n));
    for (int k = 0; k < out.periodic.n; ++k) out.periodic[k] = frameValues[k];
    out.floorDb = -400.0;
    out.voiceDb = 0.0;
    {
        std::vector<double> voiced;
        for (int k = 0; k < out.periodic.n; ++k)
            if (out.periodic[k] < kStopPeriodic) voiced.push_back(out.levelDb[k]);
        if (!voiced.empty()) {
            // The loud end of the voiced frames: the vowels, not the nasals or the voice bars.
            std::sort(voiced.begin(), voiced.end());
            out.voiceDb = voiced[std::size_t(0.9 * double(voiced.size() - 1))];
        }
    }
    if (n > 0) {
        std::vector<double> sorted(out.levelDb.data, out.levelDb.data + n);
        std::sort(sorted.begin(), sorted.end());
        const double background = sorted[std::size_t(0.05 * (n - 1))];
        out.floorDb = std::max(background + kAboveBackgroundDb, sorted.back() - kSilenceBelowPeakDb);
    }
    return out;
}

StopMeasure measureStop(const StopFrames& f, int start, int end, int nextEnd, bool prevocalic) {
    StopMeasure m;
    m.prevocalic = prevocalic;
    const int frames = f.periodic.n;
    const int f0 = std::max(0, start / kStopFrame);
    const int f1 = std::min(frames, std::max(f0 + 1, end / kStopFrame));
    if (f0 >= frames) return m;
    int voiced = 0;
    for (int k = f0; k < f1; ++k)
        if (periodicAt(f, k)) ++voiced;
    m.periodicShare = double(voiced) / double(f1 - f0);
    // Elsewhere the stop's own voicing is all there is to go by, and a voiced stop at a word's
    // end loses its voice as often as not: correctly said voiceless ones were periodic enough
    // to be called voiced one time in eight. Such stops are left unjudged.
    if (!prevocalic) return m;
    // The voice of the following phoneme: from its middle, or the first periodic frame after.
    const int fn = std::min(frames, std::max(f1 + 1, nextEnd / kStopFrame));
    int anchor = -1;
    for (int k = (f1 + fn) / 2; k < fn && anchor < 0; ++k)
        if (periodicAt(f, k)) anchor = k;
    if (anchor < 0) return m;
    const int v = voiceRunStart(f, anchor);
    // Aspiration: the audible unvoiced frames right before the voice, back to the silence of the
    // closure (or the word's start).
    int aspiration = 0;
    for (int k = v - 1; k >= 0 && !periodicAt(f, k) && f.levelDb[k] > f.floorDb; --k) ++aspiration;
    m.aspirationMs = 2.0 * aspiration;
    m.valid = true;
    return m;
}

double trailingVowelMs(const StopFrames& f, int start, int end) {
    const int frames = std::min(f.periodic.n, f.levelDb.n);
    const int f0 = std::max(0, start / kStopFrame);
    const int f1 = std::min(frames, end / kStopFrame);
    int vowel = 0;
    for (int k = (f0 + f1) / 2; k < f1; ++k)
        if (periodicAt(f, k) && f.levelDb[k] >= f.voiceDb - kTrailingVoiceBelowDb) ++vowel;
    return 2.0 * vowel;
}

bool isStopCode(int code) {
    return (code >= -6 && code <= -1) || code == -21 || code == -23 || code == -25;
}

int voicingPartner(int code) {
    switch (code) {
        case -1: case -21: return -2;
        case -2: return -1;
        case -3: case -23: return -4;
        case -4: return -3;
        case -5: case -25: return -6;
        case -6: return -5;
        default: return code;
    }
}

bool voicedContinuant(int code) {
    return code > 0 || code == -15 || code == -16 || code == -22 || code == -24 || code == -26 ||
           code == -27 || code == -28 || code == -29 || code == -30 || code == -31;
}

namespace {

double unit(double x) { return std::clamp(x, 0.0, 1.0); }

// Boundaries between the voicings, from stops said both ways by held-out voices of every
// family. Before a vowel a synthetic voiced stop's aspiration stays under about 12 ms; a
// person's runs longer (a short lag of 15-25 ms is usual for b and g at a word's start, and a
// man's voice measured 14-26 ms), so a voiced stop passes up to 16 ms and is held surely
// voiceless only from 36 ms. A voiceless one's runs 15-45 ms in the synthetic voices, but word
// detection may start the word at the voice and leave none, so a voiceless stop is held to be
// voiced only when its own frames are also periodic.
constexpr double kVoicedAspirationMs = 16.0;   // a voiced stop's aspiration ends about here
constexpr double kVoicedAspirationSpan = 20.0; // and is surely voiceless this much later
constexpr double kVoicelessAspirationMs = 15.0;
constexpr double kVoicelessPeriodic = 0.3;     // periodic share a voiceless stop stays under
constexpr double kVoicelessPeriodicSpan = 0.5;
// The lowest score of a stop heard with the other voicing.
constexpr double kWrongVoicingScore = 20.0;

}  // namespace

double stopVoicingScore(int code, const StopMeasure& m) {
    if (!m.valid || !isStopCode(code)) return 100.0;
    const bool voiced = code == -2 || code == -4 || code == -6;
    // 0: the expected voicing, 1: surely the other.
    const double wrong =
        voiced ? unit((m.aspirationMs - kVoicedAspirationMs) / kVoicedAspirationSpan)
               : unit((kVoicelessAspirationMs - m.aspirationMs) / kVoicelessAspirationMs) *
                     unit((m.periodicShare - kVoicelessPeriodic) / kVoicelessPeriodicSpan);
    return 100.0 - (100.0 - kWrongVoicingScore) * wrong;
}

}  // namespace lumerise
