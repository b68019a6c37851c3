// Voicing detection: size checks, the spectral score, the merging of the two frame grids and
// the rule that drops the spectral and lag features of aperiodic moments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine.h"
#include "errors.h"
#include "voicing.h"

using namespace lumerise;

namespace {

constexpr int kBins = 128;

// A voicing model whose features are easy to follow: spectrum mean 0, variance 1, direction
// `w` in every bin; the four-feature model with the given means and directions, variances 1.
void setModel(LumeriseEngine& e, double w, std::vector<double> M, std::vector<double> K) {
    e.models.voicFreqMean = Vec(kBins, 0.0);
    e.models.voicFreqVar = Vec(kBins, 1.0);
    e.models.voicFreqK = Vec(kBins, w);
    e.models.voicAllMean = Vec(M.data(), int(M.size()));
    e.models.voicAllVar = Vec(int(M.size()), 1.0);
    e.models.voicAllK = Vec(K.data(), int(K.size()));
}

// An utterance of F spectrogram frames made from n = 128 (F + 1) samples, every bin `level`.
struct Input {
    int n;
    Mat spect;
    Vec corr;
    IVec lags;
    Vec energy;
    Input(int F, int C, double level = 1.0)
        : n(kBins * (F + 1)), spect(F, kBins, level), corr(C, 0.5), lags(C, 100), energy(F, 0.0) {}
};

Vec run(const LumeriseEngine& e, const Input& in) {
    Vec out;
    getVoicingData(e, in.n, in.spect, in.corr, in.lags, in.energy, out);
    return out;
}

}  // namespace

TEST(GetVoicingData, SizeChecksRaiseTheirTextsInOrder) {
    struct Case {
        const char* what;
        int corr, lags, energy, bins, modelBins, allValues;
        const char* text;
    };
    const Case cases[] = {
        {"corr 10, lags 9", 10, 9, 4, kBins, kBins, 4, "corr and voicingFrames unequal size in getVoicingData()"},
        {"every size wrong", 10, 9, 3, 127, kBins, 3, "corr and voicingFrames unequal size in getVoicingData()"},
        {"energy 3 for 4 frames", 10, 10, 3, kBins, kBins, 4, "spect and meanSp unequal size in getVoicingData()"},
        {"127 bins", 10, 10, 4, 127, kBins, 3, "loaded file kVoicVec wrong size in getVoicingData()"},
        {"spectrum model of 127", 10, 10, 4, kBins, 127, 4, "loaded file kVoicVec wrong size in getVoicingData()"},
        {"kVoicAll of 3", 10, 10, 4, kBins, kBins, 3, "loaded file kVoicAll wrong size in getVoicingData()"},
        {"kVoicAll of 5", 10, 10, 4, kBins, kBins, 5, "loaded file kVoicAll wrong size in getVoicingData()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LumeriseEngine e;
        setModel(e, 1.0, std::vector<double>(std::size_t(c.allValues), 0.0),
                 std::vector<double>(std::size_t(c.allValues), 1.0));
        e.models.voicFreqMean = Vec(c.modelBins, 0.0);
        const Mat spect(4, c.bins, 1.0);
        Vec out(2, 7.0);
        try {
            getVoicingData(e, 640, spect, Vec(c.corr, 0.5), IVec(c.lags, 90), Vec(c.energy, 0.0), out);
            ADD_FAILURE() << "no error";
        } catch (const EngineError& err) {
            EXPECT_EQ(std::string(err.what()), c.text);
        }
        EXPECT_EQ(out.n, 2);  // untouched
        EXPECT_EQ(out[0], 7.0);
    }
}

// Inputs whose frame lookups would leave their arrays are refused.
TEST(GetVoicingData, InputsTooSmallForTheirFramesAreRefused) {
    LumeriseEngine e;
    setModel(e, 1.0, {0, 0, 0, 0}, {1, 1, 1, 1});
    Vec out;
    const Mat spect(4, kBins, 1.0);
    EXPECT_THROW(getVoicingData(e, 640, spect, Vec(), IVec(), Vec(4, 0.0), out), EngineError);
    // Four frames span samples up to 128 x 3; fewer samples cannot hold them.
    EXPECT_THROW(getVoicingData(e, 384, spect, Vec(5, 0.5), IVec(5, 90), Vec(4, 0.0), out), EngineError);
    EXPECT_NO_THROW(getVoicingData(e, 385, spect, Vec(5, 0.5), IVec(5, 90), Vec(4, 0.0), out));
    EXPECT_EQ(out.n, 4);
}

// Every bin of frame 0 is 1 and every direction 2: the spectral score is
// (128 x 2) / ((128 x 4) x sqrt(128)) = 1 / (2 sqrt(128)); divided by the root of the squares it
// would be 1. With K = (1, 1, 0, 0) and the difference feature 1 the frame's value is
// (s + 1) / (2 sqrt(s^2 + 1)).
TEST(GetVoicingData, SpectralScoreDividesByTheSumOfSquaredDirections) {
    LumeriseEngine e;
    setModel(e, 2.0, {0, 0.5, 100, 0}, {1, 1, 0, 0});
    Input in(3, 30);
    in.corr.fill(1.5);
    in.lags.fill(100);
    const Vec out = run(e, in);
    const double s = 1.0 / (2.0 * std::sqrt(128.0));
    const double expected = (s + 1.0) / (2.0 * std::sqrt(s * s + 1.0));
    ASSERT_EQ(out.n, 3);
    for (int f = 0; f < 3; ++f) EXPECT_NEAR(out[f], expected, 1e-12) << f;
}

// Where the real-time value is 0.1 or less the spectrum and the lag drop out: changing them
// changes nothing; above 0.1 they count.
TEST(GetVoicingData, AperiodicMomentsIgnoreSpectrumAndLag) {
    LumeriseEngine e;
    setModel(e, 1.0, {0.3, 0.2, 90, 0.5}, {1, -1, 0.02, 1});
    for (double value : {0.1, 0.05, -0.2, 0.3}) {
        SCOPED_TRACE(value);
        Input a(6, 40);
        a.corr.fill(value);
        for (int f = 0; f < 6; ++f) a.energy[f] = 0.1 * f;
        Input b = a;
        for (int f = 0; f < 6; ++f)
            for (int j = 0; j < kBins; ++j) b.spect[f][j] = j % 3 ? 5.0 : -1.0;
        b.lags.fill(140);
        const Vec outA = run(e, a);
        const Vec outB = run(e, b);
        ASSERT_EQ(outA.n, 6);
        bool same = true;
        for (int f = 0; f < 6; ++f) same = same && outA[f] == outB[f];
        EXPECT_EQ(same, value <= 0.1);
        if (value <= 0.1) {
            // Only the difference value and the energy remain.
            const double x1 = (value - 0.2), x3 = (a.energy[0] - 0.5);
            const double k2 = 1 + 1 + 0.02 * 0.02 + 1;
            EXPECT_NEAR(outA[0], (-x1 + x3) / (k2 * std::sqrt(x1 * x1 + x3 * x3)), 1e-12);
        }
    }
}

// Each spectrogram frame f takes the score of its own grid position 1 + 128 f, where the
// real-time frame is the one at or after that position, ceil((128 f + 1) / 44), or the last one
// when the real-time frames end first. Frame 0 is grid position 1 of both grids. The features
// differ from frame to frame, so a wrong pairing shows. The grid's last position opens no
// interval: when it is the last spectrogram frame's, that frame keeps the previous position's
// score.
TEST(GetVoicingData, FramesTakeTheScoreOfTheirGridPosition) {
    LumeriseEngine e;
    setModel(e, 1.0, {0, 0, 0, 0}, {0, 1, 0, 1});
    for (int C : {60, 30, 200}) {
        SCOPED_TRACE(C);
        const int F = 20;
        Input in(F, C);
        for (int c = 0; c < C; ++c) in.corr[c] = -0.9 + 0.005 * c;  // all aperiodic, all different
        for (int f = 0; f < F; ++f) in.energy[f] = 1.0 + 0.1 * f;
        auto scoreOf = [&](int f) {
            const int b = std::min(C, (128 * f + 1 + 43) / 44) - 1;
            const double x1 = in.corr[b], x3 = in.energy[f];
            return (x1 + x3) / (2.0 * std::sqrt(x1 * x1 + x3 * x3));
        };
        const bool lastIsSpectral = 1 + 44 * (C - 1) < 1 + 128 * (F - 1);
        const Vec out = run(e, in);
        ASSERT_EQ(out.n, F);
        for (int f = 0; f < F; ++f) {
            const int from = f == F - 1 && lastIsSpectral ? f - 1 : f;
            EXPECT_NEAR(out[f], scoreOf(from), 1e-12) << "frame " << f;
        }
    }
}

// A moment whose four features are all 0 has no direction; its value is 0, not a non-number.
TEST(GetVoicingData, ZeroFeaturesGiveZero) {
    LumeriseEngine e;
    setModel(e, 1.0, {0, 0.05, 0, 0.25}, {1, 1, 1, 1});
    Input in(4, 30);
    in.corr.fill(0.05);
    in.energy.fill(0.25);
    const Vec out = run(e, in);
    for (int f = 0; f < out.n; ++f) EXPECT_EQ(out[f], 0.0);
}
