// Writing model files in the engine's number-text format, and the small statistical pieces whose
// layout the engine depends on (pairwise discriminants, the interleaved three-dimensional rows).
// Numbers are written with a fixed format so that a rerun gives the same bytes.
#pragma once

#include <string>
#include <vector>

namespace varnolt::trainer {

// A dense row-major table of doubles.
struct Table {
    int rows = 0, cols = 0;
    std::vector<double> v;
    Table() = default;
    Table(int r, int c, double fill = 0.0) : rows(r), cols(c), v(size_t(r) * size_t(c), fill) {}
    double& at(int r, int c) { return v[size_t(r) * size_t(cols) + size_t(c)]; }
    double at(int r, int c) const { return v[size_t(r) * size_t(cols) + size_t(c)]; }
};

// The fixed number text: up to 9 significant digits, no trailing zeros, "-0" written as "0".
std::string numberText(double x);

// The text of a matrix: values separated by one blank, every row ending directly in a line break.
std::string tableText(const Table& t);

// A three-dimensional model [plane][row][col] of P planes as the engine reads it: file row r is
// plane r mod P, row r div P.
struct Cube {
    int planes = 0, rows = 0, cols = 0;
    std::vector<double> v;
    Cube() = default;
    Cube(int p, int r, int c, double fill = 0.0)
        : planes(p), rows(r), cols(c), v(size_t(p) * size_t(r) * size_t(c), fill) {}
    double& at(int p, int r, int c) {
        return v[(size_t(p) * size_t(rows) + size_t(r)) * size_t(cols) + size_t(c)];
    }
    double at(int p, int r, int c) const {
        return v[(size_t(p) * size_t(rows) + size_t(r)) * size_t(cols) + size_t(c)];
    }
};
Table interleaveRows(const Cube& c);

// Running statistics of one class of feature vectors (sums in a fixed order).
struct ClassStats {
    long long n = 0;
    std::vector<double> sum, sumSq;
    explicit ClassStats(int dims = 0) : sum(size_t(dims), 0.0), sumSq(size_t(dims), 0.0) {}
    void add(const double* x);
    void merge(const ClassStats& o);
    double mean(int d) const { return n > 0 ? sum[size_t(d)] / double(n) : 0.0; }
    double variance(int d) const;  // population variance, 0 without data
};

// The smallest variance the files ever hold: the engine divides by it.
inline constexpr double kMinVariance = 1e-3;

// Pairwise discriminants between classes from per-class statistics: for every ordered pair
// (a, b) of classes with data, mean = (mu_a + mu_b) / 2, var = pooled variance (never below
// kMinVariance), k = (mu_a - mu_b) * scale; so mean and var are symmetric and k changes sign.
// A pair where either class lacks data (fewer than minCount vectors), and every diagonal cell,
// gets mean 0, var 1 and k 0. Planes index the first class: cube[a][b][dim].
struct PairModel {
    Cube mean, var, k;
};
PairModel pairDiscriminants(const std::vector<ClassStats>& classes, int dims, long long minCount,
                            double scale = 1.0);

// Running first and second moments of one class (the full cross products), for discriminants
// that take the correlation between neighbouring mel filters into account.
struct ClassScatter {
    int dims = 0;
    long long n = 0;
    std::vector<double> sum, cross;  // cross: dims x dims, row-major
    explicit ClassScatter(int d = 0)
        : dims(d), sum(size_t(d), 0.0), cross(size_t(d) * size_t(d), 0.0) {}
    void add(const double* x);
    double mean(int d) const { return n > 0 ? sum[size_t(d)] / double(n) : 0.0; }
};

// Pairwise linear discriminants that use the pair's pooled covariance over the first `used`
// dimensions, shrunk towards its diagonal by `shrink` (0..1), instead of the diagonal alone: for
// every ordered pair (a, b) with data, k = S^-1 (mu_a - mu_b) over the used dimensions (0
// beyond), mean = (mu_a + mu_b) / 2, var = 1. The engine's sum (x - mean) k / var is then the
// pair's linear discriminant with the threshold midway between the class means. Pairs without
// enough data get mean 0, var 1, k 0, like pairDiscriminants.
PairModel pairCovarianceDiscriminants(const std::vector<ClassScatter>& classes, int used,
                                      long long minCount, double shrink);

// Solves A x = b for a symmetric positive definite A (n x n, row-major) by Cholesky; returns
// false when A is not positive definite.
bool solveSpd(std::vector<double> A, std::vector<double>& b, int n);

// Writes text to path (creating folders); raises std::runtime_error on failure.
void writeText(const std::string& path, const std::string& text);
void writeTable(const std::string& path, const Table& t);
void writeRow(const std::string& path, const std::vector<double>& values);
void writeCube(const std::string& path, const Cube& c);

}  // namespace varnolt::trainer
