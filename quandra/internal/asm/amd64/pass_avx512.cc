// Radix-8 pass kernels on 512-bit vectors (AVX-512 Foundation with FMA):
// eight single-precision or four double-precision complex elements per vector.
#include <immintrin.h>

#include "quandra/internal/asm/amd64/pass_kernel_impl.h"
#include "quandra/internal/asm/amd64/transpose_avx512_impl.h"
#include "quandra/internal/asm/amd64/tables.h"

namespace quandra::amd64 {
namespace {

// Supplies the vector operations with which RunPass and RunCheckedPass are instantiated for single
// precision. Complex elements are moved as 64-bit units, so real and imaginary parts stay
// together.
struct F32x8 : VectorLanes<Complex64, 512> {
  static constexpr float kRoot2 = r8zRoot2f32;

  // The aligned load requires the table's lanes to sit on a 64-byte boundary and faults otherwise.
  static V NegOddMask() { return _mm512_load_ps(r8zNegOdd.lanes); }
  static V NegEvenMask() { return _mm512_load_ps(r8zNegEven.lanes); }
  // Eight 64-bit loads joined in registers rather than a hardware gather,
  // which CPUs that microcode it (AMD's) run far slower; the same elements.
  static V Gather(const C* src, const int32_t* groups, size_t offset) {
    // The offset is added before the cast, in complex elements. One double then spans one whole
    // element, so groups[k] still counts elements.
    const double* base = reinterpret_cast<const double*>(src + offset);
    // Element groups[k] goes in the low half and groups[k + 1] in the high half, so lane k of the
    // result holds src[offset + groups[k]].
    auto pair = [&](int k) { return _mm_loadh_pd(_mm_load_sd(base + groups[k]), base + groups[k + 1]); };
    const __m256d lo = _mm256_insertf128_pd(_mm256_castpd128_pd256(pair(0)), pair(2), 1);
    const __m256d hi = _mm256_insertf128_pd(_mm256_castpd128_pd256(pair(4)), pair(6), 1);
    return _mm512_castpd_ps(_mm512_insertf64x4(_mm512_castpd256_pd512(lo), hi, 1));
  }
  // On entry y[q] holds output q of eight butterflies, one per lane. After the transpose r[k]
  // holds all eight outputs of butterfly k, stored together at work + 8k.
  template <int R>
  static void StoreTransposed(C* work, const V* y) {
    static_assert(R == 8);
    __m512d r[8];
    for (int q = 0; q < 8; ++q) r[q] = _mm512_castps_pd(y[q]);
    Transpose8x8(r);
    for (int k = 0; k < 8; ++k) Store(work + 8 * k, _mm512_castpd_ps(r[k]));
  }
  // Lane k's eight outputs to the butterfly owner[k]'s place.
  template <int R>
  static void StoreTransposedRows(C* work, const V* y, const int32_t* owner) {
    static_assert(R == 8);
    __m512d r[8];
    for (int q = 0; q < 8; ++q) r[q] = _mm512_castps_pd(y[q]);
    Transpose8x8(r);
    // The owner is widened before the multiplication, so a large index cannot overflow 32 bits.
    // Owners within a vector must differ, or a later lane overwrites an earlier one.
    for (int k = 0; k < 8; ++k) Store(work + 8 * static_cast<size_t>(owner[k]), _mm512_castpd_ps(r[k]));
  }
};

struct F64x4 : VectorLanes<Complex128, 512> {
  static constexpr double kRoot2 = r8eRoot2f64;

  static V NegOddMask() { return _mm512_load_pd(r8eNegOdd.lanes); }
  static V NegEvenMask() { return _mm512_load_pd(r8eNegEven.lanes); }
  static V Gather(const C* src, const int32_t* groups, size_t offset) {
    // _mm256_set_m128d takes the high half first, which is why groups[1] is named before
    // groups[0]. The loads are unaligned, so src needs no vector alignment.
    __m512d v = _mm512_castpd256_pd512(_mm256_set_m128d(_mm_loadu_pd(&src[groups[1] + offset].re),
                                                         _mm_loadu_pd(&src[groups[0] + offset].re)));
    __m256d hi = _mm256_set_m128d(_mm_loadu_pd(&src[groups[3] + offset].re), _mm_loadu_pd(&src[groups[2] + offset].re));
    return _mm512_insertf64x4(v, hi, 1);
  }
  template <int R>
  static void StoreTransposed(C* work, const V* y) {
    static_assert(R == 8);
    // A vector holds only four elements, so each butterfly's eight outputs are stored in two
    // halves: h = 0 writes outputs 0 to 3 and h = 1 outputs 4 to 7, four elements further on.
    for (int h = 0; h < 2; ++h) {
      const V* g = y + 4 * h;
      // 0x44 joins lanes 0 and 1 of both operands and 0xEE lanes 2 and 3, so t0 and t2 serve
      // butterflies 0 and 1, t1 and t3 butterflies 2 and 3.
      __m512d t0 = _mm512_shuffle_f64x2(g[0], g[1], 0x44), t1 = _mm512_shuffle_f64x2(g[0], g[1], 0xEE);
      __m512d t2 = _mm512_shuffle_f64x2(g[2], g[3], 0x44), t3 = _mm512_shuffle_f64x2(g[2], g[3], 0xEE);
      // 0x88 keeps lanes 0 and 2 of each operand, giving lane 0 of g[0] to g[3] in order. 0xDD
      // keeps lanes 1 and 3, giving lane 1 of each for the next butterfly.
      Store(work + 4 * h, _mm512_shuffle_f64x2(t0, t2, 0x88));
      Store(work + 8 + 4 * h, _mm512_shuffle_f64x2(t0, t2, 0xDD));
      Store(work + 16 + 4 * h, _mm512_shuffle_f64x2(t1, t3, 0x88));
      Store(work + 24 + 4 * h, _mm512_shuffle_f64x2(t1, t3, 0xDD));
    }
  }
};

// The plain and the checked entry points of one precision share these options, so a change here
// affects both.
constexpr PassOptions kOptions64{.min_n = kRadix8AVX512MinComplex64, .fuse_span4 = false};
constexpr PassOptions kOptions128{.min_n = kRadix8AVX512MinComplex128, .fuse_span4 = false};

}  // namespace

bool Radix8AVX512Complex64Asm(std::span<Complex64> dst, std::span<const Complex64> src,
                              std::span<const Complex64> twiddle, std::span<Complex64> scratch,
                              std::span<const int32_t> groups, int64_t limit, bool inverse, float scale) {
  return RunPass<F32x8, 8>(dst, src, twiddle, scratch, groups, limit, inverse, false, scale, kOptions64);
}

bool Radix8AVX512Complex128Asm(std::span<Complex128> dst, std::span<const Complex128> src,
                               std::span<const Complex128> twiddle, std::span<Complex128> scratch,
                               std::span<const int32_t> groups, int64_t limit, bool inverse, double scale) {
  return RunPass<F64x4, 8>(dst, src, twiddle, scratch, groups, limit, inverse, false, scale, kOptions128);
}

// Takes raw pointers with an explicit n, and an owner table besides groups. It returns nothing,
// whereas the span version hands back RunPass's bool. The limit is cast to size_t, so it must not
// be negative.
void Radix8AVX512Complex64Checked(Complex64* dst, const Complex64* src, const Complex64* twiddle,
                                  Complex64* scratch, size_t n, const int32_t* groups, const int32_t* owner,
                                  int64_t limit, bool inverse, float scale) {
  RunCheckedPass<F32x8, 8>(dst, src, twiddle, scratch, n, groups, owner, static_cast<size_t>(limit), inverse, false,
                           scale, kOptions64);
}

void Radix8AVX512Complex128Checked(Complex128* dst, const Complex128* src, const Complex128* twiddle,
                                   Complex128* scratch, size_t n, const int32_t* groups, const int32_t* owner,
                                   int64_t limit, bool inverse, double scale) {
  RunCheckedPass<F64x4, 8>(dst, src, twiddle, scratch, n, groups, owner, static_cast<size_t>(limit), inverse, false,
                           scale, kOptions128);
}

}  // namespace quandra::amd64
