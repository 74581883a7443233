// The AVX2 implementation: four doubles or eight floats per step. Reach it
// only after registry::CPULevel() reported AVX2.
#pragma once

#include <cstdint>
#include <span>

namespace ostrel::arch::amd64::avx2 {
#include "ostrel/internal/registry/ops.inc"
}  // namespace ostrel::arch::amd64::avx2
