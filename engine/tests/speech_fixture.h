// Spoken test words of known position: a word synthesised by espeak-ng, resampled to 44100 Hz,
// padded with silence and laid over a low deterministic noise floor, with the sample range the
// speech occupies. Also the front end the analysis pipeline runs before word detection
// (real-time processor, scaling to a whole number of 20-ms blocks, equal loudness).
//
// Header-only: it is shared by the engine's tests, the benchmarks and the accuracy reports.
#pragma once

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "containers.h"
#include "engine.h"
#include "frontend.h"
#include "processor.h"

namespace lumerise::speech {

inline constexpr int kRate = 44100;

// ---------------------------------------------------------------------------------------------
// espeak-ng

inline bool espeakAvailable() {
    return std::system("command -v espeak-ng >/dev/null 2>&1") == 0;
}

// A missing synthesiser must fail a continuous-integration run rather than skip silently.
inline bool espeakRequired() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

inline constexpr const char* kEspeakMissing =
    "espeak-ng is not installed: the spoken-word tests need the command `espeak-ng` "
    "(Debian package espeak-ng)";

// A 16-bit PCM wave file, first channel only.
struct Wave {
    int rate = 0;
    std::vector<int16_t> samples;
};

inline std::optional<Wave> readWave16(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    const std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u16 = [&](std::size_t p) { return unsigned(b[p]) | unsigned(b[p + 1]) << 8; };
    auto u32 = [&](std::size_t p) { return u16(p) | u16(p + 2) << 16; };
    if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF" ||
        std::string(b.begin() + 8, b.begin() + 12) != "WAVE")
        return std::nullopt;
    Wave w;
    int channels = 0, bits = 0;
    std::size_t p = 12;
    while (p + 8 <= b.size()) {
        const std::string id(b.begin() + std::ptrdiff_t(p), b.begin() + std::ptrdiff_t(p + 4));
        std::size_t size = u32(p + 4);
        const std::size_t body = p + 8;
        // espeak-ng writing to a pipe leaves the data size open; take what is there.
        if (size > b.size() - body) size = b.size() - body;
        if (id == "fmt " && size >= 16) {
            if (u16(body) != 1) return std::nullopt;  // PCM only
            channels = int(u16(body + 2));
            w.rate = int(u32(body + 4));
            bits = int(u16(body + 14));
        } else if (id == "data") {
            if (channels < 1 || bits != 16) return std::nullopt;
            const std::size_t frame = std::size_t(channels) * 2;
            for (std::size_t q = body; q + frame <= body + size; q += frame)
                w.samples.push_back(static_cast<int16_t>(u16(q)));
            return w;
        }
        p = body + size + (size & 1);
    }
    return std::nullopt;
}

// The word as espeak-ng says it with the given voice ("en-us", "en-us+f3", ...).
inline std::optional<Wave> speak(const std::string& word, const std::string& voice) {
    static int counter = 0;
    const std::string path = "/tmp/varnolt_speech_" + std::to_string(getpid()) + "_" +
                             std::to_string(counter++) + ".wav";
    // Words and voices are the tests' own fixed texts; quoting keeps blanks together.
    const std::string cmd = "espeak-ng -v '" + voice + "' -w '" + path + "' '" + word + "' >/dev/null 2>&1";
    const int rc = std::system(cmd.c_str());
    std::optional<Wave> w;
    if (rc == 0) w = readWave16(path);
    std::remove(path.c_str());
    return w;
}

// ---------------------------------------------------------------------------------------------
// Signal helpers

// Windowed-sinc resampling (Blackman window, 16 input samples either side, cut-off at the lower
// Nyquist frequency). Deterministic; at a whole upsampling ratio the original samples pass
// through unchanged.
inline std::vector<double> resample(const std::vector<double>& x, int inRate, int outRate) {
    if (inRate == outRate || x.empty()) return x;
    constexpr int half = 16;
    const double ratio = double(inRate) / outRate;
    const double fc = std::min(1.0, double(outRate) / inRate);
    const double reach = half / fc;
    const auto outLen = static_cast<std::size_t>(std::floor((x.size() - 1) / ratio)) + 1;
    std::vector<double> y(outLen);
    for (std::size_t j = 0; j < outLen; ++j) {
        const double p = j * ratio;
        const long lo = static_cast<long>(std::ceil(p - reach));
        const long hi = static_cast<long>(std::floor(p + reach));
        double acc = 0.0;
        for (long k = std::max(lo, 0L); k <= std::min(hi, long(x.size()) - 1); ++k) {
            const double d = p - double(k);
            const double u = d / reach;
            if (std::abs(u) >= 1.0) continue;
            const double arg = std::numbers::pi * fc * d;
            const double sinc = d == 0.0 ? 1.0 : std::sin(arg) / arg;
            const double win = 0.42 + 0.5 * std::cos(std::numbers::pi * u) + 0.08 * std::cos(2 * std::numbers::pi * u);
            acc += x[std::size_t(k)] * fc * sinc * win;
        }
        y[j] = acc;
    }
    return y;
}

// Deterministic Gaussian noise (splitmix64 + Box-Muller).
class Noise {
public:
    explicit Noise(uint64_t seed) : state_(seed) {}
    double gaussian() {
        const double u1 = (double(next() >> 11) + 1.0) / 9007199254740993.0;
        const double u2 = double(next() >> 11) / 9007199254740992.0;
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
    }

private:
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    uint64_t state_;
};

inline int16_t toSample(double v) {
    const double r = std::round(v);
    return static_cast<int16_t>(r > 32767.0 ? 32767.0 : r < -32768.0 ? -32768.0 : r);
}

// ---------------------------------------------------------------------------------------------
// Padded words

struct PaddedWord {
    std::vector<int16_t> samples;  // 44100 Hz
    int start = 0;                 // first sample of the speech
    int end = 0;                   // last sample of the speech
};

struct WordOptions {
    std::string voice = "en-us";
    double padSeconds = 0.5;        // silence before and after the synthesiser's output
    double peakDbfs = -6.0;         // the word's peak level
    double noiseDbfs = -60.0;       // RMS level of the noise floor over the whole recording
    double truthThreshold = 0.01;   // speech = samples above this fraction of the word's peak
    uint64_t seed = 1;
};

// Full scale is 32768.
inline double dbfs(double level) { return 32768.0 * std::pow(10.0, level / 20.0); }

// The word spoken, resampled, scaled to its peak level, padded and laid over the noise floor.
// Nothing when the synthesiser fails or says nothing.
inline std::optional<PaddedWord> paddedWord(const std::string& word, const WordOptions& o = {}) {
    const std::optional<Wave> w = speak(word, o.voice);
    if (!w || w->rate <= 0 || w->samples.empty()) return std::nullopt;
    std::vector<double> src(w->samples.begin(), w->samples.end());
    double peak = 0.0;
    for (double v : src) peak = std::max(peak, std::abs(v));
    if (peak == 0.0) return std::nullopt;
    // Truth from the synthesiser's own output, before any resampling ripple.
    const double limit = o.truthThreshold * peak;
    std::size_t first = 0, last = src.size() - 1;
    while (std::abs(src[first]) <= limit) ++first;
    while (std::abs(src[last]) <= limit) --last;

    const std::vector<double> up = resample(src, w->rate, kRate);
    const double gain = dbfs(o.peakDbfs) / peak;
    const int pad = static_cast<int>(std::lround(o.padSeconds * kRate));
    PaddedWord out;
    out.samples.resize(up.size() + 2 * std::size_t(pad));
    const double noiseRms = dbfs(o.noiseDbfs);
    Noise noise(o.seed);
    for (std::size_t i = 0; i < out.samples.size(); ++i) {
        double v = noiseRms * noise.gaussian();
        if (i >= std::size_t(pad) && i - pad < up.size()) v += gain * up[i - pad];
        out.samples[i] = toSample(v);
    }
    const double scale = double(kRate) / w->rate;
    out.start = pad + static_cast<int>(std::lround(first * scale));
    out.end = pad + static_cast<int>(std::lround(last * scale));
    return out;
}

// ---------------------------------------------------------------------------------------------
// The front end of word detection, as the analysis pipeline prepares it.

struct DetectionInput {
    Vec x;         // samples / 32768 over a whole number of 882-sample blocks, mean removed
    Vec spNorm;    // equal-loudness normalised signal
    Vec loudness;  // dB per 10 ms
    Vec frameValues;  // real-time processor: best normalised difference value per 2 ms
    IVec frameLags;
};

// Equal-loudness filters good enough for detection: a pass-through first stage and the
// second-order Butterworth high-pass at 150 Hz.
inline void setDetectionFilters(LumeriseEngine& engine) {
    const double one[] = {1.0};
    engine.models.earYB = Vec(one, 1);
    engine.models.earYA = Vec(one, 1);
    const double bb[] = {0.98500175787242, -1.9700035157448, 0.98500175787242};
    const double ba[] = {1.0, -1.9697785558262, 0.9702284756635};
    engine.models.earBB = Vec(bb, 3);
    engine.models.earBA = Vec(ba, 3);
}

inline DetectionInput prepareDetection(const LumeriseEngine& engine, const std::vector<int16_t>& samples) {
    DetectionInput in;
    corvane::Corvane rt;
    const auto count = static_cast<int32_t>(samples.size());
    rt.Init(kRate, count);
    rt.AddSamples(samples.data(), count);
    rt.Flush();
    in.frameValues = Vec(rt.FrameValues(), rt.FrameCount());
    in.frameLags = IVec(rt.FrameLags(), rt.FrameCount());

    const long blocks = long(samples.size()) * 50 / kRate;
    const int N = static_cast<int>(blocks * kRate / 50);
    in.x = Vec(N);
    long double total = 0.0L;
    for (int i = 0; i < N; ++i) {
        in.x[i] = samples[std::size_t(i)] / 32768.0;
        total += in.x[i];
    }
    const double mean = N > 0 ? static_cast<double>(total / N) : 0.0;
    for (int i = 0; i < N; ++i) in.x[i] -= mean;
    in.spNorm = Vec(N);
    equalLoudness(engine, in.x, in.spNorm, in.loudness);
    return in;
}

}  // namespace lumerise::speech
