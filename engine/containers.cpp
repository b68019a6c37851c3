/*
 * Copy, slice, truncate, search and reduce routines for the engine's vectors and matrices. Each
 * algorithm lives once as a template in the anonymous namespace, and the public overloads below
 * forward to it per element type. Tested routines call require on every bound before writing, so a
 * failure raises its text with the output still untouched. Routines that change a shape
 * (truncating a matrix, transpose, append) build a fresh container and move it in. So the old
 * storage is replaced only after the new one is complete. Searches count first and then fill an
 * IVec of exactly that size.
 */
#include "containers.h"

#include <algorithm>
#include <sstream>

#include "numerics.h"

namespace lumerise {

namespace {

// A negative start index would reach outside the block; it fails with the text of the test it
// belongs to, before anything is touched.
inline void require(bool ok, const char* text) {
    if (!ok) raise(text);
}

// The shape of dest picks the window copied from src, starting at (r0, c0). Example: src 5x6, dest
// 2x3, r0 = 3, c0 = 3 passes (5 >= 5, 6 >= 6) and copies rows 3-4, columns 3-5, while r0 = 4
// fails.
template <class T>
void copyMatT(const BasicMat<T>& src, int r0, int c0, BasicMat<T>& dest) {
    require(r0 >= 0 && src.nrows >= r0 + dest.nrows,
            "Copying too large a column into matrix in copyMat()");
    require(c0 >= 0 && src.ncols >= c0 + dest.ncols, "Copying too large a row into matrix in copyMat()");
    for (int i = 0; i < dest.nrows; ++i)
        for (int j = 0; j < dest.ncols; ++j) dest[i][j] = src[r0 + i][c0 + j];
}

// k is tested only when out has rows, so an empty out accepts any layer index and copies nothing.
// Each cell is converted with T(...), so an int output drops the fraction.
template <class T>
void copyMat1T(const Mat3D& m3, int r0, int c0, int k, BasicMat<T>& out) {
    require(r0 >= 0 && m3.d1 >= r0 + out.nrows,
            "Copying too large a col into 3D matrix in copyMat1()");
    require(c0 >= 0 && m3.d2 >= c0 + out.ncols && (out.empty() || (k >= 0 && k < m3.d3)),
            "Copying too large a row into 3D matrix in copyMat1()");
    for (int i = 0; i < out.nrows; ++i)
        for (int j = 0; j < out.ncols; ++j) out[i][j] = T(m3[r0 + i][c0 + j][k]);
}

// v may be shorter than the row; columns from v.n onward keep their old values.
template <class T>
void copyVecToRow(const BasicVec<T>& v, BasicMat<T>& m, int r) {
    require(m.ncols >= v.n, "Assigning too large a vector to matrix row in copyRow()");
    require(r >= 0 && r < m.nrows, "row index too big in copyRow()");
    for (int i = 0; i < v.n; ++i) m[r][i] = v[i];
}

// dest may be wider than src; its columns past src.ncols are left as they were.
template <class T>
void copyRowToRow(const BasicMat<T>& src, int r1, BasicMat<T>& dest, int r2) {
    require(dest.ncols >= src.ncols, "Copying too large a row from matrix into matrix in copyRow()");
    require(r1 >= 0 && r1 < src.nrows && r2 >= 0 && r2 < dest.nrows,
            "row index too big in copyRow()");
    for (int j = 0; j < src.ncols; ++j) dest[r2][j] = src[r1][j];
}

template <class T>
void copyRowToVec(const BasicMat<T>& m, int r, BasicVec<T>& out) {
    require(r >= 0 && r < m.nrows, "row index too big in copyRow()");
    // Only a shorter out is resized. resize keeps the prefix, which the loop then overwrites, and
    // a longer out keeps its tail past m.ncols.
    if (out.n < m.ncols) {
        trace("Copying too large a row into matrix in copyRow(Mat,row,Vec). Resizng vector...");
        out.resize(m.ncols);
    }
    for (int j = 0; j < m.ncols; ++j) out[j] = m[r][j];
}

// out.n sets how many elements are read, so out must be sized before the call.
template <class T>
void copySubRowT(const BasicMat<T>& m, int r, int c0, BasicVec<T>& out) {
    require(c0 >= 0 && m.ncols >= c0 + out.n, "subrow too big in copySubRow()");
    require(r >= 0 && r < m.nrows, "row index too big in copySubRow()");
    for (int i = 0; i < out.n; ++i) out[i] = m[r][c0 + i];
}

template <class T>
void copySubT(const BasicVec<T>& v, int start, BasicVec<T>& out) {
    require(start >= 0 && v.n >= start + out.n, "subrow too big in copySub()");
    for (int i = 0; i < out.n; ++i) out[i] = v[start + i];
}

// resize allocates a new block of exactly n elements, and n = 0 frees the storage.
template <class T>
void truncateFirst(BasicVec<T>& v, int n) {
    require(n >= 0 && n <= v.n, "n larger than input size in truncate()");
    v.resize(n);
}

// start must be strictly below stop, so a range of a single element is refused. Example: n = 10,
// start 2, stop 5 moves v[2..5] to v[0..3] and leaves n = 4. std::copy accepts these overlapping
// ranges because the destination begins before the source.
template <class T>
void truncateRange(BasicVec<T>& v, int start, int stop) {
    require(stop < v.n, "stop index larger than input size in truncate()");
    require(start >= 0 && start < stop, "start index incorrect in truncate()");
    // Moved to the front in place: a copy would allocate (and fault in) a second buffer of up to
    // a whole recording's samples, which the pipeline does twice per analysis. The elements past
    // the new end stay allocated until the vector is freed or resized.
    std::copy(v.data + start, v.data + stop + 1, v.data);
    v.n = stop - start + 1;
}

// Columns [start, stop] go into a new matrix that is moved in, so m is unchanged if the allocation
// throws.
template <class T>
void truncateCols(BasicMat<T>& m, int start, int stop) {
    require(stop < m.ncols, "stop index larger than input size in truncate()");
    require(start >= 0 && start < stop, "start index incorrect in truncate()");
    BasicMat<T> kept(m.nrows, stop - start + 1);
    for (int i = 0; i < m.nrows; ++i)
        for (int j = start; j <= stop; ++j) kept[i][j - start] = m[i][j];
    m = std::move(kept);
}

template <class T>
void addScalarT(const BasicVec<T>& v, T x, BasicVec<T>& out) {
    require(v.n == out.n, "vector sizes unequal in addScalar(Vec)");
    for (int i = 0; i < v.n; ++i) out[i] = v[i] + x;
}

// The list must match out's length exactly, and each entry is converted with T(...).
template <class L, class T>
void loadVecT(const std::vector<L>& list, BasicVec<T>& out) {
    require(list.size() == std::size_t(out.n), "Unequal vector sizes in loadVec()");
    for (int i = 0; i < out.n; ++i) out[i] = T(list[i]);
}

// The cells are filled through the contiguous block, so the list is read in row-major order.
template <class L, class T>
void loadMatT(const std::vector<L>& list, BasicMat<T>& out) {
    require(list.size() == out.cells(), "Unequal  sizes in loadVec(Mat)");
    T* b = out.block();
    for (std::size_t i = 0; i < out.cells(); ++i) b[i] = T(list[i]);
}

// The sizes are tested here; the ordering itself comes from indexx.
template <class K>
void indexxPT(const BasicVec<K>& keys, IVec& index) {
    require(keys.n == index.n, "Vectors not equal size in indexxP()");
    indexx(keys, index);
}

// Two passes, a count and then a fill, give one allocation of exact size with indices in ascending
// order. For double keys this is exact equality.
template <class T>
IVec findEqualT(const BasicVec<T>& v, T key) {
    int count = 0;
    for (int i = 0; i < v.n; ++i) count += v[i] == key;
    IVec out(count);
    for (int i = 0, o = 0; i < v.n; ++i)
        if (v[i] == key) out[o++] = i;
    return out;
}

template <class T>
IVec findNonZeroT(const BasicVec<T>& v) {
    int count = 0;
    for (int i = 0; i < v.n; ++i) count += v[i] != T(0);
    IVec out(count);
    for (int i = 0, o = 0; i < v.n; ++i)
        if (v[i] != T(0)) out[o++] = i;
    return out;
}

// Elements are separated by spaces and a newline ends the last one; an empty vector yields only
// the header line.
template <class T>
std::string vecText(const BasicVec<T>& v) {
    std::ostringstream s;
    s << " Vector [" << v.n << "] : \n";
    for (int i = 0; i < v.n; ++i) s << v[i] << (i + 1 < v.n ? ' ' : '\n');
    return s.str();
}

template <class T>
std::string matText(const BasicMat<T>& m) {
    std::ostringstream s;
    s << "Matrix [" << m.nrows << " x " << m.ncols << "] :\n";
    for (int i = 0; i < m.nrows; ++i) {
        for (int j = 0; j < m.ncols; ++j) s << m[i][j] << ' ';
        s << '\n';
    }
    return s.str();
}

}  // namespace

void copyMat(const Mat& src, int r0, int c0, Mat& dest) { copyMatT(src, r0, c0, dest); }
void copyMat(const IMat& src, int r0, int c0, IMat& dest) { copyMatT(src, r0, c0, dest); }

// Both ranges include their ends, so dest needs at least (r1 - r0 + 1) x (c1 - c0 + 1). Example:
// rows 1-3 and columns 0-1 need a 3x2 dest. If r0 > r1 or c0 > c1 the loops copy nothing.
void copySubMat(const IMat& src, int r0, int r1, int c0, int c1, IMat& dest) {
    require(dest.nrows >= r1 - r0 + 1 && r0 >= 0 && r1 < src.nrows,
            "Copying too large a column into matrix in copySubMat()");
    require(dest.ncols >= c1 - c0 + 1 && c0 >= 0 && c1 < src.ncols,
            "Copying too large a row into matrix in copySubMat()");
    for (int i = r0; i <= r1; ++i)
        for (int j = c0; j <= c1; ++j) dest[i - r0][j - c0] = src[i][j];
}

void copyMat1(const Mat3D& m3, int r0, int c0, int k, Mat& out) { copyMat1T(m3, r0, c0, k, out); }
void copyMat1(const Mat3D& m3, int r0, int c0, int k, IMat& out) { copyMat1T(m3, r0, c0, k, out); }

// r and k are tested only when out has elements; out.n counts values taken along the second index
// and converted to int.
void copyRow2(const Mat3D& m3, int r, int k, IVec& out) {
    require(m3.d2 >= out.n && (out.n == 0 || (r >= 0 && r < m3.d1 && k >= 0 && k < m3.d3)),
            "Copying too large a row into 3D matrix in copyRow2()");
    for (int i = 0; i < out.n; ++i) out[i] = int(m3[r][i][k]);
}

void copyRow(const Vec& v, Mat& m, int r) { copyVecToRow(v, m, r); }
void copyRow(const IVec& v, IMat& m, int r) { copyVecToRow(v, m, r); }
void copyRow(const Mat& src, int r1, Mat& dest, int r2) { copyRowToRow(src, r1, dest, r2); }
void copyRow(const IMat& src, int r1, IMat& dest, int r2) { copyRowToRow(src, r1, dest, r2); }
void copyRow(const Mat& m, int r, Vec& out) { copyRowToVec(m, r, out); }
void copyRow(const IMat& m, int r, IVec& out) { copyRowToVec(m, r, out); }

// out may be longer than the column; entries from m.nrows onward are untouched. c is tested only
// when m has rows.
void copyCol(const Mat& m, int c, Vec& out) {
    require(out.n >= m.nrows && (m.nrows == 0 || (c >= 0 && c < m.ncols)),
            "Copying too large a col into matrix in copyCol()");
    for (int i = 0; i < m.nrows; ++i) out[i] = m[i][c];
}

void copyCol(const Vec& v, Mat& m, int c) {
    require(m.nrows >= v.n && (v.n == 0 || (c >= 0 && c < m.ncols)),
            "Copying too large a col into matrix in copyCol()");
    for (int i = 0; i < v.n; ++i) m[i][c] = v[i];
}

void copySubRow(const Mat& m, int r, int c0, Vec& out) { copySubRowT(m, r, c0, out); }
void copySubRow(const IMat& m, int r, int c0, IVec& out) { copySubRowT(m, r, c0, out); }

// start < end is required, so at least two elements are written, always from column 0 of row r.
void copySubRow(const Vec& v, int start, int end, Mat& m, int r) {
    require(start < end, "start must be less than end in copySubRow()");
    require(end < v.n, "end must be less than vector length in copySubRow()");
    require(m.ncols >= end - start + 1,
            "Assigning too large a part of vector to matrix row in copySubRow()");
    require(start >= 0 && r >= 0 && r < m.nrows, "row index too big in copySubRow()");
    for (int i = 0; i <= end - start; ++i) m[r][i] = v[start + i];
}

void copySub(const Vec& v, int start, Vec& out) { copySubT(v, start, out); }
void copySub(const IVec& v, int start, IVec& out) { copySubT(v, start, out); }

void truncate(Vec& v, int n) { truncateFirst(v, n); }
void truncate(IVec& v, int n) { truncateFirst(v, n); }
// n rows are copied into a fresh matrix before it replaces m, so a failing allocation leaves m
// whole.
void truncate(Mat& m, int n) {
    require(n <= m.nrows, "nrows larger than input size in truncate()");
    Mat kept(n, m.ncols);  // fewer than one row is refused by the allocation
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < m.ncols; ++j) kept[i][j] = m[i][j];
    m = std::move(kept);
}
void truncate(Vec& v, int start, int stop) { truncateRange(v, start, stop); }
void truncate(IVec& v, int start, int stop) { truncateRange(v, start, stop); }
void truncate(Mat& m, int start, int stop) { truncateCols(m, start, stop); }
void truncate(IMat& m, int start, int stop) { truncateCols(m, start, stop); }

// m3 must already have as many rows as m, so a default-built Mat3D (d1 = 0) takes only a zero-row
// m, which returns without adding a layer. Example: m3 2x3x4 plus m 2x5 gives 2x5x5. Old cells
// fill [i][0..2][0..3], m fills layer 4, and [i][3..4][0..3] stay 0.
void append(Mat3D& m3, const Mat& m) {
    require(m.nrows == m3.d1, "dim1 does not equal nrows in append()");
    if (m.nrows == 0) return;
    const int d2 = m3.d2 > m.ncols ? m3.d2 : m.ncols;
    const int d3 = m3.d3 + 1;
    Mat3D out(m3.d1, d2, d3, 0.0);
    for (int i = 0; i < m3.d1; ++i)
        for (int j = 0; j < m3.d2; ++j)
            for (int k = 0; k < m3.d3; ++k) out[i][j][k] = m3[i][j][k];
    for (int i = 0; i < m.nrows; ++i)
        for (int j = 0; j < m.ncols; ++j) out[i][j][d3 - 1] = m[i][j];
    m3 = std::move(out);
}

// out must already be exactly a.n + b.n long; a is written first, then b from index a.n.
void catVec(const Vec& a, const Vec& b, Vec& out) {
    require(out.n == a.n + b.n, "Output size incorrect in catVec()");
    for (int i = 0; i < a.n; ++i) out[i] = a[i];
    for (int i = 0; i < b.n; ++i) out[a.n + i] = b[i];
}

// Only stop is tested. A negative start is clamped to 0, and stop < start writes nothing.
void copyMul(IVec& v, int start, int stop, int value) {
    require(stop < v.n, "'stop' too large in copyMul");
    for (int i = start < 0 ? 0 : start; i <= stop; ++i) v[i] = value;
}

void addScalar(const Vec& v, double x, Vec& out) { addScalarT(v, x, out); }
void addScalar(const IVec& v, int x, IVec& out) { addScalarT(v, x, out); }

// Each element is multiplied by the reciprocal computed once. Example: x = 4 gives f = 0.25, so 10
// becomes 2.5.
void scale(const Vec& v, double x, Vec& out) {
    require(v.n == out.n, "vector sizes unequal in addScalar(Vec)");
    const double f = 1.0 / x;
    for (int i = 0; i < v.n; ++i) out[i] = v[i] * f;
}

// This is an element-wise product written into b, not a summed dot product.
void dotProd_IL(const Vec& a, Vec& b) {
    require(a.n == b.n, "unequal vector sizes in dotProd_IL");
    for (int i = 0; i < a.n; ++i) b[i] = a[i] * b[i];
}

void subtract_IL(const Vec& a, Vec& b) {
    require(a.n == b.n, "unequal vector sizes in subtract_IL");
    for (int i = 0; i < a.n; ++i) b[i] = a[i] - b[i];
}

// Each column is summed in long double to limit rounding over many rows, then divided by the row
// count.
void meanCols(const Mat& m, Vec& out) {
    require(out.n == m.ncols, "output wrong size in meanCols()");
    for (int j = 0; j < m.ncols; ++j) {
        long double s = 0;
        for (int i = 0; i < m.nrows; ++i) s += m[i][j];
        out[j] = double(s / m.nrows);
    }
}

// The strict comparison keeps the first of equal minima. When stop < start the loop never runs and
// start is returned.
int findMinInRange(const Vec& v, int start, int stop) {
    require(start >= 0, "'start' too small in findMinInRange");
    require(stop < v.n, "'stop' too large in findMinInRange");
    int best = start;
    for (int i = start + 1; i <= stop; ++i)
        if (v[i] < v[best]) best = i;
    return best;
}

void loadVec(const std::vector<double>& list, Vec& out) { loadVecT(list, out); }
void loadVec(const std::vector<int>& list, IVec& out) { loadVecT(list, out); }
void loadVec(const std::vector<double>& list, Mat& out) { loadMatT(list, out); }
void loadVec(const std::vector<int>& list, IMat& out) { loadMatT(list, out); }

void indexxP(const Vec& keys, IVec& index) { indexxPT(keys, index); }
void indexxP(const IVec& keys, IVec& index) { indexxPT(keys, index); }

// A long double accumulator reduces rounding loss over long vectors; an empty vector sums to 0.
double sum(const Vec& v) {
    long double s = 0;
    for (int i = 0; i < v.n; ++i) s += v[i];
    return double(s);
}

// An empty vector returns 0 without reading an element; ties go to the first index.
int argMin(const Vec& v) {
    int best = 0;
    for (int i = 1; i < v.n; ++i)
        if (v[i] < v[best]) best = i;
    return best;
}

int argMax(const Vec& v) {
    int best = 0;
    for (int i = 1; i < v.n; ++i)
        if (v[i] > v[best]) best = i;
    return best;
}

int argMax(const IVec& v) {
    int best = 0;
    for (int i = 1; i < v.n; ++i)
        if (v[i] > v[best]) best = i;
    return best;
}

// An empty matrix returns (0, 0) without reading a cell.
std::pair<int, int> argMin(const Mat& m) {
    std::pair<int, int> best{0, 0};
    for (int i = 0; i < m.nrows; ++i)
        for (int j = 0; j < m.ncols; ++j)
            if (m[i][j] < m[best.first][best.second]) best = {i, j};
    return best;
}

// Each row is centred on its own mean, summed in long double. The early return keeps a zero-column
// matrix from dividing by zero.
void removeRowMeans(Mat& m) {
    if (m.ncols == 0) return;
    for (int i = 0; i < m.nrows; ++i) {
        long double s = 0;
        for (int j = 0; j < m.ncols; ++j) s += m[i][j];
        const double mean = double(s / m.ncols);
        for (int j = 0; j < m.ncols; ++j) m[i][j] -= mean;
    }
}

void transpose(Mat& m) {
    if (m.empty()) return;
    if (m.ncols == 0) return;  // a matrix of no columns has no rows to become
    // The new matrix has the swapped shape and is moved in only after every cell is written.
    Mat t(m.ncols, m.nrows);
    for (int i = 0; i < m.nrows; ++i)
        for (int j = 0; j < m.ncols; ++j) t[j][i] = m[i][j];
    m = std::move(t);
}

// Pairs are swapped from both ends toward the middle; with an odd length the middle element stays.
void reverse(Vec& v) {
    for (int i = 0, j = v.n - 1; i < j; ++i, --j) std::swap(v[i], v[j]);
}

// Each row's columns are reversed in place; the order of the rows is not changed.
void reverse(Mat& m) {
    for (int r = 0; r < m.nrows; ++r)
        for (int i = 0, j = m.ncols - 1; i < j; ++i, --j) std::swap(m[r][i], m[r][j]);
}

// One scratch column is reused for every column. Each column is sorted on its own, so values in a
// row no longer stay together.
void sortCols(Mat& m) {
    Vec col(m.nrows);
    for (int j = 0; j < m.ncols; ++j) {
        for (int i = 0; i < m.nrows; ++i) col[i] = m[i][j];
        sort(col);
        for (int i = 0; i < m.nrows; ++i) m[i][j] = col[i];
    }
}

// Every call reallocates and copies the whole vector, so building n elements this way copies on
// the order of n squared values.
void pushBack(IVec& v, int value) {
    v.resize(v.n + 1);
    v[v.n - 1] = value;
}

IVec findEqual(const IVec& v, int key) { return findEqualT(v, key); }
IVec findEqual(const Vec& v, double key) { return findEqualT(v, key); }
IVec findNonZero(const Vec& v) { return findNonZeroT(v); }
IVec findNonZero(const IVec& v) { return findNonZeroT(v); }

// The count pass sizes both outputs, and the results are moved in only at the end. Matches are
// listed row by row, columns ascending within each row.
void findInMat(const IMat& m, int key, IVec& rowsOut, IVec& colsOut) {
    int count = 0;
    for (int i = 0; i < m.nrows; ++i)
        for (int j = 0; j < m.ncols; ++j) count += m[i][j] == key;
    IVec r(count), c(count);
    int o = 0;
    for (int i = 0; i < m.nrows; ++i)
        for (int j = 0; j < m.ncols; ++j)
            if (m[i][j] == key) {
                r[o] = i;
                c[o] = j;
                ++o;
            }
    rowsOut = std::move(r);
    colsOut = std::move(c);
}

// These wrap the text builders for each container type; the text is only for tracing.
std::string traceText(const Vec& v) { return vecText(v); }
std::string traceText(const IVec& v) { return vecText(v); }
std::string traceText(const Mat& m) { return matText(m); }
std::string traceText(const IMat& m) { return matText(m); }

}  // namespace lumerise
