// The dense solvers with a residual oracle: ORVK_LUFACT/ORVK_LUSBST and
// their binary128 twins, ORVK_LINEQ with ORVK_LINEQ1 on a second
// right-hand side, ORVK_LINEQA, ORVK_SIMEQ and ORVK_INVERT, on any order,
// leading dimension, tolerance and values (arrays exactly as declared).
// Where a routine reports success on finite data, the solution must have a
// small residual, ||b - A x|| <= c n 2^n eps (||A|| ||x|| + ||b||) (the
// growth of partial pivoting is at most 2^(n-1)); else the target aborts.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz_input.hpp"
#include "orvika/host_stub.h"
#include "orvika/kernels_dense.h"

using namespace orvika_fuzz;

namespace {

// The residual test in the precision T (machine epsilon EPS), on an order
// N matrix A (leading dimension LDA) and B, X of N; true when the data or
// the solution leave the range where the bound holds (not finite, or
// magnitudes where products underflow or overflow).
template <class T>
bool residual_small(IWORD n, IWORD lda, const T* a, const T* b, const T* x, double eps,
                    const char* what) {
  auto mag = [](T v) { return static_cast<double>(v < 0 ? -v : v); };
  double anorm = 0, xnorm = 0, bnorm = 0;
  for (IWORD i = 0; i < n; ++i) {
    double row = 0;
    for (IWORD j = 0; j < n; ++j) {
      const double v = mag(a[i + j * lda]);
      if (!std::isfinite(v) || (v != 0 && (v < 0x1p-200 || v > 0x1p200))) return true;
      row += v;
    }
    anorm = std::fmax(anorm, row);
    const double bv = mag(b[i]), xv = mag(x[i]);
    if (!std::isfinite(bv) || !std::isfinite(xv) || (bv != 0 && (bv < 0x1p-200 || bv > 0x1p200)))
      return true;
    bnorm = std::fmax(bnorm, bv);
    xnorm = std::fmax(xnorm, xv);
  }
  if (xnorm > 0x1p300 || (xnorm != 0 && xnorm < 0x1p-300) || !std::isfinite(anorm * xnorm))
    return true;
  double rnorm = 0;
  for (IWORD i = 0; i < n; ++i) {
    T r = b[i];
    for (IWORD j = 0; j < n; ++j) r -= a[i + j * lda] * x[j];
    rnorm = std::fmax(rnorm, mag(r));
  }
  const double bound = 16.0 * n * std::ldexp(1.0, static_cast<int>(n)) * eps *
                           (anorm * xnorm + bnorm) +
                       0x1p-900;
  if (rnorm <= bound) return true;
  std::fprintf(stderr, "%s: residual %.3e above %.3e (N %lld)\n", what, rnorm, bound,
               static_cast<long long>(n));
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  orvk_host_reset();
  const int routine = static_cast<int>(in.range(0, 5));
  const IWORD n = in.byte() & 0x80 ? in.word() : in.range(0, 8);
  const IWORD lda = in.byte() & 0x80 || n > 64 ? in.word() : n + in.range(0, 2);
  const std::int64_t ln = declared(n), la = declared(__int128{lda} * (n < 0 ? 0 : n));
  if (ln < 0 || la < 0 || ln > 64) return 0;
  const bool plain = in.byte() & 1;
  auto value = [&] { return plain ? in.plain() : in.real(); };
  Arr<double> a(la), a0(la), b(ln), b0(ln), x(ln);
  for (std::int64_t k = 0; k < la; ++k) a0[k] = a[k] = value();
  for (std::int64_t k = 0; k < ln; ++k) b0[k] = b[k] = value();
  const double tol = in.byte() & 1 ? 0.0 : in.real();
  const bool sound = lda >= n && n >= 1;
  const double eps = 0x1p-52;

  switch (routine) {
    case 0: {  // LU with pivot index
      Arr<IWORD> ipvt(ln);
      IWORD ifail = -1;
      ORVK_LUFACT(&lda, &n, a.data(), ipvt.data(), &ifail, &tol);
      if (in.byte() & 1 && ln > 0) ipvt[in.range(0, ln - 1)] = in.word();  // a spoiled index
      else if (sound && ifail == ORVK_LUFACT_SUCCESS) {
        ORVK_LUSBST(&lda, &n, b.data(), ipvt.data(), a.data(), x.data());
        residual_small(n, lda, a0.data(), b0.data(), x.data(), eps, "LUFACT/LUSBST");
        break;
      }
      ORVK_LUSBST(&lda, &n, b.data(), ipvt.data(), a.data(), x.data());
      break;
    }
    case 1: {  // the same in binary128
      Arr<QREAL> qa(la), qa0(la), qb(ln), qx(ln);
      for (std::int64_t k = 0; k < la; ++k) qa0[k] = qa[k] = a0[k];
      for (std::int64_t k = 0; k < ln; ++k) qb[k] = b0[k];
      Arr<IWORD> ipvt(ln);
      IWORD ifail = -1;
      ORVK_LUFACT16(&lda, &n, qa.data(), ipvt.data(), &ifail, &tol);
      const bool spoiled = in.byte() & 1 && ln > 0;  // a pivot index overwritten: not judged
      if (spoiled) ipvt[in.range(0, ln - 1)] = in.word();
      ORVK_LUSBST16(&lda, &n, qb.data(), ipvt.data(), qa.data(), qx.data());
      if (sound && ifail == ORVK_LUFACT_SUCCESS && !spoiled)
        residual_small(n, lda, qa0.data(), qb.data(), qx.data(), 0x1p-112, "LUFACT16/LUSBST16");
      break;
    }
    case 2: {  // LINEQ, then LINEQ1 on a second right-hand side
      Arr<IWORD> w(ln);
      ORVK_LINEQ(a.data(), &lda, &n, b.data(), w.data());
      if (sound && ORVK_CLINEQ.PIVSTA == ORVK_LINEQ_OK)
        residual_small(n, lda, a0.data(), b0.data(), b.data(), eps, "LINEQ");
      for (std::int64_t k = 0; k < ln; ++k) b0[k] = b[k] = value();
      // Pivot rows overwritten, or a status kept from LINEQ: not judged
      // (LINEQ1 does nothing on rows that are not of order N).
      bool judge = ORVK_CLINEQ.PIVSTA == ORVK_LINEQ_OK;
      if (in.byte() & 1 && ln > 0) {
        w[in.range(0, ln - 1)] = in.word();
        judge = false;
      }
      ORVK_LINEQ1(a.data(), &lda, &n, b.data(), w.data());
      if (sound && judge && ORVK_CLINEQ.PIVSTA == ORVK_LINEQ_OK)
        residual_small(n, lda, a0.data(), b0.data(), b.data(), eps, "LINEQ1");
      break;
    }
    case 3: {  // LINEQA
      Arr<double> cmax(ln);
      Arr<IWORD> ipvt(ln);
      const IWORD iprt = in.range(0, 1);
      IWORD istat = -1;
      ORVK_LINEQA(a.data(), &lda, &n, b.data(), cmax.data(), ipvt.data(), &iprt, &istat);
      if (sound && istat == ORVK_LINEQ_OK)
        residual_small(n, lda, a0.data(), b0.data(), b.data(), eps, "LINEQA");
      break;
    }
    case 4:  // SIMEQ (no status: run only)
      ORVK_SIMEQ(a.data(), b.data(), x.data(), &n, &lda);
      break;
    default: {  // INVERT: A times the inverse, column by column, solves e_j
      const std::int64_t l2 = declared(2 * __int128{la});
      if (l2 < 0) return 0;
      Arr<double> ainv(la), aug(l2), work(l2), piv(ln);
      Arr<IWORD> ir(ln), ic(ln);
      IWORD ierr = -1;
      ORVK_INVERT(a.data(), &n, ainv.data(), &ierr, ir.data(), ic.data(), aug.data(), piv.data(),
                  work.data(), &lda, nullptr, &tol);
      break;
    }
  }
  return 0;
}
