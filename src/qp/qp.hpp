// Internal routines of the QP solver family, grouped by role: the option
// and state words, the print helpers, the KKT builders, the dense and the
// sparse KKT solvers, the active-set step, the LP set-ups and the simplex
// feasibility check.
//
// Arrays are passed by their first word (1-based in the comments), input
// scalars by value, outputs by reference.  The KKT matrix K = [H Q'; Q 0] is
// symmetric and indefinite; the sparse solvers hold its lower triangle with
// the diagonal in compressed rows (IA, JA, A), rows in the order Hessian,
// equality rows, active inequality rows.  The sparse solvers print to word 2
// of ORVK_NLPINT at the level in word 3 (simplex check: words 82 and 83).
#pragma once

#include <cmath>
#include <cstddef>
#include <string_view>

#include "frame/views.hpp"
#include "orvika/kernels_vector.h"
#include "orvika/orvika_types.h"
#include "orvika/qp.h"
#include "qp/qp_constants.hpp"

namespace orvika {

// ---- Option and state words -------------------------------------------------

// Word K (from 1) of ORVK_NLPINT / ORVK_NLPREA.
inline IWORD& nlpint(int k) { return Vec1<IWORD>(ORVK_NLPINT)(k); }
inline double& nlprea(int k) { return Vec1<double>(ORVK_NLPREA)(k); }

// IRET of the active-set step that fears cycling, and the IFAIL codes of
// GMRES (qp_constants.hpp).
using qp_k::kGmresConverged;
using qp_k::kGmresCycleLimit;
using qp_k::kGmresWorkShort;
using qp_k::kIretCycling;

// ---- Print and timer helpers ------------------------------------------------

namespace qp_detail {

// The dumps of the dense solver, the active-set step, the LP set-ups and the
// driver: the label as given, vectors from offset IOFF.
inline void dump_r(IWORD unit, IWORD n, IWORD ioff, const double* v, std::string_view label) {
  ORVK_VRDUMP(&unit, &n, &ioff, v, label.data(), static_cast<int64_t>(label.size()));
}
inline void dump_i(IWORD unit, IWORD n, IWORD ioff, const IWORD* v, std::string_view label) {
  ORVK_VIDUMP(&unit, &n, &ioff, v, label.data(), static_cast<int64_t>(label.size()));
}
inline void dump_sr(IWORD unit, double v, std::string_view label) {
  ORVK_SRDUMP(&unit, &v, label.data(), static_cast<int64_t>(label.size()));
}
inline void dump_si(IWORD unit, IWORD v, std::string_view label) {
  ORVK_SIDUMP(&unit, &v, label.data(), static_cast<int64_t>(label.size()));
}
inline void size_pr(IWORD unit, IWORD n, std::string_view label) {
  ORVK_SIZEPR(&unit, &n, label.data(), static_cast<int64_t>(label.size()));
}

// ---- Compressed rows --------------------------------------------------------

// The rows of a compressed-row matrix (IA, JA, A), numbered from 1: row I
// holds the entries P = IA(I) .. IA(I+1) - 1, in column JA(P) with value
// A(P).
struct CsrRows {
  Vec1<const IWORD> ia, ja;
  Vec1<const double> a;
  CsrRows(const IWORD* IA, const IWORD* JA, const double* A) : ia(IA), ja(JA), a(A) {}
  IWORD begin(IWORD i) const { return ia(i); }
  IWORD end(IWORD i) const { return ia(i + 1); }
  IWORD col(IWORD p) const { return ja(p); }
  double val(IWORD p) const { return a(p); }
  // V(JA(P)) += A(P) over row I: the row scattered into a dense vector.
  void add_to(IWORD i, Vec1<double> v) const {
    for (IWORD p = begin(i); p < end(i); ++p) v(col(p)) += val(p);
  }
  // Largest magnitude of row I's coefficients.
  double max_abs(IWORD i) const {
    double amax = 0;
    for (IWORD p = begin(i); p < end(i); ++p) amax = std::fmax(amax, std::fabs(val(p)));
    return amax;
  }
};

// ---- Scale of a residual ------------------------------------------------------

// The variables of one problem may be stated in units many powers of ten
// apart (a flow in kmol/s beside a mole fraction), and so may its rows.  A
// row's tolerance is therefore built from that row's own terms, each in its
// own variable's units, and never from a size taken elsewhere (the largest
// variable of the point, the largest row): that would let a row in small
// units pass a violation set by a large one, or fail it on rounding set by
// a large one.  Rescaling a variable or a row leaves the tolerance of
// every row in the same proportion to its terms.

// Size of variable J (from 1) given by its bound rows, when inequalities
// 1..N and N+1..2N hold the upper and lower bounds (one entry each, in
// column J, positive and negative): the smaller nonzero magnitude of the
// bounds the caller states (an absent bound does not count), 0 without.
// It says to what a value of x_j near zero is rounding noise.
inline double bound_size(IWORD j, IWORD n, IWORD meq, IWORD mineq, const IWORD* iac,
                         const IWORD* jac, const double* ac, const double* b) {
  if (mineq < 2 * n) return 0;
  const CsrRows rows(iac, jac, ac);
  const Vec1<const double> B(b);
  double size = 0;
  for (int side = 0; side < 2; ++side) {
    const IWORD i = meq + j + side * n, p = rows.begin(i);
    if (rows.end(i) - p != 1 || rows.col(p) != j) return 0;
    const double c = rows.val(p);
    if (!(side == 0 ? c > 0 : c < 0)) return 0;
    if (B(i) >= qp_k::kAbsentBound * std::fabs(c)) continue;
    const double v = std::fabs(B(i) / c);
    if (v > 0 && (size == 0 || v < size)) size = v;
  }
  return size;
}

// Tolerance on a residual (the excess a_r x - b_r of a constraint row, or a
// Hessian row of a KKT system) whose terms have magnitudes summing to S,
// where the same terms with each variable at least at its own size (its
// bound_size) sum to F >= S: REL S + kRoundRel F.  REL S (REL >= 1e-9, far
// above the kEps of the terms) admits the rounding of the row's value;
// kRoundRel F admits a variable that is zero by rounding of a solve (of
// x_j = 0 a solve leaves noise of the size of x_j's range, not of x_j).
inline double residual_tol(double rel, double s, double f) {
  return rel * s + qp_k::kRoundRel * f;
}

// Constraint row I (from 1) at the point X: S = |b_i| + sum_j |a_ij x_j|,
// returned, and F = |b_i| + sum_j |a_ij| max(|x_j|, bound_size(j)) in
// SIZE, for residual_tol.
inline double row_terms(IWORD i, IWORD n, IWORD meq, IWORD mineq, const IWORD* iac,
                        const IWORD* jac, const double* ac, const double* b, const double* x,
                        double& size) {
  const CsrRows rows(iac, jac, ac);
  const Vec1<const double> X(x);
  double s = std::fabs(Vec1<const double>(b)(i));
  size = s;
  for (IWORD p = rows.begin(i); p < rows.end(i); ++p) {
    const IWORD j = rows.col(p);
    const double a = std::fabs(rows.val(p)), xj = std::fabs(X(j));
    s += a * xj;
    size += a * std::fmax(xj, bound_size(j, n, meq, mineq, iac, jac, ac, b));
  }
  return s;
}

inline double max_abs(IWORD n, const double* x) {
  double m = 0;
  for (IWORD j = 0; j < n; ++j) m = std::fmax(m, std::fabs(x[j]));
  return m;
}

// A symmetric 2x2 pivot block [a b; b c] of the KKT solvers, with its
// determinant ac - b^2 and inverse E = [c -b; -b a]/det.  While the entries
// lie within 2^-480 .. 2^480 these are formed as written (EX = 0).  Beyond,
// where ac or b^2 would overflow or underflow, the block is first scaled by
// 2^-EX (its largest entry brought into [1, 2)): DET then holds the
// determinant of the scaled block, the true one being DET 2^(2 EX), and the
// entries of E, which stay in range for a block that is not near-singular,
// are formed from it.  An entry that is not finite gives DET = NaN.
struct Pivot2 {
  double a = 0, b = 0, c = 0;  // the block, scaled by 2^-EX
  double det = 0;              // determinant of the scaled block
  int ex = 0;
  double e11 = 0, e21 = 0, e22 = 0;  // inverse of the unscaled block

  Pivot2(double a0, double b0, double c0) {
    const double big = std::fmax(std::fabs(a0), std::fmax(std::fabs(b0), std::fabs(c0)));
    if (!(std::isfinite(a0) && std::isfinite(b0) && std::isfinite(c0))) {
      a = a0, b = b0, c = c0;
      det = std::nan("");
      e11 = e21 = e22 = det;
      return;
    }
    if (big == 0 || (big >= 0x1p-480 && big <= 0x1p480)) {
      a = a0, b = b0, c = c0;
      det = a * c - b * b;
      e11 = c / det, e21 = -b / det, e22 = a / det;
      return;
    }
    ex = std::ilogb(big);
    a = std::ldexp(a0, -ex), b = std::ldexp(b0, -ex), c = std::ldexp(c0, -ex);
    det = a * c - b * b;
    e11 = std::ldexp(c / det, -ex), e21 = std::ldexp(-b / det, -ex);
    e22 = std::ldexp(a / det, -ex);
  }
  // |det| of the unscaled block compared with an absolute floor TINY.
  bool below(double tiny) const { return !(std::ldexp(std::fabs(det), 2 * ex) >= tiny); }
};

}  // namespace qp_detail

namespace kkt_detail {

// A label blank-padded (or cut) to the ten characters of the dumps.
struct Label10 {
  char s[10];
  explicit Label10(std::string_view t) {
    for (std::size_t i = 0; i < 10; ++i) s[i] = i < t.size() ? t[i] : ' ';
  }
  std::string_view view() const { return {s, 10}; }
};

// The sparse solvers' and the simplex check's dumps: the label padded to
// ten characters, vectors from offset 0.
void dump_i(IWORD unit, IWORD n, const IWORD* v, std::string_view label);
void dump_r(IWORD unit, IWORD n, const double* v, std::string_view label);
void dump_si(IWORD unit, IWORD v, std::string_view label);
void dump_sr(IWORD unit, double v, std::string_view label);
// A compressed-row matrix of N rows: its row pointers, columns and values
// under the three labels.
inline void dump_rows(IWORD unit, IWORD n, const IWORD* ia, const IWORD* ja, const double* a,
                      std::string_view lia, std::string_view lja, std::string_view la) {
  dump_i(unit, n + 1, ia, lia);
  dump_i(unit, ia[n] - 1, ja, lja);
  dump_r(unit, ia[n] - 1, a, la);
}
void size_pr(IWORD unit, IWORD n, std::string_view label);
// Two empty records, then TEXT from column 5: the phase and case lines.
void phase_line(IWORD unit, std::string_view text);
// Host run time (VLK_TIMINT with mode 1 and the reference word T0).
double timer(double& t0);

}  // namespace kkt_detail

// ---- KKT builders -----------------------------------------------------------

// KKT matrix [H Q'; Q 0] (lower triangle) of the equality rows and the
// active rows IRACT(1..word 4), with right-hand side (-g, b_Q): as
// compressed rows (Hessian entries of magnitude <= 1e-50 dropped) ...
// An equality row i with EQDROP(i) nonzero (one that depends on the
// others, consistently) takes no part: its KKT row is the diagonal entry
// -1 with right-hand side 0, so its multiplier is 0 and K keeps one
// negative eigenvalue per equality row.
void QPKTSP(IWORD N, const double* G, const IWORD* IAH, const IWORD* JAH, const double* H,
            IWORD MEQ, IWORD MINEQ, const double* B, const IWORD* IAC, const IWORD* JAC,
            const double* AC, IWORD NCACT, double* KTCOEF, IWORD* KTIA, IWORD* KTJA, double* RHS,
            const IWORD* IRACT, IWORD IPRINT, const double* EQDROP = nullptr);
// ... or as a packed triangle by rows ((N+NCACT)(N+NCACT+1)/2 words).
void QPKTPK(IWORD N, const double* G, const IWORD* IAH, const IWORD* JAH, const double* H,
            IWORD MEQ, IWORD MINEQ, const double* B, const IWORD* IAC, const IWORD* JAC,
            const double* AC, IWORD NCACT, double* AKKT, double* RHS, const IWORD* IRACT,
            const double* EQDROP = nullptr);

// D (NR rows of NC words) := the MEQ equality rows of the compressed matrix
// and, when IADD is nonzero, the active inequality rows MEQ + IRACT(l),
// l = 1..NACTIV (word 4 of ORVK_NLPINT; at most the NR - MEQ rows D has
// room for).  The ninth argument is not read.
void ACTMAT(IWORD MEQ, IWORD IADD, IWORD NR, IWORD NC, const IWORD* IA, const IWORD* JA,
            const double* A, double* D, const void* NOTUSED, const IWORD* IRACT);

// ---- Dense KKT solver -------------------------------------------------------

// Largest KKT order the dense solver's saved arrays hold (ISWAP needs 2K words).
using qp_k::kLdltMaxOrder;

// Dense symmetric indefinite solve K x = b by Bunch-Parlett diagonal pivoting,
// K packed by rows (lower triangle).  JOB 1 factorise, 2 solve with kept
// factors, other: both.  ISWAP 2N, DWORK N, IPIVOT N words.  ISING kIsingDense on a
// singular (or non-finite) pivot block.
void LDLTBK(double* AK, IWORD N, double* BX, IWORD NRHS, IWORD LDB, IWORD JOB, IWORD* ISWAP,
            double* DWORK, IWORD* IPIVOT, IWORD& ISING, IWORD unit, IWORD IPRINT);

// Negative eigenvalues of a matrix of order N factorised by LDLTBK.
IWORD LDLTNG(const double* AK, IWORD N, const IWORD* ISWAP, const double* DWORK);

// ---- Sparse LDL^T KKT solver ------------------------------------------------

// Solves K x = b by P K P^T = L D L^T with 1x1 and 2x2 pivot blocks.  MODE 0
// factorises afresh; MODE 1 keeps the factors of the previous call and
// eliminates only the rows of newly active constraints.  IA/JA/A (JA and A
// room for NNZ*NFILL entries) are overwritten; B returns P b.  ISING 1 and
// ISROW on a singular pivot block; IFAIL 1 when a work array is too short.
void LESSLV(IWORD MODE, IWORD N, IWORD NNZ, IWORD MEQ, IWORD MINEQ, IWORD NFILL, IWORD* IA,
            IWORD* JA, double* A, double* B, const double* BOLD, double* X, const IWORD* IRACTC,
            const IWORD* IACOLD, IWORD& ISROW, IWORD LDC, double* CWORK, IWORD LRWLES,
            double* RWLES, IWORD LIWLES, IWORD* IWLES, IWORD& ISING, IWORD& IFAIL);

// Solves K x = b with the factors of the last successful LESSLV call of
// order N (B: b on entry, x on return), for a refinement step; false when
// there are no such factors.
bool LESSOL(IWORD N, double* B, const IWORD* IWLES, double* RWLES);

// Negative eigenvalues of the KKT matrix of order N of the last successful
// LESSLV call; -1 when there are no such factors.
IWORD LESNEG(IWORD N, const IWORD* IWLES, const double* RWLES);

// Pivot-block selection: chooses a 1x1 or 2x2 block of the reduced matrix
// (order NCUR, first position IROW), moves it to the top-left corner of the
// matrix, of IP and of the rows of L not yet eliminated; IPVTSZ(KBLK) = 1 or
// 2.  PVTSE1 complete search, PVTSE2 Bunch-Kaufman partial pivoting,
// PVTSE3 partial pivoting with the threshold of ORVK_NLPREA word 7.
void PVTSE1(IWORD NCUR, IWORD NRED, IWORD* IA, IWORD* JA, double* A, IWORD KBLK, IWORD IROW,
            IWORD* IP, IWORD NT, IWORD* IX, IWORD LJ, IWORD* IL, IWORD* JL, double* RL,
            const double* D, IWORD* IPVTSZ, IWORD* ICHAN, IWORD* IW1, IWORD* JW1, double* RW1,
            IWORD* IW2, IWORD* JW2, double* RW2, IWORD& IFAIL);
void PVTSE2(IWORD NCUR, IWORD NRED, IWORD* IA, IWORD* JA, double* A, IWORD KBLK, IWORD IROW,
            IWORD* IP, IWORD NT, IWORD* IX, IWORD LJ, IWORD* IL, IWORD* JL, double* RL,
            const double* D, IWORD* IPVTSZ, IWORD* ICHAN, IWORD* IW1, IWORD* JW1, double* RW1,
            IWORD* IW2, IWORD* JW2, double* RW2, IWORD& IFAIL);
void PVTSE3(IWORD NCUR, IWORD NRED, IWORD* IA, IWORD* JA, double* A, IWORD KBLK, IWORD IROW,
            IWORD* IP, IWORD NT, IWORD* IX, IWORD LJ, IWORD* IL, IWORD* JL, double* RL,
            const double* D, IWORD* IPVTSZ, IWORD* ICHAN, IWORD* IW1, IWORD* JW1, double* RW1,
            IWORD* IW2, IWORD* JW2, double* RW2, IWORD& IFAIL);

// One block elimination step: appends the block IPVTSZ(KBLK) to D (LD words,
// word 11 of ORVK_NLPINT in use), its multipliers to the rows of L, and
// replaces the reduced matrix by its Schur complement.  ISROW = IROW and
// ISING = 1 on a singular block: below 1e-22 in magnitude, and with PSCALE
// (16 N times the largest magnitude of the pivot row in the matrix being
// factorised) above 0 also a 1x1 pivot d with PSCALE + |d| = PSCALE or a
// 2x2 determinant lost in the rounding of its products, as the dense
// solver judges them.
void BPLDLT(IWORD N, IWORD MINEQ, IWORD& NCUR, IWORD LJUNUSED, IWORD* IA, IWORD* JA, double* A,
            IWORD IROW, IWORD KBLK, IWORD* ICHAN, IWORD LJ, IWORD* IL, IWORD* JL, double* RL,
            IWORD LD, double* D, const IWORD* IPVTSZ, IWORD* IW1, IWORD* JW1, double* RW1,
            IWORD* IW2, IWORD* JW2, double* RW2, IWORD NT2UNUSED, IWORD* IDMUL, IWORD* JDMUL,
            double* DMUL, IWORD* IDINV, IWORD* JDINV, double* DINV, IWORD NT, IWORD* IX,
            double* SUBX, IWORD& ISROW, IWORD& ISING, IWORD& IFAIL, double PSCALE = 0);

// Factor update after an active-set change: keeps the factors of the rows
// still present, borders the added rows against them (CWORK, LDC >= NADD,
// NK + NADD columns) and leaves their Schur complement in IA/JA/A; rebuilds
// B in factorisation order.
void UPDAT(IWORD N, IWORD NRED, IWORD* IA, IWORD* JA, double* A, IWORD* IP, IWORD LJ, IWORD* IL,
           IWORD* JL, double* RL, double* D, IWORD* IW1, IWORD* JW1, double* RW1, double* B,
           const double* BOLD, const IWORD* IPVTSZ, const IWORD* IRACTC, const IWORD* IACOLD,
           IWORD& NADD, IWORD& NDEL, IWORD& N1X1, IWORD& N2X2, IWORD* KRADD, IWORD* KADD,
           IWORD* KDEL, IWORD LDC, double* CWORK, IWORD& IFAIL);

// ---- GMRES KKT solver -------------------------------------------------------

// Restarted GMRES for K x = b from the start values X0(1..NX0).  IFAIL 0
// converged, 1 cycle limit reached, 2 a work array too short.
void GMRES(IWORD N, IWORD NX0, const double* X0, const IWORD* IA, const IWORD* JA,
           const double* A, const double* B, double* X, IWORD LIWKGM, IWORD* IWKGM,
           IWORD LRWKGM, double* RWKGM, IWORD& IFAIL);

// Integer and real words GMRES needs for a system of order N.
IWORD gmres_int_words(IWORD n);
IWORD gmres_real_words(IWORD n);

// The restart iteration on caller-supplied blocks.
void GMRES1(IWORD N, IWORD NX0, IWORD M, IWORD LENX, const double* X0, const IWORD* IA,
            const IWORD* JA, const double* A, const double* B, double* X, IWORD* IQ, IWORD* JQ,
            double* QQ, IWORD* IF, IWORD* JF, double* FF, IWORD* IW, IWORD* JW, double* WW,
            IWORD* IX, double* XX, double* V, double* HV, double* AX, double* AV, double* VW,
            double* R0, double* GK, double* Y, double* CC, double* SS, double* H, IWORD MAXIT,
            double TOL, IWORD KRYMAX, IWORD& IFAIL);

// Givens step J: reduces column J of H, renews Q = F Q and the right-hand
// side GK = BETA Q e1; RES = |GK(J+1)|.  Q is bordered for the next step
// while J < M (IQ holds M+2 pointers).
void GMRGIV(IWORD J, IWORD UNUSED2, IWORD M, IWORD LENX, double BETA, IWORD UNUSED6, double* CC,
            double* SS, double* H, IWORD* IQ, IWORD* JQ, double* QQ, IWORD* IF, IWORD* JF,
            double* FF, IWORD* IW, IWORD* JW, double* WW, IWORD* IX, double* XX, double* GK,
            IWORD UNUSED22, double& RES);

// ---- Second-order finish -------------------------------------------------------

// A bound the caller means as absent: an inequality row whose right-hand
// side is at least kAbsentBound times its largest coefficient (x_j <= 1e20,
// -x_j <= 1e20).  Such a row is never activated and never blocks a step.
using qp_k::kAbsentBound;
// Row I counts from 1.
inline bool row_absent(IWORD i, const IWORD* iac, const double* ac, const double* b) {
  const double amax = qp_detail::CsrRows(iac, nullptr, ac).max_abs(i);
  return Vec1<const double>(b)(i) >= kAbsentBound * amax;
}

// Real words QPLMIN needs for N variables and MEQ equality rows.
IWORD qplmin_words(IWORD n, IWORD meq);

// Active-set finish with second-order control from the point X(1..N) and
// the working rows LACT/IRACT(1..NACTIV): moves along Newton steps and
// directions of negative or zero curvature, at most MAXCHG changes of the
// working set (NCHG counts them).  Returns 0 at a local minimiser (X in the
// end layout: x, equality multipliers, one multiplier per inequality), 1
// when a descent direction of non-positive curvature meets no row
// (unbounded below), 2 when the changes ran out; with 1 and 2 X(1..N) is
// the point reached (the working rows those at it) and the rest of X 0.
// W holds qplmin_words(N, MEQ) words; ISWAP, DWORK, IPIVOT are the dense
// solver's arrays.
IWORD QPLMIN(IWORD N, const double* G, const IWORD* IAH, const IWORD* JAH, const double* H,
             IWORD MEQ, IWORD MINEQ, const double* B, const IWORD* IAC, const IWORD* JAC,
             const double* AC, double* X, LWORD* LACT, IWORD* IRACT, IWORD& NACTIV,
             IWORD MAXCHG, IWORD& NCHG, double* W, IWORD* ISWAP, double* DWORK, IWORD* IPIVOT,
             IWORD unit);

// ---- Active-set step ----------------------------------------------------------

// What the active-set step reads of the problem: N variables, MEQ equality
// rows then MINEQ inequality rows a_i x <= b_i in compressed rows (IAC,
// JAC, AC) with right-hand sides B(1..MEQ+MINEQ), and the variant MACT.
struct ActvProblem {
  IWORD n = 0, meq = 0, mineq = 0;
  Vec1<const double> b;
  const IWORD *iac = nullptr, *jac = nullptr;
  const double* ac = nullptr;
  // FESBLE(1..MINEQ): an active row whose value a_i x lies below it is
  // released first when too many rows are active.
  Vec1<const double> fesble;
  IWORD mact = ORVK_QP_MACT_ONE;
  // Room for active rows beyond N - MEQ that dependent equality rows, left
  // out of the KKT systems, make.
  IWORD neqout = 0;
};

// The active set the step changes and the arrays it works in; the solver
// holds them across the iterations of a call.
struct ActvLists {
  // X(1..N+MEQ+NACTIV): the KKT solution, x, the equality multipliers,
  // then the multipliers of the active rows in the order of IRACT.
  Vec1<double> x;
  Vec1<double> rhs;     // RHS(1..MEQ+MINEQ): the constraint values a_i x
  Vec1<double> alphas;  // ALPHAS(1..MINEQ): the ratio of each inequality row
  Vec1<LWORD> lact;     // LACT(1..MINEQ): the active flags
  Vec1<IWORD> iract;    // IRACT(1..NACTIV): the active rows, increasing
  Vec1<IWORD> jflag;    // JFLAG(1..MINEQ): the rows a release chooses from
  Vec1<IWORD> icant;    // ICANT(1..NCANT): rows barred from entering
  IWORD* ncant = nullptr;  // for the rest of the solve
  Vec1<IWORD> iclose;   // ICLOSE(1..MINEQ): near rows that enter in turn
  // The previous iteration: its active rows and its KKT solution.
  Vec1<const IWORD> iacold0;
  Vec1<const double> xold;
};

// The point of smallest violation of the solve: XFSMIN(1..N+MEQ+NACTMN)
// with its active rows IFSMIN(1..NACTMN) and its objective OBJFMN.
struct ActvLeast {
  Vec1<double> xfsmin;
  Vec1<IWORD> ifsmin;
  IWORD* nactmn = nullptr;
  double* objfmn = nullptr;
};

// The KKT solve of this iteration, which the step follows.
struct ActvSolve {
  double objfqp = 0;  // objective g'x + x'Hx/2 at X
  double xhx2 = 0;    // x'Hx/2
  double gtx = 0;     // g'x
  IWORD ising = qp_k::kIsingRegular;       // ISING of the solve (nonzero: it failed)
  IWORD isngll = qp_k::kLastSolveRegular;  // kLastSolveFailed: the previous solve failed
};

// What the step returns.
struct ActvResult {
  // IRET: set to ORVK_QP_INFEASIBLE when the active set is infeasible, else
  // left as it is.
  IWORD* iret = nullptr;
  // The step's smallest ratio at the point of smallest violation (or where
  // a full active set is found infeasible).
  double* aphmax = nullptr;
  // Sum of |b_i - a_i x| over the equality rows, on an infeasible exit.
  double* errceq = nullptr;
  // INDEF, in: kCurvatureNotPositive when the curvature along the last
  // change is not positive, else kCurvaturePositive; out:
  // kCurvatureNotPositive also when a row was chosen by the rules for
  // that case.
  IWORD* indef = nullptr;
};

// Active-set step of the QP solver: from the KKT solution X decides which
// inequalities enter and leave the active list IRACT (word 4 = NACTIV),
// at most N - MEQ + NEQOUT of them.
void QPACTV(const ActvProblem& P, ActvLists& L, ActvLeast& LEAST, const ActvSolve& KKT,
            ActvResult& OUT, IWORD IPRINT);

// Releases at most one active row, with the lists of L (IMODE
// kReleaseBelowFullStep: the largest ratio of JFLAG(1..LEN) below
// 1 - kFullStepMargin; kReleaseLargestRatio: the largest ratio of
// IRACT(1..LEN); other, kReleaseListedRow: row LEN itself, from IRACT
// only).  MINEQ bounds every row number used as an index.  JREL is the row
// released (0: none).
void QPENL1(const ActvProblem& P, ActvLists& L, IWORD& JREL, IWORD LEN, IWORD IMODE,
            IWORD unit, IWORD IPRINT);
// The release step of QPENL1 repeated NPASS times (four names, one body);
// JREL is the row released last.
void QPENL2(const ActvProblem& P, ActvLists& L, IWORD& JREL, IWORD NPASS, IWORD LEN,
            IWORD IMODE, IWORD unit, IWORD IPRINT);
void QPENL3(const ActvProblem& P, ActvLists& L, IWORD& JREL, IWORD NPASS, IWORD LEN,
            IWORD IMODE, IWORD unit, IWORD IPRINT);
void QPENL4(const ActvProblem& P, ActvLists& L, IWORD& JREL, IWORD NPASS, IWORD LEN,
            IWORD IMODE, IWORD unit, IWORD IPRINT);
void QPENL5(const ActvProblem& P, ActvLists& L, IWORD& JREL, IWORD NPASS, IWORD LEN,
            IWORD IMODE, IWORD unit, IWORD IPRINT);

// ---- LP set-ups and report ---------------------------------------------------

// Phase-1 LP (equality and general inequality rows with slack columns of
// cost 1, bounds from inequality rows 1..2N), built and reported; IFLAG 1
// when the LP is found inconsistent.  Needs MINEQ >= 2N.
void QPINX(IWORD N, IWORD MEQ, IWORD MINEQ, const IWORD* IAC, const IWORD* JAC,
           const double* AC, const double* B, double* X, double* OBJC, double* XLB, double* XUB,
           double* BRHS, double* DSOL, IWORD* IRTYPE, IWORD* ICJ, IWORD* JCJ, double* CJ,
           IWORD LDC, double* CWORK, IWORD IPRINT, IWORD& IFLAG);
// Descent LP (costs g over the same rows, no slacks), built and reported;
// IFLAG 1 when it shows no descent direction.  Needs MINEQ >= 2N.
void GTX(IWORD N, IWORD MEQ, IWORD MINEQ, const double* G, const IWORD* IAC, const IWORD* JAC,
         const double* AC, const double* B, double* X, IWORD* ICJ, IWORD* JCJ, double* CJ,
         double* OBJC, double* XLB, double* XUB, double* BRHS, double* DSOL, IWORD* IRTYPE,
         IWORD LDC, double* CWORK, IWORD IPRINT, IWORD unit, IWORD& IFLAG);
// Report of an LP and its solution; LPJOB 1 maximisation (costs negated in
// place), 2 minimisation.  XSOL holds the first NXSOL of the NVAR values
// (the caller's X may be shorter than the LP); only those are printed.
void QPLPDM(IWORD LPJOB, IWORD NVAR, IWORD NCON, const IWORD* IRTYPE, IWORD LDC,
            const double* CWORK, double* OBJC, const double* BRHS, const double* XSOL,
            IWORD NXSOL, const double* DSOL, double& OBJVAL, const double* XLB, const double* XUB,
            IWORD IPRINT);

// ---- Simplex feasibility check ----------------------------------------------

// Phase-1 simplex check of the constraints (MEQ equalities, simple bounds,
// NINSPC general inequalities), or of the point X against the equality rows
// (MODE 1).  A work array that is too short is reported (IFEAS 2).  Unit 80
// is closed after the run unless CLOSE80 is false (the QP solver's own use).
void SPXCHK(const IWORD* ICJ, const IWORD* JCJ, const double* ACJ, IWORD MEQ, IWORD MINEQ,
            const double* B, IWORD N, IWORD UNIT, IWORD LIWORK, IWORD* IWORK, IWORD LRWORK,
            double* RWORK, IWORD& IACT, IWORD& NACT, double* X, IWORD* IACTV, IWORD MODE,
            IWORD& IFEAS, bool CLOSE80 = true);

// Builds the phase-1 tableau, runs SPXITR and evaluates the result.
void SOLVER(const IWORD* ICJ, const IWORD* JCJ, const double* ACJ, IWORD MEQ, IWORD MINEQ,
            IWORD NCJ, IWORD N, IWORD* ITAB, IWORD* JTAB, double* ATAB, IWORD* IA, IWORD* JA,
            double* AV, IWORD* IFILL, IWORD* JFILL, double* AFILL, const double* B, double* XSOL,
            double* ERROR, double* BNDU, double* BNDL, IWORD* NVARS, double* RHSOLD,
            IWORD* INVERT, IWORD* ITOB, IWORD* JTOB, double* ATOB, IWORD& NACT, IWORD UNIT,
            double* X, IWORD MODE, IWORD* IACTV, IWORD& IFEAS);

// POS = position of column K in row J of the tableau, 0 when not stored.
void SPXFND(IWORD J, IWORD K, const IWORD* ITAB, const IWORD* JTAB, const double* UNUSED,
            IWORD& POS);
// Merges the fill list into the tableau, dropping stored entries of
// magnitude at most EPSLON.
void SPXSHF(IWORD* ITAB, IWORD* JTAB, double* ATAB, const IWORD* IFILL, const IWORD* JFILL,
            const double* AFILL, IWORD NFILL, IWORD* IA, IWORD* JA, double* AV, IWORD NROWS,
            IWORD NCOLS);
// One Gauss-Jordan pivot on T(PROW, PCOL) = PIVOT, then the merge.
void SPXPIV(IWORD* ITAB, IWORD* JTAB, double* ATAB, IWORD* IFILL, IWORD* JFILL, double* AFILL,
            IWORD PROW, IWORD PCOL, double PIVOT, IWORD NROWS, IWORD NCOLS, IWORD UNUSED12,
            IWORD* IA, IWORD* JA, double* AV);
// The simplex iteration (entering column by most negative cost, minimum
// ratio row), with reruns at a ten times larger EPSLON.
void SPXITR(IWORD* ITAB, IWORD* JTAB, double* ATAB, IWORD NROWS, IWORD NCOLS, double* XSOL,
            IWORD* NVPIV, IWORD* IA, IWORD* JA, double* AV, IWORD* IFILL, IWORD* JFILL,
            double* AFILL, const double* BNDU, IWORD N, const IWORD* ICJ, const IWORD* JCJ,
            const double* ACJ, const double* RHS, const double* BNDL, IWORD MEQ, double* ERROR,
            IWORD UNIT, const double* RHSOLD, IWORD* NCOUNT, const IWORD* ITOB,
            const IWORD* JTOB, const double* ATOB);

}  // namespace orvika
