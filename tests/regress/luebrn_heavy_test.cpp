// ORVK_LUEBRN (through ORVK_BNLLSQ) with one point weighted far above the
// others: a standard deviation 1e-6 or 1e-8 of theirs, a weight ratio of
// 1e12 or 1e16.  That point's rows fill the normal matrix to its rounding,
// so the first-order test cannot read the other points' part from it; a
// fit that is at the constrained minimum must still end converged, and one
// that is not must not.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "regress/nist_util.hpp"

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
  IWORD npar = pr.npar, ndat = pr.ndat(), iter = 500, iods = 1, iprint = 0, ibound = 0,
        iflag1 = 0, ncall = 0, istat = -99, ieng = 0;
  double stpsiz = 1, tol = 1e-10, ssnd = 1e-6, ssq = 0, sigma = 0;
  std::vector<double> p = pr.start[1], zm = pr.y, r(ndat, 1.0), plow(npar), pupp(npar),
                      pscl(npar, 1.0), z(ndat), cpack(npar * (npar + 1) / 2),
                      hmat(npar * npar + npar), rwork(2 * npar * ndat + 10 * ndat + 9 * npar + 1);
  std::vector<IWORD> iwork(npar + 2 * ndat);
  r[pos - 1] = rheavy;
  nist::Call9 c{&pr, 0};
  ORVK_BNLLSQ(&npar, &ndat, &c, p.data(), zm.data(), nullptr, r.data(), nist::model9, &iter, &iods,
              &stpsiz, &tol, &iprint, &ndrv, &ibound, plow.data(), pupp.data(), &iflag1, nullptr,
              nullptr, &ssnd, rwork.data(), iwork.data(), &ssq, &sigma, z.data(), cpack.data(),
              hmat.data(), &ncall, &istat, nullptr, &ieng, pscl.data());
  HeavyRun h;
  h.istat = istat;
  h.evals = ncall;
  for (int i = 0; i < ndat; ++i)
    if (i != pos - 1) h.others += std::pow(pr.y[i] - nist::value(pr, p.data(), i), 2);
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
  };
  for (const HeavyRow& row : rows) {
    Problem pr;
    ASSERT_TRUE(nist::load(dir, row.model, pr)) << row.model;
    const HeavyRun h = run_heavy(pr, row.pos, row.rheavy, row.ndrv);
    char trace[128];
    std::snprintf(trace, sizeof trace, "%s heavy point %d R %g NDRV %ld: ISTAT %ld, %ld evaluations",
                  row.model, row.pos, row.rheavy, static_cast<long>(row.ndrv),
                  static_cast<long>(h.istat), h.evals);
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

}  // namespace
