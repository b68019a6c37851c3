// Voicing detection over the merged spectrogram and real-time frame grids.
#include "voicing.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine.h"
#include "errors.h"
#include "numerics.h"

namespace lumerise {

namespace {

constexpr int kSpectHop = 128;   // spectrogram hop at 22050 Hz
constexpr int kFrameHop = 44;    // real-time frame hop at 22050 Hz (2 ms)
constexpr double kPeriodic = 0.1;  // real-time values above this carry a trustworthy lag

// A ratio whose denominator is 0 (a feature vector of zeros, or a model of zeros) has no
// direction; it is taken as 0, which no consumer counts as voiced.
double safeRatio(long double num, long double den) {
    if (den == 0.0L) return 0.0;
    return static_cast<double>(num / den);
}

int ceilDiv(int a, int b) { return (a + b - 1) / b; }

}  // namespace

void getVoicingData(const LumeriseEngine& engine, int n, const Mat& spect, const Vec& corr,
                    const IVec& voicingFrames, const Vec& meanSp, Vec& out) {
    const Models& md = engine.models;
    const Vec& m = md.voicFreqMean;
    const Vec& s = md.voicFreqVar;
    const Vec& w = md.voicFreqK;
    const Vec& M = md.voicAllMean;
    const Vec& S = md.voicAllVar;
    const Vec& K = md.voicAllK;

    if (corr.n != voicingFrames.n) raise("corr and voicingFrames unequal size in getVoicingData()");
    if (spect.nrows != meanSp.n) raise("spect and meanSp unequal size in getVoicingData()");
    // The variance and direction vectors are read bin by bin alongside the mean, so they are
    // held to its length too.
    if (spect.ncols != m.n || s.n != m.n || w.n != m.n)
        raise("loaded file kVoicVec wrong size in getVoicingData()");
    if (M.n != 4 || S.n != 4 || K.n != 4) raise("loaded file kVoicAll wrong size in getVoicingData()");
    // Without frames on either grid, or with fewer samples than the spectrogram's frames span,
    // the frame lookups below would leave their arrays.
    const int F = spect.nrows;
    const int C = corr.n;
    if (F < 1 || C < 1 || n < 2 || n < kSpectHop * (F - 1) + 1)
        raise("Input sizes too small in getVoicingData()");

    // Spectral score of each frame against the voicing spectrum model.
    long double wSquares = 0.0L;
    for (int j = 0; j < w.n; ++j) wSquares += static_cast<long double>(w[j]) * w[j];
    Vec specScore(F);
    for (int f = 0; f < F; ++f) {
        long double dot = 0.0L, hSquares = 0.0L;
        for (int j = 0; j < m.n; ++j) {
            const double h = (spect[f][j] - m[j]) / s[j];
            dot += static_cast<long double>(h) * w[j];
            hSquares += static_cast<long double>(h) * h;
        }
        specScore[f] = safeRatio(dot, wSquares * std::sqrt(hSquares));
    }

    // Both frame grids as 1-based sample positions, merged in ascending order.
    Vec grid(F + C);
    for (int f = 0; f < F; ++f) grid[f] = 1 + kSpectHop * f;
    for (int c = 0; c < C; ++c) grid[F + c] = 1 + kFrameHop * c;
    sort(grid);

    const long double kSquares = static_cast<long double>(K[0]) * K[0] +
                                 static_cast<long double>(K[1]) * K[1] +
                                 static_cast<long double>(K[2]) * K[2] +
                                 static_cast<long double>(K[3]) * K[3];
    const int G = grid.n;
    std::vector<double> score(static_cast<std::size_t>(G));
    std::vector<int> pos(static_cast<std::size_t>(G));
    for (int i = 0; i < G; ++i) {
        int t = static_cast<int>(grid[i]);
        const int a = std::min(F, ceilDiv(t, kSpectHop)) - 1;
        const int b = std::min(C, ceilDiv(t, kFrameHop)) - 1;
        const double x1 = (corr[b] - M[1]) / S[1];
        const double x3 = (meanSp[a] - M[3]) / S[3];
        double x0 = 0.0, x2 = 0.0;
        if (corr[b] > kPeriodic) {
            x2 = (voicingFrames[b] - M[2]) / S[2];
            x0 = (specScore[a] - M[0]) / S[0];
        }
        const long double num = static_cast<long double>(K[0]) * x0 + static_cast<long double>(K[1]) * x1 +
                                static_cast<long double>(K[2]) * x2 + static_cast<long double>(K[3]) * x3;
        const long double len = std::sqrt(static_cast<long double>(x0) * x0 + static_cast<long double>(x1) * x1 +
                                          static_cast<long double>(x2) * x2 + static_cast<long double>(x3) * x3);
        score[static_cast<std::size_t>(i)] = safeRatio(num, kSquares * len);
        if (t > n - 1) t = n - 1;
        pos[static_cast<std::size_t>(i)] = t;
    }

    // Spread the scores over the samples: interval i covers 0-based indices t_i - 1 .. t_{i+1},
    // and a later interval overwrites what an earlier one wrote. Only every kSpectHop-th sample
    // is read back (one per spectrogram frame), so only those are written.
    if (out.n != F) out = Vec(F);
    out.fill(0.0);
    for (int i = 0; i + 1 < G; ++i) {
        const int from = pos[static_cast<std::size_t>(i)] - 1;
        const int to = pos[static_cast<std::size_t>(i + 1)];
        for (int f = ceilDiv(from, kSpectHop); f < F && kSpectHop * f <= to; ++f)
            out[f] = score[static_cast<std::size_t>(i)];
    }
}

}  // namespace lumerise
