// The editor bridge: one record per plug view the host created, the editor
// context handed to the processor's editor, and the entries that the module's
// C view and timer objects call. Everything runs on the host's UI thread; the
// handle table alone may be used from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "korvan/pkg/framework/plugin/editor.h"
#include "korvan/pkg/plugin/registry.h"
#include "korvan/pkg/vst3/abi.h"

namespace korvan::plugin {

namespace abi = korvan::vst3::abi;

// What the bridge asks of the C view object that the host holds.
struct PlugViewServices {
  // IPlugFrame resizeView for the view; 1 without a frame.
  abi::tresult (*resize)(void* native, const abi::ViewRect* rect);
  // A C timer registered with the frame's run loop that ticks `tickHandle`
  // every `milliseconds`; null when the host gives none.
  void* (*startTimer)(void* native, uintptr_t tickHandle, uint64_t milliseconds);
  // Silences the timer (its id becomes 0), then unregisters it.
  void (*stopTimer)(void* timer);
};

enum editorAttachment : uint8_t { editorDetached = 0, editorAttaching = 1, editorAttached = 2, editorRemoving = 3 };

struct editorViewBridge {
  std::unique_ptr<fw::EditorView> view;
  componentWrapper* component = nullptr;
  void* native = nullptr;  // cleared when the C view is destroyed
  const PlugViewServices* services = nullptr;
  abi::ViewRect rect{};
  editorAttachment attachment = editorDetached;
  // The timers started and not yet stopped, each by its stop function.
  std::map<uint64_t, std::function<void()>> timers;
  uint64_t nextTimer = 1;

  base::Error requestResize(fw::EditorSize size);
  base::Result<fw::EditorContext::StopFunc> startTimer(std::chrono::nanoseconds interval, std::function<void()> tick,
                                                       std::weak_ptr<editorViewBridge> self);
  void stopAllTimers();
  bool attach(const char* type, uintptr_t parent);
  bool remove();
};

// The editor's parameter access on one component.
class editorParameters final : public fw::EditorParameters {
 public:
  explicit editorParameters(componentWrapper* w) : w_(w) {}
  std::optional<double> Normalized(uint32_t id) override;
  base::Error BeginEdit(uint32_t id) override;
  base::Error PerformEdit(uint32_t id, double normalized) override;
  base::Error EndEdit(uint32_t id) override;

 private:
  bool holds(uint32_t id);
  componentWrapper* w_;
};

// Answers 2 (invalid argument) for the entries.
int32_t editor_invalid_argument() noexcept;

// createView("editor"): the new view's handle, 0 for no view.
uintptr_t BridgeEditControllerCreateView(uintptr_t componentID, void* native, const PlugViewServices* services,
                                         uint8_t* scalable) noexcept;
void BridgePlugViewDestroy(uintptr_t viewHandle) noexcept;
int32_t BridgePlugViewSupportsPlatform(uintptr_t viewHandle, const char* type) noexcept;
int32_t BridgePlugViewAttach(uintptr_t viewHandle, uintptr_t parent, const char* type) noexcept;
int32_t BridgePlugViewRemove(uintptr_t viewHandle) noexcept;
int32_t BridgePlugViewGetSize(uintptr_t viewHandle, abi::ViewRect* rect) noexcept;
int32_t BridgePlugViewResize(uintptr_t viewHandle, const abi::ViewRect* rect) noexcept;
int32_t BridgePlugViewCanResize(uintptr_t viewHandle) noexcept;
int32_t BridgePlugViewConstrainSize(uintptr_t viewHandle, abi::ViewRect* rect) noexcept;
int32_t BridgePlugViewWheel(uintptr_t viewHandle, float distance) noexcept;
int32_t BridgePlugViewKey(uintptr_t viewHandle, uint16_t key, int16_t code, int16_t modifiers, bool down) noexcept;
int32_t BridgePlugViewFocus(uintptr_t viewHandle, bool focused) noexcept;
int32_t BridgePlugViewScale(uintptr_t viewHandle, float factor) noexcept;
void BridgePlugViewTimerTick(uintptr_t tickHandle) noexcept;

// Live entries of the handle table (views and timer ticks); for tests.
size_t editorHandleCount();

}  // namespace korvan::plugin
