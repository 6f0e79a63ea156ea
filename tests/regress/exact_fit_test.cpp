// Exact and near-exact fits in other units: both engines (through
// ORVK_BNLLSQ) and ORVK_YSOLVE judge a fit to rounding by one test relative
// to the data, so that the verdict, the point and the counts of a fit do not
// change when the response is given in units 1e-12 or 1e12 times the
// original ones.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "regress/nist_util.hpp"

namespace {

using nist::Fit;
using nist::Problem;

// Misra1a's model b1 (1 - exp(-b2 x)) at its 14 abscissae with data made
// from the parameters B: exact (REL 0), or each value moved by REL of
// itself with alternating sign (near-exact: the residuals at the fit are
// about REL of the data, far above their rounding for REL 1e-9, at it for
// REL 1e-15).  The response in units SY times smaller; B, the starts and
// the certified values follow.
Problem made_data(const nist::Vec& b, double rel, double sy) {
  Problem base;
  EXPECT_TRUE(nist::load(nist::data_dir(), "Misra1a", base));
  base.cert = b;
  for (int i = 0; i < base.ndat(); ++i)
    base.y[i] = nist::value(base, b.data(), i) * (1 + (i % 2 == 0 ? rel : -rel));
  Problem out;
  EXPECT_TRUE(nist::scaled(base, sy, 1, out));
  return out;
}

// Largest relative error of the fitted parameters P against B (in the units
// of PR).
double worst(const nist::Vec& p, const nist::Vec& b) {
  double e = 0;
  for (size_t j = 0; j < b.size(); ++j) e = std::max(e, std::fabs(p[j] - b[j]) / std::fabs(b[j]));
  return e;
}

enum Routine { kLuebrn, kLuebri, kYsolve };
const char* const kName[] = {"LUEBRN", "LUEBRI", "YSOLVE"};

Fit run(const Problem& pr, int start, Routine r) {
  if (r == kYsolve) return nist::fit_ysolve(pr, start, 1e-10);
  return nist::fit_bnllsq(pr, start, r == kLuebrn ? 0 : 1, 1e-10, 500, 0);
}

struct ExactCase {
  const char* what;
  double rel;        // relative move of the data off the model
  bool at_start;     // start at the generating parameters (else NIST's second start)
  double err;        // largest relative error of the parameters at the end
  IWORD status[3];   // by routine (LUEBRN, LUEBRI, YSOLVE)
};

// Every run ends with the status given (0, converged, but for one), at the generating
// parameters to the error given (for REL 1e-9 the least-squares point lies
// about 1e-9 from them), with the same status and point in all three units
// of the response (the counts of evaluations may differ by the rounding of
// the scaled data near the end).
TEST(ExactFit, SameVerdictInEveryUnitOfTheResponse) {
  ASSERT_FALSE(nist::data_dir().empty()) << "NIST data not found (tests/data/nist)";
  const nist::Vec b = {240.0, 5.5e-4};
  const ExactCase cases[] = {
      {"exact data", 0, false, 1e-9, {0, 0, 0}},
      {"exact data, start at the fit", 0, true, 0, {0, 0, 0}},
      {"data at their rounding", 1e-15, false, 1e-9, {0, 0, 0}},
      {"data at their rounding, start at the fit", 1e-15, true, 1e-14, {0, 0, 0}},
      {"near-exact data", 1e-9, false, 1e-7, {0, 0, 0}},
      // ORVK_LUEBRN reaches the least-squares point from here but ends
      // unconverged (1) after ten negligible steps whose undamped step still
      // fails its test, in every unit alike: a fault of its stall test.
      {"near-exact data, start at the fit", 1e-9, true, 1e-7, {1, 0, 0}},
  };
  for (const ExactCase& c : cases)
    for (Routine r : {kLuebrn, kLuebri, kYsolve}) {
      SCOPED_TRACE(std::string(c.what) + " " + kName[r]);
      Fit ref;
      for (double sy : {1.0, 1e-12, 1e12}) {
        SCOPED_TRACE("response x " + std::to_string(sy));
        Problem pr = made_data(b, c.rel, sy);
        if (c.at_start) pr.start[1] = pr.cert;
        const Fit f = run(pr, 1, r);
        EXPECT_EQ(f.status, c.status[r]);
        EXPECT_LE(worst(f.p, pr.cert), c.err);
        if (sy == 1.0) {
          ref = f;
          continue;
        }
        EXPECT_EQ(f.status, ref.status);
        nist::Vec p = f.p;
        p[0] /= sy;
        EXPECT_LE(worst(p, ref.p), std::max(c.err, 1e-12));
      }
    }
}

}  // namespace
