// The regression engines ORVK_LUEBRN and ORVK_LUEBRI called directly, with
// hostile models: any counts (the ends of the integer range among them),
// packed lengths, options, print levels, measurements, deviations, bounds
// and scales, and a sixteen- or nine-argument model whose values and
// derivatives come from a small formula mixed with values of the input
// (NaN and infinities among them); a model-call budget and at most four
// measurement-adjustment passes (NZMIT) keep a run short.
// Every array exactly as its header declares for the engine and counts
// (Z-shaped NMMAX*NDAT, F-shaped NCMAX*NDAT, FZ NCMAX*NMMAX*NDAT, FP and
// FPW NCMAX*NPAR*NDAT, W max(NCMAX^2, LPACK)*NDAT (ORVK_LUEBRI: NCMAX^2*NDAT), WPACK NCMAX(NCMAX+1)/2
// (ORVK_LUEBRN) or LPACK*NDAT (ORVK_LUEBRI), HMAT NPAR^2, CPACK
// NPAR(NPAR+1)/2, QPWORK 3 NPAR, DZ NMMAX).  On a value request the model
// writes no derivative: its derivative arguments then point at a word.
#include <algorithm>
#include <cmath>

#include "fuzz_input.hpp"
#include "orvika/host_stub.h"
#include "orvika/regress.h"

using namespace orvika_fuzz;

namespace {

Input* g_in = nullptr;
long g_calls = 0;
double g_k = 1.0;
bool g_noise = false;

double noisy(double v) {
  if (!g_noise || g_in->byte() != 0xff) return v;
  return g_in->real();
}

// Sixteen-argument model: constraint c of point i, F = z_last - sum_j
// p_j t^j - k z_1 z_c (t the point's abscissa), with its derivatives.
void model16(const double* z, const double*, void*, const double* p, const IWORD* ndat,
             const IWORD* nmmax, const IWORD* nmeas, void*, const IWORD* npar, const IWORD* ncmax,
             const IWORD* ncons, const IWORD* req, double* f, double* fz, double* fp, void*) {
  ++g_calls;
  const IWORD nd = *ndat, nm = *nmmax, np = *npar, nc = *ncmax;
  for (IWORD i = 0; i < nd; ++i) {
    const IWORD mi = nmeas[i], ci = ncons[i];
    const double* zi = z + i * nm;
    const double t = mi > 0 ? zi[0] : static_cast<double>(i + 1) / 4.0;
    for (IWORD c = 0; c < ci; ++c) {
      double y = 0, tj = 1;
      for (IWORD j = 0; j < np; ++j) {
        y += p[j] * tj;
        tj *= t;
      }
      const double zl = mi > 0 ? zi[mi - 1] : 0.0, zc = mi > 0 ? zi[c % mi] : 0.0;
      f[c + i * nc] = noisy(zl - y - g_k * t * zc);
      if (*req != ORVK_REG_REQ_DERIVS) continue;
      for (IWORD m = 0; m < mi; ++m) {
        double d = (m == mi - 1 ? 1.0 : 0.0) - (m == c % mi ? g_k * t : 0.0);
        if (m == 0) {
          double dy = 0;
          tj = 1;
          for (IWORD j = 1; j < np; ++j) {
            dy += j * p[j] * tj;
            tj *= t;
          }
          d -= dy + g_k * zc;
        }
        fz[c + m * nc + i * nc * nm] = noisy(d);
      }
      tj = 1;
      for (IWORD j = 0; j < np; ++j) {
        fp[c + j * nc + i * nc * np] = noisy(-tj);
        tj *= t;
      }
    }
  }
  if (g_calls > 400)
    for (IWORD i = 0; i < nd * nc; ++i) f[i] = std::nan("");
}

// Nine-argument model: y_i = sum_j p_j t_i^j k^(j==1).
void model9(const IWORD* npar, const IWORD* ndat, void*, const double* p, void*, const IWORD* req,
            double* f, double* fp, void*) {
  ++g_calls;
  const IWORD np = *npar, nd = *ndat;
  for (IWORD i = 0; i < nd; ++i) {
    const double t = static_cast<double>(i + 1) / 4.0;
    double y = 0, tj = 1;
    for (IWORD j = 0; j < np; ++j) {
      y += p[j] * tj * (j == 1 ? g_k : 1.0);
      tj *= t;
    }
    f[i] = noisy(y);
    if (*req != ORVK_REG_REQ_DERIVS) continue;
    tj = 1;
    for (IWORD j = 0; j < np; ++j) {
      fp[j + i * np] = noisy(tj * (j == 1 ? g_k : 1.0));
      tj *= t;
    }
  }
  if (g_calls > 400)
    for (IWORD i = 0; i < nd; ++i) f[i] = std::nan("");
}

IWORD count(Input& in, IWORD lo, IWORD hi) { return in.byte() & 0x80 ? in.word() : in.range(lo, hi); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  orvk_host_reset();
  g_in = &in;
  g_calls = 0;
  const std::uint8_t sw = in.byte();
  const bool luebri = sw & 1, nine = sw & 2;
  g_noise = sw & 4;
  g_k = in.plain();
  const IWORD npar = count(in, 0, 4), ndat = count(in, 0, 8), nmmax = count(in, 0, 3),
              ncmax = count(in, 0, 3);
  const __int128 P = held(npar), D = held(ndat), M = held(nmmax), C = held(ncmax);
  IWORD lpack = std::max<IWORD>(1, ncmax >= 0 && ncmax <= 64 ? ncmax * (ncmax + 1) / 2 : 1);
  if (in.byte() & 1) lpack = count(in, 0, 10);
  const __int128 L = held(lpack);
  const std::int64_t lp = declared(P), ld = declared(D), lz = declared(M * D),
                     lf = declared(C * D), lfz = declared(C * M * D), lfp = declared(C * P * D),
                     lw = declared((luebri ? C * C : std::max(C * C, L)) * D),
                     lwp = declared(luebri ? L * D : C * (C + 1) / 2), lh = declared(P * P),
                     lc = declared(P * (P + 1) / 2), lq = declared(3 * P), lm = declared(M);
  if (lp < 0 || ld < 0 || lz < 0 || lf < 0 || lfz < 0 || lfp < 0 || lw < 0 || lwp < 0 ||
      lh < 0 || lc < 0 || lq < 0 || lm < 0)
    return 0;
  Arr<IWORD> nmeas(ld), ncons(ld), iperm(lp);
  for (std::int64_t i = 0; i < ld; ++i) {
    const std::uint8_t s = in.byte();
    nmeas[i] = s & 1 ? nmmax : s & 2 ? in.range(0, nmmax > 0 && nmmax < 9 ? nmmax : 0) : in.word();
    ncons[i] = s & 4 ? ncmax : s & 8 ? in.range(0, ncmax > 0 && ncmax < 9 ? ncmax : 0) : in.word();
  }
  Arr<double> f(lf), p(lp), z(lz), zm(lz), fz(lfz), fp(lfp), r(lz), w(lw), wpack(lwp), zaux(lz),
      fpw(lfp), delp(lp), znew(lz), elin(lf), grad(lp), hmat(lh), stplo(lp), stpup(lp), cpack(lc),
      ftry(lf), plow(lp), pupp(lp), qpwork(lq), pold(lp), dscal(lp), lam(lf), lam2(lf),
      fbase(lf), dz(lm), psave(lp), pscl(lp);
  for (std::int64_t k = 0; k < lp; ++k) {
    const std::uint8_t s = in.byte();
    p[k] = s & 1 ? in.plain() : in.real();
    plow[k] = s & 2 ? -1e10 : in.real();
    pupp[k] = s & 4 ? 1e10 : in.real();
    pscl[k] = s & 8 ? 1.0 : in.real();
  }
  for (std::int64_t q = 0; q < lz; ++q) {
    const std::uint8_t s = in.byte();
    zm[q] = s & 1 ? in.plain() : in.real();
    z[q] = zm[q];
    r[q] = s & 2 ? 1.0 : in.real();
  }
  const IWORD iprint = in.byte() & 1 ? in.range(0, 6) : in.word();
  const IWORD iods = in.range(0, 4);
  IWORD istat = -99, iter = in.range(0, 12);
  IWORD kdem = nine ? -2 : in.byte() & 1 ? count(in, -1, 4) : 1;
  if (!nine && kdem == -2) kdem = -1;  // -2 names the nine-argument form
  const IWORD isv = in.range(0, 1), nzmit = in.range(-1, 4), ndrv = in.range(0, 2);
  const IWORD ibound = in.range(0, 1), arg = 0;
  const double tol = in.byte() & 1 ? 1e-8 : in.real(), ssnd = in.byte() & 1 ? 1e-6 : in.real(),
               stpsiz = in.byte() & 1 ? 1.0 : in.real();
  double sigma = 0, ssq = in.plain();
  IWORD ncall = 0;
  const auto model = nine ? reinterpret_cast<ORVK_MODELFN>(model9)
                          : reinterpret_cast<ORVK_MODELFN>(model16);
  if (luebri)
    ORVK_LUEBRI(&npar, &nmmax, nmeas.data(), nullptr, &ndat, &ncmax, ncons.data(), &arg, &lpack,
                f.data(), p.data(), z.data(), zm.data(), nullptr, fz.data(), fp.data(), r.data(),
                w.data(), wpack.data(), zaux.data(), fpw.data(), delp.data(), znew.data(),
                elin.data(), grad.data(), hmat.data(), stplo.data(), stpup.data(), cpack.data(),
                model, &iprint, &iods, &istat, &iter, &arg, &tol, iperm.data(), &kdem, &isv,
                &sigma, &ssq, ftry.data(), nullptr, &stpsiz, &ndrv, &ssnd, &ncall, &ibound,
                plow.data(), pupp.data(), qpwork.data(), nullptr, nullptr, nullptr, nullptr,
                pscl.data());
  else
    ORVK_LUEBRN(&npar, &nmmax, nmeas.data(), nullptr, &ndat, &ncmax, ncons.data(), &arg, &lpack,
                f.data(), p.data(), z.data(), zm.data(), nullptr, fz.data(), fp.data(), r.data(),
                w.data(), wpack.data(), zaux.data(), fpw.data(), delp.data(), znew.data(),
                elin.data(), grad.data(), hmat.data(), stplo.data(), stpup.data(), cpack.data(),
                model, &iprint, &iods, &istat, &iter, &arg, &tol, iperm.data(), &kdem, &isv,
                &sigma, &ssq, ftry.data(), &nzmit, nullptr, &ndrv, &ssnd, &ncall, nullptr,
                plow.data(), pupp.data(), qpwork.data(), nullptr, nullptr, nullptr, nullptr,
                pold.data(), dscal.data(), lam.data(), lam2.data(), fbase.data(), dz.data(),
                psave.data(), pscl.data());
  return 0;
}
