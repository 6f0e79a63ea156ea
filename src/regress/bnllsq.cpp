// ORVK_BNLLSQ: regression front end for one measured value and one
// constraint per data point; partitions the work arrays and runs an engine.
#include <algorithm>
#include <cmath>

#include "frame/hostdata.hpp"
#include "frame/units.hpp"
#include "orvika/regress.h"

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
  *IFLAG1 = 1;
  const IWORD npar = *NPAR, ndat = *NDAT;
  auto refuse = [&](IWORD code, const orvika::Rec& line) {
    orvika::write_rec(orvika::host::repunit(), line);
    *ISTAT = code;
    *NCALL = 0;
    *ITER = 0;
  };
  // Negative counts would place the sub-arrays before the work arrays.
  if (npar < 0 || ndat < 0)
    return refuse(ORVK_REG_BAD_COUNTS, orvika::Rec()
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
  if (*ITER < 0)
    return refuse(ORVK_REG_BAD_COUNTS, orvika::Rec()
                                           .A(" *** BNLLSQ: NEGATIVE ITERATION LIMIT, ITER =")
                                           .I(*ITER, 6)
                                           .A(" - NOTHING DONE ***"));
  if (std::isnan(*TOL))
    return refuse(ORVK_REG_BAD_COUNTS,
                  orvika::Rec().A(" *** BNLLSQ: TOLERANCE TOL IS NOT A NUMBER - NOTHING DONE ***"));
  if (*IBOUND == 1)
    for (IWORD j = 0; j < npar; ++j)
      if (std::isnan(PLOW[j]) || std::isnan(PUPP[j]))
        return refuse(ORVK_REG_BAD_COUNTS, orvika::Rec()
                                               .A(" *** BNLLSQ: BOUND OF PARAMETER")
                                               .I(j + 1, 6)
                                               .A(" IS NOT A NUMBER - NOTHING DONE ***"));
  // Fewer data points than parameters to fit determine no fit: the engines
  // would iterate on a singular normal matrix to their limit.  A parameter
  // whose bounds leave it no room (PLOW >= PUPP) is fixed.
  IWORD nfree = npar;
  if (*IBOUND == 1)
    for (IWORD j = 0; j < npar; ++j)
      if (PLOW[j] >= PUPP[j]) --nfree;
  if (ndat < nfree)
    return refuse(ORVK_REG_TOO_FEW_DATA,
                  orvika::Rec()
                      .A(" *** BNLLSQ: FEWER DATA POINTS THAN FREE PARAMETERS, NDAT =")
                      .I(ndat, 6)
                      .A("  FREE =")
                      .I(nfree, 6)
                      .A(" - NOTHING DONE ***"));
  // No data point (and so, after the test above, no free parameter): there
  // is nothing to fit, and no statistics to give.
  if (ndat == 0)
    return refuse(ORVK_REG_BAD_COUNTS, orvika::Rec()
                                           .A(" *** BNLLSQ: NO DATA POINTS, NPAR =")
                                           .I(npar, 6)
                                           .A("  NDAT =")
                                           .I(ndat, 6)
                                           .A(" - NOTHING DONE ***"));
  const bool luebri = *IENG == 1;
  const bool differences = *NDRV != 0 || *IPRINT - 1 >= (luebri ? 2 : 3);
  if (differences && (*SSND == 0 || std::isnan(*SSND)))
    return refuse(ORVK_REG_BAD_COUNTS,
                  orvika::Rec().A(
                      " *** BNLLSQ: DIFFERENCE STEP SSND IS ZERO OR NOT A NUMBER - NOTHING DONE ***"));
  // Constant words handed to the engine by address.
  const IWORD nmmax = 1, ncmax = 1, lpmat = npar * (npar + 1) / 2, lpack = 1, arg35 = 1;
  const IWORD kdem = -2, isv = 0, nzmit = 1;
  const IWORD a = npar * ndat;
  for (IWORD i = 0; i < 2 * ndat; ++i) IWORK[npar + i] = 1;
  IWORD* iperm = IWORK;
  IWORD* nmeas = IWORK + npar;
  IWORD* ncons = IWORK + npar + ndat;

  double* fz = RWORK;
  double* fp = RWORK + ndat;
  double* w = RWORK + a + ndat;
  double* fpw = RWORK + a + 2 * ndat;
  double* delp = RWORK + 2 * a + 2 * ndat;
  double* elin = delp + npar;
  double* grad = elin + ndat;
  double* qpwork = grad + npar;
  double* stpup = qpwork + 3 * npar;
  double* ftry = stpup + npar;
  double* f = ftry + ndat;
  double* znew = f + ndat;
  double* wpack = znew + ndat;
  const IWORD lreal = luebri ? 2 * a + 7 * ndat + 6 * npar : 2 * a + 10 * ndat + 9 * npar + 1;

  if (*IBOUND != 1)
    for (IWORD j = 0; j < npar; ++j) {
      PLOW[j] = -orvika::host::rmisval();
      PUPP[j] = orvika::host::rmisval();
    }
  if (*IPRINT > 3)
    orvika::write_rec(orvika::host::repunit(),
                      orvika::Rec()
                          .A(" MINIMUM WORK VECTOR LENGTHS,REAL,INTEGER ")
                          .I(lreal, 6)
                          .I(npar + 2 * ndat, 6));

  double* stplo = HMAT + npar * npar;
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
  double* pold = wpack + ndat;
  double* dscal = pold + npar;
  double* lam = dscal + npar;
  double* lam2 = lam + ndat;
  double* fbase = lam2 + ndat;
  double* dz = fbase + ndat;
  double* psave = dz + 1;
  const IWORD iods = 3;
  ORVK_LUEBRN(NPAR, &nmmax, nmeas, MDAT1, NDAT, &ncmax, ncons, &lpmat, &lpack, f, P, Z, ZM, MDAT2,
              fz, fp, R, w, wpack, fpw, fpw, delp, znew, elin, grad, HMAT, stplo, stpup, CPACK,
              model, IPRINT, &iods, ISTAT, ITER, &arg35, TOL, iperm, &kdem, &isv, SIGMA, SSQ, ftry,
              &nzmit, STPSIZ, NDRV, SSND, NCALL, IBOUND, PLOW, PUPP, qpwork, IFLAG1, ARG19, ARG20,
              MUSER, pold, dscal, lam, lam2, fbase, dz, psave, PSCL);
}
