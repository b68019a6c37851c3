// The engine's owning numeric containers and their size-tested operations.
//
// Each operation tests every size it relies on before it touches an element, so a failed
// operation leaves its output unchanged, and raises a text naming the operation. These tests are
// the engine's main defence against malformed model data, and the texts reach the caller.
//
// Storage is deliberately plain: a vector is one heap block; a matrix is a block of row pointers
// over one contiguous row-major block; a 3-D matrix is plane pointers, row pointers and one
// contiguous block. Elements are not initialised by a size-only construction.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "errors.h"

namespace lumerise {

// ---------------------------------------------------------------------------------------------
// Vectors

template <class T>
class BasicVec {
public:
    int n = 0;
    T* data = nullptr;

    BasicVec() = default;
    explicit BasicVec(int size) { allocate(size); }
    BasicVec(int size, T fill) {
        allocate(size);
        this->fill(fill);
    }
    BasicVec(const T* values, int size) {
        allocate(size);
        for (int i = 0; i < size; ++i) data[i] = values[i];
    }
    // The vector subcopy constructor: elements [start, end] of v.
    BasicVec(const BasicVec& v, int start, int end) {
        if (end >= v.n || start < 0) nrerror("end index too large in vector subcopy constructor");
        int len = end - start + 1;
        allocate(len < 0 ? 0 : len);
        for (int i = 0; i < n; ++i) data[i] = v.data[start + i];
    }
    BasicVec(const BasicVec& o) {
        allocate(o.n);
        for (int i = 0; i < n; ++i) data[i] = o.data[i];
    }
    BasicVec(BasicVec&& o) noexcept : n(o.n), data(o.data) {
        o.n = 0;
        o.data = nullptr;
    }
    ~BasicVec() { delete[] data; }

    BasicVec& operator=(const BasicVec& o) {
        if (this == &o) return *this;
        if (n != o.n) {
            T* fresh = o.n > 0 ? new T[o.n] : nullptr;
            delete[] data;
            data = fresh;
            n = o.n;
        }
        for (int i = 0; i < n; ++i) data[i] = o.data[i];
        return *this;
    }
    BasicVec& operator=(BasicVec&& o) noexcept {
        if (this != &o) {
            delete[] data;
            n = o.n;
            data = o.data;
            o.n = 0;
            o.data = nullptr;
        }
        return *this;
    }

    T& operator[](int i) { return data[i]; }
    const T& operator[](int i) const { return data[i]; }
    int size() const { return n; }
    bool empty() const { return n == 0; }
    T* begin() { return data; }
    T* end() { return data + n; }
    const T* begin() const { return data; }
    const T* end() const { return data + n; }

    void fill(T value) {
        for (int i = 0; i < n; ++i) data[i] = value;
    }
    // New length; the common prefix is kept, new elements are uninitialised.
    void resize(int size) {
        if (size == n) return;
        T* fresh = size > 0 ? new T[size] : nullptr;
        int keep = size < n ? size : n;
        for (int i = 0; i < keep; ++i) fresh[i] = data[i];
        delete[] data;
        data = fresh;
        n = size;
    }

private:
    void allocate(int size) {
        n = size > 0 ? size : 0;
        data = n > 0 ? new T[n] : nullptr;
    }
};

using Vec = BasicVec<double>;
using IVec = BasicVec<int>;

// ---------------------------------------------------------------------------------------------
// Matrices

template <class T>
class BasicMat {
public:
    int nrows = 0;
    int ncols = 0;
    T** rows = nullptr;

    // An empty matrix (no rows): the only way to hold no rows, since allocation refuses them.
    BasicMat() = default;
    BasicMat(int r, int c) { allocate(r, c); }
    BasicMat(int r, int c, T fill) {
        allocate(r, c);
        this->fill(fill);
    }
    // Row-major values.
    BasicMat(int r, int c, const T* values) {
        allocate(r, c);
        for (std::size_t i = 0; i < cells(); ++i) block()[i] = values[i];
    }
    BasicMat(const BasicMat& o) {
        if (o.nrows > 0) {
            allocate(o.nrows, o.ncols);
            copyCells(o);
        }
    }
    BasicMat(BasicMat&& o) noexcept : nrows(o.nrows), ncols(o.ncols), rows(o.rows) {
        o.nrows = o.ncols = 0;
        o.rows = nullptr;
    }
    ~BasicMat() { release(); }

    BasicMat& operator=(const BasicMat& o) {
        if (this == &o) return *this;
        if (nrows != o.nrows || ncols != o.ncols) {
            release();
            if (o.nrows > 0) allocate(o.nrows, o.ncols);
        }
        copyCells(o);
        return *this;
    }
    BasicMat& operator=(BasicMat&& o) noexcept {
        if (this != &o) {
            release();
            nrows = o.nrows;
            ncols = o.ncols;
            rows = o.rows;
            o.nrows = o.ncols = 0;
            o.rows = nullptr;
        }
        return *this;
    }

    T* operator[](int r) { return rows[r]; }
    const T* operator[](int r) const { return rows[r]; }
    bool empty() const { return nrows == 0; }
    std::size_t cells() const { return std::size_t(nrows) * std::size_t(ncols); }
    // The contiguous row-major element block (null for an empty matrix).
    T* block() { return rows ? rows[0] : nullptr; }
    const T* block() const { return rows ? rows[0] : nullptr; }

    void fill(T value) {
        T* b = block();
        for (std::size_t i = 0; i < cells(); ++i) b[i] = value;
    }

private:
    void allocate(int r, int c) {
        if (r < 1) nrerror("numrows <=0 in matrix allocation.");
        if (c < 0) c = 0;
        T** rp = new T*[r];
        T* b;
        try {
            // Keep a real block even for zero columns, so row pointers are never null.
            b = new T[std::size_t(r) * std::size_t(c) + (c == 0 ? 1 : 0)];
        } catch (...) {
            delete[] rp;
            throw;
        }
        for (int i = 0; i < r; ++i) rp[i] = b + std::size_t(i) * std::size_t(c);
        rows = rp;
        nrows = r;
        ncols = c;
    }
    void release() {
        if (rows) {
            delete[] rows[0];
            delete[] rows;
        }
        rows = nullptr;
        nrows = ncols = 0;
    }
    void copyCells(const BasicMat& o) {
        T* b = block();
        const T* s = o.block();
        for (std::size_t i = 0; i < cells(); ++i) b[i] = s[i];
    }
};

using Mat = BasicMat<double>;
using IMat = BasicMat<int>;

// ---------------------------------------------------------------------------------------------
// Three-dimensional matrices: element [i][j][k] lies at (i * d2 + j) * d3 + k.

template <class T>
class BasicMat3D {
public:
    int d1 = 0, d2 = 0, d3 = 0;
    T*** planes = nullptr;

    BasicMat3D() = default;
    BasicMat3D(int a, int b, int c) { allocate(a, b, c); }
    BasicMat3D(int a, int b, int c, T fill) {
        allocate(a, b, c);
        this->fill(fill);
    }
    BasicMat3D(const BasicMat3D& o) {
        allocate(o.d1, o.d2, o.d3);
        copyCells(o);
    }
    BasicMat3D(BasicMat3D&& o) noexcept : d1(o.d1), d2(o.d2), d3(o.d3), planes(o.planes) {
        o.d1 = o.d2 = o.d3 = 0;
        o.planes = nullptr;
    }
    ~BasicMat3D() { release(); }

    BasicMat3D& operator=(const BasicMat3D& o) {
        if (this == &o) return *this;
        if (d1 != o.d1 || d2 != o.d2 || d3 != o.d3) {
            release();
            allocate(o.d1, o.d2, o.d3);
        }
        copyCells(o);
        return *this;
    }
    BasicMat3D& operator=(BasicMat3D&& o) noexcept {
        if (this != &o) {
            release();
            d1 = o.d1;
            d2 = o.d2;
            d3 = o.d3;
            planes = o.planes;
            o.d1 = o.d2 = o.d3 = 0;
            o.planes = nullptr;
        }
        return *this;
    }

    T** operator[](int i) { return planes[i]; }
    T* const* operator[](int i) const { return planes[i]; }
    std::size_t cells() const { return std::size_t(d1) * std::size_t(d2) * std::size_t(d3); }
    T* block() { return planes ? planes[0][0] : nullptr; }
    const T* block() const { return planes ? planes[0][0] : nullptr; }
    bool empty() const { return cells() == 0; }

    void fill(T value) {
        T* b = block();
        for (std::size_t i = 0; i < cells(); ++i) b[i] = value;
    }

private:
    void allocate(int a, int b, int c) {
        if (a <= 0 || b <= 0) return;  // no planes or no rows: an empty 3-D matrix
        if (c < 0) c = 0;
        T*** pp = new T**[a];
        T** rp = nullptr;
        T* blk = nullptr;
        try {
            rp = new T*[std::size_t(a) * std::size_t(b)];
            blk = new T[std::size_t(a) * std::size_t(b) * std::size_t(c) + (c == 0 ? 1 : 0)];
        } catch (...) {
            delete[] rp;
            delete[] pp;
            throw;
        }
        for (int i = 0; i < a; ++i) {
            pp[i] = rp + std::size_t(i) * std::size_t(b);
            for (int j = 0; j < b; ++j)
                pp[i][j] = blk + (std::size_t(i) * std::size_t(b) + std::size_t(j)) * std::size_t(c);
        }
        planes = pp;
        d1 = a;
        d2 = b;
        d3 = c;
    }
    void release() {
        if (planes) {
            delete[] planes[0][0];
            delete[] planes[0];
            delete[] planes;
        }
        planes = nullptr;
        d1 = d2 = d3 = 0;
    }
    void copyCells(const BasicMat3D& o) {
        T* b = block();
        const T* s = o.block();
        for (std::size_t i = 0; i < cells(); ++i) b[i] = s[i];
    }
};

using Mat3D = BasicMat3D<double>;
using IMat3D = BasicMat3D<int>;

// An array of matrices: a count and the records in one block.
class MatArray {
public:
    MatArray() = default;
    explicit MatArray(int count) : n_(count > 0 ? count : 0), m_(n_ > 0 ? new Mat[n_] : nullptr) {}
    MatArray(const MatArray& o) : MatArray(o.n_) {
        for (int i = 0; i < n_; ++i) m_[i] = o.m_[i];
    }
    MatArray(MatArray&& o) noexcept : n_(o.n_), m_(o.m_) {
        o.n_ = 0;
        o.m_ = nullptr;
    }
    MatArray& operator=(MatArray o) noexcept {
        std::swap(n_, o.n_);
        std::swap(m_, o.m_);
        return *this;
    }
    ~MatArray() { delete[] m_; }

    int count() const { return n_; }
    Mat& operator[](int i) { return m_[i]; }
    const Mat& operator[](int i) const { return m_[i]; }

private:
    int n_ = 0;
    Mat* m_ = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Size-tested operations. Indices start at 0; ranges [a, b] include both ends.

void copyMat(const Mat& src, int r0, int c0, Mat& dest);
void copyMat(const IMat& src, int r0, int c0, IMat& dest);
void copySubMat(const IMat& src, int r0, int r1, int c0, int c1, IMat& dest);
// out[i][j] = m3[r0 + i][c0 + j][k]
void copyMat1(const Mat3D& m3, int r0, int c0, int k, Mat& out);
void copyMat1(const Mat3D& m3, int r0, int c0, int k, IMat& out);
// out[i] = m3[r][i][k]
void copyRow2(const Mat3D& m3, int r, int k, IVec& out);

// Row r of m := v (from column 0).
void copyRow(const Vec& v, Mat& m, int r);
void copyRow(const IVec& v, IMat& m, int r);
// Row r2 of dest := row r1 of src.
void copyRow(const Mat& src, int r1, Mat& dest, int r2);
void copyRow(const IMat& src, int r1, IMat& dest, int r2);
// out := row r of m; a shorter vector grows to the row's length, a longer keeps its tail.
void copyRow(const Mat& m, int r, Vec& out);
void copyRow(const IMat& m, int r, IVec& out);

// out[i] = m[i][c] for every row.
void copyCol(const Mat& m, int c, Vec& out);
// m[i][c] = v[i] for i below v.n.
void copyCol(const Vec& v, Mat& m, int c);

// out[i] = m[r][c0 + i] for i below out.n.
void copySubRow(const Mat& m, int r, int c0, Vec& out);
void copySubRow(const IMat& m, int r, int c0, IVec& out);
// m[r][i] = v[start + i] for i in [0, end - start].
void copySubRow(const Vec& v, int start, int end, Mat& m, int r);
// out[i] = v[start + i] for i below out.n.
void copySub(const Vec& v, int start, Vec& out);
void copySub(const IVec& v, int start, IVec& out);

// Keep the first n elements (rows).
void truncate(Vec& v, int n);
void truncate(IVec& v, int n);
void truncate(Mat& m, int n);
// Keep elements (columns) [start, stop].
void truncate(Vec& v, int start, int stop);
void truncate(IVec& v, int start, int stop);
void truncate(Mat& m, int start, int stop);
void truncate(IMat& m, int start, int stop);

// Add m as a new last layer of the third index; the result is d1 x max(d2, ncols) x (d3 + 1)
// with new cells 0.
void append(Mat3D& m3, const Mat& m);
void catVec(const Vec& a, const Vec& b, Vec& out);
// v[i] := value for i in [start, stop].
void copyMul(IVec& v, int start, int stop, int value);
void addScalar(const Vec& v, double x, Vec& out);
void addScalar(const IVec& v, int x, IVec& out);
// out[i] = v[i] * (1 / x)
void scale(const Vec& v, double x, Vec& out);
// b[i] := a[i] * b[i]
void dotProd_IL(const Vec& a, Vec& b);
// b[i] := a[i] - b[i]
void subtract_IL(const Vec& a, Vec& b);
void meanCols(const Mat& m, Vec& out);
// Index of the smallest of v[start..stop] (first of equals); start when stop < start.
int findMinInRange(const Vec& v, int start, int stop);
void loadVec(const std::vector<double>& list, Vec& out);
void loadVec(const std::vector<int>& list, IVec& out);
// Row-major fill of a matrix of the output's shape.
void loadVec(const std::vector<double>& list, Mat& out);
void loadVec(const std::vector<int>& list, IMat& out);
// Index table that sorts keys ascending; equal keys keep their order of position.
void indexxP(const Vec& keys, IVec& index);
void indexxP(const IVec& keys, IVec& index);

// Operations without a size test.
double sum(const Vec& v);
int argMin(const Vec& v);
int argMax(const Vec& v);
int argMax(const IVec& v);
// (row, column) of the smallest element, scanning rows then columns; the first wins.
std::pair<int, int> argMin(const Mat& m);
void removeRowMeans(Mat& m);
void transpose(Mat& m);
void reverse(Vec& v);
void reverse(Mat& m);
void sortCols(Mat& m);
void pushBack(IVec& v, int value);
IVec findEqual(const IVec& v, int key);
IVec findEqual(const Vec& v, double key);
IVec findNonZero(const Vec& v);
IVec findNonZero(const IVec& v);
// Row and column of every entry equal to key, rows then columns.
void findInMat(const IMat& m, int key, IVec& rowsOut, IVec& colsOut);

// Trace text of a container (fed only to the trace sink).
std::string traceText(const Vec& v);
std::string traceText(const IVec& v);
std::string traceText(const Mat& m);
std::string traceText(const IMat& m);

}  // namespace lumerise
