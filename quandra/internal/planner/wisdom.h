// The record of one remembered planning choice: which algorithm won for a
// length, a precision and a CPU. The planner and the timing code use it as
// planner::WisdomKey / WisdomEntry; plan_options.h gives the same types to
// callers' stores as quandra::WisdomKey / WisdomEntry.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace quandra::planner {

struct WisdomKey {
  int64_t Size = 0;
  uint8_t Precision = 0;  // PrecisionComplex64 (0) or PrecisionComplex128 (1)
  // CPUFeatureMask: bits SSE2 1, SSE3 2, AVX2 4, AVX-512 8, NEON 16.
  uint64_t CPUFeatures = 0;
  // WisdomCPUIdentifier, "amd64_GenuineIntel_f6_m158_l1d32768_l2262144", for
  // a store that keys by CPU model (a MicroarchitectureWisdomStore), else
  // empty.
  std::string CPUIdentifier;
  friend bool operator==(const WisdomKey&, const WisdomKey&) = default;
};

struct WisdomEntry {
  WisdomKey Key;
  // A codelet signature ("dit1024_radix8ladder_avx2"), a strategy name
  // ("stockham"), or the forward and inverse names joined by "/".
  std::string Algorithm;
  std::chrono::system_clock::time_point Timestamp;
};

}  // namespace quandra::planner
