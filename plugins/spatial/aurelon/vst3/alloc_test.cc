// Aurelon's block road allocates nothing, kernel recomputation included: the
// module's calls to operator new and malloc land in this binary's
// replacements (exported with -rdynamic), which count what the test thread
// allocates while it runs blocks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <stdlib.h>

#include "korvan/bridge/testhost/alloc_counter.h"
#include "korvan/bridge/testhost/host.h"

namespace korvan::testhost {
namespace {

TEST(AurelonBlockRoad, AllocatesNothing) {
  if (!kCountsAllocations) GTEST_SKIP() << "the sanitizer owns the allocator";
  ::unsetenv("KORVAN_AURELON_DATA_DIR");
  Module& m = LoadModule(AURELON_MODULE);
  IPluginFactory* f = m.getFactory();
  for (int32_t cls = 0; cls < 3; ++cls) {
    PClassInfo info{};
    ASSERT_EQ(f->vtbl->getClassInfo(f, cls, &info), kResultOk);
    Instance in = Create(f, info.cid);
    ASSERT_NE(in.audio, nullptr);
    ASSERT_EQ(StartProcessing(in, 256, CountAround), "");
    // The counter sees the module's allocations: setup builds a context.
    ASSERT_GT(CountedAllocations(), 0);

    // The direction moves every 16 samples, so every run recomputes the
    // kernels; edition 0 also switches its interpolation and program.
    Block b({2}, {2}, 256);
    for (auto& ch : b.in[0]) ch.assign(256, 0.25f);
    ParamChanges changes;
    for (int32_t o = 0; o < 256; o += 16) {
      changes.Add(0, o, o / 256.0);
      changes.Add(1, o + 5, o / 512.0);
    }
    if (cls == 0) {
      changes.Add(3, 100, 1.0);
      changes.Add(5, 200, 0.5);
    }
    b.data.inputParameterChanges = &changes.face;

    StartCountingAllocations();
    for (int block = 0; block < 200; ++block) {
      changes.queues[0].points[0].second = (block % 7) / 7.0;
      if (in.audio->vtbl->process(in.audio, &b.data) != kResultOk) break;
    }
    EXPECT_EQ(StopCountingAllocations(), 0) << info.name;
  }
  f->vtbl->release(unknownOf(f));
}

// One state loaded again and again into one instance: the loads keep no more
// memory the more of them come (a replaced program-bank table goes once no
// block can hold it).
TEST(AurelonStateLoad, RepeatedLoadsHoldNoMoreMemory) {
  if (!kCountsAllocations) GTEST_SKIP() << "the sanitizer owns the allocator";
  ::unsetenv("KORVAN_AURELON_DATA_DIR");
  Module& m = LoadModule(AURELON_MODULE);
  IPluginFactory* f = m.getFactory();
  {
    Instance in = CreateAt(f, 0);
    ASSERT_NE(in.component, nullptr);
    ASSERT_EQ(in.component->vtbl->initialize(in.component, nullptr), kResultOk);
    MemStream saved;
    ASSERT_EQ(in.component->vtbl->getState(in.component, &saved.face), kResultOk);
    saved.pos = 0;
    ASSERT_EQ(in.component->vtbl->setState(in.component, &saved.face), kResultOk);
    int loads = 0;
    StartCountingAllocations();
    for (; loads < 100000; ++loads) {
      saved.pos = 0;
      if (in.component->vtbl->setState(in.component, &saved.face) != kResultOk) break;
    }
    StopCountingAllocations();
    EXPECT_EQ(loads, 100000);
    EXPECT_LE(HeldAllocations(), 8);
  }
  f->vtbl->release(unknownOf(f));
}

}  // namespace
}  // namespace korvan::testhost
