/* ORVIKA - data regression: the front end ORVK_BNLLSQ, the error-in-variables
 * engines ORVK_LUEBRN (default) and ORVK_LUEBRI (alternative), the bounded
 * Marquardt fit ORVK_YSOLVE, and the run-state blocks the host reads. */
#ifndef ORVIKA_REGRESS_H
#define ORVIKA_REGRESS_H

#include "orvika_types.h"

ORVK_BEGIN_DECLS

/* ---- model routines ------------------------------------------------------
 * Request codes REQ: 0 values and analytic derivatives, 1 values during the
 * fit, 2 the final evaluation (values only; on 1 and 2 the derivative
 * arguments point at one scratch word that must not be written past).
 *
 * Nine-argument form (engine argument KDEM = -2, and always from ORVK_BNLLSQ):
 * the model returns y_i(P) in F(i), i = 1..NDAT, and on REQ 0 dy_i/dP_j in
 * FP(1 + (j-1) + (i-1)*NPAR); the engine forms the constraint y_i(P) - z_i. */
enum {
  ORVK_REG_REQ_DERIVS = 0, /* values and analytic derivatives */
  ORVK_REG_REQ_VALUES = 1, /* values during the fit (do not write the derivatives) */
  ORVK_REG_REQ_FINAL = 2   /* the final evaluation, values only */
};
typedef void (*ORVK_MODEL9)(const IWORD *NPAR, const IWORD *NDAT, void *MDAT1, const double *P,
                            void *MDAT2, const IWORD *REQ, double *F, double *FP, void *MUSER);
/* Sixteen-argument form (any other KDEM): the model returns the constraint
 * values F(NCMAX, NDAT) at the parameters P and the measurement values Z
 * (first argument), and on REQ 0 FZ(NCMAX, NMMAX, NDAT) and FP(NCMAX, NPAR, NDAT). */
typedef void (*ORVK_MODEL16)(const double *Z, const double *ZM, void *MDAT2, const double *P,
                             const IWORD *NDAT, const IWORD *NMMAX, const IWORD *NMEAS,
                             void *MDAT1, const IWORD *NPAR, const IWORD *NCMAX,
                             const IWORD *NCONS, const IWORD *REQ, double *F, double *FZ,
                             double *FP, void *MUSER);
/* The engines take either form through this type (cast the routine to it);
 * KDEM tells which form it is. */
typedef void (*ORVK_MODELFN)(void);

/* ---- run-state blocks (zero at load) -------------------------------------- */

/* Run status: 0 at engine entry, k during iteration k, -1 during the final
 * model evaluation, 0 again before VLK_PPEXT. */
typedef struct ORVK_CLUEBR_T {
  IWORD STATUS;
  IWORD WORD2, WORD3, WORD4; /* not used by the library */
} ORVK_CLUEBR_T;
extern ORVK_API ORVK_CLUEBR_T ORVK_CLUEBR;

/* Word 60: kind of the model evaluation under way (0 none, 1 base point of
 * the first iteration, 2 later base, trial or final point, 3 a parameter
 * perturbed, 10*m+3 measured variable m perturbed).  ORVK_LUEBRI sets 3 for
 * every perturbed evaluation, measured variables included, and leaves 3
 * after the last evaluation of its line search.  The rest is the host's. */
typedef struct ORVK_PPSCLR_T {
  IWORD HOST1[59];  /* words 1..59 */
  IWORD EVALKIND;   /* word 60 */
  IWORD HOST2[12];  /* words 61..72 */
} ORVK_PPSCLR_T;
extern ORVK_API ORVK_PPSCLR_T ORVK_PPSCLR;

/* Set by the host: word 2 is its case word, read once at engine entry. */
typedef struct ORVK_PXRICASE_T {
  IWORD WORD1;
  IWORD CASEWD;
  IWORD WORD3, WORD4;
} ORVK_PXRICASE_T;
extern ORVK_API ORVK_PXRICASE_T ORVK_PXRICASE;

/* ---- return codes ---------------------------------------------------------
 * ISTAT of ORVK_BNLLSQ, ORVK_LUEBRN and ORVK_LUEBRI (ORVK_LUEBRI returns
 * only 0, 1, 2, 10 and -1; ORVK_BNLLSQ adds its refusals -1 and -2). */
enum {
  ORVK_REG_CONVERGED = 0,          /* first-order conditions hold at the returned P */
  ORVK_REG_MAX_ITERATIONS = 1,     /* not converged within ITER, or stalled (see the engines) */
  ORVK_REG_TRIALS_FAILED = 5,      /* ten trial steps of one iteration failed */
  ORVK_REG_CONSTRAINTS_UNMET = 7,  /* converged, the constraints cannot be satisfied */
  ORVK_REG_CONSTRAINTS_LOOSE = 8,  /* converged, the constraints not tightly converged */
  ORVK_REG_TIME_LIMIT = 10,        /* stopped by the host's time limit */
  ORVK_REG_UNDETERMINED = 2,       /* converged, but some parameters are not
                                      determined by the data: their variances,
                                      covariances and correlations hold the
                                      undetermined marker (the host's RMISVAL,
                                      not scaled by SIGMA^2 nor divided by PSCL);
                                      the fitted curve itself may be fine */
  ORVK_REG_BAD_COUNTS = -1,        /* invalid counts or options: nothing done */
  ORVK_REG_TOO_FEW_DATA = -2       /* ORVK_BNLLSQ: fewer data points than free
                                      parameters: nothing done */
};

/* ---- front end ------------------------------------------------------------ */

/* ORVK_BNLLSQ: fits the NPAR parameters P of a nine-argument model y(P) to
 * NDAT measured values ZM with standard deviations R, one measured value and
 * one constraint y_i(P) - z_i = 0 per point (z_i the estimated true value),
 * by ORVK_LUEBRI (IENG = 1, Gauss-Newton with a line search) or ORVK_LUEBRN
 * (any other IENG: weighted least squares, bounded Levenberg-Marquardt
 * steps).  Runs to completion in one call; the model is called in the
 * nine-argument form ORVK_MODEL9.
 * Arguments (all by address; A = NPAR NDAT):
 *   1  NPAR    in      IWORD           number of parameters (>= 0).
 *   2  NDAT    in      IWORD           number of data points (>= 0).
 *   3  MDAT1   in      caller's        handed to the model only (3rd argument).
 *   4  P       in/out  real(NPAR)      start values; the estimates.
 *   5  ZM      in      real(NDAT)      measured values.
 *   6  MDAT2   in      caller's        handed to the model only (5th argument).
 *   7  R       in      real(NDAT)      standard deviations of ZM.
 *   8  MODEL   in      ORVK_MODEL9     the model routine.
 *   9  ITER    in/out  IWORD           iteration limit; iterations performed.
 *  10  IODS    in      IWORD           ORVK_LUEBRI's line search: 0 none, 2 each
 *                                      from STPSIZ, other from the last factor;
 *                                      not read by ORVK_LUEBRN.
 *  11  STPSIZ  in      real            first step factor of ORVK_LUEBRI, (0, 1]
 *                                      (other values mean 1).
 *  12  TOL     in      real            convergence tolerance on the relative
 *                                      decrease of SSQ (see the engines).
 *  13  IPRINT  in      IWORD           print level of the engine's report on the
 *                                      host's report unit (ORVK_LUEBRN reports a
 *                                      run that ends with ISTAT not 0 at any
 *                                      level); > 3 also the line " MINIMUM WORK
 *                                      VECTOR LENGTHS,REAL,INTEGER" with the two
 *                                      lengths below.
 *  14  NDRV    in      IWORD           0 the model gives dy/dP on request 0;
 *                                      1 forward, 2 central differences
 *                                      (ORVK_LUEBRI: any nonzero = forward).
 *  15  IBOUND  in      IWORD           1: PLOW, PUPP are given; else they are
 *                                      set to -/+ the host's RMISVAL.
 *  16  PLOW    in/out  real(NPAR)      lower bounds.
 *  17  PUPP    in/out  real(NPAR)      upper bounds (PLOW > PUPP holds P on PUPP).
 *  18  IFLAG1  out     IWORD           set to 1.
 *  19, 20      -       any             not read (pass any address).
 *  21  SSND    in      real            relative difference step (NDRV not 0:
 *                                      0 or NaN gives ISTAT -1).
 *  22  RWORK   work    real            ORVK_LUEBRN: 2A + 10 NDAT + 9 NPAR + 1
 *                                      words; ORVK_LUEBRI: 2A + 7 NDAT + 6 NPAR.
 *  23  IWORK   work    IWORD           NPAR + 2 NDAT words.
 *  24  SSQ     out     real            weighted sum of squares at P.
 *  25  SIGMA   out     real            standard-deviation estimate of the fit,
 *                                      s = sqrt(SSQ/(NDAT - NPAR)); the host's
 *                                      RMISVAL when NDAT <= NPAR (no degree of
 *                                      freedom, as with NDAT = NPAR or fixed
 *                                      parameters: no estimate exists).
 *  26  Z       out     real(NDAT)      adjusted (estimated true) values.
 *  27  CPACK   out     real(NPAR(NPAR+1)/2)  packed parameter matrix, element
 *                                      (i,j), j <= i, at i(i-1)/2 + j.  Its
 *                                      scale depends on the engine (J the
 *                                      derivatives dy/dP, W = diag(1/R^2),
 *                                      J'WJ the normal matrix of the last
 *                                      iteration):
 *                                      ORVK_LUEBRN (IENG not 1): the covariance
 *                                      s^2 (J'WJ)^-1 itself, s = SIGMA; with
 *                                      NDAT <= NPAR the unscaled (J'WJ)^-1.
 *                                      ORVK_LUEBRI (IENG = 1): the unscaled
 *                                      (J'WJ)^-1(i,j) / sqrt(PSCL(i) PSCL(j))
 *                                      (PSCL <= 0 taken as 1); the covariance
 *                                      is SIGMA^2 sqrt(PSCL(i) PSCL(j))
 *                                      CPACK(i,j) (SIGMA^2 CPACK for PSCL = 1),
 *                                      which does not exist when NDAT <= NPAR.
 *                                      So the standard deviation of P(i) is
 *                                      sqrt(CPACK(i,i)) from ORVK_LUEBRN and
 *                                      SIGMA sqrt(PSCL(i) CPACK(i,i)) from
 *                                      ORVK_LUEBRI.  Both: the rows and columns
 *                                      of parameters that the data do not
 *                                      determine hold RMISVAL, unscaled (ISTAT
 *                                      2), those of a parameter held at a
 *                                      bound 0.
 *  28  HMAT    work    real(NPAR NPAR + NPAR)  normal matrix and step bounds.
 *  29  NCALL   out     IWORD           model calls.
 *  30  ISTAT   out     IWORD           ORVK_REG_... above: the engine's code,
 *                                      or a refusal before any work, with one
 *                                      line on the report unit at any IPRINT
 *                                      (NCALL = ITER = 0, no engine called):
 *                                      -1 a negative NPAR or NDAT,
 *                                      " *** BNLLSQ: NEGATIVE COUNT, NPAR =",I6,
 *                                      "  NDAT =",I6," - NOTHING DONE ***";
 *                                      -1 ITER < 0, " *** BNLLSQ: NEGATIVE
 *                                      ITERATION LIMIT, ITER =",I6," - NOTHING
 *                                      DONE ***";
 *                                      -1 TOL not a number, " *** BNLLSQ:
 *                                      TOLERANCE TOL IS NOT A NUMBER - NOTHING
 *                                      DONE ***";
 *                                      -1 (IBOUND = 1) PLOW(j) or PUPP(j) not a
 *                                      number, " *** BNLLSQ: BOUND OF
 *                                      PARAMETER",I6," IS NOT A NUMBER -
 *                                      NOTHING DONE ***" (the first such j);
 *                                      -2 fewer data points than free
 *                                      parameters (PLOW < PUPP; all parameters
 *                                      when IBOUND is not 1), " *** BNLLSQ:
 *                                      FEWER DATA POINTS THAN FREE PARAMETERS,
 *                                      NDAT =",I6,"  FREE =",I6," - NOTHING
 *                                      DONE ***";
 *                                      -1 NDAT = 0 (nothing to fit), " ***
 *                                      BNLLSQ: NO DATA POINTS, NPAR =",I6,
 *                                      "  NDAT =",I6," - NOTHING DONE ***";
 *                                      -1 SSND 0 or not a number where
 *                                      differences are taken (NDRV not 0, or
 *                                      IPRINT >= 4 for ORVK_LUEBRN, >= 3 for
 *                                      ORVK_LUEBRI, whose derivative check
 *                                      differences), " *** BNLLSQ: DIFFERENCE
 *                                      STEP SSND IS ZERO OR NOT A NUMBER -
 *                                      NOTHING DONE ***".
 *                                      -1 ZM(i) not a finite number or R(i) not
 *                                      a number (checked after NDAT = 0, the
 *                                      first such i), " *** BNLLSQ: MEASURED
 *                                      VALUE OF DATA POINT",I6," IS NOT A
 *                                      FINITE NUMBER - NOTHING DONE ***" or
 *                                      " *** BNLLSQ: STANDARD DEVIATION OF DATA
 *                                      POINT",I6," IS NOT A NUMBER - NOTHING
 *                                      DONE ***".
 *                                      The checks run in this order; the first
 *                                      that fails gives the code and the line;
 *                                      every refusal sets SIGMA to RMISVAL.
 *  31  MUSER   in      caller's        handed to the model as its last argument.
 *  32  IENG    in      IWORD           1 ORVK_LUEBRI, any other ORVK_LUEBRN.
 *  33  PSCL    in      real(NPAR)      parameter display scales (P/PSCL is
 *                                      printed; 0 acts as 1); ORVK_LUEBRI also
 *                                      divides CPACK by them (above); pass 1s.
 * The lengths of RWORK and IWORK are not arguments and cannot be checked:
 * give at least the lengths above.  Start-up: the host words the engines
 * read (orvika/host.h: the report unit, RMISVAL for IBOUND not 1, the time
 * limit and the hooks VLK_PPENT/PPITER/PPEXT) need a host or the stand-in
 * liborvika_host; ORVK_PXRICASE word 2 is read once per run.
 * Model requests (REQ): 0 values and dy/dP (when NDRV = 0), 1 values during
 * the fit, 2 the final values; on 1 and 2 do not write FP.
 * Cost: that of the engine (below). */
ORVK_API void ORVK_BNLLSQ(const IWORD *NPAR, const IWORD *NDAT, void *MDAT1, double *P,
                          const double *ZM, void *MDAT2, const double *R, ORVK_MODEL9 MODEL,
                          IWORD *ITER, const IWORD *IODS, const double *STPSIZ, const double *TOL,
                          const IWORD *IPRINT, const IWORD *NDRV, const IWORD *IBOUND,
                          double *PLOW, double *PUPP, IWORD *IFLAG1, void *ARG19, void *ARG20,
                          const double *SSND, double *RWORK, IWORD *IWORK, double *SSQ,
                          double *SIGMA, double *Z, double *CPACK, double *HMAT, IWORD *NCALL,
                          IWORD *ISTAT, void *MUSER, const IWORD *IENG, const double *PSCL);

/* ---- default engine (63 arguments) ------------------------------------------ */
/* ORVK_LUEBRN: estimates NPAR parameters P (PLOW <= P <= PUPP) and the true
 * values Z of the measured variables of NDAT data points, minimising
 * sum ((ZM - Z)/R)^2 subject to the constraints F(P, Z) = 0 of every point,
 * by Deming or weighted least-squares iterations, then Britt-Luecke ones,
 * each a bounded Levenberg-Marquardt step.  All arguments by address;
 * Z-shaped arrays are (NMMAX,NDAT), F-shaped ones (NCMAX,NDAT); work arrays
 * need no content on entry.
 *
 *   NPAR    in      IWORD              number of parameters.
 *   NMMAX   in      IWORD              most measured variables of a point.
 *   NMEAS   in      IWORD(NDAT)        measured variables of each point.
 *   MDAT1   in      caller's           handed to the model only.
 *   NDAT    in      IWORD              number of data points.
 *   NCMAX   in      IWORD              most constraints of a point.
 *   NCONS   in      IWORD(NDAT)        constraints of each point.
 *   ARG8    -                          not read.
 *   LPACK   in      IWORD              words of one packed factor in W
 *                                      (>= NCMAX(NCMAX+1)/2 when IODS = 3).
 *   F       out     real, F-shaped     constraint values (whitened linearised
 *                                      residuals in weighted least squares); those
 *                                      of the final evaluation on return.
 *   P       in/out  real(NPAR)         start values (moved into the bounds); estimates.
 *   Z       out     real, Z-shaped     estimated true values (ZM at entry); on
 *                                      return (sixteen-argument form, ITER >= 1,
 *                                      any ISTAT) the measurements projected
 *                                      onto the constraints at the returned P
 *                                      (fixed-P adjustment passes to 1e-13), and
 *                                      SSQ the weighted sum of squares of those
 *                                      adjustments.
 *   ZM      in      real, Z-shaped     measured values.
 *   MDAT2   in      caller's           handed to the model only.
 *   FZ      work/out real(NCMAX,NMMAX,NDAT)  dF/dZ.
 *   FP      work/out real(NCMAX,NPAR,NDAT)   dF/dP.
 *   R       in      real, Z-shaped     standard deviations of the measured values.
 *   W       work    real(max(NCMAX^2, LPACK) NDAT)  weight blocks
 *                                      (NCMAX,NCMAX,NDAT); with IODS = 3 also
 *                                      the packed factors (LPACK,NDAT) of the
 *                                      weighted least-squares iterations,
 *                                      (NDAT-1) LPACK + NCMAX(NCMAX+1)/2 words:
 *                                      more than NCMAX^2 NDAT when LPACK > NCMAX^2.
 *   WPACK   work    real(NCMAX(NCMAX+1)/2)   packed work of one point.
 *   ZFIRST  work    real, Z-shaped     estimates of the first Britt-Luecke trial.
 *   FPW     work    real(NPAR,NCMAX,NDAT)    products FP'W of each point.
 *   DELP    work/out real(NPAR)        parameter step of the last trial.
 *   ZNEW    work    real, Z-shaped     trial estimates of the Britt-Luecke search.
 *   ELIN    work    real, F-shaped     linearised constraint residuals.
 *   GRAD    work    real(NPAR)         right-hand side of the normal equations.
 *   HMAT    work/out real(NPAR,NPAR)   normal matrix; on return the inverse of the
 *                                      free-parameter block.
 *   STPLO, STPUP work real(NPAR)       step bounds PLOW - POLD, PUPP - POLD.
 *   CPACK   out     real(NPAR(NPAR+1)/2)  packed covariance of the parameters
 *                                      ((i,j), j <= i, at i(i-1)/2 + j): with
 *                                      ISV = 0 and NPAR < NDAT SIGMA^2 times the
 *                                      inverse normal matrix (J'WJ)^-1 of the
 *                                      last iteration, otherwise the unscaled
 *                                      (J'WJ)^-1; not divided by PSCL.
 *   MODEL   in      routine            the caller's model: sixteen arguments, nine
 *                                      when KDEM = -2 (see above).
 *   IPRINT  in      IWORD              print level (the report works at IPRINT - 1).
 *   IODS    in      IWORD              3 weighted least squares before the switch,
 *                                      2 Deming with refresh, other Deming.
 *   ISTAT   out     IWORD              return code (below).
 *   ITER    in/out  IWORD              iteration limit; iterations performed.
 *   ARG35   -                          not read.
 *   TOL     in      real               convergence tolerance.
 *   IPERM   work/out IWORD(NPAR)       free parameters first; read by the statistics.
 *   KDEM    in      IWORD              iterations before Britt-Luecke (0 acts as 1; a
 *                                      negative value or one >= ITER: none);
 *                                      -2 nine-argument model.  Without
 *                                      Britt-Luecke iterations (the sixteen-
 *                                      argument form) the run stops at the fixed
 *                                      point of the Deming reweighting (weights
 *                                      taken at the measurements and held for
 *                                      each step), not at the errors-in-variables
 *                                      optimum: on Pearson-York's line with
 *                                      York's weights a sum of squares 0.76 %
 *                                      above it, with ISTAT 0 (both engines).  Ask for
 *                                      Britt-Luecke iterations for the optimum.
 *   ISV     in      IWORD              0: covariance scaled by the variance estimate.
 *   SIGMA   out     real               standard-deviation estimate of the fit,
 *                                      sqrt(SSQ/(NDAT - NPAR)); RMISVAL when
 *                                      NPAR >= NDAT.
 *   SSQ     out     real               objective value.
 *   FTRY    work    real, F-shaped     values or residuals at trial points.
 *   NZMIT   in      IWORD              measurement-adjustment passes at a phase end
 *                                      (< 1 taken as 1).
 *   ARG44   -                          not read.
 *   NDRV    in      IWORD              0 analytic, 1 forward, >= 2 central differences.
 *   SSND    in      real               relative step of the differences.
 *   NCALL   out     IWORD              model calls.
 *   ARG48   -                          not read.
 *   PLOW, PUPP in   real(NPAR)         parameter bounds.
 *   QPWORK  work    real(3 NPAR)       work of the bounded step.
 *   ARG52..ARG54 -                     not read.
 *   MUSER   in      caller's           handed to the model as its last argument.
 *   POLD    work    real(NPAR)         parameters at the start of the iteration.
 *   DSCAL   work    real(NPAR)         Levenberg-Marquardt scaling.
 *   LAM, LAM2 work  real, F-shaped     multipliers of the measurement updates.
 *   FBASE   work    real, F-shaped     constraint values of the base or first trial.
 *   DZ      work    real(NMMAX)        scratch of the measurement update.
 *   PSAVE   out     real(NPAR)         parameters at the end of the first phase.
 *   PSCL    in      real(NPAR)         display scales: P/PSCL is printed (0 taken as 1).
 *
 * ISTAT: 0 converged (the first-order conditions hold at the returned point:
 * the undamped step predicts a relative decrease of at most TOL or below the
 * rounding level of the objective (4 eps sum |dobj/dv_k| (|v_k| +
 * 2 sum_j |FZ Z|)), or, with
 * difference quotients, a negligible step finds no lower point and the
 * undamped step promises less than half of the objective, or the
 * residuals are at the rounding level of the data (objective at most 1e-24
 * of the sum of the squared weighted measurements), which too needs
 * parameters that the data determine, or ten trials of an iteration failed
 * without lowering the objective beyond its rounding where the undamped
 * step promises at most 4 rounding levels (with differences: where those
 * trials resolve no decrease); a Britt-Luecke iteration also needs the
 * trial's change of the merit within TOL or the rounding level, so that the
 * estimates have converged too); 1 not converged within
 * ITER, or stalled (ten accepted steps in a row of relative length at most
 * max(min(TOL, 1e-10), 16 eps), or at the floor 2e-10 of the step lengths,
 * or equal to their base, where the first-order conditions do not hold),
 * or stopped where the model has saturated in a parameter or where the
 * parameters ran off beyond 1e4 (|P0| + 0.01) (P0 the start) along a growth
 * that has lost its effect on the model (a limit at infinity), or where
 * some combination of the parameters inside their bounds has no effect on
 * the model (a pivot or reduced curvature of the unit-diagonal scaled normal
 * matrix at or below 1e-13, or with differences 10 SSND^2 kept within
 * [1e-13, 1e-11]) but moving along it (the parameter it moves most by 1e-2
 * of its magnitude, one model call per combination) changes the objective
 * beyond 4 rounding levels, unless it is the only such combination and the
 * objective rises on both sides of it after a Newton correction of the
 * other parameters (a valley of minima along a curve, as for a product of
 * two parameters: ISTAT 2 then; 6 K - 3 more calls, K - 1 the other
 * members): a stationary point of a smaller model; or the start point
 * gave no finite value of the model or its derivatives (the run ends in
 * iteration 1, the report says "THE START POINT GAVE NO FINITE VALUE OF
 * THE MODEL", CPACK and SIGMA hold RMISVAL); 2
 * converged, but the data do not determine every parameter inside its
 * bounds (a parameter without effect, or the members of a set of columns
 * of the unit-diagonal scaled normal matrix whose pivot is below 1e-13, or
 * below the level above where every such combination leaves the objective
 * as it is, as for a line through points of one abscissa): the fitted
 * values stand, and the variances, covariances and correlations of those
 * parameters are the undetermined marker, the host's RMISVAL, neither
 * scaled by the variance estimate nor by PSCL (the other parameters'
 * covariance is that of a generalised inverse: right for every combination
 * the data determine; a parameter held at a bound keeps 0); the report, not
 * forced, closes with
 * "*** PXR CONVERGED IN", I5, " ITERATIONS, BUT PARAMETERS ARE NOT
 * DETERMINED BY THE DATA ***" (the statistics carry the marker with any
 * code); 5 ten trial steps failed, or a trial equal to its base point or to
 * its objective (a stall, never taken as progress) where the first-order
 * conditions do not hold, ten times (the run ends at the last point accepted;
 * a trial where the model's values are not finite counts as failed, and the
 * first of an iteration is followed by one more trial along the undamped
 * step, shortened to half of it and to half of each parameter's move in the
 * failed step);
 * 7 constraints cannot be satisfied; 8 constraints not tightly converged;
 * 10 stopped by the host's time limit; -1 invalid counts (a negative count,
 * NMEAS(i) > NMMAX, NCONS(i) > NCMAX, LPACK too small, a zero or NaN SSND
 * where differences are taken, or a bound that is not a number): nothing is
 * done; -1 also for a measured value ZM(m,i) that is not a finite number or
 * a standard deviation R(m,i) that is not a number, with the line
 * " *** <engine>: DATA POINT",I6," MEASURED VARIABLE",I3," IS NOT A FINITE
 * NUMBER - NOTHING DONE ***" (" STANDARD DEVIATION",I3," IS NOT A NUMBER"
 * for R), <engine> LUEBRN or LUEBRI; SIGMA is RMISVAL after every -1.
 * Crossed bounds (PLOW(k) > PUPP(k)) hold P(k) on PUPP(k).
 * On value requests (1, 2) the model's derivative arguments point at arrays
 * of full size (FPW for FP; FZ itself for a sixteen-argument model's FZ); what
 * it writes there is not used.  A measurement with zero standard deviation is
 * weighted as exact, 1e8 above the smallest positive constraint variance.
 * Cost per iteration: one derivative evaluation (NPAR + sum NMEAS model calls
 * by differences) and O(NDAT NPAR^2 NCMAX^2 + NPAR^3) work.
 * The step control is relative to the data: the scaled lengths are floored
 * at 1e-6 of the root of sum (ZM/R)^2 (the start target 1000 times that).
 * Difference steps are |SSND| max(0.01 u, |x|) (|SSND| u at x = 0), u the
 * units of x: its start value (later PSAVE) for a parameter, its
 * measurement for a measured variable (1 where that is 0). */
ORVK_API void ORVK_LUEBRN(
    const IWORD *NPAR, const IWORD *NMMAX, const IWORD *NMEAS, void *MDAT1, const IWORD *NDAT,
    const IWORD *NCMAX, const IWORD *NCONS, const IWORD *ARG8, const IWORD *LPACK, double *F,
    double *P, double *Z, const double *ZM, void *MDAT2, double *FZ, double *FP, const double *R,
    double *W, double *WPACK, double *ZFIRST, double *FPW, double *DELP, double *ZNEW,
    double *ELIN, double *GRAD, double *HMAT, double *STPLO, double *STPUP, double *CPACK,
    ORVK_MODELFN MODEL, const IWORD *IPRINT, const IWORD *IODS, IWORD *ISTAT, IWORD *ITER,
    const IWORD *ARG35, const double *TOL, IWORD *IPERM, const IWORD *KDEM, const IWORD *ISV,
    double *SIGMA, double *SSQ, double *FTRY, const IWORD *NZMIT, const void *ARG44,
    const IWORD *NDRV, const double *SSND, IWORD *NCALL, const void *ARG48, const double *PLOW,
    const double *PUPP, double *QPWORK, void *ARG52, void *ARG53, void *ARG54, void *MUSER,
    double *POLD, double *DSCAL, double *LAM, double *LAM2, double *FBASE, double *DZ,
    double *PSAVE, const double *PSCL);

/* ---- alternative engine (56 arguments) -------------------------------------- */
/* ORVK_LUEBRI: estimates NPAR parameters P (PLOW <= P <= PUPP) and the
 * adjustments DELZ = ZM - Z of the measured variables of NDAT data points,
 * minimising sum (DELZ/R)^2 subject to F(P, Z) = 0 at every point, by Deming
 * and Britt-Luecke iterations (Gauss-Newton for the nine-argument model).
 * All arguments by address; Z-shaped arrays are (NMMAX,NDAT), F-shaped ones
 * (NCMAX,NDAT); work arrays need no content on entry.
 *
 *   NPAR    in      IWORD              number of parameters (echoed as N).
 *   NMMAX   in      IWORD              most measured variables of a point.
 *   NMEAS   in      IWORD(NDAT)        measured variables of each point.
 *   MDAT1   in      caller's           handed to the model only.
 *   NDAT    in      IWORD              number of data points (echoed as K).
 *   NCMAX   in      IWORD              most constraints of a point.
 *   NCONS   in      IWORD(NDAT)        constraints of each point.
 *   ARG8    -                          not read.
 *   LPACK   in      IWORD              words of one packed block of WPACK
 *                                      (>= NCMAX(NCMAX+1)/2 when NCMAX > 1).
 *   F       out     real, F-shaped     constraint values of the last evaluation.
 *   P       in/out  real(NPAR)         start values; estimates.
 *   Z       in/out  real, Z-shaped     adjusted (estimated true) values; on
 *                                      return (sixteen-argument form, ITER >= 1)
 *                                      the measurements projected onto the
 *                                      constraints at the returned P, DELZ =
 *                                      ZM - Z and SSQ the weighted sum of
 *                                      squares of those adjustments.  A
 *                                      Britt-Luecke convergence is confirmed by
 *                                      one more iteration from such estimates.
 *   ZM      in      real, Z-shaped     measured values.
 *   MDAT2   in      caller's           handed to the model only.
 *   FZ      work/out real(NCMAX,NMMAX,NDAT)  dF/dZ.
 *   FP      work/out real(NCMAX,NPAR,NDAT)   dF/dP.
 *   R       in      real, Z-shaped     standard deviations of the measured values.
 *   W       work    real(NCMAX,NCMAX,NDAT)   weight block of each point.
 *   WPACK   work    real(LPACK,NDAT)   packed weight blocks.
 *   ZPERT   work    real, Z-shaped     perturbed values of the differences (may
 *                                      be FPW: the two are never live together).
 *   FPW     work    real(NPAR,NCMAX,NDAT)    products FP'W of each point.
 *   DELP    work/out real(NPAR)        parameter step of the last iteration.
 *   DELZ    in/out  real, Z-shaped     adjustments ZM - Z.
 *   ELIN    work    real, F-shaped     linearised constraint residuals.
 *   GRAD    work    real(NPAR)         gradient, then the line-search trial.
 *   HMAT    work/out real(NPAR,NPAR)   normal matrix; the covariance on return.
 *   STPLO, STPUP work real(NPAR)       bounds of the step.
 *   CPACK   out     real(NPAR(NPAR+1)/2)  packed parameter matrix of the
 *                                      statistics ((i,j), i <= j, at j(j-1)/2 + i),
 *                                      at every print level: the unscaled inverse
 *                                      normal matrix (J'WJ)^-1(i,j) of the last
 *                                      step over sqrt(PSCL(i) PSCL(j)), whatever
 *                                      ISV (which scales only the printed
 *                                      matrix): the covariance is SIGMA^2
 *                                      sqrt(PSCL(i) PSCL(j)) CPACK(i,j).  A
 *                                      parameter held at a bound has variance
 *                                      0, an undetermined one RMISVAL.
 *   MODEL   in      routine            the caller's model: sixteen arguments, nine
 *                                      when KDEM = -2 (see above).
 *   IPRINT  in      IWORD              print level (the report works at IPRINT - 1).
 *   IODS    in      IWORD              line search of the Deming iterations: 0 none,
 *                                      2 each from STPSIZ, other from the last factor.
 *   ISTAT   out     IWORD              return code (below).
 *   ITER    in/out  IWORD              iteration limit; iterations performed.
 *   ARG35   -                          not read.
 *   TOL     in      real               convergence tolerance.
 *   IPERM   work    IWORD(NPAR)        free parameters first; read by the statistics.
 *   KDEM    in      IWORD              Deming iterations before Britt-Luecke (a
 *                                      negative value or one >= ITER: Deming
 *                                      throughout); -2 nine-argument model.
 *                                      Deming throughout (the sixteen-argument
 *                                      form) stops at the fixed point of the
 *                                      Deming reweighting, not at the errors-
 *                                      in-variables optimum (see ORVK_LUEBRN).
 *   ISV     in      IWORD              0: the printed covariance is scaled by the
 *                                      variance estimate (CPACK never is).
 *   SIGMA   out     real               standard-deviation estimate of the fit,
 *                                      sqrt(SSQ/(NDAT - NPAR)); RMISVAL when
 *                                      NPAR >= NDAT.
 *   SSQ     in/out  real               objective; its entry value is the reference
 *                                      of the first convergence test.
 *   FTRY    work    real, F-shaped     values at trial and perturbed points.
 *   ARG43   -                          not read.
 *   STPSIZ  in      real               first step factor, in (0, 1]; other values
 *                                      (NaN included) mean 1.
 *   NDRV    in      IWORD              0 analytic, 2 central, other forward differences.
 *   SSND    in      real               relative step of the differences.
 *   NCALL   out     IWORD              model calls.
 *   IBOUND  in      IWORD              >= 1: the bounds are echoed.
 *   PLOW, PUPP in   real(NPAR)         parameter bounds.
 *   QPWORK  work    real(3 NPAR)       work of the bounded step; read by the statistics.
 *   ARG52..ARG54 -                     not read.
 *   MUSER   in      caller's           handed to the model as its last argument.
 *   PSCL    in      real(NPAR)         divisors of the returned parameter matrix
 *                                      (> 0; other values taken as 1).
 *
 * ISTAT: 0 converged (first-order conditions: a negligible undamped step
 * that promises less than half of SSQ, or a change of SSQ of at most TOL
 * where the undamped step predicts no more, or a predicted decrease below
 * the rounding level of the objective, whatever TOL, or
 * residuals at the rounding level of the data (objective at most 1e-24 of
 * the sum of the squared weighted measurements), which too needs parameters
 * that the data determine); 2 converged, but the data do not determine
 * every parameter inside its bounds (one without effect, one the last step
 * held inside its bounds for lack of curvature, or the members of a set of
 * columns of the unit-diagonal scaled normal matrix with a pivot below
 * 1e-13, or at or below the level of the test under 1 where every such
 * combination leaves the objective of the Deming iterations as it is, as
 * for a line through points of one abscissa): the fitted values stand, the
 * variances, covariances and
 * correlations of those parameters are the undetermined marker, the host's
 * RMISVAL (not scaled, not divided by PSCL), the others' those of a
 * generalised inverse, and the report says "WARNING-SOME PARAMETERS ARE NOT
 * DETERMINED BY THE DATA" in place of the not-converged warning (the
 * statistics carry the marker with any code); 1 not converged within ITER,
 * or no damping of a stalled search helped, or the model saturated in a
 * parameter, or a parameter ran off beyond 1e4 (|P0| + 0.01) (P0 its
 * start) along a growth that has lost its effect on the model (a limit at
 * infinity), or some combination of the parameters inside their bounds has
 * no effect on the model at the point reached (a pivot or reduced curvature
 * of the unit-diagonal scaled normal matrix at or below 1e-13, or with
 * differences 10 SSND^2 kept within [1e-13, 1e-11]) but moving along it (the
 * parameter it moves most by 1e-2 of its magnitude, one model call per
 * combination and one at the point) changes the objective of the Deming
 * iterations beyond 4 rounding levels (unless it is the only such
 * combination and the objective rises on both sides of it after a Newton
 * correction of the other parameters, a valley of minima along a curve:
 * ISTAT 2), or the iterations are Britt-Luecke
 * ones: a stationary point of a smaller model; or the model returned
 * values or derivatives that give
 * no finite linear model (P stays where they were taken; at the start
 * point the report adds "THE START POINT GAVE NO FINITE VALUE OF THE
 * MODEL" and CPACK and SIGMA hold RMISVAL); 10 stopped by the
 * host's time limit; -1 invalid counts (negative,
 * NMEAS(i) > NMMAX, NCONS(i) > NCMAX, LPACK too small, a zero or NaN SSND
 * where differences are taken, or a bound that is not a number): nothing is
 * done; -1 also for a measured value ZM(m,i) that is not a finite number or
 * a standard deviation R(m,i) that is not a number, with the line
 * " *** <engine>: DATA POINT",I6," MEASURED VARIABLE",I3," IS NOT A FINITE
 * NUMBER - NOTHING DONE ***" (" STANDARD DEVIATION",I3," IS NOT A NUMBER"
 * for R), <engine> LUEBRN or LUEBRI; SIGMA is RMISVAL after every -1.
 * Crossed bounds (PLOW(k) > PUPP(k)) hold P(k) on PUPP(k).
 * The relative parameter steps of the convergence test are floored at 1e-4
 * of the parameter's start (1e-4 for a start of 0), and a normal matrix
 * singular to rounding gets 1e-15 of its diagonal added for the step (with
 * differences the fourth root of the level 10 SSND^2 above over 10, about
 * the root of SSND: their columns are dependent only to their own error).
 * Cost per iteration: 1 + sum NMEAS + NPAR model calls by differences (twice
 * for central), O(NDAT NPAR^2 NCMAX^2 + NPAR^3) work. */
ORVK_API void ORVK_LUEBRI(
    const IWORD *NPAR, const IWORD *NMMAX, const IWORD *NMEAS, void *MDAT1, const IWORD *NDAT,
    const IWORD *NCMAX, const IWORD *NCONS, const IWORD *ARG8, const IWORD *LPACK, double *F,
    double *P, double *Z, const double *ZM, void *MDAT2, double *FZ, double *FP, const double *R,
    double *W, double *WPACK, double *ZPERT, double *FPW, double *DELP, double *DELZ,
    double *ELIN, double *GRAD, double *HMAT, double *STPLO, double *STPUP, double *CPACK,
    ORVK_MODELFN MODEL, const IWORD *IPRINT, const IWORD *IODS, IWORD *ISTAT, IWORD *ITER,
    const IWORD *ARG35, const double *TOL, IWORD *IPERM, const IWORD *KDEM, const IWORD *ISV,
    double *SIGMA, double *SSQ, double *FTRY, const void *ARG43, const double *STPSIZ,
    const IWORD *NDRV, const double *SSND, IWORD *NCALL, const IWORD *IBOUND, const double *PLOW,
    const double *PUPP, double *QPWORK, void *ARG52, void *ARG53, void *ARG54, void *MUSER,
    const double *PSCL);

/* ---- bounded Marquardt fit by reverse communication ------------------------- */

/* ICTL word 1 (request) and word 3 (status) of ORVK_YSOLVE. */
enum {
  ORVK_YSOLVE_START = 1,       /* ICTL(1), caller: start a fit */
  ORVK_YSOLVE_REQ_COLUMN = 2,  /* derivative column of parameter ICTL(4) into DYDX */
  ORVK_YSOLVE_REQ_VALUES = 3,  /* model values at X(1..N) into YCALC(1..M) */
  ORVK_YSOLVE_REQ_VALUES2 = 4, /* the same (a trial point) */
  ORVK_YSOLVE_REQ_AGAIN = 5,   /* call again */
  ORVK_YSOLVE_DONE = -1,       /* the fit has ended: see the status ICTL(3) */
  ORVK_YSOLVE_CONVERGED = 0,   /* status: a first-order point */
  ORVK_YSOLVE_UNDETERMINED = 2, /* status (with code -1): converged, but some varied
                                   parameters have no effect on the values */
  ORVK_YSOLVE_FAILED = -1,     /* status: failed (stationary, limits, lambda limit) */
  ORVK_YSOLVE_TOO_FEW = -2,    /* status: fewer values than varied parameters */
  ORVK_YSOLVE_NOTHING = -3,    /* status: nothing to vary */
  ORVK_YSOLVE_BAD_STATE = -5,  /* status: bad code or state words */
  ORVK_YSOLVE_OUTSIDE = -6,    /* status: X outside the bounds */
  ORVK_YSOLVE_ZERO_PIVOT = -7  /* status: zero pivot */
};

/* ORVK_YSOLVE: minimises S = sum_i (Y_i(X) - YMEAS_i)^2 over XLOW <= X <= XUP
 * by Marquardt's method, asking the caller for model values and derivative
 * columns by reverse communication.  All arguments by address.
 *
 *   N      in      IWORD        number of parameters.
 *   M      in      IWORD        number of measured values.
 *   ICTL   in/out  IWORD(26)    word 1 request code, word 2 kind, word 3 status
 *                               (below), word 4 the parameter of a column request;
 *                               other words state, handed back as they are.
 *   RCTL   in/out  real(16)     words 1-5 options, each left at 0 for its default:
 *                               1 nu, the factor of the lambda steps (<= 1: 10);
 *                               2 the starting lambda (<= 0: 0.01); 3 tau, the
 *                               factor of the floor of the step tests (below;
 *                               <= 0: 0.001); 4 eps, the tolerance of the relative
 *                               steps (<= 0: 2e-5); 5 phimin: an iteration that
 *                               starts with S below it keeps the last Jacobian
 *                               (<= 0: 0, never).  Words 6-16 state: 6-9 nu, tau,
 *                               eps and phimin in use; 10 |J'r|^2 at the accepted
 *                               point (r = YMEAS - YCALC); 11 lambda of the last
 *                               trial; 12 |d|^2 and 13 (J'r)'d of its step d
 *                               (before the bounds clip it); 14 |cos| of the angle
 *                               of the scaled gradient and step; 15 S of the last
 *                               values evaluated; 16 the difference step of the
 *                               column under way.
 *   X      in/out  real(2N)     point to evaluate; X(N+1..2N) the accepted point.
 *   PMODE  in      real(N)      < 0 caller's derivative column, > 0 or NaN
 *                               difference quotients (below), 0 fixed.
 *   XUP, XLOW in   real(N)      bounds.
 *   YMEAS  in      real(M)      measured values.
 *   YCALC  in/out  real(2M)     model values at X; YCALC(M+1..2M) at the accepted point.
 *   DYDX   in      real(M)      the derivative column asked for by code 2.
 *   STAT   in/out  real(6)      1 S at the accepted point; 2 the angle (degrees)
 *                               of the scaled gradient and step of the last trial;
 *                               3 calls (refused ones included); 4 model
 *                               evaluations (1 + the sets of values evaluated, the
 *                               start's included); 5 derivative columns from the
 *                               caller; 6 the lambda
 *                               carried into the next iteration: the first trial of an
 *                               iteration uses it divided by nu (after request 1 the
 *                               starting lambda; after an accepted step lambda nu times
 *                               a factor in [1/3, 2] by the step's gain ratio, a
 *                               gain ratio rho above 2 taken as 1/rho).
 *   WORK   work    real(N*M + 2N + M)  Jacobian and saved vectors.
 *   ANORM, ASYS work real(N*(N+2))     normal matrix, damped system and step;
 *                               after status 2, ASYS(j, N+2) marks the parameters
 *                               that the values do not determine (below).
 *
 * Request codes (ICTL(1)): the caller sets 1 to start, then passes back what
 * it got: 2 derivative column of parameter ICTL(4) into DYDX, 3 and 4 model
 * values at X(1..N) into YCALC(1..M), 5 call again, -1 done.  Kind (ICTL(2)):
 * 1 column, 0 values, -1 nothing.
 * Status (ICTL(3)): N started, k > 0 step accepted with k parameters still
 * moving (code 5), 0 converged, 2 converged but not every varied parameter
 * is determined (code -1, ORVK_YSOLVE_UNDETERMINED), -1 failed, -2 fewer
 * values than varied parameters, -3 nothing to vary, -5 bad code or state
 * words, -6 X outside the bounds, -7 zero pivot.
 * Status 2: a converged fit (as for 0) in which some varied parameters free
 * to move (XLOW < XUP) have no effect at all on the values (a zero
 * derivative column: a parameter the model ignores, every parameter of a
 * constant model), so that the values do not determine them; they keep
 * their start values, the fitted values
 * stand, and ASYS(j, N+2), j = 1..N, holds the undetermined marker (the
 * host's RMISVAL, word 1 of VLK_RGLOB) for each of them and 0 for the
 * others.  (A combination of parameters with effect that has none, a
 * dependent set, ends with -1 as below.)
 * Status 0 means a first-order point: the values fit to rounding (S at most
 * 1e-24 of the sum of the squared measured values, the test of both engines;
 * a start that fits so is judged by the Jacobian there, its columns asked
 * for with codes 2 and 3 before the end, so that status 2 tells the
 * parameters without effect as at any other end), or the
 * undamped step from the accepted point moves no parameter by more than eps
 * relative (|d| <= eps (|x| + f)), or predicts a decrease below the rounding
 * of S (1e-12 S, or 4 DBL_EPSILON sum |r_i| (|YMEAS_i| + |YCALC_i|)).  The
 * floor f of a parameter, for one on its way to 0, is the smaller of
 * tau |X0| (X0 its start; tau alone where X0 = 0) and the magnitude at which
 * its effect on the values (its column's norm times it) is 1e-8 of the root
 * of the sum of the squared measured and model values: a parameter that
 * shapes the fit is judged relative to itself, however far below its start
 * it ends (a floor tau |X0| alone let a parameter that fell four orders
 * below its start stop at 3.7 correct digits), and one whose optimum is 0
 * still converges.  The same test counts the parameters still moving
 * (status k).  Every test is relative, so that the
 * verdict does not depend on the units of the values or of the parameters:
 * a parameter counts as without effect (unit row) where its column's norm
 * times max(|x|, |X0|) is at most 1e-13 of the root of the sum of the
 * squared measured and model values, differenced columns take steps of
 * 0.001 max(|x|, |X0|) (1e-5 where both are 0), and the angle of the step is
 * that of the scaled gradient and step.  The truncation error of those
 * forward differences is too large for the test: a verdict that it gives on
 * them (converged, or failed at the lambda limit or at a step clipped to
 * nothing) is first confirmed at the accepted point with second-order
 * differences of step cbrt(DBL_EPSILON) max(|x|, |X0|), about 6e-6 relative
 * (central, or one-sided through x + h and x + 2h where a bound is nearer
 * than h; two evaluations, code 3, per differenced parameter; the caller's
 * columns are asked for again at that point).  Where the test then fails the
 * fit goes on with such differences for the rest of the run, its lambda at
 * most the starting one.  A short damped
 * step is no convergence (the fit goes on); a stationary point where a
 * parameter has grown beyond 1e4 (|X0| + 0.01) along a growth
 * that has lost its effect on the values, or a parameter has lost all effect
 * on them (limits of the model), or where some combination of the
 * parameters has none (a pivot of the scaled normal matrix at the rounding
 * level, 1e-13) ends with -1, as does a run whose parameters grow beyond
 * 1e8 (|X0| + 0.01) along such a growth, and the lambda limit, which returns
 * the last accepted point and its values.  A step that the bounds clip to
 * nothing (or below the resolution of X) ends the fit without an evaluation,
 * with that same test.  A trial whose values are not all finite (a model
 * outside its range) is followed by a trial of half its step with the same
 * lambda, up to 30 halvings in an iteration; only then does lambda grow.
 * Cost: O(M N^2 + N^3) per iteration. */
ORVK_API void ORVK_YSOLVE(const IWORD *N, const IWORD *M, IWORD *ICTL, double *RCTL, double *X,
                          const double *PMODE, const double *XUP, const double *XLOW,
                          const double *YMEAS, double *YCALC, const double *DYDX, double *STAT,
                          double *WORK, double *ANORM, double *ASYS);

ORVK_END_DECLS

#endif
