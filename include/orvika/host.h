/* ORVIKA - the services of the host simulator that the library calls.
 *
 * These routines and data blocks belong to the host (its library velcore,
 * its utility library rimsutils and its module QUELTOOL).  The library only
 * declares them and calls or reads them; every argument is passed by
 * address, text lengths follow as 64-bit values.  A real host links its own
 * definitions, which must keep the contracts written beside each service
 * below.  liborvika_host is a small stand-in that defines all of them so
 * that the library can be built, tested and run without the host; what it
 * does is stated beside each service ("Stand-in:"), and host_stub.h holds
 * the controls that tests use to steer it.  A program that links
 * liborvika_host needs nothing else; a real host must provide every symbol
 * of this header (routines and blocks), since the library refers to all of
 * them.
 *
 * Which library routines use which service:
 *   message filter and buffers  ORVK_WEGSTN(2), ORVK_NEWTON (VLK_IRRCHK,
 *                               VLK_ERROUT, VLK_ERRPRT); the sparse Newton
 *                               solvers and the regression engines
 *                               (VLK_MAXWRT, VLK_WRTTRM)
 *   VLK_NLARGE                  the sparse Newton solvers' diagnostics
 *   VLK_TIMINT                  the QP solver, its KKT solvers and the
 *                               regression engines
 *   VLK_PPENT/PPITER/PPEXT      the regression engines
 *   VLK_GETFNC, VLK_DOCALL      ORVK_NEWTON (to reach QL_ACNVGD)
 *   VLK_ALLOCI, VLK_ATFREE,     ORVK_WEGSTN2 (missing-value list)
 *   VLK_IAPWRI
 *   VLK_STRLEN, RTO_SHARE_OPENEW  the text-file routines NSOLVE_WRITELN,
 *                               NSOLVE_FOPEN
 *   data words                  listed with the named words below
 * The process stop and the numbered output units are the library's own
 * (units.h); the host may connect units and replace the stop hook there. */
#ifndef ORVIKA_HOST_H
#define ORVIKA_HOST_H

#include "orvika_types.h"

#if defined(ORVIKA_HOST_BUILDING)
#define ORVK_HOST_API __attribute__((visibility("default")))
#else
#define ORVK_HOST_API
#endif

ORVK_BEGIN_DECLS

/* Word counts of the host data blocks (words numbered from 1). */
enum {
  VLK_GLOBAL_WORDS = 64,
  VLK_RGLOB_WORDS = 16,
  VLK_ERRTWO_WORDS = 16,
  VLK_FLES_WORDS = 40,
  VLK_PPRIV_WORDS = 16,
  VLK_DBGOUT_WORDS = 80,
  VLK_IPOFF4_WORDS = 4,
  VLK_VLK_WORDS = 4,
  VLK_INITV_WORDS = 4,
  VLK_PLEX_WORDS = 1 << 16,
  VLK_MSGLINE_LEN = 80,
  VLK_ERROUT_LINES = 10,
  VLK_MAXWRT_LINES = 20
};

/* Named words, as 1-based word numbers within their block.  The library
 * reads these words at every use (never caches them) and writes none of them
 * except TPREV.  Stand-in values after load and after orvk_host_reset are
 * given in host_stub.h; every other word is 0. */
enum {
  VLK_W_REPUNIT = 5,  /* VLK_GLOBAL: report unit (low 32 bits): the numbered
                         unit (units.h) of the reports, dumps and MA28
                         messages; read by ORVK_MA28BK/ORVK_MA30BK at the
                         time of the call */
  VLK_W_MSGCTL = 6,   /* VLK_GLOBAL: message-control option word; only its
                         address is passed to VLK_IRRCHK */
  VLK_W_IMISVAL = 8,  /* VLK_GLOBAL: integer missing marker (unset integer
                         parameter of ORVK_NEWTON); its address is passed to
                         VLK_IRRCHK */
  VLK_W_HWFNUM = 53,  /* VLK_GLOBAL: packing ratio numerator (not read: the
                         MA28 family always lays out four 16-bit places per
                         64-bit word) */
  VLK_W_NOTIME = 55,  /* VLK_GLOBAL: 1 = no time fields in terminal lines */
  VLK_W_RMISVAL = 1,  /* VLK_RGLOB: real missing marker: missing variable
                         values and unset real parameters (tear-stream,
                         Newton, root-finding and regression routines) */
  VLK_W_RTINY = 2,    /* VLK_RGLOB: negligible magnitude (pivots,
                         denominators) */
  VLK_W_TLIMIT = 9,   /* VLK_RGLOB: time limit in seconds of a regression
                         run */
  VLK_W_TPREV = 10,   /* VLK_RGLOB: previous time reading (written by the
                         regression engines) */
  VLK_W_QUOTCH = 16,  /* VLK_ERRTWO: quote character around values in
                         messages (first byte) */
  VLK_W_TERMON = 36,  /* VLK_FLES: terminal output on when > 0 */
  VLK_W_PTINY = 1,    /* VLK_PPRIV: tiny value of the root finders on [0, 1] */
  VLK_W_NONORM = 16,  /* VLK_PPRIV: nonzero keeps ORVK_NORM1 from scaling */
  VLK_W_EXTPRC = 71,  /* VLK_DBGOUT: > 0 selects binary128 steps in
                         ORVK_NEWTDX */
  VLK_W_NAMOFF = 2,   /* VLK_IPOFF4: pool position of species names (pairs
                         of name words in VLK_PLEX), read by ORVK_NURINV */
  VLK_W_HWFDEN = 2,   /* VLK_VLK: packing ratio denominator (not read) */
  VLK_W_DUMARG = 2    /* VLK_INITV: dummy argument word; its address fills
                         the unused slots of VLK_DOCALL */
};

/* Host data blocks (words numbered from 1; see the named words above).
 * VLK_ERROUT (10 lines) and VLK_MAXWRT (20 lines) are message buffers of
 * 80-character lines, blank-padded, no terminator; the library writes
 * lines 1..n of one message, then calls VLK_ERRPRT(n) / VLK_WRTTRM(n).
 * VLK_PLEX is the host's integer pool (VLK_ALLOCI). */
extern ORVK_HOST_API IWORD VLK_GLOBAL[VLK_GLOBAL_WORDS];
extern ORVK_HOST_API double VLK_RGLOB[VLK_RGLOB_WORDS];
extern ORVK_HOST_API IWORD VLK_ERRTWO[VLK_ERRTWO_WORDS];
extern ORVK_HOST_API IWORD VLK_FLES[VLK_FLES_WORDS];
extern ORVK_HOST_API double VLK_PPRIV[VLK_PPRIV_WORDS];
extern ORVK_HOST_API IWORD VLK_DBGOUT[VLK_DBGOUT_WORDS];
extern ORVK_HOST_API IWORD VLK_IPOFF4[VLK_IPOFF4_WORDS];
extern ORVK_HOST_API IWORD VLK_VLK[VLK_VLK_WORDS];
extern ORVK_HOST_API IWORD VLK_INITV[VLK_INITV_WORDS];
extern ORVK_HOST_API IWORD VLK_PLEX[VLK_PLEX_WORDS];
extern ORVK_HOST_API char VLK_ERROUT[VLK_ERROUT_LINES][VLK_MSGLINE_LEN];
extern ORVK_HOST_API char VLK_MAXWRT[VLK_MAXWRT_LINES][VLK_MSGLINE_LEN];

/* VLK_IRRCHK: message filter, asked before a message is written.
 *   NAME2    in  IWORD(2)  routine name as two name words (4 characters
 *                          each, left-justified, blank-padded)
 *   THREE    in  IWORD     always 3
 *   MSGCLASS in  IWORD     message class (ORVK_WEGSTN2: 1; ORVK_NEWTON: 5,
 *                          4, 2, 1)
 *   OPT      in  IWORD(*)  the caller's option array (its OPT argument),
 *                          or the address of MSGCTL
 *   IMISVAL  in  IWORD     address of the IMISVAL word
 *   ZERO1, ZERO2 in IWORD  always 0;  TWO in IWORD  always 2
 * Contract: returns 0 to suppress the message, nonzero to admit it (the
 * Wegstein accelerator collects its list of missing values only when the
 * answer is exactly 1); must not change any argument.  The library's
 * results never depend on the answer.
 * Stand-in: logs the call and answers 1 (or the scripted answer). */
ORVK_HOST_API IWORD VLK_IRRCHK(const IWORD *name2, const IWORD *three, const IWORD *msgclass,
                               const IWORD *opt, const IWORD *imisval, const IWORD *zero1,
                               const IWORD *zero2, const IWORD *two);
/* VLK_ERRPRT: issues lines 1..N of VLK_ERROUT, written just before, as one
 * message.  Contract: reads the buffer only; N <= 10.
 * Stand-in: records the lines (trailing blanks removed). */
ORVK_HOST_API void VLK_ERRPRT(const IWORD *n);
/* VLK_WRTTRM: shows lines 1..N of VLK_MAXWRT on the user's terminal.
 * Contract: reads the buffer only; N <= 20.
 * Stand-in: records the lines as one terminal page. */
ORVK_HOST_API void VLK_WRTTRM(const IWORD *n);
/* VLK_NLARGE: picks at most NMAX (always 10) largest scaled entries of
 * V(1..N).
 *   N in IWORD; NMAX in IWORD; MODE in IWORD (2 or 6, the host's selection
 *   rule); V, SCALE in real(N); THRESH in real; NFOUND out IWORD;
 *   ILIST out IWORD(NMAX) positions; VAL out real(NMAX) values
 * Contract: 0 <= NFOUND <= NMAX and ILIST(k), VAL(k) filled for
 * k = 1..NFOUND; how MODE, SCALE and THRESH select is the host's.
 * Stand-in: the largest |V(i)*SCALE(i)| above THRESH, in descending order
 * (MODE ignored). */
ORVK_HOST_API void VLK_NLARGE(const IWORD *n, const IWORD *nmax, const IWORD *mode, const double *v,
                              const double *scale, const double *thresh, IWORD *nfound,
                              IWORD *ilist, double *val);
/* VLK_TIMINT: run time in seconds.
 *   MODE in IWORD (always 1); REF in/out real, a reference word of the
 *   caller that the library never reads or writes; T out real, the time
 * Contract: T nondecreasing from call to call; only differences of
 * readings are used.
 * Stand-in: seconds of a steady clock since the first call, or fixed steps
 * (orvk_host_set_timer_step). */
ORVK_HOST_API void VLK_TIMINT(const IWORD *mode, double *ref, double *t);
/* VLK_PPENT, VLK_PPITER, VLK_PPEXT: notifications at the start, at each
 * iteration and at the end of a regression run (no arguments); the host may
 * read ORVK_CLUEBR and ORVK_PPSCLR.  Contract: nothing is read back.
 * Stand-in: counts the calls. */
ORVK_HOST_API void VLK_PPENT(void);
ORVK_HOST_API void VLK_PPITER(void);
ORVK_HOST_API void VLK_PPEXT(void);
/* VLK_GETFNC: looks up routine FUNC5 (five name words) of module MOD4
 * (four name words); ORVK_NEWTON asks for QL_ACNVGD of QUELTOOL at every
 * acceleration pass.  HANDLE out IWORD: nonzero when found, 0 when absent
 * (the pass then goes on as if the hook had left its flag at 0).
 * Stand-in: handle 1 for QL_ACNVGD of QUELTOOL unless disabled, else 0. */
ORVK_HOST_API void VLK_GETFNC(const IWORD *mod4, const IWORD *func5, IWORD *handle);

#define ORVK_ARGS10(p) void *p##1, void *p##2, void *p##3, void *p##4, void *p##5, \
  void *p##6, void *p##7, void *p##8, void *p##9, void *p##10
#define ORVK_ARGS80 ORVK_ARGS10(a), ORVK_ARGS10(b), ORVK_ARGS10(c), ORVK_ARGS10(d), \
  ORVK_ARGS10(e), ORVK_ARGS10(f), ORVK_ARGS10(g), ORVK_ARGS10(h)
/* VLK_DOCALL: calls the routine behind HANDLE (from VLK_GETFNC) with 80
 * argument addresses; slots that carry no data hold the address of DUMARG.
 * Stand-in: calls QL_ACNVGD for handle 1, nothing otherwise. */
ORVK_HOST_API void VLK_DOCALL(const IWORD *handle, ORVK_ARGS80);
/* QL_ACNVGD: convergence hook of module QUELTOOL, reached through
 * VLK_DOCALL.  ORVK_NEWTON passes in slots 1, 2 its QA1, QA2; 3 the slot-3
 * data (real(N)); 4 QOFF + NT; 5 the flag word (IWORD, 0 on entry); 6 the
 * pass count that ends the pre-Newton phases; 7 ITER; 8 IPERM; 9, 10 QA9,
 * QA10; 11, 12 two words set to 0; 13, 14 QA13, QA14; 15 a private word of
 * the library (0 at load, never set by it); 16 QOFF; 23 a constant 0.
 * Contract: sets the flag (slot 5) to 1 when the Newton method should
 * switch from acceleration to Newton steps; only the flag is read back.
 * Stand-in: writes the scripted flag (0 by default) into slot 5 and records
 * the addresses. */
ORVK_HOST_API void QL_ACNVGD(ORVK_ARGS80);

/* VLK_ALLOCI: reserves N IWORDs of the pool VLK_PLEX at
 * PLEX(OFFSET..OFFSET+N-1).  N in IWORD; HANDLE out IWORD, nonzero on
 * success, 0 on failure (the caller then reports without the list);
 * OFFSET out IWORD, from 1.  Contract: the words stay the caller's until
 * VLK_ATFREE(HANDLE).  On failure (or a block outside the pool) the
 * Wegstein accelerator leaves its list of missing values out.
 * Stand-in: first fit in VLK_PLEX. */
ORVK_HOST_API void VLK_ALLOCI(const IWORD *n, IWORD *handle, IWORD *offset);
/* VLK_ATFREE: releases the reservation HANDLE (in/out IWORD; the stand-in
 * sets it to 0). */
ORVK_HOST_API void VLK_ATFREE(IWORD *handle);
/* VLK_IAPWRI: the host's text for the variable number VALUE.  VALUE in
 * IWORD; TEXT out char(TEXT_LEN), the library passes 80; LENGTH out IWORD,
 * the number of characters of TEXT to use (none when < 0; the library uses
 * at most TEXT_LEN).  Stand-in: the name set by orvk_host_set_varname, else
 * "VAR<value>". */
ORVK_HOST_API void VLK_IAPWRI(const IWORD *value, char *text, IWORD *length, int64_t text_len);
/* VLK_STRLEN: length of TEXT (TEXT_LEN characters) without trailing
 * blanks.  Stand-in: exactly that. */
ORVK_HOST_API IWORD VLK_STRLEN(const char *text, int64_t text_len);
/* RTO_SHARE_OPENEW (host utility library rimsutils): opens a text file on a
 * numbered unit, so that NSOLVE_WRITELN and NSOLVE_FCLOSE can use that
 * unit.  NSOLVE_FOPEN(A1, A2) passes its two arguments unchanged (here UNIT
 * and NAME), the address of a private word holding 0 (PRIV, never read by
 * the library) and the text length; its result is NSOLVE_FOPEN's result.
 * Contract: which argument names the file and what the result means are the
 * host library's.  Stand-in: opens (creates or truncates) the file NAME,
 * trailing blanks removed, on unit UNIT (orvk_unit_connect_file); 0 on
 * success, 1 on failure (also for an empty name or one holding a NUL). */
ORVK_HOST_API IWORD RTO_SHARE_OPENEW(IWORD *unit, const char *name, IWORD *priv, int64_t name_len);

ORVK_END_DECLS

#endif
