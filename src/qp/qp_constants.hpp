// The QP package's tolerances, limits and fixed codes, each with the reason
// for its value.  Changing one changes results: callers rely on every value
// as it stands (the public header states several of them).
#pragma once

#include <limits>

#include "orvika/orvika_types.h"
#include "orvika/qp.h"

namespace orvika::qp_k {

inline constexpr double kEps = std::numeric_limits<double>::epsilon();

// ---- Residuals and feasibility -------------------------------------------------

// Rounding part of residual_tol: admits a variable that is zero by the
// rounding of a solve, at about 500 kEps of its range (bound_size): a few
// roundings per elimination step of a KKT system of modest order.  It must
// stay far below the feasibility tolerance: a row whose terms are all tiny
// beside a variable's range (x1 + 1e-11 x2 = 1e-11 with |x1| <= 1) still
// has to be met, not passed at x2 = 0.
inline constexpr double kRoundRel = 1e-13;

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

// The one test of linear dependence of constraint rows (the driver's
// equality rows and its certificate, the finish's working rows): a row
// depends on earlier ones when its part beyond them is below kDepTol of
// its length.  Orthogonalisation twice over (Gram-Schmidt, or Householder)
// leaves in a row that is a combination of the others a remainder of
// a few roundings per row combined, about m kEps of its length for m rows;
// 1e-13, some 450 roundings, stays above it for KKT systems of a few
// hundred rows, while a row whose part beyond the others is larger still
// carries what its data say (no data tolerance reaches 1e-13).  The
// driver measures the angle in units where every equality row and every
// variable's column has largest coefficient 1, so that no rescaling of a
// row or a variable changes the verdict.
inline constexpr double kDepTol = 1e-13;

// The phase-1 LP restates a variable in units where its column of the
// equality and general rows has largest coefficient 1 only when that
// coefficient lies beyond kLpUnitRange or 1/kLpUnitRange: columns of the
// data's own scale keep the path the finish takes in them.
inline constexpr double kLpUnitRange = 1e3;

// The factors' certificate of a minimiser (inertia and residuals of the
// KKT solve, in the units given) stands only for rows at an angle of at
// least kCertifyAngle to one another: closer rows make the KKT matrix so
// ill-conditioned that its solution can miss its rows by far more than
// the direct solvers' accuracy while the residual tests, relative to a
// point that has run off along the rows, still pass.  This is no test of
// dependence (kDepTol): such rows go through the finish.
inline constexpr double kCertifyAngle = 1e-10;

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

// A working row is dependent when its part beyond the earlier rows is
// below kDepTol of its length (the one threshold above): rows at an angle
// far below any data tolerance (1e-12, where a constraint qualification
// fails at a solution) still count as independent.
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

// ---- Limits ----------------------------------------------------------------------------

// Iterations of ORVK_QPSLV before IRET 2 (the header states the limit, and
// the printed line of a run that reaches it shows it).
inline constexpr IWORD kMaxIter = 30;
// The phase-1 LP's finish may change its working set kPhase1ChangesPerRow
// times per variable and row: far more than a vertex-to-vertex path of an
// LP of that size takes, a bound only against a run that does not end.
inline constexpr IWORD kPhase1ChangesPerRow = 4;
// The finish's iterations (factorisations) are bounded by
// kFinishItersPerChange per allowed change of the working set and per
// variable: each change takes a factorisation, possibly a pruned dependent
// row and a step, so a run that reaches the bound does not end by itself.
inline constexpr IWORD kFinishItersPerChange = 4;

// GMRES: the Krylov dimension of a restart cycle is min(2N, kKrylovBound)
// (the header's work formula), and at most kMaxCycles cycles run before
// IFAIL kGmresCycleLimit.
inline constexpr IWORD kKrylovBound = 50;
inline constexpr IWORD kMaxCycles = 200;

// Largest order of ORVK_BFGS1 (the header states it; its local arrays hold
// this many words).
inline constexpr IWORD kBfgsMax = 60;

// ---- Print levels ----------------------------------------------------------------------
// Each name is the lowest level that admits its output; a level admits all
// that the lower levels admit.  The families count differently, so each
// has its own names.
//
// IPRINT of ORVK_QPSLV (also read by the active-set step, the dense KKT
// solver and the LP set-ups): not 0 the run's warnings (infeasible,
// iteration limit, unbounded, cycling; a negative level stops there); from
// 1 the entry line, each iteration's line, the solution and the notes of
// a step (null pivots, rows to enlarge, a singular projected Hessian);
// from 2 the active lists, counts and times; from 3 the vectors of each
// step; from 4 the work sizes, the pivot choices and the factors.
inline constexpr IWORD kQpPrintNone = 0;
inline constexpr IWORD kQpPrintSummary = 1;
inline constexpr IWORD kQpPrintLists = 2;
inline constexpr IWORD kQpPrintVectors = 3;
inline constexpr IWORD kQpPrintDetail = 4;
// Word 3 of ORVK_NLPINT, the level of the sparse and GMRES KKT solvers (a
// cold start of ORVK_QPSLV sets it to IPRINT, whose steps it follows):
// from 1 the notes (singular rows, GMRES residuals); from 3 the arrays
// (work sizes, factors, permutations); from 4 every phase and pivot.
inline constexpr IWORD kKktPrintNotes = 1;
inline constexpr IWORD kKktPrintArrays = 3;
inline constexpr IWORD kKktPrintDetail = 4;
// Word 80 of ORVK_NLPINT (83 in use), the report level of the simplex
// check: from 0 the results (active set, verdict, equality errors); from 1
// the solution vectors; from 2 each iteration's pivot and objective; from 3
// the tableau after each iteration; from 4 the set-up tableaux and sizes;
// from 5 the ratio search; from 6 the data of each pivot; from 7 the fill.
inline constexpr IWORD kSpxPrintResults = 0;
inline constexpr IWORD kSpxPrintSolution = 1;
inline constexpr IWORD kSpxPrintIterations = 2;
inline constexpr IWORD kSpxPrintTableau = 3;
inline constexpr IWORD kSpxPrintSetup = 4;
inline constexpr IWORD kSpxPrintRatios = 5;
inline constexpr IWORD kSpxPrintPivots = 6;
inline constexpr IWORD kSpxPrintFill = 7;
// IPRINT of ORVK_SSOLVE, ORVK_BFGS1 and ORVK_GUPDAT: above 2 the dumps
// their headers list.
inline constexpr IWORD kAuxPrintDumps = 3;

// ---- Codes and modes of the internal routines ----------------------------------------
// Values the routines of this package pass to each other and compare; the
// public codes (IRET, IFAIL, MACT, the KKT solver of word 67) are the enums
// of orvika/qp.h.  The printed dumps show several of these values, so each
// stays as it is.

// IRET of the active-set step when it stops for fear of cycling (the QP
// solver then returns with the point reached): a value no public IRET of
// orvika/qp.h takes.
inline constexpr IWORD kIretCycling = 3;

// IMODE of the release routines QPENL1..5: where the row to release comes
// from.
enum : IWORD {
  kReleaseBelowFullStep = 1,  // JFLAG(1..LEN): the largest ratio below the full step
  kReleaseLargestRatio = 2,   // IRACT(1..LEN): the largest ratio
  kReleaseListedRow = 3,      // row LEN itself (any mode but the two above)
};

// INDEF: the curvature along the last change of x, which sets the rules
// the active-set step follows.
enum : IWORD {
  kCurvaturePositive = 0,      // violated rows enter, negative multipliers leave
  kCurvatureNotPositive = -1,  // the row of smallest negative ratio enters
};

// ISNGLL: whether the previous KKT solve of the run failed (the step then
// bars no row).
enum : IWORD { kLastSolveRegular = 0, kLastSolveFailed = 1 };

// ISING of the KKT solvers: 0 a regular solve; kIsingSparse a singular pivot
// block of the sparse solvers (and any failed solve with a sparse form);
// kIsingDense the dense solver's singular or non-finite pivot block (the
// printed runs show 129, so it stays as it is).
enum : IWORD { kIsingRegular = 0, kIsingSparse = 1 };
inline constexpr IWORD kIsingDense = 129;

// IFAIL of GMRES: converged, cycle limit reached, a work array too short
// (or unusable row pointers).
enum : IWORD { kGmresConverged = 0, kGmresCycleLimit = 1, kGmresWorkShort = 2 };

// JOB of the dense solver LDLTBK: factorise and solve, factorise only, or
// solve with the kept factors.
enum : IWORD { kLdltFactorSolve = 0, kLdltFactor = 1, kLdltSolve = 2 };
// LDB given with one right-hand side, where LDLTBK does not read it.
inline constexpr IWORD kLdbOneRhs = 2000;

// MODE of the sparse solver LESSLV (word 69 of ORVK_NLPINT holds the mode
// the next solve may take): factorise afresh, or keep the factors of the
// previous call and eliminate only the rows of newly active constraints.
enum : IWORD { kLesslvFresh = 0, kLesslvUpdate = 1 };

// Entries of JA and A per nonzero of H and the constraint rows (NFILL of
// LESSLV): room for the KKT matrix and the fill of its factors.
inline constexpr IWORD kKktFill = 15;

// Pivot strategy of the sparse solver (word 9 of ORVK_NLPINT): complete
// search (PVTSE1), starting in the second half of the leading part while
// its first half is eliminated with kPivotHalfFirst; Bunch-Kaufman partial
// pivoting (PVTSE2); partial pivoting with a threshold (PVTSE3).  Any
// other value is the complete search from the first row.
enum : IWORD { kPivotHalfFirst = 1, kPivotBunchKaufman = 3, kPivotThreshold = 4 };

// Return of the second-order finish QPLMIN.
enum : IWORD { kFinishMinimiser = 0, kFinishUnbounded = 1, kFinishLimit = 2 };

// Verdicts of the driver's searches for a feasible point (the simplex check
// and the phase-1 LP): a point found, a proof that the rows admit none, or
// neither.
enum : IWORD { kPointFound = 0, kNoPoint = 1, kNoVerdict = 2 };

// Return of the driver's reduction of dependent equality rows: done (rows
// flagged or none dependent), the flagged rows disagree with the others,
// or no room for the basis (nothing flagged).
enum : IWORD { kRowsReduced = 0, kRowsInconsistent = 1, kRowsNoRoom = 2 };

// MODE of the simplex check SPXCHK: find a feasible point, check the point
// X against the equality rows, or find one and return it in X.
enum : IWORD { kSpxFind = 0, kSpxCheck = 1, kSpxFindReturn = 2 };
// IFEAS of the simplex check: the constraints hold, they are violated, or
// the check could not be completed (invalid data, a work array too short,
// a tableau outgrowing its room): no verdict.
enum : IWORD { kSpxFeasible = 0, kSpxInfeasible = 1, kSpxIncomplete = 2 };

// LPJOB of the LP report QPLPDM: maximise (costs negated in place) or
// minimise.
enum : IWORD { kLpMaximise = 1, kLpMinimise = 2 };
// IFLAG of the LP set-ups QPINX and GTX: the LP is consistent (shows a
// descent direction), or it is not.
enum : IWORD { kLpSound = 0, kLpFlagged = 1 };

// IDAMP of ORVK_BFGS1: no damping, Powell's damping (other values keep the
// damping factor of the last update).
enum : IWORD { kBfgsUndamped = 0, kBfgsPowell = 1 };
// Word 51 of ORVK_NLPINT for ORVK_GUPDAT: c = s, or c = M's (other values
// keep the c of the last update).
enum : IWORD { kGupdatScaleS = 1, kGupdatScaleMS = 2 };
// Word 91 of ORVK_NLPINT for ORVK_SSOLVE: continue the kept factorisation.
inline constexpr IWORD kSsolveContinue = 2;

// ---- Phase times of the sparse KKT solver in ORVK_NLPREA ---------------------------

// Words of the seconds each phase of one sparse KKT solve took (cleared at
// its start, kTimeTotal to kTimeLast; the last word is kept clear).
inline constexpr int kTimeTotal = ORVK_NLPREA_TTOTAL;  // the whole solve
inline constexpr int kTimePermute = kTimeTotal + 1;    // ordering and permutation
inline constexpr int kTimeFactor = kTimeTotal + 2;     // block LDL' factorisation
inline constexpr int kTimeForward = kTimeTotal + 3;    // forward substitution
inline constexpr int kTimeBackward = kTimeTotal + 4;   // back substitution
inline constexpr int kTimeLast = kTimeTotal + 5;

// ---- Simplex ------------------------------------------------------------------------

// Start of the smallest-ratio search of the leaving row: above any ratio.
inline constexpr double kNoRatio = 1e30;

}  // namespace orvika::qp_k
