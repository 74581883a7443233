// A small pool of threads that paints one editor frame in horizontal bands.
// Every band runs the same job over its own rows, so a band that draws all
// of a frame's triangles in their order, within its rows, leaves its pixels
// exactly as one thread drawing the whole frame would. (A band's rows need
// not be contiguous: the painter deals them out in groups.)
//
// Lifetime: the editor starts a pool when it attaches and stops it (joining
// its threads) when it is removed. Threads: run is called from the UI thread
// only, one call at a time; the caller paints band 0 itself and run returns
// when every band is done. A job must not throw.
//
// Waiting: a frame is several runs in a row, and waking a sleeping thread
// costs about a tenth of a millisecond on the machines we measured, against
// a band's millisecond or so of work. So a worker that has finished a band
// watches for the next run for a short while (spinLimit) before it sleeps,
// and the caller watches for the last band as long before it sleeps: only
// the first run of a frame pays for a wake-up.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace aurelon {

class bandPool {
 public:
  // One job over band `band` of `bands`.
  using job = void (*)(void* context, int band, int bands);

  // Starts bands - 1 threads, or as many of them as the system grants.
  explicit bandPool(int bands);
  ~bandPool();
  bandPool(const bandPool&) = delete;
  bandPool& operator=(const bandPool&) = delete;

  int bands() const { return static_cast<int>(workers_.size()) + 1; }
  // Runs j(context, band, bands()) for every band and waits for all.
  void run(job j, void* context);

 private:
  void work(int band);

  // How long a finished band, and the caller, watch before sleeping.
  static constexpr std::chrono::microseconds spinLimit{500};

  std::mutex lock_;
  std::condition_variable wake_, finished_;
  // Changed under lock_; the watching loops also read them without it.
  std::atomic<uint64_t> generation_{0};  // one step per run
  std::atomic<int> pending_{0};          // worker bands of this run not yet done
  std::atomic<bool> stopping_{false};
  job job_ = nullptr;  // under lock_
  void* context_ = nullptr;
  std::vector<std::thread> workers_;
};

// The editor's band count: 4, or 2 or 1 when the calling thread may run on
// fewer cores (the machine's, or those a host confines it to).
int editorBands();

// The rows [top, bottom) of band `band` of `bands` over `rows` rows.
struct bandRows {
  int64_t top = 0, bottom = 0;
};
bandRows rowsOfBand(int64_t rows, int band, int bands);

}  // namespace aurelon
