#include "sinc_resampler.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <numeric>
#include <stdexcept>

namespace varnolt::speechgen {

namespace {

// Zeroth-order modified Bessel function of the first kind, by its power series.
double besselI0(double x) {
    double sum = 1.0, term = 1.0;
    const double q = x * x / 4.0;
    for (int k = 1; k < 200; ++k) {
        term *= q / (static_cast<double>(k) * k);
        sum += term;
        if (term < sum * 1e-17) break;
    }
    return sum;
}

// The windowed-sinc kernel in units of input samples.
struct Kernel {
    double cutoff;  // cycles per input sample
    double half;    // half-width in input samples
    double beta;
    double i0Beta;

    double operator()(double d) const {
        const double x = d / half;
        if (x <= -1.0 || x >= 1.0) return 0.0;
        const double arg = 2.0 * cutoff * d;
        const double sinc =
            arg == 0.0 ? 1.0 : std::sin(std::numbers::pi * arg) / (std::numbers::pi * arg);
        const double window = besselI0(beta * std::sqrt(1.0 - x * x)) / i0Beta;
        return 2.0 * cutoff * sinc * window;
    }
};

}  // namespace

SincResampler::SincResampler(int fromRate, int toRate) : from_(fromRate), to_(toRate) {
    if (fromRate <= 0 || toRate <= 0)
        throw std::invalid_argument("resample: rates must be positive");
    if (fromRate == toRate) return;

    // 24 zero crossings each side and a Kaiser window of beta 8 give about 80 dB of stop-band
    // attenuation; the pass band ends at 94 % of the lower Nyquist frequency.
    constexpr double kZeroCrossings = 24.0;
    constexpr double kBeta = 8.0;
    constexpr double kPassFraction = 0.94;
    Kernel kernel;
    kernel.cutoff = 0.5 * kPassFraction * std::min(1.0, static_cast<double>(toRate) / fromRate);
    kernel.half = kZeroCrossings / (2.0 * kernel.cutoff);
    kernel.beta = kBeta;
    kernel.i0Beta = besselI0(kBeta);
    reach_ = static_cast<int64_t>(std::ceil(kernel.half));

    // Output sample m sits at input position m x fromRate / toRate. The fractional part repeats
    // with a period of toRate / gcd, so for the usual rate pairs every tap set is computed once.
    g_ = std::gcd(fromRate, toRate);
    const int64_t phases = toRate / g_;
    taps_ = 2 * reach_ + 1;
    // Every usual pair (8 to 192 kHz to 44.1 kHz) needs at most a few ten thousand taps; an
    // odd declared rate could need millions, each a Bessel series, before a sample is read.
    tabulated_ = phases * taps_ <= 200'000;
    if (tabulated_) {
        table_.resize(static_cast<size_t>(phases * taps_));
        for (int64_t p = 0; p < phases; ++p) {
            const double frac = static_cast<double>(p * g_) / toRate;
            for (int64_t j = 0; j < taps_; ++j)
                table_[static_cast<size_t>(p * taps_ + j)] =
                    kernel(frac - static_cast<double>(j - reach_));
        }
    } else {
        // Rate pairs with too many phases to tabulate: the kernel sampled finely over its
        // width (1024 points per input sample) and interpolated linearly, so the set-up and
        // every tap cost the same whatever the rates; the interpolation error, about 1e-6 of a
        // tap, stays far below the filter's stop band.
        fineSteps_ = kFineSteps;
        fine_.resize(static_cast<size_t>(2 * reach_ * fineSteps_ + 2));
        for (size_t i = 0; i < fine_.size(); ++i)
            fine_[i] = kernel(static_cast<double>(i) / fineSteps_ - static_cast<double>(reach_));
    }
}

void SincResampler::push(const double* samples, size_t count, std::vector<double>& out) {
    if (from_ == to_) {
        out.insert(out.end(), samples, samples + count);
        return;
    }
    buffer_.insert(buffer_.end(), samples, samples + count);
    received_ += static_cast<int64_t>(count);
    produce(false, out);
}

void SincResampler::finish(std::vector<double>& out) {
    if (from_ == to_) return;
    produce(true, out);
    buffer_.clear();
}

// Every output sample whose inputs have all arrived (or, at the end, every one the signal's
// length gives); then the inputs no later output needs are dropped.
void SincResampler::produce(bool atEnd, std::vector<double>& out) {
    const int64_t n = received_;
    const int64_t outCount = atEnd ? n * to_ / from_ : std::numeric_limits<int64_t>::max();
    for (; next_ < outCount; ++next_) {
        const int64_t pos = next_ * from_;
        const int64_t base = pos / to_;
        if (!atEnd && base + reach_ >= n) break;
        const int64_t rem = pos % to_;
        const int64_t first = std::max<int64_t>(0, base - reach_);
        const int64_t last = std::min<int64_t>(n - 1, base + reach_);
        double sum = 0.0;
        const auto at = [&](int64_t k) { return buffer_[static_cast<size_t>(k - bufferStart_)]; };
        if (tabulated_) {
            const double* row = &table_[static_cast<size_t>((rem / g_) * taps_)];
            for (int64_t k = first; k <= last; ++k) sum += at(k) * row[k - base + reach_];
        } else {
            // Tap k sits at d = rem / to - (k - base) input samples from the output position.
            const double frac = static_cast<double>(rem) / to_;
            for (int64_t k = first; k <= last; ++k) {
                const double x = (frac - static_cast<double>(k - base - reach_)) * fineSteps_;
                const auto i = static_cast<size_t>(x);
                if (i + 1 >= fine_.size()) continue;
                const double t = x - static_cast<double>(i);
                sum += at(k) * (fine_[i] + t * (fine_[i + 1] - fine_[i]));
            }
        }
        out.push_back(sum);
    }
    const int64_t keepFrom = std::max<int64_t>(0, next_ * from_ / to_ - reach_);
    if (keepFrom > bufferStart_ + static_cast<int64_t>(buffer_.size()) / 2) {
        const int64_t drop =
            std::min<int64_t>(keepFrom - bufferStart_, static_cast<int64_t>(buffer_.size()));
        buffer_.erase(buffer_.begin(), buffer_.begin() + drop);
        bufferStart_ += drop;
    }
}

std::vector<double> sincResample(const std::vector<double>& in, int fromRate, int toRate) {
    SincResampler r(fromRate, toRate);
    std::vector<double> out;
    out.reserve(static_cast<size_t>(static_cast<int64_t>(in.size()) * toRate / fromRate));
    r.push(in.data(), in.size(), out);
    r.finish(out);
    return out;
}

}  // namespace varnolt::speechgen
