// Generated test matrices for benchmarks and bit-for-bit checks: flowsheet
// Jacobians (the examples' generator, examples/flowsheet_jacobian.h),
// flowsheets with design constraints, diagonally dominant bands and
// bordered near-diagonal patterns, as the tests' triplets.
#pragma once

#include <algorithm>
#include <numeric>
#include <cstdint>
#include <string>
#include <vector>

#include "../examples/flowsheet_jacobian.h"
#include "../tests/support/sparse.hpp"

namespace orvika_bench {

// Linear congruential generator of the test matrices.
struct FlowRng {
  fs_rng g;
  explicit FlowRng(std::uint64_t seed) : g{seed * 0x9E3779B97F4A7C15ULL + 12345} {}
  double next() { return fs_next(&g); }
  long below(long n) { return fs_below(&g, n); }
};

// The flowsheet Jacobian of order N (empty when memory runs out).
inline orvika_test::Triplets flowsheet(long n, std::uint64_t seed = 1) {
  orvika_test::Triplets m;
  m.name = "flowsheet_" + std::to_string(n);
  fs_matrix a;
  if (!fs_generate(&a, n, seed)) return m;
  m.n = n;
  m.row.assign(a.r, a.r + a.nz);
  m.col.assign(a.c, a.c + a.nz);
  m.val.assign(a.v, a.v + a.nz);
  fs_free(&a);
  return m;
}

// Banded and diagonally dominant, half-bandwidth W: diagonal 4W, the other
// entries uniform in [-0.5, 0.5).
inline orvika_test::Triplets banded(long n, long w) {
  orvika_test::Triplets m;
  m.name = "band" + std::to_string(w) + "_" + std::to_string(n);
  m.n = n;
  FlowRng g(static_cast<std::uint64_t>(n));
  for (long i = 1; i <= n; ++i)
    for (long j = std::max(1L, i - w); j <= std::min(n, i + w); ++j)
      m.add(i, j, i == j ? 4.0 * static_cast<double>(w) : g.next() - 0.5);
  return m;
}

// Random near-diagonal pattern (diagonal plus two entries within +-50)
// with a dense-ish border: the last K columns hold an entry in 30% of the
// rows and the last K rows hold 200 random entries each.
inline orvika_test::Triplets bordered(long n, long k) {
  orvika_test::Triplets m;
  m.name = "border" + std::to_string(k) + "_" + std::to_string(n);
  m.n = n;
  fs_rng g{static_cast<std::uint64_t>(7 * n + k)};
  for (long i = 1; i <= n; ++i) {
    std::vector<long> cols{i};
    const bool border_row = i > n - k;
    const long extra = border_row ? 200 : 2;
    while (static_cast<long>(cols.size()) < 1 + extra) {
      long j = border_row ? 1 + fs_below(&g, n) : i - 50 + fs_below(&g, 101);
      if (j < 1 || j > n || std::find(cols.begin(), cols.end(), j) != cols.end()) continue;
      cols.push_back(j);
    }
    if (!border_row)
      for (long j = n - k + 1; j <= n; ++j)
        if (j != i && fs_next(&g) < 0.3 && std::find(cols.begin(), cols.end(), j) == cols.end())
          cols.push_back(j);
    for (long j : cols) m.add(i, j, j == i ? 10.0 : fs_next(&g) - 0.5);
  }
  return m;
}

// A flowsheet Jacobian with design constraints, of order N with G
// constraints: units of 5-20 equations over the first N - G variables,
// each with a 40 % dense own block whose dominant entries are spread over
// the unit's rows in a random order (as a simulator's equation order leaves
// them), fed by the outlet variables of one or two of the eight units
// before it, and in 5 % of the units a recycle from a unit up to 40 places
// downstream; then G global variables (the last G columns: a feed rate, a
// duty), each entering one to three equations of every unit of its section
// of the sheet (units/G units in a row); and G constraint rows (the
// last G rows), row N - G + k fixing one or two variables of a unit that
// global variable k drives (the first of them ruled by an equation that sees
// it), so that it holds no diagonal entry.  With BALANCE the last row is
// an overall balance instead: the last outlet variable of every unit less
// the last variable, a total that enters the first equation of every third
// unit (the sheet's one long row and one long column).  The triplets come
// sorted by row and column, without repeats.
inline orvika_test::Triplets spec_flowsheet(long n, long g, bool balance = false) {
  orvika_test::Triplets m;
  m.name = (balance ? "specbal" : "specflow") + std::to_string(g) + "_" + std::to_string(n);
  m.n = n;
  const long nu = n - g - (balance ? 1 : 0);  // unit variables and equations
  fs_rng rng{static_cast<std::uint64_t>(n) * 0x9E3779B97F4A7C15ULL + static_cast<std::uint64_t>(g)};
  std::vector<long> first, size;
  for (long at = 1; at <= nu;) {
    const long s = std::min(5 + fs_below(&rng, 16), nu - at + 1);
    first.push_back(at);
    size.push_back(s);
    at += s;
  }
  const long units = static_cast<long>(first.size());
  // Global variable k drives the k-th of G sections of the sheet, and
  // constraint k fixes a unit in the middle of that section.
  std::vector<long> spec_unit(g), drive(units);
  for (long u = 0; u < units; ++u) drive[u] = std::min(g - 1, (u * g) / units);
  for (long k = 0; k < g; ++k) spec_unit[k] = (units * (2 * k + 1)) / (2 * g);
  std::vector<IWORD> r, c;
  std::vector<double> v;
  auto put = [&](long i, long j, double x) {
    r.push_back(i);
    c.push_back(j);
    v.push_back(x);
  };
  std::vector<long> perm;
  for (long u = 0; u < units; ++u) {
    const long f = first[u], s = size[u];
    perm.resize(s);
    std::iota(perm.begin(), perm.end(), 0L);
    for (long k = s - 1; k > 0; --k) std::swap(perm[k], perm[fs_below(&rng, k + 1)]);
    std::vector<long> feeds;
    for (long k = 0, nf = std::min(u, 1 + fs_below(&rng, 2)); k < nf; ++k)
      feeds.push_back(u - 1 - fs_below(&rng, std::min(u, 8L)));
    if (u + 1 < units && fs_next(&rng) < 0.05)
      feeds.push_back(u + 1 + fs_below(&rng, std::min(units - u - 1, 40L)));
    const long driven = 1 + fs_below(&rng, std::min(s, 3L));  // equations that see the global
    for (long i = 0; i < s; ++i) {
      const long row = f + perm[i];
      for (long j = 0; j < s; ++j)
        if (i == j || fs_next(&rng) < 0.4)
          put(row, f + j, i == j ? 2.0 + static_cast<double>(s) * (0.5 + fs_next(&rng)) : fs_next(&rng) - 0.5);
      for (long src : feeds)
        for (long t = 0, cnt = 1 + fs_below(&rng, 2); t < cnt && t < size[src]; ++t)
          put(row, first[src] + size[src] - 1 - t, -0.3 * fs_next(&rng));
      if (i < driven) put(row, nu + 1 + drive[u], 0.5 + 0.5 * fs_next(&rng));
      if (balance && i == 0 && u % 3 == 0) put(row, n, 0.1);
    }
  }
  if (balance) {
    for (long u = 0; u < units; ++u) put(n, first[u] + size[u] - 1, 1.0);
    put(n, n, -1.0);
  }
  for (long k = 0; k < g; ++k) {
    const long f = first[spec_unit[k]];
    put(nu + 1 + k, f, 1.0);
    if (fs_next(&rng) < 0.5) put(nu + 1 + k, f + 1, -0.5 * fs_next(&rng));
  }
  // Sorted by row and column; the first of repeated pairs is kept.
  std::vector<std::size_t> p(v.size());
  std::iota(p.begin(), p.end(), std::size_t{0});
  std::stable_sort(p.begin(), p.end(), [&](std::size_t a, std::size_t b) {
    return r[a] != r[b] ? r[a] < r[b] : c[a] < c[b];
  });
  for (std::size_t q = 0; q < p.size(); ++q) {
    const std::size_t k = p[q];
    if (q > 0 && r[p[q - 1]] == r[k] && c[p[q - 1]] == c[k]) continue;
    m.add(r[k], c[k], v[k]);
  }
  return m;
}

}  // namespace orvika_bench
