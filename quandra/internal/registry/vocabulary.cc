/*
 * Maps SIMD levels and kernel kinds to short lowercase names; the switches have no default, so a
 * value outside the enumerators drops past them to "unknown".
 */
#include "quandra/internal/registry/vocabulary.h"

namespace quandra::registry {

const char* String(SIMDLevel level) {
  switch (level) {
    case SIMDLevel::None: return "generic";
    case SIMDLevel::SSE2: return "sse2";
    case SIMDLevel::SSE3: return "sse3";
    case SIMDLevel::AVX2: return "avx2";
    case SIMDLevel::AVX512: return "avx512";
    case SIMDLevel::NEON: return "neon";
  }
  return "unknown";
}

const char* String(KernelType type) {
  switch (type) {
    case KernelType::Core: return "core";
    case KernelType::DIT: return "dit";
  }
  return "unknown";
}

}  // namespace quandra::registry
