// QPLMIN: primal active-set finish of the QP solver with second-order
// control.  From a (nearly) feasible point and a working set it moves to a
// point where the first-order conditions hold and the reduced Hessian Z'HZ
// on the null space of the working rows is positive semidefinite, following
// directions of negative or zero curvature to their blocking row, or it
// reports that such a direction meets no row (the QP is unbounded below).
//
// Dense null-space method: each iteration factorises the working rows by
// Householder QR (Q_W' = [Y Z] [R; 0]), forms Z'HZ and its eigenvalues by
// the cyclic Jacobi method, and chooses the step from them.  Every iterate
// stays feasible, the objective never rises, and each iteration adds a row,
// releases one, or reaches the minimum on the working set.  Reference:
// R. Fletcher, Practical Methods of Optimization, 2nd ed. (1987), 10.3;
// Gill, Murray and Wright, Practical Optimization (1981), 5.2 and 5.4.
#include <algorithm>
#include <cmath>

#include "frame/views.hpp"
#include "kernels/sparse.hpp"
#include "qp/qp.hpp"

namespace orvika {

namespace {

using qp_detail::max_abs;

using qp_k::kActTol;
using qp_k::kDepTol;
using qp_k::kEigTol;
using qp_k::kFinishItersPerChange;
using qp_k::kFinishLimit;
using qp_k::kFinishMinimiser;
using qp_k::kFinishUnbounded;
using qp_k::kFlatSlope;
using qp_k::kGradTol;
using qp_k::kIsingRegular;
using qp_k::kJacobiOffTol;
using qp_k::kKeepTol;
using qp_k::kLdbOneRhs;
using qp_k::kLdltFactorSolve;
using qp_k::kMuTol;
using qp_k::kRound;

double dot(IWORD n, const double* a, const double* b) {
  double s = 0;
  for (IWORD i = 0; i < n; ++i) s += a[i] * b[i];
  return s;
}

// Cyclic Jacobi eigenvalue method: M (order K, column-major) is reduced to
// diagonal form in place; V receives the eigenvectors as columns.
void jacobi(IWORD k, double* m, double* v) {
  for (IWORD i = 0; i < k * k; ++i) v[i] = 0;
  for (IWORD i = 0; i < k; ++i) v[i + i * k] = 1;
  auto M = [&](IWORD i, IWORD j) -> double& { return m[i + j * k]; };
  for (int sweep = 0; sweep < 100; ++sweep) {
    double off = 0, tot = 0;
    for (IWORD j = 0; j < k; ++j)
      for (IWORD i = 0; i < k; ++i) {
        const double e = M(i, j) * M(i, j);
        tot += e;
        if (i != j) off += e;
      }
    if (!(off > kJacobiOffTol * tot)) break;
    for (IWORD p = 0; p < k - 1; ++p)
      for (IWORD q = p + 1; q < k; ++q) {
        const double apq = M(p, q);
        if (apq == 0) continue;
        const double theta = (M(q, q) - M(p, p)) / (2 * apq);
        const double t =
            (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
        const double c = 1 / std::sqrt(t * t + 1), s = t * c;
        for (IWORD r = 0; r < k; ++r) {  // columns p, q
          const double mp = M(r, p), mq = M(r, q);
          M(r, p) = c * mp - s * mq;
          M(r, q) = s * mp + c * mq;
        }
        for (IWORD r = 0; r < k; ++r) {  // rows p, q
          const double mp = M(p, r), mq = M(q, r);
          M(p, r) = c * mp - s * mq;
          M(q, r) = s * mp + c * mq;
        }
        M(p, q) = M(q, p) = 0;
        for (IWORD r = 0; r < k; ++r) {
          const double vp = v[r + p * k], vq = v[r + q * k];
          v[r + p * k] = c * vp - s * vq;
          v[r + q * k] = s * vp + c * vq;
        }
      }
  }
}

struct Finish {
  IWORD n, meq, mineq;
  const double* g;
  const IWORD *iah, *jah;
  const double* h;
  const double* b;
  const IWORD *iac, *jac;
  const double* ac;
  LWORD* lact;
  IWORD* iract;
  IWORD& nactiv;
  IWORD *iswap, *ipivot;
  double* dwork;
  // The caller's compressed rows of the constraints and of H: positions
  // and column numbers count from 1.
  qp_detail::CsrRows arow{iac, jac, ac}, hrow{iah, jah, h};

  IWORD mmax = 0;
  double *qw = nullptr, *hv = nullptr, *u = nullptr, *mz = nullptr, *v = nullptr;
  double *x = nullptr, *grad = nullptr, *p = nullptr, *t1 = nullptr, *t2 = nullptr,
         *c = nullptr, *ev = nullptr, *hx = nullptr, *wr = nullptr;
  double *lam = nullptr, *dep = nullptr, *beta = nullptr, *kcol = nullptr;
  IWORD m = 0, rk = 0, nz = 0;
  double hmax = 0;

  void place(double* w) {
    const IWORD nn = n * n, big = std::max(nn, (n + 2) * (n + 3) / 2);
    qw = w;
    hv = qw + n * mmax;
    u = hv + big;
    mz = u + nn;
    v = mz + nn;
    const IWORD nv = n + 2;  // vectors, one word more for a bordered system
    x = v + nn;
    grad = x + nv;
    p = grad + nv;
    t1 = p + nv;
    t2 = t1 + nv;
    c = t2 + nv;
    ev = c + nv;
    hx = ev + nv;
    wr = hx + nv;
    lam = wr + nv;
    dep = lam + mmax;
    beta = dep + mmax;
    kcol = beta + mmax;
  }

  // Constraint row (0-based) of working column J.
  IWORD row_of(IWORD j) const { return j < meq ? j : meq + iract[j - meq] - 1; }

  // a_r y and sum |a_rj y_j| (with AMAX = max |a_rj|) of row R; Y is
  // indexed by the row's column numbers.
  double row_dot(IWORD r, const double* y) const {
    const Vec1<const double> Y(y);
    double s = 0;
    for (IWORD q = iac[r]; q < iac[r + 1]; ++q) s += arow.val(q) * Y(arow.col(q));
    return s;
  }
  double row_abs(IWORD r, const double* y, double& amax) const {
    const Vec1<const double> Y(y);
    double s = 0;
    amax = 0;
    for (IWORD q = iac[r]; q < iac[r + 1]; ++q) {
      s += std::fabs(arow.val(q) * Y(arow.col(q)));
      amax = std::fmax(amax, std::fabs(arow.val(q)));
    }
    return s;
  }
  void hmul(const double* y, double* out) const { SSMVML(n, n, iah, jah, 0, h, 0, y, 0, out, 2); }

  // d'Hd when it is positive beyond the rounding of its terms
  // (sum |d_i h_ij d_j|) and beyond the zero curvature of the eigenvalues
  // (kEigTol N max|H| |d|^2), else 0.  With ROUNDING_ONLY (whether a
  // direction is unbounded) the second floor is kEigTol^2 N max|H| |d|^2:
  // a direction formed to rounding carries parts of order kEps along
  // every eigenvector, whose curvature (kEps^2, some 1e-32 of max|H|)
  // stays below it, while the curvature of a variable in large units (an
  // eigenvalue 1e-16 of max|H|) stays above.  Uses t2.
  double curvature_along(const double* d, bool rounding_only = false) {
    hmul(d, t2);
    const double cd = dot(n, d, t2);
    const Vec1<const double> D(d);
    double terms = 0;
    for (IWORD i = 1; i <= n; ++i)
      for (IWORD q = hrow.begin(i); q < hrow.end(i); ++q) {
        const IWORD j = hrow.col(q);
        terms += (j == i ? 1.0 : 2.0) * std::fabs(D(i) * hrow.val(q) * D(j));
      }
    const double zero = (rounding_only ? kEigTol * kEigTol : kEigTol) *
                        static_cast<double>(n) * hmax * dot(n, d, d);
    return cd > kRound * static_cast<double>(n) * terms && cd > zero ? cd : 0.0;
  }

  // Householder QR of the working rows; dependent columns are marked.
  void factor() {
    m = meq + nactiv;
    for (IWORD j = 0; j < m; ++j) {
      double* col = qw + j * n;
      for (IWORD i = 0; i < n; ++i) col[i] = 0;
      const IWORD r = row_of(j);
      const Vec1<double> column(col);
      for (IWORD q = iac[r]; q < iac[r + 1]; ++q) column(arow.col(q)) += arow.val(q);
    }
    rk = 0;
    for (IWORD j = 0; j < m; ++j) {
      double* col = qw + j * n;
      double orig = 0, s = 0;
      for (IWORD i = 0; i < n; ++i) orig += col[i] * col[i];
      for (IWORD i = rk; i < n; ++i) s += col[i] * col[i];
      orig = std::sqrt(orig);
      s = std::sqrt(s);
      if (rk >= n || !(s > kDepTol * orig)) {
        dep[j] = 1;
        continue;
      }
      dep[j] = 0;
      const double alpha = col[rk] >= 0 ? -s : s;
      double* vv = hv + rk * n;
      for (IWORD i = 0; i < rk; ++i) vv[i] = 0;
      vv[rk] = col[rk] - alpha;
      for (IWORD i = rk + 1; i < n; ++i) vv[i] = col[i];
      const double vn = dot(n - rk, vv + rk, vv + rk);
      beta[rk] = vn > 0 ? 2 / vn : 0;
      col[rk] = alpha;
      for (IWORD i = rk + 1; i < n; ++i) col[i] = 0;
      for (IWORD jj = j + 1; jj < m; ++jj) {
        double* cj = qw + jj * n;
        const double w = beta[rk] * dot(n - rk, vv + rk, cj + rk);
        for (IWORD i = rk; i < n; ++i) cj[i] -= w * vv[i];
      }
      kcol[rk] = static_cast<double>(j);
      ++rk;
    }
    // U = H_1 ... H_rk, explicitly.
    for (IWORD i = 0; i < n * n; ++i) u[i] = 0;
    for (IWORD i = 0; i < n; ++i) u[i + i * n] = 1;
    for (IWORD k = rk - 1; k >= 0; --k) {
      const double* vv = hv + k * n;
      for (IWORD j = 0; j < n; ++j) {
        double* uj = u + j * n;
        const double w = beta[k] * dot(n - k, vv + k, uj + k);
        for (IWORD i = k; i < n; ++i) uj[i] -= w * vv[i];
      }
    }
    nz = n - rk;
  }
  double R(IWORD i, IWORD k) const { return qw[static_cast<IWORD>(kcol[k]) * n + i]; }
  const double* Y(IWORD k) const { return u + k * n; }
  const double* Z(IWORD k) const { return u + (rk + k) * n; }

  // Least-change move onto the working rows: x += Y R^-T (b_W - Q_W x),
  // repeated while each pass at least halves the move: from a point far
  // off rows nearly parallel to each other the move cancels most of x and
  // its rounding, magnified by the conditioning of R, is left for the next
  // pass.
  void restore() {
    double last = 0;
    for (int pass = 0; pass < 12; ++pass) {
      const double move = restore_once();
      if (move == 0 || (pass > 0 && !(2 * move <= last))) break;
      last = move;
    }
  }
  // One pass; returns the largest change of a coordinate of x.
  double restore_once() {
    for (IWORD k = 0; k < rk; ++k) {
      const IWORD r = row_of(static_cast<IWORD>(kcol[k]));
      double s = b[r] - row_dot(r, x);
      for (IWORD i = 0; i < k; ++i) s -= R(i, k) * t1[i];
      t1[k] = s / R(k, k);
    }
    double move = 0;
    for (IWORD i = 0; i < n; ++i) {
      double dxi = 0;
      for (IWORD k = 0; k < rk; ++k) dxi += t1[k] * Y(k)[i];
      x[i] += dxi;
      move = std::fmax(move, std::fabs(dxi));
    }
    return move;
  }

  void gradient() {
    hmul(x, hx);
    for (IWORD i = 0; i < n; ++i) grad[i] = g[i] + hx[i];
  }

  // Z'HZ into mz and the reduced gradient Z'grad into wr.
  void reduced() {
    for (IWORD j = 0; j < nz; ++j) {
      hmul(Z(j), t2);
      for (IWORD i = 0; i < nz; ++i) mz[i + j * nz] = dot(n, Z(i), t2);
    }
    for (IWORD j = 0; j < nz; ++j)
      for (IWORD i = 0; i < j; ++i) {
        const double a = (mz[i + j * nz] + mz[j + i * nz]) / 2;
        mz[i + j * nz] = mz[j + i * nz] = a;
      }
    for (IWORD i = 0; i < nz; ++i) wr[i] = dot(n, Z(i), grad);
  }

  // Newton step D = -Z (Z'HZ)^-1 Z'grad by Cholesky (in v) when every pivot
  // of Z'HZ is above EVTOL; false otherwise.
  bool cholesky_step(double evtol, double* d) {
    for (IWORD i = 0; i < nz * nz; ++i) v[i] = mz[i];
    auto L = [&](IWORD i, IWORD j) -> double& { return v[i + j * nz]; };
    for (IWORD j = 0; j < nz; ++j) {
      double dd = L(j, j);
      for (IWORD k = 0; k < j; ++k) dd -= L(j, k) * L(j, k);
      if (!(dd > evtol)) return false;
      L(j, j) = std::sqrt(dd);
      for (IWORD i = j + 1; i < nz; ++i) {
        double sum = L(i, j);
        for (IWORD k = 0; k < j; ++k) sum -= L(i, k) * L(j, k);
        L(i, j) = sum / L(j, j);
      }
    }
    for (IWORD i = 0; i < nz; ++i) {  // L w = -Z'grad
      double sum = -wr[i];
      for (IWORD k = 0; k < i; ++k) sum -= L(i, k) * t2[k];
      t2[i] = sum / L(i, i);
    }
    for (IWORD i = nz - 1; i >= 0; --i) {  // L'y = w
      double sum = t2[i];
      for (IWORD k = i + 1; k < nz; ++k) sum -= L(k, i) * t2[k];
      t2[i] = sum / L(i, i);
    }
    for (IWORD i = 0; i < n; ++i) d[i] = 0;
    for (IWORD k = 0; k < nz; ++k)
      for (IWORD i = 0; i < n; ++i) d[i] += Z(k)[i] * t2[k];
    return true;
  }

  // Eigen-decomposition of Z'HZ (ev, v); c := V'Z'grad.
  void eigen() {
    jacobi(nz, mz, v);
    for (IWORD i = 0; i < nz; ++i) ev[i] = mz[i + i * nz];
    for (IWORD i = 0; i < nz; ++i) c[i] = dot(nz, v + i * nz, wr);
  }

  // Direction in x from eigen coordinates W: D := Z V W.
  void from_eigen(const double* w, double* d) {
    for (IWORD i = 0; i < nz; ++i) t2[i] = 0;
    for (IWORD k = 0; k < nz; ++k)
      if (w[k] != 0)
        for (IWORD i = 0; i < nz; ++i) t2[i] += v[i + k * nz] * w[k];
    for (IWORD i = 0; i < n; ++i) d[i] = 0;
    for (IWORD k = 0; k < nz; ++k)
      if (t2[k] != 0)
        for (IWORD i = 0; i < n; ++i) d[i] += Z(k)[i] * t2[k];
  }

  // Multipliers of the working rows: R lambda = -Y'grad (0 for a dependent
  // row), then refined twice by the same factors from the residual
  // r = grad + Q_W lambda (in t2).  Rows nearly parallel to one another
  // make R nearly singular: the first solve then misses the Hessian rows
  // by far more than their rounding (a multiplier of 3e12 on a row at an
  // angle of 6e-13 to a bound, off by 4e-5 of itself), and each pass
  // shrinks that miss by the same factor, that of the conditioning of R.
  void multipliers() {
    for (IWORD j = 0; j < m; ++j) lam[j] = 0;
    for (IWORD i = 0; i < n; ++i) t2[i] = grad[i];
    for (int pass = 0; pass < 3; ++pass) {
      if (pass > 0) {
        for (IWORD i = 0; i < n; ++i) t2[i] = grad[i];
        const Vec1<double> R1(t2);
        for (IWORD j = 0; j < m; ++j) {
          if (lam[j] == 0) continue;
          const IWORD r = row_of(j);
          for (IWORD q = iac[r]; q < iac[r + 1]; ++q) R1(arow.col(q)) += arow.val(q) * lam[j];
        }
      }
      for (IWORD k = rk - 1; k >= 0; --k) {
        double s = -dot(n, Y(k), t2);
        for (IWORD i = k + 1; i < rk; ++i) s -= R(k, i) * t1[i];
        t1[k] = s / R(k, k);
      }
      for (IWORD k = 0; k < rk; ++k) lam[static_cast<IWORD>(kcol[k])] += t1[k];
    }
  }

  // For each Hessian row j, the sum of the magnitudes of its terms at x
  // with the working rows' multipliers: |g_j| + sum |h_jk x_k| +
  // sum |a_rj lambda_r|, into OUT (N words).
  void stationarity_terms(double* out) const {
    const Vec1<const double> X(x);
    const Vec1<double> OUT(out);
    for (IWORD i = 1; i <= n; ++i) OUT(i) = std::fabs(g[i - 1]);
    for (IWORD i = 1; i <= n; ++i)
      for (IWORD q = hrow.begin(i); q < hrow.end(i); ++q) {
        const IWORD j = hrow.col(q);
        OUT(i) += std::fabs(hrow.val(q) * X(j));
        if (j != i) OUT(j) += std::fabs(hrow.val(q) * X(i));
      }
    for (IWORD j = 0; j < m; ++j) {
      const IWORD r = row_of(j);
      for (IWORD q = iac[r]; q < iac[r + 1]; ++q)
        OUT(arow.col(q)) += std::fabs(arow.val(q) * lam[j]);
    }
  }

  bool absent(IWORD i) const { return row_absent(meq + i + 1, iac, ac, b); }

  // Largest step along D before an inactive row is reached; -1 when none.
  double ratio(const double* d, IWORD& block) const {
    double tmin = -1;
    block = -1;
    double bestad = 0;
    // A row blocks only when D has a part along it beyond rounding,
    // measured against the whole of D: the null space of the working rows
    // leaves rows dependent on them (below kDepTol) a part below kDepTol
    // sqrt(N) |a|_1 max|d|, and such a row would enter and at once leave
    // again as dependent.  Any larger part blocks: a row nearly parallel
    // to a working row still bounds the step.
    const double dmax = max_abs(n, d);
    const double block_tol = kDepTol * std::sqrt(static_cast<double>(n));
    for (IWORD i = 0; i < mineq; ++i) {
      if (is_true(lact[i]) || absent(i)) continue;
      const IWORD r = meq + i;
      double anorm = 0;
      for (IWORD q = iac[r]; q < iac[r + 1]; ++q) anorm += std::fabs(arow.val(q));
      const double ad = row_dot(r, d);
      if (!(ad > block_tol * anorm * dmax)) continue;
      const double t = std::fmax(b[r] - row_dot(r, x), 0.0) / ad;
      if (block < 0 || t < tmin || (t == tmin && ad > bestad)) {
        tmin = t;
        block = i;
        bestad = ad;
      }
    }
    return tmin;
  }

  // Inequality I (from 0) joins the working list, which holds inequality
  // numbers (from 1) in increasing order.
  void add(IWORD i) {
    const Vec1<IWORD> list(iract);
    IWORD k = nactiv;
    while (k > 0 && list(k) > i + 1) {
      list(k + 1) = list(k);
      --k;
    }
    list(k + 1) = i + 1;
    ++nactiv;
    lact[i] = ORVK_TRUE;
  }
  // The working list's entry K (from 0) leaves it.
  void drop_at(IWORD k) {
    vec1(lact)(iract[k]) = ORVK_FALSE;
    for (IWORD q = k; q + 1 < nactiv; ++q) iract[q] = iract[q + 1];
    --nactiv;
  }

  // Step D of length T: x += t d.
  void move(const double* d, double t) {
    for (IWORD i = 0; i < n; ++i) x[i] += t * d[i];
  }

  // Steepest direction into the released row R's feasible side within the
  // new null space, of least curvature: min w'Lw/2 with (V'Z'a_r)'w = -1,
  // solved as a bordered diagonal system.  False when it is singular.
  bool release_direction(IWORD r, double* d, IWORD unit) {
    const IWORD k = nz + 1;
    if (k > kLdltMaxOrder) return false;
    double* ak = hv;
    for (IWORD i = 0; i < k * (k + 1) / 2; ++i) ak[i] = 0;
    for (IWORD i = 0; i < n; ++i) t1[i] = 0;
    const Vec1<double> a_r(t1);
    for (IWORD q = iac[r]; q < iac[r + 1]; ++q) a_r(arow.col(q)) += arow.val(q);
    for (IWORD i = 0; i < nz; ++i) t2[i] = dot(n, Z(i), t1);
    for (IWORD i = 0; i < nz; ++i) {
      vec1(ak)((i + 1) * (i + 2) / 2) = ev[i];  // diagonal (i+1, i+1), packed
      ak[nz * (nz + 1) / 2 + i] = dot(nz, v + i * nz, t2);
    }
    for (IWORD i = 0; i < k; ++i) p[i] = 0;
    p[nz] = -1;
    for (IWORD i = 0; i < 2 * k; ++i) iswap[i] = 0;
    for (IWORD i = 0; i < k; ++i) dwork[i] = 0;
    IWORD ising = kIsingRegular;
    LDLTBK(ak, k, p, 1, kLdbOneRhs, kLdltFactorSolve, iswap, dwork, ipivot, ising, unit, 0);
    if (ising != kIsingRegular) return false;
    for (IWORD i = 0; i < nz; ++i) wr[i] = p[i];  // eigen coordinates of the direction
    from_eigen(wr, d);
    for (IWORD i = 0; i < n; ++i)
      if (!std::isfinite(d[i])) return false;
    return true;
  }

  // Along a descent direction (GD < 0) of positive curvature CD the step T
  // stops at the minimum along it when that comes before the blocking row
  // BLOCK (then -1).  False when nothing stops it: no curvature and no row.
  // A minimum beyond the range of the numbers (curvature of underflow size
  // against the slope) stops nothing: no finite point reaches it.
  static bool stop_at_minimum(double gd, double cd, double& t, IWORD& block) {
    if (gd < 0 && cd > 0 && std::isfinite(-gd / cd)) {
      const double tstar = -gd / cd;
      if (block < 0 || tstar < t) {
        t = tstar;
        block = -1;
      }
      return true;
    }
    return block >= 0;
  }

  IWORD run(double* X, IWORD maxchg, IWORD& nchg, IWORD unit);

  // How an iteration of the finish ends.
  enum class Step { kNext, kLimit, kMinimiser, kUnbounded };
  // The curvature of Z'HZ at this iteration, and whether it admits a
  // Newton step (then in t1).
  struct Curvature {
    double evtol = 0, gtol = 0;
    IWORD imin = -1;         // eigenvalue of least value
    bool zero_desc = false;  // a zero eigenvalue along which the gradient descends
    bool neg = false;        // a negative eigenvalue
    bool newton = false;
  };

  void initial_working_set();
  bool prune_dependent();
  Curvature curvature();
  Step newton_step(double* X, IWORD maxchg, IWORD& nchg);
  bool step_finite(const double* d, double t) const;
  Step steepest_step(IWORD maxchg, IWORD& nchg);
  Step take(const double* d, double t, IWORD block, IWORD maxchg, IWORD& nchg);
  Step descent_step(const Curvature& cv, IWORD maxchg, IWORD& nchg, IWORD unit);

  IWORD released = -1;  // row released in the last iteration, 0-based
};

IWORD Finish::run(double* X, IWORD maxchg, IWORD& nchg, IWORD unit) {
  for (IWORD i = 0; i < n; ++i) x[i] = X[i];
  hmax = 0;
  for (IWORD q = 0; q < iah[n] - 1; ++q) hmax = std::fmax(hmax, std::fabs(h[q]));
  initial_working_set();
  nchg = 0;
  released = -1;
  const IWORD maxit = kFinishItersPerChange * (maxchg + n + 2);
  IWORD code = kFinishLimit;
  for (IWORD it = 0; it < maxit; ++it) {
    factor();
    if (prune_dependent()) continue;
    restore();
    gradient();
    reduced();
    const Curvature cv = curvature();
    // A Newton step beyond the range of the numbers (Z'HZ of underflow
    // size against the gradient) is no step: the steepest descent on the
    // working rows takes its place.
    const Step s = !cv.newton               ? descent_step(cv, maxchg, nchg, unit)
                   : step_finite(t1, 1.0) ? newton_step(X, maxchg, nchg)
                                          : steepest_step(maxchg, nchg);
    if (s == Step::kMinimiser) return kFinishMinimiser;
    if (s == Step::kUnbounded) {
      code = kFinishUnbounded;
      break;
    }
    if (s == Step::kLimit) break;
  }
  // Out of changes, or a descent direction that no row blocks: the point
  // reached, where the objective falls without bound along that direction
  // in the unbounded case, and no multipliers.
  for (IWORD i = 0; i < n; ++i) X[i] = x[i];
  for (IWORD i = n; i < n + meq + mineq; ++i) X[i] = 0;
  return code;
}

// Working set: the given rows and every row active at x, absent rows never.
void Finish::initial_working_set() {
  for (IWORD i = 0; i < mineq; ++i) {
    if (absent(i)) {
      if (is_true(lact[i])) {
        for (IWORD k = 0; k < nactiv; ++k)
          if (iract[k] == i + 1) {
            drop_at(k);
            break;
          }
      }
      continue;
    }
    const IWORD r = meq + i;
    double amax = 0;
    const double scale = std::fmax(std::fabs(b[r]) + row_abs(r, x, amax), amax),
                 res = std::fabs(b[r] - row_dot(r, x));
    if (is_true(lact[i])) {
      // A given row that x does not meet leaves the set.
      if (!(res <= kKeepTol * scale))
        for (IWORD k = 0; k < nactiv; ++k)
          if (iract[k] == i + 1) {
            drop_at(k);
            break;
          }
    } else if (res <= kActTol * scale && nactiv < n) {
      add(i);  // at most N working rows: the arrays hold MEQ + N
    }
  }
  while (nactiv > n) drop_at(nactiv - 1);
}

// Dependent working rows leave the set; true when any did.
bool Finish::prune_dependent() {
  bool pruned = false;
  for (IWORD j = m - 1; j >= meq; --j)
    if (dep[j] != 0) {
      drop_at(j - meq);
      pruned = true;
    }
  return pruned;
}

// Z'HZ positive definite (Cholesky): the Newton step; otherwise its
// eigenvalues decide, and without negative curvature or a zero-curvature
// descent the step of the nonzero eigenvalues is the Newton step.
Finish::Curvature Finish::curvature() {
  Curvature cv;
  cv.evtol = kEigTol * static_cast<double>(n) * hmax;
  cv.gtol = kGradTol * static_cast<double>(n) * std::fmax(max_abs(n, g), max_abs(n, hx));
  cv.newton = cholesky_step(cv.evtol, t1);
  if (cv.newton) return cv;
  eigen();
  for (IWORD i = 0; i < nz; ++i) {
    if (cv.imin < 0 || ev[i] < ev[cv.imin]) cv.imin = i;
    if (std::fabs(ev[i]) <= cv.evtol && std::fabs(c[i]) > cv.gtol) cv.zero_desc = true;
  }
  cv.neg = cv.imin >= 0 && ev[cv.imin] < -cv.evtol;
  if (!cv.neg && !cv.zero_desc) {
    for (IWORD i = 0; i < nz; ++i) p[i] = ev[i] > cv.evtol ? -c[i] / ev[i] : 0.0;
    from_eigen(p, t1);
    cv.newton = true;
  }
  return cv;
}

// Minimum on the working rows (the Newton step in t1), ratio-tested: a
// blocking row enters; at the minimum the most negative multiplier's row
// leaves, and with none x is a local minimiser (X laid out).
Finish::Step Finish::newton_step(double* X, IWORD maxchg, IWORD& nchg) {
  IWORD block = -1;
  for (IWORD i = 0; i < n; ++i) p[i] = t1[i];
  const double t = ratio(p, block);
  if (block >= 0 && t < 1) {
    move(p, t);
    add(block);
    released = -1;
    return ++nchg > maxchg ? Step::kLimit : Step::kNext;
  }
  move(p, 1.0);
  gradient();
  multipliers();
  IWORD jmin = -1;
  double worst = 0;
  stationarity_terms(t2);
  for (IWORD j = meq; j < m; ++j) {
    if (!(lam[j] < 0)) continue;
    // Negative beyond rounding when leaving it out moves some Hessian row
    // by more than kMuTol of that row's own terms (in any units); the
    // most negative relative to those terms leaves.
    const IWORD r = row_of(j);
    double rel = 0;
    for (IWORD q = iac[r]; q < iac[r + 1]; ++q) {
      const double part = std::fabs(arow.val(q) * lam[j]);
      const double terms = t2[arow.col(q) - 1];
      rel = std::fmax(rel, part <= kMuTol * terms ? 0.0 : terms > 0 ? part / terms : 1.0);
    }
    if (rel > 0 && -rel < worst) {
      worst = -rel;
      jmin = j;
    }
  }
  if (jmin < 0) {
    for (IWORD i = 0; i < n; ++i) X[i] = x[i];
    for (IWORD j = 0; j < meq; ++j) X[n + j] = lam[j];
    for (IWORD i = 0; i < mineq; ++i) X[n + meq + i] = 0;
    const Vec1<double> x_out(X);
    for (IWORD j = meq; j < m; ++j) x_out(n + meq + iract[j - meq]) = lam[j];
    return Step::kMinimiser;
  }
  released = iract[jmin - meq] - 1;
  drop_at(jmin - meq);
  return ++nchg > maxchg ? Step::kLimit : Step::kNext;
}

// True when x + t d is finite in every component (and so are D and T).
bool Finish::step_finite(const double* d, double t) const {
  if (!std::isfinite(t)) return false;
  for (IWORD i = 0; i < n; ++i)
    if (!std::isfinite(d[i]) || !std::isfinite(x[i] + t * d[i])) return false;
  return true;
}

// The step T along D to BLOCK (none when negative), which joins the
// working rows; a step beyond the range of the numbers ends the finish at
// its limit, with x as it stands.
Finish::Step Finish::take(const double* d, double t, IWORD block, IWORD maxchg, IWORD& nchg) {
  if (!step_finite(d, t)) return Step::kLimit;
  move(d, t);
  released = -1;
  if (block >= 0) {
    add(block);
    if (++nchg > maxchg) return Step::kLimit;
  }
  return Step::kNext;
}

// The steepest descent direction on the working rows, d = -Z Z' grad, to
// its blocking row or to the minimum along it, where the Newton step left
// the range of the numbers.  Without either the objective falls beyond any
// finite bound over the finite points: unbounded.  A step that would still
// leave that range ends the finish at the limit (x as it stands).
Finish::Step Finish::steepest_step(IWORD maxchg, IWORD& nchg) {
  double* d = p;
  for (IWORD i = 0; i < n; ++i) d[i] = 0;
  for (IWORD k = 0; k < nz; ++k) {
    const double w = dot(n, Z(k), grad);
    for (IWORD i = 0; i < n; ++i) d[i] -= Z(k)[i] * w;
  }
  const double gd = dot(n, grad, d);
  if (!(gd < 0) || !step_finite(d, 0.0)) return Step::kLimit;
  IWORD block = -1;
  double t = ratio(d, block);
  if (!stop_at_minimum(gd, curvature_along(d), t, block) &&
      !stop_at_minimum(gd, curvature_along(d, true), t, block))
    return Step::kUnbounded;
  return take(d, t, block, maxchg, nchg);
}

// Negative or zero curvature: a descent direction to its blocking row (into
// the row released last when it gives descent); none blocking: unbounded.
Finish::Step Finish::descent_step(const Curvature& cv, IWORD maxchg, IWORD& nchg, IWORD unit) {
  double* d = p;
  IWORD block = -1;
  bool bordered = false;
  double t = -1;
  if (released >= 0 && release_direction(meq + released, d, unit)) {
    const double gd = dot(n, grad, d);
    if (gd < 0) {
      bordered = true;
      t = ratio(d, block);
      if (!stop_at_minimum(gd, curvature_along(d), t, block) &&
          !stop_at_minimum(gd, curvature_along(d, true), t, block))
        return Step::kUnbounded;
    }
  }
  if (!bordered) {
    if (cv.neg) {
      for (IWORD i = 0; i < nz; ++i) c[i] = i == cv.imin ? 1.0 : 0.0;
      // c is overwritten: the gradient part is recomputed below.
      from_eigen(c, d);
      const double gd = dot(n, grad, d);
      double flip = gd > 0 ? -1.0 : 1.0;
      if (std::fabs(gd) <= kFlatSlope * std::fmax(1.0, max_abs(n, grad)) && released >= 0 &&
          row_dot(meq + released, d) > 0)
        flip = -1.0;
      for (IWORD i = 0; i < n; ++i) d[i] *= flip;
    } else {
      for (IWORD i = 0; i < nz; ++i)
        ev[i] = (std::fabs(ev[i]) <= cv.evtol && std::fabs(c[i]) > cv.gtol) ? -c[i] : 0.0;
      from_eigen(ev, d);
    }
    t = ratio(d, block);
    // Curvature along D that is positive beyond its rounding (a zero
    // eigenvalue only by the tolerance of the whole of H, such as that of
    // a variable in large units) gives a finite minimum along D: D is
    // never taken as unbounded.
    const double gd = dot(n, grad, d);
    if (!stop_at_minimum(gd, curvature_along(d), t, block) &&
        !stop_at_minimum(gd, curvature_along(d, true), t, block))
      return Step::kUnbounded;
  }
  return take(d, t, block, maxchg, nchg);
}

}  // namespace

IWORD qplmin_words(IWORD n, IWORD meq) {
  const IWORD mmax = meq + n;
  return n * mmax + std::max(n * n, (n + 2) * (n + 3) / 2) + 3 * n * n + 9 * (n + 2) + 4 * mmax;
}

IWORD QPLMIN(IWORD N, const double* G, const IWORD* IAH, const IWORD* JAH, const double* H,
             IWORD MEQ, IWORD MINEQ, const double* B, const IWORD* IAC, const IWORD* JAC,
             const double* AC, double* X, LWORD* LACT, IWORD* IRACT, IWORD& NACTIV,
             IWORD MAXCHG, IWORD& NCHG, double* W, IWORD* ISWAP, double* DWORK, IWORD* IPIVOT,
             IWORD unit) {
  Finish f{N,   MEQ,  MINEQ, G,     IAH,  JAH,    H,     B,     IAC,
           JAC, AC,   LACT,  IRACT, NACTIV, ISWAP, IPIVOT, DWORK};
  f.mmax = MEQ + N;
  f.place(W);
  return f.run(X, MAXCHG, NCHG, unit);
}

}  // namespace orvika
