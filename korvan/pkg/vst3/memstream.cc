/*
 * Implements a growable byte stream in memory behind a table of C-style functions. memStreamNew
 * hands out a zeroed record carrying that table, and the functions get from the interface pointer
 * back to the record through of. Reading, writing and seeking share one position, writes make room
 * through grow, and the release that drops the last reference frees buffer and record together.
 */
#include "korvan/pkg/vst3/memstream.h"

#include <cstdlib>
#include <cstring>

namespace korvan::vst3 {

using namespace abi;

namespace {

template <class Interface>
MemoryStream* of(Interface* s) {
  return recordOf<MemoryStream>(s);
}

tresult memStreamQueryInterface(FUnknown* s, const char* iid, void** obj) {
  if (s == nullptr || obj == nullptr) return kInvalidArgument;
  if (iid == nullptr) return kInvalidArgument;
  if (SameUID(iid, kIBStreamIID) || SameUID(iid, kFUnknownIID)) {
    // The pointer handed out carries its own reference, which the receiver has to release.
    ++of(s)->refCount;
    *obj = s;
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

uint32_t memStreamAddRef(FUnknown* s) {
  if (s == nullptr) return 0;
  return ++of(s)->refCount;
}

uint32_t memStreamRelease(FUnknown* s) {
  if (s == nullptr) return 0;
  MemoryStream* m = of(s);
  // The count is kept in a local because the record may be freed before the return.
  const uint32_t n = --m->refCount;
  if (n == 0) {
    std::free(m->data);
    std::free(m);
  }
  return n;
}

tresult memStreamRead(IBStream* s, void* buffer, int32_t count, int32_t* bytesRead) {
  if (s == nullptr || count < 0 || (buffer == nullptr && count > 0)) return kInvalidArgument;
  MemoryStream* m = of(s);
  // A position beyond the end leaves 0 bytes, and the read still succeeds. With size 10 and
  // position 8, a request for 5 gets 2.
  const int64_t left = m->size > m->pos ? m->size - m->pos : 0;
  const int64_t n = count < left ? count : left;
  if (n > 0) std::memcpy(buffer, m->data + m->pos, static_cast<size_t>(n));
  m->pos += n;
  if (bytesRead != nullptr) *bytesRead = static_cast<int32_t>(n);
  return kResultOk;
}

// Room for `need` bytes; the new bytes up to the capacity are zero. A stream
// never grows past kMemStreamLimit: a seek far beyond the end followed by a
// write must not ask for (and zero) terabytes.
bool grow(MemoryStream* m, int64_t need) {
  if (need <= m->capacity) return true;
  if (need > kMemStreamLimit) return false;
  // Capacity doubles from 64, so a need of 100 on an empty stream allocates 128.
  int64_t cap = m->capacity == 0 ? 64 : m->capacity;
  while (cap < need) cap *= 2;
  if (cap > kMemStreamLimit) cap = kMemStreamLimit;
  auto* p = static_cast<uint8_t*>(std::realloc(m->data, static_cast<size_t>(cap)));
  // A failed realloc leaves the old block valid, and m->data still owns it.
  if (p == nullptr) return false;
  // Clearing from size onward makes a skipped gap read as zeros: with size 3, writing 2 bytes at
  // position 10 leaves bytes 3 to 9 zero and size 12.
  std::memset(p + m->size, 0, static_cast<size_t>(cap - m->size));
  m->data = p;
  m->capacity = cap;
  return true;
}

tresult memStreamWrite(IBStream* s, void* buffer, int32_t count, int32_t* bytesWritten) {
  if (s == nullptr || count < 0 || (buffer == nullptr && count > 0)) return kInvalidArgument;
  MemoryStream* m = of(s);
  int64_t end = 0;
  // A seek can put the position near the int64 maximum, hence the checked addition. Failing here
  // leaves position, size and content as they were.
  if (__builtin_add_overflow(m->pos, static_cast<int64_t>(count), &end) || !grow(m, end)) return kOutOfMemory;
  if (count > 0) std::memcpy(m->data + m->pos, buffer, static_cast<size_t>(count));
  m->pos = end;
  if (end > m->size) m->size = end;
  if (bytesWritten != nullptr) *bytesWritten = count;
  return kResultOk;
}

tresult memStreamSeek(IBStream* s, int64_t position, int32_t mode, int64_t* result) {
  if (s == nullptr) return kInvalidArgument;
  MemoryStream* m = of(s);
  if (!m->seekable) return kNotImplemented;
  int64_t base = 0;
  switch (mode) {
    case 0:
      if (position < 0) return kInvalidArgument;
      break;
    case 1: base = m->pos; break;
    case 2: base = m->size; break;
    default: return kInvalidArgument;
  }
  int64_t next = 0;
  // The target may pass the end but not fall below 0: from size 10, mode 2 with -4 gives 6. The
  // position moves only after this check.
  if (__builtin_add_overflow(base, position, &next) || next < 0) return kInvalidArgument;
  m->pos = next;
  if (result != nullptr) *result = next;
  return kResultOk;
}

tresult memStreamTell(IBStream* s, int64_t* position) {
  if (s == nullptr || position == nullptr) return kInvalidArgument;
  MemoryStream* m = of(s);
  if (!m->seekable) return kNotImplemented;
  *position = m->pos;
  return kResultOk;
}

// The initialisers are positional, so their order must match the fields of IBStreamVtbl.
constexpr IBStreamVtbl memStreamVtbl = {
    memStreamQueryInterface, memStreamAddRef, memStreamRelease, memStreamRead,
    memStreamWrite,          memStreamSeek,   memStreamTell,
};

}  // namespace

MemoryStream* memStreamNew(int seekable) {
  // Zeroed memory means null data and zero capacity, so the first grow's realloc acts as a plain
  // allocation.
  auto* m = static_cast<MemoryStream*>(std::calloc(1, sizeof(MemoryStream)));
  if (m == nullptr) return nullptr;
  m->lpVtbl = &memStreamVtbl;
  m->refCount = 1;
  m->seekable = seekable;
  return m;
}

}  // namespace korvan::vst3
