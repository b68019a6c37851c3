#include "rounding.h"
#include "formants.h"

#include <cmath>
#include <complex>
#include <string>
#include <utility>
#include <vector>

#include "engine.h"
#include "errors.h"
#include "frontend.h"
#include "numerics.h"
#include "pitch.h"

namespace lumerise {

namespace {

constexpr double kPi = 3.14159265358979323846;


// Real-time frames are 44 half-rate samples apart; the run's lag list takes every fifth one,
// so one lag covers 110 samples of the 11025 Hz run signal.
constexpr int kHalfRatePerFrame = 44;
constexpr int kLagStride = 5;
constexpr int kSamplesPerLag = 110;
constexpr int kMinLag = 30;

// Below this many samples a run is analysed as one window.
constexpr int kMinWindowedSignal = 200;
constexpr double kLowestPoleHz = 150.0;

// Mel frame k of the run lies at (k + 1) x kMelHop + kMelOffset samples of the 11025 Hz signal.
constexpr double kMelHop = 110.25;
constexpr double kMelOffset = 137.8125;

constexpr int kReferenceVowels = 10;
constexpr int kVowelPairs = kReferenceVowels * kReferenceVowels;
constexpr int kDefaultPriorF1 = 600;
constexpr int kDefaultPriorF2 = 1700;

// The candidate sets keep at least this many slots: the search of F3 reaches slot 4.
constexpr int kSlots = 4;
constexpr double kSet1Radius[kSlots] = {0.6, 0.75, 0.75, 0.0};
constexpr double kSet2Radius = 0.75;

// findTraj constants per formant; directions -1, 0, 1 are indices 0, 1, 2.
constexpr int kSearchNum[3] = {2, 3, 3};
constexpr int kFirstSlot[3] = {0, 0, 1};
constexpr double kMaxJump[3] = {250.0, 350.0, 350.0};
constexpr double kCostOffset[3][3] = {{800, 600, 1000}, {800, 600, 1000}, {5000, 5000, 5000}};
constexpr double kHoldCost[3][3] = {{500, 500, 500}, {700, 700, 900}, {2000, 1000, 2000}};
constexpr double kJumpFactor[3][kSlots] = {{10, 10, 30, 100}, {30, 30, 30, 30}, {10, 30, 30, 100}};
constexpr double kJumpPenalty = 100000.0;
constexpr double kExcluded = 10000000.0;
constexpr double kAnchorWeight = 0.95;

// A pole closer above a chosen formant than this ratio is taken for the same resonance.
constexpr double kTwinRatio = 1.1;

// Edge stabilisation: jumps above these (Hz) pull an edge value towards its inner neighbour.
constexpr double kEdgeJump[3] = {50.0, 200.0, 200.0};
constexpr int kMaxEdge = 6;

const GenderLimits kFemale = {120,  1050, 480,  3100, 1440, 3960, 2700, 2340, 2400,
                              2520, 120,  1000, 480,  3100, 1800, 11,   13};
const GenderLimits kMale = {200,  850, 400,  2600, 1200, 3300, 2200, 1950, 2000,
                            2100, 200, 850, 400,  2600, 1500, 13,   15};

// A second-formant pole broader than this radius gives (about 370 Hz of bandwidth at the run's
// 11025 Hz) costs kBroadF2Cost per unit of radius below it. Linear prediction at the higher
// order spends such poles on the glottal spectrum next to F1 or between F2 and F3; free of cost,
// they won whenever the prior pulled F2 away from the true, sharp resonance (a man's /ɔ/ read
// 1700 Hz instead of 1000, an /iː/ misnamed /u/ by the prior read 600 Hz instead of 2300).
constexpr double kSharpF2Radius = 0.9;
constexpr double kBroadF2Cost = 30000.0;

// The zero-phase smoother shared by the prior and the tracks: a double pole at 0.7 with unit
// gain at zero frequency.
void smooth07(const Vec& x, Vec& y) {
    const double g = 1.0 - 0.7;
    const Vec b(1, g * g);
    Vec a(3);
    a[0] = 1.0;
    a[1] = -1.4;
    a[2] = 0.49;
    y = Vec(x.n);
    filtfilt(b, a, x, y);
}

// Middle value of the first count entries of a row; the mean of the two middle values for an
// even count.
double rowMedian(const Mat& m, int row, int count) {
    Vec v(count);
    for (int i = 0; i < count; ++i) v[i] = m[row][i];
    insertionSort(v);
    if (count % 2 == 1) return v[count / 2];
    return 0.5 * (v[count / 2 - 1] + v[count / 2]);
}

// Index of the first largest sample among 1-based positions lo..hi (clipped to the signal).
int firstMaxPosition(const Vec& s, int lo, int hi) {
    if (lo < 1) lo = 1;
    if (hi > s.n) hi = s.n;
    int best = lo;
    for (int p = lo + 1; p <= hi; ++p)
        if (s[p - 1] > s[best - 1]) best = p;
    return best;
}

int directionIndex(int direction) { return direction + 1; }

// Empties the slots of frame t in both candidate sets whose frequency lies below limit, as a
// chosen pole's slot is emptied: in place, with radius 0, so the search never takes it.
void removeBelow(CandidateSets& sets, int t, double limit) {
    auto clear = [t, limit](Mat& freq, Mat& rad) {
        for (int r = 0; r < freq.nrows; ++r)
            if (freq[r][t] > 0.0 && freq[r][t] < limit) {
                freq[r][t] = 0.0;
                rad[r][t] = 0.0;
            }
    };
    clear(sets.freq1, sets.rad1);
    clear(sets.freq2, sets.rad2);
}

// Keeps the (frequency, radius) pairs in ascending frequency order; equal frequencies keep
// their order.
void insertPair(std::vector<std::pair<double, double>>& v, double f, double r) {
    auto it = v.end();
    while (it != v.begin() && (it - 1)->first > f) --it;
    v.insert(it, {f, r});
}

// The frames of sets from the anchor on (direction 1) or back to the first (direction -1), in
// the order of the pass.
void passSlice(const CandidateSets& sets, const Vec& priorF2, int anchor, int direction,
               CandidateSets& out, Vec& outPrior) {
    const int n = sets.freq1.ncols;
    const int count = direction < 0 ? anchor + 1 : n - anchor;
    auto slice = [&](const Mat& m) {
        Mat s(m.nrows, count);
        for (int r = 0; r < m.nrows; ++r)
            for (int i = 0; i < count; ++i) s[r][i] = m[r][direction < 0 ? anchor - i : anchor + i];
        return s;
    };
    out.freq1 = slice(sets.freq1);
    out.rad1 = slice(sets.rad1);
    out.freq2 = slice(sets.freq2);
    out.rad2 = slice(sets.rad2);
    outPrior = Vec(count);
    for (int i = 0; i < count; ++i) outPrior[i] = priorF2[direction < 0 ? anchor - i : anchor + i];
}

}  // namespace

const GenderLimits& genderLimits(bool male) { return male ? kMale : kFemale; }

double softenF2(double f2, const GenderLimits& g) {
    if (f2 > g.f2Soft1) f2 = f2 - (f2 - g.f2Soft1) / 2.0;
    if (f2 > g.f2Soft2) f2 = f2 - (f2 - g.f2Soft2) / 3.0;
    return f2;
}

// ---------------------------------------------------------------------------------------------
// Pitch marks

void pitchMarks(const Vec& signal, const IVec& lags, IVec& marks) {
    if (signal.n < 1 || lags.n < 1) raise(kShortRunText);
    const int len = signal.n;
    const int m = median(lags);
    std::vector<int> out;
    out.push_back(1);
    int span = roundHalfUp(1.5 * m) + 1;
    if (span > len) span = len;
    int f = firstMaxPosition(signal, 1, span);
    out.push_back(f);
    for (;;) {
        int a = f / kSamplesPerLag;
        int b = (f + kSamplesPerLag - 1) / kSamplesPerLag + 1;
        if (a < 1) a = 1;
        if (a > lags.n) a = lags.n;
        if (b < 1) b = 1;
        if (b > lags.n) b = lags.n;
        int lo = lags[a - 1], hi = lags[a - 1];
        for (int i = a; i < b; ++i) {
            if (lags[i] < lo) lo = lags[i];
            if (lags[i] > hi) hi = lags[i];
        }
        int step0 = roundHalfUp(0.9 * lo);
        const int step1 = roundHalfUp(1.1 * hi);
        // A lag list of zeros would otherwise find the current mark again and again.
        if (step0 < 1) step0 = 1;
        if (f + step1 > len || step1 < step0) break;
        f = firstMaxPosition(signal, f + step0, f + step1);
        out.push_back(f);
    }
    marks = IVec(out.data(), int(out.size()));
}

// ---------------------------------------------------------------------------------------------
// Prior vowel quality per mel frame

void framePriorFormants(const LumeriseEngine& engine, const Mat& melFrames, const IMat& refVowels,
                        IMat& prior) {
    if (refVowels.nrows != kReferenceVowels || refVowels.ncols < 2)
        raise("loaded file 'formants' not correct size in voicedMelClasAll()");
    const Mat& K = engine.models.vowelDiscK;
    const Mat& V = engine.models.vowelDiscVar;
    const Mat& M = engine.models.vowelDiscMean;
    const int L = melFrames.ncols;
    // The weights and means are read for the same rows and filters as the variances.
    if (V.nrows != kVowelPairs || K.nrows != kVowelPairs || M.nrows != kVowelPairs ||
        V.ncols < L || K.ncols < L || M.ncols < L)
        raise("loaded file 'varMat' not correct size in voicedMelClasAll()");

    if (melFrames.nrows == 0) {
        IMat p(1, 2);
        p[0][0] = kDefaultPriorF1;
        p[0][1] = kDefaultPriorF2;
        prior = std::move(p);
        return;
    }

    IMat p(melFrames.nrows, 2);
    double D[kReferenceVowels][kReferenceVowels];
    for (int f = 0; f < melFrames.nrows; ++f) {
        const double* x = melFrames[f];
        // Only the pairs below the diagonal are evaluated; the rest mirror them.
        for (int i = 0; i < kReferenceVowels; ++i) {
            D[i][i] = 0.0;
            for (int j = 0; j < i; ++j) {
                const int row = kReferenceVowels * i + j;
                double ky = 0.0, yy = 0.0, kk = 0.0;
                for (int l = 0; l < L; ++l) {
                    const double y = (x[l] - M[row][l]) / V[row][l];
                    ky += K[row][l] * y;
                    yy += y * y;
                    kk += K[row][l] * K[row][l];
                }
                D[i][j] = ky / (std::sqrt(yy) * kk);
                D[j][i] = -D[i][j];
            }
        }
        int winner = 0, winnerCount = -1;
        for (int j = 0; j < kReferenceVowels; ++j) {
            int count = 0;
            for (int i = 0; i < kReferenceVowels; ++i)
                if (D[i][j] > 0.0) ++count;
            if (count >= winnerCount) {  // the higher vowel wins a tie
                winner = j;
                winnerCount = count;
            }
        }
        p[f][0] = refVowels[winner][0];
        p[f][1] = refVowels[winner][1];
    }
    prior = std::move(p);
}

// ---------------------------------------------------------------------------------------------
// Poles

namespace {

// The prediction polynomial of order `order` over the window, as the root finder takes it:
// the poles are the roots of z^p + a1 z^(p-1) + ... + ap, coefficients lowest order first.
Vec predictionPolynomial(const float* window, int n, int order) {
    std::vector<float> a;
    lpc(window, n > 0 ? n : 0, order, a);
    const int p = int(a.size()) - 1;
    Vec c(p + 1);
    for (int k = 0; k <= p; ++k) c[k] = double(a[std::size_t(p - k)]);
    return c;
}

// Frequencies (Hz) and radii of the poles in the upper half plane, ascending by frequency, the
// lowest left out when it lies below kLowestPoleHz.
void rootsToFormants(const std::vector<std::complex<double>>& roots, double rate, Vec& freqs,
                     Vec& radii) {
    std::vector<double> ang, rad;
    for (const auto& z : roots)
        if (z.imag() > 0.0) {
            rad.push_back(std::abs(z));
            ang.push_back(std::atan2(z.imag(), z.real()));
        }
    Vec keys(ang.data(), int(ang.size()));
    Vec comp(rad.data(), int(rad.size()));
    sort2(keys, comp);
    int first = 0;
    if (keys.n > 0 && rate * keys[0] / (2.0 * kPi) < kLowestPoleHz) first = 1;
    const int count = keys.n - first;
    freqs = Vec(count);
    radii = Vec(count);
    for (int i = 0; i < count; ++i) {
        freqs[i] = rate * keys[first + i] / (2.0 * kPi);
        radii[i] = comp[first + i];
    }
}

}  // namespace

void polesToFormants(const float* window, int n, int order, double rate, Vec& freqs, Vec& radii) {
    std::vector<std::complex<double>> roots;
    polyRoots(predictionPolynomial(window, n, order), roots);
    rootsToFormants(roots, rate, freqs, radii);
}

void lpcMulPoles(const Vec& signal, double rate, int order1, int order2, const IVec& starts,
                 Mat& freq1, Mat& rad1, Mat& freq2, Mat& rad2, IVec& stopPoints) {
    if (stopPoints.n != starts.n) raise("Output vector stopPoints not allocated in lpcMulPoles.");
    const int len = signal.n;

    // Window bounds, 1-based and inclusive.
    std::vector<int> wStart, wStop;
    if (len >= kMinWindowedSignal) {
        const int w = roundHalfUp(0.02 * rate);
        for (int i = 0; i < starts.n; ++i) {
            int stop = len;
            for (int j = i + 1; j < starts.n; ++j)
                if (starts[j] - starts[i] >= w) {
                    stop = starts[j] < len ? starts[j] : len;
                    break;
                }
            stopPoints[i] = stop;
            wStart.push_back(starts[i]);
            wStop.push_back(stop);
        }
        while (!wStart.empty() && wStop.back() == wStart.back()) {
            wStart.pop_back();
            wStop.pop_back();
        }
    } else if (starts.n > 0) {
        trace("Short signal in lpcMulPoles(): " + std::to_string(len) + " samples, one window");
        stopPoints[0] = len;
        wStart.push_back(1);
        wStop.push_back(len);
    }

    const int windows = int(wStart.size());
    if (windows == 0) {
        freq1 = Mat();
        rad1 = Mat();
        freq2 = Mat();
        rad2 = Mat();
        return;
    }

    // First difference over the whole signal.
    std::vector<float> y(std::size_t(len > 0 ? len : 0));
    for (int i = 0; i < len; ++i) y[std::size_t(i)] = float(signal[i] - (i > 0 ? signal[i - 1] : 0.0));

    const int cols = (order2 + 2) / 2;
    Mat F1(windows, cols, 0.0), R1(windows, cols, 0.0), F2(windows, cols, 0.0), R2(windows, cols, 0.0);
    Vec f, r;
    std::vector<std::complex<double>> roots1, roots2;
    for (int i = 0; i < windows; ++i) {
        // Samples start-1 .. stop-1 of the difference signal, kept inside it.
        int lo = wStart[std::size_t(i)] - 1;
        int hi = wStop[std::size_t(i)] - 1;
        if (lo < 0) lo = 0;
        if (hi > len - 1) hi = len - 1;
        const int n = hi >= lo ? hi - lo + 1 : 0;
        const float* x = n > 0 ? y.data() + lo : y.data();
        // The two orders' roots are searched side by side (each as polesToFormants would).
        polyRootsPair(predictionPolynomial(x, n, order1), roots1,
                      predictionPolynomial(x, n, order2), roots2);
        rootsToFormants(roots1, rate, f, r);
        for (int k = 0; k < f.n && k < cols; ++k) {
            F1[i][k] = f[k];
            R1[i][k] = r[k];
        }
        rootsToFormants(roots2, rate, f, r);
        for (int k = 0; k < f.n && k < cols; ++k) {
            F2[i][k] = f[k];
            R2[i][k] = r[k];
        }
    }
    freq1 = std::move(F1);
    rad1 = std::move(R1);
    freq2 = std::move(F2);
    rad2 = std::move(R2);
}

// ---------------------------------------------------------------------------------------------
// Prior per analysis window

void matchUp(const IMat& prior, const IVec& starts, const IVec& stopPoints, Mat& posMel) {
    if (posMel.nrows != 2 || posMel.ncols != starts.n)
        raise("Output matrix posMel not allocated memory in matchUp()");
    if (stopPoints.n < starts.n) raise("stopPoints shorter than start points in matchUp()");

    // As doubles, with the default prior when there is none.
    const int frames = prior.nrows > 0 && prior.ncols >= 2 ? prior.nrows : 0;
    Mat p(frames > 0 ? frames : 1, 2);
    if (frames == 0) {
        p[0][0] = kDefaultPriorF1;
        p[0][1] = kDefaultPriorF2;
    }
    for (int k = 0; k < frames; ++k) {
        p[k][0] = prior[k][0];
        p[k][1] = prior[k][1];
    }
    if (p.nrows > 6) {
        Vec x(p.nrows), y;
        for (int c = 0; c < 2; ++c) {
            for (int k = 0; k < p.nrows; ++k) x[k] = p[k][c];
            smooth07(x, y);
            for (int k = 0; k < p.nrows; ++k) p[k][c] = y[k];
        }
    }

    for (int i = 0; i < starts.n; ++i) {
        const double centre = (starts[i] + stopPoints[i]) / 2.0;
        int best = 0;
        double bestDist = 0.0;
        for (int k = 0; k < p.nrows; ++k) {
            const double at = roundHalfUp((k + 1) * kMelHop + kMelOffset);
            const double d = std::fabs(at - centre);
            if (k == 0 || d < bestDist) {
                best = k;
                bestDist = d;
            }
        }
        posMel[0][i] = p[best][0];
        posMel[1][i] = p[best][1];
    }
}

// ---------------------------------------------------------------------------------------------
// Costs

double BandwidthPen(double radius, int currentF) {
    if (currentF < 0 || currentF > 2) raise("currentF incorrect value in BandwidthPen()");
    if (radius < 0.4) return kExcluded;
    if (currentF == 1)
        return radius < kSharpF2Radius ? (kSharpF2Radius - radius) * kBroadF2Cost : 0.0;
    return currentF == 2 ? std::fabs(1.0 - radius) * 600.0 : 0.0;
}

double formantPriorCost(double f, int currentF, double lo, double hi, double expected,
                        double priorF2, double strict) {
    double c = 0.0;
    // F2 is drawn towards the vowel the frame sounds like, not towards one value for every
    // vowel: a fixed middle value preferred a spurious pole near it to a back vowel's low F2.
    if (currentF == 1) c = 0.1 * std::fabs(priorF2 - f);
    if (currentF == 2) c = 0.2 * std::fabs(expected - f);
    if (f < lo || f > hi) c += kExcluded;
    if (currentF == 1) {
        const double h = std::fabs(priorF2 - f);
        if (priorF2 > strict)
            c += (h - 200.0) * 50.0;
        else if (f > strict)
            c += (h - 300.0) * 5.0;
    }
    return c;
}

FormantSearch formantSearch(bool male, int currentF) {
    const GenderLimits& g = genderLimits(male);
    FormantSearch s;
    switch (currentF) {
        case 0:
            s.lo = g.f1Lo;
            s.hi = g.f1Hi;
            break;
        case 1:
            s.lo = g.f2Lo;
            s.hi = g.f2Hi;
            break;
        default:
            s.lo = g.f3Lo;
            s.hi = g.f3Hi;
            s.expected = g.f3Expected;
            break;
    }
    s.strict = g.f2Strict;
    s.searchNum = kSearchNum[currentF >= 0 && currentF <= 2 ? currentF : 2];
    return s;
}

// ---------------------------------------------------------------------------------------------
// The search

void buildCandidateSets(const Mat& freq1, const Mat& rad1, const Mat& freq2, const Mat& rad2,
                        CandidateSets& sets) {
    const int n = freq1.ncols;
    const int rows1 = freq1.nrows < kSlots ? freq1.nrows : kSlots;
    const int slots2 = freq2.nrows > kSlots ? freq2.nrows : kSlots;
    CandidateSets s;
    s.freq1 = Mat(kSlots, n, 0.0);
    s.rad1 = Mat(kSlots, n, 0.0);
    s.freq2 = Mat(slots2, n, 0.0);
    s.rad2 = Mat(slots2, n, 0.0);
    std::vector<std::pair<double, double>> kept;
    for (int t = 0; t < n; ++t) {
        kept.clear();
        for (int r = 0; r < rows1; ++r)
            if (rad1[r][t] > kSet1Radius[r]) insertPair(kept, freq1[r][t], rad1[r][t]);
        for (std::size_t k = 0; k < kept.size(); ++k) {
            s.freq1[int(k)][t] = kept[k].first;
            s.rad1[int(k)][t] = kept[k].second;
        }
        kept.clear();
        for (int r = 0; r < freq2.nrows; ++r)
            if (rad2[r][t] > kSet2Radius) insertPair(kept, freq2[r][t], rad2[r][t]);
        for (std::size_t k = 0; k < kept.size(); ++k) {
            s.freq2[int(k)][t] = kept[k].first;
            s.rad2[int(k)][t] = kept[k].second;
        }
    }
    sets = std::move(s);
}

void findTraj(CandidateSets& sets, const Vec& priorF2, const FormantSearch& search, int currentF,
              int direction, double startFreq, TrajPass& out) {
    if (direction < -1 || direction > 1) raise("anchorForBack incorrect value in findTraj()");
    if (search.searchNum < 1 || search.searchNum > 3)
        raise("Incorrect value for FSearchNum in findTraj()");
    if (currentF < 0 || currentF > 2) raise("currentF incorrect value in BandwidthPen()");
    const int n = sets.freq1.ncols;
    if (sets.rad1.nrows != sets.freq1.nrows || sets.rad1.ncols != n ||
        sets.rad2.nrows != sets.freq2.nrows || sets.rad2.ncols != sets.freq2.ncols ||
        (sets.freq2.nrows > 0 && sets.freq2.ncols != n) || priorF2.n < n)
        raise("Candidate sets unequal size in findTraj()");

    const int di = directionIndex(direction);
    const double maxJump = kMaxJump[currentF];
    const double offset = kCostOffset[currentF][di];
    const double holdCost = kHoldCost[currentF][di];

    // Candidate states: the searched slots of set 1, then of set 2; the hold state is last.
    std::vector<std::pair<int, int>> states;  // (set, slot)
    for (int set = 1; set <= 2; ++set) {
        const Mat& f = set == 1 ? sets.freq1 : sets.freq2;
        for (int k = 0; k < search.searchNum; ++k) {
            const int slot = kFirstSlot[currentF] + k;
            if (slot < f.nrows) states.push_back({set, slot});
        }
    }
    const int S = int(states.size());
    const int hold = S;

    TrajPass p;
    p.freq = Vec(n);
    p.radius = Vec(n);
    p.set = IVec(n);
    p.slot = IVec(n);
    if (n == 0) {
        out = std::move(p);
        return;
    }
    p.trellis = Mat(S + 1, n);
    p.stateFreq = Mat(S + 1, n);
    Mat stateRad(S + 1, n);
    IMat back(S + 1, n);

    // Cost weights of the accumulated costs: a ramp over the whole word, constant from an anchor.
    Vec w(n, kAnchorWeight);
    if (direction == 0) {
        const int r = roundHalfUp(n / 3.0);
        const int q = roundHalfUp(2.0 * n / 3.0);
        for (int k = 1; k <= n; ++k) {
            if (k <= r)
                w[k - 1] = 0.78 * k / r + 0.2;
            else if (k <= q)
                w[k - 1] = 0.98;
            else
                w[k - 1] = 0.78 * (n - k + 1) / (n - q) + 0.2;
        }
    }

    auto candFreq = [&](int s, int t) {
        return states[std::size_t(s)].first == 1 ? sets.freq1[states[std::size_t(s)].second][t]
                                                 : sets.freq2[states[std::size_t(s)].second][t];
    };
    auto candRad = [&](int s, int t) {
        return states[std::size_t(s)].first == 1 ? sets.rad1[states[std::size_t(s)].second][t]
                                                 : sets.rad2[states[std::size_t(s)].second][t];
    };
    // Cost of the step from a state of frequency from (of set fromSet; a hold counts as set 1)
    // to the candidate in slot of the next frame.
    auto jumpCost = [&](double from, int fromSet, int slot, double to) {
        const double d = std::fabs(from - to);
        double c;
        if (fromSet == 2)
            c = d <= maxJump ? 0.0 : d * kJumpFactor[di][slot < kSlots ? slot : kSlots - 1];
        else
            c = d + (d > maxJump ? kJumpPenalty : 0.0);
        if (from < search.lo || from > search.hi) c += kJumpPenalty;
        return c - offset;
    };

    for (int t = 0; t < n; ++t) {
        for (int s = 0; s < S; ++s) {
            const double f = candFreq(s, t);
            const double own = formantPriorCost(f, currentF, search.lo, search.hi,
                                                search.expected, priorF2[t], search.strict) +
                               BandwidthPen(candRad(s, t), currentF);
            const int slot = states[std::size_t(s)].second;
            double best;
            int from;
            if (t == 0) {
                // Before the first frame stands the starting frequency with no cost.
                best = jumpCost(startFreq, 1, slot, f);
                from = -1;
            } else {
                best = 0.0;
                from = -1;
                for (int o = 0; o <= S; ++o) {
                    const int oSet = o == hold ? 1 : states[std::size_t(o)].first;
                    const double c = jumpCost(p.stateFreq[o][t - 1], oSet, slot, f) +
                                     w[t] * p.trellis[o][t - 1];
                    if (from < 0 || c < best) {
                        best = c;
                        from = o;
                    }
                }
            }
            p.trellis[s][t] = best + own;
            p.stateFreq[s][t] = f;
            stateRad[s][t] = candRad(s, t);
            back[s][t] = from;
        }
        // The hold state keeps the frequency of its origin.
        if (t == 0) {
            p.trellis[hold][0] = holdCost;
            p.stateFreq[hold][0] = startFreq;
            stateRad[hold][0] = 0.0;
            back[hold][0] = -1;
        } else {
            int from = 0;
            double best = w[t] * p.trellis[0][t - 1];
            for (int o = 1; o <= S; ++o) {
                const double c = w[t] * p.trellis[o][t - 1];
                if (c < best) {
                    best = c;
                    from = o;
                }
            }
            p.trellis[hold][t] = holdCost + best;
            p.stateFreq[hold][t] = p.stateFreq[from][t - 1];
            stateRad[hold][t] = stateRad[from][t - 1];
            back[hold][t] = from;
        }
    }

    auto take = [&](int t, int s) {
        p.freq[t] = p.stateFreq[s][t];
        p.radius[t] = stateRad[s][t];
        if (s == hold) {
            p.set[t] = 0;
            p.slot[t] = 0;
        } else {
            p.set[t] = states[std::size_t(s)].first;
            p.slot[t] = states[std::size_t(s)].second;
        }
    };

    if (n == 1) {
        // A single frame has no track to follow: the formant's own row of set 1.
        const int row = currentF < sets.freq1.nrows ? currentF : sets.freq1.nrows - 1;
        p.freq[0] = row >= 0 ? sets.freq1[row][0] : 0.0;
        p.radius[0] = row >= 0 ? sets.rad1[row][0] : 0.0;
        p.set[0] = row >= 0 ? 1 : 0;
        p.slot[0] = row >= 0 ? row : 0;
    } else {
        int s = 0;
        for (int k = 1; k <= S; ++k)
            if (p.trellis[k][n - 1] < p.trellis[s][n - 1]) s = k;
        for (int t = n - 1; t >= 0; --t) {
            take(t, s);
            s = back[s][t];
        }
    }

    for (int t = 0; t < n; ++t) {
        if (p.set[t] == 1) {
            sets.freq1[p.slot[t]][t] = 0.0;
            sets.rad1[p.slot[t]][t] = 0.0;
        } else if (p.set[t] == 2) {
            sets.freq2[p.slot[t]][t] = 0.0;
            sets.rad2[p.slot[t]][t] = 0.0;
        }
    }
    out = std::move(p);
}

void viterbiTrajVowel(const Mat& freq1, const Mat& rad1, bool male, const Mat& freq2,
                      const Mat& rad2, const IMat& prior, const IVec& starts,
                      const IVec& stopPoints, Mat& rawTracks, Mat& formTrajOut) {
    const int n = freq1.ncols;
    trace("VTV; numF: " + std::to_string(n));
    if (rad1.nrows != freq1.nrows || rad1.ncols != n || rad2.nrows != freq2.nrows ||
        rad2.ncols != freq2.ncols || (freq2.nrows > 0 && freq2.ncols != n))
        raise("Pole matrices unequal size in viterbiTrajVowel()");

    if (n <= 2) {
        if (freq1.nrows <= 2) raise("numF<=2 and numP<3 in viterbiTrajVowel(). Cannot continue...");
        if (formTrajOut.nrows != 3 || formTrajOut.ncols != n)
            raise("Incorrect size for formTrajOut in viterniTrajVowel()");
        trace("numF<=2 in viterbiTrajVowel(). Unpredictable results...");
        Mat raw(3, n);
        for (int r = 0; r < 3; ++r)
            for (int t = 0; t < n; ++t) raw[r][t] = formTrajOut[r][t] = freq1[r][t];
        rawTracks = std::move(raw);
        return;
    }
    if (freq1.nrows < 4) raise("Too few formants in viterbiTrajVowel()");
    if (formTrajOut.nrows != 3 || formTrajOut.ncols != n)
        raise("Incorrect size for formTrajOut in viterniTrajVowel()");

    const GenderLimits& g = genderLimits(male);
    CandidateSets sets;
    buildCandidateSets(freq1, rad1, freq2, rad2, sets);

    Mat posMel(2, n);
    matchUp(prior, starts, stopPoints, posMel);
    Vec priorF2(n);
    for (int t = 0; t < n; ++t) priorF2[t] = posMel[1][t];

    // Starting values from the first few frames.
    const int k = n < 5 ? n : 5;
    const double m0 = rowMedian(sets.freq1, 0, k);
    const double m1 = rowMedian(sets.freq1, 1, k);
    const double m2 = rowMedian(sets.freq1, 2, k);
    auto inside = [](double v, double lo, double hi) { return v > lo && v < hi; };
    double startF[3];
    startF[0] = inside(m0, g.f1ClampLo, g.f1ClampHi)   ? m0
                : inside(m1, g.f1ClampLo, g.f1ClampHi) ? m1
                                                       : 500.0;
    // The lowest pole stands in for F2 only when F1 did not take it: with the male F2 range
    // reaching down to 400 Hz, an F1 start would otherwise also be F2's, and the search would
    // hold F2 on F1's frequency until a jump paid off.
    startF[1] = inside(m1, g.f2ClampLo, g.f2ClampHi) ? m1
                : inside(m0, g.f2ClampLo, g.f2ClampHi) && m0 > startF[0] * kTwinRatio
                    ? m0
                    : g.f2Default;
    startF[2] = m2;

    Mat raw(3, n, 0.0);
    for (int f = 0; f < 3; ++f) {
        const FormantSearch search = formantSearch(male, f);

        // A pass over everything finds the most reliable cell in the middle third.
        CandidateSets all = sets;
        TrajPass whole;
        findTraj(all, priorF2, search, f, 0, startF[f], whole);
        int lo = roundHalfUp(n / 3.0);
        int hi = roundHalfUp(2.0 * n / 3.0 + 1.0);
        if (lo < 1) lo = 1;
        if (hi > n) hi = n;
        int aRow = 0, aCol = lo - 1;
        for (int r = 0; r < whole.trellis.nrows; ++r)
            for (int t = lo - 1; t <= hi - 1; ++t)
                if (whole.trellis[r][t] < whole.trellis[aRow][aCol]) {
                    aRow = r;
                    aCol = t;
                }
        const int anchor = aCol;
        const double anchorFreq = whole.stateFreq[aRow][aCol];
        trace("anchPt: " + std::to_string(anchor + 1));

        // From the anchor back to the start and on to the end.
        CandidateSets backSets, fwdSets;
        Vec backPrior, fwdPrior;
        passSlice(sets, priorF2, anchor, -1, backSets, backPrior);
        passSlice(sets, priorF2, anchor, 1, fwdSets, fwdPrior);
        TrajPass backPass, fwdPass;
        findTraj(backSets, backPrior, search, f, -1, anchorFreq, backPass);
        findTraj(fwdSets, fwdPrior, search, f, 1, anchorFreq, fwdPass);

        for (int t = 0; t < n; ++t) {
            const TrajPass& p = t <= anchor ? backPass : fwdPass;
            const int i = t <= anchor ? anchor - t : t - anchor;
            raw[f][t] = p.freq[i];
            // The chosen pole is not available to the formants searched later.
            if (p.set[i] == 1) {
                sets.freq1[p.slot[i]][t] = 0.0;
                sets.rad1[p.slot[i]][t] = 0.0;
            } else if (p.set[i] == 2) {
                sets.freq2[p.slot[i]][t] = 0.0;
                sets.rad2[p.slot[i]][t] = 0.0;
            }
            // Nor is its twin from the other prediction order, nor any pole below it: a higher
            // formant lies above this one. Left in, the twin of a low F1 (a male /i/ at 400 Hz
            // and more) is the cheapest F2 candidate whenever the prior lies below the strict
            // level, and whether the search takes it turned on a shift of one frame in the
            // vowel's bounds, so the same vowel measured F2 400 or 2000 Hz.
            if (raw[f][t] > 0.0) removeBelow(sets, t, raw[f][t] * kTwinRatio);
        }
        if (f == 1)
            for (int t = 0; t < n; ++t) raw[1][t] = softenF2(raw[1][t], g);
    }

    // Edge stabilisation: an edge that jumps away from the middle is pulled back towards it.
    const int e = n / 3 < kMaxEdge ? n / 3 : kMaxEdge;
    Mat stab(3, n);
    for (int f = 0; f < 3; ++f) {
        const double* x = raw[f];
        double* y = stab[f];
        for (int t = 0; t < n; ++t) y[t] = x[t];
        const double thr = kEdgeJump[f];
        auto weight = [thr](double d) {
            double w = 1.0 / (d / thr + 1.0);
            if (w >= 0.5 && w <= 1.0) w = 1.0;
            return w;
        };
        double d = 0.0;
        for (int t = e - 1; t >= 0; --t) {
            const double jump = std::fabs(x[t] - x[t + 1]);
            if (jump > thr) d += jump;
            const double w = weight(d);
            y[t] = w * x[t] + (1.0 - w) * y[t + 1];
        }
        d = 0.0;
        for (int t = n - e; t <= n - 1; ++t) {
            const double jump = std::fabs(x[t] - x[t - 1]);
            if (jump > thr) d += jump;
            const double w = weight(d);
            y[t] = w * x[t] + (1.0 - w) * y[t - 1];
        }
    }

    // Smoothing: a short track shrinks towards its mean, a longer one is filtered.
    for (int f = 0; f < 3; ++f) {
        if (n < 7) {
            double mean = 0.0;
            for (int t = 0; t < n; ++t) mean += stab[f][t];
            mean /= n;
            for (int t = 0; t < n; ++t) formTrajOut[f][t] = stab[f][t] / 3.0 + 2.0 / 3.0 * mean;
        } else {
            Vec x(n), y;
            for (int t = 0; t < n; ++t) x[t] = stab[f][t];
            smooth07(x, y);
            for (int t = 0; t < n; ++t) formTrajOut[f][t] = y[t];
        }
    }

    Vec three(3);
    for (int t = 0; t < n; ++t) {
        double& f1 = formTrajOut[0][t];
        double& f2 = formTrajOut[1][t];
        if (f1 < g.f1ClampLo) f1 = g.f1ClampLo;
        if (f1 > g.f1ClampHi) f1 = g.f1ClampHi;
        if (f2 < g.f2ClampLo) f2 = g.f2ClampLo;
        if (f2 > g.f2ClampHi) f2 = g.f2ClampHi;
        for (int r = 0; r < 3; ++r) three[r] = formTrajOut[r][t];
        insertionSort(three);
        for (int r = 0; r < 3; ++r) formTrajOut[r][t] = three[r];
    }
    rawTracks = std::move(raw);
}

// ---------------------------------------------------------------------------------------------
// The driver

void trackVowelRun(const LumeriseEngine& engine, const Vec& word, const Vec& half,
                   const IMat& lags, const IMat& refVowels, const IVec& bounds, int firstPhoneme,
                   int endPhoneme, std::vector<Mat>& tracks) {
    if (firstPhoneme < 0 || endPhoneme <= firstPhoneme || endPhoneme >= bounds.n)
        raise(kShortRunText);
    const int b0 = bounds[firstPhoneme];
    const int b1 = bounds[endPhoneme];
    trace("vSt: " + std::to_string(b0));
    trace("vStop: " + std::to_string(b1));

    // The run's real-time frames, 1-based.
    const int frames = lags.nrows > 0 ? lags.ncols : 0;
    int fs = roundHalfUp(b0 / double(kHalfRatePerFrame));
    if (fs < 1) fs = 1;
    int fe = roundHalfUp(b1 / double(kHalfRatePerFrame));
    if (fe > frames) fe = frames;
    if (fe < fs) raise(kShortRunText);

    IVec runLags((fe - fs) / kLagStride + 1);
    for (int i = 0; i < runLags.n; ++i) {
        const int lag = lags[0][fs - 1 + kLagStride * i];
        runLags[i] = lag < kMinLag ? kMinLag : lag;
    }

    // The run at 11025 Hz: every other half-rate sample from b0 - 1 (0-based) up to b1.
    std::vector<double> q;
    for (int i = b0 - 1; i <= b1; i += 2)
        if (i >= 0 && i < half.n) q.push_back(half[i]);
    if (q.empty()) raise(kShortRunText);
    const Vec quarter(q.data(), int(q.size()));

    IVec marks;
    pitchMarks(quarter, runLags, marks);

    // The run at the full rate, for the mel frames of the prior.
    int from = 2 * b0 - 1;
    int count = 2 * (b1 - b0) + 1;
    if (from < 0) {
        count += from;
        from = 0;
    }
    if (count > word.n - from) count = word.n - from;
    if (count < 0) count = 0;
    Vec full(count);
    double energy = 0.0;
    for (int i = 0; i < count; ++i) {
        full[i] = word[from + i];
        energy += full[i] * full[i];
    }
    // A silent run stays as it is rather than becoming a run of NaNs.
    const double rms = count > 0 ? std::sqrt(energy / count) : 0.0;
    if (rms > 0.0)
        for (int i = 0; i < count; ++i) full[i] /= rms;
    Mat mel, unused;
    if (count > 0) {
        Vec dec;
        decimate2(full, true, dec);
        if (!melFilterBank(engine, dec, engine.sampleRate / 2.0, 8000.0, false, false, mel, unused))
            mel = Mat();
    }
    IMat prior;
    framePriorFormants(engine, mel, refVowels, prior);

    const GenderLimits& g = genderLimits(engine.maleModels);
    IVec stops(marks.n, 0);
    Mat f1, r1, f2, r2;
    lpcMulPoles(quarter, engine.sampleRate / 4.0, g.order1, g.order2, marks, f1, r1, f2, r2, stops);
    const int windows = f1.nrows;
    if (windows < 1) raise(kShortRunText);
    if (windows < marks.n) {
        truncate(marks, windows);
        truncate(stops, windows);
    }
    transpose(f1);
    transpose(r1);
    transpose(f2);
    transpose(r2);

    Mat raw, traj(3, windows);
    viterbiTrajVowel(f1, r1, engine.maleModels, f2, r2, prior, marks, stops, raw, traj);

    auto columns = [&traj](int c0, int c1) {
        Mat m(2, c1 - c0 + 1);
        for (int r = 0; r < 2; ++r)
            for (int c = c0; c <= c1; ++c) m[r][c - c0] = traj[r][c];
        return m;
    };
    const int vowels = endPhoneme - firstPhoneme;
    if (vowels == 1) {
        tracks.push_back(columns(0, windows - 1));
        return;
    }
    // Several vowels: each takes the analysis frames from the first that starts after its start
    // to the first that starts after its end (in half-rate samples from the run's start).
    auto firstAfter = [&](int offset) {
        for (int i = 0; i < windows; ++i)
            if (marks[i] * 2 > offset) return i + 1;
        return windows;
    };
    for (int j = 0; j < vowels; ++j) {
        const int m = firstAfter(bounds[firstPhoneme + j] - b0);
        const int l = firstAfter(bounds[firstPhoneme + j + 1] - b0);
        tracks.push_back(columns(m - 1, l - 1));
    }
}

void trackVowelFormants(const LumeriseEngine& engine, const Vec& word, const Vec& half,
                        const IVec& codes, const Mat& costs, const IMat& lags,
                        const IMat& refVowels, const IVec& bounds, MatArray& tracks,
                        IVec& counts, Vec& pitch) {
    std::vector<Mat> found;
    // One pass over the vowel runs: the pitch search of each run, then its formants.
    trackPitch(costs, lags, codes, bounds, pitch, [&](const VowelStretch& s) {
        trackVowelRun(engine, word, half, lags, refVowels, bounds, s.firstPhoneme, s.endPhoneme,
                      found);
    });
    MatArray out(int(found.size()));
    IVec n(int(found.size()));
    for (std::size_t i = 0; i < found.size(); ++i) {
        n[int(i)] = found[i].ncols;
        out[int(i)] = std::move(found[i]);
    }
    tracks = std::move(out);
    counts = std::move(n);
}

}  // namespace lumerise
