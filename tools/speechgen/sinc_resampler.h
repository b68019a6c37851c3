// The generated speech's resampler: a Kaiser-windowed sinc filter (24 zero crossings each side,
// beta 8, pass band to 94 % of the lower Nyquist frequency), also for the odd rates that scale a
// voice's vocal tract. The committed models and the sample course were made from speech that went
// through exactly this filter; any other filter, however good, changes every byte of them, so it
// stays the generator's own (learners' recordings are read by varnolt-analyse's resampler).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace varnolt::speechgen {

// floor(n x toRate / fromRate) samples; samples outside the signal count as 0. Deterministic.
std::vector<double> sincResample(const std::vector<double>& in, int fromRate, int toRate);

// The same fed block by block (push, then finish), equal to sincResample over the whole signal.
class SincResampler {
  public:
    SincResampler(int fromRate, int toRate);
    void push(const double* samples, size_t count, std::vector<double>& out);
    void finish(std::vector<double>& out);

  private:
    void produce(bool atEnd, std::vector<double>& out);

    static constexpr int64_t kFineSteps = 1024;
    int64_t from_, to_;
    int64_t g_ = 1, reach_ = 0, taps_ = 0, fineSteps_ = 0;
    bool tabulated_ = false;
    std::vector<double> table_, fine_;
    std::vector<double> buffer_;
    int64_t bufferStart_ = 0;  // index of buffer_[0] in the signal
    int64_t received_ = 0;
    int64_t next_ = 0;  // next output sample
};

}  // namespace varnolt::speechgen
