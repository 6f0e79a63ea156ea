// ORVK_QPSLV on nonconvex and semidefinite problems: a normal end (IRET 0)
// only at a local minimiser, judged by the second-order conditions;
// unbounded problems end with code 4; bounds of magnitude 1e20 are absent.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>
#include <random>
#include <string>

#include "qp/qp_test_util.hpp"
#include "support/capture.hpp"

namespace {

using namespace qp_test;

class QpSecondOrderTest : public FreshBlocks {};

QpRun run(const Problem& p, Config c, IWORD iprint = 0) {
  reset_blocks();
  ORVK_NLPINT[ORVK_NLPINT_KKTSOLV - 1] = c.solver;
  Options o;
  o.mact = c.mact;
  o.iprint = iprint;
  QpRun r;
  call(p, o, r);
  return r;
}

// The examples of nonconvex, semidefinite and unbounded problems: each run,
// with every KKT solver and variant, ends at the known minimiser or (for a
// nonconvex problem) at some local minimiser no worse than the worst local
// minimum, or with code 4 when the problem is unbounded below.
TEST_F(QpSecondOrderTest, KnownCasesEndAtAMinimiserOrUnbounded) {
  struct Case {
    const char* what;
    Problem p;
    IWORD iret;
    Vec x;       // the minimiser (empty: any local minimiser)
    double fmax;  // objective of the worst local minimum (when x is empty)
  };
  const double big = 1e20;
  const Case cases[] = {
      // f = x1^2/2 - x2^2/2 + 0.1 x1 + 0.05 x2: saddle at (-0.1, 0.05); the
      // local minima (-0.1, -1) (-0.555, global) and (-0.1, 1) (-0.455).
      {"saddle in a box", boxed(2, {1, 0, 0, -1}, {0.1, 0.05}, -1, 1), ORVK_QP_SOLVED, {}, -0.455},
      // f = -|x|^2/2 + 0.1 x1 - 0.2 x2: maximum at (0.1, -0.2); the corners
      // are the local minima, the worst (1, -1) with -0.7.
      {"maximum in a box", boxed(2, {-1, 0, 0, -1}, {0.1, -0.2}, -1, 1), ORVK_QP_SOLVED, {}, -0.7},
      // f = -|x|^2/2 - 0.1 x1 - 0.2 x2 on [-1, 1]^2 with x1 + x2 <= 2 and
      // x1 - x2 <= 2 through two corners (three rows active there): the
      // corners are the local minima, the worst (-1, -1) with -0.7.
      {"degenerate corners",
       boxed(2, {-1, 0, 0, -1}, {-0.1, -0.2}, -1, 1, {}, {}, {{1, 1}, {1, -1}}, {2, 2}),
       ORVK_QP_SOLVED, {}, -0.7},
      // f = x2^2/2 - x1 + 0.5 x2 on [-1, 1]^2: minimiser (1, -0.5).
      {"semidefinite H in a box", boxed(2, {0, 0, 0, 1}, {-1, 0.5}, -1, 1), ORVK_QP_SOLVED,
       {1, -0.5}, 0},
      // An LP in a box: x_j at the bound against the sign of g_j.
      {"LP in a box", boxed(3, Vec(9, 0.0), {1, -2, 0.5}, -1, 1), ORVK_QP_SOLVED, {-1, 1, -1}, 0},
      // Free variables (bounds +-1e20) of a convex problem: x = -H^-1 g.
      {"convex, free variables", boxed(2, {2, 0, 0, 1}, {1, -1}, -big, big), ORVK_QP_SOLVED,
       {-0.5, 1}, 0},
      // Negative curvature along x2 that only absent bounds block.
      {"nonconvex, free variable", boxed(2, {1, 0, 0, -1}, {0.1, 0.05}, -big, big),
       ORVK_QP_UNBOUNDED, {}, 0},
      // Zero curvature and a gradient along x2, x2 free; x1 in [-1, 1].
      {"semidefinite, free variable",
       [&] {
         Problem p = boxed(2, {1, 0, 0, 0}, {0, 1}, -1, 1);
         p.b[1] = p.b[3] = big;
         return p;
       }(),
       ORVK_QP_UNBOUNDED, {}, 0},
      // Equality x1 = 0.5 with negative curvature on its null space.
      {"equality, indefinite on its null space",
       [] {
         Problem p;
         p.n = 2;
         p.meq = 1;
         p.h = {1, 0, 0, -1};
         p.g = {0, 0.1};
         p.a = {1, 0};
         p.b = {0.5};
         return p;
       }(),
       ORVK_QP_UNBOUNDED, {}, 0},
      // H indefinite, but positive on the null space of x1 = 0.5:
      // x = (0.5, -0.1).
      {"equality, positive on its null space",
       [] {
         Problem p;
         p.n = 2;
         p.meq = 1;
         p.h = {-1, 0, 0, 1};
         p.g = {0, 0.1};
         p.a = {1, 0};
         p.b = {0.5};
         return p;
       }(),
       ORVK_QP_SOLVED, {0.5, -0.1}, 0},
  };
  for (const Case& c : cases)
    for (Config cf : all_configs()) {
      SCOPED_TRACE(std::string(c.what) + ", " + label(cf));
      const QpRun r = run(c.p, cf);
      ASSERT_EQ(r.ifail, ORVK_QP_WORK_OK);
      EXPECT_EQ(r.iret, c.iret);
      if (r.iret != ORVK_QP_SOLVED) continue;
      std::string why;
      EXPECT_TRUE(local_minimiser(c.p, r.x, 1e-8, why)) << why;
      if (!c.x.empty()) {
        for (int j = 0; j < c.p.n; ++j) EXPECT_NEAR(r.x[j], c.x[j], 1e-9) << "x" << j + 1;
      } else {
        EXPECT_LE(c.p.objective(r.x.data()), c.fmax + 1e-9);
      }
      double xmax = 0;
      for (int j = 0; j < c.p.n; ++j) xmax = std::max(xmax, std::fabs(r.x[j]));
      EXPECT_LT(xmax, 1e3);
    }
}

// Infeasible and feasible problems whose rows are not the N bounds and the
// general rows (so the simplex check has no verdict): code 1 only for the
// infeasible ones, which the phase-1 LP proves; the feasible ones solved.
TEST_F(QpSecondOrderTest, InfeasibleOnlyWhenProvenForAnyLayoutOfRows) {
  struct Case {
    const char* what;
    Vec h, g, a, b;
    int meq;
    IWORD iret;
    Vec x;
  };
  const Case cases[] = {
      // x1 + x2 <= -1 with x >= 0: no point.
      {"crossing rows", {1, 0, 0, 1}, {0, 0}, {1, 1, -1, 0, 0, -1}, {-1, 0, 0}, 0,
       ORVK_QP_INFEASIBLE, {}},
      // x1 + x2 = 3 with x1 <= 1, x2 <= 1: no point.
      {"equality beyond the rows", {1, 0, 0, 1}, {0, 0}, {1, 1, 1, 0, 0, 1}, {3, 1, 1}, 1,
       ORVK_QP_INFEASIBLE, {}},
      // min |x|^2/2 + x1 + x2 with x1 + x2 >= 1 (-x1 - x2 <= -1), x1 <= 2:
      // x = (1/2, 1/2), the origin infeasible.
      {"feasible, origin outside", {1, 0, 0, 1}, {1, 1}, {-1, -1, 1, 0}, {-1, 2}, 0,
       ORVK_QP_SOLVED, {0.5, 0.5}},
      // Nonconvex: min -x1^2/2 with 1 <= x1 <= 3 (as -x1 <= -1, x1 <= 3),
      // x2 = 0 (H = diag(-1, 1)): local minima x1 = 1 and x1 = 3 (global).
      {"nonconvex, origin outside", {-1, 0, 0, 1}, {0, 0}, {0, 1, -1, 0, 1, 0}, {0, -1, 3}, 1,
       ORVK_QP_SOLVED, {}},
  };
  for (const Case& c : cases)
    for (Config cf : all_configs()) {
      SCOPED_TRACE(std::string(c.what) + ", " + label(cf));
      Problem p;
      p.n = 2;
      p.meq = c.meq;
      p.mineq = static_cast<int>(c.b.size()) - c.meq;
      p.h = c.h;
      p.g = c.g;
      p.a = c.a;
      p.b = c.b;
      const QpRun r = run(p, cf);
      ASSERT_EQ(r.ifail, ORVK_QP_WORK_OK);
      EXPECT_EQ(r.iret, c.iret);
      if (r.iret != ORVK_QP_SOLVED) continue;
      std::string why;
      EXPECT_TRUE(local_minimiser(p, r.x, 1e-8, why)) << why;
      for (size_t j = 0; j < c.x.size(); ++j) EXPECT_NEAR(r.x[j], c.x[j], 1e-9);
    }
}

// A warm start from the end of a run that went through the finish (a
// saddle at the start) takes over its active set and ends at once at the
// same minimiser, as an optimiser's next QP of the same structure does.
TEST_F(QpSecondOrderTest, WarmStartAfterTheFinishEndsAtOnce) {
  const Problem p = boxed(2, {1, 0, 0, -1}, {0.1, 0.05}, -1, 1);
  for (Config cf : all_configs()) {
    SCOPED_TRACE(label(cf));
    reset_blocks();
    ORVK_NLPINT[ORVK_NLPINT_KKTSOLV - 1] = cf.solver;
    Options o;
    o.mact = cf.mact;
    QpRun r;
    call(p, o, r);
    ASSERT_EQ(r.iret, ORVK_QP_SOLVED);
    const Vec x1(r.x.begin(), r.x.begin() + p.n);
    ORVK_NLPINT[ORVK_NLPINT_WARM - 1] = ORVK_TRUE;
    call(p, o, r);
    EXPECT_EQ(r.iret, ORVK_QP_SOLVED);
    EXPECT_EQ(r.iter, 0);
    for (int j = 0; j < p.n; ++j) EXPECT_NEAR(r.x[j], x1[j], 1e-9);
    std::string why;
    EXPECT_TRUE(local_minimiser(p, r.x, 1e-8, why)) << why;
  }
}

// The unbounded end prints its line at every print level but 0.
TEST_F(QpSecondOrderTest, UnboundedEndPrintsItsLine) {
  const Problem p = boxed(2, {1, 0, 0, -1}, {0.1, 0.05}, -1e20, 1e20);
  orvika_test::UnitCapture cap(77);
  const QpRun r = run(p, {1, 1}, -1);
  EXPECT_EQ(r.iret, ORVK_QP_UNBOUNDED);
  EXPECT_EQ(cap.text(), "\n    *** QP OBJECTIVE IS UNBOUNDED BELOW ***\n");
}

// An unbounded end found after the finish has moved returns the point it
// reached, with its working rows.  f = -x1^2/2 + 0.1 x1 + x2, x1 in [-1, 1],
// x2 free: the run reaches the finish at x = 0 (the KKT matrix of no active
// row is singular); the negative curvature along x1, against the slope 0.1,
// leads to x1 = -1 where the row -x1 <= 1 blocks; on that row the curvature
// along x2 is zero and the slope 1 descends, and no row blocks it.  So X =
// (-1, 0), that row (inequality 3) the one active, no multipliers.
TEST_F(QpSecondOrderTest, UnboundedEndReturnsThePointReached) {
  Problem p = boxed(2, {-1, 0, 0, 0}, {0.1, 1}, -1, 1);
  p.b[1] = p.b[3] = 1e20;  // x2 free
  for (Config cf : all_configs()) {
    SCOPED_TRACE(label(cf));
    const QpRun r = run(p, cf);
    ASSERT_EQ(r.ifail, ORVK_QP_WORK_OK);
    ASSERT_EQ(r.iret, ORVK_QP_UNBOUNDED);
    EXPECT_EQ(r.x[0], -1.0);
    EXPECT_EQ(r.x[1], 0.0);
    for (int j = p.n; j < p.n + p.mineq; ++j) EXPECT_EQ(r.x[j], 0.0) << "X(" << j + 1 << ")";
    EXPECT_EQ(r.ncact, 1);
    for (int i = 0; i < p.mineq; ++i)
      EXPECT_EQ((r.lact[i] & 1) != 0, i == 2) << "LACT(" << i + 1 << ")";
  }
}

// The GMRES solver's line for a KKT solve that reaches its restart limit is
// printed at every print level, IPRINT 0 too.  min 3.125 x + h x^2/2 with
// h of underflow size and the row 0 x <= 0, active at the cold start x = 0:
// the KKT matrix diag(h, 0) with right-hand side (-3.125, 0) has its
// solution x = -3.125/h beyond the range of the numbers, so GMRES never
// meets its tolerance; the run then ends unbounded (the finish's verdict).
TEST_F(QpSecondOrderTest, GmresRestartLimitLineAtEveryPrintLevel) {
  Problem p;
  p.n = 1;
  p.mineq = 1;
  p.h = {3.1017302910314706e-310};
  p.g = {3.125};
  p.a = {0};
  p.b = {0};
  for (IWORD mact : {ORVK_QP_MACT_ONE, ORVK_QP_MACT_ALL_IN, ORVK_QP_MACT_ALL_OUT}) {
    SCOPED_TRACE(mact);
    orvika_test::UnitCapture cap(77);
    const QpRun r = run(p, {ORVK_QP_KKT_GMRES, mact}, 0);
    EXPECT_EQ(r.iret, ORVK_QP_UNBOUNDED);
    EXPECT_EQ(cap.text(), "\n\n    MAXIMUM ITERATION NUMBER IS EXCEEDED in GMRES\n");
  }
}

// Random nonconvex problems (N = 2..6, H symmetric with entries in [-1, 1],
// the box [-1, 1]^N, up to two general rows and an equality row, all met
// by x = 0; some scaled by 1e3 in the objective), solved with every KKT
// solver and variant.  No run may end with IRET 0 at a point that is not a
// local minimiser (second-order conditions), none may report the feasible
// problem infeasible (1) or unbounded (4), every run must end with a
// solution (0), and no objective may fall below the global minimum found
// by enumerating faces.
TEST_F(QpSecondOrderTest, RandomNonconvexEndValidOnlyAtLocalMinimisers) {
  std::mt19937 rng(20261212);
  std::uniform_real_distribution<double> u(-1, 1);
  int ends = 0, limit = 0;
  for (int t = 0; t < 160; ++t) {
    const int n = 2 + t % 5;
    const int ngen = t % 3, meq = (t / 3) % 4 == 0 ? 1 : 0;
    const double scale = t % 7 == 0 ? 1e3 : 1.0;
    Vec h(n * n);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j <= i; ++j) h[i * n + j] = h[j * n + i] = scale * u(rng);
    Vec g(n);
    for (double& v : g) v = scale * u(rng);
    std::vector<Vec> ea, ga;
    Vec eb, gb;
    for (int r = 0; r < meq; ++r) {
      Vec a(n);
      for (double& v : a) v = u(rng);
      ea.push_back(a);
      eb.push_back(0.0);
    }
    for (int r = 0; r < ngen; ++r) {
      Vec a(n);
      for (double& v : a) v = u(rng);
      ga.push_back(a);
      gb.push_back(0.2 + 0.5 * (u(rng) + 1));
    }
    const Problem p = boxed(n, h, g, -1, 1, ea, eb, ga, gb);
    const double fglob = global_minimum(p);
    for (Config cf : all_configs()) {
      SCOPED_TRACE("problem " + std::to_string(t) + ", " + label(cf));
      const QpRun r = run(p, cf);
      ASSERT_EQ(r.ifail, ORVK_QP_WORK_OK);
      EXPECT_NE(r.iret, ORVK_QP_INFEASIBLE);
      EXPECT_NE(r.iret, ORVK_QP_UNBOUNDED);
      EXPECT_EQ(r.iret, ORVK_QP_SOLVED);
      if (r.iret == ORVK_QP_MAX_ITERATIONS) ++limit;
      if (r.iret != ORVK_QP_SOLVED) continue;
      ++ends;
      std::string why;
      EXPECT_TRUE(local_minimiser(p, r.x, 1e-8, why)) << why;
      EXPECT_GE(p.objective(r.x.data()), fglob - 1e-8 * scale * (1 + std::fabs(fglob)));
    }
  }
  std::printf("random nonconvex: %d valid ends, %d iteration-limit ends of %d runs\n", ends,
              limit, 160 * 9);
}

// Problems on which runs once ended wrongly, with every KKT solver and
// variant: each must end with the expected code, at a local minimiser, and
// at the minimiser given where it is known.
//  - Two active rows that pin x1 (-x1 <= 0 and 0.97 x1 <= 0, dependent)
//    with negative curvature along x2 (H22 < 0): the sparse solver's
//    inertia count, taken with a pivot of rounding size, certified the
//    maximum along x2 at ITER 0.  On x1 = 0 the objective is
//    H22 x2^2/2 + g2 x2, concave, so the minimum is at the bound x2 = 2:
//    f = 2 H22 + 2 g2 = -1.0483447912616...  With x2 free (bounds 1e25,
//    1e30) the problem is unbounded below.
//  - An LP in a box with a fixed variable (both bounds 0) and an equality
//    row: rounding left the finish's direction a part of 1e-32 along the
//    opposite bound of the fixed variable, which entered and left again as
//    dependent until the change limit.  LP: the global minimum found by
//    enumerating faces is the answer.
//  - A nonconvex problem on which variants 2 and 3 cycled through three
//    active sets until the iteration limit.
//  - A nonconvex problem with the objective scaled by 1e3 and rows scaled
//    by 0.1 to 10: GMRES, stopping relative to the whole right-hand side,
//    met an active row of coefficient 0.1 only to about 1e-8, and the end
//    gave that row a multiplier of 1.5e4 although x missed it.
TEST_F(QpSecondOrderTest, RunsThatEndedWronglyOnceEndAtAMinimiser) {
  struct Case {
    const char* what;
    Problem p;
    IWORD iret;
    Vec x;         // the minimiser (empty: judged by the conditions only)
    bool global;   // the objective must be the enumerated global minimum
  };
  auto dependent_pins = [](double xb) {
    Problem p;
    p.n = 2;
    p.mineq = 6;
    p.h = {0.95947815294781003, -0.78067731333763302, -0.78067731333763302,
           -0.23783148016622083};
    p.g = {0.41135685821077383, -0.28634091546459195};
    p.a = {1, 0, 0, 1, -1, 0, 0, -1, 0.97251561614322446, 0, -0.75722018539856517, 0};
    p.b = {1.7791362323022588, xb, 0, xb > 1e19 ? 1e30 : xb, 0, 0.21029186546165535};
    return p;
  };
  Problem lp;
  lp.n = 5;
  lp.meq = 1;
  lp.mineq = 11;
  lp.h.assign(25, 0.0);
  lp.g = {-0.59655555721460674, 0.62905885809745143, 0.53808971004854178, -0.7395663229782401,
          0.2466740254519908};
  lp.a = {-0.37032310471630758, 0.062565838717526301, -0.8779704500689699, -0.36253856558807029,
          -0.34117179121065022};
  lp.b = {0};
  {
    const Vec up = {0.98900722704223964, 0.62635874468430286, 0, 0, 0.87883846894795359};
    const Vec lo = {-0.88935130845235166, -1.4589334823331501, -1.5877097092861445, 0,
                    -1.2689194685056511};
    for (int s = 0; s < 2; ++s)
      for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 5; ++j) lp.a.push_back(i == j ? (s == 0 ? 1.0 : -1.0) : 0.0);
        lp.b.push_back(s == 0 ? up[i] : -lo[i]);
      }
    const Vec row = {0.57832036402656617, 0.12543398113365001, 0.94064854466671322,
                     -0.46138642841260558, 0.71156720843877497};
    lp.a.insert(lp.a.end(), row.begin(), row.end());
    lp.b.push_back(0.72631300970766521);
  }
  const Problem cyc = boxed(
      5,
      {-0.2554490339709915,  -0.94650058330776432, -0.89458407439719345, -0.40528721900086895,
       -0.43206864692938995, -0.94650058330776432, -0.4762211887746125,  -0.15285721462288748,
       -0.94684044635494047, 0.17918815908221641,  -0.89458407439719345, -0.15285721462288748,
       0.86946240171164813,  -0.73148892332770488, -0.22025672715993871, -0.40528721900086895,
       -0.94684044635494047, -0.73148892332770488, 0.70167671892520245,  0.17795918906477715,
       -0.43206864692938995, 0.17918815908221641,  -0.22025672715993871, 0.17795918906477715,
       0.050997076672882447},
      {-0.88277234574837804, -0.21220717718462812, -0.891191769613907, 0.8721027740282834,
       0.52964952973132706},
      0, 0,
      {{0.44222314387254302, 0.047345844668827963, 0.92761931142444953, -0.20153053476535365,
        0.17356472965023517}},
      {0},
      {{-0.45421122108296064, -0.20635413777994727, -0.64987872981205164, -0.21113746289821422,
        0.61598590074271109},
       {0.97560258546769107, -0.69159761034749612, 0.86593880761504338, -0.3988849785088705,
        -0.68634503373133415}},
      {0, 0});
  Problem cycb = cyc;
  {
    const Vec up = {0.53832350135159468, 1.5289126442619609, 1.0025537381609924,
                    0.42603966946120109, 1.910531368016426};
    const Vec lo = {-1.5763798201898314, -1.5305565536368868, -0.67858377935912673,
                    -1.9799596336942431, -1.9023576740943884};
    for (int j = 0; j < 5; ++j) {
      cycb.b[1 + j] = up[j];
      cycb.b[1 + 5 + j] = -lo[j];
    }
  }
  Problem scaled;
  scaled.n = 4;
  scaled.mineq = 8;
  scaled.h = {313.73345160807872,  -910.87040522130417, 429.08842204521181,  -49.244237874299436,
              -910.87040522130417, -285.0328021132529,  -305.14615533158809, 585.68700592890013,
              429.08842204521181,  -305.14615533158809, 790.6630357158848,   987.3127672732511,
              -49.244237874299436, 585.68700592890013,  987.3127672732511,   154.85153279879049};
  scaled.g = {-437.59201701061033, 435.82726930048386, -439.24289095960501, -163.22526162008398};
  scaled.a = {10,   0, 0, 0, 0, 0.1,  0, 0, 0, 0, 10,  0, 0, 0, 0, 1,
              -0.1, 0, 0, 0, 0, -0.1, 0, 0, 0, 0, -10, 0, 0, 0, 0, -0.1};
  scaled.b = {4.4981295188726333, 0.16127071608274063, 0, 1.4657436952731737, 0,
              0.10789910598637163, 0, 0.17840682126121424};
  const Case cases[] = {
      {"dependent rows pin x1, x2 in [-2, 2]", dependent_pins(2), ORVK_QP_SOLVED, {0, 2}, true},
      {"dependent rows pin x1, x2 free", dependent_pins(1e25), ORVK_QP_UNBOUNDED, {}, false},
      {"LP with a fixed variable", lp, ORVK_QP_SOLVED, {}, true},
      {"nonconvex, cycling variants", cycb, ORVK_QP_SOLVED, {}, false},
      {"nonconvex, scaled objective and rows", scaled, ORVK_QP_SOLVED, {}, false},
  };
  for (const Case& c : cases) {
    const double fglob = c.global ? global_minimum(c.p) : 0.0;
    for (Config cf : all_configs()) {
      SCOPED_TRACE(std::string(c.what) + ", " + label(cf));
      const QpRun r = run(c.p, cf);
      ASSERT_EQ(r.ifail, ORVK_QP_WORK_OK);
      EXPECT_EQ(r.iret, c.iret);
      if (r.iret != ORVK_QP_SOLVED) continue;
      std::string why;
      EXPECT_TRUE(local_minimiser(c.p, r.x, 1e-9, why)) << why;
      for (size_t j = 0; j < c.x.size(); ++j) EXPECT_NEAR(r.x[j], c.x[j], 1e-9) << "x" << j + 1;
      if (c.global) { EXPECT_NEAR(c.p.objective(r.x.data()), fglob, 1e-9 * (1 + std::fabs(fglob))); }
    }
  }
}

// Curvature of underflow size against the gradient: the minimiser along
// the free direction, -g/h, lies beyond the largest double (3.125 /
// 3.1e-310 ~ 1.0e310 > 1.8e308), so no finite point is a minimiser and a
// Newton step there is infinite.  Every run ends with a finite X: code 4
// when no row bounds the descent (an empty row 0 <= 0 or none), else the
// minimiser where the row stops it.  The bounded cases' answers follow by
// hand: with x1 >= -1 the descent stops at x1 = -1 with multiplier
// g1 + h11 x1 = 3.125 (h11 x1 below the rounding of g1); with H = diag(1,
// 1e-310), g = (1, 1) and x2 >= -2: x = (-1, -2), multiplier 1 on x2's row.
TEST_F(QpSecondOrderTest, CurvatureOfUnderflowSizeNeverGivesAnInfiniteStep) {
  const double tiny = 3.1017302910314706e-310;
  struct Case {
    const char* what;
    Problem p;
    IWORD iret;
    Vec x;  // x, then the multipliers (when IRET is 0)
  };
  auto one = [&](int mineq, double a, double b) {
    Problem p;
    p.n = 1;
    p.mineq = mineq;
    p.h = {tiny};
    p.g = {3.125};
    if (mineq > 0) {
      p.a = {a};
      p.b = {b};
    }
    return p;
  };
  Problem two;
  two.n = 2;
  two.mineq = 1;
  two.h = {1, 0, 0, 1e-310};
  two.g = {1, 1};
  two.a = {0, -1};
  two.b = {2};
  const Case cases[] = {
      {"empty row 0 <= 0", one(1, 0, 0), ORVK_QP_UNBOUNDED, {}},
      {"no rows", one(0, 0, 0), ORVK_QP_UNBOUNDED, {}},
      {"x1 >= -1", one(1, -1, 1), ORVK_QP_SOLVED, {-1, 3.125}},
      {"two variables, x2 >= -2", two, ORVK_QP_SOLVED, {-1, -2, 1}},
  };
  for (const Case& c : cases)
    for (Config cf : all_configs()) {
      SCOPED_TRACE(std::string(c.what) + ", " + label(cf));
      const QpRun r = run(c.p, cf);
      ASSERT_EQ(r.ifail, ORVK_QP_WORK_OK);
      EXPECT_EQ(r.iret, c.iret);
      for (int j = 0; j < c.p.n + c.p.meq + c.p.mineq; ++j)
        EXPECT_TRUE(std::isfinite(r.x[j])) << "X(" << j + 1 << ") = " << r.x[j];
      if (r.iret != ORVK_QP_SOLVED || c.iret != ORVK_QP_SOLVED) continue;
      for (int j = 0; j < c.p.n + c.p.meq + c.p.mineq; ++j)
        EXPECT_NEAR(r.x[j], c.x[j], 1e-12) << "X(" << j + 1 << ")";
    }
}

}  // namespace
