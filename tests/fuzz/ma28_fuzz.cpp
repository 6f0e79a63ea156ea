// ORVK_MA28AD, then ORVK_MA28BD with new values and ORVK_MA28CD on the
// factors, with the switches of the family's blocks from the input: any
// order, entry counts, file lengths, indices and values; every array
// exactly as declared (ENTVAL, COLNUM: LICN; ROWNUM: LIRN; LUKEEP: 5N;
// INTWRK: 14N for the analysis, 11N for the new factorisation; RWORK,
// SOLVEC: N; NEWROW, NEWCOL: NZ).  The solve follows only a call that
// left factors.
#include "fuzz_input.hpp"
#include "orvika/host_stub.h"
#include "orvika/ma28.h"

using namespace orvika_fuzz;

namespace {

LWORD flag(Input& in) { return in.byte() & 1 ? ORVK_TRUE : ORVK_FALSE; }

IDX16 index(Input& in, IWORD n, bool sound) {
  if (sound && n > 0) return static_cast<IDX16>(1 + in.range(0, n - 1));
  return static_cast<IDX16>(in.bits(2));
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
  ORVK_MC23BD.MSGUNT = sw & 8 ? 6 : 0;
  if (sw & 16) {
    ORVK_MA28ED.USEBTF = flag(in);
    ORVK_MA28ED.ESTGRW = flag(in);
    ORVK_MA28FD.STPSTR = flag(in);
    ORVK_MA28FD.STPNUM = flag(in);
    ORVK_MA30ED.STPSPC = flag(in);
  }
  if (sw & 32) ORVK_MA28FD.SMLPIV = in.real();

  const IWORD n = in.byte() & 0x80 ? in.word() : in.range(0, 10);
  const IWORD nz = in.byte() & 0x80 ? in.word() : in.range(0, 40);
  const IWORD nzr = nz >= 0 && nz <= 40 ? nz : 0;
  const IWORD licn = in.byte() & 0x80 ? in.word() : nzr * in.range(1, 6) + in.range(0, 20);
  const IWORD lirn = in.byte() & 0x80 ? in.word() : nzr * in.range(1, 4) + in.range(0, 20);
  const std::int64_t ln = declared(n), lc = declared(licn), lr = declared(lirn),
                     l5 = declared(__int128{5} * n), l14 = declared(__int128{14} * n),
                     l11 = declared(__int128{11} * n), lz = declared(nz);
  if (ln < 0 || lc < 0 || lr < 0 || l5 < 0 || l14 < 0 || l11 < 0 || lz < 0) return 0;
  Arr<double> ent(lc), rwork(ln), sol(ln);
  Arr<IDX16> rownum(lr), colnum(lc), lukeep(l5), intwrk(l14);
  const bool sound = in.byte() & 7;
  for (IWORD k = 0; k < nzr; ++k) {
    const double v = in.byte() & 1 ? in.plain() : in.real();
    const IDX16 r = index(in, n, sound), c = index(in, n, sound);
    if (k < lc) {
      ent[k] = v;
      colnum[k] = c;
    }
    if (k < lr) rownum[k] = r;
  }
  const double pivthr = in.byte() & 1 ? 0.1 : in.real();
  IWORD istat = 0;
  ORVK_MA28AD(&n, &nz, ent.data(), &licn, rownum.data(), &lirn, colnum.data(), &pivthr,
              lukeep.data(), intwrk.data(), rwork.data(), &istat);

  if (in.byte() & 1) {
    // New values on the pattern (or on another one).
    const IWORD nz2 = in.byte() & 0x80 ? in.word() : nzr;
    const std::int64_t lz2 = declared(nz2);
    if (lz2 < 0) return 0;
    Arr<IDX16> newrow(lz2), newcol(lz2), intwrk2(l11);
    for (std::int64_t k = 0; k < lz2; ++k) {
      if (k < lc) ent[k] = in.byte() & 1 ? in.plain() : in.real();
      newrow[k] = index(in, n, sound);
      newcol[k] = index(in, n, sound);
    }
    ORVK_MA28BD(&n, &nz2, ent.data(), &licn, newrow.data(), newcol.data(), colnum.data(),
                lukeep.data(), intwrk2.data(), rwork.data(), &istat);
  }
  (void)lz;
  // A solve needs factors: after a failed call there are none to use.
  if (istat < 0 && istat != ORVK_MA28_DUPLICATES_SUMMED) return 0;
  for (std::int64_t i = 0; i < ln; ++i) sol[i] = in.plain();
  const IWORD solmod = in.range(0, 2);
  ORVK_MA28CD(&n, ent.data(), &licn, colnum.data(), lukeep.data(), sol.data(), rwork.data(),
              &solmod);
  return 0;
}
