#include "quandra/internal/cpu/cpu.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>
#include <vector>

namespace quandra::cpu {
namespace {

using registry::SIMDAVX2;
using registry::SIMDNone;
using registry::SIMDSSE2;

constexpr uint32_t kSSE2 = 1u << 26;                                   // leaf 1 EDX
constexpr uint32_t kSSE3 = 1u << 0, kSSSE3 = 1u << 9, kSSE41 = 1u << 19, kFMA = 1u << 12,
                   kOSXSAVE = 1u << 27, kAVX = 1u << 28;               // leaf 1 ECX
constexpr uint32_t kAVX2 = 1u << 5, kAVX512F = 1u << 16;               // leaf 7 EBX
constexpr uint64_t kXcrYmm = 0x7, kXcrZmm = 0xe7;

// "GenuineIntel" as EBX, EDX, ECX.
CpuidWords Intel(uint32_t maxLeaf, uint32_t eax, uint32_t ecx, uint32_t edx, uint32_t leaf7, uint64_t xcr0) {
  return CpuidWords{maxLeaf, 0x756e6547, 0x49656e69, 0x6c65746e, eax, ecx, edx, leaf7, xcr0};
}

TEST(CpuFeatures, FromRawWords) {
  const uint32_t allEcx = kSSE3 | kSSSE3 | kSSE41 | kFMA | kOSXSAVE | kAVX;
  struct Case {
    const char* name;
    CpuidWords words;
    bool sse3, avx, avx2, fma, avx512;
  };
  const Case cases[] = {
      {"avx512 with full OS state", Intel(0xd, 0x50654, allEcx, kSSE2, kAVX2 | kAVX512F, kXcrZmm), true, true, true, true, true},
      {"OS saves no ZMM state", Intel(0xd, 0x50654, allEcx, kSSE2, kAVX2 | kAVX512F, kXcrYmm), true, true, true, true, false},
      {"OS saves no YMM state", Intel(0xd, 0x50654, allEcx, kSSE2, kAVX2 | kAVX512F, 0x3), true, false, false, true, false},
      {"no OSXSAVE: XCR0 ignored", Intel(0xd, 0x50654, allEcx & ~kOSXSAVE, kSSE2, kAVX2, kXcrZmm), true, false, false, true, false},
      {"no leaf 7", Intel(6, 0x206a7, allEcx, kSSE2, kAVX2 | kAVX512F, kXcrZmm), true, true, false, true, false},
      {"sse2 only", Intel(1, 0xf43, 0, kSSE2, 0, 0), false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Features f = FeaturesFromCpuid(c.words);
    EXPECT_TRUE(f.HasSSE);
    EXPECT_TRUE(f.HasSSE2);
    EXPECT_EQ(f.HasSSE3, c.sse3);
    EXPECT_EQ(f.HasAVX, c.avx);
    EXPECT_EQ(f.HasAVX2, c.avx2);
    EXPECT_EQ(f.HasFMA, c.fma);
    EXPECT_EQ(f.HasAVX512, c.avx512);
    EXPECT_FALSE(f.HasNEON);
    EXPECT_FALSE(f.ForceGeneric);
    EXPECT_EQ(f.CPUVendor, "GenuineIntel");
    EXPECT_EQ(f.Architecture, "amd64");
  }
}

TEST(CpuFeatures, FamilyAndModel) {
  // family 6 takes the extended model; family 15 the extended family too;
  // other families neither.
  EXPECT_EQ(FeaturesFromCpuid(Intel(1, 0x906ea, 0, 0, 0, 0)).CPUFamily, 6u);
  EXPECT_EQ(FeaturesFromCpuid(Intel(1, 0x906ea, 0, 0, 0, 0)).CPUModel, 158u);
  EXPECT_EQ(FeaturesFromCpuid(Intel(1, 0x00a20f10, 0, 0, 0, 0)).CPUFamily, 25u);  // AMD Zen 3
  EXPECT_EQ(FeaturesFromCpuid(Intel(1, 0x00a20f10, 0, 0, 0, 0)).CPUModel, 33u);
  EXPECT_EQ(FeaturesFromCpuid(Intel(1, 0x000f0541, 0, 0, 0, 0)).CPUModel, 4u);   // family 5: base model only
  Features none = FeaturesFromCpuid(CpuidWords{});
  EXPECT_EQ(none.CPUVendor, "");
  EXPECT_EQ(none.CPUFamily, 0u);
  EXPECT_FALSE(none.HasSSE2);
}

TEST(CpuFeatures, ParseSysfsCacheSize) {
  const std::pair<const char*, int> cases[] = {{"48K", 49152}, {"1M", 1048576}, {"512", 512}, {" 32k\n", 32768},
                                               {"1G", 1073741824}, {"0K", 0},   {"K", 0},     {"12Q", 0},
                                               {"", 0},           {"-4K", 0},   {"99999999999G", 0}, {"2G", 0}};
  for (auto [text, want] : cases) EXPECT_EQ(ParseSysfsCacheSize(text), want) << text;
}

class SysfsDir : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::path(::testing::TempDir()) /
            ("quandra_cache_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  void Entry(const std::string& name, const char* level, const char* type, const char* size) {
    auto dir = root_ / name;
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "level") << level << "\n";
    std::ofstream(dir / "type") << type << "\n";
    if (size) std::ofstream(dir / "size") << size << "\n";
  }
  std::filesystem::path root_;
};

TEST_F(SysfsDir, DataAndUnifiedLevels) {
  Entry("index0", "1", "Data", "48K");
  Entry("index1", "1", "Instruction", "32K");
  Entry("index2", "2", "Unified", "1280K");
  Entry("index3", "3", "Unified", "30M");
  Entry("index4", "2", "Unified", nullptr);  // unreadable size: skipped
  Entry("other", "2", "Unified", "4K");      // not an index entry
  EXPECT_EQ(ReadCachesFromSysfsDir(root_), (CacheInfo{49152, 1310720}));
  EXPECT_EQ(ReadCachesFromSysfsDir(root_ / "missing"), (CacheInfo{0, 0}));
}

TEST(CpuFeatures, IdentifierCleansVendor) {
  CacheInfo forced{32768, 262144};
  ForceCachesForTesting(&forced);
  Features f;
  f.CPUVendor = "GenuineIntel";
  f.CPUFamily = 6;
  f.CPUModel = 158;
  EXPECT_EQ(WisdomCPUIdentifier(f), "amd64_GenuineIntel_f6_m158_l1d32768_l2262144");
  f.CPUVendor = "My CPU-Co";
  f.Architecture = "";
  EXPECT_EQ(WisdomCPUIdentifier(f), "amd64_My_CPU_Co_f6_m158_l1d32768_l2262144");
  f.CPUVendor = "";
  EXPECT_EQ(WisdomCPUIdentifier(f), "amd64_unknown_f6_m158_l1d32768_l2262144");
  ForceCachesForTesting(nullptr);
  CacheInfo detected = DetectCaches();
  EXPECT_GE(detected.L1DataBytes, 1);
  EXPECT_GE(detected.L2Bytes, detected.L1DataBytes);
}

TEST(CpuFeatures, ForcedSetIsSeenAndRestored) {
  Features real = DetectFeatures();
  {
    ScopedForcedFeatures sse2(SIMDSSE2);
    Features f = DetectFeatures();
    EXPECT_TRUE(f.HasSSE2);
    EXPECT_FALSE(f.HasSSE3);
    EXPECT_FALSE(f.HasAVX2);
    {
      ScopedForcedFeatures generic(SIMDNone);
      EXPECT_TRUE(DetectFeatures().ForceGeneric);
    }
    EXPECT_EQ(DetectFeatures(), f);
  }
  EXPECT_EQ(DetectFeatures(), real);
  Features avx2 = FeaturesForLevel(SIMDAVX2);
  EXPECT_TRUE(avx2.HasAVX2 && avx2.HasFMA && !avx2.HasAVX512);
}

TEST(CpuConcurrent, FirstDetectionRunsOnce) {
  std::vector<Features> seen(8);
  std::vector<std::thread> threads;
  for (auto& s : seen) threads.emplace_back([&s] { s = DetectFeatures(); });
  for (auto& t : threads) t.join();
  for (const auto& s : seen) EXPECT_EQ(s, seen[0]);
  EXPECT_EQ(DetectionCountForTesting(), 1);
}

TEST(CpuCycles, CalibrationMeasuresTheCounter) {
  CalibrateCycleCounter();
  int64_t perNs = CyclesPerNanosecond();
  EXPECT_GE(perNs, 0);
  if (perNs > 0) {
    EXPECT_EQ(CyclesToNanoseconds(perNs * 1000), 1000);
  }
}

}  // namespace
}  // namespace quandra::cpu
