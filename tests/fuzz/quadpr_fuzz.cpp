// ORVK_QUADPR and its binary128 twin QUADPR16 on the same data: any order,
// leading dimension, matrix (NaN and infinities among the entries, in
// either triangle), linear term and bounds (infinite, crossed, equal).
// Every array exactly as declared (H: LDH*N, W: 3N).  A finite objective
// promises a finite solution: the harness reports a finite FOBJ that comes
// with an X(i) that is not finite or lies outside finite, uncrossed
// bounds, and a solution written (NFREE set) although G or the triangle of
// H that is read holds a NaN or an infinity.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <quadmath.h>

#include "fuzz_input.hpp"
#include "orvika/tearconv_newton.h"
#include "tearconv/quadpr.hpp"

using namespace orvika_fuzz;

namespace {

[[noreturn]] void wrong(const char* who, const char* what, std::int64_t i) {
  std::fprintf(stderr, "WRONG: %s: X(%lld) %s\n", who, static_cast<long long>(i + 1), what);
  std::abort();
}

// X(i) within finite bounds LO <= UP, to rounding.
template <class R>
bool inside(R x, double lo, double up) {
  const double tol = 1e-9 * (1.0 + std::fabs(lo) + std::fabs(up));
  const double xd = static_cast<double>(x);
  return xd >= lo - tol && xd <= up + tol;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const std::uint8_t mode = in.byte();
  const IWORD n = mode & 0x80 ? in.word() : in.range(0, 10);
  const IWORD ldh = in.byte() & 0x80 ? in.word() : (n >= 0 && n <= 40 ? n : 0) + in.range(0, 2);
  const std::int64_t ln = declared(n), lh = declared(__int128{held(ldh)} * held(n)),
                     lw = declared(__int128{3} * held(n));
  if (ln < 0 || lh < 0 || lw < 0 || n > 40) return 0;
  Arr<double> h(lh), g(ln), lo(ln), up(ln), x(ln), w(lw);
  Arr<IWORD> iperm(ln);
  for (std::int64_t k = 0; k < lh; ++k) h[k] = in.byte() & 3 ? in.plain() : in.real();
  for (std::int64_t i = 0; i < ln; ++i) {
    const std::uint8_t s = in.byte();
    g[i] = s & 1 ? in.plain() : in.real();
    lo[i] = s & 2 ? -in.range(0, 80) / 8.0 : in.real();
    up[i] = s & 4 ? in.range(0, 80) / 8.0 : in.real();
    if (s & 8) up[i] = lo[i];
    x[i] = in.plain();
  }
  if ((mode & 1) && ldh >= n) {
    // A positive definite diagonal makes most problems well posed.
    for (std::int64_t i = 0; i < ln; ++i) h[i * (ldh + 1)] = 1.0 + in.range(0, 16);
  }
  // Non-finite data of a call that is not refused for its LDH.
  bool bad_data = false;
  if (ldh >= n) {
    for (std::int64_t i = 0; i < ln; ++i) bad_data = bad_data || !std::isfinite(g[i]);
    for (std::int64_t j = 0; j < ln; ++j)
      for (std::int64_t i = 0; i <= j; ++i) bad_data = bad_data || !std::isfinite(h[i + j * ldh]);
  }
  Arr<double> hq(lh);
  for (std::int64_t k = 0; k < lh; ++k) hq[k] = h[k];
  IWORD nfree = -1;
  double fobj = 0;
  ORVK_QUADPR(&n, h.data(), &ldh, g.data(), lo.data(), up.data(), x.data(), &fobj, iperm.data(),
              &nfree, w.data());
  // A finite box (every bound finite, none crossed, up to +-DBL_MAX) has a
  // finite solution when H and G are of ordinary size (entries 0 or of a
  // magnitude in [1e-4, 1e4]) and the gradient H*x - G stays in range on
  // the box (|H| n max|bound| + |G| below 1e300): otherwise the gradient,
  // or the factor's pivots and multipliers, can overflow, which FOBJ = NaN
  // then marks.
  bool finite_box = ldh >= n && !bad_data;
  auto ordinary = [](double v) { return v == 0.0 || (std::fabs(v) >= 1e-4 && std::fabs(v) <= 1e4); };
  long double hmax = 0.0L, bmax = 0.0L;
  for (std::int64_t i = 0; i < ln && finite_box; ++i) {
    finite_box = std::isfinite(lo[i]) && std::isfinite(up[i]) && lo[i] <= up[i] && ordinary(g[i]);
    bmax = std::max({bmax, std::fabs(static_cast<long double>(lo[i])),
                     std::fabs(static_cast<long double>(up[i]))});
    for (std::int64_t k = 0; k <= i; ++k) {
      finite_box = finite_box && ordinary(hq[k + i * ldh]);
      hmax = std::max(hmax, std::fabs(static_cast<long double>(hq[k + i * ldh])));
    }
  }
  finite_box = finite_box && hmax * static_cast<long double>(n) * bmax + 1e4L < 1e300L;
  if (finite_box && std::isnan(fobj)) wrong("ORVK_QUADPR", "no solution on a finite box", 0);
  for (std::int64_t i = 0; i < ln; ++i) {
    if (bad_data && nfree != -1) wrong("ORVK_QUADPR", "solved from non-finite data", i);
    if (!std::isnan(fobj) && !std::isfinite(x[i]))
      wrong("ORVK_QUADPR", "not finite with a FOBJ", i);
    if (!std::isnan(fobj) && std::isfinite(lo[i]) && std::isfinite(up[i]) && lo[i] <= up[i] &&
        !inside(x[i], lo[i], up[i]))
      wrong("ORVK_QUADPR", "outside its bounds with a FOBJ", i);
  }
  if (!(mode & 2) || n < 1 || ldh < n) return 0;

  Arr<QREAL> qh(lh), qg(ln), ql(ln), qu(ln), qx(ln), qw(declared(__int128{5} * held(n)));
  for (std::int64_t k = 0; k < lh; ++k) qh[k] = hq[k];
  for (std::int64_t i = 0; i < ln; ++i) {
    qg[i] = g[i];
    ql[i] = lo[i];
    qu[i] = up[i];
  }
  QREAL qf = 0;
  nfree = -1;
  orvika::QUADPR16(n, qh.data(), ldh, qg.data(), ql.data(), qu.data(), qx.data(), qf,
                   iperm.data(), nfree, qw.data());
  for (std::int64_t i = 0; i < ln; ++i) {
    if (bad_data && nfree != -1) wrong("QUADPR16", "solved from non-finite data", i);
    if (finiteq(qf) && !finiteq(qx[i])) wrong("QUADPR16", "not finite with a finite FOBJ", i);
    if (finiteq(qf) && std::isfinite(lo[i]) && std::isfinite(up[i]) && lo[i] <= up[i] &&
        !inside(qx[i], lo[i], up[i]))
      wrong("QUADPR16", "outside its bounds with a finite FOBJ", i);
  }
  return 0;
}
