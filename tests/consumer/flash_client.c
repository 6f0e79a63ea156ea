/* A client of the installed package: a three-component isothermal flash
 * solved with ORVK_NSOLVE, sparse Jacobian, reverse communication.
 *
 * Unknowns: the liquid mole fractions x1..x3 and the vapour fraction beta
 * (the vapour is y_i = K_i x_i).  Equations: the component balances
 *   (1 - beta + beta K_i) x_i - z_i = 0,   i = 1..3,
 * and the Rachford-Rice condition sum y - sum x = sum (K_i - 1) x_i = 0.
 * With K_2 = 1 the Rachford-Rice equation
 *   0.3 (3 - 1) / (1 + 2 beta) + 0.3 (0.35 - 1) / (1 - 0.65 beta) = 0
 * is linear: 0.6 (1 - 0.65 beta) = 0.195 (1 + 2 beta), beta = 0.405 / 0.78. */
#include <math.h>
#include <stdio.h>

#include "orvika/orvika.h"

enum { N = 4, NZ = 9 };
static const double z[3] = {0.3, 0.4, 0.3}, K[3] = {3.0, 1.0, 0.35};

int main(void) {
  /* Entries: (i, i) and (i, 4) of the balances, (4, j) of Rachford-Rice. */
  const IWORD irn[NZ] = {1, 1, 2, 2, 3, 3, 4, 4, 4}, icn[NZ] = {1, 4, 2, 4, 3, 4, 1, 2, 3};
  double x[N] = {0.3, 0.4, 0.3, 0.5}, xlb[N] = {0, 0, 0, 0}, xub[N] = {1, 1, 1, 1};
  double dxub[N] = {0.5, 0.5, 0.5, 0.5}, xbest[N], f[N], bj[NZ], rscale[N], cscale[N];
  double bwork[2 * N + NZ], work[7 * N], rwork[2000], facexp[1] = {0};
  IWORD nz = NZ, irnum[N] = {1, 2, 3, 4}, ilist[N], unused[N + 1] = {0}, *iwork = (IWORD *)rwork;
  const IWORD n = N, zero = 0, one = 1, imiss = -99999, lwork = 2000;
  const double rmiss = 1e35;
  /* Options: IMISS and RMISS select the defaults. */
  double tol = 1e-12, divbnd = rmiss, stptol = rmiss, trfac = rmiss, rmserr, rms0;
  IWORD maxit = 50, maxbnd = imiss, maxdiv = imiss, iter, iter0 = imiss, nlead = imiss;
  IWORD lsrch = 0, ireuse = imiss, istpts = 0, jupdt = 1, irscl = 0, icscl = 0, iout = 6;
  IWORD icode = ORVK_NSOLVE_START;

  /* The sparse LU package solves the Newton steps: its defaults first. */
  ORVK_SPARMI.INTRAT = 1;
  ORVK_INITSP();

  for (;;) {
    ORVK_NSOLVE(&n, &nz, &zero, &zero, &zero, x, xub, xlb, dxub, xbest, f, irn, icn, bj, irnum,
                unused, unused, unused, unused, unused, facexp, rscale, cscale, bwork, work, ilist,
                rwork, iwork, &tol, &divbnd, &stptol, &trfac, &rmserr, &rms0, &rmiss, &lwork,
                &maxit, &maxbnd, &maxdiv, &iter, &iter0, &nlead, &lsrch, &ireuse, &istpts, &zero,
                &zero, &jupdt, &irscl, &icscl, &one, &imiss, &iout, &zero, &icode);
    if (icode >= ORVK_NSOLVE_REQ_RESIDUALS && icode <= ORVK_NSOLVE_REQ_SEARCH) { /* F(X) */
      double rr = 0;
      for (int i = 0; i < 3; ++i) {
        f[i] = (1 - x[3] + x[3] * K[i]) * x[i] - z[i];
        rr += (K[i] - 1) * x[i];
      }
      f[3] = rr;
    } else if (icode == ORVK_NSOLVE_REQ_FIRST_JACOBIAN || icode == ORVK_NSOLVE_REQ_JACOBIAN) {
      /* Jacobian values at X, in the order of IRN, ICN */
      for (int i = 0; i < 3; ++i) {
        bj[2 * i] = 1 - x[3] + x[3] * K[i];
        bj[2 * i + 1] = (K[i] - 1) * x[i];
        bj[6 + i] = K[i] - 1;
      }
    } else { /* a final code: 0 converged, below 0 failed */
      break;
    }
  }
  /* The residuals at the answer, and the mole fractions summing to one. */
  double res = 0, sx = 0, sy = 0, rr = 0;
  for (int i = 0; i < 3; ++i) {
    res = fmax(res, fabs((1 - x[3] + x[3] * K[i]) * x[i] - z[i]));
    rr += (K[i] - 1) * x[i], sx += x[i], sy += K[i] * x[i];
  }
  res = fmax(res, fabs(rr));
  printf("ICODE %ld after %ld iterations: beta %.10f, x %.6f %.6f %.6f, largest residual %.1e\n",
         (long)icode, (long)iter, x[3], x[0], x[1], x[2], res);
  const int ok = icode == ORVK_NSOLVE_CONVERGED && res < 1e-10 && fabs(sx - 1) < 1e-10 &&
                 fabs(sy - 1) < 1e-10 && fabs(x[3] - 0.405 / 0.78) < 1e-10;
  printf("%s\n", ok ? "ok" : "FAILED");
  return ok ? 0 : 1;
}
