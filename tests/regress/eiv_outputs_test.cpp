// Errors-in-variables straight lines against the closed form: the free
// Deming line, the line whose slope its bound holds, and the line with one
// coordinate exact.  Whatever the status, the estimates Z that an engine
// returns lie on its line and SSQ is the sum of squares they give.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <cstdlib>

#include "regress/engine_test_util.hpp"

namespace regress_test {
namespace {

struct RandomLine {
  Vec x, y;
  double sx, sy;
};

// N points about y = A + B x at x_i = STEP i, with errors drawn uniformly
// within +-(SX, SY)*sqrt(3) (standard deviations SX and SY).
RandomLine random_line(unsigned seed, int n, double a, double b, double step, double sx,
                       double sy) {
  std::mt19937 g(seed);
  std::uniform_real_distribution<double> u(-std::sqrt(3.0), std::sqrt(3.0));
  RandomLine d{{}, {}, sx, sy};
  for (int i = 1; i <= n; ++i) {
    const double xt = step * i;
    d.x.push_back(xt + sx * u(g));
    d.y.push_back(a + b * xt + sy * u(g));
  }
  return d;
}

// The line (a, b) with the slope B given: the intercept minimises the
// Deming objective, a = mean(y) - b mean(x) (its derivative in a vanishes
// there whatever b is).
double intercept_for(const Vec& x, const Vec& y, double b) {
  double mx = 0, my = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    mx += x[i];
    my += y[i];
  }
  return (my - b * mx) / x.size();
}

struct Outcome {
  double dz = 0;     // largest distance of an estimate from the returned line (|y - a - b x|)
  double dssq = 0;   // |SSQ - sum the estimates give| / max(1, SSQ)
};

Outcome judge(const Engine& e, double sx, double sy) {
  Outcome o;
  double s = 0;
  for (IWORD i = 0; i < e.ndat; ++i) {
    const double x = e.z[2 * i], y = e.z[2 * i + 1];
    o.dz = std::max(o.dz, std::fabs(y - e.p[0] - e.p[1] * x));
    if (sx > 0) s += std::pow((x - e.zm[2 * i]) / sx, 2);
    s += std::pow((y - e.zm[2 * i + 1]) / sy, 2);
  }
  o.dssq = std::fabs(e.ssq - s) / std::max(1.0, e.ssq);
  return o;
}

// The family: seed k gives N = 10..39 points, slope of either sign up to
// 5 in size (some near flat), error ratio SY/SX from 0.1 to 100.
RandomLine family(unsigned k, bool exact_x) {
  std::mt19937 g(1000 + k);
  std::uniform_real_distribution<double> u(0, 1);
  const int n = 10 + static_cast<int>(30 * u(g));
  double b = (u(g) < 0.5 ? -1 : 1) * std::pow(10.0, -2 + 2.7 * u(g));
  const double a = 10 * (u(g) - 0.5);
  const double step = std::pow(10.0, -1 + 2 * u(g));
  const double ratio = std::pow(10.0, -1 + 3 * u(g));
  const double sx = step * (0.05 + 0.5 * u(g));
  const double sy = exact_x ? step * std::fabs(b) * (0.05 + u(g)) + 0.01 : sx * ratio;
  RandomLine d = random_line(k, n, a, b, step, exact_x ? 0.0 : sx, sy);
  return d;
}

void probe(bool bound, bool exact_x) {
  for (unsigned k = 0; k < 30; ++k)
    for (int engine = 0; engine < 2; ++engine)
      for (IWORD kdem : {1, 3, -1})
        for (IWORD ndrv : {0, 1, 2}) {
          const RandomLine d = family(k, exact_x);
          const int n = d.x.size();
          Vec ref;
          if (exact_x) {
            Vec am(2 * n);
            for (int i = 0; i < n; ++i) { am[i] = 1; am[n + i] = d.x[i]; }
            ref = lstsq(n, 2, am, d.y);
          } else {
            ref = deming_line(d.x, d.y, d.sx, d.sy);
          }
          double blow = -1e10;
          if (bound) {
            double mx = 0, sxx = 0;
            for (double v : d.x) mx += v / n;
            for (double v : d.x) sxx += (v - mx) * (v - mx);
            const double sd = std::sqrt((d.sy * d.sy + ref[1] * ref[1] * d.sx * d.sx) / sxx);
            blow = ref[1] + 3 * sd + 0.05 * std::fabs(ref[1]);
            ref = {intercept_for(d.x, d.y, blow), blow};
            if (std::getenv("SHOWB")) std::printf("k %u blow %.17g\n", k, blow);
          }
          Engine e(2, 2, n, 1);
          load_line(e, d.x, d.y, d.sx, d.sy);
          e.z = e.zm;
          e.plow = {-1e10, blow};
          e.kdem = kdem;
          e.ndrv = ndrv;
          e.iter = 200;
          { auto m = reinterpret_cast<ORVK_MODELFN>(line16); if (engine) e.luebri(m); else e.luebrn(m); }
          const Outcome o = judge(e, d.sx, d.sy);
          const double sref = deming_objective(d.x, d.y, d.sx, d.sy, ref[0], ref[1]);
          const double dp = std::max(std::fabs(e.p[0]-ref[0]), std::fabs(e.p[1]-ref[1])) / (1 + std::fabs(ref[0]) + std::fabs(ref[1]));
          const bool ok = e.istat == 0 && o.dz < 1e-6 * (1 + std::fabs(ref[0])) && o.dssq < 1e-6 && std::fabs(e.ssq - sref) <= 1e-6 * sref && dp < 1e-5;
          if (!ok)
            std::printf("k %u eng %d kdem %ld ndrv %ld istat %ld it %ld dp %.3g SSQ %.8g ref %.8g dz %.3g dssq %.3g\n",
                        k, engine, (long)kdem, (long)ndrv, (long)e.istat, (long)e.iter, dp, e.ssq, sref, o.dz, o.dssq);
        }
}

TEST(EivProbe, BoundHeldSlope) { probe(true, false); }
TEST(EivProbe, ExactX) { probe(false, true); }
TEST(EivProbe, ExactXBound) { probe(true, true); }
TEST(EivProbe, Free) { probe(false, false); }

}  // namespace
}  // namespace regress_test
namespace regress_test {
TEST(EivProbe, One) {
  const unsigned k = std::getenv("K") ? std::atoi(std::getenv("K")) : 12;
  const RandomLine d = family(k, std::getenv("EX") != nullptr);
  const int n = d.x.size();
  Engine e(2, 2, n, 1);
  load_line(e, d.x, d.y, d.sx, d.sy);
  e.z = e.zm;
  if (std::getenv("BLOW")) e.plow = {-1e10, std::atof(std::getenv("BLOW"))};
  e.kdem = std::getenv("KDEM") ? std::atoi(std::getenv("KDEM")) : 1;
  e.iprint = std::getenv("IP") ? std::atoi(std::getenv("IP")) : 4;
  e.iter = 200;
  auto m = reinterpret_cast<ORVK_MODELFN>(line16);
  if (std::getenv("ENG")) e.luebri(m); else e.luebrn(m);
  std::printf("istat %ld P %.12g %.12g ssq %.10g\n", (long)e.istat, e.p[0], e.p[1], e.ssq);
}
}
