// Word detection: Viterbi search over the loudness track, start refinement and voiced stretch.
#include "rounding.h"
#include "worddetect.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <vector>

#include "engine.h"
#include "errors.h"
#include "frontend.h"
#include "numerics.h"

namespace lumerise {

namespace {

constexpr int kStates = 5;
constexpr double kFrameUnits = 110.25;  // units of 4 samples per 10-ms loudness frame
constexpr int kRtUnits = 22;            // units per 2-ms real-time frame
constexpr int kFrameSamples = 441;      // samples per loudness frame at 44100 Hz
constexpr double kUnset = -1000000.0;   // score of a state not reached
constexpr int kNoBack = -1000000;
constexpr double kMaxLevel = 55.0;      // loudness above the floor is capped here
constexpr double kMinRange = 20.0;      // dB between the quiet part and the peak
// A voiceless stop's burst and aspiration count as part of the word from this level (dB over
// the room's level + 3 dB) on. At 15 dB the word started at the vowel in about a third of the
// held-out voices' words that open with a stop, which took the stop's release and aspiration
// away from everything after word detection.
constexpr double kAspirationLevel = 8.0;
// Levels (dB against the track's reference) below this come from digital silence: 16-bit input
// with any signal at all stays within about 96 dB of its loudest frames.
constexpr double kDigitalSilence = -100.0;

const char* const kRangeText = "Dynamic range <20 in wrdDtViterbi(), quiting...";
const char* const kNoBoundsText = "Could not find word boundaries. Quitting wrdDtViterbi..";
const char* const kNoVoicingText = "Voicing Frames size too small. Quitting wrdDtViterbi..";

// Nearest integer, halves away from zero.

template <class T>
void traceValue(const char* label, T value) {
    std::ostringstream line;
    line << label << value;
    trace(line.str());
}

bool contains(std::initializer_list<int> list, int code) {
    return std::find(list.begin(), list.end(), code) != list.end();
}

// Running sum of d.
Vec runningSum(const Vec& d) {
    Vec out(d.n);
    double acc = 0.0;
    for (int i = 0; i < d.n; ++i) {
        acc += d[i];
        out[i] = acc;
    }
    return out;
}

// Index of the first i whose window sum of v over [i - before, i + after] (cut at the ends)
// exceeds limit; the index of the smallest window sum (first of equal) when none does.
int firstWindowAbove(const Vec& v, int before, int after, double limit) {
    int best = 0;
    double bestSum = std::numeric_limits<double>::infinity();
    for (int i = 0; i < v.n; ++i) {
        const int lo = std::max(i - before, 0);
        const int hi = std::min(i + after, v.n - 1);
        double s = 0.0;
        for (int k = lo; k <= hi; ++k) s += v[k];
        if (s > limit) return i;
        if (s < bestSum) {
            bestSum = s;
            best = i;
        }
    }
    return best;
}

// State set-ups of the search: which observation row each state reads, and the stay limits of
// the previous state for entering each state, enforced with penalty factor P.
struct Setup {
    int row[kStates];
    int maxStay[kStates];
    int minStay[kStates];
    double penalty;
};

constexpr Setup kPlainEnding = {{0, 1, 2, 1, 4}, {500, 500, 300, 5000, 500}, {0, 0, 0, 0, 0}, 0.0};
// A weak ending (a final stop release or affricate after a short closure) gets its own speech
// state after the pause, which may not last long.
constexpr Setup kWeakEnding = {{0, 1, 2, 3, 4}, {500, 500, 500, 30, 50}, {0, 0, 20, 0, 3}, 1e9};

bool isWeakEnding(int code, bool weakFlag) {
    if (weakFlag) return contains({-1, -2, -3, -4, -5, -6, -21, -23, -25, -11}, code);
    return contains({-1, -3, -5, -21, -23, -25, -11}, code);
}

// The search with its stay limits kept exactly. The frame-by-frame search above keeps one stay
// count per state, that of the state's best path so far, and judges a limit by it; when the
// best way into a state keeps being "enter now" (the pause and the weak ending do this on every
// frame of a word without a real closure), no path ever lasts long enough to leave that state,
// and the only way left to the final silence is a path that never started: one that begins in
// an inner state with the score of an unreached state. Its trace then cuts the word anywhere,
// often right after its first sound. Here every stay count up to the largest limit is its own
// state, so the best path that keeps every limit is found whenever one exists.
// Returns the 1-based state of every frame; empty when no path reaches the final silence.
std::vector<int> constrainedPath(const Mat& obs, const Setup& setup, int n) {
    constexpr double kNone = -std::numeric_limits<double>::infinity();
    // Stays are counted up to one past the largest limit on leaving the state; a longer stay
    // breaks the limit as that one does.
    int cap[kStates];
    for (int i = 0; i < kStates; ++i)
        cap[i] = i + 1 < kStates ? std::max(setup.maxStay[i + 1], setup.minStay[i + 1]) + 1 : 0;
    auto penalty = [&](int entering, int before) {
        double p = 0.0;
        if (before < setup.minStay[entering]) p = -setup.penalty;
        if (before > setup.maxStay[entering])
            p -= (before - setup.maxStay[entering]) * setup.penalty;
        return p;
    };
    std::vector<std::vector<double>> prev(kStates), cur(kStates);
    for (int i = 0; i < kStates; ++i) {
        prev[i].assign(std::size_t(cap[i]) + 1, kNone);
        cur[i].assign(std::size_t(cap[i]) + 1, kNone);
    }
    // Per frame and state: the previous state's stay the entry came from (-1: no entry), and
    // whether the last stay cell came from itself (a stay beyond the cap) or from the one before.
    std::vector<int> enteredFrom(std::size_t(n) * kStates, -1);
    std::vector<char> fromCap(std::size_t(n) * kStates, 0);
    prev[0][0] = obs[setup.row[0]][0];
    for (int t = 1; t < n; ++t) {
        for (int i = 0; i < kStates; ++i) {
            const int c = cap[i];
            std::vector<double>& out = cur[i];
            const std::size_t at = std::size_t(t) * kStates + std::size_t(i);
            if (c > 0) {
                const bool own = prev[i][std::size_t(c)] > prev[i][std::size_t(c - 1)];
                out[std::size_t(c)] = own ? prev[i][std::size_t(c)] : prev[i][std::size_t(c - 1)];
                fromCap[at] = own;
                for (int k = c - 1; k >= 1; --k) out[std::size_t(k)] = prev[i][std::size_t(k - 1)];
            }
            double best = kNone;
            int arg = -1;
            if (i > 0)
                for (int k = 0; k <= cap[i - 1]; ++k) {
                    if (prev[i - 1][std::size_t(k)] == kNone) continue;
                    const double v = prev[i - 1][std::size_t(k)] + penalty(i, k);
                    if (v > best) {
                        best = v;
                        arg = k;
                    }
                }
            if (c == 0) {
                // The final silence holds no count: staying competes with entering (ties enter).
                if (prev[i][0] > best) {
                    best = prev[i][0];
                    arg = -1;
                    fromCap[at] = 1;
                }
            }
            out[0] = best;
            enteredFrom[at] = arg;
            const double o = obs[setup.row[i]][t];
            for (double& v : out)
                if (v != kNone) v += o;
        }
        std::swap(prev, cur);
    }
    if (prev[kStates - 1][0] == kNone) return {};
    std::vector<int> state(static_cast<std::size_t>(n));
    int i = kStates - 1, k = 0;
    for (int t = n - 1; t >= 0; --t) {
        state[std::size_t(t)] = i + 1;
        if (t == 0) break;
        const std::size_t at = std::size_t(t) * kStates + std::size_t(i);
        if (cap[i] == 0) {
            if (!fromCap[at]) {
                k = enteredFrom[at];
                --i;
            }
        } else if (k == 0) {
            k = enteredFrom[at];
            --i;
        } else if (k < cap[i] || !fromCap[at]) {
            --k;
        }
    }
    return state;
}

}  // namespace

void rmsDiff(const Mat& m, const Vec& v, Vec& out) {
    if (v.n != m.ncols) raise("input vector sizes unequal in rmsDiff(Mat,Vec,Vec)");
    if (out.n != m.nrows) raise("output vector size incorrect in rmsDiff(Mat,Vec,Vec)");
    Vec row(m.ncols);
    Vec diff(m.ncols);
    for (int r = 0; r < m.nrows; ++r) {
        for (int j = 0; j < m.ncols; ++j) row[j] = m[r][j];
        diff = v;
        subtract_IL(row, diff);  // diff := row - v
        long double acc = 0.0L;
        for (int j = 0; j < diff.n; ++j) acc += static_cast<long double>(diff[j]) * diff[j];
        out[r] = diff.n > 0 ? std::sqrt(static_cast<double>(acc / diff.n)) : 0.0;
    }
}

void getSoundDist(const LumeriseEngine& engine, const Vec& signal, const IVec& codes,
                  const Vec& silence, Vec& out) {
    const double fs = engine.sampleRate / 2.0;
    Vec half;
    Mat mel, unused;
    decimate2(signal, true, half);
    const bool haveSignal = melFilterBank(engine, half, fs, 8000.0, true, false, mel, unused);
    Vec halfRef;
    Mat ref;
    decimate2(silence, true, halfRef);
    const bool haveRef = melFilterBank(engine, halfRef, fs, 8000.0, true, false, ref, unused);
    traceValue("numF: ", mel.ncols);
    // Without a frame of either signal there is nothing to compare; the caller sees a length
    // that matches none of its frames.
    if (!haveSignal || !haveRef) {
        out = Vec();
        return;
    }

    Vec silenceSpectrum(ref.ncols);
    meanCols(ref, silenceSpectrum);

    const Mat& avg = engine.models.avgArray;
    const IMat& avgCodes = engine.models.avgArrayCodes;
    if (mel.ncols != avg.ncols || mel.ncols != avgCodes.ncols)
        raise("wrong size in avgFreqsArray in getSoundDist()");
    int row = -1;
    if (codes.n > 0) {
        for (int r = 0; r < avgCodes.nrows; ++r)
            if (avgCodes[r][0] == codes[0]) {
                row = r;
                break;
            }
    }
    if (row < 0) raise("phon not found in avgFreqsArray in getSoundDist()");
    // A code table longer than the spectra would select a row that does not exist.
    if (row >= avg.nrows) raise("wrong size in avgFreqsArray in getSoundDist()");
    Vec expected(avg.ncols);
    for (int j = 0; j < avg.ncols; ++j) expected[j] = avg[row][j];

    Vec toSilence(mel.nrows), toExpected(mel.nrows);
    rmsDiff(mel, silenceSpectrum, toSilence);
    rmsDiff(mel, expected, toExpected);
    out = Vec(mel.nrows);
    for (int t = 0; t < mel.nrows; ++t) out[t] = toSilence[t] - toExpected[t];
}

bool wrdDtViterbi(const LumeriseEngine& engine, const Vec& loudness, const Vec& corrIn,
                  const IVec& codes, bool weakFlag, const Vec& x, std::array<int, 2>& wordBnd,
                  std::array<int, 2>& voicBnd, std::array<int, 2>& pauseBnd, Vec& diag,
                  Mat& stayTable) {
    wordBnd = {0, 0};
    voicBnd = {0, 0};
    pauseBnd = {0, 0};
    const int n = loudness.n;

    // A frame of digital silence (a muted or not yet running input) has a level of minus
    // infinity, or, after the loudness filters, a residue more than 100 dB below the track's
    // reference; a frame holding even one quantisation step of real signal lies far above that.
    // Such frames tell nothing about the room's noise: counted in the noise floor they would
    // sink it so far that the room noise next to them looked like speech, and the utterance
    // would start where the digital silence ends. They are left out of the level statistics
    // and taken at the quietest (or, above, the loudest) level of the other frames.
    auto digitalSilence = [](double v) { return v < kDigitalSilence || std::isnan(v); };
    double lowest = std::numeric_limits<double>::infinity();
    double highest = -lowest;
    int counted = 0;
    for (int i = 0; i < n; ++i)
        if (std::isfinite(loudness[i]) && !digitalSilence(loudness[i])) {
            lowest = std::min(lowest, loudness[i]);
            highest = std::max(highest, loudness[i]);
            ++counted;
        }
    if (n == 0 || counted == 0) {
        trace(kRangeText);
        return false;
    }

    // Levels above the quietest frame, then above the noise floor (5th percentile + 3 dB).
    Vec L(n);
    Vec ordered(counted);
    for (int i = 0, j = 0; i < n; ++i) {
        double v = loudness[i];
        const bool silent = digitalSilence(v);
        if (silent)
            v = lowest;
        else if (!std::isfinite(v))
            v = highest;
        L[i] = v - lowest;
        if (!silent && std::isfinite(loudness[i])) ordered[j++] = L[i];
    }
    sort(ordered);
    const int m = ordered.n;
    const double q15 = ordered[std::max(roundAway(0.15 * m) - 1, 0)];
    const double q05 = ordered[std::max(roundAway(0.05 * m) - 1, 0)];
    double peak = L[0];
    for (int i = 1; i < n; ++i) peak = std::max(peak, L[i]);

    Vec A(n);
    double maxA = -std::numeric_limits<double>::infinity();
    for (int i = 0; i < n; ++i) {
        A[i] = L[i] - (q05 + 3.0);
        maxA = std::max(maxA, A[i]);
    }
    if (maxA > kMaxLevel)
        for (int i = 0; i < n; ++i) A[i] -= maxA - kMaxLevel;

    // Five real-time frames per loudness frame.
    const int C = std::min(corrIn.n, 5 * n);
    Vec corr(C);
    for (int i = 0; i < C; ++i) corr[i] = corrIn[i];

    if (peak - q15 < kMinRange) {
        trace(kRangeText);
        return false;
    }

    const int firstCode = codes.n > 0 ? codes[0] : 0;
    const int lastCode = codes.n > 0 ? codes[codes.n - 1] : 0;

    // Observation scores: silence rows favour quiet frames, speech rows loud ones. The weak
    // ending's row is held down on loud frames unless the word ends in an affricate.
    Mat obs(kStates, n);
    for (int t = 0; t < n; ++t) {
        const double a = A[t];
        obs[0][t] = 10.0 - a;
        obs[1][t] = a - 10.0;
        obs[2][t] = 8.0 - a;
        obs[3][t] = a - 10.0;
        if (a > 28.0 && lastCode != -11) obs[3][t] -= 2.0 * (a - 28.0);
        obs[4][t] = 10.0 - a;
    }
    const Setup& setup = isWeakEnding(lastCode, weakFlag) ? kWeakEnding : kPlainEnding;

    // Viterbi search with stay counts; back pointers hold 1-based previous states.
    Mat score(n, kStates, kUnset);
    IMat back(n, kStates, kNoBack);
    Mat stay(n, kStates, 0.0);
    score[0][0] = obs[setup.row[0]][0];
    back[0][0] = 1;
    for (int t = 1; t < n; ++t) {
        score[t][0] = score[t - 1][0] + obs[setup.row[0]][t];
        back[t][0] = 1;
        stay[t][0] = stay[t - 1][0] + 1;
        for (int i = 1; i < kStates; ++i) {
            const double before = stay[t - 1][i - 1];
            double penalty = 0.0;
            if (before < setup.minStay[i]) penalty = -setup.penalty;
            if (before > setup.maxStay[i]) penalty -= (before - setup.maxStay[i]) * setup.penalty;
            const double entering = score[t - 1][i - 1] + penalty;
            const double staying = score[t - 1][i];
            if (entering >= staying) {
                score[t][i] = entering;
                back[t][i] = i;
            } else {
                score[t][i] = staying;
                back[t][i] = i + 1;
                stay[t][i] = stay[t - 1][i] + 1;
            }
            score[t][i] += obs[setup.row[i]][t];
        }
    }
    stayTable = stay;

    // The path ends in the final silence; each state change is recorded as a 1-based frame.
    // Stay limits (the weak ending's) need the exact search; without them the two agree.
    std::vector<int> state =
        setup.penalty > 0.0 ? constrainedPath(obs, setup, n) : std::vector<int>();
    if (state.empty()) {
        state.assign(static_cast<std::size_t>(n), 0);
        state[static_cast<std::size_t>(n - 1)] = kStates;
        for (int t = n - 1; t >= 1; --t)
            state[static_cast<std::size_t>(t - 1)] =
                back[t][state[static_cast<std::size_t>(t)] - 1];
    }
    int S = 0, E = 0, pauseStart = 0, pauseEnd = 0, changes = 0;
    for (int t = 1; t < n; ++t) {
        if (state[static_cast<std::size_t>(t)] == state[static_cast<std::size_t>(t - 1)]) continue;
        const int pos = t + 1;
        ++changes;
        if (changes == 1) {
            S = pos;
        } else {
            E = pos;
            if (changes == 2) pauseStart = pos - 1;
            if (changes == 3) pauseEnd = pos;
        }
    }
    traceValue("wordBnd1: ", S);
    traceValue("wordBnd2: ", E);
    if (S == 0 || E == 0) {
        trace(kNoBoundsText);
        return false;
    }

    // Voiced stretch: where the real-time values say periodic, found with smoothing windows
    // from the front (onset) and from the back (offset).
    if (C < 2) {
        trace(kNoVoicingText);
        return false;
    }
    const int a = std::max(static_cast<int>(std::floor(kFrameUnits * S / kRtUnits)) - 8, 1);
    const int b = std::min(static_cast<int>(std::ceil(kFrameUnits * E / kRtUnits)), C);
    traceValue("voicS: ", a);
    traceValue("voicS: ", b);
    // Real-time values that end before the utterance starts leave no frame to look at.
    if (b < a) {
        trace(kNoVoicingText);
        return false;
    }
    Vec v(b - a + 1);
    for (int k = 0; k < v.n; ++k) v[k] = corr[a + k - 1] < 0.2 ? 0.5 : -0.5;
    const int onset = firstWindowAbove(v, 7, 8, 5.0);
    traceValue("turnOn: ", onset);
    reverse(v);
    const int offset = firstWindowAbove(v, 15, 16, 0.0);
    traceValue("turnOff: ", offset);
    const std::array<int, 2> voiced = {kRtUnits * (onset + a), kRtUnits * (b - offset - 1)};

    // Start refinement by the first expected phoneme.
    diag = Vec();
    if (contains({-7, -9, -13, -17, -18}, firstCode)) {
        // Fricatives: the loudness track misses their quiet start; look back up to 25 frames
        // for frames that are loud enough and sound like the expected fricative.
        const int first = std::max(S - 25, 1);
        const int Q = S - first + 1;
        Vec seg(Q);
        for (int k = 0; k < Q; ++k) seg[k] = A[first - 1 + k];
        Vec d(Q);
        bool apply = true;
        if ((S - Q) * kFrameSamples - 1103 < 1) {
            for (int k = 0; k < Q; ++k) d[k] = seg[k] > 5.0 ? 0.5 : -0.5;
        } else {
            const int from = (S - Q) * kFrameSamples - 1104;
            const int to = S * kFrameSamples - 1;
            const int refLen = std::max((S - 25) * kFrameSamples, 1);
            Vec r;
            // A signal shorter than the loudness track does not hold the samples to compare.
            if (to < x.n) {
                const Vec part(x, from, to);
                const Vec reference(x, 0, refLen - 1);
                getSoundDist(engine, part, codes, reference, r);
            }
            if (r.n != Q) {
                trace("Sizes don't match in wrdDtViterbi()... skipping loop.");
                diag = r;
                apply = false;
            } else {
                for (int k = 0; k < Q; ++k) {
                    const bool near = (r[k] + 0.4) * 20.0 + (seg[k] - 3.0) > 0.0;
                    d[k] = near && seg[k] - 3.0 > 0.0 ? 0.4 : -0.6;
                }
            }
        }
        if (apply) {
            diag = runningSum(d);
            const int m = argMin(diag);
            traceValue("minI: ", m);
            const int shift = std::min(Q - m - 2, 25);
            traceValue("addPts: ", shift);
            S -= shift;
        }
    } else if (contains({-2, -4, -6}, firstCode)) {
        // Voiced stops: a weak prevoicing may open the utterance too early; when the first ten
        // frames are mostly quiet, move the start to the loudness dip before the release.
        double pk = A[S - 1];
        for (int i = S; i <= E - 1; ++i) pk = std::max(pk, A[i]);
        const double thr = std::min(pk - 10.0, 30.0);
        traceValue("thr: ", thr);
        const int last = std::min(S + 24, n - 1);
        const int len = last - (S - 1) + 1;
        if (len < 10) raise("newVec too small in wrdDtViterbi()");
        Vec d(len);
        for (int k = 0; k < len; ++k) {
            const double s = A[S - 1 + k];
            d[k] = (s > thr ? 0.5 : -0.5) + (s > 35.0 ? 5.0 : 0.0);
        }
        double sumV = 0.0;
        for (int k = 0; k < 10; ++k) sumV += d[k];
        traceValue("sumV: ", sumV);
        diag = runningSum(d);
        if (sumV < 0.0) {
            const int m = argMin(diag);
            traceValue("minI: ", m);
            // The dip is searched over the six frames ending at S + m (0-based), kept inside
            // the track near its ends.
            const int lo = S + m - 5;
            const int from = std::max(lo, 0);
            const int to = std::min(S + m, n - 1);
            const int m2 = findMinInRange(A, from, to) - lo;
            traceValue("minIB: ", m2);
            const int shift = m2 + m - 3;
            traceValue("addPts: ", shift);
            S += shift;
        }
    } else if (contains({-1, -3, -5, -21, -23, -25}, firstCode)) {
        // Voiceless stops: the burst comes before voicing; look back from the voiced onset for
        // the last quiet frame before the level rises.
        int j = roundAway(static_cast<double>(kRtUnits * (onset + a)) / 110.0);
        traceValue("stopPt: ", j);
        // The look-back reads A[j] and A[j - l - 1 .. ]: keep j inside the track.
        j = std::clamp(j, 1, n - 1);
        const int l = std::min(25, j - 1);
        const int U = j - l;
        Vec e(l + 1);
        for (int k = 0; k <= l; ++k)
            e[k] = A[U + k - 1] > kAspirationLevel ? A[U + k] - 0.5 : -0.5;
        diag = runningSum(e);
        const int m = argMin(diag);
        S = U + m;
        traceValue("addPts: ", m + 1);
    }

    wordBnd = {roundAway(kFrameUnits * S), roundAway(kFrameUnits * E)};
    voicBnd = voiced;
    pauseBnd = {roundAway((pauseStart - S) * kFrameSamples / 4.0),
                roundAway((pauseEnd - S) * kFrameSamples / 4.0)};
    return true;
}

}  // namespace lumerise
