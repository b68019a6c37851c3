// The signal front end: recursive filtering, zero-phase filtering, interpolation, FFT spectra,
// the spectrogram, the mel filter bank and equal-loudness normalisation.
//
// Every size test runs before an output element is written, so a failed call leaves its outputs
// as they were. The spectrogram and the filter bank run over whole recordings (up to 17 s), so
// they keep one FFT buffer for all frames instead of allocating per frame.
#include "rounding.h"
#include "frontend.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>
#include <vector>

#include "engine.h"
#include "errors.h"
#include "numerics.h"

namespace lumerise {

namespace {

constexpr double kPi = std::numbers::pi;

bool isPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }


// Radix-2 complex FFT with a positive exponent, planned once per length and thread: the
// bit-reversal order and every stage's twiddle factors (from the same trigonometric recurrence
// the butterflies once ran inline) are tables. The data is kept as separate real and imaginary
// arrays, so that the butterflies of one stage, which are independent, run side by side in
// vector registers; each one still computes exactly the same expressions.
struct FftPlan {
    int n = 0;
    std::vector<int> reversed;      // reversed[i]: the input element that lands at position i
    std::vector<double> wr, wi;     // stage with half-length h: entries h - 1 .. 2h - 2
};

FftPlan makePlan(int n) {
    FftPlan p;
    p.n = n;
    std::vector<int> order(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) order[std::size_t(i)] = i;
    for (int i = 0, j = 0; i < n; ++i) {
        if (j > i) std::swap(order[std::size_t(j)], order[std::size_t(i)]);
        int m = n >> 1;
        while (m >= 1 && (j & m)) {
            j ^= m;
            m >>= 1;
        }
        j |= m;
    }
    p.reversed = std::move(order);
    p.wr.resize(std::size_t(n > 1 ? n - 1 : 0));
    p.wi.resize(p.wr.size());
    for (int half = 1; half < n; half <<= 1) {
        const double theta = kPi / half;
        double wtemp = std::sin(0.5 * theta);
        const double wpr = -2.0 * wtemp * wtemp;
        const double wpi = std::sin(theta);
        double wr = 1.0;
        double wi = 0.0;
        for (int m = 0; m < half; ++m) {
            p.wr[std::size_t(half - 1 + m)] = wr;
            p.wi[std::size_t(half - 1 + m)] = wi;
            wtemp = wr;
            wr = wr * wpr - wi * wpi + wr;
            wi = wi * wpr + wtemp * wpi + wi;
        }
    }
    return p;
}

const FftPlan& planFor(int n) {
    thread_local std::vector<FftPlan> plans(31);
    int bits = 0;
    while ((1 << bits) < n) ++bits;
    FftPlan& p = plans[std::size_t(bits)];
    if (p.n != n) p = makePlan(n);
    return p;
}

// One stage of butterflies over the whole transform.
__attribute__((target_clones("avx2", "default"))) void butterflies(
    double* __restrict re, double* __restrict im, int n, int half,
    const double* __restrict wrs, const double* __restrict wis) {
    const int step = half << 1;
    if (half == 1) {
        // Two-point butterflies: the loop runs over the groups instead of a one-step inner loop.
        const double wr = wrs[0], wi = wis[0];
        for (int g = 0; g < n; g += 2) {
            const double tr = wr * re[g + 1] - wi * im[g + 1];
            const double ti = wr * im[g + 1] + wi * re[g + 1];
            re[g + 1] = re[g] - tr;
            im[g + 1] = im[g] - ti;
            re[g] += tr;
            im[g] += ti;
        }
        return;
    }
    if (half == 2) {
        // Four-point groups: both butterflies of a group in one step of the loop over groups.
        const double wr0 = wrs[0], wi0 = wis[0], wr1 = wrs[1], wi1 = wis[1];
        for (int g = 0; g < n; g += 4) {
            const double tr0 = wr0 * re[g + 2] - wi0 * im[g + 2];
            const double ti0 = wr0 * im[g + 2] + wi0 * re[g + 2];
            const double tr1 = wr1 * re[g + 3] - wi1 * im[g + 3];
            const double ti1 = wr1 * im[g + 3] + wi1 * re[g + 3];
            re[g + 2] = re[g] - tr0;
            im[g + 2] = im[g] - ti0;
            re[g] += tr0;
            im[g] += ti0;
            re[g + 3] = re[g + 1] - tr1;
            im[g + 3] = im[g + 1] - ti1;
            re[g + 1] += tr1;
            im[g + 1] += ti1;
        }
        return;
    }
    for (int g = 0; g < n; g += step) {
        double* __restrict ri = re + g;
        double* __restrict ii = im + g;
        double* __restrict rj = re + g + half;
        double* __restrict ij = im + g + half;
        for (int m = 0; m < half; ++m) {
            const double wr = wrs[m];
            const double wi = wis[m];
            const double tr = wr * rj[m] - wi * ij[m];
            const double ti = wr * ij[m] + wi * rj[m];
            rj[m] = ri[m] - tr;
            ij[m] = ii[m] - ti;
            ri[m] += tr;
            ii[m] += ti;
        }
    }
}

// The factors e^(i 2 pi k / n), k = 0 .. n / 2, that join the two halves of a real transform made
// through a complex one of half the length; made once per length and thread.
const std::vector<double>& realTwiddles(int n, bool imaginary) {
    struct Table {
        int n = 0;
        std::vector<double> c, s;
    };
    thread_local std::vector<Table> tables(31);
    int bits = 0;
    while ((1 << bits) < n) ++bits;
    Table& t = tables[std::size_t(bits)];
    if (t.n != n) {
        t.n = n;
        t.c.resize(std::size_t(n / 2 + 1));
        t.s.resize(t.c.size());
        for (int k = 0; k <= n / 2; ++k) {
            t.c[std::size_t(k)] = std::cos(2.0 * kPi * k / n);
            t.s[std::size_t(k)] = std::sin(2.0 * kPi * k / n);
        }
    }
    return imaginary ? t.s : t.c;
}

// The power of bins 0 .. M of a real signal of length 2M from Z, the complex transform of its
// even samples as real and odd samples as imaginary parts (Z[M] taken as Z[0]):
// X[k] = E[k] + w^k O[k], E[k] = (Z[k] + conj Z[M-k]) / 2, O[k] = (Z[k] - conj Z[M-k]) / 2i.
__attribute__((target_clones("avx2", "default"))) void joinHalves(
    const double* __restrict zr, const double* __restrict zi, const double* __restrict c,
    const double* __restrict s, int M, double* __restrict power) {
    // Bins 0 and M take Z[0] for both terms; between them the terms run towards each other.
    power[0] = (zr[0] + zi[0]) * (zr[0] + zi[0]);
    power[M] = (zr[0] - zi[0]) * (zr[0] - zi[0]);
    for (int k = 1; k < M; ++k) {
        const int b = M - k;
        const double er = 0.5 * (zr[k] + zr[b]);
        const double ei = 0.5 * (zi[k] - zi[b]);
        const double orr = 0.5 * (zi[k] + zi[b]);
        const double oi = -0.5 * (zr[k] - zr[b]);
        const double xr = er + c[k] * orr - s[k] * oi;
        const double xi = ei + c[k] * oi + s[k] * orr;
        power[k] = xr * xr + xi * xi;
    }
}

// One set of arrays reused for every frame of a signal. A transform of real values is made
// through a complex transform of half the length, which halves the butterflies.
class Spectrum {
public:
    // Transforms len real values (optionally multiplied by a window of the same length),
    // zero-padded to nfft points. nfft must be a power of two not below len.
    void transform(const double* x, const double* window, int len, int nfft) {
        nfft_ = nfft;
        in_.resize(std::size_t(nfft));
        double* in = in_.data();
        if (window) {
            for (int i = 0; i < len; ++i) in[i] = x[i] * window[i];
        } else {
            for (int i = 0; i < len; ++i) in[i] = x[i];
        }
        for (int i = len; i < nfft; ++i) in[i] = 0.0;
        const int m = nfft < 4 ? nfft : nfft / 2;  // complex points transformed
        const FftPlan& plan = planFor(m);
        re_.resize(std::size_t(m));
        im_.resize(std::size_t(m));
        double* re = re_.data();
        double* im = im_.data();
        const int* rev = plan.reversed.data();
        if (nfft < 4) {
            for (int i = 0; i < m; ++i) {
                re[i] = in[rev[i]];
                im[i] = 0.0;
            }
        } else {
            for (int i = 0; i < m; ++i) {
                re[i] = in[2 * rev[i]];
                im[i] = in[2 * rev[i] + 1];
            }
        }
        for (int half = 1; half < m; half <<= 1)
            butterflies(re, im, m, half, plan.wr.data() + (half - 1), plan.wi.data() + (half - 1));
        power_.resize(std::size_t(nfft / 2 + 1));
        if (nfft < 4) {
            for (std::size_t k = 0; k < power_.size(); ++k) power_[k] = re[k] * re[k] + im[k] * im[k];
        } else {
            joinHalves(re, im, realTwiddles(nfft, false).data(), realTwiddles(nfft, true).data(), m,
                       power_.data());
        }
    }
    // Any bin 0 .. nfft - 1; the upper half mirrors the lower for real input.
    double power(int bin) const { return power_[std::size_t(bin <= nfft_ / 2 ? bin : nfft_ - bin)]; }
    double magnitude(int bin) const { return std::sqrt(power(bin)); }

private:
    int nfft_ = 0;
    std::vector<double> re_, im_, in_, power_;
};

void spectrumOf(const Vec& x, int nfft, bool powerForm, Vec& out) {
    if (!isPowerOfTwo(nfft)) {
        if (nfft == 0) return;
        // A radix-2 transform of any other length would reorder past the end of its buffer.
        raise("Input vector length not a power of two in fftMag()");
    }
    Spectrum s;
    s.transform(x.data, nullptr, x.n, nfft);
    for (int i = 0; i < nfft; ++i) out[i] = powerForm ? s.power(i) : s.magnitude(i);
}

// Output i of the filter before it has order - 1 inputs: the terms with a negative index are
// left out. x and y point at sample i.
double warmUpOutput(const double* bb, const double* aa, int i, const double* x, const double* y) {
    long double acc = 0.0L;
    for (int k = 0; k <= i; ++k) acc += static_cast<long double>(bb[k]) * x[-k];
    for (int k = 1; k <= i; ++k) acc -= static_cast<long double>(aa[k]) * y[-k];
    return static_cast<double>(acc);
}

// The input terms sum_k b[k] x[t - k] of count outputs of a filter of order taps, in the order
// k = 0, 1, ...: the outputs are independent, so they are worked side by side in vector registers.
__attribute__((target_clones("avx2", "default"))) void inputTerms(
    const double* __restrict b, int taps, const double* __restrict x, int count,
    double* __restrict out) {
    for (int t = 0; t < count; ++t) out[t] = b[0] * x[t];
    for (int k = 1; k < taps; ++k) {
        const double bk = b[k];
        const double* xk = x - k;
        for (int t = 0; t < count; ++t) out[t] += bk * xk[t];
    }
}

// Sums of squares of the second filter's outputs per frame, in sample order and extended
// precision; samples past the counted frames are left out.
struct FrameEnergies {
    long double* energies;
    int frameLen, counted;
    int frame = 0, inFrame = 0;
    long double acc = 0.0L;

    FrameEnergies(long double* e, int len, int frames) : energies(e), frameLen(len), counted(frames * len) {
        if (counted > 0) acc = energies[0];
    }
    // Sample i's output v.
    void add(int i, double v) {
        if (i >= counted) return;
        acc += static_cast<long double>(v) * v;
        if (++inFrame == frameLen) {
            energies[frame] = acc;
            inFrame = 0;
            if (++frame * frameLen < counted) acc = energies[frame];
        }
    }
    void finish() {
        if (inFrame > 0) energies[frame] = acc;
    }
};

// The outputs of both filters for t = from .. to - 1, all past the warm-up. terms[t] holds the
// first filter's input terms; ys1 and ys2 hold the earlier outputs before from. The first
// filter's feedback terms are subtracted oldest first, the second's in order.
void steadyOutputs(const double* a1, int o1, const double* b2, const double* a2, int o2,
                   const double* terms, double* ys1, double* ys2, int i0, int from, int to,
                   FrameEnergies& energies) {
    FrameEnergies e = energies;  // a local copy stays in registers
    for (int t = from; t < to; ++t) {
        double acc = terms[t];
        for (int k = o1 - 1; k >= 1; --k) acc -= a1[k] * ys1[t - k];
        ys1[t] = acc;
        double acc2 = 0.0;
        for (int k = 0; k < o2; ++k) acc2 += b2[k] * ys1[t - k];
        for (int k = 1; k < o2; ++k) acc2 -= a2[k] * ys2[t - k];
        ys2[t] = acc2;
        e.add(i0 + t, acc2);
    }
    energies = e;
}

// The same for orders known when compiling: the last outputs are kept in registers, so the
// newest one reaches the next output without a round trip through memory.
template <int O1, int O2>
void steadyOutputsFixed(const double* a1, const double* b2, const double* a2, const double* terms,
                        double* ys1, double* ys2, int i0, int from, int to,
                        FrameEnergies& energies) {
    FrameEnergies e = energies;  // a local copy stays in registers
    constexpr int H1 = O1 > O2 ? O1 : O2;  // the second filter reads O2 - 1 earlier y1 values
    double h1[H1], h2[O2];                 // h1[k] = y1[t - k], h2[k] = y2[t - k] for k >= 1
    for (int k = 1; k < H1; ++k) h1[k] = ys1[from - k];
    for (int k = 1; k < O2; ++k) h2[k] = ys2[from - k];
    double c1[O1], cb[O2], ca[O2];
    for (int k = 0; k < O1; ++k) c1[k] = a1[k];
    for (int k = 0; k < O2; ++k) {
        cb[k] = b2[k];
        ca[k] = a2[k];
    }
    for (int t = from; t < to; ++t) {
        double acc = terms[t];
        for (int k = O1 - 1; k >= 1; --k) acc -= c1[k] * h1[k];
        h1[0] = acc;
        ys1[t] = acc;
        double acc2 = 0.0;
        for (int k = 0; k < O2; ++k) acc2 += cb[k] * h1[k];
        for (int k = 1; k < O2; ++k) acc2 -= ca[k] * h2[k];
        ys2[t] = acc2;
        e.add(i0 + t, acc2);
        for (int k = H1 - 1; k >= 1; --k) h1[k] = h1[k - 1];
        for (int k = O2 - 1; k >= 2; --k) h2[k] = h2[k - 1];
        if constexpr (O2 > 1) h2[1] = acc2;
    }
    energies = e;
}

// y1 = filter(b1, a1, x - mean), y2 = filter(b2, a2, y1), run together in blocks so that
// neither filtered signal is held whole. After the warm-up the sums are carried in double, and
// the first filter's feedback terms are subtracted oldest first: the newest output, which the
// next one waits for, then meets one multiply and one subtraction instead of a chain through
// every term, which is what bounds the speed of a recursive filter. The outputs move in their
// last bits only, the loudness curves by about 1e-10 relative at most, and no heard code or
// boundary changes (the golden set and the course's recordings compared).
// energies[f] += y2[i]^2 (extended precision, in sample order) for the samples i of frame
// f = i / frameLen below frames * frameLen. centred, when given, receives x - mean. Samples past
// the counted frames are filtered only when centred asks for the whole signal.
void runCascade(const Vec& b1, const Vec& a1, const Vec& b2, const Vec& a2, const double* x,
                int n, double mean, int frameLen, int frames, long double* energies,
                double* centred) {
    const int o1 = b1.n, o2 = b2.n;
    const int history = std::max(o1, o2);
    const int warmUp = history - 1;
    constexpr int kBlock = 1024;
    std::vector<double> xb(std::size_t(history + kBlock), 0.0);
    std::vector<double> y1(xb.size(), 0.0), y2(xb.size(), 0.0);
    std::vector<double> terms(static_cast<std::size_t>(kBlock));
    const double* p1b = b1.data;
    const double* p1a = a1.data;
    const double* p2b = b2.data;
    const double* p2a = a2.data;
    FrameEnergies e(energies, frameLen, frames);
    if (!centred) n = std::min(n, frames * frameLen);
    for (int i0 = 0; i0 < n; i0 += kBlock) {
        const int count = std::min(kBlock, n - i0);
        double* xs = xb.data() + history;  // xs[t] is sample i0 + t
        double* ys1 = y1.data() + history;
        double* ys2 = y2.data() + history;
        for (int t = 0; t < count; ++t) xs[t] = x[i0 + t] - mean;
        if (centred)
            for (int t = 0; t < count; ++t) centred[i0 + t] = xs[t];
        int t = 0;
        // Outputs before either filter has its whole history leave out the missing terms.
        for (; t < count && i0 + t < warmUp; ++t) {
            const int i = i0 + t;
            if (i < o1 - 1) {
                ys1[t] = warmUpOutput(p1b, p1a, i, xs + t, ys1 + t);
            } else {
                double acc = 0.0;
                for (int k = 0; k < o1; ++k) acc += p1b[k] * xs[t - k];
                for (int k = o1 - 1; k >= 1; --k) acc -= p1a[k] * ys1[t - k];
                ys1[t] = acc;
            }
            if (i < o2 - 1) {
                ys2[t] = warmUpOutput(p2b, p2a, i, ys1 + t, ys2 + t);
            } else {
                double acc = 0.0;
                for (int k = 0; k < o2; ++k) acc += p2b[k] * ys1[t - k];
                for (int k = 1; k < o2; ++k) acc -= p2a[k] * ys2[t - k];
                ys2[t] = acc;
            }
            e.add(i, ys2[t]);
        }
        if (t < count) {
            double* tm = terms.data();
            inputTerms(p1b, o1, xs + t, count - t, tm + t);
            if (o1 == 11 && o2 == 3)
                steadyOutputsFixed<11, 3>(p1a, p2b, p2a, tm, ys1, ys2, i0, t, count, e);
            else if (o1 == 1 && o2 == 3)
                steadyOutputsFixed<1, 3>(p1a, p2b, p2a, tm, ys1, ys2, i0, t, count, e);
            else
                steadyOutputs(p1a, o1, p2b, p2a, o2, tm, ys1, ys2, i0, t, count, e);
        }
        // The last samples of the block are the next block's history.
        for (std::vector<double>* v : {&xb, &y1, &y2})
            std::copy(v->begin() + count, v->begin() + count + history, v->begin());
    }
    e.finish();
}

// Triangular filters on a mel scale: 42 edges evenly spaced in mel from 300 Hz to the top. The
// weights depend only on the rate, the top frequency and the transform length, so each set is
// made once per thread (the formant tracker asks for them once per vowel).
constexpr int kMelBands = 40;
struct MelBank {
    double fs = 0.0, topFreq = 0.0;
    int nfft = 0;
    std::vector<double> weights;  // each filter's weights over the run of bins it reaches
    int first[kMelBands];
    int count[kMelBands];
    std::size_t offset[kMelBands];
};

MelBank makeMelBank(double fs, double topFreq, int nfft) {
    constexpr int bands = kMelBands;
    const int half = nfft / 2;
    MelBank b;
    b.fs = fs;
    b.topFreq = topFreq;
    b.nfft = nfft;
    auto mel = [](double f) { return 2595.0 * std::log10(1.0 + f / 700.0); };
    const double melLo = mel(300.0);
    const double melHi = mel(topFreq);
    double edges[bands + 2];
    for (int k = 0; k < bands + 2; ++k) {
        const double m = melLo + k * (melHi - melLo) / 41.0;
        edges[k] = 700.0 * (std::pow(10.0, m / 2595.0) - 1.0);
    }
    // Each filter's weights, over the run of bins it reaches.
    std::vector<double>& weights = b.weights;
    int* first = b.first;
    int* count = b.count;
    std::size_t* offset = b.offset;
    for (int k = 0; k < bands; ++k) {
        const double lo = edges[k];
        const double c = edges[k + 1];
        const double hi = edges[k + 2];
        first[k] = -1;
        count[k] = 0;
        offset[k] = weights.size();
        for (int i = 0; i < half; ++i) {
            const double f = i * fs / nfft;
            const double rise = (f - lo) / (c - lo);
            const double fall = 1.0 - (f - c) / (hi - c);
            const bool useRise = rise >= 0.0 && rise < 1.0;
            const bool useFall = fall >= 0.0 && fall <= 1.0;
            if (!useRise && !useFall) continue;
            if (first[k] < 0) first[k] = i;
            // Bins between two counted ones are padded with zero weight.
            while (first[k] + count[k] < i) {
                weights.push_back(0.0);
                ++count[k];
            }
            weights.push_back((useRise ? rise : 0.0) + (useFall ? fall : 0.0));
            ++count[k];
        }
        if (first[k] < 0) first[k] = 0;
    }

    return b;
}

const MelBank& melBankFor(double fs, double topFreq, int nfft) {
    thread_local std::vector<MelBank> banks;
    for (const MelBank& b : banks)
        if (b.fs == fs && b.topFreq == topFreq && b.nfft == nfft) return b;
    // A handful of sets are in use; a long list would mean callers with ever new rates.
    if (banks.size() >= 8) banks.erase(banks.begin());
    banks.push_back(makeMelBank(fs, topFreq, nfft));
    return banks.back();
}

void checkFilterSizes(const Vec& b, const Vec& a, const Vec& x, const Vec& y) {
    if (a.n != b.n) raise("Order size not equal in filter()");
    if (y.n != x.n) raise("Output size not equal to input size in filter()");
}

// y[n] = sum_k b[k] x[n-k] - sum_{k>=1} a[k] y[n-k] (+ zi[n] for the first N-1 outputs), with
// the sums carried in extended precision. Sizes have been tested by the caller.
void runFilter(const Vec& b, const Vec& a, const double* zi, const Vec& x, Vec& y) {
    const int order = b.n;
    const int n = x.n;
    if (order >= n) {
        trace("Input size smaller than filter order in filter()");
        if (x.data != y.data)
            for (int i = 0; i < n; ++i) y[i] = x[i];
        return;
    }
    // Filtering a vector into itself would read outputs where inputs are expected.
    Vec inputCopy;
    const double* xs = x.data;
    if (x.data == y.data) {
        inputCopy = x;
        xs = inputCopy.data;
    }
    const double* bb = b.data;
    const double* aa = a.data;
    double* ys = y.data;
    // Warm-up: terms with a negative index are left out.
    for (int i = 0; i < order - 1 && i < n; ++i) {
        long double acc = 0.0L;
        for (int k = 0; k <= i; ++k) acc += static_cast<long double>(bb[k]) * xs[i - k];
        for (int k = 1; k <= i; ++k) acc -= static_cast<long double>(aa[k]) * ys[i - k];
        if (zi) acc += zi[i];
        ys[i] = static_cast<double>(acc);
    }
    for (int i = order > 0 ? order - 1 : 0; i < n; ++i) {
        long double acc = 0.0L;
        for (int k = 0; k < order; ++k) acc += static_cast<long double>(bb[k]) * xs[i - k];
        for (int k = 1; k < order; ++k) acc -= static_cast<long double>(aa[k]) * ys[i - k];
        ys[i] = static_cast<double>(acc);
    }
}

void reverseInPlace(Vec& v) {
    for (int i = 0, j = v.n - 1; i < j; ++i, --j) std::swap(v[i], v[j]);
}

}  // namespace

void cascadeEnergies(const Vec& b1, const Vec& a1, const Vec& b2, const Vec& a2, const double* x,
                     int n, double mean, int frameLen, int frames, long double* energies,
                     double* centred) {
    runCascade(b1, a1, b2, a2, x, n, mean, frameLen, frames, energies, centred);
}

void filter(const Vec& b, const Vec& a, const Vec& x, Vec& y) {
    checkFilterSizes(b, a, x, y);
    runFilter(b, a, nullptr, x, y);
}

void filter(const Vec& b, const Vec& a, const Vec& zi, const Vec& x, Vec& y) {
    checkFilterSizes(b, a, x, y);
    if (zi.n != b.n - 1) raise("Size of initial conditions (zi) not equal to order size in filter()");
    runFilter(b, a, zi.data, x, y);
}

void filtfilt(const Vec& b, const Vec& a, const Vec& x, Vec& y) {
    if (y.n != x.n) raise("Output size not equal to input size in filter()");
    const int nfilt = b.n > a.n ? b.n : a.n;
    const int nfact = 3 * (nfilt - 1);
    if (nfact >= x.n) raise("Data must have length more than 3 times filter order. in filtfilt()");
    const int n = x.n;
    if (nfilt == 0) {  // no numerator at all: nothing passes
        y.fill(0.0);
        return;
    }

    Vec bp(nfilt, 0.0);
    Vec ap(nfilt, 0.0);
    for (int i = 0; i < b.n; ++i) bp[i] = b[i];
    for (int i = 0; i < a.n; ++i) ap[i] = a[i];

    // Initial conditions that put the filter in its steady state for a step input.
    Vec zi(nfilt - 1);
    if (nfilt > 1) {
        const int m = nfilt - 1;
        Mat sys(m, m, 0.0);
        for (int j = 0; j < m; ++j) {
            sys[j][0] = ap[j + 1];
            if (j < m - 1) sys[j][j + 1] = -1.0;
            sys[j][j] += 1.0;
            zi[j] = bp[j + 1] - bp[0] * ap[j + 1];
        }
        IVec perm;
        double sign = 1.0;
        ludcmp(sys, perm, sign);
        lubksb(sys, perm, zi);
    }

    // Point reflection about the end samples keeps the start-up transients out of the result.
    const int len = n + 2 * nfact;
    Vec ext(len);
    for (int i = 0; i < nfact; ++i) ext[i] = 2.0 * x[0] - x[nfact - i];
    for (int i = 0; i < n; ++i) ext[nfact + i] = x[i];
    for (int i = 0; i < nfact; ++i) ext[nfact + n + i] = 2.0 * x[n - 1] - x[n - 2 - i];

    Vec ziScaled(nfilt - 1);
    Vec pass(len);
    for (int i = 0; i < nfilt - 1; ++i) ziScaled[i] = zi[i] * ext[0];
    filter(bp, ap, ziScaled, ext, pass);
    reverseInPlace(pass);
    for (int i = 0; i < nfilt - 1; ++i) ziScaled[i] = zi[i] * pass[0];
    filter(bp, ap, ziScaled, pass, ext);
    // ext now holds the backward pass, still reversed.
    for (int i = 0; i < n; ++i) y[i] = ext[len - 1 - nfact - i];
}

void interpl(const Mat& m, const Vec& t, Mat& out) {
    if (out.nrows != m.nrows || out.ncols != t.n) raise("Incorrect output size in interpl(mat)");
    for (int i = 0; i < m.nrows; ++i) {
        const double* row = m[i];
        for (int j = 0; j < t.n; ++j) {
            if (m.ncols < 2) {
                // One column is a constant; none leaves nothing to interpolate.
                out[i][j] = m.ncols == 1 ? row[0] : 0.0;
                continue;
            }
            double kd = std::floor(t[j] - 1.0) + 1.0;
            // Positions outside [1, ncols] extrapolate from the end segments instead of reading
            // past the row.
            if (kd > m.ncols - 1) kd = m.ncols - 1;
            if (kd < 1.0) kd = 1.0;
            const int k = int(kd);
            out[i][j] = row[k - 1] + (t[j] - k) * (row[k] - row[k - 1]);
        }
    }
}

void fftMag(const Vec& x, Vec& out) {
    if (out.n != x.n) raise("Input and output vectors not equal size in fftMag()");
    spectrumOf(x, x.n, false, out);
}

void fftPower(const Vec& x, Vec& out) {
    if (out.n != x.n) raise("Input and output vectors not equal size in fftMag()");
    spectrumOf(x, x.n, true, out);
}

void fftMag(const Vec& x, int N, Vec& out) {
    if (x.n > N) raise("input vector longer than N in fftMag()");
    if (out.n != N) raise("output vector not length N in fftMag()");
    spectrumOf(x, N, false, out);
}

void fftPower(const Vec& x, int N, Vec& out) {
    if (x.n > N) raise("input vector longer than N in fftMag()");
    if (out.n != N) raise("output vector not length N in fftMag()");
    spectrumOf(x, N, true, out);
}

void getSpect(const Vec& x, Mat& out) {
    constexpr int frameLen = 256;
    constexpr int hop = 128;
    constexpr int bins = 128;
    if (x.n < hop + 1) raise("Input vector smaller than Overlap in getSpect()\n");
    const int frames = (x.n - hop) / hop;
    // Zero frames (129..255 samples) end in the allocation error of an empty matrix.
    if (out.nrows != frames || out.ncols != bins) out = Mat(frames, bins);

    static const std::vector<double> window = [] {
        std::vector<double> w(frameLen);
        for (int k = 0; k < frameLen; ++k) w[std::size_t(k)] = 0.5 * (1.0 - std::cos(2.0 * kPi * (k + 1) / 257.0));
        return w;
    }();
    Spectrum s;
    for (int f = 0; f < frames; ++f) {
        s.transform(x.data + std::size_t(f) * hop, window.data(), frameLen, frameLen);
        double* row = out[f];
        for (int b = 0; b < bins; ++b) row[b] = s.magnitude(b);
    }
}

bool melFilterBank(const LumeriseEngine& engine, const Vec& x, double fs, double topFreq,
                   bool normalise, bool headset, Mat& out, Mat& out2) {
    constexpr int bands = 40;
    int frameLen = roundHalfUp(fs * 0.025);
    int hop = roundHalfUp(fs * 0.01);
    // A rate too low to give one sample per frame or hop would divide by zero below.
    if (frameLen < 1) frameLen = 1;
    if (hop < 1) hop = 1;
    if (x.n < frameLen) {
        out = Mat();
        trace("numFrames<1 in melFilterBank");
        return false;
    }
    const Vec& correction = engine.models.headSetDiff;
    if (headset && correction.n != bands)
        raise("Number of filter coefficients in headset correction file is not correct in melFilterBank().");

    const int frames = (x.n - frameLen) / hop + 1;
    const int nfft = nextPow2(frameLen);
    const int half = nfft / 2;

    const MelBank& bank = melBankFor(fs, topFreq, nfft);
    const std::vector<double>& weights = bank.weights;
    const int* first = bank.first;
    const int* count = bank.count;
    const std::size_t* offset = bank.offset;

    // The window depends only on its length; the formant tracker asks for the same one for
    // every vowel, so the last one is kept per thread.
    thread_local std::vector<double> window;
    if (window.size() != static_cast<std::size_t>(frameLen)) {
        Vec w(frameLen);
        hamming(w);
        window.assign(w.begin(), w.end());
    }

    if (out.nrows != frames || out.ncols != bands) out = Mat(frames, bands);
    Spectrum s;
    std::vector<double> power(static_cast<std::size_t>(half));
    for (int f = 0; f < frames; ++f) {
        s.transform(x.data + std::size_t(f) * std::size_t(hop), window.data(), frameLen, nfft);
        for (int i = 0; i < half; ++i) power[std::size_t(i)] = s.power(i);
        double* row = out[f];
        for (int k = 0; k < bands; ++k) {
            const double* w = weights.data() + offset[k];
            const double* p = power.data() + first[k];
            double sum = 0.0;
            for (int i = 0; i < count[k]; ++i) sum += w[i] * p[i];
            row[k] = std::log(sum);
        }
        if (normalise) {
            double mean = 0.0;
            for (int k = 0; k < bands; ++k) mean += row[k];
            mean /= bands;
            for (int k = 0; k < bands; ++k) row[k] -= mean;
        }
    }
    if (headset) {
        if (out2.nrows != frames || out2.ncols != bands) out2 = Mat(frames, bands);
        for (int f = 0; f < frames; ++f)
            for (int k = 0; k < bands; ++k) out2[f][k] = out[f][k] - correction[k];
    }
    return true;
}

void equalLoudness(const LumeriseEngine& engine, const Vec& x, Vec& spNorm, Vec& loudness) {
    if (spNorm.n != x.n) raise("Output spNorm not allocated in equalLoudness.");
    const Models& md = engine.models;
    const int n = x.n;

    long double total = 0.0L;
    for (int i = 0; i < n; ++i) total += x[i];
    const double mean = n > 0 ? static_cast<double>(total / n) : 0.0;

    int frameLen = int(std::floor(engine.sampleRate * 0.01));
    if (frameLen < 1) frameLen = 1;
    const int frames = n / frameLen;
    Vec level(frames);
    // spNorm holds the centred signal until the level it is divided by is known.
    double* x0 = spNorm.data;
    if (md.earYB.n == md.earYA.n && md.earBB.n == md.earBA.n && md.earYB.n >= 1 &&
        md.earBB.n >= 1 && md.earYB.n < n && md.earBB.n < n) {
        std::vector<long double> energies(std::size_t(frames), 0.0L);
        runCascade(md.earYB, md.earYA, md.earBB, md.earBA, x.data, n, mean, frameLen, frames,
                        energies.data(), x0);
        for (int f = 0; f < frames; ++f)
            level[f] = std::sqrt(static_cast<double>(energies[std::size_t(f)] / frameLen));
    } else {
        // Filters that do not fit the signal take the general path, which reports them before
        // spNorm is touched.
        Vec centred(n);
        for (int i = 0; i < n; ++i) centred[i] = x[i] - mean;
        Vec ear(n);
        filter(md.earYB, md.earYA, centred, ear);
        Vec y(n);
        filter(md.earBB, md.earBA, ear, y);
        for (int f = 0; f < frames; ++f) {
            const double* seg = y.data + std::size_t(f) * std::size_t(frameLen);
            long double acc = 0.0L;
            for (int i = 0; i < frameLen; ++i) acc += static_cast<long double>(seg[i]) * seg[i];
            level[f] = std::sqrt(static_cast<double>(acc / frameLen));
        }
        for (int i = 0; i < n; ++i) x0[i] = centred[i];
    }

    if (frames == 0) {
        // Under one frame there is no level to normalise to; the signal is passed on as it is.
        loudness.resize(0);
        return;
    }
    // The 95th-percentile frame; with a single frame the rank formula would point before it.
    int rank = int(0.95 * frames) - 1;
    if (rank < 0) rank = 0;
    Vec work(level);
    const double enVal = select(rank, work);
    {
        std::ostringstream line;
        line << "enVal: " << enVal;
        trace(line.str());
    }

    const double ref = 20.0 * std::log10(enVal);
    loudness.resize(frames);
    for (int f = 0; f < frames; ++f) loudness[f] = 20.0 * std::log10(level[f]) - ref;
    for (int i = 0; i < n; ++i) spNorm[i] = x0[i] / enVal;  // in place
}

void hamming(Vec& w) {
    const int n = w.n;
    if (n == 1) {  // the formula divides by n - 1; a one-point window passes its sample
        w[0] = 1.0;
        return;
    }
    for (int i = 0; i < n; ++i) w[i] = 0.54 - 0.46 * std::cos(2.0 * kPi * i / (n - 1));
}

void decimate2(const Vec& x, bool preEmphasis, Vec& out) {
    const int m = (x.n + 1) / 2;
    static const double bCoef[] = {1.0, -0.97};
    static const double aCoef[] = {1.0, 0.0};
    if (!preEmphasis || m <= 2) {
        Vec kept(m);
        for (int i = 0; i < m; ++i) kept[i] = x[2 * i];
        if (!preEmphasis) {
            out = std::move(kept);
            return;
        }
        // Too short for the filter, which says so and passes the samples on.
        if (out.n != m) out = Vec(m);
        filter(Vec(bCoef, 2), Vec(aCoef, 2), kept, out);
        return;
    }
    // The filter (1, -0.97) / (1, 0) as filter() computes it, but its feedback term is zero:
    // the outputs do not wait for one another, only an output of zero (whose sign the term
    // sets) or one after a non-finite output needs the term.
    if (out.n != m) out = Vec(m);
    const double* xs = x.data;
    double* ys = out.data;
    const long double b0 = bCoef[0], b1 = bCoef[1], a1 = aCoef[1];
    {
        long double acc = 0.0L;
        acc += b0 * xs[0];
        ys[0] = static_cast<double>(acc);
    }
    for (int i = 1; i < m; ++i) {
        long double acc = 0.0L;
        acc += b0 * xs[2 * i];
        acc += b1 * xs[2 * i - 2];
        ys[i] = static_cast<double>(acc);
    }
    for (int i = 1; i < m; ++i) {
        if (ys[i] != 0.0 && std::isfinite(ys[i - 1])) continue;
        long double acc = ys[i];
        acc -= a1 * ys[i - 1];
        ys[i] = static_cast<double>(acc);
    }
}

int nextPow2(int n) {
    int p = 1;
    while (p < n) p <<= 1;
    return p;
}

}  // namespace lumerise
