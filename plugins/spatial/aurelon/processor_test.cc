/*
 * Tests the processor by sending impulses and steady signals through it and comparing the output
 * with measured or separately blended responses, shifted by the edition's latency. Instance stands
 * in for the host: it creates the processor, adds the program parameter, and runs blocks in place
 * after Init. Other tests cover parameter texts, factory programs, camera words and the saved
 * state, largely without initialising the filters. The last two run edits against audio blocks on
 * two threads and compare output hashes for each supported CPU level.
 */
#include "plugins/spatial/aurelon/processor.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <thread>

#include "internal/base/format.h"
#include "internal/base/hash_testing.h"
#include "korvan/pkg/framework/process/context.h"
#include "korvan/pkg/framework/state/state.h"
#include "quandra/internal/cpu/cpu.h"
#include "quandra/internal/registry/registry.h"

namespace aurelon {
namespace {

namespace param = korvan::framework::param;
namespace process = korvan::framework::process;
namespace state = korvan::framework::state;

// The component adds the "Program" list parameter; the harness does too.
struct Instance {
  // Members are destroyed in reverse order, so the context goes first, while the processor whose
  // parameters it was given still exists.
  std::unique_ptr<processor> p;
  std::unique_ptr<param::Parameter> program;
  std::unique_ptr<process::Context> ctx;

  // The data directory is set before anything can load a measurement set; the tests fetch the sets
  // themselves only after creating an Instance.
  explicit Instance(edition e, bool withProgram = true) {
    ::setenv(dataDirVariable, AURELON_DATA_DIR, 1);
    p = newProcessor(e);
    if (e == oldEdition) p->legacyEdited = true;  // as the class creates it
    if (withProgram) {
      std::vector<param::ChoiceOption> options;
      // Each option's value is its program index, which is what cameraSlot reads back as the plain
      // value.
      for (size_t i = 0; i < p->names.size(); ++i) options.push_back({static_cast<double>(i), p->names[i], {}});
      program = param::Choice(programID, "Program", options).AddFlags(param::IsProgramChange).Build();
      // The parameter must be registered before Init, because Initialize looks up programID once
      // and keeps the pointer.
      EXPECT_TRUE(p->GetParameters()->Add({program.get()}).ok());
    }
    ctx = std::make_unique<process::Context>(4096, p->GetParameters());
  }

  // A failed assertion here returns from Init only; the calling test is marked as failed but
  // carries on.
  void Init() { ASSERT_TRUE(p->Initialize(48000, 4096).ok()); }

  // Picks a program the way the component does: the processor first, then
  // the parameter.
  void Program(int32_t index) {
    p->ApplyFactoryProgram(index);
    if (program) program->SetPlain(index);
  }

  // Runs both channels through the processor in blocks, in place.
  std::array<std::vector<float>, 2> Run(std::array<std::vector<float>, 2> io, size_t block = 256) {
    // `io` is a copy, so the caller's signal survives while the blocks overwrite it with output.
    // The last block may be short: 700 samples run as 256, 256 and 188.
    for (size_t at = 0; at < io[0].size(); at += block) {
      const size_t n = std::min(block, io[0].size() - at);
      ctx->Input = {std::span<float>(io[0]).subspan(at, n), std::span<float>(io[1]).subspan(at, n)};
      ctx->Output = ctx->Input;
      p->ProcessAudio(*ctx);
    }
    return io;
  }

  std::vector<uint8_t> Saved() {
    state::BufferWriter w;
    EXPECT_TRUE(p->SaveCustomState(w).ok());
    return w.Take();
  }
  // Hands the error back instead of asserting, so that tests can examine refusals.
  base::Error Load(const std::vector<uint8_t>& bytes) {
    state::SpanReader r(bytes);
    return p->LoadCustomState(r);
  }
};

std::array<std::vector<float>, 2> Impulse(size_t n, size_t at) {
  std::array<std::vector<float>, 2> io{std::vector<float>(n), std::vector<float>(n)};
  io[0][at] = io[1][at] = 1;
  return io;
}

// Compares floats exactly, so the direction must be in the set's own unit: radians for the current
// set, degrees for the legacy one. Gives -1 when nothing matches.
int Find(const dataset& set, direction d) {
  for (int i = 0; i < measurementCount; ++i)
    if (set.measurements[i].where.azimuth == d.azimuth && set.measurements[i].where.polar == d.polar) return i;
  return -1;
}

// Multiplies in double and rounds once, as selectedPosition does, so that Rad(90) is the very
// float that Find has to match.
float Rad(double degrees) { return static_cast<float>(degrees * 3.141592653589793 / 180); }

// out[at + delay + k] = response[k]; silence elsewhere.
void ExpectResponse(const std::array<std::vector<float>, 2>& out, const impulse& response, size_t at, double tol = 2e-6) {
  // `at` already includes the latency: an impulse at 100 through the 64-sample editions is
  // expected at 164. Testing t >= at first keeps the unsigned subtraction from wrapping.
  for (size_t ear = 0; ear < 2; ++ear) {
    for (size_t t = 0; t < out[ear].size(); ++t) {
      const float want = t >= at && t - at < 512 ? response.ears[ear][t - at] : 0.0f;
      ASSERT_NEAR(out[ear][t], want, tol) << "ear " << ear << " t " << t;
    }
  }
}

// Program 1 sets Azimuth to 0.25, which is 90 degrees. A measurement lies exactly there, so even
// the two-point blend must return it unchanged.
TEST(Processor, LeftProgramGivesTheMeasuredResponsesDelayedBy64) {
  Instance in(releaseEdition);
  in.Init();
  in.Program(1);
  EXPECT_EQ(in.p->mode.load(), twoPoints);
  const dataset& set = **originalDataset();
  const int left = Find(set, {Rad(90), 0});
  ASSERT_GE(left, 0);
  EXPECT_EQ(in.p->selectedPosition().azimuth, 1.5707964f);
  ExpectResponse(in.Run(Impulse(1500, 100), 100), set.measurements[left].response, 164);

  // Deactivation clears the history: 64 silent samples again.
  auto io = Impulse(600, 0);
  io[0][0] = io[1][0] = 0;
  for (size_t t = 0; t < 600; ++t) io[0][t] = io[1][t] = 1;
  in.p->SetActive(false);
  in.p->SetActive(true);
  auto out = in.Run(io);
  // The start must be exactly zero, without a tolerance. With an input of ones, sample 64 equals
  // the first value of the response, which the check after the loop needs to be non-zero.
  for (size_t t = 0; t < 64; ++t) ASSERT_EQ(out[0][t], 0.0f);
  EXPECT_NE(out[0][64], 0.0f);
}

// The processor starts in two-point mode. SetActive(false) between the runs clears the history, so
// that the tail of one response cannot leak into the next.
TEST(Processor, InterpolationModesBlendBetweenMeasurements) {
  Instance in(releaseEdition);
  in.Init();
  const dataset& set = **originalDataset();
  const int a = Find(set, {Rad(90), 0}), b = Find(set, {Rad(105), 0});
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  // Halfway between two horizontal measurements 15 degrees apart.
  in.p->ControllerParameterChanged(azimuthID, 97.5 / 360);
  impulse half;
  for (size_t ear = 0; ear < 2; ++ear)
    for (size_t t = 0; t < 512; ++t)
      half.ears[ear][t] = 0.5f * set.measurements[a].response.ears[ear][t] + 0.5f * set.measurements[b].response.ears[ear][t];
  // The angle goes through float degrees and float radians before the blend, so the weights need
  // not be exactly one half; hence a wider tolerance than the default.
  ExpectResponse(in.Run(Impulse(700, 0)), half, 64, 1e-5);

  // Nearest: the tie goes to the lower index.
  in.p->SetActive(false);
  // Only the mode changes here, which is enough for the next block to rebuild the kernels.
  in.p->ControllerParameterChanged(interpolationID, 0);
  EXPECT_EQ(in.p->mode.load(), nearest);
  ExpectResponse(in.Run(Impulse(700, 0)), set.measurements[std::min(a, b)].response, 64);

  // Three points off the ring: neither the nearest nor the two-point pair.
  in.p->ControllerParameterChanged(polarID, 5.0 / 140);
  in.p->ControllerParameterChanged(interpolationID, 1);
  EXPECT_EQ(in.p->mode.load(), threePoints);
  in.p->SetActive(false);
  const auto three = in.Run(Impulse(700, 0));
  in.p->ControllerParameterChanged(interpolationID, 0.5);
  in.p->SetActive(false);
  const auto two = in.Run(Impulse(700, 0));
  impulse want{};
  // The expected response comes from the same interpolate call at the processor's own position.
  // This checks that mode and direction reach the filters, not the blending itself.
  interpolate(set, threePoints, want, in.p->selectedPosition());
  ExpectResponse(three, want, 64);
  // Guards against a mode switch without effect, which would leave both runs identical.
  EXPECT_NE(three[0], two[0]);
}

TEST(Processor, RetainedEditionFollowsCameraWordZeroOnly) {
  Instance in(retainedEdition);
  in.Init();
  const dataset& set = **originalLegacyDataset();
  ExpectResponse(in.Run(Impulse(700, 0)), set.measurements[0].response, 64);
  // Half of each range is 180 and 70 degrees. The output must not move, because this edition takes
  // its direction from camera word 0 alone.
  in.p->AutomationParameterChanged(azimuthID, 0.5);
  in.p->AutomationParameterChanged(polarID, 0.5);
  in.p->SetActive(false);
  ExpectResponse(in.Run(Impulse(700, 0)), set.measurements[0].response, 64);

  // The camera word and the legacy set both use degrees, so {90, 0} serves for the edit and for
  // the lookup without conversion.
  in.p->applyCameraDirection(0, {90, 0});
  in.p->SetActive(false);
  ExpectResponse(in.Run(Impulse(700, 0)), set.measurements[Find(set, {90, 0})].response, 64);
}

TEST(Processor, The2007EditionIsSilentFor1024SamplesThenDelaysBy512) {
  Instance in(oldEdition);
  in.Init();
  EXPECT_EQ(in.p->GetLatencySamples(), 512);
  EXPECT_EQ(in.p->GetTailSamples(), 1023);
  const dataset& set = **originalLegacyDataset();
  std::array<std::vector<float>, 2> steady{std::vector<float>(1024, 1), std::vector<float>(1024, 1)};
  const auto quiet = in.Run(steady);
  for (float v : quiet[0]) ASSERT_EQ(v, 0.0f);
  in.p->SetActive(false);
  // 1100 + 512 = 1612. The impulse comes after the first 1024 samples, which are silent whatever
  // the input, and blocks of 100 do not line up with the transform's steps.
  ExpectResponse(in.Run(Impulse(2600, 1100), 100), set.measurements[0].response, 1612);

  // A state whose edited flag is clear keeps it silent until an edit.
  auto saved = in.Saved();
  // Byte 3 of the saved settings is the edited flag. Clearing it makes the next block install an
  // all-zero kernel.
  saved[3] = 0;
  ASSERT_TRUE(in.Load(saved).ok());
  in.p->SetActive(false);
  const auto silent = in.Run(Impulse(3000, 1100));
  for (float v : silent[1]) ASSERT_EQ(v, 0.0f);
  // A radius edit leaves the direction as it was, so the sound returns only because the edit sets
  // legacyEdited and the next block sees the flag change.
  in.p->AutomationParameterChanged(radiusID, 0.5);
  EXPECT_TRUE(in.p->legacyEdited.load());
  in.p->SetActive(false);
  ExpectResponse(in.Run(Impulse(2600, 1100)), set.measurements[0].response, 1612);
}

TEST(Processor, ChannelShapesOtherThanStereoAreSilenced) {
  Instance in(releaseEdition);
  std::vector<float> a(64, 1), b(64, 1), c(64, 1);
  // Two inputs with a single output fail the stereo check, yet the output that does exist still
  // has to be cleared.
  in.ctx->Input = {a, b};
  in.ctx->Output = {c};
  in.p->ProcessAudio(*in.ctx);  // also before Initialize
  EXPECT_EQ(c, std::vector<float>(64, 0));
  in.ctx->Output = {a, b};
  in.p->ProcessAudio(*in.ctx);  // not initialised: silence
  EXPECT_EQ(a, std::vector<float>(64, 0));
  EXPECT_EQ(b, std::vector<float>(64, 0));
  for (double bad : {0.0, -1.0, double(INFINITY), double(NAN)}) {
    // rfind with position 0 can match only at the start, which makes this a prefix test. The rest
    // of the text depends on how the number is printed.
    EXPECT_EQ(in.p->Initialize(bad, 512).Text().rfind("Aurelon: invalid sample rate ", 0), 0u);
  }
  EXPECT_EQ(in.p->Initialize(0, 512).Text(), "Aurelon: invalid sample rate 0");
}

TEST(Processor, ParameterTexts) {
  Instance in(releaseEdition);
  auto text = [&](uint32_t id, double plain) {
    auto* prm = in.p->GetParameters()->Get(id);
    // FormatValue takes a normalised value, so the plain one is converted first.
    return prm->FormatValue(prm->Normalize(plain));
  };
  EXPECT_EQ(text(azimuthID, 360), "360");
  EXPECT_EQ(text(radiusID, 1.5), "1.5");
  EXPECT_EQ(text(polarID, 0.5), "0.5");
  EXPECT_EQ(text(radiusID, 1), "0");
  // Normalised 0 is still a radius of 1. The value stays the same, but the edit marks the radius
  // as defined and so changes its text from "0" to "1".
  in.p->ControllerParameterChanged(radiusID, 0);
  EXPECT_EQ(text(radiusID, 1), "1");
  EXPECT_EQ(text(interpolationID, 2), "Linear (2 Points)");
  EXPECT_EQ(text(interpolationID, 1), "Nearest");
  ASSERT_TRUE(in.Load({0, 0, 1, 0}).ok());  // a state with the interpolation undefined
  EXPECT_EQ(text(interpolationID, 1), "0");
  EXPECT_EQ(text(displayID, 1), "1");
  // Five controls plus "Program" for the current edition; the old one has three controls plus
  // "Program". The two hidden flags are not registered and do not count.
  EXPECT_EQ(in.p->GetParameters()->Count(), 6);
  Instance old(oldEdition);
  EXPECT_EQ(old.p->GetParameters()->Count(), 4);
  EXPECT_EQ(old.p->FactoryPrograms().Names, std::vector<std::string>{"Init"});
}

TEST(Processor, ProgramsSwitchTheBankAndTheMode) {
  Instance in(releaseEdition);
  in.Init();
  // There are only programs 0 to 2, so the index is out of range and the camera program must stay
  // at 0.
  in.p->ApplyFactoryProgram(5);  // ignored
  EXPECT_EQ(in.p->cameraProgram.load(), 0);
  in.Program(1);
  EXPECT_EQ(in.p->GetParameters()->Get(azimuthID)->GetNormalized(), 0.25);
  EXPECT_EQ(in.p->GetParameters()->Get(displayID)->GetNormalized(), 1);
  EXPECT_EQ(in.p->cameraProgram.load(), 1);
  // "Right" mirrors "Left": 270 degrees, two points, no measurement directions.
  in.p->mode = threePoints;
  // The mode was just forced to three points, so finding two points afterwards shows that the
  // program itself restored it.
  in.Program(2);
  EXPECT_EQ(in.p->GetParameters()->Get(azimuthID)->GetNormalized(), 0.75);
  EXPECT_EQ(in.p->GetParameters()->Get(displayID)->GetNormalized(), 0);
  EXPECT_EQ(in.p->interpolationDefined->GetNormalized(), 1);
  EXPECT_EQ(in.p->mode.load(), twoPoints);
  EXPECT_EQ(in.p->selectedDegrees().azimuth, 270.0f);
  in.Program(1);
  EXPECT_EQ(in.p->GetParameters()->Get(azimuthID)->GetNormalized(), 0.25);

  // Of the values tried, only the two ends leave the middle mode: 0.25 and 0.75, plain 1.5 and
  // 2.5, both end in mode 1.
  struct Case {
    double normalised;
    int32_t mode;
  } cases[] = {{0, 0}, {0.25, 1}, {0.5, 1}, {0.75, 1}, {1, 2}};
  for (const Case& c : cases) {
    in.p->AutomationParameterChanged(interpolationID, c.normalised);
    EXPECT_EQ(in.p->mode.load(), c.mode) << c.normalised;
  }
}

// Each block uses a fresh Instance without Init. programSelector is therefore still null, and
// cameraSlot falls back to cameraProgram, which is 0.
TEST(Processor, PolarEditsReleaseTheCameraWord) {
  {
    Instance in(releaseEdition);
    in.p->applyCameraDirection(0, {10, -30});
    EXPECT_EQ(in.p->selectedDegrees().polar, -30.0f);  // Polar 0 takes the word's elevation
    // Automation to 0 keeps the word, whereas the controller edit to 0 further down clears it.
    // Automation clears it only with a non-zero value, as the 0.1 at the end shows.
    in.p->AutomationParameterChanged(polarID, 0);
    EXPECT_NE(in.p->cameraDirections[0].load(), 0u);
    // While cameraEditing is non-zero, a controller edit must not clear the word, even with a
    // non-zero polar value.
    in.p->cameraEditing = 1;  // the editor's own edit
    in.p->ControllerParameterChanged(polarID, 0.2);
    EXPECT_NE(in.p->cameraDirections[0].load(), 0u);
    in.p->cameraEditing = 0;
    in.p->ControllerParameterChanged(polarID, 0);
    EXPECT_EQ(in.p->cameraDirections[0].load(), 0u);
    in.p->applyCameraDirection(0, {10, -30});
    in.p->AutomationParameterChanged(polarID, 0.1);
    EXPECT_EQ(in.p->cameraDirections[0].load(), 0u);
  }
  {
    Instance in(retainedEdition);
    in.p->applyCameraDirection(0, {90, -20});
    const uint64_t word = in.p->cameraDirections[0].load();
    // 0.25 is 90 degrees, the azimuth already in the word, and nothing changes. 0.3 is 108 degrees
    // and clears the high half only.
    in.p->AutomationParameterChanged(azimuthID, 0.25);
    EXPECT_EQ(in.p->cameraDirections[0].load(), word);
    in.p->AutomationParameterChanged(azimuthID, 0.3);
    EXPECT_EQ(in.p->cameraDirections[0].load(), word & 0xFFFFFFFFu);  // the polar half stays
    in.p->applyCameraDirection(0, {90, -20});
    in.p->ControllerParameterChanged(polarID, 0);
    EXPECT_EQ(in.p->cameraDirections[0].load(), word & 0xFFFFFFFF00000000u);
  }
  {
    Instance in(oldEdition);
    // Instance sets the flag for this edition, so it has to be cleared before checking what counts
    // as an edit. Opening the camera does; NaN and an unknown identifier do not.
    in.p->legacyEdited = false;
    in.p->AutomationParameterChanged(azimuthID, NAN);  // ignored
    in.p->AutomationParameterChanged(7, 0.5);          // ignored
    EXPECT_FALSE(in.p->legacyEdited.load());
    in.p->cameraOpened();
    EXPECT_TRUE(in.p->legacyEdited.load());
  }
}

TEST(Processor, StateBlockRoundTripsAndRefusesEveryMalformedVariant) {
  Instance in(releaseEdition);
  auto plain = in.Saved();
  // Four bytes of settings, then the bank block: 172 bytes match the four characters "PB01" and 3
  // programs of 7 slots at 8 bytes each.
  ASSERT_EQ(plain.size(), 4u + 172u);
  EXPECT_EQ((std::vector<uint8_t>(plain.begin(), plain.begin() + 8)), (std::vector<uint8_t>{0, 1, 1, 0, 'P', 'B', '0', '1'}));

  in.Program(2);
  in.p->applyCameraDirection(1, {359.5f, -12.25f});
  in.p->ControllerParameterChanged(radiusID, 0.5);
  const auto full = in.Saved();
  // One stored camera direction adds all three words, 3 x 8 = 24 bytes, between settings and bank.
  // The first byte then holds 128 for the words plus 1 for the defined radius.
  ASSERT_EQ(full.size(), 28u + 172u);
  EXPECT_EQ(full[0], 128 + 1);
  float polar, azimuth;
  // Words are stored polar first. Slot 0 takes bytes 4 to 11, so slot 1 has its polar at 12 and
  // its azimuth at 16.
  std::memcpy(&polar, &full[12], 4);
  std::memcpy(&azimuth, &full[16], 4);
  EXPECT_EQ(polar, -12.25f);
  EXPECT_EQ(azimuth, 359.5f);

  Instance other(releaseEdition);
  ASSERT_TRUE(other.Load(full).ok());
  EXPECT_EQ(other.Saved(), full);

  // The whole component state of an edition-0 instance.
  state::Manager m(in.p->GetParameters());
  m.SetCustomSaveFunc([&](state::Writer& w) { return in.p->SaveCustomState(w); });
  state::BufferWriter w;
  ASSERT_TRUE(m.Save(w).ok());
  EXPECT_EQ(w.Bytes().size(), 298u);

  // Takes the state by value, so every case below starts from an intact `full`, and overwrites
  // bytes without changing the length.
  auto with = [&](std::vector<uint8_t> b, size_t at, std::vector<uint8_t> bytes) {
    std::memcpy(&b[at], bytes.data(), bytes.size());
    return b;
  };
  auto f32 = [](float v) {
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
  };
  // The nearest floats just outside the accepted polar range; the limits themselves are loaded
  // successfully further down.
  const float below = std::nextafter(std::bit_cast<float>(0xC237876Cu), -100.0f);
  const float above = std::nextafter(std::bit_cast<float>(0x42B3C554u), 100.0f);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string text;  // empty: checked by cause
  } cases[] = {
      {"mode 3", with(full, 2, {3}), "Aurelon: invalid saved settings"},
      {"radius 2", with(full, 0, {128 + 2}), "Aurelon: invalid saved settings"},
      {"edited 2", with(full, 3, {2}), "Aurelon: invalid saved settings"},
      {"azimuth 360.5", with(full, 8, f32(360.5f)), "Aurelon: invalid saved camera direction"},
      {"azimuth NaN", with(full, 24, f32(NAN)), "Aurelon: invalid saved camera direction"},
      {"polar below", with(full, 4, f32(below)), "Aurelon: invalid saved camera direction"},
      {"polar above", with(full, 20, f32(above)), "Aurelon: invalid saved camera direction"},
      {"no bank", std::vector<uint8_t>(full.begin(), full.begin() + 28), ""},
      {"words cut", std::vector<uint8_t>(full.begin(), full.begin() + 20), ""},
      {"head cut", std::vector<uint8_t>(full.begin(), full.begin() + 3), ""},
      {"bank value", with(full, 28 + 4, {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}), "invalid program bank state"},
      {"bank cut", std::vector<uint8_t>(full.begin(), full.end() - 1), "invalid program bank state"},
  };
  Instance target(releaseEdition);
  // Gives the target a camera word of its own, so that a refused load which had already touched
  // the words would show in the comparison with `before`.
  target.p->applyCameraDirection(2, {1, 2});
  const auto before = target.Saved();
  for (const Case& c : cases) {
    base::Error err = target.Load(c.bytes);
    ASSERT_TRUE(err) << c.what;
    if (!c.text.empty()) {
      EXPECT_EQ(err.Text(), c.text) << c.what;
    } else {
      // Both ways of running out of data are accepted, whether the input ends between two reads or
      // in the middle of one.
      EXPECT_TRUE(err.Is(state::ErrEOF) || err.Is(state::ErrUnexpectedEOF)) << c.what;
    }
    EXPECT_EQ(target.Saved(), before) << c.what;
  }

  // Limits included; without the words the bank block may be missing.
  auto edge = with(with(full, 4, f32(std::bit_cast<float>(0xC237876Cu))), 8, f32(360));
  edge = with(with(edge, 12, f32(std::bit_cast<float>(0x42B3C554u))), 16, f32(0));
  EXPECT_TRUE(target.Load(edge).ok());
  const auto edgeSaved = target.Saved();
  const auto bankBefore = std::vector<uint8_t>(edgeSaved.end() - 172, edgeSaved.end());
  // Settings alone, without the 128 flag. The load must drop the camera words, which shortens the
  // next save to 4 + 172 bytes, and leave the bank as it was.
  EXPECT_TRUE(target.Load({1, 0, 2, 1}).ok());
  const auto after = target.Saved();
  EXPECT_EQ(after.size(), 4u + 172u);
  EXPECT_EQ((std::vector<uint8_t>(after.begin(), after.begin() + 4)), (std::vector<uint8_t>{1, 0, 2, 1}));
  EXPECT_EQ(std::vector<uint8_t>(after.begin() + 4, after.end()), bankBefore);
  EXPECT_EQ(target.p->mode.load(), 2);
}

// The UI thread's edits, camera words and state calls against the audio
// thread's blocks (run under ThreadSanitizer).
TEST(Processor, ConcurrentEditsAndBlocks) {
  for (edition e : {releaseEdition, retainedEdition, oldEdition}) {
    Instance in(e);
    in.Init();
    std::atomic<bool> stop{false};
    // Plays the UI thread while the test's own thread does the audio work. Apart from the state
    // reloads succeeding, nothing is asserted: the point is to run the shared data through the
    // race detector.
    std::thread ui([&] {
      for (int i = 0; !stop.load(); ++i) {
        const double v = (i % 100) / 100.0;
        // i % 3 goes through azimuth, polar and radius, the three controls that every edition has.
        in.p->ControllerParameterChanged(i % 3, v);
        in.p->applyCameraDirection(0, {static_cast<float>(i % 360), static_cast<float>(i % 80)});
        if (i % 10 == 0) {
          ASSERT_TRUE(in.Load(in.Saved()).ok());
        }
      }
    });
    std::array<std::vector<float>, 2> io{std::vector<float>(64, 0.5f), std::vector<float>(64, 0.5f)};
    for (int block = 0; block < 300; ++block) {
      in.p->AutomationParameterChanged(azimuthID, (block % 7) / 7.0);
      io = in.Run(io, 64);
    }
    // The thread uses `in` and `stop` by reference, so it must be joined before either leaves
    // scope.
    stop = true;
    ui.join();
  }
}

// The block road's output bit for bit at every CPU level this machine runs,
// against hashes recorded from the reference build: 64-sample blocks, first
// steady, then with the direction automated every block.
TEST(Processor, OutputPinnedBitForBit) {
  // Generic, SSE2, SSE3, AVX2, AVX-512.
  const std::pair<quandra::registry::SIMDLevel, uint64_t> levels[] = {
      {quandra::registry::SIMDNone, 0xeb05052ea5b62325},   {quandra::registry::SIMDSSE2, 0x419afc2e43e3c148},
      {quandra::registry::SIMDSSE3, 0x15313793e9c3c11a},   {quandra::registry::SIMDAVX2, 0x11f94136b64dcc9b},
      {quandra::registry::SIMDAVX512, 0x11f94136b64dcc9b},
  };
  base::testing::PinSequence seq(5);
  std::array<std::vector<float>, 2> x{std::vector<float>(4096), std::vector<float>(4096)};
  for (auto& channel : x)
    for (float& v : channel) v = seq.Unit<float>();
  const quandra::cpu::Features detected = quandra::cpu::DetectFeatures();
  for (auto [level, want] : levels) {
    if (!quandra::registry::CPUSupports(detected, level)) continue;
    // Forced before the Instance exists, so that its filters are created under this level too. The
    // override lasts until the end of the loop pass, after the Instance is gone.
    quandra::cpu::ScopedForcedFeatures forced(level);
    Instance in(releaseEdition);
    in.Init();
    in.Program(1);
    base::testing::Fnv1a hash;
    for (const auto& channel : in.Run(x, 64)) hash.Add<float>(channel);
    // Starts again from the same input but on the same processor without a reset, so history from
    // the steady pass carries over and is part of the pinned result.
    std::array<std::vector<float>, 2> io = x;
    for (size_t at = 0; at < io[0].size(); at += 64) {
      // Over 64 blocks the azimuth runs from 0 to about 177 degrees and the polar from 35 to about
      // 52, so each block rebuilds both kernels.
      in.p->AutomationParameterChanged(azimuthID, static_cast<double>(at) / 8192);
      in.p->AutomationParameterChanged(polarID, 0.25 + static_cast<double>(at) / 32768);
      in.ctx->Input = {std::span<float>(io[0]).subspan(at, 64), std::span<float>(io[1]).subspan(at, 64)};
      in.ctx->Output = in.ctx->Input;
      in.p->ProcessAudio(*in.ctx);
    }
    for (const auto& channel : io) hash.Add<float>(channel);
    // Compared as hexadecimal text, so that a failure prints the hash in the form used in the
    // table above.
    EXPECT_EQ(base::Sprintf("0x%016x", hash.Value()), base::Sprintf("0x%016x", want))
        << quandra::registry::String(level);
  }
}

}  // namespace
}  // namespace aurelon
