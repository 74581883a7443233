/*
 * Converts text between UTF-8 and fixed-size, zero-terminated UTF-16 buffers. putUTF16 decodes one
 * character at a time and cuts the text to fit, while takeUTF16 reads up to the first zero unit or
 * the end of the span. Malformed input does not fail in either direction but turns into U+FFFD.
 */
#include "korvan/pkg/vst3/utf16.h"

#include <cstdint>
#include <vector>

#include "internal/base/utf8.h"

namespace korvan::vst3 {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one character at s[i]; an invalid or incomplete sequence consumes
// one byte and gives U+FFFD.
char32_t decodeUTF8(std::string_view s, size_t& i) {
  const auto b0 = static_cast<uint8_t>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len = 0;
  // These bounds apply to the second byte only. Raising lo for E0 and F0 rejects overlong forms,
  // and lowering hi for F4 keeps the result within U+10FFFF.
  uint8_t lo = 0x80, hi = 0xBF;
  char32_t cp = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;  // no encoded surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    ++i;
    return kReplacement;
  }
  if (i + static_cast<size_t>(len) > s.size()) {
    ++i;
    return kReplacement;
  }
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<uint8_t>(s[i + static_cast<size_t>(k)]);
    if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) {
      // Skipping one byte lets the following ones be decoded afresh: E2 41 42 gives U+FFFD, then A
      // and B.
      ++i;
      return kReplacement;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  i += static_cast<size_t>(len);
  return cp;
}

}  // namespace

void putUTF16(std::span<char16_t> dst, std::string_view src) {
  if (dst.empty()) return;
  // One unit is held back for the terminator, so a span of one receives just the zero.
  const size_t room = dst.size() - 1;
  size_t n = 0;
  for (size_t i = 0; i < src.size() && n < room;) {
    char32_t c = decodeUTF8(src, i);
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = kReplacement;
    if (c > 0xFFFF) {
      // A pair that does not fit whole is left out.
      if (n + 2 > room) break;
      // U+1F600 leaves 0xF600, which splits into D83D and DE00.
      c -= 0x10000;
      dst[n++] = static_cast<char16_t>(0xD800 + (c >> 10));
      dst[n++] = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      dst[n++] = static_cast<char16_t>(c);
    }
  }
  dst[n] = 0;
}

std::string takeUTF16(std::span<const char16_t> src) {
  std::string out;
  for (size_t i = 0; i < src.size() && src[i] != 0; ++i) {
    char32_t c = src[i];
    // A high surrogate counts only with a low one right after it. Otherwise it alone is replaced,
    // and the next unit is examined by itself.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < src.size() && src[i + 1] >= 0xDC00 && src[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (src[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;
    }
    base::AppendUTF8(out, c);
  }
  return out;
}

}  // namespace korvan::vst3
