// A module for the bridge's own tests: a gain processor and a recorder that
// makes every run, parameter change and note of a block visible to a host
// through the output buffers and the output event list.
#include <atomic>
#include <cmath>
#include <memory>

#include "korvan/bridge/startup.h"
#include "korvan/pkg/framework/bus/bus.h"
#include "korvan/pkg/framework/param/param.h"
#include "korvan/pkg/framework/plugin/plugin.h"
#include "korvan/pkg/plugin/registry.h"

namespace korvan::bridge::testmodule {

namespace fw = korvan::framework::plugin;
namespace param = korvan::framework::param;
namespace bus = korvan::framework::bus;
namespace process = korvan::framework::process;

constexpr uint32_t kGain = 1;
constexpr uint32_t kMode = 2;
constexpr uint32_t kProgram = 5;

// Output = input × Gain (plain 0..2). Programs "Unity", "Half", "Mute".
class GainProcessor final : public fw::BaseProcessor, public fw::FactoryProgramProvider {
 public:
  GainProcessor() {
    gain_ = param::New(kGain, "Gain").Range(0, 2).Default(1).Unit("x").Build();
    mode_ = param::New(kMode, "Mode").Range(0, 3).Steps(3).Build();
    params_.Add({gain_.get(), mode_.get()});
  }
  int32_t GetLatencySamples() override { return 32; }
  int32_t GetTailSamples() override { return 100; }
  void ProcessAudio(process::Context& ctx) override {
    const float g = static_cast<float>(gain_->GetPlain());
    for (size_t c = 0; c < ctx.Output.size(); ++c) {
      auto out = ctx.Output[c];
      auto in = c < ctx.Input.size() ? ctx.Input[c] : std::span<float>();
      for (size_t i = 0; i < out.size(); ++i) out[i] = i < in.size() ? in[i] * g : 0.0f;
    }
  }
  void ApplyFactoryProgram(int32_t index) override {
    static constexpr double gains[] = {1.0, 0.5, 0.0};
    gain_->SetPlain(gains[index]);
  }
  fw::FactoryProgramList FactoryPrograms() override { return {0, "Gains", kProgram, {"Unity", "Half", "Mute"}, 0}; }

 private:
  std::unique_ptr<param::Parameter> gain_, mode_;
};

// Writes, per run, into four output channels: the number of runs so far, the
// values of A and B, and the number of automation reports; echoes every input
// note to the output at the same offset. Program i sets B to (i + 1) / 10.
class RecorderProcessor final : public fw::BaseProcessor,
                                public fw::FactoryProgramProvider,
                                public fw::AutomationParameterProcessor {
 public:
  RecorderProcessor()
      : fw::BaseProcessor(bus::NewBuilder()
                              .WithStereoInput("In")
                              .WithAudioOutput("Record", 4)
                              .WithEventInput("Notes In", 16)
                              .WithEventOutput("Notes Out", 16)
                              .MustBuild()) {
    a_ = param::New(1, "A").Build();
    b_ = param::New(2, "B").Build();
    params_.Add({a_.get(), b_.get()});
  }
  void ProcessAudio(process::Context& ctx) override {
    ++runs_;
    const float values[4] = {static_cast<float>(runs_), static_cast<float>(a_->GetNormalized()),
                             static_cast<float>(b_->GetNormalized()), static_cast<float>(automations_)};
    for (size_t c = 0; c < ctx.Output.size() && c < 4; ++c) {
      for (float& s : ctx.Output[c]) s = values[c];
    }
    scratch_.clear();
    ctx.AppendInputEvents(scratch_);
    for (const auto& e : scratch_) ctx.AddOutputEvent(e);
  }
  void ApplyFactoryProgram(int32_t index) override { b_->SetNormalized((index + 1) / 10.0); }
  fw::FactoryProgramList FactoryPrograms() override { return {0, "Recorder", kProgram, {"P0", "P1", "P2"}, 0}; }
  void AutomationParameterChanged(uint32_t, double) override { ++automations_; }

 private:
  std::unique_ptr<param::Parameter> a_, b_;
  int runs_ = 0;
  int automations_ = 0;
  std::vector<midi::Event> scratch_ = std::vector<midi::Event>(1024);
};

template <class P>
class TestPlugin final : public fw::Plugin {
 public:
  TestPlugin(std::string id, std::string name) : id_(std::move(id)), name_(std::move(name)) {}
  std::unique_ptr<fw::Processor> CreateProcessor() override { return std::make_unique<P>(); }
  fw::Info GetInfo() override { return {id_, name_, "1.0.0", "Korvan", "Fx"}; }

 private:
  std::string id_, name_;
};

base::Error registerClasses() {
  plugin::SetFactoryInfo({"Korvan Test", "", ""});
  return plugin::RegisterClasses({
      std::make_shared<TestPlugin<GainProcessor>>("com.korvan.test.gain", "Korvan Test Gain"),
      std::make_shared<TestPlugin<RecorderProcessor>>("com.korvan.test.recorder", "Korvan Test Recorder"),
  });
}

}  // namespace korvan::bridge::testmodule

namespace korvan::bridge {

StartupSteps ModuleStartupSteps() { return {.registerProduct = &testmodule::registerClasses}; }

}  // namespace korvan::bridge
