// quandra-info: prints what the FFT library sees of this CPU and how it
// would plan given lengths.
//
//   quandra-info                      CPU description
//   quandra-info [--force LEVEL] [--double] N...
//                                     one line per N: "N: " and the plan
//
// LEVEL is generic, sse2, sse3, avx2 or avx512 (the CPU description the
// library uses instead of the detected one).
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "internal/base/format.h"
#include "quandra/internal/cpu/cpu.h"
#include "quandra/internal/planner/planner.h"
#include "quandra/plan.h"
#include "quandra/startup.h"

namespace {

using quandra::registry::SIMDLevel;

// The match is exact and case-sensitive, so "AVX2" gives nullopt; main answers that with the usage
// text instead of falling back to the detected CPU.
std::optional<SIMDLevel> ParseLevel(const std::string& s) {
  if (s == "generic") return SIMDLevel::None;
  if (s == "sse2") return SIMDLevel::SSE2;
  if (s == "sse3") return SIMDLevel::SSE3;
  if (s == "avx2") return SIMDLevel::AVX2;
  if (s == "avx512") return SIMDLevel::AVX512;
  return std::nullopt;
}

void PrintDescription(const quandra::cpu::Features& f) {
  const quandra::cpu::CacheInfo caches = quandra::cpu::DetectCaches();
  std::printf("architecture: %s\n", f.Architecture.c_str());
  std::printf("vendor: %s\n", f.CPUVendor.empty() ? "unknown" : f.CPUVendor.c_str());
  std::printf("family: %u\nmodel: %u\n", f.CPUFamily, f.CPUModel);
  std::printf("identifier: %s\n", quandra::cpu::WisdomCPUIdentifier(f).c_str());
  std::string flags;
  // Puts the space before a name only once something is in the list, so SSE and SSE2 alone give
  // "sse sse2" with no stray blank at either end.
  auto add = [&](bool on, const char* name) {
    if (!on) return;
    if (!flags.empty()) flags += ' ';
    flags += name;
  };
  add(f.HasSSE, "sse");
  add(f.HasSSE2, "sse2");
  add(f.HasSSE3, "sse3");
  add(f.HasSSSE3, "ssse3");
  add(f.HasSSE41, "sse4.1");
  add(f.HasAVX, "avx");
  add(f.HasAVX2, "avx2");
  add(f.HasFMA, "fma");
  add(f.HasAVX512, "avx512f");
  add(f.HasNEON, "neon");
  add(f.ForceGeneric, "force-generic");
  std::printf("features: %s\n", flags.c_str());
  std::printf("l1d cache: %d bytes\nl2 cache: %d bytes\n", caches.L1DataBytes, caches.L2Bytes);
}

// Returns the exit status so that main can write `return Usage()`. Status 2 stands for bad
// arguments, 1 for a length that could not be planned.
int Usage() {
  std::fprintf(stderr, "usage: quandra-info [--force generic|sse2|sse3|avx2|avx512] [--double] [N...]\n");
  return 2;
}

// "N: " and the plan's String, then the fast plan's where one can be built.
template <class C>
int PrintPlans(int64_t n) {
  // The plan constructors take an int, so larger values must stop here: 4294967300 would otherwise
  // be cast to 4 and print the plan of another length. Values below 1 were already refused in
  // main.
  if (n > std::numeric_limits<int>::max()) {
    std::fprintf(stderr, "quandra-info: invalid length %lld\n", static_cast<long long>(n));
    return 2;
  }
  auto plan = quandra::NewPlanT<C>(static_cast<int>(n));
  if (!plan.ok()) {
    std::fprintf(stderr, "quandra-info: %lld: %s\n", static_cast<long long>(n), plan.error().Text().c_str());
    return 1;
  }
  std::string line = (*plan)->String();
  // A failed fast plan is no error. For 12, which is not a power of two, the line just ends after
  // the ordinary plan.
  if (auto fast = quandra::NewFastPlanT<C>(static_cast<int>(n)); fast.ok()) line += " " + (*fast)->String();
  std::printf("%lld: %s\n", static_cast<long long>(n), line.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<SIMDLevel> force;
  bool dbl = false;
  std::vector<int64_t> lengths;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--force") {
      // Steps onto the option's value, so the loop does not read it again as a length. A later
      // --force replaces an earlier one.
      if (++i >= argc) return Usage();
      force = ParseLevel(argv[i]);
      if (!force) return Usage();
    } else if (arg == "--double") {
      dbl = true;
    } else {
      // Whatever is not a known option must be a length, so a mistyped option is reported here as
      // an invalid length. Nothing has been planned yet at this point.
      auto n = base::ParseInt(arg);
      if (!n || *n < 1) {
        std::fprintf(stderr, "quandra-info: invalid length %s\n", arg.c_str());
        return 2;
      }
      lengths.push_back(*n);
    }
  }
  quandra::RunStartup();
  std::optional<quandra::cpu::ScopedForcedFeatures> forced;
  // Held in an optional at main's scope, so the forced level is in place before DetectFeatures
  // runs and lasts until the last length has been planned.
  if (force) forced.emplace(*force);
  const quandra::cpu::Features features = quandra::cpu::DetectFeatures();
  if (lengths.empty()) {
    PrintDescription(features);
    return 0;
  }
  int status = 0;
  for (int64_t n : lengths) {
    const int s = dbl ? PrintPlans<quandra::Complex128>(n) : PrintPlans<quandra::Complex64>(n);
    // A failing length does not stop the others; the exit status is that of the last one that
    // failed.
    if (s != 0) status = s;
  }
  return status;
}
