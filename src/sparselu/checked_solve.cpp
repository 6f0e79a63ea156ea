// Calls of ORVK_CONTRL with a client's private option words, and the
// least work length the package accepts for a client's input positions.
#include "sparselu/checked_solve.hpp"

#include <cmath>

#include "sparselu/sparselu.hpp"

namespace orvika {
namespace {

// Sizes above this are refused by sparse_accepts before the package's size
// formula is evaluated (it is exact in 64 bits only below about 2^58); no
// work space of 2^56 entries exists.
constexpr IWORD kLargestSize = IWORD{1} << 56;

using namespace splu_k;

}  // namespace

IWORD sparse_factoring_method(IWORD m) {
  return (m == 1 || m == 2 || m == 4 || m == 5 || m == 7) ? m : 1;
}

IWORD sparse_message_unit(IWORD word10, IWORD unit) {
  return (word10 >= 1 && word10 <= 999) ? word10 : unit;
}

SparseOptions sparse_options_from_blocks() {
  SparseOptions o;
  o.opt1 = ORVK_SPOPT1;
  o.opt2 = ORVK_SPOPT2;
  o.opt3 = ORVK_SPOPT3;
  return o;
}

IWORD sparse_call(SparseOptions& o, double* work, IWORD spende, IWORD& n, IWORD& nz, IWORD nrhsmx,
                  IWORD nrhs) {
  const ORVK_SPOPT1_T saved1 = ORVK_SPOPT1;
  const ORVK_SPOPT2_T saved2 = ORVK_SPOPT2;
  const ORVK_SPOPT3_T saved3 = ORVK_SPOPT3;
  const ORVK_SPOPT4_T saved4 = ORVK_SPOPT4;
  ORVK_SPOPT1 = o.opt1;
  ORVK_SPOPT2 = o.opt2;
  ORVK_SPOPT3 = o.opt3;
  ORVK_SPOPT4.NRHSMX = nrhsmx;
  ORVK_SPOPT4.NRHS = nrhs;
  IWORD code = 0;
  ORVK_CONTRL(reinterpret_cast<IWORD*>(work), work, &spende, &n, &nz, &code);
  o.opt1 = ORVK_SPOPT1;
  o.opt2 = ORVK_SPOPT2;
  o.opt3 = ORVK_SPOPT3;
  ORVK_SPOPT1 = saved1;
  ORVK_SPOPT2 = saved2;
  ORVK_SPOPT3 = saved3;
  ORVK_SPOPT4 = saved4;
  return code;
}

IWORD sparse_call_shared(IWORD* iw, double* rw, const IWORD* spende, IWORD& n, IWORD& nz) {
  const IWORD rstopt = ORVK_SPOPT2.RSTOPT;
  ORVK_SPOPT2.RSTOPT = 1;
  IWORD code = 0;
  ORVK_CONTRL(iw, rw, spende, &n, &nz, &code);
  ORVK_SPOPT2.RSTOPT = rstopt;
  return code;
}

bool sparse_accepts(const SparseOptions& o, IWORD n, IWORD nz, IWORD nrhsmx, IWORD spende) {
  const ORVK_SPOPT2_T& C = o.opt2;
  if (n < 0 || nz < 0 || (n == 0 && nz > 0) || nrhsmx < 1 || nrhsmx > 2 || spende < 1) return false;
  if (C.I4FAC != 1 || C.IB != 1) return false;
  if (n > kLargestSize || nz > kLargestSize) return false;
  const IWORD method = (C.METHOD >= 2 && C.METHOD <= 7) ? C.METHOD : 1;
  if (static_cast<double>(spende) < sp_min_size(n, nz, method, 1, o.opt1.SPCFAC)) return false;

  // The driver's own test of the positions and of the partition's room.
  ORVK_SPOPT2_T P;
  return sp_check_layout(C, n, nz, method, nrhsmx, spende, P) == SpLayoutFault::kNone;
}

bool sparse_fresh_ordering_helps(IWORD code) {
  return code > ORVK_SP_SUCCESS || code == ORVK_SP_ORDERING_REFUSED;
}

bool sparse_ratio_inaccurate(double ratio, bool nan_inaccurate) {
  return nan_inaccurate ? !(ratio <= kSparseRatioLimit) : ratio > kSparseRatioLimit;
}

bool sparse_raise_pivot_tolerances(double& pivtl1, double& pivtl2) {
  const double p1 = pivtl1, p2 = pivtl2;
  if (pivtl1 <= kLowTol1) {
    pivtl1 = std::fmax(pivtl1, kLowTol1Raised);
    pivtl2 = std::fmax(pivtl2, kRaisedTol2);
  } else if (pivtl1 <= kMidTol1) {
    pivtl1 = std::fmax(pivtl1, kMidTol1Raised);
    pivtl2 = std::fmax(pivtl2, kRaisedTol2);
  }
  // Only a word that went up counts: for a negative old value "more than
  // half above" would hold for the value left as it was.
  const auto rose = [](double now, double old) {
    return now > old && now > kMarkedRise * old;
  };
  return rose(pivtl1, p1) || rose(pivtl2, p2);
}

bool sparse_package_raised(const ORVK_SPOPT1_T& t) {
  return ORVK_SPOPT5.PIVTL1 > t.PIVTL1 || ORVK_SPOPT5.PIVTL2 > t.PIVTL2;
}

void sparse_adopt_pivot_tolerances(ORVK_SPOPT1_T& t) {
  t.PIVTL1 = std::fmax(t.PIVTL1, ORVK_SPOPT5.PIVTL1);
  t.PIVTL2 = std::fmax(t.PIVTL2, ORVK_SPOPT5.PIVTL2);
}

bool sparse_pivot_tolerance_in_range(double t) { return t > 0.0 && t <= 1.0; }

void sparse_range_pivot_tolerances(ORVK_SPOPT1_T& t) {
  if (!sparse_pivot_tolerance_in_range(t.PIVTL1)) t.PIVTL1 = kDefaultPivotTol;
  if (!sparse_pivot_tolerance_in_range(t.PIVTL2)) t.PIVTL2 = kDefaultPivotTol;
}

}  // namespace orvika
