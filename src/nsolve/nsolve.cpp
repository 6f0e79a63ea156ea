// ORVK_NSOLVE and ORVK_NSOLVE2: entries of the sparse Newton solvers, and
// their exported state blocks.
#include "nsolve/nsolve.hpp"

extern "C" {
// The solver's integer state block, exported with C linkage and zero-initialised at load;
// ORVK_NSLSAV copies its 20 words out to I1 and I2 and back, in a fixed word order.
ORVK_API ORVK_NSOLV1_T ORVK_NSOLV1 = {};
// The real state block of 12 doubles, which ORVK_NSLSAV copies to and from R.
ORVK_API ORVK_NSOLV2_T ORVK_NSOLV2 = {};
// The option block of 6 integers, which ORVK_NSLSAV copies to and from W; like the other two
// blocks, it is global, so ORVK_NSOLVE and ORVK_NSOLVE2 see the same copy.
ORVK_API ORVK_NWOPT1_T ORVK_NWOPT1 = {};
}

// The single definition of the kept state; ORVK_NSOLVE uses only saved1 and ORVK_NSOLVE2 only
// saved2, so calls of one entry do not touch the slot of the other.
orvika::NsolveKept orvika::g_nsolve_kept;

// ORVK_NSOLVE: sparse Newton solver; arguments, codes and start-up in orvika/nsolve.h.
extern "C" ORVK_API void ORVK_NSOLVE(
    const IWORD* N, IWORD* NZ, const IWORD* NEQ, const IWORD* NVAR, const IWORD* ISPARE, double* X,
    const double* XUB, const double* XLB, const double* DXUB, double* XBEST, double* F,
    const IWORD* IRN, const IWORD* ICN, double* BJ, const IWORD* IRNUM, const IWORD* EQMAP,
    const IWORD* VARMAP, const IWORD* TERMPTR, const IWORD* FACPTR, const IWORD* FACVAR,
    const double* FACEXP, double* RSCALE, double* CSCALE, double* BWORK, double* WORK,
    IWORD* ILIST, double* RWORK, IWORD* IWORK, double* TOL, double* DIVBND, double* STPTOL,
    double* TRFAC, double* RMSERR, double* RMS0, const double* RMISS, const IWORD* LWORK,
    IWORD* MAXIT, IWORD* MAXBND, IWORD* MAXDIV, IWORD* ITER, IWORD* ITER0, IWORD* NLEAD,
    IWORD* LSRCH, IWORD* IREUSE, IWORD* ISTPTS, const IWORD* IDUPCK, const IWORD* IPRINT,
    IWORD* JUPDT, IWORD* IRSCL, IWORD* ICSCL, const IWORD* ISTOR, const IWORD* IMISS, IWORD* IOUT,
    const IWORD* ITERM, IWORD* ICODE) {
  // Every argument pointer is passed on unchanged, with no dereference here; because the
  // initialisation is positional, this order must match the member order of NsolveArgs, or
  // arguments of the same type would be swapped without any compile error.
  const orvika::NsolveArgs a{N,      NZ,     NEQ,    NVAR,   ISPARE, X,      XUB,    XLB,
                             DXUB,   XBEST,  F,      IRN,    ICN,    BJ,     IRNUM,  EQMAP,
                             VARMAP, TERMPTR, FACPTR, FACVAR, FACEXP, RSCALE, CSCALE, BWORK,
                             WORK,   ILIST,  RWORK,  IWORK,  TOL,    DIVBND, STPTOL, TRFAC,
                             RMSERR, RMS0,   RMISS,  LWORK,  MAXIT,  MAXBND, MAXDIV, ITER,
                             ITER0,  NLEAD,  LSRCH,  IREUSE, ISTPTS, IDUPCK, IPRINT, JUPDT,
                             IRSCL,  ICSCL,  ISTOR,  IMISS,  IOUT,   ITERM,  ICODE};
  // Variant 1 with the first kept slot; the driver does all the work.
  orvika::nsolve_drive(a, 1, orvika::g_nsolve_kept.saved1);
}

// ORVK_NSOLVE2: non-monotone variant; arguments and codes in orvika/nsolve.h.
extern "C" ORVK_API void ORVK_NSOLVE2(
    const IWORD* N, IWORD* NZ, const IWORD* NEQ, const IWORD* NVAR, const IWORD* ISPARE, double* X,
    const double* XUB, const double* XLB, const double* DXUB, double* XBEST, double* F,
    const IWORD* IRN, const IWORD* ICN, double* BJ, const IWORD* IRNUM, const IWORD* EQMAP,
    const IWORD* VARMAP, const IWORD* TERMPTR, const IWORD* FACPTR, const IWORD* FACVAR,
    const double* FACEXP, double* RSCALE, double* CSCALE, double* BWORK, double* WORK,
    IWORD* ILIST, double* RWORK, IWORD* IWORK, double* TOL, double* DIVBND, double* STPTOL,
    double* TRFAC, double* RMSERR, double* RMS0, const double* RMISS, const IWORD* LWORK,
    IWORD* MAXIT, IWORD* MAXBND, IWORD* MAXDIV, IWORD* ITER, IWORD* ITER0, IWORD* NLEAD,
    IWORD* LSRCH, IWORD* IREUSE, IWORD* ISTPTS, const IWORD* IDUPCK, const IWORD* IPRINT,
    IWORD* JUPDT, IWORD* IRSCL, IWORD* ICSCL, const IWORD* ISTOR, const IWORD* IMISS, IWORD* IOUT,
    const IWORD* ITERM, IWORD* ICODE, IWORD* MHIST, double* RELAX, double* HMERIT) {
  // The same positional order as in ORVK_NSOLVE, with the three extra arguments of this variant,
  // MHIST, RELAX and HMERIT, appended last.
  const orvika::NsolveArgs a{N,      NZ,     NEQ,    NVAR,   ISPARE, X,      XUB,    XLB,
                             DXUB,   XBEST,  F,      IRN,    ICN,    BJ,     IRNUM,  EQMAP,
                             VARMAP, TERMPTR, FACPTR, FACVAR, FACEXP, RSCALE, CSCALE, BWORK,
                             WORK,   ILIST,  RWORK,  IWORK,  TOL,    DIVBND, STPTOL, TRFAC,
                             RMSERR, RMS0,   RMISS,  LWORK,  MAXIT,  MAXBND, MAXDIV, ITER,
                             ITER0,  NLEAD,  LSRCH,  IREUSE, ISTPTS, IDUPCK, IPRINT, JUPDT,
                             IRSCL,  ICSCL,  ISTOR,  IMISS,  IOUT,   ITERM,  ICODE,  MHIST,
                             RELAX,  HMERIT};
  // Variant 2 with the second kept slot.
  orvika::nsolve_drive(a, 2, orvika::g_nsolve_kept.saved2);
}
