// The bridge's process-wide tables: the class registry that product
// registration fills at start-up, the factory's vendor information, and the
// component table that maps every instance's `componentID` to its record.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "korvan/pkg/framework/plugin/plugin.h"
#include "korvan/pkg/vst3/abi.h"

namespace korvan::plugin {

namespace abi = korvan::vst3::abi;
namespace fw = korvan::framework::plugin;

class Component;

struct FactoryInfo {
  std::string Vendor;
  std::string URL;
  std::string Email;
};

// Replaces the vendor information that the factory reports (start-up only).
void SetFactoryInfo(FactoryInfo info);

// Registers the classes in factory order (start-up only). The registry keeps
// the plug-in values for the life of the process. On any failure nothing is
// published and the earlier list stays.
base::Error RegisterClasses(std::vector<std::shared_ptr<fw::Plugin>> plugins);

// Publishes an empty class list: after a failed start-up the module offers
// no classes.
void ClearClasses();

// Copies UTF-8 text into a host byte field of `size` bytes, cut at a
// character boundary, the rest zero.
void copyStringToChar8(char* dst, size_t size, std::string_view src);

// The registry record of one instance.
struct componentWrapper {
  std::unique_ptr<Component> component;
  void* handle = nullptr;
  uintptr_t id = 0;

  // The host's component handler; the lock guards the pointer only, and the
  // host is never called while it is held.
  abi::IComponentHandler* componentHandler = nullptr;
  std::shared_mutex handlerMu;

  ~componentWrapper();

  void setComponentHandler(abi::IComponentHandler* handler);
  void releaseComponentHandler();
  // The handler with a reference that the caller owns, or null.
  abi::IComponentHandler* retainComponentHandler();

  void notifyParamBeginEdit(uint32_t id);
  void notifyParamPerformEdit(uint32_t id, double valueNormalized);
  void notifyParamEndEdit(uint32_t id);
  void notifyLatencyChanged();
  void notifyProgramListChanged(int32_t listID);
  base::Error markEditorDirty();

  // Reports a controller call to the processor's host-call observer.
  void traceHostCall(std::string_view method, int64_t arg);
};

// Component table. Ids count from 1 and are never reused.
uintptr_t registerComponent(componentWrapper* wrapper);
componentWrapper* unregisterComponent(uintptr_t id);
// Lock-free; safe on the audio thread.
componentWrapper* getComponent(uintptr_t id) noexcept;

}  // namespace korvan::plugin
