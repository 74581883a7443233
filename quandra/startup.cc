#include "quandra/startup.h"

#include <mutex>

#include "quandra/internal/cpu/cpu.h"
#include "quandra/internal/fft/mixed_radix.h"
#include "quandra/internal/kernels/butterflies.h"
#include "quandra/internal/kernels/permutation_tables.h"
#include "quandra/internal/kernels/prepared_twiddle.h"
#include "quandra/internal/kernels/registration.h"
#include "quandra/internal/planner/planner.h"
#include "quandra/internal/registry/registry.h"

namespace quandra {
namespace {

struct StartupStep {
  const char* name;
  void (*run)();
};

// In order. The cycle counter is calibrated before the registries exist; the
// registries are created empty before any table registers into them.
constexpr StartupStep kSteps[] = {
    {"calibrate cycle counter", cpu::CalibrateCycleCounter},
    {"create codelet registries", registry::CreateRegistries},
    {"planner strategy names", planner::InitStrategyNames},
    {"build permutation tables", kernels::initKernelTables},
    {"register codelets", kernels::registerBuiltinCodelets},
    {"radix-11, radix-5 and radix-7 tables", kernels::InitRadixTables},
    {"group-index tables", kernels::BuildAllGroupIndices},
    // The plain mixed-radix configuration, then the leaf codelets over it.
    {"install mixed-radix steps", fft::InstallMixedRadixPlain},
    {"install mixed-radix leaf codelets", fft::InstallMixedRadixLeaves},
};

constexpr int kStepCount = sizeof(kSteps) / sizeof(kSteps[0]);

const char* const* Names() {
  static const char* names[kStepCount];
  for (int i = 0; i < kStepCount; ++i) names[i] = kSteps[i].name;
  return names;
}

}  // namespace

void RunStartup() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const StartupStep& step : kSteps) step.run();
  });
}

const char* const* StartupStepNames(int* count) {
  static const char* const* names = Names();
  *count = kStepCount;
  return names;
}

}  // namespace quandra
