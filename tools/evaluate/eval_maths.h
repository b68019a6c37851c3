// The statistics of the evaluation report: ROC AUC (ties count half), pitch error rates, medians
// and a phoneme alignment that says which of the teacher's phonemes a learner's attempt got
// wrong.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace varnolt::evaluate {

// Probability that a random member of `high` scores above a random member of `low` (a tie
// counts one half): the area under the ROC curve of "score separates the two groups". Nothing
// when either group is empty.
std::optional<double> rocAuc(const std::vector<double>& high, const std::vector<double>& low);

// Share (0..1) of values strictly below the threshold; nothing for no values.
std::optional<double> shareBelow(const std::vector<double>& values, double threshold);

// The median (mean of the two middle values for an even count); nothing for no values.
std::optional<double> median(std::vector<double> values);
std::optional<double> mean(const std::vector<double>& values);

// Pitch estimates against the truth, frame by frame. A frame whose estimate is off by more than
// grossLimit (relative) is a gross error; the fine error is the absolute error in cents over the
// other frames. Frames with a truth of 0 or below are skipped; an estimate of 0 or below is a
// gross error.
struct PitchErrors {
    size_t frames = 0;
    size_t gross = 0;
    std::vector<double> fineCents;
    double grossRate() const { return frames ? static_cast<double>(gross) / frames : 0.0; }
};
void addPitchFrames(PitchErrors& acc, const std::vector<double>& estimate,
                    const std::vector<double>& truth, double grossLimit = 0.20);

// Which phonemes of `expected` the sequence `said` does not reproduce, from a minimum-edit
// alignment in which codes of the same phoneme match (samePhoneme): substituted and deleted
// phonemes, and for an insertion the expected phoneme after it (the last one when the insertion
// is at the end). Sorted, 0-based, unique.
std::vector<int> wrongPhonemes(const std::vector<int>& expected, const std::vector<int>& said);

}  // namespace varnolt::evaluate
