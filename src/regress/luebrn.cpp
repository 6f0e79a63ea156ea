// ORVK_LUEBRN: the default error-in-variables regression engine.  Deming,
// weighted-least-squares and Britt-Luecke iterations, each a bounded
// Levenberg-Marquardt step steered towards a target length.
//
// References: H. I. Britt, R. H. Luecke, The estimation of parameters in
// nonlinear, implicit models, Technometrics 15 (1973) 233-247; W. E. Deming,
// Statistical Adjustment of Data (1943); J. J. More, The Levenberg-Marquardt
// algorithm: implementation and theory, Lecture Notes in Math. 630 (1978).
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "frame/hostdata.hpp"
#include "frame/units.hpp"
#include "orvika/host.h"
#include "orvika/tearconv_newton.h"
#include "regress/constants.hpp"
#include "regress/luebrn.hpp"

namespace orvika {
using namespace luebrn_tol;

namespace {
// A derivative column is live where its norm exceeds this share of the
// largest column's: below it the parameter's effect on the model rounds
// away against the others' (the model is saturated in that parameter).
constexpr double kLiveColumn = 1e-13;
// Returns from a base where the model is saturated, in a run, and the
// share of the step that led there that the next target takes.
constexpr IWORD kMaxSaturatedReturns = 4;
constexpr double kSaturatedShrink = 0.1;
}  // namespace

// The model's derivative arguments on value requests: FPW, which holds
// nothing between the steps that evaluate the model, has the size of FP;
// FZ reaches only a sixteen-argument model, which gets FZ itself.
double* Luebrn::fz_scratch() const { return fz; }
double* Luebrn::fp_scratch() const { return fpw; }

void Luebrn::derive(IWORD sw, double* values, double* work) {
  LBDERV(npar, ndat, nmmax, nmeas, mdat1, ncmax, ncons, sw, p, z, zm, mdat2, values, fz, fp, model,
         kprint, iterno, znew, work, ssnd, *ncall, muser, iunit, lform9, lbase, lderz, lderp,
         fz_scratch(), fp_scratch(), psave);
  fp_whitened_ = fp_whitened_ && sw != 0 && !lderp;  // the model's own derivatives in FP
}

void Luebrn::covi() {
  LBCOVI(iunit, ndat, nmmax, nmeas, ncmax, ncons, fz, r, w, wpack, *istat);
}

// The linear model of an iteration: normal matrix, gradient and base
// objective.
void Luebrn::linear_model() {
  lderp = true;
  // Difference quotients are central from the iteration that confirms a
  // verdict reached on forward ones (verdict()): those of the parameters,
  // and of the measured values where they are taken here.
  const IWORD sw = central_ ? kNdrvCentral : ndrv;
  for (IWORD l = 1; l <= npar; ++l)
    for (IWORD k = 1; k <= l; ++k) H(k, l) = 0;
  if (method == kWL) {
    fact_resid = fact_resid || fact_cov;
    LBFACT(npar, ndat, nmmax, nmeas, mdat1, ncmax, ncons, lpack, sw, p, z, zm, mdat2, fbase, fz,
           fp, model, kprint, iterno, znew, lam2, ssnd, *ncall, muser, iunit, lform9, fact_base,
           fact_resid, fact_cov, lderp, r, f, w, wpack, fz_scratch(),
           fp_scratch(), psave);
    fact_base = fact_resid = true;
    fact_cov = false;
    fp_whitened_ = true;
    objb = 0;
    for (IWORD k = 1; k <= npar; ++k) GRAD(k) = 0;
    for (IWORD i = 1; i <= ndat; ++i)
      for (IWORD j = 1; j <= NCONS(i); ++j) {
        objb += F(j, i) * F(j, i);
        for (IWORD k = 1; k <= npar; ++k) {
          GRAD(k) -= FP(j, k, i) * F(j, i);
          for (IWORD l = k; l <= npar; ++l) H(k, l) += FP(j, k, i) * FP(j, l, i);
        }
      }
  } else {
    derive(sw, f, ftry);
    covi();
    if (*istat == ORVK_REG_CONSTRAINTS_UNMET && once_msg) {
      once_msg = false;
      constraint_messages();
    }
    for (IWORD k = 1; k <= npar; ++k) GRAD(k) = 0;
    for (IWORD i = 1; i <= ndat; ++i) {
      const IWORD nc = NCONS(i);
      for (IWORD k = 1; k <= npar; ++k)
        for (IWORD l = 1; l <= nc; ++l) {
          double s = 0;
          for (IWORD j = 1; j <= nc; ++j) s += FP(j, k, i) * W(j, l, i);
          FPW(k, l, i) = s;
        }
      for (IWORD k = 1; k <= npar; ++k)
        for (IWORD l = k; l <= npar; ++l) {
          double s = 0;
          for (IWORD j = 1; j <= nc; ++j) s += FPW(k, j, i) * FP(j, l, i);
          H(k, l) += s;
        }
      for (IWORD j = 1; j <= nc; ++j) ELIN(j, i) = F(j, i);
    }
    if (method == kBL) LBLINC(ndat, nmmax, nmeas, ncmax, ncons, elin, fz, zm, z);
    for (IWORD i = 1; i <= ndat; ++i)
      for (IWORD j = 1; j <= NCONS(i); ++j)
        for (IWORD k = 1; k <= npar; ++k) GRAD(k) -= FPW(k, j, i) * ELIN(j, i);
    if (method == kDM) {
      const double nb = DQFORM(ncmax, ncons, ndat, f, w);
      if (nb >= objb) lent = std::min(lent, len);
      objb = nb;
    }
  }
  if (kprint >= kPrintDetail) gradient_lines();
  // Damping scales: the largest diagonal seen so far of each parameter.  A
  // parameter without effect yet gets 1e-6 of the largest one (an absolute
  // floor would depend on the parameters' units and freeze a parameter of
  // small effect).
  // Where some point weighs far above the others (a measurement of tiny
  // standard deviation), it fills H's diagonal alone: damping in
  // proportion to that diagonal, even at the least damping, holds every
  // parameter that point sees against the others' curvature, and the run
  // crawls by steps of a small fraction of what the others ask.  The
  // diagonal of the matrix with each point's weight capped
  // (capped_diagonal; STPLO, set again for every step, takes it) scales
  // the damping there instead: the curvature of the data as a whole.  Only
  // for a parameter whose full diagonal exceeds the capped one more than
  // kCappedScaleRatio times: below that the heavy point does not swamp the
  // others, and the full diagonal's scale brings the run onto that point
  // at the usual rate.
  const double* diag = nullptr;
  if (method != kBL && capped_diagonal(*this, method == kWL, stplo)) diag = stplo;
  heavy_ = diag != nullptr;
  swamped_step_ = false;
  capped_damping_ = false;
  double hmax = 0;
  for (IWORD k = 1; k <= npar; ++k) {
    const bool capped = diag != nullptr && diag[k - 1] > 0 &&
                        kCappedScaleRatio * diag[k - 1] < H(k, k);
    capped_damping_ = capped_damping_ || capped;
    const double hkk = capped ? diag[k - 1] : H(k, k);
    if (std::isfinite(hkk)) DSCAL(k) = std::max(DSCAL(k), hkk);
    hmax = std::max(hmax, DSCAL(k));
  }
  for (IWORD k = 1; k <= npar; ++k)
    if (!(DSCAL(k) > 0)) DSCAL(k) = hmax > 0 ? kDampScaleFloor * hmax : kDampScaleFloor;
  saturated_entry_ = saturation_entered();
  // P returns to the base the step left (still in POLD); the caller
  // evaluates the linear model there again.
  if (saturated_entry_)
    for (IWORD k = 1; k <= npar; ++k) P(k) = POLD(k);
  for (IWORD k = 1; k <= npar; ++k) POLD(k) = P(k);
}

// The step taken into this base left the model saturated: a parameter whose
// derivatives had an effect at the base it left (POLD) has none here (its
// column below kLiveColumn of the largest).  Records the live columns of
// this base.  Only where some point weighs far above the others (heavy_):
// there a step that meets that point can carry the run at once into a
// region where the model has lost the other parameters.  Weighted-least-
// squares and Deming iterations only, and at most kMaxSaturatedReturns
// times a run.
bool Luebrn::saturation_entered() {
  double hmax = 0;
  for (IWORD k = 1; k <= npar; ++k)
    if (std::isfinite(H(k, k))) hmax = std::max(hmax, H(k, k));
  IWORD live = 0;
  for (IWORD k = 1; k <= npar; ++k)
    if (H(k, k) > kLiveColumn * kLiveColumn * hmax) ++live;
  const IWORD before = live_columns_;
  live_columns_ = live;
  return heavy_ && iterno > 1 && method != kBL && live < before &&
         saturated_returns_ < kMaxSaturatedReturns && gradient_finite();
}

// The model's values at the measurement estimates ZZ and the parameters P
// into FTRY, counted as a trial evaluation.
void Luebrn::trial_values(const double* zz) {
  ORVK_PPSCLR.EVALKIND = kEvalPoint;
  ++*ncall;
  LBFCN(zz, zm, mdat2, p, ndat, nmmax, nmeas, mdat1, npar, ncmax, ncons, ORVK_REG_REQ_VALUES, ftry,
        fz_scratch(), fp_scratch(), lform9, model, muser);
}

// Weighted least squares: the trial's whitened residuals (factored at the
// trial point) and their sum of squares; OBJP from the linear model.
void Luebrn::wl_trial() {
  objp = 0;
  for (IWORD i = 1; i <= ndat; ++i)
    for (IWORD j = 1; j <= NCONS(i); ++j) {
      double v = F(j, i);
      for (IWORD k = 1; k <= npar; ++k) v += FP(j, k, i) * DELP(k);
      objp += v * v;
    }
  fact_base = fact_resid = true;
  lderp = false;
  LBFACT(npar, ndat, nmmax, nmeas, mdat1, ncmax, ncons, lpack, ndrv, p, z, zm, mdat2, fbase, fz,
         fp, model, kprint, iterno, znew, lam2, ssnd, *ncall, muser, iunit, lform9, fact_base,
         fact_resid, fact_cov, lderp, r, ftry, w, wpack, fz_scratch(),
         fp_scratch(), psave);
  double s = 0;
  for (IWORD i = 1; i <= ndat; ++i)
    for (IWORD j = 1; j <= NCONS(i); ++j) s += FTRY(j, i) * FTRY(j, i);
  obja = *ssq = s;
}

// Weighted least squares, a poor trial (ratio at most kRatioPoor): second-
// order corrections of the step.  The linear model misses the curvature of
// the residuals along the step; where some residuals carry far larger
// weights than the rest (a point weighted as exact), that miss alone makes
// every step along the curved valley that they leave to the other
// parameters fail, and the steps shrink to crawl along it.  A correction
// moves the trial to the minimiser of the damped model |F + E + FP d|^2 +
// RLM d'Dd within the bounds, E = FTRY - (F + FP DELP) the miss of the
// linear model at the trial (FP the base's whitened derivatives, F and
// FTRY the whitened residuals at the base and the trial): a Gauss-Newton
// step from the trial with the base's derivatives, damped about POLD.  One
// correction leaves a miss of the order of the step times the correction
// (the derivatives change along the step), which the weight of an exact
// point still makes far larger than the decrease the step brings; so the
// corrections go on, each from the last, while each is short against the
// step (at most kCorrectionShare of its scaled length LEN) and lowers the
// objective, until the trial is no longer poor or kMaxCorrections have
// been made.  The next iteration's derivatives restore the heavy residuals
// at the Gauss-Newton rate, so a trial need not be corrected further.
// FPW serves as scratch (the right-hand side, then the step; it has NPAR
// NDAT >= 2 NPAR words), LAM and ELIN keep the best trial's residuals and
// constraint values, DELP its step; OBJP stays the prediction of the step.
void Luebrn::second_order_correction() {
  corrections_ = 0;
  if (method != kWL || ndat < 2 || !std::isfinite(objb) || !std::isfinite(obja)) return;
  const double pred = objb - objp;
  if (!(pred > 0) || (objb - obja) / pred > kRatioPoor) return;
  const Vec1<double> G2{fpw}, S{fpw + npar};
  const IWORD nf = ncmax * ndat;
  const double objp0 = objp;
  while (corrections_ < kMaxCorrections) {
    // The minimiser from the rows where some point is heavy, else from the
    // summed matrix and the damped model's gradient at POLD with the miss
    // of the trial POLD + DELP added.
    if (!rows_correction()) {
      for (IWORD k = 1; k <= npar; ++k) G2(k) = GRAD(k);
      for (IWORD i = 1; i <= ndat; ++i)
        for (IWORD j = 1; j <= NCONS(i); ++j) {
          double e = FTRY(j, i) - F(j, i);
          for (IWORD k = 1; k <= npar; ++k) e -= FP(j, k, i) * DELP(k);
          for (IWORD k = 1; k <= npar; ++k) G2(k) -= FP(j, k, i) * e;
        }
      for (IWORD j = 1; j <= npar; ++j) {
        P(j) = H(j, j);
        H(j, j) += rlm * DSCAL(j);
        step_box(PLOW(j), PUPP(j), POLD(j), STPLO(j), STPUP(j));
        S(j) = 0;
      }
      double q = 0;
      ORVK_QUADPR(&npar, hmat, &npar, fpw, stplo, stpup, fpw + npar, &q, iperm, &nfree, qpwork);
      note_step(q);
      for (IWORD j = 1; j <= npar; ++j) H(j, j) = P(j);
    }
    // S becomes the correction of the trial step.
    bool finite = true;
    double sl = 0;
    for (IWORD j = 1; j <= npar; ++j) {
      S(j) -= DELP(j);
      finite = finite && std::isfinite(S(j));
      sl += DSCAL(j) * S(j) * S(j);
      P(j) = std::min(std::max(PLOW(j), POLD(j) + DELP(j)), PUPP(j));
    }
    // The correction is of second order in the step only where it is short
    // against it.  A longer one shows a linear model that does not
    // describe the step at all (far from the fit, or where the trial ran
    // into a region where the model saturates): there the step must
    // shorten instead, and the correction, a Gauss-Newton step on a miss
    // that is no second-order term, can jump far beyond the target length
    // onto a point where a term of the model is flat over the data (a
    // logistic step or an exponential past its range), a stationary point
    // of a smaller model that lowers the objective once and that the run
    // cannot leave.
    if (!finite || !(std::sqrt(sl) <= kCorrectionShare * len)) return;
    std::copy(ftry, ftry + nf, lam);
    std::copy(fbase, fbase + nf, elin);
    const double obja1 = obja, ssq1 = *ssq;
    for (IWORD j = 1; j <= npar; ++j)
      P(j) = std::min(std::max(PLOW(j), POLD(j) + DELP(j) + S(j)), PUPP(j));
    wl_trial();
    objp = objp0;
    // No better (after the first, by more than the rounding of the
    // objective: where the model's values do not follow its derivatives, as
    // on a lattice, corrections that win by rounding would go on to the
    // last): the last trial stands.
    if (!(obja < obja1 - (corrections_ > 0 ? rounding() : 0.0))) {
      for (IWORD j = 1; j <= npar; ++j)
        P(j) = std::min(std::max(PLOW(j), POLD(j) + DELP(j)), PUPP(j));
      std::copy(lam, lam + nf, ftry);
      std::copy(elin, elin + nf, fbase);
      obja = obja1;
      *ssq = ssq1;
      return;
    }
    ++corrections_;
    if (corrections_ == 1) first_share_ = std::sqrt(sl) / len;
    for (IWORD j = 1; j <= npar; ++j) DELP(j) = P(j) - POLD(j);
    // A decrease that the linear model predicts within the rounding of the
    // objective (a trial at the fit) gets one correction only.
    if ((objb - obja) / pred > kRatioPoor || !(pred > rounding())) return;
  }
}

// Deming: the trial's objective with the iteration's weights, or with the
// trial's own (a refresh) where that is asked for; FTRY holds the linearised
// constraint values on entry.
void Luebrn::dm_trial() {
  objp = DQFORM(ncmax, ncons, ndat, ftry, w);
  trial_values(z);
  const double objo = DQFORM(ncmax, ncons, ndat, ftry, w);
  *ssq = objo;
  if (objb > objo && iods == kIodsRefresh) refresh = true;
  if (refresh) {
    lbase = lderp = false;
    lderz = true;
    derive(ndrv, ftry, lam);
    covi();
    obja = DQFORM(ncmax, ncons, ndat, ftry, w);
    if (kprint >= kPrintDetail)
      write_rec(iunit, Rec()
                           .A("                DEMING OBJ WITH OLD DERIVATIVE:")
                           .G(objo, 14, 6)
                           .A("  NEW:")
                           .G(obja, 14, 6));
  } else {
    obja = objo;
  }
}

// Britt-Luecke: measurement update, penalty weight and merit search; FTRY
// holds the linearised constraint values on entry.
void Luebrn::bl_trial() {
  LBPRED(ndat, nmmax, nmeas, ncmax, ncons, w, ftry, fz, zm, z, r, lam, rmax, znew, reladj, dz);
  LBSUMS(ndat, nmmax, nmeas, ncmax, ncons, zm, z, r, f, lam, s0, t0pen);
  LBLINC(ndat, nmmax, nmeas, ncmax, ncons, ftry, fz, znew, zm);
  LBSUMS(ndat, nmmax, nmeas, ncmax, ncons, zm, znew, r, ftry, lam, s1, t1pen);
  const double g = std::fabs(s0 - t1pen + t0pen - s1);
  double mup = (t1pen + s1 >= s0 + t0pen && t0pen > t1pen)
                   ? kPenaltyMargin * (s1 - s0) / (t0pen - t1pen)
                   : 1.0;
  if (mup < mu_prev) mup = (mup + mu_prev) / 2;
  mu = mup;
  objb = s0 + mu * t0pen;
  objp = s1 + mu * t1pen;
  const IWORD nz = nmmax * ndat, nf = ncmax * ndat;
  double m = 0, m1 = 0, t2first = 0;
  for (IWORD t = 1;; ++t) {
    trial_values(znew);
    LBSUMS(ndat, nmmax, nmeas, ncmax, ncons, zm, znew, r, ftry, lam, s2, t2pen);
    m = s2 + mu * t2pen;
    if (t == 1) m1 = m;
    if (search_limit == kMeritTrialsAfterFailedAdjustment) break;
    if (t == 1) {
      std::copy(znew, znew + nz, zfirst);
      std::copy(ftry, ftry + nf, fbase);
      t2first = t2pen;
    }
    if (m > m1) {
      std::copy(zfirst, zfirst + nz, znew);
      std::copy(fbase, fbase + nf, ftry);
      s2 = s1;
      t2pen = t2first;
      m = m1;
      break;
    }
    if (t2pen <= kPenaltyCut * g || t >= search_limit) break;
    LBLINC(ndat, nmmax, nmeas, ncmax, ncons, ftry, fz, zm, znew);
    LBPRED(ndat, nmmax, nmeas, ncmax, ncons, w, ftry, fz, zm, znew, r, lam2, rmax, znew, reladj,
           dz);
  }
  *ssq = s2;
  obja = m;
}

// Evaluates the trial point of a pass; sets OBJB, OBJP, OBJA, SSQ.
void Luebrn::trial_evaluation() {
  if (method == kWL) {
    wl_trial();
    second_order_correction();
  } else {
    for (IWORD i = 1; i <= ndat; ++i)
      for (IWORD j = 1; j <= NCONS(i); ++j) {
        double v = ELIN(j, i);
        for (IWORD k = 1; k <= npar; ++k) v += FP(j, k, i) * DELP(k);
        FTRY(j, i) = v;
      }
    if (method == kDM)
      dm_trial();
    else
      bl_trial();
  }
  if (kprint >= kPrintDetail)
    write_rec(iunit, Rec()
                         .A(" L.S., MULT:")
                         .F(rlm, 10, 5)
                         .A(" BASE:")
                         .E(objb, 12, 5)
                         .A(" PRED:")
                         .E(objp, 12, 5)
                         .A(" ACTUAL:")
                         .E(obja, 12, 5));
}

// First-order test at POLD: the undamped step of the iteration's linear
// model, within the bounds, predicts a relative decrease of the objective of
// at most TOL, or the objective is at the rounding level of the weighted
// measurements (a zero-residual fit).  Uses the undamped normal matrix and
// leaves the trial step in DELP.
double Luebrn::data_size() const {
  double size = 0;
  for (IWORD i = 1; i <= ndat; ++i)
    for (IWORD m = 1; m <= NMEAS(i); ++m) {
      const double q = ZM(m, i) / R(m, i);
      if (std::isfinite(q)) size += q * q;
    }
  return size;
}

double Luebrn::rounding() const {
  // Weighted least squares keeps whitened residuals in F and factors in W;
  // the other methods the constraint values and the weight blocks.
  if (method == kWL)
    return objective_rounding(ndat, nmmax, nmeas, ncmax, ncons, f, fz, z, nullptr, r);
  return objective_rounding(ndat, nmmax, nmeas, ncmax, ncons, method == kBL ? elin : f, fz, z, w,
                            r);
}

// The rounding of the objective that the residuals' own rounding makes, one
// unit of the precision of each (residual_rounding): where some point is
// heavy, its term's rounding far below rounding(), whose several units of
// every term, at the heavy point's weight, reach the decreases that the
// last steps to the minimum make.
double Luebrn::fine_rounding() const {
  if (method == kWL)
    return residual_rounding(ndat, nmmax, nmeas, ncmax, ncons, f, fz, z, nullptr, r);
  return residual_rounding(ndat, nmmax, nmeas, ncmax, ncons, method == kBL ? elin : f, fz, z, w,
                           r);
}

// Where some point weighs far above the others, the step that ORVK_QUADPR
// solved into D from the summed normal matrix and gradient (its model
// value Q) is that of a matrix whose rounding at the heavy point's weight
// swamps the others' part: the damped model's minimiser is solved again
// from the rows (capped_step, damping DAMP), and replaces D and Q where it
// lies within the step's bounds, where it is the minimiser of the bounded
// model too.  Otherwise (a bound holds the step) the bounded solution
// stands.  HMAT, IPERM, NFREE and QPWORK keep the bounded solution's
// factor.  CPACK, STPLO and STPUP serve as scratch (the step's bounds are
// set again), FPW too (D must lie elsewhere).  Not in Britt-Luecke
// iterations, nor after a refresh of the weights (which belong to the
// trial point then).
void Luebrn::rows_step(double damp, double* d, double& q) {
  if (method == kBL || refresh || d == fpw) return;
  double qr = 0;
  const double* x = rows_minimiser(method == kWL, damp, qr, nullptr, nullptr);
  if (!x) {
    swamped_step_ = swamped_step_ || heavy_;
    return;
  }
  std::copy(x, x + npar, d);
  q = qr;
}

// The damped model's minimiser from the rows (capped_step with WHITENED,
// DAMP and, where given, the trial's residuals FT at POLD + DT), where it
// lies within the step's bounds (set again into STPLO, STPUP): its NPAR
// words in FPW, with its model value in Q; else null.
const double* Luebrn::rows_minimiser(bool whitened, double damp, double& q, const double* ft,
                                     const double* dt) {
  const double* x = nullptr;
  const bool solved = capped_step(*this, whitened, pold, dependent_level(ndrv != 0, ssnd), damp,
                                  dscal, cpack, stplo, stpup, x, q, ft, dt);
  bool inside = solved;
  for (IWORD j = 1; j <= npar; ++j) {
    step_box(PLOW(j), PUPP(j), POLD(j), STPLO(j), STPUP(j));
    inside = inside && STPLO(j) <= x[j - 1] && x[j - 1] <= STPUP(j);
  }
  return inside ? x : nullptr;
}

// Where some point weighs far above the others, the minimiser of the
// second-order correction's damped model (second_order_correction: the
// trial's whitened residuals FTRY, less FP DELP, with the base's
// derivatives) that ORVK_QUADPR solved into FPW + NPAR from the summed
// matrix and gradient is solved again from the rows, as the step itself
// (rows_step): the heavy point's miss enters the summed gradient at its
// full weight, and its rounding there, with that of the summed matrix,
// swamps the part of the correction along the valley that the heavy point
// leaves to the others, so that each correction moves the trial along the
// valley by noise.  Taken (true) where it lies within the step's bounds;
// FPW, STPLO, STPUP and CPACK serve as scratch either way.
bool Luebrn::rows_correction() {
  if (refresh) return false;
  double qr = 0;
  const double* x = rows_minimiser(true, rlm, qr, ftry, delp);
  if (!x) return false;
  std::copy(x, x + npar, fpw + npar);
  return true;
}

// The undamped step of the iteration's linear model from POLD within the
// bounds into D (NPAR words); returns the model's value there.  ROWS: the
// step from the rows where some point is heavy (rows_step).
double Luebrn::undamped_step(double* d, bool rows) {
  const Vec1<double> D{d};
  for (IWORD j = 1; j <= npar; ++j) {
    step_box(PLOW(j), PUPP(j), POLD(j), STPLO(j), STPUP(j));
    D(j) = 0;
  }
  double q = 0;
  ORVK_QUADPR(&npar, hmat, &npar, grad, stplo, stpup, d, &q, iperm, &nfree, qpwork);
  note_step(q);
  if (rows) rows_step(0, d, q);
  return q;
}

bool Luebrn::gradient_finite() const {
  for (IWORD j = 1; j <= npar; ++j)
    if (!std::isfinite(GRAD(j))) return false;
  return true;
}

bool Luebrn::stationary() {
  // A model that returned values or derivatives that are not finite, or
  // data that are not numbers, leave nothing to judge: no such point is
  // stationary, whatever the method.
  if (std::isnan(objb) || !gradient_finite()) return false;
  if (method == kBL) return bl_stationary();
  // Residuals at the rounding level of the weighted data need no further
  // test of the step, but the factor is formed all the same: an exact fit
  // proves nothing about parameters that the data do not determine (fewer
  // data than parameters, or a point whose weight is so large that the
  // rounding of its residual alone exceeds the others' sum of squares).
  const double size = data_size();
  bool exact = !(objb > 0) || exact_fit(objb, size);
  if (!exact && saturated(npar, pold, hmat, size, psave)) return false;
  const double q = undamped_step(delp);
  undamped_factor = true;
  for (IWORD j = 1; j <= npar; ++j) DELP(j) = P(j) - POLD(j);
  // The linear model predicts OBJB + 2 Q at the step: converged where that
  // decrease is at most TOL of OBJB, or below the rounding level of OBJB,
  // which no evaluation can confirm (a TOL below what the precision can
  // confirm must not turn a converged fit into a failure).
  // Where some point weighs far above the others (a measurement of tiny
  // standard deviation), its rows fill the normal matrix to its rounding,
  // and the step solved from that matrix promises what rounding makes of
  // the others' part: the promise is taken from the points' rows instead,
  // the heavy ones at full weight (capped_promise), where the capped
  // matrix determines every parameter.  STPLO and STPUP (set again for
  // every step) and CPACK serve as scratch.
  double gain = -2 * q;
  const bool heavy = capped_promise(*this, method == kWL, pold, dependent_level(ndrv != 0, ssnd),
                                    cpack, stplo, stpup, gain);
  if (!heavy) gain = -2 * q;
  promised = objb > 0 ? gain / objb : 0.0;
  // Where the promise came from the rows, it is judged against the
  // residuals' own rounding (fine_rounding), not against rounding(): at a
  // heavy point's weight the latter exceeds TOL of OBJB by far while
  // steps still lower the objective by more than TOL (a trial that does
  // so is progress, decide()), and the minimum lies that far below.  The
  // same holds for an exact fit: the heavy point's weighted measurement,
  // in the data's size, makes the others' misfit look like rounding; here
  // it is an objective within kUnconfirmed^2 of the residuals' rounding
  // (residuals within a few dozen units of their own).  Not
  // so after ten failed trials (at_noise_floor, NOISE_ above 1): there
  // the evaluations themselves showed that they resolve no decrease.
  const bool fine = heavy && noise_ <= 1;
  const double level = fine ? fine_rounding() : rounding();
  const bool small = gain <= std::max(tol * objb, noise_ * level);
  if (fine) exact = !(objb > 0) || objb <= kUnconfirmed * kUnconfirmed * level;
  capped_stationary_ = heavy && small;
  unconfirmed_gain_ = small && !exact && !(gain <= tol * objb);
  capped_full_ = heavy;
  exact_only_ = exact && !small;
  return exact || small;
}

// First-order test of a Britt-Luecke trial, by the iteration's linear model
// Q(d) = 1/2 d'Hd - GRAD'd: its objective OBJB + 2 Q(d), the weighted sum of
// the linearised constraint residuals at the measurements, is the
// adjustment sum that the merit function carries.  The trial point POLD +
// DELP passes when the undamped step (within the bounds) promises at most
// TOL of OBJB from POLD, or at most TOL more than the trial step reached: a
// trial that the damping cut short changes the merit by little anywhere, so
// a small change proves nothing while the undamped step still promises a
// decrease.  The state of the iteration is the estimates as well as the
// parameters: the trial's measurement update moves them, and a change of
// the merit (OBJA against OBJB) beyond the same level shows estimates that
// have not converged, however little the parameter step promises (the
// adjustment sum still falls where the step in P is nil).  The undamped
// step goes into FPW (scratch here, and of at least NPAR words when
// OBJB > 0); DELP keeps the trial step.
bool Luebrn::bl_stationary() {
  if (!(objb > 0)) return true;
  if (exact_fit(objb, data_size())) return true;
  auto model_value = [&](const double* d) {
    const Vec1<const double> D{d};
    double v = 0;
    for (IWORD k = 1; k <= npar; ++k) {
      double hd = H(k, k) * D(k);
      for (IWORD l = 1; l < k; ++l) hd += H(l, k) * D(l);
      for (IWORD l = k + 1; l <= npar; ++l) hd += H(k, l) * D(l);
      v += D(k) * (0.5 * hd - GRAD(k));
    }
    return v;
  };
  const double qt = model_value(delp);
  undamped_step(fpw);
  const double q = model_value(fpw);
  const double level = std::max(tol * objb, noise_ * rounding());
  if (!(std::fabs(objb - obja) <= level)) return false;
  return -2 * q <= level || 2 * (qt - q) <= level;
}

// At a point where the undamped normal matrix (HMAT, with the free set of
// its bounded step) shows a combination of the free parameters without
// effect: true where the objective is flat along every such combination
// (flat_dependence, to kUnconfirmed rounding levels), so that the data do
// not determine it.  P is kept.  STPLO and STPUP serve as scratch, CPACK
// (written by the statistics only) as packed scratch, LAM and ELIN
// (weighted least squares) as value arrays.
bool Luebrn::flat_dependence() {
  if (method == kBL || !(objb > 0)) return false;
  // The free parameters and those that the step held inside their bounds
  // for lack of curvature (moved next to the free ones in IPERM, whose
  // first NFREE entries stay the free set).
  IWORD n = nfree;
  for (IWORD q = nfree + 1; q <= npar; ++q) {
    const IWORD j = IPERM(q);
    if (H(j, j) > 0 && std::isfinite(H(j, j)) && PLOW(j) < POLD(j) && POLD(j) < PUPP(j))
      std::swap(IPERM(q), IPERM(++n));
  }
  const double level = dependent_level(ndrv != 0, ssnd);
  const double allowance = kUnconfirmed * rounding();
  // The objective at the trial point, which the probe writes into P.
  auto objective = [&](const double*) {
    double s = 0;
    if (method == kWL) {
      LBFACT(npar, ndat, nmmax, nmeas, mdat1, ncmax, ncons, lpack, ndrv, p, z, zm, mdat2, elin,
             fz, fp, model, kprint, iterno, znew, lam2, ssnd, *ncall, muser, iunit, lform9, true,
             true, false, false, r, lam, w, wpack, fz_scratch(), fp_scratch(), psave);
      const Mat1<const double> LAM{lam, ncmax};
      for (IWORD i = 1; i <= ndat; ++i)
        for (IWORD j = 1; j <= NCONS(i); ++j) s += LAM(j, i) * LAM(j, i);
    } else {
      ORVK_PPSCLR.EVALKIND = kEvalPoint;
      ++*ncall;
      LBFCN(z, zm, mdat2, p, ndat, nmmax, nmeas, mdat1, npar, ncmax, ncons, ORVK_REG_REQ_VALUES,
            lam, fz_scratch(), fp_scratch(), lform9, model, muser);
      s = DQFORM(ncmax, ncons, ndat, lam, w);
    }
    return s;
  };
  // GRAD, free at the end of a phase, keeps P.
  for (IWORD j = 1; j <= npar; ++j) GRAD(j) = P(j);
  double determined = 0;
  const bool flat =
      orvika::flat_dependence(npar, hmat, iperm, n, level, pold, psave, plow, pupp, objb,
                              allowance, tol * objb, cpack, stplo, stpup, p,
                              Objective(objective), &determined);
  for (IWORD j = 1; j <= npar; ++j) P(j) = GRAD(j);
  // The statistics mark the combinations at the level they were found at;
  // a pivot shown to be the data's is no dependence there.
  if (determined > 0)
    rank_tol_ = std::min(rank_tol_, kDeterminedShare * determined);
  else if (flat)
    rank_tol_ = std::max(rank_tol_, level);
  return flat;
}

// A point where the model has saturated in a parameter, or where the
// parameters ran off to a limit of the model, passes the tests of
// convergence but is no fit, and iterating on cannot leave it: the phase
// ends unconverged (ISTAT 1).  HMAT holds the undamped normal matrix at
// POLD.
bool Luebrn::at_limit() {
  if (method == kBL ||
      !(saturated(npar, pold, hmat, data_size(), psave) ||
        at_infinity(npar, pold, psave, hmat, data_size())))
    return false;
  *istat = ORVK_REG_MAX_ITERATIONS;
  return true;
}

// Difference quotients carry a truncation error that the first-order test
// cannot tell from a gradient: where a negligible step along them does not
// lower the objective, they resolve no descent from this point, and no
// further iteration can move it.  Not so in Deming iterations with refresh:
// there a trial that lowers the objective is weighed again with its own
// weights, whose change along the step the linear model does not see, so
// that rejections grow the damping until the steps are too short to show
// a descent that the undamped step still promises.
// Nor where some point is heavy and a step of the iteration was solved
// from the summed matrix (a bound held the step of the rows, rows_step):
// that matrix's rounding at the heavy point's weight, not the quotients,
// may have made its trials fail.
bool Luebrn::differences_blind() const {
  return ndrv != 0 && !(method == kDM && iods == kIodsRefresh) && gradient_finite() &&
         !(undamped_factor && promised >= kStillToGain) && !(heavy_ && swamped_step_);
}

// A trial that did not lower the objective, along difference quotients that
// resolve no descent from the base point.
bool Luebrn::unresolved() const {
  return std::isfinite(objb) && std::isfinite(obja) && obja >= objb && differences_blind();
}

// A point that passes, where some combination of the parameters has no
// effect (by the factor that the first-order test left), is no fit either:
// the phase ends unconverged.
// Where that combination leaves the objective as it is (flat_dependence),
// the data do not determine it: the fit has converged, and its statistics
// mark the parameters concerned (ISTAT 2 at the end).
Luebrn::Decision Luebrn::converged() {
  rested_on_dependence_ = dependence_pass_;
  dependence_pass_ = false;
  // Where the first-order test took its promise from the heavy points'
  // rows, it has shown the capped matrix to determine every parameter: no
  // dependence to judge, whichever test then passed (with difference
  // quotients the last may be that they resolve no descent); the summed
  // matrix, swamped by the heavy rows, would show one that the data do not
  // have.
  if (*istat == ORVK_REG_CONVERGED && method != kBL && undamped_factor && !capped_full_ &&
      dependent(npar, hmat, iperm, nfree, qpwork, pold, plow, pupp, ndrv != 0, ssnd)) {
    if (!flat_dependence())
      *istat = ORVK_REG_MAX_ITERATIONS;
    else
      rested_on_dependence_ = rested_on_dependence_ || exact_only_;
  }
  return kPhaseEnd;
}

// A converged verdict of decide().  Forward quotients carry a truncation
// error of the order of the difference step, which along the weak
// combinations of an ill-conditioned fit turns the promise of the undamped
// step and the trials' decreases: a verdict on them (a negligible step,
// trials that resolve no descent) came 5e-12 of S above the minimum at TOL
// 1e-13 (Thurber, Rat43), and where some point weighs far above the
// others, that error at the heavy rows, times their weight, 3e-10 above it
// at TOL 1e-10 (Thurber with one heavy point: the true promise ten times
// what the quotients showed).  Such a verdict is confirmed by one more
// iteration on central quotients, whose error is of the order of the step
// squared (confirmed()); the run goes on with them.  The trial of the
// verdict is taken where it lowered the objective, as an accepted step;
// otherwise the next iteration starts from POLD.  Not in Britt-Luecke
// phases, nor at the iteration limit.
Luebrn::Decision Luebrn::verdict() {
  const bool forward = ndrv != 0 && ndrv < kNdrvCentral;
  if (*istat != ORVK_REG_CONVERGED || !forward || central_ || method == kBL ||
      kd != kNoBrittLuecke || iterno >= *iter)
    return converged();
  central_ = confirming_ = true;
  dependence_pass_ = false;
  return kConfirm;
}

// The first-order test of the confirming iteration at its base point
// (P = POLD), before any trial, on central quotients: where it passes, the
// verdict stands there without a search (a search along a step that gains
// nothing would only spend its trials finding that out), the phase ending
// at the base point.  Otherwise the iteration searches as any other, from
// the least damping: the damping that the forward quotients' failed trials
// piled up would shrink the step the central quotients ask for.
bool Luebrn::confirmed() {
  undamped_factor = capped_stationary_ = capped_full_ = false;
  if (!(std::isfinite(objb) && stationary())) {
    rlm = kDampMin;
    expand = true;
    negligible_run_ = 0;
    return false;
  }
  back_to_base();
  same_point_ = true;
  return true;
}

// P returns to the base point POLD, with its objective and (Deming
// iterations) its constraint values, which a trial's evaluation replaced.
void Luebrn::back_to_base() {
  for (IWORD j = 1; j <= npar; ++j) P(j) = POLD(j);
  *ssq = objb;
  obja = objb;
  if (method == kDM)
    for (IWORD i = 1; i <= ndat; ++i)
      for (IWORD j = 1; j <= NCONS(i); ++j) FTRY(j, i) = F(j, i);
}

// A converged verdict whose first-order test passed only because the
// decrease that the undamped step promises, above TOL of the objective,
// lies below the objective's rounding (unconfirmed_gain_): no trial can
// show that decrease, but the promise itself, computed from the residuals
// and derivatives, is resolved far below the rounding of their sum of
// squares (an error of the order of the residuals' rounding times the
// root of the promise, not of their sum).  There the undamped step (from
// the rows where some point is heavy) is taken without the objective's
// confirmation, where its trial does not raise the objective beyond
// kUnconfirmed rounding levels, and the next iteration judges the point
// it reaches; otherwise P returns to POLD and the verdict stands.  At
// most kMaxUnconfirmedSteps in a run, so that a promise whose own error
// reaches TOL cannot hold the run; not in Britt-Luecke iterations, after a
// refresh of the weights, at the iteration limit, nor on forward
// quotients (whose verdicts central ones confirm first).
bool Luebrn::unconfirmed_step() {
  const bool forward = ndrv != 0 && ndrv < kNdrvCentral && !central_;
  if (!unconfirmed_gain_ || *istat != ORVK_REG_CONVERGED || method == kBL || refresh ||
      forward || iterno >= *iter || unconfirmed_steps_ >= kMaxUnconfirmedSteps ||
      !(objb > 0))
    return false;
  // The promise G'H^-1 G moves with the residuals' rounding u (u_max the
  // largest whitened one) by about 2 sqrt(G'H^-1 G NPAR) u_max + NPAR
  // u_max^2, their projection onto the NPAR derivative columns: a promise
  // within kUnconfirmed times that is not resolved either (a heavy point's
  // rounding at its weight).
  double umax = 0;
  if (method == kWL)
    residual_rounding(ndat, nmmax, nmeas, ncmax, ncons, f, fz, z, nullptr, r, &umax);
  else
    residual_rounding(ndat, nmmax, nmeas, ncmax, ncons, f, fz, z, w, r, &umax);
  const double gain = promised * objb, np = static_cast<double>(npar);
  const double error = 2 * std::sqrt(gain * np) * umax + np * umax * umax;
  if (!(gain > kUnconfirmed * error)) return false;
  const double level = kUnconfirmed * stall_level();
  undamped_step(delp, true);
  bool moved = false;
  for (IWORD j = 1; j <= npar; ++j) {
    P(j) = std::min(std::max(PLOW(j), POLD(j) + DELP(j)), PUPP(j));
    DELP(j) = P(j) - POLD(j);
    moved = moved || P(j) != POLD(j);
  }
  bool taken = false;
  if (moved) {
    ++unconfirmed_steps_;
    double sl = 0;
    for (IWORD j = 1; j <= npar; ++j) sl += DSCAL(j) * DELP(j) * DELP(j);
    len = std::sqrt(sl);
    trial_evaluation();
    taken = std::isfinite(obja) && obja <= objb + level;
  }
  if (taken) {
    negligible_run_ = 0;
    return true;
  }
  // Unmoved, P is POLD already; a trial replaced the base point's values,
  // which the phase end takes again.
  if (moved) back_to_base();
  return false;
}

// The change of the objective within which decide() takes a trial for a
// stall.
double Luebrn::stall_level() const { return heavy_ ? fine_rounding() : rounding(); }

// Ten failed trials, none of which lowered the objective beyond its
// rounding (nor beyond the level of decide()'s stall test, which rejected
// them: residuals far from their measurements round above rounding()), at
// a point where the undamped step promises a decrease within
// a few rounding levels (kUnconfirmed): the first-order conditions hold to
// the level the objective resolves, and the run has converged.  With
// difference quotients the promise itself carries their truncation error:
// there trials that resolve no decrease suffice (as for a negligible
// step), unless the undamped step would remove most of the objective.
bool Luebrn::at_noise_floor() {
  dependence_pass_ = false;
  if (!(drop_ <= std::max(rounding(), stall_level())) || !gradient_finite()) return false;
  if (at_limit()) return true;
  noise_ = kUnconfirmed;
  const bool st = stationary();
  noise_ = 1;
  // Where some combination of the parameters has no effect, the promise
  // of the undamped step is that of a singular matrix, rounding along the
  // combination: converged() judges the combination instead.
  if (st || (method != kBL && differences_blind())) return true;
  dependence_pass_ =
      method != kBL && undamped_factor &&
      dependent(npar, hmat, iperm, nfree, qpwork, pold, plow, pupp, ndrv != 0, ssnd);
  return dependence_pass_;
}

// The verdict on a retreat pass (retreat_step): accepted where the linear
// model describes it, else another pass while PASS_LIMIT allows.
Luebrn::Decision Luebrn::retreat_verdict(bool failed, IWORD pass_limit) {
  if (!failed) {
    // Taken where the linear model describes it: a decrease it predicts
    // beyond the rounding, reached to within a factor of four.
    const double pred = objb - objp, ratio = (objb - obja) / pred;
    const bool taken = pred > rounding() && ratio >= 0.25 && ratio <= 4;
    if (taken) {
      rlm = rlm_kept_;
      lent = std::max(lent, len);
      expand = false;
      negligible_run_ = 0;
      return kAccepted;
    }
  }
  if (npass >= pass_limit) {
    *istat = ORVK_REG_TRIALS_FAILED;
    return kPhaseEnd;
  }
  return kNextPass;
}

// The ratio of the actual to the predicted decrease of the trial.
double Luebrn::ratio_of() const {
  // A trial where the model failed (an objective that is not finite) did
  // worse than any step: the step is shortened like one that raised the
  // objective.
  if (!std::isfinite(obja)) return -1.0;
  // Equal base and predicted objectives give no scale: take the middle.
  return objp != objb ? (objb - obja) / std::fabs(objb - objp) : 0.5;
}

// The next target length and damping from the trial's RATIO: the target
// shrinks after a poor ratio and grows after a good one, the damping grows
// with it after a rise of the objective.
void Luebrn::steer_target(double ratio, bool failed) {
  double fct = ratio <= 0 ? 2.0 : 1.0;
  if (ratio <= kRatioPoor) fct *= 2;
  if (ratio >= kRatioGood) fct /= 2;
  if (ratio >= kRatioVeryGood) fct /= 2;
  if (npass > 1) fct = std::max(fct, 0.5);
  // A trial that took second-order corrections to pass went as far as the
  // curvature of the residuals allows: a longer step misses the linear
  // model by the square of its length, beyond what the corrections
  // restore.  The target does not grow after two or more of them, and
  // grows at most twofold after one.
  // Not so where some point is heavy and the first correction was short
  // against the step (kCorrectionSmall): there the corrections only
  // restore the heavy residuals, which the point's weight makes far larger
  // than the step's decrease however short the step, so that nearly every
  // trial takes two; holding the target then holds steps that the linear
  // model describes well to the length where the run first needed them.
  if (heavy_ && corrections_ >= 1 && first_share_ <= kCorrectionSmall)
    fct = std::max(fct, 0.5);
  else if (corrections_ >= 2)
    fct = std::max(fct, 1.0);
  else if (corrections_ == 1)
    fct = std::max(fct, 0.5);
  // A trial where the model failed (an objective that is not finite) lies
  // beyond the reach of the linear model by more than any ratio tells: the
  // target shrinks tenfold more, so that ten passes can reach back into
  // the region where the model is defined.
  if (failed) fct *= 10;
  lent = len / fct;
  expand = len <= kNegligibleLen * plen;
  if (ratio <= 0) rlm *= fct;
}

// The verdict on the trial of pass NPASS: another pass, the step accepted,
// or the end of the phase.
Luebrn::Decision Luebrn::decide() {
  rch = len / std::max(plen, floor_);
  undamped_factor = capped_stationary_ = capped_full_ = false;
  // A short step proves convergence only where the first-order conditions
  // hold; one shortened by the damping does not.
  // A trial where the model failed proves nothing, however short the step.
  const bool failed = !std::isfinite(obja);
  if (!failed) drop_ = std::max(drop_, objb - obja);
  // A trial that is the base point (a step below the resolution of P) or
  // that changes the objective by no more than its rounding is a stall,
  // never progress:
  // it ends the iteration converged where the first-order conditions hold,
  // and is otherwise rejected (ten of them end the phase), so that a run of
  // such steps cannot spend the iteration limit.
  // In Britt-Luecke iterations the estimates are part of the state: a trial
  // at the same parameters whose measurement update lowers the merit beyond
  // its rounding is progress, not a stall.
  // Where some point is heavy, the rounding is that of the residuals
  // themselves (fine_rounding): rounding() counts several units of the
  // precision of every term at the heavy point's weight, and took for a
  // stall trials that lowered the objective as the linear model predicted,
  // by more than TOL of it, so that the run ended at the base point above
  // the minimum.
  const double level = stall_level();
  const bool stall = !failed && ((same_point_ && method != kBL) || obja == objb ||
                                 std::fabs(obja - objb) <= level);
  // A relative change of the parameters at the resolution of P is
  // negligible whatever TOL asks.
  const bool negligible_step = std::max(std::min(kNegligibleLen, tol), kRchRound) >= rch || stall;
  if (negligible_step && !failed) {
    if (at_limit()) return verdict();
    if (stationary()) return unconfirmed_step() ? kAccepted : verdict();
    if (unresolved()) return verdict();
  }
  // A trial where the model failed (its objective is not finite) says
  // nothing of the linear model, only that the model is not defined there.
  // After the first such trial of an iteration the next pass retreats along
  // the undamped step (retreat_step), as a line search does, where that
  // step is finite: more damping turns the step towards the gradient, which
  // may run into the region where the model fails and keep the run on its
  // edge.  The damping and the target shrink all the same, for the passes
  // after a retreat that fails; a retreat that is taken keeps the damping of
  // the failed step.  (The retreat is a pass beyond the ten.)
  const IWORD pass_limit = retreated_ ? kMaxPasses + 1 : kMaxPasses;
  if (retreat_pass_) return retreat_verdict(failed, pass_limit);
  if (failed && !retreated_) {
    retreated_ = retreat_next_ = true;
    rlm_kept_ = rlm;
  }
  double ratio = 0, d = objb - objp;
  if (expand) {
    ratio = ratio_of();
    // A negligible step does not grow with the target (its length is
    // accepted whatever the target), so it is judged at once instead of
    // being tried again: every pass then ends the iteration or counts
    // towards its ten failures.
    const bool negligible = len <= kNegligibleLen * plen;
    if (!negligible && ratio > kRatioPoor && rlm > kDampMin && obja <= best_) {
      best_ = obja;
      lent *= 2;
      return kNextPass;
    }
    if (!negligible && (ratio <= 0 || obja > best_) && npass > 1) {
      expand = false;
      lent /= 2;
      return kNextPass;
    }
  } else {
    const bool qobj = std::fabs(objb - objp) <= objb * tol && std::fabs(objb - obja) <= objb * tol;
    const bool settled = !failed && ((iterno <= kRefreshIterations && rch <= tol && qobj) ||
                                     (iterno > kRefreshIterations && (rch <= tol || qobj)));
    if (settled) {
      if (at_limit()) return verdict();
      if (stationary()) return unconfirmed_step() ? kAccepted : verdict();
    }
    if (iterno == *iter) {
      *istat = ORVK_REG_MAX_ITERATIONS;
      return kPhaseEnd;
    }
    d = objb - objp;
    ratio = ratio_of();
  }
  steer_target(ratio, failed);
  // A trial whose objective is not finite (the model failed there) is no
  // improvement, whatever the comparisons with NaN say.
  const bool rejected =
      (d > 0 && ratio < 0) || obja >= kRiseReject * objb || !std::isfinite(obja) || stall;
  if (rejected && !(refresh && iterno <= kRefreshIterations && obja <= kRiseRefresh * objb)) {
    if (npass >= pass_limit) {
      if (!failed && at_noise_floor()) return unconfirmed_step() ? kAccepted : verdict();
      *istat = ORVK_REG_TRIALS_FAILED;
      return kPhaseEnd;
    }
    return kNextPass;
  }
  // Negligible steps accepted one after another, where the first-order
  // conditions do not hold (derivatives that do not describe the values,
  // steps held at the floor of their length), lower S by next to nothing:
  // kStallRun of them in a row end the phase unconverged instead of
  // spending the iteration limit.
  // A step at the floor of the step lengths counts as negligible here
  // whatever TOL asks, for no shorter step will be tried; the run ends
  // converged all the same where the first-order conditions hold.
  // In Britt-Luecke iterations a negligible step of the parameters still
  // makes progress where the measurement update lowers the merit by more
  // than TOL of it (the estimates converge while the parameters, held by
  // a bound or already converged, stand still).
  const bool estimates_move =
      method == kBL && !(std::fabs(objb - obja) <= std::max(tol * objb, rounding()));
  const bool stalled_step = (negligible_step || rch <= kFloorRch) && !estimates_move;
  negligible_run_ = stalled_step && !failed ? negligible_run_ + 1 : 0;
  if (negligible_run_ >= kStallRun) {
    if (at_limit()) return verdict();
    if (stationary()) return unconfirmed_step() ? kAccepted : verdict();
    *istat = ORVK_REG_MAX_ITERATIONS;
    return kPhaseEnd;
  }
  return kAccepted;
}

// The Levenberg-Marquardt step of a pass: the damping RLM is steered until
// the scaled step length LEN is about the target LENT (at most 20 solves);
// P receives the trial point POLD + DELP within the bounds.
void Luebrn::target_length_step() {
  retreat_pass_ = false;
  if (retreat_next_) {
    retreat_next_ = false;
    if (retreat_step()) return;
  }
  const double rmis = host::rmisval();
  rlm = std::max(rlm, kDampMin);
  double hi = rmis, lo = -rmis, rlm1 = 0, len1 = 0;
  if (!(lent > 0)) lent = kNegligibleLen * (std::fabs(plen) + floor_);
  IWORD n = 1;
  for (;;) {
    // P, about to receive the trial point, keeps the undamped diagonal
    // meanwhile, so that the damping leaves no trace in HMAT.
    for (IWORD j = 1; j <= npar; ++j) {
      P(j) = H(j, j);
      H(j, j) += rlm * DSCAL(j);
      step_box(PLOW(j), PUPP(j), POLD(j), STPLO(j), STPUP(j));
      DELP(j) = 0;
    }
    ORVK_QUADPR(&npar, hmat, &npar, grad, stplo, stpup, delp, &fobj, iperm, &nfree, qpwork);
    note_step(fobj);
    for (IWORD j = 1; j <= npar; ++j) H(j, j) = P(j);
    rows_step(rlm, delp, fobj);
    double sl = 0, sp = 0;
    for (IWORD j = 1; j <= npar; ++j) {
      // DELP lies within PLOW - POLD .. PUPP - POLD, but the sum rounds
      // when POLD is large against its bound: keep P on the bound then.
      P(j) = std::min(std::max(PLOW(j), POLD(j) + DELP(j)), PUPP(j));
      sl += DSCAL(j) * DELP(j) * DELP(j);
      sp += DSCAL(j) * POLD(j) * POLD(j);
    }
    len = std::sqrt(sl);
    plen = std::sqrt(sp);
    if (expand && npass == 1) {
      const double l = std::max(plen, floor_);
      lent = method == kBL ? std::min(std::max(kTargetMin * l, len), kTargetMaxBL * l)
                           : std::max(len, kTargetMin * l);
    }
    // A negligible step ends the steering, but not one that the damping
    // alone makes negligible where the damping is scaled by the capped
    // diagonal (a heavy point) and the derivatives are the model's: there
    // a damping carried over from a rejected trial can leave every step of
    // the iteration negligible and alike, so that its passes fail without
    // the damping ever falling.  (With difference quotients a negligible
    // step is where their truncation is judged, unresolved(); the break
    // stands there.)
    const bool negligible =
        len <= kNegligibleLen * plen &&
        !(capped_damping_ && ndrv == 0 && len < lent && rlm > kDampMin);
    if ((rlm <= kDampMin && len <= lent) || negligible ||
        std::fabs(len - lent) / lent <= kLenMatch)
      break;
    if (kprint >= kPrintDamping) lm_line(n);
    if (len < lent)
      hi = rlm;
    else
      lo = rlm;
    double q;
    if (n == 1) {
      q = (rlm + bshift) * len / lent - bshift;
    } else if (kSameLenLo * len1 <= len && len <= kSameLenHi * len1) {
      q = len < lent ? rlm / 4 : 4 * rlm;
    } else {
      bshift = (rlm * len - rlm1 * len1) / (len1 - len);
      q = (rlm + bshift) * len / lent - bshift;
    }
    if (q < kDampMin)
      q = kDampMin;
    else if (n == 1)
      q = std::min(q, 10 * (rlm + 1));
    q = len < lent ? std::min(q, kDampDown * rlm) : std::max(q, kDampUp * rlm);
    if (lo >= q)
      q = lo + kBracketStep * (rlm - lo);
    else if (q > hi)
      q = hi + kBracketStep * (rlm - hi);
    ++n;
    rlm1 = rlm;
    len1 = len;
    rlm = q;
    if (n > kMaxSolves) break;
  }
  lent = std::max(lent, kNegligibleLen * (std::fabs(plen) + floor_));
  same_point_ = true;
  for (IWORD j = 1; j <= npar; ++j) same_point_ = same_point_ && P(j) == POLD(j);
  if (kprint >= kPrintDamping) lm_line(n);
  if (kprint >= kPrintDetail) step_lines();
}

// The step of the pass after the first trial of an iteration where the
// model failed (P holds that trial point): the undamped step of the
// iteration's linear model (within the bounds), shortened so that no
// parameter moves by more than half of what it moved in the failed step,
// nor by more than half of the undamped step.  False (no retreat) where
// that leaves less than a thousandth of the failed step's scaled length, or
// the undamped step is not finite.
bool Luebrn::retreat_step() {
  if (!(objb > 0)) return false;
  double lf = 0;
  for (IWORD j = 1; j <= npar; ++j) {
    const double dfail = P(j) - POLD(j);
    lf += DSCAL(j) * dfail * dfail;
  }
  undamped_step(delp, true);
  double t = 0.5, sl = 0;
  for (IWORD j = 1; j <= npar; ++j) {
    const double dfail = P(j) - POLD(j);
    if (DELP(j) != 0) t = std::min(t, 0.5 * std::fabs(dfail) / std::fabs(DELP(j)));
    sl += DSCAL(j) * DELP(j) * DELP(j);
  }
  const double l = t * std::sqrt(sl);
  if (!std::isfinite(l) || !(l > kRetreatMin * std::sqrt(lf))) return false;
  for (IWORD j = 1; j <= npar; ++j) {
    DELP(j) *= t;
    P(j) = std::min(std::max(PLOW(j), POLD(j) + DELP(j)), PUPP(j));
  }
  len = l;
  same_point_ = true;
  for (IWORD j = 1; j <= npar; ++j) same_point_ = same_point_ && P(j) == POLD(j);
  retreat_pass_ = true;
  if (kprint >= kPrintDetail) step_lines();
  return true;
}

// One iteration; returns false when the run goes to its end.
bool Luebrn::iteration() {
  const IWORD k = iterno;
  ORVK_CLUEBR.STATUS = k;
  rmax = kAdjustTrial;
  VLK_PPITER();
  *istat = ORVK_REG_CONVERGED;
  {
    const IWORD one = 1;
    VLK_TIMINT(&one, &t0, &t);
  }
  method = (kd != kNoBrittLuecke && k > kd) ? kBL : (iods == kIodsWeighted ? kWL : kDM);
  const char* tg = (method == kBL || lform9) ? "BL" : (method == kWL ? "WL" : "DM");
  tag[0] = tg[0];
  tag[1] = tg[1];
  if (kprint >= kPrintIterations) progress(k);
  if (k == 1) {
    host::tprev() = t;
  } else {
    const double old = host::tprev();
    host::tprev() = t;
    if (time_exhausted(t, old)) {
      time_limit_box(host::repunit());
      *istat = ORVK_REG_TIME_LIMIT;
      return false;
    }
  }
  mu_prev = mu;
  linear_model();
  // A step that left the model saturated (saturation_entered) is treated as
  // one where the model failed: the run returns to the base it left and
  // steps again, a tenth as far, so that it does not settle where some
  // parameters have lost all effect while a minimiser that they shape lies
  // within reach.
  if (saturated_entry_) {
    ++saturated_returns_;
    const double back = len;
    lbase = lderz = fact_base = true;
    linear_model();
    lent = kSaturatedShrink * back;
    expand = false;
  }
  // Constraint values or a gradient that are not finite at the start point
  // leave nothing to iterate on (every step would be taken from them): the
  // run ends unconverged at once, and says why.
  if (k == 1) {
    bool finite = gradient_finite();
    for (IWORD i = 1; i <= ndat && finite; ++i)
      for (IWORD j = 1; j <= NCONS(i); ++j) finite = finite && std::isfinite(F(j, i));
    if (!finite) {
      no_finite_start_ = true;
      *istat = ORVK_REG_MAX_ITERATIONS;
      return false;
    }
  }
  if (iterno <= kEarlyIterations)
    lent = std::max(lent, kEarlyTarget * tol * std::max(plen, floor_));
  npass = 0;
  // No trial yet: the best objective is infinite (the host's missing-value
  // marker would be a bound on the objective, which weighted data in small
  // standard deviations or large units exceed).
  best_ = HUGE_VAL;
  drop_ = -HUGE_VAL;
  retreated_ = retreat_next_ = false;
  refresh = false;
  if (confirming_) {
    confirming_ = false;
    if (confirmed()) {
      // The central quotients' promise, like any other, may lie above TOL
      // and below the objective's rounding (unconfirmed_step).
      npass = 1;
      if (iterno != kd && unconfirmed_step()) return take_trial();
      converged();
      return phase_end();
    }
  }
  for (;;) {
    ++npass;
    target_length_step();
    trial_evaluation();
    const Decision dcs = decide();
    if (dcs == kNextPass) continue;
    // A verdict to be confirmed (verdict()): the trial is taken where it
    // lowered the objective; otherwise P returns to the base point, whose
    // values and factors the trial's evaluation may have replaced, and the
    // next iteration evaluates it again.
    if (dcs == kConfirm && !(obja < objb)) {
      for (IWORD j = 1; j <= npar; ++j) P(j) = POLD(j);
      *ssq = objb;
      lbase = lderz = fact_base = true;
      return next_iteration();
    }
    if ((dcs == kAccepted || dcs == kConfirm) && iterno != kd) return take_trial();
    return phase_end();
  }
}

// The trial of the iteration is taken: its values become the base of the
// next iteration.
bool Luebrn::take_trial() {
  lderz = !refresh;
  lbase = false;
  fact_base = false;
  for (IWORD i = 1; i <= ndat; ++i) {
    for (IWORD j = 1; j <= NCONS(i); ++j) F(j, i) = FTRY(j, i);
    if (method == kBL)
      for (IWORD m = 1; m <= NMEAS(i); ++m) Z(m, i) = ZNEW(m, i);
  }
  return next_iteration();
}

bool Luebrn::next_iteration() {
  ++iterno;
  if (iterno > *iter) {
    iterno = *iter;
    *istat = ORVK_REG_MAX_ITERATIONS;
    return false;
  }
  return true;
}

// Phase end: measurement adjustment after a Deming or weighted-least-squares
// iteration, or the closing tests of a Britt-Luecke iteration.  Returns true
// when the run goes on with the next iteration.
bool Luebrn::phase_end() {
  if (method == kBL) {
    if (obja < objb) {
      for (IWORD i = 1; i <= ndat; ++i)
        for (IWORD m = 1; m <= NMEAS(i); ++m) Z(m, i) = ZNEW(m, i);
    } else {
      for (IWORD j = 1; j <= npar; ++j) P(j) = POLD(j);
      *ssq = s0;
    }
    if (*istat != ORVK_REG_CONVERGED) return false;
    // The penalty sums are judged against the adjustment sum, or against
    // the floor of the squared lengths where that sum is about 0 (the units
    // of the data decide neither).
    const double m = std::max(floor_ * floor_, *ssq);
    if (t1pen > kUnmet * m)
      *istat = ORVK_REG_CONSTRAINTS_UNMET;
    else if (t0pen > kLoose * m && t2pen > kLoose * m)
      *istat = ORVK_REG_CONSTRAINTS_LOOSE;
    return false;
  }
  // The phase ends at the better of the base point and the last trial: a
  // trial that raised the objective (a rejected one) is dropped, and so is
  // one whose objective is not finite (where the base's is infinite too,
  // the comparison alone would keep it).
  const bool trial_kept = obja <= objb && std::isfinite(obja);
  if (!trial_kept) back_to_base();
  for (IWORD j = 1; j <= npar; ++j) PSAVE(j) = P(j);
  expand = true;
  negligible_run_ = 0;
  if (kd >= 0) {
    kd = iterno;
    rlm = std::min(rlm, 1.0);
  }
  rmax = kd == kNoBrittLuecke ? kAdjustFree : kAdjustPhaseEnd;
  lbase = lderz = true;
  lderp = false;
  search_limit = kMeritTrials;
  const IWORD sw = std::min<IWORD>(ndrv, 1);
  if (method == kWL) {
    // In the nine-argument form the constraint values of the trial kept
    // (FBASE, from its evaluation) and FZ = -1 are those of the point:
    // no new evaluation is needed.
    if (lform9 && trial_kept)
      std::copy(fbase, fbase + ncmax * ndat, ftry);
    else
      derive(sw, ftry, f);
    covi();
  }
  // An adjustment that is not finite (the model gave no finite value or
  // derivative at the estimates of a pass) has failed: further passes would
  // start from estimates that are not numbers.  The estimates of the pass
  // before stand (ZFIRST, free between Britt-Luecke searches, keeps them),
  // and the adjustment ends as one that did not converge.
  const IWORD nz = nmmax * ndat;
  bool finite = true;
  for (IWORD c = 1; c <= nzmit; ++c) {
    std::copy(z, z + nz, zfirst);
    LBPRED(ndat, nmmax, nmeas, ncmax, ncons, w, ftry, fz, zm, z, r, lam, rmax, z, reladj, dz);
    if (kprint >= kPrintDetail) pass_line(c);
    finite = std::isfinite(reladj);
    if (!finite) std::copy(zfirst, zfirst + nz, z);
    if (kd < 0) return false;
    if (!finite) break;
    if (reladj <= kAdjustDone) return next_iteration();
    derive(sw, ftry, f);
    covi();
    for (IWORD i = 1; i <= ndat && finite; ++i)
      for (IWORD j = 1; j <= NCONS(i); ++j) {
        finite = finite && std::isfinite(FTRY(j, i));
        for (IWORD m = 1; m <= NMEAS(i); ++m)
          finite = finite && std::isfinite(fz[(j - 1) + ncmax * ((m - 1) + nmmax * (i - 1))]);
      }
    if (!finite) {
      std::copy(zfirst, zfirst + nz, z);
      break;
    }
    LBLINC(ndat, nmmax, nmeas, ncmax, ncons, ftry, fz, zm, z);
  }
  search_limit = kMeritTrialsAfterFailedAdjustment;
  if (kprint >= kPrintIterations && nzmit >= 2) adjustment_failed();
  // F served as work of the last passes: evaluate the base point again;
  // FZ and the weights already belong to the adjusted estimates, unless
  // the adjustment failed there.
  lbase = true;
  lderz = !finite;
  return next_iteration();
}

// The estimates of a general-form run at the returned parameters: the
// measurements projected onto the constraints at P, and SSQ the weighted
// sum of squares of those adjustments.  The iterations leave estimates of
// a linearised update (a Britt-Luecke trial that was not taken, one whose
// update was cut short, the unlimited update after the last Deming step),
// which need not satisfy the constraints at P.  FTRY takes the constraint
// values, ELIN the linearised residuals, LAM the multipliers; a rank loss
// of a weight block here changes no status (the iterations reported it).
void Luebrn::project_estimates() {
  if (lform9 || ndat < 1 || iterno < 1) return;
  const IWORD sw = std::min<IWORD>(ndrv, 1);
  for (IWORD pass = 1; pass <= kProjectPasses; ++pass) {
    lbase = lderz = true;
    lderp = false;
    derive(sw, ftry, f);
    bool finite = true;
    for (IWORD q = 0; q < ncmax * ndat && finite; ++q) finite = std::isfinite(ftry[q]);
    for (IWORD q = 0; q < ncmax * nmmax * ndat && finite; ++q) finite = std::isfinite(fz[q]);
    if (!finite) return;
    IWORD ierr = 0;
    LBCOVI(iunit, ndat, nmmax, nmeas, ncmax, ncons, fz, r, w, wpack, ierr);
    std::copy(ftry, ftry + ncmax * ndat, elin);
    LBLINC(ndat, nmmax, nmeas, ncmax, ncons, elin, fz, zm, z);
    double rel = 0;
    LBPRED(ndat, nmmax, nmeas, ncmax, ncons, w, elin, fz, zm, z, r, lam, HUGE_VAL, z, rel, dz);
    if (!(rel > kProjectTol)) break;
  }
  double s = 0;
  for (IWORD i = 1; i <= ndat; ++i)
    for (IWORD m = 1; m <= NMEAS(i); ++m) {
      const double a = Z(m, i) - ZM(m, i);
      // An exact measurement (R = 0) is not adjusted and adds nothing.
      if (a != 0) s += (a / R(m, i)) * (a / R(m, i));
    }
  *ssq = s;
}

void Luebrn::finish(bool forced) {
  if (forced) kprint = std::max<IWORD>(kprint, 2);
  project_estimates();
  ORVK_PPSCLR.EVALKIND = kEvalPoint;
  ++*ncall;
  ORVK_CLUEBR.STATUS = kStatusFinal;
  const double* first = kd == kNoBrittLuecke ? zm : z;
  const double* second = kd == kNoBrittLuecke ? (casewd == 0 ? z : zm) : zm;
  LBFCN(first, second, mdat2, p, ndat, nmmax, nmeas, mdat1, npar, ncmax, ncons,
        ORVK_REG_REQ_FINAL, f, fz_scratch(), fp_scratch(), lform9, model, muser);
  ORVK_CLUEBR.STATUS = 0;
  VLK_PPEXT();
  prune();
  // A fit accepted only because the normal matrix showed a combination
  // without effect, where the judgement with capped weights finds none,
  // has not been shown to meet the first-order conditions: unconverged.
  if (*istat == ORVK_REG_CONVERGED && rested_on_dependence_ && !any_undetermined)
    *istat = ORVK_REG_MAX_ITERATIONS;
  // A converged fit whose data do not determine every parameter keeps its
  // fitted values but says so: the warning code 2 (the report is not
  // forced for it).
  if (*istat == ORVK_REG_CONVERGED && any_undetermined) *istat = ORVK_REG_UNDETERMINED;
  if (kprint >= kPrintFinal) final_report();
  statistics();
  *iter = iterno;
  ORVK_PPSCLR.EVALKIND = kEvalNone;
}

void Luebrn::run() {
  casewd = ORVK_PXRICASE.CASEWD;
  ORVK_PPSCLR.EVALKIND = kEvalNone;
  ORVK_CLUEBR.STATUS = 0;
  iunit = host::repunit();
  kd = (kdem < 0 || kdem >= *iter) ? kNoBrittLuecke : (kdem == 0 ? kLeastDeming : kdem);
  // KPRINT = IPRINT - 1, the smallest IWORD kept as it is (below every level).
  kprint = iprint == std::numeric_limits<IWORD>::min() ? iprint : iprint - 1;
  *ncall = 0;
  iterno = 1;
  *sigma = 0;
  *ssq = host::rmisval();
  for (IWORD k = 0; k < npar; ++k) p[k] = std::min(std::max(plow[k], p[k]), pupp[k]);
  // PSAVE, written at the end of the first phase, keeps the start values
  // until then.
  for (IWORD k = 0; k < npar; ++k) psave[k] = p[k];
  VLK_PPENT();
  if (kprint >= kPrintDetail) echo();
  for (IWORD i = 0; i < nmmax * ndat; ++i) z[i] = zm[i];
  lbase = lderz = true;
  if (ndrv == 0 && kprint >= kCheckLevel) {
    write_empty(iunit);
    write_rec(iunit, " NUMERICAL DERIVATIVES FOR CHECKING ANALYTICAL DERIVATIVES");
    lderp = true;
    derive(2, f, ftry);
  }
  for (IWORD k = 0; k < npar; ++k) dscal[k] = 0;
  fact_base = fact_cov = true;
  heads[0] = heads[1] = heads[2] = 0;
  method = (kd != kNoBrittLuecke && 1 > kd) ? kBL : (iods == kIodsWeighted ? kWL : kDM);
  tag[0] = (method == kBL || lform9) ? 'B' : (method == kWL ? 'W' : 'D');
  tag[1] = (method == kBL || lform9) ? 'L' : (method == kWL ? 'L' : 'M');
  obja = objb = host::rmisval();
  if (*iter < 1) {
    iterno = *iter;
    *istat = ORVK_REG_MAX_ITERATIONS;
    finish(true);
    return;
  }
  {
    const double u = std::sqrt(data_size());
    floor_ = u > 0 && std::isfinite(u) ? kLenFloor * u : kLenFloor;
  }
  // Nor has the previous iteration a base objective yet (the comparison of
  // the Deming objectives).
  objb = HUGE_VAL;
  rlm = 1;
  bshift = kShiftStart;
  lent = kLenStart / kLenFloor * floor_;
  mu = 1;
  expand = true;
  search_limit = kMeritTrials;
  while (iteration()) {
  }
  finish(*istat != ORVK_REG_CONVERGED);
}

}  // namespace orvika

// ORVK_LUEBRN: default regression engine; arguments and codes in orvika/regress.h.
extern "C" ORVK_API void ORVK_LUEBRN(
    const IWORD* NPAR, const IWORD* NMMAX, const IWORD* NMEAS, void* MDAT1, const IWORD* NDAT,
    const IWORD* NCMAX, const IWORD* NCONS, const IWORD* ARG8, const IWORD* LPACK, double* F,
    double* P, double* Z, const double* ZM, void* MDAT2, double* FZ, double* FP, const double* R,
    double* W, double* WPACK, double* ZFIRST, double* FPW, double* DELP, double* ZNEW,
    double* ELIN, double* GRAD, double* HMAT, double* STPLO, double* STPUP, double* CPACK,
    ORVK_MODELFN MODEL, const IWORD* IPRINT, const IWORD* IODS, IWORD* ISTAT, IWORD* ITER,
    const IWORD* ARG35, const double* TOL, IWORD* IPERM, const IWORD* KDEM, const IWORD* ISV,
    double* SIGMA, double* SSQ, double* FTRY, const IWORD* NZMIT, const void* ARG44,
    const IWORD* NDRV, const double* SSND, IWORD* NCALL, const void* ARG48, const double* PLOW,
    const double* PUPP, double* QPWORK, void* ARG52, void* ARG53, void* ARG54, void* MUSER,
    double* POLD, double* DSCAL, double* LAM, double* LAM2, double* FBASE, double* DZ,
    double* PSAVE, const double* PSCL) {
  orvika::Luebrn e{{*NPAR,  *NMMAX, *NDAT,   *NCMAX, *LPACK, NMEAS,  NCONS,  MDAT1,  MDAT2,
                    MUSER,  F,      P,       Z,      ZM,     FZ,     FP,     R,      W,
                    WPACK,  FPW,    DELP,    ELIN,   GRAD,   HMAT,   STPLO,  STPUP,  CPACK,
                    MODEL,  *IPRINT, *IODS,  ISTAT,  ITER,   *TOL,   IPERM,  *KDEM,  *ISV,
                    SIGMA,  SSQ,    FTRY,    *NDRV,  *SSND,  NCALL,  PLOW,   PUPP,   QPWORK,
                    PSCL},
                   ZFIRST,
                   ZNEW,
                   std::max<IWORD>(*NZMIT, 1),
                   POLD,
                   DSCAL,
                   LAM,
                   LAM2,
                   FBASE,
                   DZ,
                   PSAVE};
  e.lform9 = *KDEM == orvika::kKdemNineArg;
  const bool numeric = *NDRV != 0 || *IPRINT > orvika::luebrn_tol::kCheckLevel;
  if (!e.start_ok(*IODS == orvika::luebrn_tol::kIodsWeighted, numeric) || !e.data_ok("LUEBRN")) {
    // No fit, so no estimate of its standard deviation.
    *SIGMA = orvika::host::rmisval();
    return;
  }
  e.run();
}
