// Simplex feasibility check of a QP subproblem's constraints: a phase-1
// simplex on a sparse tableau held by rows, the Gauss-Jordan pivot producing
// its new entries as a fill list that is merged into the rows, and the
// evaluation of the point found (active bounds, equality residuals).
//
// Reference: G. B. Dantzig, Linear Programming and Extensions, Princeton
// University Press, 1963 (phase 1 with artificial variables).
#include <algorithm>
#include <cmath>

#include "frame/format.hpp"
#include "frame/units.hpp"
#include "kernels/dumps.hpp"
#include "orvika/qp.h"
#include "frame/views.hpp"
#include "qp/qp.hpp"
#include "qp/qp_state.hpp"

namespace orvika {

namespace {

using kkt_detail::dump_i;
using kkt_detail::dump_r;
using kkt_detail::dump_si;
using kkt_detail::dump_sr;
using kkt_detail::size_pr;
using qp_k::kSpxCheck;
using qp_k::kSpxFind;
using qp_k::kSpxFindReturn;
using qp_k::kSpxIncomplete;
using qp_k::kSpxInfeasible;
using qp_k::kSpxPrintFill;
using qp_k::kSpxPrintIterations;
using qp_k::kSpxPrintPivots;
using qp_k::kSpxPrintRatios;
using qp_k::kSpxPrintResults;
using qp_k::kSpxPrintSetup;
using qp_k::kSpxPrintSolution;
using qp_k::kSpxPrintTableau;

// The check's kept state: the room of its blocks and the bound flag.
inline SimplexRoom& room() { return g_qp_kept.simplex.room; }
inline IWORD& ibound() { return g_qp_kept.simplex.ibound; }

inline IWORD unit() { return nlpint(ORVK_NLPINT_SPXUNIT); }
inline IWORD level() { return nlpint(ORVK_NLPINT_SPXLVUSE); }
inline double& epslon() { return nlprea(ORVK_NLPREA_SPXTOL1); }

// A free-format line of text items.
void free_line(IWORD u, std::string_view a, std::string_view b = {}) {
  Rec r;
  r.list_text(a);
  if (!b.empty()) r.list_text(b);
  write_rec(u, r);
}
void free_line_int(IWORD u, std::string_view a, IWORD v) {
  write_rec(u, Rec().list_text(a).list_int(v));
}

void dump_tableau(IWORD u, IWORD nrows, const IWORD* it, const IWORD* jt, const double* at,
                  const char* li, const char* lj, const char* la) {
  dump_i(u, nrows + 1, it, li);
  dump_i(u, it[nrows] - 1, jt, lj);
  dump_r(u, it[nrows] - 1, at, la);
}

// Value of T(ROW, COL), 0 when not stored.
double tval(IWORD row, IWORD col, const IWORD* it, const IWORD* jt, const double* at) {
  IWORD pos = 0;
  SPXFND(row, col, it, jt, nullptr, pos);
  return pos ? Vec1<const double>(at)(pos) : 0.0;
}

// Fill list under construction, bounded by the room of the check.
struct Fill {
  IWORD* ifill;
  IWORD* jfill;
  double* afill;
  IWORD n = 0;
  bool add(IWORD r, IWORD c, double v) {
    if (room().lfill > 0 && n >= room().lfill) {
      room().failed = true;
      return false;
    }
    ifill[n] = r, jfill[n] = c, afill[n] = v;
    ++n;
    return true;
  }
};

// One pivot on the tableau (shared by SPXPIV and SPXITR).
void pivot(IWORD* ITAB, IWORD* JTAB, double* ATAB, IWORD* IFILL, IWORD* JFILL, double* AFILL,
           IWORD PROW, IWORD PCOL, double PIVOT, IWORD NROWS, IWORD NCOLS, IWORD* IA, IWORD* JA,
           double* AV) {
  const Vec1<IWORD> itab(ITAB), jtab(JTAB);
  const Vec1<double> atab(ATAB);
  const IWORD u = unit(), lvl = level();
  if (lvl >= kSpxPrintPivots) {
    free_line(u, "DATA PASSED TO PIVOTING ROUTINE");
    dump_tableau(u, NROWS, ITAB, JTAB, ATAB, "ITAB", "JTAB", "ATAB");
  }
  const double eps = epslon();
  Fill f{IFILL, JFILL, AFILL};
  const IWORD pb = itab(PROW), pe = itab(PROW + 1);
  for (IWORD r = 1; r <= NROWS; ++r) {
    if (r == PROW) continue;
    IWORD pos = 0;
    SPXFND(r, PCOL, ITAB, JTAB, nullptr, pos);
    if (pos == 0) continue;
    const double fr = atab(pos) / PIVOT;
    // Walk row r and the pivot row together, columns ascending.
    IWORD k = itab(r);
    const IWORD ke = itab(r + 1);
    for (IWORD q = pb; q < pe; ++q) {
      const IWORD c = jtab(q);
      while (k < ke && jtab(k) < c) ++k;
      if (k < ke && jtab(k) == c) {
        double v = c == PCOL ? 0.0 : atab(k) - fr * atab(q);
        if (std::fabs(v) < eps) v = 0.0;
        atab(k) = v;
      } else if (c != PCOL) {
        if (!f.add(r, c, -fr * atab(q))) return;
      }
    }
  }
  for (IWORD q = pb; q < pe; ++q) atab(q) /= PIVOT;
  SPXSHF(ITAB, JTAB, ATAB, IFILL, JFILL, AFILL, f.n, IA, JA, AV, NROWS, NCOLS);
}

// Appends fill entries through SPXSHF, with the stage heading and dumps.
void stage(const char* h1, const char* h2, Fill& f, IWORD* ITAB, IWORD* JTAB, double* ATAB,
           IWORD* IA, IWORD* JA, double* AV, IWORD nrows, IWORD ncols) {
  if (room().failed) return;
  SPXSHF(ITAB, JTAB, ATAB, f.ifill, f.jfill, f.afill, f.n, IA, JA, AV, nrows, ncols);
  f.n = 0;
  if (level() >= kSpxPrintSetup) {
    free_line(unit(), h1, h2 ? std::string_view(h2) : std::string_view());
    dump_tableau(unit(), nrows, ITAB, JTAB, ATAB, "ITAB", "JTAB", "ATAB");
  }
}

void failure(IWORD u, const char* why) {
  free_line(u, "SIMPLEX CHECK FAILED: ", why);
}

}  // namespace

void SPXFND(IWORD J, IWORD K, const IWORD* ITAB, const IWORD* JTAB, const double*, IWORD& POS) {
  const Vec1<const IWORD> itab(ITAB), jtab(JTAB);
  POS = 0;
  for (IWORD q = itab(J); q < itab(J + 1); ++q) {
    if (jtab(q) > K) return;
    if (jtab(q) == K) {
      POS = q;
      return;
    }
  }
}

void SPXSHF(IWORD* ITAB, IWORD* JTAB, double* ATAB, const IWORD* IFILL, const IWORD* JFILL,
            const double* AFILL, IWORD NFILL, IWORD* IA, IWORD* JA, double* AV, IWORD NROWS,
            IWORD) {
  const Vec1<IWORD> itab(ITAB), jtab(JTAB), ia(IA), ja(JA);
  const Vec1<double> atab(ATAB), av(AV);
  const Vec1<const IWORD> ifill(IFILL), jfill(JFILL);
  const Vec1<const double> afill(AFILL);
  const IWORD u = unit(), lvl = level();
  if (NFILL <= 0) {
    if (lvl >= kSpxPrintFill) free_line(u, "NO FILLIN");
    return;
  }
  if (lvl >= kSpxPrintFill) {
    free_line(u, "DATA PASSED TO SHIFT VECTORS");
    dump_i(u, NFILL, IFILL, "IFILL");
    dump_i(u, NFILL, JFILL, "JFILL");
    dump_r(u, NFILL, AFILL, "AFILL");
    dump_tableau(u, NROWS, ITAB, JTAB, ATAB, "ITAB", "JTAB", "ATAB");
  }
  const double eps = epslon();
  IWORD p = 1, f = 0;
  ia(1) = 1;
  for (IWORD i = 1; i <= NROWS; ++i) {
    IWORD k = itab(i);
    const IWORD ke = itab(i + 1);
    for (;;) {
      const bool fill_here = f < NFILL && ifill(f + 1) == i;
      const bool stored = k < ke;
      if (!fill_here && !stored) break;
      IWORD col;
      double val;
      if (fill_here && (!stored || jfill(f + 1) < jtab(k))) {
        col = jfill(f + 1), val = afill(f + 1), ++f;
      } else {
        col = jtab(k), val = atab(k), ++k;
        if (!(std::fabs(val) > eps)) continue;
      }
      if (room().ltab > 0 && p > room().ltab) {
        room().failed = true;
        return;
      }
      ja(p) = col;
      av(p) = val;
      ++p;
    }
    ia(i + 1) = p;
  }
  for (IWORD i = 0; i <= NROWS; ++i) ITAB[i] = IA[i];
  for (IWORD q = 0; q < p - 1; ++q) JTAB[q] = JA[q], ATAB[q] = AV[q];
  if (lvl >= kSpxPrintFill) {
    free_line(u, "VECTORS AFTER SHIFTIN");
    dump_tableau(u, NROWS, ITAB, JTAB, ATAB, "ITAB", "JTAB", "ATAB");
  }
}

void SPXPIV(IWORD* ITAB, IWORD* JTAB, double* ATAB, IWORD* IFILL, IWORD* JFILL, double* AFILL,
            IWORD PROW, IWORD PCOL, double PIVOT, IWORD NROWS, IWORD NCOLS, IWORD, IWORD* IA,
            IWORD* JA, double* AV) {
  pivot(ITAB, JTAB, ATAB, IFILL, JFILL, AFILL, PROW, PCOL, PIVOT, NROWS, NCOLS, IA, JA, AV);
}

namespace {

// One call of SPXITR: the simplex iterations on the tableau, each examining
// and reporting the basic solution, choosing the entering column and the
// leaving row and pivoting; a pivot that leaves more than one entry in its
// column restarts the run from the starting tableau with a larger EPSLON.
class SimplexIterations {
 public:
  SimplexIterations(IWORD* ITAB, IWORD* JTAB, double* ATAB, IWORD NROWS, IWORD NCOLS,
                    double* XSOL, IWORD* NVPIV, IWORD* IA, IWORD* JA, double* AV, IWORD* IFILL,
                    IWORD* JFILL, double* AFILL, IWORD N, IWORD MEQ, double* ERROR, IWORD UNIT,
                    IWORD* NCOUNT, const IWORD* ITOB, const IWORD* JTOB, const double* ATOB)
      : ITAB(ITAB), JTAB(JTAB), ATAB(ATAB), NROWS(NROWS), NCOLS(NCOLS), XSOL(XSOL), NVPIV(NVPIV),
        IA(IA), JA(JA), AV(AV), IFILL(IFILL), JFILL(JFILL), AFILL(AFILL), N(N), MEQ(MEQ),
        ERROR(ERROR), UNIT(UNIT), NCOUNT(NCOUNT), ITOB(ITOB), JTOB(JTOB), ATOB(ATOB) {}

  void run();

 private:
  double rhs_of(IWORD row) const { return tval(row, NCOLS, ITAB, JTAB, ATAB); }
  void cost_factors_and_rhs();
  void basic_solution();
  void starting_row_residuals();
  void report_basic_solution(double objval);
  void announce_iteration();
  IWORD entering_column();
  bool leaving_row(IWORD L, IWORD& prow, double& piv);
  IWORD entries_in_column(IWORD L);
  bool rerun_with_larger_epslon();

  IWORD *ITAB, *JTAB;
  double* ATAB;
  const IWORD NROWS, NCOLS;
  double* XSOL;
  IWORD *NVPIV, *IA, *JA;
  double* AV;
  IWORD *IFILL, *JFILL;
  double* AFILL;
  const IWORD N, MEQ;
  double* ERROR;
  const IWORD UNIT;
  IWORD* NCOUNT;
  const IWORD *ITOB, *JTOB;
  const double* ATOB;

  const Vec1<IWORD> itab{ITAB}, jtab{JTAB}, nvpiv{NVPIV}, ncount{NCOUNT};
  const Vec1<double> atab{ATAB}, xsol{XSOL}, error{ERROR};
  const Vec1<const IWORD> itob{ITOB}, jtob{JTOB};
  const Vec1<const double> atob{ATOB};
  const IWORD u = unit(), lvl = level();
  const IWORD ninspc = nlpint(ORVK_NLPINT_NINSPC);
  const IWORD lastcol = ninspc + 2 * N;  // columns that may enter
  IWORD iterno = 0;
  IWORD lastcount = 0;
};

void SimplexIterations::run() {
  bool examine = true;  // examine and report the basic solution before the next iteration
  for (;;) {
    if (examine) {
      cost_factors_and_rhs();
      const double objval = -rhs_of(NROWS);
      basic_solution();
      starting_row_residuals();
      report_basic_solution(objval);
    }
    examine = true;
    announce_iteration();
    const IWORD L = entering_column();
    if (L == 0) {
      if (lvl >= kSpxPrintIterations) {
        write_empty(u);
        write_rec(u, Rec().T(5).A("BASIC SOLUTION REACHED "));
      }
      return;
    }
    IWORD prow = 0;
    double piv = 0.0;
    if (!leaving_row(L, prow, piv)) return;
    if (lvl >= kSpxPrintIterations) {
      free_line_int(u, "PIVOT IS FOUND AT ROW          ", prow);
      free_line_int(u, "COLUMN ENTERING BASIS IS       ", L);
      dump_sr(u, piv, "PIVOT");
    }
    pivot(ITAB, JTAB, ATAB, IFILL, JFILL, AFILL, prow, L, piv, NROWS, NCOLS, IA, JA, AV);
    if (room().failed) return;
    const IWORD count = entries_in_column(L);
    if (room().lnvpiv > 0 && iterno > room().lnvpiv) {
      room().failed = true;
      return;
    }
    nvpiv(iterno) = count;
    lastcount = count;
    if (count == 1) continue;
    if (!rerun_with_larger_epslon()) return;
    examine = false;
  }
}

// Cost factors and right-hand sides, with the tableau.
void SimplexIterations::cost_factors_and_rhs() {
  for (IWORD c = 1; c <= NCOLS; ++c) xsol(c) = 0.0;
  for (IWORD q = itab(NROWS); q < itab(NROWS + 1); ++q) xsol(jtab(q)) = atab(q);
  if (lvl >= kSpxPrintTableau) dump_r(u, NCOLS, XSOL, "COST FACTS");
  for (IWORD r = 1; r <= NROWS; ++r) xsol(r) = rhs_of(r);
  if (lvl >= kSpxPrintTableau) dump_r(u, NROWS, XSOL, "RHS");
  if (lvl >= kSpxPrintSetup) dump_si(u, lastcount, "NVARS PVT");
  if (lvl >= kSpxPrintTableau) {
    free_line_int(u, "               TABLEAU AFTER ITERATION, ", iterno);
    dump_tableau(u, NROWS, ITAB, JTAB, ATAB, "ITAB", "JTAB", "ATAB");
  }
}

// Basic solution: a column stored in one row only (not the cost row) takes
// that row's right-hand side.
void SimplexIterations::basic_solution() {
  for (IWORD c = 1; c <= NCOLS; ++c) xsol(c) = 0.0, ncount(c) = 0;
  for (IWORD r = 1; r <= NROWS; ++r)
    for (IWORD q = itab(r); q < itab(r + 1); ++q) {
      const IWORD c = jtab(q);
      if (c < NCOLS) ncount(c) += 1;
    }
  for (IWORD c = 1; c <= NCOLS - 1; ++c) {
    if (ncount(c) != 1) continue;
    IWORD row = 0, pos = 0;
    for (IWORD r = 1; r <= NROWS && row == 0; ++r) {
      SPXFND(r, c, ITAB, JTAB, nullptr, pos);
      if (pos) row = r;
    }
    if (row == NROWS) continue;
    xsol(c) = rhs_of(row);
    if (lvl >= kSpxPrintRatios)
      write_rec(u, Rec().X(5).D(xsol(c), 12, 5).X(3).D(atab(pos), 12, 5).X(5).I(row, 3).X(3).I(
                       c, 3));
  }
  if (lvl >= kSpxPrintFill) dump_i(u, NCOLS - 1, NCOUNT, "NVARS");
}

// Residuals of the starting rows at the basic solution.
void SimplexIterations::starting_row_residuals() {
  for (IWORD r = 1; r <= NROWS; ++r) error(r) = 0.0;
  for (IWORD r = 1; r <= NROWS - 1; ++r) {
    const IWORD b = itob(r), e = itob(r + 1);
    double s = (e > b && jtob(e - 1) == NCOLS) ? atob(e - 1) : 0.0;
    for (IWORD q = b; q < e; ++q)
      if (jtob(q) != NCOLS) s -= atob(q) * xsol(jtob(q));
    error(r) = s;
  }
}

void SimplexIterations::report_basic_solution(double objval) {
  if (lvl >= kSpxPrintIterations) {
    const int times = iterno == 0 ? 2 : 1;
    for (int t = 0; t < times; ++t) {
      write_empty(UNIT);
      write_rec(UNIT, Rec().T(5).A(" SIM. ITERATION NO. ").X(2).I(iterno, 3));
      write_empty(UNIT);
    }
  }
  if (lvl >= kSpxPrintTableau) dump_i(u, NCOLS, NCOUNT, "NVARS");
  if (lvl >= kSpxPrintIterations) dump_sr(u, objval, "OBJVAL");
  if (lvl >= kSpxPrintTableau) dump_r(u, MEQ, ERROR, "ERROR EQ");
  if (lvl >= kSpxPrintIterations) {
    dump_r(u, lastcol, XSOL, "X VEC");
    dump_r(u, NROWS - 1, XSOL + lastcol, "Y VEC");
  }
}

void SimplexIterations::announce_iteration() {
  if (lvl >= kSpxPrintIterations) {
    write_empty(u);
    write_rec(u, Rec().T(5).A(" SIM. ITERATION NO. ").X(2).I(iterno + 1, 3));
    write_empty(u);
  }
  if (lvl >= kSpxPrintTableau) dump_sr(u, rhs_of(NROWS), "OBJ. VAL");
  ++iterno;
}

// Entering column: the most negative cost, the lower column on ties; 0 when
// no cost is negative.
IWORD SimplexIterations::entering_column() {
  IWORD L = 0;
  double cmin = 0.0;
  for (IWORD q = itab(NROWS); q < itab(NROWS + 1); ++q) {
    const IWORD c = jtab(q);
    if (c > lastcol) break;
    if (lvl >= kSpxPrintRatios) {
      dump_si(u, c, "COL NO.");
      dump_sr(u, atab(q), "COST FAC");
    }
    if (atab(q) < cmin) cmin = atab(q), L = c;
  }
  return L;
}

// Leaving row: the smallest ratio, the upper row on ties; false (with its
// line) when column L is unbounded.
bool SimplexIterations::leaving_row(IWORD L, IWORD& prow, double& piv) {
  double pmin = qp_k::kNoRatio;
  for (IWORD r = 1; r <= NROWS - 1; ++r) {
    const double t = tval(r, L, ITAB, JTAB, ATAB);
    if (!(t > 0.0)) continue;
    const double pnow = rhs_of(r) / t;
    if (lvl >= kSpxPrintRatios) {
      dump_sr(u, pmin, "PMIN");
      dump_sr(u, pnow, "PNOW");
    }
    if (pnow < pmin) pmin = pnow, prow = r, piv = t;
  }
  if (prow != 0) return true;
  free_line_int(u, "VARIABLE UNBOUNDED", L);
  free_line(6, "VARIABLE UNBOUNDED");
  return false;
}

// Entries left in the entering column after the pivot.
IWORD SimplexIterations::entries_in_column(IWORD L) {
  IWORD count = 0;
  for (IWORD r = 1; r <= NROWS; ++r) {
    IWORD pos = 0;
    SPXFND(r, L, ITAB, JTAB, nullptr, pos);
    if (pos) ++count;
  }
  return count;
}

// Restores the starting tableau with a ten times larger EPSLON; false when
// EPSLON is no longer finite.
bool SimplexIterations::rerun_with_larger_epslon() {
  dump_i(u, iterno, NVPIV, "NVARS PVT");
  free_line(u, "EPSLON SHOULD BE INCREASED");
  dump_sr(u, epslon(), "OLD EPSLON");
  epslon() *= 10.0;
  dump_sr(u, epslon(), "NEW EPSLON");
  if (!std::isfinite(epslon())) {
    room().failed = true;
    return false;
  }
  for (IWORD r = 0; r <= NROWS; ++r) ITAB[r] = ITOB[r];
  for (IWORD q = 0; q < itob(NROWS + 1) - 1; ++q) JTAB[q] = JTOB[q], ATAB[q] = ATOB[q];
  free_line(u, "RERUNNING THE PROBLEM WITH NEW EPSLON");
  iterno = 0;
  return true;
}

}  // namespace

void SPXITR(IWORD* ITAB, IWORD* JTAB, double* ATAB, IWORD NROWS, IWORD NCOLS, double* XSOL,
            IWORD* NVPIV, IWORD* IA, IWORD* JA, double* AV, IWORD* IFILL, IWORD* JFILL,
            double* AFILL, const double*, IWORD N, const IWORD*, const IWORD*, const double*,
            const double*, const double*, IWORD MEQ, double* ERROR, IWORD UNIT, const double*,
            IWORD* NCOUNT, const IWORD* ITOB, const IWORD* JTOB, const double* ATOB) {
  SimplexIterations it(ITAB, JTAB, ATAB, NROWS, NCOLS, XSOL, NVPIV, IA, JA, AV, IFILL, JFILL,
                       AFILL, N, MEQ, ERROR, UNIT, NCOUNT, ITOB, JTOB, ATOB);
  it.run();
}

namespace {

// One call of SOLVER: the tableau of the phase-1 LP built stage by stage,
// the simplex run on it, then the verdict on the point it gives (or, in
// mode 1, on the caller's point).
class FeasibilityRun {
 public:
  FeasibilityRun(const IWORD* ICJ, const IWORD* JCJ, const double* ACJ, IWORD MEQ, IWORD MINEQ,
                 IWORD NCJ, IWORD N, IWORD* ITAB, IWORD* JTAB, double* ATAB, IWORD* IA,
                 IWORD* JA, double* AV, IWORD* IFILL, IWORD* JFILL, double* AFILL,
                 const double* B, double* XSOL, double* ERROR, double* BNDU, double* BNDL,
                 IWORD* NVARS, double* RHSOLD, IWORD* INVERT, IWORD* ITOB, IWORD* JTOB,
                 double* ATOB, IWORD& NACT, IWORD UNIT, double* X, IWORD MODE, IWORD* IACTV,
                 IWORD& IFEAS)
      : ICJ(ICJ), JCJ(JCJ), ACJ(ACJ), MEQ(MEQ), MINEQ(MINEQ), NCJ(NCJ), N(N), ITAB(ITAB),
        JTAB(JTAB), ATAB(ATAB), IA(IA), JA(JA), AV(AV), IFILL(IFILL), JFILL(JFILL), AFILL(AFILL),
        B(B), XSOL(XSOL), ERROR(ERROR), BNDU(BNDU), BNDL(BNDL), NVARS(NVARS), RHSOLD(RHSOLD),
        INVERT(INVERT), ITOB(ITOB), JTOB(JTOB), ATOB(ATOB), NACT(NACT), UNIT(UNIT), X(X),
        MODE(MODE), IACTV(IACTV), IFEAS(IFEAS) {}

  void run() {
    if (MODE != kSpxCheck && !solve_phase_one()) return;
    equality_residuals();
    report();
    result();
  }

 private:
  bool solve_phase_one();
  void spread_bounds();
  void print_input();
  bool structural_rows();
  void slack_and_artificial_columns();
  void right_hand_sides();
  void shift_to_lower_bounds();
  void non_negative_right_hand_sides();
  void cost_row();
  void keep_starting_tableau();
  void active_bounds();
  void check_bounds_and_artificials();
  void equality_residuals();
  void report();
  void result();

  const IWORD *ICJ, *JCJ;
  const double* ACJ;
  const IWORD MEQ, MINEQ, NCJ, N;
  IWORD *ITAB, *JTAB;
  double* ATAB;
  IWORD *IA, *JA;
  double* AV;
  IWORD *IFILL, *JFILL;
  double* AFILL;
  const double* B;
  double *XSOL, *ERROR, *BNDU, *BNDL;
  IWORD* NVARS;
  double* RHSOLD;
  IWORD *INVERT, *ITOB, *JTOB;
  double* ATOB;
  IWORD& NACT;
  const IWORD UNIT;
  double* X;
  const IWORD MODE;
  IWORD* IACTV;
  IWORD& IFEAS;

  const Vec1<const IWORD> icj{ICJ}, jcj{JCJ};
  const Vec1<const double> acj{ACJ}, b{B};
  const Vec1<IWORD> itab{ITAB}, jtab{JTAB};
  const Vec1<double> atab{ATAB}, xsol{XSOL}, error{ERROR}, bndu{BNDU}, bndl{BNDL},
      rhsold{RHSOLD};
  const IWORD u = unit(), lvl = level();
  const IWORD ninspc = nlpint(ORVK_NLPINT_NINSPC);
  const IWORD npair = (MINEQ - ninspc) / 2;
  const bool blocks = MINEQ - ninspc != 2 * N;
  const IWORD kb = blocks ? nlpint(ORVK_NLPINT_VBLK2) : 0;
  const IWORD w = blocks ? nlpint(ORVK_NLPINT_VBLK1) * nlpint(ORVK_NLPINT_VBLK3) : 0;
  const IWORD nfix = blocks ? kb - 2 : 0;
  const IWORD nrows_c = MEQ + nfix + N + ninspc;  // constraint rows
  const IWORD nrows = nrows_c + 1;
  const IWORD lastcol = ninspc + 2 * N;
  const IWORD ncols = lastcol + nrows_c + 1;
  const double tolers = nlprea(ORVK_NLPREA_SPXTOL2);
  IWORD infeasible = 0;
  double toterr = 0.0;
  Fill f{IFILL, JFILL, AFILL};
};

// Builds the phase-1 tableau, runs the simplex and reads the point and its
// active bounds; false when a block of the check ran out of room.
bool FeasibilityRun::solve_phase_one() {
  spread_bounds();
  for (IWORD r = 0; r < nrows; ++r) ERROR[r] = 0.0;
  print_input();
  if (!structural_rows()) {
    room().failed = true;
    return false;
  }
  slack_and_artificial_columns();
  right_hand_sides();
  if (room().failed) return false;
  shift_to_lower_bounds();
  if (room().failed) return false;
  non_negative_right_hand_sides();
  cost_row();
  if (room().failed) return false;
  keep_starting_tableau();
  SPXITR(ITAB, JTAB, ATAB, nrows, ncols, XSOL, NVARS, IA, JA, AV, IFILL, JFILL, AFILL, BNDU, N,
         ICJ, JCJ, ACJ, B, BNDL, MEQ, ERROR, UNIT, RHSOLD, INVERT, ITOB, JTOB, ATOB);
  if (room().failed) return false;
  // Back to the original variables.
  for (IWORD i = 0; i < N; ++i) {
    XSOL[i] += BNDL[i];
    BNDU[i] += BNDL[i];
  }
  active_bounds();
  check_bounds_and_artificials();
  return true;
}

// Bounds, spread over the variables with the block structure.
void FeasibilityRun::spread_bounds() {
  for (IWORD i = 0; i < N; ++i) BNDU[i] = BNDL[i] = 0.0;
  if (!blocks) {
    for (IWORD i = 1; i <= npair; ++i) {
      bndu(i) = b(MEQ + i);
      bndl(i) = -b(MEQ + npair + i);
    }
    return;
  }
  IWORD src = 0, dst = 0;
  auto take = [&](IWORD cnt) {
    for (IWORD k = 0; k < cnt; ++k, ++src, ++dst) {
      bndu(dst + 1) = b(MEQ + src + 1);
      bndl(dst + 1) = -b(MEQ + npair + src + 1);
    }
  };
  take(w + 2);
  for (IWORD r = 2; r <= kb - 1; ++r) {
    take(w + 1);
    bndu(dst + 1) = bndl(dst + 1) = 0.0;
    ++dst;
  }
  take(w + 2);
}

void FeasibilityRun::print_input() {
  if (lvl < kSpxPrintTableau) return;
  free_line(u, "IN SOLVER");
  dump_i(u, NCJ + 1, ICJ, "ICJ");
  dump_i(u, icj(NCJ + 1) - 1, JCJ, "JCJ");
  dump_r(u, icj(NCJ + 1) - 1, ACJ, "ACJ");
  dump_r(u, MEQ + MINEQ, B, "RHS");
  dump_r(u, N, BNDU, "BNDU");
  dump_r(u, N, BNDL, "BNDL");
}

// Rows over the structural columns: equalities, fixed block variables,
// bounds, general rows; false when the tableau has no room for them.
bool FeasibilityRun::structural_rows() {
  IWORD p = 1;
  IWORD row = 0;
  auto put = [&](IWORD c, double v) {
    if (room().ltab > 0 && p > room().ltab) return false;
    jtab(p) = c, atab(p) = v, ++p;
    return true;
  };
  bool ok = true;
  for (IWORD r = 1; r <= MEQ && ok; ++r) {
    ITAB[row++] = p;
    for (IWORD k = icj(r); k < icj(r + 1) && ok; ++k) ok = put(jcj(k), acj(k));
  }
  for (IWORD r = 1; r <= nfix && ok; ++r) {
    ITAB[row++] = p;
    ok = put((r + 1) * (w + 2), 1.0);
  }
  for (IWORD i = 1; i <= N && ok; ++i) {
    ITAB[row++] = p;
    ok = put(i, 1.0);
  }
  for (IWORD k = 1; k <= ninspc && ok; ++k) {
    ITAB[row++] = p;
    const IWORD r = MEQ + MINEQ - ninspc + k;
    for (IWORD q = icj(r); q < icj(r + 1) && ok; ++q) ok = put(jcj(q), acj(q));
  }
  if (!ok) return false;
  itab(row + 1) = p;
  if (lvl >= kSpxPrintSetup) {
    free_line(u, "         TABLEAU AFTER");
    dump_tableau(u, nrows_c, ITAB, JTAB, ATAB, "ITAB", "JTAB", "ATAB");
  }
  return true;
}

// Slack columns for the bound and general rows, then one artificial column
// for every row.
void FeasibilityRun::slack_and_artificial_columns() {
  const IWORD first_slack_row = MEQ + nfix + 1;
  for (IWORD r = first_slack_row; r <= nrows_c; ++r) f.add(r, N + r - first_slack_row + 1, 1.0);
  stage("SLACK VARIABLES ", "ADDED FOR INEQUALITIES", f, ITAB, JTAB, ATAB, IA, JA, AV, nrows_c,
        ncols);
  for (IWORD r = 1; r <= nrows_c; ++r) f.add(r, lastcol + r, 1.0);
  stage("AND ALSO FOR EQUALITIES", nullptr, f, ITAB, JTAB, ATAB, IA, JA, AV, nrows_c, ncols);
}

void FeasibilityRun::right_hand_sides() {
  for (IWORD r = 1; r <= MEQ; ++r) f.add(r, ncols, b(r));
  for (IWORD i = 1; i <= N; ++i) f.add(MEQ + nfix + i, ncols, bndu(i));
  for (IWORD k = 1; k <= ninspc; ++k) f.add(MEQ + nfix + N + k, ncols, b(MEQ + MINEQ - ninspc + k));
  stage("                INSERT RHS INTO TABLEAU", nullptr, f, ITAB, JTAB, ATAB, IA, JA, AV,
        nrows_c, ncols);
}

// Shifts the variables to their lower bounds (RHSOLD keeps the shifted
// right-hand sides).
void FeasibilityRun::shift_to_lower_bounds() {
  for (IWORD r = 1; r <= nrows_c; ++r) {
    double s = 0.0;
    for (IWORD q = itab(r); q < itab(r + 1); ++q)
      if (jtab(q) <= N) s += atab(q) * bndl(jtab(q));
    IWORD pos = 0;
    SPXFND(r, ncols, ITAB, JTAB, nullptr, pos);
    if (pos) {
      atab(pos) -= s;
      rhsold(r) = atab(pos);
    } else {
      rhsold(r) = 0.0;
      if (std::fabs(s) > epslon()) {
        f.add(r, ncols, -s);
        rhsold(r) = -s;
      }
    }
  }
  for (IWORD i = 0; i < N; ++i) BNDU[i] -= BNDL[i];
  stage("VARIABLES SET TO LOWER BOUNDS=0", nullptr, f, ITAB, JTAB, ATAB, IA, JA, AV, nrows_c,
        ncols);
  if (room().failed) return;
  if (lvl >= kSpxPrintSetup) {
    dump_r(u, N, BNDU, "BNDU");
    dump_r(u, N, BNDL, "BNDL");
    dump_r(u, MEQ + MINEQ, B, "RHS");
    dump_r(u, nrows_c, RHSOLD, "RHSOLD");
  }
}

// Non-negative right-hand sides: the row is negated, its slack with it (so
// that the inequality keeps its sense); its artificial keeps +1 and starts
// basic at a positive value.
void FeasibilityRun::non_negative_right_hand_sides() {
  for (IWORD r = 1; r <= nrows_c; ++r) {
    if (!(tval(r, ncols, ITAB, JTAB, ATAB) < 0.0)) continue;
    for (IWORD q = itab(r); q < itab(r + 1); ++q)
      if (jtab(q) <= lastcol || jtab(q) == ncols) atab(q) = -atab(q);
  }
  if (lvl >= kSpxPrintSetup) {
    free_line(u, "RHS MADE POSITIVE");
    dump_tableau(u, nrows_c, ITAB, JTAB, ATAB, "ITAB", "JTAB", "ATAB");
  }
}

// Cost row: minus the column sums over the columns that may enter and the
// right-hand side.
void FeasibilityRun::cost_row() {
  itab(nrows + 1) = itab(nrows_c + 1);
  for (IWORD c = 1; c <= ncols; ++c) {
    if (c > lastcol && c != ncols) continue;
    double s = 0.0;
    for (IWORD r = 1; r <= nrows_c; ++r) s += tval(r, c, ITAB, JTAB, ATAB);
    f.add(nrows, c, -s);
  }
  stage("COST FACTORS ADDED AND UPDATED", nullptr, f, ITAB, JTAB, ATAB, IA, JA, AV, nrows, ncols);
}

// The starting tableau, kept in ITOB/JTOB/ATOB for a rerun.
void FeasibilityRun::keep_starting_tableau() {
  for (IWORD r = 0; r <= nrows; ++r) ITOB[r] = ITAB[r];
  for (IWORD q = 0; q < itab(nrows + 1) - 1; ++q) JTOB[q] = JTAB[q], ATOB[q] = ATAB[q];
  if (lvl >= kSpxPrintSetup) {
    free_line(u, "THE ORIGINAL COMPLETE TABLEAU");
    dump_tableau(u, nrows, ITOB, JTOB, ATOB, "ITOB", "JTOB", "ATOB");
  }
}

// Active bounds: upper ones numbered in the list of bounded variables,
// lower ones after them.
void FeasibilityRun::active_bounds() {
  NACT = 0;
  IWORD skipped = 0;
  for (IWORD j = 1; j <= N; ++j) {
    if (bndu(j) == 0.0 && bndl(j) == 0.0) {
      ++skipped;
      continue;
    }
    if (bndu(j) == bndl(j)) continue;
    if (xsol(j) == bndu(j)) NVARS[NACT++] = j - skipped;
    if (xsol(j) == bndl(j)) NVARS[NACT++] = N + j - 2 * skipped;
  }
  std::sort(NVARS, NVARS + NACT);
}

// The point within its bounds, and the artificial values (any nonzero one
// leaves the rows infeasible).
void FeasibilityRun::check_bounds_and_artificials() {
  IFEAS = 0;
  ibound() = 0;
  for (IWORD j = 1; j <= N; ++j) {
    // The point carries the rounding of a tableau whose values are of the
    // size of the bounds: the margin grows with them (EPSLON within +-1).
    const double tol = epslon() * std::max({1.0, std::fabs(bndl(j)), std::fabs(bndu(j))});
    if (!(xsol(j) <= bndu(j) + tol && xsol(j) >= bndl(j) - tol)) {
      write_rec(u, Rec().list_int(j));
      ibound() = 1;
    }
  }
  if (lvl >= kSpxPrintTableau) free_line(u, ibound() ? "BOUNDS VIOLATED" : "BOUNDS SATISFIED");
  write_empty(u);
  write_rec(u, Rec().A("      SIMPLEX MESSAGES AND RESULTS    "));
  if (lvl >= kSpxPrintTableau) {
    dump_r(u, N, BNDU, "BNDU");
    dump_r(u, N, BNDL, "BNDL");
  }
  if (lvl >= kSpxPrintResults) dump_i(u, NACT, NVARS, "ACTIVE SET");
  if (lvl >= kSpxPrintTableau) dump_si(u, NACT, "NACT INEQ");
  if (lvl >= kSpxPrintSolution) {
    dump_r(u, N, XSOL, "X VECTOR");
    dump_r(u, nrows_c, XSOL + lastcol, "Y VECTOR");
  }
  for (IWORD r = 1; r <= nrows_c; ++r)
    if (xsol(lastcol + r) != 0.0) infeasible = 1;
  write_empty(u);
}

// Residuals of the equality rows at the simplex point (mode 1: at X).
void FeasibilityRun::equality_residuals() {
  for (IWORD r = 0; r < MEQ + MINEQ + N + ninspc; ++r) ERROR[r] = 0.0;
  if (MODE == kSpxCheck) {
    infeasible = 0;
    for (IWORD i = 0; i < N; ++i) XSOL[i] = X[i];
  }
  for (IWORD i = 1; i <= MEQ; ++i) {
    double s = b(i);
    for (IWORD k = icj(i); k < icj(i + 1); ++k) s -= acj(k) * xsol(jcj(k));
    error(i) = s;
    if (!(std::fabs(s) <= tolers)) infeasible = 1;  // a not-a-number as well
    toterr += s;
  }
}

void FeasibilityRun::report() {
  if (lvl >= kSpxPrintSolution) dump_si(UNIT, ibound(), "IBOUND");
  if (lvl >= kSpxPrintResults) dump_si(UNIT, infeasible, "INFEASIBLE");
  if (lvl >= kSpxPrintTableau) {
    write_empty(UNIT);
    free_line(UNIT, infeasible == 1 || ibound() == 1 ? "INFEASIBLE SET" : "FEASIBLE SET");
  }
  if (infeasible == 1 && lvl >= kSpxPrintSolution) {
    dump_sr(UNIT, toterr, "TOT ERR EQ");
    dump_r(UNIT, MEQ, ERROR, "ERROR EQ");
  }
  if (lvl >= kSpxPrintResults) dump_r(UNIT, MEQ, ERROR, "ERROR EQ");
}

// The verdict, and in mode 2 the point and its active bounds for the caller.
void FeasibilityRun::result() {
  if (infeasible == 1 || ibound() == 1) IFEAS = kSpxInfeasible;
  if (MODE == kSpxFindReturn) {
    for (IWORD i = 0; i < N; ++i) X[i] = XSOL[i];
    for (IWORD k = 0; k < NACT; ++k) IACTV[k] = NVARS[k];
  }
}

}  // namespace

void SOLVER(const IWORD* ICJ, const IWORD* JCJ, const double* ACJ, IWORD MEQ, IWORD MINEQ,
            IWORD NCJ, IWORD N, IWORD* ITAB, IWORD* JTAB, double* ATAB, IWORD* IA, IWORD* JA,
            double* AV, IWORD* IFILL, IWORD* JFILL, double* AFILL, const double* B, double* XSOL,
            double* ERROR, double* BNDU, double* BNDL, IWORD* NVARS, double* RHSOLD,
            IWORD* INVERT, IWORD* ITOB, IWORD* JTOB, double* ATOB, IWORD& NACT, IWORD UNIT,
            double* X, IWORD MODE, IWORD* IACTV, IWORD& IFEAS) {
  FeasibilityRun run(ICJ, JCJ, ACJ, MEQ, MINEQ, NCJ, N, ITAB, JTAB, ATAB, IA, JA, AV, IFILL,
                     JFILL, AFILL, B, XSOL, ERROR, BNDU, BNDL, NVARS, RHSOLD, INVERT, ITOB, JTOB,
                     ATOB, NACT, UNIT, X, MODE, IACTV, IFEAS);
  run.run();
}

namespace {

// One call of SPXCHK: the data checked, the work arrays laid out in blocks
// (each shortage reported with the length needed), SOLVER run in them, and
// the check's opening and closing lines.
class FeasibilityCheck {
 public:
  FeasibilityCheck(const IWORD* ICJ, const IWORD* JCJ, const double* ACJ, IWORD MEQ, IWORD MINEQ,
                   const double* B, IWORD N, IWORD UNIT, IWORD LIWORK, IWORD* IWORK,
                   IWORD LRWORK, double* RWORK, IWORD& IACT, IWORD& NACT, double* X,
                   IWORD* IACTV, IWORD MODE, IWORD& IFEAS, bool CLOSE80)
      : ICJ(ICJ), JCJ(JCJ), ACJ(ACJ), MEQ(MEQ), MINEQ(MINEQ), B(B), N(N), UNIT(UNIT),
        LIWORK(LIWORK), IWORK(IWORK), LRWORK(LRWORK), RWORK(RWORK), IACT(IACT), NACT(NACT),
        X(X), IACTV(IACTV), MODE(MODE), IFEAS(IFEAS), CLOSE80(CLOSE80) {}

  void run();

 private:
  bool data_valid();
  void begin_lines() const;
  void end_lines() const;
  void mode_line(const char* run, const char* check) const;
  void give_up() {
    NACT = 0;
    IFEAS = kSpxIncomplete;
    end_lines();
  }
  void print_counts() const;
  bool integer_blocks();
  bool real_blocks();
  void solve();

  const IWORD *ICJ, *JCJ;
  const double* ACJ;
  const IWORD MEQ, MINEQ;
  const double* B;
  const IWORD N, UNIT, LIWORK;
  IWORD* IWORK;
  const IWORD LRWORK;
  double* RWORK;
  IWORD &IACT, &NACT;
  double* X;
  IWORD* IACTV;
  const IWORD MODE;
  IWORD& IFEAS;
  const bool CLOSE80;

  const Vec1<const IWORD> icj{ICJ}, jcj{JCJ};
  const Vec1<const double> rhs{B}, acj{ACJ};
  IWORD u = 0, lvl = 0, ninspc = 0, npair = 0, ncj = 0;
  // Lengths of the blocks (E entries of a tableau, U its row pointers, G
  // bounds, II rows of ERROR and RHSOLD, the fill list, NVARS, INVERT, XSOL).
  IWORD e = 0, uu = 0, g = 0, ii = 0, lfl = 0, lnv = 0, linv = 0, lxs = 0;
  // Offsets of the blocks in IWORK and RWORK.
  IWORD o_itab = 0, o_itob = 0, o_jtab = 0, o_jtob = 0, o_ia = 0, o_ja = 0, o_ifill = 0,
        o_jfill = 0, o_nvars = 0, o_inv = 0;
  IWORD o_atab = 0, o_atob = 0, o_av = 0, o_afill = 0, o_bndu = 0, o_bndl = 0, o_err = 0,
        o_rhsold = 0, o_xsol = 0;
};

void FeasibilityCheck::run() {
  nlpint(ORVK_NLPINT_SPXUNIT) = UNIT;
  nlpint(ORVK_NLPINT_SPXLVUSE) = nlpint(ORVK_NLPINT_SPXLEVEL);
  u = UNIT;
  lvl = level();
  ninspc = nlpint(ORVK_NLPINT_NINSPC);
  epslon() = qp_k::kSpxPivotTol;
  nlprea(ORVK_NLPREA_SPXTOL2) = qp_k::kSpxEqualityTol;
  const bool bad = !data_valid();
  begin_lines();
  if (bad) {
    failure(u, "INVALID CONSTRAINT DATA");
    give_up();
    return;
  }
  const IWORD nz1 = icj(ncj + 1);
  e = 26 * nz1;
  uu = ncj + 3 * N + 1;
  g = MINEQ + ninspc;
  ii = MEQ + MINEQ + N + ninspc;
  lfl = 25 * nz1;
  if (lvl >= kSpxPrintSetup) print_counts();
  if (!integer_blocks() || !real_blocks()) {
    give_up();
    return;
  }
  solve();
  room() = SimplexRoom{};
  if (CLOSE80) unit_close(80);
  end_lines();
}

// Data the check relies on: counts, row pointers of all constraint rows,
// column numbers of the rows it reads, and the variable blocks; the values
// it reads: the equality rows in every mode, the bounds and the general rows
// in a simplex run.  A value that is not finite has no place in the tableau
// (the merge would drop a not-a-number as negligible).  Sets NPAIR and NCJ.
bool FeasibilityCheck::data_valid() {
  bool bad = N < 1 || MEQ < 0 || MINEQ < 0 || ninspc < 0 || ninspc > MINEQ;
  npair = bad ? 0 : (MINEQ - ninspc) / 2;
  ncj = MEQ + npair;
  if (!bad) {
    bad = icj(1) < 1;
    for (IWORD r = 1; r <= MEQ + MINEQ && !bad; ++r) bad = icj(r + 1) < icj(r);
    for (IWORD r = 1; r <= MEQ + MINEQ && !bad; ++r) {
      if (r > MEQ && r <= MEQ + MINEQ - ninspc) continue;
      for (IWORD k = icj(r); k < icj(r + 1) && !bad; ++k) bad = jcj(k) < 1 || jcj(k) > N;
    }
  }
  for (IWORD r = 1; r <= MEQ + MINEQ && !bad; ++r) {
    const bool general = r > MEQ + MINEQ - ninspc;
    if (r > MEQ && MODE == kSpxCheck) break;
    bad = !std::isfinite(rhs(r));
    if (r > MEQ && !general) continue;
    for (IWORD k = icj(r); k < icj(r + 1) && !bad; ++k) bad = !std::isfinite(acj(k));
  }
  if (!bad && MINEQ - ninspc != 2 * N) {
    const IWORD kb = nlpint(ORVK_NLPINT_VBLK2);
    const IWORD w = nlpint(ORVK_NLPINT_VBLK1) * nlpint(ORVK_NLPINT_VBLK3);
    bad = kb < 2 || w < 0 || kb * (w + 2) != N || npair != N - kb + 2;
  }
  return !bad;
}

void FeasibilityCheck::begin_lines() const {
  mode_line("*****SIMPLEX FEASIBILITY CHECK BEGIN*****", "QP SOLUTION FEASIBILITY CHECK BEGIN");
}

void FeasibilityCheck::end_lines() const {
  mode_line("******SIMPLEX FEASIBILITY CHECK END*****", "QP SOLUTION FEASIBILITY CHECK END");
}

// The line of mode 0 (a simplex run) or mode 1 (a check of X) between
// empty lines; none in mode 2.
void FeasibilityCheck::mode_line(const char* run, const char* check) const {
  if (MODE != kSpxFind && MODE != kSpxCheck) return;
  write_empty(u);
  write_rec(u, Rec().A(MODE == kSpxFind ? run : check));
  write_empty(u);
}

void FeasibilityCheck::print_counts() const {
  dump_si(u, N, "N");
  dump_si(u, MEQ, "MEQ");
  dump_si(u, MINEQ, "MINEQ");
  dump_si(u, nlpint(ORVK_NLPINT_NISPEC), "NISPEC");
  dump_si(u, ninspc, "NINSPC");
  dump_si(u, ncj, "NCJ");
  dump_sr(u, epslon(), "EPSLON");
  dump_sr(u, nlprea(ORVK_NLPREA_SPXTOL2), "TOLERS");
}

// Integer blocks; false (with the length needed) when IWORK is short.
bool FeasibilityCheck::integer_blocks() {
  const IWORD litab = uu;
  lnv = 3 * N + MINEQ + ninspc;
  linv = MEQ + 4 * N;
  o_itab = 0, o_itob = o_itab + litab, o_jtab = o_itob + litab, o_jtob = o_jtab + e;
  o_ia = o_jtob + e, o_ja = o_ia + litab, o_ifill = o_ja + e, o_jfill = o_ifill + lfl;
  o_nvars = o_jfill + lfl, o_inv = o_nvars + lnv;
  const IWORD itot = o_inv + linv;
  IACT = o_nvars;
  if (lvl >= kSpxPrintSetup) {
    size_pr(u, litab, "I TABLEAU");
    size_pr(u, litab, "I TAB OLD");
    size_pr(u, e, "J TABLEAU");
    size_pr(u, e, "J TAB OLD");
    size_pr(u, litab, "IA VECTOR");
    size_pr(u, e, "JA VECTOR");
    size_pr(u, lfl, "IFILL");
    size_pr(u, lfl, "JFILL");
    size_pr(u, lnv, "NVARS");
    size_pr(u, linv, "INVERT");
  }
  if (LIWORK >= itot) return true;
  write_rec(u, Rec().list_text("INCREASE INTERGER WORK ").list_text("SPACE(SIMPLEX) TO")
                   .list_int(itot));
  return false;
}

// Real blocks; false (with the length needed) when RWORK is short.
bool FeasibilityCheck::real_blocks() {
  lxs = MEQ + MINEQ + 3 * N;
  o_atab = 0, o_atob = o_atab + e, o_av = o_atob + e, o_afill = o_av + e;
  o_bndu = o_afill + e, o_bndl = o_bndu + g, o_err = o_bndl + g, o_rhsold = o_err + ii;
  o_xsol = o_rhsold + ii;
  const IWORD rtot = o_xsol + lxs;
  if (lvl >= kSpxPrintSetup) {
    size_pr(u, e, "A TABLEAU");
    size_pr(u, e, "A TAB OLD");
    size_pr(u, e, "A VECTOR");
    size_pr(u, e, "AFILL");
    size_pr(u, g, "BNDU");
    size_pr(u, g, "BNDL");
    size_pr(u, ii, "ERROR");
    size_pr(u, ii, "RHSOLD");
    size_pr(u, lxs, "X SOL");
  }
  if (LRWORK >= rtot) return true;
  write_rec(u, Rec().list_text("INCREASE REAL WORK SPACE ").list_text("(SIMPLEX) TO ")
                   .list_int(rtot));
  return false;
}

// SOLVER in the blocks.  The tableau of this check must fit them: rows in
// ITAB, ERROR and RHSOLD, columns in XSOL and INVERT (the last blocks of
// their arrays, which may use the caller's words beyond the required
// lengths).
void FeasibilityCheck::solve() {
  if (lvl >= kSpxPrintSetup) {
    free_line(u, "CALLING SOLVER ");
    dump_i(u, ncj + 1, ICJ, "ICJ");
    dump_i(u, icj(ncj + 1) - 1, JCJ, "JCJ");
    dump_r(u, icj(ncj + 1) - 1, ACJ, "ACJ");
  }
  const bool blocks = MINEQ - ninspc != 2 * N;
  const IWORD nfix = blocks ? nlpint(ORVK_NLPINT_VBLK2) - 2 : 0;
  const IWORD nrows = MEQ + nfix + N + ninspc + 1;
  const IWORD ncols = 2 * N + ninspc + nrows;
  room() = SimplexRoom{e, lfl, lnv, false};
  if (MODE != kSpxCheck &&
      (nrows + 1 > uu || ncols > LRWORK - o_xsol || ncols > LIWORK - o_inv || nrows > ii || N > g))
    room().failed = true;
  if (!room().failed)
    SOLVER(ICJ, JCJ, ACJ, MEQ, MINEQ, ncj, N, IWORK + o_itab, IWORK + o_jtab, RWORK + o_atab,
           IWORK + o_ia, IWORK + o_ja, RWORK + o_av, IWORK + o_ifill, IWORK + o_jfill,
           RWORK + o_afill, B, RWORK + o_xsol, RWORK + o_err, RWORK + o_bndu, RWORK + o_bndl,
           IWORK + o_nvars, RWORK + o_rhsold, IWORK + o_inv, IWORK + o_itob, IWORK + o_jtob,
           RWORK + o_atob, NACT, UNIT, X, MODE, IACTV, IFEAS);
  if (room().failed) {
    failure(u, "WORK SPACE OF THE TABLEAU EXCEEDED");
    NACT = 0;
    IFEAS = kSpxIncomplete;
  }
}

}  // namespace

/* SPXCHK: checks whether the constraints of a QP subproblem have a feasible
 * point (phase-1 simplex on a sparse tableau), or checks a given point
 * against the equality rows.
 *   ICJ,JCJ,ACJ in  constraint rows (MEQ equalities, npair upper-bound rows,
 *                   npair lower-bound rows, NINSPC general rows; npair =
 *                   (MINEQ - NINSPC)/2, NINSPC = word 89 of ORVK_NLPINT)
 *   MEQ, MINEQ  in  row counts
 *   B           in  right-hand sides (MEQ + MINEQ)
 *   N           in  number of variables
 *   UNIT        in  output unit (stored in word 82; level word 80 -> 83)
 *   LIWORK, IWORK   integer work, 3u + 128 NZ1 + 7N + MINEQ + NINSPC + MEQ
 *   LRWORK, RWORK   real work, 4E + 2G + 2I + MEQ + MINEQ + 3N words
 *                   (u = NCJ + 3N + 1, NZ1 = ICJ(NCJ+1), NCJ = MEQ + npair,
 *                   E = 26 NZ1, G = MINEQ + NINSPC, I = MEQ + MINEQ + N + NINSPC)
 *   IACT        out offset of the active list in IWORK
 *   NACT        out number of active bounds
 *   X           in/out  the point to check (MODE 1) or the point found (MODE 2)
 *   IACTV       out active list (MODE 2)
 *   MODE        in  0 find a feasible point, 1 check X, 2 as 0 and return X
 *   IFEAS       out 1 constraints violated (in MODE 1 only ever set to 1),
 *                   0 feasible; 2 the check could not be completed (invalid
 *                   data, a work array shorter than its required length, or
 *                   the tableau outgrew its work space)
 * A work array that is too short is reported by its line with the length
 * needed (IFEAS 2, NACT 0); the check never stops the process.
 * CLOSE80 false leaves unit 80 open (the QP solver's phase-1 use).
 * Cost: per simplex iteration one pass over the tableau and one pivot. */
void SPXCHK(const IWORD* ICJ, const IWORD* JCJ, const double* ACJ, IWORD MEQ, IWORD MINEQ,
            const double* B, IWORD N, IWORD UNIT, IWORD LIWORK, IWORD* IWORK, IWORD LRWORK,
            double* RWORK, IWORD& IACT, IWORD& NACT, double* X, IWORD* IACTV, IWORD MODE,
            IWORD& IFEAS, bool CLOSE80) {
  FeasibilityCheck check(ICJ, JCJ, ACJ, MEQ, MINEQ, B, N, UNIT, LIWORK, IWORK, LRWORK, RWORK,
                         IACT, NACT, X, IACTV, MODE, IFEAS, CLOSE80);
  check.run();
}

}  // namespace orvika
