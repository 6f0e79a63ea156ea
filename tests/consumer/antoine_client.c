/* A client of the installed package: Antoine parameters fitted with
 * ORVK_BNLLSQ.  The data are ln P = A - B / (T + C) of benzene (A = 13.7819,
 * B = 2726.81, C = -55.578; P in kPa, T in K) at nine temperatures, without
 * noise, so the fit must return those parameters. */
#include <math.h>
#include <stdio.h>

#include "orvika/orvika.h"

enum { NPAR = 3, NDAT = 9 };

/* ln P at the temperatures in MDAT1; on request 0 also d ln P / d(A, B, C). */
static void antoine(const IWORD *npar, const IWORD *ndat, void *mdat1, const double *p,
                    void *mdat2, const IWORD *req, double *f, double *fp, void *muser) {
  const double *t = mdat1;
  (void)mdat2, (void)muser;
  for (IWORD i = 0; i < *ndat; ++i) {
    const double d = t[i] + p[2];
    f[i] = p[0] - p[1] / d;
    if (*req == ORVK_REG_REQ_DERIVS) {
      fp[0 + i * *npar] = 1.0;
      fp[1 + i * *npar] = -1.0 / d;
      fp[2 + i * *npar] = p[1] / (d * d);
    }
  }
}

int main(void) {
  const double exact[NPAR] = {13.7819, 2726.81, -55.578};
  double t[NDAT], lnp[NDAT], sd[NDAT];
  for (int i = 0; i < NDAT; ++i) {
    t[i] = 290.0 + 10.0 * i;
    lnp[i] = exact[0] - exact[1] / (t[i] + exact[2]);
    sd[i] = 0.005; /* standard deviation of each ln P */
  }
  double p[NPAR] = {15.0, 3000.0, 0.0}; /* start */
  double plow[NPAR], pupp[NPAR], pscl[NPAR] = {1, 1, 1};
  IWORD npar = NPAR, ndat = NDAT, iter = 100, iods = 0, iprint = 0, ndrv = 0, ibound = 0;
  IWORD ieng = 0, iflag1 = 0, ncall = 0, istat = ORVK_REG_BAD_COUNTS;
  double stpsiz = 1.0, tol = 1e-10, ssnd = 1e-6, ssq, sigma;
  double rwork[2 * NPAR * NDAT + 10 * NDAT + 9 * NPAR + 1], zadj[NDAT];
  double cpack[NPAR * (NPAR + 1) / 2], hmat[NPAR * NPAR + NPAR];
  IWORD iwork[NPAR + 2 * NDAT];

  ORVK_BNLLSQ(&npar, &ndat, t, p, lnp, NULL, sd, antoine, &iter, &iods, &stpsiz, &tol, &iprint,
              &ndrv, &ibound, plow, pupp, &iflag1, NULL, NULL, &ssnd, rwork, iwork, &ssq, &sigma,
              zadj, cpack, hmat, &ncall, &istat, NULL, &ieng, pscl);

  double err = 0;
  for (int j = 0; j < NPAR; ++j) err = fmax(err, fabs(p[j] - exact[j]) / fabs(exact[j]));
  printf("ISTAT %ld after %ld iterations: A %.6f, B %.4f, C %.5f, largest relative error %.1e\n",
         (long)istat, (long)iter, p[0], p[1], p[2], err);
  const int ok = istat == ORVK_REG_CONVERGED && err < 1e-6;
  printf("%s\n", ok ? "ok" : "FAILED");
  return ok ? 0 : 1;
}
