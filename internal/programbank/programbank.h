// One set of control values per factory program.
//
// Switching programs stores the live values of the program being left into
// its slot and loads the slot of the program being entered; every slot
// travels in the component state as the block "PB01" (the magic, then the
// values as little-endian doubles, program by program, controls in order).
//
// Threads: Select runs on the UI thread while processing is stopped, else on
// the audio thread; Save (UI thread) may meet a Select and copies the table
// under a sequence counter instead of a lock. Load publishes a new table;
// a replaced table is kept while a Select (which may run on the audio thread
// and write into it) or a Save may still hold it, and freed by a later Load,
// so tables do not pile up however many loads come.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "internal/base/error.h"
#include "internal/base/retiring.h"
#include "korvan/pkg/framework/param/param.h"
#include "korvan/pkg/framework/state/stream.h"

namespace programbank {

extern const base::Error errInvalidState;  // "invalid program bank state"

using DefaultFunc = std::function<double(int32_t program, int32_t control)>;

class Bank {
 public:
  Bank(std::vector<korvan::framework::param::Parameter*> controls, int32_t count, const DefaultFunc& defaults);
  Bank(const Bank&) = delete;
  Bank& operator=(const Bank&) = delete;

  // The "Program" parameter whose plain value names the program being left
  // (null unbinds).
  void BindSelector(korvan::framework::param::Parameter* selector) noexcept;
  // Stores the live values into the program being left and loads `index`.
  // Out-of-range indices are ignored. No allocation, no lock.
  void Select(int32_t index) noexcept;
  // Writes "PB01" and a consistent copy of every slot.
  base::Error Save(korvan::framework::state::Writer& w) const;
  // Replaces the slots with a valid block; nothing read changes nothing;
  // anything else is errInvalidState and changes nothing. Live values stay.
  base::Error Load(korvan::framework::state::Reader& r);

  int32_t Count() const noexcept { return count_; }
  size_t Controls() const noexcept { return controls_.size(); }
  // Slot tables kept, the current one included (thread of Load).
  size_t KeptTables() const noexcept { return slots_.Kept(); }

 private:
  struct slotValues {
    std::atomic<uint64_t> revision{0};  // odd while a writer copies into the table
    std::unique_ptr<std::atomic<uint64_t>[]> values;
  };

  std::unique_ptr<slotValues> NewTable() const;

  std::vector<korvan::framework::param::Parameter*> controls_;
  int32_t count_ = 0;
  std::atomic<korvan::framework::param::Parameter*> selector_{nullptr};
  std::atomic<int32_t> active_{0};
  base::Retiring<slotValues> slots_;
};

std::unique_ptr<Bank> New(std::vector<korvan::framework::param::Parameter*> controls, int32_t count,
                          const DefaultFunc& defaults);

}  // namespace programbank
