// ORVK_ROOTFM: bracketing root finder for F(X) = W(6) on [W(1), W(2)] by
// reverse communication.
//
// A search with steps of fixed length |W(5)| runs until F - W(6) changes
// sign (reversing once when the first step makes matters worse, jumping
// back once when a bound is reached); then a bracketing phase keeps the two
// ends of the bracket and a third point and chooses between bisection and
// two steps of the rational model r(x) through the ends (inverse
// interpolation in the variable v = ((r - RNEG)/(RPOS - r)) (XPOS - x) /
// (x - XNEG)).  The step is written once, as a template over the number
// type, so that the derivative twin G_ORVK_ROOTFM repeats it exactly.
//
// Record words: 7 XBEST, 8 RBEST, 9 RNEG, 10 R3 (search: bound reached),
// 11 RPOS, 12 RPREV, 13 XNEG, 14 X3 (search: direction fixed), 15 XPOS,
// 16 XPREV.

#include <cmath>
#include <type_traits>

#include "frame/views.hpp"
#include "scalar/gnum.hpp"
#include "scalar/roots.hpp"

namespace orvika {
using namespace rootfm_k;
namespace {

// SIGN(a, b): |a| with the sign of b (positive for b = 0); the derivative
// passes sgn(a) sgn(b) g_a, zero when a or b is 0.
double tsign(double a, double b) { return rsign(a, b); }
GNum tsign(const GNum& a, double b) {
  GNum r(rsign(a.v, b));
  gnum_detail::scale_choice(r, a, g_sign_factor(a.v, b));
  return r;
}

// Bounds widened by the slack of the plain routine.
double slack_below(double a) { return a - std::fmax(1.0, a) * kBoundSlack; }
double slack_above(double b) { return b + std::fmax(1.0, b) * kBoundSlack; }

}  // namespace

// One step on the working record: the record words by name, the point and
// its residual at entry, and one member function per part of the step.
template <class T>
class RootfmStep {
 public:
  RootfmStep(T& X, T& F, T* w, RootfmWrite& wr)
      : X_(X),
        F_(F),
        W(w),
        wr_(wr),
        XBEST(W(7)),
        RBEST(W(8)),
        RNEG(W(9)),
        R3(W(10)),
        RPOS(W(11)),
        RPREV(W(12)),
        XNEG(W(13)),
        X3(W(14)),
        XPOS(W(15)),
        XPREV(W(16)),
        R(F - W(6)),
        x(val(X)),
        w1(val(W(1))),
        w2(val(W(2))) {}

  IWORD run(IWORD icode);

 private:
  static constexpr bool kTwin = std::is_same_v<T, GNum>;

  IWORD search(IWORD icode);
  void first_point();
  IWORD start_bracket();
  void reverse_if_worse(T& cx, T& cr);
  IWORD search_step(T cx, T cr);
  IWORD end_at_best();
  IWORD bracket(IWORD icode);
  int replace_third(IWORD icode);
  int choose_model(T& xnew);
  void update_bracket();
  IWORD next_point(int kind, T xnew);

  // The model variable v at (XX, RR), and the root of the model for the
  // fraction P of the bracket and the value V.
  T model_v(const T& xx, const T& rr) const {
    return ((rr - RNEG) / (RPOS - rr)) * (XPOS - xx) / (xx - XNEG);
  }
  T model_root(const T& p, const T& v) const {
    return XNEG + (p / (v - p * v + p)) * (XPOS - XNEG);
  }

  T& X_;
  T& F_;
  const Vec1<T> W;
  RootfmWrite& wr_;
  T& XBEST;
  T& RBEST;
  T& RNEG;
  T& R3;
  T& RPOS;
  T& RPREV;
  T& XNEG;
  T& X3;
  T& XPOS;
  T& XPREV;
  const T R;  // residual F - W(6) at entry
  const double x, w1, w2;
};

template <class T>
IWORD RootfmStep<T>::run(IWORD icode) {
  wr_ = RootfmWrite::kNone;
  if (val(gabs(R)) <= val(W(3))) return ORVK_ROOTFM_CONVERGED;
  if (icode <= ORVK_ROOTFM_REQ_SEARCH) return search(icode);
  return bracket(icode);
}

// Search phase: steps of fixed length until the residual changes sign.
// A point that is not a number counts as outside.
template <class T>
IWORD RootfmStep<T>::search(IWORD icode) {
  const bool inside =
      kTwin ? (x >= w1 && x <= w2) : (x >= slack_below(w1) && x <= slack_above(w2));
  if (!inside) return ORVK_ROOTFM_OUTSIDE_BOUNDS;
  T cx = X_, cr = R;  // the point the next step starts from
  if (icode == ORVK_ROOTFM_START) {
    first_point();
  } else {
    if (std::fabs(val(R)) < std::fabs(val(RBEST))) {
      XBEST = X_;
      RBEST = R;
    }
    // Signs compared directly: the product of two tiny residuals of
    // opposite sign underflows to zero and would hide the sign change.
    const double r = val(R), rp = val(RPREV);
    if ((r < 0.0 && rp > 0.0) || (r > 0.0 && rp < 0.0)) return start_bracket();
    if (val(W(14)) == 0.0) reverse_if_worse(cx, cr);
  }
  return search_step(cx, cr);
}

// The start point is the best point and both ends; the previous point lies
// one step back from the direction the residual asks for.
template <class T>
void RootfmStep<T>::first_point() {
  const T s = tsign(W(5), -val(W(5)) * val(R));
  XPREV = X_ - s;
  W(10) = 0.0;
  W(12) = 0.0;
  W(14) = 0.0;
  XBEST = X_;
  XNEG = X_;
  XPOS = X_;
  RBEST = R;
  RNEG = R;
  RPOS = R;
}

// Sign change: the bracketing phase starts at the midpoint.
template <class T>
IWORD RootfmStep<T>::start_bracket() {
  if (val(R) > 0.0) {
    XPOS = X_;
    RPOS = R;
    X_ = (XNEG + X_) / 2.0;
  } else {
    XNEG = X_;
    RNEG = R;
    X_ = (X_ + XPOS) / 2.0;
  }
  wr_ = RootfmWrite::kX;
  return ORVK_ROOTFM_REQ_BISECT;
}

// When the first step made matters worse, the search turns to the other
// way, from the far end (CX, CR); the direction is fixed from now on.
template <class T>
void RootfmStep<T>::reverse_if_worse(T& cx, T& cr) {
  if (std::fabs(val(RPREV)) <= std::fabs(val(R))) {
    XPREV = X_;
    RPREV = R;
    if (val(R) > 0.0) {
      XNEG = X_;
      RNEG = R;
      cx = XPOS;
      cr = RPOS;
    } else {
      XPOS = X_;
      RPOS = R;
      cx = XNEG;
      cr = RNEG;
    }
  }
  W(14) = 1.0;
}

// The next search point from (CX, CR); at a bound the search jumps back
// once to the other end and turns, at the second it ends.
template <class T>
IWORD RootfmStep<T>::search_step(T cx, T cr) {
  T xnew;
  if (val(cx) <= w1 || val(cx) >= w2) {
    if (val(W(10)) > 0.0) return end_at_best();
    W(10) = 1.0;
    W(14) = 1.0;
    XPREV = cx;
    if (val(cr) > 0.0) {
      cx = XNEG;
      cr = RNEG;
    } else {
      cx = XPOS;
      cr = RPOS;
    }
    xnew = cx + tsign(W(5), (w1 + w2) / 2.0 - val(XPREV));
  } else {
    xnew = cx + tsign(W(5), val(cx) - val(XPREV));
    if (val(cr) <= 0.0) {
      XNEG = cx;
      RNEG = cr;
    } else {
      XPOS = cx;
      RPOS = cr;
    }
  }
  // A step that does not move X (zero or not a number) ends the search as
  // a too short one would; otherwise a negative W(4) would search forever.
  const double dx = std::fabs(val(xnew) - val(cx));
  if (dx <= val(W(4)) || !(dx > 0.0)) return ORVK_ROOTFM_OUTSIDE_BOUNDS;
  XPREV = cx;
  RPREV = cr;
  X_ = gmax(W(1), gmin(xnew, W(2)));
  wr_ = RootfmWrite::kX;
  return ORVK_ROOTFM_REQ_SEARCH;
}

// Second bound hit: the search ends at the best point.
template <class T>
IWORD RootfmStep<T>::end_at_best() {
  X_ = XBEST;
  F_ = W(6) + RBEST;
  wr_ = RootfmWrite::kXF;
  const double xb = val(XBEST);
  if (kTwin ? xb >= w2 : xb >= slack_above(w2)) return ORVK_ROOTFM_BEST_AT_UPPER;
  if (kTwin ? xb <= w1 : xb <= slack_below(w1)) return ORVK_ROOTFM_BEST_AT_LOWER;
  return ORVK_ROOTFM_BOUND_TWICE;
}

// Bracketing phase: the new point joins the bracket, and the next point is
// a bisection, a model step or an extrapolated model step.
template <class T>
IWORD RootfmStep<T>::bracket(IWORD icode) {
  {
    const double lo = std::fmin(val(XNEG), val(XPOS)), hi = std::fmax(val(XNEG), val(XPOS));
    const bool inside =
        kTwin ? (x > lo && x < hi) : (x >= slack_below(lo) && x <= slack_above(hi));
    if (!inside) return ORVK_ROOTFM_OUTSIDE_BRACKET;
  }
  T xnew = X_;  // set by the step chosen
  const bool third_from_current =
      icode == ORVK_ROOTFM_REQ_BISECT || (!kTwin && val(R) == val(RPOS));
  const int kind = third_from_current ? replace_third(icode) : choose_model(xnew);
  return next_point(kind, xnew);
}

// The new point becomes the third point without a model (after a
// bisection, or on a residual equal to RPOS); a model step follows when its
// residual lies strictly between the ends'.
template <class T>
int RootfmStep<T>::replace_third(IWORD icode) {
  if (icode != ORVK_ROOTFM_REQ_BISECT) {
    // A point whose residual equals RPOS (F flat on the positive side)
    // replaces the third point without a model.  A third point strictly
    // inside the bracket with R3 <= 0 (the last bisection midpoint) is
    // kept as the new negative end first: dropping it would leave XNEG
    // where it is, and the bracket would shrink only by the model's
    // steps next to XPOS, which on a flat stretch never end.
    const double x3 = val(X3), xneg = val(XNEG), xpos = val(XPOS);
    if (val(R3) <= 0.0 && (x3 - xneg) * (xpos - x3) > 0.0) {
      XNEG = X3;
      RNEG = R3;
    }
  }
  X3 = X_;
  R3 = R;
  return (val(RNEG) < val(R) && val(R) < val(RPOS)) ? ORVK_ROOTFM_REQ_MODEL
                                                     : ORVK_ROOTFM_REQ_BISECT;
}

// After a model step: the extrapolated model root from the two latest
// points, the bracket updated, and the kind of the next step chosen by how
// far the model's prediction D was from the point it gave.
template <class T>
int RootfmStep<T>::choose_model(T& xnew) {
  const T p = -RNEG / (RPOS - RNEG);
  const T v = model_v(X_, R);
  const T v3 = model_v(X3, R3);
  const T ve = val(R3) != val(R) ? v - R * (v3 - v) / (R3 - R) : v;
  const T x5 = model_root(p, ve);
  const double pv = val(p), vv = val(v);
  const double d =
      std::fabs(pv / (vv - pv * vv + pv) - (x - val(XNEG)) / (val(XPOS) - val(XNEG)));
  update_bracket();
  if (val(R3) >= val(RPOS) || val(R3) <= val(RNEG) || val(X3) == val(XNEG) ||
      val(X3) == val(XPOS) || d > kMistrust) {
    return ORVK_ROOTFM_REQ_BISECT;
  }
  if (d < kTrust) return ORVK_ROOTFM_REQ_MODEL;
  xnew = x5;
  return ORVK_ROOTFM_REQ_EXTRAP;
}

// Update the bracket with the new point, keeping the third point inside.
template <class T>
void RootfmStep<T>::update_bracket() {
  const double r = val(R), r3 = val(R3);
  const double xneg = val(XNEG), xpos = val(XPOS), x3 = val(X3);
  bool swap_third = false;  // the third point becomes an end, (X, R) the third
  if (r > 0.0) {
    if (r3 > 0.0) {
      if (std::fabs(x - xneg) > std::fabs(x3 - xneg)) {
        XPOS = X_;
        RPOS = R;
      } else {
        XPOS = X3;
        RPOS = R3;
        swap_third = true;
      }
    } else if (std::fabs(xpos - x) > std::fabs(x3 - xneg)) {
      XPOS = X_;
      RPOS = R;
    } else {
      XNEG = X3;
      RNEG = R3;
      swap_third = true;
    }
  } else if (r3 < 0.0) {
    if (std::fabs(xpos - x) > std::fabs(xpos - x3)) {
      XNEG = X_;
      RNEG = R;
    } else {
      XNEG = X3;
      RNEG = R3;
      swap_third = true;
    }
  } else if (std::fabs(xpos - x3) > std::fabs(x - xneg)) {
    XPOS = X3;
    RPOS = R3;
    swap_third = true;
  } else {
    XNEG = X_;
    RNEG = R;
  }
  if (swap_third) {
    X3 = X_;
    R3 = R;
  }
}

// The point of the chosen KIND (XNEW given for an extrapolated step); a
// model point outside the bracket gives way to bisection.  A step within
// W(4), or a bisection that no longer moves, is convergence.
template <class T>
IWORD RootfmStep<T>::next_point(int kind, T xnew) {
  if (kind == ORVK_ROOTFM_REQ_MODEL) xnew = model_root(-RNEG / (RPOS - RNEG), model_v(X3, R3));
  if (kind != ORVK_ROOTFM_REQ_BISECT) {
    // Model points must fall inside the bracket (a point that is not a
    // number does not).
    const double lo = std::fmin(val(XNEG), val(XPOS)), hi = std::fmax(val(XNEG), val(XPOS));
    const double t = kTwin ? 0.0 : kInterior * std::fmax(std::fabs(val(XNEG)), std::fabs(val(XPOS)));
    if (!(lo + t < val(xnew) && val(xnew) < hi - t)) kind = ORVK_ROOTFM_REQ_BISECT;
  }
  if (kind == ORVK_ROOTFM_REQ_BISECT) {
    if (val(R3) > 0.0) {
      XPOS = X3;
      RPOS = R3;
    } else {
      XNEG = X3;
      RNEG = R3;
    }
    xnew = (XNEG + XPOS) / 2.0;
    if (val(xnew) == val(XNEG) || val(xnew) == val(XPOS)) return ORVK_ROOTFM_CONVERGED;
  }
  if (std::fabs(val(xnew) - x) <= val(W(4))) return ORVK_ROOTFM_CONVERGED;
  X_ = xnew;
  wr_ = RootfmWrite::kX;
  return kind;
}

template <class T>
IWORD rootfm_core(IWORD icode, T& X, T& F, T* w, RootfmWrite& wr) {
  RootfmStep<T> step(X, F, w, wr);
  return step.run(icode);
}

template IWORD rootfm_core<double>(IWORD, double&, double&, double*, RootfmWrite&);
template IWORD rootfm_core<GNum>(IWORD, GNum&, GNum&, GNum*, RootfmWrite&);

}  // namespace orvika

using namespace orvika;

/* ORVK_ROOTFM: documented in <orvika/scalar_roots.h>. */
extern "C" ORVK_API void ORVK_ROOTFM(IWORD* ICODE, double* X, double* F, double* W) {
  if (*ICODE <= ORVK_ROOTFM_CONVERGED) {
    *ICODE = ORVK_ROOTFM_CONVERGED;
    return;
  }
  double wk[16];
  for (int i = 0; i < 16; ++i) wk[i] = W[i];
  double x = *X, f = *F;
  RootfmWrite wr;
  const IWORD code = rootfm_core(*ICODE, x, f, wk, wr);
  if (wr != RootfmWrite::kNone) {
    for (int i = 6; i < 16; ++i) W[i] = wk[i];
    *X = x;
    if (wr == RootfmWrite::kXF) *F = f;
  }
  *ICODE = code;
}
