// Reads and writes of byte sequences over a host IBStream.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "internal/base/error.h"
#include "korvan/pkg/vst3/abi.h"

namespace korvan::vst3 {

using abi::IBStream;
using abi::tresult;

// The largest state ReadAll accepts.
inline constexpr int64_t MaxStreamSize = 268435456;
inline constexpr int64_t readChunkSize = 4096;
inline constexpr int32_t SeekSet = 0;
inline constexpr int32_t SeekCur = 1;
inline constexpr int32_t SeekEnd = 2;

// A host stream, made for one host call and used only within it.
class StreamWrapper {
 public:
  explicit StreamWrapper(IBStream* stream) : stream_(stream) {}

  // The bytes read; an empty buffer answers 0 without calling the host.
  std::pair<int32_t, base::Error> Read(std::span<uint8_t> buffer) const;
  // The bytes written; a short write answers the count with ErrShortWrite.
  std::pair<int32_t, base::Error> Write(std::span<const uint8_t> buffer) const;
  base::Result<int64_t> Seek(int64_t position, int32_t mode) const;
  base::Result<int64_t> Tell() const;
  // Every byte from the current position to the end, at most MaxStreamSize.
  // An end at or before the current position answers no bytes, with the
  // stream put back at the current position. A negative position or a span
  // above the cap fails with ErrInvalidLength.
  // Memory grows with the bytes that arrive, not with the end claimed.
  base::Result<std::vector<uint8_t>> ReadAll() const;

 private:
  base::Result<std::vector<uint8_t>> readAllChunked() const;
  // Reads until `length` bytes are in or a read answers none.
  base::Result<std::vector<uint8_t>> readAtMost(size_t length) const;
  IBStream* stream_;
};

tresult stream_read(IBStream* stream, void* buffer, int32_t count, int32_t* bytesRead);
tresult stream_write(IBStream* stream, void* buffer, int32_t count, int32_t* bytesWritten);
tresult stream_seek(IBStream* stream, int64_t position, int32_t mode, int64_t* result);
tresult stream_tell(IBStream* stream, int64_t* position);

// None for a null stream.
std::optional<StreamWrapper> NewStreamWrapper(IBStream* stream);

}  // namespace korvan::vst3
