// G_ORVK_NCONV: derivative twin of the damped Broyden update ORVK_NCONV.
//
// Same update of the inverse-Jacobian approximation H, same step
// DX = -H F and the same handling of missing values (magnitude above 5e34)
// as ORVK_NCONV, with the derivatives of X, F, DX, XOLD, FOLD and H along
// up to 100 directions.  Derivative arrays have the fixed leading
// dimension 100: element i of a vector in direction k at word
// 100 (i-1) + k, element H(i,j) at word 100 ((j-1) N + i-1) + k.
//
// Reference: C. G. Broyden, A class of methods for solving nonlinear
// simultaneous equations, Math. Comp. 19 (1965) 577-593.

#include <cmath>

#include "frame/views.hpp"
#include "orvika/scalar_curves.h"
#include "orvika/tearconv_accel.h"
#include "scalar/constants.hpp"
#include "scalar/twin.hpp"
#include "tearconv/constants.hpp"

using namespace orvika;

namespace {

using namespace orvika::broyden_k;

inline bool missing(double v) { return std::fabs(v) > kMissing; }

// One call of the twin: the values, their derivative arrays and the sums of
// the update with their derivatives, one member function per step.
class NconvTwin {
 public:
  NconvTwin(IWORD np, IWORD nn, const double* X, const double* g_X, double* F, double* g_F,
            double* DX, double* g_DX, double* XOLD, double* g_XOLD, double* FOLD,
            double* g_FOLD, double* H, double* g_H)
      : np_(np),
        nn_(nn),
        x(X),
        f(F),
        dx(DX),
        xold(XOLD),
        fold(FOLD),
        h(H, nn),
        g_X_(g_X),
        g_F_(g_F),
        g_DX_(g_DX),
        g_XOLD_(g_XOLD),
        g_FOLD_(g_FOLD),
        g_H_(g_H) {}

  void reset();
  void update();
  void step();

 private:
  // Derivative columns (no address formed without directions).
  const double* gv(const double* g, IWORD j) const {
    return np_ > 0 ? g + (j - 1) * kGLd : nullptr;
  }
  double* gw(double* g, IWORD j) const { return np_ > 0 ? g + (j - 1) * kGLd : nullptr; }
  double* gH(IWORD i, IWORD j) const {
    return np_ > 0 ? g_H_ + ((j - 1) * nn_ + (i - 1)) * kGLd : nullptr;
  }

  void differences();
  void h_y_minus_s();
  void h_transposed_s();
  void damping();
  void rank_one();

  const IWORD np_, nn_;
  Vec1<const double> x;
  Vec1<double> f, dx, xold, fold;
  const Mat1<double> h;
  const double* g_X_;
  double* g_F_;
  double* g_DX_;
  double* g_XOLD_;
  double* g_FOLD_;
  double* g_H_;
  // S = s's, Q = F'v, the damping factor theta, D = S + theta Q and the
  // coefficient c, with their derivatives.
  double ss = 0.0, gss[kGPmax];
  double qf = 0.0, gq[kGPmax];
  double theta = 1.0, gth[kGPmax];
  double denom = 0.0, c = 0.0;
};

// H := -I.
void NconvTwin::reset() {
  for (IWORD j = 1; j <= nn_; ++j) {
    for (IWORD i = 1; i <= nn_; ++i) {
      h(i, j) = 0.0;
      g_clear(np_, gH(i, j));
    }
    h(j, j) = -1.0;
  }
}

// The damped update of H, or H := -I when it is not to be trusted.
void NconvTwin::update() {
  differences();
  h_y_minus_s();
  h_transposed_s();
  damping();
  if (theta < kThetaMin || denom == 0.0 || !(c <= kCmax)) {
    reset();
  } else {
    rank_one();
  }
}

// s (in DX) and y = F - FOLD (in FOLD), both 0 where a value is missing.
void NconvTwin::differences() {
  for (IWORD j = 1; j <= nn_; ++j) {
    if (missing(dx(j)) || missing(f(j)) || missing(fold(j))) {
      dx(j) = 0.0;
      fold(j) = 0.0;
      g_clear(np_, gw(g_DX_, j));
      g_clear(np_, gw(g_FOLD_, j));
    } else {
      fold(j) = f(j) - fold(j);
      double* gy = gw(g_FOLD_, j);
      const double* gf = gv(g_F_, j);
      for (IWORD k = 0; k < np_; ++k) gy[k] = gf[k] - gy[k];
    }
  }
}

// u = H y - s in XOLD; S = s's.
void NconvTwin::h_y_minus_s() {
  g_clear(np_, gss);
  for (IWORD i = 1; i <= nn_; ++i) {
    double hy = 0.0;
    double* gu = gw(g_XOLD_, i);
    g_clear(np_, gu);
    for (IWORD j = 1; j <= nn_; ++j) {
      const double* gh = gH(i, j);
      const double* gy = gv(g_FOLD_, j);
      const double hij = h(i, j), yj = fold(j);
      for (IWORD k = 0; k < np_; ++k) gu[k] += gh[k] * yj + hij * gy[k];
      hy += hij * yj;
    }
    const double si = dx(i);
    const double* gs = gv(g_DX_, i);
    for (IWORD k = 0; k < np_; ++k) {
      gu[k] -= gs[k];
      gss[k] += 2.0 * si * gs[k];
    }
    xold(i) = hy - si;
    ss += si * si;
  }
}

// v = H' s over y (FOLD); Q = F'v.
void NconvTwin::h_transposed_s() {
  g_clear(np_, gq);
  for (IWORD j = 1; j <= nn_; ++j) {
    double u = 0.0;
    double gvj[kGPmax];
    g_clear(np_, gvj);
    for (IWORD i = 1; i <= nn_; ++i) {
      const double* gh = gH(i, j);
      const double* gs = gv(g_DX_, i);
      const double hij = h(i, j), si = dx(i);
      for (IWORD k = 0; k < np_; ++k) gvj[k] += gh[k] * si + hij * gs[k];
      u += hij * si;
    }
    const double fj = f(j);
    const double* gf = gv(g_F_, j);
    for (IWORD k = 0; k < np_; ++k) gq[k] += gvj[k] * fj + u * gf[k];
    qf += u * fj;
    fold(j) = u;
    g_copy(np_, gvj, gw(g_FOLD_, j));
  }
}

// Damping factor theta, denominator D = S + theta Q, coefficient c.
void NconvTwin::damping() {
  g_clear(np_, gth);
  if (qf < 0.0) {
    const double sq = ss - qf;
    const double w = ss / sq;
    const double wt = (w > 0.0) ? 1.0 : (w == 0.0 ? 0.5 : 0.0);
    for (IWORD k = 0; k < np_; ++k)
      gth[k] = wt * ((1.0 / sq - w / sq) * gss[k] + (w / sq) * gq[k]);
    theta = std::fmax(0.0, w);
  }
  denom = ss + theta * qf;
  c = denom != 0.0 ? theta / denom : 0.0;
}

// H := H - u (c v)'.
void NconvTwin::rank_one() {
  double gc[kGPmax];
  for (IWORD k = 0; k < np_; ++k) {
    const double gd = gss[k] + theta * gq[k] + qf * gth[k];
    gc[k] = gth[k] / denom - (c / denom) * gd;
  }
  for (IWORD j = 1; j <= nn_; ++j) {
    const double vj = fold(j);
    const double cv = c * vj;
    const double* gvj = gv(g_FOLD_, j);
    for (IWORD i = 1; i <= nn_; ++i) {
      const double ui = xold(i);
      const double* gu = gv(g_XOLD_, i);
      double* gh = gH(i, j);
      for (IWORD k = 0; k < np_; ++k) gh[k] -= cv * gu[k] + ui * (gc[k] * vj + c * gvj[k]);
      h(i, j) -= ui * cv;
    }
  }
}

// New step DX = -H F; components with a missing X or F take DX = F.
void NconvTwin::step() {
  for (IWORD i = 1; i <= nn_; ++i) {
    xold(i) = x(i);
    fold(i) = f(i);
    dx(i) = 0.0;
    g_copy(np_, gv(g_X_, i), gw(g_XOLD_, i));
    g_copy(np_, gv(g_F_, i), gw(g_FOLD_, i));
    g_clear(np_, gw(g_DX_, i));
  }
  for (IWORD j = 1; j <= nn_; ++j) {
    if (missing(x(j)) || missing(f(j))) continue;
    const double fj = f(j);
    const double* gf = gv(g_F_, j);
    for (IWORD i = 1; i <= nn_; ++i) {
      const double hij = h(i, j);
      const double* gh = gH(i, j);
      double* gs = gw(g_DX_, i);
      for (IWORD k = 0; k < np_; ++k) gs[k] -= hij * gf[k] + fj * gh[k];
      dx(i) -= hij * fj;
    }
  }
  for (IWORD j = 1; j <= nn_; ++j) {
    if (missing(x(j)) || missing(f(j))) {
      dx(j) = f(j);
      g_copy(np_, gv(g_F_, j), gw(g_DX_, j));
    }
  }
}

}  // namespace

/* G_ORVK_NCONV: documented in <orvika/scalar_curves.h>. */
extern "C" ORVK_API void G_ORVK_NCONV(const IWORD* g_p_, const IWORD* N, const double* X,
                                      const double* g_X, double* F, double* g_F, double* DX,
                                      double* g_DX, double* XOLD, double* g_XOLD, double* FOLD,
                                      double* g_FOLD, double* H, double* g_H, IWORD* IFLAG) {
  const IWORD g_p = *g_p_;
  if (!g_check_limit(g_p, kGPmax, kGLimitTextUpper)) return;
  const IWORD nn = *N;
  NconvTwin t(g_dirs(g_p), nn, X, g_X, F, g_F, DX, g_DX, XOLD, g_XOLD, FOLD, g_FOLD, H, g_H);
  if (*IFLAG <= ORVK_NCONV_KEEP) {
    if (*IFLAG < ORVK_NCONV_KEEP && nn > 0) t.reset();
    *IFLAG = ORVK_NCONV_UPDATE;
    if (nn <= 0) return;
  } else {
    if (nn <= 0) return;
    t.update();
  }
  t.step();
}
