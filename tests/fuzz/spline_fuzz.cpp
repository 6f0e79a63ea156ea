// ORVK_SPLINE, ORVK_SMCRV (and its derivative twin), ORVK_SPLN2I, ORVK_SPLN2D,
// ORVK_SPLN2C, ORVK_SPLFN2: any count, mode, stride and values, the arrays
// of exactly their declared lengths (Y, X: N; C: 4(N-1); D, F:
// 1 + (N-1) INCR).  On strictly increasing abscissae and ordinates of
// moderate size (within 1e6), the fits must keep their layout's promise
// (C(1,i) = Y(i), the value Y(i+1) at t = 1); the shape-preserving fit
// (SPLN2I, MODE 2) must be monotone on each interval (Fritsch and
// Carlson's promise: node slopes 0 where the data turn, bounded
// elsewhere), and ORVK_SMCRV (MODE not 2) must leave no piece whose slope
// changes sign well inside its interval.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "fuzz_input.hpp"
#include "orvika/scalar_curves.h"

using namespace orvika_fuzz;

namespace {

[[noreturn]] void wrong(const char* what, std::int64_t piece) {
  std::fprintf(stderr, "WRONG: %s (piece %lld)\n", what, static_cast<long long>(piece));
  std::abort();
}

// The promises of a fit C of the points (X, Y), N >= 2, judged where the
// data allow it.  SHAPE: the shape-preserving fit; REPAIRED: ORVK_SMCRV
// outside MODE 2.
void check_fit(std::int64_t n, const double* x, const double* y, const double* c, bool shape,
               bool repaired) {
  double ymax = 0.0;
  for (std::int64_t k = 0; k < n; ++k) {
    if (!(std::fabs(y[k]) <= 1e6) || !(std::fabs(x[k]) <= 1e6)) return;
    if (k > 0 && !(x[k] > x[k - 1])) return;
    ymax = std::fmax(ymax, std::fabs(y[k]));
  }
  const double tol = 1e-9 * (ymax + 1.0);
  for (std::int64_t i = 0; i + 1 < n; ++i) {
    const double* p = c + 4 * i;
    if (!(p[0] == y[i])) wrong("C(1,i) is not Y(i)", i + 1);
    // The sum of the coefficients rounds at their own size: an interval
    // far narrower than its neighbours gives node slopes, and so
    // coefficients, far above the data.
    const double csum = std::fabs(p[0]) + std::fabs(p[1]) + std::fabs(p[2]) + std::fabs(p[3]);
    const double ctol = tol + 16.0 * std::numeric_limits<double>::epsilon() * csum;
    if (!(std::fabs(p[0] + p[1] + p[2] + p[3] - y[i + 1]) <= ctol)) wrong("the piece misses Y(i+1) at t = 1", i + 1);
    // The slope in t at a few points inside the interval.
    auto slope = [p](double t) { return p[1] + (2.0 * p[2] + 3.0 * p[3] * t) * t; };
    const double rise = y[i + 1] - y[i];
    if (shape && rise != 0.0) {
      for (int q = 0; q <= 16; ++q) {
        const double d = slope(q / 16.0);
        if (rise > 0 ? d < -ctol : d > ctol) wrong("the shape-preserving piece is not monotone", i + 1);
      }
    }
    if (repaired) {
      double lo = 0.0, hi = 0.0;
      for (int q = 1; q < 16; ++q) {
        const double d = slope(0.0625 + q * (0.875 / 16.0));
        lo = std::fmin(lo, d);
        hi = std::fmax(hi, d);
      }
      const double big = std::fabs(p[1]) + std::fabs(p[2]) + std::fabs(p[3]);
      if (lo < -1e-6 * big - tol && hi > 1e-6 * big + tol) wrong("ORVK_SMCRV left a stationary point inside", i + 1);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const int which = in.range(0, 5);
  const IWORD n = in.byte() & 0x80 ? in.word() : in.range(-1, 12);
  const IWORD mode = in.byte() & 1 ? in.word() : in.range(0, 3);
  const std::int64_t ln = declared(n), lc = declared(__int128{4} * (__int128{n} - 1));
  if (ln < 0 || lc < 0) return 0;
  Arr<double> x(ln), y(ln), c(lc);
  const bool sorted = in.byte() & 1;
  double at = in.plain();
  for (std::int64_t k = 0; k < ln; ++k) {
    if (sorted) {
      at += std::fabs(in.plain()) + (in.byte() & 1 ? 0.0 : 0.125);
      x[k] = at;
    } else {
      x[k] = in.real();
    }
    y[k] = in.byte() & 1 ? in.plain() : in.real();
  }
  for (std::int64_t k = 0; k < lc; ++k) c[k] = in.real();
  switch (which) {
    case 0:
      ORVK_SPLINE(&n, y.data(), x.data(), c.data(), &mode);
      if (n >= 2) check_fit(ln, x.data(), y.data(), c.data(), mode == 2, false);
      break;
    case 1:
      ORVK_SMCRV(&n, y.data(), x.data(), c.data(), &mode);
      if (n >= 2) check_fit(ln, x.data(), y.data(), c.data(), mode == 2, mode != 2);
      break;
    case 2: {
      const IWORD gp = in.range(0, 3);
      const IWORD ldx = in.range(0, 4), ldc = in.range(0, 4);
      const std::int64_t lgx = declared(__int128{ldx} * ln), lgc = declared(__int128{ldc} * lc);
      if (lgx < 0 || lgc < 0) return 0;
      Arr<double> gx(lgx), gc(lgc);
      for (std::int64_t k = 0; k < lgx; ++k) gx[k] = in.plain();
      G_ORVK_SMCRV(&gp, &n, y.data(), x.data(), gx.data(), &ldx, c.data(), gc.data(), &ldc, &mode);
      break;
    }
    case 3:
      ORVK_SPLN2I(&n, y.data(), x.data(), c.data());
      if (n >= 2) check_fit(ln, x.data(), y.data(), c.data(), true, false);
      break;
    case 4: {
      const IWORD incr = in.byte() & 0x80 ? in.word() : in.range(-1, 4);
      const std::int64_t ld = declared((__int128{n} - 1) * incr + 1);
      if (ld < 0) return 0;
      Arr<double> f(ld), d(ld);
      for (std::int64_t k = 0; k < ld; ++k) f[k] = in.byte() & 1 ? in.plain() : in.real();
      IWORD nchg = 0;
      ORVK_SPLN2D(&n, x.data(), f.data(), d.data(), &incr, &nchg);
      break;
    }
    default: {
      const double xv = in.real();
      double val = 0, der = 0;
      ORVK_SPLFN2(&n, &xv, x.data(), nullptr, c.data(), &val, &der);
      const double x1 = in.real(), x2 = in.real(), f1 = in.real(), f2 = in.real(), d1 = in.real(),
                   d2 = in.real();
      double c0, c1, c2, c3;
      ORVK_SPLN2C(&x1, &x2, &f1, &f2, &d1, &d2, &c0, &c1, &c2, &c3);
      (void)ORVK_SPLN2E(&x1, &x2);
      break;
    }
  }
  return 0;
}
