// Dense matrix product P = A*B.

#include "kernels/dense.hpp"

/* ORVK_MC01AD: documented in <orvika/kernels_dense.h>. */
extern "C" ORVK_API void ORVK_MC01AD(const double* A, const double* B, double* P, const IWORD* M,
                                     const IWORD* K, const IWORD* N, const IWORD* LDA,
                                     const IWORD* LDB, const IWORD* LDP) {
  const IWORD m = *M, k = *K, n = *N, lda = *LDA, ldb = *LDB, ldp = *LDP;
  if (m <= 0 || n <= 0) return;
  // Every leading dimension is judged, whether or not its array is read:
  // K <= 0 reads neither A nor B, yet a too small LDB still refuses the call.
  if (lda < m || ldb < k || ldp < m) return;
  for (IWORD j = 0; j < n; ++j) {
    double* pj = P + j * ldp;
    for (IWORD i = 0; i < m; ++i) pj[i] = 0.0;
    for (IWORD l = 0; l < k; ++l) {
      const double blj = B[l + j * ldb];
      const double* al = A + l * lda;
      for (IWORD i = 0; i < m; ++i) pj[i] += al[i] * blj;
    }
  }
}
