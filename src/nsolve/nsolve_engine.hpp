// Private view of one call of ORVK_NSOLVE or ORVK_NSOLVE2: the caller's
// arguments, the state blocks, the sections of the work arrays and the
// named steps of a call.  Shared by the iteration (nsolve_engine.cpp), the
// linear solves and work-space positions (nsolve_linsolve.cpp) and the
// prints (nsolve_messages.cpp).
#pragma once

#include <algorithm>
#include <string_view>

#include "frame/views.hpp"
#include "frame/workspace.hpp"
#include "nsolve/constants.hpp"
#include "nsolve/nsolve.hpp"
#include "nsolve/work_layout.hpp"
#include "orvika/nsolve.h"
#include "orvika/sparselu.h"

namespace orvika::nsolve {

// Why a run ends with ORVK_NSOLVE_NO_STORAGE (-6), told on a line after the
// message: the sparse LU package not set up (its word ratio I4FAC is not
// 1: ORVK_SPARMI and ORVK_INITSP not done), LWORK below a length that can
// be named, or the package's factors short of room within LWORK.
enum : IWORD { kShortOther = 0, kShortStartup = 1, kShortLength = 2, kShortFactors = 3 };

// Positions of the sparse arrays in the work space.
struct SparsePos {
  IWORD ivect = 0, jvect = 0, iorn = 0, ia = 0;  // caller-side triplets (before the call)
  IWORD irp = 0, ici = 0, x = 0, nzc = 0;        // the package's result (after the call)
};

struct Engine {
  Engine(const NsolveArgs& a, int variant, NsolveSaved& sv)
      : a_(a), v2_(variant == 2), sv_(sv), N(*a.N), ICODE(*a.ICODE), ITER(*a.ITER),
        RMSERR(*a.RMSERR), S1(ORVK_NSOLV1), S2(ORVK_NSOLV2), W(N) {}

  // ---- arguments and state ---------------------------------------------------------
  const NsolveArgs& a_;
  const bool v2_;
  NsolveSaved& sv_;
  const IWORD N;
  IWORD& ICODE;
  IWORD& ITER;
  double& RMSERR;
  ORVK_NSOLV1_T& S1;
  ORVK_NSOLV2_T& S2;
  const WorkLayout W;  // the sections of WORK, BWORK and dense RWORK/IWORK

  IWORD iprint() const { return *a_.IPRINT; }
  IWORD unit() const { return *a_.IOUT; }
  bool sparse() const { return *a_.ISTOR == options_k::kSparse; }
  IWORD irscl() const { return *a_.IRSCL; }
  IWORD icscl() const { return *a_.ICSCL; }
  IWORD lwork() const { return *a_.LWORK; }
  IWORD nzd() const { return sparse() ? *a_.NZ : N * N; }  // entries of BJ

  // ---- sections of WORK and RWORK ------------------------------------------------------
  double* XS() const { return section(a_.WORK, W.xs); }
  double* FS() const { return section(a_.WORK, W.fs); }
  double* WB() const { return section(a_.WORK, W.base_x); }  // base X, or the dogleg's DXN
  double* FB() const { return section(a_.WORK, W.base_f); }  // base F
  double* DW() const { return section(a_.WORK, W.base_f); }  // dogleg work (4N)
  double* DX() const;                                         // the Newton step
  double* old_xs() const { return section(a_.BWORK, W.old_xs); }  // Broyden: XS and FS of the
  double* old_fs() const { return section(a_.BWORK, W.old_fs); }  // last Jacobian
  double* mask() const { return section(a_.BWORK, W.mask); }      // Broyden duplicate mask
  // RWORK/IWORK: one array of LWORK words (the caller passes it twice),
  // integer and real positions alike; its integer and real views.
  WorkSpace ws() const { return WorkSpace(a_.IWORK, std::max<IWORD>(lwork(), 0)); }
  IV iwork() const { return ws().ivec(1); }
  RV rhs() const { return ws().rvec(W.rhs, N); }  // right-hand side, then the bound violation
  double unscaled_step(IWORD i) const {
    const double d = DX()[i];
    return icscl() > 0 ? d * a_.CSCALE[i] : d;
  }

  // ---- the iteration (nsolve_engine.cpp) -----------------------------------------------
  void run();             // one call: a start, or the step the returned request asked for
  void start();           // defaults, input checks, positions, state, first prints
  void defaults();        // missing options take their defaults (written back)
  IWORD validate();       // 0, or the final code of a start call with bad input
  IWORD refused_option() const;  // the first option out of range (kBad...), or kBadNone
  void note_not_finite(); // a residual at a point the run takes is not finite
  void residual_pass();   // request 2 answered: scale factors (first pass), residual_rest
  bool residual_rest();   // scaled point, RMS, iteration block and tests
  bool tests();           // convergence and failure tests; true when a Jacobian is wanted
  void jacobian_pass();   // requests 6 and 7 answered: the Newton step and what follows
  void after_solve();     // ORVK_NSOLVE: bound list, best point, full or global step
  void after_solve2();    // ORVK_NSOLVE2: signed bound list, cut-step count, merit history
  void full();            // the full Newton step as the trial (request 3)
  void glob();            // the globalised step: dogleg or line search
  void dogleg_setup();    // a new dogleg base and its first trial (request 4)
  void line_search();     // ORVK_NSOLVE's line search from the current point
  void search_trial();    // its next trial (request 5)
  void relax_search();    // ORVK_NSOLVE2's relaxation search (request 5)
  void judge_full();      // request 3 answered
  void judge_dogleg();    // request 4 answered
  void judge_search();    // request 5 answered (ORVK_NSOLVE)
  void judge_relax();     // request 5 answered (ORVK_NSOLVE2)
  void accept();          // an accepted trial: step measure, iteration block, tests
  void finish(IWORD code);  // a final code, with its message below 0

  void rcscal();                                        // row and column scale factors
  void scale_x();                                       // XS from X
  void scale_point();                                   // XS and FS from X and F
  double rms() const;                                   // RMS of FS
  bool trial_bad() const;                               // F not all finite
  void update(const double* base, double t);            // X := bounded BASE + T DX
  void bndstp_from(const double* base, double lambda);  // X := BNDSTP step from BASE
  void keep_base();                                     // WB, FB := X, F
  void unit_step();                                     // the full step from X
  void restore_base();                                  // X, F := WB, FB
  void restore_dogleg_base();                           // X, F from the dogleg's base
  void compute_viol();                                  // bound violation of the full step
  double step_measure() const;                          // relative size of the last step
  bool first_step() const;                              // ITER = ITER0 + 1
  void merit_history();                                 // ORVK_NSOLVE2's reference merit
  void dogleg_trial();                                  // the dogleg's step as the trial

  // ---- linear solves and work-space positions (nsolve_linsolve.cpp) ---------------------
  bool layout(SparsePos& p) const;            // the input layout of a fresh analysis
  bool kept_positions(SparsePos& p) const;    // the input positions kept for a reuse
  bool result_positions(SparsePos& p) const;  // the positions of the package's result
  void set_positions(const SparsePos& p) const;  // input positions into ORVK_SPOPT2
  IWORD least_lwork() const;                  // least LWORK of the sparse layout
  void sparse_defaults(ORVK_SPOPT1_T& o1, ORVK_SPOPT2_T& o2) const;  // missing ones: defaults
  IWORD no_storage(IWORD why, IWORD need = 0);  // notes why for the -6 message; returns -6
  bool solve_sparse(bool broyden);            // the Newton step DX, sparse storage
  void scaled_matrix(IWORD istor, IWORD nz, bool broyden, double* bjs);  // the scaled Jacobian
  void sparse_matrix(double* bjs, IWORD nz, bool broyden, bool first);  // its scaled matrix
  IWORD sparse_failure(IWORD code);           // final code of a failed sparse solve
  bool solve_dense(bool broyden);             // the Newton step DX, dense storage
  bool dense_room();                          // LWORK holds the dense layout; else ends with -6
  bool call_dogleg(IWORD mode);               // the dogleg on the matrix of the step

  // ---- prints (nsolve_messages.cpp) -----------------------------------------------------
  void print_failure(IWORD code);
  void print_storage_cause();
  void print_refused_option();
  void print_start();
  void print_matrix(IWORD nz, const double* bjs);
  void print_solve(IWORD attempt, IWORD nz, const double* dx);
  void print_block();
  void print_terminal();
  void print_strategy(std::string_view title);
  void print_search();
  void print_relax(double r);
  void largest(std::string_view title, IWORD mode, const double* v, const double* s,
               double thresh);
  void print_bound_list();
  void print_bound_block(double ratio);
  void print_dogleg_step();
};

// Dense storage: the layout's position; sparse storage: the package's
// solution, where its option block says it left it.
inline double* Engine::DX() const {
  return section(a_.RWORK, sparse() ? ORVK_SPOPT2.X : W.dx);
}

}  // namespace orvika::nsolve
