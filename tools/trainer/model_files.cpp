#include "model_files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace varnolt::trainer {

std::string numberText(double x) {
    if (!std::isfinite(x)) throw std::runtime_error("a model value is not a finite number");
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.9g", x);
    std::string s(buf);
    if (s == "-0") s = "0";
    return s;
}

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

Table interleaveRows(const Cube& c) {
    Table t(c.planes * c.rows, c.cols);
    for (int r = 0; r < t.rows; ++r)
        for (int j = 0; j < c.cols; ++j) t.at(r, j) = c.at(r % c.planes, r / c.planes, j);
    return t;
}

void ClassStats::add(const double* x) {
    ++n;
    for (size_t d = 0; d < sum.size(); ++d) {
        sum[d] += x[d];
        sumSq[d] += x[d] * x[d];
    }
}

void ClassStats::merge(const ClassStats& o) {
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
    return std::max(0.0, sumSq[size_t(d)] / double(n) - m * m);
}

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

void writeText(const std::string& path, const std::string& text) {
    std::filesystem::path p(path);
    std::error_code ec;
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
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
