/* ORVIKA - the Newton method for tear variables and bounded free variables
 * (reverse communication, one call per pass of the host's flowsheet block)
 * and its labelled vector print.  No start-up call is needed; the method
 * uses the host's services (host.h): RMISVAL and IMISVAL for unset
 * parameters, the message filter VLK_IRRCHK with VLK_ERROUT/VLK_ERRPRT for
 * its messages, REPUNIT for its reports, and VLK_GETFNC/VLK_DOCALL to
 * consult QL_ACNVGD in its acceleration phase. */
#ifndef ORVIKA_TEARCONV_NEWTON_METHOD_H
#define ORVIKA_TEARCONV_NEWTON_METHOD_H

#include "orvika_types.h"

ORVK_BEGIN_DECLS

/* KSTEP and KACCEL of ORVK_NEWTON.  The method never declares convergence:
 * the host judges it from X and DX and stops calling (in the Newton phase at
 * a return with KACCEL = ORVK_NEWTON_NEW_ITERATE). */
enum {
  ORVK_NEWTON_EVALUATE = 2,        /* KSTEP: evaluate DX at X, call again
                                      with ITER + 1 */
  ORVK_NEWTON_LIMIT = 6,           /* KSTEP: iteration limit IOPT(3) reached
                                      (X the last line-search point), or
                                      invalid N, NB or state, or a required
                                      ROPT/IOPT word missing or out of
                                      range (a message names it; X as
                                      given) */
  ORVK_NEWTON_SEARCH_FAILED = 24,  /* KSTEP: line searches failed IOPT(6)
                                      times (X the last trial point) */
  ORVK_NEWTON_STEP_TOO_SMALL = 25, /* KSTEP: Newton step below ROPT(6) with
                                      variables held at bounds; with tear
                                      variables only, or only tear variables
                                      held at zero: a step small relative to
                                      the variables whose linear model
                                      promises no decrease (no progress is
                                      possible).  X the base point, DX and
                                      DXOLD its change */
  ORVK_NEWTON_PERTURBED = 0,       /* KACCEL: X is a perturbed point of the
                                      difference Jacobian */
  ORVK_NEWTON_NEW_ITERATE = 1      /* KACCEL: X is a new iterate */
};

/* Work lengths of ORVK_NEWTON for N variables (IWK, ROPT and IOPT fixed). */
#define ORVK_NEWTON_RWK_LEN(N) ((N) * (N) + 10 * (N) + 11)
#define ORVK_NEWTON_QWK_LEN(N) ((N) * (N) + 4 * (N))
#define ORVK_NEWTON_ROPT_LEN(NB) (14 + 2 * (NB))
enum { ORVK_NEWTON_IWK_LEN = 11, ORVK_NEWTON_IOPT_LEN = 10 };

/* ORVK_NEWTON: Newton method with a difference Jacobian (one column per
 * flowsheet pass) and line search for the N variables of a flowsheet block,
 * DX = G(X) - X driven to zero.  The first NT = N - NB are tear variables,
 * the last NB bounded free variables.  A run goes through direct
 * substitution (IOPT(2) passes), an optional acceleration phase (bounded
 * Wegstein steps while the host's QL_ACNVGD does not ask for Newton steps),
 * then Newton steps with the bounded step of ORVK_NEWTDX and the line search
 * of ORVK_NEWTQX.
 *   1  X      in/out  real(N)      current point; on return the next point
 *                                  to evaluate
 *   2  XOLD   out     real(N)      X as at entry
 *   3  N      in      IWORD        number of variables, N >= 1
 *   4  DX     in/out  real(N)      G(X) - X at X; returned as given, except
 *                                  with ORVK_NEWTON_STEP_TOO_SMALL (the base
 *                                  point's change)
 *   5  DXOLD  out     real(N)      DX as at entry (ORVK_NEWTON_STEP_TOO_SMALL:
 *                                  the base point's change)
 *   6  NB     in      IWORD        number of bounded variables, 0 <= NB <= N
 *   7  TOLS   in      real(N)      residual unit per variable: >= 0
 *                                  absolute, < 0 relative (|TOLS| times the
 *                                  variable).  A tear variable that is 0 or
 *                                  below its tolerance (of its change when
 *                                  relative) is at zero: it is perturbed
 *                                  upward by |ROPT(1)| times, and its step
 *                                  limited by ROPT(2) times, the larger of
 *                                  its tolerance and its change, instead of
 *                                  its value; one with neither (a component
 *                                  absent from the stream) is perturbed by
 *                                  |ROPT(1)| times the largest such
 *                                  magnitude of the tear variables.  The
 *                                  relative tolerance of a tear variable at
 *                                  0 is |TOLS| times its change
 *   8  KACCEL out     IWORD        Newton phase: ORVK_NEWTON_NEW_ITERATE or
 *                                  ORVK_NEWTON_PERTURBED; not written in the
 *                                  other phases
 *   9  KSTEP  out     IWORD        ORVK_NEWTON_EVALUATE, or the run is over:
 *                                  ORVK_NEWTON_LIMIT, _SEARCH_FAILED,
 *                                  _STEP_TOO_SMALL
 *   10 OPT    in      IWORD(6+)    host options: (1) print level 6..10,
 *                                  (6) > 1 Newton steps at once; the whole
 *                                  array goes to the message filter
 *   12 ITER   in      IWORD        pass number, 1 on the first call of a run
 *                                  (any ITER <= 1, down to the smallest
 *                                  IWORD, starts a new run)
 *   13 RWK    work    real(ORVK_NEWTON_RWK_LEN(N))  Jacobian, base point,
 *                                  step bounds, tolerances
 *   15 IWK    work    IWORD(ORVK_NEWTON_IWK_LEN)    state of the run
 *   17 QWK    work    real(ORVK_NEWTON_QWK_LEN(N))  QP data; hook data in
 *                                  the acceleration phase
 *   19 IPERM  work    IWORD(N)     free-variable list of the QP
 *   21 ROPT   in      real(ORVK_NEWTON_ROPT_LEN(NB)) real parameters, read
 *                                  at every call (words 7 and 10 not read);
 *                                  see "Parameters" below
 *   23 IOPT   in      IWORD(ORVK_NEWTON_IOPT_LEN) integer parameters, read
 *                                  at every call (words 1 and 8 not read);
 *                                  see "Parameters" below
 *   25 XLOW   in      real(N)      lower bounds (never written)
 *   26 XHIGH  in      real(N)      upper bounds (never written)
 *   27-34     in      QA1, QA2, QSCL real(N), QOFF IWORD, QA9, QA10, QA13,
 *                                  QA14: handed to QL_ACNVGD (slots 1, 2,
 *                                  3 via QSCL, 16 and 4 via QOFF + NT, 9, 10,
 *                                  13, 14); QOFF + NT must not exceed the
 *                                  largest IWORD
 *   positions 11, 14, 16, 18, 20, 22, 24: UNUSEDk, not referenced (any
 *   address, or NULL)
 * Parameters.  Words marked * are required: they have no default, and a
 * call with one of them missing (ROPT at or above RMISVAL, not a number or
 * infinite; IOPT equal to IMISVAL) or outside its range is refused (below).
 * A usual value follows each range.
 *   ROPT(1)  * relative perturbation of a tear variable for the difference
 *              Jacobian: 0 < |ROPT(1)| < 1; 1e-4
 *   ROPT(2)  * upper limit factor of a tear variable.  It bounds the
 *              position, not the step: at each Newton step every tear
 *              variable is kept at or below ROPT(2) times its magnitude at
 *              the base point (the larger of its tolerance and its change
 *              for a variable at zero; see TOLS).  ROPT(2) = 10 lets a
 *              variable at 50 go up to 500 in one step; ROPT(2) = 1 forbids
 *              any increase, so that a run whose fixed point lies above the
 *              start can end at its first Newton step with
 *              ORVK_NEWTON_STEP_TOO_SMALL ("PREDICTED STEP (   0.0000    ) LESS
 *              THAN ..."): these limits left no step.  ROPT(2) >= 1; 10
 *              (or 1000 for flows that may grow by orders of magnitude)
 *   ROPT(3)  * TOLABS of the line search (ORVK_NEWTQX): 0 <= ROPT(3) < 1; 0.1
 *   ROPT(4)  * TOLREL of the line search: 0 <= ROPT(4) < 1; 0.1
 *   ROPT(5)  * RATIO of the line search: a first trial point whose RMS is
 *              below this fraction of the base point's is taken at once
 *              (0: never): 0 <= ROPT(5) <= 1; 0.5
 *   ROPT(6)  * smallest scaled step RMS with variables held at bounds
 *              (ORVK_NEWTON_STEP_TOO_SMALL below it): ROPT(6) >= 0; 1e-6
 *   ROPT(8)  * largest line-search step factor: ROPT(8) > 0; 2
 *   ROPT(9)  * Jacobian reuse ratio, read when ROPT(9) decides the reuse
 *              (IOPT(9) = 0 or IOPT(5) = IMISVAL): the Jacobian is kept
 *              while a search ends below this fraction of its base RMS:
 *              0 <= ROPT(9) <= 1; 0.5
 *   ROPT(11)   value handed to QL_ACNVGD in slot 3 (as -ROPT(11));
 *              missing: not used
 *   ROPT(12)   factor of QSCL forming slot 3 instead; missing: not used
 *   ROPT(13) * QMAX and ROPT(14) * QMIN of the bounded Wegstein steps of
 *              the acceleration phase, read only with that phase (NT > 0,
 *              IOPT(10) != 0, ROPT(11) or ROPT(12) given): numbers; 0, -5
 *   ROPT(14+j) perturbation of bounded variable j as a fraction of its
 *              range; missing: 0.01; not 0 (refused); a magnitude of half
 *              the range or more warns and takes 0.01
 *   ROPT(NB+14+j) largest step of bounded variable j as a fraction of its
 *              range; missing: the whole range; above 0 (0 or below is
 *              refused)
 *   IOPT(2)  * direct-substitution passes (read when NT > 0): >= 0; 1
 *   IOPT(3)  * iteration limit: the largest number of Newton steps, and the
 *              cap on the passes before the Newton phase: >= 1; 20
 *   IOPT(4)  * largest number of trial points of one line search: >= 1; 5
 *   IOPT(5)    largest number of consecutive steps on one Jacobian, read
 *              when IOPT(9) != 0: >= 0, or IMISVAL (ROPT(9) decides)
 *   IOPT(6)  * failed line searches (with a fresh Jacobian) that stop the
 *              run: >= 0 (0 and 1 both stop at the first); 2
 *   IOPT(7)  * planned passes before the Newton phase, read only with the
 *              acceleration phase: >= 0; 5
 *   IOPT(9)    0: ROPT(9) decides the reuse; other: IOPT(5) does
 *   IOPT(10)   acceleration switch: 0 none; 2 slot 3 from QSCL and
 *              ROPT(12); other: as ROPT(11), ROPT(12) say
 * Refused input (N < 1, NB outside 0..N, QOFF + NT beyond the largest
 * IWORD, or on a later call a Jacobian column counter IWK(1) or a
 * free-variable count IWK(8) outside 0..N; or a required parameter word
 * missing or out of range, at any call):
 * KSTEP = ORVK_NEWTON_LIMIT and KACCEL = ORVK_NEWTON_PERTURBED, nothing
 * else touched (X, DX, XOLD, DXOLD, the work arrays as given).  A refused
 * parameter is named by a class-5 message of three lines, for the first
 * bad word in the order of the list above, e.g.
 *       ROPT(3) = "  0.10000E+36" MISSING OR OUT OF RANGE.
 *       TOLABS OF THE LINE SEARCH: 0 <= ROPT(3) < 1, E.G. 0.1.
 *       ITERATION NOT STARTED.
 * Calling order: set ITER = 1, fill X, DX, the parameters and bounds, and
 * call; while KSTEP = ORVK_NEWTON_EVALUATE, evaluate the block at the
 * returned X, put the new G(X) - X into DX, increase ITER by one and call
 * again with everything else unchanged.  All arrays must be left untouched
 * between the calls of one run, except X and DX.  Messages (classes 5, 4, 2
 * and 1, offered to VLK_IRRCHK) go through VLK_ERROUT/VLK_ERRPRT; reports at
 * print levels 6 to 10 go to REPUNIT.
 * Work: no allocation; the state lives in RWK, IWK and routine-private
 * words (one run at a time).
 * Cost per Newton step: N + 1 host evaluations for the Jacobian, O(N^3) for
 * the QP.
 * References: J. E. Dennis, R. B. Schnabel, Numerical Methods for
 * Unconstrained Optimization and Nonlinear Equations, Prentice-Hall, 1983
 * (chapters 5, 6). */
ORVK_API void ORVK_NEWTON(double *X, double *XOLD, const IWORD *N, double *DX, double *DXOLD,
                          const IWORD *NB, const double *TOLS, IWORD *KACCEL, IWORD *KSTEP,
                          const IWORD *OPT, const void *UNUSED11, const IWORD *ITER,
                          double *RWK, const void *UNUSED14, IWORD *IWK, const void *UNUSED16,
                          double *QWK, const void *UNUSED18, IWORD *IPERM,
                          const void *UNUSED20, const double *ROPT, const void *UNUSED22,
                          const IWORD *IOPT, const void *UNUSED24, const double *XLOW,
                          const double *XHIGH, void *QA1, void *QA2, const double *QSCL,
                          const IWORD *QOFF, void *QA9, void *QA10, void *QA13, void *QA14);

/* ORVK_NVPRNT: prints V(1..N) on the host's report unit REPUNIT.
 *   V      in  real(N)    the values
 *   N      in  IWORD      number of values; nothing is printed when N < 1
 *   NAME   in  IWORD(2)   name words of the calling routine (4 characters
 *                         each, left-justified, blank-padded)
 *   LABEL  in  IWORD(3)   name words of the label
 * Layout: an empty line; then 6 blanks, NAME words 1-2 and LABEL words 1-3,
 * followed by the groups of elements 1..min(5, N); each further line holds
 * five more groups after 26 blanks.  A group is two blanks, the element
 * number as I3 and the value as G13.5.  Cost: O(N). */
ORVK_API void ORVK_NVPRNT(const double *V, const IWORD *N, const IWORD *NAME,
                          const IWORD *LABEL);

ORVK_END_DECLS

#endif
