// The accuracy sweep of ORVK_CONTRL: over the shared matrices and the
// generators (flowsheets with and without design rows, banded and bordered
// matrices, 5-point and 7-point grids, convection-diffusion grids, random
// matrices with rows and columns scaled over 1e-8..1e8), every method,
// orderings 2 and 4, with and without equilibration, at pivot tolerances
// 1e-4, 0.01 and 0.1, it runs the full call, a refactor with the kept
// ordering and (methods 2 and 5) a re-solve, and prints per call the code,
// the backward error of the first solution (before any refinement or
// redone elimination), the backward error of the solution returned as
// measured here from the triplets, the eliminations and refinement steps.
// It ends with the distribution of the first solutions' backward errors
// and the count of successes above ORVK_SP_BERR_LIMIT (which must be 0).
// Not a benchmark; run by hand:  sparselu_berr_sweep [--quick]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../tests/support/generators.hpp"
#include "../tests/support/mtx.hpp"
#include "flowsheet_gen.hpp"
#include "orvika/sparselu.h"
#include "sparselu/lumethods.hpp"

namespace {

using orvika_test::Triplets;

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

// The 7-point Laplacian of a K x K x K cube.
Triplets cube7(long k) {
  Triplets m;
  m.name = "cube7_" + std::to_string(k);
  m.n = k * k * k;
  for (long i = 0; i < k; ++i)
    for (long j = 0; j < k; ++j)
      for (long l = 0; l < k; ++l) {
        const long r = (i * k + j) * k + l + 1;
        m.add(r, r, 6.0);
        auto put = [&](long ii, long jj, long ll) {
          if (ii < 0 || jj < 0 || ll < 0 || ii >= k || jj >= k || ll >= k) return;
          m.add(r, (ii * k + jj) * k + ll + 1, -1.0);
        };
        put(i - 1, j, l);
        put(i + 1, j, l);
        put(i, j - 1, l);
        put(i, j + 1, l);
        put(i, j, l - 1);
        put(i, j, l + 1);
      }
  return m;
}

// A random matrix with five entries a row (a dominant diagonal among them),
// rows and columns scaled by 10^U(-8, 8).
Triplets scaled_random(long n, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0), e(-8.0, 8.0);
  std::uniform_int_distribution<long> col(1, n);
  std::vector<double> rs(n), cs(n);
  for (long i = 0; i < n; ++i) rs[i] = std::pow(10.0, e(rng)), cs[i] = std::pow(10.0, e(rng));
  Triplets m;
  m.name = "scaledrand_" + std::to_string(n) + "_" + std::to_string(seed);
  m.n = n;
  for (long i = 1; i <= n; ++i) {
    std::vector<long> cols{i};
    while (cols.size() < 5) {
      const long c = col(rng);
      if (std::find(cols.begin(), cols.end(), c) == cols.end()) cols.push_back(c);
    }
    for (long c : cols) m.add(i, c, (c == i ? 6.0 : u(rng)) * rs[i - 1] * cs[c - 1]);
  }
  return m;
}

struct Run {
  std::vector<IWORD> w;
  IWORD spende = 0, n = 0, nz = 0, ierr = 0;
  IWORD pos[53] = {};
  double tol = 1e-4;

  void options(IWORD method, IWORD ordopt, IWORD sclopt) const {
    ORVK_SPARMI.INTRAT = 1;
    ORVK_INITSP();
    ORVK_SPOPT1.PIVTL1 = ORVK_SPOPT1.PIVTL2 = tol;
    ORVK_SPOPT2.METHOD = method;
    ORVK_SPOPT2.ORDOPT = ordopt;
    ORVK_SPOPT2.SCLOPT = sclopt;
    ORVK_SPOPT2.RSTOPT = (method == 2 || method == 3) ? 2 : 1;
    ORVK_SPOPT2.CBSROW = n;
    ORVK_SPOPT4 = {1, 1};
  }
  void setr(IWORD q, double v) { std::memcpy(&w[q - 1], &v, sizeof v); }
  double getr(IWORD q) const {
    double v;
    std::memcpy(&v, &w[q - 1], sizeof v);
    return v;
  }
  void call() { ORVK_CONTRL(w.data(), reinterpret_cast<double*>(w.data()), &spende, &n, &nz, &ierr); }
  void set_b(const std::vector<double>& b) {
    for (IWORD i = 0; i < n; ++i) setr(i + 1, b[i]);
  }
  bool first(const Triplets& m, const std::vector<double>& b, IWORD method, IWORD ordopt, IWORD sclopt) {
    const long nzz = m.nz();
    spende = 6 * (9 * (m.n + nzz / 4 + (m.n + (5 * m.n) / 8 + nzz / 2)) + 90 + 3 * nzz + 4 * m.n);
    for (;; spende *= 2) {
      n = m.n;
      nz = nzz;
      w.assign(spende, 0);
      set_b(b);
      const IWORD ia = spende - nz + 1, jv = ia - nz, iv = jv - nz;
      for (IWORD k = 0; k < nz; ++k) {
        w[iv + k - 1] = m.row[k];
        w[jv + k - 1] = m.col[k];
        setr(ia + k, m.val[k]);
      }
      options(method, ordopt, sclopt);
      ORVK_SPOPT2.IB = 1;
      ORVK_SPOPT2.IVECT = iv;
      ORVK_SPOPT2.JVECT = jv;
      ORVK_SPOPT2.IA = ia;
      call();
      if ((ierr != -9 && ierr != -10) || spende > 60000000) break;
    }
    std::memcpy(pos, &ORVK_SPOPT2, sizeof pos);
    return ierr >= 0;
  }
  void refill(const Triplets& m) {
    std::memcpy(reinterpret_cast<IWORD*>(&ORVK_SPOPT2) + 12, pos + 12, 41 * sizeof(IWORD));
    for (IWORD k = 0; k < nz; ++k) {
      w[ORVK_SPOPT2.IVECT + k - 1] = m.row[k];
      w[ORVK_SPOPT2.JVECT + k - 1] = m.col[k];
      setr(ORVK_SPOPT2.IA + k, m.val[k]);
    }
  }
  std::vector<double> x() const {
    std::vector<double> r(n);
    for (IWORD i = 0; i < n; ++i) r[i] = getr(ORVK_SPOPT2.X + i);
    return r;
  }
};

double berr(const Triplets& m, const std::vector<double>& x, const std::vector<double>& b) {
  std::vector<double> r(b), as(m.n, 0.0);
  for (long k = 0; k < m.nz(); ++k) {
    r[m.row[k] - 1] -= m.val[k] * x[m.col[k] - 1];
    as[m.row[k] - 1] += std::fabs(m.val[k]);
  }
  double rn = 0.0, an = 0.0, xn = 0.0, bn = 0.0;
  for (long i = 0; i < m.n; ++i) {
    rn = std::max(rn, std::fabs(r[i]));
    an = std::max(an, as[i]);
    xn = std::max(xn, std::fabs(x[i]));
    bn = std::max(bn, std::fabs(b[i]));
  }
  return rn / (an * xn + bn);
}

struct Tally {
  // First-solution backward errors by decade, 1e-18 .. 1e0 (and beyond).
  long decade[20] = {};
  long calls = 0, above = 0, warned = 0, failed = 0;
  double worst_success = 0.0;
  std::vector<double> firsts;
};

void one(const char* phase, const Triplets& m, const Run& r, const std::vector<double>& b, IWORD method,
         IWORD ordopt, IWORD sclopt, Tally& t) {
  const orvika::SpAccuracyCounts& c = orvika::sp_accuracy_counts();
  const double e = r.ierr >= 0 ? berr(m, r.x(), b) : NAN;
  std::printf("%-18s m%ld o%ld s%ld t%-6g %-8s IERR %3ld first %9.2e final %9.2e elim %2ld refine %2ld passes %2ld\n",
              m.name.c_str(), static_cast<long>(method), static_cast<long>(ordopt), static_cast<long>(sclopt), r.tol,
              phase, static_cast<long>(r.ierr), c.first_berr, e, c.eliminations, c.refine_steps, c.berr_passes);
  ++t.calls;
  if (r.ierr < 0) {
    ++t.failed;
    return;
  }
  t.firsts.push_back(c.first_berr);
  // A first elimination stopped for its growth has no solution (+Inf):
  // the last bucket.
  int d = !std::isfinite(c.first_berr) ? 19
          : c.first_berr > 0.0       ? static_cast<int>(std::floor(std::log10(c.first_berr))) + 18
                                     : 0;
  t.decade[std::clamp(d, 0, 19)]++;
  if (r.ierr == ORVK_SP_INACCURATE) {
    ++t.warned;
    return;
  }
  t.worst_success = std::max(t.worst_success, e);
  if (e > 1.01 * ORVK_SP_BERR_LIMIT) ++t.above;
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  std::vector<Triplets> mats;
  for (const char* f : {"west0479", "west0989", "bp_200", "rdb1250l", "orani678"}) {
    Triplets t;
    if (orvika_test::read_mtx(std::string(ORVIKA_MATRIX_DIR) + "/" + f + ".mtx", t)) mats.push_back(std::move(t));
  }
  mats.push_back(orvika_bench::flowsheet(2000));
  mats.push_back(orvika_bench::flowsheet(10000));
  if (!quick) mats.push_back(orvika_bench::flowsheet(30000));
  mats.push_back(orvika_bench::spec_flowsheet(10000, 10));
  mats.push_back(orvika_bench::spec_flowsheet(10000, 50));
  mats.push_back(orvika_bench::spec_flowsheet(6000, 10, true));
  mats.push_back(orvika_bench::banded(2000, 3));
  mats.push_back(orvika_bench::bordered(1500, 10));
  mats.push_back(orvika_test::grid5(30));
  if (!quick) mats.push_back(orvika_test::grid5(100));
  mats.push_back(convdiff(30));
  mats.push_back(convdiff(40));
  mats.push_back(cube7(10));
  mats.push_back(orvika_test::random_sparse(1000, 5, 7));
  for (std::uint64_t seed : {1, 2, 3}) mats.push_back(scaled_random(100, seed));
  for (auto& m : mats)
    if (m.name.empty()) m.name = "grid5_" + std::to_string(m.n);
  Tally t;
  for (const Triplets& m : mats) {
    std::vector<double> xt(m.n), b(m.n, 0.0);
    for (long j = 0; j < m.n; ++j) xt[j] = 1.0 + 1e-3 * static_cast<double>((j + 1) % 7);
    for (long k = 0; k < m.nz(); ++k) b[m.row[k] - 1] += m.val[k] * xt[m.col[k] - 1];
    for (IWORD method : {1, 2, 4, 5, 7})
      for (IWORD ordopt : {2, 4})
        for (IWORD sclopt : {1, 2})
          for (double tol : {1e-4, 0.01, 0.1}) {
            Run r;
            r.tol = tol;
            orvika::sp_accuracy_counts() = {};
            r.first(m, b, method, ordopt, sclopt);
            one("full", m, r, b, method, ordopt, sclopt, t);
            if (r.ierr < 0) continue;
            r.refill(m);
            r.set_b(b);
            r.options(method, 6, sclopt);
            orvika::sp_accuracy_counts() = {};
            r.call();
            one("refactor", m, r, b, method, ordopt, sclopt, t);
            if ((method == 2 || method == 5) && r.ierr >= 0) {
              r.set_b(b);
              r.options(method == 2 ? 3 : 6, 6, sclopt);
              orvika::sp_accuracy_counts() = {};
              r.call();
              one("resolve", m, r, b, method, ordopt, sclopt, t);
            }
          }
  }
  std::printf("\nfirst-solution backward errors of the calls that returned a solution, by decade\n");
  for (int d = 0; d < 20; ++d)
    if (t.decade[d]) std::printf("  [1e%+03d, 1e%+03d): %ld\n", d - 18, d - 17, t.decade[d]);
  std::sort(t.firsts.begin(), t.firsts.end());
  if (!t.firsts.empty())
    for (double q : {0.5, 0.9, 0.99})
      std::printf("  quantile %.2f: %.2e\n", q, t.firsts[static_cast<std::size_t>(q * (t.firsts.size() - 1))]);
  std::printf("calls %ld, failed (IERR < 0) %ld, IERR 9 %ld, successes above the limit %.0e: %ld (worst success %.2e)\n",
              t.calls, t.failed, t.warned, ORVK_SP_BERR_LIMIT, t.above, t.worst_success);
  return t.above == 0 ? 0 : 1;
}
