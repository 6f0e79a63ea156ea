// ORVK_YSOLVE with counts N and M whose work partition (offsets N*M,
// N*M + N, N*M + 2N in ICTL words 9-11) lies beyond the integer range: a
// start call that ends at once on its counts still ends so (-2: more
// parameters than values, -3: none), any other is refused (-5) before any
// work.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "orvika/regress.h"

namespace {

TEST(YsolveCounts, PartitionBeyondTheIntegerRange) {
  constexpr IWORD lo = std::numeric_limits<IWORD>::min(), hi = std::numeric_limits<IWORD>::max();
  struct Case {
    const char* what;
    IWORD n, m, code;
    IWORD status, code_after;
    IWORD off[3];  // ICTL words 9-11 after the call
  };
  const Case cases[] = {
      {"two parameters, lowest M", 2, lo, 1, -2, -1, {0, 0, 0}},
      {"two parameters, M = -1 (offsets in range)", 2, -1, 1, -2, -1, {-2, 0, 2}},
      {"lowest N", lo, 2, 1, -3, -1, {0, 0, 0}},
      {"largest M", 2, hi, 1, -5, 1, {7, 7, 7}},
      {"largest M, continuing", 2, hi, 5, -5, 5, {7, 7, 7}},
      {"half the range, continuing", 2, hi / 2 + 1, 4, -5, 4, {7, 7, 7}},
  };
  for (const Case& k : cases) {
    // Arrays for the parameters only: no value is read or written when the
    // call ends on its counts.
    std::vector<double> x(4, 0.0), pmode(2, 1.0), xup(2, 1.0), xlow(2, -1.0), v(8, 0.0);
    IWORD ictl[26] = {};
    double rctl[16] = {}, stat[6] = {};
    for (IWORD w = 8; w < 11; ++w) ictl[w] = 7;
    ictl[0] = k.code;
    ORVK_YSOLVE(&k.n, &k.m, ictl, rctl, x.data(), pmode.data(), xup.data(), xlow.data(), v.data(),
                v.data(), v.data(), stat, v.data(), v.data(), v.data());
    EXPECT_EQ(ictl[2], k.status) << k.what;
    EXPECT_EQ(ictl[0], k.code_after) << k.what;
    EXPECT_EQ(ictl[1], -1) << k.what;
    for (int w = 0; w < 3; ++w) EXPECT_EQ(ictl[8 + w], k.off[w]) << k.what << " word " << 9 + w;
  }
}

}  // namespace
