// The MA28 family re-entered with its kept words changed between calls, as
// a host that overwrites them would: ORVK_MA28AD on a matrix of the input,
// then rounds of changes to LUKEEP, COLNUM and the factor positions of
// ORVK_MA28GD, each followed by ORVK_MA28BD with new values (on the
// analysed pattern or another) and ORVK_MA28CD.  Every array exactly as
// declared (ENTVAL, COLNUM: LICN; ROWNUM: LIRN; LUKEEP: 5N; INTWRK: 14N
// for the analysis, 11N for the new factorisation; RWORK, SOLVEC: N;
// NEWROW, NEWCOL: NZ).  Whatever the kept words hold, the calls must
// answer with a code (MA28BD) or leave the right-hand side (MA28CD), never
// read or write outside their arrays.
#include <vector>

#include "fuzz_input.hpp"
#include "orvika/host_stub.h"
#include "orvika/ma28.h"

using namespace orvika_fuzz;

namespace {

// A 16-bit value: mostly small (-128..127), now and then any.
IDX16 value16(Input& in) {
  const std::uint8_t s = in.byte();
  if (s == 0x80) return static_cast<IDX16>(in.bits(2));
  return static_cast<IDX16>(static_cast<std::int8_t>(s));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  orvk_host_reset();
  ORVK_MA28BK();
  ORVK_MA30BK();
  const std::uint8_t sw = in.byte();
  ORVK_MA28ED.ERRUNT = sw & 1 ? 6 : 0;
  ORVK_MA28ED.WRNUNT = sw & 2 ? 6 : 0;
  ORVK_MA30ED.MSGUNT = sw & 4 ? 6 : 0;
  if (sw & 8) ORVK_MA28ED.USEBTF = ORVK_FALSE;
  if (sw & 16) ORVK_MA28ED.ESTGRW = ORVK_FALSE;

  const IWORD n = 1 + in.byte() % 12;
  const IWORD nz = 1 + in.byte() % 48;
  const IWORD licn = 3 * nz + 2 * n + in.byte() % 32;
  const IWORD lirn = 2 * nz + in.byte() % 16;
  Arr<double> ent(licn), rwork(n), sol(n);
  Arr<IDX16> rownum(lirn), colnum(licn), lukeep(5 * n), intwrk(14 * n);
  std::vector<IDX16> row(nz), col(nz);
  for (IWORD k = 0; k < nz; ++k) {
    row[k] = static_cast<IDX16>(1 + in.byte() % n);
    col[k] = static_cast<IDX16>(1 + in.byte() % n);
    ent[k] = in.plain();
    rownum[k] = row[k];
    colnum[k] = col[k];
  }
  const double pivthr = 0.1;
  IWORD istat = 0;
  ORVK_MA28AD(&n, &nz, ent.data(), &licn, rownum.data(), &lirn, colnum.data(), &pivthr,
              lukeep.data(), intwrk.data(), rwork.data(), &istat);
  if (istat < 0) return 0;

  const int rounds = 1 + in.byte() % 4;
  for (int r = 0; r < rounds; ++r) {
    const int changes = in.byte() % 4;
    for (int c = 0; c < changes; ++c) {
      const std::uint8_t t = in.byte();
      const IWORD at = static_cast<IWORD>(in.bits(2));
      switch (t % 4) {
        case 0:
          lukeep[at % (5 * n)] = value16(in);
          break;
        case 1:
          colnum[at % licn] = value16(in);
          break;
        case 2:
          ORVK_MA28GD.LUFRST += static_cast<std::int8_t>(in.byte());
          break;
        default:
          ORVK_MA28GD.LULAST += static_cast<std::int8_t>(in.byte());
          break;
      }
    }
    // New values on the analysed pattern, or on indices of the input.
    const bool other = in.byte() & 1;
    Arr<IDX16> newrow(nz), newcol(nz), intwrk2(11 * n);
    for (IWORD k = 0; k < nz; ++k) {
      ent[k] = in.plain();
      newrow[k] = other ? static_cast<IDX16>(1 + in.byte() % n) : row[k];
      newcol[k] = other ? static_cast<IDX16>(1 + in.byte() % n) : col[k];
    }
    ORVK_MA28BD(&n, &nz, ent.data(), &licn, newrow.data(), newcol.data(), colnum.data(),
                lukeep.data(), intwrk2.data(), rwork.data(), &istat);
    for (IWORD i = 0; i < n; ++i) sol[i] = in.plain();
    const IWORD solmod = 1 + in.byte() % 2;
    ORVK_MA28CD(&n, ent.data(), &licn, colnum.data(), lukeep.data(), sol.data(), rwork.data(),
                &solmod);
  }
  return 0;
}
