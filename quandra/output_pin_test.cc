// Every transform's output pinned bit for bit: a table of lengths, both
// directions, in and out of place, at each CPU level this machine can run,
// hashed and compared with the hashes recorded from the reference build.
// A change that reorders a single floating-point operation on any of these
// roads changes a hash. Record new hashes only for a deliberate change of
// results, never to make a speed-up pass.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "internal/base/format.h"
#include "internal/base/hash_testing.h"
#include "quandra/internal/cpu/cpu.h"
#include "quandra/internal/registry/registry.h"
#include "quandra/plan.h"
#include "quandra/startup.h"

namespace quandra {
namespace {

constexpr registry::SIMDLevel kLevels[] = {registry::SIMDNone, registry::SIMDSSE2, registry::SIMDSSE3,
                                           registry::SIMDAVX2, registry::SIMDAVX512};
using LevelHashes = std::array<uint64_t, std::size(kLevels)>;

enum class Road { Fast, Plan };

struct PinRow {
  Road road;
  int n;
  LevelHashes want;
};

template <class C>
std::vector<C> PinInput(int n) {
  using R = decltype(C{}.re);
  base::testing::PinSequence seq(static_cast<uint64_t>(n));
  std::vector<C> x(static_cast<size_t>(n));
  for (auto& v : x) {
    v.re = seq.Unit<R>();
    v.im = seq.Unit<R>();
  }
  return x;
}

// Forward and inverse of the fixed input (a plan also in place); a road
// without a plan at this level hashes a marker instead.
template <class C>
void HashRoad(Road road, int n, base::testing::Fnv1a& hash) {
  const std::vector<C> x = PinInput<C>(n);
  std::vector<C> out(x.size());
  if (road == Road::Fast) {
    auto plan = NewFastPlanT<C>(n);
    if (!plan.ok()) return hash.AddByte(0xff);
    (*plan)->Forward(out, x);
    hash.Add<C>(out);
    (*plan)->Inverse(out, x);
    hash.Add<C>(out);
    return;
  }
  auto plan = NewPlanT<C>(n);
  if (!plan.ok()) return hash.AddByte(0xff);
  for (bool inverse : {false, true}) {
    const base::Error err = inverse ? (*plan)->Inverse(out, x) : (*plan)->Forward(out, x);
    ASSERT_FALSE(err) << err.Text();
    hash.Add<C>(out);
    std::vector<C> inPlace = x;
    const base::Error errInPlace = inverse ? (*plan)->Inverse(inPlace, inPlace) : (*plan)->Forward(inPlace, inPlace);
    ASSERT_FALSE(errInPlace) << errInPlace.Text();
    hash.Add<C>(inPlace);
  }
}

// The twiddle tables come from the C library's sine and cosine, and glibc
// picks their code by CPU: its FMA and SSE2 forms differ in last bits for
// some angles (seen under qemu -cpu Nehalem), and so do the transforms of
// 360 points and up. The hashes hold where the library answers as it did
// when they were recorded; this fingerprint of the tables' angles tells.
uint64_t MathLibraryFingerprint() {
  base::testing::Fnv1a hash;
  for (int n : {360, 1000, 1536, 2310, 4096, 4800, 8192, 16384, 49152}) {
    for (int k = 0; k < n; ++k) {
      const double theta = (k * (-2 * 3.141592653589793)) / n;
      const double cs[2] = {std::cos(theta), std::sin(theta)};
      hash.AddBytes(cs, sizeof cs);
    }
  }
  return hash.Value();
}
constexpr uint64_t kRecordedMathLibrary = 0x714f9f544ff2b6e4;

#define SKIP_UNLESS_RECORDED_MATH_LIBRARY()                                                                 \
  if (const uint64_t print = MathLibraryFingerprint(); print != kRecordedMathLibrary)                       \
  GTEST_SKIP() << "this C library's sine and cosine differ from those the hashes were recorded with (fingerprint " \
               << base::Sprintf("0x%016x", print) << ")"

void CheckRows(const std::vector<PinRow>& rows, bool withDouble) {
  EnsureStartedForTesting();
  const cpu::Features detected = cpu::DetectFeatures();
  for (const PinRow& row : rows) {
    LevelHashes got{};
    bool same = true;
    for (size_t l = 0; l < std::size(kLevels); ++l) {
      // Building a plan runs it: only levels this CPU executes.
      if (!registry::CPUSupports(detected, kLevels[l])) {
        got[l] = row.want[l];
        continue;
      }
      cpu::ScopedForcedFeatures forced(kLevels[l]);
      base::testing::Fnv1a hash;
      HashRoad<Complex64>(row.road, row.n, hash);
      if (withDouble) HashRoad<Complex128>(row.road, row.n, hash);
      got[l] = hash.Value();
      same = same && got[l] == row.want[l];
    }
    if (!same) {
      std::string line;
      for (uint64_t h : got) line += base::Sprintf("0x%016x, ", h);
      ADD_FAILURE() << (row.road == Road::Fast ? "FastPlan " : "Plan ") << row.n << " now hashes {" << line << "}";
    }
  }
}

// Levels: generic, SSE2, SSE3, AVX2, AVX-512.
TEST(OutputPin, FastPlansBothPrecisions) {
  SKIP_UNLESS_RECORDED_MATH_LIBRARY();
  CheckRows({
                {Road::Fast, 64,
                 {0x8b3f075f70538c98, 0x8b3f075f70538c98, 0x8b3f075f70538c98,
                  0x48d1418c5a40581e, 0x97afe7a69bb4b8b7}},
                {Road::Fast, 128,
                 {0xba5fb7ab82e67e5a, 0x8c15992f26509253, 0x8c15992f26509253,
                  0xa2cfbc8047be4a5d, 0x3bf921517aec48fe}},
                {Road::Fast, 256,
                 {0x4d1374cad7acf36a, 0x6f2768f227992dfd, 0x9397445825581d71,
                  0xcae3f49e06df569c, 0xd0fd5cec703a78e3}},
                {Road::Fast, 512,
                 {0x6721f9ad508ddbaf, 0xdc86914c1f77b685, 0x39bace792c403a93,
                  0x545139573fff7c92, 0x545139573fff7c92}},
                {Road::Fast, 1024,
                 {0x6ca45897d8565f9d, 0x6ca45897d8565f9d, 0x87ca628ffc93b37f,
                  0x6437c6989d039325, 0x76241573e7cd1e36}},
                {Road::Fast, 2048,
                 {0xee4fcd6bc5556be6, 0xcc5b0f3e207b1a70, 0x1f85c41f8eea1795,
                  0x4726ba6789151cb6, 0x4726ba6789151cb6}},
                {Road::Fast, 4096,
                 {0xb7546ddadd8a5831, 0x1ba4f3aead4e92b5, 0xa5f651cee6c67e19,
                  0x6ad229b5c450eb69, 0x7610522a6044b7d0}},
                {Road::Fast, 16384,
                 {0xf069f572927743fc, 0x53dd0ca4c0196bea, 0x517d7f15cde2692a,
                  0x1a8f8043f62b3d40, 0x8cb9d4ce49c76eb1}},
            },
            true);
}

TEST(OutputPin, PlansBothPrecisions) {
  SKIP_UNLESS_RECORDED_MATH_LIBRARY();
  CheckRows({
                {Road::Plan, 128,
                 {0xb7ef240d47de22a5, 0xbfb1ca4d2e845ca5, 0xbfb1ca4d2e845ca5,
                  0xe816238960c0b495, 0xdfe7eae70eaf1985}},
                {Road::Plan, 1024,
                 {0x83ed290a9b1825fd, 0x83ed290a9b1825fd, 0x48499516496c8955,
                  0x315ac1bbcb19571d, 0xceb959eecc264b49}},
                {Road::Plan, 8192,
                 {0x3fd76972a79c5a91, 0xdae4f7c1b88d35d9, 0xd1d937331e2c9575,
                  0xeb116043769008d9, 0xbc036e7eec122bc9}},
                {Road::Plan, 1000,
                 {0x52f106b4993bfe59, 0x52f106b4993bfe59, 0x52f106b4993bfe59,
                  0x60bfbc0e80fc0329, 0x0ec0219727b8c4c5}},
                {Road::Plan, 1536,
                 {0x9354a65c31789379, 0x9354a65c31789379, 0x9354a65c31789379,
                  0x27c6af259f1b943d, 0x27c6af259f1b943d}},
                {Road::Plan, 12,
                 {0xc983b7bcd2cc4445, 0xc983b7bcd2cc4445, 0xc983b7bcd2cc4445,
                  0xc983b7bcd2cc4445, 0xc983b7bcd2cc4445}},
                {Road::Plan, 77,
                 {0xc13fd6a84383f825, 0xc13fd6a84383f825, 0xc13fd6a84383f825,
                  0xf6067b913da7fa55, 0xf6067b913da7fa55}},
                {Road::Plan, 96,
                 {0x53e1e78cc7a4e9f5, 0x53e1e78cc7a4e9f5, 0x53e1e78cc7a4e9f5,
                  0xe25547c0be09320d, 0x89febf1034cfc591}},
                {Road::Plan, 360,
                 {0xbbd563d4ae35dfad, 0xbbd563d4ae35dfad, 0xbbd563d4ae35dfad,
                  0x48bc0c92018a06a5, 0xa16f92857141adf9}},
                {Road::Plan, 384,
                 {0xcd2277ccc853c0cd, 0xcd2277ccc853c0cd, 0xcd2277ccc853c0cd,
                  0xbc13f02ab1631601, 0xbc13f02ab1631601}},
                {Road::Plan, 2310,
                 {0xf24326bd21a2b761, 0xf24326bd21a2b761, 0xf24326bd21a2b761,
                  0xc38fabc5e7ccc9e1, 0xc38fabc5e7ccc9e1}},
                {Road::Plan, 4800,
                 {0xa58f161c0b007cbd, 0xa58f161c0b007cbd, 0xa58f161c0b007cbd,
                  0x05ecb61aa0aa588d, 0xfb285b0a1e9528b1}},
                {Road::Plan, 40,
                 {0x58eef5aa83dc1799, 0x58eef5aa83dc1799, 0x58eef5aa83dc1799,
                  0x9dfe2d66d448c081, 0xc92f4ed7c10646c1}},
                {Road::Plan, 56,
                 {0xa7648e656e2107f1, 0xa7648e656e2107f1, 0xa7648e656e2107f1,
                  0x0120269232eb5cf5, 0x217310c4fd46eee5}},
                {Road::Plan, 88,
                 {0x293c10e6ddde4851, 0x293c10e6ddde4851, 0x293c10e6ddde4851,
                  0xb2dd21ce9218b7f1, 0x3c94ccef3b3c654d}},
                {Road::Plan, 280,
                 {0x4c43a4439af6e31d, 0x4c43a4439af6e31d, 0x4c43a4439af6e31d,
                  0xee272721e78e4dc5, 0x5f45f6586235de65}},
                {Road::Plan, 616,
                 {0x4da2d337dafdc52d, 0x4da2d337dafdc52d, 0x4da2d337dafdc52d,
                  0x830908ffbb834425, 0xe66bbddf92e2ff61}},
                {Road::Plan, 3 << 14,
                 {0xfb48e5769d53979d, 0xfb48e5769d53979d, 0xfb48e5769d53979d,
                  0x963ef22ef60b1c09, 0x7822a8fec87df359}},
            },
            true);
}

// Rader (17, 97, 257, 2113) and Bluestein (13, 521, 1001, 4999) lengths, in
// single precision only: their double-precision results are not final.
TEST(OutputPin, ConvolutionPlansSinglePrecision) {
  CheckRows({
                {Road::Plan, 17,
                 {0x65f68ed9dd835265, 0x65f68ed9dd835265, 0x65f68ed9dd835265,
                  0x65f68ed9dd835265, 0x65f68ed9dd835265}},
                {Road::Plan, 97,
                 {0x3e5f3f127eac0291, 0x3e5f3f127eac0291, 0x3e5f3f127eac0291,
                  0xca736c04f4adecf9, 0x532afe55f15bf82d}},
                {Road::Plan, 257,
                 {0xa0ff396383b10e11, 0xa0ff396383b10e11, 0xa0ff396383b10e11,
                  0xa0ff396383b10e11, 0xa0ff396383b10e11}},
                {Road::Plan, 2113,
                 {0x413b030ba1d70a5d, 0x413b030ba1d70a5d, 0x413b030ba1d70a5d,
                  0xed8723dbeeae20a5, 0xfab782d6eba4686d}},
                {Road::Plan, 13,
                 {0x96ee4f0ef3f91f91, 0x96ee4f0ef3f91f91, 0x96ee4f0ef3f91f91,
                  0x4de9115eb6c7318d, 0x6b1d4032cf548211}},
                {Road::Plan, 521,
                 {0x8e76e9b792035199, 0x8e76e9b792035199, 0x8e76e9b792035199,
                  0xad71167c397faaf9, 0xad71167c397faaf9}},
                {Road::Plan, 1001,
                 {0x9b6c281732ab9e19, 0x9b6c281732ab9e19, 0xb0771d5959c3784d,
                  0xdf70e21db1081345, 0xdf70e21db1081345}},
                {Road::Plan, 4999,
                 {0xa203da89b2d552c9, 0xa203da89b2d552c9, 0xa203da89b2d552c9,
                  0x197a8a9bf6c7091d, 0xbbc9a476362e9d35}},
            },
            false);
}

// Where two NaNs meet in a sum, x86 keeps the first operand's, so the order
// of each sum's operands shows in the output (and GCC may swap the operands
// of a commutative sum when the code around it changes). Inputs with NaNs
// of distinct payloads and signs, at the AVX2 level, hashed as recorded
// from the reference build.
TEST(OutputPin, FastPlansKeepWhichNaNSurvivesAvx2Single) {
  SKIP_UNLESS_RECORDED_MATH_LIBRARY();
#ifndef QUANDRA_SHIPPED_BUILD
  GTEST_SKIP() << "recorded from the shipped build's code; other builds order some sums' operands otherwise";
#endif
  EnsureStartedForTesting();
  if (!registry::CPUSupports(cpu::DetectFeatures(), registry::SIMDAVX2)) GTEST_SKIP() << "no AVX2";
  if (!base::testing::KeepsFirstOperandNaN()) GTEST_SKIP() << "this CPU (or emulator) picks NaNs by another rule";
  constexpr struct {
    int n;
    uint64_t want;
  } kRows[] = {{256, 0x680abc26062737c7},
               {512, 0xcd7b80a91cb50b25},
               {1024, 0x0e71c16e7bed9f25},
               {2048, 0xd00766a5c94d9d25},
               {4096, 0x4f3f42a8f0cfdb25}};
  cpu::ScopedForcedFeatures forced(registry::SIMDAVX2);
  for (const auto& row : kRows) {
    auto plan = NewFastPlanT<Complex64>(row.n);
    ASSERT_TRUE(plan.ok());
    base::testing::Fnv1a hash;
    // Dense NaNs meet early; sparse ones meet first in the later stages.
    for (uint64_t oneIn : {16, 64, 256, 1024}) {
      std::vector<Complex64> x = PinInput<Complex64>(row.n), out(x.size());
      base::testing::PinSequence seq(static_cast<uint64_t>(row.n) + oneIn);
      for (Complex64& v : x) {
        for (float* part : {&v.re, &v.im}) {
          const uint64_t r = seq.Next();
          if (r % oneIn == 0) *part = base::testing::QuietNaNOf(r);
        }
      }
      (*plan)->Forward(out, x);
      hash.Add<Complex64>(out);
      (*plan)->Inverse(out, x);
      hash.Add<Complex64>(out);
    }
    EXPECT_EQ(hash.Value(), row.want) << "FastPlan " << row.n << base::Sprintf(" now hashes 0x%016x", hash.Value());
  }
}

}  // namespace
}  // namespace quandra
