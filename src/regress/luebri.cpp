// ORVK_LUEBRI: the alternative error-in-variables regression engine, with
// Deming and Britt-Luecke iterations, a bounded step through ORVK_QUADPR and
// a step-factor line search in the Deming iterations.
//
// References: W. E. Deming, Statistical Adjustment of Data (1943);
// H. I. Britt, R. H. Luecke, The estimation of parameters in nonlinear,
// implicit models, Technometrics 15 (1973) 233-247.
#include <algorithm>
#include <cmath>

#include "frame/hostdata.hpp"
#include "frame/lines.hpp"
#include "frame/units.hpp"
#include "orvika/host.h"
#include "orvika/tearconv_newton.h"
#include "regress/constants.hpp"
#include "regress/luebri.hpp"

namespace orvika {
using namespace luebri_tol;

// The model's derivative arguments on value requests: arrays of the full
// sizes of FZ and FP whose contents are not needed at that moment.  FP is
// free until the parameter differences fill it, FPW from the end of the
// gradient to the next weighting (it may share its words with ZPERT, which is
// busy only during the measured-variable differences and the adjustment
// update); FZ reaches only a sixteen-argument model, which gets FZ itself.
double* Luebri::fp_free(bool fp_busy) const { return fp_busy ? fpw : fp; }

void Luebri::call(const double* z1, const double* z2, const double* pp, IWORD req, double* ff,
                  double* ffz, double* ffp) {
  ++*ncall;
  LBFCN(z1, z2, mdat2, pp, ndat, nmmax, nmeas, mdat1, npar, ncmax, ncons, req, ff, ffz, ffp,
        lform9, model, muser);
}

// Derivatives at (Z, P): analytic, or forward / central differences.
void Luebri::derivatives(bool check, bool deming) {
  auto set_fz9 = [&](bool all_rows) {
    for (IWORD i = 1; i <= ndat; ++i) {
      const IWORD nc = NCONS(i);
      const IWORD jm = all_rows ? nmmax : NMEAS(i);
      for (IWORD j = 1; j <= jm; ++j) {
        for (IWORD k = 1; k <= nc; ++k) FZ(k, j, i) = -1;
        if (nc >= 1) DZ(j, i) = -F(nc, i);
      }
    }
  };
  if (ndrv == 0 && !check) {
    call(z, zm, p, ORVK_REG_REQ_DERIVS, f, fz, fp);
    if (lform9) set_fz9(false);
    return;
  }
  const double h = ssnd;
  if (!(iterno >= 2 && deming && iods > kIodsNoSearch) || check) {
    ORVK_PPSCLR.EVALKIND = (iterno <= 1 || check) ? kEvalFirstBase : kEvalPoint;
    call(z, zm, p, ORVK_REG_REQ_VALUES, f, fz, fp_free(false));
  }
  ORVK_PPSCLR.EVALKIND = kEvalParameter;
  for (IWORD i = 1; i <= ndat; ++i)
    for (IWORD j = 1; j <= NMEAS(i); ++j)
      for (IWORD k = 1; k <= NCONS(i); ++k) FZ(k, j, i) = 0;
  const int nsweep = (ndrv == kNdrvCentral && !check) ? 2 : 1;
  const int psweep = ((ndrv == kNdrvCentral || central_p_) && !check) ? 2 : 1;
  if (!lform9) {
    for (int sw = 1; sw <= nsweep; ++sw) {
      const double c = sw == 1 ? 1 + h : 1 - h, m = sw == 1 ? 1.0 : -2.0;
      for (IWORD q = 0; q < nmmax * ndat; ++q) zpert[q] = z[q];
      for (IWORD j = 1; j <= nmmax; ++j) {
        if (j > 1)
          for (IWORD i = 1; i <= ndat; ++i) ZP(j - 1, i) = Z(j - 1, i);
        for (IWORD i = 1; i <= ndat; ++i)
          if (j <= NMEAS(i)) ZP(j, i) = Z(j, i) == 0 ? (sw == 1 ? h : -h) : Z(j, i) * c;
        call(zpert, zm, p, ORVK_REG_REQ_VALUES, ftry, fz, fp_free(false));
        for (IWORD i = 1; i <= ndat; ++i) {
          if (j > NMEAS(i)) continue;
          const double xt = Z(j, i) == 0 ? 1.0 : Z(j, i);
          for (IWORD k = 1; k <= NCONS(i); ++k)
            FZ(k, j, i) = ((FTRY(k, i) - F(k, i)) / (h * xt) - FZ(k, j, i)) / m;
        }
      }
    }
  } else {
    set_fz9(true);
  }
  for (IWORD i = 1; i <= ndat; ++i)
    for (IWORD l = 1; l <= npar; ++l)
      for (IWORD k = 1; k <= NCONS(i); ++k) FP(k, l, i) = 0;
  for (int sw = 1; sw <= psweep; ++sw) {
    const double c = sw == 1 ? 1 + h : 1 - h, m = sw == 1 ? 1.0 : -2.0;
    for (IWORD l = 1; l <= npar; ++l) GRAD(l) = P(l);
    for (IWORD l = 1; l <= npar; ++l) {
      if (l > 1) GRAD(l - 1) = P(l - 1);
      GRAD(l) = P(l) == 0 ? (sw == 1 ? h : -h) : P(l) * c;
      call(z, zm, grad, ORVK_REG_REQ_VALUES, ftry, fz, fp_free(true));
      const double xt = P(l) == 0 ? 1.0 : P(l);
      for (IWORD i = 1; i <= ndat; ++i)
        for (IWORD k = 1; k <= NCONS(i); ++k)
          FP(k, l, i) = ((FTRY(k, i) - F(k, i)) / (h * xt) - FP(k, l, i)) / m;
    }
  }
}

void Luebri::rows10(const double* v, IWORD n, IWORD stride) {
  value_lines(iunit, n, 10, 2, [&](Rec& r, IWORD q) { r.G(v[q * stride], 13, 5); });
}

void Luebri::derivative_dump(bool check) {
  const IWORD u = iunit;
  if (!lform9) {
    write_empty(u);
    write_rec(u, "     Z");
    for (IWORD j = 1; j <= nmmax; ++j) {
      write_rec(u, Rec().A("     MEASURED VARIABLE ").I(j, 3));
      rows10(z + (j - 1), ndat, nmmax);
    }
  }
  write_empty(u);
  write_rec(u, "     P");
  rows10(p, npar, 1);
  if (!lform9) {
    write_empty(u);
    write_rec(u, "    FZ");
    for (IWORD k = 1; k <= ncmax; ++k) {
      write_rec(u, Rec().A("     CONSTRAINT ").I(k, 3));
      for (IWORD j = 1; j <= nmmax; ++j) {
        write_rec(u, Rec().A("     MEASURED VARIABLE ").I(j, 3));
        rows10(fz + (k - 1) + (j - 1) * ncmax, ndat, ncmax * nmmax);
      }
    }
  }
  write_empty(u);
  write_rec(u, "    FP");
  for (IWORD k = 1; k <= ncmax; ++k) {
    write_rec(u, Rec().A("     CONSTRAINT ").I(k, 3));
    for (IWORD l = 1; l <= npar; ++l) {
      write_rec(u, Rec().A("     PARAMETER ").I(l, 3));
      rows10(fp + (k - 1) + (l - 1) * ncmax, ndat, ncmax * npar);
    }
  }
  if (check) return;
  write_empty(u);
  write_rec(u, "     FUNCTION DEVIATIONS");
  for (IWORD k = 1; k <= ncmax; ++k) {
    write_rec(u, Rec().A("     CONSTRAINT ").I(k, 3));
    rows10(f + (k - 1), ndat, ncmax);
  }
}

namespace {
void gamma_line(IWORD u, double g, double s) {
  write_rec(u, Rec()
                   .A(" ")
                   .A(" GAMMA=")
                   .F(g, 10, 6)
                   .X(10)
                   .A("WEIGHTED SUM OF SQUARES OF RESIDUALS (BASED ON ZM) =")
                   .D(s, 20, 10));
  write_empty(u);
}

// The step factor at the vertex of the parabola through the three search
// points (G(k), S(k)), where they lie apart and the parabola is convex;
// GAMMA otherwise.
double parabola_vertex(const Vec1<double>& g, const Vec1<double>& s, double gamma) {
  if (std::fabs(g(2) - g(1)) >= kGammaApart && std::fabs(g(3) - g(1)) >= kGammaApart &&
      std::fabs(g(3) - g(2)) >= kGammaApart) {
    const double m = (s(2) - s(1)) / (g(2) - g(1));
    const double curv = (s(3) - s(1) - (g(3) - g(1)) * m) / ((g(3) - g(1)) * (g(3) - g(2)));
    // Only a convex parabola has a minimum to move to.
    if (curv > 0) {
      const double v = 0.5 * (g(1) + g(2) - m / curv);
      if (std::isfinite(v)) return v;
    }
  }
  return gamma;
}
}  // namespace

// The search point P - GM DELP into GRAD (free during the search).
void Luebri::search_point(double gm) {
  for (IWORD l = 0; l < npar; ++l) grad[l] = p[l] - gm * delp[l];
}

// The search from the base objective SBASE: the linear model along -DELP
// and whether its points may be corrected.  The corrections need 3 NPAR
// words of ZPERT (free during the search: the differences are taken before
// it, the adjustments after it).  None where the normal matrix is singular
// to rounding: the step then solves with members of the dependent sets held
// and a ridge, and a correction solved with that factor has a component
// along a combination whose pivot is at the rounding level of its diagonal
// (a ridge of kRidge against a pivot of a few kRidge), which the rounding
// of the data sets: two runs on the same data in other units part there
// (MGH17 from its first start, whose rates are seen at three abscissae
// only, reached the certified fit in some units and the two-equal-rates
// point in others).  Where the matrix is regular the correction is the
// data's, in any units.
void Luebri::bend_setup(double sbase) {
  search_base_ = sbase;
  double slope = 0, curv = 0, len = 0;
  for (IWORD l = 1; l <= npar; ++l) {
    slope += GRAD(l) * DELP(l);
    const double hl = H(l, l);
    len += (hl > 0 ? hl : 0.0) * DELP(l) * DELP(l);
    double row = hl * DELP(l);
    for (IWORD m = l + 1; m <= npar; ++m) row += 2 * H(l, m) * DELP(m);
    curv += DELP(l) * row;
  }
  search_slope_ = slope;
  search_curv_ = curv;
  search_len_ = std::sqrt(len);
  bends_ = !singular && stepped && ndat >= 1 && ncmax >= 1 && nmmax * ndat >= 3 * npar &&
           std::isfinite(slope) && std::isfinite(curv) && slope > 0 && search_len_ > 0;
}

// The search point GRAD is the best so far: kept when it was corrected.
void Luebri::keep_best() {
  best_bent_ = bent_;
  if (bent_)
    for (IWORD l = 0; l < npar; ++l) zpert[2 * npar + l] = grad[l];
}

// X := the solution of the free block of the last factor of the bounded
// step (L D L' in IPERM order: L in the strict lower triangle of HMAT by
// position, D in QPWORK(2 NPAR + 1..NFREE)) for the right-hand side X; 0
// for the parameters outside it.  A pivot that is not positive gives 0.
void Luebri::free_block_solve(double* x) {
  // Positions into the upper half of the scratch, back by parameter.
  double* y = x + npar;
  const Vec1<double> X{x}, Y{y};
  for (IWORD q = 1; q <= nfree; ++q) {
    double v = X(IPERM(q));
    for (IWORD i = 1; i < q; ++i) v -= H(q, i) * Y(i);
    Y(q) = v;
  }
  for (IWORD q = 1; q <= nfree; ++q) {
    const double d = QPWORK(2 * npar + q);
    Y(q) = d > 0 ? Y(q) / d : 0.0;
  }
  for (IWORD i = nfree; i >= 1; --i) {
    double v = Y(i);
    for (IWORD t = i + 1; t <= nfree; ++t) v -= H(t, i) * Y(t);
    Y(i) = v;
  }
  for (IWORD l = 1; l <= npar; ++l) X(l) = 0;
  for (IWORD q = 1; q <= nfree; ++q) X(IPERM(q)) = Y(q);
}

// The search point at factor GM with its values in FTRY; its objective.
// A point that the linear model badly mispredicts is corrected first.
double Luebri::search_trial(double gm) {
  search_point(gm);
  call(zm, zm, grad, ORVK_REG_REQ_VALUES, ftry, fz, fp_free(true));
  double s = DQFORM(ncmax, ncons, ndat, ftry, w);
  bent_ = false;
  if (bends_) bent_ = bend_trial(gm, s);
  return s;
}

// Corrections of the search point GRAD (values in FTRY, objective S) when
// its decrease is poor against the linear model's: the step is straight,
// but the fit lies along a curved valley (a heavily weighted point, a
// measurement weighted as exact, bends it sharply; curved models bend it
// too), and every point of the straight step leaves it at second order,
// with a penalty far above the decrease the step brings, so that the
// search takes a small fraction of a good step, iteration after iteration.
// Each correction is the Gauss-Newton step, with the derivatives and the
// factor of this iteration, that takes the point's values towards those
// the linear model predicts for the straight search point: it brings the
// point back to the valley up to about the step's relative length, and it
// is repeated from the corrected point while the point is still poor.
// Near the rounding level of the objective no point is corrected (nothing
// there can show a correction's worth).  A correction is tried only while
// it is short against the step (else the step itself is too long for the
// linear model and the search shortens it) and kept only where it lowers
// the objective; a correction that does not is undone (the point is
// evaluated again).  The corrected point stays in the box.  True when GRAD
// has moved.  The first NPAR words of ZPERT take the correction, the next
// NPAR the scratch of the solve.
// The derivatives of the iteration are not those at the search point: a
// point weighted as exact on a strongly curved model (Rat43 on its way from
// the first start) sees its residual change along a correction at 1.4-1.8
// times the rate they predict, so that every correction overshoots by the
// same share and the sequence converges with a ratio of about -0.7 (eight
// corrections leave a third of the miss).  From the second correction on,
// the rate that the last one showed along itself (the secant: the change
// of the correction over the step taken, in the scaled lengths of the
// search) rescales the next, by kBendSecant at most either way; a rescaled
// correction is tried and kept as any other.  QPWORK(NPAR + 1..2 NPAR),
// free from the bounded step to the statistics, keeps the last step taken.
bool Luebri::bend_trial(double gm, double& s) {
  const double pred = gm * (2 * search_slope_ - gm * search_curv_);
  double* c = zpert;
  double* last = qpwork + npar;
  // The scaled square length of the last step taken and its scaled product
  // with the correction it came from (0: none yet).
  double last_dd = 0, last_cd = 0;
  auto dscal = [&](IWORD l) { return H(l, l) > 0 ? H(l, l) : 0.0; };
  bool moved = false;
  for (IWORD n = 1; n <= luebri_tol::kMaxBends; ++n) {
    if (!(pred > kUnconfirmed * round_rel * obj_base) ||
        search_base_ - s >= luebri_tol::kPoorTrial * pred)
      break;
    // The weighted miss of the point's values against the values that the
    // linear model predicts for the straight search point, mapped through
    // this iteration's derivatives.
    for (IWORD l = 1; l <= npar; ++l) c[l - 1] = 0;
    for (IWORD i = 1; i <= ndat; ++i) {
      const IWORD nc = NCONS(i);
      for (IWORD k = 1; k <= nc; ++k) {
        double wf = 0;
        for (IWORD m = 1; m <= nc; ++m) {
          double lin = ELIN(m, i);
          for (IWORD l = 1; l <= npar; ++l) lin -= gm * FP(m, l, i) * DELP(l);
          wf += W(k, m, i) * (FTRY(m, i) - lin);
        }
        for (IWORD l = 1; l <= npar; ++l) c[l - 1] += FP(k, l, i) * wf;
      }
    }
    free_block_solve(c);
    double scale = 1;
    if (last_dd > 0) {
      double cd = 0;
      for (IWORD l = 1; l <= npar; ++l) cd += dscal(l) * c[l - 1] * last[l - 1];
      const double rate = (last_cd - cd) / last_dd;
      if (rate > 0 && std::isfinite(rate))
        scale = std::min(std::max(1 / rate, 1 / luebri_tol::kBendSecant), luebri_tol::kBendSecant);
    }
    double len = 0, cd = 0;
    for (IWORD l = 1; l <= npar; ++l) {
      // The correction as it moves the point within its bounds.
      const double to =
          std::min(std::max(plow[l - 1], grad[l - 1] - scale * c[l - 1]), pupp[l - 1]);
      const double raw = c[l - 1];
      c[l - 1] = grad[l - 1] - to;
      len += dscal(l) * c[l - 1] * c[l - 1];
      cd += dscal(l) * raw * c[l - 1];
      last[l - 1] = c[l - 1];
    }
    last_dd = len;
    last_cd = cd;
    if (!(std::sqrt(len) <= luebri_tol::kBendShare * gm * search_len_)) break;
    for (IWORD l = 0; l < npar; ++l) grad[l] -= c[l];
    call(zm, zm, grad, ORVK_REG_REQ_VALUES, ftry, fz, fp_free(true));
    const double sc = DQFORM(ncmax, ncons, ndat, ftry, w);
    if (!(sc < s)) {
      for (IWORD l = 0; l < npar; ++l) grad[l] += c[l];
      call(zm, zm, grad, ORVK_REG_REQ_VALUES, ftry, fz, fp_free(true));
      s = DQFORM(ncmax, ncons, ndat, ftry, w);
      break;
    }
    s = sc;
    moved = true;
  }
  return moved;
}

// The search's last trial, at the factor GAMMA that the parabola gave (held
// to 0..1): taken into ACC_G and ACC_S, with its values into F, unless the
// best point seen (GBEST, SBEST) is better.
void Luebri::vertex_trial(double sbest, double gbest, double& acc_g, double& acc_s) {
  gamma = std::max(0.0, std::min(gamma, 1.0));
  ORVK_PPSCLR.EVALKIND = kEvalPoint;
  const double sv = search_trial(gamma);
  ORVK_PPSCLR.EVALKIND = kEvalParameter;
  if (kprint >= kPrintDetail) gamma_line(iunit, gamma, sv);
  // The best point seen stands unless the vertex is at least as good (a
  // vertex where the model failed is not).
  if (!(sv <= sbest)) {
    acc_g = gbest;
    acc_s = sbest;
  } else {
    acc_g = gamma;
    acc_s = sv;
    for (IWORD q = 0; q < ncmax * ndat; ++q) f[q] = ftry[q];
    keep_best();
  }
}

// Step-factor search along -DELP in a Deming iteration; leaves the accepted
// factor in GAMMA and its sum of squares in SLIN.
void Luebri::line_search() {
  const IWORD u = iunit;
  if (iods == kIodsFromStpsiz || gamma <= kGammaFloor * stpsiz) gamma = stpsiz;
  auto show_p = [&](const double* v) {
    write_empty(u);
    write_rec(u, "     P");
    rows10(v, npar, 1);
  };
  if (kprint >= kPrintDetail) {
    write_rec(u, "0");
    show_p(p);
  }
  if (!lform9)
    call(zm, zm, p, ORVK_REG_REQ_VALUES, ftry, fz, fp_free(true));
  else
    for (IWORD q = 0; q < ncmax * ndat; ++q) ftry[q] = f[q];
  // The last three step factors tried and their sums of squares, 1..3.
  double gw[3] = {0, 0, 0}, sw[3] = {0, 0, 0};
  const Vec1<double> g{gw, 3}, s{sw, 3};
  s(1) = DQFORM(ncmax, ncons, ndat, ftry, w);
  const double sbase = s(1);
  double sbest = s(1), gbest = 0;
  bend_setup(sbase);
  best_bent_ = false;
  if (kprint >= kPrintDetail) gamma_line(u, 0, s(1));
  int k = 2, halvings = 0;
  bool halved = false;
  double acc_g = 0, acc_s = 0;
  bool interpolate = false;
  for (;;) {
    g(k) = gamma;
    if (kprint >= kPrintDetail) {
      search_point(gamma);
      show_p(grad);
    }
    const double sk = search_trial(gamma);
    s(k) = sk;
    if (sk < sbest) {
      sbest = sk;
      gbest = gamma;
      for (IWORD q = 0; q < ncmax * ndat; ++q) f[q] = ftry[q];
      keep_best();
    }
    if (kprint >= kPrintDetail) gamma_line(u, gamma, sk);
    if (sk < s(k - 1)) {
      if (halved) {
        interpolate = true;
        break;
      }
      if (k == 3) {
        g(1) = g(2);
        s(1) = s(2);
        g(2) = g(3);
        s(2) = s(3);
      }
      if (gamma < 1) {
        gamma *= 2;
        if (gamma >= kGammaFull) gamma = 1.0;
        k = 3;
        continue;
      }
      acc_g = gamma;
      acc_s = s(2);
      break;
    }
    if (k == 3) {
      interpolate = true;
      break;
    }
    if (++halvings <= kMaxHalvings) {
      g(3) = gamma;
      s(3) = sk;
      halved = true;
      gamma /= 2;
      k = 2;
      continue;
    }
    acc_g = gbest;
    acc_s = sbest;
    break;
  }
  // A corrected best point lies off the straight search line, and the
  // parabola through its objective and those of straight points describes
  // neither: the search ends at it.  (The vertex, tried below the corrected
  // point's factor on the straight line, cost an evaluation in every
  // iteration along a curved valley and lost to the corrected point in
  // each iteration of Rat43 with one exact point.)
  if (interpolate && best_bent_) {
    acc_g = gbest;
    acc_s = sbest;
    interpolate = false;
  }
  if (interpolate) {
    gamma = parabola_vertex(g, s, gamma);
    vertex_trial(sbest, gbest, acc_g, acc_s);
  }
  gamma = acc_g;
  slin = acc_s;
  // A corrected point is reached by the step GAMMA DELP of the update.
  if (best_bent_ && gamma > 0) {
    const double* best = zpert + 2 * npar;
    for (IWORD l = 0; l < npar; ++l) delp[l] = (p[l] - best[l]) / gamma;
  }
  // A search that found no point below the base makes no progress.
  stalled = !(slin < sbase);
  if (kprint >= kPrintIterations)
    write_rec(u, Rec()
                     .A("0")
                     .A("  GAMMA FOR MINIMUM =")
                     .D(gamma, 20, 10)
                     .A("  SUM OF SQUARES = ")
                     .G(slin, 20, 10));
}

// One iteration: derivatives, weights, normal matrix and gradient of the
// linear model, the bounded step, the line search of a Deming iteration,
// the parameter update and the measurement adjustments.
void Luebri::iteration(bool deming) {
  derivatives(false, deming);
  if (kprint >= kPrintMatrices || (kprint == kPrintDetail && iterno == 1)) derivative_dump(false);
  weights();
  normal_matrix();
  gradient();
  bounded_step();
  // A linear model that is not finite gives no step (its components are
  // not numbers or infinite): nothing is searched or moved, P stays where
  // the model was formed, with the objective of the linear model there, and
  // the run ends unconverged.
  if (nonfinite) {
    *ssq = obj_base;
    rms = 0;
    return;
  }
  // The iteration that confirms a verdict reached on forward quotients
  // searches only where its central quotients predict more to gain than
  // the tests accept: otherwise the verdict stands where it was reached,
  // and P stays (a search along a step that gains nothing would only spend
  // its trials finding that out).
  const bool confirmed = confirming_ && pred_rel <= std::max(tol, round_rel);
  confirming_ = false;
  if (confirmed) {
    gamma = 0;
    slin = obj_base;
    stalled = false;
  } else if (deming && iods != kIodsNoSearch) {
    line_search();
  }
  // The factor stays in [0, 1] so that P keeps within its bounds.
  const double c = std::max(0.0, std::min(gamma, 1.0));
  update_parameters(c);
  adjustments(c);
  iteration_lines();
}

// Weight blocks W(.,.,i) = (FZ diag(R^2) FZ')^-1 of every point.
void Luebri::weights() {
  double vexact = -1;  // found when first needed
  for (IWORD i = 1; i <= ndat; ++i) {
    const IWORD nc = NCONS(i), nm = NMEAS(i);
    for (IWORD k = 1; k <= nc; ++k)
      for (IWORD m = 1; m <= nc; ++m) {
        double sum = 0;
        for (IWORD j = 1; j <= nm; ++j) sum += FZ(k, j, i) * R(j, i) * R(j, i) * FZ(m, j, i);
        W(k, m, i) = sum;
      }
    // A zero variance of a constraint (an exact measurement) would give an
    // infinite weight: it is weighted as in the default engine.
    for (IWORD k = 1; k <= nc; ++k)
      if (W(k, k, i) == 0) {
        if (vexact < 0) vexact = exact_variance(ndat, nmmax, nmeas, ncmax, ncons, fz, r);
        W(k, k, i) = vexact;
      }
  }
  if (ncmax == 1) {
    for (IWORD i = 1; i <= ndat; ++i)
      if (NCONS(i) == 1) W(1, 1, i) = 1.0 / W(1, 1, i);
    return;
  }
  for (IWORD i = 1; i <= ndat; ++i) {
    const IWORD nc = NCONS(i);
    if (nc < 1) continue;  // no block; LPACK is not read when NCMAX < 2
    double* wp = wpack + (i - 1) * lpack;
    const Packed1<double> WP{wp};
    for (IWORD m = 1; m <= nc; ++m)
      for (IWORD k = 1; k <= m; ++k) WP(k, m) = W(k, m, i);
    IWORD irank = 0;
    DPKINV(wp, nc, kBlockInvTol, irank);
    if (irank != 0)
      write_rec(iunit, Rec()
                           .X(1)
                           .A("***TROUBLE-DATA POINT ")
                           .I(i, 4)
                           .A(" CONSTRAINT JACOBIAN")
                           .A(" HAS RANK ")
                           .I(irank, 2));
    for (IWORD m = 1; m <= nc; ++m)
      for (IWORD k = 1; k <= m; ++k) W(k, m, i) = W(m, k, i) = WP(k, m);
  }
}

// FPW = FP' W per point and the normal matrix H = sum FPW FP (upper triangle).
void Luebri::normal_matrix() {
  const IWORD u = iunit;
  for (IWORD i = 1; i <= ndat; ++i) {
    const IWORD nc = NCONS(i);
    for (IWORD l = 1; l <= npar; ++l)
      for (IWORD k = 1; k <= nc; ++k) {
        double sum = 0;
        for (IWORD m = 1; m <= nc; ++m) sum += FP(m, l, i) * W(m, k, i);
        FPW(l, k, i) = sum;
      }
  }
  if (kprint >= kPrintMatrices) write_rec(u, "0  MATRIX INVERSION FOR THIS ITERATION");
  // Hot loop of the iteration (NPAR^2 NDAT NCMAX products): kept whole.
  for (IWORD m = 1; m <= npar; ++m)
    for (IWORD l = 1; l <= m; ++l) {
      double sum = 0;
      for (IWORD i = 1; i <= ndat; ++i)
        for (IWORD k = 1; k <= NCONS(i); ++k) sum += FPW(l, k, i) * FP(k, m, i);
      H(l, m) = sum;
    }
  if (kprint >= kPrintMatrices) {
    // The upper triangle by rows, ten values to a line.
    IWORD i = 1, j = 0;
    value_lines(u, npar * (npar + 1) / 2, 10, 2, [&](Rec& r, IWORD) {
      if (++j > npar) j = ++i;
      r.G(H(i, j), 13, 5);
    });
  }
}

// Linearised residuals ELIN = F + FZ DZ and the gradient GRAD = FPW ELIN;
// notes a linear model that is not finite.
void Luebri::gradient() {
  for (IWORD i = 1; i <= ndat; ++i)
    for (IWORD k = 1; k <= NCONS(i); ++k) {
      double e = F(k, i);
      if (!lform9)
        for (IWORD j = 1; j <= NMEAS(i); ++j) e += FZ(k, j, i) * DZ(j, i);
      ELIN(k, i) = e;
    }
  for (IWORD l = 1; l <= npar; ++l) {
    double sum = 0;
    for (IWORD i = 1; i <= ndat; ++i)
      for (IWORD k = 1; k <= NCONS(i); ++k) sum += FPW(l, k, i) * ELIN(k, i);
    GRAD(l) = sum;
  }
  nonfinite = false;
  for (IWORD l = 1; l <= npar; ++l)
    if (!std::isfinite(GRAD(l)) || !std::isfinite(H(l, l))) nonfinite = true;
  if (kprint >= kPrintMatrices) {
    write_rec(iunit, "     GRADIENT");
    rows10(grad, npar, 1);
  }
}

// The step DELP (P moves by -DELP) within the bounds through ORVK_QUADPR,
// damped by MU, ridged where the normal matrix is singular to rounding; sets
// the verdicts the convergence tests need (SINGULAR, PRED_REL, OBJ_BASE,
// ROUND_REL).
void Luebri::bounded_step() {
  for (IWORD l = 0; l < npar; ++l) {
    // The box holds the zero step, so that crossed bounds (P placed on
    // PUPP) hold P as a fixed parameter.
    stplo[l] = std::min(0.0, p[l] - pupp[l]);
    stpup[l] = std::max(0.0, p[l] - plow[l]);
    delp[l] = 0;
  }
  // Damping after a search that found no lower point: MU times the diagonal
  // is added for the solve, and FPW (free from here to the next weighting)
  // keeps the undamped diagonal meanwhile.
  bool gauss_newton = false;  // the undamped step already solved
  rows_scratch();
  rows_undamped_ = false;
  const double mstep = mu > 0 ? mu : trust_damping(gauss_newton);
  const bool damped = mstep > 0 && ndat >= 1 && ncmax >= 1;
  const Vec1<double> hdiag(fpw), dscale(damping_words());
  if (damped) {
    damping_scale();
    for (IWORD l = 1; l <= npar; ++l) {
      hdiag(l) = H(l, l);
      if (rows_room_) rows_d_[l - 1] = dscale(l);
      H(l, l) += mstep * dscale(l);
    }
  }
  if (damped || !gauss_newton)
    ORVK_QUADPR(&npar, hmat, &npar, grad, stplo, stpup, delp, &fobj, iperm, &nfree, qpwork);
  note_step(fobj);
  // Decrease of the objective predicted by the full undamped step, relative
  // to the objective of the linear model at the current point (a first-order
  // measure: small only where the gradient is small, whatever the damping).
  // A damped step is solved again without the damping for it (into FPW, free
  // again).  Where some point is heavy, both come from the rows.
  double fund = fobj;
  if (damped) {
    for (IWORD l = 1; l <= npar; ++l) H(l, l) = hdiag(l);
    if (!gauss_newton) rows_solve(mstep, rows_d_, delp, fobj);
    ORVK_QUADPR(&npar, hmat, &npar, grad, stplo, stpup, fpw, &fund, iperm, &nfree, qpwork);
    note_step(fund);
  } else if (!gauss_newton) {
    rows_solve(0, nullptr, delp, fobj);
    fund = fobj;
  }
  bool rows = rows_undamped_;
  if (damped) {
    // The undamped solution waits in QPWORK(NPAR + 1..2 NPAR) while the
    // rows' solve takes FPW as scratch.
    for (IWORD l = 0; l < npar; ++l) qpwork[npar + l] = fpw[l];
    rows = rows_solve(0, nullptr, qpwork + npar, fund);
    for (IWORD l = 0; l < npar; ++l) fpw[l] = qpwork[npar + l];
  }
  // Some combination of the parameters without effect at this point, by the
  // factor of the undamped matrix (the convergence tests need this verdict).
  singular = dependent(npar, hmat, iperm, nfree, qpwork, p, plow, pupp, ndrv != 0, ssnd);
  resolved_ = singular && (pivots_resolved() || rows);
  // The undamped solution waits in QPWORK(1..NPAR) (FPW may take the
  // capped matrix next).
  if (damped)
    for (IWORD l = 0; l < npar; ++l) qpwork[l] = fpw[l];
  // A point weighted far above the others (an exact measurement, or a
  // standard deviation of 1e-6 against 1) fills H alone, and the others'
  // share falls below the dependence level although the factor resolves
  // it.  Judged on H, every step would hold a member of the apparent set
  // and stand on a ridge of the heavy point's diagonal (Rat43 with one
  // exact point and differences: steps of 5e-4 relative for 500
  // iterations; Misra1a, Lanczos, Thurber, MGH10 the same or slower).
  // Where the capped weights show no dependence the step is the regular
  // one, from the first iteration on (capped_: the statistics then judge
  // the apparent dependence by the same weights).  Without a capped weight
  // capped_regular() says nothing and H's verdict stands.
  capped_ = singular && resolved_ && capped_regular();
  if (capped_) singular = false;
  // A normal matrix singular to rounding (parameters that the data do not
  // determine separately, as a and b in y = a b exp(-c x)) lets the step
  // run along its null space to the bounds (to -/+RMISVAL by default): the
  // step is solved again with kRidge of the diagonal added, which keeps that
  // component at the rounding of the gradient over kRidge.  Difference
  // quotients make the columns dependent only to their own relative error
  // e (about the root of the pivot level over kDepSteps), which leaves the
  // gradient a component of e along the combination and the matrix a
  // curvature of e^2 there: a ridge at the rounding would send the step off
  // along it by 1/e (a line through points of one abscissa went to 1e3 from
  // a start at 0), a ridge of the root of e keeps that component, which is
  // noise of the differences, at most the root of e of the others.
  const double ridge =
      ndrv != 0
          ? std::max(kRidge, std::sqrt(std::sqrt(dependent_level(true, ssnd) / kDepSteps)))
          : kRidge;
  if (singular && ndat >= 1 && ncmax >= 1) {
    if (damped) damping_scale();
    hold_dependent();
    for (IWORD l = 1; l <= npar; ++l) {
      hdiag(l) = H(l, l);
      H(l, l) += (damped ? mstep * dscale(l) : 0.0) + ridge * H(l, l);
    }
    ORVK_QUADPR(&npar, hmat, &npar, grad, stplo, stpup, delp, &fobj, iperm, &nfree, qpwork);
    note_step(fobj);
    for (IWORD l = 1; l <= npar; ++l) H(l, l) = hdiag(l);
    if (!damped) fund = fobj;
    // The held columns get their step box back: the statistics and the
    // probe of a flat combination count them among the parameters held
    // inside their bounds.
    for (IWORD l = 0; l < npar; ++l) {
      stplo[l] = std::min(0.0, p[l] - pupp[l]);
      stpup[l] = std::max(0.0, p[l] - plow[l]);
    }
  }
  // The first NPAR words of QPWORK, scratch of the bounded step, keep the
  // solution of the undamped one for the statistics (which parameters it
  // held at a bound, which for lack of curvature).
  if (!damped || singular)
    for (IWORD l = 0; l < npar; ++l) qpwork[l] = delp[l];
  obj_base = DQFORM(ncmax, ncons, ndat, elin, w);
  pred_rel = obj_base > 0 ? -2 * fund / obj_base : 0.0;
  // The decrease that no evaluation can confirm, relative to the same
  // objective: its rounding level.
  round_rel = obj_base > 0
                  ? objective_rounding(ndat, nmmax, nmeas, ncmax, ncons, elin, fz, zm, w, r) /
                        obj_base
                  : 0.0;
}

// Root mean square of the relative steps of STEP against P, as the update
// measures them.
double Luebri::relative_rms(const double* step) const {
  double sum = 0;
  for (IWORD l = 0; l < npar; ++l) {
    const double xt = p[l] == 0 ? std::fabs(step[l]) : std::fabs(p[l]);
    const double floor = cpack[l] != 0 ? kStepFloor * std::fabs(cpack[l]) : kStepFloor;
    const double den = std::max(xt, floor);
    const double q = den > 0 ? step[l] / den : 0.0;
    sum += q * q;
  }
  return npar > 0 ? std::sqrt(sum / static_cast<double>(npar)) : 0.0;
}

// The damping of this iteration's step where the run has not damped it
// (MU 0): 0 (the Gauss-Newton step) unless some point's
// weight is capped and the Gauss-Newton step's relative steps have a root
// mean square above kTrustRelative; then the factor of the capped diagonal
// (damping_scale) that brings them to about that length.  A point weighted
// as exact fills the normal matrix and the gradient alone while its miss
// is large: the step meets its linearised constraint however far the
// linear model must be carried, and where the point's derivatives are
// small (a saturated model: Rat43 from its first start, the point's
// value 0.01 of the measured one) that asks relative steps of 100 to
// 10,000.  The search then takes a fraction of such a step wherever the
// point's miss shrinks, whatever becomes of the others, and the fit ends
// in the region where the model has saturated (Rat43 exact at point 1:
// ISTAT 1 there, the others' sum of squares 4.3 times the fit's), or
// reaches the fit by chance after steps of relative length 3000.  The
// damped step of bounded length turns towards the others' descent, as the
// default engine's target length does, and the iterations after it, whose
// Gauss-Newton steps are short, are left as they are.  Runs without a
// capped weight take the Gauss-Newton step as before.  SOLVED is set where
// the Gauss-Newton step is short and returned as solved (DELP, FOBJ,
// IPERM, NFREE and QPWORK hold it); otherwise FPW, HMAT's diagonal, DELP
// and the solver's words serve as scratch; H is restored.
double Luebri::trust_damping(bool& solved) {
  solved = false;
  if (ndat < 1 || ncmax < 1) return 0;
  const Vec1<double> dscale(damping_words());
  ORVK_QUADPR(&npar, hmat, &npar, grad, stplo, stpup, delp, &fobj, iperm, &nfree, qpwork);
  rows_solve(0, nullptr, delp, fobj);
  solved = !(relative_rms(delp) > luebri_tol::kTrustRelative);
  if (solved) return 0;
  damping_scale();
  // The undamped diagonal and the damping's scale, kept where the rows'
  // solve (which takes FPW) leaves them: in the rows' scratch, else in FPW.
  const Vec1<double> hdiag(rows_room_ ? rows_h_ : fpw), dsc(rows_room_ ? rows_d_ : damping_words());
  bool capped = false;
  for (IWORD l = 1; l <= npar; ++l) {
    dsc(l) = dscale(l);
    hdiag(l) = H(l, l);
    if (dscale(l) < H(l, l)) capped = true;
  }
  if (!capped) return 0;
  // Relative length of the step damped by M.
  auto length = [&](double m) {
    for (IWORD l = 1; l <= npar; ++l) H(l, l) = hdiag(l) + m * dsc(l);
    ORVK_QUADPR(&npar, hmat, &npar, grad, stplo, stpup, delp, &fobj, iperm, &nfree, qpwork);
    for (IWORD l = 1; l <= npar; ++l) H(l, l) = hdiag(l);
    rows_solve(m, rows_d_, delp, fobj);
    return relative_rms(delp);
  };
  // Bisection in the logarithm of the damping, to a factor kTrustBracket.
  double lo = luebri_tol::kTrustMuMin, hi = kMuMax;
  if (!(length(hi) < luebri_tol::kTrustRelative)) return hi;
  while (hi > luebri_tol::kTrustBracket * lo) {
    const double m = std::sqrt(lo * hi);
    if (length(m) > luebri_tol::kTrustRelative)
      lo = m;
    else
      hi = m;
  }
  return hi;
}

// Scratch of the rows' solve (rows_solve): the packed factor and three
// vectors of capped_step, with the undamped diagonal and the damping's
// scale kept beside them, carved from FTRY (free from the differences to
// the search), WPACK (unused with one constraint a point; LPACK is not
// read then, so only the one word a point that any LPACK >= 1 gives is
// taken) and the words of CPACK after the start values (free until the
// statistics).  False where they do not fit.
bool Luebri::rows_scratch() {
  struct Region {
    double* at;
    IWORD left;
  };
  Region reg[3] = {{ftry, ncmax * ndat},
                   {wpack, ncmax == 1 && lpack >= 1 ? ndat : 0},
                   {cpack + npar, npar * (npar + 1) / 2 - npar}};
  auto take = [&](IWORD n) -> double* {
    for (Region& r : reg)
      if (r.left >= n) {
        double* at = r.at;
        r.at += n;
        r.left -= n;
        return at;
      }
    return nullptr;
  };
  rows_c_ = take(npar * (npar + 1) / 2);
  rows_s_ = take(npar);
  rows_u_ = take(npar);
  rows_d_ = take(npar);
  rows_h_ = take(npar);
  rows_room_ = npar >= 1 && rows_c_ && rows_s_ && rows_u_ && rows_d_ && rows_h_;
  return rows_room_;
}

// Where some point weighs far above the others (an exact measurement, or
// one of a standard deviation far below the rest), the normal matrix and
// the gradient summed over the points hold that point's terms at its
// weight, and their rounding there swamps the others' part: with a weight
// of 1e16 against 1 nothing of the others is left, and the steps solved
// from them follow the heavy point alone (Misra1a with R 1e-8 at one point
// ended unconverged from every start and at every point).  D := the step
// (DELP's sign) of the linear model damped by DAMP DSC, solved from the
// rows by capped_step, each heavy row rotated into the factor of the
// capped normal matrix, with its model value in Q, where some point is
// heavy, the capped matrix shows no dependent column and the step lies
// within its box; true then.  Otherwise (false) D and Q stand.  FPW serves
// as scratch.
bool Luebri::rows_solve(double damp, const double* dsc, double* d, double& q) {
  if (!rows_room_ || ndat < 1 || ncmax < 1) return false;
  const double* x = nullptr;
  double qr = 0;
  if (!capped_step(*this, false, p, dependent_level(ndrv != 0, ssnd), damp, dsc, rows_c_,
                   rows_s_, rows_u_, x, qr))
    return false;
  for (IWORD l = 1; l <= npar; ++l)
    if (!(STPLO(l) <= -x[l - 1] && -x[l - 1] <= STPUP(l))) return false;
  for (IWORD l = 0; l < npar; ++l) d[l] = -x[l];
  q = qr;
  if (damp == 0) rows_undamped_ = true;
  return true;
}

// Where the damping's scale is kept: FPW(NPAR + 1..2 NPAR), or, where FPW
// has only NPAR words (one point of one constraint), FPW(1..NPAR) itself,
// which then holds H's diagonal as the undamped copy beside it would.
double* Luebri::damping_words() const { return ncmax * ndat >= 2 ? fpw + npar : fpw; }

// FPW(NPAR + 1..2 NPAR) := the diagonal that scales the damping: that of the
// normal matrix with each point's weight held to at most kWeightCap times
// the median one (capped_normal), H's own where no weight is held or FPW
// has no room.  A point weighted as exact, or nearly, fills H's diagonal
// alone: damping in proportion to it would freeze every parameter that
// point sees, against the others' curvature, and the steps that follow a
// short search would move the fit by a fraction of what the others ask
// (on Rat43 with one exact point, iterations of relative steps of 1e-5
// between searches cut to a few hundredths).  The capped diagonal damps
// by the curvature of the data as a whole, whatever the units.
void Luebri::damping_scale() {
  const Vec1<double> d(damping_words());
  bool blind = false;
  const bool room = ncmax * ndat >= 2 && capped_normal(*this, false, blind);
  if (!room) {
    for (IWORD l = 1; l <= npar; ++l) d(l) = H(l, l);
    return;
  }
  // The capped matrix's diagonal, (l - 1)(NPAR + 1) in FPW, moved down to
  // NPAR + l - 1 (never over a diagonal still to be moved).
  for (IWORD l = 1; l <= npar; ++l) {
    const double c = fpw[(l - 1) * (npar + 1)];
    d(l) = c > 0 && c < H(l, l) ? c : H(l, l);
  }
}

// Every pivot of the undamped factor that dependent() reads (the free
// block's, and the reduced curvature of a column held inside its bounds)
// stands above the rounding of the elimination, kResolvedPivot of its
// diagonal: the factor resolves what the dependence level calls singular.
bool Luebri::pivots_resolved() const {
  for (IWORD q = 1; q <= npar; ++q) {
    const IWORD k = IPERM(q);
    if (k < 1 || k > npar) continue;
    const double hkk = H(k, k);
    if (!(hkk > 0) || (q > nfree && !(PLOW(k) < P(k) && P(k) < PUPP(k)))) continue;
    if (!(QPWORK(2 * npar + q) > luebri_tol::kResolvedPivot * hkk)) return false;
  }
  return true;
}

// The undamped normal matrix is singular to rounding, but only through a
// point whose weight swamps the others': with each point's weight held to
// kWeightCap times the median one (capped_normal, into FPW) the candidates
// (the free columns and those held inside their bounds, as dependent()
// takes them) show no dependent column at the level of dependent(): true.
// The others' share of H then sits near the rounding of the heavy point's,
// yet where the factor resolves it (pivots_resolved) it is the data's.
// False (nothing known) where FPW lacks the room for the capped matrix and
// its scratch, or the cap leaves a diagonal below H's rounding.  IPERM
// beyond NFREE may be reordered.
bool Luebri::capped_regular() {
  const IWORD tri = npar * (npar + 1) / 2;
  if (ndat < 1 || ncmax < 1 || ncmax * ndat * npar < npar * npar + tri + npar) return false;
  bool blind = false;
  if (!capped_normal(*this, false, blind) || blind) return false;
  // Where no weight was held the capped matrix is H itself.
  bool held = false;
  for (IWORD l = 1; l <= npar; ++l)
    if (fpw[(l - 1) * (npar + 1)] < H(l, l)) held = true;
  if (!held) return false;
  IWORD n = nfree;
  for (IWORD q = nfree + 1; q <= npar; ++q) {
    const IWORD k = IPERM(q);
    if (k < 1 || k > npar) continue;
    if (H(k, k) > 0 && std::isfinite(H(k, k)) && PLOW(k) < P(k) && P(k) < PUPP(k))
      std::swap(IPERM(q), IPERM(++n));
  }
  double* c = fpw + npar * npar;
  return dependent_column(npar, fpw, iperm, n, dependent_level(ndrv != 0, ssnd), c, c + tri) == 0;
}

// Before the step of a normal matrix singular to rounding: one member of
// every dependent set of free columns gets its step held at 0 (STPLO =
// STPUP = 0), so that the step solves the normal equations of the
// determined columns alone.  Without the hold the ridge leaves the step a
// component along the combination without effect that is the rounding of
// the gradient over the ridge, as large as the step itself near a minimum;
// on a valley of minima along a curve (a product of two parameters, a rate
// seen at one abscissa) the valley bends away from that combination, every
// such component leaves it at second order, and the run wanders along it
// without ever meeting its tests.  Moving both factors of a product at once
// also adds their cross term, which the linear model does not see.
// A set shows as a pivot D(q) of the undamped factor L D L' (QPWORK(2 NPAR
// + q), IPERM order, L by position in the strict lower triangle of HMAT) at
// the level of dependent(); its members are the columns that its null
// vector, L' x = e_q, involves (x into DELP, free until the step is solved
// again).  The member held is the one of least effect per relative change,
// |P(j)| sqrt(H(j,j)): the others, which need the smallest relative moves
// to make up for it, stay free, so that the linear model serves as far as
// it can (of y = b1 (1 - exp(-b2 x)) at one abscissa b2 is held: b1 moves
// linearly, whereas b2 alone would have to saturate where b1 is small).
void Luebri::hold_dependent() {
  const double level = dependent_level(ndrv != 0, ssnd);
  auto scaled = [&](IWORD pos) { return std::sqrt(H(IPERM(pos), IPERM(pos))); };
  // A column that the undamped step held inside its box for lack of
  // curvature stays held: the ridge would free it.
  for (IWORD q = nfree + 1; q <= npar; ++q) {
    const IWORD k = IPERM(q);
    if (k < 1 || k > npar) continue;
    if (H(k, k) > 0 && STPLO(k) < 0 && 0 < STPUP(k) && !(QPWORK(2 * npar + q) > level * H(k, k)))
      STPLO(k) = STPUP(k) = 0;
  }
  for (IWORD q = 1; q <= nfree; ++q) {
    const IWORD k = IPERM(q);
    if (k < 1 || k > npar) continue;
    if (!(H(k, k) > 0) || QPWORK(2 * npar + q) > level * H(k, k)) continue;
    DELP(q) = 1;
    for (IWORD i = q - 1; i >= 1; --i) {
      double v = 0;
      for (IWORD t = i + 1; t <= q; ++t) v -= H(t, i) * DELP(t);
      DELP(i) = v;
    }
    double big = 0;
    for (IWORD i = 1; i <= q; ++i)
      if (std::isfinite(DELP(i) * scaled(i))) big = std::max(big, std::fabs(DELP(i)) * scaled(i));
    IWORD hold = q;
    bool broken = false;
    for (IWORD i = 1; i <= q; ++i) {
      const IWORD j = IPERM(i);
      if (!(std::fabs(DELP(i)) * scaled(i) >= kMember * big)) continue;
      if (STPLO(j) == 0 && STPUP(j) == 0 && i != q) broken = true;  // held for an earlier set
      if (std::fabs(P(j)) * scaled(i) < std::fabs(P(IPERM(hold))) * scaled(hold)) hold = i;
    }
    if (!broken) STPLO(IPERM(hold)) = STPUP(IPERM(hold)) = 0;
  }
}

// P := P - C DELP within the bounds; RMS of the relative steps.
void Luebri::update_parameters(double c) {
  // The relative steps are taken against |P|, floored at 1e-4 of the
  // parameter's start (CPACK keeps the start values meanwhile), so that the
  // units of a parameter do not decide them; 1e-4 itself for a parameter
  // started at 0, whose units nothing tells.
  rms = relative_rms(delp);
  // The step is bounded by P - PUPP and P - PLOW, but the difference
  // rounds when P is large against its bound: keep P on the bound then.
  for (IWORD l = 0; l < npar; ++l) p[l] = std::min(std::max(plow[l], p[l] - c * delp[l]), pupp[l]);
}

// Measurement adjustments DELZ of the step C DELP and the objective SSQ.
void Luebri::adjustments(double c) {
  if (lform9 && iods != kIodsNoSearch) {
    *ssq = slin;
    return;
  }
  if (ndat < 1) {
    *ssq = 0;
    return;
  }
  double s = 0;
  for (IWORD i = 1; i <= ndat; ++i) {
    const IWORD nc = NCONS(i);
    for (IWORD k = 1; k <= nc; ++k) {
      double t1 = 0;
      for (IWORD l = 1; l <= npar; ++l) t1 += FP(k, l, i) * DELP(l);
      ELIN(k, i) -= c * t1;
    }
    if (!lform9)
      for (IWORD j = 1; j <= NMEAS(i); ++j) {
        double t2 = 0;
        for (IWORD k = 1; k <= nc; ++k) {
          double t3 = 0;
          for (IWORD m = 1; m <= nc; ++m) t3 += W(k, m, i) * ELIN(m, i);
          t2 += FZ(k, j, i) * t3;
        }
        ZP(j, i) = t2;
        DZ(j, i) = t2 * R(j, i) * R(j, i);
      }
    for (IWORD j = 1; j <= NMEAS(i); ++j)
      if (DZ(j, i) != 0) {  // an exact, unadjusted measurement adds nothing
        // In the nine-argument form DZ is the residual itself, nonzero for
        // an exact measurement too: that counts with the weight that its
        // constraint got (not divided by its zero standard deviation).
        if (lform9 && R(j, i) == 0 && nc >= 1) {
          s += DZ(j, i) * DZ(j, i) * W(nc, nc, i);
          continue;
        }
        const double q = DZ(j, i) / R(j, i);
        s += q * q;
      }
  }
  *ssq = s;
}

// The end-of-iteration lines: DELZ, DELP, the step's RMS, the objective and
// the estimates (also on the host terminal).
void Luebri::iteration_lines() {
  const IWORD u = iunit;
  if (kprint >= kPrintDetail && !lform9) {
    write_empty(u);
    write_rec(u, Rec().X(5).A("DELZ"));
    for (IWORD j = 1; j <= nmmax; ++j) {
      write_rec(u, Rec().A("     MEASURED VARIABLE ").I(j, 3));
      rows10(delz + (j - 1), ndat, nmmax);
    }
  }
  if (kprint >= kPrintDetail) {
    write_empty(u);
    write_rec(u, Rec().X(5).A("DELP"));
    rows10(delp, npar, 1);
  }
  if (kprint < kPrintIterations) return;
  Rec l1, l2, l3, l4;
  l1.A(" ROOT MEAN SQUARE OF RELATIVE DELP ADJUSTMENTS IS").G(rms, 16, 8);
  l2.A(" WEIGHTED SUM OF SQUARES OF DATA ADJUSTMENTS IS ").G(*ssq, 16, 8);
  l3.A("0").A("  ESTIMATES FOR PARAMETERS ARE");
  write_empty(u);
  write_rec(u, l1);
  write_rec(u, l2);
  write_rec(u, l3);
  value_lines(u, npar, 8, 1, [&](Rec& r, IWORD l) { r.G(p[l], 16, 8); });
  if (kprint >= kPrintDetail) {
    Rec a[2];
    a[1] = l1;
    terminal(a, 2);
    terminal(&l2, 1);
    l4.X(1);
    for (IWORD l = 0; l < std::min<IWORD>(npar, 8); ++l) l4.G(p[l], 16, 8);
    Rec b[2] = {l3, l4};
    terminal(b, 2);
  }
}

// The estimates of a general-form run at the returned parameters: the
// measurements projected onto the constraints at P, DELZ = ZM - Z, and SSQ
// the weighted sum of squares of those adjustments.  The iterations leave
// the adjustments of their linear model (formed before the last step, at
// estimates of the step before); those satisfy the constraints at P only
// to second order in the step, which a step held by a bound does not make
// small.  ELIN and FTRY take the linearised residuals and multipliers.
void Luebri::project_estimates() {
  // A run without iterations has no fit to project onto.
  if (lform9 || ndat < 1 || nonfinite || iterno < 1) return;
  for (IWORD i = 1; i <= ndat; ++i)
    for (IWORD j = 1; j <= NMEAS(i); ++j) Z(j, i) = ZM(j, i) - DZ(j, i);
  // The projection holds P: its passes difference the parameters forward
  // even where the iterations confirm a verdict on central quotients.
  const bool central_p = central_p_;
  central_p_ = false;
  for (IWORD pass = 1; pass <= kProjectPasses; ++pass) {
    derivatives(false, false);
    const auto finite = [](const double* a, IWORD n) {
      for (IWORD q = 0; q < n; ++q)
        if (!std::isfinite(a[q])) return false;
      return true;
    };
    if (!finite(f, ncmax * ndat) || !finite(fz, ncmax * nmmax * ndat)) break;
    weights();
    for (IWORD i = 0; i < ncmax * ndat; ++i) elin[i] = f[i];
    LBLINC(ndat, nmmax, nmeas, ncmax, ncons, elin, fz, zm, z);
    double reladj = 0;
    LBPRED(ndat, nmmax, nmeas, ncmax, ncons, w, elin, fz, zm, z, r, ftry, HUGE_VAL, z,
           reladj, zpert);
    if (!(reladj > kProjectTol)) break;
  }
  central_p_ = central_p;
  double s = 0;
  for (IWORD i = 1; i <= ndat; ++i)
    for (IWORD j = 1; j <= NMEAS(i); ++j) {
      DZ(j, i) = ZM(j, i) - Z(j, i);
      // An exact measurement (R = 0) is not adjusted and adds nothing.
      if (DZ(j, i) != 0) s += (DZ(j, i) / R(j, i)) * (DZ(j, i) / R(j, i));
    }
  *ssq = s;
}

void Luebri::final_phase() {
  project_estimates();
  // The statistics take the factor that the bounded step of the last
  // iteration left: a damped iteration solved its step again undamped, so
  // the factor is that of the normal matrix, with the free set of that step.
  bool callit = true;
  const double *first = z, *second = zm;
  if (lform9) {
    if (ndat >= 1) {
      for (IWORD i = 1; i <= ndat; ++i) {
        const IWORD nc = NCONS(i);
        if (nc < 1) continue;
        DZ(1, i) = -F(nc, i);
        Z(1, i) = ZM(1, i) + F(nc, i);
      }
      callit = false;
      fz_kept_ = true;
    }
  } else if (kd == kNoBrittLuecke) {
    first = zm;
    second = casewd != 0 ? zm : z;
  }
  if (callit) {
    ORVK_CLUEBR.STATUS = kStatusFinal;
    call(first, second, p, ORVK_REG_REQ_FINAL, f, fz, fp_free(true));
  }
  ORVK_CLUEBR.STATUS = 0;
  VLK_PPEXT();
  // A converged fit whose data do not determine every parameter keeps its
  // fitted values but says so: the warning code 2.
  find_undetermined();
  bool any = false;
  for (IWORD k = 1; k <= npar; ++k) any = any || GRAD(k) != 0;
  // A dependence that leaves once each point's weight is capped is a heavy
  // point's swamping of the others: where the last step was judged by the
  // capped weights (capped_) the convergence was shown on them, and nothing
  // is undetermined; otherwise it has not been shown.
  if (*istat == ORVK_REG_CONVERGED && any && illusory_dependence()) {
    if (capped_) {
      for (IWORD k = 1; k <= npar; ++k) GRAD(k) = 0;
      nkeep = nfree;
      any = false;
    } else {
      *istat = ORVK_REG_MAX_ITERATIONS;
    }
  }
  if (*istat == ORVK_REG_CONVERGED && any) *istat = ORVK_REG_UNDETERMINED;
  // The statistics run at every print level, so that CPACK and SIGMA are
  // always results: with no more data points than parameters SIGMA is the
  // host's RMISVAL and CPACK the unscaled inverse, as with ORVK_LUEBRN.
  if (iprint > kPrintFinal)
    final_report();
  else
    statistics(false);
  *iter = iterno;
  ORVK_PPSCLR.EVALKIND = kEvalNone;
}

// The run: entry state, the optional derivative check, the iterations
// (Deming up to KD, Britt-Luecke after) with the host's notifications and
// time limit, and the final phase.
void Luebri::run() {
  enter();
  if (kprint >= kCheckLevel && ndrv == 0 && !derivative_check()) return;
  VLK_PPENT();
  const IWORD one = 1;
  VLK_TIMINT(&one, &t0, &t);
  if (*iter < 1) return no_iterations();
  start_iterations();
  for (;;) {
    VLK_PPITER();
    const bool deming = kd == kNoBrittLuecke || iterno <= kd;
    *istat = ORVK_REG_CONVERGED;
    const double sold = *ssq;
    begin_iteration(deming);
    iteration(deming);
    if (judged_final(deming, sold) || out_of_time()) break;
    if (iterno == kd) gamma = 1.0;
    if (!next_iteration()) break;
  }
  final_phase();
}

// Entry state of the run; P is moved onto its bounds.
void Luebri::enter() {
  casewd = ORVK_PXRICASE.CASEWD;
  ORVK_CLUEBR.STATUS = 0;
  ORVK_PPSCLR.EVALKIND = kEvalNone;
  iunit = host::repunit();
  kd = (kdem >= 0 && kdem < *iter) ? kdem : kNoBrittLuecke;
  // KPRINT = IPRINT - 1, the smallest IWORD kept as it is (below every level).
  kprint = iprint == std::numeric_limits<IWORD>::min() ? iprint : iprint - 1;
  *ncall = 0;
  *sigma = 0;
  gamma = stpsiz;
  iterno = 0;
  // The bounded step keeps P within its bounds only from a start within
  // them, and the line search would refuse the step that moves an outside
  // start back in (it raises the sum of squares): start from the bounds.
  for (IWORD k = 0; k < npar; ++k) p[k] = std::min(std::max(plow[k], p[k]), pupp[k]);
  if (kprint >= kPrintDetail) echo();
}

// Differenced derivatives at Z = ZM beside the analytic ones, for the
// caller to check; false when the run has ended (no iterations allowed).
bool Luebri::derivative_check() {
  write_rec(iunit, "0NUMERICAL DERIVATIVES FOR CHECKING ANALYTICAL DERIVATIVES");
  for (IWORD i = 1; i <= ndat; ++i)
    for (IWORD j = 1; j <= NMEAS(i); ++j) Z(j, i) = ZM(j, i);
  if (*iter < 1) {
    no_iterations();
    return false;
  }
  ORVK_CLUEBR.STATUS = 1;
  iterno = 1;
  derivatives(true, true);
  derivative_dump(true);
  return true;
}

// An iteration limit below 1: the run ends unconverged at the start.
void Luebri::no_iterations() {
  *istat = ORVK_REG_MAX_ITERATIONS;
  iterno = *iter;
  if (kprint >= kPrintIterations) not_converged(*iter);
  final_phase();
}

// State of the first iteration: the start values kept, no damping, the size
// of the weighted measurements.
void Luebri::start_iterations() {
  iterno = 1;
  ORVK_CLUEBR.STATUS = 1;
  // CPACK, written only by the statistics, keeps the start values meanwhile.
  for (IWORD l = 0; l < npar; ++l) cpack[l] = p[l];
  mu = 0;
  capped_ = resolved_ = false;
  // A measurement weighted far above the rest (beyond kWeightCap times the
  // median weight, found in FTRY, free until the first derivatives) counts
  // as an exact one does, not at all: at its weight its own term would make
  // the size, and an objective of the others far above their rounding
  // would pass for an exact fit (Lanczos1 with R 1e-8 at its first point
  // ended converged with the others' sum of squares 5e-10, at 1.5e-25 at
  // the fit).
  IWORD nw = 0;
  for (IWORD i = 1; i <= ndat; ++i)
    for (IWORD j = 1; j <= NMEAS(i); ++j) {
      const double wt = 1 / (R(j, i) * R(j, i));
      if (std::isfinite(wt) && wt > 0 && nw < ncmax * ndat) ftry[nw++] = wt;
    }
  const double cap = nw > 0 ? median_cap(ftry, nw) : HUGE_VAL;
  size = 0;
  for (IWORD i = 1; i <= ndat; ++i)
    for (IWORD j = 1; j <= NMEAS(i); ++j) {
      const double q = ZM(j, i) / R(j, i);
      if (std::isfinite(q) && !(1 / (R(j, i) * R(j, i)) > cap)) size += q * q;
    }
}

// Iteration header; a Deming iteration starts from no adjustments.
void Luebri::begin_iteration(bool deming) {
  started_projected_ = projection_pending_;
  projection_pending_ = false;
  if (kprint >= kPrintIterations) header();
  if (deming) {
    if (kprint >= kPrintIterations && !lform9) {
      Rec d;
      d.A("0").X(6).A("THIS ITERATION BY DEMINGS METHOD");
      write_rec(iunit, d);
      if (kprint >= kPrintDetail) terminal(&d, 1);
    }
    for (IWORD i = 1; i <= ndat; ++i)
      for (IWORD j = 1; j <= NMEAS(i); ++j) DZ(j, i) = 0;
  }
  if (!(kd == 0 && iterno == 1))
    for (IWORD i = 1; i <= ndat; ++i)
      for (IWORD j = 1; j <= NMEAS(i); ++j) Z(j, i) = ZM(j, i) - DZ(j, i);
}

// Ends the run unconverged at this iteration; true.
bool Luebri::unconverged() {
  *istat = ORVK_REG_MAX_ITERATIONS;
  if (kprint >= kPrintIterations) not_converged(iterno);
  return true;
}

// The verdict on the iteration just done (SOLD the objective before it):
// true when the run ends, converged or not; otherwise the damping of the
// next iteration is set, and a converged Deming phase hands over to the
// Britt-Luecke iterations.
bool Luebri::judged_final(bool deming, double sold) {
  const double snew = *ssq;
  // Values or derivatives of the model that are not finite leave no fit
  // to judge, and the next iteration would start from them: the run ends
  // unconverged.
  if (nonfinite || !std::isfinite(snew)) {
    // At the start point: nothing at all was finite, nothing is determined.
    if (iterno == 1 && nonfinite) no_finite_start_ = true;
    return unconverged();
  }
  // Convergence needs the first-order conditions: an objective at the
  // rounding level of the data, a negligible undamped step, or a small
  // change of the objective where the undamped step predicts no more (also
  // after a damped step: at a minimum whose objective carries rounding
  // noise above TOL the searches stall there).  Difference quotients carry
  // a truncation error that the prediction cannot tell from a gradient: a
  // search that finds no lower point along a negligible step shows that
  // they resolve no descent from here.  A search that stalls elsewhere is
  // no convergence: the next iteration damps the step, and when no damping
  // helps the run ends unconverged.
  const bool searched = deming && iods != kIodsNoSearch;
  // In the general form SSQ is the objective that the linear model predicts
  // after the step, 0 wherever the linearised constraints can be met (the
  // first step on exact data ends there whatever the curvature left
  // undone): residuals at the rounding level are proved only by the
  // objective at the point where the model was formed.  In the
  // nine-argument form SSQ is an objective the model attained.
  const bool exact = exact_fit(snew, size) && (lform9 || exact_fit(obj_base, size));
  // A decrease that the undamped step predicts below the rounding level
  // of the objective no search can confirm, whatever TOL asks: converged.
  const bool tests = (mu == 0 && rms <= tol && pred_rel < kStillToGain) ||
                     (pred_rel <= tol && std::fabs((sold - snew) / snew) <= tol) ||
                     pred_rel <= round_rel || (ndrv != 0 && searched && stalled && rms <= tol);
  // A point where the model has saturated in a parameter, where the
  // parameters ran off to a limit of the model, or where some combination
  // of them has no effect, passes the tests but is no fit, and iterating
  // on cannot leave it: the run ends there.  HMAT keeps the undamped normal
  // matrix of the iteration in its upper triangle.
  // An objective at the rounding level proves nothing about parameters
  // that the data do not determine (fewer data than parameters, or a point
  // whose weight is so large that the rounding of its residual alone
  // exceeds the others' sum of squares): it is judged by the last test too.
  // Where every such combination leaves the objective of a Deming
  // iteration as it is (flat_dependence), the data do not determine it:
  // the fit has converged, and its statistics mark the parameters
  // concerned (ISTAT 2 at the end).
  if (!exact && tests &&
      (saturated(npar, p, hmat, size, cpack) || at_infinity(npar, p, cpack, hmat, size)))
    return unconverged();
  if ((exact || tests) && singular && !(deming && flat_dependence())) {
    // (The bounded step has already judged it by the capped weights.)
    return unconverged();
  }
  // Parameters that have run off by orders of magnitude beyond their start
  // along a growth that has lost its effect are following the model
  // towards a limit at infinity, which the tests above would refuse as a
  // fit when the run got there: it ends now instead of spending its
  // iterations on the way.
  if (!exact && !tests && at_infinity(npar, p, cpack, hmat, size)) return unconverged();
  const bool conv = exact || tests;
  if (!conv && searched && stalled) {
    mu = mu > 0 ? 10 * mu : kMuStart;
    if (mu > kMuMax) return unconverged();
  } else if (searched && gamma >= 1) {
    mu = mu / 10 < kMuDrop ? 0.0 : mu / 10;
  } else if (!conv && searched && gamma < kShortStep) {
    mu = mu > 0 ? std::min(kMuGrow * mu, kMuMax) : kMuStart;
  }
  // Forward quotients carry a truncation error of the order of the
  // difference step, which along the weak combinations of an ill-
  // conditioned fit turns the predicted step and decrease (Thurber with one
  // exact point stopped 7e-8 relative above its minimum at TOL 1e-10): a
  // final verdict on them is confirmed by one more iteration on central
  // quotients in the parameters, whose error is of the order of the step
  // squared, together with the confirmation from projected estimates
  // (below) where that is due.  The quotients in the measured values stay
  // forward: the parameters' columns carry the weak combinations.  The run
  // goes on with central quotients in the parameters.
  if (conv && !exact && ndrv == 1 && !central_p_ && (kd == kNoBrittLuecke || iterno > kd)) {
    central_p_ = true;
    confirming_ = deming && iods != kIodsNoSearch;
    // A verdict reached by the stall test was reached under the damping
    // that the forward quotients' failed searches piled up (Thurber with an
    // exact point at TOL 1e-13: MU 2e2); where the central quotients still
    // predict more than TOL that damping would shrink their step below TOL
    // again, the search along it would stall, and the stall test would pass
    // once more, 3e4 times TOL above the minimum.  The confirming
    // iteration's step is undamped: its damping, if any is needed, grows
    // afresh from the central quotients' own searches.
    if (confirming_) mu = 0;
    if (!deming && !started_projected_ && !lform9) {
      project_estimates();
      if (nonfinite) return unconverged();
      projection_pending_ = true;
    }
    return false;
  }
  // The linear model of a Britt-Luecke iteration is formed at estimates
  // that the previous iterations' linearised adjustments left, which lag
  // behind the parameters: its step and its predicted decrease may both be
  // negligible while the objective still has more than TOL to gain.  Such
  // a verdict is confirmed by one more iteration from the measurements
  // projected onto the constraints at P, whose linear model is that of the
  // objective itself.
  if (conv && !deming && !exact && !started_projected_ && !lform9) {
    project_estimates();
    if (nonfinite) return unconverged();
    projection_pending_ = true;
    return false;
  }
  if (conv && (kd == kNoBrittLuecke || iterno > kd)) return true;
  if (conv) kd = iterno;
  return false;
}

// At the end of an iteration whose undamped normal matrix (HMAT) shows a
// combination of the parameters without effect: true where the objective
// of the Deming iterations (the weighted constraint values at the
// measurements, as in the line search) is flat along every such
// combination from P (flat_dependence, to kUnconfirmed rounding levels).
// The candidates are those of the statistics (find_undetermined).  GRAD
// takes the trial points and FTRY their values; CPACK, whose start values
// wait in DELP meanwhile, and the last 2 NPAR words of QPWORK (read by the
// statistics only where the matrix is not singular) serve as scratch.
bool Luebri::flat_dependence() {
  if (ndat < 1 || ncmax < 1) return false;
  IWORD n = nfree;
  for (IWORD q = nfree + 1; q <= npar; ++q) {
    const IWORD k = IPERM(q);
    if (H(k, k) > 0 && std::isfinite(H(k, k)) && STPLO(k) < QPWORK(k) && QPWORK(k) < STPUP(k))
      std::swap(IPERM(q), IPERM(++n));
  }
  auto objective = [&](const double* pp) {
    ORVK_PPSCLR.EVALKIND = kEvalPoint;
    call(zm, zm, pp, ORVK_REG_REQ_VALUES, ftry, fz, fp_free(true));
    return DQFORM(ncmax, ncons, ndat, ftry, w);
  };
  const double base = objective(p);
  if (!(base > 0) || !std::isfinite(base)) return false;
  const double allowance =
      kUnconfirmed * objective_rounding(ndat, nmmax, nmeas, ncmax, ncons, ftry, fz, zm, w, r);
  const double level = dependent_level(ndrv != 0, ssnd);
  for (IWORD l = 0; l < npar; ++l) delp[l] = cpack[l];
  if (ndrv == 0 && !cancels_at_every_point(n, level)) {
    for (IWORD l = 0; l < npar; ++l) cpack[l] = delp[l];
    ORVK_PPSCLR.EVALKIND = kEvalParameter;
    return false;
  }
  double determined = 0;
  const bool flat = orvika::flat_dependence(
      npar, hmat, iperm, n, level, p, delp, plow, pupp, base, allowance, tol * base, cpack,
      qpwork + npar, qpwork + 2 * npar, grad, Objective(objective), &determined);
  for (IWORD l = 0; l < npar; ++l) cpack[l] = delp[l];
  ORVK_PPSCLR.EVALKIND = kEvalParameter;
  // A pivot shown to be the data's is no dependence for the statistics.
  if (determined > 0)
    rank_tol_ = std::min(rank_tol_, kDeterminedShare * determined);
  else if (flat)
    rank_tol_ = std::max(rank_tol_, level);
  return flat;
}

// Every combination without effect of the candidates IPERM(1..N) (the
// dependent sets of the normal matrix at LEVEL) has none at any data point
// either, against its members' separate effects there (the caller's
// derivatives FP of the iteration): true.  Where a model has saturated, a
// parameter's effect at the points beyond the saturation is far below the
// rounding of its effect at the others, and two columns that are not
// proportional at all can be dependent to rounding, their effects seen
// where they have not saturated alone (a logistic step grown so steep that
// only the point on the step sees its position and slope, Rat42's 1107
// against 8.06).  The objective is then flat along the combination over
// any step the probe can take, and yet falls once the members move far
// enough to bring the saturated points back: no minimum is shown, and the
// combination's members keep at those points effects whose ratios differ
// by order one.  A genuine combination cancels at every point to the
// accuracy of its null vector.  CPACK and the words of QPWORK from NPAR + 1
// serve as scratch, GRAD takes the combination; IPERM(1..N) is reordered as
// flat_dependence reorders it.
bool Luebri::cancels_at_every_point(IWORD n, double level) {
  const Vec1<double> Y{qpwork + npar};
  while (n > 0) {
    const IWORD k = dependent_column(npar, hmat, iperm, n, level, cpack, qpwork + npar);
    if (k == 0) break;
    double big = 1;
    for (IWORD i = 1; i < k; ++i)
      if (std::isfinite(Y(i))) big = std::max(big, std::fabs(Y(i)));
    for (IWORD j = 1; j <= npar; ++j) GRAD(j) = 0;
    for (IWORD i = 1; i < k; ++i)
      if (std::fabs(Y(i)) >= kMember * big)
        GRAD(IPERM(i)) = -Y(i) / std::sqrt(H(IPERM(i), IPERM(i)));
    GRAD(IPERM(k)) = 1 / std::sqrt(H(IPERM(k), IPERM(k)));
    for (IWORD i = 1; i <= ndat; ++i)
      for (IWORD c = 1; c <= NCONS(i); ++c) {
        double sum = 0, sep = 0;
        for (IWORD j = 1; j <= npar; ++j) {
          const double t = FP(c, j, i) * GRAD(j);
          sum += t;
          sep += std::fabs(t);
        }
        if (!(std::fabs(sum) <= kPointCancel * sep)) return false;
      }
    std::swap(IPERM(k), IPERM(n));
    --n;
  }
  return true;
}

// The host's time limit: true (ISTAT 10) when it is spent.
bool Luebri::out_of_time() {
  host::tprev() = t;
  const IWORD one = 1;
  VLK_TIMINT(&one, &t0, &t);
  if (!time_exhausted(t, host::tprev())) return false;
  time_limit_box(host::repunit());
  *istat = ORVK_REG_TIME_LIMIT;
  return true;
}

// Moves to the next iteration; false (unconverged) at the iteration limit.
bool Luebri::next_iteration() {
  if (iterno + 1 <= *iter) {
    ++iterno;
    ORVK_CLUEBR.STATUS = iterno;
    return true;
  }
  *istat = ORVK_REG_MAX_ITERATIONS;
  iterno = *iter;
  if (kprint >= kPrintIterations) not_converged(*iter);
  return false;
}

}  // namespace orvika

// ORVK_LUEBRI: alternative regression engine; arguments and codes in orvika/regress.h.
extern "C" ORVK_API void ORVK_LUEBRI(
    const IWORD* NPAR, const IWORD* NMMAX, const IWORD* NMEAS, void* MDAT1, const IWORD* NDAT,
    const IWORD* NCMAX, const IWORD* NCONS, const IWORD* ARG8, const IWORD* LPACK, double* F,
    double* P, double* Z, const double* ZM, void* MDAT2, double* FZ, double* FP, const double* R,
    double* W, double* WPACK, double* ZPERT, double* FPW, double* DELP, double* DELZ,
    double* ELIN, double* GRAD, double* HMAT, double* STPLO, double* STPUP, double* CPACK,
    ORVK_MODELFN MODEL, const IWORD* IPRINT, const IWORD* IODS, IWORD* ISTAT, IWORD* ITER,
    const IWORD* ARG35, const double* TOL, IWORD* IPERM, const IWORD* KDEM, const IWORD* ISV,
    double* SIGMA, double* SSQ, double* FTRY, const void* ARG43, const double* STPSIZ,
    const IWORD* NDRV, const double* SSND, IWORD* NCALL, const IWORD* IBOUND, const double* PLOW,
    const double* PUPP, double* QPWORK, void* ARG52, void* ARG53, void* ARG54, void* MUSER,
    const double* PSCL) {
  orvika::Luebri e{{*NPAR,  *NMMAX, *NDAT,   *NCMAX, *LPACK, NMEAS,  NCONS,  MDAT1,  MDAT2,
                    MUSER,  F,      P,       Z,      ZM,     FZ,     FP,     R,      W,
                    WPACK,  FPW,    DELP,    ELIN,   GRAD,   HMAT,   STPLO,  STPUP,  CPACK,
                    MODEL,  *IPRINT, *IODS,  ISTAT,  ITER,   *TOL,   IPERM,  *KDEM,  *ISV,
                    SIGMA,  SSQ,    FTRY,    *NDRV,  *SSND,  NCALL,  PLOW,   PUPP,   QPWORK,
                    PSCL},
                   ZPERT,
                   DELZ,
                   // A step factor outside (0, 1] (NaN included) takes
                   // its default, the full step.
                   (*STPSIZ > 0 && *STPSIZ <= 1) ? *STPSIZ : 1.0,
                   *IBOUND};
  e.lform9 = *KDEM == orvika::kKdemNineArg;
  const IWORD nc = *NCMAX;
  const bool numeric = *NDRV != 0 || *IPRINT > orvika::luebri_tol::kCheckLevel;
  if (!e.start_ok(nc > 1, numeric) || !e.data_ok("LUEBRI")) {
    // No fit, so no estimate of its standard deviation.
    *SIGMA = orvika::host::rmisval();
    return;
  }
  e.run();
}
