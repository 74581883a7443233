/*
 * Checks that start-up can be requested twice in a row, leaves both registries in place and
 * reports its first two steps in table order.
 */
#include "quandra/startup.h"

#include <gtest/gtest.h>

#include <string>

#include "quandra/internal/cpu/cpu.h"
#include "quandra/internal/registry/registry.h"

namespace quandra {
namespace {

TEST(Startup, RunsStepsOnceInOrder) {
  EnsureStartedForTesting();
  EnsureStartedForTesting();
  ASSERT_NE(registry::Registry64(), nullptr);
  ASSERT_NE(registry::Registry128(), nullptr);
  int count = 0;
  const char* const* names = StartupStepNames(&count);
  // Stops the test before the two index reads below.
  ASSERT_GE(count, 2);
  EXPECT_EQ(std::string(names[0]), "calibrate cycle counter");
  EXPECT_EQ(std::string(names[1]), "create codelet registries");
}

}  // namespace
}  // namespace quandra
