/*
 * Checks the queue's ordering and capacity, the separation of input and output, and the accessors
 * and text form of events. The note number serves as a tag that tells events of equal offset
 * apart.
 */
#include "korvan/pkg/midi/event.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvan::midi {
namespace {

Event At(int32_t offset, uint8_t tag) {
  Event e = NewNoteOn(0, tag, 100);
  e.Offset = offset;
  return e;
}

TEST(EventQueue, KeepsOffsetOrderAndArrivalOrderForTies) {
  EventQueue q;
  EXPECT_EQ(q.Capacity(), defaultQueueCapacity);
  // Tags 1 and 3 share offset 5 and arrive around an earlier offset, so both the sorting and the
  // tie rule are exercised.
  for (auto [offset, tag] : {std::pair{5, 1}, {3, 2}, {5, 3}, {0, 4}}) q.Add(At(offset, static_cast<uint8_t>(tag)));
  // The list starts with an entry of its own, which must stay first: appending neither replaces
  // nor re-sorts what the caller had.
  std::vector<Event> out = {At(-1, 0)};
  q.AppendAllEvents(out);
  ASSERT_EQ(out.size(), 5u);
  const std::pair<int32_t, uint8_t> want[] = {{-1, 0}, {0, 4}, {3, 2}, {5, 1}, {5, 3}};
  for (size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(out[i].Offset, want[i].first) << i;
    EXPECT_EQ(out[i].Data1, want[i].second) << i;
  }
  q.Clear();
  EXPECT_EQ(q.Size(), 0u);
  EXPECT_EQ(q.Capacity(), defaultQueueCapacity);
  q.Reserve(1000);
  EXPECT_GE(q.Capacity(), 1000u);
}

TEST(EventBuffer, QueuesAreSeparate) {
  EventBuffer b;
  b.AddInputEvent(At(1, 1));
  b.AddOutputEvent(At(2, 2));
  std::vector<Event> in, out;
  b.AppendInputEvents(in);
  b.AppendOutputEvents(out);
  ASSERT_EQ(in.size(), 1u);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].Offset, 2);
  // Clearing one side must leave the other's event in place; only ClearAll empties both.
  b.ClearInput();
  EXPECT_EQ(b.Input().Size(), 0u);
  EXPECT_EQ(b.Output().Size(), 1u);
  b.ClearAll();
  EXPECT_EQ(b.Output().Size(), 0u);
}

TEST(Event, AccessorsAndText) {
  Event cc;
  cc.Type = EventTypeControlChange;
  cc.Channel = 2;
  cc.Data1 = 7;
  cc.Data2 = 99;
  cc.Offset = 12;
  EXPECT_EQ(cc.Note(), 0);
  EXPECT_EQ(cc.Velocity(), 0);
  EXPECT_EQ(cc.String(), "ControlChange{ch:2, ctrl:7, val:99, offset:12}");
  Event on = NewNoteOn(1, 60, 100);
  EXPECT_EQ(on.Note(), 60);
  EXPECT_EQ(on.Velocity(), 100);
  EXPECT_EQ(on.String(), "NoteOn{ch:1, note:60, vel:100, offset:0}");
  // The shift is subtracted, so -5 moves offset 0 to 5. The call returns a copy and leaves the
  // original at 0.
  EXPECT_EQ(on.ShiftOffset(-5).Offset, 5);
  Event poly = on;
  poly.Type = EventTypePolyPressure;
  EXPECT_EQ(poly.Note(), 60);
  // Poly pressure has a note but no velocity, although Data2 still holds 100 here.
  EXPECT_EQ(poly.Velocity(), 0);
  Event bend;
  bend.Type = EventTypePitchBend;
  bend.Bend = -300;
  EXPECT_EQ(bend.String(), "PitchBend{ch:0, val:-300, offset:0}");
  const uint8_t payload[] = {0xF0, 1, 0xF7};
  Event sysex;
  sysex.Type = EventTypeSystemExclusive;
  // The event only views the payload, so the array has to outlive it.
  sysex.SysEx = payload;
  EXPECT_EQ(sysex.String(), "SysEx{bytes:3, offset:0}");
  Event clock;
  clock.Type = EventTypeClock;
  EXPECT_EQ(clock.String(), "Clock{offset:0}");
  EXPECT_EQ(EventTypeString(EventTypeActiveSensing), "ActiveSensing");
  // 14 is the first value past the name table.
  EXPECT_EQ(EventTypeString(14), "EventType(14)");
}

}  // namespace
}  // namespace korvan::midi
