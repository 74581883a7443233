/*
 * Checks the codelet registry on small registries filled by hand: how entries of one size are
 * ordered, which of them a given CPU is handed, which stay hidden, and whether entry pointers
 * survive later growth. Make fills in just the fields that ordering and lookup need, so no kernel
 * runs here. The last test alone touches the process-wide registries; the others own a local one.
 */
#include "quandra/internal/registry/registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace quandra::registry {
namespace {

using Entry = CodeletEntry<Complex64>;

// With rank left at SIMDNone the entry is ordered by its own SIMDLevel, as the expected list in
// the first test shows.
Entry Make(int size, const char* sig, SIMDLevel level, int priority, SIMDLevel rank = SIMDNone) {
  Entry e;
  e.Size = size;
  e.Signature = sig;
  e.SIMDLevel = level;
  e.Priority = priority;
  e.RankLevel = rank;
  return e;
}

std::vector<std::string> Order(const CodeletRegistry<Complex64>& r, int size) {
  std::vector<std::string> out;
  for (const Entry* e : r.GetAllForSize(size)) out.push_back(e->Signature);
  return out;
}

TEST(Registry, OrdersByRankPriorityRegistration) {
  CodeletRegistry<Complex64> r;
  // Registered out of order; the list of 128 points must come out as below.
  r.Register(Make(128, "dit128_radix2_generic", SIMDNone, 0));
  // Ties with the radix2 sse3 entry below at priority 17, so registration order must decide
  // between them.
  r.Register(Make(128, "dit128_radix4_then2_sse3", SIMDSSE3, 17));
  r.Register(Make(128, "dit128_radix4_avx2", SIMDAVX2, 80));
  r.Register(Make(128, "dit128_radix4_then2_generic", SIMDNone, 15));
  r.Register(Make(128, "dit128_radix2_sse3", SIMDSSE3, 17));
  r.Register(Make(128, "dit128_radix8_then2_avx512", SIMDAVX512, 30));
  r.Register(Make(128, "dit128_radix4fused_avx2", SIMDAVX2, 90));
  r.Register(Make(128, "dit128_radix2_avx512", SIMDAVX512, 85, SIMDAVX2));  // ranked among avx2
  EXPECT_EQ(Order(r, 128), (std::vector<std::string>{
                               "dit128_radix8_then2_avx512", "dit128_radix4fused_avx2", "dit128_radix2_avx512",
                               "dit128_radix4_avx2", "dit128_radix4_then2_sse3", "dit128_radix2_sse3",
                               "dit128_radix4_then2_generic", "dit128_radix2_generic"}));

  // Turns a null result into "none", so a missing entry shows as a text mismatch instead of a null
  // dereference.
  auto lookup = [&](const cpu::Features& f) {
    const Entry* e = r.Lookup(128, f);
    return e ? e->Signature : std::string("none");
  };
  cpu::Features avx2 = cpu::FeaturesForLevel(SIMDAVX2);
  EXPECT_EQ(lookup(cpu::FeaturesForLevel(SIMDAVX512)), "dit128_radix8_then2_avx512");
  EXPECT_EQ(lookup(avx2), "dit128_radix4fused_avx2");
  cpu::Features noFma = avx2;
  noFma.HasFMA = false;
  // Without FMA the avx2 entries are out of reach, and the search falls through to the sse3 tier.
  EXPECT_EQ(lookup(noFma), "dit128_radix4_then2_sse3");
  EXPECT_EQ(lookup(cpu::FeaturesForLevel(SIMDSSE2)), "dit128_radix4_then2_generic");
  cpu::Features forced = cpu::FeaturesForLevel(SIMDAVX512);
  forced.ForceGeneric = true;
  // ForceGeneric wins over the AVX-512 flags that are still set.
  EXPECT_EQ(lookup(forced), "dit128_radix4_then2_generic");
  EXPECT_EQ(r.Lookup(2, avx2), nullptr);
  EXPECT_EQ(r.Lookup(96, avx2), nullptr);
}

TEST(Registry, RankLevelOnlyOrdersNotServes) {
  CodeletRegistry<Complex64> r;
  r.Register(Make(1024, "dit1024_radix4_avx2", SIMDAVX2, 50));
  // Both entries rank as avx2, so priority 60 puts this one ahead of 50; an AVX2 CPU must still
  // skip it.
  r.Register(Make(1024, "dit1024_radix2_avx512", SIMDAVX512, 60, SIMDAVX2));
  EXPECT_EQ(r.Lookup(1024, cpu::FeaturesForLevel(SIMDAVX2))->Signature, "dit1024_radix4_avx2");
  EXPECT_EQ(r.Lookup(1024, cpu::FeaturesForLevel(SIMDAVX512))->Signature, "dit1024_radix2_avx512");
}

TEST(Registry, NegativePriorityIsHidden) {
  CodeletRegistry<Complex64> r;
  r.Register(Make(4, "dit4_radix4_avx512", SIMDAVX512, -1));
  cpu::Features f = cpu::FeaturesForLevel(SIMDAVX512);
  EXPECT_EQ(r.Lookup(4, f), nullptr);
  EXPECT_EQ(r.LookupBySignature(4, "dit4_radix4_avx512"), nullptr);
  // The hidden entry is stored all the same; just the two lookups pass over it.
  EXPECT_EQ(r.GetAllForSize(4).size(), 1u);
  r.Register(Make(4, "dit4_radix4_avx512", SIMDAVX512, 3));  // same signature again: no duplicate check
  EXPECT_EQ(r.GetAllForSize(4).size(), 2u);
  // LookupBySignature ignores the CPU.
  EXPECT_NE(r.LookupBySignature(4, "dit4_radix4_avx512"), nullptr);
  EXPECT_EQ(r.LookupBySignature(4, "dit4_radix4"), nullptr);
}

TEST(Registry, EntriesOutliveLaterRegistrations) {
  CodeletRegistry<Complex64> r;
  r.Register(Make(8, "dit8_a_generic", SIMDNone, 5));
  const Entry* before = r.Lookup(8, cpu::FeaturesForLevel(SIMDNone));
  // The first round adds a second entry of size 8 with priority 0, below 5, so the winner stays;
  // the other rounds add new sizes.
  for (int i = 0; i < 100; ++i) r.Register(Make(8 + i, "dit_x_generic", SIMDNone, i));
  ASSERT_NE(before, nullptr);
  EXPECT_EQ(before->Signature, "dit8_a_generic");
  EXPECT_EQ(r.Lookup(8, cpu::FeaturesForLevel(SIMDNone)), before);
  EXPECT_EQ(r.GetAllForSize(8).size(), 2u);
}

TEST(RegistryConcurrent, LookupWhileRegistering) {
  CodeletRegistry<Complex64> r;
  // Registered before the reader starts, so a lookup of 64 has an entry to find from the first
  // round on.
  r.Register(Make(64, "dit64_base_generic", SIMDNone, 0));
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    cpu::Features f = cpu::FeaturesForLevel(SIMDNone);
    while (!stop.load()) {
      const Entry* e = r.Lookup(64, f);
      ASSERT_NE(e, nullptr);
      ASSERT_FALSE(e->Signature.empty());
    }
  });
  // Priorities cycle through 0 to 6, so new entries also land ahead of existing ones while the
  // reader searches.
  for (int i = 0; i < 200; ++i) r.Register(Make(64, "dit64_more_generic", SIMDNone, i % 7));
  stop = true;
  reader.join();
  EXPECT_EQ(r.GetAllForSize(64).size(), 201u);
}

TEST(Registry, GlobalsAndLevelNames) {
  CreateRegistries();
  EXPECT_EQ(GetRegistry<Complex64>(), Registry64());
  EXPECT_NE(Registry128(), nullptr);
  EXPECT_STREQ(String(SIMDAVX512), "avx512");
  // 9 is no enumerator, but the enum's fixed uint8_t type makes the cast well defined.
  EXPECT_STREQ(String(static_cast<SIMDLevel>(9)), "unknown");
  EXPECT_STREQ(String(KernelTypeCore), "core");
  EXPECT_FALSE(CPUSupports(cpu::FeaturesForLevel(SIMDAVX512), SIMDNEON));
}

}  // namespace
}  // namespace quandra::registry
