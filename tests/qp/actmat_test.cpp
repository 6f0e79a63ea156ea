// ACTMAT: the rows of the equalities and of the active inequalities, with
// the active count the QP solver leaves in word 4 of ORVK_NLPINT.
#include <gtest/gtest.h>

#include <vector>

#include "orvika/qp.h"
#include "qp/qp.hpp"

namespace {

class Actmat : public ::testing::Test {
 protected:
  void TearDown() override { ORVK_NLPINT[ORVK_NLPINT_NACTIV - 1] = 0; }
  // Rows 1-2 equalities, rows 3-5 inequalities, 4 columns.
  std::vector<IWORD> ia{1, 3, 4, 5, 7, 8};
  std::vector<IWORD> ja{1, 3, 2, 4, 1, 2, 3};
  std::vector<double> a{1, 2, 3, 4, 5, 6, 7};
};

// Two active inequalities (rows 2 + 3 and 2 + 1) follow the equality rows;
// the count comes from ORVK_NLPINT, not from the length of IRACT.
TEST_F(Actmat, ActiveCountFromTheSolverWord) {
  const IWORD iract[3] = {3, 1, 2};
  for (const IWORD nact : {0, 1, 2}) {
    SCOPED_TRACE(nact);
    ORVK_NLPINT[ORVK_NLPINT_NACTIV - 1] = nact;
    std::vector<double> d(4 * 4, -1.0);
    orvika::ACTMAT(2, 1, 4, 4, ia.data(), ja.data(), a.data(), d.data(), nullptr, iract);
    std::vector<double> want{1, 0, 2, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    if (nact >= 1) want[10] = 7;  // row 5: column 3
    if (nact >= 2) want[15] = 4;  // row 3: column 4
    EXPECT_EQ(d, want);
  }
}

}  // namespace
