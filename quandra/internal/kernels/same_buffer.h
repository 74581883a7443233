// In-place detection and the first answers shared by the any-size kernels.
//
// A call is in place when
// dst and src start at the same element. (Testing the lengths too would take
// a longer dst that starts at src for a separate buffer and overwrite input
// still to be read.) Any other overlap is outside the kernel contract.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

namespace quandra::kernels {

template <class C>
inline bool SameStart(std::span<C> dst, std::span<const C> src) {
  return static_cast<const void*>(dst.data()) == static_cast<const void*>(src.data());
}

// What a kernel answers before its own length test: an empty transform is
// done, a dst, twiddle or scratch shorter than src is refused, and one point
// is a copy. Empty when the kernel has the transform to do.
template <class C>
inline std::optional<bool> FirstAnswer(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle,
                                       std::span<C> scratch) {
  const std::size_t n = src.size();
  if (n == 0) return true;
  if (dst.size() < n || twiddle.size() < n || scratch.size() < n) return false;
  if (n == 1) {
    dst[0] = src[0];
    return true;
  }
  return std::nullopt;
}

}  // namespace quandra::kernels
