// The contract between the host bridge and a plug-in product.
//
// A product hands the bridge one `Plugin` per class; each describes its class
// in a class `Info` and creates `Processor` objects. The bridge drives a
// processor through the `Processor` operations and through optional
// capabilities that it looks for with dynamic_cast on the processor object: a
// processor gains a capability simply by also deriving from that interface.
// The capability interfaces are standalone (they do not derive from
// `Processor`), so a processor derives from `BaseProcessor` (or `Processor`)
// and any number of them without a diamond. Capabilities never change for an
// object, so the bridge may look them up once when it creates the component.
//
// Threads: ProcessAudio and AutomationParameterChanged run on the host's
// audio thread; everything else on the thread of the host call, normally the
// UI thread. ControllerParameterChanged can run while ProcessAudio does, so
// state that both touch must be atomic. SetActive, Terminate and the
// Initialize of a processing setup run under the component's mutex; the
// host's initialize calls Initialize without it. Nothing here may let a C++
// exception reach the host: the bridge guards every entry.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "korvan/pkg/framework/bus/bus.h"
#include "korvan/pkg/framework/param/param.h"
#include "korvan/pkg/framework/plugin/editor.h"
#include "korvan/pkg/framework/process/context.h"
#include "korvan/pkg/framework/state/stream.h"

namespace korvan::framework::plugin {

const base::Error& ErrEmptyID();  // "plugin ID cannot be empty"

// The 16-byte class identifier, in the byte order the factory reports.
using ClassID = std::array<uint8_t, 16>;

// One plug-in class.
struct Info {
  std::string ID;  // identifier string; the class identifier derives from it
  std::string Name;
  std::string Version;
  std::string Vendor;
  std::string Category;

  // "plugin ID cannot be empty" for an empty ID.
  base::Error ValidateUID() const;
  // MD5 of the ID's bytes with the UUID version-4 and variant bits set.
  ClassID UID() const;
};

// What a processor with factory programs declares.
struct FactoryProgramList {
  int32_t ID = 0;
  std::string Name;
  uint32_t ParameterID = 0;  // the "Program" list parameter that the bridge creates
  std::vector<std::string> Names;  // index = program number; none empty
  int32_t DefaultIndex = 0;
};

// One observed host call. Method is a static literal ("IComponent.setActive"),
// so a report allocates nothing, on the audio thread included.
struct HostCall {
  std::string_view Method;
  std::array<int64_t, 3> Int{};  // integer arguments in order; the rest 0
  double Float = 0;              // the floating-point argument, or 0
};

class Processor {
 public:
  virtual ~Processor() = default;
  // The bus configuration: the same object for the processor's life (null:
  // none). The bridge keeps the pointer.
  virtual bus::Configuration* GetBuses() = 0;
  virtual int32_t GetLatencySamples() = 0;
  // The parameter registry: the same object for the processor's life.
  virtual param::Registry* GetParameters() = 0;
  virtual int32_t GetTailSamples() = 0;
  // Called at the component's initialisation (48000, the component's maximum
  // block) and again at every processing setup; must accept repeated calls.
  virtual base::Error Initialize(double sampleRate, int32_t maxBlockSize) = 0;
  // One block or one run between groups of parameter changes. Audio thread:
  // no allocation, no locks, no exceptions.
  virtual void ProcessAudio(process::Context& ctx) = 0;
  // Host activation and deactivation, under the component's mutex.
  virtual base::Error SetActive(bool active) = 0;
};

// One value per plug-in class.
class Plugin {
 public:
  virtual ~Plugin() = default;
  // A new, independent processor for one instance; null fails the creation.
  virtual std::unique_ptr<Processor> CreateProcessor() = 0;
  virtual Info GetInfo() = 0;
};

// ---- Optional capabilities ----

// The custom block of the state stream. The reader is limited to the
// payload; a load must validate everything before it changes anything.
class StatefulProcessor {
 public:
  virtual ~StatefulProcessor() = default;
  virtual base::Error LoadCustomState(state::Reader& r) = 0;
  virtual base::Error SaveCustomState(state::Writer& w) = 0;
};

// Called at most once successfully, under the component's mutex.
class TerminatingProcessor {
 public:
  virtual ~TerminatingProcessor() = default;
  virtual base::Error Terminate() = 0;
};

// The host's setProcessing, before the component changes anything.
class ProcessingStateProcessor {
 public:
  virtual ~ProcessingStateProcessor() = default;
  virtual base::Error SetProcessing(bool processing) = 0;
};

// Each host automation change applied in a block, right after the parameter
// was set, with the value clamped to 0..1. Audio thread.
class AutomationParameterProcessor {
 public:
  virtual ~AutomationParameterProcessor() = default;
  virtual void AutomationParameterChanged(uint32_t id, double value) = 0;
};

// Each controller-side edit, right after the parameter was set, with the
// value clamped to 0..1. UI thread, possibly during ProcessAudio.
class ControllerParameterProcessor {
 public:
  virtual ~ControllerParameterProcessor() = default;
  virtual void ControllerParameterChanged(uint32_t id, double value) = 0;
};

// Receives a function to call when the latency changes (asks the host to
// restart the component).
class LatencyChangeProcessor {
 public:
  virtual ~LatencyChangeProcessor() = default;
  virtual void SetLatencyChangeNotifier(std::function<void()> notify) = 0;
};

// Factory programs. ApplyFactoryProgram gets a valid index, before the
// program parameter takes the new value, on the thread that applies the
// choice (the audio thread when a choice is applied in a block).
class FactoryProgramProvider {
 public:
  virtual ~FactoryProgramProvider() = default;
  virtual void ApplyFactoryProgram(int32_t index) = 0;
  virtual FactoryProgramList FactoryPrograms() = 0;
};

// Factory programs whose list can change; the notifier re-reads the names and
// tells the host.
class ProgramListChangeProcessor {
 public:
  virtual ~ProgramListChangeProcessor() = default;
  virtual void ApplyFactoryProgram(int32_t index) = 0;
  virtual FactoryProgramList FactoryPrograms() = 0;
  virtual void SetProgramListChangeNotifier(std::function<void()> notify) = 0;
};

// Room for output events per block; a result below 128 counts as 128.
class OutputEventCapacityProvider {
 public:
  virtual ~OutputEventCapacityProvider() = default;
  virtual int OutputEventCapacity(int32_t maxBlockSize) = 0;
};

// MIDI controller to parameter; its presence offers the host's MIDI mapping.
// Asked for a valid event input bus, channel 0..15 and controller 0..129.
class MIDIControllerMapper {
 public:
  virtual ~MIDIControllerMapper() = default;
  // The parameter identifier, or none.
  virtual std::optional<uint32_t> MIDIControllerAssignment(int32_t busIndex, int16_t channel,
                                                           int16_t controller) = 0;
};

// The editor for the host's view named "editor"; null means no view.
class EditorProvider {
 public:
  virtual ~EditorProvider() = default;
  virtual std::unique_ptr<EditorView> CreateEditor(EditorContext ctx) = 0;
};

// The edit controller's own state instead of the component state.
class EditorStateProvider {
 public:
  virtual ~EditorStateProvider() = default;
  virtual base::Error LoadEditorState(state::Reader& r) = 0;
  virtual base::Error SaveEditorState(state::Writer& w) = 0;
};

// Told of each host call on entry, on the calling thread (the audio thread
// for process reports). Detected once, when the component is created.
class HostCallObserver {
 public:
  virtual ~HostCallObserver() = default;
  virtual void ObserveHostCall(const HostCall& call) = 0;
};

// ---- BaseProcessor ----

// The base that processors derive from. It supplies the Processor operations
// that a processor does not define itself: a parameter registry (created
// empty), the bus configuration, Initialize and SetActive with optional hooks,
// and a latency and tail of 0. ProcessAudio is the processor's own.
class BaseProcessor : public Processor {
 public:
  using InitializeHook = std::function<base::Error(double sampleRate, int32_t maxBlockSize)>;
  using SetActiveHook = std::function<base::Error(bool active)>;
  using ResetHook = std::function<void()>;

  // With the given buses, or the Stereo configuration ("Stereo In",
  // "Stereo Out") when none is given.
  explicit BaseProcessor(std::optional<bus::Configuration> buses = std::nullopt);

  bus::Configuration* GetBuses() override { return &buses_; }
  int32_t GetLatencySamples() override { return 0; }
  param::Registry* GetParameters() override { return &params_; }
  int32_t GetTailSamples() override { return 0; }
  // Stores the rate, then answers the hook's result (success without one).
  base::Error Initialize(double sampleRate, int32_t maxBlockSize) override;
  // On deactivation the reset hook runs first; then the set-active hook's result.
  base::Error SetActive(bool active) override;

 protected:
  param::Registry params_;
  bus::Configuration buses_;
  double sampleRate_ = 0;
  InitializeHook onInitialize_;
  SetActiveHook onSetActive_;
  ResetHook onReset_;
};

}  // namespace korvan::framework::plugin
