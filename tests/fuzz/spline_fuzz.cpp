// ORVK_SPLINE, ORVK_SMCRV (and its derivative twin), ORVK_SPLN2I, ORVK_SPLN2D,
// ORVK_SPLN2C, ORVK_SPLFN2: any count, mode, stride and values, the arrays
// of exactly their declared lengths (Y, X: N; C: 4(N-1); D, F:
// 1 + (N-1) INCR).
#include "fuzz_input.hpp"
#include "orvika/scalar_curves.h"

using namespace orvika_fuzz;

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
      break;
    case 1:
      ORVK_SMCRV(&n, y.data(), x.data(), c.data(), &mode);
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
