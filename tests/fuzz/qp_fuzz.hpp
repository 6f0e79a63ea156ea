// What the QP targets share: the family's blocks as a host leaves them
// before a call, and the work lengths the solver declares it needs.
#pragma once

#include <cstring>

#include "fuzz_input.hpp"
#include "orvika/host_stub.h"
#include "orvika/qp.h"

namespace orvika_fuzz {

// A reset host and cleared blocks, output on unit 6, with the KKT solver,
// the phase-1 switch, the pivot strategy and the KKT print level of the
// input's.
inline void fresh_qp_blocks(Input& in) {
  orvk_host_reset();
  std::memset(ORVK_NLPINT, 0, sizeof ORVK_NLPINT);
  std::memset(ORVK_NLPREA, 0, sizeof ORVK_NLPREA);
  ORVK_NLPINT[ORVK_NLPINT_QPUNIT - 1] = 6;
  ORVK_NLPINT[ORVK_NLPINT_KKTSOLV - 1] = in.range(0, 3);
  ORVK_NLPINT[ORVK_NLPINT_PHASE1 - 1] = in.range(0, 1);
  ORVK_NLPINT[ORVK_NLPINT_PIVSTRAT - 1] = in.range(0, 3);
  ORVK_NLPINT[ORVK_NLPINT_KKTLEVEL - 1] = in.range(0, 3);
}

// The integer and real work lengths ORVK_QPSLV needs (its own totals) for
// N variables, MEQ + MINEQ rows and NNZ entries of H and the rows.
struct QpLengths {
  IWORD liw, lrw;
};
inline QpLengths qp_lengths(IWORD n, IWORD meq, IWORD mineq, IWORD nnz) {
  const IWORD m = meq + mineq, l = 2 * meq + mineq - n;
  return {9 * mineq + 2 * meq + n + 1 + 15 * nnz + (2 * n > m ? 2 * n - m : 0),
          9 * meq + 6 * mineq + 8 * n + 15 * nnz + 4 * (l < 0 ? -l : 0)};
}

}  // namespace orvika_fuzz
