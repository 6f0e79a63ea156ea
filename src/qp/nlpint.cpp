// Option, state and timing blocks of the QP solver family, and the state
// its routines keep between calls.
#include "orvika/qp.h"
#include "qp/qp_state.hpp"

extern "C" {
ORVK_API IWORD ORVK_NLPINT[ORVK_NLPINT_WORDS] = {};
ORVK_API double ORVK_NLPREA[ORVK_NLPREA_WORDS] = {};
}

namespace orvika {
QpKept g_qp_kept;
}  // namespace orvika
