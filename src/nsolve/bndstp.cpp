// BNDSTP: step factor and new point of ORVK_NSOLVE2, with a smooth approach
// to the bounds.
#include <cmath>

#include "nsolve/constants.hpp"
#include "nsolve/nsolve.hpp"

namespace orvika {

namespace k = nsolve::bndstp_k;

// Two modes: kStepFactor only sets LAMBDA from the DXMAX limits, and kBoundedStep reads LAMBDA and
// writes XNEW; any other MODE does nothing.
void BNDSTP(IWORD MODE, IWORD N, IWORD IBOUND, const double* X, double& LAMBDA, IWORD ISCAL,
            const double* CSCALE, const double* DX, double* XNEW, const double* DXMAX,
            const double* XLOW, const double* XUPP) {
  if (MODE == nsolve::helper_k::kStepFactor) {
    if (IBOUND == 0) {
      LAMBDA = 1.0;
      return;
    }
    double L = 1.0;
    for (IWORD i = 0; i < N; ++i) {
      const double d = ISCAL > 0 ? std::fabs(DX[i] * CSCALE[i]) : std::fabs(DX[i]);
      // Shrinks L until L times each scaled |DX| fits its DXMAX; DX = 4, DXMAX = 1 gives L = 0.25.
      if (L * d > DXMAX[i]) L = DXMAX[i] / d;
    }
    LAMBDA = std::fmax(L, k::kLeastFactor);
    return;
  }
  if (MODE != nsolve::helper_k::kBoundedStep) return;
  for (IWORD i = 0; i < N; ++i) {
    double e = LAMBDA * DX[i];
    if (ISCAL > 0) e *= CSCALE[i];
    double step;
    if (IBOUND == 0) {
      // Without bounds only DXMAX limits the size, and the sign of e is kept.
      step = std::copysign(std::fmin(DXMAX[i], std::fabs(e)), e);
    } else if (e > 0.0 && X[i] < XUPP[i]) {
      const double h = std::fmin(DXMAX[i], k::kGapFraction * (XUPP[i] - X[i]));
      // With h = 1 and e = 0.9 the bend gives 1 - 0.2 exp(-0.1), about 0.819.
      if (e > k::kBendEnd * h)
        step = h;
      else if (e > k::kBendStart * h)
        step = h * (1.0 - k::kBendDepth * std::exp(k::kBendStart - e / h));
      else
        step = e;
    } else if (e < 0.0 && X[i] > XLOW[i]) {
      const double m = std::fmin(DXMAX[i], k::kGapFraction * (X[i] - XLOW[i]));
      if (-e > k::kBendEnd * m)
        step = -m;
      else if (-e > k::kBendStart * m)
        step = -m * (1.0 - k::kBendDepth * std::exp(k::kBendStart + e / m));
      else
        step = e;
    } else {
      // A step away from a bound, or from a variable already at or past it, is taken whole.
      step = e;
    }
    // Clips into [XLOW, XUPP].
    XNEW[i] = std::fmax(XLOW[i], std::fmin(X[i] + step, XUPP[i]));
  }
}

}  // namespace orvika
