// CBS2, CBSLU2, CBSLU3: methods 5 and 6 of the sparse LU package.  Method
// 5 is the column-segment elimination of method 4 recording every operation
// it applies to the right-hand side (the L rows of each step and the column
// eliminations); method 6 replays the recording on new right-hand sides, in
// the same order and with the same operands, so that it reproduces the
// solution of method 5 bit for bit.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "sparselu/lumethods.hpp"
#include "frame/wspan.hpp"

namespace orvika {

void CBS2(IWORD N, IWORD MSGUNIT, double PIVTL2, double PIVTL1, IWORD CBSROW, IWORD NZ, IWORD MAXA,
          IV IRP, IV ICI, RV IA, RV B, IWORD NRHS, RV X, IV IORN, IV step_cols, IV seg_col_steps,
          IV seg_kept_work, IV l_ptr, IV l_cols, RV l_vals, IWORD LOWMAX, IV ce_ptr, IV ce_rows,
          RV ce_vals, IV seg_scratch1, IV seg_scratch2, IWORD& IERR, double GROWTH) {
  for (IWORD i = 1; i <= N; ++i) IORN(i) = std::abs(IORN.get(i));
  CBSLU2(N, MSGUNIT, PIVTL2, PIVTL1, CBSROW, NZ, MAXA, IRP, ICI, IA, X, B, NRHS, IORN, step_cols,
         seg_kept_work, seg_scratch1, seg_scratch2, seg_col_steps, l_ptr, l_cols, l_vals, LOWMAX,
         ce_ptr, ce_rows, ce_vals, IERR, GROWTH);
}

void CBSLU2(IWORD N, IWORD MSGUNIT, double PIVTL2, double PIVTL1, IWORD CBSROW, IWORD NZ,
            IWORD MAXA, IV IRP, IV ICI, RV IA, RV X, RV B, IWORD NRHS, IV IORN, IV step_cols,
            IV seg_kept_work, IV seg_scratch1, IV seg_scratch2, IV seg_col_steps, IV l_ptr,
            IV l_cols, RV l_vals, IWORD LOWMAX, IV ce_ptr, IV ce_rows, RV ce_vals, IWORD& IERR,
            double GROWTH) {
  CbsKeep keep{l_ptr, l_cols, l_vals, LOWMAX, ce_ptr, ce_rows, ce_vals};
  cbs_core(N, MSGUNIT, PIVTL2, PIVTL1, CBSROW, NZ, MAXA, IRP, ICI, IA, X, B, NRHS, IORN, step_cols,
           seg_kept_work, seg_scratch1, seg_scratch2, seg_col_steps, &keep, IERR, GROWTH);
}

namespace {

// The length of the run of consecutive rows I, I+1, ... that CI holds from K
// on, at most LIM (>= 1; CI(K) = I is known), compared eight at a time.
IWORD row_run(const RawSpan<IWORD>& ci, IWORD k, IWORD i, IWORD lim) {
  IWORD h = 1;
  constexpr IWORD kBlock = 8;
  while (h + kBlock <= lim) {
    IWORD d = 0;
    for (IWORD q = 0; q < kBlock; ++q) d |= ci.get(k + h + q) ^ (i + h + q);
    if (d != 0) break;
    h += kBlock;
  }
  while (h < lim && ci.get(k + h) == i + h) ++h;
  return h;
}

// Y(I) -= COL·Y(SC) for the entries (I, COL) of CI/CV from K on, up to the
// first entry whose row is not in 1..N (second right-hand side at Y(N+I)
// with TWO); returns the position of the last entry applied.  The factor
// Y(SC) is held in a register and follows a store into Y(SC) itself, so
// that every entry reads the value the entry-by-entry loop would read.  A
// column elimination records rows in ascending order, one after the other:
// such a run that does not reach SC is applied as one vector update, with
// the products and differences of the entry-by-entry loop.
template <bool TWO>
IWORD replay_rows(const RawSpan<IWORD>& ci, const RawSpan<double>& cv, IWORD k, IWORD nc, IWORD N,
                  IWORD sc, const RawSpan<double>& y) {
  double f1 = y.get(sc - 1);
  double f2 = TWO ? y.get(N + sc - 1) : 0.0;
  while (k < nc) {
    const IWORD i = ci.get(k);
    if (static_cast<std::uint64_t>(i) - 1 >= static_cast<std::uint64_t>(N)) break;  // no i - 1
    if (i == sc) {
      const double col = cv.get(k);
      f1 = y.get(i - 1) - col * f1;
      y.set(i - 1, f1);
      if (TWO) {
        f2 = y.get(N + i - 1) - col * f2;
        y.set(N + i - 1, f2);
      }
      ++k;
      continue;
    }
    // Rows i..i+h-1 (all in 1..N, none of them SC).
    const IWORD h = row_run(ci, k, i, std::min(nc - k, sc > i ? sc - i : N - i + 1));
    if (h >= kSpWideUpdate) {
      sp_sub_scaled(y.bytes(i - 1), cv.bytes(k), f1, h);
      if (TWO) sp_sub_scaled(y.bytes(N + i - 1), cv.bytes(k), f2, h);
    } else {
      for (IWORD q = 0; q < h; ++q) {
        const double col = cv.get(k + q);
        y.set(i - 1 + q, y.get(i - 1 + q) - col * f1);
        if (TWO) y.set(N + i - 1 + q, y.get(N + i - 1 + q) - col * f2);
      }
    }
    k += h;
  }
  return k - 1;
}

// A stretch of zero multipliers applied as the elimination applied it:
// Y(K) -= P for K = 0..H-1, where P is the product 0·y of the stretch
// (a signed zero or a NaN), over the words at Y.
void sub_stretch(unsigned char* y, double p, IWORD h) {
  for (IWORD k = 0; k < h; ++k) {
    double v;
    std::memcpy(&v, y + k * static_cast<IWORD>(kWordBytes), sizeof v);
    v = v - p;
    std::memcpy(y + k * static_cast<IWORD>(kWordBytes), &v, sizeof v);
  }
}

// The kept factors' maps index 1..N (unless known already) and their
// pointers are ordered and stay inside their arrays.
bool factors_sound(IWORD N, const CbsFactors& F, bool maps_checked) {
  if (!maps_checked)
    for (IWORD k = 1; k <= N; ++k) {
      const IWORD s = F.col_steps.get(k);
      const IWORD r = F.row_order.get(k);
      if (s < 1 || s > N || r < 1 || r > N) return false;
    }
  if (F.l_ptr.get(1) != 1 || F.ce_ptr.get(1) != 1) return false;
  for (IWORD k = 1; k <= N; ++k)
    if (F.l_ptr.get(k + 1) < F.l_ptr.get(k) || F.ce_ptr.get(k + 1) < F.ce_ptr.get(k)) return false;
  return F.l_ptr.get(N + 1) - 1 <= std::min(F.l_cols.size(), F.l_vals.size()) &&
         F.ce_ptr.get(N + 1) - 1 <= std::min(F.ce_rows.size(), F.ce_vals.size());
}

}  // namespace

void CBSLU3(IWORD N, IWORD MSGUNIT, RV B, IWORD NRHS, RV X, IV seg_col_steps, IV IORN, IV l_ptr,
            IV l_cols, RV l_vals, IV ce_ptr, IV ce_rows, RV ce_vals, IV col_flags, IWORD& IERR) {
  cbs_replay(
      N, MSGUNIT, B, NRHS, X,
      CbsFactors{seg_col_steps, IORN, l_ptr, l_cols, l_vals, ce_ptr, ce_rows, ce_vals, col_flags},
      IERR, nullptr);
}

namespace {

// The column eliminations of step J on the step values Y (both right-hand
// sides when TWO).  False at an entry that cannot be one (the factors are
// spoiled).
bool replay_column_eliminations(const CbsFactors& F, IWORD N, IWORD j, bool two,
                                const RawSpan<double>& y) {
  const IWORD nv = two ? 2 * N : N;
  // Column eliminations of step j; after step N's own entries come the
  // groups of the deferred back substitution, each behind its head entry.
  // A stretch of zero multipliers of one sign (row -(N + first row),
  // value its length, negative for -0.0) changes nothing when the
  // product 0·y is +0, that is when y is finite and of the zeros' sign:
  // x - (+0) is x for every x (a signalling NaN aside, which it would
  // quiet).  Otherwise (y infinite or NaN, or a product -0, which turns
  // a -0 into +0) the stretch is applied as the elimination applied it.
  IWORD sc = j;  // step whose value the entries multiply
  const IWORD cb = F.ce_ptr.get(j);
  const IWORD nc = F.ce_ptr.get(j + 1) - cb;
  const RawSpan<IWORD> ci(F.ce_rows, cb, nc);
  const RawSpan<double> cv(F.ce_vals, cb, nc);
  for (IWORD k = 0; k < nc; ++k) {
    const IWORD i = ci.get(k);
    if (i >= 1 && i <= N) {
      // The run of row entries from here on, in one pass.
      k = two ? replay_rows<true>(ci, cv, k, nc, N, sc, y)
              : replay_rows<false>(ci, cv, k, nc, N, sc, y);
    } else if (i < -N && i >= -2 * N) {
      const IWORD f = -i - N;
      // The length must be a whole count of the rows left, checked as a
      // real before it becomes a count (a NaN or a value beyond the IWORD
      // range has no IWORD value).
      const double len = cv.get(k), alen = std::fabs(len);
      if (!(alen >= 1.0 && alen <= static_cast<double>(N - f + 1) && alen == std::floor(alen)))
        return false;
      const IWORD h = static_cast<IWORD>(alen);
      const double zero = std::copysign(0.0, len);
      for (IWORD o = 0; o < nv; o += N) {
        const double yc = y.get(o + sc - 1);
        if (std::isfinite(yc) && std::signbit(yc) == std::signbit(zero)) continue;
        sub_stretch(y.bytes(o + f - 1), zero * yc, h);
      }
    } else if (j == N && i <= -1 && i >= -N) {
      sc = -i;
    } else {
      return false;
    }
  }
  return true;
}

// The solution by column: X(c) is the value of step col_steps(c), taken
// from the step values Y (X itself), unscaled with FUSE's CS when given;
// B ends as the elimination leaves it (TO_B), or as scratch with the step
// values when FUSE says B is scratch.
template <class ToB>
void cbs_store_solution(IWORD N, bool two, const RawSpan<IWORD>& iorn,
                        const RawSpan<IWORD>& col_steps, const RawSpan<double>& b, RV X,
                        const RawSpan<double>& y, ReplayFuse* FUSE, ToB to_b) {
  const RV* CS = FUSE ? FUSE->CS : nullptr;
  const IWORD nv = two ? 2 * N : N;
  const RawSpan<double> cs(CS ? *CS : X, 1, CS ? N : 0);
  if (FUSE && FUSE->b_scratch) {
    // B is scratch: the step values go there in step order.
    for (IWORD k = 0; k < nv; ++k) b.set(k, y.get(k));
    for (IWORD o = 0; o < nv; o += N)
      for (IWORD c = 0; c < N; ++c) {
        const double x = b.get(o + col_steps.get(c) - 1);
        y.set(o + c, CS ? x * cs.get(c) : x);
      }
  } else {
    to_b();
    for (IWORD o = 0; o < nv; o += N)
      for (IWORD c = 0; c < N; ++c) {
        const double x = b.get(o + iorn.get(col_steps.get(c) - 1) - 1);
        y.set(o + c, CS ? x * cs.get(c) : x);
      }
  }
  if (FUSE && CS) FUSE->scaled_x = true;
}

}  // namespace

// The replay works on the value of each step, B(IORN(s)) (second
// right-hand side at B(N+IORN(s))), kept in step order in X while it runs;
// B ends as if worked on in place.  A replay that stops at a broken entry
// leaves X as scratch.
void cbs_replay(IWORD N, IWORD MSGUNIT, RV B, IWORD NRHS, RV X, const CbsFactors& F, IWORD& IERR,
                ReplayFuse* FUSE) {
  const bool two = NRHS >= 2;
  const RV* RS = FUSE ? FUSE->RS : nullptr;
  // B scaled in place, where the replay stops before reading it.
  auto scale_b = [&]() { replay_scale_b(FUSE, N, two, B); };
  if (N < 1) return;
  constexpr std::string_view kHead = "LU FACTORS SHOULD NOT BE USED";
  if (!kept_flags_ok(N, MSGUNIT, F.col_flags, kHead,
                     "ORIGINAL MATRIX HAD EMPTY ROWS AND/OR COLUMNS", "CBSLU3", IERR))
    return scale_b();
  auto refuse = [&]() { kept_factors_bad(MSGUNIT, kHead, "CBSLU3", IERR); };
  auto refuse_unread = [&]() {
    scale_b();
    refuse();
  };
  const bool maps_checked = FUSE && FUSE->maps_checked;
  if (!factors_sound(N, F, maps_checked)) return refuse_unread();

  const IWORD nv = two ? 2 * N : N;
  const RawSpan<IWORD> iorn(F.row_order, 1, N);
  const RawSpan<double> b(B, 1, nv);
  // The replay runs in step order in X (y(s) = X(s) is the value of step s,
  // B(IORN(s)) of the elimination), so that its loops read and write
  // consecutive words; B receives the values back at the end, or where the
  // replay stops, as if they had been worked on in place.  IORN must be a
  // permutation for that: X marks its rows first (unless known already).
  const RawSpan<double> y(X, 1, nv);
  if (!maps_checked) {
    for (IWORD k = 0; k < N; ++k) y.set(k, 0.0);
    for (IWORD k = 0; k < N; ++k) {
      const IWORD r = iorn.get(k);
      if (y.get(r - 1) != 0.0) return refuse_unread();
      y.set(r - 1, 1.0);
    }
  }
  if (RS) {
    const RawSpan<double> rs(*RS, 1, N);
    for (IWORD o = 0; o < nv; o += N)
      for (IWORD k = 0; k < N; ++k) {
        const IWORD r = iorn.get(k) - 1;
        y.set(o + k, b.get(o + r) * rs.get(r));
      }
  } else {
    for (IWORD o = 0; o < nv; o += N)
      for (IWORD k = 0; k < N; ++k) y.set(o + k, b.get(o + iorn.get(k) - 1));
  }
  auto to_b = [&]() {
    for (IWORD o = 0; o < nv; o += N)
      for (IWORD k = 0; k < N; ++k) b.set(o + iorn.get(k) - 1, y.get(o + k));
  };
  const RawSpan<IWORD> col_steps(F.col_steps, 1, N);
  for (IWORD j = 1; j <= N; ++j) {
    const IWORD lb = F.l_ptr.get(j);
    const IWORD le = F.l_ptr.get(j + 1);
    if (le <= lb) {
      to_b();
      if (MSGUNIT > 0)
        sp_message(MSGUNIT, SpLine().t("ROW ").i(j).t(" OF L MATRIX IS EMPTY").tag("CBSLU3"));
      IERR = kSpEmptyRow;
      return;
    }
    const double v = F.l_vals.get(le - 1);  // reciprocal of the pivot
    if (!std::isfinite(v) || !(std::fabs(1.0 / v) > splu_k::kSingularPivot)) {
      to_b();
      if (MSGUNIT > 0)
        sp_message(MSGUNIT, SpLine().t("MATRIX IS NUMERICALLY SINGULAR AT ROW ").i(j).tag("CBSLU3"));
      IERR = kSpNumSing;
      return;
    }
    const IWORD nl = le - 1 - lb;
    const RawSpan<IWORD> lc(F.l_cols, lb, nl);
    const RawSpan<double> lv(F.l_vals, lb, nl);
    double y1 = y.get(j - 1);
    double y2 = two ? y.get(N + j - 1) : 0.0;
    for (IWORD k = 0; k < nl; ++k) {
      const IWORD c = lc.get(k);
      if (c < 1 || c > N) {
        to_b();
        return refuse();
      }
      const IWORD s = col_steps.get(c - 1);
      const double l = lv.get(k);
      y1 = y1 - l * y.get(s - 1);
      if (two) y2 = y2 - l * y.get(N + s - 1);
    }
    y.set(j - 1, y1 * v);
    if (two) y.set(N + j - 1, y2 * v);

    if (!replay_column_eliminations(F, N, j, two, y)) {
      to_b();
      return refuse();
    }
  }
  cbs_store_solution(N, two, iorn, col_steps, b, X, y, FUSE, to_b);
}

}  // namespace orvika
