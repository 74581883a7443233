// The instruction-set levels the vector members are built for, and whether
// this CPU runs a level's code. Test-only, built for the baseline.
#pragma once

namespace quandra::amd64 {
namespace {

enum class Level { kSse2, kSse3, kAvx2, kAvx512 };

inline bool Runs(Level level) {
  switch (level) {
    case Level::kSse2: return __builtin_cpu_supports("sse2");
    case Level::kSse3: return __builtin_cpu_supports("sse3");
    case Level::kAvx2: return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    case Level::kAvx512: return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("fma");
  }
  return false;
}

}  // namespace
}  // namespace quandra::amd64
