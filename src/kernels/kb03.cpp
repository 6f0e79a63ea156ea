// Building blocks of an ascending sort of real keys with integer tags:
// partition (ORVK_KB03XD), range bookkeeping (ORVK_KB03YD) and Shell sort
// (ORVK_KB03ZD).  Pairs (key, tag) are ordered by key, then by tag.
#include <cmath>
#include <limits>
#include <utility>

#include "frame/views.hpp"
#include "orvika/kernels_sparse.h"

using orvika::Vec1;

namespace {

// Keys are compared in a total order: a NaN key ranks above every number
// and NaN keys rank equal among themselves.  Without it a NaN pivot has no
// pair above it and a NaN key is above no pivot, so a range holding NaN
// keys never splits and the host's partition loop never ends.  Numbers
// compare as usual.
inline bool key_less(double a, double b) {
  return a < b || (!std::isnan(a) && std::isnan(b));
}
inline bool key_equal(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// True when the pair (a, t) is greater than (pa, pt).
inline bool greater(double a, IWORD t, double pa, IWORD pt) {
  return key_less(pa, a) || (key_equal(a, pa) && t > pt);
}

// The sign change that marks a list entry.  The smallest IWORD has no
// negative; it is negative, that is marked, already.
inline IWORD flip(IWORD x) { return x == std::numeric_limits<IWORD>::min() ? x : -x; }

inline void swap_pairs(double* A, IWORD* IND, IWORD p, IWORD q) {
  Vec1<double> a(A);
  Vec1<IWORD> ind(IND);
  std::swap(a(p), a(q));
  std::swap(ind(p), ind(q));
}

}  // namespace

/* ORVK_KB03XD: documented in <orvika/kernels_sparse.h>. */
extern "C" ORVK_API void ORVK_KB03XD(const IWORD* I, const IWORD* J, IWORD* M, double* A,
                                     IWORD* IND) {
  Vec1<double> a(A);
  Vec1<IWORD> ind(IND);
  const IWORD i0 = *I, j0 = *J;
  // An empty range, or one that starts before position 1 (refused), has
  // its upper part empty.  A range that ends at the largest IWORD holds no
  // array either: M stays at J.
  if (j0 < i0 || i0 < 1 || j0 == std::numeric_limits<IWORD>::max()) {
    *M = j0 == std::numeric_limits<IWORD>::max() ? j0 : j0 + 1;
    return;
  }
  const IWORD mid = i0 + (j0 - i0) / 2;  // (I+J)/2 without forming I+J
  const double pa = a(mid);
  const IWORD pt = ind(mid);
  IWORD i = i0, t = j0;
  IWORD limit = j0 + 1;  // positions from limit on belong to the upper part
  for (;;) {
    while (i < limit && !greater(a(i), ind(i), pa, pt)) ++i;
    if (i >= limit) break;
    while (t > i && greater(a(t), ind(t), pa, pt)) --t;
    if (t <= i) break;
    swap_pairs(A, IND, i, t);
    limit = t;
    ++i;
  }
  *M = i;
}

/* ORVK_KB03YD: documented in <orvika/kernels_sparse.h>. */
extern "C" ORVK_API void ORVK_KB03YD(const IWORD* I, const IWORD* J, const IWORD* M,
                                     const IWORD* KP, IWORD* L, double* A, const IWORD* NLIM,
                                     IWORD* STACK, const IWORD* N, IWORD* IND) {
  Vec1<double> a(A);
  Vec1<IWORD> stack(STACK);
  const IWORD i = *I, j = *J, m = *M, kp = *KP, nlim = *NLIM, n = *N;
  if (kp < 1 || n < 0) return;
  if (m <= j) {
    const IWORD l = *L;
    if (l < 1) return;
    // An entry packs a list number and a start as h*(N+1) + s: an entry for
    // list position L that does not fit in a word cannot be recorded.
    IWORD c, v, e;
    if (__builtin_add_overflow(n, 1, &c) || __builtin_mul_overflow(c, l, &v) ||
        __builtin_add_overflow(v, i, &v) || __builtin_add_overflow((stack(kp) / c) * c, m, &e))
      return;
    stack(l) = e;
    // The part lengths M - I and J - M + 1 in a wider type: M comes from
    // the caller and may lie anywhere below J.
    using Wide = __int128;
    stack(kp) = (Wide{m} - i <= nlim) ? flip(v) : v;
    if (Wide{j} - m + 1 <= nlim) stack(l) = flip(stack(l));
    *L = l + 1;
    return;
  }
  if (j < i || i < 1 || j == std::numeric_limits<IWORD>::max()) {
    stack(kp) = flip(stack(kp));
    return;
  }
  const IWORD mid = i + (j - i) / 2;
  IWORD p = i;
  while (p <= j && key_equal(a(p), a(mid))) ++p;
  if (p > j) {
    stack(kp) = flip(stack(kp));
    return;
  }
  swap_pairs(A, IND, p, mid);
}

/* ORVK_KB03ZD: documented in <orvika/kernels_sparse.h>. */
extern "C" ORVK_API void ORVK_KB03ZD(double* A, const IWORD* N, const IWORD* K0, IWORD* IND) {
  Vec1<double> av(A);
  Vec1<IWORD> ind(IND);
  const IWORD n = *N, k0 = *K0;
  // The comparisons reach position K0 + N - 1, the backward steps position
  // 1: a start below 1, or a last position beyond the integer range, names
  // no array.
  IWORD last;
  if (k0 < 1 || n < 2 || __builtin_add_overflow(k0, n - 1, &last)) return;
  for (IWORD g = n / 2; g > 0; g /= 2) {
    for (IWORD c = k0; c <= last - g; ++c) {
      for (IWORD e = c; e > 0; e -= g) {
        const double a = av(e), b = av(e + g);
        if (a < b) break;
        if (a == b && ind(e) <= ind(e + g)) break;
        // Equal keys move with their tags too: -0.0 and +0.0 compare equal
        // but are different keys, and a tag must stay with its own key.
        swap_pairs(A, IND, e, e + g);
      }
    }
  }
}
