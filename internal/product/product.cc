/*
 * Turns a product's data into calls on the plug-in binding library, vendor information before
 * classes, and returns a failure under the product's name or raises it.
 */
#include "internal/product/product.h"

#include "internal/base/format.h"

namespace product {

base::Error Product::Register() const {
  if (Classes.empty()) return {};
  if (!Factory.Vendor.empty() || !Factory.URL.empty() || !Factory.Email.empty()) {
    korvan::plugin::SetFactoryInfo(Factory);
  }
  if (base::Error err = korvan::plugin::RegisterClasses(Classes)) return base::Errorf("%s: %w", Name, err);
  return {};
}

void Product::MustRegister() const {
  if (base::Error err = Register()) base::Panic(err.Text());
}

}  // namespace product
