// Signal work for the training speech: a seeded random source, pink noise, gentle filters and
// 16-bit WAV output. Everything here is plain double arithmetic in a fixed order, so the same
// inputs give the same bits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace varnolt::speechgen {

// SplitMix64: small, fast, and the same sequence on every platform.
class Rng {
  public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t next();
    double uniform();                       // in [0, 1)
    double uniform(double lo, double hi);   // in [lo, hi)

  private:
    uint64_t state_;
};

// Mixes values into one seed (order matters).
uint64_t mixSeed(uint64_t a, uint64_t b);
uint64_t hashText(const std::string& text);  // FNV-1a

// Levels in dB relative to full scale, where a full-scale square wave (RMS 1) is 0 dBFS.
double rmsDb(const std::vector<double>& x, size_t begin, size_t end);
double peakDb(const std::vector<double>& x);
double dbToGain(double db);

// n samples of pink (1/f) noise with an RMS of exactly the given level.
std::vector<double> pinkNoise(size_t n, double levelDb, Rng& rng);

// A second-order section, run in place (direct form I, zero initial state).
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    void run(std::vector<double>& x) const;
};
Biquad butterworthLowPass(double cutoffHz, double rate);
Biquad butterworthHighPass(double cutoffHz, double rate);
// A first-order high shelf: gainDb above about cornerHz, 0 dB far below; a gentle tilt.
Biquad highShelf(double cornerHz, double gainDb, double rate);

// Writes 16-bit mono PCM WAV; raises std::runtime_error on failure.
void writeWav16(const std::string& path, const std::vector<int16_t>& samples, int rate);

}  // namespace varnolt::speechgen
