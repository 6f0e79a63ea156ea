// The shared real matrices: analyse, solve (plain and transposed),
// re-factorise with new values and scale.
#include <gtest/gtest.h>

#include <string>

#include "ma28/ma28_test_util.hpp"
#include "support/mtx.hpp"

namespace {

using namespace ma28test;

// Returns false without a failure when the shared matrix gives no path, and records a non-fatal
// failure with the reader's message when reading fails. In both cases the caller's ASSERT then
// stops the test.
bool load(const std::string& name, Triplets& a) {
  const std::string path = orvika_test::shared_matrix(name);
  if (path.empty()) return false;
  std::string msg;
  if (!orvika_test::read_mtx(path, a, &msg)) {
    ADD_FAILURE() << msg;
    return false;
  }
  return true;
}

class SharedMatrix : public ::testing::TestWithParam<const char*> {};

TEST_P(SharedMatrix, AnalyseSolveRefactor) {
  Triplets a;
  ASSERT_TRUE(load(GetParam(), a)) << "test matrix " << GetParam() << " not read";
  reset_blocks();
  ORVK_MA28ED.ERRUNT = 0;
  Solver s;
  IWORD licn = 4 * a.nz(), lirn = 2 * a.nz(), st = -99;
  // Runs up to six analyses, doubling licn and lirn each time but raising them at least to the
  // MINLIC and MINLIR just reported. Any negative status other than the listed shortage codes
  // stops the test.
  for (int att = 0; att < 6 && st < 0; ++att) {
    st = s.analyse(a, licn, lirn, 0.1);
    if (st < 0) {
      ASSERT_TRUE(st == ORVK_MA28_LIRN_SHORT || st == ORVK_MA28_LICN_SHORT ||
                  st == ORVK_MA28_FACTORS_GIVEN_UP || st == ORVK_MA28_LIRN_LICN_SHORT ||
                  st == ORVK_MA28AD_PREORDER_FAILED)
          << st;
      licn = std::max(2 * licn, ORVK_MA28FD.MINLIC);
      lirn = std::max(2 * lirn, ORVK_MA28FD.MINLIR);
    }
  }
  ASSERT_EQ(st, ORVK_MA28_SUCCESS) << GetParam();
  const auto xt = test_x(a.n);
  const auto b = a.mul(xt);
  const auto x = s.solve(b);
  // The residual bound widens by the ratio of rwork[0] to the largest |a_ij|, never by less than
  // 1.
  const double growth = std::max(1.0, s.rwork[0] / a.maxabs());
  EXPECT_LT(scaled_residual(a, x, b), 100.0 * growth) << GetParam();
  const auto bt = a.mul(xt, true);
  const auto y = s.solve(bt, 0);
  EXPECT_LT(scaled_residual(a, y, bt, true), 100.0 * growth) << GetParam();

  // New values on the same pattern.
  Triplets c = a;
  // Each value changes by at most 1% (factor 1 + 0.01 sin(1 + k)) while the pattern stays the
  // same, so refactor is given the structure it analysed.
  for (std::size_t k = 0; k < c.val.size(); ++k) c.val[k] *= 1.0 + 0.01 * std::sin(1.0 + k);
  const IWORD st2 = s.refactor(c);
  ASSERT_GE(st2, 0) << GetParam();
  const auto bc = c.mul(xt);
  const auto xc = s.solve(bc);
  const double g2 = std::max(1.0, s.rwork[0] / c.maxabs());
  EXPECT_LT(scaled_residual(c, xc, bc), 100.0 * g2) << GetParam();
}

TEST_P(SharedMatrix, ScalingImprovesTheLogFit) {
  Triplets a;
  ASSERT_TRUE(load(GetParam(), a)) << "test matrix " << GetParam() << " not read";
  reset_blocks();
  std::vector<double> r(a.n), c(a.n), w(5 * a.n);
  IWORD n = a.n, nz = a.nz();
  ORVK_MC19AD(&n, &nz, a.val.data(), idx16(a.row).data(), idx16(a.col).data(), r.data(), c.data(), w.data());
  // f0 is the sum of squared log |a_ij|, and f is the same sum with the row and column terms r and
  // c added. Zero entries are skipped because their logarithm is undefined.
  double f = 0.0, f0 = 0.0;
  for (std::size_t k = 0; k < a.val.size(); ++k) {
    if (a.val[k] == 0.0) continue;
    const double l = std::log(std::fabs(a.val[k]));
    f0 += l * l;
    const double t = l + r[a.row[k] - 1] + c[a.col[k] - 1];
    f += t * t;
  }
  EXPECT_LE(f, f0) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Ma28, SharedMatrix,
                         ::testing::Values("west0479.mtx", "west0989.mtx", "bp_200.mtx",
                                           "orani678.mtx", "rdb1250l.mtx"),
                         [](const auto& info) {
                           // Characters other than letters and digits become underscores, so
                           // west0479.mtx is named west0479_mtx.
                           std::string s = info.param;
                           for (auto& ch : s)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return s;
                         });

}  // namespace
