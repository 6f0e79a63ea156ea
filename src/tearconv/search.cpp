// ORVK_SEARCH and ORVK_NEWTQX: line search by bracketing and parabolic fits.
#include <algorithm>
#include <cmath>
#include <limits>

#include "frame/views.hpp"
#include "orvika/tearconv_newton.h"
#include "tearconv/constants.hpp"
#include "tearconv/rms.hpp"

using orvika::newton_k::kCoincide;
using orvika::newton_k::kStepFloor;

namespace {

// A merit value that is NaN counts as worse than any number.
double merit(double f) { return std::isnan(f) ? std::numeric_limits<double>::infinity() : f; }

// The stored step factor with the lowest merit (ties: a1, then a2).
double best_point(const double* w) {
  const double f1 = w[3], f2 = w[4], f3 = w[5];
  if (f1 <= std::min(f2, f3)) return w[0];
  if (f2 <= std::min(f1, f3)) return w[1];
  return w[2];
}

// Stationary point of the parabola through the three stored points, or the
// best stored point when two of them (nearly) coincide or the fit is not
// finite; IPT = ORVK_SEARCH_DONE once the new step is within tolerance of
// the middle point, or is the middle point itself (its merit is known: a
// tolerance of 0 or below is met no other way).
void parabola_step(IWORD& ipt, double& step, double tolabs, double tolrel, const double* w) {
  const double a1 = w[0], a2 = w[1], a3 = w[2];
  const double f1 = w[3], f2 = w[4], f3 = w[5];
  if (std::fabs(a1 - a2) < kCoincide || std::fabs(a1 - a3) < kCoincide ||
      std::fabs(a2 - a3) < kCoincide) {
    step = best_point(w);
  } else {
    const double h = (f1 - f2) / (a1 - a2);
    const double k = (f3 - f2) / (a3 - a2);
    const double c = (h - k) / (a1 - a3);
    step = (c == 0.0) ? a1 : (a1 + a2) / 2.0 - h / (2.0 * c);
    if (!std::isfinite(step)) {
      step = best_point(w);
      ipt = ORVK_SEARCH_DONE;
      return;
    }
  }
  const double dev = std::fabs(step - a2);
  if (dev < tolabs || dev < a2 * tolrel || dev == 0.0) ipt = ORVK_SEARCH_DONE;
}

// The search's state in W: the step factors a1 <= a2 <= a3 of the bracket
// with their merit values, and the factor of the next expansion.
struct Bracket {
  explicit Bracket(double* W)
      : a1(W[0]), a2(W[1]), a3(W[2]), f1(W[3]), f2(W[4]), f3(W[5]), expand(W[6]) {}
  double& a1;
  double& a2;
  double& a3;
  double& f1;
  double& f2;
  double& f3;
  double& expand;
};

// The arguments of one ORVK_SEARCH call.
struct SearchCall {
  IWORD* IPT;
  double* STEP;
  double fv;  // the merit at STEP, NaN as worse than any number
  const double *TOLABS, *TOLREL, *STEP0, *SMAX;
  double* W;
};

// The merit at the middle or a third point is in: a parabola when the
// middle point is below both ends; otherwise the bracket contracts towards
// the first point when the third is worse than the first, or expands
// beyond the third up to SMAX.
void bracket_point(const SearchCall& c, Bracket& b) {
  const double s = *c.STEP;
  if (*c.IPT == ORVK_SEARCH_MIDDLE) {
    b.a2 = s;
    b.f2 = c.fv;
  } else {
    b.a3 = s;
    b.f3 = c.fv;
  }
  if (b.f2 < std::min(b.f1, b.f3)) {
    *c.IPT = ORVK_SEARCH_PARABOLA;
    parabola_step(*c.IPT, *c.STEP, *c.TOLABS, *c.TOLREL, c.W);
    return;
  }
  if (b.f3 > b.f1) {
    b.a3 = b.a2;
    b.f3 = b.f2;
    *c.STEP = 0.5 * (b.a1 + b.a2);
    // A third point that came from a contraction lies between a1 and a2:
    // when it is worse than the first, the midpoint is that point again,
    // and asking for it would repeat forever.  A middle point next to a
    // first point far from 0 (the reals there further apart than the
    // floor) can round the midpoint onto itself as well, and a start that
    // is not finite gives no finite midpoint.  The search ends at the
    // better of the first and middle points.
    if (*c.STEP == s || !std::isfinite(*c.STEP)) {
      *c.STEP = b.f1 <= b.f2 ? b.a1 : b.a2;
      *c.IPT = ORVK_SEARCH_DONE;
      return;
    }
    // The floor is measured from the first point: after an expansion the
    // first point is no longer the start, and on a merit that is flat
    // near it and worse farther out, the midpoints that tie with it send
    // the search out to the worse points and back again without end,
    // halving the bracket each time.  (From a start at 0 this is the
    // test STEP < 1e-6.)
    if (*c.STEP < kStepFloor || std::fabs(*c.STEP - b.a1) < kStepFloor)
      *c.IPT = ORVK_SEARCH_DONE;
    return;
  }
  if (*c.SMAX > s) {
    const double e = b.expand;
    const double a3old = b.a3;
    // An expansion goes beyond the third point toward SMAX.  One that
    // would not (STEP0 zero, negative or NaN, or lost to rounding) could
    // go on for ever: the search ends at the point just evaluated, as when
    // SMAX is reached.
    const double next = std::min(a3old + *c.STEP0 * e, *c.SMAX);
    if (!(next > a3old) || !std::isfinite(next)) {
      *c.IPT = ORVK_SEARCH_DONE;
      return;
    }
    b.a1 = b.a2;
    b.f1 = b.f2;
    b.a2 = b.a3;
    b.f2 = b.f3;
    *c.STEP = next;
    b.expand = 2.0 * e;
    *c.IPT = ORVK_SEARCH_THIRD;
    return;
  }
  *c.IPT = ORVK_SEARCH_DONE;
}

// A parabola point X with merit F is in: the best point goes to the middle
// of the bracket.
void parabola_point(Bracket& b, double x, double f) {
  if (x > b.a2 && f < b.f2) {
    b.a1 = b.a2;
    b.f1 = b.f2;
    b.a2 = x;
    b.f2 = f;
  } else if (x > b.a2 && f > b.f2) {
    b.a3 = x;
    b.f3 = f;
  } else if (x < b.a2 && f < b.f2) {
    b.a3 = b.a2;
    b.f3 = b.f2;
    b.a2 = x;
    b.f2 = f;
  } else if (x < b.a2 && f > b.f2) {
    b.a1 = x;
    b.f1 = f;
  } else {
    b.a1 = b.a2;
    b.f1 = b.f2;
    b.a2 = x;
    b.f2 = f;
  }
}

}  // namespace

/* ORVK_SEARCH: documented in <orvika/tearconv_newton.h>. */
extern "C" ORVK_API void ORVK_SEARCH(IWORD* IPT, double* STEP, const double* FVAL,
                                     const double* TOLABS, const double* TOLREL,
                                     const double* STEP0, const double* SMAX, double* W) {
  const double fv = merit(*FVAL);
  Bracket b(W);

  if (*IPT <= ORVK_SEARCH_START) {
    b.a1 = *STEP;
    b.f1 = fv;
    *STEP = *STEP0;
    b.expand = 0.5;
    *IPT = ORVK_SEARCH_FIRST_TRIAL;
    return;
  }
  if (*IPT == ORVK_SEARCH_FIRST_TRIAL) {
    b.a3 = *STEP;
    b.f3 = fv;
    *STEP = 0.5 * *STEP0;
    *IPT = ORVK_SEARCH_MIDDLE;
    return;
  }
  if (*IPT == ORVK_SEARCH_MIDDLE || *IPT == ORVK_SEARCH_THIRD) {
    bracket_point({IPT, STEP, fv, TOLABS, TOLREL, STEP0, SMAX, W}, b);
    return;
  }
  parabola_point(b, *STEP, fv);
  // IPT counts the parabola points: 4 for the first, 4 + k for the
  // (k+1)-th.  After the last one allowed the search ends at the best
  // point it holds.
  if (*IPT - (ORVK_SEARCH_PARABOLA - 1) >= ORVK_SEARCH_MAX_PARABOLA) {
    *STEP = best_point(W);
    *IPT = ORVK_SEARCH_DONE;
    return;
  }
  parabola_step(*IPT, *STEP, *TOLABS, *TOLREL, W);
  if (*IPT != ORVK_SEARCH_DONE) ++*IPT;
}

/* ORVK_NEWTQX: documented in <orvika/tearconv_newton.h>. */
extern "C" ORVK_API void ORVK_NEWTQX(const IWORD* N, IWORD* MODE, IWORD* IPT, const double* X0,
                                     const double* F0, const double* DX, const double* STEP0,
                                     const double* SMAX, double* XNEW, const double* FNEW,
                                     const double* TOLABS, const double* TOLREL, double* RMS0,
                                     double* RMS, double* STEP, double* W, const double* RATIO,
                                     IWORD* IACC, const IWORD* IFORCE) {
  const IWORD n = *N;
  if (n < 1) {
    *MODE = ORVK_NEWTQX_DONE;
    *IPT = ORVK_SEARCH_DONE;
    return;
  }
  const orvika::Vec1<const double> x0(X0, n), f0(F0, n), dx(DX, n), fnew(FNEW, n);
  const orvika::Vec1<double> xnew(XNEW, n);
  if (*MODE >= ORVK_NEWTQX_START) {
    *STEP = 0.0;
    *RMS0 = orvika::rms_of(n, [&](IWORD i) { return f0(i); });
    *IPT = ORVK_SEARCH_START;
    ORVK_SEARCH(IPT, STEP, RMS0, TOLABS, TOLREL, STEP0, SMAX, W);
    for (IWORD i = 1; i <= n; ++i) xnew(i) = x0(i) + *STEP * dx(i);
    *MODE = ORVK_NEWTQX_EVALUATE;
    return;
  }
  *RMS = orvika::rms_of(n, [&](IWORD i) { return fnew(i); });
  if (*IPT == ORVK_SEARCH_FIRST_TRIAL && (*RMS < *RATIO * *RMS0 || (*IFORCE > 0 && *RMS < *RMS0))) {
    *MODE = ORVK_NEWTQX_DONE;
    *IACC = ORVK_NEWTQX_ACCEPTED;
    return;
  }
  ORVK_SEARCH(IPT, STEP, RMS, TOLABS, TOLREL, STEP0, SMAX, W);
  if (*IPT <= ORVK_SEARCH_DONE) {
    *MODE = ORVK_NEWTQX_DONE;
    return;
  }
  for (IWORD i = 1; i <= n; ++i) xnew(i) = x0(i) + *STEP * dx(i);
  *MODE = ORVK_NEWTQX_EVALUATE;
}
