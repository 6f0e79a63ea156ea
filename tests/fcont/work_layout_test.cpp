// FCONT_SOLVE with an order whose work sections would start far outside
// the work arrays (a large negative N, whose layout still fits the integer
// range): the run ends with code 12 without forming addresses outside the
// arrays (the sanitizer build reports such an address).
#include <gtest/gtest.h>

#include <vector>

#include "fcont_test_util.hpp"

namespace {

using fcont_test::ContRun;

TEST(FcontWorkLayout, OrderFarBelowOneEndsWithCode12) {
  for (IWORD n : {IWORD{0}, IWORD{-1}, -(IWORD{1} << 40), -(IWORD{1} << 60)}) {
    for (IWORD storage : {1, 2}) {
      ContRun r(fcont_test::s_curve(2.0), storage);
      r.n = n;
      r.isolv = FCONT_START;
      r.call();
      EXPECT_EQ(r.isolv, FCONT_BAD_INPUT) << n << " storage " << storage;
    }
  }
}

}  // namespace
