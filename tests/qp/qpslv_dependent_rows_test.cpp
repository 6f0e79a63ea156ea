// ORVK_QPSLV on degenerate rows: equality rows that repeat linear
// combinations of the others (consistent: solved; inconsistent: IRET 1),
// nearly parallel rows from a sequential QP run (never a false success nor
// a false verdict of unboundedness), and the point of least violation that
// an infeasible problem in other units returns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "qp/qp_test_util.hpp"

namespace {

using namespace qp_test;

class QpDegenerateRowsTest : public FreshBlocks {};

// LWLES: the lengths of RWLES and IWLES, by default the sparse solvers'
// work for N up to 24, and for the dense solver, whose caller passes
// little (it needs none), too little for a phase-1 LP.
QpRun run(const Problem& p, Config c, IWORD lwles = 0) {
  reset_blocks();
  ORVK_NLPINT[ORVK_NLPINT_KKTSOLV - 1] = c.solver;
  Options o;
  o.mact = c.mact;
  o.lwles = lwles > 0 ? lwles : c.solver == ORVK_QP_KKT_DENSE ? 3000 : 50000;
  // Room for KKT orders up to 2N + MEQ (5 words each beyond 2N): the rows
  // left out keep their places in the KKT systems.
  o.lrw_delta = 5 * p.meq;
  QpRun r;
  call(p, o, r);
  return r;
}

// Consistent dependent equality rows: every configuration solves the
// problem without the dependent rows and with them, ending normally at the
// minimiser, judged by the first-order conditions (rows met, g + Hx +
// A'lambda = 0, inequality multipliers >= 0 and 0 on inactive rows) and
// Z'HZ positive definite, which for a strictly convex problem certify the
// global minimum.  The dependent rows are left out of the KKT systems, so
// no KKT matrix is singular and no feasible point of a phase-1 LP is
// needed: the dense solver's caller, who passes little work for the
// sparse solvers, gets the minimiser too.
TEST_F(QpDegenerateRowsTest, ConsistentDependentEqualityRowsAreSolved) {
  for (unsigned t = 0; t < 8; ++t) {
    const Problem p = dependent_rows_problem(4400 + t, 0.0, 24);
    const Problem q = dependent_rows_problem(4400 + t, 0.0, 24, false);
    for (Config cf : all_configs()) {
      SCOPED_TRACE("problem " + std::to_string(t) + " (N " + std::to_string(p.n) + ", MEQ " +
                   std::to_string(p.meq) + "), " + label(cf));
      const QpRun r = run(p, cf);
      ASSERT_EQ(r.ifail, ORVK_QP_WORK_OK);
      EXPECT_EQ(run(q, cf).iret, ORVK_QP_SOLVED) << "without the dependent rows";
      EXPECT_EQ(r.iret, ORVK_QP_SOLVED) << "ITER " << r.iter << " ISING " << r.ising;
      std::string why;
      EXPECT_TRUE(local_minimiser(p, r.x, 1e-8, why)) << why;
    }
  }
}

// The same rows with one dependent row's right-hand side moved by 1% of
// its size: the rows admit no point, and every configuration says so (IRET
// 1).  Given room in RWLES for the phase-1 LP (the finish's words for N +
// 1 variables), the point returned is the LP's point of least violation,
// inside the box; the dense solver's caller who passes little work for the
// sparse solvers (3000 words, too few for the LP) gets the verdict of the
// rows' disagreement alone, at the minimum-norm point of the others.
TEST_F(QpDegenerateRowsTest, InconsistentDependentEqualityRowsAreInfeasible) {
  for (unsigned t = 0; t < 6; ++t) {
    const Problem p = dependent_rows_problem(4500 + t, 0.01, 24);
    for (Config cf : all_configs())
      for (bool lp_room : {true, false}) {
        if (!lp_room && cf.solver != ORVK_QP_KKT_DENSE) continue;
        SCOPED_TRACE("problem " + std::to_string(t) + " (N " + std::to_string(p.n) + ", MEQ " +
                     std::to_string(p.meq) + "), " + label(cf) +
                     (lp_room ? "" : ", no room for the LP"));
        const QpRun r = run(p, cf, lp_room ? 50000 : 3000);
        ASSERT_EQ(r.ifail, ORVK_QP_WORK_OK);
        EXPECT_EQ(r.iret, ORVK_QP_INFEASIBLE)
            << "ITER " << r.iter;
        if (!lp_room) continue;
        for (int j = 0; j < p.n; ++j) EXPECT_LE(std::fabs(r.x[j]), 1.0 + 1e-12) << "x" << j;
      }
  }
}

// Dependent equality rows without coefficients (0 = 0): a flagged row
// enters the KKT systems as one diagonal entry, where the row as given has
// none.  With H = 0 and one coefficient in all (x = 1), the KKT arrays
// (15 words an entry as given) have no room for fifteen such entries, so
// no row is flagged and every KKT matrix keeps its fifteen empty rows: the
// dense and sparse solvers stop on the room of their own factors (IRET 5,
// IFAIL 1, X untouched at 0), within the work arrays (the fuzz target's
// case); GMRES, whose work is ample here, ends normally at x = 1.
TEST_F(QpDegenerateRowsTest, EmptyDependentRowsStayWithinTheWorkArrays) {
  Problem p;
  p.n = 1;
  p.meq = 16;
  p.h = {0};
  p.g = {0};
  p.a.assign(16, 0.0);
  p.a[0] = 1;
  p.b.assign(16, 0.0);
  p.b[0] = 1;
  for (Config cf : all_configs()) {
    SCOPED_TRACE(label(cf));
    const QpRun r = run(p, cf);
    const bool solved = cf.solver == ORVK_QP_KKT_GMRES;
    EXPECT_EQ(r.iret, solved ? ORVK_QP_SOLVED : ORVK_QP_REFUSED);
    EXPECT_EQ(r.ifail, solved ? ORVK_QP_WORK_OK : ORVK_QP_WORK_SHORT);
    EXPECT_NEAR(r.x[0], solved ? 1.0 : 0.0, 1e-12);
  }
}

}  // namespace

namespace {

// min g'x + x'Hx/2 over x in R^2 with the row a1 x1 + x2 <= b and the
// bounds x >= l (no upper bounds: x_j <= 1e20, absent), in the layout of
// the solver's bound rows: x1 <= 1e20, x2 <= 1e20, -x1 <= -l1, -x2 <= 0,
// then the general row.
Problem near_parallel(double g1, double h11, double h21, double h22, double a1, double b,
                      double l1) {
  Problem p;
  p.n = 2;
  p.mineq = 5;
  p.h = {h11, h21, h21, h22};
  p.g = {g1, 0};
  p.a = {1, 0, 0, 1, -1, 0, 0, -1, a1, 1};
  p.b = {1e20, 1e20, -l1, 0, b};
  return p;
}

// Subproblems of a sequential QP run on Hock-Schittkowski problem 13, whose
// constraint qualification fails at its solution: the row a1 x1 + x2 <= b
// meets the bound x2 >= 0 at an angle a1 of 5e-10 to 6e-13, so the feasible
// set is a thin triangle (x1 from l1 to about b/a1) and H (positive
// definite, entries from 4e-6 to 4e4) is strictly convex: never unbounded.
// The minimum over the triangle lies at the stationary point of one of
// its faces (the interior, an edge or a vertex); f* and x* are the best of
// the feasible ones, computed in exact rational arithmetic from the
// doubles below (Python's fractions.Fraction): in all three x* is the
// vertex (b/a1, 0), where g1 + H11 x1 < 0 still pushes x1 against the row.
// The cases show that H11, tiny beside N max|H|, is still curvature, that
// a row at an angle of 6e-13 to a bound still blocks a step along it, and
// that a GMRES solution is not taken for the minimiser where the rows are
// this close.
TEST_F(QpDegenerateRowsTest, NearlyParallelRowsEndAtTheMinimiser) {
  struct Case {
    const char* name;
    Problem p;
    double fstar, x1star;
  };
  const Case cases[] = {
      {"A",
       near_parallel(-2.0000009156833616, 3.8376944962173784e-06, 0.370546169031161,
                     35795.153377562187, 6.2885701400551617e-13, 9.5972317422930904e-20,
                     -0.99999954215831921),
       -3.0522792693921394e-07, 1.5261389359662777e-07},
      {"B",
       near_parallel(-1.9999746713135482, 3.8381540317775701e-06, 0.37056836214028088,
                     35795.152983944456, 4.8115676802926453e-10, -2.0311781519271485e-15,
                     -1.0000126643432259),
       8.4427885602331177e-06, -4.2214477419625735e-06},
      {"C",
       near_parallel(-2.0000030904313455, 3.8376944962173784e-06, 0.370546169031161,
                     35795.153377562187, 7.163074424899253e-12, 3.6894982885424912e-18,
                     -0.99999845478432736),
       -1.0301453735525412e-06, 5.1507189087936678e-07},
  };
  for (const Case& c : cases)
    for (Config cf : all_configs()) {
      SCOPED_TRACE(std::string("problem ") + c.name + ", " + label(cf));
      const QpRun r = run(c.p, cf);
      ASSERT_EQ(r.ifail, ORVK_QP_WORK_OK);
      ASSERT_EQ(r.iret, ORVK_QP_SOLVED) << "ITER " << r.iter;
      // f varies by |g1| ~ 2 per unit of x1: the point is the minimiser to
      // about 1e-12 absolute in x1.
      EXPECT_NEAR(c.p.objective(r.x.data()), c.fstar, 4e-12);
      EXPECT_NEAR(r.x[0], c.x1star, 2e-12);
      EXPECT_NEAR(r.x[1], 0.0, 1e-15);
    }
}

}  // namespace

namespace {

// An infeasible problem in other units: 0 <= x_j <= 10 as 100 x_j <= 1000
// and -100 x_j <= 0, and two general rows on s = x1 + x2 + x3, s <= 1 in
// units of 1e3 (1e3 s <= 1e3) and s >= 1 + 3e-7 in units of 1e-2
// (-1e-2 s <= -1e-2 (1 + 3e-7)); H = diag(1, 2, 3) 1e3, g = (-1, -2, 0.5) 1e3.
// Measured in units of each row's largest coefficient, the largest
// violation of the general rows within the bounds is least when both miss
// by the same amount: s = 1 + 1.5e-7, violation 1.5e-7.  Every
// configuration, with the phase-1 switch or without, ends with IRET 1 at
// such a point: inside the bounds, the largest violation 1.5e-7, not at
// x = 0 (violation 1), nor at (1/3, 2/3, 0) (violation 3e-7), nor at the
// point that minimises the largest violation of the unscaled rows.
TEST_F(QpDegenerateRowsTest, InfeasibleRunReturnsThePointOfLeastViolation) {
  Problem p = boxed(3, {1e3, 0, 0, 0, 2e3, 0, 0, 0, 3e3}, {-1e3, -2e3, 5e2}, 0, 10, {}, {},
                    {{1e3, 1e3, 1e3}, {-1e-2, -1e-2, -1e-2}}, {1e3, -1e-2 * (1 + 3e-7)});
  for (int r = 0; r < 6; ++r) {
    for (int j = 0; j < 3; ++j) p.a[r * 3 + j] *= 100;
    p.b[r] *= 100;
  }
  for (IWORD phase1 : {0, 1})
    for (Config cf : all_configs()) {
      SCOPED_TRACE(label(cf) + ", phase 1 " + std::to_string(phase1));
      reset_blocks();
      ORVK_NLPINT[ORVK_NLPINT_KKTSOLV - 1] = cf.solver;
      ORVK_NLPINT[ORVK_NLPINT_PHASE1 - 1] = phase1;
      Options o;
      o.mact = cf.mact;
      QpRun r;
      call(p, o, r);
      ASSERT_EQ(r.ifail, ORVK_QP_WORK_OK);
      EXPECT_EQ(r.iret, ORVK_QP_INFEASIBLE);
      double worst = 0;
      for (int i = 0; i < p.mineq; ++i) {
        double amax = 0;
        for (int j = 0; j < 3; ++j) amax = std::max(amax, std::fabs(p.A(i, j)));
        const double v = (p.row_dot(i, r.x.data()) - p.b[i]) / amax;
        if (i < 6) {
          EXPECT_LE(v, 1e-12) << "bound row " << i;
        }
        worst = std::max(worst, v);
      }
      EXPECT_NEAR(worst, 1.5e-7, 1e-12);
    }
}

}  // namespace

namespace {

class QpNoBoundRowsTest : public FreshBlocks {};

// Dependent equality rows that disagree (x1 + x2 = 0 and 2 x1 + 2 x2 =
// 1e-3) with no inequality rows at all: the proof of infeasibility from the
// LP's multipliers needs the 2N bound rows and must not look for them
// beyond the rows given (the fuzz targets' case).  No x meets both rows, so
// the run ends infeasible (the LP's least violation is beyond rounding).
TEST_F(QpNoBoundRowsTest, DisagreeingEqualitiesWithoutBoundRows) {
  Problem p;
  p.n = 2;
  p.meq = 2;
  p.h = {1, 0, 0, 1};
  p.g = {0, 0};
  p.a = {1, 1, 2, 2};
  p.b = {0, 1e-3};
  for (Config cf : all_configs()) {
    SCOPED_TRACE(label(cf));
    const QpRun r = run(p, cf);
    EXPECT_EQ(r.iret, ORVK_QP_INFEASIBLE);
  }
}

}  // namespace
