// The small helpers no other target reaches: the interpolation routines
// ORVK_LAGRA2, ORVK_QDEXTR, ORVK_PC02AD and ORVK_IFACT; the vector kernels
// (ORVK_VRADD, VRCOPY, VRZERO, VRONES, VICOPY, VIZERO, DINNER, AP2NRM,
// NORMSS, WTAVG) and the dense packing ORVK_MIDENT, MPACK, MUNPAK; the
// dumps ORVK_VRDUMP, SRDUMP, VIDUMP, SIDUMP, SIZEPR, the prints ORVK_NAPRNT
// and ORVK_NVPRNT; the smooth functions RTO_CHK_DLOG, RTO_DEXP, RTO_SLN,
// RS_DEXP and their derivative twins; and the units functions (connect a
// sink or a file, disconnect, flush, the stop hook).  Counts, offsets,
// units, modes and values from the input, every array exactly as
// declared (segments: offset + N words), guard words beside the written
// segments.  Text is routed through the library's units to a sink that
// keeps the records of the call.  Promises checked:
//  - LAGRA2 reproduces a parabola at X(I) and touches nothing but Y(I);
//    QDEXTR's parabola passes through its three points and gives their
//    value between the ends; PC02AD's polynomial passes through its points;
//    IFACT is N! modulo 2^64;
//  - the vector kernels write exactly their segments with the documented
//    values; the sums agree with binary128 sums and are finite when the
//    exact sum is in range; the norm is accurate, +inf for an infinite and
//    NaN for a NaN element;
//  - the dumps write the documented number of records, the label as
//    given, fields of the documented widths that read back as the values;
//  - RTO_CHK_DLOG lies in [-46, 46], RTO_DEXP in [e^-46, e^46], RTO_SLN is
//    finite for finite X; each twin gives its plain function's value and,
//    where the function is the identity, exp or ln, the chain-rule
//    derivative; a twin above its limit stops through the hook and writes
//    no derivative;
//  - a sink or file that cannot be connected leaves the unit as it was.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <quadmath.h>
#include <string>
#include <vector>

#include "fuzz_input.hpp"
#include "orvika/host_stub.h"
#include "orvika/kernels_dense.h"
#include "orvika/kernels_vector.h"
#include "orvika/scalar_curves.h"
#include "orvika/tearconv_newton_method.h"
#include "orvika/units.h"

using namespace orvika_fuzz;

namespace {

constexpr double kEps = std::numeric_limits<double>::epsilon();
constexpr double kGuard = -7.25;

[[noreturn]] void wrong(const char* what, double got = 0.0, double bound = 0.0) {
  std::fprintf(stderr, "WRONG: %s (%.17g, %.17g)\n", what, got, bound);
  std::abort();
}

// Records written on the units connected to the sink, and stops.
struct Line {
  int unit;
  std::string text;
};
std::vector<Line> g_lines;
std::size_t g_stops = 0;
void sink(void*, int unit, const char* text, std::size_t len) {
  if (g_lines.size() < 100000) g_lines.push_back({unit, std::string(text, len)});
}
void stop_hook(const char*, std::size_t) { ++g_stops; }

int unit_of(IWORD u) { return static_cast<int>(static_cast<std::uint32_t>(u)); }

IWORD count(Input& in, IWORD lo, IWORD hi) { return in.byte() & 0x80 ? in.word() : in.range(lo, hi); }
double value(Input& in, bool plain) { return plain ? in.plain() : in.real(); }
bool same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// ---- interpolation -----------------------------------------------------

void lagra2(Input& in) {
  const IWORD n = count(in, 0, 9);
  const IWORD i = in.byte() & 1 ? in.range(0, 10) : in.word();
  const std::int64_t ln = declared(n);
  if (ln < 0) return;
  Arr<double> x(ln), y(ln);
  const bool parab = in.byte() & 1;
  const double a = in.plain(), b = in.plain(), c = in.plain();
  double xk = in.plain();
  for (std::int64_t k = 0; k < ln; ++k) {
    const std::uint8_t s = in.byte();
    x[k] = s & 1 ? xk : in.real();
    xk += 0.125 * (1 + (s >> 4));  // distinct, increasing
    y[k] = parab ? (a * x[k] + b) * x[k] + c : value(in, s & 2);
  }
  std::vector<double> y0(y.data(), y.data() + ln);
  IWORD flag = -5;
  ORVK_LAGRA2(&n, &i, x.data(), y.data(), &flag);
  const bool interior = !(i < 2 || i >= n || n == 3);
  if (flag != (interior ? ORVK_LAGRA2_DONE : ORVK_LAGRA2_NOT_INTERIOR)) wrong("ORVK_LAGRA2 IFLAG", double(flag));
  for (std::int64_t k = 0; k < ln; ++k)
    if ((!interior || k != i - 1) && !same(y[k], y0[k])) wrong("ORVK_LAGRA2 wrote beside Y(I)", double(k));
  if (!interior) return;
  // The three neighbours used, 1-based.
  const std::int64_t ka = i == n - 1 ? i - 2 : i - 1, kb = i == n - 1 ? i - 1 : i + 1,
                     kc = i == n - 1 ? i + 1 : i + 2;
  bool ok = parab;
  for (std::int64_t k : {ka, kb, kc, static_cast<std::int64_t>(i)}) ok = ok && std::fabs(x[k - 1]) < 1e3;
  if (ok) {
    const double xi = x[i - 1];
    const long double e = (static_cast<long double>(a) * xi + b) * xi + c;
    // Each Lagrange term is at most |y| times a ratio of the spacings; the
    // ordinates themselves are the parabola rounded to doubles.
    long double mag = 0.0L;
    for (std::int64_t k : {ka, kb, kc}) {
      const long double t = x[k - 1];
      mag += std::fabs(a * t * t) + std::fabs(b * t) + std::fabs(static_cast<long double>(c));
    }
    long double dmin = 1e300L, span = 0.0L;
    const std::int64_t ks[3] = {ka, kb, kc};
    for (int p = 0; p < 3; ++p)
      for (int q = p + 1; q < 3; ++q) dmin = std::min(dmin, std::fabs(static_cast<long double>(x[ks[p] - 1]) - x[ks[q] - 1]));
    for (std::int64_t k : {ka, kb, kc}) span = std::max(span, std::fabs(static_cast<long double>(xi) - x[k - 1]));
    // The Lagrange terms are of the size of mag span^2 / dmin^2: a node
    // pair so close that they leave the double range is not checked.
    if (!(dmin > 0.0L)) return;
    const long double bound = 64.0L * kEps * mag * (1.0L + span * span / (dmin * dmin)) + 1e-300L;
    if (bound < 1e300L && !(std::fabs(y[i - 1] - e) <= bound))
      wrong("ORVK_LAGRA2 misses the parabola", y[i - 1], double(e));
  }
  // Any ordinates: the Lagrange form of the stored doubles in long double
  // (whose exponent range holds every product of doubles formed), with the
  // sum of the magnitudes of its terms.  Where value and terms are
  // ordinary doubles the result must be finite and within 16 eps of the
  // sum of the terms (plus a subnormal margin).
  const std::int64_t ks[3] = {ka, kb, kc};
  const long double xi = x[i - 1];
  long double ref = 0.0L, terms = 0.0L;
  for (int p = 0; p < 3; ++p) {
    long double l = y0[ks[p] - 1];
    for (int q = 0; q < 3; ++q)
      if (q != p) l *= (xi - x[ks[q] - 1]) / (static_cast<long double>(x[ks[p] - 1]) - x[ks[q] - 1]);
    ref += l;
    terms += std::fabs(l);
  }
  if (!std::isfinite(terms) || terms > 1e300L) return;
  const long double tol = 16.0L * kEps * terms + 1e-320L;
  if (!(std::fabs(y[i - 1] - ref) <= tol)) wrong("ORVK_LAGRA2 off the interpolant", y[i - 1], double(ref));
}

void qdextr(Input& in) {
  const IWORD mode = in.byte() & 1 ? in.range(-3, 3) : in.word();
  double x[3], y[3], coef[5];
  const bool parab = in.byte() & 1;
  const double a = in.plain(), b = in.plain(), c = in.plain();
  const bool ordered = in.byte() & 1;
  for (int k = 0; k < 3; ++k) x[k] = in.byte() & 7 ? in.plain() : in.real();
  if (ordered) {
    std::sort(x, x + 3);
    if (mode <= 0) std::swap(x[0], x[2]);
  }
  for (int k = 0; k < 3; ++k) y[k] = parab ? (a * x[k] + b) * x[k] + c : in.plain();
  for (double& v : coef) v = in.byte() & 1 ? in.plain() : in.real();
  const double xq = in.byte() & 1 ? in.plain() : in.real();
  double c0[5];
  std::memcpy(c0, coef, sizeof coef);
  double yq = 0.0;
  ORVK_QDEXTR(&mode, x, y, coef, &xq, &yq);
  const bool given = mode == 2 || mode == -2;
  if (given) {
    if (std::memcmp(c0, coef, sizeof coef) != 0) wrong("ORVK_QDEXTR wrote COEF with |MODE| = 2");
    return;
  }
  const bool plain = std::fabs(x[0]) <= 16 && std::fabs(x[1]) <= 16 && std::fabs(x[2]) <= 16;
  const bool distinct = x[0] != x[1] && x[1] != x[2] && x[0] != x[2];
  if (!plain || !distinct || !ordered) return;
  // The fitted parabola passes through the three points.
  long double mag = 0.0L;
  for (int k = 0; k < 3; ++k) mag = std::max(mag, std::fabs(static_cast<long double>(y[k])));
  long double dmin = 1e300L;
  for (int p = 0; p < 3; ++p)
    for (int q = p + 1; q < 3; ++q) dmin = std::min(dmin, std::fabs(static_cast<long double>(x[p]) - x[q]));
  // Spacings far below the points' size give a parabola whose
  // coefficients need not be numbers of the double range.
  if (dmin < 1e-3L) return;
  const long double bound = 1e3L * kEps * (mag + 1.0L) * (1.0L + 1024.0L / (dmin * dmin)) + 1e-300L;
  for (int k = 0; k < 3; ++k) {
    const long double p = (static_cast<long double>(coef[0]) * x[k] + coef[1]) * x[k] + coef[2];
    if (!(std::fabs(p - y[k]) <= bound)) wrong("ORVK_QDEXTR parabola misses a point", double(p), y[k]);
  }
  const double lo = std::min(x[0], x[2]), hi = std::max(x[0], x[2]);
  if (std::isfinite(xq) && xq >= lo && xq <= hi) {
    const long double p = (static_cast<long double>(coef[0]) * xq + coef[1]) * xq + coef[2];
    const long double pm = std::fabs(static_cast<long double>(coef[0]) * xq * xq) +
                           std::fabs(static_cast<long double>(coef[1]) * xq) + std::fabs(coef[2]);
    if (!(std::fabs(yq - p) <= 8.0L * kEps * pm + 1e-300L)) wrong("ORVK_QDEXTR value between the ends", yq, double(p));
  }
}

void pc02ad(Input& in) {
  const IWORD n = in.byte() & 0x80 ? in.word() : in.range(-2, 7);
  if (n > 40) return;
  const std::int64_t l1 = n < 0 ? 0 : n + 1, l2 = n < 0 ? 0 : n;
  Arr<double> x(l1), y(l1), cf(l1), w1(l1), w2(l2);
  const bool plain = in.byte() & 3;
  const bool distinct = plain && (in.byte() & 1);
  double xk = in.plain();
  for (std::int64_t k = 0; k < l1; ++k) {
    if (distinct) {
      x[k] = xk;
      xk += 0.125 * (1 + in.range(0, 7));
    } else {
      x[k] = value(in, plain);
    }
    y[k] = value(in, plain);
  }
  ORVK_PC02AD(x.data(), y.data(), cf.data(), w1.data(), w2.data(), &n);
  if (n < 0) return;
  if (plain) {
    for (std::int64_t k = 0; k < l1; ++k)
      if (!std::isfinite(cf[k])) wrong("ORVK_PC02AD coefficient not finite on finite data", double(k));
  }
  if (!distinct || n > 8) return;
  for (std::int64_t j = 0; j < l1; ++j) {
    const long double t = x[j];
    long double p = 0.0L, pw = 1.0L;
    for (std::int64_t k = 0; k < l1; ++k) {
      p += cf[k] * pw;
      pw *= t;
    }
    // Size of the Lagrange sum at t: sum_i |y_i| prod (|t| + |x_k|) / |prod (x_i - x_k)|.
    long double m = 0.0L;
    for (std::int64_t i = 0; i < l1; ++i) {
      long double num = std::fabs(static_cast<long double>(y[i])), den = 1.0L;
      for (std::int64_t k = 0; k < l1; ++k) {
        if (k == i) continue;
        num *= std::fabs(t) + std::fabs(static_cast<long double>(x[k]));
        den *= std::fabs(static_cast<long double>(x[i]) - x[k]);
      }
      m += num / den;
    }
    const long double bound = 64.0L * (n + 1) * (n + 1) * kEps * m + 1e-300L;
    if (!(std::fabs(p - y[j]) <= bound)) wrong("ORVK_PC02AD polynomial misses a point", double(p - y[j]), double(bound));
  }
}

void ifact(Input& in) {
  const IWORD n = in.byte() & 1 ? in.range(-3, 80) : in.word();
  const IWORD r = ORVK_IFACT(&n);
  std::uint64_t f = 1;
  for (IWORD k = 2; k <= std::min<IWORD>(n, 70); ++k) f *= static_cast<std::uint64_t>(k);
  if (n > 70) f = 0;
  if (static_cast<std::uint64_t>(r) != f) wrong("ORVK_IFACT", double(r));
}

// ---- vector kernels ----------------------------------------------------

// A segment X(IOFF+1..IOFF+N) inside an array of IOFF+N words plus a guard
// word on each side that must stay as it was.
struct Seg {
  std::int64_t off = 0, n = 0;
  Arr<double> a{0};
  Seg(std::int64_t off_, std::int64_t n_)
      : off(off_ < 0 ? 0 : off_), n(n_ < 0 ? 0 : n_), a(off + n + 1) {
    for (std::int64_t k = 0; k < a.size(); ++k) a[k] = kGuard;
  }
  double* base() { return a.data(); }  // X(1) at base()[0]
  double& at(std::int64_t i) { return a[off + i]; }  // 0-based element of the segment
  void guards_ok(const char* who) {
    for (std::int64_t k = 0; k < off; ++k)
      if (!same(a[k], kGuard)) wrong(who, double(k));
    if (!same(a[off + n], kGuard)) wrong(who, double(off + n));
  }
};

__float128 wide_dot(const double* x, const double* y, std::int64_t n, __float128& mag) {
  __float128 s = 0;
  mag = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    const __float128 t = static_cast<__float128>(x[i]) * y[i];
    s += t;
    mag += fabsq(t);
  }
  return s;
}

// A sum D of finite terms whose exact value is S and whose magnitudes add
// up to MAG: finite when S is in range, and close to it.
void check_sum(const char* who, double d, __float128 s, __float128 mag, std::int64_t n) {
  const __float128 big = static_cast<__float128>(std::numeric_limits<double>::max());
  if (fabsq(s) < big * 0.999Q && !std::isfinite(d)) wrong(who, d, static_cast<double>(s));
  if (!std::isfinite(d)) return;
  const __float128 bound = 4.0Q * (n + 1) * kEps * mag + 1e-300Q;
  if (!(fabsq(static_cast<__float128>(d) - s) <= bound)) wrong(who, d, static_cast<double>(s));
}

void vectors(Input& in) {
  const int op = in.byte() % 10;
  const IWORD n = count(in, 0, 12);
  const IWORD ix = in.byte() & 0x80 ? in.word() : in.range(0, 4);
  const IWORD iy = in.byte() & 0x80 ? in.word() : in.range(0, 4);
  const std::int64_t ln = n < 0 ? 0 : n;
  if (n > 1000 || ((ix < 0 || iy < 0 || ix > 64 || iy > 64) && n > 0)) return;
  // With no elements the offsets are not used (and may be anything).
  const std::int64_t ox = n > 0 ? ix : 0, oy = n > 0 ? iy : 0;
  const bool plain = in.byte() & 1;
  Seg X(ox, ln), Y(oy, ln);
  for (std::int64_t i = 0; i < ln; ++i) {
    X.at(i) = value(in, plain);
    Y.at(i) = value(in, plain);
  }
  const std::vector<double> x0(X.base() + ox, X.base() + ox + ln), y0(Y.base() + oy, Y.base() + oy + ln);
  switch (op) {
    case 0: {  // VRADD, into a third segment or over X itself
      const double alpha = value(in, plain), beta = value(in, plain);
      const bool over = in.byte() & 1;
      const IWORD iz = over ? ix : in.range(0, 4);
      Seg Z(over ? ox : iz, ln);  // iz is ix when over (any value when N <= 0)
      double* z = over ? X.base() : Z.base();
      ORVK_VRADD(&n, &alpha, &ix, X.base(), &beta, &iy, Y.base(), &iz, z);
      Seg& zs = over ? X : Z;
      zs.guards_ok("ORVK_VRADD wrote beside Z");
      Y.guards_ok("ORVK_VRADD wrote beside Y");
      for (std::int64_t i = 0; i < ln; ++i) {
        const double e = alpha * x0[i] + beta * y0[i];
        const double m = std::fabs(alpha * x0[i]) + std::fabs(beta * y0[i]);
        if (std::isfinite(e) && std::isfinite(m) && !(std::fabs(zs.at(i) - e) <= 2 * kEps * m))
          wrong("ORVK_VRADD value", zs.at(i), e);
      }
      break;
    }
    case 1:
      ORVK_VRCOPY(&n, &ix, X.base(), &iy, Y.base());
      Y.guards_ok("ORVK_VRCOPY wrote beside Y");
      for (std::int64_t i = 0; i < ln; ++i)
        if (!same(Y.at(i), x0[i])) wrong("ORVK_VRCOPY value", double(i));
      break;
    case 2:
    case 3: {
      if (op == 2)
        ORVK_VRZERO(&n, &ix, X.base());
      else
        ORVK_VRONES(&n, &ix, X.base());
      X.guards_ok("ORVK_VRZERO/VRONES wrote beside X");
      for (std::int64_t i = 0; i < ln; ++i)
        if (!same(X.at(i), op == 2 ? 0.0 : 1.0)) wrong("ORVK_VRZERO/VRONES value", double(i));
      break;
    }
    case 4: {
      Arr<IWORD> a(ox + ln + 1), b(oy + ln + 1);
      for (std::int64_t k = 0; k < a.size(); ++k) a[k] = in.word();
      for (std::int64_t k = 0; k < b.size(); ++k) b[k] = -77;
      const bool zero = in.byte() & 1;
      if (zero)
        ORVK_VIZERO(&n, &iy, b.data());
      else
        ORVK_VICOPY(&n, &ix, a.data(), &iy, b.data());
      for (std::int64_t k = 0; k < b.size(); ++k) {
        const bool in_seg = k >= oy && k < oy + ln;
        const IWORD e = !in_seg ? -77 : zero ? 0 : a[ox + (k - oy)];
        if (b[k] != e) wrong("ORVK_VICOPY/VIZERO", double(k));
      }
      break;
    }
    case 5:
    case 6: {
      __float128 mag;
      const __float128 s = wide_dot(x0.data(), y0.data(), ln, mag);
      double d;
      if (op == 5) {
        d = ORVK_DINNER(&n, &ix, X.base(), &iy, Y.base());
      } else {
        // WTAVG has no offsets: the arrays start at the segments.
        ORVK_WTAVG(&n, X.base() + ox, Y.base() + oy, &d);
      }
      if (n <= 0) {
        if (d != 0.0) wrong("ORVK_DINNER/WTAVG N <= 0", d);
        break;
      }
      bool finite = true;
      for (std::int64_t i = 0; i < ln; ++i) finite = finite && std::isfinite(x0[i]) && std::isfinite(y0[i]);
      if (finite) check_sum(op == 5 ? "ORVK_DINNER sum" : "ORVK_WTAVG sum", d, s, mag, ln);
      break;
    }
    case 7: {
      const double r = ORVK_AP2NRM(&n, &ix, X.base());
      if (n < 1) {
        if (r != 0.0) wrong("ORVK_AP2NRM N < 1", r);
        break;
      }
      bool nan = false, inf = false;
      double m = 0.0;
      for (double v : x0) {
        nan = nan || std::isnan(v);
        inf = inf || std::isinf(v);
        if (std::isfinite(v)) m = std::max(m, std::fabs(v));
      }
      if (nan && inf) {
        // both: the header gives no order
      } else if (nan) {
        if (!std::isnan(r)) wrong("ORVK_AP2NRM of a NaN element", r);
      } else if (inf) {
        if (!(r == std::numeric_limits<double>::infinity())) wrong("ORVK_AP2NRM of an infinite element", r);
      } else {
        __float128 s = 0;
        for (double v : x0) {
          const __float128 t = m > 0 ? static_cast<__float128>(v) / m : 0;
          s += t * t;
        }
        const __float128 e = m * sqrtq(s);
        const __float128 tol = 4.0Q * (ln + 2) * kEps * e + 4 * static_cast<__float128>(std::numeric_limits<double>::denorm_min());
        if (e < static_cast<__float128>(std::numeric_limits<double>::max()) && !(fabsq(r - e) <= tol))
          wrong("ORVK_AP2NRM value", r, static_cast<double>(e));
      }
      break;
    }
    default: {
      double sum = -3.0;
      ORVK_NORMSS(&n, &ix, X.base(), &sum);
      X.guards_ok("ORVK_NORMSS wrote beside X");
      if (n < 1) {
        if (sum != 0.0) wrong("ORVK_NORMSS N < 1", sum);
        break;
      }
      bool finite = true;
      __float128 s = 0, mag = 0;
      for (double v : x0) {
        finite = finite && std::isfinite(v);
        s += v;
        mag += fabsq(static_cast<__float128>(v));
      }
      if (!finite) break;
      check_sum("ORVK_NORMSS SUM", sum, s, mag, ln);
      for (std::int64_t i = 0; i < ln; ++i) {
        if (sum == 0.0 || !std::isfinite(sum)) {
          if (sum == 0.0 && !same(X.at(i), x0[i])) wrong("ORVK_NORMSS changed X with a zero SUM", double(i));
          continue;
        }
        const double e = x0[i] / sum;
        if (std::isfinite(e) && std::fabs(e) > 1e-300 && !(std::fabs(X.at(i) - e) <= 4 * kEps * std::fabs(e)))
          wrong("ORVK_NORMSS element", X.at(i), e);
      }
      break;
    }
  }
}

void packing(Input& in) {
  const int op = in.byte() % 3;
  const IWORD n = count(in, 0, 7);
  if (n > 40) return;
  const std::int64_t ln = n < 0 ? 0 : n, nn = ln * ln, np = ln * (ln + 1) / 2;
  const IWORD mode = in.byte() & 1 ? in.range(0, 3) : in.word();
  if (op == 0) {
    const IWORD ioff = in.byte() & 1 ? in.range(0, 5) : in.word();
    if (ioff > 64) return;
    const std::int64_t lo = ioff < 0 ? 0 : ioff;
    Arr<double> a(lo + nn + 1);
    for (std::int64_t k = 0; k < a.size(); ++k) a[k] = kGuard;
    ORVK_MIDENT(&n, &ioff, a.data());
    for (std::int64_t k = 0; k < a.size(); ++k) {
      const std::int64_t p = k - lo;
      const bool written = n >= 1 && ioff >= 0 && p >= 0 && p < nn;
      const double e = !written ? kGuard : (p % (ln + 1) == 0 ? 1.0 : 0.0);
      if (!same(a[k], e)) wrong("ORVK_MIDENT", double(k));
    }
    return;
  }
  Arr<double> a(nn), ap(np);
  for (std::int64_t k = 0; k < nn; ++k) a[k] = in.real();
  for (std::int64_t k = 0; k < np; ++k) ap[k] = in.real();
  if (op == 1) {
    std::vector<double> ap0(ap.data(), ap.data() + np);
    ORVK_MPACK(&n, a.data(), ap.data(), &mode);
    if (n < 1) {
      if (np != 0 || !std::equal(ap0.begin(), ap0.end(), ap.data())) wrong("ORVK_MPACK N < 1");
      return;
    }
    for (std::int64_t j = 1; j <= ln; ++j)
      for (std::int64_t i = 1; i <= ln; ++i) {
        double e;
        std::int64_t pos;
        if (mode == 1 && i <= j) {
          pos = j * (j - 1) / 2 + i;
        } else if (mode == 2 && i >= j) {
          pos = i + (j - 1) * (2 * ln - j) / 2;
        } else {
          continue;
        }
        e = a[(i - 1) + (j - 1) * ln];
        if (!same(ap[pos - 1], e)) wrong("ORVK_MPACK", double(pos));
      }
    if (mode != 1 && mode != 2)
      for (std::int64_t k = 0; k < np; ++k)
        if (!same(ap[k], 0.0)) wrong("ORVK_MPACK other MODE not zeros", double(k));
  } else {
    std::vector<double> a0(a.data(), a.data() + nn);
    ORVK_MUNPAK(&n, ap.data(), a.data(), &mode);
    for (std::int64_t j = 1; j <= ln; ++j)
      for (std::int64_t i = 1; i <= ln; ++i) {
        double e = a0[(i - 1) + (j - 1) * ln];
        const std::int64_t r = std::min(i, j), c = std::max(i, j);  // upper position
        if (mode == 1) e = ap[c * (c - 1) / 2 + r - 1];
        if (mode == 2) e = ap[c + (r - 1) * (2 * ln - r) / 2 - 1];
        if (!same(a[(i - 1) + (j - 1) * ln], e)) wrong("ORVK_MUNPAK", double(i), double(j));
      }
  }
}

// ---- dumps and prints --------------------------------------------------

// A label of the input's length and characters (printable ASCII).
std::string label(Input& in) {
  // Up to 3000 characters: more than a record buffer holds.
  const std::uint8_t k = in.byte();
  const int len = k & 0x80 ? (k & 0x40 ? in.range(1000, 3000) : in.range(0, 300)) : in.range(0, 12);
  std::string s;
  for (int k = 0; k < len; ++k) s.push_back(static_cast<char>(' ' + in.byte() % 95));
  return s;
}

// A D13.5 (or G-type) field read back: 'D' for 'E', and an exponent of
// three digits written without its letter.
bool read_real(std::string f, double& v) {
  for (char& c : f)
    if (c == 'D') c = 'E';
  const std::size_t p = f.find_last_of("+-");
  if (p != std::string::npos && p > 0 && f[p - 1] != 'E' && f.find('E') == std::string::npos &&
      std::isdigit(static_cast<unsigned char>(f[p - 1])))
    f.insert(p, "E");
  char* end = nullptr;
  v = std::strtod(f.c_str(), &end);
  while (end && *end == ' ') ++end;
  return end && *end == '\0' && end != f.c_str();
}

void expect_lines(const char* who, std::size_t want) {
  if (g_lines.size() != want) wrong(who, double(g_lines.size()), double(want));
}

void dumps(Input& in) {
  const int op = in.byte() % 7;
  const IWORD iout = in.byte() & 1 ? in.range(0, 12) : in.word();
  const int u = unit_of(iout);
  orvk_unit_connect_sink(u, sink, nullptr);
  // A sink or file that cannot be connected leaves the unit to the sink.
  if (in.byte() == 0x33) {
    if (orvk_unit_connect_sink(u, nullptr, nullptr) != ORVK_UNIT_FAILED) wrong("null sink connected");
    if (orvk_unit_connect_file(u, nullptr, 0) != ORVK_UNIT_FAILED) wrong("null path connected");
    if (orvk_unit_connect_file(u, "/nonexistent-dir/x/y", 1) != ORVK_UNIT_FAILED) wrong("bad path connected");
  }
  const std::string lab = label(in);
  const std::int64_t lablen = static_cast<std::int64_t>(lab.size());
  const std::int64_t passlen = in.byte() == 0x44 ? -static_cast<std::int64_t>(in.range(1, 5)) : lablen;
  const std::string shown = passlen > 0 ? lab : std::string();
  g_lines.clear();
  auto check_head = [&](const char* who) {
    // A negative length is no length the header speaks of: the label line
    // is then not compared.
    if (g_lines.size() < 2 || !g_lines[0].text.empty() || (passlen >= 0 && g_lines[1].text != "  " + shown))
      wrong(who);
    for (const Line& l : g_lines)
      if (l.unit != u) wrong("record on another unit", double(l.unit), double(u));
  };
  switch (op) {
    case 0:
    case 1: {  // VRDUMP / SRDUMP
      const IWORD n = op == 1 ? 1 : count(in, 0, 12);
      const IWORD ioff = in.byte() & 1 ? in.range(0, 3) : in.range(0, 40);
      if (n > 2000) break;
      const std::int64_t ln = n < 0 ? 0 : n;
      Arr<double> v(ioff + ln);
      for (std::int64_t k = 0; k < v.size(); ++k) v[k] = in.real();
      if (op == 0)
        ORVK_VRDUMP(&iout, &n, &ioff, v.data(), lab.data(), passlen);
      else
        ORVK_SRDUMP(&iout, v.data() + ioff, lab.data(), passlen);
      check_head("ORVK_VRDUMP head");
      expect_lines("ORVK_VRDUMP record count", 2 + (ln == 0 ? 1 : (ln + 4) / 5));
      std::int64_t k = 0;
      for (std::size_t r = 2; r < g_lines.size(); ++r) {
        const std::string& t = g_lines[r].text;
        if (ln == 0) {
          if (!t.empty()) wrong("ORVK_VRDUMP empty value line");
          break;
        }
        const std::int64_t items = std::min<std::int64_t>(5, ln - k);
        if (t.size() != static_cast<std::size_t>(3 + 13 * items) || t.compare(0, 3, "   ") != 0)
          wrong("ORVK_VRDUMP value line width", double(t.size()));
        for (std::int64_t q = 0; q < items; ++q, ++k) {
          const double e = v[ioff + k];
          double got;
          if (!std::isfinite(e)) continue;
          if (!read_real(t.substr(3 + 13 * q, 13), got)) wrong("ORVK_VRDUMP field unreadable", e);
          if (!(std::fabs(got - e) <= 6e-6 * std::fabs(e) + 1e-320)) wrong("ORVK_VRDUMP field value", got, e);
        }
      }
      break;
    }
    case 2:
    case 3: {  // VIDUMP / SIDUMP
      const IWORD n = op == 3 ? 1 : count(in, 0, 30);
      const IWORD ioff = in.range(0, 10);
      if (n > 4000) break;
      const std::int64_t ln = n < 0 ? 0 : n;
      Arr<IWORD> v(ioff + ln);
      for (std::int64_t k = 0; k < v.size(); ++k) v[k] = in.byte() & 1 ? in.range(-9999, 99999) : in.word();
      if (op == 2)
        ORVK_VIDUMP(&iout, &n, &ioff, v.data(), lab.data(), passlen);
      else
        ORVK_SIDUMP(&iout, v.data() + ioff, lab.data(), passlen);
      check_head("ORVK_VIDUMP head");
      expect_lines("ORVK_VIDUMP record count", 2 + (ln == 0 ? 1 : (ln + 11) / 12));
      std::int64_t k = 0;
      for (std::size_t r = 2; r < g_lines.size() && ln > 0; ++r) {
        const std::string& t = g_lines[r].text;
        const std::int64_t items = std::min<std::int64_t>(12, ln - k);
        if (t.size() != static_cast<std::size_t>(3 + 5 * items)) wrong("ORVK_VIDUMP value line width", double(t.size()));
        for (std::int64_t q = 0; q < items; ++q, ++k) {
          const IWORD e = v[ioff + k];
          const std::string f = t.substr(3 + 5 * q, 5);
          char want[32];
          if (e >= -9999 && e <= 99999)
            std::snprintf(want, sizeof want, "%5lld", static_cast<long long>(e));
          else
            std::snprintf(want, sizeof want, "*****");
          if (f != want) wrong("ORVK_VIDUMP field", double(e));
        }
      }
      break;
    }
    case 4: {  // SIZEPR
      const IWORD n = in.word();
      ORVK_SIZEPR(&iout, &n, lab.data(), passlen);
      char num[32];
      if (n >= -99999999 && n <= 999999999)
        std::snprintf(num, sizeof num, "%9lld", static_cast<long long>(n));
      else
        std::snprintf(num, sizeof num, "*********");
      expect_lines("ORVK_SIZEPR record count", 2);
      if (!g_lines[0].text.empty() || g_lines[1].text != "  SIZE OF VECTOR     " + shown + "IS     " + num)
        wrong("ORVK_SIZEPR text");
      break;
    }
    case 5: {  // NAPRNT on the report unit
      VLK_GLOBAL[VLK_W_REPUNIT - 1] = iout;
      const IWORD m = count(in, 0, 4), n = count(in, 0, 14);
      if (n > 200 || m > 200) break;
      const IWORD lda = n > 0 ? n + in.range(0, 2) : in.range(0, 2);
      const std::int64_t lm = m < 1 ? 0 : m, lnn = n < 1 ? 0 : n;
      Arr<double> a(n >= 1 ? lda * lm : 0);
      for (std::int64_t k = 0; k < a.size(); ++k) a[k] = in.real();
      IWORD name[2] = {in.word(), in.word()}, title[3] = {in.word(), in.word(), in.word()};
      ORVK_NAPRNT(a.data(), &lda, &m, &n, name, title);
      const std::int64_t q = (lnn + 9) / 10;
      expect_lines("ORVK_NAPRNT record count", 2 + (n >= 1 ? q * (2 + lm) : 0));
      if (g_lines[1].text.size() != 48) wrong("ORVK_NAPRNT title width", double(g_lines[1].text.size()));
      std::size_t r = 2;
      for (std::int64_t b = 0; b < q; ++b) {
        const std::int64_t cols = std::min<std::int64_t>(10, lnn - 10 * b);
        if (!g_lines[r].text.empty()) wrong("ORVK_NAPRNT block gap");
        if (g_lines[r + 1].text.size() != static_cast<std::size_t>(15 + 12 * (cols - 1)))
          wrong("ORVK_NAPRNT header width", double(g_lines[r + 1].text.size()));
        for (std::int64_t i = 0; i < lm; ++i)
          if (g_lines[r + 2 + i].text.size() != static_cast<std::size_t>(9 + 12 * cols))
            wrong("ORVK_NAPRNT row width", double(g_lines[r + 2 + i].text.size()));
        r += 2 + lm;
      }
      break;
    }
    default: {  // NVPRNT on the report unit
      VLK_GLOBAL[VLK_W_REPUNIT - 1] = iout;
      const IWORD n = count(in, 0, 12);
      if (n > 2000) break;
      const std::int64_t ln = n < 1 ? 0 : n;
      Arr<double> v(ln);
      for (std::int64_t k = 0; k < ln; ++k) v[k] = in.real();
      IWORD name[2] = {in.word(), in.word()}, lab3[3] = {in.word(), in.word(), in.word()};
      ORVK_NVPRNT(v.data(), &n, name, lab3);
      expect_lines("ORVK_NVPRNT record count", ln == 0 ? 0 : 1 + (ln + 4) / 5);
      std::int64_t k = 0;
      for (std::size_t r = 1; r < g_lines.size(); ++r) {
        const std::string& t = g_lines[r].text;
        const std::int64_t items = std::min<std::int64_t>(5, ln - k);
        if (t.size() != static_cast<std::size_t>(26 + 18 * items)) wrong("ORVK_NVPRNT line width", double(t.size()));
        for (std::int64_t q = 0; q < items; ++q, ++k) {
          char want[16];
          std::snprintf(want, sizeof want, "  %3lld", static_cast<long long>(k + 1));
          if (k + 1 <= 999 && t.compare(26 + 18 * q, 5, want) != 0) wrong("ORVK_NVPRNT element number", double(k + 1));
        }
      }
      break;
    }
  }
  orvk_unit_disconnect(u);
  if (in.byte() == 0x77) {
    // A file connection replaced by a disconnect, and a flush.
    if (orvk_unit_connect_file(u, "/dev/null", in.byte() & 1) != ORVK_UNIT_OK) wrong("/dev/null not connected");
    ORVK_SIZEPR(&iout, &iout, "X", 1);
    orvk_units_flush();
    orvk_unit_disconnect(u);
  }
}

// ---- smooth functions and their twins ----------------------------------

void smooth(Input& in) {
  const int op = in.byte() % 4;
  const double x = in.byte() & 1 ? in.real() : std::ldexp(in.plain(), static_cast<int>(in.range(-30, 12)));
  const std::uint8_t s = in.byte();
  IWORD gp = s & 3;
  if ((s & 0x1c) == 0x1c) gp = in.word();
  if ((s & 0x1c) == 0x18) gp = (op < 2 ? ORVK_G_PMAX_SCALAR : ORVK_G_PMAX) + 1;
  const IWORD limit = op < 2 ? ORVK_G_PMAX_SCALAR : ORVK_G_PMAX;
  const IWORD ld = in.word();
  const bool over = gp > limit;
  const std::int64_t lg = over || gp <= 0 ? 0 : gp;
  Arr<double> gx(lg), gr(lg);
  for (std::int64_t k = 0; k < lg; ++k) {
    gx[k] = in.byte() & 1 ? 1.0 : in.real();
    gr[k] = kGuard;
  }
  double v = 0.0, r = 0.0;
  switch (op) {
    case 0:
      v = RTO_CHK_DLOG(&x);
      r = G_RTO_CHK_DLOG(&gp, &x, gx.data(), &ld, gr.data());
      if (!(v >= -46.0 && v <= 46.0)) wrong("RTO_CHK_DLOG range", v);
      {
        const double e = RTO_DEXP(&x);
        if (!(e >= std::exp(-46.0) * (1 - 1e-15) && e <= std::exp(46.0) * (1 + 1e-15))) wrong("RTO_DEXP range", e);
      }
      break;
    case 1:
      v = RTO_SLN(&x);
      r = G_RTO_SLN(&gp, &x, gx.data(), &ld, gr.data());
      if (std::isfinite(x) && !std::isfinite(v)) wrong("RTO_SLN not finite", v);
      break;
    default:
      v = RS_DEXP(&x);
      r = G_RS_DEXP(&gp, &x, gx.data(), &ld, gr.data());
      if (!std::isnan(x) && !(v > 0.0 && v <= std::exp(46.0) * (1 + 1e-15))) wrong("RS_DEXP range", v);
      break;
  }
  if (over) {
    if (g_stops != 1) wrong("twin above its limit did not stop", double(gp));
    return;  // nothing promised of the result; no derivative touched (guard array empty)
  }
  if (!(op == 0 && std::isnan(x)) && !same(v, r) && !(std::isnan(v) && std::isnan(r)))
    wrong("twin value differs from the plain function", r, v);
  if (op == 0 && std::isnan(x) && !std::isnan(r)) wrong("G_RTO_CHK_DLOG of NaN not NaN", r);
  for (std::int64_t k = 0; k < lg; ++k) {
    if (!std::isfinite(gx[k]) || !std::isfinite(x)) continue;
    double e;
    if (op == 0 && std::fabs(x) < 30.0)
      e = gx[k];
    else if (op == 1 && x > 1e-6 && x < 1e300)
      e = gx[k] / x;
    else if (op >= 2 && std::fabs(x) < 30.0)
      e = v * gx[k];
    else
      continue;
    if (!std::isfinite(e) ? !same(gr[k], e) : !(std::fabs(gr[k] - e) <= 1e-14 * std::fabs(e) + 1e-300))
      wrong("twin derivative", gr[k], e);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  orvk_host_reset();
  orvk_set_stop_hook(stop_hook);
  g_stops = 0;
  g_lines.clear();
  orvk_unit_connect_sink(6, sink, nullptr);
  switch (in.byte() % 8) {
    case 0:
      lagra2(in);
      break;
    case 1:
      qdextr(in);
      break;
    case 2:
      pc02ad(in);
      break;
    case 3:
      ifact(in);
      break;
    case 4:
      vectors(in);
      break;
    case 5:
      packing(in);
      break;
    case 6:
      dumps(in);
      break;
    default:
      smooth(in);
      break;
  }
  orvk_unit_connect_sink(6, sink, nullptr);
  g_lines.clear();
  return 0;
}
