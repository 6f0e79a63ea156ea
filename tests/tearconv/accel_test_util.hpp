// Shared constants and small vector helpers of the tear-stream accelerator tests.
#pragma once

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "orvika/orvika_types.h"
#include "support/dense.hpp"
#include "support/generators.hpp"

namespace accel_test {

using Vec = std::vector<double>;

constexpr double kEps = std::numeric_limits<double>::epsilon();
constexpr double kMis = 1.0e35;  // the stand-in host's RMISVAL

using orvika_test::norm_inf;
using orvika_test::random_vector;

// -I of order N, by columns.
inline Vec minus_identity(IWORD n) {
  Vec h(n * n, 0.0);
  for (IWORD i = 0; i < n; ++i) h[i + i * n] = -1.0;
  return h;
}

// A reactor-separator loop with a purge, as the fixed-point map of its
// recycle flows R = (A, B, I): the fresh feed FEED joins the recycle, the
// reactor converts A to B at a conversion that falls with the fractions of
// I and B, the separator returns fractions of the outlet that depend on its
// fraction of A, and 5 % of the return is purged.  DX := G(R) - R.  Every
// constant is a fraction or a ratio, so the map is homogeneous of degree
// one in the flows: R and FEED times a power of two give DX times that
// power, bit for bit.  With FEED = (100, 0, 1) the fixed point is near
// (6.4272, 2.1559, 5.8966); an empty recycle R = 0 is a valid start.
inline void recycle_loop(const Vec& feed, const Vec& r, Vec& dx) {
  const double ma = feed[0] + r[0], mb = feed[1] + r[1], mi = feed[2] + r[2];
  const double tot = ma + mb + mi;
  const double conv = 0.91 * (1.0 - 0.5 * (mi / tot)) / (1.0 + 0.2 * (mb / tot));
  const double oa = ma * (1.0 - conv), ob = mb + ma * conv, oi = mi;
  const double za = oa / (oa + ob + oi);
  const double keep = 0.95;  // 5 % purge
  dx[0] = keep * (0.95 * (0.5 + 0.5 * za)) * oa - r[0];
  dx[1] = keep * (0.02 + 0.3 * za * za) * ob - r[1];
  dx[2] = keep * 0.9 * oi - r[2];
}

// Feed of recycle_loop times 2^K.
inline Vec recycle_feed(int k) {
  return {std::ldexp(100.0, k), 0.0, std::ldexp(1.0, k)};
}

}  // namespace accel_test
