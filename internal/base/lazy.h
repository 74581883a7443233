// A value built once, on first use, that remembers its failure.
//
// The first caller of Get runs the initialiser; callers that arrive meanwhile
// wait for it. Every later call answers the same value or the same error:
// unlike std::call_once, a failed initialisation is never retried. A Fault or
// other exception thrown by the initialiser propagates to that first caller
// and is remembered as an error ("panic: <message>") for everyone after.
//
// Thread-safe. Get after completion is one atomic load.
#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "internal/base/error.h"

namespace base {

template <class T>
class Lazy {
 public:
  using Init = std::function<Result<T>()>;

  Lazy() = default;
  explicit Lazy(Init init) : init_(std::move(init)) {}
  Lazy(const Lazy&) = delete;
  Lazy& operator=(const Lazy&) = delete;

  // Sets the initialiser of a default-constructed value; only before first use.
  void SetInit(Init init) {
    std::lock_guard lock(mu_);
    if (!done_.load(std::memory_order_relaxed)) init_ = std::move(init);
  }

  const Result<T>& Get() {
    if (done_.load(std::memory_order_acquire)) return *result_;
    std::lock_guard lock(mu_);
    if (!done_.load(std::memory_order_relaxed)) {
      try {
        if (!init_) {
          result_.emplace(Error::New("lazy value has no initialiser"));
        } else {
          result_.emplace(init_());
        }
      } catch (const std::exception& e) {
        result_.emplace(Error::New(std::string("panic: ") + e.what()));
        done_.store(true, std::memory_order_release);
        throw;
      } catch (...) {
        result_.emplace(Error::New("panic: unknown exception"));
        done_.store(true, std::memory_order_release);
        throw;
      }
      done_.store(true, std::memory_order_release);
    }
    return *result_;
  }

  bool Done() const { return done_.load(std::memory_order_acquire); }

 private:
  std::mutex mu_;
  std::atomic<bool> done_{false};
  Init init_;
  std::optional<Result<T>> result_;
};

}  // namespace base
