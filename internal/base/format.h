// Text formatting that never depends on the C locale.
//
// Hosts call setlocale; a decimal comma must never reach a parameter text or
// break parsing, so every number goes through std::to_chars/from_chars.
//
// `Sprintf(fmt, args...)` understands these verbs, with optional flags
// ('-', '+', '0', ' '), width and precision:
//   %v  natural form: integers in decimal, floating-point numbers in the
//       shortest text that reads back exactly (exponent form when the decimal
//       exponent is below -4 or at least 6, "NaN", "+Inf", "-Inf"; a float
//       argument uses single-precision digits), strings as they are, bools as
//       "true"/"false", errors as their text
//   %g  floating-point number as %v; with a precision, that many significant digits
//   %f  fixed notation, precision 6 unless given ("%.2f")
//   %e  exponent notation
//   %d  decimal integer
//   %x  integer in lower-case hexadecimal, or `Bytes` / a string as hex pairs
//   %s  string, or an error's text
//   %q  string in double quotes with Go-style escapes
//   %w  an error's text; `Errorf` also records it as a wrapped cause
//   %c  a character given as an integer (UTF-8 encoded)
//   %%  a percent sign
// A missing argument prints "%!v(MISSING)", a verb the argument does not
// support prints "%!v(type)", like the formatting this system's texts were
// written against.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "internal/base/error.h"

namespace base {

// Bytes to print with %x.
struct Bytes {
  std::span<const uint8_t> data;
};

class FormatArg {
 public:
  enum class Kind { kSigned, kUnsigned, kDouble, kFloat, kString, kBool, kError, kBytes };

  template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
  FormatArg(T v) {  // NOLINT
    if constexpr (std::is_signed_v<T>) {
      kind_ = Kind::kSigned;
      i_ = v;
    } else {
      kind_ = Kind::kUnsigned;
      u_ = v;
    }
  }
  FormatArg(bool v) : kind_(Kind::kBool), b_(v) {}          // NOLINT
  FormatArg(double v) : kind_(Kind::kDouble), d_(v) {}      // NOLINT
  FormatArg(float v) : kind_(Kind::kFloat), d_(v) {}        // NOLINT
  FormatArg(std::string_view v) : kind_(Kind::kString), s_(v) {}  // NOLINT
  FormatArg(const std::string& v) : kind_(Kind::kString), s_(v) {}  // NOLINT
  FormatArg(const char* v) : kind_(Kind::kString), s_(v ? v : "") {}  // NOLINT
  FormatArg(const Error& v) : kind_(Kind::kError), e_(&v) {}  // NOLINT
  FormatArg(Bytes v) : kind_(Kind::kBytes), bytes_(v.data) {}  // NOLINT

  Kind kind() const { return kind_; }
  int64_t i() const { return i_; }
  uint64_t u() const { return u_; }
  double d() const { return d_; }
  bool b() const { return b_; }
  std::string_view s() const { return s_; }
  const Error* e() const { return e_; }
  std::span<const uint8_t> bytes() const { return bytes_; }

 private:
  Kind kind_;
  int64_t i_ = 0;
  uint64_t u_ = 0;
  double d_ = 0;
  bool b_ = false;
  std::string_view s_;
  const Error* e_ = nullptr;
  std::span<const uint8_t> bytes_;
};

std::string FormatList(std::string_view fmt, std::initializer_list<FormatArg> args);

template <class... A>
std::string Sprintf(std::string_view fmt, const A&... args) {
  return FormatList(fmt, {FormatArg(args)...});
}

// An error with the formatted text, wrapping every error argument of a %w verb.
Error ErrorfList(std::string_view fmt, std::initializer_list<FormatArg> args);

template <class... A>
Error Errorf(std::string_view fmt, const A&... args) {
  return ErrorfList(fmt, {FormatArg(args)...});
}

template <class... A>
[[noreturn]] void Panicf(std::string_view fmt, const A&... args) {
  Panic(FormatList(fmt, {FormatArg(args)...}));
}

// Shortest round-trip text of v in the %v/%g form above.
std::string FormatShortest(double v);
std::string FormatShortest(float v);
// v with `precision` digits after the point ("%.Nf").
std::string FormatFixed(double v, int precision);
// The string in double quotes with Go-style escapes (%q).
std::string Quote(std::string_view s);

// A decimal floating-point number: optional sign, digits with an optional
// point and exponent, or "inf"/"infinity"/"nan" in any case; the whole text
// must be used. Out-of-range values fail.
std::optional<double> ParseFloat(std::string_view text);
// A decimal integer with optional sign; the whole text must be used.
std::optional<int64_t> ParseInt(std::string_view text);

}  // namespace base
