// Factory programs: the "Program" list parameter, the program names and the
// program-selection word that hands a controller-side pick to the audio
// thread while processing runs.
//
// The word: bit 31 is set while processing runs; bits 0..30 hold the pending
// program index plus one (0: nothing pending). The UI thread and the audio
// thread meet only in it, through compare-and-swap.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "internal/base/error.h"
#include "korvan/pkg/framework/param/param.h"
#include "korvan/pkg/framework/plugin/plugin.h"
#include "korvan/pkg/framework/process/context.h"

namespace korvan::plugin {

namespace fw = korvan::framework::plugin;

inline constexpr int32_t kProcessingBit = INT32_MIN;
inline constexpr int32_t kPendingMask = INT32_MAX;

class factoryPrograms {
 public:
  using ListFunc = std::function<fw::FactoryProgramList()>;
  using ApplyFunc = std::function<void(int32_t)>;

  // Validates the list, builds the "Program" parameter and adds it to the
  // registry. `nameAware` installs texts that read the current names.
  static base::Result<std::unique_ptr<factoryPrograms>> New(ListFunc list, ApplyFunc apply,
                                                            framework::param::Registry* parameters,
                                                            bool nameAware);

  // Re-reads the names on every notification; `changed` gets the list id.
  // Returns the notifier to hand to the processor.
  std::function<void()> watchNames(std::function<void(int32_t)> changed);
  // Re-reads the names (after a state load); nothing without a watcher.
  void refreshNames() {
    if (refresh) refresh();
  }

  // (index, ok): not ok for a value that is not finite.
  std::pair<int32_t, bool> index(double normalized) const;
  base::Error selectFromController(double normalized);
  void applyIndex(int32_t index);
  // At the start of a block, with the changes in collection order. Audio thread.
  void applyPending(std::span<const framework::process::ParameterChange> changes);

  // The current names; never freed while the component lives.
  const std::vector<std::string>& currentNames() const { return *names.load(std::memory_order_acquire); }

  std::atomic<const std::vector<std::string>*> names{nullptr};
  std::function<void()> refresh;
  fw::FactoryProgramList list;
  std::unique_ptr<framework::param::Parameter> parameter;
  ApplyFunc apply;
  std::atomic<int32_t> selection{0};

 private:
  ListFunc source_;
  std::vector<std::unique_ptr<const std::vector<std::string>>> allNames_;
};

}  // namespace korvan::plugin
