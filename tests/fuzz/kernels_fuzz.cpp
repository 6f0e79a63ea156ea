// The sorting kernels ORVK_KB03XD, ORVK_KB03YD and ORVK_KB03ZD, the
// transversal ORVK_MC21AX and strong components ORVK_MC13DX, and the
// formula-matrix routine ORVK_NURINV with its report, the row-range
// product ORVK_SMVMUL and the sparse sum GSMADD: any counts,
// positions, file lengths (the ends of the integer range among them),
// keys (NaN among them) and name indices.  Every array exactly as long as
// its header declares for the call (KB03ZD: K0+N-1 pairs; MC21AX/MC13DX:
// COLNUM LICN, ROWPOS and ROWLEN N, IWORK 5N or 3N; NURINV: A NC*NE, AR
// NE*NE, WK 4NE^2+NE, IWK 2NE); a call whose arrays could not exist (a
// range past the array given, a last position beyond the integer range
// that the routine must refuse) gets the smallest array that shows an
// access.  The Shell sort with K0 = 1 must leave its keys ascending.
// ORVK_SMVMUL gets a sound row structure (row pointers below 1 now and
// then, which it must leave out), offsets from 0 and arrays of exactly the
// lengths they reach; it may write only Y(IOY+1 .. IOY+I2-I1+1), and each
// row sum of finite terms must agree with the sum in long double within
// the rounding of that many terms.  GSMADD gets sound row pointers with
// column numbers mostly in 1..NCOL but any IWORD now and then, and any
// NCOL, LENJC and LENX with arrays of exactly those lengths: a column it
// cannot hold must be refused (IERR = 1), and a sum it reports as made
// (IERR left 0) must be exactly A + B, row i holding A's entries and then
// B's columns not in A's row, each value the A value with B's added.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "csr.hpp"
#include "fuzz_input.hpp"
#include "kernels/sparse.hpp"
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

[[noreturn]] void wrong(const char* what, std::int64_t where) {
  std::fprintf(stderr, "WRONG: %s (position %lld)\n", what, static_cast<long long>(where));
  std::abort();
}

bool same(double u, double v) { return (std::isnan(u) && std::isnan(v)) || std::memcmp(&u, &v, sizeof u) == 0; }

void smvmul(Input& in) {
  const IWORD nnot = in.word();  // N is not read
  const IWORD i1 = count(in, 1, 8), i2 = count(in, 0, 10);
  const IWORD ncol = in.range(0, 8), ioa = in.range(0, 3), iox = in.range(0, 3), ioy = in.range(0, 3);
  // I1 below 1 or I2 below I1: nothing is touched, one word of Y shows it.
  const bool none = i1 < 1 || i2 < i1;
  if (!none && (i2 > 64 || declared(__int128{i2} + 1) < 0)) return;
  const IWORD rows = none ? 0 : i2;
  CsrIn m = decode_csr(in, rows, ncol, 4, false);
  // Row pointers below 1 are left out: the row then starts at position 1.
  if (!none && (in.byte() & 0x10)) {
    const IWORD r = in.range(i1, i2);
    m.ia[static_cast<std::size_t>(r - 1)] = in.byte() & 1 ? 0 : -(in.word() & 0x3fff) - 1;
  }
  CsrArr c(m);
  Arr<double> a(ioa + static_cast<std::int64_t>(m.a.size())), x(iox + ncol);
  for (std::int64_t k = 0; k < a.size(); ++k) a[k] = k < ioa ? in.real() : m.a[k - ioa];
  for (std::int64_t k = 0; k < x.size(); ++k) x[k] = in.byte() & 3 ? in.plain() : in.real();
  const std::int64_t ly = none ? 1 : ioy + (i2 - i1 + 1);
  Arr<double> y(ly);
  constexpr double kGuard = -7.25;
  for (std::int64_t k = 0; k < ly; ++k) y[k] = kGuard;
  ORVK_SMVMUL(&nnot, &i1, &i2, c.ia.data(), c.ja.data(), &ioa, a.data(), &iox, x.data(), &ioy,
              y.data());
  if (none) {
    if (!same(y[0], kGuard)) wrong("ORVK_SMVMUL wrote Y for an empty row range", 1);
    return;
  }
  for (std::int64_t k = 0; k < ioy; ++k)
    if (!same(y[k], kGuard)) wrong("ORVK_SMVMUL wrote before Y(IOY+1)", k + 1);
  constexpr double eps = std::numeric_limits<double>::epsilon();
  for (IWORD r = i1; r <= i2; ++r) {
    const IWORD kb = m.ia[static_cast<std::size_t>(r - 1)] < 1 ? 1 : m.ia[static_cast<std::size_t>(r - 1)];
    const IWORD ke = m.ia[static_cast<std::size_t>(r)];
    long double sum = 0.0L;
    double mag = 0.0;
    bool finite = true;
    IWORD cnt = 0;
    for (IWORD k = kb; k < ke; ++k) {
      const double t = a[ioa + k - 1] * x[iox + m.ja[static_cast<std::size_t>(k - 1)] - 1];
      finite = finite && std::isfinite(t);
      sum += t;
      mag += std::fabs(t);
      ++cnt;
    }
    const double got = y[ioy + r - i1];
    if (!finite || !(mag < std::numeric_limits<double>::max() / 4)) continue;
    const double tol = 2.0 * (cnt + 1) * eps * mag + (cnt + 1) * std::numeric_limits<double>::denorm_min();
    if (!(std::fabs(got - static_cast<double>(sum)) <= tol)) wrong("ORVK_SMVMUL row sum", r);
  }
}

// Row i of A + B as GSMADD builds it: A's columns in order, then B's
// columns not in A's row; each value the last A value of its column (an
// assignment) with every B value of it added in order.
void expected_sum(const CsrIn& a, const CsrIn& b, IWORD i, std::vector<IWORD>& cols,
                  std::vector<double>& vals) {
  cols.clear();
  vals.clear();
  const auto row = [i](const CsrIn& m, auto&& f) {
    for (IWORD k = m.ia[static_cast<std::size_t>(i - 1)]; k < m.ia[static_cast<std::size_t>(i)]; ++k)
      f(m.ja[static_cast<std::size_t>(k - 1)], m.a[static_cast<std::size_t>(k - 1)]);
  };
  std::vector<IWORD> in_a;
  row(a, [&](IWORD c, double) {
    cols.push_back(c);
    in_a.push_back(c);
  });
  row(b, [&](IWORD c, double) {
    for (IWORD q : in_a)
      if (q == c) return;
    cols.push_back(c);
  });
  for (IWORD c : cols) {
    double v = 0.0;
    row(a, [&](IWORD q, double w) {
      if (q == c) v = w;
    });
    row(b, [&](IWORD q, double w) {
      if (q == c) v += w;
    });
    vals.push_back(v);
  }
}

void gsmadd(Input& in) {
  const IWORD unit = in.byte() & 1 ? 6 : in.word();
  const IWORD n = count(in, 0, 6), ncol = count(in, 0, 6);
  const IWORD lenjc = count(in, 0, 40), lenx = count(in, 0, 8);
  const std::int64_t ljc = declared(lenjc), lx = declared(lenx);
  if (ljc < 0 || lx < 0 || n > 64) return;
  const IWORD rows = n < 0 ? 0 : n;
  const IWORD span = ncol < 1 ? 1 : ncol > 8 ? 8 : ncol;
  CsrIn a = decode_csr(in, rows, span, 4, false), b = decode_csr(in, rows, span, 4, false);
  // Now and then a column number outside 1..NCOL, or any at all.
  for (CsrIn* m : {&a, &b})
    for (IWORD& c : m->ja)
      if ((in.byte() & 0x1f) == 0) c = in.word();
  CsrArr ca(a), cb(b);
  Arr<IWORD> ic(rows + 1), jc(ljc), ix(lx);
  Arr<double> cv(ljc), x(lx);
  IWORD ierr = 0;
  orvika::GSMADD(unit, n, ncol, ca.ia.data(), ca.ja.data(), ca.a.data(), cb.ia.data(),
                 cb.ja.data(), cb.a.data(), lenjc, ic.data(), jc.data(), cv.data(), lenx, ix.data(),
                 x.data(), ierr);
  if (n < 0) {
    if (ierr != 0) wrong("GSMADD refused N < 0", 0);
    return;
  }
  bool held = true;  // every column within 1..min(NCOL, LENX)
  IWORD total = 0;
  std::vector<IWORD> cols;
  std::vector<double> vals;
  for (IWORD i = 1; i <= n; ++i) {
    expected_sum(a, b, i, cols, vals);
    total += static_cast<IWORD>(cols.size());
  }
  for (const CsrIn* m : {&a, &b})
    for (IWORD c : m->ja) held = held && c >= 1 && c <= ncol && c <= lenx;
  const bool fits = held && total < lenjc;
  if (ierr != (fits ? 0 : 1)) wrong("GSMADD IERR", ierr);
  if (!fits) return;
  if (ic[0] != 1 || ic[n] != total + 1) wrong("GSMADD row pointers", n + 1);
  for (IWORD i = 1; i <= n; ++i) {
    expected_sum(a, b, i, cols, vals);
    const IWORD p0 = ic[i - 1];
    if (ic[i] - p0 != static_cast<IWORD>(cols.size())) wrong("GSMADD row length", i);
    for (std::size_t q = 0; q < cols.size(); ++q) {
      const std::int64_t p = p0 - 1 + static_cast<std::int64_t>(q);
      if (jc[p] != cols[q] || !same(cv[p], vals[q])) wrong("GSMADD entry", p + 1);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  // A first byte of 0xF0 and above picks the sparse product or sum; below it the
  // routines keep the choice they had before those were added, so that the
  // corpus goes on reaching them.
  const std::uint8_t pick = in.byte();
  if (pick >= 0xF0) {
    if (pick & 1)
      smvmul(in);
    else
      gsmadd(in);
    return 0;
  }
  switch (pick % 5) {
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
