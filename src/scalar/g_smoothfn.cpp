// Derivative twins of the overflow-safe functions: G_RTO_CHK_DLOG,
// G_RTO_SLN (one direction at most) and G_RS_DEXP (up to 100).  Each
// returns the value of its plain function and writes the directional
// derivatives of the result into G_R(1..G_P).

#include <cmath>

#include "orvika/scalar_curves.h"
#include "scalar/constants.hpp"
#include "scalar/twin.hpp"

using namespace orvika;
using namespace orvika::smooth;

/* G_RTO_CHK_DLOG: documented in <orvika/scalar_curves.h>. */
extern "C" ORVK_API double G_RTO_CHK_DLOG(const IWORD* g_p_, const double* X, const double* g_X,
                                          const IWORD* ldg_X, double* g_R) {
  // Past kGPmaxScalar directions only the plain value is returned and G_R is left unwritten.
  const IWORD g_p = *g_p_;
  if (!g_check_limit(g_p, kGPmaxScalar)) return RTO_CHK_DLOG(X);
  const IWORD np = g_dirs(g_p);
  const double v = *X;
  const double s = kDlogSlope;
  double r;
  // Beyond kKnee the value grows linearly with slope kDlogSlope, so each derivative is scaled by
  // that slope. From kCapArg on, the value is the constant kCap and the derivatives are zero.
  if (v > kKnee) {
    if (v < kCapArg) {
      r = kKnee + (v - kKnee) * s;
      for (IWORD k = 0; k < np; ++k) g_R[k] = s * g_X[k];
    } else {
      r = kCap;
      g_clear(np, g_R);
    }
  } else if (v < -kKnee) {
    if (-v < kCapArg) {
      r = -s * (-v - kKnee) - kKnee;
      // The negative side mirrors the positive one: (-g)(-s) equals s g, giving the same slope as
      // above kKnee.
      for (IWORD k = 0; k < np; ++k) g_R[k] = (-g_X[k]) * (-s);
    } else {
      r = -kCap;
      g_clear(np, g_R);
    }
  } else {
    r = v;
    // Between the knees the function is the identity, so the derivatives pass through unchanged.
    g_copy(np, g_X, g_R);
  }
  return r;
}

/* G_RTO_SLN: documented in <orvika/scalar_curves.h>. */
extern "C" ORVK_API double G_RTO_SLN(const IWORD* g_p_, const double* X, const double* g_X,
                                     const IWORD* ldg_X, double* g_R) {
  const IWORD g_p = *g_p_;
  if (!g_check_limit(g_p, kGPmaxScalar)) return RTO_SLN(X);
  const IWORD np = g_dirs(g_p);
  const double v = *X;
  // Written as a negation so that a NaN also takes the plain-logarithm branch.
  if (!(v < kSlnKnee)) {
    for (IWORD k = 0; k < np; ++k) g_R[k] = g_X[k] * (1.0 / v);
    return std::log(v);
  }
  double gy[kGPmaxScalar];
  // Below the knee, y = exp(v/kSlnKnee) kSlnJoin, so dy = y g / kSlnKnee. The result is then log y
  // with derivative dy / y.
  const double y = std::exp(v / kSlnKnee) * kSlnJoin;
  for (IWORD k = 0; k < np; ++k) gy[k] = (g_X[k] * kSlnKneeInv) * y;
  // Below kSlnFloor, log y is replaced by a line in y with slope 1/kSlnFloor.
  if (y < kSlnFloor) {
    for (IWORD k = 0; k < np; ++k) g_R[k] = gy[k] * kSlnFloorInv;
    return (y - kSlnFloor) / kSlnFloor + kLn1em7;
  }
  for (IWORD k = 0; k < np; ++k) g_R[k] = gy[k] * (1.0 / y);
  return std::log(y);
}

/* G_RS_DEXP: documented in <orvika/scalar_curves.h>. */
extern "C" ORVK_API double G_RS_DEXP(const IWORD* g_p_, const double* X, const double* g_X,
                                     const IWORD* ldg_X, double* g_R) {
  const IWORD g_p = *g_p_;
  if (!g_check_limit(g_p, kGPmax)) return RS_DEXP(X);
  const IWORD np = g_dirs(g_p);
  const double v = *X;
  if (std::fabs(v) <= kKnee) {
    const double r = std::exp(v);
    for (IWORD k = 0; k < np; ++k) g_R[k] = r * g_X[k];
    return r;
  }
  if (v > kKnee) {
    // Above kKnee the exponent is kKnee + kRise (1 - kRise/a) with a = v - kPole. Its slope is
    // kRise^2 / a^2, which is what q evaluates to.
    const double a = v - kPole;
    const double q = (-(kRise / a) / a) * (-kRise);  // slope of the exponent
    const double r = std::exp(kKnee + kRise * (1.0 - kRise / a));
    for (IWORD k = 0; k < np; ++k) g_R[k] = (g_X[k] * q) * r;
    return r;
  }
  const double d = -kPole - v;
  const double q = (-(kRise / d) / d) * kRise;  // slope of the exponent in d
  const double r = std::exp((1.0 - kRise / d) * (-kRise) - kKnee);
  for (IWORD k = 0; k < np; ++k) g_R[k] = (-(g_X[k] * q)) * r;
  return r;
}
