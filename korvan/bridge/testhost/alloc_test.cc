// Nothing on the block road allocates: the module's calls to operator new and
// malloc land in this binary's replacements (exported with -rdynamic), which
// count what the test thread allocates while it runs blocks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "korvan/bridge/testhost/alloc_counter.h"
#include "korvan/bridge/testhost/host.h"

namespace korvan::testhost {
namespace {

// The test module's factory, for a test that counts the module's allocations;
// released after the test's instances have gone.
class CountingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kCountsAllocations) GTEST_SKIP() << "the sanitizer owns the allocator";
    f = LoadModule(KORVAN_TEST_MODULE).getFactory();
  }
  void TearDown() override {
    if (f != nullptr) f->vtbl->release(unknownOf(f));
  }
  IPluginFactory* f = nullptr;
};
class BlockRoad : public CountingTest {};
class StateLoad : public CountingTest {};

TEST_F(BlockRoad, AllocatesNothing) {
  Instance in = CreateAt(f, 1);  // the recorder
  ASSERT_NE(in.audio, nullptr);
  ASSERT_EQ(StartProcessing(in, 256, CountAround), "");
  // The counter sees the module's allocations: setup builds a context.
  ASSERT_GT(CountedAllocations(), 0);

  // Dense automation: two parameters with a point every 8 samples, a
  // program change and 16 notes in every block.
  Block b({2}, {4}, 256);
  ParamChanges changes;
  for (int32_t o = 0; o < 256; o += 8) {
    changes.Add(1, o, o / 256.0);
    changes.Add(2, o + 3, 1.0 - o / 256.0);
  }
  changes.Add(5, 128, 0.5);
  EventList notes, out;
  for (int32_t k = 0; k < 16; ++k) notes.NoteOn(k * 16, 0, static_cast<int16_t>(40 + k), 0.8f);
  out.events.reserve(1 << 16);
  b.data.inputParameterChanges = &changes.face;
  b.data.inputEvents = &notes.face;
  b.data.outputEvents = &out.face;

  StartCountingAllocations();
  for (int block = 0; block < 2000; ++block) {
    if (block % 1000 == 0) out.events.clear();
    changes.queues.back().points.back().second = (block % 3) / 2.0;
    if (in.audio->vtbl->process(in.audio, &b.data) != kResultOk) break;
  }
  EXPECT_EQ(StopCountingAllocations(), 0);
  EXPECT_EQ(out.events.size(), 1000u * 16);
  // A controller-side pick while processing is picked up without allocating too.
  StartCountingAllocations();
  in.controller->vtbl->setParamNormalized(in.controller, 5, 0.0);
  in.audio->vtbl->process(in.audio, &b.data);
  EXPECT_EQ(StopCountingAllocations(), 0);
}

// A host stream that claims an end 256 MiB away but holds one small state:
// the load costs what arrives, not what was claimed.
TEST_F(StateLoad, AClaimedEndCostsOnlyTheBytesThatArrive) {
  Instance in = CreateAt(f, 0);  // the gain
  ASSERT_NE(in.component, nullptr);
  MemStream saved;
  ASSERT_EQ(in.component->vtbl->getState(in.component, &saved.face), kResultOk);
  saved.pos = 0;
  saved.endAnswer = 268435456;
  StartCountingAllocations();
  EXPECT_EQ(in.component->vtbl->setState(in.component, &saved.face), kResultOk);
  StopCountingAllocations();
  EXPECT_LT(LargestAllocation(), size_t{65536});
}

}  // namespace
}  // namespace korvan::testhost
