// Final codes of ORVK_NSOLVE / ORVK_NSOLVE2 on constructed failures, the
// request protocol, option defaults and the printed failure messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "nsolve_test_util.hpp"
#include "orvika/host_stub.h"
#include "support/capture.hpp"

namespace {

using nsolve_test::Caller;
using nsolve_test::kImiss;
using nsolve_test::Problem;

class NsolveCodes : public nsolve_test::FreshHost {};

// A 2 x 2 linear system A x = b with the given values (pattern full).
Problem linear2(double a11, double a12, double a21, double a22) {
  Problem p = nsolve_test::full2("linear2");
  p.fun = [=](const double* x, double* f) {
    f[0] = a11 * x[0] + a12 * x[1] - 1.0;
    f[1] = a21 * x[0] + a22 * x[1] - 2.0;
  };
  p.jac = [=](const double*, double* v) {
    v[0] = a11;
    v[1] = a12;
    v[2] = a21;
    v[3] = a22;
  };
  p.x0 = {0.0, 0.0};
  p.box(-1e10, 1e10, 1e10);
  return p;
}

// atan(x) = 0 from x0 = 2, where full Newton steps overshoot and grow.
Problem overshoot() {
  Problem p;
  p.name = "overshoot";
  p.n = 1;
  p.irn = {1};
  p.icn = {1};
  p.fun = [](const double* x, double* f) { f[0] = std::atan(x[0]); };
  p.jac = [](const double* x, double* v) { v[0] = 1.0 / (1.0 + x[0] * x[0]); };
  p.x0 = {2.0};
  p.xlb = {-1e10};
  p.xub = {1e10};
  p.dxub = {1e10};
  return p;
}

std::string msg_head(IWORD code) {
  char b[8];
  std::snprintf(b, sizeof b, "%3ld", static_cast<long>(code));
  return "  FAILURE IN NSOLVE:- ERROR FLAG = " + std::string(b);
}

TEST_F(NsolveCodes, NegativeCodeReturnsUnchanged) {
  const Problem p = nsolve_test::broyden_tridiagonal(4);
  Caller c(p, 2);
  const IWORD given = ORVK_NSOLVE_ON_BOUNDS;  // a final code passed back in
  c.icode = given;
  c.nz = 7;
  const auto x = c.x;
  c.call();
  EXPECT_EQ(c.icode, given);
  EXPECT_EQ(c.nz, 7);  // not even the dense entry count
  EXPECT_EQ(c.x, x);
  EXPECT_EQ(c.maxit, kImiss);
  EXPECT_EQ(c.rmserr, -1.0);
}

TEST_F(NsolveCodes, NegativeCodeReadsNoOtherArgument) {
  // Every argument but ICODE is a null address: a negative code must return
  // before any of them is read.
  for (IWORD code : {-1, -7, -1000}) {
    SCOPED_TRACE(code);
    IWORD icode = code;
    ORVK_NSOLVE(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                &icode);
    EXPECT_EQ(icode, code);
    ORVK_NSOLVE2(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                 &icode, nullptr, nullptr, nullptr);
    EXPECT_EQ(icode, code);
  }
}

TEST_F(NsolveCodes, StartCallsAndDefaults) {
  const Problem p = nsolve_test::broyden_tridiagonal(4);
  for (IWORD start : {0, 1, 8, 9}) {
    Caller c(p, 1);
    c.icode = start;
    c.tol = nsolve_test::kRmiss;  // exactly the marker: default
    c.trfac = std::nan("");       // not a number: default
    c.call();
    EXPECT_EQ(c.icode, ORVK_NSOLVE_REQ_RESIDUALS) << start;
    EXPECT_EQ(c.irscl, 0);
    EXPECT_EQ(c.icscl, 0);
    EXPECT_EQ(c.ireuse, 0);
    EXPECT_EQ(c.lsrch, 0);
    EXPECT_EQ(c.istpts, 1);
    EXPECT_EQ(c.jupdt, 1);
    EXPECT_EQ(c.iter0, 0);
    EXPECT_EQ(c.iter, 0);
    EXPECT_EQ(c.nlead, 2);
    EXPECT_EQ(c.iout, 6);
    EXPECT_EQ(c.maxit, 10);
    EXPECT_EQ(c.maxbnd, 3);
    EXPECT_EQ(c.maxdiv, 3);
    EXPECT_EQ(ORVK_NSOLV1.ITERM1, -1);
    EXPECT_EQ(c.tol, 1e-6);
    EXPECT_EQ(c.trfac, 0.1);
    EXPECT_EQ(c.stptol, 0.01);
    EXPECT_EQ(c.divbnd, 1e15);
    EXPECT_EQ(c.rmserr, 0.0);
    EXPECT_EQ(c.xbest, c.x);
    // Sparse option words and the layout.
    EXPECT_EQ(ORVK_SPOPT2.IB, 1);
    EXPECT_EQ(ORVK_SPOPT2.IVECT, c.lwork / 4);
    EXPECT_EQ(ORVK_SPOPT2.JVECT, c.lwork / 4 + c.nz);
    EXPECT_EQ(ORVK_SPOPT2.IORN, c.lwork / 4 - 2 * c.n);
    EXPECT_EQ(ORVK_SPOPT2.IA, c.lwork - c.nz);
    EXPECT_EQ(ORVK_NSOLV1.IXS, 5 * c.n + 1);
    EXPECT_TRUE(ORVK_NSOLV1.FIRSTJ & 1);
    EXPECT_EQ(ORVK_NSOLV2.RMSBST, 1e35);
    EXPECT_EQ(ORVK_NSOLV2.STPMSR, nsolve_test::kRmiss);
  }
  // NSOLVE2 defaults and limits.
  struct {
    IWORD mhist;
    double relax;
    IWORD m;
    double r;
  } lim[] = {{kImiss, nsolve_test::kRmiss, 6, 20.0}, {7, 20.0, 7, 20.0}, {0, 0.5, 1, 1.0}, {-4, 1e6, 1, 1e4},
             {1, 3.0, 1, 3.0}, {25, 100.0, 20, 100.0}, {2, 1.0, 2, 1.0}};
  for (const auto& l : lim) {
    Caller c(p, 1, true);
    c.mhist = l.mhist;
    c.relax = l.relax;
    c.call();
    EXPECT_EQ(c.icode, ORVK_NSOLVE_REQ_RESIDUALS);
    EXPECT_EQ(c.mhist, l.m) << l.mhist;
    EXPECT_EQ(c.relax, l.r);
    EXPECT_EQ(c.lsrch, 1);
    EXPECT_EQ(c.nlead, 0);
  }
  // Scaling modes outside 0..3 become 0; MAXIT given, MAXBND from it.
  Caller c(p, 2);
  c.irscl = 7;
  c.icscl = -1;
  c.maxit = 20;
  c.nz = 3;
  c.call();
  EXPECT_EQ(c.irscl, 0);
  EXPECT_EQ(c.icscl, 0);
  EXPECT_EQ(c.maxbnd, 6);
  EXPECT_EQ(c.nz, 16);
  Caller c2(p, 1);
  c2.maxit = 2;  // a third of it would be 0, which would end every run at once
  c2.call();
  EXPECT_EQ(c2.maxbnd, 1);
  EXPECT_EQ(c2.maxdiv, 1);  // dense: N*N
  EXPECT_EQ(ORVK_NWOPT1.IW4, 8 * 4 + 2 * 16 + 1);
  EXPECT_EQ(ORVK_SPOPT2.X, 3 * 4 + 1);
}

TEST_F(NsolveCodes, ReuseAtStartKeepsPartitionWords) {
  const Problem p = nsolve_test::broyden_tridiagonal(4);
  ORVK_SPOPT2.IVECT = 1234;
  ORVK_SPOPT2.IA = 4321;
  ORVK_SPOPT2.CHKMODE = kImiss;
  Caller c(p, 1);
  c.ireuse = 1;
  c.call();
  EXPECT_EQ(c.icode, ORVK_NSOLVE_REQ_RESIDUALS);
  EXPECT_EQ(ORVK_SPOPT2.IVECT, 1234);
  EXPECT_EQ(ORVK_SPOPT2.IA, 4321);
  EXPECT_EQ(ORVK_SPOPT2.CHKMODE, kImiss);
  // The kept positions are unusable here, so the first factorisation is a
  // fresh analysis and the run still converges.
  EXPECT_EQ(c.run_to_solution(), ORVK_NSOLVE_CONVERGED);
}

TEST_F(NsolveCodes, SparseOptionDefaultsFromMissingMarker) {
  const Problem p = nsolve_test::broyden_tridiagonal(5);
  for (int k = 0; k < 10; ++k) reinterpret_cast<IWORD*>(&ORVK_SPOPT2)[k] = kImiss;
  ORVK_SPOPT1.PIVTL1 = 1e35;
  ORVK_SPOPT1.PIVTL2 = 2e35;
  ORVK_SPOPT1.SPCFAC = 1e35;
  Caller c(p, 1);
  c.iout = 77;
  c.call();
  const IWORD want[10] = {2, 1, 2, 1, 2, 1, 1, 5, 1, 77};
  for (int k = 0; k < 10; ++k) EXPECT_EQ(reinterpret_cast<IWORD*>(&ORVK_SPOPT2)[k], want[k]) << k;
  EXPECT_EQ(ORVK_SPOPT1.PIVTL1, 1e-4);
  EXPECT_EQ(ORVK_SPOPT1.PIVTL2, 1e-4);
  EXPECT_EQ(ORVK_SPOPT1.SPCFAC, 1.0);
  // With the caller's row numbering (word 7 = 1) the run converges.
  orvika_test::UnitCapture cap(77);
  EXPECT_EQ(c.run_to_solution(), ORVK_NSOLVE_CONVERGED);
}

// What a reverse-communication caller relies on in every run: each code
// before the last is a request 2-7, the last a final code; a run opens with
// the residuals at the start point and asks for the first Jacobian once,
// before any other Jacobian.
void expect_protocol(const Caller& c) {
  const std::vector<IWORD>& r = c.requests;
  ASSERT_FALSE(r.empty());
  EXPECT_LE(r.back(), 0) << "last code";
  for (std::size_t k = 0; k + 1 < r.size(); ++k)
    EXPECT_TRUE(r[k] >= ORVK_NSOLVE_REQ_RESIDUALS && r[k] <= ORVK_NSOLVE_REQ_JACOBIAN)
        << "code " << k << ": " << r[k];
  if (r.size() > 1) { EXPECT_EQ(r[0], ORVK_NSOLVE_REQ_RESIDUALS); }
  const auto first6 = std::find(r.begin(), r.end(), IWORD{ORVK_NSOLVE_REQ_FIRST_JACOBIAN});
  EXPECT_EQ(std::count(r.begin(), r.end(), IWORD{ORVK_NSOLVE_REQ_FIRST_JACOBIAN}), first6 == r.end() ? 0 : 1);
  EXPECT_EQ(std::find(r.begin(), first6, IWORD{ORVK_NSOLVE_REQ_JACOBIAN}), first6)
      << "a Jacobian before the first";
}

// One constructed situation: the problem, the storage (1 sparse, 2 dense)
// and routine, the caller's options, and what the caller is told: the
// final code, the last lines printed at IPRINT 5, the whole list of codes
// returned where the header fixes it (a failure at the start call, a
// negative MAXBND at the first Jacobian pass), what else the caller may
// rely on, and all that is printed at IPRINT 4 (nothing but the bound list
// of ORVK_NSOLVE2's runs that end with -3).
struct Situation {
  const char* label;
  std::function<Problem()> problem;
  IWORD storage;
  bool v2;
  std::function<void(Caller&)> options;
  IWORD code;
  std::vector<std::string> tail{};
  std::vector<IWORD> codes{};                  // empty: not fixed by the header
  std::function<void(const Caller&)> relies{};  // empty: nothing more
  std::vector<std::string> at4{};               // all printed at IPRINT 4
};

const std::string kStorage = "  INSUFFICIENT STORAGE ALLOCATION FOR DECOMPOSITION.";
const std::string kNotSetUp = "  SET ORVK_SPARMI WORD 2 TO 1 AND CALL ORVK_INITSP BEFORE THE RUN.";

// Broyden's tridiagonal system of order 10 has NZ = 28: the sparse layout
// needs max(12N + 4, 4NZ - 1) = 124 words and the LU package's minimum is
// 9 (N + NZ/4 + N + 5N/8 + NZ/2) + 90 = 9 (10 + 7 + 10 + 6 + 14) + 90 = 513
// words; the dense table needs 11N + 2N^2 = 310.
// A start refused for its options: nothing evaluated, no iteration.
void refused_untouched(const Caller& c) {
  EXPECT_EQ(c.fun_calls, 0);
  EXPECT_EQ(c.jac_calls, 0);
  EXPECT_EQ(c.iter, 0);
  EXPECT_EQ(c.rmserr, 0.0);
}

// The last lines of a refusal at the default markers: the option, then the
// markers.
std::vector<std::string> refusal(const std::string& option) {
  return {option,
          "  OPTIONS EQUAL TO IMISS = -999999 OR AT OR ABOVE RMISS =  1.000000E+35 TAKE THEIR "
          "DEFAULTS."};
}

std::vector<Situation> situations() {
  using nsolve_test::broyden_tridiagonal;
  auto b4 = [] { return broyden_tridiagonal(4); };
  auto b10 = [] { return broyden_tridiagonal(10); };
  auto storage = [](IWORD lwork, IWORD i4fac, double spcfac) {
    return [=](Caller& c) {
      c.lwork = lwork;
      ORVK_SPOPT2.I4FAC = i4fac;
      ORVK_SPOPT1.SPCFAC = spcfac;
    };
  };
  auto short_of = [](IWORD lwork, const std::string& least) {
    const std::string needed = " IS TOO SMALL: AT LEAST " + least + " WORDS ARE NEEDED.";
    return std::vector<std::string>{kStorage, "  LWORK = " + std::to_string(lwork) + needed};
  };
  auto nothing = [](Caller&) {};
  auto limits = [](IWORD maxit, IWORD maxdiv, IWORD maxbnd) {
    return [=](Caller& c) {
      c.maxit = maxit;
      c.maxdiv = maxdiv;
      c.maxbnd = maxbnd;
    };
  };
  return {
      {"-1 iteration limit", b10, 1, false,
       [](Caller& c) {
         c.maxit = 2;
         c.tol = 1e-14;
       },
       ORVK_NSOLVE_MAX_ITERATIONS, {"", msg_head(-1), "", "  FAILURE TO CONVERGE IN    2 ITERATIONS."}, {},
       [](const Caller& c) { EXPECT_EQ(c.iter, 2); }},
      {"-2 divergence bound at the start point", b10, 2, false,
       [](Caller& c) {
         c.divbnd = 1e-3;
         c.maxdiv = 7;
       },
       ORVK_NSOLVE_DIVERGED, {"", msg_head(-2), "", "  SOLUTION DIVERGES FOR    7 ITERATIONS."}},
      // The run ends at the best point, with its residuals asked for last.
      {"-2 no decrease: the best point restored", overshoot, 1, false,
       [](Caller& c) {
         c.maxit = 100;
         c.maxdiv = 3;
         c.nlead = 0;
       },
       ORVK_NSOLVE_DIVERGED, {"", msg_head(-2), "", "  SOLUTION DIVERGES FOR    3 ITERATIONS."}, {},
       [](const Caller& c) {
         EXPECT_EQ(c.requests[c.requests.size() - 2], ORVK_NSOLVE_REQ_RESIDUALS);
         EXPECT_EQ(c.x, c.xbest);
         EXPECT_EQ(ORVK_NSOLV1.RESTOR, 1);
       }},
      {"-3 held on bounds (NSOLVE)",
       [] {
         Problem p = nsolve_test::outside_box(3);
         p.dxub.assign(3, 0.1);
         return p;
       },
       1, false, limits(50, 50, 2), ORVK_NSOLVE_ON_BOUNDS,
       {"", msg_head(-3), "", "  VARIABLE STAY ON BOUNDS FOR    2 ITERATIONS."}},
      // The box cuts the step below 1e-5 of its length in four passes; the
      // message counts the three before the last.
      {"-3 step cut by the box (NSOLVE2)",
       [] {
         Problem p = nsolve_test::outside_box(2);
         p.x0.assign(2, 0.0);
         return p;
       },
       1, true, limits(50, 50, 50), ORVK_NSOLVE_ON_BOUNDS,
       {"", "  NSOLVE: *** VARIABLES ON THE BOUNDARY (- for LB) ***", "       -1     -2",
        "          STEP WITH BOUND/STEP WITHOUT BOUND =   0.0000    ", "", msg_head(-3), "",
        "  VARIABLE STAY ON BOUNDS FOR    3 ITERATIONS."},
       {}, [](const Caller&) { EXPECT_EQ(ORVK_NSOLV1.LSACT, 4); },
       {"", "  NSOLVE: *** VARIABLES ON THE BOUNDARY (- for LB) ***", "       -1     -2",
        "          STEP WITH BOUND/STEP WITHOUT BOUND =   0.0000    "}},
      // Options out of every range with a meaning are refused at the start
      // call (-4, nothing evaluated), the option named; a run from them
      // would report a failure that did not happen.  The integer options
      // at -999999 with IMISS 0 (a record filled for another marker); the
      // real ones left 0 with RMISS 1e35.
      {"-4 IMISS 0 with the integer options at -999999", b4, 1, false,
       [](Caller& c) { c.imiss = 0; }, ORVK_NSOLVE_BAD_STRUCTURE,
       {"", msg_head(-4), "  MAXIT = -999999 IS OUT OF RANGE: MAXIT >= 0 (DEFAULT 10).",
        "  OPTIONS EQUAL TO IMISS = 0 OR AT OR ABOVE RMISS =  1.000000E+35 TAKE THEIR DEFAULTS."},
       {-4}, refused_untouched},
      {"-4 TOL, DIVBND, STPTOL and TRFAC left 0", b4, 2, false,
       [](Caller& c) { c.tol = c.divbnd = c.stptol = c.trfac = 0.0; },
       ORVK_NSOLVE_BAD_STRUCTURE,
       {"", msg_head(-4), "  TOL =  0.000000E+00 IS OUT OF RANGE: TOL > 0 (DEFAULT 1E-6).",
        "  OPTIONS EQUAL TO IMISS = -999999 OR AT OR ABOVE RMISS =  1.000000E+35 TAKE THEIR "
        "DEFAULTS."},
       {-4}, refused_untouched},
      {"-4 DIVBND 0", b4, 1, true, [](Caller& c) { c.divbnd = 0.0; }, ORVK_NSOLVE_BAD_STRUCTURE,
       refusal("  DIVBND =  0.000000E+00 IS OUT OF RANGE: DIVBND > 0 (DEFAULT 1E15)."), {-4},
       refused_untouched},
      {"-4 STPTOL below 0", b4, 1, false, [](Caller& c) { c.stptol = -1.0; },
       ORVK_NSOLVE_BAD_STRUCTURE,
       refusal("  STPTOL = -1.000000E+00 IS OUT OF RANGE: STPTOL >= 0 (DEFAULT 0.01)."), {-4},
       refused_untouched},
      {"-4 TRFAC 0", b4, 2, true, [](Caller& c) { c.trfac = 0.0; }, ORVK_NSOLVE_BAD_STRUCTURE,
       refusal("  TRFAC =  0.000000E+00 IS OUT OF RANGE: TRFAC > 0 (DEFAULT 0.1)."), {-4},
       refused_untouched},
      {"-4 MAXIT below 0", b4, 1, false, [](Caller& c) { c.maxit = -1; }, ORVK_NSOLVE_BAD_STRUCTURE,
       refusal("  MAXIT = -1 IS OUT OF RANGE: MAXIT >= 0 (DEFAULT 10)."), {-4}, refused_untouched},
      {"-4 MAXBND below 0 (dense)", b4, 2, false, [](Caller& c) { c.maxbnd = -1; },
       ORVK_NSOLVE_BAD_STRUCTURE,
       refusal("  MAXBND = -1 IS OUT OF RANGE: MAXBND >= 0 (DEFAULT MAXIT/3, AT LEAST 1)."), {-4},
       refused_untouched},
      {"-4 MAXBND below 0 (sparse, NSOLVE2)", b4, 1, true, [](Caller& c) { c.maxbnd = -1; },
       ORVK_NSOLVE_BAD_STRUCTURE,
       refusal("  MAXBND = -1 IS OUT OF RANGE: MAXBND >= 0 (DEFAULT MAXIT/3, AT LEAST 1)."), {-4},
       refused_untouched},
      {"-4 MAXDIV 0", b4, 1, false, [](Caller& c) { c.maxdiv = 0; }, ORVK_NSOLVE_BAD_STRUCTURE,
       refusal("  MAXDIV = 0 IS OUT OF RANGE: MAXDIV >= 1 (DEFAULT MAXIT/3, AT LEAST 1)."), {-4},
       refused_untouched},
      {"-4 ITER0 below 0", b4, 1, false, [](Caller& c) { c.iter0 = -5; }, ORVK_NSOLVE_BAD_STRUCTURE,
       refusal("  ITER0 = -5 IS OUT OF RANGE: ITER0 >= 0 (DEFAULT 0)."), {-4}, refused_untouched},
      // The ends of the ranges are taken: MAXIT 0 tests the start point
      // only, MAXBND 0 allows no iteration on a bound, STPTOL 0 converges
      // only below 0.01 TOL.
      {"MAXIT 0: the start point tested, -1", b4, 1, false,
       [](Caller& c) {
         c.maxit = 0;
         c.maxbnd = 0;
         c.stptol = 0.0;
         c.iter0 = 0;
       },
       ORVK_NSOLVE_MAX_ITERATIONS, {"", "  FAILURE TO CONVERGE IN    0 ITERATIONS."}, {2, -1}},
      {"-4 entry outside the matrix", b4, 1, false, [](Caller& c) { c.icn[3] = 5; }, ORVK_NSOLVE_BAD_STRUCTURE,
       {"  IMPROPER JACOBIAN STRUCTURE ENCOUNTERED IN LINEAR SOLVER."}, {-4}},
      // A real marker at or below 0 would turn every real option into its
      // default: refused, no real option changed.
      {"-4 real marker 0", b4, 1, false,
       [](Caller& c) {
         c.rmiss = 0.0;
         c.tol = 1e-10;
       },
       ORVK_NSOLVE_BAD_STRUCTURE, {"  RMISS MUST BE ABOVE 0: IT MARKS THE REAL OPTIONS NOT GIVEN."}, {-4},
       [](const Caller& c) { EXPECT_EQ(c.tol, 1e-10); }},
      {"-4 real marker -1", b4, 1, true,
       [](Caller& c) {
         c.rmiss = -1.0;
         c.tol = 1e-10;
       },
       ORVK_NSOLVE_BAD_STRUCTURE, {"  RMISS MUST BE ABOVE 0: IT MARKS THE REAL OPTIONS NOT GIVEN."}, {-4},
       [](const Caller& c) { EXPECT_EQ(c.tol, 1e-10); }},
      {"-4 repeated entry with fatal data checks",
       [] {
         Problem p = linear2(2, 1, 1, 3);
         p.irn.push_back(2);
         p.icn.push_back(2);
         auto jac = p.jac;
         p.jac = [jac](const double* x, double* v) {
           jac(x, v);
           v[4] = 0.0;
         };
         return p;
       },
       1, false, [](Caller&) { ORVK_SPOPT2.CHKMODE = 1; }, ORVK_NSOLVE_BAD_STRUCTURE},
      // Fatal data checks: with repairs allowed the package mends the
      // singular matrix and the run goes on.
      {"-5 numerically singular", [] { return linear2(1, 1, 1, 1); }, 1, false,
       [](Caller&) { ORVK_SPOPT2.CHKMODE = 1; }, ORVK_NSOLVE_NUM_SINGULAR,
       {"  JACOBIAN MATRIX IS NUMERICALLY SINGULAR."}},
      {"-6 sparse layout too short", b10, 1, false, storage(60, 1, 1.0), ORVK_NSOLVE_NO_STORAGE,
       short_of(60, "513"), {-6}},
      {"-6 layout fits, the LU package's minimum does not", b10, 1, false, storage(400, 1, 1.0),
       ORVK_NSOLVE_NO_STORAGE, short_of(400, "513")},
      {"-6 dense table too short", b10, 2, false, storage(290, 1, 1.0), ORVK_NSOLVE_NO_STORAGE,
       short_of(290, "310"), {-6}},
      // A space factor of 1e20 (below the missing marker, so kept) makes the
      // package's minimum 513e20 words, beyond any IWORD: the largest one is
      // named.
      {"-6 space factor beyond the integer range", b10, 1, false, storage(1920, 1, 1e20),
       ORVK_NSOLVE_NO_STORAGE,
       short_of(1920, "9223372036854775807")},
      // The space factor and the method left at the missing markers (the
      // way a host asks for the defaults): the length named is the one of
      // the defaults 1.0 and method 1 that the run would use.
      {"-6 space factor left missing", b10, 1, false, storage(60, 1, nsolve_test::kRmiss),
       ORVK_NSOLVE_NO_STORAGE, short_of(60, "513")},
      {"-6 space factor above the marker, method missing", b10, 1, false,
       [storage](Caller& c) {
         storage(60, 1, 2 * nsolve_test::kRmiss)(c);
         ORVK_SPOPT2.METHOD = nsolve_test::kImiss;
       },
       ORVK_NSOLVE_NO_STORAGE, short_of(60, "513")},
      {"-6 no start-up: I4FAC 0, ample LWORK", b10, 1, false, storage(100000, 0, 1.0), ORVK_NSOLVE_NO_STORAGE,
       {kStorage, "  SPARSE LU PACKAGE NOT SET UP: ORVK_SPOPT2 WORD 11 (I4FAC) = 0", kNotSetUp}, {-6}},
      {"-6 word ratio 2", b10, 1, false, storage(100000, 2, 1.0), ORVK_NSOLVE_NO_STORAGE,
       {kStorage, "  SPARSE LU PACKAGE NOT SET UP: ORVK_SPOPT2 WORD 11 (I4FAC) = 2", kNotSetUp}},
      {"-6 structural scaling sizes beyond WORK", [] { return broyden_tridiagonal(2); }, 2, false,
       [](Caller& c) {
         c.irscl = 1;
         c.nvar = 8;
         c.neq = 0;
       },
       ORVK_NSOLVE_NO_STORAGE},
      {"-7 structurally singular",
       [] {
         Problem p;
         p.n = 3;
         p.irn = {1, 1, 1, 2, 3};
         p.icn = {1, 2, 3, 1, 1};
         p.fun = [](const double* x, double* f) {
           f[0] = x[0] + x[1] + x[2] - 1.0;
           f[1] = x[0] - 2.0;
           f[2] = 2.0 * x[0] - 1.0;
         };
         p.jac = [](const double*, double* v) {
           const double w[5] = {1, 1, 1, 1, 2};
           for (int k = 0; k < 5; ++k) v[k] = w[k];
         };
         p.x0.assign(3, 0.0);
         p.box(-10.0, 10.0, 100.0);
         return p;
       },
       1, false, nothing, ORVK_NSOLVE_STRUCT_SINGULAR, {"  JACOBIAN MATRIX IS STRUCTURALLY SINGULAR."}},
      {"N = 0", [] { return broyden_tridiagonal(1); }, 1, false, [](Caller& c) { c.n = 0; },
       ORVK_NSOLVE_CONVERGED,
       {}, {0},
       [](const Caller& c) {
         EXPECT_EQ(c.iter, c.iter0);
         EXPECT_EQ(c.rmserr, 0.0);
       }},
      {"N < 0", [] { return broyden_tridiagonal(1); }, 1, false, [](Caller& c) { c.n = -2; },
       ORVK_NSOLVE_BAD_STRUCTURE, {}, {-4}},
      // No position of the work layout may be formed from such an order.
      {"N the smallest IWORD", [] { return broyden_tridiagonal(1); }, 1, false,
       [](Caller& c) { c.n = std::numeric_limits<IWORD>::min(); }, ORVK_NSOLVE_BAD_STRUCTURE, {},
       {-4}},
  };
}

TEST_F(NsolveCodes, ConstructedFailures) {
  orvika_test::UnitCapture cap(6);
  for (const Situation& s : situations()) {
    SCOPED_TRACE(s.label);
    const Problem p = s.problem();
    // One run from a fresh start at print level IPRINT; its lines in CAP.
    auto run = [&](IWORD iprint) {
      SetUp();
      Caller c(p, s.storage, s.v2);
      s.options(c);
      c.iprint = iprint;
      cap.clear();
      EXPECT_EQ(c.solve(), s.code) << "IPRINT " << iprint;
      return c;
    };
    // At print level 5: the code, the codes returned and the message.
    const Caller c = run(5);
    expect_protocol(c);
    if (!s.codes.empty()) { EXPECT_EQ(c.requests, s.codes); }
    if (!s.tail.empty()) {
      const auto& l = cap.lines();
      ASSERT_GE(l.size(), s.tail.size());
      EXPECT_EQ(std::vector<std::string>(l.end() - static_cast<long>(s.tail.size()), l.end()), s.tail);
    }
    if (s.relies) s.relies(c);
    // Below print level 5 the same code, and no message.
    run(4);
    EXPECT_EQ(cap.lines(), s.at4);
  }
}

// The least length the message of -6 names is enough for the system.
TEST_F(NsolveCodes, LeastLengthNamedIsEnough) {
  const Problem p = nsolve_test::broyden_tridiagonal(10);
  Caller c(p, 1);
  c.lwork = 513;
  EXPECT_EQ(c.solve(), ORVK_NSOLVE_CONVERGED);
  expect_protocol(c);
}

TEST_F(NsolveCodes, NonFiniteJacobianAndCallsOutOfTurn) {
  for (IWORD st : {1, 2}) {
    SCOPED_TRACE(st);
    SetUp();
    Problem p = linear2(1, 1, 1, 2);
    p.jac = [](const double*, double* v) {
      v[0] = HUGE_VAL;
      v[1] = 1;
      v[2] = 1;
      v[3] = 2;
    };
    Caller c(p, st);
    EXPECT_EQ(c.solve(), ORVK_NSOLVE_NUM_SINGULAR);
    EXPECT_EQ(c.x, (std::vector<double>{0.0, 0.0}));
  }
  // A trial answer without a run behind it: the work positions it would use
  // are not there, so the call ends with -6 instead of reading outside.
  const Problem p = nsolve_test::broyden_tridiagonal(6);
  Caller d(p, 2);
  d.lwork = 10;
  d.icode = ORVK_NSOLVE_REQ_FULL_STEP;
  d.call();
  EXPECT_EQ(d.icode, ORVK_NSOLVE_NO_STORAGE);
  Caller s(p, 1);
  std::memset(&ORVK_SPOPT2.IB, 0, 41 * sizeof(IWORD));
  s.icode = ORVK_NSOLVE_REQ_DOGLEG;
  s.call();
  EXPECT_EQ(s.icode, ORVK_NSOLVE_NO_STORAGE);
}

// A Jacobian with an entry that is not finite (a NaN or an infinity) has no
// Newton step: both solvers, with either storage, end at the first Jacobian
// with -5, X at the start point, after the one residual evaluation of the
// start.  (With dense storage a NaN entry used to give the zero step, and
// the run stalled on it until the divergence or iteration limit.)
TEST_F(NsolveCodes, JacobianEntryNotFiniteEndsWithMinus5) {
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), HUGE_VAL})
    for (bool v2 : {false, true})
      for (IWORD st : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "entry " << bad << " nsolve2 " << v2 << " storage " << st);
        SetUp();
        Problem p = linear2(1, 1, 1, 2);
        p.jac = [bad](const double*, double* v) {
          v[0] = bad;
          v[1] = 1;
          v[2] = 1;
          v[3] = 2;
        };
        Caller c(p, st, v2);
        EXPECT_EQ(c.solve(), ORVK_NSOLVE_NUM_SINGULAR);
        EXPECT_EQ(c.x, (std::vector<double>{0.0, 0.0}));
        EXPECT_EQ(c.iter, 0);
        EXPECT_EQ(c.fun_calls, 1);
      }
}

TEST_F(NsolveCodes, IterationCountAtTheEndsOfTheIntegers) {
  // ITER0 at the lowest integer is no count a run can start from: the start
  // is refused (-4) before any evaluation, ITER 0.  ITER0 at the largest
  // integer ends the run at once with -1; answers out of turn (a Jacobian,
  // then a full step) after it neither step past the largest count nor take
  // the start for the first step.
  const IWORD lo = std::numeric_limits<IWORD>::min(), hi = std::numeric_limits<IWORD>::max();
  const Problem p = nsolve_test::broyden_tridiagonal(5);
  for (bool v2 : {false, true}) {
    SCOPED_TRACE(v2 ? "nsolve2" : "nsolve");
    SetUp();
    Caller c(p, 1, v2);
    c.iter0 = lo;
    c.maxit = 20;
    c.iterm = 1;
    ASSERT_EQ(c.solve(), ORVK_NSOLVE_BAD_STRUCTURE);
    EXPECT_EQ(c.iter0, lo);
    EXPECT_EQ(c.iter, 0);
    EXPECT_EQ(c.fun_calls, 0);
    EXPECT_EQ(orvk_host_terminal_pages(), 0u);

    SetUp();
    Caller d(p, 1, v2);
    d.iter0 = hi;
    d.maxit = 20;
    EXPECT_EQ(d.solve(), ORVK_NSOLVE_MAX_ITERATIONS);
    EXPECT_EQ(d.iter, hi);
    for (IWORD code : {6, 3}) {
      p.fun(d.x.data(), d.f.data());
      p.jac(d.x.data(), d.bj.data());
      d.icode = code;
      d.call();
      EXPECT_EQ(d.iter, hi);
    }
  }
}

TEST_F(NsolveCodes, ConvergenceTestsAndRequests) {
  const Problem p = nsolve_test::broyden_tridiagonal(6);
  {
    // ISTPTS = 0: converged as soon as RMS <= TOL, at the start point too:
    // the residuals there, then the final code, no Jacobian.
    Caller c(p, 1);
    c.istpts = 0;
    c.tol = 10.0;
    EXPECT_EQ(c.solve(), ORVK_NSOLVE_CONVERGED);
    EXPECT_EQ(c.requests, (std::vector<IWORD>{ORVK_NSOLVE_REQ_RESIDUALS, ORVK_NSOLVE_CONVERGED}));
    EXPECT_EQ(c.iter, 0);
    EXPECT_GT(c.rms0, 0.0);
    EXPECT_EQ(c.rms0, c.rmserr);
  }
  {
    // ISTPTS != 0: the step measure takes part, so a small residual at the
    // start point does not end the run before a step: the first Jacobian.
    Caller c(p, 1);
    c.tol = 10.0;
    c.call();
    c.answer();
    c.call();
    EXPECT_EQ(c.icode, ORVK_NSOLVE_REQ_FIRST_JACOBIAN);
  }
  // A full Newton step (request 3) comes only from ITER >= NLEAD, with
  // either globalisation and either routine; ORVK_NSOLVE's dogleg runs take
  // one on this well-posed system once NLEAD is reached.
  for (bool v2 : {false, true})
    for (IWORD lsrch : {0, 1})
      for (IWORD nlead : {0, 2, 3}) {
        SCOPED_TRACE(std::string(v2 ? "nsolve2" : "nsolve") + " LSRCH " + std::to_string(lsrch) + " NLEAD " +
                     std::to_string(nlead));
        SetUp();
        Caller c(p, 1, v2);
        c.tol = 1e-12;
        c.maxit = 50;
        c.lsrch = lsrch;
        c.nlead = nlead;
        int full = 0;
        c.call();
        for (int k = 0; k < 2000 && c.icode > 0; ++k) {
          if (c.icode == ORVK_NSOLVE_REQ_FULL_STEP) {
            ++full;
            EXPECT_GE(c.iter, nlead) << "request " << k;
          }
          c.answer();
          c.call();
        }
        EXPECT_EQ(c.icode, ORVK_NSOLVE_CONVERGED);
        expect_protocol(c);
        if (!v2 && lsrch == 0) { EXPECT_GT(full, 0); }
      }
  {
    // RMS0 is not written when the count does not start at 0; ITER counts from ITER0.
    Caller c(p, 1);
    c.iter0 = 5;
    c.tol = 1e-12;
    c.maxit = 50;
    EXPECT_EQ(c.solve(), ORVK_NSOLVE_CONVERGED);
    EXPECT_EQ(c.rms0, -1.0);
    EXPECT_GT(c.iter, 5);
  }
  {
    // Row scaling mode 2 fits the factors to the first Jacobian: after the
    // residuals the Jacobian first, then a trial point, the factors within
    // [1e-35, 1e35].
    Caller c(p, 1);
    c.irscl = 2;
    c.call();
    c.answer();
    c.call();
    EXPECT_EQ(c.icode, ORVK_NSOLVE_REQ_FIRST_JACOBIAN);
    c.answer();
    c.call();
    EXPECT_GE(c.icode, ORVK_NSOLVE_REQ_FULL_STEP);
    EXPECT_LE(c.icode, ORVK_NSOLVE_REQ_SEARCH);
    for (double r : c.rscale) {
      EXPECT_GE(r, 1e-35);
      EXPECT_LE(r, 1e35);
    }
  }
  {
    // ISTOR = 2 sets NZ = N*N at resumed calls too.
    Caller c(p, 2);
    c.call();
    c.nz = 1;
    c.answer();
    c.call();
    EXPECT_EQ(c.nz, 36);
  }
}

TEST_F(NsolveCodes, DoglegTrialsFromOneBase) {
  // Residuals that blow up at every trial: the dogleg rejects four trials and
  // the fifth stands, all from one base point.
  Problem p = nsolve_test::broyden_tridiagonal(3);
  int calls = 0;
  auto fun = p.fun;
  p.fun = [&calls, fun](const double* x, double* f) {
    fun(x, f);
    if (calls++ > 0)
      for (int i = 0; i < 3; ++i) f[i] = 1e6;
  };
  Caller c(p, 1);
  c.maxit = 1;
  c.call();   // 2
  c.answer();
  c.call();   // 6
  c.answer();
  c.call();   // 4
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(c.icode, ORVK_NSOLVE_REQ_DOGLEG) << k;
    EXPECT_EQ(ORVK_NSOLV1.ICOUNT, k + 1);
    c.answer();
    c.call();
  }
  EXPECT_EQ(c.iter, 1);
  EXPECT_LT(c.icode, 0);
}

TEST_F(NsolveCodes, NonFiniteTrialsNeverStand) {
  // Residuals that are not a number away from the start point: the run never
  // accepts such a point and ends with a failure code, X finite.
  for (bool v2 : {false, true})
    for (IWORD ls : {0, 1}) {
      SCOPED_TRACE(std::string(v2 ? "nsolve2" : "nsolve") + (ls ? " search" : " dogleg"));
      SetUp();
      Problem p = nsolve_test::broyden_tridiagonal(3);
      auto fun = p.fun;
      const std::vector<double> x0 = p.x0;
      p.fun = [fun, x0](const double* x, double* f) {
        fun(x, f);
        bool start = true;
        for (int i = 0; i < 3; ++i) start = start && x[i] == x0[i];
        if (!start) f[1] = std::nan("");
      };
      Caller c(p, 1, v2);
      c.lsrch = ls;
      c.maxit = 20;
      c.maxdiv = 4;
      c.nlead = 0;
      const IWORD code = c.solve();
      EXPECT_LT(code, 0);
      for (double v : c.x) EXPECT_EQ(v, -1.0);
    }
}

TEST_F(NsolveCodes, NonFiniteTrialRetriedAlongTheGradient) {
  // f = (K x1, 2K x2) with K = 1e15 from (2, 3): the scaled residuals are
  // clamped to (1e15, 1e15) and the first dogleg step is the steepest-descent
  // step of length D0 = 0.1 |x0| along -g, g = J'F proportional to (1, 2).
  // Its trial has f1 not a number (x1 < 1.9), and after the clamp its sum of
  // squares equals the base's.  The trial is rejected and the next one is
  // the steepest-descent step of half the length, from the base.
  const double K = 1e15;
  Problem p;
  p.name = "clamped_nan";
  p.n = 2;
  p.irn = {1, 2};
  p.icn = {1, 2};
  p.fun = [K](const double* x, double* f) {
    f[0] = x[0] < 1.9 ? std::nan("") : K * x[0];
    f[1] = 2.0 * K * x[1];
  };
  p.jac = [K](const double*, double* v) {
    v[0] = K;
    v[1] = 2.0 * K;
  };
  p.x0 = {2.0, 3.0};
  p.box(-1e10, 1e10, 1e10);
  const double d0 = 0.1 * std::sqrt(13.0), u = 1.0 / std::sqrt(5.0);
  for (IWORD istor : {1, 2})
    for (bool v2 : {false, true}) {
      SCOPED_TRACE("ISTOR " + std::to_string(istor) + (v2 ? " nsolve2" : " nsolve"));
      SetUp();
      Caller c(p, istor, v2);
      c.maxit = 20;
      c.divbnd = 1e30;
      c.nlead = 5;
      c.lsrch = 0;
      std::vector<std::vector<double>> trials;
      c.call();
      for (int k = 0; k < 40 && c.icode > 0 && trials.size() < 2; ++k) {
        if (c.icode == ORVK_NSOLVE_REQ_DOGLEG) trials.push_back(c.x);
        c.answer();
        c.call();
      }
      ASSERT_EQ(trials.size(), 2u);
      EXPECT_NEAR(trials[0][0], 2.0 - d0 * u, 1e-12);
      EXPECT_NEAR(trials[0][1], 3.0 - 2.0 * d0 * u, 1e-12);
      EXPECT_NEAR(trials[1][0], 2.0 - 0.5 * d0 * u, 1e-12);
      EXPECT_NEAR(trials[1][1], 3.0 - d0 * u, 1e-12);
    }
}

TEST_F(NsolveCodes, DoglegBaseRestoredOnItsBoundStaysInTheBox) {
  // x1 sits on a bound whose scaled value does not unscale back exactly
  // ((0.1 / 19) 19 < 0.1, (0.1 / 11) 11 > 0.1); x2 has residuals only for
  // x2 <= -2, and the large first radius sends four dogleg trials beyond
  // that, so the fifth, without finite residuals, leaves the base point
  // standing.  Every point handed to the caller, and the best point, must
  // lie in the box.
  struct Side {
    const char* label;
    double xlb, xub, cscale;
  };
  const Side sides[] = {{"lower bound", 0.1, 10.0, 19.0}, {"upper bound", -10.0, 0.1, 11.0}};
  for (const Side& sd : sides)
    for (bool v2 : {false, true})
      for (IWORD st : {1, 2}) {
        SCOPED_TRACE(std::string(sd.label) + (v2 ? " nsolve2" : " nsolve") +
                     (st == 1 ? " sparse" : " dense"));
        SetUp();
        Problem p;
        p.name = "base_on_bound";
        p.n = 2;
        p.irn = {1, 2};
        p.icn = {1, 2};
        p.fun = [](const double* x, double* f) {
          f[0] = x[0] - 0.1;
          f[1] = x[1] > -2.0 ? std::nan("") : std::exp(x[1]) - 1.0;
        };
        p.jac = [](const double* x, double* v) {
          v[0] = 1.0;
          v[1] = std::exp(x[1]);
        };
        p.x0 = {0.1, -3.0};
        p.xlb = {sd.xlb, -100.0};
        p.xub = {sd.xub, 100.0};
        p.dxub = {1e10, 1e10};
        Caller c(p, st, v2);
        c.icscl = 3;
        c.cscale = {sd.cscale, 1.0};
        c.trfac = 100.0;
        c.lsrch = 0;
        c.maxit = 3;
        c.call();
        for (int k = 0; k < 200 && c.icode > 0; ++k) {
          EXPECT_GE(c.x[0], sd.xlb) << "request " << c.icode;
          EXPECT_LE(c.x[0], sd.xub) << "request " << c.icode;
          c.answer();
          c.call();
        }
        EXPECT_LE(c.icode, 0);
        EXPECT_EQ(c.x[0], 0.1);
        EXPECT_EQ(c.xbest[0], 0.1);
      }
}

}  // namespace

TEST_F(NsolveCodes, MeritHistoryOfEarlierRunsTakesNoPart) {
  // ORVK_NSOLVE2 with RELAX = 1 from x0 = 2 on atan(x) = 0: the first full
  // Newton step overshoots, so a reference merit from this run alone rejects
  // it.  Whatever HMERIT holds at the start call (zeros, the large values of
  // an earlier run, values that are not numbers) must give the same run.
  struct Fill {
    const char* label;
    double value;
  };
  const Fill fills[] = {{"zeros", 0.0}, {"earlier run", 1e30}, {"not a number", std::nan("")}};
  const Problem p = overshoot();
  std::vector<IWORD> requests0;
  std::vector<double> x0;
  for (const Fill& fl : fills) {
    SCOPED_TRACE(fl.label);
    SetUp();
    Caller c(p, 1, true);
    c.relax = 1.0;
    c.mhist = 6;
    c.maxit = 50;
    c.maxdiv = 50;
    c.tol = 1e-10;
    c.istpts = 0;
    c.hmerit.assign(20, fl.value);
    c.call();  // 2
    c.answer();
    c.call();  // 6
    c.answer();
    c.call();  // the first relaxation trial
    ASSERT_EQ(c.icode, ORVK_NSOLVE_REQ_SEARCH);
    // The reference is the only merit value of this run, RMS at the base.
    EXPECT_EQ(ORVK_NSOLV2.SMAX, c.hmerit[0]);
    EXPECT_DOUBLE_EQ(c.hmerit[0], std::atan(2.0));
    c.answer();
    c.call();
    EXPECT_EQ(c.icode, ORVK_NSOLVE_REQ_SEARCH);  // the overshooting trial is rejected, a shorter one follows
    for (int k = 0; k < 2000 && c.icode > 0; ++k) {
      c.answer();
      c.call();
    }
    EXPECT_EQ(c.icode, ORVK_NSOLVE_CONVERGED);
    EXPECT_LE(std::fabs(c.x[0]), 1e-10);
    if (requests0.empty()) {
      requests0 = c.requests;
      x0 = c.x;
    } else {
      EXPECT_EQ(c.requests, requests0);
      EXPECT_EQ(c.x, x0);
    }
  }
}

// 1e20 (x - 1) = 3 from x0 = 1 inside a wide box: the root 1 + 3e-20 lies
// between two doubles, so every Newton step is too short to change X.  The
// box cuts nothing: ORVK_NSOLVE2 must end as an iteration limit or a
// divergence, never with -3 and its bound message.
TEST_F(NsolveCodes, StepLostInRoundingIsNotCutByTheBox) {
  Problem p;
  p.name = "lost_step";
  p.n = 1;
  p.irn = {1};
  p.icn = {1};
  p.fun = [](const double* x, double* f) { f[0] = 1e20 * (x[0] - 1.0) - 3.0; };
  p.jac = [](const double*, double* v) { v[0] = 1e20; };
  p.x0 = {1.0};
  p.box(-1e10, 1e10, 1e10);
  struct Case {
    IWORD istor, lsrch;
  };
  const Case cases[] = {{1, 0}, {1, 1}, {2, 0}, {2, 1}};
  orvika_test::UnitCapture cap(6);
  for (const Case& k : cases) {
    SCOPED_TRACE("ISTOR " + std::to_string(k.istor) + " LSRCH " + std::to_string(k.lsrch));
    cap.clear();
    Caller c(p, k.istor, true);
    c.lsrch = k.lsrch;
    c.maxit = 30;
    c.maxdiv = 50;
    c.maxbnd = 50;
    c.iprint = 5;
    const IWORD code = c.solve();
    EXPECT_TRUE(code == -1 || code == -2) << "code " << code;
    EXPECT_EQ(c.x[0], 1.0);
    for (const std::string& line : cap.lines())
      EXPECT_EQ(line.find("VARIABLE STAY ON BOUNDS"), std::string::npos) << line;
  }
}

namespace {

// Broyden's tridiagonal system: converged runs of several iterations with
// each routine, storage and globalisation.
struct ConvergedRun {
  const char* what;
  std::function<Problem()> problem;
  IWORD storage, lsrch;
  bool v2;
};

}  // namespace

// At a converged end XBEST is the converged point X, not the best point of
// the last Jacobian pass (one iteration older): a caller reads XBEST as the
// answer.  Its residual is the final RMSERR.
TEST_F(NsolveCodes, XbestIsTheConvergedPointAtAConvergedEnd) {
  const ConvergedRun runs[] = {
      {"tridiagonal 10, sparse, dogleg", [] { return nsolve_test::broyden_tridiagonal(10); }, 1, 0,
       false},
      {"tridiagonal 10, dense, line search", [] { return nsolve_test::broyden_tridiagonal(10); }, 2,
       1, false},
      {"tridiagonal 10, sparse, NSOLVE2", [] { return nsolve_test::broyden_tridiagonal(10); }, 1,
       1, true},
      {"tridiagonal 10, dense, NSOLVE2 dogleg", [] { return nsolve_test::broyden_tridiagonal(10); },
       2, 0, true},
  };
  for (const ConvergedRun& r : runs) {
    SCOPED_TRACE(r.what);
    SetUp();
    const Problem p = r.problem();
    Caller c(p, r.storage, r.v2);
    c.lsrch = r.lsrch;
    c.tol = 1e-10;
    c.maxit = 50;
    ASSERT_EQ(c.solve(), ORVK_NSOLVE_CONVERGED);
    EXPECT_GE(c.iter, 2);
    EXPECT_EQ(c.xbest, c.x);
    EXPECT_EQ(ORVK_NSOLV2.RMSBST, c.rmserr);
  }
}

// A residual that is not a number at the start point counts as a scaled
// residual of 1e15 (RMS0 = 1e15/sqrt(2) here); from print level 1 the run
// says so, once per such point, with the count and the first.
TEST_F(NsolveCodes, ResidualNotFiniteAtTheStartIsReported) {
  Problem p = linear2(1, 0, 0, 1);
  const auto plain = p.fun;
  p.fun = [plain](const double* x, double* f) {
    plain(x, f);
    if (x[0] == 0.0 && x[1] == 0.0) f[1] = std::nan("");
  };
  for (IWORD iprint : {0, 1}) {
    SCOPED_TRACE(iprint);
    SetUp();
    orvika_test::UnitCapture cap(6);
    Caller c(p, 2);
    c.iprint = iprint;
    c.call();
    ASSERT_EQ(c.icode, ORVK_NSOLVE_REQ_RESIDUALS);
    c.answer();
    c.call();
    EXPECT_DOUBLE_EQ(c.rms0, 1e15 / std::sqrt(2.0));
    const std::vector<std::string> note = {
        "  NSOLVE: 1 OF 2 RESIDUALS NOT FINITE AT X, THE FIRST F(2) =           NaN.",
        "  EACH IS TAKEN AS A SCALED RESIDUAL OF MAGNITUDE 1E15 (NaN AS +1E15)."};
    EXPECT_EQ(cap.lines(), iprint == 0 ? std::vector<std::string>{} : note);
  }
}
