/*
 * Pins how bus layouts behave: the ready-made stereo layouts, the validation texts and the active
 * flag that copies of a bus share. Layouts come from `Stereo` or from the builder and are then
 * queried by media type, direction and index. The tests share no fixture, so they can run in any
 * order.
 */
#include "korvan/pkg/framework/bus/bus.h"

#include <gtest/gtest.h>

namespace korvan::framework::bus {
namespace {

TEST(Configuration, StereoLayouts) {
  // One layout is made directly and the other through the builder, so a single loop holds both to
  // the same result.
  for (const Configuration& c : {Stereo(), NewEffectStereo()}) {
    EXPECT_TRUE(c.Validate().ok());
    EXPECT_EQ(c.GetBusCount(MediaTypeAudio, DirectionInput), 1);
    EXPECT_EQ(c.GetBusCount(MediaTypeAudio, DirectionOutput), 1);
    EXPECT_EQ(c.GetBusCount(MediaTypeEvent, DirectionInput), 0);
    EXPECT_EQ(c.GetBusCount(MediaTypeEvent, DirectionOutput), 0);
    EXPECT_EQ(c.GetBusCount(2, DirectionOutput), 0);
    auto in = c.GetBusInfo(MediaTypeAudio, DirectionInput, 0);
    auto out = c.GetBusInfo(MediaTypeAudio, DirectionOutput, 0);
    ASSERT_TRUE(in && out);
    EXPECT_EQ(in->Name, "Stereo In");
    EXPECT_EQ(out->Name, "Stereo Out");
    for (const Info* b : {&*in, &*out}) {
      EXPECT_EQ(b->ChannelCount, 2);
      EXPECT_EQ(b->BusType, TypeMain);
      EXPECT_TRUE(b->IsActive);
      EXPECT_TRUE(b->DefaultActive());
    }
    // With one input bus, index 0 is the last valid one; an index past it, a negative one and an
    // unknown media type give an empty optional, not a fault.
    EXPECT_FALSE(c.GetBusInfo(MediaTypeAudio, DirectionInput, 1));
    EXPECT_FALSE(c.GetBusInfo(MediaTypeAudio, DirectionInput, -1));
    EXPECT_FALSE(c.GetBusInfo(3, DirectionInput, 0));
  }
}

TEST(Configuration, Validation) {
  struct Case {
    const char* what;
    Builder b;
    std::string text;
  };
  // The setters answer a reference to a temporary builder, so `std::move` lets the case take over
  // its contents before the temporary dies.
  Case cases[] = {
      {"no output", std::move(NewBuilder().WithStereoInput("In")),
       "configuration must have at least one main output bus (audio or event)"},
      {"zero channels", std::move(NewBuilder().WithAudioInput("Side", 0).WithStereoOutput("Out")),
       "invalid channel count 0 for bus \"Side\""},
      {"too many", std::move(NewBuilder().WithAudioOutput("Wide", 33)), "channel count exceeds maximum: 33 exceeds 32 for bus \"Wide\""},
      {"event output suffices", std::move(NewBuilder().WithEventOutput("MIDI Out", 16)), ""},
      {"32 channels", std::move(NewBuilder().WithAudioOutput("Wide", 32)), ""},
  };
  for (auto& c : cases) {
    EXPECT_EQ(c.b.Build().err.Text(), c.text) << c.what;
  }
  EXPECT_TRUE(NewBuilder().WithAudioOutput("Wide", 33).Build().err.Is(ErrChannelCountExceeded));
  EXPECT_TRUE(NewBuilder().WithAudioOutput("None", 0).Build().err.Is(ErrInvalidChannelCount));
  // The missing output that `Build` reports as a text in the first case becomes a thrown fault
  // here.
  EXPECT_THROW(NewBuilder().WithStereoInput("In").MustBuild(), base::Fault);
}

TEST(Configuration, SharedActiveFlag) {
  Configuration c = NewBuilder().WithStereoInput("In").WithStereoOutput("Out").WithEventInput("MIDI", 16).MustBuild();
  auto before = c.GetBusInfo(MediaTypeAudio, DirectionOutput, 0);
  ASSERT_TRUE(before);
  ASSERT_TRUE(c.SetBusActive(MediaTypeAudio, DirectionOutput, 0, false).ok());
  EXPECT_FALSE(before->Active());  // a copy taken earlier sees the change
  // `IsActive` is a snapshot made with the copy, so a new copy is needed to see the change there.
  EXPECT_FALSE(c.GetBusInfo(MediaTypeAudio, DirectionOutput, 0)->IsActive);
  EXPECT_TRUE(c.GetBusInfo(MediaTypeAudio, DirectionInput, 0)->Active());
  EXPECT_TRUE(c.SetBusActive(MediaTypeEvent, DirectionInput, 0, false).ok());
  EXPECT_FALSE(c.GetBusInfo(MediaTypeEvent, DirectionInput, 0)->Active());

  Configuration s = Stereo();
  base::Error err = s.SetBusActive(MediaTypeEvent, DirectionInput, 0, true);
  EXPECT_TRUE(err.Is(ErrBusNotFound));
  EXPECT_EQ(err.Text(), "bus not found: mediaType=1, direction=0, index=0");
  // Index 1 is one past the single output bus.
  EXPECT_TRUE(s.SetBusActive(MediaTypeAudio, DirectionOutput, 1, true).Is(ErrBusNotFound));
}

}  // namespace
}  // namespace korvan::framework::bus
