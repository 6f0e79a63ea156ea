// Tests of the Broyden updates ORVK_BROYDN, ORVK_BROYDP and ORVK_FBROYD:
// secant conditions on random data, the MODE table, the damping and the
// length limit, and zero steps that must leave the matrix alone.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "accel_test_util.hpp"
#include "orvika/tearconv_accel.h"

namespace {

using accel_test::kEps;
using accel_test::norm_inf;
using accel_test::random_vector;
using accel_test::Vec;
constexpr double kSecantTol = 200.0;  // in multiples of eps * scale

// A dense N x N matrix by columns, 0-based element access.
struct Dense {
  IWORD n;
  Vec a;  // by columns
  explicit Dense(IWORD nn, double fill = 0.0) : n(nn), a(nn * nn, fill) {}
  double& operator()(IWORD i, IWORD j) { return a[i + j * n]; }  // 0-based
  double operator()(IWORD i, IWORD j) const { return a[i + j * n]; }
  Vec mul(const Vec& v) const { return orvika_test::mul(a, n, n, v); }
  Vec tmul(const Vec& v) const { return orvika_test::mul(a, n, n, v, true); }
  static Dense minus_identity(IWORD n) {
    Dense d(n);
    d.a = accel_test::minus_identity(n);
    return d;
  }
};

using orvika_test::dot;

// Random entries in [-1, 1) with the diagonal pushed to alternate signs
// away from zero, so that the matrix stays far from singular.
Dense random_matrix(std::mt19937_64& g, IWORD n) {
  Dense d(n);
  d.a = orvika_test::random_dense(g, n, n);
  for (IWORD i = 0; i < n; ++i) d(i, i) += (i % 2 ? 3.0 : -3.0);
  return d;
}

// H - c*r*u' with r = H*y - s, u = H'*s.
Dense rank_one(const Dense& h, const Vec& s, const Vec& y, double c) {
  Vec r = h.mul(y);
  for (size_t i = 0; i < r.size(); ++i) r[i] -= s[i];
  const Vec u = h.tmul(s);
  Dense out = h;
  for (IWORD j = 0; j < h.n; ++j)
    for (IWORD i = 0; i < h.n; ++i) out(i, j) -= c * r[i] * u[j];
  return out;
}

void expect_matrix_near(const Dense& got, const Dense& want, double tol) {
  for (size_t k = 0; k < got.a.size(); ++k) EXPECT_NEAR(got.a[k], want.a[k], tol) << k;
}

// ---- ORVK_BROYDN --------------------------------------------------------------

// After an undamped update the new H maps y onto s.
TEST(Broydn, SecantConditionOnRandomData) {
  for (IWORD n : {1, 2, 3, 5, 10}) {
    for (unsigned seed = 1; seed <= 5; ++seed) {
      SCOPED_TRACE(testing::Message() << "n " << n << " seed " << seed);
      std::mt19937_64 g(seed * 7919 + n);
      Dense h = random_matrix(g, n);
      Vec x = random_vector(g, n), xold = random_vector(g, n), f = random_vector(g, n),
          fold = random_vector(g, n), dx(n);
      Vec s(n), y(n);
      for (IWORD i = 0; i < n; ++i) {
        s[i] = x[i] - xold[i];
        y[i] = f[i] - fold[i];
      }
      const IWORD mode = ORVK_BROYDN_UPDATE;
      ORVK_BROYDN(&n, x.data(), f.data(), dx.data(), xold.data(), fold.data(), h.a.data(), &mode);
      const Vec hy = h.mul(y);
      const double scale = norm_inf(s) + norm_inf(hy);
      for (IWORD i = 0; i < n; ++i) EXPECT_NEAR(hy[i], s[i], kSecantTol * kEps * scale * n);
      EXPECT_EQ(xold, x);
      EXPECT_EQ(fold, f);
    }
  }
}

// The MODE table on data chosen to separate its rows: s = e1,
// u = H'*s = (-1, 0.5), s's = 1 and s'HF = -F(1) + 0.125, so F(1) = 9
// damps with lambda 0.101 (below 0.2), F(1) = 1 with lambda 0.533 and
// F(1) = -1 not at all.
struct ModeCase {
  IWORD mode;
  double f1;
  char expect;  // R: H = -I; N: unchanged; U: undamped; D: damped
};

TEST(Broydn, ModeTable) {
  const ModeCase cases[] = {
      {-3, 9.0, 'U'}, {-2, 9.0, 'U'}, {-1, 9.0, 'R'}, {0, 9.0, 'N'},  {1, 9.0, 'U'},
      {2, 9.0, 'D'},  {3, 9.0, 'R'},  {4, 9.0, 'D'},  {5, 9.0, 'D'},  {2, 1.0, 'D'},
      {3, 1.0, 'D'},  {2, -1.0, 'U'}, {3, -1.0, 'U'}, {1, 1.0, 'U'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "MODE " << c.mode << " F(1) " << c.f1);
    const IWORD n = 2;
    Dense h = Dense::minus_identity(n);
    h(0, 1) = 0.5;  // a start that differs from the reset
    const Dense h0 = h;
    Vec x = {1.0, 0.0}, xold = {0.0, 0.0}, f = {c.f1, 0.25}, fold = {0.0, -1.0}, dx(n);
    const Vec s = {1.0, 0.0}, y = {f[0] - fold[0], f[1] - fold[1]};
    ORVK_BROYDN(&n, x.data(), f.data(), dx.data(), xold.data(), fold.data(), h.a.data(),
                &c.mode);
    Dense want = h0;
    if (c.expect == 'R') {
      want = Dense::minus_identity(n);
    } else if (c.expect == 'U' || c.expect == 'D') {
      const double ss = 1.0, shy = dot(h0.tmul(s), y), shf = dot(h0.tmul(s), f);
      const double lambda = c.expect == 'D' ? std::fmax(0.1, ss / (ss - shf)) : 1.0;
      if (c.expect == 'D') { EXPECT_LT(shf, 0.0); }
      const double m = (1.0 - lambda) * ss + lambda * shy;
      want = rank_one(h0, s, y, lambda / m);
    }
    expect_matrix_near(h, want, 1e-14);
    // Step -H*F, limited in 1-norm to 0.75*max(||X||_1, ||F||_1), here
    // 0.75*(|F(1)| + 0.25) since ||X||_1 = 1.
    Vec step = want.mul(f);
    double g = 0.0;
    for (auto& v : step) {
      v = -v;
      g += std::fabs(v);
    }
    const double p = 0.75 * (std::fabs(c.f1) + 0.25);
    for (IWORD i = 0; i < n; ++i) EXPECT_NEAR(dx[i], g > p ? step[i] * p / g : step[i], 1e-14);
  }
}

// The reset step is F, limited in 1-norm to 0.75*max(||X||_1, ||F||_1).
// The limit is measured by the data alone: the same rows with every value
// times 2^-30 or 2^30 give the step times that power, bit for bit.
TEST(Broydn, ResetStepIsLimitedResidual) {
  struct Row {
    const char* what;
    Vec x, f, want;
  };
  const Row rows[] = {
      // Empty start: ||F||_1 = 7 sets the limit 5.25, three quarters of F.
      {"X = 0: limit from F", {0.0, 0.0}, {3.0, -4.0}, {2.25, -3.0}},
      // ||X||_1 = 0.5 below ||F||_1 = 7: still 5.25.
      {"small X: limit from F", {0.25, -0.25}, {3.0, -4.0}, {2.25, -3.0}},
      // ||X||_1 = 8: limit 6 against ||F||_1 = 7 (F = (3, -4)): F*6/7.
      {"limit from X", {4.0, -4.0}, {3.0, -4.0}, {18.0 / 7.0, -24.0 / 7.0}},
      // ||X||_1 = 10: limit 7.5 above ||F||_1 = 7: the step stands.
      {"within the limit", {4.0, -6.0}, {3.0, -4.0}, {3.0, -4.0}},
  };
  const IWORD n = 2, mode = ORVK_BROYDN_RESET;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Vec ref;
    for (int k : {0, -30, 30}) {
      Dense h(n, 3.0);
      Vec x = r.x, f = r.f, xold(n), fold(n), dx(n);
      for (double& v : x) v = std::ldexp(v, k);
      for (double& v : f) v = std::ldexp(v, k);
      ORVK_BROYDN(&n, x.data(), f.data(), dx.data(), xold.data(), fold.data(), h.a.data(), &mode);
      expect_matrix_near(h, Dense::minus_identity(n), 0.0);
      if (k == 0) {
        for (IWORD i = 0; i < n; ++i) EXPECT_NEAR(dx[i], r.want[i], 4 * kEps * std::fabs(r.want[i]));
        ref = dx;
      } else {
        for (IWORD i = 0; i < n; ++i) EXPECT_EQ(dx[i], std::ldexp(ref[i], k)) << "2^" << k;
      }
    }
  }
}

// Steps, points and residuals whose 1-norms pass the largest double are
// still limited to 0.75*max(||X||_1, ||F||_1): the limit is a ratio of the
// norms, which stay in range once divided by their largest element.
TEST(Broydn, LengthLimitBeyondRangeOfNorms) {
  struct Case {
    const char* name;
    Vec x, f, want;
    double hdiag = -1.0;  // H = HDIAG*I, no update
  };
  const double big = 1e308;
  const std::vector<Case> cases = {
      // ||DX||_1 = ||F||_1 = 2e308 overflow, X = 0: DX = 0.75*F.
      {"step and residual norms overflow", {0.0, 0.0}, {big, -big}, {0.75 * big, -0.75 * big}},
      // H = -2I: ||DX||_1 = 2.4e308 overflows, the limit 0.75*||F||_1 =
      // 0.9e308 does not: DX = 2F*0.9/2.4.
      {"step norm overflows", {0.0, 0.0}, {0.6 * big, -0.6 * big}, {0.45 * big, -0.45 * big},
       -2.0},
      // ||X||_1 = 2.5e308 overflows too: limit 0.75*3e308 (from F) against
      // ||DX||_1 = 3e308.
      {"all norms overflow",
       {big, -1.5 * big},
       {1.5 * big, -1.5 * big},
       {1.125 * big, -1.125 * big}},
      // ||X||_1 = 4e308 above ||F||_1 = 3e308: limit 3e308, the step stands.
      {"all norms overflow, step within the limit",
       {2.0 * big, -2.0 * big},
       {1.5 * big, -1.5 * big},
       {1.5 * big, -1.5 * big}},
      // ||X||_1 overflows, the step is within the limit and stands.
      {"point norm overflows", {big, big}, {1.0, -2.0}, {1.0, -2.0}},
  };
  const IWORD n = 2, mode = ORVK_BROYDN_KEEP;
  for (const Case& c : cases) {
    Dense h(n);
    h(0, 0) = h(1, 1) = c.hdiag;
    Vec xold(n), fold(n), dx(n);
    ORVK_BROYDN(&n, c.x.data(), c.f.data(), dx.data(), xold.data(), fold.data(), h.a.data(),
                &mode);
    for (IWORD i = 0; i < n; ++i)
      EXPECT_NEAR(dx[i], c.want[i], 4 * kEps * std::fabs(c.want[i])) << c.name << " i=" << i;
  }
}

// Runs on the reactor-separator loop (F = G(X) - X) from an empty recycle
// and from a small one, H reset on the first call: the trajectory with the
// flows times 2^-20 or 2^20 is the unit-scale trajectory times that power,
// bit for bit, in every mode, and each run converges.
TEST(Broydn, TrajectoryDoesNotDependOnTheUnitsOfTheFlows) {
  for (IWORD mode : {ORVK_BROYDN_UPDATE, ORVK_BROYDN_DAMPED, ORVK_BROYDN_DAMPED_RESET}) {
    for (double start : {0.0, 0.5}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " start " << start);
      std::vector<Vec> ref;
      for (int k : {0, -20, 20}) {
        const Vec feed = accel_test::recycle_feed(k);
        const IWORD n = 3;
        Dense h(n);
        Vec x(n, std::ldexp(start, k)), f(n), dx(n), xold(n), fold(n);
        int pass = 0;
        for (; pass < 100; ++pass) {
          accel_test::recycle_loop(feed, x, f);
          if (norm_inf(f) <= 1e-12 * norm_inf(x)) break;
          const IWORD m = pass == 0 ? IWORD{ORVK_BROYDN_RESET} : mode;
          ORVK_BROYDN(&n, x.data(), f.data(), dx.data(), xold.data(), fold.data(), h.a.data(), &m);
          for (IWORD i = 0; i < n; ++i) x[i] += dx[i];
          if (k == 0) {
            ref.push_back(x);
          } else {
            ASSERT_LT(static_cast<size_t>(pass), ref.size()) << "2^" << k;
            for (IWORD i = 0; i < n; ++i)
              ASSERT_EQ(x[i], std::ldexp(ref[pass][i], k)) << "2^" << k << " pass " << pass;
          }
        }
        EXPECT_LT(pass, 100) << "2^" << k;
        EXPECT_EQ(static_cast<size_t>(pass), ref.size()) << "2^" << k;
      }
    }
  }
}

TEST(Broydn, ZeroStepResets) {
  const IWORD n = 3, mode = ORVK_BROYDN_UPDATE;
  std::mt19937_64 g(11);
  Dense h = random_matrix(g, n);
  Vec x = {0.1, 0.2, 0.3}, xold = x, f = {0.01, -0.02, 0.03}, fold = f, dx(n);
  ORVK_BROYDN(&n, x.data(), f.data(), dx.data(), xold.data(), fold.data(), h.a.data(), &mode);
  expect_matrix_near(h, Dense::minus_identity(n), 0.0);
  EXPECT_EQ(dx, f);
}

// The update does not change when s, y and F are scaled by one factor, also
// when their squares leave the range of the doubles: the data of the MODE
// table times 2^k give the H of the unscaled data (an infinite or NaN H
// before, or a reset where s's underflowed to zero), and a finite step.
TEST(Broydn, UpdateOfScaledDataIsScaleFree) {
  struct Case {
    int k;  // scale 2^k
    IWORD mode;
    double f1;  // F(1); 1 damps MODE 2 with lambda 0.533, -1 does not
  };
  const Case cases[] = {{-520, 1, -1.0}, {-560, 2, 1.0}, {-1000, 1, -1.0}, {-1000, 3, 1.0},
                        {530, 1, -1.0},  {530, 2, 1.0},  {1000, 3, 1.0},   {1000, 1, -1.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "2^" << c.k << " MODE " << c.mode);
    const IWORD n = 2;
    Dense h0 = Dense::minus_identity(n);
    h0(0, 1) = 0.5;
    const Vec s = {1.0, 0.0}, f1 = {c.f1, 0.25}, fold1 = {0.0, -1.0};
    const Vec y = {f1[0] - fold1[0], f1[1] - fold1[1]};
    const double ss = 1.0, shy = dot(h0.tmul(s), y), shf = dot(h0.tmul(s), f1);
    const bool damps = c.mode >= ORVK_BROYDN_DAMPED && shf < 0.0;
    const double lambda = damps ? std::fmax(0.1, ss / (ss - shf)) : 1.0;
    const Dense want = rank_one(h0, s, y, lambda / ((1.0 - lambda) * ss + lambda * shy));

    auto sc = [&](double v) { return std::ldexp(v, c.k); };
    Vec x = {sc(1.0), 0.0}, xold = {0.0, 0.0}, f = {sc(f1[0]), sc(f1[1])},
        fold = {0.0, sc(-1.0)}, dx(n);
    Dense h = h0;
    ORVK_BROYDN(&n, x.data(), f.data(), dx.data(), xold.data(), fold.data(), h.a.data(),
                &c.mode);
    expect_matrix_near(h, want, 1e-14);
    for (double v : dx) EXPECT_TRUE(std::isfinite(v));
    // The length limit scales with the data too: the step is that of the
    // unscaled data times 2^k.
    Vec x1 = {1.0, 0.0}, xold1 = {0.0, 0.0}, f1c = f1, fold1c = fold1, dx1(n);
    Dense h1 = h0;
    ORVK_BROYDN(&n, x1.data(), f1c.data(), dx1.data(), xold1.data(), fold1c.data(), h1.a.data(),
                &c.mode);
    for (IWORD i = 0; i < n; ++i)
      EXPECT_NEAR(dx[i], sc(dx1[i]), 1e-14 * std::fabs(sc(dx1[i]))) << i;
  }
}

// ---- ORVK_BROYDP -----------------------------------------------------------------

struct BroydpRun {
  IWORD n;
  Dense h;
  Vec x, f, xold, fold, dx, work;
  double rms = -1.0;
  explicit BroydpRun(IWORD nn)
      : n(nn), h(nn), x(nn), f(nn), xold(nn), fold(nn), dx(nn), work(2 * nn) {}
  void call(IWORD iflag) {
    ORVK_BROYDP(&iflag, &n, h.a.data(), &rms, x.data(), f.data(), xold.data(), fold.data(),
                dx.data(), work.data());
  }
};

TEST(Broydp, FirstCallStepOnly) {
  BroydpRun r(2);
  r.h.a = {1.0, 2.0, 3.0, 4.0};
  const Vec h0 = r.h.a;
  r.x = {5.0, 6.0};
  r.f = {1.0, -1.0};
  r.call(ORVK_BROYDP_FIRST);
  EXPECT_EQ(r.h.a, h0);
  EXPECT_EQ(r.dx, (Vec{2.0, 2.0}));  // -(1*1 + 3*(-1)), -(2*1 + 4*(-1))
  EXPECT_DOUBLE_EQ(r.rms, 1.0);
  EXPECT_EQ(r.fold, r.f);
  EXPECT_EQ(r.xold, r.x);
}

// Residuals whose squares pass the largest double still give their finite
// RMS: F = (-3, 4)*1e200 has RMS 1e200*sqrt(25/2).
TEST(Broydp, RootMeanSquareOfHugeResiduals) {
  BroydpRun r(2);
  r.h = Dense::minus_identity(2);
  r.f = {-3e200, 4e200};
  r.call(ORVK_BROYDP_FIRST);
  EXPECT_NEAR(r.rms, 1e200 * std::sqrt(12.5), 4 * kEps * 1e200 * std::sqrt(12.5));
  EXPECT_EQ(r.dx, r.f);
}

// With the step s = -H*FOLD of the previous call, the undamped update
// gives H*y = s; a damped one follows the rank-one formula with lambda.
TEST(Broydp, SecantConditionAndDamping) {
  for (IWORD n : {1, 2, 4, 7}) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
      SCOPED_TRACE(testing::Message() << "n " << n << " seed " << seed);
      std::mt19937_64 g(seed * 104729 + n);
      BroydpRun r(n);
      r.h = random_matrix(g, n);
      r.f = random_vector(g, n);
      r.call(ORVK_BROYDP_FIRST);
      const Vec s = r.dx, fold = r.f;
      const Dense h0 = r.h;
      r.f = random_vector(g, n);
      const double shf = dot(h0.mul(r.f), s);
      const double ss = dot(s, s);
      r.call(0);
      Vec y(n);
      for (IWORD i = 0; i < n; ++i) y[i] = r.f[i] - fold[i];
      if (shf >= 0.0) {
        const Vec hy = r.h.mul(y);
        const double scale = norm_inf(s) + norm_inf(h0.mul(y));
        for (IWORD i = 0; i < n; ++i) EXPECT_NEAR(hy[i], s[i], kSecantTol * kEps * scale * n);
      } else {
        const double lambda = std::fmax(0.1, ss / (ss - shf));
        const Dense want = rank_one(h0, s, y, lambda / (ss + lambda * shf));
        expect_matrix_near(r.h, want, 1e-12 * (1.0 + norm_inf(want.a)));
      }
      const Vec step = r.h.mul(r.f);
      for (IWORD i = 0; i < n; ++i) EXPECT_NEAR(r.dx[i], -step[i], 1e-13 * (1 + norm_inf(step)));
    }
  }
}

// A zero step or a zero denominator leaves H as it was, finite.
TEST(Broydp, DegenerateUpdateKeepsMatrix) {
  struct Case {
    const char* what;
    Vec s, f, fold;
  } cases[] = {
      {"zero step", {0.0, 0.0}, {1.0, 2.0}, {0.5, 0.5}},
      // H = I, s = e1: s's = 1, s'HF = F(1) = -10 gives lambda 0.1 and
      // denominator 1 + 0.1*(-10) = 0.
      {"zero denominator", {1.0, 0.0}, {-10.0, 0.0}, {0.0, 0.0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BroydpRun r(2);
    r.h.a = {1.0, 0.0, 0.0, 1.0};
    r.dx = c.s;
    r.f = c.f;
    r.fold = c.fold;
    r.call(0);
    EXPECT_EQ(r.h.a, (Vec{1.0, 0.0, 0.0, 1.0}));
    EXPECT_EQ(r.dx, (Vec{-c.f[0], -c.f[1]}));
    EXPECT_EQ(r.fold, c.f);
  }
}

TEST(Broydp, EmptySystem) {
  BroydpRun r(0);
  r.call(0);
  EXPECT_EQ(r.rms, 0.0);
}

// ---- ORVK_FBROYD -------------------------------------------------------------------

TEST(Fbroyd, SecantConditionOnRandomData) {
  for (IWORD n : {1, 2, 3, 6}) {
    for (unsigned seed = 1; seed <= 5; ++seed) {
      SCOPED_TRACE(testing::Message() << "n " << n << " seed " << seed);
      std::mt19937_64 g(seed * 31 + n);
      Dense b = random_matrix(g, n);
      Vec s = random_vector(g, n), f = random_vector(g, n), fold = random_vector(g, n);
      Vec y(n);
      for (IWORD i = 0; i < n; ++i) y[i] = f[i] - fold[i];
      ORVK_FBROYD(&n, s.data(), f.data(), fold.data(), b.a.data());
      const Vec bs = b.mul(s);
      for (IWORD i = 0; i < n; ++i) EXPECT_NEAR(bs[i], y[i], kSecantTol * kEps * (1 + norm_inf(bs)) * n);
      EXPECT_EQ(fold, f);
    }
  }
}

// A linear F = A*X + b and the step e1: the first column of B becomes the
// first column of A; the others stay.
TEST(Fbroyd, LinearMapFirstColumn) {
  const IWORD n = 3;
  const Dense a = [] {
    Dense d(3);
    d.a = {2.0, -1.0, 0.5, 1.0, 3.0, -2.0, 0.0, 4.0, 1.0};
    return d;
  }();
  Dense b(n, 0.25);
  const Vec x0 = {1.0, 2.0, 3.0}, bias = {0.5, -0.5, 1.0};
  auto F = [&](const Vec& x) {
    Vec r = a.mul(x);
    for (IWORD i = 0; i < n; ++i) r[i] += bias[i];
    return r;
  };
  Vec fold = F(x0);
  const Vec s = {1.0, 0.0, 0.0};
  const Vec x1 = {2.0, 2.0, 3.0};
  const Vec f = F(x1);
  ORVK_FBROYD(&n, s.data(), f.data(), fold.data(), b.a.data());
  for (IWORD i = 0; i < n; ++i) {
    EXPECT_NEAR(b(i, 0), a(i, 0), 8 * kEps);
    EXPECT_EQ(b(i, 1), 0.25);
    EXPECT_EQ(b(i, 2), 0.25);
  }
}

TEST(Fbroyd, ZeroStepKeepsMatrix) {
  const IWORD n = 2;
  Dense b(n, 1.5);
  Vec s = {0.0, 0.0}, f = {1.0, 2.0}, fold = {3.0, 4.0};
  ORVK_FBROYD(&n, s.data(), f.data(), fold.data(), b.a.data());
  EXPECT_EQ(b.a, (Vec{1.5, 1.5, 1.5, 1.5}));
  EXPECT_EQ(fold, f);
}

// ORVK_BROYDP and ORVK_FBROYD on one small update times 2^k: the update does
// not depend on the scale, also when s's underflows or overflows (the matrix
// was left unchanged there, as after a zero step).
//   BROYDP: H = -I, s = (1, -2), F = (1, 1), FOLD = 0: r = (-2, 1), u = (-1, 2),
//           s's = 5, s'HF = 1, c = 1/6, H = (-4/3, 1/6; 2/3, -4/3) by columns.
//   FBROYD: B = I, s = (1, 3), y = (5, 10): B = (1.4, 0.7; 1.2, 3.1), B*s = y.
TEST(Broydp, UpdateOfScaledDataIsScaleFree) {
  for (int k : {0, -530, -560, -1000, 520, 1000}) {
    SCOPED_TRACE(testing::Message() << "2^" << k);
    BroydpRun r(2);
    r.h = Dense::minus_identity(2);
    r.x = {0.0, 0.0};
    r.f = {std::ldexp(1.0, k), std::ldexp(1.0, k)};
    r.fold = {0.0, 0.0};
    r.dx = {std::ldexp(1.0, k), std::ldexp(-2.0, k)};
    r.call(0);
    Dense want(2);
    want.a = {-4.0 / 3.0, 1.0 / 6.0, 2.0 / 3.0, -4.0 / 3.0};
    expect_matrix_near(r.h, want, 4 * kEps);
  }
}

TEST(Fbroyd, UpdateOfScaledDataIsScaleFree) {
  for (int k : {0, -540, -560, -1000, 520, 1000}) {
    SCOPED_TRACE(testing::Message() << "2^" << k);
    const IWORD n = 2;
    Dense b = Dense::minus_identity(n);
    for (auto& v : b.a) v = -v;
    const Vec s = {std::ldexp(1.0, k), std::ldexp(3.0, k)};
    const Vec f = {std::ldexp(5.0, k), std::ldexp(10.0, k)};
    Vec fold = {0.0, 0.0};
    ORVK_FBROYD(&n, s.data(), f.data(), fold.data(), b.a.data());
    Dense want(n);
    want.a = {1.4, 0.7, 1.2, 3.1};
    expect_matrix_near(b, want, 8 * kEps);
    EXPECT_EQ(fold, f);
  }
}

}  // namespace
