/*
 * Checks the bank through its saved block and the live values of its controls, first on one
 * thread, then with Select on a second thread racing Save or Load. Each test builds a Fixture
 * whose default for program p and control c is (p * 10 + c) / 100, so a value tells which slot and
 * control it came from and a wrong index shows.
 */
#include "internal/programbank/programbank.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <thread>

namespace programbank {
namespace {

namespace param = korvan::framework::param;
namespace state = korvan::framework::state;

// The bank keeps plain pointers to the parameters, so they must outlive it: `bank` is declared
// last and is therefore destroyed first.
struct Fixture {
  std::vector<std::unique_ptr<param::Parameter>> owned;
  std::vector<param::Parameter*> controls;
  std::unique_ptr<param::Parameter> selector;
  std::unique_ptr<Bank> bank;

  Fixture(int nControls, int count) {
    for (int c = 0; c < nControls; ++c) {
      owned.push_back(param::New(static_cast<uint32_t>(c), "c" + std::to_string(c)).Build());
      controls.push_back(owned.back().get());
    }
    selector = param::New(5, "Program").Range(0, count - 1).Steps(count - 1).Build();
    bank = New(controls, count, [](int32_t p, int32_t c) { return (p * 10 + c) / 100.0; });
  }

  std::vector<uint8_t> Saved() const {
    state::BufferWriter w;
    EXPECT_TRUE(bank->Save(w).ok());
    return w.Take();
  }
  base::Error Load(const std::vector<uint8_t>& bytes) {
    state::SpanReader r(bytes);
    return bank->Load(r);
  }
};

// Value i starts after the 4 magic bytes, which leaves it unaligned for a double, hence memcpy.
// The bytes are taken in host order, so the comparisons need a little-endian host.
double ValueAt(const std::vector<uint8_t>& block, size_t i) {
  uint64_t bits;
  std::memcpy(&bits, &block[4 + 8 * i], 8);
  return std::bit_cast<double>(bits);
}

TEST(ProgramBank, SavesEverySlotInProgramOrder) {
  Fixture f(7, 3);
  const auto block = f.Saved();
  // 4 magic bytes and 3 * 7 values of 8 bytes: 4 + 168 = 172.
  ASSERT_EQ(block.size(), 172u);
  EXPECT_EQ(std::string(block.begin(), block.begin() + 4), "PB01");
  for (size_t p = 0; p < 3; ++p)
    for (size_t c = 0; c < 7; ++c) EXPECT_EQ(ValueAt(block, p * 7 + c), static_cast<double>(p * 10 + c) / 100.0);
}

TEST(ProgramBank, LoadTakesOnlyAValidBlock) {
  Fixture f(7, 3);
  const auto original = f.Saved();
  EXPECT_TRUE(f.Load({}).ok());
  EXPECT_EQ(f.Saved(), original);

  auto changed = original;
  for (size_t i = 0; i < 21; ++i) {
    const double v = 1.0;
    std::memcpy(&changed[4 + 8 * i], &v, 8);
  }
  auto bad = [&](std::vector<uint8_t> bytes) {
    EXPECT_TRUE(f.Load(bytes).Is(errInvalidState));
    EXPECT_EQ(f.Saved(), original);
  };
  auto outOfRange = changed;
  const double big = 1.5, nan = std::nan("");
  // Values 0 to 3 are valid and differ from the defaults, so a loader that stored values while
  // still checking them would be caught by the comparison with `original`.
  std::memcpy(&outOfRange[4 + 8 * 4], &big, 8);
  bad(outOfRange);
  auto notANumber = changed;
  std::memcpy(&notANumber[4 + 8 * 4], &nan, 8);
  bad(notANumber);
  bad(std::vector<uint8_t>(changed.begin(), changed.end() - 1));
  auto longer = changed;
  longer.push_back(0);
  bad(longer);
  auto magic = changed;
  magic[3] = '2';
  bad(magic);

  EXPECT_TRUE(f.Load(changed).ok());
  EXPECT_EQ(f.Saved(), changed);
  EXPECT_EQ(f.controls[0]->GetNormalized(), 0.0);  // live values stay
}

TEST(ProgramBank, SelectStoresTheProgramLeftAndLoadsTheOneEntered) {
  Fixture f(3, 3);
  f.bank->BindSelector(f.selector.get());
  f.selector->SetPlain(0);
  for (auto* c : f.controls) c->SetNormalized(0.77);
  // The selector still shows 0, so 0.77 goes into slot 0; slot 2 then gives control 1 its default,
  // (2 * 10 + 1) / 100 = 0.21.
  f.bank->Select(2);
  EXPECT_EQ(f.controls[1]->GetNormalized(), 0.21);
  auto block = f.Saved();
  EXPECT_EQ(ValueAt(block, 1), 0.77);  // slot 0 took the live values
  // Moved only after Select, as the bank expects; the next accepted Select reads 2 here and stores
  // into slot 2.
  f.selector->SetPlain(2);

  f.controls[1]->SetNormalized(0.5);  // not saved until the next switch
  EXPECT_EQ(ValueAt(f.Saved(), 2 * 3 + 1), 0.21);
  f.bank->Select(3);   // ignored
  f.bank->Select(-1);  // ignored
  EXPECT_EQ(f.controls[1]->GetNormalized(), 0.5);
  f.bank->Select(1);
  EXPECT_EQ(ValueAt(f.Saved(), 2 * 3 + 1), 0.5);

  Fixture g(3, 3);  // no selector: the last index passed decides
  g.bank->Select(1);
  g.controls[0]->SetNormalized(0.9);
  // Program 1 is already active, so this returns before loading and the edit to 0.9 survives.
  g.bank->Select(1);
  EXPECT_EQ(g.controls[0]->GetNormalized(), 0.9);
}

TEST(ProgramBank, SavesAreNeverTornBySwitches) {
  Fixture f(7, 3);
  std::atomic<bool> stop{false};
  std::thread switcher([&] {
    int i = 0;
    while (!stop.load()) {
      const double v = (i % 1000) / 1000.0;
      // The previous Select loaded a slot into the controls, so all of them are set alike again
      // before the next one stores them.
      for (auto* c : f.controls) c->SetNormalized(v);
      f.bank->Select(i % 3);
      ++i;
    }
  });
  for (int k = 0; k < 2000; ++k) {
    const auto block = f.Saved();
    for (size_t p = 0; p < 3; ++p) {
      // Each slot is written whole by one switch, so its seven values agree
      // (or still hold the defaults).
      const double first = ValueAt(block, p * 7);
      // An untouched slot differs in its first two values, 0.10 and 0.11 for program 1, while a
      // switched one has them equal, so the two cases cannot be confused.
      bool defaults = first == static_cast<double>(p * 10) / 100.0 && ValueAt(block, p * 7 + 1) != first;
      for (size_t c = 1; c < 7 && !defaults; ++c) ASSERT_EQ(ValueAt(block, p * 7 + c), first);
    }
  }
  stop = true;
  switcher.join();
}

TEST(ProgramBank, SwitchesAreNeverTornByLoadsThatRetireTables) {
  Fixture f(7, 3);
  const auto block = f.Saved();
  ASSERT_EQ(f.bank->KeptTables(), 1u);
  for (int k = 0; k < 1000; ++k) ASSERT_TRUE(f.Load(block).ok());
  EXPECT_EQ(f.bank->KeptTables(), 1u);  // no switch could hold a replaced one

  // A switch writes into the table it loaded: a load frees a replaced table
  // only when no switch is counted (a sanitizer run sees a freed one used).
  std::atomic<bool> stop{false};
  std::thread switcher([&] {
    for (int i = 0; !stop.load(); ++i) {
      for (auto* c : f.controls) c->SetNormalized((i % 100) / 100.0);
      f.bank->Select(i % 3);
    }
  });
  // Each load replaces the table that a switch may be writing into at that moment.
  for (int k = 0; k < 20000; ++k) ASSERT_TRUE(f.Load(block).ok());
  stop = true;
  switcher.join();
  // With the switcher joined nothing holds a replaced table, so this load can free those left
  // over. It also replaces whatever the switches stored, which makes the final comparison exact.
  ASSERT_TRUE(f.Load(block).ok());
  EXPECT_EQ(f.bank->KeptTables(), 1u);
  EXPECT_EQ(f.Saved(), block);
}

}  // namespace
}  // namespace programbank
