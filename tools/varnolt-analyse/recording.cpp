#include "recording.h"

#include <sndfile.h>
#include <soxr.h>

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
    // Very high quality: 28-bit precision (about 170 dB of stop band), far below what a 16-bit
    // recording holds, with the pass band kept to 91 % of the lower Nyquist frequency. Linear
    // phase, so that the timing the analysis measures does not move. One thread, so that the
    // batch's own jobs are what use the processors, and the output does not depend on them.
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, SOXR_LINEAR_PHASE);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    soxr_ = soxr_create(static_cast<double>(fromRate), static_cast<double>(toRate), 1, &error,
                        &io, &quality, &runtime);
    if (!soxr_ || error)
        throw std::runtime_error(std::string("resample: cannot set up the resampler: ") +
                                 (error ? error : "unknown error"));
}

Resampler::~Resampler() {
    if (soxr_) soxr_delete(soxr_);
}

void Resampler::push(const double* samples, size_t count, std::vector<double>& out) {
    received_ += static_cast<int64_t>(count);
    if (from_ == to_) {
        out.insert(out.end(), samples, samples + count);
        return;
    }
    run(samples, count, out);
}

void Resampler::finish(std::vector<double>& out) {
    if (from_ == to_ || finished_) return;
    finished_ = true;
    run(nullptr, 0, out);
    // The length the signal gives, floor(n x to / from): the library's flush may end a sample
    // short of it or beyond it.
    const int64_t wanted = received_ * to_ / from_;
    if (produced_ > wanted) {
        out.resize(out.size() - static_cast<size_t>(produced_ - wanted));
    } else if (produced_ < wanted) {
        out.resize(out.size() + static_cast<size_t>(wanted - produced_), 0.0);
    }
    produced_ = wanted;
}

// Feeds the samples (none: the end of the signal) and appends every output sample the library
// has ready.
void Resampler::run(const double* samples, size_t count, std::vector<double>& out) {
    constexpr size_t kChunk = 8192;
    size_t fed = 0;
    for (;;) {
        const size_t start = out.size();
        out.resize(start + kChunk);
        size_t used = 0, made = 0;
        const soxr_error_t error =
            soxr_process(soxr_, samples ? samples + fed : nullptr, samples ? count - fed : 0,
                         &used, out.data() + start, kChunk, &made);
        out.resize(start + made);
        if (error) throw std::runtime_error(std::string("resample: ") + error);
        fed += used;
        produced_ += static_cast<int64_t>(made);
        // Input left over, or a full chunk out (more may be waiting): go on.
        if (made < kChunk && (!samples || fed >= count)) break;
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
