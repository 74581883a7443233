#include "plugins/spatial/aurelon/editor_bands.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace aurelon {
namespace {

// What the bands of one run saw: each band's count of calls, and the band
// count passed to them.
struct tally {
  std::array<std::atomic<int>, 4> calls{};
  std::atomic<int> bandsSeen{0};
  std::chrono::milliseconds slowBand3{0};
};

void count(void* context, int band, int bands) {
  auto& t = *static_cast<tally*>(context);
  if (band == 3) std::this_thread::sleep_for(t.slowBand3);
  t.calls[static_cast<size_t>(band)].fetch_add(1);
  t.bandsSeen.store(bands);
}

// Every band runs once per run, whether its thread was still watching for
// the next run, had gone to sleep, or the caller had to sleep for the last
// band; and run returns only after every band is done.
TEST(BandPool, ConcurrentRunsReachEveryBandOnce) {
  bandPool pool(4);
  ASSERT_EQ(pool.bands(), 4);
  struct step {
    std::chrono::milliseconds pauseBefore, slowBand3;
  };
  const step steps[] = {
      {std::chrono::milliseconds(0), std::chrono::milliseconds(0)},   // back to back
      {std::chrono::milliseconds(0), std::chrono::milliseconds(0)},
      {std::chrono::milliseconds(20), std::chrono::milliseconds(0)},  // the workers asleep
      {std::chrono::milliseconds(0), std::chrono::milliseconds(20)},  // the caller asleep
      {std::chrono::milliseconds(20), std::chrono::milliseconds(20)},
  };
  tally t;
  int runs = 0;
  for (const step& s : steps) {
    std::this_thread::sleep_for(s.pauseBefore);
    t.slowBand3 = s.slowBand3;
    pool.run(count, &t);
    ++runs;
    for (const auto& c : t.calls) EXPECT_EQ(c.load(), runs);
    EXPECT_EQ(t.bandsSeen.load(), 4);
  }
}

// A thread confined to fewer cores gets as many bands at most (its
// workers would inherit the confinement and take turns).
TEST(BandPool, BandsFollowTheCoresTheThreadMayUse) {
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  std::vector<int> cores;
  for (int c = 0; c < CPU_SETSIZE; ++c) {
    if (CPU_ISSET(c, &saved)) cores.push_back(c);
  }
  for (const size_t count : {size_t{1}, size_t{2}, size_t{3}, size_t{4}, size_t{5}}) {
    if (count > cores.size()) break;
    cpu_set_t some;
    CPU_ZERO(&some);
    for (size_t i = 0; i < count; ++i) CPU_SET(cores[i], &some);
    ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
    const int want = count >= 4 ? 4 : count >= 2 ? 2 : 1;
    EXPECT_EQ(editorBands(), want) << count << " cores";
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
}

}  // namespace
}  // namespace aurelon
