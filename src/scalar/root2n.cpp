// ORVK_ROOT2N: second version of the safeguarded scalar root solver.  Same
// record, protocol, start step and codes as ORVK_ROOT1N; it adds a relative
// test for an unchanged F, a swap that keeps the better of the first two
// points, a poor-progress counter that can also decrease, a rational step for
// strongly curved F, residual-weighted steps towards the bracket point, a
// one-time jump back to it, and a step limit measured from the span of the
// visited points.

#include <cmath>
#include <utility>

#include "frame/views.hpp"
#include "scalar/roots.hpp"

using namespace orvika;
using namespace orvika::root_detail;

namespace {

// Counters packed in W(15) as 100 c + 10 d + e.
struct Counters {
  IWORD c, d, e;
};

// True when the step T from X ends strictly before XB in its direction.
bool before(double x, double t, double xb) { return (x + t - xb) * t < 0.0; }

// Continuation call (K >= 3, a point recorded): the current point and the
// recorded ones, and one member function per part of the step.  Sets the
// step FR.h, the slope candidate and the code FR.K for the tail.
class Continuation {
 public:
  Continuation(Frame& fr, double* w, Counters& cn)
      : fr(fr),
        w_(w),
        W(w),
        cn(cn),
        X(fr.X),
        R(fr.R),
        R1(W(7)),
        X1(W(8)),
        R2(W(9)),
        X2(W(10)) {}

  void run();

 private:
  enum class Next { kDone, kBracket, kSecant };

  void count_large_residual();
  bool unchanged_f();
  void better_first();
  Next choose();
  bool jump_back_due() const;
  void jump_back();
  Next model_step();
  bool rational_step(double S2);
  bool secant();
  void bracket_step();

  Frame& fr;
  double* w_;
  Vec1<double> W;
  Counters& cn;
  double X, R, R1, X1;
  const double R2, X2;
  double DXS = 0.0;         // smallest step that counts for a slope
  double RB = 0.0, XB = 0.0;  // the bracket point (RB = 0: none)
  double S1 = 0.0;          // secant slope through X and X1
};

void Continuation::run() {
  if (blow_up(fr, w_, kBlowUpFloor2, kBlowUpBack2)) return;
  count_large_residual();
  if (best_or_repeat(fr, w_)) return;
  if (unchanged_f()) return;
  better_first();
  DXS = std::fmax(kEps, kSlopeSpacing) * std::fmax(std::fabs(X), kSpacingFloor);
  bracket_on_sign_change(w_, R, R1, X1);
  RB = W(11);
  XB = W(12);
  const Next next = choose();
  if (next == Next::kDone) return;
  if (next == Next::kSecant && secant()) return;
  bracket_step();
}

// Counts the residuals that fall too slowly (above kSlowFall times the best).
void Continuation::count_large_residual() {
  if (std::fabs(R) > kSlowFall * std::fabs(W(13))) {
    cn.c += 1;
  } else if (cn.c > 0) {
    cn.c -= 1;
  }
}

// Relative test for an unchanged F; true when the step ends there.  A
// difference that is infinite (an infinite residual beside a finite one,
// or an overflow) is a change, though the relative bound is then infinite
// too.
bool Continuation::unchanged_f() {
  const double dR = std::fabs(R - R1);
  if (!(dR <= (std::fabs(R) + std::fabs(R1)) * kEps && dR < HUGE_VAL)) return false;
  if (std::fabs(R) <= fr.TOL) return true;
  if (W(11) != 0.0) {
    fr.h = 0.5 * (W(12) - X);
  } else if (fr.K >= 15 || (fr.K >= 6 && R2 == 0.0)) {
    fr.K = ORVK_ROOTN_F_UNCHANGED;
    return true;
  } else {
    fr.h = doubled_step(X, X1);
  }
  W(8) = X;
  fr.shift = false;
  return true;
}

// The better of the first two points becomes the current one.
void Continuation::better_first() {
  if (R2 == 0.0 && std::fabs(R) > std::fabs(R1)) {
    W(7) = R;
    W(8) = X;
    std::swap(X, X1);
    std::swap(R, R1);
    fr.X = X;
    fr.R = R;
  }
}

// The kind of step: a bracket step when the run lingers, the jump back to
// the bracket point, or a model step.
Continuation::Next Continuation::choose() {
  if (RB != 0.0 && (fr.K >= 21 || cn.c >= 4) &&
      std::fabs(X - XB) > kBracketProgress * std::fabs(X2 - XB)) {
    return Next::kBracket;
  }
  if (jump_back_due()) {
    jump_back();
    return Next::kDone;
  }
  S1 = (R1 - R) / (X1 - X);
  if (R2 == 0.0) return Next::kSecant;
  return model_step();
}

// The points close in on one side of the bracket point while the residual
// falls slowly, and no jump back was made in this run.
bool Continuation::jump_back_due() const {
  return cn.c >= 3 && cn.d == 0 && RB != 0.0 && std::fabs(X - XB) < 0.5 * std::fabs(X2 - XB) &&
         ((X1 > X && X2 > X && X > XB) || (X1 < X && X2 < X && X < XB));
}

// Jump back to the bracket point, once per run; the better of the two
// latest points is kept as the best.
void Continuation::jump_back() {
  W(11) = 0.0;
  cn.c = 0;
  cn.d = 1;
  if (std::fabs(R) < std::fabs(R1)) {
    W(13) = R;
    W(14) = X;
  } else {
    W(13) = R1;
    W(14) = X1;
  }
  fr.h = XB - X;
}

// Rational step, then the quadratic model through the three points (its
// vertex or its root); what is left goes to the secant or the bracket.
Continuation::Next Continuation::model_step() {
  const double S2 = (R2 - R1) / (X2 - X1);
  const double V = S1;
  const double U = rsgn(X1 - X) == rsgn(X2 - X1) ? S2 : (R2 - R) / (X2 - X);
  const double AM = std::fabs(U - V), AN = std::fabs(std::fabs(U) + V);
  if (U * V <= 0.0) {
    cn.e = 1;
  } else if (cn.e == 0 && AM > 0.5 * AN && S2 != 0.0 && rational_step(S2)) {
    return Next::kDone;
  }
  Quad q;
  double Q = 0.0, h = 0.0;
  if (!(AM > kCurvatureRel * AN && quad_model(S1, S2, X, X1, X2, R, q))) return Next::kSecant;
  if (rsgn(q.A) == rsgn(q.PV)) {
    if (RB != 0.0) return Next::kBracket;
    if (cn.e == 0) return Next::kSecant;
    cn.e = 2;
    vertex_step(fr, q, R, kVertexWithin2);
    return Next::kDone;
  }
  if (!quad_root(q, R, Q, h)) return Next::kSecant;
  if (RB != 0.0) {
    const double DB = XB - X;
    if (h * DB <= 0.0 && Q * DB <= 0.0) return Next::kBracket;
    if (before(X, h, XB)) {
    } else if (before(X, Q, XB)) {
      h = Q;
    } else {
      h = kShortOfBracket * DB;
    }
  }
  if (!(std::fabs(h) > fr.DXMIN)) return Next::kSecant;
  quad_slope(fr, DXS, X, X1, X2, S1, q, h);
  fr.h = h;
  return Next::kDone;
}

// Rational step: the secant through (X2, R2 S1/S2) and (X, R); true when
// it is taken.
bool Continuation::rational_step(double S2) {
  const double G = R - S1 * R2 / S2;
  if (!(G != 0.0 && (RB != 0.0 || (R - R2) * G > 0.0))) return false;
  const double h = -(X - X2) * R / G;
  if (!(std::fabs(h) > fr.DXMIN && (RB == 0.0 || before(X, h, XB)))) return false;
  fr.h = h;
  return true;
}

// Secant step, kept short of the bracket point; false when it points away
// from the bracket point (a bracket step follows).
bool Continuation::secant() {
  secant_slope(fr, DXS, X, X1, S1);
  double h = secant_step(fr, X, R, S1, RB, XB);
  if (RB == 0.0) {
    fr.h = h;
    return true;
  }
  if (h * (XB - X) > 0.0) {
    if (!(before(X, h, XB) || std::fabs(R) <= fr.TOL)) h = rsign(kShortOfBracket * std::fabs(XB - X), h);
    fr.h = h;
    return true;
  }
  return false;
}

// Bracket step, weighted by the residuals at the two ends.
void Continuation::bracket_step() {
  cn.c = cn.c > 3 ? cn.c - 3 : 0;
  if (kResidualRatio * std::fabs(R) > std::fabs(RB)) {
    fr.h = kLeanStep * (XB - X);
  } else if (kResidualRatio * std::fabs(RB) > std::fabs(R)) {
    fr.h = 0.25 * (XB - X);
  } else {
    fr.h = 0.5 * (XB - X);
  }
}

void continuation(Frame& fr, double* w, Counters& cn) {
  Continuation step(fr, w, cn);
  step.run();
}

// Step limit of the tail: a step longer than LIMIT is clamped to the span of the
// visited points widened by LIMIT on each side.
void limit_to_span(Frame& fr, const double* w, Counters& cn) {
  Vec1<const double> W(w);
  if (!(std::fabs(fr.h) > fr.LIMIT)) return;
  cn.c = 0;
  double m = fr.X, M = fr.X;
  if (W(7) != 0.0) {
    m = std::fmin(m, W(8));
    M = std::fmax(M, W(8));
  }
  if (W(9) != 0.0) {
    m = std::fmin(m, W(10));
    M = std::fmax(M, W(10));
  }
  const double xn = std::fmin(std::fmax(fr.X + fr.h, m - fr.LIMIT), M + fr.LIMIT);
  fr.h = xn - fr.X;
}

}  // namespace

/* ORVK_ROOT2N: documented in <orvika/scalar_roots.h>. */
extern "C" ORVK_API void ORVK_ROOT2N(IWORD* ICODE, double* X, const double* F, double* W,
                                     const IWORD* MAXIT) {
  Frame fr;
  frame_init(fr, *ICODE, *X, *F, W);
  const IWORD n = counter_word(W[14]);
  Counters cn{n / 100, (n / 10) % 10, n % 10};
  if (fr.K <= 2 || W[6] == 0.0) {
    cn = Counters{0, 0, 0};
    if (start_step(fr, *ICODE, *X, W, *MAXIT)) return;
  } else {
    continuation(fr, W, cn);
  }
  if (std::fabs(fr.R) <= fr.TOL) fr.h = 0.0;
  limit_to_span(fr, W, cn);
  finish(fr, *ICODE, *X, W, *MAXIT);
  W[14] = static_cast<double>(100 * cn.c + 10 * cn.d + cn.e);
}
