// Start-of-run option check of the continuation solver and its parameter
// file "fcont_solve.par" (lines of a keyword and a value).
#include <cstring>
#include <string_view>

#include "fcont/constants.hpp"
#include "fcont/fcont.hpp"
#include "frame/format.hpp"
#include "frame/units.hpp"
#include "frame/views.hpp"

namespace orvika {
namespace {

using namespace fcont;

bool is_sep(char c) { return c == ' ' || c == '\t' || c == '\0'; }

constexpr int kFileLine = 80;    // characters of a file line that count
constexpr int kMaxLines = 10000;  // lines read at most
constexpr int kKeyLen = 32;      // key field

// Prints "PREFIX" + TEXT as one message (spacing code 11).
void message(IWORD unit, const void* msgrtn, std::string_view prefix, std::string_view text,
             std::string_view suffix = {}) {
  Rec r;
  r.A(prefix).A(text).A(suffix);
  char line[kLineLen];
  r.to_text(line, sizeof line);
  fcont_prtline(unit, msgrtn, 11, line, kLineLen);
}

}  // namespace

// Upper-cases ASCII letters in place and turns tabs and NULs into blanks, then reports the 1-based
// first and last non-blank positions; both stay 0 for an all-blank text or a LEN of 0 or less.
// Example: "  ab\t" becomes "  AB " with FIRST 3 and LAST 4.
void fcont_upcase(char* text, IWORD& first, IWORD& last, int64_t len) {
  const Vec1<char> TEXT(text, len);
  first = 0;
  last = 0;
  for (int64_t k = 1; k <= len; ++k) {
    char& c = TEXT(k);
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == '\t' || c == '\0') c = ' ';
    if (c != ' ') {
      if (first == 0) first = k;
      last = k;
    }
  }
}

// Skips separators from POS (taken as 1 when below 1) and returns the next word in FIRST..LAST.
// POS then points at the separator after the word, or is 0 when the word runs to the end or no
// word is left. Example: "AB CD" from POS 1 gives 1..2 and POS 3; from 3 it gives 4..5 and POS 0.
void fcont_nextword(const char* text, IWORD& pos, IWORD& first, IWORD& last, int64_t len) {
  const Vec1<const char> TEXT(text, len);
  IWORD k = pos < 1 ? 1 : pos;
  first = 0;
  last = 0;
  while (k <= len && is_sep(TEXT(k))) ++k;
  if (k > len) {
    pos = 0;
    return;
  }
  first = k;
  while (k <= len && !is_sep(TEXT(k))) ++k;
  last = k - 1;
  pos = k <= len ? k : 0;
}

// Trailing blanks and NULs are cut from NAME; an empty name or a file that does not exist returns
// without a message.
void fcont_loadparam(const char* name, IWORD* iparam, double* rparam, IWORD unit,
                     const void* msgrtn, int64_t namelen) {
  const Vec1<const char> NAME(name, namelen);
  int64_t nl = namelen;
  while (nl > 0 && (NAME(nl) == ' ' || NAME(nl) == '\0')) --nl;
  if (nl <= 0) return;
  const std::string_view fname(name, static_cast<std::size_t>(nl));
  if (!file_exists(fname)) return;
  // The message unit is in use for this call's messages even when nobody
  // connected it: reading the file on it would send them into the file.
  IWORD lu = 0;
  // Picks the lowest unit from 3 to 99 that is not open and is not the message unit.
  for (IWORD u = 3; u <= 99 && lu == 0; ++u)
    if (u != unit && !unit_opened(u)) lu = u;
  if (lu == 0) {
    message(unit, msgrtn, "fcont_loadparam!!! No unit for opening ", fname);
    return;
  }
  if (unit_open(lu, fname, "OLD") != 0) {
    message(unit, msgrtn, "fcont_loadparam!!! Error opening ", fname);
    return;
  }
  char line[kFileLine];
  const Vec1<const char> LINE(line, kFileLine);
  const Vec1<IWORD> IPARAM(iparam);
  const Vec1<double> RPARAM(rparam);
  // Reads at most kMaxLines records; a negative count from read_rec ends the loop.
  for (int nline = 0; nline < kMaxLines; ++nline) {
    const long got = read_rec(lu, line, sizeof line);
    if (got < 0) break;
    // A short record is padded with blanks, so the fixed-width scan never sees characters left
    // over from the previous line.
    if (got < kFileLine) std::memset(line + got, ' ', static_cast<std::size_t>(kFileLine - got));
    // Only the first '=' becomes a blank, so "KEY=VALUE" and "KEY = VALUE" both split into a key
    // and a value.
    if (char* eq = static_cast<char*>(std::memchr(line, '=', kFileLine))) *eq = ' ';
    IWORD pos = 1, first = 0, last = 0;
    fcont_nextword(line, pos, first, last, kFileLine);
    // Blank lines, and lines whose first word starts with ';' or '#', are skipped.
    if (first == 0 || LINE(first) == ';' || LINE(first) == '#') continue;
    char key[kKeyLen];
    std::memset(key, ' ', sizeof key);
    const IWORD keylen = last - first + 1;
    // The key goes into a blank-padded 32-character field; longer keys are cut to 32 characters.
    std::memcpy(key, LINE.at(first), static_cast<std::size_t>(keylen < kKeyLen ? keylen : kKeyLen));
    double value = 0.0;
    bool ok = false;
    // A POS of 0 means the key ran to the end of the line, so no value was given and the line is
    // reported as bad input.
    if (pos != 0) {
      IWORD vf = 0, vl = 0;
      fcont_nextword(line, pos, vf, vl, kFileLine);
      // A lone comma or a repeated null (R*) is a null value: no number
      // was given.
      if (vf != 0 && LINE(vf) != ',' && LINE(vl) != '*')
        ok = list_read_reals(std::string_view(LINE.at(vf), static_cast<std::size_t>(vl - vf + 1)),
                             &value, 1) == 1;
    }
    const std::string_view bad = "fcont_loadparam!!! Bad input: ";
    if (!ok) {
      message(unit, msgrtn, bad, std::string_view(line, kFileLine));
      continue;
    }
    IWORD p = 0, l = 0;
    // The integer options are searched first, so a key found there is never looked up among the
    // real options.
    if (fcont_lookup(FCONT_KIND_IPARAM, key, kKeyChars, p, l) != 0) {
      // An integer option keeps its value when the number has no integer
      // part (NaN, infinite, beyond the 64-bit range).
      IWORD v = 0;
      if (fcont_truncate(value, v))
        IPARAM(p) = v;
      else
        message(unit, msgrtn, bad, std::string_view(line, kFileLine));
    } else if (fcont_lookup(FCONT_KIND_RPARAM, key, kKeyChars, p, l) != 0) {
      RPARAM(p) = value;
    } else {
      const std::size_t shown = static_cast<std::size_t>(keylen < kKeyLen ? keylen : kKeyLen);
      message(unit, msgrtn, "fcont_loadparam!!! Unknown parameter ", std::string_view(key, shown),
              " ignored");
    }
  }
  unit_close(lu);
}

// Repairs the print units and levels first, so the loader's messages go to a settled unit. It then
// checks the markers and loads the parameter file, and repairs counts, flags and reals last, so
// values from the file are repaired too. A marker error sets IERR but does not stop the checks.
void fcont_chkparam(IWORD istore, IWORD jmode, IWORD* iparam, double* rparam, IWORD& ierr,
                    const void* msgrtn) {
  const Vec1<IWORD> I(iparam);
  const Vec1<double> R(rparam);
  ierr = 0;
  const IWORD imiss = I(ip::IMISS);
  const double rmiss = R(rp::RMISS);
  const bool have_msg = fcont_present(msgrtn) != 0;

  using namespace fcont::ioption_k;
  // A unit outside 0..kLastUnit gets the default unit when it is at or above IMISS, and 0 when
  // there is no message routine; otherwise it is kept for the routine.
  if (I(ip::KPLUNT) < 0 || I(ip::KPLUNT) > kLastUnit) {
    if (I(ip::KPLUNT) >= imiss)
      I(ip::KPLUNT) = kMessageUnit;
    else if (!have_msg)
      I(ip::KPLUNT) = 0;
  }
  if (I(ip::KPTUNT) < 0 || I(ip::KPTUNT) > kLastUnit) {
    if (I(ip::KPTUNT) >= imiss || !have_msg) I(ip::KPTUNT) = 0;
  }
  if (I(ip::KPLLEV) < 0 || I(ip::KPLLEV) >= imiss) I(ip::KPLLEV) = kMessageLevel;
  if (I(ip::KPTLEV) < 0 || I(ip::KPTLEV) >= imiss) I(ip::KPTLEV) = kTraceLevel;
  if (I(ip::KPLLEV) == 0) I(ip::KPLUNT) = 0;
  if (I(ip::KPTLEV) == 0) I(ip::KPTUNT) = 0;
  // A trace unit equal to the message unit is dropped, so a line printed to both is written only
  // once.
  if (I(ip::KPTUNT) == I(ip::KPLUNT)) I(ip::KPTUNT) = 0;
  // Markers at or below 0 (an array filled with zeros) would make every
  // option count as not given: refused, so that set options are not lost.
  if (imiss <= 0 || !(rmiss > 0.0)) {
    message(I(ip::KPLUNT), msgrtn, "fcont_chkparam!!! IMISS and RMISS must be above 0",
            " (the markers of options not given)");
    ierr = 1;
  }

  static constexpr char kFile[] = "fcont_solve.par";
  fcont_loadparam(kFile, iparam, rparam, I(ip::KPLUNT), msgrtn, sizeof kFile - 1);

  // A count at or below 0, or at or above IMISS, takes its default; for example MAXITER 0 becomes
  // kMaxiter.
  auto count_opt = [&](int w, IWORD def) {
    if (I(w) <= 0 || I(w) >= imiss) I(w) = def;
  };
  count_opt(ip::MAXITER, kMaxiter);
  count_opt(ip::MAXPOINT, kMaxpoint);
  count_opt(ip::MAXCORR, kMaxcorr);
  count_opt(ip::MAXSLOW, kMaxslow);
  count_opt(ip::MAXINIT, kMaxinit);
  if (I(ip::LUBNDS) != 0) I(ip::LUBNDS) = 1;
  if (I(ip::REVERSE) != 0) I(ip::REVERSE) = 1;
  // Unlike the flags around it, NEWTON stays 1 only when it is exactly 1; any other value becomes
  // 0.
  if (I(ip::NEWTON) != 1) I(ip::NEWTON) = 0;
  if (I(ip::FINMSG) != 0) I(ip::FINMSG) = 1;

  if ((istore != mode_k::kSparse && istore != mode_k::kDense) || jmode < mode_k::kJacCaller ||
      jmode > mode_k::kJacCheckedColumns)
    ierr = 1;

  // Real repairs: lo/hi exclusive unless noted; a NaN passes every test.
  auto below_miss = [&](int w, double def) {  // (0, RMISS)
    if (R(w) <= 0.0 || R(w) >= rmiss) R(w) = def;
  };
  auto in_open = [&](int w, double lo, double hi, double def) {
    if (R(w) <= lo || R(w) >= hi) R(w) = def;
  };
  using namespace fcont::option_k;
  // PLIMIT is only checked against RMISS, so any value below it, even a negative one, is kept.
  if (R(rp::PLIMIT) >= rmiss) R(rp::PLIMIT) = kPlimit;
  in_open(rp::FRATIO, 0.0, 2.0, 0.25);
  below_miss(rp::INISTP, kInistp);
  in_open(rp::MINSTP, 0.0, 1.0, kMinstp);
  below_miss(rp::MAXSTP, 10.0);
  in_open(rp::STPGRO, kStpgroLeast, 10.0, 3.0);
  in_open(rp::RIDEAL, 0.0, 10.0, kRideal);
  in_open(rp::LIDEAL, 0.0, 10.0, 0.5);
  // Here 1.0 itself is accepted, so the range is [1, 10).
  if (R(rp::SPOWER) < 1.0 || R(rp::SPOWER) >= 10.0) R(rp::SPOWER) = 2.0;
  below_miss(rp::FTOL, kFtol);
  below_miss(rp::XTOL, kXtol);
  // BNDAPP may be exactly 1; the range is (0, 1].
  if (R(rp::BNDAPP) <= 0.0 || R(rp::BNDAPP) > 1.0) R(rp::BNDAPP) = kBndapp;
  in_open(rp::PERTF, 0.0, kPertfMost, kPertf);
  in_open(rp::XPMIN, 0.0, 1.0, kXpmin);
  in_open(rp::DIFREL, 0.0, 1.0, kDifrel);
  below_miss(rp::DIFABS, kDifabs);
  in_open(rp::EPSMCH, kEpsmchLeast, kEpsmchMost, kEpsmch);
  in_open(rp::SINGT, 0.0, 1.0, kSingt);
}

}  // namespace orvika
