// ORVK_QPSLV as a sequential QP method drives it: a cold start, then warm
// starts on the same work arrays while the Hessian approximation is
// updated from each step by ORVK_BFGS1, ORVK_GUPDAT or ORVK_DFPBFS and the
// gradient and the rows' right-hand sides move with the step.  Any counts
// (MEQ above 2N included), KKT solver, phase-1 switch, print level, active
// rows and values; the work arrays, X and the rows exactly as long as
// declared, the Hessian kept as a dense lower triangle so that its pattern
// stays the same from call to call.  Each round that ends with IRET 0 on
// data of moderate size must have returned a minimiser (check_minimiser).
#include "csr.hpp"
#include "fuzz_input.hpp"
#include "orvika/qp.h"
#include "qp_fuzz.hpp"

using namespace orvika_fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  fresh_qp_blocks(in);
  ORVK_NLPINT[50] = in.range(0, 2);  // word 51: the scaling vector of ORVK_GUPDAT

  const IWORD n = in.range(1, 6), meq = in.range(0, 6), mineq = in.range(0, 8);
  const IWORD m = meq + mineq;
  // The Hessian approximation B (dense, column-major) and its lower
  // triangle in compressed rows.
  Arr<double> bmat(n * n);
  for (IWORD i = 0; i < n; ++i)
    for (IWORD j = 0; j <= i; ++j) {
      const double v =
          i == j ? (in.byte() & 1 ? 1.0 : in.plain()) : (in.byte() & 3 ? 0.0 : in.plain());
      bmat[i + j * n] = bmat[j + i * n] = v;
    }
  CsrIn hv;
  hv.ia.push_back(1);
  for (IWORD i = 1; i <= n; ++i) {
    for (IWORD j = 1; j <= i; ++j) {
      hv.ja.push_back(j);
      hv.a.push_back(0);
    }
    hv.ia.push_back(static_cast<IWORD>(hv.ja.size()) + 1);
  }
  CsrArr h(hv);
  auto lower_from_b = [&] {
    std::int64_t k = 0;
    for (IWORD i = 0; i < n; ++i)
      for (IWORD j = 0; j <= i; ++j) h.a[k++] = bmat[i + j * n];
  };
  lower_from_b();
  const CsrIn cv = decode_csr(in, m, n, 3, false);
  const CsrArr c(cv);
  Arr<double> g(n), b(m), fes(mineq);
  for (std::int64_t k = 0; k < g.size(); ++k) g[k] = in.byte() & 1 ? in.plain() : in.real();
  for (std::int64_t k = 0; k < b.size(); ++k) b[k] = in.byte() & 1 ? in.plain() : in.real();
  for (std::int64_t k = 0; k < fes.size(); ++k) fes[k] = in.byte() & 1 ? -1e30 : in.real();
  // The true curvature of the model the steps are measured on.
  Arr<double> htrue(n * n);
  for (IWORD i = 0; i < n; ++i)
    for (IWORD j = 0; j <= i; ++j) htrue[i + j * n] = htrue[j + i * n] = in.plain();

  const IWORD mact = in.range(0, 3);
  const IWORD nnz = (hv.ia.back() - 1) + (cv.ia.back() - 1);
  const QpLengths need = qp_lengths(n, meq, mineq, nnz);
  const IWORD liw = in.byte() & 7 ? need.liw : need.liw + in.range(-10, 40);
  const IWORD lrw = in.byte() & 7 ? need.lrw : need.lrw + in.range(-10, 40);
  const IWORD lwles = in.byte() & 1 ? 20000 : in.range(0, 400);
  const IWORD ldc = m > 1 ? m : 1;
  const IWORD iprint = in.byte() & 3 ? in.range(0, 1) : in.range(0, 4);
  Arr<IWORD> iw(declared(liw)), iwles(lwles);
  Arr<double> rw(declared(lrw)), rwles(lwles), cwork(ldc * (n + 2 * meq + mineq + 1));
  Arr<double> x(n + m);
  Arr<LWORD> lact(mineq);
  Arr<double> s(n), y(n), xq(n), xold(n), gq(n), gold(n), sd(n), dxp(n), yv(n), hy(n);
  for (std::int64_t k = 0; k < dxp.size(); ++k) dxp[k] = 1e-3;
  IWORD ncact = 0, iter = 0, iret = 0, ising = 0, ifail = 0, kd = 0;
  LWORD l2 = ORVK_FALSE;
  double aphmax = 0;
  const IWORD iout = 6;
  // At print levels 3 and 4 every GMRES iteration is dumped: two rounds
  // then, so that an input stays within the time limit.
  const int rounds = static_cast<int>(iprint >= 3 ? in.range(1, 2) : in.range(1, 8));
  for (int round = 0; round < rounds; ++round) {
    ORVK_NLPINT[ORVK_NLPINT_WARM - 1] = round == 0 ? ORVK_FALSE : ORVK_TRUE;
    ORVK_QPSLV(&n, g.data(), h.ia.data(), h.ja.data(), h.a.data(), &meq, &mineq, b.data(),
               c.ia.data(), c.ja.data(), c.a.data(), fes.data(), &mact, &ncact, &iter, x.data(),
               &lrw, rw.data(), &liw, iw.data(), nullptr, lact.data(), &iprint, &iret, &lwles,
               rwles.data(), &lwles, iwles.data(), &ising, &aphmax, &ldc, cwork.data(), &ifail);
    if (iret == ORVK_QP_SOLVED)
      check_minimiser(n, meq, mineq, g.data(), h.ia.data(), h.ja.data(), h.a.data(), b.data(),
                      c.ia.data(), c.ja.data(), c.a.data(), x.data());
    if (in.empty()) break;
    // The step of this round (the QP's answer, or one of the input's), the
    // change of the model's gradient along it, and the update.
    const std::uint8_t sel = in.byte();
    for (IWORD i = 0; i < n; ++i) s[i] = sel & 0x80 ? in.real() : x[i];
    for (IWORD i = 0; i < n; ++i) {
      double v = 0;
      for (IWORD j = 0; j < n; ++j) v += htrue[i + j * n] * s[j];
      y[i] = v;
      g[i] += v;
      xq[i] += s[i];
      gq[i] += v;
    }
    if (sel & 0x40) y[in.range(0, n - 1)] = in.real();
    const IWORD idamp = in.range(0, 2), ipr = in.byte() & 7 ? 0 : 3;
    switch (sel & 3) {
      case 0:
        ORVK_BFGS1(&n, s.data(), y.data(), bmat.data(), &idamp, &iout, &ipr);
        break;
      case 1:
        ORVK_GUPDAT(&n, s.data(), y.data(), htrue.data(), bmat.data(), &iout, &ipr);
        break;
      default: {
        const LWORD l1 = sel & 4 ? ORVK_TRUE : ORVK_FALSE;
        ORVK_DFPBFS(&l1, &l2, &kd, &n, xq.data(), xold.data(), gq.data(), gold.data(), sd.data(),
                    dxp.data(), bmat.data(), yv.data(), hy.data());
        break;
      }
    }
    lower_from_b();
    // The rows move with the step: b := b - A s.
    for (IWORD r = 0; r < m; ++r)
      for (IWORD k = cv.ia[r]; k < cv.ia[r + 1]; ++k) b[r] -= cv.a[k - 1] * s[cv.ja[k - 1] - 1];
    if (sel & 0x20 && mineq > 0)
      lact[in.range(0, mineq - 1)] = in.byte() & 1 ? ORVK_TRUE : ORVK_FALSE;
  }
  return 0;
}
