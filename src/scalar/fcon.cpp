// ORVK_FCON, ORVK_FCON3, ORVK_FCON3X: safeguarded reverse-communication
// root finders for F on [0, 1].
//
// The step comes from an inverse model X(F) with coefficients C1 (slope
// dX/dF) and C2 (curvature): the trial point is X - (C2 F + C1) F, the
// quadratic through the last three (F, X) pairs when they allow it, else
// the secant.  Its direction is checked against the plain secant step and
// it is held inside a bracket [XLO, XHI] that starts as [0, 1] and narrows
// as values arrive.  All state belongs to the caller.

#include <cmath>

#include "frame/hostdata.hpp"
#include "orvika/scalar_roots.h"
#include "scalar/roots.hpp"

ORVK_API ORVK_DFCON_BLOCK ORVK_DFCON = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

namespace orvika {
using namespace fcon_k;
namespace {

enum class Variant { kFcon, kFcon3, kFcon3x };

// The caller's state of one run.
struct FconState {
  double &XOLD, &FOLD, &XOLD2, &FOLD2, &DX, &DF, &XLO, &XHI, &FLO, &FHI;
  double STEP;
};

bool negative(double v) { return v < 0.0; }  // signs count 0 as positive

// C1 := DX / DF - (FP + F) C2 unless that is not a finite number.
void secant_update(double dx, double df, double fp, double f, double c2, double& c1) {
  const double c = dx / df - (fp + f) * c2;
  if (std::isfinite(c)) c1 = c;
}

// One call of the finders: the caller's words, the point and value at
// entry, the code of the next request, and one member function per part of
// the step.
class FconStep {
 public:
  FconStep(Variant var, IWORD& iter, double& x, double f, double& c1, double& c2, LWORD& lbrk,
           FconState& s)
      : var_(var),
        iter_(iter),
        x_(x),
        c1_(c1),
        c2_(c2),
        lbrk_(lbrk),
        s_(s),
        X(x),
        F(f),
        start_(iter <= 0),
        code_(iter < INT64_MAX ? iter + 1 : iter) {}

  void run();

 private:
  bool first_call(double& xnew);
  void narrow_bracket();
  void shift_history();
  bool fcon_stops();
  bool update_model(bool& kept);
  double model_point(bool kept);
  void safeguard(double xnew);

  // Ends the call with a request for the midpoint of the bracket.
  void bisect() {
    iter_ = code_;
    x_ = 0.5 * (s_.XLO + s_.XHI);
  }

  const Variant var_;
  IWORD& iter_;
  double& x_;
  double& c1_;
  double& c2_;
  LWORD& lbrk_;
  FconState& s_;
  const double X, F;  // the point and its value at entry
  const bool start_;
  const IWORD code_;  // the code of the next request
  double FP = 0.0, F3 = 0.0;    // F of the previous point and of the one before
  double DXP = 0.0, DFP = 0.0;  // the previous changes of X and F
  double DX = 0.0, DF = 0.0;    // the latest changes of X and F
  double fscale = 0.0;          // max(|FP|, |F|)
};

void FconStep::run() {
  double xnew;
  if (start_) {
    if (!first_call(xnew)) return;
  } else {
    narrow_bracket();
    shift_history();
    if (var_ == Variant::kFcon && fcon_stops()) return;
    bool kept = false;
    if (!update_model(kept)) return;
    xnew = model_point(kept);
  }
  safeguard(xnew);
}

// Start of a run: the bracket [0, 1], the history from the start point.
// Without a slope the first move is a STEP toward the middle (false: the
// call is over); else XNEW is the linear model's point.
bool FconStep::first_call(double& xnew) {
  lbrk_ = ORVK_FALSE;
  s_.XLO = 0.0;
  s_.XHI = 1.0;
  s_.XOLD = X;
  s_.FOLD = F;
  if (var_ == Variant::kFcon) {
    s_.XOLD2 = 0.0;
    s_.FOLD2 = 0.0;
    s_.DX = 0.0;
    s_.DF = 0.0;
  }
  if (c1_ == 0.0) {
    bool up = X <= 0.5;
    if (var_ == Variant::kFcon) up = up || std::fabs(X - 0.5) < host::ptiny();
    if (var_ == Variant::kFcon3x) up = up || std::fabs(X - 0.5) < host::rtiny();
    iter_ = code_;
    x_ = up ? X + s_.STEP : X - s_.STEP;
    return false;
  }
  xnew = X - c1_ * F;
  return true;
}

// Bracket bookkeeping with the new value.
void FconStep::narrow_bracket() {
  if (lbrk_ & 1) {
    if (negative(F) == negative(s_.FHI)) {
      s_.XHI = X;
      s_.FHI = F;
    } else {
      s_.XLO = X;
      s_.FLO = F;
    }
  } else if (negative(F) == negative(s_.FOLD)) {
    // Narrow on the assumption that F is monotone.
    if (std::fabs(F) > std::fabs(s_.FOLD)) {
      if (X > s_.XOLD) {
        s_.XHI = s_.XOLD;
        s_.FHI = s_.FOLD;
      } else {
        s_.XLO = s_.XOLD;
        s_.FLO = s_.FOLD;
      }
    } else if (X > s_.XOLD) {
      s_.XLO = X;
      s_.FLO = F;
    } else {
      s_.XHI = X;
      s_.FHI = F;
    }
  } else {
    lbrk_ = ORVK_TRUE;
    if (X > s_.XOLD) {
      s_.XHI = X;
      s_.FHI = F;
      if (iter_ == 1) {
        s_.XLO = s_.XOLD;
        s_.FLO = s_.FOLD;
      }
    } else {
      s_.XLO = X;
      s_.FLO = F;
      if (iter_ == 1) {
        s_.XHI = s_.XOLD;
        s_.FHI = s_.FOLD;
      }
    }
  }
}

// The history moves by one point.
void FconStep::shift_history() {
  F3 = s_.FOLD2;
  FP = s_.FOLD;
  DXP = s_.DX;
  DFP = s_.DF;
  s_.XOLD2 = s_.XOLD;
  s_.FOLD2 = s_.FOLD;
  s_.DX = s_.XOLD - X;
  s_.DF = s_.FOLD - F;
  s_.XOLD = X;
  s_.FOLD = F;
  DX = s_.DX;
  DF = s_.DF;
  fscale = std::fmax(std::fabs(FP), std::fabs(F));
}

// ORVK_FCON's own ends of a call: convergence when F no longer changes,
// bisection when it changes too little for a slope.  True when the call is
// over.
bool FconStep::fcon_stops() {
  if (std::fabs(DF) < kConverged) {
    iter_ = ORVK_FCON_CONVERGED;
    return true;
  }
  if (std::fabs(DF) < kFlatRel * fscale) {
    bisect();
    return true;
  }
  return false;
}

// Model update.  An unchanged F (DF = 0) gives no slope: the model is
// kept (KEPT), and without a model the next point bisects the bracket
// (false: the call is over).
bool FconStep::update_model(bool& kept) {
  if (DF == 0.0) {
    kept = true;
    if (c1_ == 0.0) {
      bisect();
      return false;
    }
  } else if (c1_ == 0.0) {
    secant_update(DX, DF, FP, F, c2_, c1_);
  } else if (var_ != Variant::kFcon && std::fabs(DF) < kFlatRel * fscale) {
    kept = true;
  } else if (std::fabs(DX) < kStepTiny) {
    // keep C1 and C2
  } else {
    bool secant = iter_ == 1 ||
                  std::fabs(DFP) < kFlatRel * std::fmax(std::fabs(F3), std::fabs(FP)) ||
                  std::fabs(DXP) < kStepTiny ||
                  std::fabs(DFP + DF) < kFlatRel * std::fmax(std::fabs(DFP), std::fabs(DF)) ||
                  DFP == 0.0 || DFP + DF == 0.0;
    if (var_ == Variant::kFcon3x && !secant) {
      secant = std::fabs(DFP * (DFP + DF)) < kCurvature * std::fabs(DXP) ||
               std::fabs((DFP + DF) * DF) < kCurvature * std::fabs(DX);
    }
    if (secant) {
      secant_update(DX, DF, FP, F, c2_, c1_);
    } else {
      const double q = var_ == Variant::kFcon3x
                           ? DXP / (DFP * (DFP + DF)) - DX / ((DFP + DF) * DF)
                           : (DXP / DFP - DX / DF) / (DFP + DF);
      const double l = DX / DF - (FP + F) * q;
      if (std::isfinite(q) && std::isfinite(l)) {
        c2_ = q;
        c1_ = l;
      }
    }
  }
  return true;
}

// The model's point, or the linear step when the model goes against the
// secant.
double FconStep::model_point(bool kept) {
  double xnew = X - (c2_ * F + c1_) * F;
  if (var_ != Variant::kFcon && DF == 0.0) {
    xnew = X - c1_ * F;
  } else if (negative(xnew - X) != negative(-F * DX / DF)) {
    // The model step goes against the secant: take the linear step.
    c2_ = 0.0;
    if (var_ == Variant::kFcon || !kept) secant_update(DX, DF, 0.0, 0.0, 0.0, c1_);
    xnew = X - c1_ * F;
  }
  return xnew;
}

// Safeguard: keep the new point inside the bracket.
void FconStep::safeguard(double xnew) {
  const bool brk = (lbrk_ & 1) != 0;
  if (xnew <= s_.XLO) {
    if (brk) {
      x_ = X == s_.XLO ? kPullIn * s_.XLO + kPullOut * s_.XHI : kPullIn * s_.XLO + kPullOut * X;
      iter_ = code_;
    } else {
      x_ = s_.XLO;
      iter_ = (X == 0.0 && (var_ != Variant::kFcon || iter_ >= 2))
                  ? IWORD{ORVK_FCON_ROOT_AT_LOWER}
                  : code_;
    }
  } else if (xnew >= s_.XHI) {
    if (brk) {
      x_ = X == s_.XHI ? kPullIn * s_.XHI + kPullOut * s_.XLO : kPullIn * s_.XHI + kPullOut * X;
      iter_ = code_;
    } else {
      x_ = s_.XHI;
      iter_ = (X == 1.0 && (var_ != Variant::kFcon || iter_ >= 2))
                  ? IWORD{ORVK_FCON_ROOT_AT_UPPER}
                  : code_;
    }
  } else {
    // Inside: take XNEW on a start call or after good progress, else keep it
    // a tenth of the bracket away from both ends (also when XNEW is not a
    // number).
    iter_ = code_;
    bool take = false;
    if (!std::isnan(xnew)) {
      if (start_) {
        take = true;
      } else if (var_ == Variant::kFcon3x && code_ >= 3) {
        take = std::fabs(F) < 0.5 * std::fmin(std::fabs(FP), std::fabs(F3));
      } else {
        take = std::fabs(F) < 0.5 * std::fabs(FP);
      }
    }
    if (take) {
      x_ = xnew;
    } else {
      const double w = s_.XHI - s_.XLO;
      if (xnew < s_.XLO + kMargin * w) {
        x_ = s_.XLO + kMargin * w;
      } else {
        x_ = std::fmin(xnew, s_.XHI - kMargin * w);
      }
    }
  }
}

void fcon_step(Variant var, IWORD& iter, double& x, double f, double& c1, double& c2, LWORD& lbrk,
               FconState& s) {
  FconStep step(var, iter, x, f, c1, c2, lbrk, s);
  step.run();
}

}  // namespace
}  // namespace orvika
using namespace orvika;

/* ORVK_FCON: documented in <orvika/scalar_roots.h>. */
extern "C" ORVK_API void ORVK_FCON(IWORD* ITER, double* X, const double* F, double* C1,
                                   double* C2, LWORD* LBRK, double* XOLD, double* FOLD,
                                   double* XOLD2, double* FOLD2, double* DX, double* DF,
                                   double* XLO, double* XHI, double* FLO, double* FHI,
                                   const double* STEP) {
  FconState s{*XOLD, *FOLD, *XOLD2, *FOLD2, *DX, *DF, *XLO, *XHI, *FLO, *FHI, *STEP};
  fcon_step(Variant::kFcon, *ITER, *X, *F, *C1, *C2, *LBRK, s);
}

/* ORVK_FCON3X: documented in <orvika/scalar_roots.h>. */
extern "C" ORVK_API void ORVK_FCON3X(IWORD* ITER, double* X, const double* F, double* C1,
                                     double* C2, LWORD* LBRK, double* XOLD, double* FOLD,
                                     double* XOLD2, double* FOLD2, double* DX, double* DF,
                                     double* XLO, double* XHI, double* FLO, double* FHI,
                                     const double* STEP) {
  FconState s{*XOLD, *FOLD, *XOLD2, *FOLD2, *DX, *DF, *XLO, *XHI, *FLO, *FHI, *STEP};
  fcon_step(Variant::kFcon3x, *ITER, *X, *F, *C1, *C2, *LBRK, s);
}

/* ORVK_FCON3: documented in <orvika/scalar_roots.h>. */
extern "C" ORVK_API void ORVK_FCON3(IWORD* ITER, double* X, const double* F, double* C1,
                                    double* C2, double* STATE, LWORD* LBRK) {
  ORVK_DFCON_BLOCK& b = ORVK_DFCON;
  b = ORVK_DFCON_BLOCK{STATE[0], STATE[1], STATE[2], STATE[3], STATE[4], STATE[5],
                       STATE[6], STATE[7], STATE[8], STATE[9], STATE[10]};
  FconState s{b.XOLD, b.FOLD, b.XOLD2, b.FOLD2, b.DX, b.DF, b.XLO, b.XHI, b.FLO, b.FHI, b.STEP};
  fcon_step(Variant::kFcon3, *ITER, *X, *F, *C1, *C2, *LBRK, s);
  const double out[11] = {b.XOLD, b.FOLD, b.XOLD2, b.FOLD2, b.DX, b.DF,
                          b.XLO,  b.XHI,  b.FLO,   b.FHI,   b.STEP};
  for (int i = 0; i < 11; ++i) STATE[i] = out[i];
}
