// Save and restore of the sparse Newton solver across runs: a run of
// ORVK_NSOLVE or ORVK_NSOLVE2 (problem A) is copied out with ORVK_NSLSAV at a
// request where the copy is complete (2, 6 or 7), another run (problem B,
// its own arrays, options and storage) goes some rounds or to its end, the
// copy of A is put back and A goes on to its end; now and then the copy is
// put back twice, or B is saved and restored across A as well.  Problems,
// options, residuals and Jacobian values as in the nsolve target; every
// array exactly as long as declared.
#include <cstring>
#include <memory>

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

// The copy ORVK_NSLSAV makes.
struct Saved {
  IWORD i1[18] = {};
  LWORD i2[2] = {};
  double r[12] = {};
  double s1[3] = {};
  IWORD s2[53] = {};
  IWORD w[6] = {};
  void save() { ORVK_NSLSAV(i1, i2, r, s1, s2, w, &kSave); }
  void restore() { ORVK_NSLSAV(i1, i2, r, s1, s2, w, &kRestore); }
  static inline IWORD kSave = ORVK_NSLSAV_SAVE, kRestore = ORVK_NSLSAV_RESTORE;
};

// One problem with its arrays, options and request code.
struct Problem {
  bool ok = false, v2 = false;
  IWORD istor = 1, n = 0, nz = 0, lwork = 0;
  std::int64_t ln = 0, lz = 0;
  Arr<double> x{0}, xub{0}, xlb{0}, dxub{0}, xbest{0}, f{0}, rscale{0}, cscale{0}, bj{0},
      bwork{0}, work{0}, hmerit{0};
  Arr<IWORD> irn{0}, icn{0}, irnum{0}, ilist{0}, ws{0};
  Arr<IWORD> eqmap{1}, varmap{1}, termptr{2}, facptr{2}, facvar{1};
  Arr<double> facexp{1};
  double tol = 0, divbnd = 0, stptol = 0, trfac = 0, rmserr = 0, rms0 = 0, rmiss = kRmiss,
         relax = 0, k1 = 1, k2 = 0;
  IWORD maxit = 0, maxbnd = 0, maxdiv = 0, iter = 0, iter0 = 0, nlead = 0, lsrch = 0, ireuse = 0,
        istpts = 0, idupck = 0, iprint = 0, jupdt = 0, irscl = 0, icscl = 0, imiss = kImiss,
        iout = 0, iterm = 0, icode = 0, neq = 0, nvar = 0, ispare = 0, mhist = 0;

  explicit Problem(Input& in) {
    v2 = in.byte() & 1;
    istor = in.byte() & 3 ? 1 : 2;
    n = in.range(0, 6);
    ln = n;
    nz = istor == 1 ? in.range(0, 24) : n * n;
    lz = nz;
    x = Arr<double>(ln), xub = Arr<double>(ln), xlb = Arr<double>(ln), dxub = Arr<double>(ln);
    xbest = Arr<double>(ln), f = Arr<double>(ln), rscale = Arr<double>(ln),
    cscale = Arr<double>(ln);
    bj = Arr<double>(lz), bwork = Arr<double>(2 * ln + lz), work = Arr<double>(7 * ln);
    irn = Arr<IWORD>(lz), icn = Arr<IWORD>(lz), irnum = Arr<IWORD>(ln), ilist = Arr<IWORD>(ln);
    for (std::int64_t i = 0; i < ln; ++i) {
      const std::uint8_t s = in.byte();
      x[i] = s & 1 ? in.plain() : in.real();
      xlb[i] = s & 2 ? -1e10 : in.real();
      xub[i] = s & 4 ? 1e10 : in.real();
      dxub[i] = s & 8 ? 1e10 : in.real();
      rscale[i] = 1.0;
      cscale[i] = 1.0;
      irnum[i] = i + 1;
    }
    if (istor == 1)
      for (std::int64_t k = 0; k < lz; ++k) {
        const std::uint8_t s = in.byte();
        irn[k] = n > 0 ? (s & 1 ? 1 + (k % n) : 1 + in.range(0, n - 1)) : 1;
        icn[k] = n > 0 ? (s & 2 ? 1 + (k / n) % n : 1 + in.range(0, n - 1)) : 1;
      }
    lwork = istor == 1 ? 40 * (ln + lz) + 400 : 11 * ln + 2 * ln * ln;
    if (in.byte() & 1) lwork += in.range(-300, 300);
    const std::int64_t lw = declared(lwork);
    if (lw < 0) return;
    ws = Arr<IWORD>(lw);
    tol = ropt(in), divbnd = ropt(in), stptol = ropt(in), trfac = ropt(in);
    maxit = opt(in, -1, 30), maxbnd = opt(in, -1, 10), maxdiv = opt(in, -1, 10);
    iter0 = opt(in, -1, 3), nlead = opt(in, -1, 3), lsrch = opt(in, 0, 1);
    ireuse = opt(in, 0, 1), istpts = opt(in, 0, 1), idupck = in.range(0, 1);
    iprint = in.byte() & 1 ? 0 : in.range(0, 10);
    jupdt = opt(in, 1, 2), irscl = opt(in, 0, 3), icscl = opt(in, 0, 3);
    if (irscl == 1) irscl = 2;
    if (icscl == 1) icscl = 3;
    iout = in.byte() & 1 ? 0 : 6;
    iterm = in.range(0, 1);
    icode = ORVK_NSOLVE_START;
    mhist = opt(in, 0, 12);
    relax = ropt(in);
    const IWORD hlen = mhist == kImiss ? 6 : mhist > 20 ? 20 : mhist < 2 ? 1 : mhist;
    hmerit = Arr<double>(hlen);
    k1 = in.plain(), k2 = in.plain();
    ok = true;
  }

  bool started = false;  // the start call made (ICODE in: the start value)
  bool running() const {
    return !started || (icode > ORVK_NSOLVE_CONVERGED && icode <= ORVK_NSOLVE_REQ_JACOBIAN);
  }

  // One call, and the answer to its request from the model or the input.
  void call(Input& in) {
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
    started = true;
    if (!running()) return;
    const std::uint8_t s = in.byte();
    if (icode >= ORVK_NSOLVE_REQ_RESIDUALS && icode <= ORVK_NSOLVE_REQ_SEARCH) {
      for (std::int64_t i = 0; i < ln; ++i) {
        const double xn = i + 1 < ln ? x[i + 1] : 0.0;
        f[i] = s & 1 ? in.real() : k1 * x[i] * x[i] + k2 * xn - 1.0;
      }
    } else {
      for (std::int64_t k = 0; k < lz; ++k) {
        double v = 1.0;
        if (istor == 1) {
          const IWORD i = irn[k] - 1, j = icn[k] - 1;
          v = i == j ? 2.0 * k1 * x[i] : (j == i + 1 ? k2 : 0.0);
        } else {
          const IWORD i = static_cast<IWORD>(k % (n > 0 ? n : 1)), j = static_cast<IWORD>(k / (n > 0 ? n : 1));
          v = i == j ? 2.0 * k1 * x[i] : (j == i + 1 ? k2 : 0.0);
        }
        bj[k] = s & 2 ? in.real() : v;
      }
    }
  }

  // Calls until the run ends or ROUNDS calls have been made; with
  // STOP_AT_SAVE_POINT also at the first request after which a copy is
  // complete.
  void run(Input& in, int rounds, bool stop_at_save_point) {
    for (int r = 0; r < rounds && running(); ++r) {
      call(in);
      if (stop_at_save_point && r > 0 &&
          (icode == ORVK_NSOLVE_REQ_RESIDUALS || icode == ORVK_NSOLVE_REQ_FIRST_JACOBIAN ||
           icode == ORVK_NSOLVE_REQ_JACOBIAN))
        return;
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  fresh_sparse_package();
  ORVK_SPOPT2.IORNIN = 0;
  std::memset(&ORVK_NSOLV1, 0, sizeof ORVK_NSOLV1);
  std::memset(&ORVK_NSOLV2, 0, sizeof ORVK_NSOLV2);
  std::memset(&ORVK_NWOPT1, 0, sizeof ORVK_NWOPT1);
  std::memset(&ORVK_DGLG1, 0, sizeof ORVK_DGLG1);
  const std::uint8_t plan = in.byte();
  auto a = std::make_unique<Problem>(in);
  auto b = std::make_unique<Problem>(in);
  if (!a->ok || !b->ok) return 0;

  // A to a save point, its copy out.
  a->run(in, 1 + in.range(0, 40), true);
  if (!a->running()) return 0;
  Saved sa;
  sa.save();
  // B some rounds (or to its end), perhaps saved itself.
  b->run(in, 1 + in.range(0, 80), plan & 1);
  Saved sb;
  const bool b_saved = (plan & 2) && b->running() &&
                       (b->icode == ORVK_NSOLVE_REQ_RESIDUALS ||
                        b->icode == ORVK_NSOLVE_REQ_FIRST_JACOBIAN ||
                        b->icode == ORVK_NSOLVE_REQ_JACOBIAN);
  if (b_saved) sb.save();
  // A back and on, to its end or a save point.
  sa.restore();
  if (plan & 4) sa.restore();
  a->run(in, 300, b_saved);
  if (b_saved && a->running()) {
    sa.save();
    sb.restore();
    b->run(in, 300, false);
    sa.restore();
  }
  a->run(in, 300, false);
  return 0;
}
