// ORVK_SSOLVE: packed symmetric solve by L D L^T without pivoting, with a
// continuation mode that extends a kept factorisation by appended rows.
#include <cmath>
#include <limits>

#include "frame/format.hpp"
#include "frame/units.hpp"
#include "frame/views.hpp"
#include "qp/qp.hpp"
#include "qp/qp_state.hpp"

namespace {


}  // namespace

// ORVK_SSOLVE: packed LDL^T solve; arguments in orvika/qp.h.
extern "C" ORVK_API void ORVK_SSOLVE(const IWORD* N, const double* A, const double* B, double* X,
                                     const IWORD* IPRINT) {
  using orvika::nlpint;
  using orvika::Vec1;
  using orvika::qp_k::kAuxPrintDumps;
  // N below 1 leaves X untouched; N above SsolveKept::kMaxRows fills every X entry with quiet NaN
  // and factorises nothing.
  const IWORD n = *N;
  if (n < 1) return;
  if (n > orvika::SsolveKept::kMaxRows) {
    for (IWORD i = 0; i < n; ++i) X[i] = std::numeric_limits<double>::quiet_NaN();
    return;
  }
  orvika::SsolveKept& s = orvika::g_qp_kept.ssolve;
  const IWORD unit = nlpint(ORVK_NLPINT_QPUNIT);
  const bool cont_mode =
      static_cast<int32_t>(nlpint(ORVK_NLPINT_SSMODE)) == orvika::qp_k::kSsolveContinue;
  IWORD r0 = nlpint(ORVK_NLPINT_ROW1), r1 = nlpint(ORVK_NLPINT_ROW2);
  // A continuation must follow the kept rows and leave all N rows factorised.
  const bool cont = cont_mode && r0 >= 1 && r0 - 1 <= s.rows && r1 <= n &&
                    (r0 > r1 ? s.rows >= n
                             : (r0 - 1 == s.rows && s.apos == r0 * (r0 - 1) / 2 && r1 == n));
  // Any call that is not a valid continuation refactorises rows 1..N from scratch and writes that
  // range back, so the forward solve below reads ROW1..ROW2 consistently.
  if (!cont) {
    s.apos = 0;
    s.lpos = 0;
    s.rows = 0;
    r0 = 1;
    r1 = n;
    nlpint(ORVK_NLPINT_ROW1) = 1;
    nlpint(ORVK_NLPINT_ROW2) = n;
    for (IWORD i = 0; i < n; ++i) s.d[i] = 0;
  }
  // Multipliers packed by rows: L(i, c), c < i.
  auto L = [&](IWORD i, IWORD c) -> double& { return Vec1<double>(s.l)((i - 1) * (i - 2) / 2 + c); };
  const Vec1<double> d(s.d), z(s.z), x(X);
  const Vec1<const double> b(B);

  // Row i of A is read packed as a_i1..a_ii from s.apos, and L(i,c) = (a_ic - sum over k<c of d_k
  // L(i,k) L(c,k)) / d_c. When r0 > r1 the loop is empty and the kept factors are reused.
  for (IWORD i = r0; i <= r1; ++i) {
    const Vec1<const double> arow(A + s.apos);  // a_i1 .. a_ii
    for (IWORD c = 1; c < i; ++c) {
      // A zero pivot gives zero multipliers in its column, and the back substitution then starts
      // that component at 0.
      if (d(c) == 0) {
        L(i, c) = 0;
        continue;
      }
      double lic = arow(c) / d(c);
      for (IWORD k = 1; k < c; ++k) lic -= d(k) * L(i, k) * L(c, k) / d(c);
      L(i, c) = lic;
    }
    double di = arow(i);
    for (IWORD k = 1; k < i; ++k) di -= d(k) * L(i, k) * L(i, k);
    d(i) = di;
    // After rows 1..3, apos = 6 = 4*3/2, which matches the continuation test apos == r0*(r0-1)/2
    // for r0 = 4.
    s.apos += i;
    s.lpos += i - 1;
    s.rows = i;
  }
  const IWORD ip = *IPRINT;
  if (ip >= kAuxPrintDumps) {
    orvika::qp_detail::dump_r(unit, n * (n - 1) / 2, 0, s.l, "L         ");
    orvika::qp_detail::dump_r(unit, n, 0, s.d, "D         ");
  }

  // In continuation only the new rows are cleared, and z(1..r0-1) keeps the earlier forward-solve
  // values. Those values stay valid only while the earlier rows of L and the earlier entries of B
  // are unchanged.
  if (!cont) {
    for (IWORD i = 0; i < n; ++i) s.z[i] = 0;
  } else {
    for (IWORD i = r0; i <= r1; ++i) z(i) = 0;
  }
  for (IWORD i = nlpint(ORVK_NLPINT_ROW1); i <= nlpint(ORVK_NLPINT_ROW2); ++i) {
    double sum = 0;
    for (IWORD k = 1; k < i; ++k) sum += L(i, k) * z(k);
    z(i) = (z(i) - sum) + b(i);
  }
  if (ip >= kAuxPrintDumps) orvika::qp_detail::dump_r(unit, n, 0, s.z, "Z         ");

  // Back substitution solves D L^T x = z from the last row upward.
  for (IWORD k = n; k >= 1; --k) {
    double xk = d(k) != 0 ? z(k) / d(k) : 0.0;
    for (IWORD j = k + 1; j <= n; ++j) xk -= L(j, k) * x(j);
    x(k) = xk;
  }
  if (ip >= kAuxPrintDumps) orvika::qp_detail::dump_r(unit, n, 0, X, "X         ");
}
