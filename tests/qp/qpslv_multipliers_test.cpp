// The multipliers ORVK_QPSLV returns with IRET 0: every inequality
// multiplier at least 0 and H x + g + A' lambda = 0 to about 1e-9 relative,
// also where the multipliers of two nearly parallel rows are computed with
// the error of an ill-conditioned system.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "qp/qp_test_util.hpp"
#include "support/capture.hpp"

namespace {

using namespace qp_test;

class QpslvMultipliersTest : public FreshBlocks {};

// N variables, H diagonal (1..2), the box [-2, 2] as inequalities 1..2N,
// a unit row a1 and a row a2 = S (a1 + ANGLE p), p a unit vector
// orthogonal to a1, both through the point x* inside the box; g = -H x* -
// a1.  x* is the minimiser: both rows bind there, a1 with multiplier 1 and
// a2 with 0; any split of the multipliers between the two rows that the
// KKT system of both computes carries an error of about eps / ANGLE^2.
Problem near_parallel(unsigned seed, int n, double angle, double s) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1, 1), u01(0, 1);
  Vec h(n * n, 0.0), xs(n), a1(n), p(n), a2(n), g(n);
  for (int i = 0; i < n; ++i) h[i * n + i] = 1 + u01(rng);
  for (double& v : xs) v = 0.5 * u(rng);
  for (double& v : a1) v = u(rng);
  for (double& v : p) v = u(rng);
  auto unit = [&](Vec& v) {
    double nv = 0;
    for (double e : v) nv += e * e;
    for (double& e : v) e /= std::sqrt(nv);
  };
  unit(a1);
  double d = 0;
  for (int j = 0; j < n; ++j) d += p[j] * a1[j];
  for (int j = 0; j < n; ++j) p[j] -= d * a1[j];
  unit(p);
  double b1 = 0, b2 = 0;
  for (int j = 0; j < n; ++j) {
    a2[j] = s * (a1[j] + angle * p[j]);
    b1 += a1[j] * xs[j];
    b2 += a2[j] * xs[j];
    g[j] = -h[j * n + j] * xs[j] - a1[j];
  }
  return boxed(n, h, g, -2, 2, {}, {}, {a1, a2}, {b1, b2});
}

// Every configuration, rows at angles 1e-4, 1e-6 and 1e-8, the second row
// scaled by 1e-3, 1 or 1e3, N from 20 to 33: the run ends with IRET 0 at
// the minimiser, no inequality multiplier is below 0, and the point meets
// the conditions of a minimiser to 1e-9 (stationarity relative to the sum
// of the magnitudes of its terms).
TEST_F(QpslvMultipliersTest, NearParallelRowsGiveNonNegativeMultipliers) {
  for (Config cfg : all_configs())
    for (unsigned seed = 0; seed < 14; ++seed)
      for (double angle : {1e-4, 1e-6, 1e-8}) {
        const int n = 20 + static_cast<int>(seed);
        const double s = seed % 3 == 0 ? 1e-3 : seed % 3 == 1 ? 1.0 : 1e3;
        SCOPED_TRACE(label(cfg) + ", seed " + std::to_string(seed) + ", angle " +
                     std::to_string(angle));
        const Problem p = near_parallel(seed, n, angle, s);
        reset_blocks();
        ORVK_NLPINT[ORVK_NLPINT_KKTSOLV - 1] = cfg.solver;
        Options o;
        o.mact = cfg.mact;
        QpRun r;
        orvika_test::UnitCapture cap(77);
        call(p, o, r);
        ASSERT_EQ(r.iret, ORVK_QP_SOLVED);
        for (int i = 0; i < p.mineq; ++i) EXPECT_GE(r.x[n + i], 0.0) << "inequality " << i + 1;
        std::string why;
        EXPECT_EQ(judge_point(p, r.x, 1e-9, 1e-7, why), Verdict::kMinimiser) << why;
      }
}

}  // namespace
