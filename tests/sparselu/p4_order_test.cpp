// The P4 ordering (option 5) against a plain reference that scores the
// rows of the least nonempty count list at every choice, list 1 included.
// The library keeps the columns of list 1 in a heap instead; every array
// the ordering leaves behind must come out the same, on random patterns,
// on flowsheet-like ones, on cyclic bands where every choice ties, and on
// arrow-like patterns whose choices leave long runs of rows in list 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "sparselu/sp_test_util.hpp"

namespace {

using namespace sptest;
using Rows = std::vector<std::vector<IWORD>>;
using orvika_test::bordered_flowsheet;
using orvika_test::flowsheet_like;

// The block ordering written straight from its definition: count lists
// with their heads in HEAD, and at every choice the single row of list 1
// decides, or the rows of the least nonempty list m score the columns
// (adding up to two more lists while m >= 2 and no column is shared).
struct ReferenceBlocks {
  IWORD n;
  std::vector<IWORD>& RC;
  std::vector<IWORD>& CS;
  std::vector<IWORD>& NEXT;
  std::vector<IWORD>& PREV;
  std::vector<IWORD>& SCORE;  // the column scores (W39)
  std::vector<IWORD> HEAD;
  const Rows& rows;

  void push(IWORD r, IWORD k) {
    const IWORD h = HEAD[k];
    NEXT[r - 1] = h;
    PREV[r - 1] = 0;
    if (h != 0) PREV[h - 1] = r;
    HEAD[k] = r;
  }
  void unlink(IWORD r, IWORD k) {
    const IWORD nx = NEXT[r - 1], pv = PREV[r - 1];
    if (pv != 0) NEXT[pv - 1] = nx;
    else HEAD[k] = nx;
    if (nx != 0) PREV[nx - 1] = pv;
  }
  IWORD& cs(IWORD c) { return CS[c - 1]; }
  IWORD& sc(IWORD c) { return SCORE[c - 1]; }

  IWORD scored(IWORD s) {
    IWORD m = 0;
    for (IWORD k = 1; k <= s && m == 0; ++k)
      if (HEAD[k] != 0) m = k;
    if (m == 0) return 0;
    for (IWORD r = HEAD[m]; r != 0; r = NEXT[r - 1])
      for (IWORD c : rows[r - 1]) sc(c) = 0;
    IWORD col = 0, rec = 0;
    auto add = [&](IWORD k) {
      for (IWORD r = HEAD[k]; r != 0; r = NEXT[r - 1])
        for (IWORD c : rows[r - 1]) ++sc(c);
    };
    auto visit = [&]() {
      for (IWORD r = HEAD[m]; r != 0; r = NEXT[r - 1])
        for (IWORD c : rows[r - 1]) {
          if (cs(c) <= 0) continue;
          if (col == 0 || sc(c) > rec || (sc(c) == rec && cs(c) > cs(col))) col = c, rec = sc(c);
        }
    };
    add(m);
    visit();
    if (m >= 2 && rec == 1) {
      if (m + 1 <= s && HEAD[m + 1] != 0) {
        add(m + 1);
        visit();
      }
      if (rec <= 1) {
        IWORD k = m + 2;
        while (k <= s && HEAD[k] == 0) ++k;
        if (k <= s) {
          add(k);
          visit();
        }
      }
    }
    return col;
  }

  // Rows BLOCK (in block order); columns of each row through CP/RI.
  void order(const std::vector<IWORD>& block, IWORD& step, const std::vector<IWORD>& cp,
             const std::vector<IWORD>& ri) {
    const IWORD s = static_cast<IWORD>(block.size());
    HEAD.assign(static_cast<std::size_t>(s + 1), 0);
    for (IWORD r : block) {
      IWORD cnt = 0;
      for (IWORD c : rows[r - 1])
        if (cs(c) >= 0) ++cnt, ++cs(c);
      RC[r - 1] = cnt;
      push(r, cnt);
    }
    for (IWORD placed = 0; placed < s;) {
      IWORD col = 0;
      const IWORD h1 = HEAD[1];
      if (h1 != 0 && NEXT[h1 - 1] == 0)
        for (IWORD c : rows[h1 - 1])
          if (cs(c) > 0) {
            col = c;
            break;
          }
      if (col == 0) col = scored(s);
      if (col == 0) break;
      cs(col) = -1;
      for (IWORD q = cp[col - 1]; q < cp[col]; ++q) {
        const IWORD r2 = ri[q - 1];
        const IWORD cnt = RC[r2 - 1];
        if (cnt <= 0) continue;
        unlink(r2, cnt);
        if (cnt == 1) {
          RC[r2 - 1] = -(++step);
          ++placed;
        } else {
          RC[r2 - 1] = cnt - 1;
          push(r2, cnt - 1);
        }
      }
    }
  }
};

// The calling sequence of P4 with the reference block ordering.
void reference_p4(OrderArrays& a) {
  const IWORD n = a.n;
  // P4's check for repeated columns leaves its marks in W39.
  for (IWORD i = 1; i <= n; ++i)
    for (IWORD p = a.m.ia[i - 1]; p < a.m.ia[i]; ++p) a.w39[a.m.ja[p - 1] - 1] = i;
  std::vector<IWORD> RC(a.w28.begin(), a.w28.begin() + n), CS(a.w28.begin() + n, a.w28.begin() + 2 * n),
      NEXT(a.w28.begin() + 2 * n, a.w28.begin() + 3 * n), PREV(a.w28.begin() + 3 * n, a.w28.begin() + 4 * n);
  IWORD rank = 0, nmatch = 0;
  const IWORD st = orvika::TRANSV(n, iv(a.m.ja), a.m.nz, iv(a.m.ia), rv(a.m.a), rv(a.b), 1, iv(RC), nmatch, iv(CS),
                                  iv(a.iorn), iv(a.w39), iv(PREV), iv(a.w40), iv(a.w41), rank);
  auto store = [&]() {
    std::copy(RC.begin(), RC.end(), a.w28.begin());
    std::copy(CS.begin(), CS.end(), a.w28.begin() + n);
    std::copy(NEXT.begin(), NEXT.end(), a.w28.begin() + 2 * n);
    std::copy(PREV.begin(), PREV.end(), a.w28.begin() + 3 * n);
  };
  if (st != 0) {
    a.ierr = orvika::kSpStructSing;
    store();
    return;
  }
  orvika::block_row_order(n, iv(a.m.ja), a.m.nz, iv(a.m.ia), iv(RC), iv(a.iorn), iv(PREV), iv(a.w39), iv(CS),
                          iv(NEXT));
  orvika::GETCOL(n, n, iv(a.m.ia), iv(a.m.ja), iv(a.w18), iv(a.w34));
  // The pattern after the transversal, which may have added entries.
  Rows now(static_cast<std::size_t>(n));
  for (IWORD i = 1; i <= n; ++i)
    for (IWORD p = a.m.ia[i - 1]; p < a.m.ia[i]; ++p) now[i - 1].push_back(a.m.ja[p - 1]);
  std::fill(RC.begin(), RC.end(), 0);
  std::fill(CS.begin(), CS.end(), 0);
  const std::vector<IWORD> cp(a.w18.begin(), a.w18.begin() + n + 1), ri(a.w34.begin(), a.w34.end());
  ReferenceBlocks ref{n, RC, CS, NEXT, PREV, a.w39, {}, now};
  IWORD step = 0;
  for (IWORD p = 0; p < n;) {
    IWORD e = p + 1;
    while (e < n && a.iorn[e - 1] > 0) ++e;
    std::vector<IWORD> block;
    for (IWORD k = p + 1; k <= e; ++k) block.push_back(std::abs(a.iorn[k - 1]));
    if (block.size() == 1) {
      const IWORD r = block[0];
      RC[r - 1] = -(++step);
      for (IWORD c : now[r - 1])
        if (CS[c - 1] >= 0) {
          CS[c - 1] = -step;
          break;
        }
    } else {
      // The library keeps the list heads in IORN(1..s) meanwhile.
      for (IWORD k = 1; k <= e - p; ++k) a.iorn[k - 1] = 0;
      ref.order(block, step, cp, ri);
      for (IWORD k = 1; k <= e - p; ++k) a.iorn[k - 1] = ref.HEAD[k];
    }
    p = e;
  }
  store();
  for (IWORD r = 1; r <= n; ++r) {
    const IWORD st2 = -RC[r - 1];
    if (st2 < 1 || st2 > n) {
      a.ierr = orvika::kSpStructSing;
      return;
    }
    a.iorn[st2 - 1] = r;
  }
  orvika::SPIKE(n, iv(a.m.ia), iv(a.m.ja), iv(a.iorn), iv(a.w39), iv(a.w18), a.ierr);
}

// "" when every array of the library's P4 and of the reference agrees,
// else the first that differs.
std::string compare_with_reference(const Rows& rows) {
  OrderArrays lib(rows), ref(rows);
  orvika::P4(lib.n, lib.m.nz, 0, iv(lib.m.ia), iv(lib.m.ja), rv(lib.m.a), rv(lib.b), 1, iv(lib.w18), iv(lib.iorn),
             iv(lib.w39), iv(lib.w28), iv(lib.w34), iv(lib.w40), iv(lib.w41), lib.opt, lib.ierr);
  reference_p4(ref);
  if (lib.ierr != ref.ierr) return "IERR " + std::to_string(lib.ierr) + " vs " + std::to_string(ref.ierr);
  if (lib.ierr < 0) return "";
  return first_difference(lib, ref);
}

TEST(SpP4Order, SameArraysAsTheListScan) {
  struct Case {
    const char* kind;
    int trials;
    IWORD maxn;
  };
  const Case cases[] = {{"random", 150, 120},    {"random-dense", 40, 80}, {"flowsheet", 30, 1500},
                        {"bordered", 12, 2000},   {"cyclic-ties", 12, 600}, {"arrow", 8, 600},
                        {"arrow-like", 30, 400}};
  std::mt19937_64 rng(4242);
  for (const Case& c : cases) {
    for (int trial = 0; trial < c.trials; ++trial) {
      const std::string kind = c.kind;
      const IWORD n = 2 + static_cast<IWORD>(rng() % static_cast<std::uint64_t>(c.maxn - 1));
      Rows rows;
      if (kind == "random")
        rows = random_rows(rng, n, 1.0 + static_cast<double>(rng() % 5), rng() % 4 != 0);
      else if (kind == "random-dense")
        rows = random_rows(rng, n, 2.0 + static_cast<double>(rng() % static_cast<std::uint64_t>(n)) / 3.0, true);
      else if (kind == "flowsheet")
        rows = flowsheet_like(rng, n, 4 + static_cast<IWORD>(rng() % 30), 0.2, 0.4);
      else if (kind == "bordered")
        rows = bordered_flowsheet(rng, std::max<IWORD>(n, 200), 2 + static_cast<IWORD>(rng() % 20));
      else if (kind == "cyclic-ties")
        rows = cyclic_band(n, 2 + static_cast<IWORD>(rng() % 4));
      else if (kind == "arrow")
        rows = arrow_like(rng, std::max<IWORD>(n, 10), 3, 1.0, 3, false);
      else
        rows = arrow_like(rng, std::max<IWORD>(n, 20), 1 + static_cast<IWORD>(rng() % 12),
                          0.2 + 0.1 * static_cast<double>(rng() % 8), static_cast<IWORD>(rng() % 4), true);
      if (kind != "arrow" || trial % 2 == 1) std::shuffle(rows.begin(), rows.end(), rng);
      SCOPED_TRACE(testing::Message() << kind << " trial " << trial << " n " << rows.size());
      ASSERT_EQ(compare_with_reference(rows), "");
    }
  }
}

}  // namespace
