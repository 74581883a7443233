/*
 * Names and prints events, and implements the locked queue that keeps them in offset order. Add
 * does the sorting at insertion, so AppendAllEvents can copy straight through. Methods that change
 * the queue take its lock exclusively, while those that only read it share the lock.
 */
#include "korvan/pkg/midi/event.h"

#include <array>
#include <mutex>

#include "internal/base/format.h"

namespace korvan::midi {

std::string EventTypeString(EventType t) {
  static constexpr std::array<const char*, 14> names = {
      "NoteOff", "NoteOn", "PolyPressure", "ControlChange", "ProgramChange", "ChannelPressure", "PitchBend",
      "SysEx",   "Clock",  "Start",        "Stop",          "Continue",      "Reset",           "ActiveSensing"};
  // Names are indexed by type value, so their order must match the EventType constants. 13 is the
  // last name; 14 prints as EventType(14).
  if (t < names.size()) return names[t];
  return base::Sprintf("EventType(%d)", t);
}

uint8_t Event::Note() const noexcept {
  return (Type == EventTypeNoteOff || Type == EventTypeNoteOn || Type == EventTypePolyPressure) ? Data1 : 0;
}

uint8_t Event::Velocity() const noexcept {
  return (Type == EventTypeNoteOff || Type == EventTypeNoteOn) ? Data2 : 0;
}

std::string Event::String() const {
  std::string s = EventTypeString(Type) + "{";
  switch (Type) {
    case EventTypeNoteOff:
    case EventTypeNoteOn:
      s += base::Sprintf("ch:%d, note:%d, vel:%d, ", Channel, Data1, Data2);
      break;
    case EventTypePolyPressure:
      s += base::Sprintf("ch:%d, note:%d, pressure:%d, ", Channel, Data1, Data2);
      break;
    case EventTypeControlChange:
      s += base::Sprintf("ch:%d, ctrl:%d, val:%d, ", Channel, Data1, Data2);
      break;
    case EventTypeProgramChange:
      s += base::Sprintf("ch:%d, prog:%d, ", Channel, Data1);
      break;
    case EventTypeChannelPressure:
      // The pressure is taken from Data2, as for poly pressure; Data1 is not printed.
      s += base::Sprintf("ch:%d, pressure:%d, ", Channel, Data2);
      break;
    case EventTypePitchBend:
      s += base::Sprintf("ch:%d, val:%d, ", Channel, Bend);
      break;
    case EventTypeSystemExclusive:
      s += base::Sprintf("bytes:%d, ", SysEx.size());
      break;
    // Types without data of their own print just the offset, as in Clock{offset:0}.
    default:
      break;
  }
  return s + base::Sprintf("offset:%d}", Offset);
}

Event NewNoteOn(uint8_t channel, uint8_t note, uint8_t velocity) {
  Event e;
  e.Type = EventTypeNoteOn;
  e.Channel = channel;
  e.Data1 = note;
  e.Data2 = velocity;
  return e;
}

EventQueue::EventQueue() { events_.reserve(defaultQueueCapacity); }

// Events that arrive in offset order go to the end without a search step. A late one moves the
// later events up: adding offset 3 to 0, 5, 5 steps back twice and inserts at index 1. The strict
// comparison stops at an equal offset, which keeps ties in arrival order.
void EventQueue::Add(const Event& e) {
  std::unique_lock lock(mu_);
  size_t at = events_.size();
  while (at > 0 && events_[at - 1].Offset > e.Offset) --at;
  events_.insert(events_.begin() + static_cast<std::ptrdiff_t>(at), e);
}

std::vector<Event>& EventQueue::AppendAllEvents(std::vector<Event>& list) const {
  std::shared_lock lock(mu_);
  list.insert(list.end(), events_.begin(), events_.end());
  return list;
}

void EventQueue::Clear() {
  std::unique_lock lock(mu_);
  // clear() leaves the vector's capacity alone, so refilling up to the same size does not
  // allocate.
  events_.clear();
}

void EventQueue::Reserve(size_t n) {
  std::unique_lock lock(mu_);
  events_.reserve(n);
}

size_t EventQueue::Size() const {
  std::shared_lock lock(mu_);
  return events_.size();
}

size_t EventQueue::Capacity() const {
  std::shared_lock lock(mu_);
  return events_.capacity();
}

}  // namespace korvan::midi
