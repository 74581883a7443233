// Nothing on the block road allocates: the module's calls to operator new and
// malloc land in this binary's replacements (exported with -rdynamic), which
// count what the test thread allocates while it runs blocks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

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

TEST(BlockRoad, AllocatesNothing) {
  if (!KORVAN_COUNTING) GTEST_SKIP() << "the sanitizer owns the allocator";
  Module& m = LoadModule(KORVAN_TEST_MODULE);
  IPluginFactory* f = m.getFactory();
  PClassInfo info{};
  ASSERT_EQ(f->vtbl->getClassInfo(f, 1, &info), kResultOk);  // the recorder
  {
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

    // Dense automation: two parameters with a point every 8 samples, a
    // program change and 16 notes in every block.
    Block b({2}, {4}, 256);
    ParamChanges changes;
    for (int32_t o = 0; o < 256; o += 8) {
      changes.Add(1, o, o / 256.0);
      changes.Add(2, o + 3, 1.0 - o / 256.0);
    }
    changes.Add(5, 128, 0.5);
    EventList notes, out;
    for (int32_t k = 0; k < 16; ++k) notes.NoteOn(k * 16, 0, static_cast<int16_t>(40 + k), 0.8f);
    out.events.reserve(1 << 16);
    b.data.inputParameterChanges = &changes.face;
    b.data.inputEvents = &notes.face;
    b.data.outputEvents = &out.face;

    allocations = 0;
    counting = true;
    for (int block = 0; block < 2000; ++block) {
      if (block % 1000 == 0) out.events.clear();
      changes.queues.back().points.back().second = (block % 3) / 2.0;
      if (in.audio->vtbl->process(in.audio, &b.data) != kResultOk) break;
    }
    counting = false;
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(out.events.size(), 1000u * 16);
    // A controller-side pick while processing is picked up without allocating too.
    counting = true;
    in.controller->vtbl->setParamNormalized(in.controller, 5, 0.0);
    in.audio->vtbl->process(in.audio, &b.data);
    counting = false;
    EXPECT_EQ(allocations, 0);
  }
  f->vtbl->release(f);
}

}  // namespace
}  // namespace korvan::testhost
