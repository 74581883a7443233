// What the running CPU can do: instruction-set flags and identity, data-cache
// sizes, and a calibrated cycle counter for timing measurements.
//
// Detection runs at first use and is kept for the process. The pure parts
// (FeaturesFromCpuid, ReadCachesFromSysfsDir, ParseSysfsCacheSize) take their
// raw input as arguments so that any CPU can be described in a test.
//
// Testing: ForceFeaturesForTesting / ScopedForcedFeatures install a feature
// set that DetectFeatures answers instead of the detected one, so registry
// look-ups and kernel selection see, say, an SSE2-only CPU on this machine.
// FeaturesForLevel builds the usual profiles (generic, sse2, sse3, avx2 with
// FMA, avx512). Production code never installs one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "quandra/internal/registry/vocabulary.h"

namespace quandra::cpu {

using registry::SIMDLevel;

// Small and passed by value. Its texts ("amd64", the 12 vendor characters)
// fit the strings' inline buffer, so a copy never allocates.
struct Features {
  bool HasSSE = true;
  bool HasSSE2 = false;
  bool HasSSE3 = false;
  bool HasSSSE3 = false;
  bool HasSSE41 = false;
  bool HasAVX = false;
  bool HasAVX2 = false;
  bool HasFMA = false;
  bool HasAVX512 = false;
  bool HasNEON = false;
  // A set that has it restricts every choice to generic kernels.
  bool ForceGeneric = false;
  std::string Architecture = "amd64";
  std::string CPUVendor;
  uint32_t CPUFamily = 0;
  uint32_t CPUModel = 0;

  friend bool operator==(const Features&, const Features&) = default;
};

struct CacheInfo {
  int L1DataBytes = 0;
  int L2Bytes = 0;
  friend bool operator==(const CacheInfo&, const CacheInfo&) = default;
};

inline constexpr int defaultL1DataBytes = 32768;
inline constexpr int defaultL2Bytes = 262144;

// The raw identification words that feature detection reads.
struct CpuidWords {
  uint32_t maxLeaf = 0;                    // leaf 0 EAX
  uint32_t vendorEBX = 0, vendorEDX = 0, vendorECX = 0;  // leaf 0
  uint32_t leaf1EAX = 0, leaf1ECX = 0, leaf1EDX = 0;
  uint32_t leaf7EBX = 0;                   // leaf 7 sub-leaf 0; ignored when maxLeaf < 7
  uint64_t xcr0 = 0;                       // XGETBV(0); ignored unless OSXSAVE (leaf 1 ECX bit 27)
};

// The feature set described by the words (pure).
Features FeaturesFromCpuid(const CpuidWords& words);

// Reads the words of the running CPU (XGETBV only when OSXSAVE is set).
CpuidWords ReadCpuidWords();

// The forced set when one is installed, else the detected set (detected once).
Features DetectFeatures();

// The forced sizes when installed, else the sizes detected once from sysfs.
CacheInfo DetectCaches();

// Cache sizes listed under root (e.g. /sys/devices/system/cpu/cpu0/cache),
// without defaults: 0 for a level that is not found.
CacheInfo ReadCachesFromSysfsDir(const std::filesystem::path& root);

// "48K" -> 49152, "1M" -> 1048576, "512" -> 512; 0 for anything unparsable,
// not positive, or beyond the range of int.
int ParseSysfsCacheSize(std::string_view text);

// "amd64_GenuineIntel_f6_m158_l1d32768_l2262144": architecture, vendor
// (non-alphanumerics as underscores), family, model and DetectCaches().
std::string WisdomCPUIdentifier(const Features& features);

// LFENCE then RDTSC.
uint64_t ReadCycleCounter();
uint64_t CyclesSince(uint64_t start);
// Nanoseconds by the calibration; the cycles unchanged when uncalibrated.
int64_t CyclesToNanoseconds(int64_t cycles);
// Start-up step: busy-waits 10 ms and sets cycles per nanosecond.
void CalibrateCycleCounter();
int64_t CyclesPerNanosecond();

// ---- Testing -------------------------------------------------------------

// A feature set of a typical CPU whose best level is `level`: None gives a
// set with ForceGeneric and no vector flags; SSE2, SSE3, AVX2 (with FMA and
// the AVX state) and AVX512 set every flag up to that level. The identity is
// copied from the detected set.
Features FeaturesForLevel(SIMDLevel level);

// Installs (or, with nullptr, removes) the set DetectFeatures answers.
// Test-only; not meant to race with running transforms.
void ForceFeaturesForTesting(const Features* features);
void ForceCachesForTesting(const CacheInfo* caches);

// Installs a forced feature set for its lifetime and restores the previous one.
class ScopedForcedFeatures {
 public:
  explicit ScopedForcedFeatures(const Features& features);
  explicit ScopedForcedFeatures(SIMDLevel level) : ScopedForcedFeatures(FeaturesForLevel(level)) {}
  ~ScopedForcedFeatures();
  ScopedForcedFeatures(const ScopedForcedFeatures&) = delete;
  ScopedForcedFeatures& operator=(const ScopedForcedFeatures&) = delete;

 private:
  const Features* previous_;
};

// How many times the detection itself ran (for the once-only test).
int DetectionCountForTesting();

}  // namespace quandra::cpu
