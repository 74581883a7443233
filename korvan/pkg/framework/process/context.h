// The process context: what a processor's ProcessAudio receives for one block
// or one run of samples between groups of sample-accurate parameter changes.
//
// The host bridge builds a context at component creation and at every
// processing setup, sized for the maximum block, and publishes it to the audio
// thread; from then on the context belongs to the audio thread and is not
// locked. Everything a block needs is allocated here, up front: the
// parameter-change slots and the scratch of their sort, the event queues'
// room, the scratch buffers. Nothing on the block road allocates (unless an
// event queue outgrows its room).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "korvan/pkg/framework/bus/bus.h"
#include "korvan/pkg/framework/param/param.h"
#include "korvan/pkg/midi/event.h"

namespace korvan::framework::process {

inline constexpr int32_t minParameterChanges = 128;
inline constexpr int32_t maxParameterChanges = 16384;
inline constexpr size_t maxScratchChannels = 32;
inline constexpr size_t eventScratchCapacity = 64;

// One automation point of a block.
struct ParameterChange {
  uint32_t ParamID = 0;
  double Value = 0;          // normalised, as the host sent it
  int64_t SampleOffset = 0;  // within the block
};

// The host's transport for the block; each value is valid only when its flag is set.
struct TransportInfo {
  bool IsPlaying = false;
  bool IsRecording = false;
  bool IsCycling = false;
  double Tempo = 0;  // beats per minute
  int32_t TimeSigNumerator = 0;
  int32_t TimeSigDenominator = 0;
  double ProjectTimeMusic = 0;  // quarter notes
  double BarPositionMusic = 0;
  double CycleStartMusic = 0;
  double CycleEndMusic = 0;
  int64_t ProjectTimeSamples = 0;
  int64_t ContinuousTimeSamples = 0;
  int32_t SamplesToNextClock = 0;
  bool HasTempo = false;
  bool HasTimeSignature = false;
  bool HasMusicalTime = false;
  bool HasBarPosition = false;
  bool HasCycle = false;
  bool HasContinuousTime = false;

  // 60 / Tempo × sampleRate with a valid positive tempo, else 0.
  double GetSamplesPerBeat(double sampleRate) const noexcept;
};

class Context;

// The channels of one bus for the current block or run. `Channels` views
// storage that the bridge owns (the context's channel lists); empty when the
// host did not supply the bus completely.
struct BusBuffers {
  std::span<std::span<float>> Channels;
  bus::Info BusInfo;
};

// Per-bus views of a block.
struct MultiBusContext {
  Context* context = nullptr;
  std::vector<BusBuffers> InputBuses;
  std::vector<BusBuffers> OutputBuses;
  const bus::Configuration* BusConfig = nullptr;
};

// Bus views over `config` for `ctx`, with empty input and output lists.
std::unique_ptr<MultiBusContext> NewMultiBusContext(Context* ctx, const bus::Configuration* config);

class Context {
 public:
  // A context for blocks of up to maxBlockSize samples (negative counts as 0)
  // over the processor's registry (which may be null and must outlive it).
  // Parameter-change capacity: maxBlockSize clamped to 128..16384.
  Context(int32_t maxBlockSize, param::Registry* registry);
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // Channel views of the current block or run (float32 samples over the
  // host's memory), as the bridge sets them; room reserved by the bridge.
  std::vector<std::span<float>> Input;
  std::vector<std::span<float>> Output;
  double SampleRate = 0;
  std::unique_ptr<MultiBusContext> Buses;  // null without a bus configuration
  TransportInfo Transport;

  // Sample count of the run: n, or 0 when n is below 1; marks it set.
  void SetNumSamples(int64_t n) noexcept;
  // The set count; else the first input channel's length when not empty;
  // else the first output channel's length; else 0.
  int64_t NumSamples() const noexcept;
  // Forgets the set count (the bridge's block start).
  void ClearNumSamples() noexcept { hasNumSamples_ = false; numSamples_ = 0; }

  // Collects one change: appended while there is room; when full, it replaces
  // the value and offset of the most recent collected change of the same
  // parameter (counted as coalesced) or is dropped (counted). No allocation.
  void AddParameterChange(uint32_t id, double value, int64_t offset) noexcept;
  // The collected changes, in their current order.
  std::span<const ParameterChange> GetParameterChanges() const noexcept {
    return {paramChanges_.data(), static_cast<size_t>(changeCount_)};
  }
  bool HasParameterChanges() const noexcept { return changeCount_ > 0; }
  // Change, coalesced and dropped counts to 0.
  void ResetParameterChanges() noexcept { changeCount_ = coalescedCount_ = droppedCount_ = 0; }
  // Stable sort of the collected changes by ascending SampleOffset (equal
  // offsets keep their collection order). Merge sort over scratch allocated
  // with the context: no allocation.
  void SortParameterChanges() noexcept;
  // Sets the registered parameter's normalised value (clamped; a non-finite
  // value is ignored); nothing for an unregistered identifier or without a
  // registry. Takes the registry's read lock.
  void ApplyParameterChange(const ParameterChange& change) const noexcept;

  int32_t ParameterChangeCapacity() const noexcept { return static_cast<int32_t>(paramChanges_.size()); }
  int32_t ChangeCount() const noexcept { return changeCount_; }
  int32_t CoalescedCount() const noexcept { return coalescedCount_; }
  int32_t DroppedCount() const noexcept { return droppedCount_; }
  param::Registry* Params() const noexcept { return params_; }

  // The event buffer and its forwards.
  midi::EventBuffer& Events() noexcept { return eventBuffer_; }
  const midi::EventBuffer& Events() const noexcept { return eventBuffer_; }
  void AddInputEvent(const midi::Event& e) { eventBuffer_.AddInputEvent(e); }
  void AddOutputEvent(const midi::Event& e) { eventBuffer_.AddOutputEvent(e); }
  std::vector<midi::Event>& AppendInputEvents(std::vector<midi::Event>& list) const {
    return eventBuffer_.AppendInputEvents(list);
  }
  std::vector<midi::Event>& AppendOutputEvents(std::vector<midi::Event>& list) const {
    return eventBuffer_.AppendOutputEvents(list);
  }
  void ReserveOutputEvents(size_t n) { eventBuffer_.ReserveOutputEvents(n); }
  void ClearInputEvents() { eventBuffer_.ClearInput(); }
  void ClearOutputEvents() { eventBuffer_.ClearOutput(); }
  void ClearAllEvents() { eventBuffer_.ClearAll(); }

  // Sets every sample of every output channel to 0.
  void Clear() noexcept;

  // Scratch for processors that want it, allocated with the context: two
  // buffers of the maximum block size, two single-sample lists (empty, room
  // for 32 channels) and two event lists (empty, room for 64 events).
  std::span<float> WorkBuffer() noexcept { return workBuffer_; }
  std::span<float> TempBuffer() noexcept { return tempBuffer_; }
  std::vector<float>& SampleIn() noexcept { return sampleIn_; }
  std::vector<float>& SampleOut() noexcept { return sampleOut_; }
  std::vector<midi::Event>& EventScratch() noexcept { return eventScratch_; }
  std::vector<midi::Event>& DispatchScratch() noexcept { return dispatchScratch_; }

 private:
  int64_t numSamples_ = 0;
  bool hasNumSamples_ = false;
  std::vector<float> workBuffer_;
  std::vector<float> tempBuffer_;
  std::vector<float> sampleIn_;
  std::vector<float> sampleOut_;
  param::Registry* params_ = nullptr;
  std::vector<ParameterChange> paramChanges_;
  std::vector<ParameterChange> sortScratch_;
  int32_t changeCount_ = 0;
  int32_t coalescedCount_ = 0;
  int32_t droppedCount_ = 0;
  midi::EventBuffer eventBuffer_;
  std::vector<midi::Event> eventScratch_;
  std::vector<midi::Event> dispatchScratch_;
};

std::unique_ptr<Context> NewContext(int32_t maxBlockSize, param::Registry* registry);

}  // namespace korvan::framework::process
