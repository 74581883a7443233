// The C objects that the host sees for one instance: one record with five
// faces (IComponent, IAudioProcessor, IEditController, IMidiMapping,
// IUnitInfo) and one reference count shared by all of them.
#pragma once

#include <atomic>
#include <cstdint>

#include "korvan/pkg/vst3/abi.h"

namespace korvan::bridge {

namespace abi = korvan::vst3::abi;

// The FUnknown slots of one face of a many-faced object: `objectOf` finds
// the object behind the face, whose own query, addRef and release serve
// every face.
template <auto objectOf, auto query, auto addRef, auto release>
struct UnknownSlots {
  static abi::tresult Query(abi::FUnknown* u, const char* iid, void** obj) { return query(objectOf(u), iid, obj); }
  static uint32_t AddRef(abi::FUnknown* u) { return addRef(objectOf(u)); }
  static uint32_t Release(abi::FUnknown* u) { return release(objectOf(u)); }
};

struct Component;

struct AudioProcessorInterface {
  const abi::IAudioProcessorVtbl* lpVtbl;
  Component* component;
};

struct EditControllerInterface {
  const abi::IEditControllerVtbl* lpVtbl;
  Component* component;
};

struct MIDIMappingInterface {
  const abi::IMidiMappingVtbl* iface;
  Component* component;
};

struct ProgramInfoInterface {
  const abi::IUnitInfoVtbl* iface;
  abi::FUnknown* owner;
  uintptr_t componentID;
};

struct Component {
  const abi::IComponentVtbl* lpVtbl;
  AudioProcessorInterface audioProcessor;
  EditControllerInterface editController;
  MIDIMappingInterface midiMapping;
  ProgramInfoInterface programs;
  std::atomic<int32_t> refCount;
  uintptr_t componentID;
};

// A new C object with one reference for the instance `componentID`; null
// when the allocation fails.
void* createComponent(uintptr_t componentID);

// The IUnitInfo face of an object.
void initProgramInfo(ProgramInfoInterface* face, abi::FUnknown* owner, uintptr_t componentID);

// The view for `name` of an instance's controller face; null for no view.
abi::IPlugView* createPlugView(abi::IEditController* owner, uintptr_t componentID, const char* name);

}  // namespace korvan::bridge
