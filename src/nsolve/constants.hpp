// The Newton solvers' tolerances, thresholds and fixed numbers (ORVK_NSOLVE,
// ORVK_NSOLVE2 and their helpers), one family to a namespace, each with
// the reason for its value.  Changing one changes results: the host's
// flowsheets rely on every value as it stands.
#pragma once

#include "orvika/orvika_types.h"
#include "sparselu/constants.hpp"

namespace orvika::nsolve {

// Scaled residuals and Newton steps are clamped to 1e15 before they enter a
// norm or a step measure: a single wild component must not overflow the sum
// of squares.
inline constexpr double kBig = 1e15;
// 11N + 2N^2 (the dense work length) stays inside an IWORD up to this order.
inline constexpr IWORD kMaxDenseOrder = 2000000000;

// The sparse LU package's ordering options the solvers ask for: a fresh
// analysis with the package's default spike ordering, or a refactor with
// the ordering kept from the last analysis.
inline constexpr IWORD kOrderFresh = spopt_k::kOrderSpike;
inline constexpr IWORD kOrderKept = spopt_k::kOrderReuse;

// The integer options of ORVK_NSOLVE and ORVK_NSOLVE2 as their header
// documents them: the values the solvers test, and the defaults of those a
// caller leaves missing (equal to IMISS).
namespace options_k {
inline constexpr IWORD kSparse = 1;  // ISTOR: coordinate Jacobian IRN, ICN, BJ
inline constexpr IWORD kDense = 2;   // ISTOR: BJ N x N (NZ set to N*N)
// JUPDT: fresh Jacobian values at each request, or the sparse Broyden
// update (request 7 then leaves BJ to the solver).
inline constexpr IWORD kJacobianFresh = 1;
inline constexpr IWORD kJacobianBroyden = 2;
// IRSCL, ICSCL: none, structural (from the equation and variable sizes),
// logarithmic least squares (Curtis-Reid), the caller's factors; any
// other value is reset to none.
inline constexpr IWORD kScaleNone = 0;
inline constexpr IWORD kScaleStructural = 1;
inline constexpr IWORD kScaleLogarithmic = 2;
inline constexpr IWORD kScaleGiven = 3;
// ITERM: the iteration history goes to the host terminal as well.
inline constexpr IWORD kTerminalHistory = 1;
// Defaults: no reuse of the pivot ordering, the dogleg (ORVK_NSOLVE) or
// the line search (ORVK_NSOLVE2), the step measure in the test, fresh
// Jacobians, counting from 0, full steps from iteration 2 (ORVK_NSOLVE)
// or at once (ORVK_NSOLVE2), print unit 6 and 10 iterations.
inline constexpr IWORD kIreuseDefault = 0;
inline constexpr IWORD kLsrchDefault = 0;
inline constexpr IWORD kLsrchDefault2 = 1;
inline constexpr IWORD kIstptsDefault = 1;
inline constexpr IWORD kJupdtDefault = kJacobianFresh;
inline constexpr IWORD kIter0Default = 0;
inline constexpr IWORD kNleadDefault = 2;
inline constexpr IWORD kNleadDefault2 = 0;
inline constexpr IWORD kIoutDefault = 6;
inline constexpr IWORD kMaxitDefault = 10;
// MAXBND and MAXDIV default to MAXIT / 3, but at least 1.
inline constexpr IWORD kLimitShare = 3;
// The least values a start takes: an iteration limit, a bound count and
// a first count of 0 or more, a divergence count of 1 or more (0 would
// report divergence at the first residual).
inline constexpr IWORD kLeastMaxit = 0;
inline constexpr IWORD kLeastMaxbnd = 0;
inline constexpr IWORD kLeastMaxdiv = 1;
inline constexpr IWORD kLeastIter0 = 0;
// The options a start refuses, in the order of the argument list (the
// message names the first): see Engine::refused_option.
enum BadOption : IWORD {
  kBadNone = 0,
  kBadTol,
  kBadDivbnd,
  kBadStptol,
  kBadTrfac,
  kBadMaxit,
  kBadMaxbnd,
  kBadMaxdiv,
  kBadIter0
};
}  // namespace options_k

// Modes of the solvers' own helpers (nsolve/nsolve.hpp): SSCALV and SSCALJ
// scale into the solver's variables or back; BNDSTP finds the step factor
// or takes the bounded step; LOGSCL reads coordinate entries or a dense
// matrix.
namespace helper_k {
inline constexpr IWORD kToScaled = 1;
inline constexpr IWORD kFromScaled = 2;
inline constexpr IWORD kStepFactor = 1;
inline constexpr IWORD kBoundedStep = 2;
inline constexpr IWORD kEntries = 1;
inline constexpr IWORD kDenseMatrix = 2;
}  // namespace helper_k

// The print levels of IPRINT: from 1 the note of residuals that are not
// finite at a point the run must take (the start, a restored best point);
// from 4 ORVK_NSOLVE2 prints the block of variables held on their bounds
// when it ends with -3; from 5 the history, strategies and failure
// messages; from 6 the vectors and bound lists; from 9 the Jacobian; from
// 10 the dumps.
namespace print_k {
inline constexpr IWORD kNotFinite = 1;
inline constexpr IWORD kBoundBlock = 4;
inline constexpr IWORD kHistory = 5;
inline constexpr IWORD kVectors = 6;
inline constexpr IWORD kJacobian = 9;
inline constexpr IWORD kDumps = 10;
}  // namespace print_k

// The sparse LU package's options words 1-10 (ORVK_SPOPT2) a start call
// sets where the caller left them missing: repairing data checks with
// messages, triplet input, the fresh spike ordering, the row-wise method
// 1, no equilibration, the matrix restored after factoring, the row
// numbering supplied, CBSROW = N, small pivots marked; the message unit
// is IOUT.
namespace lu_options_k {
inline constexpr IWORD kChkmode = spopt_k::kChkRepair;
inline constexpr IWORD kInpfrm = spopt_k::kInputTriplets;
inline constexpr IWORD kOrdopt = kOrderFresh;
inline constexpr IWORD kMethod = spopt_k::kMethodRowWise;
inline constexpr IWORD kSclopt = spopt_k::kScaleOff;
inline constexpr IWORD kRstopt = spopt_k::kRestoreOn;
inline constexpr IWORD kIornin = spopt_k::kRowOrderGiven;
inline constexpr IWORD kRnkopt = spopt_k::kRankMark;
}  // namespace lu_options_k

// Defaults of the real options a caller leaves missing.
namespace defaults_k {
// TRFAC: the first trust radius is a tenth of the scaled start point's
// length, small enough that a poor first Jacobian cannot throw the point
// far, large enough to grow to the full step within a few iterations.
inline constexpr double kTrfac = 0.1;
// TOL: 1e-6 on the scaled RMS residual; with residuals scaled to about 1
// at the start, six digits gained (the default the header documents).
inline constexpr double kTol = 1e-6;
// STPTOL: at TOL, a relative step of at most 1% shows the point has
// settled; a larger step means the residual is small by chance.
inline constexpr double kStptol = 0.01;
// DIVBND: the RMS above which a run counts as diverging; the clamp of the
// scaled residuals, so that only a clamped (wild) residual vector exceeds it.
inline constexpr double kDivbnd = kBig;
// RELAX (ORVK_NSOLVE2): the first merit values may rise twenty-fold before
// a relaxation trial is cut; the caller's value is kept within [1, 1e4], a
// factor below 1 would demand descent from the first pass and one above
// 1e4 would accept any finite trial.
inline constexpr double kRelax = 20.0;
inline constexpr double kRelaxMax = 1e4;
// The sparse LU package's pivot tolerances and space factor when missing:
// the package's own defaults.
inline constexpr double kPivotTol = 1e-4;
inline constexpr double kSpaceFactor = 1.0;
}  // namespace defaults_k

// The iteration: tests, bound lists, trials and their judgement.
namespace iter_k {
// The best RMS and the previous RMS start above any RMS a run can reach, so
// that the first pass always improves on them.
inline constexpr double kRmsUnset = 1e35;
// Relative tolerance of ORVK_SEARCH's interval (ORVK_NSOLVE's line search).
inline constexpr double kSearchTol = 0.1;
// An RMS below 1% of TOL is converged whatever the step measure says.
inline constexpr double kConvergedFraction = 0.01;
// The bounded update approaches a lower bound by at most 0.999 of the gap,
// so that a variable never lands on a lower bound (a logarithm or a
// division by it in the caller's model would fail); the upper bound is
// clipped exactly.
inline constexpr double kLowerGapFraction = 0.999;
// ORVK_NSOLVE: a variable within 1e-5 of a bound is already held there and
// does not enter the bound list.
inline constexpr double kNearBound = 1e-5;
// ORVK_NSOLVE2: a full step leaves the box when it passes a bound by more
// than 1e-6 relative to |x| (with |x| taken as at least 1e-6).
inline constexpr double kBoxTolRel = 1e-6;
inline constexpr double kBoxTolFloor = 1e-6;
// ORVK_NSOLVE2: a step the box cuts to below 1e-5 of its own length makes
// no headway; more than kMaxCutSteps such passes in a row end the run.
inline constexpr double kCutStepRatio = 1e-5;
inline constexpr IWORD kMaxCutSteps = 3;
// ORVK_NSOLVE2's merit history: at most 20 values are kept (HMERIT's
// documented length), 6 when missing.
inline constexpr IWORD kMhistDefault = 6;
inline constexpr IWORD kMhistMax = 20;
// The relaxation factor falls to 1 once the history holds 7 values.
inline constexpr IWORD kRelaxFullHistory = 7;
// A full Newton step stands when its RMS is below 10 times the base's (and
// below DIVBND), or below 0.1 whatever the base: a Newton step may raise
// the residuals on its way into the region of fast convergence.
inline constexpr double kFullRise = 10.0;
inline constexpr double kFullAcceptFloor = 0.1;
// The dogleg's fifth trial from one base stands without judgement: the
// radius has then been cut four times, and a sixth Jacobian-free trial is
// worth less than a new Jacobian at the fifth point.
inline constexpr IWORD kDoglegTrials = 5;
// ORVK_NSOLVE's line search aims at 3/4 of the base RMS (a sufficient
// decrease), takes at most 5 trials, and never a step factor below 1e-6.
inline constexpr double kSearchTarget = 0.75;
inline constexpr IWORD kSearchTrials = 5;
inline constexpr double kLeastStep = 1e-6;
// ORVK_NSOLVE2's relaxation search: the target falls by a tenth of the
// base RMS per unit step (an Armijo condition on the RMS), at most 6
// trials; each cut multiplies the step by the minimiser of the quadratic
// through the base and the trial, kept within [0.25, 0.75] so that a
// search neither stalls nor collapses.
inline constexpr double kRelaxSlope = 0.1;
inline constexpr IWORD kRelaxTrials = 6;
inline constexpr double kCutLeast = 0.25;
inline constexpr double kCutMost = 0.75;
// The step measure: ORVK_NSOLVE2 divides by |x| taken as at least 1e-3
// (variables near 0 measured absolutely); ORVK_NSOLVE divides by |xs|
// above 1e-15 and keeps each ratio at 1e-15 or more.
inline constexpr double kMeasureFloor2 = 1e-3;
inline constexpr double kMeasureFloor = 1e-15;
}  // namespace iter_k

// Thresholds of the printed lists of the largest entries: an entry at or
// below the threshold is not listed (1e-20: any step that is not zero;
// 1e-6: residuals that are not yet converged at the default TOL).
namespace print_k {
inline constexpr double kStepShown = 1e-20;
inline constexpr double kResidualShown = 1e-6;
}  // namespace print_k

// BNDSTP: the smooth approach to the bounds of ORVK_NSOLVE2.
namespace bndstp_k {
// The step factor the change limits DXMAX leave is at least 1/8: a factor
// cut further would stall the run on one limited variable.
inline constexpr double kLeastFactor = 0.125;
// A step toward a bound covers at most 0.99 of the gap, so the bound itself
// is reached only by a clip.
inline constexpr double kGapFraction = 0.99;
// Steps up to 0.8 of the room h are taken whole; longer ones are bent onto
// h (1 - 0.2 exp(0.8 - e/h)), which meets the straight step with equal
// value and slope at e = 0.8 h and tends to h; beyond 50 h the bend equals
// h in floating point, and h is taken directly.
inline constexpr double kBendStart = 0.8;
inline constexpr double kBendDepth = 0.2;
inline constexpr double kBendEnd = 50.0;
}  // namespace bndstp_k

// The dogleg's judgement of a trial.
namespace dogleg_k {
// A trial whose sum of squares exceeds 2.25 (1.5 squared) times the
// base's, an RMS 50% above the base, is rejected and the base restored;
// below that the radius only shrinks.
inline constexpr double kRejectRise = 2.25;
// The actual decrease must exceed a tenth of the decrease the linear model
// predicts for the radius to stand or grow.
inline constexpr double kModelFraction = 0.1;
// ORVK_DOGLEG keeps row and column numbers in 16-bit words: orders above
// 32767 are refused.
inline constexpr IWORD kMaxOrder16 = 32767;
// Radius and Newton length within which the dogleg root is formed from the
// squared lengths directly: their fourth powers stay normal and finite.
inline constexpr double kPlainLo = 1e-60;
inline constexpr double kPlainHi = 1e60;
}  // namespace dogleg_k

// The row and column scale factors.
namespace scale_k {
// LOGSCL's smoothing weight: a tenth of the entry count.
inline constexpr double kSmoothing = 0.1;
// Structural variable sizes: |x| taken as at least 1e-8 (a variable at 0
// still has a size), the largest signed x as at least -80, and an exponent
// of exp(x) capped at 80, so that exp stays far inside the range of doubles.
inline constexpr double kVarSizeLeast = 1e-8;
inline constexpr double kExpArgLimit = 80.0;
// Factor exponents at or beyond +-1000 mark exp(v) and log(v) terms.
inline constexpr double kExpMarker = 1000.0;
// Every scale factor is kept in [1e-35, 1e35]: a factor of 0 or infinity
// (an empty row, an overflowed sum) would leave no scaled system.
inline constexpr double kFacMin = 1e-35;
inline constexpr double kFacMax = 1e35;
}  // namespace scale_k

}  // namespace orvika::nsolve
