// Formula-matrix routines of the chemistry models: unit-sum scaling
// (ORVK_NORM1), incremental Gram-Schmidt independence test (ORVK_ORTHOG)
// and the choice and inversion of a set of primary species (ORVK_NURINV).
#include <cmath>

#include "frame/format.hpp"
#include "frame/hostdata.hpp"
#include "frame/lines.hpp"
#include "frame/units.hpp"
#include "frame/views.hpp"
#include "kernels/constants.hpp"
#include "kernels/vector.hpp"
#include "orvika/host.h"
#include "orvika/kernels_dense.h"
#include "orvika/kernels_sparse.h"

/* ORVK_NORM1: documented in <orvika/kernels_sparse.h>. */
extern "C" ORVK_API void ORVK_NORM1(const IWORD* N, double* X) {
  const IWORD n = *N;
  if (n < 1) return;
  double s = 0.0;
  for (IWORD i = 0; i < n; ++i) s += X[i];
  // Finite fractions whose sum overflowed on the way: the sum formed again
  // in binary128 decides, and the quotients are those of that sum.
  const bool wide = !std::isfinite(s) && orvika::all_finite(n, X);
  if (wide) s = orvika::wide_sum_of(n, X, false);
  if (s > 0.0) {
    if (orvika::host::nonorm() != 0.0) return;
    if (wide) {
      orvika::wide_sum_of(n, X, true);
    } else {
      for (IWORD i = 0; i < n; ++i) X[i] /= s;
    }
  } else {
    const double u = 1.0 / static_cast<double>(n);
    for (IWORD i = 0; i < n; ++i) X[i] = u;
  }
}

/* ORVK_ORTHOG: documented in <orvika/kernels_sparse.h>. */
extern "C" ORVK_API void ORVK_ORTHOG(const IWORD* NMAX, const IWORD* M, const double* V, IWORD* K,
                                     double* W, double* SQN, IWORD* IFLAG) {
  orvika::Vec1<double> sqn(SQN);
  const IWORD nmax = *NMAX, m = *M;
  *IFLAG = ORVK_ORTHOG_STOPPED;
  if (m < 1) return;
  if (nmax < 1) {
    *IFLAG = ORVK_ORTHOG_ALL_ACCEPTED;
    return;
  }
  orvika::Mat1<const double> v(V, m);
  orvika::Mat1<double> w(W, m);
  IWORD k = *K;
  if (k < 1) {
    double s = 0.0;
    for (IWORD r = 1; r <= m; ++r) {
      w(r, 1) = v(r, 1);
      s += w(r, 1) * w(r, 1);
    }
    sqn(1) = s;
    k = 1;
    *K = k;
  }
  if (k >= nmax) {
    *IFLAG = ORVK_ORTHOG_ALL_ACCEPTED;
    return;
  }
  for (IWORD j = k + 1; j <= nmax; ++j) {
    *IFLAG = ORVK_ORTHOG_STOPPED;
    for (IWORD r = 1; r <= m; ++r) w(r, j) = v(r, j);
    for (IWORD i = 1; i <= k; ++i) {
      if (sqn(i) == 0.0) return;
      double d = 0.0;
      for (IWORD r = 1; r <= m; ++r) d += w(r, i) * w(r, j);
      const double h = d / sqn(i);
      for (IWORD r = 1; r <= m; ++r) w(r, j) -= h * w(r, i);
    }
    bool independent = false;
    double s = 0.0;
    for (IWORD r = 1; r <= m; ++r) {
      if (std::fabs(w(r, j)) > orvika::kernel_k::kDependent) independent = true;
      s += w(r, j) * w(r, j);
    }
    if (!independent) return;
    sqn(j) = s;
    k = j;
    *K = k;
  }
  *IFLAG = ORVK_ORTHOG_ALL_ACCEPTED;
}

namespace {

using orvika::Mat1;
using orvika::Vec1;

// AR (NE x NE) := the formula rows of the species flagged in ISP, in
// increasing species number, at most NE of them.
void build_reduced(IWORD nc, IWORD ne, const double* A, const IWORD* ISP, double* AR) {
  Vec1<const IWORD> isp(ISP);
  Mat1<const double> a(A, nc);
  Mat1<double> ar(AR, ne);
  IWORD p = 0;
  for (IWORD i = 1; i <= nc && p < ne; ++i) {
    if (isp(i) != 1) continue;
    ++p;
    for (IWORD q = 1; q <= ne; ++q) ar(p, q) = a(i, q);
  }
}

// Inverts AR in place with the complete-pivoting Gauss-Jordan routine;
// returns its code.
IWORD invert(IWORD ne, double* AR, double* WK, IWORD* IWK) {
  const double tol = 1e-10;
  IWORD ierr = 0;
  const IWORD n2 = 2 * ne * ne;
  ORVK_INVERT(AR, &ne, AR, &ierr, IWK, IWK + ne, WK, WK + n2, WK + n2 + ne, &ne, nullptr, &tol);
  return ierr;
}

// Element-driven selection: species with exactly one unassigned element
// present take that element; when a pass makes no progress the first
// species with any unassigned element takes the first of them.  Returns
// false when no species qualifies before NE are chosen.
bool select_by_elements(IWORD nc, IWORD ne, const double* A, IWORD* ISP, IWORD* IEL) {
  Vec1<IWORD> isp(ISP), iel(IEL);
  Mat1<const double> a(A, nc);
  for (IWORD i = 1; i <= nc; ++i) isp(i) = 0;
  for (IWORD k = 1; k <= ne; ++k) iel(k) = 0;
  IWORD count = 0;
  for (;;) {
    bool progress = false;
    for (IWORD i = 1; i <= nc; ++i) {
      if (isp(i) != 0) continue;
      IWORD nfree = 0, kfree = 0;
      for (IWORD k = 1; k <= ne; ++k)
        if (a(i, k) != 0.0 && iel(k) == 0) {
          ++nfree;
          kfree = k;
        }
      if (nfree == 1 && count < ne) {
        isp(i) = 1;
        iel(kfree) = 1;
        ++count;
        progress = true;
      }
    }
    if (count >= ne) return true;
    if (progress) continue;
    IWORD pick = 0, kpick = 0;
    for (IWORD i = 1; i <= nc && pick == 0; ++i) {
      if (isp(i) != 0) continue;
      for (IWORD k = 1; k <= ne; ++k)
        if (a(i, k) != 0.0 && iel(k) == 0) {
          pick = i;
          kpick = k;
          break;
        }
    }
    if (pick == 0) return false;
    isp(pick) = 1;
    iel(kpick) = 1;
    ++count;
    if (count >= ne) return true;
  }
}

// Independence search: from each start species s = 1..NC-NE, accept further
// species whose formula rows are independent of those accepted, until NE
// are found.  AR holds the candidate columns (NE x NE), WK(1..NE) their
// squared norms.  Returns true with ISP flagging NE species.
bool select_independent(IWORD nc, IWORD ne, const double* A, double* AR, IWORD* ISP, double* WK) {
  Vec1<IWORD> isp(ISP);
  Mat1<const double> a(A, nc);
  Mat1<double> ar(AR, ne);
  for (IWORD s = 1; s <= nc - ne; ++s) {
    for (IWORD i = 1; i <= nc; ++i) isp(i) = 0;
    for (IWORD q = 1; q <= ne; ++q) ar(q, 1) = a(s, q);
    isp(s) = 1;
    if (ne == 1) return true;  // the start species alone completes the set
    IWORD k = 0, nmax = 2, flag = 0;
    for (IWORD j = 1; j <= nc; ++j) {
      if (j == s) continue;
      for (IWORD q = 1; q <= ne; ++q) ar(q, nmax) = a(j, q);
      ORVK_ORTHOG(&nmax, &ne, AR, &k, AR, WK, &flag);
      if (flag != ORVK_ORTHOG_ALL_ACCEPTED) continue;
      isp(j) = 1;
      if (nmax >= ne) return true;
      ++nmax;
    }
  }
  return false;
}

// The name of species s: the 8 characters of its two pool words.
// A name index whose words lie outside the pool (any IWORD may come in, so
// the word number is formed with overflow checks) prints blank.
void species_name(IWORD icomp, char out[8]) {
  for (int c = 0; c < 8; ++c) out[c] = ' ';
  IWORD w1;
  if (__builtin_mul_overflow(icomp, 2, &w1) ||
      __builtin_add_overflow(w1, orvika::host::namoff(), &w1) ||
      __builtin_sub_overflow(w1, 1, &w1) || w1 < 1 || w1 >= VLK_PLEX_WORDS)
    return;
  const Vec1<const IWORD> plex(VLK_PLEX, VLK_PLEX_WORDS);
  orvika::a4chars(plex(w1), out);
  orvika::a4chars(plex(w1 + 1), out + 4);
}

// Report at print level 9 and above: the primary species by name, then the
// inverse of the reduced matrix by rows.  Each value is followed by 3 blanks,
// and a list that fills its first line exactly (8 names, 6 values) is
// followed by a line of blanks as long as the continuation indent; these
// blanks are written as text so that they are kept at the end of a record.
constexpr std::string_view kBlanks28 = "                            ";
constexpr std::string_view kBlanks13 = "             ";

void report(IWORD nc, IWORD ne, const IWORD* ISP, const double* AR, IWORD* IWK,
            const IWORD* ICOMP) {
  const IWORD unit = orvika::host::repunit();
  Vec1<const IWORD> isp(ISP), icomp(ICOMP);
  Vec1<IWORD> iwk(IWK);
  IWORD np = 0;
  for (IWORD i = 1; i <= nc && np < ne; ++i)
    if (isp(i) == 1) iwk(++np) = i;

  const orvika::Rec species_head = orvika::Rec().A("0").X(7).A("THE PRIMARY SPECIES:");
  orvika::value_lines(
      unit, np, 8, 28,
      [&](orvika::Rec& r, IWORD k) {
        char name[8];
        species_name(icomp(iwk(k + 1)), name);
        r.X(3).A(std::string_view(name, 8));
      },
      &species_head);
  if (np == 8) orvika::write_rec(unit, orvika::Rec().A(kBlanks28));

  orvika::write_rec(unit, orvika::Rec().A("0").X(7).A("THE INVERTED REDUCED MATRIX IS"));
  Mat1<const double> ar(AR, ne);
  for (IWORD p = 1; p <= ne; ++p) {
    const orvika::Rec row_head = orvika::Rec().X(7).I(p, 3).X(3);
    orvika::value_lines(
        unit, ne, 6, 13, [&](orvika::Rec& r, IWORD k) { r.D(ar(p, k + 1), 14, 7).A("   "); },
        &row_head);
    if (ne == 6) orvika::write_rec(unit, orvika::Rec().A(kBlanks13));
  }
}

}  // namespace

/* ORVK_NURINV: documented in <orvika/kernels_sparse.h>. */
extern "C" ORVK_API void ORVK_NURINV(const IWORD* NC, const IWORD* NE, const double* A, double* AR,
                                     IWORD* ISP, IWORD* IEL, void* SPARE1, double* WK,
                                     void* SPARE2, IWORD* IWK, const IWORD* ICOMP,
                                     const IWORD* MODE, const IWORD* IPRINT, IWORD* IERR) {
  const IWORD nc = *NC, ne = *NE;
  if (nc < 1 || ne < 1) {
    *IERR = ORVK_NURINV_NO_SET;
    return;
  }
  bool done = false;
  if (!(*MODE == orvika::kernel_k::kNurinvSkipSelection && ne > 1)) {
    if (!select_by_elements(nc, ne, A, ISP, IEL)) {
      *IERR = ORVK_NURINV_NO_CANDIDATE;
      return;
    }
    build_reduced(nc, ne, A, ISP, AR);
    done = invert(ne, AR, WK, IWK) == ORVK_INVERT_SUCCESS;
  }
  if (!done) {
    if (nc - ne <= 0 || !select_independent(nc, ne, A, AR, ISP, WK)) {
      *IERR = ORVK_NURINV_NO_SET;
      return;
    }
    build_reduced(nc, ne, A, ISP, AR);
    const IWORD code = invert(ne, AR, WK, IWK);
    if (code != ORVK_INVERT_SUCCESS) {
      *IERR = code;
      return;
    }
  }
  *IERR = ORVK_NURINV_SUCCESS;
  if (*IPRINT >= orvika::kernel_k::kNurinvReport) report(nc, ne, ISP, AR, IWK, ICOMP);
}
