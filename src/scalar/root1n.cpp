// ORVK_ROOT1N: safeguarded solver of one scalar equation F(X) = target
// inside bounds, by reverse communication; ORVK_KROOT1 and ROOTCV: tests on
// its state record.  The start step and the tail are shared with
// ORVK_ROOT2N, and so are the pieces of the continuation step both use.

#include <cmath>

#include "frame/views.hpp"
#include "scalar/roots.hpp"

namespace orvika {
namespace root_detail {

namespace {
// True when XN lies strictly between X and XB.
bool strictly_between(double xn, double x, double xb) { return (xn - x) * (xb - xn) > 0.0; }
}  // namespace

void frame_init(Frame& fr, IWORD icode, double x, double f, const double* w) {
  Vec1<const double> W(w);
  fr.X = x;
  fr.R = f - W(4);
  fr.TOL = std::fmax(std::fabs(W(5)), kEps);
  fr.LO = std::fmin(W(1), W(2));
  fr.HI = std::fmax(W(1), W(2));
  // Without a cap from W(3) the steps are not capped at all: a finite
  // stand-in (such as 1e30) would cap them after all, and for |X| beyond
  // about 1e30 / eps every step would fall below eps |X| (code -8).
  fr.SMAX = std::fabs(W(3)) > kEps ? std::fabs(W(3)) : HUGE_VAL;
  fr.DXMIN = kEps * std::fabs(x);
  fr.K = icode < INT64_MAX ? icode + 1 : icode;
  fr.LIMIT = fr.SMAX;
  fr.h = 0.0;
  fr.NS = 0.0;
  fr.has_ns = false;
  fr.shift = true;
}

bool start_step(Frame& fr, IWORD& icode, double& x, double* w, IWORD maxit) {
  Vec1<double> W(w);
  for (int i = 7; i <= 15; ++i) W(i) = 0.0;
  W(13) = fr.R;
  W(14) = fr.X;
  if (!(fr.HI > fr.LO)) {
    icode = ORVK_ROOTN_EQUAL_BOUNDS;
    return true;
  }
  // A start point outside the bounds (or not a number) is moved onto them
  // and handed back for evaluation, unless that request would exceed MAXIT:
  // then the limit code, with the slope dropped as at every limit.
  if (!(fr.X >= fr.LO && fr.X <= fr.HI)) {
    if (fr.K > maxit) {
      icode = ORVK_ROOTN_LIMIT;
      W(6) = 0.0;
    } else {
      icode = fr.K;
    }
    x = fr.X > fr.HI ? fr.HI : fr.LO;
    return true;
  }
  const double X = fr.X, R = fr.R;
  double h;
  if (kEps < std::fabs(W(6)) && std::fabs(W(6)) < kNoValue) {
    h = -R / W(6);
    if ((X <= fr.LO && h <= 0.0) || (X >= fr.HI && h >= 0.0)) {
      fr.h = h;
      return false;
    }
  } else if (std::fabs(R) <= fr.TOL) {
    h = 0.0;
  } else if (kEps < std::fabs(W(3)) && std::fabs(W(3)) < kNoValue) {
    h = W(3);
  } else {
    h = rsign(kStartFraction * (std::fabs(X) + kStartOffset), W(3));
  }
  if (std::fabs(R) <= fr.TOL) {
    fr.K = ORVK_ROOTN_CONVERGED;
    fr.h = h;
    return false;
  }
  h = rsign(std::fmax(std::fmax(std::fabs(h), kMinStepRel * std::fabs(X)), kMinStepAbs), h);
  if (std::fabs(h) > fr.SMAX) h = rsign(fr.SMAX, h);
  fr.LIMIT = 2.0 * std::fabs(h);
  if (X + h < fr.LO || X + h > fr.HI) h = rsign(h, 0.5 * (fr.LO + fr.HI) - X);
  fr.h = h;
  return false;
}

bool blow_up(Frame& fr, double* w, double floor, double back) {
  Vec1<double> W(w);
  const double X = fr.X, R = fr.R;
  const double R1 = W(7), X1 = W(8), R2 = W(9);
  if (std::fabs(R) <= kBlowUpFactor * std::fmax(std::fmax(std::fabs(R1), std::fabs(R2)), floor)) {
    return false;
  }
  if (rsgn(R1) * R < 0.0 && (W(11) == 0.0 || std::fabs(X - X1) < std::fabs(W(12) - X1))) {
    W(11) = R;
    W(12) = X;
  }
  fr.h = back * (X1 - X);
  fr.shift = false;
  return true;
}

bool best_or_repeat(Frame& fr, double* w) {
  Vec1<double> W(w);
  const double X = fr.X, R = fr.R;
  if (std::fabs(R) < std::fabs(W(13))) {
    W(13) = R;
    W(14) = X;
  }
  if (R == 0.0) return true;
  if (X == W(8) || (W(9) != 0.0 && X == W(10))) {
    fr.K = ORVK_ROOTN_REPEATED_POINT;
    return true;
  }
  return false;
}

double doubled_step(double X, double X1) {
  double h = 2.0 * (X - X1);
  if (std::fabs(h) < kMinStepRel * std::fabs(X)) h = rsign(kMinStepRel * std::fabs(X), h);
  return h;
}

void bracket_on_sign_change(double* w, double R, double R1, double X1) {
  if (rsgn(R1) * R < 0.0) {
    Vec1<double> W(w);
    W(11) = R1;
    W(12) = X1;
  }
}

bool quad_model(double S1, double S2, double X, double X1, double X2, double R, Quad& q) {
  q.A = (S2 - S1) / (X2 - X);
  if (!(q.A != 0.0 && std::isfinite(q.A))) return false;
  q.B = (X - X1) * q.A + S1;
  q.tv = -0.5 * q.B / q.A;
  q.PV = (q.tv * q.A + q.B) * q.tv + R;
  return true;
}

void vertex_step(Frame& fr, const Quad& q, double R, double within) {
  fr.NS = 0.0;
  fr.has_ns = true;
  fr.h = q.tv;
  if (std::fabs(q.PV - R) <= within * fr.TOL) fr.K = ORVK_ROOTN_STATIONARY;
}

bool quad_root(const Quad& q, double R, double& QR, double& h) {
  if (q.B == 0.0) return false;
  const double D = 1.0 - (q.A / q.B) * 4.0 * (R / q.B);
  if (!(D >= 0.0)) return false;
  QR = (q.B / q.A) * (-0.5) * (std::sqrt(D) + 1.0);
  h = (R / QR) / q.A;
  return true;
}

bool secant_slope(Frame& fr, double DXS, double X, double X1, double S1) {
  if (!(DXS < std::fabs(X1 - X))) return false;
  fr.NS = S1;
  fr.has_ns = true;
  return true;
}

void quad_slope(Frame& fr, double DXS, double X, double X1, double X2, double S1, const Quad& q,
                double h) {
  if (secant_slope(fr, DXS, X, X1, S1) && DXS < std::fabs(X1 - X2)) {
    const double slope = q.B + 2.0 * q.A * h;
    fr.NS = rsgn(slope) == rsgn(S1) ? slope : 0.0;
  }
}

double secant_step(const Frame& fr, double X, double R, double S1, double RB, double XB) {
  double h = -R / S1;
  if (std::fabs(h) <= fr.DXMIN && std::fabs(R) > fr.TOL) {
    h = RB == 0.0 ? rsign(4.0 * fr.DXMIN, h)
                  : rsign(std::fmax(std::fabs(h), kBracketNudge * std::fabs(XB - (X + h))), h);
  }
  return h;
}

void limit_near_visited(Frame& fr, const double* w) {
  Vec1<const double> W(w);
  const double h = fr.h, L = fr.LIMIT, X = fr.X;
  if (!(std::fabs(h) > L)) return;
  double xn = X + h;
  const double X1 = W(8), X2 = W(10);
  // A point not recorded is at no distance that could count as near.
  const double d1 = W(7) != 0.0 ? xn - X1 : HUGE_VAL;
  const double d2 = W(9) != 0.0 ? xn - X2 : HUGE_VAL;
  auto clamp_around = [&](double c) { xn = std::fmin(std::fmax(xn, c - L), c + L); };
  if (std::fabs(d1) < std::fabs(h)) {
    clamp_around(std::fabs(d2) < std::fabs(d1) ? X2 : X1);
    fr.h = xn - X;
  } else if (std::fabs(d2) < std::fabs(h)) {
    clamp_around(X2);
    fr.h = xn - X;
  } else {
    fr.h = rsign(L, h);
  }
}

void finish(Frame& fr, IWORD& icode, double& x, double* w, IWORD maxit) {
  Vec1<double> W(w);
  const double X = fr.X;
  double xn = X + fr.h;
  // A step that is not a number (a residual or record word that is not a
  // number) does not move X; the code below then reports a vanishing step.
  if (std::isnan(xn)) xn = std::isnan(X) ? fr.LO : X;
  IWORD K = fr.K;
  if (xn <= fr.LO) {
    if (X <= fr.LO) K = ORVK_ROOTN_BELOW_LO;
    if (W(8) <= fr.LO) W(7) = 0.0;
    xn = fr.LO;
  }
  if (xn >= fr.HI) {
    if (X >= fr.HI) K = ORVK_ROOTN_ABOVE_HI;
    if (W(8) >= fr.HI) W(7) = 0.0;
    xn = fr.HI;
  }
  if (fr.has_ns) {
    if (std::fabs(W(6)) <= kEps || std::fabs(W(6)) >= kNoValue) W(6) = fr.NS;
    W(6) = rsgn(W(6)) * fr.NS > 0.0 ? fr.NS : 0.0;
  }
  if (fr.shift && K > 0) {
    W(9) = W(7);
    W(10) = W(8);
    W(7) = fr.R;
    W(8) = X;
  }
  IWORD code;
  if (std::fabs(fr.R) <= fr.TOL) {
    code = ORVK_ROOTN_CONVERGED;
    if (maxit < 0) {
      code = ORVK_ROOTN_LIMIT;
      W(6) = 0.0;
    }
  } else if (std::fabs(xn - X) <= fr.DXMIN && K > 0) {
    code = ORVK_ROOTN_STEP_TOO_SMALL;
    if (maxit < ORVK_ROOTN_STEP_TOO_SMALL) {
      code = ORVK_ROOTN_LIMIT;
      W(6) = 0.0;
    }
  } else if (K > maxit) {
    code = ORVK_ROOTN_LIMIT;
    W(6) = 0.0;
  } else {
    code = K;
    if (K < 0 && K != ORVK_ROOTN_BELOW_LO && K != ORVK_ROOTN_ABOVE_HI &&
        K != ORVK_ROOTN_STEP_TOO_SMALL)
      W(6) = 0.0;
  }
  icode = code;
  x = xn;
}

}  // namespace root_detail

double ROOTCV(double x, double tol, const double* w) {
  Vec1<const double> W(w);
  if (!(W(11) > 0.0)) return 0.0;
  const double t = std::fabs(tol * x);
  if (t >= std::fabs(W(12) - W(8))) return 2.0;
  if (t >= std::fabs(x - W(8))) return 1.0;
  return 0.0;
}

}  // namespace orvika

using namespace orvika;
using namespace orvika::root_detail;

namespace {

// Continuation call (K >= 3, a point recorded): blow-up, best point,
// unchanged F, bracket step, quadratic-model step or secant step.  Sets the
// step FR.h, the slope candidate and the code FR.K for the tail.
void continuation(Frame& fr, double* w) {
  Vec1<double> W(w);
  const double X = fr.X, R = fr.R;
  const double R1 = W(7), X1 = W(8), R2 = W(9), X2 = W(10);
  const double DXS = std::fmax(kEps, kSlopeSpacing) * std::fabs(X);

  // Blow-up: step back towards the last point.
  if (blow_up(fr, w, kBlowUpFloor1, kBlowUpBack1)) return;
  if (std::fabs(R) > kSlowFall * std::fabs(W(13))) W(15) += 1.0;
  if (best_or_repeat(fr, w)) return;
  if (R == R1) {
    if (std::fabs(R) <= fr.TOL) return;
    if (fr.K >= 10 || (fr.K >= 6 && R2 == 0.0)) {
      fr.K = ORVK_ROOTN_F_UNCHANGED;
      return;
    }
    fr.h = doubled_step(X, X1);
    W(8) = X;
    fr.shift = false;
    return;
  }
  bracket_on_sign_change(w, R, R1, X1);
  const double RB = W(11), XB = W(12);
  const IWORD n = counter_word(W(15));
  if (RB != 0.0) W(15) = static_cast<double>(n);
  if (RB != 0.0 && (fr.K >= 21 || W(15) >= 3.0)) {
    W(15) = 0.0;
    fr.h = 0.5 * (XB - X);
    return;
  }
  const double S1 = (R1 - R) / (X1 - X);

  if (R2 != 0.0) {
    const double S2 = (R2 - R1) / (X2 - X1);
    if (rsgn(S2) * S1 <= 0.0) W(15) = static_cast<double>(n) + kMarkSlopeTurn;
    Quad q;
    double Q = 0.0, h = 0.0;
    // A vanishing or overflowing curvature leaves the secant step.
    if ((std::fabs(S1) + std::fabs(S2)) * kCurvatureRel < std::fabs(S2 - S1) &&
        quad_model(S1, S2, X, X1, X2, R, q)) {
      if (rsgn(q.A) == rsgn(q.PV)) {
        const bool fraction = W(15) != static_cast<double>(counter_word(W(15)));
        if (fraction && RB == 0.0) {
          W(15) = static_cast<double>(n) + kMarkVertex;
          vertex_step(fr, q, R, kVertexWithin1);
          return;
        }
      } else if (quad_root(q, R, Q, h)) {
        double xn = X + h;
        if (RB != 0.0 && rsgn(h) == rsgn(xn - XB) && rsgn(Q) != rsgn(X + Q - XB)) {
          h = Q;
          xn = X + h;
        }
        if (std::fabs(xn - X) > fr.DXMIN && (RB == 0.0 || strictly_between(xn, X, XB))) {
          quad_slope(fr, DXS, X, X1, X2, S1, q, h);
          fr.h = h;
          return;
        }
      }
    }
  }

  // Secant step, kept short of the bracket point.
  secant_slope(fr, DXS, X, X1, S1);
  double h = secant_step(fr, X, R, S1, RB, XB);
  if (RB != 0.0 && !strictly_between(X + h, X, XB)) h = kShortOfBracket * (XB - X);
  fr.h = h;
}

}  // namespace

/* ORVK_ROOT1N: documented in <orvika/scalar_roots.h>. */
extern "C" ORVK_API void ORVK_ROOT1N(IWORD* ICODE, double* X, const double* F, double* W,
                                     const IWORD* MAXIT) {
  Frame fr;
  frame_init(fr, *ICODE, *X, *F, W);
  if (fr.K <= 2 || W[6] == 0.0) {
    if (start_step(fr, *ICODE, *X, W, *MAXIT)) return;
  } else {
    continuation(fr, W);
  }
  if (std::fabs(fr.R) <= fr.TOL) fr.h = 0.0;
  limit_near_visited(fr, W);
  finish(fr, *ICODE, *X, W, *MAXIT);
}

/* ORVK_KROOT1: documented in <orvika/scalar_roots.h>. */
extern "C" ORVK_API IWORD ORVK_KROOT1(const double* X, const double* TOL, const double* W) {
  Vec1<const double> w(W);
  if (w(11) == 0.0) return ORVK_KROOT1_NO;
  const double t = std::fmax(std::fabs(*X), kKrootFloor) * *TOL;
  IWORD r = ORVK_KROOT1_NO;
  if (std::fabs(w(12) - w(8)) <= t) {
    r = ORVK_KROOT1_BRACKET;
  } else if (std::fabs(*X - w(8)) <= t) {
    r = ORVK_KROOT1_NEAR;
  }
  if (r != ORVK_KROOT1_NO && w(6) != 0.0 && std::fabs(w(7)) > std::fabs(2.0 * *TOL * w(6)))
    r = ORVK_KROOT1_NO;
  return r;
}
