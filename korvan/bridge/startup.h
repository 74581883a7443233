// Module start-up: loading hands it to a thread of its own; every exported
// function and every entry of the module's C objects waits for it.
#pragma once

#include "internal/base/error.h"

namespace korvan::bridge {

// The start-up step of each subsystem, run in this order on the start-up
// thread. A product module supplies them by defining ModuleStartupSteps; a
// step it does not need stays null. A step that throws, or a registration
// that fails, is logged and leaves the module with no classes.
struct StartupSteps {
  void (*registerVectorKernels)() = nullptr;  // vector-kernel tables, before any timing
  void (*prepareFFT)() = nullptr;             // cycle-counter calibration, empty codelet registries, strategy names
  void (*prepareModulePath)() = nullptr;      // lazy lookup of the module's own path
  void (*registerCodelets)() = nullptr;       // permutation and twiddle tables, codelet tables, radix tables
  void (*installMixedRadix)() = nullptr;      // mixed-radix step functions
  void (*prepareProduct)() = nullptr;         // lazy measurement-set loaders, strip font, lazy model
  base::Error (*registerProduct)() = nullptr; // factory vendor information and the classes; last
};

// Defined by the product module.
StartupSteps ModuleStartupSteps();

// Runs the steps in order; called once, on the start-up thread, or in place
// by the module's first initialiser when no thread can be had.
void runStartup() noexcept;

// Returns once start-up has finished.
void awaitStartup() noexcept;

}  // namespace korvan::bridge
