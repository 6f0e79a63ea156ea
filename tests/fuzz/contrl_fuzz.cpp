// ORVK_CONTRL in both input forms with every method, ordering, scaling,
// check mode and right-hand-side count, then re-solves and reuses of the
// ordering on the same work space (the work space exactly SPENDE words).
// Entries, row pointers, positions and values come from the input, mostly
// sound, sometimes anything.
#include <vector>

#include "fuzz_input.hpp"
#include "orvika/host_stub.h"
#include "orvika/sparselu.h"

using namespace orvika_fuzz;

namespace {

IWORD option(Input& in, IWORD lo, IWORD hi) { return in.byte() & 0x80 ? in.word() : in.range(lo, hi); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  fresh_sparse_package();
  ORVK_SPOPT2_T& o = ORVK_SPOPT2;
  o.CHKMODE = option(in, 1, 3);
  o.INPFRM = option(in, 1, 2);
  o.ORDOPT = option(in, 1, 5);
  o.METHOD = option(in, 1, 7);
  o.SCLOPT = option(in, 0, 1);
  o.RSTOPT = option(in, 0, 1);
  o.IORNIN = option(in, 0, 1);
  o.CBSROW = option(in, 0, 12);
  o.RNKOPT = option(in, 0, 1);
  o.MSGUNIT = in.byte() & 1 ? 0 : 6;
  if (in.byte() & 1) {
    ORVK_SPOPT1.PIVTL1 = in.real();
    ORVK_SPOPT1.PIVTL2 = in.real();
    ORVK_SPOPT1.SPCFAC = in.real();
  }
  ORVK_SPOPT4.NRHSMX = option(in, 0, 2);
  ORVK_SPOPT4.NRHS = option(in, 0, 2);
  const IWORD nrhsmx = ORVK_SPOPT4.NRHSMX == 2 ? 2 : 1;

  IWORD n = in.byte() & 0x80 ? in.word() : in.range(0, 10);
  const IWORD nzin = in.range(0, 40);
  const IWORD nn = n >= 0 && n <= 10 ? n : 0;
  // Work length: a multiple of the entries and order, or any length.
  const std::uint8_t ls = in.byte();
  IWORD spende = ls & 0x80 ? in.range(0, 3000) : 120 * (nn + nzin) + 400 + in.range(0, 255);
  if (ls == 0xff) spende = in.word();
  const std::int64_t lw = declared(spende);
  if (lw < 0) return 0;
  Work w(lw);

  // Right-hand sides at 1 (IB), the matrix at the end.
  o.IB = in.byte() & 0x40 ? in.word() : 1;
  for (IWORD k = 1; k <= nrhsmx * nn; ++k) w.setr(k, in.byte() & 1 ? in.plain() : in.real());
  std::vector<IWORD> row(nzin), col(nzin);
  std::vector<double> val(nzin);
  for (IWORD k = 0; k < nzin; ++k) {
    const std::uint8_t s = in.byte();
    row[k] = s & 0x80 || nn == 0 ? in.word() : 1 + in.range(0, nn - 1);
    col[k] = s & 0x40 || nn == 0 ? in.word() : 1 + in.range(0, nn - 1);
    val[k] = s & 0x20 ? in.real() : in.plain();
  }
  IWORD nz = in.byte() & 0x80 ? in.word() : nzin;
  // Places from the end of the work space (held near the range for any
  // length, so that the arithmetic of the placement stays in range).
  const IWORD end = static_cast<IWORD>(held(spende));
  const IWORD ia = end - nzin + 1;
  if (o.INPFRM != 2) {
    const IWORD jv = ia - nzin, iv = jv - nzin, iorn = iv - 2 * nn - 2;
    for (IWORD k = 0; k < nzin; ++k) {
      w.seti(iv + k, row[k]);
      w.seti(jv + k, col[k]);
      w.setr(ia + k, val[k]);
    }
    o.IVECT = iv;
    o.JVECT = jv;
    o.IORN = iorn;
  } else {
    // Rows: the entries taken in row order of their (sound) row numbers,
    // the pointers sometimes replaced by any value.
    const IWORD irp = 2 * nrhsmx * nn + 10 + in.range(0, 30), ici = ia - nzin - 5;
    std::vector<IWORD> cnt(nn + 2, 0);
    IWORD pos = 0;
    for (IWORD i = 1; i <= nn; ++i) {
      for (IWORD k = 0; k < nzin; ++k)
        if (row[k] == i) {
          w.seti(ici + pos, col[k]);
          w.setr(ia + pos, val[k]);
          ++pos;
          ++cnt[i];
        }
    }
    IWORD p = 1;
    w.seti(irp, 1);
    for (IWORD i = 1; i <= nn; ++i) {
      p += cnt[i];
      w.seti(irp + i, in.byte() & 0x20 ? in.word() : p);
    }
    if (!(in.byte() & 0x10)) nz = pos;
    o.IRP = irp;
    o.ICI = ici;
    o.IORN = irp + nn + 2;
  }
  o.IA = ia;
  if (o.IORNIN == 1)
    for (IWORD i = 0; i < nn; ++i)
      w.seti(static_cast<IWORD>(held(o.IORN)) + i, in.byte() & 0x80 ? in.word() : i + 1);
  if (in.byte() == 0xff) {
    // Positions anywhere.
    o.IRP = in.word();
    o.ICI = in.word();
    o.IVECT = in.word();
    o.JVECT = in.word();
    o.IA = in.word();
    o.IORN = in.word();
  }

  IWORD ierr = 0;
  double* rw = reinterpret_cast<double*>(w.w.data());
  ORVK_CONTRL(w.w.data(), rw, &spende, &n, &nz, &ierr);

  // Re-solves with kept factors, reuse of the ordering, new values or
  // right-hand sides in the places the last call left them.
  for (int round = 0; round < 3 && !in.empty(); ++round) {
    const std::uint8_t s = in.byte();
    if (s & 1) o.METHOD = s & 2 ? 3 : 6;
    else o.METHOD = in.range(1, 7);
    o.ORDOPT = s & 4 ? 6 : in.range(1, 6);
    if (s & 8)
      for (IWORD k = 1; k <= nrhsmx * nn; ++k)
        w.setr(static_cast<IWORD>(held(o.IB)) + k - 1, in.plain());
    if (s & 16)
      for (IWORD k = 0; k < nzin; ++k) w.setr(static_cast<IWORD>(held(o.IA)) + k, in.plain());
    if (s & 32) ORVK_SPOPT4.NRHS = in.range(0, 2);
    if (s & 64) nz = in.word();
    ierr = 0;
    ORVK_CONTRL(w.w.data(), rw, &spende, &n, &nz, &ierr);
  }
  return 0;
}
