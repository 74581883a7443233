// The IUnitInfo face: one unit whose program list is the factory programs.
#include <cstring>

#include "korvan/bridge/objects.h"
#include "korvan/bridge/startup.h"
#include "korvan/pkg/plugin/entries.h"

namespace korvan::bridge {

using namespace abi;
namespace p = korvan::plugin;

namespace {

template <class Interface>
ProgramInfoInterface* of(Interface* u) {
  return recordOf<ProgramInfoInterface>(u);
}

// Passing the query to the owner makes this face answer like the others. The three FUnknown slots
// here do not wait for start-up themselves, since the owner's slots do.
tresult programs_query(FUnknown* u, const char* iid, void** obj) {
  FUnknown* owner = of(u)->owner;
  return owner->vtbl->queryInterface(owner, iid, obj);
}
uint32_t programs_add_ref(FUnknown* u) {
  FUnknown* owner = of(u)->owner;
  return owner->vtbl->addRef(owner);
}
// This face lies inside its owner, so the last release destroys it too. Nothing here may touch `u`
// after the call.
uint32_t programs_release(FUnknown* u) {
  FUnknown* owner = of(u)->owner;
  return owner->vtbl->release(owner);
}
int32_t programs_unit_count(IUnitInfo*) {
  awaitStartup();
  return 1;
}
// Describes the single unit by borrowing the name and id of the factory program list.
tresult programs_unit_info(IUnitInfo* u, int32_t index, UnitInfo* info) {
  awaitStartup();
  if (index != 0 || info == nullptr) return kInvalidArgument;
  // The bridge fills a local, so the caller's record stays untouched when the call fails.
  ProgramListInfo list{};
  const tresult r = p::BridgeFactoryProgramListInfo(of(u)->componentID, &list);
  if (r == kResultOk) {
    *info = UnitInfo{};
    // Id 0 is the root unit and parent -1 means that it has none. The selection slots below accept
    // and answer the same 0.
    info->id = 0;
    info->parentUnitId = -1;
    // The size is that of the destination, so list.name must be at least as long as info->name.
    std::memcpy(info->name, list.name, sizeof info->name);
    info->programListId = list.id;
  }
  return r;
}
// The same count decides in queryObject whether a host gets this face at all.
int32_t programs_list_count(IUnitInfo* u) {
  awaitStartup();
  return p::BridgeFactoryProgramListCount(of(u)->componentID);
}
tresult programs_list_info(IUnitInfo* u, int32_t index, ProgramListInfo* info) {
  awaitStartup();
  if (index != 0 || info == nullptr) return kInvalidArgument;
  return p::BridgeFactoryProgramListInfo(of(u)->componentID, info);
}
// The list id and program index are left for the bridge to judge.
tresult programs_name(IUnitInfo* u, int32_t listId, int32_t index, char16* name) {
  awaitStartup();
  if (name == nullptr) return kInvalidArgument;
  return p::BridgeFactoryProgramName(of(u)->componentID, listId, index, name);
}
tresult programs_attribute(IUnitInfo*, int32_t, int32_t, const char*, char16*) {
  awaitStartup();
  return kResultFalse;
}
tresult programs_has_pitch_names(IUnitInfo*, int32_t, int32_t) {
  awaitStartup();
  return kResultFalse;
}
tresult programs_pitch_name(IUnitInfo*, int32_t, int32_t, int16_t, char16*) {
  awaitStartup();
  return kResultFalse;
}
int32_t programs_selected_unit(IUnitInfo*) {
  awaitStartup();
  return 0;
}
tresult programs_select_unit(IUnitInfo*, int32_t unit) {
  awaitStartup();
  return unit == 0 ? kResultOk : kInvalidArgument;
}
// The out parameter is not written, so a caller must look at the result before using it.
tresult programs_unit_by_bus(IUnitInfo*, int32_t, int32_t, int32_t, int32_t, int32_t*) {
  awaitStartup();
  return kResultFalse;
}
tresult programs_set_data(IUnitInfo*, int32_t, int32_t, IBStream*) {
  awaitStartup();
  return kNotImplemented;
}

// Rows are matched by position and must follow the member order of IUnitInfoVtbl.
constexpr IUnitInfoVtbl programs_vtable = {
    programs_query,      programs_add_ref,       programs_release,         programs_unit_count,
    programs_unit_info,  programs_list_count,    programs_list_info,       programs_name,
    programs_attribute,  programs_has_pitch_names, programs_pitch_name,    programs_selected_unit,
    programs_select_unit, programs_unit_by_bus,  programs_set_data,
};

}  // namespace

// No reference is taken on the owner: the face is part of it, and such a reference would keep the
// count from reaching zero.
void initProgramInfo(ProgramInfoInterface* face, FUnknown* owner, uintptr_t componentID) {
  face->iface = &programs_vtable;
  face->owner = owner;
  face->componentID = componentID;
}

}  // namespace korvan::bridge
