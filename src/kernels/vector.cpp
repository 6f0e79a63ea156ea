// Vector kernels over segments X(IOFF+1..IOFF+N) of the caller's arrays.
//
// The reductions keep eight independent partial sums so that the compiler
// can vectorise them without reassociating a single running sum; callers do
// not depend on the last bits of a sum.
#include "kernels/vector.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "frame/views.hpp"
#include "kernels/constants.hpp"

namespace orvika {
namespace {

constexpr int kLanes = 8;

// Sum of f(i) for i = 0..n-1 in eight lanes.
template <class F>
inline double lane_sum(IWORD n, F f) {
  double acc[kLanes] = {};
  IWORD i = 0;
  for (; i + kLanes <= n; i += kLanes)
    for (int j = 0; j < kLanes; ++j) acc[j] += f(i + j);
  double tail = 0.0;
  for (; i < n; ++i) tail += f(i);
  return ((acc[0] + acc[4]) + (acc[1] + acc[5])) + ((acc[2] + acc[6]) + (acc[3] + acc[7])) + tail;
}

// A type of wider range and precision than double, in which the product of
// two doubles is exact: the fallback of a sum whose double value left the
// range although every element is finite.
#ifdef ORVK_HAVE_QREAL
using Wide = QREAL;
#else
using Wide = long double;
#endif

// sum of X(i)*Y(i) (or of X(i) when Y is null), i = 0..n-1, in Wide, one
// running sum.
inline Wide wide_sum(IWORD n, const double* x, const double* y) {
  Wide s = 0;
  for (IWORD i = 0; i < n; ++i) s += y ? static_cast<Wide>(x[i]) * static_cast<Wide>(y[i]) : x[i];
  return s;
}

// A double sum of products (or of elements) that is not finite, although
// the elements are, overflowed on the way: an element or a product beyond
// the range, or partial sums that cancel later.  It is formed again in the
// wider type, which gives the sum rounded once to double (infinite only
// when the sum itself is beyond the range).
inline double checked_sum(double r, IWORD n, const double* x, const double* y) {
  if (std::isfinite(r) || !all_finite(n, x) || (y && !all_finite(n, y))) return r;
  return static_cast<double>(wide_sum(n, x, y));
}

// ZS(i) = A*XS(i) + B*YS(i), i = 0..NN-1 (NN >= 1), ZS possibly the very
// segment of XS or YS.  Element i reads XS(i) and YS(i) before ZS(i) is
// written.  A source that is ZS itself, lies at or ahead of ZS, or does not
// meet ZS is never read after an element of ZS it covers has been written,
// whatever the grouping of the elements; only a source that starts inside
// ZS's segment behind ZS needs the elements one at a time.  Built for
// processors with 256-bit vectors as well, chosen at load time: each
// element gets the same two products and sum either way (no fused
// multiply-add).
#if defined(__GNUC__) && defined(__x86_64__) && defined(__ELF__)
[[gnu::target_clones("avx2", "default")]]
#endif
void vradd(IWORD nn, double a, const double* xs, double b, const double* ys, double* zs) {
  const auto at = [](const double* p) { return reinterpret_cast<std::uintptr_t>(p); };
  const auto lagging = [&](const double* s) {
    return at(s) < at(zs) && at(s) + static_cast<std::uintptr_t>(nn) * sizeof(double) > at(zs);
  };
  IWORD i = 0;
  if (!lagging(xs) && !lagging(ys)) {
    // Four elements loaded, then four stored: the same products and sums
    // per element, in vector registers.
    for (; i + 4 <= nn; i += 4) {
      const double x0 = xs[i], x1 = xs[i + 1], x2 = xs[i + 2], x3 = xs[i + 3];
      const double y0 = ys[i], y1 = ys[i + 1], y2 = ys[i + 2], y3 = ys[i + 3];
      zs[i] = a * x0 + b * y0;
      zs[i + 1] = a * x1 + b * y1;
      zs[i + 2] = a * x2 + b * y2;
      zs[i + 3] = a * x3 + b * y3;
    }
  }
  for (; i < nn; ++i) zs[i] = a * xs[i] + b * ys[i];
}

}  // namespace

bool all_finite(IWORD n, const double* v) {
  bool ok = true;
  for (IWORD i = 0; i < n; ++i) ok = ok && std::isfinite(v[i]);
  return ok;
}

double wide_sum_of(IWORD n, double* v, bool divide) {
  const Wide ws = wide_sum(n, v, nullptr);
  if (divide && ws != 0)
    for (IWORD i = 0; i < n; ++i) v[i] = static_cast<double>(static_cast<Wide>(v[i]) / ws);
  return static_cast<double>(ws);
}

void VIADDK(IWORD k, IWORD n, IWORD ioff, IWORD* iv) {
  if (n <= 0) return;  // an empty segment: its offset is not used
  IWORD* v = iv + ioff;
  for (IWORD i = 0; i < n; ++i) v[i] += k;
}

void VRSUM(IWORD n, IWORD ioff, const double* x, double& sum) {
  if (n <= 0) {
    sum = 0.0;
    return;
  }
  const double* v = x + ioff;
  sum = lane_sum(n, [v](IWORD i) { return v[i]; });
}

void VRINV(IWORD n, const double* x, double* y) {
  for (IWORD i = 0; i < n; ++i) y[i] = std::fabs(x[i]) > kernel_k::kNoReciprocal ? 1.0 / x[i] : 0.0;
}

void VRAMAX(IWORD n, IWORD ioff, const double* x, IWORD& nties, IWORD* ities, IWORD& imax,
            double& amax) {
  if (n < 1) {
    amax = 0.0;
    nties = 0;
    imax = ioff;
    return;
  }
  const Vec1<const double> X(x);
  amax = std::fabs(X(ioff + 1));
  imax = ioff + 1;
  for (IWORD i = 2; i <= n; ++i) {
    double a = std::fabs(X(ioff + i));
    if (a >= amax) {
      amax = a;
      imax = ioff + i;
    }
  }
  nties = 0;
  for (IWORD p = ioff + 1; p <= imax; ++p)
    if (std::fabs(X(p)) == amax) ities[nties++] = p;
}

void VRCPYS(IWORD n, IWORD ix, IWORD incx, const double* x, IWORD iy, IWORD incy, double* y) {
  for (IWORD i = 0; i < n; ++i) y[iy - 1 + i * incy] = x[ix - 1 + i * incx];
}

}  // namespace orvika

using orvika::kLanes;
using orvika::lane_sum;
using orvika::all_finite;
using orvika::checked_sum;

extern "C" {

/* ORVK_VRADD: documented in <orvika/kernels_vector.h>. */
ORVK_API void ORVK_VRADD(const IWORD* N, const double* ALPHA, const IWORD* IX, const double* X,
                         const double* BETA, const IWORD* IY, const double* Y, const IWORD* IZ,
                         double* Z) {
  if (*N <= 0) return;
  orvika::vradd(*N, *ALPHA, X + *IX, *BETA, Y + *IY, Z + *IZ);
}

/* ORVK_VRCOPY: documented in <orvika/kernels_vector.h>. */
ORVK_API void ORVK_VRCOPY(const IWORD* N, const IWORD* IX, const double* X, const IWORD* IY,
                          double* Y) {
  const IWORD nn = *N;
  if (nn <= 0) return;
  double* ys = Y + *IY;
  const double* xs = X + *IX;
  for (IWORD i = 0; i < nn; ++i) ys[i] = 0.0;  // cleared first, as callers expect
  for (IWORD i = 0; i < nn; ++i) ys[i] = xs[i];
}

/* ORVK_VRZERO: documented in <orvika/kernels_vector.h>. */
ORVK_API void ORVK_VRZERO(const IWORD* N, const IWORD* IOFF, double* X) {
  if (*N <= 0) return;
  double* v = X + *IOFF;
  for (IWORD i = 0; i < *N; ++i) v[i] = 0.0;
}

/* ORVK_VRONES: documented in <orvika/kernels_vector.h>. */
ORVK_API void ORVK_VRONES(const IWORD* N, const IWORD* IOFF, double* X) {
  if (*N <= 0) return;
  double* v = X + *IOFF;
  for (IWORD i = 0; i < *N; ++i) v[i] = 1.0;
}

/* ORVK_VICOPY: documented in <orvika/kernels_vector.h>. */
ORVK_API void ORVK_VICOPY(const IWORD* N, const IWORD* IOX, const IWORD* IX, const IWORD* IOY,
                          IWORD* IY) {
  if (*N <= 0) return;
  const IWORD* s = IX + *IOX;
  IWORD* d = IY + *IOY;
  for (IWORD i = 0; i < *N; ++i) d[i] = s[i];
}

/* ORVK_VIZERO: documented in <orvika/kernels_vector.h>. */
ORVK_API void ORVK_VIZERO(const IWORD* N, const IWORD* IOFF, IWORD* IX) {
  if (*N <= 0) return;
  IWORD* v = IX + *IOFF;
  for (IWORD i = 0; i < *N; ++i) v[i] = 0;
}

/* ORVK_DINNER: documented in <orvika/kernels_vector.h>. */
ORVK_API double ORVK_DINNER(const IWORD* N, const IWORD* IX, const double* X, const IWORD* IY,
                            const double* Y) {
  const IWORD nn = *N;
  if (nn <= 0) return 0.0;
  const double* xs = X + *IX;
  const double* ys = Y + *IY;
  const double r = lane_sum(nn, [xs, ys](IWORD i) { return xs[i] * ys[i]; });
  return checked_sum(r, nn, xs, ys);
}

/* ORVK_AP2NRM: documented in <orvika/kernels_vector.h>. */
ORVK_API double ORVK_AP2NRM(const IWORD* N, const IWORD* K, const double* X) {
  const IWORD nn = *N;
  if (nn < 1) return 0.0;
  const double* v = X + *K;
  double smax[kLanes];
  for (int j = 0; j < kLanes; ++j) smax[j] = 1.0;
  IWORD i = 0;
  for (; i + kLanes <= nn; i += kLanes)
    for (int j = 0; j < kLanes; ++j) smax[j] = v[i + j] > smax[j] ? v[i + j] : smax[j];
  double s = 1.0;
  for (int j = 0; j < kLanes; ++j) s = smax[j] > s ? smax[j] : s;
  for (; i < nn; ++i) s = v[i] > s ? v[i] : s;
  double r;
  bool rescale = false;
  if (s > 1.0) {
    r = s * std::sqrt(lane_sum(nn, [v, s](IWORD i) {
          double t = v[i] / s;
          return t * t;
        }));
  } else {
    const double sq = lane_sum(nn, [v](IWORD i) { return v[i] * v[i]; });
    r = std::sqrt(sq);
    // Squares of elements below about 1e-154 lose digits or vanish, each by
    // up to half the spacing of the subnormal numbers: a sum of squares
    // below N times the smallest normal number, which such losses could
    // have made inexact beyond the last bits, is recomputed scaled.
    rescale = sq < std::numeric_limits<double>::min() * static_cast<double>(nn);
  }
  // A NaN result comes from a NaN element, or from a largest value of +inf
  // dividing itself; only the first leaves the norm undefined.
  if (std::isinf(r) || std::isnan(r) || rescale) {
    double amax = 0.0;
    bool finite = true, nan = false;
    for (IWORD j = 0; j < nn; ++j) {
      if (!std::isfinite(v[j])) finite = false;
      if (std::isnan(v[j])) nan = true;
      amax = std::max(amax, std::fabs(v[j]));
    }
    if (finite && amax > 0.0) {
      r = amax * std::sqrt(lane_sum(nn, [v, amax](IWORD i) {
            double t = v[i] / amax;
            return t * t;
          }));
    } else if (!nan && !finite) {
      r = std::numeric_limits<double>::infinity();  // an infinite element
    }
  }
  return r;
}

/* ORVK_NORMSS: documented in <orvika/kernels_vector.h>. */
ORVK_API void ORVK_NORMSS(const IWORD* N, const IWORD* IOFF, double* X, double* SUM) {
  const IWORD nn = *N;
  if (nn < 1) {
    *SUM = 0.0;
    return;
  }
  double* v = X + *IOFF;
  const double s = lane_sum(nn, [v](IWORD i) { return v[i]; });
  if (!std::isfinite(s) && all_finite(nn, v)) {
    // The sum of finite elements overflowed on the way: the elements still
    // sum to 1 when SUM itself is beyond the range (and SUM infinite).
    *SUM = orvika::wide_sum_of(nn, v, true);
    return;
  }
  *SUM = s;
  if (s == 0.0) return;  // nothing to normalise by: the caller sees SUM = 0
  for (IWORD i = 0; i < nn; ++i) v[i] = v[i] / s;
}

/* ORVK_WTAVG: documented in <orvika/kernels_vector.h>. */
ORVK_API void ORVK_WTAVG(const IWORD* N, const double* W, const double* X, double* S) {
  const IWORD nn = *N;
  *S = nn < 1 ? 0.0 : checked_sum(lane_sum(nn, [W, X](IWORD i) { return W[i] * X[i]; }), nn, W, X);
}

}  // extern "C"
