// ORVK_MC01AD: dense product P = A*B.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "orvika/kernels_dense.h"

namespace {

using Vec = std::vector<double>;
constexpr double kGuard = -321.0;

struct Shape {
  IWORD m, k, n, lda, ldb, ldp;
};

class Mc01adShapes : public ::testing::TestWithParam<Shape> {};

TEST_P(Mc01adShapes, AgainstTripleLoop) {
  const Shape s = GetParam();
  std::mt19937_64 gen(s.m * 100 + s.k * 10 + s.n);
  std::uniform_int_distribution<int> u(-4, 4);  // small integers: exact sums
  Vec a(s.lda * std::max<IWORD>(s.k, 1)), b(s.ldb * s.n), p(s.ldp * s.n, kGuard);
  for (auto& v : a) v = u(gen);
  for (auto& v : b) v = u(gen);
  ORVK_MC01AD(a.data(), b.data(), p.data(), &s.m, &s.k, &s.n, &s.lda, &s.ldb, &s.ldp);
  for (IWORD j = 0; j < s.n; ++j) {
    for (IWORD i = 0; i < s.m; ++i) {
      double t = 0.0;
      for (IWORD l = 0; l < s.k; ++l) t += a[i + l * s.lda] * b[l + j * s.ldb];
      EXPECT_EQ(p[i + j * s.ldp], t);
    }
    for (IWORD i = s.m; i < s.ldp; ++i) EXPECT_EQ(p[i + j * s.ldp], kGuard);
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, Mc01adShapes,
                         ::testing::Values(Shape{1, 1, 1, 1, 1, 1}, Shape{3, 2, 4, 3, 2, 5},
                                           Shape{5, 7, 2, 6, 8, 5}, Shape{4, 0, 3, 4, 1, 4},
                                           Shape{17, 9, 11, 20, 9, 17}));

TEST(Mc01ad, EmptyShapesLeavePUntouched) {
  const IWORD zero = 0, two = 2, one = 1;
  Vec a(4, 1.0), b(4, 1.0), p(4, kGuard);
  ORVK_MC01AD(a.data(), b.data(), p.data(), &zero, &two, &two, &two, &two, &two);
  ORVK_MC01AD(a.data(), b.data(), p.data(), &two, &two, &zero, &two, &two, &two);
  ORVK_MC01AD(a.data(), b.data(), p.data(), &two, &two, &two, &one, &two, &two);  // LDA < M
  EXPECT_EQ(p, Vec(4, kGuard));
}

// Each row has one leading dimension below its bound; the refusal must come
// before anything is written, also when K <= 0 leaves A and B unread (the
// product would otherwise be the zero matrix).
TEST(Mc01ad, TooSmallLeadingDimensionWritesNothing) {
  struct Row {
    const char* what;
    Shape s;
  };
  const Row rows[] = {
      {"LDA < M", {2, 2, 2, 1, 2, 2}},        {"LDB < K", {2, 2, 2, 2, 1, 2}},
      {"LDP < M", {2, 2, 2, 2, 2, 1}},        {"K = 0, LDB < K", {2, 0, 2, 2, -1, 2}},
      {"K = -2, LDB < K", {2, -2, 2, 2, -3, 2}}, {"K = 0, LDA < M", {2, 0, 2, 1, 0, 2}},
      {"K = 0, LDP < M", {2, 0, 2, 2, 0, 1}},
  };
  for (const Row& r : rows) {
    const Shape& s = r.s;
    Vec a(4, 1.0), b(4, 1.0), p(4, kGuard);
    ORVK_MC01AD(a.data(), b.data(), p.data(), &s.m, &s.k, &s.n, &s.lda, &s.ldb, &s.ldp);
    EXPECT_EQ(p, Vec(4, kGuard)) << r.what;
  }
}

// K <= 0 with every leading dimension in bounds: P(1..M,1..N) = 0, the rows
// of P below M untouched.
TEST(Mc01ad, EmptyInnerDimensionGivesZeroProduct) {
  const IWORD m = 2, n = 2, lda = 2, ldp = 3;
  for (const IWORD k : {IWORD{0}, IWORD{-2}}) {
    const IWORD ldb = k;
    Vec a(4, 1.0), b(4, 1.0), p(6, kGuard);
    ORVK_MC01AD(a.data(), b.data(), p.data(), &m, &k, &n, &lda, &ldb, &ldp);
    EXPECT_EQ(p, (Vec{0.0, 0.0, kGuard, 0.0, 0.0, kGuard})) << "K = " << k;
  }
}

}  // namespace
