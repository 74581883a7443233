// How a plan is chosen: the planner mode, a requested algorithm family and a
// store of remembered choices ("wisdom").
//
// NewPlan always plans with the zero options (estimate, automatic strategy,
// no store). The options are taken by the library's internal constructor and
// are declared here because a WisdomStore is the caller's own object.
//
// Modes above PlannerEstimate time the candidate algorithms of the length on
// this CPU (with the cycle counter calibrated at start-up) and record the
// winner in the store; the estimate mode consults the store instead.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "quandra/internal/fftypes/strategies.h"
#include "quandra/internal/planner/wisdom.h"

namespace quandra {

enum PlannerMode : uint8_t {
  PlannerEstimate = 0,
  PlannerMeasure = 1,
  PlannerPatient = 2,
  PlannerExhaustive = 3,
};

// The algorithm family a caller may request: Auto, DIT, Stockham, SixStep,
// Bluestein, Recursive, SplitRadix, FourStep or MixedRadix, valued as listed
// in strategies.h; values without a member (4, 10 and above) mean Auto.
enum class KernelStrategy : uint8_t { QUANDRA_KERNEL_STRATEGIES(QUANDRA_KERNEL_STRATEGY_MEMBER) };

// Precision codes of a wisdom key.
inline constexpr uint8_t PrecisionComplex64 = 0;
inline constexpr uint8_t PrecisionComplex128 = 1;

// The remembered choice a store keeps (fields in planner/wisdom.h).
using WisdomKey = planner::WisdomKey;
using WisdomEntry = planner::WisdomEntry;

// The caller's store. The library calls it on the thread that builds the
// plan; a store shared by threads that build plans must be safe for that.
class WisdomStore {
 public:
  virtual ~WisdomStore() = default;
  virtual std::optional<WisdomEntry> Lookup(const WisdomKey& key) const = 0;
  virtual std::optional<std::string> LookupWisdom(int size, uint8_t precision, uint64_t cpuFeatures) const = 0;
  virtual void Store(const WisdomEntry& entry) = 0;
};

// A store that also tells CPU models apart.
class MicroarchitectureWisdomStore : public WisdomStore {
 public:
  virtual std::optional<std::string> LookupWisdomForCPU(int size, uint8_t precision, uint64_t cpuFeatures,
                                                        const std::string& cpuIdentifier) const = 0;
};

struct PlanOptions {
  PlannerMode Planner = PlannerEstimate;
  KernelStrategy Strategy = KernelStrategy::Auto;
  WisdomStore* Wisdom = nullptr;  // not owned; may be null
};

}  // namespace quandra
