/*
 * Checks the keymap rules on a small hand-made table, with no X server involved. Map builds the
 * symbols and Rows the modifier rows; the tests feed both to setModifiers and then look at the
 * bits it found or at what lookup returns. The remaining tests run the stateless conversions over
 * tables of input and expected output, printing the failing input with each mismatch.
 */
#include "korvan/pkg/ui/native/x11_keymap.h"

#include <gtest/gtest.h>

namespace korvan::ui::native {
namespace {

// Keycodes 8.. of a small map, four columns each.
enum : uint8_t { kA = 8, kKP7, kLowerOnly, kGroup, kUnicode, kUnicodeLow, kCaps, kShiftLock, kNum, kMode, kC };

// The rows must follow the order of the keycode enum, since a symbol's place in the vector decides
// its key: kGroup is 11, so its symbols start at (11 - 8) * 4 = 12.
x11Keymap Map() {
  x11Keymap m;
  m.minKeycode = 8;
  m.perCode = 4;
  m.syms = {
      0x61,      0x41,    0, 0,         // a A
      0xFF95,    0xFFB7,  0, 0,         // KP_Home KP_7
      0x62,      0,       0, 0,         // b only
      0x67,      0x47,    0x1000101, 0,  // g G, group 2: U+0101
      0x1000101, 0,       0, 0,
      0x10000E9, 0,       0, 0,
      keysymCapsLock, 0,  0, 0,
      keysymShiftLock, 0, 0, 0,
      keysymNumLock, 0,   0, 0,
      keysymModeSwitch, 0, 0, 0,
      0x63,      0x43,    0, 0,         // c C
  };
  return m;
}

std::array<std::vector<uint8_t>, 8> Rows(std::vector<uint8_t> lock, uint8_t mod2, uint8_t mod5) {
  std::array<std::vector<uint8_t>, 8> rows;
  rows[1] = std::move(lock);
  // The trailing 0 stands for an unused slot, which setModifiers has to skip.
  rows[4] = {mod2, 0};  // Mod2
  rows[7] = {mod5};     // Mod5
  return rows;
}

TEST(X11Keymap, ModifierAnalysis) {
  x11Keymap m = Map();
  m.setModifiers(Rows({kCaps}, kNum, kMode));
  EXPECT_TRUE(m.lockIsCaps);
  EXPECT_FALSE(m.lockIsShift);
  EXPECT_EQ(m.numLock, 16);     // Mod2
  EXPECT_EQ(m.modeSwitch, 128);  // Mod5
  // NumLock in the Shift row means nothing.
  std::array<std::vector<uint8_t>, 8> shiftRow;
  // Reusing the same map also proves the reset: numLock was 16 and must fall back to 0.
  shiftRow[0] = {kNum};
  m.setModifiers(shiftRow);
  EXPECT_EQ(m.numLock, 0);
  // One probe for each way out of the table: a keycode below the minimum, a column past the last,
  // and a keycode beyond the stored symbols.
  EXPECT_EQ(m.symbol(7, 0), 0u);
  EXPECT_EQ(m.symbol(kA, 4), 0u);
  EXPECT_EQ(m.symbol(200, 0), 0u);
}

// Two maps differ just in which key sits in the Lock row, so the same Lock bit can be checked as
// Caps Lock and as Shift Lock.
TEST(X11Keymap, Lookup) {
  x11Keymap caps = Map();
  caps.setModifiers(Rows({kCaps}, kNum, kMode));
  x11Keymap shiftLock = Map();
  shiftLock.setModifiers(Rows({kShiftLock}, kNum, kMode));
  // N and M repeat the Mod2 and Mod5 bits that Rows assigns, 1 << 4 and 1 << 7.
  const uint16_t S = xShiftMask, L = xLockMask, N = 16, M = 128;
  struct Case {
    const char* name;
    const x11Keymap* map;
    uint8_t code;
    uint16_t state;
    uint32_t want;
  } cases[] = {
      {"a", &caps, kA, 0, 0x61},
      {"shift a", &caps, kA, S, 0x41},
      {"caps a", &caps, kA, L, 0x41},
      {"caps shift a", &caps, kA, L | S, 0x41},
      {"shift lock a", &shiftLock, kA, L, 0x41},
      {"keypad", &caps, kKP7, 0, 0xFF95},
      {"numlock keypad", &caps, kKP7, N, 0xFFB7},
      {"numlock shift keypad", &caps, kKP7, N | S, 0xFF95},
      {"numlock shiftlock keypad", &shiftLock, kKP7, N | L, 0xFF95},
      {"lower only", &caps, kLowerOnly, S, 0x42},
      {"lower only, none", &caps, kLowerOnly, 0, 0x62},
      {"group", &caps, kGroup, M, 0x1000101},
      {"group without the modifier", &caps, kGroup, 0, 0x67},
      {"group on a key without one", &caps, kA, M | S, 0x41},
  };
  for (const auto& c : cases) EXPECT_EQ(c.map->lookup(c.code, c.state), c.want) << c.name;
}

// Each keysym goes through both conversions, because a key may have a name, a character, both
// (space) or neither (0xFF7F).
TEST(X11Keymap, KeysAndRunes) {
  struct Case {
    uint32_t sym;
    Key key;
    uint32_t rune;
  } cases[] = {
      {0x20, KeySpace, 0x20},         {0x61, KeyNone, 0x61},      {0xE9, KeyNone, 0xE9},
      {0xFF0D, KeyEnter, 0},          {0xFF8D, KeyEnter, 0},      {0xFF95, KeyHome, 0},
      {0xFFB7, KeyNone, 0x37},        {0xFFBE, KeyF1, 0},         {0xFFC9, KeyF12, 0},
      {0xFE20, KeyBackTab, 0},        {0xFFFF, KeyDelete, 0},     {0x1000101, KeyNone, 0x101},
      {0x10000E9, KeyNone, 0},        {0x20AC, KeyNone, 0x20AC},  {0xFF80, KeyNone, 0x20},
      {0xFFAB, KeyNone, 0x2B},        {0xFFAF, KeyNone, 0x2F},    {0xFF7F, KeyNone, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(keysymKey(c.sym), c.key) << std::hex << c.sym;
    EXPECT_EQ(keysymRune(c.sym), c.rune) << std::hex << c.sym;
  }
  // Covers a Latin-1 letter, the caseless sign among them, an ASCII letter in Unicode form, and a
  // Unicode letter beyond ASCII that stays unchanged.
  EXPECT_EQ(convertCase(0xC9).lower, 0xE9u);
  EXPECT_EQ(convertCase(0xD7).lower, 0xD7u);
  EXPECT_EQ(convertCase(0x1000041).lower, 0x1000061u);
  EXPECT_EQ(convertCase(0x1000101).upper, 0x1000101u);
}

TEST(X11Keymap, StateAndButtons) {
  EXPECT_EQ(x11Buttons(xButton1Mask | xShiftMask), ButtonMaskLeft);
  EXPECT_EQ(x11Buttons(512 | 1024), ButtonMaskMiddle | ButtonMaskRight);
  EXPECT_EQ(x11Modifiers(xShiftMask | xButton1Mask), ModShift);
  // The extra 16 is the Mod2 bit, which must add no modifier of its own.
  EXPECT_EQ(x11Modifiers(xControlMask | xMod1Mask | xMod4Mask | xLockMask | 16),
            ModControl | ModAlt | ModMeta | ModCapsLock);
  struct Case {
    uint32_t button;
    double x, y;
    bool wheel;
    Button b;
  } cases[] = {{4, 0, 1, true, ButtonNone},   {5, 0, -1, true, ButtonNone}, {6, -1, 0, true, ButtonNone},
               {7, 1, 0, true, ButtonNone},   {1, 0, 0, false, ButtonLeft}, {3, 0, 0, false, ButtonRight},
               {8, 0, 0, false, ButtonX1},    {9, 0, 0, false, ButtonX2},   {10, 0, 0, false, ButtonNone}};
  // Both functions see every button, so a wheel button must give no ordinary button and an
  // ordinary one no wheel step.
  for (const auto& c : cases) {
    const wheelSteps w = x11Wheel(c.button);
    EXPECT_EQ(w.wheel, c.wheel) << c.button;
    EXPECT_EQ(w.x, c.x) << c.button;
    EXPECT_EQ(w.y, c.y) << c.button;
    EXPECT_EQ(x11Button(c.button), c.b) << c.button;
  }
}

}  // namespace
}  // namespace korvan::ui::native
