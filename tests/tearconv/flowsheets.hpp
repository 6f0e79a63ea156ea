// Two small sequential-modular flowsheets with a recycle, as fixed-point
// maps of their recycle (tear) component flows: DX := G(R) - R.
//
// Both are homogeneous of degree one in the flows: every unit works on
// mole fractions and returns flows as the inlet total times a fraction, so
// the feed and the recycle times a power of two give DX times that power,
// bit for bit.  Each has a trace component (a small feed) and a component
// absent from the feed, whose recycle flow is 0 at the fixed point.
#pragma once

#include <cmath>
#include <vector>

namespace flowsheet {

using Vec = std::vector<double>;

constexpr int kComponents = 5;

// Vapour fraction of an isothermal flash of composition Z with K-values K,
// the root of the Rachford-Rice function by bisection (0 or 1 outside the
// two-phase region).  Works on fractions only.
inline double vapour_fraction(const Vec& z, const Vec& k) {
  auto rr = [&](double b) {
    double s = 0.0;
    for (size_t i = 0; i < z.size(); ++i) s += z[i] * (k[i] - 1.0) / (1.0 + b * (k[i] - 1.0));
    return s;
  };
  if (rr(0.0) <= 0.0) return 0.0;
  if (rr(1.0) >= 0.0) return 1.0;
  double lo = 0.0, hi = 1.0;
  for (int it = 0; it < 200; ++it) {
    const double m = 0.5 * (lo + hi);
    if (m <= lo || m >= hi) break;
    (rr(m) > 0.0 ? lo : hi) = m;
  }
  return 0.5 * (lo + hi);
}

// Isothermal flash drum: the K-value of component i is K0(i) times a
// Margules-like activity factor exp(A(i) (1 - z(i))^2) of the drum's feed
// composition z.  Splits the flows IN into vapour V and liquid L.
inline void flash_drum(const Vec& in, const double* k0, const double* a, Vec& v, Vec& l) {
  const size_t n = in.size();
  double tot = 0.0;
  for (double f : in) tot += f;
  v.assign(n, 0.0);
  l.assign(n, 0.0);
  if (tot == 0.0) return;
  Vec z(n), k(n);
  for (size_t i = 0; i < n; ++i) z[i] = in[i] / tot;
  for (size_t i = 0; i < n; ++i) k[i] = k0[i] * std::exp(a[i] * (1.0 - z[i]) * (1.0 - z[i]));
  const double b = vapour_fraction(z, k);
  for (size_t i = 0; i < n; ++i) {
    l[i] = tot * (1.0 - b) * (z[i] / (1.0 + b * (k[i] - 1.0)));
    v[i] = in[i] - l[i];
  }
}

// Two flash drums: fresh feed and recycle enter drum 1, whose vapour is
// partly condensed in drum 2; 90 % of drum 2's liquid is recycled.  Feed
// (40, 35, 25, 0.01, 0) times 2^K: three main components, a trace and an
// absent one.  From an empty recycle substitution converges to about
// (8.913, 11.116, 6.018, 0.00347, 0).
inline void flash_loop(int k, const Vec& r, Vec& dx) {
  static constexpr double kFeed[kComponents] = {40.0, 35.0, 25.0, 0.01, 0.0};
  static constexpr double kK1[kComponents] = {2.0, 0.9, 0.2, 0.6, 0.4};
  static constexpr double kA1[kComponents] = {0.4, 0.2, 0.6, 0.3, 0.1};
  static constexpr double kK2[kComponents] = {1.8, 0.6, 0.1, 0.35, 0.2};
  static constexpr double kA2[kComponents] = {0.3, 0.5, 0.2, 0.4, 0.2};
  Vec in(kComponents), v1, l1, v2, l2;
  for (int i = 0; i < kComponents; ++i) in[i] = std::ldexp(kFeed[i], k) + r[i];
  flash_drum(in, kK1, kA1, v1, l1);
  flash_drum(v1, kK2, kA2, v2, l2);
  for (int i = 0; i < kComponents; ++i) dx[i] = 0.9 * l2[i] - r[i];
}

// Reactor-separator loop with a purge: A -> B at a conversion that falls
// with the fractions of the inert I and of B, B -> C as a side reaction;
// the separator returns composition-dependent fractions of its inlet and
// 4 % of the return is purged.  Components (A, B, C, I, D); feed
// (100, 0, 0, 2, 0) times 2^K: B and C come only from the reactor, D is
// absent.  Fixed point about (7.430, 3.143, 4.877, 15.123, 0).
inline void reactor_loop(int k, const Vec& r, Vec& dx) {
  const double ma = std::ldexp(100.0, k) + r[0], mb = r[1], mc = r[2];
  const double mi = std::ldexp(2.0, k) + r[3], md = r[4];
  const double tot = ma + mb + mc + mi + md;
  const double zi = mi / tot, zb = mb / tot;
  const double conv = 0.91 * (1.0 - 0.6 * zi) / (1.0 + 0.3 * zb);
  const double side = 0.05 + 0.1 * zb;
  const double made_b = mb + ma * conv;
  const double oa = ma * (1.0 - conv), ob = made_b - made_b * side, oc = mc + made_b * side;
  const double oi = mi, od = md;
  const double out = oa + ob + oc + oi + od;
  const double za = oa / out, zc = oc / out;
  const double keep = 0.96;  // 4 % purge
  dx[0] = keep * (0.9 * (0.4 + 0.6 * za)) * oa - r[0];
  dx[1] = keep * (0.03 + 0.4 * za * za) * ob - r[1];
  dx[2] = keep * (0.5 + 0.3 * zc) * oc - r[2];
  dx[3] = keep * 0.92 * oi - r[3];
  dx[4] = keep * 0.7 * od - r[4];
}

}  // namespace flowsheet
