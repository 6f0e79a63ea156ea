// Per-point routines of ORVK_LUEBRN: constraint covariance and its inverse
// (LBCOVI) or Cholesky factor with whitening (LBFACT, LBSOLV), linearised
// residuals (LBLINC), the measurement update (LBPRED) and the sums of the
// objective (LBSUMS).  Every routine works on one data point at a time.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "frame/units.hpp"
#include "regress/regress.hpp"

namespace orvika {
namespace {

// Packed covariance of point I: c(j, k) = sum_m R(m,i)^2 FZ(j,m,i) FZ(k,m,i).
void point_cov(IWORD i, IWORD nc, IWORD nm, IWORD nmmax, IWORD ncmax, const double* fz,
               const double* r, double* c) {
  const Mat1<const double> fzi = Arr3<const double>(fz, ncmax, nmmax).slice(i);
  const Vec1<const double> ri = Mat1<const double>(r, nmmax).col(i);
  const Packed1<double> C{c};
  // Only the upper triangle j <= k is formed, column by column: NC = 2 fills C(1,1), C(1,2) and
  // C(2,2), the NC (NC + 1) / 2 words of C.
  for (IWORD k = 1; k <= nc; ++k)
    for (IWORD j = 1; j <= k; ++j) {
      double s = 0;
      // With NM = 1, R = 2, FZ(1,1) = 3 and FZ(2,1) = 1 this gives C(1,1) = 36, C(1,2) = 12 and
      // C(2,2) = 4; a single measurement makes the block rank one.
      for (IWORD m = 1; m <= nm; ++m) s += ri(m) * ri(m) * fzi(j, m) * fzi(k, m);
      C(j, k) = s;
    }
}

// IRANK - 1 is printed as the rank; the callers pass the nonzero IRANK that DPKINV or DMCHOL left.
void trouble_line(IWORD unit, IWORD i, IWORD irank, IWORD nc) {
  write_rec(unit, Rec()
                      .A(" ***TROUBLE-DATA POINT ")
                      .I(i, 4)
                      .A(" CONSTRAINT JACOBIAN HAS RANK")
                      .I(irank - 1, 3)
                      .A(" INSTEAD OF")
                      .I(nc, 3));
}

}  // namespace

// True as soon as one parameter passes saturating, judged against its typical scale |P0| +
// kTypicalOffset, its diagonal H(j, j) of the column-major NPAR by NPAR matrix and whether it has
// left its start; false for NPAR 0.
bool saturated(IWORD npar, const double* p, const double* h, double size, const double* p0) {
  for (IWORD j = 0; j < npar; ++j)
    if (saturating(p[j], std::fabs(p0[j]) + kTypicalOffset, h[j + j * npar], !(p[j] == p0[j]), size))
      return true;
  return false;
}

bool at_infinity(IWORD npar, const double* p, const double* p0, const double* h, double size) {
  // Only a point that ran_away accepts is tested further: then either one parameter far beyond
  // kRunaway times its typical scale that also saturates, or growth_flat judging the full
  // quadratic form DHD against its diagonal part SEP.
  if (!ran_away(npar, p, p0)) return false;
  double dhd = 0, sep = 0;
  for (IWORD m = 0; m < npar; ++m) {
    const double dm = p[m] - p0[m];
    const double hmm = h[m + m * npar];
    const double typ = std::fabs(p0[m]) + kTypicalOffset;
    if (std::fabs(p[m]) > kRunaway * typ && saturating(p[m], typ, hmm, true, size)) return true;
    sep += dm * dm * hmm;
    double cross = 0;
    // h[l + m * npar] with l < m reads the upper triangle, so each cross term counts twice: with D
    // = (1, 1), a unit diagonal and H(1, 2) = 0.5, SEP = 2 and DHD = 1 + (1 + 1) = 3.
    for (IWORD l = 0; l < m; ++l) cross += (p[l] - p0[l]) * h[l + m * npar];
    dhd += dm * (dm * hmm + 2 * cross);
  }
  return growth_flat(dhd, sep);
}

bool dependent(IWORD npar, const double* h, const IWORD* iperm, IWORD nfree, const double* w,
               const double* p, const double* plow, const double* pupp, bool differences,
               double ssnd) {
  const double level = dependent_level(differences, ssnd);
  const Vec1<const IWORD> IPERM(iperm);
  // PIVOT(q) reads W from word 2 NPAR + 1 on: the pivots of the factor, in IPERM order.
  const Vec1<const double> P(p), PLOW(plow), PUPP(pupp), PIVOT(w + 2 * npar);
  const Mat1<const double> H(h, npar);
  for (IWORD q = 1; q <= npar; ++q) {
    const IWORD k = IPERM(q);
    // Entries of IPERM outside 1..NPAR, non-positive or NaN diagonals, and columns beyond the free
    // block that sit on a bound are not judged.
    if (k < 1 || k > npar) continue;
    const double hkk = H(k, k);
    if (!(hkk > 0) || (q > nfree && !(PLOW(k) < P(k) && P(k) < PUPP(k)))) continue;
    // A pivot not above LEVEL times its diagonal, NaN included, marks the matrix dependent.
    if (!(PIVOT(q) > level * hkk)) return true;
  }
  return false;
}

double exact_variance(IWORD ndat, IWORD nmmax, const IWORD* nmeas, IWORD ncmax,
                      const IWORD* ncons, const double* fz, const double* r) {
  const Vec1<const IWORD> NMEAS(nmeas), NCONS(ncons);
  const Arr3<const double> FZ(fz, ncmax, nmmax);
  const Mat1<const double> R(r, nmmax);
  // VMIN stays 0 until a positive finite variance is met, so zero and non-finite variances never
  // set it; variances 4 and 0.25 give kExactVariance times 0.25, and no such variance at all gives
  // 1.0.
  double vmin = 0;
  for (IWORD i = 1; i <= ndat; ++i) {
    for (IWORD k = 1; k <= NCONS(i); ++k) {
      double v = 0;
      for (IWORD m = 1; m <= NMEAS(i); ++m) {
        const double t = R(m, i) * FZ(k, m, i);
        v += t * t;
      }
      if (v > 0 && std::isfinite(v) && (vmin == 0 || v < vmin)) vmin = v;
    }
  }
  return vmin > 0 ? kExactVariance * vmin : 1.0;
}

void LBCOVI(IWORD iunit, IWORD ndat, IWORD nmmax, const IWORD* nmeas, IWORD ncmax,
            const IWORD* ncons, const double* fz, const double* r, double* w, double* wpack,
            IWORD& ierr) {
  const double tol = static_cast<double>(kCoviTol);
  const Vec1<const IWORD> NMEAS(nmeas), NCONS(ncons);
  const Arr3<double> W(w, ncmax, ncmax);
  const Packed1<double> WPACK{wpack};
  double vexact = -1;  // found when first needed
  for (IWORD i = 1; i <= ndat; ++i) {
    const IWORD nc = NCONS(i);
    if (nc <= 0) continue;
    // WPACK is the scratch of one point at a time, filled from its start, so it needs NCMAX (NCMAX
    // + 1) / 2 words.
    point_cov(i, nc, NMEAS(i), nmmax, ncmax, fz, r, wpack);
    // Every zero word, off-diagonal ones too, first becomes kZeroCovariance; the diagonal test
    // below then picks the zero variances out by that marker.
    for (IWORD q = 0; q < nc * (nc + 1) / 2; ++q)
      if (wpack[q] == 0) wpack[q] = kZeroCovariance;
    // An exact constraint (zero variance) is weighted far above the others,
    // but not so far that their information drowns in its rounding.
    for (IWORD k = 1; k <= nc; ++k)
      if (WPACK(k, k) == kZeroCovariance) {
        // Computed once, over every point, at the first exact constraint met.
        if (vexact < 0) vexact = exact_variance(ndat, nmmax, nmeas, ncmax, ncons, fz, r);
        WPACK(k, k) = vexact;
      }
    if (nc == 1) {
      // A single constraint is inverted directly, without a rank test.
      wpack[0] = 1.0 / wpack[0];
    } else {
      IWORD irank = 0;
      DPKINV(wpack, nc, tol, irank);
      if (irank != 0) {
        trouble_line(iunit, i, irank, nc);
        // Only a run still marked converged is downgraded, so an earlier error code stands.
        if (ierr == ORVK_REG_CONVERGED) ierr = ORVK_REG_CONSTRAINTS_UNMET;
      }
    }
    // W(.,.,i) receives the full symmetric inverse from the packed upper triangle.
    for (IWORD k = 1; k <= nc; ++k)
      for (IWORD j = 1; j <= k; ++j) W(j, k, i) = W(k, j, i) = WPACK(j, k);
  }
}

void LBFACT(IWORD ncol, IWORD ndat, IWORD nmmax, const IWORD* nmeas, void* mdat1, IWORD ncmax,
            const IWORD* ncons, IWORD lpack, IWORD ndrv, double* p, double* z, const double* zm,
            void* mdat2, double* f, double* fz, double* fp, ORVK_MODELFN model, IWORD kprint,
            IWORD iterno, double* zsave, double* fpert, double ssnd, IWORD& ncall, void* muser,
            IWORD iunit, bool lform9, bool lbase, bool lresid, bool lcovf, bool lderp,
            const double* r, double* rlin, double* ufac, double* pwork, double* fzs,
            double* fps, const double* ptyp) {
  if (lbase || lcovf || lderp) {
    // With no derivative wanted the base point is evaluated as values only,
    // so that analytic derivatives do not overwrite the whitened FP.
    const IWORD sw = (!lcovf && !lderp) ? std::max<IWORD>(ndrv, 1) : ndrv;
    LBDERV(ncol, ndat, nmmax, nmeas, mdat1, ncmax, ncons, sw, p, z, zm, mdat2, f, fz, fp, model,
           0, iterno, zsave, fpert, ssnd, ncall, muser, iunit, lform9, lbase, lcovf, lderp, fzs,
           fps, ptyp);
  }
  const Vec1<const IWORD> NMEAS(nmeas), NCONS(ncons);
  if (lcovf) {
    const Packed1<double> PWORK{pwork};
    double vexact = -1;  // found when first needed
    for (IWORD i = 1; i <= ndat; ++i) {
      const IWORD nc = NCONS(i);
      if (nc <= 0) continue;
      point_cov(i, nc, NMEAS(i), nmmax, ncmax, fz, r, pwork);
      // A zero variance (an exact constraint) would give a zero pivot and
      // infinite whitened values: it is weighted as in LBCOVI.
      for (IWORD k = 1; k <= nc; ++k)
        if (PWORK(k, k) == 0) {
          if (vexact < 0) vexact = exact_variance(ndat, nmmax, nmeas, ncmax, ncons, fz, r);
          PWORK(k, k) = vexact;
        }
      if (nc == 1) {
        // The Cholesky factor of a 1 by 1 block is the root of its variance.
        pwork[0] = std::sqrt(pwork[0]);
      } else {
        IWORD irank = 0;
        DMCHOL(pwork, nc, kPointCholTol, irank);
        // Unlike LBCOVI, a rank shortfall here is only printed, at detail level, and sets no error
        // code.
        if (irank != 0 && kprint >= kPrintDetail) trouble_line(iunit, i, irank, nc);
      }
      // UFAC keeps each point's factor at a stride of LPACK words, so LPACK must be at least NCMAX
      // (NCMAX + 1) / 2.
      double* ui = ufac + (i - 1) * lpack;
      for (IWORD q = 0; q < nc * (nc + 1) / 2; ++q) ui[q] = pwork[q];
    }
  }
  if (lresid) {
    const Mat1<const double> F(f, ncmax), ZM(zm, nmmax), Z(z, nmmax);
    const Arr3<const double> FZ(fz, ncmax, nmmax);
    const Mat1<double> RLIN(rlin, ncmax);
    for (IWORD i = 1; i <= ndat; ++i) {
      for (IWORD k = 1; k <= NCONS(i); ++k) {
        double s = F(k, i);
        // RLIN = F + FZ (ZM - Z): the linearised constraint values at the measurements, whitened
        // in place just below.
        for (IWORD m = 1; m <= NMEAS(i); ++m) s += FZ(k, m, i) * (ZM(m, i) - Z(m, i));
        RLIN(k, i) = s;
      }
    }
    // The factors must already be in UFAC, from this call or an earlier one with LCOVF.
    LBSOLV(ndat, ncmax, ncons, 1, lpack, rlin, ufac, rlin);
  }
  if (lderp) LBSOLV(ndat, ncmax, ncons, ncol, lpack, fp, ufac, fp);
}

void LBSOLV(IWORD ndat, IWORD ncmax, const IWORD* ncons, IWORD ncol, IWORD lpack,
            const double* b, const double* ufac, double* y) {
  const Vec1<const IWORD> NCONS(ncons);
  const Arr3<const double> B(b, ncmax, ncol);
  const Arr3<double> Y(y, ncmax, ncol);
  // Solves U' y = b for each point and column by forward substitution, U packed upper triangular:
  // U(1,1) = 2, U(1,2) = 1, U(2,2) = 3 and b = (4, 5) give y = (2, 1).
  for (IWORD c = 1; c <= ncol; ++c)
    for (IWORD i = 1; i <= ndat; ++i) {
      const IWORD nc = NCONS(i);
      // Points without constraints leave Y untouched.
      if (nc <= 0) continue;
      const Packed1<const double> U{ufac + (i - 1) * lpack};
      for (IWORD k = 1; k <= nc; ++k) {
        double s = B(k, c, i);
        for (IWORD j = 1; j < k; ++j) s -= U(j, k) * Y(j, c, i);
        // Y may be B itself: each B(k) is read before Y(k) is written, and only earlier Y are
        // used.
        Y(k, c, i) = s / U(k, k);
      }
    }
}

void LBLINC(IWORD ndat, IWORD nmmax, const IWORD* nmeas, IWORD ncmax, const IWORD* ncons,
            double* v, const double* fz, const double* z1, const double* z2) {
  const Vec1<const IWORD> NMEAS(nmeas), NCONS(ncons);
  const Mat1<double> V(v, ncmax);
  const Arr3<const double> FZ(fz, ncmax, nmmax);
  const Mat1<const double> Z1(z1, nmmax), Z2(z2, nmmax);
  // V is added to, not set: a caller starts it at F, as project_estimates does, to obtain F + FZ
  // (Z1 - Z2).
  for (IWORD i = 1; i <= ndat; ++i) {
    for (IWORD m = 1; m <= NMEAS(i); ++m) {
      const double dz = Z1(m, i) - Z2(m, i);
      for (IWORD k = 1; k <= NCONS(i); ++k) V(k, i) += FZ(k, m, i) * dz;
    }
  }
}

void LBPRED(IWORD ndat, IWORD nmmax, const IWORD* nmeas, IWORD ncmax, const IWORD* ncons,
            const double* w, const double* v, const double* fz, const double* zm,
            const double* z, const double* r, double* lam, double rmax, double* znew,
            double& reladj, double* dz) {
  const Vec1<const IWORD> NMEAS(nmeas), NCONS(ncons);
  const Arr3<const double> W(w, ncmax, ncmax), FZ(fz, ncmax, nmmax);
  const Mat1<const double> V(v, ncmax), ZM(zm, nmmax), Z(z, nmmax), R(r, nmmax);
  const Mat1<double> LAM(lam, ncmax), ZNEW(znew, nmmax);
  const Vec1<double> DZ(dz);
  double s = 0;
  IWORD cnt = 0;
  for (IWORD i = 1; i <= ndat; ++i) {
    const IWORD nc = NCONS(i), nm = NMEAS(i);
    for (IWORD k = 1; k <= nc; ++k) {
      double t = 0;
      for (IWORD l = 1; l <= nc; ++l) t += W(k, l, i) * V(l, i);
      // LAM = W V, the multipliers of point I.
      LAM(k, i) = t;
    }
    double relmax = 0;
    for (IWORD m = 1; m <= nm; ++m) {
      double t = 0;
      for (IWORD k = 1; k <= nc; ++k) t += FZ(k, m, i) * LAM(k, i);
      const double rm = R(m, i);
      // DZ, one point's scratch of NMMAX words, holds the full adjustment towards the constrained
      // estimate.
      DZ(m) = (ZM(m, i) - Z(m, i)) - rm * rm * t;
      const double rel =
          std::fabs(DZ(m)) / std::max({std::fabs(ZM(m, i)), std::fabs(Z(m, i)), 1.0});
      s += rel * rel;
      ++cnt;
      relmax = std::max(relmax, rel);
    }
    // The whole point's step is scaled so that its largest relative move is RMAX: RELMAX 0.5 with
    // RMAX 0.1 gives T = 0.2; the HUGE_VAL that project_estimates passes never scales a finite
    // step.
    const double t = relmax > rmax ? rmax / relmax : 1.0;
    // ZNEW may be Z itself: point I's Z has all been read above, and each write reads only its own
    // word.
    for (IWORD m = 1; m <= nm; ++m) ZNEW(m, i) = Z(m, i) + t * DZ(m);
    // Slots beyond the point's measurements take ZM.
    for (IWORD m = nm + 1; m <= nmmax; ++m) ZNEW(m, i) = ZM(m, i);
  }
  // No measured variable at all: nothing to adjust.
  reladj = cnt > 0 ? std::sqrt(s / static_cast<double>(cnt)) : 0.0;
}

void LBSUMS(IWORD ndat, IWORD nmmax, const IWORD* nmeas, IWORD ncmax, const IWORD* ncons,
            const double* z1, const double* z2, const double* r, const double* a,
            const double* b, double& ssqd, double& sabs) {
  const Vec1<const IWORD> NMEAS(nmeas), NCONS(ncons);
  const Mat1<const double> Z1(z1, nmmax), Z2(z2, nmmax), R(r, nmmax), A(a, ncmax), B(b, ncmax);
  ssqd = 0;
  sabs = 0;
  for (IWORD i = 1; i <= ndat; ++i) {
    for (IWORD m = 1; m <= NMEAS(i); ++m) {
      const double d = Z1(m, i) - Z2(m, i);
      // An exact measurement (R = 0) that is not adjusted adds nothing.
      if (d == 0) continue;
      // A nonzero difference is weighted by 1 / R^2.
      const double q = d / R(m, i);
      ssqd += q * q;
    }
    // SABS sums |A B| over the point's constraints, apart from the measurement loop.
    for (IWORD k = 1; k <= NCONS(i); ++k) sabs += std::fabs(A(k, i) * B(k, i));
  }
}

namespace {

// Sum of |FZ(k, j, i) Z(j, i)| over the measurements that constraint K of
// point I holds, and in COV their variance through it, sum (R FZ)^2.
double measured_terms(const Arr3<const double>& FZ, const Mat1<const double>& Zm,
                      const Mat1<const double>& Rm, IWORD nm, IWORD k, IWORD i, double& cov) {
  double terms = 0;
  // COV is reset on every call, so it carries nothing over from a previous constraint.
  cov = 0;
  for (IWORD j = 1; j <= nm; ++j) {
    terms += std::fabs(FZ(k, j, i) * Zm(j, i));
    cov += Rm(j, i) * Rm(j, i) * FZ(k, j, i) * FZ(k, j, i);
  }
  return terms;
}

}  // namespace

double objective_rounding(IWORD ndat, IWORD nmmax, const IWORD* nmeas, IWORD ncmax,
                          const IWORD* ncons, const double* v, const double* fz, const double* z,
                          const double* w, const double* r) {
  const Mat1<const double> V{v, ncmax}, Zm{z, nmmax}, Rm{r, nmmax};
  const Arr3<const double> FZ{fz, ncmax, nmmax}, W{w, ncmax, ncmax};
  const Vec1<const IWORD> NMEAS(nmeas), NCONS(ncons);
  double sum = 0;
  for (IWORD i = 1; i <= ndat; ++i) {
    const IWORD nc = NCONS(i), nm = NMEAS(i);
    for (IWORD k = 1; k <= nc; ++k) {
      // Magnitude of the terms of constraint k: the measurements it holds
      // (twice, for a model value of about their size) and its value.
      double cov;
      double terms = 2 * measured_terms(FZ, Zm, Rm, nm, k, i, cov);
      double dobj;  // derivative of the objective by the constraint value
      // With W each constraint uses its row of the inverse, W V; without W only its own variance:
      // COV = 4 and V = 6 give SD = 2, DOBJ = 3 and 12 added to TERMS.
      if (w) {
        double wv = 0;
        for (IWORD l = 1; l <= nc; ++l) wv += W(k, l, i) * V(l, i);
        dobj = std::fabs(wv);
        terms += std::fabs(V(k, i));
      } else {
        // Without W, a constraint of zero or NaN variance is skipped.
        if (!(cov > 0)) continue;
        const double sd = std::sqrt(cov);
        dobj = std::fabs(V(k, i)) / sd;
        terms += std::fabs(V(k, i)) * sd;
      }
      const double t = dobj * terms;
      // A non-finite product is left out of the sum.
      if (std::isfinite(t)) sum += t;
    }
  }
  // The sum is scaled to kRoundUlps units of DBL_EPSILON.
  return kRoundUlps * DBL_EPSILON * sum;
}

double residual_rounding(IWORD ndat, IWORD nmmax, const IWORD* nmeas, IWORD ncmax,
                         const IWORD* ncons, const double* v, const double* fz, const double* z,
                         const double* w, const double* r, double* umax) {
  const Mat1<const double> V{v, ncmax}, Zm{z, nmmax}, Rm{r, nmmax};
  // UMAX is optional; when given it ends as the largest finite rounding U met, or 0.
  if (umax) *umax = 0;
  const Arr3<const double> FZ{fz, ncmax, nmmax}, W{w, ncmax, ncmax};
  const Vec1<const IWORD> NMEAS(nmeas), NCONS(ncons);
  double sum = 0;
  for (IWORD i = 1; i <= ndat; ++i) {
    const IWORD nc = NCONS(i), nm = NMEAS(i);
    for (IWORD k = 1; k <= nc; ++k) {
      // The larger of the measurements that constraint k holds and its
      // value, in its own units, and the scale that whitens them.
      double cov;
      // Here the measurements count once, and the constraint value competes as a maximum rather
      // than being added.
      double terms = measured_terms(FZ, Zm, Rm, nm, k, i, cov);
      double scale;
      if (w) {
        terms = std::max(terms, std::fabs(V(k, i)));
        scale = std::sqrt(std::fabs(W(k, k, i)));
      } else {
        if (!(cov > 0)) continue;
        const double sd = std::sqrt(cov);
        terms = std::max(terms, std::fabs(V(k, i)) * sd);
        scale = 1 / sd;
      }
      // The whitened value and its rounding u: the square moves by
      // (|v| + u)^2 - v^2 at most.
      const double u = DBL_EPSILON * terms * scale;
      const double v = w ? std::fabs(V(k, i)) * scale : std::fabs(V(k, i));
      // With V = 3 and U = 0.01, T = 0.0601 = 3.01^2 - 9.
      const double t = (2 * v + u) * u;
      if (std::isfinite(t)) sum += t;
      if (umax && std::isfinite(u)) *umax = std::max(*umax, u);
    }
  }
  return sum;
}

}  // namespace orvika
