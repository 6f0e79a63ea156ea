// ORVK_QUADPR and its binary128 twin QUADPR16.
#include "tearconv/quadpr.hpp"

#include "orvika/tearconv_newton.h"

/* ORVK_QUADPR: documented in <orvika/tearconv_newton.h>. */
extern "C" ORVK_API void ORVK_QUADPR(const IWORD* N, double* H, const IWORD* LDH, const double* G,
                                     const double* XLO, const double* XUP, double* X, double* FOBJ,
                                     IWORD* IPERM, IWORD* NFREE, double* W) {
  // Dereferences the scalar arguments for the double instantiation; FOBJ comes back NaN when LDH <
  // N or when G or the read triangle of H holds a non-finite entry.
  orvika::quadpr_solve<double>(*N, H, *LDH, G, XLO, XUP, X, *FOBJ, IPERM, *NFREE, W);
}

namespace orvika {

#ifdef ORVK_HAVE_QREAL
// Scalars come by value or by reference here rather than by pointer as in ORVK_QUADPR.
void QUADPR16(IWORD n, QREAL* h, IWORD ldh, const QREAL* g, const QREAL* xlo, const QREAL* xup,
              QREAL* x, QREAL& fobj, IWORD* iperm, IWORD& nfree, QREAL* w) {
  // PASSES keeps its default, so no pass count is reported.
  quadpr_solve<QREAL>(n, h, ldh, g, xlo, xup, x, fobj, iperm, nfree, w);
}
#endif

}  // namespace orvika
