// State of one ORVK_LUEBRI run: the caller's arguments and the run values
// carried between the steps of the call.
#pragma once

#include "orvika/regress.h"
#include "regress/regress.hpp"

namespace orvika {

struct Luebri : EngineArgs {
  // ---- arguments of this engine only
  double *zpert, *delz;
  double stpsiz;
  IWORD ibound;

  // ---- run state
  IWORD iterno = 0;
  double gamma = 0, rms = 0, slin = 0;
  bool stalled = false;     // the last line search found no lower point
  double pred_rel = 0;      // decrease predicted by the full undamped step, relative
  double obj_base = 0;      // objective of the linear model where it was formed
  double round_rel = 0;     // its rounding level, relative to it
  bool nonfinite = false;   // the last linearisation held values that are not finite
  double mu = 0;            // damping of the normal matrix (0: Gauss-Newton)
  double size = 0;          // sum of the squared weighted measurements
  // The statistics: candidates held inside their bounds by the last step,
  // or a pivot of its factor at the rounding level (the factor then does
  // not serve), and the determined block IPERM(1..NKEEP).
  bool held_inside = false;
  // The undamped normal matrix of the last iteration was singular to
  // rounding (its factor then does not serve the statistics).
  bool singular = false;
  IWORD nkeep = 0;
  // The pivot level at which the statistics mark undetermined parameters:
  // that at which a flat combination was found, where one ended the run.
  double rank_tol_ = luebri_tol::kUndeterminedPivot;
  bool flat_dependence();
  bool cancels_at_every_point(IWORD n, double level);

  // 1-based views: ZPERT and DELZ are Z-shaped, FZ(k,m,i) per point.
  Mat1<double> ZP{zpert, nmmax}, DZ{delz, nmmax};
  Arr3<double> FZ{fz, ncmax, nmmax};

  double* fp_free(bool fp_busy) const;
  void call(const double* z1, const double* z2, const double* pp, IWORD req, double* ff,
            double* ffz, double* ffp);
  void derivatives(bool check, bool deming);
  void derivative_dump(bool check);
  void line_search();
  void search_point(double gm);
  double search_trial(double gm);
  bool bend_trial(double gm, double& s);
  void free_block_solve(double* x);
  void bend_setup(double sbase);
  void keep_best();
  // The search along -DELP: the base objective, the linear model's slope
  // GRAD'DELP and curvature DELP'H DELP there, the scaled length of DELP;
  // whether its points may be corrected (bent) and whether the last one was.
  double search_base_ = 0, search_slope_ = 0, search_curv_ = 0, search_len_ = 0;
  bool bends_ = false, bent_ = false, best_bent_ = false;
  void vertex_trial(double sbest, double gbest, double& acc_g, double& acc_s);
  void final_phase();
  void project_estimates();
  // A Britt-Luecke iteration that passed the tests from estimates of the
  // iterations before is confirmed by one from the projected estimates:
  // the next iteration starts from them (pending), the current one did.
  bool projection_pending_ = false, started_projected_ = false;
  // Forward quotients in the measured values, central ones in the
  // parameters (set where a final verdict on forward quotients is confirmed).
  bool central_p_ = false;
  // The next iteration confirms such a verdict (its search is skipped
  // where the central quotients predict no more than the tests accept).
  bool confirming_ = false;
  // The model gave no finite value or derivative at the start point.
  bool no_finite_start_ = false;

  // ---- the run (luebri.cpp)
  void run();
  void enter();
  bool derivative_check();
  void no_iterations();
  void start_iterations();
  void begin_iteration(bool deming);
  bool judged_final(bool deming, double sold);
  bool unconverged();
  bool out_of_time();
  bool next_iteration();

  // ---- one iteration (luebri.cpp)
  void iteration(bool deming);
  void weights();
  void normal_matrix();
  void gradient();
  void bounded_step();
  void damping_scale();
  double* damping_words() const;
  double relative_rms(const double* step) const;
  double trust_damping(bool& solved);
  bool pivots_resolved() const;
  bool capped_regular();
  // The step from the rows where some point weighs far above the others
  // (luebri.cpp): scratch carved from FTRY, WPACK and CPACK's tail.
  bool rows_scratch();
  bool rows_solve(double damp, const double* dsc, double* d, double& q);
  double *rows_c_ = nullptr, *rows_s_ = nullptr, *rows_u_ = nullptr;
  double *rows_d_ = nullptr, *rows_h_ = nullptr;
  bool rows_room_ = false;
  // The last undamped step came from the rows.
  bool rows_undamped_ = false;
  // The last undamped factor resolves the pivots that dependent() calls
  // singular; the last step was judged regular by the capped weights.
  bool resolved_ = false, capped_ = false;
  // The final evaluation left FZ as the last iteration's derivatives (it
  // did not hand FZ to the model), so that the points' weights still hold.
  bool fz_kept_ = false;
  bool heavy_statistics();
  void hold_dependent();
  void update_parameters(double c);
  void adjustments(double c);
  void iteration_lines();

  // luebri_report.cpp
  void echo();
  void header();
  void not_converged(IWORD n);
  void final_report();
  void find_undetermined();
  bool illusory_dependence();
  void statistics(bool report);
  void rows10(const double* v, IWORD n, IWORD stride);
};

}  // namespace orvika
