/*
 * Checks error wrapping and identity, the text the formatter gives, the input the number parsers
 * accept, and the run-once rule of Lazy. The format table pairs each rendered text with the
 * expected one, so a failure shows both strings. The Lazy tests count runs of the initializer or
 * compare what successive and simultaneous Get calls return.
 */
#include <clocale>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "internal/base/error.h"
#include "internal/base/format.h"
#include "internal/base/lazy.h"

namespace base {
namespace {

TEST(Error, WrapKeepsIdentityThroughChains) {
  // Two errors with the same text show that Is goes by identity: sentinel is found through two
  // layers of wrapping, other is not.
  const Error sentinel = Error::New("invalid step count");
  const Error other = Error::New("invalid step count");
  Error wrapped = Errorf("step count %d: %w", -1, sentinel);
  Error outer = Errorf("%q: %w", "Gain", wrapped);
  EXPECT_EQ(outer.Text(), "\"Gain\": step count -1: invalid step count");
  EXPECT_TRUE(outer.Is(sentinel));
  EXPECT_FALSE(outer.Is(other));
  EXPECT_TRUE(Error().ok());
  EXPECT_FALSE(Error().Is(sentinel));
}

TEST(Error, JoinSkipsEmptyAndKeepsCauses) {
  const Error a = Error::New("a");
  const Error b = Error::New("b");
  EXPECT_TRUE(Error::Join({Error(), Error()}).ok());
  EXPECT_EQ(Error::Join({Error(), a}), a);
  Error joined = Error::Join({a, Error(), b});
  EXPECT_EQ(joined.Text(), "a\nb");
  EXPECT_TRUE(joined.Is(a));
  EXPECT_TRUE(joined.Is(b));
}

struct FormatCase {
  std::string text;
  std::string want;
};

TEST(Format, VerbsByTable) {
  const uint8_t bytes[] = {0x00, 0xab, 0x10};
  // Default float text takes exponent form from 1e6 up and below 1e-4, so 100000 stays plain and
  // 1e-5 does not. The %.0f cases are exact ties, which go to the even digit: 2.5 gives 2 and 3.5
  // gives 4.
  const std::vector<FormatCase> cases = {
      {Sprintf("%v", 1e6), "1e+06"},
      {Sprintf("%v", 1234567.0), "1.234567e+06"},
      {Sprintf("%v", 100000.0), "100000"},
      {Sprintf("%v", 123456.7), "123456.7"},
      {Sprintf("%v", 1e-5), "1e-05"},
      {Sprintf("%v", 0.0001), "0.0001"},
      {Sprintf("%v", 0.1f), "0.1"},
      {Sprintf("%g", 0.1), "0.1"},
      {Sprintf("%v", std::nan("")), "NaN"},
      {Sprintf("%v", HUGE_VAL), "+Inf"},
      {Sprintf("%v", -HUGE_VAL), "-Inf"},
      {Sprintf("%.2f", 90.0), "90.00"},
      {Sprintf("%.0f", 2.5), "2"},
      {Sprintf("%.0f", 3.5), "4"},
      {Sprintf("%d|%v", -3, 7u), "-3|7"},
      {Sprintf("%x", Bytes{bytes}), "00ab10"},
      {Sprintf("%x", 255), "ff"},
      {Sprintf("%02x", 5), "05"},
      {Sprintf("%q", "a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\n\\x01\""},
      {Sprintf("%q", "h\xc3\xa9"), "\"h\xc3\xa9\""},
      {Sprintf("%q", "\xff"), "\"\\xff\""},
      {Sprintf("%s %v", "x", true), "x true"},
      {Sprintf("100%%"), "100%"},
      {Sprintf("%d"), "%!d(MISSING)"},
      {Sprintf("%d", "s"), "%!d(string)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, c.want);
}

TEST(Format, IgnoresTheCLocale) {
  const char* old = std::setlocale(LC_ALL, nullptr);
  // Copied because a later setlocale call may overwrite the string that old points to.
  std::string saved = old ? old : "C";
  // German writes a decimal comma, which would show up here if the locale were consulted. C.UTF-8
  // is tried when that locale is not installed.
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) std::setlocale(LC_ALL, "C.UTF-8");
  EXPECT_EQ(Sprintf("%.2f %v", 1.5, 2.25), "1.50 2.25");
  EXPECT_EQ(ParseFloat("1.5"), 1.5);
  std::setlocale(LC_ALL, saved.c_str());
}

TEST(Format, ParseFloatAndInt) {
  EXPECT_EQ(ParseFloat("+1.5"), 1.5);
  EXPECT_EQ(ParseFloat("-2e3"), -2000.0);
  EXPECT_EQ(ParseFloat(".5"), 0.5);
  EXPECT_TRUE(std::isinf(*ParseFloat("-Inf")));
  EXPECT_TRUE(std::isnan(*ParseFloat("NaN")));
  // These fail for want of digits, for a stray space or other text left over, for a second sign,
  // or for a value beyond double's range.
  for (const char* bad : {"", "+", "1.5x", " 1", "1 ", "++1", "+-1", "1e999", "0x10"}) {
    EXPECT_FALSE(ParseFloat(bad).has_value()) << bad;
  }
  EXPECT_EQ(ParseInt("+12"), 12);
  EXPECT_EQ(ParseInt("-7"), -7);
  EXPECT_FALSE(ParseInt("1.0").has_value());
}

TEST(Lazy, RemembersFailureAndRunsOnce) {
  int runs = 0;
  const Error failure = Error::New("no file");
  Lazy<int> lazy([&]() -> Result<int> {
    ++runs;
    return failure;
  });
  for (int i = 0; i < 3; ++i) {
    const auto& r = lazy.Get();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), failure);
  }
  EXPECT_EQ(runs, 1);
}

TEST(Lazy, ConcurrentCallersShareOneValue) {
  std::atomic<int> runs{0};
  Lazy<std::vector<int>> lazy([&]() -> Result<std::vector<int>> {
    ++runs;
    // Holds the first run open so that the other threads are likely to call Get while it is still
    // under way.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return std::vector<int>{1, 2, 3};
  });
  std::vector<std::thread> threads;
  // Sized before the threads start, so each writes its own slot and nothing reallocates under
  // them.
  std::vector<const std::vector<int>*> seen(8);
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] { seen[i] = &lazy.Get().value(); });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(runs.load(), 1);
  for (auto* p : seen) EXPECT_EQ(p, seen[0]);
}

TEST(Lazy, FaultPropagatesOnceThenIsRemembered) {
  Lazy<int> lazy([]() -> Result<int> { Panic("broken table"); });
  // This must be the first Get: it throws, while the later calls return the remembered fault as an
  // error.
  EXPECT_THROW(lazy.Get(), Fault);
  ASSERT_FALSE(lazy.Get().ok());
  EXPECT_EQ(lazy.Get().error().Text(), "panic: broken table");
}

}  // namespace
}  // namespace base
