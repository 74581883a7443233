// MIDI-style events of one block, and the queues that carry them into and out
// of a processor, kept in ascending sample-offset order.
//
// Threads: each `EventQueue` has its own reader-writer lock; the audio thread
// is its only user during a block, so the lock is uncontended. Adding an event
// allocates nothing while the queue has room (128 events to begin with, more
// after `Reserve`); beyond that the queue grows, which allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <shared_mutex>
#include <span>
#include <string>
#include <vector>

namespace korvan::midi {

using EventType = uint8_t;

inline constexpr EventType EventTypeNoteOff = 0;
inline constexpr EventType EventTypeNoteOn = 1;
inline constexpr EventType EventTypePolyPressure = 2;
inline constexpr EventType EventTypeControlChange = 3;
inline constexpr EventType EventTypeProgramChange = 4;
inline constexpr EventType EventTypeChannelPressure = 5;
inline constexpr EventType EventTypePitchBend = 6;
inline constexpr EventType EventTypeSystemExclusive = 7;
inline constexpr EventType EventTypeClock = 8;
inline constexpr EventType EventTypeStart = 9;
inline constexpr EventType EventTypeStop = 10;
inline constexpr EventType EventTypeContinue = 11;
inline constexpr EventType EventTypeReset = 12;
inline constexpr EventType EventTypeActiveSensing = 13;

// "NoteOff" ... "ActiveSensing"; "EventType(%d)" for another value.
std::string EventTypeString(EventType t);

// One event. Copying never allocates: the system-exclusive payload is a view
// of memory that the event's producer keeps alive for the block.
struct Event {
  std::span<const uint8_t> SysEx;  // type 7 only
  int32_t Offset = 0;              // sample offset within the block or run
  int16_t Bend = 0;                // pitch bend (type 6)
  EventType Type = EventTypeNoteOff;
  uint8_t Channel = 0;  // 0..15
  uint8_t Data1 = 0;    // note, controller or program number
  uint8_t Data2 = 0;    // velocity, pressure or controller value

  // Data1 for note off, note on and poly pressure, else 0.
  uint8_t Note() const noexcept;
  // Data2 for note off and note on, else 0.
  uint8_t Velocity() const noexcept;
  // The event with its offset reduced by d.
  Event ShiftOffset(int32_t d) const noexcept {
    Event e = *this;
    e.Offset -= d;
    return e;
  }
  // For diagnostics: "NoteOn{ch:0, note:60, vel:100, offset:0}".
  std::string String() const;
};

// A note-on at offset 0.
Event NewNoteOn(uint8_t channel, uint8_t note, uint8_t velocity);

inline constexpr size_t defaultQueueCapacity = 128;

class EventQueue {
 public:
  // Empty, with room for 128 events.
  EventQueue();
  EventQueue(const EventQueue&) = delete;
  EventQueue& operator=(const EventQueue&) = delete;

  // Inserts after every event whose offset is not greater (events of equal
  // offset keep their arrival order), searching from the end.
  void Add(const Event& e);
  // Appends copies of all events, in order, to `list` and answers it.
  std::vector<Event>& AppendAllEvents(std::vector<Event>& list) const;
  // Empties the queue, keeping its room.
  void Clear();
  // Grows the room to at least n events, keeping the contents.
  void Reserve(size_t n);
  size_t Size() const;
  size_t Capacity() const;

 private:
  mutable std::shared_mutex mu_;
  std::vector<Event> events_;
};

// The events for the processor (input) and those it emits (output).
class EventBuffer {
 public:
  EventBuffer() = default;

  void AddInputEvent(const Event& e) { input_.Add(e); }
  void AddOutputEvent(const Event& e) { output_.Add(e); }
  std::vector<Event>& AppendInputEvents(std::vector<Event>& list) const { return input_.AppendAllEvents(list); }
  std::vector<Event>& AppendOutputEvents(std::vector<Event>& list) const { return output_.AppendAllEvents(list); }
  void ReserveOutputEvents(size_t n) { output_.Reserve(n); }
  void ClearInput() { input_.Clear(); }
  void ClearOutput() { output_.Clear(); }
  void ClearAll() {
    input_.Clear();
    output_.Clear();
  }

  EventQueue& Input() { return input_; }
  EventQueue& Output() { return output_; }
  const EventQueue& Input() const { return input_; }
  const EventQueue& Output() const { return output_; }

 private:
  EventQueue input_;
  EventQueue output_;
};

}  // namespace korvan::midi
