// Element-wise kernels on 256-bit vectors.
#include <immintrin.h>

#include <cstddef>

#include "quandra/internal/asm/amd64/elementwise.h"
#include "quandra/internal/asm/amd64/tables.h"

namespace quandra::amd64 {
namespace {

float* F(Complex64* p) { return reinterpret_cast<float*>(p); }
const float* F(const Complex64* p) { return reinterpret_cast<const float*>(p); }
double* D(Complex128* p) { return reinterpret_cast<double*>(p); }
const double* D(const Complex128* p) { return reinterpret_cast<const double*>(p); }

// b * a with a's parts duplicated: real = re a re b - im a im b, imaginary
// = re a im b + im a re b, the products with im a rounded first.
__m256 MulPs(__m256 a, __m256 b) {
  return _mm256_fmaddsub_ps(b, _mm256_moveldup_ps(a), _mm256_mul_ps(_mm256_permute_ps(b, 0xB1), _mm256_movehdup_ps(a)));
}
__m256d MulPd(__m256d a, __m256d b) {
  return _mm256_fmaddsub_pd(b, _mm256_movedup_pd(a), _mm256_mul_pd(_mm256_permute_pd(b, 0x5), _mm256_permute_pd(a, 0xF)));
}
__m128d MulPd1(__m128d a, __m128d b) {
  return _mm_fmaddsub_pd(b, _mm_movedup_pd(a), _mm_mul_pd(_mm_permute_pd(b, 0x1), _mm_permute_pd(a, 0x3)));
}
// The single-precision tail: a plain multiplication and an add-subtract,
// two roundings.
Complex64 MulTail(Complex64 a, Complex64 b) {
  __m128 va = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(&a)));
  __m128 vb = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(&b)));
  __m128 t = _mm_mul_ps(_mm_permute_ps(vb, 0xB1), _mm_movehdup_ps(va));
  __m128 r = _mm_addsub_ps(_mm_mul_ps(vb, _mm_moveldup_ps(va)), t);
  Complex64 out;
  _mm_store_sd(reinterpret_cast<double*>(&out), _mm_castps_pd(r));
  return out;
}

void MulF32(Complex64* dst, const Complex64* a, const Complex64* b, size_t count) {
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    _mm256_storeu_ps(F(dst + i), MulPs(_mm256_loadu_ps(F(a + i)), _mm256_loadu_ps(F(b + i))));
  }
  for (; i < count; ++i) dst[i] = MulTail(a[i], b[i]);
}

void MulF64(Complex128* dst, const Complex128* a, const Complex128* b, size_t count) {
  size_t i = 0;
  for (; i + 2 <= count; i += 2) {
    _mm256_storeu_pd(D(dst + i), MulPd(_mm256_loadu_pd(D(a + i)), _mm256_loadu_pd(D(b + i))));
  }
  for (; i < count; ++i) _mm_storeu_pd(D(dst + i), MulPd1(_mm_loadu_pd(D(a + i)), _mm_loadu_pd(D(b + i))));
}

template <bool kInverse>
void Radix3F32(Complex64* w) {
  const __m256 half = _mm256_set1_ps(r3Half384);
  const __m256 root = _mm256_set1_ps(r3Sqrt3Half384);
  const __m256 sign = _mm256_castsi256_ps(
      kInverse ? _mm256_set1_epi64x(0x0000000080000000ll) : _mm256_set1_epi64x(static_cast<int64_t>(0x8000000000000000ull)));
  for (size_t j = 0; j < 128; j += 4) {
    __m256 a = _mm256_loadu_ps(F(w + j)), b = _mm256_loadu_ps(F(w + j + 128)), c = _mm256_loadu_ps(F(w + j + 256));
    __m256 s = _mm256_add_ps(b, c), d = _mm256_sub_ps(b, c);
    _mm256_storeu_ps(F(w + j), _mm256_add_ps(a, s));
    __m256 t = _mm256_add_ps(a, _mm256_mul_ps(s, half));
    __m256 r = _mm256_mul_ps(_mm256_xor_ps(_mm256_permute_ps(d, 0xB1), sign), root);
    _mm256_storeu_ps(F(w + j + 128), _mm256_add_ps(t, r));
    _mm256_storeu_ps(F(w + j + 256), _mm256_sub_ps(t, r));
  }
}

template <bool kInverse>
void Radix3F64(Complex128* w) {
  const __m256d half = _mm256_set1_pd(-0.5);
  const __m256d root = _mm256_set1_pd(0.8660254037844386);
  const __m256d sign = _mm256_castsi256_pd(kInverse ? _mm256_setr_epi64x(INT64_MIN, 0, INT64_MIN, 0)
                                                    : _mm256_setr_epi64x(0, INT64_MIN, 0, INT64_MIN));
  for (size_t j = 0; j < 128; j += 2) {
    __m256d a = _mm256_loadu_pd(D(w + j)), b = _mm256_loadu_pd(D(w + j + 128)), c = _mm256_loadu_pd(D(w + j + 256));
    __m256d s = _mm256_add_pd(b, c), d = _mm256_sub_pd(b, c);
    _mm256_storeu_pd(D(w + j), _mm256_add_pd(a, s));
    __m256d t = _mm256_add_pd(a, _mm256_mul_pd(s, half));
    __m256d r = _mm256_mul_pd(_mm256_xor_pd(_mm256_permute_pd(d, 0x5), sign), root);
    _mm256_storeu_pd(D(w + j + 128), _mm256_add_pd(t, r));
    _mm256_storeu_pd(D(w + j + 256), _mm256_sub_pd(t, r));
  }
}

template <bool kConj>
void Twiddle384F32(Complex64* w, const Complex64* tw) {
  const __m256 conj = _mm256_load_ps(reinterpret_cast<const float*>(conjMask384.lanes));
  auto factor = [&](__m256 v) { return kConj ? _mm256_xor_ps(v, conj) : v; };
  for (size_t j = 0; j < 128; j += 4) {
    Complex64* p = w + 128 + j;
    _mm256_storeu_ps(F(p), MulPs(_mm256_loadu_ps(F(p)), factor(_mm256_loadu_ps(F(tw + j)))));
  }
  for (size_t j = 0; j < 128; j += 4) {
    Complex64* p = w + 256 + j;
    __m256 t = _mm256_castpd_ps(_mm256_setr_pd(*reinterpret_cast<const double*>(tw + 2 * j),
                                               *reinterpret_cast<const double*>(tw + 2 * j + 2),
                                               *reinterpret_cast<const double*>(tw + 2 * j + 4),
                                               *reinterpret_cast<const double*>(tw + 2 * j + 6)));
    _mm256_storeu_ps(F(p), MulPs(_mm256_loadu_ps(F(p)), factor(t)));
  }
}

template <bool kConj>
void Twiddle384F64(Complex128* w, const Complex128* tw) {
  const __m256d conj = _mm256_load_pd(reinterpret_cast<const double*>(conjMask384f64.lanes));
  auto factor = [&](__m256d v) { return kConj ? _mm256_xor_pd(v, conj) : v; };
  for (size_t j = 0; j < 128; j += 2) {
    Complex128* p = w + 128 + j;
    _mm256_storeu_pd(D(p), MulPd(_mm256_loadu_pd(D(p)), factor(_mm256_loadu_pd(D(tw + j)))));
  }
  for (size_t j = 0; j < 128; j += 2) {
    Complex128* p = w + 256 + j;
    __m256d t = _mm256_set_m128d(_mm_loadu_pd(D(tw + 2 * j + 2)), _mm_loadu_pd(D(tw + 2 * j)));
    _mm256_storeu_pd(D(p), MulPd(_mm256_loadu_pd(D(p)), factor(t)));
  }
}

}  // namespace

void ComplexMulArrayComplex64AVX2Asm(std::span<Complex64> dst, std::span<const Complex64> a,
                                     std::span<const Complex64> b) {
  MulF32(dst.data(), a.data(), b.data(), a.size());
}
void ComplexMulArrayInPlaceComplex64AVX2Asm(std::span<Complex64> dst, std::span<const Complex64> src) {
  MulF32(dst.data(), dst.data(), src.data(), dst.size());
}
void ComplexMulArrayComplex128AVX2Asm(std::span<Complex128> dst, std::span<const Complex128> a,
                                      std::span<const Complex128> b) {
  MulF64(dst.data(), a.data(), b.data(), a.size());
}
void ComplexMulArrayInPlaceComplex128AVX2Asm(std::span<Complex128> dst, std::span<const Complex128> src) {
  MulF64(dst.data(), dst.data(), src.data(), dst.size());
}

void ScaleComplex64AVX2Asm(std::span<Complex64> dst, float scale) {
  const __m256 s = _mm256_set1_ps(scale);
  size_t i = 0;
  for (; i + 4 <= dst.size(); i += 4) _mm256_storeu_ps(F(&dst[i]), _mm256_mul_ps(_mm256_loadu_ps(F(&dst[i])), s));
  for (; i < dst.size(); ++i) dst[i] = Complex64{dst[i].re * scale, dst[i].im * scale};
}
void ScaleComplex128AVX2Asm(std::span<Complex128> dst, double scale) {
  const __m256d s = _mm256_set1_pd(scale);
  size_t i = 0;
  for (; i + 2 <= dst.size(); i += 2) _mm256_storeu_pd(D(&dst[i]), _mm256_mul_pd(_mm256_loadu_pd(D(&dst[i])), s));
  for (; i < dst.size(); ++i) dst[i] = Complex128{dst[i].re * scale, dst[i].im * scale};
}

void Radix3Butterflies384ForwardComplex64Asm(std::span<Complex64> work) {
  if (work.size() >= 384) Radix3F32<false>(work.data());
}
void Radix3Butterflies384InverseComplex64Asm(std::span<Complex64> work) {
  if (work.size() >= 384) Radix3F32<true>(work.data());
}
void ApplyTwiddle384Complex64Asm(std::span<Complex64> work, std::span<const Complex64> twiddle) {
  if (work.size() >= 384) Twiddle384F32<false>(work.data(), twiddle.data());
}
void ApplyConjTwiddle384Complex64Asm(std::span<Complex64> work, std::span<const Complex64> twiddle) {
  if (work.size() >= 384) Twiddle384F32<true>(work.data(), twiddle.data());
}
void Radix3Butterflies384ForwardComplex128Asm(std::span<Complex128> work) {
  if (work.size() >= 384) Radix3F64<false>(work.data());
}
void Radix3Butterflies384InverseComplex128Asm(std::span<Complex128> work) {
  if (work.size() >= 384) Radix3F64<true>(work.data());
}
void ApplyTwiddle384Complex128Asm(std::span<Complex128> work, std::span<const Complex128> twiddle) {
  if (work.size() >= 384) Twiddle384F64<false>(work.data(), twiddle.data());
}
void ApplyConjTwiddle384Complex128Asm(std::span<Complex128> work, std::span<const Complex128> twiddle) {
  if (work.size() >= 384) Twiddle384F64<true>(work.data(), twiddle.data());
}

}  // namespace quandra::amd64
