// Guards of the regression routines: models that write their derivative
// arrays on every request, tolerances below what can be reached, a model
// with a wall, step factors and standard deviations at the edge of their
// range, statistics at every print level, the end of ORVK_YSOLVE at its
// lambda limit, fits that cannot move, and the covariance of strongly
// correlated parameters and of parameters of very different scales.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>

#include "orvika/host_stub.h"
#include "regress/engine_test_util.hpp"
#include "regress/nist_util.hpp"
#include "regress/regress_test_util.hpp"
#include "support/capture.hpp"

namespace {

using regress_test::Bnllsq;
using regress_test::constant9;
using regress_test::Engine;
using regress_test::Line;
using regress_test::line_data;
using regress_test::Vec;

class FitGuard : public regress_test::SteppedHost<> {};

// Straight line that writes its derivatives whatever the request.
void line9_always(const IWORD* npar, const IWORD* ndat, void* mdat1, const double* p, void*,
                  const IWORD*, double* f, double* fp, void*) {
  const double* x = static_cast<const double*>(mdat1);
  for (IWORD i = 0; i < *ndat; ++i) {
    f[i] = p[0] + p[1] * x[i];
    fp[0 + i * *npar] = 1;
    fp[1 + i * *npar] = x[i];
  }
}
void line16_always(const double* z, const double*, void*, const double* p, const IWORD* ndat,
                   const IWORD* nmmax, const IWORD*, void*, const IWORD*, const IWORD* ncmax,
                   const IWORD*, const IWORD*, double* f, double* fz, double* fp, void*) {
  for (IWORD i = 0; i < *ndat; ++i) {
    const double x = z[i * *nmmax], y = z[1 + i * *nmmax];
    f[i * *ncmax] = y - p[0] - p[1] * x;
    fz[0 + i * 2] = -p[1];
    fz[1 + i * 2] = 1;
    fp[0 + i * 2] = -1;
    fp[1 + i * 2] = -x;
  }
}

TEST_F(FitGuard, ModelWritingDerivativesOnEveryRequestGetsFullScratch) {
  // Work arrays of the exact minimum lengths: a short scratch would be
  // written past (a crash, or a fault under the address sanitizer); full
  // scratch leaves the fit exactly as with a model that keeps the rules.
  const Line d = line_data(true);
  for (IWORD ieng : {0, 1})
    for (IWORD ndrv : {0, 1}) {
      SCOPED_TRACE("engine " + std::to_string(ieng) + " ndrv " + std::to_string(ndrv));
      Bnllsq good(2, d.x, d.y, d.r, {0.0, 0.0}), bad = good;
      for (Bnllsq* b : {&good, &bad}) {
        b->ieng = ieng;
        b->ndrv = ndrv;
        b->iods = 1;
      }
      good.run(regress_test::line9);
      bad.run(line9_always);
      EXPECT_EQ(bad.istat, ORVK_REG_CONVERGED);
      EXPECT_EQ(bad.p, good.p);
      EXPECT_EQ(bad.ssq, good.ssq);
      EXPECT_EQ(bad.cpack, good.cpack);
    }
  // Sixteen-argument form (errors in both variables, Britt-Luecke steps):
  // the model's extra writes stay inside arrays of full size.
  const regress_test::Eiv eiv;
  for (int eng : {0, 1}) {
    SCOPED_TRACE("sixteen-argument engine " + std::to_string(eng));
    Engine e = eiv.engine();
    e.ndrv = 1;
    e.kdem = 1;
    auto model = reinterpret_cast<ORVK_MODELFN>(line16_always);
    if (eng == 0)
      e.luebrn(model);
    else
      e.luebri(model);
    EXPECT_GE(e.istat, ORVK_REG_CONVERGED);
    EXPECT_TRUE(std::isfinite(e.p[0]) && std::isfinite(e.p[1]));
  }
}

// Three decaying exponentials on 24 points, the data rounded to 1e-4 (a
// Lanczos-type fit: strongly correlated, small nonzero residuals).
struct Expo {
  Vec x, y, r;
  Expo() {
    for (int i = 0; i < 24; ++i) {
      const double t = 0.05 * i;
      x.push_back(t);
      const double v =
          0.0951 * std::exp(-t) + 0.8607 * std::exp(-3 * t) + 1.5576 * std::exp(-5 * t);
      y.push_back(std::round(v * 1e4) / 1e4);
      r.push_back(1.0);
    }
  }
};
long g_calls = 0;
constexpr long kCallLimit = 200000;
void expo9(const IWORD* npar, const IWORD* ndat, void* mdat1, const double* p, void*,
           const IWORD* req, double* f, double* fp, void*) {
  if (++g_calls > kCallLimit) throw std::runtime_error("the fit does not end");
  const double* x = static_cast<const double*>(mdat1);
  for (IWORD i = 0; i < *ndat; ++i) {
    f[i] = 0;
    for (int k = 0; k < 3; ++k) {
      const double e = std::exp(-p[2 * k + 1] * x[i]);
      f[i] += p[2 * k] * e;
      if (*req == ORVK_REG_REQ_DERIVS) {
        fp[2 * k + i * *npar] = e;
        fp[2 * k + 1 + i * *npar] = -p[2 * k] * x[i] * e;
      }
    }
  }
}

TEST_F(FitGuard, ToleranceBelowReachEndsWithinTheIterationLimit) {
  const Expo d;
  // The minimum, from a fit to 1e-10.
  Bnllsq ref(6, d.x, d.y, d.r, {0.1, 1.0, 0.9, 3.0, 1.5, 5.0});
  ref.ieng = 0;
  ref.run(expo9);
  ASSERT_EQ(ref.istat, ORVK_REG_CONVERGED);
  const Vec cert = ref.p;
  for (double tol : {1e-12, 1e-15, 0.0})
    for (IWORD ndrv : {0, 1})
      for (IWORD ieng : {0, 1}) {
        SCOPED_TRACE("tol " + std::to_string(tol) + " ndrv " + std::to_string(ndrv) + " engine " +
                     std::to_string(ieng));
        orvika_test::UnitCapture cap(6);  // unconverged ends print their report
        Bnllsq b(6, d.x, d.y, d.r, {0.5, 0.7, 3.6, 4.2, 4.0, 6.3});
        b.ieng = ieng;
        b.ndrv = ndrv;
        b.iods = 1;
        b.tol = tol;
        b.iter = 500;
        g_calls = 0;
        EXPECT_NO_THROW(b.run(expo9));
        EXPECT_LE(b.iter, 500);
        if (b.istat == ORVK_REG_CONVERGED) {
          for (int j = 0; j < 6; ++j) EXPECT_NEAR(b.p[j], cert[j], 1e-5 * std::fabs(cert[j]));
        }
      }
}

// Straight line with a wall: beyond slope 1 every value jumps to 1e6.
void wall9(const IWORD* npar, const IWORD* ndat, void* mdat1, const double* p, void*,
           const IWORD* req, double* f, double* fp, void*) {
  const double* x = static_cast<const double*>(mdat1);
  for (IWORD i = 0; i < *ndat; ++i) {
    f[i] = p[1] <= 1.0 ? p[0] + p[1] * x[i] : 1e6;
    if (*req == ORVK_REG_REQ_DERIVS) {
      fp[0 + i * *npar] = 1;
      fp[1 + i * *npar] = x[i];
    }
  }
}

double weighted_ssq(const Bnllsq& b, ORVK_MODEL9 model) {
  Vec f(b.ndat), fp(b.npar * b.ndat);
  IWORD np = b.npar, nd = b.ndat, req = 1;
  model(&np, &nd, const_cast<double*>(b.x.data()), b.p.data(), nullptr, &req, f.data(),
        fp.data(), nullptr);
  double s = 0;
  for (IWORD i = 0; i < nd; ++i) s += std::pow((f[i] - b.zm[i]) / b.r[i], 2);
  return s;
}

TEST_F(FitGuard, FitEndsAtAnAcceptedPointBeforeAWall) {
  // The data want slope 3; the model has a wall at slope 1.
  Line d;
  for (int i = 0; i < 8; ++i) {
    d.x.push_back(i);
    d.y.push_back(2 + 3 * i + (i % 2 ? 0.1 : -0.1));
    d.r.push_back(0.5);
  }
  for (IWORD ieng : {0, 1}) {
    SCOPED_TRACE("engine " + std::to_string(ieng));
    orvika_test::UnitCapture cap(6);
    Bnllsq b(2, d.x, d.y, d.r, {0.0, 0.0});
    b.ieng = ieng;
    b.iods = 1;
    b.run(wall9);
    EXPECT_LE(b.p[1], 1.0);
    // SSQ belongs to the point returned.
    EXPECT_NEAR(b.ssq, weighted_ssq(b, wall9), 1e-9 * b.ssq);
    EXPECT_LT(b.ssq, 1e6);
  }
}

TEST_F(FitGuard, StepFactorOutsideTheUnitIntervalTakesTheFullStep) {
  const Line d = line_data(true);
  Bnllsq ref(2, d.x, d.y, d.r, {0.0, 0.0});
  ref.ieng = 1;
  ref.iods = 1;
  ref.stpsiz = 1.0;
  ref.run(regress_test::line9);
  ASSERT_EQ(ref.istat, ORVK_REG_CONVERGED);
  for (double s : {0.0, -1.0, std::nan(""), 2.5}) {
    SCOPED_TRACE("STPSIZ " + std::to_string(s));
    Bnllsq b(2, d.x, d.y, d.r, {0.0, 0.0});
    b.ieng = 1;
    b.iods = 1;
    b.stpsiz = s;
    b.run(regress_test::line9);
    EXPECT_EQ(b.istat, ORVK_REG_CONVERGED);
    EXPECT_EQ(b.p, ref.p);
    EXPECT_EQ(b.ncall, ref.ncall);
  }
}

TEST_F(FitGuard, PointWithZeroStandardDeviationIsFittedExactly) {
  // The line passes through the exact point 3 and fits the others by
  // weighted least squares: slope from the points' offsets against it.
  Line d = line_data(true);
  const int k = 2;
  d.r[k] = 0;
  double sxy = 0, sxx = 0;
  for (size_t i = 0; i < d.x.size(); ++i) {
    if (static_cast<int>(i) == k) continue;
    const double w = 1 / (d.r[i] * d.r[i]);
    sxy += w * (d.x[i] - d.x[k]) * (d.y[i] - d.y[k]);
    sxx += w * (d.x[i] - d.x[k]) * (d.x[i] - d.x[k]);
  }
  const double b1 = sxy / sxx, b0 = d.y[k] - b1 * d.x[k];
  // IODS 0: the alternative engine without its line search.
  for (IWORD ieng : {0, 1})
    for (IWORD iods : {1, 0}) {
      SCOPED_TRACE("engine " + std::to_string(ieng) + " iods " + std::to_string(iods));
      orvika_test::UnitCapture cap(6);
      Bnllsq b(2, d.x, d.y, d.r, {0.0, 0.0});
      b.ieng = ieng;
      b.iods = iods;
      b.run(regress_test::line9);
      EXPECT_EQ(b.istat, ORVK_REG_CONVERGED);
      EXPECT_TRUE(std::isfinite(b.ssq)) << b.ssq;
      EXPECT_NEAR(b.p[0], b0, 1e-7);
      EXPECT_NEAR(b.p[1], b1, 1e-7);
      EXPECT_NEAR(b.p[0] + b.p[1] * d.x[k], d.y[k], 1e-7);
    }
}

TEST_F(FitGuard, StatisticsOfTheAlternativeEngineAtEveryPrintLevel) {
  const Line d = line_data(true);
  Bnllsq quiet(2, d.x, d.y, d.r, {0.0, 0.0});
  quiet.ieng = 1;
  quiet.iods = 1;
  quiet.run(regress_test::line9);
  ASSERT_EQ(quiet.istat, ORVK_REG_CONVERGED);
  EXPECT_NEAR(quiet.sigma, std::sqrt(quiet.ssq / 8), 1e-14);
  EXPECT_GT(quiet.cpack[0], 0);
  for (IWORD iprint : {1, 2, 3}) {
    SCOPED_TRACE("IPRINT " + std::to_string(iprint));
    orvika_test::UnitCapture cap(6);
    Bnllsq b(2, d.x, d.y, d.r, {0.0, 0.0});
    b.ieng = 1;
    b.iods = 1;
    b.iprint = iprint;
    b.run(regress_test::line9);
    EXPECT_EQ(b.sigma, quiet.sigma);
    EXPECT_EQ(b.cpack, quiet.cpack);
  }
}

// ---- ORVK_YSOLVE at its lambda limit --------------------------------------

TEST_F(FitGuard, MarquardtFitAtTheLambdaLimitKeepsTheAcceptedPoint) {
  // y = x against 0: the first step is taken; after it every new point gives
  // values of 1e6, so lambda climbs to its limit.
  IWORD n = 1, m = 1;
  IWORD ictl[26] = {};
  double rctl[16] = {}, stat[6] = {};
  Vec x = {1.0, 0.0}, pmode = {-1.0}, xup = {1e30}, xlow = {-1e30}, ymeas = {0.0}, ycalc(2),
      dydx(1), work(n * m + 2 * n + m), anorm(n * (n + 2)), asys(n * (n + 2));
  int evals = 0;
  auto eval = [&] { ycalc[0] = ++evals <= 2 ? x[0] : 1e6; };
  eval();
  ictl[0] = ORVK_YSOLVE_START;
  for (int guard = 0; guard < 1000; ++guard) {
    ORVK_YSOLVE(&n, &m, ictl, rctl, x.data(), pmode.data(), xup.data(), xlow.data(), ymeas.data(),
                ycalc.data(), dydx.data(), stat, work.data(), anorm.data(), asys.data());
    if (ictl[0] == ORVK_YSOLVE_REQ_COLUMN) dydx[0] = 1;
    else if (ictl[0] == ORVK_YSOLVE_REQ_VALUES || ictl[0] == ORVK_YSOLVE_REQ_VALUES2) eval();
    else if (ictl[0] != ORVK_YSOLVE_REQ_AGAIN) break;
  }
  ASSERT_EQ(ictl[0], ORVK_YSOLVE_DONE);
  EXPECT_EQ(ictl[2], ORVK_YSOLVE_FAILED);
  ASSERT_GT(evals, 3);
  // The accepted point is the first trial, x = 1 - 1/(1 + 0.001).
  const double xa = 1 - 1 / 1.001;
  EXPECT_NEAR(x[1], xa, 1e-15);
  EXPECT_EQ(x[0], x[1]);
  EXPECT_EQ(ycalc[0], ycalc[1]);
  EXPECT_NEAR(stat[0], xa * xa, 1e-20);
}

// ---- a model that fails ------------------------------------------------------

// Straight line whose values (and with them the difference quotients) are
// NaN from call NAN_FROM (counted from 0) on; analytic derivatives stay finite.
long g_failing_calls = 0, g_nan_from = 0;
void failing9(const IWORD* npar, const IWORD* ndat, void* mdat1, const double* p, void*,
              const IWORD* req, double* f, double* fp, void*) {
  const double* x = static_cast<const double*>(mdat1);
  const bool fail = g_failing_calls++ >= g_nan_from;
  for (IWORD i = 0; i < *ndat; ++i) {
    f[i] = fail ? std::nan("") : p[0] + p[1] * x[i];
    if (*req == ORVK_REG_REQ_DERIVS) {
      fp[0 + i * *npar] = 1;
      fp[1 + i * *npar] = x[i];
    }
  }
}

TEST_F(FitGuard, ModelReturningNaNIsNeverAConvergedFit) {
  // The model fails at the start point, in the derivatives, at a trial point
  // or later: a run that reports convergence must return the fit of the
  // working model, with a finite sum of squares.
  const Line d = line_data(true);
  for (IWORD ieng : {0, 1})
    for (IWORD ndrv : {0, 1}) {
      Bnllsq ref(2, d.x, d.y, d.r, {0.0, 0.0});
      ref.ieng = ieng;
      ref.ndrv = ndrv;
      ref.iods = 1;
      ref.run(regress_test::line9);
      ASSERT_EQ(ref.istat, ORVK_REG_CONVERGED);
      for (long from : {0L, 1L, 2L, 3L, 4L, 5L, 6L}) {
        SCOPED_TRACE("engine " + std::to_string(ieng) + " ndrv " + std::to_string(ndrv) +
                     " NaN from call " + std::to_string(from));
        orvika_test::UnitCapture cap(6);  // unconverged ends print their report
        Bnllsq b(2, d.x, d.y, d.r, {0.0, 0.0});
        b.ieng = ieng;
        b.ndrv = ndrv;
        b.iods = 1;
        g_failing_calls = 0;
        g_nan_from = from;
        b.run(failing9);
        if (b.istat != ORVK_REG_CONVERGED) continue;
        EXPECT_TRUE(std::isfinite(b.ssq)) << b.ssq;
        EXPECT_NEAR(b.p[0], ref.p[0], 1e-6);
        EXPECT_NEAR(b.p[1], ref.p[1], 1e-6);
      }
    }
}

// A straight line whose analytic derivative at one point is G_BAD_DERIV
// (infinite, or so large that the normal matrix overflows).
double g_bad_deriv = 0;
void bad_deriv9(const IWORD* npar, const IWORD* ndat, void* mdat1, const double* p, void*,
                const IWORD* req, double* f, double* fp, void*) {
  regress_test::line9(npar, ndat, mdat1, p, nullptr, req, f, fp, nullptr);
  if (*req == ORVK_REG_REQ_DERIVS) fp[2 * *npar] = g_bad_deriv;
}

// Derivatives that give no finite linear model give no step either: the run
// ends unconverged at the point where they were taken (the start here),
// never at a point that a step formed from them reached.
TEST_F(FitGuard, DerivativesThatAreNotFiniteMoveNoParameter) {
  const Line d = line_data(true);
  const double inf = std::numeric_limits<double>::infinity();
  for (double bad : {inf, -inf, 1e300})
    for (IWORD ieng : {0, 1})
      for (IWORD iods : {0, 1}) {
        SCOPED_TRACE("engine " + std::to_string(ieng) + " iods " + std::to_string(iods) +
                     " derivative " + (std::isinf(bad) ? (bad > 0 ? "inf" : "-inf") : "1e300"));
        orvika_test::UnitCapture cap(6);  // unconverged ends print their report
        g_bad_deriv = bad;
        Bnllsq b(2, d.x, d.y, d.r, {0.5, 0.25});
        b.ieng = ieng;
        b.iods = iods;
        b.run(bad_deriv9);
        EXPECT_NE(b.istat, ORVK_REG_CONVERGED);
        EXPECT_EQ(b.p[0], 0.5);
        EXPECT_EQ(b.p[1], 0.25);
      }
}

// Data whose weighted squares overflow (a standard deviation so small that
// its weight is infinite, or measurements near the top of the range) give
// the default engine an infinite objective everywhere: no trial improves on
// the start, and the run ends unconverged there, never at a rejected trial
// that the bounded step sent to the bounds.
TEST_F(FitGuard, DefaultEngineKeepsNoTrialWhoseObjectiveIsNotFinite) {
  struct Case {
    const char* what;
    double r3, scale;
  } cases[] = {{"weight overflows", 1e-160, 1.0}, {"data overflow", 0.1, 1e300}};
  for (const Case& c : cases)
    for (IWORD ndrv : {0, 1}) {
      SCOPED_TRACE(std::string(c.what) + ", ndrv " + std::to_string(ndrv));
      orvika_test::UnitCapture cap(6);  // unconverged ends print their report
      Line d = line_data(true);
      for (double& y : d.y) y *= c.scale;
      d.r[2] = c.r3;
      Bnllsq b(2, d.x, d.y, d.r, {0.5, 0.25});
      b.ndrv = ndrv;
      b.run(regress_test::line9);
      EXPECT_NE(b.istat, ORVK_REG_CONVERGED);
      EXPECT_EQ(b.p[0], 0.5);
      EXPECT_EQ(b.p[1], 0.25);
    }
}

// y = ln(p1) x + p2: the model fails (NaN) wherever p1 < 0.  From starts
// whose first full step crosses p1 = 0 each engine must shorten its steps
// and reach the fit that a start near it gives: the default engine by a
// shorter trial where the trial failed (not by the same trial again, ten
// times), the alternative one by keeping the best point of its search when
// the vertex of the parabola fails.
void log9(const IWORD* npar, const IWORD* ndat, void* mdat1, const double* p, void*,
          const IWORD* req, double* f, double* fp, void*) {
  const double* x = static_cast<const double*>(mdat1);
  for (IWORD i = 0; i < *ndat; ++i) {
    f[i] = std::log(p[0]) * x[i] + p[1];
    if (*req == ORVK_REG_REQ_DERIVS) {
      fp[0 + i * *npar] = x[i] / p[0];
      fp[1 + i * *npar] = 1;
    }
  }
}

TEST_F(FitGuard, StepsIntoARegionWhereTheModelFailsAreShortened) {
  const Line d = line_data(true);
  const Vec ref = regress_test::gauss_newton(log9, 2, d.x, d.y, d.r, {0.5, 2.0});
  ASSERT_GT(ref[0], 0);
  for (IWORD ieng : {0, 1})
    for (IWORD ndrv : {0, 1})
      for (double p1 : {4.0, 20.0, 100.0}) {
        SCOPED_TRACE("engine " + std::to_string(ieng) + " ndrv " + std::to_string(ndrv) +
                     " start " + std::to_string(p1));
        orvika_test::UnitCapture cap(6);  // unconverged ends print their report
        Bnllsq b(2, d.x, d.y, d.r, {p1, 0.0});
        b.ieng = ieng;
        b.ndrv = ndrv;
        b.iods = 1;
        b.run(log9);
        EXPECT_EQ(b.istat, ORVK_REG_CONVERGED);
        EXPECT_TRUE(std::isfinite(b.ssq)) << b.ssq;
        EXPECT_NEAR(b.p[0], ref[0], 1e-6 * ref[0]);
        EXPECT_NEAR(b.p[1], ref[1], 1e-6);
      }
}

// ---- fits that cannot move ---------------------------------------------------

// A line whose values are right only at the start (0, 0): any other point
// gives 1e3 everywhere, so no step lowers the sum of squares.
void stuck9(const IWORD* npar, const IWORD* ndat, void* mdat1, const double* p, void*,
            const IWORD* req, double* f, double* fp, void*) {
  const double* x = static_cast<const double*>(mdat1);
  const bool start = p[0] == 0 && p[1] == 0;
  for (IWORD i = 0; i < *ndat; ++i) {
    f[i] = start ? 0.0 : 1e3;
    if (*req == ORVK_REG_REQ_DERIVS) {
      fp[0 + i * *npar] = 1;
      fp[1 + i * *npar] = x[i];
    }
  }
}

TEST_F(FitGuard, FitThatCannotMoveIsNotConverged) {
  const Line d = line_data(true);
  for (IWORD ieng : {0, 1})
    for (IWORD iods : {1, 2}) {
      SCOPED_TRACE("engine " + std::to_string(ieng) + " IODS " + std::to_string(iods));
      orvika_test::UnitCapture cap(6);
      Bnllsq b(2, d.x, d.y, d.r, {0.0, 0.0});
      b.ieng = ieng;
      b.iods = iods;
      b.run(stuck9);
      EXPECT_NE(b.istat, ORVK_REG_CONVERGED);
      EXPECT_EQ(b.p, Vec({0.0, 0.0}));
    }
}

// y = p1 x / (p2 + x) against data on a straight line through the origin:
// the sum of squares falls all the way to p1, p2 -> infinity along p1/p2 =
// slope, a limit of the model, not a fit.  The alternative engine ends
// unconverged as soon as the parameters have grown 1e4 times beyond their
// start (p2 > 1e4 (1 + 0.01)), not at its iteration limit, and keeps a point
// on the valley.
void saturating9(const IWORD* npar, const IWORD* ndat, void* mdat1, const double* p, void*,
                 const IWORD* req, double* f, double* fp, void*) {
  const double* x = static_cast<const double*>(mdat1);
  for (IWORD i = 0; i < *ndat; ++i) {
    const double d = p[1] + x[i];
    f[i] = p[0] * x[i] / d;
    if (*req == ORVK_REG_REQ_DERIVS) {
      fp[0 + i * *npar] = x[i] / d;
      fp[1 + i * *npar] = -p[0] * x[i] / (d * d);
    }
  }
}

TEST_F(FitGuard, AlternativeEngineEndsWhenParametersRunOff) {
  Vec x, y, r;
  const double noise[10] = {0.02, -0.01, 0.015, -0.02, 0.01, 0.005, -0.015, 0.01, -0.005, 0.01};
  for (int i = 0; i < 10; ++i) {
    x.push_back(1.0 + i);
    y.push_back(0.5 * (1.0 + i) + noise[i]);
    r.push_back(0.1);
  }
  orvika_test::UnitCapture cap(6);
  Bnllsq b(2, x, y, r, {1.0, 1.0});
  b.ieng = 1;
  b.iods = 1;
  b.iter = 500;
  b.run(saturating9);
  EXPECT_EQ(b.istat, ORVK_REG_MAX_ITERATIONS);
  EXPECT_LT(b.iter, 50);
  // It stops soon after the crossing, not where the tests of convergence
  // would have caught it (p2 about 1e35).
  EXPECT_GT(std::max(std::fabs(b.p[0]), std::fabs(b.p[1])), 1e4 * 1.01);
  EXPECT_LT(std::max(std::fabs(b.p[0]), std::fabs(b.p[1])), 1e6);
  EXPECT_NEAR(b.p[0] / b.p[1], 0.5, 0.05);
}

// Eckerle4 with point 35 weighted as exact, from NIST's first start: the
// default engine stops unconverged after four iterations (every parameter
// without a determined effect; lmder from the same start stays as far
// from the data).  Its report must give the iterations it made, as its
// last iteration line does, not the limit of 500 it was given.  (Nelson
// with point 43 exact stopped so too, where b3 had lost its effect; it no
// longer steps into that region.)
TEST_F(FitGuard, EarlyUnconvergedEndReportsTheIterationsMade) {
  nist::Problem pr;
  ASSERT_TRUE(nist::load(nist::data_dir(), "Eckerle4", pr));
  orvika_test::UnitCapture cap(6);
  const nist::Fit f = nist::fit_bnllsq(pr, 0, 0, 1e-10, 500, 0, nist::model9, {34, 0.0, 1.0});
  ASSERT_EQ(f.status, ORVK_REG_MAX_ITERATIONS);
  std::string last_iter, outcome;
  for (const std::string& l : cap.lines()) {
    if (l.rfind("       ITER", 0) == 0) last_iter = l.substr(11, 4);
    if (l.find("*** PXR DID NOT CONVERGE IN") != std::string::npos) outcome = l;
  }
  ASSERT_FALSE(last_iter.empty()) << cap.text();
  EXPECT_LT(std::stoi(last_iter), 500);
  EXPECT_EQ(outcome, "     *** PXR DID NOT CONVERGE IN " + last_iter + " ITERATIONS ***")
      << cap.text();
}

// ---- fits far from their start ------------------------------------------------

// ORVK_YSOLVE on y = p1 (N = 1) or y = p1 + p2 t (N = 2) from X0, with the
// caller's columns (PMODE -1) or differences (PMODE 1); returns the status
// and leaves the accepted point in X and its sum of squares in S.
IWORD ysolve_line(IWORD n, const Vec& t, const Vec& y, const Vec& x0, double pmode, Vec& x,
                  double& s) {
  IWORD m = static_cast<IWORD>(y.size());
  IWORD ictl[26] = {};
  double rctl[16] = {}, stat[6] = {};
  Vec xx(2 * n), pm(n, pmode), xup(n, 1e30), xlow(n, -1e30), yc(2 * m), dydx(m),
      work(n * m + 2 * n + m), anorm(n * (n + 2)), asys(n * (n + 2));
  std::copy(x0.begin(), x0.end(), xx.begin());
  auto eval = [&] {
    for (IWORD i = 0; i < m; ++i) yc[i] = n == 1 ? xx[0] : xx[0] + xx[1] * t[i];
  };
  eval();
  ictl[0] = ORVK_YSOLVE_START;
  for (int guard = 0; guard < 10000; ++guard) {
    ORVK_YSOLVE(&n, &m, ictl, rctl, xx.data(), pm.data(), xup.data(), xlow.data(), y.data(),
                yc.data(), dydx.data(), stat, work.data(), anorm.data(), asys.data());
    if (ictl[0] == ORVK_YSOLVE_REQ_COLUMN)
      for (IWORD i = 0; i < m; ++i) dydx[i] = ictl[3] == 1 ? 1.0 : t[i];
    else if (ictl[0] == ORVK_YSOLVE_REQ_VALUES || ictl[0] == ORVK_YSOLVE_REQ_VALUES2)
      eval();
    else if (ictl[0] != ORVK_YSOLVE_REQ_AGAIN)
      break;
  }
  x.assign(xx.begin() + n, xx.end());
  s = stat[0];
  return ictl[0] == ORVK_YSOLVE_DONE ? ictl[2] : 99;
}

TEST_F(FitGuard, FitsFarFromTheirStartConverge) {
  // Parameters that grow many orders of magnitude beyond their start (a
  // constant of 101 or 20000 started at 0 or 1, an intercept of 500 started
  // at 0) are ordinary fits, not limits of the model at infinity: every
  // routine converges to the least-squares answer (the mean; LAPACK's or
  // the QR solution for the lines), and SSQ belongs to the point returned.
  struct Case {
    const char* what;
    IWORD npar;
    Vec t, y, p0;
  };
  Vec t, up, down;
  for (int i = 0; i < 6; ++i) {
    t.push_back(300 + 20 * i);
    up.push_back(500 + 2 * t.back() + (i % 2 ? 0.3 : -0.3));
    down.push_back(500 - 1.2 * t.back() + (i % 2 ? 0.3 : -0.3));
  }
  const Case cases[] = {{"constant 101 from 0", 1, {0, 0}, {100, 102}, {0.0}},
                        {"constant 20000 from 1", 1, {0, 0}, {19999, 20001}, {1.0}},
                        {"line 500 + 2 T from 0", 2, t, up, {0.0, 0.0}},
                        {"line 500 - 1.2 T from 0", 2, t, down, {0.0, 0.0}}};
  for (const Case& c : cases) {
    const int m = static_cast<int>(c.y.size());
    Vec a(m * c.npar);
    for (int i = 0; i < m; ++i) {
      a[i] = 1;
      if (c.npar == 2) a[m + i] = c.t[i];
    }
    const Vec ref = regress_test::lstsq(m, c.npar, a, c.y);
    double sref = 0;
    for (int i = 0; i < m; ++i) {
      const double v = c.y[i] - ref[0] - (c.npar == 2 ? ref[1] * c.t[i] : 0.0);
      sref += v * v;
    }
    auto expect_fit = [&](const Vec& p, double s) {
      for (int j = 0; j < c.npar; ++j)
        EXPECT_NEAR(p[j], ref[j], 1e-7 * std::max(1.0, std::fabs(ref[j]))) << "parameter " << j + 1;
      EXPECT_NEAR(s, sref, 1e-6 * sref);
    };
    for (double pmode : {-1.0, 1.0}) {
      SCOPED_TRACE(std::string(c.what) + ", ORVK_YSOLVE PMODE " + std::to_string(pmode));
      Vec x;
      double s = 0;
      EXPECT_EQ(ysolve_line(c.npar, c.t, c.y, c.p0, pmode, x, s), ORVK_YSOLVE_CONVERGED);
      expect_fit(x, s);
    }
    for (IWORD ieng : {0, 1})
      for (IWORD ndrv : {0, 1})
        for (IWORD iods : {0, 1}) {
          SCOPED_TRACE(std::string(c.what) + ", engine " + std::to_string(ieng) + " NDRV " +
                       std::to_string(ndrv) + " IODS " + std::to_string(iods));
          orvika_test::UnitCapture cap(6);  // unconverged ends print their report
          Bnllsq b(c.npar, c.t, c.y, Vec(m, 1.0), c.p0);
          b.ieng = ieng;
          b.ndrv = ndrv;
          b.iods = iods;
          b.run(c.npar == 1 ? constant9 : regress_test::line9);
          EXPECT_EQ(b.istat, ORVK_REG_CONVERGED);
          expect_fit(b.p, b.ssq);
        }
  }
}

TEST_F(FitGuard, MarquardtFitAlongAValleyToInfinityIsNoFit) {
  // The valley of y = p1 x/(p2 + x) above, followed by ORVK_YSOLVE with the
  // caller's columns: where its step tests finally hold, the parameters have
  // grown by orders of magnitude along a growth without effect, a limit of
  // the model, which ends failed.
  IWORD n = 2, m = 10;
  IWORD ictl[26] = {};
  double rctl[16] = {}, stat[6] = {};
  Vec x(10), y(10), xx = {1.0, 1.0, 0.0, 0.0}, pmode = {-1.0, -1.0}, xup(2, 1e300),
             xlow(2, -1e300), yc(20), dydx(10), work(n * m + 2 * n + m), anorm(8), asys(8);
  const double noise[10] = {0.02, -0.01, 0.015, -0.02, 0.01, 0.005, -0.015, 0.01, -0.005, 0.01};
  for (int i = 0; i < 10; ++i) {
    x[i] = 1.0 + i;
    y[i] = 0.5 * x[i] + noise[i];
  }
  auto eval = [&] {
    for (int i = 0; i < m; ++i) yc[i] = xx[0] * x[i] / (xx[1] + x[i]);
  };
  eval();
  ictl[0] = ORVK_YSOLVE_START;
  for (int guard = 0; guard < 10000 && ictl[0] != ORVK_YSOLVE_DONE; ++guard) {
    ORVK_YSOLVE(&n, &m, ictl, rctl, xx.data(), pmode.data(), xup.data(), xlow.data(), y.data(),
                yc.data(), dydx.data(), stat, work.data(), anorm.data(), asys.data());
    if (ictl[0] == ORVK_YSOLVE_REQ_COLUMN) {
      for (int i = 0; i < m; ++i) {
        const double d = xx[3] + x[i];
        dydx[i] = ictl[3] == 1 ? x[i] / d : -xx[2] * x[i] / (d * d);
      }
    } else if (ictl[0] == ORVK_YSOLVE_REQ_VALUES || ictl[0] == ORVK_YSOLVE_REQ_VALUES2) {
      eval();
    }
  }
  ASSERT_EQ(ictl[0], ORVK_YSOLVE_DONE);
  EXPECT_EQ(ictl[2], ORVK_YSOLVE_FAILED);
  EXPECT_GT(xx[3], 1e4 * 1.01);
  EXPECT_NEAR(xx[2] / xx[3], 0.5, 0.05);
}

// ---- covariance ----------------------------------------------------------------

// y = p1 + p2 s x + p3 x^2, with the scale S of the second parameter set per
// case (a parameter of huge or tiny effect).
double g_scale = 1;
void quad9(const IWORD* npar, const IWORD* ndat, void* mdat1, const double* p, void*,
           const IWORD* req, double* f, double* fp, void*) {
  const double* x = static_cast<const double*>(mdat1);
  for (IWORD i = 0; i < *ndat; ++i) {
    f[i] = p[0] + p[1] * g_scale * x[i] + p[2] * x[i] * x[i];
    if (*req == ORVK_REG_REQ_DERIVS) {
      fp[0 + i * *npar] = 1;
      fp[1 + i * *npar] = g_scale * x[i];
      fp[2 + i * *npar] = x[i] * x[i];
    }
  }
}

// Standard deviations of a weighted linear fit, (J'WJ)^-1 s^2, from the
// column-scaled normal matrix inverted in long double.
Vec linear_sd(const Vec& x, const Vec& y, const Vec& r, double scale, Vec* pfit) {
  const int m = static_cast<int>(x.size()), n = 3;
  std::vector<long double> a(m * n);
  for (int i = 0; i < m; ++i) {
    a[i] = 1 / static_cast<long double>(r[i]);
    a[i + m] = scale * static_cast<long double>(x[i]) / r[i];
    a[i + 2 * m] = static_cast<long double>(x[i]) * x[i] / r[i];
  }
  long double h[3][6] = {}, g[3] = {}, c[3];
  for (int j = 0; j < n; ++j) {
    for (int l = 0; l < n; ++l)
      for (int i = 0; i < m; ++i) h[j][l] += a[i + j * m] * a[i + l * m];
    for (int i = 0; i < m; ++i) g[j] += a[i + j * m] * (y[i] / static_cast<long double>(r[i]));
  }
  for (int j = 0; j < n; ++j) c[j] = std::sqrt(h[j][j]);
  for (int j = 0; j < n; ++j) {
    for (int l = 0; l < n; ++l) h[j][l] /= c[j] * c[l];
    h[j][n + j] = 1;
  }
  for (int k = 0; k < n; ++k) {
    const long double piv = h[k][k];
    for (int l = 0; l < 2 * n; ++l) h[k][l] /= piv;
    for (int i = 0; i < n; ++i) {
      if (i == k) continue;
      const long double f = h[i][k];
      for (int l = 0; l < 2 * n; ++l) h[i][l] -= f * h[k][l];
    }
  }
  Vec p(n), sd(n);
  for (int j = 0; j < n; ++j) {
    long double s = 0;
    for (int l = 0; l < n; ++l) s += h[j][n + l] / (c[j] * c[l]) * g[l];
    p[j] = static_cast<double>(s);
  }
  long double ssq = 0;
  for (int i = 0; i < m; ++i) {
    const long double v = (y[i] - p[0] - p[1] * scale * x[i] - p[2] * x[i] * x[i]) / r[i];
    ssq += v * v;
  }
  for (int j = 0; j < n; ++j)
    sd[j] = static_cast<double>(std::sqrt(ssq / (m - n) * h[j][n + j]) / c[j]);
  *pfit = p;
  return sd;
}

TEST_F(FitGuard, StandardDeviationsOfCorrelatedAndBadlyScaledParameters) {
  struct Case {
    const char* what;
    double x0, scale;
  };
  // Abscissae far from 0 correlate the three parameters strongly (pivots of
  // the scaled normal matrix near 1e-9); the scale puts the second
  // parameter's diagonal 1e18 above or 1e-24 below the others.
  const Case cases[] = {{"correlated", 30, 1.0},
                        {"huge effect", 1, 1e9},
                        {"tiny effect", 1, 1e-12},
                        {"correlated, tiny effect", 30, 1e-12}};
  for (const Case& c : cases) {
    Line d;
    const double noise[12] = {0.3, -0.2, 0.1, 0.4, -0.5, 0.2, -0.1, 0.3, -0.4, 0.1, 0.2, -0.3};
    for (int i = 0; i < 12; ++i) {
      const double t = c.x0 + 0.1 * i;
      d.x.push_back(t);
      d.y.push_back(1 + 0.5 * t + 0.01 * t * t + 0.01 * noise[i]);
      d.r.push_back(1.0);
    }
    g_scale = c.scale;
    Vec pref;
    const Vec sd = linear_sd(d.x, d.y, d.r, c.scale, &pref);
    for (IWORD ieng : {0, 1}) {
      SCOPED_TRACE(std::string(c.what) + ", engine " + std::to_string(ieng));
      Bnllsq b(3, d.x, d.y, d.r, {pref[0] * 0.9, pref[1] * 1.1, pref[2] * 0.95});
      b.ieng = ieng;
      b.iods = 1;
      b.run(quad9);
      ASSERT_EQ(b.istat, ORVK_REG_CONVERGED);
      for (int j = 0; j < 3; ++j) {
        const double cjj = b.cpack[(j + 1) * (j + 2) / 2 - 1];
        // ORVK_LUEBRN returns the scaled covariance, ORVK_LUEBRI the unscaled.
        const double got = ieng == 1 ? b.sigma * std::sqrt(cjj) : std::sqrt(cjj);
        EXPECT_NEAR(got, sd[j], 1e-4 * sd[j]) << "parameter " << j + 1;
      }
    }
  }
}

// A straight line with a third parameter that does not enter the model.
void line_and_idle9(const IWORD*, const IWORD* ndat, void* mdat1, const double* p, void*,
                    const IWORD* req, double* f, double* fp, void*) {
  const double* x = static_cast<const double*>(mdat1);
  for (IWORD i = 0; i < *ndat; ++i) {
    f[i] = p[0] + p[1] * x[i];
    if (*req == ORVK_REG_REQ_DERIVS) {
      fp[3 * i] = 1;
      fp[3 * i + 1] = x[i];
      fp[3 * i + 2] = 0;
    }
  }
}

// The data do not determine a parameter without effect, inside its bounds:
// the fitted line is right, but both engines end with the warning code 2
// and give its variance and its covariances the undetermined marker (the
// host's RMISVAL, 1e35 here, unscaled), never the zero variance of a
// parameter held at a bound, whatever the derivatives and the print level;
// the default engine reports it.
// Pearson's line with York's weights (York 1966), errors in x and y: the
// errors-in-variables optimum minimises S(b) = sum w_i(b) (y_i - a - b x_i)^2
// with w_i(b) = 1/(1/wy_i + b^2/wx_i) and a the w-weighted intercept
// (York: a = 5.47991, b = -0.480533).  Deming iterations take the weights at
// the current slope and hold them for the step: they stop where the
// weighted line of the weights w(b) has the slope b itself, the fixed point
// of that reweighting, which is not the minimum of S (0.76 % above it here).
// The header says so; Britt-Luecke iterations reach the optimum.  Both
// engines, both derived here independently (golden section on S, and the
// reweighting iterated to its fixed point).
TEST_F(FitGuard, DemingOnlyStopsAtTheFixedPointOfItsReweighting) {
  const double X[10] = {0, 0.9, 1.8, 2.6, 3.3, 4.4, 5.2, 6.1, 6.5, 7.4};
  const double Y[10] = {5.9, 5.4, 4.4, 4.6, 3.5, 3.7, 2.8, 2.8, 2.4, 1.5};
  const double WX[10] = {1000, 1000, 500, 800, 200, 80, 60, 20, 1.8, 1};
  const double WY[10] = {1, 1.8, 4, 8, 20, 20, 70, 70, 100, 500};
  // The weighted line of the weights at slope B: (intercept, slope, S).
  auto weighted = [&](double b) {
    double sw = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int i = 0; i < 10; ++i) {
      const double w = 1 / (1 / WY[i] + b * b / WX[i]);
      sw += w;
      sx += w * X[i];
      sy += w * Y[i];
      sxx += w * X[i] * X[i];
      sxy += w * X[i] * Y[i];
    }
    const double slope = (sw * sxy - sx * sy) / (sw * sxx - sx * sx);
    return Vec{(sy - slope * sx) / sw, slope};
  };
  auto objective = [&](double b, double* a) {
    double sw = 0, sx = 0, sy = 0, s = 0;
    for (int i = 0; i < 10; ++i) {
      const double w = 1 / (1 / WY[i] + b * b / WX[i]);
      sw += w;
      sx += w * X[i];
      sy += w * Y[i];
    }
    *a = (sy - b * sx) / sw;
    for (int i = 0; i < 10; ++i) {
      const double r = Y[i] - *a - b * X[i];
      s += r * r / (1 / WY[i] + b * b / WX[i]);
    }
    return s;
  };
  double lo = -1, hi = 0, a = 0;
  for (int it = 0; it < 200; ++it) {
    const double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
    if (objective(m1, &a) < objective(m2, &a))
      hi = m2;
    else
      lo = m1;
  }
  const double bopt = 0.5 * (lo + hi), sopt = objective(bopt, &a), aopt = a;
  EXPECT_NEAR(aopt, 5.47991, 1e-5);
  EXPECT_NEAR(bopt, -0.480533, 1e-6);
  Vec fixed = weighted(0.0);
  for (int it = 0; it < 200; ++it) fixed = weighted(fixed[1]);
  for (IWORD ieng : {0, 1})
    for (IWORD kdem : {-1, 1}) {
      SCOPED_TRACE("engine " + std::to_string(ieng) + " KDEM " + std::to_string(kdem));
      Engine e(2, 2, 10, 1);
      for (int i = 0; i < 10; ++i) {
        e.zm[2 * i] = X[i];
        e.zm[2 * i + 1] = Y[i];
        e.r[2 * i] = 1 / std::sqrt(WX[i]);
        e.r[2 * i + 1] = 1 / std::sqrt(WY[i]);
      }
      e.z = e.zm;
      e.p = {5.0, -0.5};
      e.kdem = kdem;
      e.iter = 100;
      auto model = reinterpret_cast<ORVK_MODELFN>(regress_test::line16);
      if (ieng == 0)
        e.luebrn(model);
      else
        e.luebri(model);
      ASSERT_EQ(e.istat, ORVK_REG_CONVERGED);
      const Vec& want = kdem < 0 ? fixed : Vec{aopt, bopt};
      EXPECT_NEAR(e.p[0], want[0], 1e-6);
      EXPECT_NEAR(e.p[1], want[1], 1e-7);
      const double s = objective(e.p[1], &a);
      if (kdem < 0) { EXPECT_NEAR(s / sopt - 1, 0.0076, 0.0001); }
    }
}

TEST_F(FitGuard, ParameterWithoutEffectIsUndetermined) {
  const Line d = line_data(true);
  for (IWORD ieng : {0, 1})
    for (IWORD ndrv : {0, 1})
      for (IWORD iprint : {0, 3}) {
        SCOPED_TRACE("engine " + std::to_string(ieng) + " ndrv " + std::to_string(ndrv) +
                     " iprint " + std::to_string(iprint));
        orvika_test::UnitCapture cap(6);
        Bnllsq b(3, d.x, d.y, d.r, {0.0, 0.0, 0.5});
        b.ieng = ieng;
        b.ndrv = ndrv;
        b.iprint = iprint;
        b.run(line_and_idle9);
        ASSERT_EQ(b.istat, ORVK_REG_UNDETERMINED);
        EXPECT_EQ(b.p[2], 0.5);
        EXPECT_EQ(b.cpack[5], 1e35);
        EXPECT_EQ(b.cpack[3], 1e35);
        EXPECT_EQ(b.cpack[4], 1e35);
        // The line's own statistics stand.
        EXPECT_GT(b.cpack[0], 0.0);
        EXPECT_GT(b.cpack[2], 0.0);
        EXPECT_LT(b.cpack[0], 1.0);
        if (ieng == 1) continue;
        const std::string line = "     PARAMETER NO.   3 HAS LITTLE OR NO EFFECT ON DATA FITTING";
        // With difference quotients the verdict reached on forward ones is
        // confirmed by one more iteration on central ones.
        const std::string outcome = std::string("     *** PXR CONVERGED IN    ") +
                                    (ndrv == 0 ? "2" : "3") +
                                    " ITERATIONS, BUT PARAMETERS ARE NOT DETERMINED BY THE "
                                    "DATA ***";
        const auto& got = cap.lines();
        EXPECT_EQ(std::count(got.begin(), got.end(), line), iprint >= 1 ? 1 : 0);
        EXPECT_EQ(std::count(got.begin(), got.end(), outcome), iprint >= 1 ? 1 : 0) << cap.text();
      }
}

// A constant model y = 2 of two parameters, neither of which has any effect:
// the values fit as well as they can anywhere, and the data determine
// nothing.  Both engines end with the warning code 2 at the start values,
// every variance and covariance carrying the marker, with the caller's
// (zero) derivatives or their own differences.
void constant_of_two9(const IWORD*, const IWORD* ndat, void*, const double*, void*,
                      const IWORD* req, double* f, double* fp, void*) {
  for (IWORD i = 0; i < *ndat; ++i) {
    f[i] = 2;
    if (*req == ORVK_REG_REQ_DERIVS) fp[2 * i] = fp[2 * i + 1] = 0;
  }
}

TEST_F(FitGuard, ConstantModelIsUndetermined) {
  const Line d = line_data(true);
  for (IWORD ieng : {0, 1})
    for (IWORD ndrv : {0, 1}) {
      SCOPED_TRACE("engine " + std::to_string(ieng) + " ndrv " + std::to_string(ndrv));
      orvika_test::UnitCapture cap(6);
      Bnllsq b(2, d.x, d.y, d.r, {0.3, 0.7});
      b.ieng = ieng;
      b.ndrv = ndrv;
      b.run(constant_of_two9);
      EXPECT_EQ(b.istat, ORVK_REG_UNDETERMINED);
      EXPECT_EQ(b.p, (Vec{0.3, 0.7}));
      for (int q = 0; q < 3; ++q) EXPECT_EQ(b.cpack[q], 1e35) << q;
    }
}

// A straight line y = a + b x through points that all have the same x = 2:
// only a + 2 b is determined, and the least-squares line passes through the
// mean of y there (equal standard deviations).  Whether the engine's step
// runs along the undetermined combination or stops on it, the fit has
// converged with the data leaving a and b undetermined: both engines end
// with the warning code 2 (the default engine ended with 1 with analytic
// derivatives and with 5, ten failed trials, with differences; the
// alternative one with 1 whatever the derivatives), and a and b carry the
// undetermined marker (1e35 here) in every variance and covariance.
TEST_F(FitGuard, LineThroughPointsOfOneAbscissaIsUndetermined) {
  const Vec x(8, 2.0), y = {1.1, 0.9, 1.05, 0.97, 1.02, 0.95, 1.08, 0.99}, r(8, 0.1);
  double mean = 0;
  for (double v : y) mean += v / 8;
  for (IWORD ieng : {0, 1})
    for (IWORD ndrv : {0, 1, 2})
      for (IWORD iprint : {0, 3}) {
        SCOPED_TRACE("engine " + std::to_string(ieng) + " ndrv " + std::to_string(ndrv) +
                     " iprint " + std::to_string(iprint));
        orvika_test::UnitCapture cap(6);
        Bnllsq b(2, x, y, r, {0.0, 0.0});
        b.ieng = ieng;
        b.ndrv = ndrv;
        b.iprint = iprint;
        b.iods = 1;
        b.run(regress_test::line9);
        EXPECT_EQ(b.istat, ORVK_REG_UNDETERMINED);
        EXPECT_NEAR(b.p[0] + 2 * b.p[1], mean, 1e-9);
        for (int q = 0; q < 3; ++q) EXPECT_EQ(b.cpack[q], 1e35) << q;
      }
}

// y = a b exp(-c x): only the product a b is determined.  And its
// determined form y = k exp(-c x), the reference of c's variance.
void product9(const IWORD* npar, const IWORD* ndat, void* mdat1, const double* p, void*,
              const IWORD* req, double* f, double* fp, void*) {
  const double* x = static_cast<const double*>(mdat1);
  for (IWORD i = 0; i < *ndat; ++i) {
    const double e = std::exp(-p[2] * x[i]);
    f[i] = p[0] * p[1] * e;
    if (*req == ORVK_REG_REQ_DERIVS) {
      fp[0 + i * *npar] = p[1] * e;
      fp[1 + i * *npar] = p[0] * e;
      fp[2 + i * *npar] = -x[i] * f[i];
    }
  }
}
void decay9(const IWORD* npar, const IWORD* ndat, void* mdat1, const double* p, void*,
            const IWORD* req, double* f, double* fp, void*) {
  const double* x = static_cast<const double*>(mdat1);
  for (IWORD i = 0; i < *ndat; ++i) {
    f[i] = p[0] * std::exp(-p[1] * x[i]);
    if (*req == ORVK_REG_REQ_DERIVS) {
      fp[0 + i * *npar] = std::exp(-p[1] * x[i]);
      fp[1 + i * *npar] = -x[i] * f[i];
    }
  }
}

// Parameters that the data do not determine get the undetermined marker
// (RMISVAL, 1e35 here) in every variance, covariance and correlation that
// involves them, in both engines, never 0 or a plausible number; the rest
// keep their own statistics.  The product a b of y = a b exp(-c x) on exact
// and on noisy data (weights unequal): a and b are marked, and c's variance
// is that of the determined model y = k exp(-c x) at the same fit (the
// inverse of its weighted normal matrix, unscaled), whatever a and b are.
// Neither run ends with a plain success (a point where two columns of the
// normal matrix are one is no fit the engines can confirm).
TEST_F(FitGuard, UndeterminedProductCarriesTheMarker) {
  Vec x, r;
  for (int i = 0; i < 10; ++i) {
    x.push_back(0.3 * i);
    r.push_back(0.05 + 0.01 * i);
  }
  const double noise[10] = {0.012, -0.008, 0.005, -0.015, 0.009, 0.002, -0.011, 0.007, -0.003, 0.004};
  for (bool noisy : {false, true})
    for (IWORD ieng : {0, 1}) {
      SCOPED_TRACE(std::string(noisy ? "noisy" : "exact") + " engine " + std::to_string(ieng));
      Vec y;
      for (int i = 0; i < 10; ++i) y.push_back(2.0 * std::exp(-0.7 * x[i]) + (noisy ? noise[i] : 0));
      orvika_test::UnitCapture cap(6);
      Bnllsq b(3, x, y, r, {1.5, 1.5, 0.5});
      b.ieng = ieng;
      b.run(product9);
      EXPECT_NE(b.istat, ORVK_REG_CONVERGED);
      // Packed (i, j), i <= j, at j(j-1)/2 + i: a and b in rows 1, 2.
      for (int q : {0, 1, 2, 3, 4}) EXPECT_EQ(b.cpack[q], 1e35) << q;
      // The curve is fitted: c and the product at the reference fit.
      Vec jtj;
      const Vec ref = regress_test::gauss_newton(decay9, 2, x, y, r, {2.0, 0.7}, &jtj);
      EXPECT_NEAR(b.p[2], ref[1], 1e-6);
      EXPECT_NEAR(b.p[0] * b.p[1], ref[0], 1e-6);
      const double var_c = regress_test::inverse(2, jtj)[3];
      // ORVK_LUEBRN scales by the variance estimate SSQ/(NDAT - NPAR).
      const double got = ieng == 1 ? b.cpack[5] : b.cpack[5] / (b.ssq / (10 - 3));
      if (noisy || ieng == 1) { EXPECT_NEAR(got, var_c, 1e-3 * var_c); }
      EXPECT_GT(b.cpack[5], 0.0);
      EXPECT_LT(b.cpack[5], 1.0);
    }
}

// A quadratic fitted on [1000, 1000.1]: the columns 1, x, x^2 differ by
// parts in 1e8 and the scaled normal matrix has a pivot near 1e-16, below
// what double precision resolves.  No engine may report a parameter as
// precisely known (a variance of 0 for a(1), say): all three carry the
// marker.
TEST_F(FitGuard, BadlyCentredQuadraticIsUndetermined) {
  Line d;
  const double noise[10] = {0.3, -0.2, 0.1, 0.4, -0.5, 0.2, -0.1, 0.3, -0.4, 0.1};
  for (int i = 0; i < 10; ++i) {
    const double t = 1000 + 0.01 * i;
    d.x.push_back(t);
    d.y.push_back(1 + 2 * t + 3 * t * t + 0.01 * noise[i]);
    d.r.push_back(1.0);
  }
  g_scale = 1;
  for (IWORD ieng : {0, 1}) {
    SCOPED_TRACE("engine " + std::to_string(ieng));
    orvika_test::UnitCapture cap(6);
    Bnllsq b(3, d.x, d.y, d.r, {1.0, 1.0, 1.0});
    b.ieng = ieng;
    b.run(quad9);
    EXPECT_NE(b.istat, ORVK_REG_CONVERGED);
    for (int q = 0; q < 6; ++q) EXPECT_EQ(b.cpack[q], 1e35) << q;
  }
}

// y = p1 exp(p2 x) (nine-argument form, MDAT1 the x values).
void exp9(const IWORD* npar, const IWORD* ndat, void* mdat1, const double* p, void*,
          const IWORD* req, double* f, double* fp, void*) {
  const double* x = static_cast<const double*>(mdat1);
  for (IWORD i = 0; i < *ndat; ++i) {
    const double e = std::exp(p[1] * x[i]);
    f[i] = p[0] * e;
    if (*req == ORVK_REG_REQ_DERIVS) {
      fp[0 + i * *npar] = e;
      fp[1 + i * *npar] = p[0] * x[i] * e;
    }
  }
}
// The same curve held through (2, Y2): y = Y2 exp(p (x - 2)).
double g_y2 = 0;
void pinned_exp9(const IWORD*, const IWORD* ndat, void* mdat1, const double* p, void*,
                 const IWORD* req, double* f, double* fp, void*) {
  const double* x = static_cast<const double*>(mdat1);
  for (IWORD i = 0; i < *ndat; ++i) {
    f[i] = g_y2 * std::exp(p[0] * (x[i] - 2));
    if (*req == ORVK_REG_REQ_DERIVS) fp[i] = (x[i] - 2) * f[i];
  }
}

// One point measured exactly (standard deviation 0) or with a standard
// deviation so small that its weight swamps the others beyond the
// precision: the fit is the curve through that point that fits the others
// best.  Exactly 0 is weighted as exact and must reach it; tiny values give
// a sum of squares that is mostly the rounding of the heavy point's
// residual, which proves nothing about the others: a run may end
// unconverged, but a success must be that fit.
TEST_F(FitGuard, PointOfOverwhelmingWeightGivesNoFalseSuccess) {
  Vec x, y;
  for (int i = 0; i < 6; ++i) {
    x.push_back(i);
    y.push_back(2 * std::exp(0.3 * i) + 0.01 * (i % 3 - 1));
  }
  g_y2 = y[2];
  Vec xo, yo;
  for (int i = 0; i < 6; ++i)
    if (i != 2) {
      xo.push_back(x[i]);
      yo.push_back(y[i]);
    }
  const Vec rate = regress_test::gauss_newton(pinned_exp9, 1, xo, yo, Vec(5, 1.0), {0.3});
  const Vec ref = {g_y2 * std::exp(-2 * rate[0]), rate[0]};
  for (double r2 : {0.0, 1e-16, 1e-30})
    for (IWORD ieng : {0, 1})
      for (IWORD ndrv : {0, 1}) {
        char trace[64];
        std::snprintf(trace, sizeof trace, "R %g engine %ld ndrv %ld", r2,
                      static_cast<long>(ieng), static_cast<long>(ndrv));
        SCOPED_TRACE(trace);
        orvika_test::UnitCapture cap(6);  // unconverged ends print their report
        Vec r(6, 0.1);
        r[2] = r2;
        Bnllsq b(2, x, y, r, {1.0, 0.1});
        b.ieng = ieng;
        b.ndrv = ndrv;
        b.iods = 1;
        b.run(exp9);
        if (r2 == 0) { EXPECT_EQ(b.istat, ORVK_REG_CONVERGED); }
        if (b.istat != ORVK_REG_CONVERGED) continue;
        EXPECT_NEAR(b.p[0], ref[0], 1e-6 * ref[0]);
        EXPECT_NEAR(b.p[1], ref[1], 1e-6 * ref[1]);
      }
}

// ---- saturation --------------------------------------------------------------

TEST_F(FitGuard, SaturatedModelIsNoSuccess) {
  // NIST's BoxBOD, y = b1 (1 - exp(-b2 x)), from (1, 1): the fits tend to
  // drive b2 up until the exponential vanishes and the model is the constant
  // b1, a limit where the gradient vanishes without a fit.  Every routine
  // must either fail or find the certified minimum.
  const nist::Problem pr = nist::boxbod();
  // Routines 0 and 1 (the engines) with analytic derivatives, 2 and 3 with
  // differences (which lose a saturated parameter's column entirely), 4
  // ORVK_YSOLVE.
  for (int k : {0, 1})
    for (int r = 0; r < 5; ++r) {
      SCOPED_TRACE("start " + std::to_string(k + 1) + " routine " + std::to_string(r));
      orvika_test::UnitCapture cap(6);
      const nist::Fit f =
          r == 4 ? nist::fit_ysolve(pr, k)
                 : nist::fit_bnllsq(pr, k, r % 2 == 1 ? 1 : 0, 1e-10, 500, r >= 2 ? 1 : 0);
      if (k == 1) { EXPECT_TRUE(f.success); }
      if (f.success) { EXPECT_GE(f.min_lre(pr, false), 4.0); }
    }
}

// A tolerance that double precision cannot confirm (1e-13, or 0) must not
// turn a fit that reaches its minimum into a failure: once the undamped step
// predicts a decrease below the rounding level of the objective the run has
// converged.  Covered: steps of the default engine that round to its base
// point (they must not run on to the iteration limit) and the damping that
// the alternative engine grows over stalled searches (it must not end the
// run unconverged).  The data are the noisy exponential of the
// overwhelming-weight case, the answer that of the independent Gauss-Newton
// fit.
TEST_F(FitGuard, ToleranceBelowRoundingStillConverges) {
  Vec x, y;
  for (int i = 0; i < 6; ++i) {
    x.push_back(i);
    y.push_back(2 * std::exp(0.3 * i) + 0.01 * (i % 3 - 1));
  }
  const Vec r(6, 0.1);
  const Vec ref = regress_test::gauss_newton(exp9, 2, x, y, r, {2.0, 0.3});
  for (double tol : {1e-13, 0.0})
    for (IWORD ieng : {0, 1})
      for (IWORD iods : {0, 1}) {
        SCOPED_TRACE("TOL " + std::to_string(tol) + " engine " + std::to_string(ieng) + " IODS " +
                     std::to_string(iods));
        orvika_test::UnitCapture cap(6);
        Bnllsq b(2, x, y, r, {1.0, 0.1});
        b.ieng = ieng;
        b.iods = iods;
        b.tol = tol;
        b.iter = 500;
        b.run(exp9);
        EXPECT_EQ(b.istat, ORVK_REG_CONVERGED);
        EXPECT_LT(b.ncall, 100);
        EXPECT_NEAR(b.p[0], ref[0], 1e-8 * ref[0]);
        EXPECT_NEAR(b.p[1], ref[1], 1e-8 * ref[1]);
      }
}

// A line whose slope acts only in steps of 1e-3 (the model rounds it), with
// exact derivatives of the unrounded line: near the best lattice slope the
// derivatives promise a decrease that no step delivers, and the steps that
// the default engine accepts lower S by parts in 1e11, shrunk to the floor
// of its step lengths.  A run of such steps is a stall: it must end
// unconverged long before the iteration limit (it took all 500 iterations
// and 1,003 calls), at the best lattice slope, whatever TOL.
void lattice9(const IWORD*, const IWORD* ndat, void* mdat1, const double* p, void*,
              const IWORD* req, double* f, double* fp, void*) {
  const double* x = static_cast<const double*>(mdat1);
  const double q = std::round(p[1] * 1e3) / 1e3;
  for (IWORD i = 0; i < *ndat; ++i) {
    f[i] = p[0] + q * x[i];
    if (*req == ORVK_REG_REQ_DERIVS) {
      fp[2 * i] = 1;
      fp[2 * i + 1] = x[i];
    }
  }
}

TEST_F(FitGuard, StalledStepsEndTheRun) {
  const double noise[10] = {0.012, -0.008, 0.005, -0.015, 0.009,
                            0.002, -0.011, 0.007, -0.003, 0.004};
  Vec x, y;
  for (int i = 0; i < 10; ++i) {
    x.push_back(0.3 * i);
    y.push_back(1 + 2.0004 * x.back() + noise[i]);
  }
  // Slope 2.0004: the best lattice slope is 2.000, and the intercept that
  // goes with it the mean of y - 2x, 1 + 0.0004 1.35 + 0.0002 = 1.00074.
  for (double tol : {1e-10, 1e-13}) {
    SCOPED_TRACE("TOL " + std::to_string(tol));
    orvika_test::UnitCapture cap(6);
    Bnllsq b(2, x, y, Vec(10, 1.0), {0.0, 1.0});
    b.tol = tol;
    b.iter = 500;
    b.run(lattice9);
    EXPECT_EQ(b.istat, ORVK_REG_MAX_ITERATIONS);
    EXPECT_LT(b.iter, 60);
    EXPECT_LT(b.ncall, 130);
    EXPECT_EQ(std::round(b.p[1] * 1e3), 2000.0);
    EXPECT_NEAR(b.p[0], 1.00074, 2e-5);
  }
}

}  // namespace
