// The processor's capabilities: factory programs, the parameter hooks that
// keep the camera words and the edited flag in step with edits, and the
// processor's own block of the component state:
//
//   byte 0   bit 7: the three camera words follow; bits 0-6: radiusDefined
//   byte 1   interpolationDefined      byte 2   interpolation mode
//   byte 3   the 2007 edition's edited flag
//   4..27    with bit 7: the camera words of slots 0-2, little-endian
//            (so each record holds the polar half first)
//   then     the program bank's block "PB01"
#include <bit>
#include <cmath>
#include <cstring>

#include "internal/base/format.h"
#include "plugins/spatial/aurelon/processor.h"

namespace aurelon {

namespace plugin = korvan::framework::plugin;
namespace state = korvan::framework::state;

namespace {

const base::Error errInvalidSettings = base::Error::New("Aurelon: invalid saved settings");
const base::Error errInvalidCamera = base::Error::New("Aurelon: invalid saved camera direction");

// The editor's elevation limits, rounded to single precision.
const float kLowestPolar = std::bit_cast<float>(0xC237876Cu);
const float kHighestPolar = std::bit_cast<float>(0x42B3C554u);

// Half-even rounding that does not depend on the floating-point environment
// a host may have changed.
double RoundHalfEven(double x) {
  const double down = std::floor(x);
  // The fraction lies in 0 up to 1 for negative x too: -1.5 gives down -2 and rest 0.5, and the
  // tie then goes to the even -2.
  const double rest = x - down;
  if (rest > 0.5) return down + 1;
  if (rest < 0.5) return down;
  return std::fmod(down, 2) == 0 ? down : down + 1;
}

// One byte already taken from a reader, then the rest of it.
class PushbackReader final : public state::Reader {
 public:
  PushbackReader(uint8_t first, state::Reader& rest) : first_(first), rest_(rest) {}
  base::Result<size_t> Read(std::span<uint8_t> dst) override {
    // An empty request must not use up the pushed-back byte.
    if (dst.empty()) return size_t{0};
    if (!used_) {
      used_ = true;
      dst[0] = first_;
      // A short read even when dst has room for more, so a caller that needs more has to read
      // again.
      return size_t{1};
    }
    return rest_.Read(dst);
  }

 private:
  uint8_t first_;
  bool used_ = false;
  // Held by reference, so the wrapped reader must outlive this one.
  state::Reader& rest_;
};

}  // namespace

plugin::FactoryProgramList processor::FactoryPrograms() {
  plugin::FactoryProgramList list;
  list.ID = 0;
  list.Name = "Aurelon";
  list.ParameterID = programID;
  list.Names = names;
  list.DefaultIndex = 0;
  return list;
}

void processor::ApplyFactoryProgram(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(names.size())) return;
  bank->Select(index);
  // Stored after Select, so that a thread acquiring the new index also sees what Select wrote
  // before it.
  cameraProgram.store(index, std::memory_order_release);
  if (variant == releaseEdition) updateInterpolation();
}

// Maps the control's 0..1 onto 1..3, rounds, and stores 0..2. Ties go to the even 2, so 0.25 (1.5)
// and 0.75 (2.5) both give mode 1, while 0.76 (2.52) gives 2. Until interpolationDefined is set
// the mode stays as it is.
void processor::updateInterpolation() {
  if (interpolationDefined->GetNormalized() == 0) return;
  const auto x = static_cast<float>(1 + 2 * controls[interpolationID]->GetNormalized());
  mode.store(static_cast<int32_t>(RoundHalfEven(x)) - 1, std::memory_order_release);
}

// Both callbacks share parameterChanged; the controller flag only affects when a camera word is
// released.
void processor::ControllerParameterChanged(uint32_t id, double value) { parameterChanged(id, true, value); }

void processor::AutomationParameterChanged(uint32_t id, double value) { parameterChanged(id, false, value); }

// Zero marks a slot without a camera word; a slot outside 0..2 clears nothing.
void processor::clearSlotWord() {
  const int32_t slot = cameraSlot();
  if (slot >= 0 && slot < 3) cameraDirections[static_cast<size_t>(slot)].store(0, std::memory_order_release);
}

void processor::parameterChanged(uint32_t id, bool controller, double value) {
  if (id >= controls.size() || !std::isfinite(value)) return;
  // While a camera edit is in progress, parameter changes leave the words alone.
  if (cameraEditing.load(std::memory_order_acquire) == 0) {
    if (variant == retainedEdition) {
      // Here the axes are released separately; the other editions drop the slot's whole word, on a
      // polar change only, and not for an automation value of 0.
      if (id == azimuthID || id == polarID) resetRetainedAxis(id, controller, value);
    } else if (id == polarID && (controller || value > 0)) {
      clearSlotWord();
    }
  }
  controls[id]->SetNormalized(value);
  if (variant == oldEdition) legacyEdited.store(true, std::memory_order_release);
  if (id == radiusID) radiusDefined->SetNormalized(1);
  if (id == interpolationID) {
    interpolationDefined->SetNormalized(1);
    // Must follow both SetNormalized calls, because it reads the control's new value and returns
    // early while the flag is 0.
    if (variant == releaseEdition) updateInterpolation();
  }
}

// Clears one half of slot 0's word when the parameter moves away from it. A value within 1e-7 of
// the half's own normalized value changes nothing, except that a controller change always releases
// a negative half.
void processor::resetRetainedAxis(uint32_t id, bool controller, double value) {
  std::atomic<uint64_t>& word = cameraDirections[0];
  uint64_t w = word.load(std::memory_order_acquire);
  for (;;) {
    if (w == 0) return;
    const direction d = unpackDirection(w);
    const float half = id == polarID ? d.polar : d.azimuth;
    const double n = controls[id]->Normalize(half);
    if (std::fabs(value - n) <= 1e-7 && !(controller && half < 0)) return;
    // Release only this axis: the other half stays the editor's.
    const uint64_t released = id == polarID ? (w & 0xFFFFFFFF00000000u) : (w & 0xFFFFFFFFu);
    // If another thread changed the word, or the weak exchange failed spuriously, w is reloaded
    // and every check runs again on the current halves.
    if (word.compare_exchange_weak(w, released, std::memory_order_acq_rel, std::memory_order_acquire)) return;
  }
}

void processor::cameraOpened() {
  if (variant == oldEdition) legacyEdited.store(true, std::memory_order_release);
}

void processor::applyCameraDirection(int32_t slot, direction degrees) {
  if (slot < 0 || slot >= 3) return;
  // Both angles go in with one atomic store, so a reader cannot pair an old azimuth with a new
  // polar.
  cameraDirections[static_cast<size_t>(slot)].store(packDirection(degrees), std::memory_order_release);
}

base::Error processor::SaveCustomState(state::Writer& w) {
  uint8_t block[28] = {};
  // Truncation makes anything below 1 a 0, matching the 0 or 1 that LoadCustomState accepts.
  block[0] = static_cast<uint8_t>(std::trunc(radiusDefined->GetNormalized()));
  block[1] = static_cast<uint8_t>(std::trunc(interpolationDefined->GetNormalized()));
  block[2] = static_cast<uint8_t>(mode.load(std::memory_order_acquire));
  block[3] = legacyEdited.load(std::memory_order_acquire) ? 1 : 0;
  size_t size = 4;
  uint64_t words[3];
  // Read once into a copy, so the flag bit and the bytes written agree even if a word changes
  // meanwhile.
  for (size_t i = 0; i < 3; ++i) words[i] = cameraDirections[i].load(std::memory_order_acquire);
  if (words[0] != 0 || words[1] != 0 || words[2] != 0) {
    block[0] |= editorStateFlag;
    for (size_t i = 0; i < 3; ++i) {
      // Shifts fix the byte order whatever the host's; slot 1 starts at block[12].
      for (size_t b = 0; b < 8; ++b) block[4 + 8 * i + b] = static_cast<uint8_t>(words[i] >> (8 * b));
    }
    size = 28;
  }
  if (base::Error err = w.Write(std::span<const uint8_t>(block, size))) return err;
  return bank->Save(w);
}

// Parses and checks everything, the bank included, before storing the fields at the end, so an
// error leaves the words, flags and mode as they were.
base::Error processor::LoadCustomState(state::Reader& r) {
  uint8_t head[4];
  if (base::Error err = state::ReadFull(r, head)) return err;
  const bool withWords = (head[0] & editorStateFlag) != 0;
  const uint8_t radius = head[0] & 0x7F;
  if (radius > 1 || head[1] > 1 || head[2] > 2 || head[3] > 1) return errInvalidSettings;

  uint64_t words[3] = {0, 0, 0};
  if (withWords) {
    uint8_t records[24];
    if (base::Error err = state::ReadFull(r, records)) return err;
    for (size_t i = 0; i < 3; ++i) {
      uint64_t w = 0;
      for (size_t b = 0; b < 8; ++b) w |= static_cast<uint64_t>(records[8 * i + b]) << (8 * b);
      const direction d = unpackDirection(w);
      // Written as negated ranges so that NaN, which fails every comparison, is refused too.
      if (!(d.azimuth >= 0 && d.azimuth <= 360) || !(d.polar >= kLowestPolar && d.polar <= kHighestPolar)) {
        return errInvalidCamera;
      }
      words[i] = w;
    }
    // With the words the bank's block must follow.
    uint8_t next;
    // Taking one byte first makes a missing bank block an error here; PushbackReader then hands
    // that byte back, so the bank reads its block from the start.
    if (base::Error err = state::ReadFull(r, std::span<uint8_t>(&next, 1))) return err;
    PushbackReader rest(next, r);
    if (base::Error err = bank->Load(rest)) return err;
  } else {
    if (base::Error err = bank->Load(r)) return err;
  }

  for (size_t i = 0; i < 3; ++i) cameraDirections[i].store(words[i], std::memory_order_release);
  radiusDefined->SetNormalized(radius);
  interpolationDefined->SetNormalized(head[1]);
  // The saved mode is taken directly, not derived again from the interpolation control.
  mode.store(head[2], std::memory_order_release);
  legacyEdited.store(head[3] != 0, std::memory_order_release);
  return {};
}

}  // namespace aurelon
