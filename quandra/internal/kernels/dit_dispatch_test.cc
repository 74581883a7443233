/*
 * Tests the size dispatch and the radix-2 transforms behind it, in both precisions. A traits
 * struct maps the element type to the functions under test, and a second, hand-written size table
 * says which kernel each length should reach. One test compares outputs with that table's kernels
 * bit for bit and with a reference DFT, and another compares the dispatch's own routes with it by
 * pointer. The remaining tests cover lengths that need no stages or are refused, and the radix-2
 * handling of in-place buffers and caller-supplied bit-reversal tables.
 */
#include "quandra/internal/kernels/dit_dispatch.h"

#include <vector>

#include <gtest/gtest.h>

#include "quandra/startup.h"

#include "quandra/internal/kernels/codelet_testing.h"
#include "quandra/internal/kernels/dit1024_decomposed.h"
#include "quandra/internal/kernels/dit_radix2.h"
#include "quandra/internal/kernels/permutation_tables.h"
#include "quandra/internal/kernels/radix2_codelets.h"
#include "quandra/internal/kernels/radix4.h"
#include "quandra/internal/kernels/radix4_codelets.h"
#include "quandra/internal/kernels/radix4then2_codelets.h"
#include "quandra/internal/kernels/radix8_codelets.h"
#include "quandra/internal/kernels/sixstep4096.h"

namespace quandra::kernels {
namespace {

using testing::BitEqual;
using testing::CallBuffers;
using testing::ErrorBound;
using testing::RandomSignal;
using testing::ReferenceDFT;
using testing::RelativeError;
using testing::RunExact;
using testing::Twiddles;

// Left without a definition, so a typed test on an element type that has no specialisation fails
// to compile.
template <class C>
struct Precision;
template <>
struct Precision<Complex64> {
  // The first pair is the dispatch under test; the radix-2 pair below it is the general kernel,
  // called directly so that its behaviour can be checked at lengths the dispatch routes elsewhere.
  static constexpr CodeletFunc<Complex64> kForward = forwardDITComplex64, kInverse = inverseDITComplex64;
  static constexpr CodeletFunc<Complex64> kRadix2Forward = ditForwardComplex64, kRadix2Inverse = ditInverseComplex64;
  static std::span<const DITRoute<Complex64>> Routes(bool inverse) { return DITRoutesComplex64(inverse); }
};
template <>
struct Precision<Complex128> {
  static constexpr CodeletFunc<Complex128> kForward = forwardDITComplex128, kInverse = inverseDITComplex128;
  static constexpr CodeletFunc<Complex128> kRadix2Forward = ditForwardComplex128,
                                           kRadix2Inverse = ditInverseComplex128;
  static std::span<const DITRoute<Complex128>> Routes(bool inverse) { return DITRoutesComplex128(inverse); }
};

template <class C>
class DITDispatch : public testing::StartedTest<C> {};
TYPED_TEST_SUITE(DITDispatch, testing::Precisions);

// Only declared here: the macro below supplies a full specialisation for each precision, and there
// is no generic body to fall back on.
template <class C>
CodeletFunc<C> Expected(std::size_t n, bool inverse);
template <class C>
CodeletFunc<C> ExpectedFallback(std::size_t n, bool inverse);

// The codelet the dispatch must reach for each size, named independently of
// the dispatch's own table. Powers of four without a codelet of their own
// take the radix-4 transform, every other size the radix-2 transform.
#define PICK(FWD, INV) (inv ? INV : FWD)
// Case 4 shares the answer of 16384, as both are powers of four absent from the route table.
// Within the sizes tested below, the default serves 2, 8192 and 32768.
#define EXPECTED(P)                                                                                     \
  template <>                                                                                           \
  CodeletFunc<P> Expected(std::size_t n, bool inv) {                                                    \
    switch (n) {                                                                                        \
      case 8: return PICK(forwardDIT8Radix8##P, inverseDIT8Radix8##P);                                  \
      case 16: return PICK(forwardDIT16Radix4##P, inverseDIT16Radix4##P);                               \
      case 32: return PICK(forwardDIT32Radix2##P, inverseDIT32Radix2##P);                               \
      case 64: return PICK(forwardDIT64Radix4##P, inverseDIT64Radix4##P);                               \
      case 128: return PICK(forwardDIT128Radix2##P, inverseDIT128Radix2##P);                            \
      case 256: return PICK(forwardDIT256##P, inverseDIT256##P);                                        \
      case 512: return PICK(forwardDIT512##P, inverseDIT512##P);                                        \
      case 1024: return PICK(forwardDIT1024Mixed32x32##P, inverseDIT1024Mixed32x32##P);                 \
      case 2048: return PICK(forwardDIT2048Radix4Then2##P, inverseDIT2048Radix4Then2##P);               \
      case 4096: return PICK(forwardDIT4096SixStep##P, inverseDIT4096SixStep##P);                       \
      case 65536: return PICK(forwardDIT65536Radix4##P, inverseDIT65536Radix4##P);                      \
      case 4:                                                                                           \
      case 16384: return PICK(ForwardRadix4##P, InverseRadix4##P);                                      \
      default: return PICK(ditForward##P, ditInverse##P);                                               \
    }                                                                                                   \
  }                                                                                                     \
  template <>                                                                                           \
  CodeletFunc<P> ExpectedFallback(std::size_t n, bool inv) {                                            \
    if (n == 1024) return PICK(forwardDIT1024Radix4##P, inverseDIT1024Radix4##P);                       \
    if (n == 4096) return PICK(forwardDIT4096Radix4##P, inverseDIT4096Radix4##P);                       \
    return nullptr;                                                                                     \
  }
// The specialisations have to appear before the tests, since a specialisation must be declared
// before the first use that would instantiate the template.
EXPECTED(Complex64)
EXPECTED(Complex128)
#undef EXPECTED
#undef PICK

// Every power of two from 2 to 65536 gives, bit for bit, what the kernel the
// dispatch names for it gives, and that is the DFT.
TYPED_TEST(DITDispatch, RoutesEachSizeToItsKernel) {
  using C = TypeParam;
  // Doubling from 2 gives sixteen lengths, so the loop passes through table entries, the radix-4
  // road (4 and 16384) and the radix-2 road.
  for (std::size_t n = 2; n <= 65536; n *= 2) {
    const std::vector<C> tw = Twiddles<C>(n);
    const std::vector<C> x = RandomSignal<C>(n, static_cast<std::uint32_t>(n));
    for (bool inverse : {false, true}) {
      const CodeletFunc<C> f = inverse ? Precision<C>::kInverse : Precision<C>::kForward;
      const std::vector<C> got = RunExact(f, x, tw);
      // Bit equality is stricter than a tolerance: two correct kernels may round differently, and
      // such a difference would show here that another one had run. At 1024 and 4096 the
      // comparison is with the first choice, not the fallback.
      EXPECT_TRUE(BitEqual(got.data(), RunExact(Expected<C>(n, inverse), x, tw).data(), n))
          << n << (inverse ? " inverse" : " forward");
      // Needed besides the bit comparison, which would also pass if the dispatch and the named
      // kernel shared the same wrong result.
      EXPECT_LE(RelativeError(got.data(), ReferenceDFT(x, inverse)), ErrorBound<C>(n)) << n;
    }
  }
}

// The route table holds exactly the sizes with a fixed codelet, and the
// second choices of 1024 and 4096.
TYPED_TEST(DITDispatch, RouteTableMatchesTheNamedCodelets) {
  using C = TypeParam;
  for (bool inverse : {false, true}) {
    std::vector<std::size_t> sizes;
    for (const DITRoute<C>& r : Precision<C>::Routes(inverse)) {
      sizes.push_back(r.n);
      // These compare function addresses, so they catch a wrong route even where two kernels
      // happen to give equal bits.
      EXPECT_EQ(r.first, Expected<C>(r.n, inverse)) << r.n;
      EXPECT_EQ(r.fallback, ExpectedFallback<C>(r.n, inverse)) << r.n;
    }
    // Comparing whole vectors fixes the order and the count too: a missing, extra or repeated size
    // fails.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 65536}));
  }
}

// Each case runs on the dispatchers and on the radix-2 kernels directly, so the same edge
// behaviour is required whichever road a length takes. In the dispatch, 0 and 12 go to radix-2, 1
// asks the radix-4 kernel first, and 64 has its own codelet.
TYPED_TEST(DITDispatch, EdgeLengths) {
  using C = TypeParam;
  for (CodeletFunc<C> f : {Precision<C>::kForward, Precision<C>::kInverse, Precision<C>::kRadix2Forward,
                           Precision<C>::kRadix2Inverse}) {
    // n = 0: true, nothing touched.
    std::vector<C> dst(4, CallBuffers<C>::Sentinel()), scratch(4);
    // Sixteen twiddles and four elements of dst and scratch are more than lengths 0 and 1 require,
    // so no refusal can come from a short buffer.
    const std::vector<C> tw = Twiddles<C>(16);
    EXPECT_TRUE(f(dst, std::span<const C>(), tw, scratch));
    EXPECT_EQ(dst[0], CallBuffers<C>::Sentinel());
    // n = 1 copies, unscaled in the inverse too.
    const std::vector<C> one{{Real<C>(3), Real<C>(-2)}};
    EXPECT_TRUE(f(dst, one, tw, scratch));
    EXPECT_EQ(dst[0], one[0]);
    // 12 is not a power of two: false, nothing written.
    std::vector<C> d12(12, CallBuffers<C>::Sentinel()), s12(12);
    const std::vector<C> x12 = RandomSignal<C>(12, 1);
    // Every buffer holds 12 elements, which leaves the length itself as the only ground for
    // refusal.
    EXPECT_FALSE(f(d12, x12, Twiddles<C>(12), s12));
    EXPECT_EQ(d12[0], CallBuffers<C>::Sentinel());
    // A short scratch refuses even out of place.
    std::vector<C> d64(64), s63(63);
    // Only scratch is short, by one element. The radix-2 transform would work directly in dst
    // here, yet the contract still asks for n elements of scratch.
    EXPECT_FALSE(f(d64, RandomSignal<C>(64, 2), Twiddles<C>(64), s63));
  }
}

// The radix-2 transforms: in place (the same span, or a dst that starts at src
// and is longer) equals out of place; the Bitrev forms with a short table
// compute their own permutation and leave the table alone.
TYPED_TEST(DITDispatch, Radix2TransformInPlaceAndTables) {
  using C = TypeParam;
  // The lengths run from a single stage (2) to thirteen stages (8192).
  for (std::size_t n : {2, 4, 64, 1024, 8192}) {
    const std::vector<C> tw = Twiddles<C>(n);
    const std::vector<C> x = RandomSignal<C>(n, 9);
    for (bool inverse : {false, true}) {
      const CodeletFunc<C> f = inverse ? Precision<C>::kRadix2Inverse : Precision<C>::kRadix2Forward;
      // The out-of-place result serves as the reference for all the variants below.
      const std::vector<C> want = RunExact(f, x, tw);
      std::vector<C> io = x, scratch(n);
      ASSERT_TRUE(f(io, io, tw, scratch));
      EXPECT_TRUE(BitEqual(io.data(), want.data(), n)) << n;
      // Two extra elements make the spans differ in length while their start is shared, so
      // in-place detection must go by address and not by size.
      std::vector<C> longer(n + 2);
      std::copy(x.begin(), x.end(), longer.begin());
      ASSERT_TRUE(f(longer, std::span<const C>(longer.data(), n), tw, scratch));
      EXPECT_TRUE(BitEqual(longer.data(), want.data(), n)) << n << " same start, longer dst";

      // With n/2 entries the table is too short to be used. Were it read all the same, its zeros
      // would gather src[0] repeatedly and the result would differ from the full-table run.
      const std::vector<std::int64_t> shortTable(n / 2, 0);
      std::vector<C> viaTable(n), viaOwn(n);
      const auto bitrev = inverse ? ditInverseBitrev<C> : ditForwardBitrev<C>;
      std::vector<std::int64_t> full(n);
      for (std::size_t i = 0; i < n; ++i) {
        std::size_t r = 0;
        // Bit b of i moves to the mirrored position m, with b climbing from 1 as m falls from n/2.
        // For n = 64, i = 3 sets 32 and then 16, so r = 48. Built here separately from the
        // kernel's own reversal.
        for (std::size_t b = 1, m = n / 2; b < n; b *= 2, m /= 2) r |= (i & b) ? m : 0;
        full[i] = static_cast<std::int64_t>(r);
      }
      // The first call can read the full table, while the second has to compute the permutation;
      // equal bits show that both gathers agree.
      ASSERT_TRUE(bitrev(viaTable, x, tw, scratch, full));
      ASSERT_TRUE(bitrev(viaOwn, x, tw, scratch, shortTable));
      EXPECT_TRUE(BitEqual(viaTable.data(), viaOwn.data(), n)) << n;
      EXPECT_EQ(shortTable, std::vector<std::int64_t>(n / 2, 0));
      // The same values as the plain form (the inverse differs at most in
      // signed zeros).
      for (std::size_t k = 0; k < n; ++k) {
        // Floating-point == treats 0 and -0 as equal, which is why the parts are compared this way
        // and not with BitEqual. ASSERT stops at the first mismatch.
        ASSERT_EQ(viaOwn[k].re, want[k].re) << n << " " << k;
        ASSERT_EQ(viaOwn[k].im, want[k].im) << n << " " << k;
      }
    }
  }
}

}  // namespace
}  // namespace quandra::kernels
