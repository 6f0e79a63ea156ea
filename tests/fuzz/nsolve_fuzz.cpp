// ORVK_NSOLVE and ORVK_NSOLVE2 through all their rounds, sparse and dense:
// any order, pattern, bounds, options (missing markers among them), pivot
// tolerances and sparse LU options, and residuals and Jacobian values from
// a small model mixed with values of the input.  Every array exactly as
// long as declared (N, NZ, 2N + NZ, 7N, LWORK; the dense Jacobian N*N).
// The structural scaling mode (1) is not driven: its maps come from the
// host's model structure.  A run that ends converged without the caller
// having changed ICODE between rounds must leave XBEST the converged point
// X itself and (for a positive TOL) its scaled RMS residual RMSERR within
// TOL, as documented.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_input.hpp"
#include "orvika/host_stub.h"
#include "orvika/nsolve.h"
#include "orvika/sparselu.h"

using namespace orvika_fuzz;

namespace {

constexpr IWORD kImiss = -999999;
constexpr double kRmiss = 1e35;

IWORD opt(Input& in, IWORD lo, IWORD hi) {
  const std::uint8_t s = in.byte();
  if (s < 0x60) return kImiss;
  if (s < 0xf0) return in.range(lo, hi);
  return in.word();
}
double ropt(Input& in) {
  const std::uint8_t s = in.byte();
  if (s < 0x80) return kRmiss;
  return in.real();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  fresh_sparse_package();
  ORVK_SPOPT2.IORNIN = 0;
  std::memset(&ORVK_NSOLV1, 0, sizeof ORVK_NSOLV1);
  std::memset(&ORVK_NSOLV2, 0, sizeof ORVK_NSOLV2);
  std::memset(&ORVK_NWOPT1, 0, sizeof ORVK_NWOPT1);
  std::memset(&ORVK_DGLG1, 0, sizeof ORVK_DGLG1);
  const bool v2 = in.byte() & 1;
  const IWORD istor = in.byte() & 3 ? 1 : 2;
  const std::uint8_t so = in.byte();
  if (so & 1) {
    ORVK_SPOPT2.METHOD = in.range(0, 8);
    ORVK_SPOPT2.ORDOPT = in.range(0, 6);
    ORVK_SPOPT2.SCLOPT = in.range(0, 1);
    ORVK_SPOPT2.CHKMODE = in.range(0, 3);
    ORVK_SPOPT2.IORNIN = in.range(0, 1);
  }
  if (so & 2) {
    ORVK_SPOPT1.PIVTL1 = in.real();
    ORVK_SPOPT1.PIVTL2 = in.real();
  }
  if (so & 4) ORVK_SPOPT1.SPCFAC = in.real();

  const IWORD n = in.byte() & 0x80 ? in.word() : in.range(0, 6);
  const std::int64_t ln = declared(n);
  if (ln < 0 || n > 64) return 0;
  IWORD nz = istor == 1 ? in.range(0, 30) : n >= 0 ? n * n : 0;
  if (istor == 1 && in.byte() == 0xff) nz = in.word();
  const std::int64_t lz = declared(nz);
  if (lz < 0) return 0;
  Arr<double> x(ln), xub(ln), xlb(ln), dxub(ln), xbest(ln), f(ln), rscale(ln), cscale(ln);
  Arr<double> bj(lz), bwork(declared(__int128{2} * n + nz)), work(declared(__int128{7} * n));
  Arr<IWORD> irn(lz), icn(lz), irnum(ln), ilist(ln);
  // Structural scaling maps: one word each (mode 1 is not chosen).
  Arr<IWORD> eqmap(1), varmap(1), termptr(2), facptr(2), facvar(1);
  Arr<double> facexp(1);
  for (std::int64_t i = 0; i < ln; ++i) {
    const std::uint8_t s = in.byte();
    x[i] = s & 1 ? in.plain() : in.real();
    xlb[i] = s & 2 ? -1e10 : in.real();
    xub[i] = s & 4 ? 1e10 : in.real();
    dxub[i] = s & 8 ? 1e10 : in.real();
    rscale[i] = s & 16 ? 1.0 : in.real();
    cscale[i] = s & 32 ? 1.0 : in.real();
    irnum[i] = s & 64 ? i + 1 : in.word();
  }
  if (istor == 1)
    for (std::int64_t k = 0; k < lz; ++k) {
      const std::uint8_t s = in.byte();
      irn[k] = s & 1 && n > 0 ? 1 + (k % n) : s & 2 && n > 0 ? 1 + in.range(0, n - 1) : in.word();
      icn[k] = s & 4 && n > 0 ? 1 + (k / (n > 0 ? n : 1)) % n : s & 8 && n > 0 ? 1 + in.range(0, n - 1) : in.word();
    }
  IWORD lwork = istor == 1 ? 40 * (ln + lz) + 400 : 11 * ln + 2 * ln * ln;
  if (in.byte() & 1) lwork += in.range(-300, 300);
  if (in.byte() == 0xff) lwork = in.word();
  const std::int64_t lw = declared(lwork);
  if (lw < 0) return 0;
  Arr<IWORD> ws(lw);
  double tol = ropt(in), divbnd = ropt(in), stptol = ropt(in), trfac = ropt(in);
  double rmserr = 0, rms0 = 0, rmiss = in.byte() & 1 ? kRmiss : in.real();
  IWORD maxit = opt(in, -1, 30), maxbnd = opt(in, -1, 10), maxdiv = opt(in, -1, 10), iter = 0;
  IWORD iter0 = opt(in, -1, 3), nlead = opt(in, -1, 3), lsrch = opt(in, 0, 1);
  IWORD ireuse = opt(in, 0, 1), istpts = opt(in, 0, 1), idupck = in.range(0, 1);
  IWORD iprint = in.byte() & 1 ? 0 : in.range(0, 10);
  IWORD jupdt = opt(in, 1, 2), irscl = opt(in, 0, 3), icscl = opt(in, 0, 3);
  if (irscl == 1) irscl = 2;
  if (icscl == 1) icscl = 3;
  IWORD imiss = kImiss, iout = in.byte() & 1 ? 0 : 6, iterm = in.range(0, 1);
  IWORD icode = in.byte() & 0x80 ? in.word() : in.range(0, 9);
  IWORD neq = 0, nvar = 0, ispare = 0;
  IWORD mhist = opt(in, 0, 12);
  double relax = ropt(in);
  // HMERIT of M words, M the history length the routine makes of MHIST: 6
  // for the marker, at most 20, 1 below 2.
  const IWORD hlen = mhist == kImiss ? 6 : mhist > 20 ? 20 : mhist < 2 ? 1 : mhist;
  const std::int64_t lh = declared(hlen);
  if (lh < 0) return 0;
  Arr<double> hmerit(lh);
  const double k1 = in.plain(), k2 = in.plain();

  bool meddled = false;
  for (int round = 0; round < 300; ++round) {
    if (v2)
      ORVK_NSOLVE2(&n, &nz, &neq, &nvar, &ispare, x.data(), xub.data(), xlb.data(), dxub.data(),
                   xbest.data(), f.data(), irn.data(), icn.data(), bj.data(), irnum.data(),
                   eqmap.data(), varmap.data(), termptr.data(), facptr.data(), facvar.data(),
                   facexp.data(), rscale.data(), cscale.data(), bwork.data(), work.data(),
                   ilist.data(), reinterpret_cast<double*>(ws.data()), ws.data(), &tol, &divbnd,
                   &stptol, &trfac, &rmserr, &rms0, &rmiss, &lwork, &maxit, &maxbnd, &maxdiv,
                   &iter, &iter0, &nlead, &lsrch, &ireuse, &istpts, &idupck, &iprint, &jupdt,
                   &irscl, &icscl, &istor, &imiss, &iout, &iterm, &icode, &mhist, &relax,
                   hmerit.data());
    else
      ORVK_NSOLVE(&n, &nz, &neq, &nvar, &ispare, x.data(), xub.data(), xlb.data(), dxub.data(),
                  xbest.data(), f.data(), irn.data(), icn.data(), bj.data(), irnum.data(),
                  eqmap.data(), varmap.data(), termptr.data(), facptr.data(), facvar.data(),
                  facexp.data(), rscale.data(), cscale.data(), bwork.data(), work.data(),
                  ilist.data(), reinterpret_cast<double*>(ws.data()), ws.data(), &tol, &divbnd,
                  &stptol, &trfac, &rmserr, &rms0, &rmiss, &lwork, &maxit, &maxbnd, &maxdiv,
                  &iter, &iter0, &nlead, &lsrch, &ireuse, &istpts, &idupck, &iprint, &jupdt,
                  &irscl, &icscl, &istor, &imiss, &iout, &iterm, &icode);
    if (icode == ORVK_NSOLVE_CONVERGED && !meddled)
      for (std::int64_t i = 0; i < ln; ++i)
        if (std::memcmp(&xbest[i], &x[i], sizeof x[i]) != 0) {
          std::fprintf(stderr, "WRONG: converged with XBEST(%lld) = %.17g, X = %.17g\n",
                       static_cast<long long>(i + 1), xbest[i], x[i]);
          std::abort();
        }
    if (icode == ORVK_NSOLVE_CONVERGED && !meddled && tol > 0.0 && !(rmserr <= tol)) {
      std::fprintf(stderr, "WRONG: converged with RMSERR %.17g above TOL %.17g\n", rmserr, tol);
      std::abort();
    }
    if (icode <= ORVK_NSOLVE_CONVERGED || icode > ORVK_NSOLVE_REQ_JACOBIAN) break;
    // Answer: a model f_i = x_i^2 k1 + x_{i+1} k2 - 1 (values and slopes)
    // or values of the input.
    const std::uint8_t s = in.byte();
    if (icode >= ORVK_NSOLVE_REQ_RESIDUALS && icode <= ORVK_NSOLVE_REQ_SEARCH) {
      for (std::int64_t i = 0; i < ln; ++i) {
        const double xn = i + 1 < ln ? x[i + 1] : 0.0;
        f[i] = s & 1 ? in.real() : k1 * x[i] * x[i] + k2 * xn - 1.0;
      }
    } else {
      for (std::int64_t k = 0; k < lz; ++k) {
        double v = 1.0;
        if (istor == 1 && irn[k] >= 1 && irn[k] <= n && icn[k] >= 1 && icn[k] <= n) {
          const IWORD i = irn[k] - 1, j = icn[k] - 1;
          v = i == j ? 2.0 * k1 * x[i] : (j == i + 1 ? k2 : 0.0);
        }
        bj[k] = s & 2 ? in.real() : v;
      }
    }
    if (s & 0x80) {
      icode = in.word();
      meddled = true;
    }
    if (in.empty() && round > 50) break;
  }
  return 0;
}
