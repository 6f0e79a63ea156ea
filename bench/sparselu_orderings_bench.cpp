// Orderings of the sparse LU package on the shared real matrices against
// SuiteSparse BTF (maximum transversal and strong components) on the same
// pattern, when it is present.  The cases BM_Ordering/MATRIX_ORDERING time
// one run of block triangularisation (block), the spike orderings 2 and 4
// (tally2, tally4) or P4 (p4) on fresh copies of the pattern; BM_Btf/MATRIX
// times one btf_l_order on it.  After the run the shared ratio reporter's
// mean real times give each ordering's time over BTF's per matrix (below
// 1: the ordering faster).
//
// The flowsheets with G = 10 and 50 design constraints of orders 1e4,
// 1e5 and 1e6 (bench/flowsheet_gen.hpp), and the one with G = 10 and an
// overall balance row (specbal10), run the spike orderings 2 and 4 beside
// BTF; their growth exponents over the orders, from the mean processor
// times, close the output.  So do those of the 5-point grids of orders
// 1e4, 1e5 and 1e6 (grid5_K, K x K) under the spike orderings and P4, and
// of BM_Spike/longrow_N: the column assignment (SPIKE) alone on a row
// order whose first row brings all N columns (row i > 1 holds column i),
// every height tied but one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_util.hpp"
#include "flowsheet_gen.hpp"
#include "../tests/support/generators.hpp"
#include "../tests/support/mtx.hpp"
#include "sparselu/sparselu.hpp"

#ifdef ORVIKA_HAVE_SUITESPARSE
#include <btf.h>
#endif

namespace {

using orvika::IV;
using orvika::RV;

struct Pattern {
  IWORD n = 0, nz = 0;
  std::vector<IWORD> irp, ici;
};

// Row form of a shared matrix (NAME.mtx) or of a generated flowsheet with
// design constraints (specflowG_N), repeated entries merged, columns
// ascending.
const Pattern* load(const std::string& name) {
  static std::vector<std::pair<std::string, Pattern>> cache;
  for (auto& [k, p] : cache)
    if (k == name) return &p;
  orvika_test::Triplets t;
  if (long g = 0, n = 0; std::sscanf(name.c_str(), "specflow%ld_%ld", &g, &n) == 2) {
    t = orvika_bench::spec_flowsheet(n, g);
  } else if (std::sscanf(name.c_str(), "specbal%ld_%ld", &g, &n) == 2) {
    t = orvika_bench::spec_flowsheet(n, g, true);
  } else if (long k = 0; std::sscanf(name.c_str(), "grid5_%ld", &k) == 1) {
    t = orvika_test::grid5(k);
  } else if (std::sscanf(name.c_str(), "longrow_%ld", &n) == 1) {
    t.n = n;
    for (long j = 1; j <= n; ++j) t.add(1, j, 1.0);
    for (long i = 2; i <= n; ++i) t.add(i, i, 1.0);
  } else {
    const std::filesystem::path path = std::filesystem::path(ORVIKA_MATRIX_DIR) / name;
    if (!orvika_test::read_mtx(path.string(), t)) return nullptr;
  }
  std::vector<std::vector<IWORD>> rows(static_cast<std::size_t>(t.n));
  for (IWORD k = 0; k < t.nz(); ++k) rows[t.row[k] - 1].push_back(t.col[k]);
  Pattern p;
  p.n = t.n;
  p.irp.push_back(1);
  for (auto& r : rows) {
    std::sort(r.begin(), r.end());
    r.erase(std::unique(r.begin(), r.end()), r.end());
    p.ici.insert(p.ici.end(), r.begin(), r.end());
    p.irp.push_back(static_cast<IWORD>(p.ici.size()) + 1);
  }
  p.nz = static_cast<IWORD>(p.ici.size());
  cache.emplace_back(name, std::move(p));
  return &cache.back().second;
}

// One ordering run on fresh copies of the pattern (artificial entries may be added).
IWORD order_once(const Pattern& p, IWORD ordopt) {
  const IWORD n = p.n;
  std::vector<IWORD> irp = p.irp, ici = p.ici, iorn(n + 1), w18(n + 2), w28(4 * n + 1), w34(p.nz + n),
                     w39(n + 1), w40(n, 1), w41(n, 1);
  ici.resize(static_cast<std::size_t>(p.nz + n));
  std::vector<double> a(ici.size(), 1.0), b(2 * n, 1.0);
  for (IWORD i = 1; i <= n; ++i) iorn[i - 1] = i;
  ORVK_SPOPT2_T opt{};
  opt.CHKMODE = 3;
  IWORD nz = p.nz, ierr = 0;
  IV IRP(irp.data(), n + 1), ICI(ici.data(), static_cast<IWORD>(ici.size())), IORN(iorn.data(), n + 1),
      W18(w18.data(), n + 2), W28(w28.data(), 4 * n + 1), W34(w34.data(), p.nz + n), W39(w39.data(), n + 1),
      W40(w40.data(), n), W41(w41.data(), n);
  RV A(a.data(), static_cast<IWORD>(a.size())), B(b.data(), 2 * n);
  if (ordopt == 0) {
    orvika::BLOCK(n, ICI, nz, 0, IRP, A, B, 1, W28.sub(1, n), IORN, W28.sub(3 * n + 1, n), W39, W28.sub(n + 1, n),
                  W28.sub(2 * n + 1, n), W40, W41, ierr, opt);
  } else if (ordopt == 5) {
    orvika::P4(n, nz, 0, IRP, ICI, A, B, 1, W18, IORN, W39, W28, W34, W40, W41, opt, ierr);
  } else {
    orvika::TALLY(n, nz, 0, IRP, ICI, A, B, 1, IORN, W18, W28, W34, ordopt, opt, W39, W40, W41, ierr);
  }
  return ierr;
}

#ifdef ORVIKA_HAVE_SUITESPARSE
// BTF on the pattern read as a column-form matrix (the transpose: same cost).
SuiteSparse_long btf_once(const Pattern& p) {
  const SuiteSparse_long n = p.n;
  std::vector<SuiteSparse_long> ap(p.irp.begin(), p.irp.end()), ai(p.ici.begin(), p.ici.end());
  for (auto& v : ap) --v;
  for (auto& v : ai) --v;
  std::vector<SuiteSparse_long> P(n), Q(n), R(n + 1), work(5 * n);
  double w = 0.0;
  SuiteSparse_long nmatch = 0;
  return btf_l_order(n, ap.data(), ai.data(), 0.0, &w, P.data(), Q.data(), R.data(), &nmatch, work.data());
}
#endif

void BM_Ordering(benchmark::State& state, const std::string& name, IWORD ordopt) {
  const Pattern* p = load(name);
  if (!p) {
    state.SkipWithError("shared matrix not found");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(order_once(*p, ordopt));
  if (const IWORD ierr = order_once(*p, ordopt); ierr < 0) state.SkipWithError("the ordering failed");
}

// SPIKE alone on the pattern, rows in order.
void BM_Spike(benchmark::State& state, const std::string& name) {
  const Pattern* p = load(name);
  const IWORD n = p->n;
  std::vector<IWORD> irp = p->irp, ici = p->ici, iorn(n), w39(n), w18(n);
  IWORD ierr = 0;
  for (auto _ : state) {
    for (IWORD i = 1; i <= n; ++i) iorn[i - 1] = i;
    ierr = 0;
    orvika::SPIKE(n, IV(irp.data(), n + 1), IV(ici.data(), p->nz), IV(iorn.data(), n), IV(w39.data(), n),
                  IV(w18.data(), n), ierr);
    benchmark::DoNotOptimize(iorn.data());
  }
  if (ierr < 0) state.SkipWithError("SPIKE failed");
}

#ifdef ORVIKA_HAVE_SUITESPARSE
void BM_Btf(benchmark::State& state, const std::string& name) {
  const Pattern* p = load(name);
  if (!p) {
    state.SkipWithError("shared matrix not found");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(btf_once(*p));
}
#endif

const char* const kMatrices[] = {"west0479", "west0989", "bp_200", "rdb1250l", "orani678"};
const struct {
  const char* name;
  IWORD ordopt;
} kOrderings[] = {{"block", 0}, {"tally2", 2}, {"tally4", 4}, {"p4", 5}};
const long kSpecOrders[] = {10000, 100000, 1000000};
const char* const kSpecOrderings[] = {"tally2", "tally4"};

// The generated families: design constraints, and (specbal) an overall balance besides.
const struct {
  const char* kind;
  long g;
} kSpecFamilies[] = {{"specflow", 10}, {"specflow", 50}, {"specbal", 10}};

// The 5-point grids (sides), their orderings, and the long-row orders.
const long kGridSides[] = {100, 316, 1000};
const char* const kGridOrderings[] = {"tally2", "tally4", "p4"};
const long kLongRows[] = {10000, 30000, 100000};

std::string spec_name(const char* kind, long g, long n) {
  return kind + std::to_string(g) + "_" + std::to_string(n);
}

// Mean processor time of a case in seconds, NaN when it did not run.
double cpu_seconds(const orvika_bench::RatioReporter& rep, const std::string& name) {
  const auto it = rep.cpu_times.find(name);
  return it == rep.cpu_times.end() ? NAN : it->second * 1e-9;
}

// Mean processor times and growth exponents of one family: CASES holds a
// printf pattern per column with %s for the matrix name.
void print_growth(const orvika_bench::RatioReporter& rep, const std::string& title,
                  const std::vector<std::pair<std::string, long>>& mats, const std::vector<std::string>& cases,
                  const std::vector<std::string>& labels) {
  std::printf("\n%s: mean processor times in seconds\n%8s", title.c_str(), "n");
  for (const std::string& c : labels) std::printf(" %10s", c.c_str());
  std::printf("\n");
  std::vector<double> t1(cases.size(), NAN), t2(cases.size(), NAN);
  std::vector<long> n1(cases.size(), 0), n2(cases.size(), 0);
  for (const auto& [m, n] : mats) {
    std::printf("%8ld", n);
    for (std::size_t k = 0; k < cases.size(); ++k) {
      char name[96];
      std::snprintf(name, sizeof name, cases[k].c_str(), m.c_str());
      const double t = cpu_seconds(rep, name);
      std::printf(" %10.4f", t);
      if (std::isnan(t)) continue;
      if (n1[k] == 0) n1[k] = n, t1[k] = t;
      n2[k] = n, t2[k] = t;
    }
    std::printf("\n");
  }
  std::printf("%8s", "growth");
  for (std::size_t k = 0; k < cases.size(); ++k) {
    char item[32] = "-";
    if (n2[k] > n1[k])
      std::snprintf(item, sizeof item, "n^%.2f",
                    std::log(t2[k] / t1[k]) / std::log(static_cast<double>(n2[k]) / static_cast<double>(n1[k])));
    std::printf(" %10s", item);
  }
  std::printf("\n");
}

// Processor times of the spike orderings and BTF on the flowsheets with
// design constraints, by order, and each one's growth exponent between
// the least and the largest order that ran.
void print_spec_growth(const orvika_bench::RatioReporter& rep) {
  std::vector<std::string> cases, labels;  // case name patterns, column heads
  for (const char* o : kSpecOrderings) {
    cases.push_back(std::string("BM_Ordering/%s_") + o);
    labels.push_back(o);
  }
#ifdef ORVIKA_HAVE_SUITESPARSE
  cases.push_back("BM_Btf/%s");
  labels.push_back("BTF");
#endif
  for (const auto& [kind, g] : kSpecFamilies) {
    std::vector<std::pair<std::string, long>> mats;
    for (long n : kSpecOrders) mats.emplace_back(spec_name(kind, g, n), n);
    print_growth(rep, std::string(kind) + std::to_string(g) + "_<n>", mats, cases, labels);
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (const char* c : kMatrices) {
    const std::string m = c;
    for (const auto& o : kOrderings)
      benchmark::RegisterBenchmark(("BM_Ordering/" + m + "_" + o.name).c_str(), BM_Ordering, m + ".mtx", o.ordopt);
#ifdef ORVIKA_HAVE_SUITESPARSE
    benchmark::RegisterBenchmark(("BM_Btf/" + m).c_str(), BM_Btf, m + ".mtx");
#endif
  }
  for (const auto& [kind, g] : kSpecFamilies)
    for (long n : kSpecOrders) {
      const std::string m = spec_name(kind, g, n);
      for (const char* o : kSpecOrderings)
        benchmark::RegisterBenchmark(("BM_Ordering/" + m + "_" + o).c_str(), BM_Ordering, m,
                                     o[5] == '2' ? IWORD{2} : IWORD{4});
#ifdef ORVIKA_HAVE_SUITESPARSE
      benchmark::RegisterBenchmark(("BM_Btf/" + m).c_str(), BM_Btf, m);
#endif
    }
  for (long k : kGridSides) {
    const std::string m = "grid5_" + std::to_string(k);
    for (const char* o : kGridOrderings)
      benchmark::RegisterBenchmark(("BM_Ordering/" + m + "_" + o).c_str(), BM_Ordering, m,
                                   o[0] == 'p' ? IWORD{5} : o[5] == '2' ? IWORD{2} : IWORD{4});
  }
  for (long n : kLongRows) {
    const std::string m = "longrow_" + std::to_string(n);
    benchmark::RegisterBenchmark(("BM_Spike/" + m).c_str(), BM_Spike, m);
  }
  orvika_bench::RatioReporter rep;
  orvika_bench::run_all(argc, argv, rep);
  print_spec_growth(rep);
  {
    std::vector<std::pair<std::string, long>> grids, rows;
    for (long k : kGridSides) grids.emplace_back("grid5_" + std::to_string(k), k * k);
    for (long n : kLongRows) rows.emplace_back("longrow_" + std::to_string(n), n);
    std::vector<std::string> cases, labels;
    for (const char* o : kGridOrderings) {
      cases.push_back(std::string("BM_Ordering/%s_") + o);
      labels.push_back(o);
    }
    print_growth(rep, "grid5_<side>", grids, cases, labels);
    print_growth(rep, "longrow_<n>", rows, {"BM_Spike/%s"}, {"SPIKE"});
  }
#ifdef ORVIKA_HAVE_SUITESPARSE
  std::printf("\nratio ordering / BTF (mean real time; below 1: the ordering faster)\n");
  std::printf("%-12s", "matrix");
  for (const auto& o : kOrderings) std::printf(" %8s", o.name);
  std::printf("\n");
  for (const char* m : kMatrices) {
    std::string line;
    bool any = false;
    for (const auto& o : kOrderings) {
      char item[16];
      if (double r; rep.ratio(std::string("BM_Ordering/") + m + "_" + o.name, std::string("BM_Btf/") + m, r)) {
        std::snprintf(item, sizeof item, " %8.2f", r);
        any = true;
      } else {
        std::snprintf(item, sizeof item, " %8s", "-");
      }
      line += item;
    }
    if (any) std::printf("%-12s%s\n", m, line.c_str());
  }
#else
  std::printf("\nSuiteSparse not found: no BTF peer, no ratios\n");
#endif
  return 0;
}
