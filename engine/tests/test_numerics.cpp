// Sorting, selection, LU solving, polynomial roots, linear prediction and the median.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "testutil.h"
#include "errors.h"
#include "numerics.h"

using namespace lumerise;

namespace {

std::vector<double> toStd(const Vec& v) { return std::vector<double>(v.begin(), v.end()); }

// Deterministic pseudo-random values with many repeats, so partitions meet equal keys.
std::vector<double> scrambled(int n, int distinct) {
    std::vector<double> v(static_cast<std::size_t>(n));
    unsigned s = 12345;
    for (auto& x : v) {
        s = s * 1103515245u + 12345u;
        x = double((s >> 8) % unsigned(distinct)) - distinct / 2;
    }
    return v;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Sorting

TEST(Sort, SortsEveryShapeAscending) {
    const std::vector<std::vector<double>> cases = {
        {},
        {3.5},
        {1, 2, 3, 4, 5, 6},  // already sorted, insertion only
        {6, 5, 4, 3, 2, 1, 0},
        {2, 2, 2, 2, 2, 2, 2, 2, 2, 2},
        {-1e300, 1e300, 0, -0.5, 0.5, 3, 3, -7, 12, 1, 1, 1},
        scrambled(1000, 7),
        scrambled(5000, 100000),
    };
    for (const auto& c : cases) {
        Vec v = vecOf(c);
        sort(v);
        auto expected = c;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(toStd(v), expected) << "size " << c.size();

        Vec w = vecOf(c);
        insertionSort(w);
        EXPECT_EQ(toStd(w), expected) << "insertion, size " << c.size();
    }
}

TEST(Sort, Sort2CarriesTheCompanionAlong) {
    auto keys = scrambled(500, 50000);
    std::vector<double> companion(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) companion[i] = keys[i] * 3 + 1;
    Vec k = vecOf(keys);
    Vec c = vecOf(companion);
    sort2(k, c);
    auto expected = keys;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(toStd(k), expected);
    for (int i = 0; i < k.n; ++i) EXPECT_EQ(c[i], k[i] * 3 + 1) << i;
}

TEST(Sort, Sort2RefusesUnequalLengths) {
    Vec k = vecOf({3, 2, 1});
    Vec c = vecOf({1, 2});
    EXPECT_EQ(errorText([&] { sort2(k, c); }),
              "Numerical Recipes run-time error...\nVectors not equal size in sort2.");
    EXPECT_EQ(toStd(k), (std::vector<double>{3, 2, 1}));
}

TEST(Sort, IndexTableOrdersEqualKeysByPosition) {
    // Few distinct keys over many positions: every partition meets ties.
    const auto keys = scrambled(300, 4);
    std::vector<int> expected(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) expected[i] = int(i);
    std::stable_sort(expected.begin(), expected.end(),
                     [&](int p, int q) { return keys[std::size_t(p)] < keys[std::size_t(q)]; });

    IVec index(3, 99);  // resized by the call
    indexx(vecOf(keys), index);
    ASSERT_EQ(index.n, int(keys.size()));
    EXPECT_EQ(std::vector<int>(index.begin(), index.end()), expected);

    std::vector<int> ikeys(keys.begin(), keys.end());
    IVec index2;
    indexx(ivecOf(ikeys), index2);
    EXPECT_EQ(std::vector<int>(index2.begin(), index2.end()), expected);

    // Small tables go through insertion only; ties keep their positions there too.
    IVec small;
    indexx(ivecOf({5, 1, 5, 1, 0}), small);
    EXPECT_EQ(std::vector<int>(small.begin(), small.end()), (std::vector<int>{4, 1, 3, 0, 2}));
}

// ---------------------------------------------------------------------------------------------
// Selection

TEST(Select, ReturnsTheKthSmallestForEveryK) {
    const std::vector<std::vector<double>> cases = {
        {7},
        {2, 1},
        {4, 4, 4, 1, 1},
        scrambled(101, 10),
        scrambled(256, 100000),
    };
    for (const auto& c : cases) {
        auto sorted = c;
        std::sort(sorted.begin(), sorted.end());
        for (int k = 0; k < int(c.size()); ++k) {
            Vec v = vecOf(c);
            EXPECT_EQ(select(k, v), sorted[std::size_t(k)]) << "k " << k << " of " << c.size();
            // Only the order changes.
            auto after = toStd(v);
            std::sort(after.begin(), after.end());
            EXPECT_EQ(after, sorted);
        }
        Vec v = vecOf(c);
        EXPECT_EQ(select(0, v), sorted.front());
        v = vecOf(c);
        EXPECT_EQ(select(int(c.size()) - 1, v), sorted.back());
    }
}

TEST(Select, RefusesAnIndexOutsideTheVector) {
    for (int k : {-1, 3}) {
        Vec v = vecOf({1, 2, 3});
        EXPECT_EQ(errorText([&] { select(k, v); }),
                  "Numerical Recipes run-time error...\nk out of range in select.");
    }
    Vec empty;
    EXPECT_EQ(errorText([&] { select(0, empty); }),
              "Numerical Recipes run-time error...\nk out of range in select.");
}

TEST(Median, MiddleValueWithHalvesRoundedUp) {
    struct Case {
        std::vector<int> values;
        int expected;
    } cases[] = {
        {{5}, 5},
        {{9, 1, 5}, 5},
        {{1, 2}, 2},          // 1.5 rounds up
        {{-1, -2}, -1},       // -1.5 rounds up to -1
        {{4, 1, 3, 2}, 3},    // 2.5
        {{10, 2, 7, 7}, 7},
        {{3, 3, 3, 3, 3, 3}, 3},
        {{}, 0},
    };
    for (const auto& c : cases) {
        IVec v = ivecOf(c.values);
        EXPECT_EQ(median(v), c.expected);
        EXPECT_EQ(std::vector<int>(v.begin(), v.end()), c.values) << "input left unchanged";
    }
}

// ---------------------------------------------------------------------------------------------
// LU decomposition

TEST(LuDecomposition, SolvesASystemThatNeedsPivoting) {
    // A zero in the first pivot position forces a row interchange.
    const double a[] = {0, 2, 1,  //
                        1, 1, 1,  //
                        4, -1, 3};
    Mat m(3, 3, a);
    IVec perm;
    double sign = 0.0;
    ludcmp(m, perm, sign);
    EXPECT_EQ(perm.n, 3);
    EXPECT_TRUE(sign == 1.0 || sign == -1.0);
    // Solution (1, 2, 3): right-hand side = A * (1, 2, 3).
    Vec b = vecOf({7, 6, 11});
    lubksb(m, perm, b);
    EXPECT_NEAR(b[0], 1.0, 1e-12);
    EXPECT_NEAR(b[1], 2.0, 1e-12);
    EXPECT_NEAR(b[2], 3.0, 1e-12);

    // The determinant from the factors and the sign.
    double det = sign;
    for (int i = 0; i < 3; ++i) det *= m[i][i];
    EXPECT_NEAR(det, 0 * (3 + 1) - 2 * (3 - 4) + 1 * (-1 - 4), 1e-12);
}

TEST(LuDecomposition, ZeroRowRaisesAndLeavesTheMatrix) {
    const double a[] = {1, 2,  //
                        0, 0};
    Mat m(2, 2, a);
    IVec perm;
    double sign = 0.0;
    EXPECT_EQ(errorText([&] { ludcmp(m, perm, sign); }),
              "Numerical Recipes run-time error...\nSingular matrix in routine ludcmp");
    for (int i = 0; i < 4; ++i) EXPECT_EQ(m.block()[i], a[i]);
}

TEST(LuDecomposition, ZeroPivotIsReplacedByATinyValue) {
    // Singular without a zero row: the second pivot vanishes.
    Mat m(2, 2, 1.0);
    IVec perm;
    double sign = 0.0;
    ludcmp(m, perm, sign);
    EXPECT_EQ(m[1][1], 1e-20);
}

TEST(LuDecomposition, MismatchedSizesRaise) {
    Mat rect(2, 3, 1.0);
    IVec perm;
    double sign = 0.0;
    EXPECT_EQ(errorText([&] { ludcmp(rect, perm, sign); }),
              "Numerical Recipes run-time error...\nMatrix not square in ludcmp.");
    Mat sq(2, 2, 0.0);
    sq[0][0] = sq[1][1] = 1.0;
    ludcmp(sq, perm, sign);
    Vec b(3, 1.0);
    EXPECT_EQ(errorText([&] { lubksb(sq, perm, b); }),
              "Numerical Recipes run-time error...\nSizes not equal in lubksb.");
}

// ---------------------------------------------------------------------------------------------
// Polynomial roots

TEST(PolyRoots, KnownRootsInAscendingRealOrder) {
    using C = std::complex<double>;
    struct Case {
        std::vector<double> coeffs;  // lowest order first
        std::vector<C> roots;
    } cases[] = {
        {{1, -3, 2}, {C(0.5, 0), C(1, 0)}},
        {{1, -3, 2, 0, 0}, {C(0.5, 0), C(1, 0)}},  // vanishing top coefficients
        {{-6, 11, -6, 1}, {C(1, 0), C(2, 0), C(3, 0)}},
        // (z - 2)(z^2 + 2z + 5): a complex pair left of a real root.
        {{-10, 1, 0, 1}, {C(-1, 2), C(-1, -2), C(2, 0)}},
        {{0, 0, 1}, {C(0, 0), C(0, 0)}},
        {{4}, {}},
        {{0, 0, 0}, {}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        std::vector<C> roots{C(9, 9)};  // replaced
        polyRoots(vecOf(c.coeffs), roots);
        ASSERT_EQ(roots.size(), c.roots.size());
        for (std::size_t i = 0; i < roots.size(); ++i) {
            EXPECT_NEAR(roots[i].real(), c.roots[i].real(), 1e-9) << i;
            // The order inside a conjugate pair is the solver's; compare the magnitude.
            EXPECT_NEAR(std::fabs(roots[i].imag()), std::fabs(c.roots[i].imag()), 1e-9) << i;
        }
    }
}

TEST(PolyRoots, HighOrderPolynomialRootsSatisfyIt) {
    // Roots on a circle of radius 0.9 at 6 angles, as a linear predictor's poles are.
    using C = std::complex<double>;
    std::vector<C> poly{C(1, 0)};
    for (int k = 0; k < 6; ++k) {
        const double th = 0.3 + 0.45 * k;
        for (C r : {std::polar(0.9, th), std::polar(0.9, -th)}) {
            std::vector<C> next(poly.size() + 1, C(0, 0));
            for (std::size_t i = 0; i < poly.size(); ++i) {
                next[i + 1] += poly[i];
                next[i] -= r * poly[i];
            }
            poly = next;
        }
    }
    std::vector<double> coeffs;
    for (const C& c : poly) coeffs.push_back(c.real());
    std::vector<C> roots;
    polyRoots(vecOf(coeffs), roots);
    ASSERT_EQ(roots.size(), 12u);
    for (std::size_t i = 0; i < roots.size(); ++i) {
        EXPECT_NEAR(std::abs(roots[i]), 0.9, 1e-8);
        if (i > 0) {
            EXPECT_LE(roots[i - 1].real(), roots[i].real());
        }
    }
}

// The formant tracker's degrees (11, 13, 15) run through matrices of a size known when
// compiling, and its two orders per window side by side; any slip there (an index, an order of
// operations, state shared between the two searches) moves some root. Predictors of noisy
// resonances like the tracker's, and polynomials with coefficients over many magnitudes that make
// the eigenvalue search work harder (exceptional shifts, and the partial answer when it gives
// up), for each degree.
namespace {

std::vector<Vec> testPolynomials(int order, std::mt19937& rng) {
    std::normal_distribution<double> noise(0.0, 1.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Vec> polys;
    for (int trial = 0; trial < 60; ++trial) {
        std::vector<float> x(220);
        double y1 = 0.0, y2 = 0.0;
        const double r = 0.5 + 0.49 * unit(rng), w = 3.1 * unit(rng);
        for (float& v : x) {
            const double y = noise(rng) + 2.0 * r * std::cos(w) * y1 - r * r * y2;
            y2 = y1;
            y1 = y;
            v = float(y);
        }
        std::vector<float> a;
        lpc(x.data(), int(x.size()), order, a);
        Vec c(order + 1);
        for (int k = 0; k <= order; ++k) c[k] = a[std::size_t(order - k)];
        polys.push_back(c);

        Vec wild(order + 1);
        for (int k = 0; k <= order; ++k) wild[k] = noise(rng) * std::pow(10.0, 12.0 * unit(rng) - 6.0);
        polys.push_back(wild);
    }
    // Repeated roots: (1 + z)^order.
    Vec repeated(order + 1, 0.0);
    for (int k = 0; k <= order; ++k)
        repeated[k] = std::tgamma(order + 1.0) / (std::tgamma(k + 1.0) * std::tgamma(order - k + 1.0));
    polys.push_back(repeated);
    // Zero top coefficients: the same degree from a longer vector.
    Vec padded(order + 3, 0.0);
    for (int k = 0; k <= order; ++k) padded[k] = 1.0 + k;
    polys.push_back(padded);
    return polys;
}

void expectSameBits(const std::vector<std::complex<double>>& got,
                    const std::vector<std::complex<double>>& want) {
    auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(bits(got[i].real()), bits(want[i].real())) << "root " << i;
        EXPECT_EQ(bits(got[i].imag()), bits(want[i].imag())) << "root " << i;
    }
}

}  // namespace

TEST(PolyRoots, FixedDegreeAndPairedSearchesGiveTheGeneralPathsRootsBitForBit) {
    std::mt19937 rng(7);
    std::map<int, std::vector<Vec>> polys;
    for (int order : {11, 13, 15}) polys[order] = testPolynomials(order, rng);
    for (const auto& [order, list] : polys)
        for (std::size_t p = 0; p < list.size(); ++p) {
            SCOPED_TRACE("degree " + std::to_string(order) + ", polynomial " + std::to_string(p));
            std::vector<std::complex<double>> fast, general;
            polyRoots(list[p], fast);
            polyRootsAnyDegree(list[p], general);
            expectSameBits(fast, general);
        }
    // Every polynomial of one degree beside every fourth of the other: searches that end at
    // different times, one giving up while the other goes on. (15, 11) is no tracker pair and
    // takes the single searches.
    for (const auto& [o1, o2] : {std::pair{11, 13}, std::pair{13, 15}, std::pair{15, 11}})
        for (std::size_t i = 0; i < polys[o1].size(); ++i)
            for (std::size_t j = i % 4; j < polys[o2].size(); j += 4) {
                SCOPED_TRACE("degrees " + std::to_string(o1) + " and " + std::to_string(o2) +
                             ", polynomials " + std::to_string(i) + " and " + std::to_string(j));
                std::vector<std::complex<double>> r1, r2, alone1, alone2;
                polyRootsPair(polys[o1][i], r1, polys[o2][j], r2);
                polyRoots(polys[o1][i], alone1);
                polyRoots(polys[o2][j], alone2);
                expectSameBits(r1, alone1);
                expectSameBits(r2, alone2);
            }
}

// ---------------------------------------------------------------------------------------------
// Linear prediction

TEST(Lpc, SolvesTheNormalEquations) {
    // x = (1, 2, 3): r = (14, 8, 3). Order 1: a1 = -8/14. Order 2: a = (-2/3, 1/6), error 55/6.
    const float x[] = {1, 2, 3};
    std::vector<float> a;
    EXPECT_NEAR(lpc(x, 3, 1, a), (14.0 - 64.0 / 14.0) / 3.0, 1e-5);
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0], 1.0f);
    EXPECT_NEAR(a[1], -8.0 / 14.0, 1e-6);

    EXPECT_NEAR(lpc(x, 3, 2, a), 55.0 / 6.0 / 3.0, 1e-5);
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[0], 1.0f);
    EXPECT_NEAR(a[1], -2.0 / 3.0, 1e-6);
    EXPECT_NEAR(a[2], 1.0 / 6.0, 1e-6);
}

TEST(Lpc, SilenceGivesZeroErrorAndZeroCoefficients) {
    const float x[8] = {};
    std::vector<float> a{5, 5};
    EXPECT_EQ(lpc(x, 8, 4, a), 0.0f);
    EXPECT_EQ(a, std::vector<float>(5, 0.0f));
}

TEST(Lpc, PolesOfASinusoidLieAtItsFrequency) {
    // A second-order predictor of a long sinusoid has its poles on the unit circle at the
    // sinusoid's angular frequency.
    const double w = 2 * std::numbers::pi * 0.07;
    std::vector<float> x(4000);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = float(std::cos(w * double(i)));
    std::vector<float> a;
    lpc(x.data(), int(x.size()), 2, a);
    // Roots of z^2 + a1 z + a2: coefficients lowest order first.
    std::vector<std::complex<double>> roots;
    polyRoots(vecOf({a[2], a[1], a[0]}), roots);
    ASSERT_EQ(roots.size(), 2u);
    for (const auto& r : roots) EXPECT_NEAR(std::fabs(std::arg(r)), w, 2e-3);
}
