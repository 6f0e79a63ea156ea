// The sparse LU package's tolerances and limits, each with the reason for
// its value.  Changing one changes factors and solutions: callers rely on
// every value as it stands (the public header states several of them).
#pragma once

#include <limits>

#include "orvika/sparselu.h"

namespace orvika::splu_k {

// ---- Pivot tolerances ----------------------------------------------------------

// PIVTL1 and PIVTL2 by default (ORVK_INITSP), and the value a word outside
// (0, 1] is replaced by before a client's call: a pivot need only be 1e-4 of
// its row's largest magnitude, so that the ordering keeps nearly all its
// freedom to save fill, while a growth of the entries by more than 1e4 per
// step is still refused.
inline constexpr double kDefaultPivotTol = 1e-4;

// The elimination's own repair of a PIVTL1 outside (0, 1] that reaches it
// (a caller who bypasses ORVK_INITSP): such a word says nothing about the
// caller's intent, so the elimination takes the safer 0.005, fifty times
// the default, trading some fill for growth bounded by 200 per step.
inline constexpr double kFallbackPivotTol = 0.005;

// The largest tolerance the elimination takes from the caller: a pivot
// need never be more than 0.999 of its row's largest magnitude, so that a
// tie decided by the last bit of rounding still leaves a choice.
inline constexpr double kPivotTolMost = 0.999;

// A pivot whose magnitude is not above 1e-30 (or is not finite) makes the
// matrix numerically singular: its reciprocal would overflow the scale of
// any solution the caller can use.
inline constexpr double kSingularPivot = 1e-30;

// A fill-row pivot of method 7 below this multiple of the largest magnitude
// its row reached during the elimination is dominated by rounding: refused.
inline constexpr double kFillPivotRel = 1e3 * std::numeric_limits<double>::epsilon();

// ---- Accuracy of a solution -------------------------------------------------

// The normwise backward error ||b - A x|| / (||A|| ||x|| + ||b||) (max
// norms) a solution must reach: the public limit, about 4500 units of
// rounding (orvika/sparselu.h gives the measurements it rests on).
inline constexpr double kBerrLimit = ORVK_SP_BERR_LIMIT;

// Iterative refinement with kept factors: at most 4 steps, each kept only
// while the backward error falls (a step that does not gain a digit by then
// will not).
inline constexpr int kRefineSteps = 4;

// The pivot tolerances of an elimination redone after an inaccurate
// solution, in turn (only those above the caller's): 0.1 bounds the growth
// to 10 per step, 0.5 to 2, and 1 takes the largest entry of every row,
// Gaussian elimination with partial pivoting by rows.  The driver redoes
// any factoring method with them; method 7 redoes its own elimination.
inline constexpr double kRaisedPivotTolerances[] = {0.1, 0.5, 1.0};

// Element growth at which an elimination of methods 1, 2 and 5 stops, to be
// redone at a raised tolerance.  The rounding errors of an elimination are
// of the order of u = 1.1e-16 times the largest reduced entry, so its first
// solution's backward error is of the order of u times the growth (the
// largest reduced magnitude over the matrix's largest), and a first
// solution that passes the limit without refinement needs a growth of at
// most about limit / u = 9e3: 1e4, the limit's own size.  Method 1 cannot
// refine; methods 2 and 5 keep factors for re-solves and keep only those
// whose first solution passes as it stands where a higher rung may give
// them, so an elimination past this growth is abandoned for the next rung
// (where no rung gives better, the lowest elimination that passed after
// refinement is made again whole and kept).  At the default tolerances over
// the collection and the generators every elimination of method 1 that
// reached that growth failed the check (first backward errors 1e-9 to
// 1e-2), and none that passed reached it; stopped there, the failed attempt
// costs a part of a whole elimination.  The bound is an order of magnitude,
// not a proof: a solution may pass beyond it where the grown entries meet
// x only through cancellation (1.2e4 on west0989 with perturbed values,
// solved to 4e-25); the stop then costs a redone elimination, never
// accuracy.  Method 4, which neither refines nor keeps factors, runs whole:
// a stop there would redo eliminations the check accepts (west0989,
// orani678).
inline constexpr double kGrowthStop = 1e4;

// ---- Clients' checked solves (checked_solve) --------------------------------

// Residual ratio |B - A X| / max(|B|, 1e-10) above which a client's
// solution counts as inaccurate: 1%, the accuracy a Newton-type iteration
// needs of its step.
inline constexpr double kSparseRatioLimit = 0.01;

// Raises of the tolerances within one checked solve: from the lowest
// tolerances the raise reaches its top after two.
inline constexpr int kSparseMaxRaises = 2;

// Pivot tolerances after an inaccurate solution: a first tolerance up to
// (about) the default 1e-4 rises to 1e-3, one up to 1e-3 to 0.01, and the
// second to 0.1 with either (the slightly larger bounds 1.01e-4 and 1.01e-3
// take in a value rounded near the default or a raise); a rise by more than
// half is worth a new ordering.
inline constexpr double kLowTol1 = 1.01e-4;
inline constexpr double kLowTol1Raised = 1e-3;
inline constexpr double kMidTol1 = 1.01e-3;
inline constexpr double kMidTol1Raised = 0.01;
inline constexpr double kRaisedTol2 = 0.1;
inline constexpr double kMarkedRise = 1.5;

// ---- Scaling (SPSCAL) -------------------------------------------------------

// The conjugate-gradient scaling stops once its weighted sum of squares is
// at most a tenth of the number of entries: the logarithms then fit far
// closer than the elimination needs of its scale factors.
inline constexpr double kScaleStopPerEntry = 0.1;

// ---- Messages ---------------------------------------------------------------

// Width of the SPENDE field in the driver's room message (work spaces of
// millions of words).
inline constexpr int kSpendeWidth = 10;

}  // namespace orvika::splu_k

// Values of the option words of ORVK_SPOPT2 (orvika/sparselu.h documents
// them beside each word), as the package's clients set and test them.
namespace orvika::spopt_k {
// CHKMODE: data checks fatal, repairing with messages, repairing silently.
inline constexpr IWORD kChkFatal = 1;
inline constexpr IWORD kChkRepair = 2;
inline constexpr IWORD kChkSilent = 3;
// INPFRM: triplets (IVECT, JVECT, IA).
inline constexpr IWORD kInputTriplets = 1;
// ORDOPT: 1-4 spike orderings (2 the default), 5 P4, 6 the last ordering.
inline constexpr IWORD kOrderFirst = 1;
inline constexpr IWORD kOrderSpike = 2;
inline constexpr IWORD kOrderReuse = 6;
// METHOD 1: row-wise factor-and-solve.
inline constexpr IWORD kMethodRowWise = 1;
// SCLOPT: equilibrate, or not.
inline constexpr IWORD kScaleOn = 1;
inline constexpr IWORD kScaleOff = 2;
// RSTOPT: matrix, ordering and right-hand sides restored after factoring.
inline constexpr IWORD kRestoreOn = 1;
// IORNIN: the caller supplies the row order at IORN, or not.
inline constexpr IWORD kRowOrderGiven = 1;
inline constexpr IWORD kRowOrderNone = 0;
// RNKOPT: method 7 marks rows with a small pivot, or not.
inline constexpr IWORD kRankMark = 1;
inline constexpr IWORD kRankNoMark = 0;
// I4FAC: one integer word per real word, the only ratio accepted.
inline constexpr IWORD kI4fac = 1;
// IB: the right-hand sides start the work space.
inline constexpr IWORD kRhsFirst = 1;
}  // namespace orvika::spopt_k
