// ORVK_YSOLVE through its reverse-communication rounds: any counts N and M,
// options, bounds and modes, model values and derivative columns from the
// input; X of 2N, PMODE, XUP, XLOW of N, YMEAS and DYDX of M, YCALC of 2M,
// WORK of N*M + 2N + M, ANORM and ASYS of N(N+2), ICTL 26, RCTL 16, STAT 6.
#include "fuzz_input.hpp"
#include "orvika/regress.h"

using namespace orvika_fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const IWORD n = in.byte() & 0x80 ? in.word() : in.range(-1, 6);
  const IWORD m = in.byte() & 0x80 ? in.word() : in.range(-1, 12);
  const __int128 N = n, M = m;
  const std::int64_t ln = declared(N), l2n = declared(2 * N), lm = declared(M),
                     l2m = declared(2 * M), lw = declared(N * M + 2 * N + M),
                     la = declared(N * (N + 2));
  if (ln < 0 || l2n < 0 || lm < 0 || l2m < 0 || lw < 0 || la < 0) return 0;
  Arr<double> x(l2n), pmode(ln), xup(ln), xlow(ln), ymeas(lm), ycalc(l2m), dydx(lm), work(lw),
      anorm(la), asys(la);
  IWORD ictl[26] = {};
  double rctl[16] = {}, stat[6] = {};
  for (double& r : rctl) r = in.byte() & 1 ? 0.0 : in.real();
  for (std::int64_t j = 0; j < ln; ++j) {
    const std::uint8_t s = in.byte();
    pmode[j] = s & 1 ? 1.0 : s & 2 ? -1.0 : s & 4 ? 0.0 : in.real();
    xlow[j] = s & 8 ? -1e30 : in.real();
    xup[j] = s & 16 ? 1e30 : in.real();
    x[j] = s & 32 ? in.plain() : in.real();
  }
  for (std::int64_t i = 0; i < lm; ++i) {
    ymeas[i] = in.plain();
    ycalc[i] = in.byte() & 1 ? in.plain() : in.real();
  }
  ictl[0] = in.byte() & 1 ? 1 : in.word();
  // The rounds: answer each request with values from the input (or a
  // simple model), sometimes with a code of the input's own.
  for (int round = 0; round < 200 && !in.empty(); ++round) {
    ORVK_YSOLVE(&n, &m, ictl, rctl, x.data(), pmode.data(), xup.data(), xlow.data(), ymeas.data(),
                ycalc.data(), dydx.data(), stat, work.data(), anorm.data(), asys.data());
    const IWORD code = ictl[0];
    if (code < 2 || code > 5) {
      if (!(in.byte() & 3)) break;
      ictl[0] = in.byte() & 1 ? 1 : in.word();
      continue;
    }
    const std::uint8_t s = in.byte();
    for (std::int64_t i = 0; i < lm; ++i) {
      double model = 0;
      for (std::int64_t j = 0; j < ln && j < 4; ++j) model += x[j] * static_cast<double>(i + j + 1);
      if (code == 2) dydx[i] = s & 1 ? in.plain() : in.real();
      if (code == 3 || code == 4) ycalc[i] = s & 1 ? model : in.real();
    }
    if (s & 0x80) ictl[0] = in.word();
    if (s & 0x40 && ln > 0) x[in.range(0, ln - 1)] = in.real();
  }
  return 0;
}
