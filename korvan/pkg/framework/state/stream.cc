/*
 * Moves state bytes between sources, sinks and fixed-width numbers. The free functions loop over a
 * Reader, which may give fewer bytes than asked and marks the end with a count of 0; functions
 * that need a fixed amount turn that end into an error, the others finish normally. The number
 * helpers sit on ReadFull and a single Write, and the classes at the bottom supply in-memory and
 * length-limited ends for the same loops.
 */
#include "korvan/pkg/framework/state/stream.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace korvan::framework::state {

const base::Error ErrEOF = base::Error::New("EOF");
const base::Error ErrUnexpectedEOF = base::Error::New("unexpected EOF");
const base::Error ErrShortWrite = base::Error::New("short write");

base::Error ReadFull(Reader& r, std::span<uint8_t> dst) {
  size_t got = 0;
  while (got < dst.size()) {
    auto n = r.Read(dst.subspan(got));
    if (!n.ok()) return n.error();
    // With 5 bytes left and 8 wanted, one read gives 5 and the next 0, so the answer is
    // ErrUnexpectedEOF; with nothing left it is ErrEOF. An empty dst never gets here and succeeds.
    if (*n == 0) return got == 0 ? ErrEOF : ErrUnexpectedEOF;
    got += *n;
  }
  return {};
}

base::Error Skip(Reader& r, uint64_t n) {
  std::array<uint8_t, 4096> sink;
  uint64_t done = 0;
  while (done < n) {
    // The minimum is taken in 64 bits before narrowing, so a large n is not cut off. For n = 5000
    // the requests are 4096, then 904.
    size_t want = static_cast<size_t>(std::min<uint64_t>(sink.size(), n - done));
    auto got = r.Read(std::span(sink).first(want));
    if (!got.ok()) return got.error();
    if (*got == 0) return done == 0 ? ErrEOF : ErrUnexpectedEOF;
    done += *got;
  }
  return {};
}

base::Error Drain(Reader& r) {
  std::array<uint8_t, 4096> sink;
  for (;;) {
    auto got = r.Read(sink);
    if (!got.ok()) return got.error();
    if (*got == 0) return {};
  }
}

base::Error ReadAll(Reader& r, std::vector<uint8_t>& out) {
  std::array<uint8_t, 4096> chunk;
  for (;;) {
    auto got = r.Read(chunk);
    // Chunks appended before a failure stay in out.
    if (!got.ok()) return got.error();
    if (*got == 0) return {};
    out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(*got));
  }
}

namespace {

template <class T>
base::Error ReadLE(Reader& r, T& v) {
  std::array<uint8_t, sizeof(T)> b;
  if (auto err = ReadFull(r, b)) return err;
  uint64_t u = 0;
  // The first byte is the lowest: 01 02 00 00 gives 0x0201. Each byte is widened before the shift
  // because the shift reaches 56 for 8-byte values.
  for (size_t i = 0; i < sizeof(T); ++i) u |= uint64_t{b[i]} << (8 * i);
  v = static_cast<T>(u);
  return {};
}

template <class T>
base::Error WriteLE(Writer& w, T v) {
  std::array<uint8_t, sizeof(T)> b;
  for (size_t i = 0; i < sizeof(T); ++i) b[i] = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i));
  return w.Write(b);
}

}  // namespace

base::Error ReadU32(Reader& r, uint32_t& v) { return ReadLE(r, v); }
base::Error ReadU64(Reader& r, uint64_t& v) { return ReadLE(r, v); }
base::Error ReadF64(Reader& r, double& v) {
  uint64_t bits = 0;
  if (auto err = ReadLE(r, bits)) return err;
  v = std::bit_cast<double>(bits);
  return {};
}
base::Error WriteU32(Writer& w, uint32_t v) { return WriteLE(w, v); }
base::Error WriteU64(Writer& w, uint64_t v) { return WriteLE(w, v); }
base::Error WriteF64(Writer& w, double v) { return WriteLE(w, std::bit_cast<uint64_t>(v)); }

base::Result<size_t> SpanReader::Read(std::span<uint8_t> dst) {
  size_t n = std::min(dst.size(), Remaining());
  // An empty span may have a null pointer, which memcpy must not get even for zero bytes.
  if (n) std::memcpy(dst.data(), data_.data() + pos_, n);
  pos_ += n;
  return n;
}

base::Result<size_t> LimitedReader::Read(std::span<uint8_t> dst) {
  if (left_ == 0) return size_t{0};
  if (dst.size() > left_) dst = dst.first(static_cast<size_t>(left_));
  auto n = inner_.Read(dst);
  // A failed read leaves the allowance as it was; a short one uses up only what arrived.
  if (n.ok()) left_ -= *n;
  return n;
}

base::Error BufferWriter::Write(std::span<const uint8_t> src) {
  bytes_.insert(bytes_.end(), src.begin(), src.end());
  return {};
}

}  // namespace korvan::framework::state
