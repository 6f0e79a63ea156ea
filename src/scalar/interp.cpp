// Interpolation routines: guarded quadratic extrapolation (ORVK_QDEXTR),
// three-point Lagrange re-estimation (ORVK_LAGRA2), the interpolating
// polynomial in the power basis (ORVK_PC02AD with PAROOT and PAEVAL) and
// the factorial (ORVK_IFACT).

#include <cmath>
#include <cstdint>
#include <utility>

#include "frame/views.hpp"
#include "orvika/scalar_curves.h"
#include "scalar/constants.hpp"
#include "scalar/curves.hpp"

namespace orvika {

void PAROOT(const double* r, double* a, IWORD n) {
  if (n < 1) {
    a[0] = 1.0;
    return;
  }
  // The roots are numbered from 1, the coefficients by their power.
  const Vec1<const double> root(r, n);
  a[0] = -root(1);
  a[1] = 1.0;
  for (IWORD m = 2; m <= n; ++m) {
    const double rm = root(m);
    a[m] = 1.0;
    for (IWORD k = m - 1; k >= 1; --k) a[k] = a[k - 1] - rm * a[k];
    a[0] = -rm * a[0];
  }
}

double PAEVAL(const double* a, IWORD n, double t) {
  double sum = a[0];
  double power = 1.0;
  for (IWORD k = 1; k <= n; ++k) {
    power *= t;
    sum += a[k] * power;
  }
  return sum;
}

namespace {

// The plain evaluation of ORVK_LAGRA2 is the Lagrange form in doubles.  It
// is used when no intermediate quantity can leave the normal range and the
// basis polynomials are of modest size, so that their terms cannot cancel
// to a value much smaller than themselves:
//  - every ordinate, node spacing and distance from X(I) to a node is zero
//    (a spacing never is) or of a magnitude in [2^-200, 2^200]: an
//    ordinate times two distances is then within 2^(+-600), divided by a
//    product of two spacings within 2^(+-1000);
//  - the sum of the magnitudes of the three basis polynomials at X(I) is
//    at most 16 (it is below 2 on an evenly spaced table).
constexpr double kLagraBig = 0x1p200;
constexpr double kLagraSmall = 0x1p-200;
constexpr double kLagraMaxWeight = 16.0;

bool lagra2_in_range(double xx, double xa, double ya, double xb, double yb, double xc,
                     double yc) {
  const double f[9] = {ya, yb, yc, xa - xb, xa - xc, xb - xc, xx - xa, xx - xb, xx - xc};
  for (int k = 0; k < 9; ++k) {
    const double m = std::fabs(f[k]);
    const bool may_vanish = k < 3 || k >= 6;  // not a spacing of two nodes
    if (!(m <= kLagraBig)) return false;      // also a NaN
    if (m < kLagraSmall && !(may_vanish && m == 0.0)) return false;
  }
  return true;
}

// The interpolant in binary128, in Newton's form from the node x0 nearest
// to X(I), then the node x1 nearest to x0, then the third x2:
//   p(x) = y0 + (x - x0) (f01 + (x - x1) f012),
//   f01 = (y1 - y0)/(x1 - x0), f12 = (y2 - y1)/(x2 - x1),
//   f012 = (f12 - f01)/(x2 - x0).
// The ordinates enter only through their differences, so two nearly
// coincident nodes with nearly equal ordinates give a small, exactly formed
// difference instead of two huge Lagrange terms that cancel; and with x0
// the nearest node, a value close to y0 comes as y0 plus a correction
// proportional to x - x0, not as a sum of terms far larger than itself.
// The exponent range of binary128 holds every difference, quotient and
// product of doubles formed on the way.  The value is rounded once.
double lagra2_newton_wide(double xx, double xa, double ya, double xb, double yb, double xc,
                          double yc) {
#ifdef ORVK_HAVE_QREAL
  using W = QREAL;
#else
  using W = long double;  // no binary128 on this compiler: the widest type at hand
#endif
  double px[3] = {xa, xb, xc}, py[3] = {ya, yb, yc};
  auto dist = [](double u, double v) { return std::fabs(u - v); };
  auto swap_in = [&](int p, int q) {
    std::swap(px[p], px[q]);
    std::swap(py[p], py[q]);
  };
  // Nearest to X(I) first (ties keep the given order), then nearest to it.
  if (dist(xx, px[1]) < dist(xx, px[0])) swap_in(0, 1);
  if (dist(xx, px[2]) < dist(xx, px[0])) swap_in(0, 2);
  if (dist(px[0], px[2]) < dist(px[0], px[1])) swap_in(1, 2);
  const W x = xx, x0 = px[0], x1 = px[1], x2 = px[2];
  const W y0 = py[0], y1 = py[1], y2 = py[2];
  const W f01 = (y1 - y0) / (x1 - x0), f12 = (y2 - y1) / (x2 - x1);
  const W f012 = (f12 - f01) / (x2 - x0);
  return static_cast<double>(y0 + (x - x0) * (f01 + (x - x1) * f012));
}

}  // namespace

}  // namespace orvika

using namespace orvika;

/* ORVK_QDEXTR: documented in <orvika/scalar_curves.h>. */
extern "C" ORVK_API void ORVK_QDEXTR(const IWORD* MODE, const double* X, const double* Y,
                                     double* COEF, const double* XQ, double* YQ) {
  const IWORD md = *MODE;
  const int first = md > 0 ? 0 : 2;
  const int last = md > 0 ? 2 : 0;
  const double xf = X[first], yf = Y[first];
  const double xl = X[last], yl = Y[last];
  const double x2 = X[1], y2 = Y[1];

  double a, b, c, u, v;
  if (md == interp_k::kQdextrGiven || md == -interp_k::kQdextrGiven) {
    a = COEF[0];
    b = COEF[1];
    c = COEF[2];
    u = COEF[3];
    v = COEF[4];
  } else {
    const double d = (x2 - xl) * xf * xf + (xl - xf) * x2 * x2 + (xf - x2) * xl * xl;
    if (d == 0.0) {
      a = 0.0;
      b = 0.0;
    } else {
      a = -((y2 - yl) * xf + (yl - yf) * x2 + (yf - y2) * xl) / d;
      b = ((xf * xf - xl * xl) * y2 + (x2 * x2 - xf * xf) * yl + (xl * xl - x2 * x2) * yf) / d;
    }
    c = yf - xf * b - xf * xf * a;
    u = (a != 0.0) ? -b / (2.0 * a) : 0.0;
    v = (a * u + b) * u + c;
    COEF[0] = a;
    COEF[1] = b;
    COEF[2] = c;
    COEF[3] = u;
    COEF[4] = v;
  }

  const double q = *XQ;
  if (q > xl) {
    *YQ = (xl < u && u < q) ? v + (q - u) * (v - yl) / (u - xl) : (a * q + b) * q + c;
  } else {
    *YQ = (q < xf && q < u && u < xf) ? v + (q - u) * (v - yf) / (u - xf) : (a * q + b) * q + c;
  }
}

/* ORVK_LAGRA2: documented in <orvika/scalar_curves.h>. */
extern "C" ORVK_API void ORVK_LAGRA2(const IWORD* N, const IWORD* I, const double* X, double* Y,
                                     IWORD* IFLAG) {
  const IWORD nn = *N, ii = *I;
  // I = N-1 uses the point I-2, which exists only from N = 4 on.
  if (ii < 2 || ii >= nn || (ii == nn - 1 && ii < 3)) {
    *IFLAG = ORVK_LAGRA2_NOT_INTERIOR;
    return;
  }
  *IFLAG = ORVK_LAGRA2_DONE;
  Vec1<const double> x(X);
  Vec1<double> y(Y);
  IWORD ka = ii - 1, kb = ii + 1, kc = ii + 2;
  if (ii == nn - 1) {
    ka = ii - 2;
    kb = ii - 1;
    kc = ii + 1;
  }
  const double xx = x(ii);
  const double xa = x(ka), ya = y(ka), xb = x(kb), yb = y(kb), xc = x(kc), yc = y(kc);
  if (lagra2_in_range(xx, xa, ya, xb, yb, xc, yc)) {
    const double pa = (xa - xb) * (xa - xc), pb = (xa - xb) * (xb - xc),
                 pc = (xa - xc) * (xb - xc);
    const double la = (xx - xb) * (xx - xc) / pa, lb = (xx - xa) * (xx - xc) / pb,
                 lc = (xx - xa) * (xx - xb) / pc;
    if (std::fabs(la) + std::fabs(lb) + std::fabs(lc) <= kLagraMaxWeight) {
      y(ii) = ya * (xx - xb) * (xx - xc) / pa - yb * (xx - xa) * (xx - xc) / pb +
              yc * (xx - xa) * (xx - xb) / pc;
      return;
    }
  }
  y(ii) = lagra2_newton_wide(xx, xa, ya, xb, yb, xc, yc);
}

/* ORVK_PC02AD: documented in <orvika/scalar_curves.h>. */
extern "C" ORVK_API void ORVK_PC02AD(const double* X, const double* Y, double* CF, double* W1,
                                     double* W2, const IWORD* N) {
  const IWORD nn = *N;
  if (nn < 0) return;
  for (IWORD k = 0; k <= nn; ++k) CF[k] = 0.0;
  for (IWORD j = 0; j <= nn; ++j) {
    IWORD m = 0;
    for (IWORD k = 0; k <= nn; ++k) {
      if (k != j) W2[m++] = X[k];
    }
    PAROOT(W2, W1, nn);
    const double d = PAEVAL(W1, nn, X[j]);
    double div = std::copysign(std::fmax(std::fabs(d), interp_k::kDivisorFloor), d == 0.0 ? 1.0 : d);
    if (!(std::fabs(d) >= interp_k::kDivisorFloor)) {
      // The floor guards a repeated abscissa, whose divisor is 0 up to
      // rounding.  Distinct abscissae close together (spacings whose
      // product lies below the floor) have a divisor that is small but
      // not 0: it is formed as the product of the differences, so that
      // the polynomial still passes through the points.
      double pd = 1.0;
      for (IWORD k = 0; k <= nn; ++k) {
        if (k != j) pd *= X[j] - X[k];
      }
      if (pd != 0.0 && std::isfinite(pd)) div = pd;
    }
    for (IWORD k = 0; k <= nn; ++k) CF[k] += W1[k] * Y[j] / div;
  }
}

/* ORVK_IFACT: documented in <orvika/scalar_curves.h>. */
extern "C" ORVK_API IWORD ORVK_IFACT(const IWORD* N) {
  const IWORD nn = *N;
  if (nn <= 0) return 1;
  // Unsigned words wrap modulo 2^64 where signed ones would overflow.
  std::uint64_t f = 1;
  IWORD k = 1;
  for (; k + 1 <= nn; k += 2) {
    f *= static_cast<std::uint64_t>(k) * static_cast<std::uint64_t>(k + 1);
    // From 66! on the product holds 2^64 and stays 0 modulo 2^64: stop
    // there, so that a large N costs no more than N = 66.
    if (f == 0) return 0;
  }
  if (nn % 2 == 1) f *= static_cast<std::uint64_t>(nn);
  return static_cast<IWORD>(f);
}
