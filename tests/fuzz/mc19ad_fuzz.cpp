// ORVK_MC19AD: any order, entry count, indices and values; A, IRN, ICN of
// NZ words, ROWLSC and COLLSC of N, W of 5N.
#include "fuzz_input.hpp"
#include "orvika/ma28.h"

using namespace orvika_fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const IWORD n = in.byte() & 0x80 ? in.word() : in.range(-1, 12);
  const IWORD nz = in.byte() & 0x80 ? in.word() : in.range(-1, 40);
  const std::int64_t ln = declared(n), lz = declared(nz), lw = declared(__int128{5} * n);
  if (ln < 0 || lz < 0 || lw < 0) return 0;
  Arr<double> a(lz), r(ln), c(ln), w(lw);
  Arr<IDX16> irn(lz), icn(lz);
  const bool valid = in.byte() & 1;
  for (std::int64_t k = 0; k < lz; ++k) {
    a[k] = in.byte() & 1 ? in.plain() : in.real();
    if (valid && n > 0) {
      irn[k] = static_cast<IDX16>(1 + in.range(0, n - 1));
      icn[k] = static_cast<IDX16>(1 + in.range(0, n - 1));
    } else {
      irn[k] = static_cast<IDX16>(in.bits(2));
      icn[k] = static_cast<IDX16>(in.bits(2));
    }
  }
  ORVK_MC19AD(&n, &nz, a.data(), irn.data(), icn.data(), r.data(), c.data(), w.data());
  return 0;
}
