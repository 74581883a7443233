// Sequential byte streams for state data, and their in-memory forms.
//
// The component state passes through memory as a whole: the bridge reads the
// host's stream into bytes before a load and hands the host the bytes that a
// save wrote. Custom state code (a processor's own block) reads and writes
// through these interfaces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "internal/base/error.h"

namespace korvan::framework::state {

extern const base::Error ErrEOF;            // "EOF": no more data
extern const base::Error ErrUnexpectedEOF;  // "unexpected EOF": data ended inside a field
extern const base::Error ErrShortWrite;     // "short write"

class Reader {
 public:
  virtual ~Reader() = default;
  // Reads up to dst.size() bytes into dst and answers how many. At the end
  // of the data it answers 0 (for a non-empty dst) and no error; an error
  // means the source failed.
  virtual base::Result<size_t> Read(std::span<uint8_t> dst) = 0;
};

class Writer {
 public:
  virtual ~Writer() = default;
  // Writes all of src, or fails.
  virtual base::Error Write(std::span<const uint8_t> src) = 0;
};

// Fills dst completely. Ends of data answer ErrEOF when nothing was read and
// ErrUnexpectedEOF when part of dst was filled.
base::Error ReadFull(Reader& r, std::span<uint8_t> dst);
// Reads and drops exactly n bytes; a short source answers ErrEOF or
// ErrUnexpectedEOF as ReadFull does.
base::Error Skip(Reader& r, uint64_t n);
// Reads and drops everything up to the end of the data; only a source error fails.
base::Error Drain(Reader& r);
// Everything up to the end of the data, appended to out.
base::Error ReadAll(Reader& r, std::vector<uint8_t>& out);

// Little-endian helpers over ReadFull / Write.
base::Error ReadU32(Reader& r, uint32_t& v);
base::Error ReadU64(Reader& r, uint64_t& v);
base::Error ReadF64(Reader& r, double& v);
base::Error WriteU32(Writer& w, uint32_t v);
base::Error WriteU64(Writer& w, uint64_t v);
base::Error WriteF64(Writer& w, double v);

// Reads a byte span; the span must outlive the reader.
class SpanReader final : public Reader {
 public:
  explicit SpanReader(std::span<const uint8_t> data) : data_(data) {}
  base::Result<size_t> Read(std::span<uint8_t> dst) override;
  size_t Remaining() const { return data_.size() - pos_; }
  size_t Position() const { return pos_; }

 private:
  std::span<const uint8_t> data_;
  size_t pos_ = 0;
};

// At most n bytes of another reader, then the end of data.
class LimitedReader final : public Reader {
 public:
  LimitedReader(Reader& inner, uint64_t n) : inner_(inner), left_(n) {}
  base::Result<size_t> Read(std::span<uint8_t> dst) override;
  uint64_t Remaining() const { return left_; }

 private:
  Reader& inner_;
  uint64_t left_;
};

// Appends to a byte vector that it owns.
class BufferWriter final : public Writer {
 public:
  base::Error Write(std::span<const uint8_t> src) override;
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace korvan::framework::state
