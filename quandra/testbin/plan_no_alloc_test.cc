// A warmed plan used by one thread must not allocate in Forward or Inverse:
// the 2007 edition runs its 1024-point plan on the audio thread. Every
// allocation of this process is counted while a transform runs.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "quandra/plan.h"
#include "quandra/startup.h"

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
}  // namespace

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace quandra {
namespace {

TEST(PlanAllocation, WarmedPlanTransformsWithoutAllocating) {
  EnsureStartedForTesting();
  for (int n : {1024, 128, 1000, 97, 1001, 4096, 7}) {
    auto plan = NewPlan(n);
    ASSERT_TRUE(plan.ok());
    std::vector<Complex64> x(n, Complex64{0.5f, -0.25f}), y(n);
    allocations = 0;
    counting = true;
    for (int i = 0; i < 3; ++i) {
      (void)(*plan)->Forward(y, x);
      (void)(*plan)->Inverse(x, y);
      (void)(*plan)->Forward(y, y);
    }
    counting = false;
    EXPECT_EQ(allocations.load(), 0) << n;
  }
}

}  // namespace
}  // namespace quandra
