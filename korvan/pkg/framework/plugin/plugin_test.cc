/*
 * Checks class identifiers against known digests, BaseProcessor with and without hooks, and an
 * EditorContext that has no host services. The processor tests call through a Processor pointer
 * and look for capabilities with dynamic_cast, as the bridge does. Hooked writes each hook call as
 * text to a log that the test owns, so both the order and the arguments can be compared in one
 * step.
 */
#include "korvan/pkg/framework/plugin/plugin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/base/format.h"

namespace korvan::framework::plugin {
namespace {

std::string Hex(const ClassID& id) { return base::Sprintf("%x", base::Bytes{id}); }

TEST(ClassInfo, IdentifierIsVersion4MD5) {
  EXPECT_EQ(Hex(Info{.ID = "a"}.UID()), "0cc175b9c0f146a8b1c399e269772661");
  // The digest's byte 6 is 0x4f, which already carries version 4 and stays; byte 8 goes from 0xd6
  // to 0x96.
  EXPECT_EQ(Hex(Info{.ID = "abc"}.UID()), "900150983cd24fb096963f7d28e17f72");
  // MD5("") = d41d8cd98f00b204e9800998ecf8427e: byte 6 0xb2 -> 0x42, byte 8 0xe9 -> 0xa9.
  EXPECT_EQ(Hex(Info{}.UID()), "d41d8cd98f004204a9800998ecf8427e");
  EXPECT_EQ(Info{.ID = "x"}.ValidateUID().ok(), true);
  base::Error err = Info{}.ValidateUID();
  EXPECT_TRUE(err.Is(ErrEmptyID()));
  EXPECT_EQ(err.Text(), "plugin ID cannot be empty");
}

// The smallest complete processor: no capability at all.
class Plain final : public BaseProcessor {
 public:
  using BaseProcessor::BaseProcessor;
  void ProcessAudio(process::Context&) override {}
};

// BaseProcessor with every hook recorded.
class Hooked final : public BaseProcessor, public StatefulProcessor {
 public:
  // The hooks keep a reference to the log, so the log must outlive the processor.
  explicit Hooked(std::vector<std::string>& log) {
    onInitialize_ = [&log](double rate, int32_t block) {
      log.push_back(base::Sprintf("init %v %d", rate, block));
      return base::Error();
    };
    onReset_ = [&log] { log.push_back("reset"); };
    onSetActive_ = [&log](bool active) {
      log.push_back(base::Sprintf("active %v", active));
      // Refusing only deactivation lets the test see both a success and a failure come back from
      // SetActive.
      return active ? base::Error() : base::Error::New("refused");
    };
  }
  void ProcessAudio(process::Context&) override {}
  base::Error LoadCustomState(state::Reader&) override { return {}; }
  base::Error SaveCustomState(state::Writer&) override { return {}; }
  double Rate() const { return sampleRate_; }
};

TEST(BaseProcessor, DefaultsAndHooks) {
  std::unique_ptr<Processor> plain = std::make_unique<Plain>();
  EXPECT_TRUE(plain->Initialize(44100, 512).ok());
  EXPECT_TRUE(plain->SetActive(true).ok());
  EXPECT_TRUE(plain->SetActive(false).ok());
  EXPECT_EQ(plain->GetLatencySamples(), 0);
  EXPECT_EQ(plain->GetTailSamples(), 0);
  ASSERT_NE(plain->GetParameters(), nullptr);
  EXPECT_EQ(plain->GetParameters()->Count(), 0);
  // Two calls must give the same registry, because the contract promises one object for the
  // processor's life.
  EXPECT_EQ(plain->GetParameters(), plain->GetParameters());
  ASSERT_NE(plain->GetBuses(), nullptr);
  EXPECT_EQ(plain->GetBuses()->GetBusInfo(bus::MediaTypeAudio, bus::DirectionOutput, 0)->Name, "Stereo Out");
  // Plain derives from no capability interface, so each lookup must give null; Hooked, below,
  // gains one just by deriving from it.
  EXPECT_EQ(dynamic_cast<StatefulProcessor*>(plain.get()), nullptr);
  EXPECT_EQ(dynamic_cast<FactoryProgramProvider*>(plain.get()), nullptr);
  EXPECT_EQ(dynamic_cast<EditorProvider*>(plain.get()), nullptr);

  Plain mono(bus::NewBuilder().WithAudioInput("In", 1).WithAudioOutput("Out", 1).MustBuild());
  EXPECT_EQ(mono.GetBuses()->GetBusInfo(bus::MediaTypeAudio, bus::DirectionInput, 0)->ChannelCount, 1);

  std::vector<std::string> log;
  auto hooked = std::make_unique<Hooked>(log);
  Processor* p = hooked.get();
  EXPECT_TRUE(p->Initialize(96000, 256).ok());
  // The hook does not store the rate, so this value can only come from BaseProcessor::Initialize.
  EXPECT_EQ(hooked->Rate(), 96000);
  EXPECT_TRUE(p->SetActive(true).ok());
  EXPECT_EQ(p->SetActive(false).Text(), "refused");
  // "reset" appears once, before "active false": activation does not run the reset hook, and the
  // refusal comes after the reset has already happened.
  EXPECT_EQ(log, (std::vector<std::string>{"init 96000 256", "active true", "reset", "active false"}));
  EXPECT_NE(dynamic_cast<StatefulProcessor*>(p), nullptr);
}

TEST(EditorContext, MissingServicesAnswerNotImplemented) {
  EditorContext ctx;
  EXPECT_TRUE(ctx.RequestResize({10, 10}).Is(ErrNotImplemented()));
  EXPECT_TRUE(ctx.MarkDirty().Is(ErrNotImplemented()));
  // StartTimer answers a Result, so the error is read from it; the other two services return the
  // error itself.
  auto r = ctx.StartTimer(std::chrono::milliseconds(16), [] {});
  EXPECT_TRUE(r.error().Is(ErrNotImplemented()));
}

}  // namespace
}  // namespace korvan::framework::plugin
