// FCONT_SETPARAM and FCONT_GETINFO: any name text and length, kind, mode,
// index and values, on option records of their declared lengths (IPARAM
// 14, RPARAM 20).
#include <cstring>

#include "fuzz_input.hpp"
#include "orvika/fcont.h"

using namespace orvika_fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const IWORD kind = in.byte() & 0x80 ? in.word() : in.range(-1, 5);
  const IWORD ival = in.word();
  const double rval = in.real();
  IWORD iparam[14] = {}, pos = 0;
  double rparam[20] = {};
  // The name: a known one (from the directory) or bytes of the input.
  const std::int64_t len = in.range(0, 48);
  Arr<char> name(len);
  if (in.byte() & 1) {
    const IWORD mode = 4, k = in.range(1, 4);
    IWORD index = in.range(0, 50), p = 0, l = 0;
    Arr<char> known(32);
    FCONT_GETINFO(&mode, &k, known.data(), &index, &p, &l, 32);
    for (std::int64_t c = 0; c < len; ++c) name[c] = c < 32 ? known[c] : ' ';
    if (len > 0 && in.byte() & 1) name[in.range(0, len - 1)] = static_cast<char>(in.byte());
  } else {
    for (std::int64_t c = 0; c < len; ++c) name[c] = static_cast<char>(in.byte());
  }
  FCONT_SETPARAM(name.data(), &kind, &ival, &rval, iparam, rparam, &pos, len);
  // The directory by mode, kind and index (NAME as long as declared).
  const IWORD mode = in.range(-1, 5), k2 = in.range(-1, 5);
  IWORD index = in.byte() & 1 ? in.word() : in.range(-1, 50), p = 0, l = 0;
  const std::int64_t nl = in.range(0, 40);
  Arr<char> text(nl);
  for (std::int64_t c = 0; c < nl; ++c) text[c] = static_cast<char>(in.byte());
  FCONT_GETINFO(&mode, &k2, text.data(), &index, &p, &l, nl);
  return 0;
}
