// The tear-stream accelerators and the tear Newton method over many passes:
// ORVK_WEGSTN and ORVK_WEGSTN2, the bounded Wegstein updates (ORVK_BNDWEG,
// ORVK_BNDWG1 to 3), ORVK_BRYSTM, ORVK_BROYDN, ORVK_NCONV, ORVK_ACCITR and
// ORVK_NEWTON, each driven pass after pass on a map G(x) = M x + c of the
// input's (DX = G(X) - X), with any count, options, bounds, factors and
// pass numbers, and at any pass a DX value or an argument word of the
// input's own.  Every array is exactly as long as the routine declares.
#include <cstring>

#include "fuzz_input.hpp"
#include "orvika/host_stub.h"
#include "orvika/tearconv_accel.h"
#include "orvika/tearconv_newton_method.h"

using namespace orvika_fuzz;

namespace {

// The map is stored with a fixed row stride of kMaxN whatever its order, so entry (i, j) sits at i
// * kMaxN + j. The order drawn below never exceeds kMaxN, which keeps every index inside m and c.
constexpr int kMaxN = 6;

// The map of the input: DX := M X + C - X, or a value of the input's own
// where a pass asks for one.
struct Map {
  // This is the order the map works in. It is zero when the routine's count is negative, so the
  // loops below do nothing for such counts.
  std::int64_t n = 0;
  double m[kMaxN * kMaxN] = {};
  double c[kMaxN] = {};
  void dx(Input& in, const double* x, double* dx) const {
    // The byte is read before the loop, even when n is 0, so each call consumes the same leading
    // byte. If its top bit is set, one component of DX is overwritten by a value from the input.
    const std::uint8_t s = in.byte();
    for (std::int64_t i = 0; i < n; ++i) {
      double g = c[i];
      for (std::int64_t j = 0; j < n; ++j) g += m[i * kMaxN + j] * x[j];
      dx[i] = g - x[i];
    }
    if (s & 0x80 && n > 0) dx[in.range(0, n - 1)] = in.real();
  }
};

// A pass number that goes on from ITER, or one of the input's own.
IWORD next_iter(Input& in, IWORD iter) {
  // A byte with any of its top four bits set (240 of the 256 values) continues the count. The
  // count stops at the largest IWORD instead of wrapping, so 5 becomes 6 but the maximum stays
  // where it is. Otherwise the input supplies any word, including zero, negative or backward
  // values.
  if (in.byte() & 0xf0) return iter < std::numeric_limits<IWORD>::max() ? iter + 1 : iter;
  return in.word();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  // Each input starts from the host stub's reset state before a hook script is installed.
  orvk_host_reset();
  const int method = static_cast<int>(in.range(0, 9));
  // With the top bit set, the count ranges from -2 to kMaxN, so zero and negative counts reach the
  // routines. Otherwise it ranges from 1 to 4. Negative counts give arrays of length 0 through ln,
  // while the routine still receives n itself.
  const IWORD n = in.byte() & 0x80 ? in.range(-2, kMaxN) : in.range(1, 4);
  const std::int64_t ln = n < 0 ? 0 : n;
  Map g;
  g.n = ln;
  for (std::int64_t i = 0; i < ln; ++i) {
    for (std::int64_t j = 0; j < ln; ++j)
      g.m[i * kMaxN + j] = in.byte() & 1 ? in.plain() / 16 : in.real();
    g.c[i] = in.byte() & 1 ? in.plain() : in.real();
  }
  Arr<double> x(ln), xold(ln), dx(ln), dxold(ln), xlow(ln), xhigh(ln);
  for (std::int64_t i = 0; i < ln; ++i) {
    // Each bit of s picks a setting for one component: bit 1 a plain X, bit 2 XOLD equal to X, bit
    // 4 a zero DXOLD, and bits 8 and 16 open bounds of -1e30 and 1e30.
    const std::uint8_t s = in.byte();
    x[i] = s & 1 ? in.plain() : in.real();
    xold[i] = s & 2 ? x[i] : in.real();
    dxold[i] = s & 4 ? 0.0 : in.real();
    xlow[i] = s & 8 ? -1e30 : in.real();
    xhigh[i] = s & 16 ? 1e30 : in.real();
  }
  IWORD opt[10] = {};
  for (IWORD& w : opt) w = in.byte() & 1 ? 0 : in.word();
  IWORD iter = in.byte() & 1 ? 1 : in.word();
  // Every loop below runs at most this many passes and also ends as soon as the input runs out.
  const int passes = static_cast<int>(in.range(1, 200));
  // These four words become the host hook's script. Only the third is unrestricted; the others are
  // 0 or 1.
  const IWORD script[4] = {in.range(0, 1), in.range(0, 1), in.word(), in.range(0, 1)};
  orvk_host_set_hook_script(script, 4);
  IWORD kaccel = 0, kstep = 0;

  switch (method) {
    case 0:
    case 1: {  // Wegstein with its schedule
      Arr<double> q(ln);
      double qbnd[2] = {in.real(), in.real()};
      IWORD iopt[4] = {};
      for (IWORD& w : iopt) w = in.byte() & 1 ? in.range(0, 5) : in.word();
      for (std::int64_t i = 0; i < ln; ++i) q[i] = in.byte() & 1 ? 0.0 : in.real();
      // Each pass evaluates DX at the current X and then lets the routine update X, XOLD and DXOLD
      // in place, so the next pass sees the map at the new point.
      for (int p = 0; p < passes && !in.empty(); ++p) {
        g.dx(in, x.data(), dx.data());
        if (method == 0)
          ORVK_WEGSTN(x.data(), xold.data(), &n, dx.data(), dxold.data(), nullptr, nullptr,
                      &kaccel, &kstep, opt, nullptr, &iter, q.data(), nullptr, nullptr, nullptr,
                      nullptr, nullptr, nullptr, nullptr, qbnd, nullptr, iopt, nullptr,
                      xlow.data(), xhigh.data());
        else
          ORVK_WEGSTN2(x.data(), xold.data(), &n, dx.data(), dxold.data(), &kaccel, &kstep, opt,
                       nullptr, &iter, q.data(), qbnd, nullptr, iopt, nullptr, xlow.data(),
                       xhigh.data());
        iter = next_iter(in, iter);
      }
      break;
    }
    case 2:
    case 3:
    case 4:
    case 5: {  // bounded Wegstein updates
      const double qmin = in.real(), qmax = in.real(), tol = in.real();
      const IWORD nacc = in.byte() & 1 ? in.range(0, 4) : in.word();
      double rms = 0;
      for (int p = 0; p < passes && !in.empty(); ++p) {
        g.dx(in, x.data(), dx.data());
        const LWORD flag = in.byte() & 1 ? ORVK_TRUE : ORVK_FALSE;
        if (method == 2)
          ORVK_BNDWEG(&iter, &n, xold.data(), x.data(), dxold.data(), dx.data(), &qmin, &qmax,
                      &nacc);
        else if (method == 3)
          ORVK_BNDWG1(&iter, &flag, &n, x.data(), xold.data(), dx.data(), dxold.data(), &rms,
                      &nacc, &qmin, &qmax);
        else if (method == 4)
          ORVK_BNDWG2(&iter, &flag, &n, x.data(), xold.data(), dx.data(), dxold.data(), &rms,
                      &nacc, &qmin, &qmax, xlow.data(), xhigh.data());
        else
          ORVK_BNDWG3(&iter, &flag, &n, x.data(), xold.data(), dx.data(), dxold.data(), &rms,
                      &nacc, &qmin, &qmax, xlow.data(), xhigh.data(), &tol);
        // ORVK_BNDWEG takes no flag and keeps the same pass number on every call. Only the other
        // three updates get a new pass number.
        if (method != 2) iter = next_iter(in, iter);
      }
      break;
    }
    case 6: {  // Broyden's tear driver
      // W holds N*N + N values, which is 42 for N = 6. An order of 0 gives an empty W.
      Arr<double> w(declared(__int128{ln} * ln + ln));
      for (std::int64_t k = 0; k < w.size(); ++k) w[k] = in.byte() & 1 ? 0.0 : in.real();
      IWORD iflag = in.word();
      IWORD iopt[2] = {0, in.byte() & 1 ? in.range(0, 4) : in.word()};
      for (int p = 0; p < passes && !in.empty(); ++p) {
        g.dx(in, x.data(), dx.data());
        ORVK_BRYSTM(x.data(), xold.data(), &n, dx.data(), dxold.data(), nullptr, nullptr,
                    &kaccel, &kstep, opt, nullptr, &iter, w.data(), nullptr, &iflag, nullptr,
                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, iopt, nullptr,
                    xlow.data());
        iter = next_iter(in, iter);
      }
      break;
    }
    case 7: {  // the Broyden updates on their own: step, then the update
      Arr<double> h(declared(__int128{ln} * ln)), s(ln), fold(ln);
      for (std::int64_t k = 0; k < h.size(); ++k) h[k] = in.byte() & 1 ? 0.0 : in.real();
      for (int p = 0; p < passes && !in.empty(); ++p) {
        g.dx(in, x.data(), dx.data());
        // Bit 1 of c chooses ORVK_BROYDN or ORVK_NCONV. Bit 2 chooses a small MODE or IFLAG, or
        // else any word.
        const std::uint8_t c = in.byte();
        if (c & 1) {
          const IWORD mode = c & 2 ? in.range(-2, 4) : in.word();
          ORVK_BROYDN(&n, x.data(), dx.data(), s.data(), xold.data(), fold.data(), h.data(),
                      &mode);
        } else {
          IWORD iflag = c & 2 ? in.range(-1, 4) : in.word();
          ORVK_NCONV(&n, x.data(), dx.data(), s.data(), xold.data(), dxold.data(), h.data(),
                     &iflag);
        }
        // The caller applies the step S after either routine, so the next pass evaluates DX at X +
        // S.
        for (std::int64_t i = 0; i < ln; ++i) x[i] += s[i];
      }
      break;
    }
    case 8: {  // scalar acceleration
      IWORD mode = in.byte() & 1 ? in.range(-2, 2) : in.word();
      double tmin = in.real(), tmax = in.real(), stpmax = in.real(), t = in.real();
      // A pass number of 0 is offered as the start of a run.
      if (in.byte() & 1) iter = 0;
      for (int p = 0; p < passes && !in.empty(); ++p) {
        g.dx(in, x.data(), dx.data());
        ORVK_ACCITR(&iter, &n, &mode, &tmin, &tmax, &stpmax, &t, x.data(), dx.data(),
                    dxold.data());
        // When the low five bits are zero (1 byte in 32), the pass number is replaced by any word.
        if (!(in.byte() & 0x1f)) iter = in.word();
      }
      break;
    }
    default: {  // the tear Newton method with its bounded variables
      const IWORD nb = in.byte() & 1 ? in.range(0, ln) : in.word();
      const __int128 N = ln, NB = nb;
      // The lengths are computed in __int128 so that a huge NB cannot overflow. declared is
      // negative for lengths it cannot hold, and the function returns on that. For N = 3 and NB =
      // 2 the lengths are RWK 9 + 30 + 11 = 50, QWK 9 + 12 = 21 and ROPT 14 + 4 = 18.
      const std::int64_t lrwk = declared(N * N + 10 * N + 11), lqwk = declared(N * N + 4 * N),
                         lropt = declared(14 + 2 * NB);
      if (lrwk < 0 || lqwk < 0 || lropt < 0) return 0;
      Arr<double> tols(ln), rwk(lrwk), qwk(lqwk), ropt(lropt), qscl(ln);
      Arr<IWORD> iperm(ln);
      IWORD iwk[11] = {}, iopt[10] = {};
      for (std::int64_t i = 0; i < ln; ++i) {
        tols[i] = in.byte() & 1 ? 1e-3 : in.real();
        qscl[i] = in.byte() & 1 ? 1.0 : in.real();
      }
      for (std::int64_t k = 0; k < ropt.size(); ++k) ropt[k] = in.byte() & 1 ? 1e35 : in.real();
      for (IWORD& w : iopt) w = in.byte() & 1 ? in.range(0, 12) : in.word();
      IWORD qoff = in.byte() & 1 ? in.range(0, 100) : in.word();
      double qa[6] = {};
      for (int p = 0; p < passes && !in.empty(); ++p) {
        // DX is always computed on the first pass. After that it is recomputed only when a byte's
        // low bit is set, so the method also sees DX values left from an earlier X.
        if (p == 0 || in.byte() & 1) g.dx(in, x.data(), dx.data());
        ORVK_NEWTON(x.data(), xold.data(), &n, dx.data(), dxold.data(), &nb, tols.data(),
                    &kaccel, &kstep, opt, nullptr, &iter, rwk.data(), nullptr, iwk, nullptr,
                    qwk.data(), nullptr, iperm.data(), nullptr, ropt.data(), nullptr, iopt,
                    nullptr, xlow.data(), xhigh.data(), &qa[0], &qa[1], qscl.data(), &qoff,
                    &qa[2], &qa[3], &qa[4], &qa[5]);
        // Any request other than an evaluation ends the run. A byte with its low two bits zero (1
        // in 4) stops the loop; otherwise a new run starts with a fresh pass number.
        if (kstep != ORVK_NEWTON_EVALUATE) {
          if (!(in.byte() & 3)) break;
          iter = in.byte() & 1 ? 1 : in.word();  // a new run
          continue;
        }
        iter = next_iter(in, iter);
        // One call in 64 overwrites a chosen word of IWK between calls, so the routine sees work
        // state that is not its own.
        if (!(in.byte() & 0x3f)) iwk[in.range(0, 10)] = in.word();
      }
      break;
    }
  }
  return 0;
}
