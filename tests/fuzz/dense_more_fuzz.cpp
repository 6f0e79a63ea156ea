// The dense routines the solver target leaves out: the tridiagonal solvers
// ORVK_TRIDIA (packed bands) and ORVK_TOMETH (3 x N bands), the product
// ORVK_MC01AD, the in-place inverses ORVK_MB01CD and ORVK_MB01BD and the
// packed LDL^T solve ORVK_SSOLVE, on any order, leading dimensions and
// values, every array exactly as declared.  Oracles where the routine's
// method promises a result: on strictly diagonally dominant data of
// moderate size (no pivoting is then needed, and the Thomas algorithm and
// LDL^T are stable) the solves must leave a residual within
// c n eps (|A| |x| + |b|) and the inverses A A^-1 - I within c n eps
// cond(A); the product must agree with the sums in long double and write
// nothing outside P's M rows.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "fuzz_input.hpp"
#include "orvika/host_stub.h"
#include "orvika/kernels_dense.h"
#include "orvika/qp.h"

using namespace orvika_fuzz;

namespace {

constexpr double kEps = std::numeric_limits<double>::epsilon();
constexpr double kGuard = -7.25;

[[noreturn]] void wrong(const char* what, double got, double bound) {
  std::fprintf(stderr, "WRONG: %s: %.3e above %.3e\n", what, got, bound);
  std::abort();
}

IWORD count(Input& in, IWORD lo, IWORD hi) { return in.byte() & 0x80 ? in.word() : in.range(lo, hi); }

// A value for a matrix that the input may make diagonally dominant: the
// diagonal is then raised above twice the rest of its row.
double value(Input& in, bool plain) { return plain ? in.plain() : in.real(); }

// The residual test of a tridiagonal system (SUB(2..N), DIAG, SUP(1..N-1)
// in std vectors from 0): true when it holds.
bool tri_residual(IWORD n, const std::vector<double>& sub, const std::vector<double>& dia,
                  const std::vector<double>& sup, const std::vector<double>& b, const double* x,
                  double& got, double& bound) {
  got = 0.0;
  double scale = 0.0;
  for (IWORD i = 0; i < n; ++i) {
    double ax = dia[i] * x[i], mag = std::fabs(dia[i] * x[i]);
    if (i > 0) {
      ax += sub[i] * x[i - 1];
      mag += std::fabs(sub[i] * x[i - 1]);
    }
    if (i + 1 < n) {
      ax += sup[i] * x[i + 1];
      mag += std::fabs(sup[i] * x[i + 1]);
    }
    got = std::fmax(got, std::fabs(b[i] - ax));
    scale = std::fmax(scale, mag + std::fabs(b[i]));
  }
  bound = 64.0 * n * kEps * scale + 1e-300;
  return got <= bound;
}

void tridiagonal(Input& in, bool packed) {
  const IWORD n = count(in, 0, 12);
  if (n > 64) return;
  const IWORD m = n < 1 ? 0 : n;
  const bool plain = in.byte() & 3;
  std::vector<double> sub(m, 0.0), dia(m, 0.0), sup(m, 0.0), b(m, 0.0);
  for (IWORD i = 0; i < m; ++i) {
    if (i > 0) sub[i] = value(in, plain);
    dia[i] = value(in, plain);
    if (i + 1 < m) sup[i] = value(in, plain);
    b[i] = value(in, plain);
  }
  const bool dominant = plain && (in.byte() & 1);
  if (dominant)
    for (IWORD i = 0; i < m; ++i) {
      const double off = std::fabs(sub[i]) + std::fabs(sup[i]);
      dia[i] = (dia[i] < 0 ? -1.0 : 1.0) * (2.0 * off + 1.0 + std::fabs(dia[i]));
    }
  Arr<double> x(m < 1 ? 1 : m);
  if (packed) {
    const std::int64_t la = n < 1 ? 1 : 3 * std::int64_t{n} - 2;
    Arr<double> a(la);
    if (n >= 1) {
      for (IWORD i = 1; i < n; ++i) a[i - 1] = sub[i];
      for (IWORD i = 0; i < n; ++i) a[n - 1 + i] = dia[i];
      for (IWORD i = 0; i + 1 < n; ++i) a[2 * n - 1 + i] = sup[i];
      for (IWORD i = 0; i < n; ++i) x[i] = b[i];
    } else {
      a[0] = x[0] = kGuard;
    }
    ORVK_TRIDIA(&n, a.data(), x.data());
    if (n < 1) {
      if (a[0] != kGuard || x[0] != kGuard) wrong("ORVK_TRIDIA wrote with N < 1", 0, 0);
      return;
    }
  } else {
    const std::int64_t la = n < 1 ? 3 : 3 * std::int64_t{n};
    Arr<double> a(la), d(m < 1 ? 1 : m), gam(m < 1 ? 1 : m), bet(m < 1 ? 1 : m);
    for (IWORD i = 0; i < m; ++i) {
      a[3 * i] = i > 0 ? sub[i] : (in.byte() & 1 ? in.real() : 0.0);  // A(1,1) is not read
      a[3 * i + 1] = dia[i];
      a[3 * i + 2] = sup[i];
      d[i] = b[i];
    }
    x[0] = kGuard;
    ORVK_TOMETH(a.data(), &n, d.data(), x.data(), gam.data(), bet.data());
    if (n < 1) {
      if (x[0] != kGuard) wrong("ORVK_TOMETH wrote X with N < 1", 0, 0);
      return;
    }
    for (IWORD i = 0; i < n; ++i)
      if (std::memcmp(&d[i], &b[i], sizeof d[i]) != 0) wrong("ORVK_TOMETH changed D", i + 1, 0);
  }
  if (!dominant) return;
  double got, bound;
  if (!tri_residual(n, sub, dia, sup, b, x.data(), got, bound))
    wrong(packed ? "ORVK_TRIDIA residual" : "ORVK_TOMETH residual", got, bound);
}

void product(Input& in) {
  const IWORD m = count(in, 0, 5), k = count(in, 0, 5), n = count(in, 0, 5);
  if (m > 16 || k > 16 || n > 16 || m < -16 || k < -16) return;
  const IWORD lda = in.byte() & 0x80 ? in.word() : m + in.range(-1, 2);
  const IWORD ldb = in.byte() & 0x80 ? in.word() : k + in.range(-1, 2);
  const IWORD ldp = in.byte() & 0x80 ? in.word() : m + in.range(-1, 2);
  if (m > 16 || k > 16 || n > 16 || lda > 20 || ldb > 20 || ldp > 20) return;
  const auto len = [](IWORD ld, IWORD cols) {
    return ld < 1 || cols < 1 ? std::int64_t{1} : std::int64_t{ld} * cols;
  };
  // A is read over K columns, B over N and P written over N; an array of
  // at least one word whatever the counts.
  Arr<double> a(len(lda, k)), b(len(ldb, n)), p(len(ldp, n));
  const bool plain = in.byte() & 1;
  for (std::int64_t q = 0; q < a.size(); ++q) a[q] = value(in, plain);
  for (std::int64_t q = 0; q < b.size(); ++q) b[q] = value(in, plain);
  for (std::int64_t q = 0; q < p.size(); ++q) p[q] = kGuard;
  ORVK_MC01AD(a.data(), b.data(), p.data(), &m, &k, &n, &lda, &ldb, &ldp);
  // Every leading dimension is judged, LDB too when K <= 0 leaves B unread.
  const bool none = m <= 0 || n <= 0 || lda < m || ldb < k || ldp < m;
  for (std::int64_t q = 0; q < p.size(); ++q) {
    const bool inside = !none && q % ldp < m && q / ldp < n;
    if (!inside && p[q] != kGuard) wrong("ORVK_MC01AD wrote outside P", static_cast<double>(q + 1), 0);
  }
  if (none) return;
  for (IWORD i = 0; i < m; ++i)
    for (IWORD j = 0; j < n; ++j) {
      long double s = 0.0L;
      double mag = 0.0;
      bool finite = true;
      for (IWORD l = 0; l < k; ++l) {
        const double t = a[i + l * std::int64_t{lda}] * b[l + j * std::int64_t{ldb}];
        finite = finite && std::isfinite(t);
        s += t;
        mag += std::fabs(t);
      }
      if (!finite || !(mag < std::numeric_limits<double>::max() / 4)) continue;
      const double got = p[i + j * std::int64_t{ldp}];
      const double terms = k > 0 ? k + 1.0 : 1.0;  // K <= 0: P = 0
      const double bound = 2.0 * terms * kEps * mag + terms * std::numeric_limits<double>::denorm_min();
      if (!(std::fabs(got - static_cast<double>(s)) <= bound))
        wrong("ORVK_MC01AD entry", std::fabs(got - static_cast<double>(s)), bound);
    }
}

void inverse(Input& in, bool stack) {
  const IWORD n = count(in, 0, 8);
  if (n > 32 || n < -32) return;
  const IWORD lda = in.byte() & 0x80 ? in.word() : n + in.range(0, 2);
  if (n > 32 || lda > 40) return;
  const std::int64_t la = n < 1 || lda < 1 ? 1 : std::int64_t{lda} * n;
  Arr<double> a(la), a0(la);
  const bool plain = in.byte() & 3;
  for (std::int64_t q = 0; q < la; ++q) a[q] = value(in, plain);
  const bool sound = n >= 1 && lda >= n;
  const bool dominant = sound && plain && (in.byte() & 1);
  if (dominant)
    for (IWORD i = 0; i < n; ++i) {
      double off = 0.0;
      for (IWORD j = 0; j < n; ++j)
        if (j != i) off += std::fabs(a[i + j * std::int64_t{lda}]);
      double& d = a[i + i * std::int64_t{lda}];
      d = (d < 0 ? -1.0 : 1.0) * (2.0 * off + 1.0 + std::fabs(d));
    }
  for (std::int64_t q = 0; q < la; ++q) a0[q] = a[q];
  if (stack) {
    ORVK_MB01BD(a.data(), &n, &lda);
  } else {
    Arr<IWORD> ipvt(n < 1 ? 1 : n);
    Arr<double> w(n < 1 ? 1 : n);
    ORVK_MB01CD(a.data(), &n, &lda, ipvt.data(), w.data());
  }
  if (!sound) {
    for (std::int64_t q = 0; q < la; ++q)
      if (std::memcmp(&a[q], &a0[q], sizeof a[q]) != 0) wrong("ORVK_MB01xD wrote with N < 1 or LDA < N", static_cast<double>(q + 1), 0);
    return;
  }
  // Rows beyond N of each column are not the matrix's: left alone.
  for (IWORD j = 0; j < n; ++j)
    for (IWORD i = n; i < lda; ++i)
      if (std::memcmp(&a[i + j * std::int64_t{lda}], &a0[i + j * std::int64_t{lda}], sizeof(double)) != 0)
        wrong("ORVK_MB01xD wrote below row N", static_cast<double>(i + 1), 0);
  if (!dominant) return;
  // cond(A) <= ||A|| / min_i (|a_ii| - sum_j!=i |a_ij|) for a strictly
  // diagonally dominant A.
  double anorm = 0.0, gap = std::numeric_limits<double>::max();
  for (IWORD i = 0; i < n; ++i) {
    double row = 0.0, off = 0.0;
    for (IWORD j = 0; j < n; ++j) {
      row += std::fabs(a0[i + j * std::int64_t{lda}]);
      if (j != i) off += std::fabs(a0[i + j * std::int64_t{lda}]);
    }
    anorm = std::fmax(anorm, row);
    gap = std::fmin(gap, std::fabs(a0[i + i * std::int64_t{lda}]) - off);
  }
  const double cond = anorm / gap;  // ||A|| ||A^-1||, with ||A^-1|| <= 1/gap
  double worst = 0.0;
  for (IWORD i = 0; i < n; ++i)
    for (IWORD j = 0; j < n; ++j) {
      long double s = 0.0L;
      for (IWORD l = 0; l < n; ++l) s += static_cast<long double>(a0[i + l * std::int64_t{lda}]) * a[l + j * std::int64_t{lda}];
      worst = std::fmax(worst, static_cast<double>(std::fabs(s - (i == j ? 1.0L : 0.0L))));
    }
  const double bound = 64.0 * n * n * kEps * std::fmax(cond, 1.0);
  if (!(worst <= bound)) wrong(stack ? "ORVK_MB01BD A A^-1 - I" : "ORVK_MB01CD A A^-1 - I", worst, bound);
}

void ssolve(Input& in) {
  std::memset(ORVK_NLPINT, 0, sizeof ORVK_NLPINT);
  ORVK_NLPINT[ORVK_NLPINT_QPUNIT - 1] = 6;
  const IWORD n = count(in, 0, 8);
  if (n > 260) return;
  const bool ok = n >= 1 && n <= 200;
  const std::int64_t lp = n < 1 ? 1 : std::int64_t{n} * (n + 1) / 2, ln = n < 1 ? 1 : n;
  Arr<double> a(lp), b(ln), x(ln);
  const bool plain = in.byte() & 3;
  for (std::int64_t q = 0; q < lp; ++q) a[q] = value(in, plain);
  for (std::int64_t q = 0; q < ln; ++q) b[q] = value(in, plain);
  const bool dominant = ok && plain && (in.byte() & 1);
  if (dominant)
    for (IWORD i = 1; i <= n; ++i) {
      double off = 0.0;
      for (IWORD j = 1; j <= n; ++j) {
        if (j == i) continue;
        const IWORD r = i > j ? i : j, c = i > j ? j : i;
        off += std::fabs(a[r * (r - 1) / 2 + c - 1]);
      }
      a[i * (i - 1) / 2 + i - 1] = 2.0 * off + 1.0 + std::fabs(a[i * (i - 1) / 2 + i - 1]);
    }
  const IWORD iprint = in.byte() & 7 ? 0 : 3;
  // Now and then a continuation with any row range (the routine starts
  // afresh when the range does not follow what it kept).
  if (in.byte() & 1) {
    ORVK_NLPINT[ORVK_NLPINT_SSMODE - 1] = 2;
    ORVK_NLPINT[ORVK_NLPINT_ROW1 - 1] = in.word();
    ORVK_NLPINT[ORVK_NLPINT_ROW2 - 1] = in.word();
  }
  ORVK_SSOLVE(&n, a.data(), b.data(), x.data(), &iprint);
  if (!ok) {
    for (IWORD i = 0; i < n && i < ln; ++i)
      if (!std::isnan(x[i])) wrong("ORVK_SSOLVE X not NaN for N outside 1..200", i + 1, 0);
    return;
  }
  // A continuation may take factors an earlier input left: judged only on
  // a fresh start.
  if (!dominant || ORVK_NLPINT[ORVK_NLPINT_SSMODE - 1] == 2) return;
  double got = 0.0, scale = 0.0;
  for (IWORD i = 1; i <= n; ++i) {
    double ax = 0.0, mag = std::fabs(b[i - 1]);
    for (IWORD j = 1; j <= n; ++j) {
      const IWORD r = i > j ? i : j, c = i > j ? j : i;
      const double t = a[r * (r - 1) / 2 + c - 1] * x[j - 1];
      ax += t;
      mag += std::fabs(t);
    }
    got = std::fmax(got, std::fabs(b[i - 1] - ax));
    scale = std::fmax(scale, mag);
  }
  const double bound = 64.0 * n * kEps * scale + 1e-300;
  if (!(got <= bound)) wrong("ORVK_SSOLVE residual", got, bound);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  orvk_host_reset();
  switch (in.byte() % 6) {
    case 0:
      tridiagonal(in, true);
      break;
    case 1:
      tridiagonal(in, false);
      break;
    case 2:
      product(in);
      break;
    case 3:
      inverse(in, false);
      break;
    case 4:
      inverse(in, true);
      break;
    default:
      ssolve(in);
      break;
  }
  return 0;
}
