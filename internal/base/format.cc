/*
 * Renders printf-like format strings with typed arguments, quotes text, and parses numbers.
 * FormatList and ErrorfList both go through Render, which copies literal text, reads each
 * directive and hands it with the next argument to FormatOne; that picks a conversion by argument
 * kind and verb, and Pad applies sign and width. A malformed format or a mismatched argument does
 * not fail but leaves a marker starting with %! in the output. Digits are written and read by
 * to_chars and from_chars, so the C locale does not change them.
 */
#include "internal/base/format.h"
#include "internal/base/utf8.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

namespace base {
namespace {

// Expects an infinity or a NaN; any other value would be reported as an infinity.
std::string NonFinite(double v) {
  if (std::isnan(v)) return "NaN";
  return v > 0 ? "+Inf" : "-Inf";
}

// The type of v decides the digits: they are the fewest that read back as the same F. The float
// 0.1f gives 0.1, but widened to double first it would give 0.10000000149011612.
template <class F>
std::string ShortestOf(F v) {
  if (!std::isfinite(v)) return NonFinite(v);
  // The longest results, such as -1.7976931348623157e+308, take 24 characters, so the conversion
  // cannot run out of room.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general);
  return std::string(buf, res.ptr);
}

// Fixed notation can be long, so the buffer doubles until the text fits. For example, 1e300 with
// six decimals needs 308 characters and succeeds at 512, after tries at 64, 128 and 256.
std::string ToChars(double v, std::chars_format format, int precision) {
  if (!std::isfinite(v)) return NonFinite(v);
  std::string out(64, '\0');
  for (;;) {
    auto res = std::to_chars(out.data(), out.data() + out.size(), v, format, precision);
    if (res.ec == std::errc()) {
      out.resize(res.ptr - out.data());
      return out;
    }
    out.resize(out.size() * 2);
  }
}

// %e and %g with a precision print at least two exponent digits, as C does,
// which to_chars already gives.
struct Directive {
  bool minus = false, plus = false, zero = false, space = false;
  // For width and precision, -1 means not given, which differs from an explicit 0: %.0f prints no
  // decimals, while %f prints six.
  int width = -1;
  int precision = -1;
  char verb = 0;
};

// Appends body to out, padded to the directive's width, which counts bytes and not characters. The
// numeric flag lets the plus, space and zero flags take effect; other text is filled with spaces
// only.
void Pad(std::string& out, std::string body, const Directive& directive, bool numeric) {
  if (directive.plus && numeric && !body.empty() && body[0] != '-' && body[0] != '+') body.insert(0, "+");
  // Runs after the plus step, so when both flags are set the body already starts with a sign and
  // no space is added.
  if (directive.space && numeric && !body.empty() && body[0] != '-' && body[0] != '+') body.insert(0, " ");
  int len = static_cast<int>(body.size());
  // Also covers a missing width, since -1 is below every length. Past this point the fill is at
  // least 1.
  if (directive.width <= len) {
    out += body;
    return;
  }
  size_t fill = static_cast<size_t>(directive.width - len);
  // Tested before the zero flag, so left alignment wins when both are set; zeros after a number
  // would change its value.
  if (directive.minus) {
    out += body;
    out.append(fill, ' ');
  } else if (directive.zero && numeric) {
    // Zeros go between the sign and the digits: -42 with %05d has length 3 and fill 2, and becomes
    // -0042.
    size_t sign = (!body.empty() && (body[0] == '-' || body[0] == '+' || body[0] == ' ')) ? 1 : 0;
    out += body.substr(0, sign);
    out.append(fill, '0');
    out += body.substr(sign);
  } else {
    out.append(fill, ' ');
    out += body;
  }
}

std::string Hex(std::span<const uint8_t> data) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(data.size() * 2);
  for (uint8_t b : data) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

std::string UnsignedText(uint64_t v, int base) {
  // Enough for the bases used here: a 64-bit value has at most 20 decimal or 16 hexadecimal
  // digits.
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, v, base);
  return std::string(buf, res.ptr);
}

// A negative value is written as a minus and its magnitude in every base, so -255 in base 16 is
// -ff and not a two's complement pattern.
std::string SignedText(int64_t v, int base) {
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, v, base);
  return std::string(buf, res.ptr);
}

// Gives the type name shown in a mismatch marker, such as the string in %!d(string).
const char* KindName(FormatArg::Kind k) {
  switch (k) {
    case FormatArg::Kind::kSigned: return "int";
    case FormatArg::Kind::kUnsigned: return "uint";
    case FormatArg::Kind::kDouble: return "float64";
    case FormatArg::Kind::kFloat: return "float32";
    case FormatArg::Kind::kString: return "string";
    case FormatArg::Kind::kBool: return "bool";
    case FormatArg::Kind::kError: return "error";
    case FormatArg::Kind::kBytes: return "[]uint8";
  }
  return "?";
}

std::string FloatText(const FormatArg& a, const Directive& directive) {
  double v = a.d();
  bool single = a.kind() == FormatArg::Kind::kFloat;
  switch (directive.verb) {
    case 'f':
    case 'F':
      return ToChars(v, std::chars_format::fixed, directive.precision < 0 ? 6 : directive.precision);
    case 'e':
      return ToChars(v, std::chars_format::scientific, directive.precision < 0 ? 6 : directive.precision);
    case 'g':
      if (directive.precision >= 0) {
        // A precision of 0 counts as one significant digit. With precision 3, 1234.5 becomes
        // 1.23e+03, because its exponent 3 is not below the precision.
        std::string s = ToChars(v, std::chars_format::general, directive.precision == 0 ? 1 : directive.precision);
        return s;
      }
      [[fallthrough]];
    // Reached by %v and by %g without a precision. A precision given with %v has no effect.
    default:
      return single ? ShortestOf(static_cast<float>(v)) : ShortestOf(v);
  }
}

void FormatOne(std::string& out, const Directive& directive, const FormatArg& a) {
  // Writes the mismatch marker in place of the value. Width and flags are not applied to it.
  auto bad = [&] {
    out += "%!";
    out += directive.verb;
    out += '(';
    out += KindName(a.kind());
    out += ')';
  };
  switch (a.kind()) {
    case FormatArg::Kind::kSigned:
    case FormatArg::Kind::kUnsigned: {
      bool sign = a.kind() == FormatArg::Kind::kSigned;
      switch (directive.verb) {
        case 'v':
        case 'd':
          Pad(out, sign ? SignedText(a.i(), 10) : UnsignedText(a.u(), 10), directive, true);
          return;
        case 'x':
          Pad(out, sign ? SignedText(a.i(), 16) : UnsignedText(a.u(), 16), directive, true);
          return;
        case 'X': {
          std::string s = sign ? SignedText(a.i(), 16) : UnsignedText(a.u(), 16);
          for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
          Pad(out, s, directive, true);
          return;
        }
        case 'c': {
          std::string s;
          // The number is taken as a code point and written as UTF-8, then padded as text, so the
          // zero flag does not put digits before it.
          AppendUTF8(s, static_cast<uint32_t>(sign ? a.i() : static_cast<int64_t>(a.u())));
          Pad(out, s, directive, false);
          return;
        }
        case 'f':
        case 'g':
        case 'e':
        default:
          bad();
          return;
      }
    }
    case FormatArg::Kind::kDouble:
    case FormatArg::Kind::kFloat:
      if (directive.verb == 'v' || directive.verb == 'g' || directive.verb == 'f' || directive.verb == 'F' || directive.verb == 'e') {
        Pad(out, FloatText(a, directive), directive, true);
      } else {
        bad();
      }
      return;
    case FormatArg::Kind::kString:
      switch (directive.verb) {
        case 'v':
        case 's': {
          std::string_view s = a.s();
          // Precision is an upper limit in bytes: %.2s of abc gives ab, and a shorter string is
          // left whole.
          if (directive.precision >= 0 && static_cast<size_t>(directive.precision) < s.size()) s = s.substr(0, directive.precision);
          Pad(out, std::string(s), directive, false);
          return;
        }
        case 'q':
          Pad(out, Quote(a.s()), directive, false);
          return;
        case 'x':
          Pad(out, Hex({reinterpret_cast<const uint8_t*>(a.s().data()), a.s().size()}), directive, false);
          return;
        default:
          bad();
          return;
      }
    case FormatArg::Kind::kBool:
      if (directive.verb == 'v' || directive.verb == 't') {
        Pad(out, a.b() ? "true" : "false", directive, false);
      } else {
        bad();
      }
      return;
    case FormatArg::Kind::kError:
      switch (directive.verb) {
        case 'v':
        case 's':
        case 'w':
          // Success has an empty text, so it is shown as <nil> to stay visible in the output. The
          // quoted form below gives an empty pair of quotes instead.
          Pad(out, a.e()->ok() ? std::string("<nil>") : a.e()->Text(), directive, false);
          return;
        case 'q':
          Pad(out, Quote(a.e()->Text()), directive, false);
          return;
        default:
          bad();
          return;
      }
    case FormatArg::Kind::kBytes:
      if (directive.verb == 'x') {
        Pad(out, Hex(a.bytes()), directive, false);
      } else if (directive.verb == 'v') {
        // Bytes under %v are listed in decimal, so 00 ab 10 prints as [0 171 16]; an empty span
        // prints as [].
        std::string s = "[";
        for (size_t i = 0; i < a.bytes().size(); ++i) {
          if (i) s += ' ';
          s += UnsignedText(a.bytes()[i], 10);
        }
        s += ']';
        Pad(out, s, directive, false);
      } else {
        bad();
      }
      return;
  }
}

// Expands fmt with args taken in order. When wrapped is not null, each error given to %w is also
// appended there; with null, %w still prints the error's text.
std::string Render(std::string_view fmt, std::initializer_list<FormatArg> args, std::vector<Error>* wrapped) {
  std::string out;
  out.reserve(fmt.size() + 16 * args.size());
  auto next = args.begin();
  size_t i = 0;
  while (i < fmt.size()) {
    char c = fmt[i];
    if (c != '%') {
      out += c;
      ++i;
      continue;
    }
    ++i;
    if (i >= fmt.size()) {
      out += "%!(NOVERB)";
      break;
    }
    // Checked before flags and arguments, so a doubled percent sign uses up no argument.
    if (fmt[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    Directive directive;
    // Flags may come in any order and repeat; # is accepted and ignored. Leading zeros are
    // consumed here as the flag, so %02x reads as zero fill with width 2.
    for (; i < fmt.size(); ++i) {
      char f = fmt[i];
      if (f == '-') directive.minus = true;
      else if (f == '+') directive.plus = true;
      else if (f == '0') directive.zero = true;
      else if (f == ' ') directive.space = true;
      else if (f == '#') {
      } else break;
    }
    while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') {
      directive.width = (directive.width < 0 ? 0 : directive.width) * 10 + (fmt[i] - '0');
      ++i;
    }
    if (i < fmt.size() && fmt[i] == '.') {
      ++i;
      // A dot with no digits after it therefore means precision 0, not a missing precision.
      directive.precision = 0;
      while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') {
        directive.precision = directive.precision * 10 + (fmt[i] - '0');
        ++i;
      }
    }
    if (i >= fmt.size()) {
      out += "%!(NOVERB)";
      break;
    }
    directive.verb = fmt[i++];
    if (next == args.end()) {
      out += "%!";
      out += directive.verb;
      out += "(MISSING)";
      continue;
    }
    // The argument is used up even when its kind does not suit the verb, so one mismatch does not
    // shift the arguments of later directives.
    const FormatArg& a = *next++;
    if (directive.verb == 'w') {
      if (a.kind() != FormatArg::Kind::kError) {
        out += "%!w(";
        out += KindName(a.kind());
        out += ')';
        continue;
      }
      if (wrapped) wrapped->push_back(*a.e());
    }
    FormatOne(out, directive, a);
  }
  // One marker is added however many arguments are left over.
  if (next != args.end()) {
    out += "%!(EXTRA)";
  }
  return out;
}

}  // namespace

std::string FormatList(std::string_view fmt, std::initializer_list<FormatArg> args) {
  return Render(fmt, args, nullptr);
}

// The result is an error even when fmt has no %w or the wrapped errors are all empty, because Wrap
// makes a node in either case.
Error ErrorfList(std::string_view fmt, std::initializer_list<FormatArg> args) {
  std::vector<Error> wrapped;
  std::string text = Render(fmt, args, &wrapped);
  return Error::Wrap(std::move(text), std::move(wrapped));
}

std::string FormatShortest(double v) { return ShortestOf(v); }
std::string FormatShortest(float v) { return ShortestOf(v); }
std::string FormatFixed(double v, int precision) {
  return ToChars(v, std::chars_format::fixed, precision < 0 ? 6 : precision);
}

// Returns s in double quotes with quotes, backslashes, control bytes and malformed UTF-8 escaped.
// Well-formed multi-byte characters are copied unchanged.
std::string Quote(std::string_view s) {
  static const char digits[] = "0123456789abcdef";
  std::string out = "\"";
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        default:
          if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 15];
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    // Keep well-formed UTF-8 sequences; escape stray bytes.
    size_t len = (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    bool valid = len > 0 && i + len <= s.size();
    uint32_t cp = 0;
    if (valid) {
      // Drops the length bits of the lead byte, and the loop adds six bits per continuation byte.
      // For c3 a9, c3 leaves 3, and 3 shifted by six plus 29 hex gives e9.
      cp = c & (0x7F >> len);
      for (size_t k = 1; k < len; ++k) {
        unsigned char cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) {
          valid = false;
          break;
        }
        cp = (cp << 6) | (cc & 0x3F);
      }
      // The smallest code point that needs each length, indexed by len. It rejects overlong forms:
      // c0 80 decodes to 0, below the 80 hex required for two bytes. Surrogates and values past
      // 10FFFF are refused too.
      static const uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
      if (valid && (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) valid = false;
    }
    if (!valid) {
      out += "\\x";
      out += digits[c >> 4];
      out += digits[c & 15];
      // Only the lead byte is escaped and skipped, so the bytes after it are examined afresh and a
      // good character among them survives.
      ++i;
      continue;
    }
    out.append(s.substr(i, len));
    i += len;
  }
  out += '"';
  return out;
}

// Parses the whole of text as a decimal number, an infinity or a NaN, and returns nullopt for
// anything else. No surrounding space is allowed.
std::optional<double> ParseFloat(std::string_view text) {
  if (text.empty()) return std::nullopt;
  bool negative = false;
  std::string_view body = text;
  if (body[0] == '+' || body[0] == '-') {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  // from_chars would itself accept a minus, so without this check +-1 would parse as -1.
  if (body.empty() || body[0] == '+' || body[0] == '-') return std::nullopt;
  // Ignores case in a only; b must be given in lower case.
  auto lower_equals = [](std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
    }
    return true;
  };
  if (lower_equals(body, "inf") || lower_equals(body, "infinity")) {
    return negative ? -HUGE_VAL : HUGE_VAL;
  }
  if (lower_equals(body, "nan")) return std::nan("");
  double v = 0;
  auto res = std::from_chars(body.data(), body.data() + body.size(), v, std::chars_format::general);
  // The end check refuses trailing text: 0x10 stops after the 0. A value too large for a double,
  // such as 1e999, fails through the error code.
  if (res.ec != std::errc() || res.ptr != body.data() + body.size()) return std::nullopt;
  return negative ? -v : v;
}

// Parses the whole of text as a decimal integer; 1.0 fails because reading stops at the dot, and a
// value outside int64_t gives nullopt.
std::optional<int64_t> ParseInt(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::string_view body = text;
  // from_chars reads a minus but not a plus, so a leading plus has to be dropped first.
  if (body[0] == '+') body.remove_prefix(1);
  if (body.empty() || body[0] == '+') return std::nullopt;
  int64_t v = 0;
  auto res = std::from_chars(body.data(), body.data() + body.size(), v, 10);
  if (res.ec != std::errc() || res.ptr != body.data() + body.size()) return std::nullopt;
  return v;
}

}  // namespace base
