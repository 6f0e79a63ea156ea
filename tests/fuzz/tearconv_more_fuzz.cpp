// The step and update routines no other target reaches: the dogleg steps
// ORVK_DOGLG1 (dense), ORVK_DOGLG2 and ORVK_DOGLEG (coordinate Jacobian,
// IWORD and 16-bit indices) over rounds of new base, judgement and new
// step; the Broyden updates ORVK_BROYDP and ORVK_FBROYD; the bounded Newton
// step ORVK_NEWTDX on its double and binary128 paths; and the derivative
// twins G_ORVK_ROOTFM, G_ORVK_ACCITR and G_ORVK_NCONV, run beside their
// plain routines (or beside themselves without directions).  Orders,
// counts, offsets, modes and values from the input (zero, negative and
// huge counts, NaN, infinities, subnormals among the values), every array
// exactly as declared.  Text goes through the library's units to a sink.
// Promises checked where they are cheap:
//  - dogleg: with finite data the step is finite and no longer than the
//    radius; a new base sets ICOUNT to 1 and a new step adds 1; a judged
//    trial whose F.F is not a number, or above 2.25 times the base value,
//    is rejected, and a rejected trial restores the base X and F exactly;
//    a trial with F.F below the base value stands (new steps are asked
//    for only as the protocol allows: after a new base or a rejection);
//  - BROYDP: RMS, XOLD and FOLD as documented, H updated by the documented
//    formula (compared with the same formula in long double) and DX = -H F;
//  - FBROYD: FOLD := F, and the updated B maps the step onto the change of
//    F (the secant condition), or B is unchanged after a zero step;
//  - NEWTDX: DLO, DHI, G, the normal matrix and MODE 1 weights as
//    documented; a NaN gradient gives the zero step, other non-finite data
//    the NaN step; with finite data and finite uncrossed bounds the step is
//    finite and within them, and IPERM is a permutation; a step is finite
//    in every component or NaN in every one with nothing free;
//  - twins: the values equal those of the plain routine (G_ORVK_ROOTFM:
//    those of the twin without directions; any NaN equals any NaN), and a
//    twin asked for more than ORVK_G_PMAX directions stops through the
//    hook and changes nothing.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "fuzz_input.hpp"
#include "orvika/host_stub.h"
#include "orvika/nsolve.h"
#include "orvika/scalar_curves.h"
#include "orvika/scalar_roots.h"
#include "orvika/tearconv_accel.h"
#include "orvika/tearconv_newton.h"
#include "orvika/units.h"

using namespace orvika_fuzz;

namespace {

constexpr double kEps = std::numeric_limits<double>::epsilon();

[[noreturn]] void wrong(const char* what, double got, double bound = 0.0) {
  std::fprintf(stderr, "WRONG: %s (%.17g, bound %.17g)\n", what, got, bound);
  std::abort();
}

// Every record the library writes lands here (and is dropped); stops
// through the hook are counted.
std::size_t g_lines = 0;
std::size_t g_stops = 0;
void sink(void*, int, const char*, std::size_t) { ++g_lines; }
void stop_hook(const char*, std::size_t) { ++g_stops; }

void fresh() {
  orvk_host_reset();
  std::memset(&ORVK_DGLG1, 0, sizeof ORVK_DGLG1);
  orvk_unit_connect_sink(6, sink, nullptr);
  orvk_unit_connect_sink(0, sink, nullptr);
  orvk_set_stop_hook(stop_hook);
  g_stops = 0;
}

IWORD count(Input& in, IWORD lo, IWORD hi) { return in.byte() & 0x80 ? in.word() : in.range(lo, hi); }
double value(Input& in, bool plain) { return plain ? in.plain() : in.real(); }

bool finite_all(const double* v, std::int64_t n) {
  for (std::int64_t i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}
// Largest magnitude, NaN when an element is NaN.
double absmax(const double* v, std::int64_t n) {
  double m = 0.0;
  for (std::int64_t i = 0; i < n; ++i) {
    if (std::isnan(v[i])) return v[i];
    m = std::max(m, std::fabs(v[i]));
  }
  return m;
}
// Euclidean norm in long double, scaled by the largest magnitude.
long double norm2(const double* v, std::int64_t n) {
  const double m = absmax(v, n);
  if (!(m > 0.0) || !std::isfinite(m)) return m;
  long double s = 0.0L;
  for (std::int64_t i = 0; i < n; ++i) {
    const long double t = static_cast<long double>(v[i]) / m;
    s += t * t;
  }
  return m * std::sqrt(s);
}
bool same_bits(const double* a, const double* b, std::int64_t n) {
  return n <= 0 || std::memcmp(a, b, static_cast<std::size_t>(n) * sizeof(double)) == 0;
}
bool same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
// The same value: the same bits, or both not a number (whose payload and
// sign depend on the order in which operands meet, not on the value).
bool same_value(double a, double b) { return same(a, b) || (std::isnan(a) && std::isnan(b)); }
bool same_values(const double* a, const double* b, std::int64_t n) {
  for (std::int64_t i = 0; i < n; ++i)
    if (!same_value(a[i], b[i])) return false;
  return true;
}

// ---- dogleg ------------------------------------------------------------

// The Jacobian in one of the three forms, and J u for the caller's model.
struct Jacobian {
  int form = 0;  // 0 dense, 1 IWORD coordinates, 2 16-bit coordinates
  IWORD n = 0, nz = 0;
  Arr<double> a{0};
  Arr<IWORD> irow{0}, jcol{0};
  Arr<IDX16> irow16{0}, jcol16{0};
};

void dogleg(Input& in) {
  Jacobian J;
  J.form = in.byte() % 3;
  IWORD n = count(in, 0, 6);
  if (J.form == 2 && in.byte() == 0xA5) n = 32768 + in.range(0, 3);  // refused order
  const bool refused = J.form == 2 && n > 32767;
  const std::int64_t ln = refused ? 0 : declared(n);
  if (ln < 0 || (!refused && n > 64)) return;
  const bool plain = in.byte() & 3;
  J.n = n;
  if (J.form == 0) {
    J.a = Arr<double>(declared(__int128{held(n)} * held(n)));
    for (std::int64_t k = 0; k < J.a.size(); ++k) J.a[k] = in.byte() & 1 ? value(in, plain) : 0.0;
    if (plain && (in.byte() & 1))
      for (std::int64_t i = 0; i < ln; ++i) J.a[i * (ln + 1)] = 4.0 + in.range(0, 16);
  } else {
    J.nz = count(in, 0, 12);
    const std::int64_t lz = declared(J.nz);
    if (lz < 0 || lz > 256) return;
    J.a = Arr<double>(lz);
    J.irow = Arr<IWORD>(J.form == 1 ? lz : 0);
    J.jcol = Arr<IWORD>(J.form == 1 ? lz : 0);
    J.irow16 = Arr<IDX16>(J.form == 2 ? lz : 0);
    J.jcol16 = Arr<IDX16>(J.form == 2 ? lz : 0);
    for (std::int64_t k = 0; k < lz; ++k) {
      const std::uint8_t s = in.byte();
      const IWORD i = s & 0x40 ? in.word() : 1 + in.range(0, n > 0 ? n - 1 : 0);
      const IWORD j = s & 0x80 ? in.word() : 1 + in.range(0, n > 0 ? n - 1 : 0);
      if (J.form == 1) {
        J.irow[k] = i;
        J.jcol[k] = j;
      } else {
        J.irow16[k] = static_cast<IDX16>(i);
        J.jcol16[k] = static_cast<IDX16>(j);
      }
      J.a[k] = value(in, plain);
    }
  }
  Arr<double> x(ln), dxn(ln), dx(ln), f(ln), w(declared(__int128{4} * held(n)));
  for (std::int64_t i = 0; i < ln; ++i) {
    x[i] = value(in, plain);
    dxn[i] = value(in, plain);
    f[i] = value(in, plain);
    dx[i] = in.byte() & 1 ? 0.0 : value(in, plain);
  }
  if (in.byte() & 1)
    for (std::int64_t k = 0; k < w.size(); ++k) w[k] = in.real();
  double delta = in.byte() & 1 ? in.range(1, 64) / 8.0 : in.real();
  IWORD icount = in.byte() & 1 ? 0 : in.word();
  // Base point of the last new base or new step (the one a judgement
  // restores), and whether the record and state are the routine's own.
  std::vector<double> bx(static_cast<std::size_t>(ln)), bf(static_cast<std::size_t>(ln));
  bool based = false;
  // Whether positions 1..2N of W (t g and g) are as the last new base left
  // them: a judgement that keeps its trial point overwrites g, and a new
  // step may then not follow (only a new base or a rejection).
  bool gradient = false;
  double ff0 = 0.0;
  for (int round = 0; round < 12; ++round) {
    const std::uint8_t ms = in.byte();
    IWORD mode = ms % 4 == 3 ? in.word() : static_cast<IWORD>(ms % 4);  // 0 new base too
    if (ms % 4 == 0) mode = ORVK_DOGLEG_NEW_BASE;
    const IWORD icount_in = icount;
    const double delta_in = delta;
    const bool data_finite = finite_all(x.data(), ln) && finite_all(f.data(), ln) &&
                             finite_all(dxn.data(), ln) && finite_all(J.a.data(), J.a.size());
    IWORD iflag = -99;
    std::vector<double> xin(x.data(), x.data() + ln), fin(f.data(), f.data() + ln);
    switch (J.form) {
      case 0:
        ORVK_DOGLG1(&n, &J.nz, x.data(), dxn.data(), dx.data(), f.data(), J.a.data(), w.data(),
                    &delta, &icount, &mode, &iflag);
        break;
      case 1:
        ORVK_DOGLG2(&n, &J.nz, x.data(), dxn.data(), dx.data(), f.data(), J.irow.data(),
                    J.jcol.data(), J.a.data(), w.data(), &delta, &icount, &mode, &iflag);
        break;
      default:
        ORVK_DOGLEG(&n, &J.nz, x.data(), dxn.data(), dx.data(), f.data(), J.irow16.data(),
                    J.jcol16.data(), J.a.data(), w.data(), &delta, &icount, &mode, &iflag);
        break;
    }
    if (refused) {
      if (iflag != ORVK_DOGLEG_TOO_LARGE) wrong("ORVK_DOGLEG above 32767 not refused", double(iflag));
      return;
    }
    if (iflag != ORVK_DOGLEG_ACCEPTED && iflag != ORVK_DOGLEG_REJECTED) wrong("dogleg IFLAG", double(iflag));
    if (mode != ORVK_DOGLEG_JUDGE && mode != ORVK_DOGLEG_NEW_STEP && icount != 1)
      wrong("dogleg new base: ICOUNT not 1", double(icount));
    if (n < 1) return;
    if (mode == ORVK_DOGLEG_NEW_STEP && icount_in < std::numeric_limits<IWORD>::max() &&
        icount != icount_in + 1)
      wrong("dogleg new step: ICOUNT not one more", double(icount));
    if (mode == ORVK_DOGLEG_NEW_STEP && !(based && gradient)) {
      // A new step without a base point and gradient of the routine's own:
      // the record is not what the protocol asks for; nothing is promised.
      based = false;
    } else if (mode != ORVK_DOGLEG_JUDGE) {
      if (mode != ORVK_DOGLEG_NEW_STEP) gradient = true;
      based = true;
      ff0 = ORVK_DGLG1.FF0;
      bx.assign(x.data(), x.data() + ln);
      bf.assign(f.data(), f.data() + ln);
      if (!same_bits(x.data(), xin.data(), ln) || !same_bits(f.data(), fin.data(), ln))
        wrong("dogleg step changed X or F", 0);
      // The step lies within the radius (the Newton step when it fits).
      const double sz = absmax(x.data(), ln) + absmax(f.data(), ln) + absmax(dxn.data(), ln) +
                        absmax(J.a.data(), J.a.size());
      if (data_finite && sz < 1e120 && std::isfinite(delta_in) && delta_in > 1e-120 &&
          delta_in < 1e120) {
        if (!finite_all(dx.data(), ln)) wrong("dogleg step not finite from finite data", 0);
        const long double len = norm2(dx.data(), ln);
        const long double bound = delta_in * (1.0L + 1e-9L);
        if (len > bound) wrong("dogleg step longer than the radius", double(len), delta_in);
      }
    } else if (based) {
      // Judgement of the trial point in X, F against the saved base.
      const long double ff1 = [&] {
        long double s = 0.0L;
        for (std::int64_t i = 0; i < ln; ++i) s += static_cast<long double>(fin[i]) * fin[i];
        return s;
      }();
      const bool nan1 = std::isnan(static_cast<double>(ff1));
      if (nan1 && iflag != ORVK_DOGLEG_REJECTED) wrong("dogleg: NaN trial not rejected", 0);
      if (std::isfinite(ff0) && std::isfinite(static_cast<double>(ff1)) && ff1 < 1e300L) {
        if (ff1 > 2.25L * ff0 * (1.0L + 1e-12L) + 1e-300L && iflag != ORVK_DOGLEG_REJECTED)
          wrong("dogleg: rise above 2.25 F.F not rejected", double(ff1), ff0);
        if (ff1 < ff0 * (1.0L - 1e-12L) && iflag == ORVK_DOGLEG_REJECTED)
          wrong("dogleg: descent rejected", double(ff1), ff0);
      }
      if (iflag == ORVK_DOGLEG_REJECTED &&
          (!same_bits(x.data(), bx.data(), ln) || !same_bits(f.data(), bf.data(), ln)))
        wrong("dogleg: rejection did not restore the base", 0);
      if (iflag == ORVK_DOGLEG_ACCEPTED) gradient = false;
      if (std::isnan(delta)) {
        // a radius that is not a number from numbers is a fault
        if (data_finite && std::isfinite(ff0) && !nan1 && finite_all(dx.data(), ln))
          wrong("dogleg judgement: radius not a number", delta);
      }
    }
    if (in.empty()) return;
    // The caller's part of a round: evaluate the trial (X + DX, F from the
    // input or the linear model), and now and then meddle.
    const std::uint8_t c = in.byte();
    if ((c & 3) == 0) {
      for (std::int64_t i = 0; i < ln; ++i) {
        x[i] += dx[i];
        f[i] = value(in, plain);
      }
    } else if ((c & 3) == 1) {
      for (std::int64_t i = 0; i < ln; ++i) {
        x[i] += dx[i];
        f[i] *= 0.5;
      }
    }
    if ((c & 0x1c) == 0x1c) {
      based = false;
      gradient = false;
      w[in.range(0, std::max<std::int64_t>(w.size(), 1) - 1) % std::max<std::int64_t>(w.size(), 1)] =
          in.real();
    }
    if (c & 0x20) delta = in.byte() & 1 ? in.range(1, 64) / 8.0 : in.real();
    if (c & 0x40) icount = in.word();
  }
}

// ---- Broyden updates ---------------------------------------------------

void broydp(Input& in) {
  const IWORD n = count(in, 0, 6);
  const std::int64_t ln = declared(n), lh = declared(__int128{held(n)} * held(n)),
                     lw = declared(__int128{2} * held(n));
  if (ln < 0 || lh < 0 || lw < 0 || n > 40) return;
  const bool plain = in.byte() & 3;
  Arr<double> h(lh), x(ln), f(ln), xold(ln), fold(ln), dx(ln), work(lw);
  for (std::int64_t k = 0; k < lh; ++k) h[k] = in.byte() & 1 ? value(in, plain) : 0.0;
  if (in.byte() & 1)
    for (std::int64_t i = 0; i < ln; ++i) h[i * (ln + 1)] = -1.0;
  for (std::int64_t i = 0; i < ln; ++i) {
    fold[i] = value(in, plain);
    dx[i] = value(in, plain);
  }
  for (int round = 0; round < 6; ++round) {
    IWORD iflag = in.byte() & 1 ? ORVK_BROYDP_FIRST : in.word();
    if (round > 0 && (in.byte() & 1)) iflag = 0;
    for (std::int64_t i = 0; i < ln; ++i) {
      x[i] = value(in, plain);
      f[i] = value(in, plain);
    }
    std::vector<double> h0(h.data(), h.data() + lh), s(dx.data(), dx.data() + ln),
        f0(fold.data(), fold.data() + ln);
    double rms = -1.0;
    ORVK_BROYDP(&iflag, &n, h.data(), &rms, x.data(), f.data(), xold.data(), fold.data(),
                dx.data(), work.data());
    if (n <= 0) {
      if (rms != 0.0) wrong("ORVK_BROYDP RMS for N <= 0", rms);
      return;
    }
    if (!same_bits(xold.data(), x.data(), ln) || !same_bits(fold.data(), f.data(), ln))
      wrong("ORVK_BROYDP XOLD, FOLD not X, F", 0);
    const double fm = absmax(f.data(), ln);
    if (std::isfinite(fm) && fm < 1e150 && fm > 1e-150) {
      long double ss = 0.0L;
      for (std::int64_t i = 0; i < ln; ++i) ss += static_cast<long double>(f[i]) * f[i];
      const long double r = std::sqrt(ss / n);
      if (std::fabs(static_cast<long double>(rms) - r) > 1e-13L * r) wrong("ORVK_BROYDP RMS", rms, double(r));
    }
    // The documented update, in long double, on moderate data.
    const double mag = std::max({absmax(h0.data(), lh), absmax(s.data(), ln), absmax(f0.data(), ln),
                                 absmax(f.data(), ln)});
    if (plain && mag < 1e6 && std::isfinite(mag)) {
      std::vector<long double> he(h0.begin(), h0.end());
      if (iflag != ORVK_BROYDP_FIRST) {
        long double ss = 0.0L, shf = 0.0L, ssh = 0.0L;
        std::vector<long double> r(ln), u(ln);
        for (std::int64_t i = 0; i < ln; ++i) {
          long double hy = 0.0L, hf = 0.0L;
          for (std::int64_t j = 0; j < ln; ++j) {
            hy += h0[i + j * ln] * (static_cast<long double>(f[j]) - f0[j]);
            hf += h0[i + j * ln] * static_cast<long double>(f[j]);
          }
          r[i] = hy - s[i];
          ss += static_cast<long double>(s[i]) * s[i];
          shf += hf * s[i];
          ssh += std::fabs(hf * s[i]);
        }
        for (std::int64_t j = 0; j < ln; ++j) {
          long double t = 0.0L;
          for (std::int64_t i = 0; i < ln; ++i) t += h0[i + j * ln] * static_cast<long double>(s[i]);
          u[j] = t;
        }
        long double lam = 1.0L;
        if (shf < 0.0L) lam = std::max(0.1L, ss / (ss - shf));
        const long double den = ss + lam * shf;
        if (ss > 0.0L && std::fabs(den) < 1e-6L * (ss + lam * ssh)) return;  // cancellation
        const long double c = ss > 0.0L && den != 0.0L ? lam / den : 0.0L;
        for (std::int64_t j = 0; j < ln; ++j)
          for (std::int64_t i = 0; i < ln; ++i) he[i + j * ln] -= c * r[i] * u[j];
        long double scale = 0.0L;
        for (std::int64_t k = 0; k < lh; ++k) scale = std::max(scale, std::fabs(he[k]));
        for (std::int64_t i = 0; i < ln; ++i)
          for (std::int64_t j = 0; j < ln; ++j)
            scale = std::max(scale, std::fabs(h0[i + j * ln]) + std::fabs(c * r[i] * u[j]));
        for (std::int64_t k = 0; k < lh; ++k)
          if (!(std::fabs(h[k] - he[k]) <= 1e-9L * scale * n + 1e-300L))
            wrong("ORVK_BROYDP update not the documented one", h[k], double(he[k]));
      } else if (!same_bits(h.data(), h0.data(), lh)) {
        wrong("ORVK_BROYDP first call changed H", 0);
      }
      // DX = -H F with the new H.
      for (std::int64_t i = 0; i < ln; ++i) {
        long double t = 0.0L, m = 0.0L;
        for (std::int64_t j = 0; j < ln; ++j) {
          t -= static_cast<long double>(h[i + j * ln]) * f[j];
          m += std::fabs(static_cast<long double>(h[i + j * ln]) * f[j]);
        }
        if (!(std::fabs(dx[i] - t) <= 8.0L * n * kEps * m + 1e-300L)) wrong("ORVK_BROYDP DX not -H F", dx[i], double(t));
      }
    }
    if (in.empty()) return;
  }
}

void fbroyd(Input& in) {
  const IWORD n = count(in, 0, 6);
  const std::int64_t ln = declared(n), lh = declared(__int128{held(n)} * held(n));
  if (ln < 0 || lh < 0 || n > 40) return;
  const bool plain = in.byte() & 3;
  Arr<double> b(lh), dx(ln), f(ln), fold(ln);
  for (std::int64_t k = 0; k < lh; ++k) b[k] = in.byte() & 1 ? value(in, plain) : 0.0;
  for (int round = 0; round < 6; ++round) {
    for (std::int64_t i = 0; i < ln; ++i) {
      const std::uint8_t s = in.byte();
      dx[i] = s & 1 ? 0.0 : value(in, plain);
      if (s & 2) dx[i] = std::ldexp(dx[i], static_cast<int>(in.range(-1070, 1020)));
      f[i] = value(in, plain);
      fold[i] = value(in, plain);
    }
    std::vector<double> b0(b.data(), b.data() + lh), f0(fold.data(), fold.data() + ln);
    ORVK_FBROYD(&n, dx.data(), f.data(), fold.data(), b.data());
    if (n <= 0) return;
    if (!same_bits(fold.data(), f.data(), ln)) wrong("ORVK_FBROYD FOLD not F", 0);
    bool zero = true;
    for (std::int64_t i = 0; i < ln; ++i) zero = zero && dx[i] == 0.0;
    if (zero && !same_bits(b.data(), b0.data(), lh)) wrong("ORVK_FBROYD changed B after a zero step", 0);
    // Secant condition B s = y on data whose sums stay in range.
    const double sm = absmax(dx.data(), ln);
    const double mag = std::max({absmax(b0.data(), lh), absmax(f.data(), ln), absmax(f0.data(), ln)});
    if (!zero && std::isfinite(sm) && std::isfinite(mag) && mag < 1e100 && sm > 0.0 &&
        finite_all(b.data(), lh)) {
      long double ss = 0.0L;
      for (std::int64_t j = 0; j < ln; ++j) ss += static_cast<long double>(dx[j] / sm) * (dx[j] / sm);
      for (std::int64_t i = 0; i < ln; ++i) {
        long double bs = 0.0L, m = 0.0L, bs0 = 0.0L;
        for (std::int64_t j = 0; j < ln; ++j) {
          bs += static_cast<long double>(b[i + j * ln]) * dx[j];
          bs0 += static_cast<long double>(b0[i + j * ln]) * dx[j];
          m += std::fabs(static_cast<long double>(b[i + j * ln]) * dx[j]) +
               std::fabs(static_cast<long double>(b0[i + j * ln]) * dx[j]);
        }
        const long double y = static_cast<long double>(f[i]) - f0[i];
        // The change of row i is c s' with c = (y - B0 s)/s's; its own
        // rounding is of the order of |c| |s|^2 eps.  A correction below
        // the subnormal range cannot be represented: c and each c s(j) may
        // lose up to the smallest subnormal, which B s then shows times
        // s's and |s|.
        const long double c = std::fabs(y - bs0);
        long double s1 = 0.0L;
        for (std::int64_t j = 0; j < ln; ++j) s1 += std::fabs(static_cast<long double>(dx[j]));
        const long double tiny = std::numeric_limits<double>::denorm_min();
        const long double bound = 64.0L * n * kEps * (m + c + std::fabs(y)) +
                                  4.0L * tiny * (s1 + ss * sm * static_cast<long double>(sm)) + 1e-290L;
        if (!(std::fabs(bs - y) <= bound))
          wrong("ORVK_FBROYD updated B misses the secant condition", double(bs - y), double(bound));
      }
    }
    if (in.empty()) return;
  }
}

// ---- bounded Newton step -----------------------------------------------

void newtdx(Input& in) {
  const IWORD n = count(in, 0, 6);
  const std::int64_t ln = declared(n), lh = declared(__int128{held(n)} * held(n)),
                     lw = declared(__int128{3} * held(n));
  if (ln < 0 || lh < 0 || lw < 0 || n > 24) return;
  const bool plain = in.byte() & 3;
  VLK_DBGOUT[VLK_W_EXTPRC - 1] = in.byte() & 1 ? 1 : in.word();
  const IWORD mode = in.byte() & 1 ? in.range(0, 2) : in.word();
  Arr<double> x(ln), f(ln), dx(ln), xl(ln), xh(ln), dlo(ln), dhi(ln), a(lh), h(lh), g(ln), w(lw),
      dwt(ln);
  Arr<IWORD> iperm(ln);
  for (std::int64_t k = 0; k < lh; ++k) a[k] = in.byte() & 1 ? value(in, plain) : 0.0;
  if (plain && (in.byte() & 1))
    for (std::int64_t i = 0; i < ln; ++i) a[i * (ln + 1)] = 2.0 + in.range(0, 16);
  for (std::int64_t i = 0; i < ln; ++i) {
    const std::uint8_t s = in.byte();
    x[i] = value(in, plain);
    f[i] = value(in, plain);
    xl[i] = s & 1 ? x[i] - in.range(0, 64) / 8.0 : in.real();
    xh[i] = s & 2 ? x[i] + in.range(0, 64) / 8.0 : in.real();
    if (s & 4) xh[i] = xl[i];
    dwt[i] = s & 8 ? 1.0 + in.range(0, 8) : in.real();
    dx[i] = in.real();
  }
  std::vector<double> dwt0(dwt.data(), dwt.data() + ln);
  IWORD nfree = -7;
  ORVK_NEWTDX(&n, x.data(), f.data(), dx.data(), xl.data(), xh.data(), dlo.data(), dhi.data(),
              a.data(), h.data(), g.data(), iperm.data(), &nfree, w.data(), &mode, dwt.data());
  if (n <= 0) {
    if (nfree != 0) wrong("ORVK_NEWTDX N <= 0: NFREE", double(nfree));
    return;
  }
  for (std::int64_t i = 0; i < ln; ++i) {
    if (!same(dlo[i], xl[i] - x[i]) || !same(dhi[i], xh[i] - x[i])) wrong("ORVK_NEWTDX DLO/DHI", double(i));
  }
  if (mode <= 0 || mode >= 2) {
    if (!same_bits(dwt.data(), dwt0.data(), ln)) wrong("ORVK_NEWTDX changed DWT with MODE != 1", 0);
  }
  const double* wt = mode >= 1 ? dwt.data() : nullptr;
  const double amag = absmax(a.data(), lh), fmag = absmax(f.data(), ln);
  bool moderate = std::isfinite(amag) && std::isfinite(fmag) && amag < 1e60 && fmag < 1e60;
  if (wt)
    for (std::int64_t i = 0; i < ln; ++i) moderate = moderate && std::isfinite(wt[i]) && std::fabs(wt[i]) > 1e-60 && std::fabs(wt[i]) < 1e60;
  if (moderate && mode == 1) {
    for (std::int64_t i = 0; i < ln; ++i) {
      long double big = 1e-10L, mag = 0.0L;
      for (std::int64_t j = 0; j < ln; ++j) {
        long double s = 0.0L, m = 0.0L;
        for (std::int64_t k = 0; k < ln; ++k) {
          s += static_cast<long double>(a[k + i * ln]) * a[k + j * ln];
          m += std::fabs(static_cast<long double>(a[k + i * ln]) * a[k + j * ln]);
        }
        big = std::max(big, std::fabs(s));
        mag = std::max(mag, m);
      }
      if (!(std::fabs(dwt[i] - big) <= 8.0L * n * kEps * mag + 1e-12L * big))
        wrong("ORVK_NEWTDX MODE 1 weight", dwt[i], double(big));
    }
  }
  bool gnan = false;
  for (std::int64_t i = 0; i < ln; ++i) gnan = gnan || std::isnan(g[i]);
  if (gnan) {
    if (nfree != 0) wrong("ORVK_NEWTDX NaN gradient: NFREE", double(nfree));
    for (std::int64_t i = 0; i < ln; ++i)
      if (dx[i] != 0.0 || iperm[i] != i + 1) wrong("ORVK_NEWTDX NaN gradient: step", double(i));
    return;
  }
  bool finite = finite_all(g.data(), ln);
  for (std::int64_t j = 0; j < ln; ++j)
    for (std::int64_t i = 0; i <= j; ++i) finite = finite && std::isfinite(h[i + j * ln]);
  if (!finite) {
    if (nfree != 0) wrong("ORVK_NEWTDX non-finite data: NFREE", double(nfree));
    for (std::int64_t i = 0; i < ln; ++i)
      if (!std::isnan(dx[i]) || iperm[i] != i + 1) wrong("ORVK_NEWTDX non-finite data: step", double(i));
    return;
  }
  if (moderate) {
    // G and the normal matrix as documented.  A product below the normal
    // range keeps only an absolute accuracy of the smallest subnormal,
    // which the division by a weight enlarges.
    long double wmin = 1.0L;
    if (wt)
      for (std::int64_t k = 0; k < ln; ++k) wmin = std::min(wmin, std::fabs(static_cast<long double>(wt[k])));
    const long double under = 2.0L * n * std::numeric_limits<double>::denorm_min() / wmin;
    for (std::int64_t i = 0; i < ln; ++i) {
      long double s = 0.0L, m = 0.0L;
      for (std::int64_t k = 0; k < ln; ++k) {
        const long double t = static_cast<long double>(a[k + i * ln]) * f[k] / (wt ? wt[k] : 1.0);
        s -= t;
        m += std::fabs(t);
      }
      if (!(std::fabs(g[i] - s) <= 8.0L * n * kEps * m + under + 1e-300L)) wrong("ORVK_NEWTDX G", g[i], double(s));
      for (std::int64_t j = i; j < ln; ++j) {
        long double hs = 0.0L, hm = 0.0L;
        for (std::int64_t k = 0; k < ln; ++k) {
          const long double t =
              static_cast<long double>(a[k + i * ln]) * a[k + j * ln] / (wt ? wt[k] : 1.0);
          hs += t;
          hm += std::fabs(t);
        }
        if (!(std::fabs(h[i + j * ln] - hs) <= 8.0L * n * kEps * hm + under + 1e-300L))
          wrong("ORVK_NEWTDX normal matrix", h[i + j * ln], double(hs));
      }
    }
  }
  if (nfree < 0 || nfree > n) wrong("ORVK_NEWTDX NFREE", double(nfree));
  std::vector<char> seen(static_cast<std::size_t>(ln), 0);
  for (std::int64_t i = 0; i < ln; ++i) {
    if (iperm[i] < 1 || iperm[i] > n || seen[static_cast<std::size_t>(iperm[i] - 1)])
      wrong("ORVK_NEWTDX IPERM not a permutation", double(iperm[i]));
    seen[static_cast<std::size_t>(iperm[i] - 1)] = 1;
  }
  // A finite box of moderate size on moderate data has a finite minimiser
  // that the QP's sums reach without overflow (bounds near the end of the
  // range make q itself overflow there, and the QP then reports none).
  bool boxed = moderate;
  for (std::int64_t i = 0; i < ln; ++i)
    boxed = boxed && std::fabs(dlo[i]) <= 1e100 && std::fabs(dhi[i]) <= 1e100 && dlo[i] <= dhi[i];
  // A step is finite in every component, or no step at all: NaN in every
  // component with nothing free.
  if (!finite_all(dx.data(), ln)) {
    if (nfree != 0) wrong("ORVK_NEWTDX no step: NFREE", double(nfree));
    for (std::int64_t i = 0; i < ln; ++i)
      if (!std::isnan(dx[i]) || iperm[i] != i + 1) wrong("ORVK_NEWTDX no step: step", double(i));
  }
  for (std::int64_t i = 0; i < ln; ++i) {
    if (boxed && !std::isfinite(dx[i])) wrong("ORVK_NEWTDX step not finite in a finite box", double(i));
    if (std::isfinite(dx[i]) && std::isfinite(dlo[i]) && std::isfinite(dhi[i]) && dlo[i] <= dhi[i]) {
      const double tol = 1e-9 * (1.0 + std::fabs(dlo[i]) + std::fabs(dhi[i]));
      if (dx[i] < dlo[i] - tol || dx[i] > dhi[i] + tol) wrong("ORVK_NEWTDX step outside its bounds", dx[i]);
    }
  }
}

// ---- derivative twins --------------------------------------------------

IWORD directions(Input& in) {
  const std::uint8_t s = in.byte();
  if ((s & 0x0f) == 0x0f) return in.word();
  if ((s & 0x0f) == 0x0e) return ORVK_G_PMAX - 1 + in.range(0, 2);  // at and beside the limit
  return static_cast<IWORD>(s & 3);
}

double model_f(Input& in, std::uint8_t kind, double c0, double c1, double x) {
  switch (kind % 4) {
    case 0:
    case 1:
      return c0 + c1 * x;
    case 2:
      return x < c0 ? -1.0 : 1.0;
    default:
      return in.byte() & 1 ? in.plain() : in.real();
  }
}

void g_rootfm(Input& in) {
  const IWORD gp = directions(in);
  const IWORD np = gp > 0 ? gp : 0;
  if (np > ORVK_G_PMAX) {
    // Above the limit: the stop hook is called and nothing changes.
    IWORD code = ORVK_ROOTFM_START, ld = 1;
    double x = 0.5, f = 1.0, w[16] = {0, 1, 1e-8, 1e-8, 0.1};
    double w0[16];
    std::memcpy(w0, w, sizeof w);
    G_ORVK_ROOTFM(&gp, &code, &x, nullptr, &ld, &f, nullptr, &ld, w, nullptr, &ld);
    if (g_stops != 1 || code != ORVK_ROOTFM_START || x != 0.5 || f != 1.0 || !same_bits(w, w0, 16))
      wrong("G_ORVK_ROOTFM above the limit changed something", double(gp));
    return;
  }
  const IWORD ldw = in.byte() & 7 ? np : in.word();
  const std::int64_t lgw = np > 0 ? declared(__int128{held(ldw)} * 16) : 0;
  if (lgw < 0) return;
  const IWORD zero = 0, ld0 = 1;
  Arr<double> w(16), v(16), gw(lgw), gx(np), gf(np);
  for (int k = 0; k < 6; ++k) w[k] = in.byte() & 1 ? in.plain() : in.real();
  if (in.byte() & 1)
    for (int k = 6; k < 16; ++k) w[k] = in.real();
  for (std::int64_t k = 0; k < lgw; ++k) gw[k] = in.plain();
  for (std::int64_t k = 0; k < np; ++k) gx[k] = in.plain();
  for (int k = 0; k < 16; ++k) v[k] = w[k];
  IWORD code = in.byte() & 1 ? ORVK_ROOTFM_START : in.word(), vcode = code;
  double x = in.byte() & 1 ? in.plain() : in.real(), vx = x;
  const std::uint8_t kind = in.byte();
  const double c0 = in.plain(), c1 = in.byte() & 1 ? in.plain() : in.real();
  for (int round = 0; round < 200; ++round) {
    double f = model_f(in, kind, c0, c1, x), vf = f;
    for (std::int64_t k = 0; k < np; ++k) gf[k] = in.byte() & 1 ? c1 * gx[k] : in.real();
    std::vector<double> gw0(gw.data(), gw.data() + lgw);
    const IWORD code_in = code;
    G_ORVK_ROOTFM(&gp, &code, &x, gx.data(), &ld0, &f, gf.data(), &ld0, w.data(), gw.data(), &ldw);
    G_ORVK_ROOTFM(&zero, &vcode, &vx, nullptr, &ld0, &vf, nullptr, &ld0, v.data(), nullptr, &ld0);
    if (np > 0 && ldw < np) {
      if (code_in > 0 && code != ORVK_ROOTFM_OUTSIDE_BOUNDS) wrong("G_ORVK_ROOTFM LDG_W < G_P: code", double(code));
      if (!same_bits(gw.data(), gw0.data(), lgw)) wrong("G_ORVK_ROOTFM LDG_W < G_P wrote G_W", 0);
      return;
    }
    if (code != vcode || !same_value(x, vx) || !same_value(f, vf) || !same_values(w.data(), v.data(), 16))
      wrong("G_ORVK_ROOTFM values depend on the directions", double(code), double(vcode));
    if (code <= 0) {
      if (code < ORVK_ROOTFM_OUTSIDE_BRACKET) wrong("G_ORVK_ROOTFM code", double(code));
      return;
    }
    if (code > ORVK_ROOTFM_REQ_EXTRAP || code == ORVK_ROOTFM_START) wrong("G_ORVK_ROOTFM request code", double(code));
    if (in.empty()) return;
  }
}

void g_accitr(Input& in) {
  const IWORD gp = directions(in);
  const IWORD np = gp > 0 ? gp : 0;
  const IWORD n = count(in, 0, 5);
  const std::int64_t ln = declared(n);
  if (ln < 0 || n > 16) return;
  const bool over = np > ORVK_G_PMAX;
  const std::int64_t lg = over ? 0 : np > 0 ? ORVK_G_LD : 0;
  Arr<double> x(ln), dx(ln), dxold(ln), gx(lg * ln), gdx(lg * ln), gdo(lg * ln), gs(lg), gt(lg);
  Arr<double> px(ln), pdo(ln);
  IWORD iter = in.byte() & 1 ? 0 : in.word(), mode = in.byte() & 1 ? in.range(-2, 2) : in.word();
  double tmin = in.real(), tmax = in.byte() & 1 ? 10.0 : in.real(), stpmax = in.real(),
         t = in.byte() & 1 ? 1.0 : in.real();
  const bool plain = in.byte() & 1;
  for (std::int64_t i = 0; i < ln; ++i) {
    x[i] = value(in, plain);
    dxold[i] = value(in, plain);
  }
  for (std::int64_t k = 0; k < lg * ln; ++k) {
    gx[k] = in.plain();
    gdo[k] = in.plain();
  }
  for (std::int64_t k = 0; k < lg; ++k) {
    gs[k] = in.plain();
    gt[k] = in.plain();
  }
  IWORD piter = iter, pmode = mode;
  double ptmin = tmin, ptmax = tmax, pstp = stpmax, pt = t;
  for (std::int64_t i = 0; i < ln; ++i) {
    px[i] = x[i];
    pdo[i] = dxold[i];
  }
  for (int round = 0; round < 8; ++round) {
    for (std::int64_t i = 0; i < ln; ++i) dx[i] = value(in, plain);
    for (std::int64_t k = 0; k < lg * ln; ++k) gdx[k] = in.plain();
    if (over) {
      const IWORD it0 = iter;
      const double x0 = ln > 0 ? x[0] : 0.0;
      G_ORVK_ACCITR(&gp, &iter, &n, &mode, &tmin, &tmax, &stpmax, gs.data(), &t, gt.data(),
                    x.data(), gx.data(), dx.data(), gdx.data(), dxold.data(), gdo.data());
      if (g_stops != 1 || iter != it0 || (ln > 0 && !same(x[0], x0)))
        wrong("G_ORVK_ACCITR above the limit changed something", double(gp));
      return;
    }
    G_ORVK_ACCITR(&gp, &iter, &n, &mode, &tmin, &tmax, &stpmax, gs.data(), &t, gt.data(), x.data(),
                  gx.data(), dx.data(), gdx.data(), dxold.data(), gdo.data());
    ORVK_ACCITR(&piter, &n, &pmode, &ptmin, &ptmax, &pstp, &pt, px.data(), dx.data(), pdo.data());
    if (iter != piter || mode != pmode || !same_value(tmin, ptmin) || !same_value(tmax, ptmax) ||
        !same_value(stpmax, pstp) || !same_value(t, pt) || !same_values(x.data(), px.data(), ln) ||
        !same_values(dxold.data(), pdo.data(), ln))
      wrong("G_ORVK_ACCITR values differ from ORVK_ACCITR", t, pt);
    if (in.empty()) return;
  }
}

void g_nconv(Input& in) {
  const IWORD gp = directions(in);
  const IWORD np = gp > 0 ? gp : 0;
  const IWORD n = count(in, 0, 4);
  const std::int64_t ln = declared(n), lh = declared(__int128{held(n)} * held(n));
  if (ln < 0 || lh < 0 || n > 8) return;
  const bool over = np > ORVK_G_PMAX;
  const std::int64_t lg = over ? 0 : np > 0 ? ORVK_G_LD : 0;
  const bool plain = in.byte() & 1;
  Arr<double> x(ln), f(ln), s(ln), xold(ln), fold(ln), h(lh);
  Arr<double> ps(ln), pxold(ln), pfold(ln), ph(lh);
  Arr<double> gx(lg * ln), gf(lg * ln), gs(lg * ln), gxo(lg * ln), gfo(lg * ln), gh(lg * lh);
  IWORD iflag = in.byte() & 1 ? in.range(-1, 4) : in.word();
  for (std::int64_t k = 0; k < lh; ++k) h[k] = in.byte() & 1 ? value(in, plain) : 0.0;
  for (std::int64_t i = 0; i < ln; ++i) {
    s[i] = value(in, plain);
    fold[i] = value(in, plain);
    xold[i] = value(in, plain);
  }
  for (std::int64_t k = 0; k < lg * lh; ++k) gh[k] = in.byte() & 1 ? in.plain() : 0.0;
  for (std::int64_t k = 0; k < lg * ln; ++k) {
    gs[k] = in.plain();
    gfo[k] = in.plain();
  }
  IWORD piflag = iflag;
  for (std::int64_t i = 0; i < ln; ++i) {
    ps[i] = s[i];
    pfold[i] = fold[i];
    pxold[i] = xold[i];
  }
  for (std::int64_t k = 0; k < lh; ++k) ph[k] = h[k];
  for (int round = 0; round < 6; ++round) {
    for (std::int64_t i = 0; i < ln; ++i) {
      x[i] = value(in, plain);
      f[i] = in.byte() == 0xEE ? 1e35 * 2 : value(in, plain);  // now and then missing
    }
    for (std::int64_t k = 0; k < lg * ln; ++k) {
      gx[k] = in.plain();
      gf[k] = in.plain();
    }
    std::vector<double> f0(f.data(), f.data() + ln);
    if (over) {
      const IWORD fl0 = iflag;
      std::vector<double> h0(h.data(), h.data() + lh), s0(s.data(), s.data() + ln);
      G_ORVK_NCONV(&gp, &n, x.data(), gx.data(), f.data(), gf.data(), s.data(), gs.data(),
                   xold.data(), gxo.data(), fold.data(), gfo.data(), h.data(), gh.data(), &iflag);
      if (g_stops != 1 || iflag != fl0 || !same_bits(h.data(), h0.data(), lh) ||
          !same_bits(s.data(), s0.data(), ln))
        wrong("G_ORVK_NCONV above the limit changed something", double(gp));
      return;
    }
    G_ORVK_NCONV(&gp, &n, x.data(), gx.data(), f.data(), gf.data(), s.data(), gs.data(),
                 xold.data(), gxo.data(), fold.data(), gfo.data(), h.data(), gh.data(), &iflag);
    ORVK_NCONV(&n, x.data(), f.data(), ps.data(), pxold.data(), pfold.data(), ph.data(), &piflag);
    if (!same_bits(f.data(), f0.data(), ln)) wrong("G_ORVK_NCONV changed F", 0);
    if (iflag != piflag || !same_values(s.data(), ps.data(), ln) ||
        !same_values(xold.data(), pxold.data(), ln) || !same_values(fold.data(), pfold.data(), ln) ||
        !same_values(h.data(), ph.data(), lh))
      wrong("G_ORVK_NCONV values differ from ORVK_NCONV", double(iflag), double(piflag));
    if (in.empty()) return;
    if (in.byte() == 0x5A) {
      iflag = piflag = in.word();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  fresh();
  switch (in.byte() % 7) {
    case 0:
      dogleg(in);
      break;
    case 1:
      broydp(in);
      break;
    case 2:
      fbroyd(in);
      break;
    case 3:
      newtdx(in);
      break;
    case 4:
      g_rootfm(in);
      break;
    case 5:
      g_accitr(in);
      break;
    default:
      g_nconv(in);
      break;
  }
  return 0;
}
