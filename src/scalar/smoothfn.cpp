// Overflow-safe exponential and logarithm: RTO_CHK_DLOG, RTO_DEXP, RTO_SLN
// and RS_DEXP.  Each is finite for every finite argument and keeps a
// usable (continuous, non-zero where possible) slope.

#include <cmath>

#include "orvika/scalar_curves.h"
#include "scalar/smoothfn.hpp"

using namespace orvika;

/* RTO_CHK_DLOG: documented in <orvika/scalar_curves.h>. */
extern "C" ORVK_API double RTO_CHK_DLOG(const double* X) {
  const double v = *X;
  if (std::fabs(v) <= 30.0) return v;
  if (v > 30.0) return v < 1000.0 ? 30.0 + (v - 30.0) * smooth::kDlogSlope : 46.0;
  return -v < 1000.0 ? (-v - 30.0) * (-smooth::kDlogSlope) + (-30.0) : -46.0;
}

/* RTO_DEXP: documented in <orvika/scalar_curves.h>. */
extern "C" ORVK_API double RTO_DEXP(const double* X) {
  const double v = *X;
  double e;
  if (std::fabs(v) <= 30.0) {
    e = v;
  } else if (v > 30.0) {
    e = v < 1000.0 ? 30.0 + (v - 30.0) * smooth::kDlogSlope : 46.0;
  } else {
    e = -v < 1000.0 ? (-v - 30.0) * (-smooth::kDlogSlope) + (-30.0) : -46.0;
  }
  return std::exp(e);
}

/* RTO_SLN: documented in <orvika/scalar_curves.h>. */
extern "C" ORVK_API double RTO_SLN(const double* X) {
  const double v = *X;
  if (!(v < 1e-6)) return std::log(v);
  const double y = std::exp(v / 1e-6) * smooth::kSlnJoin;
  if (y < 1e-7) return (y - 1e-7) / 1e-7 + smooth::kLn1em7;
  return std::log(y);
}

/* RS_DEXP: documented in <orvika/scalar_curves.h>. */
extern "C" ORVK_API double RS_DEXP(const double* X) {
  const double v = *X;
  if (std::fabs(v) <= 30.0) return std::exp(v);
  if (v > 30.0) return std::exp(30.0 + 16.0 * (1.0 - 16.0 / (v - 14.0)));
  return std::exp((1.0 - 16.0 / (-14.0 - v)) * (-16.0) - 30.0);
}
