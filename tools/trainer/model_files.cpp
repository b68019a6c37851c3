/*
 * Writes model data as fixed-format number text and builds the statistics behind pairwise class
 * discriminants. Feature vectors are accumulated per class, either as per-dimension sums
 * (ClassStats, which can also merge partial sums) or as full cross products (ClassScatter).
 * pairDiscriminants or pairCovarianceDiscriminants then turns them into mean, var and k cubes. A
 * cube is written by interleaving its planes into table rows, turning every value into text and
 * writing the file, creating its folders first.
 */
#include "model_files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace varnolt::trainer {

// Non-finite values raise an error, so no file ever holds nan or inf; for example 0.1 gives "0.1",
// 1e-10 gives "1e-10", and -0.0 prints as "-0" and is rewritten to "0".
std::string numberText(double x) {
    if (!std::isfinite(x)) throw std::runtime_error("a model value is not a finite number");
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.9g", x);
    std::string s(buf);
    if (s == "-0") s = "0";
    return s;
}

// Each row ends in '\n', including the last, and a table with no rows gives an empty string.
std::string tableText(const Table& t) {
    std::string out;
    for (int r = 0; r < t.rows; ++r) {
        for (int c = 0; c < t.cols; ++c) {
            if (c) out += ' ';
            out += numberText(t.at(r, c));
        }
        out += '\n';
    }
    return out;
}

// Example with 2 planes of 3 rows: file rows 0 to 5 come from (plane, row) (0,0), (1,0), (0,1),
// (1,1), (0,2), (1,2).
Table interleaveRows(const Cube& c) {
    Table t(c.planes * c.rows, c.cols);
    for (int r = 0; r < t.rows; ++r)
        for (int j = 0; j < c.cols; ++j) t.at(r, j) = c.at(r % c.planes, r / c.planes, j);
    return t;
}

// x must hold at least as many values as the dimension count fixed at construction.
void ClassStats::add(const double* x) {
    ++n;
    for (size_t d = 0; d < sum.size(); ++d) {
        sum[d] += x[d];
        sumSq[d] += x[d] * x[d];
    }
}

void ClassStats::merge(const ClassStats& o) {
    // A default-constructed, empty accumulator first takes o's dimension count, so partial results
    // can be merged into ClassStats(); otherwise both sizes must match.
    if (sum.empty()) *this = ClassStats(int(o.sum.size()));
    n += o.n;
    for (size_t d = 0; d < sum.size(); ++d) {
        sum[d] += o.sum[d];
        sumSq[d] += o.sumSq[d];
    }
}

double ClassStats::variance(int d) const {
    if (n <= 0) return 0.0;
    const double m = mean(d);
    // Computed as E[x²] − mean²; rounding can push this slightly below zero, so it is clamped at
    // 0.
    return std::max(0.0, sumSq[size_t(d)] / double(n) - m * m);
}

// Example: A with mean 2, variance 1 and n 100, and B with mean 4, variance 3 and n 300, give
// pooled (100 + 900)/400 = 2.5, mean 3 and k = -2·scale for (a, b); the mirror pair (b, a) is
// computed separately and gets k = +2·scale.
PairModel pairDiscriminants(const std::vector<ClassStats>& classes, int dims, long long minCount,
                            double scale) {
    const int C = int(classes.size());
    PairModel m{Cube(C, C, dims, 0.0), Cube(C, C, dims, 1.0), Cube(C, C, dims, 0.0)};
    for (int a = 0; a < C; ++a)
        for (int b = 0; b < C; ++b) {
            const ClassStats& A = classes[size_t(a)];
            const ClassStats& B = classes[size_t(b)];
            if (a == b || A.n < minCount || B.n < minCount) continue;
            for (int d = 0; d < dims; ++d) {
                const double ma = A.mean(d), mb = B.mean(d);
                const double pooled =
                    (A.variance(d) * double(A.n) + B.variance(d) * double(B.n)) / double(A.n + B.n);
                m.mean.at(a, b, d) = 0.5 * (ma + mb);
                m.var.at(a, b, d) = std::max(pooled, kMinVariance);
                m.k.at(a, b, d) = (ma - mb) * scale;
            }
        }
    return m;
}

void ClassScatter::add(const double* x) {
    ++n;
    for (int i = 0; i < dims; ++i) {
        sum[size_t(i)] += x[i];
        double* row = &cross[size_t(i) * size_t(dims)];
        for (int j = 0; j < dims; ++j) row[j] += x[i] * x[j];
    }
}

// A is taken by copy, so the caller's matrix is unchanged; b is overwritten with the solution.
// Because a failure can only happen during the factorisation, b is still untouched when false is
// returned.
bool solveSpd(std::vector<double> A, std::vector<double>& b, int n) {
    // A = L L^T, L stored in the lower triangle of A.
    for (int j = 0; j < n; ++j) {
        double d = A[size_t(j) * n + j];
        for (int k = 0; k < j; ++k) d -= A[size_t(j) * n + k] * A[size_t(j) * n + k];
        // The negated test also rejects a NaN pivot.
        if (!(d > 0.0)) return false;
        d = std::sqrt(d);
        A[size_t(j) * n + j] = d;
        for (int i = j + 1; i < n; ++i) {
            double v = A[size_t(i) * n + j];
            for (int k = 0; k < j; ++k) v -= A[size_t(i) * n + k] * A[size_t(j) * n + k];
            A[size_t(i) * n + j] = v / d;
        }
    }
    // Forward substitution solves L y = b.
    for (int i = 0; i < n; ++i) {
        double v = b[size_t(i)];
        for (int k = 0; k < i; ++k) v -= A[size_t(i) * n + k] * b[size_t(k)];
        b[size_t(i)] = v / A[size_t(i) * n + i];
    }
    // Back substitution solves Lᵀ x = y, reading column i of L through A[k·n + i].
    for (int i = n - 1; i >= 0; --i) {
        double v = b[size_t(i)];
        for (int k = i + 1; k < n; ++k) v -= A[size_t(k) * n + i] * b[size_t(k)];
        b[size_t(i)] = v / A[size_t(i) * n + i];
    }
    return true;
}

// Only pairs with a < b are computed, then mirrored: the mean is copied and k is negated. The var
// cube stays 1, and dimensions at or beyond `used` get k 0.
PairModel pairCovarianceDiscriminants(const std::vector<ClassScatter>& classes, int used,
                                      long long minCount, double shrink) {
    const int C = int(classes.size());
    const int dims = C > 0 ? classes[0].dims : 0;
    used = std::min(used, dims);
    PairModel m{Cube(C, C, dims, 0.0), Cube(C, C, dims, 1.0), Cube(C, C, dims, 0.0)};
    // Each class's covariance over the used dimensions.
    std::vector<std::vector<double>> cov(static_cast<size_t>(C));
    for (int c = 0; c < C; ++c) {
        const ClassScatter& s = classes[size_t(c)];
        // A class below minCount keeps an empty covariance, and every pair that includes it is
        // skipped before cov is read.
        if (s.n < minCount) continue;
        std::vector<double>& v = cov[size_t(c)];
        v.assign(size_t(used) * used, 0.0);
        for (int i = 0; i < used; ++i)
            for (int j = 0; j < used; ++j)
                v[size_t(i) * used + j] =
                    s.cross[size_t(i) * dims + j] / double(s.n) - s.mean(i) * s.mean(j);
    }
    for (int a = 0; a < C; ++a)
        for (int b = a + 1; b < C; ++b) {
            const ClassScatter& A = classes[size_t(a)];
            const ClassScatter& B = classes[size_t(b)];
            if (A.n < minCount || B.n < minCount) continue;
            // The pair's pooled covariance, each class weighted equally so a frequent class
            // does not decide the shape alone; shrunk towards its diagonal.
            std::vector<double> S(static_cast<size_t>(used) * used);
            for (int i = 0; i < used; ++i)
                for (int j = 0; j < used; ++j) {
                    const size_t q = size_t(i) * used + j;
                    // Example: with shrink 0.25, the off-diagonal entries keep 75% of the averaged
                    // covariance; shrink 1 leaves the diagonal only.
                    S[q] = 0.5 * (cov[size_t(a)][q] + cov[size_t(b)][q]) * (i == j ? 1.0 : 1.0 - shrink);
                }
            for (int i = 0; i < used; ++i)
                S[size_t(i) * used + i] = std::max(S[size_t(i) * used + i], kMinVariance);
            std::vector<double> w(static_cast<size_t>(used));
            for (int d = 0; d < used; ++d) w[size_t(d)] = A.mean(d) - B.mean(d);
            // When S is not positive definite, k falls back to a diagonal-only discriminant: the
            // mean difference divided by each variance.
            if (!solveSpd(S, w, used)) {
                for (int d = 0; d < used; ++d)
                    w[size_t(d)] = (A.mean(d) - B.mean(d)) / S[size_t(d) * used + d];
            }
            for (int d = 0; d < dims; ++d) {
                const double mid = 0.5 * (A.mean(d) + B.mean(d));
                const double k = d < used ? w[size_t(d)] : 0.0;
                m.mean.at(a, b, d) = mid;
                m.mean.at(b, a, d) = mid;
                m.k.at(a, b, d) = k;
                m.k.at(b, a, d) = -k;
            }
        }
    return m;
}

void writeText(const std::string& path, const std::string& text) {
    std::filesystem::path p(path);
    std::error_code ec;
    // A folder error is ignored here; the write check below reports the failure instead.
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
    // Binary mode keeps the '\n' endings byte for byte on every platform, and trunc replaces any
    // older file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), std::streamsize(text.size()));
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
}

void writeTable(const std::string& path, const Table& t) {
    writeText(path, tableText(t));
}

void writeRow(const std::string& path, const std::vector<double>& values) {
    Table t(1, int(values.size()));
    t.v = values;
    writeTable(path, t);
}

void writeCube(const std::string& path, const Cube& c) {
    writeTable(path, interleaveRows(c));
}

}  // namespace varnolt::trainer
