// LP set-ups around the QP solver (phase-1 LP QPINX, descent LP GTX), their
// report QPLPDM, and the two builders of the KKT system (QPKTSP, QPKTPK).
//
// Both LPs take inequality rows 1..N as the upper bounds x_j <= B(MEQ+j) and
// rows N+1..2N as the lower bounds -x_j <= B(MEQ+N+j); the remaining
// MINEQ - 2N inequalities are the general rows.  No LP is solved here: the
// objective value stays 0, so neither result flag is raised.
#include <algorithm>

#include "frame/format.hpp"
#include "frame/units.hpp"
#include "kernels/dumps.hpp"
#include "kernels/sparse.hpp"
#include "frame/views.hpp"
#include "qp/qp.hpp"

namespace orvika {
namespace {

using qp_detail::dump_i;
using qp_detail::dump_r;
using qp_detail::dump_si;
using qp_detail::dump_sr;
using qp_k::kLpFlagged;
using qp_k::kLpMaximise;
using qp_k::kLpMinimise;
using qp_k::kLpSound;
using qp_k::kQpPrintDetail;
using qp_k::kQpPrintLists;
using qp_k::kQpPrintVectors;

using Rows = qp_detail::CsrRows;

// The LP rows shared by both set-ups: the equality rows and the general
// inequality rows, each followed by its slack entries when SLACKS is set.
// Fills IRTYPE, BRHS, ICJ/JCJ/CJ, the dense copy in CWORK and the bounds.
void build_lp(bool slacks, IWORD N, IWORD MEQ, IWORD MINEQ, const IWORD* IAC, const IWORD* JAC,
              const double* AC, const double* B, IWORD nvar, IWORD ncon, double* XLB,
              double* XUB, double* BRHS, IWORD* IRTYPE, IWORD* ICJ, IWORD* JCJ, double* CJ,
              IWORD LDC, double* CWORK, IWORD IPRINT, IWORD unit, std::string_view tag) {
  const Vec1<const double> b(B);
  const Vec1<double> xlb(XLB), xub(XUB), brhs(BRHS), cj(CJ);
  const Mat1<double> cwork(CWORK, LDC);
  const Vec1<IWORD> irtype(IRTYPE), icj(ICJ), jcj(JCJ);
  // Count of general inequality rows after the 2N bound rows; for example N = 3, MINEQ = 10 gives
  // 4 general rows, AC rows MEQ+7..MEQ+10.
  const IWORD ngen = MINEQ - 2 * N;
  // Equality rows get type 0 and general rows type 2, the type QPLPDM reports as a "GREAT
  // EQUALITY" row; the general rows keep the AC coefficients but take the negated B as right-hand
  // side.
  for (IWORD i = 1; i <= ncon; ++i) irtype(i) = i <= MEQ ? 0 : 2;
  for (IWORD i = 1; i <= MEQ; ++i) brhs(i) = b(i);
  for (IWORD k = 1; k <= ngen; ++k) brhs(MEQ + k) = -b(MEQ + 2 * N + k);
  if (IPRINT >= kQpPrintVectors) dump_r(unit, ncon, 0, BRHS, "B_RHS    ");

  Rows ac{IAC, JAC, AC};
  IWORD nz = 0, lprow = 0;
  icj(1) = 1;
  auto put = [&](IWORD c, double v) {
    jcj(nz + 1) = c;
    cj(nz + 1) = v;
    ++nz;
  };
  for (IWORD r = 1; r <= MEQ + MINEQ; ++r) {
    // Bound rows are not LP rows: they become XLB/XUB below, so LPROW runs over MEQ + ngen rows
    // only.
    if (r > MEQ && r <= MEQ + 2 * N) continue;
    for (IWORD k = ac.begin(r); k < ac.end(r); ++k) put(ac.col(k), ac.val(k));
    ++lprow;
    if (slacks) {
      // Each equality row r gets two slack columns, N+2r-1 with -1 and N+2r with +1; each general
      // row gets one column with -1. Example N = 2, MEQ = 1, MINEQ = 6: the equality row uses
      // columns 3 and 4, general rows 6 and 7 use columns 5 and 6, matching NVAR = 6.
      if (r <= MEQ) {
        put(N + 2 * r - 1, -1.0);
        put(N + 2 * r, 1.0);
      } else {
        put(N + 2 * MEQ + (r - MEQ - 2 * N), -1.0);
      }
    }
    // ICJ(lprow+1) closes the row just written, so ICJ stays a valid row pointer after every row
    // even when a row has no entries.
    icj(lprow + 1) = nz + 1;
  }
  if (IPRINT >= kQpPrintLists) {
    const std::string_view lab[3][2] = {{"ICJ-QPINX ", "ICJ-GTX   "},
                                        {"JCJ-QPINX ", "JCJ-GTX   "},
                                        {"CJ-QPINX  ", "CJ-GTX    "}};
    // Any tag other than "QPINX" picks the GTX labels.
    const int t = tag == "QPINX" ? 0 : 1;
    dump_i(unit, ncon + 1, 0, ICJ, lab[0][t]);
    dump_i(unit, nz, 0, JCJ, lab[1][t]);
    dump_r(unit, nz, 0, CJ, lab[2][t]);
  }
  // The dense copy in CWORK is cleared over NCON x NVAR and then scattered from the compressed
  // rows; a repeated column in a row keeps the value of its last entry.
  for (IWORD j = 1; j <= nvar; ++j)
    for (IWORD i = 1; i <= ncon; ++i) cwork(i, j) = 0;
  for (IWORD i = 1; i <= ncon; ++i)
    for (IWORD k = icj(i); k < icj(i + 1); ++k)
      cwork(i, jcj(k)) = cj(k);
  // Upper-bound row j reads x_j <= B(MEQ+j) and lower-bound row reads -x_j <= B(MEQ+N+j), hence
  // the sign flip in XLB.
  for (IWORD j = 1; j <= N; ++j) {
    xlb(j) = -b(MEQ + N + j);
    xub(j) = b(MEQ + j);
  }
  // Slack variables are nonnegative with no finite upper bound.
  for (IWORD j = N + 1; j <= nvar; ++j) {
    xlb(j) = 0;
    xub(j) = qp_k::kLpNoUpper;
  }
}

void message(IWORD unit, std::string_view text) {
  write_empty(unit);
  write_rec(unit, Rec().X(4).A(text));
}

}  // namespace

void QPINX(IWORD N, IWORD MEQ, IWORD MINEQ, const IWORD* IAC, const IWORD* JAC,
           const double* AC, const double* B, double* X, double* OBJC, double* XLB, double* XUB,
           double* BRHS, double* DSOL, IWORD* IRTYPE, IWORD* ICJ, IWORD* JCJ, double* CJ,
           IWORD LDC, double* CWORK, IWORD IPRINT, IWORD& IFLAG) {
  // IFLAG is set to sound before any check, so an early return on inconsistent sizes (negative N
  // or MEQ, or MINEQ < 2N) leaves it sound and writes nothing else.
  const Vec1<double> objc(OBJC);
  IFLAG = kLpSound;
  double objval = 0;
  if (N < 0 || MEQ < 0 || MINEQ < 2 * N) return;
  const IWORD unit = nlpint(ORVK_NLPINT_QPUNIT);
  // One variable per x, two per equality row and one per general row, each slack with objective 1,
  // so the LP minimises the total slack needed to satisfy the rows.
  const IWORD nvar = N + 2 * MEQ + (MINEQ - 2 * N), ncon = MEQ + (MINEQ - 2 * N);
  for (IWORD j = 1; j <= nvar; ++j) objc(j) = j <= N ? 0.0 : 1.0;
  build_lp(true, N, MEQ, MINEQ, IAC, JAC, AC, B, nvar, ncon, XLB, XUB, BRHS, IRTYPE, ICJ, JCJ,
           CJ, LDC, CWORK, IPRINT, unit, "QPINX");
  // X holds N + MEQ + MINEQ words, fewer than the LP's variables when
  // MEQ > 2N.
  const IWORD nx = std::min(nvar, N + MEQ + MINEQ);
  QPLPDM(kLpMinimise, nvar, ncon, IRTYPE, LDC, CWORK, OBJC, BRHS, X, nx, DSOL, objval, XLB, XUB,
         IPRINT);
  if (objval > qp_k::kLpInconsistent) {
    IFLAG = kLpFlagged;
    message(unit, "*** THE LINEAR SYSTEM IS INCONSISTENT ***");
  }
}

// No slacks here: the LP variables are x alone with objective G, and the same bound and general
// rows.
void GTX(IWORD N, IWORD MEQ, IWORD MINEQ, const double* G, const IWORD* IAC, const IWORD* JAC,
         const double* AC, const double* B, double* X, IWORD* ICJ, IWORD* JCJ, double* CJ,
         double* OBJC, double* XLB, double* XUB, double* BRHS, double* DSOL, IWORD* IRTYPE,
         IWORD LDC, double* CWORK, IWORD IPRINT, IWORD unit, IWORD& IFLAG) {
  const Vec1<const double> g(G);
  const Vec1<double> objc(OBJC);
  IFLAG = kLpSound;
  double objval = 0;
  if (N < 0 || MEQ < 0 || MINEQ < 2 * N) return;
  const IWORD nvar = N, ncon = MEQ + (MINEQ - 2 * N);
  for (IWORD j = 1; j <= N; ++j) objc(j) = g(j);
  build_lp(false, N, MEQ, MINEQ, IAC, JAC, AC, B, nvar, ncon, XLB, XUB, BRHS, IRTYPE, ICJ, JCJ,
           CJ, LDC, CWORK, IPRINT, unit, "GTX");
  QPLPDM(kLpMinimise, nvar, ncon, IRTYPE, LDC, CWORK, OBJC, BRHS, X, nvar, DSOL, objval, XLB, XUB,
         IPRINT);
  // A positive objective value raises the flag and the warning.
  if (objval > 0) {
    IFLAG = kLpFlagged;
    message(unit, "WARNING: NO DESCENT DIRECTION FOR THIS QP PROBLEM");
    write_empty(unit);
  }
}

void QPLPDM(IWORD LPJOB, IWORD NVAR, IWORD NCON, const IWORD* IRTYPE, IWORD LDC,
            const double* CWORK, double* OBJC, const double* BRHS, const double* XSOL,
            IWORD NXSOL, const double* DSOL, double& OBJVAL, const double* XLB, const double* XUB,
            IWORD IPRINT) {
  const Vec1<const IWORD> irtype(IRTYPE);
  const IWORD unit = nlpint(ORVK_NLPINT_QPUNIT);
  auto header = [&](std::string_view text) {
    write_empty(unit);
    write_empty(unit);
    write_rec(unit, Rec().X(2).A(text));
  };
  if (LPJOB == kLpMaximise) {
    if (IPRINT >= kQpPrintLists) header("***   MAXIMUM OBJECTIVE FUNCTION   ***");
    for (IWORD j = 0; j < NVAR; ++j) OBJC[j] = -OBJC[j];
  } else if (LPJOB == kLpMinimise) {
    if (IPRINT >= kQpPrintLists) header("***   MINIMUM OBJECTIVE FUNCTION   ***");
  }
  if (IPRINT >= kQpPrintVectors) {
    dump_si(unit, NVAR, "NO.VARIAB.");
    dump_si(unit, NCON, "NO.CONSTR.");
    dump_r(unit, NVAR, 0, OBJC, "COEF.OBJ. ");
    if (IPRINT >= kQpPrintDetail) MRDUMP(unit, LDC, NCON, 0, NVAR, 0, CWORK, "COEF.CONS.");
    for (IWORD i = 1; i <= NCON; ++i) {
      write_empty(unit);
      write_empty(unit);
      Rec r;
      r.X(2);
      // Type 1 and 3 print as less-or-equal and range rows; every other type, including the 0 set
      // by build_lp, prints as an equality row.
      switch (irtype(i)) {
        case 1:
          r.A("*CONSTRAINT").I(i, 3).X(2).A("IS LESS EQUALITY CONSTRAINT*");
          break;
        case 2:
          r.A("*CONSTRAINT").I(i, 3).X(2).A("IS GREAT EQUALITY CONSTRAINT*");
          break;
        case 3:
          r.A("***CONSTRAINT").I(i, 3).X(2).A("IS RANGE CONSTRAINTS***");
          break;
        default:
          r.A("***CONSTRAINT").I(i, 3).X(2).A("IS EQUALITY CONSTRAINT***");
      }
      write_rec(unit, r);
    }
    dump_r(unit, NCON, 0, BRHS, "B.VECTOR  ");
    dump_r(unit, NVAR, 0, XLB, "XLB       ");
    dump_r(unit, NVAR, 0, XUB, "XUB       ");
  }
  if (LPJOB == kLpMaximise) OBJVAL = -OBJVAL;
  if (IPRINT >= kQpPrintLists) {
    dump_sr(unit, OBJVAL, "OBJ.VALUE ");
    // Only min(NVAR, NXSOL) solution words are printed, since QPINX may pass an X shorter than its
    // variable count.
    dump_r(unit, std::min(NVAR, NXSOL), 0, XSOL, "XSOL.     ");
    if (IPRINT >= kQpPrintVectors) dump_r(unit, NVAR, 0, DSOL, "DUAL.SOLU.");
  }
}

void QPKTSP(IWORD N, const double* G, const IWORD* IAH, const IWORD* JAH, const double* H,
            IWORD MEQ, IWORD MINEQ, const double* B, const IWORD* IAC, const IWORD* JAC,
            const double* AC, IWORD NCACT, double* KTCOEF, IWORD* KTIA, IWORD* KTJA, double* RHS,
            const IWORD* IRACT, IWORD IPRINT, const double* EQDROP) {
  const Vec1<const double> g(G), b(B);
  const Vec1<double> ktcoef(KTCOEF), rhs(RHS);
  const Vec1<IWORD> ktia(KTIA), ktja(KTJA);
  const Vec1<const IWORD> iract(IRACT);
  // The active inequality count is read from the NACTIV word only when there are inequalities and
  // NCACT differs from MEQ; otherwise no active rows are appended.
  const IWORD nact = (MINEQ > 0 && NCACT != MEQ) ? nlpint(ORVK_NLPINT_NACTIV) : 0;
  const IWORD k = N + MEQ + nact;
  // SMDROP fills rows 1..N; KTIA(N+1) - 1 then gives the entries already used, and the constraint
  // rows are appended after them.
  SMDROP(N, IAH, JAH, H, KTIA, KTJA, KTCOEF);
  IWORD nz = ktia(N + 1) - 1;
  Rows ac{IAC, JAC, AC};
  const Vec1<const double> eqdrop(EQDROP);
  // A constraint row keeps only its x columns, all at most N, so it lies left of its own diagonal
  // position in the lower triangle and needs no diagonal entry.
  auto append = [&](IWORD row, IWORD krow) {
    for (IWORD p = ac.begin(row); p < ac.end(row); ++p) {
      ktja(nz + 1) = ac.col(p);
      ktcoef(nz + 1) = ac.val(p);
      ++nz;
    }
    ktia(krow + 1) = nz + 1;
  };
  for (IWORD i = 1; i <= N; ++i) rhs(i) = -g(i);
  for (IWORD i = 1; i <= MEQ; ++i) {
    // A dropped equality row holds only -1 on its diagonal with right-hand side 0; since no later
    // row uses column N+i, its multiplier solves to 0 and x is decoupled from it.
    if (EQDROP != nullptr && eqdrop(i) != 0) {
      ktja(nz + 1) = N + i;
      ktcoef(nz + 1) = -1.0;
      ++nz;
      ktia(N + i + 1) = nz + 1;
      rhs(N + i) = 0;
      continue;
    }
    append(i, N + i);
    rhs(N + i) = b(i);
  }
  // Active row j sits at position N+MEQ+j and copies AC row MEQ+IRACT(j), so IRACT numbers the
  // inequality rows from 1.
  for (IWORD j = 1; j <= nact; ++j) {
    append(MEQ + iract(j), N + MEQ + j);
    rhs(N + MEQ + j) = b(MEQ + iract(j));
  }
  if (IPRINT >= kQpPrintVectors) {
    const IWORD unit = nlpint(ORVK_NLPINT_QPUNIT);
    dump_i(unit, k + 1, 0, KTIA, "KT-IA     ");
    dump_i(unit, nz, 0, KTJA, "KT-JA     ");
    dump_r(unit, nz, 0, KTCOEF, "KT-COEF.  ");
    dump_r(unit, k, 0, RHS, "RHS       ");
  }
}

void QPKTPK(IWORD N, const double* G, const IWORD* IAH, const IWORD* JAH, const double* H,
            IWORD MEQ, IWORD MINEQ, const double* B, const IWORD* IAC, const IWORD* JAC,
            const double* AC, IWORD NCACT, double* AKKT, double* RHS, const IWORD* IRACT,
            const double* EQDROP) {
  const Vec1<const double> g(G), b(B);
  const Vec1<double> akkt(AKKT), rhs(RHS);
  const Vec1<const IWORD> iract(IRACT);
  const IWORD k = N + NCACT;
  // AKKT is the packed lower triangle of order k = N + NCACT, k(k+1)/2 words, cleared first
  // because the entries are summed in.
  for (IWORD p = 0; p < k * (k + 1) / 2; ++p) AKKT[p] = 0;
  // Packed row-wise with 1-based indices and c <= r; for example (3, 2) maps to word 3 + 2 = 5.
  // Repeated entries are added, not overwritten.
  auto at = [&](IWORD r, IWORD c) -> double& { return akkt(r * (r - 1) / 2 + c); };
  Rows hr{IAH, JAH, H};
  for (IWORD r = 1; r <= N; ++r)
    for (IWORD p = hr.begin(r); p < hr.end(r); ++p) at(r, hr.col(p)) += hr.val(p);
  const IWORD nact = (MINEQ > 0 && NCACT != MEQ) ? nlpint(ORVK_NLPINT_NACTIV) : 0;
  Rows ac{IAC, JAC, AC};
  const Vec1<const double> eqdrop(EQDROP);
  auto put = [&](IWORD row, IWORD krow) {
    for (IWORD p = ac.begin(row); p < ac.end(row); ++p) at(krow, ac.col(p)) += ac.val(p);
  };
  for (IWORD i = 1; i <= N; ++i) rhs(i) = -g(i);
  for (IWORD i = 1; i <= MEQ; ++i) {
    if (EQDROP != nullptr && eqdrop(i) != 0) {
      // As in QPKTSP, a dropped equality row keeps only -1 on its diagonal, which forces its
      // multiplier to 0.
      at(N + i, N + i) = -1.0;
      rhs(N + i) = 0;
      continue;
    }
    put(i, N + i);
    rhs(N + i) = b(i);
  }
  for (IWORD j = 1; j <= nact; ++j) {
    put(MEQ + iract(j), N + MEQ + j);
    rhs(N + MEQ + j) = b(MEQ + iract(j));
  }
}

}  // namespace orvika
