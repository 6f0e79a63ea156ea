// ORVK_CONTRL against SuiteSparse KLU and UMFPACK on the shared matrices
// and on generated ones, in three phases: analyse+factor+solve ("full";
// KLU: klu_analyze, klu_factor, klu_solve; UMFPACK: symbolic, numeric,
// solve), refactor with the same pattern ("refactor"; ORVIKA: ORDOPT 6,
// KLU: klu_refactor, UMFPACK: numeric) and re-solve with kept factors
// ("resolve"; ORVIKA: METHOD 6, KLU: klu_solve, UMFPACK: solve).  Each is a
// Google Benchmark case named SOLVER/MATRIX/PHASE.  After the run the
// shared ratio reporter's mean real times give, per matrix and phase, the
// ratios ORVIKA / KLU and ORVIKA / UMFPACK (below 1: ORVIKA faster), beside
// the fill and the scaled residual ||b - A x|| / (||A|| ||x|| n eps) of
// each solver's factors, which the cases record.
//
// ORVIKA runs method 5 (column-segment factors kept) after ordering 4
// (block triangularisation and the second spike rule), equilibration,
// pivot tolerances 0.01, CBSROW = N, matrix and right-hand side restored
// after each call so that the next call starts from the same caller
// layout; the work space starts at 6 times the least size and is doubled
// while the factors lack room.  SPLU_METHOD=2 (re-solve by method 3),
// SPLU_ORDOPT=1..5, SPLU_SCLOPT=2 (no scaling) and SPLU_CBSROW=k (columns
// higher than k above their pivot row eliminated at the end) in the
// environment select another method, ordering, scaling or deferral.
//
// SPLU_DEFAULTS=1 runs the package as the sparse Newton solver calls it:
// the options of ORVK_INITSP (method 1, ordering 2, no scaling, pivot
// tolerances 1e-4, CBSROW 0) with the matrix restored; "refactor" then
// reuses the ordering (ORDOPT 6) and method 1, which keeps no factors, has
// no re-solve phase.
//
// SPLU_TOL=t sets both pivot tolerances (also with SPLU_DEFAULTS=1), so
// that a call at the defaults can be set beside one started at the
// tolerance that passes.
//
// SPLU_KLUORDER=1 (with SPLU_METHOD=2) measures how much of the gap to KLU
// is the ordering's: after each full call the pivot order is replaced by
// KLU's own (its block triangular form with the blocks taken in reverse,
// lower block triangular as the package's orders are, and AMD inside each
// block: a step takes KLU's row P(k) with its column Q(k) assigned), and
// the refactor (ORDOPT 6) and re-solve run on it; the fill and residual
// columns then describe that order.  The full-path column stays the
// package's own ordering.
//
// Accuracy: every solver's solution of the full phase (ORVIKA's also of
// the refactor and the re-solve, the worst kept) is measured against the
// known solution x(j) = 1 + (j mod 7)/1000 that gives b: the normwise
// backward error ||b - A x|| / (||A|| ||x|| + ||b||) and the forward error
// max|x - x*| / max|x*| (max norms), printed beside KLU's and UMFPACK's
// with ORVIKA's code where it is not 0.  The cost of ORVK_CONTRL's own
// accuracy check where the solution passes, one residual pass over the
// matrix per right-hand side, is timed alone ("check", microseconds) and
// given as a share of the re-solve phase.  A last table gives per phase
// what the check did in one call, as the package counts it: the backward
// error of the first solution (before any refinement or redone
// elimination), the refinement steps, the eliminations and the passes of
// the measure, beside the time ratio to KLU.
//
// 2-D 5-point grids (orders 1e4 and 4e4, the grid Laplacian of
// tests/support/generators.hpp), the 7-point Laplacian of a 15^3 cube and
// an upwind convection-diffusion grid of order 1e4 join the shared
// matrices.
//
// Generated flowsheet Jacobians of orders 1e4, 3e4 and 1e5, and flowsheets
// with G = 10 and 50 design constraints of orders 1e4, 1e5 and 1e6
// (bench/flowsheet_gen.hpp), close the output with the growth of the
// full-path time over their orders (the exponent p of t ~ n^p) for ORVIKA
// and KLU and the ratios ORVIKA / KLU.
//
// Those cases run one after another, minutes apart, and their mean times
// follow the load of a shared machine: the same binary has shown ORVIKA /
// KLU from 2.8 to 8.7 on one matrix.  The last table therefore times each
// phase of ORVIKA against KLU's matching call alternately in one process
// (thread processor time, SPLU_ROUNDS rounds, default 9, each a batch of
// either) and gives the medians, their ratio and the spread of the
// per-round ratios, beside the fill, ORVIKA's backward errors (its first
// solution's and ORVK_SPOPT5.BERR) and the pivot tolerances that made the
// solution.  It covers the matrices whose cases ran (a --benchmark_filter
// narrows both), or those SPLU_INTERLEAVE (a regular expression searched
// in the names) selects; --interleaved_only skips the Google Benchmark
// cases (every matrix then, unless SPLU_INTERLEAVE says otherwise), and
// SPLU_ROUNDS=0 skips the table.  For example
//   SPLU_INTERLEAVE='^flowsheet_[13]0000$' build/bench/sparselu_bench --interleaved_only
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "bench_util.hpp"
#include "flowsheet_gen.hpp"
#include "sparselu/lumethods.hpp"
#include "support/generators.hpp"
#include "support/mtx.hpp"
#include "support/views.hpp"
#include "orvika/sparselu.h"

#ifdef ORVIKA_HAVE_SUITESPARSE
#include <klu.h>
#include <umfpack.h>
#endif

namespace {

// ---- matrices -------------------------------------------------------------------

using orvika_test::Triplets;
using orvika_test::scaled_residual;

std::vector<double> rhs(const Triplets& m) {
  std::vector<double> b(m.n, 0.0);
  for (long k = 0; k < m.nz(); ++k)
    b[m.row[k] - 1] += m.val[k] * (1.0 + 1e-3 * static_cast<double>(m.col[k] % 7));
  return b;
}

// ---- results --------------------------------------------------------------------------

// What the cases find besides their times, which the reporter keeps.
struct Result {
  double fill = NAN, resid = NAN;
  double berr = NAN, ferr = NAN;  // the worst over the phases measured
  double check_us = NAN;          // ORVIKA: one accuracy check alone
  std::string note;
  // ORVIKA, per phase: the first solution's backward error (before any
  // refinement or redone elimination), refinement steps, eliminations and
  // passes of the measure of one call, as the package counts them.
  double first_berr[3] = {NAN, NAN, NAN};
  long refine[3] = {-1, -1, -1}, elims[3] = {-1, -1, -1}, passes[3] = {-1, -1, -1};
};

// The backward and forward errors of X for M and B (b = A x*, x* as rhs()
// builds it), the worst so far kept in R.
void accuracy(const Triplets& m, const std::vector<double>& x, const std::vector<double>& b, Result& r) {
  std::vector<double> res(b), as(m.n, 0.0);
  for (long k = 0; k < m.nz(); ++k) {
    res[m.row[k] - 1] -= m.val[k] * x[m.col[k] - 1];
    as[m.row[k] - 1] += std::fabs(m.val[k]);
  }
  double rn = 0.0, an = 0.0, xn = 0.0, bn = 0.0, dn = 0.0, tn = 0.0;
  for (long i = 0; i < m.n; ++i) {
    const double xt = 1.0 + 1e-3 * static_cast<double>((i + 1) % 7);
    rn = std::max(rn, std::fabs(res[i]));
    an = std::max(an, as[i]);
    xn = std::max(xn, std::fabs(x[i]));
    bn = std::max(bn, std::fabs(b[i]));
    dn = std::max(dn, std::fabs(x[i] - xt));
    tn = std::max(tn, xt);
  }
  const double be = rn / (an * xn + bn), fe = dn / tn;
  if (!(be <= r.berr)) r.berr = be;
  if (!(fe <= r.ferr)) r.ferr = fe;
}

// The time of ORVK_CONTRL's accuracy check alone on M (the backward error
// of one right-hand side over the package's row form), in microseconds.
double check_time(const Triplets& m, const std::vector<double>& x, const std::vector<double>& b) {
  const orvika_test::Csr a = orvika_test::to_csr(m);
  std::vector<IWORD> ia(a.ia), ja(a.ja);
  std::vector<double> av(a.a), bv(b), xv(x);
  const orvika::SpMatrixView A{m.n, orvika_test::iv(ia), orvika_test::iv(ja), orvika_test::rv(av)};
  double sink = 0.0;
  int reps = 0;
  const auto t0 = std::chrono::steady_clock::now();
  double dt = 0.0;
  do {
    sink += orvika::sp_backward_error(A, orvika_test::rv(bv), nullptr, orvika_test::rv(xv), nullptr, 0, nullptr);
    ++reps;
    dt = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  } while (dt < 0.05);
  benchmark::DoNotOptimize(sink);
  return 1e6 * dt / reps;
}
std::map<std::string, std::map<std::string, Result>> g_results;  // matrix -> solver

// ---- ORVIKA -------------------------------------------------------------------------------

IWORD env_or(const char* name, IWORD dflt) {
  const char* v = std::getenv(name);
  return v ? std::atol(v) : dflt;
}
const bool kDefaults = env_or("SPLU_DEFAULTS", 0) == 1;
const IWORD kMethod = kDefaults ? 1 : env_or("SPLU_METHOD", 5) == 2 ? 2 : 5;
const IWORD kResolve = kMethod == 2 ? 3 : 6;
const IWORD kOrdopt = env_or("SPLU_ORDOPT", kDefaults ? 2 : 4);
const IWORD kSclopt = env_or("SPLU_SCLOPT", kDefaults ? 2 : 1);
const bool kKluOrder = env_or("SPLU_KLUORDER", 0) == 1 && kMethod == 2;

struct Orvika {
  std::vector<IWORD> w;
  IWORD spende = 0, n = 0, nz = 0, ierr = 0;
  IWORD pos[53] = {};

  void options(IWORD method, IWORD ordopt) {
    ORVK_SPARMI.INTRAT = 1;
    ORVK_INITSP();
    ORVK_SPOPT2.METHOD = method;
    ORVK_SPOPT2.ORDOPT = ordopt;
    ORVK_SPOPT2.SCLOPT = kSclopt;
    ORVK_SPOPT2.RSTOPT = kMethod == 2 ? 2 : 1;  // method 2's factors live in the matrix arrays
    if (const char* t = std::getenv("SPLU_TOL")) ORVK_SPOPT1.PIVTL1 = ORVK_SPOPT1.PIVTL2 = std::atof(t);
    if (kDefaults) return;  // tolerances and deferral as ORVK_INITSP left them
    ORVK_SPOPT2.CBSROW = env_or("SPLU_CBSROW", n);
    if (!std::getenv("SPLU_TOL")) ORVK_SPOPT1.PIVTL1 = ORVK_SPOPT1.PIVTL2 = 0.01;
    ORVK_SPOPT4 = {1, 1};
  }
  void set_positions() { std::memcpy(reinterpret_cast<IWORD*>(&ORVK_SPOPT2) + 12, pos + 12, 41 * sizeof(IWORD)); }
  IWORD call() {
    ORVK_CONTRL(w.data(), reinterpret_cast<double*>(w.data()), &spende, &n, &nz, &ierr);
    return ierr;
  }
  double getr(IWORD q) const {
    double v;
    std::memcpy(&v, &w[q - 1], sizeof v);
    return v;
  }
  std::vector<double> x() const {
    std::vector<double> r(n);
    for (IWORD i = 0; i < n; ++i) r[i] = getr(ORVK_SPOPT2.X + i);
    return r;
  }
  // Lays the triplets out at the end of a work space of FACTOR times the
  // minimum, B at 1, and makes a first (full) call.
  bool setup(const Triplets& m, const std::vector<double>& b, IWORD method, double factor) {
    const IWORD base = 9 * (m.n + m.nz() / 4 + (m.n + (5 * m.n) / 8 + m.nz() / 2)) + 90 +
                       (9 * (m.nz() + (m.nz() + 2 * m.n))) / 8 + (9 * (m.nz() + (m.n + m.nz()))) / 4;
    for (spende = static_cast<IWORD>(factor * static_cast<double>(base));; spende *= 2) {
      if (place_and_call(m, b, method) >= 0) return true;
      if ((ierr != -9 && ierr != -10) || spende > 200000000) return false;
    }
  }
  void refill(const Triplets& m) {
    // Method 2 keeps its factors in the matrix arrays: the caller supplies
    // the triplets again before a refactor.
    for (IWORD k = 0; k < nz; ++k) {
      w[ORVK_SPOPT2.IVECT + k - 1] = m.row[k];
      w[ORVK_SPOPT2.JVECT + k - 1] = m.col[k];
      std::memcpy(&w[ORVK_SPOPT2.IA + k - 1], &m.val[k], sizeof(double));
    }
  }
  IWORD place_and_call(const Triplets& m, const std::vector<double>& b, IWORD method) {
    n = m.n;
    nz = m.nz();
    w.assign(spende, 0);
    for (IWORD i = 0; i < n; ++i) std::memcpy(&w[i], &b[i], sizeof(double));
    const IWORD ia = spende - nz + 1, jv = ia - nz, iv = jv - nz;
    for (IWORD k = 0; k < nz; ++k) {
      w[iv + k - 1] = m.row[k];
      w[jv + k - 1] = m.col[k];
      std::memcpy(&w[ia + k - 1], &m.val[k], sizeof(double));
    }
    options(method, kOrdopt);
    ORVK_SPOPT2.IB = 1;
    ORVK_SPOPT2.IVECT = iv;
    ORVK_SPOPT2.JVECT = jv;
    ORVK_SPOPT2.IA = ia;
    if (call() < 0) return ierr;
    std::memcpy(pos, &ORVK_SPOPT2, sizeof pos);  // the returned layout is a valid caller layout
    return ierr;
  }
  // Entries of the kept factors, the diagonal counted once: method 5, L
  // rows (ending with the pivot) and column eliminations; method 2, L rows
  // (ending with the pivot) and U rows.
  double fill() const {
    if (kMethod == 1) return NAN;  // method 1 keeps no factors
    const IWORD l = w[ORVK_SPOPT2.W32 + n - 1] - 1;
    if (kMethod == 2) return static_cast<double>(l + w[ORVK_SPOPT2.IRP + n - 1] - 1);
    return static_cast<double>(l + w[ORVK_SPOPT2.W33 + n - 1] - 1);
  }
};

// The triplets sorted by row, as the driver hands them back: a caller that
// supplies them again in this order spares the driver the re-sort.
Triplets by_rows(const Triplets& m) {
  std::vector<long> p(m.nz());
  for (long k = 0; k < m.nz(); ++k) p[k] = k;
  std::stable_sort(p.begin(), p.end(), [&](long a, long b) { return m.row[a] < m.row[b]; });
  Triplets s;
  s.name = m.name;
  s.n = m.n;
  for (long k : p) s.add(m.row[k], m.col[k], m.val[k]);
  return s;
}

#ifdef ORVIKA_HAVE_SUITESPARSE
// KLU's pivot order written over the package's (row order with its block
// marks in IORN, the column-to-step map in W39), then one refactor with
// ORDOPT 6 on it; false where KLU's analysis fails.
bool apply_klu_order(Orvika& o, const Triplets& m, const std::vector<double>& b) {
  const orvika_test::Csr a = orvika_test::to_csr(m, true);
  std::vector<int> ap = orvika_test::zero_based<int>(a.ia), ai = orvika_test::zero_based<int>(a.ja);
  klu_common c;
  klu_defaults(&c);
  klu_symbolic* s = klu_analyze(static_cast<int>(m.n), ap.data(), ai.data(), &c);
  if (!s) return false;
  // KLU's blocks come in upper block triangular order; the package's
  // blocks are lower block triangular: the blocks in reverse order, each
  // in KLU's order within.
  const IWORD iorn = ORVK_SPOPT2.IORN, w39 = ORVK_SPOPT2.W39;
  IWORD step = 0;
  for (int blk = s->nblocks - 1; blk >= 0; --blk) {
    for (int k = s->R[blk]; k < s->R[blk + 1]; ++k) {
      ++step;
      o.w[iorn + step - 2] = s->P[k] + 1;
      o.w[w39 + s->Q[k] - 1] = step;
    }
    o.w[iorn + step - 2] = -o.w[iorn + step - 2];
  }
  o.w[w39 + o.n - 1] = o.n + 1;
  klu_free_symbolic(&s, &c);
  std::memcpy(o.w.data(), b.data(), b.size() * sizeof(double));
  o.options(kMethod, 6);
  o.refill(m);
  return o.call() >= 0;
}
#endif

void bench_orvika(benchmark::State& st, const Triplets* m0, int phase) {
  const Triplets sorted = by_rows(*m0);
  const Triplets* m = &sorted;
  const std::vector<double> b = rhs(*m);
  Result& res = g_results[m->name]["ORVIKA"];
  Orvika o;
  if (!o.setup(*m, b, kMethod, 6.0)) {
    res.note = "IERR " + std::to_string(o.ierr);
    st.SkipWithError(res.note.c_str());
    return;
  }
  // B as the caller sets it before each call (method 2 without the restore
  // leaves the solution there).
  auto set_b = [&] { std::memcpy(o.w.data(), b.data(), b.size() * sizeof(double)); };
  set_b();
#ifdef ORVIKA_HAVE_SUITESPARSE
  auto klu_order = [&] {
    if (!kKluOrder) return true;
    if (apply_klu_order(o, *m, b)) return true;
    res.note = "KLU order: IERR " + std::to_string(o.ierr);
    st.SkipWithError(res.note.c_str());
    return false;
  };
#else
  auto klu_order = [] { return true; };
#endif
  if (phase > 0 && !klu_order()) return;
  // One more call of the phase, untimed, with the package's counts.
  auto counted = [&](auto&& body) {
    orvika::sp_accuracy_counts() = {};
    body();
    const orvika::SpAccuracyCounts& c = orvika::sp_accuracy_counts();
    res.first_berr[phase] = c.first_berr;
    res.refine[phase] = c.refine_steps;
    res.elims[phase] = c.eliminations;
    res.passes[phase] = c.berr_passes;
  };
  if (phase == 0) {
    auto body = [&] {
      set_b();
      o.options(kMethod, kOrdopt);
      o.set_positions();
      if (kMethod == 2) o.refill(*m);
      o.call();
    };
    for (auto _ : st) body();
    counted(body);
    if (!klu_order()) return;
    res.fill = o.fill();
    res.resid = scaled_residual(*m, o.x(), b);
    accuracy(*m, o.x(), b, res);
    res.check_us = check_time(*m, o.x(), b);
  } else if (phase == 1) {
    auto body = [&] {
      set_b();
      o.options(kMethod, 6);
      if (kMethod == 2) o.refill(*m);
      o.call();
    };
    for (auto _ : st) body();
    counted(body);
    if (o.ierr >= 0) accuracy(*m, o.x(), b, res);
  } else {
    auto body = [&] {
      set_b();
      o.options(kResolve, 6);
      o.call();
    };
    for (auto _ : st) body();
    counted(body);
    res.resid = std::max(res.resid, scaled_residual(*m, o.x(), b));
    if (o.ierr >= 0) accuracy(*m, o.x(), b, res);
  }
  if (o.ierr > 0) res.note = "IERR " + std::to_string(o.ierr);
  if (o.ierr < 0) {
    res.note = "IERR " + std::to_string(o.ierr);
    st.SkipWithError(res.note.c_str());
  }
}

#ifdef ORVIKA_HAVE_SUITESPARSE
void bench_klu(benchmark::State& st, const Triplets* m, int phase) {
  // Compressed columns, 0-based, as the peer takes them.
  const orvika_test::Csr a = orvika_test::to_csr(*m, true);
  std::vector<int> ap = orvika_test::zero_based<int>(a.ia), ai = orvika_test::zero_based<int>(a.ja);
  std::vector<double> ax = a.a;
  const std::vector<double> b = rhs(*m);
  Result& res = g_results[m->name]["KLU"];
  const int n = static_cast<int>(m->n);
  klu_common c;
  klu_defaults(&c);
  std::vector<double> x(b);
  auto full = [&] {
    klu_symbolic* s = klu_analyze(n, ap.data(), ai.data(), &c);
    klu_numeric* f = klu_factor(ap.data(), ai.data(),
                                ax.data(), s, &c);
    x = b;
    klu_solve(s, f, n, 1, x.data(), &c);
    return std::make_pair(s, f);
  };
  if (phase == 0) {
    for (auto _ : st) {
      auto [s, f] = full();
      klu_free_numeric(&f, &c);
      klu_free_symbolic(&s, &c);
    }
    auto [s, f] = full();
    res.fill = static_cast<double>(f->lnz + f->unz - n + f->nzoff);
    res.resid = scaled_residual(*m, x, b);
    accuracy(*m, x, b, res);
    klu_free_numeric(&f, &c);
    klu_free_symbolic(&s, &c);
    return;
  }
  auto [s, f] = full();
  if (phase == 1)
    for (auto _ : st) klu_refactor(ap.data(), ai.data(), ax.data(), s, f, &c);
  else
    for (auto _ : st) {
      x = b;
      klu_solve(s, f, n, 1, x.data(), &c);
    }
  klu_free_numeric(&f, &c);
  klu_free_symbolic(&s, &c);
}

void bench_umf(benchmark::State& st, const Triplets* m, int phase) {
  // Compressed columns, 0-based, as the peer takes them.
  const orvika_test::Csr a = orvika_test::to_csr(*m, true);
  std::vector<int> ap = orvika_test::zero_based<int>(a.ia), ai = orvika_test::zero_based<int>(a.ja);
  std::vector<double> ax = a.a;
  const std::vector<double> b = rhs(*m);
  Result& res = g_results[m->name]["UMFPACK"];
  const int n = static_cast<int>(m->n);
  std::vector<double> x(n);
  void *sym = nullptr, *num = nullptr;
  auto analyse = [&] {
    umfpack_di_symbolic(n, n, ap.data(), ai.data(), ax.data(), &sym, nullptr, nullptr);
  };
  auto factor = [&] { umfpack_di_numeric(ap.data(), ai.data(), ax.data(), sym, &num, nullptr, nullptr); };
  auto solve = [&] {
    umfpack_di_solve(UMFPACK_A, ap.data(), ai.data(), ax.data(), x.data(), b.data(), num, nullptr, nullptr);
  };
  if (phase == 0) {
    for (auto _ : st) {
      analyse();
      factor();
      solve();
      umfpack_di_free_numeric(&num);
      umfpack_di_free_symbolic(&sym);
    }
    analyse();
    factor();
    solve();
    int lnz, unz, nr, nc, nzud;
    umfpack_di_get_lunz(&lnz, &unz, &nr, &nc, &nzud, num);
    res.fill = static_cast<double>(lnz + unz - n);
    res.resid = scaled_residual(*m, x, b);
    accuracy(*m, x, b, res);
  } else {
    analyse();
    factor();
    if (phase == 1)
      for (auto _ : st) {
        umfpack_di_free_numeric(&num);
        factor();
      }
    else
      for (auto _ : st) solve();
  }
  umfpack_di_free_numeric(&num);
  umfpack_di_free_symbolic(&sym);
}
#endif

std::vector<std::unique_ptr<Triplets>> g_mats;

const char* const kPhases[3] = {"full", "refactor", "resolve"};

// The name of SOLVER's case on MATRIX in PHASE.
std::string case_name(const char* solver, const std::string& matrix, int phase) {
  return std::string(solver) + "/" + matrix + "/" + kPhases[phase];
}

// Mean real time of a case in its unit (microseconds), NaN when it did not run.
double mean_time(const orvika_bench::RatioReporter& rep, const std::string& name) {
  const auto it = rep.times.find(name);
  return it == rep.times.end() ? NAN : it->second;
}

// ORVIKA's time over PEER's on MATRIX in PHASE, NaN when either did not run.
double ratio(const orvika_bench::RatioReporter& rep, const char* peer, const std::string& matrix, int phase) {
  double r = NAN;
  if (!rep.ratio(case_name("ORVIKA", matrix, phase), case_name(peer, matrix, phase), r)) return NAN;
  return r;
}

void print_table(const orvika_bench::RatioReporter& rep) {
  if (kMethod == 1)
    std::printf("\nSparse LU: ORVK_CONTRL (method 1, ordering %ld, %s, the sparse Newton solver's options) "
                "against KLU and UMFPACK\n",
                static_cast<long>(kOrdopt), kSclopt == 1 ? "equilibrated" : "not scaled");
  else
    std::printf("\nSparse LU: ORVK_CONTRL (method %ld/%ld, ordering %ld, %s) against KLU and UMFPACK\n",
                static_cast<long>(kMethod), static_cast<long>(kResolve), static_cast<long>(kOrdopt),
                kSclopt == 1 ? "equilibrated" : "not scaled");
  if (kKluOrder) std::printf("refactor, re-solve, fill and residual on KLU's pivot order\n");
  std::printf("mean real times in microseconds; ratio = ORVIKA / peer (below 1: ORVIKA faster); the\n"
              "cases ran one after another, so a changing load moves these ratios: the interleaved\n"
              "table at the end gives ORVIKA / KLU measured side by side\n");
  std::printf("%-18s %7s %8s | %-8s %10s %10s %10s | %7s %7s | %9s %9s %9s | %8s %8s %8s\n", "matrix", "n", "nz",
              "phase", "ORVIKA", "KLU", "UMFPACK", "/KLU", "/UMF", "fill ORV", "fill KLU", "fill UMF", "res ORV",
              "res KLU", "res UMF");
  for (const auto& m : g_mats) {
    const std::string& name = m->name;
    // Rows only for the matrices whose cases ran (a filter may leave out many).
    const auto it = g_results.find(name);
    if (it == g_results.end()) continue;
    auto& r = it->second;
    for (int ph = 0; ph < 3; ++ph) {
      std::printf("%-18s %7ld %8ld | %-8s %10.1f %10.1f %10.1f | %7.2f %7.2f |", name.c_str(), m->n, m->nz(),
                  kPhases[ph], mean_time(rep, case_name("ORVIKA", name, ph)), mean_time(rep, case_name("KLU", name, ph)),
                  mean_time(rep, case_name("UMFPACK", name, ph)), ratio(rep, "KLU", name, ph),
                  ratio(rep, "UMFPACK", name, ph));
      if (ph == 0)
        std::printf(" %9.0f %9.0f %9.0f | %8.1e %8.1e %8.1e %s\n", r["ORVIKA"].fill, r["KLU"].fill,
                    r["UMFPACK"].fill, r["ORVIKA"].resid, r["KLU"].resid, r["UMFPACK"].resid,
                    r["ORVIKA"].note.c_str());
      else
        std::printf("\n");
    }
  }
  // The accuracy beside the peers', and the cost of the package's check.
  std::printf("\naccuracy against the known solution (ORVIKA: worst of its phases); check = one\n"
              "accuracy check of ORVK_CONTRL alone, microseconds, and its share of the re-solve\n");
  std::printf("%-18s | %9s %9s %9s | %9s %9s %9s | %9s %7s %s\n", "matrix", "berr ORV", "berr KLU",
              "berr UMF", "ferr ORV", "ferr KLU", "ferr UMF", "check", "/resol", "code");
  for (const auto& m : g_mats) {
    const auto it = g_results.find(m->name);
    if (it == g_results.end()) continue;
    auto& r = it->second;
    const double resolve = mean_time(rep, case_name("ORVIKA", m->name, kMethod == 1 ? 1 : 2));
    std::printf("%-18s | %9.1e %9.1e %9.1e | %9.1e %9.1e %9.1e | %9.1f %6.1f%% %s\n", m->name.c_str(),
                r["ORVIKA"].berr, r["KLU"].berr, r["UMFPACK"].berr, r["ORVIKA"].ferr, r["KLU"].ferr,
                r["UMFPACK"].ferr, r["ORVIKA"].check_us, 100.0 * r["ORVIKA"].check_us / resolve,
                r["ORVIKA"].note.c_str());
  }
  if (kMethod == 1) std::printf("(method 1 keeps no factors: the share is of the refactor)\n");
  // What the accuracy check did in each phase of ORVIKA, beside the ratio.
  std::printf("\nthe accuracy check per phase (one call, counted by the package): backward error of\n"
              "the first solution, refinement steps, eliminations, passes of the measure; ratio to KLU\n");
  std::printf("%-18s | %-8s %10s %6s %6s %6s %7s\n", "matrix", "phase", "first", "refine", "elims", "passes",
              "/KLU");
  for (const auto& m : g_mats) {
    const auto it = g_results.find(m->name);
    if (it == g_results.end()) continue;
    const Result& r = it->second["ORVIKA"];
    for (int ph = 0; ph < (kMethod == 1 ? 2 : 3); ++ph)
      std::printf("%-18s | %-8s %10.2e %6ld %6ld %6ld %7.2f\n", m->name.c_str(), kPhases[ph], r.first_berr[ph],
                  r.refine[ph], r.elims[ph], r.passes[ph], ratio(rep, "KLU", m->name, ph));
  }
}

// Full-path time of the generated matrices NAME<n> by order, ORVIKA beside
// KLU, real and processor time, and the growth exponent
// log(t(n2)/t(n1)) / log(n2/n1) of the processor time of each solver between
// the least and the largest of its orders that ran.
void print_flowsheet_growth(const orvika_bench::RatioReporter& rep, const std::string& name,
                            const std::vector<long>& orders) {
  auto cpu = [&](const char* solver, const std::string& m) {
    const auto it = rep.cpu_times.find(case_name(solver, m, 0));
    return it == rep.cpu_times.end() ? NAN : it->second * 1e-6;
  };
  struct Ends {
    long n1 = 0, n2 = 0;
    double t1 = NAN, t2 = NAN;
    void add(long n, double t) {
      if (std::isnan(t)) return;
      if (n1 == 0) n1 = n, t1 = t;
      n2 = n, t2 = t;
    }
    double exponent() const {
      return n2 > n1 ? std::log(t2 / t1) / std::log(static_cast<double>(n2) / static_cast<double>(n1)) : NAN;
    }
  } eo, ek;
  bool head = false;
  for (long n : orders) {
    const std::string m = name + std::to_string(n);
    const double o = mean_time(rep, case_name("ORVIKA", m, 0)) * 1e-6, k = mean_time(rep, case_name("KLU", m, 0)) * 1e-6;
    if (std::isnan(o) && std::isnan(k)) continue;
    if (!head) {
      std::printf("\nFull path on %s<n> (ordering %ld): mean times in seconds, real and processor\n", name.c_str(),
                  static_cast<long>(kOrdopt));
      std::printf("%8s %12s %12s %12s %12s %9s\n", "n", "ORVIKA real", "ORVIKA cpu", "KLU real", "KLU cpu",
                  "ORV/KLU");
      head = true;
    }
    const double oc = cpu("ORVIKA", m), kc = cpu("KLU", m);
    std::printf("%8ld %12.4f %12.4f %12.4f %12.4f %9.2f\n", n, o, oc, k, kc, oc / kc);
    eo.add(n, oc);
    ek.add(n, kc);
  }
  if (!head) return;
  std::printf("growth of the processor time: ORVIKA n^%.2f (n = %ld to %ld), KLU n^%.2f (n = %ld to %ld)\n",
              eo.exponent(), eo.n1, eo.n2, ek.exponent(), ek.n1, ek.n2);
}

// ---- ORVIKA and KLU interleaved -----------------------------------------------------
//
// The Google Benchmark cases above run ORVIKA's case and KLU's minutes
// apart, and on a shared, loaded machine the ratio of their means swings
// with the load between them.  Here each phase of each matrix times
// ORVK_CONTRL and KLU's matching call alternately in one process: per
// round a batch of calls of one, then a batch of the other (the order
// swapped every round), each batch sized to about kBatch seconds from one
// untimed call, timed by the thread's processor time.  The medians over the
// rounds, their ratio and the least and largest per-round ratio go into one
// table.

#ifdef ORVIKA_HAVE_SUITESPARSE
// Processor time of the calling thread, in seconds.
double thread_seconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

const int kRounds = static_cast<int>(env_or("SPLU_ROUNDS", 9));
constexpr double kBatch = 0.02;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t h = v.size() / 2;
  return v.size() % 2 ? v[h] : 0.5 * (v[h - 1] + v[h]);
}

// One row of the table: medians per call in microseconds, their ratio, the
// extremes of the per-round ratios, and what ORVK_CONTRL reported after
// one more (untimed) call of the phase.
struct Paired {
  double orv = NAN, klu = NAN, ratio = NAN, lo = NAN, hi = NAN;
  double fill_orv = NAN, fill_klu = NAN;
  double first_berr = NAN, berr = NAN, tol1 = NAN, tol2 = NAN;
  IWORD ierr = 0;
  bool ran = false;
};

// Times OURS against PEER as the section's head says, into P.
template <class F, class G>
void interleave(F&& ours, G&& peer, Paired& p) {
  auto batch = [](auto& f, int reps) {
    const double t0 = thread_seconds();
    for (int i = 0; i < reps; ++i) f();
    return (thread_seconds() - t0) / reps;
  };
  auto reps_for = [](double t) {
    return static_cast<int>(std::clamp(std::ceil(kBatch / std::max(t, 1e-7)), 1.0, 100000.0));
  };
  const int ro = reps_for(batch(ours, 1)), rk = reps_for(batch(peer, 1));
  std::vector<double> to, tk, q;
  for (int r = 0; r < kRounds; ++r) {
    double a, b;
    if (r % 2 == 0) {
      a = batch(ours, ro);
      b = batch(peer, rk);
    } else {
      b = batch(peer, rk);
      a = batch(ours, ro);
    }
    to.push_back(a);
    tk.push_back(b);
    q.push_back(a / b);
  }
  p.orv = 1e6 * median(to);
  p.klu = 1e6 * median(tk);
  p.ratio = p.orv / p.klu;
  p.lo = *std::min_element(q.begin(), q.end());
  p.hi = *std::max_element(q.begin(), q.end());
  p.ran = true;
}

// The phases of M interleaved with KLU into ROWS (full, refactor, re-solve),
// ORVIKA with the options and work space of its Google Benchmark cases;
// false (with the code in ROWS[0].ierr) where ORVIKA's first call fails.
bool interleave_matrix(const Triplets& m0, Paired rows[3]) {
  const Triplets m = by_rows(m0);
  const std::vector<double> b = rhs(m);
  Orvika o;
  if (!o.setup(m, b, kMethod, 6.0)) {
    rows[0].ierr = o.ierr;
    return false;
  }
  auto set_b = [&] { std::memcpy(o.w.data(), b.data(), b.size() * sizeof(double)); };
  auto full_o = [&] {
    set_b();
    o.options(kMethod, kOrdopt);
    o.set_positions();
    if (kMethod == 2) o.refill(m);
    o.call();
  };
  auto refactor_o = [&] {
    set_b();
    o.options(kMethod, 6);
    if (kMethod == 2) o.refill(m);
    o.call();
  };
  auto resolve_o = [&] {
    set_b();
    o.options(kResolve, 6);
    o.call();
  };
  // KLU on compressed columns, 0-based; its factors kept for the refactor
  // and the re-solve.
  const orvika_test::Csr a = orvika_test::to_csr(m, true);
  std::vector<int> ap = orvika_test::zero_based<int>(a.ia), ai = orvika_test::zero_based<int>(a.ja);
  std::vector<double> ax = a.a, x(b);
  const int n = static_cast<int>(m.n);
  klu_common c;
  klu_defaults(&c);
  auto full_k = [&] {
    klu_symbolic* s = klu_analyze(n, ap.data(), ai.data(), &c);
    klu_numeric* f = klu_factor(ap.data(), ai.data(), ax.data(), s, &c);
    x = b;
    klu_solve(s, f, n, 1, x.data(), &c);
    klu_free_numeric(&f, &c);
    klu_free_symbolic(&s, &c);
  };
  klu_symbolic* s = klu_analyze(n, ap.data(), ai.data(), &c);
  klu_numeric* f = s ? klu_factor(ap.data(), ai.data(), ax.data(), s, &c) : nullptr;
  if (!f) {
    klu_free_symbolic(&s, &c);
    return false;
  }
  auto refactor_k = [&] { klu_refactor(ap.data(), ai.data(), ax.data(), s, f, &c); };
  auto resolve_k = [&] {
    x = b;
    klu_solve(s, f, n, 1, x.data(), &c);
  };
  // One more call of ORVIKA's phase, untimed, and what it reported.
  auto report = [&](auto& body, Paired& p) {
    orvika::sp_accuracy_counts() = {};
    body();
    p.ierr = o.ierr;
    if (o.ierr < 0) return false;
    p.first_berr = orvika::sp_accuracy_counts().first_berr;
    p.berr = ORVK_SPOPT5.BERR;
    p.tol1 = ORVK_SPOPT5.PIVTL1;
    p.tol2 = ORVK_SPOPT5.PIVTL2;
    return true;
  };
  bool ok = true;
  interleave(full_o, full_k, rows[0]);
  if (!report(full_o, rows[0])) ok = false;
  if (ok) {
    rows[0].fill_orv = o.fill();
    rows[0].fill_klu = static_cast<double>(f->lnz + f->unz - n + f->nzoff);
  }
  if (ok && kKluOrder && !apply_klu_order(o, m, b)) {
    rows[1].ierr = o.ierr;
    ok = false;
  }
  if (ok) {
    interleave(refactor_o, refactor_k, rows[1]);
    if (!report(refactor_o, rows[1])) ok = false;
  }
  if (ok && kMethod != 1) {
    interleave(resolve_o, resolve_k, rows[2]);
    report(resolve_o, rows[2]);
  }
  klu_free_numeric(&f, &c);
  klu_free_symbolic(&s, &c);
  return ok;
}

// The interleaved table over MATS.
void print_interleaved(const std::vector<const Triplets*>& mats) {
  if (mats.empty() || kRounds <= 0) return;
  double la0[3] = {NAN, NAN, NAN}, la1[3] = {NAN, NAN, NAN};
  getloadavg(la0, 3);
  const auto t0 = std::chrono::steady_clock::now();
  std::vector<std::array<Paired, 3>> rows(mats.size());
  for (size_t i = 0; i < mats.size(); ++i) {
    std::fprintf(stderr, "interleaving %s\n", mats[i]->name.c_str());  // progress of a long run
    interleave_matrix(*mats[i], rows[i].data());
  }
  getloadavg(la1, 3);
  std::printf("\nORVIKA against KLU, interleaved in one process: per phase %d rounds, each a batch of\n"
              "ORVK_CONTRL calls and a batch of KLU's matching call (order swapped every round, batches\n"
              "of about %.0f ms), timed by the thread's processor time\n",
              kRounds, 1e3 * kBatch);
  std::printf("ORVIKA: method %ld/%ld, ordering %ld, %s, pivot tolerances %g/%g asked%s; KLU: its\n"
              "defaults (BTF, AMD); full = klu_analyze + klu_factor + klu_solve, refactor = klu_refactor\n"
              "on the kept analysis, resolve = klu_solve with the kept factors\n",
              static_cast<long>(kMethod), static_cast<long>(kResolve), static_cast<long>(kOrdopt),
              kSclopt == 1 ? "equilibrated" : "not scaled", ORVK_SPOPT1.PIVTL1, ORVK_SPOPT1.PIVTL2,
              kKluOrder ? ", refactor and re-solve on KLU's pivot order" : "");
  std::printf("load average %.2f %.2f %.2f before, %.2f %.2f %.2f after (%.0f s)\n", la0[0], la0[1], la0[2],
              la1[0], la1[1], la1[2],
              std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  std::printf("columns: ORVIKA, KLU = median microseconds per call; ratio = ORVIKA median / KLU median\n"
              "(below 1: ORVIKA faster); min, max = least and largest per-round ratio; fill ORV, fill KLU\n"
              "= factor entries, diagonal once (KLU: Lnz + Unz - n + nzoff); first = backward error of\n"
              "ORVIKA's first solution of the call (before refinement); BERR = ORVK_SPOPT5.BERR of the\n"
              "solution returned; tol = ORVK_SPOPT5.PIVTL1/PIVTL2 of the elimination that made it\n");
  std::printf("%-18s %7s %8s | %-8s %10s %10s %7s %6s %6s | %9s %9s | %8s %8s %11s %s\n", "matrix", "n", "nz",
              "phase", "ORVIKA", "KLU", "ratio", "min", "max", "fill ORV", "fill KLU", "first", "BERR", "tol",
              "IERR");
  for (size_t i = 0; i < mats.size(); ++i) {
    const Triplets& m = *mats[i];
    for (int ph = 0; ph < (kMethod == 1 ? 2 : 3); ++ph) {
      const Paired& p = rows[i][ph];
      if (!p.ran && p.ierr == 0) continue;
      if (!p.ran) {
        std::printf("%-18s %7ld %8ld | %-8s not run: ORVIKA's first call returned IERR %ld\n", m.name.c_str(), m.n,
                    m.nz(), kPhases[ph], static_cast<long>(p.ierr));
        continue;
      }
      std::printf("%-18s %7ld %8ld | %-8s %10.1f %10.1f %7.2f %6.2f %6.2f |", m.name.c_str(), m.n, m.nz(),
                  kPhases[ph], p.orv, p.klu, p.ratio, p.lo, p.hi);
      if (ph == 0)
        std::printf(" %9.0f %9.0f |", p.fill_orv, p.fill_klu);
      else
        std::printf(" %9s %9s |", "", "");
      std::printf(" %8.1e %8.1e %5.0e/%5.0e", p.first_berr, p.berr, p.tol1, p.tol2);
      if (p.ierr != 0) std::printf(" %ld", static_cast<long>(p.ierr));
      std::printf("\n");
    }
  }
}
#endif

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files;
  const std::filesystem::path dir(ORVIKA_MATRIX_DIR);
  if (std::filesystem::is_directory(dir))
    for (const auto& e : std::filesystem::directory_iterator(dir))
      if (e.path().extension() == ".mtx") files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  for (const std::string& f : files) {
    auto m = std::make_unique<Triplets>();
    if (orvika_test::read_mtx(f, *m)) g_mats.push_back(std::move(m));
  }
  for (IWORD k : {100, 200}) g_mats.push_back(std::make_unique<Triplets>(orvika_test::grid5(k)));
  {
    // The 7-point Laplacian of a K^3 cube.
    constexpr long k = 15;
    auto c = std::make_unique<Triplets>();
    c->name = "cube7_15";
    c->n = k * k * k;
    for (long i = 0; i < k; ++i)
      for (long j = 0; j < k; ++j)
        for (long l = 0; l < k; ++l) {
          const long r = (i * k + j) * k + l + 1;
          c->add(r, r, 6.0);
          const long nb[6][3] = {{i - 1, j, l}, {i + 1, j, l}, {i, j - 1, l}, {i, j + 1, l}, {i, j, l - 1}, {i, j, l + 1}};
          for (const auto& q : nb)
            if (q[0] >= 0 && q[1] >= 0 && q[2] >= 0 && q[0] < k && q[1] < k && q[2] < k)
              c->add(r, (q[0] * k + q[1]) * k + q[2] + 1, -1.0);
        }
    g_mats.push_back(std::move(c));
    // Upwind convection-diffusion on a K x K grid, strong convection.
    constexpr long g = 100;
    auto d = std::make_unique<Triplets>();
    d->name = "convdiff_100";
    d->n = g * g;
    for (long i = 0; i < g; ++i)
      for (long j = 0; j < g; ++j) {
        const long r = i * g + j + 1;
        auto put = [&](long ii, long jj, double v) {
          if (ii >= 0 && jj >= 0 && ii < g && jj < g) d->add(r, ii * g + jj + 1, v);
        };
        put(i, j, 54.0);
        put(i - 1, j, -51.0);
        put(i + 1, j, -1.0);
        put(i, j - 1, -1.0);
        put(i, j + 1, -1.0 + 0.5 * static_cast<double>((i + j) % 3));
      }
    g_mats.push_back(std::move(d));
  }
  for (long n : {10000L, 100000L}) g_mats.push_back(std::make_unique<Triplets>(orvika_bench::banded(n, 3)));
  for (long n : {10000L, 100000L})
    g_mats.push_back(std::make_unique<Triplets>(orvika_bench::bordered(n, 10)));
  const std::vector<long> flow_orders{10000L, 30000L, 100000L};
  for (long n : flow_orders) {
    g_mats.push_back(std::make_unique<Triplets>(orvika_bench::flowsheet(n)));
  }
  const std::vector<long> spec_orders{10000L, 100000L, 1000000L};
  for (long g : {10L, 50L})
    for (long n : spec_orders) g_mats.push_back(std::make_unique<Triplets>(orvika_bench::spec_flowsheet(n, g)));

  for (auto& m : g_mats) {
    for (int ph = 0; ph < (kMethod == 1 ? 2 : 3); ++ph) {
      benchmark::RegisterBenchmark(case_name("ORVIKA", m->name, ph).c_str(), bench_orvika, m.get(), ph)
          ->Unit(benchmark::kMicrosecond);
#ifdef ORVIKA_HAVE_SUITESPARSE
      benchmark::RegisterBenchmark(case_name("KLU", m->name, ph).c_str(), bench_klu, m.get(), ph)
          ->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark(case_name("UMFPACK", m->name, ph).c_str(), bench_umf, m.get(), ph)
          ->Unit(benchmark::kMicrosecond);
#endif
    }
  }
  // --interleaved_only: no Google Benchmark cases, only the interleaved table.
  bool interleaved_only = false;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--interleaved_only") == 0) {
      interleaved_only = true;
      for (int j = i; j < argc; ++j) argv[j] = argv[j + 1];
      --argc;
      --i;
    }
  if (!interleaved_only) {
    orvika_bench::RatioReporter rep;
    orvika_bench::run_all(argc, argv, rep);
    print_table(rep);
    print_flowsheet_growth(rep, "flowsheet_", flow_orders);
    for (const char* name : {"specflow10_", "specflow50_"}) print_flowsheet_growth(rep, name, spec_orders);
  }
#ifdef ORVIKA_HAVE_SUITESPARSE
  // The interleaved table: the matrices named by SPLU_INTERLEAVE (a regular
  // expression searched in the name), else those whose cases ran (every
  // matrix with --interleaved_only).
  std::vector<const Triplets*> inter;
  const char* pick = std::getenv("SPLU_INTERLEAVE");
  const std::regex re(pick ? pick : "");
  for (const auto& m : g_mats)
    if (pick ? std::regex_search(m->name, re) : interleaved_only || g_results.count(m->name) > 0)
      inter.push_back(m.get());
  print_interleaved(inter);
#endif
  return 0;
}
