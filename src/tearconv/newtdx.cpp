// ORVK_NEWTDX: bounded Gauss-Newton step through the box-constrained QP.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <new>

#include "frame/hostdata.hpp"
#include "frame/views.hpp"
#include "orvika/tearconv_newton.h"
#include "tearconv/constants.hpp"
#include "tearconv/quadpr.hpp"

namespace {

using orvika::Mat1;
using orvika::quadpr_detail::dot;
using orvika::Vec1;

// Sum of A(k)*B(k), each term divided by DWT(k) when DWT is given.
double wdot(const double* a, const double* b, IWORD n, const double* dwt) {
  if (!dwt) return dot(a, b, n);
  double s = 0.0;
  for (IWORD k = 0; k < n; ++k) s += a[k] * b[k] / dwt[k];
  return s;
}

// H = J'J, or J' diag(1/DWT) J when DWT is given; upper triangle computed
// column by column and mirrored.
void normal_matrix(IWORD n, const double* ajac, double* h, const double* dwt) {
  for (IWORD j = 0; j < n; ++j) {
    const double* aj = ajac + j * n;
    for (IWORD i = 0; i <= j; ++i) {
      const double s = wdot(ajac + i * n, aj, n, dwt);
      h[i + j * n] = s;
      h[j + i * n] = s;
    }
  }
}

// G = -J'F, or -J' diag(1/DWT) F when DWT is given.
void gradient(IWORD n, const double* ajac, const double* f, double* g, const double* dwt) {
  for (IWORD i = 0; i < n; ++i) g[i] = -wdot(ajac + i * n, f, n, dwt);
}

// No step: DX = NaN in every component, every variable non-free.
void no_step(IWORD n, double* dx, IWORD* iperm, IWORD& nfree) {
  for (IWORD k = 0; k < n; ++k) {
    dx[k] = std::numeric_limits<double>::quiet_NaN();
    iperm[k] = k + 1;
  }
  nfree = 0;
}

// A solution that is not finite (a step bound XLOW - X or XHIGH - X that
// overflowed, leaving a direction without a minimiser) is no step.
void finite_or_no_step(IWORD n, double* dx, IWORD* iperm, IWORD& nfree) {
  for (IWORD k = 0; k < n; ++k) {
    if (!std::isfinite(dx[k])) {
      no_step(n, dx, iperm, nfree);
      return;
    }
  }
}

#ifdef ORVK_HAVE_QREAL
// Scratch of the binary128 solve: H (N*N), G, DLO, DHI, DX (N each) and the
// solver's work (5N), in one block owned for the duration of a call.
// Returns an empty pointer when the block cannot be had.
std::unique_ptr<QREAL[]> qscratch(IWORD n) {
  const std::size_t nn = static_cast<std::size_t>(n);
  const std::size_t maxw = std::numeric_limits<std::size_t>::max() / sizeof(QREAL);
  if (nn > maxw / nn || nn * nn > maxw - 9 * nn) return nullptr;
  return std::unique_ptr<QREAL[]>(new (std::nothrow) QREAL[nn * nn + 9 * nn]);
}
#endif

}  // namespace

/* ORVK_NEWTDX: documented in <orvika/tearconv_newton.h>. */
extern "C" ORVK_API void ORVK_NEWTDX(const IWORD* N, const double* X, const double* F, double* DX,
                                     const double* XLOW, const double* XHIGH, double* DLO,
                                     double* DHI, const double* AJAC, double* H, double* G,
                                     IWORD* IPERM, IWORD* NFREE, double* W, const IWORD* MODE,
                                     double* DWT) {
  const IWORD n = *N;
  const IWORD extprc = orvika::host::extprc();
  if (n <= 0) {
    *NFREE = 0;
    return;
  }
  const IWORD mode = *MODE;
  const Vec1<const double> x(X, n), xlow(XLOW, n), xhigh(XHIGH, n), g(G, n);
  const Vec1<double> dx(DX, n), dlo(DLO, n), dhi(DHI, n), dwt(DWT, n);
  const Vec1<IWORD> iperm(IPERM, n);
  const Mat1<const double> h(H, n);

  if (mode == orvika::kNewtdxComputeWeights) {
    normal_matrix(n, AJAC, H, nullptr);
    for (IWORD i = 1; i <= n; ++i) {
      double big = orvika::newton_k::kWeightFloor;
      for (IWORD j = 1; j <= n; ++j) {
        const double a = std::fabs(h(i, j));
        if (a > big) big = a;
      }
      dwt(i) = big;
    }
  }
  for (IWORD i = 1; i <= n; ++i) {
    dlo(i) = xlow(i) - x(i);
    dhi(i) = xhigh(i) - x(i);
  }
  const double* weights = mode >= orvika::kNewtdxComputeWeights ? DWT : nullptr;
  gradient(n, AJAC, F, G, weights);
  normal_matrix(n, AJAC, H, weights);

  // A NaN gradient has no meaningful step: return the zero step with every
  // variable non-free rather than whatever the arrays held.
  for (IWORD i = 1; i <= n; ++i) {
    if (std::isnan(g(i))) {
      for (IWORD k = 1; k <= n; ++k) {
        dx(k) = 0.0;
        iperm(k) = k;
      }
      *NFREE = 0;
      return;
    }
  }

  // An infinite gradient entry or a normal matrix that is not finite (a
  // Jacobian entry that is not, or sums that overflow) has no step either,
  // and the QP solver refuses such data without writing one: the step is
  // NaN, so that a caller that tests it sees that there is none.
  bool finite = true;
  for (IWORD i = 1; i <= n && finite; ++i) {
    finite = std::isfinite(g(i));
    for (IWORD k = 1; k <= i && finite; ++k) finite = std::isfinite(H[(k - 1) + (i - 1) * n]);
  }
  if (!finite) {
    no_step(n, DX, IPERM, *NFREE);
    return;
  }

#ifdef ORVK_HAVE_QREAL
  if (extprc > 0) {
    std::unique_ptr<QREAL[]> scratch = qscratch(n);
    if (scratch) {
      QREAL* qh = scratch.get();
      QREAL* qg = qh + n * n;
      QREAL* qlo = qg + n;
      QREAL* qhi = qlo + n;
      QREAL* qx = qhi + n;
      QREAL* qw = qx + n;
      const Vec1<QREAL> QG(qg, n), QLO(qlo, n), QHI(qhi, n), QX(qx, n);
      for (IWORD i = 1; i <= n; ++i) {
        QG(i) = g(i);
        QLO(i) = dlo(i);
        QHI(i) = dhi(i);
      }
      std::copy(H, H + n * n, qh);  // the normal matrix, widened
      QREAL qobj = 0;
      orvika::QUADPR16(n, qh, n, qg, qlo, qhi, qx, qobj, IPERM, *NFREE, qw);
      for (IWORD i = 1; i <= n; ++i) dx(i) = static_cast<double>(QX(i));
      finite_or_no_step(n, DX, IPERM, *NFREE);
      return;
    }
  }
#else
  (void)extprc;
#endif
  double obj = 0.0;
  orvika::quadpr_solve<double>(n, H, n, G, DLO, DHI, DX, obj, IPERM, *NFREE, W);
  finite_or_no_step(n, DX, IPERM, *NFREE);
}
