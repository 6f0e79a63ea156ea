// ORVK_CONTRL: driver of the sparse LU package (checks, ordering, scaling,
// factor and solve, re-solve with kept factors).
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>

#include "sparselu/lumethods.hpp"
#include "sparselu/sparselu.hpp"
#include "frame/wspan.hpp"

namespace orvika {
namespace {

// Codes of the driver itself (all the package's codes are named in orvika/sparselu.h).
constexpr IWORD kCtlShort = ORVK_SP_WORK_BELOW_MIN;  // SPENDE below the minimum
constexpr IWORD kCtlIB = ORVK_SP_IB_NOT_ONE;          // IB not 1
constexpr IWORD kCtlOrder = ORVK_SP_POSITIONS_BAD;    // caller positions out of order or overlapping
constexpr IWORD kCtlNoPart = ORVK_SP_NO_PARTITION;    // no room for the partition

// The options of one call, read once at entry.  METHOD is normalised: any
// value other than 2-7 is method 1 everywhere (size, partition, save, dispatch).
struct Opts {
  IWORD chk, inpfrm, ordopt, method, sclopt, rstopt, iornin, unit, i4fac, nrhsmx, nrhs;
  bool scale() const { return sclopt == 1; }
  bool restore() const { return rstopt == 1; }
  bool rows_kept() const { return method == 1 || method == 2; }  // IRP/ICI/IA/IORN/col_steps saved
};

Opts read_opts() {
  const ORVK_SPOPT2_T& o = ORVK_SPOPT2;
  Opts r{};
  r.chk = o.CHKMODE;
  r.inpfrm = o.INPFRM == 1 ? 1 : 2;
  r.ordopt = o.ORDOPT;
  r.method = (o.METHOD >= 2 && o.METHOD <= 7) ? o.METHOD : 1;
  r.sclopt = o.SCLOPT;
  r.rstopt = o.RSTOPT;
  r.iornin = o.IORNIN;
  r.unit = o.MSGUNIT;
  r.i4fac = o.I4FAC;
  r.nrhsmx = ORVK_SPOPT4.NRHSMX;
  r.nrhs = ORVK_SPOPT4.NRHS;
  return r;
}

// ---- what a call leaves for the next one ------------------------------------------

// The ordering and the kept factors that a call left in a work space, with
// the options and positions they belong to.  Reuse and re-solve calls are
// admitted only when their work space, order, options and positions match.
// The kKeptSlots most recently used work spaces are remembered, so that
// callers may interleave problems; a work space beyond them is refused
// (never solved with what it may no longer hold).  A call forgets what was
// kept for every work space that its own overlaps, since it writes there.
constexpr int kPosWords = 41;  // ORVK_SPOPT2 words 13-53
struct Kept {
  const void* ws = nullptr;
  IWORD spende = 0;  // length of the work space the layout was made in
  IWORD n = 0;
  IWORD nzpart = 0;  // entry count the partition was made for
  IWORD method = 0;  // normalised METHOD of the call that left the state
  IWORD sclopt = 0, rstopt = 0, nrhsmx = 0;
  IWORD pos[kPosWords] = {};
  bool ordering = false;  // IORN, col_steps, step_cols hold the ordering of that call
  IWORD factors = 0;      // 2 or 5: factors of a successful call of that method
  double tol1 = 0.0, tol2 = 0.0;  // pivot tolerances of the elimination of the factors
  double anorm = -1.0;  // ||A||_inf of the matrix beside the factors (< 0: not measured)
  // Method 2: a record of the row eliminations at the top of l_cols (its lowest
  // position and checksum), for the next factorisation to replay.
  bool lurec = false;
  IWORD lurec_lo = 0;
  std::uint64_t lurec_sum = 0;
};
constexpr int kKeptSlots = 64;
// The state the package keeps between calls: what each recent call left in
// its work space, most recently used first (a slot with no work space is
// free), so that a refactor, re-solve or reuse call can check that the
// kept ordering, factors and replay record still belong to the space.
struct SparseLuState {
  Kept kept[kKeptSlots];
};
SparseLuState g_sparselu;

void snapshot(IWORD* pos) {
  const IV w = spopt2_words(ORVK_SPOPT2);
  for (int k = 0; k < kPosWords; ++k) pos[k] = w(13 + k);
}
bool same_positions(const Kept& s) {
  const IV w = spopt2_words(ORVK_SPOPT2);
  for (int k = 0; k < kPosWords; ++k)
    if (s.pos[k] != w(13 + k)) return false;
  return true;
}
// Moves slot I to the front, the slots before it one place down.
Kept& to_front(int i) {
  const Kept s = g_sparselu.kept[i];
  for (; i > 0; --i) g_sparselu.kept[i] = g_sparselu.kept[i - 1];
  g_sparselu.kept[0] = s;
  return g_sparselu.kept[0];
}
// What was kept for the work space at WS, when the layout of that call lies
// within the SPENDE words given now (re-solve and reuse calls make no size
// checks: the same space may be passed with a larger length); it becomes
// the most recently used.
Kept* find_kept(const void* ws, IWORD spende) {
  for (int i = 0; i < kKeptSlots; ++i)
    if (g_sparselu.kept[i].ws != nullptr && g_sparselu.kept[i].ws == ws && g_sparselu.kept[i].spende <= spende)
      return &to_front(i);
  return nullptr;
}
// Whether the work spaces (A, LA words) and (B, LB words) share a word, or
// are the same key.
bool shares_words(const void* a, IWORD la, const void* b, IWORD lb) {
  if (a == b) return true;
  using U = unsigned __int128;
  const U pa = reinterpret_cast<std::uintptr_t>(a), pb = reinterpret_cast<std::uintptr_t>(b);
  const U na = la > 0 ? static_cast<U>(la) * sizeof(double) : 0;
  const U nb = lb > 0 ? static_cast<U>(lb) * sizeof(double) : 0;
  return na > 0 && nb > 0 && pa < pb + nb && pb < pa + na;
}
void forget_kept(const void* ws, IWORD spende) {
  for (Kept& s : g_sparselu.kept)
    if (s.ws != nullptr && shares_words(s.ws, s.spende, ws, spende)) s = Kept{};
}
// A fresh slot for WS at the front, in place of whatever was kept for the
// words it covers (the least recently used slot goes when none is free).
Kept& take_kept(const void* ws, IWORD spende) {
  forget_kept(ws, spende);
  int i = 0;
  while (i < kKeptSlots - 1 && g_sparselu.kept[i].ws != nullptr) ++i;
  Kept& s = to_front(i);
  s = Kept{};
  s.ws = ws;
  s.spende = spende;
  return s;
}

// ---- messages ------------------------------------------------------------------------

SpLine terminated() { return SpLine().t("PROGRAM EXECUTION TERMINATED").tag("CONTRL"); }

void msg_too_small(IWORD unit, IWORD spende) {
  if (unit > 0) sp_message(unit, SpLine().t("SPENDE = ").i(spende).t(" IS TOO SMALL"), terminated());
}
void msg_short(IWORD unit, IWORD spende, IWORD minimum) {
  if (unit > 0)
    sp_message(unit, SpLine().t("SPENDE = ").i(spende).t(" IS TOO SMALL"),
               SpLine().t("SPENDE SHOULD BE AT LEAST ").i(minimum), terminated());
}
void msg_reorder(IWORD unit) {
  if (unit > 0)
    sp_message(unit, SpLine().t("THE PREVIOUS ORDERING MUST NOT BE USED").tag("CONTRL"),
               SpLine().t("THE ORIGINAL MATRIX WAS ALTERED BY"),
               SpLine().t("THE DATA CHECKING ROUTINES AND/OR CONTAIN"),
               SpLine().t("STRUCTURAL OR NUMERICAL SINGULARITIES"));
}
// A reuse call whose kept ordering is missing, partial or laid out for
// other options.
void msg_no_ordering(IWORD unit) {
  if (unit > 0)
    sp_message(unit, SpLine().t("THE PREVIOUS ORDERING MUST NOT BE USED").tag("CONTRL"),
               SpLine().t("NO COMPLETE ORDERING OF THIS ORDER IS KEPT"),
               SpLine().t("WITH THE SAME OPTIONS AND POSITIONS"));
}
// A re-solve whose factors were not kept by a successful call of METHOD
// with the same options and positions.
void msg_no_factors(IWORD unit, IWORD method) {
  if (unit > 0)
    sp_message(unit, SpLine().t("THE KEPT LU FACTORS MUST NOT BE USED").tag("CONTRL"),
               SpLine().t("NO SUCCESSFUL CALL WITH METHOD").i(method).t(" KEPT FACTORS"),
               SpLine().t("WITH THE SAME ORDER, OPTIONS AND POSITIONS"), terminated());
}
// N and NZ that make no system (negative, or entries without equations).
void msg_counts(IWORD unit, IWORD N, IWORD NZ) {
  if (unit > 0)
    sp_message(unit, SpLine().t("ORDER N = ").i(N).t(" AND NZ = ").i(NZ).t(" ARE INCORRECT").tag("CONTRL"),
               terminated());
}
void msg_order(IWORD unit, const Opts& o) {
  if (unit <= 0) return;
  std::string_view l2;
  if (o.inpfrm == 2)
    l2 = o.iornin == 1 ? "PROPER ORDER: IB < IRP/I4FAC < IORN/I4FAC < ICI/I4FAC < IA"
                       : "PROPER ORDER: IB < IRP/I4FAC < ICI/I4FAC < IA";
  else
    l2 = o.iornin == 1 ? "PROPER ORDER: IB < IORN/I4FAC < IVECT/I4FAC < JVECT/I4FAC < IA"
                       : "PROPER ORDER: IB < IVECT/I4FAC < JVECT/I4FAC < IA";
  sp_message(unit, SpLine().t("TEMPORARY POINTERS ARE NOT IN CORRECT ORDER"), SpLine().t(l2),
             terminated());
}

// ---- sizes, partition and moves ---------------------------------------------------------

// Writes the message and returns true when SPENDE is below the minimum.
bool short_space(IWORD N, IWORD NZ, const Opts& o, IWORD spende) {
  const double SPCFAC = ORVK_SPOPT1.SPCFAC;
  if (static_cast<double>(spende) >= sp_min_size(N, NZ, o.method, o.i4fac, SPCFAC)) return false;
  msg_short(o.unit, spende, sp_min_spende(N, NZ, o.method, o.i4fac, SPCFAC));
  return true;
}

// The partition for order N and NZ entries into P (a copy of the option
// block) under the options of the call; false when it does not fit.
bool partition(IWORD N, IWORD NZ, IWORD spende, const Opts& o, ORVK_SPOPT2_T& P) {
  return sp_partition(N, NZ, spende, o.ordopt, o.method, o.sclopt, o.rstopt, o.nrhsmx, P);
}

void commit(const ORVK_SPOPT2_T& P) {
  const IV to = spopt2_words(ORVK_SPOPT2), from = spopt2_words(P);
  for (int k = 13; k <= 53; ++k) to(k) = from(k);
}

// One block of words to move (word positions; integer and real positions
// coincide since I4FAC is 1).
struct Move {
  IWORD from, to, len;
};

// Performs the moves so that no block is overwritten before it has been
// moved itself: a move goes only when its target meets no pending source.
// Returns false (nothing further moved) when no such order exists.
bool move_all(const WorkSpace& ws, Move* mv, int n) {
  bool done[8] = {};
  for (int left = n; left > 0;) {
    int pick = -1;
    for (int a = 0; a < n && pick < 0; ++a) {
      if (done[a]) continue;
      bool free = true;
      for (int b = 0; b < n && free; ++b)
        if (b != a && !done[b] && sp_words_meet(mv[a].to, mv[a].len, mv[b].from, mv[b].len))
          free = false;
      if (free) pick = a;
    }
    if (pick < 0) return false;
    ws.ivec(1).move(mv[pick].from, mv[pick].to, mv[pick].len);
    done[pick] = true;
    --left;
  }
  return true;
}

// ---- checks of kept state -------------------------------------------------------------

// |V(1..N)| is a permutation of 1..N (MARK: N words of scratch).
bool is_perm(IWORD N, IV V, IV MARK, bool signed_ok) {
  MARK.fill(1, N, 0);
  for (IWORD k = 1; k <= N; ++k) {
    IWORD v = V(k);
    if (signed_ok && v < 0 && v >= -N) v = -v;  // no negation out of range
    if (v < 1 || v > N || MARK(v) != 0) return false;
    MARK(v) = 1;
  }
  return true;
}

// The rows of IRP(1..N+1) are sound row pointers within ROOM entries.
bool rows_sound(IWORD N, IV IRP, IWORD room) {
  if (IRP(1) != 1) return false;
  for (IWORD i = 1; i <= N; ++i)
    if (IRP(i + 1) < IRP(i)) return false;
  return IRP(N + 1) - 1 <= room;
}

// The number of neighbours V(k), V(k+1), k = 1..LEN-1, that differ.  Kept
// out of the driver's body so that its sums stay in registers: four of
// them, each over every fourth pair, none waiting on another.
[[gnu::noinline]] IWORD count_changes(const WSpan<IWORD> v, IWORD len) {
  IWORD c0 = 0, c1 = 0, c2 = 0, c3 = 0;
  IWORD k = 1;
  for (; k + 4 <= len; k += 4) {
    const IWORD a = v[k], b = v[k + 1], c = v[k + 2], d = v[k + 3], e = v[k + 4];
    c0 += a != b ? 1 : 0;
    c1 += b != c ? 1 : 0;
    c2 += c != d ? 1 : 0;
    c3 += d != e ? 1 : 0;
  }
  for (; k < len; ++k) c0 += v[k + 1] != v[k] ? 1 : 0;
  return c0 + c1 + c2 + c3;
}

// ---- the driver's body ----------------------------------------------------------------------

class Driver {
 public:
  Driver(IWORD* IW, IWORD spende, IWORD& N, IWORD& NZ, IWORD& IERR)
      : ws_(IW, spende), key_(IW), spende_(spende), N_(N), NZ_(NZ), IERR_(IERR), o_(read_opts()) {}

  void run();

 private:
  IV iv(IWORD p, IWORD len) const { return ws_.ivec(p, len); }
  RV rv(IWORD q, IWORD len) const { return ws_.rvec(q, len); }
  // The named views of the partition in force, for order N (N_ by default).
  Partition part(IWORD N) const { return Partition(ws_, P_, N, o_.nrhsmx, nzpart_); }
  Partition part() const { return part(N_); }
  IWORD Z() const { return o_.nrhsmx * N_; }

  void resolve();
  void reuse();
  void full();
  bool caller_layout(ORVK_SPOPT2_T& P);
  bool relocate(IWORD Nnew, IWORD NZnew, IWORD Nold, bool with_order, bool with_maps);
  bool data_checks();
  bool order();
  void factor_and_finish();
  // The accuracy of the solution (sp_backward_error against the caller's system).
  struct System;
  System factored_system();
  // The accuracy check reads the matrix scaled in place (no unscaled copy).
  // The factors of a success are kept for re-solves (METHOD 3 or 6).
  bool keeps_factors() const { return o_.method == 5 || (o_.method == 2 && !o_.restore()); }
  bool scaled_in_place() const {
    return o_.scale() && !(o_.rows_kept() || o_.method == 3 || o_.restore());
  }
  System resolved_system(RV b);
  double check(const System& s, double* E);
  double refine(const System& s, double* E);
  // The ladder of raised pivot tolerances that make_accurate climbs.
  struct Rung;
  struct Ladder;
  struct Choice;
  Rung redo(IWORD before, const ORVK_SPOPT1_T& tol, double t);
  bool own_rung(IWORD before, Rung& r);
  bool accepted(const Rung& r) const;
  bool rung_may_differ(double t, const ORVK_SPOPT1_T& tol) const;
  void climb(IWORD before, const ORVK_SPOPT1_T& tol, Ladder& lad);
  void run_stopped_whole(IWORD before, const ORVK_SPOPT1_T& tol, Ladder& lad);
  Choice choose(const Ladder& lad) const;
  void make_accurate(IWORD before);
  void settle_factored(double e);
  void settle_resolve(RV b);
  void report_inaccurate(double e);
  void keep_system(bool save);
  void save() { keep_system(true); }
  void restore() { keep_system(false); }
  void scale();
  void factor();
  IWORD least_spende(IWORD maxa) const;
  void common_end(bool rebuild, bool unscale = true);
  void remember(bool ordering_kept, IWORD factors);

  WorkSpace ws_;
  const void* key_;  // the work space's address: the key of its kept state
  IWORD spende_;
  IWORD& N_;
  IWORD& NZ_;
  IWORD& IERR_;
  Opts o_;
  ORVK_SPOPT2_T P_{};    // the partition in force (words 13-53)
  IWORD nzpart_ = 0;      // entry count P_ was made for
  IWORD laid_ = spende_;  // length of the work space P_ was laid out in
  bool ordered_ = false;  // the ordering of this call succeeded (or was reused)
  LuRecord rec_;          // method 2: the record replayed (in) and left (out)
  RV rs_, cs_;            // the scale factors, as the accuracy check reads them
  double used1_ = 0.0, used2_ = 0.0;  // pivot tolerances of the last elimination
  SpPivotProbe probe_;                 // the raised tolerances its pivots all cleared
  // ||A||_inf of the caller's matrix of this call, once a pass has measured
  // it (the scaling or the first check); < 0 before.
  double anorm_ = -1.0;
  // Method 7: the largest tolerance its own redone eliminations reached
  // (the driver redoes none at or below it).
  double rank_top_ = 0.0;
  // Refactor with the kept ordering: the tolerances the kept ordering's
  // last solution was accepted at (0: none kept), where it starts.
  double start1_ = 0.0, start2_ = 0.0;
  // Methods 1, 2 and 5 may stop an elimination for its growth (not one run
  // whole after it stopped, nor the best made again).
  bool growth_stop_ = true;
};

void Driver::run() {
  if (o_.method == 3 || o_.method == 6)
    resolve();
  else if (o_.ordopt == 6)
    reuse();
  else
    full();
}

// Re-solve with the factors of a method-2 (METHOD 3) or method-5 (METHOD 6) call.
void Driver::resolve() {
  IERR_ = 0;
  const IWORD N = N_;
  const IWORD fm = o_.method == 3 ? 2 : 5;
  if (N == 0) {
    ORVK_SPOPT3.LASTNZ = NZ_;
    return;
  }
  const Kept* s = find_kept(key_, spende_);
  // Method 6 finds rhs_copy laid out only with the restore and scaling.
  const bool has_rhs_copy = o_.method == 6 && o_.restore() && o_.scale();
  if (N < 0 || !s || s->factors != fm || s->n != N || s->nrhsmx != o_.nrhsmx ||
      (s->sclopt == 1) != o_.scale() || (has_rhs_copy && s->rstopt != 1) || !same_positions(*s)) {
    msg_no_factors(o_.unit, fm);
    IERR_ = kSpFactorsBad;
    return;
  }
  P_ = ORVK_SPOPT2;
  nzpart_ = s->nzpart;
  // The step maps of the factors must still be permutations (map_scratch
  // is scratch of methods 4 and 5 only).
  {
    const Partition W = part();
    IV scratch = W.map_scratch();
    const bool maps = o_.method == 3 ? is_perm(N, W.row_order(), scratch, true) &&
                                           is_perm(N, W.col_steps(), scratch, false)
                                     : is_perm(N, W.row_order(), scratch, false) &&
                                           is_perm(N, W.seg_col_steps(), scratch, false);
    if (!maps) {
      msg_no_factors(o_.unit, fm);
      IERR_ = kSpFactorsBad;
      return;
    }
  }
  const Partition W = part();
  RV B = W.rhs();
  RV X = W.sol();
  // The replay takes over the scaling of B (as it reads B), the unscaling
  // of X (in its last pass) and the map checks made above.
  // (Without scaling the scale vectors have no place in the work space.)
  const RV RS = o_.scale() ? W.row_scale() : RV(), CS = o_.scale() ? W.col_scale() : RV();
  ReplayFuse fuse;
  fuse.maps_checked = true;
  fuse.RS = o_.scale() ? &RS : nullptr;
  // Where the check reads the scaled matrix in place, it reads the scaled
  // system's solution: the common end unscales X after it.
  fuse.CS = o_.scale() && !scaled_in_place() ? &CS : nullptr;
  // The replay works in B: the accuracy check reads the right-hand sides
  // from a copy (rhs_copy where the layout has it, else the scratch of
  // methods 4 and 5, 2N words).
  const IWORD nb = o_.nrhs >= 2 ? 2 * N : N;
  const RV b0 = ((o_.method == 3 || has_rhs_copy) ? W.rhs_copy() : W.seg_rhs_copy()).sub(1, nb);
  copy_words(B, b0, nb);
  if (o_.method == 3) {
    lu_replay(N, o_.unit, B, o_.nrhs, X, kept_lu_factors(W), IERR_, &fuse);
    if (IERR_ < 0) sp_stage_failed(o_.unit, "LU1P3");
  } else {
    // With rhs_copy, B is restored below: the replay may use it as scratch.
    fuse.b_scratch = has_rhs_copy;
    cbs_replay(N, o_.unit, B, o_.nrhs, X, kept_cbs_factors(W), IERR_, &fuse);
    if (IERR_ < 0) sp_stage_failed(o_.unit, "CBSLU3");
  }
  used1_ = s->tol1;
  used2_ = s->tol2;
  anorm_ = s->anorm;
  if (IERR_ >= 0) settle_resolve(b0);
  if (o_.method == 6 && has_rhs_copy) copy_words(b0, B, nb);
  ORVK_SPOPT3.LASTNZ = NZ_;
  // Method 3's factors live in IRP/ICI/IA: no row numbers to rebuild.
  common_end(o_.method == 6, !fuse.scaled_x);
}

// Reuse of the ordering of the last call on new values of the same pattern.
void Driver::reuse() {
  const IWORD N = N_;
  Kept* s = find_kept(key_, spende_);
  // The kept state must be an ordering of this order, laid out by a call
  // with the same options, its positions untouched since.
  bool ok = N >= 0 && NZ_ >= 0 && s && s->ordering && s->n == N && s->method == o_.method &&
            (s->sclopt == 1) == o_.scale() && (s->rstopt == 1) == o_.restore() &&
            s->nrhsmx == o_.nrhsmx && same_positions(*s);
  if (ok) {
    P_ = ORVK_SPOPT2;
    nzpart_ = s->nzpart;
    laid_ = s->spende;
    const Partition W = part();
    IV scratch = W.map_scratch();  // scratch of methods 4 and 5 only
    ok = is_perm(N, W.row_order(), scratch, true) && is_perm(N, W.col_steps(), scratch, false);
    if (ok && (o_.method == 4 || o_.method == 5)) {
      IV step_cols = W.step_cols(), col_steps = W.col_steps();
      for (IWORD c = 1; c <= N && ok; ++c) ok = step_cols(col_steps(c)) == c;
    }
  }
  if (!ok) {
    msg_no_ordering(o_.unit);
    IERR_ = kSpOrderBad;
    return;
  }
  const Partition W = part();
  if (N >= 1) {
    IV row_flags = W.row_flags(), col_flags = W.col_flags();
    for (IWORD i = 1; i <= N; ++i)
      if (row_flags(i) != 1 || col_flags(i) != 1) {
        msg_reorder(o_.unit);
        IERR_ = kSpOrderBad;
        return;
      }
  }
  IERR_ = 0;
  // The new entries must fit where the kept layout holds them.
  IWORD room = P_.MAXA;
  if (o_.inpfrm == 1) room = std::min(room, W.entry_room());
  if (NZ_ > room) {
    msg_reorder(o_.unit);
    IERR_ = kSpOrderBad;
    return;
  }
  rec_.in = s->lurec;
  rec_.in_lo = s->lurec_lo;
  rec_.in_sum = s->lurec_sum;
  start1_ = s->tol1;
  start2_ = s->tol2;
  forget_kept(key_, spende_);  // from here on the work space changes
  if (o_.inpfrm == 1) {
    const IWORD bad = SPRSRT(N, NZ_, W.triplet_rows(NZ_), W.triplet_cols(NZ_), W.rows(),
                             rv(P_.IA, NZ_));
    if (bad != 0) {
      if (o_.unit > 0) {
        const IWORD r = W.triplet_rows(NZ_)(bad);
        sp_message(o_.unit,
                   SpLine().t("ROW INDEX ").i(r).t(" OUTSIDE 1 TO ").i(N).t(" IN ENTRY ").i(bad).tag("CONTRL"),
                   terminated());
      }
      IERR_ = kSpColLow;
      return;
    }
  }
  W.rows()(N + 1) = NZ_ + 1;
  // Row pointers the caller supplied (row form) are checked in full before
  // the scaling reads through them: pointers out of order or out of range
  // go to the data check, which reports the row.
  bool rows_sound = true;
  if (o_.inpfrm == 2) {
    const IV irp = W.rows();
    for (IWORD i = 1; i <= N && rows_sound; ++i)
      rows_sound = irp(i) >= 1 && irp(i + 1) >= irp(i) && irp(i + 1) <= NZ_ + 1;
  }
  if (NZ_ != ORVK_SPOPT3.LASTNZ || !rows_sound) {
    DCHEKD(N, N, NZ_, o_.unit, W.rows(), W.cols(), W.check_marks(), W.vals(), ORVK_SPOPT2,
           IERR_);
    if (IERR_ < 0) {
      sp_stage_failed(o_.unit, "DCHEKD");
      return;
    }
    if (NZ_ != ORVK_SPOPT3.LASTNZ) {
      msg_reorder(o_.unit);
      IERR_ = kSpOrderBad;
      return;
    }
  }
  // The restore's copies of the entries (cols_copy, vals_copy) hold the
  // count the kept layout was made for; LASTNZ is shared by every work
  // space and set by re-solves too, so it does not bound the new count.
  if ((o_.rows_kept() || (o_.restore() && o_.scale())) && NZ_ > nzpart_) {
    msg_reorder(o_.unit);
    IERR_ = kSpOrderBad;
    return;
  }
  ordered_ = true;
  factor_and_finish();
}

// Checks the caller's positions and lays out the first partition into P,
// all before anything in the work space changes.  False: IERR_ is set.
bool Driver::caller_layout(ORVK_SPOPT2_T& P) {
  const Opts& o = o_;
  const IWORD N = N_, NZ = NZ_;
  const ORVK_SPOPT2_T& C = ORVK_SPOPT2;

  // Minimum size.
  if (short_space(N, NZ, o, spende_)) {
    IERR_ = kCtlShort;
    return false;
  }
  // Right-hand sides first.
  if (C.IB != 1) {
    if (o.unit > 0)
      sp_message(o.unit, SpLine().t("POINTER IB = ").i(C.IB).t(" IS INCORRECT"),
                 SpLine().t("PROPER VALUE: IB=1"), terminated());
    IERR_ = kCtlIB;
    return false;
  }
  // The order, separation and room of the caller's arrays, and the partition.
  switch (sp_check_layout(C, N, NZ, o.method, o.nrhsmx, spende_, P)) {
    case SpLayoutFault::kNone:
      return true;
    case SpLayoutFault::kOrder:
      if (N == 0 && NZ == 0) {
        // Empty arrays that coincide fail the order test: the fault to
        // name is the order of the system.
        msg_counts(o.unit, N, NZ);
        IERR_ = kSpRowCount;
        return false;
      }
      msg_order(o.unit, o);
      IERR_ = kCtlOrder;
      return false;
    case SpLayoutFault::kRoom:
      break;
  }
  msg_too_small(o.unit, spende_);
  IERR_ = kCtlNoPart;
  return false;
}

// Moves the live arrays from the partition in force (order NOLD) to the
// partition for order NNEW and NZNEW entries, then commits it.  WITH_ORDER
// moves the row order, WITH_MAPS also step_cols and col_steps (after the ordering).
// False: IERR_ is set (-13 or -16) and nothing has moved.
bool Driver::relocate(IWORD Nnew, IWORD NZnew, IWORD Nold, bool with_order, bool with_maps) {
  if (!with_maps && short_space(Nnew, NZnew, o_, spende_)) {
    IERR_ = kCtlShort;
    return false;
  }
  ORVK_SPOPT2_T Q = P_;
  if (!partition(Nnew, NZnew, spende_, o_, Q)) {
    msg_too_small(o_.unit, spende_);
    IERR_ = kCtlNoPart;
    return false;
  }
  const Partition from = part(Nold), to(ws_, Q, Nnew, o_.nrhsmx, NZnew);
  Move mv[8];
  int n = 0;
  mv[n++] = {P_.IRP, Q.IRP, Nold + 1};
  if (with_order) mv[n++] = {P_.IORN, Q.IORN, Nold + (with_maps ? 1 : 0)};
  if (with_maps) {
    mv[n++] = {from.step_cols_at(), to.step_cols_at(), Nold};
    mv[n++] = {from.col_steps_at(), to.col_steps_at(), Nold + 1};
  }
  mv[n++] = {from.row_flags_at(), to.row_flags_at(), Nold};
  mv[n++] = {from.col_flags_at(), to.col_flags_at(), Nold};
  mv[n++] = {P_.ICI, Q.ICI, NZ_};
  mv[n++] = {P_.IA, Q.IA, NZ_};
  if (!move_all(ws_, mv, n)) {
    msg_too_small(o_.unit, spende_);
    IERR_ = kCtlNoPart;
    return false;
  }
  P_ = Q;
  nzpart_ = NZnew;
  P_.JVECT = P_.ICI;
  commit(P_);
  return true;
}

// Data checks: checks and repairs, widening and the extra row.
bool Driver::data_checks() {
  const IWORD NROW = N_;
  IWORD NCMAX = NROW, NADD = 0;
  {
    const Partition W = part();
    DCHEKA(NROW, NROW, NZ_, o_.unit, W.rows(), W.cols(), W.check_marks(), W.vals(), W.rhs(),
           o_.nrhs, W.row_flags(), W.col_flags(), NCMAX, NADD, ORVK_SPOPT2, IERR_);
  }
  if (IERR_ < 0) {
    sp_stage_failed(o_.unit, "DCHEKA");
    return false;
  }
  const bool supplied = o_.iornin == 1;
  if (NCMAX > NROW) {
    // More columns than rows: lay out for order NCMAX with the entries the
    // new rows add, then let DCHEKB add them.
    const IWORD keep = IERR_;
    if (!relocate(NCMAX, NZ_ + (NCMAX - NROW), NROW, supplied, false)) return false;
    IERR_ = keep;
    const Partition W = part(NCMAX);
    if (supplied) {  // the new rows go last in the supplied order
      IV IORN = W.row_order();
      for (IWORD i = NROW + 1; i <= NCMAX; ++i) IORN(i) = i;
    }
    DCHEKB(NROW, NCMAX, NZ_, o_.unit, W.rows(), W.cols(), W.check_marks(), W.vals(), W.rhs(),
           o_.nrhs, W.row_flags(), W.col_flags(), NADD, ORVK_SPOPT2, IERR_);
    N_ = NCMAX;
    if (IERR_ < 0) {
      sp_stage_failed(o_.unit, "DCHEKB");
      return false;
    }
  }
  if (NADD > 0) {
    const IWORD Nold = N_;
    const IWORD keep = IERR_;
    if (!relocate(Nold + 1, NZ_ + NADD + 1, Nold, supplied, false)) return false;
    IERR_ = keep;
    N_ = Nold + 1;
    const IWORD N = N_;
    const Partition W = part();
    if (supplied) W.row_order()(N) = N;
    W.rows()(N) = NZ_ + 1;
    DCHEKC(N, NZ_, o_.unit, W.rows(), W.cols(), W.vals(), W.rhs(), o_.nrhs, W.row_flags(),
           W.col_flags(), ORVK_SPOPT2, IERR_);
    if (IERR_ < 0) {
      sp_stage_failed(o_.unit, "DCHEKC");
      return false;
    }
  }
  // Repairs that added entries without changing the order still need the
  // scratch and copy areas laid out for the final count.
  if (NZ_ > nzpart_) {
    const IWORD keep = IERR_;
    if (!relocate(N_, NZ_, N_, supplied, false)) return false;
    IERR_ = keep;
  }
  return true;
}

// The ordering.
bool Driver::order() {
  const IWORD N = N_;
  const Partition W = part();
  IV IORN = W.row_order();
  // The code of the data checks' repairs: an ordering that succeeds with
  // code 0 leaves it standing (the system solved is the repaired one).
  const IWORD checked = IERR_;
  if (o_.ordopt == 5) {
    if (o_.iornin != 1)
      for (IWORD i = 1; i <= N + 1; ++i) IORN(i) = i;
    P4(N, NZ_, o_.unit, W.rows(), W.cols(), W.vals(), W.rhs(), o_.nrhs, W.step_cols(), IORN,
       W.col_steps(), W.order_work(), W.entry_rows(), W.row_flags(), W.col_flags(), ORVK_SPOPT2,
       IERR_);
    if (IERR_ < 0) {
      sp_stage_failed(o_.unit, "P4");
      return false;
    }
  } else {
    if (o_.iornin != 1)
      for (IWORD i = 1; i <= N; ++i) IORN(i) = i;
    TALLY(N, NZ_, o_.unit, W.rows(), W.cols(), W.vals(), W.rhs(), o_.nrhs, IORN, W.step_cols(),
          W.order_work(), W.entry_rows(), o_.ordopt, ORVK_SPOPT2, W.col_steps(), W.row_flags(),
          W.col_flags(), IERR_);
    if (IERR_ < 0) {
      sp_stage_failed(o_.unit, "TALLY");
      return false;
    }
  }
  if (IERR_ == 0) IERR_ = checked;
  // Artificial entries of the transversal: copies and scratch for the new count.
  if (NZ_ > nzpart_) {
    const IWORD keep = IERR_;
    if (!relocate(N_, NZ_, N_, true, true)) return false;
    IERR_ = keep;
  }
  ordered_ = true;
  return true;
}

void Driver::full() {
  const IWORD N = N_;
  IERR_ = 0;
  if (N < 0 || NZ_ < 0 || (N == 0 && NZ_ > 0)) {
    msg_counts(o_.unit, N, NZ_);
    IERR_ = kSpRowCount;
    return;
  }
  ORVK_SPOPT2_T P{};
  if (!caller_layout(P)) return;
  forget_kept(key_, spende_);  // the work space changes from here on
  const ORVK_SPOPT2_T& C = ORVK_SPOPT2;

  // Triplets to rows at the caller's places.
  IWORD irp = C.IRP, ici = C.ICI;
  if (o_.inpfrm == 1) {
    irp = Z() + 1;
    const IWORD bad = SPRSRT(N, NZ_, iv(C.IVECT, NZ_), iv(C.JVECT, NZ_), iv(irp, N + 1), rv(C.IA, NZ_));
    if (bad != 0) {
      if (o_.unit > 0) {
        const IWORD r = iv(C.IVECT, NZ_)(bad);
        sp_message(o_.unit,
                   SpLine().t("ROW INDEX ").i(r).t(" OUTSIDE 1 TO ").i(N).t(" IN ENTRY ").i(bad).tag("CONTRL"),
                   terminated());
      }
      IERR_ = kSpColLow;
      return;
    }
    ici = C.JVECT;
  }
  // Row pointers closed.
  iv(irp, N + 1)(N + 1) = NZ_ + 1;

  // The live arrays to the partition.
  {
    Move mv[4];
    int n = 0;
    mv[n++] = {irp, P.IRP, N + 1};
    if (o_.iornin == 1) mv[n++] = {C.IORN, P.IORN, N};
    mv[n++] = {ici, P.ICI, NZ_};
    mv[n++] = {C.IA, P.IA, NZ_};
    if (!move_all(ws_, mv, n)) {
      msg_too_small(o_.unit, spende_);
      IERR_ = kCtlNoPart;
      return;
    }
    P.JVECT = P.ICI;
    P_ = P;
    nzpart_ = NZ_;
    commit(P_);
  }
  if (N == 0) {
    ORVK_SPOPT3.LASTNZ = NZ_;
    return;
  }
  // Data checks, then the ordering.
  if (!data_checks()) return;
  if (!order()) return;
  factor_and_finish();
}

// Scaling, equilibration, the method and the common end, shared by the full
// and the reuse path.
void Driver::factor_and_finish() {
  if (o_.rows_kept() || (o_.restore() && o_.scale())) save();
  if (o_.scale()) scale();
  const IWORD before = IERR_;
  // A refactor starts at the tolerances the kept ordering's solution was
  // accepted at where they are above the caller's: the elimination at the
  // caller's failed the check on the values before, and a Newton sequence's
  // next values are like them.  The caller's words come back as set.
  const ORVK_SPOPT1_T caller = ORVK_SPOPT1;
  auto start_at = [](double& w, double kept) {
    const bool raise = w > 0.0 && w <= 1.0 && kept > w && kept <= 1.0;
    if (raise) w = kept;
    return raise;
  };
  const bool raised1 = start_at(ORVK_SPOPT1.PIVTL1, start1_);
  const bool raised2 = start_at(ORVK_SPOPT1.PIVTL2, start2_);
  factor();
  if (IERR_ >= 0 || IERR_ == kSpGrowthStopped) make_accurate(before);
  if (raised1) ORVK_SPOPT1.PIVTL1 = caller.PIVTL1;
  if (raised2) ORVK_SPOPT1.PIVTL2 = caller.PIVTL2;
  const bool failed = IERR_ < 0;
  ORVK_SPOPT3.LASTNZ = NZ_;
  if (o_.restore()) restore();
  // What the next call may rely on.
  const bool rows_gone = o_.rows_kept() && !o_.restore();  // IRP/ICI/IA hold factors or rubbish
  bool ordering_kept = ordered_;
  if (o_.method == 1 && !o_.restore()) ordering_kept = false;  // IORN cleared by method 1
  if (failed && !o_.restore()) ordering_kept = false;
  IWORD factors = 0;
  if (!failed && o_.method == 2 && !o_.restore()) factors = 2;
  if (!failed && o_.method == 5) factors = 5;
  remember(ordering_kept, factors);
  common_end(!rows_gone);
}

// ---- accuracy of the solution ------------------------------------------------------------

using splu_k::kBerrLimit;
using splu_k::kRefineSteps;

// The caller's system and the solution as the check reads them.
struct Driver::System {
  SpMatrixView A;
  RV b;
  const RV* b_rs;  // b is B scaled: read as B/ROWSC
  RV X;
  const RV* x_cs;  // X holds the solution of the scaled system: x = X*COLSC
  IWORD N, nrhs;
  // False when the kept copies do not lie in the work space (a caller who
  // overwrote the positions between the calls): nothing to measure with.
  bool readable = true;
  // ||A||_inf of the call, measured by the first pass that needs it and
  // read by every later one (the matrix does not change within a call).
  double* anorm = nullptr;
  double berr(IWORD col, RV* R = nullptr) const {
    if (!readable) return std::numeric_limits<double>::infinity();
    SpMatrixView a = A;
    a.anorm = *anorm;
    double measured = -1.0;
    const double e = sp_backward_error(a, b, b_rs, X, x_cs, col * N, R, &measured);
    if (!(*anorm >= 0.0) && measured >= 0.0) *anorm = measured;
    return e;
  }
  // X, as the caller gets it, is finite (else the common end refuses it).
  bool x_finite() const {
    for (IWORD k = 1; k <= nrhs * N; ++k) {
      const double v = x_cs ? X(k) * (*x_cs)((k - 1) % N + 1) : X(k);
      if (!std::isfinite(v)) return false;
    }
    return true;
  }
};

// After the method, before the restore and the unscaling: the matrix of
// methods 1 and 2 from their copies (the factors overwrote it), of the
// others in place (their methods leave it), through the copy of the
// values or the scale factors where it was scaled; b from its copy or in
// place; X still in the variables of the scaled system.
Driver::System Driver::factored_system() {
  const IWORD N = N_;
  const Partition W = part();
  const bool rows = o_.rows_kept() || o_.method == 3;  // the layout of methods 1 and 2
  const bool copies = rows || (o_.restore() && o_.scale());
  if (o_.scale()) {
    rs_ = W.row_scale();
    cs_ = W.col_scale();
  }
  System s{{N, W.rows(), W.cols(), W.vals()}, W.rhs(), nullptr, W.sol(), nullptr, N,
           o_.nrhs >= 2 ? 2 : 1};
  s.anorm = &anorm_;
  s.readable = W.holds_copies(rows, copies, NZ_);
  if (!s.readable) return s;
  if (rows)
    s.A = {N, W.rows_copy(), W.cols_copy(NZ_), W.vals_copy(NZ_)};
  else if (copies)
    s.A.vals = W.vals_copy(NZ_);
  else if (o_.scale())
    s.A.rs = &rs_, s.A.cs = &cs_;
  if (copies)
    s.b = W.rhs_copy();
  else if (o_.scale())
    s.b_rs = &rs_;
  if (o_.scale()) s.x_cs = &cs_;
  return s;
}

// After a re-solve: the matrix as the factoring call left it beside its
// factors, b from the copy B0, X unscaled by the replay unless the matrix
// is read scaled in place.
Driver::System Driver::resolved_system(RV b) {
  System s = factored_system();
  s.b = b;
  s.b_rs = nullptr;
  if (!scaled_in_place()) s.x_cs = nullptr;
  return s;
}

// The backward error of each solution of S into E (one per right-hand
// side); the largest.  For the methods that keep factors the residual of
// the last right-hand side is left in the refinement's residual (scratch
// no later call reads), so that a refinement starts from this pass.
double Driver::check(const System& s, double* E) {
  const bool kept = o_.method == 2 || o_.method == 3 || o_.method == 5 || o_.method == 6;
  RV R = kept ? part().refine_residual() : RV();
  double worst = 0.0;
  for (IWORD col = 0; col < s.nrhs; ++col) {
    E[col] = s.berr(col, kept && col == s.nrhs - 1 ? &R : nullptr);
    if (!(E[col] <= worst)) worst = E[col];
  }
  return worst;
}

// Iterative refinement of each solution of S above the limit with the
// kept factors of method 2 or 5: the residual into R, the correction
// solved with the factors into D (in the variables X is in), X := X + D;
// a step that does not lower the backward error is taken back and ends
// the refinement.  E holds each solution's backward error as the check
// left it (the last one's residual in R) and receives the new ones.
// Returns the largest backward error left.  D is the partition's
// correction of the method (methods 2, 3, 5) or B (method 6, whose
// right-hand sides the re-solve has copied).
double Driver::refine(const System& s, double* E) {
  const IWORD N = N_;
  const Partition W = part();
  const bool lu = o_.method == 2 || o_.method == 3;
  RV R = W.refine_residual();
  const RV D = lu ? W.lu_correction() : o_.method == 5 ? W.seg_correction() : W.rhs().sub(1, N);
  double worst = 0.0;
  // The last solution first: its residual is still in R.
  for (IWORD col = s.nrhs - 1; col >= 0; --col) {
    const IWORD off = col * N;
    double e = E[col];
    if (!(e <= kBerrLimit) && col != s.nrhs - 1) e = s.berr(col, &R);
    for (int step = 0; step < kRefineSteps && !(e <= kBerrLimit) && std::isfinite(e);
         ++step) {
      ReplayFuse fuse;
      // The step maps are permutations: the method that made the factors
      // checked its orders, a re-solve checked the kept maps.
      fuse.maps_checked = true;
      fuse.RS = o_.scale() ? &rs_ : nullptr;
      fuse.CS = o_.scale() && s.x_cs == nullptr ? &cs_ : nullptr;
      fuse.b_scratch = true;
      IWORD code = 0;
      ++sp_accuracy_counts().refine_steps;
      if (lu)
        lu_replay(N, 0, R, 1, D, kept_lu_factors(W), code, &fuse);
      else
        cbs_replay(N, 0, R, 1, D, kept_cbs_factors(W), code, &fuse);
      if (code < 0) break;
      for (IWORD j = 1; j <= N; ++j) s.X(off + j) += D(j);
      const double next = s.berr(col, &R);
      if (!(next < e)) {
        for (IWORD j = 1; j <= N; ++j) s.X(off + j) -= D(j);
        break;
      }
      e = next;
    }
    E[col] = e;
    if (!(e <= worst)) worst = e;
  }
  return worst;
}

// A room code of the methods: the factors or their fill did not fit.
bool room_code(IWORD code) { return code == kSpNoRoom || code == kSpNoRoomL; }

// One elimination of the accuracy ladder as it ran: the method's own (at
// the call's tolerances, T = 0) or one redone at the raised tolerance T.
struct Driver::Rung {
  double t = 0.0;
  double first = std::numeric_limits<double>::infinity();  // of its first solution (+Inf: none)
  double berr = std::numeric_limits<double>::infinity();   // after refinement (FIRST where none)
  bool stopped = false;  // stopped for its growth: no solution
  bool room = false;     // ran out of room (-9 or -10)
  bool whole = false;    // a stopped elimination run again without the stop
};

// The eliminations of one call in the order they ran; the last one's
// factors and solution are those in the work space.
struct Driver::Ladder {
  static constexpr int kMost = 2 + static_cast<int>(std::size(splu_k::kRaisedPivotTolerances));
  Rung rung[kMost];
  int n = 0;
  void add(const Rung& r) { rung[n++] = r; }
  const Rung& last() const { return rung[n - 1]; }
};

// What make_accurate keeps of the ladder: rung RUNG, run again where
// REMAKE (the factors in the work space are another elimination's).
struct Driver::Choice {
  enum Kind {
    kAccepted,  // the last elimination: it passes as it stands
    kRefined,   // the lowest that passed after refinement
    kRoom,      // one out of room: its code and messages end the call
    kBest,      // none passed: the best, returned with kSpInaccurate
  } kind;
  int rung;
  bool remake;
};

// One elimination redone at tolerance T (T <= 0: the caller's tolerances
// TOL) from the system as it stood before the method, its solution
// checked and, when the factors are kept, refined.
Driver::Rung Driver::redo(IWORD before, const ORVK_SPOPT1_T& tol, double t) {
  Rung r;
  r.t = t;
  if (o_.rows_kept()) {  // the method overwrote matrix, order and B: the copies back
    restore();
    if (o_.scale()) scale();
  }
  IERR_ = before;
  ORVK_SPOPT1.PIVTL1 = t > 0.0 ? std::fmax(tol.PIVTL1, t) : tol.PIVTL1;
  ORVK_SPOPT1.PIVTL2 = t > 0.0 ? std::fmax(tol.PIVTL2, t) : tol.PIVTL2;
  rec_.in = false;
  factor();
  r.stopped = IERR_ == kSpGrowthStopped;
  if (r.stopped) IERR_ = before;
  r.room = room_code(IERR_);
  if (IERR_ < 0 || r.stopped) return r;
  const System s = factored_system();
  double E[2];
  r.first = r.berr = check(s, E);
  if (!(r.first <= kBerrLimit) && (o_.method == 2 || o_.method == 5)) r.berr = refine(s, E);
  return r;
}

// The method's own elimination as the ladder's first rung: its solution
// checked and, with kept factors, refined where it fails.  False when it
// left no solution (values that are not finite: the common end refuses it).
bool Driver::own_rung(IWORD before, Rung& r) {
  const System s = factored_system();
  double E[2];
  r.stopped = IERR_ == kSpGrowthStopped;
  if (r.stopped) IERR_ = before;
  r.first = r.stopped ? std::numeric_limits<double>::infinity() : check(s, E);
  sp_accuracy_counts().first_berr = r.first;
  if (!r.stopped && !std::isfinite(r.first) && !s.x_finite()) return false;
  r.berr = r.first;
  if (!r.stopped && !(r.first <= kBerrLimit) && (o_.method == 2 || o_.method == 5))
    r.berr = refine(s, E);
  return true;
}

// An elimination whose solution is kept as it stands: its first solution
// passes, or, for factors no re-solve will use, its refined one.  Kept
// factors serve every later re-solve, and factors that pass only after
// refinement would make each of them refine too.
bool Driver::accepted(const Rung& r) const {
  return r.first <= kBerrLimit || (r.berr <= kBerrLimit && !keeps_factors());
}

// Whether the elimination redone at the raised tolerance T (both
// tolerances raised to it from TOL, the call's) may take other pivots than
// the last one run.  One whose every pivot cleared T would take the same
// pivots: the same solution, failing the same check (or needing the same
// refinement), neither better than the best nor of another room.  Method
// 7 has run its own ladder up to rank_top_.  The highest rung is never
// probed, so the last rung run stays the same.
bool Driver::rung_may_differ(double t, const ORVK_SPOPT1_T& tol) const {
  if (!(t > std::fmax(tol.PIVTL1, tol.PIVTL2))) return false;
  if (o_.method == 7 && !(t > rank_top_)) return false;
  return !(probe_.clears(t) && tol.PIVTL1 <= t && tol.PIVTL2 <= t);
}

// The raised tolerances in turn, until an elimination is accepted.
void Driver::climb(IWORD before, const ORVK_SPOPT1_T& tol, Ladder& lad) {
  for (double t : splu_k::kRaisedPivotTolerances) {
    if (accepted(lad.last())) return;
    if (rung_may_differ(t, tol)) lad.add(redo(before, tol, t));
  }
}

// Where nothing passed, not even refined, the lowest elimination of kept
// factors stopped for its growth is run whole: refined, it may still pass.
void Driver::run_stopped_whole(IWORD before, const ORVK_SPOPT1_T& tol, Ladder& lad) {
  if (!keeps_factors() || accepted(lad.last())) return;
  const Rung* stopped = nullptr;
  for (int i = lad.n - 1; i >= 0; --i) {
    if (lad.rung[i].berr <= kBerrLimit) return;
    if (lad.rung[i].stopped) stopped = &lad.rung[i];
  }
  if (stopped == nullptr) return;
  growth_stop_ = false;
  Rung r = redo(before, tol, stopped->t);
  r.whole = true;
  lad.add(r);
}

// What to keep of the ladder: the elimination accepted; else the lowest
// that passed after refinement; else one that ran out of room, since more
// room may give an accurate solution, which the caller must hear (the one
// run whole, which more room lets end, else the lowest); else the best
// solution.  The last one run stands as it is; any other is made again,
// and so is a best whose error is not finite (run whole, it may pass).
Driver::Choice Driver::choose(const Ladder& lad) const {
  const int last = lad.n - 1;
  if (accepted(lad.last())) return {Choice::kAccepted, last, false};
  for (int i = 0; i <= last; ++i)
    if (lad.rung[i].berr <= kBerrLimit) return {Choice::kRefined, i, i != last};
  int room = -1;
  for (int i = 0; i <= last; ++i)
    if (lad.rung[i].room && (room < 0 || lad.rung[i].whole)) room = i;
  if (room >= 0) return {Choice::kRoom, room, true};
  int best = 0;
  for (int i = 1; i <= last; ++i)
    if (lad.rung[i].berr < lad.rung[best].berr) best = i;
  return {Choice::kBest, best, best != last || !std::isfinite(lad.rung[best].berr)};
}

// Checks the solution of the method (IERR >= 0 on entry, or the method
// stopped for its growth; BEFORE the code the method started from).  One
// residual per right-hand side when it passes, nothing written but
// scratch.  Otherwise it is refined with kept factors (methods 2 and 5),
// and the elimination is redone at the raised tolerances until one is
// accepted; what is kept of those eliminations is made again where a
// later one took its place.  Where none passes, the best solution comes
// back with kSpInaccurate, unless one ran out of room: the call then ends
// with that elimination's room code and messages, as a first elimination
// that ran out of room would.  The redone eliminations are silent.
void Driver::make_accurate(IWORD before) {
  Rung own;
  if (!own_rung(before, own)) return;
  Ladder lad;
  lad.add(own);
  const ORVK_SPOPT1_T tol = ORVK_SPOPT1;  // as the method left them (repaired)
  const IWORD unit = o_.unit;
  o_.unit = 0;  // the redone eliminations are silent
  climb(before, tol, lad);
  run_stopped_whole(before, tol, lad);
  const Choice c = choose(lad);
  double e = lad.last().berr;  // the solution in hand
  bool passed = c.kind == Choice::kAccepted || c.kind == Choice::kRefined;
  if (c.remake && c.kind == Choice::kRoom) {
    // Made again with the messages on: the method's own lines and the
    // stage line, as the first elimination gives them; its code ends the call.
    o_.unit = unit;
    redo(before, tol, lad.rung[c.rung].t);
  } else if (c.remake) {
    // The best is run whole where it was stopped for its growth: refined,
    // it may pass after all.
    if (c.kind == Choice::kBest) growth_stop_ = false;
    e = redo(before, tol, lad.rung[c.rung].t).berr;
    passed = e <= kBerrLimit;
  }
  ORVK_SPOPT1.PIVTL1 = tol.PIVTL1;
  ORVK_SPOPT1.PIVTL2 = tol.PIVTL2;
  o_.unit = unit;
  if (IERR_ < 0) return;
  settle_factored(e);
  if (!passed) report_inaccurate(e);
}

// The accuracy E of the solution and the tolerances of the elimination
// that made its factors (the last one run, or the kept factors').
void Driver::settle_factored(double e) {
  ORVK_SPOPT5.BERR = e;
  ORVK_SPOPT5.PIVTL1 = used1_;
  ORVK_SPOPT5.PIVTL2 = used2_;
}

// A re-solve's solution checked, refined with the kept factors when it
// fails (B0: the copy of the right-hand sides); no elimination to redo.
void Driver::settle_resolve(RV b) {
  const System s = resolved_system(b);
  double E[2];
  double e = check(s, E);
  sp_accuracy_counts().first_berr = e;
  if (!std::isfinite(e) && !s.x_finite()) return;  // no solution: the common end refuses it
  if (!(e <= kBerrLimit)) e = refine(s, E);
  settle_factored(e);
  if (!(e <= kBerrLimit)) report_inaccurate(e);
}

void Driver::report_inaccurate(double e) {
  IERR_ = kSpInaccurate;
  if (o_.unit > 0)
    sp_message(o_.unit,
               SpLine().t("BACKWARD ERROR OF THE SOLUTION").e(e).t(" ABOVE").e(kBerrLimit)
                   .tag("CONTRL"),
               SpLine().t("NO REFINEMENT OR RAISED PIVOT TOLERANCE REACHED IT"),
               SpLine().t("THE BEST SOLUTION FOUND IS RETURNED, IERR =").i(kSpInaccurate));
}

// Copies the caller's system into the copies behind the factors (SAVE),
// or back from them: the matrix, row order and column map of methods 1
// and 2, or the values alone when the restore keeps a scaled system; and B.
void Driver::keep_system(bool save) {
  const IWORD N = N_, NZ = NZ_;
  const IWORD nb = o_.nrhs >= 2 ? 2 * N : N;
  const Partition W = part();
  auto both = [save](auto live, auto copy, IWORD len) {
    if (save)
      copy_words(live, copy, len);
    else
      copy_words(copy, live, len);
  };
  if (!o_.rows_kept() && !o_.scale()) return;
  both(W.vals(), W.vals_copy(NZ), NZ);
  if (o_.rows_kept()) {
    both(W.cols(), W.cols_copy(NZ), NZ);
    both(W.rows(), W.rows_copy(), N + 1);
    both(W.row_order(), W.row_order_copy(), N + 1);
    both(W.col_steps(), W.col_steps_copy(), N + 1);
  }
  both(W.rhs(), W.rhs_copy(), nb);
}

// Equilibration D_r A D_c, applied to the entries and to B.
void Driver::scale() {
  const IWORD N = N_;
  const Partition W = part();
  IV IRP = W.rows(), ICI = W.cols();
  RV IA = W.vals(), RS = W.row_scale(), CS = W.col_scale(), B = W.rhs();
  EQUILR(N, N, NZ_, IRP, ICI, IA, 5, RS, CS, W.scale_work_rows(), W.scale_work_cols());
  // The scaling runs over unchecked runs of the arrays, their bounds checked
  // here once.  A column index outside 1..N (new entries on a reused
  // ordering) leaves its entry as it is; the method refuses it.
  const WSpan<IWORD> irp = span(IRP, 1, N + 1);
  const IWORD last = irp[N + 1] - 1;
  const WSpan<IWORD> ici = span(ICI, 1, last);
  const WSpan<double> a = span(IA, 1, last);
  const WSpan<double> rs = span(RS, 1, N);
  const WSpan<double> cs = span(CS, 1, N);
  // ||A||_inf of the caller's matrix on the way, for the accuracy check.
  double an = 0.0;
  IWORD lo = irp[1];
  for (IWORD i = 1; i <= N; ++i) {
    const double r = rs[i];
    B(i) *= r;
    if (o_.nrhs >= 2) B(N + i) *= r;
    const IWORD hi = irp[i + 1];
    double as = 0.0;
    for (IWORD k = lo; k < hi; ++k) {
      const IWORD c = ici[k];
      as += std::fabs(a[k]);
      if (c >= 1 && c <= N) a.set(k, r * a[k] * cs[c]);
    }
    an = as > an ? as : an;
    lo = hi;
  }
  anorm_ = std::isnan(an) ? std::numeric_limits<double>::infinity() : an;
}

// The least work-space length whose partition (for this order, entry count
// and options) gives ICI/IA room for MAXA entries: the partition's MAXA
// grows with SPENDE, so a doubling and then a bisection find it.
IWORD Driver::least_spende(IWORD maxa) const {
  const auto fits = [&](IWORD s) {
    ORVK_SPOPT2_T P = P_;
    return partition(N_, nzpart_, s, o_, P) && P.MAXA >= maxa;
  };
  IWORD lo = laid_, hi = laid_;  // fits(lo) is false
  while (!fits(hi)) {
    if (hi > std::numeric_limits<IWORD>::max() / 2) return hi;
    lo = hi;
    hi *= 2;
  }
  while (hi - lo > 1) {
    const IWORD mid = lo + (hi - lo) / 2;
    (fits(mid) ? hi : lo) = mid;
  }
  return hi;
}

// The method.
void Driver::factor() {
  const IWORD N = N_, MAXA = P_.MAXA;
  sp_room_short() = {};
  // The stage line of a failed method, after a room failure (-10, or -9
  // where the method knows the room the L factor lacked) preceded by how
  // far the elimination got and the least SPENDE that implies.
  const auto stage_failed = [&](std::string_view who) {
    const SpRoomShort r = sp_room_short();
    if (o_.unit > 0 && (IERR_ == kSpNoRoom || IERR_ == kSpNoRoomL) && r.step > 0)
      sp_message(o_.unit,
                 SpLine().t("ROW ").i(r.step).t(" OF ").i(N).t(" REACHED: SPENDE SHOULD BE AT LEAST ")
                     .i(least_spende(MAXA + r.lack), splu_k::kSpendeWidth),
                 SpLine().t("PROGRAM EXECUTION TERMINATED").tag(who));
    else
      sp_stage_failed(o_.unit, who);
  };
  probe_ = {};  // an elimination that does not run clears nothing
  double& S1 = ORVK_SPOPT1.PIVTL1;
  double& S2 = ORVK_SPOPT1.PIVTL2;
  const Partition W = part();
  IV IRP = W.rows(), ICI = W.cols(), IORN = W.row_order();
  RV IA = W.vals(), B = W.rhs(), X = W.sol();
  // The methods test only the candidates of a pivot step: a value that is
  // not finite (given, or made so by the scaling) in a column of an earlier
  // block or of an eliminated step goes into the solution unnoticed.  Such
  // a matrix has no usable factorisation.
  for (IWORD k = 1; k <= NZ_; ++k) {
    if (std::isfinite(IA(k))) continue;
    if (o_.unit > 0) {
      IWORD i = 1;
      while (i < N && IRP(i + 1) <= k) ++i;
      sp_message(o_.unit,
                 SpLine().t("VALUE IN ROW ").i(i).t(" AND COLUMN ").i(ICI(k)).t(" IS NOT FINITE")
                     .tag("CONTRL"),
                 terminated());
    }
    IERR_ = kSpNumSing;
    return;
  }
  if (o_.method != 7) ++sp_accuracy_counts().eliminations;
  // The probe of the rungs an elimination at lower tolerances may make
  // pointless (method 7 redoes its own elimination: never).
  static_assert(SpPivotProbe::kTols + 1 == std::size(splu_k::kRaisedPivotTolerances) &&
                splu_k::kRaisedPivotTolerances[SpPivotProbe::kTols - 1] < splu_k::kPivotTolMost);
  sp_pivot_probe().arm(splu_k::kRaisedPivotTolerances, o_.method != 7);
  // Method 1 has no refinement to mend growth, and kept factors (methods
  // 2 and 5) are only those whose first solution passes as it stands where
  // a higher rung may give them: an elimination with a higher rung of the
  // ladder above it stops once its growth shows that its first solution
  // would not pass.  (Method 4 runs whole: see kGrowthStop.)
  const bool stop = growth_stop_ && (o_.method == 1 || keeps_factors()) &&
                    std::fmax(S1, S2) < splu_k::kRaisedPivotTolerances[2];
  const double growth = stop ? splu_k::kGrowthStop : 0.0;
  switch (o_.method) {
    case 2: {
      // The U rows of finished blocks are saved behind the copies: the
      // partition's u_save as the real half, the free row-number and
      // ordering scratch (entry_rows) as the integer half, and the block
      // counts in block_counts (scratch of methods 4 and 5 only), so
      // that fill beyond NZ entries still fits.
      const IWORD LOWMAX = MAXA / 2;
      LU2SOL(N, MAXA, S1, S2, o_.unit, IRP, ICI, IA, B, o_.nrhs, X, IORN, W.col_steps(),
             W.l_ptr(), W.l_cols(), W.l_vals(), LOWMAX, W.lu_order_work(), W.row_flags(),
             W.col_flags(), ORVK_SPOPT2, W.u_save(), W.entry_rows(), W.block_counts(),
             W.step_col_work(), IERR_, &rec_, growth);
      if (IERR_ < 0 && IERR_ != kSpGrowthStopped) stage_failed("LU2SOL");
      break;
    }
    case 4:
      ORVK_SPOPT2.CBSROW = N;
      CBS(N, o_.unit, S2, S1, ORVK_SPOPT2.CBSROW, NZ_, MAXA, IRP, ICI, IA, B, o_.nrhs, X, IORN,
          W.step_cols(), W.seg_work(), W.seg_scratch1(), W.seg_scratch2(), IERR_);
      if (IERR_ < 0) stage_failed("CBS");
      break;
    case 5: {
      const IWORD LOWMAX = MAXA / 2;
      CBS2(N, o_.unit, S2, S1, ORVK_SPOPT2.CBSROW, NZ_, MAXA, IRP, ICI, IA, B, o_.nrhs, X, IORN,
           W.step_cols(), W.seg_col_steps(), W.seg_kept_work(), W.l_ptr(), W.l_cols(), W.l_vals(),
           LOWMAX, W.ce_ptr(), W.ce_rows(), W.ce_vals(), W.seg_scratch1(), W.seg_scratch2(),
           IERR_, growth);
      if (IERR_ < 0 && IERR_ != kSpGrowthStopped) stage_failed("CBS2");
      break;
    }
    case 7:
      RANKI(N, S2, MAXA, o_.unit, IRP, ICI, IA, B, o_.nrhs, X, W.rank_work(), IORN,
            W.rank_marks(), W.rank_pivots(), W.rank_order(), ORVK_SPOPT2.RNKOPT, IERR_,
            &rank_top_, W.rank_peaks());
      if (IERR_ < 0) stage_failed("RANKI");
      break;
    default:
      LU1SOL(N, MAXA, S1, S2, o_.unit, IRP, ICI, IA, B, o_.nrhs, X, IORN, W.col_steps(),
             W.row_flags(), W.col_flags(), ORVK_SPOPT2, W.step_col_work(), IERR_, growth);
      if (IERR_ < 0 && IERR_ != kSpGrowthStopped) stage_failed("LU1SOL");
      break;
  }
  if (IERR_ == kSpGrowthStopped) ++sp_accuracy_counts().growth_stops;
  if (IERR_ < 0) sp_pivot_probe().miss();
  probe_ = sp_pivot_probe();
  used1_ = S1;
  used2_ = S2;
}

void Driver::remember(bool ordering_kept, IWORD factors) {
  Kept& s = take_kept(key_, spende_);
  s.spende = laid_;
  s.n = N_;
  s.nzpart = nzpart_;
  s.method = o_.method;
  s.sclopt = o_.sclopt;
  s.rstopt = o_.rstopt;
  s.nrhsmx = o_.nrhsmx;
  snapshot(s.pos);
  s.ordering = ordering_kept;
  s.factors = factors;
  s.tol1 = used1_;
  s.tol2 = used2_;
  s.anorm = anorm_;
  s.lurec = o_.method == 2 && ordering_kept && rec_.out;
  s.lurec_lo = rec_.out_lo;
  s.lurec_sum = rec_.out_sum;
}

// Row numbers rebuilt from the row pointers (when IRP holds them), the
// solution unscaled (UNSCALE false: the replay has done it already), and a
// solution that is not finite refused.
void Driver::common_end(bool rebuild, bool unscale) {
  const IWORD N = N_;
  if (N < 1) return;
  const Partition W = part();
  const IWORD room = W.entry_room();
  if (rebuild && room >= 0 && ws_.holds(P_.IVECT, room) && rows_sound(N, W.rows(), room)) {
    // Mostly the row numbers are still there (a re-solve, a refactor from
    // rows in order): a word is written only where it differs.
    const WSpan<IWORD> irp = span(W.rows(), 1, N + 1);
    const WSpan<IWORD> ivect = span(W.entry_rows(), 1, room);
    // First one flat pass: every entry holds its row number exactly when
    // each row that has entries starts and ends with its number and
    // neighbouring entries differ only where a row starts (the end of one
    // row and the start of the next then always differ).
    // The flat pass goes first: it reads the words in order, and the rows'
    // ends then find them in the cache.
    const IWORD nz = irp[N + 1] - 1;
    const IWORD changes = count_changes(ivect, nz);
    IWORD starts = 0;
    bool heads = true;
    for (IWORD i = 1; i <= N; ++i) {
      const IWORD lo = irp[i], hi = irp[i + 1];
      if (hi == lo) continue;
      ++starts;
      heads = heads && ivect[lo] == i && ivect[hi - 1] == i;
    }
    if (!(heads && changes == starts - 1)) {
      // A row is read as one branch-free test and written only when some
      // word differs.
      IWORD lo = irp[1];
      for (IWORD i = 1; i <= N; ++i) {
        const IWORD hi = irp[i + 1];
        IWORD diff = 0;
        for (IWORD k = lo; k < hi; ++k) diff |= ivect[k] ^ i;
        if (diff != 0)
          for (IWORD k = lo; k < hi; ++k) ivect.set(k, i);
        lo = hi;
      }
    }
  }
  // A component that is not finite is no solution: the methods test only
  // their pivots, so a system whose solution lies past the largest double
  // (or a right-hand side that is not finite) leaves Inf or NaN in X.
  // Such a call fails as numerically singular; so does one whose column
  // factors carry a finite component of the equilibrated system past the
  // largest double.
  RV X = W.sol();
  const IWORD nx = o_.nrhs >= 2 ? 2 * N : N;
  bool finite = true;
  for (IWORD k = 1; k <= nx && finite; ++k) finite = std::isfinite(X(k));
  bool overflow = false;
  if (o_.scale() && unscale) {
    RV CS = W.col_scale();
    auto unscaled = [&](IWORD k, double c) {
      const double x = X(k);
      X(k) = x * c;
      overflow = overflow || (std::isfinite(x) && !std::isfinite(X(k)));
    };
    for (IWORD i = 1; i <= N; ++i) {
      unscaled(i, CS(i));
      if (o_.nrhs >= 2) unscaled(N + i, CS(i));
    }
  }
  if (IERR_ < 0 || (finite && !overflow)) return;
  if (o_.unit > 0)
    sp_message(o_.unit,
               SpLine().t(finite ? "THE UNSCALED SOLUTION IS NOT FINITE" : "THE SOLUTION IS NOT FINITE")
                   .tag("CONTRL"),
               terminated());
  IERR_ = kSpNumSing;
}

}  // namespace
}  // namespace orvika

// ORVK_CONTRL: sparse LU driver; arguments, codes, layout and work space in orvika/sparselu.h.
extern "C" ORVK_API void ORVK_CONTRL(IWORD* IW, double* RW, const IWORD* SPENDE, IWORD* N,
                                     IWORD* NZ, IWORD* IERR) {
  using namespace orvika;
  if (IERR == nullptr) return;
  ORVK_SPOPT4_T& r = ORVK_SPOPT4;
  if (r.NRHSMX < 1 || r.NRHSMX > 2 || r.NRHS < 1 || r.NRHS > r.NRHSMX) r.NRHSMX = r.NRHS = 1;
  const IWORD unit = ORVK_SPOPT2.MSGUNIT;
  if (IW == nullptr || SPENDE == nullptr || N == nullptr || NZ == nullptr || *SPENDE < 1 ||
      (RW != nullptr && static_cast<void*>(RW) != static_cast<void*>(IW))) {
    if (unit > 0 && SPENDE != nullptr) msg_too_small(unit, *SPENDE);
    *IERR = kCtlNoPart;
    return;
  }
  if (const IWORD e = sp_check_i4fac(ORVK_SPOPT2.I4FAC, unit); e != 0) {
    *IERR = e;
    return;
  }
  Driver d(IW, *SPENDE, *N, *NZ, *IERR);
  d.run();
}
