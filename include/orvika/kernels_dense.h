/* ORVIKA - kernels: dense matrix utilities and dense solvers.
 *
 * Matrices are column-major and 1-based in the documentation (element (i,j)
 * of an array with leading dimension LDA at position (j-1)*LDA + i).  Every
 * argument is passed by address.  The routines keep no state between calls
 * and need no start-up call, except that ORVK_LINEQ and ORVK_LINEQ1 read
 * the host's RTINY and ORVK_RDFRC3 (set by the host). */
#ifndef ORVIKA_KERNELS_DENSE_H
#define ORVIKA_KERNELS_DENSE_H

#include "orvika_types.h"

ORVK_BEGIN_DECLS

/* ---- Dense matrix utilities ------------------------------------------- */

/* ORVK_MIDENT: A := identity of order N.
 *   N     in  IWORD            order, N >= 1 (nothing is written otherwise)
 *   IOFF  in  IWORD            word offset of the matrix in A, >= 0
 *   A     out real(IOFF+N*N)   A(IOFF+1..IOFF+N*N) = the N x N identity
 * Cost: N*N stores. */
ORVK_API void ORVK_MIDENT(const IWORD *N, const IWORD *IOFF, double *A);

/* ORVK_MPACK: packs the N x N matrix A (contiguous) into AP.
 *   N     in  IWORD           order
 *   A     in  real(N*N)       matrix
 *   AP    out real(N(N+1)/2)  MODE 1: upper triangle by columns (A(i,j),
 *                             i <= j, at j(j-1)/2+i); MODE 2: lower triangle
 *                             by columns (A(i,j), i >= j, at
 *                             i+(j-1)(2N-j)/2); other MODEs: zeros
 *   MODE  in  IWORD
 * Cost: N*N/2 moves. */
ORVK_API void ORVK_MPACK(const IWORD *N, const double *A, double *AP, const IWORD *MODE);

/* ORVK_MUNPAK: inverse of ORVK_MPACK for MODE 1 and 2; each packed element
 * goes to both (i,j) and (j,i) of the N x N matrix A.
 *   N     in  IWORD           order
 *   AP    in  real(N(N+1)/2)  packed triangle
 *   A     out real(N*N)       full symmetric matrix (untouched for other MODEs)
 *   MODE  in  IWORD           1 upper, 2 lower triangle
 * Cost: N*N moves. */
ORVK_API void ORVK_MUNPAK(const IWORD *N, const double *AP, double *A, const IWORD *MODE);

/* ---- Dense LU with pivot index ---------------------------------------- */

/* IFAIL of ORVK_LUFACT and ORVK_LUFACT16: ORVK_LUFACT_SUCCESS, the failing
 * step k in 1..N, or ORVK_LUFACT_LDA_SMALL. */
enum {
  ORVK_LUFACT_SUCCESS = 0,
  ORVK_LUFACT_LDA_SMALL = -1 /* LDA < N: nothing done */
};

/* ORVK_LUFACT: factors the N x N matrix A by Gaussian elimination with row
 * pivoting, P*A = L*U.  Rows are not moved: IPVT(k) is the row of A that is
 * the k-th pivot row, and U(k,j) = A(IPVT(k),j) (j >= k), L(j,k) =
 * A(IPVT(j),k) (j > k, unit diagonal).
 *   LDA    in     IWORD       leading dimension, >= N
 *   N      in     IWORD       order
 *   A      in/out real(LDA,N) matrix; the factors on return
 *   IPVT   out    IWORD(N)    pivot index
 *   IFAIL  out    IWORD       ORVK_LUFACT_SUCCESS = factorised; k in 1..N-1
 *                             = step k found no nonzero candidate of
 *                             magnitude > TOL, or its largest was not finite
 *                             (the routine stops there); N = the last pivot
 *                             is zero, not > TOL in magnitude or not finite
 *                             (factors complete); ORVK_LUFACT_LDA_SMALL
 *   TOL    in     real        absolute pivot tolerance (a negative TOL still
 *                             admits no zero pivot)
 * Each update term m*o/p is formed as (m/p)*o when |m| > |o|, else (o/p)*m,
 * and in the other order when that gives exactly zero or is not finite.
 * N < 1 returns ORVK_LUFACT_SUCCESS with nothing written.  No work space.
 * Cost: 2N^3/3 flops. */
ORVK_API void ORVK_LUFACT(const IWORD *LDA, const IWORD *N, double *A, IWORD *IPVT, IWORD *IFAIL,
                          const double *TOL);

/* ORVK_LUSBST: solves A*x = b with the factors of ORVK_LUFACT.
 *   LDA   in  IWORD       leading dimension, >= N
 *   N     in  IWORD       order
 *   B     in  real(N)     right-hand side in the row numbering of A; not
 *                         changed
 *   IPVT  in  IWORD(N)    pivot index from ORVK_LUFACT
 *   A     in  real(LDA,N) factors from ORVK_LUFACT
 *   X     out real(N)     solution; must not be the array B.  A diagonal
 *                         element that is exactly zero gives a zero component.
 * Each term a*x/u of the back substitution is formed as (a/u)*x when a > x,
 * else a*(x/u); when that quotient overflows or underflows (rows and columns
 * scaled far apart), the term is formed on the fractions of a, x and u.
 * Nothing is written when N < 1, LDA < N or an IPVT entry lies outside 1..N.
 * Cost: 2N^2 flops. */
ORVK_API void ORVK_LUSBST(const IWORD *LDA, const IWORD *N, const double *B, const IWORD *IPVT,
                          const double *A, double *X);
#ifdef ORVK_HAVE_QREAL
/* ORVK_LUFACT16: ORVK_LUFACT in binary128 (A is a QREAL array; TOL stays a
 * 64-bit real, converted exactly).  Same arguments and codes.
 * Cost: 2N^3/3 binary128 flops. */
ORVK_API void ORVK_LUFACT16(const IWORD *LDA, const IWORD *N, QREAL *A, IWORD *IPVT, IWORD *IFAIL,
                            const double *TOL);
/* ORVK_LUSBST16: ORVK_LUSBST in binary128 (B, A and X are QREAL arrays);
 * same arguments.  Cost: 2N^2 binary128 flops. */
ORVK_API void ORVK_LUSBST16(const IWORD *LDA, const IWORD *N, const QREAL *B, const IWORD *IPVT,
                            const QREAL *A, QREAL *X);
#endif

/* ---- Dense LU with reliability messages ------------------------------- */

/* Pivot status of ORVK_LINEQ / ORVK_LINEQ1 (and ISTAT of ORVK_LINEQA):
 * ORVK_LINEQ_OK, -k (pivot k small) or +k (pivot k zero); a solution is
 * returned in every case. */
enum { ORVK_LINEQ_OK = 0 };
typedef struct ORVK_CLINEQ_BLOCK {
  IWORD PIVSTA;
} ORVK_CLINEQ_BLOCK;
extern ORVK_API ORVK_CLINEQ_BLOCK ORVK_CLINEQ;

/* Set by the host; MSGLVL >= 2 admits the warning lines of ORVK_LINEQ and
 * ORVK_LINEQ1 (zero at load: no warnings).  Words 1-3 are not read. */
typedef struct ORVK_RDFRC3_BLOCK {
  IWORD WORD1;
  IWORD WORD2;
  IWORD WORD3;
  IWORD MSGLVL;
} ORVK_RDFRC3_BLOCK;
extern ORVK_API ORVK_RDFRC3_BLOCK ORVK_RDFRC3;

/* Kept for the host's ODE integration (its Jacobian bookkeeping): 64 words
 * of 8 bytes, zero at load.  No routine of the library reads or writes it;
 * the host lays out its own data in it. */
#define ORVK_ODEJAC_WORDS 64
typedef struct ORVK_ODEJAC_BLOCK {
  double WORDS[ORVK_ODEJAC_WORDS];
} ORVK_ODEJAC_BLOCK;
extern ORVK_API ORVK_ODEJAC_BLOCK ORVK_ODEJAC;

/* ORVK_LINEQ: solves A*x = b by compact LU factorisation with row
 * interchanges, and reports doubtful pivots.
 *   A    in/out real(LDA,N)  matrix; on return U on and above the diagonal,
 *                            the multipliers of L below it (rows exchanged)
 *   LDA  in     IWORD        leading dimension, >= N
 *   N    in     IWORD        order
 *   B    in/out real(N)      right-hand side; the solution on return
 *   W    out    8-byte words(N)  column maxima, then W(k) = the row exchanged
 *                            with row k at step k (an IWORD); W(N) = the
 *                            status when negative
 * Status in ORVK_CLINEQ.PIVSTA: ORVK_LINEQ_OK; -k when pivot k was small
 * (<= 4*RTINY times the column maximum, RTINY the host's negligible
 * magnitude) or infinite; +k when pivot k was exactly zero or the diagonal
 * element k had magnitude <= RTINY or was not a number in the back
 * substitution (that component is then 0).  A warning line goes to the
 * host's report unit when ORVK_RDFRC3.MSGLVL >= 2.  N < 1 or LDA < N only
 * set PIVSTA = ORVK_LINEQ_OK.
 * Cost: 2N^3/3 + 2N^2 flops. */
ORVK_API void ORVK_LINEQ(double *A, const IWORD *LDA, const IWORD *N, double *B, void *W);

/* ORVK_LINEQ1: solves A*x = b for a further right-hand side with the factors
 * and pivot rows that ORVK_LINEQ left in A and W.
 *   A, LDA, N  as for ORVK_LINEQ (A only read)
 *   B    in/out real(N)         right-hand side; the solution on return
 *   W    in/out 8-byte words(N) pivot rows; a negative status in W(N) is
 *                               taken into PIVSTA, reported and kept
 * Status and warning line as for ORVK_LINEQ (name LINEQ1).  Nothing but
 * PIVSTA = ORVK_LINEQ_OK is done when N < 1, LDA < N or W holds no pivot
 * rows of order N (W(N) below -N included).
 * Start-up: ORVK_LINEQ on the same A and W.  Cost: 2N^2 flops. */
ORVK_API void ORVK_LINEQ1(const double *A, const IWORD *LDA, const IWORD *N, double *B, void *W);

/* ORVK_LINEQA: stand-alone ORVK_LINEQ with floored column maxima and tiny
 * pivots replaced by a small positive value.
 *   A, LDA, N, B  as for ORVK_LINEQ
 *   CMAX   out real(N)   max(1e-10, largest |A(i,j)| of column j)
 *   IPVT   out IWORD(N)  IPVT(k) = the row exchanged with row k at step k;
 *                        IPVT(N) = ISTAT when ISTAT < 0
 *   IPRT   in  IWORD     nonzero: write the warning line on the host's
 *                        report unit
 *   ISTAT  out IWORD     ORVK_LINEQ_OK; -k for the first pivot of magnitude
 *                        <= 1e-50*CMAX(k) or infinite; +k for the last
 *                        exactly zero pivot (either pivot is replaced by
 *                        1e-50*CMAX(k))
 * ORVK_CLINEQ is not touched.  N < 1 or LDA < N only set ISTAT =
 * ORVK_LINEQ_OK.  Cost: 2N^3/3 + 2N^2 flops. */
ORVK_API void ORVK_LINEQA(double *A, const IWORD *LDA, const IWORD *N, double *B, double *CMAX,
                          IWORD *IPVT, const IWORD *IPRT, IWORD *ISTAT);

/* ---- Dense inversion -------------------------------------------------- */

/* IERR of ORVK_INVERT: ORVK_INVERT_SUCCESS, the failing pivot column q, or
 * one of the codes below. */
enum {
  ORVK_INVERT_SUCCESS = 0,
  ORVK_INVERT_NO_NONZERO = 1,    /* no nonzero element remained at some step */
  ORVK_INVERT_LDA_SMALL = -10    /* LDA < N: nothing done */
};

/* ORVK_INVERT: AINV = A^-1 by Gauss-Jordan elimination with complete
 * pivoting on AUG = [A | I].
 *   A      in   real(LDA,N)    matrix; read once, before anything is written
 *   N      in   IWORD          order
 *   AINV   out  real(LDA,N)    the inverse (all zeros after a failure); may
 *                              be A
 *   IERR   out  IWORD          ORVK_INVERT_SUCCESS = inverted; q = the pivot
 *                              of some step, in column q, had magnitude
 *                              <= TOL or was not finite;
 *                              ORVK_INVERT_NO_NONZERO; ORVK_INVERT_LDA_SMALL
 *   IR, IC out  IWORD(N)       row and column of the pivot of each step
 *   AUG    work real(LDA,2N)   extended matrix, reduced in place
 *   PIV    out  real(N)        pivot of each step, including a failing one
 *   WORK   work real(LDA,2N)   on success the identity in columns 1..N and
 *                              the inverse in columns N+1..2N; after a
 *                              failure column 2+i holds the pivot column of
 *                              step i
 *   LDA    in   IWORD          leading dimension of A, AINV, AUG and WORK,
 *                              >= N
 *   SPARE  -                   not referenced (any address, or NULL)
 *   TOL    in   real           absolute pivot tolerance
 * N < 1 returns ORVK_INVERT_SUCCESS.  Cost: about 4N^3 flops and N^3/3
 * comparisons. */
ORVK_API void ORVK_INVERT(const double *A, const IWORD *N, double *AINV, IWORD *IERR, IWORD *IR,
                          IWORD *IC, double *AUG, double *PIV, double *WORK, const IWORD *LDA,
                          void *SPARE, const double *TOL);

/* ORVK_MB01BD: ORVK_MB01CD with its pivot record and row buffer on the
 * stack, for N <= 1024; a larger matrix is left unchanged.
 *   A, N, LDA  as for ORVK_MB01CD
 * Cost: 2N^3 flops. */
ORVK_API void ORVK_MB01BD(double *A, const IWORD *N, const IWORD *LDA);

/* ORVK_MB01CD: A := A^-1 in place, by compact LU factorisation with row
 * interchanges (P*A = L*U), inversion of the factors and a column
 * permutation.
 *   A     in/out real(LDA,N)  matrix; its inverse on return
 *   N     in     IWORD        order (nothing is done for N < 1)
 *   LDA   in     IWORD        leading dimension, >= N (nothing is done
 *                             otherwise)
 *   IPVT  work   IWORD(N)     row interchanges; 1..N on return
 *   W     work   real(N)      row buffer
 * No singularity test, no status: a zero pivot gives infinite or NaN
 * entries.  A 1 x 1 zero matrix is left as it is.  Cost: 2N^3 flops. */
ORVK_API void ORVK_MB01CD(double *A, const IWORD *N, const IWORD *LDA, IWORD *IPVT, double *W);

/* ---- Dense elimination and product ------------------------------------ */

/* ORVK_SIMEQ: solves A*x = b by Gaussian elimination with partial pivoting
 * and normalised pivot rows.
 *   A    in/out real(LDA,N)  reduced in place: right of the diagonal the
 *                            pivot rows divided by their pivots, on the
 *                            diagonal the pivots
 *   B    in/out real(N)      right-hand side; exchanged and reduced
 *   X    out    real(N)      solution
 *   N    in     IWORD        order (nothing is done for N < 1)
 *   LDA  in     IWORD        leading dimension, >= N (nothing is done
 *                            otherwise)
 * No singularity test, no status: a zero pivot gives an infinite or NaN
 * solution; a column without a nonzero candidate keeps its row.
 * Cost: 2N^3/3 flops. */
ORVK_API void ORVK_SIMEQ(double *A, double *B, double *X, const IWORD *N, const IWORD *LDA);

/* ORVK_MC01AD: P = A*B.
 *   A    in  real(LDA,K)  left factor, M x K
 *   B    in  real(LDB,N)  right factor, K x N
 *   P    out real(LDP,N)  product, M x N; must not share storage with A or B
 *   M    in  IWORD        rows of A and P
 *   K    in  IWORD        columns of A, rows of B (K <= 0 gives P = 0)
 *   N    in  IWORD        columns of B and P
 *   LDA, LDB, LDP  in IWORD  leading dimensions, LDA >= M, LDB >= K, LDP >= M
 * Nothing is written when M <= 0, N <= 0 or a leading dimension is too
 * small (LDB is judged against K even when K <= 0 leaves B unread).
 * Cost: 2MNK flops. */
ORVK_API void ORVK_MC01AD(const double *A, const double *B, double *P, const IWORD *M,
                          const IWORD *K, const IWORD *N, const IWORD *LDA, const IWORD *LDB,
                          const IWORD *LDP);

/* ---- Tridiagonal solvers ---------------------------------------------- */

/* ORVK_TRIDIA: solves a tridiagonal system held in packed bands.
 *   N  in     IWORD      order (nothing is done for N < 1)
 *   A  in/out real(3N-2) A(1..N-1) = SUB(2..N), A(N..2N-1) = DIAG(1..N),
 *                        A(2N..3N-2) = SUP(1..N-1); the SUP part is replaced
 *                        by the ratios Q(k) = SUP(k)/pivot(k)
 *   B  in/out real(N)    right-hand side; the solution on return
 * Every pivot after the first has its magnitude raised to at least 1e-35,
 * keeping its sign (a zero pivot becomes +1e-35); the first is DIAG(1) as
 * given unless it is exactly zero, when it becomes +1e-35.  So no division
 * is by zero.  No pivoting, no status.
 * Cost: 8N flops.  Method: forward elimination and back substitution on the
 * bands (the Thomas algorithm; L. H. Thomas, Watson Sci. Comput. Lab.,
 * Columbia Univ., 1949). */
ORVK_API void ORVK_TRIDIA(const IWORD *N, double *A, double *B);

/* ORVK_TOMETH: solves a tridiagonal system held as a 3 x N band array.
 *   A    in  real(3,N)  A(1,k) = SUB(k) (A(1,1) unused), A(2,k) = DIAG(k),
 *                       A(3,k) = SUP(k); not changed
 *   N    in  IWORD      order (nothing is done for N < 1)
 *   D    in  real(N)    right-hand side; not changed
 *   X    out real(N)    solution (the pivots during the elimination)
 *   GAM  out real(N)    ratios SUP(k)/pivot(k)
 *   BET  out real(N)    eliminated right-hand side
 * An exactly zero pivot carries the previous ratios forward (zero ratios
 * for the first row): the result is finite but does not solve the system.
 * No status.  Cost: 8N flops.  Method: the Thomas algorithm, as
 * ORVK_TRIDIA. */
ORVK_API void ORVK_TOMETH(const double *A, const IWORD *N, const double *D, double *X, double *GAM,
                          double *BET);

ORVK_END_DECLS

#endif
