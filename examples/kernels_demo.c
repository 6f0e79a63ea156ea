/* A host program using the library's kernels through the public C header:
 * norms and sums of stream compositions, and a labelled dump.  The answers
 * are checked against values worked out by hand (exit status 1 if wrong). */
#include <math.h>
#include <stdio.h>

#include "orvika/orvika.h"

int main(void) {
  /* mole flows of a feed and a recycle stream (kmol/h) */
  double feed[4] = {10.0, 25.0, 5.0, 0.0};
  double recycle[4] = {2.0, 6.5, 0.5, 1.0};
  IWORD n = 4, zero = 0, unit = 6;
  double sum = 0.0, one = 1.0;

  ORVK_VRADD(&n, &one, &zero, feed, &one, &zero, recycle, &zero, recycle); /* mixer */
  ORVK_VRDUMP(&unit, &n, &zero, recycle, "MIXED FLOW", (int64_t)10);
  double norm = ORVK_AP2NRM(&n, &zero, recycle);
  ORVK_NORMSS(&n, &zero, recycle, &sum); /* flows to mole fractions */
  ORVK_VRDUMP(&unit, &n, &zero, recycle, "MOLE FRAC ", (int64_t)10);
  printf("\n  total flow %.3f kmol/h, 2-norm of flows %.4f\n", sum, norm);

  /* The mixed flow is (12, 31.5, 5.5, 1): total 50, 2-norm sqrt(1167.5),
   * mole fractions (0.24, 0.63, 0.11, 0.02). */
  const double frac[4] = {0.24, 0.63, 0.11, 0.02};
  int ok = sum == 50.0 && fabs(norm - sqrt(1167.5)) <= 1e-15 * norm;
  for (int i = 0; i < 4; ++i) ok = ok && fabs(recycle[i] - frac[i]) <= 1e-15;
  printf("  check: %s\n", ok ? "passed" : "FAILED");
  return ok ? 0 : 1;
}
