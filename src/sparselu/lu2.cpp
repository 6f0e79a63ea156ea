// LU2SOL, LU2P2, LU1P3: methods 2 and 3 of the sparse LU package.  Method 2
// is the row-wise elimination of method 1 keeping its factors (the L rows as
// they are met, the U rows of every block saved before the next block
// overwrites them); method 3 solves new right-hand sides with them,
// repeating method 2's operations in the same order, so that a re-solve of
// the factoring right-hand side gives the same bits.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "sparselu/lumethods.hpp"
#include "frame/wspan.hpp"

namespace orvika {

void LU2SOL(IWORD N, IWORD MAXA, double& PIVTL1, double& PIVTL2, IWORD MSGUNIT, IV IRP, IV ICI,
            RV IA, RV B, IWORD NRHS, RV X, IV IORN, IV col_steps, IV l_ptr, IV l_cols, RV l_vals,
            IWORD LOWMAX, IV lu_order_work, IV row_flags, IV col_flags, const ORVK_SPOPT2_T& SPOPT2,
            RV u_save, IV u_cols, IV block_counts, IV STEPC, IWORD& IERR, LuRecord* REC,
            double GROWTH) {
  // Room of the block saves: the lengths of the views (the partition gives
  // each NZ entries).
  const IWORD savecap = std::min(u_save.size(), u_cols.size());
  if (!lu_rhs_to_steps(N, MSGUNIT, IORN, B, NRHS, X, "LU2SOL", IERR)) return;
  for (IWORD j = 1; j <= N; ++j) lu_order_work(j) = IORN.get(j);
  LU1P1(N, MAXA, MSGUNIT, IRP, ICI, IA, IORN, X.as<IWORD>(), IERR);
  if (IERR < 0) return;
  LU2P2(N, MAXA, PIVTL1, PIVTL2, MSGUNIT, IRP, ICI, IA, B, NRHS, X, IORN, col_steps, l_ptr, l_cols,
        l_vals, LOWMAX, row_flags, col_flags, SPOPT2, u_save, u_cols, block_counts, savecap, STEPC,
        IERR, REC, GROWTH);
  if (IERR < 0) return;
  for (IWORD j = 1; j <= N; ++j) IORN(j) = lu_order_work.get(j);
  // Assemble U: each saved block's rows start relative to the block's own
  // first entry; the saved blocks go back to IA/ICI one after the other,
  // behind them the blocks that stayed in place (block_counts = -1: the saves were
  // full), moved up as one piece.
  IWORD Hs = 0;
  bool kept = false;
  for (IWORD k = 1; k <= N && !kept; ++k)
    if (IORN.get(k) < 0 || k == N) {
      if (block_counts.get(k) < 0)
        kept = true;
      else
        Hs += block_counts.get(k);
    }
  if (kept) {
    const IWORD T = IRP.get(N + 1) - 1;  // entries of the blocks in place
    if (Hs + T > MAXA) {
      sp_room_short() = {N, Hs + T - MAXA};
      if (MSGUNIT > 0)
        sp_message(MSGUNIT, SpLine().t("NOT ENOUGH SPACE; MAXA TOO SMALL").tag("LU2SOL"),
                   SpLine().t("PROGRAM EXECUTION TERMINATED").tag("LU2SOL"));
      IERR = kSpNoRoom;
      return;
    }
    ICI.move(1, Hs + 1, T);
    IA.move(1, Hs + 1, T);
  }
  IWORD Q = 0;
  bool in_place = false;
  for (IWORD k = 1; k <= N; ++k) {
    IRP(k) = IRP.get(k) + (in_place ? Hs : Q);
    if (!in_place && (IORN.get(k) < 0 || k == N)) {
      const IWORD K = block_counts.get(k);
      if (K < 0) {
        in_place = true;
        continue;
      }
      for (IWORD e = Q + 1; e <= Q + K; ++e) {
        IA(e) = u_save.get(e);
        ICI(e) = u_cols.get(e);
      }
      Q += K;
    }
  }
  if (N >= 1) IRP(N + 1) = IRP.get(N + 1) + (in_place ? Hs : Q);
}

void LU2P2(IWORD N, IWORD MAXA, double& PIVTL1, double& PIVTL2, IWORD MSGUNIT, IV IRP, IV ICI,
           RV IA, RV B, IWORD NRHS, RV X, IV IORN, IV col_steps, IV l_ptr, IV l_cols, RV l_vals,
           IWORD LOWMAX, IV row_flags, IV col_flags, const ORVK_SPOPT2_T& SPOPT2, RV u_save,
           IV u_cols, IV block_counts, IWORD SAVECAP, IV STEPC, IWORD& IERR, LuRecord* REC,
           double GROWTH) {
  LuKeep keep{l_ptr, l_cols, l_vals, LOWMAX, u_save, u_cols, block_counts, SAVECAP, REC};
  lu_rows(N, PIVTL1, PIVTL2, MSGUNIT, IRP, ICI, IA, B, NRHS, X, IORN, col_steps, row_flags,
          col_flags, SPOPT2.CHKMODE, STEPC, &keep, IERR, GROWTH);
}

bool kept_flags_ok(IWORD N, IWORD MSGUNIT, IV col_flags, std::string_view head,
                   std::string_view lead, std::string_view tag, IWORD& IERR) {
  for (IWORD k = 1; k <= N; ++k) {
    if (col_flags.get(k) != 1) {
      if (MSGUNIT > 0)
        sp_message(MSGUNIT, SpLine().t(head).tag(tag), SpLine().t(lead),
                   SpLine().t("AND/OR WAS FOUND TO BE NUMERICALLY AND/OR"),
                   SpLine().t("STRUCTURALLY SINGULAR"));
      IERR = kSpFactorsBad;
      return false;
    }
  }
  return true;
}

void kept_factors_bad(IWORD MSGUNIT, std::string_view head, std::string_view tag, IWORD& IERR) {
  if (MSGUNIT > 0)
    sp_message(MSGUNIT, SpLine().t(head).tag(tag), SpLine().t("THE KEPT FACTORS ARE NOT CONSISTENT"));
  IERR = kSpFactorsBad;
}

void LU1P3(IWORD N, IWORD MSGUNIT, RV B, IWORD NRHS, RV X, IV col_steps, IV IORN, IV l_ptr,
           IV l_cols, RV l_vals, IV IRP, IV ICI, RV IA, IV col_flags, IWORD& IERR) {
  lu_replay(N, MSGUNIT, B, NRHS, X,
            LuFactors{col_steps, IORN, l_ptr, l_cols, l_vals, IRP, ICI, IA, col_flags}, IERR,
            nullptr);
}

namespace {

// The kept maps index 1..N (taken as known when MAPS_CHECKED), and the L
// and U row pointers are ordered and stay inside their arrays.
bool lu_factors_ordered(IWORD N, const LuFactors& F, bool maps_checked) {
  if (!maps_checked)
    for (IWORD k = 1; k <= N; ++k) {
      const IWORD s = F.col_steps.get(k);
      const IWORD r = std::abs(F.row_order.get(k));
      if (s < 1 || s > N || r < 1 || r > N) return false;
    }
  if (F.l_ptr.get(1) < 1 || F.rows.get(1) < 1) return false;
  for (IWORD k = 1; k <= N; ++k)
    if (F.l_ptr.get(k + 1) < F.l_ptr.get(k) || F.rows.get(k + 1) < F.rows.get(k)) return false;
  return F.l_ptr.get(N + 1) - 1 <= std::min(F.l_cols.size(), F.l_vals.size()) &&
         F.rows.get(N + 1) - 1 <= std::min(F.cols.size(), F.vals.size());
}

// The solution by step in X to both B and X by column: B(c) is the value
// of step col_steps(c); X receives it, unscaled with FUSE's CS when given.
void lu_store_solution(IWORD N, bool two, const WSpan<IWORD>& col_steps, const WSpan<double>& b,
                       const WSpan<double>& x, ReplayFuse* FUSE) {
  for (IWORD c = 1; c <= N; ++c) b.set(c, x[col_steps[c]]);
  if (two)
    for (IWORD c = 1; c <= N; ++c) b.set(N + c, x[N + col_steps[c]]);
  if (FUSE && FUSE->CS) {
    const WSpan<double> cs = span(*FUSE->CS, 1, N);
    for (IWORD c = 1; c <= N; ++c) x.set(c, b[c] * cs[c]);
    if (two)
      for (IWORD c = 1; c <= N; ++c) x.set(N + c, b[N + c] * cs[c]);
    FUSE->scaled_x = true;
  } else {
    for (IWORD c = 1; c <= N; ++c) x.set(c, b[c]);
    if (two)
      for (IWORD c = 1; c <= N; ++c) x.set(N + c, b[N + c]);
  }
}

}  // namespace

void lu_replay(IWORD N, IWORD MSGUNIT, RV B, IWORD NRHS, RV X, const LuFactors& F, IWORD& IERR,
               ReplayFuse* FUSE) {
  const bool two = NRHS >= 2;
  const RV* RS = FUSE ? FUSE->RS : nullptr;
  // B scaled in place, where the replay stops before reading it.
  auto scale_b = [&]() { replay_scale_b(FUSE, N, two, B); };
  if (N < 1) return;
  constexpr std::string_view kHead = "THESE LU FACTORS SHOULD NOT BE USED";
  if (!kept_flags_ok(N, MSGUNIT, F.col_flags, kHead,
                     "THE ORIGINAL MATRIX HAD EMPTY ROWS AND/OR COLUMNS", "LU1P3", IERR))
    return scale_b();
  // The kept maps must index 1..N; the L rows and U rows must be ordered.
  auto refuse = [&]() {
    scale_b();
    kept_factors_bad(MSGUNIT, kHead, "LU1P3", IERR);
  };
  if (!lu_factors_ordered(N, F, FUSE && FUSE->maps_checked)) return refuse();

  // The loops run over unchecked spans, their extents checked above: the
  // maps, the right-hand sides and the solution, the L rows up to
  // l_ptr(N+1) and the U rows up to rows(N+1).  Column indices are still
  // checked, since a caller may have spoiled the kept factors.  The
  // forward and back substitutions stay in one loop: a block's back
  // substitution follows its last forward step.
  const IWORD nv = two ? 2 * N : N;
  const WSpan<IWORD> col_steps = span(F.col_steps, 1, N), iorn = span(F.row_order, 1, N);
  const WSpan<IWORD> l_ptr = span(F.l_ptr, 1, N + 1);
  const WSpan<IWORD> irp = span(F.rows, 1, N + 1);
  const WSpan<double> b = span(B, 1, nv), x = span(X, 1, nv);
  const IWORD nl = l_ptr[N + 1] - 1, nu = irp[N + 1] - 1;
  const WSpan<IWORD> lc = span(F.l_cols, 1, nl), uc = span(F.cols, 1, nu);
  const WSpan<double> lv = span(F.l_vals, 1, nl), uv = span(F.vals, 1, nu);
  const WSpan<double> rs = span(RS ? *RS : B, 1, RS ? N : 0);
  IWORD s0 = 1;
  for (IWORD j = 1; j <= N; ++j) {
    const IWORD r = std::abs(iorn[j]);
    double y = b[r];
    double y2 = two ? b[N + r] : 0.0;
    if (RS) {
      y *= rs[r];
      y2 *= rs[r];
    }
    const IWORD lb = l_ptr[j];
    const IWORD le = l_ptr[j + 1];
    if (le <= lb) {
      scale_b();
      if (MSGUNIT > 0)
        sp_message(MSGUNIT, SpLine().t("ROW ").i(j).t(" OF L MATRIX IS EMPTY").tag("LU1P3"));
      IERR = kSpEmptyRow;
      return;
    }
    const double v = lv[le - 1];
    if (!(std::fabs(v) > splu_k::kSingularPivot) || !std::isfinite(v)) {
      scale_b();
      if (MSGUNIT > 0)
        sp_message(MSGUNIT, SpLine().t("MATRIX IS NUMERICALLY SINGULAR AT ROW ").i(j).t("  (LU1P3) "));
      IERR = kSpNumSing;
      return;
    }
    if (two) {
      for (IWORD k = lb; k <= le - 2; ++k) {
        const IWORD c = lc[k];
        if (c < 1 || c > N) return refuse();
        const IWORD s = col_steps[c];
        const double l = lv[k];
        y = y - l * x[s];
        y2 = y2 - l * x[N + s];
      }
    } else {
      for (IWORD k = lb; k <= le - 2; ++k) {
        const IWORD c = lc[k];
        if (c < 1 || c > N) return refuse();
        y = y - lv[k] * x[col_steps[c]];
      }
    }
    // Multiplying by the reciprocal, as the factorisation did.
    const double g = 1.0 / v;
    x.set(j, y * g);
    if (two) x.set(N + j, y2 * g);
    if (iorn[j] < 0 || j == N) {
      for (IWORD rr = j - 1; rr >= s0; --rr) {
        double xr = x[rr];
        double xr2 = two ? x[N + rr] : 0.0;
        const IWORD ue = irp[rr + 1];
        for (IWORD k = irp[rr]; k < ue; ++k) {
          const IWORD c = uc[k];
          if (c < 1 || c > N) return refuse();
          const IWORD s = col_steps[c];
          const double u = uv[k];
          xr = xr - u * x[s];
          if (two) xr2 = xr2 - u * x[N + s];
        }
        x.set(rr, xr);
        if (two) x.set(N + rr, xr2);
      }
      s0 = j + 1;
    }
  }
  lu_store_solution(N, two, col_steps, b, x, FUSE);
}

}  // namespace orvika
