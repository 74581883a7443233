// Running the module's start-up steps and waiting for them.
#include "korvan/bridge/startup.h"

#include <atomic>

#include "korvan/pkg/plugin/guard.h"
#include "korvan/pkg/plugin/registry.h"

namespace korvan::bridge {

namespace {

// Constant initialisation gives the flag its value before dynamic initialisers run, so an early
// waiter reads a proper false.
constinit std::atomic<bool> started{false};

// The release store pairs with the acquire in awaitStartup, making what the steps wrote visible to
// the waiters.
void markStarted() noexcept {
  started.store(true, std::memory_order_release);
  started.notify_all();
}

}  // namespace

// Success and failure both end in markStarted; otherwise waiting callers would block forever. A
// step must not call awaitStartup itself.
void runStartup() noexcept {
  try {
    const StartupSteps steps = ModuleStartupSteps();
    for (auto step : {steps.registerVectorKernels, steps.prepareFFT, steps.prepareModulePath, steps.registerCodelets,
                      steps.installMixedRadix, steps.prepareProduct}) {
      if (step != nullptr) step();
    }
    if (steps.registerProduct != nullptr) {
      if (base::Error err = steps.registerProduct()) {
        plugin::logPanic("startup", err.Text());
        plugin::ClearClasses();
      }
    }
  } catch (...) {
    plugin::logPanic("startup", plugin::currentFaultText());
    plugin::ClearClasses();
  }
  markStarted();
}

void awaitStartup() noexcept {
  if (!started.load(std::memory_order_acquire)) started.wait(false, std::memory_order_acquire);
}

}  // namespace korvan::bridge
