// A Jacobian call of the sparse Newton solvers out of turn with an entry
// count NZ outside 0..LWORK (the caller changed it during a run): no
// position is formed from it, and the run ends for want of storage (-6),
// with and without a kept ordering.
#include <gtest/gtest.h>

#include <limits>

#include "nsolve_test_util.hpp"
#include "orvika/host_stub.h"

namespace {

using nsolve_test::Caller;

TEST(NsolveEntryCount, CountOutsideTheWorkSpaceEndsWithMinus6) {
  const nsolve_test::Problem p = nsolve_test::broyden_tridiagonal(4);
  constexpr IWORD lo = std::numeric_limits<IWORD>::min(), hi = std::numeric_limits<IWORD>::max();
  for (bool v2 : {false, true})
    for (IWORD reuse : {0, 1})
      for (IWORD bad : {lo, lo + 7, IWORD{-1}, hi}) {
        orvk_host_reset();
        nsolve_test::init_sparse_options();
        Caller c(p, 1, v2);
        c.iout = 0;
        c.call();
        const auto jacobian = [&] {
          return c.icode == ORVK_NSOLVE_REQ_FIRST_JACOBIAN || c.icode == ORVK_NSOLVE_REQ_JACOBIAN;
        };
        while (c.icode > 0 && !jacobian()) {
          c.answer();
          c.call();
        }
        ASSERT_TRUE(jacobian());
        c.answer();
        const IWORD keep = c.nz;
        c.nz = bad;
        c.ireuse = reuse;
        c.call();
        EXPECT_EQ(c.icode, ORVK_NSOLVE_NO_STORAGE)
            << "v2=" << v2 << " reuse=" << reuse << " nz=" << bad;
        c.nz = keep;
      }
}

}  // namespace
