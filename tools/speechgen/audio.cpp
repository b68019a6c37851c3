/*
 * Implements the signal helpers declared beside it. A SplitMix64 source serves every random draw.
 * Seeds can be mixed or derived from text, levels are measured in dBFS, and pink noise is scaled
 * to an exact RMS. Second-order filters run in place, and 16-bit WAV files are written through
 * libsndfile. Random values are used in a fixed order, so the same seed gives the same noise. The
 * filter designers only fill in Biquad coefficients, and Biquad::run applies them from fresh zero
 * state on each call.
 */
#include "audio.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace varnolt::speechgen {

uint64_t Rng::next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Keeps the top 53 bits of a draw and scales them by 2^-53, so the result is a multiple of 2^-53
// in [0, 1) and never reaches 1.
double Rng::uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

double Rng::uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }

// The second value is multiplied and offset before the xor, so swapping a and b gives a different
// seed; the mixed generator's first draw is discarded and its second returned.
uint64_t mixSeed(uint64_t a, uint64_t b) {
    Rng r(a ^ (b * 0xD1B54A32D192ED03ULL + 0x632BE59BD9B4E019ULL));
    r.next();
    return r.next();
}

uint64_t hashText(const std::string& text) {
    uint64_t h = 1469598103934665603ULL;
    // Each byte is taken as unsigned, so text with bytes above 127 hashes the same whether char is
    // signed or not.
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    return h;
}

double rmsDb(const std::vector<double>& x, size_t begin, size_t end) {
    // end past the vector is clipped to its size; an empty or reversed range, like an all-zero
    // one, reports -400 dB instead of the minus infinity log10 would give.
    end = std::min(end, x.size());
    if (begin >= end) return -400.0;
    double sum = 0.0;
    for (size_t i = begin; i < end; ++i) sum += x[i] * x[i];
    const double ms = sum / static_cast<double>(end - begin);
    return ms > 0.0 ? 10.0 * std::log10(ms) : -400.0;
}

double peakDb(const std::vector<double>& x) {
    double peak = 0.0;
    for (double v : x) peak = std::max(peak, std::fabs(v));
    return peak > 0.0 ? 20.0 * std::log10(peak) : -400.0;
}

double dbToGain(double db) { return std::pow(10.0, db / 20.0); }

std::vector<double> pinkNoise(size_t n, double levelDb, Rng& rng) {
    // White noise through a sum of first-order low-passes whose poles are spread so the sum
    // falls at 3 dB per octave across the audio band (a classic economical pink filter).
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    std::vector<double> out(n);
    const size_t warmUp = 8192;  // lets the slowest pole settle before the kept part
    for (size_t i = 0; i < warmUp + n; ++i) {
        const double white = rng.uniform(-1.0, 1.0);
        b0 = 0.99886 * b0 + white * 0.0555179;
        b1 = 0.99332 * b1 + white * 0.0750759;
        b2 = 0.96900 * b2 + white * 0.1538520;
        b3 = 0.86650 * b3 + white * 0.3104856;
        b4 = 0.55000 * b4 + white * 0.5329522;
        b5 = -0.7616 * b5 - white * 0.0168980;
        const double pink = b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362;
        b6 = white * 0.115926;
        // The first warmUp outputs are thrown away, so each call takes warmUp + n draws from rng;
        // for example n = 1000 uses 9192 draws.
        if (i >= warmUp) out[i - warmUp] = pink;
    }
    // Remove the mean so the level is all noise, then scale to the exact level.
    double mean = 0.0;
    for (double v : out) mean += v;
    if (n > 0) mean /= static_cast<double>(n);
    for (double& v : out) v -= mean;
    const double have = rmsDb(out, 0, n);
    // For n = 0 rmsDb gives -400, so nothing is scaled and the empty vector is returned; this test
    // also keeps a near-zero RMS from producing a huge gain.
    if (have > -300.0) {
        const double g = dbToGain(levelDb - have);
        for (double& v : out) v *= g;
    }
    return out;
}

void Biquad::run(std::vector<double>& x) const {
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (double& v : x) {
        const double y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = v;
        y2 = y1;
        y1 = y;
        v = y;
    }
}

namespace {

// The bilinear-transform Butterworth pair (Q = 1/sqrt 2).
Biquad butterworth(double cutoffHz, double rate, bool high) {
    // w is the cutoff in radians per sample, and with Q = 1/sqrt2 the term sin(w)/(2Q) becomes
    // sin(w)/sqrt2; for 1000 Hz at 16000 Hz, w is about 0.393, c about 0.924 and alpha about
    // 0.271.
    const double w = 2.0 * std::numbers::pi * cutoffHz / rate;
    const double c = std::cos(w), alpha = std::sin(w) / std::numbers::sqrt2;
    const double a0 = 1.0 + alpha;
    Biquad q;
    if (high) {
        q.b0 = (1.0 + c) / 2.0 / a0;
        q.b1 = -(1.0 + c) / a0;
    } else {
        q.b0 = (1.0 - c) / 2.0 / a0;
        q.b1 = (1.0 - c) / a0;
    }
    // Both pairs share b2 = b0 and the same denominator, all divided by a0 so that run can assume
    // a leading coefficient of 1.
    q.b2 = q.b0;
    q.a1 = -2.0 * c / a0;
    q.a2 = (1.0 - alpha) / a0;
    return q;
}

}  // namespace

Biquad butterworthLowPass(double cutoffHz, double rate) { return butterworth(cutoffHz, rate, false); }
Biquad butterworthHighPass(double cutoffHz, double rate) { return butterworth(cutoffHz, rate, true); }

Biquad highShelf(double cornerHz, double gainDb, double rate) {
    // H(s) = (G s + w) / (s + w) through the bilinear transform: 1 at DC, G at high frequencies.
    const double g = dbToGain(gainDb);
    // k is the prewarped corner tan(pi f / rate); b2 and a2 keep their defaults of 0, so the
    // section is first order, with gain (2k)/(2k) = 1 at DC and (2g)/2 = g at the Nyquist
    // frequency.
    const double k = std::tan(std::numbers::pi * cornerHz / rate);
    const double a0 = 1.0 + k;
    Biquad q;
    q.b0 = (g + k) / a0;
    q.b1 = (k - g) / a0;
    q.a1 = (k - 1.0) / a0;
    return q;
}

void writeWav16(const std::string& path, const std::vector<int16_t>& samples, int rate) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) throw std::runtime_error(path + ": cannot write: " + sf_strerror(nullptr));
    const auto n = static_cast<sf_count_t>(samples.size());
    // A zero-length write is skipped, so an empty vector gives a WAV with no samples; the file is
    // closed before the check, so a short write and a failed close both raise only after the
    // handle is released.
    const sf_count_t written = n > 0 ? sf_write_short(f, samples.data(), n) : 0;
    const int closed = sf_close(f);
    if (written != n || closed != 0) throw std::runtime_error(path + ": write failed");
}

}  // namespace varnolt::speechgen
