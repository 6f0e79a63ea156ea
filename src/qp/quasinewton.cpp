// Quasi-Newton updates: damped BFGS (ORVK_BFGS1), symmetric rank-2 update with a
// chosen scaling vector (ORVK_GUPDAT), and the DFP/BFGS inverse update with the
// search direction and the perturbation sweep (ORVK_DFPBFS).
//
// Reference: M. J. D. Powell, A fast algorithm for nonlinearly constrained
// optimization calculations, Lecture Notes in Math. 630 (1978) (damping);
// J. E. Dennis, R. B. Schnabel, Numerical Methods for Unconstrained
// Optimization and Nonlinear Equations (1983), ch. 9 (the update family).
#include <cmath>
#include <limits>

#include "frame/format.hpp"
#include "frame/units.hpp"
#include "kernels/dense.hpp"
#include "frame/views.hpp"
#include "orvika/kernels_sparse.h"
#include "qp/qp.hpp"
#include "qp/qp_state.hpp"

namespace {

using orvika::Mat1;
using orvika::Vec1;

using orvika::qp_k::kAuxPrintDumps;
using orvika::qp_k::kBfgsMax;
using orvika::qp_k::kBfgsPowell;
using orvika::qp_k::kBfgsUndamped;
using orvika::qp_k::kDfpSkip;
using orvika::qp_k::kGupdatScaleMS;
using orvika::qp_k::kGupdatScaleS;
using orvika::qp_k::kInformative;
using orvika::qp_k::kInnerRounding;
using orvika::qp_k::kPowellTarget;
using orvika::qp_k::kPowellThreshold;
using orvika::qp_k::kUpdateOffset;
constexpr IWORD kGupdMax = orvika::QuasiNewtonKept::kGupdMax;


double dot(IWORD n, const double* x, const double* y) {
  const IWORD z = 0;
  return ORVK_DINNER(&n, &z, x, &z, y);
}

// Bound of the rounding error of an inner product of N terms, per unit of
// the sum of the terms' magnitudes.
double rounding_bound(IWORD n) {
  return kInnerRounding * static_cast<double>(n + 1) * std::numeric_limits<double>::epsilon();
}

// A denominator of an update, taken without its offset 1e-12, carries
// information when it is clearly away from zero: above a thousand offsets
// and above ERR, the rounding error of its products.  Below that (a zero
// step, zero curvature, a step so short that the offset would decide) the
// update would add terms divided by little more than the offset.
bool informative(double raw, double err) { return std::fabs(raw) > kInformative && std::fabs(raw) > err; }

void refuse(IWORD unit, const char* name, IWORD limit) {
  orvika::write_empty(unit);
  orvika::write_rec(unit, orvika::Rec().X(4).A(name).A(": N EXCEEDS").I(limit, 4).A(
                              ", MATRIX NOT UPDATED"));
}

}  // namespace

// ORVK_BFGS1: damped BFGS update; arguments in orvika/qp.h.
extern "C" ORVK_API void ORVK_BFGS1(const IWORD* N, const double* S, const double* Y, double* B,
                                    const IWORD* IDAMP, const IWORD* IOUT, const IWORD* IPRINT) {
  const IWORD n = *N;
  if (n < 1) return;
  if (n > kBfgsMax) {
    refuse(*IOUT, "ORVK_BFGS1", kBfgsMax);
    return;
  }
  double as[kBfgsMax], eta[kBfgsMax];
  orvika::MTVMUL(n, n, 0, B, 0, S, 0, as);
  const double yts = dot(n, Y, S) + kUpdateOffset;
  const double stas = dot(n, S, as) + kUpdateOffset;
  double theta = orvika::g_qp_kept.quasi.bfgs_theta;
  if (yts >= kPowellThreshold * stas || *IDAMP == kBfgsUndamped) {
    theta = 1.0;
  } else if (*IDAMP == kBfgsPowell) {
    if (stas - yts == 0) return;
    theta = kPowellTarget * stas / (stas - yts);
  }
  for (IWORD k = 0; k < n; ++k) eta[k] = theta * Y[k] + (1.0 - theta) * as[k];
  const double etats = dot(n, eta, S) + kUpdateOffset;
  const IWORD ip = *IPRINT, unit = *IOUT;
  if (ip >= kAuxPrintDumps) {
    orvika::qp_detail::dump_r(unit, n, 0, S, "S         ");
    orvika::qp_detail::dump_r(unit, n, 0, as, "AS        ");
    orvika::qp_detail::dump_sr(unit, yts, "YTS       ");
    orvika::qp_detail::dump_sr(unit, stas, "STAS      ");
    orvika::qp_detail::dump_sr(unit, theta, "THETA     ");
    orvika::qp_detail::dump_r(unit, n, 0, eta, "ETA       ");
    orvika::qp_detail::dump_sr(unit, etats, "ETATS     ");
  }
  if (stas == 0 || etats == 0 || !std::isfinite(stas) || !std::isfinite(etats) ||
      !std::isfinite(theta))
    return;
  // s'Bs and eta's without their offsets, against the offsets and against
  // bounds of the rounding errors of their products (through |B||s|).
  const double rnd = rounding_bound(n);
  const double wy = std::fabs(theta), wb = std::fabs(1.0 - theta);
  double err_sbs = 0, err_eta = 0;
  for (IWORD k = 0; k < n; ++k) {
    double abs_bs = 0;
    for (IWORD j = 0; j < n; ++j) abs_bs += std::fabs(B[k + j * n]) * std::fabs(S[j]);
    const double sk = rnd * std::fabs(S[k]);
    err_sbs += sk * abs_bs;
    err_eta += sk * (wy * std::fabs(Y[k]) + (wb == 0 ? 0.0 : wb * abs_bs));
  }
  if (!informative(dot(n, S, as), err_sbs) || !informative(dot(n, eta, S), err_eta)) return;
  orvika::g_qp_kept.quasi.bfgs_theta = theta;
  for (IWORD i = 0; i < n; ++i)
    for (IWORD k = 0; k < n; ++k) {
      double inc = eta[k] * eta[i] / etats - as[k] * as[i] / stas;
      // A product past the range: the same terms from the quotients first.
      if (!std::isfinite(inc)) inc = eta[k] * (eta[i] / etats) - as[k] * (as[i] / stas);
      B[k + i * n] += inc;
    }
}

// ORVK_GUPDAT: symmetric rank-2 update; arguments in orvika/qp.h.
extern "C" ORVK_API void ORVK_GUPDAT(const IWORD* N, const double* S, const double* Y,
                                     const double* M, double* A, const IWORD* IOUT,
                                     const IWORD* IPRINT) {
  const IWORD n = *N;
  if (n < 1) return;
  if (n > kGupdMax) {
    refuse(*IOUT, "ORVK_GUPDAT", kGupdMax);
    return;
  }
  double as[kGupdMax], r[kGupdMax];
  orvika::MTVMUL(n, n, 0, A, 0, S, 0, as);
  const double one = 1.0, mone = -1.0;
  const IWORD z = 0;
  ORVK_VRADD(&n, &one, &z, Y, &mone, &z, as, &z, r);
  const IWORD mode = orvika::nlpint(ORVK_NLPINT_UPDMODE);
  // A new c that is not finite serves this call (which then leaves A) but is
  // not kept: a later call that keeps c takes the last finite one.
  double cnew[kGupdMax];
  const double* c = orvika::g_qp_kept.quasi.gupdat_c;
  if (mode == kGupdatScaleS || mode == kGupdatScaleMS) {
    if (mode == kGupdatScaleS)
      for (IWORD k = 0; k < n; ++k) cnew[k] = S[k];
    else
      orvika::MTVMUL(n, n, 0, M, 0, S, 0, cnew);
    bool finite = true;
    for (IWORD k = 0; k < n; ++k) finite = finite && std::isfinite(cnew[k]);
    if (finite)
      for (IWORD k = 0; k < n; ++k) orvika::g_qp_kept.quasi.gupdat_c[k] = cnew[k];
    else
      c = cnew;
  }
  const IWORD ip = *IPRINT, unit = *IOUT;
  if (ip >= kAuxPrintDumps) {
    orvika::qp_detail::dump_r(unit, n, 0, S, "S         ");
    orvika::qp_detail::dump_r(unit, n, 0, c, "Q         ");
  }
  const double cs = dot(n, c, S);
  double err_cs = 0;
  for (IWORD k = 0; k < n; ++k) err_cs += std::fabs(c[k]) * std::fabs(S[k]);
  err_cs *= rounding_bound(n);
  const double d = kUpdateOffset + cs;
  const double e = dot(n, r, S);
  if (d != 0 && std::isfinite(d) && std::isfinite(e) && informative(cs, err_cs)) {
    // Where d^2 leaves the normal range or a product overflows, the terms
    // are formed from the quotients by d (c_k/d, e/d) instead.
    const double dd = d * d;
    const bool plain = std::isfinite(dd) && dd >= std::numeric_limits<double>::min();
    const double ed = e / d;
    for (IWORD i = 0; i < n; ++i)
      for (IWORD k = 0; k < n; ++k) {
        double inc = plain ? (r[i] * c[k] + r[k] * c[i]) / d - c[k] * e * c[i] / dd : 0.0;
        if (!plain || !std::isfinite(inc)) {
          const double ck = c[k] / d, ci = c[i] / d;
          inc = r[i] * ck + r[k] * ci - ck * ed * c[i];
        }
        A[k + i * n] += inc;
      }
  }
  if (ip >= kAuxPrintDumps) orvika::qp_detail::dump_r(unit, n * n, 0, A, "A BLOCK   ");
}

// ORVK_DFPBFS: DFP/BFGS inverse update; arguments in orvika/qp.h.
extern "C" ORVK_API void ORVK_DFPBFS(const LWORD* L1, LWORD* L2, IWORD* K, const IWORD* N,
                                     double* X, double* XOLD, const double* G, double* GOLD,
                                     double* S, const double* DX, double* H, double* YV,
                                     double* HY) {
  const IWORD n = *N;
  if (n < 1) return;
  const Mat1<double> h(H, n);
  const Vec1<double> x(X), xold(XOLD), s(S);
  const Vec1<const double> dx(DX);
  // OUT := SIGN H V.
  auto hmul = [&](const double* v_, double* out_, double sign) {
    const Vec1<const double> v(v_);
    const Vec1<double> out(out_);
    for (IWORD i = 1; i <= n; ++i) out(i) = 0;
    for (IWORD j = 1; j <= n; ++j)
      for (IWORD i = 1; i <= n; ++i) out(i) += sign * h(i, j) * v(j);
  };
  if (!orvika::is_true(*L1)) {
    for (IWORD i = 0; i < n; ++i) {
      S[i] = X[i] - XOLD[i];
      YV[i] = G[i] - GOLD[i];
    }
    double sy = dot(n, YV, S);
    hmul(YV, HY, 1.0);
    const double c = dot(n, YV, HY);
    if (sy < kPowellThreshold * c && c > 0) {
      const double theta = kPowellTarget * c / (c - sy);
      for (IWORD i = 0; i < n; ++i) S[i] = theta * S[i] + (1.0 - theta) * HY[i];
      sy = kPowellThreshold * c;
    }
    const bool dfp = sy < c;
    const bool skip = !std::isfinite(sy) || !std::isfinite(c) || std::fabs(sy) < kDfpSkip ||
                      (dfp && std::fabs(c) < kDfpSkip);
    if (!skip) {
      const Vec1<const double> v(HY);
      const double w = 1.0 + c / sy;
      for (IWORD j = 1; j <= n; ++j)
        for (IWORD k = j; k <= n; ++k) {
          const double sk = s(k), sj = s(j), vk = v(k), vj = v(j);
          double upd = dfp ? h(k, j) + sk * sj / sy - vk * vj / c
                           : h(k, j) + ((w * sk - vk) * sj - sk * vj) / sy;
          // A product past the range: the same terms from the quotients first.
          if (!std::isfinite(upd) && std::isfinite(h(k, j)))
            upd = dfp ? h(k, j) + sk * (sj / sy) - vk * (vj / c)
                      : h(k, j) + (w * (sk * (sj / sy)) - vk * (sj / sy)) - sk * (vj / sy);
          h(k, j) = upd;
          h(j, k) = upd;
        }
    }
  }
  if (!orvika::is_true(*L2)) {
    hmul(G, S, -1.0);
    for (IWORD i = 0; i < n; ++i) {
      XOLD[i] = X[i];
      GOLD[i] = G[i];
    }
    return;
  }
  if (*K <= 0) {
    for (IWORD i = 0; i < n; ++i) {
      XOLD[i] = X[i];
      GOLD[i] = G[i];
    }
    *K = 1;
    X[0] = XOLD[0] + DX[0];
    return;
  }
  if (*K <= n) x(*K) = xold(*K);
  if (*K >= n) {
    hmul(GOLD, S, -1.0);
    *L2 = ORVK_FALSE;
    return;
  }
  *K += 1;
  x(*K) = xold(*K) + dx(*K);
}
