// The statistics of ORVK_BNLLSQ's fits (both engines) where one data point
// weighs far above the others: a standard deviation 1e-4, 1e-6 or 1e-8 of
// the others', or 0 (weighted as exact).  The normal matrix summed over the
// points then holds the heavy point's terms at its weight, and its rounding
// there can erase the others' share; the standard deviations must still be
// those of the weighted fit.
//
// Reference, at the parameters each fit returns: the rows of the other
// points, J_i / R_i, factored by Householder QR in long double (J = R_f Q),
// never a summed normal matrix; the heavy row g = J_h / R_h enters by the
// exact rank-one update of the inverse, N^-1 - N^-1 g g' N^-1 / (1/w + g'
// N^-1 g) with t = R_f^-T g (w = 1 for the row already scaled).  A zero R is
// weighted as exact, 1e8 above the smallest positive variance of the others:
// the reference takes that weight (the constrained covariance, the limit of
// infinite weight, differs from it by about 1e-8 relative).  The unscaled
// standard deviations sqrt(diag) are compared, so that the matrix is judged
// apart from SIGMA (which is checked against sqrt(SSQ/(NDAT-NPAR)) with the
// reference SSQ of the returned P).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "regress/nist_util.hpp"
#include "regress/regress.hpp"

namespace {

using nist::Problem;
using LVec = std::vector<long double>;

struct EngineFit {
  IWORD istat = -99;
  nist::Vec p, usd;  // parameters; unscaled standard deviations sqrt(C(j,j))
  double sigma = 0;
};

// ORVK_BNLLSQ with engine IENG from NIST's certified values, analytic
// derivatives, R(POS) = RPOS and 1 elsewhere.  The tolerance is tight, so
// that the last step (whose derivatives the statistics take) is short and
// the reference at the returned P is the engine's to about 1e-8.
// NDRV 1: forward difference quotients instead.
EngineFit fit(const Problem& pr, IWORD ieng, int pos, double rpos, IWORD ndrv = 0) {
  const nist::Fit r = nist::fit_bnllsq_from(pr, pr.cert, ieng, 1e-15, 500, ndrv, nist::model9,
                                            {pos, rpos, 1.0});
  EngineFit f;
  f.istat = r.status;
  f.p = r.p;
  f.sigma = r.sigma;
  f.usd.resize(pr.npar);
  // The standard deviations are SIGMA times the unscaled ones.
  for (int j = 0; j < pr.npar; ++j) f.usd[j] = r.sd[j] / r.sigma;
  return f;
}

// The reference unscaled standard deviations at P (see the head of the file).
LVec reference_usd(const Problem& pr, const double* p, int pos, double rpos) {
  const int n = pr.npar, m = pr.ndat();
  double d[nist::kMaxPar];
  // Rows of the others, scaled by 1/R = 1, column-major A(i, j).
  std::vector<LVec> a(n, LVec(m - 1));
  int row = 0;
  for (int i = 0; i < m; ++i) {
    if (i == pos) continue;
    nist::value_and_derivs(pr, p, i, d);
    for (int j = 0; j < n; ++j) a[j][row] = d[j];
    ++row;
  }
  const int mr = m - 1;
  // Householder QR: R in the upper triangle of A.
  for (int k = 0; k < n; ++k) {
    long double nrm = 0;
    for (int i = k; i < mr; ++i) nrm += a[k][i] * a[k][i];
    nrm = std::sqrt(nrm);
    const long double alpha = a[k][k] > 0 ? -nrm : nrm;
    LVec v(mr, 0);
    for (int i = k; i < mr; ++i) v[i] = a[k][i];
    v[k] -= alpha;
    long double vv = 0;
    for (int i = k; i < mr; ++i) vv += v[i] * v[i];
    for (int j = k; j < n; ++j) {
      long double s = 0;
      for (int i = k; i < mr; ++i) s += v[i] * a[j][i];
      for (int i = k; i < mr; ++i) a[j][i] -= 2 * s / vv * v[i];
    }
  }
  auto R = [&](int i, int j) { return a[j][i]; };
  // Rinv (upper): N^-1 = Rinv Rinv'.
  std::vector<LVec> ri(n, LVec(n, 0));
  for (int j = 0; j < n; ++j) {
    ri[j][j] = 1 / R(j, j);
    for (int i = j - 1; i >= 0; --i) {
      long double s = 0;
      for (int t = i + 1; t <= j; ++t) s += R(i, t) * ri[t][j];
      ri[i][j] = -s / R(i, i);
    }
  }
  // The heavy row: weight 1/R^2, or the exact weight 1e8 (others' R = 1).
  nist::value_and_derivs(pr, p, pos, d);
  const long double w = rpos > 0 ? 1.0L / (static_cast<long double>(rpos) * rpos) : 1e8L;
  // t = R^-T g, u = N^-1 g = Rinv t.
  LVec t(n, 0), u(n, 0);
  for (int i = 0; i < n; ++i) {
    long double s = 0;
    for (int k = 0; k <= i; ++k) s += ri[k][i] * d[k];
    t[i] = s;
  }
  long double tt = 0;
  for (int i = 0; i < n; ++i) tt += t[i] * t[i];
  for (int i = 0; i < n; ++i) {
    long double s = 0;
    for (int k = i; k < n; ++k) s += ri[i][k] * t[k];
    u[i] = s;
  }
  LVec out(n);
  for (int j = 0; j < n; ++j) {
    long double nj = 0;
    for (int k = j; k < n; ++k) nj += ri[j][k] * ri[j][k];
    out[j] = std::sqrt(nj - u[j] * u[j] / (1 / w + tt));
  }
  return out;
}

struct Case {
  const char* name;
  double rpos;  // the heavy point's R (0 exact), the others' 1
  IWORD ndrv = 0;
};

// The fit of case C by engine IENG, the heavy point in the middle of the
// data: its unscaled standard deviations against the reference at the
// returned P, to 1e-6; CONVERGED: it must end with ISTAT 0.
void expect_rows_statistics(const std::string& dir, const Case& c, IWORD ieng, bool converged) {
  char label[64];
  std::snprintf(label, sizeof label, "%s R %g NDRV %d", c.name, c.rpos, static_cast<int>(c.ndrv));
  SCOPED_TRACE(label);
  Problem pr;
  ASSERT_TRUE(nist::load(dir, c.name, pr));
  const int pos = pr.ndat() / 2;
  const EngineFit f = fit(pr, ieng, pos, c.rpos, c.ndrv);
  if (converged) {
    EXPECT_EQ(f.istat, ORVK_REG_CONVERGED);
  }
  const LVec ref = reference_usd(pr, f.p.data(), pos, c.rpos);
  for (int j = 0; j < pr.npar; ++j) {
    const double err = static_cast<double>(std::fabs(f.usd[j] - ref[j]) / ref[j]);
    EXPECT_LT(err, 1e-6) << "parameter " << j + 1;
  }
}

}  // namespace

// ORVK_LUEBRI (IENG 1), the heavy point in the middle of the data.  Before
// the statistics were formed from the rows, the standard deviations of
// these cases were wrong by 8e-4 (Chwirut2, R 1e-6) to 100 % (R 1e-8); the
// unweighted fits agree with the reference to 4e-9 or better, the heavy
// ones now to 3e-7 (Lanczos1, whose Jacobian is the worst conditioned).
TEST(HeavyStats, LuebriStandardDeviationsMatchTheRows) {
  const std::string dir = nist::data_dir();
  if (dir.empty()) GTEST_SKIP() << "NIST data not found";
  const Case cases[] = {
      {"Misra1a", 1e-6},  {"Misra1a", 1e-8},  {"Chwirut2", 1e-6}, {"Chwirut2", 1e-8},
      {"DanWood", 1e-6},  {"DanWood", 1e-8},  {"Thurber", 1e-6},  {"Thurber", 1e-8},
      {"Lanczos1", 1e-4}, {"Lanczos1", 1e-6}, {"Lanczos1", 1e-8}, {"Lanczos1", 0.0},
  };
  for (const Case& c : cases) expect_rows_statistics(dir, c, 1, true);
}

// ORVK_LUEBRN (IENG 0), the heavy point in the middle of the data.  Before
// the statistics were formed from the rows, the standard deviations of
// these cases were wrong by 3e-4 (DanWood, R 1e-6) to 100 % (R 1e-8); now
// they agree to 5.4e-7 or better (Lanczos1 R 1e-8), 3e-8 but for Lanczos1
// and Thurber.  The rows the statistics take are those the run left in
// FP: whitened by the weighted-least-squares linear model where its last
// trial was taken, the model's own derivatives (weighted through the
// blocks) where that trial was rejected and the phase end evaluated the
// base again (Misra1a here, whose rows taken as whitened gave 42 %
// errors).  Lanczos1 with an exact point ends on ten failed trials (code
// 5): its statistics are those of the returned P all the same.  With
// difference quotients (NDRV 1) the phase end evaluates values only, and
// FP keeps the whitened rows: four such cases, wrong by 9.5e-4 to 99 %
// before, now to 4e-9.
TEST(HeavyStats, LuebrnStandardDeviationsMatchTheRows) {
  const std::string dir = nist::data_dir();
  if (dir.empty()) GTEST_SKIP() << "NIST data not found";
  const Case cases[] = {
      {"Misra1a", 1e-6, 0},  {"Misra1a", 1e-8, 0},  {"Chwirut2", 1e-6, 0},
      {"Chwirut2", 1e-8, 0}, {"DanWood", 1e-6, 0},  {"DanWood", 1e-8, 0},
      {"Thurber", 1e-6, 0},  {"Thurber", 1e-8, 0},  {"Lanczos1", 1e-4, 0},
      {"Lanczos1", 1e-6, 0}, {"Lanczos1", 1e-8, 0}, {"Lanczos1", 0.0, 0},
      {"Misra1a", 1e-8, 1},  {"Chwirut2", 1e-6, 1}, {"DanWood", 1e-8, 1},
      {"Thurber", 1e-6, 1},
  };
  for (const Case& c : cases) expect_rows_statistics(dir, c, 0, false);
}

// ORVK_LUEBRN's judgement of what the data determine, where one point is
// heavy (R 1e-6, 1e-8 against 1) and the run stops unconverged at a point
// where the model has run off (NIST's first start, 500 iterations): its
// last trial was rejected, and the phase end evaluated the model's own
// derivatives at the base again.  The judgement takes the normal matrix
// with each point's weight held to 1e4 times the median one (1 here): the
// heavy row enters at weight 1e4.  Reference: that matrix formed in long
// double from the derivatives at the returned P (where the run's last rows
// were taken), scaled to a unit diagonal, and its Cholesky pivots in
// parameter order; one 10 times below the engine's rank tolerance 1e-13
// shows a dependent column, so that some parameter must carry the
// undetermined marker.  Before the judgement knew which rows it held, it
// took the model's derivatives as whitened ones (the heavy row at 1e4 R^2,
// lost below the others) and found every parameter determined at both
// points (reference pivots 2e-15 and -1e-19 for MGH09, 3e-15 for MGH10).
TEST(HeavyStats, LuebrnJudgesDeterminationOnTheRowsItHolds) {
  const std::string dir = nist::data_dir();
  if (dir.empty()) GTEST_SKIP() << "NIST data not found";
  struct Run {
    const char* name;
    int pos;
    double rpos;
  };
  const Run runs[] = {{"MGH09", 0, 1e-6}, {"MGH10", 15, 1e-8}};
  const double tol = 1e-13, cap = 1e4;
  for (const Run& c : runs) {
    char label[64];
    std::snprintf(label, sizeof label, "%s point %d R %g", c.name, c.pos + 1, c.rpos);
    SCOPED_TRACE(label);
    Problem pr;
    ASSERT_TRUE(nist::load(dir, c.name, pr));
    const nist::Fit f = nist::fit_bnllsq(pr, 0, 0, 1e-10, 500, 0, nist::model9, {c.pos, c.rpos, 1.0});
    const nist::Vec& p = f.p;
    const nist::Vec& cpack = f.cpack;
    // The capped, scaled normal matrix at P and its pivots.
    const int n = pr.npar;
    std::vector<LVec> h(n, LVec(n, 0));
    double d[nist::kMaxPar];
    for (int i = 0; i < pr.ndat(); ++i) {
      nist::value_and_derivs(pr, p.data(), i, d);
      const long double w = i == c.pos ? cap : 1;
      for (int k = 0; k < n; ++k)
        for (int l = 0; l < n; ++l) h[k][l] += w * d[k] * d[l];
    }
    LVec s(n);
    for (int k = 0; k < n; ++k) s[k] = std::sqrt(h[k][k]);
    for (int k = 0; k < n; ++k)
      for (int l = 0; l < n; ++l) h[k][l] /= s[k] * s[l];
    bool dependent = false;
    for (int k = 0; k < n; ++k) {
      const long double piv = h[k][k];
      dependent = dependent || piv < tol / 10;
      if (!(piv > 0)) break;  // the rest of the block is dependent too
      for (int i = k + 1; i < n; ++i) {
        const long double f = h[i][k] / piv;
        for (int j = k; j < n; ++j) h[i][j] -= f * h[k][j];
      }
    }
    int marked = 0;
    for (int j = 0; j < n; ++j)
      marked += cpack[(j + 1) * (j + 2) / 2 - 1] == orvika::undetermined_marker();
    // Both runs end where the reference shows a dependent column; a change
    // that moves where they stop must choose another case, not pass idly.
    ASSERT_TRUE(dependent) << "the run no longer ends at a dependence";
    EXPECT_GT(marked, 0);
  }
}
