// An object that readers on other threads reach through an atomic pointer
// while its owner replaces it whole.
//
// A reader counts itself (Reader) before it loads the pointer and stops
// counting after its last use of the object. A replaced object is kept until
// a later Publish finds no reader counted, and is freed then: a reader that
// counts itself after the newer object was published loads that one, so
// none can still hold an older one. Readers never allocate, lock or free, so
// the audio thread may be one; memory stays bounded by the objects replaced
// while a reader was counted.
//
// Threads: Publish, Kept and the destructor on one owner thread at a time;
// Reader on any thread, while the Retiring lives.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace base {

template <class T>
class Retiring {
 public:
  Retiring() = default;
  Retiring(const Retiring&) = delete;
  Retiring& operator=(const Retiring&) = delete;

  // Makes `next` the current object and frees the replaced ones that no
  // reader can still hold. Throws bad_alloc with the old object still current.
  void Publish(std::unique_ptr<T> next) {
    kept_.push_back(std::move(next));
    current_.store(kept_.back().get(), std::memory_order_seq_cst);
    if (kept_.size() > 1 && readers_.load(std::memory_order_seq_cst) == 0) {
      kept_.erase(kept_.begin(), kept_.end() - 1);
    }
  }

  // The current object, null before the first Publish. A thread other than
  // the owner uses it only through a Reader.
  T* Current() const noexcept { return current_.load(std::memory_order_seq_cst); }

  // Objects kept, the current one included.
  size_t Kept() const noexcept { return kept_.size(); }

  // Counts one reader for its lifetime; what Get answers stays alive as long.
  class Reader {
   public:
    explicit Reader(const Retiring& owner) noexcept : owner_(owner) {
      owner_.readers_.fetch_add(1, std::memory_order_seq_cst);
    }
    ~Reader() { owner_.readers_.fetch_sub(1, std::memory_order_seq_cst); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    T* Get() const noexcept { return owner_.Current(); }

   private:
    const Retiring& owner_;
  };

 private:
  mutable std::atomic<int32_t> readers_{0};
  std::atomic<T*> current_{nullptr};
  std::vector<std::unique_ptr<T>> kept_;  // the current object last
};

}  // namespace base
