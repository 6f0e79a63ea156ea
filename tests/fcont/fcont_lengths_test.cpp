// FCONT_SOLVE with exactly the work lengths orvika/fcont.h gives (heap
// arrays of exactly that size, so that AddressSanitizer sees any access
// beyond) and with one word less: the run then ends at the start with
// code 15 and the line naming the least length.
#include <gtest/gtest.h>

#include <string>

#include "fcont/fcont_test_util.hpp"
#include "support/capture.hpp"

namespace {

using namespace fcont_test;

// The least LW or LIW named by the start line of a run that is short of it.
IWORD least_named(const std::vector<std::string>& lines) {
  for (const std::string& l : lines) {
    const auto at = l.find("must be at least");
    if (at != std::string::npos) return std::stoll(l.substr(at + 16));
  }
  return -1;
}

// g(x) = x^3 - 3x + 3 from x = 2.5 along the residual-shift homotopy:
// two turning points of the parameter, then the root (kCubicRoot).
struct Case {
  IWORD istore, jmode, ihom;
};

// A run of the cubic with LW and LIW words, arrays exactly that long;
// messages on unit 7.
ContRun make(const Case& c, IWORD lw, IWORD liw) {
  ContRun r(cubic(), c.istore);
  r.jmode = c.jmode;
  r.ihom = c.ihom;
  r.set_i(ip::KPLUNT, 7);
  r.set_i(ip::KPLLEV, 1);
  r.lw = lw;
  r.w.assign(lw, 0.0);
  r.w.shrink_to_fit();
  r.liw = liw;
  r.iw.assign(liw, 0);
  r.iw.shrink_to_fit();
  return r;
}

TEST(FcontLengths, DocumentedLengthsSufficeAndOneWordLessIsRefused) {
  const IWORD n = 1, nz = 1;
  struct Row {
    Case c;
    IWORD lw;   // dense: 11N + 7 (+ N*N for IHOM 2); sparse: -1, named by the run
    IWORD liw;  // sparse differences: NZ + 2N + 1 (+ N for IHOM 3); else 0
  };
  const Row rows[] = {
      {{2, 1, 1}, 11 * n + 7, 0},
      {{2, 2, 1}, 11 * n + 7, 0},
      {{2, 1, 2}, 11 * n + 7 + n * n, 0},
      {{1, 1, 1}, -1, 0},
      {{1, 2, 1}, -1, nz + 2 * n + 1},
      {{1, 2, 3}, -1, nz + 3 * n + 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << "ISTORE " << row.c.istore << " JMODE " << row.c.jmode
                                      << " IHOM " << row.c.ihom);
    orvika_test::UnitCapture cap(7);
    IWORD lw = row.lw;
    if (lw < 0) {  // sparse: the start names the least LW when W is short
      ContRun r = make(row.c, 11 * n + 7, row.liw);
      EXPECT_EQ(r.solve(), FCONT_WORK_SHORT);
      lw = least_named(cap.lines());
      ASSERT_GT(lw, 11 * n + 7);
    }
    {
      ContRun r = make(row.c, lw, row.liw);
      EXPECT_EQ(r.solve(), FCONT_SOLVED);
      EXPECT_NEAR(r.x[0], kCubicRoot, 1e-5);
      if (row.c.ihom == 1) { EXPECT_EQ(r.count(FCONT_TURNING_POINT), 2); }
    }
    {
      cap.clear();
      ContRun r = make(row.c, lw - 1, row.liw);
      EXPECT_EQ(r.solve(), FCONT_WORK_SHORT);
      EXPECT_TRUE(r.requests.empty());
      EXPECT_EQ(least_named(cap.lines()), lw);
    }
    if (row.liw > 0) {
      cap.clear();
      ContRun r = make(row.c, lw, row.liw - 1);
      EXPECT_EQ(r.solve(), FCONT_WORK_SHORT);
      EXPECT_EQ(cap.lines().at(1), "!!!Fcont_Solve: work array IW too short, LIW must be at least" +
                                       std::string(19, ' ') + std::to_string(row.liw));
    }
  }
}

}  // namespace
