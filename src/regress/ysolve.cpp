// ORVK_YSOLVE: bounded Marquardt least-squares fit by reverse communication.
//
// Reference: D. W. Marquardt, An algorithm for least-squares estimation of
// nonlinear parameters, J. SIAM 11 (1963) 431-441.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "frame/views.hpp"
#include "orvika/regress.h"
#include "regress/constants.hpp"
#include "regress/regress.hpp"

namespace {

// The words of the control and statistics arrays (orvika/regress.h
// documents what a caller sees of them); each is read and written through
// its name only.
//
// ICTL(26): the request code, kind and status, and the state of the phase
// under way (words 5, 6, 20, 21, 23 and 24 are not used).
constexpr int kCode = 1,        // request code (ORVK_YSOLVE_START ...)
    kKind = 2,                  // kind of the request (kKindColumn ...)
    kStatus = 3,                // status (ORVK_YSOLVE_CONVERGED ...)
    kCol = 4,                   // the parameter of a column request
    kGradCol = 7,               // N+1, the column of the gradient (ANORM), the solution (ASYS)
    kStepCol = 8,               // N+2, the column of the scales (ANORM), the step (ASYS)
    kOffTrial = 9,              // offset in WORK of the trial point, N*M
    kOffTyp = 10,               // offset of the typical magnitudes, N*M + N
    kOffY = 11,                 // offset of the saved model values, N*M + 2N
    kParam = 12,                // the parameter whose column is under way
    kFine = 13,                 // 1: second-order differences are on
    kConfirm = 14,              // 1: the Jacobian under way confirms a convergence
    kSide = 15,                 // evaluation (1, 2) of the difference under way
    kRetreats = 16,             // halvings of the iteration's steps after values not finite
    kTrials = 17,               // trial of the iteration: 2 the first, 3 a later (1 at the start)
    kOneSided = 18,             // 1: the fine difference is one-sided
    kExactStart = 19,           // 1: the Jacobian under way judges a start that fits exactly
    kColOff = 22,               // offset in WORK of the column under way, (j-1)*M
    kHaveJac = 25,              // 1: a Jacobian has been formed
    kCosSign = 26;              // 1: the gradient and the last step point apart
// ICTL(kSide): no difference evaluation under way, the first, the second.
constexpr int kSideNone = 0, kSideFirst = 1, kSideSecond = 2;
// ICTL(kTrials): before the first iteration, the first trial of an
// iteration, a later trial.
constexpr int kTrialsStart = 1, kTrialFirst = 2, kTrialLater = 3;
// RCTL(16): the caller's options (1-5, 0 for the defaults), the options in
// use (6-9), and the state of the last trial (10-16).
enum class Rctl : int {
  kNuIn = 1,      // nu asked for, the factor of the lambda steps
  kLambdaIn = 2,  // starting lambda asked for
  kTauIn = 3,     // tau asked for, the factor of the floor of the step tests
  kEpsIn = 4,     // eps asked for, the tolerance of the relative steps
  kPhiminIn = 5,  // phimin asked for: below it an iteration keeps the Jacobian
  kNu = 6,        // nu in use
  kTau = 7,       // tau in use
  kEps = 8,       // eps in use
  kPhimin = 9,    // phimin in use
  kGradSq = 10,   // |J'r|^2 at the accepted point (r = YMEAS - YCALC)
  kLambda = 11,   // lambda of the last trial
  kStepSq = 12,   // |d|^2 of the last trial's step d (before the bounds clip it)
  kGradStep = 13, // (J'r)'d of that step
  kCosAbs = 14,   // |cos| of the angle between the scaled gradient and step
  kS = 15,        // S of the last values evaluated
  kDiffStep = 16  // the difference step of the column under way
};
// STAT(6): the statistics of the fit.
enum class Stat : int {
  kS = 1,         // S at the accepted point
  kAngle = 2,     // angle between the scaled gradient and step, degrees
  kCalls = 3,     // calls, refused ones included
  kEvals = 4,     // 1 + the sets of values evaluated, the start's included
  kColumns = 5,   // derivative columns from the caller
  kLambda = 6     // lambda carried into the next iteration
};
// The kinds of request in ICTL(kKind): a derivative column, model values,
// nothing to compute.
constexpr IWORD kKindColumn = 1, kKindValues = 0, kKindNone = -1;
using namespace orvika::ysolve_tol;
// Rounding of S: each residual carries a few units of the precision of its
// measured and model values (kRoundUlps of them in all, as in the engines).
using orvika::kRoundUlps;
// A stationary point counts as a limit at infinity, and a parameter of too
// little effect as saturation, by the engines' thresholds.
using orvika::kRunaway;
using orvika::Mat1;
using orvika::Vec1;

// The partition of WORK, real(N*M + 2N + M): the Jacobian (M,N) at its head,
// then the trial point (N), the typical magnitudes (N) and the saved model
// values (M), at these offsets (kept in ICTL words kOffTrial, kOffTyp and
// kOffY).  Counts whose offsets lie beyond the IWORD range (no such arrays
// exist) leave the partition unsized, its offsets 0.
struct WorkPartition {
  IWORD trial = 0, typ = 0, ysave = 0;
  bool sized = false;
  WorkPartition(IWORD n, IWORD m) {
    IWORD t = 0, p = 0, y = 0;
    sized = !__builtin_mul_overflow(n, m, &t) && !__builtin_add_overflow(t, n, &p) &&
            !__builtin_add_overflow(p, n, &y);
    if (!sized) return;
    trial = t;
    typ = p;
    ysave = y;
  }
};

struct Ys {
  IWORD n, m;
  IWORD* ictl;
  double* rctl;
  Vec1<double> x;
  Vec1<const double> pmode, xup, xlow, ymeas;
  Vec1<double> ycalc;
  Vec1<const double> dydx;
  double* stat;
  double* work;
  double* anorm;
  double* asys;
  // The Jacobian (M,N) at the head of WORK; the normal matrix with gradient
  // and scales, and the damped system with step (N,N+2).
  Mat1<double> jac{work, m}, A{anorm, n}, B{asys, n};
  const WorkPartition part{n, m};

  // The control and statistics words, and the partition of WORK after the
  // Jacobian: the trial point, the typical magnitudes and the saved values.
  IWORD& ic(int w) { return Vec1<IWORD>(ictl)(w); }
  double& rc(Rctl w) { return Vec1<double>(rctl)(static_cast<int>(w)); }
  double& st(Stat w) { return Vec1<double>(stat)(static_cast<int>(w)); }
  double& trial(IWORD j) { return Vec1<double>(work + part.trial)(j); }
  double& typ(IWORD j) { return Vec1<double>(work + part.typ)(j); }
  double& ysave(IWORD i) { return Vec1<double>(work + part.ysave)(i); }
  double& xacc(IWORD j) { return x(n + j); }
  bool active(IWORD j) const { return pmode(j) != 0; }  // NaN counts as differenced
  bool differenced(IWORD j) const { return !(pmode(j) <= 0); }
  // Varied and free to move: a parameter whose bounds leave it no room is
  // held, not undetermined, whatever its column.
  bool movable(IWORD j) const { return active(j) && xlow(j) < xup(j); }
  // Magnitude of parameter j at the start, |X0(j)| (kept as the typical
  // magnitude |X0(j)| + 0.01).
  double start_mag(IWORD j) { return std::max(0.0, typ(j) - orvika::kTypicalOffset); }
  // The floor of the relative step tests of parameter j, in its units, for
  // a parameter on its way to 0 (where a step relative to |x| alone never
  // becomes small): tau |X0(j)| (tau itself for a parameter started at 0,
  // whose units nothing tells), but at most the magnitude at which the
  // parameter's effect on the values, its column's norm times it (by the
  // last Jacobian), is kZeroEffect of the root of SIZE.  The start alone
  // says nothing once the parameter has moved orders of magnitude below it
  // (Nelson's b2 ends at 5.6e-9 from a start at 1e-4, where tau |X0| would
  // admit steps of 2e-4 of it): a parameter whose effect is well above that
  // level is judged relative to itself.
  double tau_of(IWORD j, double size) {
    const double x0 = start_mag(j);
    const double floor = x0 > 0 ? rc(Rctl::kTau) * x0 : rc(Rctl::kTau);
    double c = 0;
    for (IWORD i = 1; i <= m; ++i) c += jac(i, j) * jac(i, j);
    const double zero = kZeroEffect * std::sqrt(size / c);
    return zero < floor ? zero : floor;  // NaN (no column, no size): the floor
  }
  // Size of the values at the accepted point: sum of YMEAS^2 + YCALC^2.
  double value_size() {
    double size = 0;
    for (IWORD i = 1; i <= m; ++i) size += ymeas(i) * ymeas(i) + ycalc(m + i) * ycalc(m + i);
    return size;
  }
  // True when parameter j, whose column has the squared norm D, has an
  // effect on the values: D times the square of the larger of its magnitude
  // and its start's above kNoEffect of SIZE (any D > 0 where both are 0 and
  // nothing gives its units), and D finite.  Relative, so that no unit of
  // the values or of the parameter decides.
  bool has_effect(IWORD j, double d, double size) {
    if (!(d > 0) || !std::isfinite(d)) return false;
    const double mag = std::max(std::fabs(xacc(j)), start_mag(j));
    if (mag == 0 || !(size > 0)) return true;
    return d * mag * mag > kNoEffect * size;
  }
  // Rounding level of S at the accepted point (see kRoundUlps).
  double rounding_of_s() {
    double r = 0;
    for (IWORD i = 1; i <= m; ++i)
      r += std::fabs(ycalc(m + i) - ymeas(i)) * (std::fabs(ymeas(i)) + std::fabs(ycalc(m + i)));
    return kRoundUlps * DBL_EPSILON * r;
  }
  // A parameter on a bound whose gradient G points out of the box: the
  // step leaves it where it is, as a fixed parameter.
  bool pinned(IWORD j, double g) {
    return active(j) && ((g > 0 && xacc(j) >= xup(j)) || (g < 0 && xacc(j) <= xlow(j)));
  }

  void set_return(IWORD code, IWORD status) {
    ic(kCode) = code;
    const bool values = code == ORVK_YSOLVE_REQ_VALUES || code == ORVK_YSOLVE_REQ_VALUES2;
    ic(kKind) = code == ORVK_YSOLVE_REQ_COLUMN ? kKindColumn : values ? kKindValues : kKindNone;
    ic(kStatus) = status;
  }
  double evaluate() {
    double s = 0, size = 0;
    for (IWORD i = 1; i <= m; ++i) {
      ysave(i) = ycalc(i);
      const double r = ycalc(i) - ymeas(i);
      s += r * r;
      size += ymeas(i) * ymeas(i);
    }
    rc(Rctl::kS) = s;
    st(Stat::kEvals) += 1;
    exact_ = orvika::exact_fit(s, size);
    return s;
  }
  // True when the last evaluated values fit the measurements to rounding,
  // relative to the measured values (orvika::exact_fit).
  bool exact_ = false;
  // Smallest |pivot| of the last elimination.
  double min_pivot_ = 0;
  // Installs the trial point and its model values as the accepted point.
  void accept(double s, double lambda) {
    for (IWORD j = 1; j <= n; ++j) x(j) = xacc(j) = trial(j);
    for (IWORD i = 1; i <= m; ++i) ycalc(i) = ycalc(m + i) = ysave(i);
    st(Stat::kS) = s;
    st(Stat::kLambda) = lambda;
  }
  void start();
  void start_evaluation();
  void end_exact();
  void jacobian_from(IWORD j0);
  bool difference_step(IWORD j);
  void difference_values(IWORD j);
  void form_normal();
  void normal_equations();
  bool eliminate(double lambda);
  void trial_step(double lambda);
  bool stationary();
  bool ran_off(double limit);
  // Verdict of the first-order test at the accepted point.
  enum class Verdict { kFit, kUndetermined, kNotStationary, kNoFit };
  Verdict judge();
  bool mark_undetermined();
  void end_judged();
  void finish(Verdict v);
  void decide();
  double next_lambda(double actual, double lambda);
};

// The start call: the statistics and the state words set, the options in
// use taken, and the fit begun unless there is nothing to vary or too few
// values.
void Ys::start() {
  st(Stat::kS) = st(Stat::kAngle) = st(Stat::kCalls) = 0;
  st(Stat::kEvals) = 1;
  st(Stat::kColumns) = 0;
  for (IWORD j = 1; j <= n; ++j) xacc(j) = x(j);
  for (IWORD i = 1; i <= m; ++i) ycalc(m + i) = ycalc(i);
  const double nu = rc(Rctl::kNuIn) > 1 ? rc(Rctl::kNuIn) : kDefaultNu;
  const double lam = rc(Rctl::kLambdaIn) > 0 ? rc(Rctl::kLambdaIn) : kDefaultLambda;
  const double tau = rc(Rctl::kTauIn) > 0 ? rc(Rctl::kTauIn) : kDefaultTau;
  const double eps = rc(Rctl::kEpsIn) > 0 ? rc(Rctl::kEpsIn) : kDefaultEps;
  const double phimin = rc(Rctl::kPhiminIn) > 0 ? rc(Rctl::kPhiminIn) : 0.0;
  rc(Rctl::kNu) = nu;
  rc(Rctl::kTau) = tau;
  rc(Rctl::kEps) = eps;
  rc(Rctl::kPhimin) = phimin;
  st(Stat::kLambda) = lam;
  ic(kGradCol) = n + 1;
  ic(kStepCol) = n + 2;
  ic(kOffTrial) = part.trial;
  ic(kOffTyp) = part.typ;
  ic(kOffY) = part.ysave;
  ic(kTrials) = kTrialsStart;
  ic(kHaveJac) = 0;
  ic(kParam) = 0;
  ic(kFine) = 0;
  ic(kConfirm) = 0;
  ic(kSide) = kSideNone;
  ic(kOneSided) = 0;
  ic(kRetreats) = 0;
  ic(kExactStart) = 0;
  IWORD nvar = 0;
  for (IWORD j = 1; j <= n; ++j)
    if (active(j)) ++nvar;
  if (n <= 0 || nvar == 0) {
    set_return(ORVK_YSOLVE_DONE, ORVK_YSOLVE_NOTHING);
  } else if (nvar > m) {
    set_return(ORVK_YSOLVE_DONE, ORVK_YSOLVE_TOO_FEW);
  } else {
    start_evaluation();
  }
}

void Ys::start_evaluation() {
  for (IWORD j = 1; j <= n; ++j) {
    trial(j) = x(j);
    typ(j) = std::fabs(x(j)) + orvika::kTypicalOffset;
  }
  const double s = evaluate();
  if (exact_) {
    // Values that fit to rounding end the fit, but they say nothing of a
    // parameter that has no effect on them: the Jacobian at the start tells,
    // as it does at the other ends.
    accept(s, st(Stat::kLambda));
    ic(kStatus) = n;
    ic(kExactStart) = 1;
    return jacobian_from(1);
  }
  st(Stat::kS) = s;
  set_return(ORVK_YSOLVE_REQ_AGAIN, n);
}

// Ends a fit whose values fit to rounding: converged, or undetermined where
// some parameter free to move has no effect on them by the last Jacobian.
void Ys::end_exact() {
  const bool none = ic(kHaveJac) == 1 && mark_undetermined();
  set_return(ORVK_YSOLVE_DONE, none ? ORVK_YSOLVE_UNDETERMINED : ORVK_YSOLVE_CONVERGED);
}

void Ys::jacobian_from(IWORD j0) {
  for (IWORD j = j0; j <= n; ++j) {
    const double pm = pmode(j);
    if (pm == 0) continue;
    ic(kParam) = j;
    ic(kColOff) = (j - 1) * m;
    if (pm < 0) {
      ic(kCol) = j;
      set_return(ORVK_YSOLVE_REQ_COLUMN, ic(kStatus));
      return;
    }
    if (difference_step(j)) return;
    for (IWORD i = 1; i <= m; ++i) jac(i, j) = 0;  // a parameter pinned by equal bounds
  }
  ic(kHaveJac) = 1;
  if (ic(kExactStart) != 0) return end_exact();
  if (ic(kConfirm) == 0) return normal_equations();
  // The Jacobian that confirms a convergence: judged again with it; where
  // the test fails the iterations go on from the accepted point with it.
  ic(kConfirm) = 0;
  form_normal();
  const Verdict v = judge();
  if (v != Verdict::kNotStationary) return finish(v);
  // The damping that the crude columns ran up (to the lambda limit, where
  // no step along them lowered S) says nothing about the new ones: at most
  // the starting lambda.
  const double lam0 = rc(Rctl::kLambdaIn) > 0 ? rc(Rctl::kLambdaIn) : kDefaultLambda;
  st(Stat::kLambda) = std::min(st(Stat::kLambda), lam0);
  ic(kTrials) = kTrialFirst;
  ic(kRetreats) = 0;
  trial_step(st(Stat::kLambda) / rc(Rctl::kNu));
}

// Sets the point for the (first) difference evaluation of parameter J's
// column at the accepted point and asks for its values; false when the
// bounds leave the parameter no room (no column).  Forward differences of
// relative step 0.001 max(|x|, |X0|) (1e-5 where both are 0); once the fine
// differences are on (kFine), second-order ones of relative step kFineRel:
// central where the box allows, else one-sided through x + h and x + 2h.
bool Ys::difference_step(IWORD j) {
  for (IWORD l = 1; l <= n; ++l) trial(l) = xacc(l);
  const double xj = trial(j);
  // Relative to the parameter (or its start), and to 0.01 only for a
  // parameter at 0 that started at 0.
  const double hm = std::max(start_mag(j), std::fabs(xj));
  const bool fine = ic(kFine) != 0;
  double h = (fine ? kFineRel : kCoarseRel) * (hm > 0 ? hm : orvika::kTypicalOffset);
  const double up = xup(j) - xj, down = xj - xlow(j);
  ic(kOneSided) = 0;
  if (fine) {
    // Central needs h on both sides; one-sided 2h on one.
    if (up >= h && down >= h) {
      // central
    } else if (up >= 2 * h) {
      ic(kOneSided) = 1;
    } else if (down >= 2 * h) {
      ic(kOneSided) = 1;
      h = -h;
    } else {
      ic(kOneSided) = 1;
      h = up >= down ? up / 2 : -down / 2;
    }
  } else if (up >= h) {
    // forward step fits below the upper bound
  } else if (down >= h) {
    h = -h;
  } else {
    // The box is narrower than the step: take the larger room, so the
    // perturbed point stays inside the bounds.
    h = up >= down ? up : -down;
  }
  if (h == 0) return false;
  // A step to the room left before a bound (xup - xj or xj - xlow, each
  // rounded) can round past that bound; the perturbed point stays in the box.
  trial(j) = std::max(xlow(j), std::min(xup(j), xj + h));
  for (IWORD l = 1; l <= n; ++l) x(l) = trial(l);
  rc(Rctl::kDiffStep) = h;
  ic(kSide) = kSideFirst;
  set_return(ORVK_YSOLVE_REQ_VALUES, ic(kStatus));
  return true;
}

// The values of a difference evaluation of parameter J are in YCALC(1..M):
// its column (forward quotient, or the second-order one after the second
// evaluation; the first values wait in the column meanwhile), or the
// request of the second evaluation.
void Ys::difference_values(IWORD j) {
  const double h = rc(Rctl::kDiffStep);
  if (ic(kFine) == 0) {
    for (IWORD i = 1; i <= m; ++i) jac(i, j) = (ycalc(i) - ycalc(m + i)) / h;
    return jacobian_from(j + 1);
  }
  if (ic(kSide) == kSideFirst) {
    for (IWORD i = 1; i <= m; ++i) jac(i, j) = ycalc(i);
    const double b = ic(kOneSided) != 0 ? 2 * h : -h;
    trial(j) = std::max(xlow(j), std::min(xup(j), xacc(j) + b));
    for (IWORD l = 1; l <= n; ++l) x(l) = trial(l);
    ic(kSide) = kSideSecond;
    set_return(ORVK_YSOLVE_REQ_VALUES, ic(kStatus));
    return;
  }
  // The parabola through the values at 0, a = h and b (-h or 2h): its slope
  // at 0, ((ya - y0) b^2 - (yb - y0) a^2) / (a b (b - a)).
  const double a = h, b = ic(kOneSided) != 0 ? 2 * h : -h;
  for (IWORD i = 1; i <= m; ++i) {
    const double y0 = ycalc(m + i), da = jac(i, j) - y0, db = ycalc(i) - y0;
    jac(i, j) = (da * b * b - db * a * a) / (a * b * (b - a));
  }
  jacobian_from(j + 1);
}

// The scaled normal equations A* d* = g* of the last Jacobian at the
// accepted point (columns N+1 and N+2 of ANORM: g* and the scales).
void Ys::form_normal() {
  const IWORD g = ic(kGradCol), sc = ic(kStepCol);
  double gg = 0;
  const double size = value_size();
  for (IWORD j = 1; j <= n; ++j) {
    A(j, g) = 0;
    for (IWORD l = 1; l <= n; ++l) A(j, l) = 0;
    if (active(j)) {
      double s = 0;
      for (IWORD i = 1; i <= m; ++i) s += (ymeas(i) - ycalc(m + i)) * jac(i, j);
      A(j, g) = s;
      for (IWORD l = 1; l <= n; ++l) {
        if (!active(l)) continue;  // a fixed parameter's column is never formed
        double t = 0;
        for (IWORD i = 1; i <= m; ++i) t += jac(i, j) * jac(i, l);
        A(j, l) = t;
      }
    }
    if (!active(j) || !has_effect(j, A(j, j), size)) {
      for (IWORD l = 1; l <= n; ++l) A(j, l) = 0;
      A(j, g) = 0;
      A(j, j) = 1;
    }
    gg += A(j, g) * A(j, g);
  }
  rc(Rctl::kGradSq) = gg;
  for (IWORD j = 1; j <= n; ++j) A(j, sc) = std::sqrt(A(j, j));
  for (IWORD j = 1; j <= n; ++j) {
    A(j, g) /= A(j, sc);
    for (IWORD l = 1; l <= n; ++l) A(j, l) /= A(j, sc) * A(l, sc);
  }
}

void Ys::normal_equations() {
  form_normal();
  trial_step(st(Stat::kLambda) / rc(Rctl::kNu));
}

// Solves (A* + LAMBDA I) d = right-hand side (column N+1 of ASYS, set by
// the caller), with the rows of pinned parameters made unit rows, by
// Gauss-Jordan elimination without row exchanges; the solution replaces the
// right-hand side.  False on a zero pivot.
bool Ys::eliminate(double lambda) {
  const IWORD g = ic(kGradCol);
  for (IWORD l = 1; l <= n; ++l)
    for (IWORD j = 1; j <= n; ++j) B(j, l) = A(j, l);
  // The step of a pinned parameter is 0 (unit row, zero right-hand side,
  // no coupling), so the others move as in the fit with it fixed: the
  // clipped full step would otherwise bend the free ones away from it.
  for (IWORD j = 1; j <= n; ++j) {
    if (!pinned(j, B(j, g))) continue;
    for (IWORD l = 1; l <= n; ++l) B(j, l) = B(l, j) = 0;
    B(j, j) = 1;
    B(j, g) = 0;
  }
  for (IWORD j = 1; j <= n; ++j) B(j, j) += lambda;
  min_pivot_ = HUGE_VAL;
  for (IWORD k = 1; k <= n; ++k) {
    const double piv = B(k, k);
    min_pivot_ = std::min(min_pivot_, std::fabs(piv));
    if (piv == 0 || std::isnan(piv)) return false;
    for (IWORD l = k + 1; l <= n + 1; ++l) B(k, l) /= piv;
    for (IWORD i = 1; i <= n; ++i) {
      if (i == k) continue;
      const double f = B(i, k);
      if (f == 0) continue;
      for (IWORD l = k + 1; l <= n + 1; ++l) B(i, l) -= f * B(k, l);
    }
  }
  return true;
}

void Ys::trial_step(double lambda) {
  const IWORD g = ic(kGradCol), sc = ic(kStepCol);
  rc(Rctl::kLambda) = lambda;
  for (IWORD j = 1; j <= n; ++j) B(j, g) = A(j, g);
  if (!eliminate(lambda)) {
    ic(kKind) = kKindNone;
    ic(kStatus) = ORVK_YSOLVE_ZERO_PIVOT;
    return;
  }
  // After trials whose values were not finite the step is cut by half for
  // each (a retreat towards the accepted point, along the step).
  const double reach = std::ldexp(1.0, -static_cast<int>(ic(kRetreats)));
  double gd = 0, dd = 0, gs = 0, ds = 0;
  for (IWORD j = 1; j <= n; ++j) {
    const double delta = reach * B(j, g) / A(j, sc);
    const double xt = std::max(xlow(j), std::min(xup(j), xacc(j) + delta));
    trial(j) = xt;
    B(j, sc) = xt - xacc(j);
    gd += A(j, g) * delta * A(j, sc);
    dd += delta * delta;
    gs += A(j, g) * A(j, g);
    ds += B(j, g) * B(j, g);
  }
  rc(Rctl::kStepSq) = dd;
  rc(Rctl::kGradStep) = gd;
  // Cosine of the angle between the gradient and the unclipped step, both
  // scaled (g*, d*): the angle of the unscaled vectors would depend on the
  // units of the parameters and of the values, and with it the verdicts
  // that it decides.  With a zero gradient or step the angle is taken as 0.
  const double den = std::sqrt(gs * ds);
  const double cosg = den > 0 ? gd / den : 1.0;
  const double c = std::min(std::fabs(cosg), 1.0);
  rc(Rctl::kCosAbs) = c;
  double gam = std::acos(c) * kHalfTurn / kPi;
  ic(kCosSign) = cosg < 0 ? 1 : 0;
  if (cosg < 0) gam = kHalfTurn - gam;
  st(Stat::kAngle) = gam;
  // A trial that the bounds clip back onto the accepted point, or that lies
  // below the resolution of the parameters, cannot lower the sum of squares:
  // the fit ends, converged where the first-order conditions hold.
  bool moves = false;
  for (IWORD j = 1; j <= n; ++j) moves = moves || B(j, sc) != 0;
  if (!moves) {
    for (IWORD j = 1; j <= n; ++j) x(j) = xacc(j);
    return end_judged();
  }
  for (IWORD j = 1; j <= n; ++j) x(j) = trial(j);
  set_return(ORVK_YSOLVE_REQ_VALUES2, ic(kStatus));
}

// First-order test at the point just accepted: the undamped (Gauss-Newton)
// step from there, with the last Jacobian and the new residuals, clipped to
// the bounds, moves no parameter by more than the tolerance, or predicts a
// decrease of S below its rounding level.  A small step
// taken with a large lambda says nothing about the gradient; this test does.
bool Ys::stationary() {
  const IWORD g = ic(kGradCol), sc = ic(kStepCol);
  const double eps = rc(Rctl::kEps), size = value_size();
  for (IWORD j = 1; j <= n; ++j) {
    // As in the normal equations: a parameter without effect has no gradient.
    double s = 0, d = 0;
    if (active(j)) {
      for (IWORD i = 1; i <= m; ++i) {
        s += (ymeas(i) - ycalc(m + i)) * jac(i, j);
        d += jac(i, j) * jac(i, j);
      }
    }
    B(j, g) = has_effect(j, d, size) ? s / A(j, sc) : 0.0;
    B(j, sc) = B(j, g);
  }
  if (!eliminate(0.0)) return false;
  // The decrease that the full step predicts, g*' d*: below the rounding
  // level of S (kPredRound of it, or what the rounding of the residuals
  // makes of it), no step can confirm it, whatever the tolerance.
  double pred = 0;
  for (IWORD j = 1; j <= n; ++j) pred += B(j, sc) * B(j, g);
  if (pred <= std::max(kPredRound * st(Stat::kS), rounding_of_s())) return true;
  for (IWORD j = 1; j <= n; ++j) {
    if (!active(j)) continue;
    const double x = xacc(j);
    const double xt = std::max(xlow(j), std::min(xup(j), x + B(j, g) / A(j, sc)));
    if (!(eps >= std::fabs(xt - x) / (std::fabs(x) + tau_of(j, size)))) return false;
  }
  return true;
}

// True when a parameter has grown beyond kRunaway times its typical
// magnitude at the start along a growth that has lost its effect on the
// values, by the last Jacobian (the engines' test of the growth; a
// parameter that has lost its own effect is caught as saturated): a limit
// of the model at infinity, not a fit.  Only the magnitude of the start is
// kept, so a parameter's growth is taken as that of its magnitude,
// sign(x) max(0, |x| - |x0|): exact for a parameter that kept its sign,
// within 2e-4 of it for one that ran off.
bool Ys::ran_off(double limit) {
  bool away = false;
  for (IWORD j = 1; j <= n; ++j) away = away || std::fabs(xacc(j)) > limit * typ(j);
  if (!away) return false;
  auto growth = [&](IWORD j) {
    const double x = xacc(j);
    return std::copysign(std::max(0.0, std::fabs(x) - (typ(j) - orvika::kTypicalOffset)), x);
  };
  // A fixed parameter neither moves nor has a column.
  double dhd = 0, sep = 0;
  for (IWORD i = 1; i <= m; ++i) {
    double v = 0;
    for (IWORD j = 1; j <= n; ++j)
      if (active(j)) v += jac(i, j) * growth(j);
    dhd += v * v;
  }
  for (IWORD j = 1; j <= n; ++j) {
    if (!active(j)) continue;
    double c = 0;
    for (IWORD i = 1; i <= m; ++i) c += jac(i, j) * jac(i, j);
    sep += growth(j) * growth(j) * c;
  }
  return orvika::growth_flat(dhd, sep);
}

// Verdict at a point where the fit stops: a fit; a fit where some
// parameters have no effect at all on the values (undetermined); not
// stationary; or no fit (values that are not finite, parameters that the
// values do not determine separately, a parameter ran off to a limit at
// infinity, or the model saturated in one).
Ys::Verdict Ys::judge() {
  // Values that are not finite fit nothing, whatever the step tests say.
  if (!std::isfinite(st(Stat::kS))) return Verdict::kNoFit;
  if (!stationary()) return Verdict::kNotStationary;
  // The undamped elimination of the scaled normal matrix (unit diagonal)
  // met a pivot at the rounding level: some combination of the parameters
  // has no effect on the values there (two terms of the model have become
  // one, say), a stationary point of a smaller model, not a fit.
  if (min_pivot_ <= kDependent) return Verdict::kNoFit;
  if (ran_off(kRunaway)) return Verdict::kNoFit;
  // A parameter whose effect on the values is nonzero but below the rounding
  // of the data has driven the model into saturation (a limit, not a fit).
  double size = 0;
  for (IWORD i = 1; i <= m; ++i) size += ymeas(i) * ymeas(i);
  bool none = false;
  for (IWORD j = 1; j <= n; ++j) {
    if (!active(j)) continue;
    double c = 0;
    for (IWORD i = 1; i <= m; ++i) c += jac(i, j) * jac(i, j);
    // A column that is not finite has told nothing about the parameter.
    if (!std::isfinite(c)) return Verdict::kNoFit;
    // No effect at all counts only for a parameter that has left its start.
    const bool moved = !(std::fabs(xacc(j)) + orvika::kTypicalOffset == typ(j));
    if (orvika::saturating(xacc(j), start_mag(j), c, moved, size))
      return Verdict::kNoFit;
    // One that never had any stays at its start: the values do not
    // determine it.
    none = none || (c == 0 && movable(j));
  }
  return none ? Verdict::kUndetermined : Verdict::kFit;
}

// Marks in ASYS(., N+2) the parameters whose column of the last Jacobian is
// zero (varied and free to move, but without any effect on the values) with
// the undetermined marker, the others with 0; true when there is one.
bool Ys::mark_undetermined() {
  const IWORD sc = ic(kStepCol);
  const double mk = orvika::undetermined_marker();
  bool any = false;
  for (IWORD j = 1; j <= n; ++j) {
    double c = 0;
    if (movable(j))
      for (IWORD i = 1; i <= m; ++i) c += jac(i, j) * jac(i, j);
    const bool none = movable(j) && c == 0;
    B(j, sc) = none ? mk : 0.0;
    any = any || none;
  }
  return any;
}

// Ends the fit at the accepted point with the verdict of the first-order
// test.  A verdict of that test judged on forward differences is first
// confirmed with second-order ones at that point (their truncation error,
// not the gradient, can make a step look negligible, or keep any step from
// lowering S): the Jacobian is formed again, and the iterations go on with
// such differences where the test then fails.
void Ys::end_judged() {
  const Verdict v = judge();
  bool coarse = false;
  for (IWORD j = 1; j <= n; ++j) coarse = coarse || (active(j) && differenced(j));
  coarse = coarse && ic(kFine) == 0;
  if (coarse && v != Verdict::kNoFit) {
    ic(kFine) = 1;
    ic(kConfirm) = 1;
    for (IWORD i = 1; i <= m; ++i) ycalc(i) = ycalc(m + i);
    return jacobian_from(1);
  }
  finish(v);
}

void Ys::finish(Verdict v) {
  IWORD status = ORVK_YSOLVE_FAILED;
  if (v == Verdict::kFit) status = ORVK_YSOLVE_CONVERGED;
  if (v == Verdict::kUndetermined && mark_undetermined()) status = ORVK_YSOLVE_UNDETERMINED;
  set_return(ORVK_YSOLVE_DONE, status);
}

// The lambda that the next iteration starts from (its first trial takes it
// divided by nu), after a step taken with LAMBDA that lowered S by ACTUAL.
// The linear model of the step predicts the decrease 2 g*'d* - d*'A*d*
// (scaled step d* of the actual, clipped step).  The gain ratio rho of the
// two steers lambda smoothly: a step that did what its model said lowers it
// by up to kLamDown, one that gained little raises it (up to twice), so the
// damping settles where the steps work instead of swinging by nu between
// a trial that fails and one that is taken.  A gain beyond kGainFar times
// the prediction shows the linear model as far off as one of its inverse
// part, and counts as that: the step crossed curvature that the model does
// not see, and less damping would send the next one further beyond its
// reach (Eckerle4 from its first start: a gain of 11 times the prediction
// taken as a perfect step let the next one leave the peak for a plateau
// where the fit crawled for 10,000 iterations).
double Ys::next_lambda(double actual, double lambda) {
  const IWORD g = ic(kGradCol), sc = ic(kStepCol);
  double pred = 0;
  for (IWORD j = 1; j <= n; ++j) {
    const double dj = B(j, sc) * A(j, sc);
    double ad = 0;
    for (IWORD l = 1; l <= n; ++l) ad += A(j, l) * B(l, sc) * A(l, sc);
    pred += 2 * A(j, g) * dj - dj * ad;
  }
  if (!(pred > 0)) return lambda;
  double rho = actual / pred;
  if (rho > kGainFar) rho = 1 / rho;
  const double t = 2 * rho - 1;
  return lambda * rc(Rctl::kNu) * std::max(kLamDown, 1 - t * t * t);
}

void Ys::decide() {
  const double s = evaluate();
  const double lambda = rc(Rctl::kLambda);
  if (exact_) {
    accept(s, lambda);
    return end_exact();
  }
  if (s < st(Stat::kS)) {
    const double eps = rc(Rctl::kEps), size = value_size();
    IWORD k = 0;
    for (IWORD j = 1; j <= n; ++j)
      if (eps < std::fabs(B(j, ic(kStepCol))) / (std::fabs(xacc(j)) + tau_of(j, size))) ++k;
    const double carry = next_lambda(st(Stat::kS) - s, lambda);
    accept(s, lambda);
    st(Stat::kLambda) = carry;
    const double gam = st(Stat::kAngle);
    if (k == 0) {
      // Converged only where the first-order conditions hold; otherwise the
      // short step came from the damping, and the fit goes on (the next
      // iteration starts with a smaller lambda).  Parameters that have run
      // off by orders of magnitude beyond their start along a growth without
      // effect have followed the model to a limit at infinity, where the
      // conditions hold only asymptotically: that is a failure, not a fit.
      if (!stationary())
        set_return(ORVK_YSOLVE_REQ_AGAIN, 1);
      else
        end_judged();
    } else if (lambda > 1 && gam > kRightAngle) {
      set_return(ORVK_YSOLVE_DONE, ORVK_YSOLVE_FAILED);
    } else if (ran_off(kRunawayOnTheWay)) {
      // Parameters that have run off far along a growth without effect
      // follow the model to a limit at infinity, which the tests above would
      // refuse as a fit when the run got there: it ends now, failed.
      set_return(ORVK_YSOLVE_DONE, ORVK_YSOLVE_FAILED);
    } else {
      set_return(ORVK_YSOLVE_REQ_AGAIN, k);
    }
    return;
  }
  // Values that are not finite tell nothing of the damping: a larger lambda
  // turns the step towards the gradient, which may point on into the region
  // where the model fails (a correlation outside its range).  The trial
  // retreats along its own step instead, halving it with lambda unchanged,
  // as the engines do after such a trial; after kMaxRetreats halvings it
  // counts as a failed trial.
  if (!std::isfinite(s) && ic(kRetreats) < kMaxRetreats) {
    ic(kRetreats) += 1;
    trial_step(lambda);
    return;
  }
  const double nu = rc(Rctl::kNu);
  if (ic(kTrials) == kTrialFirst) {
    ic(kTrials) = kTrialLater;
    trial_step(lambda * nu);
    return;
  }
  if (lambda < kLamMax) {
    trial_step(lambda * nu);
    return;
  }
  // No lambda lowers the sum of squares: the fit ends at the last accepted
  // point, with its model values (the rejected trial is dropped).  That
  // point may be the solution already (a step accepted with parameters still
  // moving can land on it, and from there nothing lowers S but rounding):
  // it is judged by the first-order test, failed when that does not hold.
  for (IWORD j = 1; j <= n; ++j) x(j) = xacc(j);
  for (IWORD i = 1; i <= m; ++i) ycalc(i) = ycalc(m + i);
  end_judged();
}

}  // namespace

// ORVK_YSOLVE: bounded Marquardt fit; arguments and codes in orvika/regress.h.
extern "C" ORVK_API void ORVK_YSOLVE(const IWORD* N, const IWORD* M, IWORD* ICTL, double* RCTL,
                                     double* X, const double* PMODE, const double* XUP,
                                     const double* XLOW, const double* YMEAS, double* YCALC,
                                     const double* DYDX, double* STAT, double* WORK,
                                     double* ANORM, double* ASYS) {
  Ys y{*N, *M, ICTL, RCTL, X, PMODE, XUP, XLOW, YMEAS, YCALC, DYDX, STAT, WORK, ANORM, ASYS};
  const IWORD n = y.n, m = y.m;
  const IWORD code = y.ic(kCode);
  auto finish = [&] { y.st(Stat::kCalls) += 1; };
  auto refuse = [&](IWORD status) {
    y.ic(kKind) = kKindNone;
    y.ic(kStatus) = status;
    finish();
  };
  if (code < ORVK_YSOLVE_START || code > ORVK_YSOLVE_REQ_AGAIN)
    return refuse(ORVK_YSOLVE_BAD_STATE);
  // Counts whose work partition lies beyond the IWORD range are refused
  // unless the start call ends at once on them (N < 1 or M < 0, with -3 or
  // -2; the offsets are then 0).
  const WorkPartition& part = y.part;
  if (!part.sized && (code != ORVK_YSOLVE_START || (n >= 1 && m >= 0)))
    return refuse(ORVK_YSOLVE_BAD_STATE);
  // A continuing call needs the partition of the start call and, for a
  // column or its difference values, the parameter whose column is under way.
  if (code != ORVK_YSOLVE_START) {
    if (n < 1 || m < 0 || y.ic(kGradCol) != n + 1 || y.ic(kStepCol) != n + 2 ||
        y.ic(kOffTrial) != part.trial || y.ic(kOffTyp) != part.typ || y.ic(kOffY) != part.ysave)
      return refuse(ORVK_YSOLVE_BAD_STATE);
    const bool column = code == ORVK_YSOLVE_REQ_COLUMN || code == ORVK_YSOLVE_REQ_VALUES;
    if (column && (y.ic(kParam) < 1 || y.ic(kParam) > n)) return refuse(ORVK_YSOLVE_BAD_STATE);
    if (code == ORVK_YSOLVE_REQ_VALUES && y.rc(Rctl::kDiffStep) == 0)
      return refuse(ORVK_YSOLVE_BAD_STATE);
  }
  for (IWORD j = 1; j <= n; ++j)
    if (!(y.xlow(j) <= y.x(j) && y.x(j) <= y.xup(j))) return refuse(ORVK_YSOLVE_OUTSIDE);

  switch (code) {
    case ORVK_YSOLVE_START:
      y.start();
      break;
    case ORVK_YSOLVE_REQ_COLUMN: {
      const IWORD j = y.ic(kParam);
      for (IWORD i = 1; i <= m; ++i) y.jac(i, j) = y.dydx(i);
      y.st(Stat::kColumns) += 1;
      y.jacobian_from(j + 1);
      break;
    }
    case ORVK_YSOLVE_REQ_VALUES:
      y.st(Stat::kEvals) += 1;
      y.difference_values(y.ic(kParam));
      break;
    case ORVK_YSOLVE_REQ_VALUES2:
      y.decide();
      break;
    case ORVK_YSOLVE_REQ_AGAIN:
      if (y.st(Stat::kCalls) == 0) {
        y.start_evaluation();
      } else {
        y.ic(kTrials) = kTrialFirst;
        y.ic(kRetreats) = 0;
        if (y.st(Stat::kS) < y.rc(Rctl::kPhimin) && y.ic(kHaveJac) == 1)
          y.normal_equations();
        else
          y.jacobian_from(1);
      }
      break;
  }
  finish();
}
