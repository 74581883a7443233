// The VST3 editor interfaces as this module meets them on Linux x86-64: the
// plug view that the host embeds, its content-scale face, and the host's
// frame, run loop and timer handler. Same conventions as abi.h.
#pragma once

#include <cstdint>

#include "korvan/pkg/vst3/abi.h"

namespace korvan::vst3::abi {

// MakeUID lays each 32-bit word out most significant byte first, the order the UID test in
// vst3_test.cc checks on other ids, so this one begins with the bytes 5B C3 25 07.
inline constexpr UID kIPlugViewIID = MakeUID(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);
inline constexpr UID kIPlugViewContentScaleSupportIID = MakeUID(0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F);
inline constexpr UID kIPlugFrameIID = MakeUID(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);
inline constexpr UID kIRunLoopIID = MakeUID(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);
inline constexpr UID kITimerHandlerIID = MakeUID(0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9);

// The platform type of an X11 parent window.
inline constexpr const char* kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";

// The three FUnknown slots open each table below, so a pointer to one of these interfaces can also
// be called as an FUnknown. The last slot has no semicolon; the place of use supplies it.
#define KORVAN_VST3_FUNKNOWN_SLOTS                                      \
  tresult (*queryInterface)(FUnknown * self, const char* iid, void** obj); \
  uint32_t (*addRef)(FUnknown * self);                                     \
  uint32_t (*release)(FUnknown * self)

struct IPlugFrame;
// Slot order is the binary contract, because a caller finds a function by its offset: attached is
// slot 4, at byte 32. Moving or inserting a slot would send later calls to the wrong function.
struct IPlugViewVtbl {
  KORVAN_VST3_FUNKNOWN_SLOTS;
  tresult (*isPlatformTypeSupported)(IPlugView* self, FIDString type);
  tresult (*attached)(IPlugView* self, void* parent, FIDString type);
  tresult (*removed)(IPlugView* self);
  tresult (*onWheel)(IPlugView* self, float distance);
  tresult (*onKeyDown)(IPlugView* self, char16 key, int16_t keyCode, int16_t modifiers);
  tresult (*onKeyUp)(IPlugView* self, char16 key, int16_t keyCode, int16_t modifiers);
  tresult (*getSize)(IPlugView* self, ViewRect* size);
  tresult (*onSize)(IPlugView* self, ViewRect* newSize);
  tresult (*onFocus)(IPlugView* self, TBool state);
  tresult (*setFrame)(IPlugView* self, IPlugFrame* frame);
  tresult (*canResize)(IPlugView* self);
  tresult (*checkSizeConstraint)(IPlugView* self, ViewRect* rect);
};
// The object is nothing but its table pointer, so an implementation places this struct first and
// adds its own state behind it.
struct IPlugView {
  const IPlugViewVtbl* vtbl;
};

struct IPlugViewContentScaleSupport;
struct IPlugViewContentScaleSupportVtbl {
  KORVAN_VST3_FUNKNOWN_SLOTS;
  tresult (*setContentScaleFactor)(IPlugViewContentScaleSupport* self, float factor);
};
struct IPlugViewContentScaleSupport {
  const IPlugViewContentScaleSupportVtbl* vtbl;
};

struct IPlugFrameVtbl {
  KORVAN_VST3_FUNKNOWN_SLOTS;
  // This call runs from the view to the host, the opposite direction to onSize.
  tresult (*resizeView)(IPlugFrame* self, IPlugView* view, ViewRect* newSize);
};
struct IPlugFrame {
  const IPlugFrameVtbl* vtbl;
};

struct ITimerHandler;
struct ITimerHandlerVtbl {
  KORVAN_VST3_FUNKNOWN_SLOTS;
  void (*onTimer)(ITimerHandler* self);
};
struct ITimerHandler {
  const ITimerHandlerVtbl* vtbl;
};

// Only pointers to this type are passed here, so the declaration is enough.
struct IEventHandler;
struct IRunLoop;
struct IRunLoopVtbl {
  KORVAN_VST3_FUNKNOWN_SLOTS;
  tresult (*registerEventHandler)(IRunLoop* self, IEventHandler* handler, int fd);
  tresult (*unregisterEventHandler)(IRunLoop* self, IEventHandler* handler);
  tresult (*registerTimer)(IRunLoop* self, ITimerHandler* handler, uint64_t milliseconds);
  tresult (*unregisterTimer)(IRunLoop* self, ITimerHandler* handler);
};
struct IRunLoop {
  const IRunLoopVtbl* vtbl;
};

#undef KORVAN_VST3_FUNKNOWN_SLOTS

// Three shared slots plus twelve own ones make 15, and three plus four make 7 below. The checks
// catch a missing or extra slot, but not two swapped ones.
static_assert(sizeof(IPlugViewVtbl) == 15 * sizeof(void*));
static_assert(sizeof(IRunLoopVtbl) == 7 * sizeof(void*));

}  // namespace korvan::vst3::abi
