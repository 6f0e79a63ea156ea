// Decoding of a fuzzer's bytes into the arguments of one call: integers
// and reals drawn mostly from the values that matter at the edges (small
// counts, the ends of the integer range, zeros, subnormals, infinities,
// NaN), and arrays allocated with exactly the length the call declares, so
// that AddressSanitizer reports any access outside them.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#include "orvika/host_stub.h"
#include "orvika/orvika_types.h"
#include "orvika/sparselu.h"

namespace orvika_fuzz {

// Longest array a target allocates: longer declared lengths skip the input.
inline constexpr std::int64_t kMaxLen = 1 << 14;

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}

  bool empty() const { return p_ == end_; }

  std::uint8_t byte() { return p_ < end_ ? *p_++ : 0; }

  std::uint64_t bits(int nbytes) {
    std::uint64_t v = 0;
    for (int k = 0; k < nbytes; ++k) v |= std::uint64_t{byte()} << (8 * k);
    return v;
  }

  // A whole number in LO..HI (small ranges: one byte).
  IWORD range(IWORD lo, IWORD hi) {
    const std::uint64_t span = static_cast<std::uint64_t>(hi - lo) + 1;
    const std::uint64_t v = span <= 256 ? byte() : bits(8);
    return lo + static_cast<IWORD>(v % span);
  }

  // Any integer, mostly small ones, sometimes the ends of the range or raw
  // bits.
  IWORD word() {
    const std::uint8_t s = byte();
    constexpr IWORD lo = std::numeric_limits<IWORD>::min(), hi = std::numeric_limits<IWORD>::max();
    switch (s >> 5) {
      case 0:
      case 1:
      case 2:
        return static_cast<IWORD>(s & 0x3f) - 8;  // -8 .. 55
      case 3:
        return lo + (s & 7);
      case 4:
        return hi - (s & 7);
      case 5:
        return static_cast<IWORD>(bits(8));
      case 6:
        return static_cast<IWORD>(bits(2)) - 1000;
      default:
        return s & 1 ? IWORD{-999999} : IWORD{1} << (s & 0x1f);
    }
  }

  // Any real, mostly the values that matter at the edges, or raw bits.
  double real() {
    static const double kPick[] = {0.0,
                                   -0.0,
                                   1.0,
                                   -1.0,
                                   0.5,
                                   2.0,
                                   10.0,
                                   1e-4,
                                   0.1,
                                   1e-10,
                                   1e10,
                                   1e35,
                                   1e300,
                                   -1e300,
                                   1e-300,
                                   std::numeric_limits<double>::denorm_min(),
                                   std::numeric_limits<double>::min(),
                                   std::numeric_limits<double>::max(),
                                   std::numeric_limits<double>::lowest(),
                                   std::numeric_limits<double>::epsilon(),
                                   std::numeric_limits<double>::infinity(),
                                   -std::numeric_limits<double>::infinity(),
                                   std::numeric_limits<double>::quiet_NaN(),
                                   3.0,
                                   -2.5,
                                   100.0,
                                   0.999,
                                   1e-6};
    constexpr std::size_t n = sizeof kPick / sizeof kPick[0];
    const std::uint8_t s = byte();
    if (s < 2 * n) return kPick[s % n];
    if (s < 0xe0) return static_cast<double>(static_cast<std::int8_t>(byte())) / 8.0;
    const std::uint64_t b = bits(8);
    double d;
    std::memcpy(&d, &b, sizeof d);
    return d;
  }

  // A real in a pleasant range (-16..16 in steps of 1/8), for data that
  // should mostly be ordinary numbers.
  double plain() { return static_cast<double>(static_cast<std::int8_t>(byte())) / 8.0; }

 private:
  const std::uint8_t* p_;
  const std::uint8_t* end_;
};

// The host stand-in and the sparse LU package's blocks as a host leaves
// them before its first call (every word zero, then the package's
// defaults), so that each input runs from the same state.
inline void fresh_sparse_package() {
  orvk_host_reset();
  std::memset(&ORVK_SPOPT1, 0, sizeof ORVK_SPOPT1);
  std::memset(&ORVK_SPOPT2, 0, sizeof ORVK_SPOPT2);
  std::memset(&ORVK_SPOPT3, 0, sizeof ORVK_SPOPT3);
  std::memset(&ORVK_SPOPT4, 0, sizeof ORVK_SPOPT4);
  ORVK_SPARMI.INTRAT = 1;
  ORVK_SPARMI.SPARM3 = 0;
  ORVK_INITSP();
}

// The length an argument declares, computed without overflow: 0 when it is
// not positive, -1 when it is above kMaxLen (the input is then skipped).
inline std::int64_t declared(__int128 len) {
  if (len <= 0) return 0;
  if (len > kMaxLen) return -1;
  return static_cast<std::int64_t>(len);
}

// A count held within +-(kMaxLen + 1), for length formulas: the sign and
// whether it is too long stay as they were, the products stay small.
inline __int128 held(IWORD v) {
  return v < -kMaxLen - 1 ? -kMaxLen - 1 : v > kMaxLen + 1 ? kMaxLen + 1 : v;
}

// An array of exactly N elements (N >= 0; a zero-length array still has an
// address of its own).
template <class T>
class Arr {
 public:
  explicit Arr(std::int64_t n) : n_(n < 0 ? 0 : n), p_(new T[static_cast<std::size_t>(n_)]()) {}
  T* data() { return p_.get(); }
  const T* data() const { return p_.get(); }
  T& operator[](std::int64_t k) { return p_[static_cast<std::size_t>(k)]; }
  std::int64_t size() const { return n_; }

 private:
  std::int64_t n_;
  std::unique_ptr<T[]> p_;
};

// The sparse LU package's work space of exactly SPENDE words, written and
// read by 1-based word position (positions outside it are ignored, and
// read as 0).
struct Work {
  Arr<IWORD> w;
  IWORD spende;
  explicit Work(IWORD len) : w(len), spende(len) {}
  void seti(IWORD p, IWORD v) {
    if (p >= 1 && p <= spende) w[p - 1] = v;
  }
  void setr(IWORD p, double v) {
    if (p >= 1 && p <= spende) std::memcpy(&w[p - 1], &v, sizeof v);
  }
  double getr(IWORD p) const {
    double v = 0;
    if (p >= 1 && p <= spende) std::memcpy(&v, &w.data()[p - 1], sizeof v);
    return v;
  }
};

}  // namespace orvika_fuzz
