// ORVK_INITSP: default options of the sparse LU package.
#include "orvika/sparselu.h"
#include "sparselu/constants.hpp"

// ORVK_INITSP: defaults of the sparse LU options; listed in orvika/sparselu.h.
extern "C" ORVK_API void ORVK_INITSP(void) {
  ORVK_SPOPT2_T& o = ORVK_SPOPT2;
  o.CHKMODE = 2;
  o.INPFRM = 1;
  o.ORDOPT = 2;
  o.METHOD = 1;
  o.SCLOPT = 2;
  o.RSTOPT = 1;
  o.IORNIN = 0;
  o.CBSROW = 0;
  o.RNKOPT = 1;
  o.MSGUNIT = 0;
  o.I4FAC = ORVK_SPARMI.INTRAT;
  o.SPARM3 = ORVK_SPARMI.SPARM3;
  ORVK_SPOPT1.PIVTL1 = orvika::splu_k::kDefaultPivotTol;
  ORVK_SPOPT1.PIVTL2 = orvika::splu_k::kDefaultPivotTol;
  ORVK_SPOPT1.SPCFAC = 1.0;
}
