// Helpers of the sparse LU tests: small row-form matrices held in vectors
// with spare room, and the views the package routines take.
#pragma once

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "sparselu/sparselu.hpp"
#include "support/generators.hpp"
#include "support/views.hpp"

namespace sptest {

using orvika::IV;
using orvika::RV;

using orvika_test::iv;
using orvika_test::rv;
using orvika_test::random_rows;

// A row-form matrix of order n with ROOM entries of space in ICI and A.
struct Csr {
  IWORD n = 0, nz = 0;
  std::vector<IWORD> irp, ici;
  std::vector<double> a;

  // Rows given as column lists; the value of (i, j) is i + j/1000.
  static Csr from_rows(const std::vector<std::vector<IWORD>>& rows, IWORD room = -1) {
    Csr m;
    m.n = static_cast<IWORD>(rows.size());
    m.irp.push_back(1);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      for (IWORD j : rows[i]) {
        m.ici.push_back(j);
        m.a.push_back(static_cast<double>(i + 1) + static_cast<double>(j) / 1000.0);
      }
      m.irp.push_back(static_cast<IWORD>(m.ici.size()) + 1);
    }
    m.nz = static_cast<IWORD>(m.ici.size());
    const IWORD r = room < 0 ? m.nz + m.n + 2 : room;
    m.ici.resize(static_cast<std::size_t>(std::max(r, m.nz)), 0);
    m.a.resize(m.ici.size(), 0.0);
    return m;
  }
  // Columns of row i (1-based) in storage order.
  std::vector<IWORD> row(IWORD i) const {
    return std::vector<IWORD>(ici.begin() + (irp[i - 1] - 1), ici.begin() + (irp[i] - 1));
  }
  double value(IWORD i, IWORD j) const {
    for (IWORD k = irp[i - 1]; k < irp[i]; ++k)
      if (ici[k - 1] == j) return a[k - 1];
    return 0.0;
  }
  bool has(IWORD i, IWORD j) const {
    for (IWORD k = irp[i - 1]; k < irp[i]; ++k)
      if (ici[k - 1] == j) return true;
    return false;
  }
};


}  // namespace sptest
