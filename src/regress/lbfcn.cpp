// Model calls of the regression engines (LBFCN, LBDERV) and the host run
// protocol: the time-limit test and box, terminal lines, value rows.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "frame/hostdata.hpp"
#include "frame/lines.hpp"
#include "frame/units.hpp"
#include "orvika/host.h"
#include "regress/regress.hpp"

namespace orvika {

void LBFCN(const double* z, const double* zm, void* mdat2, const double* p, IWORD ndat,
           IWORD nmmax, const IWORD* nmeas, void* mdat1, IWORD npar, IWORD ncmax,
           const IWORD* ncons, IWORD req, double* f, double* fz, double* fp, bool lform9,
           ORVK_MODELFN model, void* muser) {
  if (!lform9) {
    auto fn = reinterpret_cast<ORVK_MODEL16>(model);
    fn(z, zm, mdat2, p, &ndat, &nmmax, nmeas, mdat1, &npar, &ncmax, ncons, &req, f, fz, fp,
       muser);
    return;
  }
  auto fn = reinterpret_cast<ORVK_MODEL9>(model);
  fn(&npar, &ndat, mdat1, p, mdat2, &req, f, fp, muser);
  const Mat1<double> F(f, ncmax);
  const Mat1<const double> Z(z, nmmax);
  for (IWORD i = 1; i <= ndat; ++i) F(1, i) -= Z(1, i);
}

namespace {
// The point, the parameters, the constraint values and the derivatives that
// LBDERV formed, on unit U.
void derivative_dump(IWORD u, IWORD npar, IWORD ndat, IWORD nmmax, IWORD ncmax, bool lform9,
                     bool lderz, bool lderp, const double* z, const double* p, const double* f,
                     const double* fz, const double* fp) {
  const Mat1<const double> F(f, ncmax), Z(z, nmmax);
  const Arr3<const double> FZ(fz, ncmax, nmmax), FP(fp, ncmax, npar);
  if (!lform9) {
    write_empty(u);
    write_rec(u, "  MEAS ----------- Z(MEAS,DATA) - TRUE/MEASURED -------");
    for (IWORD m = 1; m <= nmmax; ++m) {
      const Rec head = Rec().I(m, 5).X(6);
      value_lines(u, ndat, 8, 11, [&](Rec& r, IWORD q) { r.G(Z(m, q + 1), 13, 5); }, &head);
    }
  }
  write_empty(u);
  write_rec(u, "  ---------------- P - PARAMETER VALUES ---------------");
  value_lines(u, npar, 8, 11, [&](Rec& r, IWORD q) { r.G(p[q], 13, 5); });
  write_empty(u);
  write_rec(u, "  CONS ----------- F(CONS,DATA) - CONSTRAINTS ---------");
  for (IWORD k = 1; k <= ncmax; ++k) {
    const Rec head = Rec().I(k, 5).X(6);
    value_lines(u, ndat, 8, 11, [&](Rec& r, IWORD q) { r.G(F(k, q + 1), 13, 5); }, &head);
  }
  if (!lform9 && lderz) {
    write_empty(u);
    write_rec(u, "  CONS MEAS ------ FZ(CONS,MEAS,DATA) - D(F)/D(Z) -----");
    for (IWORD k = 1; k <= ncmax; ++k)
      for (IWORD m = 1; m <= nmmax; ++m) {
        const Rec head = Rec().I(k, 5).I(m, 5).X(1);
        value_lines(u, ndat, 8, 11, [&](Rec& r, IWORD q) { r.G(FZ(k, m, q + 1), 13, 5); }, &head);
      }
  }
  if (lderp) {
    write_empty(u);
    write_rec(u, "  CONS PARA ------ FP(CONS,PARA,DATA) - D(F)/D(P) -----");
    for (IWORD k = 1; k <= ncmax; ++k)
      for (IWORD j = 1; j <= npar; ++j) {
        const Rec head = Rec().I(k, 5).I(j, 5).X(1);
        value_lines(u, ndat, 8, 11, [&](Rec& r, IWORD q) { r.G(FP(k, j, q + 1), 13, 5); }, &head);
      }
  }
}
}  // namespace

void LBDERV(IWORD npar, IWORD ndat, IWORD nmmax, const IWORD* nmeas, void* mdat1, IWORD ncmax,
            const IWORD* ncons, IWORD ndrv, double* p, double* z, const double* zm, void* mdat2,
            double* f, double* fz, double* fp, ORVK_MODELFN model, IWORD kprint, IWORD iterno,
            double* zsave, double* fpert, double ssnd, IWORD& ncall, void* muser, IWORD iunit,
            bool lform9, bool lbase, bool lderz, bool lderp, double* fzs, double* fps,
            const double* ptyp) {
  const double rmis = host::rmisval();
  // What a model writes into its derivative arguments on a value request
  // lands in arrays of their full size and is not used.
  double* sfz = fzs != nullptr ? fzs : fz;
  double* sfp = fps != nullptr ? fps : fp;
  const Mat1<double> F(f, ncmax), FPERT(fpert, ncmax), Z(z, nmmax);
  const Mat1<const double> ZMv(zm, nmmax);
  const Arr3<double> FZ(fz, ncmax, nmmax), FP(fp, ncmax, npar);
  const Vec1<const IWORD> NMEAS(nmeas), NCONS(ncons);
  const Vec1<double> P(p), ZSAVE(zsave);
  const Vec1<const double> PTYP(ptyp);
  auto call = [&](const double* zz, const double* pp, IWORD req, double* ff, double* ffz,
                  double* ffp) {
    ++ncall;
    LBFCN(zz, zm, mdat2, pp, ndat, nmmax, nmeas, mdat1, npar, ncmax, ncons, req, ff, ffz, ffp,
          lform9, model, muser);
  };

  ORVK_PPSCLR.EVALKIND = iterno <= 1 ? kEvalFirstBase : kEvalPoint;
  const IWORD ndir = std::min<IWORD>(std::max<IWORD>(ndrv, 1), 2);
  const double hs = std::fabs(ssnd);
  if (ndrv == 0) {
    call(z, p, ORVK_REG_REQ_DERIVS, f, fz, fp);
  } else {
    if (lbase) call(z, p, ORVK_REG_REQ_VALUES, f, sfz, sfp);
    if (!lform9 && lderz && ndat > 0) {
      IWORD maxm = 0;
      for (IWORD i = 1; i <= ndat; ++i) maxm = std::max(maxm, NMEAS(i));
      for (IWORD m = 1; m <= maxm; ++m)
        for (IWORD d = 1; d <= ndir; ++d) {
          for (IWORD i = 1; i <= ndat; ++i) {
            if (m > NMEAS(i)) continue;
            ZSAVE(i) = Z(m, i);
            if (Z(m, i) == rmis) continue;
            // Relative to the measured value's size: its measurement ZM
            // gives the units (0.01 and 1 themselves only where ZM is 0).
            const double u =
                ZMv(m, i) != 0 && std::isfinite(ZMv(m, i)) ? std::fabs(ZMv(m, i)) : 1.0;
            double h =
                Z(m, i) == 0 ? hs * u : hs * std::max(kDiffStepFloor * u, std::fabs(Z(m, i)));
            if (d == 2) h = -h;
            Z(m, i) += h;
          }
          ORVK_PPSCLR.EVALKIND = eval_kind_measured(m);
          call(z, p, ORVK_REG_REQ_VALUES, fpert, sfz, sfp);
          for (IWORD i = 1; i <= ndat; ++i) {
            if (m > NMEAS(i) || ZSAVE(i) == rmis) continue;
            // The step actually taken; one lost below the resolution of Z
            // gives no information and a zero quotient.
            const double delta = Z(m, i) - ZSAVE(i);
            for (IWORD k = 1; k <= NCONS(i); ++k) {
              const double q = delta != 0 ? (FPERT(k, i) - F(k, i)) / delta : 0.0;
              FZ(k, m, i) = d == 1 ? q : 0.5 * (q + FZ(k, m, i));
            }
            Z(m, i) = ZSAVE(i);
          }
        }
    }
    if (lderp && npar > 0) {
      for (IWORD j = 1; j <= npar; ++j) {
        const double pj = P(j);
        for (IWORD d = 1; d <= ndir; ++d) {
          // Relative to the parameter's typical magnitude PTYP(j), where the
          // caller gives one, so that its units do not decide the step.
          const double u = ptyp != nullptr && PTYP(j) != 0 && std::isfinite(PTYP(j))
                               ? std::fabs(PTYP(j))
                               : 1.0;
          double h = pj == 0 ? hs * u : hs * std::max(kDiffStepFloor * u, std::fabs(pj));
          if (d == 2) h = -h;
          P(j) = pj + h;
          ORVK_PPSCLR.EVALKIND = kEvalParameter;
          call(z, p, ORVK_REG_REQ_VALUES, fpert, sfz, sfp);
          for (IWORD i = 1; i <= ndat; ++i)
            for (IWORD k = 1; k <= NCONS(i); ++k) {
              const double q = (FPERT(k, i) - F(k, i)) / h;
              FP(k, j, i) = d == 1 ? q : 0.5 * (q + FP(k, j, i));
            }
        }
        P(j) = pj;
      }
    }
  }
  // Nine-argument form: the constraint y - z has dF/dz = -1.
  if (lform9 && lderz)
    for (IWORD i = 1; i <= ndat; ++i)
      for (IWORD m = 1; m <= NMEAS(i); ++m) {
        for (IWORD k = 1; k <= NCONS(i); ++k) FZ(k, m, i) = 0;
        if (m <= NCONS(i)) FZ(m, m, i) = -1;
      }

  if (kprint >= luebrn_tol::kPrintDerivatives ||
      (kprint == luebrn_tol::kPrintDamping && iterno <= 1))
    derivative_dump(iunit, npar, ndat, nmmax, ncmax, lform9, lderz, lderp, z, p, f, fz, fp);
}

// ---- host run protocol ------------------------------------------------------

bool time_exhausted(double t, double tprev) {
  return kTimeMargin * (t - tprev) > host::tlimit() - t;
}

void time_limit_box(IWORD unit) {
  Rec lines[10];
  const std::string_view stars = "********************************************************************";
  lines[3].X(1).A(stars);
  lines[4].X(1).A("*  PXR TERMINATED BECAUSE MAX TIME OF").F(host::tlimit(), 9, 2).A(
      " SECONDS APPROACHED  *");
  lines[5].X(1).A("*  PARTIAL REPORT WILL BE GENERATED").X(32).A("*");
  lines[6].X(1).A(stars);
  for (const Rec& r : lines) write_rec(unit, r);
  terminal(lines, 10);
}

void terminal(const Rec* lines, int n) {
  if (host::termon() <= 0) return;
  n = std::min(n, static_cast<int>(VLK_MAXWRT_LINES));
  for (int k = 0; k < n; ++k) host::set_maxwrt(k + 1, lines[k].view());
  const IWORD nn = n;
  VLK_WRTTRM(&nn);
}

bool regress_counts_ok(IWORD npar, IWORD nmmax, const IWORD* nmeas, IWORD ndat, IWORD ncmax,
                       const IWORD* ncons, bool lform9) {
  if (npar < 0 || ndat < 0 || nmmax < 0 || ncmax < 0) return false;
  if (lform9 && ndat >= 1 && (nmmax < 1 || ncmax < 1)) return false;
  for (IWORD i = 0; i < ndat; ++i) {
    if (nmeas[i] < 0 || nmeas[i] > nmmax) return false;
    if (ncons[i] < 0 || ncons[i] > ncmax) return false;
  }
  return true;
}

bool EngineArgs::start_ok(bool need_pack, bool numeric) const {
  // A bound that is not a number bounds nothing: the entry would move P onto
  // it, and every step bound formed from it would be undefined.
  auto bounds_ok = [&] {
    for (IWORD k = 0; k < npar; ++k)
      if (std::isnan(plow[k]) || std::isnan(pupp[k])) return false;
    return true;
  };
  // LPACK >= NCMAX(NCMAX+1)/2 compared in a wider type: NCMAX may be any
  // count (the product of two IWORDs fits in 128 bits).
  // WPACK(LPACK, NDAT) must also be an array that can exist: more bytes
  // than the address space holds is a count no caller can mean, and the
  // offset of its last column could not be formed.
  auto pack_short = [&] {
    const __int128 c = ncmax;
    return __int128{lpack} < c * (c + 1) / 2 ||
           __int128{lpack} * ndat > PTRDIFF_MAX / static_cast<__int128>(sizeof(double));
  };
  if (regress_counts_ok(npar, nmmax, nmeas, ndat, ncmax, ncons, lform9) &&
      !(need_pack && pack_short()) &&
      !(numeric && (ssnd == 0 || std::isnan(ssnd))) && bounds_ok())
    return true;
  *istat = ORVK_REG_BAD_COUNTS;
  *ncall = 0;
  *iter = 0;
  return false;
}

bool EngineArgs::data_ok(std::string_view engine) const {
  for (IWORD i = 1; i <= ndat; ++i)
    for (IWORD m = 1; m <= NMEAS(i); ++m) {
      const bool value = !std::isfinite(ZM(m, i));
      if (!value && !std::isnan(R(m, i))) continue;
      write_rec(host::repunit(), Rec()
                                     .A(" *** ")
                                     .A(engine)
                                     .A(": DATA POINT")
                                     .I(i, 6)
                                     .A(value ? " MEASURED VARIABLE" : " STANDARD DEVIATION")
                                     .I(m, 3)
                                     .A(value ? " IS NOT A FINITE NUMBER" : " IS NOT A NUMBER")
                                     .A(" - NOTHING DONE ***"));
      *istat = ORVK_REG_BAD_COUNTS;
      *ncall = 0;
      *iter = 0;
      return false;
    }
  return true;
}

void EngineArgs::echo_counts(std::string_view text, IWORD mx, const IWORD* v) const {
  write_empty(iunit);
  write_rec(iunit, Rec().A(text).I(mx, 4));
  // The counts start on a new record, which stays empty when there are none.
  value_lines(iunit, ndat, 30, 5, [&](Rec& r, IWORD q) { r.I(v[q], 4); });
}

}  // namespace orvika
