// Vowel formant tracking: model shape errors, the gender limits, pitch marks, pole estimation,
// the frame prior, the search, and the whole tracker on synthetic vowels of known formants.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine.h"
#include "errors.h"
#include "formants.h"
#include "frontend.h"
#include "klatt_vowel.h"
#include "synth_vowel.h"

using namespace lumerise;
using namespace lumerise::testing;

namespace {

std::string errorText(const std::function<void()>& f) {
    try {
        f();
    } catch (const EngineError& e) {
        return e.what();
    }
    return "";
}

// An engine whose vowel discriminants never decide for a frame of equal filter values (every
// pairing scores exactly 0), so the prior is the last reference vowel.
LumeriseEngine makeEngine(bool male) {
    LumeriseEngine e;
    e.maleModels = male;
    e.sampleRate = 44100.0;
    e.models.vowelDiscK = Mat(100, 40);
    for (int r = 0; r < 100; ++r)
        for (int l = 0; l < 40; ++l) e.models.vowelDiscK[r][l] = l % 2 ? 1.0 : -1.0;
    e.models.vowelDiscVar = Mat(100, 40, 1.0);
    e.models.vowelDiscMean = Mat(100, 40, 0.0);
    return e;
}

// Reference vowels: row k is (300 + 50k, 900 + 150k); the last is a neutral vowel.
IMat makeRefs(bool male) {
    IMat r(10, 2);
    for (int k = 0; k < 10; ++k) {
        r[k][0] = 300 + 50 * k;
        r[k][1] = 900 + 150 * k;
    }
    r[9][0] = male ? 500 : 580;
    r[9][1] = male ? 1500 : 1800;
    return r;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

double rowMedian(const Mat& m, int r) { return median(std::vector<double>(m[r], m[r] + m.ncols)); }

// What the phoneme driver hands the tracker for a recording: the half-rate signal, candidate
// matrices with the true lag in row 0, and boundaries.
struct Utterance {
    Vec word, half;
    Mat costs;
    IMat lags;
};

Utterance utterance(const Vec& word, double f0) {
    Utterance u;
    u.word = word;
    u.half = Vec((word.n + 1) / 2);
    for (int i = 0; i < u.half.n; ++i) u.half[i] = word[2 * i];
    const int frames = u.half.n / 44;
    u.costs = Mat(3, frames);
    u.lags = IMat(3, frames);
    const int lag = int(std::floor(11025.0 / f0 + 0.5));
    for (int t = 0; t < frames; ++t) {
        u.costs[0][t] = 0.05;
        u.costs[1][t] = 0.4;
        u.costs[2][t] = 0.6;
        u.lags[0][t] = lag;
        u.lags[1][t] = 2 * lag;
        u.lags[2][t] = lag / 2;
    }
    return u;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

TEST(Formants, ModelShapeAndArgumentErrors) {
    LumeriseEngine good = makeEngine(true);
    LumeriseEngine shortVar = makeEngine(true);
    shortVar.models.vowelDiscVar = Mat(99, 40, 1.0);
    LumeriseEngine narrowK = makeEngine(true);
    narrowK.models.vowelDiscK = Mat(100, 39, 0.0);
    const Mat frames(3, 40, 1.0);
    const IMat refs = makeRefs(true);
    const IMat nineRefs(9, 2, 500);
    IMat prior;

    Mat f(8, 5, 1000.0), r(8, 5, 0.9), f3rows(3, 5, 1000.0), r3rows(3, 5, 0.9);
    Mat f2rows(2, 2, 1000.0), r2rows(2, 2, 0.9);
    IVec starts5(5), stops5(5);
    for (int i = 0; i < 5; ++i) {
        starts5[i] = 1 + 100 * i;
        stops5[i] = 221 + 100 * i;
    }
    const IVec starts2(2, 1), stops2(2, 221);
    Mat raw, out35(3, 5), out25(2, 5), out22(3, 2);
    CandidateSets sets;
    buildCandidateSets(f, r, f, r, sets);
    TrajPass pass;
    FormantSearch bad = formantSearch(true, 0);
    bad.searchNum = 4;
    Mat posMel4(2, 4);
    IVec stops1(1);
    Mat a, b, c, d;

    const struct {
        const char* name;
        std::function<void()> call;
        const char* text;
    } cases[] = {
        {"refs of 9 rows", [&] { framePriorFormants(good, frames, nineRefs, prior); },
         "loaded file 'formants' not correct size in voicedMelClasAll()"},
        {"variances of 99 rows", [&] { framePriorFormants(shortVar, frames, refs, prior); },
         "loaded file 'varMat' not correct size in voicedMelClasAll()"},
        {"weights narrower than the frames", [&] { framePriorFormants(narrowK, frames, refs, prior); },
         "loaded file 'varMat' not correct size in voicedMelClasAll()"},
        {"stopPoints not one per start",
         [&] { lpcMulPoles(Vec(300, 1.0), 11025.0, 13, 15, starts5, a, b, c, d, stops1); },
         "Output vector stopPoints not allocated in lpcMulPoles."},
        {"posMel not one column per start",
         [&] { matchUp(IMat(1, 2, 500), starts5, stops5, posMel4); },
         "Output matrix posMel not allocated memory in matchUp()"},
        {"three candidate rows",
         [&] { viterbiTrajVowel(f3rows, r3rows, true, f3rows, r3rows, prior, starts5, stops5, raw, out35); },
         "Too few formants in viterbiTrajVowel()"},
        {"two frames, two candidate rows",
         [&] { viterbiTrajVowel(f2rows, r2rows, true, f2rows, r2rows, prior, starts2, stops2, raw, out22); },
         "numF<=2 and numP<3 in viterbiTrajVowel(). Cannot continue..."},
        {"formTrajOut of two rows",
         [&] { viterbiTrajVowel(f, r, true, f, r, IMat(1, 2, 500), starts5, stops5, raw, out25); },
         "Incorrect size for formTrajOut in viterniTrajVowel()"},
        {"direction 2",
         [&] { findTraj(sets, Vec(5, 1500.0), formantSearch(true, 0), 0, 2, 500.0, pass); },
         "anchorForBack incorrect value in findTraj()"},
        {"four candidates searched",
         [&] { findTraj(sets, Vec(5, 1500.0), bad, 0, 0, 500.0, pass); },
         "Incorrect value for FSearchNum in findTraj()"},
        {"formant index 3", [&] { BandwidthPen(0.9, 3); }, "currentF incorrect value in BandwidthPen()"},
    };
    for (const auto& c : cases) EXPECT_EQ(errorText(c.call), c.text) << c.name;
}

TEST(Formants, GenderLimits) {
    struct Row {
        bool male;
        GenderLimits want;
    };
    const Row rows[] = {
        {false, {120, 1050, 480, 3100, 1440, 3960, 2700, 2340, 2400, 2520, 120, 1000, 480, 3100, 1800, 11, 13}},
        {true, {200, 850, 400, 2600, 1200, 3300, 2200, 1950, 2000, 2100, 200, 850, 400, 2600, 1500, 13, 15}},
    };
    for (const Row& r : rows) {
        const GenderLimits& g = genderLimits(r.male);
        const double got[] = {g.f1Lo,      g.f1Hi,     g.f2Lo,      g.f2Hi,    g.f3Lo,
                              g.f3Hi,      g.f3Expected, g.f2Strict, g.f2Soft1, g.f2Soft2,
                              g.f1ClampLo, g.f1ClampHi, g.f2ClampLo, g.f2ClampHi, g.f2Default};
        const GenderLimits& w = r.want;
        const double want[] = {w.f1Lo,      w.f1Hi,     w.f2Lo,      w.f2Hi,    w.f3Lo,
                               w.f3Hi,      w.f3Expected, w.f2Strict, w.f2Soft1, w.f2Soft2,
                               w.f1ClampLo, w.f1ClampHi, w.f2ClampLo, w.f2ClampHi, w.f2Default};
        for (std::size_t i = 0; i < std::size(got); ++i) EXPECT_EQ(got[i], want[i]) << r.male << " " << i;
        EXPECT_EQ(g.order1, w.order1);
        EXPECT_EQ(g.order2, w.order2);
    }
    // Softening: a male F2 of 2600 goes to 2300 and then a third of the way down to 2100.
    EXPECT_DOUBLE_EQ(softenF2(2600.0, genderLimits(true)), 2300.0 - 200.0 / 3.0);
    EXPECT_DOUBLE_EQ(softenF2(2050.0, genderLimits(true)), 2025.0);
    EXPECT_DOUBLE_EQ(softenF2(1990.0, genderLimits(true)), 1990.0);
}

TEST(Formants, SyntheticVowelsTrackedNearTruth) {
    struct Case {
        const char* name;
        bool male;
        double f0;
        const std::vector<KlattFormant>* formants;
    };
    const Case cases[] = {
        {"i male", true, 120, &kKlattIMale},     {"a male", true, 120, &kKlattAMale},
        {"u male", true, 120, &kKlattUMale},     {"i female", false, 210, &kKlattIFemale},
        {"a female", false, 210, &kKlattAFemale}, {"u female", false, 210, &kKlattUFemale},
    };
    for (const Case& c : cases) {
        KlattVowel k;
        k.f0 = c.f0;
        k.formants = *c.formants;
        const Utterance u = utterance(klattVowel(k), c.f0);
        const LumeriseEngine e = makeEngine(c.male);
        const IVec codes(1, 5);
        IVec bounds(2);
        bounds[0] = 221;
        bounds[1] = u.half.n - 221;
        MatArray tracks;
        IVec counts;
        Vec pitch;
        trackVowelFormants(e, u.word, u.half, codes, u.costs, u.lags, makeRefs(c.male), bounds,
                           tracks, counts, pitch);
        ASSERT_EQ(tracks.count(), 1) << c.name;
        ASSERT_EQ(counts.n, 1);
        EXPECT_EQ(counts[0], tracks[0].ncols);
        EXPECT_GT(counts[0], 20) << c.name;  // one column per pitch period
        const double f1 = rowMedian(tracks[0], 0), f2 = rowMedian(tracks[0], 1);
        const double e1 = (f1 - (*c.formants)[0].hz) / (*c.formants)[0].hz;
        const double e2 = (f2 - (*c.formants)[1].hz) / (*c.formants)[1].hz;
        std::printf("[ formants ] %-9s F1 %6.0f (%+5.1f %%)  F2 %6.0f (%+5.1f %%)\n", c.name, f1,
                    100 * e1, f2, 100 * e2);
        EXPECT_LT(std::fabs(e1), 0.15) << c.name << " F1 " << f1;
        EXPECT_LT(std::fabs(e2), 0.15) << c.name << " F2 " << f2;
        EXPECT_EQ(pitch.n, (bounds[1] + 43) / 44);
    }
}

TEST(Formants, TwoVowelsOfOneRunAreSplitAndSeparateRunsKeptApart) {
    // /a/ gliding into /i/ over 80 ms around 0.3 s.
    KlattVowel k;
    k.seconds = 0.6;
    k.formants = kKlattAMale;
    k.target = kKlattIMale;
    k.glideStart = 0.26;
    k.glideEnd = 0.34;
    const Utterance u = utterance(klattVowel(k), 120);
    const int join = int(0.3 * 22050);
    const int end = u.half.n - 221;
    const LumeriseEngine e = makeEngine(true);
    struct Case {
        const char* name;
        std::vector<int> codes, bounds;
    };
    const Case cases[] = {
        {"one run", {6, 1}, {221, join, end}},
        {"two runs", {6, -13, 1}, {221, join - 440, join + 440, end}},
    };
    for (const Case& c : cases) {
        MatArray tracks;
        IVec counts;
        Vec pitch;
        trackVowelFormants(e, u.word, u.half, IVec(c.codes.data(), int(c.codes.size())), u.costs,
                           u.lags, makeRefs(true), IVec(c.bounds.data(), int(c.bounds.size())),
                           tracks, counts, pitch);
        ASSERT_EQ(tracks.count(), 2) << c.name;
        const std::vector<KlattFormant>* truth[] = {&kKlattAMale, &kKlattIMale};
        for (int v = 0; v < 2; ++v) {
            EXPECT_EQ(counts[v], tracks[v].ncols);
            EXPECT_GT(counts[v], 10) << c.name << " vowel " << v;
            for (int f = 0; f < 2; ++f) {
                const double want = (*truth[v])[f].hz, got = rowMedian(tracks[v], f);
                EXPECT_NEAR(got, want, 0.15 * want) << c.name << " vowel " << v << " F" << f + 1;
            }
        }
        // The pitch track of the same runs: 11025 / 92 Hz in the middle of the vowels.
        EXPECT_NEAR(pitch[join / 44 / 2], 11025.0 / 92, 1.0) << c.name;
    }
}

TEST(Formants, RunsTooShortToAnalyse) {
    KlattVowel k;
    k.formants = kKlattAMale;
    const Utterance u = utterance(klattVowel(k), 120);
    const LumeriseEngine e = makeEngine(true);
    std::vector<Mat> tracks;

    // 3 real-time frames: 66 samples at 11025 Hz, analysed as one window and taken as it is.
    const IVec shortRun = IVec(std::vector<int>{2200, 2332}.data(), 2);
    trackVowelRun(e, u.word, u.half, u.lags, makeRefs(true), shortRun, 0, 1, tracks);
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0].nrows, 2);
    EXPECT_EQ(tracks[0].ncols, 1);
    EXPECT_TRUE(std::isfinite(tracks[0][0][0]) && std::isfinite(tracks[0][1][0]));

    // A run beyond the last candidate frame has no lags to place pitch marks with; one whose
    // boundaries lie outside the signal has no samples.
    const IMat fewFrames(3, 10, 92);
    const IVec late = IVec(std::vector<int>{2200, 4400}.data(), 2);
    EXPECT_EQ(errorText([&] { trackVowelRun(e, u.word, u.half, fewFrames, makeRefs(true), late, 0, 1, tracks); }),
              kShortRunText);
    const IMat manyFrames(3, 100000, 92);
    const IVec outside = IVec(std::vector<int>{u.half.n + 100, u.half.n + 2000}.data(), 2);
    EXPECT_EQ(errorText([&] { trackVowelRun(e, u.word, u.half, manyFrames, makeRefs(true), outside, 0, 1, tracks); }),
              kShortRunText);
    EXPECT_EQ(tracks.size(), 1u);
}

TEST(Formants, PitchMarksFollowThePeriods) {
    KlattVowel k;
    k.formants = kKlattUMale;
    const Vec full = klattVowel(k);
    Vec quarter(full.n / 4);
    for (int i = 0; i < quarter.n; ++i) quarter[i] = full[4 * i];
    const IVec lags(quarter.n / 110 + 1, 92);
    IVec marks;
    pitchMarks(quarter, lags, marks);
    ASSERT_GT(marks.n, 30);
    EXPECT_EQ(marks[0], 1);
    EXPECT_LE(marks[1], int(std::floor(1.5 * 92 + 0.5)) + 1);
    for (int i = 2; i < marks.n; ++i) EXPECT_NEAR(marks[i] - marks[i - 1], 91.875, 3.0) << i;
    // The list ends where the next period would reach past the signal.
    EXPECT_GT(marks[marks.n - 1] + int(std::floor(1.1 * 92 + 0.5)), quarter.n);
}

TEST(Formants, WindowsOfThePoleAnalysis) {
    struct Case {
        const char* name;
        int length;
        std::vector<int> starts;
        std::vector<int> stops;
        int windows;
    };
    const Case cases[] = {
        // A window reaches the first later start at least 221 samples on; the last window,
        // starting on the final sample, is empty and dropped.
        {"windowed", 1000, {1, 100, 250, 400, 1000}, {250, 400, 1000, 1000, 1000}, 4},
        {"short signal", 150, {1, 50, 100}, {150, 0, 0}, 1},
    };
    for (const Case& c : cases) {
        Vec s(c.length);
        for (int i = 0; i < s.n; ++i) s[i] = std::sin(0.3 * i) + 0.5 * std::sin(1.1 * i);
        const IVec starts(c.starts.data(), int(c.starts.size()));
        IVec stops(starts.n, 0);
        Mat f1, r1, f2, r2;
        lpcMulPoles(s, 11025.0, 11, 13, starts, f1, r1, f2, r2, stops);
        EXPECT_EQ(f1.nrows, c.windows) << c.name;
        EXPECT_EQ(f1.ncols, 7) << c.name;
        EXPECT_EQ(r2.nrows, c.windows) << c.name;
        EXPECT_EQ(std::vector<int>(stops.begin(), stops.end()), c.stops) << c.name;
    }
}

TEST(Formants, PolesNearTheTrueFormants) {
    struct Case {
        const char* name;
        const std::vector<KlattFormant>* formants;
    };
    const Case cases[] = {{"a", &kKlattAMale}, {"i", &kKlattIMale}, {"u", &kKlattUMale}};
    for (const Case& c : cases) {
        KlattVowel k;
        k.formants = *c.formants;
        const Vec full = klattVowel(k);
        Vec quarter(full.n / 4);
        for (int i = 0; i < quarter.n; ++i) quarter[i] = full[4 * i];
        const IVec lags(quarter.n / 110 + 1, 92);
        IVec marks;
        pitchMarks(quarter, lags, marks);
        IVec stops(marks.n);
        Mat f1, r1, f2, r2;
        lpcMulPoles(quarter, 11025.0, 13, 15, marks, f1, r1, f2, r2, stops);
        ASSERT_GT(f1.nrows, 20);
        // Per formant, the nearest pole of each window at either order.
        for (int f = 0; f < 2; ++f) {
            const double want = (*c.formants)[f].hz;
            std::vector<double> nearest;
            for (int w = 0; w < f1.nrows; ++w) {
                double best = 1e9;
                for (int j = 0; j < f1.ncols; ++j)
                    for (const Mat* m : {&f1, &f2})
                        if (std::fabs((*m)[w][j] - want) < std::fabs(best - want)) best = (*m)[w][j];
                nearest.push_back(best);
            }
            EXPECT_NEAR(median(nearest), want, 0.1 * want) << c.name << " F" << f + 1;
        }
    }
}

TEST(Formants, LowestPoleBelow150HzIsDropped) {
    // The impulse response of a fourth-order all-pole filter: linear prediction of order 4
    // recovers its poles.
    for (double low : {120.0, 160.0}) {
        const double rate = 11025.0, pi = 3.14159265358979323846;
        const double poles[2][2] = {{low, 0.9}, {1000.0, 0.9}};
        Vec a(5, 0.0);  // 1 + a1 z^-1 + ... as the product of two sections
        a[0] = 1.0;
        double sec[2][3];
        for (int k = 0; k < 2; ++k) {
            sec[k][0] = 1.0;
            sec[k][1] = -2.0 * poles[k][1] * std::cos(2.0 * pi * poles[k][0] / rate);
            sec[k][2] = poles[k][1] * poles[k][1];
        }
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) a[i + j] += (i + j == 0 ? 0.0 : sec[0][i] * sec[1][j]);
        std::vector<float> x(3000, 0.0f);
        for (int n = 0; n < 3000; ++n) {
            double v = n == 0 ? 1.0 : 0.0;
            for (int k = 1; k <= 4 && k <= n; ++k) v -= a[k] * x[std::size_t(n - k)];
            x[std::size_t(n)] = float(v);
        }
        Vec freqs, radii;
        polesToFormants(x.data(), 3000, 4, rate, freqs, radii);
        if (low < 150.0) {
            ASSERT_EQ(freqs.n, 1) << low;
            EXPECT_NEAR(freqs[0], 1000.0, 5.0);
            EXPECT_NEAR(radii[0], 0.9, 0.01);
        } else {
            ASSERT_EQ(freqs.n, 2) << low;
            EXPECT_NEAR(freqs[0], low, 5.0);
            EXPECT_NEAR(freqs[1], 1000.0, 5.0);
        }
    }
    // A silent window has no poles.
    Vec freqs(3), radii(3);
    const std::vector<float> silence(300, 0.0f);
    polesToFormants(silence.data(), 300, 13, 11025.0, freqs, radii);
    EXPECT_EQ(freqs.n, 0);
    EXPECT_EQ(radii.n, 0);
}

TEST(Formants, FramePriorIsTheVowelWinningMostPairings) {
    const IMat refs = makeRefs(true);
    const Mat frames(2, 40, 1.0);
    for (int w = 0; w < 10; ++w) {
        LumeriseEngine e = makeEngine(true);
        // Row 10 i + j (i > j) is positive when vowel j beats vowel i; vowel w beats everyone,
        // otherwise the lower vowel wins.
        for (int i = 0; i < 10; ++i)
            for (int j = 0; j < i; ++j)
                for (int l = 0; l < 40; ++l) e.models.vowelDiscK[10 * i + j][l] = i == w ? -1.0 : 1.0;
        IMat prior;
        framePriorFormants(e, frames, refs, prior);
        ASSERT_EQ(prior.nrows, 2);
        EXPECT_EQ(prior[1][0], refs[w][0]) << w;
        EXPECT_EQ(prior[1][1], refs[w][1]) << w;
    }
    // Every pairing undecided: the last vowel wins the tie. No frames: the default prior.
    IMat prior;
    framePriorFormants(makeEngine(true), frames, refs, prior);
    EXPECT_EQ(prior[0][0], refs[9][0]);
    framePriorFormants(makeEngine(true), Mat(), refs, prior);
    ASSERT_EQ(prior.nrows, 1);
    EXPECT_EQ(prior[0][0], 600);
    EXPECT_EQ(prior[0][1], 1700);
}

TEST(Formants, MatchUpTakesTheNearestMelFrame) {
    // Mel frames lie at 248, 358, 469, 579 ... samples of the 11025 Hz signal.
    IMat prior(3, 2);
    for (int k = 0; k < 3; ++k) {
        prior[k][0] = 100 * (k + 1);
        prior[k][1] = 1000 * (k + 1);
    }
    const std::vector<int> s = {1, 300, 400, 248}, e = {221, 420, 600, 358};
    Mat posMel(2, 4);
    matchUp(prior, IVec(s.data(), 4), IVec(e.data(), 4), posMel);
    const double want0[] = {100, 200, 300, 100};  // the last centre (303) ties: the first wins
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(posMel[0][i], want0[i]) << i;
        EXPECT_EQ(posMel[1][i], 10 * want0[i]) << i;
    }
    // With more than 6 mel frames the prior is smoothed over time; with 6 it is not.
    for (int rows : {6, 8}) {
        IMat step(rows, 2);
        for (int k = 0; k < rows; ++k) {
            step[k][0] = k < 4 ? 100 : 900;
            step[k][1] = 1500;
        }
        const std::vector<int> s1 = {500}, e1 = {658};  // centre 579: mel frame 3
        Mat pm(2, 1);
        matchUp(step, IVec(s1.data(), 1), IVec(e1.data(), 1), pm);
        if (rows == 6)
            EXPECT_EQ(pm[0][0], 100);
        else
            EXPECT_TRUE(pm[0][0] > 150 && pm[0][0] < 850) << pm[0][0];
        EXPECT_NEAR(pm[1][0], 1500, 1e-6);
    }
}

TEST(Formants, CostTerms) {
    const FormantSearch f1 = formantSearch(true, 0), f2 = formantSearch(true, 1), f3 = formantSearch(true, 2);
    struct Case {
        double f;
        int formant;
        const FormantSearch* s;
        double priorF2;
        double cost;
    };
    const Case cases[] = {
        {500, 0, &f1, 1500, 0},
        {900, 0, &f1, 1500, 10000000},                      // outside 200..850
        {1000, 1, &f2, 1500, 50},                           // 0.1 x 500 from the prior
        {1000, 1, &f2, 1100, 10},                           // a back vowel's prior
        {2000, 1, &f2, 1500, 50 + (500 - 300) * 5},         // above the strict level 1950
        {1500, 1, &f2, 2000, 50 + (500 - 200) * 50},        // the prior above it
        {2700, 2, &f3, 1500, 0.2 * 500},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(formantPriorCost(c.f, c.formant, c.s->lo, c.s->hi, c.s->expected, c.priorF2, c.s->strict),
                    c.cost, 1e-9)
            << c.f << " F" << c.formant + 1;
    EXPECT_EQ(BandwidthPen(0.39, 0), 10000000);
    EXPECT_EQ(BandwidthPen(0.95, 1), 0);
    EXPECT_NEAR(BandwidthPen(0.8, 1), 3000, 1e-6);  // a broad F2 pole
    EXPECT_NEAR(BandwidthPen(0.9, 2), 60, 1e-9);
    EXPECT_EQ(BandwidthPen(0.3, 2), 10000000);
}

TEST(Formants, CandidateSetsKeepStrongPolesAscending) {
    // One frame: first order 700/0.7, 900/0.7, 1100/0.7, 1300/0.7, 1500/0.99 (not among the
    // four lowest); second order 2000/0.8, 600/0.76, 800/0.75.
    const double f1v[] = {700, 900, 1100, 1300, 1500}, r1v[] = {0.7, 0.7, 0.7, 0.7, 0.99};
    const double f2v[] = {2000, 600, 800}, r2v[] = {0.8, 0.76, 0.75};
    const Mat f1(5, 1, f1v), r1(5, 1, r1v), f2(3, 1, f2v), r2(3, 1, r2v);
    CandidateSets s;
    buildCandidateSets(f1, r1, f2, r2, s);
    ASSERT_EQ(s.freq1.nrows, 4);
    const double want1[] = {700, 1300, 0, 0}, want2[] = {600, 2000, 0, 0};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(s.freq1[k][0], want1[k]) << k;
        EXPECT_EQ(s.freq2[k][0], want2[k]) << k;
    }
    EXPECT_EQ(s.rad2[1][0], 0.8);
}

TEST(Formants, SearchHoldsThroughAnUnusableFrame) {
    // F1 at 500 Hz in every frame but the fifth, where only a weak pole and a far one exist.
    const int n = 9;
    CandidateSets s;
    s.freq1 = Mat(4, n, 0.0);
    s.rad1 = Mat(4, n, 0.0);
    s.freq2 = Mat(4, n, 0.0);
    s.rad2 = Mat(4, n, 0.0);
    for (int t = 0; t < n; ++t) {
        s.freq1[0][t] = 500;
        s.rad1[0][t] = 0.95;
        s.freq1[1][t] = 1500;
        s.rad1[1][t] = 0.95;
    }
    s.freq1[0][4] = 300;
    s.rad1[0][4] = 0.3;
    s.freq1[1][4] = 800;
    TrajPass p;
    findTraj(s, Vec(n, 1500.0), formantSearch(true, 0), 0, 0, 500.0, p);
    for (int t = 0; t < n; ++t) EXPECT_EQ(p.freq[t], 500) << t;
    EXPECT_EQ(p.set[4], 0);  // the hold
    EXPECT_EQ(p.set[3], 1);
    // The chosen poles are taken out of the set; the unused ones stay.
    EXPECT_EQ(s.freq1[0][3], 0);
    EXPECT_EQ(s.freq1[1][4], 800);
    EXPECT_EQ(s.freq1[1][3], 1500);
}

TEST(Formants, TwinOfTheFirstFormantIsNeverTheSecond) {
    // A male /i/: both prediction orders find F1 near 430 Hz (the twins lie a few Hz apart,
    // either above or below each other) and F2 near 2000 Hz, while the prior lies below the
    // strict level (a vowel classifier that misjudged the speaker). Once F1 takes one twin, the
    // other is the same resonance, and F2 must be the pole above it, whichever twin F1 took.
    for (const double twinShift : {-12.0, 6.0, 15.0}) {
        const int n = 40;  // long enough for the prior's cost to outweigh a jump
        Mat f1(5, n), r1(5, n, 0.95), f2(5, n), r2(5, n, 0.95);
        for (int t = 0; t < n; ++t) {
            const double wobble = 8.0 * ((t * 7) % 5 - 2);  // frame-to-frame measurement noise
            const double a[5] = {430 + wobble, 2000 - wobble, 2600, 3300, 3900};
            const double b[5] = {430 + wobble + twinShift, 2030, 2640, 3350, 3950};
            for (int k = 0; k < 5; ++k) {
                f1[k][t] = a[k];
                f2[k][t] = b[k];
            }
        }
        std::vector<int> s, e;
        for (int t = 0; t < n; ++t) {
            s.push_back(1 + 92 * t);
            e.push_back(221 + 92 * t);
        }
        IMat prior(1, 2);
        prior[0][0] = 500;
        prior[0][1] = 1500;
        Mat raw, out(3, n);
        viterbiTrajVowel(f1, r1, true, f2, r2, prior, IVec(s.data(), n), IVec(e.data(), n), raw,
                         out);
        for (int t = 0; t < n; ++t) {
            EXPECT_LT(raw[0][t], 480) << "shift " << twinShift << " frame " << t;
            EXPECT_GT(raw[1][t], 1900) << "shift " << twinShift << " frame " << t;
        }
        EXPECT_NEAR(rowMedian(out, 1), 2000, 60) << "shift " << twinShift;
    }
}

TEST(Formants, SecondFormantNeverStartsOnTheFirst) {
    // A male vowel whose F2 pole is too weak for the first-order set in its first frames (the
    // set holds F1 and then only poles above the F2 range), as at the release of a consonant.
    // F2 starts from the neutral value, not from the lowest pole, which F1 has taken.
    const int n = 40;
    Mat f1(5, n), r1(5, n, 0.95), f2(5, n), r2(5, n, 0.95);
    for (int t = 0; t < n; ++t) {
        const bool onset = t < 5;
        const double a[5] = {500, onset ? 2800.0 : 1500.0, onset ? 3300.0 : 2500.0, 3900, 4300};
        const double b[5] = {505, onset ? 2850.0 : 1520.0, onset ? 3350.0 : 2550.0, 3950, 4350};
        for (int k = 0; k < 5; ++k) {
            f1[k][t] = a[k];
            f2[k][t] = b[k];
        }
    }
    std::vector<int> s, e;
    for (int t = 0; t < n; ++t) {
        s.push_back(1 + 92 * t);
        e.push_back(221 + 92 * t);
    }
    IMat prior(1, 2);
    prior[0][0] = 500;
    prior[0][1] = 1500;
    Mat raw, out(3, n);
    viterbiTrajVowel(f1, r1, true, f2, r2, prior, IVec(s.data(), n), IVec(e.data(), n), raw, out);
    for (int t = 5; t < n; ++t) EXPECT_NEAR(raw[1][t], 1500, 30) << "frame " << t;
}

TEST(Formants, ShortTracksShrinkTowardsTheirMean) {
    // Three frames: no edge jump reaches the thresholds, so only the shrinking acts on F1.
    const double f1v[] = {300, 300, 330, 1500, 1500, 1500, 2500, 2500, 2500, 3500, 3500, 3500};
    const Mat f(4, 3, f1v), r(4, 3, 0.9);
    const std::vector<int> s = {1, 100, 200}, e = {221, 321, 421};
    Mat raw, out(3, 3);
    viterbiTrajVowel(f, r, true, f, r, IMat(1, 2, 500), IVec(s.data(), 3), IVec(e.data(), 3), raw, out);
    EXPECT_NEAR(out[0][0], 300 / 3.0 + 2.0 / 3 * 310, 1e-9);
    EXPECT_NEAR(out[0][2], 330 / 3.0 + 2.0 / 3 * 310, 1e-9);
    EXPECT_NEAR(out[1][1], 1500, 1e-9);
    EXPECT_NEAR(out[2][1], 2500, 1e-9);
    EXPECT_EQ(raw[0][2], 330);

    // Two frames: the first three candidate rows as they are.
    const Mat f2 = Mat(4, 2, f1v);
    Mat out2(3, 2);
    viterbiTrajVowel(f2, Mat(4, 2, 0.9), true, f2, Mat(4, 2, 0.9), IMat(1, 2, 500), IVec(2, 1),
                     IVec(2, 221), raw, out2);
    for (int r2 = 0; r2 < 3; ++r2)
        for (int t = 0; t < 2; ++t) EXPECT_EQ(out2[r2][t], f2[r2][t]);
}

// ---------------------------------------------------------------------------------------------
// The trained models

// The ten reference vowels of a man and a woman (F1, F2, F3 in Hz), steady synthetic vowels at
// three pitches each, tracked with the committed models' vowel prior and reference formants as
// a learner's recording reaches the tracker: peak-normalised and high-passed with the models'
// filter. The prior named the /iː/ of both as /u/, whereupon F2 fell onto a broad pole near F1
// (600-900 Hz); the man's /ɔ/ lost F2 to a broad pole between F2 and F3 (1700 Hz) although the
// prior named it right.
TEST(Formants, ReferenceVowelsF2WithTheTrainedModels) {
    const double male[10][3] = {{342, 2322, 3000}, {427, 2034, 2684}, {580, 1799, 2605},
                                {588, 1952, 2601}, {623, 1200, 2550}, {768, 1333, 2522},
                                {652, 997, 2538},  {469, 1122, 2434}, {378, 997, 2343},
                                {474, 1379, 1710}};
    const double female[10][3] = {{437, 2761, 3372}, {483, 2365, 3053}, {731, 2058, 2979},
                                  {669, 2349, 2972}, {753, 1426, 2933}, {936, 1551, 2815},
                                  {781, 1136, 2824}, {519, 1225, 2827}, {459, 1105, 2735},
                                  {523, 1588, 1929}};
    for (const bool isMale : {true, false}) {
        LumeriseEngine e;
        ASSERT_TRUE(e.LoadModels(VARNOLT_COMMITTED_MODELS, isMale, isMale ? "Torvin" : "Lessa"))
            << e.lastError;
        const std::vector<double> pitches =
            isMale ? std::vector<double>{100, 120, 140} : std::vector<double>{180, 210, 240};
        for (int v = 0; v < 10; ++v) {
            const double* fm = isMale ? male[v] : female[v];
            std::vector<double> f2;
            for (const double f0 : pitches) {
                synth::VowelSpec shape;
                shape.formants = {
                    {fm[0], 80}, {fm[1], 100}, {fm[2], 160}, {isMale ? 3500.0 : 4200.0, 250}};
                shape.f0Start = shape.f0End = f0;
                shape.voiced = 0.4;
                shape.lead = shape.tail = 0.05;
                shape.jitter = 0.005;
                shape.shimmer = 0.03;
                shape.noise = 6.0;
                shape.seed = uint32_t(100 * (v + 1) + int(f0));
                const std::vector<int16_t> pcm = synth::synthVowel(shape);
                Vec x(int(pcm.size()));
                double peak = 0.0;
                for (int i = 0; i < x.n; ++i) {
                    x[i] = pcm[std::size_t(i)];
                    peak = std::max(peak, std::fabs(x[i]));
                }
                for (int i = 0; i < x.n; ++i) x[i] /= peak;
                Vec h(x.n);
                filter(e.models.hpfNum, e.models.hpfDen, x, h);
                const Utterance u = utterance(h, f0);
                // The voiced part, in half-rate samples, 10 ms inside its fades.
                IVec bounds(2);
                bounds[0] = int(shape.lead * 22050.0) + 221;
                bounds[1] = int((shape.lead + shape.voiced) * 22050.0) - 221;
                MatArray tracks;
                IVec counts;
                Vec pitch;
                trackVowelFormants(e, u.word, u.half, IVec(1, v + 1), u.costs, u.lags,
                                   e.models.formants, bounds, tracks, counts, pitch);
                ASSERT_EQ(tracks.count(), 1);
                f2.push_back(rowMedian(tracks[0], 1));
            }
            // A woman's /ɝ/ has F3 only 340 Hz above F2: at her prediction orders the two
            // resonances often come out as one pole between them, so it gets more room.
            const double room = !isMale && v == 9 ? 0.15 : 0.1;
            EXPECT_NEAR(median(f2), fm[1], room * fm[1])
                << (isMale ? "male" : "female") << " vowel " << v + 1;
        }
    }
}
