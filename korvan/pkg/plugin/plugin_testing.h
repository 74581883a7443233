// Test support for tests that drive the bridge entries in-process: instances
// made through the bridge, a one-parameter processor base, and a plugin class
// that hands the test its latest processor.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "korvan/pkg/framework/param/param.h"
#include "korvan/pkg/framework/plugin/plugin.h"
#include "korvan/pkg/plugin/entries.h"

namespace korvan::plugin {

// Stands in for the C object around an instance: the instance id itself, so
// that the object the bridge answers reads back as the id.
inline void* IDAsObject(uintptr_t id) { return reinterpret_cast<void*>(id); }

// A new instance, made through the bridge, of the registered class whose
// plugin ID is `pluginID`; its id, 0 when the bridge refuses.
inline uintptr_t CreateInstance(const std::string& pluginID) {
  const auto cid = framework::plugin::Info{pluginID}.UID();
  return reinterpret_cast<uintptr_t>(BridgeCreateInstance(reinterpret_cast<const char*>(cid.data()), &IDAsObject));
}

// A processor base with one parameter, "A" with ID 1.
struct OneParameterProcessor : framework::plugin::BaseProcessor {
  OneParameterProcessor() : a(framework::param::New(1, "A").Build()) { params_.Add({a.get()}); }
  std::unique_ptr<framework::param::Parameter> a;
};

// A plugin class whose every new processor is a default-built `P`, the
// latest of which it leaves in `latest` for the test to inspect.
template <class P>
class LatestProcessorPlugin final : public framework::plugin::Plugin {
 public:
  // `latest` outlives the class.
  LatestProcessorPlugin(framework::plugin::Info info, P*& latest) : info_(std::move(info)), latest_(latest) {}

  std::unique_ptr<framework::plugin::Processor> CreateProcessor() override {
    auto p = std::make_unique<P>();
    latest_ = p.get();
    return p;
  }
  framework::plugin::Info GetInfo() override { return info_; }

 private:
  framework::plugin::Info info_;
  P*& latest_;
};

}  // namespace korvan::plugin
