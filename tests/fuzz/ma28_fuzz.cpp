// ORVK_MA28AD, then ORVK_MA28BD with new values and ORVK_MA28CD on the
// factors, with the switches of the family's blocks from the input: any
// order, entry counts, file lengths, indices and values; every array
// exactly as declared (ENTVAL, COLNUM: LICN; ROWNUM: LIRN; LUKEEP: 5N;
// INTWRK: 14N for the analysis, 11N for the new factorisation; RWORK,
// SOLVEC: N; NEWROW, NEWCOL: NZ).  The solve follows only a call that
// left factors.  After an analysis that succeeded with a usable pivot at
// every position (no new values; repeated entries summed allowed), on
// finite data of moderate size with a pivot threshold U in [0.01, 1),
// both solves (A x = b and A^T x = b) must leave a small residual:
// ||b - A x|| <= c n (1 + 1/U)^n eps (||A|| ||x|| + ||b||), the growth of
// threshold pivoting being at most (1 + 1/U) a step; else the target
// aborts.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz_input.hpp"
#include "orvika/host_stub.h"
#include "orvika/ma28.h"

using namespace orvika_fuzz;

namespace {

LWORD flag(Input& in) { return in.byte() & 1 ? ORVK_TRUE : ORVK_FALSE; }

IDX16 index(Input& in, IWORD n, bool sound) {
  if (sound && n > 0) return static_cast<IDX16>(1 + in.range(0, n - 1));
  return static_cast<IDX16>(in.bits(2));
}

// The residual test of the solve with the entries (R, C, V) of A (summed
// where repeated), TRANS for A^T; true when the data leave the range where
// the bound holds.
bool residual_small(IWORD n, const std::vector<IWORD>& r, const std::vector<IWORD>& c,
                    const std::vector<double>& v, const std::vector<double>& b, const double* x,
                    bool trans, double u) {
  std::vector<double> row(static_cast<std::size_t>(n), 0.0), res(b);
  double xnorm = 0, bnorm = 0;
  for (IWORD i = 0; i < n; ++i) {
    if (!std::isfinite(x[i])) {
      std::fprintf(stderr, "WRONG: ORVK_MA28CD solution not finite at %lld\n", static_cast<long long>(i + 1));
      std::abort();
    }
    xnorm = std::fmax(xnorm, std::fabs(x[i]));
    bnorm = std::fmax(bnorm, std::fabs(b[static_cast<std::size_t>(i)]));
  }
  if (xnorm > 0x1p300) return true;
  for (std::size_t k = 0; k < v.size(); ++k) {
    const IWORD i = trans ? c[k] : r[k], j = trans ? r[k] : c[k];
    row[static_cast<std::size_t>(i - 1)] += std::fabs(v[k]);
    res[static_cast<std::size_t>(i - 1)] -= v[k] * x[j - 1];
  }
  double anorm = 0, rnorm = 0;
  for (IWORD i = 0; i < n; ++i) {
    anorm = std::fmax(anorm, row[static_cast<std::size_t>(i)]);
    rnorm = std::fmax(rnorm, std::fabs(res[static_cast<std::size_t>(i)]));
  }
  const double bound = 16.0 * n * std::pow(1.0 + 1.0 / u, static_cast<double>(n)) *
                           std::numeric_limits<double>::epsilon() * (anorm * xnorm + bnorm) +
                       0x1p-900;
  if (rnorm <= bound) return true;
  std::fprintf(stderr, "WRONG: ORVK_MA28CD%s residual %.3e above %.3e (N %lld)\n",
               trans ? " (transposed)" : "", rnorm, bound, static_cast<long long>(n));
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  orvk_host_reset();
  ORVK_MA28BK();
  ORVK_MA30BK();
  const std::uint8_t sw = in.byte();
  ORVK_MA28ED.ERRUNT = sw & 1 ? 6 : 0;
  ORVK_MA28ED.WRNUNT = sw & 2 ? 6 : 0;
  ORVK_MA30ED.MSGUNT = sw & 4 ? 6 : 0;
  ORVK_MC23BD.MSGUNT = sw & 8 ? 6 : 0;
  if (sw & 16) {
    ORVK_MA28ED.USEBTF = flag(in);
    ORVK_MA28ED.ESTGRW = flag(in);
    ORVK_MA28FD.STPSTR = flag(in);
    ORVK_MA28FD.STPNUM = flag(in);
    ORVK_MA30ED.STPSPC = flag(in);
  }
  if (sw & 32) ORVK_MA28FD.SMLPIV = in.real();

  const IWORD n = in.byte() & 0x80 ? in.word() : in.range(0, 10);
  const IWORD nz = in.byte() & 0x80 ? in.word() : in.range(0, 40);
  const IWORD nzr = nz >= 0 && nz <= 40 ? nz : 0;
  const IWORD licn = in.byte() & 0x80 ? in.word() : nzr * in.range(1, 6) + in.range(0, 20);
  const IWORD lirn = in.byte() & 0x80 ? in.word() : nzr * in.range(1, 4) + in.range(0, 20);
  const std::int64_t ln = declared(n), lc = declared(licn), lr = declared(lirn),
                     l5 = declared(__int128{5} * n), l14 = declared(__int128{14} * n),
                     l11 = declared(__int128{11} * n), lz = declared(nz);
  if (ln < 0 || lc < 0 || lr < 0 || l5 < 0 || l14 < 0 || l11 < 0 || lz < 0) return 0;
  Arr<double> ent(lc), rwork(ln), sol(ln);
  Arr<IDX16> rownum(lr), colnum(lc), lukeep(l5), intwrk(l14);
  const bool sound = in.byte() & 7;
  for (IWORD k = 0; k < nzr; ++k) {
    const double v = in.byte() & 1 ? in.plain() : in.real();
    const IDX16 r = index(in, n, sound), c = index(in, n, sound);
    if (k < lc) {
      ent[k] = v;
      colnum[k] = c;
    }
    if (k < lr) rownum[k] = r;
  }
  const double pivthr = in.byte() & 1 ? 0.1 : in.real();
  // The entries as given, for the residual test.
  std::vector<IWORD> er, ec;
  std::vector<double> ev;
  bool tame = n >= 1 && n <= 10 && nz >= 1 && nz <= lc && nz <= lr && pivthr >= 0.01 && pivthr < 1.0;
  for (IWORD k = 0; tame && k < nzr; ++k) {
    const double v = ent[k];
    tame = std::isfinite(v) && (v == 0 || (std::fabs(v) >= 0x1p-200 && std::fabs(v) <= 0x1p200)) &&
           rownum[k] >= 1 && rownum[k] <= n && colnum[k] >= 1 && colnum[k] <= n;
    er.push_back(rownum[k]);
    ec.push_back(colnum[k]);
    ev.push_back(v);
  }
  IWORD istat = 0;
  ORVK_MA28AD(&n, &nz, ent.data(), &licn, rownum.data(), &lirn, colnum.data(), &pivthr,
              lukeep.data(), intwrk.data(), rwork.data(), &istat);

  const bool analysed_only = !(in.byte() & 1);
  if (!analysed_only) {
    // New values on the pattern (or on another one).
    const IWORD nz2 = in.byte() & 0x80 ? in.word() : nzr;
    const std::int64_t lz2 = declared(nz2);
    if (lz2 < 0) return 0;
    Arr<IDX16> newrow(lz2), newcol(lz2), intwrk2(l11);
    for (std::int64_t k = 0; k < lz2; ++k) {
      if (k < lc) ent[k] = in.byte() & 1 ? in.plain() : in.real();
      newrow[k] = index(in, n, sound);
      newcol[k] = index(in, n, sound);
    }
    ORVK_MA28BD(&n, &nz2, ent.data(), &licn, newrow.data(), newcol.data(), colnum.data(),
                lukeep.data(), intwrk2.data(), rwork.data(), &istat);
  }
  (void)lz;
  // A solve needs factors: after a failed call there are none to use.
  if (istat < 0 && istat != ORVK_MA28_DUPLICATES_SUMMED) return 0;
  for (std::int64_t i = 0; i < ln; ++i) sol[i] = in.plain();
  const std::vector<double> rhs(sol.data(), sol.data() + ln);
  const IWORD solmod = in.range(0, 2);
  ORVK_MA28CD(&n, ent.data(), &licn, colnum.data(), lukeep.data(), sol.data(), rwork.data(),
              &solmod);
  // Summed repeated entries may hide singular positions (their components
  // come out 0): LUKEEP's third partition marks them negative.
  bool singular = false;
  for (std::int64_t k = 2 * ln; k < 3 * ln; ++k) singular = singular || lukeep[k] < 0;
  if (tame && analysed_only && !singular &&
      (istat == ORVK_MA28_SUCCESS || istat == ORVK_MA28_DUPLICATES_SUMMED))
    residual_small(n, er, ec, ev, rhs, sol.data(), solmod != 1, pivthr);
  return 0;
}
