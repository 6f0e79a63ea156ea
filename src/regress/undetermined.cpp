// Parameters that the data do not determine, for the statistics of both
// regression engines: the members of every dependent set of columns of the
// normal matrix, found on its unit-diagonal scaled form (so that no unit of
// the data or of a parameter decides), and the undetermined marker that
// their variances and correlations carry.
#include <algorithm>
#include <cmath>

#include "frame/hostdata.hpp"
#include "regress/regress.hpp"

namespace orvika {


IWORD dependent_column(IWORD npar, const double* hmat, const IWORD* iperm, IWORD nfree,
                       double tol, double* c, double* x) {
  const Mat1<const double> H{hmat, npar};
  const Vec1<const IWORD> IPERM{iperm};
  const Vec1<double> C{c}, X{x};
  auto hh = [&](IWORD a, IWORD b) { return H(std::min(a, b), std::max(a, b)); };
  // The block in IPERM order, scaled to a unit diagonal, packed.
  for (IWORD r = 1; r <= nfree; ++r)
    for (IWORD s = 1; s <= r; ++s) {
      const IWORD a = IPERM(r), b = IPERM(s);
      C(r * (r - 1) / 2 + s) = hh(a, b) / (std::sqrt(H(a, a)) * std::sqrt(H(b, b)));
    }
  IWORD irank = 0;
  DMCHOL(c, nfree, tol, irank);
  if (irank <= 0) return 0;
  // Column K depends on the columns before it: C(1..K-1) y = C(1..K-1, K)
  // through U y = U(1..K-1, K), the factor of the earlier rows being
  // untouched by the floor.
  const IWORD k = irank;
  for (IWORD i = k - 1; i >= 1; --i) {
    double v = C(k * (k - 1) / 2 + i);
    for (IWORD t = i + 1; t < k; ++t) v -= C(t * (t - 1) / 2 + i) * X(t);
    X(i) = v / C(i * (i + 1) / 2);
  }
  return k;
}

IWORD undetermined(IWORD npar, const double* hmat, IWORD* iperm, IWORD nfree, double tol,
                   double* c, double* x, double* mark) {
  const Mat1<const double> H{hmat, npar};
  const Vec1<IWORD> IPERM{iperm};
  const Vec1<double> X{x}, MARK{mark};
  // Columns without any effect, or whose diagonal is not a number, leave
  // the block: they are undetermined themselves.
  for (IWORD q = 1; q <= nfree;) {
    const IWORD k = IPERM(q);
    if (!(H(k, k) > 0) || !std::isfinite(H(k, k))) {
      MARK(k) = 1;
      std::swap(IPERM(q), IPERM(nfree));
      --nfree;
    } else {
      ++q;
    }
  }
  while (nfree > 0) {
    const IWORD k = dependent_column(npar, hmat, iperm, nfree, tol, c, x);
    if (k == 0) break;
    // The null vector is (-y, 1): its members are the column and those of
    // the earlier columns that enter it.
    double big = 1;
    for (IWORD i = 1; i < k; ++i)
      if (std::isfinite(X(i))) big = std::max(big, std::fabs(X(i)));
    MARK(IPERM(k)) = 1;
    for (IWORD i = 1; i < k; ++i)
      if (!(std::fabs(X(i)) < kMember * big)) MARK(IPERM(i)) = 1;
    // The column leaves the block: the rest, inverted, is a generalised
    // inverse, whose entries are the covariance of every combination that
    // the data do determine.
    std::swap(IPERM(k), IPERM(nfree));
    --nfree;
  }
  return nfree;
}

bool flat_dependence(IWORD npar, const double* hmat, IWORD* iperm, IWORD n, double level,
                     const double* p0, const double* start, const double* plow,
                     const double* pupp, double base, double allowance, double* c, double* y,
                     double* v, double* trial, const Objective& objective) {
  const Mat1<const double> H{hmat, npar};
  const Vec1<IWORD> IPERM{iperm};
  const Vec1<const double> P0{p0}, START{start}, PLOW{plow}, PUPP{pupp};
  const Vec1<double> Y{y}, V{v}, T{trial};
  // A candidate without a positive, finite diagonal gives no scaled form.
  for (IWORD q = 1; q <= n; ++q) {
    const double d = H(IPERM(q), IPERM(q));
    if (!(d > 0) || !std::isfinite(d)) return false;
  }
  // The objective where the parameter that the combination V moves most
  // (against the larger of its magnitude and its start's) has moved by
  // 1e-2 of that magnitude; not a number where no member has a magnitude.
  auto probe = [&] {
    double reach = 0;
    for (IWORD j = 1; j <= npar; ++j) {
      const double typ = std::max(std::fabs(P0(j)), std::fabs(START(j)));
      if (V(j) != 0 && typ > 0) reach = std::max(reach, std::fabs(V(j)) / typ);
    }
    if (!(reach > 0) || !std::isfinite(reach)) return std::nan("");
    const double h = kFlatProbe / reach;
    for (IWORD j = 1; j <= npar; ++j) T(j) = std::min(std::max(PLOW(j), P0(j) + h * V(j)), PUPP(j));
    return objective(trial);
  };
  // Every dependent set, one column of it leaving the block after its
  // probe: flat only where each combination is (two terms of one rate
  // leave their amplitudes' split flat, but not the split of their rates).
  bool flat = false;
  while (n > 0) {
    const IWORD k = dependent_column(npar, hmat, iperm, n, level, c, y);
    if (k == 0) break;
    // The combination (-y, 1) of the scaled columns, in the parameters'
    // units.
    for (IWORD j = 1; j <= npar; ++j) V(j) = 0;
    for (IWORD i = 1; i < k; ++i) V(IPERM(i)) = -Y(i) / std::sqrt(H(IPERM(i), IPERM(i)));
    V(IPERM(k)) = 1 / std::sqrt(H(IPERM(k), IPERM(k)));
    flat = std::fabs(probe() - base) <= allowance;
    if (!flat) break;
    std::swap(IPERM(k), IPERM(n));
    --n;
  }
  return flat;
}

double undetermined_marker() { return host::rmisval(); }

}  // namespace orvika
