// An IBStream over memory (C object). The stream is used by one thread at a
// time; its reference count is a plain counter.
#pragma once

#include <cstdint>

#include "korvan/pkg/vst3/abi.h"

namespace korvan::vst3 {

struct MemoryStream {
  const abi::IBStreamVtbl* lpVtbl;
  uint8_t* data;      // null until the first write
  int64_t size;       // bytes of content
  int64_t capacity;   // bytes allocated; bytes at or past size are zero
  int64_t pos;        // may lie beyond size
  uint32_t refCount;
  int seekable;       // 0: seek and tell answer 3
};

// A new empty stream with one reference; null when memory runs out.
MemoryStream* memStreamNew(int seekable);

// The largest content a memory stream grows to; a write past it answers 6.
inline constexpr int64_t kMemStreamLimit = 268435456;

}  // namespace korvan::vst3
