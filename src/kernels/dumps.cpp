// Labelled dumps, the matrix print and work-space checks.
//
// A dump writes an empty line, the label line (two blanks and the label),
// then its values as one stream: a new line starts whenever a line holds its
// maximum number of items.  With nothing to print the value part is one
// empty line.
#include "kernels/dumps.hpp"

#include <cmath>
#include <limits>

#include "frame/format.hpp"
#include "frame/hostdata.hpp"
#include "frame/lines.hpp"
#include "frame/units.hpp"
#include "frame/views.hpp"
#include "kernels/constants.hpp"

namespace orvika {
namespace {

std::string_view text(const char* s, int64_t len) {
  return {s, len > 0 ? static_cast<std::size_t>(len) : 0};
}

// The label goes out in its full length, as a part of the record of its
// own: a Rec would cut a label longer than its buffer.
void label_line(IWORD unit, std::string_view label, bool empty_first = true, char lead = ' ') {
  if (empty_first) write_empty(unit);
  if (lead == ' ')
    write_rec_parts(unit, {"  ", label});
  else
    write_rec_parts(unit, {std::string_view(&lead, 1), " ", label});
}

// E-real field: 1PD13.5.
inline void ereal(Rec& r, double v) { r.D(v, 13, 5, 1); }
// Z-pair field: 3 blanks, real part, a comma, imaginary part.
inline void zpair(Rec& r, const double* z) {
  r.X(3);
  ereal(r, z[0]);
  r.A(",");
  ereal(r, z[1]);
}

// A real printed in a 5-column integer field: truncated toward zero;
// asterisks when it is not finite or does not fit.
inline void real_as_i5(Rec& r, double v) {
  if (!std::isfinite(v) || std::fabs(v) >= kernel_k::kI5Limit) {
    r.A("*****");
    return;
  }
  r.I(static_cast<IWORD>(v), 5);
}

// Element (i, j) of a real (STRIDE 1) or complex (STRIDE 2) array with
// leading dimension LDA counted in elements.
inline const double* elem(const double* a, IWORD lda, IWORD i, IWORD j, int stride) {
  return a + stride * ((i - 1) + (j - 1) * lda);
}

// The section A(IOFF+i, JOFF+j), i = 1..M, j = 1..N, as one stream of
// value lines: row by row, or column by column when BY_COLUMNS.  ITEM(rec,
// address of the element) appends one value.
template <class Item>
void section_lines(IWORD unit, IWORD lda, IWORD m, IWORD ioff, IWORD n, IWORD joff,
                   const double* a, int stride, bool by_columns, int per_line, int lead,
                   Item item) {
  const IWORD count = (m > 0 && n > 0) ? m * n : 0;
  value_lines(unit, count, per_line, lead, [&](Rec& r, IWORD k) {
    const IWORD i = by_columns ? k % m : k / n;
    const IWORD j = by_columns ? k / m : k % n;
    item(r, elem(a, lda, ioff + 1 + i, joff + 1 + j, stride));
  });
}

}  // namespace

void LENCHK(IWORD unit, IWORD avail, IWORD requested, std::string_view label, IWORD& ierr) {
  if (avail >= requested) return;
  write_empty(unit);
  write_rec_parts(unit, {"  Warning: Length of     ", label, "is Exceeded"});
  write_rec(unit, Rec().X(2).A("Available: ").I(avail, 11).A(" Requested: ").I(requested, 11));
  ierr = 1;
}

void STGCHK(IWORD n, IWORD& iavail) {
  iavail -= n;
  if (iavail >= 0) return;
  const IWORD unit = host::repunit();
  write_empty(unit);
  write_empty(unit);
  write_rec(unit, Rec().X(4).A("*** WARNING: INSUFFICIENT STORAGE ***"));
}

void PTRADV(IWORD n, IWORD& iptr) { iptr += n; }

void VLDUMP(IWORD unit, IWORD n, IWORD ioff, const LWORD* lv, std::string_view label) {
  label_line(unit, label);
  value_lines(unit, n, 15, 5, [&](Rec& r, IWORD k) { r.L(lv[ioff + k], 3); });
}

void MRDUMP(IWORD unit, IWORD lda, IWORD m, IWORD ioff, IWORD n, IWORD joff, const double* a,
            std::string_view label) {
  label_line(unit, label);
  section_lines(unit, lda, m, ioff, n, joff, a, 1, false, 5, 3,
                [](Rec& r, const double* v) { ereal(r, *v); });
}

void MIDUMP(IWORD unit, IWORD lda, IWORD m, IWORD ioff, IWORD n, IWORD joff, const double* a,
            std::string_view label) {
  label_line(unit, label);
  section_lines(unit, lda, m, ioff, n, joff, a, 1, false, 1, 3,
                [](Rec& r, const double* v) { real_as_i5(r, *v); });
}

void VCDUMP(IWORD unit, IWORD n, IWORD ioff, const double* cv, std::string_view label) {
  label_line(unit, label);
  value_lines(unit, n, 2, 0, [&](Rec& r, IWORD k) { zpair(r, cv + 2 * (ioff + k)); });
}

void SCDUMP(IWORD unit, const double* z, std::string_view label) {
  label_line(unit, label);
  value_lines(unit, 1, 1, 0, [&](Rec& r, IWORD) { zpair(r, z); });
}

void MCDUMP(IWORD unit, IWORD lda, IWORD m, IWORD ioff, IWORD n, IWORD joff, const double* a,
            std::string_view label) {
  label_line(unit, label);
  section_lines(unit, lda, m, ioff, n, joff, a, 2, false, 2, 0, zpair);
}

void MCPRNT(IWORD unit, IWORD lda, IWORD m, IWORD ioff, IWORD n, IWORD joff, const double* a,
            std::string_view label) {
  label_line(unit, label, false, '0');
  section_lines(unit, lda, m, ioff, n, joff, a, 2, true, 2, 0, zpair);
}

}  // namespace orvika

using orvika::Rec;

extern "C" {

/* ORVK_VRDUMP: documented in <orvika/kernels_vector.h>. */
ORVK_API void ORVK_VRDUMP(const IWORD* IOUT, const IWORD* N, const IWORD* IOFF, const double* V,
                          const char* LABEL, int64_t LABEL_LEN) {
  orvika::label_line(*IOUT, orvika::text(LABEL, LABEL_LEN));
  orvika::value_lines(*IOUT, *N, 5, 3, [&](Rec& r, IWORD k) { orvika::ereal(r, V[*IOFF + k]); });
}

/* ORVK_SRDUMP: documented in <orvika/kernels_vector.h>. */
ORVK_API void ORVK_SRDUMP(const IWORD* IOUT, const double* RVAL, const char* LABEL,
                          int64_t LABEL_LEN) {
  orvika::label_line(*IOUT, orvika::text(LABEL, LABEL_LEN));
  orvika::value_lines(*IOUT, 1, 1, 3, [&](Rec& r, IWORD) { orvika::ereal(r, *RVAL); });
}

/* ORVK_VIDUMP: documented in <orvika/kernels_vector.h>. */
ORVK_API void ORVK_VIDUMP(const IWORD* IOUT, const IWORD* N, const IWORD* IOFF, const IWORD* IV,
                          const char* LABEL, int64_t LABEL_LEN) {
  orvika::label_line(*IOUT, orvika::text(LABEL, LABEL_LEN));
  orvika::value_lines(*IOUT, *N, 12, 3, [&](Rec& r, IWORD k) { r.I(IV[*IOFF + k], 5); });
}

/* ORVK_SIDUMP: documented in <orvika/kernels_vector.h>. */
ORVK_API void ORVK_SIDUMP(const IWORD* IOUT, const IWORD* IVAL, const char* LABEL,
                          int64_t LABEL_LEN) {
  orvika::label_line(*IOUT, orvika::text(LABEL, LABEL_LEN));
  orvika::value_lines(*IOUT, 1, 1, 3, [&](Rec& r, IWORD) { r.I(*IVAL, 5); });
}

/* ORVK_SIZEPR: documented in <orvika/kernels_vector.h>. */
ORVK_API void ORVK_SIZEPR(const IWORD* IOUT, const IWORD* N, const char* LABEL,
                          int64_t LABEL_LEN) {
  orvika::write_empty(*IOUT);
  Rec tail;
  tail.A("IS").X(5).I(*N, 9);
  orvika::write_rec_parts(*IOUT, {"  SIZE OF VECTOR     ", orvika::text(LABEL, LABEL_LEN),
                                  tail.view()});
}

/* ORVK_NAPRNT: documented in <orvika/kernels_vector.h>. */
ORVK_API void ORVK_NAPRNT(const double* A, const IWORD* LDA, const IWORD* M, const IWORD* N,
                          const IWORD* NAME, const IWORD* TITLE) {
  const IWORD unit = orvika::host::repunit();
  const IWORD nn = *N, mm = *M, ld = *LDA;
  IWORD q = nn / 10;
  if (nn % 10 != 0) ++q;
  // The announced count q*(M+2) + 1, formed wide enough for any M and N; a
  // count outside the IWORD range is held at the bound, which the I6 field
  // shows as asterisks like every other count too wide for it.
  constexpr IWORD kMax = std::numeric_limits<IWORD>::max();
  constexpr IWORD kMin = std::numeric_limits<IWORD>::min();
  const __int128 count = static_cast<__int128>(q) * (static_cast<__int128>(mm) + 2) + 1;
  const IWORD lines = count > kMax ? kMax : count < kMin ? kMin : static_cast<IWORD>(count);
  char w[4];
  Rec r;
  r.X(6);
  for (int k = 0; k < 2; ++k) {
    orvika::a4chars(NAME[k], w);
    r.A(std::string_view(w, 4));
  }
  r.X(5);
  for (int k = 0; k < 3; ++k) {
    orvika::a4chars(TITLE[k], w);
    r.A(std::string_view(w, 4));
  }
  r.X(5).I(lines, 6).A(" LINES");
  orvika::write_empty(unit);
  orvika::write_rec(unit, r);
  if (nn < 1) return;
  const orvika::Mat1<const double> a(A, ld);
  for (IWORD j0 = 1; j0 <= nn; j0 += 10) {
    const IWORD j1 = j0 + 9 < nn ? j0 + 9 : nn;
    orvika::write_empty(unit);
    r.clear();
    r.X(13).I(j0, 2);
    for (IWORD j = j0 + 1; j <= j1; ++j) r.X(10).I(j, 2);
    orvika::write_rec(unit, r);
    for (IWORD i = 1; i <= mm; ++i) {
      r.clear();
      r.X(6).I(i, 3);
      for (IWORD j = j0; j <= j1; ++j) r.G(a(j, i), 12, 5);
      orvika::write_rec(unit, r);
    }
  }
}

}  // extern "C"
