#include "ostrel/ostrel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "internal/base/error.h"

namespace ostrel {
namespace {

using registry::OpEntry;

// The implementations this CPU can run, the portable one last.
std::vector<OpEntry> runnable() {
  RegisterImplementations();
  std::vector<OpEntry> out;
  for (const OpEntry& e : registry::Global().Entries()) {
    if (e.SIMDLevel <= registry::CPULevel()) out.push_back(e);
  }
  return out;
}

std::vector<double> randomDoubles(size_t n, std::mt19937& rng) {
  std::uniform_real_distribution<double> d(-2, 2);
  std::vector<double> v(n);
  for (double& x : v) x = d(rng);
  return v;
}

std::vector<float> randomFloats(size_t n, std::mt19937& rng, float lo = -2, float hi = 2) {
  std::uniform_real_distribution<float> d(lo, hi);
  std::vector<float> v(n);
  for (float& x : v) x = d(rng);
  return v;
}

TEST(Registry, HoldsThreeEntriesInOrderWhateverTheCPU) {
  RegisterImplementations();
  RegisterImplementations();  // a second start-up step adds nothing
  const std::vector<OpEntry> entries = registry::Global().Entries();
  ASSERT_EQ(entries.size(), 3u);
  const std::array<std::tuple<std::string_view, int, int>, 3> want = {
      {{"avx2", 3, 20}, {"sse2", 1, 10}, {"generic", 0, 0}}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(entries[i].Name, std::get<0>(want[i]));
    EXPECT_EQ(entries[i].SIMDLevel, std::get<1>(want[i]));
    EXPECT_EQ(entries[i].Priority, std::get<2>(want[i]));
  }
  EXPECT_NE(entries[0].AddScaledBlockInPlace, nullptr);
  EXPECT_EQ(entries[1].AddScaledBlockInPlace, nullptr);
  EXPECT_NE(entries[2].AddScaledBlockInPlace, nullptr);
  for (const OpEntry& e : entries) {
    EXPECT_NE(e.AddBlock, nullptr);
    EXPECT_NE(e.RotateDecayAccumulateF32, nullptr);
  }

  const auto chosen = Choose();
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(chosen->SIMDLevel, registry::CPULevel());
  EXPECT_EQ(registry::Global().Choose(1)->Name, "sse2");
  EXPECT_EQ(registry::Global().Choose(0)->Name, "generic");
  EXPECT_EQ(registry::Global().Choose(2)->Name, "sse2");
}

// Every vector form against the portable one, on lengths around the vector
// widths: identical results, except Sum and DotProduct (other summation order).
TEST(Operations, VectorFormsMatchPortable) {
  const std::vector<OpEntry> impls = runnable();
  const OpEntry& ref = impls.back();
  ASSERT_EQ(ref.Name, "generic");
  std::mt19937 rng(7);
  for (size_t n : {0, 1, 2, 3, 4, 5, 7, 8, 9, 17, 33}) {
    const auto a = randomDoubles(n, rng), b = randomDoubles(n, rng), c = randomDoubles(n, rng);
    for (const OpEntry& e : impls) {
      SCOPED_TRACE(std::string(e.Name) + " n=" + std::to_string(n));
      std::vector<double> want(n), got(n);
      auto same = [&](auto op, auto... args) {
        want = c;
        got = c;
        (ref.*op)(std::span<double>(want), args...);
        (e.*op)(std::span<double>(got), args...);
        EXPECT_EQ(got, want);
      };
      same(&OpEntry::AddBlock, a, b);
      same(&OpEntry::AddBlockInPlace, a);
      same(&OpEntry::MulBlock, a, b);
      same(&OpEntry::MulBlockInPlace, a);
      same(&OpEntry::ScaleBlock, a, 1.5);
      same(&OpEntry::ScaleBlockInPlace, -0.75);
      same(&OpEntry::AddMulBlock, a, b, 0.3);
      same(&OpEntry::MulAddBlock, a, b, std::span<const double>(c));
      if (e.AddScaledBlockInPlace != nullptr) same(&OpEntry::AddScaledBlockInPlace, a, 0.3);
      same(&OpEntry::Magnitude, a, b);
      same(&OpEntry::Power, a, b);
      EXPECT_EQ(e.MaxAbs(a), ref.MaxAbs(a));
      EXPECT_NEAR(e.Sum(a), ref.Sum(a), 1e-13);
      EXPECT_NEAR(e.DotProduct(a, b), ref.DotProduct(a, b), 1e-13);

      const auto re = randomFloats(n, rng), im = randomFloats(n, rng), cs = randomFloats(n, rng, -1, 1),
                 sn = randomFloats(n, rng, -1, 1), decay = randomFloats(n, rng, 0, 1),
                 gain = randomFloats(n, rng);
      auto re1 = re, im1 = im, re2 = re, im2 = im;
      ref.RotateDecayComplexF32(re1, im1, cs, sn, decay);
      e.RotateDecayComplexF32(re2, im2, cs, sn, decay);
      EXPECT_EQ(re2, re1);
      EXPECT_EQ(im2, im1);
      auto d1 = gain, d2 = gain;
      ref.RotateDecayAccumulateF32(d1, re1, im1, cs, sn, decay, gain);
      e.RotateDecayAccumulateF32(d2, re2, im2, cs, sn, decay, gain);
      EXPECT_EQ(d2, d1);
      EXPECT_EQ(re2, re1);

      std::array<uint32_t, 64> s1, s2;
      for (uint32_t& w : s1) w = static_cast<uint32_t>(rng());
      s2 = s1;
      std::vector<double> g1(n), g2(n);
      EXPECT_EQ(e.GenerateTPDF(g2, 1.0 / 4096, s2, 13), ref.GenerateTPDF(g1, 1.0 / 4096, s1, 13));
      EXPECT_EQ(g2, g1);
      EXPECT_EQ(s2, s1);
      g1 = a;
      g2 = a;
      EXPECT_EQ(e.AddDitherTPDF(g2, 1e-9, s2, 62), ref.AddDitherTPDF(g1, 1e-9, s1, 62));
      EXPECT_EQ(g2, g1);
      EXPECT_EQ(s2, s1);
    }
  }
}

TEST(Operations, ReductionsAndEdgeCases) {
  for (const OpEntry& e : runnable()) {
    SCOPED_TRACE(e.Name);
    const std::vector<double> a = {1, 2, 3}, b = {4, 5, 6, 7, 8};
    EXPECT_EQ(e.DotProduct(a, b), 32);
    EXPECT_EQ(e.DotProduct(b, a), 32);
    EXPECT_EQ(e.DotProduct({}, b), 0);
    EXPECT_EQ(e.Sum({}), 0);
    EXPECT_EQ(e.MaxAbs({}), 0);
    const std::vector<double> x = {0.5, -9, 3, 8.5, -1, 2, 0, 1, -4};
    EXPECT_EQ(e.MaxAbs(x), 9);
    EXPECT_EQ(e.Sum(x), 1);
    std::vector<double> mag(2);
    e.Magnitude(mag, std::vector<double>{3, -5}, std::vector<double>{4, 12});
    EXPECT_THAT(mag, testing::ElementsAre(5, 13));
  }
}

TEST(Dither, StateSequenceAndPositions) {
  for (const OpEntry& e : runnable()) {
    SCOPED_TRACE(e.Name);
    std::array<uint32_t, 64> state{};
    state[0] = 4;
    state[2] = static_cast<uint32_t>(-8);
    const auto before = state;

    EXPECT_EQ(e.GenerateTPDF({}, 1, state, 17), 17);
    EXPECT_EQ(state, before);

    std::vector<double> out(5, 99);
    EXPECT_EQ(e.GenerateTPDF(out, 0.5, state, 0), 20);
    // (4 >> 1) + (-8 >> 1) = -2, times 0.5; the other words are zero.
    EXPECT_THAT(out, testing::ElementsAre(-1, 0, 0, 0, 0));
    EXPECT_EQ(state[63], 4u);
    EXPECT_EQ(state[1], static_cast<uint32_t>(-8));

    std::array<uint32_t, 64> zero{};
    std::vector<double> four(4, 1);
    EXPECT_EQ(e.AddDitherTPDF(four, 3, zero, 50), (50 + 16) % 64);
    EXPECT_THAT(four, testing::Each(1.0));
    EXPECT_EQ(zero, (std::array<uint32_t, 64>{}));
  }
}

// Broken contracts fault in every form; the vector forms check the dither
// position too, so a bad one never indexes outside the state.
TEST(Faults, LengthMismatchAndDitherPosition) {
  for (const OpEntry& e : runnable()) {
    SCOPED_TRACE(e.Name);
    std::vector<double> dst(7), src(8);
    std::vector<float> f7(7), f8(8);
    std::array<uint32_t, 64> state{};
    auto faultText = [](auto&& call) -> std::string {
      try {
        call();
      } catch (const base::Fault& f) {
        return f.message();
      }
      return "no fault";
    };
    EXPECT_EQ(faultText([&] { e.AddBlock(dst, src, src); }), "ostrel: slice length mismatch");
    EXPECT_EQ(faultText([&] { e.MulAddBlock(dst, dst, dst, src); }), "ostrel: slice length mismatch");
    EXPECT_EQ(faultText([&] { e.Power(dst, dst, src); }), "ostrel: slice length mismatch");
    EXPECT_EQ(faultText([&] { e.RotateDecayComplexF32(f7, f7, f7, f7, f8); }),
              "ostrel: slice length mismatch");
    EXPECT_EQ(faultText([&] { e.RotateDecayAccumulateF32(f8, f7, f7, f7, f7, f7, f7); }),
              "ostrel: slice length mismatch");
    for (int bad : {-1, 64, 1000}) {
      EXPECT_THAT(faultText([&] { e.GenerateTPDF(dst, 1, state, bad); }),
                  testing::HasSubstr("ostrel: dither position"));
      EXPECT_THAT(faultText([&] { e.AddDitherTPDF(dst, 1, state, bad); }),
                  testing::HasSubstr("ostrel: dither position"));
    }
    EXPECT_EQ(state, (std::array<uint32_t, 64>{}));
  }
}

}  // namespace
}  // namespace ostrel
