// FCONT_SOLVE: entry of the continuation solver; lays out the work arrays
// and hands every call to the driver.
#include <algorithm>

#include "fcont/constants.hpp"
#include "fcont/fcont.hpp"
#include "frame/format.hpp"
#include "frame/views.hpp"

namespace orvika {
namespace {

using namespace fcont;

constexpr int kFirst = ii::IF0;                    // word 29
constexpr int kWords = ii::JNEXT - ii::IF0 + 1;    // words 29-47

// Section starts (IINFO words 29-47) for the arguments of this call;
// PRESENT tells which sections are laid out.  OVERFLOW: a start or length
// does not fit in an IWORD (the starts are then not used).
struct Layout {
  IWORD w[kWords];
  bool present[kWords];
  bool overflow = false;
  IWORD& at(int word) { return w[word - kFirst]; }
  bool& has(int word) { return present[word - kFirst]; }
  // A + B, A - B and A * B, noting an overflow instead of wrapping.
  IWORD add(IWORD a, IWORD b) {
    IWORD r = 0;
    if (__builtin_add_overflow(a, b, &r)) overflow = true;
    return r;
  }
  IWORD sub(IWORD a, IWORD b) {
    IWORD r = 0;
    if (__builtin_sub_overflow(a, b, &r)) overflow = true;
    return r;
  }
  IWORD mul(IWORD a, IWORD b) {
    IWORD r = 0;
    if (__builtin_mul_overflow(a, b, &r)) overflow = true;
    return r;
  }
};

Layout layout(IWORD n, IWORD nz, IWORD istore, IWORD jmode, IWORD ihom, IWORD lw, IWORD imiss) {
  Layout L{};
  for (bool& p : L.present) p = true;
  const IWORD np1 = L.add(n, 1);
  L.at(ii::IF0) = 1;
  L.at(ii::IXINIT) = np1;
  L.at(ii::IXSAVE) = L.add(L.mul(2, n), 1);
  L.at(ii::IXBASE) = L.add(L.mul(3, n), 1);
  L.at(ii::IYB) = L.add(L.mul(4, n), 1);
  IWORD next = L.at(ii::IYB);
  for (int word : {ii::ITB, ii::IYP, ii::ITP, ii::ITPRED, ii::IW1, ii::IW2}) {
    next = L.add(next, np1);
    L.at(word) = next;
  }
  next = L.add(next, np1);
  if (ihom == mode_k::kHomNewton) {
    L.at(ii::IAJ) = next;
    L.at(ii::IW8S) = L.add(next, istore == mode_k::kSparse ? nz : L.mul(n, n));
  } else {
    L.at(ii::IAJ) = imiss;
    L.has(ii::IAJ) = false;
    L.at(ii::IW8S) = next;
  }
  L.at(ii::NWLIN) = L.add(L.sub(lw, L.at(ii::IW8S)), 1);
  IWORD inext = 1;
  if (istore == mode_k::kSparse && jmode != mode_k::kJacCaller) {
    L.at(ii::JICP) = 1;
    L.at(ii::JMAPZ) = L.add(n, 2);
    L.at(ii::JIGRP) = L.add(nz, L.add(n, 2));
    inext = L.add(L.at(ii::JIGRP), n);
  } else {
    for (int word : {ii::JICP, ii::JMAPZ, ii::JIGRP}) {
      L.at(word) = imiss;
      L.has(word) = false;
    }
  }
  if (istore == mode_k::kSparse && ihom == mode_k::kHomScaled) {
    L.at(ii::JLOCD) = inext;
    inext = L.add(inext, n);
  } else {
    L.at(ii::JLOCD) = imiss;
    L.has(ii::JLOCD) = false;
  }
  L.at(ii::JNEXT) = inext;
  if (L.overflow) {  // nothing laid out
    for (int word = kFirst; word <= ii::JNEXT; ++word) {
      L.at(word) = imiss;
      L.has(word) = false;
    }
  }
  return L;
}

}  // namespace

// FCONT_SOLVE: continuation solver; arguments, codes, options and work layout in orvika/fcont.h.
extern "C" ORVK_API void FCONT_SOLVE(IWORD* ISOLV, const IWORD* ISTORE, const IWORD* JMODE,
                                     const IWORD* IHOM, IWORD* IFERR, const IWORD* N, double* X,
                                     double* RLAM, double* F, const IWORD* NZ, const IWORD* IRN,
                                     const IWORD* ICN, const IWORD* LDB, double* AJAC,
                                     IWORD* IPERM, IWORD* IPARAM, double* RPARAM, IWORD* IINFO,
                                     double* RINFO, const double* XLB, const double* XUB,
                                     double* FSCALE, double* XSCALE, const IWORD* MXNAME,
                                     const void* XNAMES, const IWORD* MFNAME, const void* FNAMES,
                                     FCONT_NAMRTN NAMRTN, FCONT_MSGRTN MSGRTN, const IWORD* LIW,
                                     IWORD* IW, const IWORD* LW, double* W) {
  const void* namrtn = reinterpret_cast<const void*>(NAMRTN);
  const void* msgrtn = reinterpret_cast<const void*>(MSGRTN);
  const Vec1<const IWORD> iparam(IPARAM, kIparamWords);
  const Vec1<IWORD> iinfo(IINFO, kIinfoWords);
  if (*ISOLV >= FCONT_SOLVED) {
    Rec r;
    r.A("!!!Fcont_Solve called with ISOLV =").I(*ISOLV, 6);
    char line[kLineLen];
    r.to_text(line, sizeof line);
    fcont_prtline(iparam(ip::KPLUNT), msgrtn, 11, line, kLineLen);
    fcont_prtline(iparam(ip::KPTUNT), msgrtn, 11, line, kLineLen);
    return;
  }
  const IWORD nzv = *ISTORE == mode_k::kSparse ? *NZ : 0;
  Layout L = layout(*N, nzv, *ISTORE, *JMODE, *IHOM, *LW, iparam(ip::IMISS));
  if (*ISOLV == FCONT_START) {
    for (int word = kFirst; word <= ii::JNEXT; ++word) iinfo(word) = L.at(word);
  } else if (L.overflow) {
    *ISOLV = FCONT_WORK_SHORT;
    return;
  } else {
    for (int word = kFirst; word <= ii::JNEXT; ++word) {
      if (L.has(word) && iinfo(word) != L.at(word)) {
        *ISOLV = FCONT_BAD_INPUT;
        return;
      }
    }
  }
  // A section is addressed only when it starts inside its array (or just
  // past its end): with N < 1 or a short array the starts can lie anywhere,
  // and the run then ends on its checks without touching the sections.
  auto inside = [&](int word, IWORD len) {
    return L.has(word) && L.at(word) >= 1 && L.at(word) - 1 <= std::max<IWORD>(len, 0);
  };
  auto wsec = [&](int word) -> double* {
    return inside(word, *LW) ? W + (L.at(word) - 1) : nullptr;
  };
  auto isec = [&](int word) -> IWORD* {
    return inside(word, *LIW) ? IW + (L.at(word) - 1) : nullptr;
  };
  FcontWork work{wsec(ii::IF0),  wsec(ii::IXINIT), wsec(ii::IXSAVE), wsec(ii::IXBASE),
                 wsec(ii::IYB),  wsec(ii::ITB),    wsec(ii::IYP),    wsec(ii::ITP),
                 wsec(ii::ITPRED), wsec(ii::IW1),  wsec(ii::IW2),    wsec(ii::IAJ),
                 isec(ii::JICP), isec(ii::JMAPZ),  isec(ii::JIGRP),  isec(ii::JLOCD),
                 wsec(ii::IW8S), L.overflow ? -1 : L.at(ii::NWLIN), L.overflow};
  FcontArgs args{ISOLV, ISTORE, JMODE, IHOM,   IFERR,  N,      X,      RLAM,   F,
                 NZ,    IRN,    ICN,   LDB,    AJAC,   IPERM,  IPARAM, RPARAM, IINFO,
                 RINFO, XLB,    XUB,   FSCALE, XSCALE, MXNAME, XNAMES, MFNAME, FNAMES,
                 namrtn, msgrtn, LIW,  IW,     LW,     W};
  fcont_driver(args, work);
}

}  // namespace orvika
