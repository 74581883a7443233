// The Aurelon module's start-up, in the order the system loads: the vector
// kernels, the module-path lookup (set up, not run), the
// spatialiser's lazy loaders, and last the product's registration.
#include "internal/bundledata/bundledata.h"
#include "korvan/bridge/startup.h"
#include "ostrel/ostrel.h"
#include "plugins/spatial/aurelon/classes.h"

namespace korvan::bridge {

StartupSteps ModuleStartupSteps() {
  StartupSteps steps;
  steps.registerVectorKernels = &ostrel::RegisterImplementations;
  steps.prepareModulePath = &bundledata::setUpModulePath;
  steps.prepareProduct = &aurelon::startPackage;
  steps.registerProduct = []() -> base::Error {
    aurelon::registerProduct();  // faults on failure
    return {};
  };
  return steps;
}

}  // namespace korvan::bridge
