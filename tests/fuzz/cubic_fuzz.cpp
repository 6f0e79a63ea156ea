// ORVK_CUBIC: any coefficients, interval and print level.
#include "fuzz_input.hpp"
#include "orvika/scalar_roots.h"

using namespace orvika_fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const double a2 = in.real(), a1 = in.real(), a0 = in.real();
  double xmin = in.real();
  const double xmax = in.real();
  const IWORD iprint = in.byte() & 1 ? in.word() : in.range(0, 10);
  double root = 0;
  IWORD nroot = 0;
  ORVK_CUBIC(&a2, &a1, &a0, &xmin, &xmax, &iprint, &root, &nroot);
  return 0;
}
