// The checked sparse solve of the library's own clients: its decisions
// (fresh ordering, accuracy, tolerance raise) and the order in which it
// asks a client for each step.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "orvika/sparselu.h"
#include "sparselu/checked_solve.hpp"

namespace orvika {
namespace {

TEST(CheckedSolve, FreshOrderingOnWarningsAndRefusedOrderingOnly) {
  struct Case {
    IWORD code;
    bool fresh;
  };
  const Case cases[] = {{ORVK_SP_SUCCESS, false},        {3, true},
                        {ORVK_SP_REPAIRED, true},        {ORVK_SP_ORDERING_REFUSED, true},
                        {ORVK_SP_FACTORS_UNUSABLE, false}, {ORVK_SP_WORK_BELOW_MIN, false},
                        {ORVK_SP_NUM_SINGULAR, false},   {ORVK_SP_DATA_FIRST, false}};
  for (const Case& k : cases) EXPECT_EQ(sparse_fresh_ordering_helps(k.code), k.fresh) << k.code;
}

TEST(CheckedSolve, RatioLimitAndNotANumber) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double ratio;
    bool nan_inaccurate, inaccurate;
  };
  const Case cases[] = {{0.01, true, false},  {0.01, false, false}, {0.0100001, true, true},
                        {0.0100001, false, true}, {0.0, true, false}, {nan, true, true},
                        {nan, false, false}};
  for (const Case& k : cases)
    EXPECT_EQ(sparse_ratio_inaccurate(k.ratio, k.nan_inaccurate), k.inaccurate)
        << k.ratio << " " << k.nan_inaccurate;
}

TEST(CheckedSolve, PivotToleranceRaise) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double p1, p2;        // before
    double r1, r2;        // after
    bool rose;
  };
  const Case cases[] = {
      {1e-4, 1e-4, 1e-3, 0.1, true},      // the defaults: first step
      {1.01e-4, 0.5, 1e-3, 0.5, true},    // edge of the first step; PIVTL2 never lowered
      {1e-3, 0.1, 0.01, 0.1, true},       // second step
      {1.01e-3, 0.1, 0.01, 0.1, true},    // edge of the second step
      {9e-3, 0.1, 9e-3, 0.1, false},      // between the steps: left alone
      {0.01, 0.1, 0.01, 0.1, false},      // the top: nothing left to raise
      {0.5, 1e-4, 0.5, 1e-4, false},      // a large PIVTL1 leaves both
      {1e-4, nan, 1e-3, 0.1, true},       // an unset PIVTL2 is replaced
      // A negative PIVTL2 left as it is has not risen (1.5 times a negative
      // value lies below it); a negative PIVTL1 rises.
      {8.875, -6.125, 8.875, -6.125, false},
      {-1.0, 0.5, 1e-3, 0.5, true},
      {0.0, 0.0, 1e-3, 0.1, true},
  };
  for (const Case& k : cases) {
    double p1 = k.p1, p2 = k.p2;
    EXPECT_EQ(sparse_raise_pivot_tolerances(p1, p2), k.rose) << k.p1 << " " << k.p2;
    EXPECT_EQ(p1, k.r1) << k.p1;
    EXPECT_EQ(p2, k.r2) << k.p2;
  }
}

TEST(CheckedSolve, PivotToleranceRange) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double t;
    bool in;
  };
  const Case cases[] = {{1e-4, true}, {1.0, true},  {0.999, true}, {4.9e-324, true},
                        {0.0, false}, {-0.0, false}, {-1e-4, false}, {1.0000000000000002, false},
                        {8.875, false}, {inf, false}, {nan, false}};
  for (const Case& k : cases) {
    EXPECT_EQ(sparse_pivot_tolerance_in_range(k.t), k.in) << k.t;
    ORVK_SPOPT1_T t{k.t, 0.5, 7.0};
    sparse_range_pivot_tolerances(t);
    EXPECT_EQ(t.PIVTL1, k.in ? k.t : 1e-4) << k.t;
    EXPECT_EQ(t.PIVTL2, 0.5);
    EXPECT_EQ(t.SPCFAC, 7.0);  // not a tolerance
  }
}

// A client that plays back given codes and ratios and records each step.
struct ScriptClient {
  std::vector<IWORD> codes;
  std::vector<double> ratios;
  // The pivot tolerances the package names for each call's solution
  // (ORVK_SPOPT5); past the list, the client's own.
  std::vector<std::pair<double, double>> used;
  size_t nc = 0, nr = 0;
  std::string log;
  ORVK_SPOPT1_T tol{1e-4, 1e-4, 1.0};

  IWORD place(bool& reuse) {
    log += reuse ? "P(r)" : "P";
    return 0;
  }
  IWORD call() {
    log += "C";
    const auto [p1, p2] = nc < used.size() ? used[nc] : std::pair{tol.PIVTL1, tol.PIVTL2};
    ORVK_SPOPT5.PIVTL1 = p1;
    ORVK_SPOPT5.PIVTL2 = p2;
    return codes.at(nc++);
  }
  void fresh() { log += "F"; }
  IWORD failed(IWORD code) {
    log += "X" + std::to_string(code);
    return 7;
  }
  IWORD residual(double& r) {
    r = ratios.at(nr++);
    log += "R";
    return 0;
  }
  void report(IWORD attempt) { log += "M" + std::to_string(attempt); }
  ORVK_SPOPT1_T& tolerances() { return tol; }
  void raised() { log += "T"; }
  IWORD accept() {
    log += "A";
    return 0;
  }
};

TEST(CheckedSolve, OrderOfSteps) {
  struct Case {
    const char* what;
    bool reuse;
    std::vector<IWORD> codes;
    std::vector<double> ratios;
    IWORD result;
    const char* log;
    double p1, p2;            // after
    double in1 = 1e-4, in2 = 1e-4;  // before
    std::vector<std::pair<double, double>> used = {};
  };
  const Case cases[] = {
      {"accurate at once", true, {0}, {1e-9}, 0, "P(r)CRA", 1e-4, 1e-4},
      {"kept ordering refused", true, {ORVK_SP_ORDERING_REFUSED, 0}, {1e-9}, 0, "P(r)CFPCRA", 1e-4,
       1e-4},
      {"warning on a kept ordering", true, {5, 5}, {1e-9}, 0, "P(r)CFPCRA", 1e-4, 1e-4},
      {"warning on a fresh ordering stands", false, {5}, {1e-9}, 0, "PCRA", 1e-4, 1e-4},
      {"refused without reuse fails", false, {ORVK_SP_ORDERING_REFUSED}, {}, 7, "PCX-12", 1e-4,
       1e-4},
      {"two raises, then accepted inaccurate", true, {0, 0, 0}, {0.5, 0.5, 0.5}, 0,
       "P(r)CRM1TFPCRM2TFPCRM3TA", 0.01, 0.1},
      {"singular after a raise", false, {0, ORVK_SP_NUM_SINGULAR}, {0.5}, 7, "PCRM1TFPCX-8", 1e-3,
       0.1},
      // Tolerances out of range start from the defaults: two raises at
      // most, where a negative PIVTL2 once repeated the solve without end.
      {"out of range, inaccurate", false, {0, 0, 0}, {0.5, 0.5, 0.5}, 0, "PCRM1TFPCRM2TFPCRM3TA",
       0.01, 0.1, 8.875, -6.125},
      {"out of range, accurate", true, {0}, {1e-9}, 0, "P(r)CRA", 1e-4, 1e-4, 0.0, 2.0},
      {"in range kept", true, {0}, {1e-9}, 0, "P(r)CRA", 0.5, 1.0, 0.5, 1.0},
      {"in range at the top", false, {0}, {0.5}, 0, "PCRM1TA", 0.5, 1.0, 0.5, 1.0},
      // The package's own inaccuracy warning counts as a failed check even
      // where the residual ratio is small: reported, tolerances raised.
      {"inaccuracy warning, mended by a raise", false, {ORVK_SP_INACCURATE, 0}, {1e-9, 1e-9}, 0,
       "PCRM1TFPCRA", 1e-3, 0.1},
      {"inaccuracy warning to the end", false,
       {ORVK_SP_INACCURATE, ORVK_SP_INACCURATE, ORVK_SP_INACCURATE}, {1e-9, 1e-9, 1e-9}, 0,
       "PCRM1TFPCRM2TFPCRM3TA", 0.01, 0.1},
      // An accurate solution the package made at tolerances above the
      // client's: taken without a report, the tolerances adopted (never
      // lowered) so that the next solve factors once.
      {"package raised both", true, {0}, {1e-9}, 0, "P(r)CRTA", 0.1, 0.1, 1e-4, 1e-4,
       {{0.1, 0.1}}},
      {"package raised one", false, {3}, {1e-9}, 0, "PCRTA", 0.5, 0.5, 0.5, 1e-3, {{0.5, 0.5}}},
      {"package at the client's", false, {0}, {1e-9}, 0, "PCRA", 1e-3, 0.1, 1e-3, 0.1,
       {{1e-3, 0.1}}},
      // A failed residual check raises first; the package's raise of the
      // next call is then adopted.
      {"check raise, then package raise", false, {0, 0}, {0.5, 1e-9}, 0, "PCRM1TFPCRTA", 0.1,
       0.1, 1e-4, 1e-4, {{1e-4, 1e-4}, {0.1, 0.1}}},
  };
  for (const Case& k : cases) {
    ScriptClient c;
    c.tol.PIVTL1 = k.in1;
    c.tol.PIVTL2 = k.in2;
    c.codes = k.codes;
    c.ratios = k.ratios;
    c.used = k.used;
    EXPECT_EQ(checked_sparse_solve(c, k.reuse, true), k.result) << k.what;
    EXPECT_EQ(c.log, k.log) << k.what;
    EXPECT_EQ(c.tol.PIVTL1, k.p1) << k.what;
    EXPECT_EQ(c.tol.PIVTL2, k.p2) << k.what;
  }
}

}  // namespace
}  // namespace orvika
