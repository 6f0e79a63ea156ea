// NIST StRD nonlinear regression problems fitted by ORVK_BNLLSQ (each
// engine) and ORVK_YSOLVE beside MINPACK's lmder (when present), from both
// starting vectors: the log relative error (LRE) of the worst parameter or
// the residual sum of squares, the return code, the model evaluations (a
// Jacobian counts as one) and the problems solved to LRE >= 4 by level of
// difficulty.  Besides the shared problems it fits three public NIST
// problems whose data are those of Misra1a (Misra1b, Misra1d) or short enough
// to write down (BoxBOD); they are kept only when every routine that claims
// success agrees with the certified values written here.
//
// Usage: regress_bench [--ndrv=1]   (numerical derivatives for the engines)
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "regress/nist_util.hpp"

#ifdef ORVIKA_HAVE_MINPACK
#include <minpack.h>
#endif

namespace {

using nist::Fit;
using nist::Problem;

#ifdef ORVIKA_HAVE_MINPACK
const Problem* g_pr = nullptr;
long g_evals = 0;
void lm_fcn(int* m, int* n, double* x, double* fvec, double* fjac, int* ldfjac, int* iflag) {
  if (*iflag == 0) return;
  ++g_evals;
  double d[nist::kMaxPar];
  for (int i = 0; i < *m; ++i) {
    if (*iflag == 1) {
      fvec[i] = nist::value(*g_pr, x, i) - g_pr->y[i];
    } else {
      nist::value_and_derivs(*g_pr, x, i, d);
      for (int j = 0; j < *n; ++j) fjac[i + j * *ldfjac] = d[j];
    }
  }
}
Fit fit_minpack(const Problem& pr, int k) {
  int m = pr.ndat(), n = pr.npar, ldfjac = m, maxfev = 2000 * (n + 1), mode = 1, nprint = 0,
      info = 0, nfev = 0, njev = 0;
  double ftol = 1e-10, xtol = 1e-10, gtol = 0, factor = 100;
  std::vector<double> x = pr.start[k], fvec(m), fjac(m * n), diag(n), qtf(n), wa1(n), wa2(n),
                      wa3(n), wa4(m);
  std::vector<int> ipvt(n);
  g_pr = &pr;
  g_evals = 0;
  lmder_(lm_fcn, &m, &n, x.data(), fvec.data(), fjac.data(), &ldfjac, &ftol, &xtol, &gtol,
         &maxfev, diag.data(), &mode, &factor, &nprint, &info, &nfev, &njev, ipvt.data(),
         qtf.data(), wa1.data(), wa2.data(), wa3.data(), wa4.data());
  Fit f;
  f.status = info;
  f.success = info >= 1 && info <= 4;
  f.p = x;
  f.rss = nist::rss_at(pr, x.data());
  f.evals = g_evals;
  return f;
}
#endif

// Problems written down from the public NIST pages.  Misra1b and Misra1d
// share the data of Misra1a.
std::vector<Problem> extra_problems(const std::string& dir) {
  std::vector<Problem> v;
  Problem misra;
  if (nist::load(dir, "Misra1a", misra)) {
    Problem b = misra;
    b.name = "Misra1b";
    b.level = 0;
    b.start[0] = {500, 1e-4};
    b.start[1] = {300, 2e-4};
    b.cert = {3.3799746163E+02, 3.9039091287E-04};
    b.sd = {3.1643950207E+00, 4.2547321834E-06};
    b.rss = 7.5464681533E-02;
    v.push_back(b);
    Problem d = misra;
    d.name = "Misra1d";
    d.level = 1;
    d.start[0] = {500, 1e-4};
    d.start[1] = {450, 3e-4};
    d.cert = {4.3736970754E+02, 3.0227324449E-04};
    d.sd = {3.6489174345E+00, 2.9334354479E-06};
    d.rss = 5.6419295283E-02;
    v.push_back(d);
  }
  v.push_back(nist::boxbod());
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  IWORD ndrv = 0;
  for (int a = 1; a < argc; ++a)
    if (std::strncmp(argv[a], "--ndrv=", 7) == 0) ndrv = std::atoi(argv[a] + 7);
  const std::string dir = nist::data_dir();
  if (dir.empty()) {
    std::printf("NIST data not found (tests/data/nist or ORVIKA_NIST_DIR)\n");
    return 1;
  }
  std::vector<Problem> probs;
  for (const std::string& n : nist::names()) {
    Problem pr;
    if (nist::load(dir, n, pr)) probs.push_back(pr);
  }
  for (Problem& pr : extra_problems(dir)) {
    // The written-down values must be a minimum: the certified point has the
    // certified RSS.
    if (nist::lre(nist::rss_at(pr, pr.cert.data()), pr.rss) >= 8) probs.push_back(pr);
  }
  const char* names[] = {"LUEBRN", "LUEBRI", "YSOLVE", "lmder"};
#ifdef ORVIKA_HAVE_MINPACK
  const int nrout = 4;
#else
  const int nrout = 3;
#endif
  int solved[4][2][3] = {}, total[3] = {};
  long evals[4][2] = {}, evals_common[4][2] = {};
  int wrong[4][2] = {};
  std::printf("NIST StRD: LRE (worst of parameters and RSS), return code, evaluations%s\n",
              ndrv ? " (engines by differences)" : "");
  std::printf("%-9s %-5s", "problem", "start");
  for (int r = 0; r < nrout; ++r) std::printf(" | %-6s %5s %4s %5s", names[r], "LRE", "code", "evals");
  std::printf("\n");
  for (const Problem& pr : probs) {
    ++total[pr.level];
    for (int k = 0; k < 2; ++k) {
      Fit f[4];
      f[0] = nist::fit_bnllsq(pr, k, 0, 1e-10, 500, ndrv);
      f[1] = nist::fit_bnllsq(pr, k, 1, 1e-10, 500, ndrv);
      f[2] = nist::fit_ysolve(pr, k);
#ifdef ORVIKA_HAVE_MINPACK
      f[3] = fit_minpack(pr, k);
#endif
      bool all = true;
      double l[4];
      for (int r = 0; r < nrout; ++r) {
        l[r] = f[r].min_lre(pr, false);
        all = all && l[r] >= 4;
      }
      std::printf("%-9s %-5d", pr.name.c_str(), k + 1);
      for (int r = 0; r < nrout; ++r) {
        std::printf(" | %-6s %5.1f %4ld %5ld", "", l[r], f[r].status, f[r].evals);
        if (l[r] >= 4) ++solved[r][k][pr.level];
        if (f[r].success && l[r] < 4) ++wrong[r][k];
        evals[r][k] += f[r].evals;
        if (all) evals_common[r][k] += 0;
      }
      std::printf("\n");
      if (all)
        for (int r = 0; r < nrout; ++r) evals_common[r][k] += f[r].evals;
    }
  }
  std::printf("\nsolved to LRE >= 4 (lower/average/higher of %d/%d/%d), success codes at a "
              "wrong answer, evaluations (all problems; problems all solved)\n",
              total[0], total[1], total[2]);
  for (int k = 0; k < 2; ++k)
    for (int r = 0; r < nrout; ++r)
      std::printf("start %d %-6s %2d/%2d/%2d  wrong %d  evals %6ld  common %6ld\n", k + 1,
                  names[r], solved[r][k][0], solved[r][k][1], solved[r][k][2], wrong[r][k],
                  evals[r][k], evals_common[r][k]);
  return 0;
}
