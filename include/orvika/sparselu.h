/* ORVIKA - sparse LU solver package.
 *
 * ORVK_CONTRL validates, orders, scales, factors and solves a sparse linear
 * system A x = b (one or two right-hand sides) inside one caller work space,
 * and re-solves with factors kept from an earlier call.  Its options and the
 * positions of the work-space partition live in the exported blocks below
 * (words numbered from 1, all zero at load).
 *
 * Start-up, once per process before the first ORVK_CONTRL call:
 *     ORVK_SPARMI.INTRAT = 1;    integer words per real word (8-byte IWORD)
 *     ORVK_INITSP();             the default options; I4FAC := INTRAT
 * Without it ORVK_SPOPT2 word 11 (I4FAC) is 0 and every call returns
 * ORVK_SP_I4FAC_NOT_ONE (-17).  The sparse Newton solvers (orvika/nsolve.h)
 * need the same start-up; the continuation solver (orvika/fcont.h) sets
 * every option it needs itself.
 *
 * The work space.  IW and RW are one array of SPENDE 8-byte words, seen as
 * IWORDs and as reals (pass the same array twice; in C a union of IWORD
 * and double is the clean way to fill it).  Positions count words from 1;
 * with I4FAC = 1 integer and real positions coincide.  Z = NRHSMX * N
 * (ORVK_SPOPT4) is the length of B and X.
 *
 * What the caller sets before a full call (ORDOPT 1-5, METHOD not 3 or 6):
 *   B       RW(1 .. Z): the right-hand sides, column 2 at RW(N+1 .. 2N);
 *           IB (word 13) = 1.
 *   triplet input (INPFRM = 1): the row numbers at IW(IVECT ..), the column
 *           numbers at IW(JVECT ..), the values at RW(IA ..), NZ each, in
 *           any order; words 15, 16, 20 hold IVECT, JVECT, IA.
 *   row input (INPFRM = 2): row pointers IW(IRP .. IRP+N), column numbers
 *           IW(ICI ..), values RW(IA ..); words 14, 19, 20.
 *   IORN    (IORNIN = 1 only) a row order IW(IORN .. IORN+N-1), word 17.
 *   The options: ORVK_SPOPT2 words 1-10 (ORVK_INITSP's defaults or the
 *   caller's), ORVK_SPOPT1, ORVK_SPOPT4.
 * Layout rules of a full call (I4FAC = 1):
 *   - the arrays lie inside the work space and do not overlap one another
 *     nor B, in the order IVECT < JVECT < IA (rows: IRP < ICI < IA; with a
 *     row order IORN before IVECT or between IRP and ICI);
 *   - triplets: the package builds the N+1 row pointers right behind B, at
 *     Z+1 .. Z+N+1, so IVECT >= Z + N + 2.  IVECT = N + 1 (the triplets
 *     straight after B) fails with ORVK_SP_NO_PARTITION (-16) whatever
 *     SPENDE is;
 *   - rows: IRP >= Z + 1 (the row pointers only move down);
 *   - a row order (IORNIN = 1) only moves down: IORN at or above the
 *     partition's IORN (2Z + 2N + 4, 2N more with SCLOPT = 1);
 *   - SPENDE at least the minimum below, and enough for the factors.
 * The simple layout that always meets these rules: the arrays at the end,
 *     IA = SPENDE - NZ + 1,  JVECT = IA - NZ,  IVECT = JVECT - NZ
 *     (IORN = IVECT - N with a row order).
 * The package moves the arrays into its partition and sorts the triplets
 * by rows; on return ORVK_SPOPT2 words 13-53 hold the partition (the
 * package sets them, the caller only reads them):
 *   X (word 21)          the solution RW(X .. X+Z-1), indexed by column;
 *   IVECT, JVECT, IA     the matrix as triplets sorted by rows (triplet
 *                        input with RSTOPT = 1), JVECT = ICI;
 *   IRP, ICI (14, 19)    its rows (with RSTOPT = 1; else the factors);
 *   IORN, W18, W39       the ordering; W40, W41 the status flags of the
 *                        data checks (1 = untouched);
 *   ROWSC, COLSC (22,23) the scale factors (SCLOPT = 1); MAXA (53) the
 *                        room for the matrix and its factors;
 *   B                    back as given with RSTOPT = 1 for METHOD 1 and 2,
 *                        and for the other methods with SCLOPT = 1; else
 *                        it may have been used as work;
 *   ORVK_SPOPT5.BERR     the backward error of the solution (see Accuracy
 *                        at ORVK_CONTRL); ORVK_SPOPT5.PIVTL1, PIVTL2 the
 *                        pivot tolerances of the elimination that made it.
 * N and NZ come back as repaired (repeated entries merged, repair entries
 * added, the order raised for a missing row).
 *
 * Refactor with the kept ordering (ORDOPT = 6): new values on the same
 * pattern, no ordering, no partition.  Rules:
 *   - the ordering call succeeded without repairing empty rows, empty
 *     columns or singular steps (IERR 3, 4, 5 or 8 leave status flags
 *     other than 1: refused with -12), with the same METHOD, SCLOPT,
 *     RSTOPT and NRHSMX; with RSTOPT other than 1, METHOD 1 and a failed
 *     factorisation of any method lose the ordering;
 *   - the same work space (the package knows it by its address) and the
 *     positions words 13-53 as that call left them: do not set IVECT,
 *     JVECT, IA (or IRP, ICI) again - resetting them to the caller's own
 *     positions is refused with ORVK_SP_ORDERING_REFUSED (-12);
 *   - the new values go to the package's positions: RW(IA + k - 1) for the
 *     entry (IW(IVECT + k - 1), IW(JVECT + k - 1)) in the package's order,
 *     or, with triplet input, all NZ triplets written anew at IVECT,
 *     JVECT, IA in any order (they are sorted again); row input: the rows
 *     at IRP, ICI, IA.  With RSTOPT other than 1 (METHOD 2) these arrays
 *     hold the factors and work on return: write all NZ entries anew;
 *   - N and NZ as the ordering call returned them (NZ is compared with
 *     ORVK_SPOPT3.LASTNZ after repeated entries are merged: -12 when it
 *     differs);
 *   - new right-hand sides in B; the solution at word 21.
 * Re-solve with kept factors (METHOD 3 or 6): new right-hand sides only.
 *   METHOD 3 uses the factors of a successful METHOD 2 call made with
 *   RSTOPT other than 1 (the restore writes the matrix over the factors);
 *   METHOD 6 those of a successful METHOD 5 call (either RSTOPT).  Same
 *   N, SCLOPT, NRHSMX (and RSTOPT with SCLOPT = 1), positions and work
 *   space; B at 1, X at word 21;
 *   otherwise ORVK_SP_FACTORS_UNUSABLE (-11).  After re-solves, METHOD 5
 *   with ORDOPT 6 refactors again.
 * One problem at a time: the positions (ORVK_SPOPT2 words 13-53) and
 * LASTNZ are global.  A caller that interleaves problems in several work
 * spaces saves and restores those words (and the options) around its
 * calls; the package keeps the orderings and factors of up to 64 work
 * spaces apart by their addresses.
 *
 * Worked example (C): a 3 x 3 system, factored, refactored, re-solved.
 *
 *     typedef union { IWORD i; double r; } Word;
 *     IWORD n = 3, nz = 5, spende = 1000, ierr, k;
 *     const IWORD ri[5] = {1, 1, 2, 3, 3}, ci[5] = {1, 3, 2, 1, 3};
 *     const double v[5] = {4, 1, 2, 1, 3}, b[3] = {5, 2, 4};  // x = (1,1,1)
 *     Word *w = calloc(spende, sizeof(Word));
 *     ORVK_SPARMI.INTRAT = 1;
 *     ORVK_INITSP();                            // once per process
 *     ORVK_SPOPT2.METHOD = 5;                   // keep the factors
 *     ORVK_SPOPT2.IB = 1;                       // B at word 1
 *     ORVK_SPOPT2.IA = spende - nz + 1;         // the triplets at the end
 *     ORVK_SPOPT2.JVECT = ORVK_SPOPT2.IA - nz;
 *     ORVK_SPOPT2.IVECT = ORVK_SPOPT2.JVECT - nz;
 *     for (k = 0; k < nz; ++k) {
 *       w[ORVK_SPOPT2.IVECT - 1 + k].i = ri[k];
 *       w[ORVK_SPOPT2.JVECT - 1 + k].i = ci[k];
 *       w[ORVK_SPOPT2.IA - 1 + k].r = v[k];
 *     }
 *     for (k = 0; k < n; ++k) w[k].r = b[k];
 *     ORVK_CONTRL(&w[0].i, &w[0].r, &spende, &n, &nz, &ierr);
 *     // ierr 0: x(i) = w[ORVK_SPOPT2.X - 1 + i].r, i = 0..n-1
 *
 *     // Refactor: values doubled in the package's order, same positions.
 *     for (k = 0; k < nz; ++k) w[ORVK_SPOPT2.IA - 1 + k].r *= 2.0;
 *     for (k = 0; k < n; ++k) w[k].r = b[k];
 *     ORVK_SPOPT2.ORDOPT = 6;
 *     ORVK_CONTRL(&w[0].i, &w[0].r, &spende, &n, &nz, &ierr);  // x = 0.5
 *
 *     // Re-solve with the kept factors: a new right-hand side only.
 *     for (k = 0; k < n; ++k) w[k].r = 2.0 * b[k];
 *     ORVK_SPOPT2.METHOD = 6;
 *     ORVK_CONTRL(&w[0].i, &w[0].r, &spende, &n, &nz, &ierr);  // x = 1
 *     // METHOD = 5 (ORDOPT still 6) refactors again.
 *
 * Messages of the package go to MSGUNIT (word 10; 0 = silent): a blank
 * line, then lines that start with 6 blanks and end with the routine's
 * name in parentheses. */
#ifndef ORVIKA_SPARSELU_H
#define ORVIKA_SPARSELU_H

#include "orvika_types.h"

ORVK_BEGIN_DECLS

/* Return codes of ORVK_CONTRL (IERR): 0 solved, accurately; a warning 3-8
 * (a repair made, the repaired system solved accurately) or 9 (solved, but
 * not accurately); below 0 nothing solved.  "Accurately": the normwise
 * backward error of every solution is at most ORVK_SP_BERR_LIMIT (see
 * ORVK_SPOPT5). */
enum {
  ORVK_SP_SUCCESS = 0,
  ORVK_SP_WIDENED = 3,           /* a column index above N: rows added (N raised) */
  ORVK_SP_EMPTY_ROW_FIXED = 4,   /* an empty row given an entry (its B set to 0) */
  ORVK_SP_EMPTY_COL_FIXED = 5,   /* an empty column given a row */
  ORVK_SP_REPEATS_MERGED = 6,    /* repeated entries of a row summed (NZ lowered) */
  ORVK_SP_REPAIRED = 8,          /* a numerically singular step repaired */
  ORVK_SP_INACCURATE = 9,        /* no solution reached the backward-error limit: the best
                                    one returned, its backward error in ORVK_SPOPT5.BERR */
  ORVK_SP_DATA_FIRST = -1,       /* -1 .. -6: faults in the data */
  ORVK_SP_COL_LOW = -1,          /* a column (or triplet row) index below 1 (or above N) */
  ORVK_SP_ROW_COUNT = -2,        /* a row with a negative entry count, or N, NZ < 0, or
                                    N = 0 with NZ > 0 (or with NZ = 0 and empty arrays
                                    at one position: "ORDER N = 0 AND NZ = 0 ARE
                                    INCORRECT") */
  ORVK_SP_COL_HIGH = -3,         /* a column index above N (CHKMODE 1), or an empty reduced row */
  ORVK_SP_EMPTY_ROW = -4,        /* an empty row (CHKMODE 1), or one met by a method */
  ORVK_SP_EMPTY_COL = -5,        /* an empty column (CHKMODE 1) */
  ORVK_SP_REPEATED = -6,         /* a repeated column index in a row (CHKMODE 1) */
  ORVK_SP_DATA_LAST = -6,
  ORVK_SP_STRUCT_SINGULAR = -7,  /* structurally singular */
  ORVK_SP_NUM_SINGULAR = -8,     /* numerically singular, or a solution not finite */
  ORVK_SP_LOWMAX_SHORT = -9,     /* too little room for the kept L factor (METHOD 2, 5) */
  ORVK_SP_MAXA_SHORT = -10,      /* too little room for the matrix and its fill */
  ORVK_SP_FACTORS_UNUSABLE = -11, /* re-solve: no kept factors for this call */
  ORVK_SP_ORDERING_REFUSED = -12, /* the kept ordering does not fit the matrix */
  ORVK_SP_WORK_BELOW_MIN = -13,  /* SPENDE below the minimum (printed) */
  ORVK_SP_IB_NOT_ONE = -14,
  ORVK_SP_POSITIONS_BAD = -15,   /* caller positions out of order or overlapping */
  ORVK_SP_NO_PARTITION = -16,    /* no room for the partition at these positions */
  ORVK_SP_I4FAC_NOT_ONE = -17    /* ORVK_SPOPT2 word 11 not 1: start-up missing */
};

/* Real options: 3 words. */
typedef struct ORVK_SPOPT1_T {
  double PIVTL1; /*  1 first relative pivot tolerance (default 1e-4) */
  double PIVTL2; /*  2 second relative pivot tolerance (default 1e-4) */
  double SPCFAC; /*  3 factor on the minimum work-space size, max(1, SPCFAC) */
} ORVK_SPOPT1_T;

/* Integer options (words 1-12, set by ORVK_INITSP and the caller) and the
 * positions of the work-space partition (words 13-53: the caller sets 13-17,
 * 19, 20 before a full call, the package sets 13-53 on return); words 54-56
 * are spare.  Integer positions count IWORDs, real positions reals, both
 * from 1.  Defaults are ORVK_INITSP's. */
enum { ORVK_SPOPT2_WORDS = 56 };
typedef struct ORVK_SPOPT2_T {
  IWORD CHKMODE; /*  1 data checks: 1 fatal, 2 repair with messages, 3 repair silently (2) */
  IWORD INPFRM;  /*  2 input form: 1 triplets (IVECT, JVECT, IA), 2 rows (IRP, ICI, IA) (1) */
  IWORD ORDOPT;  /*  3 ordering: 1-4 spike orderings, 5 P4, 6 reuse the last ordering (2) */
  IWORD METHOD;  /*  4 factor-and-solve method (1): 1 row-wise; 2 as 1 keeping the
                       factors; 3 re-solve with 2's; 4 column-segment; 5 as 4 keeping
                       the factors; 6 re-solve with 5's; 7 row-ordered elimination */
  IWORD SCLOPT;  /*  5 1 = equilibrate before factoring (2: no) */
  IWORD RSTOPT;  /*  6 1 = save and restore matrix, ordering and right-hand sides (1) */
  IWORD IORNIN;  /*  7 1 = the caller supplies the row order at IORN (0) */
  IWORD CBSROW;  /*  8 row-count word of methods 4 and 5 (set to N for method 4) */
  IWORD RNKOPT;  /*  9 1 = method 7 marks rows with a small pivot (1) */
  IWORD MSGUNIT; /* 10 message unit; 0 = silent (0) */
  IWORD I4FAC;   /* 11 integer words per real word of the work space (must be 1) */
  IWORD SPARM3;  /* 12 copy of ORVK_SPARMI word 3 (read by no routine) */
  IWORD IB;      /* 13 real position of the right-hand sides B (must be 1) */
  IWORD IRP;     /* 14 integer position of the row pointers */
  IWORD IVECT;   /* 15 integer position of the triplet row numbers */
  IWORD JVECT;   /* 16 integer position of the triplet column numbers */
  IWORD IORN;    /* 17 integer position of the row order */
  IWORD W18;     /* 18 column of each step */
  IWORD ICI;     /* 19 integer position of the column indices */
  IWORD IA;      /* 20 real position of the values */
  IWORD X;       /* 21 real position of the solution */
  IWORD ROWSC;   /* 22 real position of the row scale factors */
  IWORD COLSC;   /* 23 real position of the column scale factors */
  IWORD W24, W25, W26, W27, W28, W29, W30, W31, W32, W33, W34, W35, W36, W37, W38, W39;
  IWORD W40;     /* 40 row-status flags */
  IWORD W41;     /* 41 column-status flags */
  IWORD W42, W43, W44, W45, W46, W47, W48, W49, W50, W51, W52;
  IWORD MAXA;    /* 53 room of ICI and IA in entries */
  IWORD SPARE[3]; /* 54-56 */
} ORVK_SPOPT2_T;

/* The entry count at the end of the last driver call that reached the end
 * (compared on a refactor with ORDOPT 6). */
typedef struct ORVK_SPOPT3_T {
  IWORD LASTNZ; /* 1 */
} ORVK_SPOPT3_T;

/* Right-hand-side capacity and count; both become 1 when NRHSMX is not 1
 * or 2 or NRHS is outside 1..NRHSMX (so 0, 0 at load acts as 1, 1). */
typedef struct ORVK_SPOPT4_T {
  IWORD NRHSMX; /* 1 columns B and X are laid out for (1 or 2) */
  IWORD NRHS;   /* 2 columns solved in this call (1..NRHSMX) */
} ORVK_SPOPT4_T;

/* The accuracy of the last call that returned a solution (IERR >= 0),
 * and the pivot tolerances of the elimination that made it.
 * BERR is the largest over its right-hand sides of the normwise backward
 * error
 *     ||b - A x||_inf / (||A||_inf ||x||_inf + ||b||_inf)
 * of the solution returned, measured against the matrix and right-hand
 * sides as the caller gave them (after the repairs of the data checks,
 * unscaled with SCLOPT = 1).  A success (0, 3-8) promises BERR <=
 * ORVK_SP_BERR_LIMIT; 9 says that neither iterative refinement with kept
 * factors nor a redone elimination at raised pivot tolerances reached it.
 * A call that returns IERR < 0 leaves BERR as it was.
 * What the promise does not cover: the measure is normwise, so it bounds
 * the residual of every row by BERR (||A|| ||x|| + ||b||), the largest
 * row's scale.  A row whose entries are far below the largest row's (a
 * row of 1e-14 next to rows of 1) may be satisfied to no digit while
 * BERR passes, and a component of x far below ||x|| may carry no correct
 * digit.  A caller whose rows are scaled that unevenly equilibrates them
 * (SCLOPT = 1 makes the package solve the equilibrated system, but the
 * measure stays against the caller's rows) or checks the rows it cares
 * about itself, row by row against that row's own magnitudes.
 * The limit: a backward-stable elimination leaves a backward error of a
 * modest multiple of the unit roundoff u = 1.1e-16.  Over the package's
 * test collection and generated process, grid and scaled random matrices
 * the first solution of an elimination at pivot tolerance 0.1 (growth at
 * most 10 a step) came out at 8e-13 (about 3600 u) at the worst and at
 * 8e-16 in the median.  Eliminations at lower tolerances spread from
 * rounding level to 1e-9 (0.01) and to 6e-2 (1e-4), the worst growth to
 * 0.37.  1e-12 (about 4500 u) passes the former without refinement and
 * sends every solution above it to refinement or a redone elimination. */
#define ORVK_SP_BERR_LIMIT 1e-12
/* PIVTL1 and PIVTL2 are the pivot tolerances (the meaning of words 1
 * and 2 of ORVK_SPOPT1) of the elimination whose factors made the
 * solution returned: the caller's (as brought into range) where the first
 * solution passed or refinement mended it (for factors kept for
 * re-solves, METHOD 5 and METHOD 2 with RSTOPT other than 1: only where no
 * raised tolerance gave a first solution that passes as it stands), the
 * raised pair where the elimination was redone, and with IERR 9 the pair
 * of the best solution.  So for kept factors a pair above the caller's
 * may also name factors chosen so that their re-solves need no
 * refinement, where the caller's own elimination could have been refined
 * to the limit.
 * For METHOD 7 (which eliminates at PIVTL2 alone) it is the pair its
 * elimination started from: the stronger tolerances it may retry at
 * within that elimination belong to the method.  A tolerance above
 * the caller's says that the caller's own tolerances could not give an
 * accurate solution of this matrix: a caller that factors a sequence of
 * like matrices (a Newton iteration) may adopt them so that each later
 * call factors once.  ORVK_SPOPT1 itself is never changed.  A re-solve
 * with kept factors (METHOD 3, 6) gives the pair of the elimination that
 * made those factors.  Both 0 at load. */
typedef struct ORVK_SPOPT5_T {
  double BERR;   /* 1 backward error of the last solution (0 at load) */
  double PIVTL1; /* 2 first pivot tolerance of the elimination of the solution */
  double PIVTL2; /* 3 second pivot tolerance of the elimination of the solution */
} ORVK_SPOPT5_T;

/* Set by the host, read by ORVK_INITSP (words 2 and 3). */
typedef struct ORVK_SPARMI_T {
  IWORD SPARM1; /* 1 not read */
  IWORD INTRAT; /* 2 integer words per real word (1) */
  IWORD SPARM3; /* 3 copied to ORVK_SPOPT2 word 12 */
} ORVK_SPARMI_T;

extern ORVK_API ORVK_SPOPT1_T ORVK_SPOPT1;
extern ORVK_API ORVK_SPOPT2_T ORVK_SPOPT2;
extern ORVK_API ORVK_SPOPT3_T ORVK_SPOPT3;
extern ORVK_API ORVK_SPOPT4_T ORVK_SPOPT4;
extern ORVK_API ORVK_SPOPT5_T ORVK_SPOPT5;
extern ORVK_API ORVK_SPARMI_T ORVK_SPARMI;

/* ORVK_INITSP stores the default options of ORVK_CONTRL:
 *   ORVK_SPOPT2 words 1-10 := CHKMODE 2, INPFRM 1, ORDOPT 2, METHOD 1,
 *   SCLOPT 2, RSTOPT 1, IORNIN 0, CBSROW 0, RNKOPT 1, MSGUNIT 0;
 *   word 11 (I4FAC) := ORVK_SPARMI word 2; word 12 := ORVK_SPARMI word 3;
 *   ORVK_SPOPT1 := PIVTL1 1e-4, PIVTL2 1e-4, SPCFAC 1.0.
 * Words 13-56 (the partition of the last call), ORVK_SPOPT3 and ORVK_SPOPT4
 * are not touched.  No arguments; may be called again to restore the
 * defaults.  Cost O(1). */
ORVK_API void ORVK_INITSP(void);

/* ORVK_CONTRL solves the sparse linear system A x = b (one or two
 * right-hand sides) in one caller work space: the triplets or rows of A are
 * checked and repaired, ordered to block lower-triangular form with spikes,
 * optionally equilibrated (D_r A D_c y = D_r b, x = D_c y), factored and
 * solved by the method chosen; a later call may reuse the ordering for new
 * values of the same pattern (ORDOPT 6) or solve new right-hand sides with
 * the factors kept by method 2 or 5 (METHOD 3 or 6).  Layout, refactor and
 * re-solve rules and a worked example: the head of this file.
 *
 * Arguments (by address):
 *   IW     in/out IWORD[SPENDE]  the work space seen as integers
 *   RW     in/out double[SPENDE] the same work space seen as reals (must be
 *                                the same array as IW, or null)
 *   SPENDE in     IWORD          length of the work space in 8-byte words
 *   N      in/out IWORD          order; raised when the matrix has more
 *                                columns than rows or needs an extra row
 *   NZ     in/out IWORD          entry count; changed by merged repeats and
 *                                added repair entries
 *   IERR   out    IWORD          ORVK_SP_... above: 0, a warning 3-8 (repair
 *                                made), 9 (solved, not accurately), or
 *                                below 0 (nothing solved).
 * Accuracy.  Every solution (each right-hand side, every METHOD, the
 * refactor with ORDOPT 6 and the re-solves 3 and 6) is checked against the
 * caller's system: its normwise backward error (ORVK_SPOPT5) must be at
 * most ORVK_SP_BERR_LIMIT.  A solution that passes at once is returned as
 * the method made it, and the check writes nothing into the work space
 * beyond the copies named below.  One that fails is mended: with kept
 * factors (METHOD 2, 3, 5, 6) by iterative refinement (residual, a
 * correction solved with the factors, at most 4 steps while the error
 * falls); then, on a factoring call, by the elimination redone at the
 * pivot tolerances 0.1, 0.5 and 1 (those above the caller's that could
 * change its pivots) until one passes, its factors being the ones kept.
 * Factors kept for re-solves (METHOD 5, METHOD 2 with RSTOPT other than
 * 1, and their refactors) are chosen for those re-solves (factors no
 * re-solve uses are taken as refinement mends them): factors whose first
 * solution passes only
 * after refinement would make every re-solve refine too (reading the
 * factors and the matrix twice), so such an elimination is redone at the
 * next raised tolerance, and the factors kept are those of the lowest
 * tolerance whose first solution passes as it stands; only where no
 * raised tolerance gives that are the factors of the lowest elimination
 * that passed after refinement made again and kept.  While a higher
 * tolerance remains, METHOD 1 (which cannot refine) and the eliminations
 * of kept factors stop as soon as a reduced row grows past 1e4 times the
 * matrix's largest entry (rounding of the order of 1.1e-16 times that
 * growth leaves a first solution above the limit) and go on with the
 * raised tolerances; for kept factors an elimination so stopped is run
 * whole and refined where no raised tolerance passes.  Where none
 * passes, the best
 * solution is made again (its factors kept) and returned with IERR 9 and
 * the message, on MSGUNIT > 0,
 *     "BACKWARD ERROR OF THE SOLUTION" e " ABOVE" limit "  (CONTRL)" /
 *     "NO REFINEMENT OR RAISED PIVOT TOLERANCE REACHED IT" /
 *     "THE BEST SOLUTION FOUND IS RETURNED, IERR =     9"
 * (e and the limit in E10.2 fields).  9 takes the place of a repair
 * warning 3-8 of the same call.  Where a redone elimination ran out of
 * room and none passed, the call ends instead with that elimination's
 * room code (-9 or -10) and its messages, as a first elimination that
 * runs out of room does: more room may give an accurate solution.  A
 * refactor with the kept ordering (ORDOPT 6) starts at the pivot
 * tolerances the kept ordering's solution was accepted at (ORVK_SPOPT5)
 * where they are above the caller's.  ORVK_SPOPT1 is left as the caller set it
 * (the raised tolerances serve the one call; the pair that made the
 * solution is left in ORVK_SPOPT5).  Where the check reads the
 * caller's system: METHOD 1 and 2 copy the matrix, the ordering and B
 * (W44-W49) before factoring whatever RSTOPT (with RSTOPT other than 1
 * they are not restored, and the matrix copy serves the re-solves of the
 * kept factors); the other methods leave the matrix in place (scaled with
 * SCLOPT = 1, read back through ROWSC and COLSC, or from W48).  A re-solve
 * copies B to W44 (METHOD 3; METHOD 6 with RSTOPT = 1 and SCLOPT = 1) or
 * to W35-W36 (METHOD 6 otherwise) before solving.  Cost: one pass over
 * the matrix per right-hand side, O(NZ), where the solution passes.
 * Options in ORVK_SPOPT1, ORVK_SPOPT2 (words 1-11, positions 13-20) and
 * ORVK_SPOPT4; the partition is left in ORVK_SPOPT2 words 13-53 (the
 * solution at word 21), the final entry count in ORVK_SPOPT3.
 * Work space: IW/RW itself, partitioned on every full call; METHOD 1
 * and 2 reserve room for the copies (NZ + (3N + NZ + 3) + Z + 6 words)
 * whatever RSTOPT, so MAXA is that much smaller with RSTOPT other than 1
 * than the copies alone would make it.  The least
 * SPENDE (I4FAC = 1, integer divisions) is
 *     base = 9 (N + NZ/4 + N + 5N/8 + NZ/2) + 90,
 *     METHOD 2 adds 9 (NZ/2 + N + NZ/2)/8 + 9 (NZ + N + NZ)/8,
 *     METHOD 5 adds 9 (NZ + NZ + 2N)/8,
 * times max(1, SPCFAC); below it -13, with the least value printed.  The
 * factors need room for their fill besides (MAXA >= NZ + fill, -10; the
 * kept L factor of methods 2 and 5 MAXA/2, -9).  Each entry of MAXA costs
 * w words of SPENDE: w = 2 (METHOD 1, 4, 7), 3 (METHOD 2), 4 (METHOD 5).
 * An estimate for a first call, with least the least SPENDE above:
 *     SPENDE = least + w (NZ + F),
 * F the fill:  F = f NZ for process Jacobians (flowsheets) and general
 * sparse matrices, f = 3 (METHOD 1, 4, 7), 25 (METHOD 2), 8 (METHOD 5);
 * F = 2.5 N^1.5 for 2-D grid and PDE matrices (5-point stencils, 2-D
 * reaction-diffusion); take the larger of the two when unsure.  Measured
 * with the default options (ordering 2; 4 with METHOD 5): the fill at
 * METHOD 1 was 0.4-1.9 NZ on flowsheets and the collection matrices of the
 * tests, 0.6-1.0 N^1.5 on 5-point grids and rdb1250l (a 3,025-equation
 * grid solved in 392,463 words; the estimate gives 1,033,837 for it), at
 * METHOD 2 up to 22 NZ and 2.0 N^1.5, at METHOD 5 up to 6 NZ and 2.0
 * N^1.5.  A call that runs out of room (-10, or -9 where the L factor
 * lacks room) names on MSGUNIT the row it reached and the least SPENDE
 * that carries the elimination past that row,
 *     "ROW i OF n REACHED: SPENDE SHOULD BE AT LEAST m"
 * (m in a field of 10), before "PROGRAM EXECUTION TERMINATED  (stage)"; a
 * retry at no less than m (doubling is the safe step) goes further.
 * Refactor and re-solve calls make no size checks.
 * Messages on MSGUNIT (> 0): the failing stage's own lines, then
 * "PROGRAM EXECUTION TERMINATED  (stage)"; e.g. -13: "SPENDE = n IS TOO
 * SMALL" / "SPENDE SHOULD BE AT LEAST m".
 * Cost: O(N + NZ) outside the ordering and the factorisation; the
 * factorisation costs O(fill) per row eliminated.
 * Method: maximum transversal (I. S. Duff, ACM TOMS 7 (1981) 315-330) and
 * strong components (R. E. Tarjan, SIAM J. Comput. 1 (1972) 146-160) for
 * the block form; spikes placed after the preassigned pivot procedures of
 * E. Hellerman and D. C. Rarick (Math. Programming 1 (1971) 195-216; P4,
 * Plenum (1972) 67-76); equilibration after A. R. Curtis and J. K. Reid,
 * J. Inst. Maths Applics 10 (1972) 118-124. */
ORVK_API void ORVK_CONTRL(IWORD* IW, double* RW, const IWORD* SPENDE, IWORD* N, IWORD* NZ, IWORD* IERR);

ORVK_END_DECLS

#endif
