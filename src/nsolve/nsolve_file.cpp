// NSOLVE_FOPEN, NSOLVE_WRITELN, NSOLVE_FCLOSE: the text file of the sparse
// Newton solver family.
#include <string_view>

#include "frame/units.hpp"
#include "nsolve/nsolve.hpp"
#include "orvika/host.h"
#include "orvika/nsolve.h"

// NSOLVE_FOPEN: arguments in orvika/nsolve.h.
extern "C" ORVK_API IWORD NSOLVE_FOPEN(IWORD* UNIT, const char* NAME, int64_t NAME_LEN) {
  return RTO_SHARE_OPENEW(UNIT, NAME, &orvika::g_nsolve_kept.open_word, NAME_LEN);
}

// NSOLVE_WRITELN: arguments in orvika/nsolve.h.
extern "C" ORVK_API void NSOLVE_WRITELN(const char* TEXT, const IWORD* UNIT, int64_t TEXT_LEN) {
  IWORD l = TEXT_LEN > 0 ? VLK_STRLEN(TEXT, TEXT_LEN) : 0;
  if (l > TEXT_LEN) l = TEXT_LEN;
  if (l < 0) l = 0;  // last: a negative TEXT_LEN gives an empty record
  orvika::write_rec(*UNIT, std::string_view(TEXT, static_cast<std::size_t>(l)));
}

// NSOLVE_FCLOSE: arguments in orvika/nsolve.h.
extern "C" ORVK_API void NSOLVE_FCLOSE(const IWORD* UNIT) { orvika::unit_close(*UNIT); }
