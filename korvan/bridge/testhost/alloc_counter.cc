/*
 * Counts the allocations one thread makes between a start and a stop call. The replaced malloc
 * family and operator new forms pass each request through `count`, the freeing forms pass through
 * `uncount`, and the work itself goes to glibc's own entry points. The counters are thread-local,
 * so a block freed on another thread does not lower this thread's held figure. They keep their
 * values after the stop until the next start.
 */
#include "korvan/bridge/testhost/alloc_counter.h"

#include <cstdlib>
#include <new>

namespace {
thread_local bool counting = false;
thread_local long allocations = 0;
thread_local long held = 0;
thread_local size_t largest = 0;
inline void count(size_t n) {
  if (!counting) return;
  ++allocations;
  ++held;
  if (n > largest) largest = n;
}
// Blocks from before the start are not told apart: freeing one old block straight after the start
// leaves `held` at -1.
inline void uncount(void* p) {
  if (counting && p != nullptr) --held;
}
}  // namespace

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
extern "C" {
// Calling these names instead of malloc and free keeps the replacements below from calling
// themselves.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

void* malloc(size_t n) {
  count(n);
  return __libc_malloc(n);
}
void* calloc(size_t n, size_t s) {
  count(n * s);
  return __libc_calloc(n, s);
}
// Counts as one free and one allocation, so resizing a block leaves `held` level, while a null `p`
// adds one.
void* realloc(void* p, size_t n) {
  uncount(p);
  count(n);
  return __libc_realloc(p, n);
}
void* aligned_alloc(size_t a, size_t n) {
  count(n);
  return __libc_memalign(a, n);
}
int posix_memalign(void** out, size_t a, size_t n) {
  count(n);
  *out = __libc_memalign(a, n);
  // posix_memalign reports failure through its return value.
  return *out == nullptr ? 12 : 0;
}
void free(void* p) {
  uncount(p);
  __libc_free(p);
}
}

// Goes straight to glibc rather than through malloc above, which would count the request twice. A
// size of 0 becomes 1, so a null result can only mean failure. The count precedes the attempt, so
// failed requests count too.
void* operator new(size_t n) {
  count(n);
  if (void* p = __libc_malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
// The array form delegates and must not count again.
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  count(n);
  return __libc_malloc(n == 0 ? 1 : n);
}
void* operator new[](size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void* operator new(size_t n, std::align_val_t a) {
  count(n);
  if (void* p = __libc_memalign(static_cast<size_t>(a), n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n, std::align_val_t a) { return operator new(n, a); }
void operator delete(void* p) noexcept {
  uncount(p);
  __libc_free(p);
}
void operator delete[](void* p) noexcept {
  uncount(p);
  __libc_free(p);
}
void operator delete(void* p, size_t) noexcept {
  uncount(p);
  __libc_free(p);
}
void operator delete[](void* p, size_t) noexcept {
  uncount(p);
  __libc_free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  uncount(p);
  __libc_free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  uncount(p);
  __libc_free(p);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept {
  uncount(p);
  __libc_free(p);
}
void operator delete[](void* p, size_t, std::align_val_t) noexcept {
  uncount(p);
  __libc_free(p);
}
#endif

namespace korvan::testhost {

// The flag goes up last, after the counters are cleared.
void StartCountingAllocations() {
  allocations = 0;
  held = 0;
  largest = 0;
  counting = true;
}

long StopCountingAllocations() {
  counting = false;
  return allocations;
}

void CountAround(bool before) {
  if (before) {
    StartCountingAllocations();
  } else {
    StopCountingAllocations();
  }
}

long CountedAllocations() { return allocations; }

long HeldAllocations() { return held; }

size_t LargestAllocation() { return largest; }

}  // namespace korvan::testhost
