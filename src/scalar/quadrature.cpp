// Adaptive three-point Gauss-Legendre quadrature: ORVK_QA04AD (calls the
// caller's function) and ORVK_GAUSSINT (reverse communication).  Both run
// the same engine and give the same results for the same values of f.
//
// A piece [a, b] of length L with Gauss estimate Q is tested by splitting it
// into three children whose midpoints are the piece's Gauss nodes, at
// a + (1 - sqrt(0.6)) L and a + sqrt(0.6) L, so that the piece's three
// values serve again as the children's centre values and each test costs
// six new values.  The piece is accepted when the sum G of the children's
// estimates satisfies |G - Q| <= EPS / 1.4^(k-1) * ACCUM at level k, ACCUM
// being the running estimate of the integral of |f|; otherwise its children
// are integrated in turn, first child first, down to the level limit.  A
// piece whose two estimates already agree to rounding is not split further:
// it is accepted and counted like a piece at the level limit.
//
// A tolerance EPS below the rounding level (0, subnormal, negative) asks
// for more than double precision can tell apart from the rounding of the
// sum of |f|: it is raised to that level, and the run reports it in its
// accuracy flag as one point that did not get the accuracy asked for.
//
// A value of f that is NaN or infinite, or a test whose estimates are not
// finite (overflow, a NaN end or tolerance), can never pass at any level:
// the integration ends at once with the accuracy flag and a NaN result
// instead of splitting down to the level limit everywhere.

#include <algorithm>
#include <cmath>
#include <limits>

#include "frame/format.hpp"
#include "frame/units.hpp"
#include "frame/views.hpp"
#include "orvika/scalar_curves.h"
#include "scalar/constants.hpp"

namespace orvika {
using namespace quad_k;
namespace {

// Level records: array M (1..12) of level K (1..30) at W(30(M-1) + K).
enum Rec12 : IWORD {
  kUpper = 1,   // b
  kX2 = 2,      // second split point
  kX1 = 3,      // first split point
  kEps = 4,     // tolerance factor of the level
  kQmid = 5,    // estimate of the middle child
  kQright = 6,  // estimate of the right child
  kRightW = 7,  // 4/9 f at the right node
  kCentreW = 8, // 4/9 f at the centre
  kY3 = 9,      // middle child's left node
  kY4 = 10,     // middle child's right node
  kY5 = 11,     // right child's left node
  kY6 = 12      // right child's right node
};
// States of a level.
enum : IWORD { kFirst = 1, kMiddle = 2, kRight = 3, kWhole = 4 };
// Requests ORVK_GAUSSINT_REQ_FIRST..kWholeLast ask for the whole interval's
// values, kTestFirst..ORVK_GAUSSINT_REQ_LAST for those of a test.
enum : IWORD { kWholeLast = 3, kTestFirst = 4 };

// One integration in progress.  Requests are numbered as the codes of
// ORVK_GAUSSINT: 1-3 the values of the whole interval, 4-9 those of a test.
class Gauss3 {
 public:
  // Starts an integration of [A, B]; returns the first abscissa.
  double start(double a, double b, double eps, IWORD& maxlev, double& result, double* w,
               IWORD* iw) {
    maxlev_ = std::min<IWORD>(maxlev, kLevels);
    maxlev = maxlev_;
    result = 0.0;
    naccept_ = 0;
    if (eps < kRoundingLevel) {
      eps = kRoundingLevel;
      naccept_ = 1;
    }
    broken_ = false;
    active_ = true;
    a_ = a;
    len_ = b - a;
    k_ = 1;
    kmax_ = 1;
    ntests_ = 0;
    W(w, kUpper, 1) = b;
    W(w, kEps, 1) = eps;
    state(iw, 1) = kWhole;
    l0_ = len_;
    m_ = 1;
    xw_[0] = a + kNode * len_;
    xw_[1] = (a + b) / 2.0;
    xw_[2] = b - kNode * len_;
    pending_ = ORVK_GAUSSINT_REQ_FIRST;
    return xw_[0];
  }

  bool active() const { return active_; }
  IWORD pending() const { return pending_; }

  // Takes f at the abscissa of the pending request.  Returns the next
  // request (1..9, abscissa in X) or the final code: 0 every piece met its
  // test, -1 some piece was accepted at the level limit or the run was
  // given up on a value that is not finite.
  IWORD put(double fx, double& x, double& result, IWORD& maxlev, double* w, IWORD* iw) {
    const IWORD req = pending_;
    if (!std::isfinite(fx)) return give_up(result, maxlev);
    if (req <= kWholeLast) {
      fw_[req - ORVK_GAUSSINT_REQ_FIRST] = fx;
      if (req < kWholeLast) {
        pending_ = req + 1;
        x = xw_[pending_ - ORVK_GAUSSINT_REQ_FIRST];
        return pending_;
      }
      // The whole interval's values: FL, centre and right words, Q, ACCUM.
      fl_ = kW49 * fw_[0];
      W(w, kCentreW, 1) = kW49 * fw_[1];
      W(w, kRightW, 1) = kW49 * fw_[2];
      q_ = (kW49 * fw_[1] + kOuterToCentre * (kW49 * fw_[2] + kW49 * fw_[0])) * len_;
      accum_ = std::fabs(q_);
      return begin_test(x, w);
    }
    y_[req - kTestFirst] = fx;
    if (req < ORVK_GAUSSINT_REQ_LAST) {
      pending_ = req + 1;
      x = xt_[pending_ - kTestFirst];
      return pending_;
    }
    if (finish_test(result, w, iw)) return begin_test(x, w);
    if (broken_) return give_up(result, maxlev);
    // Finished.
    active_ = false;
    pending_ = 0;
    maxlev = kmax_;
    if (ntests_ == 1) result = g_;
    return naccept_ > 0 ? ORVK_GAUSSINT_SUSPECT : ORVK_GAUSSINT_DONE;
  }

  IWORD accepted_at_limit() const { return naccept_; }

 private:
  // Ends the run with the accuracy flag: the current piece counts as one
  // accepted without meeting its test, and there is no estimate.
  IWORD give_up(double& result, IWORD& maxlev) {
    ++naccept_;
    active_ = false;
    pending_ = 0;
    maxlev = kmax_;
    result = std::numeric_limits<double>::quiet_NaN();
    return ORVK_GAUSSINT_SUSPECT;
  }

  static double& W(double* w, IWORD m, IWORD k) { return Mat1<double>(w, kLevels)(k, m); }
  // State word of level K.
  static IWORD& state(IWORD* iw, IWORD k) { return Vec1<IWORD>(iw, kLevels)(k); }

  // Opening of a piece's test: the six abscissae at which it needs values.
  IWORD begin_test(double& x, double* w) {
    const double b = W(w, kUpper, k_);
    const double c = l0_ * Vec1<const double>(kT, kLevels)(m_);
    x1_ = a_ + c;
    x2_ = a_ + kSecond * c;
    c_ = c;
    const double d = kProbe * (b - a_);
    xt_[0] = x1_ - d;
    xt_[1] = a_ + d;
    xt_[2] = 2.0 * (a_ + d) - (a_ + x1_) / 2.0;
    xt_[3] = 2.0 * (b - d) - (b + x2_) / 2.0;
    xt_[4] = b - d;
    xt_[5] = x2_ + d;
    pending_ = kTestFirst;
    x = xt_[0];
    return pending_;
  }

  // Closing of a piece's test: the three parts, their comparison with the
  // piece's estimate, then the descent into the first child or the move to
  // the next piece.  Returns true when another piece is to be tested, false
  // when the integration is finished.
  bool finish_test(double& result, double* w, IWORD* iw) {
    ++ntests_;
    const IWORD k = k_;
    const double qmid = (x2_ - x1_) * ((y_[2] + y_[3]) * kW518 + W(w, kCentreW, k));
    const double qright = ((y_[4] + y_[5]) * kW518 + W(w, kRightW, k)) * c_;
    const double qleft = ((y_[0] + y_[1]) * kW518 + fl_) * c_;
    g_ = qmid + qright + qleft;
    accum_ = accum_ + (std::fabs(qmid) + std::fabs(qright) - std::fabs(q_)) + std::fabs(qleft);
    W(w, kX1, k) = x1_;
    W(w, kX2, k) = x2_;
    W(w, kQmid, k) = qmid;
    W(w, kQright, k) = qright;
    W(w, kY3, k) = y_[2];
    W(w, kY4, k) = y_[3];
    W(w, kY5, k) = y_[4];
    W(w, kY6, k) = y_[5];

    if (!std::isfinite(g_) || !std::isfinite(q_) || !std::isfinite(accum_) ||
        std::isnan(W(w, kEps, k))) {
      broken_ = true;
      return false;
    }
    if (!(std::fabs(g_ - q_) <= W(w, kEps, k) * accum_)) {
      // When the children's sum and the piece's estimate already agree to
      // the rounding of the piece's own estimates and abscissae (the
      // latter relative to the piece's length), subdividing cannot bring
      // them closer: a tolerance below that level (EPS of 0 or about
      // machine precision, or tightened far enough by depth) would
      // otherwise split every piece down to the level limit, 3^(MAXLEV-k)
      // tests for each.  Such a piece is accepted and counted like one
      // at the level limit, since it did not meet its test.
      const double b = W(w, kUpper, k), len = std::fabs(b - a_);
      const double scale = (std::fabs(qleft) + std::fabs(qmid) + std::fabs(qright)) *
                           (len + std::fabs(a_) + std::fabs(b));
      if (k >= maxlev_ || std::fabs(g_ - q_) * len <= kRoundingLevel * scale) {
        ++naccept_;
      } else {
        // Descend into the first child.
        W(w, kUpper, k + 1) = x1_;
        W(w, kEps, k + 1) = W(w, kEps, k) / kTighten;
        W(w, kCentreW, k + 1) = fl_;
        W(w, kRightW, k + 1) = kW49 * y_[1];
        state(iw, k + 1) = kFirst;
        fl_ = kW49 * y_[0];
        q_ = qleft;
        ++m_;
        k_ = k + 1;
        if (k_ > kmax_) kmax_ = k_;
        return true;
      }
    }

    // Book the accepted piece (and every parent it completes).
    double g = g_;
    for (;;) {
      const IWORD kk = k_;
      IWORD st = state(iw, kk);
      if (kk <= 1 || st < kFirst || st > kRight) st = kWhole;
      if (st == kWhole) return false;
      result += g;
      if (st == kRight) {
        g = 0.0;
        k_ = kk - 1;
        continue;
      }
      const IWORD kp = kk - 1;
      if (st == kFirst) {  // on to the parent's middle child
        a_ = W(w, kX1, kp);
        W(w, kUpper, kk) = W(w, kX2, kp);
        W(w, kCentreW, kk) = W(w, kCentreW, kp);
        W(w, kRightW, kk) = kW49 * W(w, kY4, kp);
        fl_ = kW49 * W(w, kY3, kp);
        q_ = W(w, kQmid, kp);
        state(iw, kk) = kMiddle;
        l0_ = W(w, kX2, kp) - W(w, kX1, kp);
      } else {  // on to the parent's right child
        a_ = W(w, kX2, kp);
        W(w, kUpper, kk) = W(w, kUpper, kp);
        W(w, kCentreW, kk) = W(w, kRightW, kp);
        W(w, kRightW, kk) = kW49 * W(w, kY6, kp);
        fl_ = kW49 * W(w, kY5, kp);
        q_ = W(w, kQright, kp);
        state(iw, kk) = kRight;
        l0_ = W(w, kUpper, kk) - a_;
      }
      W(w, kEps, kk) = W(w, kEps, kp) / kTighten;
      m_ = 1;
      return true;
    }
  }

  bool active_ = false;
  bool broken_ = false;  // the last test had estimates that are not finite
  IWORD pending_ = 0;  // request awaiting its value
  IWORD maxlev_ = 0, k_ = 0, kmax_ = 0, m_ = 1, naccept_ = 0, ntests_ = 0;
  double a_ = 0.0, len_ = 0.0, l0_ = 0.0, c_ = 0.0, x1_ = 0.0, x2_ = 0.0;
  double q_ = 0.0, fl_ = 0.0, accum_ = 0.0, g_ = 0.0;
  double xw_[3] = {}, fw_[3] = {};  // whole interval: abscissae and values
  double xt_[6] = {}, y_[6] = {};   // test in progress: abscissae and values
};

// The state the scalar subsystem keeps between calls besides ORVK_DFCON:
// the run of ORVK_GAUSSINT between its calls.
Gauss3 g_gaussint;

}  // namespace
}  // namespace orvika

using namespace orvika;

// ORVK_QA04AD: adaptive Gauss quadrature; arguments and messages in orvika/scalar_curves.h.
extern "C" ORVK_API void ORVK_QA04AD(double* RESULT, const double* A, const double* B,
                                     const double* EPS, IWORD* MAXLEV, ORVK_QA04_FN F) {
  double w[12 * kLevels] = {};
  IWORD iw[kLevels] = {};
  Gauss3 run;
  double x = run.start(*A, *B, *EPS, *MAXLEV, *RESULT, w, iw);
  IWORD req = ORVK_GAUSSINT_REQ_FIRST;
  while (req >= ORVK_GAUSSINT_REQ_FIRST) {
    const double xv = x;
    const double fx = F(&xv);
    req = run.put(fx, x, *RESULT, *MAXLEV, w, iw);
  }
  const IWORD n = run.accepted_at_limit();
  if (n > 0) {
    Rec r;
    r.A(" QA04A/AD ACCURACY SUSPECT AT").I(n, 6).A(" POINTS");
    r.A(" IN RANGE.     BEST ESTIMATE RETURNED.");
    write_rec(kScalarMessageUnit, r);
    *MAXLEV = -*MAXLEV;
  }
}

// ORVK_GAUSSINT: ORVK_QA04AD by reverse communication; see orvika/scalar_curves.h.
extern "C" ORVK_API void ORVK_GAUSSINT(double* RESULT, const double* A, const double* B,
                                       const double* EPS, IWORD* MAXLEV, const double* FX,
                                       double* X, double* W, IWORD* IW, IWORD* ISTATE) {
  const IWORD st = *ISTATE;
  Gauss3& run = g_gaussint;
  if (st < ORVK_GAUSSINT_REQ_FIRST || st > ORVK_GAUSSINT_REQ_LAST || !run.active() ||
      st != run.pending()) {
    *X = run.start(*A, *B, *EPS, *MAXLEV, *RESULT, W, IW);
    *ISTATE = ORVK_GAUSSINT_REQ_FIRST;
    return;
  }
  *ISTATE = run.put(*FX, *X, *RESULT, *MAXLEV, W, IW);
}
