// Bus layouts: the audio and event buses of a processor.
//
// A `Configuration` is built once per processor (with `NewBuilder` ...
// `MustBuild`, or `Stereo`) and lives as long as it. The host bridge answers
// the host's bus queries from it and sizes the per-block views by it.
//
// Threads: every copy of a bus `Info` shares one atomic active flag, so the
// UI thread can switch a bus (`SetBusActive`) while the audio thread reads
// copies taken at processing setup. Nothing else changes after building.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "internal/base/error.h"

namespace korvan::framework::bus {

inline constexpr int32_t MediaTypeAudio = 0;
inline constexpr int32_t MediaTypeEvent = 1;
inline constexpr int32_t DirectionInput = 0;
inline constexpr int32_t DirectionOutput = 1;
inline constexpr int32_t TypeMain = 0;
inline constexpr int32_t TypeAux = 1;
inline constexpr int32_t MaxChannelsPerBus = 32;

extern const base::Error ErrBusNotFound;           // "bus not found"
extern const base::Error ErrInvalidChannelCount;   // "invalid channel count"
extern const base::Error ErrChannelCountExceeded;  // "channel count exceeds maximum"

// One bus. Copies share the live active flag.
struct Info {
  int32_t MediaType = MediaTypeAudio;
  int32_t Direction = DirectionInput;
  int32_t ChannelCount = 0;
  std::string Name;
  int32_t BusType = TypeMain;
  bool IsActive = false;  // active flag of a copy handed out (see Active)
  bool defaultActive = false;
  std::shared_ptr<std::atomic<bool>> active;  // may be null: then IsActive is the state

  // The live state: the shared flag, or IsActive when there is none. Lock-free.
  bool Active() const noexcept { return active ? active->load(std::memory_order_acquire) : IsActive; }
  // Reported to the host as the default-active bus flag.
  bool DefaultActive() const noexcept { return defaultActive; }
};

class Builder;

class Configuration {
 public:
  Configuration() = default;

  // Number of buses of that media type with that direction (0 for another media type).
  int32_t GetBusCount(int32_t mediaType, int32_t direction) const;
  // A copy of the index-th bus of that media type among those of that
  // direction, with IsActive read from the shared flag; none when there is no
  // such bus. Copies the name: not for the audio thread.
  std::optional<Info> GetBusInfo(int32_t mediaType, int32_t direction, int32_t index) const;
  // Stores the active state in that bus's shared flag (every copy sees it).
  // No such bus: "bus not found: mediaType=%d, direction=%d, index=%d".
  base::Error SetBusActive(int32_t mediaType, int32_t direction, int32_t index, bool active);
  // Checks the configuration: builder errors, a main output bus, channel counts.
  base::Error Validate() const;

  // The buses in declaration order.
  std::span<const Info> AudioBuses() const { return audioBuses_; }
  std::span<const Info> EventBuses() const { return eventBuses_; }

 private:
  friend class Builder;
  friend Configuration Stereo();

  const std::vector<Info>* List(int32_t mediaType) const;
  const Info* Find(int32_t mediaType, int32_t direction, int32_t index) const;

  std::vector<Info> audioBuses_;
  std::vector<Info> eventBuses_;
  std::vector<base::Error> builderErrs_;
};

// "Stereo In" and "Stereo Out": two-channel main buses, active and active by
// default; not validated.
Configuration Stereo();

struct BuildResult {
  Configuration config;
  base::Error err;
};

// Adds buses in declaration order. Each added bus is a main bus, active and
// active by default, with its own new active flag.
class Builder {
 public:
  Builder& WithAudioInput(std::string name, int32_t channels);
  Builder& WithAudioOutput(std::string name, int32_t channels);
  Builder& WithStereoInput(std::string name) { return WithAudioInput(std::move(name), 2); }
  Builder& WithStereoOutput(std::string name) { return WithAudioOutput(std::move(name), 2); }
  // Event (MIDI) buses; channels is the number of MIDI channels (16 for a full port).
  Builder& WithEventInput(std::string name, int32_t channels);
  Builder& WithEventOutput(std::string name, int32_t channels);

  // Validate, then the configuration together with the result.
  BuildResult Build() const;
  // Build; an invalid configuration is a broken contract and faults.
  Configuration MustBuild() const;

 private:
  Builder& Add(int32_t mediaType, int32_t direction, std::string name, int32_t channels);
  Configuration config_;
};

Builder NewBuilder();

// The stereo effect layout built through the builder.
Configuration NewEffectStereo();

}  // namespace korvan::framework::bus
