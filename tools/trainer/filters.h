// The fixed filters of the model set: the two-stage equal-loudness filter for 44.1 kHz and the
// Butterworth high-passes.
#pragma once

#include <vector>

namespace varnolt::trainer {

struct FilterCoefficients {
    std::vector<double> b, a;  // numerator, denominator (a[0] = 1)
};

// Second-order Butterworth high-pass by the bilinear transform (with pre-warping).
FilterCoefficients butterworthHighPass2(double cutoffHz, double rate);

// The 10th-order Yule-Walker stage of the equal-loudness filter at 44.1 kHz (the published
// table for the inverse of the 80-phon contour).
FilterCoefficients equalLoudnessYuleWalk44k();

// Magnitude response |H| at frequency f.
double magnitudeAt(const FilterCoefficients& f, double hz, double rate);

}  // namespace varnolt::trainer
