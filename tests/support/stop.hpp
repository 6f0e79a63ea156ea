// Test helpers for the library's stop hook: the exit status of a stopped
// process, for death tests, and a hook that returns, to see what a refused
// call leaves behind.
#pragma once

#include <sys/wait.h>

#include <cstddef>

#include "orvika/units.h"

namespace orvika_test {

// Exit status of a stopped process: exited, and not with 0.
inline bool nonzero_exit(int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; }

// While alive, the stop hook returns instead of ending the process and
// counts its calls.
class ReturningStop {
 public:
  ReturningStop() : prev_(orvk_set_stop_hook(&hook)) { calls() = 0; }
  ~ReturningStop() { orvk_set_stop_hook(prev_); }
  ReturningStop(const ReturningStop&) = delete;
  ReturningStop& operator=(const ReturningStop&) = delete;
  static int& calls() {
    static int n = 0;
    return n;
  }

 private:
  static void hook(const char*, std::size_t) { ++calls(); }
  orvk_stop_hook prev_;
};

}  // namespace orvika_test
