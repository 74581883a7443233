// Counts every heap allocation while the convolver streams and swaps kernels:
// the audio-thread road must allocate nothing. The global allocators are
// replaced, hence a test binary of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "hollin/dsp/conv/partitioned.h"
#include "hollin/dsp/conv/signal_testing.h"
#include "quandra/startup.h"

namespace {

// Both atomics are constant-initialised, so the allocators may run during static initialisation,
// before main. Relaxed order is enough: the count is a plain tally and guards no other data.
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

// An align of 0, the default, takes the malloc branch. Where malloc below is replaced as well, one
// operator new can count twice, so only a total of zero is exact; other totals are upper bounds.
void* counted(size_t n, size_t align = 0) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  // aligned_alloc wants a size that is a multiple of the alignment: n = 100 at 64 becomes (100 +
  // 63) / 64 * 64 = 128. A zero-byte malloc may return null without failing, so it asks for 1.
  void* p = align > alignof(std::max_align_t) ? std::aligned_alloc(align, (n + align - 1) / align * align)
                                              : std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

void* operator new(size_t n) { return counted(n); }
void* operator new[](size_t n) { return counted(n); }
void* operator new(size_t n, std::align_val_t a) { return counted(n, static_cast<size_t>(a)); }
void* operator new[](size_t n, std::align_val_t a) { return counted(n, static_cast<size_t>(a)); }
// The non-throwing forms too (the library's aligned buffers use them), so
// that every delete below frees memory this file allocated.
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  // The function is noexcept, so a bad_alloc that escaped would end the program; it becomes the
  // null that nothrow callers test for.
  try {
    return counted(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void* operator new(size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  try {
    return counted(n, static_cast<size_t>(a));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](size_t n, std::align_val_t a, const std::nothrow_t& t) noexcept { return operator new(n, a, t); }
// free takes memory from malloc and aligned_alloc alike, so these forms can ignore size and
// alignment.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { std::free(p); }

// The C allocator too, except under AddressSanitizer, which owns it.
#if !defined(__SANITIZE_ADDRESS__)
extern "C" {
// glibc's own entry points. Forwarding to them keeps the replacements from calling themselves.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void* malloc(size_t n) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(n, size);
}
// Counted even when the block shrinks or stays where it is.
void* realloc(void* p, size_t n) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(p, n);
}
void* aligned_alloc(size_t align, size_t n) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_memalign(align, n);
}
}
#endif

namespace {

using hollin::dsp::conv::RandomSignal;

// Shows that the hooks are live; without it, a zero in the next test could mean that nothing was
// counted. The vector object and its 100 floats already make two.
TEST(PartitionedConvolutionAllocations, CountingWorks) {
  counting = true;
  auto* v = new std::vector<float>(100);
  void* p = std::malloc(10);
  counting = false;
  std::free(p);
  delete v;
  EXPECT_GE(allocations.exchange(0), 2);
}

TEST(PartitionedConvolutionAllocations, NoneInProcessBlockOrReplaceKernel) {
  const std::vector<float> k1 = RandomSignal(512, 1), k2 = RandomSignal(512, 2), x = RandomSignal(6000, 3);
  std::vector<float> y(x.size());
  quandra::EnsureStartedForTesting();
  auto c = hollin::dsp::conv::NewPartitionedConvolution32WithKernelUpdates(k1, 6, 13);
  ASSERT_TRUE(c.ok());
  auto& conv = **c;
  // One cycle is 1828 samples, so 6000 take three cycles and five more calls, the last cut from
  // 1000 to 323.
  const size_t blocks[] = {1, 63, 64, 65, 1000, 7, 128, 500};

  allocations = 0;
  counting = true;
  size_t pos = 0;
  // Results are folded into a flag because a failing EXPECT would itself allocate while counting
  // is on.
  bool ok = true;
  for (size_t i = 0; pos < x.size(); ++i) {
    const size_t n = std::min(blocks[i % 8], x.size() - pos);
    ok = ok && conv.ProcessBlock(std::span(x).subspan(pos, n), std::span(y).subspan(pos, n)).ok();
    // Replacement falls on i = 0, 3, 6 and so on, whose parity alternates, so the kernels swap
    // each time.
    if (i % 3 == 0) ok = ok && conv.ReplaceKernel(i % 2 ? k1 : k2).ok();
    pos += n;
  }
  conv.Reset();
  counting = false;
  EXPECT_TRUE(ok);
  EXPECT_EQ(allocations.load(), 0);
}

}  // namespace
