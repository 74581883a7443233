/*
 * Supplies the contract's shared error values, the class identifier and the default processor
 * operations. UID hashes an empty ID without complaint, so a caller that must refuse one asks
 * ValidateUID first. BaseProcessor passes the host's calls on to hooks that a derived class may
 * leave unset.
 */
#include "korvan/pkg/framework/plugin/plugin.h"

#include <nettle/md5.h>

#include "internal/base/format.h"

namespace korvan::framework::plugin {

// Built on first use: class registration runs at module start-up, which may
// come before the dynamic initialisers of this file.
const base::Error& ErrEmptyID() {
  static const base::Error err = base::Error::New("plugin ID cannot be empty");
  return err;
}
const base::Error& ErrNotImplemented() {
  static const base::Error err = base::Error::New("not implemented");
  return err;
}

base::Error Info::ValidateUID() const {
  if (ID.empty()) return ErrEmptyID();
  return {};
}

ClassID Info::UID() const {
  ClassID id{};
  static_assert(MD5_DIGEST_SIZE == 16);
  md5_ctx ctx;
  md5_init(&ctx);
  md5_update(&ctx, ID.size(), reinterpret_cast<const uint8_t*>(ID.data()));
  md5_digest(&ctx, id.size(), id.data());
  // Only the top four bits of byte 6 and the top two of byte 8 change: 0xb6 becomes 0x46 and 0x31
  // becomes 0xb1.
  id[6] = static_cast<uint8_t>((id[6] & 0x0F) | 0x40);
  id[8] = static_cast<uint8_t>((id[8] & 0x3F) | 0x80);
  return id;
}

BaseProcessor::BaseProcessor(std::optional<bus::Configuration> buses)
    : buses_(buses ? std::move(*buses) : bus::Stereo()) {}

base::Error BaseProcessor::Initialize(double sampleRate, int32_t maxBlockSize) {
  // Stored before the hook runs, so the hook can read it, and kept even when the hook fails.
  sampleRate_ = sampleRate;
  if (onInitialize_) return onInitialize_(sampleRate, maxBlockSize);
  return {};
}

base::Error BaseProcessor::SetActive(bool active) {
  if (!active && onReset_) onReset_();
  if (onSetActive_) return onSetActive_(active);
  return {};
}

}  // namespace korvan::framework::plugin
