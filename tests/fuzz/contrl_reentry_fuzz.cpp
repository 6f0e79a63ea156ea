// ORVK_CONTRL re-entered as a host re-enters it: a first factor-and-solve,
// then up to a dozen calls on the same work space (exactly SPENDE words),
// each after one change of the input's choosing: re-solves with the kept
// factors on a new right-hand side, refactors on new values with the kept
// ordering, fresh analyses with another method, ordering or scaling,
// option changes (check mode, restore, right-hand-side count, pivot
// tolerances), another order N over the same work space, and a word of
// the work space overwritten (kept row order, factors, anything).  Where a
// call on sound data (a pattern without repeats, ordinary values, nothing
// overwritten since the matrix was written, pivot tolerance 0.5 or more)
// reports success, its solution must have a small residual, else the
// target aborts.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "fuzz_input.hpp"
#include "orvika/host_stub.h"
#include "orvika/sparselu.h"

using namespace orvika_fuzz;

namespace {

constexpr IWORD kMaxN = 10;

// The matrix of one order: distinct entries, a full diagonal plus entries
// of the input's.
struct Matrix {
  IWORD n = 0;
  std::vector<IWORD> row, col;
  std::vector<double> val;
  void decode(Input& in, IWORD order, bool plain) {
    n = order;
    row.clear();
    col.clear();
    val.clear();
    std::vector<bool> taken(static_cast<std::size_t>(n * n), false);
    auto add = [&](IWORD i, IWORD j) {
      if (taken[static_cast<std::size_t>((i - 1) * n + (j - 1))]) return;
      taken[static_cast<std::size_t>((i - 1) * n + (j - 1))] = true;
      row.push_back(i);
      col.push_back(j);
      val.push_back(plain ? in.plain() : in.real());
    };
    for (IWORD i = 1; i <= n; ++i) add(i, i);
    const IWORD extra = n > 0 ? in.range(0, 3 * n) : 0;
    for (IWORD k = 0; k < extra; ++k) add(1 + in.range(0, n - 1), 1 + in.range(0, n - 1));
  }
  IWORD nz() const { return static_cast<IWORD>(row.size()); }
};

// The host's placement: B at 1, the triplets at the end of the work space.
struct Places {
  IWORD iv = 0, jv = 0, ia = 0, iorn = 0;
};

Places place(Work& w, const Matrix& a, const std::vector<double>& b) {
  ORVK_SPOPT2_T& o = ORVK_SPOPT2;
  const IWORD nz = a.nz();
  Places p;
  p.ia = w.spende - nz + 1;
  p.jv = p.ia - nz;
  p.iv = p.jv - nz;
  p.iorn = p.iv - 2 * a.n - 2;
  for (IWORD k = 0; k < nz; ++k) {
    w.seti(p.iv + k, a.row[static_cast<std::size_t>(k)]);
    w.seti(p.jv + k, a.col[static_cast<std::size_t>(k)]);
    w.setr(p.ia + k, a.val[static_cast<std::size_t>(k)]);
  }
  for (std::size_t k = 0; k < b.size(); ++k) w.setr(1 + static_cast<IWORD>(k), b[k]);
  o.IB = 1;
  o.INPFRM = 1;
  o.IVECT = p.iv;
  o.JVECT = p.jv;
  o.IA = p.ia;
  o.IORN = p.iorn;
  return p;
}

// ||b - A x|| <= 1e-8 (||A|| ||x|| + ||b||) for the first right-hand side;
// aborts otherwise.  Nothing is judged where the solution is not finite or
// beyond the range where the bound holds.
void check_residual(const Matrix& a, const std::vector<double>& b, const Work& w) {
  const IWORD xp = ORVK_SPOPT2.X;
  if (xp < 1 || xp > w.spende - a.n + 1) return;
  std::vector<double> r(b.begin(), b.begin() + a.n), rowsum(static_cast<std::size_t>(a.n), 0.0);
  double xnorm = 0, bnorm = 0;
  for (IWORD i = 0; i < a.n; ++i) {
    const double x = w.getr(xp + i);
    if (!std::isfinite(x) || std::fabs(x) > 1e150) return;
    xnorm = std::fmax(xnorm, std::fabs(x));
    bnorm = std::fmax(bnorm, std::fabs(b[static_cast<std::size_t>(i)]));
  }
  for (IWORD k = 0; k < a.nz(); ++k) {
    const std::size_t i = static_cast<std::size_t>(a.row[static_cast<std::size_t>(k)] - 1);
    const double v = a.val[static_cast<std::size_t>(k)];
    r[i] -= v * w.getr(xp + a.col[static_cast<std::size_t>(k)] - 1);
    rowsum[i] += std::fabs(v);
  }
  double anorm = 0, rnorm = 0;
  for (IWORD i = 0; i < a.n; ++i) {
    anorm = std::fmax(anorm, rowsum[static_cast<std::size_t>(i)]);
    rnorm = std::fmax(rnorm, std::fabs(r[static_cast<std::size_t>(i)]));
  }
  const double bound = 1e-8 * (anorm * xnorm + bnorm);
  if (rnorm <= bound) return;
  std::fprintf(stderr, "CONTRL success: residual %.3e above %.3e (N %lld, method %lld)\n", rnorm,
               bound, static_cast<long long>(a.n), static_cast<long long>(ORVK_SPOPT2.METHOD));
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  fresh_sparse_package();
  ORVK_SPOPT2_T& o = ORVK_SPOPT2;
  o.CHKMODE = in.range(1, 3);
  o.ORDOPT = in.range(1, 5);
  o.METHOD = 1 + static_cast<IWORD>(in.byte() % 7);
  o.SCLOPT = in.range(1, 2);
  o.RSTOPT = in.range(1, 2);
  o.IORNIN = 0;
  o.RNKOPT = in.range(0, 1);
  o.MSGUNIT = in.byte() & 1 ? 0 : 6;
  ORVK_SPOPT1.PIVTL1 = ORVK_SPOPT1.PIVTL2 = in.byte() & 1 ? 0.5 : 1e-4;
  ORVK_SPOPT4.NRHSMX = in.range(1, 2);
  ORVK_SPOPT4.NRHS = in.range(1, ORVK_SPOPT4.NRHSMX);
  const IWORD nrhsmx = ORVK_SPOPT4.NRHSMX;

  IWORD n = in.range(1, kMaxN);
  o.CBSROW = n;
  const std::uint8_t ls = in.byte();
  IWORD spende = ls & 0x80 ? in.range(50, 3000) : 150 * kMaxN + 60 * kMaxN + 600 + in.range(0, 255);
  Work w(spende);
  bool plain = in.byte() & 7;
  Matrix a;
  a.decode(in, n, plain);
  std::vector<double> b(static_cast<std::size_t>(nrhsmx * n));
  for (double& v : b) v = in.plain();
  place(w, a, b);
  bool sound = plain;  // the matrix and B in the work space are the ones decoded
  IWORD nz = a.nz(), ierr = 0;
  double* rw = reinterpret_cast<double*>(w.w.data());
  // The factors in use were made with both pivot tolerances at 0.5 or
  // more (growth at most 3^(N-1)).
  auto tight = [] { return ORVK_SPOPT1.PIVTL1 >= 0.5 && ORVK_SPOPT1.PIVTL2 >= 0.5; };
  bool tight_factors = tight();
  ORVK_CONTRL(w.w.data(), rw, &spende, &n, &nz, &ierr);
  if (ierr != 0) sound = false;  // a repair or a failure: the factors are not of A
  if (sound && tight_factors) check_residual(a, b, w);

  // A new matrix of the order N and its B, placed as the host places them.
  auto new_matrix = [&] {
    a.decode(in, n, true);
    b.assign(static_cast<std::size_t>(nrhsmx * n), 0.0);
    for (double& v : b) v = in.plain();
    place(w, a, b);
    nz = a.nz();
    sound = true;
  };
  for (int round = 0; round < 12 && !in.empty(); ++round) {
    const std::uint8_t what = in.byte();
    switch (what % 8) {
      case 0:  // re-solve with the kept factors on a new right-hand side
        o.METHOD = what & 8 ? 3 : 6;
        for (double& v : b) v = in.plain();
        for (std::size_t k = 0; k < b.size(); ++k) w.setr(1 + static_cast<IWORD>(k), b[k]);
        break;
      case 1:  // refactor new values with the kept ordering
        o.ORDOPT = 6;
        if (what & 8) o.METHOD = 1 + static_cast<IWORD>(in.byte() % 7);
        for (double& v : a.val) v = in.plain();
        place(w, a, b);
        nz = a.nz();
        sound = true;
        break;
      case 2:  // a fresh analysis with other choices
        o.ORDOPT = in.range(1, 5);
        o.METHOD = 1 + static_cast<IWORD>(in.byte() % 7);
        o.SCLOPT = in.range(1, 2);
        new_matrix();
        break;
      case 3:  // options between the calls
        o.CHKMODE = in.range(1, 3);
        o.RSTOPT = in.range(1, 2);
        o.SCLOPT = in.range(1, 2);
        ORVK_SPOPT4.NRHS = in.range(0, 3);
        ORVK_SPOPT1.PIVTL1 = ORVK_SPOPT1.PIVTL2 = what & 8 ? 0.5 : in.real();
        if (what & 16) o.ORDOPT = 6;
        place(w, a, b);  // the matrix and B again (a call without restore spent them)
        nz = a.nz();
        break;
      case 4: {  // another order over the same work space, B written for it
        n = in.range(1, kMaxN);
        o.CBSROW = n;
        if (what & 8) {
          new_matrix();
        } else {
          for (IWORD k = 1; k <= nrhsmx * n; ++k) w.setr(k, in.plain());
          sound = false;
        }
        o.ORDOPT = what & 16 ? 6 : in.range(1, 5);
        break;
      }
      case 5: {  // a word of the kept row order overwritten
        const IWORD at = static_cast<IWORD>(held(o.IORN)) + in.range(0, n);
        w.seti(at, in.byte() & 1 ? std::numeric_limits<IWORD>::min() : in.word());
        o.ORDOPT = 6;
        sound = false;
        break;
      }
      case 6:  // any word of the work space overwritten
        if (w.spende > 0) {
          const IWORD at = 1 + in.range(0, w.spende - 1);
          if (what & 8) w.setr(at, in.real());
          else w.seti(at, in.word());
        }
        sound = false;
        break;
      default:  // another entry count, method or position
        if (what & 8) nz = in.word();
        if (what & 16) o.METHOD = in.word();
        if (what & 32) o.IORN = in.word();
        sound = false;
        break;
    }
    const bool resolve = o.METHOD == 3 || o.METHOD == 6;
    if (!resolve) tight_factors = tight();
    ierr = 0;
    ORVK_CONTRL(w.w.data(), rw, &spende, &n, &nz, &ierr);
    if (ierr != 0) sound = false;
    if (sound && tight_factors && n == a.n && o.METHOD >= 1 && o.METHOD <= 7)
      check_residual(a, b, w);
  }
  return 0;
}
