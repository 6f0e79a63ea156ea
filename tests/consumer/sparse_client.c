/* A client of the installed package: reads a Matrix Market system (path as
 * the argument), solves it with ORVK_CONTRL, refactors new values with the
 * kept ordering (ORDOPT 6), re-solves a new right-hand side with the kept
 * factors (METHOD 6), and checks the scaled residual of each solution. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "orvika/orvika.h"

static IWORD n, nz, *ri, *ci; /* the matrix as 1-based triplets */
static double *va;

static int read_mtx(const char *file) {
  char line[256];
  FILE *f = fopen(file, "r");
  if (!f || !fgets(line, sizeof line, f) || !strstr(line, "coordinate real general")) return 0;
  while (fgets(line, sizeof line, f) && line[0] == '%') continue;
  long r, c, e;
  if (sscanf(line, "%ld %ld %ld", &r, &c, &e) != 3 || r != c) return 0;
  n = r, nz = e;
  ri = malloc(sizeof *ri * nz), ci = malloc(sizeof *ci * nz), va = malloc(sizeof *va * nz);
  for (IWORD k = 0; k < nz; ++k)
    if (fscanf(f, "%ld %ld %lf", &r, &c, &va[k]) != 3) return 0;
    else ri[k] = r, ci[k] = c;
  fclose(f);
  return 1;
}

/* ||b - A x||_inf / (||A||_inf ||x||_inf + ||b||_inf) for the triplets. */
static double scaled_residual(const double *x, const double *b) {
  double *r = calloc(n, sizeof *r), *s = calloc(n, sizeof *s), rn = 0, an = 0, xn = 0, bn = 0;
  for (IWORD k = 0; k < nz; ++k) {
    r[ri[k] - 1] += va[k] * x[ci[k] - 1];
    s[ri[k] - 1] += fabs(va[k]);
  }
  for (IWORD i = 0; i < n; ++i) {
    rn = fmax(rn, fabs(b[i] - r[i])), an = fmax(an, s[i]);
    xn = fmax(xn, fabs(x[i])), bn = fmax(bn, fabs(b[i]));
  }
  free(r), free(s);
  return rn / (an * xn + bn);
}

/* The work space holds integers and reals in the same 8-byte words. */
static IWORD *w;
static void put(IWORD pos, double v) { memcpy(&w[pos - 1], &v, sizeof v); }
static double get(IWORD pos) {
  double v;
  memcpy(&v, &w[pos - 1], sizeof v);
  return v;
}

/* Places B at word 1 and the triplets at the end of the SPENDE words. */
static void place(IWORD spende, const double *b) {
  ORVK_SPOPT2.IB = 1;
  ORVK_SPOPT2.IA = spende - nz + 1;
  ORVK_SPOPT2.JVECT = ORVK_SPOPT2.IA - nz;
  ORVK_SPOPT2.IVECT = ORVK_SPOPT2.JVECT - nz;
  for (IWORD i = 0; i < n; ++i) put(1 + i, b[i]);
  for (IWORD k = 0; k < nz; ++k) {
    w[ORVK_SPOPT2.IVECT - 1 + k] = ri[k];
    w[ORVK_SPOPT2.JVECT - 1 + k] = ci[k];
    put(ORVK_SPOPT2.IA + k, va[k]);
  }
}

/* One ORVK_CONTRL call; x receives the solution; the return is IERR. */
static IWORD contrl(IWORD spende, double *x) {
  IWORD nn = n, nzz = nz, ierr = 0;
  ORVK_CONTRL(w, (double *)w, &spende, &nn, &nzz, &ierr);
  if (ierr >= 0)
    for (IWORD i = 0; i < n; ++i) x[i] = get(ORVK_SPOPT2.X + i);
  return ierr;
}

int main(int argc, char **argv) {
  if (argc != 2 || !read_mtx(argv[1])) {
    fprintf(stderr, "usage: sparse_client file.mtx (coordinate real general)\n");
    return 2;
  }
  double *b = calloc(n, sizeof *b), *x = calloc(n, sizeof *x);
  for (IWORD k = 0; k < nz; ++k) b[ri[k] - 1] += va[k]; /* b = A (1, ..., 1) */

  ORVK_SPARMI.INTRAT = 1; /* one integer per 8-byte word */
  ORVK_INITSP();
  ORVK_SPOPT2.METHOD = 5; /* keeps the factors for re-solves (METHOD 6) */
  ORVK_SPOPT2.CBSROW = n;
  ORVK_SPOPT2.ORDOPT = 4;
  ORVK_SPOPT1.PIVTL1 = ORVK_SPOPT1.PIVTL2 = 0.1;
  ORVK_SPOPT4.NRHSMX = ORVK_SPOPT4.NRHS = 1;

  /* Double the space while it is below the least size (-13) or the
   * factors lack room (-9, -10). */
  IWORD spende = 10 * (n + nz), ierr;
  for (;;) {
    w = calloc(spende, sizeof *w);
    place(spende, b);
    ierr = contrl(spende, x);
    if (ierr != ORVK_SP_WORK_BELOW_MIN && ierr != ORVK_SP_LOWMAX_SHORT && ierr != ORVK_SP_MAXA_SHORT)
      break;
    free(w);
    spende *= 2;
  }
  const double r1 = scaled_residual(x, b);
  printf("solve:    IERR %ld, work space %ld words, scaled residual %.1e\n", (long)ierr, (long)spende, r1);
  if (ierr < 0) return 1;

  /* Refactor new values on the same pattern (row i times 1 + i/n) with the
   * kept ordering: the call left the matrix sorted by rows at IVECT, JVECT,
   * IA, and the new values go there, in that order. */
  for (IWORD k = 0; k < nz; ++k) {
    const IWORD row = w[ORVK_SPOPT2.IVECT - 1 + k];
    put(ORVK_SPOPT2.IA + k, get(ORVK_SPOPT2.IA + k) * (1.0 + (double)row / n));
    va[k] *= 1.0 + (double)ri[k] / n;
  }
  for (IWORD i = 0; i < n; ++i) put(1 + i, b[i]);
  ORVK_SPOPT2.ORDOPT = 6;
  ierr = contrl(spende, x);
  const double r2 = scaled_residual(x, b);
  printf("refactor: IERR %ld, scaled residual %.1e\n", (long)ierr, r2);
  if (ierr < 0) return 1;

  /* Re-solve with the kept factors: b = A (1, ..., 1) of the new values. */
  memset(b, 0, sizeof *b * n);
  for (IWORD k = 0; k < nz; ++k) b[ri[k] - 1] += va[k];
  for (IWORD i = 0; i < n; ++i) put(1 + i, b[i]); /* B only */
  ORVK_SPOPT2.METHOD = 6;
  ierr = contrl(spende, x);
  const double r3 = scaled_residual(x, b);
  printf("re-solve: IERR %ld, scaled residual %.1e\n", (long)ierr, r3);
  /* Threshold pivoting keeps the scaled residual a modest multiple of the
   * rounding unit, 2.2e-16. */
  const int ok = ierr >= 0 && r1 < 1e-12 && r2 < 1e-12 && r3 < 1e-12;
  printf("%s\n", ok ? "ok" : "FAILED");
  return ok ? 0 : 1;
}
