// Test helpers: capture what the library writes on a numbered unit.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

namespace orvika_test {

// Connects UNIT to an in-memory list of records for the lifetime of the
// object, then returns the unit to its default destination.
class UnitCapture {
 public:
  explicit UnitCapture(int unit);
  ~UnitCapture();
  UnitCapture(const UnitCapture&) = delete;
  UnitCapture& operator=(const UnitCapture&) = delete;

  const std::vector<std::string>& lines() const { return lines_; }
  // All records joined, each followed by '\n'.
  std::string text() const;
  void clear() { lines_.clear(); }

 private:
  static void sink(void* ctx, int unit, const char* text, std::size_t len);
  int unit_;
  std::vector<std::string> lines_;
};

// Blocks of expected lines, one after the other.
inline std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Directory of the real test matrices, tests/data/matrices ("" when it does
// not exist); the environment variable ORVIKA_MATRIX_DIR overrides it.
std::string matrix_dir();

}  // namespace orvika_test
