/* ORVIKA - quadratic programming and optimisation support: the active-set
 * QP solver, the packed symmetric LDL^T solve and the quasi-Newton updates. */
#ifndef ORVIKA_QP_H
#define ORVIKA_QP_H

#include "orvika_types.h"

ORVK_BEGIN_DECLS

/* Integer option, state and counter words of the QP solver family
 * (words numbered from 1; zero at load): ORVK_NLPINT[ORVK_NLPINT_x - 1]. */
enum {
  ORVK_NLPINT_WORDS = 100,
  ORVK_NLPINT_QPUNIT = 1,   /* output unit of the QP solver, QPACTV, LP set-ups, SSOLVE */
  ORVK_NLPINT_KKTUNIT = 2,  /* output unit of the sparse and GMRES KKT solvers;
                               a cold start of ORVK_QPSLV sets it to word 1 */
  ORVK_NLPINT_KKTLEVEL = 3, /* print level of those solvers; a cold start of
                               ORVK_QPSLV sets it to its IPRINT */
  ORVK_NLPINT_NACTIV = 4,   /* number of active inequality rows */
  ORVK_NLPINT_NDELETE = 5,  /* rows released by the last active-set step */
  ORVK_NLPINT_NACTINI = 6,  /* NACTIV at the start of the active-set step */
  ORVK_NLPINT_KKTLAST = 7,  /* KKT order at the last sparse or GMRES solve */
  ORVK_NLPINT_NACTLAST = 8, /* NACTIV at the last solve (count of IACOLD) */
  ORVK_NLPINT_PIVSTRAT = 9, /* pivot strategy of the sparse KKT solver */
  ORVK_NLPINT_NBLOCK = 10,  /* sparse KKT solver: number of pivot blocks */
  ORVK_NLPINT_NDWORD = 11,  /* sparse KKT solver: words of D in use */
  ORVK_NLPINT_UPDMODE = 51, /* ORVK_GUPDAT: choice of the scaling vector */
  ORVK_NLPINT_WARM = 55,    /* LWORD: keep the previous call's active set */
  ORVK_NLPINT_KKTSOLV = 67, /* 1 dense, 2 sparse, 3 GMRES; other values act as 1 */
  ORVK_NLPINT_PHASE1 = 68,  /* nonzero: build and run the phase-1 LP on a cold start */
  ORVK_NLPINT_FACTCUR = 69, /* sparse factors current (MODE of the sparse solver) */
  ORVK_NLPINT_ROW1 = 70,    /* first row of a continued packed factorisation */
  ORVK_NLPINT_ROW2 = 71,    /* last row of a continued packed factorisation */
  ORVK_NLPINT_JSING = 72,   /* inequality held responsible for a singular KKT matrix */
  ORVK_NLPINT_JACTIV = 73,  /* inequality chosen for activation */
  ORVK_NLPINT_JDELETE = 74, /* inequality chosen for release */
  ORVK_NLPINT_LASTIN = 75,  /* inequality activated last */
  ORVK_NLPINT_LASTOU = 76,  /* inequality released last */
  ORVK_NLPINT_QPITER = 77,  /* QP iteration count */
  ORVK_NLPINT_VALID = 78,   /* LWORD: the last active-set step changed nothing */
  ORVK_NLPINT_SPXLEVEL = 80, /* print level of the simplex feasibility check */
  ORVK_NLPINT_SPXUNIT = 82, /* simplex unit in use */
  ORVK_NLPINT_SPXLVUSE = 83, /* simplex level in use */
  ORVK_NLPINT_VBLK1 = 84,   /* variable blocks of the simplex check (84..86) */
  ORVK_NLPINT_VBLK2 = 85,
  ORVK_NLPINT_VBLK3 = 86,
  ORVK_NLPINT_NINSPC = 89,  /* general inequality rows of the simplex check */
  ORVK_NLPINT_NISPEC = 90,
  ORVK_NLPINT_SSMODE = 91,  /* ORVK_SSOLVE mode: 2 continues the factorisation */
  ORVK_NLPINT_NACTOLD0 = 94 /* NACTIV two iterations back (count of IACOLD0) */
};
extern ORVK_API IWORD ORVK_NLPINT[ORVK_NLPINT_WORDS];

/* Real parameters and phase times of the KKT solvers (words from 1). */
enum {
  ORVK_NLPREA_WORDS = 20,
  ORVK_NLPREA_TTOTAL = 1,  /* 1..6: phase times of the sparse KKT solver */
  ORVK_NLPREA_ALPHA = 7,   /* pivot threshold set by the host */
  ORVK_NLPREA_TAU = 8,     /* threshold derived from it */
  ORVK_NLPREA_SPXTOL1 = 12, /* simplex tolerances */
  ORVK_NLPREA_SPXTOL2 = 13
};
extern ORVK_API double ORVK_NLPREA[ORVK_NLPREA_WORDS];

/* IRET and IFAIL of ORVK_QPSLV, its update variants MACT and the KKT
 * solvers of ORVK_NLPINT word 67. */
enum {
  ORVK_QP_SOLVED = 0,          /* IRET: a local minimiser (see the routine) */
  ORVK_QP_INFEASIBLE = 1,      /* IRET: the rows admit no point; x of least
                                  violation returned (see the routine) */
  ORVK_QP_MAX_ITERATIONS = 2,  /* IRET: iteration limit; best feasible point
                                  returned, else the point of smallest violation */
  ORVK_QP_UNBOUNDED = 4,       /* IRET: unbounded below: a direction of descent
                                  and non-positive curvature meets no row */
  ORVK_QP_WORK_OK = 0,         /* IFAIL: (never cleared by the routine: set it to 0) */
  ORVK_QP_WORK_SHORT = 1,      /* IFAIL: a work array short, or N, MEQ, MINEQ or a row
                                  structure invalid */
  ORVK_QP_REFUSED = 5,         /* IRET: input refused or a work array found short (at
                                  entry or during the run), with IFAIL 1; not a
                                  minimiser whatever X holds */
  ORVK_QP_MACT_ONE = 1,        /* MACT: one row in and out per iteration */
  ORVK_QP_MACT_ALL_IN = 2,     /* MACT: every violated row in */
  ORVK_QP_MACT_ALL_OUT = 3,    /* MACT: every negative multiplier out */
  ORVK_QP_KKT_DENSE = 1,       /* ORVK_NLPINT word 67 (other values act as 1) */
  ORVK_QP_KKT_SPARSE = 2,
  ORVK_QP_KKT_GMRES = 3
};

/* ORVK_QPSLV: minimise g'x + x'Hx/2 subject to a_i x = b_i (i = 1..MEQ) and
 * a_i x <= b_i (i = MEQ+1..MEQ+MINEQ) by a primal active-set method: each
 * iteration solves the KKT system of the equality rows and the active
 * inequality rows, tests the curvature along the change of x and lets the
 * active-set step change the active list, until the list stands.  A list
 * that stands ends the run when the KKT factors certify a local minimiser;
 * otherwise, and after a singular KKT matrix, curvature that is not
 * positive or an active list that repeats one solved before (a cycle), a
 * dense second-order finish (QPLMIN) ends it.  The certificate holds only
 * for independent active rows.  An inequality
 * row whose bound is at least 1e20 times its largest coefficient is absent.
 *
 *   N        in      IWORD       number of variables.
 *   G        in      real (N)    gradient g.
 *   IAH,JAH,H in     CSR         H, N rows, lower triangle with the diagonal.  Both
 *                                matrices are 1-based compressed rows: IAH (N+1)
 *                                pointers with IAH(1) = 1, nondecreasing, row i in
 *                                JAH/H(IAH(i)..IAH(i+1)-1), columns 1..N (<= i for
 *                                H); nnz(H) = IAH(N+1) - 1.  Pointers from 0 or
 *                                columns out of range are refused (IRET 5).
 *   MEQ, MINEQ in    IWORD       numbers of equality and inequality rows.
 *   B        in      real (MEQ+MINEQ)  right-hand sides (equalities first).
 *   IAC,JAC,AC in    CSR         constraint rows (MEQ+MINEQ rows, columns 1..N): IAC
 *                                has MEQ+MINEQ+1 pointers; nnz(AC) = IAC(MEQ+MINEQ+1) - 1.
 *   FESBLE   in      real (MINEQ) release thresholds, one per inequality row: when
 *                                more than N - MEQ rows are active, an active row i
 *                                whose value a_i x is below FESBLE(i) may be released
 *                                first (the rows the caller can let go); -1e30 for
 *                                every row never releases by them.
 *   MACT     in      IWORD       update variant (ORVK_QP_MACT_...): 1 one row in and out per step, 2 every
 *                                violated row in, 3 every negative multiplier out.
 *                                1 takes the most iterations but the fewest changes
 *                                per KKT solve (the sparse solver updates its factors;
 *                                the only variant whose active-set step itself can
 *                                find an infeasible set); 2 suits a start far from
 *                                the solution with many violated rows (fewer
 *                                iterations); 3 suits a warm start near the solution
 *                                whose list holds rows to let go.
 *   NCACT    out     IWORD       MEQ + NACTIV.
 *   ITER     out     IWORD       iterations done, with the finish's changes of its
 *                                working set (written when the run ends with IRET 0,
 *                                1, 2 or 4; not on IRET 5).
 *   X        in/out  real (N+MEQ+MINEQ)  x, equality multipliers, one multiplier per
 *                                inequality (0 when inactive).  Sign convention: the
 *                                multipliers lambda satisfy H x + g + A' lambda = 0
 *                                (A the equality rows and the inequality rows), so an
 *                                active inequality a_i x <= b_i that binds has a
 *                                multiplier >= 0.  Bound rows, where the caller
 *                                states them as rows (the phase-1 LP, the simplex
 *                                check and an infeasible run's point take them as
 *                                bounds): inequalities 1..N are the upper bounds
 *                                x_j <= B(MEQ+j) (row MEQ+j holds one entry, +1 or a
 *                                positive coefficient in column j), inequalities
 *                                N+1..2N the lower bounds -x_j <= B(MEQ+N+j) (one
 *                                negative entry in column j); general inequality
 *                                rows follow.
 *   LRWRKQP, RWRKQP  in, work    real work: TOTR = MEQ + 2 MINEQ + 12 N
 *                                + 4 max(0, 2 MEQ + MINEQ - N) + 15 (nnz(H)+nnz(AC))
 *                                words (9 MEQ + 6 MINEQ + 8N + 15 (nnz(H)+nnz(AC)) when
 *                                2 MEQ + MINEQ >= N), checked at entry: one word less
 *                                is refused (IRET 5).  A KKT system of order K = N + MEQ + NACTIV
 *                                needs 5 max(0, K - 2N) words more, and with the dense
 *                                solver max(0, K(K+1)/2 - 15 (nnz(H)+nnz(AC))) more for
 *                                its packed triangle; words beyond the total serve
 *                                these.  Each iteration checks its order before the
 *                                system is built; a shortage ends the run with the
 *                                shortage line giving the total for that order and
 *                                IFAIL 1, IRET 5 and X as on the iteration limit (the
 *                                start point when no system was solved yet).
 *                                K never exceeds KMAX = N + MEQ + min(MINEQ,
 *                                max(0, N - MEQ)) unless dependent equality rows
 *                                allow more active rows (see ISING) and every work
 *                                array holds the larger order.  The finish (see IFAIL) needs
 *                                WFIN = 5 N^2 + N MEQ + max(N^2, (N+2)(N+3)/2) + 13 N
 *                                + 4 MEQ + 18 words: it takes them from RWRKQP when
 *                                LRWRKQP >= TOTR - 15 (nnz(H)+nnz(AC)) + WFIN (with
 *                                MEQ <= N), else from RWLES when LRWLES >= WFIN.
 *   LIWRKQP, IWRKQP  in, work    integer work: 8 MINEQ + max(0, MEQ + MINEQ - 2N) + 3N
 *                                + MEQ + 1 + 15 (nnz(H)+nnz(AC)) words (9 MINEQ + 2 MEQ
 *                                + N + 1 + 15 (nnz(H)+nnz(AC)) when MEQ + MINEQ >= 2N),
 *                                checked at entry: one word less is refused (IRET 5).
 *                                IWRKQP(1..NACTIV) is the active list, kept for a warm start.
 *   UNUSED21 -                   not read.
 *   LACT     in/out  LWORD (MINEQ) active flags.
 *   IPRINT   in      IWORD       print level (unit word 1 of ORVK_NLPINT).
 *   IRET     out     IWORD       ORVK_QP_...: 0 a local minimiser: rows met and stationary to about
 *                                1e-9 relative, inequality multipliers >= 0 (one
 *                                negative within the rounding of its computation,
 *                                1e-9 max(|g|, |Hx|) / max_j |a_ij|, is returned as
 *                                0; one negative beyond it is never returned), Z'HZ
 *                                positive semidefinite on the null space of the
 *                                active rows; 1 the rows admit no point, proven by the
 *                                simplex check or by the phase-1 LP (also for
 *                                dependent equality rows that disagree: the LP's
 *                                least violation misses a row beyond the feasibility
 *                                tolerance), or found by the active-set step of
 *                                variant 1 when neither can run: X(1..N) is the point of least
 *                                violation of the phase-1 LP, which minimises the
 *                                largest violation of a row measured in units of its
 *                                largest coefficient (a variable whose column of the
 *                                equality and general rows has its largest coefficient
 *                                beyond 1e-3..1e3 taken in units where it is 1),
 *                                within the bounds of inequalities
 *                                1..2N when they are the variables' bounds and do not
 *                                cross (crossed bounds: the midpoint of each crossed
 *                                pair); without room for the LP in RWLES and IWLES, the
 *                                point of smallest violation reached; 2 iteration limit
 *                                (30, and at most 30 + 2N changes of the finish):
 *                                X(1..N) is the best feasible point reached (rest of X
 *                                0), else the point of smallest violation; 4 unbounded
 *                                below: a direction of descent and non-positive
 *                                curvature meets no row, or curvature so small
 *                                against the slope that the minimum along the
 *                                direction lies beyond the range of the numbers
 *                                (no finite minimiser; X(1..N) the point reached,
 *                                from which that direction descends, the rest of X
 *                                0, LACT and NCACT the rows active there;
 *                                with IPRINT not 0 the line "*** QP OBJECTIVE IS
 *                                UNBOUNDED BELOW ***" is printed).
 *                                5 (ORVK_QP_REFUSED) refused: N, MEQ or MINEQ
 *                                negative, a row structure invalid (the line
 *                                " INVALID PROBLEM SIZE OR ROW STRUCTURE"), a value of
 *                                G, H, AC or B that is NaN or infinite (+Inf allowed
 *                                in B for an inequality row, an absent bound; the
 *                                line " NON-FINITE VALUE IN name AT POSITION" with the
 *                                array's name and the position from 1), or a work
 *                                array short at entry or for the order or finish a
 *                                run reaches (its shortage line); IFAIL is 1 and X is
 *                                as on the iteration limit.  Only IRET 0 promises a
 *                                minimiser: test IRET, not IFAIL.
 *   LRWLES, RWLES, LIWLES, IWLES  in, work  work of the sparse and GMRES KKT
 *                                solvers, of the finish when RWRKQP lacks its WFIN
 *                                words, and of the phase-1 LP (word 68).  With
 *                                NNZ = nnz(H) + nnz(AC) and KMAX as above:
 *                                sparse (word 67 = 2): LRWLES >= 7 (KMAX + MINEQ)
 *                                + 4 LJ + 1, LIWLES >= 11 (KMAX + MINEQ) + 3 MINEQ
 *                                + 4 LJ + 6, where LJ >= 15 NNZ is the room for the
 *                                entries of the factor L and of each reduced matrix,
 *                                which the elimination writes into the KKT arrays:
 *                                LRWRKQP and LIWRKQP LJ - 15 NNZ words above their
 *                                totals.  The fill room of each factorisation is the
 *                                most these four arrays give (at least 15 times the
 *                                entries of its KKT matrix), and LJ = max(15 NNZ,
 *                                KMAX (KMAX + 3) / 2) is enough for any run; with
 *                                less, a factorisation that outgrows its room ends
 *                                the run with IRET 5 and its line.  GMRES (word 67 = 3), with
 *                                M = min(2 KMAX, 50): LRWLES >= 2 (M+1)^2 + M (M+1)
 *                                + 9 M + 5 + 2 KMAX M + 8 KMAX, LIWLES >= 2 (M+1)^2
 *                                + 4 M + 11 + 2 KMAX; dense: none.  These are enough
 *                                for any order the run reaches: active rows beyond
 *                                N - MEQ are taken only as far as the arrays hold
 *                                the order.  When the finish
 *                                must search a first feasible point it runs the
 *                                simplex check in RWLES and IWLES when they hold it,
 *                                then a phase-1 LP in N + 1 variables, which needs
 *                                WPH1 = WFIN(N + 1 variables, MEQ 0) + 2 N + 6 MEQ
 *                                + 3 MINEQ + 6 + nnz(AC) + NEQ real and N + nnz(AC)
 *                                + NEQ + 8 MEQ + 4 MINEQ + 8 integer words (NEQ the
 *                                nonzeros of the equality rows): from RWLES and IWLES
 *                                when they hold them, else from RWRKQP beyond TOTR -
 *                                15 NNZ and from IWRKQP's last 3 N + MEQ + 1 + 15 NNZ
 *                                words.  With the dense solver and word 68 0, RWLES
 *                                and IWLES may therefore be null with length 0 when
 *                                LRWRKQP >= TOTR - 15 NNZ + max(15 NNZ, WFIN, WPH1);
 *                                a run that needs the search and finds no room for
 *                                it ends with IRET 5 and the RWRKQP shortage line.
 *                                The phase-1 LP of word 68 runs the simplex check in
 *                                RWLES and IWLES (see word 68 below).
 *   ISING    in/out  IWORD       nonzero when the last KKT solve failed (singular or
 *                                non-finite solution); 0 after a finish that ends
 *                                with IRET 0.  Equality rows that are linear
 *                                combinations of the others (found at entry by
 *                                Gram-Schmidt in units where every variable's column
 *                                of the equality rows has largest coefficient 1: a
 *                                row whose part beyond the earlier rows is below
 *                                1e-13 of its length, the finish's test of its
 *                                working rows too; in the finish's work) take no part
 *                                in the KKT systems and do not set ISING: their
 *                                multipliers are 0, and up to N - rank inequality
 *                                rows may be active (K up to 2N + MEQ - rank, as far
 *                                as RWRKQP and the KKT solver's arrays hold that
 *                                order; at the lengths above for KMAX, N - MEQ
 *                                rows).  No rescaling of a row or a variable
 *                                changes which rows are dependent.  When their
 *                                right-hand sides disagree with the others beyond
 *                                1e-9 of each row's own terms (|b_i| + sum_j |a_ij
 *                                x_j|) at the minimum-norm point of the others, the
 *                                phase-1 LP (in RWLES and IWLES, else in the KKT
 *                                partitions of RWRKQP and IWRKQP) decides: a point
 *                                of it that meets every row lets the run go on,
 *                                which must then meet them
 *                                all; a least violation beyond the feasibility
 *                                tolerance ends the run at once with IRET 1 at the
 *                                LP's point, within the bounds.  Without room for the
 *                                LP the disagreement alone ends it with IRET 1 at the
 *                                minimum-norm point.  Without the finish's work the
 *                                rows are not found, and ISING reports the singular
 *                                KKT matrices they make.
 *   APHMAX   out     real        step fraction of the active-set step.
 *   LDC, CWORK       in, work    dense work, LDC rows by NC columns (column-major).
 *                                Read only by the sparse solver's factor update (word
 *                                67 = 2): LDC >= min(MINEQ, max(0, N - MEQ)), NC =
 *                                KMAX; and by the phase-1 LP (word 68, MINEQ >= 2N):
 *                                LDC >= MEQ + MINEQ - 2N, NC = 2 MEQ + MINEQ - N.
 *                                With a smaller LDC or a null CWORK the sparse
 *                                solver factors afresh at every change of the active
 *                                set, and the phase-1 LP is not built; with the dense
 *                                or GMRES solver and word 68 0 CWORK may be null.
 *   IFAIL    out     IWORD       set to ORVK_QP_WORK_SHORT (1) when a work array is too short (at entry,
 *                                for the KKT order an iteration reaches, or for the
 *                                finish's WFIN words, see LRWRKQP), when the KKT system
 *                                outgrows the dense solver (order 1056), or when N,
 *                                MEQ, MINEQ or a row structure is invalid; IRET is
 *                                then ORVK_QP_REFUSED.  Never cleared.
 * Absent bounds: an inequality row whose right-hand side is at least 1e20
 * times its largest coefficient (x_j <= 1e20 for a free variable) is never
 * activated and never blocks a step.
 * Printed at every print level (IPRINT 0 too), after a blank line:
 * "NO. of ACTIVE CONSTRAINTS > N-MEQ".  A cold start begins at x = 0 with
 * every inequality row that x = 0 meets or violates (B(MEQ+i) <= 0, such as
 * the bounds -x_j <= 0 of variables that must not be negative) active, in
 * row order, up to N - MEQ of them; the line says that more such rows were
 * found and the rest were left out of the start.  It is a note, not a
 * failure: the run goes on and the rows left out come in when a step
 * reaches them, IRET tells the outcome.  A caller who wants the line gone
 * starts where fewer rows bind: shifts the variables so that x = 0 lies
 * inside those bounds, or warm-starts (word 55) from the active list of an
 * earlier call on the same problem.
 * Printed at every print level (IPRINT 0 too) by the GMRES solver (word
 * 67 = 3), on the unit of word 2 after two blank lines: "    MAXIMUM
 * ITERATION NUMBER IS EXCEEDED in GMRES", when a KKT solve reaches its
 * limit of 200 restarts without a residual below 1e-5, as on a singular KKT
 * matrix whose right-hand side lies outside its range (such as an active
 * row with no nonzero coefficient beside curvature of underflow size).  The
 * run goes on as after a singular KKT matrix (ISING nonzero); IRET tells
 * the outcome.
 * Start-up: none.  ORVK_NLPINT starts zeroed at load, which gives a cold
 * start with the dense KKT solver and output on unit 0 (standard error);
 * set word 1 to the unit the printed lines should go to.  A cold start
 * copies word 1 into word 2 (the KKT solvers' unit) and IPRINT into word 3
 * (their print level); a warm start keeps both as the last call left them.
 * Options in ORVK_NLPINT: word 55 warm start, 67 KKT solver (1 dense, 2 sparse,
 * 3 GMRES), 68 phase-1 LP: on a cold start with inequalities 1..2N the bounds
 * of the variables (coefficients +1 and -1), the phase-1 LP is printed and run
 * by the simplex feasibility check (report at the level of word 80, in RWLES
 * and IWLES; too short a work array there sets IFAIL 1 and IRET 5).  An infeasible
 * finding ends the run with IRET 1 before any KKT solve, as crossed bounds
 * do with or without word 68.  Cost per iteration: one KKT solve, O(K^3/3)
 * with the dense solver; O(N^3) per change of the finish's working set.
 * References: R. Fletcher, Practical Methods of Optimization, 2nd ed.
 * (1987), ch. 10 (active-set methods); the dense KKT solve after Bunch and
 * Parlett (1971); the finish after Gill, Murray and Wright, Practical
 * Optimization (1981), 5.2 and 5.4. */
ORVK_API void ORVK_QPSLV(const IWORD *N, const double *G, const IWORD *IAH, const IWORD *JAH,
                         const double *H, const IWORD *MEQ, const IWORD *MINEQ, const double *B,
                         const IWORD *IAC, const IWORD *JAC, const double *AC,
                         const double *FESBLE, const IWORD *MACT, IWORD *NCACT, IWORD *ITER,
                         double *X, const IWORD *LRWRKQP, double *RWRKQP, const IWORD *LIWRKQP,
                         IWORD *IWRKQP, void *UNUSED21, LWORD *LACT, const IWORD *IPRINT,
                         IWORD *IRET, const IWORD *LRWLES, double *RWLES, const IWORD *LIWLES,
                         IWORD *IWLES, IWORD *ISING, double *APHMAX, const IWORD *LDC,
                         double *CWORK, IWORD *IFAIL);

/* ORVK_SSOLVE: solve A x = b for a symmetric A given as its lower triangle
 * packed by rows (element (i,j), j <= i, at i(i-1)/2 + j), by A = L D L^T
 * without pivoting (D diagonal, L unit lower triangular), then forward
 * substitution, diagonal scaling and back substitution.
 *
 *   N       in   IWORD         order, 1 <= N <= 200.
 *   A       in   real (N(N+1)/2)  packed matrix (not changed).
 *   B       in   real (N)      right-hand side.
 *   X       out  real (N)      solution.
 *   IPRINT  in   IWORD         > 2: dumps of L, D, Z and X on unit word 1 of ORVK_NLPINT.
 *
 * Continuation (word 91 of ORVK_NLPINT = 2 on its low 32 bits): only rows
 * word 70 .. word 71 are factorised and forward-substituted; the kept
 * factors and Z of the earlier rows are reused (the caller keeps A's and b's
 * earlier rows unchanged).  Any other mode starts afresh and sets word 70 = 1,
 * word 71 = N.  A continuation whose row range does not follow the kept
 * factorisation (word 70 - 1 rows factorised) or would leave rows up to N
 * unfactorised starts afresh.
 * A zero pivot is passed over: its column's multipliers are 0 and its
 * solution component is formed from 0.
 * N outside 1..200: X(1..N) is set to NaN (nothing else changes).
 * Cost: O(N^3/6) for a fresh factorisation, O(N^2) for the solve. */
ORVK_API void ORVK_SSOLVE(const IWORD *N, const double *A, const double *B, double *X,
                          const IWORD *IPRINT);

/* ORVK_BFGS1: damped BFGS update of a Hessian approximation,
 *   B := B + eta eta'/(eta's) - (Bs)(Bs)'/(s'Bs),  eta = theta y + (1 - theta) Bs.
 *
 *   N       in      IWORD          order, 1 <= N <= 60.
 *   S, Y    in      real (N)       step and gradient change.
 *   B       in/out  real (N, N)    symmetric, column-major, updated in place.
 *   IDAMP   in      IWORD          0 no damping (theta = 1); 1 Powell damping
 *                                  (theta = 0.8 s'Bs/(s'Bs - y's) when y's < 0.2 s'Bs);
 *                                  other values keep the theta of the previous call.
 *   IOUT    in      IWORD          dump unit.
 *   IPRINT  in      IWORD          > 2: dumps of s, Bs, y's, s'Bs, theta, eta, eta's.
 * Both inner products carry an offset 1e-12.  B is left unchanged when N > 60
 * (with a message), when a denominator is zero or a value not finite, and when
 * s'Bs or eta's, taken without its offset, is not clearly away from zero: in
 * magnitude not above 1e-9 (a thousand offsets) or not above the rounding
 * error of its products.  Such a step (a zero step, zero curvature, a step so
 * short that the offsets would decide the update) carries no usable
 * information, and with the offsets alone in the denominators the update
 * would add eta eta'/1e-12.  Clearly negative curvature (IDAMP = 0, or a kept
 * theta) gives the plain update, which is indefinite.  A call that leaves B
 * unchanged keeps the theta of the previous call.  Where the products of the
 * update overflow, its terms are formed from the quotients first.
 * Cost: O(N^2). */
ORVK_API void ORVK_BFGS1(const IWORD *N, const double *S, const double *Y, double *B,
                         const IWORD *IDAMP, const IWORD *IOUT, const IWORD *IPRINT);

/* ORVK_GUPDAT: symmetric rank-2 update with scaling vector c,
 *   A := A + (r c' + c r')/d - (r's) c c'/d^2,  r = y - As,  d = c's + 1e-12,
 * so that A s = y afterwards (exactly, up to the offset of d).
 *
 *   N       in      IWORD          order, 1 <= N <= 20.
 *   S, Y    in      real (N)       step and gradient change.
 *   M       in      real (N, N)    used when word 51 of ORVK_NLPINT is 2 (c = M's).
 *   A       in/out  real (N, N)    column-major, updated in place.
 *   IOUT, IPRINT in IWORD          dump unit and level (> 2: s, c and A).
 * Word 51: 1 gives c = s (Powell-symmetric-Broyden), 2 c = M's, other values
 * keep c of the previous call (the last finite one: a c that is not finite
 * leaves A unchanged and is not kept).  A is left unchanged when N > 20 (with a
 * message), when d is zero or not finite, and when c's without its offset is
 * not clearly away from zero (at most 1e-9, or within the rounding error of
 * its products: a zero step with a kept c, a step so short that the offset
 * would decide the update, which would add terms divided by about 1e-12).
 * Where d^2 or the products leave the range, the terms are formed from c/d
 * and e/d.  Cost: O(N^2). */
ORVK_API void ORVK_GUPDAT(const IWORD *N, const double *S, const double *Y, const double *M,
                          double *A, const IWORD *IOUT, const IWORD *IPRINT);

/* ORVK_DFPBFS: update of an inverse Hessian approximation H by DFP (when
 * s'y < y'Hy) or BFGS (otherwise), with Powell damping, then either the
 * search direction S = -H G or one step of a coordinate perturbation sweep.
 *
 *   L1     in      LWORD       true: leave H unchanged in this call.
 *   L2     in/out  LWORD       true: perturbation sweep in progress; cleared when it ends.
 *   K      in/out  IWORD       sweep counter: <= 0 starts a sweep, otherwise the
 *                              coordinate perturbed by the last call.
 *   N      in      IWORD       dimension.
 *   X      in/out  real (N)    current point (coordinates perturbed and restored).
 *   XOLD   in/out  real (N)    previous point; receives X.
 *   G      in      real (N)    gradient at X.
 *   GOLD   in/out  real (N)    previous gradient; receives G.
 *   S      out     real (N)    the step during the update; on return the direction.
 *   DX     in      real (N)    perturbation of each coordinate.
 *   H      in/out  real (N, N) symmetric, column-major.
 *   YV, HY work    real (N)    y = G - GOLD and H y.
 * Damping (s'y < 0.2 y'Hy, y'Hy > 0): s := theta s + (1 - theta) Hy with
 * theta = 0.8 y'Hy/(y'Hy - s'y).  H is left unchanged when |s'y| < 1e-13, when
 * the DFP denominator |y'Hy| < 1e-13, or when a product is not finite; where
 * the products of the update overflow, its terms are formed from the quotients.
 * A sweep takes N + 1 calls.  Cost: O(N^2). */
ORVK_API void ORVK_DFPBFS(const LWORD *L1, LWORD *L2, IWORD *K, const IWORD *N, double *X,
                          double *XOLD, const double *G, double *GOLD, double *S,
                          const double *DX, double *H, double *YV, double *HY);

ORVK_END_DECLS

#endif
