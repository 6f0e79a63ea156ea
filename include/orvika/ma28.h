/* ORVIKA - MA28-family sparse LU and logarithmic scaling.
 *
 * ORVK_MA28AD analyses and factorises a sparse unsymmetric matrix of order
 * at most 32767 given as coordinate entries (optionally permuted to block
 * lower triangular form first); ORVK_MA28BD re-factorises a matrix of the
 * same pattern with new values; ORVK_MA28CD solves A x = b or A^T x = b with
 * the factors.  ORVK_MC21AX (maximum transversal) and ORVK_MC13DX (strong
 * components) are the two searches of the block-triangular preordering.
 * ORVK_MC19AD computes logarithmic row and column scale factors.
 *
 * Row and column numbers, lengths and permutations are 16-bit (IDX16);
 * positions in the entry arrays are 64-bit (IWORD).  The blocks below carry
 * options, switches and results (words numbered from 1, all zero at load);
 * ORVK_MA28BK and ORVK_MA30BK store the defaults. */
#ifndef ORVIKA_MA28_H
#define ORVIKA_MA28_H

#include "orvika_types.h"

ORVK_BEGIN_DECLS

/* Options of the drivers (ORVK_MA28BK: ERRUNT = WRNUNT = report unit,
 * USEBTF = ESTGRW = true). */
typedef struct ORVK_MA28ED_T {
  IWORD ERRUNT; /* 1 unit of the error messages of MA28AD/MA28BD; 0 = silent */
  IWORD WRNUNT; /* 2 unit of the duplicate-entry warnings; 0 = silent */
  LWORD USEBTF; /* 3 MA28AD permutes to block lower triangular form first */
  LWORD ESTGRW; /* 4 the drivers compute the growth estimate into RWORK */
} ORVK_MA28ED_T;

/* Tolerances, switches and results of the drivers. */
typedef struct ORVK_MA28FD_T {
  double SMLPIV; /*  1 small-pivot ratio of MA28BD (default 1e-4) */
  double MINPIV; /*  2 smallest pivot ratio found by the last MA28BD */
  double SOLRES; /*  3 largest magnitude discarded at singular positions by
                        the last MA28CD (-1.0: inconsistent factor arrays,
                        nothing solved) */
  IWORD ROWCMP;  /*  4 compressions of the row-number file (last MA28AD) */
  IWORD VALCMP;  /*  5 compressions of the value file (last MA28AD) */
  IWORD MINLIR;  /*  6 LIRN needed by the last MA28AD, as measured */
  IWORD MINLIC;  /*  7 LICN needed by the last MA28AD, as measured */
  IWORD LURANK;  /*  8 rank estimate of the last MA28AD */
  LWORD STPSTR;  /*  9 stop MA28AD when structurally singular (default true) */
  LWORD STPNUM;  /* 10 stop MA28AD when numerically singular (default true) */
} ORVK_MA28FD_T;

/* Position pair of the stored factors. */
typedef struct ORVK_MA28GD_T {
  IWORD LUFRST; /* 1 first position of the factor rows */
  IWORD LULAST; /* 2 last position of the factor rows (before the
                     factorisation: first position of the active part) */
} ORVK_MA28GD_T;

/* Switches of the factorisation kernel (ORVK_MA30BK: MSGUNT = report
 * unit, STPSTR = STPNUM = true, STPSPC = false). */
typedef struct ORVK_MA30ED_T {
  IWORD MSGUNT; /* 1 unit of the kernel messages; 0 = silent */
  LWORD STPSTR; /* 2 structurally singular: stop (-1) or note (1) */
  LWORD STPNUM; /* 3 numerically singular: stop (-2) or note (2) */
  LWORD STPSPC; /* 4 value file full: stop at once, or give up the factors
                     and go on measuring the space needed */
} ORVK_MA30ED_T;

/* Results of the factorisation kernel, reset at every analyse call. */
typedef struct ORVK_MA30FD_T {
  IWORD ROWCMP; /* 1 compressions of the row-number file */
  IWORD VALCMP; /* 2 compressions of the value file */
  IWORD LURANK; /* 3 rank estimate */
  IWORD MINLIR; /* 4 LIRN needed, as measured */
  IWORD MINLIC; /* 5 LICN needed, as measured */
} ORVK_MA30FD_T;

/* Pivot ratios of the re-factorisation kernel. */
typedef struct ORVK_MA30GD_T {
  double SMLPIV; /* 1 small-pivot ratio (default 1e-4) */
  double MINPIV; /* 2 smallest pivot ratio found */
} ORVK_MA30GD_T;

/* Result of the solve kernel. */
typedef struct ORVK_MA30HD_T {
  double SOLRES; /* 1 largest magnitude discarded at singular positions */
} ORVK_MA30HD_T;

/* Switches and results of the block-triangular preordering. */
typedef struct ORVK_MC23BD_T {
  IWORD MSGUNT; /* 1 message unit; 0 = silent */
  IWORD TRVSIZ; /* 2 structural rank found */
  IWORD NBLOCK; /* 3 number of diagonal blocks */
  IWORD MAXBLK; /* 4 order of the largest diagonal block */
  LWORD STPSTR; /* 5 stop when structurally singular */
} ORVK_MC23BD_T;

extern ORVK_API ORVK_MA28ED_T ORVK_MA28ED;
extern ORVK_API ORVK_MA28FD_T ORVK_MA28FD;
extern ORVK_API ORVK_MA28GD_T ORVK_MA28GD;
extern ORVK_API ORVK_MA30ED_T ORVK_MA30ED;
extern ORVK_API ORVK_MA30FD_T ORVK_MA30FD;
extern ORVK_API ORVK_MA30GD_T ORVK_MA30GD;
extern ORVK_API ORVK_MA30HD_T ORVK_MA30HD;
extern ORVK_API ORVK_MC23BD_T ORVK_MC23BD;

/* Status codes (ISTAT) of ORVK_MA28AD and ORVK_MA28BD.  0 and a positive
 * value: factors complete and usable (ORVK_MA28AD's 1 and 2: with singular
 * positions, whose solution components come out 0; ORVK_MA28BD's i > 0:
 * a small pivot ratio in row i); ORVK_MA28_DUPLICATES_SUMMED: the same,
 * after repeated entries were summed; any other negative value: no usable
 * factors.  Codes -8 .. -11 differ between the two drivers and carry the
 * driver's name. */
enum {
  ORVK_MA28_SUCCESS = 0,
  ORVK_MA28_STRUCT_SINGULAR_NOTED = 1, /* AD: structurally singular, STPSTR false */
  ORVK_MA28_NUM_SINGULAR_NOTED = 2,    /* AD: numerically singular, STPNUM false */
  ORVK_MA28_STRUCT_SINGULAR = -1,      /* AD: structurally singular, STPSTR true */
  ORVK_MA28_NUM_SINGULAR = -2,         /* AD: zero pivot with STPNUM true, or an
                                          elimination that overflows; BD: zero or
                                          missing pivot, or an overflow */
  ORVK_MA28_LIRN_SHORT = -3,           /* AD: row-number file too small */
  ORVK_MA28_LICN_SHORT = -4,           /* AD: value file too small even after the
                                          factors were given up */
  ORVK_MA28_FACTORS_GIVEN_UP = -5,     /* AD: the value file filled: factors given
                                          up (STPSPC true: stopped at once; false:
                                          run completed to measure the space) */
  ORVK_MA28_LIRN_LICN_SHORT = -6,      /* AD: row-number file too small after the
                                          factors were given up */
  ORVK_MA28AD_PREORDER_FAILED = -7,    /* AD: block-triangular preordering failed */
  ORVK_MA28AD_N_RANGE = -8,            /* AD: N outside 1..32767 */
  ORVK_MA28AD_NZ_NONPOSITIVE = -9,     /* AD: NZ <= 0 */
  ORVK_MA28AD_LICN_BELOW_NZ = -10,     /* AD: LICN < NZ */
  ORVK_MA28AD_LIRN_BELOW_NZ = -11,     /* AD: LIRN < NZ */
  ORVK_MA28BD_LICN_SHORT = -9,         /* BD: LICN < NZ or below the last factor position */
  ORVK_MA28BD_NZ_NONPOSITIVE = -10,    /* BD: NZ <= 0 */
  ORVK_MA28BD_N_RANGE = -11,           /* BD: N outside 1..32767 */
  ORVK_MA28_INDEX_RANGE = -12,         /* a row or column number outside 1..N */
  ORVK_MA28BD_OUTSIDE_PATTERN = -13,   /* BD: an entry outside the analysed pattern */
  ORVK_MA28_DUPLICATES_SUMMED = -14,   /* repeated entries summed; factors usable */
  ORVK_MA28_NOT_FINITE = -15,          /* a value, or a sum of repeated values, is
                                          NaN or infinite */
  ORVK_MA28BD_FACTORS_INCONSISTENT = -16 /* BD: ORVK_MA28GD and LUKEEP are not as a
                                            successful analysis left them */
};

/* NUMNZ of ORVK_MC21AX and NBLOCK of ORVK_MC13DX on invalid arguments. */
enum { ORVK_MC_INVALID_INPUT = -1 };

/* ORVK_MA28_SOLRES_UNSOLVED: ORVK_MA28FD.SOLRES after an ORVK_MA28CD call
 * that solved nothing (factor positions or LUKEEP inconsistent). */
#define ORVK_MA28_SOLRES_UNSOLVED (-1.0)

/* Start-up: call ORVK_MA28BK and ORVK_MA30BK once, before the first call
 * of the family (without them every unit is 0, every switch false and the
 * tolerances 0: nothing is printed, no preordering, no growth estimate,
 * singularities are noted with 1 or 2).  Then ORVK_MA28AD for each new
 * sparsity pattern, followed by any number of ORVK_MA28CD solves and
 * ORVK_MA28BD re-factorisations on that pattern, as long as N, LUKEEP,
 * ORVK_MA28GD and the factor part of ENTVAL/COLNUM stay untouched.  The
 * drivers read their option words at every call.  One problem at a time:
 * the blocks are process-wide.
 *
 * LUKEEP (IDX16, 5N), written by ORVK_MA28AD, read by the others, five
 * partitions of N places indexed by pivot row k: ROWLEN (factor entries of
 * row k), ROWPRM (input row of pivot row k; negative: last row of a
 * diagonal block other than the last), COLPRM (input column of pivot column
 * k; negative: no usable pivot), LLEN (multipliers at the front of row k),
 * OFFLEN (off-diagonal block entries of row k; OFFLEN(1) = -1: one block).
 *
 * ENTVAL/COLNUM after the analysis: positions 1..LUFRST-1 the off-diagonal
 * block entries grouped by pivot row; LUFRST..LULAST the factor rows in
 * pivot order (LLEN multipliers, the pivot, the U entries), column numbers
 * being pivot positions; a multiplier is minus the eliminated entry divided
 * by the pivot. */

/* ORVK_MA28BK stores the driver defaults: SMLPIV = 1e-4, ERRUNT = WRNUNT =
 * the host's report unit (read now), USEBTF = ESTGRW = true and
 * ORVK_MA28FD words 9 and 10 (stop when structurally or numerically
 * singular) = true.  No other word is touched.  No arguments, no status.
 * Cost O(1). */
ORVK_API void ORVK_MA28BK(void);
/* ORVK_MA30BK stores the kernel defaults: ORVK_MA30GD word 1 = 1e-4,
 * MSGUNT = the host's report unit, stop on structural and numerical
 * singularity, and go on measuring (STPSPC false) when the value file is
 * full.  No other word is touched.  No arguments, no status.  Cost O(1). */
ORVK_API void ORVK_MA30BK(void);

/* ORVK_MA28AD sorts, sums repeated entries, optionally permutes A to block
 * lower triangular form P A Q and computes sparse LU factors of the diagonal
 * blocks, choosing pivots for sparsity (Markowitz) among entries at least
 * PIVTHR times the largest of their row.
 *   N       in      IWORD         order, 1..32767
 *   NZ      in      IWORD         number of entries, >= 1
 *   ENTVAL  in/out  real(LICN)    in: values in 1..NZ; out: off-diagonal
 *                                 block entries and factors (ORVK_MA28GD)
 *   LICN    in      IWORD         length of ENTVAL and COLNUM, >= NZ
 *   ROWNUM  in/work IDX16(LIRN)   in: row numbers; destroyed
 *   LIRN    in      IWORD         length of ROWNUM, >= NZ
 *   COLNUM  in/out  IDX16(LICN)   in: column numbers; out: pivot positions
 *   PIVTHR  in      real          relative pivot threshold, used in [0, 0.999999999]
 *   LUKEEP  out     IDX16(5N)     kept structure for ORVK_MA28BD/ORVK_MA28CD
 *   INTWRK  work    IDX16(14N)
 *   RWORK   out     real(N)       with ESTGRW: RWORK(1) growth estimate,
 *                                 RWORK(2) largest input magnitude (N > 1)
 *   ISTAT   out     IWORD         ORVK_MA28_SUCCESS;
 *     ORVK_MA28_STRUCT_SINGULAR_NOTED / _NUM_SINGULAR_NOTED (stop switches
 *     off); ORVK_MA28_DUPLICATES_SUMMED (factors usable); -1..-6
 *     factorisation failures (ORVK_MA28_STRUCT_SINGULAR .. _LIRN_LICN_SHORT);
 *     ORVK_MA28AD_PREORDER_FAILED; ORVK_MA28AD_N_RANGE; _NZ_NONPOSITIVE;
 *     _LICN_BELOW_NZ; _LIRN_BELOW_NZ; ORVK_MA28_INDEX_RANGE (nothing moved);
 *     ORVK_MA28_NOT_FINITE: an entry is NaN or infinite (message "ELEMENT
 *     i , j IS NOT FINITE" for the first, nothing moved), or repeated
 *     entries add up to a sum that is not finite (entries already sorted by
 *     rows); ORVK_MA28_NUM_SINGULAR also when the elimination overflows,
 *     whatever STPNUM says.
 * After ORVK_MA28_LIRN_SHORT .. _LIRN_LICN_SHORT, ORVK_MA28FD.MINLIR and
 * MINLIC tell the lengths to retry with.  Messages on ORVK_MA28ED.ERRUNT
 * (failures) and WRNUNT (repeated entries).  The layout of INTWRK is the
 * one for four 16-bit places per 64-bit word whatever the host's packing
 * ratio.
 * Cost: O(N + NZ) for sorting and preordering plus the elimination.
 * Method: I. S. Duff, MA28 - a set of Fortran subroutines for sparse
 * unsymmetric linear equations, AERE R.8730, Harwell (1977); I. S. Duff and
 * J. K. Reid, Some design features of a sparse matrix code, ACM TOMS 5
 * (1979) 18-35; pivot choice after H. M. Markowitz, The elimination form of
 * the inverse and its application to linear programming, Management Sci. 3
 * (1957) 255-269. */
ORVK_API void ORVK_MA28AD(const IWORD *N, const IWORD *NZ, double *ENTVAL, const IWORD *LICN,
                          IDX16 *ROWNUM, const IWORD *LIRN, IDX16 *COLNUM, const double *PIVTHR,
                          IDX16 *LUKEEP, IDX16 *INTWRK, double *RWORK, IWORD *ISTAT);

/* ORVK_MA28BD factorises a matrix whose entries lie in the pattern analysed
 * by the last ORVK_MA28AD call, reusing its pivot sequence, permutations and
 * factor structure (no pivot search, no fill-in).
 *   N       in      IWORD        order, the N of the analyse call (1..32767)
 *   NZ      in      IWORD        number of new entries, >= 1
 *   ENTVAL  in/out  real(LICN)   in: new values in 1..NZ; out: off-diagonal
 *                                entries and new factors
 *   LICN    in      IWORD        length of ENTVAL and COLNUM; >= NZ and at
 *                                least the last factor position
 *   NEWROW  in/work IDX16(NZ)    row numbers; destroyed
 *   NEWCOL  in/work IDX16(NZ)    column numbers; replaced by pivot positions
 *   COLNUM  in/out  IDX16(LICN)  as left by ORVK_MA28AD
 *   LUKEEP  in      IDX16(5N)    kept structure (not changed)
 *   INTWRK  work    IDX16(11N)
 *   RWORK   out     real(N)      with ESTGRW: RWORK(1) growth estimate
 *   ISTAT   out     IWORD        ORVK_MA28_SUCCESS; i > 0 success, row i
 *     has the smallest pivot ratio below SMLPIV (in ORVK_MA28FD.MINPIV);
 *     ORVK_MA28_DUPLICATES_SUMMED; ORVK_MA28_NUM_SINGULAR (zero or missing
 *     pivot, or an elimination that overflows); ORVK_MA28BD_LICN_SHORT;
 *     ORVK_MA28BD_NZ_NONPOSITIVE; ORVK_MA28BD_N_RANGE;
 *     ORVK_MA28_INDEX_RANGE; ORVK_MA28BD_OUTSIDE_PATTERN;
 *     ORVK_MA28_NOT_FINITE (a new value is NaN or infinite, or repeated new
 *     values add up to a sum that is not finite);
 *     ORVK_MA28BD_FACTORS_INCONSISTENT (LUFRST < 1, LULAST < LUFRST - 1, or
 *     LUKEEP and the stored column numbers are not as a successful analysis
 *     leaves them: among others |ROWPRM| or |COLPRM| not a permutation of
 *     1..N, a row or column twice).
 * Start-up: a successful ORVK_MA28AD on the same arrays.
 * Cost: O(N + NZ) placement plus the numerical elimination.
 * Method: as ORVK_MA28AD. */
ORVK_API void ORVK_MA28BD(const IWORD *N, const IWORD *NZ, double *ENTVAL, const IWORD *LICN,
                          IDX16 *NEWROW, IDX16 *NEWCOL, IDX16 *COLNUM, const IDX16 *LUKEEP,
                          IDX16 *INTWRK, double *RWORK, IWORD *ISTAT);

/* ORVK_MA28CD solves A x = b (SOLMOD = 1) or A^T x = b (any other value)
 * with the factors of ORVK_MA28AD or ORVK_MA28BD.
 *   N       in      IWORD        order
 *   ENTVAL  in      real(LICN)   off-diagonal entries and factors
 *   LICN    in      IWORD        length of ENTVAL and COLNUM
 *   COLNUM  in      IDX16(LICN)  column numbers (pivot positions)
 *   LUKEEP  in      IDX16(5N)    kept structure (not changed)
 *   SOLVEC  in/out  real(N)      right-hand side b; on return x
 *   RWORK   work    real(N)
 *   SOLMOD  in      IWORD        1: A x = b; otherwise A^T x = b
 * No status: components at positions without a usable pivot are set to 0.0
 * and the largest magnitude discarded goes to ORVK_MA28FD.SOLRES.  When the
 * stored factor positions (ORVK_MA28GD) do not fit LICN, or LUKEEP and the
 * stored column numbers are not as an analysis that succeeded leaves them
 * (a failed analysis), nothing is solved, SOLVEC is unchanged and SOLRES is
 * ORVK_MA28_SOLRES_UNSOLVED.
 * Start-up: ORVK_MA28AD (and any ORVK_MA28BD) on the same arrays.
 * Cost O(N + nnz(L+U) + nnz(off-diagonal blocks)).
 * Method: block forward (back) substitution over the block triangular form;
 * I. S. Duff and J. K. Reid, Some design features of a sparse matrix code,
 * ACM TOMS 5 (1979) 18-35. */
ORVK_API void ORVK_MA28CD(const IWORD *N, const double *ENTVAL, const IWORD *LICN,
                          const IDX16 *COLNUM, const IDX16 *LUKEEP, double *SOLVEC, double *RWORK,
                          const IWORD *SOLMOD);

/* ORVK_MC21AX finds a row permutation that puts a maximum number of entries
 * on the diagonal (a maximum transversal), completed to a full permutation.
 *   N       in   IWORD        order, at most 32767 (below 1: NUMNZ = 0)
 *   COLNUM  in   IDX16(LICN)  column numbers of the entries, each in 1..N
 *   LICN    in   IWORD        length of COLNUM
 *   ROWPOS  in   IWORD(N)     first position of each row in COLNUM
 *   ROWLEN  in   IDX16(N)     entries of each row, each in 0..N
 *   ROWPRM  out  IDX16(N)     for each column i the row to place at position
 *                             i; unmatched columns get the unmatched rows
 *   NUMNZ   out  IWORD        transversal size (structural rank);
 *                             ORVK_MC_INVALID_INPUT when an argument is
 *                             invalid (nothing else is written but two
 *                             records on ORVK_MA28ED.ERRUNT: the fault, then
 *                             "+ERROR RETURN FROM MC21AX BECAUSE")
 *   IWORK   work IDX16(5N)
 * Cost O(N * NZ) in the worst case, usually close to O(NZ).
 * Method: I. S. Duff, On algorithms for obtaining a maximum transversal,
 * ACM TOMS 7 (1981) 315-330. */
ORVK_API void ORVK_MC21AX(const IWORD *N, const IDX16 *COLNUM, const IWORD *LICN,
                          const IWORD *ROWPOS, const IDX16 *ROWLEN, IDX16 *ROWPRM,
                          IWORD *NUMNZ, IDX16 *IWORK);

/* ORVK_MC13DX orders the nodes of the directed graph of a sparse matrix (row
 * i has an arc to node j for each of its entries in column j) by strongly
 * connected components, so that the symmetrically permuted matrix is block
 * lower triangular.
 *   N       in   IWORD        order, at most 32767 (below 1: NBLOCK = 0)
 *   COLNUM  in   IDX16(LICN)  column numbers of the entries, each in 1..N
 *   LICN    in   IWORD        length of COLNUM
 *   ROWPOS  in   IWORD(N)     first position of each row in COLNUM
 *   ROWLEN  in   IDX16(N)     entries of each row, each in 0..N
 *   ORDER   out  IDX16(N)     the node placed at each new position
 *   BLKBEG  out  IDX16(N)     first new position of each block, places 1..NBLOCK
 *   NBLOCK  out  IWORD        number of blocks; ORVK_MC_INVALID_INPUT when
 *                             an argument is invalid (nothing else is
 *                             written but two records on ORVK_MA28ED.ERRUNT
 *                             as for ORVK_MC21AX, "+ERROR RETURN FROM MC13DX
 *                             BECAUSE")
 *   IWORK   work IDX16(3N)    places N+1..2N return the new position of
 *                             each node (the inverse of ORDER)
 * Cost O(N + NZ).
 * Method: R. E. Tarjan, Depth-first search and linear graph algorithms,
 * SIAM J. Comput. 1 (1972) 146-160. */
ORVK_API void ORVK_MC13DX(const IWORD *N, const IDX16 *COLNUM, const IWORD *LICN,
                          const IWORD *ROWPOS, const IDX16 *ROWLEN, IDX16 *ORDER, IDX16 *BLKBEG,
                          IWORD *NBLOCK, IDX16 *IWORK);

/* ORVK_MC19AD computes row and column scale factors R(i) = exp(ROWLSC(i)),
 * C(j) = exp(COLLSC(j)) that minimise sum (ln|a(i,j)| + ROWLSC(i) +
 * COLLSC(j))^2 over the nonzero entries, by conjugate gradients with the
 * row and column counts as preconditioner (at most 100 iterations).
 *   N       in   IWORD        order, 1..32767
 *   NZ      in   IWORD        number of entries (zero values take no part)
 *   A       in   real(NZ)     values
 *   IRN     in   IDX16(NZ)    row numbers, each in 1..N
 *   ICN     in   IDX16(NZ)    column numbers, each in 1..N
 *   ROWLSC  out  real(N)      natural logarithms of the row scale factors
 *   COLLSC  out  real(N)      natural logarithms of the column scale factors
 *   W       work real(5N)
 * No status argument: failures are reported on the host's report unit only,
 * the outputs left untouched: " ERROR RETURN 1 FROM MC19" (N < 1), 2 (N >
 * 32767), 3 (a row or column number outside 1..N), 4 (a value that is NaN
 * or infinite).
 * Cost O(NZ) per iteration.
 * Method: A. R. Curtis and J. K. Reid, On the automatic scaling of matrices
 * for Gaussian elimination, J. Inst. Maths Applics 10 (1972) 118-124. */
ORVK_API void ORVK_MC19AD(const IWORD *N, const IWORD *NZ, const double *A, const IDX16 *IRN,
                          const IDX16 *ICN, double *ROWLSC, double *COLLSC, double *W);

ORVK_END_DECLS

#endif
