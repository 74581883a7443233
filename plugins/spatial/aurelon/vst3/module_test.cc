// The built Aurelon module seen from a host: loaded with dlopen, reached only
// through its exported functions and the objects' tables; the measurement
// files come from the bundle.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "korvan/bridge/testhost/host.h"
#include "plugins/spatial/aurelon/dataset.h"

namespace korvan::testhost {
namespace {

namespace fs = std::filesystem;

const char* const kIDs[] = {"org.aurelonaudio.aurelon", "org.aurelonaudio.aurelon.2007",
                            "org.aurelonaudio.aurelon.retained"};

std::unique_ptr<aurelon::dataset> Committed() {
  std::ifstream in(std::string(AURELON_DATA_DIR) + "/" + aurelon::currentFileName, std::ios::binary);
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  return aurelon::parseDataset(bytes);
}

// The module's detached start-up thread computes the class identifiers with
// OpenSSL, whose per-thread state that thread frees as it ends. A test that
// exits while it is still ending races OpenSSL's exit-time cleanup (a double
// free under AddressSanitizer), so the tests wait until it is gone.
void AwaitStartupThreadEnd() {
  for (int i = 0; i < 2000; ++i) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("Threads:", 0) == 0 && std::stoi(line.substr(8)) <= 1) return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// The current set as the file holds it, read here on its own: an 8-byte
// header, then chunks of a tag, a little-endian 32-bit body length and the
// body. An "hrir" body holds the azimuth and the elevation in radians (single
// precision), 24 other bytes, then 512 taps of the left ear and 512 of the
// right.
struct MeasuredPair {
  float azimuth = 0, polar = 0;
  std::array<std::array<float, 512>, 2> ears{};
};
std::vector<MeasuredPair> MeasuredPairs() {
  std::ifstream in(std::string(AURELON_DATA_DIR) + "/IRC1031C.HRTF", std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  auto f32 = [&](size_t at) {
    float v;
    std::memcpy(&v, &bytes[at], 4);
    return v;
  };
  std::vector<MeasuredPair> pairs;
  for (size_t at = 8; at + 8 <= bytes.size();) {
    uint32_t length;
    std::memcpy(&length, &bytes[at + 4], 4);
    const size_t body = at + 8;
    if (std::memcmp(&bytes[at], "hrir", 4) == 0 && body + 4128 <= bytes.size()) {
      MeasuredPair& m = pairs.emplace_back();
      m.azimuth = f32(body);
      m.polar = f32(body + 4);
      for (size_t ear = 0; ear < 2; ++ear)
        for (size_t t = 0; t < 512; ++t) m.ears[ear][t] = f32(body + 32 + 2048 * ear + 4 * t);
    }
    at = body + length;
  }
  return pairs;
}

// The horizontal measurement at `degrees` of azimuth; null when there is none.
const MeasuredPair* HorizontalAt(const std::vector<MeasuredPair>& pairs, double degrees) {
  for (const MeasuredPair& m : pairs)
    if (m.polar == 0 && std::abs(m.azimuth * 180 / 3.141592653589793 - degrees) < 1e-3) return &m;
  return nullptr;
}

double Energy(const std::array<float, 512>& taps) {
  double sum = 0;
  for (float v : taps) sum += static_cast<double>(v) * v;
  return sum;
}

// Sets up an instance and runs one block of `samples` with an impulse at 0.
tresult Impulse(Instance& in, Block& b, int32_t samples) {
  const std::string failed = StartProcessing(in, samples);
  EXPECT_EQ(failed, "");
  if (!failed.empty()) return kResultFalse;
  b.in[0][0][0] = b.in[0][1][0] = 1;
  return in.audio->vtbl->process(in.audio, &b.data);
}

class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv(aurelon::dataDirVariable);  // the bundle's own files
    factory = LoadModule(AURELON_MODULE).getFactory();
    ASSERT_NE(factory, nullptr);
    AwaitStartupThreadEnd();
  }
  void TearDown() override { factory->vtbl->release(unknownOf(factory)); }
  IPluginFactory* factory = nullptr;
};

TEST_F(ModuleTest, ListsTheThreeEditions) {
  PFactoryInfo info;
  ASSERT_EQ(factory->vtbl->getFactoryInfo(factory, &info), kResultOk);
  EXPECT_STREQ(info.vendor, "Aurelon Audio");
  EXPECT_STREQ(info.url, "");
  EXPECT_STREQ(info.email, "");
  ASSERT_EQ(factory->vtbl->countClasses(factory), 3);
  const char* const names[] = {"Aurelon", "Aurelon (2007)", "Aurelon (Retained)"};
  for (int32_t i = 0; i < 3; ++i) {
    PClassInfo ci;
    ASSERT_EQ(factory->vtbl->getClassInfo(factory, i, &ci), kResultOk);
    EXPECT_STREQ(ci.name, names[i]);
    EXPECT_STREQ(ci.category, "Audio Module Class");
    EXPECT_EQ(std::memcmp(ci.cid, ClassIDOf(kIDs[i]).data(), 16), 0) << i;
  }
}

TEST_F(ModuleTest, AnImpulseGivesTheMeasuredPair64SamplesLater) {
  Instance in = Create(factory, ClassIDOf(kIDs[0]).data());
  ASSERT_NE(in.component, nullptr);
  Block b({2}, {2}, 1024);
  ASSERT_EQ(Impulse(in, b, 1024), kResultOk);
  const auto set = Committed();  // "Front": measurement 0, straight ahead
  for (size_t ear = 0; ear < 2; ++ear) {
    for (size_t t = 0; t < 1024; ++t) {
      const float want = t >= 64 && t < 576 ? set->measurements[0].response.ears[ear][t - 64] : 0.0f;
      ASSERT_NEAR(b.out[0][ear][t], want, 2e-6) << ear << " " << t;
    }
  }
  EXPECT_EQ(in.audio->vtbl->getLatencySamples(in.audio), 64u);

  Instance old = Create(factory, ClassIDOf(kIDs[1]).data());
  Block quiet({2}, {2}, 1024);
  ASSERT_EQ(Impulse(old, quiet, 1024), kResultOk);
  for (float v : quiet.out[0][0]) ASSERT_EQ(v, 0.0f);
  EXPECT_EQ(old.audio->vtbl->getLatencySamples(old.audio), 512u);
}

// "Left" and "Right" picked through the "Program" parameter while processing
// runs: an impulse comes out as the measured pair of 90 or 270 degrees, 64
// samples later.
TEST_F(ModuleTest, TheSideProgramsGiveTheMeasuredSidePairs) {
  const auto pairs = MeasuredPairs();
  ASSERT_EQ(pairs.size(), 187u);
  const struct {
    const char* name;
    double program;  // normalised "Program" value
    double degrees;
    size_t nearEar;  // 0 left, 1 right
  } cases[] = {{"Left", 0.5, 90, 0}, {"Right", 1, 270, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const MeasuredPair* want = HorizontalAt(pairs, c.degrees);
    ASSERT_NE(want, nullptr);
    // The set's azimuth turns towards the left ear: the near ear is louder.
    EXPECT_GT(Energy(want->ears[c.nearEar]), 2 * Energy(want->ears[1 - c.nearEar]));
    Instance in = Create(factory, ClassIDOf(kIDs[0]).data());
    ASSERT_NE(in.component, nullptr);
    ASSERT_EQ(StartProcessing(in, 1024), "");
    ASSERT_EQ(in.controller->vtbl->setParamNormalized(in.controller, 5, c.program), kResultOk);
    Block b({2}, {2}, 1024);
    b.in[0][0][0] = b.in[0][1][0] = 1;
    ASSERT_EQ(in.audio->vtbl->process(in.audio, &b.data), kResultOk);
    for (size_t ear = 0; ear < 2; ++ear) {
      for (size_t t = 0; t < 1024; ++t) {
        const float tap = t >= 64 && t < 576 ? want->ears[ear][t - 64] : 0.0f;
        ASSERT_NEAR(b.out[0][ear][t], tap, 2e-6) << ear << " " << t;
      }
    }
  }
}

// The component state of a new edition-0 instance as the module wrote it
// while the "Right" program's slots were all zero (it then sounded like
// "Front").
const uint8_t kStateWithZeroRightSlots[] = {
    'K', 'O', 'R', 'V', 'A', 'N', 2, 0, 0, 0, 6, 0, 0, 0,
    // (identifier, normalised value) of Azimuth, Polar, Radius, Interpolation,
    // Display HRTFs and Program
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xe0, 0x3f,
    4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // The custom block: 176 bytes
    1, 0, 0, 0, 0xb0, 0, 0, 0, 0, 0, 0, 0,
    // radiusDefined 0, interpolationDefined 1, mode 1, edited 0
    0, 1, 1, 0,
    // The program bank: seven values per program, in parameter order, then
    // radiusDefined and interpolationDefined
    'P', 'B', '0', '1',
    // "Front": 0, 0, 0, 0.5, 0, 0, 1
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xe0, 0x3f,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f,
    // "Left": 0.25, 0, 0, 0.5, 1, 0, 1
    0, 0, 0, 0, 0, 0, 0xd0, 0x3f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xe0, 0x3f,
    0, 0, 0, 0, 0, 0, 0xf0, 0x3f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f,
    // "Right": all 0
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// New instances get the mirrored "Right"; a restored state keeps the slots it
// holds, so a project saved with the old "Right" sounds as it did.
TEST_F(ModuleTest, AStateWithTheOldRightSlotsKeepsThem) {
  const std::vector<uint8_t> golden(std::begin(kStateWithZeroRightSlots), std::end(kStateWithZeroRightSlots));
  ASSERT_EQ(golden.size(), 274u);
  const size_t rightSlot = golden.size() - 7 * 8;
  auto pick = [](Instance& in, double program) {
    return in.controller->vtbl->setParamNormalized(in.controller, 5, program);
  };
  auto value = [](Instance& in, uint32_t id) { return in.controller->vtbl->getParamNormalized(in.controller, id); };

  Instance fresh = Create(factory, ClassIDOf(kIDs[0]).data());
  ASSERT_EQ(fresh.component->vtbl->initialize(fresh.component, nullptr), kResultOk);
  MemStream now;
  ASSERT_EQ(fresh.component->vtbl->getState(fresh.component, &now.face), kResultOk);
  ASSERT_EQ(now.data.size(), golden.size());
  EXPECT_EQ(std::vector<uint8_t>(now.data.begin(), now.data.begin() + rightSlot),
            std::vector<uint8_t>(golden.begin(), golden.begin() + rightSlot));
  double slot[7];
  std::memcpy(slot, &now.data[rightSlot], sizeof slot);
  EXPECT_EQ(std::vector<double>(slot, slot + 7), (std::vector<double>{0.75, 0, 0, 0.5, 0, 0, 1}));
  ASSERT_EQ(pick(fresh, 1), kResultOk);
  EXPECT_EQ(value(fresh, 0), 0.75);
  EXPECT_EQ(value(fresh, 3), 0.5);

  Instance restored = Create(factory, ClassIDOf(kIDs[0]).data());
  ASSERT_EQ(restored.component->vtbl->initialize(restored.component, nullptr), kResultOk);
  MemStream saved;
  saved.data = golden;
  ASSERT_EQ(restored.component->vtbl->setState(restored.component, &saved.face), kResultOk);
  MemStream again;
  ASSERT_EQ(restored.component->vtbl->getState(restored.component, &again.face), kResultOk);
  EXPECT_EQ(again.data, golden);
  ASSERT_EQ(pick(restored, 1), kResultOk);
  EXPECT_EQ(value(restored, 0), 0);
  EXPECT_EQ(value(restored, 3), 0);
  EXPECT_EQ(value(restored, 5), 1);
}

TEST_F(ModuleTest, AnEdition0StateReloadsToTheSameBytes) {
  Instance in = Create(factory, ClassIDOf(kIDs[0]).data());
  ASSERT_EQ(in.component->vtbl->initialize(in.component, nullptr), kResultOk);
  auto* e = in.controller;
  ASSERT_EQ(e->vtbl->setParamNormalized(e, 5, 0.5), kResultOk);  // "Left"
  ASSERT_EQ(e->vtbl->setParamNormalized(e, 1, 0.25), kResultOk);
  MemStream saved;
  ASSERT_EQ(in.component->vtbl->getState(in.component, &saved.face), kResultOk);
  // Header, six parameters, the custom block's frame, 4 processor bytes and
  // the 172-byte program bank.
  EXPECT_EQ(saved.data.size(), 274u);

  Instance other = Create(factory, ClassIDOf(kIDs[0]).data());
  ASSERT_EQ(other.component->vtbl->initialize(other.component, nullptr), kResultOk);
  saved.pos = 0;
  ASSERT_EQ(other.component->vtbl->setState(other.component, &saved.face), kResultOk);
  MemStream again;
  ASSERT_EQ(other.component->vtbl->getState(other.component, &again.face), kResultOk);
  EXPECT_EQ(again.data, saved.data);

  // A malformed processor block is refused and changes nothing.
  MemStream bad;
  bad.data = saved.data;
  bad.data[bad.data.size() - 172 - 2] = 3;  // interpolation mode 3
  ASSERT_EQ(e->vtbl->setParamNormalized(e, 1, 0.75), kResultOk);
  MemStream before;
  ASSERT_EQ(in.component->vtbl->getState(in.component, &before.face), kResultOk);
  EXPECT_EQ(in.component->vtbl->setState(in.component, &bad.face), kResultFalse);
  MemStream after;
  ASSERT_EQ(in.component->vtbl->getState(in.component, &after.face), kResultOk);
  EXPECT_EQ(after.data, before.data);
}

// A bundle whose current set was altered: edition 0 refuses to initialise,
// now and for every later instance of the process; the legacy set still loads.
int AlteredBundle(const std::string& module) {
  ::unsetenv(aurelon::dataDirVariable);
  IPluginFactory* f = LoadModule(module.c_str()).getFactory();
  AwaitStartupThreadEnd();
  for (int attempt = 0; attempt < 2; ++attempt) {
    Instance in = Create(f, ClassIDOf(kIDs[0]).data());
    if (in.component == nullptr) return 1;
    if (in.component->vtbl->initialize(in.component, nullptr) == kResultOk) return 2;
  }
  Instance retained = Create(f, ClassIDOf(kIDs[2]).data());
  return retained.component->vtbl->initialize(retained.component, nullptr) == kResultOk ? 0 : 3;
}

// Not a ModuleTest: its process must load only the altered copy.
TEST(AlteredModule, IsRefused) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const fs::path built = fs::path(AURELON_MODULE).parent_path().parent_path().parent_path();
  char tmpl[] = "/tmp/aurelon-bundle-XXXXXX";
  const fs::path dir = mkdtemp(tmpl);
  fs::copy(built, dir / "Aurelon.vst3", fs::copy_options::recursive);
  const fs::path hrtf = dir / "Aurelon.vst3/Contents/Resources/aurelon" / aurelon::currentFileName;
  {
    std::fstream f(hrtf, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(9000);
    f.put('\x7f');
  }
  const std::string module = (dir / "Aurelon.vst3/Contents/x86_64-linux/Aurelon.so").string();
  EXPECT_EXIT(std::exit(AlteredBundle(module)), ::testing::ExitedWithCode(0), "");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace korvan::testhost
