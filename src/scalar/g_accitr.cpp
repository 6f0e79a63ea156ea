// G_ORVK_ACCITR: derivative twin of the scalar acceleration ORVK_ACCITR.
//
// Same steps, constants and values as ORVK_ACCITR (X := X + T DX with one
// factor T from the last two changes, bounded by the factor range and then
// by the step limit), with the derivatives of STPMAX, T, X, DX and DXOLD along
// up to 100 directions.  Derivative arrays have the fixed leading
// dimension 100: the derivative of X(i) in direction k is word
// 100 (i-1) + k of G_X.

#include <cmath>

#include "frame/views.hpp"
#include "orvika/scalar_curves.h"
#include "scalar/constants.hpp"
#include "scalar/twin.hpp"
#include "tearconv/accel.hpp"
#include "tearconv/constants.hpp"

using namespace orvika;
using namespace orvika::accitr_k;

namespace {

// Running maximum V := max(V, |U|) with its derivative (the chosen
// operand's, the mean at a tie; |u| carries the sign of u, + at 0).  The
// operand not chosen contributes nothing, whatever its derivative.
void g_absmax(IWORD np, double& v, double* gv, double u, const double* gu) {
  const double au = std::fabs(u);
  const GPick w = g_pick_max(v, au);
  const double su = g_abs_sign(u);
  for (IWORD k = 0; k < np; ++k) gv[k] = g_weighted(w.wa, gv[k]) + g_weighted(w.wb * su, gu[k]);
  v = std::fmax(v, au);
}

// One call: the caller's arguments and the change size E and factor A with
// their derivatives, cut into the steps of ORVK_ACCITR.
struct AccitrTwin {
  AccitrTwin(IWORD np, IWORD nn, IWORD* MODE, double* TMIN, double* TMAX, double* STPMAX,
             double* g_STPMAX, double* T, double* g_T, double* X, double* g_X, const double* DX,
             const double* g_DX, double* DXOLD, double* g_DXOLD)
      : np(np),
        nn(nn),
        MODE(MODE),
        TMIN(TMIN),
        TMAX(TMAX),
        STPMAX(STPMAX),
        g_STPMAX(g_STPMAX),
        T(T),
        g_T(g_T),
        x(X),
        dxold(DXOLD),
        dx(DX),
        g_X(g_X),
        g_DX(g_DX),
        g_DXOLD(g_DXOLD) {}

  const IWORD np;  // directions
  const IWORD nn;  // N
  IWORD* const MODE;
  double *const TMIN, *const TMAX, *const STPMAX, *const g_STPMAX, *const T, *const g_T;
  const Vec1<double> x, dxold;
  const Vec1<const double> dx;
  double* const g_X;
  const double* const g_DX;
  double* const g_DXOLD;
  double e = 0.0, ge[kGPmax];  // largest |DX(j)|
  double a = 0.0, ga[kGPmax];  // the factor

  // Derivative column of element J (no address formed without directions).
  double* gX(IWORD j) const { return np > 0 ? g_X + (j - 1) * kGLd : nullptr; }
  const double* gDX(IWORD j) const { return np > 0 ? g_DX + (j - 1) * kGLd : nullptr; }
  double* gDXOLD(IWORD j) const { return np > 0 ? g_DXOLD + (j - 1) * kGLd : nullptr; }

  void change_size();
  void default_limit(bool first);
  void first_pass();
  void sums(int sk, double& f, double& g, double* gf, double* gg) const;
  void secant_factor();
  void limit_step();
  void bound_factor();
  void step();
};

// E = max |DX(j)| and its derivative.
void AccitrTwin::change_size() {
  g_clear(np, ge);
  for (IWORD j = 1; j <= nn; ++j) g_absmax(np, e, ge, dx(j), gDX(j));
}

// The step limit where it asks for its default (as ORVK_ACCITR: on the
// first call, or on a later one while all-zero data have left it at 0): a
// tenth of the largest value of X, or five times the largest change where
// that is larger.
void AccitrTwin::default_limit(bool first) {
  if (!first && *STPMAX > 0.0) return;
  double xm = 0.0, gxm[kGPmax];
  g_clear(np, gxm);
  for (IWORD j = 1; j <= nn; ++j) g_absmax(np, xm, gxm, x(j), gX(j));
  if (!accitr_limit_unset(*STPMAX, std::fmax(xm, e), first)) return;
  const GPick w = g_pick_max(kStpmaxFraction * xm, kStpmaxChanges * e);
  for (IWORD k = 0; k < np; ++k)
    g_STPMAX[k] =
        g_weighted(w.wa, kStpmaxFraction * gxm[k]) + g_weighted(w.wb, kStpmaxChanges * ge[k]);
  *STPMAX = std::fmax(kStpmaxFraction * xm, kStpmaxChanges * e);
}

// First pass: the factor is the caller's T.
void AccitrTwin::first_pass() {
  a = *T;
  g_copy(np, g_T, ga);
}

// The sums F and G and their derivatives, of DX and DXOLD scaled by 2^-SK
// (as in ORVK_ACCITR: the factor and its derivative are ratios that the
// scaling leaves as they are).
void AccitrTwin::sums(int sk, double& f, double& g, double* gf, double* gg) const {
  f = 0.0;
  g = 0.0;
  g_clear(np, gf);
  g_clear(np, gg);
  for (IWORD j = 1; j <= nn; ++j) {
    const double dold = std::ldexp(dxold(j), -sk);
    const double change = std::ldexp(dx(j), -sk) - dold;
    const double* gd = gDX(j);
    const double* go = gDXOLD(j);
    if (*MODE == kModeChanges) {
      for (IWORD k = 0; k < np; ++k) {
        const double gok = std::ldexp(go[k], -sk);
        const double gc = std::ldexp(gd[k], -sk) - gok;
        gf[k] += change * gok + dold * gc;
        gg[k] += 2.0 * change * gc;
      }
      f += dold * change;
      g += change * change;
    } else {
      for (IWORD k = 0; k < np; ++k) {
        const double gok = std::ldexp(go[k], -sk);
        const double gc = std::ldexp(gd[k], -sk) - gok;
        gf[k] += 2.0 * dold * gok;
        gg[k] += change * gok + dold * gc;
      }
      f += dold * dold;
      g += dold * change;
    }
  }
}

// Later passes: the factor -F T / G from the last two changes (its
// magnitude when MODE > 0), or 1 when G is too small; sums that overflow
// are formed again scaled by the power of two of the largest change.
void AccitrTwin::secant_factor() {
  double f = 0.0, g = 0.0, gf[kGPmax], gg[kGPmax];
  sums(0, f, g, gf, gg);
  double threshold = kDenomAbs;
  if (int sk = 0; (!std::isfinite(f) || !std::isfinite(g)) && accitr_rescale(e, dxold.p, nn, sk)) {
    sums(sk, f, g, gf, gg);
    threshold = std::ldexp(threshold, -2 * sk);
  }
  if (std::fabs(g) > std::fmin(threshold, kDenomRel * std::fabs(f))) {
    const double told = *T;
    a = -f * told / g;
    for (IWORD k = 0; k < np; ++k)
      ga[k] = (-a / g) * gg[k] + (-told / g) * gf[k] + (-f / g) * g_T[k];
    if (*MODE > 0) {
      const double sa = g_abs_sign(a);
      for (IWORD k = 0; k < np; ++k) ga[k] *= sa;
      a = std::fabs(a);
    }
  } else {
    a = 1.0;
    g_clear(np, ga);
  }
}

// Step limit, after the factor range: the largest change |a| E at most
// STPMAX, even below TMIN.
void AccitrTwin::limit_step() {
  const double limited = accitr_limited(a, e, *STPMAX);
  if (limited == a) return;
  const double r = *STPMAX / e;
  const double sf = g_sign_factor(r, a);
  for (IWORD k = 0; k < np; ++k)
    ga[k] = g_weighted(sf, (1.0 / e) * g_STPMAX[k] + (-r / e) * ge[k]);
  a = limited;
}

// Factor range [-TMAX, TMAX] (the bounds carry no derivative), then the
// smallest factor.
void AccitrTwin::bound_factor() {
  const GPick lo = g_pick_max(-*TMAX, a);
  const double b = std::fmax(-*TMAX, a);
  const GPick hi = g_pick_min(*TMAX, b);
  for (IWORD k = 0; k < np; ++k) ga[k] = g_weighted(hi.wb, g_weighted(lo.wb, ga[k]));
  a = std::fmin(*TMAX, b);
  if (std::fabs(a) < *TMIN) {
    a = (a >= 0.0) ? std::fabs(*TMIN) : -std::fabs(*TMIN);
    g_clear(np, ga);
  }
}

// T := a, X := X + a DX, DXOLD := DX, with the derivatives.
void AccitrTwin::step() {
  *T = a;
  g_copy(np, ga, g_T);
  for (IWORD j = 1; j <= nn; ++j) {
    double* gx = gX(j);
    const double* gd = gDX(j);
    for (IWORD k = 0; k < np; ++k) gx[k] = a * gd[k] + dx(j) * ga[k] + gx[k];
    g_copy(np, gd, gDXOLD(j));
    x(j) += a * dx(j);
    dxold(j) = dx(j);
  }
}

}  // namespace

/* G_ORVK_ACCITR: documented in <orvika/scalar_curves.h>. */
extern "C" ORVK_API void G_ORVK_ACCITR(const IWORD* g_p_, IWORD* ITER, const IWORD* N,
                                       IWORD* MODE, double* TMIN, double* TMAX, double* STPMAX,
                                       double* g_STPMAX, double* T, double* g_T, double* X,
                                       double* g_X, const double* DX, const double* g_DX,
                                       double* DXOLD, double* g_DXOLD) {
  const IWORD g_p = *g_p_;
  if (!g_check_limit(g_p, kGPmax, kGLimitTextUpper)) return;
  AccitrTwin c(g_dirs(g_p), *N, MODE, TMIN, TMAX, STPMAX, g_STPMAX, T, g_T, X, g_X, DX, g_DX,
               DXOLD, g_DXOLD);
  *ITER = plus_one(*ITER);  // the count stops at the top, as in ORVK_ACCITR
  c.change_size();
  const bool first = *ITER <= 1;
  if (first) accitr_start_options(MODE, TMIN, TMAX);
  c.default_limit(first);
  if (first)
    c.first_pass();
  else
    c.secant_factor();
  c.bound_factor();
  c.limit_step();
  c.step();
}
