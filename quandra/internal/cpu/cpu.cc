/*
 * Finds out what the processor and operating system support, reads the data cache sizes, and times
 * code with the cycle counter. Feature detection turns raw CPUID words into flags once and
 * publishes the result through an atomic pointer; cache detection runs once from sysfs, with
 * defaults for what it can't read. Forced values take precedence over both, which lets tests run
 * as if on another machine. WisdomCPUIdentifier joins the identity and cache sizes into one key.
 * Cycle counts convert to nanoseconds by a rate only after CalibrateCycleCounter has stored one.
 */
#include "quandra/internal/cpu/cpu.h"

#include <cpuid.h>
#include <x86intrin.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <fstream>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <sstream>
#include <vector>

#include "internal/base/format.h"

namespace quandra::cpu {
namespace {

// Null until the first detection. Once set, the pointer and the object behind it don't change, so
// readers need no lock.
std::atomic<const Features*> detectedFeatures{nullptr};
// When not null, this set is returned by DetectFeatures in place of the detected one.
std::atomic<const Features*> forcedFeatures{nullptr};
std::mutex detectMutex;
std::atomic<int> detectionCount{0};

std::mutex cacheMutex;
std::once_flag cacheOnce;
// Written only inside the call_once in DetectCaches.
CacheInfo detectedCaches;
std::shared_mutex forcedCacheMutex;
// Guarded by forcedCacheMutex; empty means that the detected sizes apply.
std::optional<CacheInfo> forcedCaches;

// Whole cycles per nanosecond, zero until a calibration stores a rate.
std::atomic<int64_t> cyclesPerNanosecond{0};
std::atomic<int64_t> counterFrequencyHz{0};

__extension__ typedef __int128 i128;

// The bit number must lie in 0..31, or the shift is undefined.
bool Bit(uint32_t word, int bit) { return (word >> bit) & 1u; }

// XCR0 state components: 1 SSE (XMM), 2 AVX (YMM), 5 opmask, 6 ZMM_Hi256, 7 Hi16_ZMM.
constexpr uint64_t kXcr0Avx = (1u << 1) | (1u << 2);
// All five components must be enabled together: bits 1, 2, 5, 6 and 7 make 0xE6.
constexpr uint64_t kXcr0Avx512 = kXcr0Avx | (1u << 5) | (1u << 6) | (1u << 7);

// The target attribute allows the intrinsic without building the whole file for xsave. The
// instruction faults unless the system has set OSXSAVE, so callers must test that bit first.
__attribute__((target("xsave"))) uint64_t ReadXcr0() { return _xgetbv(0); }

Features DetectFeaturesImpl() {
  detectionCount.fetch_add(1, std::memory_order_relaxed);
  return FeaturesFromCpuid(ReadCpuidWords());
}

// Returns the file's text without surrounding white space. Only a failed open clears ok; an empty
// file gives an empty string with ok set, which callers must reject themselves.
std::string ReadSysfsString(const std::filesystem::path& path, bool& ok) {
  std::ifstream in(path);
  if (!in) {
    ok = false;
    return {};
  }
  std::stringstream ss;
  ss << in.rdbuf();
  std::string s = ss.str();
  auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  size_t b = 0, e = s.size();
  while (b < e && isSpace(s[b])) ++b;
  while (e > b && isSpace(s[e - 1])) --e;
  ok = true;
  return s.substr(b, e - b);
}

// Replaces each byte that isn't an ASCII letter or digit by an underscore, so "a-b 1" becomes
// "a_b_1". The length is kept, and empty input stays empty.
std::string CleanIdentifierPart(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum) c = '_';
  }
  return out;
}

}  // namespace

// Depends only on its argument, so recorded or invented words can be decoded on any machine.
Features FeaturesFromCpuid(const CpuidWords& w) {
  Features f;
  f.HasSSE = true;
  f.Architecture = "amd64";
  if (w.maxLeaf == 0) return f;  // nothing beyond leaf 0: empty identity, no flags
  char vendor[12];
  for (int i = 0; i < 4; ++i) {
    // CPUID spreads the vendor string over EBX, EDX and ECX in that order, lowest byte first.
    vendor[i] = static_cast<char>((w.vendorEBX >> (8 * i)) & 0xff);
    vendor[4 + i] = static_cast<char>((w.vendorEDX >> (8 * i)) & 0xff);
    vendor[8 + i] = static_cast<char>((w.vendorECX >> (8 * i)) & 0xff);
  }
  f.CPUVendor.assign(vendor, 12);
  uint32_t baseFamily = (w.leaf1EAX >> 8) & 0xf;
  uint32_t baseModel = (w.leaf1EAX >> 4) & 0xf;
  // The extended family counts only when the base family is 15: base 15 with extension 8 gives 23.
  f.CPUFamily = baseFamily == 15 ? 15 + ((w.leaf1EAX >> 20) & 0xff) : baseFamily;
  // The extended model supplies the upper four bits for families 6 and 15. For a leaf 1 EAX of
  // 0x906EA the family is 6 and the model 0x9E, or 158.
  f.CPUModel = (baseFamily == 6 || baseFamily == 15) ? (((w.leaf1EAX >> 16) & 0xf) << 4) | baseModel
                                                     : baseModel;

  f.HasSSE2 = Bit(w.leaf1EDX, 26);
  f.HasSSE3 = Bit(w.leaf1ECX, 0);
  f.HasSSSE3 = Bit(w.leaf1ECX, 9);
  f.HasSSE41 = Bit(w.leaf1ECX, 19);
  f.HasFMA = Bit(w.leaf1ECX, 12);
  // Without OSXSAVE the system has not enabled XGETBV, so no extended state counts as enabled.
  uint64_t xcr0 = Bit(w.leaf1ECX, 27) ? w.xcr0 : 0;
  // A processor may offer AVX while the system doesn't save the wide registers on a context
  // switch, so the wider levels need both the CPUID bit and the state bits.
  bool osAvx = (xcr0 & kXcr0Avx) == kXcr0Avx;
  bool osAvx512 = (xcr0 & kXcr0Avx512) == kXcr0Avx512;
  f.HasAVX = Bit(w.leaf1ECX, 28) && osAvx;
  bool leaf7 = w.maxLeaf >= 7;
  f.HasAVX2 = leaf7 && Bit(w.leaf7EBX, 5) && osAvx;
  f.HasAVX512 = leaf7 && Bit(w.leaf7EBX, 16) && osAvx512;
  f.HasNEON = false;
  f.ForceGeneric = false;
  return f;
}

// Queries leaves in rising order and stops at the highest one the processor reports; fields of
// leaves not queried keep their initial values.
CpuidWords ReadCpuidWords() {
  CpuidWords w;
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(0, &a, &b, &c, &d)) return w;
  w.maxLeaf = a;
  w.vendorEBX = b;
  w.vendorECX = c;
  w.vendorEDX = d;
  if (w.maxLeaf == 0) return w;
  __cpuid(1, a, b, c, d);
  w.leaf1EAX = a;
  w.leaf1ECX = c;
  w.leaf1EDX = d;
  if (w.maxLeaf >= 7) {
    // Leaf 7 has subleaves selected by ECX, so the subleaf has to be passed explicitly.
    __cpuid_count(7, 0, a, b, c, d);
    w.leaf7EBX = b;
  }
  if (Bit(w.leaf1ECX, 27)) w.xcr0 = ReadXcr0();
  return w;
}

// A forced set wins and starts no detection. Otherwise the acquire load pairs with the release
// store below, so a reader that sees the pointer also sees a complete object.
Features DetectFeatures() {
  if (const Features* forced = forcedFeatures.load(std::memory_order_acquire)) return *forced;
  if (const Features* f = detectedFeatures.load(std::memory_order_acquire)) return *f;
  std::lock_guard lock(detectMutex);
  // Another thread may have finished detecting while this one waited for the mutex; without this
  // second look it would detect again.
  if (const Features* f = detectedFeatures.load(std::memory_order_acquire)) return *f;
  const Features* f = new Features(DetectFeaturesImpl());  // lives for the process
  detectedFeatures.store(f, std::memory_order_release);
  return *f;
}

// Reads sizes such as "48K", which gives 48 * 1024 = 49152. Anything malformed, zero, negative or
// too large for an int gives 0.
int ParseSysfsCacheSize(std::string_view text) {
  auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  if (text.empty()) return 0;
  int64_t mult = 1;
  switch (text.back()) {
    case 'K': case 'k': mult = 1024; break;
    case 'M': case 'm': mult = 1048576; break;
    case 'G': case 'g': mult = 1073741824; break;
    default: break;
  }
  if (mult != 1) text.remove_suffix(1);
  int64_t value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole remaining text has to be a number, so "1.5M" and "48 K" are rejected.
  if (ec != std::errc() || ptr != text.data() + text.size() || value <= 0) return 0;
  // A size that does not fit an int is as useless as one that does not parse.
  if (value > std::numeric_limits<int>::max() / mult) return 0;
  // The limit check above keeps this product within an int: "1G" passes, while "2G" exceeds the
  // quotient of 1 and returns 0.
  return static_cast<int>(value * mult);
}

// Takes the root as a parameter so that any directory of the same layout can be read. A failed
// listing gives a default CacheInfo, while an unreadable or malformed entry is merely skipped.
CacheInfo ReadCachesFromSysfsDir(const std::filesystem::path& root) {
  CacheInfo info;
  std::error_code ec;
  std::vector<std::filesystem::path> entries;
  for (std::filesystem::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    entries.push_back(it->path());
  }
  if (ec) return CacheInfo{};
  // Directory order is unspecified. Sorting by name fixes which entry wins when two describe the
  // same level: the later one overwrites the earlier.
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.filename().string() < b.filename().string(); });
  for (const auto& entry : entries) {
    if (!entry.filename().string().starts_with("index")) continue;
    bool okLevel = false, okType = false, okSize = false;
    std::string level = ReadSysfsString(entry / "level", okLevel);
    std::string type = ReadSysfsString(entry / "type", okType);
    std::string sizeText = ReadSysfsString(entry / "size", okSize);
    if (!okLevel || !okType || !okSize) continue;
    int size = ParseSysfsCacheSize(sizeText);
    if (size <= 0 || level.size() != 1) continue;
    // Instruction caches are left out, as they would otherwise overwrite the level 1 data size.
    bool data = type == "Data" || type == "Unified";
    if (!data) continue;
    if (level == "1") info.L1DataBytes = size;
    if (level == "2") info.L2Bytes = size;
  }
  return info;
}

// Returns forced sizes if there are any, and otherwise the sizes read on the first unforced call.
CacheInfo DetectCaches() {
  {
    std::shared_lock lock(forcedCacheMutex);
    if (forcedCaches) return *forcedCaches;
  }
  std::lock_guard lock(cacheMutex);
  std::call_once(cacheOnce, [] {
    CacheInfo c = ReadCachesFromSysfsDir("/sys/devices/system/cpu/cpu0/cache");
    if (c.L1DataBytes < 1) c.L1DataBytes = defaultL1DataBytes;
    if (c.L2Bytes < 1) c.L2Bytes = defaultL2Bytes;
    // Keeps L2 at least as large as L1: sizes of 49152 and 32768 become 49152 for both.
    if (c.L2Bytes < c.L1DataBytes) c.L2Bytes = c.L1DataBytes;
    detectedCaches = c;
  });
  return detectedCaches;
}

// Builds a key such as "amd64_unknown_f6_m158_l1d32768_l2262144". The cache sizes come from
// DetectCaches and not from the argument, so forced caches change the key too.
std::string WisdomCPUIdentifier(const Features& features) {
  std::string arch = CleanIdentifierPart(features.Architecture.empty() ? "amd64" : features.Architecture);
  std::string vendor = CleanIdentifierPart(features.CPUVendor);
  if (vendor.empty()) vendor = "unknown";
  CacheInfo caches = DetectCaches();
  return base::Sprintf("%s_%s_f%d_m%d_l1d%d_l2%d", arch, vendor, int64_t{features.CPUFamily},
                       int64_t{features.CPUModel}, int64_t{caches.L1DataBytes}, int64_t{caches.L2Bytes});
}

uint64_t ReadCycleCounter() {
  // The fence lets earlier instructions finish before the counter is read, so their work isn't
  // counted in the interval that follows.
  _mm_lfence();
  return __rdtsc();
}

// The start must come from ReadCycleCounter; unsigned subtraction stays correct even if the
// counter wraps once.
uint64_t CyclesSince(uint64_t start) { return ReadCycleCounter() - start; }

int64_t CyclesToNanoseconds(int64_t cycles) {
  int64_t hz = counterFrequencyHz.load(std::memory_order_relaxed);
  if (hz != 0) return static_cast<int64_t>(static_cast<i128>(cycles) * 1000000000 / hz);
  int64_t perNs = cyclesPerNanosecond.load(std::memory_order_relaxed);
  if (perNs != 0) return cycles / perNs;
  // With no rate stored, the raw cycle count is returned unchanged.
  return cycles;
}

// Busy-waits for at least 10 ms of the steady clock and divides the cycles passed by the
// nanoseconds passed. The calling thread is occupied for that time.
void CalibrateCycleCounter() {
  counterFrequencyHz.store(0, std::memory_order_relaxed);
  using Clock = std::chrono::steady_clock;
  auto t0 = Clock::now();
  uint64_t c0 = ReadCycleCounter();
  int64_t elapsed = 0;
  do {
    elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count();
  } while (elapsed < 10000000);
  uint64_t c1 = ReadCycleCounter();
  int64_t cycles = static_cast<int64_t>(c1 - c0);
  // The quotient is rounded down: 30,000,000 cycles over 10,000,000 ns store 3. If the counter
  // didn't advance, the previous rate stays.
  if (elapsed > 0 && cycles > 0) cyclesPerNanosecond.store(cycles / elapsed, std::memory_order_relaxed);
}

int64_t CyclesPerNanosecond() { return cyclesPerNanosecond.load(std::memory_order_relaxed); }

// Combines the real processor's identity with flags derived from the level alone, so the result
// may claim instructions that this machine lacks.
Features FeaturesForLevel(SIMDLevel level) {
  Features detected;
  {
    // The identity of the real CPU, whatever is forced.
    const Features* prev = forcedFeatures.exchange(nullptr);
    detected = DetectFeatures();
    forcedFeatures.store(prev);
  }
  Features f;
  f.CPUVendor = detected.CPUVendor;
  f.CPUFamily = detected.CPUFamily;
  f.CPUModel = detected.CPUModel;
  int l = static_cast<int>(level);
  // None and values above AVX512 select generic code, with none of the vector flags below set.
  if (level == SIMDLevel::None || l > static_cast<int>(SIMDLevel::AVX512)) {
    f.ForceGeneric = true;
    return f;
  }
  // Levels are cumulative: level 3 sets the AVX group and also everything from levels 1 and 2.
  f.HasSSE2 = l >= 1;
  f.HasSSE3 = f.HasSSSE3 = f.HasSSE41 = l >= 2;
  f.HasAVX = f.HasAVX2 = f.HasFMA = l >= 3;
  f.HasAVX512 = l >= 4;
  return f;
}

namespace {

// Returns the previous override so that a caller can restore it. The release half publishes the
// new set's contents to the acquire load in DetectFeatures.
const Features* ExchangeForced(const Features* p) { return forcedFeatures.exchange(p, std::memory_order_acq_rel); }

// Installed sets are never freed: a reader may still be copying one.
const Features* Keep(const Features& f) {
  static std::mutex mu;
  // The vector itself is never deleted, so the sets remain valid during static destruction.
  // Holding them by pointer keeps their addresses fixed when the vector grows.
  static auto* kept = new std::vector<std::unique_ptr<const Features>>();
  std::lock_guard lock(mu);
  kept->push_back(std::make_unique<const Features>(f));
  return kept->back().get();
}

}  // namespace

// Installs a kept copy, so the caller's object may go away afterwards. Null removes the override
// and brings back the detected set.
void ForceFeaturesForTesting(const Features* features) { ExchangeForced(features ? Keep(*features) : nullptr); }

// Copies the sizes under the exclusive lock, which keeps DetectCaches from reading them half
// written. Null returns to the detected sizes.
void ForceCachesForTesting(const CacheInfo* caches) {
  std::unique_lock lock(forcedCacheMutex);
  if (caches) forcedCaches = *caches;
  else forcedCaches.reset();
}

// Remembers the override it replaces, which may be null. Nested scopes must end in reverse order,
// or an older override is put back too early.
ScopedForcedFeatures::ScopedForcedFeatures(const Features& features)
    : previous_(ExchangeForced(Keep(features))) {}

ScopedForcedFeatures::~ScopedForcedFeatures() { ExchangeForced(previous_); }

// Counts actual detection runs; calls answered by a forced or already published set don't raise
// it.
int DetectionCountForTesting() { return detectionCount.load(); }

}  // namespace quandra::cpu
