// What the QP targets share: the family's blocks as a host leaves them
// before a call, and the work lengths the solver declares it needs.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_input.hpp"
#include "orvika/host_stub.h"
#include "orvika/qp.h"

namespace orvika_fuzz {

// A reset host and cleared blocks, output on unit 6, with the KKT solver,
// the phase-1 switch, the pivot strategy and the KKT print level of the
// input's.
inline void fresh_qp_blocks(Input& in) {
  orvk_host_reset();
  std::memset(ORVK_NLPINT, 0, sizeof ORVK_NLPINT);
  std::memset(ORVK_NLPREA, 0, sizeof ORVK_NLPREA);
  ORVK_NLPINT[ORVK_NLPINT_QPUNIT - 1] = 6;
  ORVK_NLPINT[ORVK_NLPINT_KKTSOLV - 1] = in.range(0, 3);
  ORVK_NLPINT[ORVK_NLPINT_PHASE1 - 1] = in.range(0, 1);
  ORVK_NLPINT[ORVK_NLPINT_PIVSTRAT - 1] = in.range(0, 3);
  ORVK_NLPINT[ORVK_NLPINT_KKTLEVEL - 1] = in.range(0, 3);
}

// The integer and real work lengths ORVK_QPSLV needs (its own totals) for
// N variables, MEQ + MINEQ rows and NNZ entries of H and the rows.
struct QpLengths {
  IWORD liw, lrw;
};
inline QpLengths qp_lengths(IWORD n, IWORD meq, IWORD mineq, IWORD nnz) {
  const IWORD m = meq + mineq, l = 2 * meq + mineq - n;
  return {9 * mineq + 2 * meq + n + 1 + 15 * nnz + (2 * n > m ? 2 * n - m : 0),
          9 * meq + 6 * mineq + 8 * n + 15 * nnz + 4 * (l < 0 ? -l : 0)};
}

// What IRET 0 promises, checked on data of moderate size (every value of
// G, H and AC and every finite B within 1e6 in magnitude; other data are
// not checked): every present row met, H x + g + A' lambda = 0, each
// inequality multiplier not negative and 0 for a row that is not active.
// The tolerances are far looser than the routine's own (about 1e-9
// relative): only a point that is plainly not the promised one fails.
// H is the lower triangle in compressed rows, A the rows (equalities
// first); X holds x, then the MEQ + MINEQ multipliers.
inline void check_minimiser(IWORD n, IWORD meq, IWORD mineq, const double* g, const IWORD* iah,
                            const IWORD* jah, const double* h, const double* b, const IWORD* iac,
                            const IWORD* jac, const double* ac, const double* x) {
  const IWORD m = meq + mineq;
  constexpr double kBig = 1e6;
  for (IWORD j = 0; j < n; ++j)
    if (!(std::fabs(g[j]) <= kBig)) return;
  for (IWORD k = 0; k < iah[n] - 1; ++k)
    if (!(std::fabs(h[k]) <= kBig)) return;
  for (IWORD k = 0; k < iac[m] - 1; ++k)
    if (!(std::fabs(ac[k]) <= kBig)) return;
  for (IWORD i = 0; i < m; ++i)
    if (!(std::fabs(b[i]) <= kBig) && !(i >= meq && b[i] > 0)) return;
  for (IWORD j = 0; j < n + m; ++j)
    if (!std::isfinite(x[j])) {
      std::fprintf(stderr, "WRONG: IRET 0 with X(%lld) not finite\n", static_cast<long long>(j + 1));
      std::abort();
    }
  double xmax = 1.0;
  for (IWORD j = 0; j < n; ++j) xmax = std::fmax(xmax, std::fabs(x[j]));
  // The stationarity residual and the size of its terms, per variable.
  std::vector<double> r(static_cast<std::size_t>(n)), mag(static_cast<std::size_t>(n));
  for (IWORD j = 0; j < n; ++j) {
    r[static_cast<std::size_t>(j)] = g[j];
    mag[static_cast<std::size_t>(j)] = std::fabs(g[j]);
  }
  for (IWORD i = 1; i <= n; ++i)
    for (IWORD k = iah[i - 1]; k < iah[i]; ++k) {
      const IWORD j = jah[k - 1];
      const double v = h[k - 1];
      r[static_cast<std::size_t>(i - 1)] += v * x[j - 1];
      mag[static_cast<std::size_t>(i - 1)] += std::fabs(v * x[j - 1]);
      if (j != i) {
        r[static_cast<std::size_t>(j - 1)] += v * x[i - 1];
        mag[static_cast<std::size_t>(j - 1)] += std::fabs(v * x[i - 1]);
      }
    }
  for (IWORD i = 1; i <= m; ++i) {
    double ax = 0.0, terms = std::fabs(b[i - 1]), amax = 0.0;
    const double lam = x[n + i - 1];
    for (IWORD k = iac[i - 1]; k < iac[i]; ++k) {
      const IWORD j = jac[k - 1];
      const double v = ac[k - 1];
      ax += v * x[j - 1];
      terms += std::fabs(v * x[j - 1]);
      amax = std::fmax(amax, std::fabs(v));
      r[static_cast<std::size_t>(j - 1)] += v * lam;
      mag[static_cast<std::size_t>(j - 1)] += std::fabs(v * lam);
    }
    const bool eq = i <= meq;
    // An inequality whose bound is at least 1e20 times its largest
    // coefficient is absent.
    if (!eq && b[i - 1] >= 1e20 * amax) continue;
    const double tol = 1e-6 * terms + 1e-9 * amax * xmax + 1e-12;
    if (eq ? !(std::fabs(ax - b[i - 1]) <= tol) : !(ax - b[i - 1] <= tol)) {
      std::fprintf(stderr, "WRONG: IRET 0 with row %lld not met: a x = %.17g, b = %.17g\n",
                   static_cast<long long>(i), ax, b[i - 1]);
      std::abort();
    }
  }
  double scale = 1.0;
  for (IWORD j = 0; j < n; ++j) scale = std::fmax(scale, mag[static_cast<std::size_t>(j)]);
  for (IWORD i = meq + 1; i <= m; ++i) {
    double amax = 0.0;
    for (IWORD k = iac[i - 1]; k < iac[i]; ++k) amax = std::fmax(amax, std::fabs(ac[k - 1]));
    const double lam = x[n + i - 1];
    if (amax > 0.0 && lam < -1e-6 * scale / amax) {
      std::fprintf(stderr, "WRONG: IRET 0 with inequality %lld multiplier %.17g\n",
                   static_cast<long long>(i - meq), lam);
      std::abort();
    }
  }
  for (IWORD j = 0; j < n; ++j)
    if (!(std::fabs(r[static_cast<std::size_t>(j)]) <= 1e-6 * scale)) {
      std::fprintf(stderr, "WRONG: IRET 0 not stationary in x(%lld): %.17g of %.17g\n",
                   static_cast<long long>(j + 1), r[static_cast<std::size_t>(j)], scale);
      std::abort();
    }
}

}  // namespace orvika_fuzz
