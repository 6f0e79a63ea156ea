// Factor-and-solve methods 1 to 7 of the sparse LU package, with the kept
// factors of methods 2 and 5 and their re-solves (methods 3 and 6).
//
// Arrays are 1-based views (IV = IWORD words, RV = real words) into the
// driver's work space, or over plain arrays in tests; the Wk names are the
// sub-arrays of the partition (the table of its words is in sparselu.hpp).
// Every routine reports through IERR with the package's codes and writes
// its messages on MSGUNIT (only when MSGUNIT > 0, except the empty-row
// message of LU1P1, written whenever MSGUNIT != 0).
//
// Besides the codes of the data checks the methods use:
//   8    a numerically singular step was repaired (methods 1, 2);
//  -8    numerically singular (also a non-finite pivot candidate);
//  -9    LOWMAX too small for the kept factors (methods 2, 5);
//  -10   MAXA too small (also the block saves of method 2, the room that
//        method 4/5 needs at entry);
//  -11   kept factors that must not be used (methods 3, 6);
//  -12   the ordering does not fit the matrix: a row or column order that is
//        not a permutation, a column index outside 1..N, an entry outside
//        its diagonal block (methods 1, 2) or spikes that are not nested
//        (methods 4, 5) -- what a reused ordering meets when the pattern
//        changed but the entry count did not.
#pragma once

#include <cstdint>

#include "orvika/sparselu.h"
#include "sparselu/constants.hpp"
#include "sparselu/sparselu.hpp"
#include "frame/workspace.hpp"

namespace orvika {

inline constexpr IWORD kSpRepaired = ORVK_SP_REPAIRED;
inline constexpr IWORD kSpNumSing = ORVK_SP_NUM_SINGULAR;
inline constexpr IWORD kSpNoRoomL = ORVK_SP_LOWMAX_SHORT;
inline constexpr IWORD kSpFactorsBad = ORVK_SP_FACTORS_UNUSABLE;
inline constexpr IWORD kSpOrderBad = ORVK_SP_ORDERING_REFUSED;
// An elimination stopped for its element growth (internal to the package:
// the driver redoes it and never returns this code).
inline constexpr IWORD kSpGrowthStopped = -1001;

// ---- method 1: row-wise factor-and-solve ------------------------------------------

// Solves A x = b (NRHS = 1 or 2) by rows in the pivot order IORN/col_steps with
// threshold pivoting; keeps no factors.  PIVTL1/PIVTL2 are repaired in
// place.  STEPC is lu_step_words(N) words of scratch: the step-to-column
// map, then the bitmap of the work row's steps (the driver passes
// step_col_work, free during the factorisation).  On return X holds
// the solution by column number, B the solution in step order; IRP, ICI, IA
// and IORN are destroyed, col_steps is the column-to-step map of the
// factorisation.
// GROWTH > 0: the elimination stops with kSpGrowthStopped (no message)
// as soon as a reduced row's largest magnitude passes GROWTH times the
// matrix's largest, a growth whose solution the accuracy check would
// refuse; the driver then redoes it at a raised tolerance.
void LU1SOL(IWORD N, IWORD MAXA, double& PIVTL1, double& PIVTL2, IWORD MSGUNIT, IV IRP, IV ICI,
            RV IA, RV B, IWORD NRHS, RV X, IV IORN, IV col_steps, IV row_flags, IV col_flags,
            const ORVK_SPOPT2_T& SPOPT2, IV STEPC, IWORD& IERR, double GROWTH = 0.0);
// Checks that |IORN(1..N)| lies in 1..N (else -12 with WHO's message) and
// puts B (NRHS columns) into step order: B(j) := B(|IORN(j)|), X as scratch.
bool lu_rhs_to_steps(IWORD N, IWORD MSGUNIT, IV IORN, RV B, IWORD NRHS, RV X, std::string_view who,
                     IWORD& IERR);
// Re-solve guard of methods 3 and 6: true when every column-status flag
// col_flags(1..N) is 1.  Otherwise writes the refusal (its first line HEAD with
// the routine's TAG, then LEAD and the two lines on singularity), sets IERR
// to the kept-factors code and returns false.
bool kept_flags_ok(IWORD N, IWORD MSGUNIT, IV col_flags, std::string_view head,
                   std::string_view lead, std::string_view tag, IWORD& IERR);
// The refusal of kept factors that are not consistent: HEAD with TAG, then
// "THE KEPT FACTORS ARE NOT CONSISTENT"; sets IERR.
void kept_factors_bad(IWORD MSGUNIT, std::string_view head, std::string_view tag, IWORD& IERR);
// Phase 1 of methods 1 and 2: the rows, in pivot order, to the top end of
// ICI/IA (MAXA positions); IW is N integer words of scratch.
void LU1P1(IWORD N, IWORD MAXA, IWORD MSGUNIT, IV IRP, IV ICI, RV IA, IV IORN, IV IW, IWORD& IERR);
// Phase 2 of method 1: elimination, pivoting, right-hand sides and block
// back substitution (B already in step order).
void LU1P2(IWORD N, IWORD MAXA, double& PIVTL1, double& PIVTL2, IWORD MSGUNIT, IV IRP, IV ICI,
           RV IA, RV B, IWORD NRHS, RV X, IV IORN, IV col_steps, IV row_flags, IV col_flags,
           const ORVK_SPOPT2_T& SPOPT2, IV STEPC, IWORD& IERR, double GROWTH = 0.0);

// ---- methods 2 and 3: kept factors and re-solve ------------------------------------

// The record of method 2's row eliminations, kept for the next
// factorisation with the same layout: above the L rows, at the top of l_cols
// below position LOWMAX, the column map col_steps the elimination started from,
// then for each row its pivot column and the columns it met in the order
// the elimination met them.  A factorisation whose start map equals the
// recorded one, or the map that recorded factorisation ended with (the
// first refactor after pivot exchanges without the restore, recognised
// from the record's own pivot words), replays the rows with the recorded
// order instead of building it, as long as every pivot choice, every multiplier and every
// new upper-factor entry is as the record says (no choice of another
// pivot, no exact-zero multiplier, no exact-zero entry, no column of the
// row outside the record); at the first row where one is not, the plain
// elimination goes on from that row and records its rows afresh.  IN/IN_LO/
// IN_SUM describe a record left by the last call (its lowest position and
// a one-pass checksum of its words); OUT/OUT_LO/OUT_SUM receive those of the record left now
// (OUT false: none, because of an exact zero, a repair, a failure or no
// room beside the L rows).  REPLAYED counts the rows replayed.
struct LuRecord {
  bool in = false;
  IWORD in_lo = 0;
  std::uint64_t in_sum = 0;
  bool out = false;
  IWORD out_lo = 0;
  std::uint64_t out_sum = 0;
  IWORD replayed = 0;
};

// Method 1 keeping the factors: L rows in l_ptr/l_cols/l_vals (capacity LOWMAX),
// U rows in IRP/ICI/IA, the row order back in IORN (lu_order_work: N words scratch),
// col_steps the column-to-step map.  u_save/u_cols hold the U rows of the finished
// blocks (their view lengths are their room: -10 when the factor outgrows
// them) and block_counts (N) the block counts.  STEPC as for LU1SOL.
void LU2SOL(IWORD N, IWORD MAXA, double& PIVTL1, double& PIVTL2, IWORD MSGUNIT, IV IRP, IV ICI,
            RV IA, RV B, IWORD NRHS, RV X, IV IORN, IV col_steps, IV l_ptr, IV l_cols, RV l_vals,
            IWORD LOWMAX, IV lu_order_work, IV row_flags, IV col_flags, const ORVK_SPOPT2_T& SPOPT2,
            RV u_save, IV u_cols, IV block_counts, IV STEPC, IWORD& IERR, LuRecord* REC = nullptr,
            double GROWTH = 0.0);
// Phase 2 of method 2.  SAVECAP is the room of u_save/u_cols (the entry count).
void LU2P2(IWORD N, IWORD MAXA, double& PIVTL1, double& PIVTL2, IWORD MSGUNIT, IV IRP, IV ICI,
           RV IA, RV B, IWORD NRHS, RV X, IV IORN, IV col_steps, IV l_ptr, IV l_cols, RV l_vals,
           IWORD LOWMAX, IV row_flags, IV col_flags, const ORVK_SPOPT2_T& SPOPT2, RV u_save,
           IV u_cols, IV block_counts, IWORD SAVECAP, IV STEPC, IWORD& IERR,
           LuRecord* REC = nullptr, double GROWTH = 0.0);
// The elimination shared by LU1P2 and LU2P2; with KEEP it records the L
// rows and saves the U rows of each block (method 2).
struct LuKeep {
  IV l_ptr, l_cols;
  RV l_vals;
  IWORD LOWMAX;
  RV u_save;
  IV u_cols, block_counts;
  IWORD SAVECAP;
  LuRecord* REC = nullptr;  // the record of the eliminations (none: not kept)
};
void lu_rows(IWORD N, double& PIVTL1, double& PIVTL2, IWORD MSGUNIT, IV IRP, IV ICI, RV IA, RV B,
             IWORD NRHS, RV X, IV IORN, IV col_steps, IV row_flags, IV col_flags, IWORD CHKMODE,
             IV STEPC, LuKeep* KEEP, IWORD& IERR, double GROWTH = 0.0);
// What the driver's re-solve (method 3 or 6) has already done or will do
// around the replay, so that the replay does it within its own passes.
// MAPS_CHECKED: the step maps (|IORN| and col_steps, or IORN and seg_col_steps) are known
// to be permutations of 1..N.  RS: B is taken as scaled by RS (B(i)·RS(i),
// both right-hand sides) as it is read, and is scaled in place only where
// the replay stops with B otherwise unchanged.  CS: a successful replay
// leaves X(c)·CS(c) and sets SCALED_X.  B_SCRATCH (method 6): the caller
// overwrites B after a successful replay, so it may end as scratch.  B and
// X end with the values the separate passes would leave.
struct ReplayFuse {
  bool maps_checked = false;
  const RV* RS = nullptr;
  const RV* CS = nullptr;
  bool b_scratch = false;
  bool scaled_x = false;
};
// B (N words, with TWO the second right-hand side behind it) scaled in place
// by the RS of FUSE, if it has one: for the returns before a replay reads B.
inline void replay_scale_b(const ReplayFuse* FUSE, IWORD N, bool two, RV B) {
  if (!FUSE || !FUSE->RS) return;
  const RV& RS = *FUSE->RS;
  for (IWORD i = 1; i <= N; ++i) {
    B(i) *= RS(i);
    if (two) B(N + i) *= RS(i);
  }
}
// Method 3: solves with the factors of method 2.  B (input row numbering)
// and X both receive the solution by column number.
void LU1P3(IWORD N, IWORD MSGUNIT, RV B, IWORD NRHS, RV X, IV col_steps, IV IORN, IV l_ptr,
           IV l_cols, RV l_vals, IV IRP, IV ICI, RV IA, IV col_flags, IWORD& IERR);
// The factors method 2 keeps, as method 3 reads them.
struct LuFactors {
  IV col_steps;  // step of each column
  IV row_order;  // IORN: row of each step, negative at block ends
  IV l_ptr;      // L row pointers (N+1)
  IV l_cols;     // L column indices, the pivot column last in each row
  RV l_vals;     // L values, the pivot last
  IV rows;       // IRP: U row pointers (N+1)
  IV cols;       // ICI: U column indices
  RV vals;       // IA: U values
  IV col_flags;  // column status flags of the data checks
};
inline LuFactors kept_lu_factors(const Partition& W) {
  return {W.col_steps(), W.row_order(), W.l_ptr(), W.l_cols(), W.l_vals(),
          W.rows(),      W.cols(),      W.vals(),  W.col_flags()};
}
void lu_replay(IWORD N, IWORD MSGUNIT, RV B, IWORD NRHS, RV X, const LuFactors& F, IWORD& IERR,
               ReplayFuse* FUSE);

// ---- method 4: column-segment factor-and-solve ---------------------------------------

// Solves A x = b by the column-segment method in the order IORN/step_cols
// (nested spikes).  The tolerances come in the order PIVTL2, PIVTL1 and are
// not repaired.  seg_work needs 2N words (bases, then the copy of step_cols); seg_scratch1,
// seg_scratch2 N words each.  MAXA >= NZ + N.  B and the matrix are unchanged.
void CBS(IWORD N, IWORD MSGUNIT, double PIVTL2, double PIVTL1, IWORD CBSROW, IWORD NZ, IWORD MAXA,
         IV IRP, IV ICI, RV IA, RV B, IWORD NRHS, RV X, IV IORN, IV step_cols, IV seg_work,
         IV seg_scratch1, IV seg_scratch2, IWORD& IERR);
void CBSLU1(IWORD N, IWORD MSGUNIT, double PIVTL2, double PIVTL1, IWORD CBSROW, IWORD NZ,
            IWORD MAXA, IV IRP, IV ICI, RV IA, RV X, RV B, IWORD NRHS, IV IORN, IV step_cols,
            IV seg_work, IV seg_scratch1, IV seg_scratch2, IV step_cols_copy, IWORD& IERR);

// The column-segment elimination shared by CBSLU1 and CBSLU2; with KEEP it
// records the factors (method 5).  COPY receives the column-to-step map on
// return, step_cols its entry value.
struct CbsKeep {
  IV l_ptr, l_cols;
  RV l_vals;
  IWORD LOWMAX;
  IV ce_ptr, ce_rows;
  RV ce_vals;
};
void cbs_core(IWORD N, IWORD MSGUNIT, double PIVTL2, double PIVTL1, IWORD CBSROW, IWORD NZ,
              IWORD MAXA, IV IRP, IV ICI, RV IA, RV X, RV B, IWORD NRHS, IV IORN, IV step_cols,
              IV BASE, IV FIRST, IV LIST, IV COPY, CbsKeep* KEEP, IWORD& IERR,
              double GROWTH = 0.0);

// C(k) := C(k) - P(k)·F for k = 0..H-1 on the bytes of two runs of words that
// do not overlap, in vector registers where the processor has them; each
// word gets the product and difference of the plain loop.  Runs of at least
// kSpWideUpdate words pay for the call.
void sp_sub_scaled(unsigned char* c, const unsigned char* p, double f, IWORD h);
constexpr IWORD kSpWideUpdate = 32;

// ---- methods 5 and 6: column-segment factors kept and re-solve -------------------------

// Method 4 recording its elimination: L rows in l_ptr/l_cols/l_vals and column
// eliminations in ce_ptr/ce_rows/ce_vals (capacity LOWMAX each); seg_col_steps receives the
// column-to-step map.  Each group of the deferred back substitution is
// recorded after step N's own entries behind a head entry (ce_rows = -R, the
// group's step, ce_vals = its length), so that method 6 replays it exactly.
// Exact zeros of a column elimination are recorded as stretches of one sign
// (ce_rows = -(N + first row), ce_vals = the count, negative for -0.0): the space
// follows the nonzeros of the factors, and method 6 applies a stretch only
// where 0·y can change a value (y infinite or NaN, or a product -0).
void CBS2(IWORD N, IWORD MSGUNIT, double PIVTL2, double PIVTL1, IWORD CBSROW, IWORD NZ, IWORD MAXA,
          IV IRP, IV ICI, RV IA, RV B, IWORD NRHS, RV X, IV IORN, IV step_cols, IV seg_col_steps,
          IV seg_kept_work, IV l_ptr, IV l_cols, RV l_vals, IWORD LOWMAX, IV ce_ptr, IV ce_rows,
          RV ce_vals, IV seg_scratch1, IV seg_scratch2, IWORD& IERR, double GROWTH = 0.0);
void CBSLU2(IWORD N, IWORD MSGUNIT, double PIVTL2, double PIVTL1, IWORD CBSROW, IWORD NZ,
            IWORD MAXA, IV IRP, IV ICI, RV IA, RV X, RV B, IWORD NRHS, IV IORN, IV step_cols,
            IV seg_kept_work, IV seg_scratch1, IV seg_scratch2, IV seg_col_steps, IV l_ptr,
            IV l_cols, RV l_vals, IWORD LOWMAX, IV ce_ptr, IV ce_rows, RV ce_vals, IWORD& IERR,
            double GROWTH = 0.0);
// Method 6: replays the recording of method 5 on new right-hand sides (B in
// input row numbering, used as work); X receives the solution by column.
void CBSLU3(IWORD N, IWORD MSGUNIT, RV B, IWORD NRHS, RV X, IV seg_col_steps, IV IORN, IV l_ptr,
            IV l_cols, RV l_vals, IV ce_ptr, IV ce_rows, RV ce_vals, IV col_flags, IWORD& IERR);
// The factors method 5 keeps, as method 6 reads them.
struct CbsFactors {
  IV col_steps;  // step of each column
  IV row_order;  // IORN: row of each step
  IV l_ptr;      // L row pointers (N+1)
  IV l_cols;     // L column indices
  RV l_vals;     // L values, the reciprocal of the pivot last
  IV ce_ptr;     // column-elimination pointers (N+1)
  IV ce_rows;    // column-elimination rows, group heads and zero stretches
  RV ce_vals;    // column-elimination values
  IV col_flags;  // column status flags of the data checks
};
inline CbsFactors kept_cbs_factors(const Partition& W) {
  return {W.seg_col_steps(), W.row_order(), W.l_ptr(),  W.l_cols(),   W.l_vals(),
          W.ce_ptr(),        W.ce_rows(),   W.ce_vals(), W.col_flags()};
}
void cbs_replay(IWORD N, IWORD MSGUNIT, RV B, IWORD NRHS, RV X, const CbsFactors& F, IWORD& IERR,
                ReplayFuse* FUSE);

// ---- accuracy of a solution ----------------------------------------------------------

// The caller's matrix as the accuracy check reads it: rows ROWS(1..N+1) over
// COLS/VALS.  With RS and CS (the equilibration factors) VALS holds the
// scaled matrix D_r A D_c; the check then takes the solution of the scaled
// system (X_CS given) and forms each row's residual as (D_r b - D_r A D_c y)
// divided by RS(i), one multiply-add per entry.  ANORM, when not negative,
// is ||A||_inf of the caller's matrix, known from an earlier pass over the
// same values (the check then sums no magnitudes).
struct SpMatrixView {
  IWORD N;
  IV rows, cols;
  RV vals;
  const RV* rs = nullptr;
  const RV* cs = nullptr;
  double anorm = -1.0;
};
// The normwise backward error ||b - A x|| / (||A|| ||x|| + ||b||) (max
// norms) of x = X(OFF+1..OFF+N) for b = B(OFF+1..OFF+N): B read as B/RS
// when B_RS, X as X*CS when X_CS (the solution of the scaled system).  R,
// when given, receives the residual b - A x (N words).  +Inf when the
// solution or the residual is not finite, when ||A|| ||x|| + ||b|| is not
// finite in double precision and the ratio cannot be formed without
// overflow, or when the rows do not lie in the work space with columns
// 1..N (R then unwritten); 0 for b = 0, x = 0.  ANORM_OUT, when given,
// receives ||A||_inf (as used).  A scaled matrix (A.rs, A.cs) is read only
// with X_CS given.  Cost one pass of multiply-adds over the matrix, O(NZ).
double sp_backward_error(const SpMatrixView& A, RV B, const RV* B_RS, RV X, const RV* X_CS,
                         IWORD OFF, RV* R, double* ANORM_OUT = nullptr);

// Counts of the accuracy work of ORVK_CONTRL, for tests and benchmarks:
// passes of the backward-error measure, refinement steps, eliminations run
// (every factorisation of methods 1, 2, 4, 5, and every elimination of
// method 7, redone ones included), the backward error of the first
// solution of the last factoring or re-solving call, before any mending
// (+Inf where the first elimination was stopped for its growth), and
// eliminations stopped early for their growth.  Zero at load; a caller
// resets them.
struct SpAccuracyCounts {
  long berr_passes = 0;
  long refine_steps = 0;
  long eliminations = 0;
  long growth_stops = 0;
  double first_berr = 0.0;
};
SpAccuracyCounts& sp_accuracy_counts();

// What the pivots of the last elimination of methods 1, 2, 4 and 5 show
// about the raised tolerances the driver may redo it at: CLEAR(k) stays
// true while every pivot taken passes |pivot| > TOL(k) * m, the very test
// (same operands, same rounding) the pivot search makes at TOL(k), m the
// largest magnitude it measures the pivot against.  The searches use the
// tolerances only to filter candidates in a fixed order, so an elimination
// redone at a tolerance every pivot cleared (both tolerances raised to it
// from at most it) meets the same candidates passing, takes the same
// pivots and computes the same factors.  The driver arms it before each
// elimination; a search that falls back on the largest magnitude, a
// replayed record and a failed elimination clear every flag.
struct SpPivotProbe {
  static constexpr int kTols = 2;
  double tol[kTols] = {};
  bool clear[kTols] = {};
  void arm(const double* tols, bool on) {
    for (int k = 0; k < kTols; ++k) {
      tol[k] = tols[k];
      clear[k] = on;
    }
  }
  void see(double a, double m) {
    for (int k = 0; k < kTols; ++k) clear[k] = clear[k] && a > tol[k] * m;
  }
  void miss() {
    for (bool& c : clear) c = false;
  }
  // Whether the elimination cleared tolerance T (false for one not probed).
  bool clears(double t) const {
    for (int k = 0; k < kTols; ++k)
      if (tol[k] == t) return clear[k];
    return false;
  }
};
SpPivotProbe& sp_pivot_probe();

// ---- method 7: row-ordered elimination ---------------------------------------------------

// Solves A x = b (NRHS = 1 or 2) with the rows of IORN as pivot rows, the
// rows without a usable new column eliminated into fill rows stored in
// ICI/IA behind the matrix (up to MAXA).  W (N reals), CMARK, PIVPOS,
// SAVEORD (N words each) are scratch; IORN is restored.  TOL is PIVTL2.
// An elimination that ends with a fill row without a usable pivot (none,
// below 1e-30, or below 1e3*eps times the largest magnitude the row reached
// while it was reduced) or with a solution whose normwise backward error
// exceeds ORVK_SP_BERR_LIMIT is redone with the tolerances 0.1, 0.5 and 1 above TOL in
// turn, each demoting rows as INDIAG does whatever RNKOPT, until one
// passes.  When none passes and the first ended with a finite solution
// above the limit, that elimination is made again and its solution
// returned with the message of the residual, IERR untouched (the driver's
// accuracy check decides).  IERR (set only on failure): -10 MAXA too small
// (also for a redone elimination); -8 when every elimination failed
// otherwise, with the message of the first (X then holds what the last one
// left); -12 IRP, ICI or IORN unusable.  TOP, when given, receives the
// largest tolerance an elimination of the call ran at (0 when none ran),
// so that the driver's own redone eliminations start above it.  PEAK
// (N reals of scratch, when given) keeps per column the largest magnitude
// the work row reached, against which a fill row's pivot is judged for
// cancellation whatever the scaling of rows and columns; without it the
// pivot is judged against the whole row and against 1e-30.
void RANKI(IWORD N, double TOL, IWORD MAXA, IWORD MSGUNIT, IV IRP, IV ICI, RV A, RV B, IWORD NRHS,
           RV X, RV W, IV IORN, IV CMARK, IV PIVPOS, IV SAVEORD, IWORD RNKOPT, IWORD& IERR,
           double* TOP = nullptr, RV PEAK = RV());
// Demotes (IORN(i) := -r) the rows whose pivot is small against the row.
void INDIAG(IWORD N, double TOL, IV IRP, IV ICI, RV A, RV W, IV IORN, IV PIVPOS);

}  // namespace orvika
