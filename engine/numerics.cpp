// Classic numerical routines: quicksort family, selection, LU decomposition, polynomial roots
// through the eigenvalues of a companion matrix, and linear prediction.
//
// The quicksort and selection follow the well-known median-of-three partitioning scheme with an
// explicit stack; the eigenvalue search is the shifted QR iteration for upper Hessenberg
// matrices. Internal limits are reported through nrerror(), whose texts callers rely on.
#include "numerics.h"
#include "errors.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace lumerise {

namespace {

// Pending ranges the quicksort may keep. Processing the smaller part first bounds the depth by
// log2(n), so this is never reached for any array an int can index; the check stays as a guard.
constexpr int kStackRanges = 50;
// Sub-arrays shorter than this are finished by straight insertion.
constexpr int kInsertionBelow = 7;

// Median-of-three quicksort on arr[0..n-1] under a strict ordering `less`. The ordering must be
// total on the elements for the result to be unique (indexx makes it so by comparing positions
// on equal keys).
template <class T, class Less>
void quicksort(T* arr, int n, Less less, const char* overflowText) {
    if (n < 2) return;
    int stack[2 * kStackRanges];
    int top = 0;  // number of ints on the stack
    int l = 0;
    int ir = n - 1;
    for (;;) {
        if (ir - l + 1 < kInsertionBelow) {
            for (int j = l + 1; j <= ir; ++j) {
                T a = arr[j];
                int i = j - 1;
                for (; i >= l; --i) {
                    if (!less(a, arr[i])) break;
                    arr[i + 1] = arr[i];
                }
                arr[i + 1] = a;
            }
            if (top == 0) break;
            ir = stack[--top];
            l = stack[--top];
        } else {
            // Median of arr[l], arr[mid], arr[ir] goes to l + 1; arr[l] <= pivot <= arr[ir]
            // then act as sentinels for the inner scans.
            int k = (l + ir) >> 1;
            std::swap(arr[k], arr[l + 1]);
            if (less(arr[ir], arr[l])) std::swap(arr[l], arr[ir]);
            if (less(arr[ir], arr[l + 1])) std::swap(arr[l + 1], arr[ir]);
            if (less(arr[l + 1], arr[l])) std::swap(arr[l], arr[l + 1]);
            int i = l + 1;
            int j = ir;
            T a = arr[l + 1];
            for (;;) {
                do ++i;
                while (less(arr[i], a));
                do --j;
                while (less(a, arr[j]));
                if (j < i) break;
                std::swap(arr[i], arr[j]);
            }
            arr[l + 1] = arr[j];
            arr[j] = a;
            if (top + 2 > 2 * kStackRanges) nrerror(overflowText);
            // The larger part waits on the stack; the smaller is processed next.
            if (ir - i + 1 >= j - l) {
                stack[top++] = i;
                stack[top++] = ir;
                ir = j - 1;
            } else {
                stack[top++] = l;
                stack[top++] = j - 1;
                l = i;
            }
        }
    }
}

template <class Key>
void indexTable(const Key* keys, int n, IVec& index) {
    index.resize(n);
    for (int i = 0; i < n; ++i) index[i] = i;
    // Equal keys are ordered by position, which makes the ordering total and the table unique.
    auto less = [keys](int p, int q) { return keys[p] < keys[q] || (keys[p] == keys[q] && p < q); };
    quicksort(index.data, n, less, "NSTACK too small in indexx.");
}

// 1-based access to an n x n matrix stored by rows with a spare row and column 0. The degree
// of the formant tracker's predictors is known when compiling: with a constant size every
// index is a constant offset and the short loops unroll, while each element still sees the
// same operations in the same order, so the roots are the same to the last bit.
template <int N>
struct FixedSquare {
    double* h;
    static constexpr int size() { return N; }
    double& operator()(int i, int j) const { return h[i * (N + 1) + j]; }
};

struct AnySquare {
    double* h;
    int n;
    int size() const { return n; }
    double& operator()(int i, int j) const {
        return h[std::size_t(i) * std::size_t(n + 1) + std::size_t(j)];
    }
};

// Scales rows and columns of the n x n matrix a (1-based accessor) by powers of 2 so that their
// off-diagonal norms become comparable; this improves the accuracy of the eigenvalues.
template <class At>
void balance(At a) {
    const int n = a.size();
    constexpr double radix = 2.0;
    constexpr double sqrdx = radix * radix;
    bool done = false;
    while (!done) {
        done = true;
        for (int i = 1; i <= n; ++i) {
            double r = 0.0;
            double c = 0.0;
            for (int j = 1; j <= n; ++j) {
                if (j != i) {
                    c += std::fabs(a(j, i));
                    r += std::fabs(a(i, j));
                }
            }
            if (c != 0.0 && r != 0.0) {
                double g = r / radix;
                double f = 1.0;
                double s = c + r;
                while (c < g) {
                    f *= radix;
                    c *= sqrdx;
                }
                g = r * radix;
                while (c > g) {
                    f /= radix;
                    c /= sqrdx;
                }
                if ((c + r) / f < 0.95 * s) {
                    done = false;
                    g = 1.0 / f;
                    for (int j = 1; j <= n; ++j) a(i, j) *= g;
                    for (int j = 1; j <= n; ++j) a(j, i) *= f;
                }
            }
        }
    }
}

inline double withSign(double a, double b) { return b >= 0.0 ? std::fabs(a) : -std::fabs(a); }

// One position k of a double QR sweep on rows l..nn and columns m..nn: the reflection is
// formed (head), then applied to the rows (rows) and the columns (columns) it reaches. At k = m
// the reflection's p, q and r come from the shift.
struct Reflection {
    double p = 0.0, q = 0.0, r = 0.0, s = 0.0, x = 0.0, y = 0.0, z = 0.0;
};

template <class At>
[[gnu::always_inline]] inline void head(At a, int k, int m, int l, int nn, Reflection& v) {
    if (k != m) {
        v.p = a(k, k - 1);
        v.q = a(k + 1, k - 1);
        v.r = 0.0;
        if (k != nn - 1) v.r = a(k + 2, k - 1);
        if ((v.x = std::fabs(v.p) + std::fabs(v.q) + std::fabs(v.r)) != 0.0) {
            v.p /= v.x;
            v.q /= v.x;
            v.r /= v.x;
        }
    }
    if ((v.s = withSign(std::sqrt(v.p * v.p + v.q * v.q + v.r * v.r), v.p)) != 0.0) {
        if (k == m) {
            if (l != m) a(k, k - 1) = -a(k, k - 1);
        } else {
            a(k, k - 1) = -v.s * v.x;
        }
        v.p += v.s;
        v.x = v.p / v.s;
        v.y = v.q / v.s;
        v.z = v.r / v.s;
        v.q /= v.p;
        v.r /= v.p;
    }
}

template <class At>
[[gnu::always_inline]] inline void rows(At a, int k, int nn, Reflection& v) {
    for (int j = k; j <= nn; ++j) {
        v.p = a(k, j) + v.q * a(k + 1, j);
        if (k != nn - 1) {
            v.p += v.r * a(k + 2, j);
            a(k + 2, j) -= v.p * v.z;
        }
        a(k + 1, j) -= v.p * v.y;
        a(k, j) -= v.p * v.x;
    }
}

template <class At>
[[gnu::always_inline]] inline void columns(At a, int k, int l, int nn, Reflection& v) {
    int mmin = nn < k + 3 ? nn : k + 3;
    for (int i = l; i <= mmin; ++i) {
        v.p = v.x * a(i, k) + v.y * a(i, k + 1);
        if (k != nn - 1) {
            v.p += v.z * a(i, k + 2);
            a(i, k + 2) -= v.p * v.r;
        }
        a(i, k + 1) -= v.p * v.q;
        a(i, k) -= v.p;
    }
}

// Eigenvalues of the upper Hessenberg n x n matrix a (1-based accessor; destroyed) by the shifted
// QR algorithm. Eigenvalues are found from the bottom up and stored at wr/wi[1..n]; first ends
// as the lowest index found, i.e. entries (first .. n) hold eigenvalues; 1 when all were found.
//
// The search is written as resumable steps: prepare() runs the deflation tests and sets up the
// next double QR sweep; the sweep's positions follow. Each position waits on a chain of
// dependent divisions and square roots, so two searches whose positions alternate (twoSearches)
// fill each other's waits. Every search still performs its own operations in its own order, so
// its roots do not depend on what runs beside it. The working values are locals, never members,
// so that stores into the matrix cannot be taken to change them.
template <class At>
struct EigenSearch {
    At a;
    double* wr;
    double* wi;
    int nn = 0, its = 0, l = 0, m = 0;
    int first = 1;
    double anorm = 0.0, t = 0.0;
    Reflection start;  // the first reflection of the sweep prepare() has set up

    EigenSearch(At matrix, double* re, double* im) : a(matrix), wr(re), wi(im) {
        const int n = a.size();
        for (int i = 1; i <= n; ++i)
            for (int j = std::max(i - 1, 1); j <= n; ++j) anorm += std::fabs(a(i, j));
        nn = n;
    }

    // Deflates what has converged; true when a sweep is set up (from position m), false when
    // the search has ended (first is set).
    bool prepare() {
        const At a = this->a;
        const double anorm = this->anorm;
        int nn = this->nn, its = this->its, l = 0, m = 0;
        double t = this->t;
        double p = 0.0, q = 0.0, r = 0.0, s = 0.0, w = 0.0, x = 0.0, y = 0.0, z = 0.0;
        bool sweep = false;
        for (;;) {
            if (nn < 1) {
                first = 1;
                break;
            }
            // Look for a single small sub-diagonal element.
            for (l = nn; l >= 2; --l) {
                s = std::fabs(a(l - 1, l - 1)) + std::fabs(a(l, l));
                if (s == 0.0) s = anorm;
                if (std::fabs(a(l, l - 1)) + s == s) {
                    a(l, l - 1) = 0.0;
                    break;
                }
            }
            x = a(nn, nn);
            if (l == nn) {  // one root found
                wr[nn] = x + t;
                wi[nn--] = 0.0;
                its = 0;
                continue;
            }
            y = a(nn - 1, nn - 1);
            w = a(nn, nn - 1) * a(nn - 1, nn);
            if (l == nn - 1) {  // two roots found
                p = 0.5 * (y - x);
                q = p * p + w;
                z = std::sqrt(std::fabs(q));
                x += t;
                if (q >= 0.0) {  // a real pair
                    z = p + withSign(z, p);
                    wr[nn - 1] = wr[nn] = x + z;
                    if (z != 0.0) wr[nn] = x - w / z;
                    wi[nn - 1] = wi[nn] = 0.0;
                } else {  // a complex pair
                    wr[nn - 1] = wr[nn] = x + p;
                    wi[nn - 1] = -(wi[nn] = z);
                }
                nn -= 2;
                its = 0;
                continue;
            }
            // No root found yet: iterate.
            if (its == 30) {
                // To the trace, never to standard output: a host that speaks through its
                // standard output (one JSON line per analysis) would get a stray line.
                trace("------- !! too many iterations");
                first = nn + 1;
                break;
            }
            if (its == 10 || its == 20) {  // exceptional shift
                t += x;
                for (int i = 1; i <= nn; ++i) a(i, i) -= x;
                s = std::fabs(a(nn, nn - 1)) + std::fabs(a(nn - 1, nn - 2));
                y = x = 0.75 * s;
                w = -0.4375 * s * s;
            }
            ++its;
            // Form the shift and look for two consecutive small sub-diagonal elements.
            for (m = nn - 2; m >= l; --m) {
                z = a(m, m);
                r = x - z;
                s = y - z;
                p = (r * s - w) / a(m + 1, m) + a(m, m + 1);
                q = a(m + 1, m + 1) - z - r - s;
                r = a(m + 2, m + 1);
                s = std::fabs(p) + std::fabs(q) + std::fabs(r);
                p /= s;
                q /= s;
                r /= s;
                if (m == l) break;
                double u = std::fabs(a(m, m - 1)) * (std::fabs(q) + std::fabs(r));
                double v = std::fabs(p) * (std::fabs(a(m - 1, m - 1)) + std::fabs(z) +
                                           std::fabs(a(m + 1, m + 1)));
                if (u + v == v) break;
            }
            for (int i = m + 2; i <= nn; ++i) {
                a(i, i - 2) = 0.0;
                if (i != m + 2) a(i, i - 3) = 0.0;
            }
            sweep = true;
            break;
        }
        this->nn = nn;
        this->its = its;
        this->l = l;
        this->m = m;
        this->t = t;
        start = Reflection{p, q, r, s, x, y, z};
        return sweep;
    }

    void sweep() {
        const At a = this->a;
        const int l = this->l, m = this->m, nn = this->nn;
        Reflection v = start;
        for (int k = m; k <= nn - 1; ++k) {
            head(a, k, m, l, nn, v);
            if (v.s != 0.0) {
                rows(a, k, nn, v);
                columns(a, k, l, nn, v);
            }
        }
    }

    void run() {
        while (prepare()) sweep();
    }
};

// Two independent searches with the positions of their sweeps alternating: both reflections are
// formed before either is applied, so their chains of divisions overlap.
template <class SearchA, class SearchB>
void twoSearches(SearchA& one, SearchB& two) {
    bool sweepOne = one.prepare();
    bool sweepTwo = two.prepare();
    while (sweepOne && sweepTwo) {
        const auto a1 = one.a;
        const auto a2 = two.a;
        const int l1 = one.l, m1 = one.m, nn1 = one.nn;
        const int l2 = two.l, m2 = two.m, nn2 = two.nn;
        Reflection v1 = one.start, v2 = two.start;
        int k1 = m1, k2 = m2;
        for (; k1 <= nn1 - 1 && k2 <= nn2 - 1; ++k1, ++k2) {
            head(a1, k1, m1, l1, nn1, v1);
            head(a2, k2, m2, l2, nn2, v2);
            if (v1.s != 0.0) {
                rows(a1, k1, nn1, v1);
                columns(a1, k1, l1, nn1, v1);
            }
            if (v2.s != 0.0) {
                rows(a2, k2, nn2, v2);
                columns(a2, k2, l2, nn2, v2);
            }
        }
        for (; k1 <= nn1 - 1; ++k1) {
            head(a1, k1, m1, l1, nn1, v1);
            if (v1.s != 0.0) {
                rows(a1, k1, nn1, v1);
                columns(a1, k1, l1, nn1, v1);
            }
        }
        for (; k2 <= nn2 - 1; ++k2) {
            head(a2, k2, m2, l2, nn2, v2);
            if (v2.s != 0.0) {
                rows(a2, k2, nn2, v2);
                columns(a2, k2, l2, nn2, v2);
            }
        }
        sweepOne = one.prepare();
        sweepTwo = two.prepare();
    }
    if (sweepOne) {
        one.sweep();
        one.run();
    }
    if (sweepTwo) {
        two.sweep();
        two.run();
    }
}

}  // namespace

void sort(Vec& v) {
    quicksort(v.data, v.n, [](double a, double b) { return a < b; }, "NSTACK too small in sort.");
}

void sort2(Vec& keys, Vec& companion) {
    // A shorter companion would be read and written past its end.
    if (companion.n != keys.n) nrerror("Vectors not equal size in sort2.");
    std::vector<std::pair<double, double>> pairs(std::size_t(keys.n));
    for (int i = 0; i < keys.n; ++i) pairs[std::size_t(i)] = {keys[i], companion[i]};
    quicksort(
        pairs.data(), keys.n,
        [](const std::pair<double, double>& a, const std::pair<double, double>& b) {
            return a.first < b.first;
        },
        "NSTACK too small in sort2.");
    for (int i = 0; i < keys.n; ++i) {
        keys[i] = pairs[std::size_t(i)].first;
        companion[i] = pairs[std::size_t(i)].second;
    }
}

void indexx(const IVec& keys, IVec& index) { indexTable(keys.data, keys.n, index); }
void indexx(const Vec& keys, IVec& index) { indexTable(keys.data, keys.n, index); }

void insertionSort(Vec& v) {
    for (int j = 1; j < v.n; ++j) {
        double a = v[j];
        int i = j - 1;
        while (i >= 0 && v[i] > a) {
            v[i + 1] = v[i];
            --i;
        }
        v[i + 1] = a;
    }
}

double select(int k, Vec& v) {
    // An index outside the vector has no answer and would be read out of bounds.
    if (k < 0 || k >= v.n) nrerror("k out of range in select.");
    double* arr = v.data;
    int l = 0;
    int ir = v.n - 1;
    for (;;) {
        if (ir <= l + 1) {
            if (ir == l + 1 && arr[ir] < arr[l]) std::swap(arr[l], arr[ir]);
            return arr[k];
        }
        int mid = (l + ir) >> 1;
        std::swap(arr[mid], arr[l + 1]);
        if (arr[l] > arr[ir]) std::swap(arr[l], arr[ir]);
        if (arr[l + 1] > arr[ir]) std::swap(arr[l + 1], arr[ir]);
        if (arr[l] > arr[l + 1]) std::swap(arr[l], arr[l + 1]);
        int i = l + 1;
        int j = ir;
        double a = arr[l + 1];
        for (;;) {
            do ++i;
            while (arr[i] < a);
            do --j;
            while (arr[j] > a);
            if (j < i) break;
            std::swap(arr[i], arr[j]);
        }
        arr[l + 1] = arr[j];
        arr[j] = a;
        if (j >= k) ir = j - 1;
        if (j <= k) l = i;
    }
}

void ludcmp(Mat& a, IVec& perm, double& sign) {
    const int n = a.nrows;
    if (a.ncols != n) nrerror("Matrix not square in ludcmp.");
    std::vector<double> vv(static_cast<std::size_t>(n));  // implicit scaling of each row
    for (int i = 0; i < n; ++i) {
        double big = 0.0;
        for (int j = 0; j < n; ++j) big = std::max(big, std::fabs(a[i][j]));
        if (big == 0.0) nrerror("Singular matrix in routine ludcmp");
        vv[std::size_t(i)] = 1.0 / big;
    }
    perm.resize(n);
    sign = 1.0;
    constexpr double tiny = 1.0e-20;
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < j; ++i) {
            double sum = a[i][j];
            for (int k = 0; k < i; ++k) sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
        }
        double big = 0.0;
        int imax = j;
        for (int i = j; i < n; ++i) {
            double sum = a[i][j];
            for (int k = 0; k < j; ++k) sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
            double dum = vv[std::size_t(i)] * std::fabs(sum);
            if (dum >= big) {
                big = dum;
                imax = i;
            }
        }
        if (j != imax) {
            for (int k = 0; k < n; ++k) std::swap(a[imax][k], a[j][k]);
            sign = -sign;
            vv[std::size_t(imax)] = vv[std::size_t(j)];
        }
        perm[j] = imax;
        if (a[j][j] == 0.0) a[j][j] = tiny;
        if (j != n - 1) {
            double dum = 1.0 / a[j][j];
            for (int i = j + 1; i < n; ++i) a[i][j] *= dum;
        }
    }
}

void lubksb(const Mat& lu, const IVec& perm, Vec& b) {
    const int n = lu.nrows;
    if (lu.ncols != n || perm.n != n || b.n != n) nrerror("Sizes not equal in lubksb.");
    int ii = -1;  // first non-zero element of b, once found
    for (int i = 0; i < n; ++i) {
        int ip = perm[i];
        double sum = b[ip];
        b[ip] = b[i];
        if (ii >= 0) {
            for (int j = ii; j < i; ++j) sum -= lu[i][j] * b[j];
        } else if (sum != 0.0) {
            ii = i;
        }
        b[i] = sum;
    }
    for (int i = n - 1; i >= 0; --i) {
        double sum = b[i];
        for (int j = i + 1; j < n; ++j) sum -= lu[i][j] * b[j];
        b[i] = sum / lu[i][i];
    }
}

namespace {

// The companion matrix of a[0] + ... + a[m] z^m (a[m] != 0) into at (zeroed), balanced.
template <class At>
void fillCompanion(const double* coeffs, At at) {
    const int m = at.size();
    for (int k = 1; k <= m; ++k) {
        at(1, k) = -coeffs[m - k] / coeffs[m];
        if (k < m) at(k + 1, k) = 1.0;
    }
    balance(at);
}

// The roots wr/wi[first .. m] in ascending real part, by straight insertion (stable for equal
// real parts), appended to roots.
void collectRoots(double* wr, double* wi, int first, int m,
                  std::vector<std::complex<double>>& roots) {
    for (int j = first + 1; j <= m; ++j) {
        double x = wr[j];
        double y = wi[j];
        int i = j - 1;
        for (; i >= first; --i) {
            if (wr[i] <= x) break;
            wr[i + 1] = wr[i];
            wi[i + 1] = wi[i];
        }
        wr[i + 1] = x;
        wi[i + 1] = y;
    }
    roots.reserve(std::size_t(m - first + 1));
    for (int j = first; j <= m; ++j) roots.emplace_back(wr[j], wi[j]);
}

// Everything one polynomial of a degree fixed when compiling needs, on the stack.
template <int M>
struct FixedProblem {
    double h[(M + 1) * (M + 1)] = {};
    double wr[M + 1] = {}, wi[M + 1] = {};
    EigenSearch<FixedSquare<M>> search;
    explicit FixedProblem(const double* coeffs)
        : search((fillCompanion(coeffs, FixedSquare<M>{h}), FixedSquare<M>{h}), wr, wi) {}
    void collect(std::vector<std::complex<double>>& roots) {
        collectRoots(wr, wi, search.first, M, roots);
    }
};

template <int M>
void fixedDegreeRoots(const double* coeffs, std::vector<std::complex<double>>& roots) {
    FixedProblem<M> problem(coeffs);
    problem.search.run();
    problem.collect(roots);
}

template <int M1, int M2>
void fixedDegreePair(const double* c1, std::vector<std::complex<double>>& r1, const double* c2,
                     std::vector<std::complex<double>>& r2) {
    FixedProblem<M1> one(c1);
    FixedProblem<M2> two(c2);
    twoSearches(one.search, two.search);
    one.collect(r1);
    two.collect(r2);
}

// Vanishing highest-order coefficients lower the degree; dividing by them would only turn the
// companion matrix into infinities. The degree, 0 when there is nothing to solve.
int effectiveDegree(const Vec& coeffs) {
    int m = coeffs.n - 1;
    while (m >= 1 && coeffs[m] == 0.0) --m;
    return m < 1 ? 0 : m;
}

}  // namespace

void polyRootsAnyDegree(const Vec& coeffs, std::vector<std::complex<double>>& roots) {
    roots.clear();
    const int m = effectiveDegree(coeffs);
    if (m == 0) return;
    std::vector<double> h(std::size_t(m + 1) * std::size_t(m + 1), 0.0);
    std::vector<double> wr(std::size_t(m + 1), 0.0);
    std::vector<double> wi(std::size_t(m + 1), 0.0);
    fillCompanion(coeffs.data, AnySquare{h.data(), m});
    EigenSearch<AnySquare> search(AnySquare{h.data(), m}, wr.data(), wi.data());
    search.run();
    collectRoots(wr.data(), wi.data(), search.first, m, roots);
}

void polyRoots(const Vec& coeffs, std::vector<std::complex<double>>& roots) {
    const int m = effectiveDegree(coeffs);
    // The formant tracker's prediction orders.
    switch (m) {
        case 11:
            roots.clear();
            return fixedDegreeRoots<11>(coeffs.data, roots);
        case 13:
            roots.clear();
            return fixedDegreeRoots<13>(coeffs.data, roots);
        case 15:
            roots.clear();
            return fixedDegreeRoots<15>(coeffs.data, roots);
        default:
            return polyRootsAnyDegree(coeffs, roots);
    }
}

void polyRootsPair(const Vec& coeffs1, std::vector<std::complex<double>>& roots1,
                   const Vec& coeffs2, std::vector<std::complex<double>>& roots2) {
    const int m1 = effectiveDegree(coeffs1);
    const int m2 = effectiveDegree(coeffs2);
    // The formant tracker's two orders for women's and for men's voices.
    if ((m1 == 11 && m2 == 13) || (m1 == 13 && m2 == 15)) {
        roots1.clear();
        roots2.clear();
        if (m1 == 11)
            fixedDegreePair<11, 13>(coeffs1.data, roots1, coeffs2.data, roots2);
        else
            fixedDegreePair<13, 15>(coeffs1.data, roots1, coeffs2.data, roots2);
        return;
    }
    polyRoots(coeffs1, roots1);
    polyRoots(coeffs2, roots2);
}

float lpc(const float* x, int n, int p, std::vector<float>& coeffs) {
    if (p < 0) p = 0;
    coeffs.assign(std::size_t(p) + 1, 0.0f);
    std::vector<float> r(std::size_t(p) + 1, 0.0f);
    // Every lag's sum runs over j in ascending order, as one lag at a time would; the lags are
    // independent, so they advance together and their additions overlap.
    float* rk = r.data();
    for (int j = 0; j < n; ++j) {
        const float xj = x[j];
        const int top = std::min(p, n - 1 - j);
        for (int k = 0; k <= top; ++k) rk[k] += xj * x[j + k];
    }
    // A silent window has no predictor: every coefficient stays 0.
    if (r[0] == 0.0f) return 0.0f;

    std::vector<float> prev(std::size_t(p) + 1, 0.0f);
    coeffs[0] = 1.0f;
    float err = r[0];
    for (int i = 1; i <= p; ++i) {
        float acc = r[std::size_t(i)];
        for (int j = 1; j < i; ++j) acc += coeffs[std::size_t(j)] * r[std::size_t(i - j)];
        float k = -acc / err;
        prev = coeffs;
        for (int j = 1; j < i; ++j) coeffs[std::size_t(j)] = prev[std::size_t(j)] + k * prev[std::size_t(i - j)];
        coeffs[std::size_t(i)] = k;
        err *= 1.0f - k * k;
    }
    return err / float(n);
}

int median(const IVec& v) {
    if (v.n == 0) return 0;  // no middle value; callers never ask for it
    Vec work(v.n);
    for (int i = 0; i < v.n; ++i) work[i] = v[i];
    int mid = v.n / 2;
    if (v.n % 2 == 1) return int(select(mid, work));
    double upper = select(mid, work);
    // After selection everything below mid is not larger; the lower middle is their maximum.
    double lower = work[0];
    for (int i = 1; i < mid; ++i) lower = std::max(lower, work[i]);
    return int(std::floor((lower + upper) / 2.0 + 0.5));
}

}  // namespace lumerise
