// The radix-4 and radix-4-then-2 codelets, the six-step and the decomposed
// codelets: one table of rows, each checked for refusals, accuracy, the
// exact cases, in-place bits, the conjugation identity, unread twiddle
// entries and small stacks; the two stage families also bit for bit against
// a deliberately naive model of their steps.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "quandra/internal/kernels/codelet_testing.h"
#include "quandra/internal/kernels/dit1024_decomposed.h"
#include "quandra/internal/kernels/dit512_decomposed.h"
#include "quandra/internal/kernels/permutation_tables.h"
#include "quandra/internal/kernels/radix4_codelets.h"
#include "quandra/internal/kernels/radix4then2_codelets.h"
#include "quandra/internal/kernels/radix8_codelets.h"
#include "quandra/internal/kernels/sixstep4096.h"

namespace quandra::kernels {
namespace {

using testing::BitEqual;
using testing::CodeletCase;
using testing::RandomSignal;
using testing::Run;
using testing::Twiddles;

using testing::ReadSet;
using testing::ReadsNone;

template <class C>
bool Same(const std::vector<C>& a, const std::vector<C>& b) {
  return a.size() == b.size() && BitEqual(a.data(), b.data(), a.size());
}

// The twiddle entries each codelet may read.
bool Reads8(std::size_t k, std::size_t) { return k >= 1 && k <= 3; }
bool Reads16(std::size_t k, std::size_t) { return k <= 4 || k == 6 || k == 9; }
bool Reads32(std::size_t k, std::size_t) { return k <= 15 || k == 18; }
bool ReadsRadix4(std::size_t k, std::size_t n) { return k <= 3 * n / 4 - 3; }
bool ReadsRadix4Then2(std::size_t k, std::size_t n) { return k <= 3 * n / 4 - 6; }
bool Reads128(std::size_t k, std::size_t) { return k <= 90; }
bool ReadsSixStep(std::size_t k, std::size_t) {
  if (k % 64 == 0 && k / 64 < 64) return true;  // the row transforms' table
  for (std::size_t i = 1; i < 64; ++i) {
    if (k % i == 0 && k / i < 64) return true;  // the twiddle product i·j
  }
  return k == 0;
}

bool Reads1024Mixed(std::size_t k, std::size_t) {
  if (k % 32 == 0 && k / 32 >= 1 && k / 32 <= 15) return true;  // combines
  for (std::size_t i = 1; i < 32; ++i) {
    if (k % i == 0 && k / i < 32) return true;  // between the passes
  }
  return k == 0;
}
bool Reads512Mixed(std::size_t k, std::size_t) {
  if (k % 16 == 0 && k / 16 < 16) return true;  // combines
  for (std::size_t c = 1; c < 16; ++c) {
    if (k % c == 0 && k / c < 32) return true;  // between the passes
  }
  return k == 0;
}

// How a naive model of the stage families computes a member.
struct Model {
  bool applies = false;
  bool radix2 = false;     // radix 4 then 2
  bool mulAtZero = true;   // butterfly j = 0 of twiddled radix-4 stages multiplies
  bool foldScale = false;  // inverse scale folded into the last radix-4 stage
};

struct Row {
  const char* name;
  std::size_t n;
  CodeletFunc<Complex64> forward64, inverse64;
  CodeletFunc<Complex128> forward128, inverse128;
  ReadSet reads;
  Model model;
  bool mirrored = true;  // the inverse repeats the forward's steps, conjugated
};

constexpr Model kR4{true, false, true, false};
constexpr Model kR4Fold{true, false, true, true};
constexpr Model kR4T2{true, true, true, false};
constexpr Model kNone{};

#define ROW(NAME, N, READS, ...)                                                                   \
  Row {                                                                                            \
    #NAME, N, forward##NAME##Complex64, inverse##NAME##Complex64, forward##NAME##Complex128,        \
        inverse##NAME##Complex128, READS, __VA_ARGS__                                              \
  }

const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      ROW(DIT4Radix4, 4, ReadsNone, kNone),
      ROW(DIT8Radix4, 8, Reads8, (Model{true, true, true, false})),
      ROW(DIT16Radix4, 16, Reads16, kR4),
      ROW(DIT64Radix4, 64, ReadsRadix4, kR4),
      ROW(DIT256Radix4, 256, ReadsRadix4, kR4),
      ROW(DIT1024Radix4, 1024, ReadsRadix4, kR4),
      ROW(DIT4096Radix4, 4096, ReadsRadix4, kR4),
      ROW(DIT16384Radix4, 16384, ReadsRadix4, kR4Fold),
      ROW(DIT65536Radix4, 65536, ReadsRadix4, kR4Fold),
      ROW(DIT32Radix4Then2, 32, Reads32, (Model{true, true, false, false})),
      ROW(DIT128Radix4Then2, 128, Reads128, kR4T2),
      ROW(DIT512Radix4Then2, 512, ReadsRadix4Then2, kR4T2),
      ROW(DIT2048Radix4Then2, 2048, ReadsRadix4Then2, kR4T2),
      ROW(DIT8192Radix4Then2, 8192, ReadsRadix4Then2, kR4T2),
      ROW(DIT32768Radix4Then2, 32768, ReadsRadix4Then2, kR4T2),
      ROW(DIT4096SixStep, 4096, ReadsSixStep, kNone),
      ROW(DIT1024Mixed32x32, 1024, Reads1024Mixed, kNone),
      // Rows first in the inverse, columns first in the forward.
      ROW(DIT512Mixed16x32, 512, Reads512Mixed, kNone, false),
  };
  return rows;
}
#undef ROW

// The 8-point codelet's radix-2 join forms no product at k = 0, so twiddle[0]
// is never read; the model is told so through the read set.
bool ModelRadix2MultipliesAtZero(const Row& row) { return row.reads(0, row.n); }

const Row& Find(const char* name) {
  return *std::find_if(Rows().begin(), Rows().end(), [name](const Row& r) { return std::string(r.name) == name; });
}

template <class C>
CodeletFunc<C> Forward(const Row& r) {
  if constexpr (std::is_same_v<C, Complex64>) {
    return r.forward64;
  } else {
    return r.forward128;
  }
}
template <class C>
CodeletFunc<C> Inverse(const Row& r) {
  if constexpr (std::is_same_v<C, Complex64>) {
    return r.inverse64;
  } else {
    return r.inverse128;
  }
}

// ---- the naive model: per-stage arrays, indices straight from the rules ----

std::size_t Reverse4(std::size_t p, std::size_t size) {
  std::size_t r = 0;
  for (std::size_t m = 1; m < size; m *= 4) {
    r = r * 4 + p % 4;
    p /= 4;
  }
  return r;
}

template <class C>
std::vector<C> ModelTransform(const Row& row, const std::vector<C>& src, const std::vector<C>& tw, bool inverse) {
  using R = Real<C>;
  const std::size_t n = row.n;
  const std::size_t h = row.model.radix2 ? n / 2 : n;
  auto w = [&](std::size_t k) { return C{tw[k].re, inverse ? -tw[k].im : tw[k].im}; };
  auto times = [](C a, C b) { return C{a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; };
  const R scale = R(1) / R(n);
  std::vector<C> x(n);
  for (std::size_t i = 0; i < n; ++i) x[i] = src[i / h + (n / h) * Reverse4(i % h, h)];
  for (std::size_t s = 4; s <= h; s *= 4) {
    std::vector<C> y(n);
    for (std::size_t base = 0; base < n; base += s) {
      for (std::size_t j = 0; j < s / 4; ++j) {
        C a[4];
        for (std::size_t q = 0; q < 4; ++q) {
          a[q] = x[base + j + q * s / 4];
          if (q > 0 && s > 4 && (j > 0 || row.model.mulAtZero)) a[q] = times(a[q], w(q * j * n / s));
          if (inverse && row.model.foldScale && s == n) a[q] = {a[q].re * scale, a[q].im * scale};
        }
        const C t0{a[0].re + a[2].re, a[0].im + a[2].im}, t1{a[0].re - a[2].re, a[0].im - a[2].im};
        const C t2{a[1].re + a[3].re, a[1].im + a[3].im}, t3{a[1].re - a[3].re, a[1].im - a[3].im};
        const C fwd1{t1.re + t3.im, t1.im - t3.re}, fwd3{t1.re - t3.im, t1.im + t3.re};
        y[base + j] = {t0.re + t2.re, t0.im + t2.im};
        y[base + j + s / 4] = inverse ? fwd3 : fwd1;
        y[base + j + s / 2] = {t0.re - t2.re, t0.im - t2.im};
        y[base + j + 3 * s / 4] = inverse ? fwd1 : fwd3;
      }
    }
    x = y;
  }
  if (row.model.radix2) {
    std::vector<C> y(n);
    for (std::size_t j = 0; j < h; ++j) {
      const C t = (j > 0 || ModelRadix2MultipliesAtZero(row)) ? times(x[j + h], w(j)) : x[j + h];
      y[j] = {x[j].re + t.re, x[j].im + t.im};
      y[j + h] = {x[j].re - t.re, x[j].im - t.im};
    }
    x = y;
  }
  if (inverse && !row.model.foldScale) {
    for (auto& v : x) v = {v.re * scale, v.im * scale};
  }
  return x;
}

class Radix4Codelets : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initKernelTables(); }
};

template <class C>
class Radix4CodeletTest : public Radix4Codelets {};
TYPED_TEST_SUITE(Radix4CodeletTest, testing::Precisions);

template <class C>
CodeletCase<C> Case(const Row& row) {
  CodeletCase<C> c;
  c.name = row.name;
  c.n = row.n;
  c.forward = Forward<C>(row);
  c.inverse = Inverse<C>(row);
  c.reads = row.reads;
  c.conjugationIdentity = row.mirrored;
  return c;
}

// Refusals, accuracy, in place, unread entries, the exact cases, the
// conjugation identity and the round trip, for every row.
TYPED_TEST(Radix4CodeletTest, SharedChecks) {
  for (const Row& row : Rows()) testing::CheckCodelet(Case<TypeParam>(row));
}

TYPED_TEST(Radix4CodeletTest, RunOnSmallStack) {
  for (const Row& row : Rows()) testing::CheckOnSmallStack(Case<TypeParam>(row));
}

// twiddle[0] is multiplied wherever the read set holds it: a table whose
// entry 0 is not 1 changes the forward result.
TYPED_TEST(Radix4CodeletTest, TwiddleZeroIsMultipliedWhereRead) {
  using C = TypeParam;
  for (const Row& row : Rows()) {
    const auto tw = Twiddles<C>(row.n);
    auto doubled = tw;
    doubled[0] = {2, 0};
    const auto x = RandomSignal<C>(row.n, 3);
    EXPECT_EQ(!Same(Run(Forward<C>(row), x, tw), Run(Forward<C>(row), x, doubled)), row.reads(0, row.n))
        << row.name;
  }
}

// The stage families follow their steps exactly: bit for bit against the
// naive model, on random (non-root) tables that expose any index shortcut.
// Out of place, they also take a scratch that is dst itself.
TYPED_TEST(Radix4CodeletTest, StageFamiliesMatchModelBitwise) {
  using C = TypeParam;
  for (const Row& row : Rows()) {
    if (!row.model.applies) continue;
    const auto tw = RandomSignal<C>(row.n, 31);
    const auto x = RandomSignal<C>(row.n, 32);
    for (bool inverse : {false, true}) {
      const auto want = ModelTransform(row, x, tw, inverse);
      const CodeletFunc<C> f = inverse ? Inverse<C>(row) : Forward<C>(row);
      EXPECT_TRUE(Same(Run(f, x, tw), want)) << row.name << " inverse " << inverse;
      std::vector<C> shared(row.n);
      ASSERT_TRUE(f(shared, x, tw, shared)) << row.name;
      EXPECT_TRUE(Same(shared, want)) << row.name << " inverse " << inverse << ", scratch = dst";
    }
  }
}

// The decomposed 1024-point codelets read src only in their first pass and
// write dst only at the end: the forward takes src = scratch, the inverse
// dst = scratch (and then copies nothing). Afterwards the forward's scratch
// holds its first pass, the inverse's the result.
TYPED_TEST(Radix4CodeletTest, Decomposed1024SharesScratch) {
  using C = TypeParam;
  const std::size_t n = 1024;
  const auto tw = Twiddles<C>(n);
  const auto x = RandomSignal<C>(n, 41);
  const Row& row = Find("DIT1024Mixed32x32");
  const CodeletFunc<C> forward = Forward<C>(row), inverse = Inverse<C>(row);
  std::vector<C> scratch = x, dst(n);
  ASSERT_TRUE(forward(dst, scratch, tw, scratch));
  EXPECT_TRUE(Same(dst, Run(forward, x, tw)));

  std::vector<C> firstPass(n), separate(n);
  if constexpr (std::is_same_v<C, Complex64>) {
    stage1ForwardDIT1024Radix32x32Complex64(firstPass, x, tw);
  } else {
    stage1ForwardDIT1024Radix32x32Complex128(firstPass, x, tw);
  }
  ASSERT_TRUE(forward(dst, x, tw, separate));
  EXPECT_TRUE(Same(separate, firstPass));
  ASSERT_TRUE(inverse(dst, x, tw, separate));
  EXPECT_TRUE(Same(separate, dst));

  ASSERT_TRUE(inverse(scratch, x, tw, scratch));
  EXPECT_TRUE(Same(scratch, Run(inverse, x, tw)));
}

// Members that keep their stages in dst or in locals leave scratch alone
// out of place.
TYPED_TEST(Radix4CodeletTest, SmallMembersLeaveScratchOutOfPlace) {
  using C = TypeParam;
  const C sentinel{Real<C>(3), Real<C>(-5)};
  for (const char* name : {"DIT4Radix4", "DIT8Radix4", "DIT16Radix4", "DIT64Radix4", "DIT256Radix4",
                           "DIT1024Radix4", "DIT32Radix4Then2", "DIT512Radix4Then2"}) {
    const Row& row = Find(name);
    const auto tw = Twiddles<C>(row.n);
    const auto x = RandomSignal<C>(row.n, 2);
    for (auto f : {Forward<C>(row), Inverse<C>(row)}) {
      std::vector<C> dst(row.n), scratch(row.n, sentinel);
      ASSERT_TRUE(f(dst, x, tw, scratch)) << name;
      for (const C& v : scratch) ASSERT_EQ(v, sentinel) << name;
    }
  }
}

// Members that read all of src before writing dst take a dst that overlaps
// src at another offset.
TYPED_TEST(Radix4CodeletTest, DstMayOverlapSrcAtAnotherOffset) {
  using C = TypeParam;
  for (const char* name : {"DIT64Radix4", "DIT256Radix4", "DIT1024Radix4", "DIT4096Radix4", "DIT65536Radix4"}) {
    const Row& row = Find(name);
    const auto tw = Twiddles<C>(row.n);
    const auto x = RandomSignal<C>(row.n, 9);
    for (auto f : {Forward<C>(row), Inverse<C>(row)}) {
      std::vector<C> buffer(x);
      buffer.resize(row.n + 3);
      std::vector<C> scratch(row.n);
      ASSERT_TRUE(f(std::span(buffer).subspan(3, row.n), std::span(buffer).first(row.n), tw, scratch)) << name;
      EXPECT_TRUE(Same(std::vector<C>(buffer.begin() + 3, buffer.end()), Run(f, x, tw))) << name;
    }
  }
}

// The 8-point radix-4-then-2 and radix-8 codelets compute the same bits.
TYPED_TEST(Radix4CodeletTest, EightPointMatchesRadix8) {
  using C = TypeParam;
  const auto tw = RandomSignal<C>(8, 51);
  const auto x = RandomSignal<C>(8, 52);
  const Row& row = Find("DIT8Radix4");
  if constexpr (std::is_same_v<C, Complex64>) {
    EXPECT_TRUE(Same(Run(Forward<C>(row), x, tw), Run<C>(forwardDIT8Radix8Complex64, x, tw)));
    EXPECT_TRUE(Same(Run(Inverse<C>(row), x, tw), Run<C>(inverseDIT8Radix8Complex64, x, tw)));
  } else {
    EXPECT_TRUE(Same(Run(Forward<C>(row), x, tw), Run<C>(forwardDIT8Radix8Complex128, x, tw)));
    EXPECT_TRUE(Same(Run(Inverse<C>(row), x, tw), Run<C>(inverseDIT8Radix8Complex128, x, tw)));
  }
}

// The 32768-point vector bindings take src of exactly 32768 elements and
// then agree with the generic members by value (the SSE3 inverse negates by
// subtraction from zero, which may only change the sign of a zero).
TYPED_TEST(Radix4CodeletTest, VectorBindingsOf32768) {
  using C = TypeParam;
  constexpr bool single = std::is_same_v<C, Complex64>;
  if (!__builtin_cpu_supports(single ? "sse3" : "sse2")) GTEST_SKIP() << "no 128-bit vector level";
  const std::size_t n = 32768;
  const Row& row = Find("DIT32768Radix4Then2");
  CodeletFunc<C> forward, inverse;
  if constexpr (single) {
    forward = forwardDIT32768Radix4Then2SSE3Complex64;
    inverse = inverseDIT32768Radix4Then2SSE3Complex64;
  } else {
    forward = forwardDIT32768Radix4Then2SSE2Complex128;
    inverse = inverseDIT32768Radix4Then2SSE2Complex128;
  }
  const auto tw = Twiddles<C>(n);
  const auto x = RandomSignal<C>(n + 1, 61);
  std::vector<C> dst(n), scratch(n);
  for (auto [binding, generic] : {std::pair{forward, Forward<C>(row)}, std::pair{inverse, Inverse<C>(row)}}) {
    EXPECT_FALSE(binding(dst, x, tw, scratch));
    EXPECT_TRUE(generic(dst, x, tw, scratch));
    const std::vector<C> exact(x.begin(), x.begin() + n);
    const auto want = testing::RunExact(generic, exact, tw);
    const auto got = testing::RunExact(binding, exact, tw);
    for (std::size_t k = 0; k < n; ++k) {
      ASSERT_TRUE(got[k].re == want[k].re && got[k].im == want[k].im) << k;
    }
  }
}

// The 4-point inverse scales by the complex product with (1/4, 0): an
// infinite imaginary part turns the real part into NaN (0·inf).
TEST_F(Radix4Codelets, FourPointInverseScalesByComplexProduct) {
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<Complex64> x{{0, inf}, {0, 0}, {0, 0}, {0, 0}}, tw(4, Complex64{1, 0}), dst(4), scratch(4);
  ASSERT_TRUE(inverseDIT4Radix4Complex64(dst, x, tw, scratch));
  EXPECT_TRUE(std::isnan(dst[0].re));
  EXPECT_EQ(dst[0].im, inf);
}

// Where the inverse scale goes shows at the top of the range: two values that
// only meet in the last stage overflow unless the scale is folded into it.
TEST_F(Radix4Codelets, LargeInversesFoldTheirScale) {
  struct Fold {
    CodeletFunc<Complex64> inverse;
    std::size_t n;
    bool folded;
  };
  for (const Fold& c : {Fold{inverseDIT4096Radix4Complex64, 4096, false},
                        Fold{inverseDIT16384Radix4Complex64, 16384, true},
                        Fold{inverseDIT65536Radix4Complex64, 65536, true}}) {
    std::vector<Complex64> x(c.n, Complex64{0, 0});
    x[0] = x[1] = {2e38f, 0};
    const auto y = testing::Run<Complex64>(c.inverse, x, Twiddles<Complex64>(c.n));
    EXPECT_EQ(y[0].re, c.folded ? 2e38f / static_cast<float>(c.n) * 2 : std::numeric_limits<float>::infinity())
        << c.n;
  }
}

// The six-step rows: the unscaled 64-point inverse is the scaled one times 64.
TEST_F(Radix4Codelets, UnscaledInverse64) {
  const auto tw = Twiddles<Complex128>(64);
  std::vector<Complex128> ones(64, Complex128{1, 0}), scratch(64);
  ASSERT_TRUE(inverseDIT64Radix4Complex128NoScale(ones, ones, tw, scratch));
  for (std::size_t k = 0; k < 64; ++k) ASSERT_EQ(ones[k], (Complex128{k == 0 ? 64.0 : 0.0, 0})) << k;

  const auto x = RandomSignal<Complex64>(64, 4);
  const auto tw64 = Twiddles<Complex64>(64);
  const auto scaled = testing::Run<Complex64>(inverseDIT64Radix4Complex64, x, tw64);
  const auto unscaled = testing::Run<Complex64>(inverseDIT64Radix4Complex64NoScale, x, tw64);
  for (std::size_t k = 0; k < 64; ++k) {
    ASSERT_EQ(scaled[k], (Complex64{unscaled[k].re * 0.015625f, unscaled[k].im * 0.015625f})) << k;
  }
}

}  // namespace
}  // namespace quandra::kernels
