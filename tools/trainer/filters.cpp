/*
 * Computes fixed filter coefficients and measures how strongly any coefficient set passes a given
 * frequency: a pre-warped second-order Butterworth high-pass, a constant tenth-order table for
 * 44.1 kHz, and |H| at one frequency found by evaluating both polynomials directly.
 */
#include "filters.h"

#include <cmath>
#include <complex>

namespace varnolt::trainer {

FilterCoefficients butterworthHighPass2(double cutoffHz, double rate) {
    // Example: a cutoff at a quarter of the rate gives K = 1, norm = 1/(2+√2) ≈ 0.293, b ≈ {0.293,
    // -0.586, 0.293} and a ≈ {1, 0, 0.172}.
    const double K = std::tan(M_PI * cutoffHz / rate);
    const double r2 = std::sqrt(2.0);
    const double norm = 1.0 / (1.0 + r2 * K + K * K);
    FilterCoefficients f;
    f.b = {norm, -2.0 * norm, norm};
    f.a = {1.0, 2.0 * (K * K - 1.0) * norm, (1.0 - r2 * K + K * K) * norm};
    return f;
}

FilterCoefficients equalLoudnessYuleWalk44k() {
    FilterCoefficients f;
    f.b = {0.05418656406430,  -0.02911007808948, -0.00848709379851, -0.00851165645469,
           -0.00834990904936, 0.02245293253339,  -0.02596338512915, 0.01624864962975,
           -0.00240879051584, 0.00674613682247,  -0.00187763777362};
    f.a = {1.00000000000000, -3.47845948550071, 6.36317777566148, -8.54751527471874,
           9.47693607801280, -8.81498681370155, 6.85401540936998, -4.39470996079559,
           2.19611684890774, -0.75104302451432, 0.13149317958808};
    return f;
}

double magnitudeAt(const FilterCoefficients& f, double hz, double rate) {
    // z is e^(-jω), and its running power zk weights b and a alike, so b and a may differ in
    // length; at 0 Hz z = 1 and the result is |Σb/Σa|, which is 0 for the high-pass because its b
    // sums to zero.
    const std::complex<double> z = std::polar(1.0, -2.0 * M_PI * hz / rate);
    std::complex<double> num = 0.0, den = 0.0, zk = 1.0;
    for (size_t k = 0; k < std::max(f.b.size(), f.a.size()); ++k) {
        if (k < f.b.size()) num += f.b[k] * zk;
        if (k < f.a.size()) den += f.a[k] * zk;
        zk *= z;
    }
    return std::abs(num / den);
}

}  // namespace varnolt::trainer
