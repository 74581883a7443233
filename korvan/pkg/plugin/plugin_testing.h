// Test support: a plugin class whose every new processor is a default-built
// `P`, the latest of which it leaves in `latest` for the test to inspect.
#pragma once

#include <memory>
#include <utility>

#include "korvan/pkg/framework/plugin/plugin.h"

namespace korvan::plugin {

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
