// ORVK_QPSLV verdicts that must not depend on how a problem is stated:
// equality rows nearly parallel in one set of units and plainly independent
// in another, the point an infeasible run returns, non-finite data, and
// the iteration count of a run that reaches the limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>

#include "qp/qp_test_util.hpp"
#include "support/capture.hpp"

namespace {

using namespace qp_test;

class QpVerdictTest : public FreshBlocks {};

QpRun run_config(const Problem& p, Config c, IWORD phase1 = 0, IWORD iprint = 0) {
  reset_blocks();
  ORVK_NLPINT[ORVK_NLPINT_KKTSOLV - 1] = c.solver;
  ORVK_NLPINT[ORVK_NLPINT_PHASE1 - 1] = phase1;
  Options o;
  o.mact = c.mact;
  o.iprint = iprint;
  o.lwles = 50000;
  o.lrw_delta = 5 * p.meq + 2000;
  QpRun r;
  call(p, o, r);
  return r;
}

// min (x1^2 + x2^2)/2 subject to x1 = 0 and x1 + c x2 = c: the only
// feasible point is x = (0, 1), the minimiser.  ROWSCALE multiplies the
// second row (and its right-hand side); VARSCALE states x2 in other units,
// x2 = VARSCALE y2, so that the column of y2 is VARSCALE times that of x2,
// H = diag(1, VARSCALE^2) and the minimiser is y = (0, 1/VARSCALE).  Two
// bound rows -1 <= y1 <= 1 away from the solution give the active-set
// step its inequality rows.
Problem two_rows(double c, double rowscale, double varscale, bool with_bounds) {
  Problem p;
  p.n = 2;
  p.meq = 2;
  p.h = {1, 0, 0, varscale * varscale};
  p.g = {0, 0};
  p.a = {1, 0, rowscale, rowscale * c * varscale};
  p.b = {0, rowscale * c};
  if (with_bounds) {
    p.mineq = 4;
    p.a.insert(p.a.end(), {1, 0, 0, 1, -1, 0, 0, -1});
    p.b.insert(p.b.end(), {1, 1e20, 1, 1e20});
  }
  return p;
}

// Two independent rows in any units: no configuration calls them
// infeasible (or the problem unbounded).  Every configuration ends at the
// minimiser with IRET 0 while the second row's x2 coefficient, c VARSCALE,
// keeps the rows at an angle of at least 1e-13 in the units given.  Below
// that the KKT solvers and the finish, which judge pivots and working rows
// in the units given, find the rows dependent, and the run ends with IRET
// 2, an honest failure, from an angle of 1e-14 on (every solver judges a
// pivot against its row of the KKT matrix).
TEST_F(QpVerdictTest, TwoRowsAreIndependentInAnyUnits) {
  struct Units {
    double rowscale, varscale;
  };
  const Units units[] = {{1, 1}, {1e8, 1}, {1e-8, 1}, {1, 1e8}, {1, 1e-8}, {1e6, 1e-6}};
  for (double c : {1.0, 1e-8, 1e-11})
    for (const Units& u : units)
      for (bool bounds : {false, true})
        for (Config cf : all_configs()) {
          std::ostringstream what;
          what << "c " << c << ", row x " << u.rowscale << ", x2 x " << u.varscale
               << (bounds ? ", bounds" : "") << ", " << label(cf);
          SCOPED_TRACE(what.str());
          const Problem p = two_rows(c, u.rowscale, u.varscale, bounds);
          const QpRun r = run_config(p, cf);
          ASSERT_EQ(r.ifail, ORVK_QP_WORK_OK);
          const double angle = c * u.varscale;
          const bool solved = angle > 0.5e-13;
          if (!solved) {
            EXPECT_EQ(r.iret, ORVK_QP_MAX_ITERATIONS);
            continue;
          }
          EXPECT_EQ(r.iret, ORVK_QP_SOLVED) << "x " << r.x[0] << " " << r.x[1];
          EXPECT_NEAR(r.x[0], 0.0, 1e-12);
          EXPECT_NEAR(r.x[1] * u.varscale, 1.0, 1e-9);
        }
}

// The same two rows made dependent (c = 0 in the second row's x2 entry)
// with right-hand sides that disagree by D: x1 = 0 and x1 = D within the
// bounds |x1| <= 1e3.  In units of the rows' largest coefficients the
// least violation is D/2 at x1 = D/2 (each row missed by D/2, the
// violation of one row being the negative of the other's): every
// configuration ends with IRET 1 there, the proof being that least
// violation, in any units of the rows.
TEST_F(QpVerdictTest, DisagreeingCopiesOfARowAreInfeasibleInAnyUnits) {
  for (double d : {1e-2, 1e-6})
    for (double rowscale : {1.0, 1e8, 1e-8})
      for (Config cf : all_configs()) {
        std::ostringstream what;
        what << "D " << d << ", row x " << rowscale << ", " << label(cf);
        SCOPED_TRACE(what.str());
        Problem p = two_rows(0, rowscale, 1, true);
        p.b[1] = rowscale * d;
        const QpRun r = run_config(p, cf);
        ASSERT_EQ(r.ifail, ORVK_QP_WORK_OK);
        EXPECT_EQ(r.iret, ORVK_QP_INFEASIBLE);
        EXPECT_NEAR(r.x[0], d / 2, 1e-9 * d);
      }
}

}  // namespace

namespace {

using namespace qp_test;

// Equality rows inconsistent by 1e-10, N = 15, -1 <= x <= 1: rows r1 and
// r2 (random, met by x0 = 0, so b1 = b2 = 0) and r3 = r1 + r2 with b3 = D
// = 1e-10.  Any x has residuals e_i = a_i x - b_i with e3 - e1 - e2 = -D,
// so in units of each row's largest coefficient s_i the largest violation
// t satisfies D <= t (s1 + s2 + s3); with r1 and r2 independent and x0
// inside the box, the LP reaches it: e1 = t s1, e2 = t s2, e3 = -t s3
// (the bound rows hold).  The least violation is t* = D / (s1 + s2 + s3),
// at a point inside the bounds: every configuration, with the phase-1
// switch or without, ends with IRET 1 there.
TEST_F(QpVerdictTest, InconsistentRowsReturnThePointOfLeastViolation) {
  const int n = 15;
  std::mt19937 rng(515);
  std::uniform_real_distribution<double> u(-1, 1);
  Vec r1(n), r2(n), r3(n);
  for (int j = 0; j < n; ++j) {
    r1[j] = u(rng);
    r2[j] = u(rng);
    r3[j] = r1[j] + r2[j];
  }
  const double d = 1e-10;
  Vec h(n * n, 0.0), g(n);
  for (int j = 0; j < n; ++j) {
    h[j * n + j] = 1;
    g[j] = u(rng);
  }
  const Problem p = boxed(n, h, g, -1, 1, {r1, r2, r3}, {0, 0, d});
  auto smax = [](const Vec& r) {
    double m = 0;
    for (double v : r) m = std::max(m, std::fabs(v));
    return m;
  };
  const double tstar = d / (smax(r1) + smax(r2) + smax(r3));
  for (IWORD phase1 : {0, 1})
    for (Config cf : all_configs()) {
      SCOPED_TRACE(label(cf) + ", phase 1 " + std::to_string(phase1));
      const QpRun r = run_config(p, cf, phase1);
      ASSERT_EQ(r.ifail, ORVK_QP_WORK_OK);
      EXPECT_EQ(r.iret, ORVK_QP_INFEASIBLE);
      for (int j = 0; j < n; ++j) {
        EXPECT_GE(r.x[j], -1 - 1e-14) << "x" << j;
        EXPECT_LE(r.x[j], 1 + 1e-14) << "x" << j;
      }
      double worst = 0;
      for (int i = 0; i < 3; ++i) {
        const Vec& row = i == 0 ? r1 : i == 1 ? r2 : r3;
        worst = std::max(worst, std::fabs(p.row_dot(i, r.x.data()) - p.b[i]) / smax(row));
      }
      EXPECT_LE(worst, tstar * (1 + 1e-6));
      EXPECT_GE(worst, tstar * (1 - 1e-6));
    }
}

// Two copies of one row that disagree by D = 2e-8 beside a box that keeps
// the point away from the minimum-norm point of the row: x1 + x2 = 2 and
// x1 + x2 = 2 + D within 1.5 <= x1 <= 2, 0 <= x2 <= 0.5.  The
// minimum-norm point (1, 1) lies outside the box; the least violation
// within it, in units of the rows' largest coefficient (1), is D/2, where
// x1 + x2 = 2 + D/2 (both rows missed by D/2, one from above, one from
// below), and no point meets both rows to their feasibility tolerance
// (about 4.4e-9 here).  Every configuration ends with IRET 1 at such a
// point inside the box.
TEST_F(QpVerdictTest, DisagreeingRowsReturnAPointInsideTheBounds) {
  Problem p = boxed(2, {1, 0, 0, 1}, {0, 0}, 0, 0, {{1, 1}, {1, 1}}, {2, 2 + 2e-8});
  p.b[2] = 2;      // x1 <= 2
  p.b[3] = 0.5;    // x2 <= 0.5
  p.b[4] = -1.5;   // -x1 <= -1.5
  p.b[5] = 0;      // -x2 <= 0
  for (IWORD phase1 : {0, 1})
    for (Config cf : all_configs()) {
      SCOPED_TRACE(label(cf) + ", phase 1 " + std::to_string(phase1));
      const QpRun r = run_config(p, cf, phase1);
      ASSERT_EQ(r.ifail, ORVK_QP_WORK_OK);
      EXPECT_EQ(r.iret, ORVK_QP_INFEASIBLE);
      EXPECT_GE(r.x[0], 1.5 - 1e-15);
      EXPECT_LE(r.x[0], 2 + 1e-15);
      EXPECT_GE(r.x[1], -1e-15);
      EXPECT_LE(r.x[1], 0.5 + 1e-15);
      EXPECT_NEAR(r.x[0] + r.x[1], 2 + 1e-8, 1e-15);
    }
}

// A NaN or an infinity in G, H, a row or a right-hand side is refused
// before anything is changed: IRET 5, IFAIL 1, X as given, ITER not
// written, and the line naming the array and the position (from 1, in the
// array as passed: H and AC hold their stored entries).  +Inf in the
// right-hand side of an inequality row is an absent bound, not refused.
TEST_F(QpVerdictTest, NonFiniteDataIsRefusedWithItsPosition) {
  // H = I (entries 1 and 2 of H as stored: the diagonal), g = (-1, -1),
  // one equality row x1 + x2 = 1 (AC entries 1, 2), then the bounds
  // 0 <= x <= 10 (AC entries 3 on: a value put where the dense row has a
  // zero becomes a stored entry of its own: row 3, column 1 is entry 4).
  const Problem base =
      boxed(2, {1, 0, 0, 1}, {-1, -1}, 0, 10, {{1, 1}}, {1});
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    int which;  // 0 G, 1 H, 2 A, 3 B
    int pos;    // position in the dense data of the test problem
    double v;
    const char* line;  // empty: not refused
  };
  const Case cases[] = {
      {"NaN in G", 0, 1, nan, "\n     NON-FINITE VALUE IN G AT POSITION         2\n"},
      {"Inf in G", 0, 0, inf, "\n     NON-FINITE VALUE IN G AT POSITION         1\n"},
      {"NaN in H", 1, 3, nan, "\n     NON-FINITE VALUE IN H AT POSITION         2\n"},
      {"-Inf in H", 1, 0, -inf, "\n     NON-FINITE VALUE IN H AT POSITION         1\n"},
      {"NaN in a row", 2, 1, nan, "\n     NON-FINITE VALUE IN AC AT POSITION         2\n"},
      {"Inf in a bound row", 2, 4, inf, "\n     NON-FINITE VALUE IN AC AT POSITION         4\n"},
      {"NaN in B", 3, 0, nan, "\n     NON-FINITE VALUE IN B AT POSITION         1\n"},
      {"Inf in an equality's B", 3, 0, inf, "\n     NON-FINITE VALUE IN B AT POSITION         1\n"},
      {"-Inf in a bound's B", 3, 3, -inf, "\n     NON-FINITE VALUE IN B AT POSITION         4\n"},
      {"NaN in a bound's B", 3, 2, nan, "\n     NON-FINITE VALUE IN B AT POSITION         3\n"},
      {"+Inf in a bound's B", 3, 2, inf, ""},
  };
  for (const Case& c : cases)
    for (IWORD solver : kKktSolvers) {
      SCOPED_TRACE(std::string(c.name) + ", solver " + std::to_string(solver));
      Problem p = base;
      (c.which == 0 ? p.g : c.which == 1 ? p.h : c.which == 2 ? p.a : p.b)[c.pos] = c.v;
      reset_blocks();
      ORVK_NLPINT[ORVK_NLPINT_KKTSOLV - 1] = solver;
      ORVK_NLPINT[ORVK_NLPINT_QPUNIT - 1] = 77;
      orvika_test::UnitCapture cap(77);
      QpRun r;
      r.x.assign(p.n + p.meq + p.mineq, 7.0);
      r.iter = -5;
      Options o;
      o.lwles = 50000;
      call(p, o, r);
      if (*c.line == 0) {
        // x1 <= +Inf: the bound is absent; the minimiser is x = (1/2, 1/2).
        EXPECT_EQ(r.iret, ORVK_QP_SOLVED);
        EXPECT_NEAR(r.x[0], 0.5, 1e-12);
        EXPECT_NEAR(r.x[1], 0.5, 1e-12);
        continue;
      }
      EXPECT_EQ(r.iret, ORVK_QP_REFUSED);
      EXPECT_EQ(r.ifail, ORVK_QP_WORK_SHORT);
      EXPECT_EQ(r.iter, -5);
      for (double v : r.x) EXPECT_EQ(v, 7.0);
      EXPECT_EQ(cap.text(), c.line);
    }
}

// A run that reaches the iteration limit writes ITER (the iterations done,
// 31: counted 0 to 30, then one more) with IRET 2: variant 1 brings in one
// bound per iteration, and with 40 binding upper bounds (H = I, g = -2,
// |x_j| <= 1) its set never stands within the limit.
TEST_F(QpVerdictTest, IterationLimitWritesTheCountDone) {
  const int n = 40;
  const Problem p = boxed(n, [&] {
    Vec h(n * n, 0.0);
    for (int j = 0; j < n; ++j) h[j * n + j] = 1;
    return h;
  }(), Vec(n, -2.0), -1, 1);
  for (IWORD solver : kKktSolvers) {
    SCOPED_TRACE("solver " + std::to_string(solver));
    reset_blocks();
    ORVK_NLPINT[ORVK_NLPINT_KKTSOLV - 1] = solver;
    QpRun r;
    r.iter = -5;
    Options o;
    o.lrw_delta = 2 * n * (2 * n + 1) / 2;
    o.lwles = 200000;
    call(p, o, r);
    EXPECT_EQ(r.iret, ORVK_QP_MAX_ITERATIONS);
    EXPECT_EQ(r.iter, 31);
  }
}


// Random problems in mixed units (mixed_problem: variables and rows
// restated by factors 1e-8..1e8), judged in the units of x, where the
// answer is plain: every one is consistent and bounded, so IRET 1 and 4
// are wrong, and IRET 0 must come with x = S y, multipliers R_i lambda_i
// that meet the rows, the stationarity conditions and the signs (to 1e-6
// relative, judge_point).  Problems 8 and 29 once ended with IRET 0 at a
// point that violates a row by 0.22 and 1.18 (a row in small-unit
// variables took its tolerance from a large-unit variable elsewhere); 48
// once ended infeasible under GMRES; 18 and 24 hold dependent rows whose
// phase-1 point is met only to the LP's rounding.  Problems 20, 35 and
// 131 (a nearly parallel pair, kind 2) and 99 and 144 (dependent rows)
// once ended with IRET 0 at points that miss stationarity (by 1e-2 of a
// Hessian row's terms in 20, where a bound row in small units was given
// multiplier 0 although it was negative beyond rounding of that row);
// on kind 2 the minimiser must also hold the variable the pair fixes
// (pinned_miss at most one unit).  Problem 86 (N 92, a nearly parallel
// pair) once ended with IRET 1: its pair was taken as dependent and
// inconsistent, and the phase-1 LP, which ended without a proof, was
// taken as one.
TEST_F(QpVerdictTest, MixedUnitsEndAtTheMinimiserOrFailHonestly) {
  for (int t : {8, 18, 24, 29, 48, 20, 35, 99, 131, 144, 86}) {
    const MixedCase mc = mixed_problem(t);
    ASSERT_NE(mc.kind, 1);
    const Problem& p = mc.scaled;
    const Csr hc = lower_csr(p), cc = rows_csr(p);
    const IWORD nnz = (hc.ia.back() - 1) + (cc.ia.back() - 1), kmax = 2 * p.n + p.meq;
    const int mrow = p.meq + p.mineq;
    for (Config cf : all_configs()) {
      SCOPED_TRACE("problem " + std::to_string(t) + ", " + label(cf));
      reset_blocks();
      ORVK_NLPINT[ORVK_NLPINT_KKTSOLV - 1] = cf.solver;
      Options o;
      o.mact = cf.mact;
      o.lwles = 60 * nnz + 20 * (kmax + mrow) + 12 * kmax * 50 + 10 * p.n * p.n + 20000;
      o.lrw_delta = 5 * (p.meq + p.n) + kmax * (kmax + 1) / 2;
      QpRun r;
      call(p, o, r);
      EXPECT_NE(r.iret, ORVK_QP_INFEASIBLE);
      EXPECT_NE(r.iret, ORVK_QP_UNBOUNDED);
      if (r.iret != ORVK_QP_SOLVED) {
        continue;
      }
      Vec X(p.n + mrow);
      for (int j = 0; j < p.n; ++j) X[j] = r.x[j] * mc.colscale[j];
      for (int i = 0; i < mrow; ++i) X[p.n + i] = r.x[p.n + i] * mc.rowscale[i];
      std::string why;
      EXPECT_EQ(judge_point(mc.plain, X, 1e-6, 1e-7, why), Verdict::kMinimiser) << why;
      EXPECT_LE(pinned_miss(mc, X), 1.0);
    }
  }
}

}  // namespace
