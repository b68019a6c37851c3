// The containers' size tests are the engine's guard against malformed model data: every failing
// test must raise its exact text and leave the output untouched.
#include <gtest/gtest.h>

#include <functional>

#include "containers.h"

using namespace lumerise;

namespace {

// Fills each cell with 10 * row + column, so a value names its own position. In a 2x3 matrix, cell
// [1][2] holds 12, which later tests use to trace where copies, transposes and truncations put
// each cell.
Mat seqMat(int r, int c) {
    Mat m(r, c);
    for (int i = 0; i < r; ++i)
        for (int j = 0; j < c; ++j) m[i][j] = 10 * i + j;
    return m;
}

// Integer form of seqMat, filled the same way: in a 3x4 matrix, [2][3] holds 23.
IMat seqIMat(int r, int c) {
    IMat m(r, c);
    for (int i = 0; i < r; ++i)
        for (int j = 0; j < c; ++j) m[i][j] = 10 * i + j;
    return m;
}

// Builds a Vec from a brace list by passing the list's data pointer and length to the Vec
// constructor that takes a raw array.
Vec vecOf(std::initializer_list<double> v) { return Vec(std::data(v), int(v.size())); }

// Runs f and returns the text of the EngineError it raises. A call that raises nothing yields "<no
// error>", which no expected text equals, so a missing check fails the comparison instead of
// passing. Any other exception type passes through and fails the test.
std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const EngineError& e) {
        return e.what();
    }
    return "<no error>";
}

// One row of the size table: what labels the case in the failure message, run performs the call
// that must fail, and text is the exact message expected.
struct SizeCase {
    const char* what;
    std::function<void()> run;
    const char* text;
};

}  // namespace

// Each case breaks one size rule of one container function and expects that function's own text. A
// change to a message, or to the order in which a function tests its sizes, shows up here.
TEST(Containers, SizeTestsRaiseTheirExactTexts) {
    // The shapes are chosen so each call below exceeds a bound by a little. For example,
    // copySubRow(v5, 0, 3, m23, 0) moves indices 0 to 3, four values, into a three-column row, and
    // copyMul(iv3, 0, 3, 7) names stop 3 in a three-element vector.
    Mat m23 = seqMat(2, 3), m33 = seqMat(3, 3), m22(2, 2, 0.0);
    IMat im23 = seqIMat(2, 3), im22(2, 2, 0);
    Mat3D m3(2, 3, 4, 1.0);
    Vec v3(3, 1.0), v2(2, 1.0), v5(5, 1.0), v10(10, 1.0);
    IVec iv3(3, 1), iv2(2, 1), iv5(5, 1);

    // Several cases share one text for different faults. A negative row index, as in copyRow(iv3,
    // im23, -1), also reports "row index too big", and the subcopy constructor's text carries the
    // "Numerical Recipes run-time error..." prefix.
    const SizeCase cases[] = {
        {"copyMat rows", [&] { copyMat(m23, 1, 0, m22); }, "Copying too large a column into matrix in copyMat()"},
        {"copyMat cols", [&] { copyMat(m23, 0, 2, m22); }, "Copying too large a row into matrix in copyMat()"},
        {"copyMat int rows", [&] { copyMat(im23, 1, 0, im22); }, "Copying too large a column into matrix in copyMat()"},
        {"copySubMat rows", [&] { IMat d(1, 3); copySubMat(im23, 0, 1, 0, 1, d); }, "Copying too large a column into matrix in copySubMat()"},
        {"copySubMat cols", [&] { IMat d(2, 1); copySubMat(im23, 0, 1, 0, 1, d); }, "Copying too large a row into matrix in copySubMat()"},
        {"copyMat1 d1", [&] { copyMat1(m3, 1, 0, 0, m22); }, "Copying too large a col into 3D matrix in copyMat1()"},
        {"copyMat1 d2", [&] { copyMat1(m3, 0, 2, 0, m22); }, "Copying too large a row into 3D matrix in copyMat1()"},
        {"copyRow2", [&] { IVec o(4); copyRow2(m3, 0, 0, o); }, "Copying too large a row into 3D matrix in copyRow2()"},
        {"copyRow vec too long", [&] { copyRow(v5, m23, 0); }, "Assigning too large a vector to matrix row in copyRow()"},
        {"copyRow vec row", [&] { copyRow(v3, m23, 2); }, "row index too big in copyRow()"},
        {"copyRow ivec row", [&] { copyRow(iv3, im23, -1); }, "row index too big in copyRow()"},
        {"copyRow mat to mat cols", [&] { copyRow(m23, 0, m22, 0); }, "Copying too large a row from matrix into matrix in copyRow()"},
        {"copyRow mat to mat index", [&] { copyRow(m22, 2, m22, 0); }, "row index too big in copyRow()"},
        {"copyCol out", [&] { copyCol(m33, 0, v2); }, "Copying too large a col into matrix in copyCol()"},
        {"copyCol in", [&] { copyCol(v3, m23, 0); }, "Copying too large a col into matrix in copyCol()"},
        {"copySubRow sub", [&] { copySubRow(m23, 0, 2, v2); }, "subrow too big in copySubRow()"},
        {"copySubRow row", [&] { copySubRow(m23, 2, 0, v2); }, "row index too big in copySubRow()"},
        {"copySubRow int", [&] { copySubRow(im23, 0, 2, iv2); }, "subrow too big in copySubRow()"},
        {"copySubRow start", [&] { copySubRow(v5, 2, 2, m23, 0); }, "start must be less than end in copySubRow()"},
        {"copySubRow end", [&] { copySubRow(v5, 1, 5, m23, 0); }, "end must be less than vector length in copySubRow()"},
        {"copySubRow part", [&] { copySubRow(v5, 0, 3, m23, 0); }, "Assigning too large a part of vector to matrix row in copySubRow()"},
        {"copySub", [&] { copySub(v5, 3, v3); }, "subrow too big in copySub()"},
        {"copySub int", [&] { copySub(iv5, 4, iv2); }, "subrow too big in copySub()"},
        {"subcopy constructor", [&] { Vec s(v5, 1, 5); }, "Numerical Recipes run-time error...\nend index too large in vector subcopy constructor"},
        {"truncate n", [&] { truncate(v3, 4); }, "n larger than input size in truncate()"},
        {"truncate rows", [&] { truncate(m23, 3); }, "nrows larger than input size in truncate()"},
        {"truncate range start", [&] { truncate(v10, 0, 0); }, "start index incorrect in truncate()"},
        {"truncate range stop", [&] { truncate(v10, 0, 10); }, "stop index larger than input size in truncate()"},
        {"truncate stop tested first", [&] { truncate(v10, 5, 10); }, "stop index larger than input size in truncate()"},
        {"truncate cols", [&] { truncate(im23, 1, 3); }, "stop index larger than input size in truncate()"},
        {"append", [&] { Mat3D t(2, 3, 4); append(t, m33); }, "dim1 does not equal nrows in append()"},
        {"catVec", [&] { catVec(v2, v3, v3); }, "Output size incorrect in catVec()"},
        {"copyMul", [&] { copyMul(iv3, 0, 3, 7); }, "'stop' too large in copyMul"},
        {"addScalar", [&] { addScalar(v2, 1.0, v3); }, "vector sizes unequal in addScalar(Vec)"},
        {"addScalar int", [&] { addScalar(iv2, 1, iv3); }, "vector sizes unequal in addScalar(Vec)"},
        {"scale", [&] { scale(v2, 2.0, v3); }, "vector sizes unequal in addScalar(Vec)"},
        {"dotProd_IL", [&] { dotProd_IL(v2, v3); }, "unequal vector sizes in dotProd_IL"},
        {"subtract_IL", [&] { subtract_IL(v2, v3); }, "unequal vector sizes in subtract_IL"},
        {"meanCols", [&] { meanCols(m23, v2); }, "output wrong size in meanCols()"},
        {"findMinInRange start", [&] { findMinInRange(v3, -1, 2); }, "'start' too small in findMinInRange"},
        {"findMinInRange stop", [&] { findMinInRange(v3, 0, 3); }, "'stop' too large in findMinInRange"},
        {"loadVec", [&] { loadVec(std::vector<double>{1, 2}, v3); }, "Unequal vector sizes in loadVec()"},
        {"loadVec(Mat)", [&] { loadVec(std::vector<double>{1, 2}, m23); }, "Unequal  sizes in loadVec(Mat)"},
        {"loadVec(IMat)", [&] { loadVec(std::vector<int>{1, 2, 3, 4, 5}, im23); }, "Unequal  sizes in loadVec(Mat)"},
        {"indexxP", [&] { IVec idx(2); indexxP(v3, idx); }, "Vectors not equal size in indexxP()"},
    };
    // Every case runs even after an earlier one fails, and the what label tells which one
    // differed.
    for (const auto& c : cases) EXPECT_EQ(errorOf(c.run), c.text) << c.what;
}

// A size error must be raised before any write, so the destination keeps what it held.
TEST(Containers, FailedOperationLeavesOutputUnchanged) {
    Mat src = seqMat(2, 3);
    Mat dest(3, 3, -1.0);
    // Even with zero offsets, a 2x3 source is refused for a 3x3 destination, and every destination
    // cell keeps -1.
    EXPECT_THROW(copyMat(src, 0, 0, dest), EngineError);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(dest[i][j], -1.0);

    Vec v = vecOf({1, 2, 3, 4});
    // A stop index of 4 equals the length of this four-element vector, which truncate refuses; the
    // length and the last value stay as they were.
    EXPECT_THROW(truncate(v, 0, 4), EngineError);
    EXPECT_EQ(v.n, 4);
    EXPECT_EQ(v[3], 4.0);
}

TEST(Containers, AssignmentReallocatesToTheSourceShapeAndCopiesDeeply) {
    Mat a = seqMat(2, 3);
    Mat b(3, 2, 0.0);
    // b gives up its own 3x2 shape and takes the source's 2x3 shape, then gets its own copy of the
    // values, so the later write to a[1][2] must not reach it.
    b = a;
    ASSERT_EQ(b.nrows, 2);
    ASSERT_EQ(b.ncols, 3);
    EXPECT_EQ(b[1][2], 12.0);
    a[1][2] = 99;
    EXPECT_EQ(b[1][2], 12.0);
    // Row pointers are offsets into one block: in a three-column matrix, row 1 starts three
    // doubles after row 0.
    EXPECT_EQ(b.rows[1], b.rows[0] + 3) << "rows lie in one contiguous block";

    b = b;  // self-assignment keeps the data
    EXPECT_EQ(b[1][2], 12.0);

    // Assigning a default-constructed matrix empties b rather than keeping its old shape.
    Mat empty;
    b = empty;
    EXPECT_TRUE(b.empty());

    Mat3D c(2, 2, 2, 1.0), d(1, 1, 1, 0.0);
    // d, 1x1x1, takes c's 2x2x2 shape, and the later write into c leaves d's cell at 1.
    d = c;
    c[1][1][1] = 5;
    EXPECT_EQ(d.d1, 2);
    EXPECT_EQ(d[1][1][1], 1.0);
    // Cell [i][j][k] of a Mat3D lies at block() + (i * d2 + j) * d3 + k. With d2 = d3 = 2, cell
    // [1][0][0] is 4 doubles in.
    EXPECT_EQ(&d[1][0][0], d.block() + (1 * 2 + 0) * 2);
}

TEST(Containers, ZeroRowMatrixGoesThroughTheNumericalErrorHandler) {
    // Capture must start before the allocation: the handler prints its message and an exit line to
    // stderr but still raises EngineError, which errorOf turns into text.
    testing::internal::CaptureStderr();
    std::string text = errorOf([] { Mat m(0, 3); });
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(text, "Numerical Recipes run-time error...\nnumrows <=0 in matrix allocation.");
    EXPECT_EQ(err,
              "Numerical Recipes run-time error...\nnumrows <=0 in matrix allocation.\n"
              "...now exiting to system...\n");
    // Only a zero row count is refused; a two-row integer matrix with no columns constructs
    // without error.
    EXPECT_NO_THROW(IMat(2, 0)) << "zero columns are allowed";
}

TEST(Containers, CopyRowIntoVectorGrowsShortVectorsOnly) {
    Mat m = seqMat(2, 5);
    Vec shortV(2, -1.0);
    // A 2-element vector is too short for a 5-column row, so copyRow grows it to 5 and fills it
    // with row 1, values 10 to 14.
    copyRow(m, 1, shortV);
    ASSERT_EQ(shortV.n, 5);
    EXPECT_EQ(shortV[4], 14.0);

    Vec longV(8, -1.0);
    // An 8-element vector keeps its length: its first five entries take the row, and entries 5 to
    // 7 keep -1.
    copyRow(m, 1, longV);
    ASSERT_EQ(longV.n, 8);
    EXPECT_EQ(longV[0], 10.0);
    EXPECT_EQ(longV[4], 14.0);
    EXPECT_EQ(longV[5], -1.0);
    EXPECT_EQ(longV[7], -1.0);
}

TEST(Containers, AppendAddsALayerAndWidens) {
    Mat3D m3(2, 3, 4, 1.0);
    Mat layer(2, 5, 7.0);
    // The layer's 2 rows must match d1 = 2. d2 widens from 3 to the layer's 5 columns, and d3
    // grows by one, from 4 to 5, to hold the new layer at third index 4.
    append(m3, layer);
    ASSERT_EQ(m3.d1, 2);
    ASSERT_EQ(m3.d2, 5);
    ASSERT_EQ(m3.d3, 5);
    EXPECT_EQ(m3[1][2][3], 1.0);  // old cell kept
    // Where d2 widened, the old layers gain rows filled with zeros.
    EXPECT_EQ(m3[1][4][0], 0.0);  // new row of an old layer is zero
    EXPECT_EQ(m3[0][4][4], 7.0);  // the new layer
    EXPECT_EQ(m3[1][0][4], 7.0);
}

TEST(Containers, RangesAndSearches) {
    Vec v = vecOf({3, 1, 1, 2});
    // Indices 1 and 2 both hold the minimum 1, and the first is returned. Stop is an inclusive
    // index: 3 is valid for four values, while the size table shows stop 3 refused for three.
    EXPECT_EQ(findMinInRange(v, 0, 3), 1) << "first of equal minima";
    EXPECT_EQ(findMinInRange(v, 2, 1), 2) << "stop below start returns start";
    EXPECT_EQ(argMin(v), 1);
    EXPECT_EQ(argMax(v), 0);
    // argMax of an empty vector yields 0 instead of raising.
    EXPECT_EQ(argMax(Vec()), 0);

    Vec r = vecOf({0, 1, 2, 3, 4, 5});
    // Both ends are inclusive: keeping indices 2 to 4 of six values leaves three, {2, 3, 4}.
    truncate(r, 2, 4);
    ASSERT_EQ(r.n, 3);
    EXPECT_EQ(r[0], 2.0);
    EXPECT_EQ(r[2], 4.0);

    // The subcopy constructor takes a start and an inclusive end index, so 1 and 2 give {6, 7}. An
    // end equal to the length raises, as the size table shows.
    Vec sub(vecOf({5, 6, 7, 8}), 1, 2);
    ASSERT_EQ(sub.n, 2);
    EXPECT_EQ(sub[1], 7.0);

    IMat im = seqIMat(3, 4);
    // With two indices, the integer truncate keeps columns 1 and 2 of every row, so the new [2][1]
    // is the old [2][2], 22.
    truncate(im, 1, 2);
    ASSERT_EQ(im.ncols, 2);
    EXPECT_EQ(im[2][1], 22);

    IMat sm(2, 2, 0);
    // Rows 1 to 2 and columns 2 to 3 of a seqIMat(3, 4) fill the 2x2 destination: [0][0] takes 12
    // and [1][1] takes 23.
    copySubMat(seqIMat(3, 4), 1, 2, 2, 3, sm);
    EXPECT_EQ(sm[0][0], 12);
    EXPECT_EQ(sm[1][1], 23);
}

TEST(Containers, IndexSortKeepsEqualKeysInPositionOrder) {
    Vec keys = vecOf({3, 1, 2, 1, 3, 0, 2, 1, 5, 4, 1, 0});
    IVec idx(keys.n);
    // The keys repeat 0, 1, 2 and 3 so that ties occur. The loop checks that idx orders the keys
    // ascending and that equal keys keep their original positions in rising order.
    indexxP(keys, idx);
    for (int i = 1; i < idx.n; ++i) {
        ASSERT_LE(keys[idx[i - 1]], keys[idx[i]]);
        if (keys[idx[i - 1]] == keys[idx[i]]) {
            EXPECT_LT(idx[i - 1], idx[i]);
        }
    }
}

TEST(Containers, RowAndColumnOperations) {
    Mat m = seqMat(2, 3);
    Vec means(3);
    // Each entry is the mean of one column: column 0 of seqMat(2, 3) holds 0 and 10, giving 5.
    meanCols(m, means);
    EXPECT_DOUBLE_EQ(means[0], 5.0);

    // Each row loses its own mean. Row 0, {0, 1, 2}, has mean 1, so [0][0] becomes -1; row 1 has
    // mean 11, so [1][2] becomes 1.
    removeRowMeans(m);
    EXPECT_DOUBLE_EQ(m[0][0], -1.0);
    EXPECT_DOUBLE_EQ(m[1][2], 1.0);

    Mat t = seqMat(2, 3);
    // Transposing 2x3 yields 3x2, with [2][1] taken from [1][2], 12.
    transpose(t);
    ASSERT_EQ(t.nrows, 3);
    EXPECT_EQ(t[2][1], 12.0);

    // reverse swaps the column order within each row: row 2, {2, 12}, becomes {12, 2}.
    reverse(t);
    EXPECT_EQ(t[2][0], 12.0);

    Mat s(3, 2);
    double vals[] = {3, 9, 1, 8, 2, 7};
    // loadVec fills s row by row, giving columns {3, 1, 2} and {9, 8, 7}. sortCols then sorts each
    // column on its own, to {1, 2, 3} and {7, 8, 9}.
    loadVec(std::vector<double>(vals, vals + 6), s);
    sortCols(s);
    EXPECT_EQ(s[0][0], 1.0);
    EXPECT_EQ(s[2][0], 3.0);
    EXPECT_EQ(s[0][1], 7.0);

    Mat3D m3(2, 2, 2);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k) m3[i][j][k] = 100 * i + 10 * j + k;
    Mat out(1, 2);
    copyMat1(m3, 1, 0, 1, out);
    EXPECT_EQ(out[0][1], 111.0);
    IVec row(2);
    copyRow2(m3, 1, 1, row);
    EXPECT_EQ(row[1], 111);
}

TEST(Containers, FindsAndPush) {
    IVec v(5);
    int vals[] = {2, 0, 2, 3, 0};
    for (int i = 0; i < 5; ++i) v[i] = vals[i];
    // findEqual returns positions, not values: 2 stands at indices 0 and 2.
    IVec eq = findEqual(v, 2);
    ASSERT_EQ(eq.n, 2);
    EXPECT_EQ(eq[1], 2);
    // The non-zero entries sit at indices 0, 2 and 3.
    IVec nz = findNonZero(v);
    ASSERT_EQ(nz.n, 3);
    EXPECT_EQ(nz[2], 3);
    // pushBack lengthens the vector by one and keeps the earlier values in place.
    pushBack(v, 9);
    ASSERT_EQ(v.n, 6);
    EXPECT_EQ(v[5], 9);
    EXPECT_EQ(v[3], 3);

    IMat m(2, 3, 0);
    m[0][2] = 4;
    m[1][0] = 4;
    IVec r, c;
    // Matches come back in row-major order, with the row in r and the column in c at the same
    // index: (0, 2) comes before (1, 0).
    findInMat(m, 4, r, c);
    ASSERT_EQ(r.n, 2);
    EXPECT_EQ(r[0], 0);
    EXPECT_EQ(c[0], 2);
    EXPECT_EQ(r[1], 1);
    EXPECT_EQ(c[1], 0);
}
