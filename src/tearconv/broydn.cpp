// ORVK_BROYDN, ORVK_BROYDP, ORVK_FBROYD: Broyden rank-one updates for a
// system F(X) = 0 of N equations, one call per iteration.
//
// BROYDN and BROYDP keep H, an approximation of the inverse Jacobian, and
// update it so that H*y = s for the last step s and the change y of F
// ("good" Broyden update of the inverse, optionally damped); the step is
// -H*F.  FBROYD updates B, an approximation of the Jacobian itself, so that
// B*s = y.  Matrices are N x N by columns, element (i,j) at i + (j-1)*N.
//
// Reference: C. G. Broyden, A class of methods for solving nonlinear
// simultaneous equations, Math. Comp. 19 (1965) 577-593.

#include <cmath>
#include <limits>

#include "frame/views.hpp"
#include "orvika/tearconv_accel.h"
#include "tearconv/accel.hpp"
#include "tearconv/constants.hpp"
#include "tearconv/rms.hpp"

using namespace orvika;

namespace {

// Limit the step DX to a 1-norm of P = 0.75*max(||X||_1, ||F||_1), given
// the three 1-norms XNORM, FNORM and G (of DX).  The limit is measured by
// the data: the point or, where the point is smaller (an empty start), the
// residual, the step of plain substitution; so it does not depend on the
// units of X and F.  When a norm has overflowed while every element is
// finite, the norms are formed divided by their largest elements, which
// keeps them and the ratio P/G in range.
void broydn_limit_step(IWORD n, const double* X, const double* F, double* DX, double xnorm,
                       double fnorm, double g) {
  Vec1<const double> x(X), f(F);
  Vec1<double> dx(DX);
  if (std::isfinite(g) && std::isfinite(xnorm) && std::isfinite(fnorm)) {
    const double p = broyden_k::kStepShare * std::fmax(xnorm, fnorm);
    if (g > p) {
      const double scale = p / g;
      for (IWORD i = 1; i <= n; ++i) dx(i) *= scale;
    }
    return;
  }
  if (std::isfinite(g)) return;  // P has overflowed and exceeds G
  double a = 0.0, b = 0.0, c = 0.0;
  for (IWORD i = 1; i <= n; ++i) {
    a = std::fmax(a, std::fabs(dx(i)));
    b = std::fmax(b, std::fabs(x(i)));
    c = std::fmax(c, std::fabs(f(i)));
  }
  if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c)) return;  // no finite norm
  double gs = 0.0, xs = 0.0, fs = 0.0;  // ||DX||_1 / a, ||X||_1 / b and ||F||_1 / c
  for (IWORD i = 1; i <= n; ++i) {
    gs += std::fabs(dx(i)) / a;
    if (b > 0.0) xs += std::fabs(x(i)) / b;
    if (c > 0.0) fs += std::fabs(f(i)) / c;
  }
  const double bxs = b * xs, cfs = c * fs;
  if (std::isfinite(bxs) && std::isfinite(cfs)) {
    // G overflowed, P did not: DX := (DX/a)*(P/gs) when P/gs < a.
    const double r = broyden_k::kStepShare * std::fmax(bxs, cfs) / gs;
    if (r < a)
      for (IWORD i = 1; i <= n; ++i) dx(i) = (dx(i) / a) * r;
  } else {
    // P/G
    const double scale =
        broyden_k::kStepShare * std::fmax((b / a) * (xs / gs), (c / a) * (fs / gs));
    if (scale < 1.0)
      for (IWORD i = 1; i <= n; ++i) dx(i) *= scale;
  }
}

constexpr int kNoScale = std::numeric_limits<int>::min();

// Exponent E of the largest magnitude of V(1..N) (2^-E*V is then near 1),
// or kNoScale when V is zero or not finite.
int scale_exponent(IWORD n, const double* V) {
  Vec1<const double> v(V);
  double big = 0.0;
  for (IWORD i = 1; i <= n; ++i) big = std::fmax(big, std::fabs(v(i)));
  if (!(big > 0.0) || !std::isfinite(big)) return kNoScale;
  int e = 0;
  std::frexp(big, &e);
  return e;
}

// Damping factor, denominator and coefficient of one ORVK_BROYDN update.
struct BroydenCoef {
  double lambda = 1.0, denom = 0.0, c = 0.0;
  // True when the sums and the coefficient are numbers of the normal range;
  // otherwise they are to be formed again on a scaled step.
  bool in_range(const BroydenSums& s) const {
    return std::isnormal(s.ss) && std::isfinite(s.suf) && std::isfinite(s.suy) &&
           std::isfinite(denom) && (denom == 0.0 || std::isfinite(c));
  }
};

BroydenCoef broydn_coefficient(IWORD mode, const BroydenSums& s) {
  BroydenCoef k;
  if (mode >= ORVK_BROYDN_DAMPED && s.suf < 0.0)
    k.lambda = std::fmax(broyden_k::kThetaFloor, s.ss / (s.ss - s.suf));
  k.denom = (1.0 - k.lambda) * s.ss + k.lambda * s.suy;
  if (k.denom != 0.0) k.c = k.lambda / k.denom;
  return k;
}

}  // namespace

/* ORVK_BROYDN: documented in <orvika/tearconv_accel.h>. */
extern "C" ORVK_API void ORVK_BROYDN(const IWORD* N, const double* X, const double* F, double* DX,
                                     double* XOLD, double* FOLD, double* H, const IWORD* MODE) {
  const IWORD n = *N;
  if (n <= 0) return;
  Vec1<const double> x(X), f(F);
  Vec1<double> dx(DX), xold(XOLD), fold(FOLD);
  IWORD m = *MODE;
  if (m > ORVK_BROYDN_DAMPED_RESET) m = ORVK_BROYDN_DAMPED;
  if (m < ORVK_BROYDN_RESET) m = ORVK_BROYDN_UPDATE;

  if (m == ORVK_BROYDN_RESET) {
    broyden_reset(H, n, n);
  } else if (m != ORVK_BROYDN_KEEP) {
    // s in DX, y in FOLD; r = H*y - s goes to XOLD and u = H'*s over y.
    for (IWORD i = 1; i <= n; ++i) {
      dx(i) = x(i) - xold(i);
      fold(i) = f(i) - fold(i);
    }
    const BroydenSums sums = broyden_vectors(H, n, n, DX, FOLD, XOLD, F);
    BroydenCoef k = broydn_coefficient(m, sums);
    if (!k.in_range(sums)) {
      // The update is unchanged when s, y and F are scaled by one factor,
      // but its sums of squares have left the range of the doubles (a step
      // near 1e-155 made the coefficient infinite, one near 1e160 made it
      // not a number).  They are formed again with s, r = H*y - s, u = H'*s
      // and F scaled by a power of two that brings s near 1; s'Hy is
      // s'r + s's.  A step that is exactly zero stays a zero denominator.
      const int e = scale_exponent(n, DX);
      if (e != kNoScale) {
        BroydenSums scaled;
        double sr = 0.0;
        for (IWORD i = 1; i <= n; ++i) {
          const double si = std::ldexp(dx(i), -e);
          xold(i) = std::ldexp(xold(i), -e);  // r
          fold(i) = std::ldexp(fold(i), -e);  // u
          scaled.ss += si * si;
          sr += si * xold(i);
          scaled.suf += fold(i) * std::ldexp(f(i), -e);
        }
        scaled.suy = sr + scaled.ss;
        k = broydn_coefficient(m, scaled);
        if (!std::isfinite(k.c)) k.denom = 0.0;  // no usable update: reset
      }
    }
    if ((m == ORVK_BROYDN_DAMPED_RESET && k.lambda < broyden_k::kThetaMin) || k.denom == 0.0) {
      broyden_reset(H, n, n);
    } else {
      broyden_rank_one(H, n, n, k.c, XOLD, FOLD);
    }
  }

  broyden_step(H, n, n, F, DX);
  double xnorm = 0.0, fnorm = 0.0, g = 0.0;
  for (IWORD i = 1; i <= n; ++i) {
    xold(i) = x(i);
    fold(i) = f(i);
    xnorm += std::fabs(x(i));
    fnorm += std::fabs(f(i));
    g += std::fabs(dx(i));
  }
  broydn_limit_step(n, X, F, DX, xnorm, fnorm, g);
}

/* ORVK_BROYDP: documented in <orvika/tearconv_accel.h>. */
extern "C" ORVK_API void ORVK_BROYDP(const IWORD* IFLAG, const IWORD* N, double* H, double* RMS,
                                     const double* X, const double* F, double* XOLD, double* FOLD,
                                     double* DX, double* WORK) {
  const IWORD n = *N;
  *RMS = 0.0;
  if (n <= 0) return;
  Vec1<const double> x(X), f(F);
  Vec1<double> xold(XOLD), fold(FOLD), dx(DX), U(WORK), R(WORK + n);
  Mat1<double> h(H, n);

  *RMS = rms_of(n, [&](IWORD i) { return f(i); });

  if (*IFLAG != ORVK_BROYDP_FIRST) {
    double ss = 0.0, shf = 0.0;
    for (IWORD i = 1; i <= n; ++i) {
      double hy = 0.0, hf = 0.0;
      for (IWORD j = 1; j <= n; ++j) {
        hy += h(i, j) * (f(j) - fold(j));
        hf += h(i, j) * f(j);
      }
      R(i) = hy - dx(i);
      ss += dx(i) * dx(i);
      shf += hf * dx(i);
    }
    for (IWORD j = 1; j <= n; ++j) {
      double u = 0.0;
      for (IWORD i = 1; i <= n; ++i) u += h(i, j) * dx(i);
      U(j) = u;
    }
    auto coefficient = [&]() {
      double lambda = 1.0;
      if (shf < 0.0) lambda = std::fmax(broyden_k::kThetaFloor, ss / (ss - shf));
      const double denom = ss + lambda * shf;
      return (ss > 0.0 && denom != 0.0) ? lambda / denom : 0.0;
    };
    double c = coefficient();
    if (!(std::isnormal(ss) && std::isfinite(shf) && std::isfinite(c))) {
      // The sums have left the double range on a step that is not zero:
      // they are formed again on s, y and F scaled by a power of two that
      // brings s near 1, which leaves the update unchanged.
      const int e = scale_exponent(n, DX);
      if (e != kNoScale) {
        ss = 0.0;
        shf = 0.0;
        for (IWORD i = 1; i <= n; ++i) {
          double hf = 0.0;
          for (IWORD j = 1; j <= n; ++j) hf += h(i, j) * f(j);
          const double si = std::ldexp(dx(i), -e);
          ss += si * si;
          shf += std::ldexp(hf, -e) * si;
          U(i) = std::ldexp(U(i), -e);
          R(i) = std::ldexp(R(i), -e);
        }
        c = coefficient();
      }
    }
    if (ss > 0.0 && std::isfinite(c)) broyden_rank_one(H, n, n, c, WORK + n, WORK);
  }

  broyden_step(H, n, n, F, DX);
  for (IWORD i = 1; i <= n; ++i) {
    fold(i) = f(i);
    xold(i) = x(i);
  }
}

/* ORVK_FBROYD: documented in <orvika/tearconv_accel.h>. */
extern "C" ORVK_API void ORVK_FBROYD(const IWORD* N, const double* DX, const double* F,
                                     double* FOLD, double* B) {
  const IWORD n = *N;
  if (n <= 0) return;
  Vec1<const double> dx(DX), f(F);
  Vec1<double> fold(FOLD);
  Mat1<double> b(B, n);

  double ss = 0.0;
  for (IWORD j = 1; j <= n; ++j) ss += dx(j) * dx(j);
  // When s's leaves the normal range on a step that is not zero, the update
  // is formed on s and y scaled by a power of two that brings s near 1
  // (the update does not depend on that scale): E is its exponent.
  int e = 0;
  if (!std::isnormal(ss)) {
    e = scale_exponent(n, DX);
    if (e != kNoScale) {
      ss = 0.0;
      for (IWORD j = 1; j <= n; ++j) {
        const double sj = std::ldexp(dx(j), -e);
        ss += sj * sj;
      }
    }
  }
  if (ss > 0.0 && std::isfinite(ss)) {
    for (IWORD i = 1; i <= n; ++i) {
      double bs = 0.0;
      for (IWORD j = 1; j <= n; ++j) bs += b(i, j) * dx(j);
      if (e == 0) {
        const double c = (f(i) - fold(i) - bs) / ss;
        for (IWORD j = 1; j <= n; ++j) b(i, j) += c * dx(j);
      } else {
        const double c = std::ldexp(f(i) - fold(i) - bs, -e) / ss;
        for (IWORD j = 1; j <= n; ++j) b(i, j) += c * std::ldexp(dx(j), -e);
      }
    }
  }
  for (IWORD i = 1; i <= n; ++i) fold(i) = f(i);
}
