// Method 7 through the driver on matrices where its elimination order can
// be numerically unstable: an elimination refused as unstable is redone
// with stronger pivot tolerances, and what comes back must be accurate or
// refused (-8), never a solution with a large residual.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "orvika/sparselu.h"
#include "support/capture.hpp"
#include "support/mtx.hpp"

namespace {

using Lines = std::vector<std::string>;
constexpr int kUnit = 43;
// Bounds of ||b - A x|| / (||A|| ||x||), max norms: the one method 7 may
// not exceed with IERR 0, and the one the reference method (1) reaches on
// the same systems (as bounds of the scaled residual: scaled_bound).
constexpr double kAcceptedError = 1e-10;
constexpr double kReferenceError = 1e-12;
// Bound of the scaled residual ||b - A x|| / (||A|| ||x|| n eps) of a
// solution at rounding level (the usual threshold of dense LU tests).
constexpr double kResidualRatio = 30.0;

using orvika_test::scaled_bound;
using orvika_test::Triplets;

// Implicit-Euler matrix I - DT*J of a 2-D Brusselator (two species on an
// M x M grid, 5-point diffusion, upwind convection at Peclet number PE per
// unit length), species interleaved: order 2*M*M.
Triplets brusselator(IWORD m, double pe, double dt) {
  constexpr double kA = 2.0, kB = 5.45, kDu = 0.008, kDv = 0.004;
  Triplets s;
  s.n = 2 * m * m;
  const double h = 1.0 / static_cast<double>(m + 1), d = 1.0 / (h * h), c = pe / h;
  auto id = [m](IWORD sp, IWORD i, IWORD j) { return 2 * ((j - 1) * m + i - 1) + sp; };
  for (IWORD j = 1; j <= m; ++j)
    for (IWORD i = 1; i <= m; ++i)
      for (IWORD sp = 1; sp <= 2; ++sp) {
        const double D = sp == 1 ? kDu : kDv;
        const IWORD k = id(sp, i, j);
        const double react = sp == 1 ? kB - 1.0 : -kA * kA;
        s.add(k, k, 1.0 - dt * (-4.0 * D * d - c + react));
        s.add(k, id(3 - sp, i, j), -dt * (sp == 1 ? kA * kA : -kB));
        if (i > 1) s.add(k, id(sp, i - 1, j), -dt * (D * d + c));
        if (i < m) s.add(k, id(sp, i + 1, j), -dt * D * d);
        if (j > 1) s.add(k, id(sp, i, j - 1), -dt * D * d);
        if (j < m) s.add(k, id(sp, i, j + 1), -dt * D * d);
      }
  return s;
}

struct Outcome {
  IWORD ierr = 0;
  double ratio = 0.0;  // scaled residual of the solution
  Lines lines;
};

// Solves A x = A*xt (xt known, of moderate size) with ORVK_CONTRL: METHOD,
// ORDOPT, SCLOPT and both pivot tolerances TOL; triplets at the end of an
// ample work space, B at 1.
// RNKOPT as given (1, the default, unless told); XT the known solution
// (1 + sin(i)/2 unless given).
Outcome drive(const Triplets& s, IWORD method, IWORD ordopt, IWORD sclopt, double tol,
              IWORD rnkopt = 1, const std::vector<double>* given_xt = nullptr) {
  ORVK_SPARMI.INTRAT = 1;
  ORVK_SPARMI.SPARM3 = 0;
  ORVK_INITSP();
  ORVK_SPOPT1.PIVTL1 = tol;
  ORVK_SPOPT1.PIVTL2 = tol;
  ORVK_SPOPT2.IB = 1;
  ORVK_SPOPT2.MSGUNIT = kUnit;
  ORVK_SPOPT2.METHOD = method;
  ORVK_SPOPT2.ORDOPT = ordopt;
  ORVK_SPOPT2.SCLOPT = sclopt;
  ORVK_SPOPT2.RNKOPT = rnkopt;
  ORVK_SPOPT4.NRHSMX = 1;
  ORVK_SPOPT4.NRHS = 1;
  IWORD n = s.n, nz = s.nz(), spende = 40 * (n + nz) + 1000;
  std::vector<IWORD> w(static_cast<std::size_t>(spende), 0);
  auto setr = [&](IWORD q, double v) { std::memcpy(&w[q - 1], &v, sizeof v); };
  auto getr = [&](IWORD q) {
    double v;
    std::memcpy(&v, &w[q - 1], sizeof v);
    return v;
  };
  std::vector<double> xt(n);
  for (IWORD i = 0; i < n; ++i) xt[i] = 1.0 + 0.5 * std::sin(static_cast<double>(i));
  if (given_xt != nullptr) xt = *given_xt;
  const std::vector<double> b = s.mul(xt);
  for (IWORD i = 0; i < n; ++i) setr(1 + i, b[i]);
  const IWORD ia = spende - nz + 1, jv = ia - nz, iv = jv - nz;
  for (IWORD k = 0; k < nz; ++k) {
    w[iv + k - 1] = s.row[k];
    w[jv + k - 1] = s.col[k];
    setr(ia + k, s.val[k]);
  }
  ORVK_SPOPT2.INPFRM = 1;
  ORVK_SPOPT2.IVECT = iv;
  ORVK_SPOPT2.JVECT = jv;
  ORVK_SPOPT2.IA = ia;
  Outcome o;
  {
    orvika_test::UnitCapture cap(kUnit);
    ORVK_CONTRL(w.data(), reinterpret_cast<double*>(w.data()), &spende, &n, &nz, &o.ierr);
    o.lines = cap.lines();
  }
  std::vector<double> x(n);
  for (IWORD i = 0; i < n; ++i) x[i] = getr(ORVK_SPOPT2.X + i);
  o.ratio = orvika_test::scaled_residual(s, x, b);
  return o;
}

const std::string B6(6, ' ');
const std::string kTerminated = B6 + "PROGRAM EXECUTION TERMINATED  (RANKI)";

// Every ordering, scaled, tolerance 0.1: method 1 solves the system to
// rounding level, and so must method 7 (after a redone elimination where
// the first one is unstable).
void method7_matches(const Triplets& s, const std::string& lab) {
  for (IWORD ordopt : {1, 2, 3, 4, 5}) {
    const Outcome m1 = drive(s, 1, ordopt, 1, 0.1);
    ASSERT_EQ(m1.ierr, ORVK_SP_SUCCESS) << lab << " ordering " << ordopt;
    EXPECT_LT(m1.ratio, scaled_bound(kReferenceError, s.n)) << lab << " ordering " << ordopt;
    const Outcome m7 = drive(s, 7, ordopt, 1, 0.1);
    EXPECT_EQ(m7.ierr, ORVK_SP_SUCCESS) << lab << " ordering " << ordopt;
    EXPECT_LT(m7.ratio, kResidualRatio) << lab << " ordering " << ordopt;
    EXPECT_TRUE(m7.lines.empty()) << lab << " ordering " << ordopt;
    std::printf("note: %s ordering %lld: method 7 IERR %lld, scaled residual %.2e (method 1 %.2e)\n",
                lab.c_str(), static_cast<long long>(ordopt), static_cast<long long>(m7.ierr), m7.ratio,
                m1.ratio);
  }
}

TEST(Method7Stability, ConvectionDominatedGridSolvedByTheRedoneElimination) {
  // Order 1800, Peclet number 10.  At tolerance 0.1 the first elimination
  // is unstable: with ordering 1 a fill row cancels down to rounding noise
  // (its pivot is refused), with ordering 3 the fill rows grow and the
  // solution's backward error passes the method's limit (both as on the
  // 40 x 40 grid, at a fraction of its cost).  Redone with the stronger
  // tolerances, the elimination pivots on the largest entries and the
  // solution is at rounding level, without a message.
  const Triplets s = brusselator(30, 10.0, 1.0);
  for (IWORD ordopt : {1, 3}) {
    const Outcome o = drive(s, 7, ordopt, 1, 0.1);
    EXPECT_EQ(o.ierr, ORVK_SP_SUCCESS) << "ordering " << ordopt;
    EXPECT_LT(o.ratio, kResidualRatio) << "ordering " << ordopt;
    EXPECT_EQ(o.lines, Lines{}) << "ordering " << ordopt;
  }
  method7_matches(s, "brusselator 30x30");
}

// Wilkinson's matrix (1 on the diagonal, -1 below it, 1 in the last
// column) of order 60: elimination that pivots on the largest entry of
// each row or column grows the last column as 2^59, and so does every
// pivot choice method 7 can make in any ordering; the solution's backward
// error is far beyond the limit, and the redone eliminations do no better.
// The best solution comes back with the inaccuracy warning, the message of
// the first elimination and the driver's, and its backward error (about
// 3e-2, far above the limit) in ORVK_SPOPT5.
TEST(Method7Stability, WilkinsonGrowthEndsWithTheInaccuracyWarning) {
  Triplets s;
  s.n = 60;
  for (IWORD i = 1; i <= s.n; ++i)
    for (IWORD j = 1; j <= s.n; ++j) {
      if (j == s.n)
        s.add(i, j, 1.0);
      else if (j == i)
        s.add(i, j, 1.0);
      else if (j < i)
        s.add(i, j, -1.0);
    }
  for (IWORD ordopt : {1, 2, 3, 4, 5})
    for (double tol : {1e-4, 0.5}) {
      const Outcome o = drive(s, 7, ordopt, 2, tol);
      EXPECT_EQ(o.ierr, ORVK_SP_INACCURATE) << "ordering " << ordopt << " tolerance " << tol;
      EXPECT_GT(ORVK_SPOPT5.BERR, 1e-3) << "ordering " << ordopt << " tolerance " << tol;
      ASSERT_EQ(o.lines.size(), 7u) << "ordering " << ordopt << " tolerance " << tol;
      EXPECT_EQ(o.lines[1], B6 + "RESIDUAL OF THE SOLUTION TOO LARGE");
      EXPECT_EQ(o.lines[2], B6 + "ELIMINATION IS NUMERICALLY UNSTABLE  (RANKI)");
      EXPECT_EQ(o.lines[4].substr(0, 36), B6 + "BACKWARD ERROR OF THE SOLUTION");
      EXPECT_EQ(o.lines[6], B6 + "THE BEST SOLUTION FOUND IS RETURNED, IERR =     9");
    }
}

// A 2 x 2 fill row [0, 1+d-1]: the pivot d is what is left after
// cancellation in entries of size 1.  At d = 1e-14 it is rounding noise
// (refused at any scale of the matrix, also where it passes the absolute
// floor); at d = 1e-6 it is a genuine, accurate pivot.
TEST(Method7Stability, FillPivotAgainstTheMagnitudesOfItsRow) {
  struct Case {
    double d, scale;
    IWORD ierr;
  } cases[] = {{1e-14, 1.0, -8}, {1e-14, 1e20, -8}, {1e-14, 1e-20, -8},
               {1e-6, 1.0, 0},   {1e-6, 1e20, 0},   {1e-6, 1e-10, 0}};
  for (const Case& c : cases) {
    Triplets s;
    s.n = 2;
    s.add(1, 1, c.scale);
    s.add(1, 2, c.scale);
    s.add(2, 1, c.scale);
    s.add(2, 2, c.scale * (1.0 + c.d));
    const Outcome m7 = drive(s, 7, 1, 0, 1e-4);
    EXPECT_EQ(m7.ierr, c.ierr) << c.d << " " << c.scale;
    if (c.ierr == ORVK_SP_SUCCESS)
      EXPECT_LE(m7.ratio, scaled_bound(kAcceptedError, s.n)) << c.d << " " << c.scale;
    else
      EXPECT_EQ(m7.lines, (Lines{"", B6 + "MATRIX IS NUMERICALLY SINGULAR AT ROW      2  (RANKI)", "",
                                 kTerminated}))
          << c.d << " " << c.scale;
  }
}

// Method 7 keeps every row that brings a new column as a pivot row and takes
// a fill row's pivot in the column that appeared last, as long as the entry
// reaches PIVTL2 times the largest of its row. On a band in natural order
// the first row claims its diagonal and the columns above it, so every later
// row brings an entry above the diagonal as its only new column: with the
// tridiagonal matrix (7; -1, -2) the pivots are the -2's and the forward
// pass is the recurrence x(k+1) = (b(k) + x(k-1) - 7 x(k)) / (-2), whose
// rounding errors grow as 3.5^k. At the default tolerance 1e-4 nothing stops
// that choice, and from order 20 on the solution's backward error passes
// the limit of the method; the elimination is then redone with stronger
// tolerances, which demote those rows, and their fill rows pivot on the
// diagonal: Gaussian elimination without pivoting, stable on these
// matrices. (With b = A*1, as below, the recurrence stays exact whenever
// the first unknown it starts from comes out as exactly 1.0: a single
// order can pass by that chance, so the test runs a range of orders.)
// Below order 20 the growth stays
// under the limit and the first elimination is kept, accurate to the
// method's backward-error limit rather than to rounding level.
//
// The band of half-width W: diagonal D, entries SUB below and SUP above it
// (every diagonal of the band alike).
Triplets dominant_band(IWORD n, IWORD w, double d, double sub, double sup) {
  Triplets s;
  s.n = n;
  for (IWORD i = 1; i <= n; ++i)
    for (IWORD j = std::max<IWORD>(1, i - w); j <= std::min(n, i + w); ++j)
      s.add(i, j, j == i ? d : (j < i ? sub : sup));
  return s;
}

// Order from which a first elimination above the diagonal is refused for
// every band below (the growth per step is at least 3.5).
constexpr IWORD kRedoneFrom = 20;

// Orders of the band tests, each for what it shows: 5 and 10 below
// kRedoneFrom (the first elimination kept, accurate to its limit); 25 just
// past it (the first elimination refused, redone); 100 and 380, orders at
// which the first elimination's solution of b = A*1 can come out exact by
// the chance noted above, whatever its growth; 700 past the order where the rounding errors
// of the unstable recurrence, eps 3.5^k, leave the double range (k near
// 600), so that the first solution is not finite.  kLargeOrder (next
// test) the cost of the redone elimination, where every row but the first
// becomes a fill row of O(N).
constexpr IWORD kBandOrders[] = {5, 10, 25, 100, 380, 700};
constexpr IWORD kLargeOrder = 2000;

TEST(Method7Stability, DiagonallyDominantBandsOverOrders) {
  struct Band {
    const char* name;
    IWORD w;
    double d, sub, sup;
  } bands[] = {{"tridiagonal 7; -1, -2", 1, 7.0, -1.0, -2.0},
               {"tridiagonal 7; -2, -1", 1, 7.0, -2.0, -1.0},
               {"tridiagonal 1; -0.0866, -0.0866", 1, 1.0, -0.0866, -0.0866},
               {"pentadiagonal 9; -1, -1", 2, 9.0, -1.0, -1.0}};
  for (const Band& b : bands)
    for (IWORD n : kBandOrders) {
      const Triplets s = dominant_band(n, b.w, b.d, b.sub, b.sup);
      const std::vector<double> ones(static_cast<std::size_t>(n), 1.0);
      // Each fill row costs O(N): at 700 one ordering, RNKOPT 1 and one
      // solution (the next test runs every combination for the first band,
      // at a larger order).
      const bool large = n >= 700;
      for (IWORD ordopt : {1, 2, 3, 4, 5})
        for (IWORD sclopt : {1, 2}) {
          if (large && ordopt != 2) continue;
          const std::string lab = std::string(b.name) + " N " + std::to_string(n) + " ordering " +
                                  std::to_string(ordopt) + " scaling " + std::to_string(sclopt);
          const Outcome strict = drive(s, 7, ordopt, sclopt, 0.5);
          EXPECT_EQ(strict.ierr, ORVK_SP_SUCCESS) << lab;
          EXPECT_LE(strict.ratio, scaled_bound(kReferenceError, n)) << lab;
          for (IWORD rnkopt : {0, 1})
            for (const std::vector<double>* xt : {static_cast<const std::vector<double>*>(nullptr), &ones}) {
              if (large && (rnkopt == 0 || xt != nullptr)) continue;
              const std::string what = lab + " RNKOPT " + std::to_string(rnkopt) +
                                       (xt != nullptr ? " x = 1" : " x = 1 + sin/2");
              const Outcome dflt = drive(s, 7, ordopt, sclopt, 1e-4, rnkopt, xt);
              EXPECT_EQ(dflt.ierr, ORVK_SP_SUCCESS) << what;
              EXPECT_EQ(dflt.lines, Lines{}) << what;
              // Accepted: a backward error ||r|| / (||A|| ||x|| + ||b||)
              // below kAcceptedError, so at most twice that against
              // ||A|| ||x||; from kRedoneFrom on, at rounding level.
              EXPECT_LE(dflt.ratio, n < kRedoneFrom ? scaled_bound(2.0 * kAcceptedError, n)
                                                    : kResidualRatio)
                  << what;
            }
        }
    }
}

// The tridiagonal (7; -1, -2) at the largest order of the band tests (each
// fill row costs O(N), and once the elimination is redone every row but
// the first becomes one): every ordering and scaling, RNKOPT 0 and 1, x = 1.
TEST(Method7Stability, DiagonallyDominantTridiagonalOfLargeOrder) {
  const IWORD n = kLargeOrder;
  const Triplets s = dominant_band(n, 1, 7.0, -1.0, -2.0);
  const std::vector<double> ones(static_cast<std::size_t>(n), 1.0);
  for (IWORD ordopt : {1, 2, 3, 4, 5})
    for (IWORD sclopt : {1, 2})
      for (IWORD rnkopt : {0, 1}) {
        const std::string lab = "ordering " + std::to_string(ordopt) + " scaling " +
                                std::to_string(sclopt) + " RNKOPT " + std::to_string(rnkopt);
        const Outcome o = drive(s, 7, ordopt, sclopt, 1e-4, rnkopt, &ones);
        EXPECT_EQ(o.ierr, ORVK_SP_SUCCESS) << lab;
        EXPECT_LT(o.ratio, kResidualRatio) << lab;
      }
}

TEST(Method7Stability, SharedConvectionMatrix) {
  const std::string dir = orvika_test::matrix_dir();
  ASSERT_FALSE(dir.empty()) << "test matrices not found (tests/data/matrices)";
  Triplets s;
  std::string msg;
  ASSERT_TRUE(orvika_test::read_mtx(dir + "/rdb1250l.mtx", s, &msg)) << msg;
  method7_matches(s, "rdb1250l");
}

}  // namespace
