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

std::vector<double> resample(const std::vector<double>& in, int fromRate, int toRate) {
    if (fromRate <= 0 || toRate <= 0)
        throw std::invalid_argument("resample: rates must be positive");
    if (fromRate == toRate) return in;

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

    const auto n = static_cast<int64_t>(in.size());
    const int64_t outCount = n * toRate / fromRate;
    std::vector<double> out(static_cast<size_t>(outCount), 0.0);
    const auto reach = static_cast<int64_t>(std::ceil(kernel.half));

    // Output sample m sits at input position m x fromRate / toRate. The fractional part repeats
    // with a period of toRate / gcd, so for the usual rate pairs every tap set is computed once.
    const int64_t g = std::gcd(fromRate, toRate);
    const int64_t phases = toRate / g;
    const int64_t taps = 2 * reach + 1;
    const bool tabulate = phases * taps <= 4'000'000;
    std::vector<double> table;
    if (tabulate) {
        table.resize(static_cast<size_t>(phases * taps));
        for (int64_t p = 0; p < phases; ++p) {
            const double frac = static_cast<double>(p * g) / toRate;
            for (int64_t j = 0; j < taps; ++j)
                table[static_cast<size_t>(p * taps + j)] =
                    kernel(frac - static_cast<double>(j - reach));
        }
    }

    for (int64_t m = 0; m < outCount; ++m) {
        const int64_t pos = m * fromRate;
        const int64_t base = pos / toRate;
        const int64_t rem = pos % toRate;
        const double frac = static_cast<double>(rem) / toRate;
        const int64_t first = std::max<int64_t>(0, base - reach);
        const int64_t last = std::min<int64_t>(n - 1, base + reach);
        double sum = 0.0;
        if (tabulate) {
            const double* row = &table[static_cast<size_t>((rem / g) * taps)];
            for (int64_t k = first; k <= last; ++k)
                sum += in[static_cast<size_t>(k)] * row[k - base + reach];
        } else {
            for (int64_t k = first; k <= last; ++k)
                sum += in[static_cast<size_t>(k)] * kernel(frac - static_cast<double>(k - base));
        }
        out[static_cast<size_t>(m)] = sum;
    }
    return out;
}

std::vector<int16_t> readRecording(const std::string& path) {
    SoundFile file(path);
    const SF_INFO& info = file.info();
    checkNotCutShort(path, file.get(), info);
    if (info.channels < 1) fail(path, "the file declares no audio channel");
    if (info.samplerate < 1) fail(path, "the file declares no sample rate");
    if (info.frames < 0) fail(path, "the file declares a negative length");
    if (static_cast<double>(info.frames) > kMaxRecordingSeconds * info.samplerate)
        fail(path, "the recording is longer than " +
                       std::to_string(static_cast<int>(kMaxRecordingSeconds)) + " s");

    const auto frames = static_cast<size_t>(info.frames);
    const bool direct = info.channels == 1 && info.samplerate == kAnalysisRate &&
                        (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16;
    // A short read means the data ends before the length the header promised.
    const auto checkRead = [&](sf_count_t got) {
        if (got < 0 || static_cast<size_t>(got) != frames) {
            const char* why = sf_strerror(file.get());
            fail(path, "the audio data is damaged or cut short (read " +
                           std::to_string(got < 0 ? 0 : got) + " of " + std::to_string(frames) +
                           " frames" +
                           (why && *why && std::string(why) != "No Error." ? std::string(": ") + why
                                                                           : std::string()) +
                           ")");
        }
    };

    if (direct) {
        std::vector<int16_t> samples(frames);
        if (frames > 0) checkRead(sf_readf_short(file.get(), samples.data(), info.frames));
        return samples;
    }

    // Everything else goes through doubles in -1..1 (libsndfile scales integer formats so).
    const auto channels = static_cast<size_t>(info.channels);
    std::vector<double> interleaved(frames * channels);
    sf_command(file.get(), SFC_SET_NORM_DOUBLE, nullptr, SF_TRUE);
    if (frames > 0) checkRead(sf_readf_double(file.get(), interleaved.data(), info.frames));
    std::vector<double> mono(frames);
    for (size_t i = 0; i < frames; ++i) {
        double sum = 0.0;
        for (size_t c = 0; c < channels; ++c) sum += interleaved[i * channels + c];
        mono[i] = sum / static_cast<double>(channels);
    }
    interleaved = {};
    if (info.samplerate != kAnalysisRate) mono = resample(mono, info.samplerate, kAnalysisRate);
    std::vector<int16_t> samples(mono.size());
    std::transform(mono.begin(), mono.end(), samples.begin(), toPcm16);
    return samples;
}

}  // namespace varnolt::tools
