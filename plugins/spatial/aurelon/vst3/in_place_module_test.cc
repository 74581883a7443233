// The shipped module loaded while no thread can be created, so that it starts
// up in place inside dlopen, next to the same module loaded as usual (from a
// copy of the bundle, which the loader takes for another library): the
// factories agree and every class processes audio bit for bit alike.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "korvan/bridge/testhost/host.h"

namespace {
constinit std::atomic<bool> refuseThreads{false};
constinit std::atomic<int> refused{0};
}  // namespace

// The module's pthread_create binds to this one, as the executable's symbols
// come first.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*run)(void*), void* arg) {
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const auto next = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  if (refuseThreads.load()) {
    refused.fetch_add(1);
    return EAGAIN;
  }
  return next(thread, attr, run, arg);
}

namespace korvan::testhost {
namespace {

namespace fs = std::filesystem;

// The factory of the module at `path`, loaded now (a library is loaded once
// per file).
IPluginFactory* Open(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  EXPECT_NE(handle, nullptr) << dlerror();
  if (handle == nullptr) return nullptr;
  auto get = reinterpret_cast<IPluginFactory* (*)()>(dlsym(handle, "GetPluginFactory"));
  return get != nullptr ? get() : nullptr;
}

// Output of `blocks` blocks of 256 samples of a fixed noise through an
// instance of the class at `index`.
std::vector<float> Output(IPluginFactory* factory, int32_t index, int blocks) {
  Instance in = CreateAt(factory, index);
  EXPECT_NE(in.component, nullptr);
  if (in.component == nullptr) return {};
  EXPECT_EQ(StartProcessing(in, 256), "");
  in.controller->vtbl->setParamNormalized(in.controller, 0, 0.3);  // a direction between measurements
  std::vector<float> out;
  uint32_t seed = 12345;
  for (int b = 0; b < blocks; ++b) {
    Block block({2}, {2}, 256);
    for (auto& channel : block.in[0]) {
      for (float& v : channel) {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
      }
    }
    EXPECT_EQ(in.audio->vtbl->process(in.audio, &block.data), kResultOk);
    for (const auto& channel : block.out[0]) out.insert(out.end(), channel.begin(), channel.end());
  }
  return out;
}

std::vector<std::string> ClassNames(IPluginFactory* factory) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < factory->vtbl->countClasses(factory); ++i) {
    PClassInfo info{};
    EXPECT_EQ(factory->vtbl->getClassInfo(factory, i, &info), kResultOk);
    names.emplace_back(info.name);
    names.emplace_back(reinterpret_cast<const char*>(info.cid), 16);
  }
  return names;
}

TEST(ModuleInPlace, StartsUpLikeTheThreadRoad) {
  ::unsetenv("KORVAN_AURELON_DATA_DIR");  // each bundle's own files
  const fs::path built = fs::path(AURELON_MODULE).parent_path().parent_path().parent_path();
  char tmpl[] = "/tmp/aurelon-in-place-XXXXXX";
  const fs::path dir = mkdtemp(tmpl);
  fs::copy(built, dir / "Aurelon.vst3", fs::copy_options::recursive);
  const std::string copy = (dir / "Aurelon.vst3/Contents/x86_64-linux/Aurelon.so").string();

  refuseThreads = true;
  IPluginFactory* inPlace = Open(copy);
  refuseThreads = false;
  EXPECT_EQ(refused.load(), 1);  // the start-up thread, and no other
  IPluginFactory* usual = Open(AURELON_MODULE);
  ASSERT_NE(inPlace, nullptr);
  ASSERT_NE(usual, nullptr);
  ASSERT_NE(inPlace, usual);

  PFactoryInfo a{}, b{};
  ASSERT_EQ(inPlace->vtbl->getFactoryInfo(inPlace, &a), kResultOk);
  ASSERT_EQ(usual->vtbl->getFactoryInfo(usual, &b), kResultOk);
  EXPECT_STREQ(a.vendor, b.vendor);
  ASSERT_EQ(ClassNames(inPlace), ClassNames(usual));
  ASSERT_EQ(inPlace->vtbl->countClasses(inPlace), 3);
  for (int32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const std::vector<float> x = Output(inPlace, i, 8), y = Output(usual, i, 8);
    ASSERT_EQ(x.size(), y.size());
    EXPECT_TRUE(std::any_of(x.begin(), x.end(), [](float v) { return v != 0; }));
    EXPECT_EQ(std::memcmp(x.data(), y.data(), x.size() * sizeof(float)), 0);
  }
  inPlace->vtbl->release(unknownOf(inPlace));
  usual->vtbl->release(unknownOf(usual));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace korvan::testhost
