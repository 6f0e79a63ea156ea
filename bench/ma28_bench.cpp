// The MA28 family against SuiteSparse KLU on the shared matrices:
// analyse+factor (ORVK_MA28AD / klu_analyze+klu_factor), re-factorisation
// with new values on the same pattern (ORVK_MA28BD / klu_refactor) and one
// solve (ORVK_MA28CD / klu_solve), side by side.  Each case's argument is
// the matrix's place in the list (its name is the case's label); the
// ratios ORVIKA / KLU of the mean real times are printed at the end (below
// 1: ORVIKA faster).  ORVIKA runs with the block-triangular preordering and
// pivot threshold 0.1; LICN and LIRN start at 4 NZ and grow to the measured
// needs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench_util.hpp"
#include "orvika/host_stub.h"
#include "orvika/ma28.h"
#include "../tests/support/mtx.hpp"

#ifdef ORVIKA_HAVE_SUITESPARSE
#include <klu.h>
#endif

namespace orvika_test {
// The benchmark links without the test support library.
std::string shared_matrix(const std::string& name) {
  // Builds the path under ORVIKA_MATRIX_DIR and opens the file only to test that it exists; an
  // empty result is what load() takes as a missing matrix.
  const std::string p = std::string(ORVIKA_MATRIX_DIR) + "/" + name;
  std::FILE* f = std::fopen(p.c_str(), "r");
  if (!f) return {};
  std::fclose(f);
  return p;
}
}  // namespace orvika_test

namespace {

// A shared matrix (named by its file) with the values of its refactor
// (VAL2), a right-hand side and the state the benchmarks keep.
struct Problem : orvika_test::Triplets {
  // VAL2 keeps the pattern of VAL with each value slightly changed (see load), so the refactor
  // cases see new values on the same pattern; B is all ones.
  std::vector<double> val2, b;
  // Array lengths that let the analysis succeed, found in load() and reused by the refactor and
  // solve cases.
  IWORD licn = 0, lirn = 0;
  // Factors of the analysis, kept for the refactor and solve benchmarks.
  std::vector<double> entval;
  std::vector<IDX16> colnum, lukeep;
  // Copy of the global ORVK_MA28GD as the analysis of this matrix left it; each later analysis
  // overwrites the global, so the refactor and solve cases restore it first.
  ORVK_MA28GD_T gd{};
#ifdef ORVIKA_HAVE_SUITESPARSE
  std::vector<int> ap, ai;
  std::vector<double> ax, ax2;
#endif
};

std::vector<Problem>& problems() {
  static std::vector<Problem> p;
  return p;
}

// Copies the triplets into fresh arrays of lengths LICN and LIRN before every call, so each
// analysis starts from the untouched matrix; the copies need LICN and LIRN of at least NZ. Returns
// MA28AD's status, negative on failure.
IWORD analyse(Problem& p, std::vector<double>& v, std::vector<IDX16>& cn, std::vector<IDX16>& keep) {
  IWORD nz = static_cast<IWORD>(p.val.size());
  v.assign(p.licn, 0.0);
  cn.assign(p.licn, 0);
  std::vector<IDX16> rn(p.lirn, 0), iw(14 * p.n);
  std::vector<double> rw(p.n);
  keep.assign(5 * p.n, 0);
  std::copy(p.val.begin(), p.val.end(), v.begin());
  std::copy(p.col.begin(), p.col.end(), cn.begin());
  std::copy(p.row.begin(), p.row.end(), rn.begin());
  double thr = 0.1;
  IWORD st = 0;
  ORVK_MA28AD(&p.n, &nz, v.data(), &p.licn, rn.data(), &p.lirn, cn.data(), &thr, keep.data(),
              iw.data(), rw.data(), &st);
  return st;
}

// Resets the host and MA28/MA30 common data once, before any matrix is analysed, and sets the
// error and warning units to 0.
void load() {
  orvk_host_reset();
  ORVK_MA28BK();
  ORVK_MA30BK();
  ORVK_MA28ED.ERRUNT = 0;
  ORVK_MA28ED.WRNUNT = 0;
  for (const char* name :
       {"west0479.mtx", "west0989.mtx", "bp_200.mtx", "rdb1250l.mtx", "orani678.mtx"}) {
    const std::string path = orvika_test::shared_matrix(name);
    Problem p;
    if (path.empty() || !orvika_test::read_mtx(path, p)) {
      std::printf("shared matrix %s not found: skipped\n", name);
      continue;
    }
    // Value k is scaled by 1 + 0.01 sin(1 + k); for k = 0 that is about 1.0084.
    for (std::int64_t k = 0; k < p.nz(); ++k)
      p.val2.push_back(p.val[k] * (1.0 + 0.01 * std::sin(1.0 + k)));
    p.b.assign(p.n, 1.0);
    p.licn = 4 * p.nz();
    p.lirn = 2 * p.nz();
    IWORD st = -1;
    // Up to eight attempts: after each failure LICN and LIRN double or rise to the minimum MA28FD
    // reports, whichever is larger. For NZ = 1000, LICN goes 4000, then at least 8000.
    for (int att = 0; att < 8 && st < 0; ++att) {
      st = analyse(p, p.entval, p.colnum, p.lukeep);
      if (st < 0) {
        p.licn = std::max(2 * p.licn, ORVK_MA28FD.MINLIC);
        p.lirn = std::max(2 * p.lirn, ORVK_MA28FD.MINLIR);
      }
    }
    if (st < 0) {
      std::printf("%s: ORVK_MA28AD failed (%ld): skipped\n", name, static_cast<long>(st));
      continue;
    }
    // Taken only after a successful analysis, so the saved state belongs to the stored factors.
    p.gd = ORVK_MA28GD;
#ifdef ORVIKA_HAVE_SUITESPARSE
    // Compressed columns, repeated entries summed.
    std::map<std::pair<int, int>, std::pair<double, double>> m;
    for (std::size_t k = 0; k < p.val.size(); ++k) {
      // Keyed by (column, row), both 0-based, so the map's order is column by column with rows
      // ascending: the order compressed columns need. Repeated pairs add into one entry for both
      // value sets.
      auto& e = m[{p.col[k] - 1, p.row[k] - 1}];
      e.first += p.val[k];
      e.second += p.val2[k];
    }
    p.ap.assign(p.n + 1, 0);
    for (const auto& [key, v] : m) {
      // Counts the entries of each column at ap[col + 1]; the prefix sum below turns the counts
      // into column starts.
      ++p.ap[key.first + 1];
      p.ai.push_back(key.second);
      p.ax.push_back(v.first);
      p.ax2.push_back(v.second);
    }
    for (IWORD j = 0; j < p.n; ++j) p.ap[j + 1] += p.ap[j];
#endif
    // Skipped matrices take no place, so a case's argument is its index among the matrices that
    // loaded.
    problems().push_back(std::move(p));
  }
}

// The problem of a case: the one at the case's argument, named in its label.
Problem* problem_of(benchmark::State& state) {
  // The argument comes from DenseRange(0, np - 1), so it is always a valid index.
  Problem* p = &problems()[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(p->name);
  return p;
}

void BM_Ma28Analyse(benchmark::State& state) {
  Problem* p = problem_of(state);
  // Buffers outside the loop; analyse refills them each iteration, so the timed work includes
  // copying the matrix in.
  std::vector<double> v;
  std::vector<IDX16> cn, keep;
  for (auto _ : state) {
    const IWORD st = analyse(*p, v, cn, keep);
    if (st < 0) state.SkipWithError("analyse failed");
    benchmark::DoNotOptimize(v.data());
  }
}

void BM_Ma28Refactor(benchmark::State& state) {
  Problem* p = problem_of(state);
  // Start from the analysis's factors; each iteration copies VAL2 and fresh row and column indices
  // in, so every iteration gets the same inputs.
  std::vector<double> v(p->entval);
  std::vector<IDX16> cn(p->colnum), nr(p->row.size()), nc(p->row.size()), iw(11 * p->n);
  std::vector<double> rw(p->n);
  IWORD nz = static_cast<IWORD>(p->row.size()), st = 0;
  // Restores this matrix's analysis state, which another matrix's analysis may have replaced.
  ORVK_MA28GD = p->gd;
  for (auto _ : state) {
    std::copy(p->val2.begin(), p->val2.end(), v.begin());
    std::copy(p->row.begin(), p->row.end(), nr.begin());
    std::copy(p->col.begin(), p->col.end(), nc.begin());
    ORVK_MA28BD(&p->n, &nz, v.data(), &p->licn, nr.data(), nc.data(), cn.data(), p->lukeep.data(),
                iw.data(), rw.data(), &st);
    if (st < 0) state.SkipWithError("refactor failed");
    benchmark::DoNotOptimize(v.data());
  }
}

void BM_Ma28Solve(benchmark::State& state) {
  Problem* p = problem_of(state);
  std::vector<double> x(p->n), w(p->n);
  IWORD mode = 1;
  ORVK_MA28GD = p->gd;
  for (auto _ : state) {
    // MA28CD writes the solution over the right-hand side, so X is reset to B each iteration.
    std::copy(p->b.begin(), p->b.end(), x.begin());
    ORVK_MA28CD(&p->n, p->entval.data(), &p->licn, p->colnum.data(), p->lukeep.data(), x.data(),
                w.data(), &mode);
    benchmark::DoNotOptimize(x.data());
  }
}

#ifdef ORVIKA_HAVE_SUITESPARSE
void BM_KluAnalyse(benchmark::State& state) {
  Problem* p = problem_of(state);
  klu_common c;
  klu_defaults(&c);
  const int n = static_cast<int>(p->n);
  for (auto _ : state) {
    // Both the analysis and the factorisation are timed, and both are freed inside the loop.
    klu_symbolic* s = klu_analyze(n, p->ap.data(), p->ai.data(), &c);
    klu_numeric* f = klu_factor(p->ap.data(), p->ai.data(), p->ax.data(), s, &c);
    if (!f) state.SkipWithError("klu_factor failed");
    klu_free_numeric(&f, &c);
    klu_free_symbolic(&s, &c);
  }
}

void BM_KluRefactor(benchmark::State& state) {
  Problem* p = problem_of(state);
  klu_common c;
  klu_defaults(&c);
  const int n = static_cast<int>(p->n);
  // Analysis and first factorisation stay outside the loop; only klu_refactor with the second
  // values is timed.
  klu_symbolic* s = klu_analyze(n, p->ap.data(), p->ai.data(), &c);
  klu_numeric* f = klu_factor(p->ap.data(), p->ai.data(), p->ax.data(), s, &c);
  for (auto _ : state) {
    if (!klu_refactor(p->ap.data(), p->ai.data(), p->ax2.data(), s, f, &c))
      state.SkipWithError("klu_refactor failed");
  }
  klu_free_numeric(&f, &c);
  klu_free_symbolic(&s, &c);
}

void BM_KluSolve(benchmark::State& state) {
  Problem* p = problem_of(state);
  klu_common c;
  klu_defaults(&c);
  const int n = static_cast<int>(p->n);
  klu_symbolic* s = klu_analyze(n, p->ap.data(), p->ai.data(), &c);
  klu_numeric* f = klu_factor(p->ap.data(), p->ai.data(), p->ax.data(), s, &c);
  std::vector<double> x(p->n);
  for (auto _ : state) {
    std::copy(p->b.begin(), p->b.end(), x.begin());
    // klu_solve overwrites X with the solution, hence the copy of B before each call.
    klu_solve(s, f, n, 1, x.data(), &c);
    benchmark::DoNotOptimize(x.data());
  }
  klu_free_numeric(&f, &c);
  klu_free_symbolic(&s, &c);
}
#endif

}  // namespace

int main(int argc, char** argv) {
  load();
  const int np = static_cast<int>(problems().size());
  const char* const stages[] = {"analyse+factor", "refactor", "solve"};
  using Case = void (*)(benchmark::State&);
  const Case mine[] = {BM_Ma28Analyse, BM_Ma28Refactor, BM_Ma28Solve};
#ifdef ORVIKA_HAVE_SUITESPARSE
  const Case peer[] = {BM_KluAnalyse, BM_KluRefactor, BM_KluSolve};
#endif
  for (int k = 0; k < 3; ++k) {
    // With no matrix loaded the range would be empty, so no case is registered.
    if (np == 0) break;
    // The library appends "/i" to the name for argument i, which is the form ratio(MINE, PEER,
    // ARG) builds.
    benchmark::RegisterBenchmark((std::string("ORVIKA/") + stages[k]).c_str(), mine[k])
        ->DenseRange(0, np - 1);
#ifdef ORVIKA_HAVE_SUITESPARSE
    benchmark::RegisterBenchmark((std::string("KLU/") + stages[k]).c_str(), peer[k])
        ->DenseRange(0, np - 1);
#endif
  }
  orvika_bench::RatioReporter rep;
  orvika_bench::run_all(argc, argv, rep);
#ifdef ORVIKA_HAVE_SUITESPARSE
  std::printf("\nratio ORVIKA / KLU (mean real time; below 1: ORVIKA faster)\n");
  std::printf("%-12s %16s %10s %10s\n", "matrix", "analyse+factor", "refactor", "solve");
  for (int i = 0; i < np; ++i) {
    std::printf("%-12s", problems()[static_cast<std::size_t>(i)].name.c_str());
    for (int k = 0; k < 3; ++k) {
      // Width 16 for the first stage matches its header column.
      const int width = k == 0 ? 16 : 10;
      const std::string a = std::string("ORVIKA/") + stages[k];
      const std::string b = std::string("KLU/") + stages[k];
      // Cases that failed are not recorded by the reporter, so their ratio is missing and "-" is
      // printed.
      if (double r; rep.ratio(a.c_str(), b.c_str(), i, r))
        std::printf(" %*.2f", width, r);
      else
        std::printf(" %*s", width, "-");
    }
    std::printf("\n");
  }
#else
  std::printf("\nSuiteSparse not found: no KLU peer, no ratios\n");
#endif
  return 0;
}
