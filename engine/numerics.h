// Classic numerical routines shared by the engine's stages. They work in place and report
// internal limits through nrerror(), whose texts are part of the interface.
#pragma once

#include <complex>
#include <vector>

#include "containers.h"

namespace lumerise {

// Quicksort, ascending, in place ("NSTACK too small in sort." on stack overflow).
void sort(Vec& v);
// Sorts keys ascending and reorders companion alongside ("NSTACK too small in sort2.").
// The two must be equally long ("Vectors not equal size in sort2.").
void sort2(Vec& keys, Vec& companion);
// index := table listing keys in ascending order; equal keys by ascending position
// ("NSTACK too small in indexx."). index is resized to keys.n.
void indexx(const IVec& keys, IVec& index);
void indexx(const Vec& keys, IVec& index);
// Straight insertion, ascending, stable.
void insertionSort(Vec& v);
// The value that would stand at index k after an ascending sort; v is reordered.
// k outside [0, v.n) raises "k out of range in select." through nrerror().
double select(int k, Vec& v);
// Crout LU decomposition with implicit partial pivoting, in place. perm receives the pivot rows
// (resized to the order), sign the parity (+1 / -1). "Singular matrix in routine ludcmp"; a
// non-square matrix raises "Matrix not square in ludcmp.".
void ludcmp(Mat& a, IVec& perm, double& sign);
// Solves with the factors of ludcmp; b is replaced by the solution. Sizes that do not match
// raise "Sizes not equal in lubksb.".
void lubksb(const Mat& lu, const IVec& perm, Vec& b);
// Roots of a[0] + a[1] z + ... + a[m] z^m, ordered by ascending real part. Zero highest-order
// coefficients lower the degree. When the eigenvalue search gives up (after handing its line to
// the trace), only the roots found so far are returned.
void polyRoots(const Vec& coeffs, std::vector<std::complex<double>>& roots);
// The same through a matrix sized at run time, which serves every degree; polyRoots takes it
// for the degrees it has no fixed-size path for, and gives the same roots bit for bit.
void polyRootsAnyDegree(const Vec& coeffs, std::vector<std::complex<double>>& roots);
// The roots of two polynomials, each as polyRoots gives them. The formant tracker's pairs of
// orders are searched side by side, which hides much of each search's waiting on divisions.
void polyRootsPair(const Vec& coeffs1, std::vector<std::complex<double>>& roots1,
                   const Vec& coeffs2, std::vector<std::complex<double>>& roots2);
// Linear prediction of order p over n samples: coeffs (p + 1 values, leading 1); returns the
// prediction error power divided by n. Single precision throughout. A silent window (zero
// energy) gives 0 and p + 1 zero coefficients.
float lpc(const float* x, int n, int p, std::vector<float>& coeffs);
// Middle value; for an even count the mean of the two middle values, rounded half up. 0 for an
// empty vector.
int median(const IVec& v);

}  // namespace lumerise
