/*
 * Keeps the table of implementations and finds out which of them the processor can run.
 * Registration takes the lock exclusively, while lookups share it and return copies, so callers
 * hold nothing that a later registration could move. The CPU level is detected on first use and
 * then reused.
 */
#include "ostrel/internal/registry/registry.h"

#include <cpuid.h>

#include <mutex>

#include "internal/base/format.h"

namespace ostrel::registry {

void OpRegistry::Register(const OpEntry& entry) {
  std::unique_lock lock(mu_);
  entries_.push_back(entry);
  sorted_ = false;
}

std::vector<OpEntry> OpRegistry::Entries() const {
  std::shared_lock lock(mu_);
  return entries_;
}

std::optional<OpEntry> OpRegistry::Choose(int cpuLevel) const {
  std::shared_lock lock(mu_);
  const OpEntry* best = nullptr;
  for (const OpEntry& e : entries_) {
    if (e.SIMDLevel > cpuLevel) continue;
    // Strict comparisons keep the earlier entry on a full tie.
    if (best == nullptr || e.SIMDLevel > best->SIMDLevel ||
        (e.SIMDLevel == best->SIMDLevel && e.Priority > best->Priority)) {
      best = &e;
    }
  }
  if (best == nullptr) return std::nullopt;
  return *best;
}

OpRegistry& Global() {
  // Never deleted, so it stays usable while other static objects are destroyed at exit.
  static OpRegistry* global = new OpRegistry;
  return *global;
}

namespace {

int detectCPULevel() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return kLevelSSE2;
  const bool fma = (ecx & bit_FMA) != 0;
  const bool osxsave = (ecx & bit_OSXSAVE) != 0;
  const bool avx = (ecx & bit_AVX) != 0;
  // OSXSAVE must be confirmed before xgetbv, which is an illegal instruction without it.
  if (!fma || !osxsave || !avx) return kLevelSSE2;
  unsigned xcrLo = 0, xcrHi = 0;
  __asm__ volatile("xgetbv" : "=a"(xcrLo), "=d"(xcrHi) : "c"(0));
  if ((xcrLo & 0x6) != 0x6) return kLevelSSE2;  // XMM and YMM state saved by the OS
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return kLevelSSE2;
  if ((ebx & bit_AVX2) == 0) return kLevelSSE2;
  return kLevelAVX2;
}

}  // namespace

int CPULevel() {
  static const int level = detectCPULevel();
  return level;
}

void FailLengthMismatch() { base::Panic("ostrel: slice length mismatch"); }

void FailDitherPosition(int position) { base::Panicf("ostrel: dither position %d outside 0..63", position); }

}  // namespace ostrel::registry
