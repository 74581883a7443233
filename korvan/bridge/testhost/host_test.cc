// The module seen from a host: everything below goes through the exported
// functions and the objects' tables of the built test module.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "korvan/bridge/testhost/host.h"

namespace korvan::testhost {
namespace {

// The identifiers are worked out on the host side from the strings alone. The cid comparisons in
// ExportsAndFactory therefore fail if the module derives its own differently.
const auto kGainID = ClassIDOf("com.korvan.test.gain");
const auto kRecorderID = ClassIDOf("com.korvan.test.recorder");

// Fixture around one factory reference: SetUp takes it and TearDown gives it back. The module
// itself is shared by the whole process, so a factory reference leaked by one test would shift the
// exact counts that the next ones expect.
class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    module = &LoadModule(KORVAN_TEST_MODULE);
    factory = module->getFactory();
    ASSERT_NE(factory, nullptr);
  }
  // Releases whatever `factory` points to at that moment, so a test that drops the factory must
  // store the new one in the member.
  void TearDown() override { factory->vtbl->release(unknownOf(factory)); }

  // An instance set up for blocks of `maxBlock` samples, processing on.
  Instance Running(const std::array<char, 16>& cid, int32_t maxBlock = 256) {
    Instance in = Create(factory, cid.data());
    // An EXPECT, because gtest's ASSERT macros return without a value and this function returns an
    // Instance.
    EXPECT_EQ(StartProcessing(in, maxBlock), "");
    return in;
  }

  Module* module = nullptr;
  IPluginFactory* factory = nullptr;
};

// Walks the factory's table, pairing each accepted call with its refusals. Unknown interfaces,
// null pointers and indexes out of range each have their own result code.
TEST_F(HostTest, ExportsAndFactory) {
  EXPECT_TRUE(module->entry(nullptr));
  // Entry and exit are called once each while a factory is alive. The rest of the test then goes
  // on using that factory, so exit must not tear it down.
  EXPECT_TRUE(module->exit());
  IPluginFactory* again = module->getFactory();
  EXPECT_EQ(again, factory);
  // The fixture's reference is 1, the getFactory call above made it 2, and this addRef makes 3.
  // The two releases below bring it back to 1.
  EXPECT_EQ(again->vtbl->addRef(unknownOf(again)), 3u);
  EXPECT_EQ(again->vtbl->release(unknownOf(again)), 2u);
  EXPECT_EQ(again->vtbl->release(unknownOf(again)), 1u);

  // A non-null start value makes it visible that a failed query writes null to the result.
  void* obj = reinterpret_cast<void*>(1);
  EXPECT_EQ(factory->vtbl->queryInterface(unknownOf(factory), iidIPluginFactory2, &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(factory->vtbl->queryInterface(unknownOf(factory), iidIPluginFactory, nullptr), kInvalidArgument);
  ASSERT_EQ(factory->vtbl->queryInterface(unknownOf(factory), iidFUnknown, &obj), kResultOk);
  EXPECT_EQ(obj, factory);
  // Gives back the reference taken by the successful FUnknown query; otherwise the factory would
  // outlive the fixture.
  factory->vtbl->release(unknownOf(factory));

  PFactoryInfo info;
  // Filling the record with 'x' first means the empty url and email below can only come from the
  // factory writing their terminators.
  std::memset(&info, 'x', sizeof info);
  ASSERT_EQ(factory->vtbl->getFactoryInfo(factory, &info), kResultOk);
  EXPECT_STREQ(info.vendor, "Korvan Test");
  EXPECT_STREQ(info.url, "");
  EXPECT_STREQ(info.email, "");
  EXPECT_EQ(info.flags, 16);
  EXPECT_EQ(factory->vtbl->getFactoryInfo(factory, nullptr), kInvalidArgument);

  ASSERT_EQ(factory->vtbl->countClasses(factory), 2);
  PClassInfo ci;
  ASSERT_EQ(factory->vtbl->getClassInfo(factory, 0, &ci), kResultOk);
  EXPECT_EQ(std::memcmp(ci.cid, kGainID.data(), 16), 0);
  EXPECT_EQ(ci.cardinality, 0x7FFFFFFF);
  EXPECT_STREQ(ci.category, "Audio Module Class");
  EXPECT_STREQ(ci.name, "Korvan Test Gain");
  ASSERT_EQ(factory->vtbl->getClassInfo(factory, 1, &ci), kResultOk);
  EXPECT_EQ(std::memcmp(ci.cid, kRecorderID.data(), 16), 0);
  // Valid indexes are 0 and 1. One below and one above answer kResultFalse, while a null record
  // for a valid index answers kInvalidArgument.
  EXPECT_EQ(factory->vtbl->getClassInfo(factory, -1, &ci), kResultFalse);
  EXPECT_EQ(factory->vtbl->getClassInfo(factory, 2, &ci), kResultFalse);
  EXPECT_EQ(factory->vtbl->getClassInfo(factory, 0, nullptr), kInvalidArgument);
}

TEST_F(HostTest, FactoryIsRecreatedAfterLastRelease) {
  // The fixture holds one reference; dropping it frees the factory.
  EXPECT_EQ(factory->vtbl->release(unknownOf(factory)), 0u);
  // Stored in the member so that TearDown releases the new factory. It starts at count 1, hence
  // the 2 after addRef. Addresses are not compared, since an allocator may hand out the same
  // memory again.
  factory = module->getFactory();
  EXPECT_EQ(factory->vtbl->addRef(unknownOf(factory)), 2u);
  factory->vtbl->release(unknownOf(factory));
  EXPECT_EQ(factory->vtbl->countClasses(factory), 2);
}

// Follows one instance through its interfaces by counting references. Creation gives 1, the
// component, controller and unit queries make 4, and the two repeated queries make 6. Refused
// queries must add nothing, or the last release would not answer 0.
TEST_F(HostTest, CreateInstanceAndFaces) {
  void* obj = reinterpret_cast<void*>(1);
  // The class exists but does not offer this interface, so creation must fail and leave null in
  // obj.
  EXPECT_EQ(factory->vtbl->createInstance(factory, kGainID.data(), iidIPluginFactory, &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);
  // The remaining 13 bytes are zero, so this matches neither listed class.
  const char unknown[16] = {1, 2, 3};
  EXPECT_EQ(factory->vtbl->createInstance(factory, unknown, iidIComponent, &obj), kNoInterface);
  EXPECT_EQ(factory->vtbl->createInstance(factory, nullptr, iidIComponent, &obj), kInvalidArgument);
  EXPECT_EQ(factory->vtbl->createInstance(factory, kGainID.data(), iidIComponent, nullptr), kInvalidArgument);

  ASSERT_EQ(factory->vtbl->createInstance(factory, kGainID.data(), iidIAudioProcessor, &obj), kResultOk);
  auto* audio = static_cast<IAudioProcessor*>(obj);
  void *comp = nullptr, *ctrl = nullptr, *units = nullptr, *again = nullptr;
  ASSERT_EQ(audio->vtbl->queryInterface(unknownOf(audio), iidIComponent, &comp), kResultOk);
  ASSERT_EQ(audio->vtbl->queryInterface(unknownOf(audio), iidIEditController, &ctrl), kResultOk);
  ASSERT_EQ(audio->vtbl->queryInterface(unknownOf(audio), iidIUnitInfo, &units), kResultOk);
  // obj still holds the audio pointer here, so the null check below shows that a refused query
  // overwrites an old result.
  EXPECT_EQ(audio->vtbl->queryInterface(unknownOf(audio), iidIMidiMapping, &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(audio->vtbl->queryInterface(unknownOf(audio), iidIPluginFactory, &obj), kNoInterface);
  EXPECT_EQ(audio->vtbl->queryInterface(unknownOf(audio), nullptr, &obj), kInvalidArgument);
  // Every face answers the same face addresses.
  auto* u = static_cast<IUnitInfo*>(units);
  ASSERT_EQ(u->vtbl->queryInterface(unknownOf(u), iidIAudioProcessor, &again), kResultOk);
  EXPECT_EQ(again, audio);
  auto* e = static_cast<IEditController*>(ctrl);
  // Asking any COM-style object for FUnknown must give one fixed address, which hosts compare to
  // tell objects apart. Here it is the component face.
  ASSERT_EQ(e->vtbl->queryInterface(unknownOf(e), iidFUnknown, &obj), kResultOk);
  EXPECT_EQ(obj, comp);
  // One count shared by all faces: six references now.
  EXPECT_EQ(e->vtbl->addRef(unknownOf(e)), 7u);
  // The reference added through the controller is dropped through the audio face, which works only
  // because the count is shared.
  EXPECT_EQ(audio->vtbl->release(unknownOf(audio)), 6u);
  // These five releases go through three faces, as obj and comp are the same address. They take
  // the count from 6 to 1 and leave the last reference to the unit face.
  static_cast<FUnknown*>(comp)->vtbl->release(static_cast<FUnknown*>(comp));
  static_cast<FUnknown*>(obj)->vtbl->release(static_cast<FUnknown*>(obj));
  audio->vtbl->release(unknownOf(audio));
  e->vtbl->release(unknownOf(e));
  e->vtbl->release(unknownOf(e));
  // The final release comes through the unit-information face.
  EXPECT_EQ(u->vtbl->release(unknownOf(u)), 0u);
}

TEST_F(HostTest, ComponentBusesAndArrangements) {
  Instance in = Create(factory, kGainID.data());
  ASSERT_NE(in.component, nullptr);
  auto* c = in.component;
  // The same call succeeds further down, once initialize has run.
  EXPECT_EQ(c->vtbl->activateBus(c, 0, 0, 0, 1), kResultFalse);  // before initialize
  ASSERT_EQ(c->vtbl->initialize(c, nullptr), kResultOk);
  // The arguments are media type (0 audio, 1 event) and direction (0 input, 1 output). Type 2 is
  // not defined and counts as having no buses.
  EXPECT_EQ(c->vtbl->getBusCount(c, 0, 0), 1);
  EXPECT_EQ(c->vtbl->getBusCount(c, 0, 1), 1);
  EXPECT_EQ(c->vtbl->getBusCount(c, 1, 0), 0);
  EXPECT_EQ(c->vtbl->getBusCount(c, 2, 0), 0);
  BusInfo bus{};
  ASSERT_EQ(c->vtbl->getBusInfo(c, 0, 0, 0, &bus), kResultOk);
  EXPECT_EQ(U16(bus.name), u"Stereo In");
  EXPECT_EQ(bus.channelCount, 2);
  EXPECT_EQ(bus.flags, 1u);
  EXPECT_EQ(c->vtbl->getBusInfo(c, 0, 0, 1, &bus), kResultFalse);
  EXPECT_EQ(c->vtbl->getBusInfo(c, 0, 0, 0, nullptr), kResultFalse);
  EXPECT_EQ(c->vtbl->activateBus(c, 0, 0, 0, 1), kResultOk);
  // The component object also answers the controller interface, so it has no separate controller
  // class to name.
  EXPECT_EQ(c->vtbl->getControllerClassId(c, nullptr), kNotImplemented);
  EXPECT_EQ(c->vtbl->getRoutingInfo(c, nullptr, nullptr), kNotImplemented);
  EXPECT_EQ(c->vtbl->setIoMode(c, 0), kResultOk);

  auto* a = in.audio;
  SpeakerArrangement arr = 0;
  ASSERT_EQ(a->vtbl->getBusArrangement(a, 1, 0, &arr), kResultOk);
  EXPECT_EQ(arr, 3u);
  // An arrangement is a bit set with one bit per speaker: 3 is left and right, while 0x80000 has a
  // single bit and so means one channel.
  SpeakerArrangement stereo[2] = {3, 3}, mono = 0x80000;
  EXPECT_EQ(a->vtbl->setBusArrangements(a, &stereo[0], 1, &stereo[1], 1), kResultOk);
  EXPECT_EQ(a->vtbl->setBusArrangements(a, &mono, 1, &stereo[1], 1), kResultFalse);
  // Only the output count is wrong here: two arrangements are offered for a component with one
  // output bus.
  EXPECT_EQ(a->vtbl->setBusArrangements(a, &stereo[0], 1, stereo, 2), kResultFalse);
  EXPECT_EQ(a->vtbl->setBusArrangements(a, nullptr, 1, stereo, 1), kResultFalse);
  EXPECT_EQ(a->vtbl->canProcessSampleSize(a, kSample32), kResultOk);
  EXPECT_EQ(a->vtbl->canProcessSampleSize(a, kSample64), kResultFalse);
  EXPECT_EQ(a->vtbl->getLatencySamples(a), 32u);
  EXPECT_EQ(a->vtbl->getTailSamples(a), 100u);
  // Activation succeeds although this test has made no setupProcessing call.
  EXPECT_EQ(c->vtbl->setActive(c, 1), kResultOk);
  EXPECT_EQ(c->vtbl->setActive(c, 0), kResultOk);
  EXPECT_EQ(c->vtbl->terminate(c), kResultOk);
}

// The value 0.8 is saved, overwritten with 0.1 and restored, so the final read cannot pass by
// accident. Neither initialize nor setupProcessing is needed for the state calls.
TEST_F(HostTest, StateRoundTrip) {
  Instance in = Create(factory, kGainID.data());
  auto* e = in.controller;
  ASSERT_EQ(e->vtbl->setParamNormalized(e, 1, 0.8), kResultOk);
  MemStream saved;
  ASSERT_EQ(in.component->vtbl->getState(in.component, &saved.face), kResultOk);
  ASSERT_EQ(e->vtbl->setParamNormalized(e, 1, 0.1), kResultOk);
  // Back to the start, so that setState reads the saved bytes and not from where writing left the
  // stream.
  saved.pos = 0;
  ASSERT_EQ(in.component->vtbl->setState(in.component, &saved.face), kResultOk);
  EXPECT_DOUBLE_EQ(e->vtbl->getParamNormalized(e, 1), 0.8);

  // The controller's own state calls carry the same state.
  MemStream viaController;
  ASSERT_EQ(e->vtbl->getState(e, &viaController.face), kResultOk);
  EXPECT_EQ(viaController.data, saved.data);

  MemStream empty, truncated, shortWrite;
  // A valid beginning that stops after 10 bytes, so the refusal must come from the missing rest.
  truncated.data.assign(saved.data.begin(), saved.data.begin() + 10);
  EXPECT_EQ(in.component->vtbl->setState(in.component, &empty.face), kResultFalse);
  EXPECT_EQ(in.component->vtbl->setState(in.component, &truncated.face), kResultFalse);
  EXPECT_EQ(in.component->vtbl->setState(in.component, nullptr), kResultFalse);
  // Three refused calls have left the value alone: a state is taken whole or not at all.
  EXPECT_DOUBLE_EQ(e->vtbl->getParamNormalized(e, 1), 0.8);
  // Each write takes at most 4 bytes. getState must report the short write as a failure, or the
  // host would keep a cut-off state.
  shortWrite.acceptAtMost = 4;
  EXPECT_EQ(in.component->vtbl->getState(in.component, &shortWrite.face), kResultFalse);
  // A stream that cannot seek is read in pieces.
  MemStream noSeek;
  noSeek.data = saved.data;
  noSeek.failSeek = true;
  // Moves the value away from 0.8 so that the restore below shows.
  ASSERT_EQ(e->vtbl->setParamNormalized(e, 1, 0.3), kResultOk);
  EXPECT_EQ(in.component->vtbl->setState(in.component, &noSeek.face), kResultOk);
  EXPECT_DOUBLE_EQ(e->vtbl->getParamNormalized(e, 1), 0.8);
}

// The component's state as a host receives it.
std::vector<uint8_t> StateOf(IComponent* c) {
  MemStream out;
  EXPECT_EQ(c->vtbl->getState(c, &out.face), kResultOk);
  return out.data;
}

// Offers the 0.8 state to an instance holding the 0.1 state, through streams that misreport
// position, end or read counts. After each case the state must equal one of the two byte for byte,
// with nothing in between.
TEST_F(HostTest, LyingStreamsAreRefusedOrReadLikeHonestOnes) {
  Instance in = Create(factory, kGainID.data());
  auto* e = in.controller;
  ASSERT_EQ(e->vtbl->setParamNormalized(e, 1, 0.8), kResultOk);
  const std::vector<uint8_t> offered = StateOf(in.component);
  ASSERT_EQ(e->vtbl->setParamNormalized(e, 1, 0.1), kResultOk);
  const std::vector<uint8_t> held = StateOf(in.component);
  // If both states were equal, the loop could not tell a taken state from a refused one.
  ASSERT_NE(offered, held);
  const auto size = static_cast<int64_t>(offered.size());
  // kCap is 256 × 1024 × 1024 bytes. A distance of exactly kCap is accepted and one byte more is
  // refused. With kMax as the end and -1 as the position, the distance no longer fits in an
  // int64_t, so a plain subtraction would overflow.
  constexpr int64_t kMax = INT64_MAX, kMin = INT64_MIN, kCap = 268435456;
  using Claim = int32_t (*)(int32_t asked, int32_t copied);
  const Claim moreThanAsked = [](int32_t asked, int32_t) { return asked + 1; };
  const Claim negative = [](int32_t, int32_t) { return -1; };
  // Empty optionals and a null claim leave the stream honest. The last two fetch rows differ in
  // timing: read 0 fails before any byte arrives, while read 1 fails after all of them. A failed
  // read must refuse the state even then, unlike a read that simply finds no more bytes.
  const struct {
    const char* name;
    std::optional<int64_t> tell, end;
    Claim claim;
    // Reads are numbered from 0, so -1 matches none.
    int failReadAt;
    bool taken;  // else refused, with the held state unchanged
    std::optional<int64_t> leftAt;  // where the stream must stand afterwards
  } cases[] = {
      {"honest", {}, {}, nullptr, -1, true, size},
      {"tell -1, end INT64_MAX", -1, kMax, nullptr, -1, false, {}},
      {"tell INT64_MIN, end 1", kMin, 1, nullptr, -1, false, {}},
      {"end -1", {}, -1, nullptr, -1, false, {}},
      // Nothing to read: the stream is put back at the position told, and an
      // empty state is not one to take.
      {"end before the current position", size - 1, size - 2, nullptr, -1, false, size - 1},
      {"end 256 MiB away, the bytes short of it", {}, kCap, nullptr, -1, true, size},
      {"end one byte past the cap", {}, kCap + 1, nullptr, -1, false, {}},
      {"end INT64_MAX", {}, kMax, nullptr, -1, false, {}},
      {"a read claims more than asked", {}, {}, moreThanAsked, -1, false, {}},
      {"a read claims more than asked, end far away", {}, kCap, moreThanAsked, -1, false, {}},
      {"a read claims a negative count", {}, {}, negative, -1, false, {}},
      {"the first read fails", {}, {}, nullptr, 0, false, {}},
      {"the read after the bytes fails", {}, kCap, nullptr, 1, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the held state again, since an accepted case before it has replaced
    // that state.
    MemStream restore;
    restore.data = held;
    ASSERT_EQ(in.component->vtbl->setState(in.component, &restore.face), kResultOk);
    MemStream s;
    s.data = offered;
    s.tellAnswer = c.tell;
    s.endAnswer = c.end;
    s.claimRead = c.claim;
    s.failReadAt = c.failReadAt;
    EXPECT_EQ(in.component->vtbl->setState(in.component, &s.face), c.taken ? kResultOk : kResultFalse);
    // Compares whole states, so a refused stream that changed even one stored value would show.
    EXPECT_EQ(StateOf(in.component), c.taken ? offered : held);
    EXPECT_LE(s.largestAsk, 4096);  // a claimed end is not a size to read at once
    if (c.leftAt) {
      EXPECT_EQ(s.pos, *c.leftAt);
    }
  }
}

// Takes the gain through a host's sequence of setup, activation and processing, then through
// blocks that do not fit what was announced.
TEST_F(HostTest, ProcessInPlace) {
  Instance in = Create(factory, kGainID.data());
  auto* a = in.audio;
  ASSERT_EQ(in.component->vtbl->initialize(in.component, nullptr), kResultOk);
  ProcessSetup setup{0, kSample32, 64, 44100.0};
  ASSERT_EQ(a->vtbl->setupProcessing(a, &setup), kResultOk);
  EXPECT_EQ(a->vtbl->setupProcessing(a, nullptr), kResultFalse);
  ASSERT_EQ(in.component->vtbl->setActive(in.component, 1), kResultOk);
  // Gain runs from 0 to 2, so normalized 0.25 is a factor of 0.5.
  ASSERT_EQ(in.controller->vtbl->setParamNormalized(in.controller, 1, 0.25), kResultOk);  // gain 0.5

  Block b({2}, {2}, 64);
  // A ramp gives each sample its own value, so a sample written to the wrong index would show.
  for (size_t i = 0; i < 64; ++i) b.in[0][0][i] = b.in[0][1][i] = static_cast<float>(i);
  // Processing is off: success, and the host's buffers stay as they were.
  EXPECT_EQ(a->vtbl->process(a, &b.data), kResultOk);
  // Still the value of untouched output. With processing on, sample 5 would be 2.5.
  EXPECT_EQ(b.out[0][0][5], -7.0f);
  EXPECT_EQ(a->vtbl->process(a, nullptr), kResultFalse);

  ASSERT_EQ(a->vtbl->setProcessing(a, 1), kResultOk);
  ASSERT_EQ(a->vtbl->process(a, &b.data), kResultOk);
  for (size_t i = 0; i < 64; ++i) {
    // Exact comparison is sound here, because halves of small integers have exact float values.
    ASSERT_EQ(b.out[0][0][i], 0.5f * static_cast<float>(i));
    ASSERT_EQ(b.out[0][1][i], 0.5f * static_cast<float>(i));
  }
  // Longer than the announced maximum: processed, nothing overrun (ASan).
  Block big({2}, {2}, 1000);
  big.in[0][0].assign(1000, 2.0f);
  ASSERT_EQ(a->vtbl->process(a, &big.data), kResultOk);
  // 2.0 × 0.5 at the last index shows that samples beyond the announced 64 are processed too.
  EXPECT_EQ(big.out[0][0][999], 1.0f);
  // A mismatched bus contributes no channels: output silence.
  Block mono({2}, {1}, 16);
  ASSERT_EQ(a->vtbl->process(a, &mono.data), kResultOk);
  // The first sample still reads -7, the untouched value seen above, so process answers success
  // without writing it.
  EXPECT_EQ(mono.out[0][0][0], -7.0f);
  // Reuses the block that worked, so the sample size is the only reason for refusal.
  b.data.symbolicSampleSize = kSample64;
  EXPECT_EQ(a->vtbl->process(a, &b.data), kResultFalse);
  // A huge announced maximum is accepted without building huge buffers.
  ProcessSetup huge{0, kSample32, 0x7FFFFFFF, 48000.0};
  // Processing is switched off before the new setup, the order a host keeps.
  ASSERT_EQ(a->vtbl->setProcessing(a, 0), kResultOk);
  EXPECT_EQ(a->vtbl->setupProcessing(a, &huge), kResultOk);
}

TEST_F(HostTest, ParameterInfoAndTexts) {
  Instance in = Create(factory, kGainID.data());
  auto* e = in.controller;
  // Information is asked by index, values by id. Index 0 has id 1 and index 2 has id 5, so the two
  // must not be mixed up.
  ASSERT_EQ(e->vtbl->getParameterCount(e), 3);
  ParameterInfo info{};
  ASSERT_EQ(e->vtbl->getParameterInfo(e, 0, &info), kResultOk);
  EXPECT_EQ(info.id, 1u);
  EXPECT_EQ(U16(info.title), u"Gain");
  EXPECT_EQ(U16(info.units), u"x");
  EXPECT_DOUBLE_EQ(info.defaultNormalizedValue, 0.5);
  ASSERT_EQ(e->vtbl->getParameterInfo(e, 2, &info), kResultOk);
  EXPECT_EQ(info.id, 5u);
  EXPECT_EQ(U16(info.title), u"Program");
  // 0x8000 marks a program change, 8 a list and 1 an automatable parameter.
  EXPECT_EQ(info.flags, 0x8009);
  // Two steps mean three values, 0, 0.5 and 1, one for each program in the list.
  EXPECT_EQ(info.stepCount, 2);
  EXPECT_EQ(e->vtbl->getParameterInfo(e, 3, &info), kResultFalse);
  EXPECT_EQ(e->vtbl->getParameterInfo(e, 0, nullptr), kResultFalse);

  String128 text;
  ASSERT_EQ(e->vtbl->getParamStringByValue(e, 1, 0.5, text), kResultOk);
  EXPECT_EQ(U16(text), u"1.00");
  ASSERT_EQ(e->vtbl->getParamStringByValue(e, 2, 1.0 / 3, text), kResultOk);
  EXPECT_EQ(U16(text), u"1");
  ASSERT_EQ(e->vtbl->getParamStringByValue(e, 5, 0.5, text), kResultOk);
  EXPECT_EQ(U16(text), u"Half");
  EXPECT_EQ(e->vtbl->getParamStringByValue(e, 1, 0.5, nullptr), kResultFalse);
  EXPECT_EQ(e->vtbl->getParamStringByValue(e, 99, 0.5, text), kResultFalse);

  double v = -1;
  char16_t half[] = u"0.5";
  ASSERT_EQ(e->vtbl->getParamValueByString(e, 1, half, &v), kResultOk);
  // Plain 0.5 on the range 0 to 2 is 0.5 / 2 = 0.25.
  EXPECT_DOUBLE_EQ(v, 0.25);
  char16_t mute[] = u"mute";
  ASSERT_EQ(e->vtbl->getParamValueByString(e, 5, mute, &v), kResultOk);
  EXPECT_DOUBLE_EQ(v, 1.0);
  char16_t abc[] = u"abc";
  EXPECT_EQ(e->vtbl->getParamValueByString(e, 1, abc, &v), kResultFalse);
  EXPECT_EQ(e->vtbl->getParamValueByString(e, 1, half, nullptr), kResultFalse);

  EXPECT_DOUBLE_EQ(e->vtbl->normalizedParamToPlain(e, 1, 0.25), 0.5);
  EXPECT_DOUBLE_EQ(e->vtbl->plainParamToNormalized(e, 1, 1.5), 0.75);
  // These conversions return a double and have no result code, so an unknown id gives the value
  // back unchanged, even 7.0.
  EXPECT_DOUBLE_EQ(e->vtbl->normalizedParamToPlain(e, 99, 0.3), 0.3);
  EXPECT_DOUBLE_EQ(e->vtbl->plainParamToNormalized(e, 99, 7.0), 7.0);

  // Out-of-range values are clamped, not refused: 1.7 becomes 1.0 and -0.2 becomes 0.0.
  EXPECT_EQ(e->vtbl->setParamNormalized(e, 1, 1.7), kResultOk);
  EXPECT_DOUBLE_EQ(e->vtbl->getParamNormalized(e, 1), 1.0);
  EXPECT_EQ(e->vtbl->setParamNormalized(e, 1, -0.2), kResultOk);
  EXPECT_DOUBLE_EQ(e->vtbl->getParamNormalized(e, 1), 0.0);
  EXPECT_EQ(e->vtbl->setParamNormalized(e, 1, NAN), kResultOk);
  EXPECT_DOUBLE_EQ(e->vtbl->getParamNormalized(e, 1), 0.0);
  EXPECT_EQ(e->vtbl->setParamNormalized(e, 99, 0.5), kResultFalse);
  // NaN is accepted for the gain but refused for the program parameter.
  EXPECT_EQ(e->vtbl->setParamNormalized(e, 5, NAN), kResultFalse);
  EXPECT_DOUBLE_EQ(e->vtbl->getParamNormalized(e, 99), 0.0);
  EXPECT_EQ(e->vtbl->createView(e, "editor"), nullptr);
  EXPECT_EQ(e->vtbl->initialize(e, nullptr), kResultOk);
  EXPECT_EQ(e->vtbl->terminate(e), kResultOk);
}

// One root unit (parent -1) points to program list 0, which has three programs. Refusal codes
// differ by call: bad unit and list indexes answer kInvalidArgument, but an unknown list or
// program in getProgramName answers kResultFalse.
TEST_F(HostTest, UnitInfoAndProgramList) {
  Instance in = Create(factory, kGainID.data());
  auto* u = in.units;
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->vtbl->getUnitCount(u), 1);
  UnitInfo unit{};
  ASSERT_EQ(u->vtbl->getUnitInfo(u, 0, &unit), kResultOk);
  EXPECT_EQ(unit.id, 0);
  EXPECT_EQ(unit.parentUnitId, -1);
  EXPECT_EQ(U16(unit.name), u"Gains");
  EXPECT_EQ(unit.programListId, 0);
  EXPECT_EQ(u->vtbl->getUnitInfo(u, 1, &unit), kInvalidArgument);
  EXPECT_EQ(u->vtbl->getProgramListCount(u), 1);
  ProgramListInfo list{};
  ASSERT_EQ(u->vtbl->getProgramListInfo(u, 0, &list), kResultOk);
  EXPECT_EQ(list.id, 0);
  EXPECT_EQ(list.programCount, 3);
  EXPECT_EQ(U16(list.name), u"Gains");
  EXPECT_EQ(u->vtbl->getProgramListInfo(u, 1, &list), kInvalidArgument);
  String128 name;
  ASSERT_EQ(u->vtbl->getProgramName(u, 0, 1, name), kResultOk);
  // Program 1 of 0 to 2 is the same "Half" that parameter 5 shows at 1 / 2 = 0.5.
  EXPECT_EQ(U16(name), u"Half");
  EXPECT_EQ(u->vtbl->getProgramName(u, 0, 3, name), kResultFalse);
  EXPECT_EQ(u->vtbl->getProgramName(u, 1, 0, name), kResultFalse);
  EXPECT_EQ(u->vtbl->getProgramName(u, 0, 0, nullptr), kInvalidArgument);
  EXPECT_EQ(u->vtbl->getSelectedUnit(u), 0);
  EXPECT_EQ(u->vtbl->selectUnit(u, 0), kResultOk);
  EXPECT_EQ(u->vtbl->selectUnit(u, 1), kInvalidArgument);
  EXPECT_EQ(u->vtbl->setUnitProgramData(u, 0, 0, nullptr), kNotImplemented);
}

// Picking a program also sets the gain. With processing off this happens inside
// setParamNormalized; with it on, process does it, so the gain cannot change in the middle of a
// block.
TEST_F(HostTest, ProgramPickWithProcessingOffAndOn) {
  Instance in = Create(factory, kGainID.data());
  auto* e = in.controller;
  // Off: applied at once.
  ASSERT_EQ(e->vtbl->setParamNormalized(e, 5, 0.5), kResultOk);
  // "Half" stands for a factor of 0.5, which is 0.25 on the normalized scale.
  EXPECT_DOUBLE_EQ(e->vtbl->getParamNormalized(e, 1), 0.25);
  EXPECT_DOUBLE_EQ(e->vtbl->getParamNormalized(e, 5), 0.5);

  ASSERT_EQ(in.component->vtbl->initialize(in.component, nullptr), kResultOk);
  ProcessSetup setup{0, kSample32, 64, 48000.0};
  ASSERT_EQ(in.audio->vtbl->setupProcessing(in.audio, &setup), kResultOk);
  ASSERT_EQ(in.audio->vtbl->setProcessing(in.audio, 1), kResultOk);
  // On: waits for the next block; picks before it replace each other.
  ASSERT_EQ(e->vtbl->setParamNormalized(e, 5, 0.0), kResultOk);
  ASSERT_EQ(e->vtbl->setParamNormalized(e, 5, 1.0), kResultOk);
  // The pick is still pending, so the gain keeps the value from "Half".
  EXPECT_DOUBLE_EQ(e->vtbl->getParamNormalized(e, 1), 0.25);
  Block b({2}, {2}, 64);
  // With an input of 1.0 the output equals the gain itself: 0.0 if the pick came in time, 0.5 if
  // the old gain were still in use.
  b.in[0][0].assign(64, 1.0f);
  ASSERT_EQ(in.audio->vtbl->process(in.audio, &b.data), kResultOk);
  EXPECT_EQ(b.out[0][0][0], 0.0f);  // "Mute" applied at the block start
  EXPECT_DOUBLE_EQ(e->vtbl->getParamNormalized(e, 5), 1.0);
  EXPECT_DOUBLE_EQ(e->vtbl->getParamNormalized(e, 1), 0.0);
}

// The recorder writes what it sees into its four outputs: the run number, the values of parameters
// 1 and 2, and the number of automation reports. Reading single samples therefore shows where
// process split the block and what was applied before each run.
TEST_F(HostTest, RunsAndEvents) {
  Instance in = Running(kRecorderID);
  auto* a = in.audio;
  Block b({2}, {4}, 256);
  ParamChanges changes;
  // A point at offset 0 takes effect before the first run and makes no empty run in front of it.
  // The points at 100 make the only split.
  changes.Add(1, 0, 0.5);
  changes.Add(1, 100, 0.75);
  changes.Add(5, 100, 1.0);  // "P2": B = 0.3, before A's change at the same offset
  changes.Add(2, 300, 0.9);  // past the block: applied after the last run
  EventList notesIn, notesOut;
  // Added out of order on purpose: the output must come back sorted by offset. Channel 258 = 16 ×
  // 16 + 2 returns as 2.
  notesIn.NoteOn(100, 258, 60, 1.0f);
  // 0.004 × 127 is 0.508, which comes back as step 1 of 127. A velocity of 0 would turn the note
  // into a note-off in MIDI.
  notesIn.NoteOn(10, 0, 61, 0.004f);
  // The block covers offsets 0 to 255, so this note lies just outside and is missing from the two
  // events returned.
  notesIn.NoteOn(256, 0, 62, 0.5f);
  b.data.inputParameterChanges = &changes.face;
  b.data.inputEvents = &notesIn.face;
  b.data.outputEvents = &notesOut.face;
  ASSERT_EQ(a->vtbl->process(a, &b.data), kResultOk);
  auto& rec = b.out[0];
  // Two runs, [0, 100) and [100, 256).
  EXPECT_EQ(rec[0][0], 1.0f);
  EXPECT_EQ(rec[0][99], 1.0f);
  EXPECT_EQ(rec[0][100], 2.0f);
  EXPECT_EQ(rec[0][255], 2.0f);
  EXPECT_EQ(rec[1][0], 0.5f);
  // The parameter's own point wins over the program picked at the same offset.
  EXPECT_EQ(rec[1][100], 0.75f);
  EXPECT_FLOAT_EQ(rec[2][99], 0.0f);
  EXPECT_FLOAT_EQ(rec[2][100], 0.3f);
  EXPECT_EQ(rec[3][0], 1.0f);  // one automation report before the first run
  EXPECT_EQ(rec[3][100], 2.0f);
  // Every run echoed its notes; the host gets them at block offsets.
  ASSERT_EQ(notesOut.events.size(), 2u);
  EXPECT_EQ(notesOut.events[0].sampleOffset, 10);
  EXPECT_EQ(notesOut.events[0].noteOn.pitch, 61);
  EXPECT_FLOAT_EQ(notesOut.events[0].noteOn.velocity, 1.0f / 127);
  EXPECT_EQ(notesOut.events[1].sampleOffset, 100);
  EXPECT_EQ(notesOut.events[1].noteOn.channel, 2);
  EXPECT_EQ(notesOut.events[1].noteOn.velocity, 1.0f);
  // -1 says that the note carries no identifier.
  EXPECT_EQ(notesOut.events[1].noteOn.noteId, -1);
  EXPECT_DOUBLE_EQ(in.controller->vtbl->getParamNormalized(in.controller, 2), 0.9);

  // A block without changes: one run over all samples.
  Block plain({2}, {4}, 64);
  ASSERT_EQ(a->vtbl->process(a, &plain.data), kResultOk);
  // The run count continues across blocks: two runs before, so this is the third.
  EXPECT_EQ(plain.out[0][0][0], 3.0f);
  EXPECT_EQ(plain.out[0][0][63], 3.0f);

  // A block of 0 samples with changes applies them and runs nothing.
  Block none({2}, {4}, 0);
  ParamChanges late;
  late.Add(1, 0, 0.125);
  none.data.inputParameterChanges = &late.face;
  ASSERT_EQ(a->vtbl->process(a, &none.data), kResultOk);
  EXPECT_DOUBLE_EQ(in.controller->vtbl->getParamNormalized(in.controller, 1), 0.125);
  ASSERT_EQ(a->vtbl->process(a, &plain.data), kResultOk);
  // The fourth run, not the fifth: the empty block applied its change without counting a run.
  EXPECT_EQ(plain.out[0][0][0], 4.0f);
}

// Follows the count of a handler owned by the test. It starts at 1, rises to 2 while a controller
// holds it, and must drop again both on a null handler and when the instance goes.
TEST_F(HostTest, ComponentHandlerReferences) {
  Handler h;
  {
    // The inner scope destroys the instance first, so the check after it sees the count once all
    // faces are released.
    Instance in = Create(factory, kGainID.data());
    auto* e = in.controller;
    ASSERT_EQ(e->vtbl->setComponentHandler(e, &h.face), kResultOk);
    EXPECT_EQ(h.refs, 2);
    ASSERT_EQ(e->vtbl->setComponentHandler(e, nullptr), kResultOk);
    EXPECT_EQ(h.refs, 1);
    ASSERT_EQ(e->vtbl->setComponentHandler(e, &h.face), kResultOk);
    EXPECT_EQ(h.refs, 2);
  }
  // The final release let the handler go.
  EXPECT_EQ(h.refs, 1);
}

}  // namespace
}  // namespace korvan::testhost

#include <dlfcn.h>

namespace korvan::testhost {
namespace {

// Loads a module whose start-up fails and checks that the host still gets a working factory, only
// with no classes in it. Stderr is captured before dlopen because start-up may write as soon as
// the module is loaded.
TEST(Startup, AFailedStartupLeavesAModuleWithoutClasses) {
  ::testing::internal::CaptureStderr();
  // RTLD_LOCAL keeps this module's exported names apart from those of the other test module in the
  // process.
  void* h = dlopen(KORVAN_BROKEN_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(h, nullptr) << dlerror();
  auto get = reinterpret_cast<IPluginFactory* (*)()>(dlsym(h, "GetPluginFactory"));
  ASSERT_NE(get, nullptr);
  IPluginFactory* f = get();  // waits for the start-up thread
  // Read only after get() has returned, since until then the start-up thread may still be writing.
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->vtbl->countClasses(f), 0);
  PClassInfo info;
  EXPECT_EQ(f->vtbl->getClassInfo(f, 0, &info), kResultFalse);
  EXPECT_NE(log.find("korvan: panic in startup: strip font: bad table\n"), std::string::npos) << log;
  // The failure must stop start-up before the registration step, which is why the class count is
  // 0.
  EXPECT_EQ(log.find("registration ran"), std::string::npos);
  f->vtbl->release(unknownOf(f));
  // Never unloaded: still mapped after the host closes it.
  dlclose(h);
  // RTLD_NOLOAD loads nothing and gives a handle only if the module is still mapped. That handle
  // counts as a reference, so it is closed again below.
  void* again = dlopen(KORVAN_BROKEN_MODULE, RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(again, nullptr);
  if (again != nullptr) dlclose(again);
}

}  // namespace
}  // namespace korvan::testhost

#include <thread>

namespace korvan::testhost {
namespace {

// Two host threads that each take the factory, create and release an
// instance and drop the factory again, so the factory is freed and made anew
// while the other thread asks for it.
TEST(Threads, FactoryAndInstancesFromTwoThreads) {
  // Loaded before the threads start, so they compete for the factory and not for the loading.
  Module& m = LoadModule(KORVAN_TEST_MODULE);
  auto work = [&m] {
    for (int k = 0; k < 300; ++k) {
      IPluginFactory* f = m.getFactory();
      ASSERT_NE(f, nullptr);
      PClassInfo info{};
      // Odd and even rounds take turns between the two classes.
      ASSERT_EQ(f->vtbl->getClassInfo(f, k % 2, &info), kResultOk);
      void* obj = nullptr;
      ASSERT_EQ(f->vtbl->createInstance(f, info.cid, iidIComponent, &obj), kResultOk);
      auto* c = static_cast<IComponent*>(obj);
      EXPECT_EQ(c->vtbl->getBusCount(c, 0, 1), 1);
      // The instance belongs to one thread, so its count must reach exactly 0 here.
      EXPECT_EQ(c->vtbl->release(unknownOf(c)), 0u);
      // The result is not checked, because the other thread may hold the same factory at this
      // moment.
      f->vtbl->release(unknownOf(f));
    }
  };
  std::thread a(work), b(work);
  // Both threads must be joined before their objects are destroyed, as destroying a joinable
  // std::thread ends the process.
  a.join();
  b.join();
}

}  // namespace
}  // namespace korvan::testhost
