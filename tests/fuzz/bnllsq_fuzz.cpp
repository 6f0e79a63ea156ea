// ORVK_BNLLSQ with either engine: any counts, start values, measurements,
// deviations, bounds, options and scale factors, and a model whose values
// and derivatives come from a small formula mixed with values of the input
// (a model-call budget keeps a run short).  Arrays exactly as declared
// (P, PLOW, PUPP, PSCL: NPAR; ZM, R, Z: NDAT; RWORK: 2A + 10 NDAT + 9 NPAR
// + 1, A = NPAR NDAT; IWORK: NPAR + 2 NDAT; CPACK: NPAR(NPAR+1)/2; HMAT:
// NPAR NPAR + NPAR).
#include "fuzz_input.hpp"
#include "orvika/host_stub.h"
#include "orvika/regress.h"

using namespace orvika_fuzz;

namespace {

Input* g_in = nullptr;
long g_calls = 0;
double g_k = 1.0;

void model(const IWORD* npar, const IWORD* ndat, void*, const double* p, void*, const IWORD* req,
           double* f, double* fp, void*) {
  ++g_calls;
  const IWORD np = *npar, nd = *ndat;
  const bool noise = g_in->byte() == 0xff;
  for (IWORD i = 0; i < nd; ++i) {
    const double t = static_cast<double>(i + 1) / 4.0;
    double y = 0, tj = 1;
    for (IWORD j = 0; j < np; ++j) {
      y += p[j] * tj * (j == 1 ? g_k : 1.0);
      tj *= t;
    }
    f[i] = noise ? g_in->real() : y;
    if (*req == 0) {
      tj = 1;
      for (IWORD j = 0; j < np; ++j) {
        fp[j + i * np] = noise ? g_in->real() : tj * (j == 1 ? g_k : 1.0);
        tj *= t;
      }
    }
  }
  if (g_calls > 2000)
    for (IWORD i = 0; i < nd; ++i) f[i] = 0.0 / 0.0 + f[i];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  orvk_host_reset();
  g_in = &in;
  g_calls = 0;
  const IWORD npar = in.byte() & 0x80 ? in.word() : in.range(0, 5);
  const IWORD ndat = in.byte() & 0x80 ? in.word() : in.range(0, 12);
  const __int128 P = held(npar), D = held(ndat), A = P * D;
  const std::int64_t lp = declared(P), ld = declared(D), lrw = declared(2 * A + 10 * D + 9 * P + 1),
                     liw = declared(P + 2 * D), lc = declared(P * (P + 1) / 2),
                     lh = declared(P * P + P);
  if (lp < 0 || ld < 0 || lrw < 0 || liw < 0 || lc < 0 || lh < 0) return 0;
  Arr<double> p(lp), plow(lp), pupp(lp), pscl(lp), zm(ld), r(ld), z(ld), rwork(lrw), cpack(lc),
      hmat(lh);
  Arr<IWORD> iwork(liw);
  for (std::int64_t j = 0; j < lp; ++j) {
    const std::uint8_t s = in.byte();
    p[j] = s & 1 ? in.plain() : in.real();
    plow[j] = s & 2 ? -1e10 : in.real();
    pupp[j] = s & 4 ? 1e10 : in.real();
    pscl[j] = s & 8 ? 1.0 : in.real();
  }
  for (std::int64_t i = 0; i < ld; ++i) {
    const std::uint8_t s = in.byte();
    zm[i] = s & 1 ? in.plain() : in.real();
    r[i] = s & 2 ? 0.1 : in.real();
  }
  g_k = in.plain();
  IWORD iter = in.byte() & 1 ? 20 : in.word();
  const IWORD iods = in.range(0, 2), iprint = in.byte() & 1 ? 0 : in.range(0, 6);
  const IWORD ndrv = in.range(0, 1), ibound = in.range(0, 1), ieng = in.range(0, 2);
  const double stpsiz = in.byte() & 1 ? 1.0 : in.real();
  const double tol = in.byte() & 1 ? 1e-6 : in.real();
  const double ssnd = in.byte() & 1 ? 1e-4 : in.real();
  IWORD iflag1 = 0, ncall = 0, istat = 0;
  double ssq = 0, sigma = 0;
  ORVK_BNLLSQ(&npar, &ndat, nullptr, p.data(), zm.data(), nullptr, r.data(), model, &iter, &iods,
              &stpsiz, &tol, &iprint, &ndrv, &ibound, plow.data(), pupp.data(), &iflag1, nullptr,
              nullptr, &ssnd, rwork.data(), iwork.data(), &ssq, &sigma, z.data(), cpack.data(),
              hmat.data(), &ncall, &istat, nullptr, &ieng, pscl.data());
  return 0;
}
