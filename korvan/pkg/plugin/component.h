// One plug-in instance: the processor that the product created, its bus
// configuration, parameter registry, process context and factory programs,
// behind the operations that the bridge entries call.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/base/retiring.h"
#include "korvan/pkg/framework/bus/bus.h"
#include "korvan/pkg/framework/param/param.h"
#include "korvan/pkg/framework/plugin/plugin.h"
#include "korvan/pkg/framework/process/context.h"
#include "korvan/pkg/framework/state/state.h"
#include "korvan/pkg/midi/event.h"
#include "korvan/pkg/plugin/program.h"
#include "korvan/pkg/plugin/registry.h"
#include "korvan/pkg/vst3/abi.h"
#include "korvan/pkg/vst3/records.h"

namespace korvan::plugin {

namespace abi = korvan::vst3::abi;
namespace fw = korvan::framework::plugin;
namespace param = korvan::framework::param;
namespace bus = korvan::framework::bus;
namespace process = korvan::framework::process;

// What every bridge entry calls.
class Component {
 public:
  virtual ~Component() = default;
  virtual base::Error ActivateBus(int32_t mediaType, int32_t direction, int32_t index, bool state) = 0;
  virtual base::Error CanProcessSampleSize(int32_t symbolicSampleSize) = 0;
  virtual base::Result<int64_t> GetBusArrangement(int32_t direction, int32_t index) = 0;
  virtual int32_t GetBusCount(int32_t mediaType, int32_t direction) = 0;
  virtual base::Result<vst3::BusInfo> GetBusInfo(int32_t mediaType, int32_t direction, int32_t index) = 0;
  virtual std::array<uint8_t, 16> GetControllerClassID() = 0;
  virtual uint32_t GetLatencySamples() = 0;
  virtual double GetParamNormalized(uint32_t id) = 0;
  virtual base::Result<std::string> GetParamStringByValue(uint32_t id, double value) = 0;
  virtual base::Result<double> GetParamValueByString(uint32_t id, std::string_view text) = 0;
  virtual int32_t GetParameterCount() = 0;
  virtual base::Result<vst3::ParameterInfo> GetParameterInfo(int32_t index) = 0;
  virtual base::Result<std::vector<uint8_t>> GetState() = 0;
  virtual uint32_t GetTailSamples() = 0;
  virtual base::Error Initialize(abi::FUnknown* hostContext) = 0;
  virtual double NormalizedParamToPlain(uint32_t id, double value) = 0;
  virtual double PlainParamToNormalized(uint32_t id, double plain) = 0;
  virtual base::Error Process(abi::ProcessData* data) = 0;
  virtual base::Error SetActive(bool active) = 0;
  virtual base::Error SetBusArrangements(std::span<const uint64_t> inputs, std::span<const uint64_t> outputs) = 0;
  virtual base::Error SetIOMode(int32_t mode) = 0;
  virtual base::Error SetParamNormalized(uint32_t id, double value) = 0;
  virtual base::Error SetProcessing(bool processing) = 0;
  virtual base::Error SetState(std::span<const uint8_t> bytes) = 0;
  virtual base::Error SetupProcessing(const vst3::ProcessSetup* setup) = 0;
  virtual base::Error Terminate() = 0;
};

// The speaker arrangement of a bus with that many channels.
uint64_t speakerArrangement(int32_t channels);

class componentImpl final : public Component {
 public:
  explicit componentImpl(std::unique_ptr<fw::Processor> processor);
  ~componentImpl() override;

  base::Error ActivateBus(int32_t mediaType, int32_t direction, int32_t index, bool state) override;
  base::Error CanProcessSampleSize(int32_t symbolicSampleSize) override;
  base::Result<int64_t> GetBusArrangement(int32_t direction, int32_t index) override;
  int32_t GetBusCount(int32_t mediaType, int32_t direction) override;
  base::Result<vst3::BusInfo> GetBusInfo(int32_t mediaType, int32_t direction, int32_t index) override;
  std::array<uint8_t, 16> GetControllerClassID() override;
  uint32_t GetLatencySamples() override;
  double GetParamNormalized(uint32_t id) override;
  base::Result<std::string> GetParamStringByValue(uint32_t id, double value) override;
  base::Result<double> GetParamValueByString(uint32_t id, std::string_view text) override;
  int32_t GetParameterCount() override;
  base::Result<vst3::ParameterInfo> GetParameterInfo(int32_t index) override;
  base::Result<std::vector<uint8_t>> GetState() override;
  uint32_t GetTailSamples() override;
  base::Error Initialize(abi::FUnknown* hostContext) override;
  double NormalizedParamToPlain(uint32_t id, double value) override;
  double PlainParamToNormalized(uint32_t id, double plain) override;
  base::Error Process(abi::ProcessData* data) override;
  base::Error SetActive(bool active) override;
  base::Error SetBusArrangements(std::span<const uint64_t> inputs, std::span<const uint64_t> outputs) override;
  base::Error SetIOMode(int32_t mode) override;
  base::Error SetParamNormalized(uint32_t id, double value) override;
  base::Error SetProcessing(bool processing) override;
  base::Error SetState(std::span<const uint8_t> bytes) override;
  base::Error SetupProcessing(const vst3::ProcessSetup* setup) override;
  base::Error Terminate() override;

  // Reports a host call to the observer, when the processor is one.
  void observe(std::string_view method, int64_t a = 0, int64_t b = 0, int64_t c = 0, double f = 0) {
    if (hostCallObserver != nullptr) hostCallObserver->ObserveHostCall(fw::HostCall{method, {a, b, c}, f});
  }

  fw::Processor* proc() const { return processor.get(); }
  base::Result<param::Registry*> parameterRegistry();
  base::Result<framework::state::Manager> stateManager();
  const bus::Configuration* buses();
  int32_t audioBusCount(int32_t direction);
  base::Result<int64_t> busArrangement(int32_t direction, int32_t index);

  std::unique_ptr<fw::Processor> processor;
  fw::HostCallObserver* hostCallObserver = nullptr;
  std::unique_ptr<factoryPrograms> programs;
  bus::Configuration* busConfig = nullptr;
  std::atomic<uint64_t> sampleRateBits{0};
  std::atomic<bool> processing{false};
  int32_t maxBlockSize = 8192;
  bool active = false;
  bool terminated = false;
  std::mutex mu;
  componentWrapper* wrapper = nullptr;

 private:
  struct blockContext;
  // A context for the current maximum block with its block-road scratch;
  // throws bad_alloc when memory runs out.
  std::unique_ptr<blockContext> newProcessContext(bool withBuses);
  // Publishes ctx; the old one is retired until no block can hold it.
  void publishContext(std::unique_ptr<blockContext> ctx);
  // The published context, for the thread that publishes.
  process::Context* currentContext() const;

  void prepareProcessContext(blockContext& ctx);
  void mapAudioBuffers(blockContext& ctx, const abi::ProcessData& data);
  void collectParameterChanges(blockContext& ctx, abi::IParameterChanges* changes);
  void collectInputEvents(blockContext& ctx, abi::IEventList* list);
  void publishInputEvents(blockContext& ctx, int64_t start, int64_t end);
  void processSampleAccurate(blockContext& ctx, abi::IEventList* outputEvents);
  void applyParameterChanges(blockContext& ctx, std::span<const process::ParameterChange> group);
  void processChunk(blockContext& ctx, std::span<const std::span<float>> input,
                    std::span<const std::span<float>> output, int64_t start, int64_t end,
                    abi::IEventList* outputEvents);
  void sendOutputNotes(blockContext& ctx, abi::IEventList* list, int64_t start);

  // The published context; each block counts itself as its reader, so a
  // superseded context is freed only once no block can hold it.
  base::Retiring<blockContext> contexts_;
  fw::AutomationParameterProcessor* automation_ = nullptr;
};

// Creation of an instance's record (steps 4 to 9 of instance creation):
// the component, its factory programs and the wrapper that links them.
base::Result<std::unique_ptr<componentWrapper>> newInstance(std::unique_ptr<fw::Processor> processor);

// The host's transport for a block into the context's record.
void updateTransport(process::Context& ctx, const abi::ProcessContext* host);
// A host note event as a MIDI event; false for any other event type.
bool convertEvent(const abi::Event& in, midi::Event& out);
uint8_t velocityToMIDI(float velocity);

// The component of the table entry as a componentImpl, or null.
componentImpl* implOf(componentWrapper* w);

}  // namespace korvan::plugin
