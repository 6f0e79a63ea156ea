/* ORVIKA - vector kernels, diagnostic dumps and the matrix print.
 *
 * A segment (N, IOFF, X) denotes X(IOFF+1) .. X(IOFF+N) of a 1-based array;
 * N <= 0 is an empty segment, whose offset is not used (any value will do).
 * Offsets are not checked.  The routines keep no state, return no codes and
 * need no start-up call; the dumps write on the numbered unit they are
 * given (units.h), ORVK_NAPRNT on the host's report unit. */
#ifndef ORVIKA_KERNELS_VECTOR_H
#define ORVIKA_KERNELS_VECTOR_H

#include "orvika_types.h"

ORVK_BEGIN_DECLS

/* ORVK_VRADD: Z(IZ+i) = ALPHA*X(IX+i) + BETA*Y(IY+i), i = 1..N.
 *   N in IWORD (N <= 0: nothing); ALPHA, BETA in real; IX, IY, IZ in IWORD
 *   offsets; X, Y in real; Z out real, may be the very segment of X or Y.
 * Cost: 3N flops. */
ORVK_API void ORVK_VRADD(const IWORD *N, const double *ALPHA, const IWORD *IX, const double *X,
                         const double *BETA, const IWORD *IY, const double *Y, const IWORD *IZ,
                         double *Z);
/* ORVK_VRCOPY: Y(IY+1..IY+N) := 0, then Y(IY+i) = X(IX+i).
 *   N in IWORD; IX, IY in IWORD offsets; X in real; Y out real.  The
 *   segments must not overlap (the same segment leaves zeros).  Cost: O(N). */
ORVK_API void ORVK_VRCOPY(const IWORD *N, const IWORD *IX, const double *X, const IWORD *IY,
                          double *Y);
/* ORVK_VRZERO: X(IOFF+i) = 0, i = 1..N.  N, IOFF in IWORD; X out real.
 * Cost: O(N). */
ORVK_API void ORVK_VRZERO(const IWORD *N, const IWORD *IOFF, double *X);
/* ORVK_VRONES: X(IOFF+i) = 1, i = 1..N.  N, IOFF in IWORD; X out real.
 * Cost: O(N). */
ORVK_API void ORVK_VRONES(const IWORD *N, const IWORD *IOFF, double *X);
/* ORVK_VICOPY: IY(IOY+i) = IX(IOX+i), i = 1..N (no clearing first).
 *   N, IOX, IOY in IWORD; IX in IWORD array; IY out IWORD array.
 * Cost: O(N). */
ORVK_API void ORVK_VICOPY(const IWORD *N, const IWORD *IOX, const IWORD *IX, const IWORD *IOY,
                          IWORD *IY);
/* ORVK_VIZERO: IX(IOFF+i) = 0, i = 1..N.  N, IOFF in IWORD; IX out IWORD
 * array.  Cost: O(N). */
ORVK_API void ORVK_VIZERO(const IWORD *N, const IWORD *IOFF, IWORD *IX);
/* ORVK_DINNER: returns sum_i X(IX+i)*Y(IY+i), i = 1..N; 0 when N <= 0.
 *   N, IX, IY in IWORD; X, Y in real.  The order of the partial sums is not
 *   fixed.  With finite elements the result is infinite or NaN only when the
 *   sum itself is beyond the double range: a product or partial sum that
 *   overflows is formed again in binary128.  Cost: 2N flops. */
ORVK_API double ORVK_DINNER(const IWORD *N, const IWORD *IX, const double *X, const IWORD *IY,
                            const double *Y);
/* ORVK_AP2NRM: returns the Euclidean norm of X(K+1..K+N); 0 when N < 1.
 *   N, K in IWORD; X in real.  Cost: 3N flops (6N when recomputed).
 * The scale is the largest element value (not magnitude), at least 1; each
 * element is divided by it.  A segment whose elements are all at most 1 is
 * squared unscaled, which overflows for large negative values and underflows
 * for elements below about 1e-154: those cases are recomputed with the
 * largest magnitude as the scale so the norm stays finite and accurate.
 * An infinite element of either sign gives +inf; a NaN element gives NaN. */
ORVK_API double ORVK_AP2NRM(const IWORD *N, const IWORD *K, const double *X);
/* ORVK_NORMSS: SUM = sum_i X(IOFF+i), then X(IOFF+i) = X(IOFF+i)/SUM.
 *   N, IOFF in IWORD; X in/out real; SUM out real.  N < 1: SUM = 0 and X is
 *   not touched; a zero SUM leaves X as it is (no division by zero).  A
 *   sum of finite elements that overflows on the way is formed again in
 *   binary128; SUM is then infinite only when the sum is beyond the range,
 *   and the elements are divided by the binary128 sum.  Cost: 2N flops. */
ORVK_API void ORVK_NORMSS(const IWORD *N, const IWORD *IOFF, double *X, double *SUM);
/* ORVK_WTAVG: S = sum_i W(i)*X(i), i = 1..N (not divided by the sum of the
 * weights); 0 when N < 1.  N in IWORD; W, X in real(N); S out real.  As for
 * ORVK_DINNER, a product or partial sum of finite elements that overflows
 * is formed again in binary128.  Cost: 2N flops. */
ORVK_API void ORVK_WTAVG(const IWORD *N, const double *W, const double *X, double *S);

/* ---- Labelled dumps --------------------------------------------------- */

/* ORVK_VRDUMP: labelled dump of a real vector segment.
 *   IOUT       in  IWORD  output unit (low 32 bits)
 *   N          in  IWORD  number of values; N <= 0 prints one empty value
 *                         line
 *   IOFF       in  IWORD  offset: the values are V(IOFF+1..IOFF+N)
 *   V          in  real   the vector
 *   LABEL      in  text   printed in its full length after 2 blanks
 *   LABEL_LEN  in  int64  length of LABEL (passed by value)
 * Writes an empty line, the label line, then lines of 3 blanks and up to 5
 * fields 1PD13.5.  Cost: O(N). */
ORVK_API void ORVK_VRDUMP(const IWORD *IOUT, const IWORD *N, const IWORD *IOFF, const double *V,
                          const char *LABEL, int64_t LABEL_LEN);
/* ORVK_SRDUMP: labelled dump of one real RVAL (in), as ORVK_VRDUMP with
 * N = 1.  IOUT in IWORD; RVAL in real; LABEL in text.  Cost: O(1). */
ORVK_API void ORVK_SRDUMP(const IWORD *IOUT, const double *RVAL, const char *LABEL,
                          int64_t LABEL_LEN);
/* ORVK_VIDUMP: labelled dump of an integer vector segment.
 *   IOUT   in  IWORD  output unit (low 32 bits)
 *   N      in  IWORD  number of values; N <= 0 prints one empty value line
 *   IOFF   in  IWORD  offset: the values are IV(IOFF+1..IOFF+N)
 *   IV     in  IWORD  the vector
 *   LABEL  in  text   printed in its full length after 2 blanks
 * Value lines: 3 blanks and up to 12 fields I5.  Cost: O(N). */
ORVK_API void ORVK_VIDUMP(const IWORD *IOUT, const IWORD *N, const IWORD *IOFF, const IWORD *IV,
                          const char *LABEL, int64_t LABEL_LEN);
/* ORVK_SIDUMP: labelled dump of one integer IVAL (in), as ORVK_VIDUMP with
 * N = 1.  IOUT in IWORD; IVAL in IWORD; LABEL in text.  Cost: O(1). */
ORVK_API void ORVK_SIDUMP(const IWORD *IOUT, const IWORD *IVAL, const char *LABEL,
                          int64_t LABEL_LEN);
/* ORVK_SIZEPR: report of a work-array length.
 *   IOUT   in  IWORD  output unit (low 32 bits)
 *   N      in  IWORD  the length, printed as I9
 *   LABEL  in  text   name of the array, printed in its full length
 * Writes an empty line, then "  SIZE OF VECTOR     <LABEL>IS     <N>".
 * Cost: O(1). */
ORVK_API void ORVK_SIZEPR(const IWORD *IOUT, const IWORD *N, const char *LABEL,
                          int64_t LABEL_LEN);
/* ORVK_NAPRNT: prints a matrix on the host's report unit REPUNIT.
 *   A      in  real(LDA,*)  the array; the line of second subscript i holds
 *                           A(j,i) for the first subscripts j of a block
 *   LDA    in  IWORD        leading dimension of A
 *   M      in  IWORD        number of lines per block (second subscript)
 *   N      in  IWORD        number of values per line, in blocks of 10
 *   NAME   in  IWORD(2)     name words of the caller (4 characters each)
 *   TITLE  in  IWORD(3)     title words
 * Writes an empty line and the title line announcing ceil(N/10)*(M+2) + 1
 * lines; then, for each block of up to 10 first subscripts, an empty line,
 * the header of subscript numbers (I2) and one line per second subscript
 * (6 blanks, I3, values as G12.5).  Cost: O(M*N). */
ORVK_API void ORVK_NAPRNT(const double *A, const IWORD *LDA, const IWORD *M, const IWORD *N,
                          const IWORD *NAME, const IWORD *TITLE);

ORVK_END_DECLS

#endif
