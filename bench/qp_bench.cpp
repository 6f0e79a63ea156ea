// Dense KKT solver LDLTBK and the packed solve ORVK_SSOLVE against their
// LAPACK peers (dsptrf/dsptrs: packed Bunch-Kaufman; dppsv: packed Cholesky),
// and ORVK_QPSLV on a set of convex QPs side by side with cvxopt's
// solvers.qp (run by /usr/bin/python3 through bench/qp_cvxopt_peer.py).
// With --qp_stress=COUNT only a stress run of random small nonconvex,
// semidefinite, linear and unbounded QPs (see qp_stress); with
// --qp_dependent=COUNT only the table of QPs with dependent equality rows
// (see qp_dependent); with --qp_mixed=COUNT only the table of QPs in mixed
// units (see qp_mixed).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "bench_util.hpp"

#include "orvika/qp.h"
#include "qp/qp.hpp"
#include "qp/qp_test_util.hpp"

#ifdef ORVIKA_HAVE_LAPACK
extern "C" {
void dsptrf_(const char* uplo, const int* n, double* ap, int* ipiv, int* info, size_t);
void dsptrs_(const char* uplo, const int* n, const int* nrhs, const double* ap, const int* ipiv,
             double* b, const int* ldb, int* info, size_t);
void dppsv_(const char* uplo, const int* n, const int* nrhs, double* ap, double* b,
            const int* ldb, int* info, size_t);
}
#endif

namespace {

// Packed lower triangle by rows of a symmetric matrix (SPD when SPD is set);
// the same words are the upper triangle by columns (LAPACK "U" packing).
std::vector<double> packed(int n, bool spd) {
  std::mt19937 rng(1);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<double> p;
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= i; ++j) p.push_back(i == j ? (spd ? 2.0 * n : u(rng)) : u(rng));
  return p;
}

void BM_LDLTBK(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  const std::vector<double> a0 = packed(n, false);
  std::vector<double> a, b(n);
  std::vector<IWORD> iswap(2 * n), ipiv(n);
  std::vector<double> dwork(n);
  for (auto _ : st) {
    a = a0;
    std::fill(b.begin(), b.end(), 1.0);
    IWORD ising = 0;
    orvika::LDLTBK(a.data(), n, b.data(), 1, n, 0, iswap.data(), dwork.data(), ipiv.data(), ising,
                   0, 0);
    benchmark::DoNotOptimize(b.data());
  }
}
BENCHMARK(BM_LDLTBK)->Arg(50)->Arg(200)->Arg(500);

void BM_SSOLVE(benchmark::State& st) {
  const IWORD n = st.range(0), ip = 0;
  const std::vector<double> a = packed(static_cast<int>(n), true);
  std::vector<double> b(n, 1.0), x(n);
  for (auto _ : st) {
    ORVK_NLPINT[ORVK_NLPINT_SSMODE - 1] = 0;
    ORVK_SSOLVE(&n, a.data(), b.data(), x.data(), &ip);
    benchmark::DoNotOptimize(x.data());
  }
}
BENCHMARK(BM_SSOLVE)->Arg(50)->Arg(200);

#ifdef ORVIKA_HAVE_LAPACK
void BM_dsptrf_dsptrs(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0)), one = 1;
  const std::vector<double> a0 = packed(n, false);
  std::vector<double> a, b(n);
  std::vector<int> ipiv(n);
  for (auto _ : st) {
    a = a0;
    std::fill(b.begin(), b.end(), 1.0);
    int info = 0;
    dsptrf_("U", &n, a.data(), ipiv.data(), &info, 1);
    dsptrs_("U", &n, &one, a.data(), ipiv.data(), b.data(), &n, &info, 1);
    benchmark::DoNotOptimize(b.data());
  }
}
BENCHMARK(BM_dsptrf_dsptrs)->Arg(50)->Arg(200)->Arg(500);

void BM_dppsv(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0)), one = 1;
  const std::vector<double> a0 = packed(n, true);
  std::vector<double> a, b(n);
  for (auto _ : st) {
    a = a0;
    std::fill(b.begin(), b.end(), 1.0);
    int info = 0;
    dppsv_("U", &n, &one, a.data(), b.data(), &n, &info, 1);
    benchmark::DoNotOptimize(b.data());
  }
}
BENCHMARK(BM_dppsv)->Arg(50)->Arg(200);
#endif

// ---- ORVK_QPSLV against cvxopt -------------------------------------------------

// min g'x + x'Hx/2, equality rows first, then inequalities: the bounds
// x_j <= up (rows 1..N), -x_j <= -lo (rows N+1..2N), then general rows.
// FSTAR is the optimal objective, known by construction or published.
struct BenchQp {
  std::string name;
  int n = 0, meq = 0, mineq = 0;
  std::vector<double> h, g, a, b;
  double fstar = 0;
  double row(int r, const double* x) const {
    double s = 0;
    for (int j = 0; j < n; ++j) s += a[r * n + j] * x[j];
    return s;
  }
  double objective(const double* x) const {
    double s = 0;
    for (int i = 0; i < n; ++i) {
      s += g[i] * x[i];
      for (int j = 0; j < n; ++j) s += 0.5 * x[i] * h[i * n + j] * x[j];
    }
    return s;
  }
  // Largest violation of a row, relative to max(1, |b_r|, sum_j |a_rj x_j|).
  double infeasibility(const double* x) const {
    double v = 0;
    for (int r = 0; r < meq + mineq; ++r) {
      if (r >= meq && b[r] >= 1e20) continue;
      double sc = std::max(1.0, std::fabs(b[r]));
      for (int j = 0; j < n; ++j) sc += std::fabs(a[r * n + j] * x[j]);
      const double e = row(r, x) - b[r];
      v = std::max(v, (r < meq ? std::fabs(e) : std::max(e, 0.0)) / sc);
    }
    return v;
  }
};

// Bounds lo <= x <= up as rows 1..2N, then the general rows GA x <= GB and
// the equality rows EA x = EB (placed first).
BenchQp with_box(std::string name, int n, std::vector<double> h, std::vector<double> g,
                 std::vector<double> lo, std::vector<double> up, std::vector<double> ea,
                 std::vector<double> eb, std::vector<double> ga, std::vector<double> gb,
                 double fstar) {
  BenchQp q;
  q.name = std::move(name);
  q.n = n;
  q.h = std::move(h);
  q.g = std::move(g);
  q.meq = static_cast<int>(eb.size());
  q.a = ea;
  q.b = eb;
  for (int s = 0; s < 2; ++s)
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) q.a.push_back(i == j ? (s == 0 ? 1.0 : -1.0) : 0.0);
      q.b.push_back(s == 0 ? up[i] : -lo[i]);
    }
  q.a.insert(q.a.end(), ga.begin(), ga.end());
  q.b.insert(q.b.end(), gb.begin(), gb.end());
  q.mineq = 2 * n + static_cast<int>(gb.size());
  q.fstar = fstar;
  return q;
}

// Random convex QP with a known optimum x*: H = M'M + DELTA I (M of RANK
// rows; DELTA 0 makes H semidefinite), in the box [-1, 1]^N with KB upper
// bounds binding, NGEN general rows of which KG bind, MEQ equality rows.
// Binding rows get multipliers in (0.5, 1.5), or 0 for every third one when
// DEGEN is set (which also repeats the first binding general row, doubled);
// g = -H x* - A'lambda makes x* a KKT point, hence optimal.
BenchQp known_optimum(std::string name, int n, int rank, double delta, int kb, int ngen, int kg,
                      int meq, bool degen, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<double> x(n), m(rank * n), h(n * n, 0.0), g(n, 0.0);
  for (int j = 0; j < n; ++j) x[j] = j < kb ? 1.0 : 0.5 * u(rng);
  for (double& v : m) v = u(rng);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      double s = i == j ? delta : 0.0;
      for (int k = 0; k < rank; ++k) s += m[k * n + i] * m[k * n + j];
      h[i * n + j] = s;
    }
  auto lambda = [&](int c) { return degen && c % 3 == 2 ? 0.0 : 1.0 + 0.5 * u(rng); };
  for (int i = 0; i < n; ++i) {
    double s = 0;
    for (int j = 0; j < n; ++j) s += h[i * n + j] * x[j];
    g[i] = -s;
  }
  for (int j = 0; j < kb; ++j) g[j] -= lambda(j);
  std::vector<double> ea, eb, ga, gb;
  for (int r = 0; r < meq; ++r) {
    double ax = 0, l = u(rng);
    for (int j = 0; j < n; ++j) {
      const double v = u(rng);
      ea.push_back(v);
      ax += v * x[j];
      g[j] -= l * v;
    }
    eb.push_back(ax);
  }
  for (int r = 0; r < ngen; ++r) {
    double ax = 0;
    std::vector<double> row(n);
    for (int j = 0; j < n; ++j) {
      row[j] = u(rng);
      ax += row[j] * x[j];
    }
    const double l = r < kg ? lambda(r) : 0.0;
    for (int j = 0; j < n; ++j) g[j] -= l * row[j];
    ga.insert(ga.end(), row.begin(), row.end());
    gb.push_back(r < kg ? ax : ax + 0.1 + 0.9 * (u(rng) + 1) / 2);
  }
  if (degen && kg > 0) {
    for (int j = 0; j < n; ++j) ga.push_back(2 * ga[j]);
    gb.push_back(2 * gb[0]);
  }
  double f = 0;
  for (int i = 0; i < n; ++i) {
    f += g[i] * x[i];
    for (int j = 0; j < n; ++j) f += 0.5 * x[i] * h[i * n + j] * x[j];
  }
  return with_box(std::move(name), n, h, g, std::vector<double>(n, -1.0),
                  std::vector<double>(n, 1.0), ea, eb, ga, gb, f);
}

// Hock and Schittkowski's QPs (test problems 21, 35, 51, 53, 76), their constant
// terms left out of the objective; bounds of 1e20 are absent.
std::vector<BenchQp> hock_schittkowski() {
  const double inf = 1e20;
  std::vector<BenchQp> v;
  // HS21: 0.01 x1^2 + x2^2 - 100, 10 x1 - x2 >= 10, 2 <= x1 <= 50,
  // -50 <= x2 <= 50; x* = (2, 0), f* = -99.96.
  v.push_back(with_box("HS21", 2, {0.02, 0, 0, 2}, {0, 0}, {2, -50}, {50, 50}, {}, {},
                       {-10, 1}, {-10}, 0.04));
  // HS35: 9 - 8x1 - 6x2 - 4x3 + 2x1^2 + 2x2^2 + x3^2 + 2x1x2 + 2x1x3,
  // x1 + x2 + 2x3 <= 3, x >= 0; f* = 1/9 at (4/3, 7/9, 4/9).
  v.push_back(with_box("HS35", 3, {4, 2, 2, 2, 4, 0, 2, 0, 2}, {-8, -6, -4}, {0, 0, 0},
                       {inf, inf, inf}, {}, {}, {1, 1, 2}, {3}, 1.0 / 9 - 9));
  // HS51: (x1-x2)^2 + (x2+x3-2)^2 + (x4-1)^2 + (x5-1)^2, x1 + 3x2 = 4,
  // x3 + x4 - 2x5 = 0, x2 - x5 = 0, free; f* = 0 at (1, 1, 1, 1, 1).
  v.push_back(with_box("HS51", 5,
                       {2, -2, 0, 0, 0, -2, 4, 2, 0, 0, 0, 2, 2, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 2},
                       {0, -4, -4, -2, -2}, std::vector<double>(5, -inf),
                       std::vector<double>(5, inf),
                       {1, 3, 0, 0, 0, 0, 0, 1, 1, -2, 0, 1, 0, 0, -1}, {4, 0, 0}, {}, {}, -6));
  // HS53: the objective of HS51, x1 + 3x2 = 0, x3 + x4 - 2x5 = 0,
  // x2 - x5 = 0, -10 <= x <= 10; f* = 176/43 at (-33, 11, 27, -5, 11)/43.
  v.push_back(with_box("HS53", 5,
                       {2, -2, 0, 0, 0, -2, 4, 2, 0, 0, 0, 2, 2, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 2},
                       {0, -4, -4, -2, -2}, std::vector<double>(5, -10.0),
                       std::vector<double>(5, 10.0),
                       {1, 3, 0, 0, 0, 0, 0, 1, 1, -2, 0, 1, 0, 0, -1}, {0, 0, 0}, {}, {},
                       176.0 / 43 - 6));
  // HS76: x1^2 + x2^2/2 + x3^2 + x4^2/2 - x1x3 + x3x4 - x1 - 3x2 + x3 - x4,
  // x1 + 2x2 + x3 + x4 <= 5, 3x1 + x2 + 2x3 - x4 <= 4, x2 + 4x3 >= 1.5,
  // x >= 0; f* = -4.681818181818.
  v.push_back(with_box("HS76", 4, {2, 0, -1, 0, 0, 1, 0, 0, -1, 0, 2, 1, 0, 0, 1, 1},
                       {-1, -3, 1, -1}, {0, 0, 0, 0}, {inf, inf, inf, inf}, {}, {},
                       {1, 2, 1, 1, 3, 1, 2, -1, 0, -1, -4, 0}, {5, 4, -1.5},
                       -4.681818181818182));
  return v;
}

std::vector<BenchQp> bench_set() {
  std::vector<BenchQp> v = hock_schittkowski();
  unsigned seed = 7;
  for (int n : {10, 50, 200}) {
    const std::string s = std::to_string(n);
    v.push_back(known_optimum("random n=" + s, n, n, 0.1, n / 5, n / 2, n / 10, 0, false, seed++));
    v.push_back(known_optimum("equality n=" + s, n, n, 0.1, n / 5, n / 4, n / 10, n / 10, false,
                              seed++));
    v.push_back(known_optimum("degenerate n=" + s, n, n, 0.1, n / 5, n / 2, n / 5, 0, true,
                              seed++));
    v.push_back(known_optimum("semidefinite n=" + s, n, n / 2, 0.0, n / 5, n / 2, n / 10, 0,
                              false, seed++));
    v.push_back(known_optimum("binding n=" + s, n, n, 0.1, n / 2, n / 2, n / 2, 0, false,
                              seed++));
  }
  return v;
}

// Outcome of one solve: claimed success, accuracy, code and seconds.
struct Outcome {
  bool claimed = false, accurate = false;
  int code = 0;  // IRET, or 9 for IFAIL / a peer's failure
  double secs = 0, err = 0, feas = 0;
};

void judge(const BenchQp& q, const double* x, Outcome& o) {
  o.err = std::fabs(q.objective(x) - q.fstar) / std::max(1.0, std::fabs(q.fstar));
  o.feas = q.infeasibility(x);
  o.accurate = o.err <= 1e-6 && o.feas <= 1e-6;
}

Outcome run_orvika(const BenchQp& q, IWORD solver, IWORD mact) {
  const IWORD n = q.n, meq = q.meq, mineq = q.mineq;
  std::vector<IWORD> iah{1}, jah, iac{1}, jac;
  std::vector<double> hv, av;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j <= i; ++j)
      if (q.h[i * n + j] != 0 || j == i) {
        jah.push_back(j + 1);
        hv.push_back(q.h[i * n + j]);
      }
    iah.push_back(static_cast<IWORD>(jah.size()) + 1);
  }
  for (int r = 0; r < meq + mineq; ++r) {
    for (int j = 0; j < n; ++j)
      if (q.a[r * n + j] != 0) {
        jac.push_back(j + 1);
        av.push_back(q.a[r * n + j]);
      }
    iac.push_back(static_cast<IWORD>(jac.size()) + 1);
  }
  const IWORD nnz = static_cast<IWORD>(hv.size() + av.size());
  const IWORD liw = 9 * mineq + 2 * meq + n + 1 + 15 * nnz + 2 * n;
  const IWORD lrw = 9 * meq + 6 * mineq + 8 * n + 15 * nnz + 6 * (n + meq) * (n + meq) + 64 * n;
  const IWORD lles = 80 * nnz + 200000, ldc = std::max<IWORD>(1, meq + mineq);
  std::vector<IWORD> iw(liw), iwles(lles);
  std::vector<double> rw(lrw), rwles(lles), cwork(ldc * (n + 2 * meq + mineq + 1));
  std::vector<double> x(n + meq + mineq), fes(std::max<IWORD>(mineq, 1), -1e30);
  std::vector<LWORD> lact(std::max<IWORD>(mineq, 1));
  IWORD ncact = 0, iter = 0, iret = 0, ising = 0, ifail = 0, iprint = 0;
  double aphmax = 0;
  auto once = [&] {
    for (IWORD& w : ORVK_NLPINT) w = 0;
    ORVK_NLPINT[ORVK_NLPINT_QPUNIT - 1] = 0;
    ORVK_NLPINT[ORVK_NLPINT_KKTSOLV - 1] = solver;
    ising = ifail = 0;
    ORVK_QPSLV(&n, q.g.data(), iah.data(), jah.data(), hv.data(), &meq, &mineq, q.b.data(),
               iac.data(), jac.data(), av.data(), fes.data(), &mact, &ncact, &iter, x.data(), &lrw,
               rw.data(), &liw, iw.data(), nullptr, lact.data(), &iprint, &iret, &lles,
               rwles.data(), &lles, iwles.data(), &ising, &aphmax, &ldc, cwork.data(), &ifail);
  };
  Outcome o;
  double best = 1e30;
  int reps = 0;
  const auto t_all = std::chrono::steady_clock::now();
  do {
    const auto t0 = std::chrono::steady_clock::now();
    once();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    ++reps;
  } while (reps < 20 &&
           std::chrono::duration<double>(std::chrono::steady_clock::now() - t_all).count() < 0.05);
  o.secs = best;
  o.code = ifail != ORVK_QP_WORK_OK ? 9 : static_cast<int>(iret);
  o.claimed = ifail == ORVK_QP_WORK_OK && iret == ORVK_QP_SOLVED;
  judge(q, x.data(), o);
  return o;
}

// cvxopt on every problem in one /usr/bin/python3 run; empty when absent.
std::vector<Outcome> run_cvxopt(const std::vector<BenchQp>& set) {
  const std::string script = std::string(ORVIKA_BENCH_DIR) + "/qp_cvxopt_peer.py";
  char path[] = "/tmp/orvika_qp_benchXXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return {};
  {
    std::ofstream f(path);
    f.precision(17);
    for (const BenchQp& q : set) {
      f << "P " << q.n << ' ' << q.meq << ' ' << q.mineq << ' ' << 5 << "\nH";
      for (double v : q.h) f << ' ' << v;
      f << "\ng";
      for (double v : q.g) f << ' ' << v;
      f << "\nA";
      for (double v : q.a) f << ' ' << v;
      f << "\nb";
      for (double v : q.b) f << ' ' << v;
      f << '\n';
    }
  }
  std::vector<Outcome> out;
  const std::string cmd = "/usr/bin/python3 " + script + " " + path + " 2>/dev/null";
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char status[64];
    for (const BenchQp& q : set) {
      double t = 0;
      if (std::fscanf(p, " R %63s %lf", status, &t) != 2) break;
      std::vector<double> x(q.n);
      for (double& v : x)
        if (std::fscanf(p, "%lf", &v) != 1) v = 0;
      Outcome o;
      o.secs = t;
      o.claimed = std::string(status) == "optimal";
      o.code = o.claimed ? 0 : 9;
      judge(q, x.data(), o);
      out.push_back(o);
    }
    pclose(p);
  }
  std::remove(path);
  if (out.size() != set.size()) out.clear();
  return out;
}

void qp_table() {
  const std::vector<BenchQp> set = bench_set();
  const std::vector<Outcome> peer = run_cvxopt(set);
  std::printf("\nORVK_QPSLV on %zu convex QPs beside cvxopt.solvers.qp%s\n", set.size(),
              peer.empty() ? " (peer absent: cvxopt for /usr/bin/python3 not found)" : "");
  std::printf("solved: objective error <= 1e-6 relative and rows met to 1e-6; false: code 0"
              " but not solved\nfailures by code: 1 infeasible, 2 iteration limit,"
              " 4 unbounded, 9 work/peer failure\n");
  std::printf("\nper problem: code/solved of each configuration (solver.variant), cvxopt\n");
  struct Cfg {
    IWORD solver, mact;
  };
  std::vector<Cfg> cfgs;
  for (IWORD s : {ORVK_QP_KKT_DENSE, ORVK_QP_KKT_SPARSE, ORVK_QP_KKT_GMRES})
    for (IWORD m : {ORVK_QP_MACT_ONE, ORVK_QP_MACT_ALL_IN, ORVK_QP_MACT_ALL_OUT})
      cfgs.push_back({s, m});
  std::vector<std::vector<Outcome>> res(cfgs.size());
  std::printf("%-22s %4s %5s", "problem", "N", "rows");
  for (const Cfg& c : cfgs) std::printf("  %lld.%lld", (long long)c.solver, (long long)c.mact);
  std::printf("  cvxopt\n");
  for (size_t p = 0; p < set.size(); ++p) {
    std::printf("%-22s %4d %5d", set[p].name.c_str(), set[p].n, set[p].meq + set[p].mineq);
    for (size_t c = 0; c < cfgs.size(); ++c) {
      res[c].push_back(run_orvika(set[p], cfgs[c].solver, cfgs[c].mact));
      const Outcome& o = res[c].back();
      std::printf("  %d%s", o.code, o.claimed && o.accurate ? "+" : o.claimed ? "!" : "-");
    }
    if (!peer.empty())
      std::printf("  %d%s", peer[p].code, peer[p].accurate ? "+" : peer[p].claimed ? "!" : "-");
    std::printf("\n");
  }
  // The family of a problem: its name up to " n=", the typed-in ones as one.
  auto family = [&](size_t p) {
    const std::string& nm = set[p].name;
    return nm.rfind("HS", 0) == 0 ? std::string("Hock-Schittkowski") : nm.substr(0, nm.find(" n="));
  };
  std::vector<std::string> fams;
  for (size_t p = 0; p < set.size(); ++p)
    if (std::find(fams.begin(), fams.end(), family(p)) == fams.end()) fams.push_back(family(p));
  auto summary = [&](const char* name, const std::vector<Outcome>& r, const std::string& fam) {
    int solved = 0, fals = 0, c1 = 0, c2 = 0, c4 = 0, c9 = 0, inacc = 0, both = 0, count = 0;
    double lr = 0;
    for (size_t p = 0; p < r.size(); ++p) {
      if (!fam.empty() && family(p) != fam) continue;
      ++count;
      const Outcome& o = r[p];
      if (o.claimed && o.accurate) ++solved;
      if (o.claimed && !o.accurate) ++fals;
      if (!o.claimed) {
        (o.code == ORVK_QP_INFEASIBLE       ? c1
         : o.code == ORVK_QP_MAX_ITERATIONS ? c2
         : o.code == ORVK_QP_UNBOUNDED      ? c4
                                            : c9)++;
        if (o.accurate) ++inacc;
      }
      if (!peer.empty() && o.claimed && o.accurate && peer[p].accurate && peer[p].secs > 0) {
        lr += std::log(o.secs / peer[p].secs);
        ++both;
      }
    }
    std::printf("%-18s %-7s %4d %6d %6d %5d %5d %5d %5d %5d", fam.empty() ? "all" : fam.c_str(),
                name, count, solved, fals, c1, c2, c4, c9, inacc);
    if (both > 0)
      std::printf(" %8.3f (%d)\n", std::exp(lr / both), both);
    else
      std::printf(" %12s\n", "-");
  };
  std::printf("\n%-18s %-7s %4s %6s %6s %5s %5s %5s %5s %5s %12s\n", "family", "config",
              "QPs", "solved", "false", "c1", "c2", "c4", "c9", "inacc", "time ratio");
  fams.push_back("");
  for (const std::string& fam : fams) {
    for (size_t c = 0; c < cfgs.size(); ++c) {
      char name[16];
      std::snprintf(name, sizeof name, "%lld.%lld", (long long)cfgs[c].solver,
                    (long long)cfgs[c].mact);
      summary(name, res[c], fam);
    }
    if (!peer.empty()) summary("cvxopt", peer, fam);
  }
  std::printf("time ratio: geometric mean of ORVK_QPSLV time / cvxopt time over the problems"
              " both solve (count in brackets); 'inacc': failures whose point would have"
              " passed\n\n");
}

// ---- Stress run: random small QPs judged by the conditions of a minimiser ----
//
// `qp_bench --qp_stress=COUNT` solves COUNT random problems (N = 2..6, x = 0
// feasible) with every KKT solver and update variant and counts, per
// configuration, how each run ends.  The families: nonconvex H, semidefinite
// H (M'M or -M'M of lower rank), LPs (H = 0), nonconvex data scaled by
// powers of ten, and free variables (bounds of magnitude 1e20 or more) that
// leave the problem bounded (H positive definite on them) or unbounded
// (negative or zero curvature along a free variable no row restricts).
// Every valid end (IRET 0) is judged by feasibility and stationarity (1e-9
// relative to the data), the signs of its multipliers, Z'HZ on the null
// space of the active rows (positive semidefinite to 1e-7 max|H|) and,
// against the global minimum found by enumerating faces, its objective.

struct StressCase {
  qp_test::Problem p;
  int family = 0;
  bool unbounded = false;
};

constexpr const char* kStressFamilies[] = {"nonconvex", "semidefinite", "LP", "scaled",
                                           "free, bounded", "free, unbounded"};

StressCase stress_problem(int t) {
  std::mt19937 rng(911u + 7919u * static_cast<unsigned>(t));
  std::uniform_real_distribution<double> u(-1, 1), u01(0, 1);
  StressCase c;
  const int kind = t % 6;
  const int n = 2 + static_cast<int>(u01(rng) * 5) % 5;
  std::vector<double> h(n * n, 0.0), g(n);
  auto random_h = [&] {
    for (int i = 0; i < n; ++i)
      for (int j = 0; j <= i; ++j) h[i * n + j] = h[j * n + i] = u(rng);
  };
  for (double& v : g) v = u(rng);
  std::vector<double> lo(n), up(n);
  for (int j = 0; j < n; ++j) {
    lo[j] = u01(rng) < 0.15 ? 0.0 : -(0.2 + 1.8 * u01(rng));
    up[j] = u01(rng) < 0.15 ? 0.0 : 0.2 + 1.8 * u01(rng);
  }
  const int ngen = static_cast<int>(u01(rng) * 4) % 4;
  const int meq = u01(rng) < 0.25 ? (u01(rng) < 0.2 ? 2 : 1) : 0;
  std::vector<std::vector<double>> ea(meq, std::vector<double>(n)), ga(ngen, std::vector<double>(n));
  for (auto& r : ea)
    for (double& v : r) v = u(rng);
  for (auto& r : ga)
    for (double& v : r) v = u(rng);
  std::vector<double> gb(ngen);
  for (double& v : gb) v = u01(rng) < 0.25 ? 0.0 : 0.05 + 0.95 * u01(rng);
  double hscale = 1, rscale = 0;
  std::vector<int> freev;
  switch (kind) {
    case 0:
      c.family = 0;
      random_h();
      break;
    case 1: {  // M'M or -M'M of rank below N
      c.family = 1;
      const int rank = static_cast<int>(u01(rng) * n) % n;
      const double sign = u01(rng) < 0.7 ? 1.0 : -1.0;
      std::vector<double> m(rank * n);
      for (double& v : m) v = u(rng);
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
          double s = 0;
          for (int k = 0; k < rank; ++k) s += m[k * n + i] * m[k * n + j];
          h[i * n + j] = sign * s;
        }
      break;
    }
    case 2:
      c.family = 2;
      break;
    case 3:
      c.family = 3;
      random_h();
      hscale = std::pow(10.0, static_cast<int>(u01(rng) * 7) - 3);
      rscale = 2;
      break;
    default: {  // free variables
      random_h();
      const int nf = 1 + (u01(rng) < 0.3 ? 1 : 0);
      for (int k = 0; k < nf; ++k) freev.push_back((static_cast<int>(u01(rng) * n) + k) % n);
      const int sub = (t / 6) % 3;
      c.family = sub == 0 ? 4 : 5;
      c.unbounded = sub != 0;
      if (sub == 0) {  // H positive definite on the free variables
        for (int i : freev)
          for (int j : freev) h[i * n + j] = (i == j ? 1.0 : 0.0);
      } else {
        for (int j : freev) {  // no row restricts a free variable
          for (auto& r : ea) r[j] = 0;
          for (auto& r : ga) r[j] = 0;
        }
        const int j = freev[0];
        for (int i = 0; i < n; ++i) h[i * n + j] = h[j * n + i] = sub == 1 ? h[i * n + j] : 0.0;
        if (sub == 1) {
          h[j * n + j] = -(0.2 + 0.8 * u01(rng));
        } else {
          g[j] = (u01(rng) < 0.5 ? -1.0 : 1.0) * (0.2 + 0.8 * u01(rng));
        }
      }
      break;
    }
  }
  for (double& v : h) v *= hscale;
  for (double& v : g) v *= hscale;
  qp_test::Problem p = qp_test::boxed(n, h, g, 0, 0, ea, std::vector<double>(meq, 0.0), ga, gb);
  for (int j = 0; j < n; ++j) {
    p.b[meq + j] = up[j];
    p.b[meq + n + j] = -lo[j];
  }
  static constexpr double kAbsent[] = {1e20, 1e25, 1e30};
  for (int j : freev) {
    p.b[meq + j] = kAbsent[static_cast<int>(u01(rng) * 3) % 3];
    p.b[meq + n + j] = kAbsent[static_cast<int>(u01(rng) * 3) % 3];
  }
  if (rscale > 0)  // each row scaled by 10^k, k in -2..2
    for (int r = 0; r < p.meq + p.mineq; ++r) {
      const double f = std::pow(10.0, static_cast<int>(u01(rng) * 5) - 2);
      for (int j = 0; j < n; ++j) p.a[r * n + j] *= f;
      p.b[r] *= f;
    }
  c.p = p;
  return c;
}

struct StressCount {
  int runs = 0, valid = 0, not_minimiser = 0, garbage = 0, inaccurate = 0, above_global = 0,
      below_global = 0, false_infeasible = 0, false_unbounded = 0, valid_unbounded = 0,
      unbounded_ok = 0, limit = 0, limit_feasible = 0, ifail = 0, other = 0;
  double limit_gap = 0;  // largest relative objective gap of an iteration-limit point
};

void qp_stress(int count) {
  using namespace qp_test;
  const char* cname[3] = {"dense", "sparse", "GMRES"};
  StressCount cnt[3][3];
  int shown = 0;
  int per_family[6] = {};
  for (int t = 0; t < count; ++t) {
    const StressCase sc = stress_problem(t);
    const Problem& p = sc.p;
    ++per_family[sc.family];
    const double fglob = sc.unbounded ? 0.0 : global_minimum(p);
    double fs = 1;
    for (double v : p.g) fs = std::max(fs, std::fabs(v));
    for (double v : p.h) fs = std::max(fs, std::fabs(v));
    for (int s = 0; s < 3; ++s)
      for (int m = 0; m < 3; ++m) {
        StressCount& k = cnt[s][m];
        reset_blocks();
        ORVK_NLPINT[ORVK_NLPINT_QPUNIT - 1] = 0;
        ORVK_NLPINT[ORVK_NLPINT_KKTSOLV - 1] = kKktSolvers[s];
        Options o;
        o.mact = kVariants[m];
        QpRun r;
        call(p, o, r);
        ++k.runs;
        auto note = [&](const char* what, const std::string& why) {
          if (shown++ < 40)
            std::printf("  problem %d (%s), %s/MACT %d: %s %s\n", t, kStressFamilies[sc.family],
                        cname[s], m + 1, what, why.c_str());
        };
        if (r.ifail != ORVK_QP_WORK_OK) {
          ++k.ifail;
          note("IFAIL", "");
          continue;
        }
        switch (r.iret) {
          case ORVK_QP_SOLVED: {
            ++k.valid;
            if (sc.unbounded) {
              ++k.valid_unbounded;
              note("valid on an unbounded problem", "");
              break;
            }
            bool finite = true;
            for (int j = 0; j < p.n; ++j) finite = finite && std::isfinite(r.x[j]) && std::fabs(r.x[j]) < 1e6;
            std::string why;
            const Verdict v = judge_point(p, r.x, 1e-9, 1e-7, why);
            if (!finite || r.ising != 0 ||
                (v == Verdict::kInfeasible && judge_point(p, r.x, 1e-3, 1e-7, why) == Verdict::kInfeasible)) {
              ++k.garbage;
              note("singular garbage", why);
            } else if (v == Verdict::kInfeasible || v == Verdict::kNotStationary) {
              ++k.inaccurate;
              note("inaccurate", why);
            } else if (v != Verdict::kMinimiser) {
              ++k.not_minimiser;
              note("not a local minimiser", why);
            } else {
              const double f = p.objective(r.x.data());
              if (f < fglob - 1e-8 * std::max(1.0, std::fabs(fglob))) {
                ++k.below_global;
                note("below the enumerated global minimum", std::to_string(f - fglob));
              } else if (f > fglob + 1e-7 * std::max(fs, std::fabs(fglob))) {
                ++k.above_global;
              }
            }
            break;
          }
          case ORVK_QP_INFEASIBLE:
            ++k.false_infeasible;
            note("false infeasible", "");
            break;
          case ORVK_QP_MAX_ITERATIONS: {
            ++k.limit;
            note("iteration limit", "ITER " + std::to_string(r.iter));
            std::string why;
            Vec xs(r.x);
            for (size_t i = p.n; i < xs.size(); ++i) xs[i] = 0;
            const Verdict v = judge_point(p, xs, 1e-9, 1e-7, why);
            if (v != Verdict::kInfeasible) {
              ++k.limit_feasible;
              if (!sc.unbounded)
                k.limit_gap = std::max(k.limit_gap, (p.objective(r.x.data()) - fglob) /
                                                        std::max(fs, std::fabs(fglob)));
            }
            break;
          }
          case ORVK_QP_UNBOUNDED:
            if (sc.unbounded) {
              ++k.unbounded_ok;
            } else {
              ++k.false_unbounded;
              note("false unbounded", "");
            }
            break;
          default:
            ++k.other;
            note("other code", std::to_string(r.iret));
        }
      }
  }
  std::printf("\nstress: %d problems (", count);
  for (int f = 0; f < 6; ++f) std::printf("%s%s %d", f ? ", " : "", kStressFamilies[f], per_family[f]);
  std::printf("), every KKT solver x MACT\n");
  std::printf("%-10s %5s %5s %6s %6s %6s %6s %6s %6s %6s %6s %6s %7s %6s %9s %5s\n", "config",
              "runs", "valid", "notmin", "garbg", "inacc", "local", "below", "infeas", "unbF",
              "val-ub", "ub-ok", "limit", "lim-fs", "lim-gap", "ifail");
  for (int s = 0; s < 3; ++s)
    for (int m = 0; m < 3; ++m) {
      const StressCount& k = cnt[s][m];
      char name[24];
      std::snprintf(name, sizeof name, "%s/%d", cname[s], m + 1);
      std::printf("%-10s %5d %5d %6d %6d %6d %6d %6d %6d %6d %6d %6d %7d %6d %9.1e %5d\n", name,
                  k.runs, k.valid, k.not_minimiser, k.garbage, k.inaccurate, k.above_global,
                  k.below_global, k.false_infeasible, k.false_unbounded, k.valid_unbounded,
                  k.unbounded_ok, k.limit, k.limit_feasible, k.limit_gap, k.ifail + k.other);
    }
  std::printf("notmin: valid at a point failing a multiplier sign or Z'HZ psd; garbg: valid"
              " with a failed solve, x not finite or rows missed by 1e-3; inacc: valid but rows"
              " or stationarity worse than 1e-9 relative; local: valid at a local minimiser"
              " above the global one; below: below the enumerated global minimum (a fault of"
              " the judge); infeas: IRET 1 (x = 0 is feasible); unbF: IRET 4 on a bounded"
              " problem; val-ub: IRET 0 on an unbounded one; ub-ok: IRET 4 on an unbounded one;"
              " limit: IRET 2, lim-fs of them at a feasible point, lim-gap their largest"
              " objective gap relative to max(|g|, |H|, |f*|)\n");
}

// ---- Dependent equality rows ---------------------------------------------------
//
// `qp_bench --qp_dependent=COUNT` solves COUNT random strictly convex QPs
// (N 7-40 in a box, general rows) whose equality rows include linear
// combinations of the others (qp_test::dependent_rows_problem): every
// second problem consistent, the others with one dependent row's
// right-hand side moved (no point meets the rows).  Every KKT solver and
// variant, with ample work and with the dense solver's caller passing
// 3000 words of RWLES and IWLES; RWRKQP with 5 MEQ words beyond its total.
// A consistent problem is solved when the
// run ends with IRET 0 at a point that passes the first- and second-order
// conditions (1e-8 relative; for a strictly convex problem the global
// minimum); IRET 0 at any other point is a false success.  An
// inconsistent problem is right with IRET 1.

void qp_dependent(int count) {
  using namespace qp_test;
  const char* cname[3] = {"dense", "sparse", "GMRES"};
  for (int tight = 0; tight < 2; ++tight) {
    std::printf("\ndependent equality rows: %d problems (%d consistent), RWLES/IWLES %s\n", count,
                (count + 1) / 2, tight ? "3000 words for the dense solver" : "ample");
    std::printf("%-10s %6s %6s %6s %6s %6s %6s %6s\n", "config", "solved", "failed", "false",
                "infeas", "inf-ok", "ifail", "nodep");
    for (int s = 0; s < 3; ++s)
      for (int m = 0; m < 3; ++m) {
        int solved = 0, failed = 0, fals = 0, ninf = 0, infok = 0, ifail = 0, nodep = 0;
        for (int t = 0; t < count; ++t) {
          const bool consistent = t % 2 == 0;
          const unsigned seed = 9000u + static_cast<unsigned>(t);
          auto solve = [&](const Problem& p) {
            reset_blocks();
            ORVK_NLPINT[ORVK_NLPINT_QPUNIT - 1] = 0;
            ORVK_NLPINT[ORVK_NLPINT_KKTSOLV - 1] = kKktSolvers[s];
            Options o;
            o.mact = kVariants[m];
            o.lwles = tight && s == 0 ? 3000 : 400000;
            o.lrw_delta = 5 * p.meq;  // KKT orders up to 2N + MEQ
            QpRun r;
            call(p, o, r);
            return r;
          };
          const Problem p = dependent_rows_problem(seed, consistent ? 0.0 : 0.01);
          const QpRun r = solve(p);
          if (consistent) {
            const Problem q = dependent_rows_problem(seed, 0.0, 40, false);
            const QpRun rq = solve(q);
            std::string why;
            if (rq.ifail == ORVK_QP_WORK_OK && rq.iret == ORVK_QP_SOLVED &&
                local_minimiser(q, rq.x, 1e-8, why))
              ++nodep;
          }
          if (r.ifail != ORVK_QP_WORK_OK) {
            ++ifail;
            continue;
          }
          if (!consistent) {
            ++ninf;
            if (r.iret == ORVK_QP_INFEASIBLE) ++infok;
            else if (r.iret == ORVK_QP_SOLVED) ++fals;
            continue;
          }
          std::string why;
          if (r.iret != ORVK_QP_SOLVED) ++failed;
          else if (local_minimiser(p, r.x, 1e-8, why)) ++solved;
          else ++fals;
        }
        char name[24];
        std::snprintf(name, sizeof name, "%s/%d", cname[s], m + 1);
        std::printf("%-10s %6d %6d %6d %6d %6d %6d %6d\n", name, solved, failed, fals, ninf, infok,
                    ifail, nodep);
      }
  }
  std::printf("solved/failed/false: consistent problems (IRET 0 at a minimiser / another code /"
              " IRET 0 elsewhere, or IRET 0 on an inconsistent one); infeas: inconsistent"
              " problems, inf-ok of them ended with IRET 1; ifail: work too short; nodep:"
              " consistent problems solved with the dependent rows removed\n");
}


// ---- Mixed units: one verdict whatever the units ---------------------------------
//
// `qp_bench --qp_mixed=COUNT` solves COUNT random strictly convex QPs (H =
// M'M/N + I/2, N 5..200 weighted to the small ones, box |x_j| <= 1, general
// rows met with slack at a point x0 inside the box) in mixed units: every
// variable restated as x_j = S_j y_j and every row multiplied by R_i, S_j
// and R_i = 10^k with k uniform in [-8, 8].  Three kinds, in turn: (0)
// equality rows with dependent copies and combinations, consistent; (1)
// the same with one dependent row's right-hand side moved by 1e-2 or 1e-6
// of its size, so that no point meets them; (2) independent equality rows
// of which one pair is nearly parallel in the units of x (a_2 = a_1 + c
// e_l, c = 10^-6..10^-11), consistent.  Every KKT solver and update
// variant runs cold on each.  Each end is judged in the unscaled problem,
// independently of the solver: a consistent problem has one minimiser,
// and an IRET 0 counts as one only when x = S y with the multipliers
// R_i lambda_i meets the rows, H x + g + A' lambda = 0, the inequality
// multipliers' signs and Z'HZ on the active rows' null space (to 1e-6
// relative); IRET 0 anywhere else is a false success, on an inconsistent
// problem too; IRET 1 on a consistent problem a false infeasible, IRET 4
// (every problem is bounded) a false unbounded; IRET 1 on an inconsistent
// problem the right verdict; IRET 2 and 5 honest failures.  On kind 2
// the minimiser must also hold the variable the pair fixes (x_l = x0_l,
// see pinned_miss), which the judge's row test cannot see for small c.
// QP_MIXED_TRACE=1 prints a line per run (code, ITER, that miss, the
// judge's verdict); with QP_MIXED_ONLY, QP_MIXED_PRINT="S M" (from 0)
// chooses the KKT solver and variant printed at level 1.

using qp_test::MixedCase;
using qp_test::mixed_problem;

using qp_test::pinned_miss;

void qp_mixed(int count) {
  using namespace qp_test;
  const char* cname[3] = {"dense", "sparse", "GMRES"};
  struct Count {
    int runs = 0, minimiser = 0, infeasible_ok = 0, honest = 0, false_success = 0,
        false_infeasible = 0, false_unbounded = 0;
  } cnt[3][3];
  int kinds[3] = {};
  int shown = 0;
  const auto t0 = std::chrono::steady_clock::now();
  const char* only = std::getenv("QP_MIXED_ONLY");
  for (int t = 0; t < count; ++t) {
    if (only != nullptr && std::atoi(only) != t) continue;
    const MixedCase mc = mixed_problem(t);
    const Problem& p = mc.scaled;
    ++kinds[mc.kind];
    const Csr hc = lower_csr(p), cc = rows_csr(p);
    const IWORD nnz = (hc.ia.back() - 1) + (cc.ia.back() - 1);
    const int mrow = p.meq + p.mineq;
    for (int s = 0; s < 3; ++s)
      for (int mv = 0; mv < 3; ++mv) {
        Count& k = cnt[s][mv];
        reset_blocks();
        ORVK_NLPINT[ORVK_NLPINT_QPUNIT - 1] = 0;
        ORVK_NLPINT[ORVK_NLPINT_KKTSOLV - 1] = kKktSolvers[s];
        Options o;
        o.mact = kVariants[mv];
        const char* pcfg = std::getenv("QP_MIXED_PRINT");  // "S M", from 0
        const int ps = pcfg != nullptr ? pcfg[0] - '0' : 0, pm = pcfg != nullptr ? pcfg[2] - '0' : 0;
        o.iprint = only != nullptr && s == ps && mv == pm ? 1 : 0;
        const IWORD kmax = 2 * p.n + p.meq;
        o.lwles = 60 * nnz + 20 * (kmax + mrow) + 12 * kmax * 50 + 10 * p.n * p.n + 20000;
        o.lrw_delta = 5 * (p.meq + p.n) + kmax * (kmax + 1) / 2;
        QpRun r;
        call(p, o, r);
        ++k.runs;
        // Back to the units of the plain problem.
        Vec X(p.n + mrow);
        for (int j = 0; j < p.n; ++j) X[j] = r.x[j] * mc.colscale[j];
        for (int i = 0; i < mrow; ++i) X[p.n + i] = r.x[p.n + i] * mc.rowscale[i];
        auto note = [&](const char* what, const std::string& why) {
          if (shown++ < 400)
            std::printf("  problem %d (kind %d, N %d), %s/MACT %d: %s %s\n", t, mc.kind, p.n,
                        cname[s], mv + 1, what, why.c_str());
        };
        const bool consistent = mc.kind != 1;
        const double pin_miss = pinned_miss(mc, X);
        if (std::getenv("QP_MIXED_TRACE") != nullptr) {
          std::string why;
          bool finite = true;
          for (int j = 0; j < p.n; ++j) finite = finite && std::isfinite(X[j]);
          const bool ok = consistent && finite &&
                          judge_point(mc.plain, X, 1e-6, 1e-7, why) == Verdict::kMinimiser;
          std::printf("TRACE %d %d %s/%d iret %d ifail %d iter %lld pin %.2e judge %s %s\n", t,
                      mc.kind, cname[s], mv + 1, static_cast<int>(r.iret),
                      static_cast<int>(r.ifail), static_cast<long long>(r.iter), pin_miss,
                      ok ? "min" : "no", why.c_str());
        }
        if (r.ifail != ORVK_QP_WORK_OK && r.iret != ORVK_QP_REFUSED) {
          ++k.honest;
          note("IFAIL without IRET 5", std::to_string(r.iret));
          continue;
        }
        switch (r.iret) {
          case ORVK_QP_SOLVED: {
            std::string why;
            bool finite = true;
            for (int j = 0; j < p.n; ++j) finite = finite && std::isfinite(X[j]);
            const bool judged = consistent && finite &&
                                judge_point(mc.plain, X, 1e-6, 1e-7, why) == Verdict::kMinimiser;
            if (judged && !(pin_miss <= 1)) {
              ++k.false_success;
              note("false success", "variable fixed by the nearly parallel pair off by " +
                                        std::to_string(pin_miss) + " tolerances");
            } else if (judged) {
              ++k.minimiser;
            } else {
              ++k.false_success;
              note("false success", consistent ? why : "on an inconsistent problem");
            }
            break;
          }
          case ORVK_QP_INFEASIBLE:
            if (consistent) {
              ++k.false_infeasible;
              note("false infeasible", "");
            } else {
              ++k.infeasible_ok;
            }
            break;
          case ORVK_QP_UNBOUNDED:
            ++k.false_unbounded;
            note("false unbounded", "");
            break;
          default:
            ++k.honest;
        }
      }
  }
  const double secs =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("\nmixed units: %d problems (consistent dependent %d, inconsistent %d, nearly"
              " parallel %d), every KKT solver x MACT, %.1f s\n",
              count, kinds[0], kinds[1], kinds[2], secs);
  std::printf("%-10s %5s %6s %6s %6s %6s %6s %6s\n", "config", "runs", "minim", "inf-ok",
              "honest", "falseS", "falseI", "falseU");
  for (int s = 0; s < 3; ++s)
    for (int mv = 0; mv < 3; ++mv) {
      const Count& k = cnt[s][mv];
      char name[24];
      std::snprintf(name, sizeof name, "%s/%d", cname[s], mv + 1);
      std::printf("%-10s %5d %6d %6d %6d %6d %6d %6d\n", name, k.runs, k.minimiser,
                  k.infeasible_ok, k.honest, k.false_success, k.false_infeasible,
                  k.false_unbounded);
    }
  std::printf("minim: IRET 0 at the minimiser (judged in the unscaled problem, and for a nearly"
              " parallel pair the variable it fixes within what the data determine); inf-ok: IRET 1"
              " on an inconsistent problem; honest: IRET 2 or 5; falseS: IRET 0 elsewhere or on"
              " an inconsistent problem; falseI: IRET 1 on a consistent one; falseU: IRET 4\n");
}
}  // namespace

int main(int argc, char** argv) {
  // --qp_stress=COUNT: the stress run alone.
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--qp_stress=", 12) == 0) {
      qp_stress(std::atoi(argv[i] + 12));
      return 0;
    }
    if (std::strncmp(argv[i], "--qp_mixed=", 11) == 0) {
      qp_mixed(std::atoi(argv[i] + 11));
      return 0;
    }
    if (std::strncmp(argv[i], "--qp_dependent=", 15) == 0) {
      qp_dependent(std::atoi(argv[i] + 15));
      return 0;
    }
  }
  qp_table();
  orvika_bench::RatioReporter rep;
  orvika_bench::run_all(argc, argv, rep);
  return 0;
}
