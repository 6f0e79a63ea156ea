// Box-constrained quadratic program: one active-set algorithm on the real
// type R, instantiated for double (ORVK_QUADPR) and binary128 (QUADPR16).
//
//   minimise q(x) = 1/2 x'Hx - G'x  subject to  XLO <= x <= XUP.
//
// Starting from the point of the box nearest the origin, each pass lets the
// non-free variable with the largest predicted decrease of q move, keeping
// the free variables at the minimum of q over their subspace.  The free block
// of H is kept as L*D*L' (L in the strict lower triangle of H, D in
// W(2N+1..2N+m), both by position IPERM(1..m)), extended by one column when a
// variable joins and updated by a rank-one modification when a free variable
// reaches a bound and leaves (Gill, Golub, Murray and Saunders, "Methods for
// modifying matrix factorizations", Math. Comp. 28 (1974)).
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

#include "frame/views.hpp"
#include "orvika/orvika_types.h"
#include "tearconv/constants.hpp"

#ifdef ORVK_HAVE_QREAL
#include <quadmath.h>
#endif

namespace orvika {

// Arithmetic that differs between the real types.
template <class R>
struct QpArith;

template <>
struct QpArith<double> {
  static double abs(double x) { return std::fabs(x); }
  static bool isnan(double x) { return std::isnan(x); }
  static bool isfinite(double x) { return std::isfinite(x); }
  static double nan() { return std::numeric_limits<double>::quiet_NaN(); }
  static double half_max() { return 0.5 * std::numeric_limits<double>::max(); }
  using Wide = long double;  // a wider exponent range for the objective
};

#ifdef ORVK_HAVE_QREAL
template <>
struct QpArith<QREAL> {
  static QREAL abs(QREAL x) { return fabsq(x); }
  static bool isnan(QREAL x) { return isnanq(x) != 0; }
  static bool isfinite(QREAL x) { return finiteq(x) != 0; }
  static QREAL nan() { return nanq(""); }
  static QREAL half_max() { return 0.5Q * FLT128_MAX; }
  using Wide = QREAL;
};
#endif

// Magnitude below which a free direction entry never blocks.  For binary128
// it is the double 1e-20 widened exactly, so both types break ties alike.
template <class R>
inline R quadpr_tiny() { return static_cast<R>(newton_k::kQpTiny); }

namespace quadpr_detail {

// Dot product of two contiguous vectors; four partial sums.
template <class R>
inline R dot(const R* a, const R* b, IWORD len) {
  R s0(0), s1(0), s2(0), s3(0);
  IWORD k = 0;
  for (; k + 4 <= len; k += 4) {
    s0 += a[k] * b[k];
    s1 += a[k + 1] * b[k + 1];
    s2 += a[k + 2] * b[k + 2];
    s3 += a[k + 3] * b[k + 3];
  }
  for (; k < len; ++k) s0 += a[k] * b[k];
  return (s0 + s1) + (s2 + s3);
}

}  // namespace quadpr_detail

namespace quadpr_detail {

// A 1-based view of a caller's vector read through a scale factor: 1, or
// 1/2 when the solver works in halved variables (see quadpr_solve).
template <class R>
struct ScaledVec1 {
  Vec1<const R> v;
  R scale;
  R operator()(IWORD i) const { return v(i) * scale; }
};

// One solve: the caller's arrays seen 1-based, the size M of the free set
// and the move of the current pass, with one member function per step.
// H(i,j) is the caller's matrix; L(i,j) = H(i,j) for i > j.
template <class R>
class Solver {
 public:
  // SCALE multiplies G, XLO and XUP wherever they are read.
  Solver(IWORD n, R* hp, IWORD ldh, const R* g, const R* xlo, const R* xup, R* x, IWORD* iperm,
         R* w, R scale)
      : n_(n),
        H(hp, ldh),
        G{Vec1<const R>(g, n), scale},
        XLO{Vec1<const R>(xlo, n), scale},
        XUP{Vec1<const R>(xup, n), scale},
        X(x, n),
        IPERM(iperm, n),
        wc(w + n),
        WG(w, n),
        WC(w + n, n),
        WD(w + 2 * n, n) {}

  bool start();
  void run();
  R objective() const;

  IWORD m = 0;      // free variables, positions 1..m
  IWORD npass = 0;  // pricing passes made

 private:
  using A = QpArith<R>;
  enum Side { kLower = 1, kUpper = 2 };

  R hbar(IWORD u, IWORD v) const { return u <= v ? H(u, v) : H(v, u); }
  Vec1<R> Lcol(IWORD j) const { return Vec1<R>(H.col(j), n_); }  // Lcol(j)(i) = L(i,j)

  void price();
  bool move();
  void reduced_column();
  void free_direction();
  void ratio_test();
  void step();
  void leave(IWORD p0);
  void resume();
  bool join();

  const IWORD n_;
  const Mat1<R> H;
  const ScaledVec1<R> G, XLO, XUP;
  const Vec1<R> X;
  const Vec1<IWORD> IPERM;
  R* wc;         // work column
  Vec1<R> WG;    // gradient by position
  Vec1<R> WC;    // work column, 1-based
  Vec1<R> WD;    // pivots / reduced curvatures
  const R zero{0}, half{0.5}, one{1}, four{4};
  const R tiny = quadpr_tiny<R>();

  // The move of the current pass: variable V at position E goes down
  // (sigma = -1) or up by S; IB is the position that blocks it (0: none)
  // at its bound IBSIDE.
  IWORD e = 0, ib = 0, v = 0;
  int ibside = 0;
  R s{0};
  bool down = false;
};

// Gradient -G at the origin, then the start at the projection of the
// origin onto the box.  False at the first entry of G that is NaN or
// infinite, or when the triangle of H that is read (diagonal and above)
// holds one: the arithmetic would carry it into X, even into a variable
// that its bounds hold in place.
template <class R>
bool Solver<R>::start() {
  for (IWORD i = 1; i <= n_; ++i) {
    if (!A::isfinite(G(i))) return false;
    WG(i) = -G(i);
  }
  for (IWORD j = 1; j <= n_; ++j)
    for (IWORD i = 1; i <= j; ++i)
      if (!A::isfinite(H(i, j))) return false;
  for (IWORD i = 1; i <= n_; ++i) {
    IPERM(i) = i;
    WD(i) = H(i, i);
    if (XLO(i) <= zero && zero <= XUP(i)) {
      X(i) = zero;
      continue;
    }
    X(i) = XUP(i) < zero ? XUP(i) : std::max(XLO(i), zero);
    const R xi = X(i);
    for (IWORD j = 1; j <= i; ++j) WG(j) += xi * H(j, i);
    for (IWORD j = i + 1; j <= n_; ++j) WG(j) += xi * H(i, j);
  }
  return true;
}

// Passes until no non-free variable can lower q, all are free, or the pass
// limit max(1000, 3N) is reached.
template <class R>
void Solver<R>::run() {
  const IWORD maxpass = std::max<IWORD>(1000, n_ > std::numeric_limits<IWORD>::max() / 3
                                                  ? std::numeric_limits<IWORD>::max()
                                                  : 3 * n_);
  for (;;) {
    ++npass;
    price();
    if (npass >= maxpass || e == 0) break;
    v = IPERM(e);
    down = WG(e) >= zero;
    if (move() && join()) break;
  }
}

// Pricing: the non-free variable whose move promises the largest decrease
// goes to E, with its step S and, when its own bound stops it, IB = E.
template <class R>
void Solver<R>::price() {
  e = 0;
  ib = 0;
  ibside = 0;
  s = zero;
  R best = zero;
  for (IWORD k = m + 1; k <= n_; ++k) {
    const IWORD vk = IPERM(k);
    const R gk = WG(k), xv = X(vk), d = WD(k);
    // Crossed bounds (or a NaN bound) leave no interval to move in: the
    // variable stays where the start put it.  A move would run the wrong
    // way and carry the free variables past their bounds.
    if (!(XLO(vk) <= XUP(vk))) continue;
    // Equal bounds hold the variable where the start put it, whatever its
    // gradient: one that overflowed to NaN would otherwise pass the tests
    // below and move it by 0 along a direction that may not be finite.
    if (XLO(vk) == XUP(vk)) continue;
    if ((xv == XLO(vk) && gk >= zero) || (xv == XUP(vk) && gk <= zero)) continue;
    // No gradient and no curvature: no move of the variable changes q,
    // and a move to a far bound would only carry the free variables
    // along by as much, losing their digits (or making them infinite).
    if (gk == zero && d == zero) continue;
    const int side = gk < zero ? kUpper : kLower;
    const R t = side == kUpper ? XUP(vk) - xv : xv - XLO(vk);
    const R ag = A::abs(gk);
    R p, stepk;
    bool blocks;
    if (d <= zero || ag / d >= t) {
      p = (ag - half * d * t) * t;
      stepk = t;
      blocks = true;
    } else {
      p = half * ag * (ag / d);
      stepk = ag / d;
      blocks = false;
    }
    if (!(best > p)) {
      best = p;
      e = k;
      s = stepk;
      ib = blocks ? k : 0;
      ibside = side;
    }
  }
}

// Move of V, in legs separated by removals from the free set.  True when V
// joins the free set, false when it reaches its bound.
template <class R>
bool Solver<R>::move() {
  for (;;) {
    reduced_column();
    free_direction();
    ratio_test();
    step();
    if (ib == 0) {
      if (down)
        for (IWORD k = m + 1; k <= n_; ++k) WC(k) = -WC(k);
      return true;
    }
    const IWORD vb = IPERM(ib);
    X(vb) = ibside == kLower ? XLO(vb) : XUP(vb);
    if (ib == e) return false;  // v reached its bound: next pricing pass
    leave(ib);
    resume();
  }
}

// Reduced column of V: D(j)*L(e,j) for the free positions, then the
// Schur-complement column for the non-free ones.
template <class R>
void Solver<R>::reduced_column() {
  for (IWORD j = 1; j <= m; ++j) WC(j) = WD(j) * H(e, j);
  for (IWORD k = m + 1; k <= n_; ++k) WC(k) = hbar(IPERM(k), v);
  for (IWORD j = 1; j <= m; ++j) {
    const R c = WC(j);
    const Vec1<R> lj = Lcol(j);
    for (IWORD k = m + 1; k <= n_; ++k) WC(k) -= lj(k) * c;
  }
  WC(e) = WD(e);
}

// Direction of the free variables, L' y = -L(e, 1..m), signed with the
// move of V.
template <class R>
void Solver<R>::free_direction() {
  if (m > 0) {
    WC(m) = -H(e, m);
    for (IWORD i = m - 1; i >= 1; --i) WC(i) = -H(e, i) - dot(H.col(i) + i, wc + i, m - i);
  }
  if (down)
    for (IWORD k = 1; k <= n_; ++k) WC(k) = -WC(k);
}

// Ratio test over the free variables: the first to reach a bound shortens
// S and becomes the blocking position IB.  A direction entry below the
// threshold is rounding noise and takes part only where the whole step
// would carry its variable more than tiny*(1 + |bound|) past the bound
// (a step longer than 1 + |bound|): skipping it there would leave the
// variable far outside its box.
template <class R>
void Solver<R>::ratio_test() {
  for (IWORD j = 1; j <= m; ++j) {
    const R c = WC(j);
    const IWORD u = IPERM(j);
    if (A::abs(c) < tiny) {
      const R room = c < zero ? X(u) - XLO(u) : XUP(u) - X(u);
      const R bound = c < zero ? XLO(u) : XUP(u);
      if (!(A::abs(c) * s - room > tiny * (one + A::abs(bound)))) continue;
    }
    R r;
    int side;
    if (c < zero) {
      r = (XLO(u) - X(u)) / c;
      side = kLower;
    } else {
      r = (XUP(u) - X(u)) / c;
      side = kUpper;
    }
    if (r < s) {
      s = r;
      ib = j;
      ibside = side;
    }
  }
}

// V, the free variables and the gradient of the non-free ones move by S.
template <class R>
void Solver<R>::step() {
  X(v) = down ? X(v) - s : X(v) + s;
  for (IWORD j = 1; j <= m; ++j) X(IPERM(j)) += WC(j) * s;
  for (IWORD k = m + 1; k <= n_; ++k) WG(k) += s * WC(k);
}

// The free variable at position P0 leaves: it is deleted from the factor by
// a rank-one update of the trailing block and moved to position M.
template <class R>
void Solver<R>::leave(IWORD p0) {
  const IWORD u = IPERM(p0);
  {
    const Vec1<R> lp0 = Lcol(p0);
    for (IWORD i = p0 + 1; i <= n_; ++i) WC(i) = lp0(i);
  }
  R kappa;
  if (p0 < m) {
    R t = one / WD(p0);
    // The update sweep stays whole for speed: it touches every column once.
    for (IWORD p = p0 + 1; p <= m; ++p) {
      const R wv = WC(p), dp = WD(p);
      const R tn = t + wv * (wv / dp);
      const R r = tn / t;
      WD(p - 1) = dp * r;
      const R beta = (wv / dp) / tn;
      const Vec1<R> lp = Lcol(p);
      const Vec1<R> lq = Lcol(p - 1);
      if (r > four) {
        for (IWORD i = p + 1; i <= m; ++i) lq(i - 1) = WC(i) * beta + lp(i) / r;
        lq(m) = beta;
        for (IWORD i = m + 1; i <= n_; ++i) lq(i) = WC(i) * beta + lp(i) / r;
        for (IWORD i = p + 1; i <= n_; ++i) WC(i) -= wv * lp(i);
      } else {
        for (IWORD i = p + 1; i <= n_; ++i) WC(i) -= wv * lp(i);
        for (IWORD i = p + 1; i <= m; ++i) lq(i - 1) = lp(i) + beta * WC(i);
        lq(m) = beta;
        for (IWORD i = m + 1; i <= n_; ++i) lq(i) = lp(i) + beta * WC(i);
      }
      IPERM(p - 1) = IPERM(p);
      t = tn;
    }
    IPERM(m) = u;
    WD(m) = one / t;
    for (IWORD j = 1; j <= p0 - 1; ++j) {
      const Vec1<R> lj = Lcol(j);
      const R old = lj(p0);
      for (IWORD i = p0 + 1; i <= m; ++i) lj(i - 1) = lj(i);
      lj(m) = old;
    }
    kappa = one / t;
  } else {
    kappa = WD(m);
  }
  for (IWORD k = m + 1; k <= n_; ++k) WD(k) += kappa * (WC(k) * WC(k));
  --m;
}

// Resume the move of V from where it stands.  A non-positive reduced
// curvature never becomes a pivot: V then goes to its bound.
template <class R>
void Solver<R>::resume() {
  const R gk = WG(e), d = WD(e), xv = X(v);
  if (d <= zero) {
    s = down ? xv - XLO(v) : XUP(v) - xv;
    ib = e;
    ibside = down ? kLower : kUpper;
    return;
  }
  s = A::abs(gk) / d;
  const int side = gk < zero ? kUpper : kLower;
  const R dist = side == kUpper ? XUP(v) - xv : xv - XLO(v);
  if (dist >= s) {
    ib = 0;
  } else {
    s = dist;
    ib = e;
    ibside = side;
  }
}

// V joins the free set at position M+1 and the factor gains its column.
// True when every variable is free.
template <class R>
bool Solver<R>::join() {
  const IWORD q = m + 1;
  if (e != q) {
    const R dv = WD(e);
    IPERM(e) = IPERM(q);
    IPERM(q) = v;
    WC(e) = WC(q);
    WD(e) = WD(q);
    WD(q) = dv;
    WG(e) = WG(q);
    for (IWORD j = 1; j <= m; ++j) std::swap(H(q, j), H(e, j));
  }
  WG(q) = zero;
  m = q;
  if (m == n_) return true;
  const R d = WD(q);
  const Vec1<R> lq = Lcol(q);
  for (IWORD k = q + 1; k <= n_; ++k) {
    const R lk = WC(k) / d;
    lq(k) = lk;
    WD(k) -= lk * WC(k);
  }
  return false;
}

// q(X) = 1/2 sum (WG - G) X over the positions.  When that overflows or
// gives inf - inf, the sum is formed again in a type of wider range and
// rounded once: a value beyond the range of R then comes out infinite.
template <class R>
R Solver<R>::objective() const {
  R f = zero;
  for (IWORD k = 1; k <= n_; ++k) f += (WG(k) - G(IPERM(k))) * X(IPERM(k));
  if (A::isfinite(f)) return half * f;
  using Wide = typename A::Wide;
  Wide fw = 0;
  for (IWORD k = 1; k <= n_; ++k)
    fw += (static_cast<Wide>(WG(k)) - static_cast<Wide>(G(IPERM(k)))) *
          static_cast<Wide>(X(IPERM(k)));
  return static_cast<R>(fw / 2);
}

}  // namespace quadpr_detail

// The algorithm.  Arguments as ORVK_QUADPR, scalars by value or reference;
// PASSES, when given, receives the number of pricing passes made.
// Returns with NFREE = 0 and FOBJ = NaN, writing nothing else, when
// LDH < N; with FOBJ = NaN after a non-finite entry of G or of the read
// triangle of H (X, IPERM, NFREE untouched); with FOBJ = NaN when the
// solution found is not finite (no minimiser on an unbounded box).
//
// A finite bound beyond half the largest number of R would let the
// distance across the box (XUP - XLO, and a move that long) overflow
// although every point of the box is finite.  The solver then works in
// halved variables y = x/2, minimising 1/2 y'Hy - (G/2)'y = q(2y)/4 over
// XLO/2 <= y <= XUP/2, and the results are scaled back: X = 2y (held in
// its box, where halving a subnormal bound lost a bit), W(1..N) = 2 times
// the gradient (H*y - G/2), FOBJ = 4 times the objective; the factor and
// the curvatures W(2N+1..3N) belong to H and need no change.
template <class R>
void quadpr_solve(IWORD n, R* hp, IWORD ldh, const R* g, const R* xlo, const R* xup, R* x,
                  R& fobj, IWORD* iperm, IWORD& nfree, R* w, IWORD* passes = nullptr) {
  using A = QpArith<R>;
  if (n < 1) {
    nfree = 0;
    fobj = R(0);
    return;
  }
  if (ldh < n) {
    nfree = 0;
    fobj = A::nan();
    return;
  }
  bool halve = false;
  for (IWORD i = 0; i < n && !halve; ++i) {
    for (R b : {xlo[i], xup[i]})
      if (A::isfinite(b) && A::abs(b) > A::half_max()) halve = true;
  }
  const R scale = halve ? R(0.5) : R(1);
  quadpr_detail::Solver<R> solver(n, hp, ldh, g, xlo, xup, x, iperm, w, scale);
  if (!solver.start()) {
    if (halve)  // W(k) = -G(k) up to the first entry that is not finite
      for (IWORD i = 0; i < n && A::isfinite(g[i]); ++i) w[i] = -g[i];
    fobj = A::nan();
    return;
  }
  solver.run();
  nfree = solver.m;
  if (passes) *passes = solver.npass;
  fobj = solver.objective();
  if (halve) {
    fobj *= R(4);
    for (IWORD i = 0; i < n; ++i) {
      R xi = R(2) * x[i];
      if (xlo[i] <= xup[i]) xi = std::min(std::max(xi, xlo[i]), xup[i]);
      x[i] = xi;
      w[i] *= R(2);
    }
  }
  bool finite = !A::isnan(fobj);
  for (IWORD i = 0; i < n && finite; ++i) finite = A::isfinite(x[i]);
  if (!finite) fobj = A::nan();
}

#ifdef ORVK_HAVE_QREAL
// Binary128 twin of ORVK_QUADPR (same arguments, every real a QREAL).
void QUADPR16(IWORD n, QREAL* h, IWORD ldh, const QREAL* g, const QREAL* xlo, const QREAL* xup,
              QREAL* x, QREAL& fobj, IWORD* iperm, IWORD& nfree, QREAL* w);
#endif

}  // namespace orvika
