// Test helper: the library's 1-based views over a test's own vectors, for
// passing a vector whole to an internal routine.
#pragma once

#include <vector>

#include "frame/workspace.hpp"

namespace orvika_test {

inline orvika::IV iv(std::vector<IWORD>& v) { return orvika::IV(v.data(), static_cast<IWORD>(v.size())); }
inline orvika::RV rv(std::vector<double>& v) { return orvika::RV(v.data(), static_cast<IWORD>(v.size())); }

}  // namespace orvika_test
