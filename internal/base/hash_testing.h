// Test support for tests that pin outputs bit for bit against hashes recorded
// earlier: a 64-bit FNV-1a hash over the bytes of values, and a fixed input
// sequence that is the same on every machine and standard library.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

namespace base::testing {

class Fnv1a {
 public:
  void AddBytes(const void* data, size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) hash_ = (hash_ ^ p[i]) * 1099511628211ull;
  }
  template <class T>
  void Add(std::span<const T> values) {
    AddBytes(values.data(), values.size_bytes());
  }
  void AddByte(unsigned char b) { AddBytes(&b, 1); }
  uint64_t Value() const { return hash_; }

 private:
  uint64_t hash_ = 14695981039346656037ull;
};

// splitmix64; Unit gives values in [-1, 1) that R holds exactly (24 or 53
// significant bits).
class PinSequence {
 public:
  explicit PinSequence(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  template <class R>
  R Unit() {
    constexpr int bits = sizeof(R) == 4 ? 24 : 53;
    const auto v = static_cast<int64_t>(Next() >> (64 - bits)) - (int64_t{1} << (bits - 1));
    return static_cast<R>(v) / static_cast<R>(int64_t{1} << (bits - 1));
  }

 private:
  uint64_t state_;
};

// A quiet float NaN with its sign and payload taken from r's high half, so
// that NaNs drawn from a PinSequence are told apart where two meet.
inline float QuietNaNOf(uint64_t r) {
  return std::bit_cast<float>(0x7fc00000u | (static_cast<uint32_t>(r >> 32) & 0x803fffffu));
}

// Whether this CPU keeps the first operand's NaN where two quiet NaNs meet
// in a scalar add, as x86 hardware does. Pins of which NaN survives hold
// only there (an emulator may pick by payload instead).
inline bool KeepsFirstOperandNaN() {
  float first = std::bit_cast<float>(0x7fc00001u);
  asm("addss %1, %0" : "+x"(first) : "x"(std::bit_cast<float>(0x7fc00002u)));
  return std::bit_cast<uint32_t>(first) == 0x7fc00001u;
}

}  // namespace base::testing
