// Corvane: block-wise pitch candidates from a 44100 Hz 16-bit recording.
//
// The input is decimated by 4 (to 11025 Hz), low-pass filtered, and cut into 2-ms frames (22
// decimated samples apart, 110 long). Each frame gets a cumulative-mean-normalised difference
// function over lags 1..299, from which come the frame's best value, its chosen lag and three
// ranked (cost, lag) candidates with an octave check.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace corvane {

inline constexpr int kDecimation = 4;     // 44100 Hz in, 11025 Hz analysed
inline constexpr int kHop = 22;           // decimated samples per 2-ms frame
inline constexpr int kWindow = 110;       // decimated samples in a frame's window
inline constexpr int kMaxLag = 299;       // the difference function covers lags 1..kMaxLag
inline constexpr int kMinLag = 30;        // smallest lag that may be a local minimum
inline constexpr int kFrameMargin = 410;  // held back from the frames available: window + lags
inline constexpr int kFilterTaps = 43;
inline constexpr double kVoicedValue = 0.3;    // a minimum below this counts as periodic
inline constexpr int kOctaveLagLimit = 147;    // lags from here on are no candidates
inline constexpr double kCostCeiling = 100.0;  // cost of an empty candidate slot
inline constexpr double kNoCandidateCost = 1e20;
inline constexpr int kCandidates = 3;
inline constexpr int kCandidateValues = 2 * kCandidates;  // (cost, lag) per candidate

// The frame's results when its normalised difference function has no local minimum at all (a
// window of digital silence makes every ratio 0/0): an aperiodic value and no lag.
inline constexpr double kNoMinimumValue = 1.0;
inline constexpr int kNoMinimumLag = 0;

// The low-pass filter's coefficients; the filter output is 0.001 x the weighted sum.
inline constexpr std::array<int, kFilterTaps> kLowPass = {
    17,  -5, -10, -15, -18, -16, -8,  4,   15,  22,  19,  6,  -14, -33, -42,
    -35, -7, 40,  97,  153, 192, 207, 192, 153, 97,  40,  -7, -35, -42, -33,
    -14, 6,  19,  22,  15,  4,   -8,  -16, -18, -15, -10, -5, 17};

// Number of 2-ms frames of a full buffer, less 10: (capacity x 1000 / sampleRate) / 2 - 10 in
// integer arithmetic. Never below 0; 0 for a rate or capacity that is not positive.
int frameCountFor(int32_t sampleRate, int32_t capacity);

// Frames the decimated data allows: min(floor((decimatedCount - 410) / 22), frameCount). May be
// negative.
int framesAvailable(int64_t decimatedCount, int frameCount);

// The normalised difference function of one frame, index = lag (0..kMaxLag).
using Normalised = std::array<double, kMaxLag + 1>;

struct FrameResult {
    double value = 0.0;                                 // the smallest local minimum
    int32_t lag = 0;                                    // the chosen pitch lag
    std::array<double, kCandidateValues> candidates{};  // cost 1, lag 1, cost 2, lag 2, ...
};

// Local minima, frame value, frame lag and the three candidates of one frame. Lag 299 has no
// right-hand neighbour; it is a minimum when its left neighbour is not below it. An empty
// candidate slot holds cost 100 and the frame lag.
FrameResult pickCandidates(const Normalised& dn);

class Corvane {
  public:
    // Starts a recording: counters to 0, arrays resized (existing elements keep their values,
    // added ones start at 0). When memory runs out the object is left empty (capacity 0, no
    // frames) and the exception propagates.
    void Init(int32_t sampleRate, int32_t capacity);

    // Stores and processes one block. A null pointer or a count below 1 does nothing.
    void AddSamples(const int16_t* samples, int32_t count);

    // Processes whatever frames the stored data allows.
    void Flush() { process(); }

    const int16_t* Samples() const { return samples_.data(); }
    const double* FrameValues() const { return frameValues_.data(); }
    const int32_t* FrameLags() const { return frameLags_.data(); }
    const double* Candidates() const { return candidates_.data(); }
    int32_t FrameCount() const { return frameCount_; }
    int32_t SampleCount() const { return capacity_; }

    // Progress, for checks.
    int64_t writePosition() const { return writePos_; }
    int64_t readPosition() const { return readPos_; }
    int64_t decimatedCount() const { return decimatedCount_; }
    int64_t filteredCount() const { return filteredCount_; }
    int firstFrameToCompute() const { return firstFrame_; }
    int framesComputed() const { return framesComputed_; }
    const std::vector<double>& decimated() const { return decimated_; }

  private:
    void process();
    void lowPass();
    void computeFrame(int h);

    int32_t sampleRate_ = 0;
    int32_t capacity_ = 0;
    int32_t frameCount_ = 0;
    std::vector<double> frameValues_;
    std::vector<double> candidates_;
    std::vector<int32_t> frameLags_;
    std::vector<int16_t> samples_;
    std::vector<double> decimated_;  // low-pass filtered in place
    int64_t writePos_ = 0;
    int64_t readPos_ = 0;  // next sample the decimation takes, always a multiple of 4
    int64_t decimatedCount_ = 0;
    int64_t filteredCount_ = 0;
    int firstFrame_ = 0;
    int framesComputed_ = 0;
    // Sums of squared differences over the previous frame's window, per lag; each frame
    // updates them with the 22 pairs that enter and the 22 that leave.
    std::array<double, kMaxLag + 1> diffSums_{};
};

}  // namespace corvane
