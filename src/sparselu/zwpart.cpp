// ZWPART: partition of the sparse LU package's work space into sub-arrays.
#include <cmath>
#include <limits>

#include "sparselu/sparselu.hpp"

namespace orvika {

namespace {

// The sizes the formulas of one partition share: integers to a real word
// (I = I4FAC), order N, entries NZ, right-hand-side words Z.
struct Sizes {
  IWORD I, N, NZ, Z;
  IWORD ceil_r(IWORD k) const { return (k + I - 1) / I; }  // real word covering integer position k
};

// Leading arrays (B, IRP, X, scale factors, W18, IORN), the shared scratch
// region (W24/W28/W37, W25/W30/W31, W35, W36), IVECT, W38, W34, the status
// flags and W39, and ICI/JVECT, which start the room of the matrix.
void place_leading(const Sizes& z, IWORD ORDOPT, IWORD SCLOPT, ORVK_SPOPT2_T& P) {
  const IWORD I = z.I, N = z.N, NZ = z.NZ, Z = z.Z;
  auto ceil_r = [&z](IWORD k) { return z.ceil_r(k); };

  // Leading arrays.
  P.IB = 1;
  P.IRP = I * Z + 1;
  const IWORD q1 = ceil_r(P.IRP + N);
  P.X = q1 + 1;
  IWORD p = P.X + Z;  // next free real word
  if (SCLOPT == 1) {
    P.ROWSC = P.X + Z;
    P.COLSC = P.ROWSC + N;
    p = P.COLSC + N;
  }
  P.W18 = I * (p - 1) + 1;
  P.IORN = P.W18 + N + 2;

  // Shared scratch region.
  const IWORD q2 = ceil_r(P.IORN + N);
  P.W24 = q2 + 1;
  P.W28 = I * q2 + 1;
  P.W29 = P.W28;
  P.W37 = P.W28 + N + 1;
  P.W25 = P.W24 + N + 1;
  P.W30 = I * (P.W25 - 1) + 1;
  P.W31 = P.W30 + N;
  const IWORD r = std::max(P.W25 + N + 1, ceil_r(P.W31 + N - 1) + 1);
  P.W35 = I * (r - 1) + 1;
  P.W36 = P.W35 + N;

  // Triplet rows, ordering scratch, status flags, column map.
  P.IVECT = P.W35 + 2 * N;
  P.W38 = P.IVECT + NZ;
  P.W34 = (ORDOPT == 1 || ORDOPT == 3) ? P.W38 : P.W38 + 2 * N;
  const IWORD q4 = ceil_r(P.W34 + NZ - 1);
  P.W40 = I * q4 + 1;
  P.W41 = P.W40 + N;
  P.W39 = P.W40 + 2 * N;
  P.ICI = P.W39 + N + 1;
  P.JVECT = P.ICI;
}

// The room S of the work space left for the matrix and its factors once
// the copies are set aside, MAXA and the method group's factor arrays
// from ICI on; returns the next free real word.
IWORD place_factors(const Sizes& z, IWORD SPENDE, IWORD METHOD, IWORD SCLOPT, IWORD RSTOPT,
                    ORVK_SPOPT2_T& P) {
  const IWORD I = z.I, N = z.N, NZ = z.NZ, Z = z.Z;
  const IWORD a = z.ceil_r(P.ICI - 1) + 1;
  IWORD S = SPENDE;
  const bool m12 = (METHOD == 1 || METHOD == 2);
  // Methods 1 and 2 overwrite the matrix and B with their factors and work:
  // the copies behind the factors are laid out whatever RSTOPT, since the
  // accuracy check of the solution (and a redone elimination) reads the
  // caller's system there.
  if (m12) S -= NZ + (3 * N + NZ + 3) / I + Z + 6;
  if (RSTOPT == 1 && SCLOPT == 1 && !m12) S -= Z + NZ;
  if (METHOD == 2) S -= NZ + (N + NZ) / I + 6;

  const double x = 1.0 + 1.0 / static_cast<double>(I);
  IWORD end;  // next free real word
  if (METHOD == 2 || METHOD == 3) {
    const IWORD br = 2 * (S - (N + 1) / I - a - 10);
    P.MAXA = static_cast<IWORD>(static_cast<double>(br) / (3.0 * x));
    const IWORD h = P.MAXA / 2 + 1;
    P.W42 = P.ICI + P.MAXA;
    P.W32 = P.W42 + h;
    P.IA = (P.W32 + N + I - 1) / I + 1;
    P.W26 = P.IA + P.MAXA;
    end = P.W26 + h;
  } else if (METHOD == 5 || METHOD == 6) {
    const IWORD br = S - (2 * N + 2) / I - a - 16;
    P.MAXA = static_cast<IWORD>(static_cast<double>(br) / (2.0 * x));
    const IWORD h = P.MAXA / 2 + 1;
    P.W42 = P.ICI + P.MAXA;
    P.W43 = P.W42 + h;
    P.W32 = P.W43 + h;
    P.W33 = P.W32 + N + 1;
    P.IA = (P.W33 + N + I - 1) / I + 1;
    P.W26 = P.IA + P.MAXA;
    P.W27 = P.W26 + h;
    end = P.W27 + h;
  } else {
    const IWORD br = S - a - 4;
    P.MAXA = static_cast<IWORD>(static_cast<double>(br) / x);
    P.IA = (P.ICI + P.MAXA + I - 1) / I + 1;
    end = P.IA + P.MAXA;
  }
  return end;
}

// The copies behind the factor area, from real word END on; returns the
// next free real word.
IWORD place_copies(const Sizes& z, IWORD END, IWORD METHOD, IWORD SCLOPT, IWORD RSTOPT,
                   ORVK_SPOPT2_T& P) {
  const IWORD I = z.I, N = z.N, NZ = z.NZ, Z = z.Z;
  auto ceil_r = [&z](IWORD k) { return z.ceil_r(k); };
  const bool m12 = (METHOD == 1 || METHOD == 2);
  IWORD end = END;
  if (m12) {
    P.W48 = end;
    P.W44 = P.W48 + NZ;
    P.W45 = I * (P.W44 + Z - 1) + 1;
    P.W46 = P.W45 + N + 1;
    P.W47 = P.W46 + N + 1;
    P.W49 = P.W47 + NZ;
    end = ceil_r(P.W49 + N) + 1;
  } else if (RSTOPT == 1 && SCLOPT == 1) {
    P.W48 = end;
    P.W44 = P.W48 + NZ;
    end = P.W44 + Z;
  }
  if (METHOD == 2) {
    P.W50 = end;
    P.W52 = I * (P.W50 + NZ - 1) + 1;
    P.W51 = P.W52 + N;
    end = ceil_r(P.W51 + NZ - 1) + 1;
  }
  return end;
}

}  // namespace

// Straight-line evaluation of the partition formulas, in storage order
// (see the steps above).  Integer positions count integer words, real
// positions real words (I4FAC integers to a real).
IWORD ZWPART(IWORD N, IWORD NZ, IWORD SPENDE, IWORD ORDOPT, IWORD METHOD, IWORD SCLOPT,
             IWORD RSTOPT, IWORD I4FAC, IWORD NRHSMX, ORVK_SPOPT2_T& P) {
  if (N < 0 || NZ < 0 || I4FAC < 1 || NRHSMX < 0) return 0;
  const Sizes z{I4FAC, N, NZ, NRHSMX * N};
  place_leading(z, ORDOPT, SCLOPT, P);
  const IWORD end = place_factors(z, SPENDE, METHOD, SCLOPT, RSTOPT, P);
  return place_copies(z, end, METHOD, SCLOPT, RSTOPT, P) - 1;
}

}  // namespace orvika

namespace orvika {

bool sp_partition(IWORD N, IWORD NZ, IWORD SPENDE, IWORD ORDOPT, IWORD METHOD, IWORD SCLOPT,
                  IWORD RSTOPT, IWORD NRHSMX, ORVK_SPOPT2_T& P) {
  if (N > SPENDE || NZ > SPENDE) return false;
  const IWORD end = ZWPART(N, NZ, SPENDE, ORDOPT, METHOD, SCLOPT, RSTOPT, 1, NRHSMX, P);
  if (end < 1 || end > SPENDE) return false;
  const IWORD need = NZ + ((METHOD == 4 || METHOD == 5) ? N : 0);
  return P.MAXA >= need && P.MAXA >= 1;
}

bool sp_words_meet(IWORD a, IWORD la, IWORD b, IWORD lb) {
  using W = __int128;
  return la > 0 && lb > 0 && a < W{b} + lb && b < W{a} + la;
}

SpLayoutFault sp_check_layout(const ORVK_SPOPT2_T& C, IWORD N, IWORD NZ, IWORD METHOD,
                              IWORD NRHSMX, IWORD SPENDE, ORVK_SPOPT2_T& P) {
  const bool triplets = C.INPFRM == 1;
  const bool supplied = C.IORNIN == 1;
  const IWORD z = NRHSMX * N;
  // Order of the positions.
  bool inorder;
  if (!triplets)
    inorder = supplied ? (C.IRP >= 2 && C.IRP < C.IORN && C.IORN < C.ICI && C.ICI < C.IA)
                       : (C.IRP >= 2 && C.IRP < C.ICI && C.ICI < C.IA);
  else
    inorder = supplied ? (C.IORN >= 2 && C.IORN < C.IVECT && C.IVECT < C.JVECT && C.JVECT < C.IA)
                       : (C.IVECT >= 2 && C.IVECT < C.JVECT && C.JVECT < C.IA);
  if (!inorder) return SpLayoutFault::kOrder;
  // The caller's arrays must not overlap one another nor the right-hand
  // sides.  (The row pointers are a room matter, below.)
  struct Arr {
    IWORD pos, len;
  };
  const IWORD irp = triplets ? z + 1 : C.IRP;
  const Arr arr[5] = {{1, z},
                      {triplets ? C.JVECT : C.ICI, NZ},
                      {C.IA, NZ},
                      {C.IORN, supplied ? N : 0},
                      {C.IVECT, triplets ? NZ : 0}};
  for (int a = 0; a < 5; ++a)
    for (int b = a + 1; b < 5; ++b)
      if (sp_words_meet(arr[a].pos, arr[a].len, arr[b].pos, arr[b].len)) return SpLayoutFault::kOrder;
  // Room: every caller array inside the work space, the row pointers clear
  // of the other arrays (for triplets: below the row numbers), the
  // partition inside the work space, and no array asked to move up (the
  // row pointers and a supplied row order only move down).
  auto holds = [SPENDE](IWORD p, IWORD len) {
    return p >= 1 && len >= 0 && len <= SPENDE && p - 1 <= SPENDE - len;
  };
  if (!holds(irp, N + 1)) return SpLayoutFault::kRoom;
  for (const Arr& x : arr)
    if (x.len > 0 && !holds(x.pos, x.len)) return SpLayoutFault::kRoom;
  for (int a = 1; a < 5; ++a)
    if (sp_words_meet(irp, N + 1, arr[a].pos, arr[a].len)) return SpLayoutFault::kRoom;
  if (triplets && C.IVECT <= irp + N) return SpLayoutFault::kRoom;
  P = C;
  if (!sp_partition(N, NZ, SPENDE, C.ORDOPT, METHOD, C.SCLOPT, C.RSTOPT, NRHSMX, P))
    return SpLayoutFault::kRoom;
  if (irp < P.IRP || (supplied && C.IORN < P.IORN)) return SpLayoutFault::kRoom;
  return SpLayoutFault::kNone;
}

double sp_min_size(IWORD N, IWORD NZ, IWORD METHOD, IWORD I4FAC, double SPCFAC) {
  using W = __int128;  // 9 (N + NZ) stays exact for any N, NZ >= 0
  const W n = N, nz = NZ, i = I4FAC < 1 ? 1 : I4FAC;
  W base = 9 * (n + nz / 4 + (n + (5 * n) / 8 + nz / 2) / i) + 90;
  if (METHOD == 2) {
    base += (9 * (nz / 2 + (n + nz / 2) / i)) / 8;
    base += (9 * (nz + (n + nz) / i)) / 8;
  } else if (METHOD == 5) {
    base += (9 * (nz + (nz + 2 * n) / i)) / 8;
  }
  const double f = SPCFAC > 1.0 ? SPCFAC : 1.0;  // NaN and anything below 1 act as 1
  return std::trunc(f * static_cast<double>(base));
}

IWORD sp_min_spende(IWORD N, IWORD NZ, IWORD METHOD, IWORD I4FAC, double SPCFAC) {
  const double m = sp_min_size(N, NZ, METHOD, I4FAC, SPCFAC);
  return m < 0x1p63 ? static_cast<IWORD>(m) : std::numeric_limits<IWORD>::max();
}

}  // namespace orvika
