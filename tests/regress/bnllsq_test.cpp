// ORVK_BNLLSQ with both engines: straight lines and the Antoine equation on
// exact and noisy data against an independent weighted least-squares
// solution, statistics, active bounds, the work-length line and bad counts.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "orvika/host_stub.h"
#include "regress/regress_test_util.hpp"
#include "support/capture.hpp"

namespace {

using regress_test::Bnllsq;
using regress_test::constant9;
using regress_test::Line;
using regress_test::line_data;
using regress_test::Vec;

class BnllsqTest : public regress_test::SteppedHost<::testing::TestWithParam<int>> {};  // parameter: engine

// Weighted straight-line reference: P, covariance (J'WJ)^-1 and SSQ.
struct Ref {
  Vec p, cov;
  double ssq;
};
Ref line_reference(const Line& d) {
  const int m = static_cast<int>(d.x.size());
  Vec a(2 * m), b(m);
  for (int i = 0; i < m; ++i) {
    a[i] = 1 / d.r[i];
    a[m + i] = d.x[i] / d.r[i];
    b[i] = d.y[i] / d.r[i];
  }
  Ref ref;
  ref.p = regress_test::lstsq(m, 2, a, b);
  Vec jtj(4, 0.0);
  for (int j = 0; j < 2; ++j)
    for (int l = 0; l < 2; ++l)
      for (int i = 0; i < m; ++i) jtj[j + 2 * l] += a[i + j * m] * a[i + l * m];
  ref.cov = regress_test::inverse(2, jtj);
  ref.ssq = 0;
  for (int i = 0; i < m; ++i) ref.ssq += std::pow((ref.p[0] + ref.p[1] * d.x[i] - d.y[i]) / d.r[i], 2);
  return ref;
}

TEST_P(BnllsqTest, ExactLineIsRecovered) {
  const Line d = line_data(false);
  for (IWORD ndrv : {0, 1}) {
    Bnllsq b(2, d.x, d.y, d.r, {0.0, 0.0});
    b.ieng = GetParam();
    b.ndrv = ndrv;
    b.iods = 2;
    b.run(regress_test::line9);
    EXPECT_EQ(b.istat, ORVK_REG_CONVERGED) << ndrv;
    EXPECT_EQ(b.iflag1, 1);
    EXPECT_NEAR(b.p[0], 2.0, 1e-7);
    EXPECT_NEAR(b.p[1], -0.8, 1e-7);
    EXPECT_EQ(b.plow[0], -1e35);
    EXPECT_EQ(b.pupp[1], 1e35);
    for (size_t i = 0; i < d.x.size(); ++i) EXPECT_NEAR(b.z[i], d.y[i], 1e-6);
  }
}

TEST_P(BnllsqTest, NoisyLineMatchesWeightedLeastSquaresAndItsStatistics) {
  const Line d = line_data(true);
  const Ref ref = line_reference(d);
  Bnllsq b(2, d.x, d.y, d.r, {1.0, 1.0});
  b.ieng = GetParam();
  b.iods = 2;
  b.run(regress_test::line9);
  ASSERT_EQ(b.istat, ORVK_REG_CONVERGED);
  EXPECT_NEAR(b.p[0], ref.p[0], 1e-7);
  EXPECT_NEAR(b.p[1], ref.p[1], 1e-7);
  EXPECT_NEAR(b.ssq, ref.ssq, 1e-8 * ref.ssq);
  const double s2 = ref.ssq / 8;
  EXPECT_NEAR(b.sigma, std::sqrt(s2), 1e-6);
  // ORVK_LUEBRN returns the covariance scaled by s^2 (ISV = 0); ORVK_LUEBRI
  // returns the unscaled (J'WJ)^-1 over the parameter scales (1 here).
  const double v = GetParam() == 1 ? 1.0 : s2;
  EXPECT_NEAR(b.cpack[0], v * ref.cov[0], 1e-6 * v * ref.cov[0]);
  EXPECT_NEAR(b.cpack[1], v * ref.cov[1], 1e-6 * std::fabs(v * ref.cov[1]));
  EXPECT_NEAR(b.cpack[2], v * ref.cov[3], 1e-6 * v * ref.cov[3]);
}

// As many data points as parameters: the line through two points fits
// exactly, and no variance estimate exists (no degree of freedom).  Both
// engines mark that with SIGMA = RMISVAL (1e35 here) and return the unscaled
// (J'WJ)^-1, whatever the print level; CPACK must not keep what it held
// (the alternative engine left its start values there).
TEST_P(BnllsqTest, AsManyPointsAsParametersMarkTheVarianceUndefined) {
  Line d;
  d.x = {1.0, 3.0};
  d.y = {2.0, 5.0};
  d.r = {0.5, 0.25};
  const Ref ref = line_reference(d);
  for (IWORD iprint : {0, 1}) {
    SCOPED_TRACE("IPRINT " + std::to_string(iprint));
    Bnllsq b(2, d.x, d.y, d.r, {1.0, 1.0});
    b.ieng = GetParam();
    b.iprint = iprint;
    orvika_test::UnitCapture cap(6);
    b.run(regress_test::line9);
    ASSERT_EQ(b.istat, ORVK_REG_CONVERGED);
    EXPECT_NEAR(b.p[0], 0.5, 1e-9);
    EXPECT_NEAR(b.p[1], 1.5, 1e-9);
    EXPECT_EQ(b.sigma, 1e35);
    EXPECT_NEAR(b.cpack[0], ref.cov[0], 1e-9 * ref.cov[0]);
    EXPECT_NEAR(b.cpack[1], ref.cov[1], 1e-9 * std::fabs(ref.cov[1]));
    EXPECT_NEAR(b.cpack[2], ref.cov[3], 1e-9 * ref.cov[3]);
  }
}

TEST_P(BnllsqTest, AntoineEquationExactAndNoisy) {
  const double ptrue[3] = {16.5, 3800.0, -45.0};
  Vec t, y, r;
  const double noise[12] = {0.004, -0.006, 0.003, 0.001, -0.005, 0.002,
                            0.006, -0.002, -0.004, 0.005, -0.001, 0.003};
  for (bool noisy : {false, true}) {
    t.clear();
    y.clear();
    r.clear();
    for (int i = 0; i < 12; ++i) {
      t.push_back(300 + 10 * i);
      y.push_back(regress_test::antoine(ptrue, t.back()) + (noisy ? noise[i] : 0.0));
      r.push_back(0.01);
    }
    Bnllsq b(3, t, y, r, {15.0, 3500.0, -40.0});
    b.ieng = GetParam();
    b.iods = 2;
    b.iter = 200;
    b.tol = 1e-12;
    b.run(regress_test::antoine9);
    ASSERT_EQ(b.istat, ORVK_REG_CONVERGED) << noisy;
    Vec jtj;
    const Vec ref = regress_test::gauss_newton(regress_test::antoine9, 3, t, y, r,
                                               {15.0, 3500.0, -40.0}, &jtj);
    if (!noisy) {
      EXPECT_NEAR(b.p[0], ptrue[0], 1e-6);
      EXPECT_NEAR(b.p[1], ptrue[1], 1e-3);
      EXPECT_NEAR(b.p[2], ptrue[2], 1e-4);
    }
    EXPECT_NEAR(b.p[0], ref[0], 1e-6 * std::fabs(ref[0])) << noisy;
    EXPECT_NEAR(b.p[1], ref[1], 1e-6 * std::fabs(ref[1])) << noisy;
    EXPECT_NEAR(b.p[2], ref[2], 1e-6 * std::fabs(ref[2])) << noisy;
    if (noisy) {
      // Standard deviations from the covariance against the reference.
      const Vec cov = regress_test::inverse(3, jtj);
      const double s2 = b.ssq / 9;
      const double v = GetParam() == 1 ? 1.0 : s2;
      EXPECT_NEAR(b.cpack[0], v * cov[0], 1e-3 * v * cov[0]);
      EXPECT_NEAR(b.cpack[2], v * cov[4], 1e-3 * v * cov[4]);
      EXPECT_NEAR(b.cpack[5], v * cov[8], 1e-3 * v * cov[8]);
    }
  }
}

// y = p x against data orthogonal to x = (1, 2, 3): the weighted least-squares
// answer is p = 0 with SSQ 75.  A parameter that ends at 0 with an ordinary
// derivative column is a fit, not a model saturated in it.
void slope9(const IWORD*, const IWORD* ndat, void* mdat1, const double* p, void*, const IWORD* req,
            double* f, double* fp, void*) {
  const double* x = static_cast<const double*>(mdat1);
  for (IWORD i = 0; i < *ndat; ++i) {
    f[i] = p[0] * x[i];
    if (*req == ORVK_REG_REQ_DERIVS) fp[i] = x[i];
  }
}

TEST_P(BnllsqTest, ZeroCoefficientIsAFit) {
  for (double start : {1.0, -1.0, 0.5}) {
    Bnllsq b(1, {1, 2, 3}, {-5, -5, 5}, {1, 1, 1}, {start});
    b.ieng = GetParam();
    b.run(slope9);
    EXPECT_EQ(b.istat, ORVK_REG_CONVERGED) << start;
    EXPECT_NEAR(b.p[0], 0.0, 1e-9) << start;
    EXPECT_NEAR(b.ssq, 75.0, 1e-9) << start;
    EXPECT_LT(b.iter, 10) << start;
  }
}

TEST_P(BnllsqTest, UpperBoundActiveAtTheSolution) {
  const Line d = line_data(true);
  Bnllsq b(2, d.x, d.y, d.r, {0.0, -2.0});
  b.ieng = GetParam();
  b.iods = 2;
  b.ibound = 1;
  b.plow = {-10, -10};
  b.pupp = {10, -1.0};  // the free slope is about -0.8
  b.run(regress_test::line9);
  EXPECT_EQ(b.istat, ORVK_REG_CONVERGED);
  EXPECT_EQ(b.plow[0], -10);  // given bounds are kept
  EXPECT_DOUBLE_EQ(b.p[1], -1.0);
  double sw = 0, swr = 0;
  for (size_t i = 0; i < d.x.size(); ++i) {
    const double w = 1 / (d.r[i] * d.r[i]);
    sw += w;
    swr += w * (d.y[i] + 1.0 * d.x[i]);
  }
  EXPECT_NEAR(b.p[0], swr / sw, 1e-7);
  // The parameter at its bound has a zero row in the statistics.
  EXPECT_EQ(b.cpack[1], 0.0);
  EXPECT_EQ(b.cpack[2], 0.0);
}

// Starts outside the bounds, or far inside a wide bound: the fit ends
// converged on the bound nearest the free optimum, never outside the box.
// Crossed bounds hold the parameter on its upper bound, as a fixed one.
TEST_P(BnllsqTest, StartOutsideOrFarFromAnActiveBound) {
  const Line d = line_data(true);  // free slope about -0.8
  struct Case {
    double p0, lo, up, expect;
  } cases[] = {
      {-0.8, -10.0, -1.0, -1.0},   // start above the upper bound
      {-0.8, -0.5, 10.0, -0.5},    // start below the lower bound
      {-0.8, -0.9, -0.9, -0.9},    // fixed parameter, start off its value
      {-2e29, -1e30, -1.0, -1.0},  // start far inside, upper bound active
      {2e29, -0.5, 1e30, -0.5},    // start far inside, lower bound active
      {-0.8, -0.5, -1.0, -1.0},    // crossed bounds, start between them
      {-3.0, 2.0, -1.0, -1.0},     // crossed bounds, start below both
  };
  for (const Case& c : cases)
    for (IWORD ndrv : {0, 1}) {
      Bnllsq b(2, d.x, d.y, d.r, {2.0, c.p0});
      b.ieng = GetParam();
      b.ndrv = ndrv;
      b.iods = 2;
      b.ibound = 1;
      b.plow = {-10, c.lo};
      b.pupp = {10, c.up};
      b.run(regress_test::line9);
      EXPECT_EQ(b.istat, ORVK_REG_CONVERGED) << c.p0 << " " << ndrv;
      EXPECT_EQ(b.p[1], c.expect) << c.p0 << " " << ndrv;
      double sw = 0, swr = 0;
      for (size_t i = 0; i < d.x.size(); ++i) {
        const double w = 1 / (d.r[i] * d.r[i]);
        sw += w;
        swr += w * (d.y[i] - c.expect * d.x[i]);
      }
      EXPECT_NEAR(b.p[0], swr / sw, 1e-7) << c.p0 << " " << ndrv;
    }
  // One parameter y = p far from its active bound: P - (P - PUPP) rounds.
  for (IWORD ndrv : {0, 1}) {
    Bnllsq b(1, {0, 0, 0}, {1, 2, 3}, {1, 1, 1}, {-2e29});
    b.ieng = GetParam();
    b.ndrv = ndrv;
    b.iods = 2;
    b.ibound = 1;
    b.plow = {-1e30};
    b.pupp = {-0.5};
    b.run(constant9);
    EXPECT_EQ(b.istat, ORVK_REG_CONVERGED) << ndrv;
    EXPECT_EQ(b.p[0], -0.5) << ndrv;
  }
}

// Quadratics y = p1 + p2 x + p3 x^2 with p1 started near -2e29 below an
// upper bound of order 1 that the fit reaches: a step to the bound from
// there rounds past it, and no fit may end outside its bounds.
void quadratic9(const IWORD*, const IWORD* ndat, void* mdat1, const double* p, void*,
                const IWORD* req, double* f, double* fp, void*) {
  const double* x = static_cast<const double*>(mdat1);
  for (IWORD i = 0; i < *ndat; ++i) {
    f[i] = p[0] + p[1] * x[i] + p[2] * x[i] * x[i];
    if (*req == ORVK_REG_REQ_DERIVS) {
      fp[3 * i] = 1;
      fp[3 * i + 1] = x[i];
      fp[3 * i + 2] = x[i] * x[i];
    }
  }
}

TEST_P(BnllsqTest, FarStartsNeverEndOutsideTheBounds) {
  std::mt19937 gen(5);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int t = 0; t < 200; ++t) {
    orvk_host_reset();
    Vec x(8), y(8);
    for (int i = 0; i < 8; ++i) {
      x[i] = 0.3 * i;
      y[i] = 3 * u(gen);
    }
    const double up = -0.1 - std::fabs(u(gen));
    Bnllsq b(3, x, y, Vec(8, 1.0), {-2e29 * (1 + 0.5 * u(gen)), u(gen), u(gen)});
    b.ieng = GetParam();
    b.ndrv = t % 2;
    b.iods = 2;
    b.ibound = 1;
    b.plow = {-1e30, -10, -10};
    b.pupp = {up, 10, 10};
    b.run(quadratic9);
    for (int j = 0; j < 3; ++j) {
      EXPECT_GE(b.p[j], b.plow[j]) << t << " p" << j + 1 << " status " << b.istat;
      EXPECT_LE(b.p[j], b.pupp[j]) << t << " p" << j + 1 << " status " << b.istat;
    }
  }
}

TEST_P(BnllsqTest, WorkLengthLine) {
  const Line d = line_data(false);
  Bnllsq b(2, Vec(d.x.begin(), d.x.begin() + 5), Vec(d.y.begin(), d.y.begin() + 5),
           Vec(d.r.begin(), d.r.begin() + 5), {0.0, 0.0});
  b.ieng = GetParam();
  orvika_test::UnitCapture cap(6);
  b.iprint = 3;
  b.run(regress_test::line9);
  for (const std::string& l : cap.lines()) EXPECT_EQ(l.find("MINIMUM WORK"), std::string::npos);
  cap.clear();
  b.iprint = 4;
  b.p = {0.0, 0.0};
  b.iter = 50;
  b.run(regress_test::line9);
  ASSERT_FALSE(cap.lines().empty());
  EXPECT_EQ(cap.lines()[0], GetParam() == 1 ? " MINIMUM WORK VECTOR LENGTHS,REAL,INTEGER     67    12"
                                            : " MINIMUM WORK VECTOR LENGTHS,REAL,INTEGER     89    12");
}

// Counts that cannot make a fit are refused before any work, with the code
// and one line on the report unit, and nothing else at print level 0:
// negative counts, no data point at all, and fewer data points than free
// parameters (NDAT = 2 for the three parameters of the Antoine equation,
// which no iteration limit could make a fit).  A parameter fixed by equal bounds is not free: the
// same two points then fit the other two.
TEST_P(BnllsqTest, CountsThatCannotMakeAFitAreRefused) {
  struct Case {
    IWORD npar, ndat, ibound;
    bool fix_third;
    IWORD istat;
    const char* line;
  } cases[] = {
      {-1, 3, 0, false, -1, " *** BNLLSQ: NEGATIVE COUNT, NPAR =    -1  NDAT =     3 - NOTHING DONE ***"},
      {3, -4, 0, false, -1, " *** BNLLSQ: NEGATIVE COUNT, NPAR =     3  NDAT =    -4 - NOTHING DONE ***"},
      {3, 2, 0, false, -2,
       " *** BNLLSQ: FEWER DATA POINTS THAN FREE PARAMETERS, NDAT =     2  FREE =     3 - NOTHING DONE ***"},
      {3, 2, 1, false, -2,
       " *** BNLLSQ: FEWER DATA POINTS THAN FREE PARAMETERS, NDAT =     2  FREE =     3 - NOTHING DONE ***"},
      {3, 2, 1, true, 0, nullptr},
      // Nothing to fit at all: no model call, no success.
      {0, 0, 0, false, -1, " *** BNLLSQ: NO DATA POINTS, NPAR =     0  NDAT =     0 - NOTHING DONE ***"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("NPAR " + std::to_string(c.npar) + " NDAT " + std::to_string(c.ndat) +
                 (c.fix_third ? " C fixed" : ""));
    // ln P = A - B/(T + C) through two exact points, C = -40 when fixed.
    const Vec t = {300, 350}, p0 = {10, 2000, -40};
    Vec y;
    for (double v : t) y.push_back(regress_test::antoine(p0.data(), v));
    Bnllsq b(3, t, y, {0.01, 0.01}, {9.0, 1800.0, -40.0});
    b.ieng = GetParam();
    b.npar = c.npar;
    b.ndat = c.ndat;
    b.ibound = c.ibound;
    b.plow = {-1e6, -1e6, c.fix_third ? -40.0 : -1e6};
    b.pupp = {1e6, 1e6, c.fix_third ? -40.0 : 1e6};
    orvika_test::UnitCapture cap(6);
    b.run(regress_test::antoine9);
    EXPECT_EQ(b.istat, c.istat);
    EXPECT_EQ(b.iflag1, 1);
    if (c.line) {
      EXPECT_EQ(b.ncall, 0);
      EXPECT_EQ(b.iter, 0);
      ASSERT_EQ(cap.lines().size(), 1u) << cap.text();
      EXPECT_EQ(cap.lines()[0], c.line);
      EXPECT_EQ(b.p[0], 9.0);
    } else {
      EXPECT_GT(b.ncall, 0);
      EXPECT_NEAR(b.p[0], 10, 1e-6);
      EXPECT_NEAR(b.p[1], 2000, 1e-3);
    }
  }
}

// Other arguments that no engine can use are refused before any work in the
// same way, one row each: a negative iteration limit, a tolerance or a bound
// that is not a number, and a difference step of 0 or NaN where the run
// takes differences (NDRV 1, or the derivative check at print level 4 of
// ORVK_LUEBRN and 3 of ORVK_LUEBRI).  The last rows are the same values
// where they are harmless: ITER 0 (the statistics at the start), TOL -1 (no
// relative decrease asked for) and SSND 0 with analytic derivatives.
TEST_P(BnllsqTest, ArgumentsNoEngineCanUseAreRefused) {
  const double nan = std::nan("");
  const bool luebri = GetParam() == 1;
  const char* const kNotNumber = " IS NOT A NUMBER - NOTHING DONE ***";
  const std::string ssnd_line =
      " *** BNLLSQ: DIFFERENCE STEP SSND IS ZERO OR NOT A NUMBER - NOTHING DONE ***";
  struct Case {
    const char* what;
    IWORD iter, ndrv, iprint;
    double tol, ssnd, plow2, pupp1;
    std::string line;  // empty: the run goes ahead
  } cases[] = {
      {"ITER -1", -1, 0, 0, 1e-10, 1e-6, -10, 10,
       " *** BNLLSQ: NEGATIVE ITERATION LIMIT, ITER =    -1 - NOTHING DONE ***"},
      {"TOL NaN", 50, 0, 0, nan, 1e-6, -10, 10,
       " *** BNLLSQ: TOLERANCE TOL IS NOT A NUMBER - NOTHING DONE ***"},
      {"PLOW(2) NaN", 50, 0, 0, 1e-10, 1e-6, nan, 10,
       std::string(" *** BNLLSQ: BOUND OF PARAMETER     2") + kNotNumber},
      {"PUPP(1) NaN", 50, 0, 0, 1e-10, 1e-6, -10, nan,
       std::string(" *** BNLLSQ: BOUND OF PARAMETER     1") + kNotNumber},
      {"SSND 0, NDRV 1", 50, 1, 0, 1e-10, 0, -10, 10, ssnd_line},
      {"SSND NaN, NDRV 1", 50, 1, 0, 1e-10, nan, -10, 10, ssnd_line},
      {"SSND 0, derivative check", 50, 0, luebri ? 3 : 4, 1e-10, 0, -10, 10, ssnd_line},
      {"ITER 0", 0, 0, 0, 1e-10, 1e-6, -10, 10, ""},
      {"TOL -1", 50, 0, 0, -1, 1e-6, -10, 10, ""},
      {"SSND 0, analytic", 50, 0, 0, 1e-10, 0, -10, 10, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // y = 1 + 2 x with small residuals.
    Bnllsq b(2, {1, 2, 3, 4}, {3.01, 4.98, 7.02, 8.99}, {1, 1, 1, 1}, {0.25, 0.5});
    b.ieng = GetParam();
    b.iter = c.iter;
    b.ndrv = c.ndrv;
    b.iprint = c.iprint;
    b.tol = c.tol;
    b.ssnd = c.ssnd;
    b.ibound = 1;
    b.plow = {-10, c.plow2};
    b.pupp = {c.pupp1, 10};
    orvika_test::UnitCapture cap(6);
    b.run(regress_test::line9);
    EXPECT_EQ(b.iflag1, 1);
    if (!c.line.empty()) {
      EXPECT_EQ(b.istat, ORVK_REG_BAD_COUNTS);
      EXPECT_EQ(b.ncall, 0);
      EXPECT_EQ(b.iter, 0);
      EXPECT_EQ(b.p[0], 0.25);
      EXPECT_EQ(b.p[1], 0.5);
      ASSERT_EQ(cap.lines().size(), 1u) << cap.text();
      EXPECT_EQ(cap.lines()[0], c.line);
    } else if (c.iter == 0) {
      EXPECT_EQ(b.istat, ORVK_REG_MAX_ITERATIONS);
      EXPECT_EQ(b.p[0], 0.25);
    } else {
      // The least-squares line through the four points: about the means
      // x = 2.5, y = 6, slope Sxy/Sxx = 9.99/5 = 1.998, intercept
      // 6 - 2.5 1.998 = 1.005.
      EXPECT_EQ(b.istat, ORVK_REG_CONVERGED);
      EXPECT_NEAR(b.p[0], 1.005, 1e-8);
      EXPECT_NEAR(b.p[1], 1.998, 1e-8);
    }
  }
}

// A bound that is not a number bounds nothing: the run is refused before
// any work, and P keeps the caller's values.
TEST_P(BnllsqTest, BoundsThatAreNotNumbersAreRefused) {
  const double nan = std::nan("");
  struct Case {
    double lo1, up1, lo2, up2;
  } cases[] = {{nan, 10, -10, 10}, {-10, nan, -10, 10}, {-10, 10, -10, nan}, {nan, nan, nan, nan}};
  for (const Case& c : cases)
    for (IWORD ndrv : {0, 1}) {
      Bnllsq b(2, {1, 2, 3}, {1, 2, 3}, {1, 1, 1}, {0.25, 0.5});
      b.ieng = GetParam();
      b.ndrv = ndrv;
      b.ibound = 1;
      b.plow = {c.lo1, c.lo2};
      b.pupp = {c.up1, c.up2};
      b.run(regress_test::line9);
      EXPECT_EQ(b.istat, ORVK_REG_BAD_COUNTS) << ndrv;
      EXPECT_EQ(b.ncall, 0) << ndrv;
      EXPECT_EQ(b.p[0], 0.25) << ndrv;
      EXPECT_EQ(b.p[1], 0.5) << ndrv;
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, BnllsqTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& i) {
                           return i.param == 1 ? std::string("Luebri") : std::string("Luebrn");
                         });

}  // namespace
