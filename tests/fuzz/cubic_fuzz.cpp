// ORVK_CUBIC: any coefficients, interval and print level.  On coefficients
// of moderate size (0 or 1e-100 to 1e6 in magnitude) and a finite interval, a root it reports
// must lie in the final interval [XMIN, XMAX] and be a root: a residual
// within 1e-6 of the size of the cubic's terms there (the routine polishes
// to the rounding level), or within what a root a millionth of the roots'
// size away leaves (a repeated root, or a pair that rounding made
// complex); with no root reported, ROOT must be XMIN.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "fuzz_input.hpp"
#include "orvika/scalar_roots.h"

using namespace orvika_fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const double a2 = in.real(), a1 = in.real(), a0 = in.real();
  double xmin = in.real();
  const double xmax = in.real();
  const IWORD iprint = in.byte() & 1 ? in.word() : in.range(0, 10);
  double root = 0;
  IWORD nroot = 0;
  ORVK_CUBIC(&a2, &a1, &a0, &xmin, &xmax, &iprint, &root, &nroot);
  // Moderate: 0 or between 1e-100 and 1e6 in magnitude (a coefficient near
  // the underflow threshold makes any root's residual a matter of rounding).
  const auto moderate = [](double v) { return v == 0.0 || (std::fabs(v) >= 1e-100 && std::fabs(v) <= 1e6); };
  const bool tame = moderate(a2) && moderate(a1) && moderate(a0) && std::fabs(xmin) <= 1e6 &&
                    std::fabs(xmax) <= 1e6;
  if (!tame) return 0;
  if (nroot < 0 || nroot > 3) {
    std::fprintf(stderr, "WRONG: ORVK_CUBIC NROOT %lld\n", static_cast<long long>(nroot));
    std::abort();
  }
  if (nroot == 0) {
    if (!(root == xmin)) {
      std::fprintf(stderr, "WRONG: ORVK_CUBIC no root but ROOT %.17g, XMIN %.17g\n", root, xmin);
      std::abort();
    }
    return 0;
  }
  // A root within E of ROOT (real, or one of a pair with a small imaginary
  // part, which a repeated root becomes on rounding) leaves at most the
  // Taylor terms of that distance: |p| <= |p'| E + |p''/2| E^2 + E^3, E a
  // millionth of the size of the roots.
  const double p = ((root + a2) * root + a1) * root + a0;
  const double ax = std::fabs(root);
  const double level = ((ax + std::fabs(a2)) * ax + std::fabs(a1)) * ax + std::fabs(a0);
  const double rsize = std::fmax(std::fmax(ax, std::fabs(a2)),
                                std::fmax(std::sqrt(std::fabs(a1)), std::cbrt(std::fabs(a0))));
  const double e = 1e-6 * rsize;
  const double reach = std::fabs((3.0 * root + 2.0 * a2) * root + a1) * e +
                       std::fabs(3.0 * root + a2) * e * e + e * e * e;
  if (!(root >= xmin && root <= xmax) || !(std::fabs(p) <= 1e-6 * level || std::fabs(p) <= reach)) {
    std::fprintf(stderr, "WRONG: ORVK_CUBIC root %.17g in [%.17g, %.17g], residual %.3g of %.3g\n",
                 root, xmin, xmax, p, level);
    std::abort();
  }
  return 0;
}
