// Test helper: a fixture whose tests start, and leave, the host stand-in in
// its state after load (orvk_host_reset), so that a test's settings of the
// host's blocks never reach the next test.
#pragma once

#include <gtest/gtest.h>

#include "orvika/host_stub.h"

namespace orvika_test {

class FreshHost : public ::testing::Test {
 protected:
  void SetUp() override { orvk_host_reset(); }
  void TearDown() override { orvk_host_reset(); }
};

}  // namespace orvika_test
