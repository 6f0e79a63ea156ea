// The MA28-family blocks: defaults and the copies made at every entry.
#include <gtest/gtest.h>

#include <cstring>

#include "ma28/ma28_test_util.hpp"

namespace {

using namespace ma28test;

// Sets every byte of B to one nonzero pattern, so a field that a default routine writes can be
// told apart from one it leaves alone.
template <class T>
void fill_bytes(T& b) {
  std::memset(&b, 0x5A, sizeof b);
}

TEST(Ma28Blocks, DefaultsTouchOnlyTheirWords) {
  reset_blocks(false);
  // The checks below expect ERRUNT, WRNUNT and MSGUNT to read 9, so the default routines take
  // their units from this word.
  VLK_GLOBAL[VLK_W_REPUNIT - 1] = 9;
  fill_bytes(ORVK_MA28ED);
  fill_bytes(ORVK_MA28FD);
  fill_bytes(ORVK_MA30ED);
  fill_bytes(ORVK_MA30GD);
  // These copies are taken after the fill, so the memcmp checks can show which words the defaults
  // leave untouched.
  const ORVK_MA28FD_T fd0 = ORVK_MA28FD;
  const ORVK_MA30GD_T gd0 = ORVK_MA30GD;
  ORVK_MA28BK();
  ORVK_MA30BK();
  EXPECT_EQ(ORVK_MA28ED.ERRUNT, 9);
  EXPECT_EQ(ORVK_MA28ED.WRNUNT, 9);
  EXPECT_EQ(ORVK_MA28ED.USEBTF, ORVK_TRUE);
  EXPECT_EQ(ORVK_MA28ED.ESTGRW, ORVK_TRUE);
  EXPECT_EQ(ORVK_MA28FD.SMLPIV, 1e-4);
  EXPECT_EQ(ORVK_MA28FD.STPSTR, ORVK_TRUE);
  EXPECT_EQ(ORVK_MA28FD.STPNUM, ORVK_TRUE);
  // The seven 8-byte words from MINPIV onward still hold the fill pattern, so ORVK_MA28BK writes
  // none of them; the MA30GD check below does the same for one word.
  EXPECT_EQ(std::memcmp(&ORVK_MA28FD.MINPIV, &fd0.MINPIV, 8 * 7), 0);
  EXPECT_EQ(ORVK_MA30ED.MSGUNT, 9);
  EXPECT_EQ(ORVK_MA30ED.STPSTR, ORVK_TRUE);
  EXPECT_EQ(ORVK_MA30ED.STPNUM, ORVK_TRUE);
  EXPECT_EQ(ORVK_MA30ED.STPSPC, ORVK_FALSE);
  EXPECT_EQ(ORVK_MA30GD.SMLPIV, 1e-4);
  EXPECT_EQ(std::memcmp(&ORVK_MA30GD.MINPIV, &gd0.MINPIV, 8), 0);
}

TEST(Ma28Blocks, AnalyseCopiesItsSwitchesAndKeepsWordFour) {
  reset_blocks();
  ORVK_MA28ED.ERRUNT = 0;
  ORVK_MA28FD.STPSTR = ORVK_FALSE;
  ORVK_MA28FD.STPNUM = ORVK_FALSE;
  ORVK_MA30ED.STPSTR = ORVK_TRUE;  // overwritten at entry
  ORVK_MA30ED.STPSPC = ORVK_TRUE;  // never overwritten
  // Both entries lie in column 1, so column 2 is empty and the structural rank is 1; with STPSTR
  // false this is only noted.
  const Triplets a = make_triplets(2, {{1, 1, 1.0}, {2, 1, 1.0}});
  Solver s;
  EXPECT_EQ(s.analyse(a, 10, 10), ORVK_MA28_STRUCT_SINGULAR_NOTED);
  EXPECT_EQ(ORVK_MA30ED.MSGUNT, 0);
  EXPECT_EQ(ORVK_MA30ED.STPSTR, ORVK_FALSE);
  EXPECT_EQ(ORVK_MA30ED.STPNUM, ORVK_FALSE);
  EXPECT_EQ(ORVK_MA30ED.STPSPC, ORVK_TRUE);
  EXPECT_EQ(ORVK_MC23BD.MSGUNT, 0);
  EXPECT_EQ(ORVK_MC23BD.STPSTR, ORVK_FALSE);
  // The rank and the minimum lengths left in MA28FD after analysis equal the kernel's MA30FD
  // values.
  EXPECT_EQ(ORVK_MA28FD.LURANK, ORVK_MA30FD.LURANK);
  EXPECT_EQ(ORVK_MA28FD.MINLIC, ORVK_MA30FD.MINLIC);
  EXPECT_EQ(ORVK_MA28FD.MINLIR, ORVK_MA30FD.MINLIR);
  EXPECT_EQ(ORVK_MA28FD.LURANK, 1);
}

TEST(Ma28Blocks, RefactorCopiesThePivotRatioAndUnit) {
  reset_blocks();
  const Triplets a = make_triplets(1, {{1, 1, 2.0}});
  Solver s;
  ASSERT_EQ(s.analyse(a, 4, 4), ORVK_MA28_SUCCESS);
  // SMLPIV is changed between analysis and refactorisation, so the expected 0.25 in MA30GD can
  // only come from the copy made when refactor enters.
  ORVK_MA28FD.SMLPIV = 0.25;
  ORVK_MA28ED.ERRUNT = 0;
  EXPECT_EQ(s.refactor(a), ORVK_MA28_SUCCESS);
  EXPECT_EQ(ORVK_MA30GD.SMLPIV, 0.25);
  EXPECT_EQ(ORVK_MA30GD.MINPIV, 0.25);
  EXPECT_EQ(ORVK_MA28FD.MINPIV, 0.25);
  EXPECT_EQ(ORVK_MA30ED.MSGUNT, 0);
}

}  // namespace
