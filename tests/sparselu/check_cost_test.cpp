// What ORVK_CONTRL's accuracy check costs and where it ends: the passes of
// the backward-error measure, the refinement steps and the eliminations a
// call makes (counted by the package, not timed), the code of a call whose
// redone elimination runs out of room, method 7 on a matrix scaled over
// sixteen decades, and the measure when ||A|| ||x|| passes the largest
// double.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "orvika/sparselu.h"
#include "sparselu/lumethods.hpp"
#include "support/capture.hpp"
#include "support/generators.hpp"
#include "support/mtx.hpp"
#include "support/triplet_checks.hpp"
#include "support/views.hpp"

namespace {

using orvika_test::Triplets;
using orvika::sp_accuracy_counts;

constexpr double kLimit = ORVK_SP_BERR_LIMIT;
constexpr int kUnit = 62;

using orvika_test::backward_error;
using orvika_test::known_x;
using orvika_test::times;

// Convection-diffusion on a K x K grid, upwind, strong convection.
Triplets convdiff(IWORD k) {
  Triplets m;
  m.n = k * k;
  for (IWORD i = 0; i < k; ++i)
    for (IWORD j = 0; j < k; ++j) {
      const IWORD r = i * k + j + 1;
      auto put = [&](IWORD ii, IWORD jj, double v) {
        if (ii < 0 || jj < 0 || ii >= k || jj >= k) return;
        m.add(r, ii * k + jj + 1, v);
      };
      put(i, j, 4.0 + 50.0);
      put(i - 1, j, -1.0 - 50.0);
      put(i + 1, j, -1.0);
      put(i, j - 1, -1.0);
      put(i, j + 1, -1.0 + 0.5 * static_cast<double>((i + j) % 3));
    }
  return m;
}

// One problem in one work space: the triplets at its end, B at 1.
struct Solve {
  std::vector<IWORD> w;
  IWORD spende = 0, n = 0, nz = 0, ierr = 0;
  IWORD pos[53] = {};
  IWORD method = 1, ordopt = 2, rstopt = 1, sclopt = 2;
  double tol = 1e-4;
  IWORD unit = 0;

  void options(IWORD meth, IWORD ord) const {
    ORVK_SPARMI.INTRAT = 1;
    ORVK_INITSP();
    ORVK_SPOPT1.PIVTL1 = ORVK_SPOPT1.PIVTL2 = tol;
    ORVK_SPOPT2.METHOD = meth;
    ORVK_SPOPT2.ORDOPT = ord;
    ORVK_SPOPT2.RSTOPT = rstopt;
    ORVK_SPOPT2.SCLOPT = sclopt;
    ORVK_SPOPT2.CBSROW = (meth == 4 || meth == 5) ? n : 0;
    ORVK_SPOPT2.MSGUNIT = unit;
    ORVK_SPOPT4 = {1, 1};
  }
  void setr(IWORD q, double v) { std::memcpy(&w[q - 1], &v, sizeof v); }
  double getr(IWORD q) const {
    double v;
    std::memcpy(&v, &w[q - 1], sizeof v);
    return v;
  }
  void call() {
    sp_accuracy_counts() = {};
    ORVK_CONTRL(w.data(), reinterpret_cast<double*>(w.data()), &spende, &n, &nz, &ierr);
  }
  void set_b(const std::vector<double>& b) {
    for (IWORD i = 0; i < static_cast<IWORD>(b.size()); ++i) setr(i + 1, b[i]);
  }
  // The full call in SIZE words (0: room enough, doubled while short).
  void first(const Triplets& m, const std::vector<double>& b, IWORD size = 0) {
    const IWORD nzz = m.nz();
    spende = size > 0 ? size : 4 * (9 * (m.n + nzz / 4 + (m.n + (5 * m.n) / 8 + nzz / 2)) + 90 + 3 * nzz + 4 * m.n);
    for (;; spende *= 2) {
      n = m.n;
      nz = nzz;
      w.assign(spende, 0);
      set_b(b);
      const IWORD ia = spende - nz + 1, jv = ia - nz, iv = jv - nz;
      for (IWORD k = 0; k < nz; ++k) {
        w[iv + k - 1] = m.row[k];
        w[jv + k - 1] = m.col[k];
        setr(ia + k, m.val[k]);
      }
      options(method, ordopt);
      ORVK_SPOPT2.IB = 1;
      ORVK_SPOPT2.IVECT = iv;
      ORVK_SPOPT2.JVECT = jv;
      ORVK_SPOPT2.IA = ia;
      call();
      if (size > 0 || (ierr != ORVK_SP_LOWMAX_SHORT && ierr != ORVK_SP_MAXA_SHORT) || spende > 40000000) break;
    }
    std::memcpy(pos, &ORVK_SPOPT2, sizeof pos);
  }
  // The same values again at the package's positions, and the refactor
  // with the kept ordering (method METH, ORDOPT 6).
  void refactor(const Triplets& m, const std::vector<double>& b) {
    std::memcpy(reinterpret_cast<IWORD*>(&ORVK_SPOPT2) + 12, pos + 12, 41 * sizeof(IWORD));
    for (IWORD k = 0; k < nz; ++k) {
      w[ORVK_SPOPT2.IVECT + k - 1] = m.row[k];
      w[ORVK_SPOPT2.JVECT + k - 1] = m.col[k];
      setr(ORVK_SPOPT2.IA + k, m.val[k]);
    }
    set_b(b);
    options(method, 6);
    call();
  }
  void resolve(const std::vector<double>& b) {
    set_b(b);
    options(method == 2 ? 3 : 6, 6);
    call();
  }
  std::vector<double> x() const {
    std::vector<double> r(n);
    for (IWORD i = 0; i < n; ++i) r[i] = getr(ORVK_SPOPT2.X + i);
    return r;
  }
};

Triplets shared(const char* name) {
  Triplets m;
  EXPECT_TRUE(orvika_test::read_mtx(orvika_test::matrix_dir() + "/" + name + ".mtx", m)) << name;
  return m;
}

// Solutions at rounding level pass the check at once: a factoring call,
// a refactor with the kept ordering and a re-solve each make one pass of
// the measure and no refinement step, one elimination where they factor.
// The matrices and options are chosen so that the first solution's
// backward error lies between 1e-13 and the limit (measured by the
// package, and asserted below): where the check refined them with a
// second and third pass of the measure and one step.
TEST(SpCheckCost, SolutionsAtRoundingLevelAreMeasuredOnce) {
  struct Case {
    const char* matrix;
    IWORD method, ordopt, rstopt, sclopt;
    double tol;
  } cases[] = {
      {"rdb1250l", 5, 4, 1, 2, 0.01},  // column segments, first error 5e-13
      {"rdb1250l", 2, 2, 2, 2, 0.1},   // rows kept, first error 8e-13
      {"orani678", 5, 4, 1, 2, 0.1},   // first error 1.4e-13
      {"orani678", 5, 2, 2, 1, 0.1},   // scaled in place, first error 2e-13
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.matrix) + " method " + std::to_string(c.method));
    const Triplets m = shared(c.matrix);
    const std::vector<double> b = times(m, known_x(m.n));
    Solve r;
    r.method = c.method;
    r.ordopt = c.ordopt;
    r.rstopt = c.rstopt;
    r.sclopt = c.sclopt;
    r.tol = c.tol;
    r.first(m, b);
    ASSERT_EQ(r.ierr, ORVK_SP_SUCCESS);
    const orvika::SpAccuracyCounts full = sp_accuracy_counts();
    EXPECT_GT(full.first_berr, 1e-13);
    EXPECT_LE(full.first_berr, kLimit);
    EXPECT_EQ(full.berr_passes, 1);
    EXPECT_EQ(full.refine_steps, 0);
    EXPECT_EQ(full.eliminations, 1);
    EXPECT_LE(backward_error(m, r.x(), b), kLimit);
    r.refactor(m, b);
    ASSERT_EQ(r.ierr, ORVK_SP_SUCCESS);
    EXPECT_EQ(sp_accuracy_counts().berr_passes, 1);
    EXPECT_EQ(sp_accuracy_counts().refine_steps, 0);
    EXPECT_EQ(sp_accuracy_counts().eliminations, 1);
    r.resolve(b);
    ASSERT_EQ(r.ierr, ORVK_SP_SUCCESS);
    EXPECT_GT(sp_accuracy_counts().first_berr, 1e-13);
    EXPECT_EQ(sp_accuracy_counts().berr_passes, 1);
    EXPECT_EQ(sp_accuracy_counts().refine_steps, 0);
    EXPECT_EQ(sp_accuracy_counts().eliminations, 0);
    EXPECT_LE(backward_error(m, r.x(), b), kLimit);
  }
}

// At the default pivot tolerances (1e-4) the first elimination of a grid
// grows past the limit and the elimination is redone at 0.1, which passes
// (two eliminations); method 1, which has no refinement, stops the first
// as soon as a reduced row grows past 1e4 times the matrix's largest
// entry (counted as a growth stop).  Either way the solution is the one a
// call started at 0.1 gives.  A refactor with the kept ordering starts at the
// tolerances the kept solution was accepted at: one elimination, its
// solution accurate, ORVK_SPOPT5 naming 0.1 and ORVK_SPOPT1 as the caller
// set it.  Method 7 runs its own ladder of tolerances once: on Wilkinson's
// matrix (growth 2^59 at every tolerance) its elimination at the caller's
// tolerance, at 0.1, 0.5 and 1, and the first made again to be returned
// with the warning: five, since the driver redoes none of the tolerances
// the method's own ladder has run.
TEST(SpCheckCost, FailedFirstEliminationsAreNotRepeated) {
  struct Case {
    const char* what;
    IWORD method, sclopt;
    long full, refactor;  // eliminations
    long stops;           // of them stopped for their growth
  } cases[] = {
      {"method 1", 1, 2, 2, 1, 1},
      {"method 1 scaled", 1, 1, 2, 1, 1},
      {"method 4", 4, 2, 2, 1, 0},
  };
  const Triplets m = orvika_test::grid5(30);
  const std::vector<double> b = times(m, known_x(m.n));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Solve r;
    r.method = c.method;
    r.sclopt = c.sclopt;
    r.first(m, b);
    ASSERT_EQ(r.ierr, ORVK_SP_SUCCESS);
    EXPECT_EQ(sp_accuracy_counts().eliminations, c.full);
    EXPECT_EQ(sp_accuracy_counts().growth_stops, c.stops);
    EXPECT_EQ(ORVK_SPOPT5.PIVTL1, 0.1);
    // The solution is the one a call started at 0.1 gives, bit for bit:
    // the stopped or refused elimination leaves nothing behind.
    const std::vector<double> x = r.x();
    Solve at;
    at.method = c.method;
    at.sclopt = c.sclopt;
    at.tol = 0.1;
    at.first(m, b);
    ASSERT_EQ(at.ierr, ORVK_SP_SUCCESS);
    EXPECT_EQ(sp_accuracy_counts().eliminations, 1);
    EXPECT_TRUE(at.x() == x);
    r.refactor(m, b);
    ASSERT_EQ(r.ierr, ORVK_SP_SUCCESS);
    EXPECT_EQ(sp_accuracy_counts().eliminations, c.refactor);
    EXPECT_EQ(ORVK_SPOPT5.PIVTL1, 0.1);
    EXPECT_EQ(ORVK_SPOPT5.PIVTL2, 0.1);
    EXPECT_EQ(ORVK_SPOPT1.PIVTL1, 1e-4);
    EXPECT_EQ(ORVK_SPOPT1.PIVTL2, 1e-4);
    EXPECT_LE(backward_error(m, r.x(), b), kLimit);
  }

  const Triplets wk = orvika_test::wilkinson_growth(60);
  const std::vector<double> bw = times(wk, known_x(wk.n));
  Solve r;
  r.method = 7;
  r.first(wk, bw);
  EXPECT_EQ(r.ierr, ORVK_SP_INACCURATE);
  EXPECT_EQ(sp_accuracy_counts().eliminations, 5);
}

// A redone elimination that runs out of room ends the call with the room
// code and the method's own messages, as the first elimination would: on
// the 40 x 40 convection-diffusion grid at pivot tolerances 1e-8 the first
// elimination of method 5 fits in 6e6 words but fails the check, and the
// ones redone at 0.1, 0.5 and 1 need more fill than that (the first
// solution's backward error is 0.49, which IERR 9 with that solution
// would leave the caller).  With 12e6 words the elimination redone at 0.1
// fits and the call succeeds.
TEST(SpCheckCost, RedoneEliminationOutOfRoomGivesTheRoomCode) {
  const Triplets m = convdiff(40);
  const std::vector<double> b = times(m, known_x(m.n));
  struct Case {
    IWORD spende;
    bool room;  // the call ends with a room code
  } cases[] = {{6000000, true}, {12000000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spende);
    Solve r;
    r.method = 5;
    r.ordopt = 4;
    r.tol = 1e-8;
    r.unit = kUnit;
    orvika_test::UnitCapture cap(kUnit);
    r.first(m, b, c.spende);
    if (c.room) {
      EXPECT_TRUE(r.ierr == ORVK_SP_MAXA_SHORT || r.ierr == ORVK_SP_LOWMAX_SHORT) << r.ierr;
      const std::vector<std::string>& lines = cap.lines();
      ASSERT_GE(lines.size(), 3u);
      EXPECT_EQ(lines.back(), "      PROGRAM EXECUTION TERMINATED  (CBS2)");
      EXPECT_NE(cap.text().find("ELIMINATION TERMINATED AT ROW"), std::string::npos) << cap.text();
      EXPECT_EQ(cap.text().find("BACKWARD ERROR"), std::string::npos) << cap.text();
    } else {
      EXPECT_EQ(r.ierr, ORVK_SP_SUCCESS);
      EXPECT_TRUE(cap.lines().empty()) << cap.text();
      EXPECT_LE(backward_error(m, r.x(), b), kLimit);
    }
  }
}

// Kept factors whose first solution passes only after refinement are kept
// where no raised tolerance gives one that passes as it stands: the
// caller's elimination, made again after the ladder.  The 2-D 5-point grid
// of order 900 at pivot tolerances 0.003 (first backward error 1e-11 to
// 4e-11, one refinement step mends it) in a work space that holds the
// fill of that elimination but not the larger fill of those at 0.1, 0.5
// and 1, which all run out of room (the least SPENDE of each, found by
// bisection with the package: method 5 1.47e6 at 0.003 and 1.93e6 at 0.1;
// method 2 1.62e5 at 0.003 and 1.84e5 at 0.5 and 1).  Five eliminations
// (the caller's, three out of room, the caller's again) and two refinement
// steps; no message (the room failures are not the call's answer);
// ORVK_SPOPT5 names the caller's tolerances.  Method 2's solution is bit
// for bit the one of method 2 with the restore, whose factors no re-solve
// uses and are taken refined at once.  A re-solve with the kept factors
// refines too (one step) and passes.
TEST(SpCheckCost, RefinedFactorsAreMadeAgainWhereNoRaisedToleranceFits) {
  struct Case {
    IWORD method, spende;
    bool restored_reference;  // compare with the same elimination under the restore
  } cases[] = {{5, 1700000, false}, {2, 172000, true}};
  const Triplets m = orvika_test::grid5(30);
  const std::vector<double> b = times(m, known_x(m.n));
  std::vector<double> b2(b);
  for (IWORD i = 0; i < m.n; ++i) b2[i] *= 1.0 + 0.5 * std::sin(static_cast<double>(i));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "method " << c.method);
    Solve r;
    r.method = c.method;
    r.rstopt = 2;
    r.tol = 0.003;
    r.unit = kUnit;
    std::vector<double> x;
    {
      orvika_test::UnitCapture cap(kUnit);
      r.first(m, b, c.spende);
      ASSERT_EQ(r.ierr, ORVK_SP_SUCCESS);
      EXPECT_TRUE(cap.lines().empty()) << cap.text();
    }
    const orvika::SpAccuracyCounts full = sp_accuracy_counts();
    EXPECT_GT(full.first_berr, kLimit);
    EXPECT_EQ(full.eliminations, 5);
    EXPECT_EQ(full.growth_stops, 0);
    EXPECT_EQ(full.refine_steps, 2);
    EXPECT_EQ(ORVK_SPOPT5.PIVTL1, 0.003);
    EXPECT_EQ(ORVK_SPOPT5.PIVTL2, 0.003);
    EXPECT_LE(ORVK_SPOPT5.BERR, kLimit);
    EXPECT_EQ(ORVK_SPOPT1.PIVTL1, 0.003);
    x = r.x();
    EXPECT_LE(backward_error(m, x, b), kLimit);
    r.resolve(b2);
    ASSERT_EQ(r.ierr, ORVK_SP_SUCCESS);
    EXPECT_GT(sp_accuracy_counts().first_berr, kLimit);
    EXPECT_EQ(sp_accuracy_counts().refine_steps, 1);
    EXPECT_EQ(ORVK_SPOPT5.PIVTL1, 0.003);
    EXPECT_LE(backward_error(m, r.x(), b2), kLimit);
    if (c.restored_reference) {
      Solve at;
      at.method = c.method;
      at.rstopt = 1;
      at.tol = 0.003;
      at.first(m, b);
      ASSERT_EQ(at.ierr, ORVK_SP_SUCCESS);
      EXPECT_EQ(sp_accuracy_counts().eliminations, 1);
      EXPECT_EQ(sp_accuracy_counts().refine_steps, 1);
      EXPECT_TRUE(at.x() == x);
    }
  }
}

// Random matrices with five entries a row, a dominant diagonal among them
// (well conditioned), rows and columns scaled by 10^U(-8, 8): method 7
// solves them as method 1 does, whatever the scaling.  The seeds give
// scalings where a fill row's pivot is far below 1e-30 in magnitude or far
// below the row's largest entry because its column is scaled down.
TEST(SpCheckCost, MethodSevenJudgesSingularityIndependentlyOfScaling) {
  for (std::uint64_t seed : {1, 2, 3, 4, 5, 6, 7, 8}) {
    SCOPED_TRACE(seed);
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0), e(-8.0, 8.0);
    std::uniform_int_distribution<IWORD> col(1, 100);
    Triplets m;
    m.n = 100;
    std::vector<double> rs(m.n), cs(m.n);
    for (IWORD i = 0; i < m.n; ++i) rs[i] = std::pow(10.0, e(rng)), cs[i] = std::pow(10.0, e(rng));
    for (IWORD i = 1; i <= m.n; ++i) {
      std::vector<IWORD> cols{i};
      while (cols.size() < 5) {
        const IWORD c = col(rng);
        if (std::find(cols.begin(), cols.end(), c) == cols.end()) cols.push_back(c);
      }
      for (IWORD c : cols) m.add(i, c, (c == i ? 6.0 : u(rng)) * rs[i - 1] * cs[c - 1]);
    }
    const std::vector<double> b = times(m, known_x(m.n));
    for (IWORD sclopt : {2, 1}) {
      SCOPED_TRACE(sclopt);
      Solve r;
      r.method = 7;
      r.sclopt = sclopt;
      r.first(m, b);
      EXPECT_EQ(r.ierr, ORVK_SP_SUCCESS);
      if (r.ierr >= 0) { EXPECT_LE(backward_error(m, r.x(), b), kLimit); }
    }
  }
}

// The measure when ||A|| ||x|| passes the largest double while every
// product and the residual stay finite: A = diag(1e300, 1e-300), x =
// (1, 1e10), b = (2e300, 1e-290).  The residual is (1e300, 0) and the
// backward error 1e300 / (1e300 * 1e10 + 2e300) = 1e-10 (to 2e-10
// relative), far above the limit; a denominator that overflowed to
// infinity gave 0 and certified it.  A residual that is itself 0 still
// measures 0.
TEST(SpCheckCost, MeasureWhoseDenominatorOverflowsDoesNotCertify) {
  std::vector<IWORD> irp{1, 2, 3}, ici{1, 2};
  std::vector<double> a{1e300, 1e-300};
  struct Case {
    double b1;
    double expect;
  } cases[] = {{2e300, 1e-10}, {1e300, 0.0}};
  for (const Case& c : cases) {
    std::vector<double> b{c.b1, 1e-290}, x{1.0, 1e10};
    const orvika::SpMatrixView A{2, orvika_test::iv(irp), orvika_test::iv(ici), orvika_test::rv(a)};
    const double e = orvika::sp_backward_error(A, orvika_test::rv(b), nullptr, orvika_test::rv(x), nullptr, 0,
                                               nullptr);
    if (c.expect == 0.0)
      EXPECT_EQ(e, 0.0);
    else
      EXPECT_NEAR(e, c.expect, 1e-9 * c.expect);
  }
}

// A tolerance the pivots of the elimination before it all cleared is not
// run again: an elimination there would take the same pivots and fail the
// same check.  A = [1 1 -1; 0 1 0; 0 0 1], b = (0.5e308, 1e308, 1.5e308):
// x = (1e308, 1e308, 1.5e308), every pivot is 1 and the largest entry of
// its row (ratio 1, above 0.1 and 0.5 at any scaling by powers of 2), and
// the residual of row 1 overflows in x1 + x2 before -x3 comes in, so the
// solution fails the check at every tolerance.  Started at 1e-4: the first
// elimination, the one at 1 (the highest is always run) and the first made
// again as the best: 3 (5 when 0.1 and 0.5 ran too); started at 0.1: 3
// (4 with 0.5); started at 0.5 nothing can be passed over: 3.  The call
// ends as it would with every rung run: IERR 9, ORVK_SPOPT5 naming the
// caller's tolerances (the first solution is returned), X bit for bit the
// one of the call started at 0.5, whose eliminations all take the same
// pivots.
TEST(SpCheckCost, RungsThePivotsClearedAreNotRedone) {
  Triplets m;
  m.n = 3;
  m.add(1, 1, 1.0);
  m.add(1, 2, 1.0);
  m.add(1, 3, -1.0);
  m.add(2, 2, 1.0);
  m.add(3, 3, 1.0);
  const std::vector<double> b{0.5e308, 1e308, 1.5e308};
  struct Case {
    IWORD method, sclopt;
    double tol;
    long eliminations;
  } cases[] = {
      {1, 2, 1e-4, 3}, {1, 0, 0.1, 3}, {2, 2, 1e-4, 3}, {2, 1, 0.1, 3}, {4, 2, 1e-4, 3},
      {4, 0, 0.1, 3},  {5, 2, 1e-4, 3}, {5, 1, 0.1, 3}, {5, 2, 0.5, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "method " << c.method << " sclopt " << c.sclopt
                                    << " tol " << c.tol);
    Solve at;
    at.method = c.method;
    at.sclopt = c.sclopt;
    at.tol = 0.5;
    at.first(m, b);
    ASSERT_EQ(at.ierr, ORVK_SP_INACCURATE);
    const std::vector<double> x = at.x();
    Solve r;
    r.method = c.method;
    r.sclopt = c.sclopt;
    r.tol = c.tol;
    r.first(m, b);
    EXPECT_EQ(r.ierr, ORVK_SP_INACCURATE);
    EXPECT_EQ(sp_accuracy_counts().eliminations, c.eliminations);
    EXPECT_EQ(ORVK_SPOPT5.PIVTL1, c.tol);
    EXPECT_EQ(ORVK_SPOPT5.PIVTL2, c.tol);
    EXPECT_EQ(ORVK_SPOPT5.BERR, std::numeric_limits<double>::infinity());
    EXPECT_TRUE(r.x() == x);
    EXPECT_EQ(x[0], 1e308);
    EXPECT_EQ(x[2], 1.5e308);
  }
}

// Kept factors are made to serve the re-solves without refinement.  On the
// 2-D 5-point grid of order 900 at pivot tolerances 0.003 the first
// elimination of methods 2 (without the restore) and 5 runs whole (its
// growth stays below the stop) and leaves a backward error of 5e-12 to
// 4e-11, which one refinement step mends; kept, those factors would make
// every re-solve refine as well.  The elimination is redone at 0.1, whose
// first solution passes as it stands, and its factors are kept: two
// eliminations, one refinement step (of the first), ORVK_SPOPT5 naming
// 0.1, ORVK_SPOPT1 as the caller set it.  At the default 1e-4 the first
// elimination grows past 1e4 and is stopped before it ends: no solution,
// no refinement, the same factors at 0.1.  A re-solve with the factors
// kept then makes one pass of the measure and no refinement step, and a
// refactor with the kept ordering starts at 0.1: one elimination, no
// refinement.  (Numbers measured by the package's counts.)
TEST(SpCheckCost, KeptFactorsAreThoseWhoseFirstSolutionPasses) {
  struct Case {
    const char* what;
    IWORD method, ordopt, sclopt;
    double tol;
    long stops, refine;  // of the full call
  } cases[] = {
      {"method 2, 0.003", 2, 2, 2, 0.003, 0, 1},
      {"method 2, ordering 4, 0.003", 2, 4, 2, 0.003, 0, 1},
      {"method 5, 0.003", 5, 2, 2, 0.003, 0, 1},
      {"method 5, ordering 4, 0.003", 5, 4, 2, 0.003, 0, 1},
      {"method 2, 1e-4", 2, 2, 2, 1e-4, 1, 0},
      {"method 2, scaled, 1e-4", 2, 2, 1, 1e-4, 1, 0},
      {"method 5, 1e-4", 5, 2, 2, 1e-4, 1, 0},
      {"method 5, ordering 4, scaled, 1e-4", 5, 4, 1, 1e-4, 1, 0},
  };
  const Triplets m = orvika_test::grid5(30);
  const std::vector<double> b = times(m, known_x(m.n));
  std::vector<double> b2(b);
  for (IWORD i = 0; i < m.n; ++i) b2[i] *= 1.0 + 0.5 * std::sin(static_cast<double>(i));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Solve r;
    r.method = c.method;
    r.ordopt = c.ordopt;
    r.rstopt = 2;
    r.sclopt = c.sclopt;
    r.tol = c.tol;
    r.first(m, b);
    ASSERT_EQ(r.ierr, ORVK_SP_SUCCESS);
    const orvika::SpAccuracyCounts full = sp_accuracy_counts();
    EXPECT_GT(full.first_berr, kLimit);
    EXPECT_EQ(std::isfinite(full.first_berr), c.stops == 0);
    EXPECT_EQ(full.eliminations, 2);
    EXPECT_EQ(full.growth_stops, c.stops);
    EXPECT_EQ(full.refine_steps, c.refine);
    EXPECT_EQ(ORVK_SPOPT5.PIVTL1, 0.1);
    EXPECT_EQ(ORVK_SPOPT5.PIVTL2, 0.1);
    EXPECT_LE(ORVK_SPOPT5.BERR, kLimit);
    EXPECT_EQ(ORVK_SPOPT1.PIVTL1, c.tol);
    EXPECT_EQ(ORVK_SPOPT1.PIVTL2, c.tol);
    EXPECT_LE(backward_error(m, r.x(), b), kLimit);
    r.resolve(b2);
    ASSERT_EQ(r.ierr, ORVK_SP_SUCCESS);
    EXPECT_LE(sp_accuracy_counts().first_berr, kLimit);
    EXPECT_EQ(sp_accuracy_counts().berr_passes, 1);
    EXPECT_EQ(sp_accuracy_counts().refine_steps, 0);
    EXPECT_EQ(ORVK_SPOPT5.PIVTL1, 0.1);
    EXPECT_LE(backward_error(m, r.x(), b2), kLimit);
    r.refactor(m, b);
    ASSERT_EQ(r.ierr, ORVK_SP_SUCCESS);
    EXPECT_LE(sp_accuracy_counts().first_berr, kLimit);
    EXPECT_EQ(sp_accuracy_counts().eliminations, 1);
    EXPECT_EQ(sp_accuracy_counts().refine_steps, 0);
    EXPECT_EQ(ORVK_SPOPT5.PIVTL1, 0.1);
    EXPECT_EQ(ORVK_SPOPT5.PIVTL2, 0.1);
    EXPECT_LE(backward_error(m, r.x(), b), kLimit);
  }
}

// Factors that no re-solve uses (method 2 with the restore) are taken as
// refinement mends them: the same grid at 0.003 keeps the caller's
// tolerances, one elimination, one refinement step.
TEST(SpCheckCost, FactorsNoResolveUsesAreTakenRefined) {
  const Triplets m = orvika_test::grid5(30);
  const std::vector<double> b = times(m, known_x(m.n));
  Solve r;
  r.method = 2;
  r.rstopt = 1;
  r.tol = 0.003;
  r.first(m, b);
  ASSERT_EQ(r.ierr, ORVK_SP_SUCCESS);
  EXPECT_GT(sp_accuracy_counts().first_berr, kLimit);
  EXPECT_EQ(sp_accuracy_counts().eliminations, 1);
  EXPECT_EQ(sp_accuracy_counts().refine_steps, 1);
  EXPECT_EQ(ORVK_SPOPT5.PIVTL1, 0.003);
  EXPECT_LE(backward_error(m, r.x(), b), kLimit);
}

}  // namespace
