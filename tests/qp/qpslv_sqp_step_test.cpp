// ORVK_QPSLV with the sparse KKT solver in a sequential QP run on
// Hock-Schittkowski problem 100, and on one of its steps near the solution,
// where x is far smaller than the system that yields it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "qp/qp_test_util.hpp"

namespace {

using namespace qp_test;

class QpslvSqpStepTest : public FreshBlocks {};

// The subproblem min g'd + d'Bd/2, -J d <= c of a sequential QP run (damped
// BFGS B, from B = I/10) on Hock-Schittkowski problem 100 at its 20th
// iterate, within 1e-12 of the solution: B has eigenvalues 0.03 to 112,
// |g| up to 100, and rows 1 and 4 of the linearised constraints hold with
// c of rounding size (1e-15), so the step d is of size 1e-11, the
// difference of terms of size 100.  The doubles as the run formed them.
Problem hs100_step() {
  Problem p;
  p.n = 7;
  p.mineq = 4;
  p.h = {
      0x1.c81d79901df9cp+1, -0x1.9bbb003c66e84p+1, 0x1.0d897ac61c588p+0, -0x1.292dfe0387828p-1,
      0x1.10b78d60e7352p-2, -0x1.9499d14a7b837p+1, 0x1.a53257f159845p+2,  //
      -0x1.9bbb003c66e84p+1, 0x1.aa4a60e18e40bp+6, -0x1.77d18f660ef77p+0, -0x1.7a3402ade839ep+4,
      -0x1.bd940a3d6ede4p+1, 0x1.705d3f0d604e4p+0, -0x1.9994d2ea38fe4p+1,  //
      0x1.0d897ac61c588p+0, -0x1.77d18f660ef77p+0, 0x1.007fcffa3aa5ep+2, -0x1.191a1ea56312p-1,
      -0x1.9f3c69be9cbc6p-4, 0x1.3b8005fcc6098p-1, -0x1.4ebdb7c876825p+0,  //
      -0x1.292dfe0387828p-1, -0x1.7a3402ade839ep+4, -0x1.191a1ea56312p-1, 0x1.7af16a9c33123p+2,
      -0x1.249e8f7401f37p+0, 0x1.3434c5c3de6bfp-1, -0x1.68c1627b4af8fp+0,  //
      0x1.10b78d60e7352p-2, -0x1.bd940a3d6ede4p+1, -0x1.9f3c69be9cbc6p-4, -0x1.249e8f7401f37p+0,
      0x1.700abfa0943b2p+5, 0x1.9c3b4b68c5232p-3, -0x1.9e46190c4c5e6p-2,  //
      -0x1.9499d14a7b837p+1, 0x1.705d3f0d604e4p+0, 0x1.3b8005fcc6098p-1, 0x1.3434c5c3de6bfp-1,
      0x1.9c3b4b68c5232p-3, 0x1.849bb378904b4p+3, -0x1.598ba6f09eeacp-3,  //
      0x1.a53257f159845p+2, -0x1.9994d2ea38fe4p+1, -0x1.4ebdb7c876825p+0, -0x1.68c1627b4af8fp+0,
      -0x1.9e46190c4c5e6p-2, -0x1.598ba6f09eeacp-3, 0x1.69020f9f73419p+4,  //
  };
  p.g = {
      -0x1.ead919288795cp+3, -0x1.91f1f268247a8p+6, -0x1.be0f4a1ed8708p-2,
      -0x1.3e71f4bf15c65p+5,  //
      -0x1.6cb5dbea2a87bp+2, -0x1.d7d39adf94408p+0, 0x1.03812ec8b7cd2p+2,  //
  };
  p.a = {
      0x1.2a4dcdaef0d47p+3, 0x1.64aa7e0657bp+6, 0x1p+0, 0x1.17680f01384cfp+5,
      0x1.4p+2, 0.0, 0.0,  //
      0x1.cp+2, 0x1.8p+1, -0x1.31a061b8c3d0fp+3, 0x1p+0, -0x1p+0, 0.0, 0.0,  //
      0x1.7p+4, 0x1.f38d23cbe3568p+1, 0.0, 0.0, 0.0, 0x1.8ea46e80f9835p+3, -0x1p+3,  //
      0x1.9946adf16c687p+3, -0x1.8b5c4540ef26cp+1, -0x1.e9009c5ad2e7ep+0, 0.0,
      0.0, 0x1.4p+2, -0x1.6p+3,  //
  };
  p.b = {
      -0x1p-49, 0x1.f91f9945ce27ep+7, 0x1.21c1a088e54bep+7, 0x1p-47,  //
  };
  return p;
}

// The step solves the KKT system of the face of rows 1 and 4 (the reference
// by a dense elimination of that system; both multipliers positive, rows 2
// and 3 met with a margin of 250 and 145).  A factorisation that eliminates
// B first leaves an error of eps cond(B) times the scale of the system in
// d (1e-13), so rows 1 and 4, whose own terms at d are 1e-9, missed their
// tolerance and the run ended with IRET 2 under every variant and pivot
// rule; the solution must reach the minimiser to the rounding of d.
TEST_F(QpslvSqpStepTest, StepNearTheSolutionEndsAtTheMinimiser) {
  const Problem p = hs100_step();
  Vec ref;
  std::vector<int> rows;
  ASSERT_TRUE(face_point(p, 0b1001u, ref, rows));
  ASSERT_GT(ref[p.n], 0.0);
  ASSERT_GT(ref[p.n + 1], 0.0);
  for (IWORD strategy : {1, 2, 3, 4})
    for (IWORD mact : kVariants) {
      SCOPED_TRACE("pivot rule " + std::to_string(strategy) + ", variant " +
                   std::to_string(mact));
      reset_blocks();
      ORVK_NLPINT[ORVK_NLPINT_KKTSOLV - 1] = ORVK_QP_KKT_SPARSE;
      ORVK_NLPINT[ORVK_NLPINT_PIVSTRAT - 1] = strategy;
      ORVK_NLPREA[ORVK_NLPREA_ALPHA - 1] = 0.6403882032022076;
      Options o;
      o.mact = mact;
      QpRun r;
      call(p, o, r);
      EXPECT_EQ(r.ifail, ORVK_QP_WORK_OK);
      EXPECT_EQ(r.iret, ORVK_QP_SOLVED) << "ITER " << r.iter;
      if (r.iret != ORVK_QP_SOLVED) continue;
      EXPECT_EQ(r.ncact, 2);
      // d to 1e-13 absolute: the rounding of terms of size 100 (|g|) over
      // the smallest eigenvalue 0.03 of B, with a margin.
      for (int j = 0; j < p.n; ++j) EXPECT_NEAR(r.x[j], ref[j], 1e-13) << "x" << j + 1;
      EXPECT_NEAR(r.x[p.n], ref[p.n], 1e-9 * ref[p.n]);
      EXPECT_EQ(r.x[p.n + 1], 0.0);
      EXPECT_EQ(r.x[p.n + 2], 0.0);
      EXPECT_NEAR(r.x[p.n + 3], ref[p.n + 1], 1e-9 * ref[p.n + 1]);
      std::string why;
      EXPECT_TRUE(local_minimiser(p, r.x, 1e-9, why)) << why;
    }
}

// Hock-Schittkowski problem 100: f(x) and its gradient; the four
// constraints c(x) >= 0 and their Jacobian (4 x 7, row-major).
double hs100_f(const Vec& x) {
  return std::pow(x[0] - 10, 2) + 5 * std::pow(x[1] - 12, 2) + std::pow(x[2], 4) +
         3 * std::pow(x[3] - 11, 2) + 10 * std::pow(x[4], 6) + 7 * x[5] * x[5] +
         std::pow(x[6], 4) - 4 * x[5] * x[6] - 10 * x[5] - 8 * x[6];
}
Vec hs100_grad(const Vec& x) {
  return {2 * (x[0] - 10),          10 * (x[1] - 12),
          4 * std::pow(x[2], 3),    6 * (x[3] - 11),
          60 * std::pow(x[4], 5),   14 * x[5] - 4 * x[6] - 10,
          4 * std::pow(x[6], 3) - 4 * x[5] - 8};
}
Vec hs100_c(const Vec& x) {
  return {127 - 2 * x[0] * x[0] - 3 * std::pow(x[1], 4) - x[2] - 4 * x[3] * x[3] - 5 * x[4],
          282 - 7 * x[0] - 3 * x[1] - 10 * x[2] * x[2] - x[3] + x[4],
          196 - 23 * x[0] - x[1] * x[1] - 6 * x[5] * x[5] + 8 * x[6],
          -4 * x[0] * x[0] - x[1] * x[1] + 3 * x[0] * x[1] - 2 * x[2] * x[2] - 5 * x[5] +
              11 * x[6]};
}
Vec hs100_jac(const Vec& x) {
  return {-4 * x[0], -12 * std::pow(x[1], 3), -1, -8 * x[3], -5, 0, 0,  //
          -7, -3, -20 * x[2], -1, 1, 0, 0,                              //
          -23, -2 * x[1], 0, 0, 0, -12 * x[5], 8,                       //
          -8 * x[0] + 3 * x[1], -2 * x[1] + 3 * x[0], -4 * x[2], 0, 0, -5, 11};
}

// A sequential QP run from the standard start (1, 2, 0, 4, 0, 1, 1): each
// subproblem min g'd + d'Bd/2, -J d <= c solved by the sparse solver, a
// backtracking search on the l1 merit function, and Powell's damped BFGS
// update of B = I/10 on the gradient of the Lagrangian (its eigenvalues
// spread to 0.03 .. 112).  Every subproblem, the last ones with c of
// rounding size on the active rows, must end at its minimiser, cold and
// with the active set of the previous one, and the run must reach the
// optimum f* = 680.6300573 (Hock and Schittkowski's value, 10 digits).
TEST_F(QpslvSqpStepTest, SequentialQpRunReachesTheOptimum) {
  const int n = 7, m = 4;
  for (IWORD strategy : {1, 2, 3, 4})
    for (IWORD mact : kVariants)
      for (bool warm : {false, true}) {
        SCOPED_TRACE("pivot rule " + std::to_string(strategy) + ", variant " +
                     std::to_string(mact) + (warm ? ", warm" : ", cold"));
        reset_blocks();
        Vec x = {1, 2, 0, 4, 0, 1, 1}, b(n * n, 0.0);
        for (int i = 0; i < n; ++i) b[i * n + i] = 0.1;
        double rho = 1;
        QpRun r;
        bool done = false;
        int it = 0;
        for (; it < 40 && !done; ++it) {
          const Vec g = hs100_grad(x), c = hs100_c(x), jac = hs100_jac(x);
          Problem p;
          p.n = n;
          p.mineq = m;
          p.h = b;
          p.g = g;
          for (double v : jac) p.a.push_back(-v);
          p.b = c;
          if (!warm) r = QpRun{};
          ORVK_NLPINT[ORVK_NLPINT_KKTSOLV - 1] = ORVK_QP_KKT_SPARSE;
          ORVK_NLPINT[ORVK_NLPINT_PIVSTRAT - 1] = strategy;
          ORVK_NLPINT[ORVK_NLPINT_WARM - 1] = warm && it > 0 ? ORVK_TRUE : ORVK_FALSE;
          ORVK_NLPREA[ORVK_NLPREA_ALPHA - 1] = 0.6403882032022076;
          Options o;
          o.mact = mact;
          call(p, o, r);
          EXPECT_EQ(r.iret, ORVK_QP_SOLVED) << "SQP iteration " << it;
          if (r.iret != ORVK_QP_SOLVED) break;
          Vec d(r.x.begin(), r.x.begin() + n), mu(r.x.begin() + n, r.x.begin() + n + m);
          double dmax = 0, viol = 0, gd = 0;
          for (int j = 0; j < n; ++j) {
            dmax = std::max(dmax, std::fabs(d[j]));
            gd += g[j] * d[j];
          }
          for (double v : c) viol += std::max(0.0, -v);
          if (dmax < 1e-10 && viol < 1e-8) {
            done = true;
            break;
          }
          for (double v : mu) rho = std::max(rho, 1.5 * std::fabs(v));
          auto merit = [&](const Vec& y) {
            double s = hs100_f(y);
            for (double v : hs100_c(y)) s += rho * std::max(0.0, -v);
            return s;
          };
          const double m0 = merit(x), slope = std::min(gd - rho * viol, 0.0);
          Vec xn(n);
          for (double t = 1; t > 1e-12; t /= 2) {
            for (int j = 0; j < n; ++j) xn[j] = x[j] + t * d[j];
            if (merit(xn) <= m0 + 1e-4 * t * slope) break;
          }
          const Vec gn = hs100_grad(xn), jn = hs100_jac(xn);
          Vec s(n), y(n), bs(n, 0.0);
          double sbs = 0, sy = 0;
          for (int j = 0; j < n; ++j) {
            s[j] = xn[j] - x[j];
            y[j] = gn[j] - g[j];
            for (int i = 0; i < m; ++i) y[j] -= mu[i] * (jn[i * n + j] - jac[i * n + j]);
          }
          for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) bs[i] += b[i * n + j] * s[j];
          for (int j = 0; j < n; ++j) sbs += s[j] * bs[j], sy += s[j] * y[j];
          if (sbs > 0) {
            const double th = sy >= 0.2 * sbs ? 1 : 0.8 * sbs / (sbs - sy);
            Vec q(n);
            double sq = 0;
            for (int j = 0; j < n; ++j) {
              q[j] = th * y[j] + (1 - th) * bs[j];
              sq += s[j] * q[j];
            }
            for (int i = 0; i < n; ++i)
              for (int j = 0; j < n; ++j) b[i * n + j] += q[i] * q[j] / sq - bs[i] * bs[j] / sbs;
            for (int i = 0; i < n; ++i)
              for (int j = 0; j < i; ++j) b[i * n + j] = b[j * n + i] = (b[i * n + j] + b[j * n + i]) / 2;
          }
          x = xn;
        }
        EXPECT_TRUE(done) << "no convergence in " << it << " SQP iterations";
        EXPECT_NEAR(hs100_f(x), 680.6300573, 1e-6);
      }
}

}  // namespace
