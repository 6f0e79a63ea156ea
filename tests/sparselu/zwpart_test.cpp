// Option blocks, defaults and the work-space partition.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "sparselu/sparselu.hpp"
#include "support/capture.hpp"

namespace {

using orvika::ZWPART;

TEST(SpInitsp, DefaultsAndUntouchedWords) {
  ORVK_SPOPT2_T saved = ORVK_SPOPT2;
  ORVK_SPOPT1_T saved1 = ORVK_SPOPT1;
  ORVK_SPARMI.INTRAT = 1;
  ORVK_SPARMI.SPARM3 = 77;
  for (int k = 13; k <= 56; ++k) orvika::spopt2_words(ORVK_SPOPT2)(k) = 1000 + k;
  ORVK_SPOPT3.LASTNZ = 5;
  ORVK_SPOPT4 = {2, 2};
  for (int rep = 0; rep < 2; ++rep) {
    ORVK_INITSP();
    const IWORD want[12] = {2, 1, 2, 1, 2, 1, 0, 0, 1, 0, 1, 77};
    for (int k = 1; k <= 12; ++k) EXPECT_EQ(orvika::spopt2_words(ORVK_SPOPT2).get(k), want[k - 1]) << "word " << k;
    for (int k = 13; k <= 56; ++k) EXPECT_EQ(orvika::spopt2_words(ORVK_SPOPT2).get(k), 1000 + k) << "word " << k;
    EXPECT_EQ(ORVK_SPOPT1.PIVTL1, 1e-4);
    EXPECT_EQ(ORVK_SPOPT1.PIVTL2, 1e-4);
    EXPECT_EQ(ORVK_SPOPT1.SPCFAC, 1.0);
    EXPECT_EQ(ORVK_SPOPT3.LASTNZ, 5);
    EXPECT_EQ(ORVK_SPOPT4.NRHSMX, 2);
    EXPECT_EQ(ORVK_SPOPT4.NRHS, 2);
  }
  // Named words sit at their word numbers.
  EXPECT_EQ(orvika::spopt2_words(ORVK_SPOPT2).get(10), ORVK_SPOPT2.MSGUNIT);
  EXPECT_EQ(orvika::spopt2_words(ORVK_SPOPT2).get(21), ORVK_SPOPT2.X);
  EXPECT_EQ(orvika::spopt2_words(ORVK_SPOPT2).get(34), ORVK_SPOPT2.W34);
  EXPECT_EQ(orvika::spopt2_words(ORVK_SPOPT2).get(53), ORVK_SPOPT2.MAXA);
  ORVK_SPOPT2 = saved;
  ORVK_SPOPT1 = saved1;
  ORVK_SPOPT3.LASTNZ = 0;
  ORVK_SPOPT4 = {0, 0};
  ORVK_SPARMI = {};
}

// ---- the least work-space size -------------------------------------------------------

// The least SPENDE of a full call as the public header words it (I4FAC = 1,
// integer divisions, each term read left to right):
//   base = 9 (N + NZ/4 + N + 5N/8 + NZ/2) + 90,
//   METHOD 2 adds 9 (NZ/2 + N + NZ/2)/8 + 9 (NZ + N + NZ)/8,
//   METHOD 5 adds 9 (NZ + NZ + 2N)/8,
// times max(1, SPCFAC).  The table below keeps the products whole.
IWORD header_least_spende(IWORD N, IWORD NZ, IWORD METHOD, double SPCFAC) {
  IWORD base = 9 * (N + NZ / 4 + N + 5 * N / 8 + NZ / 2) + 90;
  if (METHOD == 2) base += 9 * (NZ / 2 + N + NZ / 2) / 8 + 9 * (NZ + N + NZ) / 8;
  if (METHOD == 5) base += 9 * (NZ + NZ + 2 * N) / 8;
  return static_cast<IWORD>(std::max(1.0, SPCFAC) * static_cast<double>(base));
}

// Orders and entry counts, most with N not a multiple of 8 and NZ odd or
// not a multiple of 4, so that each truncation counts; methods 0 and 9 act
// as method 1.
struct SizeCase {
  IWORD n, nz;
};
constexpr SizeCase kSizes[] = {{1, 1}, {3, 5}, {7, 13}, {10, 40}, {13, 30}, {37, 201}, {250, 1003}};
constexpr IWORD kMethods[] = {0, 1, 2, 4, 5, 7, 9};
constexpr double kSpaceFactors[] = {0.25, 1.0, 2.0, 3.0};

TEST(SpZwpart, LeastSizeIsTheHeadersFormula) {
  for (const SizeCase& c : kSizes)
    for (IWORD method : kMethods)
      for (double f : kSpaceFactors) {
        const IWORD want = header_least_spende(c.n, c.nz, method, f);
        EXPECT_EQ(orvika::sp_min_spende(c.n, c.nz, method, 1, f), want)
            << "N " << c.n << " NZ " << c.nz << " METHOD " << method << " SPCFAC " << f;
        EXPECT_EQ(orvika::sp_min_size(c.n, c.nz, method, 1, f), static_cast<double>(want));
      }
}

// A work space of SPENDE words with B = 1 at 1 and NZ triplets at its end,
// laid out as the header's simple layout: the diagonal first, then the
// other positions row by row (NZ <= N^2).
struct Placed {
  std::vector<IWORD> w;
  IWORD spende, n, nz, ierr = 0;

  Placed(IWORD spende_, IWORD n_, IWORD nz_)
      : w(static_cast<std::size_t>(spende_), 0), spende(spende_), n(n_), nz(nz_) {
    const IWORD ia = spende - nz + 1, jv = ia - nz, iv = jv - nz;
    const double one = 1.0;
    for (IWORD i = 1; i <= n; ++i) std::memcpy(&w[i - 1], &one, sizeof one);
    IWORD k = 0;
    for (IWORD i = 1; i <= n && k < nz; ++i, ++k) put(iv, jv, ia, k, i, i);
    for (IWORD i = 1; i <= n && k < nz; ++i)
      for (IWORD j = 1; j <= n && k < nz; ++j)
        if (j != i) put(iv, jv, ia, k++, i, j);
    ORVK_SPOPT2.IB = 1;
    ORVK_SPOPT2.IVECT = iv;
    ORVK_SPOPT2.JVECT = jv;
    ORVK_SPOPT2.IA = ia;
  }
  void put(IWORD iv, IWORD jv, IWORD ia, IWORD k, IWORD i, IWORD j) {
    w[iv + k - 1] = i;
    w[jv + k - 1] = j;
    const double v = i == j ? 4.0 * static_cast<double>(n) : 0.5;  // diagonally dominant
    std::memcpy(&w[ia + k - 1], &v, sizeof v);
  }
  IWORD run() {
    ORVK_CONTRL(w.data(), reinterpret_cast<double*>(w.data()), &spende, &n, &nz, &ierr);
    return ierr;
  }
};

void start_up(IWORD unit) {
  ORVK_SPARMI.INTRAT = 1;
  ORVK_SPARMI.SPARM3 = 0;
  ORVK_INITSP();
  ORVK_SPOPT2.MSGUNIT = unit;
  ORVK_SPOPT4 = {1, 1};
}

void restore_options() {
  ORVK_SPARMI = {};
  ORVK_INITSP();
  ORVK_SPOPT4 = {0, 0};
}

// The driver refuses one word below the header's least size, prints that
// size, and accepts the least size itself (whatever the factors then need).
TEST(SpZwpart, DriverRefusesBelowTheHeadersLeastSize) {
  constexpr int kUnit = 43;
  for (const SizeCase& c : kSizes)
    for (IWORD method : {1, 2, 4, 5, 7})
      for (double f : {1.0, 2.0}) {
        SCOPED_TRACE(testing::Message() << "N " << c.n << " NZ " << c.nz << " METHOD " << method
                                        << " SPCFAC " << f);
        const IWORD least = header_least_spende(c.n, c.nz, method, f);
        char line[64];
        std::snprintf(line, sizeof line, "      SPENDE SHOULD BE AT LEAST %6lld",
                      static_cast<long long>(least));
        start_up(kUnit);
        ORVK_SPOPT2.METHOD = method;
        ORVK_SPOPT1.SPCFAC = f;
        Placed below(least - 1, c.n, c.nz);
        {
          orvika_test::UnitCapture cap(kUnit);
          EXPECT_EQ(below.run(), ORVK_SP_WORK_BELOW_MIN);
          ASSERT_EQ(cap.lines().size(), 4u);
          EXPECT_EQ(cap.lines()[2], line);
        }
        ORVK_SPOPT2.MSGUNIT = 0;
        Placed at(least, c.n, c.nz);
        EXPECT_NE(at.run(), ORVK_SP_WORK_BELOW_MIN);
      }
  restore_options();
}

// Integer words per real word other than 1 are refused before anything is
// laid out: the documented code, the work space and every position word
// as the caller left them.
TEST(SpZwpart, DriverRefusesIntegerRatiosOtherThanOne) {
  for (IWORD ratio : {0, -1, 2, 3, 4}) {
    SCOPED_TRACE(testing::Message() << "I4FAC " << ratio);
    start_up(0);
    Placed c(2000, 10, 28);
    ORVK_SPOPT2.I4FAC = ratio;
    for (int k = 14; k <= 56; ++k)  // all but the caller's B, IVECT, JVECT, IA
      if (k != 15 && k != 16 && k != 20) orvika::spopt2_words(ORVK_SPOPT2)(k) = 5000 + k;
    const ORVK_SPOPT2_T words = ORVK_SPOPT2;
    const std::vector<IWORD> space = c.w;
    EXPECT_EQ(c.run(), ORVK_SP_I4FAC_NOT_ONE);
    for (int k = 13; k <= 56; ++k)
      EXPECT_EQ(orvika::spopt2_words(ORVK_SPOPT2).get(k), orvika::spopt2_words(words).get(k)) << "word " << k;
    EXPECT_EQ(c.w, space);
    EXPECT_EQ(c.n, 10);
    EXPECT_EQ(c.nz, 28);
  }
  restore_options();
}

// The size is formed without overflow and gives one value to the driver's
// comparison and its message: a space factor or counts whose size has no
// IWORD value give the largest IWORD (no work space is that long); NaN
// acts as 1.  N = NZ = 2^60 with method 1: base = 9 (N + N/4 + N + 5N/8 +
// N/2) + 90 = 30.375 N + 90, above the largest IWORD (2^63 - 1) and, in
// double, 30.375 * 2^60 (the 90 lies below the spacing of doubles there).
TEST(SpZwpart, LeastSizeWithoutOverflow) {
  constexpr IWORD kTop = std::numeric_limits<IWORD>::max();
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (IWORD method : {1, 2, 5})
    for (double f : {1.0, 2.0, 0.5}) {
      const double m = orvika::sp_min_size(1000, 9000, method, 1, f);
      EXPECT_EQ(m, static_cast<double>(orvika::sp_min_spende(1000, 9000, method, 1, f))) << method << " " << f;
    }
  const IWORD big = IWORD{1} << 60;
  EXPECT_EQ(orvika::sp_min_size(big, big, 1, 1, 1.0), 30.375 * 0x1p60);
  EXPECT_EQ(orvika::sp_min_spende(big, big, 1, 1, 1.0), kTop);
  EXPECT_EQ(orvika::sp_min_size(10, 40, 1, 1, inf), inf);
  for (IWORD method : {1, 2, 5}) {
    EXPECT_EQ(orvika::sp_min_spende(10, 40, method, 1, 1e300), kTop) << method;
    EXPECT_EQ(orvika::sp_min_spende(10, 40, method, 1, inf), kTop) << method;
    EXPECT_EQ(orvika::sp_min_spende(kTop / 4, kTop / 4, method, 1, 1.0), kTop) << method;
  }
  const IWORD base = header_least_spende(10, 40, 1, 1.0);  // 9 (10 + 10 + 10 + 6 + 20) + 90 = 594
  ASSERT_EQ(base, 594);
  EXPECT_EQ(orvika::sp_min_spende(10, 40, 1, 1, nan), base);
  // 594 * 1.5e16 = 8.91e18 still has an IWORD value; 594 * 1.6e16 = 9.504e18
  // does not (the largest IWORD is about 9.223e18).
  EXPECT_EQ(orvika::sp_min_spende(10, 40, 1, 1, 1.5e16), IWORD{8910000000000000000});
  EXPECT_EQ(orvika::sp_min_spende(10, 40, 1, 1, 1.6e16), kTop);
}

// ---- the partition ----------------------------------------------------------------------

TEST(SpZwpart, RefusesImpossibleArguments) {
  ORVK_SPOPT2_T P{};
  P.IRP = 99;
  EXPECT_EQ(ZWPART(10, 40, 2000, 2, 1, 1, 1, 0, 1, P), 0);   // I4FAC 0 would divide by 0
  EXPECT_EQ(ZWPART(-1, 40, 2000, 2, 1, 1, 1, 1, 1, P), 0);
  EXPECT_EQ(P.IRP, 99);
}

// A sub-array: start and length in words (integer and real positions
// coincide with one integer word to a real word).  Sub-arrays of one
// nonzero group share the stages' scratch region and may overlap.
struct Sub {
  const char* name;
  IWORD start, len;
  int group;
};
constexpr int kScratch = 1;

// For every admitted size (the least size and above) and every option set:
// the partition puts B at 1, the row pointers right behind it (Z + 1) and
// the row order at 2Z + 2N + 4 (2N more with scaling), as the header tells
// callers; every sub-array the options need lies inside the work space;
// none overlaps another, but for the shared scratch region (real work
// W24, W25, the integer work W28/W29, W37, W30, W31 and the 4N+1 words of
// the orderings from W28, which reach into W35 alone) and W38 on W34 with
// orderings 1 and 3; MAXA leaves room for the matrix.
TEST(SpZwpart, PropertySweepNoSubArrayLeavesTheWorkSpaceNoneOverlaps) {
  std::mt19937_64 rng(12345);
  for (IWORD N : {1, 2, 3, 5, 10, 37, 100, 1000}) {
    for (double density : {1.0, 2.5, 6.0, 20.0}) {
      const IWORD NZ = std::max<IWORD>(N, static_cast<IWORD>(density * N));
      for (IWORD method : {1, 2, 4, 5, 7}) {  // the methods that partition (3, 6 re-solve)
        for (IWORD ord = 1; ord <= 5; ++ord) {
          for (IWORD scl : {1, 2}) {
            for (IWORD rst : {1, 2}) {
              for (IWORD nrhsmx : {1, 2}) {
                const IWORD minw = header_least_spende(N, NZ, method, 1.0);
                const IWORD spende = minw + static_cast<IWORD>(rng() % 3 == 0 ? 0 : rng() % (5 * minw));
                ORVK_SPOPT2_T P{};
                const IWORD last = ZWPART(N, NZ, spende, ord, method, scl, rst, 1, nrhsmx, P);
                SCOPED_TRACE(testing::Message() << "N=" << N << " NZ=" << NZ << " M=" << method
                                                << " ORD=" << ord << " SCL=" << scl << " RST=" << rst
                                                << " NRHSMX=" << nrhsmx << " SPENDE=" << spende);
                const IWORD Z = nrhsmx * N;
                ASSERT_EQ(P.IB, 1);
                ASSERT_EQ(P.IRP, Z + 1);
                ASSERT_EQ(P.IORN, 2 * Z + 2 * N + 4 + (scl == 1 ? 2 * N : 0));
                ASSERT_EQ(P.JVECT, P.ICI);
                ASSERT_LE(last, spende);
                ASSERT_GE(P.MAXA, NZ);
                const IWORD h = P.MAXA / 2 + 1;
                const bool shares38 = ord == 1 || ord == 3;
                std::vector<Sub> subs = {{"B", P.IB, Z, 0},
                                         {"IRP", P.IRP, N + 1, 0},
                                         {"X", P.X, Z, 0},
                                         {"W18", P.W18, N + 2, 0},
                                         {"IORN", P.IORN, N + 1, 0},
                                         {"W24", P.W24, N + 1, kScratch},
                                         {"W25", P.W25, N + 1, kScratch},
                                         {"W28", P.W28, N + 1, kScratch},
                                         {"W29", P.W29, N + 1, kScratch},
                                         {"W37", P.W37, N + 1, kScratch},
                                         {"W30", P.W30, N, kScratch},
                                         {"W31", P.W31, N, kScratch},
                                         {"ordering", P.W28, 4 * N + 1, kScratch},
                                         {"W35", P.W35, N, 0},
                                         {"W36", P.W36, N, 0},
                                         {"IVECT", P.IVECT, NZ, 0},
                                         {"W38", P.W38, shares38 ? N : 2 * N, 0},
                                         {"W34", P.W34, NZ, 0},
                                         {"W40", P.W40, N, 0},
                                         {"W41", P.W41, N, 0},
                                         {"W39", P.W39, N + 1, 0},
                                         {"ICI", P.ICI, P.MAXA, 0},
                                         {"IA", P.IA, P.MAXA, 0}};
                if (scl == 1) {
                  subs.push_back({"ROWSC", P.ROWSC, N, 0});
                  subs.push_back({"COLSC", P.COLSC, N, 0});
                }
                if (method == 2) {
                  subs.push_back({"W42", P.W42, h, 0});
                  subs.push_back({"W32", P.W32, N + 1, 0});
                  subs.push_back({"W26", P.W26, h, 0});
                }
                if (method == 5) {
                  subs.push_back({"W42", P.W42, h, 0});
                  subs.push_back({"W43", P.W43, h, 0});
                  subs.push_back({"W32", P.W32, N + 1, 0});
                  subs.push_back({"W33", P.W33, N + 1, 0});
                  subs.push_back({"W26", P.W26, h, 0});
                  subs.push_back({"W27", P.W27, h, 0});
                }
                const bool m12 = method == 1 || method == 2;
                if (rst == 1 && m12) {
                  subs.push_back({"W48", P.W48, NZ, 0});
                  subs.push_back({"W44", P.W44, Z, 0});
                  subs.push_back({"W45", P.W45, N + 1, 0});
                  subs.push_back({"W46", P.W46, N + 1, 0});
                  subs.push_back({"W47", P.W47, NZ, 0});
                  subs.push_back({"W49", P.W49, N + 1, 0});
                } else if (rst == 1 && scl == 1) {
                  subs.push_back({"W48", P.W48, NZ, 0});
                  subs.push_back({"W44", P.W44, Z, 0});
                }
                if (method == 2) {
                  subs.push_back({"W50", P.W50, NZ, 0});
                  subs.push_back({"W52", P.W52, N, 0});
                  subs.push_back({"W51", P.W51, NZ, 0});
                }
                for (const Sub& s : subs) {
                  ASSERT_GE(s.start, 1) << s.name;
                  ASSERT_LE(s.start + s.len - 1, last) << s.name;
                }
                auto may_share = [shares38](const Sub& a, const Sub& b) {
                  auto is = [&](const char* x, const char* y) {
                    return std::string(a.name) == x && std::string(b.name) == y;
                  };
                  return (a.group != 0 && a.group == b.group) || is("ordering", "W35") ||
                         is("W35", "ordering") || (shares38 && (is("W38", "W34") || is("W34", "W38")));
                };
                for (std::size_t i = 0; i < subs.size(); ++i)
                  for (std::size_t j = i + 1; j < subs.size(); ++j) {
                    const Sub &a = subs[i], &b = subs[j];
                    const bool meet = a.start < b.start + b.len && b.start < a.start + a.len;
                    ASSERT_TRUE(!meet || may_share(a, b)) << a.name << " meets " << b.name;
                  }
              }
            }
          }
        }
      }
    }
  }
}

}  // namespace
