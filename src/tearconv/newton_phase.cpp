// Newton phase of ORVK_NEWTON.
//
// Every call of the host supplies DX = G(X) - X at a point that this phase
// chose: a perturbed point for one column of a one-sided difference
// Jacobian, a trial point of a line search, or (after a search) the base
// point of a new Jacobian.  Residuals are scaled by per-variable
// tolerances and the bounded variables by their bound magnitudes; the
// step is the bounded Gauss-Newton step of ORVK_NEWTDX and is searched
// along with ORVK_NEWTQX.  The Jacobian is kept while the residual falls
// fast enough.

#include <algorithm>
#include <cmath>
#include <string_view>

#include "frame/format.hpp"
#include "frame/hostdata.hpp"
#include "frame/units.hpp"
#include "frame/views.hpp"
#include "orvika/kernels_vector.h"
#include "orvika/tearconv_newton.h"
#include "orvika/tearconv_newton_method.h"
#include "tearconv/constants.hpp"
#include "tearconv/newton.hpp"
#include "tearconv/newton_messages.hpp"
#include "tearconv/rms.hpp"

namespace orvika {

namespace opt_k = tear_opt_k;

namespace {

using newton_phase_k::kDefaultPerturbation;
using newton_phase_k::kNoLowerLimit;

// Tolerance rule: absolute when T >= 0, else |T * V|.
double tolerance(double t, double v) { return t >= 0.0 ? t : std::fabs(t * v); }

// The views of the real work array RWK.
struct Work {
  Mat1<double> ajac;
  Vec1<double> dxs, fb, xb, dhi, dlo, xhs, xls, bsc, tolv;
  double* step0;
  double* smax;
  double* step;
  double* wsearch;  // 7 words of the line search
  double* rms0;

  Work(double* rwk, IWORD n) {
    const IWORD nn = n * n;
    const IWORD k = nn + 9 * n + 1;  // RWK(K) is STEP0
    ajac = Mat1<double>(rwk, n);
    dxs = Vec1<double>(rwk + nn, n);
    fb = Vec1<double>(rwk + nn + n, n);
    xb = Vec1<double>(rwk + nn + 2 * n, n);
    dhi = Vec1<double>(rwk + nn + 3 * n, n);
    dlo = Vec1<double>(rwk + nn + 4 * n, n);
    xhs = Vec1<double>(rwk + nn + 5 * n, n);
    xls = Vec1<double>(rwk + nn + 6 * n, n);
    bsc = Vec1<double>(rwk + nn + 7 * n, n);
    step0 = rwk + (k - 1);
    smax = rwk + k;
    step = rwk + (k + 1);
    wsearch = rwk + (k + 2);
    rms0 = rwk + (k + 9);
    tolv = Vec1<double>(rwk + (k + 10), n);
  }
};

void print_base_note(IWORD unit) {
  write_empty(unit);
  Rec r;
  r.X(6).A("THE ABOVE VALUES ARE THE BASE POINTS FOR THE ").A("NUMERICAL DIFFERENTIATIONS");
  write_rec(unit, r);
  write_empty(unit);
}

void print_jacobian(IWORD unit, const double* ajac, IWORD n, IWORD col) {
  static constexpr IWORD kTitle[3] = {a4word("JACO"), a4word("BIAN"), a4word("    ")};
  write_empty(unit);
  Rec r;
  r.X(10).A("JACOBIAN MATRIX AFTER").I(col, 3).A(" NUMERICAL DIFFERENTIATIONS");
  write_rec(unit, r);
  write_empty(unit);
  ORVK_NAPRNT(ajac, &n, &n, &n, kNewtonName, kTitle);
}

// A line framed by empty records, starting with 10 blanks.
void print_framed(IWORD unit, const Rec& r) {
  write_empty(unit);
  write_rec(unit, r);
  write_empty(unit);
}

// The Newton phase of one call, one member function per step.  Each step
// returns the step that follows it; Go::Return hands the point in X back to
// the host for evaluation.
class NewtonPhase {
 public:
  NewtonPhase(const NewtonCall& c, IWORD& state)
      : c_(c),
        state_(state),
        n(c.n),
        nb(c.nb),
        nt(c.nt),
        rtiny(host::rtiny()),
        rmis(host::rmisval()),
        level(c.opt[0]),
        unit(host::repunit()),
        w(c.rwk, c.n),
        iwk(c.iwk),
        ropt(c.ropt),
        iopt(c.iopt),
        x(c.x),
        dx(c.dx),
        tolabs(c.ropt(3)),
        tolrel(c.ropt(4)),
        ratio(c.ropt(5)) {}

  void run();

 private:
  enum class Go { Base, Column, Step, Search, Return };

  void scale_in();
  Go resume() const;
  Go new_base();
  Go next_column();
  void difference_column(IWORD col);
  void perturb(IWORD m);
  Go newton_step();
  bool stopped_small_step(IWORD nfree);
  void step_factors();
  Go search();
  void search_report() const;
  Go search_ended();
  Go search_exhausted();
  void scale_out();

  double scaled(double r, IWORD i) const { return w.tolv(i) > rtiny ? r / w.tolv(i) : r; }
  double tear_magnitude(IWORD i) const;
  double relative_step_rms() const;
  double predicted_rms() const;

  const NewtonCall& c_;
  IWORD& state_;  // state code for IWK(11)
  const IWORD n, nb, nt;
  const double rtiny, rmis;
  const IWORD level, unit;
  Work w;
  Vec1<IWORD> iwk;
  Vec1<const double> ropt;
  Vec1<const IWORD> iopt;
  Vec1<double> x, dx;
  const double tolabs, tolrel, ratio;  // parameters of the line search
  double rms = 0.0;
  bool x_as_given = false;  // X returned exactly as it came in
};

void NewtonPhase::run() {
  scale_in();
  Go go = resume();
  while (go != Go::Return) {
    switch (go) {
      case Go::Base:
        go = new_base();
        break;
      case Go::Column:
        go = next_column();
        break;
      case Go::Step:
        go = newton_step();
        break;
      case Go::Search:
        go = search();
        break;
      case Go::Return:
        break;
    }
  }
  scale_out();
}

// Tolerances on the first pass, then X and DX saved and scaled.
void NewtonPhase::scale_in() {
  // First pass of the run: the tolerances from X and DX as they came in.
  // (Identified by the state, which holds even when the pre-Newton passes
  // were cut short by the iteration limit.)
  if (iwk(kWkColumn) == 0 && iwk(kWkSearchMode) == ORVK_NEWTQX_DONE && iwk(kWkIterations) == 0) {
    for (IWORD i = 1; i <= n; ++i) {
      const double v = (i <= nt && x(i) == 0.0) ? dx(i) : x(i);
      w.tolv(i) = tolerance(c_.tols(i), v);
    }
  }

  // Tear variables: save, lower step limits, scale the residuals.
  for (IWORD i = 1; i <= nt; ++i) {
    c_.xold(i) = x(i);
    c_.dxold(i) = dx(i);
    w.xls(i) = c_.xlow(i) > -rmis ? 0.0 : kNoLowerLimit;
    dx(i) = scaled(dx(i), i);
  }
  // Bounded variables: scale by the bound magnitude (1 when both bounds
  // are 0); the caller's bounds are read, never written.
  for (IWORD i = nt + 1; i <= n; ++i) {
    double b = std::max(std::fabs(c_.xhigh(i)), std::fabs(c_.xlow(i)));
    if (b == 0.0) b = 1.0;
    w.bsc(i) = b;
    w.xhs(i) = c_.xhigh(i) / b;
    w.xls(i) = c_.xlow(i) / b;
    c_.xold(i) = x(i);
    x(i) = x(i) / b;
    c_.dxold(i) = dx(i);
    dx(i) = scaled(dx(i), i);
  }
}

// Where the previous call left off: inside a Jacobian, inside a line
// search, or at a new base point.
NewtonPhase::Go NewtonPhase::resume() const {
  if (iwk(kWkColumn) > 0) return Go::Column;
  if (iwk(kWkSearchMode) < ORVK_NEWTQX_DONE) return Go::Search;
  return Go::Base;
}

// New base point at the current X; tolerances renewed from it.  A
// relative tolerance of a tear variable at 0 is taken from its change in the
// caller's units (DXOLD), as on the first pass: the scaled change is a pure
// number, and a tolerance made from it would depend on the units of the
// flows.
NewtonPhase::Go NewtonPhase::new_base() {
  for (IWORD i = 1; i <= n; ++i) {
    const double v = (i <= nt && x(i) == 0.0) ? c_.dxold(i) : x(i);
    const double t = tolerance(c_.tols(i), v);
    w.xb(i) = x(i);
    w.fb(i) = t > rtiny ? c_.dxold(i) / t : c_.dxold(i);
    w.tolv(i) = t;
  }
  if (level >= opt_k::kPrintDetail) print_base_note(unit);
  return Go::Column;
}

// Takes in the column of the point just evaluated and perturbs the next
// variable; after the last column the Jacobian is complete.
NewtonPhase::Go NewtonPhase::next_column() {
  iwk(kWkColumn) = iwk(kWkColumn) + 1;
  *c_.kaccel = ORVK_NEWTON_PERTURBED;
  if (iwk(kWkColumn) > 1) difference_column(iwk(kWkColumn) - 1);
  if (iwk(kWkColumn) == n + 1) return Go::Step;
  perturb(iwk(kWkColumn));
  return Go::Return;
}

// Column COL of the Jacobian by a one-sided difference; X(COL) back to
// its base value.
void NewtonPhase::difference_column(IWORD col) {
  const double den = w.xb(col) - x(col);
  // A vanished perturbation leaves nothing to difference: zero column.
  for (IWORD k = 1; k <= n; ++k) {
    w.ajac(k, col) = den != 0.0 ? (w.fb(k) - dx(k)) / den : 0.0;
  }
  if (level >= opt_k::kPrintColumns || (level >= opt_k::kPrintDetail && col == n))
    print_jacobian(unit, c_.rwk, n, col);
  x(col) = w.xb(col);
}

// Magnitude of tear variable I at the base point, by which its perturbation
// and its upper step limit are measured: |XB(I)|, except for a variable at
// zero.  A variable is at zero when it is 0 or smaller than its tolerance;
// the tolerance is absolute, or relative to the variable's change at the
// base point (as the tolerance rule takes it for a variable at 0).  Such a
// variable is measured by the larger of its tolerance and its change, so
// that it can be perturbed and can move; both come in the variable's own
// units, so the rule does not depend on the units of the flows.  With
// neither (a zero tolerance and no change), or with a change that is not
// finite, it stays at |XB(I)|.
double NewtonPhase::tear_magnitude(IWORD i) const {
  const double xb = std::fabs(w.xb(i));
  const double change = std::fabs(w.tolv(i) > rtiny ? w.fb(i) * w.tolv(i) : w.fb(i));
  const double t = c_.tols(i);
  const double tol = t >= 0.0 ? t : std::fabs(t * change);
  if (xb != 0.0 && !(xb < tol)) return xb;
  const double mag = std::fmax(xb, std::fmax(tol, change));
  return std::isfinite(mag) ? mag : xb;
}

// Perturbs variable M: a tear variable relatively to its magnitude, a
// bounded variable by a fraction of its range, away from the upper bound
// when it would pass it.
void NewtonPhase::perturb(IWORD m) {
  if (m <= nt) {
    double mag = tear_magnitude(m);
    // A variable at 0 without tolerance or change (a component absent from
    // the stream) is perturbed by the size of the stream, the largest
    // magnitude of the tear variables, rather than by the absolute RTINY.
    if (mag == 0.0) {
      for (IWORD i = 1; i <= nt; ++i) mag = std::fmax(mag, tear_magnitude(i));
      if (!std::isfinite(mag)) mag = 0.0;
    }
    // Away from zero the magnitude is |X(M)|: the relative perturbation.
    // At zero the perturbation goes upward, away from a lower bound at 0.
    double y = mag == std::fabs(x(m)) ? ropt(1) * x(m) + x(m) : std::fabs(ropt(1)) * mag + x(m);
    if (std::fabs(y) < rtiny) y = rtiny;
    x(m) = y;
  } else {
    iwk(kWkBoundedColumns) = plus_one(iwk(kWkBoundedColumns));
    const IWORD j = m - nt;
    const double range = w.xhs(m) - w.xls(m);
    const double f = ropt(14 + j);
    double p;
    if (f >= rmis) {
      p = kDefaultPerturbation * range;
    } else {
      p = f * range;
      if (std::fabs(p) >= 0.5 * range) {
        newton_msg_step_size(c_.opt, p, range);
        p = kDefaultPerturbation * range;
      }
    }
    const double y = x(m) + p;
    x(m) = y <= w.xhs(m) ? y : y - 2.0 * p;
  }
}

// The bounded Newton step from the base point and the factors that start
// its line search.
NewtonPhase::Go NewtonPhase::newton_step() {
  iwk(kWkIterations) = plus_one(iwk(kWkIterations));  // the counts of the run stop at the top
  iwk(kWkColumn) = 0;
  iwk(kWkBoundedColumns) = 0;
  iwk(kWkSearchTrials) = 0;
  if (level >= opt_k::kPrintIterations) {
    write_empty(unit);
    Rec r;
    r.X(10).A("NEWTON ITERATION NUMBER ").I(iwk(kWkIterations), 4);
    write_rec(unit, r);
  }
  // Upper limits of the tear variables from the base point of this step.
  for (IWORD i = 1; i <= nt; ++i) w.xhs(i) = tear_magnitude(i) * ropt(2);
  const IWORD nn = n * n;
  const IWORD mode = 0;
  double dwt = 0.0;  // not referenced with MODE = 0
  IWORD nfree = 0;
  ORVK_NEWTDX(&n, w.xb.p, w.fb.p, w.dxs.p, w.xls.p, w.xhs.p, w.dlo.p, w.dhi.p, c_.rwk, c_.qwk,
              c_.qwk + nn, c_.iperm, &nfree, c_.qwk + nn + n, &mode, &dwt);
  // A Jacobian with entries that are not finite (a residual that overflowed
  // at a perturbed point) gives a step that is not a number, and every
  // trial point along it would be one.  Such a step is no step: the zero
  // step with nothing free, as ORVK_NEWTDX gives for a gradient that is not
  // a number.
  bool finite_step = true;
  for (IWORD i = 1; i <= n; ++i) finite_step = finite_step && std::isfinite(w.dxs(i));
  if (!finite_step) {
    const Vec1<IWORD> iperm(c_.iperm, n);
    for (IWORD i = 1; i <= n; ++i) {
      w.dxs(i) = 0.0;
      iperm(i) = i;
    }
    nfree = 0;
  }
  *c_.kaccel = ORVK_NEWTON_NEW_ITERATE;
  iwk(kWkFree) = nfree;
  if (level >= opt_k::kPrintDetail) {
    write_empty(unit);
    Rec r;
    r.X(10).A("NUMBER OF FREE VARIABLES ").I(nfree, 4);
    write_rec(unit, r);
  }

  if (stopped_small_step(nfree)) return Go::Return;

  if (level >= opt_k::kPrintIterations) {
    newton_vector(w.xb.p, n, "SCALED X");
    newton_vector(w.fb.p, n, "F/TOL");
    newton_vector(w.dxs.p, n, "SCALED DX");
  }

  step_factors();
  iwk(kWkSearchMode) = ORVK_NEWTQX_START;
  return Go::Search;
}

// Root-mean-square of the step measured relatively: a tear variable's step
// divided by its magnitude, a bounded variable's step as it is (the
// variable is already divided by its bound magnitude).  A tear variable
// without magnitude that moves makes the step large.
double NewtonPhase::relative_step_rms() const {
  return rms_of(n, [&](IWORD i) {
    const double d = w.dxs(i);
    if (i > nt || d == 0.0) return d;
    const double mag = tear_magnitude(i);
    return mag > 0.0 ? d / mag : HUGE_VAL;
  });
}

// Root-mean-square of the scaled residual that the linear model predicts at
// the end of the step, FB + AJAC*DXS (variables that do not move add
// nothing, whatever their column).
double NewtonPhase::predicted_rms() const {
  return rms_of(n, [&](IWORD k) {
    double r = w.fb(k);
    for (IWORD c = 1; c <= n; ++c) {
      if (w.dxs(c) != 0.0) r += w.ajac(k, c) * w.dxs(c);
    }
    return r;
  });
}

// A step too small to matter while variables are held at bounds ends the
// run at the base point (ORVK_NEWTON_STEP_TOO_SMALL); true when it did.  With bounded
// variables not all of which are free, the test takes the step as it is.
// Otherwise (tear variables only, or only tear variables held at zero) the
// run can make no progress when the step is small relative to the
// variables and its linear model promises no decrease that the line search
// would take at once (below RATIO times the base point's value); without
// this test it would search along that step until the iteration limit.  A
// run whose held variables are converged (a component absent from the
// loop) still has the decrease of the others before it and goes on.
bool NewtonPhase::stopped_small_step(IWORD nfree) {
  if (nfree == n) return false;
  IWORD held = 0;
  for (IWORD i = 1; i <= nt; ++i) {
    if (w.xls(i) == 0.0 && x(i) < rtiny && w.dxs(i) < rtiny) ++held;
  }
  double rmsstep;
  if (nb != 0 && (nt == 0 || nfree + held < n)) {
    double sum = 0.0;
    for (IWORD i = 1; i <= n; ++i) sum += w.dxs(i) * w.dxs(i);
    rmsstep = std::sqrt(sum / static_cast<double>(n));
  } else {
    rmsstep = relative_step_rms();
    if (rmsstep < ropt(6)) {
      const double base = rms_of(n, [&](IWORD k) { return w.fb(k); });
      if (predicted_rms() < ratio * base) return false;
    }
  }
  if (!(rmsstep < ropt(6))) return false;
  newton_msg_small_step(c_.opt, rmsstep, ropt(6));
  for (IWORD i = 1; i <= n; ++i) {
    c_.dxold(i) = w.tolv(i) > rtiny ? w.fb(i) * w.tolv(i) : w.fb(i);
    x(i) = w.xb(i);
  }
  *c_.kstep = ORVK_NEWTON_STEP_TOO_SMALL;
  *c_.kaccel = ORVK_NEWTON_PERTURBED;
  state_ = 0;
  return true;
}

// Step factors: the first trial respects every limit; an extension goes no
// further than ROPT(8) and the distance to the limits.
void NewtonPhase::step_factors() {
  double lim = 1.0, mlim = ropt(8);
  for (IWORD i = 1; i <= n; ++i) {
    const double d = w.dxs(i);
    if (std::fabs(d) <= rtiny) continue;
    if (d < 0.0) {
      mlim = std::min(mlim, (w.xls(i) - w.xb(i)) / d);
    } else {
      mlim = std::min(mlim, (w.xhs(i) - w.xb(i)) / d);
    }
  }
  for (IWORD i = nt + 1; i <= n; ++i) {
    const double d = w.dxs(i);
    if (std::fabs(d) <= rtiny) continue;
    double width = w.xhs(i) - w.xls(i);
    const double f = ropt(nb + 14 + (i - nt));
    if (f < rmis) width *= f;
    lim = std::min(lim, width / std::fabs(d));
  }
  *w.step0 = std::min(lim, mlim);
  *w.smax = *w.step0 < 1.0 ? *w.step0 : mlim;
}

// One pass of the line search with the residual of the point just
// evaluated.
NewtonPhase::Go NewtonPhase::search() {
  const IWORD iforce = n - iwk(kWkFree);
  IWORD iacc = 0;
  ORVK_NEWTQX(&n, &iwk(kWkSearchMode), &iwk(kWkSearchPoint), w.xb.p, w.fb.p, w.dxs.p, w.step0,
              w.smax, x.p, dx.p, &tolabs, &tolrel, w.rms0, &rms, w.step, w.wsearch, &ratio, &iacc,
              &iforce);
  *c_.kaccel = ORVK_NEWTON_NEW_ITERATE;
  if (level >= opt_k::kPrintIterations) search_report();

  if (iwk(kWkSearchMode) == ORVK_NEWTQX_DONE) return search_ended();

  state_ = 0;
  if (iwk(kWkSearchTrials) < iopt(4)) {
    iwk(kWkSearchTrials) = iwk(kWkSearchTrials) + 1;
    return Go::Return;
  }
  return search_exhausted();
}

void NewtonPhase::search_report() const {
  Rec r;
  if (iwk(kWkSearchTrials) == 0) {
    r.X(10).A("NEWTON LINE SEARCH BASE POINT.  RMS ERROR = ").G(*w.rms0, 13, 5);
  } else {
    r.X(10).A("NEWTON LINE SEARCH POINT ").I(iwk(kWkSearchTrials), 4);
    r.A(" RMS ERROR = ").G(rms, 13, 5);
  }
  r.A(" STEP = ").G(*w.step, 13, 5);
  print_framed(unit, r);
  if (iwk(kWkSearchMode) == ORVK_NEWTQX_DONE) {
    write_empty(unit);
    r.clear();
    r.X(10).A("NEWTON LINE SEARCH CONVERGED WITH STEP = ").G(*w.step, 13, 5);
    write_rec(unit, r);
    r.clear();
    r.X(10).A("BASE POINT RMS ERROR = ").G(*w.rms0, 13, 5).A(" FINAL RMS ERROR = ");
    r.G(rms, 13, 5);
    write_rec(unit, r);
    write_empty(unit);
  }
}

// The search ended at the point in X with its residual in DX: a further
// step on the same Jacobian while the residual falls fast enough (or the
// count allows), else a new Jacobian; either ends at the iteration limit.
NewtonPhase::Go NewtonPhase::search_ended() {
  const bool by_count = iopt(9) != 0 && iopt(5) != host::imisval();
  const bool keep = by_count ? iwk(kWkJacobianSteps) < iopt(5) : rms < ropt(9) * *w.rms0;
  if (keep) {
    iwk(kWkJacobianSteps) = plus_one(iwk(kWkJacobianSteps));
    for (IWORD i = 1; i <= n; ++i) {
      w.xb(i) = x(i);
      w.fb(i) = dx(i);
    }
    state_ = 3;
    if (iwk(kWkIterations) < iopt(3)) return Go::Step;
  } else {
    iwk(kWkJacobianSteps) = 0;
    state_ = 1;
    if (iwk(kWkIterations) < iopt(3)) return Go::Base;
  }
  newton_msg_not_converged(c_.opt, iopt(3));
  *c_.kstep = ORVK_NEWTON_LIMIT;
  return Go::Return;
}

// The search used up its trial points.  X already holds the next,
// unevaluated trial point: go back to the point just evaluated, the one
// that DX belongs to, and go on with a fresh Jacobian or stop (ORVK_NEWTON_SEARCH_FAILED).
NewtonPhase::Go NewtonPhase::search_exhausted() {
  iwk(kWkSearchTrials) = plus_one(iwk(kWkSearchTrials));
  iwk(kWkFailedSearches) = plus_one(iwk(kWkFailedSearches));
  const bool go_on = iwk(kWkJacobianSteps) != 0 || iwk(kWkFailedSearches) < iopt(6);
  newton_msg_search_failed(c_.opt, iopt(4), go_on);
  iwk(kWkSearchMode) = ORVK_NEWTQX_START;
  for (IWORD i = 1; i <= nt; ++i) x(i) = c_.xold(i);
  for (IWORD i = nt + 1; i <= n; ++i) x(i) = c_.xold(i) / w.bsc(i);
  if (go_on) {
    // The next Jacobian is a fresh one: its steps count from zero.
    iwk(kWkJacobianSteps) = 0;
    return Go::Base;
  }
  *c_.kstep = ORVK_NEWTON_SEARCH_FAILED;
  *c_.kaccel = ORVK_NEWTON_PERTURBED;
  x_as_given = true;
  return Go::Return;
}

// Back to the caller's units; DX exactly as given (or, with ORVK_NEWTON_STEP_TOO_SMALL,
// the base point's change, already in DXOLD).
void NewtonPhase::scale_out() {
  for (IWORD i = nt + 1; i <= n; ++i) {
    if (x_as_given) {
      x(i) = c_.xold(i);
      continue;
    }
    // A scaled point on or near a scaled bound can land one unit past the
    // caller's bound: the step to the bound (XB + (XLS - XB)) and the product
    // with the scale both round.  A variable that lay beyond a bound on
    // entry is not pulled onto that bound.
    double v = x(i) * w.bsc(i);
    if (v < c_.xlow(i) && !(c_.xold(i) < c_.xlow(i))) v = c_.xlow(i);
    if (v > c_.xhigh(i) && !(c_.xold(i) > c_.xhigh(i))) v = c_.xhigh(i);
    x(i) = v;
  }
  for (IWORD i = 1; i <= n; ++i) dx(i) = c_.dxold(i);
}

}  // namespace

void NEWTPH(const NewtonCall& c, IWORD& state) {
  NewtonPhase phase(c, state);
  phase.run();
}

}  // namespace orvika
