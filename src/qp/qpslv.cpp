// ORVK_QPSLV: primal active-set solver for one quadratic program of the
// host's optimiser.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "frame/format.hpp"
#include "frame/units.hpp"
#include "kernels/sparse.hpp"
#include "frame/views.hpp"
#include "orvika/host.h"
#include "orvika/kernels_sparse.h"
#include "qp/qp.hpp"
#include "qp/qp_state.hpp"

namespace {

using orvika::nlpint;
using orvika::Rec;
using orvika::Vec1;

using orvika::qp_k::kCurvatureFloor;
using orvika::qp_k::kCurvatureNotPositive;
using orvika::qp_k::kCurvaturePositive;
using orvika::qp_k::kCertifyAngle;
using orvika::qp_k::kDepTol;
using orvika::qp_k::kDominanceMargin;
using orvika::qp_k::kFeasTol;
using orvika::qp_k::kFinishMinimiser;
using orvika::qp_k::kFinishUnbounded;
using orvika::qp_k::kIsingDense;
using orvika::qp_k::kIsingRegular;
using orvika::qp_k::kIsingSparse;
using orvika::qp_k::kKktFill;
using orvika::qp_k::kLpUnitRange;
using orvika::qp_k::kLastSolveFailed;
using orvika::qp_k::kLastSolveRegular;
using orvika::qp_k::kLdbOneRhs;
using orvika::qp_k::kLdltFactorSolve;
using orvika::qp_k::kLesslvFresh;
using orvika::qp_k::kLesslvUpdate;
using orvika::qp_k::kMaxIter;
using orvika::qp_k::kNoPoint;
using orvika::qp_k::kNoVerdict;
using orvika::qp_k::kPhase1ChangesPerRow;
using orvika::qp_k::kPointFound;
using orvika::qp_k::kQpPrintDetail;
using orvika::qp_k::kQpPrintLists;
using orvika::qp_k::kQpPrintNone;
using orvika::qp_k::kQpPrintSummary;
using orvika::qp_k::kQpPrintVectors;
using orvika::qp_k::kRowsInconsistent;
using orvika::qp_k::kRowsNoRoom;
using orvika::qp_k::kRowsReduced;
using orvika::qp_k::kEps;
using orvika::qp_k::kRound;
using orvika::qp_k::kRowTol;
using orvika::qp_k::kSimplexRange;
using orvika::qp_k::kSpxFeasible;
using orvika::qp_k::kSpxFindReturn;
using orvika::qp_k::kSpxIncomplete;
using orvika::qp_k::kSpxInfeasible;
using orvika::qp_k::kStatTol;
using orvika::qp_k::kMuTol;


IWORD pos0(IWORD n) { return n > 0 ? n : 0; }

void line5(IWORD unit, std::string_view text) {
  orvika::write_empty(unit);
  orvika::write_rec(unit, Rec().X(4).A(text));
}

// Compressed rows 1..NR with IA(1) = 1, pointers not decreasing and column
// numbers in 1..NCOL (in 1..row when LOWER).
bool rows_valid(IWORD nr, IWORD ncol, const IWORD* ia, const IWORD* ja, bool lower) {
  const Vec1<const IWORD> IA(ia), JA(ja);
  if (IA(1) != 1) return false;
  for (IWORD i = 1; i <= nr; ++i) {
    if (IA(i + 1) < IA(i)) return false;
    for (IWORD p = IA(i); p < IA(i + 1); ++p) {
      const IWORD c = JA(p);
      if (c < 1 || c > (lower ? i : ncol)) return false;
    }
  }
  return true;
}

// The feasibility test of a point: row i holds at x when a_i x - b_i <=
// residual_tol(kFeasTol, S_i, F_i) with S_i and F_i the sizes of the row's
// own terms (row_terms; both signs for an equality row).
using orvika::qp_detail::CsrRows;
using orvika::qp_detail::max_abs;
using orvika::qp_detail::residual_tol;
using orvika::qp_detail::row_terms;

// -1 when x does not satisfy every constraint row within its tolerance;
// otherwise the largest t in [0, 1] for which x + t d stays within every
// bound (a row already at or just beyond its bound stops any move that
// would take it further out).
double feasible_step(IWORD n, IWORD meq, IWORD mineq, const IWORD* iac, const IWORD* jac,
                     const double* ac, const double* b, const double* x, const double* d) {
  const CsrRows rows(iac, jac, ac);
  const Vec1<const double> B(b), X(x), D(d);
  double tmax = 1.0;
  for (IWORD i = 1; i <= meq + mineq; ++i) {
    double ax = 0, ad = 0, scale = std::fabs(B(i));
    for (IWORD p = rows.begin(i); p < rows.end(i); ++p) {
      const double a = rows.val(p);
      const IWORD j = rows.col(p);
      ax += a * X(j);
      ad += a * D(j);
      scale += std::fabs(a * X(j));
    }
    double size = 0;
    row_terms(i, n, meq, mineq, iac, jac, ac, b, x, size);
    const double tol = residual_tol(kFeasTol, scale, size), res = ax - B(i);
    // Upper side res + t ad <= tol; an equality row also -(res + t ad) <= tol.
    for (int side = 0; side < (i <= meq ? 2 : 1); ++side) {
      const double rs = side == 0 ? res : -res, ds = side == 0 ? ad : -ad;
      if (!(rs <= tol)) return -1.0;
      if (ds > 0) tmax = std::fmin(tmax, std::fmax(-rs, 0.0) / ds);
    }
  }
  return std::fmax(tmax, 0.0);
}


// Residual a_i x - b_i of constraint row I (from 1) and its scale.
double row_residual(IWORD i, const IWORD* iac, const IWORD* jac, const double* ac,
                    const double* b, const double* x, double& scale) {
  const CsrRows rows(iac, jac, ac);
  const Vec1<const double> B(b), X(x);
  double ax = 0;
  scale = std::fabs(B(i));
  for (IWORD p = rows.begin(i); p < rows.end(i); ++p) {
    const double t = rows.val(p) * X(rows.col(p));
    ax += t;
    scale += std::fabs(t);
  }
  return ax - B(i);
}

// True when x (N words) meets the equality rows and the NSEL inequalities
// listed in SEL as equalities (the rows of a KKT system), or, with SEL null,
// the equality rows and every inequality row; within kRowTol relative to
// the size of each row at x (residual_tol), or within REL when given.
// With ABSOLUTE the tolerance is kRowTol max(1, S) instead (a point from
// the simplex check, whose own tolerances are absolute).
bool rows_hold(IWORD n, IWORD meq, IWORD mineq, const IWORD* iac, const IWORD* jac,
               const double* ac, const double* b, const double* x, IWORD nsel,
               const IWORD* sel, bool absolute = false, double rel = kRowTol) {
  const Vec1<const IWORD> SEL(sel);
  const IWORD nrow = sel ? meq + nsel : meq + mineq;
  for (IWORD q = 1; q <= nrow; ++q) {
    const IWORD i = q <= meq ? q : sel ? meq + SEL(q - meq) : q;
    double scale = 0;
    const double res = row_residual(i, iac, jac, ac, b, x, scale);
    double size = 0;
    if (!absolute) row_terms(i, n, meq, mineq, iac, jac, ac, b, x, size);
    const double tol =
        absolute ? kRowTol * std::fmax(1.0, scale) : residual_tol(rel, scale, size);
    const bool as_equality = q <= meq || sel != nullptr;
    if (!(as_equality ? std::fabs(res) <= tol : res <= tol)) return false;
  }
  return true;
}

// True when the solution X of a KKT system (x, then the multipliers of the
// equality rows and of the NSEL inequalities listed in SEL) meets the
// Hessian rows of that system, H x + g + Q' lambda = 0, each within kRowTol
// relative to the sum of the magnitudes of its own terms (residual_tol:
// row j is in the units of g_j, which no other row shares).  RES and SCALE
// are N words of scratch.
bool hessian_rows_hold(IWORD n, IWORD meq, const double* g, const IWORD* iah, const IWORD* jah,
                       const double* h, const IWORD* iac, const IWORD* jac, const double* ac,
                       const double* x, IWORD nsel, const IWORD* sel, double* res,
                       double* scale, double rel = kRowTol) {
  const CsrRows hrows(iah, jah, h), crows(iac, jac, ac);
  const Vec1<const double> G(g), X(x);
  const Vec1<const IWORD> SEL(sel);
  const Vec1<double> RES(res), SCALE(scale);
  for (IWORD j = 1; j <= n; ++j) {
    RES(j) = G(j);
    SCALE(j) = std::fabs(G(j));
  }
  // H from its lower triangle: entry (i, j), j < i, also stands for (j, i).
  for (IWORD i = 1; i <= n; ++i)
    for (IWORD p = hrows.begin(i); p < hrows.end(i); ++p) {
      const IWORD j = hrows.col(p);
      const double hij = hrows.val(p);
      RES(i) += hij * X(j);
      SCALE(i) += std::fabs(hij * X(j));
      if (j != i) {
        RES(j) += hij * X(i);
        SCALE(j) += std::fabs(hij * X(i));
      }
    }
  for (IWORD q = 1; q <= meq + nsel; ++q) {
    const IWORD r = q <= meq ? q : meq + SEL(q - meq);
    const double lam = X(n + q);
    for (IWORD p = crows.begin(r); p < crows.end(r); ++p) {
      const IWORD j = crows.col(p);
      RES(j) += crows.val(p) * lam;
      SCALE(j) += std::fabs(crows.val(p) * lam);
    }
  }
  for (IWORD j = 1; j <= n; ++j)
    if (!(std::fabs(RES(j)) <= residual_tol(rel, SCALE(j), SCALE(j)))) return false;
  return true;
}

// Gram-Schmidt step, twice over: V (LEN words, its first N the vector) is
// orthogonalised in its first N words against the COUNT orthonormal
// vectors of Q (stride W), every word of it taking the same combination,
// and normalised.  False (V left unnormalised) when its part beyond them
// is below TOL of its length: V depends on them.
bool orthonormalise(IWORD n, const double* q, IWORD w, IWORD count, double* v, IWORD len,
                    double tol = kDepTol) {
  double len0 = 0;
  for (IWORD i = 0; i < n; ++i) len0 += v[i] * v[i];
  for (int pass = 0; pass < 2; ++pass)
    for (IWORD l = 0; l < count; ++l) {
      const double* u = q + l * w;
      double c = 0;
      for (IWORD i = 0; i < n; ++i) c += u[i] * v[i];
      for (IWORD i = 0; i < len; ++i) v[i] -= c * u[i];
    }
  double s = 0;
  for (IWORD i = 0; i < n; ++i) s += v[i] * v[i];
  if (!(s > tol * tol * len0) || !(s > 0)) return false;
  s = std::sqrt(s);
  for (IWORD i = 0; i < len; ++i) v[i] /= s;
  return true;
}


// Column scales of the dependence test: D(j) = 1 / max |a_rj| over the
// NR constraint rows listed by ROW(t), t = 1..NR (1 for a column without
// an entry), so that every column of A D has largest coefficient 1.  The
// rows are then taken at unit length (the test is relative to it): the
// angle between rows does not change with the units of a row or of a
// variable (a flow in kmol/s beside a mole fraction).
template <class RowOf>
void dependence_scales(IWORD n, IWORD nr, RowOf row, const IWORD* iac, const IWORD* jac,
                       const double* ac, double* d) {
  const CsrRows rows(iac, jac, ac);
  const Vec1<double> D(d);
  for (IWORD j = 1; j <= n; ++j) D(j) = 0;
  for (IWORD t = 1; t <= nr; ++t) {
    const IWORD r = row(t);
    if (r < 1) continue;
    for (IWORD p = rows.begin(r); p < rows.end(r); ++p)
      D(rows.col(p)) = std::fmax(D(rows.col(p)), std::fabs(rows.val(p)));
  }
  for (IWORD j = 1; j <= n; ++j) D(j) = D(j) > 0 && std::isfinite(D(j)) ? 1 / D(j) : 1.0;
}

// Row R of the constraints in the units of the scales D, into V (N words).
void scaled_row(IWORD n, IWORD r, const IWORD* iac, const IWORD* jac, const double* ac,
                const double* d, double* v) {
  const CsrRows rows(iac, jac, ac);
  const Vec1<double> V(v);
  const Vec1<const double> D(d);
  for (IWORD i = 1; i <= n; ++i) V(i) = 0;
  for (IWORD p = rows.begin(r); p < rows.end(r); ++p)
    V(rows.col(p)) += rows.val(p) * D(rows.col(p));
}

// Inequalities 1..N and N+1..2N as simple bounds: row MEQ+j holds one
// entry, C x_j with C > 0, and row MEQ+N+j one entry, C x_j with C < 0.
// With UNIT set, every coefficient must be +1 or -1 (the simplex check's
// layout).  LO and UP receive the bounds.  False when there are fewer
// than 2N inequality rows to hold them.
bool bound_rows(IWORD n, IWORD meq, IWORD mineq, const IWORD* iac, const IWORD* jac,
                const double* ac, const double* b, bool unit, double* lo, double* up) {
  if (n < 1 || mineq < 2 * n) return false;
  const CsrRows rows(iac, jac, ac);
  const Vec1<const double> B(b);
  const Vec1<double> LO(lo), UP(up);
  for (IWORD j = 1; j <= n; ++j)
    for (int side = 0; side < 2; ++side) {
      const IWORD i = meq + j + side * n;
      const IWORD p = rows.begin(i);
      if (rows.end(i) - p != 1 || rows.col(p) != j) return false;
      const double c = rows.val(p);
      if (!(side == 0 ? c > 0 : c < 0) || (unit && std::fabs(c) != 1.0)) return false;
      (side == 0 ? UP : LO)(j) = B(i) / c;
    }
  return true;
}

// True when the equality rows, the general rows (beyond the 2N bound rows)
// and the bounds LO, UP keep the size the simplex check can judge: at most
// kSimplexRange.
bool simplex_scale_ok(IWORD n, IWORD meq, IWORD mineq, const IWORD* iac, const IWORD* jac,
                      const double* ac, const double* b, const double* lo, const double* up) {
  const CsrRows rows(iac, jac, ac);
  const Vec1<const double> B(b), LO(lo), UP(up);
  for (IWORD j = 1; j <= n; ++j)
    if (!(std::fabs(LO(j)) + std::fabs(UP(j)) <= kSimplexRange)) return false;
  for (IWORD i = 1; i <= meq + mineq; ++i) {
    if (i == meq + 1) i = meq + 2 * n + 1;
    if (i > meq + mineq) break;
    double size = std::fabs(B(i));
    for (IWORD p = rows.begin(i); p < rows.end(i); ++p) {
      const IWORD j = rows.col(p);
      size += std::fabs(rows.val(p)) * std::fmax(std::fabs(LO(j)), std::fabs(UP(j)));
    }
    if (!(size <= kSimplexRange)) return false;
  }
  return true;
}

}  // namespace

namespace {

using namespace orvika;
using qp_detail::dump_i;
using qp_detail::dump_r;
using qp_detail::dump_si;
using qp_detail::dump_sr;
using qp_detail::size_pr;

// Outcome of the active-set step of one iteration.
enum class Next { kIterate, kEndRun, kReturn };

// One call of ORVK_QPSLV: the arguments, the partitions of the work arrays
// and one member function per named step.  run() reads as the algorithm.
// The partitions of IWRKQP, in the order they are laid out.
enum IntPart : int {
  kIract, kJflag, kIfsmin, kIacold, kIractc, kIacold0, kIcant, kIclose,  // row lists, MINEQ
  kIrtype, kIa, kJa, kIntParts
};
// The partitions of RWRKQP, in the order they are laid out.  XFEAS, the best
// feasible point reached in a call, keeps the label XOLD0 in the printed
// report of the work lengths; the KKT array A takes the rest of RWRKQP.
enum RealPart : int {
  kRhs, kAlphas, kXfsmin, kBp, kBold, kHx, kXold, kXfeas, kDeltx, kObjc, kXub, kXlb, kDsol,
  kAkkt, kRealParts
};
// The partitions that hold a vector of KKT order (KV words each).
constexpr bool kkt_order_part(int p) {
  return p == kXfsmin || p == kBp || p == kBold || p == kXold || p == kXfeas;
}

struct QpSolver {
  // Arguments.
  IWORD n, meq, mineq, iprint;
  const double* G;
  const IWORD *IAH, *JAH;
  const double* H;
  const double* B;
  const IWORD *IAC, *JAC;
  const double *AC, *FESBLE;
  const IWORD* MACT;
  IWORD *NCACT, *ITER;
  double* X;
  const IWORD* LRWRKQP;
  double* RWRKQP;
  const IWORD* LIWRKQP;
  IWORD* IWRKQP;
  LWORD* LACT;
  IWORD* IRET;
  const IWORD* LRWLES;
  double* RWLES;
  const IWORD* LIWLES;
  IWORD *IWLES, *ISING;
  double* APHMAX;
  const IWORD* LDC;
  double* CWORK;
  IWORD* IFAIL;

  orvika::QpSolverKept& s = orvika::g_qp_kept.solver;
  const IWORD unit = nlpint(ORVK_NLPINT_QPUNIT);
  IWORD& nactiv = nlpint(ORVK_NLPINT_NACTIV);
  IWORD& iter = nlpint(ORVK_NLPINT_QPITER);
  IWORD& nacold = nlpint(ORVK_NLPINT_NACTLAST);
  IWORD& nacold0 = nlpint(ORVK_NLPINT_NACTOLD0);
  const IWORD izero = 0;

  // Partitions of the work arrays.
  IWORD nnz = 0, lkt = 0;  // lkt: room of the KKT (or LP) arrays
  IWORD ilen[kIntParts] = {}, ist[kIntParts] = {}, itot = 0;  // lengths, starts, total
  IWORD solver = 0;
  bool sparse_form = false;
  IWORD nfree = 0;
  IWORD rlen[kRealParts] = {}, rtot = 0, kv = 0, rst[kRealParts] = {}, lena = 0;
  IWORD *iract = nullptr, *jflag = nullptr, *ifsmin = nullptr, *iacold = nullptr,
        *iractc = nullptr, *iacold0 = nullptr, *icant = nullptr, *iclose = nullptr,
        *irtype = nullptr, *ia = nullptr, *ja = nullptr;
  double *rhs = nullptr, *alphas = nullptr, *xfsmin = nullptr, *bp = nullptr, *bold = nullptr,
         *hx = nullptr, *xold = nullptr, *xfeas = nullptr, *deltx = nullptr, *objc = nullptr,
         *xub = nullptr, *xlb = nullptr, *dsol = nullptr, *akkt = nullptr;

  // RHS(1..MEQ) when equality rows depend on the others: 1 for each such
  // row, which the KKT systems leave out; null when there is none.
  double* eqdrop = nullptr;
  IWORD meq_rank = 0;  // independent equality rows

  // The active-set step's bundles, held from the partitions for the
  // iterations of the call (hold_active_step).
  ActvProblem actv_problem = {};
  ActvLists actv_lists = {};
  ActvLeast actv_least = {};
  ActvResult actv_result = {};

  // Fingerprints of the active sets solved in this call (cycle detection).
  std::uint64_t seen[kMaxIter + 2] = {};
  IWORD nseen = 0;

  void run();

 private:
  std::uint64_t set_print() const;
  bool set_seen(std::uint64_t f) const;
  IWORD need_for(IWORD k) const;
  bool fits(IWORD k) const { return k <= kv && (sparse_form || k * (k + 1) / 2 <= lena); }
  bool order_fits(IWORD k) const;
  IWORD sparse_fill(IWORD k, IWORD nnzk) const;
  void track_feasible();
  void return_best_feasible();
  void iteration_line() const;
  void dump_lists() const;
  void indefinite() const;
  void timer(double& t) const;
  void end_run();
  bool certified(IWORD k);
  bool finish_holds();
  bool multipliers_hold(double* mu, const IWORD* rows, IWORD count, const double* terms) const;
  bool feasible_known();
  IWORD phase1_point(double* pt, bool* solved = nullptr, bool* certified = nullptr);
  bool farkas_holds(const double* lam, double* work);
  bool inconsistent_rows();
  IWORD phase1_int_words() const;
  IWORD phase1_real_words() const;
  bool search_refused();
  bool hessian_dominant();
  bool rows_independent();
  bool dense_resolve(IWORD k, IWORD& nneg);
  IWORD reduce_equality_rows();
  void end_infeasible(const double* pt);
  double* finish_work();
  IWORD simplex_point(double* pt);
  void simplex_words(IWORD& ineed, IWORD& rneed) const;
  bool finish_start(bool from_x);
  void finish(bool from_x);
  void objective_of_x();

  bool check_structure();
  bool data_finite();
  bool partition_integer_work();
  bool partition_real_work();
  void place_partitions(IWORD korder);
  bool warm_start_valid();
  void cold_start();
  void start_feasible_tracking();
  bool phase1_ends_run(bool warm);
  void iterate();
  bool prepare_iteration(IWORD k);
  bool solve_kkt(IWORD k);
  void refine_sparse(IWORD k);
  void check_solution(IWORD k);
  void evaluate_solution(IWORD k);
  bool failed_solve(IWORD k);
  void hold_active_step();
  Next active_set_step();
  void keep_active_lists();
  void spread_multipliers(const double* from);
  Next step_infeasible();
  Next step_limit();
  // Input refused or a work array short: IFAIL 1 and IRET ORVK_QP_REFUSED.
  void refuse() {
    *IFAIL = ORVK_QP_WORK_SHORT;
    *IRET = ORVK_QP_REFUSED;
  }
};

// True when a KKT system of order K fits RWRKQP and the arrays of the KKT
// solver: the dense solver's own arrays, GMRES's lengths, the sparse
// solver's lengths with its least fill room.
bool QpSolver::order_fits(IWORD k) const {
  if (!fits(k)) return false;
  if (solver == ORVK_QP_KKT_GMRES)
    return *LIWLES >= gmres_int_words(k) && *LRWLES >= gmres_real_words(k);
  if (solver == ORVK_QP_KKT_SPARSE) {
    const IWORD nt = k + mineq;
    return *LIWLES >= 11 * nt + 3 * mineq + 4 * lkt + 6 && *LRWLES >= 7 * nt + 4 * lkt + 1;
  }
  return k <= kLdltMaxOrder;
}

// Fill factor handed to the sparse solver for a KKT matrix of order K with
// NNZK entries: its fill room (NNZK times the factor) is the most that its
// work arrays and the KKT arrays (JA and A, the last partitions of IWRKQP
// and RWRKQP, which hold the reduced matrices) give, at least the
// factor 15, and at most what a dense lower triangle of the largest order
// it may reach needs.
IWORD QpSolver::sparse_fill(IWORD k, IWORD nnzk) const {
  const IWORD nt = k + mineq;
  IWORD room = std::min({*LIWRKQP - ist[kJa], lena, (*LIWLES - 11 * nt - 3 * mineq - 6) / 4,
                         (*LRWLES - 7 * nt - 1) / 4});
  IWORD full = 0;
  if (!__builtin_mul_overflow(nt, nt + 3, &full)) room = std::min(room, full / 2);
  return std::max<IWORD>(kKktFill, room / std::max<IWORD>(nnzk, 1));
}

// Total RWRKQP needs for a KKT system of order K: wider vectors above 2N
// and, with the dense solver, the packed triangle when it exceeds 15 nnz.
IWORD QpSolver::need_for(IWORD k) const {
  const IWORD tri = k * (k + 1) / 2;
  return rtot + 5 * pos0(k - 2 * n) + (sparse_form ? 0 : pos0(tri - lkt));
}

void QpSolver::track_feasible() {
  if (!s.have_feas) {
    for (IWORD i = 0; i < n; ++i) deltx[i] = 0;
    if (feasible_step(n, meq, mineq, IAC, JAC, AC, B, X, deltx) < 0) return;
    for (IWORD i = 0; i < n; ++i) xfeas[i] = X[i];
    s.objf_feas = s.objf;
    s.have_feas = true;
    return;
  }
  for (IWORD i = 0; i < n; ++i) deltx[i] = X[i] - xfeas[i];
  const double tmax = feasible_step(n, meq, mineq, IAC, JAC, AC, B, xfeas, deltx);
  if (tmax <= 0) return;
  // Objective along the move: q(t) = q(0) + t gd + t^2 c / 2.
  SSMVML(n, n, IAH, JAH, 0, H, 0, deltx, 0, hx, 2);
  const double gd = ORVK_DINNER(&n, &izero, G, &izero, deltx) +
                    ORVK_DINNER(&n, &izero, xfeas, &izero, hx);
  const double c = ORVK_DINNER(&n, &izero, deltx, &izero, hx);
  auto q = [&](double t) { return t * gd + t * t * c / 2; };
  double t = tmax;
  if (c > 0 && -gd / c > 0 && -gd / c < tmax && q(-gd / c) < q(tmax)) t = -gd / c;
  const double dq = q(t);
  if (!(dq < 0)) return;
  for (IWORD i = 0; i < n; ++i) xfeas[i] += t * deltx[i];
  s.objf_feas += dq;
}

// A run that stops short of a solution (iteration limit, work space)
// returns the best feasible point reached, without multipliers: the last
// KKT solution need not be feasible.  With none reached it returns the
// point of smallest total violation that the active-set step saved (the
// start point before the first step).
void QpSolver::return_best_feasible() {
  if (!s.have_feas && !s.have_fsmin) return;
  const double* best = s.have_feas ? xfeas : xfsmin;
  for (IWORD i = 0; i < n; ++i) X[i] = best[i];
  for (IWORD i = n; i < n + meq + mineq; ++i) X[i] = 0;
}

void QpSolver::iteration_line() const {
  write_empty(unit);
  write_rec(unit, Rec().X(4).A(" QP ITERATION NO. ").X(2).I(iter, 3));
}

void QpSolver::dump_lists() const {
  dump_i(unit, nactiv, 0, iract, "ACTIV INEQ");
  dump_i(unit, nacold, 0, iacold, "ACTIV OLD ");
}

void QpSolver::indefinite() const {
  line5(unit, "***** PROJECTED HESSIAN IS INDEFINITE *****");
  write_empty(unit);
  write_empty(unit);
}

void QpSolver::timer(double& t) const {
  const IWORD one = 1;
  VLK_TIMINT(&one, &s.t0, &t);
}

// End prints of a run that ends through the active-set step or with an
// infeasible finding.
void QpSolver::end_run() {
  if (iprint >= kQpPrintSummary) {
    dump_r(unit, n, 0, X, "X QP      ");
    dump_sr(unit, s.objf, "MIN OBJF  ");
    dump_r(unit, meq, n, X, "VLAM QP   ");
    if (mineq > 0) dump_r(unit, mineq, n + meq, X, "MU QP     ");
    dump_sr(unit, s.errceq, "ERR CEQ   ");
    *ITER = iter;
    dump_si(unit, *ITER, "AS CHANGE ");
    if (s.gtx >= 0) {
      write_empty(unit);
      write_rec(unit, Rec().X(1).A("WARNING:  QP SOLUTION IS NOT A DESCENT DIRECTION"));
    }
    if (s.indef == kCurvatureNotPositive) indefinite();
  } else {
    *ITER = iter;
  }
  if (*IRET == ORVK_QP_INFEASIBLE && iprint != kQpPrintNone) {
    write_rec(unit, Rec().X(4).A("*** WARNING - QP SOLUTION IS INFEASIBLE ***"));
    write_empty(unit);
    write_rec(unit, Rec().X(9).A("ERROR IN EQUALITY CONSTRAINTS IS").X(2).D(s.errceq, 14, 5, 1));
  }
}

// Objective parts of x = X(1..N), and the error in its equality rows.
void QpSolver::objective_of_x() {
  SSMVML(n, n, IAH, JAH, 0, H, 0, X, 0, hx, 2);
  s.gtx = ORVK_DINNER(&n, &izero, G, &izero, X);
  s.xhx2 = ORVK_DINNER(&n, &izero, X, &izero, hx) / 2;
  s.objf = s.gtx + s.xhx2;
  s.errceq = 0;
  for (IWORD i = 1; i <= meq; ++i) {
    double scale = 0;
    s.errceq += std::fabs(row_residual(i, IAC, JAC, AC, B, X, scale));
  }
}

// True when the KKT solution of order K that ends the run (partition B,
// KKT order) is a local minimiser as the direct solvers certify it: the
// inertia of their factors shows Z'HZ positive definite on the null space
// of the KKT rows (exactly MEQ + NACTIV negative pivots, none zero), and
// the point meets every row and its Hessian rows to the direct solvers'
// accuracy.  A GMRES solution (residual 1e-5, which leaves x undetermined
// far beyond that where rows are nearly parallel) is replaced by that of
// a dense factorisation where it fits, whose inertia then counts; without
// the room it is finished.
bool QpSolver::certified(IWORD k) {
  if (n < 1) return false;
  IWORD nneg = -1;
  if (solver == ORVK_QP_KKT_GMRES && !dense_resolve(k, nneg)) return false;
  for (IWORD i = 0; i < n; ++i) deltx[i] = 0;
  if (feasible_step(n, meq, mineq, IAC, JAC, AC, B, bp, deltx) < 0) return false;
  const IWORD nsel = *NCACT == meq ? 0 : nactiv;
  // The rows of the system hold as equalities to the same accuracy: an
  // active row given a multiplier is met, not merely left unviolated
  // (GMRES stops relative to the whole right-hand side, which rows of
  // small coefficients can miss by more).
  if (!rows_hold(n, meq, mineq, IAC, JAC, AC, B, bp, nsel, iract, false, kFeasTol)) return false;
  if (!hessian_rows_hold(n, meq, G, IAH, JAH, H, IAC, JAC, AC, bp, nsel, iract, hx, deltx,
                         kStatTol))
    return false;
  if (!multipliers_hold(bp + n + meq, iract, nsel, deltx)) return false;
  if (hessian_dominant()) return true;
  if (solver == ORVK_QP_KKT_SPARSE) {
    nneg = LESNEG(k, IWLES, RWLES);
  } else if (solver != ORVK_QP_KKT_GMRES) {
    nneg = LDLTNG(akkt, k, s.iswap, s.dwork);
  }
  // The count shows Z'HZ positive definite only when the KKT rows are
  // independent: dependent rows make K singular, and a pivot of rounding
  // size then counts with either sign.
  return nneg == meq + nactiv && rows_independent();
}

// The multipliers MU(1..COUNT) of the inequality rows ROWS(1..COUNT) (null:
// rows 1..COUNT), by the sign a minimiser needs.  TERMS(1..N) holds, for
// each Hessian row j, the sum of the magnitudes of its terms
// (hessian_rows_hold).  A multiplier below 0 counts as 0 (and is set to
// 0) only when leaving it out moves every Hessian row it enters by no more
// than kMuTol of that row's own terms: |a_ij mu_i| <= kMuTol TERMS(j).
// Both sides change in step when a variable or a row is rescaled, so the
// test holds in any units (a bound row of a variable in small units is
// not outweighed by the gradient of another variable).  False when one
// is negative beyond it: the point is not a minimiser (releasing that row
// lowers the objective).
bool QpSolver::multipliers_hold(double* mu, const IWORD* rows, IWORD count,
                                const double* terms) const {
  const CsrRows crows(IAC, JAC, AC);
  const Vec1<const double> TERMS(terms);
  for (IWORD t = 0; t < count; ++t) {
    if (!(mu[t] < 0)) continue;
    const IWORD r = meq + (rows ? rows[t] : t + 1);
    for (IWORD p = crows.begin(r); p < crows.end(r); ++p)
      if (!(std::fabs(crows.val(p) * mu[t]) <= kMuTol * TERMS(crows.col(p)))) return false;
    mu[t] = 0;
  }
  return true;
}

// The KKT system of order K solved afresh by the dense solver, where its
// packed triangle fits (RWRKQP beyond the partitions, or RWLES): the
// solution replaces the GMRES one in partition B (X keeps the GMRES
// solution, the start of a finish), and NNEG receives
// the inertia count.  False when the system is singular or an active
// row's multiplier turns negative (the run is then finished); true
// without the room, the GMRES solution standing.
bool QpSolver::dense_resolve(IWORD k, IWORD& nneg) {
  const IWORD tri = k * (k + 1) / 2;
  double* ak = k > kLdltMaxOrder ? nullptr : lena >= tri ? akkt : *LRWLES >= tri ? RWLES : nullptr;
  if (ak == nullptr) return true;
  nlpint(ORVK_NLPINT_FACTCUR) = kLesslvFresh;
  QPKTPK(n, G, IAH, JAH, H, meq, mineq, B, IAC, JAC, AC, *NCACT, ak, bold, iract, eqdrop);
  for (IWORD i = 0; i < 2 * k; ++i) s.iswap[i] = 0;
  for (IWORD i = 0; i < k; ++i) s.dwork[i] = 0;
  IWORD ising = kIsingRegular;
  LDLTBK(ak, k, bold, 1, kLdbOneRhs, kLdltFactorSolve, s.iswap, s.dwork, s.ipivot, ising, unit, 0);
  if (ising != kIsingRegular) return false;
  for (IWORD i = 0; i < k; ++i)
    if (!std::isfinite(bold[i])) return false;
  const IWORD nsel = *NCACT == meq ? 0 : nactiv;
  const double mumax = max_abs(nsel, bold + n + meq);
  for (IWORD j = 0; j < nsel; ++j)
    if (bold[n + meq + j] < -kStatTol * std::fmax(1.0, mumax)) return false;
  for (IWORD i = 0; i < k; ++i) bp[i] = bold[i];
  nneg = LDLTNG(ak, k, s.iswap, s.dwork);
  return true;
}

// True when the equality rows and the active rows are independent well
// enough for the factors' certificate (Gram-Schmidt twice over, in the
// finish's work, in the units given, those of the KKT solve): a row whose
// part beyond the earlier rows is below kCertifyAngle of its length is
// too close to them.  Such rows are not called dependent: the finish
// judges them.  False without room for the N (MEQ + NACTIV) words.
bool QpSolver::rows_independent() {
  if (meq_rank + nactiv > n) return false;
  double* q = finish_work();
  if (q == nullptr) return false;
  const CsrRows rows(IAC, JAC, AC);
  const Vec1<const IWORD> IRACT(iract);
  const Vec1<const double> EQDROP(eqdrop);
  IWORD j = 0;
  for (IWORD t = 1; t <= meq + nactiv; ++t) {
    const IWORD r = t <= meq ? t : meq + IRACT(t - meq);
    if (t <= meq && eqdrop != nullptr && EQDROP(t) != 0) continue;
    const Vec1<double> v(q + j * n);
    for (IWORD i = 1; i <= n; ++i) v(i) = 0;
    rows.add_to(r, v);
    if (!orthonormalise(n, q, n, j, v.p, n, kCertifyAngle)) return false;
    ++j;
  }
  return true;
}

// Equality rows that are linear combinations of the others make every KKT
// matrix singular.  Gram-Schmidt (twice over, in the finish's work) on the
// rows in order in the units of dependence_scales, each carrying its
// right-hand side: a row whose part beyond the earlier rows is below
// kDepTol of its length depends on them and is flagged in RHS(1..MEQ), so
// that the KKT systems leave it out.  The minimum-norm point of the
// independent rows in those units (HX) must meet every flagged row within
// the feasibility tolerance, else the rows may admit no point, which only
// the phase-1 LP can prove (inconsistent_rows).  kRowsReduced: done (EQDROP
// null when no row depends); kRowsInconsistent: rows flagged, and a flagged
// row misses that point; kRowsNoRoom: no room for the basis (nothing
// flagged).
IWORD QpSolver::reduce_equality_rows() {
  eqdrop = nullptr;
  meq_rank = meq;
  if (meq == 0 || n < 1) return kRowsReduced;
  double* q = finish_work();
  if (q == nullptr) return kRowsNoRoom;
  const IWORD w = n + 1;  // a basis vector and its right-hand side
  double* d = q + n * w;
  dependence_scales(n, meq, [](IWORD t) { return t; }, IAC, JAC, AC, d);
  const CsrRows rows(IAC, JAC, AC);
  const Vec1<const double> RHSB(B), D(d);
  const Vec1<double> DROP(rhs), HX(hx);
  IWORD rank = 0;
  bool any = false;
  for (IWORD r = 1; r <= meq; ++r) {
    DROP(r) = 1;
    if (rank >= n) {
      any = true;
      continue;
    }
    const Vec1<double> v(q + rank * w);
    scaled_row(n, r, IAC, JAC, AC, d, v.p);
    v(n + 1) = RHSB(r);
    if (!orthonormalise(n, q, w, rank, v.p, w)) {
      any = true;
      continue;
    }
    DROP(r) = 0;
    ++rank;
  }
  if (!any) return kRowsReduced;
  // A flagged row enters the KKT systems as one diagonal entry in place of
  // its coefficients: a flagged row without coefficients adds an entry to
  // arrays sized for the rows as given (LKT words).  Without that room
  // nothing is flagged.
  IWORD added = 0;
  for (IWORD r = 1; r <= meq; ++r)
    if (DROP(r) != 0 && rows.end(r) == rows.begin(r)) ++added;
  if (added > lkt - nnz) return kRowsNoRoom;
  eqdrop = rhs;
  meq_rank = rank;
  // HX = D sum_l beta_l q_l, beta_l the last word of basis vector l.
  for (IWORD i = 1; i <= n; ++i) HX(i) = 0;
  for (IWORD l = 0; l < rank; ++l) {
    const Vec1<const double> ql(q + l * w);
    for (IWORD i = 1; i <= n; ++i) HX(i) += ql(n + 1) * ql(i);
  }
  for (IWORD i = 1; i <= n; ++i) HX(i) *= D(i);
  // Each flagged row must hold there within kFeasTol of its own terms
  // (|b_r| + sum_j |a_rj x_j|): a tolerance that, unlike one that admits
  // the rounding of the point's largest variable, no unit of a variable
  // stretches.
  for (IWORD r = 1; r <= meq; ++r) {
    if (DROP(r) == 0) continue;
    double scale = 0;
    const double res = row_residual(r, IAC, JAC, AC, B, hx, scale);
    if (!(std::fabs(res) <= kFeasTol * scale)) return kRowsInconsistent;
  }
  return kRowsReduced;
}

// Dependent equality rows that disagree at the minimum-norm point of the
// others (in HX).  The phase-1 LP, solved from that point, decides: when
// it finds a point that meets every row, the flagged ones within
// kFeasTol of their own terms, nothing is proven and the run goes on
// (false), the rows flagged; when its point of least violation
// within the bounds still misses a row beyond the feasibility tolerance
// (the rows' disagreement being shown already, one tolerance suffices
// here, where a search without it asks for ten), the run ends infeasible
// there (IRET 1, true).  Without room for the LP, or when it does not
// finish, the disagreement of rows dependent in every set of units stands
// alone: IRET 1 at the minimum-norm point.  Otherwise (the LP finds a point that meets every row, or
// has no room) nothing is proven and the run goes on with the rows
// flagged: the end must then meet them all.
// True when the multipliers LAM of the phase-1 LP (its rows in order: each
// equality row as a_i x <= b_i and -a_i x <= -b_i, then the inequality
// rows, then t >= 0) prove that no x meets the rows.  With y_i = LAM+ -
// LAM- on an equality row and y_i = max(0, LAM) on an inequality row, every
// x meeting the rows has e'x <= y'b, e = A'y; a point within the bounds
// of the bound rows (|x_j| <= X_j) has e'x >= -sum |e_j| X_j.  So
// y'b < -sum |e_j| X_j admits no point, and the test holds that with the
// rounding of both sides (M + 2 roundings of each term, M rows) on the
// margin's side.  Each term changes in step with the units of a row (y_i
// by 1/R_i) and of a variable (a_ij, X_j), so the proof holds in any
// units.  A variable without bounds rows may carry no part of e.  WORK
// is 2N words of scratch.
bool QpSolver::farkas_holds(const double* lam, double* work) {
  const IWORD m = meq + mineq;
  if (!bound_rows(n, meq, mineq, IAC, JAC, AC, B, false, xlb, xub)) return false;
  const CsrRows rows(IAC, JAC, AC);
  const Vec1<const double> RHSB(B);
  const Vec1<double> E(work), EA(work + n);
  for (IWORD j = 1; j <= n; ++j) E(j) = EA(j) = 0;
  double yb = 0, yba = 0;
  for (IWORD i = 1; i <= m; ++i) {
    const double y = i <= meq ? lam[2 * (i - 1)] - lam[2 * (i - 1) + 1]
                              : std::fmax(0.0, lam[2 * meq + (i - meq - 1)]);
    if (y == 0) continue;
    if (!std::isfinite(y) || row_absent(i, IAC, AC, B)) return false;
    yb += y * RHSB(i);
    yba += std::fabs(y * RHSB(i));
    for (IWORD p = rows.begin(i); p < rows.end(i); ++p) {
      E(rows.col(p)) += y * rows.val(p);
      EA(rows.col(p)) += std::fabs(y * rows.val(p));
    }
  }
  const double round = static_cast<double>(m + 2) * kEps;
  double margin = round * yba;
  for (IWORD j = 1; j <= n; ++j) {
    const double xj = std::fmax(std::fabs(xlb[j - 1]), std::fabs(xub[j - 1]));
    const double ej = std::fabs(E(j)) + round * EA(j);
    if (ej == 0) continue;
    if (!std::isfinite(xj) || xj >= kAbsentBound) return false;
    margin += ej * xj;
  }
  return std::isfinite(yb) && std::isfinite(margin) && -yb > margin;
}

bool QpSolver::inconsistent_rows() {
  for (IWORD i = 0; i < n; ++i) xfeas[i] = hx[i];
  bool solved = false, certified = false;
  const IWORD v = phase1_point(xfeas, &solved, &certified);
  if (v == kPointFound) {
    // The feasibility test admits a variable zero by rounding at its
    // range's size, which can cover a small disagreement of the rows: the
    // flagged rows must also hold to their own terms.
    const Vec1<const double> DROP(eqdrop);
    bool held = true;
    for (IWORD r = 1; r <= meq && held; ++r) {
      if (DROP(r) == 0) continue;
      double scale = 0;
      const double res = row_residual(r, IAC, JAC, AC, B, xfeas, scale);
      held = std::fabs(res) <= kFeasTol * scale;
    }
    if (held) return false;
  }
  // Nothing is proven unless the LP's least violation stands beyond its
  // rounding or its multipliers prove that no point exists: the run then
  // goes on without the flagged rows, and its end checks every row.
  if (v != kNoPoint && !certified) return false;
  if (!solved)
    for (IWORD i = 0; i < n; ++i) xfeas[i] = hx[i];
  s.simplex_tried = true;
  s.infeasible = true;
  end_infeasible(xfeas);
  return true;
}

// True when H is positive definite by Gershgorin's theorem (each diagonal
// entry above the sum of the magnitudes of its row's other entries): then
// so is Z'HZ for every Z.
bool QpSolver::hessian_dominant() {
  // HX: the diagonal; DELTX: the sums of the other magnitudes by rows.
  const CsrRows rows(IAH, JAH, H);
  const Vec1<double> DIAG(hx), OFF(deltx);
  for (IWORD i = 1; i <= n; ++i) DIAG(i) = 0;
  for (IWORD i = 1; i <= n; ++i) OFF(i) = 0;
  for (IWORD i = 1; i <= n; ++i)
    for (IWORD p = rows.begin(i); p < rows.end(i); ++p) {
      const IWORD j = rows.col(p);
      const double a = std::fabs(rows.val(p));
      if (j == i) {
        DIAG(i) += rows.val(p);
      } else {
        OFF(i) += a;
        OFF(j) += a;
      }
    }
  for (IWORD i = 1; i <= n; ++i)
    if (!(DIAG(i) > OFF(i) * (1 + kDominanceMargin))) return false;
  return true;
}

// Work of the finish: the words of RWRKQP beyond its partitions, else the
// sparse solvers' real work (whose factors are then given up).  Null when
// neither holds it.
double* QpSolver::finish_work() {
  const IWORD need = qplmin_words(n, meq);
  if (lena >= need) return akkt;
  if (*LRWLES >= need) {
    nlpint(ORVK_NLPINT_FACTCUR) = kLesslvFresh;
    return RWLES;
  }
  return nullptr;
}

// Integer and real words the simplex check needs (inequalities 1..2N the
// bounds of the variables, the rest general rows).
void QpSolver::simplex_words(IWORD& ineed, IWORD& rneed) const {
  const IWORD ninspc = mineq - 2 * n, ncj = meq + n, nz1 = IAC[ncj];
  const IWORD uu = ncj + 3 * n + 1;
  ineed = 3 * uu + 128 * nz1 + 3 * n + mineq + ninspc + meq + 4 * n;
  rneed = 4 * 26 * nz1 + 2 * (mineq + ninspc) + 2 * (meq + mineq + n + ninspc) + meq + mineq +
          3 * n;
}

// A feasible point from the simplex check (inequalities 1..2N the bounds of
// the variables, coefficients +1 and -1): kPointFound (in PT), kNoPoint
// (the rows admit none), kNoVerdict (another layout, data beyond the
// check's tolerances, or too little work).
IWORD QpSolver::simplex_point(double* pt) {
  for (IWORD j = 0; j < n; ++j) pt[j] = 0;
  if (mineq < 2 * n || n < 1 || !bound_rows(n, meq, mineq, IAC, JAC, AC, B, true, xlb, xub))
    return kNoVerdict;
  for (IWORD j = 0; j < n; ++j)
    if (xlb[j] - xub[j] > kFeasTol * std::max({1.0, std::fabs(xlb[j]), std::fabs(xub[j])}))
      return kNoPoint;
  if (!simplex_scale_ok(n, meq, mineq, IAC, JAC, AC, B, xlb, xub)) return kNoVerdict;
  // Without the check's work the phase-1 LP stands in (no shortage line).
  IWORD ineed = 0, rneed = 0;
  simplex_words(ineed, rneed);
  if (*LIWLES < ineed || *LRWLES < rneed) return kNoVerdict;
  IWORD& w89 = nlpint(ORVK_NLPINT_NINSPC);
  const IWORD keep89 = w89;
  w89 = mineq - 2 * n;
  IWORD iact = 0, nact = 0, ifeas = 0;
  SPXCHK(IAC, JAC, AC, meq, mineq, B, n, unit, *LIWLES, IWLES, *LRWLES, RWLES, iact, nact, pt,
         jflag, kSpxFindReturn, ifeas, false);
  w89 = keep89;
  nlpint(ORVK_NLPINT_FACTCUR) = kLesslvFresh;
  if (ifeas == kSpxInfeasible)
    return rows_hold(n, meq, mineq, IAC, JAC, AC, B, pt, 0, nullptr, true) ? kNoVerdict : kNoPoint;
  if (ifeas == kSpxFeasible && rows_hold(n, meq, mineq, IAC, JAC, AC, B, pt, 0, nullptr))
    return kPointFound;
  return kNoVerdict;
}

// Words of the phase-1 LP below: its rows (every equality row twice, the
// column of t added to each, and t >= 0) and QPLMIN's work for N + 1
// variables.
IWORD QpSolver::phase1_int_words() const {
  const IWORD nv = n + 1, m1 = 2 * meq + mineq + 1;
  const IWORD nza = (IAC[meq + mineq] - 1) + (IAC[meq] - 1) + m1;
  return (nv + 1) + 1 + (m1 + 1) + nza + 2 * m1;
}
IWORD QpSolver::phase1_real_words() const {
  const IWORD nv = n + 1, m1 = 2 * meq + mineq + 1;
  const IWORD nza = (IAC[meq + mineq] - 1) + (IAC[meq] - 1) + m1;
  return 1 + nv + nza + m1 + (nv + m1) + qplmin_words(nv, 0);
}

// The search for a first feasible point found no room for its LP in RWLES
// and IWLES nor in the KKT partitions: the run ends refused (IRET 5) with
// the RWRKQP total that holds it, rather than going on without the finish
// it would start.  True when the run ends.
bool QpSolver::search_refused() {
  if (!s.search_short) return false;
  write_empty(unit);
  write_rec(unit, Rec().X(4).A(" WORKING STORAGE FOR RWRKQP HAS TO BE INCREASED TO").I(
                      rst[kAkkt] + std::max(lkt, phase1_real_words()), 6));
  write_empty(unit);
  return_best_feasible();
  refuse();
  return true;
}

// Phase 1 for any layout of rows: the LP min t over (x, t) subject to
// a_i x - s_i t <= b_i for every inequality, +-(a_i x - b_i) - s_i t <= 0
// for every equality and t >= 0, s_i the largest coefficient of row i (1
// for a row without one), solved by the second-order finish from x = PT (t
// the largest violation there), in the sparse solvers' work arrays.  When
// inequalities 1..2N are bounds of the variables that do not cross, they
// stay hard (s_i = 0) and PT is first moved into them.  The solution is the
// point of least violation: within the bounds, the largest violation of a
// row measured in units of its largest coefficient, which does not change
// when a row is scaled.  kPointFound: PT meets every row; kNoPoint: PT, the
// point of least violation, misses a row by more than ten times the
// feasibility tolerance, so the rows admit no point; kNoVerdict: work too
// short, the LP not solved, or the least violation within ten tolerances.
// SOLVED, when given, tells whether the LP was solved (PT its point).
// The LP is solved in units where each variable's column of the equality
// and general rows has largest coefficient 1, where it is far from that
// (the point is the same).
IWORD QpSolver::phase1_point(double* pt, bool* solved, bool* certified) {
  if (solved != nullptr) *solved = false;
  if (certified != nullptr) *certified = false;
  const IWORD nv = n + 1, m1 = 2 * meq + mineq + 1, nzc = IAC[meq + mineq] - 1;
  const IWORD nza = nzc + (IAC[meq] - 1) + m1;
  const IWORD ineed = phase1_int_words(), rneed = phase1_real_words();
  if (n < 1) return kNoVerdict;
  // The LP runs in the sparse solvers' arrays when they hold it, else in
  // the KKT partitions of RWRKQP and IWRKQP, which every iteration builds
  // afresh (the QP has no use for them until its next KKT system).
  IWORD* iwork = nullptr;
  double* rwork = nullptr;
  if (*LIWLES >= ineed && *LRWLES >= rneed) {
    nlpint(ORVK_NLPINT_FACTCUR) = kLesslvFresh;
    iwork = IWLES;
    rwork = RWLES;
  } else if (ilen[kIa] + ilen[kJa] >= ineed && lena >= rneed) {
    iwork = ia;
    rwork = akkt;
  } else {
    s.search_short = true;
    return kNoVerdict;
  }
  IWORD* iah1 = iwork;
  IWORD* jah1 = iah1 + nv + 1;
  IWORD* iac1 = jah1 + 1;
  IWORD* jac1 = iac1 + m1 + 1;
  LWORD* lact1 = jac1 + nza;
  IWORD* iract1 = lact1 + m1;
  double* h1 = rwork;
  double* g1 = h1 + 1;
  double* ac1 = g1 + nv;
  double* b1 = ac1 + nza;
  double* x1 = b1 + m1;
  double* w1 = x1 + nv + m1;
  for (IWORD i = 0; i <= nv; ++i) iah1[i] = 1;  // H = 0
  jah1[0] = 1;
  h1[0] = 0;
  for (IWORD j = 0; j < nv; ++j) g1[j] = j == n ? 1.0 : 0.0;
  IWORD q = 0, r1 = 0;
  double t0 = 0;
  bool hard = mineq >= 2 * n && bound_rows(n, meq, mineq, IAC, JAC, AC, B, false, xlb, xub);
  for (IWORD j = 0; j < n && hard; ++j) hard = xlb[j] <= xub[j];
  for (IWORD j = 0; j < n && hard; ++j) pt[j] = std::fmin(std::fmax(pt[j], xlb[j]), xub[j]);
  // The LP is solved in the units of dependence_scales over the equality
  // and general rows (the bound rows scale with their variables), x_j =
  // D(j) y_j (D in DELTX), so that no unit of a variable decides which
  // rows it finds dependent or which direction flat; a row's violation is
  // measured in units of its largest coefficient in those units.
  auto row_of = [&](IWORD t) -> IWORD { return hard && t > meq && t <= meq + 2 * n ? 0 : t; };
  dependence_scales(n, meq + mineq, row_of, IAC, JAC, AC, deltx);
  // A column whose largest coefficient is within kLpUnitRange of 1 keeps
  // its units: only variables stated in far-off units are rescaled.
  for (IWORD j = 0; j < n; ++j)
    if (deltx[j] >= 1 / kLpUnitRange && deltx[j] <= kLpUnitRange) deltx[j] = 1;
  const Vec1<const double> D(deltx);
  // Row I (from 1) of the constraints, times SIGN, as the next LP row.
  const CsrRows rows(IAC, JAC, AC);
  const Vec1<const double> PT(pt), RHSB(B);
  auto add_row = [&](IWORD i, double sign) {
    const bool soft = !hard || i <= meq || i > meq + 2 * n;
    iac1[r1] = q + 1;
    double ax = 0, amax = 0;
    for (IWORD p = rows.begin(i); p < rows.end(i); ++p) {
      jac1[q] = rows.col(p);
      ac1[q++] = sign * rows.val(p) * D(rows.col(p));
      ax += rows.val(p) * PT(rows.col(p));
      amax = std::fmax(amax, std::fabs(rows.val(p) * D(rows.col(p))));
    }
    if (!(amax > 0) || !std::isfinite(amax)) amax = 1;
    if (soft) {
      jac1[q] = nv;
      ac1[q++] = -amax;
    }
    b1[r1++] = sign * RHSB(i);
    if (soft && !row_absent(i, IAC, AC, B)) t0 = std::fmax(t0, sign * (ax - RHSB(i)) / amax);
  };
  for (IWORD i = 1; i <= meq; ++i) {
    add_row(i, 1.0);
    add_row(i, -1.0);
  }
  for (IWORD i = meq + 1; i <= meq + mineq; ++i) add_row(i, 1.0);
  iac1[r1] = q + 1;  // t >= 0
  jac1[q] = nv;
  ac1[q++] = -1.0;
  b1[r1++] = 0.0;
  iac1[r1] = q + 1;
  for (IWORD j = 0; j < n; ++j) x1[j] = pt[j] / deltx[j];
  x1[n] = t0;
  for (IWORD i = 0; i < m1; ++i) lact1[i] = ORVK_FALSE;
  IWORD nact1 = 0, nchg = 0;
  const IWORD izero1 = 0;
  const IWORD code =
      QPLMIN(nv, g1, iah1, jah1, h1, izero1, m1, b1, iac1, jac1, ac1, x1, lact1, iract1, nact1,
             kPhase1ChangesPerRow * (nv + m1), nchg, w1, s.iswap, s.dwork, s.ipivot, unit);
  if (code != kFinishMinimiser) return kNoVerdict;
  if (solved != nullptr) *solved = true;
  if (certified != nullptr) *certified = farkas_holds(x1 + nv, w1);
  for (IWORD j = 0; j < n; ++j) pt[j] = x1[j] * deltx[j];
  for (IWORD i = 0; i < n; ++i) deltx[i] = 0;
  if (feasible_step(n, meq, mineq, IAC, JAC, AC, B, pt, deltx) >= 0) return kPointFound;
  // A proof needs the least violation T itself beyond the LP's rounding: T
  // is in units of each row's largest coefficient in the units of D, where
  // no variable's or row's units count, and the LP resolves it to about
  // its tolerance times the size of its point there.  A point whose rows
  // miss their own terms only by what the LP leaves of T = 0 proves nothing.
  const double ymax = std::fmax(1.0, max_abs(n, x1));
  if (!(x1[n] > 10 * kFeasTol * ymax)) return kNoVerdict;
  return rows_hold(n, meq, mineq, IAC, JAC, AC, B, pt, 0, nullptr, false, 10 * kFeasTol)
             ? kNoVerdict
             : kNoPoint;
}

// True when a feasible point is known: one reached by the iteration, else
// (once per call) one of the simplex check or of the phase-1 LP, then
// kept as the best.
bool QpSolver::feasible_known() {
  if (s.have_feas || s.simplex_tried) return s.have_feas;
  s.simplex_tried = true;
  IWORD v = simplex_point(hx);
  if (v == kNoVerdict) {
    for (IWORD i = 0; i < n; ++i) hx[i] = s.have_fsmin ? xfsmin[i] : 0.0;
    v = phase1_point(hx);
  } else if (v == kNoPoint) {
    // A proof of the simplex check: the point of least violation from the
    // phase-1 LP where it runs (it starts from the simplex's point).
    for (IWORD i = 0; i < n; ++i) xfeas[i] = hx[i];
    if (phase1_point(xfeas) == kNoPoint)
      for (IWORD i = 0; i < n; ++i) hx[i] = xfeas[i];
  }
  if (v != kPointFound) {
    // XFEAS keeps the point of least violation of a proof.
    s.infeasible = v == kNoPoint;
    for (IWORD i = 0; i < n && s.infeasible; ++i) xfeas[i] = hx[i];
    return false;
  }
  for (IWORD i = 0; i < n; ++i) xfeas[i] = hx[i];
  SSMVML(n, n, IAH, JAH, 0, H, 0, xfeas, 0, hx, 2);
  s.objf_feas = ORVK_DINNER(&n, &izero, G, &izero, xfeas) +
                ORVK_DINNER(&n, &izero, xfeas, &izero, hx) / 2;
  s.have_feas = true;
  return true;
}

// Start of the finish: X(1..N) with the active rows of LACT when FROM_X
// (a KKT solution that meets every row), else the best feasible point
// reached, else (no inequality rows) the origin, else a point of the
// simplex check or of the phase-1 LP.  False when there is none; IRET 1
// (X(1..N) in HX) when they prove the rows admit no point.
bool QpSolver::finish_start(bool from_x) {
  // The KKT solution must meet every row to the feasibility tolerance (an
  // end taken as valid admits misses up to kRowTol).
  for (IWORD i = 0; i < n && from_x; ++i) deltx[i] = 0;
  if (from_x && feasible_step(n, meq, mineq, IAC, JAC, AC, B, X, deltx) >= 0) return true;
  for (IWORD i = 0; i < mineq; ++i) LACT[i] = ORVK_FALSE;
  nactiv = 0;
  if (mineq == 0) {
    for (IWORD i = 0; i < n; ++i) X[i] = 0;
    return true;
  }
  if (feasible_known()) {
    for (IWORD i = 0; i < n; ++i) X[i] = xfeas[i];
    return true;
  }
  if (s.infeasible) *IRET = ORVK_QP_INFEASIBLE;
  return false;
}

// True when the point and multipliers X the second-order finish gives as a
// minimiser are one as the run promises it, each test in terms that change
// in step with the units of a variable or a row: X meets every row
// (feasible_step), every Hessian row g + H x + A' lambda = 0 holds within
// kStatTol of its own terms, with the multipliers of all rows (a row
// taken as dependent and given multiplier 0 leaves the part of the
// gradient along it unmet), and no multiplier of an inequality row is
// negative beyond multipliers_hold.  The finish's own tests measure
// against the largest gradient over all variables, which in mixed units
// passes a whole Hessian row in small units.
bool QpSolver::finish_holds() {
  // Non-finite values pass the relative tests below (an infinite term
  // makes its row's tolerance infinite): they are never a minimiser.
  for (IWORD i = 0; i < n + meq + mineq; ++i)
    if (!std::isfinite(X[i])) return false;
  for (IWORD i = 0; i < n; ++i) deltx[i] = 0;
  if (feasible_step(n, meq, mineq, IAC, JAC, AC, B, X, deltx) < 0) return false;
  // Every inequality row in the sum: those not in the final set have
  // multiplier 0.
  const IWORD* none = nullptr;
  if (!hessian_rows_hold(n, meq + mineq, G, IAH, JAH, H, IAC, JAC, AC, X, 0, none, hx, deltx,
                         kStatTol))
    return false;
  return multipliers_hold(X + n + meq, nullptr, mineq, deltx);
}

// The run ends through the second-order finish: a local minimiser (IRET 0),
// a direction of descent that no row blocks (IRET 4), or no answer within
// the changes allowed (IRET 2, X the best point reached).
void QpSolver::finish(bool from_x) {
  double* w = finish_work();
  if (w == nullptr) {
    write_empty(unit);
    write_rec(unit, Rec().X(4).A(" WORKING STORAGE FOR RWRKQP HAS TO BE INCREASED TO").I(
                        rst[kAkkt] + qplmin_words(n, meq), 6));
    write_empty(unit);
    return_best_feasible();
    refuse();
    return;
  }
  if (!finish_start(from_x)) {
    if (search_refused()) return;
    if (*IRET == ORVK_QP_INFEASIBLE) {
      end_infeasible(xfeas);
      return;
    }
    return_best_feasible();
    *IRET = ORVK_QP_MAX_ITERATIONS;
    *ITER = iter;
    if (iprint != kQpPrintNone) {
      write_empty(unit);
      write_rec(unit, Rec().X(4).A("*** MAXIMUM NUMBER OF").I(kMaxIter, 3).A(
                          " QP ITERATIONS EXCEEDED ***"));
    }
    return;
  }
  IWORD nchg = 0;
  const IWORD code = QPLMIN(n, G, IAH, JAH, H, meq, mineq, B, IAC, JAC, AC, X, LACT, iract,
                            nactiv, kMaxIter + 2 * n, nchg, w, s.iswap, s.dwork, s.ipivot, unit);
  iter += nchg;
  *NCACT = meq + nactiv;
  s.k = n + meq + nactiv;
  nacold = 0;
  nacold0 = 0;
  objective_of_x();
  if (code == kFinishMinimiser && finish_holds()) {
    // The answer no longer rests on a failed KKT solve.
    *IRET = ORVK_QP_SOLVED;
    *ISING = kIsingRegular;
    s.indef = kCurvaturePositive;
    if (iprint >= kQpPrintSummary) line5(unit, "CURRENT QP SOLUTION IS VALID");
    end_run();
    return;
  }
  for (IWORD i = n; i < n + meq + mineq; ++i) X[i] = 0;
  *ITER = iter;
  if (code == kFinishUnbounded) {
    *IRET = ORVK_QP_UNBOUNDED;
    if (iprint != kQpPrintNone) line5(unit, "*** QP OBJECTIVE IS UNBOUNDED BELOW ***");
    return;
  }
  *IRET = ORVK_QP_MAX_ITERATIONS;
  if (iprint != kQpPrintNone) {
    write_empty(unit);
    write_rec(unit, Rec().X(4).A("*** MAXIMUM NUMBER OF").I(kMaxIter, 3).A(
                        " QP ITERATIONS EXCEEDED ***"));
  }
}

void QpSolver::run() {
  *IRET = ORVK_QP_SOLVED;
  iter = 0;
  nlpint(ORVK_NLPINT_FACTCUR) = kLesslvFresh;
  s.ncant = 0;
  if (!check_structure() || !partition_integer_work() || !partition_real_work()) return;
  place_partitions(n + meq);
  if (iprint >= kQpPrintSummary) {
    write_empty(unit);
    write_rec(unit, Rec().X(19).A("*** QPSLV ENTERED ***"));
  }
  // Rows left out of the KKT systems (which keep their places) make room
  // for active rows, as far as the vectors of KKT order hold them: up to
  // N - rank, K = 2N + MEQ - rank, when RWRKQP has the words for it.
  const IWORD reduced = reduce_equality_rows();
  if (reduced == kRowsReduced && meq_rank < meq) {
    place_partitions(2 * n + meq - meq_rank);
    // Beyond N - MEQ active rows only as far as every work array holds the
    // order: the lengths of the header, sized for N - MEQ, then suffice.
    IWORD ktop = n + meq + std::min(mineq, n - meq_rank);
    const IWORD kdoc = n + meq + std::min(mineq, pos0(n - meq));
    while (ktop > kdoc && !order_fits(ktop)) --ktop;
    nfree = std::max<IWORD>(0, std::min(n - meq_rank, ktop - n - meq));
  }
  if (reduced == kRowsInconsistent && inconsistent_rows()) return;
  const bool warm = warm_start_valid();
  if (warm) {
    s.k = n + meq + nactiv;
    *NCACT = meq + nactiv;
  } else {
    cold_start();
  }
  start_feasible_tracking();
  s.simplex_tried = false;
  s.infeasible = false;
  s.search_short = false;
  for (IWORD i = 0; i < n; ++i) xfsmin[i] = X[i];
  s.have_fsmin = mineq > 0;
  if (phase1_ends_run(warm)) return;
  iterate();
}

bool QpSolver::check_structure() {
  if (n < 0 || meq < 0 || mineq < 0 || !rows_valid(n, n, IAH, JAH, true) ||
      !rows_valid(meq + mineq, n, IAC, JAC, false)) {
    line5(unit, " INVALID PROBLEM SIZE OR ROW STRUCTURE");
    refuse();
    return false;
  }
  nnz = (IAH[n] - 1) + (IAC[meq + mineq] - 1);
  lkt = kKktFill * nnz;
  return data_finite();
}

// Every number of the problem must be finite, but the right-hand side of
// an inequality row, which may be +Inf (an absent bound): a NaN or an
// infinity would pass through the KKT solves and every test of a point.
// The first one found is named with its array and position (from 1).
bool QpSolver::data_finite() {
  struct Array {
    std::string_view name;
    const double* v;
    IWORD len;
  };
  const Array arrays[] = {{"G", G, n},
                          {"H", H, IAH[n] - 1},
                          {"AC", AC, IAC[meq + mineq] - 1},
                          {"B", B, meq + mineq}};
  for (const Array& a : arrays)
    for (IWORD i = 0; i < a.len; ++i) {
      const double v = a.v[i];
      if (std::isfinite(v) || (a.v == B && i >= meq && v > 0 && std::isinf(v))) continue;
      write_empty(unit);
      write_rec(unit, Rec().X(4).A(" NON-FINITE VALUE IN ").A(a.name).A(" AT POSITION").I(i + 1, 10));
      refuse();
      return false;
    }
  return true;
}

// Integer work partitions.
bool QpSolver::partition_integer_work() {
  static constexpr std::string_view ilab[kIntParts] = {
      "IRACT     ", "JFLAG     ", "IFSMIN    ", "IACOLD    ", "IRACTC    ", "IACOLD0   ",
      "ICANT     ", "ICLOSE    ", "IRTYPE    ", "IA        ", "JA        "};
  for (int p = kIract; p <= kIclose; ++p) ilen[p] = mineq;
  ilen[kIrtype] = pos0(meq + mineq - 2 * n);
  ilen[kIa] = 3 * n + meq + 1;
  ilen[kJa] = lkt;
  itot = 0;
  for (int p = 0; p < kIntParts; ++p) {
    ist[p] = itot;
    itot += ilen[p];
  }
  if (iprint >= kQpPrintDetail) {
    // IA is reported at the 2N + 1 words of the KKT row pointers.
    for (int p = 0; p < kIntParts; ++p) size_pr(unit, p == kIa ? 2 * n + 1 : ilen[p], ilab[p]);
    size_pr(unit, itot, "TOT-IWKQP ");
  }
  if (*LIWRKQP < itot) {
    write_empty(unit);
    write_rec(unit, Rec().X(4).A(" WORKING STORAGE FOR IWRKQP HAS TO BE INCREASED TO").I(itot, 6));
    write_empty(unit);
    refuse();
    return false;
  }
  return true;
}

// Real work partitions, checked against the total of their documented
// lengths.  The KKT order K = N + MEQ + NACTIV grows with the active set,
// so whether the system of the current order fits is checked in each
// iteration (need_for).  Words beyond the total go to the KKT array A, the
// last partition; when MEQ > N (K = N + MEQ above 2N) they first widen the
// five vectors of KKT order to N + MEQ, when they can.
bool QpSolver::partition_real_work() {
  solver = nlpint(ORVK_NLPINT_KKTSOLV);
  sparse_form = solver == ORVK_QP_KKT_SPARSE || solver == ORVK_QP_KKT_GMRES;
  nfree = n - meq;
  const IWORD l = pos0(2 * meq + mineq - n);
  static constexpr std::string_view rlab[kRealParts] = {
      "RHS       ", "ALPHAS    ", "XFSMIN    ", "B         ", "BOLD      ",
      "HX        ", "XOLD      ", "XOLD0     ", "DELTX     ", "OBJC      ",
      "XUB       ", "XLB       ", "DSOL      ", "A         "};
  rlen[kRhs] = meq + mineq;
  rlen[kAlphas] = mineq;
  for (int p = 0; p < kRealParts; ++p)
    if (kkt_order_part(p)) rlen[p] = 2 * n;  // KV words once placed
  rlen[kHx] = n;
  rlen[kDeltx] = n;
  for (int p : {kObjc, kXub, kXlb, kDsol}) rlen[p] = l;  // the phase-1 LP's vectors
  rlen[kAkkt] = lkt;
  rtot = 0;
  for (int p = 0; p < kRealParts; ++p) rtot += rlen[p];
  if (iprint >= kQpPrintDetail) {
    for (int p = 0; p < kRealParts; ++p) size_pr(unit, rlen[p], rlab[p]);
    size_pr(unit, rtot, "TOT-RWKQP ");
  }
  if (*LRWRKQP < rtot) {
    write_empty(unit);
    write_rec(unit, Rec().X(4).A(" WORKING STORAGE FOR RWRKQP HAS TO BE INCREASED TO").I(rtot, 6));
    write_empty(unit);
    refuse();
    return false;
  }
  return true;
}

// The five vectors of KKT order (XFSMIN, B, BOLD, XOLD, XOLD0) hold KV
// words each; K never exceeds N + MEQ + max(0, N - MEQ) since the active
// set is held to N - MEQ rows.
void QpSolver::place_partitions(IWORD korder) {
  const IWORD surplus = *LRWRKQP - rtot;
  kv = 2 * n;
  for (IWORD want : {korder, n + meq})
    if (want > kv && surplus >= 5 * (want - 2 * n)) {
      kv = want;
      break;
    }
  IWORD rnext = 0;
  for (int p = 0; p < kRealParts; ++p) {
    rst[p] = rnext;
    rnext += kkt_order_part(p) ? kv : rlen[p];
  }
  lena = *LRWRKQP - rst[kAkkt];  // KKT array: the rest of RWRKQP
  iract = IWRKQP + ist[kIract];
  jflag = IWRKQP + ist[kJflag];
  ifsmin = IWRKQP + ist[kIfsmin];
  iacold = IWRKQP + ist[kIacold];
  iractc = IWRKQP + ist[kIractc];
  iacold0 = IWRKQP + ist[kIacold0];
  icant = IWRKQP + ist[kIcant];
  iclose = IWRKQP + ist[kIclose];
  irtype = IWRKQP + ist[kIrtype];
  ia = IWRKQP + ist[kIa];
  ja = IWRKQP + ist[kJa];
  rhs = RWRKQP + rst[kRhs];
  alphas = RWRKQP + rst[kAlphas];
  xfsmin = RWRKQP + rst[kXfsmin];
  bp = RWRKQP + rst[kBp];
  bold = RWRKQP + rst[kBold];
  hx = RWRKQP + rst[kHx];
  xold = RWRKQP + rst[kXold];
  // The best feasible point reached in this call (N words), returned when
  // the iteration limit ends the run.
  xfeas = RWRKQP + rst[kXfeas];
  deltx = RWRKQP + rst[kDeltx];
  objc = RWRKQP + rst[kObjc];
  xub = RWRKQP + rst[kXub];
  xlb = RWRKQP + rst[kXlb];
  dsol = RWRKQP + rst[kDsol];
  akkt = RWRKQP + rst[kAkkt];
}

// A warm start takes over the previous active list when it is one of this problem.
bool QpSolver::warm_start_valid() {
  bool warm = is_true(nlpint(ORVK_NLPINT_WARM));
  if (warm) {
    bool ok = nactiv >= 0 && nactiv <= mineq && (mineq == 0 || nactiv <= pos0(nfree));
    const Vec1<const IWORD> IRACT(iract);
    const Vec1<const LWORD> lact(LACT);
    for (IWORD k = 1; ok && k <= nactiv; ++k)
      ok = IRACT(k) >= 1 && IRACT(k) <= mineq && (k == 1 || IRACT(k) > IRACT(k - 1));
    IWORD nflag = 0;
    for (IWORD i = 1; ok && i <= mineq; ++i)
      if (is_true(lact(i))) ++nflag;
    ok = ok && nflag == nactiv;
    for (IWORD k = 1; ok && k <= nactiv; ++k) ok = is_true(lact(IRACT(k)));
    warm = ok;
    for (IWORD* w : {&nacold, &nacold0})
      if (*w < 0 || *w > mineq || *w + n + meq > kv) *w = 0;
  }
  return warm;
}

// Cold start from x = 0: the rows it meets or violates start active, up to
// N - MEQ of them.
void QpSolver::cold_start() {
  nlpint(ORVK_NLPINT_KKTUNIT) = unit;
  nlpint(ORVK_NLPINT_KKTLEVEL) = iprint;
  for (IWORD i = 0; i < n + meq + mineq; ++i) X[i] = 0;
  nacold = 0;
  nacold0 = 0;
  nactiv = 0;
  if (mineq > 0) {
    for (IWORD i = 0; i < mineq; ++i) LACT[i] = ORVK_FALSE;
    // The phase-1 LP is built and printed when it fits the partitions.
    if (nlpint(ORVK_NLPINT_PHASE1) != 0 && mineq >= 2 * n) {
      const IWORD ncon = meq + mineq - 2 * n;
      const IWORD lpnz = (IAC[meq] - 1) + (IAC[meq + mineq] - IAC[meq + 2 * n]) + 2 * meq +
                         (mineq - 2 * n);
      if (ncon + 1 <= ilen[kIa] && ncon <= kv && lpnz <= lkt && *LDC >= ncon && *LDC >= 1) {
        IWORD iflag = 0;
        QPINX(n, meq, mineq, IAC, JAC, AC, B, X, objc, xlb, xub, bp, dsol, irtype, ia, ja, akkt,
              *LDC, CWORK, iprint, iflag);
      }
    }
    const IWORD i1 = meq + 1, i2 = meq + mineq, zero = 0, ioy = meq;
    ORVK_SMVMUL(&n, &i1, &i2, IAC, JAC, &zero, AC, &zero, X, &ioy, rhs);
    const Vec1<const double> ax(rhs), b(B);
    const Vec1<LWORD> lact(LACT);
    for (IWORD i = 1; i <= mineq; ++i) {
      if (ax(meq + i) < b(meq + i)) continue;
      if (nactiv >= nfree) {
        line5(unit, "NO. of ACTIVE CONSTRAINTS > N-MEQ");
        break;
      }
      lact(i) = ORVK_TRUE;
      iract[nactiv++] = i;
    }
  }
  *NCACT = meq + nactiv;
  s.k = n + meq + nactiv;
}

// Best feasible point: the start point when it satisfies every row, then
// along each move from it towards the next KKT solution the feasible part,
// wherever the objective is lowest.
void QpSolver::start_feasible_tracking() {
  s.have_feas = false;
  if (mineq > 0) {
    for (IWORD i = 0; i < n; ++i) deltx[i] = 0;
    if (feasible_step(n, meq, mineq, IAC, JAC, AC, B, X, deltx) >= 0) {
      for (IWORD i = 0; i < n; ++i) xfeas[i] = X[i];
      SSMVML(n, n, IAH, JAH, 0, H, 0, xfeas, 0, hx, 2);
      s.objf_feas = ORVK_DINNER(&n, &izero, G, &izero, xfeas) +
                    ORVK_DINNER(&n, &izero, xfeas, &izero, hx) / 2;
      s.have_feas = true;
    }
  }
}

// Infeasibility that the phase-1 LP proves ends the run before any KKT
// solve (cold start, inequalities 1..2N the bounds of the variables):
// bounds that cross each other, and, when the host asks for the phase-1
// LP (word 68), a phase-1 simplex run whose point of least violation still
// misses a row.  The point returned is that of least violation (for
// crossed bounds the midpoint of each crossed pair, 0 elsewhere).  True
// when the run ends here.
bool QpSolver::phase1_ends_run(bool warm) {
  if (warm || mineq < 2 * n || n < 1 || !bound_rows(n, meq, mineq, IAC, JAC, AC, B, false, xlb, xub))
    return false;
  bool proven = false;
  for (IWORD j = 0; j < n; ++j) hx[j] = 0;
  for (IWORD j = 0; j < n; ++j)
    if (xlb[j] - xub[j] > kFeasTol * std::max({1.0, std::fabs(xlb[j]), std::fabs(xub[j])})) {
      hx[j] = (xlb[j] + xub[j]) / 2;
      proven = true;
    }
  if (!proven && nlpint(ORVK_NLPINT_PHASE1) != 0 &&
      bound_rows(n, meq, mineq, IAC, JAC, AC, B, true, xlb, xub)) {
    // The simplex check works in the sparse solvers' arrays, free before
    // the first KKT solve; its general rows are the inequalities beyond 2N.
    const IWORD ninspc = mineq - 2 * n;
    IWORD ineed = 0, rneed = 0;
    simplex_words(ineed, rneed);
    IWORD& w89 = nlpint(ORVK_NLPINT_NINSPC);
    const IWORD keep89 = w89;
    w89 = ninspc;
    IWORD iact = 0, nact = 0, ifeas = 0;
    SPXCHK(IAC, JAC, AC, meq, mineq, B, n, unit, *LIWLES, IWLES, *LRWLES, RWLES, iact, nact, hx,
           jflag, kSpxFindReturn, ifeas, false);
    w89 = keep89;
    if (ifeas == kSpxIncomplete && (*LIWLES < ineed || *LRWLES < rneed)) {
      refuse();
      return true;
    }
    // The simplex's verdict counts only when its point misses a row
    // clearly, and only for data its tolerances can resolve; an incomplete
    // run (IFEAS 2) proves nothing.
    if (ifeas == kSpxInfeasible && simplex_scale_ok(n, meq, mineq, IAC, JAC, AC, B, xlb, xub))
      proven = !rows_hold(n, meq, mineq, IAC, JAC, AC, B, hx, 0, nullptr, true);
    // The point of least violation from the phase-1 LP where it runs.
    for (IWORD i = 0; i < n && proven; ++i) xfeas[i] = hx[i];
    if (proven && phase1_point(xfeas) == kNoPoint)
      for (IWORD i = 0; i < n; ++i) hx[i] = xfeas[i];
  }
  if (!proven) return false;
  end_infeasible(hx);
  return true;
}

// The run ends infeasible (IRET 1) at the point PT (N words), without
// active rows or multipliers.
void QpSolver::end_infeasible(const double* pt) {
  for (IWORD i = 0; i < n; ++i) X[i] = pt[i];
  for (IWORD i = n; i < n + meq + mineq; ++i) X[i] = 0;
  for (IWORD i = 0; i < mineq; ++i) LACT[i] = ORVK_FALSE;
  nactiv = 0;
  *NCACT = meq;
  s.k = n + meq;
  objective_of_x();
  s.indef = kCurvaturePositive;
  *IRET = ORVK_QP_INFEASIBLE;
  end_run();
}

// The iterations: solve the KKT system of the active rows, evaluate the
// solution, let the active-set step change the list.
void QpSolver::iterate() {
  hold_active_step();
  for (;;) {
    const IWORD k = s.k;
    s.indef = kCurvaturePositive;
    if (!prepare_iteration(k) || !solve_kkt(k)) return;
    check_solution(k);
    if (*ISING == kIsingRegular) {
      evaluate_solution(k);
      // Curvature that is not positive along the last change: the rules
      // of the active-set step for it need not reach a minimiser, the
      // finish does, from the best feasible point.
      if (s.indef == kCurvatureNotPositive && mineq > 0 && *IRET == ORVK_QP_SOLVED &&
          feasible_known()) {
        finish(false);
        return;
      }
      if (search_refused()) return;
    } else if (!failed_solve(k) || (mineq > 0 && *IRET == ORVK_QP_SOLVED && feasible_known())) {
      // A singular KKT matrix (zero curvature on the null space of the
      // KKT rows, or dependent rows): the finish follows a direction of
      // zero curvature to its blocking row, from the best feasible point.
      finish(false);
      return;
    }
    if (search_refused()) return;
    if (mineq != 0) {
      if (nseen < kMaxIter + 2) seen[nseen++] = set_print();
      const Next next = active_set_step();
      if (next == Next::kIterate) {
        // Each KKT solution depends on its active set alone: a set solved
        // before starts a cycle, which the finish leaves.
        if (*IRET == ORVK_QP_SOLVED && set_seen(set_print()) && feasible_known()) {
          finish(false);
          return;
        }
        if (search_refused()) return;
        continue;
      }
      if (next == Next::kReturn) return;
      end_run();
      return;
    }
    if (certified(k))
      end_run();
    else
      finish(true);
    return;
  }
}

// Fingerprint (FNV-1a) of the active list.
std::uint64_t QpSolver::set_print() const {
  std::uint64_t f = 1469598103934665603ull;
  auto mix = [&](IWORD v) {
    f ^= static_cast<std::uint64_t>(v);
    f *= 1099511628211ull;
  };
  mix(nactiv);
  for (IWORD k = 0; k < nactiv; ++k) mix(iract[k]);
  return f;
}

bool QpSolver::set_seen(std::uint64_t f) const {
  for (IWORD i = 0; i < nseen; ++i)
    if (seen[i] == f) return true;
  return false;
}

// Checks that the system of order K fits and keeps the previous solution.
// False when the run ends.
bool QpSolver::prepare_iteration(IWORD k) {
  if (iprint >= kQpPrintSummary && iter == 0) iteration_line();
  // The dense solver's own arrays take at most its largest order.
  if (!sparse_form && k > kLdltMaxOrder) {
    write_empty(unit);
    write_rec(unit, Rec().X(4).A(" KKT SYSTEM OF ORDER").I(k, 6).A(" EXCEEDS THE DENSE SOLVER'S").I(
                        kLdltMaxOrder, 6));
    refuse();
    return false;
  }
  // The system of this order must fit its partitions before anything of
  // it is written; if not, the run ends with the total it needs.
  if (!fits(k)) {
    write_empty(unit);
    write_rec(unit,
              Rec().X(4).A(" WORKING STORAGE FOR RWRKQP HAS TO BE INCREASED TO").I(need_for(k), 6));
    write_empty(unit);
    return_best_feasible();
    refuse();
    return false;
  }
  for (IWORD i = 0; i < k; ++i) bp[i] = 0;
  // The whole partition: GMRES starts from word 7 words of it, which can
  // reach beyond word 8 + N + MEQ (the order of a previous call, or the
  // rows active at the start, whose multipliers the copy from X at the
  // next iteration does not cover yet); nothing of it may come from the
  // caller's work array.
  if (iter == 0)
    for (IWORD i = 0; i < kv; ++i) xold[i] = 0;
  timer(s.t1);
  if (iprint >= kQpPrintLists && iter == 0) dump_i(unit, nactiv, 0, iract, "ACTIV INEQ");
  for (IWORD j = 0; j < nactiv; ++j) iractc[j] = iract[j];
  if (iprint >= kQpPrintLists && iter == 0) dump_i(unit, nacold, 0, iacold, "ACTIV OLD ");
  if (*ISING == kIsingRegular && iter > 0)
    for (IWORD i = 0; i < nacold + n + meq; ++i) xold[i] = X[i];
  return true;
}

// Assemble and solve the KKT system.  False when the run ends.
bool QpSolver::solve_kkt(IWORD k) {
  // The dense solver's arrays hold at most its largest order; the sparse
  // solvers (K up to 2N) do not use them.
  const IWORD kdense = k < kLdltMaxOrder ? k : kLdltMaxOrder;
  for (IWORD i = 0; i < 2 * kdense; ++i) s.iswap[i] = 0;
  for (IWORD i = 0; i < kdense; ++i) s.dwork[i] = 0;
  if (sparse_form) {
    QPKTSP(n, G, IAH, JAH, H, meq, mineq, B, IAC, JAC, AC, *NCACT, akkt, ia, ja, bp, iract,
           iprint, eqdrop);
    const IWORD nnzk = ia[k] - 1;
    if (solver == ORVK_QP_KKT_SPARSE) {
      // The factor update rebuilds its rows from the constraint rows as
      // given; with equality rows left out the system is factorised afresh.
      const IWORD mode = eqdrop != nullptr ? kLesslvFresh : nlpint(ORVK_NLPINT_FACTCUR);
      IWORD lfail = ORVK_QP_WORK_OK;
      LESSLV(mode, k, nnzk, meq, mineq, sparse_fill(k, nnzk), ia, ja, akkt, bp, bold, X, iractc,
             iacold, s.isrow, *LDC, CWORK, *LRWLES, RWLES, *LIWLES, IWLES, *ISING, lfail);
      if (lfail != ORVK_QP_WORK_OK && mode != kLesslvFresh) {
        // An update of the factors that outgrew their room: factor the
        // KKT matrix of the active rows afresh (the update may have
        // overwritten the matrix and its right-hand side).
        QPKTSP(n, G, IAH, JAH, H, meq, mineq, B, IAC, JAC, AC, *NCACT, akkt, ia, ja, bp, iract,
               iprint, eqdrop);
        lfail = ORVK_QP_WORK_OK;
        LESSLV(kLesslvFresh, k, ia[k] - 1, meq, mineq, sparse_fill(k, ia[k] - 1), ia, ja, akkt,
               bp, bold, X, iractc, iacold, s.isrow, *LDC, CWORK, *LRWLES, RWLES, *LIWLES, IWLES,
               *ISING, lfail);
      }
      if (lfail != ORVK_QP_WORK_OK) {
        refuse();
        return false;
      }
      for (IWORD i = 0; i < k; ++i) bold[i] = bp[i];
      nlpint(ORVK_NLPINT_KKTLAST) = k;
      nlpint(ORVK_NLPINT_FACTCUR) = kLesslvUpdate;
      if (*ISING == kIsingRegular) refine_sparse(k);
    } else {
      GMRES(k, nlpint(ORVK_NLPINT_KKTLAST), xold, ia, ja, akkt, bp, X, *LIWLES, IWLES, *LRWLES,
            RWLES, *ISING);
      // Code 2: a work array too short for this order (its line printed).
      // No solve was made: the run ends with IFAIL as for the sparse
      // solver, not as a singular KKT matrix.
      if (*ISING == kGmresWorkShort) {
        *ISING = kIsingRegular;
        refuse();
        return false;
      }
      nlpint(ORVK_NLPINT_KKTLAST) = k;
    }
  } else {
    QPKTPK(n, G, IAH, JAH, H, meq, mineq, B, IAC, JAC, AC, *NCACT, akkt, bp, iract, eqdrop);
    LDLTBK(akkt, k, bp, 1, kLdbOneRhs, kLdltFactorSolve, s.iswap, s.dwork, s.ipivot, *ISING, unit,
           iprint);
    for (IWORD i = 0; i < k; ++i) X[i] = bp[i];
  }
  return true;
}

// One step of iterative refinement of the sparse solver's solution X of
// order K: the residual r = b - K x of the KKT system built afresh (the
// solver overwrote it), K d = r solved with the same factors, and x + d
// kept when it lowers the componentwise backward error max_i |r_i| /
// (|K| |x| + |b|)_i.  The factors' solution carries an error of about
// eps cond(H) |x| in x, which misses an active row by that much times the
// row; where x is far smaller than the Hessian part of the system makes
// it (an SQP step near convergence) that miss exceeds the row's tolerance
// at x and a regular solve would count as failed.  After the step the rows
// hold to the rounding of their terms at x.  Where K is too ill-conditioned
// for the step to gain (nearly parallel active rows) x stays as solved.
// The scratch (3K words) lies in the KKT array beyond K; without that room
// x stays as solved.
void QpSolver::refine_sparse(IWORD k) {
  QPKTSP(n, G, IAH, JAH, H, meq, mineq, B, IAC, JAC, AC, *NCACT, akkt, ia, ja, bp, iract,
         kQpPrintNone, eqdrop);
  const IWORD nnzk = ia[k] - 1;
  if (lena - nnzk < 3 * k) return;
  double* const b = akkt + nnzk;
  double* const r = b + k;
  double* const size = r + k;
  for (IWORD i = 0; i < k; ++i) b[i] = bp[i];
  // RES = b - K y and its backward error; SIZE = |b| + |K| |y|.
  auto backward_error = [&](const double* y, double* res) {
    for (IWORD i = 0; i < k; ++i) {
      res[i] = b[i];
      size[i] = std::fabs(b[i]);
    }
    for (IWORD i = 0; i < k; ++i)
      for (IWORD p = ia[i] - 1; p < ia[i + 1] - 1; ++p) {
        const IWORD j = ja[p] - 1;
        res[i] -= akkt[p] * y[j];
        size[i] += std::fabs(akkt[p] * y[j]);
        if (j != i) {
          res[j] -= akkt[p] * y[i];
          size[j] += std::fabs(akkt[p] * y[i]);
        }
      }
    double w = 0;
    for (IWORD i = 0; i < k; ++i) {
      if (res[i] == 0) continue;
      const double q = std::fabs(res[i]) / size[i];
      w = q == q ? std::fmax(w, q) : std::numeric_limits<double>::infinity();
    }
    return w;
  };
  const double before = backward_error(X, r);
  if (!(before > 0) || !std::isfinite(before)) return;
  for (IWORD i = 0; i < k; ++i) bp[i] = r[i];
  if (!LESSOL(k, bp, IWLES, RWLES)) return;
  for (IWORD i = 0; i < k; ++i) r[i] = X[i] + bp[i];
  if (backward_error(r, bp) < before)
    for (IWORD i = 0; i < k; ++i) X[i] = r[i];
}

// A solution that is not finite, or that misses the rows of its own KKT
// system, constraint rows or Hessian rows (an inconsistent system that the
// solver did not refuse), counts as a failed solve.
void QpSolver::check_solution(IWORD k) {
  if (*ISING == kIsingRegular) {
    bool failed = false;
    const IWORD nsel = *NCACT == meq ? 0 : nactiv;
    for (IWORD i = 0; i < k && !failed; ++i) failed = !std::isfinite(X[i]);
    if (!failed) failed = !rows_hold(n, meq, mineq, IAC, JAC, AC, B, X, nsel, iract);
    // HX and DELTX serve as scratch; evaluate_solution fills them afresh.
    if (!failed)
      failed = !hessian_rows_hold(n, meq, G, IAH, JAH, H, IAC, JAC, AC, X, nsel, iract, hx,
                                  deltx);
    if (failed) {
      *ISING = sparse_form ? kIsingSparse : kIsingDense;
      s.isrow = 0;
    }
  }
  if (iprint >= kQpPrintSummary && iter == 0) dump_r(unit, k, 0, X, "X KTC     ");
}

// Objective of the solution and the curvature along the change of x.
void QpSolver::evaluate_solution(IWORD k) {
  for (IWORD i = 0; i < k; ++i) bp[i] = X[i];
  s.gtx = ORVK_DINNER(&n, &izero, G, &izero, X);
  SSMVML(n, n, IAH, JAH, 0, H, 0, X, 0, hx, 2);
  s.xhx2 = ORVK_DINNER(&n, &izero, X, &izero, hx) / 2;
  s.objf = s.gtx + s.xhx2;
  // The curvature test needs a change of x: a KKT solution that repeats
  // the previous one (an active-set change that leaves x where it is, at a
  // degenerate vertex) tells nothing of the curvature, and dx'H dx = 0
  // there would call a positive definite H indefinite.
  bool curv = s.sing_last == kLastSolveRegular && iter > 0;
  if (curv) {
    double dmax = 0, xmax = 0;
    for (IWORD i = 0; i < n; ++i) {
      deltx[i] = X[i] - xold[i];
      dmax = std::fmax(dmax, std::fabs(deltx[i]));
      xmax = std::fmax(xmax, std::fmax(std::fabs(X[i]), std::fabs(xold[i])));
    }
    curv = dmax > kRound * xmax;
  }
  if (curv) {
    SSMVML(n, n, IAH, JAH, 0, H, 0, xold, 0, hx, 2);
    s.gqptdx = ORVK_DINNER(&n, &izero, G, &izero, deltx) +
               ORVK_DINNER(&n, &izero, deltx, &izero, hx);
    SSMVML(n, n, IAH, JAH, 0, H, 0, deltx, 0, hx, 2);
    const double c = ORVK_DINNER(&n, &izero, deltx, &izero, hx);
    if (c <= 0) s.indef = kCurvatureNotPositive;
    s.dxhdx2 = c / 2;
    const double d = c < 0 ? -std::fmax(-c, kCurvatureFloor) : std::fmax(c, kCurvatureFloor);
    s.aphmin = -s.gqptdx / d;
  }
  if (iprint != kQpPrintNone) {
    if (curv && iprint >= kQpPrintLists) {
      write_empty(unit);
      // Twenty blank characters from column 3 (a trailing nX would give an
      // empty record).
      write_rec(unit, Rec().X(2).A("                    "));
      dump_sr(unit, s.gqptdx, "GQPTDX    ");
      dump_sr(unit, s.dxhdx2, "1/2DXHDX  ");
      dump_sr(unit, s.aphmin, "APHMIN   ");
    }
    if (s.indef == kCurvatureNotPositive) indefinite();
    if (iter > 0 && iprint >= kQpPrintSummary) {
      iteration_line();
      if (iprint >= kQpPrintLists) dump_lists();
      dump_r(unit, k, 0, X, "X KTC     ");
    }
    if (iprint >= kQpPrintLists) {
      dump_sr(unit, s.objf, "OBJF QP   ");
      dump_sr(unit, s.gtx, "GTX       ");
      dump_sr(unit, s.xhx2, "1/2XTHX  ");
    }
  }
  if (mineq > 0) track_feasible();
}

// A failed solve: name the row held responsible.  False when the run ends
// (no active row to release).
bool QpSolver::failed_solve(IWORD k) {
  s.sing_last = kLastSolveFailed;
  if (iprint >= kQpPrintSummary && iter > 0) {
    iteration_line();
    if (iprint >= kQpPrintLists) {
      dump_lists();
      dump_r(unit, k, 0, X, "X KTC     ");
    }
  }
  if (nactiv == 0) {
    if (iprint >= kQpPrintSummary)
      line5(unit, "*** WARNING - PROJECTED HESSIAN MAY BE SINGULAR ***");
    return false;
  }
  if (solver == ORVK_QP_KKT_SPARSE) {
    nlpint(ORVK_NLPINT_FACTCUR) = kLesslvFresh;
    if (s.isrow >= 1 && s.isrow <= nactiv)
      nlpint(ORVK_NLPINT_JSING) = Vec1<const IWORD>(iract)(s.isrow);
  } else if (solver != ORVK_QP_KKT_GMRES) {
    nlpint(ORVK_NLPINT_JSING) = nlpint(ORVK_NLPINT_LASTIN);
  }
  return true;
}

// X(N+MEQ+i), i = 1..MINEQ: the multipliers of the active inequality rows,
// in the order of the active list from FROM(N+MEQ+1) on; 0 for the others.
void QpSolver::spread_multipliers(const double* from) {
  const Vec1<double> x(X);
  const Vec1<const double> f(from);
  const Vec1<const LWORD> lact(LACT);
  IWORD kk = 0;
  for (IWORD i = 1; i <= mineq; ++i) x(n + meq + i) = is_true(lact(i)) ? f(n + meq + ++kk) : 0.0;
}

// The active lists of the last two iterations, for the step's cycle checks.
void QpSolver::keep_active_lists() {
  const Vec1<IWORD> IACOLD(iacold), IACOLD0(iacold0);
  const Vec1<const IWORD> IRACT(iract);
  nacold0 = nacold;
  nacold = nactiv;
  for (IWORD k = 1; k <= nacold0; ++k) IACOLD0(k) = IACOLD(k);
  for (IWORD k = 1; k <= nacold; ++k) IACOLD(k) = IRACT(k);
}

// The step finds the active set infeasible; the rows admit no point only
// when no feasible point is known and the simplex check finds none.
Next QpSolver::step_infeasible() {
  if (feasible_known()) {
    *IRET = ORVK_QP_SOLVED;
    finish(false);
    return Next::kReturn;
  }
  if (search_refused()) return Next::kReturn;
  // Proven: the point of least violation of the phase-1 LP.
  if (s.infeasible) {
    end_infeasible(xfeas);
    return Next::kReturn;
  }
  // Infeasible: return the point of smallest violation with its active set.
  const Vec1<double> x(X);
  const Vec1<const double> XFSMIN(xfsmin);
  const Vec1<LWORD> lact(LACT);
  const Vec1<IWORD> IRACT(iract);
  const Vec1<const IWORD> IFSMIN(ifsmin);
  nactiv = s.nactmn;
  for (IWORD i = 1; i <= mineq; ++i) lact(i) = ORVK_FALSE;
  for (IWORD k = 1; k <= nactiv; ++k) {
    IRACT(k) = IFSMIN(k);
    lact(IFSMIN(k)) = ORVK_TRUE;
  }
  for (IWORD i = 1; i <= n + meq; ++i) x(i) = XFSMIN(i);
  spread_multipliers(xfsmin);
  s.objf = s.objfmn;
  s.gtx = ORVK_DINNER(&n, &izero, G, &izero, X);
  *NCACT = meq + nactiv;
  s.k = n + meq + nactiv;
  return Next::kEndRun;
}

// The iteration limit: a run that never met every row ends infeasible when
// that is proven, any other with the best feasible point reached.
Next QpSolver::step_limit() {
  const bool known = feasible_known();
  if (search_refused()) return Next::kReturn;
  if (!known && s.infeasible) {
    const Vec1<double> x(X);
    const Vec1<const double> XFEAS(xfeas);
    const Vec1<LWORD> lact(LACT);
    *IRET = ORVK_QP_INFEASIBLE;
    for (IWORD i = 1; i <= n; ++i) x(i) = XFEAS(i);
    for (IWORD i = n + 1; i <= n + meq + mineq; ++i) x(i) = 0;
    for (IWORD i = 1; i <= mineq; ++i) lact(i) = ORVK_FALSE;
    nactiv = 0;
    *NCACT = meq;
    s.k = n + meq;
    objective_of_x();
    s.indef = kCurvaturePositive;
    return Next::kEndRun;
  }
  return_best_feasible();
  *ITER = iter;
  if (iprint != kQpPrintNone) {
    write_empty(unit);
    write_rec(unit, Rec().X(4).A("*** MAXIMUM NUMBER OF").I(kMaxIter, 3).A(
                        " QP ITERATIONS EXCEEDED ***"));
  }
  return Next::kReturn;
}

// The bundles of the active-set step over the partitions, the arguments and
// the kept figures; they stay for the iterations of the call.
void QpSolver::hold_active_step() {
  actv_problem = {n,  meq, mineq, B, IAC, JAC, AC, FESBLE, *MACT,
                  std::max<IWORD>(0, nfree - (n - meq))};
  actv_lists = {X, rhs, alphas, LACT, iract, jflag, icant, &s.ncant, iclose, iacold0, xold};
  actv_least = {xfsmin, ifsmin, &s.nactmn, &s.objfmn};
  actv_result = {IRET, APHMAX, &s.errceq, &s.indef};
}

// The active-set step and what its verdict means for the run.
Next QpSolver::active_set_step() {
  if (iter > 0) keep_active_lists();
  const ActvSolve kkt{s.objf, s.xhx2, s.gtx, *ISING, s.sing_last};
  QPACTV(actv_problem, actv_lists, actv_least, kkt, actv_result, iprint);
  if (*ISING == kIsingRegular) s.sing_last = kLastSolveRegular;

  if (*IRET == ORVK_QP_INFEASIBLE) return step_infeasible();
  if (*IRET == ORVK_QP_MAX_ITERATIONS) return step_limit();
  if (*IRET == kIretCycling) {
    if (iprint != kQpPrintNone) line5(unit, "*** TERMINATED DUE TO THE POSSIBILITY OF CYCLING ***");
    return Next::kReturn;
  }
  // A solution is taken as valid only when it meets every row.
  bool valid = is_true(nlpint(ORVK_NLPINT_VALID));
  if (valid && !rows_hold(n, meq, mineq, IAC, JAC, AC, B, bp, 0, nullptr)) {
    valid = false;
    nlpint(ORVK_NLPINT_VALID) = ORVK_FALSE;
  }
  // A valid end that the factors do not certify goes through the finish.
  if (valid && !certified(s.k)) {
    finish(true);
    return Next::kReturn;
  }
  if (iprint >= kQpPrintSummary && valid) line5(unit, "CURRENT QP SOLUTION IS VALID");
  if (iprint >= kQpPrintVectors && !valid)
    line5(unit, "CURRENT QP SOLUTION VIOLATES SOME INEQUALITIES");
  timer(s.t2);
  if (iprint >= kQpPrintLists) dump_sr(unit, s.t2 - s.t1, "1-QP.TIME ");
  if (valid) {
    if (solver == ORVK_QP_KKT_GMRES) {
      // The certified solution is the dense one (dense_resolve).
      const Vec1<double> x(X);
      const Vec1<const double> BP(bp);
      for (IWORD i = 1; i <= n + meq; ++i) x(i) = BP(i);
      SSMVML(n, n, IAH, JAH, 0, H, 0, X, 0, hx, 2);
      s.gtx = ORVK_DINNER(&n, &izero, G, &izero, X);
      s.xhx2 = ORVK_DINNER(&n, &izero, X, &izero, hx) / 2;
      s.objf = s.gtx + s.xhx2;
    }
    spread_multipliers(bp);
    return Next::kEndRun;
  }
  *NCACT = meq + nactiv;
  nlpint(ORVK_NLPINT_ROW1) = n + meq + 1;
  s.k = n + meq + nactiv;
  nlpint(ORVK_NLPINT_ROW2) = s.k;
  if (iter == kMaxIter) *IRET = ORVK_QP_MAX_ITERATIONS;
  ++iter;
  return Next::kIterate;
}

}  // namespace

// ORVK_QPSLV: active-set QP; arguments, work lengths and codes in orvika/qp.h.
extern "C" ORVK_API void ORVK_QPSLV(
    const IWORD* N, const double* G, const IWORD* IAH, const IWORD* JAH, const double* H,
    const IWORD* MEQ, const IWORD* MINEQ, const double* B, const IWORD* IAC, const IWORD* JAC,
    const double* AC, const double* FESBLE, const IWORD* MACT, IWORD* NCACT, IWORD* ITER,
    double* X, const IWORD* LRWRKQP, double* RWRKQP, const IWORD* LIWRKQP, IWORD* IWRKQP,
    [[maybe_unused]] void* UNUSED21, LWORD* LACT, const IWORD* IPRINT, IWORD* IRET,
    const IWORD* LRWLES, double* RWLES, const IWORD* LIWLES, IWORD* IWLES, IWORD* ISING,
    double* APHMAX, const IWORD* LDC, double* CWORK, IWORD* IFAIL) {
  QpSolver solver{*N,     *MEQ,    *MINEQ,  *IPRINT, G,      IAH,   JAH,   H,
                  B,      IAC,     JAC,     AC,      FESBLE, MACT,  NCACT, ITER,
                  X,      LRWRKQP, RWRKQP,  LIWRKQP, IWRKQP, LACT,  IRET,  LRWLES,
                  RWLES,  LIWLES,  IWLES,   ISING,   APHMAX, LDC,   CWORK, IFAIL};
  solver.run();
}
