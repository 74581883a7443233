#include "korvan/pkg/vst3/stream.h"

#include <algorithm>
#include <limits>

#include "korvan/pkg/vst3/errors.h"

namespace korvan::vst3 {
using namespace abi;

// The host stream's slots 3 to 6; the wrapper tests the stream first.
tresult stream_read(IBStream* s, void* buffer, int32_t count, int32_t* read) {
  return s->vtbl->read(s, buffer, count, read);
}
tresult stream_write(IBStream* s, void* buffer, int32_t count, int32_t* written) {
  return s->vtbl->write(s, buffer, count, written);
}
tresult stream_seek(IBStream* s, int64_t position, int32_t mode, int64_t* result) {
  return s->vtbl->seek(s, position, mode, result);
}
tresult stream_tell(IBStream* s, int64_t* position) { return s->vtbl->tell(s, position); }

std::optional<StreamWrapper> NewStreamWrapper(IBStream* stream) {
  if (stream == nullptr) return std::nullopt;
  return StreamWrapper(stream);
}

std::pair<int32_t, base::Error> StreamWrapper::Read(std::span<uint8_t> buffer) const {
  if (stream_ == nullptr) return {0, ErrNilStream()};
  if (buffer.empty()) return {0, {}};
  const int32_t want = static_cast<int32_t>(
      std::min<size_t>(buffer.size(), static_cast<size_t>(std::numeric_limits<int32_t>::max())));
  int32_t got = 0;
  const tresult r = stream_read(stream_, buffer.data(), want, &got);
  if (r != kResultOk) return {0, StreamError("read", r)};
  if (got < 0 || got > want) return {0, ErrInvalidLength()};
  return {got, {}};
}

std::pair<int32_t, base::Error> StreamWrapper::Write(std::span<const uint8_t> buffer) const {
  if (stream_ == nullptr) return {0, ErrNilStream()};
  if (buffer.empty()) return {0, {}};
  const int32_t want = static_cast<int32_t>(
      std::min<size_t>(buffer.size(), static_cast<size_t>(std::numeric_limits<int32_t>::max())));
  int32_t wrote = 0;
  const tresult r = stream_write(stream_, const_cast<uint8_t*>(buffer.data()), want, &wrote);
  if (r != kResultOk) return {0, StreamError("write", r)};
  if (wrote != want) return {wrote, ErrShortWrite()};
  return {wrote, {}};
}

base::Result<int64_t> StreamWrapper::Seek(int64_t position, int32_t mode) const {
  if (stream_ == nullptr) return ErrNilStream();
  int64_t result = 0;
  const tresult r = stream_seek(stream_, position, mode, &result);
  if (r != kResultOk) return StreamError("seek", r);
  return result;
}

base::Result<int64_t> StreamWrapper::Tell() const {
  if (stream_ == nullptr) return ErrNilStream();
  int64_t pos = 0;
  const tresult r = stream_tell(stream_, &pos);
  if (r != kResultOk) return StreamError("tell", r);
  return pos;
}

base::Result<std::vector<uint8_t>> StreamWrapper::ReadAll() const {
  if (stream_ == nullptr) return ErrNilStream();
  auto cur = Tell();
  if (!cur) return readAllChunked();
  auto end = Seek(0, SeekEnd);
  if (!end) return readAllChunked();
  // The host answers any positions it likes: negative ones cannot be, and
  // with both at or above 0 their difference cannot overflow.
  if (*cur < 0 || *end < 0) return ErrInvalidLength();
  if (*end <= *cur) {
    // Nothing left to read: the stream goes back to where the caller had it.
    if (auto back = Seek(*cur, SeekSet); !back) return back.error();
    return std::vector<uint8_t>{};
  }
  const int64_t length = *end - *cur;
  if (length > MaxStreamSize) return ErrInvalidLength();
  if (auto back = Seek(*cur, SeekSet); !back) return readAllChunked();
  return readAtMost(static_cast<size_t>(length));
}

base::Result<std::vector<uint8_t>> StreamWrapper::readAtMost(size_t length) const {
  // The end the host claims is only a bound: the buffer grows with the bytes
  // that arrive (each read asks for at most as much as is already in), so a
  // stream that claims far more than it holds costs only what it holds.
  std::vector<uint8_t> data;
  while (data.size() < length) {
    const size_t have = data.size();
    const size_t want = std::min(length - have, std::max(have, static_cast<size_t>(readChunkSize)));
    data.resize(have + want);
    auto [n, err] = Read(std::span<uint8_t>(data).subspan(have));
    if (err) return err;
    data.resize(have + static_cast<size_t>(n));
    if (n == 0) break;
  }
  return data;
}

base::Result<std::vector<uint8_t>> StreamWrapper::readAllChunked() const {
  std::vector<uint8_t> out;
  uint8_t chunk[readChunkSize];
  for (;;) {
    auto [n, err] = Read(chunk);
    if (err) return err;
    if (n == 0) break;
    if (static_cast<int64_t>(out.size()) + n > MaxStreamSize) return ErrInvalidLength();
    out.insert(out.end(), chunk, chunk + n);
    if (n < readChunkSize) break;
  }
  return out;
}

}  // namespace korvan::vst3
