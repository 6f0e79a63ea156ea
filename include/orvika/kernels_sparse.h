/* ORVIKA - kernels: compressed-row sparse products, tagged sorting and
 * formula-matrix routines.
 *
 * A compressed-row matrix is held as row pointers IA(1..N+1), column
 * numbers JA and values A, all 1-based: row i is the entries
 * k = IA(i) .. IA(i+1)-1.  Every argument is passed by address.  The
 * routines keep no state between calls and need no start-up call. */
#ifndef ORVIKA_KERNELS_SPARSE_H
#define ORVIKA_KERNELS_SPARSE_H

#include "orvika_types.h"

ORVK_BEGIN_DECLS

/* ---- Compressed-row products ------------------------------------------ */

/* ORVK_SMVMUL: y = A x on a range of rows of a compressed-row matrix.
 *   N    in  IWORD  not read
 *   I1   in  IWORD  first row of the range
 *   I2   in  IWORD  last row of the range; I2 < I1 does nothing
 *   IA   in  IWORD  row pointers, size >= I2+1 (positions below 1 are left
 *                   out)
 *   JA   in  IWORD  column numbers
 *   IOA  in  IWORD  value offset: entry k has the value A(IOA+k)
 *   A    in  real   values (one array may hold several value sets)
 *   IOX  in  IWORD  offset of x: element j is X(IOX+j)
 *   X    in  real   vector x
 *   IOY  in  IWORD  offset of y
 *   Y    out real   Y(IOY + r - I1 + 1) = sum_k A(IOA+k) X(IOX+JA(k)),
 *                   r = I1..I2
 * Cost: one pass over the entries of the rows. */
ORVK_API void ORVK_SMVMUL(const IWORD *N, const IWORD *I1, const IWORD *I2, const IWORD *IA,
                          const IWORD *JA, const IWORD *IOA, const double *A, const IWORD *IOX,
                          const double *X, const IWORD *IOY, double *Y);

/* ORVK_SVMMUL: y = A^T x for a compressed-row matrix of M rows and N
 * columns.
 *   N    in  IWORD  number of columns of A (length of y)
 *   M    in  IWORD  number of rows of A (length of x)
 *   IA   in  IWORD  row pointers, size M+1 (positions below 1 are left out)
 *   JA   in  IWORD  column numbers, in 1..N (others are skipped)
 *   IOA  in  IWORD  value offset
 *   A    in  real   values A(IOA+k)
 *   IOX  in  IWORD  offset of x
 *   X    in  real   X(IOX+1..IOX+M)
 *   IOY  in  IWORD  offset of y
 *   Y    out real   Y(IOY+1..IOY+N) = A^T x
 * Cost: one pass over the entries. */
ORVK_API void ORVK_SVMMUL(const IWORD *N, const IWORD *M, const IWORD *IA, const IWORD *JA,
                          const IWORD *IOA, const double *A, const IWORD *IOX, const double *X,
                          const IWORD *IOY, double *Y);

/* ORVK_SMMTRN: AP := the lower triangle of A A^T, packed by rows.
 *   IA   in  IWORD  row pointers, size N+1 (positions below 1 are left out)
 *   JA   in  IWORD  column numbers (any order; a repeated column contributes
 *                   once per matching pair)
 *   A    in  real   values
 *   N    in  IWORD  number of rows
 *   AP   out real   size N(N+1)/2: AP(I(I-1)/2 + J) = sum over the entries k
 *                   of row I and l of row J with JA(k) = JA(l) of A(k) A(l),
 *                   J <= I
 * Cost: O(sum over row pairs of the product of their lengths); meant for
 * small and moderate matrices. */
ORVK_API void ORVK_SMMTRN(const IWORD *IA, const IWORD *JA, const double *A, const IWORD *N,
                          double *AP);

/* ORVK_RESID: residual of a solve A X = B with A in compressed rows.
 *   N      in   IWORD        order; N <= 0 gives RNORM = RREL = 0 and the
 *                            value 1e-10
 *   IRP    in   IWORD(N+1)   row pointers: row i holds entries IRP(i) ..
 *                            IRP(i+1)-1
 *   ICI    in   IWORD        column number of each entry
 *   A      in   real         entry values
 *   X      in   real(N)      the solution to check
 *   B      in   real(N)      the right-hand side
 *   RNORM  out  real         |B - A X| (2-norm)
 *   RREL   out  real         RNORM / max(|B|, 1e-10)
 * Returns max(|B|, 1e-10).  Entries at positions below 1 or with a column
 * outside 1..N are left out.  Cost: one pass over the entries. */
ORVK_API double ORVK_RESID(const IWORD *N, const IWORD *IRP, const IWORD *ICI, const double *A,
                           const double *X, const double *B, double *RNORM, double *RREL);

/* ---- Sorting with tags ------------------------------------------------ */

/* ORVK_KB03XD: partitions the pairs (A(i), IND(i)), i = I..J, around the
 * pivot pair at position (I+J)/2.
 *   I    in     IWORD  first position of the range (>= 1)
 *   J    in     IWORD  last position of the range
 *   M    out    IWORD  first position of the upper part (J+1 when it is
 *                      empty): I..M-1 hold the pairs not greater than the
 *                      pivot, M..J the pairs greater than it (a NaN key
 *                      counts as greater than every number, and equal to a
 *                      NaN key)
 *   A    in/out real   keys
 *   IND  in/out IWORD  tags, moved with their keys
 * Cost: O(J-I+1).  Reference: C. A. R. Hoare, Quicksort, Computer J. 5
 * (1962) 10-16. */
ORVK_API void ORVK_KB03XD(const IWORD *I, const IWORD *J, IWORD *M, double *A, IWORD *IND);

/* ORVK_KB03YD: records the parts of the range I..J just partitioned at M in
 * the list of range entries, or, when the partition made no progress
 * (M > J), moves another key into the pivot position.
 *   I, J   in     IWORD  the range
 *   M      in     IWORD  split position from ORVK_KB03XD
 *   KP     in     IWORD  list entry of the range
 *   L      in/out IWORD  next free list entry; incremented when one is added
 *   A      in/out real   keys
 *   NLIM   in     IWORD  ranges of at most NLIM elements are not split
 *                        further
 *   STACK  in/out IWORD  list entries h*(N+1) + s (s a start position, h the
 *                        number of another entry); negative when the range
 *                        is small, empty or holds a single key value
 *   N      in     IWORD  length of the whole key array
 *   IND    in/out IWORD  tags
 * Nothing is recorded when N < 0 or when the new entries h*(N+1) + s would
 * not fit in an IWORD.
 * Cost: O(1), or O(J-I+1) when the partition made no progress.
 * Reference: Hoare (1962), as ORVK_KB03XD. */
ORVK_API void ORVK_KB03YD(const IWORD *I, const IWORD *J, const IWORD *M, const IWORD *KP,
                          IWORD *L, double *A, const IWORD *NLIM, IWORD *STACK, const IWORD *N,
                          IWORD *IND);

/* ORVK_KB03ZD: Shell sort by gap halving of the pairs (A, IND), ascending
 * by key and, among equal keys, by tag.
 *   A    in/out real(K0+N-1)   keys
 *   N    in     IWORD          number of keys to sort (N < 2: nothing
 *                              moves)
 *   K0   in     IWORD          first start position of the comparisons
 *                              (1 sorts A(1..N)); the comparisons reach
 *                              position K0 + N - 1 and the backward steps
 *                              run down to position 1, so A and IND hold
 *                              K0 + N - 1 pairs.  K0 < 1, or K0 + N - 1
 *                              beyond the largest IWORD: nothing moves
 *   IND  in/out IWORD(K0+N-1)  tags
 * Cost: O(N^1.5) typical, O(N^2) worst case.  Reference: D. L. Shell, A
 * high-speed sorting procedure, Comm. ACM 2 (7) (1959) 30-32. */
ORVK_API void ORVK_KB03ZD(double *A, const IWORD *N, const IWORD *K0, IWORD *IND);

/* ---- Formula-matrix routines ------------------------------------------ */

/* ORVK_NORM1: scales a vector of fractions to unit sum.
 *   N  in     IWORD    length; N < 1 does nothing
 *   X  in/out real(N)  divided by their sum S when S > 0 (left as they are
 *                      when the host word NONORM is nonzero); every element
 *                      1/N when S <= 0 or S is not a number.  A sum of
 *                      finite elements that overflows on the way is formed
 *                      again in binary128, so (1e308, 1e308) gives
 *                      (0.5, 0.5)
 * Cost: O(N). */
ORVK_API void ORVK_NORM1(const IWORD *N, double *X);

/* IERR of ORVK_NURINV: ORVK_NURINV_SUCCESS, one of the codes below, or
 * k > 0, the pivot column at which the final inversion failed. */
enum {
  ORVK_NURINV_SUCCESS = 0,
  ORVK_NURINV_NO_SET = -1,       /* no NE independent species (or NC <= NE,
                                    or NC, NE < 1) */
  ORVK_NURINV_NO_CANDIDATE = -2  /* the element-driven selection ran out of
                                    candidates */
};

/* ORVK_NURINV: chooses NE primary species whose formula rows are linearly
 * independent and inverts the reduced matrix of their rows.
 *   NC      in   IWORD               number of species
 *   NE      in   IWORD               number of elements
 *   A       in   real(NC,NE)         formula matrix; A(i,k) = amount of
 *                                    element k in species i, present when
 *                                    not exactly zero
 *   AR      out  real(NE,NE)         inverse of the reduced matrix (row p =
 *                                    the formula row of the p-th primary
 *                                    species, in increasing species
 *                                    number); work of the independence
 *                                    search
 *   ISP     out  IWORD(NC)           1 for a primary species, else 0
 *   IEL     work IWORD(NE)           element flags of the element-driven
 *                                    selection
 *   SPARE1  -                        not referenced (any address, or NULL)
 *   WK      work real(4 NE^2 + NE)   inversion work; squared norms of the
 *                                    search
 *   SPARE2  -                        not referenced (any address, or NULL)
 *   IWK     work IWORD(2 NE)         pivot rows and columns of the
 *                                    inversion; with IPRINT >= 9 words
 *                                    1..NE return the primary species
 *   ICOMP   in   IWORD(NC)           name index of each species in the
 *                                    host's pool (read only for printing)
 *   MODE    in   IWORD               1 = skip the element-driven selection
 *                                    when NE > 1
 *   IPRINT  in   IWORD               >= 9 prints the species (names from
 *                                    the host's pool VLK_PLEX at NAMOFF)
 *                                    and the inverse on the host's report
 *                                    unit
 *   IERR    out  IWORD               ORVK_NURINV_SUCCESS: inverted;
 *                                    ORVK_NURINV_NO_SET;
 *                                    ORVK_NURINV_NO_CANDIDATE; k > 0 the
 *                                    final inversion failed at pivot
 *                                    column k
 * The element-driven selection is tried first; when its set cannot be
 * inverted (or MODE asks for it) an independence search by modified
 * Gram-Schmidt (ORVK_ORTHOG) follows.
 * Cost: O(NC^2 NE^2) for the search, O(NE^3) per inversion. */
ORVK_API void ORVK_NURINV(const IWORD *NC, const IWORD *NE, const double *A, double *AR,
                          IWORD *ISP, IWORD *IEL, void *SPARE1, double *WK, void *SPARE2,
                          IWORD *IWK, const IWORD *ICOMP, const IWORD *MODE, const IWORD *IPRINT,
                          IWORD *IERR);

/* IFLAG of ORVK_ORTHOG. */
enum {
  ORVK_ORTHOG_STOPPED = 0,     /* stopped at a dependent column or a zero norm */
  ORVK_ORTHOG_ALL_ACCEPTED = 1 /* every column up to NMAX accepted */
};

/* ORVK_ORTHOG: modified Gram-Schmidt acceptance test of candidate columns.
 *   NMAX   in     IWORD          number of columns to consider
 *   M      in     IWORD          column length (>= 1; otherwise IFLAG =
 *                                ORVK_ORTHOG_STOPPED, nothing done)
 *   V      in     real(M,NMAX)   candidate columns
 *   K      in/out IWORD          number of accepted columns; 0 (or less)
 *                                to start, when column 1 is accepted
 *                                without a test
 *   W      in/out real(M,NMAX)   accepted columns, orthogonalised; may be V
 *   SQN    in/out real(NMAX)     squared norms of the accepted columns
 *   IFLAG  out    IWORD          ORVK_ORTHOG_ALL_ACCEPTED;
 *                                ORVK_ORTHOG_STOPPED at a dependent column
 *                                (all reduced components within 1e-10, K
 *                                unchanged) or at a zero norm
 * Cost: O(M K) per candidate.  Reference: Golub & Van Loan, Matrix
 * Computations, modified Gram-Schmidt. */
ORVK_API void ORVK_ORTHOG(const IWORD *NMAX, const IWORD *M, const double *V, IWORD *K, double *W,
                          double *SQN, IWORD *IFLAG);

ORVK_END_DECLS

#endif
