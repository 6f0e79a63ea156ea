// QPACTV, the active-set step of the QP solver, and the release routines
// QPENL1 .. QPENL5.
//
// From the KKT solution of one iteration the step decides which inequality
// rows enter and leave the active list IRACT (kept in increasing order, count
// NACTIV in word 4 of ORVK_NLPINT), keeps the point of smallest violation,
// detects an infeasible active set (variant 1), limits the list to N - MEQ
// rows and reports through word 78 whether the solution stands.
#include <cmath>

#include "frame/format.hpp"
#include "frame/units.hpp"
#include "kernels/dumps.hpp"
#include "frame/views.hpp"
#include "orvika/kernels_sparse.h"
#include "qp/qp.hpp"
#include "qp/qp_state.hpp"

namespace orvika {
namespace {

using qp_detail::dump_i;
using qp_detail::dump_r;
using qp_detail::dump_si;
using qp_detail::dump_sr;

using qp_k::kCurvatureNotPositive;
using qp_k::kCurvaturePositive;
using qp_k::kFullStepMargin;
using qp_k::kIsingRegular;
using qp_k::kLastSolveFailed;
using qp_k::kMinBlockingRatio;
using qp_k::kMuSignTol;
using qp_k::kNearZero;
using qp_k::kNoBound;
using qp_k::kQpPrintDetail;
using qp_k::kQpPrintLists;
using qp_k::kQpPrintSummary;
using qp_k::kQpPrintVectors;
using qp_k::kRatioBeyondFullStep;
using qp_k::kRatioFloor;
using qp_k::kReleaseBelowFullStep;
using qp_k::kReleaseLargestRatio;
using qp_k::kReleaseListedRow;
using qp_k::kRoundTol;
using qp_k::kSolutionRowTol;


// ROW is one of LIST(1..N).
bool in_list(IWORD row, Vec1<IWORD> list, IWORD n) {
  for (IWORD k = 1; k <= n; ++k)
    if (list(k) == row) return true;
  return false;
}

// Removes the first occurrence of ROW from LIST(1..N); false when absent.
bool remove_from(IWORD row, Vec1<IWORD> list, IWORD& n) {
  for (IWORD k = 1; k <= n; ++k)
    if (list(k) == row) {
      for (IWORD m = k; m < n; ++m) list(m) = list(m + 1);
      --n;
      return true;
    }
  return false;
}

// One release pass (see QPENL1).
void release_pass(const ActvProblem& P, ActvLists& L, IWORD& JREL, IWORD LEN, IWORD IMODE,
                  IWORD unit, IWORD IPRINT) {
  const IWORD MINEQ = P.mineq;
  IWORD& nactiv = nlpint(ORVK_NLPINT_NACTIV);
  JREL = 0;
  if (IMODE != kReleaseBelowFullStep && IMODE != kReleaseLargestRatio) {
    if (LEN >= 1 && LEN <= MINEQ && remove_from(LEN, L.iract, nactiv)) JREL = LEN;
    return;
  }
  const Vec1<IWORD> cand = IMODE == kReleaseBelowFullStep ? L.jflag : L.iract;
  IWORD len = LEN < 0 ? 0 : LEN;
  if (len > MINEQ) len = MINEQ;
  if (IMODE == kReleaseLargestRatio && len > nactiv) len = nactiv;
  IWORD best = 0;
  double amax = 0;
  for (IWORD k = 1; k <= len; ++k) {
    const IWORD r = cand(k);
    if (r < 1 || r > MINEQ || !is_true(L.lact(r))) continue;
    const double a = L.alphas(r);
    if (IMODE == kReleaseBelowFullStep && !(a < 1.0 - kFullStepMargin)) continue;
    if (a > amax) {
      amax = a;
      best = r;
    }
  }
  if (best == 0) return;
  L.x(P.n + P.meq + best) = 0;
  L.lact(best) = ORVK_FALSE;
  remove_from(best, L.iract, nactiv);
  JREL = best;
  if (IMODE == kReleaseBelowFullStep && IPRINT >= kQpPrintSummary) {
    write_empty(unit);
    write_rec(unit, Rec().X(4).A("***  ENLARGE THE FOLLOWING CONSTRAINT  ***").I(best, 3));
  }
}

void repeat_release(const ActvProblem& P, ActvLists& L, IWORD& JREL, IWORD NPASS, IWORD LEN,
                    IWORD IMODE, IWORD unit, IWORD IPRINT) {
  IWORD last = 0;
  for (IWORD p = 0; p < NPASS; ++p) {
    IWORD jr = 0;
    release_pass(P, L, jr, LEN, IMODE, unit, IPRINT);
    if (jr != 0) last = jr;
  }
  JREL = last;
}

}  // namespace

void QPENL1(const ActvProblem& P, ActvLists& L, IWORD& JREL, IWORD LEN, IWORD IMODE,
            IWORD unit, IWORD IPRINT) {
  release_pass(P, L, JREL, LEN, IMODE, unit, IPRINT);
}

#define ORVK_QPENL_REPEAT(NAME)                                                               \
  void NAME(const ActvProblem& P, ActvLists& L, IWORD& JREL, IWORD NPASS, IWORD LEN,         \
            IWORD IMODE, IWORD unit, IWORD IPRINT) {                                          \
    repeat_release(P, L, JREL, NPASS, LEN, IMODE, unit, IPRINT);                              \
  }
ORVK_QPENL_REPEAT(QPENL2)
ORVK_QPENL_REPEAT(QPENL3)
ORVK_QPENL_REPEAT(QPENL4)
ORVK_QPENL_REPEAT(QPENL5)
#undef ORVK_QPENL_REPEAT

namespace {

// One call of QPACTV: its bundles, the words of ORVK_NLPINT it keeps, and
// one member function per named step.  run() reads as the algorithm.
struct ActiveStep {
  const ActvProblem& P;
  ActvLists& L;
  ActvLeast& least;
  const ActvSolve& kkt;
  ActvResult& out;
  IWORD IPRINT;

  // The sizes and the views under the names the steps use.
  const IWORD N = P.n, MEQ = P.meq, MINEQ = P.mineq;
  const Vec1<double> x = L.x, alphas = L.alphas;
  const Vec1<LWORD> lact = L.lact;
  const Vec1<IWORD> iract = L.iract, jflag = L.jflag, icant = L.icant, iclose = L.iclose;
  IWORD& ncant = *L.ncant;
  const Vec1<double> rhs = L.rhs;
  IWORD& indef = *out.indef;

  // Saved state and the words of ORVK_NLPINT.
  ActiveStepKept& s = g_qp_kept.step;
  const IWORD unit = nlpint(ORVK_NLPINT_QPUNIT);
  IWORD& nactiv = nlpint(ORVK_NLPINT_NACTIV);
  IWORD& ndelete = nlpint(ORVK_NLPINT_NDELETE);
  IWORD& nactini = nlpint(ORVK_NLPINT_NACTINI);
  IWORD& jsing = nlpint(ORVK_NLPINT_JSING);
  IWORD& jactiv = nlpint(ORVK_NLPINT_JACTIV);
  IWORD& jdelete = nlpint(ORVK_NLPINT_JDELETE);
  IWORD& lastin = nlpint(ORVK_NLPINT_LASTIN);
  IWORD& lastou = nlpint(ORVK_NLPINT_LASTOU);
  LWORD& valid = nlpint(ORVK_NLPINT_VALID);
  const IWORD nacold = nlpint(ORVK_NLPINT_NACTLAST);
  const IWORD iter = nlpint(ORVK_NLPINT_QPITER);
  const IWORD nfree = N - MEQ + P.neqout;  // most rows that may be active
  const bool v23 = P.mact == ORVK_QP_MACT_ALL_IN || P.mact == ORVK_QP_MACT_ALL_OUT;

  // State of this call shared between the steps.
  bool singular = false;
  const double* vx = L.x.p;  // the point whose constraint values RHS holds
  double viol = 0;           // S: violation sum of the ratio test
  bool ratio_test = true;
  bool changed = false;      // a row entered or left the active set

  void run();

 private:
  double b(IWORD i) const { return P.b(MEQ + i); }  // bound of inequality i
  double v(IWORD i) const { return rhs(MEQ + i); }  // a_(MEQ+i) x
  bool violated(IWORD i) const;
  // Tolerance of inequality i's excess at the solution VX (residual_tol).
  double row_tol(IWORD i) const {
    double size = 0;
    const double terms =
        qp_detail::row_terms(MEQ + i, N, MEQ, MINEQ, P.iac, P.jac, P.ac, P.b.p, vx, size);
    return qp_detail::residual_tol(kSolutionRowTol, terms, size);
  }
  double& mu(IWORD k) const { return x(N + MEQ + k); }
  bool active(IWORD i) const { return i >= 1 && i <= MINEQ && is_true(lact(i)); }
  // A bound the caller means as absent is never activated.
  bool absent(IWORD i) const { return row_absent(MEQ + i, P.iac, P.ac, P.b.p); }
  void constraint_values(const double* x);
  // Bars ROW from entering for the rest of the solve.
  void bar(IWORD row) { icant(++ncant) = row; }
  IWORD most_negative();
  void empty_close();
  void search();

  void sanitize_saved_rows();
  void start_solve();
  void regular_start();
  void choose_leaving_row();
  bool singular_start();
  bool choose_entering_row();
  void choose_after_singular();
  bool ratio_test_choice();
  void keep_smallest_violation();
  void note_feasible_point();
  void detect_infeasible();
  void print_choice() const;
  void infeasible_exit();
  void update_active_set();
  void print_update() const;
  void limit_active_count();
  void settle_validity();
};

void ActiveStep::constraint_values(const double* x) {
  vx = x;
  const IWORD i1 = MEQ + 1, i2 = MEQ + MINEQ, zero = 0, ioy = MEQ;
  ORVK_SMVMUL(&N, &i1, &i2, P.iac, P.jac, &zero, P.ac, &zero, x, &ioy, rhs.p);
}

// Inequality i exceeds its bound beyond the rounding of its terms.
bool ActiveStep::violated(IWORD i) const {
  const double bi = b(i), vi = v(i);
  if (!(bi < vi)) return false;
  double scale = std::fabs(bi);
  const qp_detail::CsrRows rows(P.iac, P.jac, P.ac);
  const Vec1<const double> point(vx);
  for (IWORD p = rows.begin(MEQ + i); p < rows.end(MEQ + i); ++p)
    scale += std::fabs(rows.val(p) * point(rows.col(p)));
  return vi - bi > kRoundTol * scale;
}

// Row with the most negative multiplier among the first NACTIV INI (the later on ties).
IWORD ActiveStep::most_negative() {
  IWORD jd = 0;
  double m = 0;
  for (IWORD k = 1; k <= nactini; ++k)
    if (mu(k) < 0 && mu(k) <= m) {
      m = mu(k);
      jd = iract(k);
    }
  s.vmumin = m;
  return jd;
}

void ActiveStep::empty_close() {
  for (IWORD c = 1; c <= s.nclose; ++c) iclose(c) = 0;
  s.nclose = 0;
}

// Activation search among inactive rows with a negative ratio.
void ActiveStep::search() {
  IWORD best = 0;
  double amin = 0;
  for (IWORD i = 1; i <= MINEQ; ++i) {
    if (active(i) || absent(i) || !(alphas(i) < 0)) continue;
    if (i == jdelete || i == jsing || i == lastou || in_list(i, icant, ncant)) continue;
    if (best == 0 || std::fabs(alphas(i)) < amin) {
      best = i;
      amin = std::fabs(alphas(i));
    }
  }
  if (best != 0) {
    jactiv = best;
    s.alphamin = amin;
    indef = kCurvatureNotPositive;
  }
}

void ActiveStep::run() {
  sanitize_saved_rows();
  start_solve();
  if (!singular) {
    regular_start();
  } else if (!singular_start()) {
    return;
  }
  const bool to_bookkeeping = choose_entering_row();
  if (!to_bookkeeping && s.nmu != 0 && s.nviolat == 0 && jactiv == 0 && jdelete == 0) {
    jdelete = most_negative();
    empty_close();
  }
  keep_smallest_violation();
  note_feasible_point();
  detect_infeasible();
  print_choice();
  // A full set that wants another row proves nothing once a point meeting
  // every row has been seen: the row comes in and the count is trimmed, as
  // for the other variants.
  if (s.infeasible == 1 && kkt.gtx <= 0 && !s.feasible_seen) {
    infeasible_exit();
    return;
  }
  update_active_set();
  print_update();
  if (nactiv > nfree) limit_active_count();
  settle_validity();
}

// Row numbers kept from earlier steps or calls must name inequality rows.
void ActiveStep::sanitize_saved_rows() {
  for (IWORD* w : {&jsing, &jactiv, &jdelete, &lastin, &lastou})
    if (*w < 0 || *w > MINEQ) *w = 0;
  if (s.lastclose < 0 || s.lastclose > MINEQ) s.lastclose = 0;
  if (s.nclose < 0 || s.nclose > MINEQ) s.nclose = 0;
  for (IWORD c = 1; c <= s.nclose; ++c)
    if (iclose(c) < 1 || iclose(c) > MINEQ) s.nclose = 0;
  if (ncant < 0 || ncant > MINEQ) ncant = 0;
}

// First step of a solve: forget the point of smallest violation.
void ActiveStep::start_solve() {
  if (iter == 0) {
    s.min_ineq = kNoBound;
    s.feasible_seen = false;
    *least.nactmn = 0;
    *least.objfmn = 0;
    for (IWORD i = 1; i <= N + MEQ; ++i) least.xfsmin(i) = 0;
  }
  singular = kkt.ising != kIsingRegular;
}

// Regular solve: constraint values at X and the row to release.
void ActiveStep::regular_start() {
  valid = ORVK_TRUE;
  nactini = nactiv;
  lastin = jactiv;
  lastou = jdelete;
  if (v23) nactiv = 0;
  ndelete = 0;
  s.infeasible = 0;
  for (IWORD i = 1; i <= MINEQ; ++i) alphas(i) = 0;
  s.jcycle = 0;
  jsing = 0;
  constraint_values(x.p);
  if (IPRINT >= kQpPrintVectors) {
    dump_r(unit, MINEQ, MEQ, rhs.p, "RHS INEQ  ");
    dump_r(unit, MINEQ, MEQ, P.b.p, "C INEQ    ");
    dump_r(unit, MINEQ, 0, P.fesble.p, "FESBLE    ");
  }
  if (P.mact != ORVK_QP_MACT_ALL_OUT) choose_leaving_row();
}

// The active row with the most negative multiplier leaves (rows of ICLOSE
// only below -1), with the upkeep of ICLOSE and of the barred rows ICANT.
void ActiveStep::choose_leaving_row() {
  jdelete = 0;
  s.nmu = 0;
  if (nactini == 0) {
    s.vmumin = 0;
    return;
  }
  double m = 0;
  for (IWORD k = 1; k <= nactini; ++k) {
    if (mu(k) < 0) ++s.nmu;
    if (mu(k) < m) {
      const IWORD r = iract(k);
      if (in_list(r, iclose, s.nclose) && mu(k) >= -1.0) continue;
      m = mu(k);
      jdelete = r;
    }
  }
  s.vmumin = m;
  // ICLOSE upkeep.
  if (s.nclose == 1 && iclose(1) == jdelete) {
    empty_close();
  } else if (jdelete != 0) {
    remove_from(jdelete, iclose, s.nclose);
  }
  // Rows barred from activation for the rest of this solve.
  if (kkt.isngll != kLastSolveFailed && iter >= 2) {
    if (lastin != 0) {
      if (jdelete == lastin && lastou == 0 && kkt.xhx2 >= 0 && !in_list(lastin, icant, ncant))
        bar(lastin);
    } else if (lastou != 0 && indef == kCurvatureNotPositive && kkt.xhx2 <= 0) {
      double rho = s.alphamin;
      if (v(lastou) != 0) rho = b(lastou) / v(lastou);
      if (rho >= kMinBlockingRatio && !in_list(lastou, icant, ncant)) bar(lastou);
    }
  }
  if (indef == kCurvatureNotPositive) jdelete = 0;
  if (IPRINT >= kQpPrintLists) dump_i(unit, ncant, 0, icant.p, "I CANT    ");
}

// Singular solve: release the row held responsible and go back to the
// constraint values of XOLD.  False when the step ends here (variants 2, 3).
bool ActiveStep::singular_start() {
  // A singular solve never yields a valid solution.
  valid = ORVK_FALSE;
  if (v23) {
    if (IPRINT == kQpPrintVectors) dump_r(unit, MINEQ, 0, alphas.p, "ALPHAS    ");
    if (IPRINT >= kQpPrintVectors) dump_r(unit, MINEQ, 0, alphas.p, "ALPHAS    ");
    IWORD jr = 0;
    QPENL4(P, L, jr, 1, nactiv, kReleaseLargestRatio, unit, IPRINT);
    if (jr == 0 && nactiv > 0) {
      // No positive ratio: release the last row of the list.
      jr = iract(nactiv);
      mu(nactiv) = 0;
      lact(jr) = ORVK_FALSE;
      --nactiv;
    }
    jsing = jr;
    if (IPRINT >= kQpPrintVectors) dump_i(unit, nactiv, 0, iract.p, "IRACT     ");
    if (ndelete != 0 || nactiv != nactini) valid = ORVK_FALSE;
    return false;
  }
  if (jsing == 0 || !active(jsing)) {
    // No row held responsible: the active row with the largest ratio, or
    // the last of the list.
    IWORD best = 0;
    double amax = 0;
    for (IWORD k = 1; k <= nactiv; ++k) {
      const IWORD r = iract(k);
      if (active(r) && alphas(r) > amax) {
        amax = alphas(r);
        best = r;
      }
    }
    jsing = best != 0 ? best : (nactiv > 0 ? iract(nactiv) : 0);
  }
  if (jsing != 0) {
    if (jsing == lastin)
      for (IWORD k = 1; k <= nactiv; ++k)
        if (iract(k) == lastin) mu(k) = -1.0;
    s.nclose = 0;
    s.infeasible = 0;
    IWORD jr = 0;
    QPENL2(P, L, jr, 1, jsing, kReleaseListedRow, unit, IPRINT);
    lact(jsing) = ORVK_FALSE;
    ndelete = 1;
  }
  constraint_values(L.xold.p);
  jdelete = jsing;
  nactini = nactiv;
  ratio_test = false;
  return true;
}

// Choice of the row to activate.  True when the step goes straight to the
// bookkeeping (no further choice of a row to release).
bool ActiveStep::choose_entering_row() {
  jactiv = 0;
  s.alphamin = indef == kCurvatureNotPositive ? kNoBound : 1.0;
  s.nviolat = 0;
  if (!ratio_test) {
    choose_after_singular();
    return false;
  }
  return ratio_test_choice();
}

// After a singular solve the row to release comes from the multipliers of XOLD.
void ActiveStep::choose_after_singular() {
  if (jsing == 0 || nactiv == 0) return;
  IWORD jd = 0;
  double best = 0;
  for (IWORD k = 1; k <= nacold; ++k) {
    const IWORD r = iract(k);
    if (!active(r)) continue;
    const double m = L.xold(N + MEQ + k);
    if (m < 0 && (jd == 0 || m >= best)) {
      best = m;
      jd = r;
    }
  }
  if (jd != 0) {
    jdelete = jd;
    s.vmumin = best;
  } else {
    IWORD kbest = 0;
    for (IWORD k = 1; k <= nacold; ++k) {
      const IWORD r = iract(k);
      if (!active(r)) continue;
      const double m = L.xold(N + MEQ + k);
      if (m > 0 && (kbest == 0 || m > best)) {
        best = m;
        kbest = k;
      }
    }
    jdelete = 0;
    if (kbest != 0 && L.iacold0(kbest) >= 1 && L.iacold0(kbest) <= MINEQ)
      jdelete = L.iacold0(kbest);
  }
}

// Ratio test over the inactive rows, then the rows of ICLOSE and the
// searches.  True when the step goes straight to the bookkeeping.
bool ActiveStep::ratio_test_choice() {
  for (IWORD i = 1; i <= MINEQ; ++i) {
    if (active(i)) {
      alphas(i) = 1.0;
      continue;
    }
    const double bi = b(i), vi = v(i);
    const bool beyond = violated(i);
    // A row through the origin (bound 0) that x violates is crossed at the
    // start of the segment: violated, with ratio 0.
    if (beyond && std::fabs(vi) > kNearZero) ++s.nviolat;
    if (vi == 0) continue;
    const double rho = (std::fabs(bi) <= kNearZero && std::fabs(vi) <= kNearZero)
                           ? kRatioBeyondFullStep
                           : bi / vi;
    alphas(i) = rho;
    viol += std::fabs(bi - vi);
    const bool cand = indef == kCurvaturePositive ? (rho >= 0 && rho < s.alphamin && beyond)
                                                  : (indef == kCurvatureNotPositive && rho < 0 &&
                                                     std::fabs(rho) < s.alphamin && nactiv < nfree);
    if (cand && !absent(i) && !in_list(i, icant, ncant)) {
      jactiv = i;
      s.alphamin = std::fabs(rho);
    }
  }
  if (s.nviolat == 0 && s.nmu == 0) {
    jactiv = 0;
    jdelete = 0;
    return true;
  }
  if (lastou == 0 && jdelete == lastin && s.nmu == 1 && s.nviolat == 0) {
    for (IWORD i = 1; i <= MINEQ; ++i)
      if (v(i) != 0) alphas(i) = b(i) / v(i);
    IWORD want = nfree - nactiv;
    if (want > MINEQ) want = MINEQ;
    s.nclose = 0;
    for (IWORD c = 0; c < want; ++c) {
      IWORD best = 0;
      double amin = 0;
      for (IWORD i = 1; i <= MINEQ; ++i) {
        if (active(i) || absent(i) || !(alphas(i) < -1.0)) continue;
        if (in_list(i, icant, ncant) || in_list(i, iclose, s.nclose)) continue;
        if (best == 0 || std::fabs(alphas(i)) < amin) {
          best = i;
          amin = std::fabs(alphas(i));
        }
      }
      if (best == 0) best = s.lastclose;
      if (best == 0) break;
      s.lastclose = best;
      iclose(++s.nclose) = best;
    }
    if (IPRINT >= kQpPrintLists) dump_i(unit, s.nclose, 0, iclose.p, "ICLOSE    ");
  }
  for (IWORD c = 1; c <= s.nclose; ++c)
    if (!active(iclose(c))) {
      jactiv = iclose(c);
      s.alphamin = std::fabs(alphas(jactiv));
      indef = kCurvatureNotPositive;
      return false;
    }
  if (indef == kCurvaturePositive) {
    if (s.nviolat != 0 && jactiv == 0) search();
  } else if (jactiv == 0) {
    if (s.nmu != 0) {
      jdelete = most_negative();
      if (jdelete == lastin && nactiv < nfree) {
        jdelete = 0;
        search();
      }
    } else if (s.nviolat != 0) {
      search();
      return true;
    } else {
      jactiv = 0;
      return true;
    }
  }
  return false;
}

// Point of smallest violation (regular solves only).
void ActiveStep::keep_smallest_violation() {
  if (!singular && viol <= s.min_ineq) {
    s.min_ineq = viol;
    *least.nactmn = nactini;
    for (IWORD k = 1; k <= nactini; ++k) least.ifsmin(k) = iract(k);
    for (IWORD k = 1; k <= N + MEQ + nactini; ++k) least.xfsmin(k) = x(k);
    *least.objfmn = kkt.objfqp;
    *out.aphmax = s.alphamin;
  }
}

// A regular KKT solution (which holds the equality and active rows) that
// meets every inequality, within the tolerance by which a set stands, shows
// that the QP of this solve is feasible.  Each row's excess counts against
// its own terms at the point (residual_tol).
void ActiveStep::note_feasible_point() {
  if (singular || s.feasible_seen) return;
  for (IWORD i = 1; i <= MINEQ; ++i)
    if (v(i) - b(i) > row_tol(i)) return;
  s.feasible_seen = true;
}

// Variant 1: a full active set that still wants a row is infeasible; a row
// that left right after entering is a cycle.
void ActiveStep::detect_infeasible() {
  if (v23) return;
  if (nactiv == nfree && jdelete == 0 && jactiv != 0) {
    s.infeasible = 1;
    *out.aphmax = s.alphamin;
  }
  if (lastin != 0 && lastin == jdelete && jactiv == 0) s.jcycle = 1;
}

void ActiveStep::print_choice() const {
  if (IPRINT >= kQpPrintLists) {
    dump_si(unit, s.nmu, "NO. -MU   ");
    dump_si(unit, s.nviolat, "NO. VIOLAT");
    dump_si(unit, lastin, "LASTIN    ");
    dump_si(unit, lastou, "LASTOU    ");
    dump_r(unit, MINEQ, 0, alphas.p, "ALPHAS    ");
    dump_sr(unit, s.alphamin, "ALPHA MIN ");
    dump_si(unit, jactiv, "JACTIV    ");
    dump_si(unit, jdelete, "JDELETE   ");
    dump_sr(unit, s.vmumin, "VMUMIN    ");
  }
  if (IPRINT >= kQpPrintVectors) {
    dump_si(unit, s.jcycle, "JCYCLE    ");
    dump_si(unit, jsing, "J SINGULAR");
    dump_si(unit, nactini, "NACTIV INI");
    VLDUMP(unit, MINEQ, 0, lact.p, "LACT INIT ");
    if (nactini > 0) dump_i(unit, nactini, 0, iract.p, "IRACT INIT");
    dump_si(unit, nactiv, "NACTIV CUR");
    dump_si(unit, s.infeasible, "INFEASIBLE");
    dump_sr(unit, s.min_ineq, "MIN INEQ  ");
    const IWORD nactmn = *least.nactmn;
    if (nactmn > 0) dump_i(unit, nactmn, 0, least.ifsmin.p, "IRACT MIN ");
    dump_r(unit, N + MEQ + nactmn, 0, least.xfsmin.p, "X KTC MIN ");
    dump_sr(unit, *out.aphmax, "ALPHA MAX ");
  }
}

// Infeasible set: return the scaled point of smallest violation.
void ActiveStep::infeasible_exit() {
  *out.iret = ORVK_QP_INFEASIBLE;
  // The scaled point goes into X(1..N) (the solver restores X afterwards)
  // and its equality values into RHS(1..MEQ).
  const double aphmax = *out.aphmax;
  for (IWORD j = 1; j <= N; ++j) x(j) = aphmax * least.xfsmin(j);
  double& errceq = *out.errceq;
  errceq = 0;
  if (MEQ > 0) {
    const IWORD one = 1, zero = 0;
    ORVK_SMVMUL(&N, &one, &MEQ, P.iac, P.jac, &zero, P.ac, &zero, x.p, &zero, rhs.p);
    for (IWORD i = 1; i <= MEQ; ++i) errceq += std::fabs(P.b(i) - rhs(i));
  }
  if (IPRINT >= kQpPrintVectors) {
    dump_r(unit, N, 0, x.p, "APHMAX*XFS");
    dump_r(unit, N, 0, x.p, "APHMAX*XFS");
    dump_r(unit, MEQ, 0, rhs.p, "RHS EQUAL ");
    dump_r(unit, MEQ, 0, P.b.p, "C EQUALITY");
  }
  valid = ORVK_FALSE;
}

// Update of the active set.  CHANGED records every row that enters or
// leaves: a step that swaps rows keeps the count but is not a standing set.
void ActiveStep::update_active_set() {
  s.jact = 0;
  s.jinact = 0;
  IWORD pos = 0;
  for (IWORD j = 1; j <= MINEQ; ++j) {
    if (is_true(lact(j))) {
      ++pos;
      const IWORD slot = N + MEQ + pos;
      if (IPRINT >= kQpPrintDetail) {
        dump_si(unit, j, "J         ");
        dump_si(unit, s.jact, "JACT      ");
        dump_si(unit, s.jinact, "JINACT    ");
        dump_si(unit, slot, "MU INDEX  ");
        dump_si(unit, ndelete, "NDELETE   ");
      }
      const bool leaver =
          (x(slot) < 0 || singular) && (P.mact == ORVK_QP_MACT_ALL_OUT || j == jdelete);
      if (leaver) {
        changed = true;
        x(slot) = 0;
        lact(j) = ORVK_FALSE;
        ++ndelete;
        if (!v23) {
          IWORD jr = 0;
          QPENL1(P, L, jr, j, kReleaseListedRow, unit, IPRINT);
        }
      } else if (v23) {
        iract(++nactiv) = j;
      }
    } else {
      const bool newcomer = !absent(j) && ((indef == kCurvaturePositive && violated(j)) ||
                                           (indef == kCurvatureNotPositive && j == jactiv));
      bool added = false;
      if (v23) {
        if (newcomer) {
          iract(++nactiv) = j;
          lact(j) = ORVK_TRUE;
          added = true;
        }
      } else if (newcomer && j == jactiv) {
        IWORD at = nactiv;
        while (at > 0 && iract(at) > j) {
          iract(at + 1) = iract(at);
          --at;
        }
        iract(at + 1) = j;
        ++nactiv;
        lact(j) = ORVK_TRUE;
        lastin = jactiv;
        lastou = jdelete;
        added = true;
      }
      if (added) changed = true;
      if (added)
        ++s.jact;
      else
        ++s.jinact;
    }
  }
}

void ActiveStep::print_update() const {
  if (IPRINT >= kQpPrintVectors) {
    dump_si(unit, s.jact, "JACT      ");
    dump_si(unit, s.jinact, "JINACT    ");
    dump_si(unit, jsing, "J SINGULAR");
    dump_si(unit, nactini, "NACTIV INI");
    dump_si(unit, nactiv, "NACTIV CUR");
    dump_si(unit, ndelete, "NDELETE   ");
    if (nactiv > 0) {
      VLDUMP(unit, MINEQ, 0, lact.p, "LACT      ");
      dump_i(unit, nactiv, 0, iract.p, "IRACT     ");
    }
  }
}

// Too many active rows: release first rows below their feasibility bound,
// then the rows of largest ratio, until at most N - MEQ (plus the equality
// rows left out) stay.
void ActiveStep::limit_active_count() {
  changed = true;
  IWORD excess = nactiv - nfree;
  auto too_many = [&](IWORD e) {
    write_empty(unit);
    write_rec(unit, Rec().X(4).A("*** ").I(e, 4).A(" TOO MANY INEQUALITIES ACTIVATED ***"));
  };
  auto ratio = [&](IWORD r) { return std::fabs(b(r)) / std::fmax(kRatioFloor, std::fabs(v(r))); };
  if (IPRINT >= kQpPrintVectors) too_many(excess);
  s.nlarge = 0;
  for (IWORD k = 1; k <= nactiv; ++k) {
    const IWORD r = iract(k);
    if (v(r) < P.fesble(r)) jflag(++s.nlarge) = r;
  }
  if (IPRINT >= kQpPrintVectors) {
    dump_si(unit, s.nlarge, "NLARGE    ");
    if (s.nlarge > 0) dump_i(unit, s.nlarge, 0, jflag.p, "JFLAG     ");
  }
  if (s.nlarge > 0) {
    for (IWORD k = 1; k <= s.nlarge; ++k) alphas(jflag(k)) = ratio(jflag(k));
    if (IPRINT >= kQpPrintVectors) dump_r(unit, MINEQ, 0, alphas.p, "ALPHAS    ");
    IWORD jr = 0;
    QPENL3(P, L, jr, s.nlarge < excess ? s.nlarge : excess, s.nlarge, kReleaseBelowFullStep, unit,
           IPRINT);
    if (IPRINT >= kQpPrintVectors) dump_i(unit, nactiv, 0, iract.p, "IRACT     ");
    if (nactiv <= nfree) return;
    excess = nactiv - nfree;
    if (IPRINT >= kQpPrintSummary) too_many(excess);
  }
  for (IWORD k = 1; k <= nactiv; ++k) alphas(iract(k)) = ratio(iract(k));
  if (IPRINT >= kQpPrintVectors) dump_r(unit, MINEQ, 0, alphas.p, "ALPHAS    ");
  IWORD jr = 0;
  QPENL4(P, L, jr, excess, nactiv, kReleaseLargestRatio, unit, IPRINT);
  // Rows whose ratio is 0 cannot be chosen: release from the end of the list.
  while (nactiv > 0 && nactiv > nfree) {
    jr = iract(nactiv);
    lact(jr) = ORVK_FALSE;
    --nactiv;
  }
  if (singular && jr != 0) jsing = jr;
  if (IPRINT >= kQpPrintVectors) dump_i(unit, nactiv, 0, iract.p, "IRACT     ");
}

// Word 78: the solution stands only when the set did not change, no
// inactive row is violated and no active row has a negative multiplier.
void ActiveStep::settle_validity() {
  if (ndelete != 0 || nactiv != nactini || changed) valid = ORVK_FALSE;
  // A set that stands while an inactive row is violated, or while an active
  // row has a clearly negative multiplier (the move that would release it
  // was ruled out, e.g. by the indefinite rules after a zero change of x),
  // is a stall, not a solution.
  // The excess counts against the row's own terms (residual_tol), so that
  // rows or variables in other units keep the verdict of the unscaled ones.
  if (is_true(valid) && !singular) {
    for (IWORD i = 1; i <= MINEQ; ++i)
      if (!active(i) && v(i) - b(i) > row_tol(i)) {
        valid = ORVK_FALSE;
        break;
      }
  }
  if (is_true(valid) && !singular) {
    double mumax = 1.0;
    for (IWORD k = 1; k <= nactiv; ++k) mumax = std::fmax(mumax, std::fabs(mu(k)));
    for (IWORD k = 1; k <= nactiv; ++k)
      if (mu(k) < -kMuSignTol * mumax) {
        valid = ORVK_FALSE;
        break;
      }
  }
  if (is_true(valid)) {
    jsing = 0;
    lastin = 0;
    lastou = 0;
    for (IWORD i = 1; i <= MINEQ; ++i) alphas(i) = 0;
  }
}

}  // namespace

void QPACTV(const ActvProblem& P, ActvLists& L, ActvLeast& LEAST, const ActvSolve& KKT,
            ActvResult& OUT, IWORD IPRINT) {
  ActiveStep step{P, L, LEAST, KKT, OUT, IPRINT};
  step.run();
}

}  // namespace orvika
