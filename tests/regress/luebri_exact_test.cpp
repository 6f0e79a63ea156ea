// ORVK_LUEBRI with one data point weighted as exact (standard deviation 0,
// or so small that the engine holds it at its exact weight): the other
// points' curvature must still steer the damping, so that the fit converges
// at about the rate of the unweighted fit, in any units of the data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "regress/nist_util.hpp"

namespace {

using nist::Problem;

struct ExactFit {
  IWORD istat = -99;
  long evals = 0;
  double others = 0;  // the other points' sum of squares at the fit
  double miss = 0;    // the exact point's residual at the fit
};

// ORVK_BNLLSQ with ORVK_LUEBRI (IENG 1), TOL 1e-10, from NIST's start
// START, with R(POS) = REXACT and ROTHER elsewhere; analytic derivatives
// (NDRV 0) or differences.
ExactFit fit_exact(const Problem& pr, int start, int pos, double rexact, double rother,
                   IWORD ndrv = 0) {
  const nist::Fit fit =
      nist::fit_bnllsq(pr, start, 1, 1e-10, 500, ndrv, nist::model9, {pos, rexact, rother});
  ExactFit f;
  f.istat = fit.status;
  f.evals = fit.evals;
  f.others = nist::others_ssq(pr, fit.p.data(), pos);
  f.miss = nist::value(pr, fit.p.data(), pos) - pr.y[pos];
  return f;
}

// The exact point fills the diagonal of the normal matrix alone (its weight
// is 1e8 times the others'), so that damping in proportion to that diagonal
// would hold every parameter still against the others' curvature: after
// each search cut short, iterations of relative steps near 1e-5 (Misra1a
// from the first start: 91 to 148 evaluations, against 89 for the
// unweighted fit; Rat43 with point 3 exact: 344 against 73).  Each row must
// converge within about the unweighted fit's count (for Rat43, whose tail
// converges only linearly with the exact point's curvature, within three
// times).  Expected others' sums of squares: MINPACK lmder on the residuals
// weighted 1e4 at the exact point, from NIST's second start (to 1e-8, the
// values of the table of the engines' exact-point test).  The data's units
// (response times 1e-6 and 1e6) change neither the verdict nor the count's
// bound: the damping scale follows the data as a whole.
TEST(LuebriExact, ExactPointDoesNotFreezeTheDampedSteps) {
  const std::string dir = nist::data_dir();
  if (dir.empty()) GTEST_SKIP() << "NIST data not found";
  struct Row {
    const char* name;
    int pos;         // the exact point, from 0
    long max_evals;  // bound on the model evaluations
    double others;   // the other points' sum of squares at the fit (NIST units)
  };
  const Row rows[] = {{"Misra1a", 0, 60, 3.724499770342e-01},
                      {"Misra1a", 2, 60, 2.504622028812e-01},
                      {"Misra1a", 7, 110, 1.850207356303e-01},
                      {"Misra1a", 13, 120, 1.584094545227e-01},
                      {"Rat43", 2, 250, 8.790883646675e+03}};
  for (const Row& row : rows)
    for (double sy : {1.0, 1e-6, 1e6})
      for (double rexact : {0.0, 1e-4}) {
        Problem pr0, pr;
        ASSERT_TRUE(nist::load(dir, row.name, pr0)) << row.name;
        if (sy == 1.0) {
          pr = pr0;
        } else {
          ASSERT_TRUE(nist::scaled(pr0, sy, 1, pr));
        }
        SCOPED_TRACE(std::string(row.name) + " exact point " + std::to_string(row.pos + 1) +
                     " R " + std::to_string(rexact) + " y x " + std::to_string(sy));
        const ExactFit f = fit_exact(pr, 0, row.pos, rexact * sy, sy);
        EXPECT_EQ(f.istat, ORVK_REG_CONVERGED);
        EXPECT_LE(f.evals, row.max_evals);
        EXPECT_NEAR(f.others / (row.others * sy * sy), 1, 1e-8);
        EXPECT_LE(std::fabs(f.miss), 1e-4 * std::fabs(pr.y[row.pos]));
      }
}

// Search points of a step along the curved valley that an exact point
// leaves to the other parameters are corrected back to it by Gauss-Newton
// steps with the iteration's derivatives; on strongly curved models the
// point's residual changes along a correction at a steady 1.4-1.8 times the
// rate those derivatives predict, every correction overshot by that share,
// and up to eight of them were made for each search point, with a parabola
// vertex tried after every search although the corrected point was the
// better one.  Evaluations before (TOL 1e-10, R 0 and 1e-4 alike): Misra1a
// point 8 91 (differences 106), Rat43 point 3 214, point 15 148, Nelson
// point 128 999 (differences 1067), MGH10 from the second start point 3
// 122; bounds about 1.2 times what the corrections now take.  Expected
// others' sums of squares: ORVK_LUEBRN's converged fit with the same
// weights (from the first start; for Rat43 point 15, where it ends
// unconverged from there, and MGH10 from the second), to 1e-8.
TEST(LuebriExact, CorrectionsOfAnExactPointTakeFewEvaluations) {
  const std::string dir = nist::data_dir();
  if (dir.empty()) GTEST_SKIP() << "NIST data not found";
  struct Row {
    const char* name;
    int start;       // NIST's start, from 0
    int pos;         // the exact point, from 0
    IWORD ndrv;      // 0: analytic derivatives, 1: differences
    long max_evals;  // bound on the model evaluations
    double others;   // the other points' sum of squares at the fit
  };
  const Row rows[] = {{"Misra1a", 0, 7, 0, 70, 1.850207356303e-01},
                      {"Misra1a", 0, 7, 1, 95, 1.850207356303e-01},
                      {"Rat43", 0, 2, 0, 180, 8.790883646676e+03},
                      {"Rat43", 0, 14, 0, 130, 1.006558937085e+04},
                      {"Nelson", 0, 127, 0, 650, 4.943241365869e+00},
                      {"Nelson", 0, 127, 1, 750, 4.943241365869e+00},
                      {"MGH10", 1, 2, 0, 80, 2.321260963654e+02}};
  for (const Row& row : rows)
    for (double rexact : {0.0, 1e-4}) {
      Problem pr;
      ASSERT_TRUE(nist::load(dir, row.name, pr)) << row.name;
      SCOPED_TRACE(std::string(row.name) + " start " + std::to_string(row.start + 1) +
                   " exact point " + std::to_string(row.pos + 1) + " R " +
                   std::to_string(rexact) + " NDRV " + std::to_string(row.ndrv));
      const ExactFit f = fit_exact(pr, row.start, row.pos, rexact, 1.0, row.ndrv);
      EXPECT_EQ(f.istat, ORVK_REG_CONVERGED);
      EXPECT_LE(f.evals, row.max_evals);
      EXPECT_NEAR(f.others / row.others, 1, 1e-8);
      EXPECT_LE(std::fabs(f.miss), 1e-4 * std::fabs(pr.y[row.pos]));
    }
}

}  // namespace

namespace {

// Fits of unweighted data whose minimum lies along a curved valley: the
// straight search points of a Gauss-Newton step leave the valley at second
// order, and without the corrections of the search points ORVK_LUEBRI took
// small fractions of good steps (from NIST's first starts, TOL 1e-10, the
// caller's derivatives: Misra1a 89 evaluations, Misra1b 55, Nelson 280,
// MGH10 1375; MINPACK's lmder 36, 41, 126, 544).  Each must converge with
// at least 4 correct digits (LRE against NIST's certified values) within
// the bound, in NIST's units and with the response in units 1e-6 and 1e6
// times NIST's, where the model allows it: the corrections, and whether
// they are made, do not depend on the units.
TEST(LuebriExact, CurvedValleysOfUnweightedDataAreFollowed) {
  const std::string dir = nist::data_dir();
  if (dir.empty()) GTEST_SKIP() << "NIST data not found";
  struct Row {
    const char* name;
    long max_evals;
  };
  const Row rows[] = {{"Misra1a", 45}, {"Misra1b", 45}, {"Nelson", 220}, {"MGH10", 450}};
  for (const Row& row : rows)
    for (double sy : {1.0, 1e-6, 1e6}) {
      Problem pr0, pr;
      bool found = nist::load(dir, row.name, pr0);
      for (const Problem& w : nist::written_problems())
        if (!found && w.name == row.name) {
          pr0 = w;
          found = true;
        }
      ASSERT_TRUE(found) << row.name;
      if (sy == 1.0) {
        pr = pr0;
      } else if (!nist::scaled(pr0, sy, 1, pr)) {
        continue;
      }
      SCOPED_TRACE(std::string(row.name) + " y x " + std::to_string(sy));
      const nist::Fit f = nist::fit_bnllsq(pr, 0, 1);
      EXPECT_EQ(f.status, ORVK_REG_CONVERGED);
      EXPECT_GE(f.min_lre(pr, false), 4.0);
      EXPECT_LE(f.evals, row.max_evals);
      if (std::getenv("ORVIKA_NIST_TABLE"))
        std::printf("%s y x %g: status %ld evals %ld\n", row.name, sy, f.status, f.evals);
    }
}

}  // namespace

namespace {

// One point weighted far above the others (standard deviation 1e-6 against
// 1, a weight 1e12 times theirs), or as exact: the normal matrix is filled
// by that point, the others' share of its pivots falls below the level at
// which a column counts as dependent (about 1e-13 of the diagonal) although
// the factor still resolves it, and the steps held a member of the apparent
// set, so that the run stood still and ended unconverged (ISTAT 1 after
// two iterations, Misra1a's others' sum of squares 1500 times the fit's).
// With the weights capped at 1e4 times the median the data show no
// dependence: each run must converge at the fit that holds the point.
// Expected others' sums of squares: ORVK_LUEBRN (the default engine) on
// the same data and weights with the caller's derivatives, which converges
// there (printed to 10 digits; the runs agree to 1e-9).
TEST(LuebriExact, HeavyPointDoesNotStopTheSteps) {
  const std::string dir = nist::data_dir();
  if (dir.empty()) GTEST_SKIP() << "NIST data not found";
  struct Row {
    const char* name;
    int start;      // NIST's start, from 0
    int pos;        // the heavy point, from 0
    double rheavy;  // its standard deviation (the others' 1)
    IWORD ndrv;     // 0 the caller's derivatives, 1 differences
    double others;  // the other points' sum of squares at the fit
  };
  const Row rows[] = {{"Misra1a", 0, 2, 1e-6, 0, 2.504622392e-01},
                      {"Misra1a", 0, 13, 0.0, 1, 1.584094545e-01},
                      {"Misra1c", 0, 4, 1e-6, 0, 4.825061273e-02},
                      {"Misra1c", 1, 0, 1e-6, 1, 7.514318443e-02},
                      {"Kirby2", 1, 75, 1e-6, 0, 4.321144860e+00},
                      {"Rat42", 1, 4, 1e-6, 1, 9.150517776e+00},
                      {"Thurber", 1, 0, 0.0, 1, 5.729473953e+03}};
  for (const Row& row : rows) {
    Problem pr;
    ASSERT_TRUE(nist::load(dir, row.name, pr)) << row.name;
    const nist::Fit fit = nist::fit_bnllsq(pr, row.start, 1, 1e-10, 500, row.ndrv, nist::model9,
                                           {row.pos, row.rheavy, 1.0});
    const IWORD istat = fit.status;
    const double others = nist::others_ssq(pr, fit.p.data(), row.pos);
    SCOPED_TRACE(std::string(row.name) + " start " + std::to_string(row.start + 1) +
                 " heavy point " + std::to_string(row.pos + 1) + " R " +
                 std::to_string(row.rheavy) + " NDRV " + std::to_string(row.ndrv));
    EXPECT_EQ(istat, ORVK_REG_CONVERGED);
    EXPECT_NEAR(others / row.others, 1, 1e-7);
  }
}

}  // namespace

namespace {

// Thurber from NIST's first start with one point exact: ORVK_LUEBRI may
// end at a local minimum of the weighted objective other than the one the
// default engine reaches (point 37 with differences: others' sum of squares
// 15479 against 7794), which is right, but each must be a minimum to TOL.
// With forward difference quotients the run at point 19 stopped where
// their truncation error hid the rest of the decrease (others 7.4e-8
// relative above the minimum, the exact Gauss-Newton step 7e-5 relative
// long), with ISTAT 0.  Expected others' sums of squares: MINPACK lmder on
// the residuals weighted 1e4 at the exact point (the engine's exact weight,
// 1e8 in the squares), restarted from the engine's end point with the
// caller's derivatives and ftol = xtol = 1e-15; it stays there (parameters
// moved at most 3e-6 relative).  (Points 1, 19 and 37 with differences and
// 19, 37 analytic ended at other, higher minima while an exact point's
// apparent dependence held a parameter in the steps: 10209, 25222, 14953,
// 13777.)
TEST(LuebriExact, DifferencedExactPointFitsEndAtTheirMinimum) {
  const std::string dir = nist::data_dir();
  if (dir.empty()) GTEST_SKIP() << "NIST data not found";
  Problem pr;
  ASSERT_TRUE(nist::load(dir, "Thurber", pr));
  struct Row {
    int pos;        // the exact point, from 0
    IWORD ndrv;     // 0 the caller's derivatives, 1 differences
    double others;  // the other points' sum of squares at the minimum
  };
  const Row rows[] = {{0, 0, 5.729473953008e+03},  {0, 1, 5.729473953008e+03},
                      {18, 0, 1.599332166222e+04}, {18, 1, 1.599332166222e+04},
                      {36, 0, 7.793984002241e+03}, {36, 1, 1.547903971161e+04}};
  for (const Row& row : rows) {
    SCOPED_TRACE("exact point " + std::to_string(row.pos + 1) + " NDRV " +
                 std::to_string(row.ndrv));
    const ExactFit f = fit_exact(pr, 0, row.pos, 0.0, 1.0, row.ndrv);
    EXPECT_EQ(f.istat, ORVK_REG_CONVERGED);
    EXPECT_NEAR(f.others / row.others, 1, 1e-9);
  }
}

}  // namespace

namespace {

// A point weighted as exact whose model value is far from its measurement
// at the start, where its derivatives are small (a saturated model: Rat43
// from NIST's first start, the point's value 0.01 of the measured one),
// asks Gauss-Newton steps of relative length 100 to 10,000: the search took
// a fraction of one wherever the point's miss shrank, and the run ended
// where the model saturates (ISTAT 1, the others' sum of squares 4 to 60
// times the fit's) or crawled; with differences the exact point's diagonal
// made the others' share look dependent, and every step held a parameter
// on a ridge of that diagonal (ISTAT 1 after 500 iterations, or 317
// evaluations for Misra1a against 33 unweighted).  Each run must end
// converged at the fit within twice the evaluations of the unweighted fit
// from the same start, in NIST's units and with the response x1e-6 and
// x1e6.  Expected others' sums of squares: MINPACK lmder on the residuals
// weighted 1e4 at the exact point (1e8 in the squares) restarted from the
// engine's end point, ftol = xtol = 1e-15 (it moves the parameters by at
// most 1.3e-6 relative); the same as the default engine's converged fit
// where it converges.  Every row failed before (ISTAT 1, or Misra1a's 317).
TEST(LuebriExact, ExactPointFarFromItsMeasurementConverges) {
  const std::string dir = nist::data_dir();
  if (dir.empty()) GTEST_SKIP() << "NIST data not found";
  struct Row {
    const char* name;
    int start;      // NIST's start, from 0
    int pos;        // the exact point, from 0
    IWORD ndrv;     // 0 the caller's derivatives, 1 differences
    double others;  // the other points' sum of squares at the fit (NIST units)
  };
  const Row rows[] = {{"Rat43", 0, 0, 0, 8.903006390925e+03},
                      {"Rat43", 0, 0, 1, 8.903006390925e+03},
                      {"Rat43", 0, 2, 1, 8.790883646672e+03},
                      {"Rat43", 0, 14, 1, 1.006558937085e+04},
                      {"Misra1a", 0, 13, 1, 1.584094545227e-01},
                      {"Rat42", 0, 4, 0, 9.150517724994e+00},
                      {"Rat42", 0, 4, 1, 9.150517724994e+00},
                      {"MGH10", 1, 0, 0, 9.305575287462e+01},
                      {"MGH10", 1, 2, 1, 2.321260963652e+02},
                      {"MGH10", 1, 8, 1, 9.828007063428e+01},
                      {"Lanczos3", 1, 12, 1, 1.732588311355e-08},
                      {"Thurber", 0, 2, 1, 5.649102014422e+03},
                      {"Thurber", 1, 2, 1, 5.649102014422e+03},
                      {"Eckerle4", 0, 17, 0, 1.797327217578e-03},
                      {"Eckerle4", 0, 17, 1, 1.797327217578e-03}};
  for (const Row& row : rows)
    for (double sy : {1.0, 1e-6, 1e6}) {
      Problem pr0, pr;
      ASSERT_TRUE(nist::load(dir, row.name, pr0)) << row.name;
      if (sy == 1.0) {
        pr = pr0;
      } else {
        ASSERT_TRUE(nist::scaled(pr0, sy, 1, pr));
      }
      SCOPED_TRACE(std::string(row.name) + " start " + std::to_string(row.start + 1) +
                   " exact point " + std::to_string(row.pos + 1) + " NDRV " +
                   std::to_string(row.ndrv) + " y x " + std::to_string(sy));
      const nist::Fit unweighted = nist::fit_bnllsq(pr, row.start, 1, 1e-10, 500, row.ndrv);
      const nist::Fit fit = nist::fit_bnllsq(pr, row.start, 1, 1e-10, 500, row.ndrv,
                                             nist::model9, {row.pos, 0.0, sy});
      EXPECT_EQ(fit.status, ORVK_REG_CONVERGED);
      EXPECT_LE(fit.evals, 2 * unweighted.evals);
      EXPECT_NEAR(nist::others_ssq(pr, fit.p.data(), row.pos) / (row.others * sy * sy), 1, 1e-8);
      EXPECT_LE(std::fabs(nist::value(pr, fit.p.data(), row.pos) - pr.y[row.pos]),
                1e-4 * std::fabs(pr.y[row.pos]));
    }
}

}  // namespace

namespace {

// Forward difference quotients end a run by the stall test: the searches
// along their noisy steps fail, the damping grows until the step is
// negligible, and the verdict is confirmed by an iteration on central
// quotients.  That iteration inherited the damping the forward quotients
// had piled up (MU 2e2 on Thurber with an exact point), so that its step,
// whose undamped form still promised 3.7e-9 of the objective at TOL 1e-13,
// was negligible again, its search stalled, and the stall test passed a
// second time.  Each row fits Thurber with NDRV 1 at TOL 1e-13 and must end
// converged with the weighted objective within 10 TOL of its minimum.
// Expected minima: MINPACK lmder on the same weighted residuals (ftol =
// xtol = 1e-15, the caller's derivatives) restarted from the engine's end,
// the objective evaluated in long double (it is free of the data's units);
// unweighted, NIST's certified residual sum of squares 5.6427082397e+03 to
// its 11 digits.  Before: 3.4e-12, 3.2e-12, 2.9e-9, 1.7e-10,
// 3.6e-5 (parameters 1.2e-3 relative off) and 5.7e-12 above the minimum.
TEST(LuebriExact, DifferencedStallIsConfirmedWithoutItsDamping) {
  const std::string dir = nist::data_dir();
  if (dir.empty()) GTEST_SKIP() << "NIST data not found";
  struct Row {
    int start;       // NIST's start, from 0
    int pos;         // the heavy point, from 0 (-1: none)
    double rheavy;   // its standard deviation, the others' 1 (NIST units)
    double sy;       // response units: y x SY
    double minimum;  // the weighted objective's minimum
  };
  const Row rows[] = {{0, -1, 1.0, 1.0, 5.64270823966702e+03},
                      {1, -1, 1.0, 1.0, 5.64270823966702e+03},
                      {0, 36, 1e-4, 1.0, 1.54790397518725e+04},
                      {0, 18, 1e-4, 1.0, 1.59933222782810e+04},
                      // The run now reaches another local minimum from
                      // this start (before: 1.27567006719450e+07): lmder
                      // restarted from the end, and from it perturbed by
                      // 1e-4 relative three times, returns to it
                      // (1.3691655864e+07, its ftol leaves 6e-11), none
                      // lower; the value is the engine's, to 14 digits.
                      {0, 36, 1e-6, 1e6, 1.36916558625217e+07},
                      {1, 36, 1e-4, 1.0, 5.97256663251126e+03}};
  Problem pr0;
  ASSERT_TRUE(nist::load(dir, "Thurber", pr0));
  for (const Row& row : rows) {
    Problem pr;
    if (row.sy == 1.0) {
      pr = pr0;
    } else {
      ASSERT_TRUE(nist::scaled(pr0, row.sy, 1, pr));
    }
    SCOPED_TRACE("start " + std::to_string(row.start + 1) + " heavy point " +
                 std::to_string(row.pos + 1) + " R " + std::to_string(row.rheavy) + " y x " +
                 std::to_string(row.sy));
    const nist::Sigmas sig{row.pos, row.rheavy * row.sy, row.sy};
    const nist::Fit fit = nist::fit_bnllsq(pr, row.start, 1, 1e-13, 500, 1, nist::model9, sig);
    EXPECT_EQ(fit.status, ORVK_REG_CONVERGED);
    long double s = 0;
    for (int i = 0; i < pr.ndat(); ++i) {
      const long double r = (static_cast<long double>(nist::value(pr, fit.p.data(), i)) - pr.y[i]) /
                            (i == row.pos ? sig.rpos : sig.rother);
      s += r * r;
    }
    EXPECT_NEAR(static_cast<double>(s) / row.minimum, 1, 1e-12);
  }
}

}  // namespace

namespace {

// A point whose standard deviation is far below the others' (R 1e-8 against
// 1, a weight of 1e16), or one weighted as exact (R 0, 1e8) on a fit whose
// others' information the summed normal matrix cannot hold at that weight
// (Lanczos): the steps must be those of the data, not of the heavy point's
// rounding, so that the run converges at about the unweighted fit's rate,
// and no objective of the others far above its minimum may pass for an
// exact fit.  Each row must end converged within three times the
// evaluations of the unweighted fit from the same start with the same
// derivatives, with the other points' sum of squares at the fit.  Expected
// others' sums of squares: MINPACK lmder (ftol = xtol = 1e-15) on the
// residuals weighted 1/R at the heavy point (1e4 where R is 0), started
// from NIST's certified values; for Lanczos1, whose data the model fits to
// their rounding, at most 1e-22 (lmder: 1.5e-25).  Every row failed before
// (ISTAT 1, at others' sums of squares up to 5e3 times the minimum).
TEST(LuebriExact, HeavyPointStepsComeFromTheData) {
  const std::string dir = nist::data_dir();
  if (dir.empty()) GTEST_SKIP() << "NIST data not found";
  struct Row {
    const char* name;
    int start;      // NIST's start, from 0
    int pos;        // the heavy point, from 0
    IWORD ndrv;     // 0 the caller's derivatives, 1 differences
    double rheavy;  // its standard deviation, the others' 1
    double others;  // the others' sum of squares at the fit (0: at most 1e-22)
  };
  const Row rows[] = {{"Misra1a", 0, 0, 0, 1e-8, 3.724501512128e-01},
                      {"Misra1a", 0, 2, 1, 1e-8, 2.504622392026e-01},
                      {"Misra1a", 1, 13, 0, 1e-8, 1.584094558860e-01},
                      {"Misra1a", 0, 7, 1, 1e-8, 1.850207454178e-01},
                      {"Chwirut2", 0, 0, 0, 1e-8, 1.323801364706e+03},
                      {"Chwirut2", 1, 27, 1, 1e-8, 7.732239941320e+02},
                      {"DanWood", 0, 2, 0, 1e-8, 5.022042132203e-03},
                      {"DanWood", 1, 5, 1, 1e-8, 6.466122867563e-03},
                      {"Kirby2", 0, 75, 0, 1e-8, 4.321144860451e+00},
                      {"Gauss1", 0, 125, 1, 1e-8, 1.322864290744e+03},
                      {"Thurber", 1, 2, 0, 1e-8, 5.649102015309e+03},
                      {"Lanczos1", 0, 0, 0, 1e-8, 0.0},
                      {"Lanczos3", 0, 2, 0, 0.0, 1.660918034114e-08},
                      {"Lanczos3", 1, 0, 1, 0.0, 1.617335605426e-08},
                      {"Lanczos3", 1, 2, 1, 0.0, 1.660918034114e-08},
                      {"Lanczos1", 0, 2, 0, 0.0, 0.0},
                      {"Lanczos1", 1, 0, 1, 0.0, 0.0}};
  for (const Row& row : rows) {
    Problem pr;
    ASSERT_TRUE(nist::load(dir, row.name, pr)) << row.name;
    char r[32];
    std::snprintf(r, sizeof r, "%g", row.rheavy);
    SCOPED_TRACE(std::string(row.name) + " start " + std::to_string(row.start + 1) +
                 " heavy point " + std::to_string(row.pos + 1) + " R " + r + " NDRV " +
                 std::to_string(row.ndrv));
    const nist::Fit unweighted = nist::fit_bnllsq(pr, row.start, 1, 1e-10, 500, row.ndrv);
    const ExactFit f = fit_exact(pr, row.start, row.pos, row.rheavy, 1.0, row.ndrv);
    EXPECT_EQ(f.istat, ORVK_REG_CONVERGED);
    EXPECT_LE(f.evals, 3 * unweighted.evals);
    if (row.others > 0) {
      EXPECT_NEAR(f.others / row.others, 1, 1e-8);
    } else {
      EXPECT_LE(f.others, 1e-22);
    }
  }
}

}  // namespace
