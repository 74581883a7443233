// Ostrel: block operations on arrays of numbers (element-wise arithmetic,
// sums, magnitudes, triangular dither, a rotate-and-decay step for complex
// values) in portable, SSE2 and AVX2 forms.
//
// RegisterImplementations is a start-up step: it appends the three operation
// tables to registry::Global() in the order AVX2, SSE2, generic, without
// looking at the CPU (registering runs no vector code). A user picks its
// table with Choose(), which does test the CPU.
#pragma once

#include <optional>

#include "ostrel/internal/registry/registry.h"

namespace ostrel {

// Appends the three implementations to the global registry. Runs once per
// process; later calls do nothing.
void RegisterImplementations();

// The best registered table that this CPU runs (registry::CPULevel()).
std::optional<registry::OpEntry> Choose();

}  // namespace ostrel
