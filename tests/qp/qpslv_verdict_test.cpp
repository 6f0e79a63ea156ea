// ORVK_QPSLV verdicts that must not depend on how a problem is stated:
// equality rows nearly parallel in one set of units and plainly independent
// in another, the point an infeasible run returns, non-finite data, and
// the iteration count of a run that reaches the limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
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
// bound rows -1e3 <= y1 <= 1e3 far from the solution give the active-set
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
    p.b.insert(p.b.end(), {1e3, 1e20, 1e3, 1e20});
  }
  return p;
}

// Two independent rows in any units: no configuration calls them
// infeasible (or the problem unbounded).  Every configuration ends at the
// minimiser with IRET 0 while the second row's x2 coefficient, c VARSCALE,
// keeps the rows at an angle of at least 1e-13 in the units given.  Below
// that the KKT solvers and the finish, which judge pivots and working rows
// in the units given, find the rows dependent, and the run ends with IRET
// 2, an honest failure: the dense solver and GMRES from an angle of 1e-14
// on, the sparse solver from 1e-17 on.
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
          const bool solved =
              angle > 0.5e-13 || (cf.solver == ORVK_QP_KKT_SPARSE && angle > 0.5e-16);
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
