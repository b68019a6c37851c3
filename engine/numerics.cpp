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

// Eigenvalues of the upper Hessenberg n x n matrix a (1-based accessor; destroyed) by the shifted
// QR algorithm. Eigenvalues are found from the bottom up and stored at wr/wi[1..n]. Returns the
// lowest index found, i.e. entries (returned value .. n) hold eigenvalues; 1 when all were found.
template <class At>
int hessenbergEigen(At a, double* wr, double* wi) {
    const int n = a.size();
    double anorm = 0.0;
    for (int i = 1; i <= n; ++i)
        for (int j = std::max(i - 1, 1); j <= n; ++j) anorm += std::fabs(a(i, j));
    int nn = n;
    double t = 0.0;
    double p = 0.0, q = 0.0, r = 0.0, s = 0.0, w = 0.0, x = 0.0, y = 0.0, z = 0.0;
    while (nn >= 1) {
        int its = 0;
        int l;
        do {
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
            } else {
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
                } else {  // no root found yet: iterate
                    if (its == 30) {
                        // To the trace, never to standard output: a host that speaks through
                        // its standard output (one JSON line per analysis) would get a stray line.
                        trace("------- !! too many iterations");
                        return nn + 1;
                    }
                    if (its == 10 || its == 20) {  // exceptional shift
                        t += x;
                        for (int i = 1; i <= nn; ++i) a(i, i) -= x;
                        s = std::fabs(a(nn, nn - 1)) + std::fabs(a(nn - 1, nn - 2));
                        y = x = 0.75 * s;
                        w = -0.4375 * s * s;
                    }
                    ++its;
                    int m;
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
                    // Double QR step on rows l..nn and columns m..nn.
                    for (int k = m; k <= nn - 1; ++k) {
                        if (k != m) {
                            p = a(k, k - 1);
                            q = a(k + 1, k - 1);
                            r = 0.0;
                            if (k != nn - 1) r = a(k + 2, k - 1);
                            if ((x = std::fabs(p) + std::fabs(q) + std::fabs(r)) != 0.0) {
                                p /= x;
                                q /= x;
                                r /= x;
                            }
                        }
                        if ((s = withSign(std::sqrt(p * p + q * q + r * r), p)) != 0.0) {
                            if (k == m) {
                                if (l != m) a(k, k - 1) = -a(k, k - 1);
                            } else {
                                a(k, k - 1) = -s * x;
                            }
                            p += s;
                            x = p / s;
                            y = q / s;
                            z = r / s;
                            q /= p;
                            r /= p;
                            for (int j = k; j <= nn; ++j) {
                                p = a(k, j) + q * a(k + 1, j);
                                if (k != nn - 1) {
                                    p += r * a(k + 2, j);
                                    a(k + 2, j) -= p * z;
                                }
                                a(k + 1, j) -= p * y;
                                a(k, j) -= p * x;
                            }
                            int mmin = nn < k + 3 ? nn : k + 3;
                            for (int i = l; i <= mmin; ++i) {
                                p = x * a(i, k) + y * a(i, k + 1);
                                if (k != nn - 1) {
                                    p += z * a(i, k + 2);
                                    a(i, k + 2) -= p * r;
                                }
                                a(i, k + 1) -= p * q;
                                a(i, k) -= p;
                            }
                        }
                    }
                }
            }
        } while (l < nn - 1);
    }
    return 1;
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

// The companion matrix of a[0] + ... + a[m] z^m (a[m] != 0) into a, balanced; its eigenvalues
// into wr/wi[first .. m], sorted by ascending real part. Returns first.
template <class At>
int companionRoots(const double* coeffs, At at, double* wr, double* wi) {
    const int m = at.size();
    for (int k = 1; k <= m; ++k) {
        at(1, k) = -coeffs[m - k] / coeffs[m];
        if (k < m) at(k + 1, k) = 1.0;
    }
    balance(at);
    const int first = hessenbergEigen(at, wr, wi);

    // Ascending real part by straight insertion (stable for equal real parts).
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
    return first;
}

template <int M>
int fixedDegreeRoots(const double* coeffs, double* wr, double* wi) {
    double h[(M + 1) * (M + 1)] = {};
    return companionRoots(coeffs, FixedSquare<M>{h}, wr, wi);
}

void collectRoots(const double* wr, const double* wi, int first, int m,
                  std::vector<std::complex<double>>& roots) {
    roots.reserve(std::size_t(m - first + 1));
    for (int j = first; j <= m; ++j) roots.emplace_back(wr[j], wi[j]);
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
    const int first = companionRoots(coeffs.data, AnySquare{h.data(), m}, wr.data(), wi.data());
    collectRoots(wr.data(), wi.data(), first, m, roots);
}

void polyRoots(const Vec& coeffs, std::vector<std::complex<double>>& roots) {
    const int m = effectiveDegree(coeffs);
    // The formant tracker's prediction orders.
    if (m == 11 || m == 13 || m == 15) {
        roots.clear();
        double wr[16] = {}, wi[16] = {};
        const int first = m == 11   ? fixedDegreeRoots<11>(coeffs.data, wr, wi)
                          : m == 13 ? fixedDegreeRoots<13>(coeffs.data, wr, wi)
                                    : fixedDegreeRoots<15>(coeffs.data, wr, wi);
        collectRoots(wr, wi, first, m, roots);
        return;
    }
    polyRootsAnyDegree(coeffs, roots);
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
