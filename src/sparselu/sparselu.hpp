// Internal routines of the sparse LU package: the work-space partition, the
// input conversion and data checks, the orderings and the equilibration.
//
// Arrays are 1-based views (IV = IWORD words, RV = real words) into the
// driver's one work space, or over plain arrays in tests.  A view's length
// is its room: routines that insert entries (the repairs of the data checks,
// the artificial entries of the transversal) or fill a scratch array check
// the room first and fail with kSpNoRoom instead of writing past it, so the
// driver must hand ICI and IA with length MAXA and each scratch array with
// the words it really owns.
#pragma once

#include <algorithm>
#include <cstring>
#include <string_view>

#include "frame/format.hpp"
#include "frame/units.hpp"
#include "orvika/sparselu.h"
#include "frame/workspace.hpp"

namespace orvika {

// ---- codes -----------------------------------------------------------------

// Codes of the package (IERR) raised by the routines declared here, under
// short names for the public ones of orvika/sparselu.h.
inline constexpr IWORD kSpColLow = ORVK_SP_COL_LOW;
inline constexpr IWORD kSpRowCount = ORVK_SP_ROW_COUNT;
inline constexpr IWORD kSpColHigh = ORVK_SP_COL_HIGH;
inline constexpr IWORD kSpEmptyRow = ORVK_SP_EMPTY_ROW;
inline constexpr IWORD kSpEmptyCol = ORVK_SP_EMPTY_COL;
inline constexpr IWORD kSpRepeated = ORVK_SP_REPEATED;
inline constexpr IWORD kSpStructSing = ORVK_SP_STRUCT_SINGULAR;
inline constexpr IWORD kSpNoRoom = ORVK_SP_MAXA_SHORT;  // also a scratch array too short
// I4FAC other than 1: with 8-byte integers and reals a real word holds
// exactly one integer word, so the driver refuses any other ratio.
inline constexpr IWORD kSpBadI4fac = ORVK_SP_I4FAC_NOT_ONE;
inline constexpr IWORD kSpInaccurate = ORVK_SP_INACCURATE;

// ---- option block words ------------------------------------------------------

// The ORVK_SPOPT2_WORDS words of an ORVK_SPOPT2 block as a 1-based integer
// view (the const form is only read).
static_assert(sizeof(ORVK_SPOPT2_T) == ORVK_SPOPT2_WORDS * kWordBytes);
inline IV spopt2_words(ORVK_SPOPT2_T& b) {
  return IV(reinterpret_cast<unsigned char*>(&b), ORVK_SPOPT2_WORDS);
}
inline IV spopt2_words(const ORVK_SPOPT2_T& b) {
  return spopt2_words(const_cast<ORVK_SPOPT2_T&>(b));
}

// ---- messages ------------------------------------------------------------------

// One line of a message of the package: 6 blanks, then texts, integers
// right-justified in 6 columns (or W), and the routine's name in
// parentheses after two blanks (or N blanks).
class SpLine {
 public:
  SpLine() { r_.X(6); }
  SpLine& t(std::string_view s) { r_.A(s); return *this; }
  SpLine& i(IWORD v, int w = 6) { r_.I(v, w); return *this; }
  SpLine& e(double v, int w = 10, int d = 2) { r_.E(v, w, d); return *this; }
  SpLine& tag(std::string_view routine, int blanks = 2) {
    r_.X(blanks).A("(").A(routine).A(")");
    return *this;
  }
  const Rec& rec() const { return r_; }

 private:
  Rec r_;
};

// Writes a message on UNIT: an empty line, then each line.  The caller
// decides whether the message is due (unit > 0, or unit != 0).
template <class... L>
void sp_message(IWORD unit, const L&... lines) {
  write_empty(unit);
  (write_rec(unit, lines.rec()), ...);
}

// How far an elimination that ran out of room in ICI/IA (code -10) got:
// STEP, the step (row) it stopped at, and LACK, the positions it lacked
// there (the room it needed up to that step less MAXA; more steps may need
// more).  Methods 1, 2, 4 and 5 set it when they stop for room; the driver
// clears it before the method and turns it into the least SPENDE of its
// message.  STEP 0: not known.
struct SpRoomShort {
  IWORD step = 0, lack = 0;
};
inline SpRoomShort& sp_room_short() {
  static SpRoomShort s;  // the package is not re-entrant
  return s;
}

// The driver's line after a failed stage: "PROGRAM EXECUTION TERMINATED
// (ROUTINE)", written when UNIT > 0.
inline void sp_stage_failed(IWORD unit, std::string_view routine) {
  if (unit > 0) sp_message(unit, SpLine().t("PROGRAM EXECUTION TERMINATED").tag(routine));
}

// Refuses an integer-to-real word ratio other than 1 (the only one 8-byte
// integers and reals allow): when I4FAC != 1 writes, on UNIT > 0, the lines
// "I4FAC = n IS NOT SUPPORTED" / "PROPER VALUE: I4FAC=1" / "PROGRAM
// EXECUTION TERMINATED  (CONTRL)" and returns kSpBadI4fac; else 0.
inline IWORD sp_check_i4fac(IWORD I4FAC, IWORD unit) {
  if (I4FAC == 1) return 0;
  if (unit > 0)
    sp_message(unit, SpLine().t("I4FAC = ").i(I4FAC).t(" IS NOT SUPPORTED"),
               SpLine().t("PROPER VALUE: I4FAC=1"),
               SpLine().t("PROGRAM EXECUTION TERMINATED").tag("CONTRL"));
  return kSpBadI4fac;
}

// ---- work-space partition --------------------------------------------------------

// Words 13-53 of ORVK_SPOPT2 place the sub-arrays of the driver's work
// space; ZWPART lays them out in the order below (kind i: integer words, r:
// real words; Z = NRHSMX*N right-hand-side words, H = MAXA/2 + 1).  The
// view of a Partition that hands a word out stands after it.  Words not
// named by the options a call uses keep whatever they held.
//
//  word pos    kind length    holds; used by                            view
//  13   IB     r    Z         right-hand sides B; the solution in step   rhs
//                             order after methods 1, 2
//  14   IRP    i    N+1       row pointers; the U rows of methods 2, 3   rows
//  15   IVECT  i    NZ        triplet row numbers (INPFRM 1); at the end
//                             each entry's row number; in between the
//                             free region up to W40 (below)              entry_rows
//  16   JVECT  i    NZ        triplet column numbers; once moved, ICI
//  17   IORN   i    N+1       row of each step, negative at block ends   row_order
//  18   W18    i    N+2       column of each step: orderings, methods
//                             4, 5                                       step_cols
//  19   ICI    i    MAXA      column indices, fill of the factors        cols
//  20   IA     r    MAXA      values, fill of the factors                vals
//  21   X      r    Z         solution                                   sol
//  22   ROWSC  r    N         row scale factors (SCLOPT 1)               row_scale
//  23   COLSC  r    N         column scale factors (SCLOPT 1)            col_scale
//  24   W24    r    N+1       equilibration scratch; method 7's row      scale_work_rows,
//                             work; the residual of the refinement       rank_work,
//                                                                        refine_residual
//  25   W25    r    N+1       equilibration scratch; the refinement's    scale_work_cols,
//                             correction of methods 2, 3                 lu_correction
//  26   W26    r    H         L values: methods 2, 3, 5, 6               l_vals
//  27   W27    r    H         column-elimination values: methods 5, 6    ce_vals
//  28   W28    i    to W40    integer scratch from here: the data        check_marks,
//                             checks' column marks (to W40), orderings   order_work,
//                             1-5 (to IVECT, 4N+1 words), method 4's     seg_work,
//                             bases and W18 copy (to W35), method 5's    seg_kept_work
//                             (to W37)
//  29   W29    i    N         method 2's row-order scratch (at W28)      lu_order_work
//  30   W30    i    N         step-to-column scratch of methods 1, 2     step_col_work,
//                             (with W31's first N/64+1 words: the
//                             step bitmap of their work row);
//                             method 7's saved row order                 rank_order
//  31   W31    i    N         method 7's pivot positions                 rank_pivots
//  32   W32    i    N+1       L row pointers: methods 2, 3, 5, 6         l_ptr
//  33   W33    i    N+1       column-elimination pointers: methods 5, 6  ce_ptr
//  34   W34    i    NZ(+N)    one row index per entry for orderings 3-5;
//                             the driver hands the wider region from
//                             IVECT to W40 instead (entry_rows)
//  35   W35    i    N         methods 4, 5 scratch; method 2's block     seg_scratch1,
//                             counts; the map checks of re-solve and     block_counts,
//                             reuse; method 5's refinement correction    map_scratch,
//                             (reals); with W36, the copy of B of a      seg_correction,
//                             method 6 re-solve without W44 (2N reals);  seg_rhs_copy,
//                             method 7's column peaks (reals)            rank_peaks
//  36   W36    i    N         methods 4, 5 scratch                       seg_scratch2
//  37   W37    i    N+1       column-to-step map of methods 5, 6         seg_col_steps
//  38   W38    i    N         method 7's column marks                    rank_marks
//  39   W39    i    N+1       column-to-step map: orderings, methods
//                             1-3, reuse                                 col_steps
//  40   W40    i    N         row status flags of the data checks        row_flags
//  41   W41    i    N         column status flags; re-solve guards       col_flags
//  42   W42    i    H         L column indices: methods 2, 3, 5, 6       l_cols
//  43   W43    i    H         column-elimination rows and group heads:
//                             methods 5, 6                               ce_rows
//  44   W44    r    Z         copy of B (methods 1, 2, or RSTOPT 1 with
//                             scaling); B of a re-solve (method 3)       rhs_copy
//  45   W45    i    N+1       copy of IRP (methods 1, 2)                 rows_copy
//  46   W46    i    N+1       copy of IORN (methods 1, 2)                row_order_copy
//  47   W47    i    NZ        copy of ICI (methods 1, 2)                 cols_copy
//  48   W48    r    NZ        copy of IA (methods 1, 2, or RSTOPT 1
//                             with scaling)                              vals_copy
//  49   W49    i    N+1       copy of W39 (methods 1, 2)                 col_steps_copy
//  50   W50    r    NZ        method 2's U rows of finished blocks; the
//                             driver hands W50 up to W51+NZ (W50, W52,
//                             W51 together) as their real room           u_save
//  51   W51    i    NZ        their column indices: the driver hands
//                             entry_rows as their integer room
//  52   W52    i    N         their block counts: the driver hands W35   block_counts
//  53   MAXA   -    -         room of ICI and IA (entries)
//
// The copies W44-W49 hold the caller's system for the restore option and
// the accuracy check.  Methods 1 and 2 make them whatever RSTOPT, for the
// accuracy check of their solution; the kept factors of method 2 (RSTOPT
// other than 1) thus keep the caller's matrix beside them for the
// re-solves' checks.

// Words of the step scratch of methods 1 and 2 (step_col_work) for order
// N: N for the step-to-column map, N/64 + 1 for the bitmap of the work
// row's steps 0..N, which run on into W31 (W31 = W30 + N, and W31 has N
// words).
constexpr IWORD lu_step_words(IWORD N) { return N + N / 64 + 1; }

// The scratch words of a call: words of the work space laid out by P for
// order N that a call of METHOD (1-7, other values as 1) with the restore
// option RSTOPT, ending with IERR, writes as scratch and that no later call
// reads (a refactor with the kept ordering, a re-solve with kept factors),
// so that their contents on return carry no result:
// - methods 1 and 2: the bitmap of the work row's steps (W31's first N/64+1
//   words, behind the step-to-column map at W30);
// - methods 1 and 2 ending with IERR < 0 without the restore: the row order
//   IORN (N+1 words), which then holds the elimination's work-row marks
//   and is not kept as an ordering.
// Stored into RUNS as (first word, count); returns how many.
struct SpWordRun {
  IWORD first, count;
};
inline int sp_scratch_runs(const ORVK_SPOPT2_T& P, IWORD N, IWORD METHOD, IWORD RSTOPT, IWORD IERR,
                           SpWordRun (&runs)[2]) {
  const bool rows = METHOD < 2 || METHOD > 7 || METHOD == 2;  // methods 1 and 2
  if (!rows || N < 1) return 0;
  int k = 0;
  runs[k++] = {P.W30 + N, lu_step_words(N) - N};
  if (IERR < 0 && RSTOPT != 1) runs[k++] = {P.IORN, N + 1};
  return k;
}

// Named views of the sub-arrays of a work space laid out by P for order N
// and NZ entries (the count the layout was made for).  A view is made when
// it is asked for, so only the words the options lay out are touched.
class Partition {
 public:
  Partition(const WorkSpace& ws, const ORVK_SPOPT2_T& P, IWORD N, IWORD NRHSMX, IWORD NZ)
      : ws_(ws), P_(P), N_(N), Z_(NRHSMX * N), NZ_(NZ) {}

  const ORVK_SPOPT2_T& words() const { return P_; }
  IWORD half() const { return P_.MAXA / 2 + 1; }  // H: room of the L and column-elimination arrays

  RV rhs() const { return r(1, Z_); }
  IV rows() const { return i(P_.IRP, N_ + 1); }
  // The caller's triplets at IVECT and JVECT (INPFRM 1), NZ entries.
  IV triplet_rows(IWORD nz) const { return i(P_.IVECT, nz); }
  IV triplet_cols(IWORD nz) const { return i(P_.JVECT, nz); }
  IV entry_rows() const { return i(P_.IVECT, entry_room()); }
  // Words of entry_rows: the region from IVECT up to row_flags.
  IWORD entry_room() const { return P_.W40 - P_.IVECT; }
  IV row_order() const { return i(P_.IORN, N_ + 1); }
  IV step_cols() const { return i(P_.W18, N_ + 2); }
  IV cols() const { return i(P_.ICI, P_.MAXA); }
  RV vals() const { return r(P_.IA, P_.MAXA); }
  RV sol() const { return r(P_.X, Z_); }
  RV row_scale() const { return r(P_.ROWSC, N_); }
  RV col_scale() const { return r(P_.COLSC, N_); }
  RV scale_work_rows() const { return r(P_.W24, N_ + 1); }
  RV scale_work_cols() const { return r(P_.W25, N_ + 1); }
  RV l_vals() const { return r(P_.W26, half()); }
  RV ce_vals() const { return r(P_.W27, half()); }
  IV check_marks() const { return i(P_.W28, P_.W40 - P_.W28); }
  IV order_work() const { return i(P_.W28, P_.IVECT - P_.W28); }
  IV seg_work() const { return i(P_.W28, P_.W35 - P_.W28); }
  IV seg_kept_work() const { return i(P_.W28, P_.W37 - P_.W28); }
  IV lu_order_work() const { return i(P_.W29, N_); }
  IV step_col_work() const { return i(P_.W30, lu_step_words(N_)); }
  IV l_ptr() const { return i(P_.W32, N_ + 1); }
  IV ce_ptr() const { return i(P_.W33, N_ + 1); }
  IV seg_scratch1() const { return i(P_.W35, N_); }
  IV block_counts() const { return i(P_.W35, N_); }
  IV map_scratch() const { return i(P_.W35, N_); }
  IV seg_scratch2() const { return i(P_.W36, N_); }
  IV seg_col_steps() const { return i(P_.W37, N_ + 1); }
  IV col_steps() const { return i(P_.W39, N_ + 1); }
  IV row_flags() const { return i(P_.W40, N_); }
  IV col_flags() const { return i(P_.W41, N_); }
  IV l_cols() const { return i(P_.W42, half()); }
  IV ce_rows() const { return i(P_.W43, half()); }
  RV u_save() const { return r(P_.W50, P_.W51 + NZ_ - P_.W50); }
  RV rank_work() const { return r(P_.W24, N_ + 1); }
  IV rank_marks() const { return i(P_.W38, N_); }
  IV rank_pivots() const { return i(P_.W31, N_); }
  IV rank_order() const { return i(P_.W30, N_); }
  RV rank_peaks() const { return r(P_.W35, N_); }

  // The refinement with kept factors: its residual, its correction (methods
  // 2, 3 and 5), and the copy of B a method 6 re-solve keeps in the methods
  // 4, 5 scratch when the layout has no rhs_copy.
  RV refine_residual() const { return r(P_.W24, N_ + 1); }
  RV lu_correction() const { return r(P_.W25, N_ + 1); }
  RV seg_correction() const { return r(P_.W35, N_); }
  RV seg_rhs_copy() const { return r(P_.W35, 2 * N_); }

  // The copies of the caller's system behind the factors, for the restore
  // and the accuracy check; NZ entries (at most the count the layout was
  // made for).
  RV rhs_copy() const { return r(P_.W44, Z_); }
  IV rows_copy() const { return i(P_.W45, N_ + 1); }
  IV row_order_copy() const { return i(P_.W46, N_ + 1); }
  IV cols_copy(IWORD nz) const { return i(P_.W47, nz); }
  RV vals_copy(IWORD nz) const { return r(P_.W48, nz); }
  IV col_steps_copy() const { return i(P_.W49, N_ + 1); }
  // Whether those copies lie in the work space (positions a caller may have
  // overwritten between calls): the row form (rows, cols) when ROWS, the
  // values and B when VALS.
  bool holds_copies(bool rows, bool vals, IWORD nz) const {
    return (!rows || (ws_.holds(P_.W45, N_ + 1) && ws_.holds(P_.W47, nz))) &&
           (!vals || (ws_.holds(P_.W48, nz) && ws_.holds(P_.W44, Z_)));
  }

  // First words of the arrays a new layout moves along (besides IRP, IORN,
  // ICI and IA, which the option block names).
  IWORD step_cols_at() const { return P_.W18; }
  IWORD col_steps_at() const { return P_.W39; }
  IWORD row_flags_at() const { return P_.W40; }
  IWORD col_flags_at() const { return P_.W41; }

 private:
  IV i(IWORD p, IWORD len) const { return ws_.ivec(p, len); }
  RV r(IWORD q, IWORD len) const { return ws_.rvec(q, len); }

  WorkSpace ws_;
  ORVK_SPOPT2_T P_;
  IWORD N_, Z_, NZ_;
};

// Computes the partition of a work space of SPENDE real words for order N,
// NZ entries and the options, into words 13-53 of P (IB, IRP, IVECT, JVECT,
// IORN, W18, ICI, IA, X, ROWSC, COLSC, W24-W52, MAXA); positions whose
// sub-array the options do not need keep their value.  Integer and real
// positions follow the formulas for any I4FAC >= 1.  Returns the last real
// word used, or 0 (P untouched) when N < 0, NZ < 0 or I4FAC < 1.
IWORD ZWPART(IWORD N, IWORD NZ, IWORD SPENDE, IWORD ORDOPT, IWORD METHOD, IWORD SCLOPT,
             IWORD RSTOPT, IWORD I4FAC, IWORD NRHSMX, ORVK_SPOPT2_T& P);

// The partition for order N and NZ entries into P (a copy of the option
// block whose words 13-53 it replaces; I4FAC 1); false when it does not fit
// SPENDE words or leaves ICI/IA too little room for the matrix (and for the
// N words methods 4 and 5 add).  METHOD normalised (1-7).
bool sp_partition(IWORD N, IWORD NZ, IWORD SPENDE, IWORD ORDOPT, IWORD METHOD, IWORD SCLOPT,
                  IWORD RSTOPT, IWORD NRHSMX, ORVK_SPOPT2_T& P);

// Whether words A..A+LA-1 and B..B+LB-1 meet; formed without overflow, for
// positions a caller may have set to any IWORD.
bool sp_words_meet(IWORD a, IWORD la, IWORD b, IWORD lb);

// What is wrong with the caller's input positions C (words 13-20, options
// INPFRM and IORNIN) for a new analysis of order N with NZ entries,
// NRHSMX right-hand sides and METHOD (normalised) in SPENDE words (I4FAC 1):
//   kOrder  the positions are out of order (IB < IRP < [IORN <] ICI < IA,
//           or IB < [IORN <] IVECT < JVECT < IA for triplets), or the
//           arrays overlap one another or the right-hand sides;
//   kRoom   an array lies outside the work space, the row pointers (at
//           Z+1 for triplets) meet another array (for triplets: reach the
//           row numbers), the partition does not fit, or it would move the
//           row pointers or a supplied row order up.
// On kNone, P holds the partition.  Nothing is written but P.
enum class SpLayoutFault { kNone, kOrder, kRoom };
SpLayoutFault sp_check_layout(const ORVK_SPOPT2_T& C, IWORD N, IWORD NZ, IWORD METHOD,
                              IWORD NRHSMX, IWORD SPENDE, ORVK_SPOPT2_T& P);

// The least work-space size (real words) the driver admits for order N, NZ
// entries, METHOD, I4FAC (below 1 taken as 1) and the factor SPCFAC (used
// as max(1, SPCFAC)), in double precision and truncated: the driver and its
// clients compare SPENDE with this one value.  Formed without overflow for
// any N, NZ >= 0.
double sp_min_size(IWORD N, IWORD NZ, IWORD METHOD, IWORD I4FAC, double SPCFAC);
// The same size as a word count, the largest IWORD where it lies beyond it.
IWORD sp_min_spende(IWORD N, IWORD NZ, IWORD METHOD, IWORD I4FAC, double SPCFAC);

// ---- input conversion and data checks ------------------------------------------

// Triplets to row form in place (counting sort by rows).  Returns 0, or the
// first triplet k whose row IVECT(k) lies outside 1..N, in which case
// nothing is changed.
IWORD SPRSRT(IWORD N, IWORD NZ, IV IVECT, IV JVECT, IV IRP, RV A);

// Checks and repairs a row-form matrix: row counts, column indices,
// repeated indices (merged), empty columns and rows (paired or fixed by
// unit entries); fills the status flags row_flags (NROW) and col_flags (NCOL); returns
// NCMAX (largest column index met, at least NCOL) and NADD (empty columns
// left without a row).  MARK is scratch for the largest column index of the
// matrix; a larger index than MARK holds is refused with kSpColHigh.
// ICI and A have room for ICI.size() entries (kSpNoRoom beyond).
void DCHEKA(IWORD NROW, IWORD NCOL, IWORD& NZ, IWORD MSGUNIT, IV IRP, IV ICI, IV MARK, RV A, RV B,
            IWORD NRHS, IV row_flags, IV col_flags, IWORD& NCMAX, IWORD& NADD,
            const ORVK_SPOPT2_T& OPT2, IWORD& IERR);
// Adds rows NROW+1..NCOL to a matrix with more columns than rows (the
// arrays already laid out for order NCOL).  With two right-hand sides the
// second column of B moves from NROW+1 to NCOL+1 and its new rows are 0.
void DCHEKB(IWORD NROW, IWORD NCOL, IWORD& NZ, IWORD MSGUNIT, IV IRP, IV ICI, IV MARK, RV A, RV B,
            IWORD NRHS, IV row_flags, IV col_flags, IWORD& NADD, const ORVK_SPOPT2_T& OPT2,
            IWORD& IERR);
// Appends the extra last row N (N already raised by one) holding the empty
// columns left without a row.  The second column of B moves to N+1.  IERR
// is set only when ICI/A lack room (kSpNoRoom).
void DCHEKC(IWORD N, IWORD& NZ, IWORD MSGUNIT, IV IRP, IV ICI, RV A, RV B, IWORD NRHS, IV row_flags,
            IV col_flags, const ORVK_SPOPT2_T& OPT2, IWORD& IERR);
// Merges repeated column indices (reuse path).  Column indices outside
// 1..min(NCOL, MARK.size()) and impossible row counts are refused.
void DCHEKD(IWORD NROW, IWORD NCOL, IWORD& NZ, IWORD MSGUNIT, IV IRP, IV ICI, IV MARK, RV A,
            const ORVK_SPOPT2_T& OPT2, IWORD& IERR);

// Inserts the entry (COL, V) of row ROW at position P of the row-form
// matrix of NROW rows and NZ entries (room for one more checked by the
// caller): the entries from P on move up one place.
inline void insert_entry(IWORD NROW, IWORD& NZ, IV IRP, IV ICI, RV A, IWORD ROW, IWORD P, IWORD COL,
                         double V) {
  ICI.move(P, P + 1, NZ - P + 1);
  A.move(P, P + 1, NZ - P + 1);
  ICI(P) = COL;
  A(P) = V;
  ++NZ;
  for (IWORD q = ROW + 1; q <= NROW + 1; ++q) ++IRP(q);
}

// ---- orderings 1 to 4 ---------------------------------------------------------------

// Pivot order for ORDOPT 1-4: IORN (row of each step, negative at block
// ends), col_steps (step of each column), step_cols (column of each step).  order_work is
// scratch of 4N+1 words (3N+1 for ordering 1); entry_rows receives one row index
// per entry, artificial entries included, so it needs NZ + N words for
// orderings 3 and 4 (the driver may hand the free region from IVECT' up to
// row_flags).  A starting IORN that is not a signed permutation is replaced by
// the natural order.
void TALLY(IWORD N, IWORD& NZ, IWORD MSGUNIT, IV IRP, IV ICI, RV IA, RV B, IWORD NRHS, IV IORN,
           IV step_cols, IV order_work, IV entry_rows, IWORD ORDOPT, const ORVK_SPOPT2_T& OPT2,
           IV col_steps, IV row_flags, IV col_flags, IWORD& IERR);
// Column-wise pattern (CP, RI), row and column counts, identity step_cols.
void SPTRAN(IWORD N, IWORD NZ, IV IRP, IV ICI, IV IORN, IV step_cols, IV CP, IV RI, IV RCNT,
            IV CCNT);
// Singleton elimination over lines with CNT1 == 1, scanning ORDER(KF..KL).
void TRIANG(IWORD N, IWORD NZ, IWORD KF, IWORD KL, IWORD& TAIL1, IWORD& TAIL2, IV PTR1, IV IDX1,
            IV ORDER, IV OTHER, IV PTR2, IV IDX2, IV CNT1, IV CNT2, IWORD& IERR);
// Bump rule of orderings 1 and 3 (least row count, heaviest columns).
void SORDR1(IWORD N, IWORD NZ, IWORD KF, IWORD KL, IWORD& RTAIL, IWORD& CTAIL, IWORD& RTAIL2,
            IWORD CTAIL2, IV IRP, IV ICI, IV IORN, IV CP, IV RI, IV RCNT, IV CCNT, IV LINK);
// Bump rule of orderings 2 and 4 (the row that leaves a neighbour fewest
// columns); SCR is N words of scratch (TALLY lends col_steps, which SPIKE writes).
void SORDR2(IWORD N, IWORD NZ, IWORD KF, IWORD KL, IWORD& RTAIL, IWORD& CTAIL, IWORD& RTAIL2,
            IWORD CTAIL2, IV IRP, IV ICI, IV IORN, IV CP, IV RI, IV RCNT, IV CCNT, IV LINK, IV MARK,
            IV SCR);
// Column assignment, spikes and block marks for the row order IORN.
void SPIKE(IWORD N, IV IRP, IV ICI, IV IORN, IV col_steps, IV step_cols, IWORD& IERR);

// ---- transversal and block triangularisation ---------------------------------------

// Maximum transversal (MATCH(c) = row of column c); a deficient pattern is
// completed with artificial entries 100.0.  RANK: 0 on entry, the rank at
// the first gap in a column not flagged by the data checks.  PATH, POS,
// VISIT, SCAN: N words of scratch each; regions of the pattern proven to
// reach no free column are walked once, not once per augmenting search.
// Returns 0, or kSpNoRoom (nothing inserted) when ICI/IA lack room for the
// entries.
IWORD TRANSV(IWORD N, IV ICI, IWORD& NZ, IV IRP, RV IA, RV B, IWORD NRHS, IV MATCH, IWORD& NMATCH,
             IV PATH, IV POS, IV VISIT, IV SCAN, IV row_flags, IV col_flags, IWORD& RANK);
// Strong components of the matched graph (Tarjan, non-recursive): POSP(k) =
// column at final position k, STACK(b) = first position of component b.
void BLTARJ(IWORD N, IV ICI, IWORD NZ, IV IRP, IV MATCH, IV POSP, IV STACK, IWORD& NBLOCK, IV LOW,
            IV NUM, IV PARENT);
// The block lower-triangular row order from a full matching: strong
// components by BLTARJ, then IORN(k) = the row matched to the column at
// position k, the last position of every block negated.  Scratch as BLTARJ.
void block_row_order(IWORD N, IV ICI, IWORD NZ, IV IRP, IV MATCH, IV IORN, IV STACK, IV LOW,
                     IV NUM, IV PARENT);
// Block lower-triangular row order with block-end marks in IORN.
void BLOCK(IWORD N, IV ICI, IWORD& NZ, IWORD MSGUNIT, IV IRP, RV IA, RV B, IWORD NRHS, IV MATCH,
           IV IORN, IV STACK, IV col_steps, IV PATH, IV PARENT, IV row_flags, IV col_flags,
           IWORD& IERR, const ORVK_SPOPT2_T& OPT2);

// ---- P4 ordering ----------------------------------------------------------------------

// Ordering option 5.  order_work is scratch of 4N words; entry_rows as for TALLY.
void P4(IWORD N, IWORD& NZ, IWORD MSGUNIT, IV IRP, IV ICI, RV IA, RV B, IWORD NRHS, IV step_cols,
        IV IORN, IV col_steps, IV order_work, IV entry_rows, IV row_flags, IV col_flags,
        const ORVK_SPOPT2_T& OPT2, IWORD& IERR);
void P4I(IWORD N, IWORD& NZ, IWORD& WORD, IWORD MSGUNIT, IV IRP, IV ICI, RV IA, RV B, IWORD NRHS,
         IV step_cols, IV entry_rows, IV IORN, IV col_steps, IV RC, IV CS, IV NEXT, IV PREV,
         IV row_flags, IV col_flags, IWORD CHKMODE, IWORD& IERR);
// Column-wise pattern: CP (NCOL+1) pointers, RI row indices ascending per column.
void GETCOL(IWORD NROW, IWORD NCOL, IV IRP, IV ICI, IV CP, IV RI);

// ---- equilibration and scaling ----------------------------------------------------------

// Row and column scale factors RF (M), CF (N) for the modes 0-5 (any other
// mode as 5); WR (M), WC (N) scratch.  Entries with an index outside 1..M
// or 1..N are ignored.
void EQUILR(IWORD M, IWORD N, IWORD NZ, IV IRP, IV ICI, RV A, IWORD MODE, RV RF, RV CF, RV WR, RV WC);
void EQUILT(IWORD M, IWORD N, IWORD NZ, const IWORD* IRN, const IWORD* JCN, const double* A,
            IWORD MODE, double* RF, double* CF, double* WR, double* WC);
void EQUILD(IWORD M, IWORD N, IWORD LDA, const double* A, IWORD MODE, double* RF, double* CF,
            double* WR, double* WC);

// Logarithmic scaling by least squares (conjugate gradients): R and CF
// receive the natural logarithms of the row and column factors.
void SPSCAL(IWORD N, IWORD LP, IWORD NZ, RV A, IV IRP, IV ICI, RV R, RV CF, IV NR, IV NC, RV CSUM,
            RV CDIR, RV RAVG);

}  // namespace orvika
