// Known solutions and the normwise backward error of a solve, computed
// from a matrix's triplets independently of the library.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "support/generators.hpp"

namespace orvika_test {

// The known solution x(j) = 1 + (j mod 7)/1000.
inline std::vector<double> known_x(IWORD n) {
  std::vector<double> x(n);
  for (IWORD j = 1; j <= n; ++j) x[j - 1] = 1.0 + 1e-3 * static_cast<double>(j % 7);
  return x;
}

// b = A x.
inline std::vector<double> times(const Triplets& m, const std::vector<double>& x) {
  std::vector<double> b(m.n, 0.0);
  for (IWORD k = 0; k < m.nz(); ++k) b[m.row[k] - 1] += m.val[k] * x[m.col[k] - 1];
  return b;
}

// ||b - A x|| / (||A|| ||x|| + ||b||) in max norms.
inline double backward_error(const Triplets& m, const std::vector<double>& x,
                             const std::vector<double>& b) {
  std::vector<double> r(b), as(m.n, 0.0);
  for (IWORD k = 0; k < m.nz(); ++k) {
    r[m.row[k] - 1] -= m.val[k] * x[m.col[k] - 1];
    as[m.row[k] - 1] += std::fabs(m.val[k]);
  }
  double rn = 0.0, an = 0.0, xn = 0.0, bn = 0.0;
  for (IWORD i = 0; i < m.n; ++i) {
    rn = std::max(rn, std::fabs(r[i]));
    an = std::max(an, as[i]);
    xn = std::max(xn, std::fabs(x[i]));
    bn = std::max(bn, std::fabs(b[i]));
  }
  return rn / (an * xn + bn);
}

}  // namespace orvika_test
