// The NIST StRD nonlinear regression problems of the shared set, fitted with
// ORVK_BNLLSQ through each engine and with ORVK_YSOLVE from both starting
// vectors, judged by the log relative error (LRE) against the certified
// values: from the second start every fit must succeed with at least four
// correct digits in the parameters and the residual sum of squares (and in
// the standard deviations for the problems of lower and average difficulty);
// from the first start a fit may fail, but a success must be right.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "regress/nist_util.hpp"

namespace {

using nist::Fit;
using nist::Problem;

constexpr double kMinLre = 4.0;

enum Routine { kLuebrn, kLuebri, kYsolve };
const char* const kRoutineName[] = {"LUEBRN", "LUEBRI", "YSOLVE"};

// The engines take NDRV (0 analytic derivatives, else differences) and TOL;
// ORVK_YSOLVE always gets analytic derivative columns and its default.
Fit run(const Problem& pr, int start, Routine r, IWORD ndrv = 0, double tol = 1e-10) {
  switch (r) {
    case kLuebrn:
      return nist::fit_bnllsq(pr, start, 0, tol, 500, ndrv);
    case kLuebri:
      return nist::fit_bnllsq(pr, start, 1, tol, 500, ndrv);
    case kYsolve:
      break;
  }
  return nist::fit_ysolve(pr, start);
}

// Fits PR with routine R from both starts and judges them.
void check_both_starts(const Problem& pr, Routine r, IWORD ndrv = 0, double tol = 1e-10) {
  const bool table = std::getenv("ORVIKA_NIST_TABLE") != nullptr;
  for (int start : {1, 0}) {
    SCOPED_TRACE(std::string(kRoutineName[r]) + " start " + std::to_string(start + 1));
    const Fit f = run(pr, start, r, ndrv, tol);
    // Standard deviations are judged for the problems of lower and average
    // difficulty, except where the residual sum of squares is at the
    // rounding level of the data (Lanczos1): they scale with its root,
    // which carries no certified digits then.  Nor are they judged from
    // difference quotients, whose truncation error reaches the covariance
    // directly.
    const bool with_sd = pr.level < 2 && pr.rss > pr.rss_floor() && ndrv == 0;
    double lp = 0, lr = 0, ls = 0;
    const double m = f.min_lre(pr, with_sd, &lp, &lr, &ls);
    if (table)
      std::printf("%-9s %-6s start %d  status %3ld  LRE par %5.1f rss %5.1f sd %5.1f  evals %ld\n",
                  pr.name.c_str(), kRoutineName[r], start + 1, f.status, lp, lr, ls, f.evals);
    if (start == 1) {
      EXPECT_TRUE(f.success) << "status " << f.status;
      EXPECT_GE(lp, kMinLre);
      EXPECT_GE(lr, kMinLre);
      if (with_sd && ls >= 0) {
        EXPECT_GE(ls, kMinLre);
      }
    } else if (f.success) {
      EXPECT_GE(m, kMinLre) << "success at a wrong answer: par " << lp << " rss " << lr << " sd "
                            << ls;
    }
  }
}

class NistFit : public ::testing::TestWithParam<std::string> {};

TEST_P(NistFit, CertifiedValuesFromBothStarts) {
  const std::string dir = nist::data_dir();
  ASSERT_FALSE(dir.empty()) << "NIST data not found (tests/data/nist)";
  Problem pr;
  ASSERT_TRUE(nist::load(dir, GetParam(), pr)) << GetParam();
  for (Routine r : {kLuebrn, kLuebri, kYsolve}) check_both_starts(pr, r);
}

INSTANTIATE_TEST_SUITE_P(Shared, NistFit, ::testing::ValuesIn(nist::names()),
                         [](const auto& info) { return info.param; });

// The problems written down in nist_util.hpp, judged the same way.
std::vector<std::string> written_names() {
  std::vector<std::string> v;
  for (const Problem& pr : nist::written_problems()) v.push_back(pr.name);
  return v;
}

// A written problem by name, else one of the data directory.
Problem written(const std::string& name) {
  for (const Problem& pr : nist::written_problems())
    if (pr.name == name) return pr;
  Problem pr;
  const std::string dir = nist::data_dir();
  if (!dir.empty()) nist::load(dir, name, pr);
  return pr;
}

class NistWritten : public ::testing::TestWithParam<std::string> {};

TEST_P(NistWritten, CertifiedValuesFromBothStarts) {
  const Problem pr = written(GetParam());
  for (Routine r : {kLuebrn, kLuebri, kYsolve}) check_both_starts(pr, r);
}

INSTANTIATE_TEST_SUITE_P(Written, NistWritten, ::testing::ValuesIn(written_names()),
                         [](const auto& info) { return info.param; });

// The written values are NIST's problem: the certified parameters are a
// stationary point of the data (the Gauss-Newton step there is below the
// certified digits) with the certified RSS, and Misra1b and Misra1d have the
// data of Misra1a.
TEST(NistData, WrittenProblemsHaveTheCertifiedMinimum) {
  for (const Problem& pr : nist::written_problems()) {
    SCOPED_TRACE(pr.name);
    const int n = pr.npar;
    ASSERT_EQ(static_cast<int>(pr.cert.size()), n);
    ASSERT_EQ(pr.x1.size(), pr.y.size());
    EXPECT_GE(nist::lre(nist::rss_at(pr, pr.cert.data()), pr.rss), 9);
    // Normal equations at the certified point, solved by elimination with
    // partial pivoting.
    std::vector<long double> a(n * (n + 1), 0);
    double d[nist::kMaxPar];
    for (int i = 0; i < pr.ndat(); ++i) {
      const double res = pr.y[i] - nist::value_and_derivs(pr, pr.cert.data(), i, d);
      for (int j = 0; j < n; ++j) {
        for (int k = 0; k < n; ++k) a[j * (n + 1) + k] += static_cast<long double>(d[j]) * d[k];
        a[j * (n + 1) + n] += static_cast<long double>(d[j]) * res;
      }
    }
    for (int c = 0; c < n; ++c) {
      int piv = c;
      for (int r = c + 1; r < n; ++r)
        if (std::fabs(a[r * (n + 1) + c]) > std::fabs(a[piv * (n + 1) + c])) piv = r;
      for (int k = 0; k <= n; ++k) std::swap(a[c * (n + 1) + k], a[piv * (n + 1) + k]);
      for (int r = c + 1; r < n; ++r) {
        const long double q = a[r * (n + 1) + c] / a[c * (n + 1) + c];
        for (int k = c; k <= n; ++k) a[r * (n + 1) + k] -= q * a[c * (n + 1) + k];
      }
    }
    std::vector<long double> step(n);
    for (int c = n - 1; c >= 0; --c) {
      long double v = a[c * (n + 1) + n];
      for (int k = c + 1; k < n; ++k) v -= a[c * (n + 1) + k] * step[k];
      step[c] = v / a[c * (n + 1) + c];
    }
    for (int j = 0; j < n; ++j)
      EXPECT_LE(std::fabs(static_cast<double>(step[j]) / pr.cert[j]), 1e-9) << "b" << j + 1;
  }
  const std::string dir = nist::data_dir();
  Problem misra;
  if (dir.empty() || !nist::load(dir, "Misra1a", misra)) return;
  for (const char* n : {"Misra1b", "Misra1d"}) {
    const Problem pr = written(n);
    EXPECT_EQ(pr.y, misra.y) << n;
    EXPECT_EQ(pr.x1, misra.x1) << n;
  }
}

// The same fits in other units of the data (y -> SY y, x -> SX x; nothing
// else changes but the units of the parameters) give the same digits.
// Forward differences of ORVK_LUEBRN take steps of at least 1e-6 * 0.01 (a
// floor meant for parameters near zero), so a rate of 3e-6 (Misra1d with x in
// hundredths) gets a step of 3e-3 of itself: at the minimum the truncation
// error of that difference points the step uphill, where it cannot become
// short enough to improve; the run must end there rather than iterate to its
// limit or fail its ten trials.  Lanczos2's residuals are 1e-6 of its data,
// so its sum of squares carries rounding noise above a tolerance of 1e-12:
// the step search of ORVK_LUEBRI stalls at the minimum once damped, which
// must end the run where the undamped step predicts no decrease (and, with
// differences, where even a negligible step finds none).
struct ScaledCase {
  const char* problem;
  double sy, sx;
  Routine routine;
  IWORD ndrv;
  double tol;
};

TEST(NistWrittenData, FitsDoNotDependOnTheUnitsOfTheData) {
  const ScaledCase cases[] = {
      {"Misra1d", 1, 100, kLuebrn, 1, 1e-10},   {"Misra1d", 1e-3, 100, kLuebrn, 1, 1e-10},
      {"Misra1d", 1e3, 100, kLuebrn, 1, 1e-10}, {"Misra1b", 1, 100, kLuebrn, 1, 1e-12},
      {"Lanczos2", 1, 100, kLuebri, 0, 1e-12},  {"Lanczos2", 1, 100, kLuebri, 1, 1e-12},
      {"Lanczos2", 1, 100, kLuebrn, 1, 1e-12},  {"Rat43", 1e-3, 1, kLuebrn, 1, 1e-10},
      {"MGH17", 1e3, 0.1, kLuebri, 0, 1e-10},
  };
  for (const ScaledCase& c : cases) {
    char trace[120];
    std::snprintf(trace, sizeof trace, "%s y*%g x*%g ndrv %ld tol %g", c.problem, c.sy, c.sx,
                  static_cast<long>(c.ndrv), c.tol);
    SCOPED_TRACE(trace);
    Problem pr;
    ASSERT_TRUE(nist::scaled(written(c.problem), c.sy, c.sx, pr));
    check_both_starts(pr, c.routine, c.ndrv, c.tol);
  }
}

// Every problem at hand (the shared ones with a model that can change units,
// and the written ones) with the response, or the predictor, in units 1e-12
// and 1e12 times NIST's: each routine must succeed from the second start with the
// certified digits, a success from the first must be right, and the verdict
// from either start must be the one in NIST's units (a fit's verdict does
// not depend on the units of the data).
std::vector<Problem> problems_at_hand() {
  std::vector<Problem> v;
  const std::string dir = nist::data_dir();
  if (!dir.empty())
    for (const std::string& n : nist::names()) {
      Problem pr;
      if (nist::load(dir, n, pr)) v.push_back(pr);
    }
  for (const Problem& pr : nist::written_problems()) v.push_back(pr);
  return v;
}

// The same with the predictor in units 1e-12 and 1e12 times NIST's, so that
// the rates of the models that have them change their units alone.
TEST(NistUnits, VerdictsDoNotDependOnTheUnitsOfTheResponseOrOfAParameter) {
  const std::pair<double, double> units[] = {{1e-12, 1}, {1e12, 1}, {1, 1e-12}, {1, 1e12}};
  for (const Problem& pr0 : problems_at_hand())
    for (const auto& [sy, sx] : units) {
      Problem pr;
      // Roszman1's arc tangent has no amplitude; few models have rates.
      if (!nist::scaled(pr0, sy, sx, pr)) continue;
      SCOPED_TRACE(pr.name + " y x " + std::to_string(sy) + " x x " + std::to_string(sx));
      for (Routine r : {kLuebrn, kLuebri, kYsolve}) {
        check_both_starts(pr, r);
        for (int start : {0, 1}) {
          SCOPED_TRACE(std::string(kRoutineName[r]) + " start " + std::to_string(start + 1));
          EXPECT_EQ(run(pr, start, r).success, run(pr0, start, r).success);
        }
      }
    }
}

// The parameters in other units, alternately 1e-12 and 1e12 times NIST's
// (or the reverse), so that neighbouring parameters differ in scale by 1e24:
// no parameter's units may decide a verdict, whatever the model.
TEST(NistUnits, VerdictsDoNotDependOnTheUnitsOfTheParameters) {
  for (const Problem& pr0 : problems_at_hand())
    for (double s : {1e-12, 1e12}) {
      const Problem pr = nist::scaled_parameters(pr0, s);
      SCOPED_TRACE(pr.name + " P x " + std::to_string(s));
      for (Routine r : {kLuebrn, kLuebri, kYsolve}) {
        check_both_starts(pr, r);
        for (int start : {0, 1}) {
          SCOPED_TRACE(std::string(kRoutineName[r]) + " start " + std::to_string(start + 1));
          EXPECT_EQ(run(pr, start, r).success, run(pr0, start, r).success);
        }
      }
    }
}

// The engines by forward differences, in the same units: their steps are
// relative to the parameters' typical magnitudes (their starts), not
// floored at an absolute 0.01 (Chwirut2 with y x 1e12 has parameters of
// 1e-14, which a step of 1e-8 would leave without a derivative).
TEST(NistUnits, DifferencesDoNotDependOnTheUnitsOfTheResponse) {
  for (const Problem& pr0 : problems_at_hand())
    for (double sy : {1e-12, 1e12}) {
      Problem pr;
      if (!nist::scaled(pr0, sy, 1, pr)) continue;
      SCOPED_TRACE(pr.name + " y x " + std::to_string(sy));
      for (Routine r : {kLuebrn, kLuebri}) {
        check_both_starts(pr, r, 1);
        for (int start : {0, 1}) {
          SCOPED_TRACE(std::string(kRoutineName[r]) + " start " + std::to_string(start + 1));
          EXPECT_EQ(run(pr, start, r, 1).success, run(pr0, start, r, 1).success);
        }
      }
    }
}

// A tolerance below what double precision can confirm (1e-13 of the sum of
// squares, which carries rounding noise of about 1e-11 of itself where the
// residuals are small) must not turn a fit that reaches the certified point
// into a failure: from the second start every routine succeeds.
TEST(NistTolerance, TinyToleranceStillConvergesAtTheCertifiedPoint) {
  for (const Problem& pr : problems_at_hand())
    for (Routine r : {kLuebrn, kLuebri, kYsolve}) {
      SCOPED_TRACE(pr.name + " " + kRoutineName[r]);
      const Fit f = r == kYsolve ? nist::fit_ysolve(pr, 1, 1e-13) : run(pr, 1, r, 0, 1e-13);
      EXPECT_TRUE(f.success) << "status " << f.status;
      EXPECT_GE(f.min_lre(pr, false), kMinLre);
      // Without running to a limit: at most a few more evaluations than
      // with the default tolerance.
      const Fit d = run(pr, 1, r);
      EXPECT_LE(f.evals, 2 * d.evals + 20);
    }
}

// Thurber at TOL 1e-13, from both starts, with and without the caller's
// derivatives: the default engine reaches the certified point (6 to 7
// digits), where the undamped step still promises a decrease of about 2e-13
// of the sum of squares, two rounding levels of it, and every trial changes
// the sum by less than its rounding.  Ten such failed trials are a point
// where the first-order conditions hold to the level the objective
// resolves: the run has converged (ISTAT 0, not 5).
TEST(NistTolerance, TrialsFailingAtTheRoundingLevelEndConverged) {
  const std::string dir = nist::data_dir();
  ASSERT_FALSE(dir.empty()) << "NIST data not found (tests/data/nist)";
  Problem pr;
  ASSERT_TRUE(nist::load(dir, "Thurber", pr));
  for (int start : {0, 1})
    for (IWORD ndrv : {0, 1}) {
      SCOPED_TRACE("start " + std::to_string(start + 1) + " ndrv " + std::to_string(ndrv));
      const Fit f = nist::fit_bnllsq(pr, start, 0, 1e-13, 500, ndrv);
      EXPECT_EQ(f.status, ORVK_REG_CONVERGED);
      EXPECT_GE(f.min_lre(pr, false), 5.5);
    }
}

// MGH17 from its first start (rates 1 and 2 on x up to 320): the first
// steps of the default engine move the second rate by millions, where the
// model overflows.  A trial whose objective is not finite must shrink the
// target by more than a ratio can tell, or ten passes end the run where it
// started (ISTAT 5 after 13 calls); the run must reach the certified fit.
TEST(NistWrittenData, DefaultEngineRetreatsFromTrialsWhereTheModelFails) {
  const Problem pr = written("MGH17");
  const Fit f = nist::fit_bnllsq(pr, 0, 0);
  EXPECT_TRUE(f.success) << "status " << f.status;
  EXPECT_GE(f.min_lre(pr, false), kMinLre);
  EXPECT_LT(f.evals, 500);
}

// Misra1a's model made to fail (NaN) where b2 > 8e-4, as a correlation
// does outside its range, from (50, 5.9e-4): the certified minimum
// (238.9, 5.50e-4) lies well inside the region where the model is defined,
// and the undamped steps stay inside it, but the damped steps that follow
// a failed trial turn towards the gradient, into the region where the model
// fails.  A fit that only raises its damping after such a trial is held on
// the edge of the region (b2 = 8e-4, a sum of squares 1e5 times the
// minimum); each engine must retreat from it (the default engine along the
// undamped step, the alternative one by its line search) and reach the
// certified fit.
void misra_walled9(const IWORD* npar, const IWORD* ndat, void* mdat1, const double* p, void* a,
                   const IWORD* req, double* f, double* fp, void* b) {
  nist::model9(npar, ndat, mdat1, p, a, req, f, fp, b);
  if (p[1] > 8e-4)
    for (IWORD i = 0; i < *ndat; ++i) f[i] = std::nan("");
}

TEST(NistData, FitsLeaveTheEdgeOfARegionWhereTheModelFails) {
  const std::string dir = nist::data_dir();
  ASSERT_FALSE(dir.empty()) << "NIST data not found (tests/data/nist)";
  Problem pr;
  ASSERT_TRUE(nist::load(dir, "Misra1a", pr));
  pr.start[0] = {50, 5.9e-4};
  for (IWORD ieng : {0, 1})
    for (IWORD ndrv : {0, 1}) {
      SCOPED_TRACE("IENG " + std::to_string(ieng) + " NDRV " + std::to_string(ndrv));
      const Fit f = nist::fit_bnllsq(pr, 0, ieng, 1e-10, 500, ndrv, misra_walled9);
      EXPECT_EQ(f.status, ORVK_REG_CONVERGED);
      EXPECT_GE(f.min_lre(pr, false), kMinLre) << "rss " << f.rss;
      EXPECT_LT(f.evals, 100);
    }
}

// ORVK_YSOLVE on the same wall, from the same start, with the caller's
// columns and with its own differences: its first trial (lambda 1e-3)
// lands at b2 = 9.9e-4, beyond the wall.  Raising lambda turns the step
// towards the gradient, which points into the wall from every point near
// its edge: such a fit is held at (65.08, 8.0e-4), a sum of squares 1e5
// times the minimum, and ends failed at the lambda limit.  A trial whose
// values are not finite must retreat along its own step instead, and the
// fit reach the certified point (7 digits and more) in a few dozen
// evaluations.
TEST(NistData, YsolveRetreatsFromTrialsWhereTheModelFails) {
  const std::string dir = nist::data_dir();
  ASSERT_FALSE(dir.empty()) << "NIST data not found (tests/data/nist)";
  Problem pr;
  ASSERT_TRUE(nist::load(dir, "Misra1a", pr));
  const nist::Vec start = {50, 5.9e-4};
  for (bool own : {false, true}) {
    SCOPED_TRACE(own ? "own differences" : "caller's columns");
    IWORD n = pr.npar, m = pr.ndat();
    std::vector<IWORD> ictl(26, 0);
    nist::Vec rctl(16, 0.0), x(2 * n), pmode(n, own ? 1.0 : -1.0), xup(n, 1e300),
        xlow(n, -1e300), ycalc(2 * m), dydx(m), stat(6), work(n * m + 2 * n + m),
        anorm(n * (n + 2)), asys(n * (n + 2));
    rctl[3] = 1e-9;
    for (int j = 0; j < n; ++j) x[j] = start[j];
    int evals = 0, walls = 0;
    auto values = [&](const double* p) {
      ++evals;
      const bool wall = p[1] > 8e-4;
      walls += wall ? 1 : 0;
      for (int i = 0; i < m; ++i) ycalc[i] = wall ? std::nan("") : nist::value(pr, p, i);
    };
    values(x.data());
    ictl[0] = ORVK_YSOLVE_START;
    for (int guard = 0; guard < 5000; ++guard) {
      ORVK_YSOLVE(&n, &m, ictl.data(), rctl.data(), x.data(), pmode.data(), xup.data(),
                  xlow.data(), pr.y.data(), ycalc.data(), dydx.data(), stat.data(), work.data(),
                  anorm.data(), asys.data());
      const IWORD code = ictl[0];
      if (code == ORVK_YSOLVE_REQ_COLUMN) {
        double d[nist::kMaxPar];
        for (int i = 0; i < m; ++i) {
          nist::value_and_derivs(pr, x.data() + n, i, d);
          dydx[i] = d[ictl[3] - 1];
        }
      } else if (code == ORVK_YSOLVE_REQ_VALUES || code == ORVK_YSOLVE_REQ_VALUES2) {
        values(x.data());
      } else if (code != ORVK_YSOLVE_REQ_AGAIN) {
        break;
      }
    }
    ASSERT_EQ(ictl[0], ORVK_YSOLVE_DONE);
    EXPECT_EQ(ictl[2], ORVK_YSOLVE_CONVERGED);
    Fit f;
    f.p.assign(x.begin() + n, x.end());
    f.rss = nist::rss_at(pr, f.p.data());
    EXPECT_GE(f.min_lre(pr, false), 7.0) << "b " << f.p[0] << " " << f.p[1] << " rss " << f.rss;
    EXPECT_GE(walls, 1);  // the wall was met
    EXPECT_LT(evals, 100);
  }
}

// ORVK_YSOLVE on the plateaus of two NIST problems from their first starts.
// Eckerle4's Gaussian starts far from the peak: a step that gained 11 times
// what its linear model predicted was taken as a perfect one, its damping
// cut, and the next step left the peak for a plateau (b1 up to 1e10) where
// the fit crawled for 10,000 iterations: 39,440 evaluations by its own
// differences, 1,448 with the caller's columns.  MGH10 crawls along the
// curved valley of b1 exp(b2/(x + b3)), where the gain ratio of the steps
// stays near 1/2 and the damping rule holds lambda steady (the rule of a
// fixed factor nu per step takes twice as many evaluations).  Bounds (a
// Jacobian counts as one evaluation, a difference column as one each):
// MINPACK 1.1's lmder and lmdif take 35 and 67 evaluations on Eckerle4,
// 544 and 1,008 on MGH10 (measured through their C interface, TOL 1e-10);
// the fit is held within 20 and 30 times those on Eckerle4 and, as the
// valley allows, within 20 and 55 times on MGH10, at the certified point.
struct PlateauCase {
  const char* problem;
  bool own;
  long minpack, factor;
};

TEST(NistData, YsolveLeavesPlateausWithinAFactorOfMinpack) {
  const std::string dir = nist::data_dir();
  ASSERT_FALSE(dir.empty()) << "NIST data not found (tests/data/nist)";
  const PlateauCase cases[] = {{"Eckerle4", false, 35, 20},
                               {"Eckerle4", true, 67, 30},
                               {"MGH10", false, 544, 20},
                               {"MGH10", true, 1008, 55}};
  for (const PlateauCase& c : cases) {
    SCOPED_TRACE(std::string(c.problem) + (c.own ? " own differences" : " caller's columns"));
    Problem pr;
    ASSERT_TRUE(nist::load(dir, c.problem, pr));
    const Fit f = nist::fit_ysolve(pr, 0, 1e-10, 200000, c.own);
    EXPECT_EQ(f.status, ORVK_YSOLVE_CONVERGED);
    EXPECT_GE(f.min_lre(pr, false), 6.0);
    EXPECT_LE(f.evals, c.factor * c.minpack);
  }
}

// The damping of the alternative engine, from the first starts of two
// problems whose undamped steps reach far beyond their linear models.
// MGH09: the search takes a ten-thousandth of the step and less, iteration
// after iteration; the damping must grow where the search cuts the step
// (without it the run crawls to its limit).  MGH10: undamped steps stall the
// search; after the damped step that follows, the damping must decay rather
// than vanish, or every other iteration spends a whole failed search (17
// model calls).  Either way the iterations cost a few calls each, and both
// runs converge with at least the digits given (MGH09's certified point
// carries about 5 at TOL 1e-10).
struct DampingCase {
  const char* problem;
  double lre;  // correct digits at least
};

TEST(NistData, AlternativeEngineDampsStepsBeyondTheLinearModel) {
  const std::string dir = nist::data_dir();
  ASSERT_FALSE(dir.empty()) << "NIST data not found (tests/data/nist)";
  const DampingCase cases[] = {{"MGH09", kMinLre}, {"MGH10", 6.0}};
  for (const DampingCase& c : cases) {
    Problem pr;
    ASSERT_TRUE(nist::load(dir, c.problem, pr)) << c.problem;
    const IWORD itmax = 500;
    const Fit f = nist::fit_bnllsq(pr, 0, 1, 1e-10, itmax);
    EXPECT_EQ(f.status, ORVK_REG_CONVERGED) << c.problem;
    EXPECT_GE(f.min_lre(pr, false), c.lre) << c.problem;
    EXPECT_LT(f.evals, 6 * itmax) << c.problem << " status " << f.status;
  }
}

// The covariance of the alternative engine comes from the factor of the
// bounded step of its last iteration, with the free set of that step.  MGH10
// from the second start with b3 <= 340 (certified 345.2): the runs of 3 and
// 5 iterations end at the iteration limit with a damped step, those of 10
// and 20 converge with b3 on its bound (from the ninth iteration on); the
// last step held b3 at its bound, so b3 has no variance, and b1, b2 have
// those of their own block of the normal matrix, formed where the last step
// started: the point that the same run with one iteration less returns.
// (The runs end where the damping is still on, or at the bound; a new solve
// for the statistics must not reopen the bound.)
TEST(NistData, AlternativeEngineStatisticsKeepTheFreeSetOfTheLastStep) {
  const std::string dir = nist::data_dir();
  ASSERT_FALSE(dir.empty()) << "NIST data not found (tests/data/nist)";
  Problem pr;
  ASSERT_TRUE(nist::load(dir, "MGH10", pr));
  // P after ITMAX iterations (its ISTAT and CPACK when wanted).
  auto fit = [&](IWORD itmax, IWORD* status, nist::Vec* cov) {
    IWORD npar = pr.npar, ndat = pr.ndat(), iter = itmax, iods = 1, iprint = 0, ndrv = 0,
          ibound = 1, iflag1 = 0, ncall = 0, istat = -99, ieng = 1;
    double stpsiz = 1, ssnd = 1e-6, ssq = 0, sigma = 0, tol = 1e-10;
    nist::Vec p = pr.start[1], zm = pr.y, r(ndat, 1.0), plow(npar, -1e30), pupp(npar, 1e30),
              pscl(npar, 1.0);
    pupp[2] = 340;
    const IWORD a = npar * ndat;
    nist::Vec rwork(2 * a + 10 * ndat + 9 * npar + 1), z(ndat), cpack(npar * (npar + 1) / 2),
        hmat(npar * npar + npar);
    std::vector<IWORD> iwork(npar + 2 * ndat);
    nist::Call9 c{&pr, 0};
    ORVK_BNLLSQ(&npar, &ndat, &c, p.data(), zm.data(), nullptr, r.data(), nist::model9, &iter,
                &iods, &stpsiz, &tol, &iprint, &ndrv, &ibound, plow.data(), pupp.data(), &iflag1,
                nullptr, nullptr, &ssnd, rwork.data(), iwork.data(), &ssq, &sigma, z.data(),
                cpack.data(), hmat.data(), &ncall, &istat, nullptr, &ieng, pscl.data());
    if (status) *status = istat;
    if (cov) *cov = cpack;
    return p;
  };
  struct Case {
    IWORD itmax, istat;
  };
  const Case cases[] = {{3, ORVK_REG_MAX_ITERATIONS},
                        {5, ORVK_REG_MAX_ITERATIONS},
                        {10, ORVK_REG_CONVERGED},
                        {20, ORVK_REG_CONVERGED}};
  for (const Case& cs : cases) {
    SCOPED_TRACE("ITER " + std::to_string(cs.itmax));
    IWORD istat = -99;
    nist::Vec cpack;
    const nist::Vec p = fit(cs.itmax, &istat, &cpack);
    ASSERT_EQ(istat, cs.istat);
    ASSERT_LE(p[2], 340);
    // Packed (i, j), i <= j, at j(j-1)/2 + i.
    EXPECT_EQ(cpack[3], 0.0);
    EXPECT_EQ(cpack[4], 0.0);
    EXPECT_EQ(cpack[5], 0.0);
    // The (b1, b2) block of J'J where the last step started, inverted.
    const nist::Vec p0 = fit(cs.itmax - 1, nullptr, nullptr);
    double h11 = 0, h12 = 0, h22 = 0, d[nist::kMaxPar];
    for (int i = 0; i < pr.ndat(); ++i) {
      nist::value_and_derivs(pr, p0.data(), i, d);
      h11 += d[0] * d[0];
      h12 += d[0] * d[1];
      h22 += d[1] * d[1];
    }
    const double det = h11 * h22 - h12 * h12;
    EXPECT_NEAR(cpack[0], h22 / det, 1e-3 * h22 / det);
    EXPECT_NEAR(cpack[1], -h12 / det, 1e-3 * std::fabs(h12 / det));
    EXPECT_NEAR(cpack[2], h11 / det, 1e-3 * h11 / det);
  }
}

// Starts from which a run can reach a point where some combination of the
// parameters has no effect on the values, so that the scaled normal matrix
// is singular to rounding: a stationary point of a smaller model, not a fit.
// MGH10 restarted where a run of two iterations from the first start stops
// (a host that continues a run) can follow b3 -> -infinity, where
// b1 exp(b2/(x + b3)) becomes the best constant (sum of squares 1.4e9,
// certified 87.9); Lanczos1 and Lanczos3 can reach two exponential terms of
// one rate (4.3e-6 against 1.4e-25 and 1.6e-8); Rat42 a logistic step too
// steep for the data (1107 against 8.06).  Each run ends with the ISTAT
// given, by engine (IENG 0, 1) and derivatives (NDRV 0, 1, 2): a run that
// converges (0) reaches the certified fit (4 digits or more); the others
// end unconverged (1), or with ten failed trials (5) where the first
// iterations follow b3 or b2 towards the limit; none of these is the
// certified fit.  The alternative engine on Rat42 with the caller's
// derivatives stops where the step is so steep that only the point at x =
// 42 sees b2 and b3 (the others' derivatives are below 1e-38 of it): b2 -
// 42 b3 is determined there and the objective stays flat along the other
// combination for any small move, yet it falls to 8.06 once b3 comes down
// by two orders: no fit, and no undetermined one either.  From the first
// Lanczos3 start the alternative engine reaches the certified fit with
// differences too.
struct DegenerateStart {
  const char* problem;
  nist::Vec start;
  IWORD istat[2][3];  // by IENG and NDRV
};

TEST(NistData, SuccessFromStartsNearDegeneratePointsIsTheCertifiedFit) {
  const std::string dir = nist::data_dir();
  ASSERT_FALSE(dir.empty()) << "NIST data not found (tests/data/nist)";
  const DegenerateStart cases[] = {
      {"MGH10", {14.11749767, 7030.828529, 3641.956965}, {{0, 0, 0}, {1, 1, 1}}},
      {"Lanczos3", {0.0993, 0.178, 0.302, 0.301, 1.15, 1.46}, {{0, 0, 0}, {0, 0, 0}}},
      {"Lanczos3", {0.1637, 0.371, -3.355, 3.807, 5.705, 6.816}, {{1, 1, 1}, {0, 0, 0}}},
      {"Lanczos1", {0.759, 1.12, 3.18, 0.396, 12.9, 10.7}, {{0, 0, 0}, {1, 1, 1}}},
      {"Rat42", {7.85, 0.439, 0.644}, {{0, 0, 0}, {1, 1, 1}}},
      // Starts from which a step that the relative parameter steps call
      // negligible (b2 of Nelson near 1e-25, b1 of MGH10 at 0, far below the
      // steps' floor of 1e-4) still promises to remove most of the objective.
      // The alternative engine, its search points corrected along the
      // curved valley, reaches the certified fit from the Nelson one with
      // the caller's derivatives and from the MGH10 one by differences.
      // From the MGH10 one the default engine stops near b1 = 3.5e-44,
      // b2 / (x + b3) = 110 at x = 50: a term that fits the first point
      // alone (sum of squares 2.57e9), whose normal matrix is singular to
      // rounding.  It is no minimum: with b1 refitted, a decrease of b2 by
      // 1e-6 of itself lowers the objective by 1.3e-7 of it, and the
      // Hessian in (b2, b3) is negative definite; no success code there.
      {"Nelson",
       {1.4736187515163444, 3.5651646056118906e-09, -0.34322501730876914},
       {{5, 5, 5}, {0, 1, 1}}},
      {"MGH10",
       {0.00056437242258087377, 20069.466425158091, 131.54887309283643},
       {{5, 1, 1}, {1, 0, 0}}}};
  for (const DegenerateStart& c : cases) {
    Problem pr;
    ASSERT_TRUE(nist::load(dir, c.problem, pr)) << c.problem;
    pr.start[0] = c.start;
    for (IWORD ieng : {0, 1})
      for (IWORD ndrv : {0, 1, 2}) {
        SCOPED_TRACE(std::string(c.problem) + " IENG " + std::to_string(ieng) + " NDRV " +
                     std::to_string(ndrv));
        const Fit f = nist::fit_bnllsq(pr, 0, ieng, 1e-10, 500, ndrv);
        EXPECT_EQ(f.status, c.istat[ieng][ndrv]);
        if (c.istat[ieng][ndrv] == ORVK_REG_CONVERGED) {
          EXPECT_GE(f.min_lre(pr, false), kMinLre) << "rss " << f.rss;
        } else {
          EXPECT_LT(f.min_lre(pr, false), kMinLre) << "rss " << f.rss;
        }
      }
  }
}

// ORVK_YSOLVE by its own forward differences (relative step 1e-3), whose
// truncation error can make the undamped step from a point far from the
// minimum look negligible, or keep every damped step from lowering the sum
// of squares near it: a verdict judged on them must be confirmed with
// second-order differences, or such runs converge at 2 to 4 correct digits.
// Nelson's b2 falls four orders below its start, so the relative step test
// must judge it against itself, not against a floor tau |X0|.  Each case
// converges, by differences and by the caller's columns alike, with at
// least the digits given: with the default eps (2e-5) five to six (a step
// test of 2e-5 leaves the last digits to the curvature), with eps 1e-10
// seven.
struct OwnDifferencesCase {
  const char* problem;
  int start;    // 0 or 1
  double eps;   // 0: the default
  double lre;   // correct digits at least, either kind of columns
};

TEST(NistData, YsolveByItsOwnDifferencesConvergesOnlyAtTheCertifiedFit) {
  const std::string dir = nist::data_dir();
  ASSERT_FALSE(dir.empty()) << "NIST data not found (tests/data/nist)";
  const OwnDifferencesCase cases[] = {
      {"Rat43", 0, 0, 5.0},      {"Thurber", 1, 0, 5.0},    {"Lanczos3", 0, 0, 5.5},
      {"Lanczos3", 1, 0, 5.5},   {"Nelson", 0, 0, 6.0},     {"Nelson", 1, 0, 6.0},
      {"Rat43", 0, 1e-10, 7.0},  {"Rat43", 1, 1e-10, 7.0},  {"Thurber", 0, 1e-10, 7.0},
      {"Thurber", 1, 1e-10, 7.0},
  };
  for (const OwnDifferencesCase& c : cases) {
    SCOPED_TRACE(std::string(c.problem) + " start " + std::to_string(c.start + 1) + " eps " +
                 std::to_string(c.eps));
    Problem pr;
    ASSERT_TRUE(nist::load(dir, c.problem, pr));
    for (bool own : {true, false}) {
      SCOPED_TRACE(own ? "own differences" : "caller's columns");
      const Fit f = nist::fit_ysolve(pr, c.start, c.eps, 20000, own);
      EXPECT_EQ(f.status, ORVK_YSOLVE_CONVERGED);
      EXPECT_GE(f.min_lre(pr, false), c.lre);
    }
  }
}

// Lanczos3 from a point where two of its exponential terms have one rate
// (a stationary point of the two-term model, 4.3e-6 against the certified
// 1.6e-8): there the split of the two amplitudes has no effect on the
// values, but the split of the two rates lowers the sum of squares at
// second order.  The default engine must not take the point for a fit
// whose data leave parameters undetermined (ISTAT 2), nor for a fit at all:
// from it every run ends unconverged (ISTAT 1), its digits below 4.
TEST(NistData, TermsMergedIntoOneAreNoUndeterminedFit) {
  const std::string dir = nist::data_dir();
  ASSERT_FALSE(dir.empty()) << "NIST data not found (tests/data/nist)";
  Problem pr;
  ASSERT_TRUE(nist::load(dir, "Lanczos3", pr));
  pr.start[0] = {0.1637, 0.371, -3.355, 3.807, 5.705, 6.816};
  for (IWORD ndrv : {0, 1, 2}) {
    SCOPED_TRACE("NDRV " + std::to_string(ndrv));
    const Fit f = nist::fit_bnllsq(pr, 0, 0, 1e-10, 500, ndrv);
    EXPECT_EQ(f.status, ORVK_REG_MAX_ITERATIONS);
    EXPECT_LT(f.min_lre(pr, false), kMinLre);
  }
}

// The reader against values read off the files by hand.
TEST(NistData, ReaderTakesModelStartsCertifiedValuesAndData) {
  const std::string dir = nist::data_dir();
  ASSERT_FALSE(dir.empty()) << "NIST data not found (tests/data/nist)";
  Problem pr;
  ASSERT_TRUE(nist::load(dir, "MGH09", pr));
  EXPECT_EQ(pr.level, 2);
  EXPECT_EQ(pr.npar, 4);
  EXPECT_EQ(pr.ndat(), 11);
  EXPECT_EQ(pr.start[0][2], 41.5);
  EXPECT_EQ(pr.start[1][3], 0.39);
  EXPECT_EQ(pr.cert[0], 1.9280693458E-01);
  EXPECT_EQ(pr.sd[1], 1.9633220911E-01);
  EXPECT_EQ(pr.rss, 3.0750560385E-04);
  EXPECT_EQ(pr.y[0], 1.957000E-01);
  EXPECT_EQ(pr.x1[10], 6.250000E-02);
  ASSERT_TRUE(nist::load(dir, "Nelson", pr));
  EXPECT_EQ(pr.ndat(), 128);
  ASSERT_EQ(pr.x2.size(), 128u);
  // The certified point is a minimum: its residual sum of squares is the
  // certified one to the digits given.
  for (const std::string& n : nist::names()) {
    ASSERT_TRUE(nist::load(dir, n, pr)) << n;
    if (pr.rss > 1e-20) {
      EXPECT_GE(nist::lre(nist::rss_at(pr, pr.cert.data()), pr.rss), 6) << n;
    }
  }
  // Rat43's file states 9 degrees of freedom; its 15 points and 4
  // parameters leave 11.
  ASSERT_TRUE(nist::load(dir, "Rat43", pr));
  EXPECT_EQ(pr.ndat(), 15);
  EXPECT_EQ(pr.dof, 11);
}

// A point weighted as exact (standard deviation 0, which the engines weight
// 1e8 above the others' unit variances, as a standard deviation of 1e-4),
// or given that standard deviation of 1e-4 itself: the fit follows the
// curved valley of curves through that point, where every step that the
// linear model predicts misses the exact point by the square of its length.
// Both engines, from NIST's first start with analytic derivatives, must
// converge at about the rate of the unweighted fit.  ORVK_LUEBRN: Misra1a's
// unweighted fit takes 26 evaluations, Chwirut2's 17 and Rat43's 40; the
// bounds allow about half as many again (it took 149 to 312, 63, and 83 and
// 77).  ORVK_LUEBRI: Misra1a's unweighted fit takes 89 evaluations,
// Chwirut2's 13 and Rat43's 73; with the exact point it ended unconverged
// after 500 iterations on Misra1a (2007 to 3688 evaluations) and on Rat43
// at the third point, where it now takes about 5 times its unweighted count
// (from the first point it stops unconverged where the model saturates,
// also unweighted from there: not a row).  The other points' sum of
// squares is that of MINPACK's lmder on the residuals weighted 1e4 at the
// exact point, from the second start (to 1e-8), and the exact point is met
// to 1e-4 of its measurement.
TEST(NistData, ExactPointConvergesAtTheUsualRate) {
  const std::string dir = nist::data_dir();
  if (dir.empty()) GTEST_SKIP() << "NIST data not found";
  struct Row {
    const char* name;
    int pos;  // the exact point, from 0
    long max_evals[2];  // by engine, IENG 0 and 1 (0: the engine is not run)
    double others;  // the other points' sum of squares at the fit
  };
  const Row rows[] = {{"Misra1a", 0, {40, 160}, 3.724499770342e-01},
                      {"Misra1a", 2, {40, 160}, 2.504622028812e-01},
                      {"Misra1a", 7, {40, 160}, 1.850207356303e-01},
                      {"Misra1a", 13, {40, 160}, 1.584094545227e-01},
                      {"Chwirut2", 27, {30, 20}, 7.732239560115e+02},
                      {"Rat43", 0, {64, 0}, 8.903006390929e+03},
                      {"Rat43", 2, {64, 400}, 8.790883646675e+03}};
  for (const Row& row : rows)
    for (IWORD ieng : {0, 1})
      for (double rexact : {0.0, 1e-4}) {
        if (row.max_evals[ieng] == 0) continue;
        Problem pr;
        ASSERT_TRUE(nist::load(dir, row.name, pr)) << row.name;
        IWORD npar = pr.npar, ndat = pr.ndat(), iter = 500, iods = 1, iprint = 0, ndrv = 0,
              ibound = 0, iflag1 = 0, ncall = 0, istat = -99;
        double stpsiz = 1, tol = 1e-10, ssnd = 1e-6, ssq = 0, sigma = 0;
        std::vector<double> p = pr.start[0], zm = pr.y, r(ndat, 1.0), plow(npar), pupp(npar),
                            pscl(npar, 1.0), z(ndat), cpack(npar * (npar + 1) / 2),
                            hmat(npar * npar + npar),
                            rwork(2 * npar * ndat + 10 * ndat + 9 * npar + 1);
        std::vector<IWORD> iwork(npar + 2 * ndat);
        r[row.pos] = rexact;
        nist::Call9 c{&pr, 0};
        ORVK_BNLLSQ(&npar, &ndat, &c, p.data(), zm.data(), nullptr, r.data(), nist::model9,
                    &iter, &iods, &stpsiz, &tol, &iprint, &ndrv, &ibound, plow.data(),
                    pupp.data(), &iflag1, nullptr, nullptr, &ssnd, rwork.data(), iwork.data(),
                    &ssq, &sigma, z.data(), cpack.data(), hmat.data(), &ncall, &istat, nullptr,
                    &ieng, pscl.data());
        double others = 0;
        for (int i = 0; i < ndat; ++i)
          if (i != row.pos) others += std::pow(pr.y[i] - nist::value(pr, p.data(), i), 2);
        SCOPED_TRACE(std::string(row.name) + " exact point " + std::to_string(row.pos + 1) +
                     " R " + std::to_string(rexact) + " IENG " + std::to_string(ieng));
        EXPECT_EQ(istat, ORVK_REG_CONVERGED);
        EXPECT_LE(c.evals, row.max_evals[ieng]);
        EXPECT_NEAR(others / row.others, 1, 1e-8);
        EXPECT_LE(std::fabs(nist::value(pr, p.data(), row.pos) - pr.y[row.pos]),
                  1e-4 * std::fabs(pr.y[row.pos]));
      }
}


// A point weighted far above the others (standard deviation R against 1, or
// exact) must not make a determined parameter look undetermined: the normal
// matrix is then filled by that one row, and the other direction is seen
// only through the remaining points, which determine the parameters well
// (Misra1a's scaled pivot falls to about 7e-14 at R 1e-6, and below the
// rounding at R 1e-8).  Expected: converged at the fit that holds the point
// as a hard constraint, or, at weights the engine cannot resolve, not
// converged; never undetermined.
// The first table: Misra1a from the first start, both engines, the others'
// sum of squares as in ExactPointConvergesAtTheUsualRate (MINPACK lmder
// with weight 1e4 at the point; R 1e-6 moves it by less than 1e-7).  The
// others: both engines from the second start, other models and points; the
// others' sum of squares there is the one every converged run of either
// engine reaches for that point (R 0, 1e-6 and 1e-8, analytic and
// difference derivatives, 2 to 18 runs agreeing to 3e-7; for Misra1a point
// 14 it is the MINPACK value of the first table).
TEST(NistData, HeavyPointIsNotUndetermined) {
  const std::string dir = nist::data_dir();
  if (dir.empty()) GTEST_SKIP() << "NIST data not found";
  auto check = [&](const char* model, int start, int pos, double rheavy, IWORD ieng, IWORD ndrv,
                   double reference) {
    Problem pr;
    ASSERT_TRUE(nist::load(dir, model, pr));
    const nist::Fit fit =
        nist::fit_bnllsq(pr, start, ieng, 1e-10, 500, ndrv, nist::model9, {pos, rheavy, 1.0});
    const IWORD istat = fit.status;
    const double others = nist::others_ssq(pr, fit.p.data(), pos);
    char trace[96];
    std::snprintf(trace, sizeof trace, "%s start %d heavy point %d R %g IENG %ld NDRV %ld", model,
                  start + 1, pos + 1, rheavy, static_cast<long>(ieng), static_cast<long>(ndrv));
    SCOPED_TRACE(trace);
    EXPECT_NE(istat, ORVK_REG_UNDETERMINED);
    if (istat == ORVK_REG_CONVERGED) {
      EXPECT_NEAR(others / reference, 1, 1e-6);
    } else {
      EXPECT_EQ(istat, ORVK_REG_MAX_ITERATIONS);
    }
  };
  struct Row {
    int pos;  // the heavy point, from 0
    double others;  // the other points' sum of squares at the constrained fit
  };
  const Row rows[] = {{7, 1.850207356303e-01}, {13, 1.584094545227e-01}};
  for (const Row& row : rows)
    for (IWORD ieng : {0, 1})
      for (IWORD ndrv : {0, 1})
        for (double rheavy : {0.0, 1e-6, 1e-8})
          check("Misra1a", 0, row.pos, rheavy, ieng, ndrv, row.others);
  struct Other {
    const char* model;
    int pos;  // the heavy point, from 1
    double rheavy;
    IWORD ndrv;
    double others;
  };
  const Other others[] = {
      {"Chwirut2", 19, 1e-8, 0, 5.757142723e+02}, {"Chwirut2", 28, 1e-6, 1, 7.732239560e+02},
      {"DanWood", 1, 1e-8, 0, 7.246203124e-03},   {"DanWood", 1, 1e-8, 1, 7.246203124e-03},
      {"DanWood", 4, 1e-6, 1, 4.612710380e-03},   {"DanWood", 6, 1e-6, 1, 6.466122799e-03},
      {"Eckerle4", 12, 1e-8, 0, 4.145034163e-03}, {"Lanczos3", 9, 0, 0, 1.808396536e-08},
      {"Lanczos3", 9, 0, 1, 1.808396536e-08},     {"Lanczos3", 13, 0, 1, 1.732588311e-08},
      {"MGH09", 1, 1e-6, 1, 5.981053957e-04},     {"Misra1a", 1, 1e-8, 0, 3.724499770e-01},
      {"Misra1a", 5, 1e-8, 0, 1.618553128e-01},   {"Misra1a", 14, 1e-8, 0, 1.584094545e-01},
      {"Misra1a", 14, 1e-8, 1, 1.584094545e-01},  {"Nelson", 43, 1e-8, 0, 4.219525902e+00},
      {"Nelson", 128, 1e-6, 0, 4.943241366e+00},  {"Nelson", 128, 1e-6, 1, 4.943241366e+00},
      {"Rat42", 4, 1e-6, 1, 1.317339997e+01},     {"Rat42", 9, 1e-6, 1, 9.268696528e+00},
      {"Rat43", 1, 1e-6, 1, 8.903006391e+03},     {"Rat43", 1, 1e-8, 0, 8.903006391e+03},
      {"Rat43", 6, 1e-6, 0, 1.146420213e+04},     {"Rat43", 8, 1e-6, 0, 8.814267450e+03},
      {"Rat43", 15, 1e-8, 0, 1.006558937e+04},    {"Thurber", 1, 1e-6, 0, 5.729473953e+03},
      {"Thurber", 13, 1e-6, 0, 5.894051234e+03}};
  for (const Other& o : others) check(o.model, 1, o.pos - 1, o.rheavy, 0, o.ndrv, o.others);
  // ORVK_LUEBRI with difference quotients, from the second start.
  const Other implicit[] = {
      {"DanWood", 1, 1e-8, 1, 7.246203124e-03}, {"DanWood", 4, 1e-6, 1, 4.612710380e-03},
      {"DanWood", 4, 1e-8, 1, 4.612710380e-03}, {"DanWood", 6, 1e-6, 1, 6.466122799e-03},
      {"Misra1a", 5, 1e-8, 1, 1.618553128e-01}, {"Misra1a", 14, 1e-8, 1, 1.584094545e-01},
      {"Rat42", 9, 1e-6, 1, 9.268696528e+00}};
  for (const Other& o : implicit) check(o.model, 1, o.pos - 1, o.rheavy, 1, o.ndrv, o.others);
}

}  // namespace
