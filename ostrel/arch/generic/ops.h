// The portable implementation: one element per step.
#pragma once

#include <cstdint>
#include <span>

namespace ostrel::arch::generic {
#include "ostrel/internal/registry/ops.inc"
}  // namespace ostrel::arch::generic
