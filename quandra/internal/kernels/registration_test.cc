#include "quandra/internal/kernels/registration.h"

#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quandra/internal/cpu/cpu.h"
#include "quandra/internal/kernels/codelet_testing.h"
#include "quandra/internal/registry/registry.h"
#include "quandra/startup.h"

namespace quandra::kernels {
namespace {

// The rows whose codelets the library does not have yet. This list only ever
// shrinks: a family that lands removes its rows here.
const std::vector<std::string> kNotYetRegistered = {};

template <class C>
std::span<const RegistrationTable<C>> Tables() {
  if constexpr (std::is_same_v<C, Complex64>) {
    return RegistrationTables64();
  } else {
    return RegistrationTables128();
  }
}

TEST(Registration, TablesHoldEveryRowWithItsDerivedFields) {
  std::vector<std::size_t> counts;
  int core = 0, ranked = 0, prepared = 0, total = 0;
  auto scan = [&](auto tables) {
    std::set<std::string_view> seen;
    for (const auto& table : tables) {
      counts.push_back(table.rows.size());
      for (const auto& row : table.rows) {
        ++total;
        EXPECT_TRUE(seen.insert(row.signature).second) << row.signature << " twice";
        const auto e = EntryFor(row);
        const std::string sig(row.signature);
        EXPECT_EQ(sig.rfind("dit" + std::to_string(row.size) + "_", 0), 0u) << sig;
        EXPECT_EQ(sig.substr(sig.rfind('_') + 1), registry::String(e.SIMDLevel)) << sig;
        EXPECT_EQ(e.Algorithm, registry::KernelDIT);
        EXPECT_FALSE(e.RankBelowGeneric);
        core += e.KernelType == registry::KernelTypeCore;
        ranked += e.RankLevel != registry::SIMDNone;
        // A prepared-twiddle row is registered only with its preparation.
        const bool takesTable = sig.find("radix8ladder") != std::string::npos ||
                                sig.find("radix4fused") != std::string::npos ||
                                (sig.find("_radix4_avx2") != std::string::npos && row.size >= 16);
        prepared += takesTable;
        if (RowIsBuilt(row) && takesTable) {
          EXPECT_NE(e.TwiddleSize, nullptr) << sig;
          EXPECT_NE(e.PrepareTwiddle, nullptr) << sig;
        }
      }
    }
  };
  scan(RegistrationTables64());
  scan(RegistrationTables128());
  // Generic, SSE2, AVX2, AVX-512; single precision first.
  EXPECT_EQ(counts, (std::vector<std::size_t>{44, 22, 26, 19, 43, 22, 22, 14}));
  EXPECT_EQ(total, 212);
  EXPECT_EQ(core, 14);
  EXPECT_EQ(ranked, 4);
  EXPECT_EQ(prepared, 62);
}

TEST(Registration, LeavesOutExactlyTheRowsNotBuiltYet) { EXPECT_EQ(UnbuiltRows(), kNotYetRegistered); }

// After start-up each size's registry list holds exactly the built rows of
// that size, every entry with both functions.
template <class C>
void ExpectRegistryHoldsBuiltRows() {
  EnsureStartedForTesting();
  std::map<int, std::multiset<std::string>> want;
  for (const auto& table : Tables<C>()) {
    for (const auto& row : table.rows) {
      if (RowIsBuilt(row)) want[row.size].insert(std::string(row.signature));
    }
  }
  const registry::CodeletRegistry<C>* reg = registry::GetRegistry<C>();
  ASSERT_NE(reg, nullptr);
  for (int size : reg->Sizes()) {
    std::multiset<std::string> got;
    for (const auto* e : reg->GetAllForSize(size)) {
      got.insert(e->Signature);
      EXPECT_NE(e->Forward, nullptr) << e->Signature;
      EXPECT_NE(e->Inverse, nullptr) << e->Signature;
    }
    EXPECT_EQ(got, want[size]) << size;
    want.erase(size);
  }
  EXPECT_TRUE(want.empty());
}

TEST(Registration, RegistryHoldsTheBuiltRows) {
  ExpectRegistryHoldsBuiltRows<Complex64>();
  ExpectRegistryHoldsBuiltRows<Complex128>();
}

// The generic winners per size. Where the winner's codelets are not built
// yet, the registry's rule applied to the built generic rows decides.
template <class C>
void ExpectGenericWinners(const std::map<int, std::string>& winners) {
  EnsureStartedForTesting();
  cpu::ScopedForcedFeatures generic(registry::SIMDNone);
  const registry::CodeletRegistry<C>* reg = registry::GetRegistry<C>();
  std::set<std::string> unbuilt;
  for (const auto& s : kNotYetRegistered) unbuilt.insert(s.substr(s.find(' ') + 1));
  const std::string prefix = std::is_same_v<C, Complex64> ? "c64 " : "c128 ";
  for (const auto& [size, winner] : winners) {
    std::string expected = winner;
    if (winner.empty() ||
        std::find(kNotYetRegistered.begin(), kNotYetRegistered.end(), prefix + winner) != kNotYetRegistered.end()) {
      // Highest priority first, then table order, among built generic rows.
      expected.clear();
      int best = -1;
      for (const auto& row : Tables<C>()[0].rows) {
        if (row.size == size && RowIsBuilt(row) && row.priority > best) {
          best = row.priority;
          expected = std::string(row.signature);
        }
      }
    }
    const auto* e = reg->Lookup(size, cpu::DetectFeatures());
    EXPECT_EQ(e ? e->Signature : std::string(), expected) << size;
  }
  for (int size : {1, 2, 3, 96, 131072}) EXPECT_EQ(reg->Lookup(size, cpu::DetectFeatures()), nullptr) << size;
}

TEST(Registration, ForcedGenericLookupFindsTheGenericWinners) {
  const std::map<int, std::string> single = {
      {4, "dit4_radix4_generic"},
      {8, "dit8_radix8_generic"},
      {16, "dit16_radix16_generic"},
      {32, "dit32_radix4_then2_generic"},
      {64, "dit64_radix4_generic"},
      {128, "dit128_radix4_then2_generic"},
      {256, "dit256_radix8ladder_generic"},
      {384, ""},  // the 384-point rows need AVX2 and FMA
      {512, "dit512_radix8ladder_generic"},
      {1024, "dit1024_radix8ladder_generic"},
      {2048, "dit2048_radix8ladder_generic"},
      {4096, "dit4096_radix8ladder_generic"},
      {8192, "dit8192_radix8ladder_generic"},
      {16384, "dit16384_radix8ladder_generic"},
      {32768, "dit32768_radix4_then2_generic"},
      {65536, "dit65536_radix4_generic"},
  };
  std::map<int, std::string> twin = single;
  twin[1024] = "dit1024_radix4_generic";  // double precision has no 1024-point ladder
  ExpectGenericWinners<Complex64>(single);
  ExpectGenericWinners<Complex128>(twin);
}

// Whether an entry serves on this CPU: its level must run, and the 384-point
// codelet's steps need AVX2 and FMA even under its generic row (elsewhere it
// declines and the plan falls back).
template <class Entry>
bool RunsHere(const cpu::Features& features, const Entry& e) {
  if (!registry::CPUSupports(features, e.SIMDLevel)) return false;
  return e.Size != 384 || registry::CPUSupports(features, registry::SIMDAVX2);
}

// Calls check(x, entries) for each registered size: x a random signal of
// that size (from seed), entries those of the size this CPU can run.
template <class C, class Check>
void ForEachSizeHere(std::uint32_t seed, Check check) {
  EnsureStartedForTesting();
  const registry::CodeletRegistry<C>* reg = registry::GetRegistry<C>();
  const cpu::Features features = cpu::DetectFeatures();
  for (int size : reg->Sizes()) {
    std::vector<const registry::CodeletEntry<C>*> entries;
    for (const auto* e : reg->GetAllForSize(size)) {
      if (RunsHere(features, *e)) entries.push_back(e);
    }
    check(testing::RandomSignal<C>(static_cast<std::size_t>(size), seed), entries);
  }
}

// The table an entry takes in one direction: its prepared one, else the plain.
template <class C>
std::vector<C> EntryTable(const registry::CodeletEntry<C>& e, bool inverse) {
  if (e.TwiddleSize == nullptr) return testing::Twiddles<C>(static_cast<std::size_t>(e.Size));
  std::vector<C> table(static_cast<std::size_t>(e.TwiddleSize(e.Size)), C{0, 0});
  e.PrepareTwiddle(e.Size, inverse, table);
  return table;
}

// Every registered entry this CPU can run computes its transform, on the
// plain table or on the prepared tables of its kind: catches a binding of the
// wrong size, direction, precision or table.
template <class C>
void ExpectRegisteredEntriesTransform() {
  ForEachSizeHere<C>(21, [](const std::vector<C>& x, const auto& entries) {
    const std::size_t n = x.size();
    const std::vector<testing::LongComplex> spectrum = testing::ReferenceDFT(x, false);
    std::vector<testing::LongComplex> ref(n);
    for (std::size_t k = 0; k < n; ++k) ref[k] = {x[k].re, x[k].im};
    for (const auto* e : entries) {
      bool ok = false;
      const std::vector<C> y = testing::RunExact(e->Forward, x, EntryTable(*e, false), &ok);
      ASSERT_TRUE(ok) << e->Signature;
      EXPECT_LE(testing::RelativeError(y.data(), spectrum), 8 * testing::ErrorBound<C>(n))
          << e->Signature << " forward";
      const std::vector<C> back = testing::RunExact(e->Inverse, y, EntryTable(*e, true), &ok);
      ASSERT_TRUE(ok) << e->Signature;
      EXPECT_LE(testing::RelativeError(back.data(), ref), 16 * testing::ErrorBound<C>(n)) << e->Signature << " inverse";
    }
  });
}

// A host's audio thread may have a small stack: every registered entry this
// CPU can run serves both directions on a thread with 64 KiB.
template <class C>
void ExpectRegisteredEntriesRunOnSmallStack() {
  ForEachSizeHere<C>(8, [](const std::vector<C>& x, const auto& entries) {
    for (const auto* e : entries) {
      const std::vector<C> table = EntryTable(*e, false);
      std::vector<C> onSmall, onMain = testing::RunExact(e->Forward, x, table);
      bool ok = false;
      ASSERT_TRUE(testing::RunOnSmallStack([&] { onSmall = testing::RunExact(e->Forward, x, table, &ok); }));
      EXPECT_TRUE(ok && testing::BitEqual(onSmall.data(), onMain.data(), x.size())) << e->Signature;
    }
  });
}

TEST(Registration, RegisteredEntriesRunOnA64KiBStack) {
  ExpectRegisteredEntriesRunOnSmallStack<Complex64>();
  ExpectRegisteredEntriesRunOnSmallStack<Complex128>();
}

TEST(Registration, RegisteredEntriesTransform) {
  ExpectRegisteredEntriesTransform<Complex64>();
  ExpectRegisteredEntriesTransform<Complex128>();
}

}  // namespace
}  // namespace quandra::kernels
