// Reports and statistics of ORVK_LUEBRN: input echo, progress lines on the
// report unit and the host terminal, parameter lines (LBWPAR), outcome
// messages, final report, and the covariance, correlation and standard
// deviations of the parameters.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "frame/hostdata.hpp"
#include "frame/lines.hpp"
#include "frame/units.hpp"
#include "orvika/host.h"
#include "regress/luebrn.hpp"

namespace orvika {

void LBWPAR(IWORD iunit, IWORD npar, const double* p, const double* plow, const double* pupp,
            const double* pscl, IWORD mode) {
  std::string_view title;
  if (mode == 1)
    title = "       PARAMETERS ";
  else if (mode == 2)
    title = "         PARAMETERS ";
  else
    title = "     FINAL PARAMETERS ";
  const Vec1<const double> P(p), PLOW(plow), PUPP(pupp), PSCL(pscl);
  write_rec(iunit, " ");
  if (npar <= 0) return;
  // Fields of 14 columns after the title (later lines open with as many
  // blanks), as many as end by column 72.
  const int lead = static_cast<int>(title.size());
  const Rec head = Rec().A(title);
  value_lines(iunit, npar, (72 - (lead + 1)) / 14 + 1, lead, [&](Rec& r, IWORD q) {
    const IWORD k = q + 1;
    const double pk = P(k);
    const double sc = PSCL(k) != 0 ? PSCL(k) : 1.0;  // a zero scale shows P itself
    char field[15];
    std::memset(field, ' ', sizeof field);
    edit_G(field, pk / sc, 13, 5, 0);
    char mark = ' ';
    if (pk <= PLOW(k) + kOnBoundRel * std::fabs(pk))
      mark = 'L';
    else if (pk + kOnBoundRel * std::fabs(pk) >= PUPP(k))
      mark = 'U';
    int last = 1;  // 0-based index of column 2
    for (int q2 = 13; q2 >= 1; --q2)
      if (field[q2] != ' ') {
        last = q2 + 1;
        break;
      }
    field[last] = mark;
    r.A(std::string_view(field, 14));  // a mark in column 15 does not show
  }, &head);
}

double Luebrn::pscale(IWORD k) const { return PSCL(k) != 0 ? PSCL(k) : 1.0; }

void Luebrn::echo() {
  const IWORD u = iunit;
  write_rec(u, Rec().X(3).A("INPUT DATA FOR NEW BRITT-LUECKE DATA FITTING (SCALED)"));
  write_empty(u);
  write_rec(u, "     TOL     SSND     NPAR NDAT IODS ITER KDEM  ISV NDRV");
  write_rec(u, Rec()
                   .F(tol, 10, 6)
                   .F(ssnd, 10, 6)
                   .I(npar, 5)
                   .I(ndat, 5)
                   .I(iods, 5)
                   .I(*iter, 5)
                   .I(kdem, 5)
                   .I(isv, 5)
                   .I(ndrv, 5));
  echo_counts("    NUMBER OF MEASURED VARIABLES PER DATA POINT MAXIMUM ", nmmax, nmeas);
  echo_counts("    NUMBER OF CONSTRAINTS PER DATA POINT, MAXIMUM ", ncmax, ncons);
  auto zrows = [&](std::string_view text, const double* a) {
    write_empty(u);
    write_rec(u, text);
    for (IWORD m = 1; m <= nmmax; ++m) {
      const Rec head = Rec().I(m, 5).X(6);
      value_lines(
          u, ndat, 8, 11, [&](Rec& rec, IWORD q) { rec.G(a[(m - 1) + q * nmmax], 13, 5); }, &head);
      // The row format ends its first line with a new record: when exactly
      // eight values fill that line, the new record stays empty.
      if (ndat == 8) write_empty(u);
    }
  };
  zrows("  MEAS ----------- ZM(MEAS,DATA) - MEASURED -----------", zm);
  write_empty(u);
  write_rec(u, "      PARAMETER  LOWER BOUND  UPPER BOUND");
  for (IWORD k = 0; k < npar; ++k)
    write_rec(u, Rec().X(2).G(p[k], 13, 5).G(plow[k], 13, 5).G(pupp[k], 13, 5));
  zrows("  MEAS ----------- R(MEAS,DATA) - STD DEVIATION -------", r);
}

// Result line of iteration K: terminal (TERM) and report, then the parameters.
void Luebrn::iteration_line(IWORD k, bool term) {
  const double rc = std::min(rch, kRchShown);
  if (term) {
    Rec t;
    t.A(" ").A(std::string_view(tag, 2)).A("-ITER:").I(k, 4).A("  SSQ:").E(obja, 13, 6);
    t.A("  REL CHANGE:").G(rc, 10, 3);
    if (host::notime() != 1) t.A("  TIME:").F(this->t, 9, 2);
    terminal(&t, 1);
  }
  write_empty(iunit);
  write_rec(iunit, Rec()
                       .X(5)
                       .A("  ITER")
                       .I(k, 4)
                       .A("  SUM OF SQUARES =")
                       .E(obja, 13, 6)
                       .A("  RELATIVE PARAM CHANGE =")
                       .G(rc, 10, 3)
                       .X(1)
                       .A("TIME =")
                       .F(this->t, 9, 2));
  LBWPAR(iunit, npar, p, plow, pupp, pscl, 2);
}

void Luebrn::progress(IWORD k) {
  if (k == 1) {
    Rec t;
    t.A(" STARTING POINT");
    if (host::notime() != 1) t.X(40).A("  TIME:").F(this->t, 9, 2);
    terminal(&t, 1);
    write_empty(iunit);
    write_rec(iunit, Rec().X(5).A("STARTING POINT").X(63).A("TIME =").F(this->t, 9, 2));
    LBWPAR(iunit, npar, p, plow, pupp, pscl, 1);
  }
  const int h = tag[0] == 'B' ? 0 : (tag[0] == 'W' ? 1 : 2);
  if (heads[h] == 0) {
    heads[h] = 1;
    static constexpr std::string_view kHead[3] = {"BRITT-LUECKE ITERATIONS",
                                                  "WEIGHTED LEAST SQUARES ITERATIONS",
                                                  "DEMING ITERATIONS"};
    write_empty(iunit);
    write_rec(iunit, Rec().X(5).A(kHead[h]));
  }
  if (k >= 2) iteration_line(k - 1, true);
}

void Luebrn::gradient_lines() {
  write_empty(iunit);
  write_rec(iunit, "  ---------------- GRADIENT - D(OBJ)/D(P) -------------");
  value_lines(iunit, npar, 8, 11, [&](Rec& r, IWORD k) { r.G(-grad[k], 13, 5); });
}

void Luebrn::lm_line(IWORD n) {
  write_rec(iunit, Rec()
                       .A(" L-M PARAMETER ITERATION NO.")
                       .I(n, 3)
                       .A("  RLM:")
                       .E(rlm, 12, 4)
                       .A(" LEN/LENT:")
                       .E(len / lent, 13, 5));
}

void Luebrn::step_lines() {
  write_empty(iunit);
  write_rec(iunit, "  ----------------- DELP - (PNEW - POLD) --------------");
  value_lines(iunit, npar, 8, 11, [&](Rec& r, IWORD k) { r.G(delp[k], 13, 5); });
}

void Luebrn::causes_block() {
  write_rec(iunit, Rec().X(5).A("MOST LIKELY CAUSES ARE: ***"));
  write_rec(iunit,
            Rec().X(5).A("       INSUFFICIENT NO. OF ADJUSTABLE MEASUREMENTS ").A("- CHECK STD-DEV"));
  write_rec(iunit, Rec().X(5).A("       PHASE COLLAPSING - CHECK ESTIMATED VALUES"));
  write_rec(iunit, Rec().X(5).A("       POOR PARAMETERS, ESTIMATES,  AND/OR DATA"));
}

void Luebrn::constraint_messages() {
  write_empty(iunit);
  write_rec(iunit, Rec().X(5).A("*** CONSTRAINTS CANNOT BE SATISFIED."));
  causes_block();
}

void Luebrn::pass_line(IWORD c) {
  Rec t;
  t.A(" ZM-ITER:").I(c, 4).A("  (ADJ ESTIMATES)    REL ADJUST:").F(reladj, 10, 7);
  terminal(&t, 1);
  write_empty(iunit);
  write_rec(iunit, Rec()
                       .A("     ZM-ITER")
                       .I(c, 4)
                       .A("  (ADJUSTING MEASUREMENTS)     ")
                       .A("  RELATIVE ADJUSTMENT   =")
                       .F(reladj, 10, 7));
}

void Luebrn::adjustment_failed() {
  Rec t;
  t.A(" *** MEASUREMENT ADJUSTMENT FAILED - BRITT-LUECKE IS").A(" LIKELY TO FAIL ***");
  terminal(&t, 1);
  write_rec(iunit, Rec().A("     *** MEASUREMENT ADJUSTMENT FAILED - BRITT-LUECKE IS").A(
                       " LIKELY TO FAIL ***"));
}

namespace {
// Two blank lines and "*** PXR CONVERGED IN n ITERATIONS, BUT " with the cause.
void converged_but(IWORD u, IWORD it, std::string_view cause) {
  write_empty(u);
  write_empty(u);
  write_rec(u, Rec().X(5).A("*** PXR CONVERGED IN").I(it, 5).A(" ITERATIONS, BUT ").A(cause));
}
}  // namespace

void Luebrn::final_report() {
  const IWORD u = iunit;
  {
    const IWORD one = 1;
    VLK_TIMINT(&one, &t0, &t);
  }
  const IWORD it = iterno;
  iteration_line(it, true);
  // Outcome message on the report unit; its terminal copy follows the final
  // SSQ line and the parameter lines.
  Rec term[4];
  int nterm = 0;
  switch (*istat) {
    case ORVK_REG_CONVERGED:
      write_empty(u);
      write_empty(u);
      write_rec(u, Rec().X(5).A("PXR CONVERGED IN").I(it, 5).A(" ITERATIONS"));
      break;
    case ORVK_REG_MAX_ITERATIONS:
    case ORVK_REG_TRIALS_FAILED: {
      Rec msg;
      // The iterations made: ITER where the limit ended the run, fewer
      // where the run stopped unconverged before it (a saturated model,
      // steps that lost their effect), which ITER would misstate.
      if (*istat == ORVK_REG_MAX_ITERATIONS)
        msg.X(5).A("*** PXR DID NOT CONVERGE IN").I(it, 5).A(" ITERATIONS ***");
      else
        msg.X(5).A("*** PXR STOPPED DUE TO ").I(npass, 3).A(" LINE SEARCHES FAILED ***");
      write_empty(u);
      write_empty(u);
      write_rec(u, msg);
      term[2] = msg;
      nterm = 3;
      break;
    }
    case ORVK_REG_CONSTRAINTS_UNMET:
      converged_but(u, it, "CONSTRAINTS CANNOT BE SATISFIED.");
      causes_block();
      term[1].X(5).A("*** CANNOT SATISFY CONSTRAINTS ***");
      nterm = 2;
      break;
    case ORVK_REG_UNDETERMINED:
      converged_but(u, it, "PARAMETERS ARE NOT DETERMINED BY THE DATA ***");
      break;
    case ORVK_REG_CONSTRAINTS_LOOSE:
      converged_but(u, it, "CONSTRAINTS ARE NOT TIGHTLY CONVERGED ***");
      term[2].X(5).A("*** PXR CONVERGED IN").I(it, 5).A(" ITERATIONS,");
      term[3].A("    BUT CONSTRAINTS ARE NOT TIGHTLY CONVERGED ***");
      nterm = 4;
      break;
    default:
      break;
  }
  write_empty(u);
  write_rec(u, Rec().X(5).A("FINAL SUM OF SQUARES IS ").G(*ssq, 13, 6));
  {
    Rec t1;
    t1.A(" FINAL SSQ: ").G(*ssq, 13, 6);
    terminal(&t1, 1);
  }
  LBWPAR(u, npar, p, plow, pupp, pscl, 3);
  if (no_finite_start_) {
    write_empty(u);
    write_rec(u, Rec().X(5).A(kNoFiniteStart));
  } else if (nfree_qp > 0) {
    for (IWORD k = 1; k <= npar; ++k) {
      bool removed = false;
      for (IWORD q = nfree + 1; q <= nfree_qp; ++q) removed = removed || IPERM(q) == k;
      if (removed) {
        write_empty(u);
        write_rec(u, Rec()
                         .X(5)
                         .A("PARAMETER NO.")
                         .I(k, 4)
                         .A(" HAS LITTLE OR NO")
                         .A(" EFFECT ON DATA FITTING"));
      }
    }
  } else {
    write_empty(u);
    write_rec(u, Rec().X(5).A("ALL PARAMETERS ARE AT LOWER/UPPER BOUNDS"));
  }
  if (nterm > 0 && kprint >= kPrintIterations) terminal(term, nterm);
  if (kprint >= kPrintDetail) final_values();
}

// The final constraint values and, but in the nine-argument form, the
// measured and estimated values with their adjustments.
void Luebrn::final_values() {
  const IWORD u = iunit;
  write_empty(u);
  write_rec(u, " FINAL CONSTRAINT FUNCTION VALUES (DATA PT, CONS NO, ERROR)");
  write_empty(u);
  {
    // (data point, constraint) pairs in order, three to a line.
    IWORD count = 0;
    for (IWORD i = 1; i <= ndat; ++i) count += NCONS(i);
    IWORD i = 1, k = 0;
    value_lines(u, count, 3, 0, [&](Rec& rec, IWORD) {
      while (k == NCONS(i)) {
        ++i;
        k = 0;
      }
      ++k;
      rec.I(i, 5).I(k, 5).G(F(k, i), 14, 6);
    });
  }
  if (lform9) return;
  write_empty(u);
  write_rec(u, " OBSERVED VARIABLES");
  write_empty(u);
  write_rec(u, "  DATA MEAS    MEASURED       ESTIMATED       ADJUSTMENT       ADJ/STD");
  write_empty(u);
  for (IWORD i = 1; i <= ndat; ++i)
    for (IWORD m = 1; m <= NMEAS(i); ++m) {
      const double adj = Z(m, i) - ZM(m, i);
      write_rec(u, Rec()
                       .I(i, 5)
                       .I(m, 5)
                       .X(1)
                       .G(ZM(m, i), 16, 7)
                       .G(Z(m, i), 16, 7)
                       .G(adj, 16, 7)
                       .G(adj / R(m, i), 16, 7));
    }
}

// CPACK := the free block of HMAT in IPERM order, scaled to a unit diagonal
// (the correlation form, free of the parameters' units).
void Luebrn::scaled_free_block() {
  for (IWORD rr = 1; rr <= nfree; ++rr)
    for (IWORD s = 1; s <= rr; ++s) {
      const IWORD a = IPERM(rr), b = IPERM(s);
      CPACK(rr * (rr - 1) / 2 + s) =
          H(std::min(a, b), std::max(a, b)) / (std::sqrt(H(a, a)) * std::sqrt(H(b, b)));
    }
}

// Removes from the free list of the last quadratic program the parameters
// that the data do not determine: those without any effect (zero diagonal)
// and those whose column of the scaled normal matrix depends on the others
// (a Cholesky pivot of the unit-diagonal matrix below kRankTol).  Judged on
// the scaled matrix, the test does not depend on the parameters' units.
// Every member of a dependent set is marked undetermined (in DSCAL); one of
// each leaves the block.  A parameter that the bounded step held strictly
// inside its bounds (for lack of curvature, not by a bound) is judged with
// the free ones, not fixed at a bound.
void Luebrn::prune() {
  if (no_finite_start_) {
    // Nothing is determined: every parameter carries the marker.
    nfree = nfree_qp = 0;
    for (IWORD k = 1; k <= npar; ++k) DSCAL(k) = 1;
    any_undetermined = true;
    return;
  }
  for (IWORD q = nfree + 1; stepped && q <= npar; ++q) {
    const IWORD k = IPERM(q);
    if (PLOW(k) < P(k) && P(k) < PUPP(k)) std::swap(IPERM(q), IPERM(++nfree));
  }
  nfree_qp = nfree;
  // DSCAL (free after the iterations) marks the undetermined parameters,
  // POLD serves as scratch.  Every member of a dependent set is marked; one
  // of each leaves the block, so that the inverse of the rest is a
  // generalised inverse (the covariance of what the data determine).
  for (IWORD k = 1; k <= npar; ++k) DSCAL(k) = 0;
  // The capped matrix is formed from the rows FP holds now: whitened ones
  // only where the weighted-least-squares linear model left them there
  // (the phase end may have evaluated the model's own derivatives again).
  bool blind = false;
  const double* judged = capped_normal(*this, fp_whitened_, blind) ? fpw : hmat;
  // Where the capped points lie below the rounding of the normal matrix,
  // a first-order test on that matrix was blind to them: the convergence
  // counts as resting on the dependence it showed, unless the test was
  // made on the points' rows.
  rested_on_dependence_ = rested_on_dependence_ || (blind && !capped_stationary_);
  nfree = undetermined(npar, judged, iperm, nfree, rank_tol_, cpack, pold, dscal);
  any_undetermined = false;
  for (IWORD k = 1; k <= npar; ++k) any_undetermined = any_undetermined || DSCAL(k) != 0;
}

// Where some point weighs far above the others (a standard deviation 1e-8
// of the rest gives a weight of 1e16 against 1, an exact measurement 1e8),
// the normal matrix of the last iteration holds that point's terms at its
// weight, and its rounding there erases the others' share: its inverse is
// the heavy point's alone along every combination of the parameters that
// the point does not see (Misra1a with R 1e-8 at one point: standard
// deviations wrong by 99 %, by 16 % at R 1e-6).  HMAT (the unscaled
// covariance of the free block, upper triangle) := the inverse from the
// rows instead (capped_covariance), where every parameter of that block is
// determined and the points' weights still hold: the final evaluation
// handed FZ to no model (the nine-argument form), whose writes there are
// promised unused.  The rows are those FP holds now, whitened or not
// (FP_WHITENED_).  True then.  CPACK, STPLO and STPUP serve as scratch.
bool Luebrn::heavy_statistics() {
  if (!lform9 || no_finite_start_ || any_undetermined || !stepped || nfree < 1 || ndat < 1 ||
      ncmax < 1)
    return false;
  return capped_covariance(*this, fp_whitened_, p, rank_tol_, iperm, nfree, cpack, stplo,
                           stpup, hmat);
}

// The statistics of the fit: the covariance of the determined parameters
// (the marker for the others), their correlations and standard deviations,
// and SIGMA.
void Luebrn::statistics() {
  const IWORD u = iunit;
  // The inverse of the determined free block (prune), scaled, inverted in
  // place and scaled back: (D C D)^-1 = D^-1 C^-1 D^-1, D the root of the
  // diagonal.
  if (nfree > 0) {
    scaled_free_block();
    IWORD irank = 0;
    DPKINV(cpack, nfree, luebrn_tol::kRankTol, irank);
    for (IWORD rr = 1; rr <= nfree; ++rr)
      for (IWORD s = 1; s <= rr; ++s) {
        const IWORD a = IPERM(rr), b = IPERM(s);
        CPACK(rr * (rr - 1) / 2 + s) /= std::sqrt(H(a, a)) * std::sqrt(H(b, b));
      }
  }
  // The inverse back into HMAT (cleared first); the rows and columns of the
  // undetermined parameters (marked in DSCAL) carry the marker instead.
  for (IWORD q = 0; q < npar * npar; ++q) hmat[q] = 0;
  for (IWORD rr = 1; rr <= nfree; ++rr)
    for (IWORD s = 1; s <= rr; ++s) {
      const double v = CPACK(rr * (rr - 1) / 2 + s);
      H(IPERM(rr), IPERM(s)) = H(IPERM(s), IPERM(rr)) = v;
    }
  if (heavy_statistics())
    for (IWORD rr = 1; rr <= nfree; ++rr)
      for (IWORD s = 1; s < rr; ++s) {
        const IWORD a = std::min(IPERM(rr), IPERM(s)), b = std::max(IPERM(rr), IPERM(s));
        H(b, a) = H(a, b);
      }
  const double mk = undetermined_marker();
  auto marked = [&](IWORD k) { return DSCAL(k) != 0; };
  for (IWORD k = 1; k <= npar; ++k)
    if (marked(k))
      for (IWORD s = 1; s <= npar; ++s) H(k, s) = H(s, k) = mk;
  // Without a finite value at the start there are no statistics: the
  // marker throughout, no SIGMA, nothing printed.
  if (no_finite_start_) {
    for (IWORD q = 1; q <= npar * (npar + 1) / 2; ++q) CPACK(q) = mk;
    *sigma = host::rmisval();
    return;
  }
  // The correlation matrix, into CPACK.
  if (kprint >= kPrintDetail) {
    write_empty(u);
    write_rec(u, " PARAMETER CORRELATION MATRIX");
    write_empty(u);
  }
  for (IWORD rr = 1; rr <= npar; ++rr) {
    // Row rr of the correlations, stored as it is formed (and printed).
    auto corr = [&](IWORD s) {
      const double d = std::sqrt(H(s, s)) * std::sqrt(H(rr, rr));
      const double c = marked(rr) || marked(s) ? mk : d > 0 ? H(rr, s) / d : 0.0;
      CPACK(rr * (rr - 1) / 2 + s) = c;
      return c;
    };
    if (kprint >= kPrintDetail)
      value_lines(u, rr, 12, 2, [&](Rec& rec, IWORD q) { rec.F(corr(q + 1), 10, 7); });
    else
      for (IWORD s = 1; s <= rr; ++s) corr(s);
  }
  // The variance estimate SIGMA^2, the covariance's scale when ISV = 0.
  double v = 1;
  if (npar < ndat) {
    const double s2 = *ssq / static_cast<double>(ndat - npar);
    *sigma = std::sqrt(s2);
    if (isv == 0) v = s2;
  } else {
    *sigma = host::rmisval();
  }
  // The standard deviations of the parameters.
  if (kprint >= kPrintDetail) {
    write_empty(u);
    write_rec(u, " STANDARD DEVIATION OF PARAMETERS");
    write_empty(u);
    value_lines(u, npar, 10, 2, [&](Rec& rec, IWORD q) {
      rec.G(marked(q + 1) ? mk : std::sqrt(v * H(q + 1, q + 1)) / pscale(q + 1), 13, 5);
    });
  }
  // The covariance matrix into CPACK (the marker unscaled).
  for (IWORD rr = 1; rr <= npar; ++rr)
    for (IWORD s = 1; s <= rr; ++s)
      CPACK(rr * (rr - 1) / 2 + s) = marked(rr) || marked(s) ? mk : v * H(rr, s);
}

}  // namespace orvika
