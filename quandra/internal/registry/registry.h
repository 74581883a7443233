// The codelet registry: one per element type, filled at start-up with every
// fixed-size kernel ("codelet"), read by plan construction.
//
// A size's entries stand in a fixed order: rank descending (the entry's
// RankLevel when set, else its SIMDLevel; -1 with RankBelowGeneric), then
// Priority descending, then registration order. Lookup answers the first
// entry of non-negative priority whose SIMDLevel the CPU runs.
//
// Entries live for the whole process: a pointer answered by Lookup stays
// valid across later registrations. Writers take a mutex; readers take no
// lock (copy-on-write maps, published atomically, never freed).
#pragma once

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "quandra/internal/cpu/cpu.h"
#include "quandra/internal/fftypes/fftypes.h"
#include "quandra/internal/registry/vocabulary.h"

namespace quandra::registry {

template <class C>
struct CodeletEntry {
  int Size = 0;
  CodeletFunc<C> Forward = nullptr;
  CodeletFunc<C> Inverse = nullptr;
  registry::KernelStrategy Algorithm = KernelDIT;
  registry::SIMDLevel SIMDLevel = SIMDNone;
  // "dit" + size + "_" + kind + "_" + level, e.g. "dit1024_radix8ladder_avx2".
  std::string Signature;
  // Higher first within a rank; negative hides the entry from Lookup.
  int Priority = 0;
  registry::KernelType KernelType = KernelTypeDIT;
  // When not None, the level the entry is ranked under instead of SIMDLevel.
  registry::SIMDLevel RankLevel = SIMDNone;
  bool RankBelowGeneric = false;
  TwiddleSizeFunc TwiddleSize = nullptr;
  PrepareTwiddleFunc<C> PrepareTwiddle = nullptr;
};

// Whether the CPU runs code of the level. ForceGeneric allows only None;
// AVX2 needs both AVX2 and FMA.
bool CPUSupports(const cpu::Features& features, SIMDLevel level);

template <class C>
int Rank(const CodeletEntry<C>& e) {
  if (e.RankBelowGeneric) return -1;
  if (e.RankLevel != SIMDNone) return static_cast<int>(e.RankLevel);
  return static_cast<int>(e.SIMDLevel);
}

template <class C>
class CodeletRegistry {
 public:
  using Entry = CodeletEntry<C>;
  using List = std::vector<const Entry*>;
  using Map = std::map<int, std::shared_ptr<const List>>;

  CodeletRegistry() { codelets_.store(Publish(Map{}), std::memory_order_release); }
  CodeletRegistry(const CodeletRegistry&) = delete;
  CodeletRegistry& operator=(const CodeletRegistry&) = delete;

  // Inserts a copy of the entry (no duplicate check).
  void Register(const Entry& entry);
  // The chosen entry for size on this CPU, or nullptr.
  const Entry* Lookup(int size, const cpu::Features& features) const;
  // The first entry of the size, in order, of priority >= 0 with exactly this
  // signature; the CPU is not consulted.
  const Entry* LookupBySignature(int size, std::string_view signature) const;
  // The size's whole ordered list, hidden entries included.
  List GetAllForSize(int size) const;
  // Every size that has entries, ascending.
  std::vector<int> Sizes() const;

 private:
  const Map* Publish(Map map);
  const List* ListOf(int size) const;

  std::mutex mu_;
  std::atomic<const Map*> codelets_{nullptr};
  std::deque<Entry> entries_;                      // stable storage for entries
  std::vector<std::unique_ptr<const Map>> maps_;   // every published map, kept
};

// The two registries; nullptr before CreateRegistries has run.
CodeletRegistry<Complex64>* Registry64();
CodeletRegistry<Complex128>* Registry128();

template <class C>
CodeletRegistry<C>* GetRegistry() {
  static_assert(IsComplexElement<C>, "unsupported complex type");
  if constexpr (std::is_same_v<C, Complex64>) {
    return Registry64();
  } else {
    return Registry128();
  }
}

// Start-up step: creates both registries empty (single precision first).
// Idempotent.
void CreateRegistries();

// Replaces the registries with fresh empty ones (or, `Missing`, with none,
// as before start-up) for the lifetime of the object, then restores them.
// Test-only; nothing may run meanwhile.
class ScopedTestRegistries {
 public:
  enum Contents { Empty, Missing };
  explicit ScopedTestRegistries(Contents contents = Empty);
  ~ScopedTestRegistries();
  ScopedTestRegistries(const ScopedTestRegistries&) = delete;
  ScopedTestRegistries& operator=(const ScopedTestRegistries&) = delete;

 private:
  CodeletRegistry<Complex64>* saved64_;
  CodeletRegistry<Complex128>* saved128_;
  std::unique_ptr<CodeletRegistry<Complex64>> own64_;
  std::unique_ptr<CodeletRegistry<Complex128>> own128_;
};

extern template class CodeletRegistry<Complex64>;
extern template class CodeletRegistry<Complex128>;

}  // namespace quandra::registry
