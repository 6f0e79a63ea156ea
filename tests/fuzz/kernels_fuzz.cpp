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
// ORVK_SVMMUL (A^T x), ORVK_SMMTRN (packed A A^T) and ORVK_RESID get the
// same kind of row structures, with arrays of exactly their lengths, and
// must agree with the sums in long double; ORVK_NORM1 must give a unit
// sum (or 1/N, or leave X under the host's NONORM word) and ORVK_ORTHOG
// must keep to W, SQN and V of M*NMAX and NMAX words from any K.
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

// Now and then a column number outside 1..NCOL, or any at all.
void spoil_columns(Input& in, CsrIn& m) {
  for (IWORD& c : m.ja)
    if ((in.byte() & 0x1f) == 0) c = in.word();
}

// Now and then a row pointer below 1 (the row then starts at position 1).
void spoil_row_pointer(Input& in, CsrIn& m, IWORD rows) {
  if (rows > 0 && (in.byte() & 0x10)) {
    const IWORD r = in.range(1, rows);
    m.ia[static_cast<std::size_t>(r - 1)] = in.byte() & 1 ? 0 : -(in.word() & 0x3fff) - 1;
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
  spoil_columns(in, a);
  spoil_columns(in, b);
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


// Whether GOT agrees with the sum SUM (in long double) of CNT terms of
// magnitudes adding up to MAG, within the rounding of that many terms.
bool near_sum(double got, long double sum, double mag, IWORD cnt) {
  constexpr double eps = std::numeric_limits<double>::epsilon();
  const double tol = 2.0 * (cnt + 1) * eps * mag + (cnt + 1) * std::numeric_limits<double>::denorm_min();
  return std::fabs(got - static_cast<double>(sum)) <= tol;
}

// ORVK_SVMMUL: y = A^T x over M rows and N columns, column numbers now and
// then outside 1..N (skipped), a row pointer below 1 now and then (the
// row then starts at position 1); it may write only Y(IOY+1 .. IOY+N).
void svmmul(Input& in) {
  const IWORD n = count(in, 0, 8), m = count(in, 0, 8);
  const IWORD ioa = in.range(0, 3), iox = in.range(0, 3), ioy = in.range(0, 3);
  if (n > 64 || m > 64) return;
  const IWORD rows = m < 0 ? 0 : m, span = n < 1 ? 1 : n;
  CsrIn a = decode_csr(in, rows, span, 4, false);
  spoil_columns(in, a);
  spoil_row_pointer(in, a, rows);
  CsrArr c(a);
  Arr<double> av(ioa + static_cast<std::int64_t>(a.a.size())), x(iox + rows);
  for (std::int64_t k = 0; k < av.size(); ++k) av[k] = k < ioa ? in.real() : a.a[k - ioa];
  for (std::int64_t k = 0; k < x.size(); ++k) x[k] = in.byte() & 3 ? in.plain() : in.real();
  const std::int64_t ly = ioy + (n < 0 ? 0 : n);
  Arr<double> y(ly < 1 ? 1 : ly);
  constexpr double kGuard = -7.25;
  for (std::int64_t k = 0; k < y.size(); ++k) y[k] = kGuard;
  ORVK_SVMMUL(&n, &m, c.ia.data(), c.ja.data(), &ioa, av.data(), &iox, x.data(), &ioy, y.data());
  for (std::int64_t k = 0; k < ioy && k < y.size(); ++k)
    if (!same(y[k], kGuard)) wrong("ORVK_SVMMUL wrote before Y(IOY+1)", k + 1);
  if (n < 1) {
    if (ioy == 0 && !same(y[0], kGuard)) wrong("ORVK_SVMMUL wrote Y with N < 1", 1);
    return;
  }
  for (IWORD col = 1; col <= n; ++col) {
    long double sum = 0.0L;
    double mag = 0.0;
    bool finite = true;
    IWORD cnt = 0;
    for (IWORD i = 1; i <= rows; ++i) {
      const IWORD p = a.ia[static_cast<std::size_t>(i - 1)];
      for (IWORD k = p < 1 ? 1 : p; k < a.ia[static_cast<std::size_t>(i)]; ++k) {
        if (a.ja[static_cast<std::size_t>(k - 1)] != col) continue;
        const double t = av[ioa + k - 1] * x[iox + i - 1];
        finite = finite && std::isfinite(t);
        sum += t;
        mag += std::fabs(t);
        ++cnt;
      }
    }
    if (!finite || !(mag < std::numeric_limits<double>::max() / 4)) continue;
    if (!near_sum(y[ioy + col - 1], sum, mag, cnt)) wrong("ORVK_SVMMUL column sum", col);
  }
}

// ORVK_SMMTRN: the packed lower triangle of A A^T, AP of exactly
// N(N+1)/2 words; each word the sum over matching column pairs.
void smmtrn(Input& in) {
  const IWORD n = count(in, 0, 7), ncol = in.range(1, 6);
  if (n > 40) return;
  const IWORD rows = n < 0 ? 0 : n;
  CsrIn a = decode_csr(in, rows, ncol, 4, false);
  spoil_row_pointer(in, a, rows);
  CsrArr c(a);
  const std::int64_t lap = n < 1 ? 1 : std::int64_t{n} * (n + 1) / 2;
  Arr<double> ap(lap);
  constexpr double kGuard = -7.25;
  for (std::int64_t k = 0; k < lap; ++k) ap[k] = kGuard;
  ORVK_SMMTRN(c.ia.data(), c.ja.data(), c.a.data(), &n, ap.data());
  if (n < 1) {
    if (!same(ap[0], kGuard)) wrong("ORVK_SMMTRN wrote AP with N < 1", 1);
    return;
  }
  const auto first = [&](IWORD r) {
    const IWORD p = a.ia[static_cast<std::size_t>(r - 1)];
    return p < 1 ? IWORD{1} : p;
  };
  for (IWORD i = 1; i <= n; ++i)
    for (IWORD j = 1; j <= i; ++j) {
      long double sum = 0.0L;
      double mag = 0.0;
      bool finite = true;
      IWORD cnt = 0;
      for (IWORD k = first(i); k < a.ia[static_cast<std::size_t>(i)]; ++k)
        for (IWORD l = first(j); l < a.ia[static_cast<std::size_t>(j)]; ++l) {
          if (a.ja[static_cast<std::size_t>(k - 1)] != a.ja[static_cast<std::size_t>(l - 1)]) continue;
          const double t = a.a[static_cast<std::size_t>(k - 1)] * a.a[static_cast<std::size_t>(l - 1)];
          finite = finite && std::isfinite(t);
          sum += t;
          mag += std::fabs(t);
          ++cnt;
        }
      if (!finite || !(mag < std::numeric_limits<double>::max() / 4)) continue;
      if (!near_sum(ap[i * (i - 1) / 2 + j - 1], sum, mag, cnt)) wrong("ORVK_SMMTRN entry", i * (i - 1) / 2 + j);
    }
}

// ORVK_RESID: |B - A X| and its ratio to max(|B|, 1e-10), against the same
// norms in long double (skipped when a term is not finite or the norms
// leave the range of double).
void resid(Input& in) {
  const IWORD n = count(in, 0, 8);
  if (n > 64) return;
  const IWORD rows = n < 0 ? 0 : n, span = n < 1 ? 1 : n;
  CsrIn a = decode_csr(in, rows, span, 4, false);
  spoil_columns(in, a);
  spoil_row_pointer(in, a, rows);
  CsrArr c(a);
  Arr<double> x(rows), b(rows);
  for (std::int64_t k = 0; k < rows; ++k) {
    x[k] = in.byte() & 3 ? in.plain() : in.real();
    b[k] = in.byte() & 3 ? in.plain() : in.real();
  }
  double rnorm = -1.0, rrel = -1.0;
  const double bn = ORVK_RESID(&n, c.ia.data(), c.ja.data(), c.a.data(), x.data(), b.data(), &rnorm, &rrel);
  if (n < 1) {
    if (rnorm != 0.0 || rrel != 0.0 || bn != 1e-10) wrong("ORVK_RESID with N < 1", 0);
    return;
  }
  long double rr = 0.0L, bb = 0.0L;
  for (IWORD i = 1; i <= n; ++i) {
    long double ax = 0.0L;
    const IWORD p = a.ia[static_cast<std::size_t>(i - 1)];
    for (IWORD k = p < 1 ? 1 : p; k < a.ia[static_cast<std::size_t>(i)]; ++k) {
      const IWORD j = a.ja[static_cast<std::size_t>(k - 1)];
      if (j < 1 || j > n) continue;
      const double t = a.a[static_cast<std::size_t>(k - 1)] * x[j - 1];
      if (!std::isfinite(t)) return;
      ax += t;
    }
    if (!std::isfinite(b[i - 1])) return;
    const long double r = b[i - 1] - ax;
    rr += r * r;
    bb += static_cast<long double>(b[i - 1]) * b[i - 1];
  }
  const long double lim = static_cast<long double>(std::numeric_limits<double>::max()) / 4;
  const long double tiny = static_cast<long double>(std::numeric_limits<double>::min()) * 1e6L;
  const long double rn = std::sqrt(rr), bnx = std::sqrt(bb);
  if (!(rn < lim) || !(bnx < lim) || (rn > 0 && rn < tiny) || (bnx > 0 && bnx < tiny)) return;
  const double want_b = std::fmax(static_cast<double>(bnx), 1e-10);
  // The row sums in double may lose to cancellation what long double keeps:
  // only the norm of B and a zero residual of a zero system are exact claims.
  if (!(std::fabs(bn - want_b) <= 1e-12 * want_b)) wrong("ORVK_RESID norm of B", 0);
  const double q = rnorm / bn;
  if (!(rnorm >= 0.0) || !(same(rrel, q) || std::fabs(rrel - q) <= 1e-12 * std::fabs(q)))
    wrong("ORVK_RESID RREL", 0);
}

// ORVK_NORM1: unit sum, or 1/N everywhere when the sum is not positive.
void norm1(Input& in) {
  orvk_host_reset();
  const IWORD n = count(in, 0, 10);
  if (n > 64) return;
  Arr<double> x(n < 1 ? 1 : n);
  for (std::int64_t k = 0; k < x.size(); ++k) x[k] = in.byte() & 3 ? in.plain() : in.real();
  const bool keep = in.byte() & 1;
  if (keep) VLK_PPRIV[VLK_W_NONORM - 1] = 1.0;
  std::vector<double> x0(x.data(), x.data() + x.size());
  ORVK_NORM1(&n, x.data());
  if (n < 1) {
    if (!same(x[0], x0[0])) wrong("ORVK_NORM1 wrote X with N < 1", 1);
    return;
  }
  // The sum decides as the routine forms it: in order, in double.  A sum
  // that overflowed on the way (formed again in binary128 there) is not
  // judged here.
  double s = 0.0;
  bool finite = true;
  for (double v : x0) {
    finite = finite && std::isfinite(v);
    s += v;
  }
  if (!finite || !std::isfinite(s)) return;
  if (!(s > 0.0)) {
    for (IWORD i = 0; i < n; ++i)
      if (!(x[i] == 1.0 / static_cast<double>(n))) wrong("ORVK_NORM1 1/N for a sum not positive", i + 1);
    return;
  }
  if (keep) {
    for (IWORD i = 0; i < n; ++i)
      if (!same(x[i], x0[static_cast<std::size_t>(i)])) wrong("ORVK_NORM1 scaled under NONORM", i + 1);
    return;
  }
  long double t = 0.0L, mag = 0.0L;
  for (IWORD i = 0; i < n; ++i) {
    t += x[i];
    mag += std::fabs(static_cast<long double>(x0[static_cast<std::size_t>(i)]));
  }
  // A sum that cancelled to a small part of the magnitudes is not held to
  // the rounding of a plain sum.
  if (mag / s > 1e6L || s < 1e-290) return;
  if (!(std::fabs(t - 1.0L) <= 1e-12L * (mag / s) * n + 1e-12L)) wrong("ORVK_NORM1 unit sum", 0);
}

// ORVK_ORTHOG: modified Gram-Schmidt over NMAX candidate columns of length
// M, from any K; W, SQN and V of exactly M*NMAX and NMAX words (W now and
// then V itself).  IFLAG must be one of its two codes and K stay a count
// of columns.
void orthog(Input& in) {
  const IWORD nmax = count(in, 0, 5), m = count(in, 0, 5);
  IWORD k = in.byte() & 1 ? 0 : count(in, -1, 5);
  if (nmax > 16 || m > 16) return;
  const bool run = m >= 1 && nmax >= 1;
  // With K >= 1 the columns 1..K and SQN(1..K) are the caller's; K above
  // NMAX reads nothing.
  if (run && k > nmax) k = nmax + (k - nmax) % 3;
  const std::int64_t lv = run ? std::int64_t{m} * nmax : 1, ls = run ? nmax : 1;
  Arr<double> v(lv), w(lv), sqn(ls);
  for (std::int64_t q = 0; q < lv; ++q) v[q] = in.byte() & 3 ? in.plain() : in.real();
  const bool same_array = in.byte() & 1;
  if (run && k >= 1) {
    // The columns a caller holds as accepted: V's first K columns with
    // their squared norms.
    for (IWORD j = 1; j <= k && j <= nmax; ++j) {
      for (IWORD r = 1; r <= m; ++r) w[(j - 1) * m + r - 1] = v[(j - 1) * m + r - 1];
      sqn[j - 1] = 0.0;
      for (IWORD r = 1; r <= m; ++r) sqn[j - 1] += w[(j - 1) * m + r - 1] * w[(j - 1) * m + r - 1];
    }
  }
  double* wp = same_array ? v.data() : w.data();
  if (same_array && run && k >= 1)
    for (std::int64_t q = 0; q < std::int64_t{m} * (k < nmax ? k : nmax); ++q) v[q] = w[q];
  IWORD flag = -5;
  ORVK_ORTHOG(&nmax, &m, v.data(), &k, wp, sqn.data(), &flag);
  if (flag != ORVK_ORTHOG_STOPPED && flag != ORVK_ORTHOG_ALL_ACCEPTED) wrong("ORVK_ORTHOG IFLAG", flag);
  if (m < 1 && flag != ORVK_ORTHOG_STOPPED) wrong("ORVK_ORTHOG IFLAG with M < 1", flag);
  if (run && (k < 1 || k > nmax + 2)) wrong("ORVK_ORTHOG K", k);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  // A first byte of 0xF0 and above picks the sparse products, the sum, the
  // residual, the unit-sum scaling or the Gram-Schmidt test (0xF0 the sum
  // and 0xF1 the row product, as before the others were added); below it
  // the routines keep the choice they had before those were added, so that
  // the corpus goes on reaching them.
  const std::uint8_t pick = in.byte();
  if (pick >= 0xF0) {
    switch ((pick - 0xF0) % 7) {
      case 0:
        gsmadd(in);
        break;
      case 1:
        smvmul(in);
        break;
      case 2:
        svmmul(in);
        break;
      case 3:
        smmtrn(in);
        break;
      case 4:
        resid(in);
        break;
      case 5:
        norm1(in);
        break;
      default:
        orthog(in);
        break;
    }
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
