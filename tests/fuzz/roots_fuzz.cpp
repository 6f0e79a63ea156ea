// The reverse-communication root finders ORVK_ARCONS, ORVK_TRCONS,
// ORVK_FCON, ORVK_FCON3X, ORVK_FCON3, ORVK_ROOT1N, ORVK_ROOT2N (with the
// test ORVK_KROOT1) and ORVK_ROOTFM, run through their rounds: records,
// bounds, tolerances, steps, limits and options from the input, and each
// F either from a model (a cubic with a root inside or not, a step, a
// constant) or straight from the input (any real, NaN among them), with
// now and then a record word or the point changed between calls.  Records
// are arrays of exactly their documented length (15, 16 or 11 reals).
// Promises checked where the data allow them: with finite bounds and a
// start inside them, every point ARCONS, TRCONS, ROOT1N and ROOT2N
// request lies within the bounds, and FCON's family stays in [0, 1];
// request codes of ARCONS and TRCONS never pass max(MAXIT, 2), those of
// ROOT1N and ROOT2N never MAXIT (from any start point),
// and their codes are the documented ones; a converged ARCONS or ROOT1N
// has |F - target| within its tolerance (ROOT1N and ROOT2N: at least the
// library's eps, 2^-46).
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "fuzz_input.hpp"
#include "orvika/scalar_roots.h"

using namespace orvika_fuzz;

namespace {

[[noreturn]] void wrong(const char* what, double where) {
  std::fprintf(stderr, "WRONG: %s (%.17g)\n", what, where);
  std::abort();
}

// F at X: a model chosen by the input, or a value read from it.
struct Model {
  std::uint8_t kind = 0;
  double c0 = 0, c1 = 1, c3 = 0;
  void read(Input& in) {
    kind = in.byte();
    c0 = in.byte() & 1 ? in.plain() : in.real();
    c1 = in.byte() & 1 ? in.plain() : in.real();
    c3 = in.byte() & 3 ? 0.0 : in.plain();
  }
  double at(Input& in, double x) const {
    switch (kind % 5) {
      case 0:
      case 1:
        return c0 + c1 * x + c3 * x * x * x;
      case 2:
        return x < c0 ? -1.0 : 1.0;
      case 3:
        return c0;
      default:
        return in.byte() & 1 ? in.plain() : in.real();
    }
  }
};

bool finite_all(std::initializer_list<double> v) {
  for (double d : v)
    if (!std::isfinite(d)) return false;
  return true;
}

// Now and then a word of the record or the point changed between calls, as
// a careless caller might; the promises are then no longer checked.
bool meddle(Input& in, double* w, int len, double& x) {
  const std::uint8_t s = in.byte();
  if ((s & 0x3f) != 0x3f) return false;
  if (s & 0x40)
    x = in.real();
  else
    w[in.range(0, len - 1)] = in.real();
  return true;
}

void arcons_trcons(Input& in, bool tr) {
  Arr<double> w(15);
  for (int k = 0; k < 5; ++k) w[k] = in.byte() & 1 ? in.plain() : in.real();
  w[6] = in.byte() & 1 ? 0.0 : in.real();
  if (in.byte() & 1)
    for (int k = 7; k < 15; ++k) w[k] = in.real();
  const IWORD maxit = in.byte() & 1 ? in.range(0, 40) : in.word();
  const IWORD iopt = in.byte() & 1 ? 1 : in.word();
  double x = in.byte() & 1 ? in.plain() : in.real();
  Model f;
  f.read(in);
  const double lo = std::fmin(w[0], w[1]), hi = std::fmax(w[0], w[1]);
  bool check = finite_all({w[0], w[1], x}) && x >= lo && x <= hi && iopt <= 1;
  IWORD code = ORVK_ARCONS_START;
  for (int round = 0; round < 400; ++round) {
    const double fx = f.at(in, x);
    const double target = w[3], tol = w[4];
    if (tr)
      ORVK_TRCONS(&code, &x, &fx, w.data(), &maxit, &iopt);
    else
      ORVK_ARCONS(&code, &x, &fx, w.data(), &maxit);
    if (code <= 0) {
      if (code < ORVK_ARCONS_STOPPED) wrong("ARCONS/TRCONS code", static_cast<double>(code));
      if (check && !tr && code == ORVK_ARCONS_CONVERGED && !(std::fabs(fx - target) <= std::fabs(tol)))
        wrong("ORVK_ARCONS converged outside its tolerance", fx);
      return;
    }
    // The start call asks for its second point with code 2 whatever MAXIT.
    if (check && code > maxit && code > 2) wrong("ARCONS/TRCONS request past MAXIT", static_cast<double>(code));
    if (check && !(x >= lo && x <= hi)) wrong("ARCONS/TRCONS point outside the bounds", x);
    if (in.empty()) return;
    if (meddle(in, w.data(), 15, x)) check = false;
  }
  if (check && maxit < 390) wrong("ARCONS/TRCONS ran past MAXIT rounds", static_cast<double>(maxit));
}

void fcon(Input& in, int which) {
  Arr<double> st(11);
  double c1 = in.byte() & 1 ? 0.0 : in.real(), c2 = in.byte() & 1 ? 0.0 : in.real();
  LWORD lbrk = in.byte() & 1 ? ORVK_FALSE : static_cast<LWORD>(in.word());
  if (in.byte() & 1)
    for (int k = 0; k < 11; ++k) st[k] = in.real();
  st[10] = in.byte() & 1 ? 0.1 : in.real();  // STEP
  double x = in.byte() & 1 ? in.range(0, 8) / 8.0 : in.real();
  // A start below 0 returns ITER + 1, which may look like an end code.
  IWORD iter = in.byte() & 1 ? ORVK_FCON_START : in.word();
  const bool plain_start = iter == ORVK_FCON_START;
  Model f;
  f.read(in);
  bool check = std::isfinite(x) && x >= 0.0 && x <= 1.0 && plain_start;
  const double c1_start = c1;
  for (int round = 0; round < 300; ++round) {
    const double fx = f.at(in, x);
    double* s = st.data();
    switch (which) {
      case 0:
        ORVK_FCON(&iter, &x, &fx, &c1, &c2, &lbrk, s, s + 1, s + 2, s + 3, s + 4, s + 5, s + 6, s + 7,
                  s + 8, s + 9, s + 10);
        break;
      case 1:
        ORVK_FCON3X(&iter, &x, &fx, &c1, &c2, &lbrk, s, s + 1, s + 2, s + 3, s + 4, s + 5, s + 6,
                    s + 7, s + 8, s + 9, s + 10);
        break;
      default:
        ORVK_FCON3(&iter, &x, &fx, &c1, &c2, s, &lbrk);
        break;
    }
    if (iter <= 0) {
      if (plain_start && (iter < ORVK_FCON_ROOT_AT_UPPER || iter == 0 || (which != 0 && iter == ORVK_FCON_CONVERGED)))
        wrong("FCON code", static_cast<double>(iter));
      return;
    }
    // Without a slope the first move is the caller's STEP, as it is.
    if (round == 0 && c1_start == 0.0 && !(x >= 0.0 && x <= 1.0)) check = false;
    if (check && !(x >= 0.0 && x <= 1.0)) wrong("FCON point outside [0, 1]", x);
    if (in.empty()) return;
    if (meddle(in, st.data(), 11, x)) check = false;
  }
}

void rootn(Input& in, bool second) {
  Arr<double> w(15);
  for (int k = 0; k < 6; ++k) w[k] = in.byte() & 1 ? in.plain() : in.real();
  if (in.byte() & 1)
    for (int k = 6; k < 15; ++k) w[k] = in.real();
  const IWORD maxit = in.byte() & 1 ? in.range(0, 40) : in.word();
  IWORD code = in.byte() & 1 ? ORVK_ROOTN_START : in.range(0, 1);
  double x = in.byte() & 1 ? in.plain() : in.real();
  const double tol_k = in.byte() & 1 ? 1e-6 : in.real();
  Model f;
  f.read(in);
  const double lo = std::fmin(w[0], w[1]), hi = std::fmax(w[0], w[1]);
  bool check = finite_all({w[0], w[1], x}) && x >= lo && x <= hi;
  for (int round = 0; round < 400; ++round) {
    const double fx = f.at(in, x);
    const double target = w[3], tol = w[4];
    if (second)
      ORVK_ROOT2N(&code, &x, &fx, w.data(), &maxit);
    else
      ORVK_ROOT1N(&code, &x, &fx, w.data(), &maxit);
    const IWORD k = ORVK_KROOT1(&x, &tol_k, w.data());
    if (k < ORVK_KROOT1_NO || k > ORVK_KROOT1_BRACKET) wrong("ORVK_KROOT1 result", static_cast<double>(k));
    if (code <= 0) {
      if (code < ORVK_ROOTN_STEP_TOO_SMALL) wrong("ROOT1N/ROOT2N code", static_cast<double>(code));
      if (check && code == ORVK_ROOTN_CONVERGED &&
          !(std::fabs(fx - target) <= std::fmax(std::fabs(tol), 0x1p-46)))
        wrong("ROOT1N/ROOT2N converged outside its tolerance", fx - target);
      if (check && !(x >= lo && x <= hi) && code != ORVK_ROOTN_EQUAL_BOUNDS)
        wrong("ROOT1N/ROOT2N final point outside the bounds", x);
      return;
    }
    // Whatever the start point and the record, no request passes MAXIT.
    if (code > maxit) wrong("ROOT1N/ROOT2N request past MAXIT", static_cast<double>(code));
    if (check && !(x >= lo && x <= hi)) wrong("ROOT1N/ROOT2N point outside the bounds", x);
    if (in.empty()) return;
    if (meddle(in, w.data(), 15, x)) check = false;
  }
  if (check && maxit >= 0 && maxit < 400) wrong("ROOT1N/ROOT2N ran past MAXIT rounds", static_cast<double>(maxit));
}

void rootfm(Input& in) {
  Arr<double> w(16);
  for (int k = 0; k < 6; ++k) w[k] = in.byte() & 1 ? in.plain() : in.real();
  if (in.byte() & 1)
    for (int k = 6; k < 16; ++k) w[k] = in.real();
  IWORD code = in.byte() & 1 ? ORVK_ROOTFM_START : in.word();
  double x = in.byte() & 1 ? in.plain() : in.real();
  Model f;
  f.read(in);
  for (int round = 0; round < 400; ++round) {
    double fx = f.at(in, x);
    ORVK_ROOTFM(&code, &x, &fx, w.data());
    if (code <= 0) {
      if (code < ORVK_ROOTFM_OUTSIDE_BRACKET) wrong("ORVK_ROOTFM code", static_cast<double>(code));
      return;
    }
    if (code > ORVK_ROOTFM_REQ_EXTRAP || code == ORVK_ROOTFM_START)
      wrong("ORVK_ROOTFM request code", static_cast<double>(code));
    if (in.empty()) return;
    meddle(in, w.data(), 16, x);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  switch (in.byte() % 8) {
    case 0:
      arcons_trcons(in, false);
      break;
    case 1:
      arcons_trcons(in, true);
      break;
    case 2:
      fcon(in, 0);
      break;
    case 3:
      fcon(in, 1);
      break;
    case 4:
      fcon(in, 2);
      break;
    case 5:
      rootn(in, false);
      break;
    case 6:
      rootn(in, true);
      break;
    default:
      rootfm(in);
      break;
  }
  return 0;
}
