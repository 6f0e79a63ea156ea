// Formatted-output records: orvika::Rec and the edit helpers against the
// reference output of the Fortran run-time (data/format_cases.txt, made by
// data/gen_format_cases.f90 with gfortran), plus hand-written cases for
// positioning, fixed-length texts and list-directed reads.
#include "frame/format.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

using orvika::Rec;

// One line of the reference table.
struct Case {
  int line = 0;
  std::string desc;      // descriptor as written in the format
  std::string params;    // kind and numbers, e.g. "E 13 5 1 0 D"
  std::string value;     // hex bits of a double, an integer or 'text'
  std::string readable;  // the value in decimal, for messages
  std::string expected;  // the record or field, between [ and ]
};

std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

std::vector<Case> load_cases() {
  const auto path = std::filesystem::path(ORVIKA_TESTS_DIR) / "frame" / "data" / "format_cases.txt";
  std::ifstream in(path);
  std::vector<Case> cases;
  if (!in) {
    ADD_FAILURE() << "cannot open " << path;
    return cases;
  }
  std::string line;
  int no = 0;
  while (std::getline(in, line)) {
    ++no;
    if (line.empty() || line[0] == '#') continue;
    Case c;
    c.line = no;
    std::size_t pos = 0;
    std::string* fields[] = {&c.desc, &c.params, &c.value, &c.readable};
    bool ok = true;
    for (std::string* f : fields) {
      const auto bar = line.find(" | ", pos);
      if (bar == std::string::npos) {
        ok = false;
        break;
      }
      *f = trim(line.substr(pos, bar - pos));
      pos = bar + 3;
    }
    const std::string rest = line.substr(std::min(pos, line.size()));
    if (!ok || rest.size() < 2 || rest.front() != '[' || rest.back() != ']') {
      ADD_FAILURE() << "malformed line " << no << ": " << line;
      continue;
    }
    c.expected = rest.substr(1, rest.size() - 2);
    cases.push_back(std::move(c));
  }
  return cases;
}

const std::vector<Case>& cases() {
  static const std::vector<Case> all = load_cases();
  return all;
}

std::vector<std::string> words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> w;
  for (std::string t; in >> t;) w.push_back(t);
  return w;
}

double real_of(const std::string& hex) { return std::bit_cast<double>(std::stoull(hex, nullptr, 16)); }

std::string text_of(const std::string& quoted) {
  EXPECT_GE(quoted.size(), 2u);
  return quoted.substr(1, quoted.size() - 2);
}

std::string describe(const Case& c) {
  std::ostringstream os;
  os << "line " << c.line << ": " << c.desc << " of " << c.readable << " (" << c.value << ")";
  return os.str();
}

// Cases where the run-time that made the table departs from the rule for
// the general edit: it compares the value with the binary double nearest to
// 1 - 0.5e-5, so 0.999995 (stored as 0.99999499999999997) takes the form of
// the next decade although it rounds to 0.99999 at 5 significant digits.
struct Override {
  const char* desc;
  const char* value;
  const char* expected;
};
constexpr Override kOverrides[] = {
    {"G12.5", "3FEFFFF583A53B8E", " 0.99999    "},
    {"1PG12.5", "3FEFFFF583A53B8E", " 0.99999    "},
};

std::string expected_of(const Case& c) {
  for (const Override& o : kOverrides) {
    if (c.desc == o.desc && c.value == o.value) return o.expected;
  }
  return c.expected;
}

// Runs an edit helper into a buffer with guard bytes: it must write exactly
// W characters and return W.
template <class Edit>
std::string run_edit(int w, Edit edit) {
  std::string buf(static_cast<std::size_t>(w) + 8, '#');
  const int n = edit(buf.data());
  EXPECT_EQ(n, w);
  EXPECT_EQ(buf.substr(static_cast<std::size_t>(w)), std::string(8, '#')) << "wrote past the field";
  return buf.substr(0, static_cast<std::size_t>(w));
}

// Checks every table case whose parameters start with KIND; both the edit
// helper and the Rec method must give the reference text.
void check_kind(const std::string& kind) {
  int seen = 0;
  for (const Case& c : cases()) {
    const auto p = words(c.params);
    if (p.empty() || p[0] != kind) continue;
    ++seen;
    const int w = std::stoi(p[1]);
    std::string got_edit, got_rec;
    Rec r;
    if (kind == "I") {
      const IWORD v = std::stoll(c.value);
      const int m = std::stoi(p[2]);
      got_edit = run_edit(w, [&](char* o) { return orvika::edit_I(o, v, w, m); });
      got_rec = std::string(r.I(v, w, m).view());
    } else if (kind == "F") {
      const double v = real_of(c.value);
      const int d = std::stoi(p[2]), k = std::stoi(p[3]);
      got_edit = run_edit(w, [&](char* o) { return orvika::edit_F(o, v, w, d, k); });
      got_rec = std::string(r.F(v, w, d, k).view());
    } else if (kind == "E") {
      const double v = real_of(c.value);
      const int d = std::stoi(p[2]), k = std::stoi(p[3]), e = std::stoi(p[4]);
      const char letter = p[5][0];
      got_edit = run_edit(w, [&](char* o) { return orvika::edit_E(o, v, w, d, k, e, letter); });
      if (letter == 'D') {
        got_rec = std::string(r.D(v, w, d, k).view());
      } else {
        got_rec = std::string(r.E(v, w, d, k, e).view());
      }
    } else if (kind == "G") {
      const double v = real_of(c.value);
      const int d = std::stoi(p[2]), k = std::stoi(p[3]);
      got_edit = run_edit(w, [&](char* o) { return orvika::edit_G(o, v, w, d, k); });
      got_rec = std::string(r.G(v, w, d, k).view());
    } else {
      FAIL() << "unknown kind " << kind;
    }
    const std::string want = expected_of(c);
    EXPECT_EQ(got_edit, want) << describe(c) << " [edit helper]";
    EXPECT_EQ(got_rec, want) << describe(c) << " [Rec]";
  }
  EXPECT_GT(seen, 0) << "no case of kind " << kind << " in the table";
}

TEST(FormatTable, IntegerEdit) { check_kind("I"); }
TEST(FormatTable, FixedEdit) { check_kind("F"); }
TEST(FormatTable, ExponentEdit) { check_kind("E"); }
TEST(FormatTable, GeneralEdit) { check_kind("G"); }

TEST(FormatTable, LogicalAndText) {
  for (const Case& c : cases()) {
    const auto p = words(c.params);
    if (p.empty() || (p[0] != "L" && p[0] != "A")) continue;
    const int w = std::stoi(p[1]);
    Rec r;
    if (p[0] == "L") {
      const LWORD v = std::stoll(c.value);
      EXPECT_EQ(r.L(v, w).view(), c.expected) << describe(c);
      r.clear();
      EXPECT_EQ(r.Lb(v != 0, w).view(), c.expected) << describe(c) << " [Lb]";
    } else if (w == 0) {
      EXPECT_EQ(r.A(text_of(c.value)).view(), c.expected) << describe(c);
    } else {
      EXPECT_EQ(r.A(text_of(c.value), w).view(), c.expected) << describe(c);
    }
  }
}

// List-directed records: one item (LIST i / r / t) or several (LIST with
// items i:<int> r:<hex> t:<text>).
TEST(FormatTable, ListDirected) {
  for (const Case& c : cases()) {
    const auto p = words(c.params);
    if (p.empty() || p[0] != "LIST") continue;
    Rec r;
    if (p.size() == 2 && p[1] == "i") {
      r.list_int(std::stoll(c.value));
    } else if (p.size() == 2 && p[1] == "r") {
      r.list_real(real_of(c.value));
    } else if (p.size() == 2 && p[1] == "t") {
      r.list_text(text_of(c.value));
    } else {
      for (const std::string& item : words(c.value)) {
        const std::string arg = item.substr(2);
        switch (item[0]) {
          case 'i': r.list_int(std::stoll(arg)); break;
          case 'r': r.list_real(real_of(arg)); break;
          case 't': r.list_text(arg); break;
          default: FAIL() << "bad item " << item << " at line " << c.line;
        }
      }
    }
    EXPECT_EQ(r.view(), c.expected) << describe(c);
  }
}

// Records built from a sequence of operations, e.g. "A:abc T:10 I5:42";
// an underscore in a text stands for a blank.
void apply_op(Rec& r, const std::string& op) {
  const auto colon = op.find(':');
  ASSERT_NE(colon, std::string::npos) << op;
  const std::string name = op.substr(0, colon);
  std::string arg = op.substr(colon + 1);
  auto digits = [&](std::size_t from) { return std::stoi(name.substr(from)); };
  if (name == "A") {
    for (char& ch : arg) ch = ch == '_' ? ' ' : ch;
    r.A(arg);
  } else if (name == "X") {
    r.X(std::stoi(arg));
  } else if (name == "T") {
    r.T(std::stoi(arg));
  } else if (name == "TR") {
    r.TR(std::stoi(arg));
  } else if (name == "TL") {
    r.TL(std::stoi(arg));
  } else if (name[0] == 'A') {
    r.A(arg, digits(1));
  } else if (name[0] == 'I') {
    r.I(std::stoll(arg), digits(1));
  } else if (name[0] == 'L') {
    r.L(arg == "T" ? -1 : 0, digits(1));
  } else if (name.rfind("1PD", 0) == 0 || name[0] == 'G') {
    const bool dform = name[0] == '1';
    const auto dot = name.find('.');
    const int w = std::stoi(name.substr(dform ? 3 : 1, dot));
    const int d = std::stoi(name.substr(dot + 1));
    if (dform) {
      r.D(real_of(arg), w, d, 1);
    } else {
      r.G(real_of(arg), w, d);
    }
  } else {
    FAIL() << "unknown operation " << op;
  }
}

TEST(FormatTable, RecordsWithPositioning) {
  for (const Case& c : cases()) {
    const auto p = words(c.params);
    if (p.empty() || p[0] != "REC") continue;
    Rec r;
    for (std::size_t i = 1; i < p.size(); ++i) apply_op(r, p[i]);
    EXPECT_EQ(r.view(), c.expected) << "line " << c.line << ": format " << c.desc << ", ops " << c.params;
  }
}

// ---- hand-written cases -----------------------------------------------------

// The E-real (1PD13.5) and G-real (G12.5) fields of the labelled dumps.
TEST(FormatFields, DumpFieldExamples) {
  struct Row {
    double v;
    const char* dfield;
  };
  const Row drows[] = {
      {123.457, "  1.23457D+02"}, {-123.457, " -1.23457D+02"}, {0.0, "  0.00000D+00"},
      {1e100, "  1.00000+100"},   {-0.5, " -5.00000D-01"},     {1e-100, "  1.00000-100"},
  };
  for (const Row& row : drows) {
    Rec r;
    EXPECT_EQ(r.D(row.v, 13, 5, 1).view(), row.dfield) << row.v;
  }
  struct GRow {
    double v;
    const char* gfield;
  };
  const GRow grows[] = {
      {1.0, "  1.0000    "},
      {12.3456, "  12.346    "},
      {123456.0, " 0.12346E+06"},
      {-0.00123456, "-0.12346E-02"},
  };
  for (const GRow& row : grows) {
    Rec r;
    EXPECT_EQ(r.G(row.v, 12, 5).view(), row.gfield) << row.v;
  }
}

TEST(FormatFields, LogicalTestsBitZero) {
  struct Row {
    LWORD v;
    const char* text;
  };
  const Row rows[] = {{-1, "  T"}, {1, "  T"}, {0, "  F"}, {2, "  F"}, {3, "  T"}, {-2, "  F"}};
  for (const Row& row : rows) {
    Rec r;
    EXPECT_EQ(r.L(row.v, 3).view(), row.text) << row.v;
  }
}

// Digit counts, exponent digits or scale factors at the ends of the int
// range: asterisks, with no arithmetic overflow on the way.
TEST(FormatFields, ExponentExtremeCountsGiveAsterisks) {
  constexpr int kMax = std::numeric_limits<int>::max();
  constexpr int kMin = std::numeric_limits<int>::min();
  struct Row {
    int d, k, e;
  };
  const Row rows[] = {
      {kMax, 1, 0}, {kMax, 0, 0},    {kMax, kMin, 0}, {5, 0, kMax},
      {5, kMax, 0}, {5, kMin, 0},    {5, -5, 0},      {5, 7, 0},
      {kMax - 1, kMax, kMax},
  };
  for (const Row& row : rows) {
    std::string buf(28, '#');
    EXPECT_EQ(orvika::edit_E(buf.data(), 1.5, 20, row.d, row.k, row.e, 'E'), 20);
    EXPECT_EQ(buf, std::string(20, '*') + std::string(8, '#'))
        << row.k << "PE20." << row.d << "E" << row.e;
  }
  char buf[20];
  EXPECT_EQ(std::string(buf, orvika::edit_E(buf, 1.5, 20, 5, 6, 0, 'E')), "         150000.E-05");
  EXPECT_EQ(std::string(buf, orvika::edit_E(buf, 1.5, 20, 5, -4, 0, 'E')), "         0.00002E+05");
}

TEST(FormatFields, TooWideGivesAsterisks) {
  Rec r;
  r.I(123456, 5).A("|").F(-1234.5, 6, 1).A("|").E(1e100, 12, 4, 0, 2).A("|").I(-1, 1);
  EXPECT_EQ(r.view(), "*****|******|************|*");
}

// Fw.0 of a value that rounds to zero: the zero before the point is its
// only digit and stays, so a field too short for it is asterisks.
TEST(FormatFields, FixedZeroDecimalsKeepsTheOnlyDigit) {
  struct Row {
    double v;
    int w, k;
    const char* want;
  };
  const Row rows[] = {
      {0.0, 1, 0, "*"},    {0.3, 1, 0, "*"},    {-0.3, 2, 0, "**"},  {-0.0, 2, 0, "**"},
      {1e-310, 1, 0, "*"}, {0.04, 1, 1, "*"},   {0.3, 2, 0, "0."},   {-0.3, 3, 0, "-0."},
      {0.7, 2, 0, "1."},   {-0.7, 2, 0, "**"},  {0.7, 1, 0, "*"},    {0.3, 3, -1, " 0."},
  };
  for (const Row& row : rows) {
    char buf[16];
    EXPECT_EQ(std::string(buf, orvika::edit_F(buf, row.v, row.w, 0, row.k)), row.want)
        << row.k << "PF" << row.w << ".0 of " << row.v;
  }
  EXPECT_EQ(Rec().F(0.25, 4, 3).view(), ".250");  // with decimals the zero may still go
}

// Many digits or exponent digits: the digits are written in full (never
// past the edit buffers), and a minimum digit count wider than the field
// gives asterisks.
TEST(FormatFields, LongDigitStrings) {
  struct Row {
    const char* what;
    std::string got, want;
  };
  const std::string zeros99(99, '0');
  const Row rows[] = {
      {"E200.100", std::string(Rec().E(1.0, 200, 100).view()),
       std::string(94, ' ') + "0.1" + zeros99 + "E+01"},
      {"1PD300.150", std::string(Rec().D(-2.5, 300, 150, 1).view()),
       std::string(143, ' ') + "-2.5" + std::string(149, '0') + "D+00"},
      {"G200.100", std::string(Rec().G(1.0, 200, 100).view()),
       std::string(95, ' ') + "1." + zeros99 + "    "},
      {"E20.3E12", std::string(Rec().E(1.0, 20, 3, 0, 12).view()), " 0.100E+000000000001"},
      {"E30.3E20", std::string(Rec().E(-1e-200, 30, 3, 0, 20).view()),
       "  -0.100E-00000000000000000199"},
      {"I40.35", std::string(Rec().I(7, 40, 35).view()), std::string(5, ' ') + std::string(34, '0') + "7"},
      {"I3.5", std::string(Rec().I(7, 3, 5).view()), "***"},
      {"E5.5", std::string(Rec().E(1.0, 5, 5).view()), "*****"},
  };
  for (const Row& row : rows) EXPECT_EQ(row.got, row.want) << row.what;
  char buf[700];
  EXPECT_EQ(orvika::edit_E(buf, 1.0, 700, 600, 0, 0, 'E'), 700);  // more digits than kept
  EXPECT_EQ(std::string(buf, 3), "***");
  EXPECT_EQ(orvika::edit_G(buf, 1.0, 700, 600, 0), 700);
  EXPECT_EQ(std::string(buf, 3), "***");
}

// kPFw.d of V and the text it must give.
struct ScaledFixed {
  double v;
  int w, d, k;
  const char* want;
};

template <std::size_t R>
void expect_scaled_fixed(const ScaledFixed (&rows)[R]) {
  for (const ScaledFixed& row : rows) {
    char buf[64];
    ASSERT_LT(row.w, 64);
    EXPECT_EQ(std::string(buf, orvika::edit_F(buf, row.v, row.w, row.d, row.k)), row.want)
        << row.k << "PF" << row.w << "." << row.d << " of " << row.v;
  }
}

// A negative scale factor kP moves the point to the left: the printed
// digits are those of the exact |v| * 10^k rounded once to D decimals
// (ties to even), however far left the rounding position lies.
TEST(FormatFields, FixedNegativeScaleRoundsTheExactValue) {
  const ScaledFixed rows[] = {
      {1e23, 28, 0, -1, "     9999999999999999161139."},  // 99999999999999991611392
      {1e23, 32, 3, -4, "         9999999999999999161.139"},
      {9.99995e18, 18, 3, -5, "99999500000000.000"},  // an integer: exact
      {-9.99995e18, 19, 2, -6, "  -9999950000000.00"},
      {15.0, 6, 0, -1, "    2."},  // tie 1.5 -> 2
      {25.0, 6, 0, -1, "    2."},  // tie 2.5 -> 2
      {25.000000000000004, 6, 0, -1, "    3."},  // just above the tie
      {5.0, 6, 0, -1, "    0."},  // tie 0.5 -> 0
      {-96.0, 6, 0, -2, "   -1."},  // carry into a new digit
      {999.5, 8, 1, -3, "     1.0"},
      {0.75, 6, 1, -3, "   0.0"},
      {-0.75, 6, 1, -3, "  -0.0"},
      {1.0, 20, 5, -2000000000, "             0.00000"},
      {1e300, 20, 3, -400, "               0.000"},
  };
  expect_scaled_fixed(rows);
}

// A large positive scale factor kP brings a small value into the field:
// the zeros that lead its digits before the point moves cost no room.
TEST(FormatFields, FixedLargeScaleOfSmallValues) {
  const ScaledFixed rows[] = {
      {0.0, 12, 5, 300, "     0.00000"},
      {-0.0, 12, 5, 300, "    -0.00000"},
      {-4.833e-302, 12, 5, 300, "    -0.04833"},
      {2.5e-294, 20, 5, 300, "       2500000.00000"},
      {1.0e-300, 12, 3, 300, "       1.000"},
      {4.9406564584124654e-324, 20, 3, 320, "               0.000"},
      {1.25e-250, 12, 3, 250, "       1.250"},
      {1.0e-200, 12, 3, 250, "************"},
  };
  expect_scaled_fixed(rows);
}

// Digit counts or scale factors far beyond any field: asterisks at once,
// without producing the digits and without running past the buffers.
TEST(FormatFields, FixedHugeDigitCountsGiveAsterisks) {
  struct Row {
    int w, d, k;
  };
  const Row rows[] = {
      {20, INT_MAX, 0}, {20, INT_MAX, 1},  {20, 5, INT_MAX},     {20, 2000000000, -2000000000},
      {20, 20, -5},     {700, 600, -600},  {700, 520, -520},     {1000, 508, -300},
  };
  for (const Row& row : rows) {
    std::string buf(static_cast<std::size_t>(row.w) + 8, '#');
    EXPECT_EQ(orvika::edit_F(buf.data(), 1.0, row.w, row.d, row.k), row.w);
    EXPECT_EQ(buf, std::string(static_cast<std::size_t>(row.w), '*') + std::string(8, '#'))
        << row.k << "PF" << row.w << "." << row.d;
  }
}

TEST(FormatFields, NoWidthWritesNothing) {
  char buf[4] = {'#', '#', '#', '#'};
  EXPECT_EQ(orvika::edit_I(buf, 5, 0, -1), 0);
  EXPECT_EQ(orvika::edit_F(buf, 1.5, 0, 1, 0), 0);
  EXPECT_EQ(orvika::edit_E(buf, 1.5, 0, 1, 0, 0, 'E'), 0);
  EXPECT_EQ(orvika::edit_G(buf, 1.5, -3, 1, 0), 0);
  EXPECT_EQ(std::string(buf, 4), "####");
  EXPECT_EQ(Rec().I(5, 0).F(1.0, -1, 2).A("x", 0).L(-1, 0).view(), "");
}

TEST(RecPositioning, OverwriteGapFillAndTrailingMoves) {
  struct Row {
    const char* what;
    std::string got;
    const char* want;
  };
  const Row rows[] = {
      {"T fills a gap with blanks", std::string(Rec().A("ab").T(6).A("cd").view()), "ab   cd"},
      {"T back overwrites and keeps the tail", std::string(Rec().A("abcdef").T(3).A("XY").view()), "abXYef"},
      {"T then T without data between", std::string(Rec().A("abc").T(20).T(5).A("Z").view()), "abc Z"},
      {"T then TL without data between", std::string(Rec().A("abc").T(20).TL(16).A("Z").view()), "abcZ"},
      {"TL stops at column 1", std::string(Rec().A("abc").TL(10).A("Z").view()), "Zbc"},
      {"TR then TL", std::string(Rec().A("abc").TR(3).TL(1).A("Z").view()), "abc  Z"},
      {"nX between items", std::string(Rec().X(3).I(7, 3).X(2).A("x").view()), "     7  x"},
      {"a move past the end without data adds nothing", std::string(Rec().A("ab").X(5).view()), "ab"},
      {"T back then X inside the text keeps it", std::string(Rec().A("abcdef").T(2).X(2).A("Q").view()),
       "abcQef"},
      {"literal text after a field", std::string(Rec().I(-5, 3).A(" LINES").view()), " -5 LINES"},
  };
  for (const Row& row : rows) EXPECT_EQ(row.got, row.want) << row.what;
}

TEST(RecPositioning, EmptyRecordAndClear) {
  Rec r;
  EXPECT_EQ(r.size(), 0u);
  EXPECT_EQ(r.view(), "");
  r.A("abc").T(10).A("x");
  EXPECT_EQ(r.size(), 10u);
  r.clear();
  EXPECT_EQ(r.view(), "");
  r.A("z");
  EXPECT_EQ(r.view(), "z") << "clear must also reset the position";
}

TEST(RecPositioning, NeverGrowsPastCapacity) {
  const std::string longtext(Rec::kCap + 100, 'a');
  Rec r;
  r.A(longtext);
  EXPECT_LE(r.size(), Rec::kCap);
  r.A("more").I(5, 10).E(1.0, 30, 10).G(2.0, 40, 5).list_real(1.5).list_int(7).list_text("x");
  EXPECT_LE(r.size(), Rec::kCap);
  Rec t;
  t.T(static_cast<int>(Rec::kCap) + 50).A("xyz").TR(5000).X(4000).A("q").A(longtext, 2000);
  EXPECT_LE(t.size(), Rec::kCap);
  Rec odd;
  odd.T(0).TL(100).X(-3).TR(-3).A("x", -1).A("y");
  EXPECT_LE(odd.size(), Rec::kCap);
}

TEST(RecText, AwCutsOrPads) {
  EXPECT_EQ(Rec().A("abcdefgh", 3).view(), "abc");
  EXPECT_EQ(Rec().A("ab", 4).view(), "  ab");
  EXPECT_EQ(Rec().A("", 2).view(), "  ");
  EXPECT_EQ(Rec().A("abcd", 4).view(), "abcd");
  EXPECT_EQ(Rec().A("abcd").view(), "abcd");
}

TEST(RecText, ToTextPadsOrCuts) {
  Rec r;
  r.A("hello").I(42, 4);
  char text[16];
  std::fill(std::begin(text), std::end(text), '#');
  r.to_text(text, 12);
  EXPECT_EQ(std::string(text, 12), "hello  42   ");
  EXPECT_EQ(std::string(text + 12, 4), "####") << "wrote past LEN";

  std::fill(std::begin(text), std::end(text), '#');
  r.to_text(text, 6);
  EXPECT_EQ(std::string(text, 6), "hello ");
  EXPECT_EQ(text[6], '#');

  std::fill(std::begin(text), std::end(text), '#');
  Rec().to_text(text, 5);
  EXPECT_EQ(std::string(text, 5), "     ");
  EXPECT_EQ(text[5], '#');

  Rec().A("abc").to_text(text, 0);  // nothing written, no fault
  EXPECT_EQ(text[0], ' ');
}

// ---- list-directed reads ----------------------------------------------------

TEST(ListRead, Reals) {
  struct Row {
    const char* text;
    int maxn;
    int count;
    std::vector<double> values;
  };
  const Row rows[] = {
      {"50, 5.0 1e-6 1.0D-6", 8, 4, {50.0, 5.0, 1e-6, 1e-6}},
      {"  -.5,+3.  2.5d2 1.0E+02  ", 8, 4, {-0.5, 3.0, 250.0, 100.0}},
      {"1 2 / 3 4", 8, 2, {1.0, 2.0}},
      {"7/", 8, 1, {7.0}},
      {"1 2 3 4", 2, 2, {1.0, 2.0}},
      {"", 4, 0, {}},
      {"   ", 4, 0, {}},
      {"0.1 1e-300 1.7976931348623157e308", 3, 3, {0.1, 1e-300, 1.7976931348623157e308}},
      {"1 abc 3", 8, -1, {}},
      {"1.2.3", 8, -1, {}},
      {"1e", 8, -1, {}},
      // Exponents without their letter, and repeat counts.
      {"1.0+2 2-1 .5+1 -3.+0", 8, 4, {100.0, 0.2, 5.0, -3.0}},
      {"3*1e-5 2", 8, 4, {1e-5, 1e-5, 1e-5, 2.0}},
      {"2* 4", 8, 3, {-999.0, -999.0, 4.0}},
      {"5*7", 2, 2, {7.0, 7.0}},
      // A count beyond the items wanted gives as many as are wanted,
      // however many digits it has.
      {"30*7", 2, 2, {7.0, 7.0}},
      {"100*0.5", 1, 1, {0.5}},
      {"123456789012345678901234567890*2", 3, 3, {2.0, 2.0, 2.0}},
      {"40* 4", 3, 3, {-999.0, -999.0, -999.0}},
      {"1x*2", 8, -1, {}},
      {"0*1", 8, -1, {}},
      {"-2*1", 8, -1, {}},
      {"1+", 8, -1, {}},
      {"0x10", 8, -1, {}},
      // A comma after the separating comma is a null value: the item
      // keeps its value and the next number goes to the next item.
      {"1,,2", 8, 3, {1.0, -999.0, 2.0}},
      {"1 ,, 2", 8, 3, {1.0, -999.0, 2.0}},
      {"1, ,2", 8, 3, {1.0, -999.0, 2.0}},
      {"1,,,2", 8, 4, {1.0, -999.0, -999.0, 2.0}},
      {"1,,/2", 8, 2, {1.0, -999.0}},
      {",1", 8, 2, {-999.0, 1.0}},
      {"1,2,", 8, 2, {1.0, 2.0}},
  };
  for (const Row& row : rows) {
    double out[8];
    std::fill(std::begin(out), std::end(out), -999.0);
    const int n = orvika::list_read_reals(row.text, out, row.maxn);
    EXPECT_EQ(n, row.count) << '"' << row.text << '"';
    if (n != row.count || n < 0) continue;
    for (int i = 0; i < n; ++i) EXPECT_EQ(out[i], row.values[i]) << '"' << row.text << "\" item " << i + 1;
    if (n < 8) { EXPECT_EQ(out[n], -999.0) << '"' << row.text << "\" wrote past the items read"; }
  }
}

TEST(ListRead, Integers) {
  struct Row {
    const char* text;
    int maxn;
    int count;
    std::vector<IWORD> values;
  };
  const Row rows[] = {
      {"3, -4 ,5", 8, 3, {3, -4, 5}},
      {"+12 9223372036854775807 -9223372036854775808", 8, 3, {12, INT64_MAX, INT64_MIN}},
      {"1,2/9", 8, 2, {1, 2}},
      {"10 20 30", 1, 1, {10}},
      {"", 8, 0, {}},
      {"1.5", 8, -1, {}},
      {"1 x", 8, -1, {}},
      {"1e3", 8, -1, {}},
      {"2*-6 1", 8, 3, {-6, -6, 1}},
      {"20*3", 1, 1, {3}},
      {"4,,5", 8, 3, {4, -999, 5}},
  };
  for (const Row& row : rows) {
    IWORD out[8];
    std::fill(std::begin(out), std::end(out), IWORD{-999});
    const int n = orvika::list_read_ints(row.text, out, row.maxn);
    EXPECT_EQ(n, row.count) << '"' << row.text << '"';
    if (n != row.count || n < 0) continue;
    for (int i = 0; i < n; ++i) EXPECT_EQ(out[i], row.values[i]) << '"' << row.text << "\" item " << i + 1;
    if (n < 8) { EXPECT_EQ(out[n], -999) << '"' << row.text << "\" wrote past the items read"; }
  }
}

// An item may have any number of digits: leading zeros and long fractions
// are read as the short forms of the same number are.
TEST(ListRead, LongItems) {
  const std::string z140(140, '0');
  struct RealRow {
    std::string text;
    int count;
    std::vector<std::uint64_t> bits;
  };
  const RealRow reals[] = {
      {"0." + std::string(150, '0') + "1e150 2", 2, {0x3FB999999999999A, 0x4000000000000000}},
      {z140 + "1.5", 1, {0x3FF8000000000000}},
      {"1." + std::string(300, '0') + " 2", 2, {0x3FF0000000000000, 0x4000000000000000}},
      {"0.1" + std::string(200, '0') + "1", 1, {0x3FB999999999999A}},
      {std::string(130, '1'), 1, {0x5AB9A5AC7689EFA8}},
      {"1" + std::string(200, '0'), 1, {0x6974E718D7D7625A}},
      {"2*" + z140 + "1.5 3", 3, {0x3FF8000000000000, 0x3FF8000000000000, 0x4008000000000000}},
  };
  for (const RealRow& row : reals) {
    double out[4] = {};
    const std::string head = row.text.substr(0, 20) + "...";
    ASSERT_EQ(orvika::list_read_reals(row.text, out, 4), row.count) << head;
    for (int i = 0; i < row.count; ++i)
      EXPECT_EQ(std::bit_cast<std::uint64_t>(out[i]), row.bits[static_cast<std::size_t>(i)]) << head << " item " << i + 1;
  }
  struct IntRow {
    std::string text;
    int count;
    std::vector<IWORD> values;
  };
  const IntRow ints[] = {
      {std::string(80, '0') + "7 2", 2, {7, 2}},
      {"-" + std::string(80, '0') + "7", 1, {-7}},
      {"+" + std::string(62, '0') + "7", 1, {7}},
      {"-" + std::string(70, '0') + "9223372036854775808", 1, {INT64_MIN}},
      {"-" + std::string(70, '0') + "9223372036854775809", -1, {}},
  };
  for (const IntRow& row : ints) {
    IWORD out[4] = {};
    const std::string head = row.text.substr(0, 20) + "...";
    ASSERT_EQ(orvika::list_read_ints(row.text, out, 4), row.count) << head;
    for (int i = 0; i < row.count; ++i) EXPECT_EQ(out[i], row.values[static_cast<std::size_t>(i)]) << head;
  }
}

// A number beyond the 64-bit range is an error, not the nearest end of
// the range.
TEST(ListRead, IntegersBeyondTheRangeAreErrors) {
  const char* texts[] = {"9223372036854775808", "1 -9223372036854775809", "99999999999999999999999"};
  for (const char* text : texts) {
    IWORD out[4] = {};
    EXPECT_EQ(orvika::list_read_ints(text, out, 4), -1) << '"' << text << '"';
  }
}

}  // namespace

// I0 takes exactly the columns of the sign and digits (Fortran's I0 edit).
TEST(FormatFields, MinimalWidthInteger) {
  const std::pair<IWORD, const char*> cases[] = {
      {0, "0"}, {7, "7"}, {-7, "-7"}, {10, "10"}, {-100, "-100"},
      {INT64_MAX, "9223372036854775807"}, {INT64_MIN, "-9223372036854775808"}};
  for (const auto& [v, text] : cases)
    EXPECT_EQ(Rec().A("<").I0(v).A(">").view(), std::string("<") + text + ">");
}
