// The UI thread and the audio thread on one instance: picks and parameter
// edits from the controller side against blocks on the audio thread.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>

#include "korvan/bridge/testhost/host.h"
#include "korvan/pkg/plugin/component.h"
#include "korvan/pkg/plugin/entries.h"
#include "korvan/pkg/plugin/plugin_testing.h"
#include "korvan/pkg/plugin/registry.h"

namespace korvan::plugin {
namespace {

namespace th = korvan::testhost;

constexpr int kPicks = 300;

// Every sample is set to the current value of the parameter behind a, so blocks read it while the
// test thread edits parameters.
struct Picker final : OneParameterProcessor, fw::FactoryProgramProvider {
  void ProcessAudio(process::Context& ctx) override {
    for (auto& ch : ctx.Output) {
      for (float& s : ch) s = static_cast<float>(a->GetNormalized());
    }
  }
  void ApplyFactoryProgram(int32_t index) override {
    // The separate load and store count correctly only with a single writing thread. The log entry
    // is written before the release store of count, so a reader that acquires n + 1 also sees
    // entry n. Calls past the array's 301 slots are still counted but no longer logged.
    const int n = count.load(std::memory_order_relaxed);
    if (n < kPicks + 1) log[static_cast<size_t>(n)].store(index, std::memory_order_relaxed);
    count.store(n + 1, std::memory_order_release);
  }
  fw::FactoryProgramList FactoryPrograms() override { return {0, "Picks", 5, {"P0", "P1", "P2"}, 0}; }

  std::atomic<int> count{0};
  std::array<std::atomic<int>, kPicks + 1> log{};
};

// Points into the instance made last, so the test uses it only until BridgeReleaseComponent.
Picker* lastPicker = nullptr;

std::shared_ptr<fw::Plugin> pickerPlugin() {
  return std::make_shared<LatestProcessorPlugin<Picker>>(fw::Info{"concurrency.picker", "Picker"}, lastPicker);
}

TEST(Concurrency, EveryPickIsAppliedExactlyOnce) {
  ASSERT_FALSE(RegisterClasses({pickerPlugin()}));
  const uintptr_t id = CreateInstance("concurrency.picker");
  ASSERT_NE(id, 0u);
  Picker* p = lastPicker;
  abi::ProcessSetup setup{0, 0, 64, 48000};
  ASSERT_EQ(BridgeComponentInitialize(id, nullptr), 0);
  ASSERT_EQ(BridgeAudioSetupProcessing(id, &setup), 0);
  ASSERT_EQ(BridgeComponentSetActive(id, 1), 0);
  ASSERT_EQ(BridgeAudioSetProcessing(id, 1), 0);

  std::atomic<bool> done{false};
  std::thread audio([&] {
    th::Block b({2}, {2}, 64);
    th::ParamChanges changes;
    changes.Add(1, 7, 0.25);
    int n = 0;
    while (!done.load(std::memory_order_acquire)) {
      // Blocks 4, 8, 12 and so on carry the change list, and the others pass null, so both paths
      // run against the edits from the test thread.
      b.data.inputParameterChanges = (++n % 4 == 0) ? &changes.face : nullptr;
      if (BridgeAudioProcess(id, &b.data) != 0) break;
    }
  });

  // Each pick names a program other than the current one and waits until
  // the audio thread applied it; parameter edits run in between.
  int current = 0;
  bool inOrder = true;
  for (int k = 0; k < kPicks; ++k) {
    // The step is 1 or 2 modulo 3, never 0, so next always differs from current. From 0 the picks
    // run 1, 0, 1, 0.
    const int next = (current + 1 + k % 2) % 3;
    // With three programs the index maps to index / 2.0, so 0, 1 and 2 become 0, 0.5 and 1.
    ASSERT_EQ(BridgeEditControllerSetParamNormalized(id, 5, next / 2.0), 0);
    ASSERT_EQ(BridgeEditControllerSetParamNormalized(id, 1, (k % 10) / 10.0), 0);
    // The deadline turns a lost pick into a failed assertion instead of an endless wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (p->count.load(std::memory_order_acquire) < k + 1 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
    ASSERT_EQ(p->count.load(std::memory_order_acquire), k + 1) << "pick " << k << " was not applied";
    inOrder = inOrder && p->log[static_cast<size_t>(k)].load(std::memory_order_relaxed) == next;
    current = next;
  }
  // The audio thread is joined before the final count is read, so no block can add to it
  // afterwards.
  done.store(true, std::memory_order_release);
  audio.join();
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(p->count.load(), kPicks);  // none applied twice
  ASSERT_EQ(BridgeAudioSetProcessing(id, 0), 0);
  BridgeReleaseComponent(id);
}

TEST(Concurrency, TableChangesDuringBlocks) {
  ASSERT_FALSE(RegisterClasses({pickerPlugin()}));
  auto make = [] { return CreateInstance("concurrency.picker"); };
  const uintptr_t id = make();
  abi::ProcessSetup setup{0, 0, 64, 48000};
  ASSERT_EQ(BridgeComponentInitialize(id, nullptr), 0);
  ASSERT_EQ(BridgeAudioSetupProcessing(id, &setup), 0);
  ASSERT_EQ(BridgeAudioSetProcessing(id, 1), 0);
  std::atomic<bool> done{false};
  std::thread audio([&] {
    th::Block b({2}, {2}, 64);
    while (!done.load(std::memory_order_acquire)) {
      if (BridgeAudioProcess(id, &b.data) != 0) break;
    }
  });
  // Each round adds an entry to the instance table and removes it again while the audio thread
  // keeps looking up its own id, which stays registered until after the join.
  for (int k = 0; k < 200; ++k) BridgeReleaseComponent(make());
  done.store(true);
  audio.join();
  BridgeReleaseComponent(id);
}

}  // namespace
}  // namespace korvan::plugin
