// The bridge between the caller's WisdomStore and the library's planning:
// the planner looks names up through it and measured planning records its
// choices through it.
#pragma once

#include "quandra/internal/fft/measured_planning.h"
#include "quandra/internal/planner/planner.h"
#include "quandra/plan_options.h"

namespace quandra::plans {

class wisdomAdapter final : public fft::WisdomRecorder, public planner::MicroarchitectureWisdomStore {
 public:
  explicit wisdomAdapter(quandra::WisdomStore* store) : store(store) {}

  std::optional<std::string> LookupWisdom(int size, uint8_t precision, uint64_t cpuFeatures) const override;
  // The store's own per-CPU lookup when it has one, else its plain lookup.
  std::optional<std::string> LookupWisdomForCPU(int size, uint8_t precision, uint64_t cpuFeatures,
                                                const std::string& cpuIdentifier) const override;
  // Keeps the CPU identifier only for a store that keys by CPU model.
  void Store(const planner::WisdomEntry& entry) override;

  // Names inside the class would find the planner's bases of the same name.
  quandra::WisdomStore* store;
};

// The library's strategy for the public one; values without a member map to Auto.
registry::KernelStrategy InternalStrategy(KernelStrategy s);

}  // namespace quandra::plans
