// P4, P4I, GETCOL: the P4 ordering of the sparse LU package (ordering
// option 5): block triangularisation, then within each block columns are
// chosen from the rows with the fewest free columns, a row taking its step
// when its last free column is chosen.  After the preassigned pivot
// procedure P4 of E. Hellerman and D. C. Rarick, "The partitioned
// preassigned pivot procedure (P4)", in Sparse Matrices and their
// Applications, Plenum (1972) 67-76.
#include <cstdint>

#include "sparselu/sparselu.hpp"

namespace orvika {

namespace {

constexpr IWORD kLowMask = (IWORD(1) << 32) - 1;

// Count lists of the rows of one block: HEAD(k) in the low half of
// IORN(k), k = 1..s (the high halves hold the column heap below), NEXT, PREV.
struct CountLists {
  IV heads, next, prev;
  IWORD head(IWORD k) const { return heads(k) & kLowMask; }
  void set_head(IWORD k, IWORD r) { heads(k) = (heads(k) & ~kLowMask) | r; }
  void push(IWORD r, IWORD k) {
    const IWORD h = head(k);
    next(r) = h;
    prev(r) = 0;
    if (h != 0) prev(h) = r;
    set_head(k, r);
  }
  void unlink(IWORD r, IWORD k) {
    const IWORD n = next(r);
    const IWORD p = prev(r);
    if (p != 0)
      next(p) = n;
    else
      set_head(k, n);
    if (n != 0) prev(n) = p;
  }
};

// The scored choice among the rows of count list 1 is the column held by
// the most rows of the list, then the one with the larger CS, then the one
// met first from the head of the list, which is the one whose latest row
// entered the list last (rows enter at the head and leave only when their
// column is chosen). The free columns of list 1 are kept in a binary heap
// by that key, so a choice costs a few heap steps instead of a scan of the
// list:
// - the heap's places are the high halves of the count-list heads IORN(1..s)
//   (one column each; a block has at most s free columns);
// - col_steps(c), scratch of the scoring otherwise, holds the key of a
//   heaped column c in three fields: its score (rows of list 1 holding c),
//   its heap place, and the stamp of its latest row (a count of the rows
//   that entered list 1 in the block).
// The key only grows while c is heaped, and c leaves the heap when it is
// chosen, which is when its rows of list 1 take their steps.
class ListOneHeap {
 public:
  // Blocks of at most kLimit - 1 rows fit the fields.
  static constexpr IWORD kLimit = IWORD(1) << 21;

  ListOneHeap(IV heads, IV key, IV CS) : heads_(heads), key_(key), CS_(CS) {}

  // Row r, whose one free column is c, entered list 1.
  void row_entered(IWORD c) {
    ++stamp_;
    IWORD i = place(c);
    if (i == 0) {
      i = ++size_;
      key_(c) = pack(1, i, stamp_);
      set_slot(i, c);
    } else {
      key_(c) = pack(score(c) + 1, i, stamp_);
    }
    sift_up(i);
  }
  IWORD top() const { return size_ == 0 ? 0 : slot(1); }
  // Takes column c (the top, or not heaped) out of the heap.
  void chosen(IWORD c) {
    if (size_ == 0 || slot(1) != c) return;
    const IWORD last = slot(size_);
    set_slot(size_, 0);
    --size_;
    if (size_ == 0) return;
    set_slot(1, last);
    key_(last) = pack(score(last), 1, stamp_of(last));
    sift_down(1);
  }
  bool empty() const { return size_ == 0; }

 private:
  static constexpr IWORD kField = kLimit - 1;
  static IWORD pack(IWORD score, IWORD place, IWORD stamp) { return score | place << 21 | stamp << 42; }
  IWORD score(IWORD c) const { return key_(c) & kField; }
  IWORD place_field(IWORD c) const { return key_(c) >> 21 & kField; }
  IWORD stamp_of(IWORD c) const { return key_(c) >> 42 & kField; }
  IWORD slot(IWORD i) const { return static_cast<IWORD>(static_cast<std::uint64_t>(heads_(i)) >> 32); }
  void set_slot(IWORD i, IWORD c) { heads_(i) = (heads_(i) & kLowMask) | c << 32; }
  // The heap place of column c, 0 when it is not heaped (its key word may
  // hold anything then).
  IWORD place(IWORD c) const {
    if (key_(c) < 0) return 0;
    const IWORD i = place_field(c);
    return i >= 1 && i <= size_ && slot(i) == c ? i : 0;
  }
  // Whether column a is chosen before column b.
  bool before(IWORD a, IWORD b) const {
    if (score(a) != score(b)) return score(a) > score(b);
    if (CS_(a) != CS_(b)) return CS_(a) > CS_(b);
    return stamp_of(a) > stamp_of(b);
  }
  void put(IWORD i, IWORD c) {
    set_slot(i, c);
    key_(c) = pack(score(c), i, stamp_of(c));
  }
  void sift_up(IWORD i) {
    const IWORD c = slot(i);
    while (i > 1 && before(c, slot(i / 2))) {
      put(i, slot(i / 2));
      i /= 2;
    }
    put(i, c);
  }
  void sift_down(IWORD i) {
    const IWORD c = slot(i);
    for (;;) {
      IWORD k = 2 * i;
      if (k > size_) break;
      if (k < size_ && before(slot(k + 1), slot(k))) ++k;
      if (!before(slot(k), c)) break;
      put(i, slot(k));
      i = k;
    }
    put(i, c);
  }

  IV heads_, key_, CS_;
  IWORD size_ = 0;
  IWORD stamp_ = 0;
};

// The one free column of row r (CS > 0).
IWORD free_column(IWORD r, IV IRP, IV ICI, IV CS) {
  for (IWORD q = IRP(r); q < IRP(r + 1); ++q)
    if (CS(ICI(q)) > 0) return ICI(q);
  return 0;
}

// The column for the next step of a block of S rows when no single row of
// count list 1 settles it: the rows of the first nonempty list m score the
// free columns they meet (col_steps(c): rows of the lists scored holding c), and
// while no column is shared by two scored rows up to two further lists
// are added; the highest score wins, a tie the column with more free rows
// (CS).  WORD receives m; 0 when no list holds a row.
IWORD scored_column(IWORD s, const CountLists& L, IV IRP, IV ICI, IV CS, IV col_steps,
                    IWORD& WORD) {
  const IV NEXT = L.next;
  IWORD col = 0;
  IWORD m = 0;
  for (IWORD k = 1; k <= s; ++k) {
    if (L.head(k) != 0) {
      m = k;
      break;
    }
  }
  if (m == 0) return 0;  // no free row left: cannot happen in a matched block
  auto add_list = [&](IWORD k) {
    for (IWORD r = L.head(k); r != 0; r = NEXT(r))
      for (IWORD q = IRP(r); q < IRP(r + 1); ++q) ++col_steps(ICI(q));
  };
  IWORD rec = 0;
  auto visit = [&]() {
    for (IWORD r = L.head(m); r != 0; r = NEXT(r)) {
      for (IWORD q = IRP(r); q < IRP(r + 1); ++q) {
        const IWORD c = ICI(q);
        if (CS(c) <= 0) continue;
        const IWORD sc = col_steps(c);
        if (col == 0 || sc > rec || (sc == rec && CS(c) > CS(col))) {
          col = c;
          rec = sc;
        }
      }
    }
  };
  for (IWORD r = L.head(m); r != 0; r = NEXT(r))
    for (IWORD q = IRP(r); q < IRP(r + 1); ++q) col_steps(ICI(q)) = 0;
  add_list(m);
  visit();
  WORD = m;
  if (m >= 2 && rec == 1) {
    if (m + 1 <= s && L.head(m + 1) != 0) {
      add_list(m + 1);
      visit();
    }
    if (rec <= 1) {
      IWORD k = m + 2;
      while (k <= s && L.head(k) == 0) ++k;
      if (k <= s) {
        add_list(k);
        visit();
      }
    }
  }
  return col;
}

}  // namespace

void GETCOL(IWORD NROW, IWORD NCOL, IV IRP, IV ICI, IV CP, IV RI) {
  for (IWORD j = 1; j <= NCOL; ++j) CP(j) = 0;
  for (IWORD k = IRP(1); k < IRP(NROW + 1); ++k) ++CP(ICI(k));
  IWORD s = 1;
  for (IWORD j = 1; j <= NCOL; ++j) {
    s += CP(j);
    CP(j) = s;
  }
  CP(NCOL + 1) = s;
  for (IWORD i = NROW; i >= 1; --i) {
    for (IWORD k = IRP(i); k < IRP(i + 1); ++k) {
      const IWORD j = ICI(k);
      --CP(j);
      RI(CP(j)) = i;
    }
  }
}

namespace {

// Orders the rows of the block at positions P+1..E of IORN (more than one
// row): repeatedly the column of least count (a row with one free column
// decides it, else the scored choice), the rows whose last free column it
// is taking the next steps (RC(r) = -step).  CP/RI is the column-wise
// pattern; COL_STEPS holds the block's rows meanwhile, IORN(1..E-P) the
// heads of the count lists.
void order_block(IWORD p, IWORD e, IWORD& step, IWORD& WORD, IV IRP, IV ICI, IV IORN, IV col_steps,
                 IV RC, IV CS, IV NEXT, IV PREV, IV CP, IV RI) {
  const IWORD s = e - p;
  // Count the free columns of the block's rows; build the count lists.
  for (IWORD k = p + 1; k <= e; ++k) col_steps(k) = IORN(k) < 0 ? -IORN(k) : IORN(k);
  for (IWORD k = 1; k <= s; ++k) IORN(k) = 0;
  CountLists L{IORN.sub(1, s), NEXT, PREV};
  // Blocks too large for the heap's fields, or columns too large for its
  // places, scan list 1.
  const bool heaped = s < ListOneHeap::kLimit && col_steps.size() < (IWORD(1) << 31);
  ListOneHeap H(IORN.sub(1, s), col_steps, CS);
  for (IWORD k = p + 1; k <= e; ++k) {
    const IWORD r = col_steps(k);
    IWORD cnt = 0;
    for (IWORD q = IRP(r); q < IRP(r + 1); ++q) {
      const IWORD c = ICI(q);
      if (CS(c) >= 0) {
        ++cnt;
        ++CS(c);
      }
    }
    RC(r) = cnt;
    L.push(r, cnt);
  }
  // The rows of list 1 enter the heap in the order they entered the list,
  // from its tail to its head; col_steps, the copy of the block's rows
  // until now, is free.
  if (heaped && L.head(1) != 0) {
    IWORD r = L.head(1);
    while (NEXT(r) != 0) r = NEXT(r);
    for (; r != 0; r = PREV(r)) H.row_entered(free_column(r, IRP, ICI, CS));
  }

  IWORD placed = 0;
  while (placed < s) {
    IWORD col = 0;
    const IWORD h1 = L.head(1);
    if (heaped) {
      col = H.top();
    } else if (h1 != 0 && NEXT(h1) == 0) {
      for (IWORD q = IRP(h1); q < IRP(h1 + 1); ++q) {
        if (CS(ICI(q)) > 0) {
          col = ICI(q);
          break;
        }
      }
    }
    if (col == 0) col = scored_column(s, L, IRP, ICI, CS, col_steps, WORD);
    if (col == 0) break;

    // Choose the column: rows whose last free column it is take their steps.
    if (heaped) H.chosen(col);
    CS(col) = -1;
    for (IWORD q = CP(col); q < CP(col + 1); ++q) {
      const IWORD r2 = RI(q);
      const IWORD cnt = RC(r2);
      if (cnt <= 0) continue;
      L.unlink(r2, cnt);
      if (cnt == 1) {
        ++step;
        RC(r2) = -step;
        ++placed;
      } else {
        RC(r2) = cnt - 1;
        L.push(r2, cnt - 1);
        if (heaped && cnt == 2) H.row_entered(free_column(r2, IRP, ICI, CS));
      }
    }
  }
}

}  // namespace

void P4I(IWORD N, IWORD& NZ, IWORD& WORD, IWORD MSGUNIT, IV IRP, IV ICI, RV IA, RV B, IWORD NRHS,
         IV step_cols, IV entry_rows, IV IORN, IV col_steps, IV RC, IV CS, IV NEXT, IV PREV,
         IV row_flags, IV col_flags, IWORD CHKMODE, IWORD& IERR) {
  if (N < 1) return;
  NZ = IRP(N + 1) - 1;

  // Block triangular form.
  IWORD rank = 0;
  IWORD nmatch = 0;
  const IWORD st = TRANSV(N, ICI, NZ, IRP, IA, B, NRHS, RC, nmatch, CS, IORN, col_steps, PREV,
                          row_flags, col_flags, rank);
  if (st == kSpNoRoom) {
    IERR = kSpNoRoom;
    return;
  }
  if (st != 0) {
    if (CHKMODE < 3 && MSGUNIT != 0)
      sp_message(MSGUNIT, SpLine().t("MATRIX IS STRUCTURALLY SINGULAR, RANK =").i(rank),
                 SpLine().t("NUMBER OF ROWS =").i(N).tag("P4I"));
    IERR = kSpStructSing;
    return;
  }
  block_row_order(N, ICI, NZ, IRP, RC, IORN, PREV, col_steps, CS, NEXT);

  if (entry_rows.size() < NZ) {
    IERR = kSpNoRoom;
    return;
  }
  GETCOL(N, N, IRP, ICI, step_cols, entry_rows);
  IV CP = step_cols;
  IV RI = entry_rows;

  for (IWORD i = 1; i <= N; ++i) {
    RC(i) = 0;
    CS(i) = 0;
  }
  IWORD step = 0;
  IWORD p = 0;  // positions 1..p belong to the blocks done
  while (p < N) {
    IWORD e = p + 1;
    while (e < N && IORN(e) > 0) ++e;
    const IWORD s = e - p;
    if (s == 1) {
      const IWORD r = IORN(e) < 0 ? -IORN(e) : IORN(e);
      ++step;
      RC(r) = -step;
      for (IWORD q = IRP(r); q < IRP(r + 1); ++q) {
        if (CS(ICI(q)) >= 0) {
          CS(ICI(q)) = -step;
          break;
        }
      }
      p = e;
      continue;
    }

    order_block(p, e, step, WORD, IRP, ICI, IORN, col_steps, RC, CS, NEXT, PREV, CP, RI);
    p = e;
  }

  for (IWORD r = 1; r <= N; ++r) {
    const IWORD st2 = -RC(r);
    if (st2 < 1 || st2 > N) {  // a row left without a step: structurally singular
      IERR = kSpStructSing;
      return;
    }
    IORN(st2) = r;
  }
  SPIKE(N, IRP, ICI, IORN, col_steps, step_cols, IERR);
}

void P4(IWORD N, IWORD& NZ, IWORD MSGUNIT, IV IRP, IV ICI, RV IA, RV B, IWORD NRHS, IV step_cols,
        IV IORN, IV col_steps, IV order_work, IV entry_rows, IV row_flags, IV col_flags,
        const ORVK_SPOPT2_T& OPT2, IWORD& IERR) {
  if (N < 1) return;
  if (IRP.size() < N + 1 || step_cols.size() < N + 1 || IORN.size() < N || col_steps.size() < N ||
      order_work.size() < 4 * N || row_flags.size() < N || col_flags.size() < N) {
    IERR = kSpNoRoom;
    return;
  }
  // The pattern must be a row-form matrix of order N.
  if (IRP(1) != 1 || IRP(N + 1) - 1 > ICI.size()) {
    IERR = kSpRowCount;
    return;
  }
  for (IWORD i = 1; i <= N; ++i) {
    if (IRP(i + 1) < IRP(i)) {
      IERR = kSpRowCount;
      return;
    }
  }
  for (IWORD k = 1; k < IRP(N + 1); ++k) {
    const IWORD j = ICI(k);
    if (j < 1 || j > N) {
      IERR = j < 1 ? kSpColLow : kSpColHigh;
      return;
    }
  }
  // A row's free-column count indexes the count lists of its block, which
  // has room for one list per row of the block: a column repeated in a row
  // would count twice and overrun them.  col_steps (scratch until the
  // transversal) marks the row that last met each column.
  col_steps.fill(1, N, 0);
  for (IWORD i = 1; i <= N; ++i) {
    for (IWORD k = IRP(i); k < IRP(i + 1); ++k) {
      const IWORD j = ICI(k);
      if (col_steps(j) == i) {
        IERR = kSpRepeated;
        return;
      }
      col_steps(j) = i;
    }
  }
  IWORD word = 0;
  P4I(N, NZ, word, MSGUNIT, IRP, ICI, IA, B, NRHS, step_cols, entry_rows, IORN, col_steps,
      order_work.sub(1, N), order_work.sub(N + 1, N), order_work.sub(2 * N + 1, N),
      order_work.sub(3 * N + 1, N), row_flags, col_flags, OPT2.CHKMODE, IERR);
}

}  // namespace orvika
