// ORVK_MA28AD (with ORVK_MA28CD for the answers): known answers, options,
// repeated entries, failures and their exact records.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "ma28/ma28_test_util.hpp"
#include "support/capture.hpp"

namespace {

using namespace ma28test;
using orvika_test::UnitCapture;

// The closing record of every failure message checked in this file.
const std::string kOverA = "+ERROR RETURN FROM MA28A/AD BECAUSE ";

// Solves A x = b and A^T x = b (every transposed mode) for a chosen x and
// checks errors and scaled residuals.
void expect_solves_every_mode(Solver& s, const Triplets& a, const std::string& what,
                              double tol = 100.0) {
  // Modes 0, 2 and -1 are the transposed modes tried; TOL bounds the scaled residual of each
  // solve.
  expect_solves(s, a, what, {0, 2, -1}, tol);
}

// Every combination of preordering, the diagonal flag, order and the PER argument of random_sparse
// is analysed with generous lengths and threshold 0.5, then solved in every mode.
TEST(Ma28Ad, RandomSystemsSolveToResidualLevel) {
  for (bool btf : {true, false}) {
    for (bool diag : {true, false}) {
      for (IWORD n : {1, 2, 3, 5, 10, 50, 200}) {
        for (int per : {0, 1, 3}) {
          reset_blocks();
          ORVK_MA28ED.USEBTF = btf ? ORVK_TRUE : ORVK_FALSE;
          // The seed 100 + 7n + per fixes each matrix (for example, n = 10 and per = 3 give 173).
          // The seed does not depend on btf, so the same matrix is tried with and without
          // preordering.
          const Triplets a = random_sparse(n, per, 100 + n * 7 + per, diag);
          Solver s;
          ASSERT_EQ(s.analyse(a, 20 * a.nz() + 10, 20 * a.nz() + 10, 0.5), ORVK_MA28_SUCCESS)
              << n << " " << per;
          expect_solves_every_mode(s, a,
                                   "n=" + std::to_string(n) + " per=" + std::to_string(per) +
                                       " btf=" + std::to_string(btf) +
                                       " diag=" + std::to_string(diag));
        }
      }
    }
  }
}

// Small named problems, each noting what it covers.
struct Named {
  const char* name;
  Triplets a;
};

// Tests below pick entries by position ([2] lower triangular, [5] dense, [6] arrow), so new
// problems must be added at the end.
std::vector<Named> catalogue() {
  std::vector<Named> v;
  v.push_back({"order 1", make_triplets(1, {{1, 1, 4.0}})});
  // needs a row interchange: zero diagonal, one block
  v.push_back({"zero (1,1)", make_triplets(2, {{1, 2, 3.0}, {2, 1, 2.0}, {2, 2, 1.0}})});
  {
    Triplets a;  // lower triangular: N blocks of order 1, off-diagonal part used
    a.n = 4;
    for (IWORD i = 1; i <= 4; ++i)
      for (IWORD j = 1; j <= i; ++j) a.add(i, j, i == j ? 2.0 + i : 1.0 / (i + j));
    v.push_back({"lower triangular", a});
  }
  {
    Triplets a;  // upper triangular: blocks in reverse order
    a.n = 4;
    for (IWORD i = 1; i <= 4; ++i)
      for (IWORD j = i; j <= 4; ++j) a.add(i, j, i == j ? 3.0 : -0.5);
    v.push_back({"upper triangular", a});
  }
  // a cycle 1->2->3->1 with diagonal: one block of order 3 + tail
  v.push_back({"cycle and tail", make_triplets(5, {{1, 1, 2.0}, {1, 2, 1.0}, {2, 2, 2.0}, {2, 3, 1.0},
                                              {3, 3, 2.0}, {3, 1, 1.0}, {4, 4, 1.5}, {4, 1, -1.0},
                                              {5, 5, 1.0}, {5, 4, 2.0}})});
  {
    Triplets a;  // dense 6 x 6 (fill, pivoting for stability)
    a.n = 6;
    for (IWORD i = 1; i <= 6; ++i)
      for (IWORD j = 1; j <= 6; ++j) a.add(i, j, 1.0 / (i + j - 1) + (i == j ? 0.0 : 0.01 * j));
    v.push_back({"dense Hilbert-like", a});
  }
  {
    // There are 30 diagonal entries and 29 more in each of row 1 and column 1, giving nz = 88.
    Triplets a;  // arrow matrix: worst fill order if the dense row is taken first
    a.n = 30;
    for (IWORD i = 1; i <= 30; ++i) {
      a.add(i, i, 4.0);
      if (i > 1) {
        a.add(1, i, 1.0);
        a.add(i, 1, 1.0);
      }
    }
    v.push_back({"arrow", a});
  }
  return v;
}

TEST(Ma28Ad, CatalogueSolvesWithAndWithoutPreordering) {
  for (const auto& c : catalogue()) {
    for (bool btf : {true, false}) {
      reset_blocks();
      ORVK_MA28ED.USEBTF = btf ? ORVK_TRUE : ORVK_FALSE;
      Solver s;
      // Both lengths are 4 nz + 40; the same bound is used with and without preordering.
      ASSERT_EQ(s.analyse(c.a, 4 * c.a.nz() + 40, 4 * c.a.nz() + 40), ORVK_MA28_SUCCESS) << c.name;
      expect_solves_every_mode(s, c.a, std::string(c.name) + (btf ? " btf" : " plain"));
      // Every catalogue matrix is expected to have full rank.
      EXPECT_EQ(ORVK_MA28FD.LURANK, c.a.n) << c.name;
    }
  }
}

TEST(Ma28Ad, ArrowFillIsAvoidedByMarkowitzOrder) {
  reset_blocks();
  const Triplets a = catalogue()[6].a;
  Solver s;
  // LICN = 2 nz = 176 and LIRN = nz = 88, so analysis must succeed with lengths only just above
  // the input.
  ASSERT_EQ(s.analyse(a, 2 * a.nz(), a.nz()), ORVK_MA28_SUCCESS);
  // No fill at all: the factors hold exactly the entries of A.
  EXPECT_EQ(ORVK_MA28GD.LULAST - ORVK_MA28GD.LUFRST + 1, a.nz());
}

TEST(Ma28Ad, ArgumentErrorsWriteTwoRecords) {
  struct Row {
    IWORD n, nz, licn, lirn, istat;
    std::string detail;
  };
  // Each case breaks exactly one argument check: N of 0, -3 or 32768, NZ of 0, or LICN or LIRN
  // below NZ. The detail follows the 36-space indent, and the closing record comes second.
  const std::vector<Row> rows = {
      {0, 1, 1, 1, ORVK_MA28AD_N_RANGE, "N OUT OF RANGE =          0"},
      {-3, 1, 1, 1, ORVK_MA28AD_N_RANGE, "N OUT OF RANGE =         -3"},
      {32768, 1, 1, 1, ORVK_MA28AD_N_RANGE, "N OUT OF RANGE =      32768"},
      {2, 0, 1, 1, ORVK_MA28AD_NZ_NONPOSITIVE, "NZ NON POSITIVE =          0"},
      {2, 3, 2, 3, ORVK_MA28AD_LICN_BELOW_NZ, "LICN TOO SMALL =          2"},
      {2, 3, 3, 2, ORVK_MA28AD_LIRN_BELOW_NZ, "LIRN TOO SMALL =          2"},
  };
  for (const auto& r : rows) {
    reset_blocks();
    // Captures the records written to unit 6 for comparison.
    UnitCapture cap(6);
    std::vector<double> v(10, 1.0), w(10);
    std::vector<IDX16> irn(10, 1), icn(10, 1), keep(50), iw(200);
    // The arrays are larger than any case needs, so only the scalar arguments decide the status.
    IWORD n = r.n, nz = r.nz, licn = r.licn, lirn = r.lirn, st = 0;
    double thr = 0.1;
    ORVK_MA28AD(&n, &nz, v.data(), &licn, irn.data(), &lirn, icn.data(), &thr, keep.data(),
                iw.data(), w.data(), &st);
    EXPECT_EQ(st, r.istat) << r.detail;
    EXPECT_EQ(cap.lines(), (Lines{kB36 + r.detail, kOverA})) << r.detail;
  }
}

TEST(Ma28Ad, OrderAbove32767IsRejectedWhateverThePackingRatio) {
  for (IWORD ratio : {4, 1}) {
    reset_blocks();
    // N = 32768 is expected to fail with this word set to either 4 or 1.
    VLK_GLOBAL[VLK_W_HWFNUM - 1] = ratio;
    ORVK_MA28ED.ERRUNT = 0;
    std::vector<double> v(4, 1.0), w(4);
    std::vector<IDX16> irn(4, 1), icn(4, 1), keep(8), iw(8);
    IWORD n = 32768, nz = 1, licn = 4, lirn = 4, st = 0;
    double thr = 0.1;
    ORVK_MA28AD(&n, &nz, v.data(), &licn, irn.data(), &lirn, icn.data(), &thr, keep.data(),
                iw.data(), w.data(), &st);
    EXPECT_EQ(st, ORVK_MA28AD_N_RANGE) << "ratio " << ratio;
  }
  // A zero denominator of the packing ratio is harmless.
  reset_blocks();
  // With this word zero, an order-1 problem still analyses successfully.
  VLK_VLK[VLK_W_HWFDEN - 1] = 0;
  Solver s;
  EXPECT_EQ(s.analyse(make_triplets(1, {{1, 1, 2.0}}), 4, 4), ORVK_MA28_SUCCESS);
}

TEST(Ma28Ad, IndicesOutOfRangeAreAllReportedAndNothingMoves) {
  reset_blocks();
  UnitCapture cap(6);
  Triplets a;
  a.n = 3;
  // Entry k sits at row 1 + k mod 3 and column 1 + 2k mod 3, with value 0.5 k. Entry 4 is (2, 3)
  // with value 2 and becomes (4, 3); entry 8 is (3, 2) with value 4 and becomes (3, 0), as the
  // records below show.
  for (int k = 1; k <= 10; ++k) a.add(1 + k % 3, 1 + (k * 2) % 3, 0.5 * k);
  a.row[3] = 4;   // entry 4: row out of range
  a.col[7] = 0;   // entry 8: column out of range
  Solver s;
  // Both bad entries are reported in input order, not just the first.
  EXPECT_EQ(s.analyse(a, 30, 30), ORVK_MA28_INDEX_RANGE);
  EXPECT_EQ(cap.lines(),
            (Lines{" ERROR RETURN FROM MA28A/AD BECAUSE INDICES FOUND OUT OF RANGE",
                   "      4TH ELEMENT WITH VALUE   2.00000000000000D+00 IS OUT OF RANGE WITH "
                   "INDICES        4 ,       3",
                   "      8TH ELEMENT WITH VALUE   4.00000000000000D+00 IS OUT OF RANGE WITH "
                   "INDICES        3 ,       0"}));
  // The value and column arrays keep the input order, so this failure leaves nothing permuted.
  for (int k = 0; k < 10; ++k) {
    EXPECT_EQ(s.entval[k], a.val[k]);
    EXPECT_EQ(s.colnum[k], a.col[k]);
  }
}

// A NaN or infinite entry is refused before anything moves: the first one
// is named by its indices in the two-record layout of the other failures.
TEST(Ma28Ad, NonFiniteEntriesAreRefused) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Row {
    const char* name;
    std::vector<double> vals;  // of the entries of a 3 x 3 tridiagonal matrix
    std::string detail;
  };
  const std::vector<Row> rows = {
      {"one NaN", {4, 1, 1, 4, kNaN, 1, 4}, "ELEMENT      2 ,     3 IS NOT FINITE"},
      {"one Inf", {4, 1, 1, kInf, 1, 1, 4}, "ELEMENT      2 ,     2 IS NOT FINITE"},
      {"minus Inf last", {4, 1, 1, 4, 1, 1, -kInf}, "ELEMENT      3 ,     3 IS NOT FINITE"},
      {"all NaN", std::vector<double>(7, kNaN), "ELEMENT      1 ,     1 IS NOT FINITE"},
  };
  // These are the seven positions in input order, and the first non-finite value in this order is
  // the one named. For example, position 5 is (2, 3) for "one NaN", and position 1 is (1, 1) when
  // all values are NaN.
  const IWORD ri[] = {1, 1, 2, 2, 2, 3, 3}, ci[] = {1, 2, 1, 2, 3, 2, 3};
  for (const Row& r : rows) {
    for (bool btf : {true, false}) {
      reset_blocks();
      ORVK_MA28ED.USEBTF = btf ? ORVK_TRUE : ORVK_FALSE;
      Triplets a;
      a.n = 3;
      for (int k = 0; k < 7; ++k) a.add(ri[k], ci[k], r.vals[k]);
      UnitCapture cap(6);
      Solver s;
      EXPECT_EQ(s.analyse(a, 40, 40), ORVK_MA28_NOT_FINITE) << r.name;
      EXPECT_EQ(cap.lines(), (Lines{kB36 + r.detail, kOverA})) << r.name;
      // The row and column arrays still hold the input, with and without preordering.
      for (int k = 0; k < 7; ++k) {
        EXPECT_EQ(s.colnum[k], a.col[k]) << r.name;
        EXPECT_EQ(s.rownum[k], a.row[k]) << r.name;
      }
    }
  }
  // Silent with ERRUNT = 0; the same matrix with finite values factorises.
  reset_blocks();
  ORVK_MA28ED.ERRUNT = 0;
  Triplets a;
  a.n = 3;
  for (int k = 0; k < 7; ++k) a.add(ri[k], ci[k], rows[0].vals[k]);
  UnitCapture cap(6);
  Solver s;
  EXPECT_EQ(s.analyse(a, 40, 40), ORVK_MA28_NOT_FINITE);
  EXPECT_TRUE(cap.lines().empty());
  // The fifth value was the NaN. With it finite, the same Solver re-analyses successfully, since
  // analyse reloads all its arrays.
  a.val[4] = 1.0;
  EXPECT_EQ(s.analyse(a, 40, 40), ORVK_MA28_SUCCESS);
}

TEST(Ma28Ad, RepeatedEntriesAreSummedWithWarnings) {
  reset_blocks();
  UnitCapture cap(6);
  // Row 2 has columns 3, 3, 5, 5; (4,4) appears three times.
  const Triplets a = make_triplets(5, {{1, 1, 2.0}, {2, 3, 1.0}, {2, 3, 0.5}, {2, 5, 2.0}, {2, 5, -0.25},
                             {2, 2, 3.0}, {3, 3, 4.0}, {4, 4, 1.0}, {4, 4, 1.0}, {4, 4, 0.5},
                             {5, 5, 5.0}});
  Solver s;
  // The expected sums are (2, 3) 1.5, (2, 5) 1.75 and (4, 4) 2.5.
  EXPECT_EQ(s.analyse(a, 40, 40), ORVK_MA28_DUPLICATES_SUMMED);
  // Each later copy gets one warning naming its own value, so (4, 4) gives two warnings and the
  // total is four.
  EXPECT_EQ(cap.lines().size(), 4u);
  EXPECT_EQ(cap.lines()[0],
            " DUPLICATE ELEMENT IN POSITION        2 ,       3 WITH VALUE   5.00000000000000D-01");
  EXPECT_EQ(cap.lines()[1],
            " DUPLICATE ELEMENT IN POSITION        2 ,       5 WITH VALUE  -2.50000000000000D-01");
  EXPECT_EQ(cap.lines()[2],
            " DUPLICATE ELEMENT IN POSITION        4 ,       4 WITH VALUE   1.00000000000000D+00");
  EXPECT_EQ(cap.lines()[3],
            " DUPLICATE ELEMENT IN POSITION        4 ,       4 WITH VALUE   5.00000000000000D-01");
  // The factors are usable and hold the sums.
  expect_solves_every_mode(s, a, "summed");
  // Silent warnings with WRNUNT = 0; same status.
  reset_blocks();
  // WRNUNT 0 silences only the warnings; the summing and the status stay the same.
  ORVK_MA28ED.WRNUNT = 0;
  UnitCapture cap2(6);
  Solver s2;
  EXPECT_EQ(s2.analyse(a, 40, 40), ORVK_MA28_DUPLICATES_SUMMED);
  EXPECT_TRUE(cap2.lines().empty());
}

TEST(Ma28Ad, WithoutPreorderingOneBlockAndIdentityStart) {
  reset_blocks();
  ORVK_MA28ED.USEBTF = ORVK_FALSE;
  const Triplets a = catalogue()[2].a;  // lower triangular
  Solver s;
  ASSERT_EQ(s.analyse(a, 40, 40), ORVK_MA28_SUCCESS);
  EXPECT_EQ(ORVK_MA28GD.LUFRST, 1);
  // Without preordering, LUFRST is 1 and the first word of LUKEEP's fifth part is -1, as for the
  // single-block dense matrix below.
  EXPECT_EQ(s.part(5)[0], -1);
  expect_solves_every_mode(s, a, "plain");
}

TEST(Ma28Ad, SingleBlockHasNoOffDiagonalPart) {
  reset_blocks();
  const Triplets a = catalogue()[5].a;  // dense: irreducible
  Solver s;
  ASSERT_EQ(s.analyse(a, 200, 200), ORVK_MA28_SUCCESS);
  EXPECT_EQ(ORVK_MA28GD.LUFRST, 1);
  EXPECT_EQ(s.part(5)[0], -1);
  // Preordering finds exactly one block for the dense matrix.
  EXPECT_EQ(ORVK_MC23BD.NBLOCK, 1);
}

TEST(Ma28Ad, StructurallySingularStatusesFollowTheSwitches) {
  const Triplets a = rank_two();
  struct Case {
    bool btf, stop;
    IWORD istat;
    Lines lines;
  };
  // With preordering and STPSTR set, the preordering step fails first and its records precede the
  // closing one. Without preordering, the kernel reports the failure. With STPSTR false, both
  // paths return the noted status and write nothing.
  const std::vector<Case> cases = {
      {true, true, ORVK_MA28AD_PREORDER_FAILED,
       {"                                  MATRIX IS STRUCTURALLY SINGULAR, RANK =      2",
        "+ERROR RETURN FROM MC23AD BECAUSE", kB36 + "ERROR RETURN FROM MC23A/AD", kOverA}},
      {false, true, ORVK_MA28_STRUCT_SINGULAR,
       {" ERROR RETURN FROM MA30A/AD BECAUSE MATRIX IS STRUCTURALLY SINGULAR",
        kB36 + "ERROR RETURN FROM MA30A/AD", kOverA}},
      {true, false, ORVK_MA28_STRUCT_SINGULAR_NOTED, {}},
      {false, false, ORVK_MA28_STRUCT_SINGULAR_NOTED, {}},
  };
  for (const auto& c : cases) {
    reset_blocks();
    ORVK_MA28ED.USEBTF = c.btf ? ORVK_TRUE : ORVK_FALSE;
    ORVK_MA28FD.STPSTR = c.stop ? ORVK_TRUE : ORVK_FALSE;
    UnitCapture cap(6);
    Solver s;
    EXPECT_EQ(s.analyse(a, 30, 30), c.istat) << c.btf << c.stop;
    EXPECT_EQ(cap.lines(), c.lines) << c.btf << c.stop;
    if (c.istat == ORVK_MA28_STRUCT_SINGULAR_NOTED) {
      EXPECT_EQ(ORVK_MA28FD.LURANK, 2);
      // A consistent right-hand side: x = (1, 1, 0) gives b = (3, 3, 5).
      const auto x = s.solve({3.0, 3.0, 5.0});
      EXPECT_NEAR(x[0], 1.0, 1e-14);
      EXPECT_NEAR(x[1], 1.0, 1e-14);
      // Column 3 is empty, so component 3 comes back exactly 0.
      EXPECT_EQ(x[2], 0.0);
      // SOLRES is expected to be 0 for this consistent right-hand side.
      EXPECT_EQ(ORVK_MA28FD.SOLRES, 0.0);
    }
  }
}

TEST(Ma28Ad, NumericallySingularStatuses) {
  // Row 3 keeps the rank at 2, so the matrix is structurally full but numerically singular.
  Triplets a;  // rows 1 and 2 equal: numerically singular, structurally fine
  a.n = 3;
  for (IWORD j = 1; j <= 3; ++j) {
    a.add(1, j, 1.0 * j);
    a.add(2, j, 1.0 * j);
    a.add(3, j, j == 3 ? 1.0 : 0.5);
  }
  reset_blocks();
  {
    UnitCapture cap(6);
    Solver s;
    EXPECT_EQ(s.analyse(a, 40, 40), ORVK_MA28_NUM_SINGULAR);
    EXPECT_EQ(cap.lines(),
              (Lines{" ERROR RETURN FROM MA30A/AD BECAUSE MATRIX IS NUMERICALLY SINGULAR",
                     kB36 + "ERROR RETURN FROM MA30A/AD", kOverA}));
  }
  reset_blocks();
  ORVK_MA28FD.STPNUM = ORVK_FALSE;
  Solver s;
  // With STPNUM false, the singularity is only noted and the factors are kept for solving.
  EXPECT_EQ(s.analyse(a, 40, 40), ORVK_MA28_NUM_SINGULAR_NOTED);
  EXPECT_EQ(ORVK_MA28FD.LURANK, 2);
  // Consistent right-hand side from x = (1, 1, 1): the solve zeroes the
  // singular component and reports no discarded magnitude... up to rounding.
  const auto x = s.solve(a.mul({1.0, 1.0, 1.0}));
  const auto r = a.mul(x);
  const auto b = a.mul({1.0, 1.0, 1.0});
  // x is not unique for a rank-2 matrix, so the residual is checked instead of x.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(r[i], b[i], 1e-12);
}

// Finite entries whose elimination overflows leave factors that are not
// numbers: a multiplier 1e300/1e-300 (with the threshold 0, and above the
// threshold 0.1, which bounds only the pivot row), an update 1 - 1e10*1e300
// and a fill-in 1e10*1e300.  The kernel stops with -2 as for a zero pivot,
// whatever the stop switch says, and the solve refuses the factors.
TEST(Ma28Ad, OverflowInTheEliminationIsAFailure) {
  struct Case {
    const char* what;
    Triplets a;
    double thr;
  };
  const std::vector<Case> cases = {
      {"multiplier, threshold 0",
       make_triplets(2, {{1, 1, 1e-300}, {1, 2, 1e300}, {2, 1, 1e300}, {2, 2, 1.0}}), 0.0},
      {"multiplier, threshold 0.1",
       make_triplets(2, {{1, 1, 1e-300}, {1, 2, 1e-300}, {2, 1, 1e300}, {2, 2, 1.0}}), 0.1},
      {"update", make_triplets(2, {{1, 1, 1.0}, {1, 2, 1e300}, {2, 1, 1e10}, {2, 2, 1.0}}), 0.0},
      {"fill-in", make_triplets(3, {{1, 1, 1.0}, {1, 3, 1e300}, {2, 1, 1e10}, {2, 2, 1.0},
                                    {3, 2, 1.0}, {3, 3, 1.0}}),
       0.0},
  };
  // All 16 combinations of case, preordering and STPNUM must give the same status and the same
  // records.
  for (const Case& c : cases)
    for (bool btf : {true, false})
      for (bool stop : {true, false}) {
        SCOPED_TRACE(std::string(c.what) + (btf ? ", preordered" : "") +
                     (stop ? "" : ", STPNUM false"));
        reset_blocks();
        ORVK_MA28ED.USEBTF = btf ? ORVK_TRUE : ORVK_FALSE;
        ORVK_MA28FD.STPNUM = stop ? ORVK_TRUE : ORVK_FALSE;
        UnitCapture cap(6);
        Solver s;
        EXPECT_EQ(s.analyse(c.a, 40, 40, c.thr), ORVK_MA28_NUM_SINGULAR);
        EXPECT_EQ(cap.lines(),
                  (Lines{" ERROR RETURN FROM MA30A/AD BECAUSE MATRIX IS NUMERICALLY SINGULAR",
                         kB36 + "ERROR RETURN FROM MA30A/AD", kOverA}));
        const std::vector<double> b(c.a.n, 1.0);
        // The solve returns B unchanged and marks SOLRES as unsolved.
        EXPECT_EQ(s.solve(b), b);
        EXPECT_EQ(ORVK_MA28FD.SOLRES, ORVK_MA28_SOLRES_UNSOLVED);
      }
}

// Repeated finite entries whose sum overflows are refused as a value that
// is not finite, named by its position after the warning of the repeat;
// the solve refuses the arrays.
TEST(Ma28Ad, RepeatedEntriesSummingBeyondTheRangeAreRefused) {
  for (double big : {1e308, -1e308})
    for (bool btf : {true, false}) {
      reset_blocks();
      ORVK_MA28ED.USEBTF = btf ? ORVK_TRUE : ORVK_FALSE;
      // (2, 3) appears twice with value BIG, and 1e308 + 1e308 overflows to infinity. So it is the
      // sum that is refused, not any input value.
      const Triplets a = make_triplets(
          3, {{1, 1, 1.0}, {2, 3, big}, {2, 2, 1.0}, {3, 2, 1.0}, {2, 3, big}, {3, 3, 1.0}});
      UnitCapture cap(6);
      Solver s;
      EXPECT_EQ(s.analyse(a, 40, 40), ORVK_MA28_NOT_FINITE) << big << btf;
      // The warning for the repeat is expected before the failure records.
      EXPECT_EQ(cap.lines(),
                (Lines{big > 0 ? " DUPLICATE ELEMENT IN POSITION        2 ,       3 WITH VALUE "
                                 "  1.00000000000000+308"
                               : " DUPLICATE ELEMENT IN POSITION        2 ,       3 WITH VALUE "
                                 " -1.00000000000000+308",
                       kB36 + "ELEMENT      2 ,     3 IS NOT FINITE", kOverA}))
          << big << btf;
      const std::vector<double> b(3, 1.0);
      EXPECT_EQ(s.solve(b), b);
      EXPECT_EQ(ORVK_MA28FD.SOLRES, ORVK_MA28_SOLRES_UNSOLVED);
    }
}

TEST(Ma28Ad, KernelRowFileFailureIsPassedOn) {
  reset_blocks();
  ORVK_MA28ED.USEBTF = ORVK_FALSE;
  // Order 50 with LIRN exactly nz and preordering off, so block 1 spans all 50 rows, as the stage
  // record shows.
  const Triplets a = random_sparse(50, 8, 4242, true);
  UnitCapture cap(6);
  Solver s;
  EXPECT_EQ(s.analyse(a, 40 * a.nz(), a.nz()), ORVK_MA28_LIRN_SHORT);
  ASSERT_EQ(cap.lines().size(), 4u);
  EXPECT_EQ(cap.lines()[0], " ERROR RETURN FROM MA30A/AD BECAUSE LIRN NOT BIG ENOUGH");
  EXPECT_EQ(cap.lines()[1].substr(0, 10), " AT STAGE ");
  // Characters 10 to 14 hold the stage number, which depends on the matrix, so only the text
  // around it is compared.
  EXPECT_EQ(cap.lines()[1].substr(15),
            " IN BLOCK     1 WITH FIRST ROW     1 AND LAST ROW    50");
  EXPECT_EQ(cap.lines()[2], kB36 + "ERROR RETURN FROM MA30A/AD");
  EXPECT_EQ(cap.lines()[3], kOverA);
  // MINLIR reports a row-file length larger than the one given.
  EXPECT_GT(ORVK_MA28FD.MINLIR, a.nz());
}

TEST(Ma28Ad, PreorderingFailsWhenLicnLeavesNoGap) {
  reset_blocks();
  const Triplets a = catalogue()[2].a;  // lower triangular, 4 blocks
  UnitCapture cap(6);
  Solver s;
  // LICN = LIRN = nz = 10 for the 4 by 4 lower triangle, and the preordering step asks for 4 more.
  EXPECT_EQ(s.analyse(a, a.nz(), a.nz()), ORVK_MA28AD_PREORDER_FAILED);
  EXPECT_EQ(cap.lines(),
            (Lines{"                                  LICN NOT BIG ENOUGH INCREASE BY      4",
                   "+ERROR RETURN FROM MC23AD BECAUSE", kB36 + "ERROR RETURN FROM MC23A/AD",
                   kOverA}));
}

TEST(Ma28Ad, TightValueFileIsMeasuredAndTheMeasureSuffices) {
  int failed_runs = 0;
  for (int seed = 0; seed < 60; ++seed) {
    reset_blocks();
    ORVK_MA28ED.ERRUNT = 0;
    // Odd seeds use preordering, and every third seed, starting with 0, passes false for the
    // diagonal flag.
    ORVK_MA28ED.USEBTF = (seed % 2) ? ORVK_TRUE : ORVK_FALSE;
    const IWORD n = 20 + 3 * seed;
    const Triplets a = random_sparse(n, 1 + seed % 4, 900 + seed, seed % 3 != 0);
    Solver s;
    // LICN = nz + nz/4 + n is tight enough that some runs fail, while LIRN = 3 nz stays ample.
    const IWORD st = s.analyse(a, a.nz() + a.nz() / 4 + n, 3 * a.nz(), 0.1);
    // Only runs that fail with status -5 are checked further.
    if (st != -5) continue;
    ++failed_runs;
    EXPECT_GT(ORVK_MA28FD.VALCMP, 0);
    // The retry uses MINLIC as LICN. It uses MINLIR as LIRN, raised to nz, because the argument
    // check refuses a LIRN below nz.
    const IWORD lic = ORVK_MA28FD.MINLIC, lir = std::max(ORVK_MA28FD.MINLIR, a.nz());
    Solver s2;
    ASSERT_EQ(s2.analyse(a, lic, lir, 0.1), ORVK_MA28_SUCCESS) << "seed " << seed;
    expect_solves_every_mode(s2, a, "retry seed " + std::to_string(seed), 1e4);
  }
  // At least six of the 60 seeds must reach the retry.
  EXPECT_GT(failed_runs, 5);  // the case list exercises the measuring run
}

TEST(Ma28Ad, LicnFailureWhenStoppingAtOnce) {
  reset_blocks();
  ORVK_MA28ED.USEBTF = ORVK_FALSE;
  ORVK_MA30ED.STPSPC = ORVK_TRUE;
  // Dense 6 by 6 has nz 36 and is given LICN 40. With STPSPC true, the expected status is
  // FACTORS_GIVEN_UP, and the first record says the decomposition was destroyed.
  const Triplets a = catalogue()[5].a;  // dense 6 x 6: LICN 36 leaves no room
  UnitCapture cap(6);
  Solver s;
  EXPECT_EQ(s.analyse(a, 40, 200), ORVK_MA28_FACTORS_GIVEN_UP);
  // Only the first five records are fixed, and the stage number in the third one varies.
  ASSERT_GE(cap.lines().size(), 5u);
  EXPECT_EQ(cap.lines()[0], " LU DECOMPOSITION DESTROYED TO CREATE MORE SPACE");
  EXPECT_EQ(cap.lines()[1], " ERROR RETURN FROM MA30A/AD BECAUSE LICN NOT BIG ENOUGH");
  EXPECT_EQ(cap.lines()[2].substr(0, 10), " AT STAGE ");
  EXPECT_EQ(cap.lines()[3], kB36 + "ERROR RETURN FROM MA30A/AD");
  EXPECT_EQ(cap.lines()[4], kOverA);
}

TEST(Ma28Ad, GrowthEstimateAndLargestEntry) {
  reset_blocks();
  const Triplets a = catalogue()[2].a;  // lower triangular: no multipliers
  Solver s;
  ASSERT_EQ(s.analyse(a, 40, 40), ORVK_MA28_SUCCESS);
  EXPECT_EQ(s.rwork[0], a.maxabs());  // W(1) = 0 + largest |A|
  // RWORK(2) also holds the largest |A|.
  EXPECT_EQ(s.rwork[1], a.maxabs());
  // N = 1: RWORK(2) untouched.
  reset_blocks();
  Solver s1;
  // Solver sizes RWORK to at least two words, so the untouched second word can be read and is 0.
  ASSERT_EQ(s1.analyse(make_triplets(1, {{1, 1, -3.0}}), 4, 4), ORVK_MA28_SUCCESS);
  EXPECT_EQ(s1.rwork[0], 3.0);
  EXPECT_EQ(s1.rwork[1], 0.0);
  // Without ESTGRW nothing is written to RWORK.
  reset_blocks();
  ORVK_MA28ED.ESTGRW = ORVK_FALSE;
  const Triplets d = catalogue()[5].a;
  Solver s2;
  ASSERT_EQ(s2.analyse(d, 200, 200), ORVK_MA28_SUCCESS);
  // Solver zeroes RWORK before analysis, so 0 shows that nothing was written.
  EXPECT_EQ(s2.rwork[0], 0.0);
}

TEST(Ma28Ad, WithoutDefaultsNothingIsWrittenAndSingularityIsNoted) {
  // All blocks stay zero, so USEBTF, STPSTR and ERRUNT read 0 and the analysis is expected to be
  // silent.
  reset_blocks(false);
  UnitCapture cap(6);
  Solver s;
  // No preordering, no stop.
  EXPECT_EQ(s.analyse(make_triplets(2, {{1, 1, 1.0}, {2, 1, 1.0}}), 10, 10),
            ORVK_MA28_STRUCT_SINGULAR_NOTED);
  EXPECT_TRUE(cap.lines().empty());
  Solver s2;
  // Order 0 fails the N range check; Solver still sizes LUKEEP and the work arrays for order 1.
  Triplets z;
  z.n = 0;
  EXPECT_EQ(s2.analyse(z, 1, 1), ORVK_MA28AD_N_RANGE);  // silent: ERRUNT 0
  EXPECT_TRUE(cap.lines().empty());
}

}  // namespace
