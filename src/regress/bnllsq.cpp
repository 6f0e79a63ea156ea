// ORVK_BNLLSQ: regression front end for one measured value and one
// constraint per data point; partitions the work arrays and runs an engine.
#include <algorithm>
#include <cmath>

#include "frame/hostdata.hpp"
#include "frame/units.hpp"
#include "orvika/regress.h"
#include "regress/constants.hpp"
#include "regress/regress.hpp"

namespace orvika {

BnllsqLayout::BnllsqLayout(IWORD npar, IWORD ndat, bool luebri) {
  const IWORD a = npar * ndat;
  auto put = [this](Real k, IWORD len) {
    real[k] = {lreal, len};
    lreal += len;
  };
  put(kFz, ndat);
  put(kFp, a);
  put(kW, ndat);
  put(kFpw, a);
  put(kDelp, npar);
  put(kElin, ndat);
  put(kGrad, npar);
  put(kQpwork, 3 * npar);
  put(kStpup, npar);
  put(kFtry, ndat);
  put(kF, ndat);
  put(kZnew, ndat);
  put(kWpack, ndat);
  if (!luebri) {
    put(kPold, npar);
    put(kDscal, npar);
    put(kLam, ndat);
    put(kLam2, ndat);
    put(kFbase, ndat);
    put(kDz, 1);
    put(kPsave, npar);
  }
  auto iput = [this](Int k, IWORD len) {
    integer[k] = {lint, len};
    lint += len;
  };
  iput(kIperm, npar);
  iput(kNmeas, ndat);
  iput(kNcons, ndat);
  stplo = npar * npar;
}

namespace {

// Checks ORVK_BNLLSQ's arguments in the order its header lists them: true,
// with the line of the first that fails on the report unit and its code in
// CODE, when the run is refused.
bool refused(IWORD npar, IWORD ndat, IWORD iter, double tol, IWORD ibound, const double* plow,
             const double* pupp, const double* zm, const double* r, IWORD ndrv, IWORD iprint,
             double ssnd, bool luebri, IWORD& code) {
  auto refuse = [&](IWORD c, const Rec& line) {
    write_rec(host::repunit(), line);
    code = c;
    return true;
  };
  // Negative counts would place the sub-arrays before the work arrays.
  if (npar < 0 || ndat < 0)
    return refuse(ORVK_REG_BAD_COUNTS, Rec()
                                           .A(" *** BNLLSQ: NEGATIVE COUNT, NPAR =")
                                           .I(npar, 6)
                                           .A("  NDAT =")
                                           .I(ndat, 6)
                                           .A(" - NOTHING DONE ***"));
  // Arguments the engines cannot use, refused here with a line that names
  // them (the engines refuse them too, silently): an iteration limit below
  // 0 (0 asks for the statistics at the start), a tolerance that is not a
  // number, a bound that is not a number, and a difference step of 0 or NaN
  // where differences are taken (NDRV not 0, or the derivative check of
  // the higher print levels).
  if (iter < 0)
    return refuse(ORVK_REG_BAD_COUNTS, Rec()
                                           .A(" *** BNLLSQ: NEGATIVE ITERATION LIMIT, ITER =")
                                           .I(iter, 6)
                                           .A(" - NOTHING DONE ***"));
  if (std::isnan(tol))
    return refuse(ORVK_REG_BAD_COUNTS,
                  Rec().A(" *** BNLLSQ: TOLERANCE TOL IS NOT A NUMBER - NOTHING DONE ***"));
  if (ibound == kBoundsGiven)
    for (IWORD j = 0; j < npar; ++j)
      if (std::isnan(plow[j]) || std::isnan(pupp[j]))
        return refuse(ORVK_REG_BAD_COUNTS, Rec()
                                               .A(" *** BNLLSQ: BOUND OF PARAMETER")
                                               .I(j + 1, 6)
                                               .A(" IS NOT A NUMBER - NOTHING DONE ***"));
  // Fewer data points than parameters to fit determine no fit: the engines
  // would iterate on a singular normal matrix to their limit.  A parameter
  // whose bounds leave it no room (PLOW >= PUPP) is fixed.
  IWORD nfree = npar;
  if (ibound == kBoundsGiven)
    for (IWORD j = 0; j < npar; ++j)
      if (plow[j] >= pupp[j]) --nfree;
  if (ndat < nfree)
    return refuse(ORVK_REG_TOO_FEW_DATA,
                  Rec()
                      .A(" *** BNLLSQ: FEWER DATA POINTS THAN FREE PARAMETERS, NDAT =")
                      .I(ndat, 6)
                      .A("  FREE =")
                      .I(nfree, 6)
                      .A(" - NOTHING DONE ***"));
  // No data point (and so, after the test above, no free parameter): there
  // is nothing to fit, and no statistics to give.
  if (ndat == 0)
    return refuse(ORVK_REG_BAD_COUNTS, Rec()
                                           .A(" *** BNLLSQ: NO DATA POINTS, NPAR =")
                                           .I(npar, 6)
                                           .A("  NDAT =")
                                           .I(ndat, 6)
                                           .A(" - NOTHING DONE ***"));
  // A measured value that is not a finite number, or a standard deviation
  // that is not a number, makes every sum of squares NaN: the run would
  // fail its line searches instead of naming the point.
  for (IWORD i = 0; i < ndat; ++i) {
    if (!std::isfinite(zm[i]))
      return refuse(ORVK_REG_BAD_COUNTS, Rec()
                                             .A(" *** BNLLSQ: MEASURED VALUE OF DATA POINT")
                                             .I(i + 1, 6)
                                             .A(" IS NOT A FINITE NUMBER - NOTHING DONE ***"));
    if (std::isnan(r[i]))
      return refuse(ORVK_REG_BAD_COUNTS, Rec()
                                             .A(" *** BNLLSQ: STANDARD DEVIATION OF DATA POINT")
                                             .I(i + 1, 6)
                                             .A(" IS NOT A NUMBER - NOTHING DONE ***"));
  }
  const IWORD check = luebri ? luebri_tol::kCheckLevel : luebrn_tol::kCheckLevel;
  const bool differences = ndrv != 0 || iprint > check;
  if (differences && (ssnd == 0 || std::isnan(ssnd)))
    return refuse(
        ORVK_REG_BAD_COUNTS,
        Rec().A(" *** BNLLSQ: DIFFERENCE STEP SSND IS ZERO OR NOT A NUMBER - NOTHING DONE ***"));
  return false;
}

}  // namespace

}  // namespace orvika

// ORVK_BNLLSQ: regression front end; arguments, work lengths and codes in orvika/regress.h.
extern "C" ORVK_API void ORVK_BNLLSQ(const IWORD* NPAR, const IWORD* NDAT, void* MDAT1, double* P,
                                     const double* ZM, void* MDAT2, const double* R,
                                     ORVK_MODEL9 MODEL, IWORD* ITER, const IWORD* IODS,
                                     const double* STPSIZ, const double* TOL, const IWORD* IPRINT,
                                     const IWORD* NDRV, const IWORD* IBOUND, double* PLOW,
                                     double* PUPP, IWORD* IFLAG1, void* ARG19, void* ARG20,
                                     const double* SSND, double* RWORK, IWORD* IWORK, double* SSQ,
                                     double* SIGMA, double* Z, double* CPACK, double* HMAT,
                                     IWORD* NCALL, IWORD* ISTAT, void* MUSER, const IWORD* IENG,
                                     const double* PSCL) {
  using namespace orvika;
  *IFLAG1 = 1;
  const IWORD npar = *NPAR, ndat = *NDAT;
  const bool luebri = *IENG == kEngineLuebri;
  if (IWORD code = 0; refused(npar, ndat, *ITER, *TOL, *IBOUND, PLOW, PUPP, ZM, R, *NDRV, *IPRINT,
                              *SSND, luebri, code)) {
    *ISTAT = code;
    // No fit, so no estimate of its standard deviation.
    *SIGMA = host::rmisval();
    *NCALL = 0;
    *ITER = 0;
    return;
  }
  // Constant words handed to the engine by address.
  const IWORD nmmax = 1, ncmax = 1, lpmat = npar * (npar + 1) / 2, lpack = 1, arg35 = 1;
  const IWORD kdem = kKdemNineArg, isv = 0, nzmit = 1;
  using L = BnllsqLayout;
  const L lay(npar, ndat, luebri);
  IWORD* iperm = lay.at(IWORK, L::kIperm);
  IWORD* nmeas = lay.at(IWORK, L::kNmeas);
  IWORD* ncons = lay.at(IWORK, L::kNcons);
  std::fill_n(nmeas, ndat, IWORD{1});
  std::fill_n(ncons, ndat, IWORD{1});
  double* fz = lay.at(RWORK, L::kFz);
  double* fp = lay.at(RWORK, L::kFp);
  double* w = lay.at(RWORK, L::kW);
  double* fpw = lay.at(RWORK, L::kFpw);
  double* delp = lay.at(RWORK, L::kDelp);
  double* elin = lay.at(RWORK, L::kElin);
  double* grad = lay.at(RWORK, L::kGrad);
  double* qpwork = lay.at(RWORK, L::kQpwork);
  double* stpup = lay.at(RWORK, L::kStpup);
  double* ftry = lay.at(RWORK, L::kFtry);
  double* f = lay.at(RWORK, L::kF);
  double* znew = lay.at(RWORK, L::kZnew);
  double* wpack = lay.at(RWORK, L::kWpack);
  double* stplo = HMAT + lay.stplo;

  if (*IBOUND != kBoundsGiven)
    for (IWORD j = 0; j < npar; ++j) {
      PLOW[j] = -host::rmisval();
      PUPP[j] = host::rmisval();
    }
  if (*IPRINT >= kPrintWorkLengths)
    write_rec(host::repunit(), Rec()
                                   .A(" MINIMUM WORK VECTOR LENGTHS,REAL,INTEGER ")
                                   .I(lay.lreal, 6)
                                   .I(lay.lint, 6));

  auto model = reinterpret_cast<ORVK_MODELFN>(MODEL);
  if (luebri) {
    const IWORD ndrv = std::min<IWORD>(*NDRV, 1);
    ORVK_LUEBRI(NPAR, &nmmax, nmeas, MDAT1, NDAT, &ncmax, ncons, &lpmat, &lpack, f, P, Z, ZM,
                MDAT2, fz, fp, R, w, wpack, fpw, fpw, delp, znew, elin, grad, HMAT, stplo, stpup,
                CPACK, model, IPRINT, IODS, ISTAT, ITER, &arg35, TOL, iperm, &kdem, &isv, SIGMA,
                SSQ, ftry, &nzmit, STPSIZ, &ndrv, SSND, NCALL, IBOUND, PLOW, PUPP, qpwork, IFLAG1,
                ARG19, ARG20, MUSER, PSCL);
    return;
  }
  const IWORD iods = luebrn_tol::kIodsWeighted;
  ORVK_LUEBRN(NPAR, &nmmax, nmeas, MDAT1, NDAT, &ncmax, ncons, &lpmat, &lpack, f, P, Z, ZM, MDAT2,
              fz, fp, R, w, wpack, fpw, fpw, delp, znew, elin, grad, HMAT, stplo, stpup, CPACK,
              model, IPRINT, &iods, ISTAT, ITER, &arg35, TOL, iperm, &kdem, &isv, SIGMA, SSQ, ftry,
              &nzmit, STPSIZ, NDRV, SSND, NCALL, IBOUND, PLOW, PUPP, qpwork, IFLAG1, ARG19, ARG20,
              MUSER, lay.at(RWORK, L::kPold), lay.at(RWORK, L::kDscal), lay.at(RWORK, L::kLam),
              lay.at(RWORK, L::kLam2), lay.at(RWORK, L::kFbase), lay.at(RWORK, L::kDz),
              lay.at(RWORK, L::kPsave), PSCL);
}
