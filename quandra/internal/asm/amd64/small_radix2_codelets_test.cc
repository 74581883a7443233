// The 4- to 32-point and the radix-2 vector codelets against a long-double
// DFT, with the contract's refusals, the twiddle entries each member reads
// and where it may leave values in scratch; and each vector member against
// its scalar model, bit for bit.
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/base/hash_testing.h"

#include "quandra/internal/asm/amd64/codelet_models_testing.h"
#include "quandra/internal/asm/amd64/levels_testing.h"
#include "quandra/internal/asm/amd64/radix2_codelets.h"
#include "quandra/internal/asm/amd64/small_codelets.h"
#include "quandra/internal/asm/amd64/small_f32_avx512.h"
#include "quandra/internal/asm/amd64/small_f64_avx512.h"
#include "quandra/internal/fft/dft_testing.h"

namespace quandra::amd64 {
namespace {

using testing::Twiddle;

// When a direction may write scratch.
enum class Scratch { kNever, kInPlace, kAlways };

// One row of a codelet table. QUANDRA_M fills the first five fields by position and each row
// spells out the rest, so the field order here must match both. CheckMembers tests reads both
// ways: changing a listed entry must change the output, and changing an unlisted one must leave
// its bits alone.
template <class C>
struct Member {
  std::string name;
  Level level;
  size_t n;
  CodeletFunc<C> forward, inverse;
  std::set<size_t> reads;  // twiddle entries the result depends on
  // Kept per direction because the two can differ: the double-precision SSE2 8-point Radix4 pair
  // is kInPlace forward and kAlways inverse.
  Scratch forward_scratch, inverse_scratch;
};

// The products j * k1 run up to 7 * 3 = 21, still inside a 32-entry table. The set absorbs
// repeats, such as 6 = 6*1 = 3*2 = 2*3, and leaves 16 entries; 11, 13, 16, 17, 19, 20 and those
// above 21 are not among them.
std::set<size_t> Reads32() {
  std::set<size_t> s{0, 4, 8, 12};
  for (size_t j = 0; j < 8; ++j)
    for (size_t k1 = 1; k1 < 4; ++k1) s.insert(j * k1);
  return s;
}

// Expands to five bare initializers to be spliced into a row's braces. QUANDRA_M(AVX2, 8, Radix4,
// Complex64) gives the name "AVX2Size8Radix4", Level::kAvx2, 8, and the functions
// ForwardAVX2Size8Radix4Complex64Asm and InverseAVX2Size8Radix4Complex64Asm. An empty Kind is
// allowed and simply drops out of the name and the identifiers.
#define QUANDRA_M(Level_, N, Kind, Elem) \
  #Level_ "Size" #N #Kind, Level::k##Level_, N, Forward##Level_##Size##N##Kind##Elem##Asm, \
      Inverse##Level_##Size##N##Kind##Elem##Asm
// QUANDRA_M pastes spellings such as kAVX2; the preprocessor rescans the pasted token and these
// macros turn it into the enumerator's spelling, kAvx2. They must therefore be defined before a
// row is expanded.
#define kSSE2 kSse2
#define kSSE3 kSse3
#define kAVX2 kAvx2
#define kAVX512 kAvx512

// The entries 0 to end - 1: Range(16) holds 0 to 15, not 16.
std::set<size_t> Range(size_t end) {
  std::set<size_t> s;
  for (size_t i = 0; i < end; ++i) s.insert(i);
  return s;
}

// Declared without a general definition: only the Complex64 and Complex128 specializations below
// exist, and use with another element type fails to link.
template <class C>
std::vector<Member<C>> Members();
template <class C>
std::vector<Member<C>> Radix2Members();

template <>
std::vector<Member<Complex64>> Members<Complex64>() {
  using S = Scratch;
  // An empty read set means that no table value may influence the result. The table must still
  // hold n elements, which the refusal checks demand of each row alike.
  return {
      {QUANDRA_M(SSE2, 4, Radix4, Complex64), {}, S::kNever, S::kNever},
      {QUANDRA_M(AVX2, 4, Radix4, Complex64), {}, S::kNever, S::kNever},
      {QUANDRA_M(SSE3, 8, Radix4, Complex64), {1, 2, 3}, S::kInPlace, S::kInPlace},
      {QUANDRA_M(AVX2, 8, Radix4, Complex64), {1, 2, 3}, S::kInPlace, S::kInPlace},
      {QUANDRA_M(SSE3, 8, Radix8, Complex64), {0, 1, 2, 3}, S::kInPlace, S::kInPlace},
      {QUANDRA_M(AVX2, 8, Radix8, Complex64), {0, 1, 2, 3}, S::kNever, S::kNever},
      {QUANDRA_M(SSE3, 16, Radix16, Complex64), {0, 1, 2, 3, 4, 6}, S::kInPlace, S::kInPlace},
      {QUANDRA_M(AVX2, 16, Radix16, Complex64), {0, 1, 2, 3, 4, 6}, S::kNever, S::kNever},
      {QUANDRA_M(SSE3, 32, Radix32, Complex64), Reads32(), S::kAlways, S::kAlways},
      {QUANDRA_M(AVX2, 32, Radix32, Complex64), Reads32(), S::kAlways, S::kAlways},
  };
}
template <>
std::vector<Member<Complex128>> Members<Complex128>() {
  using S = Scratch;
  // Read sets belong to the individual codelet, not to its size: the SSE2 Radix8 row must ignore
  // entry 2, while the AVX2 row of the same size must depend on it.
  return {
      {QUANDRA_M(SSE2, 4, Radix4, Complex128), {}, S::kNever, S::kNever},
      {QUANDRA_M(AVX2, 4, Radix4, Complex128), {}, S::kNever, S::kNever},
      {QUANDRA_M(SSE2, 8, Radix4, Complex128), {1, 2, 3}, S::kInPlace, S::kAlways},
      {QUANDRA_M(AVX2, 8, Radix4, Complex128), {1, 2, 3}, S::kInPlace, S::kInPlace},
      {QUANDRA_M(SSE2, 8, Radix8, Complex128), {1, 3}, S::kNever, S::kAlways},
      {QUANDRA_M(AVX2, 8, Radix8, Complex128), {1, 2, 3}, S::kNever, S::kNever},
  };
}

template <>
std::vector<Member<Complex64>> Radix2Members<Complex64>() {
  using S = Scratch;
  // Fourteen entries: 1 to 15 without 8. In a 32-point forward table entries 0 and 8 are 1 and -i,
  // factors that need no multiplication, and this codelet must give the same bits whatever they
  // hold.
  std::set<size_t> unrolled32 = Range(16);
  unrolled32.erase(0);
  unrolled32.erase(8);
  return {
      {QUANDRA_M(SSE3, 8, Radix2, Complex64), {1, 2, 3}, S::kInPlace, S::kInPlace},
      {QUANDRA_M(SSE3, 16, Radix2, Complex64), {1, 2, 3, 5, 6, 7}, S::kInPlace, S::kInPlace},
      {QUANDRA_M(SSE3, 32, Radix2, Complex64), unrolled32, S::kInPlace, S::kInPlace},
      {QUANDRA_M(SSE3, 64, Radix2, Complex64), Range(32), S::kInPlace, S::kInPlace},
      {QUANDRA_M(SSE3, 128, Radix2, Complex64), Range(64), S::kInPlace, S::kInPlace},
      {QUANDRA_M(SSE3, 256, Radix2, Complex64), Range(128), S::kInPlace, S::kInPlace},
      {QUANDRA_M(SSE3, 512, Radix2, Complex64), Range(256), S::kInPlace, S::kInPlace},
      {QUANDRA_M(AVX2, 8, Radix2, Complex64), Range(4), S::kNever, S::kNever},
      {QUANDRA_M(AVX2, 16, Radix2, Complex64), Range(8), S::kNever, S::kNever},
      {QUANDRA_M(AVX2, 32, Radix2, Complex64), Range(16), S::kInPlace, S::kInPlace},
      {QUANDRA_M(AVX2, 64, Radix2, Complex64), Range(32), S::kInPlace, S::kInPlace},
      {QUANDRA_M(AVX2, 128, Radix2, Complex64), Range(64), S::kInPlace, S::kInPlace},
      {QUANDRA_M(AVX2, 256, Radix2, Complex64), Range(128), S::kInPlace, S::kInPlace},
      {QUANDRA_M(AVX2, 512, Radix2, Complex64), Range(256), S::kInPlace, S::kInPlace},
  };
}
std::vector<Member<Complex64>> Avx512Members() {
  using S = Scratch;
  // Seventeen entries: 0 to 15, and 18, which lies in the upper half of the table. A table cut to
  // n/2 entries would not hold it.
  std::set<size_t> reads32 = Range(16);
  reads32.insert(18);
  return {
      {QUANDRA_M(AVX512, 8, Radix8, Complex64), {}, S::kNever, S::kNever},
      {QUANDRA_M(AVX512, 16, Radix16, Complex64), {}, S::kNever, S::kNever},
      {QUANDRA_M(AVX512, 32, Radix4Then2, Complex64), reads32, S::kNever, S::kNever},
      {QUANDRA_M(AVX512, 64, Radix2, Complex64), {8, 24}, S::kNever, S::kNever},
      {QUANDRA_M(AVX512, 64, Radix4, Complex64), {8, 24}, S::kNever, S::kNever},
  };
}

std::vector<Member<Complex128>> Avx512DoubleMembers() {
  using S = Scratch;
  // The scalar model shows where these come from. The 16-point columns use w^(j*k1) for j and k1
  // up to 3, giving 0, 1, 2, 3, 4, 6 and 9. The 32-point codelet runs that step at twice the
  // exponents, up to 2*9 = 18, and then joins its halves with entries 0 to 15.
  std::set<size_t> reads32 = Range(16);
  reads32.insert(18);
  return {
      {QUANDRA_M(AVX512, 4, Radix4, Complex128), {}, S::kNever, S::kNever},
      {QUANDRA_M(AVX512, 8, Radix8, Complex128), {}, S::kNever, S::kNever},
      {QUANDRA_M(AVX512, 16, Radix4, Complex128), {0, 1, 2, 3, 4, 6, 9}, S::kNever, S::kNever},
      {QUANDRA_M(AVX512, 32, Radix4Then2, Complex128), reads32, S::kNever, S::kNever},
      {QUANDRA_M(AVX512, 64, Radix4, Complex128), {}, S::kNever, S::kNever},
      {QUANDRA_M(AVX512, 128, Radix4Then2, Complex128), {}, S::kInPlace, S::kInPlace},
  };
}

template <>
std::vector<Member<Complex128>> Radix2Members<Complex128>() {
  using S = Scratch;
  // From 16 points up each row lists the first n/2 entries, the distinct factors of a radix-2
  // transform of n points.
  return {
      {QUANDRA_M(SSE2, 8, Radix2, Complex128), {1, 3}, S::kNever, S::kAlways},
      {QUANDRA_M(SSE2, 16, Radix2, Complex128), Range(8), S::kInPlace, S::kInPlace},
      {QUANDRA_M(SSE2, 32, Radix2, Complex128), Range(16), S::kInPlace, S::kInPlace},
      {QUANDRA_M(SSE2, 64, Radix2, Complex128), Range(32), S::kInPlace, S::kInPlace},
      {QUANDRA_M(SSE2, 128, Radix2, Complex128), Range(64), S::kInPlace, S::kInPlace},
      {QUANDRA_M(SSE2, 256, Radix2, Complex128), Range(128), S::kInPlace, S::kInPlace},
      {QUANDRA_M(SSE2, 512, Radix2, Complex128), Range(256), S::kInPlace, S::kInPlace},
      {QUANDRA_M(AVX2, 8, Radix2, Complex128), {1, 2, 3}, S::kNever, S::kNever},
      {QUANDRA_M(AVX2, 16, Radix2, Complex128), Range(8), S::kInPlace, S::kInPlace},
      {QUANDRA_M(AVX2, 32, , Complex128), Range(16), S::kInPlace, S::kInPlace},
      {QUANDRA_M(AVX2, 64, Radix2, Complex128), Range(32), S::kInPlace, S::kInPlace},
      {QUANDRA_M(AVX2, 512, Radix2, Complex128), Range(256), S::kInPlace, S::kInPlace},
  };
}

// Runs each direction out of place first and keeps that output as the reference for the in-place
// run and the twiddle probes, which compare bits. Impulses and refusals follow. Members whose
// level the CPU lacks are passed over, so a green run covers only the levels present.
template <class C>
void CheckMembers(const std::vector<Member<C>>& members) {
  const C mark{5, 5};
  for (const auto& m : members) {
    SCOPED_TRACE(m.name);
    if (!Runs(m.level)) continue;
    const size_t n = m.n;
    const auto tw = Twiddle<C>(n);
    const auto src = testing::RandomSignal<C>(n, static_cast<unsigned>(n) + 11);
    for (bool inverse : {false, true}) {
      SCOPED_TRACE(inverse ? "inverse" : "forward");
      auto fn = inverse ? m.inverse : m.forward;
      const Scratch use = inverse ? m.inverse_scratch : m.forward_scratch;
      // Both buffers are longer than the spans handed over, and element n stands guard right
      // behind each. For n = 4, dst has 9 elements, the codelet gets 4, and dst[4] must still be
      // {7, 7}.
      std::vector<C> dst(n + 5, C{7, 7}), scratch(n + 1, mark);
      ASSERT_TRUE(fn(std::span(dst).first(n), src, tw, std::span(scratch).first(n)));
      EXPECT_EQ(dst[n], (C{7, 7}));
      EXPECT_EQ(scratch[n], mark);
      // Out of place, kNever and kInPlace both require untouched scratch. kAlways only lifts the
      // check; it does not require a write.
      if (use != Scratch::kAlways) {
        for (size_t i = 0; i < n; ++i) ASSERT_EQ(scratch[i], mark) << "scratch written apart";
      }
      // Drops the guard elements; from here on dst is the reference result of exactly n elements.
      dst.resize(n);
      // Roughly half a unit in the last place of 1 for each precision. The bound grows with the
      // number of radix-2 stages: 8 points in single precision may err by 6e-8 * 3 * 3 = 5.4e-7.
      const double eps = sizeof(Real<C>) == 4 ? 6e-8 : 1.2e-16;
      EXPECT_LT(testing::RelativeErrorOfDFT<C>(dst, src, inverse), eps * 3 * std::log2(double(n)));

      std::vector<C> buf = src;
      // A kAlways member may have written scratch in the run above, so the marks are renewed
      // before the in-place run.
      std::fill(scratch.begin(), scratch.end(), mark);
      ASSERT_TRUE(fn(buf, buf, tw, std::span(scratch).first(n)));
      EXPECT_TRUE(testing::SameBits(buf, dst, n)) << "in place differs";
      if (use == Scratch::kNever) {
        for (size_t i = 0; i < n; ++i) ASSERT_EQ(scratch[i], mark) << "scratch written in place";
      }

      // Entries outside the read set do not matter; each one inside does.
      // Large members: every entry of a small sample, and the upper half at once.
      std::vector<std::vector<size_t>> probes;
      // For n = 128 the probes are the single entries 0, 1, 16, 32 and 63, then 64 to 127 changed
      // together. No row above 64 points lists an entry in the upper half, so that last probe must
      // leave the output alone.
      if (n <= 64) {
        for (size_t e = 0; e < n; ++e) probes.push_back({e});
      } else {
        for (size_t e : {size_t{0}, size_t{1}, n / 8, n / 4, n / 2 - 1}) probes.push_back({e});
        probes.emplace_back();
        for (size_t e = n / 2; e < n; ++e) probes.back().push_back(e);
      }
      for (const auto& entries : probes) {
        auto changed = tw;
        bool read = false;
        for (size_t e : entries) {
          // The squared magnitude of this value is 0.3125, so it equals no root of unity and the
          // probe really alters the entry.
          changed[e] = C{Real<C>(0.5), Real<C>(0.25)};
          // One listed entry is enough for the whole group to count as read.
          read = read || m.reads.count(e) == 1;
        }
        std::vector<C> out(n);
        // Scratch still has n + 1 elements here, so these calls also show that a longer one is
        // accepted.
        ASSERT_TRUE(fn(out, src, changed, scratch));
        // Fails in both directions: when an unlisted entry changes the output and when a listed
        // one does not.
        EXPECT_EQ(!testing::SameBits(out, dst, n), read) << "twiddle entry " << entries[0];
      }
    }
    // Impulse: n ones forward; ones back to an impulse, exactly.
    std::vector<C> impulse(n, C{0, 0}), out(n), ones(n, C{1, 0}), scratch(n);
    impulse[0] = C{1, 0};
    ASSERT_TRUE(m.forward(out, impulse, tw, scratch));
    for (const auto& v : out) ASSERT_EQ(v, (C{1, 0}));
    // The inverse of an impulse is the constant 1/n. The sizes are powers of two, so 1/n is exact
    // in binary (0.125 for 8 points) and the comparison needs no tolerance.
    ASSERT_TRUE(m.inverse(out, impulse, tw, scratch));
    for (const auto& v : out) ASSERT_EQ(v, (C{Real<C>(1) / Real<C>(n), 0}));
    // Refusals: nothing written, scratch neither.
    std::vector<C> longer(n + 1), none(n, C{9, 9}), spare(n, mark);
    // Each call gets exactly one length wrong: src one too long or too short, or dst, twiddle or
    // scratch too short. Half a table is refused even by members that read only its first half,
    // and short scratch even by members that never use it.
    for (auto fn : {m.forward, m.inverse}) {
      EXPECT_FALSE(fn(none, std::span<const C>(longer), tw, spare));
      EXPECT_FALSE(fn(none, std::span<const C>(longer).first(n - 1), tw, spare));
      EXPECT_FALSE(fn(std::span(none).first(n - 1), src, tw, spare));
      EXPECT_FALSE(fn(none, src, std::span(tw).first(n - 1), spare));
      EXPECT_FALSE(fn(none, src, std::span(tw).first(n / 2), spare));
      EXPECT_FALSE(fn(none, src, tw, std::span(spare).first(n - 1)));
    }
    // Checked after the refusals of both directions, so a write by any of those calls shows up
    // here.
    for (const auto& v : none) ASSERT_EQ(v, (C{9, 9}));
    for (const auto& v : spare) ASSERT_EQ(v, mark);
  }
}

TEST(SmallSimdCodelets, SinglePrecision) { CheckMembers(Members<Complex64>()); }
TEST(SmallSimdCodelets, DoublePrecision) { CheckMembers(Members<Complex128>()); }
TEST(Radix2SimdCodelets, SinglePrecision) { CheckMembers(Radix2Members<Complex64>()); }
TEST(Radix2SimdCodelets, DoublePrecision) { CheckMembers(Radix2Members<Complex128>()); }
TEST(Avx512SmallCodelets, SinglePrecision) { CheckMembers(Avx512Members()); }
TEST(Avx512SmallCodelets, DoublePrecision) { CheckMembers(Avx512DoubleMembers()); }

TEST(Avx512SmallCodelets, DoubleRootsFollowTheirRule) {
  // w128^4 .. w128^7, the real parts of the second final-stage block (the
  // cosines evaluated in double precision; the second one is a unit in the
  // last place below the decimal commonly quoted for it).
  const double expected[] = {0.9807852804032304, 0.9700312531945441, 0.9569403357322088, 0.9415440651830208};
  // Entry 4 is the cosine of 2*pi*4/128, or 11.25 degrees. Doubles between 0.5 and 1 lie about
  // 1.1e-16 apart, so the tolerance admits a neighbouring value but not the one after it.
  for (int j = 0; j < 4; ++j) EXPECT_NEAR(kSmallF64Avx512Roots.w128[4 + j].re, expected[j], 2e-16);
  // The angle must be computed in the same order of operations as in Root, or it could round
  // differently and break the exact comparison.
  EXPECT_EQ(kSmallF64Avx512Roots.w128[5].re, std::cos(-2.0 * std::numbers::pi * 5 / 128));
  EXPECT_EQ(kSmallF64Avx512Roots.w64[4].re, 0.9238795325112867);
  // The negative sine fixes the sign convention: the table holds forward roots, e^(-2*pi*i*j/64).
  EXPECT_EQ(kSmallF64Avx512Roots.w64[4].im, -0.3826834323650898);
}

// Bit equality is stricter than the error bound in CheckMembers: changing the order of operations
// or the rounding in just one of the two pairs can fail here while both stay accurate.
TEST(Avx512SmallCodelets, BothSixtyFourPointPairsAgree) {
  if (!Runs(Level::kAvx512)) GTEST_SKIP();
  const auto tw = Twiddle<Complex64>(64);
  const auto src = testing::RandomSignal<Complex64>(64, 5);
  std::vector<Complex64> a(64), b(64), scratch(64);
  ASSERT_TRUE(ForwardAVX512Size64Radix2Complex64Asm(a, src, tw, scratch));
  ASSERT_TRUE(ForwardAVX512Size64Radix4Complex64Asm(b, src, tw, scratch));
  EXPECT_TRUE(testing::SameBits(a, b, 64));
  ASSERT_TRUE(InverseAVX512Size64Radix2Complex64Asm(a, src, tw, scratch));
  ASSERT_TRUE(InverseAVX512Size64Radix4Complex64Asm(b, src, tw, scratch));
  EXPECT_TRUE(testing::SameBits(a, b, 64));
}

// Each vector member and its scalar model, with the model of the member
// whose fused and rounded products are exchanged (none where the member
// takes no product): the inputs must tell the two apart, or the bit-exact
// comparison would not see a product of the wrong form.
template <class C>
using Model = bool (*)(std::span<C>, std::span<const C>, std::span<const C>, std::span<C>, bool);
// Begins with the same five fields as Member so that QUANDRA_M can fill them. One model serves
// both directions through its last argument; a null exchanged means there is no other product form
// to compare.
template <class C>
struct Modelled {
  std::string name;
  Level level;
  size_t n;
  CodeletFunc<C> forward, inverse;
  Model<C> model, exchanged;
};

// Swaps the fused and rounded forms and returns any other kind of factor unchanged, so applying it
// twice gives the original back.
constexpr Factor Exchanged(Factor f) {
  return f == Factor::kFused ? Factor::kRounded : f == Factor::kRounded ? Factor::kFused : f;
}
constexpr Join8 Exchanged(Join8 j) {
  return {{Exchanged(j.factor[0]), Exchanged(j.factor[1]), Exchanged(j.factor[2]), Exchanged(j.factor[3])}, j.forms};
}
constexpr Grid Exchanged(Grid g) { return {Exchanged(g.product), g.stage_through_work}; }
// Only the product form changes. The remaining fields are copied in order, so a difference between
// the two models can come from rounding alone, not from another path through the stages.
constexpr Radix2Plan Exchanged(Radix2Plan p) {
  return {p.stage2, p.stage2_inverse, p.later, Exchanged(p.product), p.lands};
}

// The rows without products have nothing to exchange.
#define QUANDRA_EXCHANGED(Scheme, N, Elem, config) QUANDRA_EXCHANGED_##Scheme(N, Elem, config)
#define QUANDRA_EXCHANGED_Size4(N, Elem, config) nullptr
#define QUANDRA_EXCHANGED_Size8(N, Elem, config) &QUANDRA_MODEL_Size8(N, Elem, Exchanged(config))
#define QUANDRA_EXCHANGED_Grid(N, Elem, config) &QUANDRA_MODEL_Grid(N, Elem, Exchanged(config))
#define QUANDRA_EXCHANGED_Radix2(N, Elem, config) &QUANDRA_MODEL_Radix2(N, Elem, Exchanged(config))
// The config is ignored: the model itself defaults to Product::kFused, and its exchanged partner
// is the kRounded instantiation.
#define QUANDRA_EXCHANGED_Avx512(N, Elem, config) &model::Avx512DoubleScheme<N, Product::kRounded>
#define QUANDRA_EXCHANGED_Avx512NoProduct(N, Elem, config) nullptr
// Builds one braced row with a trailing comma, so that the lists of several levels can stand side
// by side in one initializer. The scheme name selects the matching QUANDRA_EXCHANGED_ macro by
// token pasting.
#define QUANDRA_MODELLED(Level_, N, Kind, Elem, Scheme, config)                           \
  {QUANDRA_M(Level_, N, Kind, Elem), &QUANDRA_MODEL(Scheme, N, Elem, config), \
   QUANDRA_EXCHANGED(Scheme, N, Elem, config)},

// A table of random entries besides the true one: products by full-width
// factors part fused from rounded forms far more often than by the exact
// entries 1 and -i.
template <class C>
void CheckAgainstModels(const std::vector<Modelled<C>>& members) {
  // Each member meets 3 seeds, 2 tables and 2 directions, 12 cases, and each case runs out of
  // place and in place against the same expected bits.
  for (const auto& m : members) {
    SCOPED_TRACE(m.name);
    if (!Runs(m.level)) continue;
    const size_t n = m.n;
    // Starts out true when there is no exchanged model, so members without products pass the final
    // check.
    bool told_apart = m.exchanged == nullptr;
    for (unsigned seed = 1; seed <= 3; ++seed) {
      // The table seeds 101 to 103 stay clear of the signal seeds 1 to 3, so the random table
      // never repeats the input.
      for (const auto& tw : {Twiddle<C>(n), testing::RandomSignal<C>(n, seed + 100)}) {
        const auto src = testing::RandomSignal<C>(n, seed);
        for (bool inverse : {false, true}) {
          SCOPED_TRACE(inverse ? "inverse" : "forward");
          std::vector<C> expected(n), other(n), got(n), scratch(n);
          ASSERT_TRUE(m.model(expected, src, tw, scratch, inverse));
          ASSERT_TRUE((inverse ? m.inverse : m.forward)(got, src, tw, scratch));
          EXPECT_TRUE(testing::SameBits(got, expected, n)) << "seed " << seed;
          std::vector<C> buf = src;
          ASSERT_TRUE((inverse ? m.inverse : m.forward)(buf, buf, tw, scratch));
          EXPECT_TRUE(testing::SameBits(buf, expected, n)) << "in place, seed " << seed;
          if (m.exchanged != nullptr) {
            ASSERT_TRUE(m.exchanged(other, src, tw, scratch, inverse));
            // One differing case is enough: for some inputs the fused and rounded results
            // coincide, so the verdict waits until the member's last case.
            told_apart = told_apart || !testing::SameBits(other, expected, n);
          }
        }
      }
    }
    EXPECT_TRUE(told_apart) << "no input tells the fused and the rounded products apart";
  }
}

// The small and the radix-2 members of each level.
TEST(SimdCodelets, EqualTheirScalarModels) {
  CheckAgainstModels(std::vector<Modelled<Complex64>>{QUANDRA_SSE2_SINGLE_MODELS(QUANDRA_MODELLED)
                                                          QUANDRA_SSE3_SINGLE_MODELS(QUANDRA_MODELLED)
                                                              QUANDRA_AVX2_SINGLE_MODELS(QUANDRA_MODELLED)});
  CheckAgainstModels(std::vector<Modelled<Complex128>>{QUANDRA_SSE2_DOUBLE_MODELS(QUANDRA_MODELLED)
                                                           QUANDRA_AVX2_DOUBLE_MODELS(QUANDRA_MODELLED)});
}

TEST(Avx512SmallCodelets, DoublePrecisionEqualsItsModel) {
  CheckAgainstModels(std::vector<Modelled<Complex128>>{QUANDRA_AVX512_DOUBLE_MODELS(QUANDRA_MODELLED)});
}

// The radix-4 AVX2 8-point pairs round the product by entry 2 on its own,
// their other products fused: with an input chosen so the two differ, the
// result matches the rounded product.
TEST(SmallSimdCodelets, Avx2Size8Radix4RoundsTheProductByEntryTwo) {
  if (!Runs(Level::kAvx2)) GTEST_SKIP();
  const auto tw = Twiddle<Complex128>(8);
  // O[2] = x1 - x3 + x5 - x7 ... fed through x1 alone: O[k] = x1 for all k.
  std::vector<Complex128> src(8, Complex128{0, 0}), dst(8), scratch(8);
  src[1] = Complex128{0.1, 0.3};
  const Complex128 w = {0.7, -0.9};
  auto table = tw;
  // With the even samples zero, output 2 is x1 times this entry and nothing else, about 0.34 +
  // 0.12i, which exposes the rounding of that single product.
  table[2] = w;
  ASSERT_TRUE(ForwardAVX2Size8Radix4Complex128Asm(dst, src, table, scratch));
  const double re = src[1].re * w.re - src[1].im * w.im, im = src[1].im * w.re + src[1].re * w.im;
  EXPECT_EQ(dst[2].re, re);
  EXPECT_EQ(dst[2].im, im);
  // The fused form rounds the second product first and then adds the first one unrounded, with a
  // single final rounding.
  const double fused_re = __builtin_fma(src[1].re, w.re, -(src[1].im * w.im));
  const double fused_im = __builtin_fma(src[1].im, w.re, src[1].re * w.im);
  // Guards the test itself: if both forms gave equal values here, the two comparisons above would
  // prove nothing.
  EXPECT_TRUE(fused_re != re || fused_im != im) << "input does not tell the forms apart";
}

// The AVX2 single-precision 128-point pair rounds every partial product, as
// the SSE3 pair of its size does; its 64-point neighbour fuses.
TEST(Radix2SimdCodelets, Avx2Size128RoundsAsTheSse3Pair) {
  if (!Runs(Level::kAvx2)) GTEST_SKIP();
  for (size_t n : {64, 128}) {
    const auto tw = Twiddle<Complex64>(n);
    const auto src = testing::RandomSignal<Complex64>(n, 3);
    std::vector<Complex64> a(n), b(n), scratch(n);
    auto avx2 = n == 64 ? ForwardAVX2Size64Radix2Complex64Asm : ForwardAVX2Size128Radix2Complex64Asm;
    auto sse3 = n == 64 ? ForwardSSE3Size64Radix2Complex64Asm : ForwardSSE3Size128Radix2Complex64Asm;
    ASSERT_TRUE(avx2(a, src, tw, scratch));
    ASSERT_TRUE(sse3(b, src, tw, scratch));
    // Bits must match at 128 points and must differ at 64. The 64-point case shows that this kind
    // of input does reveal the rounding, which gives the match at 128 its meaning.
    EXPECT_EQ(testing::SameBits(a, b, n), n == 128) << n;
  }
}

// Where two NaNs meet in a sum, x86 keeps the first operand's payload, so
// the order of each sum's operands shows in the output. Two NaN inputs
// first meet in the stage whose blocks join them; every output then
// carries the payload of the one butterfly of that stage it descends
// from. Bit p of a stage's word: output p carries the first input's NaN.
// The words were recorded from the reference build.
TEST(Radix2SimdCodelets, Avx2Size64KeepsWhichNaNSurvives) {
  if (!Runs(Level::kAvx2)) GTEST_SKIP();
  // Builds a quiet NaN with the payload in its low bits: nan(2) has the bits 0x7fc00002.
  auto nan = [](uint32_t payload) { return std::bit_cast<float>(0x7fc00000u | payload); };
  // Masks off the sign and the quiet bit, so a NaN whose sign was flipped on the way still reports
  // its payload. Ordinary numbers give 0, which is why the payloads used are 1 and 2.
  auto payload = [](float x) { return std::isnan(x) ? std::bit_cast<uint32_t>(x) & 0x3fffffu : 0u; };
  if (!base::testing::KeepsFirstOperandNaN()) GTEST_SKIP() << "this CPU (or emulator) picks NaNs by another rule";
  // Indexed by stage - 1. In the third word each byte is 0xf0: of every eight outputs, the upper
  // four carry the first input's NaN and the lower four do not.
  constexpr size_t n = 64;
  constexpr uint64_t kWords[6] = {0xefffefffefffefff, 0xdffedffedffedffe, 0xf0f0f0f0f0f0f0f0,
                                  0xff00ff00ff00ff00, 0xffff4044ffff4044, 0xffffffffffffffff};
  // Reverses the 6 index bits of a 64-point transform, mapping a position in the first stage to
  // the input sample that lands there: 1 gives 32, and 6 gives 24.
  auto rev = [](size_t p) {
    size_t r = 0;
    for (size_t b = 0; b < 6; ++b) r |= (p >> b & 1) << (5 - b);
    return r;
  };
  const auto tw = Twiddle<Complex64>(n);
  std::vector<Complex64> src(n), dst(n), scratch(n);
  for (auto codelet : {ForwardAVX2Size64Radix2Complex64Asm, InverseAVX2Size64Radix2Complex64Asm}) {
    for (size_t stage = 1; stage <= 6; ++stage) {
      const size_t m = size_t{1} << stage;
      uint64_t word = 0;
      for (size_t block = 0; block < n; block += m) {
        // Refills the whole input with finite values, which also clears the two NaNs of the
        // previous block.
        for (size_t i = 0; i < n; ++i) src[i] = {0.25f + static_cast<float>(i), 0.5f - static_cast<float>(i)};
        // The two NaNs enter at the heads of the block's two halves. For span 8 and block 8 these
        // are positions 8 and 12, fed by samples 4 and 12; their halves are first joined in the
        // stage of that span.
        src[rev(block)] = {nan(1), nan(1)};
        src[rev(block + m / 2)] = {nan(2), nan(2)};
        ASSERT_TRUE(codelet(dst, src, tw, scratch));
        // Only this block's outputs are recorded, and the blocks of a stage together fill the 64
        // bits: span 8 gives 8 blocks of 8.
        for (size_t p = block; p < block + m; ++p) {
          // The word records the real part only, so both parts must agree on the surviving NaN.
          ASSERT_EQ(payload(dst[p].re), payload(dst[p].im)) << p;
          if (payload(dst[p].re) == 1) word |= uint64_t{1} << p;
        }
      }
      EXPECT_EQ(word, kWords[stage - 1]) << "stage of span " << m;
    }
  }
}

}  // namespace
}  // namespace quandra::amd64
