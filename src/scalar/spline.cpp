// ORVK_SPLINE and ORVK_SMCRV: piecewise cubics through tabulated points,
// and their repair where a piece turns inside its interval.  The layout of
// the coefficients C(4, N-1) is given in <orvika/scalar_curves.h>.

#include "orvika/scalar_curves.h"
#include "scalar/spline_impl.hpp"

namespace orvika {
namespace {

// Plain arrays of the spline routines.
struct SplineArrays {
  using Num = double;
  Vec1<const double> x;
  Vec1<double> c;
  double X(IWORD i) const { return x(i); }
  double C(IWORD w) const { return c(w); }
  void setC(IWORD w, double v) const { c(w) = v; }
  void spln2i(IWORD n, const double* y) const { ORVK_SPLN2I(&n, y, x.p, c.p); }
};

}  // namespace
}  // namespace orvika

using namespace orvika;

/* ORVK_SPLINE: documented in <orvika/scalar_curves.h>. */
extern "C" ORVK_API void ORVK_SPLINE(const IWORD* N, const double* Y, const double* X, double* C,
                                     const IWORD* MODE) {
  spline_detail::spline(SplineArrays{X, C}, *N, Y, *MODE);
}

/* ORVK_SMCRV: documented in <orvika/scalar_curves.h>. */
extern "C" ORVK_API void ORVK_SMCRV(const IWORD* N, const double* Y, const double* X, double* C,
                                    const IWORD* MODE) {
  ORVK_SPLINE(N, Y, X, C, MODE);
  spline_detail::smcrv_repair(SplineArrays{X, C}, *N, Y, *MODE);
}
