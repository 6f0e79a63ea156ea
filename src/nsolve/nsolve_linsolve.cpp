// Linear solves of ORVK_NSOLVE and ORVK_NSOLVE2 and the positions of their
// arrays in the work space: the sparse layout of the caller-side triplets,
// the positions kept for a reuse of the ordering and those of the sparse LU
// package's result, the sparse Newton step as a client of the checked
// sparse solve, the dense bounded Newton step, and the dogleg calls on the
// matrix the step was computed with.
#include <algorithm>
#include <cmath>
#include <limits>

#include "frame/views.hpp"
#include "frame/workspace.hpp"
#include "nsolve/nsolve_engine.hpp"
#include "orvika/kernels_vector.h"
#include "orvika/sparselu.h"
#include "orvika/tearconv_newton.h"
#include "sparselu/checked_solve.hpp"
#include "sparselu/sparselu.hpp"

namespace orvika::nsolve {

namespace {

// Sparse LU codes to final codes; codes the table leaves open end the run as
// a work-space fault (-15 positions, -17 word ratio) or a solver fault (-4).
IWORD map_lu_code(IWORD e) {
  if (e >= ORVK_SP_DATA_LAST && e <= ORVK_SP_DATA_FIRST) return ORVK_NSOLVE_BAD_STRUCTURE;
  if (e == ORVK_SP_STRUCT_SINGULAR) return ORVK_NSOLVE_STRUCT_SINGULAR;
  if (e == ORVK_SP_NUM_SINGULAR) return ORVK_NSOLVE_NUM_SINGULAR;
  if (e == ORVK_SP_LOWMAX_SHORT || e == ORVK_SP_MAXA_SHORT || e == ORVK_SP_WORK_BELOW_MIN ||
      e == ORVK_SP_POSITIONS_BAD || e == ORVK_SP_NO_PARTITION || e == ORVK_SP_I4FAC_NOT_ONE)
    return ORVK_NSOLVE_NO_STORAGE;
  return ORVK_NSOLVE_BAD_STRUCTURE;
}

}  // namespace

// ---- positions ----------------------------------------------------------------------------

// The sparse layout of the caller-side arrays in RWORK/IWORK for a fresh
// analysis: B at 1, the row numbering at IVECT - 2N, the row and column
// numbers at IVECT = (I4FAC LWORK) / 4 and JVECT = IVECT + NZ, the values at
// IA = LWORK - NZ.  False when they do not fit.
bool Engine::layout(SparsePos& p) const {
  const IWORD L = lwork(), nz = *a_.NZ, i4 = ORVK_SPOPT2.I4FAC;
  if (L < 1 || nz < 0 || nz > L || i4 < 1 || i4 > std::numeric_limits<IWORD>::max() / L)
    return false;
  p.ivect = (i4 * L) / 4;
  p.jvect = p.ivect + nz;
  p.iorn = p.ivect - 2 * N;
  p.ia = L - nz;
  return p.iorn >= N + 1 && p.jvect + nz <= p.ia && p.ia + nz - 1 <= L;
}

// The least LWORK for which the layout above fits (I4FAC 1: L/4 - 2N >= N+1
// and L - L/4 >= 3 NZ, so L >= 12N + 4 and L >= 4 NZ - 1) and which the
// sparse LU package's minimum work-space size admits, with the method and
// space factor a start gives the package (missing ones take their
// defaults); the factors may need more (fill).  The largest IWORD when that
// length has no IWORD value.
IWORD Engine::least_lwork() const {
  ORVK_SPOPT1_T o1 = ORVK_SPOPT1;
  ORVK_SPOPT2_T o2 = ORVK_SPOPT2;
  if (*a_.IREUSE == 0) sparse_defaults(o1, o2);
  using W = __int128;
  const W n = N, nz = std::max<IWORD>(*a_.NZ, 0);
  constexpr W kMax = std::numeric_limits<IWORD>::max();
  W need = std::max<W>({12 * n + 4, 4 * nz - 1, 1});
  if (need <= kMax && n <= kMax / 16 && nz <= kMax / 16)
    need = std::max<W>(need, sp_min_spende(N, static_cast<IWORD>(nz), o2.METHOD, 1, o1.SPCFAC));
  return static_cast<IWORD>(std::min(need, kMax));
}

IWORD Engine::no_storage(IWORD why, IWORD need) {
  sv_.SHORT = why;
  sv_.NEED = need;
  return ORVK_NSOLVE_NO_STORAGE;
}

// The input positions of a fresh analysis into ORVK_SPOPT2 (B at 1).
void Engine::set_positions(const SparsePos& p) const {
  ORVK_SPOPT2.IB = W.rhs;
  ORVK_SPOPT2.IVECT = p.ivect;
  ORVK_SPOPT2.JVECT = p.jvect;
  ORVK_SPOPT2.IORN = p.iorn;
  ORVK_SPOPT2.IA = p.ia;
}

// Positions kept in ORVK_SPOPT2 for a reuse of the ordering: usable when the
// triplet arrays lie inside the work space, clear of the right-hand side.
// (An entry count outside 0..LWORK, possible in a call out of turn, fits
// nowhere; it is refused before any position is formed from it.)
bool Engine::kept_positions(SparsePos& p) const {
  const IWORD L = lwork(), nz = *a_.NZ;
  if (nz < 0 || nz > L) return false;
  const ORVK_SPOPT2_T& o = ORVK_SPOPT2;
  auto fits = [&](IWORD pos) { return pos >= N + 1 && pos <= L - nz + 1; };
  if (o.IB != 1 || !fits(o.IVECT) || !fits(o.JVECT) || !fits(o.IA)) return false;
  p.ivect = o.IVECT;
  p.jvect = o.JVECT;
  p.ia = o.IA;
  return true;
}

// Positions of the package's result: row pointers, column numbers, values,
// the solution and the rebuilt row numbers, with the entry count read from
// the row pointers.  False when any of them leaves the work space.
bool Engine::result_positions(SparsePos& p) const {
  const IWORD L = lwork();
  const ORVK_SPOPT2_T& o = ORVK_SPOPT2;
  if (o.IRP < 1 || o.IRP > L - N) return false;
  const IV iw = iwork();
  p.irp = o.IRP;
  p.nzc = iw(o.IRP + N) - 1;
  if (p.nzc < 0 || p.nzc > L || iw(o.IRP) < 1) return false;
  auto fits = [&](IWORD pos, IWORD len) { return pos >= 1 && pos <= L - len + 1; };
  if (!fits(o.ICI, p.nzc) || !fits(o.IA, p.nzc) || !fits(o.IVECT, p.nzc) ||
      !fits(o.JVECT, p.nzc) || !fits(o.X, N) || o.X <= N)
    return false;
  p.ici = o.ICI;
  p.ia = o.IA;
  p.ivect = o.IVECT;
  p.jvect = o.JVECT;
  p.x = o.X;
  return true;
}

// ---- the Newton step ----------------------------------------------------------------------

// The scaled Jacobian of storage ISTOR (NZ values) into BJS; with BROYDEN
// the scaled values are updated by Broyden's formula and the unscaled ones
// written back into BJ.
void Engine::scaled_matrix(IWORD istor, IWORD nz, bool broyden, double* bjs) {
  SSCALJ(N, N, nz, istor, helper_k::kToScaled, irscl(), a_.RSCALE, icscl(), a_.CSCALE, a_.IRN,
         a_.ICN, a_.BJ, bjs);
  if (!broyden) return;
  SBROYD(N, N, nz, old_xs(), XS(), old_fs(), FS(), a_.IRN, a_.ICN, bjs, a_.WORK, mask(), S1.BRFRST,
         *a_.IDUPCK, istor);
  SSCALJ(N, N, nz, istor, helper_k::kFromScaled, irscl(), a_.RSCALE, icscl(), a_.CSCALE, a_.IRN,
         a_.ICN, a_.BJ, bjs);
}

// The scaled sparse matrix into BJS (NZ values), updated by Broyden's
// formula when asked; printed at the first placing of a step.
void Engine::sparse_matrix(double* bjs, IWORD nz, bool broyden, bool first) {
  scaled_matrix(options_k::kSparse, nz, broyden, bjs);
  if (first && iprint() >= print_k::kJacobian) print_matrix(nz, bjs);
}

// The final code of a failed sparse solve, with the cause of a -6 noted
// for its message.
IWORD Engine::sparse_failure(IWORD code) {
  const IWORD mapped = map_lu_code(code);
  if (mapped != ORVK_NSOLVE_NO_STORAGE) return mapped;
  if (code == ORVK_SP_I4FAC_NOT_ONE) return no_storage(kShortStartup);
  if (code == ORVK_SP_WORK_BELOW_MIN) return no_storage(kShortLength, least_lwork());
  if (code == ORVK_SP_LOWMAX_SHORT || code == ORVK_SP_MAXA_SHORT || code == ORVK_SP_NO_PARTITION)
    return no_storage(kShortFactors, code);
  return no_storage(kShortOther);
}

// The sparse Newton step as a client of the checked sparse solve: the
// options are the shared blocks themselves (the caller's, kept from call to
// call for a reuse of the ordering), the caller-side triplets and -FS in
// RWORK/IWORK, the messages on the solver's unit.
bool Engine::solve_sparse(bool broyden) {
  struct Client {
    Engine& e;
    const bool broyden;
    const IWORD nz;
    bool first_matrix = true;
    IWORD n = 0;                 // order as the package leaves it
    const double* dx = nullptr;  // the solution of the last call

    IWORD place(bool& reuse) {
      const NsolveArgs& a = e.a_;
      const IWORD N = e.N;
      const IV iw = e.iwork();
      SparsePos p;
      if (reuse && !e.kept_positions(p)) reuse = false;  // nothing usable kept: fresh analysis
      if (reuse) {
        ORVK_SPOPT2.ORDOPT = kOrderKept;
      } else {
        if (!e.layout(p)) {
          e.finish(ORVK_SPOPT2.I4FAC != spopt_k::kI4fac ? e.no_storage(kShortStartup)
                                          : e.no_storage(kShortLength, e.least_lwork()));
          return 1;
        }
        ORVK_SPOPT2.ORDOPT = kOrderFresh;
        e.set_positions(p);
        if (ORVK_SPOPT2.IORNIN == spopt_k::kRowOrderGiven)
          for (IWORD i = 0; i < N; ++i) iw(p.iorn + i) = a.IRNUM[i];
      }
      // The scaled matrix (once updated by Broyden's formula) and -FS.
      e.sparse_matrix(section(a.RWORK, p.ia), nz, broyden && first_matrix, first_matrix);
      first_matrix = false;
      const RV b = e.rhs();
      for (IWORD i = 0; i < N; ++i) b(i + 1) = -e.FS()[i];
      for (IWORD k = 0; k < nz; ++k) {
        iw(p.ivect + k) = a.IRN[k];
        iw(p.jvect + k) = a.ICN[k];
      }
      return 0;
    }

    IWORD call() {
      n = e.N;
      IWORD nzl = nz;
      // The residual check and the dogleg read the matrix and the right-hand
      // side where the package found them: the shared route restores them.
      const IWORD ierr = sparse_call_shared(e.a_.IWORK, e.a_.RWORK, e.a_.LWORK, n, nzl);
      e.sv_.IERR = ierr;
      return ierr;
    }

    void fresh() { *e.a_.IREUSE = 0; }

    IWORD failed(IWORD code) {
      e.finish(e.sparse_failure(code));
      return 1;
    }

    // The residual of the package's own compressed rows.
    IWORD residual(double& ratio) {
      // A repair that changed the order (an added row) leaves no square system.
      if (n != e.N) {
        e.finish(ORVK_NSOLVE_STRUCT_SINGULAR);
        return 1;
      }
      SparsePos q;
      if (!e.result_positions(q)) {
        e.finish(e.no_storage(kShortOther));
        return 1;
      }
      const NsolveArgs& a = e.a_;
      dx = section(a.RWORK, q.x);
      ORVK_RESID(&e.N, section(a.IWORK, q.irp), section(a.IWORK, q.ici), section(a.RWORK, q.ia),
                 dx, a.RWORK, &e.sv_.ZNORM, &e.sv_.ZRATIO);
      ratio = e.sv_.ZRATIO;
      return 0;
    }

    void report(IWORD attempt) { e.print_solve(attempt, nz, dx); }

    static ORVK_SPOPT1_T& tolerances() { return ORVK_SPOPT1; }
    static void raised() {}
    static IWORD accept() { return 0; }
  };
  Client c{*this, broyden, *a_.NZ};
  // A ratio that is not a number counts as inaccurate.
  return checked_sparse_solve(c, *a_.IREUSE != 0, true) == 0;
}

// The dense layout inside LWORK (an order whose layout has no IWORD
// positions fits nowhere).
bool Engine::dense_room() {
  if (W.dense_fits && lwork() >= W.dense_len) return true;
  finish(!W.dense_fits ? no_storage(kShortOther) : no_storage(kShortLength, W.dense_len));
  return false;
}

bool Engine::solve_dense(bool broyden) {
  if (!dense_room()) return false;
  const IWORD n2 = N * N;
  double* R = a_.RWORK;
  double* A = section(R, W.jac);
  double* xlb = section(R, W.xlb);
  double* xub = section(R, W.xub);
  scaled_matrix(options_k::kDense, n2, broyden, A);
  if (iprint() >= print_k::kJacobian) print_matrix(n2, A);
  // A Jacobian entry that is not finite leaves no Newton step: one that is
  // not a number makes the gradient of the bounded step one too, and
  // ORVK_NEWTDX answers that with the zero step, on which the run would
  // only stall.  The Jacobian counts as numerically singular, as it does
  // with sparse storage.
  for (IWORD k = 0; k < n2; ++k)
    if (!std::isfinite(A[k])) {
      finish(ORVK_NSOLVE_NUM_SINGULAR);
      return false;
    }
  double* b = section(R, W.rhs);
  for (IWORD i = 0; i < N; ++i) {
    b[i] = -FS()[i];
    const double c = icscl() != 0 ? a_.CSCALE[i] : 1.0;
    xlb[i] = icscl() != 0 ? a_.XLB[i] / c : a_.XLB[i];
    xub[i] = icscl() != 0 ? a_.XUB[i] / c : a_.XUB[i];
  }
  const IWORD mode0 = 0;
  ORVK_NEWTDX(&N, XS(), FS(), section(R, W.dx), xlb, xub, section(R, W.dlow), section(R, W.dupp),
              A, section(R, W.w1), section(R, W.w2), section(a_.IWORK, W.iw3), &sv_.K,
              section(R, W.w4), &mode0, sv_.CS);
  return true;
}

// ---- the dogleg on the matrix of the step ---------------------------------------------------

bool Engine::call_dogleg(IWORD mode) {
  double& delta = S2.DELTA;
  if (sparse()) {
    SparsePos p;
    if (!result_positions(p)) {
      finish(no_storage(kShortOther));
      return false;
    }
    ORVK_DOGLG2(&N, &p.nzc, XS(), WB(), DX(), FS(), section(a_.IWORK, p.ivect),
                section(a_.IWORK, p.jvect), section(a_.RWORK, p.ia), DW(), &delta, &S1.ICOUNT,
                &mode, &S1.IREJ);
  } else {
    const IWORD nz = N * N;
    ORVK_DOGLG1(&N, &nz, XS(), WB(), DX(), FS(), section(a_.RWORK, W.jac), DW(), &delta,
                &S1.ICOUNT, &mode, &S1.IREJ);
  }
  return true;
}

}  // namespace orvika::nsolve
