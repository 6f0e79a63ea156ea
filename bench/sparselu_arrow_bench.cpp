// ORVK_CONTRL on arrow matrices beside SuiteSparse KLU: N equations, three
// dense rows and three dense columns placed first, a dominant diagonal.
// BM_Orvika/N runs the package's defaults (ORVK_INITSP: ordering 2,
// method 1, pivot tolerances 1e-4) on a fresh copy of the triplets (laid
// into a zeroed work space of 40 (N + NZ) words outside the timing),
// BM_OrvikaRule1/N the same with ordering 1 (the bump rule without
// rule 2's look at neighbouring rows), BM_Klu/N klu_analyze, klu_factor
// and klu_solve.  BM_Order/N/ORDOPT times the ordering stage alone (TALLY
// for options 1-4, P4 for 5) on the pattern.  After the run: per N the
// times, the ratios to KLU and the growth exponent p of t ~ N^p between
// successive N, then per ordering option the time of the ordering and the
// entries of L+U that its pivot sequence implies (symbolic elimination in
// the order of the steps, no interchanges), the fill the ordering forces.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <queue>
#include <string>
#include <vector>

#include "bench_util.hpp"
#include "orvika/sparselu.h"
#include "sparselu/sp_test_util.hpp"
#include "support/sparse.hpp"

#ifdef ORVIKA_HAVE_SUITESPARSE
#include <klu.h>
#endif

namespace {

using orvika_test::Triplets;

const long kOrders[] = {2000, 5000, 10000, 20000, 100000};

Triplets arrow(long n) {
  Triplets m;
  m.name = "arrow_" + std::to_string(n);
  m.n = n;
  for (long i = 1; i <= n; ++i) {
    if (i <= 3) {
      for (long j = 1; j <= n; ++j)
        m.add(i, j, i == j ? 4.0 * static_cast<double>(n) : 1.0 / static_cast<double>(1 + (i + j) % 5));
      continue;
    }
    for (long j = 1; j <= 3; ++j) m.add(i, j, 1.0 / static_cast<double>(1 + (i + j) % 5));
    m.add(i, i, 10.0);
  }
  return m;
}

const Triplets& matrix(long n) {
  static std::vector<Triplets> cache;
  for (const Triplets& t : cache)
    if (t.n == n) return t;
  cache.push_back(arrow(n));
  return cache.back();
}

// A fresh work space for one full call: zeros, the triplets, B of ones.
IWORD spende_of(const Triplets& m) { return 40 * (m.n + m.nz()) + 1000; }
void fresh_work(const Triplets& m, IWORD ordopt, std::vector<IWORD>& w) {
  IWORD n = m.n, nz = m.nz(), spende = spende_of(m);
  w.assign(static_cast<std::size_t>(spende), 0);
  double* r = reinterpret_cast<double*>(w.data());
  ORVK_SPARMI.INTRAT = 1;
  ORVK_INITSP();
  ORVK_SPOPT2.ORDOPT = ordopt;
  ORVK_SPOPT4 = {1, 1};
  ORVK_SPOPT2.IB = 1;
  ORVK_SPOPT2.IA = spende - nz + 1;
  ORVK_SPOPT2.JVECT = ORVK_SPOPT2.IA - nz;
  ORVK_SPOPT2.IVECT = ORVK_SPOPT2.JVECT - nz;
  for (IWORD k = 0; k < nz; ++k) {
    w[ORVK_SPOPT2.IVECT - 1 + k] = m.row[k];
    w[ORVK_SPOPT2.JVECT - 1 + k] = m.col[k];
    r[ORVK_SPOPT2.IA - 1 + k] = m.val[k];
  }
  for (IWORD i = 0; i < n; ++i) r[i] = 1.0;
}
// One full call at the defaults (ORDOPT as given) on the work space W.
IWORD orvika_call(const Triplets& m, std::vector<IWORD>& w) {
  IWORD n = m.n, nz = m.nz(), ierr = 0, spende = spende_of(m);
  ORVK_CONTRL(w.data(), reinterpret_cast<double*>(w.data()), &spende, &n, &nz, &ierr);
  return ierr;
}

void bench_orvika(benchmark::State& st, IWORD ordopt) {
  const Triplets& m = matrix(st.range(0));
  std::vector<IWORD> w;
  IWORD ierr = 0;
  for (auto _ : st) {
    st.PauseTiming();  // laying out the work space is the caller's
    fresh_work(m, ordopt, w);
    st.ResumeTiming();
    ierr = orvika_call(m, w);
  }
  st.counters["ierr"] = static_cast<double>(ierr);
  st.counters["berr"] = ORVK_SPOPT5.BERR;
}
void BM_Orvika(benchmark::State& st) { bench_orvika(st, 2); }
void BM_OrvikaRule1(benchmark::State& st) { bench_orvika(st, 1); }

#ifdef ORVIKA_HAVE_SUITESPARSE
void BM_Klu(benchmark::State& st) {
  const Triplets& m = matrix(st.range(0));
  const orvika_test::Csr a = orvika_test::to_csr(m, true);
  std::vector<int> ap = orvika_test::zero_based<int>(a.ia), ai = orvika_test::zero_based<int>(a.ja);
  std::vector<double> ax = a.a, x;
  const int n = static_cast<int>(m.n);
  klu_common c;
  klu_defaults(&c);
  for (auto _ : st) {
    klu_symbolic* s = klu_analyze(n, ap.data(), ai.data(), &c);
    klu_numeric* f = klu_factor(ap.data(), ai.data(), ax.data(), s, &c);
    x.assign(static_cast<std::size_t>(n), 1.0);
    klu_solve(s, f, n, 1, x.data(), &c);
    klu_free_numeric(&f, &c);
    klu_free_symbolic(&s, &c);
  }
}
#endif

// The pattern of arrow(n) as column lists, ascending.
std::vector<std::vector<IWORD>> arrow_rows(long n) {
  std::vector<std::vector<IWORD>> rows(static_cast<std::size_t>(n));
  for (long i = 1; i <= n; ++i) {
    std::vector<IWORD>& r = rows[static_cast<std::size_t>(i - 1)];
    if (i <= 3) {
      for (long j = 1; j <= n; ++j) r.push_back(j);
    } else {
      r = {1, 2, 3, i};
    }
  }
  return rows;
}

// One ordering run: the arrays of sptest::OrderArrays, ordering ORDOPT.
void order_once(sptest::OrderArrays& a, IWORD ordopt) {
  using sptest::iv;
  using sptest::rv;
  if (ordopt == 5)
    orvika::P4(a.n, a.m.nz, 0, iv(a.m.ia), iv(a.m.ja), rv(a.m.a), rv(a.b), 1, iv(a.w18), iv(a.iorn),
               iv(a.w39), iv(a.w28), iv(a.w34), iv(a.w40), iv(a.w41), a.opt, a.ierr);
  else
    orvika::TALLY(a.n, a.m.nz, 0, iv(a.m.ia), iv(a.m.ja), rv(a.m.a), rv(a.b), 1, iv(a.iorn), iv(a.w18),
                  iv(a.w28), iv(a.w34), ordopt, a.opt, iv(a.w39), iv(a.w40), iv(a.w41), a.ierr);
}

void BM_Order(benchmark::State& st) {
  const std::vector<std::vector<IWORD>> rows = arrow_rows(st.range(0));
  const IWORD ordopt = static_cast<IWORD>(st.range(1));
  for (auto _ : st) {
    st.PauseTiming();
    sptest::OrderArrays a(rows);
    st.ResumeTiming();
    order_once(a, ordopt);
    benchmark::DoNotOptimize(a.ierr);
  }
}

// Entries of L+U when the pattern ROWS is eliminated in the steps of an
// ordering (row |IORN(k)| and column W18(k) at step k) without
// interchanges: row k's pattern is its own columns merged with the upper
// patterns of the earlier steps it meets, the lowest step first.
long long symbolic_fill(const std::vector<std::vector<IWORD>>& rows, const std::vector<IWORD>& iorn,
                        const std::vector<IWORD>& w39) {
  const std::size_t n = rows.size();
  std::vector<std::vector<IWORD>> upper(n + 1);  // steps after k in row k
  std::vector<std::size_t> seen(n + 1, 0);
  long long count = 0;
  for (std::size_t k = 1; k <= n; ++k) {
    const IWORD r = iorn[k - 1] < 0 ? -iorn[k - 1] : iorn[k - 1];
    std::priority_queue<IWORD, std::vector<IWORD>, std::greater<IWORD>> lower;
    std::vector<IWORD>& up = upper[k];
    auto meet = [&](IWORD s) {
      if (seen[static_cast<std::size_t>(s)] == k) return;
      seen[static_cast<std::size_t>(s)] = k;
      ++count;
      if (s < static_cast<IWORD>(k)) lower.push(s);
      else if (s > static_cast<IWORD>(k)) up.push_back(s);
    };
    for (IWORD c : rows[static_cast<std::size_t>(r - 1)]) meet(w39[static_cast<std::size_t>(c - 1)]);
    meet(static_cast<IWORD>(k));
    while (!lower.empty()) {
      const IWORD s = lower.top();
      lower.pop();
      for (IWORD t : upper[static_cast<std::size_t>(s)]) meet(t);
    }
  }
  return count;
}

void register_all() {
  for (long n : kOrders)
    for (IWORD ord = 1; ord <= 5; ++ord)
      benchmark::RegisterBenchmark("BM_Order", BM_Order)->Args({n, ord})->Unit(benchmark::kMillisecond);
  for (long n : kOrders) {
    benchmark::RegisterBenchmark("BM_Orvika", BM_Orvika)->Arg(n)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_OrvikaRule1", BM_OrvikaRule1)->Arg(n)->Unit(benchmark::kMillisecond);
#ifdef ORVIKA_HAVE_SUITESPARSE
    benchmark::RegisterBenchmark("BM_Klu", BM_Klu)->Arg(n)->Unit(benchmark::kMillisecond);
#endif
  }
}

}  // namespace

int main(int argc, char** argv) {
  register_all();
  orvika_bench::RatioReporter rep;
  orvika_bench::run_all(argc, argv, rep);
  std::printf("\n%8s %12s %12s %12s %10s %10s %8s\n", "N", "ORVIKA ms", "rule 1 ms", "KLU ms", "/KLU", "rule1/KLU", "p");
  double prev_t = 0.0, prev_n = 0.0;
  for (long n : kOrders) {
    const std::string a = "BM_Orvika/" + std::to_string(n), b = "BM_OrvikaRule1/" + std::to_string(n),
                      k = "BM_Klu/" + std::to_string(n);
    const double ta = rep.times.count(a) ? rep.times[a] : NAN, tb = rep.times.count(b) ? rep.times[b] : NAN,
                 tk = rep.times.count(k) ? rep.times[k] : NAN;
    const double p = prev_t > 0.0 ? std::log(ta / prev_t) / std::log(static_cast<double>(n) / prev_n) : NAN;
    std::printf("%8ld %12.2f %12.2f %12.2f %10.1f %10.1f %8.2f\n", n, ta, tb, tk, ta / tk, tb / tk, p);
    prev_t = ta;
    prev_n = static_cast<double>(n);
  }
  std::printf("\n%8s %6s %12s %14s %10s\n", "N", "ORDOPT", "order ms", "nnz(L+U)", "/nnz(A)");
  for (long n : kOrders) {
    const std::vector<std::vector<IWORD>> rows = arrow_rows(n);
    for (IWORD ord = 1; ord <= 5; ++ord) {
      const std::string key = "BM_Order/" + std::to_string(n) + "/" + std::to_string(ord);
      if (!rep.times.count(key)) continue;
      sptest::OrderArrays a(rows);
      order_once(a, ord);
      const long long fill = a.ierr < 0 ? -1 : symbolic_fill(rows, a.iorn, a.w39);
      std::printf("%8ld %6ld %12.2f %14lld %10.2f\n", n, static_cast<long>(ord), rep.times[key], fill,
                  static_cast<double>(fill) / static_cast<double>(a.m.nz));
    }
  }
  return 0;
}
