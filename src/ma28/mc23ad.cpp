// MC23AD: block lower triangular preordering of row-sorted entries.
#include "frame/format.hpp"
#include "frame/units.hpp"
#include "ma28/ma28.hpp"

namespace orvika {

namespace {

void mc23_fail(IWORD unit, const char* text, IWORD num) {
  if (unit == 0) return;
  write_rec(unit, Rec().X(33).A(text).I(num, 6));
  write_rec(unit, Rec().A("+ERROR RETURN FROM MC23AD BECAUSE"));
}

// The arrays of one MC23AD call, 1-based; LUFRST and LULAST are the
// caller's two PAIR words.
struct Mc23Arrays {
  IWORD n, licn;
  Vec1<IDX16> cn, rl, rp, cp, ol;
  Vec1<double> v;
  IV rowpos;
  IWORD& lufrst;
  IWORD& lulast;
};

// Row starts from the row lengths OL, packed from position 1; returns the
// first position after the last row.
IWORD row_starts(const Mc23Arrays& A) {
  IWORD s = 1;
  for (IWORD i = 1; i <= A.n; ++i) {
    A.rowpos(i) = s;
    s += A.ol(i);
  }
  return s;
}

// A single block: identity permutations, the NZ entries moved to the back
// of the arrays unchanged.
void single_block(Mc23Arrays& A, IWORD nz) {
  for (IWORD i = 1; i <= A.n; ++i) {
    A.rl(i) = A.ol(i);
    A.rp(i) = i16(i);
    A.cp(i) = i16(i);
  }
  ORVK_MC23BD.MAXBLK = A.n;
  A.ol(1) = -1;
  A.lufrst = 1;
  A.lulast = A.licn - nz + 1;
  const IWORD shift = A.licn - nz;
  if (nz > 0 && nz < A.licn) {
    for (IWORD p = nz; p >= 1; --p) {
      A.v(p + shift) = A.v(p);
      A.cn(p + shift) = A.cn(p);
    }
  }
}

// Packs the entries of positions JMIN..LUFRST-1 still in place (those moved
// out have column 0) down from JMIN; LUFRST becomes the first free place.
void compact(Mc23Arrays& A, IWORD jmin) {
  IWORD t = jmin;
  for (IWORD p = jmin; p <= A.lufrst - 1; ++p) {
    if (A.cn(p) == 0) continue;
    A.v(t) = A.v(p);
    A.cn(t) = A.cn(p);
    ++t;
  }
  A.lufrst = t;
}

// Moves the entries of the NBLOCK diagonal blocks (starting at BB, columns
// renumbered by NEWPOS) to the back of the arrays, last block first, and
// marks each block's last row by a negative row number (but the last
// block's, whose end is N).  The off-diagonal part is compacted when the
// gap runs short; false (LUFRST = kMc23LicnShort, message on UNIT) when
// even that leaves too little room.
bool blocks_to_back(Mc23Arrays& A, IWORD nblock, Vec1<IDX16> bb, Vec1<IDX16> newpos,
                    IWORD unit) {
  const IWORD n = A.n;
  IWORD kb = A.licn + 1, jmin = A.licn + 1, maxblk = 0;
  auto too_short = [&]() {
    ORVK_MC23BD.MAXBLK = maxblk;
    mc23_fail(unit, " LICN NOT BIG ENOUGH INCREASE BY ", n);
    A.lufrst = kMc23LicnShort;
    return false;
  };
  for (IWORD b = nblock; b >= 1; --b) {
    const IWORD sb = bb(b);
    const IWORD e = (b == nblock) ? n : bb(b + 1) - 1;
    if (e - sb + 1 > maxblk) maxblk = e - sb + 1;
    for (IWORD k = e; k >= sb; --k) {
      const IWORD r = A.rp(k);
      const IWORD len = A.ol(r);
      if (kb - A.lufrst < len) {
        if (jmin > A.lufrst - 1) return too_short();
        compact(A, jmin);
        if (kb - A.lufrst < len) return too_short();
        jmin = A.licn + 1;
        row_starts(A);
      }
      IWORD moved = 0;
      const IWORD a = A.rowpos(r);
      for (IWORD p = a + len - 1; p >= a; --p) {
        const IWORD c = A.cn(p);
        if (newpos(c) < sb) continue;
        --kb;
        A.v(kb) = A.v(p);
        A.cn(kb) = newpos(c);
        A.cn(p) = 0;
        if (p < jmin) jmin = p;
        ++moved;
      }
      A.ol(r) = i16(len - moved);
      A.rl(k) = i16(moved);
    }
    A.rp(e) = i16(-A.rp(e));
  }
  ORVK_MC23BD.MAXBLK = maxblk;
  A.rp(n) = i16(-A.rp(n));  // the last block ends at N: no mark
  A.lulast = kb;
  if (jmin <= A.licn) compact(A, jmin);
  return true;
}

}  // namespace

// A maximum transversal (AUGTRV) puts entries on the diagonal, the strong
// components of the row-permuted matrix (SCCORD) become the diagonal
// blocks.  The entries of the diagonal blocks move to the back of the
// arrays, last block first, while the off-diagonal entries stay at the
// front, compacted only when the gap between the two parts runs short.
// Cost O(N + NZ) plus the transversal search and the compactions.
void MC23AD(IWORD n, IDX16* colnum, double* entval, IWORD licn, IDX16* rowlen, IWORD* pair,
            IDX16* rowprm, IDX16* colprm, IDX16* offlen, IDX16* work16, IV work64) {
  Mc23Arrays A{n,
               licn,
               Vec1<IDX16>(colnum),
               Vec1<IDX16>(rowlen),
               Vec1<IDX16>(rowprm),
               Vec1<IDX16>(colprm),
               Vec1<IDX16>(offlen),
               Vec1<double>(entval),
               work64,
               pair[0],
               pair[1]};
  const Vec1<IDX16> rl = A.rl, rp = A.rp, cp = A.cp, ol = A.ol, w16(work16);
  IV rowpos = A.rowpos, trvpos = work64.sub(n + 1);
  IWORD& lufrst = A.lufrst;
  const IWORD unit = ORVK_MC23BD.MSGUNT;

  // Input row starts.
  for (IWORD i = 1; i <= n; ++i) ol(i) = rl(i);
  lufrst = row_starts(A);
  const IWORD nz = lufrst - 1;

  // Transversal.
  IWORD numnz = 0;
  AUGTRV(n, colnum, licn, rowpos, rowlen, rowprm, numnz, work16, work16 + n, work16 + 2 * n,
         work16 + 3 * n, work16 + 4 * n, n + 1);
  ORVK_MC23BD.TRVSIZ = numnz;
  if (numnz != n && is_true(ORVK_MC23BD.STPSTR)) {
    mc23_fail(unit, " MATRIX IS STRUCTURALLY SINGULAR, RANK = ", numnz);
    lufrst = kMc23StructSingular;
    return;
  }

  // Rows in transversal order.
  for (IWORD k = 1; k <= n; ++k) {
    trvpos(k) = static_cast<IWORD>(rowpos(rp(k)));
    rl(k) = ol(rp(k));
  }

  // Strong components; NEWPOS (places N+1..2N) is the inverse ordering.
  IWORD nblock = 0;
  IDX16* blkbeg = work16 + 3 * n;
  SCCORD(n, colnum, licn, trvpos, rowlen, colprm, blkbeg, nblock, work16, work16 + n,
         work16 + 2 * n);
  ORVK_MC23BD.NBLOCK = nblock;

  if (nblock == 1) {
    single_block(A, nz);
    return;
  }

  // Composed row permutation.
  for (IWORD k = 1; k <= n; ++k) w16(k) = rp(cp(k));
  for (IWORD k = 1; k <= n; ++k) rp(k) = w16(k);

  blocks_to_back(A, nblock, Vec1<IDX16>(blkbeg), Vec1<IDX16>(work16 + n), unit);
}

}  // namespace orvika
