// Tridiagonal systems by forward elimination without pivoting and back
// substitution (the Thomas algorithm).  Row k reads
// SUB(k)*x(k-1) + DIAG(k)*x(k) + SUP(k)*x(k+1) = r(k).

#include <cmath>

#include "frame/views.hpp"
#include "kernels/constants.hpp"
#include "kernels/dense.hpp"

using orvika::Mat1;
using orvika::Vec1;

/* ORVK_TRIDIA: documented in <orvika/kernels_dense.h>. */
extern "C" ORVK_API void ORVK_TRIDIA(const IWORD* N, double* A, double* B) {
  Vec1<double> a(A), b(B);
  const IWORD n = *N;
  if (n < 1) return;
  auto sub = [a](IWORD k) { return a(k - 1); };                      // SUB(k), k >= 2
  auto diag = [a, n](IWORD k) { return a(n + k - 1); };               // DIAG(k)
  auto q = [a, n](IWORD k) -> double& { return a(2 * n + k - 1); };  // SUP(k), then Q(k)
  // The pivot P with its magnitude raised to the floor, its sign kept.
  auto floored = [](double p) {
    using orvika::kernel_k::kTridiaPivotFloor;
    const double mag = std::fabs(p) < kTridiaPivotFloor ? kTridiaPivotFloor : std::fabs(p);
    return (p < 0.0) ? -mag : mag;
  };
  // The first pivot is DIAG(1) itself, however small; only an exact zero,
  // which would divide by nothing, is replaced by +1e-35.
  const double piv1 = diag(1) == 0.0 ? floored(0.0) : diag(1);
  b(1) /= piv1;
  if (n == 1) return;
  q(1) /= piv1;
  for (IWORD k = 2; k <= n; ++k) {
    const double piv = floored(diag(k) - sub(k) * q(k - 1));
    b(k) = (b(k) - sub(k) * b(k - 1)) / piv;
    if (k < n) q(k) /= piv;
  }
  for (IWORD k = n - 1; k >= 1; --k) b(k) -= q(k) * b(k + 1);
}

/* ORVK_TOMETH: documented in <orvika/kernels_dense.h>. */
extern "C" ORVK_API void ORVK_TOMETH(const double* A, const IWORD* N, const double* D, double* X,
                                     double* GAM, double* BET) {
  Vec1<const double> d(D);
  Vec1<double> x(X), gam(GAM), bet(BET);
  const IWORD n = *N;
  if (n < 1) return;
  const Mat1<const double> a(A, 3);
  x(1) = a(2, 1);
  gam(1) = x(1) == 0.0 ? 0.0 : a(3, 1) / x(1);
  bet(1) = x(1) == 0.0 ? 0.0 : d(1) / x(1);
  for (IWORD k = 2; k <= n; ++k) {
    const double p = a(2, k) - a(1, k) * gam(k - 1);
    x(k) = p;
    if (p == 0.0) {
      gam(k) = gam(k - 1);
      bet(k) = bet(k - 1);
    } else {
      gam(k) = a(3, k) / p;
      bet(k) = (d(k) - a(1, k) * bet(k - 1)) / p;
    }
  }
  x(n) = bet(n);
  for (IWORD k = n - 1; k >= 1; --k) x(k) = bet(k) - gam(k) * x(k + 1);
}
