// Parameters that the data do not determine, for the statistics of both
// regression engines: the members of every dependent set of columns of the
// normal matrix, found on its unit-diagonal scaled form (so that no unit of
// the data or of a parameter decides), and the undetermined marker that
// their variances and correlations carry.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "frame/hostdata.hpp"
#include "regress/regress.hpp"

namespace orvika {


IWORD dependent_column(IWORD npar, const double* hmat, const IWORD* iperm, IWORD nfree,
                       double tol, double* c, double* x) {
  const Mat1<const double> H{hmat, npar};
  const Vec1<const IWORD> IPERM{iperm};
  const Vec1<double> C{c}, X{x};
  auto hh = [&](IWORD a, IWORD b) { return H(std::min(a, b), std::max(a, b)); };
  // The block in IPERM order, scaled to a unit diagonal, packed.
  for (IWORD r = 1; r <= nfree; ++r)
    for (IWORD s = 1; s <= r; ++s) {
      const IWORD a = IPERM(r), b = IPERM(s);
      C(r * (r - 1) / 2 + s) = hh(a, b) / (std::sqrt(H(a, a)) * std::sqrt(H(b, b)));
    }
  IWORD irank = 0;
  DMCHOL(c, nfree, tol, irank);
  if (irank <= 0) return 0;
  // Column K depends on the columns before it: C(1..K-1) y = C(1..K-1, K)
  // through U y = U(1..K-1, K), the factor of the earlier rows being
  // untouched by the floor.
  const IWORD k = irank;
  for (IWORD i = k - 1; i >= 1; --i) {
    double v = C(k * (k - 1) / 2 + i);
    for (IWORD t = i + 1; t < k; ++t) v -= C(t * (t - 1) / 2 + i) * X(t);
    X(i) = v / C(i * (i + 1) / 2);
  }
  return k;
}

IWORD undetermined(IWORD npar, const double* hmat, IWORD* iperm, IWORD nfree, double tol,
                   double* c, double* x, double* mark) {
  const Mat1<const double> H{hmat, npar};
  const Vec1<IWORD> IPERM{iperm};
  const Vec1<double> X{x}, MARK{mark};
  // Columns without any effect, or whose diagonal is not a number, leave
  // the block: they are undetermined themselves.
  for (IWORD q = 1; q <= nfree;) {
    const IWORD k = IPERM(q);
    if (!(H(k, k) > 0) || !std::isfinite(H(k, k))) {
      MARK(k) = 1;
      std::swap(IPERM(q), IPERM(nfree));
      --nfree;
    } else {
      ++q;
    }
  }
  while (nfree > 0) {
    const IWORD k = dependent_column(npar, hmat, iperm, nfree, tol, c, x);
    if (k == 0) break;
    // The null vector is (-y, 1): its members are the column and those of
    // the earlier columns that enter it.
    double big = 1;
    for (IWORD i = 1; i < k; ++i)
      if (std::isfinite(X(i))) big = std::max(big, std::fabs(X(i)));
    MARK(IPERM(k)) = 1;
    for (IWORD i = 1; i < k; ++i)
      if (!(std::fabs(X(i)) < kMember * big)) MARK(IPERM(i)) = 1;
    // The column leaves the block: the rest, inverted, is a generalised
    // inverse, whose entries are the covariance of every combination that
    // the data do determine.
    std::swap(IPERM(k), IPERM(nfree));
    --nfree;
  }
  return nfree;
}

double median_cap(double* w, IWORD n) {
  std::nth_element(w, w + n / 2, w + n);
  return kWeightCap * w[n / 2];
}

namespace {

// A point's weight: that of its least certain constraint, 1 / sum R^2 FZ^2,
// or 1 / VEXACT (the exact variance) where that sum is zero.
double point_weight(const EngineArgs& e, IWORD i, double vexact) {
  const Arr3<const double> FZ{e.fz, e.ncmax, e.nmmax};
  double v = 0;
  for (IWORD k = 1; k <= e.NCONS(i); ++k) {
    double s = 0;
    for (IWORD m = 1; m <= e.NMEAS(i); ++m) {
      const double t = e.R(m, i) * FZ(k, m, i);
      s += t * t;
    }
    v = std::max(v, s);
  }
  return 1 / (v > 0 ? v : vexact);
}

// The cap of the weights, kWeightCap times the median one (found in SCRATCH,
// NDAT words); not a positive number where there is no weight.
double weight_cap(const EngineArgs& e, double vexact, double* scratch) {
  IWORD n = 0;
  for (IWORD i = 1; i <= e.ndat; ++i)
    if (e.NCONS(i) > 0) scratch[n++] = point_weight(e, i, vexact);
  return n == 0 ? 0 : median_cap(scratch, n);
}

// FPW has room for the NPAR x NPAR matrix (NPAR NCMAX NDAT words, none of
// the three 0), and for EXTRA words after it.
bool room_in_fpw(const EngineArgs& e, IWORD extra) {
  return e.npar >= 1 && e.ncmax >= 1 && e.ndat >= 1 && e.ncmax * e.ndat >= e.npar &&
         e.npar * e.ncmax * e.ndat - e.npar * e.npar >= extra;
}

// The upper factor V (packed, N columns) of V'V := V'V + uu', by plane
// rotations of each row of V with U (destroyed).  False where a rotated
// diagonal is not a positive number.
// Where Z is given, the right-hand side Z of V'V d = V'Z takes the row's
// own right-hand side BETA by the same rotations (the factor and Z of the
// least-squares problem with the row u'd = BETA added).
bool rotate_in(double* c, IWORD n, double* u, double* z = nullptr, double beta = 0) {
  const Vec1<double> C{c}, U{u};
  for (IWORD r = 1; r <= n; ++r) {
    const double a = C(r * (r + 1) / 2), b = U(r);
    if (b == 0) continue;
    const double rho = std::hypot(a, b);
    if (!(rho > 0) || !std::isfinite(rho)) return false;
    const double cs = a / rho, sn = b / rho;
    C(r * (r + 1) / 2) = rho;
    for (IWORD t = r + 1; t <= n; ++t) {
      const double vt = C(t * (t - 1) / 2 + r);
      C(t * (t - 1) / 2 + r) = cs * vt + sn * U(t);
      U(t) = cs * U(t) - sn * vt;
    }
    if (z != nullptr) {
      const double zr = z[r - 1];
      z[r - 1] = cs * zr + sn * beta;
      beta = cs * beta - sn * zr;
    }
  }
  return true;
}

}  // namespace

bool capped_normal(const EngineArgs& e, bool whitened, bool& blind) {
  const IWORD npar = e.npar, ndat = e.ndat, ncmax = e.ncmax;
  blind = false;
  if (!room_in_fpw(e, 0)) return false;
  const double vexact = exact_variance(ndat, e.nmmax, e.nmeas, ncmax, e.ncons, e.fz, e.r);
  // The median weight, found in FPW before the matrix takes its place.
  double* const out = e.fpw;
  const double cap = weight_cap(e, vexact, out);
  if (!(cap > 0) || !std::isfinite(cap)) return false;
  const Mat1<double> C{out, npar};
  for (IWORD l = 1; l <= npar; ++l)
    for (IWORD k = 1; k <= l; ++k) C(k, l) = 0;
  for (IWORD i = 1; i <= ndat; ++i) {
    const IWORD nc = e.NCONS(i);
    if (nc <= 0) continue;
    const double wi = point_weight(e, i, vexact), c = wi > cap ? cap / wi : 1.0;
    for (IWORD k = 1; k <= npar; ++k)
      for (IWORD l = k; l <= npar; ++l) {
        double s = 0;
        for (IWORD j = 1; j <= nc; ++j) {
          if (whitened) {
            s += e.FP(j, k, i) * e.FP(j, l, i);
          } else {
            for (IWORD t = 1; t <= nc; ++t) s += e.FP(j, k, i) * e.W(j, t, i) * e.FP(t, l, i);
          }
        }
        C(k, l) += c * s;
      }
  }
  // The capped points' share of a diagonal below its rounding: the normal
  // matrix holds none of their information.
  for (IWORD k = 1; k <= npar; ++k)
    if (e.H(k, k) * DBL_EPSILON > C(k, k)) blind = true;
  return true;
}

namespace {

// Y := V'^-1 Y, V the upper factor packed in C (N columns).
void forward(const double* c, IWORD n, double* y) {
  const Vec1<const double> C{c};
  const Vec1<double> Y{y};
  for (IWORD r = 1; r <= n; ++r) {
    double v = Y(r);
    for (IWORD t = 1; t < r; ++t) v -= C(r * (r - 1) / 2 + t) * Y(t);
    Y(r) = v / C(r * (r + 1) / 2);
  }
}

// The whitened residual of row J of point I that a rows' solve takes: F's
// at the base point, or where a trial is given, the trial's residuals
// FT less the derivative rows times the trial's step D (the linear model's
// value at the base that reaches the trial's residuals at the trial).
struct Residual {
  const EngineArgs& e;
  const double* ft = nullptr;
  const double* d = nullptr;
  double operator()(IWORD j, IWORD i) const {
    if (ft == nullptr) return e.F(j, i);
    double v = ft[(j - 1) + e.ncmax * (i - 1)];
    for (IWORD k = 1; k <= e.npar; ++k) v -= e.FP(j, k, i) * d[k - 1];
    return v;
  }
};

// Z := V'^-1 of the scaled gradient -J'E of the points at their capped
// weights (the candidates in K after the matrix in FPW, scales S), V the
// capped factor in C.
void capped_rhs(const EngineArgs& e, bool whitened, double cap, double vexact, IWORD n,
                const double* s, const double* c, double* z, const Residual& res) {
  const IWORD npar = e.npar;
  const Vec1<const double> S{s}, K{e.fpw + npar * npar};
  const Vec1<double> Z{z};
  for (IWORD r = 1; r <= n; ++r) Z(r) = 0;
  for (IWORD i = 1; i <= e.ndat; ++i) {
    const IWORD nc = e.NCONS(i);
    if (nc <= 0) continue;
    const double wi = point_weight(e, i, vexact), ci = wi > cap ? cap / wi : 1.0;
    for (IWORD r = 1; r <= n; ++r) {
      const IWORD k = static_cast<IWORD>(K(r));
      double g = 0;
      for (IWORD j = 1; j <= nc; ++j) {
        if (whitened) {
          g += e.FP(j, k, i) * res(j, i);
        } else {
          for (IWORD t = 1; t <= nc; ++t) g += e.FP(j, k, i) * e.W(j, t, i) * e.ELIN(t, i);
        }
      }
      Z(r) -= ci * g;
    }
  }
  for (IWORD r = 1; r <= n; ++r) Z(r) /= S(r);
  forward(c, n, z);
}

// The factor (packed in C) of the normal matrix of the rows at their full
// weights, restricted to the candidates and scaled by the capped diagonal:
// the capped matrix (in FPW) factored, each heavy point's rows at the rest
// of its weight rotated in (see capped_promise).  The candidates' indices
// go into K (FPW after the matrix), their scales into S (NPAR words), their
// number into N.  U (NPAR words) is scratch.  False as for capped_promise.
// Where Z (NPAR words) is given, it takes the right-hand side of the
// least-squares problem min |E + J d|^2 that the factor solves, V~ d = Z
// (scaled), E the residuals (F where WHITENED, else ELIN with the weight
// blocks) and J their derivatives: the capped points' share as V'^-1 of
// their part of the gradient, each heavy row's own residual rotated in
// with it, so that no heavy residual enters a summed gradient either.
bool heavy_factor(const EngineArgs& e, bool whitened, const double* p0, double level, double* c,
                  double* s, double* u, IWORD& n, double* z = nullptr,
                  const double* ft = nullptr, const double* d = nullptr) {
  const IWORD npar = e.npar, ndat = e.ndat, ncmax = e.ncmax;
  // Room after the matrix for the candidates' indices and the upper factor
  // of a point's weight block.
  const IWORD nw = whitened ? 0 : ncmax * (ncmax + 1) / 2;
  if (!room_in_fpw(e, npar + nw)) return false;
  // The cap, found in FPW before capped_normal finds it again there and
  // lays the matrix over it; no point above it, nothing to rotate in.
  const double vexact = exact_variance(ndat, e.nmmax, e.nmeas, ncmax, e.ncons, e.fz, e.r);
  const double cap = weight_cap(e, vexact, e.fpw);
  if (!(cap > 0) || !std::isfinite(cap)) return false;
  bool heavy = false;
  for (IWORD i = 1; i <= ndat && !heavy; ++i)
    heavy = e.NCONS(i) > 0 && point_weight(e, i, vexact) > cap;
  bool blind = false;
  if (!heavy || !capped_normal(e, whitened, blind)) return false;
  const Mat1<const double> HC{e.fpw, npar};
  const Vec1<const IWORD> IPERM{e.iperm};
  const Vec1<const double> P0{p0};
  const Vec1<double> C{c}, S{s}, U{u}, K{e.fpw + npar * npar};
  // The candidates, in the order of the parameters: the free ones of the
  // bounded step and those inside their bounds (the step may hold one
  // there for lack of curvature), their indices kept in K.
  n = 0;
  for (IWORD k = 1; k <= npar; ++k) {
    bool free = e.PLOW(k) < P0(k) && P0(k) < e.PUPP(k);
    for (IWORD q = 1; q <= e.nfree && !free; ++q) free = IPERM(q) == k;
    if (!free) continue;
    const double d = HC(k, k);
    if (!(d > 0) || !std::isfinite(d)) return false;
    K(++n) = static_cast<double>(k);
    S(n) = std::sqrt(d);
  }
  if (n == 0) return false;
  auto at = [&](IWORD q) { return static_cast<IWORD>(K(q)); };
  // Their capped block, scaled to a unit diagonal and factored (C = V'V):
  // a column that depends on the others at LEVEL there is one of the data,
  // which the engine's own judgement of dependence decides.
  for (IWORD r = 1; r <= n; ++r)
    for (IWORD t = 1; t <= r; ++t) {
      const IWORD a = at(t), b = at(r);
      C(r * (r - 1) / 2 + t) = HC(std::min(a, b), std::max(a, b)) / (S(t) * S(r));
    }
  {
    IWORD irank = 0;
    DMCHOL(c, n, level, irank);
    if (irank != 0) return false;
  }
  // A trial's residuals are taken in the whitened form only.
  if (ft != nullptr && !whitened) return false;
  const Residual res{e, ft, d};
  if (z != nullptr) capped_rhs(e, whitened, cap, vexact, n, s, c, z, res);
  // Each heavy point's rows, at the part of its weight that the cap held
  // back, enter the factor by plane rotations (V'V + uu' = V~'V~): its
  // rows are never summed into a matrix, whose rounding at their weight
  // would swamp the others' part.  The rows of a point are those of R FP,
  // R'R its weight block (FP's own where WHITENED).
  double* const rw = e.fpw + npar * npar + npar;
  const Packed1<double> RW{rw};
  for (IWORD i = 1; i <= ndat; ++i) {
    const IWORD nc = e.NCONS(i);
    if (nc <= 0) continue;
    const double wi = point_weight(e, i, vexact);
    if (!(wi > cap)) continue;
    const double share = std::sqrt(1 - cap / wi);
    if (!whitened) {
      for (IWORD t = 1; t <= nc; ++t)
        for (IWORD j = 1; j <= t; ++j) RW(j, t) = e.W(j, t, i);
      IWORD irank = 0;
      DMCHOL(rw, nc, kPointCholTol, irank);
      if (irank != 0) return false;
    }
    for (IWORD j = 1; j <= nc; ++j) {
      for (IWORD q = 1; q <= n; ++q) {
        const IWORD k = at(q);
        double v = 0;
        if (whitened) {
          v = e.FP(j, k, i);
        } else {
          for (IWORD t = j; t <= nc; ++t) v += RW(j, t) * e.FP(t, k, i);
        }
        U(q) = share * v / S(q);
      }
      double beta = 0;
      if (z != nullptr) {
        if (whitened) {
          beta = -res(j, i);
        } else {
          for (IWORD t = j; t <= nc; ++t) beta -= RW(j, t) * e.ELIN(t, i);
        }
        beta *= share;
      }
      if (!rotate_in(c, n, u, z, beta)) return false;
    }
  }
  return true;
}

}  // namespace

bool capped_diagonal(const EngineArgs& e, bool whitened, double* d) {
  if (!room_in_fpw(e, 0)) return false;
  const double vexact =
      exact_variance(e.ndat, e.nmmax, e.nmeas, e.ncmax, e.ncons, e.fz, e.r);
  const double cap = weight_cap(e, vexact, e.fpw);
  if (!(cap > 0) || !std::isfinite(cap)) return false;
  bool heavy = false;
  for (IWORD i = 1; i <= e.ndat && !heavy; ++i)
    heavy = e.NCONS(i) > 0 && point_weight(e, i, vexact) > cap;
  bool blind = false;
  if (!heavy || !capped_normal(e, whitened, blind)) return false;
  const Mat1<const double> HC{e.fpw, e.npar};
  for (IWORD k = 1; k <= e.npar; ++k) d[k - 1] = HC(k, k);
  return true;
}

bool capped_promise(const EngineArgs& e, bool whitened, const double* p0, double level,
                    double* c, double* x, double* u, double& promise) {
  IWORD n = 0;
  if (!heavy_factor(e, whitened, p0, level, c, u, x, n)) return false;
  // U holds the scales; V~'y = the scaled gradient; the promise is y'y.
  const Vec1<const double> GRAD{e.grad}, K{e.fpw + e.npar * e.npar};
  const Vec1<double> X{x}, S{u};
  for (IWORD r = 1; r <= n; ++r) X(r) = GRAD(static_cast<IWORD>(K(r))) / S(r);
  forward(c, n, x);
  promise = 0;
  for (IWORD r = 1; r <= n; ++r) promise += X(r) * X(r);
  return std::isfinite(promise);
}

bool capped_step(const EngineArgs& e, bool whitened, const double* p0, double level,
                 double damp, const double* dscal, double* c, double* s, double* u,
                 const double*& step, double& q, const double* ft, const double* d) {
  const IWORD npar = e.npar;
  // The step goes after the matrix, the candidates and a weight block's
  // factor in FPW.
  const IWORD nw = whitened ? 0 : e.ncmax * (e.ncmax + 1) / 2;
  if (!room_in_fpw(e, 2 * npar + nw)) return false;
  double* const x = e.fpw + npar * npar + npar + nw;
  step = x;
  IWORD n = 0;
  if (!heavy_factor(e, whitened, p0, level, c, s, u, n, x, ft, d) || n != npar) return false;
  const Vec1<const double> DSC{dscal};
  const Vec1<double> C{c}, S{s}, U{u}, X{x};
  // The damping's rows, sqrt(DAMP DSCAL(k)) on the diagonal (scaled) with
  // a nil right-hand side, rotated in one at a time: the diagonal grows by
  // DAMP DSCAL / S^2.  The candidates are all parameters, in order.
  if (damp > 0) {
    for (IWORD r = 1; r <= n; ++r) {
      const double v = std::sqrt(damp * DSC(r)) / S(r);
      if (!std::isfinite(v)) return false;
      if (v == 0) continue;
      for (IWORD t = 1; t <= n; ++t) U(t) = t == r ? v : 0.0;
      if (!rotate_in(c, n, u, x, 0.0)) return false;
    }
  }
  // V~ y = Z; the step is y / S, the model's value there -|Z|^2 / 2.
  q = 0;
  for (IWORD r = 1; r <= n; ++r) q -= 0.5 * X(r) * X(r);
  for (IWORD r = n; r >= 1; --r) {
    double v = X(r);
    for (IWORD t = r + 1; t <= n; ++t) v -= C(t * (t - 1) / 2 + r) * X(t);
    X(r) = v / C(r * (r + 1) / 2);
  }
  bool finite = std::isfinite(q);
  for (IWORD r = 1; r <= n; ++r) {
    X(r) /= S(r);
    finite = finite && std::isfinite(X(r));
  }
  return finite;
}

bool capped_covariance(const EngineArgs& e, bool whitened, const double* p0, double level,
                       const IWORD* set, IWORD nset, double* c, double* s, double* u,
                       double* cov) {
  IWORD n = 0;
  if (!heavy_factor(e, whitened, p0, level, c, s, u, n) || n != nset) return false;
  const IWORD npar = e.npar;
  const Vec1<const double> K{e.fpw + npar * npar}, S{s};
  const Vec1<const IWORD> SET{set};
  const Vec1<double> C{c};
  // The candidates must be the caller's set: every member of SET one of K.
  for (IWORD q = 1; q <= nset; ++q) {
    bool found = false;
    for (IWORD r = 1; r <= n && !found; ++r) found = static_cast<IWORD>(K(r)) == SET(q);
    if (!found) return false;
  }
  auto at = [](IWORD r, IWORD t) { return t * (t - 1) / 2 + r; };  // (r, t), r <= t
  // V~^-1 in place, column by column (upper triangular): X V~ = I gives
  // X(r, t) = -sum_{r <= k < t} X(r, k) V~(k, t) / V~(t, t), the columns
  // before T already X, column T still V~ from row R on (rows ascending,
  // the diagonal last).
  for (IWORD t = 1; t <= n; ++t) {
    const double d = C(at(t, t));
    if (!(d > 0) || !std::isfinite(d)) return false;
    for (IWORD r = 1; r < t; ++r) {
      double v = 0;
      for (IWORD k = r; k < t; ++k) v += C(at(r, k)) * C(at(k, t));
      C(at(r, t)) = -v / d;
    }
    C(at(t, t)) = 1 / d;
  }
  // V~^-1 V~^-T, in place column by column (B ascending, A ascending, the
  // diagonal last): entry (A, B) reads row B and column B from B on only.
  for (IWORD b = 1; b <= n; ++b)
    for (IWORD a = 1; a <= b; ++a) {
      double v = 0;
      for (IWORD k = b; k <= n; ++k) v += C(at(a, k)) * C(at(b, k));
      C(at(a, b)) = v;
    }
  // Every entry finite before any is written: COV stays untouched otherwise.
  for (IWORD b = 1; b <= n; ++b)
    for (IWORD a = 1; a <= b; ++a)
      if (!std::isfinite(C(at(a, b)) / (S(a) * S(b)))) return false;
  const Mat1<double> COV{cov, npar};
  for (IWORD b = 1; b <= n; ++b)
    for (IWORD a = 1; a <= b; ++a) {
      const IWORD ka = static_cast<IWORD>(K(a)), kb = static_cast<IWORD>(K(b));
      COV(std::min(ka, kb), std::max(ka, kb)) = C(at(a, b)) / (S(a) * S(b));
    }
  return true;
}

bool flat_dependence(IWORD npar, const double* hmat, IWORD* iperm, IWORD n, double level,
                     const double* p0, const double* start, const double* plow,
                     const double* pupp, double base, double allowance, double descent,
                     double* c, double* y, double* v, double* trial,
                     const Objective& objective, double* determined) {
  const Mat1<const double> H{hmat, npar};
  const Vec1<IWORD> IPERM{iperm};
  const Vec1<const double> P0{p0}, START{start}, PLOW{plow}, PUPP{pupp};
  const Vec1<double> Y{y}, V{v}, T{trial};
  // A candidate without a positive, finite diagonal gives no scaled form.
  for (IWORD q = 1; q <= n; ++q) {
    const double d = H(IPERM(q), IPERM(q));
    if (!(d > 0) || !std::isfinite(d)) return false;
  }
  const Vec1<double> C{c};
  // The objective where the parameter that the combination V moves most
  // (against the larger of its magnitude and its start's) has moved by
  // 1e-2 of that magnitude (SIGN the side), after one Newton correction in
  // the determined columns IPERM(1..K-1) (their scaled block factored in C
  // by dependent_column): the correction follows a valley of minima that
  // bends away from the straight combination, and finds a descent that
  // needs the other parameters to move with it.  The Newton step takes the
  // gradient from central differences (exact on the quadratic model that
  // the normal matrix gives, whose Hessian is twice the matrix) into Y.
  // Not a number where no member has a magnitude.
  auto reach_of = [&]() {
    double reach = 0;
    for (IWORD j = 1; j <= npar; ++j) {
      const double typ = std::max(std::fabs(P0(j)), std::fabs(START(j)));
      if (V(j) != 0 && typ > 0) reach = std::max(reach, std::fabs(V(j)) / typ);
    }
    return reach;
  };
  auto probe = [&](double sign, IWORD k) {
    const double reach = reach_of();
    if (!(reach > 0) || !std::isfinite(reach)) return std::nan("");
    const double h = sign * kFlatProbe / reach;
    for (IWORD j = 1; j <= npar; ++j) T(j) = std::min(std::max(PLOW(j), P0(j) + h * V(j)), PUPP(j));
    const double at = objective(trial);
    if (k <= 1 || !std::isfinite(at)) return at;
    // One step, where the point has left the matrix's point, leaves the
    // part of the miss that the change of curvature there makes: repeated
    // from the last while it lowers the objective.
    double best = at;
    for (int pass = 0; pass < kFlatCorrections; ++pass) {
      for (IWORD i = 1; i < k; ++i) {
        const IWORD j = IPERM(i);
        const double t0 = T(j), s = std::sqrt(H(j, j));
        // A step of kFlatDiff of the parameter's magnitude, or of its scaled
        // unit where it has none.
        const double typ = std::max(std::fabs(t0), std::fabs(START(j)));
        const double d = typ > 0 ? kFlatDiff * typ : kFlatDiff / s;
        T(j) = t0 + d;
        const double fp = objective(trial);
        T(j) = t0 - d;
        const double fm = objective(trial);
        T(j) = t0;
        // The scaled gradient component.
        Y(i) = (fp - fm) / (2 * d) / s;
      }
      // (U'U) z = -Y/2 in the scaled columns, U the factor's leading rows.
      for (IWORD i = 1; i < k; ++i) {
        double v = -0.5 * Y(i);
        for (IWORD t = 1; t < i; ++t) v -= C(i * (i - 1) / 2 + t) * Y(t);
        Y(i) = v / C(i * (i + 1) / 2);
      }
      for (IWORD i = k - 1; i >= 1; --i) {
        double v = Y(i);
        for (IWORD t = i + 1; t < k; ++t) v -= C(t * (t - 1) / 2 + i) * Y(t);
        Y(i) = v / C(i * (i + 1) / 2);
      }
      // Y takes the change made, to be undone where it does not pay.
      for (IWORD i = 1; i < k; ++i) {
        const IWORD j = IPERM(i);
        const double t0 = T(j);
        T(j) = std::min(std::max(PLOW(j), t0 + Y(i) / std::sqrt(H(j, j))), PUPP(j));
        Y(i) = T(j) - t0;
      }
      const double corrected = objective(trial);
      if (!(corrected < best)) {
        for (IWORD i = 1; i < k; ++i) T(IPERM(i)) -= Y(i);
        break;
      }
      best = corrected;
    }
    return best;
  };
  // The rise on both sides of the combination proves a minimum only at a
  // point where the objective is stationary in every other direction as
  // well; the engines' first-order test, whose promise is that of a
  // singular matrix here, cannot show it.  A stationary point of a smaller
  // model that is no minimum (a term grown so steep that it fits one
  // point alone, with the others' fall along a valley that the normal
  // matrix does not see) must fail: the objective may fall from P0, along
  // no candidate's own axis (both signs, relative steps kStationSteps of
  // its magnitude, or of its scaled unit where it has none), by more than
  // DESCENT (what a fit converged to its tolerance may still gain) or the
  // ALLOWANCE.  The smallest step sees the slope before the curvature of a
  // steep term hides it.
  auto minimum_by_coordinates = [&]() {
    const double floor = base - std::max(descent, allowance);
    for (IWORD j = 1; j <= npar; ++j) T(j) = P0(j);
    for (IWORD q = 1; q <= n; ++q) {
      const IWORD j = IPERM(q);
      const double t0 = P0(j);
      for (double rel : kStationSteps)
        for (double sign : {1.0, -1.0}) {
          const double d = t0 != 0 ? rel * std::fabs(t0) : rel / std::sqrt(H(j, j));
          T(j) = std::min(std::max(PLOW(j), t0 + sign * d), PUPP(j));
          const double at = objective(trial);
          T(j) = t0;
          if (at < floor) return false;
        }
    }
    return true;
  };
  // Every dependent set, one column of it leaving the block after its
  // probe: flat where the objective does not change along the combination
  // (two terms of one rate leave their amplitudes' split flat).  Where the
  // normal matrix has a single such combination, the point passes too
  // where the objective rises on both sides of it, measured after the
  // correction, against the base corrected alike (the point is a minimum
  // only to the tolerance of the fit): a minimum along the combination that
  // the data determine to no first order, as on a valley of minima along a
  // curve (a product of two parameters, a rate seen at one abscissa),
  // whose straight tangent leaves the valley on both sides.  Where there
  // are several, a descent may need them together (the split of two equal
  // rates where distinct ones fit better, with their amplitudes' split):
  // only flat ones pass.
  // A pivot this small may yet be the data's: where one point weighs
  // far above the others, its row fills the normal matrix, and a
  // combination that it does not see (the parameters moving along the
  // constraint that it sets) keeps only the others' part, a tiny share of
  // the diagonal that those points nevertheless determine well.  The
  // matrix then predicts the rise along the combination from the valley
  // of the corrected probe: the quadratic form of V, SCHUR in the scaled
  // columns (the pivot of the combination), times the squared probe step.
  // Where the rises on both sides (RISE_UP, RISE_DOWN) are that prediction,
  // well above the rounding, the combination has its first-order effect
  // and the data determine it: the pivot is no dependence.  A genuine one
  // has a pivot of rounding, whose prediction no objective follows; a pivot
  // itself within a few rounding levels of the unit diagonal predicts
  // nothing, and is not taken.
  double schur = 0;
  *determined = 0;
  auto first_order = [&](double rise_up, double rise_down) {
    double form = 0;
    for (IWORD a = 1; a <= npar; ++a) {
      if (V(a) == 0) continue;
      for (IWORD m = 1; m <= npar; ++m)
        if (V(m) != 0) form += V(a) * H(std::min(a, m), std::max(a, m)) * V(m);
    }
    const double reach = reach_of();
    if (!(form > 0) || !(reach > 0) || !std::isfinite(reach)) return false;
    const double h = kFlatProbe / reach, pred = h * h * form;
    schur = form;
    auto matches = [&](double rise) {
      return rise >= pred / kFirstOrderSpan && rise <= pred * kFirstOrderSpan;
    };
    return form > kFirstOrderRounding && pred > allowance && matches(rise_up) && matches(rise_down);
  };
  bool flat = false;
  IWORD sets = 0;
  while (n > 0) {
    const IWORD k = dependent_column(npar, hmat, iperm, n, level, c, y);
    if (k == 0) break;
    ++sets;
    // The combination (-y, 1) of the scaled columns, in the parameters'
    // units.
    for (IWORD j = 1; j <= npar; ++j) V(j) = 0;
    for (IWORD i = 1; i < k; ++i) V(IPERM(i)) = -Y(i) / std::sqrt(H(IPERM(i), IPERM(i)));
    V(IPERM(k)) = 1 / std::sqrt(H(IPERM(k), IPERM(k)));
    flat = std::fabs(probe(1.0, 0) - base) <= allowance;
    if (sets == 1 && !flat) {
      // The only combination if no other set follows: probed on both sides
      // with the correction (the factor in C, the vector in V, still hold).
      IWORD m = n;
      std::swap(IPERM(k), IPERM(m));
      --m;
      const bool single = m == 0 || dependent_column(npar, hmat, iperm, m, level, c, y) == 0;
      std::swap(IPERM(k), IPERM(m + 1));
      if (!single) break;
      dependent_column(npar, hmat, iperm, n, level, c, y);
      const double at0 = probe(0.0, k);
      const double b = std::isfinite(at0) ? std::min(base, at0) : base;
      const double up = probe(1.0, k), down = probe(-1.0, k);
      flat = up >= b - allowance && down >= b - allowance;
      if (!flat) break;
      const bool minimum = minimum_by_coordinates();
      if (minimum && first_order(up - b, down - b)) *determined = schur;
      return minimum;
    }
    if (!flat) break;
    std::swap(IPERM(k), IPERM(n));
    --n;
  }
  return flat;
}

double undetermined_marker() { return host::rmisval(); }

}  // namespace orvika
