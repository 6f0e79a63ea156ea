// ORVK_QA04AD and ORVK_GAUSSINT: any interval, tolerance and level limit,
// with integrands from a few families (polynomial, oscillating, peaked,
// values from the input).  The integrand turns NaN after a budget of
// values, which the routines end on at once, so that a run the level
// limit allows to take billions of values stays short.  Two bounds are
// held (a breach stops the target, as a sanitizer report does): a level
// limit L takes at most 3 + 6 (3^L - 1) / 2 values (one test of six
// values for each of the (3^L - 1) / 2 pieces at levels 1..L, after the
// three of the whole interval), and a run ends on the first value that is
// not finite.
#include <cmath>
#include <cstdlib>

#include "fuzz_input.hpp"
#include "orvika/scalar_curves.h"

using namespace orvika_fuzz;

namespace {

constexpr long kBudget = 200000;
long g_calls = 0;
int g_kind = 0;
double g_p[4] = {};
double g_tab[16] = {};

double integrand(double x) {
  if (++g_calls > kBudget) return std::nan("");
  switch (g_kind) {
    case 0:
      return g_p[0] + x * (g_p[1] + x * (g_p[2] + x * g_p[3]));
    case 1:
      return g_p[0] * std::sin(g_p[1] * x + g_p[2]);
    case 2:
      return g_p[0] / (1.0 + g_p[1] * (x - g_p[2]) * (x - g_p[2]));
    case 3:
      return std::sqrt(std::fabs(x - g_p[0])) * g_p[1];
    default:
      return g_tab[g_calls % 16];
  }
}

double qa04_f(const double* x) { return integrand(*x); }

// The most values a run with level limit MAXLEV can take, or -1 when that
// lies beyond the budget (then only the budget holds).
long value_bound(IWORD maxlev) {
  const IWORD l = maxlev < 1 ? 1 : maxlev;
  if (l > 10) return -1;
  long p = 1;
  for (IWORD k = 0; k < l; ++k) p *= 3;
  return 3 + 3 * (p - 1);
}

// Stops the target when the run took more values than its level limit
// allows, or went on after the integrand turned NaN.
void check_values(IWORD maxlev_in) {
  const long bound = value_bound(maxlev_in);
  if (bound >= 0 && g_calls > bound) std::abort();
  if (g_calls > kBudget + 1) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const bool revcom = in.byte() & 1;
  g_kind = in.range(0, 4);
  for (double& p : g_p) p = in.byte() & 1 ? in.plain() : in.real();
  for (double& t : g_tab) t = in.real();
  const double a = in.byte() & 1 ? in.plain() : in.real();
  const double b = in.byte() & 1 ? in.plain() : in.real();
  const double eps = in.byte() & 1 ? 1e-6 : in.real();
  IWORD maxlev = in.byte() & 1 ? in.range(-2, 40) : in.word();
  const IWORD maxlev_in = maxlev;
  g_calls = 0;
  double result = 0;
  if (!revcom) {
    ORVK_QA04AD(&result, &a, &b, &eps, &maxlev, qa04_f);
    check_values(maxlev_in);
    return 0;
  }
  double w[360] = {}, x = 0, fx = 0;
  IWORD iw[30] = {};
  IWORD istate = in.range(-1, 10);
  const bool start = istate < 1 || istate > 9;  // else it may go on with a run left before
  for (long k = 0; k <= kBudget + 10; ++k) {
    ORVK_GAUSSINT(&result, &a, &b, &eps, &maxlev, &fx, &x, w, iw, &istate);
    if (istate < ORVK_GAUSSINT_REQ_FIRST || istate > ORVK_GAUSSINT_REQ_LAST) break;
    fx = integrand(x);
  }
  if (istate >= 1 && istate <= 9) std::abort();  // still asking after the NaN values
  if (start) check_values(maxlev_in);
  return 0;
}
