#include "plugins/spatial/aurelon/classes.h"

#include "plugins/spatial/aurelon/editor.h"
#include "plugins/spatial/aurelon/editor_mannequin.h"

namespace aurelon {

namespace plugin = korvan::framework::plugin;

plugin::Info aurelonClass::GetInfo() {
  return {id_, name_, version_, vendorName, category};
}

std::unique_ptr<plugin::Processor> aurelonClass::CreateProcessor() {
  std::unique_ptr<processor> p = newProcessor(variant_);
  if (variant_ == oldEdition) p->legacyEdited.store(true, std::memory_order_release);
  return p;
}

product::Product Product() {
  product::Product p;
  p.Name = "Aurelon";
  p.Factory = {vendorName, "", ""};
  const std::string prefix = identifierPrefix;
  p.Classes = {
      std::make_shared<aurelonClass>(prefix + ".aurelon", "Aurelon", "1.1.0", releaseEdition),
      std::make_shared<aurelonClass>(prefix + ".aurelon.2007", "Aurelon (2007)", "1.0.0", oldEdition),
      std::make_shared<aurelonClass>(prefix + ".aurelon.retained", "Aurelon (Retained)", "1.0.0", retainedEdition),
  };
  return p;
}

void startPackage() {
  setUpDatasetLoaders();
  parseStripFont();  // faults when the embedded font does not parse
  setUpModels();
}

void registerProduct() { Product().MustRegister(); }

}  // namespace aurelon
