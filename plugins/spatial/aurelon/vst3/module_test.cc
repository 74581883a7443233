// The built Aurelon module seen from a host: loaded with dlopen, reached only
// through its exported functions and the objects' tables; the measurement
// files come from the bundle.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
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
