// Filling the host's 80-character message lines.
#include "frame/hostdata.hpp"

#include <cstring>

namespace orvika::host {
namespace {
// Copies at most VLK_MSGLINE_LEN characters of TEXT and blanks the rest, so the line always holds
// exactly that many characters and no terminator; a longer text is cut.
void set_line(char* line, std::string_view text) {
  std::size_t cap = static_cast<std::size_t>(VLK_MSGLINE_LEN);
  std::size_t n = text.size() < cap ? text.size() : cap;
  std::memcpy(line, text.data(), n);
  std::memset(line + n, ' ', cap - n);
}
}  // namespace

void set_errout(int k, std::string_view text) {
  const Vec1<char[VLK_MSGLINE_LEN]> errout(VLK_ERROUT, VLK_ERROUT_LINES);
  // A K of 0 or past the last line is ignored and writes nothing.
  if (k >= 1 && k <= VLK_ERROUT_LINES) set_line(errout(k), text);
}

void set_maxwrt(int k, std::string_view text) {
  const Vec1<char[VLK_MSGLINE_LEN]> maxwrt(VLK_MAXWRT, VLK_MAXWRT_LINES);
  if (k >= 1 && k <= VLK_MAXWRT_LINES) set_line(maxwrt(k), text);
}

}  // namespace orvika::host
