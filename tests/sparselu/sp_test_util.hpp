// Helpers of the sparse LU tests: small row-form matrices held in vectors
// with spare room, and the views the package routines take.
#pragma once

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <set>
#include <string>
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

// The first array in which two ordering runs differ ("" where none does).
inline std::string first_difference(const OrderArrays& lib, const OrderArrays& ref) {
  if (lib.iorn != ref.iorn) return "IORN";
  if (lib.w18 != ref.w18) return "W18";
  if (lib.w39 != ref.w39) return "W39";
  if (lib.w28 != ref.w28) return "W28";
  if (lib.w34 != ref.w34) return "W34";
  if (lib.m.nz != ref.m.nz || lib.m.ja != ref.m.ja || lib.m.ia != ref.m.ia) return "pattern";
  return "";
}

// Every row holds columns i..i+W-1 cyclically: one block where every
// selection is a tie among all remaining rows.
inline std::vector<std::vector<IWORD>> cyclic_band(IWORD n, IWORD w) {
  std::vector<std::vector<IWORD>> rows(static_cast<std::size_t>(n));
  for (IWORD i = 0; i < n; ++i) {
    std::set<IWORD> cols;
    for (IWORD t = 0; t < w; ++t) cols.insert(1 + (i + t) % n);
    rows[static_cast<std::size_t>(i)].assign(cols.begin(), cols.end());
  }
  return rows;
}

// A diagonal, with EXTRA up to three more entries a row, LONGCOLS columns
// that hold each row with probability P, and DENSE rows that hold every
// column: rows that share long columns, where the orderings meet most
// neighbours through them.  With P = 1 and no extra entries, an arrow
// matrix.
inline std::vector<std::vector<IWORD>> arrow_like(std::mt19937_64& rng, IWORD n, IWORD longcols,
                                                  double p, IWORD dense, bool extra) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<IWORD> cols(static_cast<std::size_t>(n));
  std::iota(cols.begin(), cols.end(), 1);
  std::shuffle(cols.begin(), cols.end(), rng);
  cols.resize(static_cast<std::size_t>(std::min(longcols, n)));
  std::vector<std::vector<IWORD>> rows(static_cast<std::size_t>(n));
  for (IWORD i = 1; i <= n; ++i) {
    std::set<IWORD> r{i};
    if (i <= dense) {
      for (IWORD j = 1; j <= n; ++j) r.insert(j);
    } else {
      if (extra)
        for (IWORD t = static_cast<IWORD>(rng() % 4); t > 0; --t)
          r.insert(1 + static_cast<IWORD>(rng() % static_cast<std::uint64_t>(n)));
      for (IWORD j : cols)
        if (u(rng) < p) r.insert(j);
    }
    rows[static_cast<std::size_t>(i - 1)].assign(r.begin(), r.end());
  }
  return rows;
}

}  // namespace sptest
