// The block road must not allocate: this binary counts every allocation made
// while a check is armed.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "korvan/pkg/framework/process/context.h"

namespace {
std::atomic<bool> armed{false};
std::atomic<int> allocations{0};

void* Allocate(std::size_t n) {
  if (armed.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would look like exhausted memory, so an empty request asks
  // for one byte.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
}  // namespace

// Replacing the global operators makes library code in this binary count too, such as the growth
// of a vector.
void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
// The nothrow form must report failure as null, so the bad_alloc thrown by Allocate stops here.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return Allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
// Memory comes from malloc, so each replaced delete must hand it to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace korvan::framework::process {
namespace {

template <class F>
int CountAllocations(F&& f) {
  // The count is zeroed before arming and read after disarming, so only allocations during f are
  // included.
  allocations = 0;
  armed = true;
  f();
  armed = false;
  return allocations.load();
}

TEST(BlockRoad, AllocatesNothing) {
  // The counter sees allocations at all.
  ASSERT_EQ(CountAllocations([] { delete new std::vector<int>(3); }), 2);

  auto p = param::New(1, "P").Range(0, 10).Build();
  auto q = param::Choice(2, "Q", {{0, "A", {}}, {1, "B", {}}}).Build();
  param::Registry reg;
  ASSERT_TRUE(reg.Add({p.get(), q.get()}).ok());
  auto ctx = NewContext(16384, &reg);
  std::vector<float> left(512, 1), right(512, 1);
  ctx->Output.reserve(2);
  std::vector<midi::Event> drained;
  // Room is taken before counting starts, so that AppendInputEvents need not grow the list inside
  // the measured blocks.
  drained.reserve(midi::defaultQueueCapacity);

  int n = CountAllocations([&] {
    // Repeating the block also covers the resets, which start from full lists in the second and
    // third pass.
    for (int block = 0; block < 3; ++block) {
      ctx->ResetParameterChanges();
      ctx->ClearAllEvents();
      // clear keeps the vector's capacity, so the two push_back calls fit the room reserved above.
      ctx->Output.clear();
      ctx->Output.push_back(left);
      ctx->Output.push_back(right);
      ctx->SetNumSamples(512);
      // More points than slots: the surplus coalesces or drops.
      for (int i = 0; i < 17000; ++i) {
        // Ids cycle through 1, 2 and 3, and 3 is unregistered, so the lookup that finds nothing is
        // measured as well. Of 17000 adds, 616 arrive after the 16384 slots are full.
        ctx->AddParameterChange(static_cast<uint32_t>(1 + i % 3), (i % 97) / 96.0, (i * 7919) % 512);
      }
      ctx->SortParameterChanges();
      for (const ParameterChange& c : ctx->GetParameterChanges()) ctx->ApplyParameterChange(c);
      for (int i = 0; i < 128; ++i) ctx->AddInputEvent(midi::NewNoteOn(0, static_cast<uint8_t>(i), 1).ShiftOffset(-(i % 5)));
      drained.clear();
      ctx->AppendInputEvents(drained);
      ctx->Clear();
      (void)q->GetPlain();
      (void)ctx->NumSamples();
    }
  });
  EXPECT_EQ(n, 0);
  EXPECT_EQ(ctx->ChangeCount(), 16384);
  EXPECT_EQ(drained.size(), 128u);
}

}  // namespace
}  // namespace korvan::framework::process
