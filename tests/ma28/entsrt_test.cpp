// The in-place helpers ENTSRT, COLSRT, OFFPRM and GRWEST.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "ma28/ma28.hpp"
#include "ma28/ma28_test_util.hpp"

namespace {

using ma28test::iv;

// Keys 2, 1, 1 put entries 2 and 3 in bucket 1 and entry 1 in bucket 2, and the entries of bucket
// 1 end up in reverse input order. The 1-based starts are 1 and 3, and every key is cleared to 0
// afterwards.
TEST(Entsrt, KeysTwoOneOne) {
  std::vector<double> v = {10, 20, 30};
  std::vector<IDX16> ix = {1, 2, 3}, key = {2, 1, 1};
  std::vector<IWORD> st(2);
  orvika::ENTSRT(2, 3, v.data(), ix.data(), iv(st), key.data(), 0);
  EXPECT_EQ(v, (std::vector<double>{30, 20, 10}));
  EXPECT_EQ(ix, (std::vector<IDX16>{3, 2, 1}));
  EXPECT_EQ(st, (std::vector<IWORD>{1, 3}));
  EXPECT_EQ(key, (std::vector<IDX16>{0, 0, 0}));
}

// Empty buckets 2, 3 and 6 get the start of the next filled position (3, 3 and nz + 1 = 6). Each
// key is left as -3, the negated displacement.
TEST(Entsrt, GroupedInputStaysAndDisplacementMarksKeys) {
  std::vector<double> v = {1, 2, 3, 4, 5};
  std::vector<IDX16> ix = {5, 4, 3, 2, 1}, key = {-2, -2, 1, 1, 2};  // D = 3: buckets 1, 4, 5
  std::vector<IWORD> st(6);
  orvika::ENTSRT(6, 5, v.data(), ix.data(), iv(st), key.data(), 3);
  EXPECT_EQ(v, (std::vector<double>{1, 2, 3, 4, 5}));
  EXPECT_EQ(ix, (std::vector<IDX16>{5, 4, 3, 2, 1}));
  EXPECT_EQ(st, (std::vector<IWORD>{1, 3, 3, 3, 5, 6}));
  EXPECT_EQ(key, (std::vector<IDX16>(5, -3)));
}

TEST(Entsrt, EmptyAndRandom) {
  std::vector<IWORD> st(4, 9);
  // With no entries, null arrays are passed and every start is still set to 1.
  orvika::ENTSRT(4, 0, nullptr, nullptr, iv(st), nullptr, 0);
  EXPECT_EQ(st, (std::vector<IWORD>(4, 1)));
  // A fixed seed gives the same keys, and so the same failure, on every run.
  std::mt19937 rng(3);
  for (int nc : {1, 3, 17}) {
    const int nz = 200;
    std::vector<double> v(nz);
    std::vector<IDX16> ix(nz), key(nz);
    std::multiset<std::pair<int, double>> want;
    for (int k = 0; k < nz; ++k) {
      key[k] = static_cast<IDX16>(1 + rng() % nc);
      // Value and index both hold the entry's original position, so each index can be checked to
      // have moved with its value.
      v[k] = k;
      ix[k] = static_cast<IDX16>(k);
      want.insert({key[k], v[k]});
    }
    std::vector<IWORD> s(nc);
    orvika::ENTSRT(nc, nz, v.data(), ix.data(), iv(s), key.data(), 0);
    std::multiset<std::pair<int, double>> got;
    for (int b = 1; b <= nc; ++b) {
      // A bucket ends where the next one starts, and the last bucket ends at nz + 1.
      const IWORD e = b < nc ? s[b] : nz + 1;
      for (IWORD q = s[b - 1]; q < e; ++q) {
        got.insert({b, v[q - 1]});
        EXPECT_EQ(ix[q - 1], static_cast<IDX16>(v[q - 1]));
      }
    }
    // The results are compared as multisets of (bucket, value), so the order inside a bucket is
    // not checked.
    EXPECT_EQ(got, want);
  }
}

// There are two groups, starting at 1 and 5. Group 1's indices 3, -1, 2, 1 sort by magnitude to
// -1, 1, 2, 3, with -1 kept ahead of 1 because it came first. Group 2 gives -4, 9, and each value
// moves with its index.
TEST(Colsrt, StableByMagnitude) {
  std::vector<double> v = {3, -1, 2, 1, 7, 8};
  std::vector<IDX16> ix = {3, -1, 2, 1, 9, -4};
  std::vector<IWORD> st = {1, 5};
  orvika::COLSRT(2, 6, v.data(), ix.data(), iv(st));
  EXPECT_EQ(ix, (std::vector<IDX16>{-1, 1, 2, 3, -4, 9}));
  EXPECT_EQ(v, (std::vector<double>{-1, 1, 2, 3, 8, 7}));
}

TEST(Offprm, IdentityKeepsPlacesAndReversalReversesGroups) {
  // Three input rows with 2, 0, 3 off-diagonal entries.
  const std::vector<double> v0 = {1, 2, 3, 4, 5};
  const std::vector<IDX16> c0 = {1, 2, 3, 1, 2};
  {
    std::vector<double> v = v0;
    // The expected output leaves everything in place even though row 2's RP entry is negative.
    std::vector<IDX16> c = c0, ol = {2, 0, 3}, rp = {1, -2, 3}, cp = {1, 2, 3}, w16(5);
    std::vector<IWORD> w64(6);
    orvika::OFFPRM(3, c.data(), v.data(), 5, ol.data(), rp.data(), cp.data(),
                   iv(w64), w16.data());
    EXPECT_EQ(v, v0);
    EXPECT_EQ(c, c0);
    EXPECT_EQ(ol, (std::vector<IDX16>{2, 0, 3}));
  }
  {
    std::vector<double> v = v0;
    // The expected output puts old row 3's three entries first and old row 1's two last. This
    // matches each RP entry's magnitude naming the old row of that new position, and the row
    // lengths follow as 3, 0, 2.
    std::vector<IDX16> c = c0, ol = {2, 0, 3}, rp = {-3, -2, 1}, cp = {3, 2, 1}, w16(5);
    std::vector<IWORD> w64(6);
    orvika::OFFPRM(3, c.data(), v.data(), 5, ol.data(), rp.data(), cp.data(),
                   iv(w64), w16.data());
    EXPECT_EQ(v, (std::vector<double>{3, 4, 5, 1, 2}));
    EXPECT_EQ(c, (std::vector<IDX16>{1, 3, 2, 3, 2}));  // new column = 4 - old
    EXPECT_EQ(ol, (std::vector<IDX16>{3, 0, 2}));
  }
}

TEST(Grwest, EstimateAndColumnMaxima) {
  // Row 1: pivot 2, U (col 2) -3; row 2: L 0.5, -0.25, pivot 1; row 3: empty.
  std::vector<IDX16> cn = {1, 2, 1, 3, 2};
  std::vector<double> v = {2, -3, 0.5, -0.25, 1};
  std::vector<IDX16> rl = {2, 3, 0}, ll = {0, 2, 0};
  std::vector<double> w(3, 9.0);
  orvika::GRWEST(3, cn.data(), v.data(), 5, rl.data(), ll.data(), w.data());
  // W(1) = 2.25 matches the row-2 multipliers 0.5 + 0.25 times 3. W(2) = 3 and W(3) = 0 are the
  // largest magnitudes among the non-multiplier entries of columns 2 and 3, so the multiplier
  // -0.25 in column 3 is not counted.
  EXPECT_EQ(w, (std::vector<double>{0.75 * 3.0, 3.0, 0.0}));
  // No multipliers: W(1) = 0.
  std::vector<IDX16> ll0 = {0, 0, 0}, rl0 = {2, 1, 0};
  // With NZ 3, only row 1's two entries and row 2's single entry 0.5 count. Row 2's LL is 0, so no
  // entry is a multiplier.
  orvika::GRWEST(3, cn.data(), v.data(), 3, rl0.data(), ll0.data(), w.data());
  EXPECT_EQ(w[0], 0.0);
  double w1 = 5.0;
  // Order 0 with null arrays still sets W(1) to 0.
  orvika::GRWEST(0, nullptr, nullptr, 0, nullptr, nullptr, &w1);
  EXPECT_EQ(w1, 0.0);
}

}  // namespace
