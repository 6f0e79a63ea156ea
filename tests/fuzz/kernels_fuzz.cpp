// The sorting kernels ORVK_KB03XD, ORVK_KB03YD and ORVK_KB03ZD, the
// transversal ORVK_MC21AX and strong components ORVK_MC13DX, and the
// formula-matrix routine ORVK_NURINV with its report: any counts,
// positions, file lengths (the ends of the integer range among them),
// keys (NaN among them) and name indices.  Every array exactly as long as
// its header declares for the call (KB03ZD: K0+N-1 pairs; MC21AX/MC13DX:
// COLNUM LICN, ROWPOS and ROWLEN N, IWORK 5N or 3N; NURINV: A NC*NE, AR
// NE*NE, WK 4NE^2+NE, IWK 2NE); a call whose arrays could not exist (a
// range past the array given, a last position beyond the integer range
// that the routine must refuse) gets the smallest array that shows an
// access.  The Shell sort with K0 = 1 must leave its keys ascending.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "fuzz_input.hpp"
#include "orvika/host.h"
#include "orvika/host_stub.h"
#include "orvika/kernels_sparse.h"
#include "orvika/ma28.h"

using namespace orvika_fuzz;

namespace {

double key(Input& in) { return in.byte() & 7 ? in.plain() : in.real(); }

IWORD count(Input& in, IWORD lo, IWORD hi) { return in.byte() & 0x80 ? in.word() : in.range(lo, hi); }

void kb03zd(Input& in) {
  const IWORD n = count(in, 0, 20), k0 = count(in, 1, 4);
  const __int128 last = __int128{k0} + n - 1;
  // A start below 1, fewer than 2 keys or a last position past the
  // integer range: nothing may be touched, one pair shows it.
  const bool none = k0 < 1 || n < 2 || last > std::numeric_limits<IWORD>::max();
  const std::int64_t len = none ? 1 : declared(last);
  if (len < 0) return;
  Arr<double> a(len);
  Arr<IWORD> ind(len);
  bool nan = false;
  for (std::int64_t i = 0; i < len; ++i) {
    a[i] = key(in);
    nan = nan || std::isnan(a[i]);
    ind[i] = in.range(-3, 12);
  }
  ORVK_KB03ZD(a.data(), &n, &k0, ind.data());
  if (k0 == 1 && !none && !nan)
    for (std::int64_t i = 1; i < len; ++i)
      if (a[i - 1] > a[i] || (a[i - 1] == a[i] && ind[i - 1] > ind[i])) {
        std::fprintf(stderr, "WRONG: ORVK_KB03ZD left position %lld above the next\n",
                     static_cast<long long>(i));
        std::abort();
      }
}

void kb03xy(Input& in) {
  const IWORD len = in.range(0, 24);
  Arr<double> a(len);
  Arr<IWORD> ind(len);
  for (std::int64_t i = 0; i < len; ++i) {
    a[i] = key(in);
    ind[i] = in.range(-3, 12);
  }
  const IWORD i0 = count(in, 1, len > 0 ? len : 1), j0 = count(in, 0, len);
  // A range I..J that starts at 1 or above reads up to J.
  if (i0 >= 1 && j0 >= i0 && j0 > len) return;
  IWORD m = 0;
  ORVK_KB03XD(&i0, &j0, &m, a.data(), ind.data());
  if (!(in.byte() & 1)) return;
  const IWORD nst = in.range(1, 16);
  Arr<IWORD> stack(nst);
  for (std::int64_t k = 0; k < nst; ++k) stack[k] = in.byte() & 1 ? in.word() : in.range(-40, 40);
  IWORD kp = count(in, 1, nst), l = count(in, 1, nst), nlim = count(in, 0, 4), n = count(in, 0, len);
  if (in.byte() & 1) m = in.word();
  // M <= J writes STACK(L) and reads STACK(KP); otherwise the range I..J
  // of the keys is read (when it starts at 1 or above) and STACK(KP)
  // changes sign.
  if (kp > nst || (m <= j0 && l > nst) || (m > j0 && i0 >= 1 && j0 >= i0 && j0 > len)) return;
  ORVK_KB03YD(&i0, &j0, &m, &kp, &l, a.data(), &nlim, stack.data(), &n, ind.data());
}

// A row structure for MC21AX / MC13DX: lengths and positions mostly sound,
// now and then any IWORD.
void mc(Input& in, bool transversal) {
  orvk_host_reset();
  ORVK_MA28BK();
  ORVK_MA28ED.ERRUNT = in.byte() & 1 ? 6 : 0;
  const IWORD n = count(in, 0, 12);
  const std::int64_t ln = declared(n);
  if (ln < 0 || n > 64) return;
  Arr<IWORD> rowpos(ln);
  Arr<IDX16> rowlen(ln);
  IWORD next = 1;
  for (std::int64_t i = 0; i < ln; ++i) {
    const std::uint8_t s = in.byte();
    rowlen[i] = static_cast<IDX16>(s & 1 ? in.range(0, n) : s & 2 ? in.range(-2, n + 2) : in.bits(2));
    rowpos[i] = s & 4 ? in.word() : next;
    if (rowlen[i] > 0) next += rowlen[i];
  }
  IWORD licn = next - 1 + in.range(0, 3);
  if (in.byte() & 1) licn = in.word();
  const std::int64_t lc = declared(licn);
  if (lc < 0) return;
  Arr<IDX16> colnum(lc);
  for (std::int64_t q = 0; q < lc; ++q)
    colnum[q] = static_cast<IDX16>(in.byte() & 7 ? 1 + in.range(0, n > 0 ? n - 1 : 0) : in.bits(2));
  if (transversal) {
    Arr<IDX16> prm(ln), iwork(declared(__int128{5} * n));
    IWORD numnz = -7;
    ORVK_MC21AX(&n, colnum.data(), &licn, rowpos.data(), rowlen.data(), prm.data(), &numnz,
                iwork.data());
  } else {
    Arr<IDX16> order(ln), blkbeg(ln), iwork(declared(__int128{3} * n));
    IWORD nblock = -7;
    ORVK_MC13DX(&n, colnum.data(), &licn, rowpos.data(), rowlen.data(), order.data(),
                blkbeg.data(), &nblock, iwork.data());
  }
}

void nurinv(Input& in) {
  orvk_host_reset();
  const IWORD nc = count(in, 0, 8), ne = count(in, 0, 5);
  const std::int64_t lnc = declared(nc), lne = declared(ne),
                     la = declared(__int128{held(nc)} * held(ne)),
                     lar = declared(__int128{held(ne)} * held(ne)),
                     lwk = declared(__int128{4} * held(ne) * held(ne) + held(ne)),
                     liwk = declared(__int128{2} * held(ne));
  if (lnc < 0 || lne < 0 || la < 0 || lar < 0 || lwk < 0 || liwk < 0) return;
  Arr<double> a(la), ar(lar), wk(lwk);
  Arr<IWORD> isp(lnc), iel(lne), iwk(liwk), icomp(lnc);
  for (std::int64_t k = 0; k < la; ++k) a[k] = in.byte() & 3 ? in.range(0, 3) : in.real();
  for (std::int64_t i = 0; i < lnc; ++i) icomp[i] = in.byte() & 1 ? i + 1 : in.word();
  const IWORD mode = in.range(-1, 2), iprint = in.byte() & 1 ? 9 : in.word();
  IWORD ierr = -99;
  ORVK_NURINV(&nc, &ne, a.data(), ar.data(), isp.data(), iel.data(), nullptr, wk.data(), nullptr,
              iwk.data(), icomp.data(), &mode, &iprint, &ierr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  switch (in.byte() % 5) {
    case 0:
      kb03zd(in);
      break;
    case 1:
      kb03xy(in);
      break;
    case 2:
      mc(in, true);
      break;
    case 3:
      mc(in, false);
      break;
    default:
      nurinv(in);
      break;
  }
  return 0;
}
