// ORVK_MA28AD: analyse and factorise a sparse unsymmetric matrix.
#include <cmath>

#include "frame/format.hpp"
#include "frame/units.hpp"
#include "ma28/ma28.hpp"

namespace {

using namespace orvika;

constexpr const char* kOverA = "+ERROR RETURN FROM MA28A/AD BECAUSE ";

// One analysis: the arguments, the partitions of LUKEEP and INTWRK, and
// one member function per step.  Each step returns false when the call
// ends there (ISTAT set, the message written).
class Analysis {
 public:
  Analysis(const IWORD* N, const IWORD* NZ, double* ENTVAL, const IWORD* LICN, IDX16* ROWNUM,
           const IWORD* LIRN, IDX16* COLNUM, const double* PIVTHR, IDX16* LUKEEP,
           IDX16* INTWRK, double* RWORK, IWORD* ISTAT)
      : n(*N),
        nz(*NZ),
        licn(*LICN),
        lirn(*LIRN),
        entval(ENTVAL),
        rownum(ROWNUM),
        colnum(COLNUM),
        pivthr(*PIVTHR),
        intwrk(INTWRK),
        rwork(RWORK),
        istat(*ISTAT),
        rowlen(LUKEEP),
        errunt(ORVK_MA28ED.ERRUNT),
        wrnunt(ORVK_MA28ED.WRNUNT) {}

  void run();

 private:
  void share_switches() const;
  bool arguments_valid();
  bool entries_valid();
  bool sum_duplicates();
  bool preorder();
  bool factorise();
  void finish();

  // Marks the factors as not usable: the solve and the re-factorisation
  // refuse them.
  void no_factors() { rowlen[0] = -1; }

  const IWORD n, nz, licn, lirn;
  double* entval;
  IDX16* rownum;
  IDX16* colnum;
  const double pivthr;
  IDX16* intwrk;
  double* rwork;
  IWORD& istat;
  // LUKEEP partitions of N places each (formed once N is known to be valid).
  IDX16* rowlen;
  IDX16* rowprm() const { return rowlen + n; }
  IDX16* colprm() const { return rowlen + 2 * n; }
  IDX16* llen() const { return rowlen + 3 * n; }
  IDX16* offlen() const { return rowlen + 4 * n; }
  const IWORD errunt, wrnunt;
  double inpmax = 0.0;  // largest magnitude of the entries and their sums
  IWORD nzk = 0;        // entries after duplicates are summed
};

void Analysis::run() {
  share_switches();
  if (!arguments_valid() || !entries_valid() || !sum_duplicates() || !preorder() ||
      !factorise())
    return;
  finish();
}

// The family's stop switches and message unit go to the routines it calls.
void Analysis::share_switches() const {
  ORVK_MA30ED.STPNUM = ORVK_MA28FD.STPNUM;
  ORVK_MA30ED.STPSTR = ORVK_MA28FD.STPSTR;
  ORVK_MC23BD.STPSTR = ORVK_MA28FD.STPSTR;
  ORVK_MA30ED.MSGUNT = errunt;
  ORVK_MC23BD.MSGUNT = errunt;
}

// N, NZ, LICN and LIRN, in the order of the arguments.
bool Analysis::arguments_valid() {
  if (n < 1 || n > kMa28MaxOrder) {
    istat = ORVK_MA28AD_N_RANGE;
    ma28_failmsg(errunt, "N OUT OF RANGE = ", true, n, kOverA);
    return false;
  }
  if (nz < 1) {
    istat = ORVK_MA28AD_NZ_NONPOSITIVE;
    ma28_failmsg(errunt, "NZ NON POSITIVE = ", true, nz, kOverA);
    return false;
  }
  if (licn < nz) {
    istat = ORVK_MA28AD_LICN_BELOW_NZ;
    ma28_failmsg(errunt, "LICN TOO SMALL = ", true, licn, kOverA);
    return false;
  }
  if (lirn < nz) {
    istat = ORVK_MA28AD_LIRN_BELOW_NZ;
    ma28_failmsg(errunt, "LIRN TOO SMALL = ", true, lirn, kOverA);
    return false;
  }
  return true;
}

// Indices in range and values finite.
bool Analysis::entries_valid() {
  if (!ma28_check_indices(errunt, n, nz, entval, rownum, colnum, "MA28A/AD")) {
    istat = ORVK_MA28_INDEX_RANGE;
    return false;
  }
  if (!ma28_check_finite(errunt, nz, entval, rownum, colnum, kOverA)) {
    istat = ORVK_MA28_NOT_FINITE;
    return false;
  }
  istat = ORVK_MA28_SUCCESS;
  return true;
}

// Sort by rows, then sum repeated entries, keeping the entries contiguous
// from position 1; NZK entries remain.
bool Analysis::sum_duplicates() {
  Vec1<double> v(entval);
  Vec1<IDX16> cn(colnum);
  IV starts = words16(intwrk, n);
  ENTSRT(n, nz, entval, colnum, starts, rownum, 0);

  Vec1<IDX16> rl(rowlen), lastrow(rowprm()), place(colprm());
  for (IWORD j = 1; j <= n; ++j) {
    rl(j) = 0;
    lastrow(j) = 0;
  }
  IWORD removed = 0;
  for (IWORD i = 1; i <= n; ++i) {
    const IWORD a = starts(i);
    const IWORD b = (i < n) ? static_cast<IWORD>(starts(i + 1)) - 1 : nz;
    const IWORD rowbeg = a - removed;
    IWORD cnt = 0;
    for (IWORD k = a; k <= b; ++k) {
      const IWORD j = cn(k);
      const double val = v(k);
      if (std::fabs(val) > inpmax) inpmax = std::fabs(val);
      if (lastrow(j) == i) {
        const IWORD kept = rowbeg + place(j) - 1;
        v(kept) += val;
        if (std::fabs(v(kept)) > inpmax) inpmax = std::fabs(v(kept));
        ++removed;
        if (wrnunt != 0)
          write_rec(wrnunt, Rec()
                                .A(" DUPLICATE ELEMENT IN POSITION ")
                                .I(i, 8)
                                .A(" ,")
                                .I(j, 8)
                                .A(" WITH VALUE ")
                                .D(val, 22, 14, 1));
        if (!std::isfinite(v(kept))) {
          // The finite repeated entries add up beyond the range of reals.
          istat = ORVK_MA28_NOT_FINITE;
          no_factors();
          ma28_element_msg(errunt, i, j, " IS NOT FINITE", kOverA);
          return false;
        }
      } else {
        lastrow(j) = i16(i);
        place(j) = i16(++cnt);
        v(k - removed) = val;
        cn(k - removed) = i16(j);
      }
    }
    rl(i) = i16(cnt);
  }
  nzk = nz - removed;
  return true;
}

// Block-triangular preordering, or (without it) the entries moved to the
// back with identity permutations and one block.
bool Analysis::preorder() {
  Vec1<double> v(entval);
  Vec1<IDX16> cn(colnum), rp(rowprm()), cp(colprm()), ol(offlen());
  IWORD& lufrst = ORVK_MA28GD.LUFRST;
  IWORD& lulast = ORVK_MA28GD.LULAST;
  if (!is_true(ORVK_MA28ED.USEBTF)) {
    for (IWORD p = nzk; p >= 1; --p) {
      v(p + licn - nzk) = v(p);
      cn(p + licn - nzk) = cn(p);
    }
    lufrst = 1;
    lulast = licn - nzk + 1;
    for (IWORD k = 1; k <= n; ++k) {
      rp(k) = i16(k);
      cp(k) = i16(k);
    }
    ol(1) = -1;
    return true;
  }
  lufrst = nzk;
  MC23AD(n, colnum, entval, licn, rowlen, &ORVK_MA28GD.LUFRST, rowprm(), colprm(), offlen(),
         intwrk + 8 * n, words16(intwrk, 2 * n));
  if (lufrst <= 0) {
    istat = ORVK_MA28AD_PREORDER_FAILED;
    no_factors();
    ma28_failmsg(errunt, "ERROR RETURN FROM MC23A/AD", false, 0, kOverA);
    return false;
  }
  return true;
}

// Factorisation of the diagonal blocks; its figures go to the family's
// block.
bool Analysis::factorise() {
  IV colpos = words16(intwrk, n), rowpos = words16(intwrk + 4 * n, n);
  double thr = pivthr;
  MA30AD(n, colnum, entval, licn, rowlen, llen(), ORVK_MA28GD.LUFRST, ORVK_MA28GD.LULAST,
         rowprm(), colprm(), rownum, lirn, intwrk + 8 * n, intwrk + 9 * n, intwrk + 10 * n,
         intwrk + 11 * n, intwrk + 12 * n, intwrk + 13 * n, rowpos, colpos, thr, istat);
  ORVK_MA28FD.ROWCMP = ORVK_MA30FD.ROWCMP;
  ORVK_MA28FD.VALCMP = ORVK_MA30FD.VALCMP;
  ORVK_MA28FD.LURANK = ORVK_MA30FD.LURANK;
  ORVK_MA28FD.MINLIR = ORVK_MA30FD.MINLIR;
  ORVK_MA28FD.MINLIC = ORVK_MA30FD.MINLIC;
  if (istat < 0) {
    // The row lengths of a failed elimination can fill LUFRST..LULAST by
    // chance: a negative first length marks the factors as not usable.
    no_factors();
    ma28_failmsg(errunt, "ERROR RETURN FROM MA30A/AD", false, 0, kOverA);
    return false;
  }
  return true;
}

// Off-diagonal blocks permuted, the growth estimate, and the warning code
// for summed duplicates.
void Analysis::finish() {
  const IWORD lufrst = ORVK_MA28GD.LUFRST;
  if (lufrst != 1)
    OFFPRM(n, colnum, entval, lufrst - 1, offlen(), rowprm(), colprm(), words16(intwrk, 2 * n),
           rownum);
  if (is_true(ORVK_MA28ED.ESTGRW)) {
    Vec1<double> rw(rwork);
    GRWEST(n, colnum + (lufrst - 1), entval + (lufrst - 1), licn - lufrst + 1, rowlen, llen(),
           rwork);
    rw(1) += inpmax;
    if (n > 1) rw(2) = inpmax;
  }
  if (nzk < nz) istat = ORVK_MA28_DUPLICATES_SUMMED;
}

}  // namespace

/* ORVK_MA28AD: documented in <orvika/ma28.h>. */
extern "C" ORVK_API void ORVK_MA28AD(const IWORD* N, const IWORD* NZ, double* ENTVAL,
                                     const IWORD* LICN, IDX16* ROWNUM, const IWORD* LIRN,
                                     IDX16* COLNUM, const double* PIVTHR, IDX16* LUKEEP,
                                     IDX16* INTWRK, double* RWORK, IWORD* ISTAT) {
  Analysis a(N, NZ, ENTVAL, LICN, ROWNUM, LIRN, COLNUM, PIVTHR, LUKEEP, INTWRK, RWORK, ISTAT);
  a.run();
}
