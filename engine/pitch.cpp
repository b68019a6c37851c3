#include "rounding.h"
#include "pitch.h"

#include <cmath>
#include <cstdlib>

#include "frontend.h"

namespace lumerise {

namespace {

constexpr int kRows = 3;                // candidates per frame
constexpr int kFramesPerHalfRate = 44;  // half-rate samples per 2-ms frame
constexpr double kLagRate = 11025.0;    // lags count samples at this rate

// Search constants. A frame's score decays by kDecay per frame, so old evidence fades; a step
// between candidates that is larger than kMaxStep lags is all but forbidden, and a hold that
// lands more than kMaxStep away from its held lag pays per lag.
constexpr double kDecay = 0.99;
constexpr double kHoldCost = 140.0;
constexpr int kMaxStep = 14;
constexpr double kJumpPenalty = 1000000.0;
constexpr double kHoldJumpPerLag = 10000.0;

// Frames kept out of the anchor search at the end of a run long enough to afford it.
constexpr int kAnchorShortRun = 20;
constexpr int kAnchorTail = 10;

// The real-time processor's cost of an empty candidate slot.
constexpr double kEmptyCandidateCost = 100.0;


// 10 ln(v) for v above 0; -infinity for 0 and below, so a perfectly periodic frame outweighs
// anything finite.
double candidateCost(double v) {
    return 10.0 * std::log(v > 0.0 ? v : 0.0);
}

}  // namespace

void candidateMatrices(const Vec& candidates, bool maleModels, Mat& values, IMat& lags) {
    const int frames = candidates.n / 6;
    const int lo = maleModels ? kMaleLagLow : kFemaleLagLow;
    const int hi = maleModels ? kMaleLagHigh : kFemaleLagHigh;
    Mat v(kRows, frames);
    IMat g(kRows, frames);
    for (int i = 0; i < frames; ++i) {
        for (int r = 0; r < kRows; ++r) {
            double value = candidates[6 * i + 2 * r];
            // Truncated toward zero, the lag lies inside lo..hi exactly when lo <= lag < hi + 1;
            // testing that before converting never converts a value that does not fit an int.
            const double lag = candidates[6 * i + 2 * r + 1];
            const bool inside = lag >= lo && lag < hi + 1;
            const int l = inside ? static_cast<int>(lag) : lag < lo ? lo : hi;
            // A candidate beyond the upper lag limit (a pitch below the voice's range) is no
            // candidate for this voice: it is nearly always the octave below a pitch inside the
            // range, and the normalised difference is often smallest there. Clamped to the
            // limit it would look like a good candidate and pull a female track down to the
            // limit (about 110 Hz). It keeps the clamped lag but costs as much as an empty slot.
            // A candidate below the lower limit keeps its cost: a voice a little above the
            // range is then tracked at the range's top rather than an octave too low.
            if (!inside && lag >= hi + 1 && !(value >= kEmptyCandidateCost))
                value = kEmptyCandidateCost;
            v[r][i] = value;
            g[r][i] = l;
        }
    }
    values = std::move(v);
    lags = std::move(g);
}

int pitchTrackLength(const IVec& bounds) {
    if (bounds.n == 0) return 0;
    const int last = bounds[bounds.n - 1];
    if (last <= 0) return 0;
    return (last + kFramesPerHalfRate - 1) / kFramesPerHalfRate;
}

std::vector<VowelStretch> vowelStretches(const IVec& codes, const IVec& bounds, int frames) {
    std::vector<VowelStretch> out;
    const int phonemes = codes.n < bounds.n - 1 ? codes.n : bounds.n - 1;
    // With boundaries in order no run reaches past the track; the second limit keeps
    // disordered boundaries from doing so.
    const int trackLen = pitchTrackLength(bounds);
    const int lastFrame = frames < trackLen ? frames : trackLen;
    int p = 0;
    while (p < phonemes) {
        if (codes[p] < 1) {
            ++p;
            continue;
        }
        VowelStretch s;
        s.firstPhoneme = p;
        while (p < phonemes && codes[p] >= 1) ++p;
        s.endPhoneme = p;
        int end = roundHalfUp(bounds[s.endPhoneme] / double(kFramesPerHalfRate));
        if (end > lastFrame) end = lastFrame;
        int start = roundHalfUp(bounds[s.firstPhoneme] / double(kFramesPerHalfRate));
        if (start < 1) start = 1;
        if (start > end) start = end;
        s.start = start;
        s.end = end;
        out.push_back(s);
    }
    return out;
}

int stretchAnchor(const Mat& values) {
    const int k = values.ncols;
    const int last = k < kAnchorShortRun ? k - 1 : k - kAnchorTail;
    int bestRow = 0, bestCol = 0;
    bool found = false;
    for (int r = 0; r < values.nrows; ++r)
        for (int t = 0; t <= last; ++t)
            if (!found || values[r][t] < values[bestRow][bestCol]) {
                bestRow = r;
                bestCol = t;
                found = true;
            }
    return bestCol;
}

void searchPass(const Mat& costs, const IMat& lags, IVec& out) {
    const int n = costs.ncols;
    out = IVec(n);
    if (n == 0) return;

    // Scores of the candidate states (E) and hold states (H), the held lags and the back
    // pointers (1..3 a candidate of the frame before, 4..6 a hold).
    Mat E(kRows, n), H(kRows, n);
    IMat held(kRows, n), backE(kRows, n), backH(kRows, n);
    for (int r = 0; r < kRows; ++r) {
        E[r][0] = 0.0;
        H[r][0] = kHoldCost;
        held[r][0] = lags[0][0];
        backE[r][0] = backH[r][0] = 0;
    }

    for (int t = 1; t < n; ++t) {
        for (int r = 0; r < kRows; ++r) {
            const int g = lags[r][t];
            double best = 0.0;
            int way = 0;
            for (int p = 0; p < kRows; ++p) {
                const int d = std::abs(lags[p][t - 1] - g);
                const double step =
                    double(d) + (d > kMaxStep ? kJumpPenalty : 0.0) - kHoldCost + costs[p][t - 1];
                const double s = kDecay * E[p][t - 1] + costs[r][t] + step;
                if (way == 0 || s < best) {
                    best = s;
                    way = p + 1;
                }
            }
            for (int p = 0; p < kRows; ++p) {
                const int d = std::abs(held[p][t - 1] - g);
                const double s = kDecay * H[p][t - 1] +
                                 (d > kMaxStep ? double(d) * kHoldJumpPerLag : 0.0) + kHoldCost;
                if (s < best) {
                    best = s;
                    way = kRows + p + 1;
                }
            }
            E[r][t] = best;
            backE[r][t] = way;
        }

        // Every hold continues from the best state around it: a candidate of this frame or a
        // hold of the frame before.
        double best = E[0][t];
        int chosen = 0;
        for (int r = 1; r < kRows; ++r)
            if (E[r][t] < best) {
                best = E[r][t];
                chosen = r;
            }
        for (int p = 0; p < kRows; ++p)
            if (H[p][t - 1] < best) {
                best = H[p][t - 1];
                chosen = kRows + p;
            }
        for (int q = 0; q < kRows; ++q) {
            H[q][t] = kHoldCost + best;
            held[q][t] = chosen >= kRows ? held[q][t - 1] : lags[chosen][t];
            const double h = H[q][t - 1];
            if (E[0][t - 1] <= h)
                backH[q][t] = 1;
            else if (E[1][t - 1] <= h)
                backH[q][t] = 2;
            else if (E[2][t - 1] <= h)
                backH[q][t] = 3;
            else
                backH[q][t] = kRows + 1 + q;
        }
    }

    // Best final state, candidates before holds; then back through the pointers.
    int state = 0;
    double best = E[0][n - 1];
    for (int s = 1; s < 2 * kRows; ++s) {
        const double v = s < kRows ? E[s][n - 1] : H[s - kRows][n - 1];
        if (v < best) {
            best = v;
            state = s;
        }
    }
    for (int t = n - 1; t >= 0; --t) {
        if (state < kRows) {
            out[t] = lags[state][t];
            state = backE[state][t] - 1;
        } else {
            out[t] = held[state - kRows][t];
            state = backH[state - kRows][t] - 1;
        }
    }
}

void stretchLags(const Mat& values, const IMat& lags, IVec& out) {
    const int k = values.ncols;
    out = IVec(k);
    if (k == 0) return;
    const int a = stretchAnchor(values);

    // From the anchor back to the first frame, on the reversed frame order.
    const int nb = a + 1;
    Mat cb(kRows, nb);
    IMat gb(kRows, nb);
    for (int r = 0; r < kRows; ++r)
        for (int i = 0; i < nb; ++i) {
            cb[r][i] = candidateCost(values[r][a - i]);
            gb[r][i] = lags[r][a - i];
        }
    IVec back;
    searchPass(cb, gb, back);

    // From the anchor on to the last frame.
    const int nf = k - a;
    Mat cf(kRows, nf);
    IMat gf(kRows, nf);
    for (int r = 0; r < kRows; ++r)
        for (int i = 0; i < nf; ++i) {
            cf[r][i] = candidateCost(values[r][a + i]);
            gf[r][i] = lags[r][a + i];
        }
    IVec forward;
    searchPass(cf, gf, forward);

    // The backward lags in time order, then the forward lags, the anchor being in both; of
    // these k + 1 values the first k are the run's, so every frame after the anchor takes the
    // forward pass's lag of the frame before it.
    for (int t = 0; t <= a; ++t) out[t] = back[a - t];
    for (int t = a + 1; t < k; ++t) out[t] = forward[t - a - 1];
}

void searchStretch(const Mat& values, const IMat& lags, const VowelStretch& stretch, Vec& w) {
    if (!stretch.searchable()) return;
    const int k = stretch.frames();
    Mat v(kRows, k);
    IMat g(kRows, k);
    copyMat(values, 0, stretch.start - 1, v);
    copyMat(lags, 0, stretch.start - 1, g);
    IVec out;
    stretchLags(v, g, out);
    for (int j = 0; j < k; ++j) {
        const int f = stretch.start - 1 + j;
        if (f < w.n) w[f] = out[j];
    }
}

void fillContour(const std::vector<VowelStretch>& stretches, Vec& w) {
    std::vector<const VowelStretch*> runs;
    for (const VowelStretch& s : stretches)
        if (s.searchable() && s.end <= w.n) runs.push_back(&s);
    if (runs.empty()) return;

    const int s0 = runs.front()->start;
    for (int i = 0; i <= s0 - 2; ++i) w[i] = w[s0 - 1];

    for (std::size_t i = 1; i < runs.size(); ++i) {
        const int e = runs[i - 1]->end;
        const int s = runs[i]->start;
        if (s - 1 < e) continue;  // the runs touch or overlap: nothing lies between them
        const double A = w[e - 1];
        const double B = w[s - 1];
        const int n = s - e;
        for (int j = 1; j <= n - 1; ++j) w[e - 1 + j] = A + (B - A) * j / n;
    }

    const int eLast = runs.back()->end;
    for (int i = eLast; i < w.n; ++i) w[i] = w[eLast - 1];
}

void lagsToPitch(Vec& w) {
    // A double pole at 0.8 with unit gain at zero frequency.
    const Vec b(1, 0.04);
    Vec a(3);
    a[0] = 1.0;
    a[1] = -1.6;
    a[2] = 0.64;
    Vec y(w.n);
    filtfilt(b, a, w, y);
    for (int t = 0; t < w.n; ++t) w[t] = y[t] != 0.0 ? kLagRate / y[t] : 0.0;
}

void finishPitchTrack(const std::vector<VowelStretch>& stretches, Vec& w) {
    fillContour(stretches, w);
    lagsToPitch(w);
}

void trackPitch(const Mat& values, const IMat& lags, const IVec& codes, const IVec& bounds,
                Vec& pitchHz, const std::function<void(const VowelStretch&)>& perStretch) {
    const std::vector<VowelStretch> stretches = vowelStretches(codes, bounds, values.ncols);
    // Without any vowel run the track stays 0 throughout: no pitch.
    Vec w(pitchTrackLength(bounds), 0.0);
    for (const VowelStretch& s : stretches) {
        searchStretch(values, lags, s, w);
        if (perStretch) perStretch(s);
    }
    finishPitchTrack(stretches, w);
    pitchHz = std::move(w);
}

}  // namespace lumerise
