// A product of the plug-in collection: its name, the factory's vendor
// information and its classes, registered with the binding library once at
// module start-up.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "internal/base/error.h"
#include "korvan/pkg/framework/plugin/plugin.h"
#include "korvan/pkg/plugin/registry.h"

namespace product {

struct Product {
  std::string Name;
  korvan::plugin::FactoryInfo Factory;
  std::vector<std::shared_ptr<korvan::framework::plugin::Plugin>> Classes;

  // Nothing for a product without classes; otherwise the vendor information
  // (unless all empty) and the classes in order. A failure is "<name>: <cause>".
  base::Error Register() const;
  // Register, raising a fault on failure: a broken internal contract.
  void MustRegister() const;
};

}  // namespace product
