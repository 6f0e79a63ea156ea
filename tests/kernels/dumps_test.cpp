// Dumps, checks and the matrix print: exact text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "frame/views.hpp"
#include "kernels/dumps.hpp"
#include "orvika/host_stub.h"
#include "orvika/units.h"
#include "support/capture.hpp"
#include "support/host.hpp"

namespace {

using orvika_test::UnitCapture;

// The label length is passed separately from the characters. The label has a leading blank, which
// is kept in the output line.
constexpr char kLabel[] = " ALPH     ";
constexpr int64_t kLabelLen = 10;

TEST(Dumps, RealVectorWrapsAfterFiveValues) {
  UnitCapture cap(17);
  std::vector<double> v = {0, 123.457, -123.457, 0.0, 1e100, -0.5, 1e-100, 1.0};
  IWORD unit = 17, n = 7, ioff = 1;
  ORVK_VRDUMP(&unit, &n, &ioff, v.data(), kLabel, kLabelLen);
  // Offset 1 skips v[0], and the values are written five to a line. For three-digit exponents
  // (1e100, 1e-100) the D is dropped, so every field keeps the same width.
  EXPECT_EQ(cap.text(),
            "\n"
            "   ALPH     \n"
            "     1.23457D+02 -1.23457D+02  0.00000D+00  1.00000+100 -5.00000D-01\n"
            "     1.00000-100  1.00000D+00\n");
}

// A label far longer than any record buffer: 3000 characters of a pattern
// whose last characters show whether anything was cut.
std::string long_label(std::size_t n) {
  std::string s;
  // The letters A..Z repeat, and the final character is '#', so a label cut short anywhere would
  // lose the '#'.
  for (std::size_t k = 0; s.size() < n; ++k) s += static_cast<char>('A' + k % 26);
  s.back() = '#';
  return s;
}

// Every routine that prints a caller's label, with a label of 3000
// characters: the label line holds the whole label (the expected text is
// the fixed layout of each routine with the label spliced in).
TEST(Dumps, LongLabelsPrintInFullLength) {
  const std::string label = long_label(3000);
  const char* L = label.data();
  const int64_t len = static_cast<int64_t>(label.size());
  IWORD unit = 9, n2 = 2, n0 = 0, ioff = 0, i7 = 7, count = 1234;
  double v[2] = {1.0, -2.0};
  IWORD iv[2] = {3, -4};
  LWORD lv[2] = {1, 0};
  double r = 0.5;
  // Each case pairs one call with its exact expected text. The std::function wrapper lets the loop
  // run every call under a fresh capture.
  struct Case {
    const char* what;
    std::function<void()> call;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"VRDUMP", [&] { ORVK_VRDUMP(&unit, &n2, &ioff, v, L, len); },
       "\n  " + label + "\n     1.00000D+00 -2.00000D+00\n"},
      {"VRDUMP N=0", [&] { ORVK_VRDUMP(&unit, &n0, &ioff, v, L, len); },
       "\n  " + label + "\n\n"},
      {"SRDUMP", [&] { ORVK_SRDUMP(&unit, &r, L, len); },
       "\n  " + label + "\n     5.00000D-01\n"},
      {"VIDUMP", [&] { ORVK_VIDUMP(&unit, &n2, &ioff, iv, L, len); },
       "\n  " + label + "\n       3   -4\n"},
      {"SIDUMP", [&] { ORVK_SIDUMP(&unit, &i7, L, len); }, "\n  " + label + "\n       7\n"},
      {"SIZEPR", [&] { ORVK_SIZEPR(&unit, &count, L, len); },
       "\n  SIZE OF VECTOR     " + label + "IS          1234\n"},
      {"VLDUMP", [&] { orvika::VLDUMP(9, 2, 0, lv, label); }, "\n  " + label + "\n       T  F\n"},
      {"MRDUMP", [&] { orvika::MRDUMP(9, 1, 1, 0, 2, 0, v, label); },
       "\n  " + label + "\n     1.00000D+00 -2.00000D+00\n"},
      {"MCPRNT", [&] { orvika::MCPRNT(9, 1, 1, 0, 1, 0, v, label); },
       "0 " + label + "\n     1.00000D+00, -2.00000D+00\n"},
      {"LENCHK",
       [&] {
         IWORD ierr = 0;
         orvika::LENCHK(9, 1, 2, label, ierr);
       },
       "\n  Warning: Length of     " + label +
           "is Exceeded\n  Available:           1 Requested:           2\n"},
  };
  // Each case gets a new capture of unit 9, so one routine's output never leaks into the next
  // comparison.
  for (const Case& c : cases) {
    UnitCapture cap(9);
    c.call();
    EXPECT_EQ(cap.text(), c.want) << c.what;
  }
}

// The same label on a unit connected to a file: the file receives the
// record whole as well.
TEST(Dumps, LongLabelInFullOnAFile) {
  namespace fs = std::filesystem;
  // The process id in the file name keeps concurrent test runs from sharing a file.
  const fs::path path = fs::temp_directory_path() /
                        ("orvika_dumps_long_" + std::to_string(::getpid()) + ".txt");
  const std::string label = long_label(2500);
  ASSERT_EQ(orvk_unit_connect_file(31, path.string().c_str(), 0), ORVK_UNIT_OK);
  IWORD unit = 31, count = 7;
  ORVK_SIZEPR(&unit, &count, label.data(), static_cast<int64_t>(label.size()));
  // The file is read only after the unit is disconnected. It is removed with the error_code
  // overload, so a failed removal does not throw.
  orvk_unit_disconnect(31);
  std::ifstream in(path, std::ios::binary);
  std::ostringstream os;
  os << in.rdbuf();
  in.close();
  std::error_code ec;
  fs::remove(path, ec);
  // After IS the count is right-aligned in 14 columns, as 1234 is in SizeReportAndStorageCount.
  EXPECT_EQ(os.str(), "\n  SIZE OF VECTOR     " + label + "IS             7\n");
}

TEST(Dumps, EmptyAndScalarDumps) {
  UnitCapture cap(9);
  IWORD unit = 9, zero = 0, i = -42;
  double x = 2.5;
  // A zero-length integer dump reads no data, so a null pointer is passed. It still prints the
  // blank line, the label and an empty value line.
  ORVK_VIDUMP(&unit, &zero, &zero, nullptr, "IW-PVTSE1 ", 10);
  ORVK_SIDUMP(&unit, &i, "K", 1);
  ORVK_SRDUMP(&unit, &x, "X", 1);
  EXPECT_EQ(cap.text(),
            "\n  IW-PVTSE1 \n\n"
            "\n  K\n     -42\n"
            "\n  X\n     2.50000D+00\n");
}

TEST(Dumps, IntegerVectorTwelveToALine) {
  UnitCapture cap(9);
  std::vector<IWORD> iv(13);
  for (int k = 0; k < 13; ++k) iv[k] = k * 1000;
  iv[12] = 123456;  // too wide for I5
  IWORD unit = 9, n = 13, ioff = 0;
  ORVK_VIDUMP(&unit, &n, &ioff, iv.data(), "L", 1);
  // The lines are: a blank line, the label, twelve values, and the thirteenth value. Each value
  // takes five columns after three leading blanks, so 10000 and 11000 fill their fields with no
  // gap, and 123456 overflows to asterisks.
  ASSERT_EQ(cap.lines().size(), 4u);
  EXPECT_EQ(cap.lines()[2],
            "       0 1000 2000 3000 4000 5000 6000 7000 8000 90001000011000");
  EXPECT_EQ(cap.lines()[3], "   *****");
}

TEST(Dumps, SectionsRowByRowAndColumnByColumn) {
  // A is 3 x 4 with LDA 3; the section is rows 2..3, columns 2..4.
  std::vector<double> a(12);
  for (int j = 1; j <= 4; ++j)
    for (int i = 1; i <= 3; ++i) a[(i - 1) + (j - 1) * 3] = 10 * i + j;
  UnitCapture cap(9);
  // A 2 x 3 section starts at row offset 1 and column offset 1, with LDA 3. It prints row by row
  // (22, 23, 24, 32, 33, 34), five values to a line.
  orvika::MRDUMP(9, 3, 2, 1, 3, 1, a.data(), "M");
  EXPECT_EQ(cap.text(),
            "\n  M\n"
            "     2.20000D+01  2.30000D+01  2.40000D+01  3.20000D+01  3.30000D+01\n"
            "     3.40000D+01\n");
  cap.clear();
  std::vector<double> b = {1.9, -2.7, NAN, 123456.0};
  // The values are read row by row, A11, A12, A21, A22, one per line. 1.9 and -2.7 are cut toward
  // zero to 1 and -2, while NaN and 123456 print as asterisks.
  orvika::MIDUMP(9, 2, 2, 0, 2, 0, b.data(), "I");
  EXPECT_EQ(cap.text(), "\n  I\n       1\n   *****\n      -2\n   *****\n");
  cap.clear();
  // complex 2 x 2, LDA 2: (1,0) (2,0) / (3,0) (4,0) by rows; MCPRNT by columns
  std::vector<double> z = {1, -1, 3, 0, 2, 0.5, 4, 0};
  // In column order the pairs are A11=(1,-1), A21=(3,0), A12=(2,0.5), A22=(4,0). MCPRNT writes
  // each column on one line, prefixed by "0 " instead of an empty line.
  orvika::MCPRNT(9, 2, 2, 0, 2, 0, z.data(), "Z");
  EXPECT_EQ(cap.text(),
            "0 Z\n"
            "     1.00000D+00, -1.00000D+00     3.00000D+00,  0.00000D+00\n"
            "     2.00000D+00,  5.00000D-01     4.00000D+00,  0.00000D+00\n");
  cap.clear();
  orvika::MCDUMP(9, 2, 2, 0, 2, 0, z.data(), "Z");
  // MCDUMP runs along rows instead, so its first value line holds A11 and A12.
  EXPECT_EQ(cap.lines()[2], "     1.00000D+00, -1.00000D+00     2.00000D+00,  5.00000D-01");
  cap.clear();
  std::vector<LWORD> lv = {-1, 0, 2, 3};
  orvika::VLDUMP(9, 4, 0, lv.data(), "B");
  // -1 and 3 print T while 0 and 2 print F, so a nonzero value alone does not give T.
  EXPECT_EQ(cap.lines()[2], "       T  F  F  T");
}

TEST(Checks, LenchkAtAndBeyondTheLimit) {
  UnitCapture cap(9);
  IWORD ierr = 0;
  // When the request equals the space available, nothing is printed and IERR keeps its 0.
  orvika::LENCHK(9, 100, 100, "JA-BPLDLT ", ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_TRUE(cap.lines().empty());
  orvika::LENCHK(9, 100, 101, "JA-BPLDLT ", ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(cap.text(),
            "\n"
            "  Warning: Length of     JA-BPLDLT is Exceeded\n"
            "  Available:         100 Requested:         101\n");
  orvika::LENCHK(9, 5, 1, "X", ierr);  // never clears
  EXPECT_EQ(ierr, 1);
}

TEST(Checks, SizeReportAndStorageCount) {
  orvk_host_reset();
  UnitCapture cap(6);
  IWORD unit = 6, n = 1234;
  ORVK_SIZEPR(&unit, &n, "RWORK     ", 10);
  EXPECT_EQ(cap.text(), "\n  SIZE OF VECTOR     RWORK     IS          1234\n");
  cap.clear();
  IWORD avail = 5;
  // STGCHK subtracts the request from the available count, and only a negative result prints the
  // warning.
  orvika::STGCHK(5, avail);
  EXPECT_EQ(avail, 0);
  EXPECT_TRUE(cap.lines().empty());
  orvika::STGCHK(1, avail);
  EXPECT_EQ(avail, -1);
  EXPECT_EQ(cap.text(), "\n\n    *** WARNING: INSUFFICIENT STORAGE ***\n");
  IWORD ptr = 10;
  orvika::PTRADV(5, ptr);
  EXPECT_EQ(ptr, 15);
}

class Naprnt : public orvika_test::FreshHost {
 protected:
  // Each name word holds four characters packed by a4word. The title ends with a word built from
  // an empty string, and it prints as blanks.
  static constexpr IWORD name[2] = {orvika::a4word("BRYS"), orvika::a4word("TM")};
  static constexpr IWORD title[3] = {orvika::a4word("JACO"), orvika::a4word("BIAN"),
                                     orvika::a4word("")};
};

TEST_F(Naprnt, OneBlockOfTen) {
  UnitCapture cap(6);
  IWORD n = 10, m = 3;
  std::vector<double> a(30);
  for (int k = 0; k < 30; ++k) a[k] = k + 1;
  a[0] = 12.3456;
  a[1] = -0.00123456;
  ORVK_NAPRNT(a.data(), &m, &m, &n, name, title);
  const auto& l = cap.lines();
  // The count announced is q*(M+2)+1 = 1*(3+2)+1 = 6 for one block of ten columns. Each block is
  // an empty line, a column header and M rows.
  ASSERT_EQ(l.size(), 7u);  // empty line + 6 announced
  EXPECT_EQ(l[0], "");
  EXPECT_EQ(l[1], "      BRYSTM       JACOBIAN              6 LINES");
  EXPECT_EQ(l[2], "");
  EXPECT_EQ(l[3],
            "              1           2           3           4           5           6"
            "           7           8           9          10");
  // Printed row 1 shows a[0] then a[1], and row 3 starts with a[6] = 7. So a printed row runs
  // through adjacent words, and rows are LDA = 3 words apart. Small magnitudes switch to the E
  // form.
  EXPECT_EQ(l[4].substr(0, 9 + 24), "        1  12.346    -0.12346E-02");
  EXPECT_EQ(l[6].substr(0, 9 + 12), "        3  7.0000    ");
}

TEST_F(Naprnt, SecondBlockAndEmptyMatrix) {
  UnitCapture cap(6);
  IWORD n = 11, m = 11;
  std::vector<double> a(121, 1.0);
  ORVK_NAPRNT(a.data(), &n, &m, &n, name, title);
  EXPECT_EQ(cap.lines()[1], "      BRYSTM       JACOBIAN             27 LINES");
  EXPECT_EQ(cap.lines().size(), 28u);
  EXPECT_EQ(cap.lines()[16], "             11");
  EXPECT_EQ(cap.lines()[17], "        1  1.0000    ");
  cap.clear();
  n = 0;
  ORVK_NAPRNT(a.data(), &n, &n, &n, name, title);
  EXPECT_EQ(cap.text(), "\n      BRYSTM       JACOBIAN              1 LINES\n");
  // The unit is the host's report unit, low 32 bits.
  cap.clear();
  // The upper half holds 5, so output that still reaches the capture on unit 6 shows that only the
  // low half picks the unit.
  VLK_GLOBAL[VLK_W_REPUNIT - 1] = (IWORD{5} << 32) | 6;
  ORVK_NAPRNT(a.data(), &n, &n, &n, name, title);
  EXPECT_EQ(cap.lines().size(), 2u);
}

// The announced count q*(M+2) + 1 for orders whose count does not fit in a
// word: only the title line, its count field filled with asterisks when the
// count is too wide (N = 0 always announces 1).
TEST_F(Naprnt, CountOfHugeOrders) {
  struct Case {
    const char* what;
    IWORD m, n;
    const char* count;
  };
  const IWORD big = std::numeric_limits<IWORD>::max();
  // The count field is six wide. With N = 0 the count is 1 whatever M is. The negative-N cases
  // give counts too wide for the field.
  const Case cases[] = {{"N = 0, M + 2 beyond the range", big, 0, "     1"},
                        {"negative N, M + 2 beyond the range", big, -25, "******"},
                        {"most negative N", IWORD{1} << 62, std::numeric_limits<IWORD>::min(),
                         "******"}};
  const double a[1] = {0.0};
  const IWORD lda = 1;
  for (const Case& c : cases) {
    UnitCapture cap(6);
    // Only the title line is printed, so a one-word array with LDA 1 is enough.
    ORVK_NAPRNT(a, &lda, &c.m, &c.n, name, title);
    EXPECT_EQ(cap.text(),
              std::string("\n      BRYSTM       JACOBIAN         ") + c.count + " LINES\n")
        << c.what;
  }
}

}  // namespace
