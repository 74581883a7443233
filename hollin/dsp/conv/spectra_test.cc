#include "hollin/dsp/conv/spectra.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <span>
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
      v[i] = {std::bit_cast<float>(static_cast<uint32_t>(bits)),
              std::bit_cast<float>(static_cast<uint32_t>(bits >> 32))};
    } else if (i < n / 2 + 14) {
      v[i] = {specials[seq.Next() % 14], specials[(i * 5) % 14]};
    } else {
      v[i] = {seq.Unit<float>(), seq.Unit<float>()};
    }
  }
  return v;
}

// A vector form under test: run(dst, a, b, count, n) forms the products of a
// with the partition spectra b[0 .. count) as the form reads them.
struct Form {
  const char* name;
  quandra::registry::SIMDLevel level;
  std::function<size_t(Complex64* const*, const Complex64*, const Complex64* const*, int, size_t)> run;
  size_t step;
  bool ontoPartitions;  // whether a destination may be its partition's spectrum
};

Form wholeForm(const char* name, quandra::registry::SIMDLevel level, spectrumProducts products, size_t step) {
  return {name, level, products, step, true};
}

// A form that reads each partition spectrum's parts apart, given them so.
Form apartForm(const char* name, quandra::registry::SIMDLevel level, splitSpectrumProducts products, size_t step) {
  auto run = [products](Complex64* const* dst, const Complex64* a, const Complex64* const* b, int count, size_t n) {
    std::vector<std::vector<float>> re(static_cast<size_t>(count)), im(static_cast<size_t>(count));
    const float* bRe[kMaxSharedProducts];
    const float* bIm[kMaxSharedProducts];
    for (size_t k = 0; k < static_cast<size_t>(count); ++k) {
      for (size_t i = 0; i < n; ++i) {
        re[k].push_back(b[k][i].re);
        im[k].push_back(b[k][i].im);
      }
      bRe[k] = re[k].data();
      bIm[k] = im[k].data();
    }
    return products(dst, a, bRe, bIm, count, n);
  };
  return {name, level, run, step, false};
}

// Every form this CPU runs writes the definition's bits for its leading n
// rounded down to its step and nothing past them, for one to three
// partitions of one signal spectrum, also with the last destination the
// signal spectrum or, where the form allows it, each destination its
// partition's spectrum.
void expectDefinitionsBits(std::span<const Form> forms) {
  const std::vector<Complex64> a = operands(600, 1);
  const std::vector<Complex64> b[kMaxSharedProducts] = {operands(600, 2), operands(600, 3), operands(600, 4)};
  const quandra::cpu::Features cpu = quandra::cpu::DetectFeatures();
  const Complex64 untouched{12345.0f, -678.0f};
  enum Alias { none, ontoPartitions, lastOntoSignal };
  for (const Form& form : forms) {
    if (!quandra::registry::CPUSupports(cpu, form.level)) continue;
    for (int count = 1; count <= kMaxSharedProducts; ++count) {
      for (size_t n : {0, 1, 2, 3, 5, 7, 8, 11, 128, 256, 600}) {
        for (Alias alias : {none, ontoPartitions, lastOntoSignal}) {
          if (alias == ontoPartitions && !form.ontoPartitions) continue;
          std::vector<Complex64> x(a.begin(), a.begin() + n);
          std::vector<std::vector<Complex64>> y, out;
          Complex64* dst[kMaxSharedProducts];
          const Complex64* by[kMaxSharedProducts];
          for (int k = 0; k < count; ++k) {
            y.emplace_back(b[k].begin(), b[k].begin() + n);
            out.emplace_back(n + 1, untouched);
          }
          for (int k = 0; k < count; ++k) {
            by[k] = y[k].data();
            dst[k] = alias == ontoPartitions ? y[k].data() : out[k].data();
          }
          if (alias == lastOntoSignal) dst[count - 1] = x.data();
          const size_t done = form.run(dst, x.data(), by, count, n);
          ASSERT_EQ(done, n / form.step * form.step) << form.name << " n=" << n;
          for (int k = 0; k < count; ++k) {
            const bool onSignal = alias == lastOntoSignal && k == count - 1;
            for (size_t i = 0; i < n; ++i) {
              if (i < done) {
                const Complex64 want = definition(a[i], b[k][i]);
                ASSERT_TRUE(sameValue(dst[k][i].re, want.re) && sameValue(dst[k][i].im, want.im))
                    << form.name << " count=" << count << " n=" << n << " alias=" << alias << " product " << k
                    << " element " << i << ": " << a[i].re << "," << a[i].im << " x " << b[k][i].re << ","
                    << b[k][i].im;
              } else {
                const Complex64 before = onSignal ? a[i] : alias == ontoPartitions ? b[k][i] : untouched;
                ASSERT_EQ(std::bit_cast<uint64_t>(dst[k][i]), std::bit_cast<uint64_t>(before)) << form.name;
              }
            }
            ASSERT_EQ(std::bit_cast<uint64_t>(out[k][n]), std::bit_cast<uint64_t>(untouched));
          }
        }
      }
    }
  }
}

TEST(SpectrumProduct, VectorFormsGiveTheDefinitionsBits) {
  expectDefinitionsBits(std::vector<Form>{wholeForm("AVX-512", quandra::registry::SIMDAVX512, mulSpectraAVX512, 4)});
}

// The forms that read each partition spectrum's parts apart.
TEST(SpectrumProduct, ApartFormsGiveTheDefinitionsBits) {
  expectDefinitionsBits(std::vector<Form>{apartForm("SSE2", quandra::registry::SIMDSSE2, mulSplitSpectraSSE2, 2),
                                          apartForm("AVX2", quandra::registry::SIMDAVX2, mulSplitSpectraAVX2, 4)});
}

}  // namespace
}  // namespace hollin::dsp::conv
