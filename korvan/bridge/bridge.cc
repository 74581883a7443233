// The module's exported functions, the start of its start-up thread and the
// factory object.
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <mutex>
#include <new>

#include "korvan/bridge/objects.h"
#include "korvan/bridge/startup.h"
#include "korvan/pkg/plugin/entries.h"
#include "korvan/pkg/vst3/abi.h"

namespace korvan::bridge {

using namespace vst3::abi;

namespace {

void* startupThread(void*) {
  // The loader holds its lock while it runs the module's initialisers; asking
  // it for our own module waits until every initialiser of the module is done.
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&startupThread), &info) != 0 && info.dli_fname != nullptr) {
    if (void* self = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD)) dlclose(self);
  }
  runStartup();
  return nullptr;
}

__attribute__((constructor)) void startModule() {
  pthread_attr_t attr;
  pthread_t thread;
  bool ok = pthread_attr_init(&attr) == 0;
  ok = ok && pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED) == 0;
  ok = ok && pthread_create(&thread, &attr, &startupThread, nullptr) == 0;
  pthread_attr_destroy(&attr);
  // No thread to be had: start up in place. This initialiser runs before the
  // dynamic initialisers of the module's other files, so whatever start-up
  // reads is constant-initialised or built on its first use.
  if (!ok) runStartup();
}

// The factory: one while referenced. Creation and the release to zero share
// one lock, so a host thread that asks for the factory while another drops
// the last reference never gets a freed object.
struct PluginFactory {
  IPluginFactory face;
  std::atomic<int32_t> refCount{1};
};

constinit std::mutex factoryMu;
constinit PluginFactory* globalFactory = nullptr;

PluginFactory* self(FUnknown* f) { return recordOf<PluginFactory>(f); }

tresult factory_queryInterface(FUnknown* f, const char* iid, void** obj) {
  awaitStartup();
  if (iid == nullptr || obj == nullptr) return kInvalidArgument;
  if (SameUID(iid, kFUnknownIID) || SameUID(iid, kIPluginFactoryIID)) {
    self(f)->refCount.fetch_add(1, std::memory_order_relaxed);
    *obj = f;
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

uint32_t factory_addRef(FUnknown* f) {
  awaitStartup();
  return static_cast<uint32_t>(self(f)->refCount.fetch_add(1, std::memory_order_relaxed) + 1);
}

uint32_t factory_release(FUnknown* f) {
  awaitStartup();
  std::lock_guard lock(factoryMu);
  const int32_t n = self(f)->refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (n == 0) {
    if (globalFactory == self(f)) globalFactory = nullptr;
    delete self(f);
  }
  return static_cast<uint32_t>(n);
}

tresult factory_getFactoryInfo(IPluginFactory*, PFactoryInfo* info) {
  awaitStartup();
  if (info == nullptr) return kInvalidArgument;
  plugin::BridgeGetFactoryInfo(info->vendor, info->url, info->email, &info->flags);
  return kResultOk;
}

int32_t factory_countClasses(IPluginFactory*) {
  awaitStartup();
  return plugin::BridgeCountClasses();
}

tresult factory_getClassInfo(IPluginFactory*, int32_t index, PClassInfo* info) {
  awaitStartup();
  if (info == nullptr) return kInvalidArgument;
  *info = PClassInfo{};
  return plugin::BridgeGetClassInfo(index, info->cid, &info->cardinality, info->category, info->name);
}

tresult factory_createInstance(IPluginFactory*, FIDString cid, FIDString iid, void** obj) {
  awaitStartup();
  if (obj == nullptr) return kInvalidArgument;
  *obj = nullptr;
  if (cid == nullptr || iid == nullptr) return kInvalidArgument;
  auto* object = static_cast<FUnknown*>(plugin::BridgeCreateInstance(cid, &createComponent));
  if (object == nullptr) return kNoInterface;
  const tresult r = object->vtbl->queryInterface(object, iid, obj);
  // Drops the creation reference; after a refused query this is the final
  // release and the instance is gone again.
  object->vtbl->release(object);
  if (r == kResultOk) return kResultOk;
  *obj = nullptr;
  return kNoInterface;
}

constexpr IPluginFactoryVtbl factoryVtbl = {
    factory_queryInterface, factory_addRef,         factory_release,       factory_getFactoryInfo,
    factory_countClasses,   factory_getClassInfo,   factory_createInstance,
};

IPluginFactory* korvanGetPluginFactory() {
  std::lock_guard lock(factoryMu);
  if (globalFactory != nullptr) {
    globalFactory->refCount.fetch_add(1, std::memory_order_relaxed);
    return &globalFactory->face;
  }
  auto* f = new (std::nothrow) PluginFactory;
  if (f == nullptr) return nullptr;
  f->face.vtbl = &factoryVtbl;
  globalFactory = f;
  return &f->face;
}

}  // namespace
}  // namespace korvan::bridge

extern "C" {

__attribute__((visibility("default"))) korvan::vst3::abi::IPluginFactory* GetPluginFactory() {
  korvan::bridge::awaitStartup();
  return korvan::bridge::korvanGetPluginFactory();
}

__attribute__((visibility("default"))) bool ModuleEntry(void*) {
  korvan::bridge::awaitStartup();
  return true;
}

__attribute__((visibility("default"))) bool ModuleExit() {
  korvan::bridge::awaitStartup();
  return true;
}

}  // extern "C"
