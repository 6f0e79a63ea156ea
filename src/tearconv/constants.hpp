// The tear-stream accelerators' tolerances, thresholds and fixed numbers,
// one family to a namespace, each with the reason for its value.  Changing
// one changes results: the host's flowsheets rely on every value as it
// stands.  The derivative twins of ORVK_ACCITR and ORVK_NCONV read the same
// names, so that a routine and its twin cannot drift apart.
#pragma once

#include "orvika/orvika_types.h"

namespace orvika {

// The scalar acceleration ORVK_ACCITR (and its twin G_ORVK_ACCITR).
namespace accitr_k {
// Start-up of a call with ITER <= 1: TMIN <= 0 becomes 1e-4, a TMAX below
// TMIN becomes 10, and a STPMAX at or below 0, or below 0.01 of the data's
// scale max(max|X|, max|DX|), becomes a tenth of the largest start value
// (or five times the largest change, when larger: room for the second call
// to take the whole step to the fixed point of a linear map of slope up to
// 5/6, whose step is lam/(1 - lam) times the change).  A limit left at 0
// by all-zero data is chosen so at the first call whose data is not.
inline constexpr double kTminDefault = 1e-4;
inline constexpr double kTmaxDefault = 10.0;
inline constexpr double kStpmaxLeast = 0.01;
inline constexpr double kStpmaxFraction = 0.1;
inline constexpr double kStpmaxChanges = 5.0;
// The factor is computed only when its denominator exceeds 1e-15 (scaled
// as the sums) or 0.001 of the numerator, whichever is smaller: below, the
// two changes are too nearly equal to give a slope, and the factor is 1.
inline constexpr double kDenomAbs = 1e-15;
inline constexpr double kDenomRel = 0.001;
// MODE: the factor from the change of DX (f = dold'(d - dold), g = |d -
// dold|^2) or from DX itself (f = |dold|^2, g = dold'(d - dold)); the sign
// of MODE says whether T is made non-negative.  The first call makes any
// other MODE kModeValues.
inline constexpr IWORD kModeChanges = 1;
inline constexpr IWORD kModeValues = 2;
}  // namespace accitr_k

// The Broyden updates of the inverse Jacobian (ORVK_BROYDN, ORVK_BROYDP,
// NCONV2, ORVK_NCONV and its twin G_ORVK_NCONV).
namespace broyden_k {
// Powell's damping factor theta = s's / (s's - s'HF) is kept at 0.1 or
// more (BROYDN's damped modes, BROYDP, NCONV2), so that one update never
// shrinks to nothing: H still learns a tenth of the secant condition.
inline constexpr double kThetaFloor = 0.1;
// A damping factor below 0.2 means the step and the update disagree so
// strongly that H is a worse guide than none: H is reset (BROYDN's damped
// reset mode, ORVK_NCONV).
inline constexpr double kThetaMin = 0.2;
// BROYDN and BROYDP keep the 1-norm of a step within 0.75 of the larger of
// ||X||_1 and ||F||_1: a limit measured by the data, so independent of the
// units of X and F, that still lets a substitution step through at 3/4.
inline constexpr double kStepShare = 0.75;
// ORVK_NCONV and ORVK_BRYSTM: values of magnitude above 5e34 are the host's
// missing values and stay out of the update.
inline constexpr double kMissing = 5e34;
// ORVK_NCONV: a coefficient above 5e34 (a denominator at rounding level)
// resets H instead of updating it.
inline constexpr double kCmax = 5e34;
// ORVK_BRYSTM: a step that would cross XLOW stops at 0.001 of the way from
// XLOW to XOLD, so that the variable stays above its bound and can still
// move back.
inline constexpr double kBoundStop = 0.001;
}  // namespace broyden_k

// The Wegstein accelerators (ORVK_WEGSTN, ORVK_BNDWEG and its variants).
namespace wegstein_k {
// A variable without a usable secant slope takes the factor 0.9 (before
// the bounds): the cautious move X := 0.9 X + 0.1 G(X).
inline constexpr double kDefaultFactor = 0.9;
// BNDWEG3 takes the secant test's threshold from TOL: a change of X below
// 0.1 TOL (1 - QMAX) relative to XOLD is too small to form a slope from.
inline constexpr double kSecantFromTol = 0.1;
}  // namespace wegstein_k

// The bounded Newton step ORVK_NEWTDX and the line search ORVK_SEARCH.
namespace newton_k {
// NEWTDX's equation weight DWT(i) = max_j |(J'J)(i,j)|, but no less than
// 1e-10, so that a zero row of the normal matrix gives no division by 0.
inline constexpr double kWeightFloor = 1e-10;
// The free direction entries below 1e-20 in magnitude block a step of the
// box-constrained QP only where the step would carry their variable
// measurably past its bound (ties between a double and a binary128 run are
// broken alike).
inline constexpr double kQpTiny = 1e-20;
// SEARCH fits no parabola through two step lengths closer than 1e-10: it
// takes the best stored point.
inline constexpr double kCoincide = 1e-10;
// SEARCH's contraction ends at a step below 1e-6, or within 1e-6 of the
// first point of the bracket.
inline constexpr double kStepFloor = 1e-6;
}  // namespace newton_k

// The host's option words of a tear block (OPT) and ORVK_NEWTON's integer
// parameters (IOPT), as the routines read them.
namespace tear_opt_k {
// OPT(1), the print level: from 6 ORVK_NEWTON reports each iteration (its
// number, the scaled vectors, the line search); from 8 the detail (the
// blocks on entry, base notes, free variables, the finished Jacobian,
// BRYSTM's H, WEGSTN2's factor of each variable); from 9 every Jacobian
// column as it is formed; from 10 the block on leaving ORVK_NEWTON.
inline constexpr IWORD kPrintIterations = 6;
inline constexpr IWORD kPrintDetail = 8;
inline constexpr IWORD kPrintColumns = 9;
inline constexpr IWORD kPrintExit = 10;
// OPT(6), the start: at most 1 the routines' own (H := -I and updates
// after the wait in BRYSTM, the substitution passes of ORVK_NEWTON); above
// it the caller's; 2 also cancels the wait (BRYSTM, WEGSTN2).
inline constexpr IWORD kOwnStart = 1;
inline constexpr IWORD kNoWait = 2;
// IOPT(10) of ORVK_NEWTON: 2 takes the acceleration slot 3 from QSCL and
// ROPT(12) whatever ROPT(11) says.
inline constexpr IWORD kAccelFromQscl = 2;
}  // namespace tear_opt_k

// The Newton phase of ORVK_NEWTON.
namespace newton_phase_k {
// A tear variable without a lower bound may step down to -1e10: the limit
// only keeps the box of the QP finite.
inline constexpr double kNoLowerLimit = -1.0e10;
// A bounded variable whose ROPT(14 + j) is missing, or larger than half
// its range, is perturbed by 0.01 of its range.
inline constexpr double kDefaultPerturbation = 0.01;
}  // namespace newton_phase_k

// MODE of ORVK_NEWTDX: 1 computes the equation weights DWT, then weights
// with them (>= 1 weights, <= 0 does not).
inline constexpr IWORD kNewtdxComputeWeights = 1;

}  // namespace orvika
