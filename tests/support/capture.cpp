/*
 * Routes each record written on a numbered unit into this object's list until destruction, joins
 * the records into one text, and locates the test matrix directory.
 */
#include "support/capture.hpp"

#include <cstdlib>
#include <filesystem>

#include "orvika/units.h"

namespace orvika_test {

// The sink gets this object's address as its context.
UnitCapture::UnitCapture(int unit) : unit_(unit) { orvk_unit_connect_sink(unit, &UnitCapture::sink, this); }

UnitCapture::~UnitCapture() { orvk_unit_disconnect(unit_); }

void UnitCapture::sink(void* ctx, int, const char* text, std::size_t len) {
  // Each record is copied by its length, so it need not end in a NUL.
  static_cast<UnitCapture*>(ctx)->lines_.emplace_back(text, len);
}

std::string UnitCapture::text() const {
  std::string s;
  for (const auto& l : lines_) {
    s += l;
    s += '\n';
  }
  return s;
}

std::string matrix_dir() {
  // The environment may point elsewhere (another copy of the collection).
  const char* env = std::getenv("ORVIKA_MATRIX_DIR");
  std::filesystem::path p(env != nullptr && *env != '\0' ? env : ORVIKA_MATRIX_DIR);
  // An empty string means no matrix directory exists at the chosen path.
  return std::filesystem::is_directory(p) ? p.string() : std::string();
}

}  // namespace orvika_test
