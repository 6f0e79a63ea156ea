// Compressed-row patterns decoded from a fuzzer's input, sound in their
// structure (pointers from 1, non-decreasing, columns in range), with any
// values.
#pragma once

#include <vector>

#include "fuzz_input.hpp"

namespace orvika_fuzz {

struct CsrIn {
  std::vector<IWORD> ia, ja;
  std::vector<double> a;
};

// ROWS rows over columns 1..NCOL with up to PER entries a row; LOWER keeps
// columns at or below the row (the lower triangle with the diagonal).
inline CsrIn decode_csr(Input& in, IWORD rows, IWORD ncol, int per, bool lower) {
  CsrIn m;
  m.ia.push_back(1);
  for (IWORD i = 1; i <= rows; ++i) {
    const int cnt = ncol > 0 ? in.range(0, per) : 0;
    for (int k = 0; k < cnt; ++k) {
      const IWORD top = lower ? (i < ncol ? i : ncol) : ncol;
      if (top < 1) break;
      m.ja.push_back(1 + in.range(0, top - 1));
      m.a.push_back(in.byte() & 1 ? in.plain() : in.real());
    }
    m.ia.push_back(static_cast<IWORD>(m.ja.size()) + 1);
  }
  return m;
}

// The same pattern in arrays of exactly its lengths (an empty one still has
// an address of its own, as a caller's array has).
struct CsrArr {
  Arr<IWORD> ia, ja;
  Arr<double> a;
  explicit CsrArr(const CsrIn& m)
      : ia(static_cast<std::int64_t>(m.ia.size())),
        ja(static_cast<std::int64_t>(m.ja.size())),
        a(static_cast<std::int64_t>(m.a.size())) {
    for (std::int64_t k = 0; k < ia.size(); ++k) ia[k] = m.ia[static_cast<std::size_t>(k)];
    for (std::int64_t k = 0; k < ja.size(); ++k) {
      ja[k] = m.ja[static_cast<std::size_t>(k)];
      a[k] = m.a[static_cast<std::size_t>(k)];
    }
  }
};

}  // namespace orvika_fuzz
