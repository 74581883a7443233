/*
 * Holds the list of plug-in classes offered to the host and the table of live instances, and
 * carries calls from an instance to its host's component handler. RegisterClasses publishes a list
 * that the factory entries read without a lock. BridgeCreateInstance finds a class by its ID,
 * builds the processor and its wrapper, and registers the wrapper for a numeric id that the
 * host-side object is made with. Other entries turn that id back into the wrapper through
 * getComponent, until BridgeReleaseComponent takes it out of the table and destroys it.
 */
#include "korvan/pkg/plugin/registry.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "internal/base/format.h"
#include "korvan/pkg/plugin/cbridge/host.h"
#include "korvan/pkg/plugin/component.h"
#include "korvan/pkg/plugin/entries.h"
#include "korvan/pkg/plugin/guard.h"
#include "korvan/pkg/vst3/errors.h"

namespace korvan::plugin {

namespace cb = korvan::plugin::cbridge;

namespace {

struct factoryClass {
  // The shared pointer keeps the plug-in alive for as long as any list that names it, and lists
  // are not freed.
  std::shared_ptr<fw::Plugin> plugin;
  fw::ClassID cid;
  std::string name;
};

using ClassList = std::vector<factoryClass>;

// Published once at start-up. Superseded lists are kept for the life of the
// process, so a reader that loaded one never sees it freed.
constinit std::atomic<const ClassList*> factoryClasses{nullptr};
// Serializes publishers only; readers go through the atomic pointer.
constinit std::mutex classesMu;

// Allocated with new and not deleted, so the lists also outlast static destruction at process
// exit.
std::vector<std::unique_ptr<const ClassList>>& allClassLists() {
  static auto* lists = new std::vector<std::unique_ptr<const ClassList>>;
  return *lists;
}

void publishClasses(std::unique_ptr<const ClassList> list) {
  std::lock_guard lock(classesMu);
  factoryClasses.store(list.get(), std::memory_order_release);
  allClassLists().push_back(std::move(list));
}

FactoryInfo& globalFactoryInfo() {
  static auto* info = new FactoryInfo{"Korvan Audio", "", ""};
  return *info;
}

// The component table: segments of slots that are allocated once and never
// freed, so a lock-free lookup never reads freed memory.
constexpr uintptr_t kSegmentBits = 10;
constexpr uintptr_t kSegmentSize = uintptr_t{1} << kSegmentBits;
// 4096 segments of 1024 slots put the highest id at 4194303. Id 2050 lies in segment 2 (2050 >>
// 10), slot 2 (2050 & 1023).
constexpr uintptr_t kSegments = 4096;
constexpr uintptr_t kMaxComponentID = kSegments * kSegmentSize;

using Slot = std::atomic<componentWrapper*>;
constinit std::atomic<Slot*> componentTable[kSegments] = {};
constinit std::mutex componentsMu;
// Guarded by componentsMu. Starting at 1 leaves 0 free to mean "no component" in lookups and
// "failed" from registerComponent.
constinit uintptr_t nextID = 1;

}  // namespace

// Assigns without a lock, so it has to finish before another thread can ask for the factory
// information.
void SetFactoryInfo(FactoryInfo info) { globalFactoryInfo() = std::move(info); }

base::Error RegisterClasses(std::vector<std::shared_ptr<fw::Plugin>> plugins) {
  if (plugins.empty()) return base::Error::New("register classes: at least one plugin is required");
  auto list = std::make_unique<ClassList>();
  for (size_t i = 0; i < plugins.size(); ++i) {
    const int pos = static_cast<int>(i);
    if (!plugins[i]) return base::Errorf("register class %d: plugin is nil", pos);
    const fw::Info info = plugins[i]->GetInfo();
    if (base::Error err = info.ValidateUID()) return base::Errorf("register class %d: %w", pos, err);
    const fw::ClassID cid = info.UID();
    // Class IDs must be unique because BridgeCreateInstance stops at the first match, which would
    // leave a second class with the same ID unreachable.
    for (const auto& c : *list) {
      if (c.cid == cid) return base::Errorf("register class %d: duplicate class ID for %q", pos, info.ID);
    }
    // ID and name are copied now, so later host queries do not call GetInfo. The position in this
    // list is the index the host uses.
    list->push_back({plugins[i], cid, info.Name});
  }
  publishClasses(std::move(list));
  return {};
}

void ClearClasses() { publishClasses(std::make_unique<ClassList>()); }

void copyStringToChar8(char* dst, size_t size, std::string_view src) {
  if (dst == nullptr || size == 0) return;
  // One byte is held back for the terminating zero.
  size_t n = std::min(src.size(), size - 1);
  // src[n] is the first byte left out; if it continues a character, the cut moves back to that
  // character's start. For "abé" (4 bytes) and size 4, n goes from 3 to 2, so "ab" and two zeros
  // are written.
  if (n < src.size()) {
    while (n > 0 && (static_cast<uint8_t>(src[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(dst, src.data(), n);
  std::memset(dst + n, 0, size - n);
}

// ---- Component table ----

uintptr_t registerComponent(componentWrapper* wrapper) {
  std::lock_guard lock(componentsMu);
  const uintptr_t id = nextID;
  // Ids are not recycled, so this limits how many instances a process can create in total, not how
  // many live at once.
  if (id >= kMaxComponentID) return 0;
  std::atomic<Slot*>& seg = componentTable[id >> kSegmentBits];
  // Relaxed is enough here, since segment pointers are written only under this lock.
  Slot* slots = seg.load(std::memory_order_relaxed);
  if (slots == nullptr) {
    slots = new (std::nothrow) Slot[kSegmentSize]();
    if (slots == nullptr) return 0;
    // Release pairs with the acquire in getComponent, so a reader that sees the segment also sees
    // its slots as null.
    seg.store(slots, std::memory_order_release);
  }
  // Advanced only once the segment exists, so a failed allocation does not use up an id.
  ++nextID;
  // Set before the slot is published, so whoever finds the wrapper also sees its id.
  wrapper->id = id;
  slots[id & (kSegmentSize - 1)].store(wrapper, std::memory_order_release);
  return id;
}

// Empties the slot but does not free the wrapper. The exchange hands the pointer to one caller; a
// repeated call gets null.
componentWrapper* unregisterComponent(uintptr_t id) {
  std::lock_guard lock(componentsMu);
  if (id == 0 || id >= kMaxComponentID) return nullptr;
  Slot* slots = componentTable[id >> kSegmentBits].load(std::memory_order_relaxed);
  if (slots == nullptr) return nullptr;
  return slots[id & (kSegmentSize - 1)].exchange(nullptr, std::memory_order_acq_rel);
}

// Takes no reference: the pointer is good only until BridgeReleaseComponent runs for this id.
componentWrapper* getComponent(uintptr_t id) noexcept {
  if (id == 0 || id >= kMaxComponentID) return nullptr;
  Slot* slots = componentTable[id >> kSegmentBits].load(std::memory_order_acquire);
  if (slots == nullptr) return nullptr;
  return slots[id & (kSegmentSize - 1)].load(std::memory_order_acquire);
}

// ---- Handler ----

componentWrapper::~componentWrapper() { releaseComponentHandler(); }

void componentWrapper::setComponentHandler(abi::IComponentHandler* handler) {
  // The new reference is taken before the old one is dropped, so setting the same handler again
  // goes from one reference to two and back without touching zero.
  if (handler != nullptr) cb::funknown_addRef(handler);
  abi::IComponentHandler* old;
  {
    std::unique_lock lock(handlerMu);
    old = componentHandler;
    componentHandler = handler;
  }
  // Released after the lock is gone, because the final release may run host code that calls back
  // into this wrapper.
  if (old != nullptr) cb::funknown_release(old);
}

void componentWrapper::releaseComponentHandler() {
  abi::IComponentHandler* old;
  {
    std::unique_lock lock(handlerMu);
    old = componentHandler;
    // Clearing the pointer makes a second call harmless, which the destructor needs after
    // BridgeReleaseComponent has already released the handler.
    componentHandler = nullptr;
  }
  if (old != nullptr) cb::funknown_release(old);
}

abi::IComponentHandler* componentWrapper::retainComponentHandler() {
  std::shared_lock lock(handlerMu);
  // The reference is taken under the shared lock; otherwise a setter could swap the pointer and
  // drop the last reference between the read and the addRef.
  if (componentHandler != nullptr) cb::funknown_addRef(componentHandler);
  return componentHandler;
}

namespace {
// One host call on a retained handler, made with no lock held.
template <class F>
abi::tresult withHandler(componentWrapper& w, F&& call, abi::tresult none = abi::kResultFalse) {
  // The extra reference keeps the handler alive through the call even if another thread replaces
  // it meanwhile.
  abi::IComponentHandler* h = w.retainComponentHandler();
  if (h == nullptr) return none;
  const abi::tresult r = call(h);
  cb::funknown_release(h);
  return r;
}
}  // namespace

// The host expects begin, perform and end in that order for one parameter. Results are dropped,
// and without a handler the calls do nothing.
void componentWrapper::notifyParamBeginEdit(uint32_t pid) {
  withHandler(*this, [&](auto* h) { return cb::componentHandler_beginEdit(h, pid); });
}
void componentWrapper::notifyParamPerformEdit(uint32_t pid, double value) {
  withHandler(*this, [&](auto* h) { return cb::componentHandler_performEdit(h, pid, value); });
}
void componentWrapper::notifyParamEndEdit(uint32_t pid) {
  withHandler(*this, [&](auto* h) { return cb::componentHandler_endEdit(h, pid); });
}
void componentWrapper::notifyLatencyChanged() {
  withHandler(*this, [&](auto* h) { return cb::componentHandler_restart(h, abi::kLatencyChanged); });
}
void componentWrapper::notifyProgramListChanged(int32_t listID) {
  withHandler(*this, [&](auto* h) {
    // If the host does not accept the program-list message, it is asked to re-read the parameter
    // titles instead.
    if (cb::componentHandler_programListChanged(h, listID) != abi::kResultOk) {
      cb::componentHandler_restart(h, abi::kParamTitlesChanged);
    }
    return abi::kResultOk;
  });
}
base::Error componentWrapper::markEditorDirty() {
  const abi::tresult r = withHandler(*this, [&](auto* h) { return cb::componentHandler_setDirty(h); });
  // A missing handler also ends here, as withHandler then returns kResultFalse.
  if (r != abi::kResultOk) return vst3::ErrNotImplemented();
  return {};
}

void componentWrapper::traceHostCall(std::string_view method, int64_t arg) {
  if (auto* impl = dynamic_cast<componentImpl*>(component.get())) impl->observe(method, arg);
}

// ---- Factory entries ----

void BridgeGetFactoryInfo(char* vendor, char* url, char* email, int32_t* flags) noexcept {
  recoverPanicVoid("BridgeGetFactoryInfo", [&] {
    const FactoryInfo& info = globalFactoryInfo();
    // The sizes are fixed by the interface: the caller must supply at least 64, 256 and 128 bytes,
    // or null to skip a field.
    if (vendor != nullptr) copyStringToChar8(vendor, 64, info.Vendor);
    if (url != nullptr) copyStringToChar8(url, 256, info.URL);
    if (email != nullptr) copyStringToChar8(email, 128, info.Email);
    if (flags != nullptr) *flags = abi::kFactoryUnicode;
  });
}

int32_t BridgeCountClasses() noexcept {
  return recoverPanic("BridgeCountClasses", int32_t{0}, [] {
    const ClassList* list = factoryClasses.load(std::memory_order_acquire);
    return list == nullptr ? int32_t{0} : static_cast<int32_t>(list->size());
  });
}

int32_t BridgeGetClassInfo(int32_t index, char* cid, int32_t* cardinality, char* category, char* name) noexcept {
  return recoverPanicResult("BridgeGetClassInfo", [&]() -> int32_t {
    const ClassList* list = factoryClasses.load(std::memory_order_acquire);
    // Checked against the list loaded by this call, which may be newer than the one
    // BridgeCountClasses counted.
    if (list == nullptr || index < 0 || static_cast<size_t>(index) >= list->size()) return abi::kResultFalse;
    const factoryClass& c = (*list)[static_cast<size_t>(index)];
    // The raw ID bytes, with no terminating zero.
    if (cid != nullptr) std::memcpy(cid, c.cid.data(), c.cid.size());
    if (cardinality != nullptr) *cardinality = abi::kManyInstances;
    if (category != nullptr) copyStringToChar8(category, 32, "Audio Module Class");
    if (name != nullptr) copyStringToChar8(name, 64, c.name);
    return abi::kResultOk;
  });
}

void* BridgeCreateInstance(const char* cid, ComponentObjectMaker makeObject) noexcept {
  return recoverPanic("BridgeCreateInstance", static_cast<void*>(nullptr), [&]() -> void* {
    const ClassList* list = factoryClasses.load(std::memory_order_acquire);
    if (cid == nullptr || list == nullptr || makeObject == nullptr) return nullptr;
    fw::ClassID want;
    // Reads the full size of a ClassID from cid, which is binary data and may contain zero bytes.
    std::memcpy(want.data(), cid, want.size());
    const factoryClass* cls = nullptr;
    for (const auto& c : *list) {
      if (c.cid == want) {
        cls = &c;
        break;
      }
    }
    if (cls == nullptr) return nullptr;
    std::unique_ptr<fw::Processor> processor = cls->plugin->CreateProcessor();
    if (!processor) return nullptr;
    auto created = newInstance(std::move(processor));
    if (!created) {
      std::string line = "korvan: " + created.error().Text() + "\n";
      (void)!::fwrite(line.data(), 1, line.size(), stderr);
      return nullptr;
    }
    auto wrapper = std::move(created.value());
    // Registration comes before makeObject because the object is built around the id. Up to
    // release() below, the unique_ptr still owns the wrapper.
    const uintptr_t id = registerComponent(wrapper.get());
    if (id == 0) return nullptr;
    void* object = makeObject(id);
    if (object == nullptr) {
      // The slot must be emptied before returning, since the unique_ptr then frees the wrapper and
      // getComponent would find a dead pointer.
      unregisterComponent(id);
      return nullptr;
    }
    wrapper->handle = object;
    wrapper.release();  // owned by the table until the final release
    return object;
  });
}

void BridgeReleaseComponent(uintptr_t componentID) noexcept {
  recoverPanicVoid("BridgeReleaseComponent", [&] {
    if (componentID == 0) return;
    // Taken out of the table before Terminate, so lookups that start from here on get null, and a
    // second release of the same id finds nothing to do.
    std::unique_ptr<componentWrapper> wrapper(unregisterComponent(componentID));
    if (!wrapper) return;
    // The handler is released and the instance freed whatever happens here.
    if (base::Error err = wrapper->component->Terminate()) {
      std::string line = "korvan: terminate component on final release: " + err.Text() + "\n";
      (void)!::fwrite(line.data(), 1, line.size(), stderr);
    }
    wrapper->releaseComponentHandler();
  });
}

}  // namespace korvan::plugin
