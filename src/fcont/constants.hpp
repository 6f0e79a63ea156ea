// The continuation solver's tolerances, thresholds, factors and option
// defaults, one family to a namespace, each with the reason for its value.
// Changing one changes the path a run follows: callers rely on every value
// as it stands.
#pragma once

#include "orvika/orvika_types.h"

namespace orvika::fcont {

// The run's storage, Jacobian mode and homotopy type (ISTORE, JMODE and
// IHOM of FCONT_SOLVE, as its header lists them).
namespace mode_k {
inline constexpr IWORD kSparse = 1;  // ISTORE: triplets IRN, ICN, AJAC(NZ)
inline constexpr IWORD kDense = 2;   // ISTORE: AJAC(LDB, N)
// JMODE: the caller's Jacobian; finite differences; the caller's, checked
// once by grouped or by column differences.
inline constexpr IWORD kJacCaller = 1;
inline constexpr IWORD kJacDifferences = 2;
inline constexpr IWORD kJacCheckedGroups = 3;
inline constexpr IWORD kJacCheckedColumns = 4;
// IHOM: F(x) - lambda F(x0); (1 - lambda) F + lambda J0 (x - x0);
// (1 - lambda) F + lambda (x - x0) / (FSCALE XSCALE); the caller's F
// depending on lambda (natural parameter).
inline constexpr IWORD kHomFixedPoint = 1;
inline constexpr IWORD kHomNewton = 2;
inline constexpr IWORD kHomScaled = 3;
inline constexpr IWORD kHomNatural = 4;
}  // namespace mode_k

// Where a run goes on when the caller returns from a request (IINFO word
// IGOTO): after the start residuals; after a turning point handed out;
// after a new path point handed out; after the residuals at a predicted
// point, at a corrector iterate; after the Jacobian (request -3); after a
// residual of the difference Jacobian; after the residuals at the start of
// a reversed run; after the best point restored before a final code; after
// the last path point handed out; after the residuals above and below the
// parameter (type 4's derivative in the parameter); after a start-point
// correction step.
namespace resume_k {
inline constexpr IWORD kStart = 1;
inline constexpr IWORD kTurningPoint = 2;
inline constexpr IWORD kNewPoint = 3;
inline constexpr IWORD kPredicted = 4;
inline constexpr IWORD kCorrector = 5;
inline constexpr IWORD kJacobian = 6;
inline constexpr IWORD kDifference = 7;
inline constexpr IWORD kReversed = 8;
inline constexpr IWORD kBestPoint = 9;
inline constexpr IWORD kLastPoint = 10;
inline constexpr IWORD kParamUpper = 11;
inline constexpr IWORD kParamLower = 12;
inline constexpr IWORD kStartCorrection = 13;
}  // namespace resume_k

// What a new Jacobian serves (IINFO word JFROM, read once it is in hand):
// the checks of the start, a start-point correction step, the tangent, a
// corrector step.
namespace jfrom_k {
inline constexpr IWORD kStart = 1;
inline constexpr IWORD kStartCorrection = 2;
inline constexpr IWORD kTangent = 3;
inline constexpr IWORD kCorrector = 4;
}  // namespace jfrom_k

// The linear solves (linear_solve's PURPOSE, which each solve also leaves
// in JFROM, numbered apart from jfrom_k): a start-point correction, the
// tangent (bordered by the unit right-hand side), a corrector step.
namespace solve_k {
inline constexpr IWORD kStartCorrection = 1;
inline constexpr IWORD kTangent = 2;
inline constexpr IWORD kCorrector = 3;
}  // namespace solve_k

// Print levels of the first message unit (KPLLEV): from 6 each step and
// corrector pass is reported, from 9 also the linear solves.
namespace print_k {
inline constexpr IWORD kSteps = 6;
inline constexpr IWORD kLinear = 9;
}  // namespace print_k

// The defaults of the integer options of IPARAM, taken where an option is
// not given (at or above IMISS) or out of its range: message unit 6 at
// level 6 (each step reported), the second unit's level 5, and the limits
// on corrector iterations, path points, corrections of one step, start
// corrections and slow points in a row.  Units lie in 0..99.
namespace ioption_k {
inline constexpr IWORD kMessageUnit = 6;
inline constexpr IWORD kLastUnit = 99;
inline constexpr IWORD kMessageLevel = print_k::kSteps;
inline constexpr IWORD kTraceLevel = 5;
inline constexpr IWORD kMaxiter = 1000;
inline constexpr IWORD kMaxpoint = 100;
inline constexpr IWORD kMaxcorr = 5;
inline constexpr IWORD kMaxinit = 30;
inline constexpr IWORD kMaxslow = 10;
}  // namespace ioption_k

// The defaults and ranges of the real options of RPARAM, taken where an
// option is not given (at or above RMISS) or out of its range.
namespace option_k {
// PLIMIT: the path stops when the parameter reaches 5, well beyond its
// start at 1 (a path through a turning point may pass 1 on the way).
inline constexpr double kPlimit = 5.0;
// INISTP: the first step is a tenth of the length of the first point
// (see path_k::kLengthFloor).
inline constexpr double kInistp = 0.1;
// MINSTP, in (0, 1): a step shortened below 1e-7 shows that the path
// cannot be followed further.
inline constexpr double kMinstp = 1e-7;
// STPGRO, in (1.5, 10): a failed step is divided by 3; a factor near 1
// would take many failures in a row to find a step that works.
inline constexpr double kStpgroLeast = 1.5;
// RIDEAL, in (0, 10): the step rule's ideal residual ratio of the
// corrector, 1%.
inline constexpr double kRideal = 0.01;
// FTOL and XTOL: a corrector converges on residuals or steps of 1e-6 per
// root of N, a loose level for points of a path that is only followed.
inline constexpr double kFtol = 1e-6;
inline constexpr double kXtol = 1e-6;
// BNDAPP, in (0, 1]: a step that would cross a bound goes 90% of the way to
// it, so that no iterate lands on the bound.
inline constexpr double kBndapp = 0.9;
// PERTF, in (0, 0.1): the difference Jacobian perturbs by 1e-5, about the
// square root of the precision of a model's residual (1e-10); above 0.1 a
// quotient is no longer a derivative.
inline constexpr double kPertf = 1e-5;
inline constexpr double kPertfMost = 0.1;
// XPMIN, in (0, 1): the least magnitude a perturbation is measured from.
inline constexpr double kXpmin = 1e-5;
// DIFREL and DIFABS: a caller's Jacobian element is accepted within 1%, or
// 1e-6, of its difference quotient.
inline constexpr double kDifrel = 0.01;
inline constexpr double kDifabs = 1e-6;
// EPSMCH, in (1e-18, 1e-4): the relative precision, 1e-16 by default (the
// doubles' rounding level); outside the range no factorisation tolerance
// derived from it makes sense.
inline constexpr double kEpsmch = 1e-16;
inline constexpr double kEpsmchLeast = 1e-18;
inline constexpr double kEpsmchMost = 1e-4;
// SINGT, in (0, 1): a pivot below 1e-16 of its column counts as zero.
inline constexpr double kSingt = 1e-16;
}  // namespace option_k

// The path driver: acceptance of points and the start-point correction.
namespace path_k {
// A point whose parameter moved by at most 1e-4 from the last one is a
// slow point (MAXSLOW of them in a row end the run).
inline constexpr double kSlowMove = 1e-4;
// A step within 0.1% of MINSTP is not shortened again: the run ends.
inline constexpr double kMinstpMargin = 1.001;
// PSCALE = 1 / max(largest scaled start residual, 0.001): the parameter is
// measured in units of the start residual, but no residual below 0.001
// makes it huge.
inline constexpr double kResidualFloor = 0.001;
// The first tangent step is INISTP times the length of the first point, no
// less than 0.1 so that a start near the origin still moves.
inline constexpr double kLengthFloor = 0.1;
// Type 4 measures its start residual from no less than 0.1, and corrects
// the start point down to a tenth of the tolerances FTOL and XTOL (a start
// point clearly on the path).
inline constexpr double kStartFnormFloor = 0.1;
inline constexpr double kStartTolShare = 0.1;
// A start correction step damped below 0.001 that more than doubled the
// residual is halved.
inline constexpr double kStrongDamping = 0.001;
// A start correction that brings the residual below 1/40 of the last one
// keeps its Jacobian; a slower one asks for a new one.
inline constexpr double kFastFall = 0.025;
}  // namespace path_k

// The step predictors and step rules (fcont_predict, fcont_cubsolve,
// fcont_tgtstep, fcont_stpfac, fcont_curvstp).
namespace predict_k {
// Newton's method on the cubic ends at a correction below 1e-8 of the last
// step length.
inline constexpr double kCubicTol = 1e-8;
// A predicted tangent whose cosine with the last one is below 0.55 (an
// angle above about 57 degrees) turned too sharply: the step is halved.
inline constexpr double kTangentCosine = 0.55;
// The target value of the parameter: a step that would reach it within
// 1.6 steps is cut to 0.55 of the way, so that the next step lands on it
// without a step shorter than about half the present one; one farther
// away leaves the step as it is.
inline constexpr double kTargetReach = 1.6;
inline constexpr double kTargetShare = 0.55;
// The step factor of fcont_stpfac is kept in [1/8, 8]: no step grows or
// shrinks by more than 8 at once.  With no usable measure it is 1/8.
inline constexpr double kFactorLeast = 0.125;
inline constexpr double kFactorMost = 8.0;
// A contraction measure B of at most 2e-15 (rounding level) is no
// contraction: the step grows by the largest factor.
inline constexpr double kNoContraction = 2e-15;
// fcont_curvstp: the curvature estimate is no less than 0.001, nor than
// 0.01 / h (a path straight to rounding is no reason for unbounded steps),
// and the deviation allowed no less than 1% of the step.
inline constexpr double kCurvatureFloor = 0.001;
inline constexpr double kCurvatureShare = 0.01;
inline constexpr double kDeviationShare = 0.01;
}  // namespace predict_k

// Norms, factorisation and bounds.
namespace numeric_k {
// The 2-norm sums the squares as they are while the largest magnitude lies
// in [1e-20, 1e20]; outside, it scales by that magnitude first, so that no
// square overflows or underflows.
inline constexpr double kNormBig = 1e20;
inline constexpr double kNormSmall = 1e-20;
// The dense LU and its update count a pivot below 16 EPSMCH as zero: a few
// units of rounding of the elimination.
inline constexpr double kPivotUlps = 16.0;
// A point outside its bounds is put back inside, 1% of the smaller of its
// distance outside and the range, so that it does not sit on the bound.
inline constexpr double kBoundPullIn = 0.01;
// The rounding noise of a difference quotient of residuals F and FB with a
// step H: 1e-14 max(|F|, |FB|, 1) / |H| (about fifty units of rounding of
// a residual, divided by the step).
inline constexpr double kQuotientNoise = 1e-14;
// The bordered solve combines its two solutions by mu = -a / d only while
// |d| is above 1e-4 |a|: a smaller d would scale the second solution by
// more than 1e4, a step made of the rounding of the cancellation in d.
inline constexpr double kBorderPivot = 1e-4;
}  // namespace numeric_k

// The options of the sparse LU package as the driver passes them on.
namespace sparse_k {
// SPCFAC below 0.1 (a word left at 0, say) counts as not given and becomes
// 1: the package takes max(1, SPCFAC) times the least work-space size.
inline constexpr double kSpcfacLeast = 0.1;
}  // namespace sparse_k

}  // namespace orvika::fcont
