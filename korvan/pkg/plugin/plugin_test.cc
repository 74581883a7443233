// The bridge entries in-process, with a probing processor whose every call
// the tests can inspect.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "korvan/bridge/testhost/host.h"
#include "korvan/pkg/plugin/component.h"
#include "korvan/pkg/plugin/entries.h"
#include "korvan/pkg/plugin/plugin_testing.h"
#include "korvan/pkg/plugin/registry.h"
#include "korvan/pkg/vst3/errors.h"

namespace korvan::plugin {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
namespace th = korvan::testhost;

// What one ProcessAudio call saw, copied by value because the context is reused and put back to
// its full-block state once the run is over.
struct Run {
  int64_t samples;
  size_t inputs, outputs;
  double a;
  process::TransportInfo transport;
  int32_t capacity;
  double sampleRate;
};

// A processor that records each call it gets and fails on demand. It implements the optional
// interfaces side by side, which the wrapper finds by dynamic_cast on the processor.
struct Probe final : OneParameterProcessor,
                     fw::FactoryProgramProvider,
                     fw::AutomationParameterProcessor,
                     fw::TerminatingProcessor {
  base::Error Initialize(double rate, int32_t maxBlock) override {
    // Recorded before the failure switches are looked at, so a throwing or refused initialisation
    // also shows up in inits.
    inits.push_back({rate, maxBlock});
    if (throwInInitialize) throw std::runtime_error("boom");
    if (failInitialize) return base::Error::New("no");
    return {};
  }
  void ProcessAudio(process::Context& ctx) override {
    runs.push_back({ctx.NumSamples(), ctx.Input.size(), ctx.Output.size(), a->GetNormalized(), ctx.Transport,
                    ctx.ParameterChangeCapacity(), ctx.SampleRate});
    // The run is already counted here, so throwInRun = 2 faults in the second run; 0 can't match,
    // as at least one run is recorded by now.
    if (static_cast<int>(runs.size()) == throwInRun) throw std::runtime_error("run fault");
  }
  void ApplyFactoryProgram(int32_t index) override { applied.push_back(index); }
  fw::FactoryProgramList FactoryPrograms() override { return programs; }
  void AutomationParameterChanged(uint32_t id, double value) override { automated.push_back({id, value}); }
  base::Error Terminate() override {
    ++terminates;
    if (failTerminate) return base::Error::New("stuck");
    return {};
  }

  // Parameter 5 selects the program. With three names, the normalized values 0, 0.5 and 1 pick the
  // indices 0, 1 and 2.
  fw::FactoryProgramList programs{0, "Probe", 5, {"Zero", "One", "Two"}, 0};
  std::vector<std::pair<double, int32_t>> inits;
  std::vector<Run> runs;
  std::vector<int32_t> applied;
  std::vector<std::pair<uint32_t, double>> automated;
  int terminates = 0;
  bool throwInInitialize = false, failInitialize = false, failTerminate = false;
  int throwInRun = 0;
};

// Points into a processor that its instance owns, so it may be dereferenced only until that
// instance is released.
Probe* lastProbe = nullptr;
fw::FactoryProgramList nextPrograms{0, "Probe", 5, {"Zero", "One", "Two"}, 0};

struct ProbePlugin final : fw::Plugin {
  explicit ProbePlugin(std::string id) : id_(std::move(id)) {}
  std::unique_ptr<fw::Processor> CreateProcessor() override {
    auto p = std::make_unique<Probe>();
    // Has to be set before the processor is handed over, because the bridge checks the program
    // list while it creates the instance.
    p->programs = nextPrograms;
    lastProbe = p.get();
    return p;
  }
  fw::Info GetInfo() override { return {id_, "Probe " + id_, "1", "", ""}; }
  std::string id_;
};

class BridgeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A base::Error tests true when it holds an error, so ASSERT_FALSE here means that
    // registration succeeded.
    ASSERT_FALSE(RegisterClasses({std::make_shared<ProbePlugin>("probe")}));
  }
  // A new instance; its id.
  uintptr_t create() { return CreateInstance("probe"); }
  void TearDown() override {
    for (uintptr_t id : made) BridgeReleaseComponent(id);
    // The list is a global that a test may replace, so it goes back to the valid one before the
    // next test creates an instance.
    nextPrograms = {0, "Probe", 5, {"Zero", "One", "Two"}, 0};
  }
  // Brings an instance to the state in which blocks reach the processor. The setup call publishes
  // a context with buses, without which no channels are mapped, and the last call raises the
  // processing flag, without which a process call answers success and runs nothing.
  uintptr_t running(int32_t maxBlock = 256) {
    const uintptr_t id = create();
    made.push_back(id);
    abi::ProcessSetup setup{0, 0, maxBlock, 48000};
    EXPECT_EQ(BridgeComponentInitialize(id, nullptr), 0);
    EXPECT_EQ(BridgeAudioSetupProcessing(id, &setup), 0);
    EXPECT_EQ(BridgeAudioSetProcessing(id, 1), 0);
    return id;
  }
  std::vector<uintptr_t> made;
};

// A refused registration must change nothing: each bad list is reported with the index of the
// offending entry, and the class registered for the suite is still the one counted at the end.
TEST_F(BridgeTest, RegistrationErrors) {
  EXPECT_EQ(RegisterClasses({}).Text(), "register classes: at least one plugin is required");
  EXPECT_EQ(RegisterClasses({std::make_shared<ProbePlugin>("x"), nullptr}).Text(), "register class 1: plugin is nil");
  EXPECT_EQ(RegisterClasses({std::make_shared<ProbePlugin>("")}).Text(),
            "register class 0: plugin ID cannot be empty");
  EXPECT_EQ(RegisterClasses({std::make_shared<ProbePlugin>("d"), std::make_shared<ProbePlugin>("d")}).Text(),
            "register class 1: duplicate class ID for \"d\"");
  // The published list stayed.
  EXPECT_EQ(BridgeCountClasses(), 1);
}

TEST_F(BridgeTest, IdsAreNeverReused) {
  const uintptr_t a = create(), b = create(), c = create();
  // Ids count up by one, and releasing b doesn't free its number: the next instance gets c + 1. A
  // host that still holds b therefore can't reach a newer instance by mistake.
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(c, a + 2);
  BridgeReleaseComponent(b);
  EXPECT_EQ(getComponent(b), nullptr);
  const uintptr_t d = create();
  EXPECT_EQ(d, c + 1);
  made = {a, c, d};
  ::testing::internal::CaptureStderr();
  // A released id, zero and the largest id get the entry's failure answer: 1 for a result code, 0
  // for a count, and the unchanged input for the plain value. An unknown id is not a fault, so
  // nothing is logged.
  EXPECT_EQ(BridgeComponentInitialize(b, nullptr), 1);
  EXPECT_EQ(BridgeComponentInitialize(0, nullptr), 1);
  EXPECT_EQ(BridgeEditControllerGetParameterCount(~uintptr_t{0}), 0);
  EXPECT_EQ(BridgeEditControllerNormalizedParamToPlain(0, 1, 0.3), 0.3);
  EXPECT_EQ(BridgeFactoryProgramListCount(b), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(BridgeTest, CopyStringToChar8) {
  char buf[64];
  // 64 bytes hold 63 characters and the terminator, so 70 are cut to 63.
  copyStringToChar8(buf, 64, std::string(70, 'a'));
  EXPECT_EQ(std::string(buf), std::string(63, 'a'));
  // 62 letters and a two-byte character make 64 bytes, one more than fits. Cutting at 63 would
  // leave half a character, so the whole character goes and 62 letters remain.
  copyStringToChar8(buf, 64, std::string(62, 'a') + "\xC3\xA9");
  EXPECT_EQ(std::string(buf), std::string(62, 'a'));
  copyStringToChar8(buf, 64, "");
  EXPECT_EQ(buf[0], 0);
}

TEST_F(BridgeTest, FaultsAreLoggedAndAnswered) {
  const uintptr_t id = create();
  made.push_back(id);
  lastProbe->throwInInitialize = true;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(BridgeComponentInitialize(id, nullptr), 1);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, HasSubstr("korvan: panic in BridgeComponentInitialize: boom\n"));
  EXPECT_GT(std::count(log.begin(), log.end(), '\n'), 3);  // with a stack trace
  // The instance has to stay usable after a fault, so the same call on the same id succeeds once
  // the switch is off.
  lastProbe->throwInInitialize = false;
  EXPECT_EQ(BridgeComponentInitialize(id, nullptr), 0);
}

TEST_F(BridgeTest, FaultInARunRestoresTheBlock) {
  const uintptr_t id = running();
  Probe* p = lastProbe;
  // The change at 100 splits the block of 256 into the runs 0 to 100 and 100 to 256; the second
  // one throws, in the middle of the sample-accurate walk.
  p->throwInRun = 2;
  th::Block b({2}, {2}, 256);
  th::ParamChanges changes;
  changes.Add(1, 100, 0.5);
  b.data.inputParameterChanges = &changes.face;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(BridgeAudioProcess(id, &b.data), 1);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("korvan: panic in BridgeAudioProcess: run fault"));
  th::Block next({2}, {2}, 64);
  ASSERT_EQ(BridgeAudioProcess(id, &next.data), 0);
  // Two runs come from the faulted block, as the throwing one is recorded too, and one from the
  // next block, which must show its own 64 samples and both channels on either side rather than
  // remains of the cut run.
  ASSERT_EQ(p->runs.size(), 3u);
  EXPECT_EQ(p->runs[2].samples, 64);
  EXPECT_EQ(p->runs[2].inputs, 2u);
  EXPECT_EQ(p->runs[2].outputs, 2u);
}

TEST_F(BridgeTest, SetupProcessing) {
  const uintptr_t id = create();
  made.push_back(id);
  Probe* p = lastProbe;
  ASSERT_EQ(BridgeComponentInitialize(id, nullptr), 0);
  // Before any setup the processor is initialised with the defaults, 48000 and a maximum block of
  // 8192.
  EXPECT_EQ(p->inits.back(), (std::pair<double, int32_t>{48000, 8192}));
  // The announced maximum block and the expected room for parameter changes: 0 keeps the earlier
  // 8192, 64 is raised to the floor of 128, 1024 is taken as it is, and 32768 is capped at 16384.
  const int32_t cases[][2] = {{0, 8192}, {64, 128}, {1024, 1024}, {32768, 16384}};
  for (const auto& c : cases) {
    abi::ProcessSetup setup{0, 0, c[0], 44100};
    ASSERT_EQ(BridgeAudioSetupProcessing(id, &setup), 0);
    ASSERT_EQ(BridgeAudioSetProcessing(id, 1), 0);
    th::Block b({2}, {2}, 8);
    ASSERT_EQ(BridgeAudioProcess(id, &b.data), 0);
    EXPECT_EQ(p->runs.back().capacity, c[1]) << c[0];
    EXPECT_EQ(p->runs.back().sampleRate, 44100);
    ASSERT_EQ(BridgeAudioSetProcessing(id, 0), 0);
  }
  // A refused initialisation keeps the old context but records the rate.
  p->failInitialize = true;
  abi::ProcessSetup setup{0, 0, 64, 96000};
  EXPECT_EQ(BridgeAudioSetupProcessing(id, &setup), 1);
  ASSERT_EQ(BridgeAudioSetProcessing(id, 1), 0);
  th::Block b({2}, {2}, 8);
  ASSERT_EQ(BridgeAudioProcess(id, &b.data), 0);
  // The room of 16384 is left from the last case, which shows that the context wasn't replaced.
  // The rate is still the new one, because it is stored before the processor is asked and read
  // again for every block.
  EXPECT_EQ(p->runs.back().capacity, 16384);
  EXPECT_EQ(p->runs.back().sampleRate, 96000);
  p->failInitialize = false;
  ASSERT_EQ(BridgeComponentInitialize(id, nullptr), 0);
  // The refused setup had already stored its maximum of 64, so a later initialisation passes that
  // on, while the rate given here is 48000 and not the recorded 96000.
  EXPECT_EQ(p->inits.back(), (std::pair<double, int32_t>{48000, 64}));
}

TEST_F(BridgeTest, TransportPerRun) {
  const uintptr_t id = running(16384);
  Probe* p = lastProbe;
  abi::ProcessContext host{};
  // Only fields whose state bit is set count as valid; the time signature bit is left out, so the
  // processor must see HasTimeSignature as false.
  host.state = abi::kPlaying | abi::kTempoValid | abi::kProjectTimeMusicValid;
  host.tempo = 120;
  host.projectTimeMusic = 4;
  host.projectTimeSamples = 1000;
  th::Block b({2}, {2}, 16000);
  b.data.processContext = &host;
  th::ParamChanges changes;
  // Splits 16000 samples into runs of 12000 and 4000, so the second run needs a transport that has
  // moved on by 12000 samples.
  changes.Add(1, 12000, 0.5);
  b.data.inputParameterChanges = &changes.face;
  ASSERT_EQ(BridgeAudioProcess(id, &b.data), 0);
  ASSERT_EQ(p->runs.size(), 2u);
  EXPECT_TRUE(p->runs[0].transport.IsPlaying);
  EXPECT_TRUE(p->runs[0].transport.HasTempo);
  EXPECT_FALSE(p->runs[0].transport.HasTimeSignature);
  EXPECT_EQ(p->runs[0].transport.ProjectTimeSamples, 1000);
  EXPECT_EQ(p->runs[1].transport.ProjectTimeSamples, 13000);
  // At 120 beats per minute and 48000 Hz a beat lasts 24000 samples, so 12000 samples add 0.5 to
  // the position of 4.
  EXPECT_DOUBLE_EQ(p->runs[1].transport.ProjectTimeMusic, 4.5);
  EXPECT_EQ(p->runs[1].samples, 4000);
}

TEST_F(BridgeTest, GroupsAndAutomation) {
  const uintptr_t id = running();
  Probe* p = lastProbe;
  th::Block b({2}, {2}, 256);
  th::ParamChanges changes;
  // An offset before the block causes no run of its own: the value is in place when the first run
  // starts at 0.
  changes.Add(1, -5, 0.1);
  // Value 1.0 of three programs selects index 2, applied between the two runs. It reaches
  // ApplyFactoryProgram and is not reported as automation.
  changes.Add(5, 100, 1.0);
  changes.Add(1, 100, NAN);
  // Offset 300 lies past the 256 samples, so it is held to the block's end: the run from 100 to
  // 256 is rendered first, and the value is applied afterwards with no third run.
  changes.Add(1, 300, 0.4);
  b.data.inputParameterChanges = &changes.face;
  ASSERT_EQ(BridgeAudioProcess(id, &b.data), 0);
  ASSERT_EQ(p->runs.size(), 2u);
  EXPECT_EQ(p->runs[0].samples, 100);
  EXPECT_DOUBLE_EQ(p->runs[0].a, 0.1);
  EXPECT_EQ(p->runs[1].samples, 156);
  EXPECT_THAT(p->applied, ElementsAre(2));
  // NaN is neither applied nor reported; the change past the block comes after the last run.
  ASSERT_EQ(p->automated.size(), 2u);
  EXPECT_EQ(p->automated[0], (std::pair<uint32_t, double>{1, 0.1}));
  EXPECT_EQ(p->automated[1], (std::pair<uint32_t, double>{1, 0.4}));
}

TEST_F(BridgeTest, ProgramSelectionWord) {
  // While processing is on, a program picked through the edit controller is parked and taken up by
  // a later block. The steps build on each other: applied keeps growing, so each expectation lists
  // the earlier programs as well.
  const uintptr_t id = running();
  Probe* p = lastProbe;
  th::Block b({2}, {2}, 256);
  // Picks of 1 then 2 before a block: only 2, at its start.
  ASSERT_EQ(BridgeEditControllerSetParamNormalized(id, 5, 0.5), 0);
  ASSERT_EQ(BridgeEditControllerSetParamNormalized(id, 5, 1.0), 0);
  // Nothing has run on the calling thread yet; a pick waits for the audio thread while processing
  // is on.
  EXPECT_TRUE(p->applied.empty());
  ASSERT_EQ(BridgeAudioProcess(id, &b.data), 0);
  EXPECT_THAT(p->applied, ElementsAre(2));
  // A pick of 1, then a block whose host change picks 1 at offset 100: once, at 100.
  ASSERT_EQ(BridgeEditControllerSetParamNormalized(id, 5, 0.5), 0);
  th::ParamChanges same;
  same.Add(5, 100, 0.5);
  b.data.inputParameterChanges = &same.face;
  ASSERT_EQ(BridgeAudioProcess(id, &b.data), 0);
  // Only one 1 is added: the parked pick and the host's equal change merge into the host's, at the
  // host's offset.
  EXPECT_THAT(p->applied, ElementsAre(2, 1));
  // The last run goes from 100 to 256, which shows that the program change split the block at 100.
  EXPECT_EQ(p->runs.back().samples, 156);
  // A pick of 2, then the host picks 0: 0 now, 2 at the next block without program changes.
  ASSERT_EQ(BridgeEditControllerSetParamNormalized(id, 5, 1.0), 0);
  th::ParamChanges other;
  other.Add(5, 10, 0.0);
  b.data.inputParameterChanges = &other.face;
  ASSERT_EQ(BridgeAudioProcess(id, &b.data), 0);
  // The host's change wins this block, and the differing pick of 2 stays parked instead of being
  // lost.
  EXPECT_THAT(p->applied, ElementsAre(2, 1, 0));
  b.data.inputParameterChanges = nullptr;
  ASSERT_EQ(BridgeAudioProcess(id, &b.data), 0);
  EXPECT_THAT(p->applied, ElementsAre(2, 1, 0, 2));
  // A state load between a pick and the next block drops the pick.
  th::MemStream saved;
  ASSERT_EQ(BridgeComponentGetState(id, &saved.face), 0);
  ASSERT_EQ(BridgeEditControllerSetParamNormalized(id, 5, 0.0), 0);
  // Rewinds the stream, so that the load starts at the first byte that the save wrote.
  saved.pos = 0;
  ASSERT_EQ(BridgeComponentSetState(id, &saved.face), 0);
  ASSERT_EQ(BridgeAudioProcess(id, &b.data), 0);
  // The pick of 0 would have appended a 0 here had the state load left it parked.
  EXPECT_THAT(p->applied, ElementsAre(2, 1, 0, 2));
  // Processing off: applied at once, a repeat does nothing.
  ASSERT_EQ(BridgeAudioSetProcessing(id, 0), 0);
  ASSERT_EQ(BridgeEditControllerSetParamNormalized(id, 5, 0.5), 0);
  ASSERT_EQ(BridgeEditControllerSetParamNormalized(id, 5, 0.5), 0);
  // Just one more 1 for two equal calls: the second finds the program already selected.
  EXPECT_THAT(p->applied, ElementsAre(2, 1, 0, 2, 1));
  // A value that is not finite has no program index, so it is refused with 1 rather than clamped.
  EXPECT_EQ(BridgeEditControllerSetParamNormalized(id, 5, INFINITY), 1);
}

TEST_F(BridgeTest, InvalidProgramListsRefuseTheInstance) {
  // Each list breaks one rule: no programs, a negative list ID, an empty list name, a last field
  // of 1 with just one program, an empty program name, and parameter ID 1, which the processor's
  // own parameter "A" already holds.
  const struct {
    fw::FactoryProgramList list;
    const char* log;
  } cases[] = {
      {{0, "L", 5, {}, 0}, "korvan: invalid factory program list: invalid argument\n"},
      {{-1, "L", 5, {"a"}, 0}, "korvan: invalid factory program list: invalid argument\n"},
      {{0, "", 5, {"a"}, 0}, "korvan: invalid factory program list: invalid argument\n"},
      {{0, "L", 5, {"a"}, 1}, "korvan: invalid factory program list: invalid argument\n"},
      {{0, "L", 5, {"a", ""}, 0}, "korvan: empty name for factory program 1: invalid argument\n"},
      {{0, "L", 1, {"a"}, 0},
       "korvan: register factory program parameter: parameter ID already registered: 1\n"},
  };
  for (const auto& c : cases) {
    nextPrograms = c.list;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(create(), 0u);
    // Compared for equality, so a refusal logs this one line and no stack trace: a bad list is
    // reported as an error, not as a fault.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.log);
  }
}

TEST_F(BridgeTest, TerminateOnce) {
  const uintptr_t id = create();
  Probe* p = lastProbe;
  // A host may terminate and then release, or terminate twice; the repeated call answers success
  // as well.
  EXPECT_EQ(BridgeComponentTerminate(id), 0);
  EXPECT_EQ(BridgeComponentTerminate(id), 0);
  BridgeReleaseComponent(id);
  EXPECT_EQ(p == lastProbe ? 1 : 0, 1);
  const uintptr_t stuck = create();
  lastProbe->failTerminate = true;
  ::testing::internal::CaptureStderr();
  BridgeReleaseComponent(stuck);
  // Release has no result to carry the error, so the failure goes to the log, and the instance is
  // removed all the same.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "korvan: terminate component on final release: stuck\n");
  EXPECT_EQ(getComponent(stuck), nullptr);
}

TEST(Events, Conversion) {
  EXPECT_EQ(velocityToMIDI(1.0f), 127);
  // 0.004 times 127 is 0.508 and rounds to 1, while 0.0039 gives 0.495 and rounds to 0. Values
  // above the range stop at 127, and NaN and negative values become 0.
  EXPECT_EQ(velocityToMIDI(0.004f), 1);
  EXPECT_EQ(velocityToMIDI(0.0039f), 0);
  EXPECT_EQ(velocityToMIDI(2.0f), 127);
  EXPECT_EQ(velocityToMIDI(NAN), 0);
  EXPECT_EQ(velocityToMIDI(-1.0f), 0);
  abi::Event e{};
  e.type = abi::kNoteOffEvent;
  e.sampleOffset = 7;
  // The channel keeps its low eight bits: 258 - 256 = 2. The velocity 0.5 gives 63.5, which rounds
  // away from zero to 64.
  e.noteOff.channel = 258;
  e.noteOff.pitch = 60;
  e.noteOff.velocity = 0.5f;
  midi::Event out;
  ASSERT_TRUE(convertEvent(e, out));
  EXPECT_EQ(out.Type, midi::EventTypeNoteOff);
  EXPECT_EQ(out.Channel, 2);
  EXPECT_EQ(out.Data2, 64);
  EXPECT_EQ(out.Offset, 7);
  // Neither note-on nor note-off, so the conversion must decline it.
  e.type = 3;
  EXPECT_FALSE(convertEvent(e, out));
}

TEST(Arrangements, Table) {
  // Each mask has one bit per speaker, so n channels need n bits set, as in 0x637 with seven. 64
  // is an edge of its own, since shifting a 64-bit one by 64 is undefined.
  const std::pair<int32_t, uint64_t> cases[] = {{1, 0x80000}, {2, 0x3},      {3, 0x7},   {4, 0x33},
                                                {5, 0x37},    {6, 0x3F},     {7, 0x637}, {8, 0x63F},
                                                {9, 0x1FF},   {63, ~0ull >> 1}, {64, ~0ull}};
  for (auto [n, want] : cases) EXPECT_EQ(speakerArrangement(n), want) << n;
}

}  // namespace
}  // namespace korvan::plugin

namespace korvan::plugin {
namespace {

// Records what the wrapper reports to it and keeps the notifiers it is given, so a test can fire
// them as a processor would.
struct Watcher final : OneParameterProcessor,
                       fw::HostCallObserver,
                       fw::ControllerParameterProcessor,
                       fw::LatencyChangeProcessor,
                       fw::ProgramListChangeProcessor {
  void ProcessAudio(process::Context&) override {}
  // A state load can change the latency: it follows A.
  int32_t GetLatencySamples() override { return a->GetNormalized() > 0.5 ? 20 : 10; }
  void ObserveHostCall(const fw::HostCall& call) override { calls.emplace_back(call.Method); }
  void ControllerParameterChanged(uint32_t id, double value) override { edits.push_back({id, value}); }
  void SetLatencyChangeNotifier(std::function<void()> notify) override { latencyChanged = std::move(notify); }
  void ApplyFactoryProgram(int32_t) override {}
  // Built from names at each call, so a test edits names and then calls namesChanged to have the
  // wrapper read the list again.
  fw::FactoryProgramList FactoryPrograms() override { return {3, "Banks", 7, names, 0}; }
  void SetProgramListChangeNotifier(std::function<void()> notify) override { namesChanged = std::move(notify); }

  std::vector<std::string> names{"x", "y"};
  std::vector<std::string> calls;
  std::vector<std::pair<uint32_t, double>> edits;
  std::function<void()> latencyChanged, namesChanged;
};

Watcher* lastWatcher = nullptr;
std::shared_ptr<fw::Plugin> watcherPlugin() {
  return std::make_shared<LatestProcessorPlugin<Watcher>>(fw::Info{"watcher", "Watcher"}, lastWatcher);
}

TEST(Notifications, HandlerCallsObserverAndNames) {
  ASSERT_FALSE(RegisterClasses({watcherPlugin()}));
  const uintptr_t id = CreateInstance("watcher");
  ASSERT_NE(id, 0u);
  Watcher* w = lastWatcher;
  th::Handler h;
  ASSERT_EQ(BridgeEditControllerSetComponentHandler(id, &h.face), 0);
  ASSERT_EQ(BridgeEditControllerSetParamNormalized(id, 1, 1.7), 0);
  ASSERT_EQ(w->edits.size(), 1u);
  // The value 1.7 is clamped before it is passed on, so the processor sees 1.0.
  EXPECT_EQ(w->edits[0].second, 1.0);
  EXPECT_THAT(w->calls, ElementsAre("IEditController.setComponentHandler", "IEditController.setParamNormalized"));

  // Latency: the processor's notifier, and a state load that changes it.
  w->latencyChanged();
  th::MemStream saved;
  ASSERT_EQ(BridgeComponentGetState(id, &saved.face), 0);  // A = 1: latency 20
  // Drops the latency from 20 to 10 so that loading the saved A = 1 really changes it back to 20
  // and causes the second restart.
  ASSERT_EQ(BridgeEditControllerSetParamNormalized(id, 1, 0.2), 0);
  saved.pos = 0;
  ASSERT_EQ(BridgeComponentSetState(id, &saved.face), 0);
  // Names: a host without IUnitHandler gets a restart for the titles.
  {
    // Still two names, so the new list is taken over. The later list with one name is not, and "z"
    // must keep answering for program 1.
    w->names = {"x", "z"};
    w->namesChanged();
    char16_t name[128];
    ASSERT_EQ(BridgeFactoryProgramName(id, 3, 1, name), 0);
    EXPECT_EQ(std::u16string(name), u"z");
    w->names = {"only one"};
    w->namesChanged();  // another count: ignored
    ASSERT_EQ(BridgeFactoryProgramName(id, 3, 1, name), 0);
    EXPECT_EQ(std::u16string(name), u"z");
    char16_t text[128];
    ASSERT_EQ(BridgeEditControllerGetParamStringByValue(id, 7, 1.0, text), 0);
    EXPECT_EQ(std::u16string(text), u"z");
    double v = 0;
    // The lookup ignores case: "Z" finds "z", the second of two programs, whose normalized value
    // is 1.0.
    ASSERT_EQ(BridgeEditControllerGetParamValueByString(id, 7, u"Z", &v), 0);
    EXPECT_EQ(v, 1.0);
  }
  // Flag 8 announces a latency change, once from the notifier and once from the state load; 16
  // announces changed parameter titles. The ignored list adds no call.
  EXPECT_THAT(h.calls, ElementsAre("restart 8", "restart 8", "restart 16"));
  componentWrapper* wrapper = getComponent(id);
  EXPECT_TRUE(wrapper->markEditorDirty().Is(vst3::ErrNotImplemented()));
  wrapper->notifyParamBeginEdit(1);
  wrapper->notifyParamPerformEdit(1, 0.5);
  wrapper->notifyParamEndEdit(1);
  EXPECT_EQ(h.calls.back(), "end 1");
  // One reference is the test's own and one the instance's; releasing the instance must give its
  // reference back.
  EXPECT_EQ(h.refs, 2);
  BridgeReleaseComponent(id);
  EXPECT_EQ(h.refs, 1);
}

}  // namespace
}  // namespace korvan::plugin
