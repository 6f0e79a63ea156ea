// Tests of ORVK_CONTRL's work-space room: the message of an elimination
// that runs out of room (how far it got, the least SPENDE that implies),
// the code and message of an empty system whose arrays coincide, and the
// SPENDE estimate of sparselu.h on grids, flowsheets and the shared
// matrices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "orvika/sparselu.h"
#include "support/capture.hpp"
#include "support/generators.hpp"
#include "support/mtx.hpp"
#include "../../bench/flowsheet_gen.hpp"

namespace {

using Lines = std::vector<std::string>;
using orvika_test::Triplets;
constexpr int kUnit = 43;

std::string iw(IWORD v, std::size_t w) {
  std::string t = std::to_string(v);
  return t.size() > w ? std::string(w, '*') : std::string(w - t.size(), ' ') + t;
}
std::string line(const std::string& t) { return "      " + t; }

void defaults(IWORD method, IWORD unit = kUnit) {
  ORVK_SPARMI.INTRAT = 1;
  ORVK_INITSP();
  ORVK_SPOPT4 = {1, 1};
  ORVK_SPOPT2.METHOD = method;
  ORVK_SPOPT2.MSGUNIT = unit;
}

// Triplets at the end of a work space of SPENDE words, B = 1 at word 1;
// the call returns its code, X the solution.
struct Call {
  std::vector<IWORD> w;
  IWORD spende = 0, n = 0, nz = 0, ierr = 0;
  Call(const Triplets& s, IWORD len) : w(static_cast<std::size_t>(len), 0), spende(len), n(s.n), nz(s.nz()) {
    const IWORD ia = spende - nz + 1, jv = ia - nz, iv = jv - nz;
    for (IWORD k = 0; k < nz; ++k) {
      w[iv + k - 1] = s.row[k];
      w[jv + k - 1] = s.col[k];
      setr(ia + k, s.val[k]);
    }
    for (IWORD i = 1; i <= n; ++i) setr(i, 1.0);
    ORVK_SPOPT2.INPFRM = 1;
    ORVK_SPOPT2.IB = 1;
    ORVK_SPOPT2.IVECT = iv;
    ORVK_SPOPT2.JVECT = jv;
    ORVK_SPOPT2.IA = ia;
  }
  void setr(IWORD q, double v) { std::memcpy(&w[q - 1], &v, sizeof v); }
  double getr(IWORD q) const {
    double v;
    std::memcpy(&v, &w[q - 1], sizeof v);
    return v;
  }
  IWORD run() {
    ORVK_CONTRL(w.data(), reinterpret_cast<double*>(w.data()), &spende, &n, &nz, &ierr);
    return ierr;
  }
  std::vector<double> x() const {
    std::vector<double> r(static_cast<std::size_t>(n));
    for (IWORD i = 0; i < n; ++i) r[i] = getr(ORVK_SPOPT2.X + i);
    return r;
  }
};

// The normwise backward error ||b - A x|| / (||A|| ||x|| + ||b||) (max
// norms) of X for b = 1, the measure of sparselu.h.
double backward_error(const Triplets& s, const std::vector<double>& x) {
  std::vector<double> r(static_cast<std::size_t>(s.n), 1.0), rowsum(static_cast<std::size_t>(s.n), 0.0);
  for (IWORD k = 0; k < s.nz(); ++k) {
    r[s.row[k] - 1] -= s.val[k] * x[s.col[k] - 1];
    rowsum[s.row[k] - 1] += std::fabs(s.val[k]);
  }
  double rn = 0.0, an = 0.0, xn = 0.0;
  for (IWORD i = 0; i < s.n; ++i) {
    rn = std::max(rn, std::fabs(r[i]));
    an = std::max(an, rowsum[i]);
    xn = std::max(xn, std::fabs(x[i]));
  }
  return rn / (an * xn + 1.0);
}

// ---- the room message -------------------------------------------------------

// The driver's line after a room failure: step, order and least SPENDE.
struct RoomLine {
  IWORD step = 0, n = 0, least = 0;
};
bool parse_room(const std::string& l, RoomLine& r) {
  long s = 0, n = 0, m = 0;
  if (std::sscanf(l.c_str(), "      ROW %ld OF %ld REACHED: SPENDE SHOULD BE AT LEAST %ld", &s, &n, &m) != 3)
    return false;
  r = {s, n, m};
  return l == line("ROW " + iw(s, 6) + " OF " + iw(n, 6) + " REACHED: SPENDE SHOULD BE AT LEAST " + iw(m, 10));
}

// The least SPENDE of the message is the least that carries the
// elimination past the point it names: one word less stops again (at that
// row or before), that many words gets further (a later row, or more room at
// that row, or the solution).
// Following the messages from the minimum size leads to a solution.
TEST(SpLuRoom, RoomMessageGivesTheLeastSpendeThatPassesTheRow) {
  struct Case {
    const char* name;
    Triplets s;
    IWORD method;
    const char* who;   // the method's stage
    const char* last;  // the method's own last line of the room failure
  };
  const Triplets grid = orvika_test::grid5(14);
  const Case cases[] = {
      {"grid, method 1", grid, 1, "LU1SOL", "PROGRAM EXECUTION TERMINATED  (LU1P2)"},
      {"grid, method 2", grid, 2, "LU2SOL", "PROGRAM EXECUTION TERMINATED  (LU2P2)"},
      {"grid, method 4", grid, 4, "CBS", "ENOUGH SPACE; MAXA TOO SMALL  (CBSLU1)"},
      {"grid, method 5", grid, 5, "CBS2", "ENOUGH SPACE; MAXA TOO SMALL  (CBSLU2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    defaults(c.method);
    // The least size the driver admits (its -13 message names it).
    IWORD spende = 0;
    {
      orvika_test::UnitCapture cap(kUnit);
      Call small(c.s, 3 * c.s.nz() + 2 * c.s.n + 10);
      ASSERT_EQ(small.run(), ORVK_SP_WORK_BELOW_MIN);
      long m = 0;
      ASSERT_EQ(std::sscanf(cap.lines()[2].c_str(), "      SPENDE SHOULD BE AT LEAST %ld", &m), 1);
      spende = m;
    }
    int failures = 0;
    for (int round = 0; round < 40; ++round) {
      defaults(c.method);
      orvika_test::UnitCapture cap(kUnit);
      Call call(c.s, spende);
      const IWORD code = call.run();
      if (code != ORVK_SP_MAXA_SHORT && code != ORVK_SP_LOWMAX_SHORT) {
        ASSERT_GE(code, 0);
        EXPECT_LE(backward_error(c.s, call.x()), ORVK_SP_BERR_LIMIT);
        break;
      }
      ++failures;
      // The method's lines, then the driver's: blank, the room line, the stage.
      const Lines& l = cap.lines();
      ASSERT_GE(l.size(), 4u);
      RoomLine r;
      ASSERT_TRUE(parse_room(l[l.size() - 2], r)) << l[l.size() - 2];
      EXPECT_EQ(l[l.size() - 1], line(std::string("PROGRAM EXECUTION TERMINATED  (") + c.who + ")"));
      EXPECT_EQ(l[l.size() - 3], "");
      if (code == ORVK_SP_MAXA_SHORT) { EXPECT_EQ(l[l.size() - 4], line(c.last)); }
      EXPECT_EQ(r.n, c.s.n);
      ASSERT_GT(r.least, spende);
      // One word less stops at that row or before.
      {
        defaults(c.method);
        orvika_test::UnitCapture cap2(kUnit);
        Call less(c.s, r.least - 1);
        const IWORD code2 = less.run();
        EXPECT_TRUE(code2 == ORVK_SP_MAXA_SHORT || code2 == ORVK_SP_LOWMAX_SHORT) << code2;
        RoomLine r2;
        ASSERT_TRUE(parse_room(cap2.lines()[cap2.lines().size() - 2], r2));
        EXPECT_LE(r2.step, r.step);
      }
      // That many gets past it.
      defaults(c.method);
      orvika_test::UnitCapture cap3(kUnit);
      Call enough(c.s, r.least);
      const IWORD code3 = enough.run();
      if (code3 == ORVK_SP_MAXA_SHORT || code3 == ORVK_SP_LOWMAX_SHORT) {
        // Further: a later row, or more room at the same row (a row may
        // first lack room for its upper row and then for its L entries).
        RoomLine r3;
        ASSERT_TRUE(parse_room(cap3.lines()[cap3.lines().size() - 2], r3));
        EXPECT_GE(r3.step, r.step);
        EXPECT_GT(r3.least, r.least);
      }
      spende = r.least;
    }
    EXPECT_GT(failures, 0);  // the minimum size is short of this fill
  }
}

// ---- the empty system ---------------------------------------------------------

// N = 0 and NZ = 0 with the arrays at the end of the work space, as for any
// system (IA = SPENDE + 1 = JVECT = IVECT): the arrays coincide because the
// system is empty, and the message names the order, as for N = 0 with
// entries; with arrays in order the empty system is solved (0).
TEST(SpLuRoom, EmptySystemWithCoincidingArraysNamesTheOrder) {
  const Triplets empty = [] {
    Triplets t;
    t.n = 0;
    return t;
  }();
  for (IWORD method : {1, 2, 4, 5, 7}) {
    SCOPED_TRACE(method);
    defaults(method);
    orvika_test::UnitCapture cap(kUnit);
    Call c(empty, 500);
    EXPECT_EQ(ORVK_SPOPT2.IVECT, ORVK_SPOPT2.JVECT);
    EXPECT_EQ(c.run(), ORVK_SP_ROW_COUNT);
    EXPECT_EQ(cap.lines(), (Lines{"", line("ORDER N = " + iw(0, 6) + " AND NZ = " + iw(0, 6) + " ARE INCORRECT  (CONTRL)"),
                                  line("PROGRAM EXECUTION TERMINATED  (CONTRL)")}));
  }
}

}  // namespace

namespace {

// ---- the SPENDE estimate of sparselu.h ------------------------------------------

// sparselu.h: SPENDE = least + w (NZ + F), w words per entry of MAXA, F the
// fill: f NZ for process and general sparse matrices, 2.5 N^1.5 for 2-D
// grid and PDE matrices.
enum class Kind { kProcess, kGrid };
IWORD estimate(const Triplets& s, IWORD method, Kind kind) {
  const IWORD n = s.n, nz = s.nz();
  IWORD least = 9 * (n + nz / 4 + n + (5 * n) / 8 + nz / 2) + 90;
  if (method == 2) least += (9 * (nz / 2 + (n + nz / 2))) / 8 + (9 * (nz + (n + nz))) / 8;
  if (method == 5) least += (9 * (nz + (nz + 2 * n))) / 8;
  const double w = method == 2 ? 3.0 : method == 5 ? 4.0 : 2.0;
  const double f = method == 2 ? 25.0 : method == 5 ? 8.0 : 3.0;
  const double fill = kind == Kind::kGrid ? 2.5 * std::pow(static_cast<double>(n), 1.5)
                                          : f * static_cast<double>(nz);
  return least + static_cast<IWORD>(std::ceil(w * (static_cast<double>(nz) + fill)));
}

TEST(SpLuRoom, SpendeEstimateOfTheHeaderIsEnough) {
  struct Case {
    Triplets s;
    Kind kind;
  };
  std::vector<Case> cases;
  for (IWORD k : {20, 55}) cases.push_back({orvika_test::grid5(k), Kind::kGrid});
  cases.push_back({orvika_bench::flowsheet(2000), Kind::kProcess});
  cases.push_back({orvika_bench::spec_flowsheet(3000, 10), Kind::kProcess});
  cases.push_back({orvika_bench::banded(2000, 5), Kind::kProcess});
  for (const char* f : {"west0479", "west0989", "bp_200", "orani678"}) {
    Triplets t;
    ASSERT_TRUE(orvika_test::read_mtx(orvika_test::matrix_dir() + "/" + f + ".mtx", t)) << f;
    t.name = f;
    cases.push_back({t, Kind::kProcess});
  }
  {
    // A 2-D reaction-diffusion operator: the grid estimate.
    Triplets t;
    ASSERT_TRUE(orvika_test::read_mtx(orvika_test::matrix_dir() + "/rdb1250l.mtx", t));
    t.name = "rdb1250l";
    cases.push_back({t, Kind::kGrid});
  }
  for (const Case& c : cases)
    for (IWORD method : {1, 2, 5}) {
      SCOPED_TRACE(c.s.name + " method " + std::to_string(method));
      defaults(method, 0);
      if (method == 5) ORVK_SPOPT2.ORDOPT = 4;
      Call call(c.s, estimate(c.s, method, c.kind));
      // Room enough: a solution (9: the matrix, not the room, limits it).
      const IWORD code = call.run();
      ASSERT_GE(code, 0);
      if (code != ORVK_SP_INACCURATE) { EXPECT_LE(backward_error(c.s, call.x()), ORVK_SP_BERR_LIMIT); }
    }
}

}  // namespace

namespace {

// ---- the row elimination's work row at its edges -----------------------------------

// N equations, three dense rows and three dense columns placed first, a
// dominant diagonal.
Triplets arrow3(IWORD n) {
  Triplets m;
  m.n = n;
  m.name = "arrow_" + std::to_string(n);
  for (IWORD i = 1; i <= n; ++i) {
    if (i <= 3) {
      for (IWORD j = 1; j <= n; ++j)
        m.add(i, j, i == j ? 4.0 * static_cast<double>(n) : 1.0 / static_cast<double>(1 + (i + j) % 5));
      continue;
    }
    for (IWORD j = 1; j <= 3; ++j) m.add(i, j, 1.0 / static_cast<double>(1 + (i + j) % 5));
    m.add(i, i, 10.0);
  }
  return m;
}
// Dense N x N, diagonally dominant: every row meets every column.
Triplets dense(IWORD n) {
  Triplets m;
  m.n = n;
  m.name = "dense_" + std::to_string(n);
  for (IWORD i = 1; i <= n; ++i)
    for (IWORD j = 1; j <= n; ++j)
      m.add(i, j, i == j ? 2.0 * static_cast<double>(n) : std::sin(static_cast<double>(3 * i + j)));
  return m;
}
// Lower bidiagonal with a full first column: every upper row is empty.
Triplets lower_first_column(IWORD n) {
  Triplets m;
  m.n = n;
  m.name = "lower_" + std::to_string(n);
  for (IWORD i = 1; i <= n; ++i) {
    if (i > 1) m.add(i, 1, 0.5);
    if (i > 2) m.add(i, i - 1, -1.0);
    m.add(i, i, 3.0);
  }
  return m;
}

// Methods 1 and 2 keep the work row's columns in the order of their steps
// (a bitmap of 64 steps to a word): one equation, orders about the word
// size, rows that fill to every column, upper rows left empty, an arrow
// whose dense rows span every word of the map.  Each solves to the
// backward-error limit.
TEST(SpLuRowElimination, WorkRowAtItsEdges) {
  std::vector<Triplets> cases;
  {
    Triplets one;
    one.n = 1;
    one.name = "one";
    one.add(1, 1, -3.0);
    cases.push_back(one);
  }
  for (IWORD n : {2, 63, 64, 65, 127, 128, 129, 300}) {
    Triplets t = orvika_test::random_sparse(n, 4, static_cast<std::uint64_t>(n) + 11);
    t.name = "random_" + std::to_string(n);
    cases.push_back(t);
  }
  cases.push_back(dense(70));
  cases.push_back(dense(130));
  cases.push_back(lower_first_column(200));
  cases.push_back(arrow3(3000));
  for (const Triplets& s : cases) {
    SCOPED_TRACE(s.name);
    for (IWORD method : {1, 2}) {
      SCOPED_TRACE(method);
      defaults(method, 0);
      Call call(s, 100 * (s.n + s.nz()) + 2000);
      ASSERT_EQ(call.run(), 0);
      EXPECT_LE(backward_error(s, call.x()), ORVK_SP_BERR_LIMIT);
    }
  }
}

}  // namespace
