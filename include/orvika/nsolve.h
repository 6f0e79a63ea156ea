/* ORVIKA - sparse nonlinear equation solver.
 *
 * ORVK_NSOLVE and ORVK_NSOLVE2 solve F(X) = 0 (N equations, N variables,
 * simple bounds, a step limit per variable) by a scaled Newton method with a
 * sparse (coordinate) or dense Jacobian, driven by reverse communication:
 * the routine returns a request code in ICODE, the caller evaluates what it
 * asks for and calls again with every other argument unchanged.  The codes
 * are named below (ORVK_NSOLVE_...).
 *
 * Start-up (sparse storage, ISTOR = 1).  The Newton step is solved by the
 * sparse LU package (orvika/sparselu.h), whose option words are all 0 at
 * load.  Once per process, before the first run:
 *     ORVK_SPARMI.INTRAT = 1;   integer words per real word (IWORD = 8 bytes)
 *     ORVK_INITSP();            the package's defaults; ORVK_SPOPT2 word 11
 *                               (I4FAC) := ORVK_SPARMI word 2
 * Without it I4FAC is 0 and every sparse run ends at its start call with
 * ORVK_NSOLVE_NO_STORAGE (-6), however long LWORK is; at IPRINT >= 5 the
 * message says so ("SPARSE LU PACKAGE NOT SET UP: ...").  The dense
 * storage (ISTOR = 2) needs no start-up.  The host services it uses
 * (orvika/host.h: RTINY, the largest-entry lists of the prints, the
 * terminal history of ITERM = 1) come from the host, or from the stand-in
 * liborvika_host.
 *
 * A run, in outline (sparse storage, the Jacobian by the caller):
 *     icode = ORVK_NSOLVE_START;
 *     for (;;) {
 *       ORVK_NSOLVE(..., &icode);
 *       if (icode >= ORVK_NSOLVE_REQ_RESIDUALS && icode <= ORVK_NSOLVE_REQ_SEARCH)
 *         residuals(X, F);                           F := F(X)
 *       else if (icode == ORVK_NSOLVE_REQ_FIRST_JACOBIAN ||
 *                (icode == ORVK_NSOLVE_REQ_JACOBIAN && JUPDT == 1))
 *         jacobian(X, BJ);                           BJ(k) := dF(IRN(k))/dX(ICN(k))
 *       else if (icode <= 0) break;                  final code
 *     }
 * Options equal to IMISS (integers) or at or above RMISS (reals) take their
 * defaults; a caller may pass every option so.  A zero-filled record is not
 * a record of defaults: an option left 0 is a value, and TOL, DIVBND,
 * TRFAC or MAXDIV at 0 refuse the start (-4, below).
 *
 * The state of a run lives in the blocks below (one run at a time per
 * process); ORVK_NSLSAV copies it out and back.  Words are numbered from 1.
 *
 * Contract with the caller, beyond the request protocol:
 *
 * - A negative ICODE on entry returns at once.  ICODE is the only argument
 *   read; no other argument is read or written, so the others may be unset
 *   or null.
 * - Save and restore: a run may be copied out with ORVK_NSLSAV (MODE 1) and
 *   continued after a copy back only when the routine has just returned
 *   request 2, 6 or 7.  At requests 3, 4 and 5 a trial is under way whose
 *   state is partly in the dogleg block ORVK_DGLG1 and in the routine's own
 *   saved words (line-search work), which the copy leaves out.  The caller's
 *   arrays of the run (X, F, BJ, RSCALE, CSCALE, BWORK, WORK, RWORK/IWORK,
 *   XBEST, HMERIT) must be those of that run when it continues.  With
 *   IREUSE not 0 the next factorisation reuses the pivot ordering kept for
 *   this work space by the sparse LU package, which knows the work space by
 *   its address; when the package refuses it (another problem has used the
 *   work space since, the work space now lies at another address, as after
 *   a copy of RWORK/IWORK into new storage, or the package was last called,
 *   in any work space, with another entry count: that count is global and
 *   ORVK_NSLSAV does not save it), the routine makes a fresh
 *   analysis by itself; its pivot order may differ, and with it the last
 *   bits of X against a run that was not interrupted.
 * - A Jacobian whose order the sparse LU package changed while repairing
 *   it (its data checks add or drop a row) leaves no square system: the run
 *   ends with -7, structurally singular, as for a structurally singular
 *   matrix.  Other codes of the package that map to no final code end the
 *   run with -6 (work-space positions or ratio) or -4.
 * - Bad input is answered, never trapped:
 *   - a start call with N = 0 ends at once with ICODE = 0 (converged) and
 *     ITER = ITER0, RMSERR = 0; N < 0, NZ < 0 or an entry outside 1..N end
 *     it with -4; work space too short for the layout with -6;
 *   - a real option that is not a number counts as missing and takes its
 *     default, like one at or above RMISS;
 *   - IRSCL or ICSCL outside 0..3 is reset to 0 (no scaling);
 *   - the default of MAXBND and MAXDIV is MAXIT / 3 but at least 1, so that a
 *     small MAXIT does not end every run at its first pass;
 *   - options that no run can mean are refused at the start call, after
 *     the defaults and before any residual is asked for: TOL <= 0,
 *     DIVBND <= 0, STPTOL < 0, TRFAC <= 0, MAXIT < 0, MAXBND < 0,
 *     MAXDIV < 1, ITER0 < 0 end it with -4, ITER = 0, RMSERR = 0 (a run
 *     from them would report a divergence or a limit that did not
 *     happen).  This is what becomes of options left 0 with a real marker
 *     RMISS, and of an integer record filled with another marker than
 *     IMISS (IMISS = 0 with options at -999999: MAXIT is named).  At
 *     IPRINT >= 5 the lines after the message name the first such option
 *     in the order of the list, its value and range, and the markers, e.g.
 *       "  MAXIT = -999999 IS OUT OF RANGE: MAXIT >= 0 (DEFAULT 10)."
 *       "  OPTIONS EQUAL TO IMISS = 0 OR AT OR ABOVE RMISS =  1.000000E+35
 *        TAKE THEIR DEFAULTS." (one line);
 *   - residuals that are not finite at a point the run takes (the start
 *     point, or the best point restored before a failure) count as scaled
 *     residuals of magnitude 1e15 (NaN as +1e15), so RMSERR and RMS0 read
 *     about 1e15/sqrt(N); from IPRINT >= 1 the run says so on IOUT:
 *       "  NSOLVE: 1 OF 2 RESIDUALS NOT FINITE AT X, THE FIRST F(2) =
 *        NaN." (one line, the value in 13 columns), then
 *       "  EACH IS TAKEN AS A SCALED RESIDUAL OF MAGNITUDE 1E15 (NaN AS
 *        +1E15)." (one line);
 *   - ORVK_NSOLVE2: MHIST is limited to 20 and below 2 becomes 1; RELAX is
 *     limited to [1, 1e4]; both are written back at every start call;
 *   - a trial point whose residuals are not all finite numbers is never
 *     accepted: a full step falls back to the globalised step; a dogleg
 *     trial is rejected and the radius cut to half its step's length (when
 *     the fifth trial of a base is such a point, the base point stands); a
 *     search trial is rejected, and a search that ends without an
 *     acceptable point goes back to its base and to the dogleg;
 *   - a Newton step that is not finite (a Jacobian with entries that are not
 *     finite) ends the run with -5; with dense storage a Jacobian entry that
 *     is not finite ends it with -5 before the step is formed.
 * - Scale factors given by the caller (mode 3 on either side) are used as
 *   given, only brought into [1e-35, 1e35] (one that is not a number becomes
 *   1); with the other side in mode 2 that side is fitted to them.
 * - ORVK_NSOLVE2's non-monotone reference merit uses only the merit values
 *   stored in HMERIT during the current run; what HMERIT holds at the start
 *   call takes no part.
 */
#ifndef ORVIKA_NSOLVE_H
#define ORVIKA_NSOLVE_H

#include "kernels_sparse.h" /* ORVK_RESID, the residual of a sparse solve */
#include "orvika_types.h"

ORVK_BEGIN_DECLS

/* ICODE of ORVK_NSOLVE and ORVK_NSOLVE2.  On entry: 0, 1 or 8 and above
 * starts a run; 2-7 answers the request of that number; below 0 returns at
 * once.  On return: a request (2-7) or a final code (0 and below). */
enum {
  ORVK_NSOLVE_START = 0,              /* (entry) start a run */
  ORVK_NSOLVE_REQ_RESIDUALS = 2,      /* F := F(X): start of a run, or X set to the best point */
  ORVK_NSOLVE_REQ_FULL_STEP = 3,      /* F := F(X), X a full bounded Newton step */
  ORVK_NSOLVE_REQ_DOGLEG = 4,         /* F := F(X), X a dogleg trial */
  ORVK_NSOLVE_REQ_SEARCH = 5,         /* F := F(X), X a line-search (NSOLVE2: relaxation) trial */
  ORVK_NSOLVE_REQ_FIRST_JACOBIAN = 6, /* BJ := Jacobian at X, first of the run */
  ORVK_NSOLVE_REQ_JACOBIAN = 7,       /* BJ := Jacobian at X (JUPDT = 2: leave BJ alone) */
  ORVK_NSOLVE_CONVERGED = 0,          /* scaled RMS residual (and step measure) within TOL */
  ORVK_NSOLVE_MAX_ITERATIONS = -1,    /* MAXIT iterations without convergence */
  ORVK_NSOLVE_DIVERGED = -2,          /* RMSERR above DIVBND, or MAXDIV passes without decrease */
  ORVK_NSOLVE_ON_BOUNDS = -3,         /* variables held on their bounds for MAXBND iterations */
  ORVK_NSOLVE_BAD_STRUCTURE = -4,     /* improper Jacobian structure (or N, NZ, IRN/ICN bad,
                                         RMISS not above 0, or an option out of range) */
  ORVK_NSOLVE_NUM_SINGULAR = -5,      /* numerically singular Jacobian, or a step not finite */
  ORVK_NSOLVE_NO_STORAGE = -6,        /* work space too short, or the sparse LU start-up missing */
  ORVK_NSOLVE_STRUCT_SINGULAR = -7    /* structurally singular Jacobian */
};

/* State of the sparse Newton solvers: 20 words, IWORD except the LWORDs
 * 15 and 19. */
typedef struct ORVK_NSOLV1_T {
  IWORD TRIAL;  /*  1 1 once a trial step has been set up */
  IWORD RESTOR; /*  2 1 after the best point was restored before a failure */
  IWORD IFS;    /*  3 position of FS in WORK (6N+1) */
  IWORD IREJ;   /*  4 rejection flag of the dogleg routine */
  IWORD GLOBAL; /*  5 1 when the last trial was a dogleg or search step */
  IWORD IFSOLD; /*  6 position of the previous FS in BWORK (N+1) */
  IWORD IMASK;  /*  7 position of the Broyden duplicate mask in BWORK (2N+1) */
  IWORD IFSAV;  /*  8 position of the saved F and the dogleg work in WORK (N+1) */
  IWORD LSACT;  /*  9 NSOLVE: line search in force; NSOLVE2: count of cut steps */
  IWORD NBND;   /* 10 consecutive iterations with a bound-crossing step */
  IWORD NDIV;   /* 11 consecutive iterations without decrease */
  IWORD SPARE;  /* 12 set to 0 at the start */
  IWORD IXS;    /* 13 position of XS in WORK (5N+1) */
  IWORD IPT;    /* 14 NSOLVE: line-search state; NSOLVE2: merit values stored */
  LWORD BRFRST; /* 15 first Broyden update pending */
  IWORD NLIST;  /* 16 entries in ILIST */
  IWORD ICOUNT; /* 17 steps tried from the current dogleg base */
  IWORD NSRCH;  /* 18 trial count of the current search */
  LWORD FIRSTJ; /* 19 first Jacobian request pending */
  IWORD ITERM1; /* 20 ITER0 - 1 */
} ORVK_NSOLV1_T;

/* Real state of the sparse Newton solvers: 12 words. */
typedef struct ORVK_NSOLV2_T {
  double DELTA;  /*  1 trust radius */
  double DELMAX; /*  2 cap of the trust radius (10 x its first value) */
  double STEP;   /*  3 step factor of the current trial */
  double RMSBST; /*  4 best RMS residual so far */
  double RMSOLD; /*  5 RMS residual of the previous pass (NSOLVE2: reference merit) */
  double STPMSR; /*  6 step measure of the last accepted step */
  double RMSBAS; /*  7 RMS residual at the base of the search */
  double RMSTGT; /*  8 acceptance target of the search */
  double STEP0;  /*  9 first step of the line search (1.0) */
  double SMAX;   /* 10 NSOLVE: largest search step (2.0); NSOLVE2: reference merit */
  double STOL;   /* 11 tolerance of the line search (0.1) */
  double SQRTN;  /* 12 sqrt(N) */
} ORVK_NSOLV2_T;

/* Dense-storage positions in RWORK of the sparse Newton solvers. */
typedef struct ORVK_NWOPT1_T {
  IWORD IDLOW; /* 1 lower step bounds (4N+1) */
  IWORD IDUPP; /* 2 upper step bounds (5N+1) */
  IWORD IW1;   /* 3 N x N work (6N+N*N+1) */
  IWORD IW2;   /* 4 N work (6N+2N*N+1) */
  IWORD IW3;   /* 5 N integer work (7N+2N*N+1) */
  IWORD IW4;   /* 6 3N work (8N+2N*N+1) */
} ORVK_NWOPT1_T;

/* State shared by the dogleg routines: 5 reals. */
typedef struct ORVK_DGLG1_T {
  double FF0;    /* 1 F.F at the base point */
  double FF1;    /* 2 F.F at the trial point */
  double GNORM;  /* 3 2-norm of the gradient g = J'F */
  double DXNORM; /* 4 2-norm of the Newton step */
  double CAUCHY; /* 5 Cauchy step length |g|^3 / |J g|^2 */
} ORVK_DGLG1_T;

extern ORVK_API ORVK_NSOLV1_T ORVK_NSOLV1;
extern ORVK_API ORVK_NSOLV2_T ORVK_NSOLV2;
extern ORVK_API ORVK_NWOPT1_T ORVK_NWOPT1;
extern ORVK_API ORVK_DGLG1_T ORVK_DGLG1;

/* ORVK_NSOLVE: solves F(X) = 0, N equations in N variables,
 * XLB <= X <= XUB, by a scaled Newton method with a sparse (ISTOR = 1,
 * coordinate IRN/ICN/BJ) or dense (ISTOR = 2, BJ N x N column-major)
 * Jacobian, globalised by a dogleg trust region (Powell) or a line search,
 * by reverse communication (ICODE, named above).
 * Arguments (all by address; IWORD integers, reals 64-bit):
 *   N                 in      number of equations and variables.
 *   NZ                in/out  Jacobian entries (ISTOR = 2: set to N*N at every call).
 *   NEQ, NVAR, ISPARE in      structured equations / variables (scaling mode 1).
 *   X                 in/out  (N) start point; every trial and restored point.
 *   XUB, XLB, DXUB    in      (N) upper and lower bounds, largest change per step.
 *   XBEST             out     (N) best point: X at the start, then at each
 *                             Jacobian pass the point X when its RMS
 *                             residual is the smallest so far; at a
 *                             converged end (ICODE = 0) the converged point
 *                             X itself.  After another final code it is
 *                             the point of smallest RMS residual among
 *                             those of the Jacobian passes.
 *   F                 in/out  (N) residuals at X, written by the caller at requests 2-5.
 *   IRN, ICN          in      (NZ) row and column numbers of the entries (ISTOR = 1).
 *   BJ                in/out  (NZ) Jacobian values, written at requests 6 and 7.
 *   IRNUM             in      (N) row numbering for the sparse LU package
 *                             (ORVK_SPOPT2 word 7 = 1).
 *   EQMAP, VARMAP, TERMPTR, FACPTR, FACVAR, FACEXP  in  equation term
 *                             structure (scaling mode 1).
 *   RSCALE, CSCALE    in/out  (N) row and column scale factors; modes:
 *                             0 none, 1 structural, 2 logarithmic least
 *                             squares from the first Jacobian, 3 the caller's.
 *   BWORK             work    2N + NZ reals (JUPDT = 2).
 *   WORK              work    7N reals.
 *   ILIST             out     (N) bound list and largest-entry positions.
 *   RWORK, IWORK      work    the same LWORK words seen as reals and as
 *                             integers (pass one array twice).
 *   TOL, DIVBND, STPTOL, TRFAC  in/out  tolerance on the scaled RMS
 *                             residual, divergence bound, step tolerance,
 *                             first trust radius factor (defaults 1e-6, 1e15,
 *                             0.01, 0.1).
 *   RMSERR, RMS0      out     scaled RMS residual now and at iteration 0.
 *   RMISS             in      real missing marker.
 *   LWORK             in      length of RWORK/IWORK in words.
 *   MAXIT, MAXBND, MAXDIV  in/out  limits (defaults 10, max(1, MAXIT/3) twice).
 *   ITER              out     iteration count; ITER0 in/out its start (default 0).
 *   NLEAD             in/out  full steps only from ITER >= NLEAD (default 2;
 *                             ORVK_NSOLVE2 0).
 *   LSRCH             in/out  0 dogleg, else line search (ORVK_NSOLVE2: default 1).
 *   IREUSE            in/out  not 0: reuse the previous pivot ordering; the
 *                             routine sets 1 after each solve, 0 to force a
 *                             fresh analysis (default 0).
 *   ISTPTS            in/out  0: the step measure takes no part in the test
 *                             (default 1).
 *   IDUPCK            in      repeated positions take part once in the
 *                             Broyden update (lowest bit set).
 *   IPRINT            in      print level (1 residuals not finite at the
 *                             start or a restored point, 5 history and
 *                             failure messages, 6 vectors, 9 Jacobian, 10
 *                             dumps); below 5 the solver prints nothing
 *                             else, except that at IPRINT 4 ORVK_NSOLVE2
 *                             ending with -3 prints the block of variables
 *                             held on their bounds (the sparse
 *                             LU package prints on its own MSGUNIT,
 *                             ORVK_SPOPT2 word 10).
 *   JUPDT             in/out  1 fresh Jacobian values, 2 sparse Broyden update
 *                             (default 1).
 *   IRSCL, ICSCL      in/out  row / column scaling mode 0-3 (default 0).
 *   ISTOR             in      1 sparse, else dense.
 *   IMISS             in      integer missing marker.
 *   IOUT              in/out  print unit (default 6), written as given
 *                             (<orvika/units.h>): 0 is standard error, a
 *                             unit nobody connected (a negative one among
 *                             them) standard output; what is printed
 *                             is set by IPRINT alone.
 *   ITERM             in      1: iteration history on the host terminal.
 *   ICODE             in/out  request or final code (ORVK_NSOLVE_...).
 * An integer option equal to IMISS, or a real option at or above RMISS (or
 * not a number), takes its default at a start call, written back.  RMISS
 * must be above 0 (a huge value such as 1e35): a start call with RMISS at
 * or below 0 (an argument left 0), which would turn every real option
 * into its default, ends at once with -4 and changes no real option; at
 * IPRINT >= 5 it prints "RMISS MUST BE ABOVE 0: IT MARKS THE REAL OPTIONS
 * NOT GIVEN." in place of the structure line.  IMISS is compared for
 * equality: choose a value no option takes (0 is not: it is a valid
 * LSRCH, NLEAD, ITER0, IREUSE or scaling mode).
 * Work space RWORK/IWORK.  Dense: LWORK >= 11N + 2N^2.  Sparse: the routine
 * places the right-hand side at word 1, the row numbering at IVECT - 2N,
 * the row and column numbers at IVECT = LWORK/4 and IVECT + NZ, the values
 * in the last NZ words, and the sparse LU package lays out its partition
 * in the rest; so LWORK >= max(12N + 4, 4NZ - 1) and at least the
 * package's minimum 9 (N + NZ/4 + N + 5N/8 + NZ/2) + 90 (integer
 * divisions; more with METHOD 2 or 5, times SPCFAC above 1, see
 * orvika/sparselu.h), plus room for the fill of the factors: a few times
 * that minimum for process Jacobians.  A shorter LWORK ends the run with
 * -6; at IPRINT >= 5 the line after the message gives the least LWORK, or
 * says that the factors lacked room (the package's IERR -9, -10 or -16).
 * Sparse LU options.  At a start call with IREUSE = 0 the routine sets
 * ORVK_SPOPT2 words 1-10 that equal IMISS to 2, 1, 2, 1, 2, 1, 1, N, 1, IOUT
 * (words left as ORVK_INITSP set them stay: row numbering off, silent) and
 * ORVK_SPOPT1 words at or above RMISS to 1e-4, 1e-4, 1.0; it writes the
 * positions (words 13, 15-17, 20) itself and ORVK_SPOPT2 word 3 before
 * every factorisation (6 with IREUSE, else 2).  Pivot tolerances raised
 * after a poor residual check stay raised.
 * Cost per iteration: one sparse LU factorisation (dense: the bounded QP
 * step, O(N^3)) and a few passes over the entries. */
ORVK_API void ORVK_NSOLVE(const IWORD *N, IWORD *NZ, const IWORD *NEQ, const IWORD *NVAR,
                          const IWORD *ISPARE, double *X, const double *XUB, const double *XLB,
                          const double *DXUB, double *XBEST, double *F, const IWORD *IRN,
                          const IWORD *ICN, double *BJ, const IWORD *IRNUM, const IWORD *EQMAP,
                          const IWORD *VARMAP, const IWORD *TERMPTR, const IWORD *FACPTR,
                          const IWORD *FACVAR, const double *FACEXP, double *RSCALE,
                          double *CSCALE, double *BWORK, double *WORK, IWORD *ILIST,
                          double *RWORK, IWORD *IWORK, double *TOL, double *DIVBND,
                          double *STPTOL, double *TRFAC, double *RMSERR, double *RMS0,
                          const double *RMISS, const IWORD *LWORK, IWORD *MAXIT, IWORD *MAXBND,
                          IWORD *MAXDIV, IWORD *ITER, IWORD *ITER0, IWORD *NLEAD, IWORD *LSRCH,
                          IWORD *IREUSE, IWORD *ISTPTS, const IWORD *IDUPCK, const IWORD *IPRINT,
                          IWORD *JUPDT, IWORD *IRSCL, IWORD *ICSCL, const IWORD *ISTOR,
                          const IWORD *IMISS, IWORD *IOUT, const IWORD *ITERM, IWORD *ICODE);

/* ORVK_NSOLVE2: ORVK_NSOLVE with a non-monotone relaxation search
 * (reference merit the largest of the last MHIST relaxed RMS values), a
 * smooth approach to the bounds and a run end with -3 when the box cuts the
 * step to below 1e-5 of its length in four consecutive passes.  Arguments
 * 1-55 as ORVK_NSOLVE (defaults LSRCH 1, NLEAD 0), and
 *   MHIST   in/out  merit history length M: default 6, at most 20, below 2 becomes 1.
 *   RELAX   in/out  relaxation factor: default 20, limited to [1, 1e4].
 *   HMERIT  in/out  (M) merit history, newest first; only the values stored
 *                   during this run take part in the reference.
 * Codes, start-up, work space and cost as ORVK_NSOLVE. */
ORVK_API void ORVK_NSOLVE2(const IWORD *N, IWORD *NZ, const IWORD *NEQ, const IWORD *NVAR,
                           const IWORD *ISPARE, double *X, const double *XUB, const double *XLB,
                           const double *DXUB, double *XBEST, double *F, const IWORD *IRN,
                           const IWORD *ICN, double *BJ, const IWORD *IRNUM, const IWORD *EQMAP,
                           const IWORD *VARMAP, const IWORD *TERMPTR, const IWORD *FACPTR,
                           const IWORD *FACVAR, const double *FACEXP, double *RSCALE,
                           double *CSCALE, double *BWORK, double *WORK, IWORD *ILIST,
                           double *RWORK, IWORD *IWORK, double *TOL, double *DIVBND,
                           double *STPTOL, double *TRFAC, double *RMSERR, double *RMS0,
                           const double *RMISS, const IWORD *LWORK, IWORD *MAXIT,
                           IWORD *MAXBND, IWORD *MAXDIV, IWORD *ITER, IWORD *ITER0,
                           IWORD *NLEAD, IWORD *LSRCH, IWORD *IREUSE, IWORD *ISTPTS,
                           const IWORD *IDUPCK, const IWORD *IPRINT, IWORD *JUPDT, IWORD *IRSCL,
                           IWORD *ICSCL, const IWORD *ISTOR, const IWORD *IMISS, IWORD *IOUT,
                           const IWORD *ITERM, IWORD *ICODE, IWORD *MHIST, double *RELAX,
                           double *HMERIT);

/* MODE of ORVK_NSLSAV. */
enum { ORVK_NSLSAV_SAVE = 1, ORVK_NSLSAV_RESTORE = 2 /* any MODE but 1 */ };

/* ORVK_NSLSAV: copies the state of ORVK_NSOLVE / ORVK_NSOLVE2 and the sparse
 * LU options they set out to the arrays (MODE = 1) or back (any other MODE).
 *   I1    in/out  IWORD (18)  ORVK_NSOLV1 words 1-14, 16, 17, 18, 20.
 *   I2    in/out  LWORD (2)   ORVK_NSOLV1 words 15 and 19.
 *   R     in/out  real (12)   ORVK_NSOLV2 words 1-12.
 *   S1    in/out  real (3)    ORVK_SPOPT1 words 1-3.
 *   S2    in/out  IWORD (53)  ORVK_SPOPT2 words 1-53.
 *   W     in/out  IWORD (6)   ORVK_NWOPT1 words 1-6.
 *   MODE  in      IWORD       ORVK_NSLSAV_SAVE, else restore.
 * ORVK_DGLG1, the line-search work and the package's kept ordering are not
 * part of the copy (see the contract above).  Cost: 114 word copies. */
ORVK_API void ORVK_NSLSAV(IWORD *I1, LWORD *I2, double *R, double *S1, IWORD *S2, IWORD *W,
                          const IWORD *MODE);

/* MODE and IFLAG of the dogleg routines. */
enum {
  ORVK_DOGLEG_NEW_BASE = 1,  /* MODE: new base point (any MODE but 2 and 3) */
  ORVK_DOGLEG_JUDGE = 2,     /* MODE: judge the trial point */
  ORVK_DOGLEG_NEW_STEP = 3,  /* MODE: new step for the same base, current radius */
  ORVK_DOGLEG_ACCEPTED = 0,  /* IFLAG: trial kept (or a step computed) */
  ORVK_DOGLEG_REJECTED = 1,  /* IFLAG: trial rejected, base point restored */
  ORVK_DOGLEG_TOO_LARGE = -1 /* IFLAG: ORVK_DOGLEG with N > 32767, nothing done */
};

/* ORVK_DOGLG2: dogleg trust-region step for F(X) = 0 with a coordinate
 * Jacobian (Powell, "A hybrid method for nonlinear equations", 1970).
 *   N       in      IWORD        order.
 *   NZ      in      IWORD        number of entries.
 *   X       in/out  real (N)     point; MODE 2 restores the base point on rejection.
 *   DXN     in      real (N)     Newton step at the base point (MODE 1, 3).
 *   DX      out/in  real (N)     step chosen (MODE 1, 3); the step to judge (MODE 2).
 *   F       in/out  real (N)     residuals at X; restored with X.
 *   IROW    in      IWORD (NZ)   row numbers (entries outside 1..N take no part).
 *   JCOL    in      IWORD (NZ)   column numbers.
 *   A       in      real (NZ)    values; repeated positions add up.
 *   W       work    real (4N)    t g, g = J'F, base X, base F; kept between calls.
 *   DELTA   in/out  real         trust radius: read by MODE 1 and 3, set by MODE 2.
 *   ICOUNT  in/out  IWORD        steps computed for the base point (MODE 1 sets 1,
 *                                MODE 3 adds 1, held at the largest IWORD).
 *   MODE    in      IWORD        ORVK_DOGLEG_JUDGE, ORVK_DOGLEG_NEW_STEP, any
 *                                other value: new base point.
 *   IFLAG   out     IWORD        ORVK_DOGLEG_REJECTED: F.F above 2.25 times the
 *                                base value, or not a number, and the base
 *                                restored; ORVK_DOGLEG_ACCEPTED otherwise.
 * Protocol: MODE 1 at a new base point; MODE 2 after the trial X + DX has
 * been evaluated (DX, A, W and ORVK_DGLG1 unchanged); MODE 3 only after
 * MODE 1 or after a MODE 2 that returned ORVK_DOGLEG_REJECTED: a MODE 2
 * that keeps its trial point overwrites g in W(N+1..2N).
 * State in ORVK_DGLG1.  A zero gradient gives the Cauchy length 0; a vanishing
 * denominator of the interpolation factor gives factor 0.
 * Cost: MODE 1 two passes over the entries, MODE 2 at most one, MODE 3 O(N). */
ORVK_API void ORVK_DOGLG2(const IWORD *N, const IWORD *NZ, double *X, const double *DXN,
                          double *DX, double *F, const IWORD *IROW, const IWORD *JCOL,
                          const double *A, double *W, double *DELTA, IWORD *ICOUNT,
                          const IWORD *MODE, IWORD *IFLAG);

/* ORVK_DOGLEG: as ORVK_DOGLG2 with 16-bit row and column numbers (IDX16).
 * Such indices address at most 32767 rows and columns: with N > 32767 the
 * routine computes nothing and returns IFLAG = ORVK_DOGLEG_TOO_LARGE.
 *   IROW, JCOL  in  IDX16 (NZ)  row and column numbers of the entries of A;
 *   every other argument as in ORVK_DOGLG2.
 * Cost: as ORVK_DOGLG2, O(NZ) per product with the Jacobian. */
ORVK_API void ORVK_DOGLEG(const IWORD *N, const IWORD *NZ, double *X, const double *DXN,
                          double *DX, double *F, const IDX16 *IROW, const IDX16 *JCOL,
                          const double *A, double *W, double *DELTA, IWORD *ICOUNT,
                          const IWORD *MODE, IWORD *IFLAG);

/* ORVK_DOGLG1: as ORVK_DOGLG2 with the dense N x N Jacobian A, column-major
 * (entry (i, j) at A(i + N(j-1))); NZ is not read.
 *   A  in  real (N*N)  the Jacobian; every other argument as in ORVK_DOGLG2.
 * Cost: MODE 1 2N^2, MODE 2 at most N^2, MODE 3 O(N). */
ORVK_API void ORVK_DOGLG1(const IWORD *N, const IWORD *NZ, double *X, const double *DXN,
                          double *DX, double *F, const double *A, double *W, double *DELTA,
                          IWORD *ICOUNT, const IWORD *MODE, IWORD *IFLAG);

/* NSOLVE_FOPEN: opens the text file NAME on the numbered unit UNIT through the
 * host utility RTO_SHARE_OPENEW(UNIT, NAME, private word, length) and returns
 * its value unchanged.
 *   UNIT      in  IWORD        unit number (handed on as it is).
 *   NAME      in  text         file name (handed on as it is).
 *   NAME_LEN  in  by value     its length.
 * Returns the host utility's code.  Cost: one host call. */
ORVK_API IWORD NSOLVE_FOPEN(IWORD *UNIT, const char *NAME, int64_t NAME_LEN);

/* NSOLVE_WRITELN: writes TEXT without its trailing blanks (length from the
 * host's VLK_STRLEN, kept within 0..TEXT_LEN) as one record on UNIT; a blank
 * text writes an empty record.
 *   TEXT      in  text         the line.
 *   UNIT      in  IWORD        unit number.
 *   TEXT_LEN  in  by value     length of TEXT.
 * Cost: O(TEXT_LEN). */
ORVK_API void NSOLVE_WRITELN(const char *TEXT, const IWORD *UNIT, int64_t TEXT_LEN);

/* NSOLVE_FCLOSE: closes unit UNIT (a unit that is not open is left alone). */
ORVK_API void NSOLVE_FCLOSE(const IWORD *UNIT);

ORVK_END_DECLS

#endif
