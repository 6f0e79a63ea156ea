/* ORVIKA - curves, interpolation, quadrature, overflow-safe exponential and
 * logarithm, and the forward-mode derivative twins of the spline fit, the
 * smooth functions, the scalar acceleration and the Broyden-type update.
 * None of these routines needs a start-up call.
 *
 * Spline coefficients C(4, N-1): column i holds the cubic of interval i in
 * the local abscissa t = (x - X(i)) / (X(i+1) - X(i)),
 * C(1,i) + C(2,i) t + C(3,i) t^2 + C(4,i) t^3, with C(1,i) = Y(i) and the
 * value Y(i+1) at t = 1.
 *
 * Derivative twins (G_ prefix) compute the values of their plain routine
 * and, beside them, directional derivatives of its active outputs.
 * Argument 1 is the number of directions G_P; an active real argument V is
 * followed by its derivatives G_V (direction first, column-major:
 * derivative of element i in direction k at word (i-1)*LDG_V + k) and,
 * except in G_ORVK_ACCITR and G_ORVK_NCONV (fixed leading dimension
 * ORVK_G_LD), by LDG_V.  A function twin takes the derivatives of its
 * result as its last argument.  G_P <= 0 computes values only; G_P above
 * the twin's limit (ORVK_G_PMAX_SCALAR for G_RTO_CHK_DLOG and G_RTO_SLN,
 * ORVK_G_PMAX for the others) prints a line on unit 6 and stops the
 * process through the stop hook of units.h (a hook that returns makes the
 * twin return with nothing changed). */
#ifndef ORVIKA_SCALAR_CURVES_H
#define ORVIKA_SCALAR_CURVES_H

#include "orvika_types.h"

ORVK_BEGIN_DECLS

/* Limits of the derivative twins. */
enum {
  ORVK_G_PMAX = 100,       /* directions of every twin but the two below */
  ORVK_G_PMAX_SCALAR = 1,  /* directions of G_RTO_CHK_DLOG and G_RTO_SLN */
  ORVK_G_LD = 100          /* leading dimension of the derivative arrays of
                              G_ORVK_ACCITR and G_ORVK_NCONV */
};

/* ---- splines ------------------------------------------------------------ */

/* ORVK_SPLINE: piecewise cubic through (X(i), Y(i)), i = 1..N.
 *   N    (in)  IWORD        number of points; N < 2 leaves C untouched
 *   Y    (in)  real(N)      ordinates
 *   X    (in)  real(N)      abscissae, strictly increasing (not checked)
 *   C    (out) real(4,N-1)  coefficients of the pieces (layout above)
 *   MODE (in)  IWORD        2: shape-preserving Hermite cubic (ORVK_SPLN2I);
 *                           3: straight lines; other: local cubics with
 *                           node slopes from parabolas through neighbouring
 *                           points and least-squares end pieces (with N = 3
 *                           the parabola through the three points).  N = 2
 *                           gives one straight line in every mode.
 * Quadratic data are reproduced exactly by the local cubics.  No status,
 * no work space.  Cost: O(N).
 * Reference (MODE 2): F. N. Fritsch and R. E. Carlson, Monotone piecewise
 * cubic interpolation, SIAM J. Numer. Anal. 17 (1980) 238-246. */
ORVK_API void ORVK_SPLINE(const IWORD *N, const double *Y, const double *X, double *C,
                          const IWORD *MODE);

/* ORVK_SMCRV: ORVK_SPLINE, then (unless MODE = 2) each piece with a
 * stationary point inside its interval is repaired: a stationary point in
 * (0.25, 0.75) of t makes the piece a straight line; one nearer an end is
 * moved just outside the interval (to max(-0.25 t, -0.01) or
 * 1 + min(0.01, 0.25 (1 - t))) and the cubic refitted through the same end
 * values.  Arguments as ORVK_SPLINE.  Cost: O(N). */
ORVK_API void ORVK_SMCRV(const IWORD *N, const double *Y, const double *X, double *C,
                         const IWORD *MODE);

/* ORVK_SPLN2I: shape-preserving piecewise cubic Hermite interpolant.
 *   N (in)  IWORD        number of points (N < 2: nothing is done)
 *   Y (in)  real(N)      ordinates
 *   X (in)  real(N)      abscissae, strictly increasing (not checked)
 *   C (out) real(4,N-1)  coefficients in the layout of ORVK_SPLINE
 * The node derivatives are formed in the last N words of C and consumed
 * left to right as the coefficients are written in front of them.  No
 * status, no other work space.  Cost: O(N).
 * Reference: F. N. Fritsch and R. E. Carlson, SIAM J. Numer. Anal. 17
 * (1980) 238-246; F. N. Fritsch and J. Butland, SIAM J. Sci. Stat. Comput.
 * 5 (1984) 300-304. */
ORVK_API void ORVK_SPLN2I(const IWORD *N, const double *Y, const double *X, double *C);

/* ORVK_SPLN2D: node derivatives of the shape-preserving interpolant.
 *   N    (in)  IWORD    number of points (N < 2: NCHG = 0, D untouched)
 *   X    (in)  real(N)  abscissae, strictly increasing (not checked)
 *   F    (in)  real(*)  values F(1 + (i-1) INCR)
 *   D    (out) real(*)  derivatives dF/dX at the same stride
 *   INCR (in)  IWORD    stride of F and D (INCR < 1: as N < 2)
 *   NCHG (out) IWORD    number of changes of the direction of monotonicity
 * Ends: three-point formula kept to the sign of the data and within 3 times
 * the end secant; inside: weighted harmonic mean of the two secants, 0 where
 * the data turn or are flat.  No status.  Cost: O(N).  References as
 * ORVK_SPLN2I. */
ORVK_API void ORVK_SPLN2D(const IWORD *N, const double *X, const double *F, double *D,
                          const IWORD *INCR, IWORD *NCHG);

/* ORVK_SPLN2C: cubic of one interval [X1, X2] with values F1, F2 and slopes
 * D1, D2 (in x) at its ends, in the local abscissa t = (x - X1)/(X2 - X1):
 * C0 + C1 t + C2 t^2 + C3 t^3.
 *   X1, X2 (in)  real  ends of the interval
 *   F1, F2 (in)  real  values at the ends
 *   D1, D2 (in)  real  slopes dF/dX at the ends
 *   C0..C3 (out) real  coefficients in t
 * All inputs are read before any output is written, so C2 and C3 may share
 * storage with D1 and D2.  Cost: O(1). */
ORVK_API void ORVK_SPLN2C(const double *X1, const double *X2, const double *F1,
                          const double *F2, const double *D1, const double *D2, double *C0,
                          double *C1, double *C2, double *C3);

/* ORVK_SPLN2E: 0 when A or B is 0, +1 when they have the same sign, -1
 * otherwise (a value below 0 counts as negative).  A, B (in) real; the
 * result is real.  Cost: O(1). */
ORVK_API double ORVK_SPLN2E(const double *A, const double *B);

/* ORVK_SPLFN2: value and t-derivative of a spline at XV.
 *   N     (in)  IWORD        number of points (N < 2: VAL = DER = 0)
 *   XV    (in)  real         abscissa
 *   X     (in)  real(N)      abscissae, ascending
 *   SPARE (in)               not referenced (any address, or NULL)
 *   C     (in)  real(4,N-1)  coefficients (ORVK_SPLINE, ORVK_SMCRV,
 *                            ORVK_SPLN2I)
 *   VAL   (out) real         value of the piece at XV
 *   DER   (out) real         derivative with respect to the local abscissa
 *                            t (the slope in x times the interval width)
 * A node belongs to the interval that ends at it; outside [X(1), X(N)] the
 * end pieces are extrapolated.  Cost: O(log N). */
ORVK_API void ORVK_SPLFN2(const IWORD *N, const double *XV, const double *X, const void *SPARE,
                          const double *C, double *VAL, double *DER);

/* ---- interpolation ------------------------------------------------------ */

/* ORVK_QDEXTR: the parabola y = a x^2 + b x + c through three points,
 * evaluated at XQ; beyond an end point past which the parabola turns, the
 * straight line from that end point to the vertex is used instead.
 *   MODE (in)     IWORD    > 0: points in ascending order of X; <= 0:
 *                          descending.  |MODE| = 2: take a, b, c and the
 *                          vertex from COEF (no fit; X and Y still give the
 *                          end points)
 *   X, Y (in)     real(3)  the three points
 *   COEF (in/out) real(5)  a, b, c, vertex abscissa u, vertex ordinate v;
 *                          written unless |MODE| = 2
 *   XQ   (in)     real     abscissa of the value wanted
 *   YQ   (out)    real     the value
 * Three equal-abscissa cases (zero determinant) give the constant y of the
 * first point.  No status.  Cost: O(1). */
ORVK_API void ORVK_QDEXTR(const IWORD *MODE, const double *X, const double *Y, double *COEF,
                          const double *XQ, double *YQ);

/* IFLAG of ORVK_LAGRA2. */
enum {
  ORVK_LAGRA2_DONE = 0,
  ORVK_LAGRA2_NOT_INTERIOR = 1 /* nothing done: I has no three neighbours to use */
};

/* ORVK_LAGRA2: replaces Y(I) by the three-point Lagrange interpolant at X(I)
 * through the neighbours I-1, I+1, I+2 (I-2, I-1, I+1 when I = N-1).
 *   N     (in)     IWORD    number of points
 *   I     (in)     IWORD    the point to re-estimate
 *   X     (in)     real(N)  abscissae (distinct)
 *   Y     (in/out) real(N)  ordinates; Y(I) replaced
 *   IFLAG (out)    IWORD    ORVK_LAGRA2_DONE; ORVK_LAGRA2_NOT_INTERIOR when
 *                           I < 2, I >= N, or N = 3
 * Cost: O(1). */
ORVK_API void ORVK_LAGRA2(const IWORD *N, const IWORD *I, const double *X, double *Y,
                          IWORD *IFLAG);

/* ORVK_PC02AD: power-basis coefficients of the polynomial of degree N
 * through the N+1 points (X(j), Y(j)), j = 0..N.
 *   X, Y (in)   real(0:N)  the points (distinct abscissae)
 *   CF   (out)  real(0:N)  p(t) = CF(0) + CF(1) t + ... + CF(N) t^N
 *   W1   (work) real(0:N)  on return the product polynomial of node N
 *   W2   (work) real(N)    on return the abscissae other than X(N)
 *   N    (in)   IWORD      degree; N < 0 returns at once
 * Lagrange form: each node's basis polynomial from its roots, divided by
 * its value at the node (at least 1e-15 in magnitude, so equal abscissae
 * give huge but finite coefficients; below that, distinct abscissae divide
 * by the product of their differences).  No status.  Cost: O(N^3). */
ORVK_API void ORVK_PC02AD(const double *X, const double *Y, double *CF, double *W1, double *W2,
                          const IWORD *N);

/* ORVK_IFACT: N! for N >= 0 (1 for N <= 0), formed in 64-bit integer
 * arithmetic two factors at a time.  Exact for N <= 20; above, the product
 * reduced modulo 2^64 as a two's-complement integer (0 from N = 66 on).
 * Cost: O(min(N, 66)). */
ORVK_API IWORD ORVK_IFACT(const IWORD *N);

/* ---- quadrature --------------------------------------------------------- */

/* Deepest subdivision level of ORVK_QA04AD and ORVK_GAUSSINT, and the work
 * lengths of ORVK_GAUSSINT. */
enum {
  ORVK_QA04_MAXLEV = 30,
  ORVK_GAUSSINT_W_LEN = 360,
  ORVK_GAUSSINT_IW_LEN = 30
};

/* The integrand of ORVK_QA04AD: f(*x). */
typedef double (*ORVK_QA04_FN)(const double *x);

/* ORVK_QA04AD: integral of F over [A, B] by adaptive three-point Gauss
 * quadrature.
 *   RESULT (out)    real   the integral
 *   A, B   (in)     real   ends of the interval (B < A integrates with the
 *                          sign)
 *   EPS    (in)     real   relative tolerance against the integral of |F|,
 *                          tightened by 1.4 per level of subdivision; below
 *                          8 times the machine precision it is raised to
 *                          that and counted as one point of the accuracy
 *                          message
 *   MAXLEV (in/out) IWORD  in: deepest level allowed (values above
 *                          ORVK_QA04_MAXLEV become ORVK_QA04_MAXLEV; <= 1
 *                          tests only the whole interval); out: the deepest
 *                          level reached, negative when pieces at the limit
 *                          missed the tolerance or the run was given up
 *                          (below)
 *   F      (in)            function of one real argument (by address)
 * When pieces are accepted at the level limit without meeting the test,
 * " QA04A/AD ACCURACY SUSPECT AT", their count (I6), " POINTS IN RANGE.
 * BEST ESTIMATE RETURNED." is written on unit 6.  A value of F that is NaN
 * or infinite, or estimates that are not finite, end the run at once:
 * RESULT is NaN, the piece counts as one such point and MAXLEV is
 * negative.  F may itself call ORVK_QA04AD: the level records of a call are
 * its own.  No work space from the caller.
 * Cost: 9 + 6 (number of pieces tested - 1) values of F.
 * Method: three-point Gauss-Legendre rule, a piece that fails the test
 * split into three at its Gauss nodes so that its values are reused. */
ORVK_API void ORVK_QA04AD(double *RESULT, const double *A, const double *B, const double *EPS,
                          IWORD *MAXLEV, ORVK_QA04_FN F);

/* ISTATE of ORVK_GAUSSINT: ORVK_GAUSSINT_REQ_FIRST .. _REQ_LAST are
 * requests (put f(X) in FX and call again with the other arguments
 * unchanged). */
enum {
  ORVK_GAUSSINT_START = 0,     /* in: any value outside 1..9 starts a new
                                  integration */
  ORVK_GAUSSINT_REQ_FIRST = 1,
  ORVK_GAUSSINT_REQ_LAST = 9,
  ORVK_GAUSSINT_DONE = 0,      /* out: finished, RESULT is the integral */
  ORVK_GAUSSINT_SUSPECT = -1   /* out: finished, some pieces accepted at the
                                  level limit without meeting the tolerance
                                  (best estimate returned) or EPS raised to
                                  the rounding level, or at once after
                                  an FX that is NaN or infinite or estimates
                                  that are not finite (RESULT NaN) */
};

/* ORVK_GAUSSINT: the integration of ORVK_QA04AD by reverse communication.
 *   RESULT    (in/out) real  the integral, accumulated over the calls
 *   A, B, EPS (in)     real  as ORVK_QA04AD
 *   MAXLEV    (in/out) IWORD as ORVK_QA04AD, but never made negative
 *   FX        (in)     real  f(X) for the request being answered
 *   X         (out)    real  abscissa of the next request
 *   W         (work)   real(ORVK_GAUSSINT_W_LEN) level records
 *   IW        (work)   IWORD(ORVK_GAUSSINT_IW_LEN) level records
 *   ISTATE    (in/out) IWORD in: ORVK_GAUSSINT_START (any value outside
 *                            1..9) starts a new integration, and so does a
 *                            request code when no integration is in progress
 *                            or the code is not the one last returned; out:
 *                            a request, ORVK_GAUSSINT_DONE or
 *                            ORVK_GAUSSINT_SUSPECT
 * Only one integration can be in progress at a time.  Cost: as ORVK_QA04AD.
 * Method: as ORVK_QA04AD (three-point Gauss-Legendre rule). */
ORVK_API void ORVK_GAUSSINT(double *RESULT, const double *A, const double *B, const double *EPS,
                            IWORD *MAXLEV, const double *FX, double *X, double *W, IWORD *IW,
                            IWORD *ISTATE);

/* ---- overflow-safe exponential and logarithm ---------------------------- */

/* RTO_CHK_DLOG: exponent argument compressed into [-46, 46]: X itself for
 * |X| <= 30, then a straight line of slope 16/970 up to |X| = 1000, then
 * +-46.  An argument that is not a number gives -46.  Cost: O(1). */
ORVK_API double RTO_CHK_DLOG(const double *X);
/* RTO_DEXP: exp(RTO_CHK_DLOG(X)), in [e^-46, e^46].  Cost: O(1). */
ORVK_API double RTO_DEXP(const double *X);
/* RTO_SLN: ln(X) for X >= 1e-6; below, ln(1e-6 exp(X/1e-6 - 1)), which
 * joins with equal value and slope, and from X = 1e-6 (1 + ln 0.1) on a
 * straight tail towards ln(1e-7) - 1.  Finite for every finite X, with a
 * continuous slope.  Cost: O(1). */
ORVK_API double RTO_SLN(const double *X);
/* RS_DEXP: exp(X) for |X| <= 30; beyond, the exponent saturates smoothly:
 * exp(30 + 16 (1 - 16/(X - 14))) above, exp(-30 - 16 (1 - 16/(-14 - X)))
 * below, with value and slope continuous at +-30 and the exponent tending
 * to +-46.  Cost: O(1). */
ORVK_API double RS_DEXP(const double *X);

/* ---- derivative twins --------------------------------------------------- */

/* G_RTO_CHK_DLOG: RTO_CHK_DLOG(X) and its derivatives.
 *   G_P   (in)  IWORD      directions, at most ORVK_G_PMAX_SCALAR (<= 0:
 *                          value only)
 *   X     (in)  real       argument
 *   G_X   (in)  real(G_P)  derivatives of X
 *   LDG_X (in)  IWORD      not referenced (X is a scalar)
 *   G_R   (out) real(G_P)  derivatives of the result: G_X, 16/970 G_X or 0
 * An argument that is not a number is returned unchanged with G_R = G_X
 * (the identity branch), where RTO_CHK_DLOG gives -46.  Cost: O(G_P). */
ORVK_API double G_RTO_CHK_DLOG(const IWORD *g_p_, const double *X, const double *g_X,
                               const IWORD *ldg_X, double *g_R);
/* G_RTO_SLN: RTO_SLN(X) and its derivatives.  Arguments as G_RTO_CHK_DLOG
 * (at most ORVK_G_PMAX_SCALAR directions).  Cost: O(G_P). */
ORVK_API double G_RTO_SLN(const IWORD *g_p_, const double *X, const double *g_X,
                          const IWORD *ldg_X, double *g_R);
/* G_RS_DEXP: RS_DEXP(X) and its derivatives.  Arguments as G_RTO_CHK_DLOG,
 * with up to ORVK_G_PMAX directions.  Cost: O(G_P). */
ORVK_API double G_RS_DEXP(const IWORD *g_p_, const double *X, const double *g_X,
                          const IWORD *ldg_X, double *g_R);

/* G_ORVK_SMCRV: ORVK_SMCRV with the derivatives of the coefficients with
 * respect to the abscissae (Y fixed).
 *   G_P   (in)  IWORD                number of directions, at most
 *                                    ORVK_G_PMAX (<= 0: values only, no
 *                                    derivative touched)
 *   N, Y, X, C, MODE                 as ORVK_SMCRV (C out)
 *   G_X   (in)  real(LDG_X, N)       derivatives of X: G_X(k, i) along
 *                                    direction k
 *   LDG_X (in)  IWORD                leading dimension of G_X (>= G_P)
 *   G_C   (out) real(LDG_C, 4(N-1))  derivatives of the coefficients,
 *                                    column 4(i-1) + j for C(j, i); rows
 *                                    G_P+1.. untouched
 *   LDG_C (in)  IWORD                leading dimension of G_C (>= G_P)
 * With G_P > 0 and LDG_X or LDG_C below G_P, the coefficients are those of
 * ORVK_SMCRV and neither G_X nor G_C is read or written.  The coefficient
 * values equal those of ORVK_SMCRV bit for bit.  G_P above ORVK_G_PMAX
 * writes " Parameter g_p_ is greater than g_pmax_" on unit 6 and stops the
 * process.  Cost: O(N * G_P). */
ORVK_API void G_ORVK_SMCRV(const IWORD *g_p_, const IWORD *N, const double *Y, const double *X,
                           const double *g_X, const IWORD *ldg_X, double *C, double *g_C,
                           const IWORD *ldg_C, const IWORD *MODE);

/* G_ORVK_ACCITR: one step of the scalar acceleration ORVK_ACCITR
 * (tearconv_accel.h) with derivatives; the values equal those of
 * ORVK_ACCITR.
 *   G_P      (in)               number of directions, at most ORVK_G_PMAX
 *                               (<= 0: values only; no derivative array is
 *                               touched)
 *   ITER, N, MODE, TMIN, TMAX   as ORVK_ACCITR (passive)
 *   STPMAX   (in/out)           as ORVK_ACCITR; G_STPMAX real(ORVK_G_LD)
 *   T        (in/out)           as ORVK_ACCITR; G_T real(ORVK_G_LD)
 *   X        (in/out) real(N)   as ORVK_ACCITR; G_X real(ORVK_G_LD, N)
 *   DX       (in)     real(N)   as ORVK_ACCITR; G_DX real(ORVK_G_LD, N)
 *   DXOLD    (in/out) real(N)   as ORVK_ACCITR; G_DXOLD real(ORVK_G_LD, N),
 *                               out a copy of G_DX
 * G_P above ORVK_G_PMAX writes " PARAMETER G_P_ IS GREATER THAN G_PMAX_" on
 * unit 6 and stops the process before anything changes.  No status, no
 * work space.  Cost: O(N * G_P).
 * Reference: J. H. Wegstein, Accelerating convergence of iterative
 * processes, Comm. ACM 1 (1958) 9-13 (here one factor for all variables). */
ORVK_API void G_ORVK_ACCITR(const IWORD *g_p_, IWORD *ITER, const IWORD *N, IWORD *MODE,
                            double *TMIN, double *TMAX, double *STPMAX, double *g_STPMAX,
                            double *T, double *g_T, double *X, double *g_X, const double *DX,
                            const double *g_DX, double *DXOLD, double *g_DXOLD);

/* G_ORVK_NCONV: Broyden update and step of ORVK_NCONV (tearconv_accel.h)
 * with derivatives; the values equal those of ORVK_NCONV.
 *   G_P   (in)     IWORD       number of directions, at most ORVK_G_PMAX
 *                              (<= 0: values only; no derivative array is
 *                              touched)
 *   N     (in)     IWORD       number of tear variables
 *   X     (in)     real(N)     current variables; G_X real(ORVK_G_LD, N)
 *   F     (in)     real(N)     residuals (returned unchanged);
 *                              G_F real(ORVK_G_LD, N)
 *   DX    (in/out) real(N)     in: the previous step; out: -H F, and F(j)
 *                              for a component whose X(j) or F(j) is
 *                              missing (the host's RMISVAL);
 *                              G_DX real(ORVK_G_LD, N)
 *   XOLD  (out)    real(N)     X on exit (scratch during the update); G_XOLD
 *   FOLD  (in/out) real(N)     in: F of the previous call; out: F; G_FOLD
 *   H     (in/out) real(N,N)   inverse-Jacobian approximation by columns;
 *                              G_H real(ORVK_G_LD, N, N)
 *   IFLAG (in/out) IWORD       < 0: H := -I; 0: keep H; >= 1: update H.
 *                              A value <= 0 leaves as 4.
 * An update whose damping factor is below 0.2, whose denominator is 0 or
 * whose coefficient exceeds 5e34 resets H to -I (derivatives 0).  G_P above
 * ORVK_G_PMAX writes " PARAMETER G_P_ IS GREATER THAN G_PMAX_" on unit 6
 * and stops the process before anything changes.  No work space.
 * Cost: O(N^2 * G_P).
 * Reference: C. G. Broyden, Math. Comp. 19 (1965) 577-593. */
ORVK_API void G_ORVK_NCONV(const IWORD *g_p_, const IWORD *N, const double *X,
                           const double *g_X, double *F, double *g_F, double *DX, double *g_DX,
                           double *XOLD, double *g_XOLD, double *FOLD, double *g_FOLD,
                           double *H, double *g_H, IWORD *IFLAG);

ORVK_END_DECLS

#endif
