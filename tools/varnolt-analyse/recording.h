// Reading a learner's recording into what the analysis takes: 16-bit mono samples at 44100 Hz.
// Files already in that form are read as they are; any other rate, channel count or sample
// format libsndfile can read is mixed down to mono, resampled and converted.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace varnolt::tools {

inline constexpr int kAnalysisRate = 44100;
// Longest recording accepted (the program itself stops recording after 17 s); longer files
// would only exhaust memory in the analysis.
inline constexpr double kMaxRecordingSeconds = 600.0;

// A recording that cannot be used. what() is one line: the file's path, a colon and the reason.
class RecordingError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Reads the file; raises RecordingError when it cannot be opened or decoded, holds no audio
// channel, or is too long.
std::vector<int16_t> readRecording(const std::string& path);

// Band-limited resampling of a signal from fromRate to toRate (both positive) with a
// Kaiser-windowed sinc filter whose cut-off lies just below the lower of the two Nyquist
// frequencies. Deterministic; samples outside the signal count as 0. The result holds
// floor(n x toRate / fromRate) samples.
std::vector<double> resample(const std::vector<double>& in, int fromRate, int toRate);

// A sample in -1..1 as a 16-bit value: x 32768, rounded half up, limited to the 16-bit range;
// NaN gives 0.
int16_t toPcm16(double x);

}  // namespace varnolt::tools
