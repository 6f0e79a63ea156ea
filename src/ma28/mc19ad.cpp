// ORVK_MC19AD: logarithmic row and column scaling of a sparse matrix.
#include <cmath>

#include "frame/format.hpp"
#include "frame/hostdata.hpp"
#include "frame/units.hpp"
#include "kernels/logscale.hpp"
#include "ma28/ma28.hpp"

namespace {

void mc19_error(int code) {
  using namespace orvika;
  const IWORD unit = host::repunit();
  write_empty(unit);
  write_empty(unit);
  write_rec(unit, Rec().A(" ERROR RETURN").I(code, 2).A(" FROM MC19"));
}

}  // namespace

/* ORVK_MC19AD: documented in <orvika/ma28.h>. */
extern "C" ORVK_API void ORVK_MC19AD(const IWORD* N, const IWORD* NZ, const double* A,
                                     const IDX16* IRN, const IDX16* ICN, double* ROWLSC,
                                     double* COLLSC, double* W) {
  using namespace orvika;
  const IWORD n = *N, nz = *NZ;
  if (n < 1) {
    mc19_error(1);
    return;
  }
  if (n > kMa28MaxOrder) {
    mc19_error(2);
    return;
  }
  const Vec1<const IDX16> irn(IRN), icn(ICN);
  for (IWORD k = 1; k <= nz; ++k) {
    if (irn(k) < 1 || irn(k) > n || icn(k) < 1 || icn(k) > n) {
      mc19_error(3);
      return;
    }
  }
  // A value that is not finite has no logarithm to fit: it would turn the
  // scale factors of every connected row and column into NaN.
  const Vec1<const double> a(A);
  for (IWORD k = 1; k <= nz; ++k) {
    if (!std::isfinite(a(k))) {
      mc19_error(4);
      return;
    }
  }
  Vec1<double> r(ROWLSC), c(COLLSC);
  Vec1<double> rcount(W), ccount(W + n), cpower(W + 2 * n), cstep(W + 3 * n), rmean(W + 4 * n);
  for (IWORD i = 1; i <= n; ++i) {
    r(i) = 0.0;
    c(i) = 0.0;
    rcount(i) = 0.0;
    ccount(i) = 0.0;
    cpower(i) = 0.0;
    cstep(i) = 0.0;
  }
  if (nz < 1) return;
  LogScaleRules rule;
  rule.sm = static_cast<double>(nz) * kScaleStopPerEntry;
  rule.square_first = true;
  log_scale(
      n, n,
      [&](auto fn) {
        for (IWORD k = 1; k <= nz; ++k)
          if (a(k) != 0.0) fn(IWORD{irn(k)}, IWORD{icn(k)}, a(k));
      },
      r, c, rcount, ccount, cpower, cstep, rmean, rule);
}
