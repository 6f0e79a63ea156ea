// Tests of the scalar acceleration ORVK_ACCITR: first-call defaults, the
// factor formulas and limits, and the one-step answer on linear maps.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "accel_test_util.hpp"
#include "orvika/tearconv_accel.h"

namespace {

using accel_test::kEps;
using accel_test::Vec;

struct Acc {
  IWORD iter = 0, n, mode = 2;
  double tmin = 0.0, tmax = 0.0, stpmax = 0.0, t = 1.0;
  Vec x, dx, dxold;
  explicit Acc(IWORD nn) : n(nn), x(nn, 0.0), dx(nn, 0.0), dxold(nn, 0.0) {}
  void call() {
    ORVK_ACCITR(&iter, &n, &mode, &tmin, &tmax, &stpmax, &t, x.data(), dx.data(), dxold.data());
  }
};

TEST(Accitr, FirstCallDefaults) {
  Acc a(2);
  a.x = {100.0, -3.0};
  a.dx = {2.0, 1.0};
  a.call();
  EXPECT_EQ(a.iter, 1);
  EXPECT_EQ(a.tmin, 1e-4);
  EXPECT_EQ(a.tmax, 10.0);
  EXPECT_EQ(a.stpmax, 10.0);
  EXPECT_EQ(a.t, 1.0);
  EXPECT_EQ(a.x, (Vec{102.0, -2.0}));
  EXPECT_EQ(a.dxold, (Vec{2.0, 1.0}));
}

// The default step limit of the first call is a tenth of the largest start
// value or, where that is smaller (an empty or nearly empty start), five
// times the largest change, so the first substitution step is never cut.  It scales
// with the data: every row times 2^-20 or 2^20 gives STPMAX and X times
// that power, bit for bit.
TEST(Accitr, FirstCallStepLimitFromTheData) {
  struct Row {
    const char* what;
    Vec x, dx;
    double stpmax;  // expected
  };
  const Row rows[] = {
      // 0.1*100 = 5*2: the tie gives 10 either way.
      {"a tenth of max|X| = 100", {100.0, -3.0}, {2.0, 1.0}, 10.0},
      {"a tenth of max|X| = 300", {300.0, -3.0}, {2.0, 1.0}, 30.0},
      {"empty start: five times the largest change", {0.0, 0.0}, {3.0, -4.0}, 20.0},
      {"small start: five times the largest change", {0.5, -1.0}, {3.0, -4.0}, 20.0},
      {"a start that is a fixed point at zero: no step", {0.0, 0.0}, {0.0, 0.0}, 0.0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Acc ref(2);
    for (int k : {0, -20, 20}) {
      Acc a(2);
      for (size_t i = 0; i < 2; ++i) {
        a.x[i] = std::ldexp(r.x[i], k);
        a.dx[i] = std::ldexp(r.dx[i], k);
      }
      a.call();
      EXPECT_EQ(a.t, 1.0);
      if (k == 0) {
        EXPECT_EQ(a.stpmax, r.stpmax);
        for (size_t i = 0; i < 2; ++i) EXPECT_EQ(a.x[i], r.x[i] + r.dx[i]);
        ref = a;
      } else {
        EXPECT_EQ(a.stpmax, std::ldexp(ref.stpmax, k));
        for (size_t i = 0; i < 2; ++i) EXPECT_EQ(a.x[i], std::ldexp(ref.x[i], k));
      }
    }
  }
}

// Runs on the reactor-separator loop from an empty recycle and from a small
// one: the trajectory with the flows times 2^-20 or 2^20 is the unit-scale
// trajectory times that power, bit for bit, in every mode; each run
// converges, and no flow goes negative.
TEST(Accitr, TrajectoryDoesNotDependOnTheUnitsOfTheFlows) {
  for (IWORD mode : {1, 2, -2}) {
    for (double start : {0.0, 0.5}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " start " << start);
      std::vector<Vec> ref;
      for (int k : {0, -20, 20}) {
        const Vec feed = accel_test::recycle_feed(k);
        Acc a(3);
        a.mode = mode;
        a.x.assign(3, std::ldexp(start, k));
        int pass = 0;
        for (; pass < 200; ++pass) {
          accel_test::recycle_loop(feed, a.x, a.dx);
          if (accel_test::norm_inf(a.dx) <= 1e-12 * accel_test::norm_inf(a.x)) break;
          a.call();
          for (double v : a.x) EXPECT_GE(v, 0.0);
          if (k == 0) {
            ref.push_back(a.x);
          } else {
            ASSERT_LT(static_cast<size_t>(pass), ref.size()) << "2^" << k;
            for (size_t i = 0; i < 3; ++i)
              ASSERT_EQ(a.x[i], std::ldexp(ref[pass][i], k)) << "2^" << k << " pass " << pass;
          }
        }
        EXPECT_LT(pass, 200) << "2^" << k;
        EXPECT_EQ(static_cast<size_t>(pass), ref.size()) << "2^" << k;
      }
    }
  }
}

TEST(Accitr, FirstCallModeTable) {
  const struct {
    IWORD in, out;
  } cases[] = {{0, 2}, {7, 2}, {-3, 2}, {1, 1}, {-1, -1}, {2, 2}, {-2, -2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    Acc a(1);
    a.mode = c.in;
    a.call();
    EXPECT_EQ(a.mode, c.out);
  }
}

TEST(Accitr, FirstCallKeepsGivenLimits) {
  Acc a(1);
  a.tmin = 0.5;
  a.tmax = 0.25;  // below TMIN: replaced
  a.stpmax = 0.02;
  a.t = 3.0;
  a.x = {1.0};
  a.dx = {0.001};
  a.call();
  EXPECT_EQ(a.tmin, 0.5);
  EXPECT_EQ(a.tmax, 10.0);
  EXPECT_EQ(a.stpmax, 0.02);
  EXPECT_EQ(a.t, 3.0);
  EXPECT_NEAR(a.x[0], 1.003, 4 * kEps);
}

// A later call: DXOLD = (2, 1), DX = (1, 0.5), previous T = 1; each row
// sets MODE and limits and gives the factor used.
struct LaterCase {
  const char* what;
  IWORD mode;
  double stpmax, tmin, tmax;
  Vec dx;
  double t;
};

// The later call of case C with DXOLD = (2, 1) and DX both times SCALE: X
// moves by the factor of the case times DX, and DX becomes DXOLD.
void expect_later_call(const LaterCase& c, double scale) {
  SCOPED_TRACE(c.what);
  Acc a(2);
  a.iter = 1;
  a.mode = c.mode;
  a.stpmax = c.stpmax;
  a.tmin = c.tmin;
  a.tmax = c.tmax;
  a.t = 1.0;
  a.x = {10.0, 20.0};
  a.dxold = {2.0 * scale, 1.0 * scale};
  a.dx = {c.dx[0] * scale, c.dx[1] * scale};
  a.call();
  EXPECT_EQ(a.iter, 2);
  EXPECT_DOUBLE_EQ(a.t, c.t);
  EXPECT_DOUBLE_EQ(a.x[0], 10.0 + c.t * c.dx[0] * scale);
  EXPECT_DOUBLE_EQ(a.x[1], 20.0 + c.t * c.dx[1] * scale);
  EXPECT_EQ(a.dxold, (Vec{c.dx[0] * scale, c.dx[1] * scale}));
}

TEST(Accitr, LaterCallTable) {
  const LaterCase cases[] = {
      {"mode 2: f = 5, g = -2.5", 2, 100.0, 1e-4, 10.0, {1.0, 0.5}, 2.0},
      {"mode 1: f = -2.5, g = 1.25", 1, 100.0, 1e-4, 10.0, {1.0, 0.5}, 2.0},
      {"step limit", 2, 1.0, 1e-4, 10.0, {1.0, 0.5}, 1.0},
      {"factor bound", 2, 100.0, 1e-4, 1.5, {1.0, 0.5}, 1.5},
      {"no change of DX: factor 1", 2, 100.0, 1e-4, 10.0, {2.0, 1.0}, 1.0},
      {"factor below TMIN raised to it", 2, 100.0, 3.0, 10.0, {1.0, 0.5}, 3.0},
      // f = 5, g = 2*(-4) + 1*(-2) = -10: a = -5/(-10) = 0.5
      {"mode 2 factor 0.5", 2, 100.0, 1e-4, 10.0, {-2.0, -1.0}, 0.5},
      // g = 2*(2)+1*(1) = 5 > 0: a = -1 kept negative by MODE -2
      {"mode -2 keeps the sign", -2, 100.0, 1e-4, 10.0, {4.0, 2.0}, -1.0},
      {"mode 2 takes the magnitude", 2, 100.0, 1e-4, 10.0, {4.0, 2.0}, 1.0},
      {"negative factor below TMIN keeps its sign", -2, 100.0, 2.0, 10.0, {4.0, 2.0}, -2.0},
      // a = 2 raised to TMIN = 3, then cut to STPMAX/e = 1: the limit has
      // the last word, so no step component exceeds STPMAX
      {"step limit prevails over TMIN", 2, 1.0, 3.0, 10.0, {1.0, 0.5}, 1.0},
      {"negative factor: step limit prevails over TMIN", -2, 1.0, 2.0, 10.0, {4.0, 2.0}, -0.25},
  };
  for (const auto& c : cases) expect_later_call(c, 1.0);
}

// The later-call cases with changes of about 1e211, whose sums f and g
// overflow: the factor is the same ratio as for the unscaled changes, and
// the step limit and the sign rule still hold.
TEST(Accitr, OverflowingSumsKeepTheFactor) {
  const double big = std::ldexp(1.0, 700);
  const LaterCase cases[] = {
      {"mode 2", 2, 1e300, 1e-4, 10.0, {1.0, 0.5}, 2.0},
      {"mode 1", 1, 1e300, 1e-4, 10.0, {1.0, 0.5}, 2.0},
      {"mode -1", -1, 1e300, 1e-4, 10.0, {1.0, 0.5}, 2.0},
      {"mode -2 keeps the sign", -2, 1e300, 1e-4, 10.0, {4.0, 2.0}, -1.0},
      {"mode 2 takes the magnitude", 2, 1e300, 1e-4, 10.0, {4.0, 2.0}, 1.0},
      {"mode 2 factor 0.5", 2, 1e300, 1e-4, 10.0, {-2.0, -1.0}, 0.5},
      // e*|a| = 2^701 > STPMAX: a = 100/2^700, below TMIN, and the step
      // limit prevails (X moves by 100, not by TMIN*2^700)
      {"step limit", 2, 100.0, 1e-4, 10.0, {1.0, 0.5}, std::ldexp(100.0, -700)},
      {"no change of DX: factor 1", 1, 1e300, 1e-4, 10.0, {2.0, 1.0}, 1.0},
  };
  for (const auto& c : cases) expect_later_call(c, big);
}

TEST(Accitr, TinyFactorRaisedToTmin) {
  Acc a(1);
  a.iter = 1;
  a.tmin = 1e-4;
  a.tmax = 10.0;
  a.stpmax = 1e6;
  a.t = 1e-6;
  a.dxold = {1.0};
  a.dx = {-1.0e6};  // f = 1, g = -1e6 - 1: a about 1e-12
  a.call();
  EXPECT_EQ(a.t, 1e-4);
}

// On G(x) = xs + lam*(x - xs) both formulas give T = 1/(1 - lam) on the
// second call, which lands on xs.
TEST(Accitr, LinearMapReachesFixedPoint) {
  for (IWORD mode : {1, 2, -1, -2}) {
    for (double lam : {0.5, 0.9, -0.5, 0.99}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " slope " << lam);
      const Vec xs = {3.0, -7.0, 0.25};
      Acc a(3);
      a.mode = mode;
      a.tmax = 1000.0;
      a.tmin = 1e-4;
      a.stpmax = 1e6;
      a.t = 0.5;
      a.x = {1.0, 1.0, 1.0};
      for (int k = 0; k < 2; ++k) {
        for (size_t i = 0; i < 3; ++i) a.dx[i] = (lam - 1.0) * (a.x[i] - xs[i]);
        a.call();
      }
      EXPECT_NEAR(a.t, 1.0 / (1.0 - lam), 1e3 * kEps * std::fabs(a.t));
      for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(a.x[i], xs[i], 1e4 * kEps * 10.0);
    }
  }
}

// With the default limits, from an empty start and a starting factor 1,
// the second call lands on the fixed point xs of G(x) = xs + L (x - xs)
// (L the slope, or the matrix of three coupled variables whose xs is an
// eigenvector, eigenvalue 0.6): the step T DX = L/(1 - L) DX1 stays within
// five times the first change DX1 = xs for slopes up to 5/6.  The same at
// every scale of the data: xs times 10^k gives X times 10^k (to rounding).
TEST(Accitr, LinearMapReachesFixedPointAtTheSecondCallWithDefaultLimits) {
  struct Row {
    const char* what;
    Vec lmat;  // row-major N x N slope matrix
    Vec xs;    // fixed point
  };
  // Coupled: L = 0.6 I + u v' with v'xs = 0, xs = (1, 2, 2), u = (0.1, -0.2,
  // 0.3), v = (2, 1, -2): L xs = 0.6 xs.
  const Vec u = {0.1, -0.2, 0.3}, v = {2.0, 1.0, -2.0};
  Vec coupled(9);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) coupled[3 * i + j] = (i == j ? 0.6 : 0.0) + u[i] * v[j];
  const Row rows[] = {
      {"slope 0.6: x = 0.6 x + 2", {0.6}, {5.0}},
      {"slope -0.5", {-0.5}, {2.0}},
      {"slope 0.75", {0.75}, {8.0}},
      {"three coupled variables", coupled, {1.0, 2.0, 2.0}},
  };
  for (const Row& r : rows) {
    const size_t n = r.xs.size();
    for (int k = -6; k <= 6; ++k) {
      SCOPED_TRACE(testing::Message() << r.what << ", scale 1e" << k);
      const double scale = std::pow(10.0, k);
      Vec xs(n);
      for (size_t i = 0; i < n; ++i) xs[i] = r.xs[i] * scale;
      Acc a(static_cast<IWORD>(n));
      for (int call = 0; call < 2; ++call) {
        for (size_t i = 0; i < n; ++i) {
          double g = xs[i];
          for (size_t j = 0; j < n; ++j) g += r.lmat[i * n + j] * (a.x[j] - xs[j]);
          a.dx[i] = g - a.x[i];
        }
        a.call();
      }
      for (size_t i = 0; i < n; ++i) EXPECT_NEAR(a.x[i], xs[i], 1e2 * kEps * scale) << i;
    }
  }
}

// A first call with X and DX all 0 (a loop whose feed has not arrived) gives
// no scale to take a step limit from: STPMAX stays 0 and X stays 0.  The
// next call whose data are not all 0 chooses the limit from them
// (max(0.1*0, 5*2) = 10), and on G(x) = 0.6 x + (2, -1) the run lands on the
// fixed point (5, -2.5) at its third call with MODE 2: substitution
// (factor 1, no earlier change), then 1/(1 - 0.6) = 2.5 times the change
// (1.2, -0.6).  MODE 1's factor from a zero earlier change is 0, raised to
// TMIN, so it needs one call more.  Steps stuck at TMIN DX would not move
// the run in 50 calls.
TEST(Accitr, AllZeroFirstCallLeavesTheLimitToTheNextCall) {
  const struct {
    IWORD mode;
    int calls;  // later calls to the fixed point
  } rows[] = {{2, 2}, {1, 3}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.mode);
    Acc a(2);  // TMIN, TMAX and STPMAX 0: the defaults
    a.mode = r.mode;
    a.call();
    EXPECT_EQ(a.stpmax, 0.0);
    EXPECT_EQ(a.x, (Vec{0.0, 0.0}));
    const Vec c = {2.0, -1.0};
    int calls = 0;
    for (; calls < 50; ++calls) {
      for (size_t i = 0; i < 2; ++i) a.dx[i] = 0.6 * a.x[i] + c[i] - a.x[i];
      if (accel_test::norm_inf(a.dx) <= 1e-14) break;
      a.call();
      if (calls == 0) {
        EXPECT_EQ(a.stpmax, 10.0);
      }
      if (calls == 0 && r.mode == 2) {
        EXPECT_EQ(a.t, 1.0);
        EXPECT_EQ(a.x, c);
      }
    }
    EXPECT_EQ(calls, r.calls);
    EXPECT_NEAR(a.x[0], 5.0, 8 * kEps);
    EXPECT_NEAR(a.x[1], -2.5, 8 * kEps);
  }
}

// The step limit is free of units.  The same run of G(x) = xs + 0.6 (x - xs),
// xs = (5, -2) c, from x = (1, 1) c, at c = 1e-6, 1 and 1e6, with STPMAX
// given as 0.5 c (a limit: at or above 0.01 of the data's scale, 1.6 c, it
// is kept) or as 0.005 c (below it: the default, max(0.1 c, 5 * 1.6 c) =
// 8 c): X / c takes the same steps at every scale (to rounding of the
// powers of ten), and no step component |T DX(j)| exceeds STPMAX.
TEST(Accitr, StepLimitBelowTheThresholdGivesTheSameRelativeStepsAtEveryScale) {
  struct Row {
    const char* what;
    double stpmax;  // times c
    double kept;    // STPMAX after the first call, times c
  };
  const Row rows[] = {{"a limit of 0.5 c, kept", 0.5, 0.5},
                      {"0.005 c, below 0.01 of the scale: the default", 0.005, 8.0}};
  for (const Row& r : rows) {
    std::vector<Vec> ref;
    for (double c : {1.0, 1e-6, 1e6}) {
      SCOPED_TRACE(testing::Message() << r.what << ", c = " << c);
      const Vec xs = {5.0 * c, -2.0 * c};
      Acc a(2);
      a.stpmax = r.stpmax * c;
      a.x = {c, c};
      std::vector<Vec> path;
      for (int call = 0; call < 25; ++call) {
        for (size_t i = 0; i < 2; ++i) a.dx[i] = 0.4 * (xs[i] - a.x[i]);
        const Vec dx = a.dx;
        a.call();
        if (call == 0) {
          EXPECT_NEAR(a.stpmax, r.kept * c, 1e-15 * r.kept * c);
        }
        for (size_t i = 0; i < 2; ++i) EXPECT_LE(std::fabs(a.t * dx[i]), a.stpmax) << call;
        path.push_back({a.x[0] / c, a.x[1] / c});
      }
      EXPECT_NEAR(path.back()[0], 5.0, 1e-9);
      EXPECT_NEAR(path.back()[1], -2.0, 1e-9);
      if (c == 1.0) {
        ref = path;
      } else {
        for (size_t k = 0; k < path.size(); ++k)
          for (size_t i = 0; i < 2; ++i) EXPECT_NEAR(path[k][i], ref[k][i], 1e-9) << k;
      }
    }
  }
}

// The call counter stops at the largest IWORD instead of overflowing; the
// call is a later one.
TEST(Accitr, CounterStopsAtTheTop) {
  Acc a(2);
  a.iter = std::numeric_limits<IWORD>::max();
  a.tmin = 1e-4;
  a.tmax = 10.0;
  a.stpmax = 100.0;
  a.dxold = {2.0, 1.0};
  a.dx = {1.0, 0.5};
  a.call();
  EXPECT_EQ(a.iter, std::numeric_limits<IWORD>::max());
  EXPECT_EQ(a.t, 2.0);  // f = 5, g = -2.5: a = 2
  EXPECT_EQ(a.x, (Vec{2.0, 1.0}));
}

// A zero DX with a negative step limit: no step, no division by zero.
TEST(Accitr, ZeroChangeWithNegativeLimit) {
  Acc a(2);
  a.iter = 3;
  a.stpmax = -1.0;
  a.tmin = 1e-4;
  a.tmax = 10.0;
  a.x = {1.0, 2.0};
  a.dx = {0.0, 0.0};
  a.dxold = {0.0, 0.0};
  a.call();
  EXPECT_TRUE(std::isfinite(a.t));
  EXPECT_EQ(a.t, 1.0);
  EXPECT_EQ(a.x, (Vec{1.0, 2.0}));

  Acc e(0);  // empty: factor 1, nothing moves
  e.iter = 2;
  e.tmin = 1e-4;
  e.tmax = 10.0;
  e.stpmax = 1.0;
  e.call();
  EXPECT_EQ(e.t, 1.0);
}

}  // namespace
