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

// The package's row-form matrix: compressed rows (IA, JA, A) with spare
// room in JA and A, and the count of entries NZ that the package's routines
// take and update in place (kept apart from IA so that a test can set it
// and check it against IA).
struct RowForm : orvika_test::Csr {
  IWORD nz = 0;

  // Rows given as column lists, with ROOM entries of space in JA and A
  // (default NZ + N + 2); the value of (i, j) is i + j/1000.
  static RowForm from_rows(const std::vector<std::vector<IWORD>>& rows, IWORD room = -1) {
    RowForm m;
    m.n = m.ncol = static_cast<IWORD>(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      for (IWORD j : rows[i]) {
        m.ja.push_back(j);
        m.a.push_back(static_cast<double>(i + 1) + static_cast<double>(j) / 1000.0);
      }
      m.ia.push_back(static_cast<IWORD>(m.ja.size()) + 1);
    }
    m.nz = static_cast<IWORD>(m.ja.size());
    const IWORD r = room < 0 ? m.nz + m.n + 2 : room;
    m.ja.resize(static_cast<std::size_t>(std::max(r, m.nz)), 0);
    m.a.resize(m.ja.size(), 0.0);
    return m;
  }
};


// The arrays of one ordering run on the pattern ROWS: the matrix with ROOM
// spare entries, right-hand sides of ones, the row order START (N entries;
// empty: the rows in order) and the work arrays the ordering routines
// take, with fatal data checks.
struct OrderArrays {
  RowForm m;
  IWORD n = 0;
  std::vector<double> b;
  std::vector<IWORD> iorn, w18, w28, w34, w39, w40, w41;
  ORVK_SPOPT2_T opt{};
  IWORD ierr = 0;

  explicit OrderArrays(const std::vector<std::vector<IWORD>>& rows, const std::vector<IWORD>& start = {},
                       IWORD room = -1)
      : m(RowForm::from_rows(rows, room)), n(m.n) {
    b.assign(static_cast<std::size_t>(2 * n), 1.0);
    if (start.empty()) {
      iorn.resize(static_cast<std::size_t>(n + 1));
      for (IWORD i = 1; i <= n; ++i) iorn[i - 1] = i;
    } else {
      iorn = start;
      iorn.push_back(0);
    }
    w18.assign(static_cast<std::size_t>(n + 2), 0);
    w28.assign(static_cast<std::size_t>(4 * n + 1), 0);
    w34.assign(static_cast<std::size_t>(m.nz + n), 0);
    w39.assign(static_cast<std::size_t>(n + 1), 0);
    w40.assign(static_cast<std::size_t>(n), 1);
    w41.assign(static_cast<std::size_t>(n), 1);
    opt.CHKMODE = 2;
  }
};

}  // namespace sptest
