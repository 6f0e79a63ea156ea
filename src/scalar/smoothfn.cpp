// Overflow-safe exponential and logarithm: RTO_CHK_DLOG, RTO_DEXP, RTO_SLN
// and RS_DEXP.  Each is finite for every finite argument and keeps a
// usable (continuous, non-zero where possible) slope.

#include <cmath>

#include "orvika/scalar_curves.h"
#include "scalar/constants.hpp"

using namespace orvika;
using namespace orvika::smooth;

/* RTO_CHK_DLOG: documented in <orvika/scalar_curves.h>. */
extern "C" ORVK_API double RTO_CHK_DLOG(const double* X) {
  const double v = *X;
  if (std::fabs(v) <= kKnee) return v;
  if (v > kKnee) return v < kCapArg ? kKnee + (v - kKnee) * kDlogSlope : kCap;
  return -v < kCapArg ? (-v - kKnee) * (-kDlogSlope) + (-kKnee) : -kCap;
}

/* RTO_DEXP: documented in <orvika/scalar_curves.h>. */
extern "C" ORVK_API double RTO_DEXP(const double* X) {
  const double v = *X;
  double e;
  if (std::fabs(v) <= kKnee) {
    e = v;
  } else if (v > kKnee) {
    e = v < kCapArg ? kKnee + (v - kKnee) * kDlogSlope : kCap;
  } else {
    e = -v < kCapArg ? (-v - kKnee) * (-kDlogSlope) + (-kKnee) : -kCap;
  }
  return std::exp(e);
}

/* RTO_SLN: documented in <orvika/scalar_curves.h>. */
extern "C" ORVK_API double RTO_SLN(const double* X) {
  const double v = *X;
  if (!(v < kSlnKnee)) return std::log(v);
  const double y = std::exp(v / kSlnKnee) * kSlnJoin;
  if (y < kSlnFloor) return (y - kSlnFloor) / kSlnFloor + kLn1em7;
  return std::log(y);
}

/* RS_DEXP: documented in <orvika/scalar_curves.h>. */
extern "C" ORVK_API double RS_DEXP(const double* X) {
  const double v = *X;
  if (std::fabs(v) <= kKnee) return std::exp(v);
  if (v > kKnee) return std::exp(kKnee + kRise * (1.0 - kRise / (v - kPole)));
  return std::exp((1.0 - kRise / (-kPole - v)) * (-kRise) - kKnee);
}
