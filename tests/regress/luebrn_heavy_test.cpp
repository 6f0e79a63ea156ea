// ORVK_LUEBRN (through ORVK_BNLLSQ) with one point weighted far above the
// others: a standard deviation 1e-6 or 1e-8 of theirs, a weight ratio of
// 1e12 or 1e16.  That point's rows fill the normal matrix to its rounding,
// so the first-order test cannot read the other points' part from it; a
// fit that is at the constrained minimum must still end converged, and one
// that is not must not.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "regress/nist_util.hpp"
#include "regress/regress.hpp"

namespace {

using nist::Problem;

struct HeavyRun {
  IWORD istat = -99;
  long evals = 0;
  double others = 0;  // the other points' sum of squares at the returned P
};

// LUEBRN from NIST's second start with point POS (from 1) at standard
// deviation RHEAVY, the others at 1; TOL 1e-10.
HeavyRun run_heavy(const Problem& pr, int pos, double rheavy, IWORD ndrv) {
  const nist::Fit fit =
      nist::fit_bnllsq(pr, 1, 0, 1e-10, 500, ndrv, nist::model9, {pos - 1, rheavy, 1.0});
  HeavyRun h;
  h.istat = fit.status;
  h.evals = fit.evals;
  h.others = nist::others_ssq(pr, fit.p.data(), pos - 1);
  return h;
}

// The reference of each row is the minimum of the same weighted problem
// found by MINPACK's lmder (the heavy residual first, ftol = xtol = 1e-15)
// from NIST's certified values: the other points' sum of squares there.  It
// is unchanged to 12 digits with the heavy point's standard deviation a
// hundredth of the row's (the point then held as an equality), and lmder
// restarted from the run's own end returns to it.  A status 0 must come
// with that sum to 1e-9 (the tolerance of the fit, with room for its
// rounding); otherwise the run must end 1 (not converged), never 2: the
// data determine every parameter.  CONVERGES rows reach the minimum and
// must say so (each ended 1 there before the first-order test was made on
// the points' rows: 9e-11 to 4e-14 of the reference).  The others end short
// of it (Rat42: a point 0.5 % above; MGH09: 3.3e-9 above, past the
// tolerance), where the steps, still solved from the swamped matrix, stall.
struct HeavyRow {
  const char* model;
  int pos;  // the heavy point, from 1
  double rheavy;
  IWORD ndrv;
  bool converges;
  double others;
};

TEST(LuebrnHeavyPoint, FitAtTheConstrainedMinimumEndsConverged) {
  const std::string dir = nist::data_dir();
  if (dir.empty()) GTEST_SKIP() << "NIST data not found";
  const HeavyRow rows[] = {
      {"Nelson", 43, 1e-8, 0, true, 4.219526768355e+00},
      {"Nelson", 43, 1e-8, 1, true, 4.219526768355e+00},
      {"Chwirut2", 28, 1e-8, 0, true, 7.732239941320e+02},
      {"Chwirut2", 54, 1e-8, 0, true, 5.216744016279e+02},
      {"Rat42", 1, 1e-8, 0, true, 8.651572394809e+00},
      {"Rat42", 9, 1e-8, 0, true, 9.268696570932e+00},
      {"Eckerle4", 18, 1e-8, 0, true, 1.797327242341e-03},
      {"Kirby2", 1, 1e-8, 1, true, 6.574318246018e+00},
      {"Kirby2", 51, 1e-6, 1, true, 4.240382263240e+00},
      {"Thurber", 13, 1e-6, 1, true, 5.894051248061e+03},
      {"Rat43", 8, 1e-6, 1, true, 8.814267452174e+03},
      {"MGH09", 4, 1e-6, 1, true, 5.234388625640e-04},
      {"Rat42", 4, 1e-8, 0, false, 1.317340032717e+01},
      {"MGH09", 11, 1e-8, 0, false, 4.106580759951e-04},
      // Where the heavy point fills the normal matrix's diagonal, the
      // damping is scaled by the capped matrix's: these ended 1 while
      // the least damping still held back every parameter the point sees.
      {"Thurber", 1, 1e-8, 0, true, 5.729473956354e+03},
      {"Kirby2", 151, 1e-8, 0, true, 4.454636022373e+00},
      {"Rat43", 8, 1e-8, 0, true, 8.814267452174e+03},
      {"Misra1a", 1, 1e-8, 1, true, 3.724501512128e-01},
      {"Nelson", 1, 1e-8, 1, true, 4.920037853608e+00},
      {"Chwirut2", 1, 1e-8, 1, true, 1.323801364706e+03},
      {"Eckerle4", 18, 1e-6, 1, true, 1.797327242339e-03},
      {"Lanczos3", 9, 1e-6, 0, true, 1.808396559820e-08},
  };
  for (const HeavyRow& row : rows) {
    Problem pr;
    ASSERT_TRUE(nist::load(dir, row.model, pr)) << row.model;
    const HeavyRun h = run_heavy(pr, row.pos, row.rheavy, row.ndrv);
    char trace[128];
    std::snprintf(trace, sizeof trace,
                  "%s heavy point %d R %g NDRV %ld: ISTAT %ld, %ld evaluations", row.model,
                  row.pos, row.rheavy, static_cast<long>(row.ndrv), static_cast<long>(h.istat),
                  h.evals);
    SCOPED_TRACE(trace);
    const double gap = h.others / row.others - 1;
    if (row.converges) {
      EXPECT_EQ(h.istat, ORVK_REG_CONVERGED);
    }
    if (h.istat == ORVK_REG_CONVERGED) {
      EXPECT_LE(std::fabs(gap), 1e-9) << "others' sum of squares " << h.others;
    } else {
      EXPECT_EQ(h.istat, ORVK_REG_MAX_ITERATIONS);
    }
  }
}

// Runs that must reach the constrained minimum in a number of evaluations
// of the order of the unweighted fit's (LUEBRN from NIST's second start:
// Misra1a 13 with the model's derivatives, 18 with differences; Nelson 16
// and 31; MGH09 50 and 120), in NIST's units or with the responses in
// units SY times smaller (the standard deviations with them).  Along the
// curved valley that the heavy point leaves to the other parameters every
// trial needs second-order corrections; solved from the summed normal
// matrix, whose rounding at the heavy point's weight swamps the others'
// part, they moved the trial along the valley by noise and the runs
// crawled: each row ended ISTAT 1 after 1,768-4,838 evaluations, but
// Nelson, which converged after 1,585 and 2,729.  The references are the
// other points' sums of squares at the minimum of the same weighted
// problem that MINPACK's lmder (the heavy residual first, ftol = xtol =
// 1e-15) reaches when restarted from the run's end (from NIST's certified
// values too, but for MGH09 point 4 and Lanczos3 point 24, where lmder
// stops there at a local minimum 5e-4 and 9e-4 higher).
struct CrawlRow {
  const char* model;
  int start;  // NIST's start, from 0
  int pos;    // the heavy point, from 1
  IWORD ndrv;
  double sy;  // the responses' unit
  long max_evals;
  double others;
};

// ROW's run ends converged at the reference, within its evaluations.
void expect_usual_rate(const std::string& dir, const CrawlRow& row) {
  Problem nist_units, pr;
  ASSERT_TRUE(nist::load(dir, row.model, nist_units)) << row.model;
  ASSERT_TRUE(nist::scaled(nist_units, row.sy, 1, pr)) << row.model;
  const nist::Fit fit = nist::fit_bnllsq(pr, row.start, 0, 1e-10, 500, row.ndrv, nist::model9,
                                         {row.pos - 1, 1e-8 * row.sy, row.sy});
  const double others = nist::others_ssq(pr, fit.p.data(), row.pos - 1) / (row.sy * row.sy);
  char trace[160];
  std::snprintf(trace, sizeof trace,
                "%s start %d heavy point %d NDRV %ld units %g: ISTAT %ld, %ld evaluations",
                row.model, row.start + 1, row.pos, static_cast<long>(row.ndrv), row.sy,
                fit.status, fit.evals);
  SCOPED_TRACE(trace);
  EXPECT_EQ(fit.status, ORVK_REG_CONVERGED);
  EXPECT_LE(std::fabs(others / row.others - 1), 1e-9) << "others' sum of squares " << others;
  EXPECT_LE(fit.evals, row.max_evals);
}

TEST(LuebrnHeavyPoint, CurvedValleyIsFollowedAtTheUsualRate) {
  const std::string dir = nist::data_dir();
  if (dir.empty()) GTEST_SKIP() << "NIST data not found";
  const CrawlRow rows[] = {
      {"Misra1a", 1, 5, 0, 1, 40, 1.6185531912e-01},
      {"Misra1a", 1, 5, 1, 1, 50, 1.6185531912e-01},
      {"Misra1a", 1, 5, 0, 1e-6, 40, 1.6185531912e-01},
      {"Misra1a", 1, 8, 0, 1e6, 40, 1.8502074542e-01},
      {"Misra1a", 1, 14, 1, 1, 60, 1.5840945589e-01},
      {"DanWood", 1, 3, 0, 1, 40, 5.0220421322e-03},
      {"DanWood", 1, 4, 1, 1e6, 70, 4.6127104122e-03},
      {"DanWood", 1, 6, 1, 1e-6, 80, 6.4661228676e-03},
      {"MGH09", 1, 4, 0, 1, 300, 5.2343886256e-04},
      {"MGH09", 1, 6, 1, 1e-6, 250, 3.0763565867e-04},
      {"Lanczos3", 1, 24, 0, 1, 100, 1.6182964846e-08},
      {"Lanczos3", 1, 24, 1, 1, 250, 1.6182964846e-08},
      {"Thurber", 1, 19, 1, 1, 450, 1.1442591401e+04},
      {"Nelson", 1, 43, 0, 1, 150, 4.219526768355e+00},
      {"Nelson", 1, 43, 1, 1e-6, 250, 4.219526768355e+00},
      {"Chwirut2", 0, 28, 0, 1, 60, 7.7322399413e+02},
      {"Rat42", 0, 9, 1, 1e6, 170, 9.2686965709e+00},
  };
  for (const CrawlRow& row : rows) expect_usual_rate(dir, row);
}

// Where every trial needs two corrections only to restore the heavy
// residuals (the first of them a few thousandths of the step), the target
// length held still once two were needed: Rat43 from the second start took
// 628 and 1,103 evaluations, point 8 from the first 2,049 (ISTAT 1; 457 now),
// where the unweighted fit takes 20 (46 with differences).  References as
// above.
TEST(LuebrnHeavyPoint, TargetGrowsAfterCorrectionsOfTheHeavyResiduals) {
  const std::string dir = nist::data_dir();
  if (dir.empty()) GTEST_SKIP() << "NIST data not found";
  const CrawlRow rows[] = {
      {"Rat43", 1, 6, 0, 1, 180, 1.1464202258e+04},
      {"Rat43", 1, 6, 1, 1e6, 280, 1.1464202258e+04},
      {"Rat43", 0, 8, 0, 1, 900, 8.8142674522e+03},
  };
  for (const CrawlRow& row : rows) expect_usual_rate(dir, row);
}

// Thurber from NIST's second start, point 19 at standard deviation RHEAVY
// of the others' 1, parameter 4 held below 80 (its free value at the
// constrained minimum is 84.5), by ORVK_BNLLSQ with bounds.  Returns the
// status; OTHERS the other points' sum of squares at the returned P.
IWORD thurber_held(double rheavy, IWORD ndrv, double& others) {
  const std::string dir = nist::data_dir();
  Problem pr;
  if (!nist::load(dir, "Thurber", pr)) return -99;
  IWORD npar = pr.npar, ndat = pr.ndat(), iter = 500, iods = 1, iprint = 0, ibound = 1,
        iflag1 = 0, ncall = 0, istat = -99, ieng = 0;
  double stpsiz = 1, tol = 1e-10, ssnd = 1e-6, ssq = 0, sigma = 0;
  std::vector<double> p = pr.start[1], zm = pr.y, r(ndat, 1.0), plow(npar, -1e30),
                      pupp(npar, 1e30), pscl(npar, 1.0), z(ndat), cpack(npar * (npar + 1) / 2),
                      hmat(npar * npar + npar), rwork(2 * npar * ndat + 10 * ndat + 9 * npar + 1);
  std::vector<IWORD> iwork(npar + 2 * ndat);
  r[18] = rheavy;
  pupp[3] = 80;
  nist::Call9 c{&pr, 0};
  ORVK_BNLLSQ(&npar, &ndat, &c, p.data(), zm.data(), nullptr, r.data(), nist::model9, &iter,
              &iods, &stpsiz, &tol, &iprint, &ndrv, &ibound, plow.data(), pupp.data(), &iflag1,
              nullptr, nullptr, &ssnd, rwork.data(), iwork.data(), &ssq, &sigma, z.data(),
              cpack.data(), hmat.data(), &ncall, &istat, nullptr, &ieng, pscl.data());
  others = nist::others_ssq(pr, p.data(), 18);
  return istat;
}

// Where a bound holds the step, it is still solved from the summed normal
// matrix, whose rounding at the heavy point's weight (1e16 above the
// others') swamps the others' part: its trials can all fail at a point that
// is no minimum.  With difference quotients ten failed trials passed for
// quotients that resolve no descent, and the run ended ISTAT 0 with the
// other points' sum of squares 11,708.84, 0.45 % above the constrained
// minimum.  The reference is that minimum, found by MINPACK's lmder with
// parameter 4 fixed at its bound (the heavy residual first, ftol = xtol =
// 1e-15) from the runs' ends: 11,656.879976 (R 1e-6 converges there).
TEST(LuebrnHeavyPoint, StepHeldByABoundDoesNotEndConvergedOffTheMinimum) {
  if (nist::data_dir().empty()) GTEST_SKIP() << "NIST data not found";
  const double reference = 1.1656879976e+04;
  struct Case {
    double rheavy;
    IWORD ndrv;
    bool converges;
  };
  const Case cases[] = {{1e-6, 0, true}, {1e-6, 1, true}, {1e-8, 1, false}};
  for (const Case& k : cases) {
    double others = 0;
    const IWORD istat = thurber_held(k.rheavy, k.ndrv, others);
    SCOPED_TRACE(::testing::Message() << "R " << k.rheavy << " NDRV " << k.ndrv << ": ISTAT "
                                      << istat << ", others' sum of squares " << others);
    if (k.converges) {
      EXPECT_EQ(istat, ORVK_REG_CONVERGED);
    }
    if (istat == ORVK_REG_CONVERGED) {
      EXPECT_LE(std::fabs(others / reference - 1), 1e-9);
    } else {
      EXPECT_EQ(istat, ORVK_REG_MAX_ITERATIONS);
    }
  }
}

// Point I's standard deviations R (1e-4 of the others' at the HEAVY
// point), constraint derivatives FZ and parameter derivatives FP, the
// latter two the pseudo-random numbers PSEUDO(SEED), PSEUDO(SEED + 1), ...
template <class Pseudo>
void point_rows(IWORD npar, IWORD nc, IWORD nm, IWORD i, bool heavy, Pseudo pseudo, int& seed,
                double* r, double* fz, double* fp) {
  for (IWORD m = 1; m <= nm; ++m) {
    r[(m - 1) + (i - 1) * nm] = (0.5 + 0.1 * m) * (heavy ? 1e-4 : 1.0);
    for (IWORD k = 1; k <= nc; ++k) fz[(k - 1) + (m - 1) * nc + (i - 1) * nc * nm] = pseudo(seed++);
  }
  for (IWORD k = 1; k <= npar; ++k)
    for (IWORD j = 1; j <= nc; ++j) fp[(j - 1) + (k - 1) * nc + (i - 1) * nc * npar] = pseudo(seed++);
}

// D := H^-1 Y for a 3 x 3 H by Gaussian elimination without pivoting in
// long double (H and Y are overwritten; H here is positive definite).
void solve3(long double h[3][3], long double y[3], long double d[3]) {
  for (int k = 0; k < 3; ++k)
    for (int l = k + 1; l < 3; ++l) {
      const long double f = h[l][k] / h[k][k];
      for (int t = k; t < 3; ++t) h[l][t] -= f * h[k][t];
      y[l] -= f * y[k];
    }
  for (int k = 2; k >= 0; --k) {
    long double v = y[k];
    for (int t = k + 1; t < 3; ++t) v -= h[k][t] * d[t];
    d[k] = v / h[k][k];
  }
}

// The weight block W = C^-1 of point I, C = FZ diag(R^2) FZ' (NC <= 2
// constraints, NM measurements; inverted in closed form in long double),
// into W(1..NC, 1..NC, I); returns its first word.
double* weight_block(IWORD nc, IWORD nm, IWORD i, const double* fz, const double* r, double* w) {
  long double c[2][2] = {{0, 0}, {0, 0}};
  for (IWORD a = 0; a < nc; ++a)
    for (IWORD b = 0; b < nc; ++b)
      for (IWORD m = 0; m < nm; ++m) {
        const long double rm = r[m + (i - 1) * nm];
        c[a][b] += fz[a + m * nc + (i - 1) * nc * nm] * rm * rm * fz[b + m * nc + (i - 1) * nc * nm];
      }
  double* wi = &w[(i - 1) * nc * nc];
  if (nc == 1) {
    wi[0] = static_cast<double>(1 / c[0][0]);
  } else {
    const long double det = c[0][0] * c[1][1] - c[0][1] * c[1][0];
    wi[0] = static_cast<double>(c[1][1] / det);
    wi[3] = static_cast<double>(c[0][0] / det);
    wi[1] = wi[2] = static_cast<double>(-c[0][1] / det);
  }
  return wi;
}

// The promise g'H^-1 g of the undamped step with one point weighted 1e8
// above the others, from capped_promise (the capped matrix factored, the
// heavy rows rotated in) against the normal equations formed and solved in
// long double, whose 64-bit significand keeps the others' share (1e-8 of
// H) to about 1e-11 (the two agree to 2e-12; a wrong row of a weight
// block shows at 5e-8): for rows that carry their weights (whitened), for
// single constraints weighted by W, and for two constraints per point
// whose weight block W = (FZ diag(R^2) FZ')^-1 is full.  Derivatives and
// gradient are fixed pseudo-random numbers; point 4 is the heavy one.
struct PromiseCase {
  bool whitened;
  IWORD nc;  // constraints per point (NCMAX), two measurements each
};

TEST(LuebrnHeavyPoint, PromiseFromTheRowsMatchesExtendedPrecision) {
  if (std::numeric_limits<long double>::digits < 64) GTEST_SKIP() << "no extended precision";
  const PromiseCase cases[] = {{true, 1}, {false, 1}, {false, 2}};
  for (const PromiseCase& pc : cases) {
    SCOPED_TRACE(std::string(pc.whitened ? "whitened" : "weighted") + " NC " +
                 std::to_string(static_cast<long>(pc.nc)));
    const IWORD npar = 3, ndat = 7, nm = 2, nc = pc.nc, heavy = 4;
    auto pseudo = [](int k) { return std::sin(1.7 * k + 0.3) + 0.25 * std::cos(5.1 * k); };
    std::vector<IWORD> nmeas(ndat, nm), ncons(ndat, nc), iperm = {1, 2, 3};
    std::vector<double> fz(nc * nm * ndat), r(nm * ndat), fp(nc * npar * ndat),
        w(nc * nc * ndat), fpw(npar * nc * ndat), grad(npar), hmat(npar * npar), p0(npar, 0.0),
        plow(npar, -1e10), pupp(npar, 1e10), cpack(npar * (npar + 1) / 2), x(npar), u(npar);
    int seed = 1;
    for (IWORD i = 1; i <= ndat; ++i) {
      point_rows(npar, nc, nm, i, i == heavy, pseudo, seed, r.data(), fz.data(), fp.data());
      const double* wi = weight_block(nc, nm, i, fz.data(), r.data(), w.data());
      // Whitened rows carry the (single) weight themselves.
      if (pc.whitened)
        for (IWORD k = 1; k <= npar; ++k)
          fp[(k - 1) * nc + (i - 1) * nc * npar] *= std::sqrt(wi[0]);
    }
    for (IWORD k = 0; k < npar; ++k) grad[k] = pseudo(seed++);
    // The normal matrix in long double (and its double copy, whose diagonal
    // capped_normal compares with), and g'H^-1 g by Gaussian elimination.
    long double hl[3][3] = {};
    for (IWORD i = 1; i <= ndat; ++i)
      for (IWORD k = 0; k < npar; ++k)
        for (IWORD l = 0; l < npar; ++l)
          for (IWORD a = 0; a < nc; ++a)
            for (IWORD b = 0; b < nc; ++b) {
              const long double wab =
                  pc.whitened ? (a == b ? 1.0L : 0.0L) : w[a + b * nc + (i - 1) * nc * nc];
              hl[k][l] += static_cast<long double>(fp[a + k * nc + (i - 1) * nc * npar]) * wab *
                          fp[b + l * nc + (i - 1) * nc * npar];
            }
    for (IWORD k = 0; k < npar; ++k)
      for (IWORD l = 0; l < npar; ++l) hmat[k + l * npar] = static_cast<double>(hl[k][l]);
    long double y[3] = {grad[0], grad[1], grad[2]}, d[3];
    solve3(hl, y, d);
    const double expected = static_cast<double>(grad[0] * d[0] + grad[1] * d[1] + grad[2] * d[2]);
    orvika::EngineArgs e{npar,        nm,          ndat,        nc,          0,
                         nmeas.data(), ncons.data(), nullptr,     nullptr,     nullptr,
                         nullptr,     p0.data(),   nullptr,     nullptr,     fz.data(),
                         fp.data(),   r.data(),    w.data(),    nullptr,     fpw.data(),
                         nullptr,     nullptr,     grad.data(), hmat.data(), nullptr,
                         nullptr,     cpack.data(), nullptr,    0,           0,
                         nullptr,     nullptr,     1e-10,       iperm.data(), 0,
                         0,           nullptr,     nullptr,     nullptr,     0,
                         1e-6,        nullptr,     plow.data(), pupp.data(), nullptr,
                         nullptr};
    e.nfree = npar;
    double promise = -1;
    ASSERT_TRUE(orvika::capped_promise(e, pc.whitened, p0.data(),
                                       orvika::dependent_level(false, 1e-6), cpack.data(),
                                       x.data(), u.data(), promise));
    EXPECT_NEAR(promise / expected, 1, 1e-10) << "promise " << promise << " expected " << expected;
  }
}

// The damped step (H + DAMP diag(DSCAL)) d = GRAD with one point weighted
// 1e8 above the others, from capped_step (the capped matrix factored, the
// heavy rows rotated in with their residuals, then the damping's rows)
// against the same system formed and solved in long double, GRAD = -J'WE
// formed there too (E the residuals: F where whitened, ELIN with the
// weight blocks).  The long double solution keeps the others' share (1e-8
// of H) to about 1e-11 of the step.  Cases as for the promise, undamped
// and damped; derivatives, residuals and DSCAL are fixed pseudo-random
// numbers, point 4 the heavy one.
struct StepCase {
  bool whitened;
  IWORD nc;
  double damp;
};

TEST(LuebrnHeavyPoint, StepFromTheRowsMatchesExtendedPrecision) {
  if (std::numeric_limits<long double>::digits < 64) GTEST_SKIP() << "no extended precision";
  const StepCase cases[] = {{true, 1, 0.0},  {false, 1, 0.0},  {false, 2, 0.0},
                            {true, 1, 0.37}, {false, 1, 0.37}, {false, 2, 2.5}};
  for (const StepCase& sc : cases) {
    SCOPED_TRACE(std::string(sc.whitened ? "whitened" : "weighted") + " NC " +
                 std::to_string(static_cast<long>(sc.nc)) + " damping " +
                 std::to_string(sc.damp));
    const IWORD npar = 3, ndat = 7, nm = 2, nc = sc.nc, heavy = 4;
    auto pseudo = [](int k) { return std::sin(1.7 * k + 0.3) + 0.25 * std::cos(5.1 * k); };
    std::vector<IWORD> nmeas(ndat, nm), ncons(ndat, nc), iperm = {1, 2, 3};
    std::vector<double> fz(nc * nm * ndat), r(nm * ndat), fp(nc * npar * ndat),
        w(nc * nc * ndat), f(nc * ndat), elin(nc * ndat), fpw(npar * nc * ndat), grad(npar),
        hmat(npar * npar), p0(npar, 0.0), plow(npar, -1e10), pupp(npar, 1e10),
        cpack(npar * (npar + 1) / 2), s(npar), u(npar), dscal(npar);
    int seed = 3;
    for (IWORD i = 1; i <= ndat; ++i) {
      point_rows(npar, nc, nm, i, i == heavy, pseudo, seed, r.data(), fz.data(), fp.data());
      for (IWORD j = 1; j <= nc; ++j)
        f[(j - 1) + (i - 1) * nc] = elin[(j - 1) + (i - 1) * nc] = pseudo(seed++);
      const double* wi = weight_block(nc, nm, i, fz.data(), r.data(), w.data());
      // Whitened rows and residuals carry the (single) weight themselves.
      if (sc.whitened) {
        for (IWORD k = 1; k <= npar; ++k)
          fp[(k - 1) * nc + (i - 1) * nc * npar] *= std::sqrt(wi[0]);
        f[(i - 1) * nc] *= std::sqrt(wi[0]);
      }
    }
    for (IWORD k = 0; k < npar; ++k) dscal[k] = 0.5 + std::fabs(pseudo(seed++));
    long double hl[3][3] = {}, gl[3] = {};
    for (IWORD i = 1; i <= ndat; ++i)
      for (IWORD k = 0; k < npar; ++k)
        for (IWORD a = 0; a < nc; ++a)
          for (IWORD b = 0; b < nc; ++b) {
            const long double wab =
                sc.whitened ? (a == b ? 1.0L : 0.0L) : w[a + b * nc + (i - 1) * nc * nc];
            const long double fk = fp[a + k * nc + (i - 1) * nc * npar];
            const long double eb = sc.whitened ? f[b + (i - 1) * nc] : elin[b + (i - 1) * nc];
            gl[k] -= fk * wab * eb;
            for (IWORD l = 0; l < npar; ++l)
              hl[k][l] += fk * wab * fp[b + l * nc + (i - 1) * nc * npar];
          }
    for (IWORD k = 0; k < npar; ++k) {
      grad[k] = static_cast<double>(gl[k]);
      for (IWORD l = 0; l < npar; ++l) hmat[k + l * npar] = static_cast<double>(hl[k][l]);
      hl[k][k] += sc.damp * dscal[k];
    }
    long double d[3];
    solve3(hl, gl, d);
    orvika::EngineArgs e{npar,        nm,          ndat,        nc,          0,
                         nmeas.data(), ncons.data(), nullptr,     nullptr,     nullptr,
                         f.data(),    p0.data(),   nullptr,     nullptr,     fz.data(),
                         fp.data(),   r.data(),    w.data(),    nullptr,     fpw.data(),
                         nullptr,     elin.data(), grad.data(), hmat.data(), nullptr,
                         nullptr,     cpack.data(), nullptr,    0,           0,
                         nullptr,     nullptr,     1e-10,       iperm.data(), 0,
                         0,           nullptr,     nullptr,     nullptr,     0,
                         1e-6,        nullptr,     plow.data(), pupp.data(), nullptr,
                         nullptr};
    e.nfree = npar;
    double q = 0;
    const double* step = nullptr;
    ASSERT_TRUE(orvika::capped_step(e, sc.whitened, p0.data(),
                                    orvika::dependent_level(false, 1e-6), sc.damp, dscal.data(),
                                    cpack.data(), s.data(), u.data(), step, q));
    const double big = static_cast<double>(
        std::max(std::fabs(d[0]), std::max(std::fabs(d[1]), std::fabs(d[2]))));
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(step[k], static_cast<double>(d[k]), 1e-9 * big) << "component " << k + 1;
    // The model's value at the step, -GRAD'd/2.
    const long double ql = -0.5L * (grad[0] * d[0] + grad[1] * d[1] + grad[2] * d[2]);
    EXPECT_NEAR(q / static_cast<double>(ql), 1, 1e-9);
  }
}

}  // namespace

namespace {

// A run with a point of standard deviation 1e-8 that ends converged must end
// with its objective (the weighted sum of squares, evaluated in extended
// precision) within TOL 1e-10 of the minimum, but for the rounding of the
// heavy term (gap_above).  The minima
// (REF, in the responses' units SY squared) were found by MINPACK's lmder
// on the same weighted residuals, restarted from the run's end and from
// both NIST starts, the lowest objective taken, in extended precision.
// Each row ended converged 1.8e-10 to 7.0e-7 above it before: the trials
// that lowered the objective as the linear model predicted were taken for
// stalls (their change below the objective's rounding, counted at several
// units of every term at the heavy point's weight), and the first-order
// test called the remaining decrease rounding on the same count.
struct GapRow {
  const char* model;
  int start;  // NIST's start, from 0
  int pos;    // the heavy point, from 1
  IWORD ndrv;
  double rheavy;  // its standard deviation (the others' 1)
  double tol;
  double sy;  // the responses' unit
  long double ref;
};

long double weighted_objective(const Problem& pr, const std::vector<double>& p, int pos,
                               long double wpos, long double sy) {
  long double s = 0;
  long double b[nist::kMaxPar];
  for (int j = 0; j < pr.npar; ++j) b[j] = p[j];
  for (int i = 0; i < pr.ndat(); ++i) {
    const long double f =
        nist::model_value<long double>(pr.name, b, pr.x1[i], pr.x2.empty() ? 0.0 : pr.x2[i]);
    const long double w = (i == pos ? wpos : 1.0L) / sy;
    const long double r = w * (f - pr.y[i]);
    s += r * r;
  }
  return s;
}

// The relative gap of the objective at P above the minimum REF, and the
// allowance for the rounding of the heavy term: the heavy point's (POS,
// from 0, weight WPOS) model value moved by one unit of the precision of
// its measurement changes that term by (|e| + u)^2 - e^2 (e the whitened
// residual, u that unit at the point's weight).
struct Gap {
  double gap, allowance;
};

Gap gap_above(const Problem& pr, const std::vector<double>& p, int pos, long double wpos,
              long double sy, long double ref) {
  const long double s = weighted_objective(pr, p, pos, wpos, sy);
  const double y = pr.y[pos];
  const long double u = wpos / sy * (std::nextafter(std::fabs(y), HUGE_VAL) - std::fabs(y));
  long double b[nist::kMaxPar];
  for (int j = 0; j < pr.npar; ++j) b[j] = p[j];
  const long double e = std::fabs(
      wpos / sy *
      (nist::model_value<long double>(pr.name, b, pr.x1[pos], pr.x2.empty() ? 0.0 : pr.x2[pos]) -
       y));
  return {static_cast<double>((s - ref) / s), static_cast<double>(((e + u) * (e + u) - e * e) / s)};
}

// Each row's run must end converged within its TOL of REF, but for the
// rounding allowance.
template <size_t N>
void expect_within_tol(const GapRow (&rows)[N]) {
  const std::string dir = nist::data_dir();
  for (const GapRow& row : rows) {
    Problem nist_units, pr;
    ASSERT_TRUE(nist::load(dir, row.model, nist_units)) << row.model;
    ASSERT_TRUE(nist::scaled(nist_units, row.sy, 1, pr)) << row.model;
    const nist::Fit fit = nist::fit_bnllsq(pr, row.start, 0, row.tol, 500, row.ndrv, nist::model9,
                                           {row.pos - 1, row.rheavy * row.sy, row.sy});
    char trace[200];
    std::snprintf(trace, sizeof trace,
                  "%s start %d point %d R %g NDRV %ld TOL %g units %g: ISTAT %ld, %ld evaluations",
                  row.model, row.start + 1, row.pos, row.rheavy, static_cast<long>(row.ndrv),
                  row.tol, row.sy, fit.status, fit.evals);
    SCOPED_TRACE(trace);
    EXPECT_EQ(fit.status, ORVK_REG_CONVERGED);
    if (fit.status != ORVK_REG_CONVERGED) continue;
    const Gap g = gap_above(pr, fit.p, row.pos - 1, 1.0L / row.rheavy, row.sy, row.ref);
    EXPECT_LE(g.gap, row.tol + g.allowance) << "rounding allowance " << g.allowance;
  }
}

}  // namespace

TEST(LuebrnHeavyPoint, ConvergedEndLiesWithinTolOfTheMinimum) {
  if (nist::data_dir().empty()) GTEST_SKIP() << "NIST data not found";
  if (std::numeric_limits<long double>::digits < 64) GTEST_SKIP() << "no extended precision";
  const GapRow rows[] = {
      {"Lanczos3", 1, 3, 1, 1e-8, 1e-10, 1, 1.660918036689e-08L},
      {"Lanczos3", 1, 3, 1, 1e-8, 1e-10, 1e6, 1.660918052041e-08L},
      {"Misra1c", 1, 3, 1, 1e-8, 1e-10, 1, 5.648065764435e-02L},
      {"Misra1c", 1, 8, 0, 1e-8, 1e-10, 1, 7.725231966009e-02L},
      {"Misra1c", 0, 14, 0, 1e-8, 1e-10, 1e-6, 4.741429804846e-02L},
      {"MGH10", 1, 9, 0, 1e-8, 1e-10, 1e-6, 9.828007282154e+01L},
      {"MGH10", 1, 16, 1, 1e-8, 1e-10, 1e6, 9.980010968110e+01L},
  };
  expect_within_tol(rows);
}

// A run on forward difference quotients (NDRV 1) that ends converged must
// end within TOL of the minimum, as one on the model's derivatives: the
// quotients' truncation error, of the order of the difference step, turns
// the promise of the undamped step along the weak combinations of an
// ill-conditioned fit, and where a point weighs far above the others (R
// the heavy point's standard deviation against 1), that error at its row
// times its weight.  Each row ended converged above its minimum before,
// the promise from the quotients below TOL while the true one was ten or
// more times larger: Thurber with point 19 at R 1e-4 2.8e-10 above it at
// TOL 1e-10 (in every unit of the responses); the unweighted fits (R 1) at
// TOL 1e-13 2.7e-13 (Rat42) to 5.1e-12 (Thurber start 2).  The minima REF
// (the weighted sum of squares in the responses' units SY squared) were
// found by MINPACK's lmder on the same weighted residuals with its
// analytic columns, restarted from the run's end (before and after the
// confirmation on central quotients), the lowest objective taken, in
// extended precision; Thurber with its heavy point has a lower minimum
// elsewhere (1.1443e4, from NIST's starts) that these runs rightly do not
// claim.  The allowance for the rounding of the heavy term is as above.
TEST(LuebrnDifferences, ConvergedEndOnForwardQuotientsLiesWithinTol) {
  if (nist::data_dir().empty()) GTEST_SKIP() << "NIST data not found";
  if (std::numeric_limits<long double>::digits < 64) GTEST_SKIP() << "no extended precision";
  const GapRow rows[] = {
      {"Thurber", 0, 19, 1, 1e-4, 1e-10, 1, 1.599332227828095e+04L},
      {"Thurber", 0, 19, 1, 1e-4, 1e-10, 1e-6, 1.599332227828100e+04L},
      {"Thurber", 0, 19, 1, 1e-4, 1e-10, 1e6, 1.599332227828101e+04L},
      {"Thurber", 0, 1, 1, 1, 1e-13, 1, 5.642708239667003e+03L},
      {"Thurber", 1, 1, 1, 1, 1e-13, 1, 5.642708239667003e+03L},
      {"Rat43", 0, 1, 1, 1, 1e-13, 1, 8.786404907963146e+03L},
      {"Rat43", 1, 1, 1, 1, 1e-13, 1, 8.786404907963146e+03L},
      {"Rat42", 1, 1, 1, 1, 1e-13, 1, 8.056522933811297e+00L},
  };
  expect_within_tol(rows);
}

// Lanczos3 and MGH10 with one point of standard deviation 1e-4 (the
// others' 1), TOL 1e-13: the runs' last steps promised 1e-13 to 3e-12 of
// the objective, below its rounding (Lanczos3: residuals of 3e-5 against
// measurements up to 2.5, the terms' rounding adding up to about 1e-11 of
// the sum), so that no trial could show the decrease and ten failed
// trials ended them converged that far above the minimum.  The promise
// itself is resolved (the residuals' rounding moves it by about 2e-22 of
// 4e-20): the undamped step it rests on reaches the minimum.  With
// forward quotients (the last two rows) the same held after the verdict's
// confirmation on central ones.  REF as for the rows above: lmder on the
// weighted residuals from the run's end (before and after) and from both
// NIST starts, the lowest objective, in extended precision.
TEST(LuebrnHeavyPoint, PromiseBelowTheObjectivesRoundingIsTaken) {
  if (nist::data_dir().empty()) GTEST_SKIP() << "NIST data not found";
  if (std::numeric_limits<long double>::digits < 64) GTEST_SKIP() << "no extended precision";
  const GapRow rows[] = {
      {"Lanczos3", 0, 1, 0, 1e-4, 1e-13, 1, 1.617335605488666e-08L},
      {"Lanczos3", 0, 3, 0, 1e-4, 1e-13, 1e-6, 1.660918035401958e-08L},
      {"Lanczos3", 0, 24, 0, 1e-4, 1e-13, 1e6, 1.618296484435031e-08L},
      {"Lanczos3", 1, 24, 0, 1e-4, 1e-13, 1, 1.618296484434899e-08L},
      {"Lanczos3", 1, 3, 0, 1e-4, 1e-13, 1e6, 1.660918035401369e-08L},
      {"Lanczos3", 0, 1, 1, 1e-4, 1e-13, 1e-6, 1.617335605488908e-08L},
      {"MGH10", 1, 1, 1, 1e-4, 1e-13, 1, 9.305575294346237e+01L},
  };
  expect_within_tol(rows);
}

// A point weighted as exact (R = 0) that a step meets at once can carry the
// run into a region where the model has lost the other parameters: Rat43
// from NIST's first start with point 15 exact reached b1 alone fitting
// (b2-b4 without effect), Nelson with point 1, 3 or 65 exact a rate b3
// where exp(-b3 x2) is 1e-51; each ended 1 (not converged) there, the
// other points' sum of squares 2.4e6 (Rat43) and 78-106 (Nelson), while a
// minimiser lies within reach.  The run must end converged at it.
// References: the objective of the problem the engine solves (the exact
// point's variance 1e-8 of the others', a residual weight 1e4) at the
// minimum that MINPACK's lmder (ftol = xtol = 1e-15) reaches restarted
// from the run's end, the other points plus 1e8 times the squared miss of
// the exact point.
struct SaturatedRow {
  const char* model;
  int pos;  // the exact point, from 1
  IWORD ndrv;
  double objective;
};

TEST(LuebrnHeavyPoint, StepIntoASaturatedModelIsNotTaken) {
  const std::string dir = nist::data_dir();
  if (dir.empty()) GTEST_SKIP() << "NIST data not found";
  const SaturatedRow rows[] = {
      {"Rat43", 15, 0, 1.006558941358e+04},    {"Rat43", 15, 1, 1.006558941358e+04},
      {"Nelson", 1, 0, 4.920036958705e+00},    {"Nelson", 1, 1, 4.920036958705e+00},
      {"Nelson", 3, 0, 5.624113468088e+00},    {"Nelson", 3, 1, 5.624113468088e+00},
      {"Nelson", 65, 1, 1.332681042115e+01},   {"Eckerle4", 35, 1, 2.374070541592e-01},
  };
  for (const SaturatedRow& row : rows) {
    Problem pr;
    ASSERT_TRUE(nist::load(dir, row.model, pr)) << row.model;
    const nist::Fit fit =
        nist::fit_bnllsq(pr, 0, 0, 1e-10, 500, row.ndrv, nist::model9, {row.pos - 1, 0.0, 1.0});
    const double miss = nist::value(pr, fit.p.data(), row.pos - 1) - pr.y[row.pos - 1];
    const double objective = nist::others_ssq(pr, fit.p.data(), row.pos - 1) + 1e8 * miss * miss;
    SCOPED_TRACE(std::string(row.model) + " exact point " + std::to_string(row.pos) + " NDRV " +
                 std::to_string(row.ndrv));
    EXPECT_EQ(fit.status, ORVK_REG_CONVERGED) << fit.evals << " evaluations";
    EXPECT_LE(std::fabs(objective / row.objective - 1), 1e-9) << "objective " << objective;
  }
}
