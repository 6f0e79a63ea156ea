/* ORVIKA - scalar root finders and the roots of a cubic.
 *
 * The root finders are reverse-communication state machines: the caller
 * evaluates F at the abscissa a routine returns and calls again, with all
 * other arguments unchanged, while the returned code is a request; every
 * lasting state lives in the caller's arguments (for ORVK_FCON3 in its
 * STATE array, mirrored in ORVK_DFCON during a call), so several equations
 * can be solved alternately with separate records.  No start-up is needed.
 *
 *   ORVK_ARCONS, ORVK_TRCONS   bounded secant / three-point model, record of
 *                              15 reals; ORVK_TTEMP is the predictor of
 *                              ORVK_TRCONS
 *   ORVK_FCON, ORVK_FCON3,     safeguarded inverse-model steps on [0, 1]
 *   ORVK_FCON3X
 *   ORVK_ROOT1N, ORVK_ROOT2N   safeguarded solvers of F(X) = target inside
 *                              bounds, record of 15 reals; ORVK_KROOT1 is a
 *                              convergence test on that record
 *   ORVK_ROOTFM                search and bracketing, record of 16 reals;
 *                              G_ORVK_ROOTFM is its derivative twin
 *   ORVK_CUBIC                 largest root of a monic cubic in an interval */
#ifndef ORVIKA_SCALAR_ROOTS_H
#define ORVIKA_SCALAR_ROOTS_H

#include "orvika_types.h"

ORVK_BEGIN_DECLS

/* ---- bounded secant and three-point model ----------------------------- */

/* Codes of ORVK_ARCONS and ORVK_TRCONS (ICOUNT / ICODE): any positive value
 * is a request (evaluate F at X and call again); the values below end the
 * run. */
enum {
  ORVK_ARCONS_START = 1,          /* in: the first call of a run */
  ORVK_ARCONS_CONVERGED = 0,      /* the F passed meets the tolerance; X unchanged */
  ORVK_ARCONS_START_OUTSIDE = -1, /* the start point lies outside the bounds */
  ORVK_ARCONS_STOPPED = -2        /* the counter reached MAXIT, or the predicted
                                     point lay beyond a bound X already sat on
                                     (X unchanged) */
};

/* Record W (P) of ORVK_ARCONS and ORVK_TRCONS, 15 reals; the caller sets
 * words 1-5: 1, 2 bounds (either order); 3 step size (the first trial step
 * and the base of the step limit); 4 target (ORVK_ARCONS only); 5
 * tolerance; 6 not used; 7 step-limit factor; 8, 9 sorted bounds; 10-12
 * abscissae and 13-15 values of the last three points, oldest first.  The
 * first move is a step of W(3), the second a secant, later ones come from a
 * quadratic (or, in ORVK_TTEMP, rational) model through the three points;
 * every move is clamped to the bounds and limited to W(7) W(3). */

/* ORVK_ARCONS: one reverse-communication step of the solver of F(X) = W(4)
 * between the bounds W(1), W(2).
 *   ICOUNT (in/out) IWORD    ORVK_ARCONS_START on the first call; > 0 out:
 *                            evaluate F at X
 *   X      (in/out) real     in: the point F belongs to (the start point on
 *                            the first call); out: the next point
 *   F      (in)     real     F(X)
 *   W      (in/out) real(15) the record above; the caller sets 1-5
 *   MAXIT  (in)     IWORD    limit on ICOUNT: a call after the start with
 *                            ICOUNT >= MAXIT ends the run with
 *                            ORVK_ARCONS_STOPPED.  The start call does not
 *                            look at MAXIT and always asks for the second
 *                            point, so a run evaluates F at most
 *                            max(MAXIT, 2) times, the start point included.
 * Codes: > 0 request; ORVK_ARCONS_CONVERGED: |F - W(4)| <= |W(5)|, X
 * unchanged; ORVK_ARCONS_START_OUTSIDE; ORVK_ARCONS_STOPPED.  No work
 * space.  Cost: O(1) per call. */
ORVK_API void ORVK_ARCONS(IWORD *ICOUNT, double *X, const double *F, double *W,
                          const IWORD *MAXIT);

/* ORVK_TRCONS: as ORVK_ARCONS for F(X) = 0 with the bounds P(1), P(2);
 * predictor ORVK_TTEMP, step limit enlarged by 1.5 after a limited step.
 *   ICODE (in/out) IWORD    as ICOUNT of ORVK_ARCONS
 *   X, F                    as for ORVK_ARCONS
 *   P     (in/out) real(15) the record of ORVK_ARCONS; word 4 is not read and
 *                           word 5 is compared with |F|
 *   MAXIT (in)     IWORD    limit on ICODE, as for ORVK_ARCONS (a normal
 *                           run evaluates F at most max(MAXIT, 2) times)
 *   IOPT  (in)     IWORD    1 or less: normal start; above 1: the first call
 *                           starts from the slope of the two points an
 *                           earlier run left in words 11, 12 and 14, 15 of P
 *                           (no ORVK_ARCONS_START_OUTSIDE then; MAXIT checked
 *                           already on that call, so at most max(MAXIT, 1)
 *                           evaluations)
 * Codes as ORVK_ARCONS.  No work space.  Cost: O(1) per call. */
ORVK_API void ORVK_TRCONS(IWORD *ICODE, double *X, const double *F, double *P,
                          const IWORD *MAXIT, const IWORD *IOPT);

/* ORVK_TTEMP: predictor of ORVK_TRCONS for the target 0.
 *   ICODE (in)     IWORD   counter of the calling step
 *   FH    (in/out) real(3) values of the last three points, oldest first
 *   XH    (in/out) real(3) their abscissae; narrowed to a bracketing pair
 *                          from the third step on
 *   XNEW  (in/out) real    in: the fallback step; out: the predicted point
 *   IOPT  (in)     IWORD   above 1 with ICODE 1: step with the slope of
 *                          points 1 and 2 from point 3
 * Secant step on the second call, then a quadratic (or, where that is not
 * monotone, rational) model through the three points.  No codes.
 * Cost: O(1) (at most 25 Newton steps on the model). */
ORVK_API void ORVK_TTEMP(const IWORD *ICODE, double *FH, double *XH, double *XNEW,
                         const IWORD *IOPT);

/* ---- safeguarded root finders on [0, 1] ------------------------------- */

/* Codes of ORVK_FCON, ORVK_FCON3 and ORVK_FCON3X (ITER): any positive value
 * is a request (evaluate F at X and call again). */
enum {
  ORVK_FCON_START = 0,          /* in: 0 (or less) starts a run */
  ORVK_FCON_CONVERGED = -1,     /* ORVK_FCON only: two successive F differ by
                                   less than 1e-10, X at the point just
                                   evaluated */
  ORVK_FCON_ROOT_AT_LOWER = -2, /* no sign change, the step points below 0
                                   while X is at 0 */
  ORVK_FCON_ROOT_AT_UPPER = -3  /* the same at the upper end 1 */
};

/* Working copy of the state array of ORVK_FCON3 during a call. */
typedef struct ORVK_DFCON_BLOCK {
  double XOLD, FOLD, XOLD2, FOLD2, DX, DF, XLO, XHI, FLO, FHI, STEP;
} ORVK_DFCON_BLOCK;
extern ORVK_API ORVK_DFCON_BLOCK ORVK_DFCON;

/* ORVK_FCON: one reverse-communication step towards a root of F on [0, 1].
 *   ITER  (in/out) IWORD  ORVK_FCON_START (or less) starts a run, which
 *                         returns ITER + 1; then the code of the previous
 *                         call
 *   X     (in/out) real   in: the point F belongs to; out: the next point
 *   F     (in)     real   F(X)
 *   C1    (in/out) real   slope dX/dF of the inverse model (first call: the
 *                         caller's estimate, 0 for none)
 *   C2    (in/out) real   curvature of the inverse model (normally 0 at first)
 *   LBRK  (in/out) LWORD  a sign change of F has been seen
 *   XOLD, FOLD, XOLD2, FOLD2, DX, DF, XLO, XHI, FLO, FHI (in/out) real: the
 *                         previous points, the last step and the bracket
 *   STEP  (in)     real   first move when C1 = 0
 * Codes: > 0 request; ORVK_FCON_CONVERGED; ORVK_FCON_ROOT_AT_LOWER /
 * ORVK_FCON_ROOT_AT_UPPER (no sign change, the step points out of [0, 1]
 * while X is on its end).  No work space.  Cost: O(1) per call.
 * Method: inverse linear or quadratic interpolation X(F), kept inside a
 * shrinking bracket.  Cf. T. J. Dekker (1969) and R. P. Brent, Algorithms
 * for Minimization without Derivatives, Prentice-Hall (1973), ch. 4. */
ORVK_API void ORVK_FCON(IWORD *ITER, double *X, const double *F, double *C1, double *C2,
                        LWORD *LBRK, double *XOLD, double *FOLD, double *XOLD2, double *FOLD2,
                        double *DX, double *DF, double *XLO, double *XHI, double *FLO,
                        double *FHI, const double *STEP);

/* ORVK_FCON3X: as ORVK_FCON without a convergence code (the caller judges
 * convergence from F): an unchanged F keeps the model instead of bisecting,
 * two more guards protect the quadratic update, and a step is taken without
 * the interior safeguard only when |F| fell below half of the two previous.
 * Arguments as ORVK_FCON.  Codes: > 0 request; ORVK_FCON_ROOT_AT_LOWER /
 * ORVK_FCON_ROOT_AT_UPPER.  No work space.  Cost: O(1) per call. */
ORVK_API void ORVK_FCON3X(IWORD *ITER, double *X, const double *F, double *C1, double *C2,
                          LWORD *LBRK, double *XOLD, double *FOLD, double *XOLD2,
                          double *FOLD2, double *DX, double *DF, double *XLO, double *XHI,
                          double *FLO, double *FHI, const double *STEP);

/* ORVK_FCON3: as ORVK_FCON3X with the plain progress test and no extra
 * guards, its state in one array.
 *   ITER, X, F, C1, C2      as ORVK_FCON
 *   STATE (in/out) real(11) XOLD, FOLD, XOLD2, FOLD2, DX, DF, XLO, XHI, FLO,
 *                           FHI, STEP; worked on in ORVK_DFCON during the call
 *   LBRK  (in/out) LWORD    as ORVK_FCON (the last argument here)
 * Codes: > 0 request; ORVK_FCON_ROOT_AT_LOWER / ORVK_FCON_ROOT_AT_UPPER.
 * No work space beyond STATE.  Cost: O(1) per call. */
ORVK_API void ORVK_FCON3(IWORD *ITER, double *X, const double *F, double *C1, double *C2,
                         double *STATE, LWORD *LBRK);

/* ---- safeguarded scalar root solvers ---------------------------------- */

/* Codes of ORVK_ROOT1N and ORVK_ROOT2N (ICODE): any positive value is a
 * request (evaluate F at X and call again). */
enum {
  ORVK_ROOTN_START = 1,             /* in: the first call (0 runs the start
                                       step twice) */
  ORVK_ROOTN_CONVERGED = 0,         /* |F - W(4)| <= max(|W(5)|, eps); X unchanged */
  ORVK_ROOTN_EQUAL_BOUNDS = -1,     /* W(1) = W(2) */
  ORVK_ROOTN_LIMIT = -2,            /* the code to return would exceed MAXIT */
  ORVK_ROOTN_BELOW_LO = -3,         /* the step points below LO while X is
                                       already there; X := LO */
  ORVK_ROOTN_ABOVE_HI = -4,         /* the same at HI; X := HI */
  ORVK_ROOTN_STATIONARY = -5,       /* stationary point: the model has no
                                       root, X := its vertex (clamped) */
  ORVK_ROOTN_REPEATED_POINT = -6,   /* X equals a recorded point */
  ORVK_ROOTN_F_UNCHANGED = -7,      /* F did not change over several calls */
  ORVK_ROOTN_STEP_TOO_SMALL = -8    /* the step fell below eps |X| */
};

/* ORVK_ROOT1N: one reverse-communication step of the safeguarded solver of
 * F(X) = W(4), LO <= X <= HI with LO, HI = min, max of W(1), W(2).
 *   ICODE (in/out) IWORD    0 or ORVK_ROOTN_START on the first call (0 runs
 *                           the start step twice); > 0 out: evaluate F at X
 *                           and call again
 *   X     (in/out) real     in: the point F belongs to; out: the next point
 *   F     (in)     real     F(X)
 *   W     (in/out) real(15) 1, 2 bounds; 3 step cap and first step; 4 target;
 *                           5 tolerance on R = F - W(4); 6 slope dR/dX
 *                           (estimate in, kept up to date); state: 7, 8
 *                           residual and abscissa of the last recorded
 *                           point (7 = 0: none), 9, 10 of the one before,
 *                           11, 12 of the bracket point, 13, 14 smallest
 *                           |R| seen (signed) and its X, 15 counter word
 *   MAXIT (in)     IWORD    largest request code
 * A start point outside the bounds (or not a number) is moved onto the
 * nearer bound (LO for a NaN) and handed back with ICODE + 1 and no step,
 * or with ORVK_ROOTN_LIMIT when ICODE + 1 exceeds MAXIT.
 * Codes: > 0 request; ORVK_ROOTN_CONVERGED (X unchanged) or one of the
 * negative ORVK_ROOTN_ codes above.  No work space.  Cost: O(1) per call.
 * Method: slope, secant and three-point quadratic steps with a bracket
 * point, bisection on stalls and step limits.  Cf. T. J. Dekker (1969) and
 * R. P. Brent, Algorithms for Minimization without Derivatives,
 * Prentice-Hall (1973), ch. 4. */
ORVK_API void ORVK_ROOT1N(IWORD *ICODE, double *X, const double *F, double *W,
                          const IWORD *MAXIT);

/* ORVK_ROOT2N: one reverse-communication step of the second safeguarded
 * solver of F(X) = W(4) inside the bounds W(1), W(2).  Same record, protocol,
 * start step and codes as ORVK_ROOT1N; it adds a relative test for an
 * unchanged F, a swap that keeps the better of the first two points, a
 * poor-progress counter that can also decrease, a rational step for strongly
 * curved F, residual-weighted steps towards the bracket point, a one-time
 * jump back to it, and a step limit measured from the span of the visited
 * points.
 *   ICODE (in/out) IWORD    0 or ORVK_ROOTN_START on the first call; > 0
 *                           out: evaluate F at X
 *   X     (in/out) real     in: the point F belongs to; out: the next point
 *   F     (in)     real     F(X)
 *   W     (in/out) real(15) the record of ORVK_ROOT1N; word 15 holds the
 *                           counters 100 c + 10 d + e (poor progress, jump
 *                           back made, slope-sign / vertex mark)
 *   MAXIT (in)     IWORD    largest request code
 * Codes as ORVK_ROOT1N, except: ORVK_ROOTN_STATIONARY when the vertex value
 * is within 0.5 TOL of R; ORVK_ROOTN_F_UNCHANGED when F is unchanged and
 * ICODE + 1 >= 15, or >= 6 with one earlier point.  No work space.
 * Cost: O(1) per call.  Cf. Dekker (1969) and Brent (1973), as ORVK_ROOT1N. */
ORVK_API void ORVK_ROOT2N(IWORD *ICODE, double *X, const double *F, double *W,
                          const IWORD *MAXIT);

/* Results of ORVK_KROOT1. */
enum {
  ORVK_KROOT1_NO = 0,      /* not converged (or no bracket point yet) */
  ORVK_KROOT1_NEAR = 1,    /* X and the last point are within T */
  ORVK_KROOT1_BRACKET = 2  /* the bracket point and the last point are within T */
};

/* ORVK_KROOT1: convergence test on the record W of ORVK_ROOT1N / ORVK_ROOT2N
 * at the point X with the relative tolerance TOL.  Returns
 * ORVK_KROOT1_BRACKET when the bracket point and the last point are within
 * T = max(|X|, 0.01) TOL, ORVK_KROOT1_NEAR when X and the last point are,
 * else ORVK_KROOT1_NO; ORVK_KROOT1_NO also without a bracket point, and when
 * the last residual exceeds |2 TOL W(6)| while a slope is known.
 *   X   (in) real      the current point
 *   TOL (in) real      relative tolerance
 *   W   (in) real(15)  the record (not changed)
 * Cost: O(1). */
ORVK_API IWORD ORVK_KROOT1(const double *X, const double *TOL, const double *W);

/* ---- bracketing root finder ------------------------------------------- */

/* Codes of ORVK_ROOTFM and G_ORVK_ROOTFM (ICODE). */
enum {
  ORVK_ROOTFM_START = 1,          /* in: the first call */
  ORVK_ROOTFM_REQ_SEARCH = 2,     /* evaluate F at X: search step */
  ORVK_ROOTFM_REQ_BISECT = 3,     /* evaluate F at X: bisection */
  ORVK_ROOTFM_REQ_MODEL = 4,      /* evaluate F at X: three-point model step */
  ORVK_ROOTFM_REQ_EXTRAP = 5,     /* evaluate F at X: extrapolated model step */
  ORVK_ROOTFM_CONVERGED = 0,
  ORVK_ROOTFM_BOUND_TWICE = -1,   /* a bound reached twice in the search; X, F
                                     := the best point, inside the bounds */
  ORVK_ROOTFM_BEST_AT_LOWER = -2, /* the same, best point at or below the
                                     widened lower bound */
  ORVK_ROOTFM_BEST_AT_UPPER = -3, /* the same, best point at or above the
                                     widened upper bound */
  ORVK_ROOTFM_OUTSIDE_BOUNDS = -4, /* search: X outside the widened bounds, or
                                      a search step of at most W(4) */
  ORVK_ROOTFM_OUTSIDE_BRACKET = -5 /* bracketing: X outside the widened bracket */
};

/* ORVK_ROOTFM: one reverse-communication step of the search-and-bracket
 * solver of F(X) = W(6) on [W(1), W(2)].  A search with steps of fixed
 * length |W(5)| runs until F - W(6) changes sign (reversing once when the
 * first step makes matters worse, jumping back once when a bound is
 * reached); then a bracketing phase keeps the two ends of the bracket and a
 * third point and chooses between bisection and two steps of a rational
 * model through the ends.
 *   ICODE (in/out) IWORD    ORVK_ROOTFM_START on the first call;
 *                           ORVK_ROOTFM_REQ_SEARCH .. _REQ_EXTRAP out:
 *                           evaluate F at X and call again
 *   X     (in/out) real     in: the point F belongs to; out: the next point
 *   F     (in/out) real     F(X); overwritten with F at the best point on
 *                           codes -1 to -3
 *   W     (in/out) real(16) 1, 2 lower and upper bound; 3 tolerance on
 *                           R = F - W(6); 4 tolerance on a step in X;
 *                           5 search step (sign with that of R gives the
 *                           first direction); 6 target; 7-16 state (7 XBEST,
 *                           8 RBEST, 9 RNEG, 10 R3, 11 RPOS, 12 RPREV,
 *                           13 XNEG, 14 X3, 15 XPOS, 16 XPREV)
 * Codes: ORVK_ROOTFM_CONVERGED (|R| <= W(3), or a bracketing step of at
 * most W(4), or a bracket that cannot be halved; X is the last point
 * evaluated; also at once when ICODE <= 0); ORVK_ROOTFM_BOUND_TWICE,
 * _BEST_AT_LOWER, _BEST_AT_UPPER (X, F := the best point; bounds widened by
 * max(1, |bound|) 1e-15); ORVK_ROOTFM_OUTSIDE_BOUNDS;
 * ORVK_ROOTFM_OUTSIDE_BRACKET.  Codes 0, -4, -5 leave W and X as they were.
 * No iteration limit.  No work space.  Cost: O(1) per call.
 * Method: fixed-size search for a sign change, then bisection or rational
 * model steps inside the bracket.  Cf. T. J. Dekker (1969) and R. P. Brent,
 * Algorithms for Minimization without Derivatives, Prentice-Hall (1973),
 * ch. 4. */
ORVK_API void ORVK_ROOTFM(IWORD *ICODE, double *X, double *F, double *W);

/* G_ORVK_ROOTFM: one reverse-communication step of ORVK_ROOTFM with
 * derivatives along G_P directions (the calling convention of the twins is
 * described in scalar_curves.h), so that the caller obtains the sensitivity
 * of the root to whatever its F, bounds, step and target depend on.  After
 * model steps on a smooth F, G_X approaches -(F_p - W(6)_p) / F_x; after
 * bisection it is the mean of the ends'.
 *   G_P   (in)     IWORD   number of directions, at most 100 (0 or less:
 *                          values only, no derivative argument touched)
 *   ICODE (in/out) IWORD   as ORVK_ROOTFM
 *   X     (in/out) real    as ORVK_ROOTFM; G_X (in/out) real(G_P) its
 *                          derivatives (LDG_X passed, not read)
 *   F     (in/out) real    as ORVK_ROOTFM; G_F (in/out) real(G_P) the
 *                          derivatives of F at X, set by the caller before
 *                          each call (LDG_F passed, not read)
 *   W     (in/out) real(16) record of ORVK_ROOTFM; G_W (in/out)
 *                          real(LDG_W,16), G_W(k, i) = derivative of W(i) in
 *                          direction k
 *   LDG_W (in)     IWORD   leading dimension of G_W, at least G_P
 * Codes as ORVK_ROOTFM, except that the search refuses X outside [W(1),
 * W(2)] exactly, the second bound hit gives ORVK_ROOTFM_BEST_AT_UPPER /
 * _BEST_AT_LOWER for a best point at or beyond W(2) / W(1), the bracketing
 * phase refuses X at or beyond an end of the bracket, only code 3 takes the
 * current point as third point, and model points need only lie strictly
 * inside the bracket; ORVK_ROOTFM_OUTSIDE_BOUNDS also when LDG_W < G_P, with
 * nothing changed.  G_P > 100 writes " Parameter g_p_ is greater than
 * g_pmax_" on unit 6 and stops the process (through the stop hook of
 * units.h).  No work space.  Cost: O(G_P) per call. */
ORVK_API void G_ORVK_ROOTFM(const IWORD *g_p_, IWORD *ICODE, double *X, double *g_X,
                            const IWORD *ldg_X, double *F, double *g_F, const IWORD *ldg_F,
                            double *W, double *g_W, const IWORD *ldg_W);

/* ---- roots of a cubic ------------------------------------------------- */

/* ORVK_CUBIC: largest real root of x^3 + A2 x^2 + A1 x + A0 in [XMIN, XMAX].
 *   A2, A1, A0 (in)     real   coefficients of the monic cubic
 *   XMIN       (in/out) real   lower end; set to 0 when no root lies in
 *                              [XMIN, XMAX] and the search is repeated on
 *                              [0, XMAX]
 *   XMAX       (in)     real   upper end
 *   IPRINT     (in)     IWORD  >= 8: the three roots (an absent one as the
 *                              host's RMISVAL) on the host's report unit;
 *                              >= 10: also the discriminant before them
 *   ROOT       (out)    real   the largest root in the final interval, or
 *                              XMIN when there is none
 *   NROOT      (out)    IWORD  number of roots in the final interval
 * No error codes.  No work space.  Cost: O(1).
 * Method: Cardano's closed form for one real root, the trigonometric form
 * (Viete) for three, on the cubic scaled by a power of two when its roots
 * lie far from unit size; a root whose residual is above the rounding level
 * is refined by Newton steps. */
ORVK_API void ORVK_CUBIC(const double *A2, const double *A1, const double *A0, double *XMIN,
                         const double *XMAX, const IWORD *IPRINT, double *ROOT, IWORD *NROOT);

ORVK_END_DECLS

#endif
