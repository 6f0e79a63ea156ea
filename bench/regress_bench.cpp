// NIST StRD nonlinear regression problems fitted by ORVK_BNLLSQ (each
// engine) and ORVK_YSOLVE beside MINPACK's lmder (when present).
//
// The accuracy table is the point of this program and stays a table driver:
// from both starting vectors, the log relative error (LRE) of the worst
// parameter or the residual sum of squares, the return code, the model
// evaluations (a Jacobian counts as one) and the problems solved to
// LRE >= 4 by level of difficulty, which no timing framework reports.
// It fits the NIST problems of the data directory only.  The same fits run
// with the response in units 1e-12 and 1e12 times NIST's (the starts and
// certified values following; Roszman1's model cannot follow), with the
// parameters in units alternately S and 1/S times NIST's (S = 1e-12, 1e12),
// and with TOL 1e-13.  For each other configuration the table gives the
// verdicts (solved or not, success code or not) that differ from those in
// NIST's units, and the largest change of the LRE, over all fits and over
// the fits whose LRE is below 6 in either (beyond about 6 digits the LRE
// measures where the iteration stopped inside the certified digits' noise).
//
// The time of the fits is measured after the table by Google Benchmark:
// one case per routine and problem (argument: the problem's number in the
// table's order, its name as the label), each iteration the fits from both
// starts, and the ratio of each routine's time to lmder's.
//
// Usage: regress_bench [--ndrv=1] [--verbose] [--verdicts] [--fits] [--eiv]
// [Google Benchmark flags] (numerical derivatives for the engines; a line
// per fit in the table; --verdicts: only the table of verdicts,
// verdict_table, over the problems of the data directory; --fits: only the
// line of every fit of that table, fit_table; --eiv: only the table of the
// engines on random straight lines with errors in both variables, held
// slopes and exact abscissae against the closed form, eiv_table)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench_util.hpp"
#include "orvika/units.h"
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
// lmdif's function: values only (it asks with IFLAG 1, and 2 for its
// difference columns).
void lm_fcn_values(int* m, int*, double* x, double* fvec, int* iflag) {
  if (*iflag == 0) return;
  ++g_evals;
  for (int i = 0; i < *m; ++i) fvec[i] = nist::value(*g_pr, x, i) - g_pr->y[i];
}
// lmder with the exact Jacobian, or lmdif by its own forward differences
// (DERIVS false), with ftol = xtol = TOL.
Fit fit_minpack(const Problem& pr, int k, double tol = 1e-10, bool derivs = true) {
  int m = pr.ndat(), n = pr.npar, ldfjac = m, maxfev = 2000 * (n + 1), mode = 1, nprint = 0,
      info = 0, nfev = 0, njev = 0;
  double ftol = tol, xtol = tol, gtol = 0, epsfcn = 0, factor = 100;
  std::vector<double> x = pr.start[k], fvec(m), fjac(m * n), diag(n), qtf(n), wa1(n), wa2(n),
                      wa3(n), wa4(m);
  std::vector<int> ipvt(n);
  g_pr = &pr;
  g_evals = 0;
  if (derivs)
    lmder_(lm_fcn, &m, &n, x.data(), fvec.data(), fjac.data(), &ldfjac, &ftol, &xtol, &gtol,
           &maxfev, diag.data(), &mode, &factor, &nprint, &info, &nfev, &njev, ipvt.data(),
           qtf.data(), wa1.data(), wa2.data(), wa3.data(), wa4.data());
  else
    lmdif_(lm_fcn_values, &m, &n, x.data(), fvec.data(), &ftol, &xtol, &gtol, &maxfev, &epsfcn,
           diag.data(), &mode, &factor, &nprint, &info, &nfev, fjac.data(), &ldfjac, ipvt.data(),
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

// The verdicts of every routine over the problems PROBS from both starts,
// at TOL 1e-10 and 1e-13 (ORVK_YSOLVE's eps; MINPACK's ftol and xtol), with
// the caller's derivatives and without (the engines' NDRV 1, ORVK_YSOLVE's
// own differences, lmdif): per routine and start the fits that succeed at
// the certified point (LRE >= 6 in the parameters and the RSS), those that
// succeed at a wrong answer (LRE < 6; of them, those below 4) and those
// that fail.  With --verbose a line per fit that is not a right success.
void verdict_table(const std::vector<Problem>& probs, bool verbose) {
  const char* names[] = {"LUEBRN", "LUEBRI", "YSOLVE", "MINPACK"};
  constexpr double kRight = 6;
#ifdef ORVIKA_HAVE_MINPACK
  const int nrout = 4;
#else
  const int nrout = 3;
#endif
  std::printf("Verdicts on %zu NIST problems: right = success at LRE >= %g (parameters and "
              "RSS), wrong = success below it, failed = no success code\n",
              probs.size(), kRight);
  for (double tol : {1e-10, 1e-13})
    for (bool derivs : {true, false}) {
      std::printf("\nTOL %g, %s\n", tol,
                  derivs ? "caller's derivatives (MINPACK lmder)"
                         : "no derivatives: differences (MINPACK lmdif)");
      for (int r = 0; r < nrout; ++r)
        for (int k = 0; k < 2; ++k) {
          int right = 0, wrong = 0, wrong4 = 0, failed = 0;
          long evals = 0;
          for (const Problem& pr : probs) {
            Fit f;
            if (r < 2)
              f = nist::fit_bnllsq(pr, k, r == 0 ? 0 : 1, tol, 500, derivs ? 0 : 1);
            else if (r == 2)
              f = nist::fit_ysolve(pr, k, tol, 200000, !derivs);
#ifdef ORVIKA_HAVE_MINPACK
            else
              f = fit_minpack(pr, k, tol, derivs);
#endif
            const double l = f.min_lre(pr, false);
            evals += f.evals;
            if (f.success && l >= kRight) {
              ++right;
              continue;
            }
            if (f.success) {
              ++wrong;
              if (l < 4) ++wrong4;
            } else {
              ++failed;
            }
            if (verbose)
              std::printf("    %-7s start %d %-9s status %3ld LRE %4.1f evals %ld\n", names[r],
                          k + 1, pr.name.c_str(), f.status, l, f.evals);
          }
          std::printf("  %-7s start %d  right %2d  wrong %2d (LRE < 4: %2d)  failed %2d  evals %7ld\n",
                      names[r], k + 1, right, wrong, wrong4, failed, evals);
        }
    }
}

// Every fit of the verdict table on a line of its own: per problem and start,
// at TOL 1e-10 and 1e-13 with the caller's derivatives and without, each
// routine's status, correct digits (LRE) of the parameters (worst one) and
// of the RSS, and evaluations beside MINPACK's (lmder with derivatives,
// lmdif without).  Then per configuration and routine the successes below
// 4 digits (each listed with its reproduction), the engines' runs that
// ended with ISTAT 5, and the evaluations against MINPACK's: the total, and
// the fits that took at most as many, up to twice as many, more.
void fit_table(const std::vector<Problem>& probs) {
  const char* names[] = {"LUEBRN", "LUEBRI", "YSOLVE", "MINPACK"};
#ifdef ORVIKA_HAVE_MINPACK
  const int nrout = 4;
#else
  const int nrout = 3;
#endif
  std::printf("NIST StRD, %zu problems from both starts. Per routine: code (engines ISTAT, "
              "0 converged; YSOLVE status, 0 converged; MINPACK info), LRE of the worst "
              "parameter (P) and of the RSS (S), evaluations (a Jacobian counts as one; "
              "difference values each count)\n",
              probs.size());
  std::vector<std::string> false_ok;
  for (double tol : {1e-10, 1e-13})
    for (bool derivs : {true, false}) {
      const char* conf = derivs ? "caller's derivatives (MINPACK lmder)"
                                : "no derivatives: differences (MINPACK lmdif)";
      std::printf("\nTOL %g, %s\n%-9s %-2s", tol, conf, "problem", "st");
      for (int r = 0; r < nrout; ++r)
        std::printf(" | %-7s %4s %4s %4s %5s", names[r], "code", "P", "S", "evals");
      std::printf("\n");
      int low[4] = {}, five[4] = {}, le[4] = {}, le2[4] = {}, more[4] = {};
      long evals[4] = {};
      for (const Problem& pr : probs)
        for (int k = 0; k < 2; ++k) {
          std::printf("%-9s %-2d", pr.name.c_str(), k + 1);
          Fit f[4];
          for (int r = 0; r < nrout; ++r) {
            if (r < 2)
              f[r] = nist::fit_bnllsq(pr, k, r == 0 ? 0 : 1, tol, 500, derivs ? 0 : 1);
            else if (r == 2)
              f[r] = nist::fit_ysolve(pr, k, tol, 200000, !derivs);
#ifdef ORVIKA_HAVE_MINPACK
            else
              f[r] = fit_minpack(pr, k, tol, derivs);
#endif
            double lp = 0, ls = 0;
            const double l = f[r].min_lre(pr, false, &lp, &ls);
            if (f[r].success && l < 4) {
              ++low[r];
              char line[256];
              std::snprintf(line, sizeof line,
                            "%s %s start %d TOL %g %s: code %ld, LRE P %.1f S %.1f, %ld evals",
                            names[r], pr.name.c_str(), k + 1, tol,
                            derivs ? "derivatives" : "differences", f[r].status, lp, ls,
                            f[r].evals);
              false_ok.push_back(line);
            }
            if (r < 2 && f[r].status == ORVK_REG_TRIALS_FAILED) ++five[r];
            evals[r] += f[r].evals;
            std::printf(" | %-7s %4ld %4.1f %4.1f %5ld", "", f[r].status, lp, ls, f[r].evals);
          }
          std::printf("\n");
          if (nrout == 4)
            for (int r = 0; r < 3; ++r) {
              if (f[r].evals <= f[3].evals)
                ++le[r];
              else if (f[r].evals <= 2 * f[3].evals)
                ++le2[r];
              else
                ++more[r];
            }
        }
      for (int r = 0; r < nrout; ++r) {
        std::printf("  %-7s success below 4 digits %d  ISTAT 5 %d  evaluations %ld", names[r],
                    low[r], five[r], evals[r]);
        if (r < 3 && nrout == 4)
          std::printf("  (%.2f x MINPACK; fits with at most MINPACK's %d, up to twice %d, more %d)",
                      static_cast<double>(evals[r]) / static_cast<double>(evals[3]), le[r], le2[r],
                      more[r]);
        std::printf("\n");
      }
    }
  std::printf("\nSuccess codes below 4 correct digits: %zu\n", false_ok.size());
  for (const std::string& s : false_ok) std::printf("  %s\n", s.c_str());
}

// One set of fits: the data in units SY times NIST's, the parameters in
// units alternately PS and 1/PS (PS 0: NIST's), tolerance TOL (the engines'
// TOL; ORVK_YSOLVE's eps below 1e-10, else its default).
struct Config {
  const char* label;
  double sy, ps, tol;
};

void discard(void*, int, const char*, std::size_t) {}

constexpr int kRoutines = 4;
// The fits of one configuration: per problem, start and routine.
struct Outcome {
  double lre[kRoutines];
  bool success[kRoutines];
};

// The accuracy table of every configuration over the problems PROBS.
void accuracy_table(const std::vector<Problem>& probs, IWORD ndrv, bool verbose) {
  const char* names[] = {"LUEBRN", "LUEBRI", "YSOLVE", "lmder"};
#ifdef ORVIKA_HAVE_MINPACK
  const int nrout = 4;
#else
  const int nrout = 3;
#endif
  const Config configs[] = {{"y x 1    ", 1, 0, 1e-10},     {"y x 1e-12", 1e-12, 0, 1e-10},
                            {"y x 1e12 ", 1e12, 0, 1e-10},  {"P x 1e-12", 1, 1e-12, 1e-10},
                            {"P x 1e12 ", 1, 1e12, 1e-10},  {"TOL 1e-13", 1, 0, 1e-13}};
  std::printf("NIST StRD (%zu problems): solved = LRE >= 4 in the parameters and the RSS, by "
              "level lower/average/higher;\nwrong = success code at LRE < 4; missed = the "
              "certified point reached (LRE >= 4) without a success code%s\n",
              probs.size(), ndrv ? "; engines by differences" : "");
  // Outcomes in NIST's units, by problem and start, for the comparisons.
  std::vector<Outcome> base(2 * probs.size());
  for (const Config& cf : configs) {
    const bool first = &cf == configs;
    int solved[kRoutines][2][3] = {}, total[3] = {}, wrong[kRoutines][2] = {},
        missed[kRoutines][2] = {}, changed[kRoutines][2] = {};
    double dlre[kRoutines][2] = {}, dlre6[kRoutines][2] = {};
    long evals[kRoutines][2] = {};
    if (verbose) {
      std::printf("\n%s\n%-9s %-5s", cf.label, "problem", "start");
      for (int r = 0; r < nrout; ++r)
        std::printf(" | %-6s %5s %4s %5s", names[r], "LRE", "code", "evals");
      std::printf("\n");
    }
    int nprob = 0;
    for (std::size_t q = 0; q < probs.size(); ++q) {
      Problem pr;
      if (!nist::scaled(probs[q], cf.sy, 1, pr)) continue;  // Roszman1 cannot change units
      if (cf.ps != 0) pr = nist::scaled_parameters(pr, cf.ps);
      ++nprob;
      ++total[pr.level];
      for (int k = 0; k < 2; ++k) {
        Fit f[kRoutines];
        f[0] = nist::fit_bnllsq(pr, k, 0, cf.tol, 500, ndrv);
        f[1] = nist::fit_bnllsq(pr, k, 1, cf.tol, 500, ndrv);
        f[2] = cf.tol < 1e-10 ? nist::fit_ysolve(pr, k, cf.tol) : nist::fit_ysolve(pr, k);
#ifdef ORVIKA_HAVE_MINPACK
        f[3] = fit_minpack(pr, k);
#endif
        if (verbose) std::printf("%-9s %-5d", pr.name.c_str(), k + 1);
        Outcome& b = base[2 * q + k];
        for (int r = 0; r < nrout; ++r) {
          const double l = f[r].min_lre(pr, false);
          if (verbose) std::printf(" | %-6s %5.1f %4ld %5ld", "", l, f[r].status, f[r].evals);
          if (l >= 4) ++solved[r][k][pr.level];
          if (f[r].success && l < 4) ++wrong[r][k];
          if (!f[r].success && l >= 4) ++missed[r][k];
          evals[r][k] += f[r].evals;
          if (first) {
            b.lre[r] = l;
            b.success[r] = f[r].success;
          } else {
            if ((l >= 4) != (b.lre[r] >= 4) || f[r].success != b.success[r]) ++changed[r][k];
            const double d = std::fabs(l - b.lre[r]);
            dlre[r][k] = std::max(dlre[r][k], d);
            if (std::min(l, b.lre[r]) < 6) dlre6[r][k] = std::max(dlre6[r][k], d);
          }
        }
        if (verbose) std::printf("\n");
      }
    }
    std::printf("\n%s (%d problems, %d/%d/%d)\n", cf.label, nprob, total[0], total[1], total[2]);
    for (int k = 0; k < 2; ++k)
      for (int r = 0; r < nrout; ++r) {
        std::printf("  start %d %-6s solved %2d/%2d/%2d  wrong %d  missed %d  evals %6ld", k + 1,
                    names[r], solved[r][k][0], solved[r][k][1], solved[r][k][2], wrong[r][k],
                    missed[r][k], evals[r][k]);
        if (!first)
          std::printf("  verdicts changed %d  max |dLRE| %4.1f (LRE < 6: %3.1f)", changed[r][k],
                      dlre[r][k], dlre6[r][k]);
        std::printf("\n");
      }
  }
}

// ---- errors in variables: random straight lines ------------------------------

// The two engines called directly in the sixteen-argument form with work
// arrays sized from the counts: a straight line y = p1 + p2 x through NDAT
// points z = (x, y) with standard deviations R.
struct LineFit {
  IWORD npar = 2, nmmax = 2, ndat, ncmax = 1, lpack = 1;
  std::vector<IWORD> nmeas, ncons, iperm;
  std::vector<double> f, p, z, zm, fz, fp, r, w, wpack, zfirst, fpw, delp, znew, elin, grad, hmat,
      stplo, stpup, cpack, ftry, plow, pupp, qpwork, pold, dscal, lam, lam2, fbase, dz, psave,
      pscl;
  IWORD iprint = 0, iods = 0, istat = -99, iter = 200, kdem = 1, isv = 0, nzmit = 1, ndrv = 0,
        ncall = 0, ibound = 1, arg = 0;
  double tol = 1e-10, sigma = 0, ssq = 0, stpsiz = 1.0, ssnd = 1e-6;
  long evals = 0;

  explicit LineFit(IWORD nd) : ndat(nd) {
    nmeas.assign(nd, 2);
    ncons.assign(nd, 1);
    iperm.assign(2, 0);
    const size_t zs = 2 * nd, fs = nd;
    f.assign(fs, 0);
    p = {0.0, 1.0};
    z.assign(zs, 0);
    zm.assign(zs, 0);
    fz.assign(zs, 0);
    fp.assign(2 * fs, 0);
    r.assign(zs, 1);
    w.assign(fs, 0);
    wpack.assign(fs, 0);
    zfirst.assign(std::max(zs, 2 * fs), 0);
    fpw = zfirst;
    for (auto* v : {&delp, &grad, &stplo, &stpup, &pold, &dscal, &psave}) v->assign(2, 0);
    znew.assign(zs, 0);
    elin.assign(fs, 0);
    hmat.assign(4, 0);
    cpack.assign(3, 0);
    ftry.assign(fs, 0);
    plow.assign(2, -1e10);
    pupp.assign(2, 1e10);
    qpwork.assign(6, 0);
    for (auto* v : {&lam, &lam2, &fbase}) v->assign(fs, 0);
    dz.assign(2, 0);
    pscl.assign(2, 1);
  }
  // F = y - p1 - p2 x; MUSER points at the evaluation counter.
  static void line16(const double* z, const double*, void*, const double* p, const IWORD* ndat,
                     const IWORD* nmmax, const IWORD*, void*, const IWORD*, const IWORD* ncmax,
                     const IWORD*, const IWORD* req, double* f, double* fz, double* fp,
                     void* muser) {
    if (muser) ++*static_cast<long*>(muser);
    for (IWORD i = 0; i < *ndat; ++i) {
      const double x = z[i * *nmmax], y = z[1 + i * *nmmax];
      f[i * *ncmax] = y - p[0] - p[1] * x;
      if (*req == ORVK_REG_REQ_DERIVS) {
        fz[0 + i * 2] = -p[1];
        fz[1 + i * 2] = 1;
        fp[0 + i * 2] = -1;
        fp[1 + i * 2] = -x;
      }
    }
  }
  void run(bool luebri) {
    auto model = reinterpret_cast<ORVK_MODELFN>(line16);
    if (luebri)
      ORVK_LUEBRI(&npar, &nmmax, nmeas.data(), nullptr, &ndat, &ncmax, ncons.data(), &arg, &lpack,
                  f.data(), p.data(), z.data(), zm.data(), nullptr, fz.data(), fp.data(), r.data(),
                  w.data(), wpack.data(), zfirst.data(), fpw.data(), delp.data(), znew.data(),
                  elin.data(), grad.data(), hmat.data(), stplo.data(), stpup.data(), cpack.data(),
                  model, &iprint, &iods, &istat, &iter, &arg, &tol, iperm.data(), &kdem, &isv,
                  &sigma, &ssq, ftry.data(), nullptr, &stpsiz, &ndrv, &ssnd, &ncall, &ibound,
                  plow.data(), pupp.data(), qpwork.data(), nullptr, nullptr, nullptr, &evals,
                  pscl.data());
    else
      ORVK_LUEBRN(&npar, &nmmax, nmeas.data(), nullptr, &ndat, &ncmax, ncons.data(), &arg, &lpack,
                  f.data(), p.data(), z.data(), zm.data(), nullptr, fz.data(), fp.data(), r.data(),
                  w.data(), wpack.data(), zfirst.data(), fpw.data(), delp.data(), znew.data(),
                  elin.data(), grad.data(), hmat.data(), stplo.data(), stpup.data(), cpack.data(),
                  model, &iprint, &iods, &istat, &iter, &arg, &tol, iperm.data(), &kdem, &isv,
                  &sigma, &ssq, ftry.data(), &nzmit, nullptr, &ndrv, &ssnd, &ncall, nullptr,
                  plow.data(), pupp.data(), qpwork.data(), nullptr, nullptr, nullptr, &evals,
                  pold.data(), dscal.data(), lam.data(), lam2.data(), fbase.data(), dz.data(),
                  psave.data(), pscl.data());
  }
};

// S(a, b) = sum (y - a - b x)^2 / (SY^2 + b^2 SX^2): the weighted sum of
// squares of the adjustments when the points are moved optimally onto the
// line (a, b) (SX 0: x exact, ordinary least squares in y).
double deming_objective(const std::vector<double>& x, const std::vector<double>& y, double sx,
                        double sy, double a, double b) {
  double s = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    const double res = y[i] - a - b * x[i];
    s += res * res / (sy * sy + b * b * sx * sx);
  }
  return s;
}

// Kinds of line: the free Deming line; its slope held by a bound 3 standard
// deviations and 5 % beyond the free slope (lower bound above it for even
// lines, upper bound below it for odd ones); x exact (R(x) = 0) or nearly
// (SX 1e-7 of SY / |slope|); x exact with the slope held; 25 points about
// y = 1.5 + 0.8 x at x = 0.4 i with uniform errors of +-0.15 in x and +-0.3
// in y, SX 0.05, SY 0.1 (a shape where a stop short of TOL was seen).
enum class EivKind { kFree, kBound, kExactX, kTinyX, kExactXBound, kShape25 };

struct EivCase {
  std::vector<double> x, y;
  double sx = 0, sy = 0;
  double a = 0, b = 0;          // reference line
  double blow = -1e10, bupp = 1e10;
  double sref = 0;              // reference objective
  bool held = false;
};

// Line K: 10 to 39 points about y = a + b x at x = step i, slopes of both
// signs from 0.01 (near flat) to 5 in size, error ratios SY/SX from 0.1 to
// 100, errors uniform within +-sqrt(3) standard deviations.  The reference
// minimises S: for a slope b the best intercept is mean(y) - b mean(x)
// (dS/da = 0 whatever b), and with lambda = SY^2/SX^2 and the centred sums
// the free slope is the root of Sxy b^2 - (Syy - lambda Sxx) b - lambda Sxy
// = 0 of the sign of Sxy (SX 0: Sxy/Sxx), taken in the form that does not
// cancel; S along a(b) is unimodal in b, so a bound beyond the free slope
// holds the slope on it.
EivCase eiv_case(unsigned k, EivKind kind) {
  std::mt19937 g(7000 + k);
  std::uniform_real_distribution<double> u(0, 1);
  const int n = 10 + static_cast<int>(30 * u(g));
  const double b = (u(g) < 0.5 ? -1 : 1) * std::pow(10.0, -2 + 2.7 * u(g));
  const double a = 10 * (u(g) - 0.5);
  const double step = std::pow(10.0, -1 + 2 * u(g));
  const double ratio = std::pow(10.0, -1 + 3 * u(g));
  const double sx0 = step * (0.05 + 0.5 * u(g));
  const bool exact = kind == EivKind::kExactX || kind == EivKind::kExactXBound;
  const bool tiny = kind == EivKind::kTinyX;
  EivCase c;
  if (kind == EivKind::kShape25) {
    std::uniform_real_distribution<double> ux(-0.15, 0.15), uy(-0.3, 0.3);
    for (int i = 1; i <= 25; ++i) {
      c.x.push_back(0.4 * i + ux(g));
      c.y.push_back(1.5 + 0.8 * (0.4 * i) + uy(g));
    }
    c.sx = 0.05;
    c.sy = 0.1;
  }
  c.sy = kind == EivKind::kShape25 ? c.sy : exact || tiny ? step * std::fabs(b) * (0.05 + u(g)) + 0.01 : sx0 * ratio;
  c.sx = kind == EivKind::kShape25 ? c.sx : exact ? 0.0 : tiny ? 1e-7 * c.sy / std::fabs(b) : sx0;
  std::mt19937 e(k + 1);
  std::uniform_real_distribution<double> v(-std::sqrt(3.0), std::sqrt(3.0));
  for (int i = 1; i <= n && kind != EivKind::kShape25; ++i) {
    const double xt = step * i, ex = v(e), ey = v(e);
    c.x.push_back(xt + (tiny ? sx0 : c.sx) * ex * (tiny ? 0.0 : 1.0));
    c.y.push_back(a + b * xt + c.sy * ey);
  }
  double mx = 0, my = 0, sxx = 0, syy = 0, sxy = 0;
  const int np = static_cast<int>(c.x.size());
  for (int i = 0; i < np; ++i) {
    mx += c.x[i] / np;
    my += c.y[i] / np;
  }
  for (int i = 0; i < np; ++i) {
    sxx += (c.x[i] - mx) * (c.x[i] - mx);
    syy += (c.y[i] - my) * (c.y[i] - my);
    sxy += (c.x[i] - mx) * (c.y[i] - my);
  }
  double bf = sxy / sxx;
  if (c.sx > 0) {
    const double lam = c.sy * c.sy / (c.sx * c.sx), q = syy - lam * sxx;
    const double rt = std::sqrt(q * q + 4 * lam * sxy * sxy);
    bf = q >= 0 ? (q + rt) / (2 * sxy) : 2 * lam * sxy / (rt - q);
  }
  c.b = bf;
  if (kind == EivKind::kBound || kind == EivKind::kExactXBound) {
    const double sd = std::sqrt((c.sy * c.sy + bf * bf * c.sx * c.sx) / sxx);
    const double off = 3 * sd + 0.05 * std::fabs(bf);
    c.held = true;
    if (k % 2 == 0) {
      c.blow = bf + off;
      c.b = c.blow;
    } else {
      c.bupp = bf - off;
      c.b = c.bupp;
    }
  }
  c.a = my - c.b * mx;
  c.sref = deming_objective(c.x, c.y, c.sx, c.sy, c.a, c.b);
  return c;
}

// The verdict of one fit: ISTAT; the objective at the returned P against
// the reference (relative excess); SSQ against the reference; the largest
// distance of the estimates Z from the returned line (relative to the
// values' size); SSQ against the sum of squares the Z give; an exact x
// left as measured; a held slope on its bound.
struct EivRun {
  IWORD istat = 0;
  double excess = 0, dssq = 0, off = 0, dsum = 0, xmove = 0;
  bool on_bound = true;
  long evals = 0;
  bool ok(double tol) const {
    return istat == ORVK_REG_CONVERGED && excess <= std::max(tol, 1e-14) && dssq <= 1e-9 &&
           off <= 1e-9 && dsum <= 1e-10 && xmove <= 1e-12 && on_bound;
  }
};

EivRun eiv_run(const EivCase& c, bool luebri, IWORD kdem, IWORD ndrv, double tol) {
  const IWORD nd = static_cast<IWORD>(c.x.size());
  LineFit e(nd);
  for (IWORD i = 0; i < nd; ++i) {
    e.zm[2 * i] = c.x[i];
    e.zm[2 * i + 1] = c.y[i];
    e.r[2 * i] = c.sx;
    e.r[2 * i + 1] = c.sy;
  }
  e.z = e.zm;
  e.plow = {-1e10, c.blow};
  e.pupp = {1e10, c.bupp};
  e.kdem = kdem;
  e.ndrv = ndrv;
  e.tol = tol;
  e.run(luebri);
  EivRun r;
  r.istat = e.istat;
  r.evals = e.evals;
  const double s = deming_objective(c.x, c.y, c.sx, c.sy, e.p[0], e.p[1]);
  r.excess = (s - c.sref) / c.sref;
  r.dssq = std::fabs(e.ssq - c.sref) / c.sref;
  double sz = 0, scale = 1 + std::fabs(e.p[0]), xs = 1;
  for (IWORD i = 0; i < nd; ++i) {
    const double x = e.z[2 * i], y = e.z[2 * i + 1];
    r.off = std::max(r.off, std::fabs(y - e.p[0] - e.p[1] * x));
    scale = std::max(scale, std::fabs(e.p[1] * x));
    xs = std::max(xs, std::fabs(c.x[i]));
    if (c.sx > 0)
      sz += std::pow((x - c.x[i]) / c.sx, 2);
    else
      r.xmove = std::max(r.xmove, std::fabs(x - c.x[i]));
    sz += std::pow((y - c.y[i]) / c.sy, 2);
  }
  r.off /= scale;
  r.xmove /= xs;
  r.dsum = std::fabs(e.ssq - sz) / std::max(1.0, sz);
  if (c.held) r.on_bound = e.p[1] == c.b;
  return r;
}

// The errors-in-variables table: NLINES random lines of each kind through
// both engines, Britt-Luecke after one or three Deming iterations (KDEM 1,
// 3), with analytic derivatives (NDRV 0), forward (1) and central (2)
// differences, at TOL 1e-10 and 1e-12.  Per kind, engine and NDRV: the
// fits judged sound, the ISTAT values met, the worst of each measure; then
// every fit that is not sound on a line with its reproduction.  VERBOSE:
// a line per fit.
void eiv_table(unsigned nlines, bool verbose) {
  const char* kinds[] = {"free Deming line", "slope held by a bound", "x exact (R(x) = 0)",
                         "x nearly exact (SX tiny)", "x exact, slope held",
                         "25 points about y = 1.5 + 0.8 x, SX 0.05, SY 0.1"};
  std::printf("Errors in variables: %u random lines of each kind (10-39 points, slopes +-0.01 to "
              "5, SY/SX 0.1-100), start P = (0, 1).\nMeasures: objective excess over the "
              "closed-form reference (relative), |SSQ - reference| / reference, largest |y - "
              "p1 - p2 x| of the returned Z (relative),\n|SSQ - sum from Z| / max(1, sum), "
              "largest move of an exact x (relative); sound = ISTAT 0, excess <= max(TOL, "
              "1e-14), SSQ 1e-9, Z 1e-9, sum 1e-10, x 1e-12, held slope on its bound.\n",
              nlines);
  std::vector<std::string> bad;
  for (double tol : {1e-10, 1e-12})
    for (int kd = 0; kd < 6; ++kd) {
      const auto kind = static_cast<EivKind>(kd);
      std::printf("\nTOL %g, %s\n  %-6s %-4s %6s %-20s %9s %9s %9s %9s %9s %7s\n", tol, kinds[kd],
                  "engine", "NDRV", "sound", "ISTAT (count)", "excess", "SSQ", "Z off", "sum",
                  "x move", "evals");
      for (bool luebri : {false, true})
        for (IWORD ndrv : {0, 1, 2}) {
          int sound = 0, total = 0, codes[16] = {};
          double w[5] = {};
          long evals = 0;
          for (unsigned k = 0; k < nlines; ++k) {
            const EivCase c = eiv_case(k, kind);
            for (IWORD kdem : {1, 3}) {
              const EivRun r = eiv_run(c, luebri, kdem, ndrv, tol);
              ++total;
              evals += r.evals;
              const bool ok = r.ok(tol);
              sound += ok;
              if (r.istat >= -2 && r.istat <= 12) ++codes[r.istat + 2];
              w[0] = std::max(w[0], r.excess);
              w[1] = std::max(w[1], r.dssq);
              w[2] = std::max(w[2], r.off);
              w[3] = std::max(w[3], r.dsum);
              w[4] = std::max(w[4], r.xmove);
              char line[320];
              std::snprintf(line, sizeof line,
                            "%s line %u (%s) KDEM %ld NDRV %ld TOL %g: ISTAT %ld excess %.2e "
                            "SSQ %.2e Z off %.2e sum %.2e x move %.2e%s evals %ld",
                            luebri ? "LUEBRI" : "LUEBRN", k, kinds[kd],
                            static_cast<long>(kdem), static_cast<long>(ndrv), tol,
                            static_cast<long>(r.istat), r.excess, r.dssq, r.off, r.dsum, r.xmove,
                            r.on_bound ? "" : " slope off its bound", r.evals);
              if (!ok) bad.push_back(line);
              if (verbose) std::printf("    %s%s\n", line, ok ? "" : "  <- not sound");
            }
          }
          std::string cs;
          for (int q = 0; q < 16; ++q)
            if (codes[q]) cs += std::to_string(q - 2) + "(" + std::to_string(codes[q]) + ") ";
          std::printf("  %-6s %-4ld %3d/%-3d %-20s %9.1e %9.1e %9.1e %9.1e %9.1e %7ld\n",
                      luebri ? "LUEBRI" : "LUEBRN", static_cast<long>(ndrv), sound, total,
                      cs.c_str(), w[0], w[1], w[2], w[3], w[4], evals);
        }
    }
  std::printf("\nFits not sound: %zu\n", bad.size());
  for (const std::string& s : bad) std::printf("  %s\n", s.c_str());
}

// ---- timing cases ----------------------------------------------------------

std::vector<Problem> g_probs;
IWORD g_ndrv = 0;

// One fit of problem ST.range(0) from each start, by FIT, per iteration.
template <typename FitFn>
void time_fits(benchmark::State& st, FitFn fit) {
  const Problem& pr = g_probs[static_cast<std::size_t>(st.range(0))];
  for (auto _ : st)
    for (int k = 0; k < 2; ++k) {
      Fit f = fit(pr, k);
      benchmark::DoNotOptimize(f.rss);
    }
  st.SetLabel(pr.name);
}

void BM_LUEBRN(benchmark::State& st) {
  time_fits(st, [](const Problem& pr, int k) {
    return nist::fit_bnllsq(pr, k, 0, 1e-10, 500, g_ndrv);
  });
}
void BM_LUEBRI(benchmark::State& st) {
  time_fits(st, [](const Problem& pr, int k) {
    return nist::fit_bnllsq(pr, k, 1, 1e-10, 500, g_ndrv);
  });
}
void BM_YSOLVE(benchmark::State& st) {
  time_fits(st, [](const Problem& pr, int k) { return nist::fit_ysolve(pr, k); });
}
#ifdef ORVIKA_HAVE_MINPACK
void BM_lmder(benchmark::State& st) {
  time_fits(st, [](const Problem& pr, int k) { return fit_minpack(pr, k); });
}
#endif

}  // namespace

int main(int argc, char** argv) {
  bool verbose = false, verdicts = false, fits = false, eiv = false;
  for (int a = 1; a < argc; ++a) {
    if (std::strncmp(argv[a], "--ndrv=", 7) == 0) g_ndrv = std::atoi(argv[a] + 7);
    if (std::strcmp(argv[a], "--verbose") == 0) verbose = true;
    if (std::strcmp(argv[a], "--verdicts") == 0) verdicts = true;
    if (std::strcmp(argv[a], "--fits") == 0) fits = true;
    if (std::strcmp(argv[a], "--eiv") == 0) eiv = true;
  }
  if (eiv) {
    orvk_unit_connect_sink(6, discard, nullptr);
    eiv_table(40, verbose);
    return 0;
  }
  const std::string dir = nist::data_dir();
  if (dir.empty()) {
    std::printf("NIST data not found (tests/data/nist or ORVIKA_NIST_DIR)\n");
    return 1;
  }
  // The forced reports of unconverged runs go nowhere.
  orvk_unit_connect_sink(6, discard, nullptr);
  for (const std::string& n : nist::names()) {
    Problem pr;
    if (nist::load(dir, n, pr)) g_probs.push_back(pr);
  }
  if (verdicts) {
    verdict_table(g_probs, verbose);
    return 0;
  }
  if (fits) {
    // Beside the files, the problems written from NIST's certified values.
    std::vector<Problem> all = g_probs;
    for (const Problem& pr : nist::written_problems()) all.push_back(pr);
    fit_table(all);
    return 0;
  }
  accuracy_table(g_probs, g_ndrv, verbose);

  const int last = static_cast<int>(g_probs.size()) - 1;
  const std::pair<const char*, void (*)(benchmark::State&)> cases[] = {
      {"BM_LUEBRN", BM_LUEBRN}, {"BM_LUEBRI", BM_LUEBRI}, {"BM_YSOLVE", BM_YSOLVE},
#ifdef ORVIKA_HAVE_MINPACK
      {"BM_lmder", BM_lmder},
#endif
  };
  for (const auto& [name, fn] : cases)
    benchmark::RegisterBenchmark(name, fn)->DenseRange(0, last)->Unit(benchmark::kMicrosecond);
  std::printf("\nTime of the fits from both starts (TOL 1e-10, units of NIST):\n");
  orvika_bench::RatioReporter rep;
  orvika_bench::run_all(argc, argv, rep);
#ifdef ORVIKA_HAVE_MINPACK
  // A routine that fails a problem may stop early or run to its limit: read
  // a ratio beside the table's verdicts.
  std::printf("\nratio library / lmder (mean real time):\n");
  for (int a = 0; a <= last; ++a) {
    std::string line;
    for (const char* mine : {"BM_LUEBRN", "BM_LUEBRI", "BM_YSOLVE"})
      if (double r; rep.ratio(mine, "BM_lmder", a, r)) {
        char item[32];
        std::snprintf(item, sizeof item, "  %s %7.2f", mine + 3, r);
        line += item;
      }
    if (!line.empty())
      std::printf("  %-9s%s\n", g_probs[static_cast<std::size_t>(a)].name.c_str(), line.c_str());
  }
#else
  std::printf("MINPACK not found: no reference ratios\n");
#endif
  return 0;
}
