// SSCALV, SSCALJ, VCLAMP: scaling of the sparse Newton solvers' vectors
// and Jacobians, and the clamp of scaled values.
#include <cmath>

#include "frame/views.hpp"
#include "nsolve/constants.hpp"
#include "nsolve/nsolve.hpp"

namespace orvika {

// With MODE kToScaled Y(i) = X(i)/S(i), with kFromScaled X(i) = S(i)*Y(i); a FLAG of 0 copies
// unchanged, and any other MODE leaves both arrays untouched. Example: X=6, S=2 gives Y=3, and
// back X=6.
void SSCALV(IWORD N, IWORD MODE, IWORD FLAG, double* X, const double* S, double* Y) {
  if (N <= 0) return;
  if (MODE == nsolve::helper_k::kToScaled) {
    for (IWORD i = 0; i < N; ++i) Y[i] = FLAG != 0 ? X[i] / S[i] : X[i];
  } else if (MODE == nsolve::helper_k::kFromScaled) {
    for (IWORD i = 0; i < N; ++i) X[i] = FLAG != 0 ? S[i] * Y[i] : Y[i];
  }
}

void SSCALJ(IWORD /*N1*/, IWORD N, IWORD NZ, IWORD ISTOR, IWORD MODE, IWORD IRS,
            const double* RFAC, IWORD ICS, const double* CFAC, const IWORD* IRN, const IWORD* ICN,
            double* BJ, double* BJS) {
  const bool coord = ISTOR == nsolve::options_k::kSparse;
  if (coord && NZ <= 0) return;
  const bool scale = MODE == nsolve::helper_k::kToScaled;
  double* to = scale ? BJS : BJ;
  const double* from = scale ? BJ : BJS;
  // The source is copied into the target first, so both passes below scale the target in place.
  for (IWORD k = 0; k < NZ; ++k) to[k] = from[k];
  const Vec1<const double> rfac(RFAC, N), cfac(CFAC, N);
  auto inside = [N](IWORD i) { return i >= 1 && i <= N; };
  if (coord) {
    const Vec1<const IWORD> irn(IRN, NZ), icn(ICN, NZ);
    const Vec1<double> t(to, NZ);
    // Scaling divides by the row factor and multiplies by the column factor, unscaling does the
    // reverse: entry 10 with factors 2 and 3 becomes 15, and 15 returns to 10. An index outside
    // 1..N leaves its entry as copied.
    if (IRS > 0)
      for (IWORD k = 1; k <= NZ; ++k)
        if (inside(irn(k))) t(k) = scale ? t(k) / rfac(irn(k)) : t(k) * rfac(irn(k));
    if (ICS > 0)
      for (IWORD k = 1; k <= NZ; ++k)
        if (inside(icn(k))) t(k) = scale ? t(k) * cfac(icn(k)) : t(k) / cfac(icn(k));
    return;
  }
  if (N <= 0) return;
  const Mat1<double> t(to, N);
  if (IRS > 0)
    for (IWORD j = 1; j <= N; ++j)
      for (IWORD i = 1; i <= N; ++i) {
        double& v = t(i, j);
        v = scale ? v / rfac(i) : v * rfac(i);
      }
  if (ICS > 0)
    for (IWORD j = 1; j <= N; ++j)
      for (IWORD i = 1; i <= N; ++i) {
        double& v = t(i, j);
        v = scale ? v * cfac(j) : v / cfac(j);
      }
}

void VCLAMP(IWORD N, double LO, double HI, double* X) {
  for (IWORD i = 0; i < N; ++i) {
    const double x = X[i];
    // A NaN takes the magnitude HI and comes out positive, as does -0.0; for example, -1e40 with
    // HI 1e35 becomes -1e35.
    const double m = std::isnan(x) ? HI : std::fabs(x);
    const double c = std::fmax(LO, std::fmin(HI, m));
    X[i] = x < 0.0 ? -c : c;
  }
}

}  // namespace orvika
