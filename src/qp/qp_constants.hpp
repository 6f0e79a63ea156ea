// The QP package's tolerances, limits and fixed codes, each with the reason
// for its value.  Changing one changes results: callers rely on every value
// as it stands (the public header states several of them).
#pragma once

#include <limits>

#include "orvika/orvika_types.h"

namespace orvika::qp_k {

inline constexpr double kEps = std::numeric_limits<double>::epsilon();

// ---- Residuals and feasibility -------------------------------------------------

// Rounding part of residual_tol: admits the rounding of a point of size F
// (a row whose terms vanish by cancellation, or a point zero by rounding).
inline constexpr double kRoundRel = 1e-10;

// Relative tolerance of the feasibility test of a point (a row holds at x
// when a_i x - b_i <= residual_tol(kFeasTol, ...)), and of the stationarity
// a solution must meet to end the run as valid: the direct solvers'
// accuracy.
inline constexpr double kFeasTol = 1e-9;
inline constexpr double kStatTol = 1e-9;

// Relative tolerance of the check that a KKT solution meets its own rows
// and that a solution taken as valid meets every row: far above the
// residuals of a successful solve (GMRES stops at 1e-5), far below the
// misses of a failed one.
inline constexpr double kRowTol = 1e-4;

// A bound the caller means as absent: an inequality row whose right-hand
// side is at least kAbsentBound times its largest coefficient (x_j <= 1e20,
// -x_j <= 1e20).  Such a row is never activated and never blocks a step.
inline constexpr double kAbsentBound = 1e20;

// ---- Dense KKT solver (LDLTBK) and the sparse pivot choices ---------------------

// Largest KKT order the dense solver's saved arrays hold (ISWAP needs 2K
// words).
inline constexpr IWORD kLdltMaxOrder = 1056;

// ISING of the dense solver on a singular or non-finite pivot block (the
// sparse solvers report 1); callers test it as nonzero, and the printed
// runs show the value, so it stays as it is.
inline constexpr IWORD kIsingDense = 129;

// Bunch-Kaufman's alpha = (1 + sqrt 17) / 8, which minimises the bound on
// the growth of the entries per eliminated column over 1x1 and 2x2 pivots.
inline constexpr double kBunchKaufmanAlpha = 0.6403882032022076;

// A dense pivot is null when adding it to kNullPivotGrowth N max|row| (the
// rounding an elimination of order N accumulates on that row, with a
// margin) leaves the sum unchanged.
inline constexpr double kNullPivotGrowth = 16.0;

// Sparse block solvers: a 1x1 pivot (or the determinant-scaled 2x2 block)
// of magnitude below this is singular; a diagonal below it never serves as
// a 1x1 pivot (the entries would grow without bound).
inline constexpr double kPivTiny = 1e-22;

// ---- GMRES ----------------------------------------------------------------------

// Stop test on the residual 2-norm, relative to the right-hand side's: the
// direct solvers' accuracy, whatever the scale of the system.
inline constexpr double kGmresRelTol = 1e-10;

// ---- Active-set step (QPACTV) ------------------------------------------------------

// An inactive row whose constraint value exceeds its bound by no more than
// this fraction of the size of the terms of the row (|b_i| + sum |a_ij x_j|)
// holds within the rounding of the KKT solution: a row through the point
// that the active rows fix (a repeated row, or a further row through the
// same vertex) lands on either side of its bound by chance.  Such a row is
// not violated: taking it in would make the KKT matrix singular or, with a
// full active set, give an infeasible verdict on a feasible problem.
inline constexpr double kRoundTol = 1e-10;

// A bound b_i and a change v_i both within kNearZero are rounding noise of
// a zero: such a row is not counted as violated, and its ratio is not
// formed.  (About 1e-15 is what an iterative solve leaves of x = 0.)
inline constexpr double kNearZero = 1e-15;

// The textbook ratio step takes alpha_i = b_i / v_i for each inactive row.
// For a row with b_i and v_i both within kNearZero that quotient is 0/0 of
// rounding noise, and could make such a row block the step at any alpha.
// The rule gives it instead a ratio just beyond the full step alpha = 1:
// it never blocks (the candidates need ratio < alphamin <= 1), the releases
// that take rows with a ratio below 1 - kFullStepMargin skip it, and the
// searches over negative ratios skip it too.
inline constexpr double kRatioBeyondFullStep = 1.000001;

// Rows whose ratio lies within kFullStepMargin of the full step count as
// reached by it (the release of mode 1 takes rows below 1 - kFullStepMargin).
inline constexpr double kFullStepMargin = 1e-8;

// A row left last is taken into ICANT (not to be activated again) only when
// its ratio is at least kMinBlockingRatio: a smaller one is a row the point
// already sits on.
inline constexpr double kMinBlockingRatio = 1e-6;

// "No bound yet" for the smallest violation sum of a solve and for the
// smallest ratio of the negative-curvature search: above any ratio or sum
// of finite rows that counts.
inline constexpr double kNoBound = 1e20;

// Floor of |v_i| in the ratios |b_i| / |v_i| that order rows to release, so
// that a row the step does not move gets a large finite ratio.
inline constexpr double kRatioFloor = 1e-20;

// Relative tolerance of the rows at a KKT solution before it is noted as a
// feasible point or taken as valid: the solve's accuracy (1e-10 for GMRES)
// with a margin of a hundred.
inline constexpr double kSolutionRowTol = 1e-8;

// A multiplier below -kMuSignTol max(1, max |mu|) is negative: a row to
// release; one above it is zero within the solve's rounding.
inline constexpr double kMuSignTol = 1e-6;

// ---- Driver (ORVK_QPSLV) ----------------------------------------------------------

// Squared form of the dependence test of an equality row: dependent when
// its part beyond the earlier rows is below 1e-10 of its length, i.e. its
// squared length below (1e-10)^2 = 1e-20 of the squared original.
inline constexpr double kDependentRowSq = 1e-20;

// The simplex feasibility check works in coordinates shifted to the lower
// bounds with absolute tolerances (kSpxEqualityTol on the equality
// residuals, kSpxPivotTol on its pivots).  Its verdict means something only
// while the rounding of numbers of the size it handles stays far below
// them: the bound widths and the right-hand sides of its rows after the
// shift.  Problems whose sizes reach kSimplexRange are not given to it.
inline constexpr double kSpxPivotTol = 1e-12;
inline constexpr double kSpxEqualityTol = 1e-3;
inline constexpr double kSimplexRange = 1e-3 / (1e3 * kEps);

// Gershgorin's test: each diagonal entry must exceed the sum of its row's
// other magnitudes by more than the rounding of the sum, a relative
// kDominanceMargin, so that a row dominant only by rounding does not count.
inline constexpr double kDominanceMargin = 1e-12;

// Floor of |d' H d| when the step's minimising fraction along d is formed,
// so that zero curvature gives a large finite fraction.
inline constexpr double kCurvatureFloor = 1e-20;

// ---- Second-order finish (QPLMIN) -------------------------------------------------

// A row is dependent when its part beyond the earlier rows is below
// kDepTol of its length: some hundred roundings, so that rows at an angle
// far below any data tolerance (1e-12, where a constraint qualification
// fails at a solution) still count as independent.
inline constexpr double kDepTol = 1e-13;
// Zero curvature, relative to N max|H|, and a zero reduced gradient,
// relative to N |grad|: some hundred roundings, so that curvature or
// descent far below the scale of the data (an entry 1e-10 of max|H|, a
// gradient along rows nearly parallel to working rows) still counts.
inline constexpr double kEigTol = 1e-13;
inline constexpr double kGradTol = 1e-13;
inline constexpr double kMuTol = 1e-9;    // multiplier sign, relative to |grad| / |a|
inline constexpr double kActTol = 1e-9;   // a row is active at the start within this
inline constexpr double kKeepTol = 1e-6;  // a given working row must hold within this
// Rounding of an inner product of N terms, relative to the sum of their
// magnitudes.
inline constexpr double kRound = 64 * kEps;
// Jacobi's sweeps end when the off-diagonal squares are below this
// fraction of all squares: (1e-16)^2, the eigenvalues then hold to rounding.
inline constexpr double kJacobiOffTol = 1e-32;
// The slope of the gradient along a direction of negative curvature is
// taken as zero below this fraction of max(1, |grad|): the direction's sign
// is then chosen by the released row.
inline constexpr double kFlatSlope = 1e-14;
// Floor of a row's largest coefficient in the multiplier tolerance, so
// that an empty row does not divide by zero.
inline constexpr double kRowScaleFloor = 1e-300;

// ---- Quasi-Newton updates -----------------------------------------------------------

// Offset added to the denominators of the updates (y's, s'Bs, c's), so that
// a zero denominator does not divide by zero.
inline constexpr double kUpdateOffset = 1e-12;
// A denominator, without its offset, carries information above a thousand
// offsets.
inline constexpr double kInformative = 1e-9;
// Bound of the rounding of an inner product of N terms: kInnerRounding
// (N + 1) eps per unit of the sum of the terms' magnitudes.
inline constexpr double kInnerRounding = 16.0;
// Powell's damping: the update is damped when y's < 0.2 s'Bs, with theta =
// 0.8 s'Bs / (s'Bs - y's) so that the damped y's equals 0.2 s'Bs.
inline constexpr double kPowellThreshold = 0.2;
inline constexpr double kPowellTarget = 0.8;
// The DFP/BFGS inverse update is skipped when its denominators are within
// this of zero.
inline constexpr double kDfpSkip = 1e-13;

// ---- LP set-ups ------------------------------------------------------------------

// Upper bound of the LP's artificial variables as written: none.
inline constexpr double kLpNoUpper = -1e30;
// The phase-1 LP proves the rows inconsistent when its least violation
// exceeds this.
inline constexpr double kLpInconsistent = 1e-6;

// ---- Simplex ------------------------------------------------------------------------

// Start of the smallest-ratio search of the leaving row: above any ratio.
inline constexpr double kNoRatio = 1e30;

}  // namespace orvika::qp_k
