// State of one ORVK_LUEBRN run: the caller's arguments and the run values
// carried between the steps of the call.  Not shared between calls.
#pragma once

#include "orvika/regress.h"
#include "regress/constants.hpp"
#include "regress/regress.hpp"

namespace orvika {

struct Luebrn : EngineArgs {
  // ---- arguments of this engine only
  double *zfirst, *znew;
  IWORD nzmit;
  double *pold, *dscal, *lam, *lam2, *fbase, *dz, *psave;
  Vec1<double> POLD{pold}, DSCAL{dscal}, PSAVE{psave};
  Mat1<double> ZNEW{znew, nmmax};

  // ---- run state
  IWORD iterno = 1;
  bool lbase = true, lderz = true, lderp = false;
  bool fact_base = true, fact_resid = false, fact_cov = true;
  double rmax = luebrn_tol::kAdjustTrial;
  double len = 0, plen = 0, lent = luebrn_tol::kLenStart, rlm = 1, bshift = luebrn_tol::kShiftStart;
  double mu = 1, mu_prev = 1;
  bool expand = true;
  IWORD search_limit = luebrn_tol::kMeritTrials;
  double objb = 0, objp = 0, obja = 0, objb_prev = 0, rch = 0, reladj = 0;
  double s0 = 0, t0pen = 0, s1 = 0, t1pen = 0, s2 = 0, t2pen = 0, merit_base = 0;
  IWORD npass = 0;
  bool once_msg = true;
  IWORD heads[3] = {0, 0, 0};  // BL, WL, DM
  char tag[3] = "DM";
  bool refresh = false;
  double best_ = 0;
  // The bounded step's factor (IPERM, NFREE, QPWORK, HMAT's lower triangle)
  // is that of the undamped normal matrix at POLD: the first-order test of
  // this decision made it.
  bool undamped_factor = false;
  // The last noise-floor test passed only because the normal matrix showed
  // a combination without effect (DEPENDENCE_PASS_), and the convergence
  // that ended the run rested on it (RESTED_ON_DEPENDENCE_).
  bool dependence_pass_ = false, rested_on_dependence_ = false;
  // The last first-order test passed on the rows of points that weigh far
  // above the others (capped_promise), the capped matrix full rank.
  bool capped_stationary_ = false;
  // The last first-order test took its promise from those rows (the capped
  // matrix full rank), whether or not it passed.
  bool capped_full_ = false;
  // The last first-order test passed by an exact fit alone, the step still
  // promising a decrease.
  bool exact_only_ = false;
  // The damping of this iteration is scaled by the capped diagonal (some
  // point weighs far above the others).
  bool capped_damping_ = false;
  // Some point weighs above the cap of the capped matrix (its diagonal
  // taken this iteration); a step of this iteration was solved from the
  // summed matrix all the same (a bound held the step of the rows).
  bool heavy_ = false, swamped_step_ = false;
  // The last first-order test passed with a promise above TOL of the
  // objective that only the objective's rounding covered; the steps taken
  // on such promises (unconfirmed_step).
  bool unconfirmed_gain_ = false;
  IWORD unconfirmed_steps_ = 0;
  bool unconfirmed_step();
  void back_to_base();
  bool take_trial();
  // The decrease that undamped step promises, relative to the objective.
  double promised = 0;
  // Floor of the scaled lengths (relative to the weighted measurements).
  double floor_ = 1;
  // The last trial point is the base point (its step rounds away).
  bool same_point_ = false;
  // Iterations in a row whose accepted step was negligible without the
  // first-order conditions holding (a stall that still lowers S a little).
  IWORD negligible_run_ = 0;
  // The largest decrease of the objective that a trial of the iteration
  // reached (OBJB - OBJA), and the rounding levels of the objective within
  // which the first-order test counts a promised decrease as nil (1 but at
  // the end of ten failed trials).
  double drop_ = 0, noise_ = 1;
  // A trial of the iteration failed in the model and the iteration has
  // retreated along its undamped step (once per iteration), the next pass
  // retreats, this pass is the retreat; the damping of the failed step.
  bool retreated_ = false, retreat_next_ = false, retreat_pass_ = false;
  double rlm_kept_ = 0;
  // Second-order corrections taken by the trial of this pass.
  IWORD corrections_ = 0;
  // The first correction's scaled length against the step's.
  double first_share_ = 0;
  bool retreat_step();
  // A combination without effect that leaves the objective as it is; the
  // pivot level at which the statistics mark undetermined parameters.
  bool flat_dependence();
  double rank_tol_ = luebrn_tol::kRankTol;
  // The linear model's difference quotients are central (a verdict reached
  // on forward ones is being, or has been, confirmed: verdict()); the next
  // iteration confirms such a verdict (confirmed()).
  bool central_ = false, confirming_ = false;

  // Derivative columns with an effect at the base (saturation_entered); the
  // linear model was just evaluated at a base where some of them lost it,
  // and returns to such bases in the run.
  IWORD live_columns_ = 0;
  bool saturated_entry_ = false;
  IWORD saturated_returns_ = 0;
  bool saturation_entered();

  enum Method { kWL, kDM, kBL };
  Method method = kDM;
  // FP holds the derivative rows whitened by the points' factors (the
  // weighted-least-squares linear model formed them), not the model's own
  // derivatives, which carry their weights through the blocks W.  Not the
  // same as METHOD == kWL at the end of a run: the phase end and the
  // estimates' projection evaluate the derivatives again (analytic ones
  // come with every evaluation there), and those replace the whitened rows.
  bool fp_whitened_ = false;

  // ---- steps (luebrn.cpp)
  void run();
  void derive(IWORD sw, double* values, double* work);
  void covi();
  bool iteration();  // false: the run goes to its end
  void linear_model();
  void target_length_step();
  void trial_evaluation();
  void trial_values(const double* zz);
  void wl_trial();
  void second_order_correction();
  void dm_trial();
  void bl_trial();
  enum Decision { kNextPass, kAccepted, kPhaseEnd, kConfirm };
  Decision decide();
  Decision verdict();
  bool confirmed();
  bool at_limit();
  bool differences_blind() const;
  bool unresolved() const;
  Decision converged();
  bool at_noise_floor();
  Decision retreat_verdict(bool failed, IWORD pass_limit);
  double ratio_of() const;
  void steer_target(double ratio, bool failed);
  bool stationary();
  bool bl_stationary();
  bool gradient_finite() const;
  double undamped_step(double* d, bool rows = false);
  void rows_step(double damp, double* d, double& q);
  const double* rows_minimiser(bool whitened, double damp, double& q, const double* ft,
                               const double* dt);
  bool rows_correction();
  double rounding() const;  // rounding level of the base objective
  double fine_rounding() const;  // rounding of the objective by the residuals
  double stall_level() const;
  double data_size() const;
  double* fz_scratch() const;
  double* fp_scratch() const;
  bool phase_end();  // true: next iteration
  bool next_iteration();
  void finish(bool forced);
  void project_estimates();

  // ---- reports (luebrn_report.cpp)
  void echo();
  void progress(IWORD k);
  void iteration_line(IWORD k, bool term);
  void gradient_lines();
  void lm_line(IWORD n);
  void step_lines();
  void constraint_messages();
  void causes_block();
  void pass_line(IWORD c);
  void adjustment_failed();
  void final_report();
  void final_values();
  void statistics();
  bool heavy_statistics();
  void prune();
  void scaled_free_block();
  IWORD nfree_qp = 0;  // free parameters of the last quadratic program
  bool any_undetermined = false;  // some parameter is marked in DSCAL
  // The model gave no finite value or derivative at the start point: the
  // run ends there, and no parameter is determined.
  bool no_finite_start_ = false;
  double pscale(IWORD k) const;
};

}  // namespace orvika
