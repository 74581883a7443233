/*
 * Passes the planner's lookups and the recorded choices on to the caller's store, testing at run
 * time whether that store can key by CPU model.
 */
#include "quandra/internal/plans/wisdom_adapter.h"

namespace quandra::plans {

std::optional<std::string> wisdomAdapter::LookupWisdom(int size, uint8_t precision, uint64_t cpuFeatures) const {
  return store->LookupWisdom(size, precision, cpuFeatures);
}

std::optional<std::string> wisdomAdapter::LookupWisdomForCPU(int size, uint8_t precision, uint64_t cpuFeatures,
                                                             const std::string& cpuIdentifier) const {
  if (const auto* micro = dynamic_cast<const quandra::MicroarchitectureWisdomStore*>(store)) {
    return micro->LookupWisdomForCPU(size, precision, cpuFeatures, cpuIdentifier);
  }
  return store->LookupWisdom(size, precision, cpuFeatures);
}

void wisdomAdapter::Store(const planner::WisdomEntry& entry) {
  quandra::WisdomEntry out = entry;
  // The cast result decides the key: a plain store gets an empty identifier, matching its lookups,
  // which never receive one.
  if (dynamic_cast<const quandra::MicroarchitectureWisdomStore*>(store) == nullptr) out.Key.CPUIdentifier.clear();
  store->Store(out);
}

registry::KernelStrategy InternalStrategy(KernelStrategy s) {
  switch (static_cast<uint8_t>(s)) {
    // Listed codes keep their number across the two enums; 4 is a gap, so 4 and 10 both give
    // KernelAuto.
    case 1: case 2: case 3: case 5: case 6: case 7: case 8: case 9:
      return static_cast<registry::KernelStrategy>(static_cast<uint8_t>(s));
    default:
      return registry::KernelAuto;
  }
}

}  // namespace quandra::plans
