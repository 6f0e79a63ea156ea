// The normwise backward error of a solution of the sparse LU package,
// shared by the driver's accuracy check and method 7's own test.
#include <cmath>
#include <limits>

#include "frame/wspan.hpp"
#include "sparselu/lumethods.hpp"

namespace orvika {

namespace {

SpAccuracyCounts g_counts;

inline double larger(double a, double b) { return a < b ? b : a; }

// The residual pass over rows 1..N: per row the multiply-adds of its
// entries with the solution the matrix is read with (Y(j): x, or the scaled
// system's y when SCALED), and the sum of the magnitudes when SUM.  The
// residual of row i of the caller's system goes to RES(i, s, as), which
// keeps the norms; false when a row does not lie in the work space.  The
// spans and Y come by value, so that the loops keep their bases in
// registers (nothing the rows' results are stored into can reach them).
template <bool kScaled, bool kSum, class Y, class Res>
bool residual_rows(IWORD N, const WSpan<IWORD> irp, const WSpan<IWORD> ici, const WSpan<double> a,
                   const WSpan<double> cs, const Y y, Res res) {
  const IWORD nz = irp[N + 1] - 1;
  IWORD lo = irp[1];
  for (IWORD i = 1; i <= N; ++i) {
    const IWORD hi = irp[i + 1];
    if (hi < lo || hi > nz + 1) return false;
    double s = 0.0, as = 0.0;
    for (IWORD k = lo; k < hi; ++k) {
      const IWORD c = ici[k];
      if (c < 1 || c > N) return false;
      const double v = a[k];
      s += v * y(c);
      if constexpr (kSum) as += kScaled ? std::fabs(v) / cs[c] : std::fabs(v);
    }
    lo = hi;
    res(i, s, as);
  }
  return true;
}

}  // namespace

SpAccuracyCounts& sp_accuracy_counts() { return g_counts; }

SpPivotProbe& sp_pivot_probe() {
  static SpPivotProbe probe;
  return probe;
}

double sp_backward_error(const SpMatrixView& A, RV B, const RV* B_RS, RV X, const RV* X_CS,
                         IWORD OFF, RV* R, double* ANORM_OUT) {
  const IWORD N = A.N;
  if (N < 1) return 0.0;
  ++g_counts.berr_passes;
  // One pass over the rows, over unchecked runs whose extents are checked
  // here once; the hot loop of the check, kept whole.
  const WSpan<IWORD> irp = span(A.rows, 1, N + 1);
  // Rows that the work space cannot hold (a caller who overwrote the kept
  // matrix between calls) give no measure: the solution is not certified.
  const double unmeasured = std::numeric_limits<double>::infinity();
  const IWORD first = irp[1], end = irp[N + 1];  // compared before any arithmetic
  if (first < 1 || end < first || end > A.cols.size() + 1 || end > A.vals.size() + 1)
    return unmeasured;
  const IWORD nz = end - 1;
  const WSpan<IWORD> ici = span(A.cols, 1, nz);
  const WSpan<double> a = span(A.vals, 1, nz);
  const WSpan<double> b = span(B, OFF + 1, N), x = span(X, OFF + 1, N);
  // A scaled matrix is read with the scaled system's solution y: the row's
  // multiply-adds give (D_r A D_c y)_i, one division by RS(i) per row.
  const bool scaled = A.rs != nullptr && A.cs != nullptr && X_CS != nullptr;
  if (A.rs != nullptr && !scaled) return unmeasured;
  const WSpan<double> rs = span(scaled ? *A.rs : B, 1, scaled ? N : 0);
  const WSpan<double> cs = span(scaled ? *A.cs : B, 1, scaled ? N : 0);
  const WSpan<double> brs = span(B_RS ? *B_RS : B, 1, B_RS ? N : 0);
  const WSpan<double> xcs = span(X_CS ? *X_CS : B, 1, X_CS ? N : 0);

  // ||x|| of the caller's solution, and its finiteness.
  double xn = 0.0;
  bool finite = true;
  for (IWORD j = 1; j <= N; ++j) {
    const double xj = X_CS ? x[OFF + j] * xcs[j] : x[OFF + j];
    finite = finite && std::isfinite(xj);
    xn = larger(xn, std::fabs(xj));
  }
  if (!finite) return unmeasured;
  // An unscaled matrix with the scaled system's solution.
  const bool xform = X_CS != nullptr && !scaled;

  const bool sum = !(A.anorm >= 0.0);
  double rn = 0.0, an = 0.0, bn = 0.0;
  auto res = [&](IWORD i, double s, double as) {
    double bi, ri;
    if (scaled) {
      // D_r b - D_r A D_c y, brought back to the caller's row i.
      const double r = rs[i];
      bi = B_RS ? b[OFF + i] / brs[i] : b[OFF + i];
      ri = B_RS ? (b[OFF + i] - s) / r : bi - s / r;
      as /= r;
    } else {
      bi = B_RS ? b[OFF + i] / brs[i] : b[OFF + i];
      ri = bi - s;
    }
    if (R) (*R)(i) = ri;
    finite = finite && std::isfinite(ri);
    rn = larger(rn, std::fabs(ri));
    an = larger(an, as);
    bn = larger(bn, std::fabs(bi));
  };
  const auto y = [x, OFF](IWORD c) { return x[OFF + c]; };
  bool ok;
  if (xform) {
    // The caller's matrix as restored beside a scaled solution: x_j = y_j
    // c_j formed per entry, the magnitudes as for an unscaled matrix.
    const auto yc = [x, xcs, OFF](IWORD c) { return x[OFF + c] * xcs[c]; };
    ok = sum ? residual_rows<false, true>(N, irp, ici, a, cs, yc, res)
             : residual_rows<false, false>(N, irp, ici, a, cs, yc, res);
  } else if (scaled) {
    ok = sum ? residual_rows<true, true>(N, irp, ici, a, cs, y, res)
             : residual_rows<true, false>(N, irp, ici, a, cs, y, res);
  } else {
    ok = sum ? residual_rows<false, true>(N, irp, ici, a, cs, y, res)
             : residual_rows<false, false>(N, irp, ici, a, cs, y, res);
  }
  if (!ok) return unmeasured;
  if (!sum) an = A.anorm;
  if (ANORM_OUT) *ANORM_OUT = an;
  if (!finite || !std::isfinite(an)) return unmeasured;
  if (rn == 0.0) return 0.0;
  // ||A|| ||x|| may pass the largest double while the ratio is ordinary:
  // the denominator is formed in extended range, and where the platform
  // has none a denominator that overflows certifies nothing.
  const long double den = static_cast<long double>(an) * static_cast<long double>(xn) +
                          static_cast<long double>(bn);
  if (!(den > 0.0L) || !std::isfinite(den)) return unmeasured;
  return static_cast<double>(static_cast<long double>(rn) / den);
}

}  // namespace orvika
