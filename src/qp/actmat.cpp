// ACTMAT: the equality and active inequality rows of a compressed matrix as
// a dense matrix, with the active count of the QP solver.
#include "kernels/dense_analysis.hpp"
#include "qp/qp.hpp"

namespace orvika {

void ACTMAT(IWORD MEQ, IWORD IADD, IWORD NR, IWORD NC, const IWORD* IA, const IWORD* JA,
            const double* A, double* D, const void* /*NOTUSED*/, const IWORD* IRACT) {
  ACTROW(MEQ, IADD, NR, NC, IA, JA, A, D, IRACT, nlpint(ORVK_NLPINT_NACTIV));
}

}  // namespace orvika
