// FCONT_GETINFO and FCONT_SETPARAM: names, positions and lengths of the
// continuation records.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "orvika/fcont.h"

namespace {

// A name that is not found yields 0 in all three fields.
struct Found {
  IWORD index, pos, len;
};

Found lookup(IWORD kind, const std::string& name) {
  // The -1 presets show whether each output was written. The buffer's size is passed as the
  // trailing character-length argument.
  IWORD mode = FCONT_INFO_LOOKUP, index = -1, pos = -1, len = -1;
  std::string buf = name;
  FCONT_GETINFO(&mode, &kind, buf.data(), &index, &pos, &len, static_cast<int64_t>(buf.size()));
  // The look-up may ignore case and trailing blanks, but it must not rewrite the caller's text.
  EXPECT_EQ(buf, name);  // the caller's name is not changed
  return {index, pos, len};
}

struct Named {
  std::string name;
  IWORD pos, len;
};

Named by_index(IWORD kind, IWORD index, int namelen = 8) {
  IWORD mode = FCONT_INFO_NAME, pos = -1, len = -1;
  // The '?' fill shows unwritten characters. A found name comes back upper-case, blank-padded or
  // cut to NAMELEN, as the MAXI and MAXITER checks show.
  std::string buf(namelen, '?');
  FCONT_GETINFO(&mode, &kind, buf.data(), &index, &pos, &len, namelen);
  return {buf, pos, len};
}

IWORD count(IWORD mode, IWORD kind) {
  IWORD len = -1, index = 0, pos = 0;
  char name[8];
  FCONT_GETINFO(&mode, &kind, name, &index, &pos, &len, 8);
  // In the count modes the answer comes back in LEN.
  return len;
}

TEST(FcontGetinfo, Counts) {
  // Kind 3 has 41 names over 47 words because LXNAME and LFNAME take 4 words each: 41 + 3 + 3 =
  // 47. This is why JNEXT has index 41 but position 47.
  const IWORD names[] = {14, 20, 41, 21}, words[] = {14, 20, 47, 21};
  for (IWORD k = 1; k <= 4; ++k) {
    EXPECT_EQ(count(FCONT_INFO_NAMES, k), names[k - 1]);
    EXPECT_EQ(count(FCONT_INFO_WORDS, k), words[k - 1]);
  }
  // Kinds outside 1..4 count as empty.
  EXPECT_EQ(count(FCONT_INFO_NAMES, 5), 0);
  EXPECT_EQ(count(FCONT_INFO_WORDS, 0), 0);
}

TEST(FcontGetinfo, NameToPosition) {
  struct Row {
    IWORD kind;
    std::string name;
    Found want;
  };
  // Matching ignores case and trailing blanks or a tab, but a leading blank, a prefix or an
  // extension fails. Names belong to their kind, so MAXITER is unknown in kind 2.
  const Row rows[] = {
      {3, "lxname", {13, 13, 4}}, {3, "LFNAME", {14, 17, 4}}, {3, "JCALC", {15, 21, 1}},
      {3, "JNEXT", {41, 47, 1}},  {3, "limcut", {12, 12, 1}}, {1, "MaxIter", {6, 6, 1}},
      {1, "FINMSG", {14, 14, 1}}, {2, "pivtol", {20, 20, 1}}, {4, "ALPHA", {21, 21, 1}},
      {4, "rlam", {4, 4, 1}},     {1, " MAXITER", {0, 0, 0}}, {1, "MAXITERS", {0, 0, 0}},
      {1, "MAXIT", {0, 0, 0}},    {2, "MAXITER", {0, 0, 0}},  {5, "MAXITER", {0, 0, 0}},
      {1, "maxiter\t", {6, 6, 1}},
      // Longer than any key: the part past 24 characters must be blank.
      {1, "MAXITER" + std::string(30, ' '), {6, 6, 1}},
      {1, "MAXITER" + std::string(17, ' ') + "X", {0, 0, 0}},
      {1, "MAXITER" + std::string(20, ' ') + "Z  ", {0, 0, 0}},
  };
  for (const Row& r : rows) {
    const Found f = lookup(r.kind, r.name);
    EXPECT_EQ(f.index, r.want.index) << r.name;
    EXPECT_EQ(f.pos, r.want.pos) << r.name;
    EXPECT_EQ(f.len, r.want.len) << r.name;
  }
}

TEST(FcontGetinfo, IndexToName) {
  struct Row {
    IWORD kind, index;
    const char* name;
    IWORD pos, len;
  };
  // An index past the count, index 0, or kind 6 returns a blank name with position and length 0.
  const Row rows[] = {
      {3, 35, "IW8S    ", 41, 1}, {3, 41, "JNEXT   ", 47, 1}, {3, 13, "LXNAME  ", 13, 4},
      {3, 14, "LFNAME  ", 17, 4}, {1, 7, "MAXPOINT", 7, 1},  {1, 15, "        ", 0, 0},
      {1, 0, "        ", 0, 0},   {6, 1, "        ", 0, 0},  {4, 21, "ALPHA   ", 21, 1},
  };
  for (const Row& r : rows) {
    const Named n = by_index(r.kind, r.index);
    EXPECT_EQ(n.name, r.name) << r.kind << "/" << r.index;
    EXPECT_EQ(n.pos, r.pos);
    EXPECT_EQ(n.len, r.len);
  }
  EXPECT_EQ(by_index(1, 6, 4).name, "MAXI");
  EXPECT_EQ(by_index(1, 6, 10).name, "MAXITER   ");
  // Every name maps back to its own index, position and length.
  for (IWORD kind = 1; kind <= 4; ++kind)
    for (IWORD k = 1; k <= count(FCONT_INFO_NAMES, kind); ++k) {
      const Named n = by_index(kind, k);
      const Found f = lookup(kind, n.name);
      EXPECT_EQ(f.index, k);
      EXPECT_EQ(f.pos, n.pos);
      EXPECT_EQ(f.len, n.len);
    }
}

TEST(FcontGetinfo, OtherModesChangeNothing) {
  // Mode 7 is none of the modes used above, and the outputs preset to 5, 6 and 7 must keep those
  // values.
  IWORD mode = 7, kind = 1, index = 5, pos = 6, len = 7;
  char name[8] = {'M', 'A', 'X', 'I', 'T', 'E', 'R', ' '};
  FCONT_GETINFO(&mode, &kind, name, &index, &pos, &len, 8);
  EXPECT_EQ(index, 5);
  EXPECT_EQ(pos, 6);
  EXPECT_EQ(len, 7);
}

IWORD setparam(const std::string& name, IWORD kind, IWORD ival, double rval, IWORD* ip,
               double* rp) {
  // The 99 preset shows that POS is always written, 0 on refusal.
  IWORD pos = 99;
  FCONT_SETPARAM(name.data(), &kind, &ival, &rval, ip, rp, &pos, static_cast<int64_t>(name.size()));
  return pos;
}

TEST(FcontSetparam, KindsAndNames) {
  IWORD ip[14] = {};
  double rp[20] = {};
  // KIND 0 follows the name: MAXITER is integer option 6 and 50.9 is truncated to 50, while the
  // real FTOL returns -11 and goes to RP(11). KIND 1 accepts only integer names and KIND 2 only
  // real names, so the mismatched pairs and KIND 3 return 0. The same position 12 can name
  // different options in IP and RP.
  EXPECT_EQ(setparam("maxiter", 0, 0, 50.9, ip, rp), 6);
  EXPECT_EQ(ip[5], 50);
  EXPECT_EQ(setparam("KPLLEV", 0, 0, -2.9, ip, rp), 3);
  EXPECT_EQ(ip[2], -2);
  EXPECT_EQ(setparam("FTOL", 0, 0, 1e-8, ip, rp), -11);
  EXPECT_EQ(rp[10], 1e-8);
  EXPECT_EQ(setparam("FTOL", 1, 5, 0.0, ip, rp), 0);
  EXPECT_EQ(setparam("NTITER", 3, 5, 0.0, ip, rp), 0);
  EXPECT_EQ(setparam("REVERSE", 1, 1, 0.0, ip, rp), 12);
  EXPECT_EQ(ip[11], 1);
  EXPECT_EQ(setparam("xtol", 2, 0, 3e-7, ip, rp), 12);
  EXPECT_EQ(rp[11], 3e-7);
  EXPECT_EQ(setparam("XTOL", 1, 0, 0.0, ip, rp), 0);
  EXPECT_EQ(setparam(" XTOL", 2, 0, 0.0, ip, rp), 0);
}

TEST(FcontSetparam, IntegerOptionRefusesValuesWithoutAnIntegerPart) {
  // KIND 0 truncates toward zero into an integer option; a value with no
  // 64-bit integer part is refused: POS 0 and the word keeps its value.
  struct Row {
    double rval;
    IWORD pos, stored;
  };
  // 2^63 is exactly representable, and -2^63 is the smallest IWORD.
  const double two63 = 9223372036854775808.0;
  const double inf = std::numeric_limits<double>::infinity();
  const Row rows[] = {
      {std::nan(""), 0, 77},
      {1e300, 0, 77},
      {-1e300, 0, 77},
      {inf, 0, 77},
      {-inf, 0, 77},
      {two63, 0, 77},                                     // first value past the range
      {-two63, 7, std::numeric_limits<IWORD>::min()},     // last value inside it
      {9223372036854774784.0, 7, 9223372036854774784},    // largest double below 2^63
      {-7.9, 7, -7},
  };
  for (const Row& r : rows) {
    IWORD ip[14] = {};
    double rp[20] = {};
    // MAXPOINT is integer option 7. The 77 preset shows a refused value leaving the word as it
    // was.
    ip[6] = 77;
    EXPECT_EQ(setparam("MAXPOINT", 0, 0, r.rval, ip, rp), r.pos) << r.rval;
    EXPECT_EQ(ip[6], r.stored) << r.rval;
  }
}

}  // namespace
