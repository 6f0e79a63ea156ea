// The scalar routines' tolerances, thresholds and fixed numbers, one family
// to a namespace, each with the reason for its value.  Changing one changes
// results: the routines' callers rely on every value as it stands.
#pragma once

#include <cfloat>
#include <limits>

#include "orvika/orvika_types.h"

namespace orvika {

// The scalar routines write their few messages on the fixed unit 6.
inline constexpr IWORD kScalarMessageUnit = 6;

// Overflow-safe exponential and logarithm (RTO_CHK_DLOG, RTO_DEXP, RTO_SLN,
// RS_DEXP and their twins).
namespace smooth {
// Up to |X| = 30 the exponent is taken as it is (e^30 is about 1e13).
inline constexpr double kKnee = 30.0;
// Beyond the knee the exponent rises by at most 16 more, to 46 (e^46 is
// about 1e20), so that no finite argument overflows.
inline constexpr double kRise = 16.0;
inline constexpr double kCap = kKnee + kRise;  // 46
// RTO_CHK_DLOG reaches its cap at |X| = 1000 along a straight line, so its
// slope stays non-zero up to there.
inline constexpr double kCapArg = 1000.0;
inline constexpr double kDlogSlope = 16.0 / 970.0;  // kRise / (kCapArg - kKnee)
// RS_DEXP's exponent kKnee + kRise (1 - kRise / (X - kPole)) joins e^X at the
// knee with value and slope, and tends to the cap: kPole = kKnee - kRise.
inline constexpr double kPole = kKnee - kRise;  // 14
// RTO_SLN follows the logarithm down to 1e-6; below, it is the logarithm of
// a matched exponential, ln(e^(X/1e-6) 1e-6 / e), equal in value and slope
// at 1e-6, and that turns linear in its argument below 1e-7 so that it stays
// finite for every X.
inline constexpr double kSlnKnee = 1e-6;
inline constexpr double kSlnKneeInv = 1000000.0;  // 1 / kSlnKnee, as the slope
inline constexpr double kSlnJoin = 3.6787944117144235e-7;  // 1e-6 / e
inline constexpr double kSlnFloor = 1e-7;
inline constexpr double kSlnFloorInv = 10000000.0;  // 1 / kSlnFloor, as the slope
inline constexpr double kLn1em7 = -16.11809565095832;  // ln(1e-7)
}  // namespace smooth

// The safeguarded solvers ORVK_ROOT1N and ORVK_ROOT2N.
namespace root_detail {
// Relative precision: the machine epsilon, raised to 2^-46.
inline constexpr double kEps = DBL_EPSILON > 0x1p-46 ? DBL_EPSILON : 0x1p-46;
// A recorded slope W(6) or step cap W(3) of this magnitude or more counts
// as none.
inline constexpr double kNoValue = 1e30;
// Counter words are read as integers below this magnitude (2^63 is about
// 9.22e18); beyond it they count as 0.
inline constexpr double kCounterLimit = 9.0e18;
// Start step without slope or cap: 0.01 (|X| + 0.01), the inner 0.01
// giving a step at X = 0.
inline constexpr double kStartFraction = 0.01;
inline constexpr double kStartOffset = 0.01;
// No start step is shorter than 0.001 |X| nor 1e-6, and no doubled step
// shorter than 0.001 |X|.
inline constexpr double kMinStepRel = 0.001;
inline constexpr double kMinStepAbs = 1e-6;
// Two points closer than 1e-4 |X| give no slope worth keeping.
inline constexpr double kSlopeSpacing = 1e-4;
// ROOT2N measures that spacing from |X|, but not below 0.001.
inline constexpr double kSpacingFloor = 0.001;
// A residual 1000 times the recorded ones (or their floor) is a blow-up.
inline constexpr double kBlowUpFactor = 1000.0;
// ROOT1N steps back 99% of the way to the last point after a blow-up,
// with a floor of 1e10 (so only residuals beyond 1e13 count); ROOT2N steps
// back 75%, with a floor of 100 (residuals beyond 1e5).
inline constexpr double kBlowUpFloor1 = 1e10;
inline constexpr double kBlowUpBack1 = 0.99;
inline constexpr double kBlowUpFloor2 = 100.0;
inline constexpr double kBlowUpBack2 = 0.75;
// A residual above 80% of the best one falls too slowly.
inline constexpr double kSlowFall = 0.8;
// ROOT1N marks in the fraction of its counter word that the secant slopes
// turned (0.101) and that a vertex step was taken (0.202).
inline constexpr double kMarkSlopeTurn = 0.101;
inline constexpr double kMarkVertex = 0.202;
// The quadratic model needs the secant slopes to differ by more than 1e-5
// of their size; below that the curvature is taken as none.
inline constexpr double kCurvatureRel = 1e-5;
// A vertex whose model value is within this many TOL of R shows a
// stationary point: 0.1 (ROOT1N), 0.5 (ROOT2N).
inline constexpr double kVertexWithin1 = 0.1;
inline constexpr double kVertexWithin2 = 0.5;
// A vanishing secant step is pushed a sixteenth of the way to the bracket
// point.
inline constexpr double kBracketNudge = 0.0625;
// Steps go at most 90% of the way to the bracket point, so that none lands
// on it.
inline constexpr double kShortOfBracket = 0.9;
// ROOT2N takes a lingering run's bracket step only while X is still more
// than a fifth of |X2 - XB| away from the bracket point.
inline constexpr double kBracketProgress = 0.2;
// ROOT2N's bracket step leans to the end whose residual is below 1% of
// the other's: 75% of the way (25% when it is X).
inline constexpr double kResidualRatio = 0.01;
inline constexpr double kLeanStep = 0.75;
// ORVK_KROOT1 measures TOL relative to |X|, but not below 0.01.
inline constexpr double kKrootFloor = 0.01;
}  // namespace root_detail

// The bracketing root finder ORVK_ROOTFM and its twin.
namespace rootfm_k {
// The plain routine widens the bounds by 1e-15 max(1, bound), a few units
// of rounding, before it tests a point against them.
inline constexpr double kBoundSlack = 1e-15;
// The model is checked by how far the bracket fraction it gives the last
// point lies from the one that point has: more than 0.9, the step bisects;
// less than 0.3, it takes the model's root; between, the extrapolated point.
inline constexpr double kMistrust = 0.9;
inline constexpr double kTrust = 0.3;
// Model points keep 1e-10 of the larger bound's magnitude from the ends.
inline constexpr double kInterior = 1e-10;
}  // namespace rootfm_k

// The continuation predictors ORVK_ARCONS and ORVK_TRCONS.
namespace arcons_k {
// Stand-in for 1 / 0 when the recorded abscissae or values coincide.
inline constexpr double kHuge = 1e30;
// Values closer than 1e-30 count as equal.
inline constexpr double kTiny = 1e-30;
// ARCONS takes the curve as flat when the middle point's normalised
// abscissa is 0, beyond 9e8 (the span was 0: see kHuge) or within 1e-10 of
// 1; TRCONS when it is 0 or beyond 0.99.
inline constexpr double kFlatFar = 9e8;
inline constexpr double kFlatNear = 1e-10;
inline constexpr double kFlatTr = 0.99;
// A middle point within 1% of either end gives no usable curvature.
inline constexpr double kMiddleBand = 0.49;
// The abscissae are degenerate when they span less than 1e-7 of X1.
inline constexpr double kSpreadRel = 1e-7;
// Newton's method on the model stops at a correction of 1e-6 (of the
// normalised span), or after 25 corrections.
inline constexpr double kNewtonTol = 1e-6;
inline constexpr int kNewtonMax = 25;
// A limited step multiplies the step limit W(7) by 0.95 (ARCONS) or by 1.5
// (TRCONS).
inline constexpr double kLimitShrink = 0.95;
inline constexpr double kLimitGrow = 1.5;
// The counter's stages after ORVK_ARCONS_START: at 2 a secant step through
// the last two points, from 3 on the three-point model.
inline constexpr IWORD kCountSecant = 2;
inline constexpr IWORD kCountModel = 3;
// IOPT of ORVK_TRCONS and ORVK_TTEMP: 1 or less a normal start; above, the
// first call resumes from the slope an earlier run left in the record.
inline constexpr IWORD kIoptNormal = 1;
}  // namespace arcons_k

// The closed-form cubic solver CROOTS.
namespace cubic_k {
// 2 pi / 3 and 4 pi / 3, correctly rounded.  Newton's polish cannot make
// up for a coarser angle: a root next to another one has a small slope, so
// its residual reaches the precision of its value while the root is still
// wrong in the tenth digit.
inline constexpr double kThirdTurn = 0x1.0c152382d7366p+1;
inline constexpr double kTwoThirdsTurn = 0x1.0c152382d7366p+2;
// Newton's polish stops at a residual within epsilon of the sum of the
// magnitudes of the polynomial's terms, the precision of its value: a
// larger residual still says where the root lies (a root is then good to
// its conditioning, eps times that sum over |p'|), and a step is kept only
// when it lowers the residual.
inline constexpr double kPolishLevel = std::numeric_limits<double>::epsilon();
// IPRINT: from 8 ORVK_CUBIC prints its roots, from 10 also the square of
// the discriminant.
inline constexpr IWORD kPrintRoots = 8;
inline constexpr IWORD kPrintDiscriminant = 10;
}  // namespace cubic_k

// The one-dimensional solvers ORVK_FCON, ORVK_FCON2 and ORVK_FCON3X.
namespace fcon_k {
// F changed by less than 1e-10: converged (ORVK_FCON).
inline constexpr double kConverged = 1e-10;
// A change of F below 1e-5 of its scale gives no trustworthy slope.
inline constexpr double kFlatRel = 1e-5;
// Steps of X below 1e-8 give no slope either.
inline constexpr double kStepTiny = 1e-8;
// FCON3X's curvature test: products of differences below 1e-10 of the step.
inline constexpr double kCurvature = 1e-10;
// A point beyond the bracket is pulled in to 3/4 of the way from the inner
// point to the bound.
inline constexpr double kPullIn = 0.75;
inline constexpr double kPullOut = 0.25;  // 1 - kPullIn
// A step without good progress stays a tenth of the bracket from its ends.
inline constexpr double kMargin = 0.1;
}  // namespace fcon_k

// The twin G_ORVK_ACCITR reads ORVK_ACCITR's own start-up values
// (accitr_k in tearconv/constants.hpp).

// Lagrange interpolation (ORVK_INTERP): the floor of a divisor, which
// guards a repeated abscissa (its divisor is 0 up to rounding).
namespace interp_k {
inline constexpr double kDivisorFloor = 1e-15;
// |MODE| of ORVK_QDEXTR that takes the parabola from COEF (no fit).
inline constexpr IWORD kQdextrGiven = 2;
}  // namespace interp_k

// The spline fits (ORVK_SPLINE, ORVK_SMCRV and their twins).
namespace spline_k {
// A local cubic whose slope has a root inside (0.25, 0.75) of its interval
// is made linear; a root nearer an end is mirrored outside the interval at
// a quarter of its distance from that end, but no more than 0.01 beyond it.
inline constexpr double kRootCentre = 0.75;
inline constexpr double kRootEnd = 0.01;
// SMCRV's repair: coefficients of magnitude at most 1e-15 count as zero.
inline constexpr double kZero = 1e-15;
// MODE: the shape-preserving Hermite cubic, or straight lines; any other
// value makes the local cubics.
inline constexpr IWORD kModeHermite = 2;
inline constexpr IWORD kModeLines = 3;
}  // namespace spline_k

// The twin G_ORVK_NCONV reads ORVK_NCONV's own thresholds (broyden_k in
// tearconv/constants.hpp).

// Adaptive Gauss quadrature (ORVK_QUAD, ORVK_GAUSSINT): three-point
// Gauss-Legendre rules on a piece and on its three children.
namespace quad_k {
inline constexpr IWORD kLevels = 30;                       // deepest level
inline constexpr double kNode = 0.1127016653792583;       // (1 - sqrt(0.6)) / 2
inline constexpr double kSecond = 3.436491673103706;      // sqrt(0.6) / (1 - sqrt(0.6))
inline constexpr double kW49 = 4.0 / 9.0;                 // centre weight
inline constexpr double kW518 = 5.0 / 18.0;               // outer weight
inline constexpr double kTighten = 1.4;                   // tolerance divisor per level
// Agreement of a piece's two estimates, relative to the sum of their
// magnitudes, that rounding alone can account for.
inline constexpr double kRoundingLevel = 8.0 * std::numeric_limits<double>::epsilon();

// (1 - sqrt(0.6))^m, m = 1..30: length of a first child relative to the
// piece that began the chain of first children.
inline constexpr double kT[kLevels] = {
    0.2254033307585167,    5.080666151703326e-2,  1.145199073065985e-2,  2.581316854506387e-3,
    5.818374167488369e-4,  1.311480916951190e-4,  2.956121669070317e-5,  6.663196703358748e-6,
    1.501906730436229e-6,  3.385347795289597e-7,  7.630686688342760e-8,  1.719982195527133e-8,
    3.876897157171620e-9,  8.738655322347074e-10, 1.969722016007669e-10, 4.439819030765088e-11,
    1.000749997499500e-11, 2.255723826929645e-12, 5.084476638612896e-13, 1.146057969507213e-13,
    2.583252835692684e-14, 5.822737933565140e-15, 1.312464524359545e-15, 2.958338752930337e-16,
    6.668194084224943e-17, 1.503033156728539e-17, 3.387886797671002e-18, 7.636409684278484e-19,
    1.721272177872963e-19, 3.879804820345346e-20};

// The whole interval's sum: the outer weights relative to the centre one,
// (5 / 18) / (4 / 9) = 5 / 8.
inline constexpr double kOuterToCentre = 0.625;
// The test points of a level lie a fifth of the interval inside its ends.
inline constexpr double kProbe = 0.2;
}  // namespace quad_k

}  // namespace orvika
