// The normwise backward error of a solution of the sparse LU package,
// shared by the driver's accuracy check and method 7's own test.
#include <cmath>
#include <limits>

#include "frame/wspan.hpp"
#include "sparselu/lumethods.hpp"

namespace orvika {

double sp_backward_error(const SpMatrixView& A, RV B, const RV* B_RS, RV X, const RV* X_CS,
                         IWORD OFF, RV* R) {
  const IWORD N = A.N;
  if (N < 1) return 0.0;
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
  const bool scaled = A.rs != nullptr && A.cs != nullptr;
  const WSpan<double> rs = span(scaled ? *A.rs : B, 1, scaled ? N : 0);
  const WSpan<double> cs = span(scaled ? *A.cs : B, 1, scaled ? N : 0);
  const WSpan<double> brs = span(B_RS ? *B_RS : B, 1, B_RS ? N : 0);
  const WSpan<double> xcs = span(X_CS ? *X_CS : B, 1, X_CS ? N : 0);
  auto xval = [&](IWORD j) { return X_CS ? x[OFF + j] * xcs[j] : x[OFF + j]; };
  double rn = 0.0, an = 0.0, xn = 0.0, bn = 0.0;
  bool finite = true;
  IWORD lo = irp[1];
  for (IWORD i = 1; i <= N; ++i) {
    const double bi = B_RS ? b[OFF + i] / brs[i] : b[OFF + i];
    double s = bi, as = 0.0;
    const IWORD hi = irp[i + 1];
    if (hi < lo || hi > nz + 1) return unmeasured;
    const double ri = scaled ? rs[i] : 1.0;
    for (IWORD k = lo; k < hi; ++k) {
      const IWORD c = ici[k];
      if (c < 1 || c > N) return unmeasured;
      const double v = scaled ? a[k] / (ri * cs[c]) : a[k];
      s -= v * xval(c);
      as += std::fabs(v);
    }
    lo = hi;
    const double xi = xval(i);
    finite = finite && std::isfinite(s) && std::isfinite(xi);
    if (R) (*R)(i) = s;
    rn = std::fmax(rn, std::fabs(s));
    an = std::fmax(an, as);
    xn = std::fmax(xn, std::fabs(xi));
    bn = std::fmax(bn, std::fabs(bi));
  }
  if (!finite) return unmeasured;
  const double den = an * xn + bn;
  if (rn == 0.0) return 0.0;
  return den > 0.0 ? rn / den : unmeasured;
}

}  // namespace orvika
