// TALLY, SPTRAN, TRIANG, SORDR1, SORDR2, SPIKE: the spike orderings 1 to 4
// of the sparse LU package.
//
// Row singletons go first, the rows of column singletons last, the bump in
// between by a least-count rule; SPIKE then gives every row its pivot column
// with the spikes as late in their block as possible, in the manner of the
// preassigned pivot procedures (E. Hellerman and D. C. Rarick, "Reinversion
// with the preassigned pivot procedure", Math. Programming 1 (1971) 195-216).
#include <algorithm>
#include <bit>
#include <cstdint>

#include "sparselu/sparselu.hpp"

namespace orvika {

namespace {

// The pattern is a row-form matrix of order N with NZ entries and column
// indices in 1..N; returns 0 or the code of the first defect.
IWORD check_pattern(IWORD N, IWORD NZ, IV IRP, IV ICI) {
  if (IRP.size() < N + 1 || ICI.size() < NZ) return kSpNoRoom;
  if (IRP(1) != 1 || IRP(N + 1) != NZ + 1) return kSpRowCount;
  for (IWORD i = 1; i <= N; ++i)
    if (IRP(i + 1) < IRP(i)) return kSpRowCount;
  for (IWORD k = 1; k <= NZ; ++k) {
    const IWORD j = ICI(k);
    if (j < 1) return kSpColLow;
    if (j > N) return kSpColHigh;
  }
  return 0;
}

// |IORN(1..N)| is a permutation of 1..N (MARK: N words of scratch).
bool signed_permutation(IWORD N, IV IORN, IV MARK) {
  MARK.fill(1, N, 0);
  for (IWORD k = 1; k <= N; ++k) {
    const IWORD v = IORN(k);
    if (v == 0 || v < -N || v > N) return false;
    const IWORD r = v < 0 ? -v : v;
    if (MARK(r) != 0) return false;
    MARK(r) = 1;
  }
  return true;
}

// Two indices below kPackLimit share one word: the low half holds the first,
// the high half the second.
constexpr IWORD kPackLimit = (IWORD(1) << 31) - 2;
constexpr IWORD kLowMask = (IWORD(1) << 32) - 1;
inline IWORD low_half(IWORD w) { return w & kLowMask; }
inline IWORD high_half(IWORD w) { return static_cast<IWORD>(static_cast<std::uint64_t>(w) >> 32); }
inline IWORD pack_halves(IWORD lo, IWORD hi) {
  return static_cast<IWORD>(static_cast<std::uint64_t>(lo) | (static_cast<std::uint64_t>(hi) << 32));
}

// Segments shorter than this are scanned: setting up the heap costs more than
// the scans it would save.
constexpr IWORD kHeapMinRows = 48;
// Rule 2's words MARK(r) of a heaped segment: the low half the code of D
// (D + 1; 0 while it is not known), the high half K.
// The free columns' words CCNT(j) count in their high halves the heaped rows
// that know D and K and have column j (rule 2's watchers of j).
constexpr IWORD kWatcher = IWORD(1) << 32;
// Rule 2's heavy columns: at most kHeavyMax of the longest free columns with
// at least kHeavyMinRows entries. The high half of SCR(r) holds the mask of
// the free heavy columns of row r.
constexpr int kHeavyMax = 31;
constexpr IWORD kHeavyMinRows = 64;
// Distinct values a heavy class keeps, and the classes kept at once.
constexpr int kClassValues = 2;
constexpr int kClasses = 8;

// Shared body of SORDR1 and SORDR2 (MARK empty selects rule 1; rule 2
// counts shared columns in SCR, N words that start and end all zero).
//
// The bump rule takes, at every step, among the free rows of the segment
// with the least count the one that rule 1 or rule 2 prefers. Long segments
// keep their free rows in a binary heap ordered by that preference, so a step
// costs the rows it touches instead of a scan of the least-count rows:
//
// - the heap lies in the segment's positions of IORN, a row in the low half
//   of each word and its column weight S in the high half; LINK(r) holds the
//   heap place of row r (low half) and its place in the starting segment
//   order (high half), which decides the last ties as a scan in segment order
//   would;
// - the key is the count, then (rule 1) S, the later row on a tie, or
//   (rule 2) D, K, S, the earlier row on a full tie. A count only falls and S
//   falls with it, so a row's key only moves forward when its count changes;
// - rule 2's D and K of row r depend on the counts of its neighbours (the
//   rows sharing a free column with it). They are kept in MARK(r) and marked
//   unknown when the count of r or of a neighbour changes; an unknown row
//   sorts first among the rows of its count and is evaluated only when it
//   reaches the top, so only the rows that come up for a choice cost a look
//   at their neighbours;
// - a row that knows its D and K watches its free columns (counts itself in
//   the high half of their CCNT words), and a row whose count falls searches
//   only the watched columns for neighbours to mark unknown. A watcher leaves
//   with its row, so CCNT ends as it starts;
// - a neighbour r2 that keeps c free columns after its fall leaves at least
//   c - RCNT(r) of them to row r, so it cannot reach D(r) while c exceeds
//   D(r) + RCNT(r). The largest D + RCNT of any evaluation bounds that for
//   every known row (counts only fall), and the rows above it (a long
//   balance row, say) skip the search: without it each of their falls would
//   send every row of their columns back to evaluation.
//
// - rule 2's look at the neighbours of a row costs the lengths of its free
//   columns, so rows that share a long column (a dense column of an arrow
//   matrix, say) would each pay for the whole column. The longest columns
//   are therefore heavy: each free row carries the mask of its free heavy
//   columns, and the neighbours met only through heavy columns are taken
//   from a class kept for the row's mask: the least values RCNT(r2) less
//   the heavy columns r2 shares, with their counts, built once by one pass
//   over the mask's columns and kept until the next row is placed. A row's
//   look then walks only its light columns, with D and K as the full look
//   gives them.
//
// Placed rows leave the heap; a row whose count falls to 1 goes to the
// singleton list (through LINK) and is placed before the next choice. Short
// segments and orders too large to pack are scanned at each step. MARK and
// SCR end all zero, as they start.
class BumpRule {
 public:
  BumpRule(IWORD N, IWORD& RTAIL, IWORD& CTAIL, IV IRP, IV ICI, IV IORN, IV CP, IV RI, IV RCNT,
           IV CCNT, IV LINK, IV MARK, IV SCR)
      : N_(N), rtail_(RTAIL), ctail_(CTAIL), IRP_(IRP), ICI_(ICI), IORN_(IORN), CP_(CP), RI_(RI),
        RCNT_(RCNT), CCNT_(CCNT), LINK_(LINK), MARK_(MARK), SCR_(SCR), rule2_(!MARK.empty()) {}

  // Orders the segments of IORN(KF..KL), then appends the second-pass row
  // chain and writes the order.
  void run(IWORD KF, IWORD KL, IWORD& RTAIL2) {
    if (rule2_) {
      MARK_.fill(1, N_, 0);
      SCR_.fill(1, N_, 0);
    }
    const bool heap_fits = heap_packable();
    if (rule2_ && heap_fits) mark_heavy_columns();
    for (IWORD first = KF; first <= KL;) {
      const IWORD last = segment_end(first, KL);
      if (heap_fits && last - first + 1 >= kHeapMinRows)
        order_heaped(first, last);
      else
        order_scanned(first, last);
      first = last + 1;
    }
    if (nheavy_ > 0) SCR_.fill(1, N_, 0);
    append_chain(RTAIL2);
    write_order(KF, KL);
  }

 private:
  // The last position of the segment that starts at FIRST: the first negative
  // entry from FIRST on (its sign removed) or KL.
  IWORD segment_end(IWORD first, IWORD KL) {
    IWORD last = first;
    while (last < KL && IORN_(last) >= 0) ++last;
    if (IORN_(last) < 0) IORN_(last) = -IORN_(last);
    return last;
  }

  // Whether the heap's words can hold their fields in halves: rows, column
  // weights (at most NZ), and rule 2's D codes (at most N + 2) and K.
  bool heap_packable() const { return N_ < kPackLimit && CP_(N_ + 1) - 1 < kPackLimit; }

  // S(r): the free-row counts of the free columns of row r.
  IWORD column_weight(IWORD r) const {
    IWORD s = 0;
    for (IWORD p = IRP_(r); p < IRP_(r + 1); ++p) {
      const IWORD c = CCNT_(ICI_(p));
      if (c > 0) s += low_half(c);
    }
    return s;
  }

  // Rule 2's look at the rows that share free columns with row r: D = the
  // least count a neighbour keeps after r is placed, K = how many neighbours
  // keep it. A first pass over the light free columns of r counts in the
  // low half of SCR(r2) the columns r2 shares with r there, a second takes
  // each neighbour met once, adds the heavy columns of r it shares, and
  // clears its count. The neighbours met only through the heavy columns of
  // r (mask h) come from the class of h. That class also holds the rows met
  // through light columns, at a value above the one they were just taken
  // at, so they can neither lower D nor add to K; only r itself must be
  // taken out of it.
  void neighbour_rule(IWORD r, IWORD& d, IWORD& kd) {
    const IWORD h = high_half(SCR_(r));
    for (IWORD p = IRP_(r); p < IRP_(r + 1); ++p) {
      const IWORD j = ICI_(p);
      if (CCNT_(j) <= 0 || heavy_bit(j) >= 0) continue;
      for (IWORD q = CP_(j); q < CP_(j + 1); ++q) {
        const IWORD r2 = RI_(q);
        if (r2 != r && RCNT_(r2) > 0) ++SCR_(r2);
      }
    }
    d = N_ + 1;
    kd = 0;
    for (IWORD p = IRP_(r); p < IRP_(r + 1); ++p) {
      const IWORD j = ICI_(p);
      if (CCNT_(j) <= 0 || heavy_bit(j) >= 0) continue;
      for (IWORD q = CP_(j); q < CP_(j + 1); ++q) {
        const IWORD r2 = RI_(q);
        const IWORD shared = low_half(SCR_(r2));
        if (r2 == r || shared == 0) continue;
        const IWORD both = std::popcount(static_cast<std::uint64_t>(high_half(SCR_(r2)) & h));
        tally(RCNT_(r2) - shared - both, 1, d, kd);
        SCR_(r2) -= shared;
      }
    }
    if (h == 0) return;
    const HeavyClass& cls = heavy_class(h);
    const IWORD own = RCNT_(r) - std::popcount(static_cast<std::uint64_t>(h));
    for (int i = 0; i < cls.n; ++i) {
      const IWORD others = cls.count[i] - (cls.value[i] == own ? 1 : 0);
      if (others > 0) {
        tally(cls.value[i], others, d, kd);
        return;
      }
    }
  }

  // Folds COUNT neighbours keeping LEFT columns into D and K.
  static void tally(IWORD left, IWORD count, IWORD& d, IWORD& kd) {
    if (left < d) {
      d = left;
      kd = count;
    } else if (left == d) {
      kd += count;
    }
  }

  // ---- heavy columns (rule 2) ----

  // The two least values RCNT(r2) - |H(r2) & h| over the free rows r2 that
  // have a free heavy column of mask h (H(r2): the mask of r2), ascending,
  // with their counts: the least but one is enough when r itself takes the
  // least away.
  struct HeavyClass {
    IWORD mask = 0;
    IWORD epoch = -1;
    int n = 0;
    IWORD value[kClassValues];
    IWORD count[kClassValues];
  };

  // Chooses the heavy columns among the free ones and marks their rows.
  void mark_heavy_columns() {
    nheavy_ = 0;
    for (IWORD j = 1; j <= N_; ++j) {
      const IWORD len = CP_(j + 1) - CP_(j);
      if (CCNT_(j) <= 0 || len < kHeavyMinRows) continue;
      // Keep the kHeavyMax longest, the earlier column on equal lengths.
      int i = nheavy_;
      if (i == kHeavyMax) {
        if (len <= CP_(heavy_[i - 1] + 1) - CP_(heavy_[i - 1])) continue;
        --i;
      } else {
        ++nheavy_;
      }
      for (; i > 0 && len > CP_(heavy_[i - 1] + 1) - CP_(heavy_[i - 1]); --i) heavy_[i] = heavy_[i - 1];
      heavy_[i] = j;
    }
    if (nheavy_ == 0) return;
    std::sort(heavy_, heavy_ + nheavy_);
    heavy_min_len_ = N_ + 1;
    for (int b = 0; b < nheavy_; ++b) {
      const IWORD j = heavy_[b];
      heavy_min_len_ = std::min(heavy_min_len_, CP_(j + 1) - CP_(j));
      for (IWORD q = CP_(j); q < CP_(j + 1); ++q) SCR_(RI_(q)) += kWatcher << b;
    }
  }
  // The bit of column j in the heavy masks, -1 for a light column.
  int heavy_bit(IWORD j) const {
    if (nheavy_ == 0 || CP_(j + 1) - CP_(j) < heavy_min_len_) return -1;
    const IWORD* at = std::lower_bound(heavy_, heavy_ + nheavy_, j);
    return at != heavy_ + nheavy_ && *at == j ? static_cast<int>(at - heavy_) : -1;
  }
  // Column j is placed: its rows lose its bit.
  void unmark_heavy_column(IWORD j) {
    const int b = heavy_bit(j);
    if (b < 0) return;
    for (IWORD q = CP_(j); q < CP_(j + 1); ++q) SCR_(RI_(q)) -= kWatcher << b;
  }

  // The class of mask h as it stands since the last row was placed.
  const HeavyClass& heavy_class(IWORD h) {
    for (const HeavyClass& c : classes_)
      if (c.mask == h && c.epoch == epoch_) return c;
    HeavyClass& c = classes_[next_class_];
    next_class_ = (next_class_ + 1) % kClasses;
    c.mask = h;
    c.epoch = epoch_;
    c.n = 0;
    for (int b = 0; b < nheavy_; ++b) {
      if ((h >> b & 1) == 0) continue;
      const IWORD j = heavy_[b];
      for (IWORD q = CP_(j); q < CP_(j + 1); ++q) {
        const IWORD r2 = RI_(q);
        if (RCNT_(r2) <= 0) continue;
        const IWORD m = high_half(SCR_(r2)) & h;
        if (std::countr_zero(static_cast<std::uint64_t>(m)) != b) continue;  // met at its first column
        add_value(c, RCNT_(r2) - std::popcount(static_cast<std::uint64_t>(m)));
      }
    }
    return c;
  }
  static void add_value(HeavyClass& c, IWORD v) {
    int i = 0;
    while (i < c.n && c.value[i] < v) ++i;
    if (i < c.n && c.value[i] == v) {
      ++c.count[i];
      return;
    }
    if (i == kClassValues) return;
    if (c.n == kClassValues) --c.n;
    for (int k = c.n; k > i; --k) {
      c.value[k] = c.value[k - 1];
      c.count[k] = c.count[k - 1];
    }
    c.value[i] = v;
    c.count[i] = 1;
    ++c.n;
  }

  // ---- scanned segments ----

  // Each step scans the segment for the least count, then its rows of that
  // count in segment order.
  void order_scanned(IWORD first, IWORD last) {
    heap_size_ = 0;
    for (;;) {
      IWORD m = 0;
      for (IWORD k = first; k <= last; ++k) {
        const IWORD c = RCNT_(IORN_(k));
        if (c > 0 && (m == 0 || c < m)) m = c;
      }
      if (m == 0) return;
      IWORD best = 0, sbest = -1, dbest = N_ + 1, kbest = 0;
      for (IWORD k = first; k <= last; ++k) {
        const IWORD r = IORN_(k);
        if (RCNT_(r) != m) continue;
        const IWORD s = column_weight(r);
        if (!rule2_) {
          // The heaviest columns win, the later row on a tie.
          if (s >= sbest) {
            best = r;
            sbest = s;
          }
          continue;
        }
        IWORD d, kd;
        neighbour_rule(r, d, kd);
        // Least D, then most K, then heaviest columns, the earlier row on a
        // full tie.
        if (best == 0 || d < dbest || (d == dbest && kd > kbest) ||
            (d == dbest && kd == kbest && s > sbest)) {
          best = r;
          dbest = d;
          kbest = kd;
          sbest = s;
        }
      }
      place_with_singletons(best);
    }
  }

  // ---- heaped segments ----

  void order_heaped(IWORD first, IWORD last) {
    build_heap(first, last);
    while (heap_size_ > 0) {
      const IWORD top = heap_row(1);
      if (rule2_ && d_code(MARK_(top)) == 0) {
        evaluate(top);
        sift_down(1);
        continue;
      }
      remove_at(1);
      place_with_singletons(top);
    }
  }

  // The free rows of the segment into the heap, in place: positions
  // FIRST..FIRST+h-1 of IORN, read ahead of being written.
  void build_heap(IWORD first, IWORD last) {
    heap_base_ = first - 1;
    IWORD h = 0;
    for (IWORD k = first; k <= last; ++k) {
      const IWORD r = IORN_(k);
      if (RCNT_(r) <= 0) continue;
      ++h;
      IORN_(heap_base_ + h) = pack_halves(r, column_weight(r));
      LINK_(r) = pack_halves(h, k);
    }
    heap_size_ = h;
    for (IWORD i = h / 2; i >= 1; --i) sift_down(i);
  }

  // Rule 2's D and K of row r into MARK(r); row r watches its free columns.
  void evaluate(IWORD r) {
    IWORD d, kd;
    neighbour_rule(r, d, kd);
    if (kd > 0) reach_ = std::max(reach_, d + RCNT_(r));  // a row without neighbours is nobody's
    MARK_(r) = pack_halves(d + 1, kd);
    watch(r, kWatcher);
  }
  static IWORD d_code(IWORD w) { return low_half(w); }
  // Whether rule 2's D and K of heaped row r are known.
  bool known(IWORD r) const { return d_code(MARK_(r)) != 0; }
  // Adds STEP to the watcher counts of the free columns of row r.
  void watch(IWORD r, IWORD step) {
    for (IWORD p = IRP_(r); p < IRP_(r + 1); ++p) {
      const IWORD j = ICI_(p);
      const IWORD c = CCNT_(j);
      if (c > 0) CCNT_(j) = c + step;
    }
  }
  // D and K of row r become unknown.
  void forget(IWORD r) {
    if (!known(r)) return;
    watch(r, -kWatcher);
    MARK_(r) = 0;
  }

  IWORD heap_word(IWORD i) const { return IORN_(heap_base_ + i); }
  IWORD heap_row(IWORD i) const { return low_half(heap_word(i)); }

  // The heap place of row r, 0 when r is not in the heap.
  IWORD heap_place(IWORD r) const {
    if (heap_size_ == 0) return 0;
    const IWORD i = low_half(LINK_(r));
    return i >= 1 && i <= heap_size_ && heap_row(i) == r ? i : 0;
  }

  // Whether heap word A comes before heap word B.
  bool before(IWORD a, IWORD b) const {
    const IWORD ra = low_half(a), rb = low_half(b);
    const IWORD ca = RCNT_(ra), cb = RCNT_(rb);
    if (ca != cb) return ca < cb;
    const IWORD sa = high_half(a), sb = high_half(b);
    const IWORD oa = high_half(LINK_(ra)), ob = high_half(LINK_(rb));
    if (!rule2_) return sa != sb ? sa > sb : oa > ob;
    const IWORD ma = MARK_(ra), mb = MARK_(rb);
    const IWORD da = d_code(ma), db = d_code(mb);
    if (da != db) return da == 0 || (db != 0 && da < db);
    const IWORD ka = high_half(ma), kb = high_half(mb);
    if (ka != kb) return ka > kb;
    if (sa != sb) return sa > sb;
    return oa < ob;
  }

  void put(IWORD i, IWORD w) {
    IORN_(heap_base_ + i) = w;
    const IWORD r = low_half(w);
    LINK_(r) = pack_halves(i, high_half(LINK_(r)));
  }
  void sift_up(IWORD i) {
    const IWORD w = heap_word(i);
    while (i > 1) {
      const IWORD parent = heap_word(i / 2);
      if (!before(w, parent)) break;
      put(i, parent);
      i /= 2;
    }
    put(i, w);
  }
  void sift_down(IWORD i) {
    const IWORD w = heap_word(i);
    for (;;) {
      IWORD c = 2 * i;
      if (c > heap_size_) break;
      IWORD cw = heap_word(c);
      if (c < heap_size_) {
        const IWORD c2 = heap_word(c + 1);
        if (before(c2, cw)) {
          ++c;
          cw = c2;
        }
      }
      if (!before(cw, w)) break;
      put(i, cw);
      i = c;
    }
    put(i, w);
  }
  // Takes the row at place i out of the heap; its MARK fields are cleared.
  void remove_at(IWORD i) {
    const IWORD r = heap_row(i);
    if (rule2_) forget(r);
    const IWORD w = heap_word(heap_size_);
    --heap_size_;
    if (i > heap_size_) return;
    put(i, w);
    sift_up(i);
    sift_down(heap_place(low_half(w)));
  }

  // Row r2 of the heap (at place i) has lost a free column of weight CJ: its
  // key moves forward, and rule 2 must look again at it.
  void count_fell(IWORD i, IWORD r2, IWORD cj) {
    const IWORD w = heap_word(i);
    IORN_(heap_base_ + i) = pack_halves(r2, high_half(w) - cj);
    if (rule2_) forget(r2);
    sift_up(i);
  }
  // D and K become unknown for the neighbours of row r2 that know them (all
  // heaped): only the columns they watch are searched, each until its last
  // watcher is found.
  void forget_neighbours(IWORD r2) {
    for (IWORD p = IRP_(r2); p < IRP_(r2 + 1); ++p) {
      const IWORD j = ICI_(p);
      if (CCNT_(j) < kWatcher) continue;
      for (IWORD q = CP_(j); q < CP_(j + 1); ++q) {
        const IWORD r3 = RI_(q);
        if (!known(r3)) continue;
        forget(r3);
        sift_up(heap_place(r3));
        if (CCNT_(j) < kWatcher) break;
      }
    }
  }

  // ---- placing rows ----

  // Places row r with all its free columns; the counts of the rows of those
  // columns fall, and rows left with one free column go on the singleton list.
  void place(IWORD r) {
    ++epoch_;
    RCNT_(r) = -rtail_;
    rtail_ = r;
    for (IWORD p = IRP_(r); p < IRP_(r + 1); ++p) {
      const IWORD j = ICI_(p);
      IWORD cj = CCNT_(j);
      if (cj <= 0) continue;
      cj = low_half(cj);
      CCNT_(j) = -ctail_;
      ctail_ = j;
      if (nheavy_ > 0) unmark_heavy_column(j);
      for (IWORD q = CP_(j); q < CP_(j + 1); ++q) {
        const IWORD r2 = RI_(q);
        if (RCNT_(r2) <= 0) continue;
        const IWORD cnt = RCNT_(r2) - 1;
        const IWORD i = heap_place(r2);
        if (i != 0 && cnt <= 1) remove_at(i);
        if (cnt == 0) {
          RCNT_(r2) = -rtail_;
          rtail_ = r2;
          continue;
        }
        RCNT_(r2) = cnt;
        if (cnt == 1) {
          LINK_(r2) = -head_;
          head_ = r2;
          continue;
        }
        if (i != 0) count_fell(i, r2, cj);
        // D and K of the heaped neighbours of r2 count on the count of r2,
        // whether r2 is in the segment or not, unless it stays out of reach.
        if (rule2_ && heap_size_ > 0 && cnt <= reach_) forget_neighbours(r2);
      }
    }
  }
  void place_with_singletons(IWORD best) {
    place(best);
    while (head_ != 0) {
      const IWORD r = head_;
      head_ = -LINK_(r);
      if (RCNT_(r) == 1) place(r);
    }
  }

  // The column-singleton rows come last, latest placed first.
  void append_chain(IWORD& RTAIL2) {
    for (IWORD t = RTAIL2; t != 0;) {
      const IWORD next = -RCNT_(t);
      RCNT_(t) = -rtail_;
      rtail_ = t;
      t = next;
    }
    RTAIL2 = 0;
  }
  // IORN(KF..KL) from the row chain, walked back from its tail.
  void write_order(IWORD KF, IWORD KL) {
    IWORD r = rtail_;
    for (IWORD k = KL; k >= KF && r != 0; --k) {
      IORN_(k) = r;
      r = -RCNT_(r);
    }
  }

  const IWORD N_;
  IWORD& rtail_;
  IWORD& ctail_;
  const IV IRP_, ICI_, IORN_, CP_, RI_, RCNT_, CCNT_, LINK_, MARK_, SCR_;
  const bool rule2_;
  IWORD head_ = 0;       // singleton list
  IWORD heap_base_ = 0;  // heap place i is IORN(heap_base_ + i)
  IWORD heap_size_ = 0;  // 0 while a segment is scanned
  IWORD reach_ = 0;      // largest D + RCNT of a row evaluated (rule 2)
  int nheavy_ = 0;       // heavy columns, ascending in heavy_
  IWORD heavy_[kHeavyMax] = {};
  IWORD heavy_min_len_ = 0;  // the shortest heavy column's length
  IWORD epoch_ = 0;          // rows placed so far: the age of a class
  HeavyClass classes_[kClasses];
  int next_class_ = 0;
};

}  // namespace

void SPTRAN(IWORD N, IWORD NZ, IV IRP, IV ICI, IV IORN, IV step_cols, IV CP, IV RI, IV RCNT,
            IV CCNT) {
  for (IWORD j = 1; j <= N; ++j) {
    CCNT(j) = 0;
    step_cols(j) = j;
  }
  for (IWORD k = 1; k <= NZ; ++k) ++CCNT(ICI(k));
  CP(1) = 1;
  if (N >= 1) CP(2) = 1;
  for (IWORD j = 1; j <= N - 1; ++j) CP(j + 2) = CP(j + 1) + CCNT(j);
  for (IWORD i = 1; i <= N; ++i) {
    RCNT(i) = IRP(i + 1) - IRP(i);
    for (IWORD p = IRP(i); p < IRP(i + 1); ++p) {
      const IWORD j = ICI(p);
      RI(CP(j + 1)) = i;
      ++CP(j + 1);
    }
  }
}

void TRIANG(IWORD N, IWORD NZ, IWORD KF, IWORD KL, IWORD& TAIL1, IWORD& TAIL2, IV PTR1, IV IDX1,
            IV ORDER, IV OTHER, IV PTR2, IV IDX2, IV CNT1, IV CNT2, IWORD& IERR) {
  IWORD code = 0;
  IWORD head = 0;
  for (IWORD k = KF; k <= KL; ++k) {
    IWORD l = ORDER(k) < 0 ? -ORDER(k) : ORDER(k);
    if (CNT1(l) != 1) continue;
    for (;;) {
      CNT1(l) = -TAIL1;
      TAIL1 = l;
      IWORD c = 0;
      for (IWORD p = PTR1(l); p < PTR1(l + 1); ++p) {
        if (CNT2(IDX1(p)) > 0) {
          c = IDX1(p);
          break;
        }
      }
      if (c == 0) {
        code = kSpStructSing;  // a line without a partner
      } else {
        CNT2(c) = -TAIL2;
        TAIL2 = c;
        for (IWORD p = PTR2(c); p < PTR2(c + 1); ++p) {
          const IWORD l2 = IDX2(p);
          if (CNT1(l2) <= 0) continue;
          const IWORD cnt = CNT1(l2) - 1;
          if (cnt == 1) {
            CNT1(l2) = -head;
            head = l2;
          } else if (cnt == 0) {
            CNT1(l2) = -TAIL1;
            TAIL1 = l2;
            code = kSpStructSing;
          } else {
            CNT1(l2) = cnt;
          }
        }
      }
      if (head == 0) break;
      l = head;
      head = -CNT1(l);
    }
  }
  IERR = code;
}

void SORDR1(IWORD N, IWORD NZ, IWORD KF, IWORD KL, IWORD& RTAIL, IWORD& CTAIL, IWORD& RTAIL2,
            IWORD CTAIL2, IV IRP, IV ICI, IV IORN, IV CP, IV RI, IV RCNT, IV CCNT, IV LINK) {
  BumpRule(N, RTAIL, CTAIL, IRP, ICI, IORN, CP, RI, RCNT, CCNT, LINK, IV(), IV()).run(KF, KL, RTAIL2);
}

void SORDR2(IWORD N, IWORD NZ, IWORD KF, IWORD KL, IWORD& RTAIL, IWORD& CTAIL, IWORD& RTAIL2,
            IWORD CTAIL2, IV IRP, IV ICI, IV IORN, IV CP, IV RI, IV RCNT, IV CCNT, IV LINK,
            IV MARK, IV SCR) {
  BumpRule(N, RTAIL, CTAIL, IRP, ICI, IORN, CP, RI, RCNT, CCNT, LINK, MARK, SCR).run(KF, KL, RTAIL2);
}

namespace {

// Sorts the list that starts at HEAD and is linked through NEXT (0 ends it)
// by HEIGHT, largest first, keeping list order on equal heights: a
// bottom-up merge sort of the links, O(L log L) for L columns and no
// storage besides the links.  Returns the new head.
IWORD sort_tallest_first(IWORD head, IV NEXT, IV HEIGHT) {
  if (head == 0 || NEXT(head) == 0) return head;
  for (IWORD run = 1;; run *= 2) {
    IWORD p = head;
    IWORD tail = 0;
    IWORD merges = 0;
    head = 0;
    while (p != 0) {
      ++merges;
      // Two runs: RUN columns from p, then up to RUN from q.
      IWORD q = p;
      IWORD plen = 0;
      while (plen < run && q != 0) {
        ++plen;
        q = NEXT(q);
      }
      IWORD qlen = run;
      while (plen > 0 || (qlen > 0 && q != 0)) {
        IWORD e = 0;
        if (plen > 0 && (qlen == 0 || q == 0 || HEIGHT(p) >= HEIGHT(q))) {
          e = p;
          p = NEXT(p);
          --plen;
        } else {
          e = q;
          q = NEXT(q);
          --qlen;
        }
        if (tail == 0)
          head = e;
        else
          NEXT(tail) = e;
        tail = e;
      }
      p = q;
    }
    NEXT(tail) = 0;
    if (merges <= 1) return head;
  }
}

}  // namespace

void SPIKE(IWORD N, IV IRP, IV ICI, IV IORN, IV col_steps, IV step_cols, IWORD& IERR) {
  if (N < 1) return;
  // Phase 1: column heights and the structural test.
  for (IWORD c = 1; c <= N; ++c) {
    col_steps(c) = 0;
    step_cols(c) = 0;
  }
  IWORD status = IERR;
  IWORD met = 0;
  IWORD d = 0;
  for (IWORD i = 1; i <= N; ++i) {
    const IWORD r = IORN(i) < 0 ? -IORN(i) : IORN(i);
    for (IWORD p = IRP(r); p < IRP(r + 1); ++p) {
      const IWORD c = ICI(p);
      if (col_steps(c) == 0) {
        col_steps(c) = i;
        ++met;
      }
      if (col_steps(c) > d) ++step_cols(c);
    }
    if (met < i) {
      IERR = kSpStructSing;
      status = kSpStructSing;
    }
    if (met <= i) d = i;
  }
  if (status < 0) return;

  // Phase 2: each row pushes its new columns, tallest first (the first in
  // the row on equal heights), and takes the column on top of the stack.
  // The new columns are linked in row order through their words of
  // col_steps (free until a column is assigned), sorted by height, then
  // pushed: the row is scanned once however many columns it brings.
  IWORD top = 0;
  for (IWORD i = 1; i <= N; ++i) {
    const IWORD r = IORN(i) < 0 ? -IORN(i) : IORN(i);
    IWORD head = 0;
    IWORD tail = 0;
    for (IWORD p = IRP(r); p < IRP(r + 1); ++p) {
      const IWORD c = ICI(p);
      if (step_cols(c) <= 0) continue;
      if (tail == 0)
        head = c;
      else
        col_steps(tail) = c;
      tail = c;
    }
    if (tail != 0) {
      col_steps(tail) = 0;
      for (IWORD c = sort_tallest_first(head, col_steps, step_cols); c != 0;) {
        const IWORD next = col_steps(c);
        step_cols(c) = -top;
        top = c;
        c = next;
      }
    }
    if (top == 0) {  // cannot follow a successful phase 1
      IERR = kSpStructSing;
      return;
    }
    col_steps(top) = i;
    top = -step_cols(top);
    IORN(i) = top == 0 ? -r : r;
  }
  for (IWORD c = 1; c <= N; ++c) step_cols(col_steps(c)) = c;
}

void TALLY(IWORD N, IWORD& NZ, IWORD MSGUNIT, IV IRP, IV ICI, RV IA, RV B, IWORD NRHS, IV IORN,
           IV step_cols, IV order_work, IV entry_rows, IWORD ORDOPT, const ORVK_SPOPT2_T& OPT2,
           IV col_steps, IV row_flags, IV col_flags, IWORD& IERR) {
  if (N < 1) return;
  const bool blocks = ORDOPT == 3 || ORDOPT == 4;
  const bool rule2 = ORDOPT == 2 || ORDOPT == 4;
  if (IORN.size() < N || step_cols.size() < N || col_steps.size() < N || row_flags.size() < N ||
      col_flags.size() < N || order_work.size() < (rule2 || blocks ? 4 * N + 1 : 3 * N + 1)) {
    IERR = kSpNoRoom;
    return;
  }
  if (const IWORD e = check_pattern(N, NZ, IRP, ICI); e != 0) {
    IERR = e;
    return;
  }
  IV CP = order_work.sub(1, N + 1);
  IV RCNT = order_work.sub(N + 2, N);
  IV CCNT = order_work.sub(2 * N + 2, N);
  IV MARK = (rule2 || blocks) ? order_work.sub(3 * N + 2, N) : IV();

  if (ORDOPT == 1 || ORDOPT == 2) {
    for (IWORD i = 1; i <= N; ++i) {
      if (row_flags(i) != 1 || col_flags(i) != 1) {
        IERR = kSpStructSing;
        return;
      }
    }
  }
  if (blocks) {
    BLOCK(N, ICI, NZ, MSGUNIT, IRP, IA, B, NRHS, CP, IORN, MARK, col_steps, RCNT, CCNT, row_flags,
          col_flags, IERR, OPT2);
    if (IERR < 0) return;
  } else if (!signed_permutation(N, IORN, col_steps)) {
    for (IWORD k = 1; k <= N; ++k) IORN(k) = k;  // not a usable row order
  }
  if (entry_rows.size() < NZ) {
    IERR = kSpNoRoom;
    return;
  }

  SPTRAN(N, NZ, IRP, ICI, IORN, step_cols, CP, entry_rows, RCNT, CCNT);
  IWORD rtail = 0, ctail = 0, rtail2 = 0, ctail2 = 0;
  TRIANG(N, NZ, 1, N, rtail, ctail, IRP, ICI, IORN, step_cols, CP, entry_rows, RCNT, CCNT, IERR);
  if (IERR < 0) return;
  TRIANG(N, NZ, 1, N, ctail2, rtail2, CP, entry_rows, step_cols, IORN, IRP, ICI, CCNT, RCNT, IERR);
  if (IERR < 0) return;
  if (rule2)
    SORDR2(N, NZ, 1, N, rtail, ctail, rtail2, ctail2, IRP, ICI, IORN, CP, entry_rows, RCNT, CCNT,
           step_cols, MARK, col_steps);
  else
    SORDR1(N, NZ, 1, N, rtail, ctail, rtail2, ctail2, IRP, ICI, IORN, CP, entry_rows, RCNT, CCNT,
           step_cols);
  SPIKE(N, IRP, ICI, IORN, col_steps, step_cols, IERR);
}

}  // namespace orvika
