/* ORVIKA - the bounded Newton step, its box-constrained quadratic program
 * and the line search.  No start-up call is needed; ORVK_NEWTDX reads the
 * host word EXTPRC (host.h) at every call. */
#ifndef ORVIKA_TEARCONV_NEWTON_H
#define ORVIKA_TEARCONV_NEWTON_H

#include "orvika_types.h"

ORVK_BEGIN_DECLS

/* ORVK_QUADPR: minimise q(x) = 1/2 x'Hx - G'x subject to XLO <= x <= XUP.
 *   N      in      IWORD          number of variables; N < 1: NFREE = 0,
 *                                 FOBJ = 0
 *   H      in/out  real(LDH,N)    symmetric matrix given by its upper
 *                                 triangle and diagonal (never written); on
 *                                 exit the strict lower triangle holds, by
 *                                 position, the unit factor L of the free
 *                                 block (columns 1..NFREE) and the
 *                                 multipliers of the non-free variables
 *                                 (rows NFREE+1..N)
 *   LDH    in      IWORD          leading dimension, >= N (otherwise NFREE =
 *                                 0, FOBJ = NaN and nothing else is written)
 *   G      in      real(N)        linear term
 *   XLO    in      real(N)        lower bounds
 *   XUP    in      real(N)        upper bounds; a variable with XLO > XUP
 *                                 (or a NaN bound) stays at its start
 *                                 value: XUP when XUP < 0, else
 *                                 max(XLO, 0)
 *   X      out     real(N)        the solution
 *   FOBJ   out     real           q(X); NaN when there is no finite
 *                                 solution (see below)
 *   IPERM  out     IWORD(N)       variable at each position; IPERM(1..NFREE)
 *                                 free
 *   NFREE  out     IWORD          number of free variables
 *   W      work    real(3N)       on exit W(k) = (H*X - G)(IPERM(k)), 0 for
 *                                 k <= NFREE; W(2N+k) = D(k) for k <= NFREE,
 *                                 the reduced curvature (Schur-complement
 *                                 diagonal) for k > NFREE
 * No status; FOBJ = NaN marks a call without a solution.  An entry of G
 * that is NaN or infinite (the first at i) stops the routine at once:
 * W(1..i-1) = -G(1..i-1), FOBJ = NaN and X, IPERM, NFREE keep their entry
 * values.  A NaN or infinite entry of H on or above the diagonal (the part
 * read) does the same, with W(1..N) = -G; the strict lower triangle is
 * scratch and not checked.  With finite data, infinite bounds can leave q
 * without a minimiser (a direction of non-positive curvature): X then
 * holds non-finite values and FOBJ = NaN.  Finite bounds may reach
 * +-DBL_MAX: the solver then works in halved variables, so that no
 * distance across the box overflows.  On a finite box FOBJ = NaN comes
 * only from an overflow inside the solve (a gradient H*x - G, a pivot or
 * multiplier of the factor beyond the range, as entries of H near the
 * square root of the largest double or below that of the least can give).
 * FOBJ is -inf (or +inf) when q(X) lies beyond the range.  A FOBJ that is
 * not NaN comes only with a finite X.  At most max(1000, 3N) - 1 moves.
 * Method: active set from the point of the box nearest the origin; the free
 * block of H kept as L*D*L', extended by one column when a variable joins
 * and updated by a rank-one modification when one leaves.
 * Cost: O(N^3) in the worst pass sequence without removals (N^3/3
 * multiply-adds when every variable joins), O(N*m) per removal.
 * Reference: Gill, Golub, Murray, Saunders, Math. Comp. 28 (1974) for the
 * update. */
ORVK_API void ORVK_QUADPR(const IWORD *N, double *H, const IWORD *LDH, const double *G,
                          const double *XLO, const double *XUP, double *X, double *FOBJ,
                          IWORD *IPERM, IWORD *NFREE, double *W);

/* ORVK_NEWTDX: bounded Newton step for N equations F(X) = 0 in N variables.
 * Forms the linearised least-squares problem min 1/2 sum_k (F + J*d)_k^2 /
 * w_k over the box XLOW - X <= d <= XHIGH - X as the QP min 1/2 d'Hd - G'd
 * (H = J'W^-1 J, G = -J'W^-1 F) and solves it with ORVK_QUADPR, or in
 * binary128 when the host word EXTPRC (VLK_DBGOUT word 71) is positive.
 *   N      in      IWORD        number of variables and equations; N <= 0:
 *                               NFREE = 0
 *   X      in      real(N)      current point
 *   F      in      real(N)      residuals at X
 *   DX     out     real(N)      the step
 *   XLOW   in      real(N)      lower bounds of the variables
 *   XHIGH  in      real(N)      upper bounds of the variables
 *   DLO    out     real(N)      XLOW - X
 *   DHI    out     real(N)      XHIGH - X
 *   AJAC   in      real(N,N)    Jacobian by columns, AJAC(k,i) = dF(k)/dX(i)
 *   H      out     real(N,N)    normal matrix: upper triangle and diagonal
 *                               kept; the strict lower triangle holds the QP
 *                               factor on the double path and the mirror of
 *                               the upper one on the binary128 path
 *   G      out     real(N)      gradient term -J'W^-1 F
 *   IPERM  out     IWORD(N)     QP positions; IPERM(1..NFREE) free variables
 *   NFREE  out     IWORD        number of variables the QP leaves free
 *   W      work    real(3N)     QP work (double path)
 *   MODE   in      IWORD        <= 0 unweighted; 1 compute DWT then weight;
 *                               >= 2 weight with the DWT given
 *   DWT    in/out  real(N)      equation weights (out when MODE = 1; unused
 *                               when MODE <= 0).  MODE = 1 sets DWT(i) =
 *                               max(1e-10, max_j |(J'J)(i,j)|)
 * No status.  A NaN in G gives DX = 0, NFREE = 0, IPERM = 1..N without
 * solving; any other entry of G or of the normal matrix H that is not
 * finite (an infinite Jacobian entry, sums that overflow) gives DX = NaN
 * in every component, NFREE = 0, IPERM = 1..N: there is no step.  So does
 * a QP solution that is not finite (a step bound XLOW - X or XHIGH - X
 * that overflowed, leaving a direction without a minimiser); otherwise
 * DLO <= DX <= DHI.  The binary128 path allocates N^2 + 9N QREALs of scratch,
 * released before return; when they cannot be allocated the double path is
 * taken.
 * Cost: N^3/2 multiply-adds for H (N^3 with MODE = 1) plus the QP. */
ORVK_API void ORVK_NEWTDX(const IWORD *N, const double *X, const double *F, double *DX,
                          const double *XLOW, const double *XHIGH, double *DLO, double *DHI,
                          const double *AJAC, double *H, double *G, IWORD *IPERM, IWORD *NFREE,
                          double *W, const IWORD *MODE, double *DWT);

/* IPT of ORVK_SEARCH: in, a value <= ORVK_SEARCH_START starts a search; out,
 * the kind of the point STEP to evaluate, or ORVK_SEARCH_DONE. */
enum {
  ORVK_SEARCH_START = 0,
  ORVK_SEARCH_DONE = 0,        /* the search is over; STEP is the final factor */
  ORVK_SEARCH_FIRST_TRIAL = 1, /* STEP is the first trial */
  ORVK_SEARCH_MIDDLE = 2,      /* a new middle point */
  ORVK_SEARCH_THIRD = 3,       /* a new third point */
  ORVK_SEARCH_PARABOLA = 4,    /* a parabola point; 4 + k: the (k+1)-th */
  ORVK_SEARCH_MAX_PARABOLA = 50 /* parabola points of one search at most */
};

/* ORVK_SEARCH: one step of a reverse-communication line search for a
 * minimum of a scalar merit value f(s) along a fixed direction.
 *   IPT     in/out  IWORD    search code (ORVK_SEARCH_ values above); the
 *                            caller evaluates f at STEP and calls again
 *                            while IPT is not ORVK_SEARCH_DONE
 *   STEP    in/out  real     in: the step factor FVAL belongs to; out: the
 *                            next step factor to evaluate, or the final one
 *                            when IPT = ORVK_SEARCH_DONE
 *   FVAL    in      real     merit value at STEP (a NaN counts as
 *                            +infinity)
 *   TOLABS  in      real     absolute tolerance on the step factor
 *   TOLREL  in      real     relative tolerance (times the middle step
 *                            factor)
 *   STEP0   in      real     first trial step factor
 *   SMAX    in      real     largest step factor of an expansion
 *   W       in/out  real(7)  state: step factors a1, a2, a3, merit values
 *                            f1, f2, f3 and the expansion factor; not to be
 *                            changed by the caller
 * The search brackets a minimum (halving toward a1 while the third point is
 * worse than the first, doubling the expansion while it is not), then fits
 * parabolas.  It ends when a contraction step falls below 1e-6 or within
 * 1e-6 of a1, an expansion reaches SMAX, or a parabola step lies within
 * tolerance of the middle point.  Every search ends, whatever its input:
 * also when a contraction midpoint is the point just evaluated or not
 * finite (STEP then the better of a1 and a2), when an expansion would not
 * go beyond the third point toward SMAX (STEP0 zero, negative or NaN,
 * rounding; STEP then the point just evaluated), when a parabola point is
 * the middle point itself (tolerances 0 or negative cannot be met
 * otherwise), and after ORVK_SEARCH_MAX_PARABOLA parabola points (IPT
 * counts them, 4, 5, ...; STEP then the best stored point).  Cost: O(1)
 * per call. */
ORVK_API void ORVK_SEARCH(IWORD *IPT, double *STEP, const double *FVAL, const double *TOLABS,
                          const double *TOLREL, const double *STEP0, const double *SMAX,
                          double *W);

/* MODE and IACC of ORVK_NEWTQX. */
enum {
  ORVK_NEWTQX_START = 0,     /* MODE in: >= 0 starts a search */
  ORVK_NEWTQX_DONE = 0,      /* MODE out: done (result XNEW, FNEW, RMS) */
  ORVK_NEWTQX_EVALUATE = -1, /* MODE out: evaluate FNEW at XNEW, call again */
  ORVK_NEWTQX_ACCEPTED = 1   /* IACC: the first trial point was accepted */
};

/* ORVK_NEWTQX: line search along DX from X0 on the root-mean-square value
 * of the residuals, RMS(F) = sqrt(sum F(i)^2 / N), through ORVK_SEARCH.
 *   N       in      IWORD    number of variables and residuals; N < 1:
 *                            MODE = ORVK_NEWTQX_DONE at once
 *   MODE    in/out  IWORD    ORVK_NEWTQX_START (any value >= 0) starts;
 *                            out ORVK_NEWTQX_EVALUATE or ORVK_NEWTQX_DONE
 *   IPT     in/out  IWORD    search code of ORVK_SEARCH
 *   X0      in      real(N)  start point
 *   F0      in      real(N)  residuals at X0 (read at the start only)
 *   DX      in      real(N)  direction (the full step)
 *   STEP0   in      real     first trial step factor
 *   SMAX    in      real     largest step factor
 *   XNEW    out     real(N)  trial point X0 + STEP*DX
 *   FNEW    in      real(N)  residuals at XNEW (continuing calls)
 *   TOLABS, TOLREL  in real  tolerances of ORVK_SEARCH
 *   RMS0    in/out  real     RMS(F0), set at the start
 *   RMS     out     real     RMS(FNEW) of the latest trial point
 *   STEP    in/out  real     current step factor
 *   W       in/out  real(7)  state of ORVK_SEARCH
 *   RATIO   in      real     the first trial point is accepted when RMS <
 *                            RATIO*RMS0
 *   IACC    out     IWORD    set to ORVK_NEWTQX_ACCEPTED when the first
 *                            trial point is accepted; else untouched
 *   IFORCE  in      IWORD    > 0: the first trial point is also accepted
 *                            when RMS < RMS0
 * Cost: O(N) per call. */
ORVK_API void ORVK_NEWTQX(const IWORD *N, IWORD *MODE, IWORD *IPT, const double *X0,
                          const double *F0, const double *DX, const double *STEP0,
                          const double *SMAX, double *XNEW, const double *FNEW,
                          const double *TOLABS, const double *TOLREL, double *RMS0, double *RMS,
                          double *STEP, double *W, const double *RATIO, IWORD *IACC,
                          const IWORD *IFORCE);

ORVK_END_DECLS

#endif
