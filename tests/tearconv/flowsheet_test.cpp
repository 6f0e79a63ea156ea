// The tear-stream routines driven once per pass, as a sequential-modular
// host drives them, on the recycle flowsheets of flowsheets.hpp: a pair of
// flash drums with composition-dependent K-values and a reactor-separator
// loop with a purge, each with a trace and an absent component.
//
// What is checked: every routine converges from an empty recycle and from a
// start whose trace components are at 0, and its trajectory does not depend
// on the units of the flows: with the feed and the start times 2^-20 or
// 2^20 every point is the unit-scale point times that power, bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "flowsheets.hpp"
#include "orvika/host_stub.h"
#include "orvika/tearconv_accel.h"
#include "orvika/tearconv_newton_method.h"
#include "support/dense.hpp"

namespace {

using flowsheet::Vec;
using Loop = void (*)(int k, const Vec& r, Vec& dx);

constexpr double kMis = 1.0e35;
constexpr IWORD kIMis = -999999;
constexpr int kMaxPasses = 300;

using orvika_test::norm_inf;

// What one call of a tear routine left in X.
enum class Point { Iterate, Intermediate, Final };

// One tear routine as the host calls it: moves X given DX = G(X) - X on
// pass P (from 1).  Every run gets a fresh Step and so fresh saved arrays.
using Step = std::function<Point(Vec& x, Vec& dx, int pass)>;

struct Routine {
  std::string name;
  std::function<Step(IWORD n, int k)> make;  // k: the scale 2^k of the data
};

// ORVK_NEWTON with tear variables only, lower bounds at 0, Newton steps
// from the first pass (OPT(6) = 2); TOL < 0 relative tolerances, else
// absolute ones in the units of the flows.
Step newton_step(IWORD n, int k, double tol) {
  struct S {
    IWORD n, nb = 0, kaccel = -1, kstep = -1, iter = 0, qoff = 0;
    Vec xold, dxold, tols, rwk, qwk, ropt, xlow, xhigh, qscl;
    std::vector<IWORD> iwk, iperm, iopt, opt;
    double qa = 0.0;
  };
  auto s = std::make_shared<S>();
  s->n = n;
  s->xold.assign(n, 0.0);
  s->dxold.assign(n, 0.0);
  s->tols.assign(n, tol < 0.0 ? tol : std::ldexp(tol, k));
  s->rwk.assign(ORVK_NEWTON_RWK_LEN(n), 0.0);
  s->qwk.assign(ORVK_NEWTON_QWK_LEN(n), 0.0);
  s->ropt.assign(ORVK_NEWTON_ROPT_LEN(0), kMis);
  s->xlow.assign(n, 0.0);
  s->xhigh.assign(n, kMis);
  s->qscl.assign(n, 1.0);
  s->iwk.assign(ORVK_NEWTON_IWK_LEN, 0);
  s->iperm.assign(n, 0);
  s->iopt.assign(ORVK_NEWTON_IOPT_LEN, 0);
  s->opt.assign(10, 0);
  s->ropt[0] = 1e-6;  // perturbation
  s->ropt[1] = 10.0;  // upper step limit factor
  s->ropt[2] = 0.1;   // line search TOLABS
  s->ropt[3] = 0.1;   // TOLREL
  s->ropt[4] = 0.5;   // RATIO
  s->ropt[5] = 1e-6;  // smallest step
  s->ropt[7] = 2.0;   // largest step factor
  s->ropt[8] = 0.5;   // Jacobian reuse ratio
  s->iopt[2] = 50;    // Newton steps
  s->iopt[3] = 10;    // trial points per search
  s->iopt[4] = kIMis;
  s->iopt[5] = 3;     // failed searches
  s->opt[5] = 2;
  return [s](Vec& x, Vec& dx, int pass) {
    S& b = *s;
    b.iter = pass;
    ORVK_NEWTON(x.data(), b.xold.data(), &b.n, dx.data(), b.dxold.data(), &b.nb, b.tols.data(),
                &b.kaccel, &b.kstep, b.opt.data(), nullptr, &b.iter, b.rwk.data(), nullptr,
                b.iwk.data(), nullptr, b.qwk.data(), nullptr, b.iperm.data(), nullptr,
                b.ropt.data(), nullptr, b.iopt.data(), nullptr, b.xlow.data(), b.xhigh.data(),
                &b.qa, &b.qa, b.qscl.data(), &b.qoff, &b.qa, &b.qa, &b.qa, &b.qa);
    if (b.kstep != ORVK_NEWTON_EVALUATE) return Point::Final;
    return b.kaccel == ORVK_NEWTON_NEW_ITERATE ? Point::Iterate : Point::Intermediate;
  };
}

std::vector<Routine> routines() {
  std::vector<Routine> r;
  // Wegstein through the 26-argument entry: one substitution, then three
  // accelerated passes per cycle, factors in [-5, 0], no wait.
  r.push_back({"WEGSTN", [](IWORD n, int) -> Step {
                 auto xold = std::make_shared<Vec>(n), dxold = std::make_shared<Vec>(n),
                      q = std::make_shared<Vec>(n), xlow = std::make_shared<Vec>(n, 0.0),
                      xhigh = std::make_shared<Vec>(n, kMis);
                 return [=](Vec& x, Vec& dx, int pass) {
                   static const double qbnd[2] = {0.0, -5.0};
                   const IWORD iopt[4] = {0, 1, 1, 3}, opt[10] = {};
                   const IWORD iter = pass;
                   IWORD kaccel = 0, kstep = 0;
                   ORVK_WEGSTN(x.data(), xold->data(), &n, dx.data(), dxold->data(), nullptr,
                               nullptr, &kaccel, &kstep, opt, nullptr, &iter, q->data(), nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, qbnd, nullptr,
                               iopt, nullptr, xlow->data(), xhigh->data());
                   return Point::Iterate;
                 };
               }});
  // The bounded Wegstein family, accelerating every second pass.
  r.push_back({"BNDWEG", [](IWORD n, int) -> Step {
                 auto xold = std::make_shared<Vec>(n), dxold = std::make_shared<Vec>(n);
                 auto iter = std::make_shared<IWORD>(0);
                 return [=](Vec& x, Vec& dx, int) {
                   const double qmin = -5.0, qmax = 0.0;
                   const IWORD nacc = 2;
                   ORVK_BNDWEG(iter.get(), &n, xold->data(), x.data(), dxold->data(), dx.data(),
                               &qmin, &qmax, &nacc);
                   return Point::Iterate;
                 };
               }});
  for (int member = 1; member <= 3; ++member) {
    r.push_back({"BNDWG" + std::to_string(member), [member](IWORD n, int) -> Step {
                   auto xold = std::make_shared<Vec>(n), dxold = std::make_shared<Vec>(n),
                        xlow = std::make_shared<Vec>(n, 0.0),
                        xhigh = std::make_shared<Vec>(n, kMis);
                   return [=](Vec& x, Vec& dx, int pass) {
                     const double qmin = -5.0, qmax = 0.0, tol = 1e-4;
                     const IWORD nacc = 2, iter = pass;
                     const LWORD no_accel = 0;
                     double rms = 0.0;
                     if (member == 1)
                       ORVK_BNDWG1(&iter, &no_accel, &n, x.data(), xold->data(), dx.data(),
                                   dxold->data(), &rms, &nacc, &qmin, &qmax);
                     else if (member == 2)
                       ORVK_BNDWG2(&iter, &no_accel, &n, x.data(), xold->data(), dx.data(),
                                   dxold->data(), &rms, &nacc, &qmin, &qmax, xlow->data(),
                                   xhigh->data());
                     else
                       ORVK_BNDWG3(&iter, &no_accel, &n, x.data(), xold->data(), dx.data(),
                                   dxold->data(), &rms, &nacc, &qmin, &qmax, xlow->data(),
                                   xhigh->data(), &tol);
                     return Point::Iterate;
                   };
                 }});
  }
  // ORVK_BROYDN: H reset on the first pass, then MODE; the host moves X by
  // the returned step.
  for (IWORD mode : {ORVK_BROYDN_RESET, ORVK_BROYDN_KEEP, ORVK_BROYDN_UPDATE,
                     ORVK_BROYDN_DAMPED, ORVK_BROYDN_DAMPED_RESET}) {
    r.push_back({"BROYDN mode " + std::to_string(mode), [mode](IWORD n, int) -> Step {
                   auto xold = std::make_shared<Vec>(n), fold = std::make_shared<Vec>(n),
                        h = std::make_shared<Vec>(n * n), step = std::make_shared<Vec>(n);
                   return [=](Vec& x, Vec& dx, int pass) {
                     const IWORD m = pass == 1 ? IWORD{ORVK_BROYDN_RESET} : mode;
                     ORVK_BROYDN(&n, x.data(), dx.data(), step->data(), xold->data(),
                                 fold->data(), h->data(), &m);
                     for (IWORD i = 0; i < n; ++i) x[i] += (*step)[i];
                     return Point::Iterate;
                   };
                 }});
  }
  r.push_back({"BROYDP", [](IWORD n, int) -> Step {
                 auto xold = std::make_shared<Vec>(n), fold = std::make_shared<Vec>(n),
                      h = std::make_shared<Vec>(n * n), step = std::make_shared<Vec>(n),
                      work = std::make_shared<Vec>(2 * n);
                 for (IWORD i = 0; i < n; ++i) (*h)[i + i * n] = -1.0;
                 return [=](Vec& x, Vec& dx, int pass) {
                   const IWORD flag = pass == 1 ? ORVK_BROYDP_FIRST : 0;
                   double rms = 0.0;
                   ORVK_BROYDP(&flag, &n, h->data(), &rms, x.data(), dx.data(), xold->data(),
                               fold->data(), step->data(), work->data());
                   for (IWORD i = 0; i < n; ++i) x[i] += (*step)[i];
                   return Point::Iterate;
                 };
               }});
  r.push_back({"BRYSTM", [](IWORD n, int) -> Step {
                 auto xold = std::make_shared<Vec>(n), dxold = std::make_shared<Vec>(n),
                      w = std::make_shared<Vec>(n * n + n), xlow = std::make_shared<Vec>(n, 0.0);
                 return [=](Vec& x, Vec& dx, int pass) {
                   const IWORD opt[10] = {}, iopt[2] = {0, 0}, iter = pass;
                   IWORD kaccel = 0, kstep = 0, iflag = 0;
                   ORVK_BRYSTM(x.data(), xold->data(), &n, dx.data(), dxold->data(), nullptr,
                               nullptr, &kaccel, &kstep, opt, nullptr, &iter, w->data(), nullptr,
                               &iflag, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, iopt, nullptr, xlow->data());
                   return Point::Iterate;
                 };
               }});
  // ORVK_ACCITR with the defaults of its first call.
  for (IWORD mode : {1, 2, -1, -2}) {
    r.push_back({"ACCITR mode " + std::to_string(mode), [mode](IWORD n, int) -> Step {
                   struct S {
                     IWORD iter = 0, mode = 0;
                     double tmin = 0.0, tmax = 0.0, stpmax = 0.0, t = 1.0;
                     Vec dxold;
                   };
                   auto s = std::make_shared<S>();
                   s->mode = mode;
                   s->dxold.assign(n, 0.0);
                   return [=](Vec& x, Vec& dx, int) {
                     ORVK_ACCITR(&s->iter, &n, &s->mode, &s->tmin, &s->tmax, &s->stpmax, &s->t,
                                 x.data(), dx.data(), s->dxold.data());
                     return Point::Iterate;
                   };
                 }});
  }
  r.push_back({"NEWTON relative tolerances",
               [](IWORD n, int k) { return newton_step(n, k, -1e-4); }});
  r.push_back({"NEWTON absolute tolerances",
               [](IWORD n, int k) { return newton_step(n, k, 1e-6); }});
  return r;
}

struct Sheet {
  const char* name;
  Loop g;
  Vec start;  // unit scale
};

std::vector<Sheet> sheets() {
  return {
      {"flash drums, empty recycle", flowsheet::flash_loop, {0, 0, 0, 0, 0}},
      {"flash drums, trace and absent at 0", flowsheet::flash_loop, {5, 5, 5, 0, 0}},
      {"reactor loop, empty recycle", flowsheet::reactor_loop, {0, 0, 0, 0, 0}},
      {"reactor loop, by-product and absent at 0", flowsheet::reactor_loop, {5, 0, 0, 20, 0}},
  };
}

// The points a run hands to the flowsheet, until the host's convergence
// test (max |DX| below 1e-9 times 2^K at an iterate) or a final code.
struct Trajectory {
  std::vector<Vec> points;
  bool converged = false;
  Vec x;
};

Trajectory drive(const Sheet& sh, const Routine& rt, int k) {
  orvk_host_reset();
  const IWORD n = static_cast<IWORD>(sh.start.size());
  Step step = rt.make(n, k);
  Trajectory run;
  Vec x(n), dx(n);
  for (IWORD i = 0; i < n; ++i) x[i] = std::ldexp(sh.start[i], k);
  Point last = Point::Iterate;
  for (int pass = 1; pass <= kMaxPasses; ++pass) {
    sh.g(k, x, dx);
    if (last == Point::Iterate && norm_inf(dx) < std::ldexp(1e-9, k)) {
      run.converged = true;
      break;
    }
    last = step(x, dx, pass);
    if (last == Point::Final) break;
    run.points.push_back(x);
  }
  run.x = x;
  return run;
}

TEST(Flowsheets, EveryTearRoutineConvergesAndIgnoresTheUnitsOfTheFlows) {
  for (const Sheet& sh : sheets()) {
    for (const Routine& rt : routines()) {
      SCOPED_TRACE(testing::Message() << sh.name << ", " << rt.name);
      const Trajectory ref = drive(sh, rt, 0);
      ASSERT_TRUE(ref.converged) << "after " << ref.points.size() << " points";
      // The fixed point: G(X) = X within the host's test, no negative flow,
      // and the absent component (last) still absent: exactly 0 for the
      // accelerators, whose steps are multiples of its zero change; within
      // rounding of the Newton steps (below 1e-20 of the flows) for
      // ORVK_NEWTON.
      Vec dx(ref.x.size());
      sh.g(0, ref.x, dx);
      EXPECT_LT(norm_inf(dx), 1e-9);
      for (double v : ref.x) EXPECT_GE(v, 0.0);
      EXPECT_LT(ref.x.back(), 1e-20 * norm_inf(ref.x));
      for (int k : {-20, 20}) {
        const Trajectory run = drive(sh, rt, k);
        EXPECT_TRUE(run.converged) << "2^" << k;
        ASSERT_EQ(run.points.size(), ref.points.size()) << "2^" << k;
        for (size_t p = 0; p < ref.points.size(); ++p)
          for (size_t i = 0; i < ref.x.size(); ++i)
            ASSERT_EQ(run.points[p][i], std::ldexp(ref.points[p][i], k))
                << "2^" << k << ", point " << p << ", component " << i;
      }
    }
  }
}

}  // namespace
