// The regression routines' tolerances, thresholds and fixed numbers, and
// the codes that have no public enum: those shared by the engines first,
// then one namespace to an engine, each with the reason for its value.
// Changing one changes results: callers rely on every value as it stands.
// The tests that use the shared thresholds are declared in regress.hpp.
#pragma once

#include <cfloat>
#include <cmath>

#include "orvika/orvika_types.h"

namespace orvika {

// ---- codes shared by the engines and ORVK_BNLLSQ -----------------------------

// ORVK_PPSCLR.EVALKIND, the kind of the model evaluation under way that the
// host reads (orvika/regress.h): none; the base point of the first
// iteration; a later base, trial or final point; a parameter perturbed.
inline constexpr IWORD kEvalNone = 0, kEvalFirstBase = 1, kEvalPoint = 2, kEvalParameter = 3;
// Measured variable M perturbed: 10 M + 3, the code of a parameter carrying
// the variable's number in its tens.
constexpr IWORD eval_kind_measured(IWORD m) { return 10 * m + kEvalParameter; }
// ORVK_CLUEBR.STATUS during the final model evaluation (the iteration
// number during an iteration, 0 outside them).
inline constexpr IWORD kStatusFinal = -1;
// KDEM that names the nine-argument model form; ORVK_BNLLSQ always hands it.
inline constexpr IWORD kKdemNineArg = -2;
// The estimates returned by a general-form run are the measurements
// projected onto the constraints at the returned parameters: fixed-parameter
// adjustment passes (each exact where the constraints are linear in the
// measurements, quadratically convergent otherwise) until the root mean
// square of the relative changes is at the rounding level (kProjectTol),
// at most kProjectPasses of them.
inline constexpr IWORD kProjectPasses = 20;
// The report's line for a run whose start point gave no finite value of
// the model or of its derivatives (the run ends there, nothing determined).
inline constexpr const char* kNoFiniteStart =
    "THE START POINT GAVE NO FINITE VALUE OF THE MODEL";
inline constexpr double kProjectTol = 1e-13;
// The engines' count of iterations before the Britt-Luecke ones (KD) when
// there are none: a negative KDEM, or one not below the iteration limit.
inline constexpr IWORD kNoBrittLuecke = -1;
// ORVK_BNLLSQ: IENG that picks ORVK_LUEBRI (any other ORVK_LUEBRN); IBOUND
// for bounds given in PLOW and PUPP; the print level IPRINT (not the
// engines' report level below) from which it prints the least work lengths.
inline constexpr IWORD kEngineLuebri = 1, kBoundsGiven = 1, kPrintWorkLengths = 4;
// KDEM 0 asks ORVK_LUEBRN for one Deming iteration before Britt-Luecke.
inline constexpr IWORD kLeastDeming = 1;
// NDRV that asks for central differences: a forward and a backward sweep.
inline constexpr IWORD kNdrvCentral = 2;

// Report levels of both engines: each admits what the ones below it print.
// The report works at KPRINT = IPRINT - 1 (orvika/regress.h): from 0 the
// final report (results and statistics); from 1 a block for each iteration
// and the run's notices; from 2 the detail of each iteration (steps,
// searches, gradient, adjustments), the echo of the input, the per-point
// troubles and the final values with the correlations.  The levels above
// differ by engine (kPrintDamping, kPrintDerivatives; kPrintMatrices).
inline constexpr IWORD kPrintFinal = 0;
inline constexpr IWORD kPrintIterations = 1;
inline constexpr IWORD kPrintDetail = 2;

// A parameter's typical magnitude is its magnitude at the start plus 0.01,
// |P0| + 0.01: one that starts at 0 still has a scale for the relative
// tests (run-away growth, saturation, the engines' relative steps).
inline constexpr double kTypicalOffset = 0.01;

// Effect of a parameter on the weighted values, relative to the root of
// their size, at or below which the model has saturated in it (saturated,
// saturating): far below any parameter that shapes a fit.
inline constexpr double kSaturated = 1e-13;
// Growth of a parameter over its typical magnitude at the start beyond which
// the parameters may have followed a valley of the model outwards to a limit
// at infinity (ran_away).
inline constexpr double kRunaway = 1e4;
// Part of the parameters' separate effects at or below which the effect of
// their joint growth counts as lost (growth_flat): a genuine fit with
// independent derivative columns keeps a part of order one.
inline constexpr double kFlatGrowth = 1e-4;
// A step that the convergence tests call negligible (by the relative
// parameter steps, whose floor of 1e-4 hides a parameter far below it, or
// by a search along difference quotients that finds no lower point) proves
// convergence only where the undamped step promises little: less than
// kStillToGain of the objective.  One that would remove most of it marks no
// minimum.
inline constexpr double kStillToGain = 0.5;
// Pivot of the normal matrix's factor, relative to its diagonal (that is, of
// the unit-diagonal scaled matrix), at or below which some combination of the
// parameters counts as having no effect on the values: a few hundred times
// the precision.  Difference quotients of relative step h resolve a pivot
// only down to about h^2 (their columns carry relative errors of about h), so
// with them the level is kDepSteps h^2 when that is larger, but never above
// kDepMax: fits that are merely ill-conditioned keep pivots far above it
// (1e-9 and more at the certified solutions of the hardest reference fits),
// and a coarse difference step must not take them for dependent.
inline constexpr double kDependent = 1e-13, kDepSteps = 10, kDepMax = 1e-11;
// Variance of an exact constraint relative to the smallest positive one
// (exact_variance): the constraint is held to about 1e-4 of the smallest
// standard deviation, while the normal matrix keeps the other points'
// information above its rounding.
inline constexpr double kExactVariance = 1e-8;
// Units of the precision that each term of an objective carries in its
// rounding (objective_rounding): its measured and model values, and the
// operations that combine them.
inline constexpr double kRoundUlps = 4;
// An objective at most kExactFit times the sum of the squared weighted
// measured values fits the data to rounding (exact_fit): the residuals'
// root sum of squares at most 1e-12 of the data's, a few thousand units of
// the precision, what the rounding of the data and of a model of many
// operations leaves.  Relative to the data, since an objective carries the
// units of the data squared: an absolute level would call every fit of
// small numbers exact and none of large ones.  A fit to data rounded to
// ten digits or fewer lies above it and goes through the first-order tests.
inline constexpr double kExactFit = 1e-24;
// Rounding levels of an objective within which a change counts as none
// that no evaluation can confirm: the comparison of two evaluations, each
// rounded to the level, and a model evaluated with more operations than
// the level counts.
inline constexpr double kUnconfirmed = 4;

// Difference quotients (LBDERV): a value far below its units u (|x| < 0.01 u)
// is stepped as if it were 0.01 u, so that the step does not shrink with the
// value into its rounding.
inline constexpr double kDiffStepFloor = 0.01;

// The time limit: another iteration is expected to take up to 1.5 times the
// last one, so the run stops while that still fits in the time left.
inline constexpr double kTimeMargin = 1.5;

// Per-point weights (LBCOVI): a zero entry of a point's constraint
// covariance is held at 1e-30, so that the packed block stays invertible; a
// diagonal that holds it marks an exact constraint (zero variance).
inline constexpr double kZeroCovariance = 1e-30;
// Pivot floor of the per-point factors (DMCHOL): a constraint Jacobian whose
// pivot falls below 1e-8 of its diagonal is reported as rank-deficient.
inline constexpr double kPointCholTol = 1e-8;

// Pivot floor of the inverse of the per-point constraint covariances
// (LBCOVI), held in single precision as it has always been.
inline constexpr float kCoviTol = 1e-14f;

// The report marks a parameter as on its bound L or U within 1e-6 of its
// magnitude (six significant digits, as the report prints it).
inline constexpr double kOnBoundRel = 1e-6;
// The iteration line shows the relative change of the parameters up to
// 99.999, the widest value its field holds.
inline constexpr double kRchShown = 99.999;

// ORVK_LUEBRN's Levenberg-Marquardt control.
namespace luebrn_tol {
// Floor of the scaled lengths, relative to the root of the size of the
// weighted measurements: the lengths (LEN, PLEN, the target) measure the
// effect of the parameters on the weighted values, so an absolute floor (1)
// would make the step control depend on the units of the data.
inline constexpr double kLenFloor = 1e-6;
// Initial target length, relative to the same root.
inline constexpr double kLenStart = 1000;
// Pivot of the unit-diagonal normal matrix below which a parameter counts
// as not determined by the data (the statistics' factor).
inline constexpr double kRankTol = 1e-13;
// Relative change of the parameters (RCH) at the resolution of P.
inline constexpr double kRchRound = 16 * DBL_EPSILON;
// Accepted negligible steps in a row, without the first-order conditions,
// that end a phase as stalled; and the relative step at the floor of the
// step lengths (1e-10 of |P| and of the floor of the scaled lengths, so up
// to twice 1e-10 relative to either).
inline constexpr IWORD kStallRun = 10;
inline constexpr double kFloorRch = 2e-10;
// Floor of the step lengths: a scaled step of at most 1e-10 of |P| (or of
// the floor of the lengths) is negligible, its target never smaller; a
// relative change of the parameters at 1e-10 is negligible whatever TOL
// asks.
inline constexpr double kNegligibleLen = 1e-10;
// Damping scale of a parameter without effect yet: 1e-6 of the largest
// diagonal (of 1 where there is none), so that no parameter freezes.
inline constexpr double kDampScaleFloor = 1e-6;
// Smallest damping factor: a few units of the precision of the diagonal.
inline constexpr double kDampMin = 1e-15;
// Initial shift of the damping-length model len ~ 1 / (rlm + shift).
inline constexpr double kShiftStart = 0.1;
// Damping steered to the target: a length within 10% of it is taken; at
// most 20 solves.
inline constexpr double kLenMatch = 0.1;
inline constexpr IWORD kMaxSolves = 20;
// Two lengths within 0.1% of each other give no slope: the damping moves
// by a factor 4 instead.
inline constexpr double kSameLenLo = 0.999, kSameLenHi = 1.001;
// Each new damping moves by at least 5% from the last, towards the target.
inline constexpr double kDampDown = 0.95, kDampUp = 1.05;
// A new damping outside the bracket goes a tenth of the way to its end.
inline constexpr double kBracketStep = 0.1;
// First target of an iteration: at least 0.001 of the parameters' scaled
// length, and for Britt-Luecke at most 0.1 of it.
inline constexpr double kTargetMin = 0.001, kTargetMaxBL = 0.1;
// The first iterations aim no shorter than 1.1 TOL of that length, so that
// their steps can show convergence.
inline constexpr double kEarlyTarget = 1.1;
// Ratios of actual to predicted decrease that steer the target: at most
// 0.125 poor (the target shrinks by 2 more, and a growing target stops),
// from 0.75 good and from 0.9 very good (it grows by 2 for each).
inline constexpr double kRatioPoor = 0.125, kRatioGood = 0.75, kRatioVeryGood = 0.9;
// Weighted least squares: the second-order correction s of a poor trial
// step d is tried only where |s| <= 0.1875 |d| (scaled lengths).  s is half
// the geodesic acceleration a of the step, and 0.1875 is the usual bound
// 2 |a| / |d| <= 0.75 on it (M. K. Transtrum, J. P. Sethna, Improvements to
// the Levenberg-Marquardt algorithm for nonlinear least-squares
// minimization, arXiv:1201.5885, 2012).
inline constexpr double kCorrectionShare = 0.1875;
// At most 8 corrections of one trial, each from the last: each removes all
// but about the step's relative length of the miss, so that 8 bring a
// trial of a tenth of the parameters' length to the rounding level.
inline constexpr IWORD kMaxCorrections = 8;
// Where some point weighs far above the others, the first correction of a
// trial at most 1/200 of the step's scaled length (1/40 of
// kCorrectionShare's bound on the acceleration): the corrections restored
// the heavy residuals at second order, the linear model describes the
// step, and the target length steers as after a single correction.  (1/50
// let a MGH09 run from NIST's first start grow into another basin.)
inline constexpr double kCorrectionSmall = 0.005;
// A trial that raises the objective by 10% is rejected; but for a refresh
// of the first three iterations, whose new weights alone may raise it by up
// to 20%.
inline constexpr double kRiseReject = 1.1, kRiseRefresh = 1.2;
// A retreat along the undamped step that leaves less than 0.001 of the
// failed step's length is no retreat.
inline constexpr double kRetreatMin = 1e-3;
// Britt-Luecke: the penalty weight takes 1.25 times the least weight that
// makes the trial no better than the base; the merit search ends when the
// penalty falls to 0.2 of the change of the sums.
inline constexpr double kPenaltyMargin = 1.25;
inline constexpr double kPenaltyCut = 0.2;
// Britt-Luecke phase end: penalty sums above 1e-4 of the adjustment sum
// leave the constraints unmet; above 0.01 at both the base and the last
// trial, loose.
inline constexpr double kUnmet = 1e-4, kLoose = 0.01;
// Measurement adjustment: the largest relative adjustment of the estimates
// (RMAX) 0.5 in the merit search of an iteration; at a phase end 1e10 when
// there are only Deming iterations (no limit), else 0.25; the adjustment
// has converged when it moves them by at most 0.01.
inline constexpr double kAdjustTrial = 0.5;
inline constexpr double kAdjustFree = 1e10, kAdjustPhaseEnd = 0.25;
inline constexpr double kAdjustDone = 0.01;
// Codes of IODS: Deming iterations whose base objective may rise by a
// refresh of the weights; weighted least squares before the switch (the
// choice of ORVK_BNLLSQ).  Any other value: plain Deming iterations.
inline constexpr IWORD kIodsRefresh = 2, kIodsWeighted = 3;
// Trial passes of one iteration before it fails (ORVK_REG_TRIALS_FAILED,
// "ten trial steps"); a retreat along the undamped step is one more.
inline constexpr IWORD kMaxPasses = 10;
// The first three iterations: a refresh may raise their objective (by up
// to kRiseRefresh), and their convergence needs both the parameters' and
// the objective's changes within TOL (later ones either); the first four
// aim no shorter than kEarlyTarget TOL.
inline constexpr IWORD kRefreshIterations = 3, kEarlyIterations = 4;
// Trials of the Britt-Luecke merit search: the first, at the updated
// estimates, and one after a further update of them; only the first after
// a phase end whose adjustment passes did not converge.
inline constexpr IWORD kMeritTrials = 2, kMeritTrialsAfterFailedAdjustment = 1;
// Report levels (KPRINT = IPRINT - 1) above kPrintDetail: from 3 the
// damping search of each step and the derivatives of the first iteration;
// from 4 the derivatives of every iteration.
inline constexpr IWORD kPrintDamping = 3;
inline constexpr IWORD kPrintDerivatives = 4;
// Report level from which the analytic derivatives are checked against
// differences (which then need SSND).
inline constexpr IWORD kCheckLevel = kPrintDamping;
// Undamped steps taken in a run on a promise that the objective's rounding
// hides (unconfirmed_step): one reaches the minimum where the promise is
// right (the next promise is of its square), a second covers a first
// that a bound or the curvature cut short.
inline constexpr IWORD kMaxUnconfirmedSteps = 2;
}  // namespace luebrn_tol

// ORVK_LUEBRI's Gauss-Newton control.
namespace luebri_tol {
// Damping factors after stalled searches: the first, and the last one tried.
inline constexpr double kMuStart = 1e-3, kMuMax = 1e10;
// Damping below which full steps drop it altogether.  It decays by 10 per
// full step: dropping it at once after the first full step that it made
// possible sends the next iteration back to the step that stalled.
inline constexpr double kMuDrop = 1e-6;
// A search that accepts less than kShortStep of the step finds the linear
// model trusted far beyond its reach: the damping grows by kMuGrow (from
// kMuStart), shortening the next step where the search had to cut it.
inline constexpr double kShortStep = 0.1, kMuGrow = 3;
// Part of the diagonal added to a normal matrix singular to rounding for
// its step (see the bounded step): a few units of the precision.
inline constexpr double kRidge = 1e-15;
// Pivot of the unit-diagonal scaled normal matrix below which its columns
// count as dependent (as in the default engine).
inline constexpr double kUndeterminedPivot = 1e-13;
// The step-factor search: a factor kept from the last iteration at or below
// 1e-10 of the step size starts again at the full step; a doubled factor of
// 0.9 or more is rounded up to the full step; three factors closer than
// 1e-10 leave no parabola to interpolate.
inline constexpr double kGammaFloor = 1e-10;
inline constexpr double kGammaFull = 0.9;
inline constexpr double kGammaApart = 1e-10;
// Pivot floor of the inverse of the per-point weight blocks.
inline constexpr double kBlockInvTol = 1e-12;
// Floor of the relative step test: 1e-4 of the parameter's start, so that
// a parameter's units do not decide it (1e-4 itself for a start at 0).
inline constexpr double kStepFloor = 1e-4;
// Codes of IODS, the line search of the Deming iterations: none; each
// search from STPSIZ.  Any other value: each from the last factor.
inline constexpr IWORD kIodsNoSearch = 0, kIodsFromStpsiz = 2;
// Halvings of the step factor that one line search tries (down to 2^-15
// of its first factor) before it takes the best point found.
inline constexpr IWORD kMaxHalvings = 15;
// A search point whose decrease is at most kPoorTrial of the decrease that
// the linear model predicts for it is corrected back towards the curve
// along which the model holds (a valley bent by a heavily weighted point):
// Gauss-Newton steps from it with the derivatives of the iteration, each
// tried only while it is at most kBendShare of the search step (scaled
// lengths: a longer one shows the step itself beyond the linear model's
// reach, and the search shortens it), at most kMaxBends of them, each kept
// only where it lowers the objective.  (On Misra1a with one point weighted
// as exact, the default engine's bound 0.1875 took 30-80 % more
// evaluations than 0.5; 1 no fewer.)  The valleys of curved models bend
// too, weighted alike or not: on the NIST problems the corrections save
// about a third of the evaluations with the caller's derivatives.
inline constexpr double kPoorTrial = 0.125, kBendShare = 0.5;
inline constexpr IWORD kMaxBends = 8;
// From the second correction of a search point on, the rate at which the
// last one changed the point's miss rescales the next, by at most
// kBendSecant either way (a secant along the corrections: those of a point
// weighted as exact overshoot by a steady share where the derivatives of
// the iteration are not those at the point).
inline constexpr double kBendSecant = 8;
// A pivot of the normal matrix's factor above kResolvedPivot of its
// diagonal (about 100 rounding units) is resolved by the elimination: one
// point weighted 1e12 above the others leaves their share of a pivot near
// 1e-13 of the diagonal, with about three correct digits; at 1e16 nothing
// of it is left.
inline constexpr double kResolvedPivot = 2e-14;
// Where some point's weight is capped (an exact or nearly exact point) a
// Gauss-Newton step whose relative steps have a root mean square above
// kTrustRelative is replaced by the Levenberg-Marquardt step of about that
// length, damped by the capped diagonal.  (Sweep of 16 NIST models x 4
// exact points x 2 starts x analytic / differences, in NIST's units and
// the response x1e-6, x1e6: 1.5, 2, 3 and 5 converged alike, 2 left the
// fewest ends off the fit; 30 let Rat43 from its first start into the
// saturated region again.)
inline constexpr double kTrustRelative = 2;
// That damping is found by bisection of its logarithm between kTrustMuMin
// and kMuMax, to a factor kTrustBracket (a length within about 20 %).
inline constexpr double kTrustMuMin = 1e-8, kTrustBracket = 1.5;
// Report level (KPRINT = IPRINT - 1) above kPrintDetail: from 3 the
// derivatives, the normal matrix and the gradient of every iteration (at
// kPrintDetail the derivatives of the first).
inline constexpr IWORD kPrintMatrices = 3;
// Report level from which the analytic derivatives are checked against
// differences (which then need SSND).
inline constexpr IWORD kCheckLevel = kPrintDetail;
}  // namespace luebri_tol

// The probe along a combination without effect (flat_dependence): the
// parameter moved most moves by 1e-2 of its magnitude.
inline constexpr double kFlatProbe = 1e-2;
// The relative step of the central differences of the Newton correction
// that follows the probe: the objective is near quadratic over it, and its
// rounding stays far below the differences.
inline constexpr double kFlatDiff = 1e-4;
// At most this many Newton corrections after each probe: each removes all
// but the part of the miss that the change of the curvature over the probe
// leaves (a few per cent where one point weighs far above the others).
inline constexpr int kFlatCorrections = 8;
// A combination of a small pivot (above the rounding of the unit-diagonal
// matrix, kFirstOrderRounding) whose probe rises by its quadratic form's
// prediction, within a factor kFirstOrderSpan on both sides, has the data's
// first-order effect (flat_dependence).
inline constexpr double kFirstOrderSpan = 4;
inline constexpr double kFirstOrderRounding = 64 * DBL_EPSILON;
// The statistics' pivot level after such a pivot: this share of it.
inline constexpr double kDeterminedShare = 0.5;
// The relative steps along each candidate's axis that must not lower the
// objective where a valley of minima along a curve is claimed: small
// enough that the slope shows before the curvature of a steep term, large
// enough that the change exceeds the objective's rounding.
inline constexpr double kStationSteps[] = {1e-8, 1e-6, 1e-4};
// A column of the null vector counts as a member of the dependent set when
// its scaled entry is at least this part of the largest one (the entries of
// a genuine member are of order one; those of an independent column are
// rounding).
inline constexpr double kMember = 1e-6;
// Dependence is judged with each point's weight held to at most this many
// times the median weight.  Positive weights leave the rank of the normal
// matrix as it is, so every genuine dependence stays; a point weighted far
// above the rest would otherwise fill the diagonals and leave the others'
// information below the pivot level.
inline constexpr double kWeightCap = 1e4;
// LUEBRN scales the damping of a parameter by the diagonal of the capped
// normal matrix (each point's weight held to kWeightCap times the median)
// only where the full diagonal exceeds it more than this many times.  A
// point weighted w times the median raises that ratio to at most about
// w / kWeightCap: one held as exact (the exact variance, w about 1e8) stays
// below, where the full diagonal's scale serves the steps that meet the
// point; one weighted 1e12 or more lies beyond, where the full diagonal is
// that point's alone and even the least damping holds back every
// parameter it sees against the others' curvature.
inline constexpr double kCappedScaleRatio = 1e5;
// A combination without effect leaves at a data point at most this part of
// its members' separate effects there (a genuine one leaves the accuracy
// of its null vector, far below; one dependent only where the model has
// not saturated leaves a part of order one at the saturated points).
inline constexpr double kPointCancel = 1e-3;

// ORVK_YSOLVE's Marquardt control.
namespace ysolve_tol {
// Relative step of the second-order differences that confirm a convergence
// judged on forward differences and serve the iterations after it: the cube
// root of the precision, which balances their truncation error (of order
// h^2) against the rounding of the values (of order eps/h), to about 1e-10
// relative.  (The forward differences of relative step 1e-3 carry errors of
// about 1e-3: too crude for a first-order test at tolerances far below.)
inline const double kFineRel = std::cbrt(DBL_EPSILON);
// Relative step of the forward differences.
inline constexpr double kCoarseRel = 0.001;
// Largest lambda; pi as the angle test has always taken it (eight digits),
// and the half turn in degrees.
inline constexpr double kLamMax = 1e8, kPi = 3.14159265, kHalfTurn = 180.0;
// A trial that lowered S with lambda above 1 while its step made more than
// a right angle (in degrees) with the scaled gradient ends the fit failed:
// the step of the damped system, positive definite, lies within it, so one
// beyond it says that the system has broken down to rounding.
inline constexpr double kRightAngle = 90.0;
// Defaults of the control words RCTL(1..4) left at 0: the factor of the
// lambda steps, the starting lambda, the factor tau of the floor of the
// relative step tests (tau |X0|) and the convergence tolerance on the
// relative steps.
inline constexpr double kDefaultNu = 10.0, kDefaultLambda = 0.01, kDefaultTau = 0.001,
                        kDefaultEps = 2e-5;
// Squared effect of a parameter on the values (its column's squared norm
// times its squared magnitude), relative to the size of the values, at or
// below which the parameter counts as having none: 1e-13 of the values, as
// the engines' saturation test.
inline constexpr double kNoEffect = 1e-26;
// Growth beyond the start (in typical magnitudes) at which a run still under
// way counts as following the model to infinity: far beyond kRunaway, since
// a run may wander out along a valley and come back (Eckerle4's Gaussian
// from its first start widens to 1e4 times its start before it finds the
// peak).
inline constexpr double kRunawayOnTheWay = 1e8;
// A gain of S beyond twice the decrease that the linear model of the step
// predicts counts as the inverse part of it in the damping rule: as far
// off the model as a gain of half the prediction.
inline constexpr double kGainFar = 2.0;
// Halvings of an iteration's step after trials whose values were not finite
// before such a trial counts as failed: down to 2^-30 (about 1e-9) of the
// step, well below any step that can still lower S.
inline constexpr IWORD kMaxRetreats = 30;
// Decrease of S, relative, that counts as rounding.
inline constexpr double kPredRound = 1e-12;
// Smallest factor by which an accepted step lowers the lambda carried into
// the next iteration (a step whose gain matches its prediction).
inline constexpr double kLamDown = 1.0 / 3.0;
// Effect on the values, relative to the root of their squared sum, below
// which a parameter's magnitude counts as 0 for the relative step tests:
// far below any parameter that shapes the fit, far above the rounding
// (1e-16) that a parameter whose optimum is 0 keeps, so that its steps
// (at most eps of this effect, 2e-13 by default) still count as nil.
inline constexpr double kZeroEffect = 1e-8;
// Pivot of the scaled normal matrix (unit diagonal) at or below which its
// columns count as dependent to rounding: a few hundred times the precision.
// (Fits that are merely ill-conditioned keep pivots many orders above it.)
inline constexpr double kDependent = 1e-13;
}  // namespace ysolve_tol

}  // namespace orvika
