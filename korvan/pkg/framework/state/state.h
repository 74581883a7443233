// The component state stream: every registered parameter's normalised value,
// then one optional custom block that the processor writes and reads itself.
//
// Layout (little-endian): "KORVAN", uint32 version (2 written; 1 and 2 read),
// int32 count N, N × (uint32 id, float64 value) in registration order,
// uint32 marker (0: no custom block), and with a marker other than 0: in
// version 2 a uint64 length L (at most 64 MiB) and L payload bytes; in version
// 1 the payload runs to the end of the stream.
//
// A `Manager` is made per state call on the thread of the host's state call.
// `Load` reads and checks the whole stream, the custom block included, before
// it changes any parameter: a refused stream leaves every value as it was.
// Values are read and written atomically, so a state call may overlap audio
// processing; only the registry's read lock is taken.
#pragma once

#include <cstdint>
#include <functional>

#include "internal/base/error.h"
#include "korvan/pkg/framework/param/param.h"
#include "korvan/pkg/framework/state/stream.h"

namespace korvan::framework::state {

inline constexpr uint32_t FormatVersion = 2;
inline constexpr uint32_t customStateFramedVersion = 2;
inline constexpr size_t magicHeaderSize = 6;
inline constexpr uint64_t maxCustomStateSize = 67108864;

extern const base::Error ErrInvalidFormat;       // "invalid state format"
extern const base::Error ErrNilRegistry;         // "state manager requires a parameter registry"
extern const base::Error ErrUnsupportedVersion;  // "unsupported state version"
// "state contains custom data but no custom load function is registered";
// answered after the parameter values were applied.
extern const base::Error ErrNoCustomLoader;

// Writes the whole custom payload.
using CustomSaveFunc = std::function<base::Error(Writer&)>;
// Reads the custom payload from a reader limited to it (version 2) or holding
// the rest of the stream (version 1). It must check all it reads before it
// changes anything, and must not trust a length it reads to size memory.
using CustomLoadFunc = std::function<base::Error(Reader&)>;

class Manager {
 public:
  // The registry must outlive the manager; null makes Save and Load fail.
  explicit Manager(param::Registry* registry) : registry_(registry) {}

  void SetCustomSaveFunc(CustomSaveFunc f) { save_ = std::move(f); }
  void SetCustomLoadFunc(CustomLoadFunc f) { load_ = std::move(f); }

  base::Error Save(Writer& w) const;
  base::Error Load(Reader& r) const;

 private:
  param::Registry* registry_;
  CustomSaveFunc save_;
  CustomLoadFunc load_;
};

inline Manager NewManager(param::Registry* registry) { return Manager(registry); }

}  // namespace korvan::framework::state
