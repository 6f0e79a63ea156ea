// The sparse Newton solvers with pivot tolerances outside their range:
// they are replaced by the defaults, so that the residual check's raise of
// the tolerances (which needs in-range values to make progress) ends and
// the run is the run with the defaults.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "nsolve_test_util.hpp"
#include "orvika/host_stub.h"
#include "support/capture.hpp"

namespace {

using nsolve_test::Caller;
using nsolve_test::Problem;

struct Outcome {
  IWORD code;
  std::vector<double> x;
  std::vector<IWORD> requests;
  double p1, p2;
  std::string text;  // what the run printed on its unit
};

constexpr IWORD kUnit = 77;

// A fresh host with the sparse LU METHOD and pivot tolerances P1, P2, and a
// sparse caller of P that runs to a root (messages on kUnit).
Caller fresh_caller(const Problem& p, bool v2, IWORD method, double p1, double p2) {
  orvk_host_reset();
  nsolve_test::init_sparse_options();
  ORVK_SPOPT2.METHOD = method;
  ORVK_SPOPT1.PIVTL1 = p1;
  ORVK_SPOPT1.PIVTL2 = p2;
  Caller c(p, 1, v2);
  c.iout = kUnit;
  c.maxit = 50;
  c.tol = 1e-10;
  c.istpts = 0;
  return c;
}

Outcome run(const Problem& p, bool v2, IWORD method, double p1, double p2) {
  orvika_test::UnitCapture cap(kUnit);
  Caller c = fresh_caller(p, v2, method, p1, p2);
  const IWORD code = c.solve();
  return {code, c.x, c.requests, ORVK_SPOPT1.PIVTL1, ORVK_SPOPT1.PIVTL2, cap.text()};
}

// The linear system A x = b, b(i) = i, with a full pattern (A row by row).
Problem linear(const std::string& name, IWORD n, std::vector<double> a) {
  Problem p;
  p.name = name;
  p.n = n;
  for (IWORD i = 1; i <= n; ++i)
    for (IWORD j = 1; j <= n; ++j) {
      p.irn.push_back(i);
      p.icn.push_back(j);
    }
  p.fun = [n, a](const double* x, double* f) {
    for (IWORD i = 0; i < n; ++i) {
      f[i] = -static_cast<double>(i + 1);
      for (IWORD j = 0; j < n; ++j) f[i] += a[i * n + j] * x[j];
    }
  };
  p.jac = [a](const double*, double* v) { std::copy(a.begin(), a.end(), v); };
  p.x0.assign(n, 0.0);
  p.box(-1e10, 1e10, 1e10);
  return p;
}

TEST(NsolvePivotTolerances, OutOfRangeTolerancesActAsTheDefaults) {
  // With (8.875, -6.125) every pivot passes the tests of methods 5 and 7,
  // and their choices in the two wide-ranging matrices give solutions far
  // from accurate (residual ratios of 1e4 and more).  With the defaults the
  // third one's Newton steps keep crossing the bounds (-3); the others
  // converge.
  struct Case {
    Problem p;
    IWORD code;
  };
  const Case problems[] = {
      {linear("wide_2", 2, {2, 1, 2, 1e20}), 0},
      {linear("wide_3", 3, {0, 1e-20, -1, 1e-20, 1e-20, 1e-8, 1e20, 2, 2}), -3},
      {nsolve_test::broyden_tridiagonal(6), 0},
      {nsolve_test::equilibrium(), 0}};
  struct Tol {
    double p1, p2;
  };
  // Negative, zero, above one and not a number; (8.875, -6.125) once made
  // the residual check refactorise without end (a negative PIVTL2 counted
  // as raised by more than half while it stayed as it was).
  const Tol bad[] = {{8.875, -6.125}, {-1.0, 0.0}, {0.0, 2.0}, {1e-4, -1e-300}};
  for (const auto& [p, code] : problems)
    for (bool v2 : {false, true})
      for (IWORD method : {7, 5, 1}) {
        const Outcome want = run(p, v2, method, 1e-4, 1e-4);
        EXPECT_EQ(want.code, code) << p.name << " v2=" << v2 << " method " << method;
        for (const Tol& t : bad) {
          const Outcome got = run(p, v2, method, t.p1, t.p2);
          const std::string what = p.name + " v2=" + std::to_string(v2) + " method " +
                                   std::to_string(method) + " tol " + std::to_string(t.p1) +
                                   ", " + std::to_string(t.p2);
          EXPECT_EQ(got.code, want.code) << what;
          EXPECT_EQ(got.x, want.x) << what;
          EXPECT_EQ(got.requests, want.requests) << what;
          EXPECT_EQ(got.p1, want.p1) << what;
          EXPECT_EQ(got.p2, want.p2) << what;
          EXPECT_EQ(got.text, want.text) << what;
        }
      }
}

// f_i = (A x)_i + x_i^3 - 1 with A the 5-point Laplacian of a K x K grid
// (4 on the diagonal, -1 for each neighbour), x0 = 0: Jacobians A + 3
// diag(x^2), diagonally dominant, whose eliminations at the default
// tolerance 1e-4 grow as the grid's do (first backward errors near 1e-9).
Problem grid_cubic(IWORD k) {
  Problem p;
  p.name = "grid_cubic";
  p.n = k * k;
  auto id = [k](IWORD i, IWORD j) { return i * k + j + 1; };
  for (IWORD i = 0; i < k; ++i)
    for (IWORD j = 0; j < k; ++j) {
      const IWORD r = id(i, j);
      p.irn.push_back(r);
      p.icn.push_back(r);
      const IWORD nb[4][2] = {{i - 1, j}, {i + 1, j}, {i, j - 1}, {i, j + 1}};
      for (const auto& q : nb)
        if (q[0] >= 0 && q[1] >= 0 && q[0] < k && q[1] < k) {
          p.irn.push_back(r);
          p.icn.push_back(id(q[0], q[1]));
        }
    }
  const auto irn = p.irn, icn = p.icn;
  const IWORD n = p.n;
  p.fun = [irn, icn, n](const double* x, double* f) {
    for (IWORD i = 0; i < n; ++i) f[i] = x[i] * x[i] * x[i] - 1.0;
    for (std::size_t e = 0; e < irn.size(); ++e)
      f[irn[e] - 1] += (irn[e] == icn[e] ? 4.0 : -1.0) * x[icn[e] - 1];
  };
  p.jac = [irn, icn](const double* x, double* v) {
    for (std::size_t e = 0; e < irn.size(); ++e)
      v[e] = irn[e] == icn[e] ? 4.0 + 3.0 * x[irn[e] - 1] * x[irn[e] - 1] : -1.0;
  };
  p.x0.assign(n, 0.0);
  p.box(-1e10, 1e10, 1e10);
  return p;
}

// A run where the sparse LU package must raise the pivot tolerances to
// reach an accurate step: the cubic grid system of order 900, whose
// Jacobians factored at the default 1e-4 fail the package's backward-error
// check, is solved at first from an elimination redone at higher
// tolerances (ORVK_SPOPT5 names them).  The Newton solvers adopt those
// tolerances, so that every later Jacobian factors once: the package's
// tolerances never again exceed the solver's at the call.  The run
// converges to the same root, with no inaccurate-solve report.
TEST(NsolvePivotTolerances, RaiseByThePackageKeptForLaterSteps) {
  const Problem p = grid_cubic(30);
  for (bool v2 : {false, true})
    for (IWORD method : {1, 4}) {  // 2 and 5 are mended by refinement
      const std::string what = std::string(v2 ? "nsolve2" : "nsolve") + " method " +
                               std::to_string(method);
      orvika_test::UnitCapture cap(kUnit);
      Caller c = fresh_caller(p, v2, method, 1e-4, 1e-4);
      c.call();
      int solves = 0, redone = 0, first_redone = 0;
      while (c.icode > 0) {
        const bool jacobian = c.icode == ORVK_NSOLVE_REQ_FIRST_JACOBIAN ||
                              c.icode == ORVK_NSOLVE_REQ_JACOBIAN;
        const double p1 = ORVK_SPOPT1.PIVTL1, p2 = ORVK_SPOPT1.PIVTL2;
        c.answer();
        c.call();
        if (!jacobian) continue;
        ++solves;
        if (ORVK_SPOPT5.PIVTL1 > p1 || ORVK_SPOPT5.PIVTL2 > p2) {
          ++redone;
          if (first_redone == 0) first_redone = solves;
        }
      }
      EXPECT_EQ(c.icode, ORVK_NSOLVE_CONVERGED) << what;
      EXPECT_GE(solves, 3) << what;
      // Only the first step needs the package's raise; it is kept.
      EXPECT_EQ(first_redone, 1) << what;
      EXPECT_EQ(redone, 1) << what;
      EXPECT_GT(ORVK_SPOPT1.PIVTL2, 1e-4) << what;
      EXPECT_EQ(ORVK_SPOPT1.PIVTL1, ORVK_SPOPT5.PIVTL1) << what;
      EXPECT_EQ(ORVK_SPOPT1.PIVTL2, ORVK_SPOPT5.PIVTL2) << what;
      EXPECT_EQ(cap.text().find("ZRATIO"), std::string::npos) << what;
      // The root: f_i = 0 to the run's tolerance.
      std::vector<double> f(p.n);
      p.fun(c.x.data(), f.data());
      for (double fi : f) EXPECT_LT(std::fabs(fi), 1e-8) << what;
    }
}

}  // namespace

