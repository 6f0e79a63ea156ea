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
// Usage: regress_bench [--ndrv=1] [--verbose] [--verdicts] [--fits] [Google
// Benchmark flags] (numerical derivatives for the engines; a line per fit in
// the table; --verdicts: only the table of verdicts, verdict_table, over the
// problems of the data directory; --fits: only the line of every fit of
// that table, fit_table)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
  bool verbose = false, verdicts = false, fits = false;
  for (int a = 1; a < argc; ++a) {
    if (std::strncmp(argv[a], "--ndrv=", 7) == 0) g_ndrv = std::atoi(argv[a] + 7);
    if (std::strcmp(argv[a], "--verbose") == 0) verbose = true;
    if (std::strcmp(argv[a], "--verdicts") == 0) verdicts = true;
    if (std::strcmp(argv[a], "--fits") == 0) fits = true;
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
