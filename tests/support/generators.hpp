// Test and benchmark helper: the generated test data, each a distinct named
// generator (pseudo-random numbers, vectors and abscissae; random sparse
// patterns and values of several kinds, flowsheet-like patterns), so that
// every folder draws the same data from the same seed.  Header-only.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "sparse.hpp"

namespace orvika_test {

// A square pattern as column lists: entry k of ROWS[i - 1] is a column of
// row i (1-based).
using Rows = std::vector<std::vector<IWORD>>;

// Deterministic pseudo-random numbers in [0, 1).
struct Lcg {
  std::uint64_t s;
  explicit Lcg(std::uint64_t seed) : s(seed * 2862933555777941757ULL + 3037000493ULL) {}
  double next() {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(s >> 11) * 0x1.0p-53;
  }
  // The same stream spread over [-1, 1).
  double signed_next() { return 2.0 * next() - 1.0; }
  IWORD below(IWORD n) { return static_cast<IWORD>(next() * static_cast<double>(n)); }
};

// Random n x ncol matrix, each entry present with probability DENSITY
// (values in [-1, 1] excluding tiny ones).  SHUFFLE leaves each row's
// columns in random order; LOWER keeps columns <= row only.
inline Csr random_csr(std::mt19937_64& rng, IWORD n, IWORD ncol, double density,
                      bool shuffle = false, bool lower = false) {
  std::uniform_real_distribution<double> val(0.1, 1.0);
  std::bernoulli_distribution present(density), neg(0.5);
  Csr m;
  m.n = n;
  m.ncol = ncol;
  for (IWORD i = 1; i <= n; ++i) {
    std::vector<IWORD> cols;
    const IWORD cmax = lower ? std::min(i, ncol) : ncol;
    for (IWORD c = 1; c <= cmax; ++c)
      if (present(rng)) cols.push_back(c);
    if (shuffle) std::shuffle(cols.begin(), cols.end(), rng);
    for (IWORD c : cols) {
      m.ja.push_back(c);
      m.a.push_back(neg(rng) ? -val(rng) : val(rng));
    }
    m.ia.push_back(static_cast<IWORD>(m.ja.size()) + 1);
  }
  return m;
}
// N values drawn uniformly from [LO, HI) by RNG (any standard engine).
template <class Rng>
std::vector<double> random_vector(Rng& rng, std::size_t n, double lo = -1.0, double hi = 1.0) {
  std::uniform_real_distribution<double> u(lo, hi);
  std::vector<double> v(n);
  for (auto& x : v) x = u(rng);
  return v;
}
// An N x N matrix by columns with leading dimension LDA, its entries drawn
// uniformly from [-1, 1) by RNG column by column; rows N+1..LDA hold FILL.
// With LDA = N the same numbers as random_vector(rng, N*N).
inline std::vector<double> random_dense(std::mt19937_64& rng, IWORD lda, IWORD n,
                                        double fill = 0.0) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> a(static_cast<std::size_t>(lda) * static_cast<std::size_t>(n), fill);
  for (IWORD j = 0; j < n; ++j)
    for (IWORD i = 0; i < n; ++i) a[i + j * lda] = u(rng);
  return a;
}

// N strictly increasing abscissae from FIRST with steps drawn uniformly
// from [LO, HI) (LO > 0) by std::mt19937 seeded with SEED.
inline std::vector<double> uneven_abscissae(int n, unsigned seed, double first, double lo,
                                            double hi) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> step(lo, hi);
  std::vector<double> x(static_cast<std::size_t>(n));
  if (n > 0) x[0] = first;
  for (int i = 1; i < n; ++i) x[i] = x[i - 1] + step(rng);
  return x;
}
// Random square pattern: each row gets about DENSITY entries (columns
// ascending, no repeats); with FULLDIAG every diagonal entry is present.
inline Rows random_rows(std::mt19937_64& rng, IWORD n, double density, bool fulldiag) {
  Rows rows(static_cast<std::size_t>(n));
  std::uniform_int_distribution<IWORD> col(1, n);
  for (IWORD i = 1; i <= n; ++i) {
    std::set<IWORD> s;
    if (fulldiag) s.insert(i);
    const IWORD want = std::max<IWORD>(1, static_cast<IWORD>(density * (0.5 + std::uniform_real_distribution<double>(0, 1)(rng))));
    while (static_cast<IWORD>(s.size()) < std::min(want, n)) s.insert(col(rng));
    rows[static_cast<std::size_t>(i - 1)].assign(s.begin(), s.end());
  }
  return rows;
}
// A random sparse matrix with a nonzero diagonal scaled to dominate mildly
// (DIAG = false: no diagonal given, entries only off it and a permutation).
// Wilkinson's growth matrix of order N: 1 on the diagonal and in the last
// column, -1 below the diagonal; partial pivoting grows its last column as
// 2^(N-1).
inline Triplets wilkinson_growth(IWORD n) {
  Triplets m;
  m.n = n;
  for (IWORD i = 1; i <= n; ++i)
    for (IWORD j = 1; j <= n; ++j)
      if (j == n || j == i)
        m.add(i, j, 1.0);
      else if (j < i)
        m.add(i, j, -1.0);
  return m;
}

inline Triplets random_sparse(IWORD n, int per_row, std::uint64_t seed, bool diag = true) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Triplets a;
  a.n = n;
  std::vector<IWORD> perm(n);
  for (IWORD i = 0; i < n; ++i) perm[i] = i + 1;
  std::shuffle(perm.begin(), perm.end(), rng);
  for (IWORD i = 1; i <= n; ++i) {
    std::vector<IWORD> cols;
    cols.push_back(diag ? i : perm[i - 1]);
    for (int t = 0; t < per_row; ++t) {
      IWORD j = 1 + static_cast<IWORD>(rng() % n);
      if (std::find(cols.begin(), cols.end(), j) == cols.end()) cols.push_back(j);
    }
    for (std::size_t t = 0; t < cols.size(); ++t)
      a.add(i, cols[t], t == 0 ? 2.0 + u(rng) : u(rng));
  }
  return a;
}
// The 2-D 5-point Laplacian on a K x K grid (order K^2, Dirichlet
// boundary): 4 on the diagonal, -1 to each grid neighbour.  Symmetric
// positive definite, condition about 0.4 K^2; named "grid_K".
inline Triplets grid5(IWORD k) {
  Triplets m;
  m.name = "grid_" + std::to_string(k);
  m.n = k * k;
  for (IWORD i = 0; i < k; ++i)
    for (IWORD j = 0; j < k; ++j) {
      const IWORD r = i * k + j + 1;
      if (i > 0) m.add(r, r - k, -1.0);
      if (j > 0) m.add(r, r - 1, -1.0);
      m.add(r, r, 4.0);
      if (j + 1 < k) m.add(r, r + 1, -1.0);
      if (i + 1 < k) m.add(r, r + k, -1.0);
    }
  return m;
}
// Random unsymmetric pattern with a nonzero diagonal and 3 off-diagonal
// entries per row; values of both signs.
inline Triplets random_four_per_row(IWORD n, std::uint64_t seed) {
  Triplets s;
  s.n = n;
  Lcg g(seed);
  for (IWORD i = 1; i <= n; ++i) {
    std::vector<IWORD> cols{i};
    while (cols.size() < 4) {
      const IWORD j = 1 + g.below(n);
      if (std::find(cols.begin(), cols.end(), j) == cols.end()) cols.push_back(j);
    }
    for (IWORD j : cols) s.add(i, j, (j == i ? 2.0 : 0.0) + 2.0 * g.next() - 1.0);
  }
  return s;
}

// The frame every flowsheet-like pattern shares: N equations cut into
// units of 2..MAXU consecutive ones (the last cut at N), then unit by unit
// a random order of its rows, the upstream units feeding it (UPSTREAM(u),
// unit numbers), with probability RECYCLE a recycle from one of the next
// REACH units, and the set of columns of each of its equations
// (COLS(first, size, u, i, feeds), units and equations 0-based), which
// lands in the row the order puts it in.
template <class Upstream, class Cols>
Rows flowsheet_pattern(std::mt19937_64& rng, IWORD n, IWORD maxu, double recycle, IWORD reach,
                       Upstream upstream, Cols cols_of) {
  std::vector<IWORD> first, size;
  for (IWORD at = 1; at <= n;) {
    const IWORD s = std::min<IWORD>(2 + static_cast<IWORD>(rng() % static_cast<std::uint64_t>(maxu - 1)), n - at + 1);
    first.push_back(at);
    size.push_back(s);
    at += s;
  }
  std::uniform_real_distribution<double> u01(0, 1);
  Rows rows(static_cast<std::size_t>(n));
  const IWORD units = static_cast<IWORD>(first.size());
  for (IWORD u = 0; u < units; ++u) {
    std::vector<IWORD> perm(static_cast<std::size_t>(size[u]));
    std::iota(perm.begin(), perm.end(), 0);
    std::shuffle(perm.begin(), perm.end(), rng);
    std::vector<IWORD> feeds = upstream(u);
    if (u + 1 < units && u01(rng) < recycle)
      feeds.push_back(u + 1 + static_cast<IWORD>(rng() % static_cast<std::uint64_t>(std::min<IWORD>(units - u - 1, reach))));
    for (IWORD i = 0; i < size[u]; ++i) {
      const std::set<IWORD> cols = cols_of(first, size, u, i, feeds);
      rows[static_cast<std::size_t>(first[u] + perm[static_cast<std::size_t>(i)] - 1)].assign(cols.begin(), cols.end());
    }
  }
  return rows;
}

// Flowsheet-like: units of 2..MAXU equations, each dense with probability
// FILL and with its diagonal, fed by the last columns of upstream units,
// with recycles from downstream units that merge units into large blocks;
// rows permuted inside each unit.
inline Rows flowsheet_like(std::mt19937_64& rng, IWORD n, IWORD maxu, double fill, double recycle) {
  std::uniform_real_distribution<double> u01(0, 1);
  return flowsheet_pattern(
      rng, n, maxu, recycle, 8,
      [&](IWORD u) {
        std::vector<IWORD> feeds;
        if (u > 0) feeds.push_back(u - 1);
        if (u > 1 && u01(rng) < 0.5) feeds.push_back(u - 2 - static_cast<IWORD>(rng() % static_cast<std::uint64_t>(std::min<IWORD>(u - 1, 5))));
        return feeds;
      },
      [&](const std::vector<IWORD>& first, const std::vector<IWORD>& size, IWORD u, IWORD i,
          const std::vector<IWORD>& feeds) {
        std::set<IWORD> cols{first[u] + i};
        for (IWORD j = 0; j < size[u]; ++j)
          if (u01(rng) < fill) cols.insert(first[u] + j);
        for (IWORD src : feeds) cols.insert(first[src] + size[src] - 1 - static_cast<IWORD>(rng() % 2 % static_cast<std::uint64_t>(size[src])));
        return cols;
      });
}

// A flowsheet-like pattern: units of 2..MAXU equations, each a dense-ish
// block with its diagonal, fed by the last columns of up to three upstream
// units, a recycle from a unit downstream now and then, the rows permuted
// inside each unit (so the cheap assignment fails and the search walks
// upstream).  With HOLES some rows lose their diagonal.
inline Rows flowsheet_rows(std::mt19937_64& rng, IWORD n, IWORD maxu, double recycle, bool holes) {
  std::uniform_real_distribution<double> u01(0, 1);
  return flowsheet_pattern(
      rng, n, maxu, recycle, 10,
      [&](IWORD u) {
        std::vector<IWORD> feeds;
        for (IWORD k = 0; k < std::min<IWORD>(u, 1 + static_cast<IWORD>(rng() % 3)); ++k)
          feeds.push_back(u - 1 - static_cast<IWORD>(rng() % static_cast<std::uint64_t>(std::min<IWORD>(u, 6))));
        return feeds;
      },
      [&](const std::vector<IWORD>& first, const std::vector<IWORD>& size, IWORD u, IWORD i,
          const std::vector<IWORD>& feeds) {
        std::set<IWORD> cols;
        for (IWORD j = 0; j < size[u]; ++j)
          if ((i == j && !(holes && u01(rng) < 0.1)) || u01(rng) < 0.4) cols.insert(first[u] + j);
        for (IWORD src : feeds)
          for (IWORD t = 0; t < 1 + static_cast<IWORD>(rng() % 3) && t < size[src]; ++t)
            cols.insert(first[src] + size[src] - 1 - t);
        if (cols.empty()) cols.insert(first[u] + i);
        return cols;
      });
}

// Each row's columns ascending, repeats dropped.
inline void sort_columns(Rows& rows) {
  for (std::vector<IWORD>& r : rows) {
    std::sort(r.begin(), r.end());
    r.erase(std::unique(r.begin(), r.end()), r.end());
  }
}

// A flowsheet-like pattern of N - G rows with a border: G global columns
// (the last G), each in one equation of many units across the sheet, and G
// constraint rows (the last G) on outlet columns of units, without a
// diagonal entry. Rows of one block then neighbour rows of other blocks
// through the global columns.
inline Rows bordered_flowsheet(std::mt19937_64& rng, IWORD n, IWORD g) {
  const IWORD nu = n - g;
  Rows rows = flowsheet_like(rng, nu, 4 + static_cast<IWORD>(rng() % 12), 0.3, 0.1);
  for (std::vector<IWORD>& r : rows)
    if (rng() % 4 == 0) r.push_back(nu + 1 + static_cast<IWORD>(rng() % static_cast<std::uint64_t>(g)));
  for (IWORD k = 0; k < g; ++k) {
    std::set<IWORD> cols{1 + static_cast<IWORD>(rng() % static_cast<std::uint64_t>(nu))};
    if (rng() % 2 == 0) cols.insert(1 + static_cast<IWORD>(rng() % static_cast<std::uint64_t>(nu)));
    rows.emplace_back(cols.begin(), cols.end());
  }
  // Each global column also in a row near its constraint row.
  for (IWORD k = 0; k < g; ++k) rows[static_cast<std::size_t>(rows[static_cast<std::size_t>(nu + k)][0] - 1)].push_back(nu + 1 + k);
  sort_columns(rows);
  return rows;
}

// A flowsheet-like pattern of N - B rows with B balance rows (the last B):
// balance row k sums one column in four of the sheet and its own balance
// column N - B + k, which enters one row in three of the sheet. A balance
// row's count stays far above every other while the bump is ordered.
inline Rows balance_flowsheet(std::mt19937_64& rng, IWORD n, IWORD b) {
  const IWORD nu = n - b;
  Rows rows = flowsheet_like(rng, nu, 4 + static_cast<IWORD>(rng() % 12), 0.3, 0.1);
  for (IWORD k = 1; k <= b; ++k) {
    std::vector<IWORD> r{nu + k};
    for (IWORD j = 1; j <= nu; ++j)
      if (rng() % 4 == 0) r.push_back(j);
    for (IWORD i = 0; i < nu; ++i)
      if (rng() % 3 == 0) rows[static_cast<std::size_t>(i)].push_back(nu + k);
    rows.push_back(std::move(r));
  }
  sort_columns(rows);
  return rows;
}

}  // namespace orvika_test
