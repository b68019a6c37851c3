// Filtering, zero-phase filtering, interpolation, spectra, the spectrogram, the mel filter bank
// and equal-loudness normalisation.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "testutil.h"
#include "engine.h"
#include "errors.h"
#include "frontend.h"

using namespace lumerise;

namespace {

constexpr double kPi = std::numbers::pi;

// Copies a Vec into a std::vector so that EXPECT_EQ can compare whole sequences and print both of
// them when they differ.
std::vector<double> toStd(const Vec& v) { return std::vector<double>(v.begin(), v.end()); }

// Sample i is amplitude * sin(2 pi freq i / fs). For example, freq 20 and fs 256 give exactly 20
// cycles in every 256 samples, so the tone falls on bin 20 of a 256-point frame.
Vec tone(int n, double freq, double fs, double amplitude = 1.0) {
    Vec x(n);
    for (int i = 0; i < n; ++i) x[i] = amplitude * std::sin(2 * kPi * freq * i / fs);
    return x;
}

// Collects the trace lines composed while it lives.
// Second-order Butterworth low-pass by the bilinear transform, cut-off fc (fraction of fs).
void butterLowPass(double fc, Vec& b, Vec& a) {
    // tan(pi fc) prewarps the cut-off for the bilinear transform. For fc 0.1, k is about 0.325 and
    // norm is about 0.639, and both b and a then sum to about 0.270, so the gain at zero frequency
    // is 1.
    const double k = std::tan(kPi * fc);
    const double norm = 1.0 / (1.0 + std::sqrt(2.0) * k + k * k);
    b = vecOf({k * k * norm, 2 * k * k * norm, k * k * norm});
    a = vecOf({1.0, 2 * (k * k - 1) * norm, (1 - std::sqrt(2.0) * k + k * k) * norm});
}

// |H(e^{jw})| of b / a.
double gainAt(const Vec& b, const Vec& a, double w) {
    // Evaluates both polynomials at e^{-jwk} term by term. Here w is in radians per sample, so a
    // frequency of f cycles per sample is passed as 2 pi f.
    std::complex<double> num, den;
    for (int k = 0; k < b.n; ++k) num += b[k] * std::polar(1.0, -w * k);
    for (int k = 0; k < a.n; ++k) den += a[k] * std::polar(1.0, -w * k);
    return std::abs(num / den);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// filter

TEST(Filter, DirectFormResults) {
    // Each case lists plain coefficient vectors. The expected outputs follow the direct form with
    // every sample before the start taken as zero.
    struct Case {
        const char* what;
        std::vector<double> b, a, x, expected;
    } cases[] = {
        {"moving average", {0.5, 0.5}, {1, 0}, {1, 1, 1}, {0.5, 1, 1}},
        {"one pole", {1, 0}, {1, -0.5}, {1, 0, 0, 0}, {1, 0.5, 0.25, 0.125}},
        {"a[0] never divides", {1, 0}, {2, 0}, {3, 4}, {3, 4}},
        {"second order, early terms left out", {1, 2, 1}, {1, 0, 0.5}, {1, 0, 0, 0, 0},
         {1, 2, 0.5, -1, -0.25}},
    };
    for (const auto& c : cases) {
        // The output starts at -7 so that any sample the filter fails to write shows up in the
        // comparison.
        Vec y(int(c.x.size()), -7.0);
        filter(vecOf(c.b), vecOf(c.a), vecOf(c.x), y);
        EXPECT_EQ(toStd(y), c.expected) << c.what;
    }
}

TEST(Filter, InitialConditionsAddToTheFirstOutputs) {
    // zi[k] joins y[k] before y[k] feeds back: y0 = 1 + 2, y1 = 1 - 0.5 * 3 + 4 = 3.5.
    Vec y(4);
    // zi has one entry fewer than b and a, which is the length the size checks in
    // SizeErrorsLeaveTheOutput accept.
    filter(vecOf({1, 0, 0}), vecOf({1, 0.5, 0}), vecOf({2, 4}), vecOf({1, 1, 1, 1}), y);
    EXPECT_EQ(toStd(y), (std::vector<double>{3, 3.5, -0.75, 1.375}));
}

// Three samples against three taps take the short-input path in both forms: x is copied to y
// unchanged and each call adds the same trace line.
TEST(Filter, ShortInputIsCopiedWithATraceLine) {
    TraceCapture traces;
    Vec x = vecOf({1, 2, 3});
    Vec y(3, 0.0);
    filter(vecOf({0.2, 0.3, 0.5}), vecOf({1, 0.1, 0.1}), x, y);
    EXPECT_EQ(toStd(y), toStd(x));
    Vec y2(3, 0.0);
    filter(vecOf({0.2, 0.3, 0.5}), vecOf({1, 0.1, 0.1}), vecOf({0, 0}), x, y2);
    EXPECT_EQ(toStd(y2), toStd(x));
    EXPECT_EQ(traces.lines, (std::vector<std::string>(2, "Input size smaller than filter order in filter()")));
}

TEST(Filter, FilteringInPlaceMatchesASeparateOutput) {
    const Vec b = vecOf({0.3, 0.4, 0.3});
    const Vec a = vecOf({1, -0.5, 0.2});
    Vec x = tone(50, 3, 50);
    Vec y(50);
    filter(b, a, x, y);
    // Passing x as both input and output must give the same values as a separate output. The
    // filter therefore cannot depend on reading back input samples it has already overwritten.
    filter(b, a, x, x);
    EXPECT_EQ(toStd(x), toStd(y));
}

TEST(Filter, SizeErrorsLeaveTheOutput) {
    struct Case {
        std::vector<double> b, a;
        int zi;  // -1: the form without initial conditions
        int xn, yn;
        const char* text;
    } cases[] = {
        {{1, 1}, {1}, -1, 4, 4, "Order size not equal in filter()"},
        {{1, 1}, {1, 0}, -1, 4, 3, "Output size not equal to input size in filter()"},
        {{1, 1}, {1}, 1, 4, 3, "Order size not equal in filter()"},
        {{1, 1}, {1, 0}, 1, 4, 5, "Output size not equal to input size in filter()"},
        {{1, 1}, {1, 0}, 2, 4, 4, "Size of initial conditions (zi) not equal to order size in filter()"},
    };
    for (const auto& c : cases) {
        Vec x(c.xn, 1.0);
        // The output is filled with -3 first, so the test can check that a refused call writes
        // nothing.
        Vec y(c.yn, -3.0);
        std::string text = errorText([&] {
            // In the third case both the order and the output size are wrong, and the order
            // message comes out, so the order is checked before the sizes.
            if (c.zi < 0)
                filter(vecOf(c.b), vecOf(c.a), x, y);
            else
                filter(vecOf(c.b), vecOf(c.a), Vec(c.zi, 0.0), x, y);
        });
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(toStd(y), std::vector<double>(std::size_t(c.yn), -3.0));
    }
}

// ---------------------------------------------------------------------------------------------
// filtfilt

TEST(Filtfilt, NeedsMoreThanThreeTimesTheOrder) {
    // With three taps, six samples are refused and seven are accepted. The refused call leaves y6
    // at zero.
    const Vec b = vecOf({0.25, 0.5, 0.25});
    const Vec a = vecOf({1, -0.2, 0.1});
    Vec x6(6, 1.0), y6(6, 0.0);
    EXPECT_EQ(errorText([&] { filtfilt(b, a, x6, y6); }),
              "Data must have length more than 3 times filter order. in filtfilt()");
    EXPECT_EQ(toStd(y6), std::vector<double>(6, 0.0));
    Vec x7(7, 1.0), y7(7, 0.0);
    EXPECT_EQ(errorText([&] { filtfilt(b, a, x7, y7); }), "<no error>");

    Vec y8(8);
    // Seven samples pass the length test, so the eight-sample output is rejected by the inner
    // filter call, which is why the message names filter().
    EXPECT_EQ(errorText([&] { filtfilt(b, a, x7, y8); }), "Output size not equal to input size in filter()");
}

TEST(Filtfilt, SteadyStateStartKeepsAConstantConstant) {
    // Unit gain at zero frequency (a double pole at 0.6); b is shorter than a and gets padded.
    const Vec b = vecOf({0.16});
    // The coefficients of a sum to 1 - 1.2 + 0.36 = 0.16, which equals b, so the gain at zero
    // frequency is exactly 1.
    const Vec a = vecOf({1, -1.2, 0.36});
    Vec x(40, 2.5);
    Vec y(40);
    filtfilt(b, a, x, y);
    // The output must equal 2.5 even at both ends. That only holds if each pass starts from the
    // filter's steady state for the first sample instead of from zero.
    for (int i = 0; i < y.n; ++i) EXPECT_NEAR(y[i], 2.5, 1e-12) << i;
    // In place, as the pipeline smooths its loudness track.
    filtfilt(b, a, x, x);
    for (int i = 0; i < x.n; ++i) EXPECT_NEAR(x[i], 2.5, 1e-12) << i;
}

TEST(Filtfilt, SineKeepsItsPhaseAndLosesTheSquaredGain) {
    Vec b, a;
    butterLowPass(0.1, b, a);
    const double f = 0.06;  // cycles per sample, inside the transition band
    const int n = 600;
    Vec x = tone(n, f, 1.0);
    Vec y(n);
    filtfilt(b, a, x, y);
    const double g = gainAt(b, a, 2 * kPi * f);
    // These bounds keep f inside the transition band, so the squared gain differs from both 1 and
    // 0 by enough to make the check meaningful.
    ASSERT_GT(g, 0.5);
    ASSERT_LT(g, 0.99);
    // Away from the ends the output is the input scaled by |H|^2, with no shift.
    for (int i = 100; i < n - 100; ++i) EXPECT_NEAR(y[i], g * g * x[i], 1e-6) << i;
}

// ---------------------------------------------------------------------------------------------
// interpl

TEST(Interpl, LinearBetweenColumnsAndExtrapolatedOutside) {
    // The two rows of three columns are stored row after row.
    const double vals[] = {0, 10, 20,  //
                           1, 2, 3};
    const Mat m(2, 3, vals);
    // Positions are 1-based; outside [1, 3] the end segments are extended.
    const Vec t = vecOf({1, 1.5, 2.25, 3, 0.5, 3.5});
    Mat out(2, 6, -1.0);
    // For example, t = 1.5 lies halfway between columns 1 and 2, giving 5 and 1.5. t = 0.5 extends
    // the first segment to 0 - 0.5 * 10 = -5, and t = 3.5 extends the last one to 20 + 0.5 * 10 =
    // 25.
    interpl(m, t, out);
    const double expected[2][6] = {{0, 5, 12.5, 20, -5, 25}, {1, 1.5, 2.25, 3, 0.5, 3.5}};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 6; ++j) EXPECT_DOUBLE_EQ(out[i][j], expected[i][j]) << i << "," << j;

    // A wrong column count is refused, and the output keeps its -1 fill.
    Mat wrong(2, 5, -1.0);
    EXPECT_EQ(errorText([&] { interpl(m, t, wrong); }), "Incorrect output size in interpl(mat)");
    EXPECT_EQ(wrong[0][0], -1.0);
}

// ---------------------------------------------------------------------------------------------
// FFT spectra

TEST(Fft, PureToneFallsOnItsBins) {
    const int n = 64;
    Vec x(n);
    // The transforms are unscaled. The cosine puts n / 2 = 32 into bins 5 and 59, and the 0.5
    // offset puts 0.5 * 64 = 32 into bin 0.
    for (int i = 0; i < n; ++i) x[i] = std::cos(2 * kPi * 5 * i / n) + 0.5;
    Vec mag(n), pow(n);
    fftMag(x, mag);
    fftPower(x, pow);
    for (int k = 0; k < n; ++k) {
        const double expected = (k == 5 || k == n - 5) ? 32.0 : (k == 0 ? 32.0 : 0.0);
        EXPECT_NEAR(mag[k], expected, 1e-9) << k;
        EXPECT_NEAR(pow[k], expected * expected, 1e-7) << k;
    }
}

TEST(Fft, ZeroPaddedForms) {
    // An impulse padded to 8 points has a flat spectrum; a pair (1, 1) has |1 + e^{jw}|.
    Vec out(8);
    // One sample zero-padded to 8 points gives magnitude 1 in every bin. The pair's power is |1 +
    // e^{-jw}|^2, which equals 2 + 2 cos w.
    fftMag(vecOf({1}), 8, out);
    EXPECT_EQ(toStd(out), std::vector<double>(8, 1.0));
    fftPower(vecOf({1, 1}), 8, out);
    for (int k = 0; k < 8; ++k) EXPECT_NEAR(out[k], 2 + 2 * std::cos(2 * kPi * k / 8), 1e-12) << k;
}

TEST(Fft, EveryLengthMatchesTheDirectTransform) {
    // An irregular signal, filling and half filling each power-of-two length: every bin's power
    // against the defining sum (the short lengths take a different path from the long ones).
    for (int n = 1; n <= 2048; n *= 2) {
        for (int len : {n, (n + 1) / 2}) {
            Vec x(len);
            // The quadratic phase and the i % 7 ramp keep the signal free of any regular structure
            // that could hide a wrong bin.
            for (int i = 0; i < len; ++i) x[i] = std::sin(0.37 * i * i + 1.0) + 0.1 * (i % 7) - 0.2;
            Vec got(n);
            fftPower(x, n, got);
            double total = 0.0;
            for (int i = 0; i < len; ++i) total += x[i] * x[i];
            for (int k = 0; k < n; ++k) {
                std::complex<double> sum = 0.0;
                // Reducing k * i modulo n keeps the angle small, which keeps the reference sum
                // accurate at large n. The sign of the exponent does not change the power of a
                // real signal.
                for (int i = 0; i < len; ++i) sum += x[i] * std::polar(1.0, 2 * kPi * double((long(k) * i) % n) / n);
                // The tolerance grows with the signal energy times its length, because the
                // rounding error in each bin grows with both.
                EXPECT_NEAR(got[k], std::norm(sum), 1e-9 * total * len) << "n " << n << " len " << len << " bin " << k;
            }
        }
    }
}

TEST(Fft, SizeErrors) {
    Vec out4(4), out8(8), out6(6);
    struct Case {
        std::function<void()> call;
        const char* text;
    } cases[] = {
        {[&] { fftMag(Vec(8, 1.0), out4); }, "Input and output vectors not equal size in fftMag()"},
        {[&] { fftPower(Vec(8, 1.0), out4); }, "Input and output vectors not equal size in fftMag()"},
        {[&] { fftMag(Vec(9, 1.0), 8, out8); }, "input vector longer than N in fftMag()"},
        {[&] { fftPower(Vec(3, 1.0), 8, out4); }, "output vector not length N in fftMag()"},
        {[&] { fftMag(Vec(6, 1.0), out6); }, "Input vector length not a power of two in fftMag()"},
    };
    for (const auto& c : cases) EXPECT_EQ(errorText(c.call), c.text);
}

// ---------------------------------------------------------------------------------------------
// getSpect

TEST(GetSpect, FrameCountsAndShortInputs) {
    struct Case {
        int n;
        // Frames are 256 samples with a hop of 128, which gives floor((n - 128) / 128) frames. For
        // example, 1000 samples give 872 / 128, or 6 frames.
        int frames;  // -1: raises
        const char* text;
    } cases[] = {
        {384, 2, ""},
        {383, 1, ""},
        {256, 1, ""},
        {1000, 6, ""},
        {128, -1, "Input vector smaller than Overlap in getSpect()\n"},
        {129, -1, "Numerical Recipes run-time error...\nnumrows <=0 in matrix allocation."},
        {255, -1, "Numerical Recipes run-time error...\nnumrows <=0 in matrix allocation."},
    };
    for (const auto& c : cases) {
        // The 1 x 1 output marks an untouched matrix. On success it is replaced by one row per
        // frame with 128 columns, which is half of the 256 bins.
        Mat out(1, 1, -1.0);
        std::string text = errorText([&] { getSpect(Vec(c.n, 0.25), out); });
        if (c.frames < 0) {
            EXPECT_EQ(text, c.text) << c.n;
            EXPECT_EQ(out.nrows, 1) << "output left as it was";
        } else {
            EXPECT_EQ(text, "<no error>") << c.n;
            EXPECT_EQ(out.nrows, c.frames) << c.n;
            EXPECT_EQ(out.ncols, 128) << c.n;
        }
    }
}

TEST(GetSpect, ToneAndWindowMagnitudes) {
    // A tone on bin 20 of the 256-point frames; a constant gives the window's sum at bin 0.
    Mat out;
    getSpect(tone(1024, 20, 256), out);
    // 1024 samples give (1024 - 128) / 128 = 7 frames.
    ASSERT_EQ(out.nrows, 7);
    for (int f = 0; f < out.nrows; ++f) {
        int best = 0;
        for (int b = 1; b < 128; ++b)
            if (out[f][b] > out[f][best]) best = b;
        EXPECT_EQ(best, 20) << f;
    }
    getSpect(Vec(384, 1.0), out);
    double windowSum = 0.0;
    // The window is 0.5 (1 - cos(2 pi (k + 1) / 257)) for k from 0 to 255, and a constant input of
    // 1 makes bin 0 equal to the window's sum.
    for (int k = 0; k < 256; ++k) windowSum += 0.5 * (1 - std::cos(2 * kPi * (k + 1) / 257));
    // This checks frame 1, the second of the two frames that 384 samples give.
    EXPECT_NEAR(out[1][0], windowSum, 1e-9);
}

// ---------------------------------------------------------------------------------------------
// melFilterBank

TEST(MelFilterBank, FrameCountsAtBothRates) {
    // 22050 Hz: frames of 551 samples every 221; 44100 Hz: 1103 every 441.
    struct Case {
        double fs, top;
        int n;
        // At 22050 Hz, 772 samples is 551 + 221, the first length with two frames. 22050 samples
        // give (22050 - 551) / 221 + 1 = 98 frames.
        int frames;  // 0: too short
    } cases[] = {
        {22050, 8000, 550, 0},   {22050, 8000, 551, 1},    {22050, 8000, 771, 1},
        {22050, 8000, 772, 2},   {22050, 8000, 22050, 98}, {44100, 16000, 1102, 0},
        {44100, 16000, 1103, 1}, {44100, 16000, 1543, 1},  {44100, 16000, 1544, 2},
    };
    LumeriseEngine engine;
    for (const auto& c : cases) {
        TraceCapture traces;
        // The output starts at 2 x 2. A signal that is too short must leave it with zero rows,
        // return false and emit one trace line.
        Mat out(2, 2, 0.0), out2;
        // The two false flags turn off normalising and the headset correction, and with the
        // correction off the second output stays empty.
        const bool ok = melFilterBank(engine, tone(c.n, 440, c.fs), c.fs, c.top, false, false, out, out2);
        EXPECT_EQ(ok, c.frames > 0) << c.n;
        EXPECT_EQ(out.nrows, c.frames) << c.n;
        if (c.frames > 0) {
            EXPECT_EQ(out.ncols, 40);
            EXPECT_TRUE(traces.lines.empty());
        } else {
            EXPECT_EQ(traces.lines, std::vector<std::string>{"numFrames<1 in melFilterBank"});
        }
        EXPECT_TRUE(out2.empty()) << "second output only with the headset flag";
    }
}

TEST(MelFilterBank, ToneAtABandCentrePeaksInThatBand) {
    const double fs = 22050, top = 8000;
    // This is the mel scale used to place the band edges.
    auto mel = [](double f) { return 2595 * std::log10(1 + f / 700); };
    auto edge = [&](int k) {
        // The 42 edges, k from 0 to 41, are equally spaced in mel from 300 Hz to top. Band b spans
        // edges b to b + 2, so edge(b + 1) is its centre.
        const double m = mel(300) + k * (mel(top) - mel(300)) / 41;
        return 700 * (std::pow(10, m / 2595) - 1);
    };
    LumeriseEngine engine;
    for (int band : {3, 10, 25, 38}) {
        Mat out, out2;
        ASSERT_TRUE(melFilterBank(engine, tone(4000, edge(band + 1), fs, 0.5), fs, top, false, false, out, out2));
        for (int f = 0; f < out.nrows; ++f) {
            int best = 0;
            for (int k = 1; k < 40; ++k)
                if (out[f][k] > out[f][best]) best = k;
            EXPECT_EQ(best, band) << "frame " << f;
        }
    }
}

TEST(MelFilterBank, NormaliseAndHeadsetCorrection) {
    LumeriseEngine engine;
    // This sets 40 per-band offsets running from -1 to 2.9.
    engine.models.headSetDiff = Vec(40);
    for (int k = 0; k < 40; ++k) engine.models.headSetDiff[k] = 0.1 * k - 1;
    Vec x = tone(3000, 1234, 22050);
    for (int i = 0; i < x.n; ++i) x[i] += 0.01 * std::sin(0.37 * i * i);  // some broadband energy

    Mat plain, unused;
    ASSERT_TRUE(melFilterBank(engine, x, 22050, 8000, false, false, plain, unused));
    Mat norm, corrected;
    // Normalising subtracts each frame's mean over the 40 bands. The headset output then subtracts
    // headSetDiff[k] from the normalised values.
    ASSERT_TRUE(melFilterBank(engine, x, 22050, 8000, true, true, norm, corrected));
    ASSERT_EQ(norm.nrows, plain.nrows);
    ASSERT_EQ(corrected.nrows, plain.nrows);
    ASSERT_EQ(corrected.ncols, 40);
    for (int f = 0; f < plain.nrows; ++f) {
        double mean = 0;
        for (int k = 0; k < 40; ++k) mean += plain[f][k] / 40;
        for (int k = 0; k < 40; ++k) {
            EXPECT_NEAR(norm[f][k], plain[f][k] - mean, 1e-9);
            EXPECT_NEAR(corrected[f][k], norm[f][k] - engine.models.headSetDiff[k], 1e-12);
        }
    }

    // With 39 offsets instead of 40, the call is refused even with normalising off, and both
    // outputs keep their 5.0.
    engine.models.headSetDiff = Vec(39, 0.0);
    Mat out(1, 1, 5.0), out2(1, 1, 5.0);
    EXPECT_EQ(errorText([&] { melFilterBank(engine, x, 22050, 8000, false, true, out, out2); }),
              "Number of filter coefficients in headset correction file is not correct in melFilterBank().");
    EXPECT_EQ(out[0][0], 5.0);
    EXPECT_EQ(out2[0][0], 5.0);
}

TEST(CascadeEnergies, MatchTwoFilterCallsForEveryOrderAndFrameLayout) {
    // The ear filters as trained (orders 11 and 3), a pass-through first filter, two 3-tap
    // filters and a second filter longer than the first: the kept-in-register and the general
    // paths, over several blocks, with a partial last frame and sums that add to what is there.
    const std::vector<double> yb = {0.0541865641, -0.0291100781, -0.0084870938, -0.00851165645,
                                    -0.00834990905, 0.0224529325, -0.0259633851, 0.0162486496,
                                    -0.00240879052, 0.00674613682, -0.00187763777};
    const std::vector<double> ya = {1, -3.47845949, 6.36317778, -8.54751527, 9.47693608, -8.81498681,
                                    6.85401541, -4.39470996, 2.19611685, -0.751043025, 0.13149318};
    const std::vector<double> hb = {0.985001758, -1.97000352, 0.985001758};
    const std::vector<double> ha = {1, -1.96977856, 0.970228476};
    struct Case {
        std::vector<double> b1, a1, b2, a2;
        int n, frameLen, frames;
    };
    const Case cases[] = {
        {yb, ya, hb, ha, 5000, 441, 11},  // 149 samples past the last frame
        {{1}, {1}, hb, ha, 3000, 100, 30},
        {hb, ha, hb, ha, 2500, 300, 8},
        {hb, ha, yb, ya, 2100, 441, 4},
    };
    for (const Case& c : cases) {
        Vec x(c.n);
        for (int i = 0; i < c.n; ++i) x[i] = 0.3 + 0.5 * std::sin(0.05 * i) * std::sin(0.0011 * i * i / 7.0);
        // The mean is passed in, not measured; x is centred on 0.3 by construction.
        const double mean = 0.3;
        Vec centred(c.n), y1(c.n), y2(c.n);
        for (int i = 0; i < c.n; ++i) centred[i] = x[i] - mean;
        filter(vecOf(c.b1), vecOf(c.a1), centred, y1);
        filter(vecOf(c.b2), vecOf(c.a2), y1, y2);

        // The energies start at 1 because cascadeEnergies adds to them instead of overwriting, and
        // the reference sums start at 1 too.
        std::vector<long double> energies(std::size_t(c.frames), 1.0L);
        // The output is filled with 9.0 and must come back as x - mean. This shows it receives the
        // centred input, not either filtered signal.
        Vec got(c.n, 9.0);
        cascadeEnergies(vecOf(c.b1), vecOf(c.a1), vecOf(c.b2), vecOf(c.a2), x.data, c.n, mean,
                        c.frameLen, c.frames, energies.data(), got.data);
        // Only whole frames are summed. For example, 5000 samples hold 11 frames of 441, and the
        // last 149 samples are left out.
        for (int f = 0; f < c.frames; ++f) {
            long double want = 1.0L;
            for (int i = 0; i < c.frameLen; ++i) want += static_cast<long double>(y2[f * c.frameLen + i]) * y2[f * c.frameLen + i];
            EXPECT_NEAR(double(energies[std::size_t(f)]), double(want), 1e-10 * double(want))
                << "orders " << c.b1.size() << "," << c.b2.size() << " frame " << f;
        }
        EXPECT_EQ(toStd(got), toStd(centred)) << "orders " << c.b1.size() << "," << c.b2.size();

        // Without the centred signal only the counted frames are filtered; the sums are the same.
        std::vector<long double> again(std::size_t(c.frames), 1.0L);
        cascadeEnergies(vecOf(c.b1), vecOf(c.a1), vecOf(c.b2), vecOf(c.a2), x.data, c.n, mean,
                        c.frameLen, c.frames, again.data(), nullptr);
        // The sums must match exactly, not just within a tolerance, so skipping the centred output
        // does not change the arithmetic.
        EXPECT_EQ(again, energies);
    }
}

// ---------------------------------------------------------------------------------------------
// equalLoudness

namespace {

// A signal of 441-sample frames, frame i alternating +-amp[i] around a zero mean (the odd last
// sample of each frame is 0), so every frame's RMS is amp[i] * sqrt(440 / 441).
Vec framedSignal(const std::vector<double>& amp, double offset) {
    Vec x(int(amp.size()) * 441);
    for (std::size_t f = 0; f < amp.size(); ++f)
        for (int i = 0; i < 441; ++i)
            x[int(f) * 441 + i] = offset + (i == 440 ? 0.0 : (i % 2 ? -amp[f] : amp[f]));
    return x;
}

LumeriseEngine passThroughEngine() {
    LumeriseEngine e;
    // With every ear coefficient set to 1, the filter cascade passes the centred signal unchanged.
    // The levels then depend only on each frame's RMS.
    e.models.earYB = vecOf({1});
    e.models.earYA = vecOf({1});
    e.models.earBB = vecOf({1});
    e.models.earBA = vecOf({1});
    return e;
}

}  // namespace

TEST(EqualLoudness, LevelsRelativeToThe95thPercentileFrame) {
    // 100 frames with the levels 1..100 in scrambled order: enVal is the 95th smallest.
    std::vector<double> amp(100);
    // 37 shares no factor with 100, so (37 i) % 100 + 1 runs through each value from 1 to 100
    // exactly once.
    for (int i = 0; i < 100; ++i) amp[std::size_t(i)] = double((i * 37) % 100 + 1);
    const double offset = 0.25;  // removed as the mean
    Vec x = framedSignal(amp, offset);
    // 100 frames of 441 samples give 44100 samples.
    ASSERT_EQ(x.n, 44100);

    LumeriseEngine engine = passThroughEngine();
    TraceCapture traces;
    Vec spNorm(x.n), loud;
    equalLoudness(engine, x, spNorm, loud);
    const double rmsScale = std::sqrt(440.0 / 441.0);
    const double enVal = 95 * rmsScale;

    ASSERT_EQ(loud.n, 100);
    // A level is 20 log10 of the frame RMS over enVal, and the common factor sqrt(440 / 441)
    // cancels. For example, amplitude 100 gives about +0.45 dB and amplitude 1 about -39.6 dB.
    for (int i = 0; i < 100; ++i) EXPECT_NEAR(loud[i], 20 * std::log10(amp[std::size_t(i)] / 95), 1e-9) << i;
    // spNorm is the mean-removed input divided by enVal, checked on every 97th sample.
    for (int i = 0; i < x.n; i += 97) EXPECT_NEAR(spNorm[i], (x[i] - offset) / enVal, 1e-12) << i;
    ASSERT_EQ(traces.lines.size(), 1u);
    EXPECT_EQ(traces.lines[0].rfind("enVal: ", 0), 0u);
    // The trace line starts with "enVal: " followed by the value, which is compared here only
    // within 1e-4.
    EXPECT_NEAR(std::stod(traces.lines[0].substr(7)), enVal, 1e-4);

    // Both filters are applied: an overall gain of 2 halves spNorm and leaves the levels.
    engine.models.earYB = vecOf({0.5});
    // The a vectors stay {1}, and filter never divides by a[0], so these two gains multiply to 2.
    engine.models.earBB = vecOf({4});
    Vec spNorm2(x.n), loud2;
    equalLoudness(engine, x, spNorm2, loud2);
    for (int i = 0; i < 100; ++i) EXPECT_NEAR(loud2[i], loud[i], 1e-9);
    // Doubling the filter output doubles every frame RMS and enVal together, so the levels keep
    // their ratios. spNorm halves because its numerator is the unfiltered centred input.
    for (int i = 0; i < x.n; i += 97) EXPECT_NEAR(spNorm2[i], spNorm[i] / 2, 1e-12);
}

TEST(EqualLoudness, ShortSignals) {
    LumeriseEngine engine = passThroughEngine();
    // One frame (plus a partial one): the single frame is the reference.
    Vec one = framedSignal({3}, 0.0);
    // 441 samples of amplitude 3 followed by 159 zeros make one full frame plus a partial frame
    // that is not counted.
    one.resize(600);
    for (int i = 441; i < 600; ++i) one[i] = 0.0;
    Vec spNorm(600), loud;
    equalLoudness(engine, one, spNorm, loud);
    ASSERT_EQ(loud.n, 1);
    EXPECT_NEAR(loud[0], 0.0, 1e-12);
    // The first sample is 3, divided by enVal = 3 sqrt(440 / 441).
    EXPECT_NEAR(spNorm[0], 1 / std::sqrt(440.0 / 441.0), 1e-12);

    // Under one frame: no levels, the mean-removed signal unscaled.
    Vec tiny = vecOf({1, 2, 3});
    Vec spTiny(3, 0.0), loudTiny(5, 1.0);
    // {1, 2, 3} has mean 2, which gives -1, 0, 1. The levels vector shrinks from 5 entries to
    // none.
    equalLoudness(engine, tiny, spTiny, loudTiny);
    EXPECT_EQ(loudTiny.n, 0);
    EXPECT_EQ(toStd(spTiny), (std::vector<double>{-1, 0, 1}));
}

TEST(EqualLoudness, ErrorsLeaveTheOutputs) {
    LumeriseEngine engine = passThroughEngine();
    Vec x = framedSignal({1, 2, 3}, 0.0);
    // spNorm is one sample shorter than x, which is refused before any filtering.
    Vec spShort(x.n - 1, 7.0), loud(2, 7.0);
    EXPECT_EQ(errorText([&] { equalLoudness(engine, x, spShort, loud); }),
              "Output spNorm not allocated in equalLoudness.");
    // earBA now has two entries against earBB's one, so the inner filter call raises its order
    // error, and sp and loud keep their 7s.
    engine.models.earBA = vecOf({1, 0});
    Vec sp(x.n, 7.0);
    EXPECT_EQ(errorText([&] { equalLoudness(engine, x, sp, loud); }), "Order size not equal in filter()");
    EXPECT_EQ(sp[0], 7.0);
    EXPECT_EQ(toStd(loud), (std::vector<double>{7, 7}));
}

// ---------------------------------------------------------------------------------------------
// Small helpers

TEST(FrontEndHelpers, HammingDecimateNextPow2) {
    Vec w(5);
    hamming(w);
    // For length 5, 0.54 - 0.46 cos(2 pi i / 4) gives 0.08, 0.54 and 1 at i = 0, 1 and 2.
    const double expectedW[] = {0.08, 0.54, 1.0, 0.54, 0.08};
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(w[i], expectedW[i], 1e-15) << i;
    Vec w1(1);
    hamming(w1);
    EXPECT_EQ(w1[0], 1.0);

    Vec out;
    // Without the flag, decimate2 keeps samples 0, 2 and 4, so a 5-sample input gives 3 samples.
    decimate2(vecOf({1, 2, 3, 4, 5}), false, out);
    EXPECT_EQ(toStd(out), (std::vector<double>{1, 3, 5}));
    decimate2(vecOf({1, 2, 3, 4, 5, 6}), true, out);
    ASSERT_EQ(out.n, 3);
    EXPECT_NEAR(out[0], 1, 1e-15);
    // With the flag, each kept sample has 0.97 times the previous kept sample subtracted, and the
    // first kept sample has nothing subtracted.
    EXPECT_NEAR(out[1], 3 - 0.97, 1e-15);
    EXPECT_NEAR(out[2], 5 - 0.97 * 3, 1e-15);

    // Bit for bit the filter on every second sample, zeros' signs and a non-finite sample
    // included, and the filter's own answer for inputs too short for it.
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<std::vector<double>> inputs = {
        {0.3, 9, -0.7, 9, 1e-300, 9, -0.0, 9, 0.0, 9, 0.97, 9, 1.0, 9, -2.5e-3, 9, inf, 9, 4, 9, -0.0, 9, 0.1},
        {-0.0, 1, 0.0, 1, -0.0},
        {0.5, 1, 0.25},
        {0.5},
    };
    for (const auto& in : inputs) {
        // Keeping every second sample of a length-L input leaves (L + 1) / 2 samples, for example
        // 12 from 23.
        Vec kept((int(in.size()) + 1) / 2), want(kept.n), got;
        for (int i = 0; i < kept.n; ++i) kept[i] = in[std::size_t(2 * i)];
        filter(vecOf({1.0, -0.97}), vecOf({1.0, 0.0}), kept, want);
        decimate2(vecOf(in), true, got);
        ASSERT_EQ(got.n, want.n);
        for (int i = 0; i < got.n; ++i) {
            // NaN never equals itself, so it is checked with isnan instead of EXPECT_EQ.
            if (std::isnan(want[i])) {
                EXPECT_TRUE(std::isnan(got[i])) << i;
            } else {
                EXPECT_EQ(got[i], want[i]) << i;
                EXPECT_EQ(std::signbit(got[i]), std::signbit(want[i])) << i;
            }
        }
    }

    // Counts of zero or below give 1. 551 and 1103, the mel frame lengths at 22050 and 44100 Hz,
    // round up to 1024 and 2048.
    const std::pair<int, int> pow2[] = {{-3, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 4}, {256, 256}, {551, 1024}, {1103, 2048}};
    for (auto [n, p] : pow2) EXPECT_EQ(nextPow2(n), p) << n;
}
