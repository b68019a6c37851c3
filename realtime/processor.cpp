#include "processor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace corvane {

namespace {

constexpr bool symmetric(const std::array<int, kFilterTaps>& c) {
    for (int j = 0; j < kFilterTaps; ++j)
        if (c[j] != c[kFilterTaps - 1 - j]) return false;
    return true;
}
static_assert(symmetric(kLowPass), "the low-pass filter must be linear-phase");
// The octave check reads the normalised function up to lag 2 x 146 + 1.
static_assert(2 * (kOctaveLagLimit - 1) + 1 <= kMaxLag);
// A frame's window plus the largest lag must lie inside the data that makes it available.
static_assert(kWindow - 1 + kMaxLag < kFrameMargin);

// Floor division for a positive divisor.
int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && (a < 0)) --q;
    return q;
}

// Lags j0 .. j0 + G - 1 of updateDifferenceSums, their sums held in registers throughout.
template <int G>
__attribute__((always_inline)) inline void lagGroup(const double* __restrict x, int64_t addFrom,
                                                    int adds, int64_t subFrom, int subs,
                                                    double* __restrict sums, int j0) {
    double acc[G];
    for (int l = 0; l < G; ++l) acc[l] = sums[j0 + l];
    for (int64_t k = addFrom; k < addFrom + adds; ++k) {
        const double xk = x[k];
        const double* shifted = x + k + j0;
        for (int l = 0; l < G; ++l) {
            const double d = xk - shifted[l];
            acc[l] += d * d;
        }
    }
    for (int64_t k = subFrom; k < subFrom + subs; ++k) {
        const double xk = x[k];
        const double* shifted = x + k + j0;
        for (int l = 0; l < G; ++l) {
            const double d = xk - shifted[l];
            acc[l] -= d * d;
        }
    }
    for (int l = 0; l < G; ++l) sums[j0 + l] = acc[l];
}

// For every lag j: sums[j] += (x[k] - x[k + j])^2 for k = addFrom .. addFrom + adds - 1, then
// sums[j] -= (x[k] - x[k + j])^2 for k = subFrom .. subFrom + subs - 1, each in that order, as
// one lag at a time would. The lags are taken a group at a time with the group's sums held in
// vector registers (the wider ones where the processor has them) across all the sample pairs,
// so the sums are read and written once per frame instead of once per sample, and the group's
// lags are independent chains that overlap.
// Lags J0 .. kMaxLag in groups of 32, then the smaller groups that fit.
template <int J0>
__attribute__((always_inline)) inline void lagsFrom(const double* __restrict x, int64_t addFrom,
                                                    int adds, int64_t subFrom, int subs,
                                                    double* __restrict sums) {
    constexpr int left = kMaxLag - J0 + 1;
    constexpr int g = left >= 32 ? 32 : left >= 16 ? 16 : left >= 8 ? 8 : left >= 4 ? 4 : left >= 2 ? 2 : left;
    if constexpr (g > 0) {
        lagGroup<g>(x, addFrom, adds, subFrom, subs, sums, J0);
        lagsFrom<J0 + g>(x, addFrom, adds, subFrom, subs, sums);
    }
}

__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void updateDifferenceSums(
    const double* __restrict x, int64_t addFrom, int adds, int64_t subFrom, int subs,
    double* __restrict sums) {
    lagsFrom<1>(x, addFrom, adds, subFrom, subs, sums);
}

// out[t] = sum over the taps j, in order, of kLowPass[j] * x[t + j], for t below count: the
// outputs side by side, each summed as one output alone would be.
__attribute__((target_clones("avx2", "default"))) void lowPassBlock(
    const double* __restrict x, int64_t count, double* __restrict out) {
    for (int64_t t = 0; t < count; ++t) out[t] = 0.0;
    for (int j = 0; j < kFilterTaps; ++j) {
        const double c = kLowPass[static_cast<size_t>(j)];
        for (int64_t t = 0; t < count; ++t) out[t] += c * x[t + j];
    }
}

// dn[j] = j * d[j] / cumulative[j] for lags 1..kMaxLag. A zero sum (a constant window) leaves
// the ratio undefined: 0/0, kept as a non-number without raising a floating-point exception.
__attribute__((target_clones("avx2", "default"))) void normalisedRatios(
    const double* __restrict d, const double* __restrict cumulative, double* __restrict dn) {
    for (int j = 1; j <= kMaxLag; ++j) {
        const bool defined = cumulative[j] != 0.0;
        // Every lane divides, so an undefined one divides by 1 instead of 0.
        const double ratio = j * d[j] / (defined ? cumulative[j] : 1.0);
        dn[j] = defined ? ratio : std::numeric_limits<double>::quiet_NaN();
    }
}

}  // namespace

int frameCountFor(int32_t sampleRate, int32_t capacity) {
    if (sampleRate <= 0 || capacity <= 0) return 0;
    // 64-bit: capacity x 1000 leaves 32 bits beyond 48 s at 44100 Hz.
    const int64_t f = (int64_t{capacity} * 1000 / sampleRate) / 2 - 10;
    if (f < 0) return 0;
    return static_cast<int>(std::min<int64_t>(f, std::numeric_limits<int32_t>::max()));
}

int framesAvailable(int64_t decimatedCount, int frameCount) {
    const int64_t e = floorDiv(decimatedCount - kFrameMargin, kHop);
    return static_cast<int>(std::min<int64_t>(e, frameCount));
}

FrameResult pickCandidates(const Normalised& dn) {
    struct Minimum {
        int lag;
        double value;
        double cost;
        bool taken;
    };
    std::array<Minimum, kMaxLag + 1> minima;
    // Every lag is written to the next free slot and kept only by advancing the count: whether
    // a lag is a minimum follows the signal, so a branch on it would be mispredicted about as
    // often as taken. Comparisons are written so that a non-number on either side (0/0 in
    // digital silence) is no minimum.
    int count = 0;
    for (int lag = kMinLag; lag < kMaxLag; ++lag) {
        const double v = dn[lag];
        const bool isMinimum = (dn[lag - 1] >= v) & (v <= dn[lag + 1]);
        minima[count] = Minimum{lag, v, 0.0, false};
        count += isMinimum;
    }
    {
        const double v = dn[kMaxLag];
        // The last lag has no right-hand neighbour.
        if (dn[kMaxLag - 1] >= v && !std::isnan(v)) minima[count++] = Minimum{kMaxLag, v, 0.0, false};
    }

    FrameResult r;
    if (count == 0) {
        r.value = kNoMinimumValue;
        r.lag = kNoMinimumLag;
        for (int c = 0; c < kCandidates; ++c) {
            r.candidates[2 * c] = kCostCeiling;
            r.candidates[2 * c + 1] = kNoMinimumLag;
        }
        return r;
    }

    int best = 0;
    for (int i = 1; i < count; ++i)
        if (minima[i].value < minima[best].value) best = i;
    r.value = minima[best].value;
    r.lag = minima[best].lag;
    for (int i = 0; i < count; ++i) {
        if (minima[i].value < kVoicedValue) {
            r.lag = minima[i].lag;
            break;
        }
    }

    for (int i = 0; i < count; ++i) {
        Minimum& m = minima[i];
        if (m.lag < kOctaveLagLimit) {
            // Octave check: a true period also dips at twice its lag.
            double octave = kCostCeiling;
            for (int k = 2 * m.lag - 1; k <= 2 * m.lag + 1; ++k)
                if (dn[k] < octave) octave = dn[k];
            m.cost = 20.0 * m.value + 50.0 * octave;
        } else {
            m.cost = kNoCandidateCost;
        }
    }

    for (int c = 0; c < kCandidates; ++c) {
        int pick = -1;
        for (int i = 0; i < count; ++i) {
            if (minima[i].taken || !(minima[i].cost < kCostCeiling)) continue;
            if (pick < 0 || minima[i].cost < minima[pick].cost) pick = i;
        }
        if (pick < 0) {
            // An empty slot repeats the frame's lag, so a reader that looks only at lags never
            // sees a lag the frame did not produce.
            r.candidates[2 * c] = kCostCeiling;
            r.candidates[2 * c + 1] = r.lag;
        } else {
            minima[pick].taken = true;
            r.candidates[2 * c] = minima[pick].cost;
            r.candidates[2 * c + 1] = minima[pick].lag;
        }
    }
    return r;
}

void Corvane::Init(int32_t sampleRate, int32_t capacity) {
    sampleRate_ = sampleRate;
    capacity_ = std::max<int32_t>(capacity, 0);
    frameCount_ = frameCountFor(sampleRate, capacity_);
    writePos_ = readPos_ = decimatedCount_ = filteredCount_ = 0;
    firstFrame_ = framesComputed_ = 0;
    diffSums_.fill(0.0);
    try {
        // resize keeps what exists and zero-fills what grows: a reused object keeps an earlier
        // recording's values in frames this one never reaches.
        frameValues_.resize(static_cast<size_t>(frameCount_));
        candidates_.resize(static_cast<size_t>(frameCount_) * kCandidateValues);
        frameLags_.resize(static_cast<size_t>(frameCount_));
        samples_.resize(static_cast<size_t>(capacity_));
        decimated_.resize(static_cast<size_t>(capacity_));
    } catch (...) {
        // Leave a consistent empty object rather than arrays of mixed sizes.
        capacity_ = frameCount_ = 0;
        for (auto* v : {&frameValues_, &candidates_, &decimated_}) std::vector<double>().swap(*v);
        std::vector<int32_t>().swap(frameLags_);
        std::vector<int16_t>().swap(samples_);
        throw;
    }
}

void Corvane::AddSamples(const int16_t* samples, int32_t count) {
    if (samples == nullptr || count <= 0) return;

    const int64_t room = std::max<int64_t>(capacity_ - writePos_, 0);
    const int64_t stored = std::min<int64_t>(count, room);
    if (stored > 0)
        std::memcpy(samples_.data() + writePos_, samples,
                    static_cast<size_t>(stored) * sizeof(int16_t));

    // Every 4th sample, counted from the read position so that a block's remainder is taken up,
    // in phase, by the next block. Positions past the capacity were never stored and end the
    // decimation.
    const int64_t steps = count / kDecimation;
    int64_t taken = 0;
    for (int64_t i = 0; i < steps; ++i) {
        const int64_t pos = readPos_ + kDecimation * i;
        if (pos >= capacity_) break;
        decimated_[static_cast<size_t>(decimatedCount_ + i)] =
            samples_[static_cast<size_t>(pos)] / 32768.0;
        ++taken;
    }

    // This block's decimated samples serve only as filter look-ahead here; they are processed
    // by the next block or by Flush.
    process();

    readPos_ += kDecimation * steps;
    decimatedCount_ += taken;
    writePos_ = std::min<int64_t>(writePos_ + count, capacity_);
}

void Corvane::lowPass() {
    double* x = decimated_.data();
    const int64_t size = static_cast<int64_t>(decimated_.size());
    // In place and ascending: output i reads the unfiltered x[i .. i + 42]. A block's outputs are
    // all computed before any is stored, and earlier blocks only wrote below it. Past the
    // decimated count the buffer's current content is the look-ahead; past the buffer, silence.
    constexpr int64_t kBlock = 256;
    double out[kBlock];
    for (int64_t i0 = filteredCount_; i0 < decimatedCount_; i0 += kBlock) {
        const int64_t count = std::min(kBlock, decimatedCount_ - i0);
        if (i0 + count - 1 + kFilterTaps - 1 < size) {
            lowPassBlock(x + i0, count, out);
        } else {
            for (int64_t t = 0; t < count; ++t) {
                const int64_t i = i0 + t;
                double sum = 0.0;
                for (int j = 0; j < kFilterTaps; ++j) {
                    const double xv = i + j < size ? x[i + j] : 0.0;
                    sum += kLowPass[static_cast<size_t>(j)] * xv;
                }
                out[t] = sum;
            }
        }
        for (int64_t t = 0; t < count; ++t) x[i0 + t] = 0.001 * out[t];
    }
    filteredCount_ = decimatedCount_;
}

void Corvane::computeFrame(int h) {
    const double* x = decimated_.data();
    const int64_t start = int64_t{h} * kHop;
    double* sums = diffSums_.data();

    // Every lag keeps its own running sum, updated in the same order as one lag at a time
    // would; the lags are independent and are computed side by side.
    if (h == 0) {
        for (int j = 1; j <= kMaxLag; ++j) sums[j] = 0.0;
        updateDifferenceSums(x, 0, kWindow, 0, 0, sums);
    } else {
        updateDifferenceSums(x, start + kWindow - kHop, kHop, start - kHop, kHop, sums);
    }

    Normalised dn;
    dn[0] = 1.0;
    // The running total first (it depends on every lag before), then the ratios, which do not
    // depend on one another and are divided side by side.
    std::array<double, kMaxLag + 1> mean, cumulative;
    for (int j = 1; j <= kMaxLag; ++j) mean[static_cast<size_t>(j)] = sums[j] / kWindow;
    double total = 0.0;
    for (int j = 1; j <= kMaxLag; ++j) {
        total += mean[static_cast<size_t>(j)];
        cumulative[static_cast<size_t>(j)] = total;
    }
    normalisedRatios(mean.data(), cumulative.data(), dn.data());

    const FrameResult r = pickCandidates(dn);
    const auto f = static_cast<size_t>(h);
    frameValues_[f] = r.value;
    frameLags_[f] = r.lag;
    std::copy(r.candidates.begin(), r.candidates.end(), candidates_.begin() + f * kCandidateValues);
}

void Corvane::process() {
    const int available = framesAvailable(decimatedCount_, frameCount_);
    lowPass();
    const int end = std::max(available - 1, firstFrame_);
    for (int h = firstFrame_; h < end; ++h) computeFrame(h);
    framesComputed_ += end - firstFrame_;
    firstFrame_ = end;
}

}  // namespace corvane
