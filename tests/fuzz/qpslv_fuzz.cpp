// ORVK_QPSLV with each of its KKT solvers, cold and warm starts and the
// phase-1 switch: any counts, gradient, bounds, feasibility values and work
// lengths (the work arrays exactly as long as declared), a Hessian and a
// constraint matrix of sound compressed-row structure with any values; a
// second call on the same work arrays as a warm start.  A run that ends
// with IRET 0 on data of moderate size must have returned a minimiser's
// point and multipliers (check_minimiser).
#include "csr.hpp"
#include "fuzz_input.hpp"
#include "orvika/qp.h"
#include "qp_fuzz.hpp"

using namespace orvika_fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  fresh_qp_blocks(in);

  const IWORD n = in.range(0, 8), meq = in.range(0, 4), mineq = in.range(0, 6);
  const IWORD m = meq + mineq;
  Arr<double> g(n);
  for (std::int64_t k = 0; k < g.size(); ++k) g[k] = in.byte() & 1 ? in.plain() : in.real();
  const CsrIn hv = decode_csr(in, n, n, 3, true);
  const CsrIn cv = decode_csr(in, m, n, 3, false);
  const CsrArr h(hv), c(cv);
  Arr<double> b(m), fes(mineq);
  for (std::int64_t k = 0; k < b.size(); ++k) b[k] = in.byte() & 1 ? in.plain() : in.real();
  for (std::int64_t k = 0; k < fes.size(); ++k) fes[k] = in.byte() & 1 ? -1e30 : in.real();
  const IWORD mact = in.range(0, 3);
  const IWORD nnz = (hv.ia.back() - 1) + (cv.ia.back() - 1);
  // The lengths the solver needs (its own total), moved by the input.
  const QpLengths need = qp_lengths(n, meq, mineq, nnz);
  const IWORD liw = in.byte() & 3 ? need.liw : need.liw + in.range(-20, 20);
  const IWORD lrw = in.byte() & 3 ? need.lrw : need.lrw + in.range(-20, 20);
  const IWORD lwles = in.byte() & 1 ? 20000 : in.range(0, 300);
  const IWORD ldc = (m > 1 ? m : 1) + in.range(0, 2);
  const IWORD iprint = in.range(0, 4);
  Arr<IWORD> iw(declared(liw)), iwles(lwles);
  Arr<double> rw(declared(lrw)), rwles(lwles), cwork(ldc * (n + 2 * meq + mineq + 1));
  Arr<double> x(n + m);
  Arr<LWORD> lact(mineq);
  for (std::int64_t k = 0; k < x.size(); ++k) x[k] = in.byte() & 1 ? 0.0 : in.real();
  for (std::int64_t k = 0; k < lact.size(); ++k) lact[k] = in.byte() & 1 ? ORVK_TRUE : ORVK_FALSE;
  IWORD ncact = 0, iter = 0, iret = 0, ising = 0, ifail = 0;
  double aphmax = 0;
  for (int call = 0; call < 2; ++call) {
    ORVK_QPSLV(&n, g.data(), h.ia.data(), h.ja.data(), h.a.data(), &meq, &mineq, b.data(),
               c.ia.data(), c.ja.data(), c.a.data(), fes.data(), &mact, &ncact, &iter, x.data(),
               &lrw, rw.data(), &liw, iw.data(), nullptr, lact.data(), &iprint, &iret, &lwles,
               rwles.data(), &lwles, iwles.data(), &ising, &aphmax, &ldc, cwork.data(), &ifail);
    if (iret == ORVK_QP_SOLVED)
      check_minimiser(n, meq, mineq, g.data(), h.ia.data(), h.ja.data(), h.a.data(), b.data(),
                      c.ia.data(), c.ja.data(), c.a.data(), x.data());
    if (!(in.byte() & 1)) break;
    ORVK_NLPINT[ORVK_NLPINT_WARM - 1] = ORVK_TRUE;
  }
  return 0;
}
