// The worked example of orvika/sparselu.h as a caller writes it from the
// header: the triplets at the end of the work space, a full call, a refactor
// with the kept ordering on doubled values, a re-solve with the kept
// factors; and the two layouts the header warns against.
#include <gtest/gtest.h>

#include <vector>

#include "orvika/sparselu.h"

namespace {

typedef union {
  IWORD i;
  double r;
} Word;

// A = [4 0 1; 0 2 0; 1 0 3], b = A (1, 1, 1)' = (5, 2, 4)'.
const IWORD kRow[5] = {1, 1, 2, 3, 3}, kCol[5] = {1, 3, 2, 1, 3};
const double kVal[5] = {4, 1, 2, 1, 3}, kRhs[3] = {5, 2, 4};

struct Example {
  IWORD n = 3, nz = 5, spende = 1000, ierr = 99;
  std::vector<Word> w = std::vector<Word>(1000);

  // The triplets at IVECT (JVECT, IA following), B at word 1.
  void place(IWORD ivect) {
    ORVK_SPOPT2.IB = 1;
    ORVK_SPOPT2.IVECT = ivect;
    ORVK_SPOPT2.JVECT = ivect + nz;
    ORVK_SPOPT2.IA = ivect + 2 * nz;
    for (IWORD k = 0; k < nz; ++k) {
      w[ORVK_SPOPT2.IVECT - 1 + k].i = kRow[k];
      w[ORVK_SPOPT2.JVECT - 1 + k].i = kCol[k];
      w[ORVK_SPOPT2.IA - 1 + k].r = kVal[k];
    }
    rhs(1.0);
  }
  void rhs(double f) {
    for (IWORD k = 0; k < n; ++k) w[k].r = f * kRhs[k];
  }
  IWORD call() {
    ORVK_CONTRL(&w[0].i, &w[0].r, &spende, &n, &nz, &ierr);
    return ierr;
  }
  // The solution, each component against X (exact to a few roundings).
  void expect_x(double x) const {
    for (IWORD k = 0; k < n; ++k) EXPECT_NEAR(w[ORVK_SPOPT2.X - 1 + k].r, x, 1e-14) << k;
  }
};

class HeaderExample : public ::testing::Test {
 protected:
  void SetUp() override {
    ORVK_SPARMI.INTRAT = 1;
    ORVK_INITSP();
    ORVK_SPOPT4.NRHSMX = 1;
    ORVK_SPOPT4.NRHS = 1;
  }
};

TEST_F(HeaderExample, FactorRefactorResolve) {
  Example e;
  ORVK_SPOPT2.METHOD = 5;
  e.place(e.spende - 3 * e.nz + 1);
  ASSERT_EQ(e.call(), ORVK_SP_SUCCESS);
  e.expect_x(1.0);

  // Refactor: the values doubled where the package keeps them; x = 0.5.
  for (IWORD k = 0; k < e.nz; ++k) e.w[ORVK_SPOPT2.IA - 1 + k].r *= 2.0;
  e.rhs(1.0);
  ORVK_SPOPT2.ORDOPT = 6;
  ASSERT_EQ(e.call(), ORVK_SP_SUCCESS);
  e.expect_x(0.5);

  // Re-solve with the kept factors: b doubled, x = 1.
  e.rhs(2.0);
  ORVK_SPOPT2.METHOD = 6;
  ASSERT_EQ(e.call(), ORVK_SP_SUCCESS);
  e.expect_x(1.0);

  // Refactor again (METHOD 5, ORDOPT still 6), the triplets written anew in
  // the caller's own order at the package's positions: the original values,
  // x = 1.
  ORVK_SPOPT2.METHOD = 5;
  for (IWORD k = 0; k < e.nz; ++k) {
    e.w[ORVK_SPOPT2.IVECT - 1 + k].i = kRow[k];
    e.w[ORVK_SPOPT2.JVECT - 1 + k].i = kCol[k];
    e.w[ORVK_SPOPT2.IA - 1 + k].r = kVal[k];
  }
  e.rhs(1.0);
  ASSERT_EQ(e.call(), ORVK_SP_SUCCESS);
  e.expect_x(1.0);

  // Resetting the positions to the caller's own for a refactor is refused.
  e.place(e.spende - 3 * e.nz + 1);
  EXPECT_EQ(e.call(), ORVK_SP_ORDERING_REFUSED);
}

TEST_F(HeaderExample, TripletsMustLieBehindTheRowPointers) {
  // The row pointers take words Z+1 .. Z+N+1 (Z = N = 3): triplets straight
  // after B (IVECT = 4) leave no room whatever SPENDE is; IVECT = Z+N+2 = 8
  // does.
  for (IWORD spende : {1000, 100000}) {
    Example e;
    e.spende = spende;
    e.w.resize(static_cast<std::size_t>(spende));
    e.place(4);
    EXPECT_EQ(e.call(), ORVK_SP_NO_PARTITION) << spende;
  }
  Example e;
  e.place(8);
  ASSERT_EQ(e.call(), ORVK_SP_SUCCESS);
  e.expect_x(1.0);
}

}  // namespace
