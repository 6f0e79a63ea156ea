// ORVK_ACCITR: scalar acceleration of a fixed-point iteration x -> G(x).
//
// Every call moves X by T*DX, DX = G(X) - X, with one factor T for all
// variables, estimated from how DX changed over the previous step so that
// on a linear G with one slope lam the step T = 1/(1 - lam) lands on the
// fixed point.  |T| is kept in [TMIN, TMAX] and the largest step component
// at most STPMAX, which prevails over TMIN.

#include <cmath>

#include "frame/views.hpp"
#include "orvika/tearconv_accel.h"
#include "tearconv/accel.hpp"
#include "tearconv/constants.hpp"

using namespace orvika;
using namespace orvika::accitr_k;

/* ORVK_ACCITR: documented in <orvika/tearconv_accel.h>. */
extern "C" ORVK_API void ORVK_ACCITR(IWORD* ITER, const IWORD* N, IWORD* MODE, double* TMIN,
                                     double* TMAX, double* STPMAX, double* T, double* X,
                                     const double* DX, double* DXOLD) {
  const IWORD n = *N;
  Vec1<double> x(X), dxold(DXOLD);
  Vec1<const double> dx(DX);

  *ITER = plus_one(*ITER);  // the count stops at the top
  double e = 0.0;
  for (IWORD j = 1; j <= n; ++j) e = std::fmax(e, std::fabs(dx(j)));

  const bool first = *ITER <= 1;
  if (first) accitr_start_options(MODE, TMIN, TMAX);
  // Default step limit from the data: a tenth of the largest value of X,
  // or, where that is smaller (an empty or nearly empty start), five times
  // the largest change E.  It scales with the units of X, never cuts the
  // first substitution step, and lets the second call take the whole
  // accelerated step of a linear map of slope up to 5/6 (the step
  // lam/(1 - lam) E lands on the fixed point).  Data all 0 give no limit
  // yet (and no step): the next call with data chooses it.
  if (first || !(*STPMAX > 0.0)) {
    double xmax = 0.0;
    for (IWORD j = 1; j <= n; ++j) xmax = std::fmax(xmax, std::fabs(x(j)));
    if (accitr_limit_unset(*STPMAX, std::fmax(xmax, e), first))
      *STPMAX = std::fmax(kStpmaxFraction * xmax, kStpmaxChanges * e);
  }

  double a;
  if (first) {
    a = *T;
  } else {
    // The sums f and g of DX and DXOLD scaled by 2^-K.
    auto sums = [&](int k, double& f, double& g) {
      f = 0.0;
      g = 0.0;
      for (IWORD j = 1; j <= n; ++j) {
        const double d = std::ldexp(dx(j), -k);
        const double dold = std::ldexp(dxold(j), -k);
        const double change = d - dold;
        if (*MODE == kModeChanges) {
          f += dold * change;
          g += change * change;
        } else {
          f += dold * dold;
          g += dold * change;
        }
      }
    };
    double f, g;
    sums(0, f, g);
    // The factor is a ratio of two quadratic sums; when they overflow on
    // finite changes (inf/inf would be a factor that is not a number, which
    // no limit catches), both are formed again from the changes scaled by a
    // power of two near the largest of them, and the threshold with them.
    double threshold = kDenomAbs;
    if (int k = 0; (!std::isfinite(f) || !std::isfinite(g)) && accitr_rescale(e, DXOLD, n, k)) {
      sums(k, f, g);
      threshold = std::ldexp(threshold, -2 * k);
    }
    if (std::fabs(g) > std::fmin(threshold, kDenomRel * std::fabs(f))) {
      a = -f * *T / g;
      if (*MODE > 0) a = std::fabs(a);
    } else {
      a = 1.0;
    }
  }

  // Factor range, then the step limit, which has the last word: no step
  // component exceeds STPMAX, even where that needs |T| below TMIN (no
  // limit applies when DX is zero).
  double tt = std::fmin(*TMAX, std::fmax(-*TMAX, a));
  if (std::fabs(tt) < *TMIN) tt = (tt >= 0.0) ? std::fabs(*TMIN) : -std::fabs(*TMIN);
  tt = accitr_limited(tt, e, *STPMAX);

  *T = tt;
  for (IWORD j = 1; j <= n; ++j) {
    x(j) += tt * dx(j);
    dxold(j) = dx(j);
  }
}
