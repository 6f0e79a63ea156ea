// FCONT_SOLVE through its rounds with a parameter file "fcont_solve.par"
// (in the working directory) made from the input: known keywords with any
// values, or any bytes.  Storage, Jacobian mode, homotopy, options, bounds,
// scale factors, work lengths (the work arrays exactly as long as
// declared), residuals and Jacobian values from a small model mixed with
// values of the input, and failed evaluations.
#include <cstdio>
#include <cstring>
#include <string>

#include "fcont/fcont.hpp"
#include "fuzz_input.hpp"
#include "orvika/fcont.h"
#include "orvika/host_stub.h"
#include "orvika/sparselu.h"

using namespace orvika_fuzz;
namespace ip = orvika::fcont::ip;
namespace rp = orvika::fcont::rp;

namespace {

// Both markers fill every option slot and are stored again in the IMISS and RMISS slots below, so
// any slot the input leaves alone holds the declared missing value.
constexpr IWORD kImiss = 999999;
constexpr double kRmiss = 1e30;

// A first byte below 0x40 removes the file, so this run finds none from an earlier input; 0xe0 and
// above writes up to 200 raw bytes; anything else writes up to eight keyword lines.
void write_parameter_file(Input& in) {
  const std::uint8_t s = in.byte();
  if (s < 0x40) {
    std::remove("fcont_solve.par");
    return;
  }
  std::string text;
  if (s >= 0xe0) {
    const int len = in.range(0, 200);
    for (int k = 0; k < len; ++k) text += static_cast<char>(in.byte());
  } else {
    const int lines = in.range(0, 8);
    for (int l = 0; l < lines; ++l) {
      // Keyword names come from the directory (mode 4, kind 1 or 2, index 1..22).
      const IWORD mode = 4, kind = in.range(1, 2);
      IWORD index = in.range(1, 22), pos = 0, len = 0;
      char name[32];
      std::memset(name, ' ', sizeof name);
      FCONT_GETINFO(&mode, &kind, name, &index, &pos, &len, sizeof name);
      // A length outside 1..32 gives an empty key, which becomes "X", so each line still starts
      // with a keyword.
      std::string key(name, name + (len > 0 && len <= 32 ? len : 0));
      if (key.empty()) key = "X";
      // Bit 0 drops the leading blank, bit 1 picks " = " over a blank, bit 2 an integer over a
      // real, bit 3 that text over a small integer, and bit 4 a CRLF ending.
      const std::uint8_t t = in.byte();
      text += (t & 1) ? key : std::string(1, ' ') + key;
      text += (t & 2) ? " = " : " ";
      char value[64];
      if (t & 4)
        std::snprintf(value, sizeof value, "%lld", static_cast<long long>(in.word()));
      else
        std::snprintf(value, sizeof value, "%.17g", in.real());
      text += (t & 8) ? std::string(value) : std::to_string(in.range(-5, 200));
      text += (t & 16) ? "\r\n" : "\n";
    }
  }
  // Binary mode keeps "\r\n" exactly as built.
  if (FILE* f = std::fopen("fcont_solve.par", "wb")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  // Each input starts from the same host and sparse-package state.
  fresh_sparse_package();
  if (in.byte() & 1) {
    ORVK_SPOPT2.METHOD = in.range(0, 8);
    ORVK_SPOPT2.ORDOPT = in.range(0, 6);
    ORVK_SPOPT2.SCLOPT = in.range(0, 1);
    ORVK_SPOPT1.PIVTL1 = in.real();
    ORVK_SPOPT1.PIVTL2 = in.real();
  }
  write_parameter_file(in);

  IWORD istore = in.range(1, 2), jmode = in.range(0, 5), ihom = in.range(0, 5);
  // A 0xff byte replaces the storage code with any integer, not only 1 or 2.
  if (in.byte() == 0xff) istore = in.word();
  IWORD n = in.byte() & 0x80 ? in.word() : in.range(0, 5);
  const std::int64_t ln = declared(n);
  // Inputs whose N is longer than kMaxLen or above 64 are skipped.
  if (ln < 0 || n > 64) return 0;
  IWORD nz = istore == 1 ? in.range(0, 20) : 0;
  if (istore == 1 && in.byte() == 0xff) nz = in.word();
  const std::int64_t lz = declared(nz);
  if (lz < 0) return 0;
  // LDB is N, or any value in -1..8 regardless of N.
  IWORD ldb = in.byte() & 0x80 ? in.range(-1, 8) : n;
  // With ISTORE 1 the Jacobian holds NZ triplet values, otherwise LDB*N dense values; the product
  // is taken in 128 bits, and a negative one such as LDB -1, N 3 gives length 0.
  const std::int64_t la = istore == 1 ? lz : declared(__int128{ldb} * n);
  if (la < 0) return 0;
  Arr<double> x(ln), f(ln), ajac(la), xlb(ln), xub(ln), fscale(ln), xscale(ln);
  Arr<IWORD> irn(lz), icn(lz), iperm(ln);
  for (std::int64_t i = 0; i < ln; ++i) {
    const std::uint8_t s = in.byte();
    x[i] = s & 1 ? in.plain() : in.real();
    xlb[i] = s & 2 ? -1e20 : in.real();
    xub[i] = s & 4 ? 1e20 : in.real();
    fscale[i] = s & 8 ? 0.0 : in.real();
    xscale[i] = s & 16 ? 0.0 : in.real();
    iperm[i] = s & 32 ? i + 1 : in.word();
  }
  for (std::int64_t k = 0; k < lz; ++k) {
    const std::uint8_t s = in.byte();
    // Bit 0 cycles the rows and bit 2 advances the column every N entries: k 7, N 3 gives row 2,
    // column 3.
    irn[k] = s & 1 && n > 0 ? 1 + (k % n) : s & 2 && n > 0 ? 1 + in.range(0, n - 1) : in.word();
    icn[k] = s & 4 && n > 0 ? 1 + (k / n) % n : s & 8 && n > 0 ? 1 + in.range(0, n - 1) : in.word();
  }
  IWORD iparam[14], iinfo[47] = {};
  double rparam[20], rinfo[21] = {};
  for (IWORD& v : iparam) v = kImiss;
  for (double& v : rparam) v = kRmiss;
  iparam[ip::IMISS - 1] = kImiss;
  rparam[rp::RMISS - 1] = kRmiss;
  iparam[ip::KPLUNT - 1] = 0;
  iparam[ip::KPTUNT - 1] = 0;
  iparam[ip::FINMSG - 1] = 0;
  const int nset = in.range(0, 6);
  for (int k = 0; k < nset; ++k) {
    if (in.byte() & 1)
      iparam[in.range(ip::KPLLEV, 13)] = in.byte() & 1 ? in.range(-1, 20) : in.word();
    else
      rparam[in.range(1, 19)] = in.real();
  }
  // Units other than 0 write files or call the message routine: silent.
  iparam[ip::KPLUNT - 1] = 0;
  iparam[ip::KPTUNT - 1] = 0;
  const IWORD mxname = 0, mfname = 0;
  // held keeps the formulas small and their sign intact; N 5, NZ 0 gives LIW 25 and LW 488.
  const __int128 N = held(n), NZ = held(nz);
  IWORD liw = static_cast<IWORD>(NZ + 3 * N + 10),
        lw = static_cast<IWORD>(11 * N + 8 + N * N + NZ + 40 * (NZ + N) + 200);
  // Shifts around the formula lengths make work arrays both short and long.
  if (in.byte() & 1) liw += in.range(-20, 20);
  if (in.byte() & 1) lw += in.range(-300, 300);
  if (in.byte() == 0xff) lw = in.word();
  const std::int64_t liw_l = declared(liw), lw_l = declared(lw);
  if (liw_l < 0 || lw_l < 0) return 0;
  Arr<IWORD> iw(liw_l);
  Arr<double> w(lw_l);
  // Residual model: F(i) = K1 X(i)^3 + K2 X(i+1) - 1 + RLAM.
  const double k1 = in.plain(), k2 = in.plain();
  IWORD isolv = FCONT_START, iferr = FCONT_EVAL_OK;
  double rlam = 0;
  for (int round = 0; round < 400; ++round) {
    FCONT_SOLVE(&isolv, &istore, &jmode, &ihom, &iferr, &n, x.data(), &rlam, f.data(), &nz,
                irn.data(), icn.data(), &ldb, ajac.data(), iperm.data(), iparam, rparam, iinfo,
                rinfo, xlb.data(), xub.data(), fscale.data(), xscale.data(), &mxname, nullptr,
                &mfname, nullptr, nullptr, nullptr,
                &liw, iw.data(), &lw, w.data());
    // Codes at or above FCONT_SOLVED, or below FCONT_NEW_POINT, end the loop; the others are
    // requests answered below before the next call.
    if (isolv >= FCONT_SOLVED || isolv < FCONT_NEW_POINT) break;
    const std::uint8_t s = in.byte();
    // Only a 0xfe byte reports a failed evaluation.
    iferr = s == 0xfe ? FCONT_EVAL_FAILED : FCONT_EVAL_OK;
    if (isolv == FCONT_REQ_RESIDUALS) {
      for (std::int64_t i = 0; i < ln; ++i) {
        // The last row has no X(i+1) and uses 0.
        const double xn = i + 1 < ln ? x[i + 1] : 0.0;
        f[i] = s & 1 ? in.real() : k1 * x[i] * x[i] * x[i] + k2 * xn - 1.0 + rlam;
      }
    } else if (isolv == FCONT_REQ_JACOBIAN) {
      // Model Jacobian: diagonal 3 K1 X(i)^2, superdiagonal K2; dense entry k sits at row k mod
      // LDB, column k / LDB, so k 7, LDB 3 is row 1, column 2, value K2.
      for (std::int64_t k = 0; k < la; ++k) {
        double v = 0.0;
        IWORD i = -1, j = -1;
        // Triplets outside 1..N, and dense padding rows at or beyond N, get 0.
        if (istore == 1 && irn[k] >= 1 && irn[k] <= n && icn[k] >= 1 && icn[k] <= n) {
          i = irn[k] - 1;
          j = icn[k] - 1;
        } else if (istore != 1 && ldb > 0) {
          i = k % ldb;
          j = k / ldb;
        }
        if (i >= 0 && i < n && j >= 0 && j < n)
          v = i == j ? 3.0 * k1 * x[i] * x[i] : (j == i + 1 ? k2 : 0.0);
        ajac[k] = s & 2 ? in.real() : v;
      }
    }
    // Once the input is used up, byte() returns zeros; rounds continue so until round 60.
    if (in.empty() && round > 60) break;
  }
  return 0;
}
