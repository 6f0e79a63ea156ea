// The one layout of the work arrays of ORVK_NSOLVE and ORVK_NSOLVE2 for
// order N: where each section of WORK, BWORK and (dense storage) RWORK/IWORK
// starts, as 1-based word positions.  The positions the state blocks export
// (ORVK_NSOLV1's IXS, IFS ..., ORVK_SPOPT2's dense positions, ORVK_NWOPT1)
// are copied from here; the engine's named sections are read from here.
// The sparse layout of RWORK/IWORK depends on LWORK and NZ and is formed by
// Engine::layout (nsolve_linsolve.cpp).
#pragma once

#include <limits>

#include "nsolve/constants.hpp"
#include "orvika/orvika_types.h"

namespace orvika::nsolve {

struct WorkLayout {
  // WORK: 7N reals.
  IWORD base_x = 0;     // 1     the trial's base X, or the Newton step handed to the dogleg
  IWORD base_f = 0;     // N+1   the trial's base F; also the dogleg's 4N-word work
  IWORD dogleg_x = 0;   // 3N+1  the dogleg's base X (scaled), inside its work
  IWORD dogleg_f = 0;   // 4N+1  the dogleg's base F (scaled), inside its work
  IWORD xs = 0;         // 5N+1  scaled X
  IWORD fs = 0;         // 6N+1  scaled F
  IWORD work_len = 0;   // 7N    also the room for the structural scaling's sizes
  // BWORK (JUPDT = 2): the previous XS at 1, the previous FS, the duplicate mask.
  IWORD old_xs = 0;     // 1
  IWORD old_fs = 0;     // N+1
  IWORD mask = 0;       // 2N+1
  // Dense RWORK/IWORK (orders up to kMaxDenseOrder; 0 beyond).
  IWORD rhs = 0;        // 1           -FS, then the bound violation of the full step
  IWORD xlb = 0;        // N+1         scaled lower bounds
  IWORD xub = 0;        // 2N+1        scaled upper bounds
  IWORD dx = 0;         // 3N+1        the Newton step
  IWORD dlow = 0;       // 4N+1        lower step bounds
  IWORD dupp = 0;       // 5N+1        upper step bounds
  IWORD jac = 0;        // 6N+1        the scaled Jacobian, N x N
  IWORD w1 = 0;         // 6N+N^2+1    N x N work
  IWORD w2 = 0;         // 6N+2N^2+1   N work
  IWORD iw3 = 0;        // 7N+2N^2+1   N integer work
  IWORD w4 = 0;         // 8N+2N^2+1   3N work (the bounded step's)
  IWORD dense_len = 0;  // 11N+2N^2    least LWORK of dense storage
  bool dense_fits = false;  // the dense positions are IWORD values

  explicit WorkLayout(IWORD N) {
    // An order that the start refuses (below 0), or one whose 11N words no
    // array can have, gets no positions (all 0): nothing is formed from it.
    if (N < 0 || N > std::numeric_limits<IWORD>::max() / 16) return;
    base_x = 1;
    base_f = N + 1;
    dogleg_x = base_f + 2 * N;
    dogleg_f = base_f + 3 * N;
    xs = 5 * N + 1;
    fs = 6 * N + 1;
    work_len = 7 * N;
    old_xs = 1;
    old_fs = N + 1;
    mask = 2 * N + 1;
    dense_fits = N >= 0 && N <= kMaxDenseOrder;
    if (!dense_fits) return;
    const IWORD n2 = N * N;
    rhs = 1;
    xlb = N + 1;
    xub = 2 * N + 1;
    dx = 3 * N + 1;
    dlow = 4 * N + 1;
    dupp = 5 * N + 1;
    jac = 6 * N + 1;
    w1 = 6 * N + n2 + 1;
    w2 = 6 * N + 2 * n2 + 1;
    iw3 = 7 * N + 2 * n2 + 1;
    w4 = 8 * N + 2 * n2 + 1;
    dense_len = 11 * N + 2 * n2;
  }
};

// The section of an array that starts at 1-based word POS.
template <class T>
T* section(T* base, IWORD pos) {
  return base + (pos - 1);
}

}  // namespace orvika::nsolve
