/*
 * Saves and restores registered parameters and an optional custom block as one forward-only byte
 * stream. Save writes each field in order, but collects the custom payload in memory first because
 * its length precedes it. Load mirrors that order, keeps the recognised values in a pending list
 * and sets them only after the custom block has been dealt with. Failures return at once with the
 * failing step named in front of the wrapped cause, which callers can still match with Is.
 */
#include "korvan/pkg/framework/state/state.h"

#include <array>
#include <cstring>
#include <limits>
#include <vector>

#include "internal/base/format.h"

namespace korvan::framework::state {

const base::Error ErrInvalidFormat = base::Error::New("invalid state format");
const base::Error ErrNilRegistry = base::Error::New("state manager requires a parameter registry");
const base::Error ErrUnsupportedVersion = base::Error::New("unsupported state version");
const base::Error ErrNoCustomLoader =
    base::Error::New("state contains custom data but no custom load function is registered");

namespace {

constexpr std::array<uint8_t, magicHeaderSize> kMagic = {'K', 'O', 'R', 'V', 'A', 'N'};

}  // namespace

base::Error Manager::Save(Writer& w) const {
  if (registry_ == nullptr) return ErrNilRegistry;
  // The order of this list becomes the record order. Each value is read as its record is written,
  // so the stream is not a snapshot of one instant if values change meanwhile.
  const std::vector<param::Parameter*> params = registry_->All();

  if (auto err = w.Write(kMagic)) return base::Errorf("write state header: %w", err);
  if (auto err = WriteU32(w, FormatVersion)) return base::Errorf("write state version: %w", err);
  // Load reads the count as a signed 32-bit number and refuses negatives, so a larger count could
  // not be read back.
  if (params.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    return base::Errorf("%w: %d parameters exceed the format limit", ErrInvalidFormat, params.size());
  }
  if (auto err = WriteU32(w, static_cast<uint32_t>(params.size()))) {
    return base::Errorf("write parameter count: %w", err);
  }
  for (const param::Parameter* p : params) {
    if (auto err = WriteU32(w, p->ID)) return base::Errorf("write parameter %d id: %w", p->ID, err);
    if (auto err = WriteF64(w, p->GetNormalized())) {
      return base::Errorf("write parameter %d value: %w", p->ID, err);
    }
  }

  if (!save_) {
    if (auto err = WriteU32(w, 0)) return base::Errorf("write custom state marker: %w", err);
    return {};
  }
  // Nothing of the custom block reaches w until save_ has succeeded. If it fails, w already holds
  // the header and the records but no marker, so the caller must discard that output.
  BufferWriter payload;
  if (auto err = save_(payload)) return base::Errorf("save custom state: %w", err);
  if (auto err = WriteU32(w, 1)) return base::Errorf("write custom state marker: %w", err);
  if (auto err = WriteU64(w, payload.Bytes().size())) return base::Errorf("write custom state length: %w", err);
  if (auto err = w.Write(payload.Bytes())) return base::Errorf("write custom state: %w", err);
  return {};
}

base::Error Manager::Load(Reader& r) const {
  if (registry_ == nullptr) return ErrNilRegistry;

  std::array<uint8_t, magicHeaderSize> magic;
  if (auto err = ReadFull(r, magic)) return base::Errorf("read state header: %w", err);
  if (magic != kMagic) return base::Errorf("%w: bad magic header", ErrInvalidFormat);

  uint32_t version = 0;
  if (auto err = ReadU32(r, version)) return base::Errorf("read state version: %w", err);
  if (version < 1 || version > FormatVersion) {
    return base::Errorf("%w: %d (supported: 1..%d)", ErrUnsupportedVersion, version, FormatVersion);
  }

  uint32_t rawCount = 0;
  if (auto err = ReadU32(r, rawCount)) return base::Errorf("read parameter count: %w", err);
  // Counts from 0x80000000 up turn negative here; 0xFFFFFFFF, for example, is reported as -1.
  const int32_t count = static_cast<int32_t>(rawCount);
  if (count < 0) return base::Errorf("%w: negative parameter count %d", ErrInvalidFormat, count);

  // Nothing is applied until the whole stream has been read and accepted.
  // The list grows only with records actually read, never by the stored count.
  struct Pending {
    param::Parameter* param;
    double value;
  };
  std::vector<Pending> pending;
  for (int32_t i = 0; i < count; ++i) {
    uint32_t id = 0;
    double value = 0;
    if (auto err = ReadU32(r, id)) return base::Errorf("read parameter id: %w", err);
    if (auto err = ReadF64(r, value)) return base::Errorf("read parameter %d value: %w", id, err);
    // The lookup comes after both fields are read, so an unknown id still consumes its 12 bytes
    // and the next record stays aligned.
    if (param::Parameter* p = registry_->Get(id)) pending.push_back({p, value});
  }

  // Stays empty, meaning success, unless a custom block is found without a loader. That case must
  // not return early, or the parameter values would be lost.
  base::Error custom;
  uint32_t marker = 0;
  if (auto err = ReadU32(r, marker)) return base::Errorf("read custom state marker: %w", err);
  if (marker != 0) {
    if (version >= customStateFramedVersion) {
      uint64_t length = 0;
      if (auto err = ReadU64(r, length)) return base::Errorf("read custom state length: %w", err);
      // The limit is checked before the loader runs or any payload byte is skipped.
      if (length > maxCustomStateSize) {
        return base::Errorf("%w: custom state length %d exceeds limit %d", ErrInvalidFormat, length,
                            maxCustomStateSize);
      }
      if (load_) {
        // The payload is handed over as a view of the stream, never copied
        // into a buffer of the declared length.
        LimitedReader payload(r, length);
        // A failing loader returns before the pending values are set. Whatever the loader itself
        // has changed by then is not undone here.
        if (auto err = load_(payload)) return base::Errorf("load custom state: %w", err);
        // Consumes what the loader left unread, so r ends after the block. Drain accepts a payload
        // that ends early, whereas the Skip used without a loader reports it as an error.
        if (auto err = Drain(payload)) return base::Errorf("skip trailing custom state: %w", err);
      } else {
        if (auto err = Skip(r, length)) return base::Errorf("skip custom state: %w", err);
        custom = ErrNoCustomLoader;
      }
    } else if (load_) {
      // Without a length field there is no boundary to enforce, so the loader gets r itself.
      if (auto err = load_(r)) return base::Errorf("load custom state: %w", err);
    } else {
      if (auto err = Drain(r)) return base::Errorf("skip custom state: %w", err);
      custom = ErrNoCustomLoader;
    }
  }

  // Values are set in stream order, so if an id occurs twice the later record wins.
  for (const Pending& p : pending) p.param->SetNormalized(p.value);
  return custom;
}

}  // namespace korvan::framework::state
