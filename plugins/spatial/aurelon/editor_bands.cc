#include "plugins/spatial/aurelon/editor_bands.h"

#include <sched.h>

#include <algorithm>
#include <system_error>

namespace aurelon {

bandPool::bandPool(int bands) {
  workers_.reserve(static_cast<size_t>(std::max(bands - 1, 0)));
  for (int b = 1; b < bands; ++b) {
    // A thread the system refuses leaves a smaller pool: the bands deal the
    // rows by count, so the frame is the same. (Throwing here would destroy
    // the threads already started while they are joinable.)
    try {
      workers_.emplace_back([this, b] { work(b); });
    } catch (const std::system_error&) {
      break;
    }
  }
}

bandPool::~bandPool() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : workers_) t.join();
}

namespace {

// Until done() holds or limit has passed; whether it holds. Between tests
// the thread offers its core to any other that is ready: the bands may
// share a core (a host can pin its UI thread's children, or every core can
// be busy), and a band that only watches must not keep the one that works
// from running.
template <typename Test>
bool watch(Test done, std::chrono::microseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    for (int i = 0; i < 16; ++i) {
      if (done()) return true;
      __builtin_ia32_pause();
    }
    if (std::chrono::steady_clock::now() >= end) return done();
    std::this_thread::yield();
  }
}

}  // namespace

void bandPool::run(job j, void* context) {
  const int n = bands();
  if (n > 1) {
    std::lock_guard<std::mutex> hold(lock_);
    job_ = j;
    context_ = context;
    pending_ = n - 1;
    ++generation_;
  }
  wake_.notify_all();
  j(context, 0, n);
  if (watch([this] { return pending_.load() == 0; }, spinLimit)) return;
  std::unique_lock<std::mutex> hold(lock_);
  finished_.wait(hold, [this] { return pending_ == 0; });
}

void bandPool::work(int band) {
  uint64_t seen = 0;
  for (;;) {
    watch([&] { return stopping_.load() || generation_.load() != seen; }, spinLimit);
    std::unique_lock<std::mutex> hold(lock_);
    wake_.wait(hold, [&] { return stopping_ || generation_ != seen; });
    if (stopping_) return;
    seen = generation_;
    const job j = job_;
    void* const context = context_;
    hold.unlock();
    j(context, band, bands());
    // The caller may be watching rather than waiting; the lock orders this
    // notice after its test of pending_ when it is about to wait.
    if (pending_.fetch_sub(1) == 1) {
      const std::lock_guard<std::mutex> notice(lock_);
      finished_.notify_one();
    }
  }
}

int editorBands() {
  // The cores the calling thread may run on, which its threads inherit,
  // rather than the machine's: bands beyond them would take turns on the
  // same cores, slower than one band alone.
  unsigned cores = std::thread::hardware_concurrency();
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) cores = static_cast<unsigned>(CPU_COUNT(&allowed));
  return cores >= 4 ? 4 : cores >= 2 ? 2 : 1;
}

bandRows rowsOfBand(int64_t rows, int band, int bands) {
  return {rows * band / bands, rows * (band + 1) / bands};
}

}  // namespace aurelon
