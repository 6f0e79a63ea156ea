// FCONT_GETINFO, FCONT_SETPARAM: the names of the continuation solver's
// option and state records, their word positions and lengths.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "fcont/fcont.hpp"
#include "frame/views.hpp"

namespace orvika {
namespace {

// Describes one record kind: its names in order, an optional 1-based word position for each name,
// the number of names, and the total number of words in the record.
struct Table {
  const char* const* names;
  const IWORD* pos;  // null: name k at word k
  IWORD nnames;
  // This can exceed NNAMES when a name spans several words, as in the IINFO record.
  IWORD nwords;

  // Name number K (1..NNAMES).
  const char* name(IWORD k) const { return Vec1<const char* const>(names, nnames)(k); }
};

constexpr const char* kIparamNames[] = {"IMISS",   "KPLUNT",  "KPLLEV",  "KPTUNT", "KPTLEV",
                                        "MAXITER", "MAXPOINT", "MAXCORR", "MAXINIT", "MAXSLOW",
                                        "LUBNDS",  "REVERSE", "NEWTON",  "FINMSG"};
constexpr const char* kRparamNames[] = {"RMISS",  "PLIMIT", "FRATIO", "INISTP", "MINSTP",
                                        "MAXSTP", "STPGRO", "RIDEAL", "LIDEAL", "SPOWER",
                                        "FTOL",   "XTOL",   "BNDAPP", "PERTF",  "XPMIN",
                                        "DIFREL", "DIFABS", "EPSMCH", "SINGT",  "PIVTOL"};
constexpr const char* kIinfoNames[] = {
    "NTITER", "NPOINT", "IPOINT", "IGOTO",  "NJITER", "NGRP",   "ITER",   "NJAC",   "NFUN",
    "NBOUND", "NSLOW",  "LIMCUT", "LXNAME", "LFNAME", "JCALC",  "PFIXED", "IFAIL",  "JFROM",
    "NEWJAC", "ISOLVS", "IREORD", "NZ2",    "IF0",    "IXINIT", "IXSAVE", "IXBASE", "IYB",
    "ITB",    "IYP",    "ITP",    "ITPRED", "IW1",    "IW2",    "IAJ",    "IW8S",   "NWLIN",
    "JICP",   "JMAPZ",  "JIGRP",  "JLOCD",  "JNEXT"};
// These are 1-based word positions, one for each name in kIinfoNames. LXNAME starts at 13 and
// LFNAME at 17, so each spans 4 words; JCALC then starts at 21.
constexpr IWORD kIinfoPos[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 17,
                               21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34,
                               35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47};
constexpr const char* kRinfoNames[] = {"HTAN",   "HTAN0",  "ARCLEN", "RLAM",   "RLAMSV", "DELS",
                                       "PFINAL", "PSCALE", "SQRTN",  "FNORM0", "FNORM",  "FNORM1",
                                       "DXNEWT", "RHOLEN", "DYLEN",  "LCALC",  "RCALC",  "HFAIL",
                                       "RLAM0",  "RLAMFA", "ALPHA"};

// These tie each name list to the record size declared in the header, so a name added on one side
// only fails to compile.
static_assert(sizeof kIparamNames / sizeof kIparamNames[0] == fcont::kIparamWords);
static_assert(sizeof kRparamNames / sizeof kRparamNames[0] == fcont::kRparamWords);
static_assert(sizeof kIinfoNames / sizeof kIinfoNames[0] == fcont::kIinfoNames);
static_assert(sizeof kIinfoPos / sizeof kIinfoPos[0] == fcont::kIinfoNames);
static_assert(sizeof kRinfoNames / sizeof kRinfoNames[0] == fcont::kRinfoWords);

const Table* table(IWORD kind) {
  static const Table t[4] = {
      {kIparamNames, nullptr, fcont::kIparamWords, fcont::kIparamWords},
      {kRparamNames, nullptr, fcont::kRparamWords, fcont::kRparamWords},
      {kIinfoNames, kIinfoPos, fcont::kIinfoNames, fcont::kIinfoWords},
      {kRinfoNames, nullptr, fcont::kRinfoWords, fcont::kRinfoWords},
  };
  // For an unknown kind this returns null, and every caller tests for that before use.
  if (kind < FCONT_KIND_IPARAM || kind > FCONT_KIND_RINFO) return nullptr;
  return &Vec1<const Table>(t, 4)(kind);
}

IWORD position(const Table& t, IWORD k) {
  return t.pos ? Vec1<const IWORD>(t.pos, t.nnames)(k) : k;
}
IWORD length(const Table& t, IWORD k) {
  // The length runs from this name's position up to the next name's position. The last name runs
  // to the end of the record (NWORDS + 1). Example: LXNAME at 13 with LFNAME at 17 gives a length
  // of 4.
  const IWORD next = k < t.nnames ? position(t, k + 1) : t.nwords + 1;
  return next - position(t, k);
}

}  // namespace

bool fcont_truncate(double v, IWORD& value) {
  // The 64-bit range is [-2^63, 2^63); NaN and infinities fail the tests.
  const double lim = 9223372036854775808.0;  // 2^63
  // The test is written negated so that NaN, which fails every comparison, is rejected too.
  // Exactly 2^63 is out of range.
  if (!(v >= -lim && v < lim)) return false;
  // The conversion truncates toward zero, so 3.9 gives 3 and -2.5 gives -2.
  value = static_cast<IWORD>(v);
  return true;
}

// Returns the name number (1..NNAMES), or 0 if there is no match. POS and LEN are zeroed first so
// that a failed lookup leaves them at 0.
IWORD fcont_lookup(IWORD kind, const char* name, int64_t namelen, IWORD& pos, IWORD& len) {
  pos = 0;
  len = 0;
  const Table* t = table(kind);
  if (t == nullptr) return 0;
  char key[fcont::kKeyChars];
  // The key is blank-padded to a fixed width, so a NAME with trailing blanks (Fortran style)
  // compares equal to the bare name.
  std::memset(key, ' ', sizeof key);
  if (name != nullptr && namelen > 0)
    std::memcpy(key, name,
                static_cast<std::size_t>(namelen < fcont::kKeyChars ? namelen : fcont::kKeyChars));
  // A name longer than any key matches only when the rest is blank.
  for (int64_t c = fcont::kKeyChars; name != nullptr && c < namelen; ++c)
    if (name[c] != ' ' && name[c] != '\t' && name[c] != '\0') return 0;
  IWORD first = 0, last = 0;
  fcont_upcase(key, first, last, sizeof key);
  for (IWORD k = 1; k <= t->nnames; ++k) {
    const char* nm = t->name(k);
    const std::size_t nl = std::strlen(nm);
    // A name only matches if the rest of the key after it is blank. So the key "FNORM0" skips
    // "FNORM" and goes on to match "FNORM0".
    if (std::memcmp(key, nm, nl) != 0) continue;
    bool rest_blank = true;
    for (std::size_t c = nl; c < sizeof key; ++c)
      if (key[c] != ' ') rest_blank = false;
    if (!rest_blank) continue;
    pos = position(*t, k);
    len = length(*t, k);
    return k;
  }
  return 0;
}

// FCONT_GETINFO: record directory; arguments in orvika/fcont.h.
extern "C" ORVK_API void FCONT_GETINFO(const IWORD* MODE, const IWORD* KIND, char* NAME,
                                       IWORD* INDEX, IWORD* POS, IWORD* LEN, int64_t NAME_LEN) {
  // T is null for an unknown KIND. The NAMES and WORDS modes then report 0, and the other modes
  // report no match.
  const Table* t = table(*KIND);
  switch (*MODE) {
    case FCONT_INFO_NAMES:
      *LEN = t ? t->nnames : 0;
      return;
    case FCONT_INFO_WORDS:
      *LEN = t ? t->nwords : 0;
      return;
    case FCONT_INFO_LOOKUP: {
      IWORD p = 0, l = 0;
      const IWORD k = fcont_lookup(*KIND, NAME, NAME_LEN, p, l);
      *INDEX = k;
      *POS = p;
      *LEN = l;
      return;
    }
    case FCONT_INFO_NAME: {
      // NAME is blanked before the copy, so a short name comes back blank-padded. An INDEX outside
      // 1..NNAMES leaves NAME all blank and POS and LEN at 0.
      if (NAME != nullptr && NAME_LEN > 0) std::memset(NAME, ' ', static_cast<std::size_t>(NAME_LEN));
      *POS = 0;
      *LEN = 0;
      const IWORD k = *INDEX;
      if (t == nullptr || k < 1 || k > t->nnames) return;
      const char* nm = t->name(k);
      const int64_t nl = static_cast<int64_t>(std::strlen(nm));
      // A name longer than NAME_LEN is cut to NAME_LEN characters.
      if (NAME != nullptr && NAME_LEN > 0)
        std::memcpy(NAME, nm, static_cast<std::size_t>(nl < NAME_LEN ? nl : NAME_LEN));
      *POS = position(*t, k);
      *LEN = length(*t, k);
      return;
    }
    default:
      return;
  }
}

// FCONT_SETPARAM: one option by name; arguments in orvika/fcont.h.
extern "C" ORVK_API void FCONT_SETPARAM(const char* NAME, const IWORD* KIND, const IWORD* IVAL,
                                        const double* RVAL, IWORD* IPARAM, double* RPARAM,
                                        IWORD* POS, int64_t NAME_LEN) {
  // P from fcont_lookup is a 1-based word position within the record, so these views are indexed
  // with it directly.
  const Vec1<IWORD> iparam(IPARAM, fcont::kIparamWords);
  const Vec1<double> rparam(RPARAM, fcont::kRparamWords);
  *POS = 0;
  IWORD p = 0, l = 0;
  switch (*KIND) {
    case FCONT_KIND_IPARAM:
      if (fcont_lookup(FCONT_KIND_IPARAM, NAME, NAME_LEN, p, l) != 0) {
        iparam(p) = *IVAL;
        *POS = p;
      }
      return;
    case FCONT_KIND_RPARAM:
      if (fcont_lookup(FCONT_KIND_RPARAM, NAME, NAME_LEN, p, l) != 0) {
        rparam(p) = *RVAL;
        *POS = p;
      }
      return;
    // Integer names are searched first, and the value always comes from RVAL. The sign of POS
    // shows which record was set: positive for IPARAM, negative for RPARAM, and 0 if nothing was
    // set. Example: "MAXITER" with RVAL 50.7 stores 50 and sets POS to 6. With RVAL 1e30 the value
    // fails fcont_truncate, POS stays 0, and the real names are not searched.
    case FCONT_KIND_ANY:
      if (fcont_lookup(FCONT_KIND_IPARAM, NAME, NAME_LEN, p, l) != 0) {
        // An integer option takes only a value that has an integer part.
        IWORD v = 0;
        if (fcont_truncate(*RVAL, v)) {
          iparam(p) = v;
          *POS = p;
        }
      } else if (fcont_lookup(FCONT_KIND_RPARAM, NAME, NAME_LEN, p, l) != 0) {
        rparam(p) = *RVAL;
        *POS = -p;
      }
      return;
    default:
      return;
  }
}

}  // namespace orvika
