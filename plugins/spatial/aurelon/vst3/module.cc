// The Aurelon module's start-up, in the order the system loads: the vector
// kernels, the FFT library's tables and registries, the module-path lookup
// (set up, not run), the spatialiser's lazy loaders, and last the product's
// registration.
#include "internal/bundledata/bundledata.h"
#include "korvan/bridge/startup.h"
#include "ostrel/ostrel.h"
#include "plugins/spatial/aurelon/classes.h"
#include "quandra/startup.h"

namespace korvan::bridge {

StartupSteps ModuleStartupSteps() {
  StartupSteps steps;
  steps.registerVectorKernels = &ostrel::RegisterImplementations;
  // The FFT library runs its own steps in their order (calibration, empty
  // registries and strategy names, tables and codelet registration, the
  // mixed-radix steps) as one, so the slots after the module path stay empty.
  steps.prepareFFT = &quandra::RunStartup;
  steps.prepareModulePath = &bundledata::setUpModulePath;
  steps.prepareProduct = &aurelon::startPackage;
  steps.registerProduct = []() -> base::Error {
    aurelon::registerProduct();  // faults on failure
    return {};
  };
  return steps;
}

}  // namespace korvan::bridge
