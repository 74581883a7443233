// The process-wide table of vector-operation implementations.
//
// Each implementation (portable, SSE2, AVX2) contributes one OpEntry: its
// name, instruction-set level, priority and one function pointer per block
// operation. A null slot means the implementation lacks that operation.
// Registering an entry never runs any of its code, so every implementation
// can be registered whatever the CPU; only Choose() consults the CPU.
#pragma once

#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string_view>
#include <vector>

namespace ostrel::registry {

// Caller-owned state of the triangular dither generator; the position that
// goes with it lies in 0..63.
using DitherState = std::span<uint32_t, 64>;

using BinaryFunc = void (*)(std::span<double> dst, std::span<const double> a, std::span<const double> b);
using InPlaceFunc = void (*)(std::span<double> dst, std::span<const double> src);
using ScaleFunc = void (*)(std::span<double> dst, std::span<const double> src, double scale);
using ScaleInPlaceFunc = void (*)(std::span<double> dst, double scale);
using BinaryScaleFunc = void (*)(std::span<double> dst, std::span<const double> a, std::span<const double> b,
                                 double scale);
using TernaryFunc = void (*)(std::span<double> dst, std::span<const double> a, std::span<const double> b,
                             std::span<const double> c);
using ReduceFunc = double (*)(std::span<const double> x);
using DotFunc = double (*)(std::span<const double> a, std::span<const double> b);
using DitherFunc = int (*)(std::span<double> dst, double scale, DitherState state, int position);
using RotateDecayFunc = void (*)(std::span<float> re, std::span<float> im, std::span<const float> cos,
                                 std::span<const float> sin, std::span<const float> decay);
using RotateDecayAccumulateFunc = void (*)(std::span<float> dst, std::span<float> re, std::span<float> im,
                                           std::span<const float> cos, std::span<const float> sin,
                                           std::span<const float> decay, std::span<const float> gain);

// Instruction-set levels of the entries.
inline constexpr int kLevelGeneric = 0;
inline constexpr int kLevelSSE2 = 1;
inline constexpr int kLevelAVX2 = 3;

struct OpEntry {
  std::string_view Name;
  int SIMDLevel = 0;
  int Priority = 0;
  BinaryFunc AddBlock = nullptr;                                 // dst = a + b
  InPlaceFunc AddBlockInPlace = nullptr;                         // dst += src
  BinaryFunc MulBlock = nullptr;                                 // dst = a * b
  InPlaceFunc MulBlockInPlace = nullptr;                         // dst *= src
  ScaleFunc ScaleBlock = nullptr;                                // dst = src * scale
  ScaleInPlaceFunc ScaleBlockInPlace = nullptr;                  // dst *= scale
  BinaryScaleFunc AddMulBlock = nullptr;                         // dst = (a + b) * scale
  TernaryFunc MulAddBlock = nullptr;                             // dst = a * b + c, not fused
  ScaleFunc AddScaledBlockInPlace = nullptr;                     // dst = src * scale + dst
  ReduceFunc MaxAbs = nullptr;                                   // 0 for an empty array
  ReduceFunc Sum = nullptr;                                      // 0 for an empty array
  DotFunc DotProduct = nullptr;                                  // over the shorter length
  BinaryFunc Magnitude = nullptr;                                // dst = sqrt(re^2 + im^2)
  BinaryFunc Power = nullptr;                                    // dst = re^2 + im^2
  DitherFunc GenerateTPDF = nullptr;                             // answers the new position
  DitherFunc AddDitherTPDF = nullptr;                            // answers the new position
  RotateDecayFunc RotateDecayComplexF32 = nullptr;               // (re, im) rotated, then * decay
  RotateDecayAccumulateFunc RotateDecayAccumulateF32 = nullptr;  // and dst += gain * re
};

class OpRegistry {
 public:
  // Appends a copy of the entry.
  void Register(const OpEntry& entry);
  // A copy of the entries in registration order.
  std::vector<OpEntry> Entries() const;
  // The entry to use on a CPU of the given level: the highest level not above
  // it, then the highest priority, then the earliest registered.
  std::optional<OpEntry> Choose(int cpuLevel) const;

 private:
  mutable std::shared_mutex mu_;
  std::vector<OpEntry> entries_;
  bool sorted_ = false;  // cleared by every registration; kept for a future sorted lookup
};

// The one registry of the process; never freed.
OpRegistry& Global();

// The highest entry level this CPU and its operating system can run: AVX2
// needs AVX2 and FMA with the AVX state enabled by the OS; SSE2 is part of
// x86-64. Detected once.
int CPULevel();

// Faults shared by every implementation. Kept out of line so that the vector
// files call baseline code instead of instantiating their own copies.
[[noreturn]] void FailLengthMismatch();
[[noreturn]] void FailDitherPosition(int position);

}  // namespace ostrel::registry
