// The product "Aurelon" and its three classes, one per edition, in the order
// the factory lists them: current, 2007, retained.
#pragma once

#include <memory>
#include <string>

#include "internal/product/product.h"
#include "korvan/pkg/framework/plugin/plugin.h"
#include "plugins/spatial/aurelon/processor.h"

namespace aurelon {

inline constexpr char vendorName[] = "Aurelon Audio";
inline constexpr char identifierPrefix[] = "org.aurelonaudio";
inline constexpr char category[] = "Fx|Spatial";

// One class: a plain value; its operations only read it.
class aurelonClass final : public korvan::framework::plugin::Plugin {
 public:
  aurelonClass(std::string id, std::string name, std::string version, edition variant)
      : id_(std::move(id)), name_(std::move(name)), version_(std::move(version)), variant_(variant) {}

  korvan::framework::plugin::Info GetInfo() override;
  // A new processor of the class's edition; a 2007 instance starts edited,
  // so it filters from the start.
  std::unique_ptr<korvan::framework::plugin::Processor> CreateProcessor() override;

  edition variant() const { return variant_; }

 private:
  std::string id_, name_, version_;
  edition variant_;
};

product::Product Product();

// The package's start-up: the measurement-set loaders and the editor's lazy
// models, set up but not run, and the editor's strip font, parsed.
void startPackage();
// The module's last start-up step: registers the product; a failure faults.
void registerProduct();

}  // namespace aurelon
