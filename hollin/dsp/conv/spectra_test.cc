#include "hollin/dsp/conv/spectra.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "internal/base/hash_testing.h"
#include "quandra/internal/cpu/cpu.h"
#include "quandra/internal/registry/registry.h"

namespace hollin::dsp::conv {
namespace {

using quandra::Complex64;

// The definition: each part one double sum or difference of exact products,
// rounded to single precision.
Complex64 definition(Complex64 a, Complex64 b) {
  const double ar = a.re, ai = a.im, br = b.re, bi = b.im;
  return {static_cast<float>(ar * br - ai * bi), static_cast<float>(bi * ar + br * ai)};
}

bool sameValue(float got, float want) {
  return std::isnan(want) ? std::isnan(got) : std::bit_cast<uint32_t>(got) == std::bit_cast<uint32_t>(want);
}

// Operands of every kind: random bit patterns (subnormals, huge values,
// infinities and NaNs among them), the signed zeros and halfway cases of the
// second rounding, then plain values in [-1, 1).
std::vector<Complex64> operands(size_t n, uint64_t seed) {
  base::testing::PinSequence seq(seed);
  const float specials[] = {0.0f, -0.0f, 1.0f, -1.0f, 0x1p-149f, -0x1p-149f, 0x1p-126f, 0x1.fffffep127f,
                            0x1.000002p0f, 0x1.fffffep-1f, 0x1.000001p12f, INFINITY, -INFINITY, NAN};
  std::vector<Complex64> v(n);
  for (size_t i = 0; i < n; ++i) {
    if (i < n / 2) {
      const uint64_t bits = seq.Next();
      v[i] = {std::bit_cast<float>(static_cast<uint32_t>(bits)), std::bit_cast<float>(static_cast<uint32_t>(bits >> 32))};
    } else if (i < n / 2 + 14) {
      v[i] = {specials[seq.Next() % 14], specials[(i * 5) % 14]};
    } else {
      v[i] = {seq.Unit<float>(), seq.Unit<float>()};
    }
  }
  return v;
}

struct Form {
  const char* name;
  quandra::registry::SIMDLevel level;
  size_t (*run)(Complex64*, const Complex64*, const Complex64*, size_t);
  size_t step;
};

// Every vector form this CPU runs writes the definition's bits for its
// leading n rounded down to its step and nothing past them, also with the
// destination one of the operands.
TEST(SpectrumProduct, VectorFormsGiveTheDefinitionsBits) {
  const Form forms[] = {
      {"SSE2", quandra::registry::SIMDSSE2, mulSpectraSSE2, 2},
      {"AVX2", quandra::registry::SIMDAVX2, mulSpectraAVX2, 4},
      {"AVX-512", quandra::registry::SIMDAVX512, mulSpectraAVX512, 4},
  };
  const std::vector<Complex64> a = operands(600, 1), b = operands(600, 2);
  const quandra::cpu::Features cpu = quandra::cpu::DetectFeatures();
  const Complex64 untouched{12345.0f, -678.0f};
  for (const Form& form : forms) {
    if (!quandra::registry::CPUSupports(cpu, form.level)) continue;
    for (size_t n : {0, 1, 2, 3, 5, 7, 8, 11, 128, 256, 600}) {
      for (int alias = 0; alias < 3; ++alias) {  // none, dst = a, dst = b
        std::vector<Complex64> x(a.begin(), a.begin() + n), y(b.begin(), b.begin() + n), out(n + 1, untouched);
        Complex64* dst = alias == 1 ? x.data() : alias == 2 ? y.data() : out.data();
        const size_t done = form.run(dst, x.data(), y.data(), n);
        ASSERT_EQ(done, n / form.step * form.step) << form.name << " n=" << n;
        for (size_t i = 0; i < done; ++i) {
          const Complex64 want = definition(a[i], b[i]);
          ASSERT_TRUE(sameValue(dst[i].re, want.re) && sameValue(dst[i].im, want.im))
              << form.name << " n=" << n << " alias=" << alias << " element " << i << ": " << a[i].re << ","
              << a[i].im << " x " << b[i].re << "," << b[i].im;
        }
        for (size_t i = done; i < n; ++i) {
          const Complex64 before = alias == 1 ? a[i] : alias == 2 ? b[i] : untouched;
          ASSERT_TRUE(std::bit_cast<uint64_t>(dst[i]) == std::bit_cast<uint64_t>(before)) << form.name << " n=" << n;
        }
        if (alias == 0) {
          ASSERT_EQ(std::bit_cast<uint64_t>(out[n]), std::bit_cast<uint64_t>(untouched));
        }
      }
    }
  }
}

}  // namespace
}  // namespace hollin::dsp::conv
