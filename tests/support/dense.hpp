// Test helper: the dense vector and matrix helpers of the tests (norms,
// products), the one dense reference solve and the relative difference by
// which a solution is judged against it.  Header-only: the
// LAPACK path is taken where the test program links LAPACK (the test
// programs are compiled with ORVIKA_HAVE_LAPACK then).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include "orvika/orvika_types.h"

#if ORVIKA_HAVE_LAPACK
extern "C" void dgesv_(const int* n, const int* nrhs, double* a, const int* lda, int* ipiv,
                       double* b, const int* ldb, int* info);
#endif

namespace orvika_test {

// Whether A and B hold the same bits (a NaN matches the same NaN; 0 and -0
// differ): results that must not change at all.
inline bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
// The same for the N values at A and B.
inline bool same_bits(const double* a, const double* b, std::size_t n) {
  return n == 0 || std::memcmp(a, b, n * sizeof(double)) == 0;
}

// Largest magnitude of the elements of V (0 for an empty V).
inline double norm_inf(const std::vector<double>& v) {
  double s = 0.0;
  for (double x : v) s = std::fmax(s, std::fabs(x));
  return s;
}

// Sum of a_i b_i in ascending order of i.
inline double dot(const std::vector<double>& a, const std::vector<double>& b) {
  double s = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
  return s;
}

// Largest column (BY_ROWS: row) sum of magnitudes of the N x N matrix A held
// by columns with leading dimension LDA, each sum taken in ascending order.
inline double max_abs_sum(const std::vector<double>& a, IWORD lda, IWORD n, bool by_rows) {
  double m = 0.0;
  for (IWORD k = 0; k < n; ++k) {
    double s = 0.0;
    for (IWORD l = 0; l < n; ++l) s += std::fabs(by_rows ? a[k + l * lda] : a[l + k * lda]);
    m = std::max(m, s);
  }
  return m;
}
// The 1-norm and the infinity norm of that matrix.
inline double norm1(const std::vector<double>& a, IWORD lda, IWORD n) {
  return max_abs_sum(a, lda, n, false);
}
inline double norm_inf(const std::vector<double>& a, IWORD lda, IWORD n) {
  return max_abs_sum(a, lda, n, true);
}

// y = A x (A^T x with TRANS) of the N x N matrix A held by columns with
// leading dimension LDA; column by column, each column's rows in ascending
// order.
inline std::vector<double> mul(const std::vector<double>& a, IWORD lda, IWORD n,
                               const std::vector<double>& x, bool trans = false) {
  std::vector<double> y(static_cast<std::size_t>(n), 0.0);
  for (IWORD j = 0; j < n; ++j)
    for (IWORD i = 0; i < n; ++i) {
      if (trans)
        y[j] += a[i + j * lda] * x[i];
      else
        y[i] += a[i + j * lda] * x[j];
    }
  return y;
}

// Solves A x = b for a dense A of order N stored by columns (A(i,j) at
// a[i + j N]); B returns x.  LAPACK's dgesv where it is linked, else
// Gaussian elimination with partial pivoting (the same pivots).  False when
// A is singular or, with TINY > 0, when a pivot of U is below TINY in
// magnitude (a matrix singular up to rounding).
inline bool dense_solve(int n, std::vector<double> a, std::vector<double>& b,
                        double tiny = 0.0) {
  if (n <= 0) return true;
  const std::size_t N = static_cast<std::size_t>(n);
#if ORVIKA_HAVE_LAPACK
  std::vector<int> ipiv(N);
  const int nrhs = 1;
  int info = 0;
  dgesv_(&n, &nrhs, a.data(), &n, ipiv.data(), b.data(), &n, &info);
  if (info != 0) return false;
  for (std::size_t k = 0; k < N; ++k)
    if (std::fabs(a[k + k * N]) < tiny) return false;
  return true;
#else
  for (std::size_t k = 0; k < N; ++k) {
    std::size_t p = k;
    for (std::size_t i = k + 1; i < N; ++i)
      if (std::fabs(a[i + k * N]) > std::fabs(a[p + k * N])) p = i;
    if (a[p + k * N] == 0.0 || std::fabs(a[p + k * N]) < tiny) return false;
    for (std::size_t j = 0; j < N; ++j) std::swap(a[k + j * N], a[p + j * N]);
    std::swap(b[k], b[p]);
    for (std::size_t i = k + 1; i < N; ++i) {
      const double f = a[i + k * N] / a[k + k * N];
      for (std::size_t j = k; j < N; ++j) a[i + j * N] -= f * a[k + j * N];
      b[i] -= f * b[k];
    }
  }
  for (std::size_t k = N; k-- > 0;) {
    double s = b[k];
    for (std::size_t j = k + 1; j < N; ++j) s -= a[k + j * N] * b[j];
    b[k] = s / a[k + k * N];
  }
  return true;
#endif
}

// The same for A stored by rows (A(i,j) at a[i N + j]).
inline bool dense_solve_rows(int n, const std::vector<double>& a, std::vector<double>& b,
                             double tiny = 0.0) {
  const std::size_t N = static_cast<std::size_t>(n > 0 ? n : 0);
  std::vector<double> t(N * N);
  for (std::size_t i = 0; i < N; ++i)
    for (std::size_t j = 0; j < N; ++j) t[i + j * N] = a[i * N + j];
  return dense_solve(n, std::move(t), b, tiny);
}

// max_i |x_i - ref_i| / max(FLOOR, max_i |ref_i|) over the entries of REF;
// the absolute difference when that scale is 0.
inline double max_rel_diff(const double* x, const std::vector<double>& ref, double floor = 0.0) {
  double d = 0.0, s = floor;
  for (std::size_t i = 0; i < ref.size(); ++i) {
    d = std::max(d, std::fabs(x[i] - ref[i]));
    s = std::max(s, std::fabs(ref[i]));
  }
  return s > 0.0 ? d / s : d;
}
inline double max_rel_diff(const std::vector<double>& x, const std::vector<double>& ref,
                           double floor = 0.0) {
  return max_rel_diff(x.data(), ref, floor);
}

}  // namespace orvika_test
