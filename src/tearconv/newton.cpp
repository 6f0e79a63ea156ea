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
