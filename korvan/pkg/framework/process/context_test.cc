/*
 * Exercises the context without a host: room for parameter changes and what happens when it runs
 * out, the stable sort, applying changes to a registry, the sample count's fallbacks and the tempo
 * conversion. Each Context test builds its own context, with a null registry wherever no parameter
 * is applied. Changes go in through AddParameterChange and come back through a span over the
 * context's own slots, so the tests see the stored order directly.
 */
#include "korvan/pkg/framework/process/context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace korvan::framework::process {
namespace {

TEST(Context, CapacityFollowsTheBlockSize) {
  // The first three blocks are raised to 128 and 32768 is cut to 16384. The work buffer follows
  // the block size unclamped: 32768 floats for the last case, none for -5.
  const std::pair<int32_t, int32_t> cases[] = {{-5, 128}, {0, 128}, {64, 128}, {1024, 1024}, {8192, 8192}, {32768, 16384}};
  for (auto [block, capacity] : cases) {
    Context ctx(block, nullptr);
    EXPECT_EQ(ctx.ParameterChangeCapacity(), capacity) << block;
    EXPECT_EQ(ctx.WorkBuffer().size(), static_cast<size_t>(std::max(block, 0))) << block;
    EXPECT_GE(ctx.SampleIn().capacity(), maxScratchChannels);
    EXPECT_GE(ctx.EventScratch().capacity(), eventScratchCapacity);
  }
}

TEST(Context, FullListCoalescesIntoTheLatestChangeOrDrops) {
  Context ctx(64, nullptr);  // capacity 128
  // Value and offset both equal i, so a slot shows which add wrote it. Adds 128 and 129 are the
  // two that find the list full.
  for (int i = 0; i < 130; ++i) ctx.AddParameterChange(static_cast<uint32_t>(i % 2), i, i);
  EXPECT_EQ(ctx.ChangeCount(), 128);
  EXPECT_EQ(ctx.CoalescedCount(), 2);
  auto changes = ctx.GetParameterChanges();
  // Changes 128 (id 0) and 129 (id 1) replaced the last collected ones, 126 and 127, in place.
  EXPECT_EQ(changes[126].ParamID, 0u);
  EXPECT_EQ(changes[126].Value, 128);
  EXPECT_EQ(changes[126].SampleOffset, 128);
  EXPECT_EQ(changes[127].ParamID, 1u);
  EXPECT_EQ(changes[127].Value, 129);
  EXPECT_EQ(changes[125].Value, 125);
  // Id 2 has no collected change to replace, so the full list can only drop it.
  ctx.AddParameterChange(2, 0.5, 3);
  EXPECT_EQ(ctx.DroppedCount(), 1);
  EXPECT_EQ(ctx.ChangeCount(), 128);
  ctx.ResetParameterChanges();
  EXPECT_FALSE(ctx.HasParameterChanges());
  EXPECT_EQ(ctx.CoalescedCount() + ctx.DroppedCount(), 0);
}

TEST(Context, SortIsStableForEqualOffsets) {
  for (int n : {2, 3, 17, 100, 1000, 16384}) {
    Context ctx(16384, nullptr);
    std::mt19937 rng(static_cast<unsigned>(n));
    std::vector<ParameterChange> want;
    for (int i = 0; i < n; ++i) {
      // Seven possible offsets force ties once n exceeds 7, and the unique id records the
      // collection order that ties must keep.
      ParameterChange c{static_cast<uint32_t>(i), 0, static_cast<int64_t>(rng() % 7)};
      want.push_back(c);
      ctx.AddParameterChange(c.ParamID, c.Value, c.SampleOffset);
    }
    std::stable_sort(want.begin(), want.end(),
                     [](const ParameterChange& a, const ParameterChange& b) { return a.SampleOffset < b.SampleOffset; });
    ctx.SortParameterChanges();
    auto got = ctx.GetParameterChanges();
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      ASSERT_EQ(got[i].ParamID, want[i].ParamID) << "n " << n << " at " << i;
      ASSERT_EQ(got[i].SampleOffset, want[i].SampleOffset);
    }
  }
}

TEST(Context, ApplySetsRegisteredParameters) {
  auto p = param::New(3, "P").Build();
  param::Registry reg;
  ASSERT_TRUE(reg.Add({p.get()}).ok());
  Context ctx(256, &reg);
  ctx.ApplyParameterChange({3, 0.75, 0});
  EXPECT_EQ(p->GetNormalized(), 0.75);
  ctx.ApplyParameterChange({3, 2.0, 0});
  EXPECT_EQ(p->GetNormalized(), 1);
  ctx.ApplyParameterChange({4, 0.1, 0});  // unregistered: nothing
  EXPECT_EQ(p->GetNormalized(), 1);
  Context none(256, nullptr);
  none.ApplyParameterChange({3, 0.2, 0});
  EXPECT_EQ(p->GetNormalized(), 1);
}

TEST(Context, SampleCountsAndClear) {
  Context ctx(512, nullptr);
  EXPECT_EQ(ctx.NumSamples(), 0);
  // The two lengths differ so that the result tells which channel supplied the count.
  std::vector<float> in(256, 1), out(128, 1);
  ctx.Output.push_back(out);
  EXPECT_EQ(ctx.NumSamples(), 128);
  ctx.Input.push_back(in);
  EXPECT_EQ(ctx.NumSamples(), 256);
  // The count becomes 0 but is marked set, so NumSamples answers 0 and does not fall back to the
  // 256 input samples.
  ctx.SetNumSamples(-4);
  EXPECT_EQ(ctx.NumSamples(), 0);
  ctx.SetNumSamples(64);
  EXPECT_EQ(ctx.NumSamples(), 64);
  ctx.ClearNumSamples();
  EXPECT_EQ(ctx.NumSamples(), 256);
  ctx.Clear();
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0; }));
  EXPECT_TRUE(std::all_of(in.begin(), in.end(), [](float v) { return v == 1; }));
}

TEST(Transport, SamplesPerBeat) {
  TransportInfo t;
  t.Tempo = 120;
  EXPECT_EQ(t.GetSamplesPerBeat(48000), 0);  // tempo not valid
  t.HasTempo = true;
  // 60 / 120 × 48000 = 24000.
  EXPECT_EQ(t.GetSamplesPerBeat(48000), 24000);
  t.Tempo = 0;
  EXPECT_EQ(t.GetSamplesPerBeat(48000), 0);
}

}  // namespace
}  // namespace korvan::framework::process
