/*
 * Computes the evaluation report's statistics from plain vectors. rocAuc, shareBelow, median and
 * mean return nothing for empty input rather than dividing by zero. addPitchFrames adds into a
 * PitchErrors that the caller keeps across recordings. wrongPhonemes aligns two code sequences by
 * edit distance and reads the wrong positions off the backtrace. No function keeps state between
 * calls; median takes its vector by value so it can sort its own copy.
 */
#include "eval_maths.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "phoneme_codes.h"

namespace varnolt::evaluate {

std::optional<double> rocAuc(const std::vector<double>& high, const std::vector<double>& low) {
    if (high.empty() || low.empty()) return std::nullopt;
    // Rank-sum form: sort the low group once and count, for every high value, how many low
    // values lie below it and how many equal it.
    std::vector<double> l(low);
    std::sort(l.begin(), l.end());
    double wins = 0.0;
    for (double h : high) {
        const auto lo = std::lower_bound(l.begin(), l.end(), h);
        const auto hi = std::upper_bound(l.begin(), l.end(), h);
        // lo - begin counts low values strictly below h, and hi - lo counts equal ones at half
        // weight. For example, h = 3 against low {1, 3, 5} adds 1 + 0.5 = 1.5.
        wins += static_cast<double>(lo - l.begin()) + 0.5 * static_cast<double>(hi - lo);
    }
    // Divides by the number of pairs, so the result lies in 0..1; high {3} against low {1, 3, 5}
    // gives 1.5 / 3 = 0.5.
    return wins / (static_cast<double>(high.size()) * static_cast<double>(low.size()));
}

std::optional<double> shareBelow(const std::vector<double>& values, double threshold) {
    if (values.empty()) return std::nullopt;
    const auto n =
        std::count_if(values.begin(), values.end(), [&](double v) { return v < threshold; });
    return static_cast<double>(n) / static_cast<double>(values.size());
}

std::optional<double> median(std::vector<double> values) {
    if (values.empty()) return std::nullopt;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // With an odd count the middle value is returned; {4, 1, 3, 2} sorts to {1, 2, 3, 4}, and n =
    // 4 gives (2 + 3) / 2 = 2.5.
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

std::optional<double> mean(const std::vector<double>& values) {
    if (values.empty()) return std::nullopt;
    double s = 0.0;
    for (double v : values) s += v;
    return s / static_cast<double>(values.size());
}

void addPitchFrames(PitchErrors& acc, const std::vector<double>& estimate,
                    const std::vector<double>& truth, double grossLimit) {
    // Only frames present in both vectors are compared; the tail of the longer one is ignored.
    const size_t n = std::min(estimate.size(), truth.size());
    for (size_t i = 0; i < n; ++i) {
        const double t = truth[i];
        // Written as !(t > 0) so a NaN truth is skipped with zero and negative ones; skipped
        // frames are not counted at all.
        if (!(t > 0.0)) continue;
        ++acc.frames;
        const double e = estimate[i];
        // A relative error is measured against the truth: t = 200 with e = 250 gives 0.25 > 0.20,
        // a gross error.
        if (!(e > 0.0) || std::fabs(e - t) / t > grossLimit) {
            ++acc.gross;
            continue;
        }
        // The absolute log ratio makes sharp and flat errors alike; t = 200 with e = 220 gives
        // 1200 · log2(1.1), about 165 cents.
        acc.fineCents.push_back(std::fabs(1200.0 * std::log2(e / t)));
    }
}

std::vector<int> wrongPhonemes(const std::vector<int>& expected, const std::vector<int>& said) {
    const size_t n = expected.size(), m = said.size();
    const auto cost = [&](size_t i, size_t j) {
        return varnolt::tools::samePhoneme(expected[i], said[j]) ? 0 : 1;
    };
    // d[i][j]: edits turning expected[0..i) into said[0..j).
    std::vector<std::vector<int>> d(n + 1, std::vector<int>(m + 1, 0));
    // The borders are pure deletions (i) and pure insertions (j).
    for (size_t i = 0; i <= n; ++i) d[i][0] = static_cast<int>(i);
    for (size_t j = 0; j <= m; ++j) d[0][j] = static_cast<int>(j);
    for (size_t i = 1; i <= n; ++i)
        for (size_t j = 1; j <= m; ++j) {
            d[i][j] = std::min({d[i - 1][j - 1] + cost(i - 1, j - 1), d[i - 1][j] + 1,
                                d[i][j - 1] + 1});
        }
    // A set keeps the indices sorted and unique, since the backtrace can mark one expected phoneme
    // more than once.
    std::set<int> wrong;
    size_t i = n, j = m;
    while (i > 0 || j > 0) {
        // The backtrace tries the diagonal first, so a substitution is chosen over a deletion plus
        // insertion of equal cost.
        if (i > 0 && j > 0 && d[i][j] == d[i - 1][j - 1] + cost(i - 1, j - 1)) {
            if (cost(i - 1, j - 1) != 0) wrong.insert(static_cast<int>(i - 1));
            --i;
            --j;
        } else if (i > 0 && d[i][j] == d[i - 1][j] + 1) {
            wrong.insert(static_cast<int>(i - 1));  // dropped
            --i;
        } else {
            // Inserted before expected phoneme i (or after the last one).
            if (n > 0) wrong.insert(static_cast<int>(std::min(i, n - 1)));
            --j;
        }
    }
    return {wrong.begin(), wrong.end()};
}

}  // namespace varnolt::evaluate
