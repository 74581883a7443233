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
template <class Face>
Component* objectOf(Face* face) {
  return face->component;
}

// The object behind an interface pointer that the face record `Face` handed out.
template <class Face, class Interface>
Component* of(Interface* self) {
  return objectOf(recordOf<Face>(self));
}
Component* of(IComponent* c) { return of<Component>(c); }
Component* of(IAudioProcessor* a) { return of<AudioProcessorInterface>(a); }
Component* of(IEditController* e) { return of<EditControllerInterface>(e); }
Component* of(IMidiMapping* m) { return of<MIDIMappingInterface>(m); }
uintptr_t idOf(Component* c) { return c->componentID; }

tresult queryObject(Component* c, const char* iid, void** obj) {
  awaitStartup();
  if (iid == nullptr || obj == nullptr) return kInvalidArgument;
  void* face = nullptr;
  if (SameUID(iid, kFUnknownIID) || SameUID(iid, kIPluginBaseIID) || SameUID(iid, kIComponentIID)) {
    face = c;
  } else if (SameUID(iid, kIAudioProcessorIID)) {
    face = &c->audioProcessor;
  } else if (SameUID(iid, kIEditControllerIID)) {
    face = &c->editController;
  } else if (SameUID(iid, kIUnitInfoIID) && p::BridgeFactoryProgramListCount(idOf(c)) != 0) {
    face = &c->programs;
  } else if (SameUID(iid, kIMidiMappingIID) && p::BridgeHasMIDIControllerMapping(idOf(c)) != 0) {
    face = &c->midiMapping;
  }
  if (face == nullptr) {
    *obj = nullptr;
    return kNoInterface;
  }
  c->refCount.fetch_add(1, std::memory_order_relaxed);
  *obj = face;
  return kResultOk;
}

uint32_t addRefObject(Component* c) {
  awaitStartup();
  return static_cast<uint32_t>(c->refCount.fetch_add(1, std::memory_order_relaxed) + 1);
}

uint32_t releaseObject(Component* c) {
  awaitStartup();
  const int32_t n = c->refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (n == 0) {
    p::BridgeReleaseComponent(c->componentID);
    delete c;
  }
  return static_cast<uint32_t>(n);
}

// Every face reaches the one object and its shared count.
template <class Face>
using Unknown = UnknownSlots<&of<Face, FUnknown>, &queryObject, &addRefObject, &releaseObject>;

// IComponent.
tresult component_initialize(IComponent* c, FUnknown* context) {
  awaitStartup();
  return p::BridgeComponentInitialize(idOf(of(c)), context);
}
tresult component_terminate(IComponent* c) {
  awaitStartup();
  return p::BridgeComponentTerminate(idOf(of(c)));
}
tresult component_getControllerClassId(IComponent*, char*) {
  awaitStartup();
  return kNotImplemented;
}
tresult component_setIoMode(IComponent* c, int32_t mode) {
  awaitStartup();
  return p::BridgeComponentSetIoMode(idOf(of(c)), mode);
}
int32_t component_getBusCount(IComponent* c, int32_t type, int32_t dir) {
  awaitStartup();
  return p::BridgeComponentGetBusCount(idOf(of(c)), type, dir);
}
tresult component_getBusInfo(IComponent* c, int32_t type, int32_t dir, int32_t index, BusInfo* bus) {
  awaitStartup();
  return p::BridgeComponentGetBusInfo(idOf(of(c)), type, dir, index, bus);
}
tresult component_getRoutingInfo(IComponent*, RoutingInfo*, RoutingInfo*) {
  awaitStartup();
  return kNotImplemented;
}
tresult component_activateBus(IComponent* c, int32_t type, int32_t dir, int32_t index, TBool state) {
  awaitStartup();
  return p::BridgeComponentActivateBus(idOf(of(c)), type, dir, index, state);
}
tresult component_setActive(IComponent* c, TBool state) {
  awaitStartup();
  return p::BridgeComponentSetActive(idOf(of(c)), state);
}
tresult component_setState(IComponent* c, IBStream* s) {
  awaitStartup();
  return p::BridgeComponentSetState(idOf(of(c)), s);
}
tresult component_getState(IComponent* c, IBStream* s) {
  awaitStartup();
  return p::BridgeComponentGetState(idOf(of(c)), s);
}

constexpr IComponentVtbl componentVtbl = {
    Unknown<Component>::Query, Unknown<Component>::AddRef,    Unknown<Component>::Release, component_initialize,
    component_terminate,      component_getControllerClassId, component_setIoMode, component_getBusCount,
    component_getBusInfo,     component_getRoutingInfo, component_activateBus,  component_setActive,
    component_setState,       component_getState,
};

// IAudioProcessor.
tresult audio_setBusArrangements(IAudioProcessor* a, SpeakerArrangement* ins, int32_t numIns,
                                 SpeakerArrangement* outs, int32_t numOuts) {
  awaitStartup();
  return p::BridgeAudioSetBusArrangements(idOf(of(a)), ins, numIns, outs, numOuts);
}
tresult audio_getBusArrangement(IAudioProcessor* a, int32_t dir, int32_t index, SpeakerArrangement* arr) {
  awaitStartup();
  return p::BridgeAudioGetBusArrangement(idOf(of(a)), dir, index, arr);
}
tresult audio_canProcessSampleSize(IAudioProcessor* a, int32_t size) {
  awaitStartup();
  return p::BridgeAudioCanProcessSampleSize(idOf(of(a)), size);
}
uint32_t audio_getLatencySamples(IAudioProcessor* a) {
  awaitStartup();
  return p::BridgeAudioGetLatencySamples(idOf(of(a)));
}
tresult audio_setupProcessing(IAudioProcessor* a, ProcessSetup* setup) {
  awaitStartup();
  return p::BridgeAudioSetupProcessing(idOf(of(a)), setup);
}
tresult audio_setProcessing(IAudioProcessor* a, TBool state) {
  awaitStartup();
  return p::BridgeAudioSetProcessing(idOf(of(a)), state);
}
tresult audio_process(IAudioProcessor* a, ProcessData* data) {
  awaitStartup();
  return p::BridgeAudioProcess(idOf(of(a)), data);
}
uint32_t audio_getTailSamples(IAudioProcessor* a) {
  awaitStartup();
  return p::BridgeAudioGetTailSamples(idOf(of(a)));
}

constexpr IAudioProcessorVtbl audioProcessorVtbl = {
    Unknown<AudioProcessorInterface>::Query,
    Unknown<AudioProcessorInterface>::AddRef,
    Unknown<AudioProcessorInterface>::Release,
    audio_setBusArrangements, audio_getBusArrangement, audio_canProcessSampleSize,
    audio_getLatencySamples,  audio_setupProcessing,  audio_setProcessing,
    audio_process,            audio_getTailSamples,
};

// IEditController.
tresult controller_initialize(IEditController*, FUnknown*) {
  awaitStartup();
  return kResultOk;
}
tresult controller_terminate(IEditController*) {
  awaitStartup();
  return kResultOk;
}
tresult controller_setComponentState(IEditController* e, IBStream* s) {
  awaitStartup();
  return p::BridgeEditControllerSetComponentState(idOf(of(e)), s);
}
tresult controller_setState(IEditController* e, IBStream* s) {
  awaitStartup();
  return p::BridgeEditControllerSetState(idOf(of(e)), s);
}
tresult controller_getState(IEditController* e, IBStream* s) {
  awaitStartup();
  return p::BridgeEditControllerGetState(idOf(of(e)), s);
}
int32_t controller_getParameterCount(IEditController* e) {
  awaitStartup();
  return p::BridgeEditControllerGetParameterCount(idOf(of(e)));
}
tresult controller_getParameterInfo(IEditController* e, int32_t index, ParameterInfo* info) {
  awaitStartup();
  return p::BridgeEditControllerGetParameterInfo(idOf(of(e)), index, info);
}
tresult controller_getParamStringByValue(IEditController* e, ParamID id, ParamValue value, char16* string) {
  awaitStartup();
  return p::BridgeEditControllerGetParamStringByValue(idOf(of(e)), id, value, string);
}
tresult controller_getParamValueByString(IEditController* e, ParamID id, char16* string, ParamValue* value) {
  awaitStartup();
  return p::BridgeEditControllerGetParamValueByString(idOf(of(e)), id, string, value);
}
ParamValue controller_normalizedParamToPlain(IEditController* e, ParamID id, ParamValue value) {
  awaitStartup();
  return p::BridgeEditControllerNormalizedParamToPlain(idOf(of(e)), id, value);
}
ParamValue controller_plainParamToNormalized(IEditController* e, ParamID id, ParamValue plain) {
  awaitStartup();
  return p::BridgeEditControllerPlainParamToNormalized(idOf(of(e)), id, plain);
}
ParamValue controller_getParamNormalized(IEditController* e, ParamID id) {
  awaitStartup();
  return p::BridgeEditControllerGetParamNormalized(idOf(of(e)), id);
}
tresult controller_setParamNormalized(IEditController* e, ParamID id, ParamValue value) {
  awaitStartup();
  return p::BridgeEditControllerSetParamNormalized(idOf(of(e)), id, value);
}
tresult controller_setComponentHandler(IEditController* e, IComponentHandler* handler) {
  awaitStartup();
  return p::BridgeEditControllerSetComponentHandler(idOf(of(e)), handler);
}
IPlugView* controller_createView(IEditController* e, FIDString name) {
  awaitStartup();
  if (name == nullptr) return nullptr;
  return createPlugView(e, idOf(of(e)), name);
}

constexpr IEditControllerVtbl editControllerVtbl = {
    Unknown<EditControllerInterface>::Query, Unknown<EditControllerInterface>::AddRef,
    Unknown<EditControllerInterface>::Release, controller_initialize,
    controller_terminate,             controller_setComponentState,
    controller_setState,              controller_getState,
    controller_getParameterCount,     controller_getParameterInfo,
    controller_getParamStringByValue, controller_getParamValueByString,
    controller_normalizedParamToPlain, controller_plainParamToNormalized,
    controller_getParamNormalized,    controller_setParamNormalized,
    controller_setComponentHandler,   controller_createView,
};

// IMidiMapping.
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
  auto* c = new (std::nothrow) Component;
  if (c == nullptr) return nullptr;
  c->lpVtbl = &componentVtbl;
  c->audioProcessor = {&audioProcessorVtbl, c};
  c->editController = {&editControllerVtbl, c};
  c->midiMapping = {&midiMappingVtbl, c};
  initProgramInfo(&c->programs, reinterpret_cast<FUnknown*>(c), componentID);
  c->refCount.store(1, std::memory_order_relaxed);
  c->componentID = componentID;
  return c;
}

}  // namespace korvan::bridge
