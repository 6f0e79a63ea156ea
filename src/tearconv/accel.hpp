// Internal routines shared by the tear-stream accelerators.
#pragma once

#include <cmath>

#include "frame/views.hpp"
#include "orvika/orvika_types.h"
#include "orvika/tearconv_accel.h"
#include "tearconv/constants.hpp"

namespace orvika {

// Remainder of A divided by B, truncating toward zero (B != 0); safe for
// B = -1, where the quotient could overflow.
inline IWORD trunc_rem(IWORD a, IWORD b) { return (b == 1 || b == -1) ? 0 : a % b; }

// Schedule test of the Wegstein accelerator: IOUT = 0 accelerates in
// iteration ITER, nonzero substitutes.  After the wait NW every cycle of
// NDIRECT + NACCEL iterations starts with NACCEL accelerated ones; an empty
// cycle substitutes.
void ACCTST(IWORD iter, IWORD nw, IWORD ndirect, IWORD& iout, IWORD naccel);

// ---- ORVK_ACCITR and its derivative twin G_ORVK_ACCITR ----------------------

// Start of a run: a MODE other than +-kModeChanges, +-kModeValues becomes
// kModeValues, TMIN <= 0 its default, and a TMAX below TMIN its default.
inline void accitr_start_options(IWORD* MODE, double* TMIN, double* TMAX) {
  using namespace accitr_k;
  if (*MODE != kModeChanges && *MODE != -kModeChanges && *MODE != kModeValues &&
      *MODE != -kModeValues)
    *MODE = kModeValues;
  if (*TMIN <= 0.0) *TMIN = kTminDefault;
  if (*TMIN > *TMAX) *TMAX = kTmaxDefault;
}

// True when STPMAX asks for its default: not a number or at most 0 (also
// left so by a first call whose X and DX were all 0, which gave no scale to
// take a limit from), or on the first call (FIRST) below 0.01 of the data's
// own scale SCALE = max(max|X|, max|DX|).  The threshold is relative, so
// the same problem in other units keeps or replaces the same limit.
inline bool accitr_limit_unset(double stpmax, double scale, bool first) {
  using namespace accitr_k;
  return !(stpmax > 0.0) || (first && stpmax < kStpmaxLeast * scale);
}

// The factor T cut so that |T| E (E = max|DX| > 0) does not exceed STPMAX,
// with the sign of T; the quotient is taken one unit smaller where its
// product with E would round above STPMAX.
inline double accitr_limited(double t, double e, double stpmax) {
  if (!(e > 0.0) || !(e * std::fabs(t) > stpmax)) return t;
  double r = std::fabs(stpmax / e);
  if (r * e > stpmax) r = std::nextafter(r, 0.0);
  return std::copysign(r, t);
}

// The factor's quadratic sums overflowed: true, with K the binary exponent
// of the largest of E and |DXOLD(1..N)|, when that is finite and positive
// (the sums are then formed again from the changes scaled by 2^-K, and the
// threshold of their denominator by 2^-2K); false when the changes
// themselves are not finite.
inline bool accitr_rescale(double e, const double* DXOLD, IWORD n, int& k) {
  const Vec1<const double> dxold(DXOLD, n);
  double big = e;
  for (IWORD j = 1; j <= n; ++j) big = std::fmax(big, std::fabs(dxold(j)));
  if (!(std::isfinite(big) && big > 0.0)) return false;
  std::frexp(big, &k);
  return true;
}

// Damped Broyden update of the inverse Jacobian H(LDA, N) from the last
// step S and the change F - FOLD, then S := -H*F, XOLD := X, FOLD := F.
// IFLAG <= ORVK_NCONV_KEEP becomes ORVK_NCONV_UPDATE and skips the update;
// a zero step skips it too.
void NCONV2(IWORD lda, IWORD n, const double* x, const double* f, double* s, double* xold,
            double* fold, double* h, IWORD& iflag);

// ---- Pieces of the Broyden updates of an inverse Jacobian -------------------
// H is N x N by columns with leading dimension LD; vectors have N elements.

// H := -I.
inline void broyden_reset(double* h, IWORD ld, IWORD n) {
  Mat1<double> H(h, ld);
  for (IWORD j = 1; j <= n; ++j) {
    for (IWORD i = 1; i <= n; ++i) H(i, j) = 0.0;
    H(j, j) = -1.0;
  }
}

// Dot products of one update: SS = s's, SUF = u'f, SUY = u'y.
struct BroydenSums {
  double ss = 0.0, suf = 0.0, suy = 0.0;
};

// R := H*y - s, then u := H'*s written over y (Y holds y on entry and u on
// exit); F is the residual of the coming step.
inline BroydenSums broyden_vectors(const double* h, IWORD ld, IWORD n, const double* s, double* y,
                                   double* r, const double* f) {
  Mat1<const double> H(h, ld);
  Vec1<const double> S(s), F(f);
  Vec1<double> Y(y), R(r);
  BroydenSums sums;
  for (IWORD i = 1; i <= n; ++i) {
    double hy = 0.0;
    for (IWORD j = 1; j <= n; ++j) hy += H(i, j) * Y(j);
    R(i) = hy - S(i);
    sums.ss += S(i) * S(i);
  }
  for (IWORD j = 1; j <= n; ++j) {
    double u = 0.0;
    for (IWORD i = 1; i <= n; ++i) u += H(i, j) * S(i);
    sums.suf += u * F(j);
    sums.suy += u * Y(j);
    Y(j) = u;
  }
  return sums;
}

// H := H - C*r*u'.
inline void broyden_rank_one(double* h, IWORD ld, IWORD n, double c, const double* r,
                             const double* u) {
  Mat1<double> H(h, ld);
  Vec1<const double> R(r), U(u);
  for (IWORD j = 1; j <= n; ++j) {
    const double cu = c * U(j);
    for (IWORD i = 1; i <= n; ++i) H(i, j) -= R(i) * cu;
  }
}

// DX := -H*F.
inline void broyden_step(const double* h, IWORD ld, IWORD n, const double* f, double* dx) {
  Mat1<const double> H(h, ld);
  Vec1<const double> F(f);
  Vec1<double> DX(dx);
  for (IWORD i = 1; i <= n; ++i) DX(i) = 0.0;
  for (IWORD j = 1; j <= n; ++j) {
    const double fj = F(j);
    for (IWORD i = 1; i <= n; ++i) DX(i) -= H(i, j) * fj;
  }
}

}  // namespace orvika
