// Internal routines of the data-regression engines: model calls and the host
// run protocol, packed symmetric kernels, per-point routines of ORVK_LUEBRN,
// its parameter lines, and the covariance of ORVK_LUEBRI.
//
// Array shapes (column-major, 1-based): Z-shaped NMMAX x NDAT, F-shaped
// NCMAX x NDAT, FZ(NCMAX, NMMAX, NDAT), FP(NCMAX, NPAR, NDAT),
// W(NCMAX, NCMAX, NDAT); packed symmetric (PACKSYM) element (i, j), i <= j,
// at j(j-1)/2 + i.
#pragma once

#include <algorithm>
#include <cmath>
#include <string_view>

#include "frame/format.hpp"
#include "frame/views.hpp"
#include "orvika/orvika_types.h"
#include "orvika/regress.h"
#include "regress/constants.hpp"

namespace orvika {

// The upper triangle of a symmetric matrix packed by columns (the per-point
// blocks of WPACK and CPACK, the packed kernels below): a(j, k) for j <= k
// is element k(k-1)/2 + j.
template <class T>
struct Packed1 {
  T* p = nullptr;
  T& operator()(IWORD j, IWORD k) const {
    assert(1 <= j && j <= k);
    return Vec1<T>(p)(k * (k - 1) / 2 + j);
  }
};
template <class T>
Packed1<T> packed(T* p) { return Packed1<T>{p}; }

// ---- model calls ----------------------------------------------------------

// Calls MODEL in its nine-argument form (LFORM9) or sixteen-argument form.
// In the nine-argument form the model's y_i(P) become F(1, i) - Z(1, i).
void LBFCN(const double* z, const double* zm, void* mdat2, const double* p, IWORD ndat,
           IWORD nmmax, const IWORD* nmeas, void* mdat1, IWORD npar, IWORD ncmax,
           const IWORD* ncons, IWORD req, double* f, double* fz, double* fp, bool lform9,
           ORVK_MODELFN model, void* muser);

// Constraint values and derivatives: analytic (NDRV = 0), forward (1) or
// central (>= 2) differences; P and Z come back unchanged.  On the value
// requests (1) the model's derivative arguments are FZS and FPS, arrays of
// the full sizes of FZ and FP (FZ and FP themselves when null).  Steps are
// |SSND| max(0.01 u, |x|), or |SSND| u at x = 0, with u the units of x: the
// measurement ZM of a measured variable, the typical magnitude PTYP(j) of a
// parameter (1 where these are 0, or PTYP is null).
void LBDERV(IWORD npar, IWORD ndat, IWORD nmmax, const IWORD* nmeas, void* mdat1, IWORD ncmax,
            const IWORD* ncons, IWORD ndrv, double* p, double* z, const double* zm, void* mdat2,
            double* f, double* fz, double* fp, ORVK_MODELFN model, IWORD kprint, IWORD iterno,
            double* zsave, double* fpert, double ssnd, IWORD& ncall, void* muser, IWORD iunit,
            bool lform9, bool lbase, bool lderz, bool lderp, double* fzs = nullptr,
            double* fps = nullptr, const double* ptyp = nullptr);

// ---- host run protocol ----------------------------------------------------

// True when the last iteration took more than two thirds of the time left
// (1.5 (T - TPREV) > TLIMIT - T).
bool time_exhausted(double t, double tprev);
// The time-limit box on the report unit and, when TERMON > 0, the terminal.
void time_limit_box(IWORD unit);
// Shows the records LINES(1..N) on the host terminal (when TERMON > 0).
void terminal(const Rec* lines, int n);

// ---- packed symmetric kernels ---------------------------------------------

// A = U'U with a floor |a_ii TOL| on the pivots; IRANK -1 (N <= 0), 0, or the
// first floored row.
void DMCHOL(double* a, IWORD n, double tol, IWORD& irank);
// A := inverse of the floored factor product, in place.
void DPKINV(double* a, IWORD n, double tol, IWORD& irank);
// Sum over blocks j of S_j' M_j S_j (leading NSIZE(j) entries).
double DQFORM(IWORD ld, const IWORD* nsize, IWORD nblk, const double* s, const double* m);

// True when some parameter has an effect on the weighted values, the larger
// of |P(j)| and its typical magnitude at the start, |P0(j)| + 0.01, times the
// root of the diagonal H(j, j) of the normal matrix (leading dimension NPAR),
// that is below kSaturated of the root of SIZE (the sum of the squared
// weighted measurements): the model has saturated in it, at a limit where
// the first-order conditions hold without a fit.  (A parameter whose value
// has shrunk to about 0 with an ordinary derivative column is a fit with a
// zero coefficient, not a saturation: its column, not its value, tells.)
// An effect of exactly 0 counts only for a parameter that has left its start
// value P0 (one that never had an effect stays where it was).
bool saturated(IWORD npar, const double* p, const double* h, double size, const double* p0);
// The test for one parameter of value PJ and typical magnitude TYP whose
// derivative column has the squared norm CNORM2; MOVED: the parameter has
// left its start.
inline bool saturating(double pj, double typ, double cnorm2, bool moved, double size) {
  const double effect = std::max(std::fabs(pj), typ) * std::sqrt(cnorm2);
  if (effect == 0 && !moved) return false;
  return effect <= kSaturated * std::sqrt(size);
}

// True when the objective S fits the data to rounding: S at most kExactFit
// of SIZE, the sum of the squared weighted measured values (the data's own
// scale, so that no unit of the data decides).  False for an S that is not
// a number.
inline bool exact_fit(double s, double size) { return s <= kExactFit * size; }

// True when some parameter P(j) grew beyond kRunaway typical magnitudes
// |P0(j)| + kTypicalOffset of its start.
inline bool ran_away(IWORD npar, const double* p, const double* p0) {
  for (IWORD j = 0; j < npar; ++j)
    if (std::fabs(p[j]) > kRunaway * (std::fabs(p0[j]) + kTypicalOffset)) return true;
  return false;
}
// Growth alone is no limit: a fit may lie far from its start (a constant of
// 500 started at 0).  Along a valley to infinity the parameters' effects
// cancel instead: the effect of the growth D, D'HD (H the normal matrix),
// is a vanishing part of the parameters' separate effects, sum D_j^2 H_jj
// (in y = p1 x/(p2 + x) with p1, p2 -> infinity the part is about
// (x/p2)^2), while for a genuine fit with independent derivative columns it
// stays of order one.  At or below kFlatGrowth of them the growth counts as
// having lost its effect (so does a growth whose effect is not a number).
inline bool growth_flat(double dhd, double sep) { return !(dhd > kFlatGrowth * sep); }
// True when the parameters P ran away from their start P0 (ran_away) along
// a growth D = P - P0 that has lost its effect (growth_flat) by the normal
// matrix H (upper triangle and diagonal, leading dimension NPAR), or when a
// parameter that ran away has lost its own effect (saturating, with SIZE as
// in saturated): a limit of the model at infinity, not a fit.
bool at_infinity(IWORD npar, const double* p, const double* p0, const double* h, double size);

// True when, after ORVK_QUADPR on the undamped normal matrix H (leading
// dimension NPAR; IPERM, NFREE and its work W as it left them), some
// combination of the parameters inside their bounds PLOW < P < PUPP has no
// effect on the values: a pivot of the free block's factor (W(2 NPAR + q),
// q <= NFREE), or the reduced curvature of a parameter that the step held
// although it lies inside its bounds (one without positive curvature is
// never freed), at or below dependent_level times its diagonal.  Two terms
// of the model have become one, or the parameters have followed the model to
// a limit where it is a smaller model (a constant, a step): a stationary
// point of that smaller model, not a fit.  DIFFERENCES: the derivatives are
// difference quotients of relative step SSND.
bool dependent(IWORD npar, const double* h, const IWORD* iperm, IWORD nfree, const double* w,
               const double* p, const double* plow, const double* pupp, bool differences,
               double ssnd);
// The level of the pivots above (kDependent, kDepSteps, kDepMax), for
// derivatives that are DIFFERENCES of relative step SSND or analytic.
inline double dependent_level(bool differences, double ssnd) {
  return differences ? std::clamp(kDepSteps * ssnd * ssnd, kDependent, kDepMax) : kDependent;
}

// Bounds LO - X and HI - X of a step D from X (LO <= X + D <= HI), held so
// that they contain the zero step, as the bounded step requires.  They do
// for X within its bounds; crossed bounds (LO > HI, X placed on HI at entry)
// would make an empty box: they hold X where it is, as a fixed parameter.
inline void step_box(double lo, double hi, double x, double& dlo, double& dup) {
  dlo = std::min(0.0, lo - x);
  dup = std::max(0.0, hi - x);
}

// ---- per-point routines of ORVK_LUEBRN --------------------------------------

// Variance of the constraint of an exact measurement (zero standard
// deviation): kExactVariance times the smallest positive constraint variance
// R^2 FZ^2 of the data set (1 when there is none).  The constraint is then
// held to about 1e-4 of the smallest standard deviation, while the normal
// matrix keeps the other points' information above its rounding.
double exact_variance(IWORD ndat, IWORD nmmax, const IWORD* nmeas, IWORD ncmax,
                      const IWORD* ncons, const double* fz, const double* r);

// Rounding level of an objective of the constraint values V (F-shaped):
// sum over the constraints of |d obj / d v_k| times the rounding of v_k,
// kRoundUlps units of the precision of the magnitude of its terms (its value
// and twice its measurements, |FZ(k,j,i) Z(j,i)|).  With the weight blocks W
// the objective is sum v'Wv; without (W null) V is whitened, each v_k
// scaled by its standard deviation sqrt(sum_j R^2 FZ(k,j,i)^2).  A decrease
// that a step predicts below this level no evaluation can confirm.
double objective_rounding(IWORD ndat, IWORD nmmax, const IWORD* nmeas, IWORD ncmax,
                          const IWORD* ncons, const double* v, const double* fz, const double* z,
                          const double* w, const double* r);

// Rounding of an objective of the constraint values V (as for
// objective_rounding) that the values' own rounding makes: each whitened
// value v_k rounded by u_k, one unit of the precision of the larger of its
// measurements (|FZ(k,j,i) Z(j,i)| summed) and its value, moves its square
// by at most (|v_k| + u_k)^2 - v_k^2.  The sum of these.  Far below
// objective_rounding where one point weighs far above the others: that
// counts kRoundUlps units of twice the measurements and the value of every
// term, at the heavy point's weight.  UMAX, where given, takes the largest
// rounding u_k of a whitened value.
double residual_rounding(IWORD ndat, IWORD nmmax, const IWORD* nmeas, IWORD ncmax,
                         const IWORD* ncons, const double* v, const double* fz, const double* z,
                         const double* w, const double* r, double* umax = nullptr);

// W(.,.,i) := (FZ diag(R^2) FZ')^-1 per point; IERR := 7 on rank loss.
void LBCOVI(IWORD iunit, IWORD ndat, IWORD nmmax, const IWORD* nmeas, IWORD ncmax,
            const IWORD* ncons, const double* fz, const double* r, double* w, double* wpack,
            IWORD& ierr);
// Optional derivatives, per-point Cholesky factors of the constraint
// covariance, whitened linearised residual and whitened FP.
void LBFACT(IWORD ncol, IWORD ndat, IWORD nmmax, const IWORD* nmeas, void* mdat1, IWORD ncmax,
            const IWORD* ncons, IWORD lpack, IWORD ndrv, double* p, double* z, const double* zm,
            void* mdat2, double* f, double* fz, double* fp, ORVK_MODELFN model, IWORD kprint,
            IWORD iterno, double* zsave, double* fpert, double ssnd, IWORD& ncall, void* muser,
            IWORD iunit, bool lform9, bool lbase, bool lresid, bool lcovf, bool lderp,
            const double* r, double* rlin, double* ufac, double* pwork, double* fzs = nullptr,
            double* fps = nullptr, const double* ptyp = nullptr);
// Y := U'^-1 B per point and column (Y may be B).
void LBSOLV(IWORD ndat, IWORD ncmax, const IWORD* ncons, IWORD ncol, IWORD lpack,
            const double* b, const double* ufac, double* y);
// V(:, i) += FZ(:, :, i) (Z1 - Z2)(:, i).
void LBLINC(IWORD ndat, IWORD nmmax, const IWORD* nmeas, IWORD ncmax, const IWORD* ncons,
            double* v, const double* fz, const double* z1, const double* z2);
// Measurement update for linearised residuals V; ZNEW may be Z.
void LBPRED(IWORD ndat, IWORD nmmax, const IWORD* nmeas, IWORD ncmax, const IWORD* ncons,
            const double* w, const double* v, const double* fz, const double* zm,
            const double* z, const double* r, double* lam, double rmax, double* znew,
            double& reladj, double* dz);
// SSQD = sum ((Z1 - Z2)/R)^2, SABS = sum |A B|.
void LBSUMS(IWORD ndat, IWORD nmmax, const IWORD* nmeas, IWORD ncmax, const IWORD* ncons,
            const double* z1, const double* z2, const double* r, const double* a,
            const double* b, double& ssqd, double& sabs);
// Parameter lines with bound marks (MODE 1 start, 2 iteration, other final).
void LBWPAR(IWORD iunit, IWORD npar, const double* p, const double* plow, const double* pupp,
            const double* pscl, IWORD mode);

// ---- parameters that the data do not determine ---------------------------------

// Among the free parameters IPERM(1..NFREE) (H the normal matrix, upper
// triangle and diagonal, leading dimension NPAR): sets MARK(k) (NPAR words,
// cleared by the caller) to 1 for every parameter that the data do not
// determine, that is a free parameter without effect (a zero or non-finite
// diagonal) and every member of a set of columns that depend on one another
// (a pivot of the unit-diagonal scaled free block below TOL, with the
// columns its null vector involves); reorders IPERM and returns the size
// of the block IPERM(1..n) whose inverse is a generalised inverse of the
// free block (one column of each dependent set left out): the covariance of
// the determined parameters.  C: packed scratch of NFREE(NFREE+1)/2 words,
// X: NFREE words.
IWORD undetermined(IWORD npar, const double* h, IWORD* iperm, IWORD nfree, double tol,
                   double* c, double* x, double* mark);
// The first column of the unit-diagonal scaled free block of H (columns
// IPERM(1..NFREE)) that depends on the columns before it, a pivot of its
// factor at or below TOL: its position K in IPERM (0: none), with X(1..K-1)
// the solution y of C(1..K-1) y = C(1..K-1, K), so that the combination
// (-y, 1) of the scaled columns IPERM(1..K) has no effect.  C: packed
// scratch of NFREE(NFREE+1)/2 words.
IWORD dependent_column(IWORD npar, const double* h, const IWORD* iperm, IWORD nfree, double tol,
                       double* c, double* x);
// An objective of the parameters (NPAR words), for the probe below: any
// callable F, called as F(P).
struct Objective {
  template <class F>
  explicit Objective(F& f)
      : fn([](void* c, const double* p) { return (*static_cast<F*>(c))(p); }), ctx(&f) {}
  double operator()(const double* p) const { return fn(ctx, p); }
  double (*fn)(void*, const double*);
  void* ctx;
};
// At a point P0 where the normal matrix H shows combinations of the
// candidate parameters IPERM(1..N) without effect (dependent_column at
// LEVEL): true where moving along each of them, the parameter moved most by
// 1e-2 of the larger of its magnitude and its START's (within PLOW, PUPP),
// changes the OBJECTIVE from its value BASE at P0 by at most ALLOWANCE;
// or, where there is a single such combination, where the objective rises
// on both sides of it after a Newton correction of the other candidates
// (a valley of minima along a curve).  The data do not determine the
// combination then (a line through points of one abscissa, a product of
// two parameters), whereas where two terms of the model have become one
// (a stationary point of a smaller model) the objective falls at second
// order.  One evaluation, at TRIAL, per dependent set, and for a single
// one at most 3 (1 + 8 (2 K - 1)) more (K - 1 the other candidates of the
// combination, up to 8 corrections), and where it passes 6 N more for the
// proof that P0 is stationary: no candidate's own axis lowers the objective
// by more than DESCENT (the gain that the fit's tolerance leaves) or
// ALLOWANCE;
// false where a candidate has no positive, finite diagonal.  IPERM(1..N)
// is reordered.  Where the single combination's pivot is shown to be the
// data's (the corrected rises on both sides are what the matrix predicts
// for it, one point weighing far above the others), true with DETERMINED
// the pivot (the combination's quadratic form in the unit-diagonal scaled
// matrix): the data determine every candidate, and the statistics must
// take pivots below it, not dependence at LEVEL.  Else DETERMINED is 0.
// C: packed scratch of N(N+1)/2 words; Y, V, TRIAL: NPAR words.
bool flat_dependence(IWORD npar, const double* h, IWORD* iperm, IWORD n, double level,
                     const double* p0, const double* start, const double* plow,
                     const double* pupp, double base, double allowance, double descent,
                     double* c, double* y, double* v, double* trial,
                     const Objective& objective, double* determined);
// The value that the variances, covariances and correlations of an
// undetermined parameter carry: the host's missing-value marker RMISVAL,
// neither scaled by the variance estimate nor by the parameter scales, never
// 0 and never a plausible variance.
double undetermined_marker();

// ---- covariance of ORVK_LUEBRI ----------------------------------------------

// In place (L D L')^-1 of the leading NF block: diagonal to WK(N+1..N+NF),
// strict lower triangle over L.
void VCOVAR(IWORD n, double* a, IWORD lda, double* wk, IWORD nf);

// ---- argument checks shared by the engines ----------------------------------

// True when the counts allow every index the engines form: NPAR, NDAT,
// NMMAX, NCMAX >= 0, 0 <= NMEAS(i) <= NMMAX, 0 <= NCONS(i) <= NCMAX, and in
// the nine-argument form NMMAX, NCMAX >= 1 when NDAT >= 1.
bool regress_counts_ok(IWORD npar, IWORD nmmax, const IWORD* nmeas, IWORD ndat, IWORD ncmax,
                       const IWORD* ncons, bool lform9);

// ---- arguments shared by the two engines ------------------------------------

// The caller's arguments that ORVK_LUEBRI and ORVK_LUEBRN take alike (counts
// by value, arrays by address), the run values both keep, and 1-based views
// of the arrays.  Each engine's state extends it.
struct EngineArgs {
  IWORD npar, nmmax, ndat, ncmax, lpack;
  const IWORD *nmeas, *ncons;
  void *mdat1, *mdat2, *muser;
  double *f, *p, *z;
  const double* zm;
  double *fz, *fp;
  const double* r;
  double *w, *wpack, *fpw, *delp, *elin, *grad, *hmat, *stplo, *stpup, *cpack;
  ORVK_MODELFN model;
  IWORD iprint, iods;
  IWORD* istat;
  IWORD* iter;
  double tol;
  IWORD* iperm;
  IWORD kdem, isv;
  double *sigma, *ssq, *ftry;
  IWORD ndrv;
  double ssnd;
  IWORD* ncall;
  const double *plow, *pupp;
  double* qpwork;
  const double* pscl;

  bool lform9 = false;
  IWORD iunit = 6, kprint = 0, kd = -1, casewd = 0, nfree = 0;
  // Set once a bounded step has been solved: IPERM is then a permutation of
  // the parameters (a solve stopped by a gradient that is not a number
  // leaves IPERM and NFREE as they were).
  bool stepped = false;
  void note_step(double q) { stepped = stepped || !std::isnan(q); }
  double t0 = 0, t = 0, fobj = 0;

  // 1-based views of the arrays, named as the arguments: the vectors,
  // F-shaped (NCMAX,NDAT) and Z-shaped (NMMAX,NDAT) arrays, the per-point
  // blocks FP(k,j,i), W(k,l,i), FPW(l,k,i) (parameter l, constraint k, point
  // i) and the normal matrix H (NPAR,NPAR).
  Vec1<const IWORD> NMEAS{nmeas}, NCONS{ncons};
  Vec1<double> P{p}, DELP{delp}, GRAD{grad}, STPLO{stplo}, STPUP{stpup}, CPACK{cpack},
      QPWORK{qpwork};
  Vec1<IWORD> IPERM{iperm};
  Vec1<const double> PLOW{plow}, PUPP{pupp}, PSCL{pscl};
  Mat1<double> F{f, ncmax}, FTRY{ftry, ncmax}, ELIN{elin, ncmax}, Z{z, nmmax};
  Mat1<const double> ZM{zm, nmmax}, R{r, nmmax};
  Arr3<double> FP{fp, ncmax, npar}, W{w, ncmax, ncmax}, FPW{fpw, npar, ncmax};
  Mat1<double> H{hmat, npar};

  // The entry checks: the counts (regress_counts_ok), the room LPACK of the
  // packed factors when NEED_PACK, a nonzero, non-NaN SSND when NUMERIC
  // (differences are taken), and bounds that are numbers.  On failure
  // ISTAT = -1, NCALL = ITER = 0.
  bool start_ok(bool need_pack, bool numeric) const;
  // The entry check of the data: a measured value that is not a finite
  // number or a standard deviation that is not a number is refused with a
  // line that names the point and the variable (ENGINE names the routine);
  // ISTAT = -1, NCALL = ITER = 0.
  bool data_ok(std::string_view engine) const;
  // The input echo's lists of NMEAS or NCONS (TEXT and the maximum MX, then
  // the NDAT counts, 30 a row).
  void echo_counts(std::string_view text, IWORD mx, const IWORD* v) const;
};

// The cap of N weights W (reordered), kWeightCap times their median: a
// weight above it is held there, or counts as that of a heavy point.
double median_cap(double* w, IWORD n);

// FPW (scratch, of NPAR x NCMAX x NDAT words) := the normal matrix (upper
// triangle, NPAR x NPAR) from the derivative rows FP, with each point's
// weight held to at most kWeightCap times the median one; the rows carry
// their weights already where WHITENED, else the blocks W apply.  A point's
// weight is that of its least certain constraint, 1 / sum R^2 FZ^2 (the
// exact variance where that is zero).  BLIND where the cap leaves some
// diagonal below the rounding of HMAT's.  False (FPW untouched) where FPW
// has no room for the matrix or there is no weight.
bool capped_normal(const EngineArgs& e, bool whitened, bool& blind);

// The decrease G'H^-1 G that the undamped Gauss-Newton step promises, G =
// GRAD and H the normal matrix of the rows at their full weights, into
// PROMISE, where some point's weight exceeds the cap of capped_normal: that
// of the capped matrix (in FPW) with each heavy point's rows at the rest of
// its weight rotated into its factor.  A heavy point's rows fill H to its
// rounding, so that H itself holds nothing of the others' part along the
// directions that the point does not see.  The parameters are those free
// in the bounded step (IPERM(1..NFREE)) or inside their bounds at P0.
// False where no point is heavy, FPW has no room, a candidate has no
// capped diagonal, or the capped block has a column that depends on the
// others at LEVEL.  C (packed, NPAR(NPAR+1)/2 words), X and U (NPAR words)
// are scratch.
bool capped_promise(const EngineArgs& e, bool whitened, const double* p0, double level,
                    double* c, double* x, double* u, double& promise);

// D (NPAR words) := the diagonal of the capped normal matrix of
// capped_normal, where some point's weight exceeds the cap.  False (D
// untouched) where none does or FPW has no room.
bool capped_diagonal(const EngineArgs& e, bool whitened, double* d);

// The step D of the damped linear model, (H + DAMP diag(DSCAL)) D = GRAD,
// H the normal matrix of the rows at their full weights, GRAD = -J'E their
// gradient, where some point is heavy and every parameter is a candidate
// of capped_promise: the least-squares problem of the rows solved on the
// factor of capped_promise, each heavy row rotated in with its residual
// and the damping's rows after them, so that the heavy rows enter neither
// a summed matrix nor a summed gradient.  D goes into NPAR words of FPW
// (after the capped matrix, the candidates and a weight block's factor),
// to which STEP points; Q takes the model's value there, -GRAD'D/2.  False
// where capped_promise would be, FPW has no room for D too, some parameter
// is no candidate, or the step is not finite.  C (packed, NPAR(NPAR+1)/2
// words), S and U (NPAR words) are scratch.  Where FT (NCMAX x NDAT, the
// whitened residuals at a trial POLD + DT) is given, WHITENED, the
// residuals E are FT - FP DT instead of F: the damped model of the trial's
// residuals with the base's derivatives, whose minimiser about P0 is the
// trial step's second-order correction.
bool capped_step(const EngineArgs& e, bool whitened, const double* p0, double level,
                 double damp, const double* dscal, double* c, double* s, double* u,
                 const double*& step, double& q, const double* ft = nullptr,
                 const double* dt = nullptr);

// COV (NPAR x NPAR, upper triangle) := the inverse of the normal matrix of
// the rows at their full weights over the parameters SET(1..NSET), from the
// factor of capped_promise (each heavy point's rows rotated into the factor
// of the capped matrix), where some point's weight exceeds the cap: the
// summed matrix holds a heavy point's terms at its weight, and its rounding
// there erases the others' share, so that its inverse is the heavy point's
// alone along every direction that point does not see.  Only the entries of
// SET's pairs are written.  False (COV untouched) where capped_promise
// would be, the candidates are not SET, or an entry is not finite.  C
// (packed, NPAR(NPAR+1)/2 words), S and U (NPAR words) are scratch.
bool capped_covariance(const EngineArgs& e, bool whitened, const double* p0, double level,
                       const IWORD* set, IWORD nset, double* c, double* s, double* u,
                       double* cov);

// ---- work arrays of ORVK_BNLLSQ ----------------------------------------------

// The one layout of ORVK_BNLLSQ's RWORK and IWORK for NPAR parameters, NDAT
// points and an engine: the sub-arrays it hands to the engine, laid end to
// end in the order of Real, each at its 0-based offset with its length (one
// measured value and one constraint per point, so Z- and F-shaped arrays
// have NDAT words, FP and FPW NPAR NDAT); the least lengths of RWORK and
// IWORK are where the last one ends.  ORVK_LUEBRI takes the sub-arrays of
// RWORK up to kWpack, ORVK_LUEBRN all (the others' spans are empty).
struct BnllsqLayout {
  enum Real {
    kFz,      // FZ, dF/dZ
    kFp,      // FP, dF/dP
    kW,       // W, the weight blocks
    kFpw,     // FPW, the products FP'W; also ZFIRST (ZPERT), unused with the
              // nine-argument model (no Britt-Luecke iterations, no Z differences)
    kDelp,    // DELP, the parameter step
    kElin,    // ELIN, linearised constraint residuals
    kGrad,    // GRAD, right-hand side of the normal equations
    kQpwork,  // QPWORK, work of the bounded step (3 NPAR)
    kStpup,   // STPUP, upper step bounds (the lower ones follow the normal
              // matrix in HMAT)
    kFtry,    // FTRY, values at trial points
    kF,       // F, constraint values
    kZnew,    // ZNEW of ORVK_LUEBRN, DELZ of ORVK_LUEBRI
    kWpack,   // WPACK, packed weight blocks
    kPold,    // ORVK_LUEBRN: POLD, parameters at the start of an iteration
    kDscal,   // DSCAL, the Levenberg-Marquardt scaling
    kLam,     // LAM, multipliers of the measurement updates
    kLam2,    // LAM2, the same
    kFbase,   // FBASE, constraint values of the base point
    kDz,      // DZ, scratch of the measurement update (NMMAX = 1 word)
    kPsave,   // PSAVE, parameters at the end of the first phase
    kRealCount
  };
  enum Int {
    kIperm,  // IPERM, free parameters first
    kNmeas,  // NMEAS, measured values of each point (all 1)
    kNcons,  // NCONS, constraints of each point (all 1)
    kIntCount
  };
  struct Span {
    IWORD off = 0, len = 0;
  };
  Span real[kRealCount];
  Span integer[kIntCount];
  IWORD lreal = 0, lint = 0;  // least lengths of RWORK and IWORK
  IWORD stplo = 0;            // offset of STPLO in HMAT, after the normal matrix
  BnllsqLayout(IWORD npar, IWORD ndat, bool luebri);
  double* at(double* rwork, Real k) const { return rwork + real[k].off; }
  IWORD* at(IWORD* iwork, Int k) const { return iwork + integer[k].off; }
};

}  // namespace orvika
