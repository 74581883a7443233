// The SSE2 implementation: two doubles or four floats per step. It has no
// AddScaledBlockInPlace (declared by the shared list, never defined).
#pragma once

#include <cstdint>
#include <span>

namespace ostrel::arch::amd64::sse2 {
#include "ostrel/internal/registry/ops.inc"
}  // namespace ostrel::arch::amd64::sse2
