// ORVK_NEWTON: Newton method for the tear variables of a flowsheet block and
// a set of bounded free variables, driven by reverse communication.
//
// A run passes through three phases selected from the pass number ITER:
// direct substitution of the tear variables, an optional acceleration phase
// in which the host's convergence hook QL_ACNVGD (module QUELTOOL) is asked
// at every pass whether Newton steps should begin while the tear variables
// take bounded Wegstein steps, and the Newton phase (newton_phase.cpp) with
// its difference Jacobian, bounded Newton step and line search.  The routine
// never declares convergence: the host judges X and DX itself and stops
// calling.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string_view>
#include <utility>

#include "frame/format.hpp"
#include "frame/hostdata.hpp"
#include "frame/units.hpp"
#include "frame/views.hpp"
#include "orvika/host.h"
#include "orvika/tearconv_accel.h"
#include "orvika/tearconv_newton.h"
#include "orvika/tearconv_newton_method.h"
#include "tearconv/constants.hpp"
#include "tearconv/newton.hpp"
#include "tearconv/newton_messages.hpp"

namespace {

using orvika::Vec1;
namespace opt_k = orvika::tear_opt_k;
using enum orvika::NewtonWord;

// Entry and exit blocks: the heading, X labelled "X" and DX labelled "F".
void print_block(std::string_view heading, const double* x, const double* dx, IWORD n) {
  const IWORD unit = orvika::host::repunit();
  orvika::write_empty(unit);
  orvika::write_rec(unit, heading);
  orvika::write_empty(unit);
  orvika::newton_vector(x, n, "X");
  orvika::newton_vector(dx, n, "F");
}

// Calls VLK_DOCALL with the 80 slot addresses of SLOTS.
template <std::size_t... I>
void docall(const IWORD* handle, void* const* slots, std::index_sequence<I...>) {
  VLK_DOCALL(handle, slots[I]...);
}

// The state the tear-stream subsystem keeps between calls: the word of
// slot 15 of the convergence hook, which the host may keep something in
// from pass to pass (the library never sets it).  Everything else of a run
// lives in the caller's work arrays.
struct TearKept {
  IWORD slot15 = 0;
};
TearKept g_tear_kept;

// The arguments of ORVK_NEWTON that only go on to the convergence hook.
struct HookArgs {
  const IWORD* iterp;
  void *qa1, *qa2;
  const double* qscl;
  const IWORD* qoff;
  void *qa9, *qa10, *qa13, *qa14;
};

// Asks the host's convergence hook whether Newton steps should begin;
// returns its flag (1 = begin).  A failed lookup skips the call (flag 0).
IWORD ask_hook(const orvika::NewtonCall& c, const HookArgs& h, IWORD s) {
  const IWORD* iterp = h.iterp;
  const double* qscl = h.qscl;
  const IWORD* qoff = h.qoff;
  const double rmis = orvika::host::rmisval();
  const double r11 = c.ropt(11), r12 = c.ropt(12);
  const orvika::Vec1<double> qwk(c.qwk, c.n);
  if (r11 < rmis && c.iopt(10) != opt_k::kAccelFromQscl) {
    for (IWORD i = 1; i <= c.n; ++i) qwk(i) = -r11;
  } else {
    const orvika::Vec1<const double> QSCL(qscl, c.n);
    for (IWORD i = 1; i <= c.n; ++i) qwk(i) = QSCL(i) * r12;
  }
  IWORD slot4 = *qoff + c.nt;
  IWORD flag = 0;
  IWORD slot6 = s;
  IWORD slot11 = 0, slot12 = 0;
  IWORD slot23 = 0;  // private: a host writing into it touches nothing shared

  static constexpr IWORD kModule[4] = {orvika::a4word("QUEL"), orvika::a4word("TOOL"),
                                       orvika::a4word("    "), orvika::a4word("    ")};
  static constexpr IWORD kFunc[5] = {orvika::a4word("QL_A"), orvika::a4word("CNVG"),
                                     orvika::a4word("D"), orvika::a4word("    "),
                                     orvika::a4word("    ")};
  IWORD handle = 0;
  VLK_GETFNC(kModule, kFunc, &handle);
  if (handle == 0) return 0;

  void* slots[80];
  void* dum = orvika::host::dumarg();
  std::fill(std::begin(slots), std::end(slots), dum);
  slots[0] = h.qa1;
  slots[1] = h.qa2;
  slots[2] = c.qwk;
  slots[3] = &slot4;
  slots[4] = &flag;
  slots[5] = &slot6;
  slots[6] = const_cast<IWORD*>(iterp);
  slots[7] = c.iperm;
  slots[8] = h.qa9;
  slots[9] = h.qa10;
  slots[10] = &slot11;
  slots[11] = &slot12;
  slots[12] = h.qa13;
  slots[13] = h.qa14;
  slots[14] = &g_tear_kept.slot15;
  slots[15] = const_cast<IWORD*>(qoff);
  slots[22] = &slot23;
  docall(&handle, slots, std::make_index_sequence<80>{});
  return flag;
}

// One bounded Wegstein step of the tear variables; the bounded variables
// stay where they are and only have their saved values renewed.
void wegstein_pass(const orvika::NewtonCall& c, IWORD iter, IWORD p, const double* xlow,
                   const double* xhigh) {
  const LWORD first = orvika::lword(p < std::numeric_limits<IWORD>::max() && iter == p + 1);
  IWORD count = c.nt;
  const IWORD nacc = 1;
  const double qmin = c.ropt(14), qmax = c.ropt(13);
  double rms = 0.0;  // not used
  const IWORD it = iter;
  ORVK_BNDWG2(&it, &first, &count, c.x.p, c.xold.p, c.dx.p, c.dxold.p, &rms, &nacc, &qmin, &qmax,
              xlow, xhigh);
  for (IWORD i = c.nt + 1; i <= c.n; ++i) {
    c.xold(i) = c.x(i);
    c.dxold(i) = c.dx(i);
  }
}

// True when the arguments, the Jacobian column counter or the free-variable
// count of the last step index or count outside the caller's arrays, or
// QOFF + NT (the host's offset, slot 4) overflows: the call is refused
// before anything is touched.
bool refused(IWORD n, IWORD nb, IWORD iter, const IWORD* IWK, const IWORD* QOFF) {
  const Vec1<const IWORD> iwk(IWK, kWkWords);
  const auto outside = [n](IWORD v) { return v < 0 || v > n; };
  return n < 1 || nb < 0 || nb > n ||
         (iter > 1 && (outside(iwk(kWkColumn)) || outside(iwk(kWkFree)))) ||
         *QOFF > std::numeric_limits<IWORD>::max() - (n - nb);
}

// A real parameter word that a run needs: V (or |V| with MAGNITUDE) must lie
// above LO (at or above with LO_SHUT) and below HI (at or below with
// HI_SHUT); TEXT, the second line of a refusal, says what the word is, the
// values it takes and a usual one.
struct RealRule {
  IWORD word;
  double lo, hi;
  bool lo_shut, hi_shut, magnitude;
  std::string_view text;
};
constexpr double kUnbounded = std::numeric_limits<double>::infinity();
constexpr RealRule kRealRules[] = {
    {1, 0.0, 1.0, false, false, true, "RELATIVE PERTURBATION: 0 < |ROPT(1)| < 1, E.G. 1E-4."},
    {2, 1.0, kUnbounded, true, false, false,
     "UPPER LIMIT FACTOR OF A TEAR VARIABLE: ROPT(2) >= 1, E.G. 10."},
    {3, 0.0, 1.0, true, false, false, "TOLABS OF THE LINE SEARCH: 0 <= ROPT(3) < 1, E.G. 0.1."},
    {4, 0.0, 1.0, true, false, false, "TOLREL OF THE LINE SEARCH: 0 <= ROPT(4) < 1, E.G. 0.1."},
    {5, 0.0, 1.0, true, true, false, "RATIO OF THE LINE SEARCH: 0 <= ROPT(5) <= 1, E.G. 0.5."},
    {6, 0.0, kUnbounded, true, false, false, "SMALLEST STEP RMS: ROPT(6) >= 0, E.G. 1E-6."},
    {8, 0.0, kUnbounded, false, false, false,
     "LARGEST LINE-SEARCH STEP FACTOR: ROPT(8) > 0, E.G. 2."},
    {9, 0.0, 1.0, true, true, false, "JACOBIAN REUSE RATIO: 0 <= ROPT(9) <= 1, E.G. 0.5."},
    {13, -kUnbounded, kUnbounded, false, false, false,
     "QMAX OF THE ACCELERATION PHASE: A NUMBER, E.G. 0."},
    {14, -kUnbounded, kUnbounded, false, false, false,
     "QMIN OF THE ACCELERATION PHASE: A NUMBER, E.G. -5."},
};
// An integer parameter word that a run needs: at least LEAST.
struct IntRule {
  IWORD word, least;
  std::string_view text;
};
constexpr IntRule kIntRules[] = {
    {2, 0, "DIRECT-SUBSTITUTION PASSES: IOPT(2) >= 0, E.G. 1."},
    {3, 1, "ITERATION LIMIT (NEWTON STEPS): IOPT(3) >= 1, E.G. 20."},
    {4, 1, "TRIAL POINTS OF ONE LINE SEARCH: IOPT(4) >= 1, E.G. 5."},
    {5, 0, "STEPS ON ONE JACOBIAN (IOPT(9) NOT 0): IOPT(5) >= 0, OR IMISVAL."},
    {6, 0, "FAILED LINE SEARCHES THAT STOP THE RUN: IOPT(6) >= 0, E.G. 2."},
    {7, 0, "PLANNED PASSES BEFORE NEWTON STEPS: IOPT(7) >= 0, E.G. 5."},
};

// True, after the refusal message (naming the first such word), when a
// parameter word the run reads is missing (ROPT at or above RMISVAL, not a
// number or infinite; IOPT equal to IMISVAL) or outside its range.  Words
// with a default are not required: ROPT(11), ROPT(12), ROPT(14 + j) and
// ROPT(NB + 14 + j) (which must not be 0, nor, the latter, below 0, nor
// either of them not a number), and IOPT(5) in ratio mode; words of a phase
// the run does not have are not read: IOPT(2) without tear variables,
// ROPT(13), ROPT(14) and IOPT(7) without the acceleration phase, ROPT(9)
// when the count IOPT(5) decides the reuse.
bool parameters_refused(const orvika::NewtonCall& c) {
  const double rmis = orvika::host::rmisval();
  const IWORD imis = orvika::host::imisval();
  const bool accel = c.nt > 0 && c.iopt(10) != 0 && (c.ropt(11) < rmis || c.ropt(12) < rmis);
  const bool by_count = c.iopt(9) != 0 && c.iopt(5) != imis;
  const auto refuse_real = [&](IWORD word, std::string_view text) {
    orvika::Rec v;
    v.G(c.ropt(word), 13, 5);
    orvika::newton_msg_refused(c.opt, "ROPT", word, v.view(), text);
    return true;
  };
  for (const RealRule& r : kRealRules) {
    if ((r.word == 9 && by_count) || ((r.word == 13 || r.word == 14) && !accel)) continue;
    const double v = c.ropt(r.word);
    const double a = r.magnitude ? std::fabs(v) : v;
    const bool inside = (r.lo_shut ? a >= r.lo : a > r.lo) && (r.hi_shut ? a <= r.hi : a < r.hi);
    if (!std::isfinite(v) || v >= rmis || !inside) return refuse_real(r.word, r.text);
  }
  for (IWORD j = 1; j <= c.nb; ++j) {
    const double f = c.ropt(14 + j);
    if (std::isnan(f) || f == 0.0) {
      orvika::Rec t;
      t.A("PERTURBATION OF BOUNDED VARIABLE ").I0(j).A(": NOT 0 (MISSING: 0.01 OF ITS RANGE).");
      return refuse_real(14 + j, t.view());
    }
    const double w = c.ropt(c.nb + 14 + j);
    if (std::isnan(w) || w <= 0.0) {
      orvika::Rec t;
      t.A("LARGEST STEP OF BOUNDED VARIABLE ").I0(j).A(": > 0 (MISSING: ITS RANGE).");
      return refuse_real(c.nb + 14 + j, t.view());
    }
  }
  for (const IntRule& r : kIntRules) {
    if ((r.word == 2 && c.nt == 0) || (r.word == 5 && !by_count) || (r.word == 7 && !accel))
      continue;
    const IWORD v = c.iopt(r.word);
    if (v == imis || v < r.least) {
      orvika::Rec t;
      t.I0(v);
      orvika::newton_msg_refused(c.opt, "IOPT", r.word, t.view(), r.text);
      return true;
    }
  }
  return false;
}

// The caller's arrays of one call as views, with their lengths.
orvika::NewtonCall newton_call(IWORD n, IWORD nb, double* X, double* XOLD, double* DX,
                               double* DXOLD, const double* TOLS, IWORD* KACCEL, IWORD* KSTEP,
                               const IWORD* OPT, double* RWK, IWORD* IWK, double* QWK,
                               IWORD* IPERM, const double* ROPT, const IWORD* IOPT,
                               const double* XLOW, const double* XHIGH) {
  orvika::NewtonCall c;
  c.n = n;
  c.nb = nb;
  c.nt = n - nb;
  c.x = Vec1<double>(X, n);
  c.xold = Vec1<double>(XOLD, n);
  c.dx = Vec1<double>(DX, n);
  c.dxold = Vec1<double>(DXOLD, n);
  c.tols = Vec1<const double>(TOLS, n);
  c.ropt = Vec1<const double>(ROPT, 14 + 2 * nb);
  c.xlow = Vec1<const double>(XLOW, n);
  c.xhigh = Vec1<const double>(XHIGH, n);
  c.iopt = Vec1<const IWORD>(IOPT, 10);
  c.iwk = Vec1<IWORD>(IWK, kWkWords);
  c.kaccel = KACCEL;
  c.kstep = KSTEP;
  c.opt = OPT;
  c.rwk = RWK;
  c.qwk = QWK;
  c.iperm = IPERM;
  return c;
}

// Direct substitution; a missing tear variable becomes its change.
void substitution_pass(const orvika::NewtonCall& c) {
  const double rmis = orvika::host::rmisval();
  for (IWORD i = 1; i <= c.nt; ++i) {
    c.xold(i) = c.x(i);
    c.dxold(i) = c.dx(i);
    const double sum = c.x(i) + c.dx(i);
    c.x(i) = sum < rmis ? sum : c.dx(i);
  }
  for (IWORD i = c.nt + 1; i <= c.n; ++i) {
    c.xold(i) = c.x(i);
    c.dxold(i) = c.dx(i);
  }
}

// A pass of the acceleration phase (ITER <= S): true when it takes a
// bounded Wegstein step, false when the Newton phase goes on or begins
// (IWK(6) then holds the passes of the acceleration phase).
bool acceleration_pass(const orvika::NewtonCall& c, IWORD iter, IWORD p, IWORD s,
                       const HookArgs& h) {
  const double rmis = orvika::host::rmisval();
  const bool accel_off = (c.ropt(11) >= rmis && c.ropt(12) >= rmis) || c.iopt(10) == 0;
  // Newton steps already under way (the mode switch began them at the
  // first pass): X is a point of their Jacobian or line search, which an
  // acceleration pass would move and so spoil.
  const bool newton_begun = c.iwk(kWkColumn) > 0 || c.iwk(kWkSearchMode) < ORVK_NEWTQX_DONE ||
                            c.iwk(kWkIterations) > 0;
  if (accel_off) {
    c.iwk(kWkAccelPasses) = p;
  } else if (newton_begun) {
    // The Newton phase goes on.
  } else if (ask_hook(c, h, s) == 1) {
    // The passes before this one; a run started at the smallest IWORD
    // has none before it that could be counted.
    c.iwk(kWkAccelPasses) = iter > std::numeric_limits<IWORD>::min() ? iter - 1 : iter;
  } else {
    wegstein_pass(c, iter, p, c.xlow.p, c.xhigh.p);
    return true;
  }
  return false;
}

}  // namespace

/* ORVK_NEWTON: documented in <orvika/tearconv_newton_method.h>. */
extern "C" ORVK_API void ORVK_NEWTON(double* X, double* XOLD, const IWORD* N, double* DX,
                                     double* DXOLD, const IWORD* NB, const double* TOLS,
                                     IWORD* KACCEL, IWORD* KSTEP, const IWORD* OPT, const void*,
                                     const IWORD* ITER, double* RWK, const void*, IWORD* IWK,
                                     const void*, double* QWK, const void*, IWORD* IPERM,
                                     const void*, const double* ROPT, const void*,
                                     const IWORD* IOPT, const void*, const double* XLOW,
                                     const double* XHIGH, void* QA1, void* QA2, const double* QSCL,
                                     const IWORD* QOFF, void* QA9, void* QA10, void* QA13,
                                     void* QA14) {
  const IWORD n = *N;
  const IWORD nb = *NB;
  const IWORD iter = *ITER;
  if (refused(n, nb, iter, IWK, QOFF)) {
    *KACCEL = ORVK_NEWTON_PERTURBED;
    *KSTEP = ORVK_NEWTON_LIMIT;
    return;
  }

  const orvika::NewtonCall c = newton_call(n, nb, X, XOLD, DX, DXOLD, TOLS, KACCEL, KSTEP, OPT,
                                           RWK, IWK, QWK, IPERM, ROPT, IOPT, XLOW, XHIGH);
  // A parameter the run cannot do without, missing or out of range: the
  // call is refused with a message that names it, nothing else touched.
  if (parameters_refused(c)) {
    *KACCEL = ORVK_NEWTON_PERTURBED;
    *KSTEP = ORVK_NEWTON_LIMIT;
    return;
  }
  const IWORD nt = c.nt;
  const IWORD level = OPT[0];

  if (level >= opt_k::kPrintDetail) print_block("      *****ENTERING NEWTON         ", X, DX, n);

  if (iter <= 1) {
    for (IWORD k : {kWkColumn, kWkBoundedColumns, kWkSearchMode, kWkSearchTrials, kWkIterations,
                    kWkFree, kWkJacobianSteps, kWkFailedSearches, kWkState})
      c.iwk(k) = 0;
    c.iwk(kWkAccelPasses) = c.iopt(7);
  }

  // The passes of direct substitution (P) and of the acceleration phase (S).
  const IWORD p = nt == 0 ? 0 : c.iopt(2);
  IWORD s = nt == 0 ? 0 : std::min(std::max(c.iwk(kWkAccelPasses), c.iopt(2)), c.iopt(3));
  if (iter == 1 && OPT[5] > opt_k::kOwnStart) {
    s = 0;
    c.iwk(kWkAccelPasses) = 0;
  }
  IWORD state = c.iwk(kWkState);

  *KSTEP = ORVK_NEWTON_EVALUATE;
  if (iter <= p && OPT[5] <= opt_k::kOwnStart) {
    substitution_pass(c);
  } else {
    const HookArgs hook{ITER, QA1, QA2, QSCL, QOFF, QA9, QA10, QA13, QA14};
    if (iter > s || !acceleration_pass(c, iter, p, s, hook)) orvika::NEWTPH(c, state);
  }

  if (level >= opt_k::kPrintExit) print_block("      *****LEAVING NEWTON          ", X, DX, n);
  c.iwk(kWkState) = state;
}
