// ORVK_SEARCH driven through its reverse-communication loop, and
// ORVK_NEWTQX around it: any start step, first trial, largest step and
// tolerances (0, negative, NaN among them), and merit values from the
// input, from a smooth or concave model, or mixed.  Every search must end:
// the harness stops a loop that asks for more points than any search may
// (bracketing by halving or doubling spans at most some 2200 points of the
// real range, the parabola phase ORVK_SEARCH_MAX_PARABOLA) and reports it
// as a hang.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "fuzz_input.hpp"
#include "orvika/tearconv_newton.h"

using namespace orvika_fuzz;

namespace {

constexpr int kMaxCalls = 10000;

[[noreturn]] void hang(const char* who, int calls) {
  std::fprintf(stderr, "HANG: %s still asks for points after %d calls\n", who, calls);
  std::abort();
}

// The merit at S: a value of the input, a quadratic or concave model with
// coefficients of the input, or the model with a value of the input now
// and then.
struct Merit {
  std::uint8_t kind;
  double c0, c1, c2;
  double operator()(Input& in, double s) const {
    const double model = c0 + c1 * s + c2 * s * s;
    switch (kind % 4) {
      case 0:
        return in.real();
      case 1:
        return model;
      case 2:
        return in.byte() & 1 ? model : in.real();
      default:
        return in.byte() & 1 ? -model : in.plain();
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const std::uint8_t mode = in.byte();
  auto pick = [&in](double plain_value) {
    const std::uint8_t s = in.byte();
    return s & 1 ? plain_value : s & 2 ? in.plain() : in.real();
  };
  const double start = pick(0.0), step0 = pick(1.0), smax = pick(2.0);
  const double tolabs = pick(0.1), tolrel = pick(0.1);
  const Merit f{in.byte(), in.plain(), in.plain(), in.plain()};

  if (!(mode & 1)) {
    IWORD ipt = in.byte() & 1 ? ORVK_SEARCH_START : in.word();
    if (ipt > ORVK_SEARCH_START) ipt = ORVK_SEARCH_START;
    double step = start, fval = f(in, start), w[7] = {};
    ORVK_SEARCH(&ipt, &step, &fval, &tolabs, &tolrel, &step0, &smax, w);
    int calls = 0;
    while (ipt > ORVK_SEARCH_DONE) {
      if (++calls > kMaxCalls) hang("ORVK_SEARCH", calls);
      fval = f(in, step);
      ORVK_SEARCH(&ipt, &step, &fval, &tolabs, &tolrel, &step0, &smax, w);
    }
    return 0;
  }

  // ORVK_NEWTQX on N residuals along DX.
  const IWORD n = in.range(0, 6);
  const std::int64_t ln = declared(n);
  Arr<double> x0(ln), f0(ln), dx(ln), xnew(ln), fnew(ln);
  for (std::int64_t i = 0; i < ln; ++i) {
    x0[i] = in.plain();
    f0[i] = pick(1.0);
    dx[i] = pick(-1.0);
  }
  IWORD nmode = ORVK_NEWTQX_START, ipt = 0, iacc = 0, iforce = in.range(-1, 1);
  double rms0 = 0, rms = 0, step = 0, w[7] = {};
  const double ratio = pick(0.5);
  int calls = 0;
  for (;;) {
    ORVK_NEWTQX(&n, &nmode, &ipt, x0.data(), f0.data(), dx.data(), &step0, &smax, xnew.data(),
                fnew.data(), &tolabs, &tolrel, &rms0, &rms, &step, w, &ratio, &iacc, &iforce);
    if (nmode != ORVK_NEWTQX_EVALUATE) break;
    if (++calls > kMaxCalls) hang("ORVK_NEWTQX", calls);
    for (std::int64_t i = 0; i < ln; ++i) fnew[i] = f(in, xnew[i]);
  }
  return 0;
}
