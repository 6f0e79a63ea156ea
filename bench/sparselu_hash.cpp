// Fingerprints of ORVK_CONTRL's results, for proving that a speed-up leaves
// every result bit for bit as it was: for each matrix, method, ordering and
// scaling option it runs the full path, a refactor with the kept ordering
// (ORDOPT 6) on the same values, a re-solve with the kept factors (methods
// 3 and 6), and a refactor on perturbed values (pivots may change), and
// prints per call the code and FNV-1a hashes of X, of the whole work space
// and of the option block.  Methods 4 and 5 run also with the deferral
// thresholds CBSROW = 0 and 3 (lines tagged c0, c3) besides CBSROW = N.
// Run it on two builds and diff the output:
//
//   sparselu_hash [--quick] > before.txt   ...   diff before.txt after.txt
//
// With ORVIKA_HASH_NO_SEGMENTS=1 in the environment the work-space hash of
// methods 4 and 5 leaves out their segment area IA(NZ+1..MAXA), whose
// leftovers are scratch, for comparing builds that differ only there.
// With ORVIKA_HASH_X_ONLY=1 each line carries only the code and the hash
// of X (the work-space and option-block hashes printed as 0), for
// comparing builds whose layout or scratch differs.  With ORVIKA_HASH_BERR=1
// each line ends with the normwise backward error of X against the
// caller's triplets and B (computed here, independently of the package),
// which tells the lines whose solution fails an accuracy limit.  With
// ORVIKA_HASH_TOL=1 each line ends with ORVK_SPOPT5's PIVTL1/PIVTL2 (the
// tolerances of the factors that made the solution), ORVIKA_HASH_PIVTL=v
// runs every call at pivot tolerances v (0.01 when not given; 1e-4 is the
// package's default), and ORVIKA_HASH_ONLY=name runs only the matrices
// whose name contains it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../tests/support/generators.hpp"
#include "../tests/support/mtx.hpp"
#include "flowsheet_gen.hpp"
#include "orvika/sparselu.h"
#include "orvika/units.h"
#include "sparselu/sparselu.hpp"

namespace {

bool env_on(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && v[0] == '1';
}
const bool g_no_segments = env_on("ORVIKA_HASH_NO_SEGMENTS");
const bool g_x_only = env_on("ORVIKA_HASH_X_ONLY");
const bool g_berr = env_on("ORVIKA_HASH_BERR");
const bool g_tol = env_on("ORVIKA_HASH_TOL");
const double g_pivtl = std::getenv("ORVIKA_HASH_PIVTL") ? std::atof(std::getenv("ORVIKA_HASH_PIVTL")) : 0.01;

using orvika_test::Triplets;
using orvika_bench::banded;
using orvika_bench::bordered;

struct Fnv {
  std::uint64_t h = 1469598103934665603ULL;
  void add(const void* p, std::size_t len) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < len; ++i) h = (h ^ b[i]) * 1099511628211ULL;
  }
};

// The package's messages go to kUnit, whose lines are hashed into g_text
// (reset before each call).
constexpr int kUnit = 77;
Fnv g_text;
void text_sink(void*, int, const char* text, std::size_t len) {
  g_text.add(text, len);
  g_text.add("\n", 1);
}

// Convection-diffusion on a K x K grid, upwind, strong convection.
Triplets convdiff(long k) {
  Triplets m;
  m.name = "convdiff_" + std::to_string(k);
  m.n = k * k;
  for (long i = 0; i < k; ++i)
    for (long j = 0; j < k; ++j) {
      const long r = i * k + j + 1;
      auto put = [&](long ii, long jj, double v) {
        if (ii < 0 || jj < 0 || ii >= k || jj >= k) return;
        m.add(r, ii * k + jj + 1, v);
      };
      put(i, j, 4.0 + 50.0);
      put(i - 1, j, -1.0 - 50.0);
      put(i + 1, j, -1.0);
      put(i, j - 1, -1.0);
      put(i, j + 1, -1.0 + 0.5 * static_cast<double>((i + j) % 3));
    }
  return m;
}

// N equations, three dense rows and three dense columns placed first, a
// dominant diagonal.
Triplets arrow(long n) {
  Triplets m;
  m.name = "arrow_" + std::to_string(n);
  m.n = n;
  for (long i = 1; i <= n; ++i) {
    if (i <= 3) {
      for (long j = 1; j <= n; ++j) m.add(i, j, i == j ? 4.0 * static_cast<double>(n) : 1.0 / static_cast<double>(1 + (i + j) % 5));
      continue;
    }
    for (long j = 1; j <= 3; ++j) m.add(i, j, 1.0 / static_cast<double>(1 + (i + j) % 5));
    m.add(i, i, 10.0);
  }
  return m;
}

struct Run {
  std::vector<IWORD> w;
  IWORD spende = 0, n = 0, nz = 0, ierr = 0;
  IWORD pos[53] = {};
  IWORD cbsrow = -1;  // CBSROW of methods 4 and 5; -1 for N

  static void options(IWORD method, IWORD ordopt, IWORD sclopt, IWORD n, IWORD cbsrow = -1) {
    ORVK_SPARMI.INTRAT = 1;
    ORVK_INITSP();
    ORVK_SPOPT2.METHOD = method;
    ORVK_SPOPT2.ORDOPT = ordopt;
    ORVK_SPOPT2.SCLOPT = sclopt;
    ORVK_SPOPT2.RSTOPT = method == 2 || method == 3 ? 2 : 1;  // method 2 keeps its factors in the matrix arrays
    ORVK_SPOPT2.CBSROW = cbsrow < 0 ? n : cbsrow;
    ORVK_SPOPT1.PIVTL1 = g_pivtl;
    ORVK_SPOPT1.PIVTL2 = g_pivtl;
    ORVK_SPOPT4 = {1, 1};
    ORVK_SPOPT2.MSGUNIT = kUnit;
  }
  IWORD call() {
    g_text = Fnv{};
    ORVK_CONTRL(w.data(), reinterpret_cast<double*>(w.data()), &spende, &n, &nz, &ierr);
    return ierr;
  }
  void setr(IWORD q, double v) { std::memcpy(&w[q - 1], &v, sizeof v); }
  void set_b(const Triplets& m) {
    for (IWORD i = 1; i <= m.n; ++i) setr(i, 1.0 + 1e-3 * static_cast<double>(i % 7));
  }
  // Places the triplets at the end of the work space, B at 1, and makes
  // the full call; the work space is doubled while the factors lack room.
  bool first(const Triplets& m, IWORD method, IWORD ordopt, IWORD sclopt) {
    const long nzz = m.nz();
    spende = 6 * (9 * (m.n + nzz / 4 + (m.n + (5 * m.n) / 8 + nzz / 2)) + 90 + 3 * nzz + 4 * m.n);
    for (;; spende *= 2) {
      n = m.n;
      nz = nzz;
      w.assign(spende, 0);
      set_b(m);
      const IWORD ia = spende - nz + 1, jv = ia - nz, iv = jv - nz;
      for (IWORD k = 0; k < nz; ++k) {
        w[iv + k - 1] = m.row[k];
        w[jv + k - 1] = m.col[k];
        setr(ia + k, m.val[k]);
      }
      options(method, ordopt, sclopt, n, cbsrow);
      ORVK_SPOPT2.IB = 1;
      ORVK_SPOPT2.IVECT = iv;
      ORVK_SPOPT2.JVECT = jv;
      ORVK_SPOPT2.IA = ia;
      call();
      if ((ierr != -9 && ierr != -10) || spende > 30000000) break;
    }
    std::memcpy(pos, &ORVK_SPOPT2, sizeof pos);
    return ierr >= 0;
  }
  // Puts values V into the kept layout (triplets, in the caller's order).
  void refill(const Triplets& m, const std::vector<double>& v) {
    std::memcpy(reinterpret_cast<IWORD*>(&ORVK_SPOPT2) + 12, pos + 12, 41 * sizeof(IWORD));
    for (IWORD k = 0; k < nz; ++k) {
      w[ORVK_SPOPT2.IVECT + k - 1] = m.row[k];
      w[ORVK_SPOPT2.JVECT + k - 1] = m.col[k];
      setr(ORVK_SPOPT2.IA + k, v[k]);
    }
  }
  // ||b - A x|| / (||A|| ||x|| + ||b||) (max norms) of X for the triplets
  // of M with values V and the right-hand side of set_b; NaN when the call
  // failed or changed the order.
  double berr(const Triplets& m, const std::vector<double>& v) const {
    if (ierr < 0 || n != m.n) return NAN;
    std::vector<double> r(n), as(n, 0.0), x(n);
    for (IWORD i = 0; i < n; ++i) {
      r[i] = 1.0 + 1e-3 * static_cast<double>((i + 1) % 7);
      std::memcpy(&x[i], &w[ORVK_SPOPT2.X - 1 + i], sizeof(double));
    }
    double bn = 0.0, rn = 0.0, an = 0.0, xn = 0.0;
    for (IWORD i = 0; i < n; ++i) bn = std::max(bn, std::fabs(r[i]));
    for (long k = 0; k < m.nz(); ++k) {
      r[m.row[k] - 1] -= v[k] * x[m.col[k] - 1];
      as[m.row[k] - 1] += std::fabs(v[k]);
    }
    for (IWORD i = 0; i < n; ++i) {
      rn = std::max(rn, std::fabs(r[i]));
      an = std::max(an, as[i]);
      xn = std::max(xn, std::fabs(x[i]));
    }
    return rn / (an * xn + bn);
  }
  void print(const char* what, const Triplets& m, IWORD method, IWORD ordopt, IWORD sclopt, Fnv& total,
             const std::vector<double>& vals) {
    Fnv hx, hw, hp;
    if (ierr >= 0 && ORVK_SPOPT2.X >= 1 && ORVK_SPOPT2.X + n - 1 <= spende) hx.add(&w[ORVK_SPOPT2.X - 1], n * sizeof(IWORD));
    if (g_x_only) {
      hw.h = hp.h = 0;
    } else {
      std::vector<IWORD> v(w);
      const auto clear = [&](IWORD lo, IWORD hi) {
        for (IWORD q = std::max<IWORD>(lo, 1); q <= std::min<IWORD>(hi, spende); ++q) v[q - 1] = 0;
      };
      // The scratch words of the factoring method's calls (a re-solve
      // leaves those of the factors' call, which succeeded).
      const bool resolve = std::strcmp(what, "resolve") == 0;
      orvika::SpWordRun runs[2];
      const int nr = orvika::sp_scratch_runs(ORVK_SPOPT2, n, method, ORVK_SPOPT2.RSTOPT,
                                             resolve ? 0 : ierr, runs);
      for (int k = 0; k < nr; ++k) clear(runs[k].first, runs[k].first + runs[k].count - 1);
      // The segment area of methods 4 and 5, IA(NZ+1..MAXA), left out.
      if (g_no_segments && (method == 4 || method == 5))
        clear(ORVK_SPOPT2.IA + nz, ORVK_SPOPT2.IA + ORVK_SPOPT2.MAXA - 1);
      hw.add(v.data(), v.size() * sizeof(IWORD));
    }
    if (!g_x_only) {
      hp.add(&ORVK_SPOPT2, sizeof ORVK_SPOPT2);
      hp.add(&ORVK_SPOPT5, sizeof ORVK_SPOPT5);
    }
    const std::string tag = cbsrow < 0 ? "" : " c" + std::to_string(cbsrow);
    std::printf("%-16s m%ld o%ld s%ld%s %-8s ierr %4ld n %6ld nz %8ld  x %016llx  w %016llx  p %016llx  t %016llx",
                m.name.c_str(), static_cast<long>(method), static_cast<long>(ordopt), static_cast<long>(sclopt), tag.c_str(), what,
                static_cast<long>(ierr), static_cast<long>(n), static_cast<long>(nz),
                static_cast<unsigned long long>(hx.h), static_cast<unsigned long long>(hw.h),
                static_cast<unsigned long long>(hp.h), static_cast<unsigned long long>(g_text.h));
    if (g_berr) std::printf("  berr %8.1e", berr(m, vals));
    if (g_tol) std::printf("  tol %.0e/%.0e", ORVK_SPOPT5.PIVTL1, ORVK_SPOPT5.PIVTL2);
    std::printf("\n");
    total.add(&ierr, sizeof ierr);
    total.add(&hx.h, sizeof hx.h);
    total.add(&hw.h, sizeof hw.h);
    total.add(&hp.h, sizeof hp.h);
    total.add(&g_text.h, sizeof g_text.h);
  }
};

void run_matrix(const Triplets& m, bool quick, Fnv& total) {
  const IWORD methods[] = {1, 2, 4, 5, 7};
  const IWORD ordopts_full[] = {1, 2, 3, 4, 5};
  const IWORD ordopts_quick[] = {4, 5};
  std::vector<double> pert(m.val);
  for (long k = 0; k < m.nz(); ++k) pert[k] *= std::pow(10.0, 2.0 * std::sin(0.7 * static_cast<double>(k)));
  for (IWORD method : methods)
    for (IWORD ordopt : quick ? std::vector<IWORD>(ordopts_quick, ordopts_quick + 2)
                              : std::vector<IWORD>(ordopts_full, ordopts_full + 5))
      for (IWORD sclopt : {1, 2})
        for (IWORD cbsrow : {IWORD{-1}, IWORD{0}, IWORD{3}}) {
          if (cbsrow >= 0 && method != 4 && method != 5) continue;
          Run r;
          r.cbsrow = cbsrow;
          const bool ok = r.first(m, method, ordopt, sclopt);
          r.print("full", m, method, ordopt, sclopt, total, m.val);
          if (!ok) continue;
          // Refactor with the kept ordering on the same values.
          r.refill(m, m.val);
          r.set_b(m);
          Run::options(method, 6, sclopt, r.n, cbsrow);
          r.call();
          r.print("refactor", m, method, ordopt, sclopt, total, m.val);
          if ((method == 2 || method == 5) && r.ierr >= 0) {
            r.set_b(m);
            Run::options(method == 2 ? 3 : 6, 6, sclopt, r.n, cbsrow);
            r.call();
            r.print("resolve", m, method, ordopt, sclopt, total, m.val);
          }
          // Refactor on perturbed values: the kept pivot order may not hold.
          r.refill(m, pert);
          r.set_b(m);
          Run::options(method, 6, sclopt, r.n, cbsrow);
          r.call();
          r.print("perturb", m, method, ordopt, sclopt, total, pert);
        }
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  orvk_unit_connect_sink(kUnit, &text_sink, nullptr);
  std::vector<Triplets> mats;
  for (const char* f : {"west0479", "west0989", "bp_200", "rdb1250l", "orani678"}) {
    Triplets t;
    if (!orvika_test::read_mtx(std::string(ORVIKA_MATRIX_DIR) + "/" + f + ".mtx", t)) {
      std::printf("%-16s missing\n", f);
      continue;
    }
    mats.push_back(std::move(t));
  }
  mats.push_back(orvika_bench::flowsheet(2000));
  mats.push_back(orvika_bench::flowsheet(10000, 3));
  mats.push_back(banded(2000, 1));
  mats.push_back(banded(1000, 5));
  mats.push_back(convdiff(30));
  mats.push_back(bordered(1500, 6));
  mats.push_back(orvika_bench::spec_flowsheet(6000, 10));
  mats.push_back(orvika_bench::spec_flowsheet(6000, 50));
  mats.push_back(orvika_bench::spec_flowsheet(6000, 10, true));
  // The row elimination's step bitmap at its edges: one equation, orders
  // about its word size of 64 steps, rows that fill to many columns.
  for (long n : {1L, 2L, 63L, 64L, 65L, 127L, 129L}) {
    Triplets t = orvika_test::random_sparse(n, 3, static_cast<std::uint64_t>(n));
    t.name = "random_" + std::to_string(n);
    mats.push_back(std::move(t));
  }
  mats.push_back(orvika_test::grid5(40));
  mats.push_back(arrow(3000));
  Fnv total;
  const char* only = std::getenv("ORVIKA_HASH_ONLY");
  for (const Triplets& m : mats)
    if (only == nullptr || m.name.find(only) != std::string::npos) run_matrix(m, quick, total);
  std::printf("TOTAL %016llx\n", static_cast<unsigned long long>(total.h));
  return 0;
}
