// The FFT library's start-up: the steps that run once, in order, before any
// plan is built (the module's load calls RunStartup; tests call
// EnsureStartedForTesting).
//
// To add a step: declare a plain `void Step()` in its component's header and
// add one line to the `kSteps` table in startup.cc at the place its inputs
// are ready. Steps run on one thread, once per process, and must not fail
// (a broken step is a fault).
#pragma once

namespace quandra {

// Runs every start-up step once; later calls return at once. Thread-safe:
// concurrent callers wait for the first.
void RunStartup();

// The same, for tests that need registries, tables and calibration in place.
inline void EnsureStartedForTesting() { RunStartup(); }

// Names of the steps, in the order they run (for diagnostics and tests).
const char* const* StartupStepNames(int* count);

}  // namespace quandra
