// The component object and its IComponent, IAudioProcessor, IEditController
// and IMidiMapping faces. Every method is a thin shim onto one bridge entry.
#include <new>

#include "korvan/bridge/objects.h"
#include "korvan/bridge/startup.h"
#include "korvan/pkg/plugin/entries.h"

namespace korvan::bridge {

using namespace abi;
namespace p = korvan::plugin;

namespace {

// The object behind each face record.
Component* objectOf(Component* c) { return c; }
// A nested face carries a `component` pointer back to its object, which this overload follows. A
// Component pointer takes the plain overload above instead, because a non-template function wins
// over an equally good template.
template <class Face>
Component* objectOf(Face* face) {
  return face->component;
}

// The object behind an interface pointer that the face record `Face` handed out.
template <class Face, class Interface>
Component* of(Interface* self) {
  // The interface type alone does not say which record it lies in, so `Face` is named explicitly.
  // The overloads below pair each interface with its record, and the slot templates need only
  // write `of(self)`.
  return objectOf(recordOf<Face>(self));
}
Component* of(IComponent* c) { return of<Component>(c); }
Component* of(IAudioProcessor* a) { return of<AudioProcessorInterface>(a); }
Component* of(IEditController* e) { return of<EditControllerInterface>(e); }
Component* of(IMidiMapping* m) { return of<MIDIMappingInterface>(m); }
uintptr_t idOf(Component* c) { return c->componentID; }

// Hands out one of the faces inside `c` and counts a reference for the caller. The program and
// MIDI faces depend on what the bridge says about this instance, so two instances may answer the
// same id differently.
tresult queryObject(Component* c, const char* iid, void** obj) {
  awaitStartup();
  if (iid == nullptr || obj == nullptr) return kInvalidArgument;
  void* face = nullptr;
  // The base ids yield the component's own address from whichever face the query came. A host that
  // compares FUnknown pointers to tell whether two faces are one object relies on this.
  if (SameUID(iid, kFUnknownIID) || SameUID(iid, kIPluginBaseIID) || SameUID(iid, kIComponentIID)) {
    face = c;
  } else if (SameUID(iid, kIAudioProcessorIID)) {
    face = &c->audioProcessor;
  } else if (SameUID(iid, kIEditControllerIID)) {
    face = &c->editController;
  } else if (SameUID(iid, kIUnitInfoIID) && p::BridgeFactoryProgramListCount(idOf(c)) != 0) {
    // An instance with no factory program list does not offer this face, and the query falls
    // through to kNoInterface.
    face = &c->programs;
  } else if (SameUID(iid, kIMidiMappingIID) && p::BridgeHasMIDIControllerMapping(idOf(c)) != 0) {
    face = &c->midiMapping;
  }
  // The out pointer is cleared on a miss, so a caller that ignores the result finds null rather
  // than an old value.
  if (face == nullptr) {
    *obj = nullptr;
    return kNoInterface;
  }
  // Relaxed order is enough: the caller already holds a reference, so the object cannot go away
  // during the increment.
  c->refCount.fetch_add(1, std::memory_order_relaxed);
  *obj = face;
  return kResultOk;
}

uint32_t addRefObject(Component* c) {
  awaitStartup();
  return static_cast<uint32_t>(c->refCount.fetch_add(1, std::memory_order_relaxed) + 1);
}

// Drops one reference and destroys the instance with the last. With a count of 1, fetch_sub
// returns 1, so n is 0 and the object goes; with 3 it answers 2.
uint32_t releaseObject(Component* c) {
  awaitStartup();
  // The release half publishes this thread's writes and the acquire half lets the thread that
  // reaches zero see those of the others before it deletes.
  const int32_t n = c->refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (n == 0) {
    // The id is read from the record, so the bridge must be told before the delete.
    p::BridgeReleaseComponent(c->componentID);
    delete c;
  }
  return static_cast<uint32_t>(n);
}

// Every face reaches the one object and its shared count.
template <class Face>
using Unknown = UnknownSlots<&of<Face, FUnknown>, &queryObject, &addRefObject, &releaseObject>;

// A value that converts to the function-pointer type of whichever vtable slot
// it fills, as `Method::call` instantiated for that slot's signature; so a
// table row names only what the slot does.
template <class Method>
struct SlotOf {
  template <class R, class Interface, class... Args>
  using Slot = R (*)(Interface*, Args...);

  // The compiler deduces R, Interface and Args from the slot being initialised. A slot of type
  // IPlugView* (*)(IEditController*, FIDString) would give R = IPlugView*, Interface =
  // IEditController and Args = FIDString.
  template <class R, class Interface, class... Args>
  constexpr operator Slot<R, Interface, Args...>() const {
    return &Method::template call<R, Interface, Args...>;
  }
};

// A slot that waits for start-up and hands the call, with the instance's id
// in front, to the bridge entry `entry`.
template <auto entry>
struct Forward : SlotOf<Forward<entry>> {
  // Being noexcept, a call ends the process if an exception escapes the entry, instead of
  // unwinding into the host.
  template <class R, class Interface, class... Args>
  static R call(Interface* self, Args... args) noexcept {
    awaitStartup();
    // The type of `self` selects the `of` overload, so one template serves the three tables that
    // use it. Arguments pass through unchecked; an entry that needs a check here gets a
    // handwritten slot, as createView does.
    return entry(idOf(of(self)), args...);
  }
};
template <auto entry>
constexpr Forward<entry> forward{};

// A slot that waits for start-up and answers `result` whatever it is passed.
template <auto result>
struct Answer : SlotOf<Answer<result>> {
  // The object is never looked at, so the answer is the same for each instance.
  template <class R, class Interface, class... Args>
  static R call(Interface*, Args...) noexcept {
    awaitStartup();
    return result;
  }
};
template <auto result>
constexpr Answer<result> answer{};

// The host calls by position, so the rows must keep the member order of IComponentVtbl. A swapped
// pair with equal signatures would still compile.
constexpr IComponentVtbl componentVtbl = {
    Unknown<Component>::Query,
    Unknown<Component>::AddRef,
    Unknown<Component>::Release,
    forward<&p::BridgeComponentInitialize>,
    forward<&p::BridgeComponentTerminate>,
    answer<kNotImplemented>,  // getControllerClassId
    forward<&p::BridgeComponentSetIoMode>,
    forward<&p::BridgeComponentGetBusCount>,
    forward<&p::BridgeComponentGetBusInfo>,
    answer<kNotImplemented>,  // getRoutingInfo
    forward<&p::BridgeComponentActivateBus>,
    forward<&p::BridgeComponentSetActive>,
    forward<&p::BridgeComponentSetState>,
    forward<&p::BridgeComponentGetState>,
};

constexpr IAudioProcessorVtbl audioProcessorVtbl = {
    Unknown<AudioProcessorInterface>::Query,
    Unknown<AudioProcessorInterface>::AddRef,
    Unknown<AudioProcessorInterface>::Release,
    forward<&p::BridgeAudioSetBusArrangements>,
    forward<&p::BridgeAudioGetBusArrangement>,
    forward<&p::BridgeAudioCanProcessSampleSize>,
    forward<&p::BridgeAudioGetLatencySamples>,
    forward<&p::BridgeAudioSetupProcessing>,
    forward<&p::BridgeAudioSetProcessing>,
    forward<&p::BridgeAudioProcess>,
    forward<&p::BridgeAudioGetTailSamples>,
};

// Written by hand because the view needs the controller face itself as well as the id, and a null
// name has to be turned away first.
IPlugView* controller_createView(IEditController* e, FIDString name) {
  awaitStartup();
  if (name == nullptr) return nullptr;
  return createPlugView(e, idOf(of(e)), name);
}

// Initialize and terminate do nothing here because this face shares its object with IComponent,
// whose table forwards those two calls to the bridge.
constexpr IEditControllerVtbl editControllerVtbl = {
    Unknown<EditControllerInterface>::Query,
    Unknown<EditControllerInterface>::AddRef,
    Unknown<EditControllerInterface>::Release,
    answer<kResultOk>,  // initialize
    answer<kResultOk>,  // terminate
    forward<&p::BridgeEditControllerSetComponentState>,
    forward<&p::BridgeEditControllerSetState>,
    forward<&p::BridgeEditControllerGetState>,
    forward<&p::BridgeEditControllerGetParameterCount>,
    forward<&p::BridgeEditControllerGetParameterInfo>,
    forward<&p::BridgeEditControllerGetParamStringByValue>,
    forward<&p::BridgeEditControllerGetParamValueByString>,
    forward<&p::BridgeEditControllerNormalizedParamToPlain>,
    forward<&p::BridgeEditControllerPlainParamToNormalized>,
    forward<&p::BridgeEditControllerGetParamNormalized>,
    forward<&p::BridgeEditControllerSetParamNormalized>,
    forward<&p::BridgeEditControllerSetComponentHandler>,
    controller_createView,
};

// Only the out pointer is checked here; bus, channel and controller numbers go to the bridge as
// they came.
tresult midi_mapping_assignment(IMidiMapping* m, int32_t busIndex, int16_t channel, int16_t controller, ParamID* id) {
  awaitStartup();
  if (id == nullptr) return kInvalidArgument;
  return p::BridgeGetMIDIControllerAssignment(idOf(of(m)), busIndex, channel, controller, id);
}

constexpr IMidiMappingVtbl midiMappingVtbl = {
    Unknown<MIDIMappingInterface>::Query,
    Unknown<MIDIMappingInterface>::AddRef,
    Unknown<MIDIMappingInterface>::Release,
    midi_mapping_assignment,
};

}  // namespace

void* createComponent(uintptr_t componentID) {
  // The nothrow form turns a failed allocation into null, so no exception leaves this function.
  auto* c = new (std::nothrow) Component;
  if (c == nullptr) return nullptr;
  c->lpVtbl = &componentVtbl;
  // The back pointers hold the address of this heap block, so the record must stay where it was
  // allocated.
  c->audioProcessor = {&audioProcessorVtbl, c};
  c->editController = {&editControllerVtbl, c};
  c->midiMapping = {&midiMappingVtbl, c};
  // The cast relies on lpVtbl being the first member of Component and on its table starting with
  // the three FUnknown slots. The program face calls its owner through exactly those.
  initProgramInfo(&c->programs, reinterpret_cast<FUnknown*>(c), componentID);
  // The initial reference belongs to the caller. No other thread has the pointer yet, so the store
  // needs no ordering.
  c->refCount.store(1, std::memory_order_relaxed);
  c->componentID = componentID;
  return c;
}

}  // namespace korvan::bridge
