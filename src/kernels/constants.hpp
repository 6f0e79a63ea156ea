// The kernels' tolerances and floors, each with the reason for its value.
// Callers rely on every value as it stands: the public headers state most
// of them.
#pragma once

#include "orvika/orvika_types.h"

namespace orvika::kernel_k {

// ORVK_LINEQA: a column's scale is its largest magnitude but at least
// 1e-10, so that a zero column has a scale; a pivot of at most 1e-50 times
// its column's scale is singular.
inline constexpr double kColumnScaleFloor = 1e-10;
inline constexpr double kPivotRatioTiny = 1e-50;

// The residual norms (ORVK_RESID, RESIDC): the right-hand side's norm is
// taken at least 1e-10, so that the relative residual of B = 0 is finite.
inline constexpr double kRhsNormFloor = 1e-10;

// ORVK_TRIDIA: pivots have their magnitude raised to at least 1e-35, so
// that no division overflows or divides by zero.
inline constexpr double kTridiaPivotFloor = 1e-35;

// ORVK_SIMEQ: a pivot of at most 1e-16 (below the machine epsilon) is
// taken as zero: the matrix is singular.
inline constexpr double kSimeqNegligible = 1e-16;

// ORVK_ORTHOG: a vector whose reduced components are all within 1e-10 is
// dependent on the ones before it.
inline constexpr double kDependent = 1e-10;

// The dense analysis: an element x counts as not positive when
// x - 1e-9 < 1e-8, i.e. below about 1.1e-8.
inline constexpr double kPositiveShift = 1e-9;
inline constexpr double kPositiveBound = 1e-8;

// Sparse conversions drop entries of magnitude at most 1e-50 (a value that
// is not a number is kept).
inline constexpr double kDropTol = 1e-50;

// VRINV: magnitudes at most 1e-20 have no reciprocal (0 is stored), which
// would exceed 1e20.
inline constexpr double kNoReciprocal = 1e-20;

// Dumps: a real shown in a 5-column integer field is printed only when
// below 1e5 in magnitude (asterisks otherwise).
inline constexpr double kI5Limit = 1e5;

// Codes the headers document without an enum.
// MODE of ORVK_MPACK and ORVK_MUNPAK: the upper or the lower triangle.
inline constexpr IWORD kPackUpper = 1;
inline constexpr IWORD kPackLower = 2;
// MODE of ORVK_NURINV: skip the element-driven selection.
inline constexpr IWORD kNurinvSkipSelection = 1;
// IPRINT of ORVK_NURINV: from 9 the selection is reported.
inline constexpr IWORD kNurinvReport = 9;
// ORVK_RDFRC3.MSGLVL: from 2 the warning lines of ORVK_LINEQ are written.
inline constexpr IWORD kWarningLevel = 2;

// Modes of the kernels' internal helpers (kernels/dense.hpp, sparse.hpp).
// MVCOPY: vector to block, block to vector.
inline constexpr IWORD kVectorToBlock = 1;
inline constexpr IWORD kBlockToVector = 2;
// DOTACC: OUT = s1 S + s2 CONST with s1 negative for kNegateSum, s2 for
// kNegateConst, both for their sum (MODE taken modulo 4 above 3).
inline constexpr IWORD kNegateSum = 1;
inline constexpr IWORD kNegateConst = 2;
// SSMVML: half storage (either triangle); any other MODE full rows.
inline constexpr IWORD kHalfStorage = 2;
// SMLOWR, SMSYMF: values copied besides the pattern.
inline constexpr IWORD kCopyValues = 1;
// PERMU1: no row permutation; no permutation and the pattern only.
inline constexpr IWORD kNoPermutation = 2;
inline constexpr IWORD kPatternOnly = 3;
// PERMU2: the transpose alone, no folded lower triangle.
inline constexpr IWORD kTransposeOnly = 1;

}  // namespace orvika::kernel_k
