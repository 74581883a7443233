/*
 * Describes a plug-in's audio and event buses and checks that the layout is usable. Each media
 * type has one list in which inputs and outputs are mixed, and a bus index counts only the buses
 * of the requested direction. A Builder appends main buses to its own Configuration; Build then
 * returns a copy together with the result of Validate, and MustBuild panics if that result is an
 * error.
 */
#include "korvan/pkg/framework/bus/bus.h"

#include "internal/base/format.h"

namespace korvan::framework::bus {

const base::Error ErrBusNotFound = base::Error::New("bus not found");
const base::Error ErrInvalidChannelCount = base::Error::New("invalid channel count");
const base::Error ErrChannelCountExceeded = base::Error::New("channel count exceeds maximum");

namespace {

Info MainBus(int32_t mediaType, int32_t direction, std::string name, int32_t channels) {
  Info b;
  b.MediaType = mediaType;
  b.Direction = direction;
  b.ChannelCount = channels;
  b.Name = std::move(name);
  b.BusType = TypeMain;
  b.IsActive = true;
  b.defaultActive = true;
  b.active = std::make_shared<std::atomic<bool>>(true);
  return b;
}

}  // namespace

const std::vector<Info>* Configuration::List(int32_t mediaType) const {
  if (mediaType == MediaTypeAudio) return &audioBuses_;
  if (mediaType == MediaTypeEvent) return &eventBuses_;
  return nullptr;
}

// Counts matching buses until the index is reached. In a list of input, output, input, asking for
// input 1 passes the first, skips the output and returns the third. A negative index, one past the
// end or an unknown media type gives null.
const Info* Configuration::Find(int32_t mediaType, int32_t direction, int32_t index) const {
  const auto* list = List(mediaType);
  if (list == nullptr || index < 0) return nullptr;
  int32_t n = 0;
  for (const Info& b : *list) {
    if (b.Direction != direction) continue;
    if (n == index) return &b;
    ++n;
  }
  return nullptr;
}

int32_t Configuration::GetBusCount(int32_t mediaType, int32_t direction) const {
  const auto* list = List(mediaType);
  if (list == nullptr) return 0;
  int32_t n = 0;
  for (const Info& b : *list) n += b.Direction == direction;
  return n;
}

std::optional<Info> Configuration::GetBusInfo(int32_t mediaType, int32_t direction, int32_t index) const {
  const Info* b = Find(mediaType, direction, index);
  if (b == nullptr) return std::nullopt;
  Info copy = *b;
  // The stored IsActive can be out of date, because SetBusActive writes the atomic flag when there
  // is one; the copy takes the current state instead.
  copy.IsActive = b->Active();
  return copy;
}

base::Error Configuration::SetBusActive(int32_t mediaType, int32_t direction, int32_t index, bool active) {
  // Dropping const is allowed here: this method is not const, so the bus found lies in a list it
  // may change.
  Info* b = const_cast<Info*>(Find(mediaType, direction, index));
  if (b == nullptr) {
    return base::Errorf("%w: mediaType=%d, direction=%d, index=%d", ErrBusNotFound, mediaType, direction, index);
  }
  if (b->active) {
    b->active->store(active, std::memory_order_release);
  } else {
    b->IsActive = active;
  }
  return {};
}

// Errors collected while building are reported first, then a missing main output, then channel
// counts. One main output in either list is enough, so an event-only layout can pass. Only audio
// buses have their channels checked: 0 is refused, and exactly MaxChannelsPerBus is accepted.
base::Error Configuration::Validate() const {
  if (!builderErrs_.empty()) return base::Errorf("builder errors: %w", base::Error::Join(builderErrs_));
  auto hasMainOutput = [](const std::vector<Info>& list) {
    for (const Info& b : list) {
      if (b.Direction == DirectionOutput && b.BusType == TypeMain) return true;
    }
    return false;
  };
  if (!hasMainOutput(audioBuses_) && !hasMainOutput(eventBuses_)) {
    return base::Error::New("configuration must have at least one main output bus (audio or event)");
  }
  for (const Info& b : audioBuses_) {
    if (b.ChannelCount < 1) return base::Errorf("%w %d for bus %q", ErrInvalidChannelCount, b.ChannelCount, b.Name);
    if (b.ChannelCount > MaxChannelsPerBus) {
      return base::Errorf("%w: %d exceeds %d for bus %q", ErrChannelCountExceeded, b.ChannelCount,
                          MaxChannelsPerBus, b.Name);
    }
  }
  return {};
}

// Fills the list directly, so unlike NewEffectStereo it does not run Validate.
Configuration Stereo() {
  Configuration c;
  c.audioBuses_.push_back(MainBus(MediaTypeAudio, DirectionInput, "Stereo In", 2));
  c.audioBuses_.push_back(MainBus(MediaTypeAudio, DirectionOutput, "Stereo Out", 2));
  return c;
}

Builder NewBuilder() { return Builder(); }

Builder& Builder::Add(int32_t mediaType, int32_t direction, std::string name, int32_t channels) {
  // Every media type other than audio lands in the event list; the callers below pass only the two
  // known ones.
  auto& list = mediaType == MediaTypeAudio ? config_.audioBuses_ : config_.eventBuses_;
  list.push_back(MainBus(mediaType, direction, std::move(name), channels));
  return *this;
}

Builder& Builder::WithAudioInput(std::string name, int32_t channels) {
  return Add(MediaTypeAudio, DirectionInput, std::move(name), channels);
}
Builder& Builder::WithAudioOutput(std::string name, int32_t channels) {
  return Add(MediaTypeAudio, DirectionOutput, std::move(name), channels);
}
Builder& Builder::WithEventInput(std::string name, int32_t channels) {
  return Add(MediaTypeEvent, DirectionInput, std::move(name), channels);
}
Builder& Builder::WithEventOutput(std::string name, int32_t channels) {
  return Add(MediaTypeEvent, DirectionOutput, std::move(name), channels);
}

// The configuration is returned even when validation fails, so the caller must look at err before
// using it. The builder keeps its own copy and can be extended and built again.
BuildResult Builder::Build() const {
  base::Error err = config_.Validate();
  return BuildResult{config_, err};
}

Configuration Builder::MustBuild() const {
  auto r = Build();
  if (r.err) base::Panic(r.err.Text());
  return std::move(r.config);
}

Configuration NewEffectStereo() {
  return NewBuilder().WithStereoInput("Stereo In").WithStereoOutput("Stereo Out").MustBuild();
}

}  // namespace korvan::framework::bus
