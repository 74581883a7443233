// The record of one remembered planning choice, as the planner and the
// timing code see it: which algorithm won for a length, a precision and a
// CPU. The root package has a public twin of the same shape.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace quandra::planner {

struct WisdomKey {
  int64_t Size = 0;
  uint8_t Precision = 0;     // PrecisionComplex64 or PrecisionComplex128
  uint64_t CPUFeatures = 0;  // CPUFeatureMask
  // WisdomCPUIdentifier; empty when the store does not key by CPU model.
  std::string CPUIdentifier;
  friend bool operator==(const WisdomKey&, const WisdomKey&) = default;
};

struct WisdomEntry {
  WisdomKey Key;
  // A codelet signature, a strategy name, or "forward/inverse".
  std::string Algorithm;
  std::chrono::system_clock::time_point Timestamp;
};

}  // namespace quandra::planner
