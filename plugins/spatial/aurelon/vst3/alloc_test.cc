// Aurelon's block road allocates nothing, kernel recomputation included: the
// module's calls to operator new and malloc land in this binary's
// replacements (exported with -rdynamic), which count what the test thread
// allocates while it runs blocks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <stdlib.h>

#include "korvan/bridge/testhost/host.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KORVAN_COUNTING 0
#else
#define KORVAN_COUNTING 1
#endif

namespace {
thread_local bool counting = false;
thread_local long allocations = 0;
inline void count() {
  if (counting) ++allocations;
}
}  // namespace

#if KORVAN_COUNTING
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

void* malloc(size_t n) {
  count();
  return __libc_malloc(n);
}
void* calloc(size_t n, size_t s) {
  count();
  return __libc_calloc(n, s);
}
void* realloc(void* p, size_t n) {
  count();
  return __libc_realloc(p, n);
}
void* aligned_alloc(size_t a, size_t n) {
  count();
  return __libc_memalign(a, n);
}
int posix_memalign(void** out, size_t a, size_t n) {
  count();
  *out = __libc_memalign(a, n);
  return *out == nullptr ? 12 : 0;
}
void free(void* p) { __libc_free(p); }
}

void* operator new(size_t n) {
  count();
  if (void* p = __libc_malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  count();
  return __libc_malloc(n == 0 ? 1 : n);
}
void* operator new[](size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void* operator new(size_t n, std::align_val_t a) {
  count();
  if (void* p = __libc_memalign(static_cast<size_t>(a), n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n, std::align_val_t a) { return operator new(n, a); }
void operator delete(void* p) noexcept { __libc_free(p); }
void operator delete[](void* p) noexcept { __libc_free(p); }
void operator delete(void* p, size_t) noexcept { __libc_free(p); }
void operator delete[](void* p, size_t) noexcept { __libc_free(p); }
void operator delete(void* p, std::align_val_t) noexcept { __libc_free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { __libc_free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { __libc_free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { __libc_free(p); }
#endif

namespace korvan::testhost {
namespace {

TEST(AurelonBlockRoad, AllocatesNothing) {
  if (!KORVAN_COUNTING) GTEST_SKIP() << "the sanitizer owns the allocator";
  ::unsetenv("KORVAN_AURELON_DATA_DIR");
  Module& m = LoadModule(AURELON_MODULE);
  IPluginFactory* f = m.getFactory();
  for (int32_t cls = 0; cls < 3; ++cls) {
    PClassInfo info{};
    ASSERT_EQ(f->vtbl->getClassInfo(f, cls, &info), kResultOk);
    Instance in = Create(f, info.cid);
    ASSERT_NE(in.audio, nullptr);
    ASSERT_EQ(in.component->vtbl->initialize(in.component, nullptr), kResultOk);
    ProcessSetup setup{0, kSample32, 256, 48000};
    // The counter sees the module's allocations: setup builds a context.
    allocations = 0;
    counting = true;
    ASSERT_EQ(in.audio->vtbl->setupProcessing(in.audio, &setup), kResultOk);
    counting = false;
    ASSERT_GT(allocations, 0);
    ASSERT_EQ(in.component->vtbl->setActive(in.component, 1), kResultOk);
    ASSERT_EQ(in.audio->vtbl->setProcessing(in.audio, 1), kResultOk);

    // The direction moves every 16 samples, so every run recomputes the
    // kernels; edition 0 also switches its interpolation and program.
    Block b({2}, {2}, 256);
    for (auto& ch : b.in[0]) ch.assign(256, 0.25f);
    ParamChanges changes;
    for (int32_t o = 0; o < 256; o += 16) {
      changes.Add(0, o, o / 256.0);
      changes.Add(1, o + 5, o / 512.0);
    }
    if (cls == 0) {
      changes.Add(3, 100, 1.0);
      changes.Add(5, 200, 0.5);
    }
    b.data.inputParameterChanges = &changes.face;

    allocations = 0;
    counting = true;
    for (int block = 0; block < 200; ++block) {
      changes.queues[0].points[0].second = (block % 7) / 7.0;
      if (in.audio->vtbl->process(in.audio, &b.data) != kResultOk) break;
    }
    counting = false;
    EXPECT_EQ(allocations, 0) << info.name;
  }
  f->vtbl->release(f);
}

}  // namespace
}  // namespace korvan::testhost
