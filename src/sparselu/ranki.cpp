// RANKI, INDIAG: method 7 of the sparse LU package, row-ordered elimination
// with stored fill rows.
//
// The rows of the ordering that bring a column of their own into play are
// used unchanged as pivot rows.  Only the rows that bring no usable new
// column are eliminated against the earlier pivot rows; each reduced row (a
// fill row) is stored behind the matrix and moved in the order to the place
// where its pivot column first appeared, so that one forward pass over the
// final order gives the solution.  No factors are kept.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include "sparselu/lumethods.hpp"

namespace orvika {

namespace {

using splu_k::kFillPivotRel;

// Rows used unchanged as pivot rows bound the multipliers only through the
// pivot tolerance, so the fill rows can grow geometrically along a chain of
// eliminations.  A solution whose normwise backward error
// ||b - A x|| / (||A|| ||x|| + ||b||) (max norms) exceeds the package's
// limit (splu_k::kBerrLimit) is refused.
// When an elimination is refused as unstable it is redone with stronger
// tolerances (splu_k::kRaisedPivotTolerances, in turn), each one both
// demoting the rows whose pivot is small against their row (as INDIAG)
// and bounding the fill-row pivots: the last demotes
// every row whose pivot is not the largest of its row, and takes the
// largest entry of each fill row.  On a matrix with a dominant diagonal in
// each row that is Gaussian elimination on the diagonal (the reduced rows
// keep the dominance), which is stable there.

// How one elimination ended.
enum class Ending { kSolved, kNoRoom, kNoPivot, kResidual };

// One call of RANKI: the arguments, and the steps of the method over them.
class RankElimination {
 public:
  RankElimination(IWORD N, double TOL, IWORD MAXA, IWORD MSGUNIT, IV IRP, IV ICI, RV A, RV B,
                  IWORD NRHS, RV X, RV W, IV IORN, IV CMARK, IV PIVPOS, IV SAVEORD, IWORD RNKOPT,
                  IWORD& IERR, double* TOP, RV PEAK)
      : N_(N), tol_(TOL), maxa_(MAXA), unit_(MSGUNIT), IRP_(IRP), ICI_(ICI), A_(A), B_(B),
        two_(NRHS >= 2), X_(X), W_(W), IORN_(IORN), CMARK_(CMARK), PIVPOS_(PIVPOS),
        SAVEORD_(SAVEORD), rnkopt_(RNKOPT), IERR_(IERR), top_(TOP), peak_(PEAK),
        peaks_(PEAK.size() >= N) {}

  void run();

 private:
  bool input_fits();
  Ending attempt(double tol, bool demote);
  void start();
  void choose_pivots();
  Ending eliminate();
  double scatter(IWORD r);
  void reduce(IWORD i, IWORD r, double& wmax);
  bool gather(IWORD& e, double& v);
  bool place_fill_row(IWORD i, IWORD r, IWORD s, IWORD e, double v, double wmax);
  void forward_pass();
  bool backward_error_small();
  void report(Ending how, IWORD i);
  void misfit(std::string_view what);
  void restore_order();
  // Entries LO..HI of the pivot row whose order word is OJ (pivot at P, in
  // column C): a fill row (OJ < 0) from CMARK(C) to the pivot, a row of the
  // matrix whole.
  std::pair<IWORD, IWORD> pivot_row(IWORD oj, IWORD p, IWORD c) const {
    if (oj < 0) return {CMARK_.get(c), p};
    return {IRP_.get(oj), IRP_.get(oj + 1) - 1};
  }

  IWORD N_;
  double tol_;  // the tolerance of the elimination under way
  IWORD maxa_, unit_;
  IV IRP_, ICI_;
  RV A_, B_;
  bool two_;  // a second right-hand side at B(N+1..2N), solved into X(N+1..2N)
  RV X_, W_;
  IV IORN_, CMARK_, PIVPOS_, SAVEORD_;
  IWORD rnkopt_;
  IWORD& IERR_;
  double* top_;     // receives the largest tolerance an elimination ran at
  // The largest magnitude each column of the work row reached while the
  // row was reduced (when the caller gives N words for it).
  RV peak_;
  bool peaks_;
  IWORD next_ = 0;  // next free position for fill rows
  IWORD step_ = 0;  // the step at which an elimination ended early
  bool finite_ = false;  // the last solution checked is finite
};

// The elimination at the caller's tolerance, and when it is unstable the
// elimination redone at the stronger tolerances until one passes.
void RankElimination::run() {
  if (N_ < 1) return;
  if (!input_fits()) return;
  const double tol = tol_;
  const Ending first = attempt(tol, rnkopt_ == 1);
  const IWORD first_step = step_;
  if (first == Ending::kNoPivot || first == Ending::kResidual)
    for (double t : splu_k::kRaisedPivotTolerances) {
      if (!(t > tol)) continue;
      const Ending again = attempt(t, true);
      if (again == Ending::kSolved) return;
      if (again == Ending::kNoRoom) {  // more demoted rows need more room
        report(again, step_);
        return;
      }
    }
  // A refusal reports what the caller's tolerance met.  A solution that is
  // only inaccurate is not refused: the elimination at the caller's
  // tolerance is made again and its solution returned, which the driver's
  // accuracy check then takes over.
  if (first == Ending::kResidual && attempt(tol, rnkopt_ == 1) == Ending::kResidual &&
      finite_) {
    const IWORD code = IERR_;
    report(first, first_step);
    IERR_ = code;
    return;
  }
  report(first, first_step);
}

// One elimination and forward pass with tolerance TOL for the fill-row
// pivots and, when DEMOTE, for the demotion of the kept rows.  IORN is
// back as it came whatever the ending.
Ending RankElimination::attempt(double tol, bool demote) {
  ++sp_accuracy_counts().eliminations;
  if (top_ && !(*top_ >= tol)) *top_ = tol;
  tol_ = tol;
  start();
  choose_pivots();
  if (demote) INDIAG(N_, tol_, IRP_, ICI_, A_, W_, IORN_, PIVPOS_);
  const Ending how = eliminate();
  if (how != Ending::kSolved) {
    for (IWORD c = 1; c <= N_; ++c) W_(c) = 0.0;
    restore_order();
    return how;
  }
  forward_pass();
  restore_order();
  return backward_error_small() ? Ending::kSolved : Ending::kResidual;
}

// The matrix must lie in 1..NZ <= MAXA, with columns in 1..N, and IORN must
// be a signed permutation.
bool RankElimination::input_fits() {
  const IWORD nz = IRP_.get(N_ + 1) - 1;
  if (IRP_.get(1) < 1 || nz > maxa_ || maxa_ > std::min(ICI_.size(), A_.size())) {
    if (unit_ > 0)
      sp_message(unit_, SpLine().t("NOT ENOUGH SPACE; MAXA TOO SMALL").tag("RANKI"));
    IERR_ = kSpNoRoom;
    return false;
  }
  for (IWORD r = 1; r <= N_; ++r)
    if (IRP_.get(r + 1) < IRP_.get(r)) {
      misfit("ROW POINTERS OUT OF RANGE");
      return false;
    }
  for (IWORD k = 1; k <= nz; ++k) {
    const IWORD c = ICI_.get(k);
    if (c < 1 || c > N_) {
      misfit("COLUMN INDEX OUT OF RANGE");
      return false;
    }
  }
  for (IWORD i = 1; i <= N_; ++i) CMARK_(i) = 0;
  for (IWORD i = 1; i <= N_; ++i) {
    const IWORD r = std::abs(IORN_.get(i));
    if (r < 1 || r > N_ || CMARK_.get(r) != 0) {
      misfit("ROW ORDER IS NOT A PERMUTATION");
      return false;
    }
    CMARK_(r) = 1;
  }
  return true;
}

// The working right-hand sides, the entry order kept, no column claimed,
// every row a pivot row for now.
void RankElimination::start() {
  for (IWORD i = 1; i <= N_; ++i) {
    X_(i) = B_.get(i);
    if (two_) X_(N_ + i) = B_.get(N_ + i);
    SAVEORD_(i) = IORN_.get(i);
    CMARK_(i) = 0;
    IORN_(i) = std::abs(IORN_.get(i));
  }
}

// Each row claims the columns not claimed before it; the largest claimed
// entry is its pivot (an entry of value 0 never is).  A row without one is
// demoted.
void RankElimination::choose_pivots() {
  for (IWORD i = 1; i <= N_; ++i) {
    const IWORD r = IORN_.get(i);
    double best = 0.0;
    IWORD pos = 0;
    const IWORD ke = IRP_.get(r + 1);
    for (IWORD k = IRP_.get(r); k < ke; ++k) {
      const IWORD c = ICI_.get(k);
      if (CMARK_.get(c) != 0) continue;
      CMARK_(c) = i;
      const double a = std::fabs(A_.get(k));
      if (a > best) {
        best = a;
        pos = k;
      }
    }
    PIVPOS_(r) = pos;
    if (pos == 0) IORN_(i) = -r;
  }
}

// Every demoted row, in the order as it stands when its step comes, is
// reduced against the pivot rows before it and stored as a fill row.  An
// ending other than kSolved leaves the step in step_.
Ending RankElimination::eliminate() {
  for (IWORD c = 1; c <= N_; ++c) W_(c) = 0.0;
  if (peaks_)
    for (IWORD c = 1; c <= N_; ++c) peak_(c) = 0.0;
  next_ = IRP_.get(N_ + 1);
  for (IWORD i = 1; i <= N_; ++i) {
    if (IORN_.get(i) >= 1) continue;
    step_ = i;
    const IWORD r = std::abs(IORN_.get(i));
    double wmax = scatter(r);  // largest magnitude the row reaches while it is reduced
    reduce(i, r, wmax);
    const IWORD s = next_;
    IWORD e = 0;
    double v = 0.0;
    if (!gather(e, v)) return Ending::kNoRoom;
    if (!place_fill_row(i, r, s, e, v, wmax)) return Ending::kNoPivot;
  }
  return Ending::kSolved;
}

// Row R into the work row W; the largest magnitude it holds.
double RankElimination::scatter(IWORD r) {
  double wmax = 0.0;
  const IWORD ke = IRP_.get(r + 1);
  for (IWORD k = IRP_.get(r); k < ke; ++k) {
    const double a = W_.get(ICI_.get(k)) + A_.get(k);
    W_(ICI_.get(k)) = a;
    wmax = std::max(wmax, std::fabs(a));
    if (peaks_) peak_(ICI_.get(k)) = std::max(peak_.get(ICI_.get(k)), std::fabs(a));
  }
  return wmax;
}

// Eliminates from W the pivot columns of the rows before step I, latest
// first, and updates the right-hand sides of row R alike.  The inner loop
// is the method's hot loop, kept whole for speed.
void RankElimination::reduce(IWORD i, IWORD r, double& wmax) {
  for (IWORD j = i - 1; j >= 1; --j) {
    const IWORD oj = IORN_.get(j);
    const IWORD r1 = std::abs(oj);
    const IWORD p = PIVPOS_.get(r1);
    const IWORD c = ICI_.get(p);
    const double wc = W_.get(c);
    if (wc == 0.0) continue;
    const auto [lo, hi] = pivot_row(oj, p, c);
    const double m = wc / A_.get(p);
    if (peaks_)
      for (IWORD q = lo; q <= hi; ++q) {
        const IWORD cq = ICI_.get(q);
        const double a = W_.get(cq) - A_.get(q) * m;
        W_(cq) = a;
        wmax = std::max(wmax, std::fabs(a));
        peak_(cq) = std::max(peak_.get(cq), std::fabs(a));
      }
    else
      for (IWORD q = lo; q <= hi; ++q) {
        const double a = W_.get(ICI_.get(q)) - A_.get(q) * m;
        W_(ICI_.get(q)) = a;
        wmax = std::max(wmax, std::fabs(a));
      }
    W_(c) = 0.0;
    X_(r) = X_.get(r) - X_.get(r1) * m;
    if (two_) X_(N_ + r) = X_.get(N_ + r) - X_.get(N_ + r1) * m;
  }
}

// Stores the nonzeros of W behind the matrix from the next free position
// on, in ascending column order, clearing W as it goes; E is the last
// position stored, V the largest magnitude stored.  False when a position
// would pass MAXA.
bool RankElimination::gather(IWORD& e, double& v) {
  IWORD pos = next_;
  v = 0.0;
  for (IWORD c = 1; c <= N_; ++c) {
    const double a = W_.get(c);
    if (a == 0.0) {
      if (peaks_) peak_(c) = 0.0;  // cancelled to nothing: stored nowhere
      continue;
    }
    if (pos > maxa_) return false;
    ICI_(pos) = c;
    A_(pos) = a;
    W_(c) = 0.0;
    v = std::max(v, std::fabs(a));
    ++pos;
  }
  e = pos - 1;
  return true;
}

// Pivot of the fill row of row R (positions S..E): among the entries not
// below V*TOL, the one whose column appeared latest.  A row without one
// (empty, or TOL > 1), one that overflowed, or one whose pivot is rounding
// left of a cancellation is numerically singular (false).  The
// cancellation is judged in the pivot's own column: the pivot against the
// largest magnitude that column reached in the row while it was reduced
// (the peaks; the whole row's WMAX where none are kept), which scales with
// the row and the column alike, so that the judgement does not depend on
// the scaling of rows and columns.  Otherwise the pivot goes last in the row, the columns of the
// row are marked as met no later than the pivot's column, and the row
// moves in the order to the step where that column first appeared.
bool RankElimination::place_fill_row(IWORD i, IWORD r, IWORD s, IWORD e, double v,
                                     double wmax) {
  IWORD ch = 0, wmark = 0;
  for (IWORD k = s; k <= e; ++k) {
    if (!(std::fabs(A_.get(k)) >= v * tol_)) continue;
    const IWORD cm = CMARK_.get(ICI_.get(k));
    if (cm >= wmark) {
      wmark = cm;
      ch = k;
    }
  }
  double peak = wmax;
  if (peaks_) {
    if (ch != 0) peak = peak_.get(ICI_.get(ch));
    for (IWORD k = s; k <= e; ++k) peak_(ICI_.get(k)) = 0.0;
  }
  const double piv = ch == 0 ? 0.0 : std::fabs(A_.get(ch));
  if (ch == 0 || !(piv > 0.0) || !std::isfinite(wmax) || piv < kFillPivotRel * peak ||
      (!peaks_ && !(piv > splu_k::kSingularPivot)) || wmark < 1 || wmark > i)
    return false;
  {
    const IWORD cc = ICI_.get(ch);
    const double a = A_.get(ch);
    ICI_(ch) = ICI_.get(e);
    A_(ch) = A_.get(e);
    ICI_(e) = cc;
    A_(e) = a;
  }
  PIVPOS_(r) = e;
  for (IWORD k = s; k <= e; ++k) {
    const IWORD c = ICI_.get(k);
    if (CMARK_.get(c) > wmark) CMARK_(c) = wmark;
  }
  CMARK_(ICI_.get(e)) = s;
  for (IWORD k = i; k > wmark; --k) IORN_(k) = IORN_.get(k - 1);
  IORN_(wmark) = -r;
  next_ = e + 1;
  return true;
}

// Forward pass over the final order; with two right-hand sides the second
// pass reuses W after the first solution has gone to X(1..N).
void RankElimination::forward_pass() {
  for (IWORD col = 0; col < (two_ ? 2 : 1); ++col) {
    const IWORD off = col * N_;
    if (col == 1)
      for (IWORD c = 1; c <= N_; ++c) W_(c) = 0.0;
    for (IWORD k = 1; k <= N_; ++k) {
      const IWORD ok = IORN_.get(k);
      const IWORD r = std::abs(ok);
      const IWORD p = PIVPOS_.get(r);
      const IWORD c = ICI_.get(p);
      const auto [lo, hi] = pivot_row(ok, p, c);
      double sum = X_.get(off + r);
      for (IWORD q = lo; q <= hi; ++q) sum = sum - A_.get(q) * W_.get(ICI_.get(q));
      W_(c) = sum / A_.get(p);
    }
    for (IWORD c = 1; c <= N_; ++c) X_(off + c) = W_.get(c);
  }
}

// Backward error of each solution against the matrix as stored; false
// when one exceeds ORVK_SP_BERR_LIMIT.
bool RankElimination::backward_error_small() {
  const SpMatrixView A{N_, IRP_, ICI_, A_};
  bool small = true;
  finite_ = true;
  for (IWORD col = 0; col < (two_ ? 2 : 1); ++col) {
    const double e = sp_backward_error(A, B_, nullptr, X_, nullptr, col * N_, nullptr);
    small = small && e <= splu_k::kBerrLimit;
    finite_ = finite_ && std::isfinite(e);
  }
  return small;
}

// A matrix or order that the method cannot work on (-12).
void RankElimination::misfit(std::string_view what) {
  if (unit_ > 0)
    sp_message(unit_, SpLine().t(what).tag("RANKI"),
               SpLine().t("THE PREVIOUS ORDERING MUST NOT BE USED"));
  IERR_ = kSpOrderBad;
}

// The code and message of an elimination that ended HOW at step I: -10
// when a fill row did not fit below MAXA, -8 when a fill row had no usable
// pivot or the solution's backward error was too large.
void RankElimination::report(Ending how, IWORD i) {
  if (how == Ending::kSolved) return;
  if (unit_ > 0) {
    if (how == Ending::kNoRoom) {
      write_empty(unit_);
      write_rec(unit_, SpLine().t("ELIMINATION TERMINATED AT ROW ").i(i).rec());
      write_rec(unit_, std::string_view("BECAUSE NOT"));
      write_rec(unit_, SpLine().t("ENOUGH SPACE; MAXA TOO SMALL").tag("RANKI").rec());
    } else if (how == Ending::kNoPivot) {
      sp_message(unit_, SpLine().t("MATRIX IS NUMERICALLY SINGULAR AT ROW ").i(i).tag("RANKI"));
    } else {
      sp_message(unit_, SpLine().t("RESIDUAL OF THE SOLUTION TOO LARGE"),
                 SpLine().t("ELIMINATION IS NUMERICALLY UNSTABLE").tag("RANKI"));
    }
  }
  IERR_ = how == Ending::kNoRoom ? kSpNoRoom : kSpNumSing;
}

void RankElimination::restore_order() {
  for (IWORD i = 1; i <= N_; ++i) IORN_(i) = SAVEORD_.get(i);
}

}  // namespace

void INDIAG(IWORD N, double TOL, IV IRP, IV ICI, RV A, RV W, IV IORN, IV PIVPOS) {
  for (IWORD i = 1; i <= N; ++i) {
    const IWORD r = IORN.get(i);
    if (r <= 0) continue;
    double big = 0.0;
    const IWORD ke = IRP.get(r + 1);
    for (IWORD k = IRP.get(r); k < ke; ++k) big = std::max(big, std::fabs(A.get(k)));
    if (big * TOL > std::fabs(A.get(PIVPOS.get(r)))) IORN(i) = -r;
  }
}

void RANKI(IWORD N, double TOL, IWORD MAXA, IWORD MSGUNIT, IV IRP, IV ICI, RV A, RV B, IWORD NRHS,
           RV X, RV W, IV IORN, IV CMARK, IV PIVPOS, IV SAVEORD, IWORD RNKOPT, IWORD& IERR,
           double* TOP, RV PEAK) {
  if (TOP) *TOP = 0.0;
  RankElimination(N, TOL, MAXA, MSGUNIT, IRP, ICI, A, B, NRHS, X, W, IORN, CMARK, PIVPOS, SAVEORD,
                  RNKOPT, IERR, TOP, PEAK)
      .run();
}

}  // namespace orvika
