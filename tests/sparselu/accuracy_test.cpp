// The accuracy promise of ORVK_CONTRL: a success (0, or a repair warning
// 3-8) comes only with solutions whose normwise backward error
// ||b - A x|| / (||A|| ||x|| + ||b||) (max norms, against the caller's
// triplets) is at most ORVK_SP_BERR_LIMIT; otherwise ORVK_SP_INACCURATE
// with the best solution and its backward error in ORVK_SPOPT5.BERR.  A
// table over the collection's matrices and the generators, for every
// method, the refactor with the kept ordering and the re-solves, at the
// package's default pivot tolerances (1e-4), where the threshold pivoting
// lets the factors grow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "../../bench/flowsheet_gen.hpp"
#include "orvika/sparselu.h"
#include "support/capture.hpp"
#include "support/generators.hpp"
#include "support/mtx.hpp"
#include "support/triplet_checks.hpp"

namespace {

using orvika_test::Triplets;

constexpr double kLimit = ORVK_SP_BERR_LIMIT;
constexpr int kUnit = 61;

using orvika_test::backward_error;
using orvika_test::known_x;
using orvika_test::times;

// One problem in one work space: the triplets at its end, B at 1.
struct Solve {
  std::vector<IWORD> w;
  IWORD spende = 0, n = 0, nz = 0, ierr = 0;
  IWORD pos[53] = {};
  IWORD method = 1, rstopt = 1, sclopt = 2;
  double tol1 = 1e-4, tol2 = 1e-4;  // pivot tolerances (ORVK_INITSP's)

  void options(IWORD meth, IWORD ordopt) const {
    ORVK_SPARMI.INTRAT = 1;
    ORVK_INITSP();
    ORVK_SPOPT1.PIVTL1 = tol1;
    ORVK_SPOPT1.PIVTL2 = tol2;
    ORVK_SPOPT2.METHOD = meth;
    ORVK_SPOPT2.ORDOPT = ordopt;
    ORVK_SPOPT2.RSTOPT = rstopt;
    ORVK_SPOPT2.SCLOPT = sclopt;
    ORVK_SPOPT2.CBSROW = (meth == 4 || meth == 5) ? n : 0;
    ORVK_SPOPT4 = {1, 1};
  }
  void setr(IWORD q, double v) { std::memcpy(&w[q - 1], &v, sizeof v); }
  double getr(IWORD q) const {
    double v;
    std::memcpy(&v, &w[q - 1], sizeof v);
    return v;
  }
  void call() { ORVK_CONTRL(w.data(), reinterpret_cast<double*>(w.data()), &spende, &n, &nz, &ierr); }
  void set_b(const std::vector<double>& b) {
    for (IWORD i = 0; i < static_cast<IWORD>(b.size()); ++i) setr(i + 1, b[i]);
  }
  // The full call; the work space doubled while the factors lack room.
  void first(const Triplets& m, const std::vector<double>& b) {
    const IWORD nzz = m.nz();
    spende = 4 * (9 * (m.n + nzz / 4 + (m.n + (5 * m.n) / 8 + nzz / 2)) + 90 + 3 * nzz + 4 * m.n);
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
      options(method, 2);
      ORVK_SPOPT2.IB = 1;
      ORVK_SPOPT2.IVECT = iv;
      ORVK_SPOPT2.JVECT = jv;
      ORVK_SPOPT2.IA = ia;
      call();
      if ((ierr != ORVK_SP_LOWMAX_SHORT && ierr != ORVK_SP_MAXA_SHORT) || spende > 40000000) break;
    }
    std::memcpy(pos, &ORVK_SPOPT2, sizeof pos);
  }
  // The triplets again at the package's positions (the factors of method 2
  // without the restore live there), for a refactor.
  void refill(const Triplets& m) {
    std::memcpy(reinterpret_cast<IWORD*>(&ORVK_SPOPT2) + 12, pos + 12, 41 * sizeof(IWORD));
    for (IWORD k = 0; k < nz; ++k) {
      w[ORVK_SPOPT2.IVECT + k - 1] = m.row[k];
      w[ORVK_SPOPT2.JVECT + k - 1] = m.col[k];
      setr(ORVK_SPOPT2.IA + k, m.val[k]);
    }
  }
  std::vector<double> x() const {
    std::vector<double> r(n);
    for (IWORD i = 0; i < n; ++i) r[i] = getr(ORVK_SPOPT2.X + i);
    return r;
  }
};

// A call's promise: a success carries a solution within the limit (the
// package's own word and the backward error measured here agree on it), the
// warning one above it, with the backward error in ORVK_SPOPT5.
void expect_promise(const Solve& r, const Triplets& m, const std::vector<double>& b, const std::string& what) {
  ASSERT_GE(r.ierr, 0) << what;
  const double e = backward_error(m, r.x(), b);
  if (r.ierr == ORVK_SP_INACCURATE) {
    EXPECT_GT(ORVK_SPOPT5.BERR, kLimit) << what;
    EXPECT_GT(e, 0.5 * kLimit) << what;
  } else {
    EXPECT_LE(ORVK_SPOPT5.BERR, kLimit) << what;
    // The package reads scaled values back through the scale factors: a
    // few roundings apart from the triplets' own.
    EXPECT_LE(e, 1.01 * kLimit) << what << " IERR " << r.ierr;
  }
  // The caller's tolerances come back as set; those of the elimination that
  // made the solution are the caller's or one of the raised ones.
  EXPECT_EQ(ORVK_SPOPT1.PIVTL1, r.tol1) << what;
  EXPECT_EQ(ORVK_SPOPT1.PIVTL2, r.tol2) << what;
  for (double t : {ORVK_SPOPT5.PIVTL1, ORVK_SPOPT5.PIVTL2})
    EXPECT_TRUE(t == r.tol1 || t == r.tol2 || t == 0.1 || t == 0.5 || t == 1.0) << what << " " << t;
  EXPECT_GE(ORVK_SPOPT5.PIVTL1, r.tol1) << what;
  EXPECT_GE(ORVK_SPOPT5.PIVTL2, r.tol2) << what;
}

struct Config {
  const char* name;
  IWORD method, rstopt, sclopt;
};
const Config kConfigs[] = {
    {"method 1", 1, 1, 2},          {"method 1, scaled", 1, 1, 1},
    {"method 2", 2, 1, 2},          {"method 2 kept", 2, 2, 2},
    {"method 2 kept, scaled", 2, 2, 1}, {"method 4", 4, 1, 2},
    {"method 5", 5, 1, 2},          {"method 5 kept, scaled", 5, 2, 1},
    {"method 7", 7, 1, 2},
};

// Every configuration on M: the full call, the refactor with the kept
// ordering on the same values, and for methods 2 (kept) and 5 a re-solve
// with a second right-hand side.  SUCCESS: every call is expected to end
// with a success (the collection's matrices all admit one).
void table(const Triplets& m) {
  const std::vector<double> xt = known_x(m.n), b = times(m, xt);
  std::vector<double> b2(b);
  for (IWORD i = 0; i < m.n; ++i) b2[i] = b[i] * (1.0 + 0.5 * std::sin(static_cast<double>(i)));
  for (const Config& c : kConfigs) {
    const std::string what = m.name + ", " + c.name;
    Solve r;
    r.method = c.method;
    r.rstopt = c.rstopt;
    r.sclopt = c.sclopt;
    r.first(m, b);
    if (c.method == 5 && r.ierr == ORVK_SP_LOWMAX_SHORT) continue;  // the grid's fill
    expect_promise(r, m, b, what + ", full");
    EXPECT_NE(r.ierr, ORVK_SP_INACCURATE) << what;
    if (r.ierr < 0) continue;
    r.refill(m);
    r.set_b(b);
    r.options(c.method, 6);
    r.call();
    expect_promise(r, m, b, what + ", refactor");
    EXPECT_NE(r.ierr, ORVK_SP_INACCURATE) << what;
    if ((c.method == 2 && c.rstopt != 1) || c.method == 5) {
      // The re-solve names the tolerances of the factors it used.
      const double f1 = ORVK_SPOPT5.PIVTL1, f2 = ORVK_SPOPT5.PIVTL2;
      ORVK_SPOPT5.PIVTL1 = ORVK_SPOPT5.PIVTL2 = 0.0;
      r.set_b(b2);
      r.options(c.method == 2 ? 3 : 6, 6);
      r.call();
      expect_promise(r, m, b2, what + ", re-solve");
      EXPECT_EQ(ORVK_SPOPT5.PIVTL1, f1) << what;
      EXPECT_EQ(ORVK_SPOPT5.PIVTL2, f2) << what;
      EXPECT_NE(r.ierr, ORVK_SP_INACCURATE) << what;
    }
  }
}

// The 2-D 5-point grid of order 900 (condition about 400): at the default
// tolerances the first eliminations of every method but 7 leave backward
// errors of 3e-10 to 1e-9 (forward errors up to 6e-9); the refinement
// (method 2 with the restore, whose factors no re-solve uses) or the
// elimination redone at a raised tolerance brings them below the limit,
// and the forward error with them (condition x limit, with room).
// Factors kept for re-solves (method 2 without the restore, method 5)
// could be refined to the limit too, but would make every re-solve
// refine: their elimination is redone at a raised tolerance, whose first
// solution passes as it stands.  ORVK_SPOPT5 names the tolerances of the
// elimination kept (the defaults where refinement mended it, raised ones
// where it was redone; method 7 retries within its own elimination and
// names the pair it started from); a call made at those passes with one
// elimination (it names them again, nothing redone).
TEST(SpLuAccuracy, GridAtTheDefaultTolerances) {
  const Triplets m = orvika_test::grid5(30);
  table(m);
  const std::vector<double> xt = known_x(m.n), b = times(m, xt);
  for (const Config& c : kConfigs) {
    Solve r;
    r.method = c.method;
    r.rstopt = c.rstopt;
    r.sclopt = c.sclopt;
    r.first(m, b);
    ASSERT_EQ(r.ierr, ORVK_SP_SUCCESS) << c.name;
    const std::vector<double> x = r.x();
    double d = 0.0;
    for (IWORD i = 0; i < m.n; ++i) d = std::max(d, std::fabs(x[i] - xt[i]));
    EXPECT_LT(d, 1e-9) << c.name;
    const bool redone = c.method != 7 && !(c.method == 2 && c.rstopt == 1);
    EXPECT_EQ(ORVK_SPOPT5.PIVTL1 > 1e-4 && ORVK_SPOPT5.PIVTL2 > 1e-4, redone) << c.name;
    EXPECT_EQ(ORVK_SPOPT5.PIVTL1 == 1e-4 && ORVK_SPOPT5.PIVTL2 == 1e-4, !redone) << c.name;
    if (!redone) continue;
    Solve again;
    again.method = c.method;
    again.rstopt = c.rstopt;
    again.sclopt = c.sclopt;
    again.tol1 = ORVK_SPOPT5.PIVTL1;
    again.tol2 = ORVK_SPOPT5.PIVTL2;
    again.first(m, b);
    ASSERT_EQ(again.ierr, ORVK_SP_SUCCESS) << c.name;
    expect_promise(again, m, b, std::string(c.name) + ", at the tolerances named");
    EXPECT_EQ(ORVK_SPOPT5.PIVTL1, again.tol1) << c.name;
    EXPECT_EQ(ORVK_SPOPT5.PIVTL2, again.tol2) << c.name;
  }
}

// The shared matrices but orani678, whose redone eliminations at raised
// tolerances take long under the sanitizers (the hash and accuracy
// benchmarks cover it).
TEST(SpLuAccuracy, SharedMatrices) {
  for (const char* f : {"west0479", "west0989", "bp_200", "rdb1250l"}) {
    Triplets m;
    ASSERT_TRUE(orvika_test::read_mtx(orvika_test::matrix_dir() + "/" + f + ".mtx", m)) << f;
    table(m);
  }
}

TEST(SpLuAccuracy, GeneratedProcessMatrices) {
  table(orvika_bench::spec_flowsheet(800, 10));
  table(orvika_bench::flowsheet(600));
  table(orvika_bench::banded(600, 3));
  table(orvika_bench::bordered(600, 10));
}

// Wilkinson's matrix of order 60 (1 on the diagonal, -1 below it, 1 in the
// last column) under method 7: every pivot choice the method can make
// grows the last column as 2^59, at every tolerance.  The best solution
// comes back with the warning; ORVK_SPOPT5 holds its backward error as
// measured here, and the message stands on MSGUNIT.
TEST(SpLuAccuracy, GrowthNoToleranceMendsEndsWithTheWarning) {
  const Triplets m = orvika_test::wilkinson_growth(60);
  const std::vector<double> b = times(m, known_x(m.n));
  Solve r;
  r.method = 7;
  orvika_test::UnitCapture cap(kUnit);
  r.first(m, b);  // MSGUNIT 0: silent
  ORVK_SPOPT5.BERR = 0.0;
  r.refill(m);
  r.set_b(b);
  r.options(7, 6);
  ORVK_SPOPT2.MSGUNIT = kUnit;
  r.call();
  ASSERT_EQ(r.ierr, ORVK_SP_INACCURATE);
  const double e = backward_error(m, r.x(), b);
  EXPECT_GT(e, 1e-3);
  EXPECT_NEAR(ORVK_SPOPT5.BERR, e, 1e-6 * e);
  const std::vector<std::string> lines = cap.lines();
  ASSERT_EQ(lines.size(), 7u);
  // The backward error in an E10.2 field (0.dd form) between the texts.
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4].substr(0, 36), "      BACKWARD ERROR OF THE SOLUTION");
  EXPECT_EQ(lines[4].substr(46), " ABOVE  0.10E-11  (CONTRL)");
  EXPECT_EQ(lines[5], "      NO REFINEMENT OR RAISED PIVOT TOLERANCE REACHED IT");
  EXPECT_EQ(lines[6], "      THE BEST SOLUTION FOUND IS RETURNED, IERR =     9");
}


// A re-solve checks its solution against the matrix kept in the work
// space; a caller who overwrote that matrix between the calls (columns
// beyond N, a row pointer beyond the entries) leaves nothing to measure
// against.  The overwritten words must not be read as positions: the
// solution from the kept factors comes back uncertified, with the warning.
TEST(SpAccuracy, ResolveAgainstAnOverwrittenMatrixIsNotCertified) {
  const Triplets m = orvika_test::grid5(8);
  const std::vector<double> b = times(m, known_x(m.n));
  enum Spoil { kColumns, kMiddlePointer, kLastPointer };
  for (const Spoil spoil : {kColumns, kMiddlePointer, kLastPointer}) {
    SCOPED_TRACE(spoil == kColumns ? "columns overwritten" : "a row pointer overwritten");
    Solve r;
    r.method = 5;
    r.first(m, b);
    ASSERT_EQ(r.ierr, ORVK_SP_SUCCESS);
    if (spoil == kMiddlePointer)
      r.w[ORVK_SPOPT2.IRP + r.n / 2 - 1] = r.spende;
    else if (spoil == kLastPointer)  // no entry count can be formed from it
      r.w[ORVK_SPOPT2.IRP + r.n - 1] = std::numeric_limits<IWORD>::min();
    else
      for (IWORD k = 0; k < r.nz; ++k) r.w[ORVK_SPOPT2.ICI + k - 1] = r.n + 5;
    r.set_b(b);
    r.options(6, 6);
    r.call();
    EXPECT_EQ(r.ierr, ORVK_SP_INACCURATE);
    // The kept factors were not touched: the solution is theirs, unrefined
    // (refinement has no residual to work from).
    EXPECT_LE(backward_error(m, r.x(), b), 1e-9);
  }
}


// A re-solve called with an entry count NZ beyond the work space (NZ is
// not read by a re-solve otherwise).  Method 3 measures against the copy
// of the matrix kept beside its factors, NZ entries long: no such copy
// lies in the work space, so the solution is not certified (IERR 9, no
// view of NZ words formed).  Method 6 measures against the matrix in
// place, whose entry count its row pointers give: NZ is not read, and the
// solution passes.
TEST(SpAccuracy, ResolveWithAnEntryCountBeyondTheWorkIsNotCertified) {
  const Triplets m = orvika_test::grid5(8);
  const std::vector<double> b = times(m, known_x(m.n));
  struct Case {
    IWORD method, resolve, ierr;
  } cases[] = {{2, 3, ORVK_SP_INACCURATE}, {5, 6, ORVK_SP_SUCCESS}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resolve);
    Solve r;
    r.method = c.method;
    r.rstopt = 2;
    r.first(m, b);
    ASSERT_EQ(r.ierr, ORVK_SP_SUCCESS);
    r.set_b(b);
    r.options(c.resolve, 6);
    r.nz = r.spende;
    r.call();
    EXPECT_EQ(r.ierr, c.ierr);
    if (c.ierr == ORVK_SP_SUCCESS) { EXPECT_LE(backward_error(m, r.x(), b), kLimit); }
  }
}

}  // namespace
