// Zero-filled buffers whose first element lies on a 64-byte boundary, for
// tables and work areas that the vector kernels read.
//
// Allocation is reported, never assumed: a size whose byte count overflows,
// or an allocation the system refuses, answers ErrOutOfMemory instead of a
// short buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <utility>

#include "internal/base/error.h"

namespace quandra::memory {

inline constexpr size_t AlignmentBytes = 64;

// "quandra: out of memory": a table or buffer could not be allocated.
const base::Error& ErrOutOfMemory();

// Byte count of n elements of `elem` bytes plus `extra`; false on overflow
// or for a negative n.
bool CheckedBytes(int64_t n, size_t elem, size_t extra, size_t& bytes);

// An owning, move-only, 64-byte aligned buffer of n elements.
template <class T>
class AlignedBuffer {
 public:
  AlignedBuffer() = default;
  AlignedBuffer(AlignedBuffer&& o) noexcept : data_(std::exchange(o.data_, nullptr)), size_(std::exchange(o.size_, 0)) {}
  AlignedBuffer& operator=(AlignedBuffer&& o) noexcept {
    if (this != &o) {
      Release();
      data_ = std::exchange(o.data_, nullptr);
      size_ = std::exchange(o.size_, 0);
    }
    return *this;
  }
  AlignedBuffer(const AlignedBuffer&) = delete;
  AlignedBuffer& operator=(const AlignedBuffer&) = delete;
  ~AlignedBuffer() { Release(); }

  std::span<T> span() const noexcept { return {data_, size_}; }
  T* data() const noexcept { return data_; }
  size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }

  // n < 1 gives an empty buffer and no allocation.
  static base::Result<AlignedBuffer> Make(int64_t n) {
    AlignedBuffer b;
    if (n < 1) return b;
    size_t bytes = 0;
    if (!CheckedBytes(n, sizeof(T), 0, bytes)) return ErrOutOfMemory();
    void* p = ::operator new(bytes, std::align_val_t{AlignmentBytes}, std::nothrow);
    if (!p) return ErrOutOfMemory();
    std::memset(p, 0, bytes);
    b.data_ = static_cast<T*>(p);
    b.size_ = static_cast<size_t>(n);
    return b;
  }

 private:
  void Release() {
    if (data_) ::operator delete(data_, std::align_val_t{AlignmentBytes});
    data_ = nullptr;
    size_ = 0;
  }
  T* data_ = nullptr;
  size_t size_ = 0;
};

// A zero-filled aligned buffer of n elements (empty for n < 1).
template <class T>
base::Result<AlignedBuffer<T>> AllocAligned(int64_t n) {
  static_assert(std::is_trivially_copyable_v<T>, "aligned buffers hold plain elements");
  return AlignedBuffer<T>::Make(n);
}

}  // namespace quandra::memory

#include "quandra/internal/fftypes/fftypes.h"

namespace quandra::memory {

inline base::Result<AlignedBuffer<Complex64>> AllocAlignedComplex64(int64_t n) { return AllocAligned<Complex64>(n); }
inline base::Result<AlignedBuffer<Complex128>> AllocAlignedComplex128(int64_t n) { return AllocAligned<Complex128>(n); }

}  // namespace quandra::memory
