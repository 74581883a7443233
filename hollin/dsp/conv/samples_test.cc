#include "hollin/dsp/conv/samples.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "internal/base/hash_testing.h"
#include "quandra/internal/cpu/cpu.h"
#include "quandra/internal/registry/registry.h"

namespace hollin::dsp::conv {
namespace {

using quandra::Complex64;

// Random bit patterns: NaNs, infinities, subnormals and signed zeros among
// them, so that any rearranged or extra operation shows in the bits.
std::vector<float> bitPatterns(size_t n, uint64_t seed) {
  base::testing::PinSequence seq(seed);
  std::vector<float> v(n);
  for (float& x : v) x = std::bit_cast<float>(static_cast<uint32_t>(seq.Next()));
  v[0] = -0.0f;
  return v;
}

// Both forms give the plain loop's bits for their leading n rounded down to
// 8 and write nothing past them.
TEST(SampleMoves, AVX2FormsGiveThePlainLoopsBits) {
  if (!quandra::registry::CPUSupports(quandra::cpu::DetectFeatures(), quandra::registry::SIMDAVX2)) {
    GTEST_SKIP() << "no AVX2";
  }
  const std::vector<float> samples = bitPatterns(200, 7), accumulated = bitPatterns(200, 8);
  const Complex64 untouched{12345.0f, -678.0f};
  for (size_t n : {0, 1, 7, 8, 9, 15, 64, 100, 128}) {
    const size_t want = n / 8 * 8;
    std::vector<Complex64> elements(n + 1, untouched);
    ASSERT_EQ(toComplexAVX2(elements.data(), samples.data(), n), want) << n;
    for (size_t i = 0; i <= n; ++i) {
      const Complex64 expected = i < want ? Complex64{samples[i], 0.0f} : untouched;
      ASSERT_EQ(std::bit_cast<uint64_t>(elements[i]), std::bit_cast<uint64_t>(expected)) << n << " " << i;
    }

    std::vector<Complex64> inverse(n);
    for (size_t i = 0; i < n; ++i) inverse[i] = {samples[(i * 7) % 200], samples[(i * 3) % 200]};
    std::vector<float> out(accumulated.begin(), accumulated.begin() + static_cast<long>(n) + 1);
    ASSERT_EQ(addRealPartsAVX2(out.data(), inverse.data(), n), want) << n;
    for (size_t i = 0; i <= n; ++i) {
      const float expected = i < want ? accumulated[i] + inverse[i].re : accumulated[i];
      if (expected != expected) {
        ASSERT_NE(out[i], out[i]) << n << " " << i;
      } else {
        ASSERT_EQ(std::bit_cast<uint32_t>(out[i]), std::bit_cast<uint32_t>(expected)) << n << " " << i;
      }
    }
  }
}

}  // namespace
}  // namespace hollin::dsp::conv
