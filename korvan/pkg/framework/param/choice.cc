// List parameters: named options with aliases.
#include <clocale>
#include <cmath>
#include <cwctype>
#include <locale.h>
#include <wctype.h>

#include "internal/base/format.h"
#include "korvan/pkg/framework/param/param.h"

namespace korvan::framework::param {
namespace {

// One code point of UTF-8 text; an invalid byte stands for itself so that
// malformed text still compares byte for byte.
char32_t NextCodePoint(std::string_view s, size_t& i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = byte(i);
  int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || i + static_cast<size_t>(len) > s.size()) {
    ++i;
    return 0xDC00 + c;  // a lone surrogate never matches a real character
  }
  char32_t cp = len == 1 ? c : c & (0x7F >> len);
  for (int k = 1; k < len; ++k) {
    unsigned char cc = byte(i + static_cast<size_t>(k));
    if ((cc & 0xC0) != 0x80) {
      ++i;
      return 0xDC00 + c;
    }
    cp = (cp << 6) | (cc & 0x3F);
  }
  i += static_cast<size_t>(len);
  return cp;
}

// Simple case folding. The host process's locale must not matter, so the
// table comes from a locale object of our own; ASCII needs none.
char32_t Fold(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (c == 0x3C2) return 0x3C3;  // final sigma folds to sigma
  if (utf8 == static_cast<locale_t>(nullptr)) return c;
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), utf8));
}

bool EqualFold(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (Fold(NextCodePoint(a, i)) != Fold(NextCodePoint(b, j))) return false;
  }
  return i == a.size() && j == b.size();
}

std::string_view TrimBlanks(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

Builder Choice(uint32_t id, std::string name, std::vector<ChoiceOption> options) {
  Builder b = New(id, name);
  if (options.empty()) {
    b.errs_.push_back(base::Errorf("%q: %w", name, ErrNoOptions));
    b.Formatter([](double) { return std::string(); }, nullptr);
    return b;
  }
  auto shared = std::make_shared<const std::vector<ChoiceOption>>(std::move(options));
  const auto& opts = *shared;
  b.Range(opts.front().Value, opts.back().Value);
  b.param_->StepCount = static_cast<int32_t>(opts.size() - 1);
  b.rawDefault_ = opts.front().Value;
  b.AddFlags(IsList);
  auto format = [shared](double v) -> std::string {
    const auto& o = *shared;
    for (const auto& opt : o) {
      if (opt.Value == v) return opt.Name;
    }
    if (std::isfinite(v)) {
      double i = std::trunc(v);
      if (i >= 0 && i < static_cast<double>(o.size())) return o[static_cast<size_t>(i)].Name;
    }
    return "Unknown";
  };
  auto parse = [shared](std::string_view text) -> base::Result<double> {
    std::string_view trimmed = TrimBlanks(text);
    for (const auto& opt : *shared) {
      if (EqualFold(text, opt.Name)) return opt.Value;
      for (const auto& alias : opt.Aliases) {
        if (EqualFold(trimmed, alias)) return opt.Value;
      }
    }
    return base::Errorf("%w: %s", ErrUnknownOption, text);
  };
  b.Formatter(std::move(format), std::move(parse));
  return b;
}

}  // namespace korvan::framework::param
