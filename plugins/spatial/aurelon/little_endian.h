// Little-endian fields of the embedded meshes and the measurement files, read
// from bytes the caller has already checked are there.
#pragma once

#include <cstdint>
#include <cstring>

namespace aurelon {

inline uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

inline uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline float lef32(const uint8_t* p) {
  const uint32_t b = le32(p);
  float f;
  std::memcpy(&f, &b, 4);
  return f;
}

}  // namespace aurelon
