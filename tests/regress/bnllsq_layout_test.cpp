// ORVK_BNLLSQ's work layout (BnllsqLayout): its lengths against those the
// public header states for RWORK and IWORK (arguments 22 and 23), its
// sub-arrays against the lengths the engines' headers ask for them, and
// runs of both engines in work arrays of exactly the stated lengths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "regress/regress.hpp"
#include "regress/regress_test_util.hpp"
#include "support/capture.hpp"

namespace {

using L = orvika::BnllsqLayout;
using regress_test::Vec;

// The lengths as orvika/regress.h words them, A = NPAR NDAT: RWORK
// 2A + 10 NDAT + 9 NPAR + 1 for ORVK_LUEBRN, 2A + 7 NDAT + 6 NPAR for
// ORVK_LUEBRI; IWORK NPAR + 2 NDAT.
IWORD header_lreal(IWORD npar, IWORD ndat, bool luebri) {
  const IWORD a = npar * ndat;
  return luebri ? 2 * a + 7 * ndat + 6 * npar : 2 * a + 10 * ndat + 9 * npar + 1;
}
IWORD header_lint(IWORD npar, IWORD ndat) { return npar + 2 * ndat; }

TEST(BnllsqLayout, LengthsAreThoseOfTheHeader) {
  struct Case {
    IWORD npar, ndat;
    bool luebri;
    IWORD lreal, lint;  // by hand from the header's formulas
  };
  const Case cases[] = {
      {0, 1, false, 11, 2},        // 10 + 1
      {0, 1, true, 7, 2},          // 7
      {1, 1, false, 22, 3},        // 2 + 10 + 9 + 1
      {1, 1, true, 15, 3},         // 2 + 7 + 6
      {2, 5, false, 89, 12},       // 20 + 50 + 18 + 1 (the printed line's case)
      {2, 5, true, 67, 12},        // 20 + 35 + 12
      {3, 12, false, 220, 27},     // 72 + 120 + 27 + 1
      {3, 12, true, 174, 27},      // 72 + 84 + 18
      {5, 100, false, 2046, 205},  // 1000 + 1000 + 45 + 1
      {5, 100, true, 1730, 205},   // 1000 + 700 + 30
  };
  for (const Case& c : cases) {
    const L lay(c.npar, c.ndat, c.luebri);
    const std::string what = "NPAR " + std::to_string(c.npar) + " NDAT " +
                             std::to_string(c.ndat) + (c.luebri ? " LUEBRI" : " LUEBRN");
    EXPECT_EQ(lay.lreal, c.lreal) << what;
    EXPECT_EQ(lay.lint, c.lint) << what;
  }
}

// The length each engine's header asks of a sub-array when every point has
// one measured value and one constraint (NMMAX = NCMAX = LPACK = 1).  FPW
// also serves as ZFIRST (ZPERT), which neither engine uses with the
// nine-argument model (no Britt-Luecke iterations, no differences in Z).
IWORD engine_need(L::Real k, IWORD npar, IWORD ndat, bool luebri) {
  const IWORD a = npar * ndat;
  switch (k) {
    case L::kFp:
    case L::kFpw:
      return a;
    case L::kDelp:
    case L::kGrad:
    case L::kStpup:
      return npar;
    case L::kQpwork:
      return 3 * npar;
    case L::kWpack:
      return luebri ? ndat : 1;  // LPACK NDAT; NCMAX(NCMAX+1)/2
    case L::kPold:
    case L::kDscal:
    case L::kPsave:
      return luebri ? 0 : npar;
    case L::kLam:
    case L::kLam2:
    case L::kFbase:
      return luebri ? 0 : ndat;
    case L::kDz:
      return luebri ? 0 : 1;  // NMMAX
    default:
      return ndat;  // FZ, W, ELIN, FTRY, F, ZNEW (DELZ): Z- or F-shaped
  }
}

// Every sub-array lies inside the stated length, none overlaps another, and
// each is as long as its engine asks; STPLO fits in HMAT (NPAR NPAR + NPAR).
TEST(BnllsqLayout, SubArraysAreDisjointInsideTheStatedLengths) {
  for (bool luebri : {false, true})
    for (IWORD npar = 0; npar <= 8; ++npar)
      for (IWORD ndat = 1; ndat <= 20; ++ndat) {
        const L lay(npar, ndat, luebri);
        const std::string what = "NPAR " + std::to_string(npar) + " NDAT " +
                                 std::to_string(ndat) + (luebri ? " LUEBRI" : " LUEBRN");
        ASSERT_EQ(lay.lreal, header_lreal(npar, ndat, luebri)) << what;
        ASSERT_EQ(lay.lint, header_lint(npar, ndat)) << what;
        std::vector<std::pair<IWORD, IWORD>> spans;  // [begin, end)
        for (int k = 0; k < L::kRealCount; ++k) {
          const L::Span s = lay.real[k];
          EXPECT_GE(s.len, engine_need(static_cast<L::Real>(k), npar, ndat, luebri))
              << what << " sub-array " << k;
          EXPECT_GE(s.off, 0) << what << " sub-array " << k;
          EXPECT_LE(s.off + s.len, lay.lreal) << what << " sub-array " << k;
          if (s.len > 0) spans.emplace_back(s.off, s.off + s.len);
        }
        std::sort(spans.begin(), spans.end());
        for (size_t k = 1; k < spans.size(); ++k)
          EXPECT_LE(spans[k - 1].second, spans[k].first) << what << " overlap at " << k;
        const IWORD ineed[L::kIntCount] = {npar, ndat, ndat};
        IWORD iend = 0;
        for (int k = 0; k < L::kIntCount; ++k) {
          const L::Span s = lay.integer[k];
          EXPECT_EQ(s.off, iend) << what << " integer sub-array " << k;
          EXPECT_GE(s.len, ineed[k]) << what << " integer sub-array " << k;
          iend = s.off + s.len;
        }
        EXPECT_LE(iend, lay.lint) << what;
        EXPECT_LE(lay.stplo + npar, npar * npar + npar) << what;
        EXPECT_GE(lay.stplo, npar * npar) << what;
      }
}

// Fits of a line by each engine, with analytic derivatives and differences
// and with the derivative check of print level 4, in RWORK, IWORK and HMAT
// of exactly the stated lengths followed by guard words: no guard changes.
TEST(BnllsqLayout, EnginesStayInsideTheStatedLengths) {
  const regress_test::Line d = regress_test::line_data(true);
  const IWORD npar = 2, ndat = static_cast<IWORD>(d.x.size());
  constexpr IWORD kGuard = 8;
  constexpr double kMark = -7.25e77;  // a value no fit writes
  for (IWORD ieng : {0, 1})
    for (IWORD ndrv : {0, 1, 2})
      for (IWORD iprint : {0, 4}) {
        SCOPED_TRACE("IENG " + std::to_string(ieng) + " NDRV " + std::to_string(ndrv) +
                     " IPRINT " + std::to_string(iprint));
        const IWORD lreal = header_lreal(npar, ndat, ieng == 1);
        const IWORD lint = header_lint(npar, ndat), lhmat = npar * npar + npar;
        Vec rwork(lreal + kGuard, kMark), hmat(lhmat + kGuard, kMark);
        std::vector<IWORD> iwork(lint + kGuard, -77);
        Vec p = {1.0, 1.0}, plow(npar), pupp(npar), pscl(npar, 1.0), z(ndat),
            cpack(npar * (npar + 1) / 2);
        Vec x = d.x;
        IWORD iter = 50, iods = 2, ibound = 0, iflag1 = 0, ncall = 0, istat = -99;
        double stpsiz = 1, tol = 1e-10, ssnd = 1e-6, ssq = 0, sigma = 0;
        orvika_test::UnitCapture cap(6);
        ORVK_BNLLSQ(&npar, &ndat, x.data(), p.data(), d.y.data(), nullptr, d.r.data(),
                    regress_test::line9, &iter, &iods, &stpsiz, &tol, &iprint, &ndrv, &ibound,
                    plow.data(), pupp.data(), &iflag1, nullptr, nullptr, &ssnd, rwork.data(),
                    iwork.data(), &ssq, &sigma, z.data(), cpack.data(), hmat.data(), &ncall,
                    &istat, nullptr, &ieng, pscl.data());
        EXPECT_EQ(istat, ORVK_REG_CONVERGED);
        for (IWORD k = 0; k < kGuard; ++k) {
          EXPECT_EQ(rwork[lreal + k], kMark) << "RWORK guard " << k;
          EXPECT_EQ(hmat[lhmat + k], kMark) << "HMAT guard " << k;
          EXPECT_EQ(iwork[lint + k], -77) << "IWORK guard " << k;
        }
      }
}

}  // namespace
