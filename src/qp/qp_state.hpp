// The state the QP routines keep between calls, gathered in one place: one
// instance, g_qp_kept, zero at load (besides it only the exported words of
// ORVK_NLPINT and ORVK_NLPREA live across calls).  Each routine reads and
// writes its own member only.
#pragma once

#include "orvika/orvika_types.h"
#include "qp/qp_constants.hpp"

namespace orvika {

// ORVK_QPSLV: the KKT order and the figures of the last run (kept for a warm
// start and for the finish), with the dense KKT solver's saved arrays.
struct QpSolverKept {
  // ISWAP takes two words per KKT row, DWORK and IPIVOT one.
  static constexpr IWORD kDenseWords = 2 * qp_k::kLdltMaxOrder;
  IWORD k = 0;  // KKT order, kept for a warm start
  double gtx = 0, xhx2 = 0, objf = 0;
  double gqptdx = 0, dxhdx2 = 0, aphmin = 0;
  IWORD indef = 0, sing_last = 0, isrow = 0;
  double objfmn = 0;
  IWORD nactmn = 0;
  double errceq = 0;
  IWORD ncant = 0;
  double t0 = 0, t1 = 0, t2 = 0;
  bool have_feas = false;       // a feasible point was reached in this call
  double objf_feas = 0;         // its objective
  bool have_fsmin = false;      // XFSMIN(1..N) holds the point of smallest violation
  bool simplex_tried = false;   // the simplex check ran for a start point
  bool infeasible = false;      // it (or the phase-1 LP) proved the rows admit no point
  bool search_short = false;    // the phase-1 LP found no room for its work
  IWORD iswap[kDenseWords] = {};
  double dwork[kDenseWords] = {};
  IWORD ipivot[kDenseWords] = {};
};

// QPACTV, the active-set step: its figures across the iterations of a solve.
struct ActiveStepKept {
  double min_ineq = qp_k::kNoBound;  // MIN INEQ: smallest violation sum of this solve
  IWORD infeasible = 0;
  IWORD jcycle = 0;
  IWORD nmu = 0;           // NO. -MU
  double vmumin = 0;
  IWORD nviolat = 0;
  double alphamin = 0;     // ALPHA MIN
  IWORD nclose = 0;        // count of ICLOSE
  IWORD lastclose = 0;     // row chosen last for ICLOSE
  IWORD nlarge = 0;
  IWORD jact = 0, jinact = 0;
  bool feasible_seen = false;  // a regular KKT solution of this solve met every row
};

// LESSLV, the sparse KKT solver: what a factorisation leaves for the update
// calls that follow it.
struct SparseKktKept {
  bool valid = false;  // the work arrays hold the factors of a completed call
  IWORD singular = 0;  // the last elimination met a singular block
  IWORD nt = 0, lj = 0, nred = 0, mineq = 0;
  IWORD iwtot = 0, rwtot = 0;  // required lengths of IWLES and RWLES
  IWORD last_n = 0, last_nactiv = 0;
  IWORD ncur = 0, n1x1 = 0, n2x2 = 0, kblk = 0, irow = 0, nadd = 0, ndel = 0;
  double t0 = 0.0;  // reference word of the host timer
};

// ORVK_SSOLVE: the factors and forward-substituted vector a continuation
// extends.
struct SsolveKept {
  static constexpr IWORD kMaxRows = 200;  // capacity of the kept factors
  double d[kMaxRows] = {};                         // pivots
  double z[kMaxRows] = {};                         // forward-substituted vector
  double l[kMaxRows * (kMaxRows - 1) / 2] = {};    // multipliers, packed by rows
  IWORD apos = 0;                                  // entries of A consumed
  IWORD lpos = 0;                                  // entries of L filled
  IWORD rows = 0;                                  // rows factorised so far
};

// Room of the current simplex check's blocks, known while SOLVER runs (0:
// not known, as for a direct call of the tableau routines); a run that would
// outgrow a block sets FAILED and stops changing the tableau.
struct SimplexRoom {
  IWORD ltab = 0;    // entries of JTAB/ATAB, of the merge buffer and of the copy
  IWORD lfill = 0;   // entries of the fill list
  IWORD lnvpiv = 0;  // words of NVPIV
  bool failed = false;
};

// The simplex feasibility check (SOLVER and its tableau routines).
struct SimplexKept {
  SimplexRoom room;
  IWORD ibound = 0;  // SOLVER's bound-violation flag, read again in mode 1
};

// The quasi-Newton updates.
struct QuasiNewtonKept {
  static constexpr IWORD kGupdMax = 20;  // largest order of ORVK_GUPDAT
  double bfgs_theta = 0;       // ORVK_BFGS1: damping factor of the last update
  double gupdat_c[kGupdMax] = {};  // ORVK_GUPDAT: scaling vector of the last update
};

struct QpKept {
  QpSolverKept solver;       // ORVK_QPSLV
  ActiveStepKept step;       // QPACTV
  SparseKktKept sparse;      // LESSLV
  double gmres_theta = 0.0;  // GMRES: first-rotation angle of the last cycle with H(1,1) nonzero
  SsolveKept ssolve;         // ORVK_SSOLVE
  SimplexKept simplex;       // SOLVER
  QuasiNewtonKept quasi;     // ORVK_BFGS1, ORVK_GUPDAT
};

extern QpKept g_qp_kept;

}  // namespace orvika
