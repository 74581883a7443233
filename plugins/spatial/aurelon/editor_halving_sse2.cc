// halveRow four output pixels at a time: the channels of a block's four
// source pixels summed in 16-bit lanes, rounded and shifted as the
// portable form does.
#include <emmintrin.h>

#include <cstring>

#include "plugins/spatial/aurelon/editor.h"

namespace aurelon {

void halveRowSse2(const uint8_t* top, const uint8_t* bottom, uint8_t* out, int w) {
  const __m128i zero = _mm_setzero_si128(), two = _mm_set1_epi16(2);
  // The vertical sums of 16 source bytes (four pixels): pixels 0 and 1 in
  // low, 2 and 3 in high, one channel per 16-bit lane.
  const auto columnSums = [&](const uint8_t* upper, const uint8_t* lower, __m128i& low, __m128i& high) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower));
    low = _mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
    high = _mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
  };
  // Output pixels 2k and 2k + 1 from those sums: each one's left and right
  // source pixel added, rounded, shifted.
  const auto blocks = [&](__m128i low, __m128i high) {
    const __m128i left = _mm_unpacklo_epi64(low, high), right = _mm_unpackhi_epi64(low, high);
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(left, right), two), 2);
  };
  int x = 0;
  for (; x + 4 <= w; x += 4) {
    __m128i low0, high0, low1, high1;
    columnSums(top + 8 * x, bottom + 8 * x, low0, high0);
    columnSums(top + 8 * x + 16, bottom + 8 * x + 16, low1, high1);
    const __m128i pixels = _mm_packus_epi16(blocks(low0, high0), blocks(low1, high1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x), pixels);
  }
  halveRow(top + 8 * x, bottom + 8 * x, out + 4 * x, w - x);
}

}  // namespace aurelon
