// In-place detection shared by the any-size kernels: a call is in place when
// dst and src start at the same element. (Testing the lengths too would take
// a longer dst that starts at src for a separate buffer and overwrite input
// still to be read.) Any other overlap is outside the kernel contract.
#pragma once

#include <span>

namespace quandra::kernels {

template <class C>
inline bool SameStart(std::span<C> dst, std::span<const C> src) {
  return static_cast<const void*>(dst.data()) == static_cast<const void*>(src.data());
}

}  // namespace quandra::kernels
