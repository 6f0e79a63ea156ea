// Compressed-row products against dense references: row ranges, value and
// vector offsets, transposed and symmetric products, A A^T.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "kernels/sparse.hpp"
#include "orvika/kernels_sparse.h"
#include "sparse_test_util.hpp"
#include "support/generators.hpp"

namespace {

using sparse_test::Csr;
constexpr double kEps = std::numeric_limits<double>::epsilon();
// A product element is accepted within kTolFactor * eps * sum |a_k x_k|.
constexpr double kTolFactor = 30.0;
constexpr double kSentinel = -777.0;  // marks words a routine must not write

// Dense y = M x (row-major M, rows x cols) and its magnitude bound.
void dense_mv(const std::vector<double>& M, IWORD rows, IWORD cols, const double* x,
              std::vector<double>& y, std::vector<double>& bound) {
  // Both outputs are reassigned rather than added to, so a vector reused from an earlier product
  // starts from zero. The bound adds the absolute terms, so cancellation cannot shrink the
  // tolerance: row (1, -1) with x = (1, 1) gives y = 0 but bound = 2.
  y.assign(rows, 0.0);
  bound.assign(rows, 0.0);
  for (IWORD i = 0; i < rows; ++i)
    for (IWORD j = 0; j < cols; ++j) {
      y[i] += M[i * cols + j] * x[j];
      bound[i] += std::fabs(M[i * cols + j] * x[j]);
    }
}

void expect_close(double got, double want, double bound, const char* what, IWORD i) {
  // Adding 1e-300 keeps the right-hand side positive when the bound is zero, as for an empty row,
  // so that case demands an almost exact zero instead of comparing against a tolerance of exactly
  // 0.
  EXPECT_LE(std::fabs(got - want), kTolFactor * kEps * (bound + 1e-300))
      << what << " element " << i << ": got " << got << " want " << want;
}

// One row-range case: n rows by ncol columns, rows i1..i2 (1-based, inclusive) of the product, and
// iox / ioy words skipped at the front of X and Y.
struct RangeCase {
  IWORD n, ncol;
  double density;
  IWORD i1, i2;
  bool second_values;  // IOA = NZ: the second value set
  IWORD iox, ioy;
};

class SmvmulRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(SmvmulRange, MatchesDenseOnRowRange) {
  const RangeCase tc = GetParam();
  // The seed mixes n and i1, so each case draws its own matrix and the run repeats identically.
  std::mt19937_64 rng(1234 + tc.n * 7 + tc.i1);
  Csr m = sparse_test::random_csr(rng, tc.n, tc.ncol, tc.density, /*shuffle=*/true);
  const IWORD nz = m.nnz();
  // Two value sets on one pattern: A(1..NZ) and A(NZ+1..2NZ).
  std::vector<double> vals = m.a;
  // The second set is 2a + 0.5 on the same pattern; it equals the first only where a = -0.5, so
  // reading the wrong set almost always changes the result.
  for (IWORD k = 0; k < nz; ++k) vals.push_back(2.0 * m.a[k] + 0.5);
  const IWORD ioa = tc.second_values ? nz : 0;
  // The dense reference is built from whichever value set IOA selects, so it matches what the
  // routine should read.
  const std::vector<double> D = sparse_test::dense(m, ioa, &vals);

  // X starts with iox unused zero words; the routine must read the vector from X(IOX+1).
  std::vector<double> X(tc.iox + tc.ncol);
  auto xs = orvika_test::random_vector(rng, tc.ncol);
  for (IWORD j = 0; j < tc.ncol; ++j) X[tc.iox + j] = xs[j];
  // Number of result rows: rows 3..4 give 2, while the reversed range 4..3 gives 0 and nothing may
  // be written.
  const IWORD len = tc.i2 >= tc.i1 ? tc.i2 - tc.i1 + 1 : 0;
  // Y gets ioy leading and 3 trailing sentinel words around the len result words, so a write
  // outside the window is caught.
  std::vector<double> Y(tc.ioy + len + 3, kSentinel);

  ORVK_SMVMUL(&tc.n, &tc.i1, &tc.i2, m.ia.data(), m.ja.data(), &ioa, vals.data(), &tc.iox,
              X.data(), &tc.ioy, Y.data());

  std::vector<double> y, bound;
  dense_mv(D, tc.n, tc.ncol, xs.data(), y, bound);
  // Every word of Y is checked: words in [ioy, ioy + len) against the dense row, all others must
  // still hold the sentinel.
  for (IWORD p = 0; p < static_cast<IWORD>(Y.size()); ++p) {
    if (p >= tc.ioy && p < tc.ioy + len) {
      // Word p holds row i1 + (p - ioy); with i1 = 2 and ioy = 5, Y[5] holds row 2 and is compared
      // with y[1].
      const IWORD r = tc.i1 + (p - tc.ioy);
      expect_close(Y[p], y[r - 1], bound[r - 1], "SMVMUL", r);
    } else {
      EXPECT_EQ(Y[p], kSentinel) << "word " << p + 1 << " written";
    }
  }
}

// The cases cover a 1 x 1 matrix, all rows, an inner range, an empty range, the second value set
// with offsets, empty rows and a large range.
INSTANTIATE_TEST_SUITE_P(
    Cases, SmvmulRange,
    ::testing::Values(RangeCase{1, 1, 1.0, 1, 1, false, 0, 0},      // 1 x 1
                      RangeCase{5, 7, 0.5, 1, 5, false, 0, 0},      // all rows
                      RangeCase{10, 10, 0.3, 3, 4, false, 0, 0},    // rows 3..4 to Y(1..2)
                      RangeCase{10, 10, 0.3, 4, 3, false, 0, 0},    // empty range
                      RangeCase{20, 15, 0.2, 2, 19, true, 3, 5},    // second value set, offsets
                      RangeCase{50, 50, 0.1, 1, 50, true, 0, 2},    // includes empty rows
                      RangeCase{200, 120, 0.05, 17, 160, false, 11, 1}));

TEST(Smvmul, SecondValueSetKeepsPattern) {
  // IOA = NZ reads A(NZ+1..2NZ) with the same column numbers.
  Csr m = sparse_test::from_rows(2, {{{1, 1.0}, {2, 2.0}}, {{2, 3.0}}});
  // NZ = 3 here, so IOA = 3 selects 10, 20, 30: row 1 gives 10 + 20 = 30 and row 2 gives 30.
  const std::vector<double> vals = {1.0, 2.0, 3.0, 10.0, 20.0, 30.0};
  const IWORD n = 2, i1 = 1, i2 = 2, ioa = 3, iox = 0, ioy = 0;
  const double x[2] = {1.0, 1.0};
  double y[2] = {0, 0};
  ORVK_SMVMUL(&n, &i1, &i2, m.ia.data(), m.ja.data(), &ioa, vals.data(), &iox, x, &ioy, y);
  EXPECT_EQ(y[0], 30.0);
  EXPECT_EQ(y[1], 30.0);
}

struct TransCase {
  IWORD m, n;  // rows, columns of A
  double density;
  IWORD ioa, iox, ioy;
};

class SvmmulCase : public ::testing::TestWithParam<TransCase> {};

TEST_P(SvmmulCase, MatchesDenseTranspose) {
  const TransCase tc = GetParam();
  std::mt19937_64 rng(99 + tc.m);
  Csr a = sparse_test::random_csr(rng, tc.m, tc.n, tc.density, true);
  // ioa words of 5.0 come before the values, so an offset error picks up 5.0 instead of a real
  // entry.
  std::vector<double> vals(tc.ioa, 5.0);
  vals.insert(vals.end(), a.a.begin(), a.a.end());
  const std::vector<double> D = sparse_test::dense(a);
  // Dt is the n x m transpose in row-major order, Dt[j][i] = D[i][j], so dense_mv on Dt gives A^T
  // x.
  std::vector<double> Dt(tc.n * tc.m);
  for (IWORD i = 0; i < tc.m; ++i)
    for (IWORD j = 0; j < tc.n; ++j) Dt[j * tc.m + i] = D[i * tc.n + j];
  auto xs = orvika_test::random_vector(rng, tc.m);
  // iox words of 9.0 come before x; reading them would change the sums.
  std::vector<double> X(tc.iox, 9.0);
  X.insert(X.end(), xs.begin(), xs.end());
  // ioy leading and 2 trailing sentinels; the leading ones and the first trailing one are checked
  // below.
  std::vector<double> Y(tc.ioy + tc.n + 2, kSentinel);
  ORVK_SVMMUL(&tc.n, &tc.m, a.ia.data(), a.ja.data(), &tc.ioa, vals.data(), &tc.iox, X.data(),
              &tc.ioy, Y.data());
  std::vector<double> y, bound;
  dense_mv(Dt, tc.n, tc.m, xs.data(), y, bound);
  for (IWORD j = 0; j < tc.n; ++j) expect_close(Y[tc.ioy + j], y[j], bound[j], "SVMMUL", j + 1);
  for (IWORD p = 0; p < tc.ioy; ++p) EXPECT_EQ(Y[p], kSentinel);
  EXPECT_EQ(Y[tc.ioy + tc.n], kSentinel);
}

INSTANTIATE_TEST_SUITE_P(Cases, SvmmulCase,
                         ::testing::Values(TransCase{1, 1, 1.0, 0, 0, 0}, TransCase{3, 5, 0.6, 0, 0, 0},
                                           TransCase{30, 12, 0.2, 4, 2, 3},
                                           TransCase{100, 150, 0.05, 0, 1, 7}));

// Symmetric test matrix S (dense, row-major) with its lower triangle, upper
// triangle and full rows as compressed rows.
struct Sym {
  IWORD n;
  std::vector<double> S;
  Csr lower, upper, full;
};

// The lower-triangle rows are mirrored into the dense S; for a diagonal entry both writes hit the
// same slot. The upper and full rows are then read back from S, so all three storages describe the
// same matrix.
Sym random_sym(std::mt19937_64& rng, IWORD n, double density) {
  Sym s;
  s.n = n;
  Csr low = sparse_test::random_csr(rng, n, n, density, true, /*lower=*/true);
  s.lower = low;
  s.S.assign(n * n, 0.0);
  for (IWORD i = 1; i <= n; ++i)
    for (IWORD k = low.ia[i - 1]; k < low.ia[i]; ++k) {
      const IWORD c = low.ja[k - 1];
      s.S[(i - 1) * n + c - 1] = low.a[k - 1];
      s.S[(c - 1) * n + i - 1] = low.a[k - 1];
    }
  std::vector<std::vector<std::pair<IWORD, double>>> up(n), full(n);
  for (IWORD i = 1; i <= n; ++i)
    for (IWORD j = 1; j <= n; ++j) {
      const double v = s.S[(i - 1) * n + j - 1];
      // Zeros in S are left out of the upper and full storages; they add nothing to a product.
      if (v == 0.0) continue;
      full[i - 1].push_back({j, v});
      if (j >= i) up[i - 1].push_back({j, v});
    }
  s.upper = sparse_test::from_rows(n, up);
  s.full = sparse_test::from_rows(n, full);
  return s;
}

class SymProducts : public ::testing::TestWithParam<std::pair<IWORD, double>> {};

TEST_P(SymProducts, AllStoragesMatchDense) {
  const auto [n, density] = GetParam();
  std::mt19937_64 rng(7 * n + 1);
  Sym s = random_sym(rng, n, density);
  auto x = orvika_test::random_vector(rng, n);
  std::vector<double> y, bound;
  dense_mv(s.S, n, n, x.data(), y, bound);

  // Mode 2 is run on both the lower and the upper triangle and must give the full symmetric
  // product either way; mode 1 gets every entry of each row.
  struct Store {
    const Csr* m;
    IWORD mode;
    const char* name;
  } stores[] = {{&s.lower, 2, "SSMVML mode 2 lower"},
                {&s.upper, 2, "SSMVML mode 2 upper"},
                {&s.full, 1, "SSMVML mode 1 full"}};
  for (const auto& st : stores) {
    // Nonzero offsets for values, X and Y, each with matching padding words in front, check that
    // all three offsets are applied.
    const IWORD iox = 2, ioy = 3, ioa = 1;
    std::vector<double> X(iox, 0.0);
    X.insert(X.end(), x.begin(), x.end());
    std::vector<double> vals(ioa, 0.0);
    vals.insert(vals.end(), st.m->a.begin(), st.m->a.end());
    std::vector<double> Y(ioy + n + 1, kSentinel);
    orvika::SSMVML(0, n, st.m->ia.data(), st.m->ja.data(), ioa, vals.data(), iox, X.data(), ioy,
                   Y.data(), st.mode);
    for (IWORD i = 0; i < n; ++i) expect_close(Y[ioy + i], y[i], bound[i], st.name, i + 1);
    // The word just past the n results must not be written.
    EXPECT_EQ(Y[ioy + n], kSentinel);
  }
  std::vector<double> Y(n, kSentinel);
  // SSMVPR is given the lower triangle with no offsets and must return the full product S x.
  orvika::SSMVPR(n, s.lower.ia.data(), s.lower.ja.data(), s.lower.a.data(), x.data(), Y.data());
  for (IWORD i = 0; i < n; ++i) expect_close(Y[i], y[i], bound[i], "SSMVPR", i + 1);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SymProducts,
                         ::testing::Values(std::pair<IWORD, double>{1, 1.0},
                                           std::pair<IWORD, double>{2, 1.0},
                                           std::pair<IWORD, double>{3, 0.5},
                                           std::pair<IWORD, double>{10, 0.4},
                                           std::pair<IWORD, double>{57, 0.1},
                                           std::pair<IWORD, double>{300, 0.02}));

TEST(SymProducts, TwoByTwoExample) {
  // Lower triangle of [[2, 1], [1, 3]].
  Csr low = sparse_test::from_rows(2, {{{1, 2.0}}, {{1, 1.0}, {2, 3.0}}});
  Csr full = sparse_test::from_rows(2, {{{1, 2.0}, {2, 1.0}}, {{1, 1.0}, {2, 3.0}}});
  const double ones[2] = {1.0, 1.0};
  double y2[2], y1[2];
  // S = [[2, 1], [1, 3]] times (1, 1) gives (3, 4) in both modes.
  orvika::SSMVML(0, 2, low.ia.data(), low.ja.data(), 0, low.a.data(), 0, ones, 0, y2, 2);
  orvika::SSMVML(0, 2, full.ia.data(), full.ja.data(), 0, full.a.data(), 0, ones, 0, y1, 1);
  EXPECT_EQ(y2[0], 3.0);
  EXPECT_EQ(y2[1], 4.0);
  EXPECT_EQ(y1[0], 3.0);
  EXPECT_EQ(y1[1], 4.0);
  const double x[2] = {1.0, 2.0};
  double y[2];
  // S times (1, 2): 2*1 + 1*2 = 4 and 1*1 + 3*2 = 7.
  orvika::SSMVPR(2, low.ia.data(), low.ja.data(), low.a.data(), x, y);
  EXPECT_EQ(y[0], 4.0);
  EXPECT_EQ(y[1], 7.0);
}

// SSMVPR by its definition: each row's sum, plus for every later row j the
// first entry of row j (searched from its start) whose column is i.
std::vector<double> ssmvpr_by_definition(const Csr& m, const std::vector<double>& x) {
  // Each row adds every stored entry, duplicates included. It also takes the transposed
  // contribution from each later row j, but only the first entry of row j whose column is i,
  // because of the break.
  std::vector<double> y(m.n, 0.0);
  for (IWORD i = 1; i <= m.n; ++i) {
    for (IWORD k = m.ia[i - 1]; k < m.ia[i]; ++k) y[i - 1] += m.a[k - 1] * x[m.ja[k - 1] - 1];
    for (IWORD j = i + 1; j <= m.n; ++j)
      for (IWORD k = m.ia[j - 1]; k < m.ia[j]; ++k)
        if (m.ja[k - 1] == i) {
          y[i - 1] += m.a[k - 1] * x[j - 1];
          break;
        }
  }
  return y;
}

TEST(Ssmvpr, DuplicatesCountOnceOffDiagonalAndUnsortedRows) {
  // Row 3 holds column 1 twice (only the first is mirrored) and is unsorted;
  // row 4 holds the diagonal twice (both count in the row sum).
  Csr m = sparse_test::from_rows(
      4, {{{1, 1.0}}, {{2, 2.0}, {1, 0.5}}, {{3, 4.0}, {1, 3.0}, {2, -1.0}, {1, 7.0}},
          {{4, 1.5}, {2, 2.5}, {4, 0.25}}});
  // Row 3 alone gives 4*3 + 3*1 + (-1)*(-2) + 7*1 = 24, and no later row holds column 3, so y3 =
  // 24.
  const std::vector<double> x = {1.0, -2.0, 3.0, 0.5};
  std::vector<double> y(4);
  orvika::SSMVPR(4, m.ia.data(), m.ja.data(), m.a.data(), x.data(), y.data());
  const auto ref = ssmvpr_by_definition(m, x);
  for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(y[i], ref[i]) << i;
  // By hand: y1 = 1*1 + 0.5*(-2) + 3*3 = 9.
  EXPECT_DOUBLE_EQ(y[0], 9.0);
}

TEST(Ssmvpr, RandomShuffledRowsWithDuplicatesMatchDefinition) {
  std::mt19937_64 rng(5);
  for (IWORD n : {5, 40, 200}) {
    Csr m = sparse_test::random_csr(rng, n, n, 0.1, true, true);
    // Append a duplicate of some entry in every third row.
    std::vector<std::vector<std::pair<IWORD, double>>> rows(n);
    for (IWORD i = 1; i <= n; ++i) {
      for (IWORD k = m.ia[i - 1]; k < m.ia[i]; ++k) rows[i - 1].push_back({m.ja[k - 1], m.a[k - 1]});
      // Every third nonempty row gets a copy of its first column with value 0.125. If that column
      // is off the diagonal, only the first entry is mirrored, which is what the reference checks.
      if (i % 3 == 0 && !rows[i - 1].empty()) rows[i - 1].push_back({rows[i - 1][0].first, 0.125});
    }
    Csr d = sparse_test::from_rows(n, rows);
    auto x = orvika_test::random_vector(rng, n);
    std::vector<double> y(n);
    orvika::SSMVPR(n, d.ia.data(), d.ja.data(), d.a.data(), x.data(), y.data());
    const auto ref = ssmvpr_by_definition(d, x);
    // A relative tolerance is used because the routine may add the terms in a different order than
    // the reference does.
    for (IWORD i = 0; i < n; ++i) EXPECT_NEAR(y[i], ref[i], 1e-13 * (1 + std::fabs(ref[i]))) << n << " " << i;
  }
}

TEST(PlainProducts, RowsRangesAndScatter) {
  std::mt19937_64 rng(31);
  const IWORD n = 25, ncol = 18;
  Csr m = sparse_test::random_csr(rng, n, ncol, 0.25, true);
  const auto D = sparse_test::dense(m);
  auto x = orvika_test::random_vector(rng, ncol);
  std::vector<double> y, bound;
  dense_mv(D, n, ncol, x.data(), y, bound);

  std::vector<double> Y(n, kSentinel);
  // The whole matrix is multiplied with no offsets; every Y word is checked, so empty rows must be
  // written as zero.
  orvika::SMVPRD(n, m.ia.data(), m.ja.data(), m.a.data(), x.data(), Y.data());
  for (IWORD i = 0; i < n; ++i) expect_close(Y[i], y[i], bound[i], "SMVPRD", i + 1);

  // Rows IOFF+1..IOFF+NR to Y(IOY+1..).
  const IWORD ioff = 6, nr = 10, ioy = 2;
  std::vector<double> Y2(ioy + nr + 1, kSentinel);
  // Rows 7..16 go to Y2[2..11]; the sentinel at Y2[0] and the one just past the window at Y2[12]
  // must survive.
  orvika::SMVML2(nr, ioff, m.ia.data(), m.ja.data(), m.a.data(), x.data(), ioy, Y2.data());
  for (IWORD r = ioff + 1; r <= ioff + nr; ++r)
    expect_close(Y2[ioy + r - ioff - 1], y[r - 1], bound[r - 1], "SMVML2", r);
  EXPECT_EQ(Y2[0], kSentinel);
  EXPECT_EQ(Y2[ioy + nr], kSentinel);

  // Scatter through LIST (indexed by row number): reversed positions.
  std::vector<IWORD> list(n, 0);
  // LIST maps row r to position 17 - r, so row 7 lands in Y3[2 + 10 - 1] = Y3[11] and row 16 in
  // Y3[2].
  for (IWORD r = ioff + 1; r <= ioff + nr; ++r) list[r - 1] = ioff + nr + 1 - r;
  std::vector<double> Y3(ioy + nr + 1, kSentinel);
  orvika::SMVSCT(nr, list.data(), ioff, m.ia.data(), m.ja.data(), m.a.data(), x.data(), ioy,
                 Y3.data());
  for (IWORD r = ioff + 1; r <= ioff + nr; ++r)
    expect_close(Y3[ioy + list[r - 1] - 1], y[r - 1], bound[r - 1], "SMVSCT", r);
  EXPECT_EQ(Y3[0], kSentinel);
  EXPECT_EQ(Y3[ioy + nr], kSentinel);

  // Transposed product without offsets.
  auto xr = orvika_test::random_vector(rng, n);
  std::vector<double> Dt(ncol * n);
  for (IWORD i = 0; i < n; ++i)
    for (IWORD j = 0; j < ncol; ++j) Dt[j * n + i] = D[i * ncol + j];
  std::vector<double> yt, bt;
  dense_mv(Dt, ncol, n, xr.data(), yt, bt);
  std::vector<double> Y4(ncol, kSentinel);
  // SVMPRD computes A^T x, with x of length n and a result of length ncol, checked against the
  // dense transpose.
  orvika::SVMPRD(n, ncol, m.ia.data(), m.ja.data(), m.a.data(), xr.data(), Y4.data());
  for (IWORD j = 0; j < ncol; ++j) expect_close(Y4[j], yt[j], bt[j], "SVMPRD", j + 1);
}

TEST(PlainProducts, EmptyRowGivesZero) {
  // Row 2 has no entries; its result must be written as 0.0 over the sentinel.
  Csr m = sparse_test::from_rows(2, {{{1, 2.0}}, {}});
  const double x[2] = {3.0, 4.0};
  double y[2] = {kSentinel, kSentinel};
  orvika::SMVPRD(2, m.ia.data(), m.ja.data(), m.a.data(), x, y);
  EXPECT_EQ(y[0], 6.0);
  EXPECT_EQ(y[1], 0.0);
}

TEST(Smmtrn, PackedLowerTriangleOfAAt) {
  std::mt19937_64 rng(11);
  for (IWORD n : {1, 2, 7, 30}) {
    Csr m = sparse_test::random_csr(rng, n, 12, 0.3, true);
    const auto D = sparse_test::dense(m);
    // The packed lower triangle takes n(n+1)/2 words, with one sentinel after it.
    std::vector<double> ap(n * (n + 1) / 2 + 1, kSentinel);
    ORVK_SMMTRN(m.ia.data(), m.ja.data(), m.a.data(), &n, ap.data());
    for (IWORD i = 1; i <= n; ++i)
      for (IWORD j = 1; j <= i; ++j) {
        double s = 0.0, b = 0.0;
        for (IWORD c = 0; c < 12; ++c) {
          s += D[(i - 1) * 12 + c] * D[(j - 1) * 12 + c];
          b += std::fabs(D[(i - 1) * 12 + c] * D[(j - 1) * 12 + c]);
        }
        // (i, j) with j <= i sits at 1-based position i(i-1)/2 + j; for example (3, 2) is position
        // 5, index 4.
        expect_close(ap[i * (i - 1) / 2 + j - 1], s, b, "SMMTRN", i * (i - 1) / 2 + j);
      }
    EXPECT_EQ(ap.back(), kSentinel);
  }
}

TEST(Smmtrn, SingleRowAndRepeatedColumns) {
  Csr row = sparse_test::from_rows(2, {{{1, 1.0}, {2, 2.0}}});
  const IWORD one = 1;
  double ap = 0.0;
  ORVK_SMMTRN(row.ia.data(), row.ja.data(), row.a.data(), &one, &ap);
  // One row (1, 2): A A^T = 1*1 + 2*2 = 5.
  EXPECT_EQ(ap, 5.0);
  // Column 1 twice: every matching pair counts, (1 + 2)^2 = 9.
  Csr dup = sparse_test::from_rows(1, {{{1, 1.0}, {1, 2.0}}});
  ORVK_SMMTRN(dup.ia.data(), dup.ja.data(), dup.a.data(), &one, &ap);
  // All four pairs are counted: 1*1 + 1*2 + 2*1 + 2*2 = 9.
  EXPECT_EQ(ap, 9.0);
}

}  // namespace

namespace {

// A row pointer below 1 names positions outside the entry arrays: they take
// no part in the products.  The arrays sit behind guard words (column 1,
// value NaN) that a read below position 1 would pick up.  Row 1 holds the
// positions IA(1)..2 of which only 1 and 2 exist; the matrix is
// [[1, 2], [0, 3]].
TEST(SparseProducts, RowPointersBelowOneLeaveOutTheMissingPositions) {
  // Number of guard words placed before the real column and value arrays.
  constexpr int kGuard = 4;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<IWORD> jbuf(kGuard, 1);
  std::vector<double> abuf(kGuard, nan);
  for (IWORD c : {1, 2, 2}) jbuf.push_back(c);
  for (double v : {1.0, 2.0, 3.0}) abuf.push_back(v);
  // Both pointers skip the guards, so position 1 is the first real entry and positions 0 and below
  // fall on the guard words.
  const IWORD* ja = jbuf.data() + kGuard;
  const double* a = abuf.data() + kGuard;
  const IWORD n = 2, one = 1, zero = 0;
  const std::vector<double> x = {1.0, 1.0};
  for (IWORD start : {IWORD{0}, IWORD{-3}}) {
    // Row 1 spans positions start..2, of which only 1 and 2 (columns 1, 2, values 1, 2) exist. Row
    // 2 is position 3 (column 2, value 3). Reading a guard would bring in NaN.
    const std::vector<IWORD> ia = {start, 3, 4};
    std::vector<double> y(2, -1.0);
    ORVK_SMVMUL(&n, &one, &n, ia.data(), ja, &zero, a, &zero, x.data(), &zero, y.data());
    // Row sums with x = (1, 1): 1 + 2 = 3 and 3.
    EXPECT_EQ(y, (std::vector<double>{3.0, 3.0})) << "SMVMUL, IA(1) = " << start;
    y.assign(2, -1.0);
    ORVK_SVMMUL(&n, &n, ia.data(), ja, &zero, a, &zero, x.data(), &zero, y.data());
    // A^T x: column 1 gets 1, column 2 gets 2 + 3 = 5.
    EXPECT_EQ(y, (std::vector<double>{1.0, 5.0})) << "SVMMUL, IA(1) = " << start;
    std::vector<double> ap(3, -1.0);
    ORVK_SMMTRN(ia.data(), ja, a, &n, ap.data());
    // Packed A A^T: (1,1) = 1 + 4 = 5, (2,1) = 2*3 = 6, (2,2) = 9.
    EXPECT_EQ(ap, (std::vector<double>{5.0, 6.0, 9.0})) << "SMMTRN, IA(1) = " << start;
  }
}

}  // namespace
