// Reading a learner's recording into what the analysis takes: 16-bit mono samples at 44100 Hz.
// Files already in that form are read as they are; any other rate, channel count or sample
// format libsndfile can read is mixed down to mono, resampled and converted.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

struct soxr;  // libsoxr's resampler state

namespace varnolt::tools {

inline constexpr int kAnalysisRate = 44100;
// Longest recording accepted (the program itself stops recording after 17 s); longer files
// would only exhaust memory in the analysis.
inline constexpr double kMaxRecordingSeconds = 600.0;
// Sample rates and channel counts a recording may declare. Beyond them a file is not a voice
// recording, and the cost of resampling it would follow whatever its header claims.
inline constexpr int kMinRecordingRate = 8000;
inline constexpr int kMaxRecordingRate = 192000;
inline constexpr int kMaxRecordingChannels = 8;

// A recording that cannot be used. what() is one line: the file's path, a colon and the reason.
class RecordingError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Reads the file; raises RecordingError when it cannot be opened or decoded, or declares a rate,
// channel count or length beyond the limits above. Memory follows the audio actually decoded
// (and at most the longest recording at the analysis rate), not what a header claims.
std::vector<int16_t> readRecording(const std::string& path);

// Band-limited resampling of a signal from fromRate to toRate (both positive) by libsoxr at its
// very high quality, linear phase: the pass band ends just below the lower of the two Nyquist
// frequencies. Deterministic; samples outside the signal count as 0. The result holds
// floor(n x toRate / fromRate) samples.
std::vector<double> resample(const std::vector<double>& in, int fromRate, int toRate);

// The same resampling fed block by block: push appends the output samples that are ready,
// finish the rest. The outputs equal resample()'s over the whole signal, while the memory held
// is the library's filter state, whatever the signal's length.
class Resampler {
  public:
    Resampler(int fromRate, int toRate);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;
    void push(const double* samples, size_t count, std::vector<double>& out);
    void finish(std::vector<double>& out);

  private:
    void run(const double* samples, size_t count, std::vector<double>& out);

    int64_t from_, to_;
    ::soxr* soxr_ = nullptr;
    int64_t received_ = 0;  // input samples pushed
    int64_t produced_ = 0;  // output samples appended
    bool finished_ = false;
};

// A sample in -1..1 as a 16-bit value: x 32768, rounded half up, limited to the 16-bit range;
// NaN gives 0.
int16_t toPcm16(double x);

}  // namespace varnolt::tools
