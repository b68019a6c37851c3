#include "recording.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <numeric>

namespace varnolt::tools {

namespace {

// libsndfile's texts may hold line breaks; the tool's messages are single lines.
std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

[[noreturn]] void fail(const std::string& path, const std::string& reason) {
    throw RecordingError(path + ": " + oneLine(reason));
}

class SoundFile {
  public:
    explicit SoundFile(const std::string& path) {
        file_ = sf_open(path.c_str(), SFM_READ, &info_);
        if (!file_) fail(path, std::string("cannot open as audio: ") + sf_strerror(nullptr));
    }
    ~SoundFile() {
        if (file_) sf_close(file_);
    }
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;

    SNDFILE* get() const { return file_; }
    const SF_INFO& info() const { return info_; }

  private:
    SNDFILE* file_ = nullptr;
    SF_INFO info_{};
};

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

// A WAV file whose data chunk promises more bytes than the file holds was cut short (an
// interrupted copy or recording); libsndfile reads what is there, so the cut is found in its
// header log ("data : <declared> (should be <present>)"). Lengths left as placeholders by
// programs that write WAV to a stream (0, or the largest 31- or 32-bit value) are not cuts.
void checkNotCutShort(const std::string& path, SNDFILE* file, const SF_INFO& info) {
    if ((info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_WAV) return;
    std::string log(8192, '\0');
    sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
    log.resize(log.find('\0'));
    const size_t at = log.find("\ndata : ");
    if (at == std::string::npos) return;
    unsigned long long declared = 0, present = 0;
    if (std::sscanf(log.c_str() + at, "\ndata : %llu (should be %llu)", &declared, &present) != 2)
        return;
    if (declared > present && declared != 0 && declared < 0x7FFFF000ULL)
        fail(path, "the file is cut short: its header declares " + std::to_string(declared) +
                       " bytes of audio but only " + std::to_string(present) + " are present");
}

}  // namespace

int16_t toPcm16(double x) {
    if (std::isnan(x)) return 0;
    const double v = std::floor(x * 32768.0 + 0.5);
    if (v >= 32767.0) return 32767;
    if (v <= -32768.0) return -32768;
    return static_cast<int16_t>(v);
}

Resampler::Resampler(int fromRate, int toRate) : from_(fromRate), to_(toRate) {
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

void Resampler::push(const double* samples, size_t count, std::vector<double>& out) {
    if (from_ == to_) {
        out.insert(out.end(), samples, samples + count);
        return;
    }
    buffer_.insert(buffer_.end(), samples, samples + count);
    received_ += static_cast<int64_t>(count);
    produce(false, out);
}

void Resampler::finish(std::vector<double>& out) {
    if (from_ == to_) return;
    produce(true, out);
    buffer_.clear();
}

// Every output sample whose inputs have all arrived (or, at the end, every one the signal's
// length gives); then the inputs no later output needs are dropped.
void Resampler::produce(bool atEnd, std::vector<double>& out) {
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

std::vector<double> resample(const std::vector<double>& in, int fromRate, int toRate) {
    Resampler r(fromRate, toRate);
    std::vector<double> out;
    out.reserve(static_cast<size_t>(static_cast<int64_t>(in.size()) * toRate / fromRate));
    r.push(in.data(), in.size(), out);
    r.finish(out);
    return out;
}

std::vector<int16_t> readRecording(const std::string& path) {
    SoundFile file(path);
    const SF_INFO& info = file.info();
    // Rates, channels and length first, before anything is allocated or decoded: a header can
    // claim anything, and the resampler's cost follows the rate.
    if (info.samplerate < kMinRecordingRate || info.samplerate > kMaxRecordingRate)
        fail(path, "the sample rate " + std::to_string(info.samplerate) + " Hz is outside " +
                       std::to_string(kMinRecordingRate) + " to " +
                       std::to_string(kMaxRecordingRate) + " Hz");
    if (info.channels < 1 || info.channels > kMaxRecordingChannels)
        fail(path, "the file declares " + std::to_string(info.channels) + " channels; 1 to " +
                       std::to_string(kMaxRecordingChannels) + " are accepted");
    if (info.frames < 0) fail(path, "the file declares a negative length");
    if (static_cast<double>(info.frames) > kMaxRecordingSeconds * info.samplerate)
        fail(path, "the recording is longer than " +
                       std::to_string(static_cast<int>(kMaxRecordingSeconds)) + " s");
    checkNotCutShort(path, file.get(), info);

    const auto frames = static_cast<size_t>(info.frames);
    const bool direct = info.channels == 1 && info.samplerate == kAnalysisRate &&
                        (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16;
    // A short read means the data ends before the length the header promised.
    const auto checkRead = [&](size_t got) {
        if (got != frames) {
            const char* why = sf_strerror(file.get());
            fail(path, "the audio data is damaged or cut short (read " + std::to_string(got) +
                           " of " + std::to_string(frames) + " frames" +
                           (why && *why && std::string(why) != "No Error." ? std::string(": ") + why
                                                                           : std::string()) +
                           ")");
        }
    };

    // The result is reserved from the declared length (bounded by the checks above; pages not
    // written are never touched), but the file is decoded block by block, so a header that
    // claims more than the file holds costs one block before it is found out.
    constexpr size_t kBlockFrames = 16384;
    std::vector<int16_t> samples;
    size_t got = 0;
    if (direct) {
        samples.reserve(frames);
        std::vector<int16_t> block(kBlockFrames);
        while (got < frames) {
            const auto want = static_cast<sf_count_t>(std::min(kBlockFrames, frames - got));
            const sf_count_t n = sf_readf_short(file.get(), block.data(), want);
            if (n <= 0) break;
            samples.insert(samples.end(), block.begin(), block.begin() + n);
            got += static_cast<size_t>(n);
            if (n < want) break;
        }
        checkRead(got);
        return samples;
    }

    // Everything else goes through doubles in -1..1 (libsndfile scales integer formats so),
    // mixed down and resampled as it is read.
    const auto channels = static_cast<size_t>(info.channels);
    sf_command(file.get(), SFC_SET_NORM_DOUBLE, nullptr, SF_TRUE);
    samples.reserve(
        static_cast<size_t>(static_cast<int64_t>(frames) * kAnalysisRate / info.samplerate));
    Resampler resampler(info.samplerate, kAnalysisRate);
    std::vector<double> interleaved(kBlockFrames * channels), mono(kBlockFrames), out;
    const auto drain = [&] {
        for (double v : out) samples.push_back(toPcm16(v));
        out.clear();
    };
    while (got < frames) {
        const auto want = static_cast<sf_count_t>(std::min(kBlockFrames, frames - got));
        const sf_count_t n = sf_readf_double(file.get(), interleaved.data(), want);
        if (n <= 0) break;
        for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
            double sum = 0.0;
            for (size_t c = 0; c < channels; ++c) sum += interleaved[i * channels + c];
            mono[i] = sum / static_cast<double>(channels);
        }
        resampler.push(mono.data(), static_cast<size_t>(n), out);
        drain();
        got += static_cast<size_t>(n);
        if (n < want) break;
    }
    checkRead(got);
    resampler.finish(out);
    drain();
    return samples;
}

}  // namespace varnolt::tools
