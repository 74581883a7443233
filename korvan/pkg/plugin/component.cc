/*
 * Connects the host's component and audio-processor calls to a framework processor. A bridge entry
 * looks up the instance by id, calls the Component method inside a panic guard and reduces the
 * outcome to a result code; componentImpl does the work on the processor, its parameter registry
 * and its buses. newInstance builds the pair of wrapper and component and hooks up the optional
 * processor interfaces, which are found by dynamic_cast. Initialize has to succeed before buses
 * can be activated, because it stores the bus configuration.
 */
#include "korvan/pkg/plugin/component.h"

#include <cstring>

#include "internal/base/format.h"
#include "korvan/pkg/plugin/entries.h"
#include "korvan/pkg/plugin/guard.h"
#include "korvan/pkg/vst3/errors.h"
#include "korvan/pkg/vst3/stream.h"
#include "korvan/pkg/vst3/utf16.h"

namespace korvan::plugin {

namespace state = korvan::framework::state;

// The listed masks have one bit set per channel: 0x3F for 6 channels, 0x63F for 8. Other counts
// fill bits from the bottom, so 3 channels give 0x7. Counts of 64 and above are caught first
// because shifting a 64-bit value by 64 is undefined.
uint64_t speakerArrangement(int32_t channels) {
  switch (channels) {
    case 1: return 0x80000;
    case 2: return 0x3;
    case 4: return 0x33;
    case 5: return 0x37;
    case 6: return 0x3F;
    case 7: return 0x637;
    case 8: return 0x63F;
    default: break;
  }
  if (channels >= 64) return ~uint64_t{0};
  if (channels <= 0) return 0;
  return (uint64_t{1} << channels) - 1;
}

componentImpl* implOf(componentWrapper* w) {
  // Null also when the wrapper holds some other kind of Component, so callers must test the
  // result.
  return w == nullptr ? nullptr : dynamic_cast<componentImpl*>(w->component.get());
}

base::Result<param::Registry*> componentImpl::parameterRegistry() {
  if (!processor) return base::Error::New("component has no processor");
  param::Registry* reg = processor->GetParameters();
  if (reg == nullptr) return base::Error::New("processor has no parameter registry");
  return reg;
}

// Builds a new manager for each load or save. Custom state is attached only for a
// StatefulProcessor, and the callbacks hold a bare pointer to it, so the manager must not outlive
// the component.
base::Result<state::Manager> componentImpl::stateManager() {
  auto reg = parameterRegistry();
  if (!reg) return reg.error();
  state::Manager m(*reg);
  if (auto* sp = dynamic_cast<fw::StatefulProcessor*>(processor.get())) {
    m.SetCustomLoadFunc([sp](state::Reader& r) { return sp->LoadCustomState(r); });
    m.SetCustomSaveFunc([sp](state::Writer& w) { return sp->SaveCustomState(w); });
  }
  return m;
}

const bus::Configuration* componentImpl::buses() {
  // Until Initialize has stored a configuration, queries ask the processor directly, so the host
  // can count buses early.
  if (busConfig != nullptr) return busConfig;
  return processor->GetBuses();
}

int32_t componentImpl::audioBusCount(int32_t direction) {
  const bus::Configuration* c = buses();
  return c == nullptr ? 0 : c->GetBusCount(bus::MediaTypeAudio, direction);
}

base::Result<int64_t> componentImpl::busArrangement(int32_t direction, int32_t index) {
  const bus::Configuration* c = buses();
  if (c == nullptr) return bus::ErrBusNotFound;
  auto info = c->GetBusInfo(bus::MediaTypeAudio, direction, index);
  if (!info) return bus::ErrBusNotFound;
  // The mask travels as a signed value to fit the result type, and callers cast it back. All 64
  // bits set becomes -1 and returns unchanged.
  return static_cast<int64_t>(speakerArrangement(info->ChannelCount));
}

base::Error componentImpl::Initialize(abi::FUnknown*) {
  observe("IComponent.initialize");
  // The processor starts at a fixed rate of 48000 and the largest block size. If it fails,
  // busConfig stays as it was.
  if (base::Error err = processor->Initialize(48000.0, maxBlockSize)) return err;
  busConfig = processor->GetBuses();
  return {};
}

base::Error componentImpl::Terminate() {
  observe("IComponent.terminate");
  auto* t = dynamic_cast<fw::TerminatingProcessor*>(processor.get());
  // Without the optional interface there is nothing to shut down, and the call succeeds.
  if (t == nullptr) return {};
  std::lock_guard lock(mu);
  if (terminated) return {};
  if (base::Error err = t->Terminate()) return err;
  // Set only after success: a failed attempt can be repeated, while a call after a good one does
  // nothing.
  terminated = true;
  return {};
}

std::array<uint8_t, 16> componentImpl::GetControllerClassID() {
  observe("IComponent.getControllerClassId");
  return {};
}

base::Error componentImpl::SetIOMode(int32_t mode) {
  observe("IComponent.setIoMode", mode);
  return {};
}

int32_t componentImpl::GetBusCount(int32_t mediaType, int32_t direction) {
  observe("IComponent.getBusCount", mediaType, direction);
  const bus::Configuration* c = buses();
  if (c == nullptr) return 0;
  // Unknown media types count as having no buses and never reach the configuration.
  if (mediaType != bus::MediaTypeAudio && mediaType != bus::MediaTypeEvent) return 0;
  return c->GetBusCount(mediaType, direction);
}

base::Result<vst3::BusInfo> componentImpl::GetBusInfo(int32_t mediaType, int32_t direction, int32_t index) {
  observe("IComponent.getBusInfo", mediaType, direction, index);
  const bus::Configuration* c = buses();
  if (c == nullptr) return bus::ErrBusNotFound;
  auto info = c->GetBusInfo(mediaType, direction, index);
  if (!info) return bus::ErrBusNotFound;
  vst3::BusInfo out;
  out.MediaType = info->MediaType;
  out.Direction = info->Direction;
  out.ChannelCount = info->ChannelCount;
  out.Name = info->Name;
  out.BusType = info->BusType;
  // Bit 0 tells the host that the bus is active by default; it does not follow later ActivateBus
  // calls.
  out.Flags = info->DefaultActive() ? 1u : 0u;
  return out;
}

base::Error componentImpl::ActivateBus(int32_t mediaType, int32_t direction, int32_t index, bool state) {
  observe("IComponent.activateBus", mediaType, direction, index, state ? 1.0 : 0.0);
  // Unlike the queries, this has no fallback to the processor, so activation before Initialize
  // answers ErrBusNotFound.
  if (busConfig == nullptr) return bus::ErrBusNotFound;
  return busConfig->SetBusActive(mediaType, direction, index, state);
}

base::Error componentImpl::SetActive(bool activate) {
  observe("IComponent.setActive", activate ? 1 : 0);
  // The lock is held to the end, so the flag, the clearing and the processor's own switch form one
  // step with respect to Terminate, which takes the same lock.
  std::lock_guard lock(mu);
  active = activate;
  // Drops parameter changes and events still waiting in the context, so they do not turn up after
  // the next activation. A component without a context skips this.
  if (!activate) {
    if (process::Context* ctx = currentContext()) {
      ctx->ResetParameterChanges();
      ctx->ClearAllEvents();
    }
  }
  return processor->SetActive(activate);
}

base::Error componentImpl::SetState(std::span<const uint8_t> bytes) {
  observe("IComponent.setState", static_cast<int64_t>(bytes.size()));
  auto m = stateManager();
  if (!m) return base::Errorf("set component state: %w", m.error());
  state::SpanReader r(bytes);
  if (base::Error err = m->Load(r)) return base::Errorf("set component state: %w", err);
  if (programs) {
    // Reached only after a good load. One atomic step clears everything in the selection except
    // kProcessingBit, so a concurrent change to that bit is not lost as it could be with a
    // separate read and write.
    programs->selection.fetch_and(kProcessingBit, std::memory_order_acq_rel);
    programs->refreshNames();
  }
  return {};
}

base::Result<std::vector<uint8_t>> componentImpl::GetState() {
  observe("IComponent.getState");
  auto m = stateManager();
  if (!m) return base::Errorf("get component state: %w", m.error());
  state::BufferWriter w;
  if (base::Error err = m->Save(w)) return base::Errorf("get component state: %w", err);
  return w.Take();
}

// Accepts only the layout that the buses already have and changes nothing. For one stereo bus per
// side, 0x3 for both is accepted, while 0x80000 (mono) or a second input is refused.
base::Error componentImpl::SetBusArrangements(std::span<const uint64_t> inputs, std::span<const uint64_t> outputs) {
  observe("IAudioProcessor.setBusArrangements", static_cast<int64_t>(inputs.size()),
          static_cast<int64_t>(outputs.size()));
  const std::span<const uint64_t> sides[2] = {inputs, outputs};
  // Direction 0 is the inputs and 1 the outputs, matching the order of sides.
  for (int32_t dir = 0; dir < 2; ++dir) {
    // The counts must agree exactly; a proposal for only some of the buses is refused.
    if (static_cast<int64_t>(sides[dir].size()) != audioBusCount(dir)) return vst3::ErrInvalidArgument();
    for (size_t i = 0; i < sides[dir].size(); ++i) {
      auto want = busArrangement(dir, static_cast<int32_t>(i));
      if (!want || static_cast<uint64_t>(*want) != sides[dir][i]) return vst3::ErrInvalidArgument();
    }
  }
  return {};
}

base::Result<int64_t> componentImpl::GetBusArrangement(int32_t direction, int32_t index) {
  observe("IAudioProcessor.getBusArrangement", direction, index);
  return busArrangement(direction, index);
}

base::Error componentImpl::CanProcessSampleSize(int32_t size) {
  observe("IAudioProcessor.canProcessSampleSize", size);
  if (size == abi::kSample32) return {};
  return vst3::ErrNotImplemented();
}

uint32_t componentImpl::GetLatencySamples() {
  observe("IAudioProcessor.getLatencySamples");
  return static_cast<uint32_t>(processor->GetLatencySamples());
}

uint32_t componentImpl::GetTailSamples() {
  observe("IAudioProcessor.getTailSamples");
  return static_cast<uint32_t>(processor->GetTailSamples());
}

// ---- Instance creation ----

base::Result<std::unique_ptr<componentWrapper>> newInstance(std::unique_ptr<fw::Processor> processor) {
  // Taken before the move, which empties processor. The pointer stays good because the component
  // now owns the object.
  fw::Processor* p = processor.get();
  auto impl = std::make_unique<componentImpl>(std::move(processor));
  auto* provider = dynamic_cast<fw::FactoryProgramProvider*>(p);
  auto* listChange = dynamic_cast<fw::ProgramListChangeProcessor*>(p);
  // Either interface supplies factory programs. When a processor has both, FactoryProgramProvider
  // is used for listing as well as applying, so the two always refer to the same list.
  if (provider != nullptr || listChange != nullptr) {
    factoryPrograms::ListFunc list = provider != nullptr
                                         ? factoryPrograms::ListFunc([provider] { return provider->FactoryPrograms(); })
                                         : factoryPrograms::ListFunc([listChange] { return listChange->FactoryPrograms(); });
    factoryPrograms::ApplyFunc apply =
        provider != nullptr ? factoryPrograms::ApplyFunc([provider](int32_t i) { provider->ApplyFactoryProgram(i); })
                            : factoryPrograms::ApplyFunc([listChange](int32_t i) { listChange->ApplyFactoryProgram(i); });
    auto made = factoryPrograms::New(std::move(list), std::move(apply), p->GetParameters(), listChange != nullptr);
    // Failure here abandons the whole instance; the component and its processor are destroyed on
    // return.
    if (!made) return made.error();
    impl->programs = std::move(made.value());
  }
  auto wrapper = std::make_unique<componentWrapper>();
  // The notifiers below capture this bare pointer. It stays valid when the unique_ptr is returned,
  // since only ownership moves, but the notifiers must not be called once the wrapper is gone.
  componentWrapper* w = wrapper.get();
  // Name changes are watched only for the list-change interface; a plain provider gets its
  // programs without a notifier.
  if (listChange != nullptr && impl->programs) {
    listChange->SetProgramListChangeNotifier(
        impl->programs->watchNames([w](int32_t listID) { w->notifyProgramListChanged(listID); }));
  }
  if (auto* latency = dynamic_cast<fw::LatencyChangeProcessor*>(p)) {
    latency->SetLatencyChangeNotifier([w] { w->notifyLatencyChanged(); });
  }
  // Has to come before the next line, which moves impl away. The back pointer does not own the
  // wrapper.
  impl->wrapper = w;
  wrapper->component = std::move(impl);
  return wrapper;
}

// ---- Entries ----

namespace {

// Finds the instance; `fn` runs only for a known one.
template <class R, class F>
R withComponent(uintptr_t id, R unknown, F&& fn) {
  // An id that is not registered gives the caller's fallback value without touching a component.
  componentWrapper* w = getComponent(id);
  if (w == nullptr) return unknown;
  return fn(*w->component, *w);
}

// Every error becomes kResultFalse, so the host cannot tell an invalid argument from an
// unsupported call.
int32_t code(const base::Error& err) { return err ? abi::kResultFalse : abi::kResultOk; }

}  // namespace

// The entries below follow this pattern: the guard is outermost because the function is noexcept
// and an exception leaving it would end the process. Inside it, an unknown id answers 1.
int32_t BridgeComponentInitialize(uintptr_t id, abi::FUnknown* context) noexcept {
  return recoverPanicResult("BridgeComponentInitialize", [&] {
    return withComponent(id, 1, [&](Component& c, componentWrapper&) { return code(c.Initialize(context)); });
  });
}

int32_t BridgeComponentTerminate(uintptr_t id) noexcept {
  return recoverPanicResult("BridgeComponentTerminate", [&] {
    return withComponent(id, 1, [&](Component& c, componentWrapper&) { return code(c.Terminate()); });
  });
}

void BridgeComponentGetControllerClassId(uintptr_t id, char* classId) noexcept {
  recoverPanicVoid("BridgeComponentGetControllerClassId", [&] {
    // The 0 here and below only gives withComponent a return type; nobody reads it.
    withComponent(id, 0, [&](Component& c, componentWrapper&) {
      const auto cid = c.GetControllerClassID();
      if (classId != nullptr) std::memcpy(classId, cid.data(), cid.size());
      return 0;
    });
  });
}

int32_t BridgeComponentSetIoMode(uintptr_t id, int32_t mode) noexcept {
  return recoverPanicResult("BridgeComponentSetIoMode", [&] {
    return withComponent(id, 1, [&](Component& c, componentWrapper&) { return code(c.SetIOMode(mode)); });
  });
}

int32_t BridgeComponentGetBusCount(uintptr_t id, int32_t type, int32_t dir) noexcept {
  // Entries that return a number rather than a result code name their own fallback, so both a
  // caught panic and an unknown id read as 0 buses.
  return recoverPanic("BridgeComponentGetBusCount", int32_t{0}, [&] {
    return withComponent(id, 0, [&](Component& c, componentWrapper&) { return c.GetBusCount(type, dir); });
  });
}

int32_t BridgeComponentGetBusInfo(uintptr_t id, int32_t type, int32_t dir, int32_t index, abi::BusInfo* bus) noexcept {
  return recoverPanicResult("BridgeComponentGetBusInfo", [&] {
    return withComponent(id, 1, [&](Component& c, componentWrapper&) {
      auto info = c.GetBusInfo(type, dir, index);
      // Tested before the first write, so the host's struct is untouched on failure.
      if (!info || bus == nullptr) return 1;
      bus->mediaType = info->MediaType;
      bus->direction = info->Direction;
      bus->channelCount = info->ChannelCount;
      // The name is converted to UTF-16, the form of the host's fixed name field.
      vst3::putUTF16(bus->name, info->Name);
      bus->busType = info->BusType;
      bus->flags = info->Flags;
      return 0;
    });
  });
}

int32_t BridgeComponentActivateBus(uintptr_t id, int32_t type, int32_t dir, int32_t index, uint8_t state) noexcept {
  return recoverPanicResult("BridgeComponentActivateBus", [&] {
    return withComponent(id, 1, [&](Component& c, componentWrapper&) {
      return code(c.ActivateBus(type, dir, index, state != 0));
    });
  });
}

int32_t BridgeComponentSetActive(uintptr_t id, uint8_t state) noexcept {
  return recoverPanicResult("BridgeComponentSetActive", [&] {
    return withComponent(id, 1, [&](Component& c, componentWrapper&) { return code(c.SetActive(state != 0)); });
  });
}

namespace {
// Loads state from the host's stream and reports a latency change that the load causes. Latency is
// read before and after, and only for processors with the latency-change interface: going from 0
// to 256 samples notifies the host, staying at 256 does not.
int32_t setComponentState(Component& c, componentWrapper& w, abi::IBStream* stream) {
  if (stream == nullptr) return 1;
  auto bytes = vst3::StreamWrapper(stream).ReadAll();
  // The whole stream is read before the component sees any of it, so a read error leaves the state
  // as it was.
  if (!bytes) return 1;
  componentImpl* impl = implOf(&w);
  const bool watchLatency = impl != nullptr && dynamic_cast<fw::LatencyChangeProcessor*>(impl->proc()) != nullptr;
  const uint32_t before = watchLatency ? c.GetLatencySamples() : 0;
  // A true value is an error, so a failed load returns here without any notification.
  if (c.SetState(*bytes)) return 1;
  if (watchLatency && c.GetLatencySamples() != before) w.notifyLatencyChanged();
  return 0;
}

int32_t getComponentState(Component& c, abi::IBStream* stream) {
  // The state is saved to memory first, so a failed save writes nothing to the host's stream.
  auto bytes = c.GetState();
  if (!bytes) return 1;
  if (stream == nullptr) return 1;
  auto [n, err] = vst3::StreamWrapper(stream).Write(*bytes);
  (void)n;
  return err ? 1 : 0;
}
}  // namespace

int32_t BridgeComponentSetState(uintptr_t id, abi::IBStream* stream) noexcept {
  return recoverPanicResult("BridgeComponentSetState", [&] {
    return withComponent(id, 1, [&](Component& c, componentWrapper& w) { return setComponentState(c, w, stream); });
  });
}

int32_t BridgeComponentGetState(uintptr_t id, abi::IBStream* stream) noexcept {
  return recoverPanicResult("BridgeComponentGetState", [&] {
    return withComponent(id, 1, [&](Component& c, componentWrapper&) { return getComponentState(c, stream); });
  });
}

int32_t BridgeAudioSetBusArrangements(uintptr_t id, const uint64_t* inputs, int32_t numIns, const uint64_t* outputs,
                                      int32_t numOuts) noexcept {
  return recoverPanicResult("BridgeAudioSetBusArrangements", [&] {
    // Checked before the spans are built, since a negative count would turn into a huge size. A
    // null array with a count of 0 is allowed and gives an empty span.
    if (numIns < 0 || numOuts < 0 || (inputs == nullptr && numIns > 0) || (outputs == nullptr && numOuts > 0)) {
      return 1;
    }
    return withComponent(id, 1, [&](Component& c, componentWrapper&) {
      return code(c.SetBusArrangements(std::span<const uint64_t>(inputs, static_cast<size_t>(numIns)),
                                       std::span<const uint64_t>(outputs, static_cast<size_t>(numOuts))));
    });
  });
}

int32_t BridgeAudioGetBusArrangement(uintptr_t id, int32_t dir, int32_t index, uint64_t* arr) noexcept {
  return recoverPanicResult("BridgeAudioGetBusArrangement", [&] {
    return withComponent(id, 1, [&](Component& c, componentWrapper&) {
      // Tested before the query, so a call with nowhere to put the answer does not reach the
      // component.
      if (arr == nullptr) return 1;
      auto a = c.GetBusArrangement(dir, index);
      if (!a) return 1;
      *arr = static_cast<uint64_t>(*a);
      return 0;
    });
  });
}

int32_t BridgeAudioCanProcessSampleSize(uintptr_t id, int32_t size) noexcept {
  return recoverPanicResult("BridgeAudioCanProcessSampleSize", [&] {
    return withComponent(id, 1, [&](Component& c, componentWrapper&) { return code(c.CanProcessSampleSize(size)); });
  });
}

uint32_t BridgeAudioGetLatencySamples(uintptr_t id) noexcept {
  return recoverPanic("BridgeAudioGetLatencySamples", uint32_t{0}, [&] {
    // An unknown instance reports no latency, the same answer as a processor that adds none.
    return withComponent(id, uint32_t{0}, [&](Component& c, componentWrapper&) { return c.GetLatencySamples(); });
  });
}

uint32_t BridgeAudioGetTailSamples(uintptr_t id) noexcept {
  return recoverPanic("BridgeAudioGetTailSamples", uint32_t{0}, [&] {
    return withComponent(id, uint32_t{0}, [&](Component& c, componentWrapper&) { return c.GetTailSamples(); });
  });
}

int32_t BridgeAudioSetupProcessing(uintptr_t id, const abi::ProcessSetup* setup) noexcept {
  return recoverPanicResult("BridgeAudioSetupProcessing", [&] {
    return withComponent(id, 1, [&](Component& c, componentWrapper&) {
      if (setup == nullptr) return 1;
      // Copies the host's struct into the framework's form. The copy lives on the stack, so
      // SetupProcessing must not keep the pointer after it returns.
      const vst3::ProcessSetup s{setup->processMode, setup->symbolicSampleSize, setup->maxSamplesPerBlock,
                                 setup->sampleRate};
      return code(c.SetupProcessing(&s));
    });
  });
}

int32_t BridgeAudioSetProcessing(uintptr_t id, uint8_t state) noexcept {
  return recoverPanicResult("BridgeAudioSetProcessing", [&] {
    return withComponent(id, 1, [&](Component& c, componentWrapper&) { return code(c.SetProcessing(state != 0)); });
  });
}

int32_t BridgeAudioProcess(uintptr_t id, abi::ProcessData* data) noexcept {
  return recoverPanicResult("BridgeAudioProcess", [&] {
    // The host's data is passed on by pointer without a copy, so Process works directly on the
    // host's block.
    return withComponent(id, 1, [&](Component& c, componentWrapper&) { return code(c.Process(data)); });
  });
}

// Used by the controller's state entries.
int32_t bridgeSetComponentState(componentWrapper& w, abi::IBStream* stream) {
  // Takes a wrapper already found, so there is no id lookup, and no panic guard here either:
  // exceptions pass on to the caller.
  return setComponentState(*w.component, w, stream);
}
int32_t bridgeGetComponentState(componentWrapper& w, abi::IBStream* stream) {
  return getComponentState(*w.component, stream);
}

}  // namespace korvan::plugin
