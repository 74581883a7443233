/*
 * Compares raw identifier bytes, checking for null before memcmp touches them.
 */
#include "korvan/pkg/vst3/abi.h"

#include <cstring>

namespace korvan::vst3::abi {

bool SameUID(const void* iid, const UID& u) noexcept {
  return iid != nullptr && std::memcmp(iid, u.data(), u.size()) == 0;
}

}  // namespace korvan::vst3::abi
