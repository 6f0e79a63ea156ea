/* ORVIKA - continuation (homotopy) solver.
 *
 * FCONT_SOLVE follows the zero curve of a homotopy H(x, lambda) = 0 from
 * lambda = 1 (the start point) to lambda = 0 (the caller's system F(x) = 0)
 * by reverse communication: it returns with a request code in ISOLV and
 * expects to be called again with every argument unchanged except those the
 * request names.  FCONT_GETINFO and FCONT_SETPARAM address the words of the
 * option and state records by name. */
#ifndef ORVIKA_FCONT_H
#define ORVIKA_FCONT_H

#include "orvika_types.h"

ORVK_BEGIN_DECLS

/* ISOLV of FCONT_SOLVE: the caller's start code, the requests (below 0)
 * and the final codes (0 and above; the ones not listed are not produced). */
enum {
  FCONT_START = -1,              /* (caller) start a run */
  FCONT_REQ_RESIDUALS = -2,      /* F := F(X) (type 4: F(X, RLAM)); IFERR on failure */
  FCONT_REQ_JACOBIAN = -3,       /* AJAC := Jacobian at X (ISTORE's storage) */
  FCONT_TURNING_POINT = -5,      /* X, RLAM: a turning point of the parameter passed */
  FCONT_NEW_POINT = -6,          /* X, RLAM: a new path point accepted */
  FCONT_SOLVED = 0,              /* a point with RLAM = 0: F(X) = 0 solved */
  FCONT_MAX_POINTS = 1,          /* MAXPOINT path points */
  FCONT_MAX_ITERATIONS = 2,      /* MAXITER corrector iterations */
  FCONT_SLOW = 3,                /* MAXSLOW consecutive slow points */
  FCONT_SINGULAR = 4,            /* singular Jacobian (or a solve not finite) */
  FCONT_STRUCT_SINGULAR = 5,     /* structurally singular Jacobian */
  FCONT_START_NOT_CORRECTED = 7, /* Newton correction of the start point failed */
  FCONT_MIN_STEP = 8,            /* step reduced to MINSTP */
  FCONT_PARAM_LIMIT = 9,         /* parameter limit PLIMIT reached */
  FCONT_BAD_INPUT = 12,          /* bad input parameter: IPARAM(1) IMISS <= 0 or
                                    RPARAM(1) RMISS <= 0 or NaN (records filled
                                    with zeros), ISTORE not 1 or 2, JMODE or IHOM
                                    not 1-4, N < 1, NZ < 0 (sparse), a given FSCALE
                                    or XSCALE with a factor 0 or not finite, or
                                    IINFO changed in a run.  Silent when KPLUNT and
                                    KPTUNT are 0 (as in a zero-filled IPARAM) */
  FCONT_BAD_BOUNDS = 13,         /* bad bounds XLB, XUB */
  FCONT_BAD_STRUCTURE = 14,      /* bad Jacobian structure */
  FCONT_WORK_SHORT = 15,         /* insufficient work space (LW, LIW; a line names
                                    the least length) */
  FCONT_EMPTY_LINE = 16,         /* an empty row or column of the Jacobian */
  FCONT_BAD_START = 17,          /* F not computable or not finite at the start */
  FCONT_LDB_SMALL = 19           /* LDB < N (dense) */
};

/* IFERR: the caller's answer to FCONT_REQ_RESIDUALS (any nonzero value fails). */
enum { FCONT_EVAL_OK = 0, FCONT_EVAL_FAILED = 1 };

/* KIND and MODE of FCONT_GETINFO and FCONT_SETPARAM. */
enum {
  FCONT_KIND_ANY = 0,      /* FCONT_SETPARAM: integer names first, then real */
  FCONT_KIND_IPARAM = 1,
  FCONT_KIND_RPARAM = 2,
  FCONT_KIND_IINFO = 3,
  FCONT_KIND_RINFO = 4,
  FCONT_INFO_NAMES = 1,    /* MODE: LEN := number of names of KIND */
  FCONT_INFO_WORDS = 2,    /* MODE: LEN := number of words of KIND */
  FCONT_INFO_LOOKUP = 3,   /* MODE: INDEX, POS, LEN of NAME */
  FCONT_INFO_NAME = 4      /* MODE: NAME, POS, LEN of name INDEX */
};

/* Message routine: shows TEXT(1:COUNT) as one line for UNIT; COUNT 0 with
 * the text " " (length 1) is a blank line. */
typedef void (*FCONT_MSGRTN)(const IWORD *UNIT, const IWORD *COUNT, const char *TEXT,
                             int64_t TEXT_LEN);

/* Name routine: writes the name of item INDEX into TEXT (TEXT_LEN = 128
 * characters) and its length into LENGTH (128 on entry).  NAMES is the
 * names argument of FCONT_SOLVE as the caller passed it. */
typedef void (*FCONT_NAMRTN)(const IWORD *INDEX, const void *NAMES, IWORD *LENGTH, char *TEXT,
                             int64_t TEXT_LEN);

/* FCONT_SOLVE: the continuation solver, one step of the reverse-
 * communication exchange.  All arguments by address.
 *
 * ISOLV   (in/out) FCONT_START (-1) starts a run.  On return a request:
 *         -2 evaluate F at X (type 4: at X, RLAM) into F, setting IFERR
 *         nonzero when that is impossible; -3 write the Jacobian at X into
 *         AJAC; -5 a turning point of the parameter was passed (X, RLAM);
 *         -6 a new path point (X, RLAM).  The point of -5 is an estimate
 *         interpolated on the path model between the two accepted points
 *         around the turn (a cubic through them and their tangents), not
 *         a corrected point: F is not evaluated there and its residual is
 *         of the order of the model's error (smaller with a smaller
 *         MAXSTP); leave X as it is, the run goes on from the accepted
 *         point.  The points of -6 are corrected (residual within FTOL).
 *         Call again with the code still in
 *         ISOLV.  Final codes (FCONT_... above): 0 solved; 1 maximum points;
 *         2 maximum iterations; 3 slow iterations; 4 singular Jacobian (or
 *         a linear solve whose solution is not finite); 5 structurally
 *         singular Jacobian; 7 start-point correction failed; 8 step
 *         reduced to MINSTP; 9 parameter limit; 12 bad input parameter
 *         (the words it refuses: FCONT_BAD_INPUT above);
 *         13 bad bounds; 14 bad Jacobian structure; 15 insufficient work
 *         space; 16 empty row/column; 17 bad starting point (IFERR set, or
 *         a residual at the start point that is not finite); 19 LDB < N
 *         (dense).  An infinite residual counts as a failed evaluation like
 *         NaN; no request hands the caller a point that is not finite
 *         unless the caller's own start point is not.  Before a final code
 *         other than 0 the best point (smallest parameter) is restored and
 *         evaluated once more (request -2).  ISOLV >= 0 on entry is a
 *         caller error: a message is printed and nothing changes.
 * ISTORE  in: 1 sparse triplets (IRN, ICN, AJAC(NZ)); 2 dense AJAC(LDB, N).
 * JMODE   in: 1 caller's Jacobian; 2 finite differences; 3, 4 caller's,
 *         checked once by grouped / column differences.
 * IHOM    in: homotopy 1 F(x) - lambda F(x0); 2 (1-lambda) F + lambda J0
 *         (x-x0); 3 (1-lambda) F + lambda (x-x0)/(FSCALE XSCALE); 4 the
 *         caller's F depends on lambda (natural parameter).  With IHOM 4
 *         the Jacobian of request -3 is dF/dX at (X, RLAM) only, N by N
 *         (or NZ entries) as for the other types: the solver forms
 *         dF/dlambda itself by differences of F in lambda (extra -2
 *         requests at nearby RLAM).
 * IFERR   (in/out) FCONT_EVAL_FAILED (nonzero): the caller could not
 *         evaluate F; cleared at every request.
 * N       in: number of variables and equations (N < 1 gives code 12).
 * X       (in/out, N) start point; the point of every request; the result.
 * RLAM    (out) the parameter belonging to X.
 * F       (N) residuals, written by the caller on request -2.
 * NZ, IRN, ICN  in (sparse): entry count, row and column numbers (NZ each,
 *         1-based).
 * LDB     in: leading dimension of a dense AJAC.
 * AJAC    Jacobian values (NZ, or LDB by N); overwritten by the solver.
 * IPERM   (N) dense: pivot list; sparse: optional row numbering, handed to
 *         ORVK_CONTRL (ORVK_SPOPT2 word 7 = 1) only when |IPERM| is a
 *         permutation of 1..N.
 * IPARAM(14), RPARAM(20)  in/out options (below); IINFO(47), RINFO(21)
 *         state (leave untouched during a run; names by FCONT_GETINFO).
 * XLB, XUB (N) bounds.  FSCALE, XSCALE (in/out, N) scale factors, computed
 *         when the first component is not in (0, RMISS).
 * MXNAME, XNAMES, MFNAME, FNAMES  variable and equation names and modes.
 * NAMRTN, MSGRTN  name and message routines; absent as a null pointer or
 *         the address of a 64-bit word holding 0.
 * LIW, IW  integer work array; LW, W  real work array.
 * Options.  An integer option at or above IMISS, or a real one at or above
 * RMISS, takes its default at the start (out-of-range values too); set
 * them by name with FCONT_SETPARAM.  IMISS and RMISS must be above 0: with
 * records filled with zeros every option would count as not given, so a
 * start with IMISS <= 0 or RMISS <= 0 (or NaN) ends with code 12 and the
 * line "fcont_chkparam!!! IMISS and RMISS must be above 0 (the markers of
 * options not given)" on the first message unit KPLUNT.  In a zero-filled
 * IPARAM that unit is 0 too, and unit 0 is silent: the refusal then prints
 * nothing at all (nor does the final message, FINMSG being 0), and only
 * ISOLV = FCONT_BAD_INPUT (12) tells it; test ISOLV after every call.
 * The recipe: fill both records with large markers, then set what you
 * want:
 *     IWORD iparam[14]; double rparam[20];
 *     for (int k = 0; k < 14; ++k) iparam[k] = 999999;   (IMISS)
 *     for (int k = 0; k < 20; ++k) rparam[k] = 1e30;     (RMISS)
 *     iparam[2 - 1] = 6; iparam[3 - 1] = 1;   KPLUNT, KPLLEV
 *     iparam[12 - 1] = 0; iparam[14 - 1] = 0;   REVERSE, FINMSG (a
 *                                   marker counts as 1 for these two)
 *     rparam[6 - 1] = 0.2;  rparam[11 - 1] = 1e-9;  MAXSTP, FTOL
 * (or FCONT_SETPARAM("MAXSTP", &kind, &ival, &rval, iparam, rparam, &pos,
 * 6) with kind 0).  Parameter file: when a file named "fcont_solve.par"
 * exists in the working directory, it is read at the start of every run
 * and its values replace the caller's (lines "KEYWORD = value", "#" or
 * ";" comments); a file left there from another job silently changes the
 * options of every run in that directory.  IPARAM: 1 IMISS
 * (marker), 2 KPLUNT (6), 3 KPLLEV (6), 4 KPTUNT (0), 5 KPTLEV (5) - two
 * message units and their print levels (0 silent; units 1-100 written by
 * the library, others to MSGRTN); 6 MAXITER (1000), 7 MAXPOINT (100),
 * 8 MAXCORR (5), 9 MAXINIT (30), 10 MAXSLOW (10), 11 LUBNDS (1 when
 * XUB(1) > XLB(1)), 12 REVERSE (0), 13 NEWTON (0), 14 FINMSG (0: no final
 * message).  RPARAM: 1 RMISS (marker), 2 PLIMIT (5; kept as given, so a
 * limit of 1 or below ends the run with 9 at the first path point at or
 * above it that is not the target 0), 3 FRATIO (0.25),
 * 4 INISTP (0.1), 5 MINSTP (1e-7), 6 MAXSTP (10), 7 STPGRO (3), 8 RIDEAL
 * (0.01), 9 LIDEAL (0.5), 10 SPOWER (2), 11 FTOL (1e-6), 12 XTOL (1e-6),
 * 13 BNDAPP (0.9), 14 PERTF (1e-5), 15 XPMIN (1e-5), 16 DIFREL (0.01),
 * 17 DIFABS (1e-6), 18 EPSMCH (1e-16), 19 SINGT (1e-16), 20 PIVTOL (not
 * read).
 * Work space (a run one word short ends at the start with code 15 and,
 * on the message units, "!!!Fcont_Solve: work array W too short, LW must
 * be at least" or "... work array IW too short, LIW must be at least"
 * with the least length):
 *   LW, dense (ISTORE 2): exactly 11 N + 7 words (N = 2: 29), N*N more for
 *     IHOM 2; the dense LU works in AJAC and IPERM, nothing more in W.
 *   LW, sparse (ISTORE 1): 11 N + 7, NZ more for IHOM 2, plus the work of
 *     ORVK_CONTRL for a new analysis at the solver's input positions: at
 *     least its minimum of about 24 N + 7 NZ + 90 words, more for a row
 *     numbering (IPERM) and for the fill of the factors.  The least is
 *     named by the line above: run once with LW = 11 N + 7 to read it.
 *   LIW: NZ + 2N + 1 for sparse differences (ISTORE 1, JMODE 2, 3, 4),
 *     N more for sparse IHOM 3 (whatever JMODE); otherwise 0.
 * Sizes whose layout exceeds the IWORD range give code 15 (no line); so
 * does a sparse factorisation that later finds too little room for its
 * fill (with the package's own message when its unit is set).
 * On ISOLV = -1 the work arrays are divided into
 * sections whose starts go to IINFO words 29-47:
 *   W:  F0 (N), XINIT (N), XSAVE (N), XBASE (N), YB, TB, YP, TP, TPRED, W1,
 *       W2 (N+1 each), AJ0 (IHOM = 2 only: NZ or N*N), then WLIN, the
 *       linear solver's work (NWLIN = LW - IW8S + 1 words).
 *   IW: column grouping (sparse, JMODE not 1: N+1, NZ, N), diagonal
 *       positions (sparse, IHOM = 3: N).
 * Later calls read the starts from IINFO; a layout that does not belong to
 * the arguments of the call (IINFO changed during a run, or no start call)
 * ends the call with code 12.
 * Start-up: none.  The solver sets the sparse LU options it needs itself
 * (it does not depend on ORVK_INITSP): the run takes ORVK_SPOPT1-3 as the
 * caller left them at the start (a re-solve METHOD 3 or 6 becomes 1; a
 * message unit outside 1..999 becomes the first message unit in 1..100,
 * else 0), keeps its own copies and puts them into the blocks only around
 * each ORVK_CONTRL call; the caller's values are given back after every
 * call, except that pivot tolerances raised after a poor residual check
 * stay raised.  One run at a time per process.
 * Cost: per path point one or more Jacobians and O(N^3) (dense) or one
 * sparse LU per corrector step.
 * Method: arc-length predictor-corrector continuation (Allgower & Georg,
 * Numerical Continuation Methods, 1990). */
ORVK_API void FCONT_SOLVE(IWORD *ISOLV, const IWORD *ISTORE, const IWORD *JMODE, const IWORD *IHOM,
                          IWORD *IFERR, const IWORD *N, double *X, double *RLAM, double *F,
                          const IWORD *NZ, const IWORD *IRN, const IWORD *ICN, const IWORD *LDB,
                          double *AJAC, IWORD *IPERM, IWORD *IPARAM, double *RPARAM, IWORD *IINFO,
                          double *RINFO, const double *XLB, const double *XUB, double *FSCALE,
                          double *XSCALE, const IWORD *MXNAME, const void *XNAMES,
                          const IWORD *MFNAME, const void *FNAMES, FCONT_NAMRTN NAMRTN,
                          FCONT_MSGRTN MSGRTN, const IWORD *LIW, IWORD *IW, const IWORD *LW,
                          double *W);

/* FCONT_GETINFO: names of the continuation solver's records, their word
 * positions and word counts.
 *   MODE     in   IWORD  FCONT_INFO_NAMES: LEN := number of names of KIND;
 *                        FCONT_INFO_WORDS: LEN := number of words of KIND;
 *                        FCONT_INFO_LOOKUP: look up NAME; FCONT_INFO_NAME:
 *                        name number INDEX.  Any other MODE changes nothing.
 *   KIND     in   IWORD  1 IPARAM, 2 RPARAM, 3 IINFO, 4 RINFO; any other
 *                        kind has no names (LEN 0, INDEX 0).
 *   NAME     in/out char (NAME_LEN)  LOOKUP: the name (case, trailing
 *                        blanks, TABs and NULs ignored); NAME: receives the
 *                        name, blank-filled (all blank for an unknown INDEX).
 *   INDEX    in/out IWORD  LOOKUP: receives the name number (0 not found);
 *                        NAME: the name number.
 *   POS, LEN out  IWORD  first word (1-based) and word count of the name
 *                        (0, 0 when not found); MODES 1, 2: LEN only.
 * No work space.  Cost: O(number of names). */
ORVK_API void FCONT_GETINFO(const IWORD *MODE, const IWORD *KIND, char *NAME, IWORD *INDEX,
                            IWORD *POS, IWORD *LEN, int64_t NAME_LEN);

/* FCONT_SETPARAM: sets one option of the continuation solver by name.
 *   NAME     in   char (NAME_LEN)  option name, matched as by FCONT_GETINFO.
 *   KIND     in   IWORD  1 IPARAM(POS) := IVAL; 2 RPARAM(POS) := RVAL;
 *                        0 integer names first (IPARAM := RVAL truncated
 *                        toward zero; a NaN, an infinity or a value beyond
 *                        the 64-bit range is refused: POS 0, nothing set),
 *                        then real names (RPARAM := RVAL).
 *   IVAL     in   IWORD  value for KIND 1.
 *   RVAL     in   real   value for KIND 0 and 2.
 *   IPARAM   in/out IWORD (14), RPARAM in/out real (20): the option records.
 *   POS      out  IWORD  word set: > 0 in IPARAM (KIND 0, 1) or RPARAM
 *                        (KIND 2); < 0 its negative in RPARAM (KIND 0);
 *                        0 name not found, KIND unknown or an integer
 *                        value refused (nothing set).
 * No work space.  Cost: O(number of names). */
ORVK_API void FCONT_SETPARAM(const char *NAME, const IWORD *KIND, const IWORD *IVAL,
                             const double *RVAL, IWORD *IPARAM, double *RPARAM, IWORD *POS,
                             int64_t NAME_LEN);

ORVK_END_DECLS

#endif
