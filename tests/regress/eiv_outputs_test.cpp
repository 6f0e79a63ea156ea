// Errors-in-variables straight lines against the closed form (the free
// Deming line, the line whose slope its bound holds, the line with x
// exact), curved valleys of minima, and the engines' refusals and reports
// for data and starts without finite values.  Whatever the status, the
// estimates Z that an engine returns lie on its line and SSQ is the sum of
// squares they give.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "orvika/host_stub.h"
#include "regress/engine_test_util.hpp"
#include "support/capture.hpp"

namespace regress_test {
namespace {

auto kLine = reinterpret_cast<ORVK_MODELFN>(line16);

struct RandomLine {
  Vec x, y;
  double sx, sy;
};

// Line K of the family: 10 to 39 points about y = a + b x at x = step i,
// slopes of both signs from 0.01 (near flat) to 5 in size, error ratios
// SY/SX from 0.1 to 100; with EXACT_X the abscissae carry no error.
// Errors uniform within +-sqrt(3) standard deviations.
RandomLine family(unsigned k, bool exact_x) {
  std::mt19937 g(1000 + k);
  std::uniform_real_distribution<double> u(0, 1);
  const int n = 10 + static_cast<int>(30 * u(g));
  const double b = (u(g) < 0.5 ? -1 : 1) * std::pow(10.0, -2 + 2.7 * u(g));
  const double a = 10 * (u(g) - 0.5);
  const double step = std::pow(10.0, -1 + 2 * u(g));
  const double ratio = std::pow(10.0, -1 + 3 * u(g));
  const double sx = step * (0.05 + 0.5 * u(g));
  const double sy = exact_x ? step * std::fabs(b) * (0.05 + u(g)) + 0.01 : sx * ratio;
  std::mt19937 e(k);
  std::uniform_real_distribution<double> v(-std::sqrt(3.0), std::sqrt(3.0));
  RandomLine d{{}, {}, exact_x ? 0.0 : sx, sy};
  for (int i = 1; i <= n; ++i) {
    const double xt = step * i;
    const double ex = v(e), ey = v(e);
    d.x.push_back(xt + d.sx * ex);
    d.y.push_back(a + b * xt + sy * ey);
  }
  return d;
}

// With the slope B fixed, the intercept that minimises the Deming
// objective S(a, b) = sum (y - a - b x)^2 / (SY^2 + b^2 SX^2) is
// mean(y) - b mean(x) (dS/da = 0 there whatever b is).
double intercept_for(const Vec& x, const Vec& y, double b) {
  double mx = 0, my = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    mx += x[i];
    my += y[i];
  }
  return (my - b * mx) / static_cast<double>(x.size());
}

enum class Kind { kFree, kBoundSlope, kExactX };

// The reference line of line K: the closed-form Deming line (ordinary least
// squares of y on x when x is exact); with its slope held by a lower bound
// 3 standard deviations and 5 % beyond the free slope, the line of that
// slope (S(a, b) is unimodal in b along a(b), so the bound holds it), with
// the standard deviation sqrt((SY^2 + b^2 SX^2)/Sxx) of the free slope.
struct Case {
  RandomLine d;
  Vec ref;
  double blow = -1e10;
  double sref = 0;
};
Case reference(unsigned k, Kind kind) {
  Case c{family(k, kind == Kind::kExactX), {}, -1e10, 0};
  const Vec& x = c.d.x;
  const Vec& y = c.d.y;
  const double b = c.d.sx > 0 ? deming_line(x, y, c.d.sx, c.d.sy)[1] : [&] {
    double mx = 0, my = 0, sxy = 0, sxx = 0;
    for (size_t i = 0; i < x.size(); ++i) {
      mx += x[i] / x.size();
      my += y[i] / x.size();
    }
    for (size_t i = 0; i < x.size(); ++i) {
      sxy += (x[i] - mx) * (y[i] - my);
      sxx += (x[i] - mx) * (x[i] - mx);
    }
    return sxy / sxx;
  }();
  c.ref = {intercept_for(x, y, b), b};
  if (kind == Kind::kBoundSlope) {
    double mx = 0, sxx = 0;
    for (double v : x) mx += v / x.size();
    for (double v : x) sxx += (v - mx) * (v - mx);
    const double sd = std::sqrt((c.d.sy * c.d.sy + b * b * c.d.sx * c.d.sx) / sxx);
    c.blow = b + 3 * sd + 0.05 * std::fabs(b);
    c.ref = {intercept_for(x, y, c.blow), c.blow};
  }
  c.sref = deming_objective(x, y, c.d.sx, c.d.sy, c.ref[0], c.ref[1]);
  return c;
}

struct Judged {
  bool ok = false;
  double dev = 0;  // relative excess of the objective at the returned P
};

// An engine's fit of case C: ISTAT 0; the objective at P within TOL of the
// reference minimum; SSQ equal to it (1e-9); the estimates on the returned
// line (1e-9 of the values' size) and SSQ the sum of squares they give
// (1e-12); a held slope exactly on its bound.
Judged judge(const Engine& e, const Case& c) {
  Judged j;
  const RandomLine& d = c.d;
  const double s = deming_objective(d.x, d.y, d.sx, d.sy, e.p[0], e.p[1]);
  j.dev = (s - c.sref) / c.sref;
  double off = 0, sz = 0, scale = 1 + std::fabs(e.p[0]);
  for (IWORD i = 0; i < e.ndat; ++i) {
    const double x = e.z[2 * i], y = e.z[2 * i + 1];
    off = std::max(off, std::fabs(y - e.p[0] - e.p[1] * x));
    scale = std::max(scale, std::fabs(e.p[1] * x));
    if (d.sx > 0) sz += std::pow((x - e.zm[2 * i]) / d.sx, 2);
    sz += std::pow((y - e.zm[2 * i + 1]) / d.sy, 2);
  }
  j.ok = e.istat == ORVK_REG_CONVERGED && j.dev <= std::max(e.tol, 1e-14) &&
         std::fabs(e.ssq - c.sref) <= 1e-9 * c.sref && off <= 1e-9 * scale &&
         std::fabs(e.ssq - sz) <= 1e-12 * std::max(1.0, sz) &&
         (c.blow < -1e9 || e.p[1] == c.blow);
  return j;
}

Engine run(const Case& c, bool luebri, IWORD kdem, IWORD ndrv, double tol) {
  Engine e(2, 2, static_cast<IWORD>(c.d.x.size()), 1);
  load_line(e, c.d.x, c.d.y, c.d.sx, c.d.sy);
  e.z = e.zm;
  e.plow = {-1e10, c.blow};
  e.kdem = kdem;
  e.ndrv = ndrv;
  e.iter = 200;
  e.tol = tol;
  if (luebri)
    e.luebri(kLine);
  else
    e.luebrn(kLine);
  return e;
}

// Thirty lines of each kind through both engines, Britt-Luecke after one
// or three Deming iterations, with analytic derivatives, forward and
// central differences: every fit is judged.
void fits_all(Kind kind, double tol) {
  for (unsigned k = 0; k < 30; ++k) {
    const Case c = reference(k, kind);
    for (bool luebri : {false, true})
      for (IWORD kdem : {1, 3})
        for (IWORD ndrv : {0, 1, 2}) {
          const Engine e = run(c, luebri, kdem, ndrv, tol);
          const Judged j = judge(e, c);
          EXPECT_TRUE(j.ok) << "line " << k << (luebri ? " LUEBRI" : " LUEBRN") << " KDEM " << kdem
                            << " NDRV " << ndrv << " ISTAT " << e.istat << " excess " << j.dev
                            << " SSQ " << e.ssq << " reference " << c.sref;
        }
  }
}

class EivLines : public SteppedHost<> {};

TEST_F(EivLines, SlopeHeldByItsBoundFitsTheConstrainedLine) { fits_all(Kind::kBoundSlope, 1e-10); }

TEST_F(EivLines, ExactAbscissaeFitTheLeastSquaresLine) { fits_all(Kind::kExactX, 1e-10); }

// The stop at TOL 1e-12 on free lines: the objective within TOL of the
// closed-form minimum.
TEST_F(EivLines, RandomDemingLinesStopWithinTol) { fits_all(Kind::kFree, 1e-12); }

// Deming lines of 25 points as engineers measure them: x_i = 0.4 i +
// U(-0.15, 0.15), y_i = a + b 0.4 i + U(-0.3, 0.3) SY/0.1, SX 0.05, the
// error ratio SY/SX from 0.1 to 100, slopes of both signs from 0.005
// (near flat) to 5 in size; line 0 is a = 1.5, b = 0.8, SY 0.1.
// ORVK_LUEBRN with one Deming iteration before Britt-Luecke (KDEM 1, IODS
// 0), analytic derivatives and TOL 1e-12: every fit converges (ISTAT 0) at
// the closed-form minimum (deming_line), the objective within 1e-12 of
// itself above it and both parameters within 1e-6: the slope of its size
// (of SY/10, the slope that moves the line by SY over the range of x, where
// it is flatter), the intercept of the size of the line's values.
TEST_F(EivLines, DemingStopOnRandomLinesHoldsTheClosedForm) {
  for (unsigned k = 0; k < 50; ++k) {
    std::mt19937 g(7000 + k);
    std::uniform_real_distribution<double> u(0, 1);
    double a = 1.5, b = 0.8, sy = 0.1;
    const double sx = 0.05;
    if (k > 0) {
      b = (u(g) < 0.5 ? -1 : 1) * std::pow(10.0, -2.3 + 3 * u(g));
      a = 10 * (u(g) - 0.5);
      sy = sx * std::pow(10.0, -1 + 3 * u(g));
    }
    RandomLine d{{}, {}, sx, sy};
    for (int i = 1; i <= 25; ++i) {
      d.x.push_back(0.4 * i + 0.3 * (u(g) - 0.5));
      d.y.push_back(a + b * 0.4 * i + 0.6 * (u(g) - 0.5) * sy / 0.1);
    }
    Case c{d, deming_line(d.x, d.y, sx, sy), -1e10, 0};
    c.sref = deming_objective(d.x, d.y, sx, sy, c.ref[0], c.ref[1]);
    const Engine e = run(c, false, 1, 0, 1e-12);
    const double dev = (deming_objective(d.x, d.y, sx, sy, e.p[0], e.p[1]) - c.sref) / c.sref;
    const double size = std::fabs(c.ref[0]) + std::fabs(c.ref[1]) * 10;
    SCOPED_TRACE("line " + std::to_string(k) + " ISTAT " + std::to_string(e.istat));
    EXPECT_EQ(e.istat, ORVK_REG_CONVERGED);
    if (e.istat != ORVK_REG_CONVERGED) continue;
    EXPECT_LE(dev, 1e-12);
    EXPECT_NEAR(e.p[1], c.ref[1], 1e-6 * std::max(std::fabs(c.ref[1]), sy / 10));
    EXPECT_NEAR(e.p[0], c.ref[0], 1e-6 * size);
  }
}

// The first line of the family with its slope held, the report of
// LUEBRN: the adjusted values lie on the fitted line (their constraint
// values at the rounding level), whatever the iterations left.
TEST_F(EivLines, EstimatesSatisfyTheConstraintsAtTheReturnedLine) {
  const Case c = reference(1, Kind::kBoundSlope);
  for (bool luebri : {false, true}) {
    Engine e = run(c, luebri, 1, 0, 1e-10);
    for (IWORD i = 0; i < e.ndat; ++i)
      EXPECT_LE(std::fabs(e.f[i]), 1e-9 * (1 + std::fabs(e.zm[2 * i + 1]))) << i;
  }
}

// ---- curved valleys of minima --------------------------------------------

const double kMisraY[14] = {10.07, 14.73, 17.94, 23.93, 29.61, 35.18, 40.02,
                            44.82, 50.76, 55.05, 61.01, 66.40, 75.47, 81.78};
const double kMisraX[14] = {77.6,  114.9, 141.1, 190.8, 239.9, 289.0, 332.8,
                            378.4, 434.8, 477.3, 536.8, 593.1, 689.1, 760.0};

// y = a b (1 - exp(-c x)): the product a b is determined, its split is not.
void product9(const IWORD* npar, const IWORD* ndat, void* mdat1, const double* p, void*,
              const IWORD* req, double* f, double* fp, void*) {
  const double* x = static_cast<const double*>(mdat1);
  for (IWORD i = 0; i < *ndat; ++i) {
    const double e = std::exp(-p[2] * x[i]);
    f[i] = p[0] * p[1] * (1 - e);
    if (*req == ORVK_REG_REQ_DERIVS) {
      fp[0 + i * *npar] = p[1] * (1 - e);
      fp[1 + i * *npar] = p[0] * (1 - e);
      fp[2 + i * *npar] = p[0] * p[1] * x[i] * e;
    }
  }
}
// Misra1a's model y = b1 (1 - exp(-b2 x)).
void misra9(const IWORD* npar, const IWORD* ndat, void* mdat1, const double* p, void*,
            const IWORD* req, double* f, double* fp, void*) {
  const double* x = static_cast<const double*>(mdat1);
  for (IWORD i = 0; i < *ndat; ++i) {
    const double e = std::exp(-p[1] * x[i]);
    f[i] = p[0] * (1 - e);
    if (*req == ORVK_REG_REQ_DERIVS) {
      fp[0 + i * *npar] = 1 - e;
      fp[1 + i * *npar] = p[0] * x[i] * e;
    }
  }
}

class Valleys : public SteppedHost<> {};

// The product model on Misra1a's data: the minimum is Misra1a's certified
// one (SSQ 0.12455138894, c = b2 = 5.5015643181e-4, a b = b1 =
// 238.94212918).  Both engines reach it from all three starts, ORVK_LUEBRI
// with and without its line search (IODS 1, 0), and end there as a fit
// whose split of a b the data do not determine: ISTAT 2 (0 allowed), never
// 1.  (Without the search ORVK_LUEBRI used to leave the valley from the
// second start and run off to a c of 1.7e10.)
TEST_F(Valleys, ProductOfTwoParametersIsUndetermined) {
  const Vec x(kMisraX, kMisraX + 14), y(kMisraY, kMisraY + 14), r(14, 1.0);
  const double starts[3][3] = {{1, 500, 1e-4}, {10, 25, 2e-4}, {100, 2.5, 5e-4}};
  for (IWORD ieng : {0, 1})
    for (IWORD iods : {0, 1})
      for (IWORD ndrv : {0, 1})
        for (const auto& st : starts) {
          if (ieng == 0 && iods == 1) continue;  // ORVK_LUEBRN does not read IODS
          Bnllsq b(3, x, y, r, {st[0], st[1], st[2]});
          b.ieng = ieng;
          b.iods = iods;
          b.ndrv = ndrv;
          b.iter = 500;
          b.run(product9);
          // Forward differences of relative step 1e-6 leave c and a b
          // about 1e-7 of themselves off (their truncation error).
          const double dig = ndrv == 0 ? 1e-7 : 1e-6;
          const bool at_min = std::fabs(b.ssq - 0.12455138894) <= 1e-8 &&
                              std::fabs(b.p[2] / 5.5015643181e-4 - 1) <= dig &&
                              std::fabs(b.p[0] * b.p[1] / 238.94212918 - 1) <= dig;
          SCOPED_TRACE("IENG " + std::to_string(ieng) + " IODS " + std::to_string(iods) +
                       " NDRV " + std::to_string(ndrv) + " start a " + std::to_string(st[0]));
          EXPECT_TRUE(at_min) << "SSQ " << b.ssq << " c " << b.p[2];
          EXPECT_TRUE(b.istat == ORVK_REG_UNDETERMINED || b.istat == ORVK_REG_CONVERGED) << b.istat;
        }
}

// Misra1a's model at 14 points of one abscissa (x = 300): every (b1, b2)
// with b1 (1 - exp(-300 b2)) = mean(y) is a minimum, SSQ = sum (y -
// mean y)^2 = 6761.7878928571 (a curve of minima).  Both engines end there
// from every start, ORVK_LUEBRI with and without its line search, marked
// undetermined.  (Without the search ORVK_LUEBRI used to wander along the
// curve from the second start until its iterations ran out, and from the
// third to run b2 to -439 or to saturation.)
TEST_F(Valleys, RateSeenAtOneAbscissaIsUndetermined) {
  const Vec y(kMisraY, kMisraY + 14), r(14, 1.0), x(14, 300.0);
  double mean = 0, ss = 0;
  for (double v : y) mean += v / 14;
  for (double v : y) ss += (v - mean) * (v - mean);
  const double starts[3][2] = {{500, 1e-4}, {25, 2e-4}, {2.5, 5e-4}};
  for (IWORD ieng : {0, 1})
    for (IWORD iods : {0, 1})
      for (IWORD ndrv : {0, 1})
        for (const auto& st : starts) {
          if (ieng == 0 && iods == 1) continue;  // ORVK_LUEBRN does not read IODS
          Bnllsq b(2, x, y, r, {st[0], st[1]});
          b.ieng = ieng;
          b.iods = iods;
          b.ndrv = ndrv;
          b.iter = 500;
          b.run(misra9);
          const double level = b.p[0] * (1 - std::exp(-300 * b.p[1]));
          // (TOL 1e-10 on SSQ leaves the level within about 2e-4 of the mean.)
          const bool at_min = std::fabs(b.ssq - ss) <= 1e-9 * ss && std::fabs(level - mean) <= 1e-3;
          SCOPED_TRACE("IENG " + std::to_string(ieng) + " IODS " + std::to_string(iods) +
                       " NDRV " + std::to_string(ndrv) + " start b1 " + std::to_string(st[0]));
          EXPECT_TRUE(at_min) << "SSQ " << b.ssq << " level " << level;
          EXPECT_EQ(b.istat, ORVK_REG_UNDETERMINED);
        }
}

// ---- a point weighted as exact -----------------------------------------------

class ExactPoint : public SteppedHost<> {};

// Misra1a with its third point weighted as exact (R(3) = 0) or nearly so
// (1e-4): the fit is the minimum of the other points' sum of squares on
// the curve through point 3, b1 = y3 / (1 - exp(-b2 x3)), a minimisation
// in b2 alone (golden section below, to 1e-13 relative).  Both engines
// converge there in a normal number of iterations (at most 60, far below
// the iteration limit of 500) from both of NIST's starts.
TEST_F(ExactPoint, ConvergesAtTheUsualRate) {
  const Vec x(kMisraX, kMisraX + 14), y(kMisraY, kMisraY + 14);
  auto others = [&](double b2) {
    const double b1 = y[2] / (1 - std::exp(-b2 * x[2]));
    double s = 0;
    for (int i = 0; i < 14; ++i)
      if (i != 2) s += std::pow(b1 * (1 - std::exp(-b2 * x[i])) - y[i], 2);
    return s;
  };
  double lo = 4e-4, hi = 8e-4;
  const double g = (std::sqrt(5.0) - 1) / 2;
  while (hi - lo > 1e-13 * hi) {
    const double a = hi - g * (hi - lo), b = lo + g * (hi - lo);
    if (others(a) < others(b))
      hi = b;
    else
      lo = a;
  }
  const double b2 = (lo + hi) / 2, b1 = y[2] / (1 - std::exp(-b2 * x[2]));
  for (double r3 : {0.0, 1e-4})
    for (IWORD ieng : {0, 1})
      for (IWORD ndrv : {0, 1})
        for (const Vec& start : {Vec{500, 1e-4}, Vec{250, 5e-4}}) {
          Vec r(14, 1.0);
          r[2] = r3;
          Bnllsq b(2, x, y, r, start);
          b.ieng = ieng;
          b.ndrv = ndrv;
          b.iter = 500;
          b.run(misra9);
          SCOPED_TRACE("R3 " + std::to_string(r3) + " IENG " + std::to_string(ieng) + " NDRV " +
                       std::to_string(ndrv) + " start " + std::to_string(start[0]));
          EXPECT_EQ(b.istat, ORVK_REG_CONVERGED);
          EXPECT_LE(b.iter, 60);
          EXPECT_NEAR(b.p[0] / b1, 1, 1e-6);
          EXPECT_NEAR(b.p[1] / b2, 1, 1e-6);
        }
}

// ---- data and starts without finite values ---------------------------------

class NoValues : public SteppedHost<> {};

// The straight line of line9 that returns NaN wherever p1 > 5.
void nan_above9(const IWORD* npar, const IWORD* ndat, void* mdat1, const double* p, void*,
                const IWORD* req, double* f, double* fp, void*) {
  const double* x = static_cast<const double*>(mdat1);
  for (IWORD i = 0; i < *ndat; ++i) {
    f[i] = p[0] > 5 ? std::nan("") : p[0] + p[1] * x[i];
    if (*req == ORVK_REG_REQ_DERIVS) {
      fp[0 + i * *npar] = 1;
      fp[1 + i * *npar] = x[i];
    }
  }
}

// A start where the model gives NaN: the run ends at once (ISTAT 1), the
// report says why, and every entry of CPACK carries the undetermined
// marker (0 would say "held at a bound"), SIGMA the missing marker.
TEST_F(NoValues, StartWithoutFiniteValueIsSaid) {
  const Line d = line_data(true);
  for (IWORD ieng : {0, 1}) {
    Bnllsq b(2, d.x, d.y, d.r, {10.0, 1.0});
    b.ieng = ieng;
    b.iprint = 1;
    orvika_test::UnitCapture cap(6);
    b.run(nan_above9);
    const std::string t = cap.text();
    SCOPED_TRACE("IENG " + std::to_string(ieng));
    EXPECT_EQ(b.istat, ORVK_REG_MAX_ITERATIONS);
    EXPECT_EQ(b.iter, 1);
    EXPECT_EQ(b.p[0], 10.0);
    for (int q = 0; q < 3; ++q) EXPECT_EQ(b.cpack[q], 1e35) << q;
    EXPECT_EQ(b.sigma, 1e35);
    EXPECT_EQ(t.find("ALL PARAMETERS ARE AT LOWER/UPPER BOUNDS"), std::string::npos);
    if (ieng == 0) {
      EXPECT_NE(t.find("\n     THE START POINT GAVE NO FINITE VALUE OF THE MODEL\n"),
                std::string::npos)
          << t;
      EXPECT_EQ(t.find("LINE SEARCHES FAILED"), std::string::npos);
    } else {
      EXPECT_NE(t.find("\n          THE START POINT GAVE NO FINITE VALUE OF THE MODEL\n"),
                std::string::npos)
          << t;
    }
  }
}

// A measured value or a standard deviation that is not a number: refused
// at entry with the line that names the point (the front end and both
// engines), nothing called, SIGMA the missing marker.
TEST_F(NoValues, DataThatAreNotNumbersAreRefused) {
  const Line d = line_data(true);
  for (IWORD ieng : {0, 1})
    for (bool in_r : {false, true}) {
      Vec y = d.y, r = d.r;
      (in_r ? r : y)[6] = std::nan("");
      Bnllsq b(2, d.x, y, r, {0.0, 1.0});
      b.ieng = ieng;
      b.sigma = 7;
      orvika_test::UnitCapture cap(6);
      b.run(line9);
      EXPECT_EQ(b.istat, ORVK_REG_BAD_COUNTS);
      EXPECT_EQ(b.ncall, 0);
      EXPECT_EQ(b.sigma, 1e35);
      EXPECT_EQ(cap.text(), in_r ? " *** BNLLSQ: STANDARD DEVIATION OF DATA POINT     7 IS NOT A "
                                   "NUMBER - NOTHING DONE ***\n"
                                 : " *** BNLLSQ: MEASURED VALUE OF DATA POINT     7 IS NOT A "
                                   "FINITE NUMBER - NOTHING DONE ***\n");
    }
  const Eiv eiv;
  for (bool luebri : {false, true}) {
    Engine e = eiv.engine();
    e.zm[2 * 4 + 1] = std::nan("");
    orvika_test::UnitCapture cap(6);
    if (luebri)
      e.luebri(kLine);
    else
      e.luebrn(kLine);
    EXPECT_EQ(e.istat, ORVK_REG_BAD_COUNTS);
    EXPECT_EQ(e.ncall, 0);
    EXPECT_EQ(e.sigma, 1e35);
    EXPECT_EQ(cap.text(), std::string(" *** ") + (luebri ? "LUEBRI" : "LUEBRN") +
                              ": DATA POINT     5 MEASURED VARIABLE  2 IS NOT A FINITE NUMBER"
                              " - NOTHING DONE ***\n");
  }
}

// The straight line of line16 whose values and derivatives are NaN at any
// estimate of x other than its measurement: the measurement adjustment at
// the end of the Deming phase fails at its first pass.
void nan_off_measured16(const double* z, const double* zm, void* m1, const double* p,
                        const IWORD* ndat, const IWORD* nmmax, const IWORD* nmeas, void* m2,
                        const IWORD* npar, const IWORD* ncmax, const IWORD* ncons,
                        const IWORD* req, double* f, double* fz, double* fp, void* mu) {
  line16(z, zm, m1, p, ndat, nmmax, nmeas, m2, npar, ncmax, ncons, req, f, fz, fp, mu);
  for (IWORD i = 0; i < *ndat; ++i)
    if (z[i * *nmmax] != zm[i * *nmmax]) {
      f[i * *ncmax] = std::nan("");
      if (*req == ORVK_REG_REQ_DERIVS) fz[0 + i * 2] = std::nan("");
    }
}

// A measurement adjustment whose model gives no finite value: the passes
// stop at the first that is not finite (they ran all NZMIT, each printing a
// relative adjustment NaN, from estimates that are not numbers), the
// adjustment is reported failed, and the estimates returned are numbers.
TEST_F(NoValues, AdjustmentWithoutFiniteValueStops) {
  const Eiv eiv;
  Engine e = eiv.engine();
  e.nzmit = 5;
  e.iprint = 3;
  orvika_test::UnitCapture cap(6);
  e.luebrn(reinterpret_cast<ORVK_MODELFN>(nan_off_measured16));
  const std::string t = cap.text();
  size_t passes = 0;
  for (size_t at = t.find("ZM-ITER"); at != std::string::npos; at = t.find("ZM-ITER", at + 1))
    ++passes;
  EXPECT_EQ(passes, 1u) << t;
  EXPECT_EQ(t.find("RELATIVE ADJUSTMENT   =       NaN"), std::string::npos) << t;
  EXPECT_NE(t.find("*** MEASUREMENT ADJUSTMENT FAILED - BRITT-LUECKE IS LIKELY TO FAIL ***"),
            std::string::npos)
      << t;
  for (double v : e.z) EXPECT_TRUE(std::isfinite(v));
}

// No data point: refused (-2, fewer data than free parameters), with
// SIGMA set to the missing marker.
TEST_F(NoValues, NoDataSetsSigma) {
  Bnllsq b(2, {}, {}, {}, {0.0, 1.0});
  b.sigma = 7;
  orvika_test::UnitCapture cap(6);
  b.run(line9);
  EXPECT_EQ(b.istat, ORVK_REG_TOO_FEW_DATA);
  EXPECT_EQ(b.sigma, 1e35);
}

}  // namespace
}  // namespace regress_test
