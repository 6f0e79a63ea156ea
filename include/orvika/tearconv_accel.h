/* ORVIKA - tear-stream accelerators: Wegstein, bounded Wegstein, Broyden
 * updates of the inverse and forward Jacobian, the Broyden tear driver and
 * the scalar step-factor acceleration.
 *
 * Each routine is called once per outer iteration of the host's flowsheet
 * loop with the current point X and the change DX = G(X) - X; the caller
 * keeps the saved arrays (XOLD, DXOLD, factors, matrices) between calls.
 * Arguments shown as UNUSEDk are positions of the host's tear-block layout
 * that the routine does not reference; any address (or NULL) may be passed.
 * No start-up call is needed; the routines read the host's missing-value
 * marker RMISVAL and report unit REPUNIT (host.h).  Matrices are N x N by
 * columns. */
#ifndef ORVIKA_TEARCONV_ACCEL_H
#define ORVIKA_TEARCONV_ACCEL_H

#include "orvika_types.h"

ORVK_BEGIN_DECLS

/* KSTEP and KACCEL of the tear-block drivers ORVK_WEGSTN(2) and
 * ORVK_BRYSTM. */
enum {
  ORVK_TEAR_KSTEP_STEPPED = 2,    /* KSTEP: a new point is in X */
  ORVK_TEAR_KACCEL_ACCELERATED = 1 /* KACCEL: the step was accelerated (past
                                      the wait) */
};

/* ORVK_WEGSTN2: one step of the Wegstein accelerator with a
 * substitution/acceleration schedule, per-variable factors bounded by QBND,
 * an upper bound XHIGH and halving below XLOW.
 *   X      (in/out) real(N)  current point; the next point on return
 *   XOLD   (in/out) real(N)  in: previous point; out: X at entry
 *   N      (in)     IWORD    number of tear variables (N <= 0: no update)
 *   DX     (in/out) real(N)  G(X) - X; missing entries (RMISVAL) replaced
 *                            by DXOLD
 *   DXOLD  (in/out) real(N)  in: previous DX; out: DX as used
 *   KACCEL (out)    IWORD    ORVK_TEAR_KACCEL_ACCELERATED after an
 *                            accelerated step past the wait
 *   KSTEP  (out)    IWORD    ORVK_TEAR_KSTEP_STEPPED after an accelerated
 *                            step
 *   OPT    (in)     IWORD(6+) the host's option words of the tear block:
 *                            OPT(1) print level (>= 8: one line per
 *                            variable and accelerated step on REPUNIT,
 *                            "VARIABLE   j ,Q= q"); OPT(6) = 2 cancels the
 *                            wait while ITER <= NWAIT (see the schedule).
 *                            OPT(2..5) are not read by the routine; the
 *                            whole array goes to the host's message filter
 *                            VLK_IRRCHK as its option argument.
 *   ITER   (in)     IWORD    outer iteration number, 1 on the first call
 *   Q      (in/out) real(N)  acceleration factors: computed on every
 *                            accelerated step, except that an accelerated
 *                            first call (ITER = 1, no wait) uses the
 *                            caller's Q (so set Q, e.g. to 0, before it)
 *   QBND   (in)     real(2)  the factor bounds in the order (QMAX, QMIN),
 *                            upper bound first: Q(j) = min(QBND(1),
 *                            max(QBND(2), s/(s - 1))) from the secant slope
 *                            s of G.  Reversed bounds (QBND(2) > QBND(1))
 *                            make every factor QBND(1); each step that
 *                            computes factors then issues the two-line
 *                            warning "QBND(1) = QMAX IS BELOW QBND(2) =
 *                            QMIN: BOUNDS REVERSED." through the filter.
 *                            Usual bounds: QBND = {0.0, -5.0} (Q <= 0 never
 *                            damps; Q = -5 takes up to six times DX).
 *   IOPT   (in)     IWORD(4+) IOPT(2) NWAIT, IOPT(3) NDIRECT, IOPT(4)
 *                            NACCEL (IOPT(1) and beyond 4 not read)
 *   XLOW, XHIGH (in) real(N) bounds: X <= XHIGH; a step below XLOW halves X
 *                            (pass -1e30 and 1e30 for none)
 * Schedule.  Iterations 1..NWAIT substitute (X := X + DX, no bound, Q,
 * KACCEL and KSTEP untouched).  After the wait the iterations run in
 * cycles of L = NDIRECT + NACCEL: with r = (ITER - NWAIT - 1) mod L, the
 * step accelerates when r < NACCEL or r = 0, and substitutes otherwise;
 * so each cycle begins with max(NACCEL, 1) accelerated steps followed by
 * the rest as substitutions.  Consequences a caller should know:
 *   - NACCEL = 0 still accelerates the first step of every cycle: (NWAIT,
 *     NDIRECT, NACCEL) = (1, 1, 0) behaves as (1, 0, 1), accelerating
 *     every step after the wait;
 *   - L = 0 (IOPT filled with zeros) never accelerates: every call is a
 *     plain substitution, without a message;
 *   - with OPT(6) = 2 the iterations up to NWAIT count from a wait of 0.
 * A good start: IOPT = {0, 1, 0, 1} (one substitution to obtain XOLD and
 * DXOLD, then accelerate every step) with QBND = {0.0, -5.0}; NDIRECT > 0
 * interleaves substitutions when acceleration overshoots.  A recycle loop
 * (G the flowsheet pass, XOLD, DXOLD and Q kept between the calls):
 *     IWORD opt[6] = {0}, iopt[4] = {0, 1, 0, 1}, kaccel = 0, kstep = 0;
 *     double qbnd[2] = {0.0, -5.0};
 *     for (IWORD it = 1; it <= maxit; ++it) {
 *       G(x, gx);  for (j...) dx[j] = gx[j] - x[j];
 *       if (max |dx[j]| / max(|x[j]|, 1) < tol) break;   converged at x
 *       ORVK_WEGSTN2(x, xold, &n, dx, dxold, &kaccel, &kstep, opt, NULL,
 *                    &it, q, qbnd, NULL, iopt, NULL, xlow, xhigh);
 *     }
 * No status.  Missing DX values are reported through VLK_ERROUT/VLK_ERRPRT
 * as one message (the last variable alone) or as a paged list held in a
 * block of the host's pool (VLK_ALLOCI), released before return.
 * Cost: O(N). */
ORVK_API void ORVK_WEGSTN2(double *X, double *XOLD, const IWORD *N, double *DX, double *DXOLD,
                           IWORD *KACCEL, IWORD *KSTEP, const IWORD *OPT, const void *UNUSED9,
                           const IWORD *ITER, double *Q, const double *QBND,
                           const void *UNUSED13, const IWORD *IOPT, const void *UNUSED15,
                           const double *XLOW, const double *XHIGH);

/* ORVK_WEGSTN: the 26-argument tear-block entry of the Wegstein
 * accelerator; arguments 1-5, 8-13 and 21-26 go to ORVK_WEGSTN2 unchanged
 * as its arguments 1-17; 6, 7 and 14-20 are not referenced.
 * Cost: that of ORVK_WEGSTN2, O(N). */
ORVK_API void ORVK_WEGSTN(double *X, double *XOLD, const IWORD *N, double *DX, double *DXOLD,
                          const void *UNUSED6, const void *UNUSED7, IWORD *KACCEL, IWORD *KSTEP,
                          const IWORD *OPT, const void *UNUSED11, const IWORD *ITER, double *Q,
                          const void *UNUSED14, const void *UNUSED15, const void *UNUSED16,
                          const void *UNUSED17, const void *UNUSED18, const void *UNUSED19,
                          const void *UNUSED20, const double *QBND, const void *UNUSED22,
                          const IWORD *IOPT, const void *UNUSED24, const double *XLOW,
                          const double *XHIGH);

/* ---- Bounded Wegstein updates ----------------------------------------- */

/* ORVK_BNDWEG: Wegstein step on every NACC-th call, plain substitution on
 * the others; the routine counts the calls itself.
 *   ITER   (in/out) IWORD    call counter, incremented at entry (0 before
 *                            the first call, which never accelerates)
 *   N      (in)              number of variables
 *   XOLD   (in/out) real(N)  in: previous point; out: X at entry
 *   X      (in/out) real(N)  current point; the next point on return
 *   DXOLD  (in/out) real(N)  in: previous DX; out: DX
 *   DX     (in)     real(N)  G(X) - X
 *   QMIN, QMAX (in) real     factor bounds; a factor above 1 moves by DX
 *   NACC   (in)     IWORD    acceleration period; 0 never accelerates
 * Cost: O(N). */
ORVK_API void ORVK_BNDWEG(IWORD *ITER, const IWORD *N, double *XOLD, double *X, double *DXOLD,
                          const double *DX, const double *QMIN, const double *QMAX,
                          const IWORD *NACC);

/* ORVK_BNDWG1: damped substitution X + (1 - max(0, QMIN))*DX, with a
 * Wegstein step when ITER is a multiple of NACC and IFLAG is false.
 *   ITER (in) IWORD; IFLAG (in) LWORD, true: no acceleration; N (in) IWORD;
 *   X, XOLD, DX, DXOLD as ORVK_BNDWG2; RMS (out) real, sqrt(sum DX^2 / N),
 *   0 for N <= 0; NACC (in) IWORD period, 0: damped substitution and XOLD,
 *   DXOLD kept; QMIN, QMAX (in) real factor bounds, applied when DX and
 *   DXOLD share a sign (otherwise the step goes to the root of the secant).
 * Cost: O(N). */
ORVK_API void ORVK_BNDWG1(const IWORD *ITER, const LWORD *IFLAG, const IWORD *N, double *X,
                          double *XOLD, const double *DX, double *DXOLD, double *RMS,
                          const IWORD *NACC, const double *QMIN, const double *QMAX);

/* ORVK_BNDWG2: bounded Wegstein step.
 *   ITER   (in)     IWORD    iteration number; accelerate when a multiple
 *                            of NACC
 *   IFLAG  (in)     LWORD    true: no acceleration (default factor for all)
 *   N      (in)     IWORD    number of variables
 *   X      (in/out) real(N)  current point; the next point on return
 *   XOLD   (in/out) real(N)  in: previous point; out: X at entry (NACC != 0)
 *   DX     (in)     real(N)  G(X) - X
 *   DXOLD  (in/out) real(N)  in: previous DX; out: DX (NACC != 0)
 *   RMS    (out)    real     sqrt(sum DX^2 / N) over DX < RMISVAL; 0 for
 *                            N <= 0
 *   NACC   (in)     IWORD    acceleration period; 0 changes nothing but RMS
 *   QMIN, QMAX (in) real     factor bounds; default factor max(0, QMIN)
 *   XLOW, XHIGH (in) real(N) X <= XHIGH; a step below XLOW halves X instead
 * A missing X or XOLD (RMISVAL) is replaced by DX or DXOLD in the secant.
 * Cost: O(N). */
ORVK_API void ORVK_BNDWG2(const IWORD *ITER, const LWORD *IFLAG, const IWORD *N, double *X,
                          double *XOLD, const double *DX, double *DXOLD, double *RMS,
                          const IWORD *NACC, const double *QMIN, const double *QMAX,
                          const double *XLOW, const double *XHIGH);

/* ORVK_BNDWG3: as ORVK_BNDWG2, with the secant test
 * |X - XOLD| > 0.1*TOL*(1 - QMAX)*|XOLD| and no replacement of missing
 * values (TOL, argument 14, in real).  Cost: O(N). */
ORVK_API void ORVK_BNDWG3(const IWORD *ITER, const LWORD *IFLAG, const IWORD *N, double *X,
                          double *XOLD, const double *DX, double *DXOLD, double *RMS,
                          const IWORD *NACC, const double *QMIN, const double *QMAX,
                          const double *XLOW, const double *XHIGH, const double *TOL);

/* ---- Broyden updates -------------------------------------------------- */

/* MODE of ORVK_BROYDN (values >= 4 act as 2, <= -2 as 1). */
enum {
  ORVK_BROYDN_RESET = -1,        /* H := -I */
  ORVK_BROYDN_KEEP = 0,          /* no update */
  ORVK_BROYDN_UPDATE = 1,        /* full update */
  ORVK_BROYDN_DAMPED = 2,        /* damped update */
  ORVK_BROYDN_DAMPED_RESET = 3   /* damped update, reset when the damping
                                    factor is below 0.2 */
};

/* ORVK_BROYDN: Broyden update of the inverse Jacobian and the next step.
 *   N     (in)     IWORD     number of variables and equations (N <= 0:
 *                            nothing)
 *   X     (in)     real(N)   current point
 *   F     (in)     real(N)   F(X)
 *   DX    (out)    real(N)   the step -H*F, scaled so that its 1-norm is at
 *                            most 0.75*max(||X||_1, ||F||_1), a limit
 *                            measured by the data (independent of units)
 *   XOLD  (in/out) real(N)   in: point of the previous call; out: X
 *   FOLD  (in/out) real(N)   in: F of the previous call; out: F
 *   H     (in/out) real(N,N) inverse-Jacobian approximation
 *   MODE  (in)     IWORD     one of the ORVK_BROYDN_ values above
 * The update is H := H - (lam/M)*(H*y - s)*(H'*s)', s = X - XOLD,
 * y = F - FOLD, M = (1 - lam)*s's + lam*s'Hy; a zero M resets H to -I.
 * When the sums leave the double range they are formed on s, y and F scaled
 * by a power of two, which leaves the update unchanged.  No status.
 * Cost: O(N^2).  Reference: C. G. Broyden, Math. Comp. 19 (1965) 577-593. */
ORVK_API void ORVK_BROYDN(const IWORD *N, const double *X, const double *F, double *DX,
                          double *XOLD, double *FOLD, double *H, const IWORD *MODE);

/* IFLAG of ORVK_BROYDP: ORVK_BROYDP_FIRST on the first call (no update);
 * any other value updates H. */
enum { ORVK_BROYDP_FIRST = 1 };

/* ORVK_BROYDP: damped Broyden update of the inverse Jacobian from the step
 * of the previous call, and the next (unlimited) step.
 *   IFLAG (in)      IWORD     ORVK_BROYDP_FIRST: first call, no update;
 *                             otherwise update H
 *   N     (in)      IWORD     number of variables and equations
 *   H     (in/out)  real(N,N) inverse-Jacobian approximation
 *   RMS   (out)     real      sqrt(sum F^2 / N) (0 for N <= 0)
 *   X     (in)      real(N)   current point, copied to XOLD
 *   F     (in)      real(N)   F(X)
 *   XOLD  (out)     real(N)   X
 *   FOLD  (in/out)  real(N)   in: F of the previous call; out: F
 *   DX    (in/out)  real(N)   in: the previous step s; out: -H*F
 *   WORK  (scratch) real(2N)
 * H := H - c*(H*y - s)*(H'*s)', c = lam/(s's + lam*s'HF), lam = 1, or
 * max(0.1, s's/(s's - s'HF)) when s'HF < 0.  A zero step or a zero
 * denominator leaves H unchanged; sums that leave the double range are
 * formed on s, y and F scaled by a power of two.  Cost: O(N^2). */
ORVK_API void ORVK_BROYDP(const IWORD *IFLAG, const IWORD *N, double *H, double *RMS,
                          const double *X, const double *F, double *XOLD, double *FOLD,
                          double *DX, double *WORK);

/* ORVK_FBROYD: Broyden update of the Jacobian approximation B,
 * B := B + (y - B*s)*s'/(s's), s = DX, y = F - FOLD; then FOLD := F.
 *   N    (in)     IWORD     size
 *   DX   (in)     real(N)   the step just taken
 *   F    (in)     real(N)   F at the new point
 *   FOLD (in/out) real(N)   in: F at the old point; out: F
 *   B    (in/out) real(N,N) Jacobian approximation; unchanged after a zero
 *                           step (a step whose s's leaves the double range
 *                           is scaled by a power of two first)
 * Cost: O(N^2). */
ORVK_API void ORVK_FBROYD(const IWORD *N, const double *DX, const double *F, double *FOLD,
                          double *B);

/* ---- Broyden tear driver and matrix update ---------------------------- */

/* ORVK_BRYSTM: Broyden's method for a tear block, in the host's 25-argument
 * tear-block layout.
 *   X      (in/out) real(N)     current point; the next point on return
 *   XOLD   (out)    real(N)     X at entry
 *   N      (in)     IWORD       number of tear variables
 *   DX     (in)     real(N)     G(X) - X
 *   DXOLD  (in/out) real(N)     in: DX of the previous call; out: DX
 *   KACCEL (out)    IWORD       ORVK_TEAR_KACCEL_ACCELERATED when ITER >
 *                               IWAIT or OPT(6) = 2
 *   KSTEP  (out)    IWORD       ORVK_TEAR_KSTEP_STEPPED
 *   OPT    (in)     IWORD(6+)   OPT(1) print level (>= 8 prints H on
 *                               REPUNIT); OPT(6) mode: <= 1 H starts at -I
 *                               and updates begin after IWAIT; > 1 H from
 *                               the caller, updates from ITER = 2
 *   ITER   (in)     IWORD       outer iteration number, from 1
 *   W      (in/out) real(N*N+N) H followed by the last step; keep between
 *                               calls
 *   IFLAG  (work)   IWORD       update switch for ORVK_NCONV
 *   IOPT   (in)     IWORD(2+)   IOPT(2) = IWAIT
 *   XLOW   (in)     real(N)     lower bounds: a step to or below XLOW(j)
 *                               stops at XLOW + 0.001*(XOLD - XLOW)
 * No status.  Cost: O(N^2). */
ORVK_API void ORVK_BRYSTM(double *X, double *XOLD, const IWORD *N, const double *DX,
                          double *DXOLD, const void *UNUSED6, const void *UNUSED7, IWORD *KACCEL,
                          IWORD *KSTEP, const IWORD *OPT, const void *UNUSED11,
                          const IWORD *ITER, double *W, const void *UNUSED14, IWORD *IFLAG,
                          const void *UNUSED16, const void *UNUSED17, const void *UNUSED18,
                          const void *UNUSED19, const void *UNUSED20, const void *UNUSED21,
                          const void *UNUSED22, const IWORD *IOPT, const void *UNUSED24,
                          const double *XLOW);

/* IFLAG of ORVK_NCONV (and G_ORVK_NCONV): a negative value resets H,
 * ORVK_NCONV_KEEP keeps it, any positive value updates it; a value <= 0
 * leaves as ORVK_NCONV_UPDATE. */
enum {
  ORVK_NCONV_RESET = -1,
  ORVK_NCONV_KEEP = 0,
  ORVK_NCONV_UPDATE = 4
};

/* ORVK_NCONV: damped Broyden update of the inverse Jacobian and the step.
 *   N     (in)     IWORD     size (N <= 0: only IFLAG is set)
 *   X     (in)     real(N)   current point
 *   D     (in)     real(N)   residual G(X) - X (not changed)
 *   S     (in/out) real(N)   in: the step of the previous call (IFLAG > 0);
 *                            out: the new step -H*D; a component whose X or
 *                            D is missing (RMISVAL) gets S = D
 *   XOLD  (out)    real(N)   X
 *   DOLD  (in/out) real(N)   in: D of the previous call; out: D
 *   H     (in/out) real(N,N) inverse-Jacobian approximation, by columns
 *   IFLAG (in/out) IWORD     < 0: H := -I; ORVK_NCONV_KEEP: no update; > 0:
 *                            update.  A value <= 0 becomes
 *                            ORVK_NCONV_UPDATE.
 * H is reset to -I when the damping factor is below 0.2, the denominator
 * is 0 or the coefficient exceeds 5e34.  Cost: O(N^2). */
ORVK_API void ORVK_NCONV(const IWORD *N, const double *X, const double *D, double *S,
                         double *XOLD, double *DOLD, double *H, IWORD *IFLAG);

/* ---- Scalar acceleration ---------------------------------------------- */

/* ORVK_ACCITR: one accelerated step X := X + T*DX with one factor T for all
 * variables.
 *   ITER   (in/out) IWORD    call counter, incremented at entry; <= 0
 *                            before the first call
 *   N      (in)     IWORD    number of variables
 *   MODE   (in/out) IWORD    1: f = dold'(d - dold), g = |d - dold|^2;
 *                            other: f = |dold|^2, g = dold'(d - dold);
 *                            T = -f*T/g, made non-negative when MODE > 0.
 *                            The first call replaces a MODE other than
 *                            1, -1, 2, -2 by 2.
 *   TMIN   (in/out) real     smallest |T|, unless STPMAX needs a smaller
 *                            one; <= 0 becomes 1e-4 on the first call
 *   TMAX   (in/out) real     largest |T|; below TMIN becomes 10 on the
 *                            first call
 *   STPMAX (in/out) real     largest |T*DX(j)|, kept at every call (it
 *                            prevails over TMIN).  Unset, it becomes
 *                            max(0.1*max|X|, 5*max|DX|): unset means not a
 *                            number or <= 0, and on the first call also
 *                            below 0.01*max(max|X|, max|DX|), a threshold
 *                            relative to the data, so that a problem in
 *                            other units (X and DX times c, STPMAX times
 *                            c) takes the same relative steps.  A first
 *                            call with X and DX all 0 leaves it 0 (and X
 *                            where it is); the first later call whose X or
 *                            DX is not all 0 chooses it from its data
 *   T      (in/out) real     in: previous factor (first call: starting
 *                            factor); out: the factor used
 *   X      (in/out) real(N)  X := X + T*DX
 *   DX     (in)     real(N)  G(X) - X
 *   DXOLD  (in/out) real(N)  in: DX of the previous call; out: DX
 * No status; a degenerate change of DX gives T = 1.  Cost: O(N).
 * Reference: J. H. Wegstein, Accelerating convergence of iterative
 * processes, Comm. ACM 1 (1958) 9-13 (here one factor for all variables). */
ORVK_API void ORVK_ACCITR(IWORD *ITER, const IWORD *N, IWORD *MODE, double *TMIN, double *TMAX,
                          double *STPMAX, double *T, double *X, const double *DX,
                          double *DXOLD);

ORVK_END_DECLS

#endif
