// Shared helpers of the QP tests: a problem in dense form, its conversion to
// the solver's compressed rows, one solver call with ample work space, and a
// reference solution by enumeration of active sets.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "orvika/host_stub.h"
#include "orvika/qp.h"
#include "support/dense.hpp"
#include "support/sparse.hpp"

namespace qp_test {

using Vec = std::vector<double>;
using IVec = std::vector<IWORD>;

// The KKT solvers of ORVK_NLPINT word 67 and the update variants MACT.
inline constexpr IWORD kKktSolvers[] = {ORVK_QP_KKT_DENSE, ORVK_QP_KKT_SPARSE, ORVK_QP_KKT_GMRES};
inline constexpr IWORD kVariants[] = {ORVK_QP_MACT_ONE, ORVK_QP_MACT_ALL_IN, ORVK_QP_MACT_ALL_OUT};

// One configuration: a KKT solver and an update variant; all nine.
struct Config {
  IWORD solver, mact;
};
inline std::vector<Config> all_configs() {
  std::vector<Config> c;
  for (IWORD s : kKktSolvers)
    for (IWORD m : kVariants) c.push_back({s, m});
  return c;
}
inline std::string label(Config c) {
  return "solver " + std::to_string(c.solver) + ", variant " + std::to_string(c.mact);
}

// Dense reference solve (A by columns); false when a pivot is below TINY.
inline bool dense_solve(int n, Vec a, Vec& b, double tiny = 1e-12) {
  return orvika_test::dense_solve(n, std::move(a), b, tiny);
}

// min g'x + x'Hx/2, rows 0..meq-1 equalities, then inequalities a x <= b.
struct Problem {
  int n = 0, meq = 0, mineq = 0;
  Vec h;  // n x n symmetric, row-major = column-major
  Vec g;
  Vec a;  // (meq+mineq) x n, row-major
  Vec b;
  double H(int i, int j) const { return h[i * n + j]; }
  double A(int r, int j) const { return a[r * n + j]; }
  double row_dot(int r, const double* x) const {
    double s = 0;
    for (int j = 0; j < n; ++j) s += A(r, j) * x[j];
    return s;
  }
  double objective(const double* x) const {
    double s = 0;
    for (int i = 0; i < n; ++i) {
      s += g[i] * x[i];
      for (int j = 0; j < n; ++j) s += 0.5 * x[i] * H(i, j) * x[j];
    }
    return s;
  }
};

// Result of one call.
struct QpRun {
  Vec x;
  std::vector<LWORD> lact;
  IVec iw;
  Vec rw;
  IWORD iret = -9, ncact = -9, iter = -9, ising = 0, ifail = 0;
  double aphmax = 0;
};

using orvika_test::Csr;

// Compressed rows of the nonzero entries AT(r, j) of an NROW x NCOL matrix,
// row r taking columns j < NCOL, or j <= r with LOWER; a matrix without
// a nonzero entry gets one explicit zero at (1, 1).
template <class At>
Csr nonzero_rows(int nrow, int ncol, bool lower, At at) {
  Csr c;
  c.n = nrow;
  c.ncol = ncol;
  for (int r = 0; r < nrow; ++r) {
    for (int j = 0; j < (lower ? r + 1 : ncol); ++j)
      if (at(r, j) != 0) {
        c.ja.push_back(j + 1);
        c.a.push_back(at(r, j));
      }
    c.ia.push_back(static_cast<IWORD>(c.ja.size()) + 1);
  }
  if (c.ja.empty()) {
    c.ja.push_back(1);
    c.a.push_back(0);
  }
  return c;
}

// The lower triangle of H, and the constraint rows.
inline Csr lower_csr(const Problem& p) {
  return nonzero_rows(p.n, p.n, true, [&](int i, int j) { return p.H(i, j); });
}
inline Csr rows_csr(const Problem& p) {
  return nonzero_rows(p.meq + p.mineq, p.n, false, [&](int r, int j) { return p.A(r, j); });
}

struct Options {
  IWORD mact = ORVK_QP_MACT_ONE;
  IWORD iprint = 0;
  IWORD liw_delta = 0;  // added to the exact integer length
  IWORD lrw_delta = 0;
  Vec fesble;           // default: all -1e30 (never release by FESBLE)
  IWORD lwles = 20000;  // lengths of the sparse and GMRES solvers' work arrays
};

inline IWORD int_total(const Problem& p, const Csr& h, const Csr& c) {
  const IWORD nnz = (h.ia.back() - 1) + (c.ia.back() - 1);
  return 9 * p.mineq + 2 * p.meq + p.n + 1 + 15 * nnz +
         std::max<IWORD>(0, 2 * p.n - p.meq - p.mineq);
}
inline IWORD real_total(const Problem& p, const Csr& h, const Csr& c) {
  const IWORD nnz = (h.ia.back() - 1) + (c.ia.back() - 1);
  const IWORD l = 2 * p.meq + p.mineq - p.n;
  return 9 * p.meq + 6 * p.mineq + 8 * p.n + 15 * nnz + 4 * std::max<IWORD>(0, -l);
}

// Calls the solver; R carries the state of a previous call for a warm start.
inline void call(const Problem& p, const Options& o, QpRun& r) {
  const Csr h = lower_csr(p), c = rows_csr(p);
  const IWORD n = p.n, meq = p.meq, mineq = p.mineq;
  const IWORD liw = int_total(p, h, c) + o.liw_delta, lrw = real_total(p, h, c) + o.lrw_delta;
  if (r.iw.size() < static_cast<size_t>(std::max<IWORD>(liw, 1))) r.iw.resize(std::max<IWORD>(liw, 1), 0);
  if (r.rw.size() < static_cast<size_t>(std::max<IWORD>(lrw, 1))) r.rw.resize(std::max<IWORD>(lrw, 1), 0);
  if (r.x.size() < static_cast<size_t>(n + meq + mineq)) r.x.resize(n + meq + mineq, 0);
  if (r.lact.size() < static_cast<size_t>(std::max(mineq, IWORD(1)))) r.lact.resize(std::max(mineq, IWORD(1)), 0);
  Vec fes = o.fesble;
  if (fes.empty()) fes.assign(std::max(mineq, IWORD(1)), -1e30);
  IWORD lrwles = o.lwles, liwles = o.lwles, ldc = std::max<IWORD>(1, meq + mineq);
  Vec rwles(lrwles), cwork(ldc * (n + 2 * meq + mineq + 1));
  IVec iwles(liwles);
  Vec bb = p.b, gg = p.g;
  if (bb.empty()) bb.push_back(0);
  ORVK_QPSLV(&n, gg.data(), h.ia.data(), h.ja.data(), h.a.data(), &meq, &mineq, bb.data(),
             c.ia.data(), c.ja.data(), c.a.data(), fes.data(), &o.mact, &r.ncact, &r.iter,
             r.x.data(), &lrw, r.rw.data(), &liw, r.iw.data(), nullptr, r.lact.data(), &o.iprint,
             &r.iret, &lrwles, rwles.data(), &liwles, iwles.data(), &r.ising, &r.aphmax, &ldc,
             cwork.data(), &r.ifail);
}

// Stationary point of the face of the equality rows and the inequalities
// in MASK (bit i: inequality i), from its KKT system: SOL receives x and
// the multipliers of those rows (equalities first).  False when the face
// has more rows than variables or its KKT matrix is singular (a pivot
// below TINY).
inline bool face_point(const Problem& p, unsigned mask, Vec& sol, std::vector<int>& rows,
                       double tiny = 1e-12) {
  const int n = p.n;
  rows.clear();
  for (int r = 0; r < p.meq; ++r) rows.push_back(r);
  for (int i = 0; i < p.mineq; ++i)
    if (mask & (1u << i)) rows.push_back(p.meq + i);
  const int q = static_cast<int>(rows.size());
  if (q > n) return false;
  const int k = n + q;
  Vec a(k * k, 0.0);
  sol.assign(k, 0.0);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) a[i + j * k] = p.H(i, j);
    sol[i] = -p.g[i];
  }
  for (int t = 0; t < q; ++t) {
    for (int j = 0; j < n; ++j) {
      a[(n + t) + j * k] = p.A(rows[t], j);
      a[j + (n + t) * k] = p.A(rows[t], j);
    }
    sol[n + t] = p.b[rows[t]];
  }
  return dense_solve(k, a, sol, tiny);
}

// Reference: enumerate active subsets of the inequalities (strictly convex H);
// the KKT point that is feasible with non-negative multipliers.  Returns
// false when no subset qualifies.
inline bool brute_force(const Problem& p, Vec& xbest, double tol = 1e-9) {
  const int n = p.n, m = p.mineq;
  Vec rhs;
  std::vector<int> rows;
  for (unsigned mask = 0; mask < (1u << m); ++mask) {
    if (!face_point(p, mask, rhs, rows)) continue;
    const int q = static_cast<int>(rows.size());
    bool ok = true;
    for (int t = p.meq; t < q && ok; ++t) ok = rhs[n + t] >= -tol;
    for (int i = 0; i < m && ok; ++i) ok = p.row_dot(p.meq + i, rhs.data()) <= p.b[p.meq + i] + tol;
    if (ok) {
      xbest.assign(rhs.begin(), rhs.begin() + n);
      return true;
    }
  }
  return false;
}

// Box lo <= x <= up as inequalities 1..2n (upper bounds first), then the
// general rows GA x <= GB; equality rows EA x = EB first.
inline Problem boxed(int n, Vec h, Vec g, double lo, double up, std::vector<Vec> ea = {},
                     Vec eb = {}, std::vector<Vec> ga = {}, Vec gb = {}) {
  Problem p;
  p.n = n;
  p.h = std::move(h);
  p.g = std::move(g);
  p.meq = static_cast<int>(ea.size());
  for (size_t r = 0; r < ea.size(); ++r) {
    p.a.insert(p.a.end(), ea[r].begin(), ea[r].end());
    p.b.push_back(eb[r]);
  }
  for (int s = 0; s < 2; ++s)
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) p.a.push_back(i == j ? (s == 0 ? 1.0 : -1.0) : 0.0);
      p.b.push_back(s == 0 ? up : -lo);
    }
  for (size_t r = 0; r < ga.size(); ++r) {
    p.a.insert(p.a.end(), ga[r].begin(), ga[r].end());
    p.b.push_back(gb[r]);
  }
  p.mineq = 2 * n + static_cast<int>(ga.size());
  return p;
}

// A random strictly convex QP (H = M'M + I/2) of N (7..NMAX) variables in the box
// [-1, 1]^N with NIND independent equality rows and a few general
// inequality rows, all met strictly inside the box by a point x0, and
// NDEP more equality rows that are linear combinations of the independent
// ones (the first a copy of row 1, the second row 1 - 2 row 2, the others
// random), placed among them.  With OFFSET not 0 the last dependent row's
// right-hand side is moved by OFFSET times its size: the rows then admit
// no point.  Without WITH_DEPENDENT the same problem without the dependent
// rows.
inline Problem dependent_rows_problem(unsigned seed, double offset = 0, int nmax = 40,
                                      bool with_dependent = true) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1, 1), u01(0, 1);
  const int n = 7 + static_cast<int>(u01(rng) * (nmax - 6)) % (nmax - 6);
  const int nind = 2 + static_cast<int>(u01(rng) * 4) % std::min(4, n / 2 - 1);
  const int ndep = 2 + static_cast<int>(u01(rng) * 3) % 3;
  Vec m(n * n), h(n * n, 0.0), g(n), x0(n);
  for (double& v : m) v = u(rng);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      double s = i == j ? 0.5 : 0.0;
      for (int k = 0; k < n; ++k) s += m[k * n + i] * m[k * n + j] / n;
      h[i * n + j] = s;
    }
  for (double& v : g) v = 2 * u(rng);
  for (double& v : x0) v = 0.5 * u(rng);
  std::vector<Vec> rows(nind, Vec(n));
  for (Vec& r : rows)
    for (double& v : r) v = u01(rng) < 0.6 ? u(rng) : 0.0;
  std::vector<Vec> dep;
  for (int d = 0; d < ndep; ++d) {
    Vec r(n, 0.0);
    for (int i = 0; i < nind; ++i) {
      const double c = d == 0 ? (i == 0 ? 1.0 : 0.0)
                       : d == 1 ? (i == 0 ? 1.0 : i == 1 ? -2.0 : 0.0)
                                : (u01(rng) < 0.5 ? 0.0 : 3 * u(rng));
      for (int j = 0; j < n; ++j) r[j] += c * rows[i][j];
    }
    dep.push_back(r);
  }
  // Dependent rows after the rows they repeat, or (odd seeds) first.
  if (!with_dependent) dep.clear();
  std::vector<Vec> ea = seed % 2 == 0 ? rows : dep;
  ea.insert(ea.end(), seed % 2 == 0 ? dep.begin() : rows.begin(),
            seed % 2 == 0 ? dep.end() : rows.end());
  Vec eb;
  for (const Vec& r : ea) {
    double s = 0;
    for (int j = 0; j < n; ++j) s += r[j] * x0[j];
    eb.push_back(s);
  }
  if (offset != 0 && with_dependent) {
    const int last = seed % 2 == 0 ? static_cast<int>(ea.size()) - 1 : ndep - 1;
    double size = 0;
    for (double v : ea[last]) size += std::fabs(v);
    eb[last] += offset * std::max(size, 1.0);
  }
  const int ngen = 1 + static_cast<int>(u01(rng) * 3) % 3;
  std::vector<Vec> ga(ngen, Vec(n));
  Vec gb;
  for (Vec& r : ga) {
    double s = 0;
    for (int j = 0; j < n; ++j) {
      r[j] = u(rng);
      s += r[j] * x0[j];
    }
    gb.push_back(s + 0.1 + 0.5 * u01(rng));
  }
  return boxed(n, h, g, -1, 1, ea, eb, ga, gb);
}

// M + TOL I positive definite (Cholesky without pivoting), M order K.
inline bool positive_definite_shifted(Vec m, int k, double tol) {
  for (int i = 0; i < k; ++i) m[i * k + i] += tol;
  for (int j = 0; j < k; ++j) {
    double d = m[j * k + j];
    for (int l = 0; l < j; ++l) d -= m[j * k + l] * m[j * k + l];
    if (!(d > 0)) return false;
    d = std::sqrt(d);
    m[j * k + j] = d;
    for (int i = j + 1; i < k; ++i) {
      double s = m[i * k + j];
      for (int l = 0; l < j; ++l) s -= m[i * k + l] * m[j * k + l];
      m[i * k + j] = s / d;
    }
  }
  return true;
}

// The first condition of a local minimiser that a point fails.
enum class Verdict {
  kMinimiser,
  kInfeasible,          // a row missed beyond the tolerance
  kNegativeMultiplier,  // an inequality multiplier below 0, or one of an inactive row
  kNotStationary,       // g + Hx + A'lambda not 0
  kNegativeCurvature    // Z'HZ not positive semidefinite on the active rows' null space
};

// Judges X (end layout: x, equality multipliers, one multiplier per
// inequality) by the conditions of a local minimiser, to TOL relative to
// the data: feasibility; lambda >= 0 on the inequalities and 0 on the
// inactive ones; stationarity g + Hx + A'lambda = 0; Z'HZ + CURV max|H| I
// positive definite on the null space of the active rows.  WHY receives
// the first condition that fails.
inline Verdict judge_point(const Problem& p, const Vec& X, double tol, double curv,
                           std::string& why) {
  const int n = p.n, m = p.meq + p.mineq;
  double xs = 1;
  for (int j = 0; j < n; ++j) xs = std::max(xs, std::fabs(X[j]));
  std::vector<int> act;
  for (int r = 0; r < m; ++r) {
    const double res = p.row_dot(r, X.data()) - p.b[r];
    const double scale = 1 + std::fabs(p.b[r]) + xs;
    if (!(r < p.meq ? std::fabs(res) <= tol * scale : res <= tol * scale)) {
      why = "row " + std::to_string(r) + " violated by " + std::to_string(res);
      return Verdict::kInfeasible;
    }
    if (std::fabs(res) <= tol * scale) act.push_back(r);
    if (r >= p.meq) {
      const double mu = X[n + r];
      if (mu < -tol * (1 + std::fabs(mu))) {
        why = "negative multiplier of row " + std::to_string(r);
        return Verdict::kNegativeMultiplier;
      }
      if (std::fabs(res) > tol * scale && std::fabs(mu) > tol) {
        why = "multiplier of inactive row " + std::to_string(r);
        return Verdict::kNegativeMultiplier;
      }
    }
  }
  double gs = 1;
  for (int i = 0; i < n; ++i) {
    double s = p.g[i], a = std::fabs(p.g[i]);
    for (int j = 0; j < n; ++j) {
      s += p.H(i, j) * X[j];
      a += std::fabs(p.H(i, j) * X[j]);
    }
    for (int r = 0; r < m; ++r) {
      s += p.A(r, i) * X[n + r];
      a += std::fabs(p.A(r, i) * X[n + r]);
    }
    gs = std::max(gs, a);
    if (!(std::fabs(s) <= tol * gs)) {
      why = "stationarity of variable " + std::to_string(i) + ": " + std::to_string(s);
      return Verdict::kNotStationary;
    }
  }
  // Orthonormal basis of the active rows' span, then of its complement.
  std::vector<Vec> basis;
  auto orth = [&](Vec v) {
    const double v0 = std::sqrt(std::inner_product(v.begin(), v.end(), v.begin(), 0.0));
    for (int pass = 0; pass < 2; ++pass)
      for (const Vec& q : basis) {
        const double c = std::inner_product(v.begin(), v.end(), q.begin(), 0.0);
        for (int j = 0; j < n; ++j) v[j] -= c * q[j];
      }
    const double nv = std::sqrt(std::inner_product(v.begin(), v.end(), v.begin(), 0.0));
    if (nv > 1e-9 * v0 && nv > 0) {
      for (double& e : v) e /= nv;
      basis.push_back(v);
    }
  };
  for (int r : act) orth(Vec(p.a.begin() + r * n, p.a.begin() + (r + 1) * n));
  const size_t nrow = basis.size();
  for (int j = 0; j < n; ++j) {
    Vec e(n, 0.0);
    e[j] = 1;
    orth(e);
  }
  const int k = static_cast<int>(basis.size() - nrow);
  double hmax = 0;
  for (double v : p.h) hmax = std::max(hmax, std::fabs(v));
  Vec zhz(k * k, 0.0);
  for (int a = 0; a < k; ++a)
    for (int b = 0; b < k; ++b)
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
          zhz[a * k + b] += basis[nrow + a][i] * p.H(i, j) * basis[nrow + b][j];
  if (!positive_definite_shifted(zhz, k, curv * std::max(hmax, 1e-300))) {
    why = "negative curvature on the null space of the active rows";
    return Verdict::kNegativeCurvature;
  }
  return Verdict::kMinimiser;
}

inline bool local_minimiser(const Problem& p, const Vec& X, double tol, std::string& why) {
  return judge_point(p, X, tol, 1e-7, why) == Verdict::kMinimiser;
}

// Global minimum over a bounded feasible set by enumeration of faces: the
// stationary points of every face whose KKT matrix is regular, kept where
// feasible.  (On a face with singular reduced Hessian the minimum lies on
// a smaller face.)  Rows with a bound of magnitude 1e20 or more are absent:
// never part of a face.
inline double global_minimum(const Problem& p) {
  double best = std::numeric_limits<double>::infinity();
  Vec x;
  std::vector<int> rows;
  unsigned absent = 0;
  for (int i = 0; i < p.mineq; ++i)
    if (std::fabs(p.b[p.meq + i]) >= 1e20) absent |= 1u << i;
  const int maxrows = p.n - p.meq;
  for (unsigned mask = 0; mask < (1u << p.mineq); ++mask) {
    if ((mask & absent) != 0 || std::popcount(mask) > maxrows) continue;
    if (!face_point(p, mask, x, rows, 1e-10)) continue;
    bool ok = true;
    for (int r = 0; r < p.meq + p.mineq && ok; ++r) {
      const double res = p.row_dot(r, x.data()) - p.b[r];
      const double tol = 1e-9 * std::max(1.0, std::fabs(p.b[r]));
      ok = r < p.meq ? std::fabs(res) <= tol : res <= tol;
    }
    if (ok) best = std::min(best, p.objective(x.data()));
  }
  return best;
}

// Resets the host and clears the family's blocks.
inline void clear_blocks() {
  orvk_host_reset();
  for (IWORD& w : ORVK_NLPINT) w = 0;
  for (double& w : ORVK_NLPREA) w = 0;
}

// Resets the family's blocks and the host between tests: cleared, with
// the print unit 77 and the dense KKT solver.
inline void reset_blocks() {
  clear_blocks();
  ORVK_NLPINT[ORVK_NLPINT_QPUNIT - 1] = 77;
  ORVK_NLPINT[ORVK_NLPINT_KKTSOLV - 1] = ORVK_QP_KKT_DENSE;
}

// Word K (1-based) of the integer block ORVK_NLPINT.
inline IWORD& word(int k) { return ORVK_NLPINT[k - 1]; }

// Tests that start from fresh blocks (reset_blocks) and leave the host
// reset and the integer block cleared for the next test.
class FreshBlocks : public ::testing::Test {
 protected:
  void SetUp() override { reset_blocks(); }
  void TearDown() override {
    reset_blocks();
    for (IWORD& w : ORVK_NLPINT) w = 0;
  }
};

// A random strictly convex QP in mixed units, number T of a fixed
// sequence (the QP bench's mixed-units table): H = M'M/N + I/2, N 5..200
// weighted to the small ones, box |x_j| <= 1, general rows met with slack
// at a point x0 inside the box; every variable restated as x_j = S_j y_j
// and every row multiplied by R_i, S_j and R_i = 10^k, k uniform in
// [-8, 8] (SCALED; PLAIN the problem in x).  KIND = T mod 3: (0) equality
// rows with dependent copies and combinations, consistent; (1) the same
// with one dependent row's right-hand side moved by 1e-2 or 1e-6 of its
// size, so that no point meets them; (2) independent equality rows of
// which one pair is nearly parallel in the units of x (a_2 = a_1 + c e_l,
// c = 10^-6..10^-11), consistent, fixing x_l = x0_l (PINNED).
struct MixedCase {
  Problem scaled, plain;
  std::vector<double> colscale, rowscale;
  int kind = 0;
  double pinned = 0;  // kind 2: x0_l, the value the nearly parallel pair fixes
};

inline MixedCase mixed_problem(int t) {
  std::mt19937 rng(7331u + 104729u * static_cast<unsigned>(t));
  std::uniform_real_distribution<double> u(-1, 1), u01(0, 1);
  MixedCase c;
  c.kind = t % 3;
  const double pick = u01(rng);
  const int n = pick < 0.6 ? 5 + static_cast<int>(u01(rng) * 26)
                : pick < 0.9 ? 30 + static_cast<int>(u01(rng) * 71)
                             : 100 + static_cast<int>(u01(rng) * 101);
  std::vector<double> m(n * n), h(n * n, 0.0), g(n), x0(n);
  for (double& v : m) v = u(rng);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) {
      double s = i == j ? 0.5 : 0.0;
      for (int k = 0; k < n; ++k) s += m[k * n + i] * m[k * n + j] / n;
      h[i * n + j] = h[j * n + i] = s;
    }
  for (double& v : g) v = 2 * u(rng);
  for (double& v : x0) v = 0.5 * u(rng);
  const int nind = 2 + static_cast<int>(u01(rng) * std::min(8, n / 2));
  std::vector<std::vector<double>> rows(nind, std::vector<double>(n));
  for (auto& r : rows)
    for (double& v : r) v = u01(rng) < 0.5 ? u(rng) : 0.0;
  for (auto& r : rows) r[static_cast<int>(u01(rng) * n) % n] = 1;  // no empty row
  std::vector<std::vector<double>> ea = rows;
  int moved = -1;
  if (c.kind <= 1) {
    const int ndep = 1 + static_cast<int>(u01(rng) * 3);
    for (int d = 0; d < ndep; ++d) {
      std::vector<double> r(n, 0.0);
      for (int i = 0; i < nind; ++i) {
        const double w = d == 0 ? (i == 0 ? 1.0 : 0.0) : (u01(rng) < 0.5 ? 0.0 : 2 * u(rng));
        for (int j = 0; j < n; ++j) r[j] += w * rows[i][j];
      }
      ea.push_back(r);
    }
    if (c.kind == 1) moved = static_cast<int>(ea.size()) - 1;
  } else {
    std::vector<double> r = rows[0];
    const int l = static_cast<int>(u01(rng) * n) % n;
    r[l] += std::pow(10.0, -6 - static_cast<int>(u01(rng) * 6));
    ea.push_back(r);
    c.pinned = x0[l];
  }
  std::vector<double> eb;
  for (const auto& r : ea) {
    double s = 0;
    for (int j = 0; j < n; ++j) s += r[j] * x0[j];
    eb.push_back(s);
  }
  if (moved >= 0) {
    double size = 0;
    for (double v : ea[moved]) size += std::fabs(v);
    eb[moved] += (u01(rng) < 0.5 ? 1e-2 : 1e-6) * std::max(size, 1.0);
  }
  const int ngen = 1 + static_cast<int>(u01(rng) * 4);
  std::vector<std::vector<double>> ga(ngen, std::vector<double>(n));
  std::vector<double> gb;
  for (auto& r : ga) {
    double s = 0;
    for (int j = 0; j < n; ++j) {
      r[j] = u(rng);
      s += r[j] * x0[j];
    }
    gb.push_back(s + 0.1 + 0.5 * u01(rng));
  }
  c.plain = boxed(n, h, g, -1, 1, ea, eb, ga, gb);
  // Mixed units.
  auto pow10 = [&] { return std::pow(10.0, -8 + 16 * u01(rng)); };
  c.colscale.resize(n);
  for (double& v : c.colscale) v = pow10();
  const int nrow = c.plain.meq + c.plain.mineq;
  c.rowscale.resize(nrow);
  for (double& v : c.rowscale) v = pow10();
  Problem q = c.plain;
  for (int i = 0; i < n; ++i) {
    q.g[i] *= c.colscale[i];
    for (int j = 0; j < n; ++j) q.h[i * n + j] *= c.colscale[i] * c.colscale[j];
  }
  for (int r = 0; r < nrow; ++r) {
    for (int j = 0; j < n; ++j) q.a[r * n + j] *= c.rowscale[r] * c.colscale[j];
    q.b[r] *= c.rowscale[r];
  }
  c.scaled = q;
  return c;
}

// The nearly parallel pair a_1 x = b_1, (a_1 + c e_l) x = b_1 + c x0_l
// (kind 2) fixes x_l = x0_l, by a row (their difference) of size c that
// the judge's tolerance (1e-6 of the rows' size) cannot see for c below
// about 1e-6: a point meeting the first row only passes it.  The miss
// |x_l - x0_l| in units of what the data determine: rounding of the
// scaled rows (kEps of each term) leaves the difference row known to
// kEps (sum_j |a_1j| + |b_1|), so x_l is known to that over c; 64 such
// roundings or 1e-6, whichever is larger, is one unit.  0 for the other kinds.
inline double pinned_miss(const MixedCase& mc, const Vec& X) {
  if (mc.kind != 2) return 0;
  const Problem& q = mc.plain;
  const int n = q.n, last = q.meq - 1;
  double size = std::fabs(q.b[0]);
  for (int j = 0; j < n; ++j) size += std::fabs(q.a[j]);
  for (int j = 0; j < n; ++j) {
    const double c = q.a[last * n + j] - q.a[j];
    if (c == 0) continue;
    const double tol =
        std::max(1e-6, 64 * std::numeric_limits<double>::epsilon() * size / std::fabs(c));
    return std::fabs(X[j] - mc.pinned) / tol;
  }
  return 0;
}

}  // namespace qp_test
