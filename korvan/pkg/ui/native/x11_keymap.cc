/*
 * Turns raw X11 input (keycodes, button numbers, state masks) into keysyms, characters and the
 * toolkit's keys, buttons and modifiers. The keymap's table must be filled before its modifier
 * rows are scanned, because the scan reads symbols from that table; lookup then relies on the bits
 * the scan left. A keysym from lookup can go to keysymKey for a named key and to keysymRune for
 * text. The free functions hold no state.
 */
#include "korvan/pkg/ui/native/x11_keymap.h"

namespace korvan::ui::native {

// The column check matters as much as the final bounds check: with four columns, column 4 of one
// key would silently read column 0 of the next.
uint32_t x11Keymap::symbol(int code, int column) const {
  if (code < minKeycode || column < 0 || column >= perCode) return 0;
  const size_t index = size_t(code - minKeycode) * size_t(perCode) + size_t(column);
  return index < syms.size() ? syms[index] : 0;
}

void x11Keymap::setModifiers(const std::array<std::vector<uint8_t>, 8>& rows) {
  // Cleared first, so a second call with changed rows keeps nothing from the earlier mapping.
  numLock = modeSwitch = 0;
  lockIsCaps = lockIsShift = false;
  for (int m = 0; m < 8; ++m) {
    for (uint8_t code : rows[m]) {
      if (code == 0) continue;
      for (int col = 0; col < perCode; ++col) {
        const uint32_t sym = symbol(code, col);
        if (m == 1) {
          if (sym == keysymCapsLock) lockIsCaps = true;
          if (sym == keysymShiftLock) lockIsShift = true;
        } else if (m >= 3) {
          // The row number is also the bit number in the state mask: NumLock in row 4 (Mod2) gives
          // 1 << 4 = 16.
          if (sym == keysymNumLock) numLock = uint16_t(1u << m);
          if (sym == keysymModeSwitch) modeSwitch = uint16_t(1u << m);
        }
      }
    }
  }
}

uint32_t x11Keymap::lookup(int code, uint16_t state) const {
  int column = 0;
  // A key with nothing in columns 2 and 3 stays in the first group, so it still types while
  // Mode_switch is held.
  if (modeSwitch != 0 && (state & modeSwitch) && (symbol(code, 2) != 0 || symbol(code, 3) != 0)) column = 2;
  uint32_t first = symbol(code, column);
  uint32_t second = symbol(code, column + 1);
  // A lone letter gets its case pair, so 0x62 alone acts as 0x62 and 0x42; any other lone symbol
  // is the same with and without Shift.
  if (second == 0) {
    const casePair c = convertCase(first);
    if (c.lower != c.upper) {
      first = c.lower;
      second = c.upper;
    } else {
      second = first;
    }
  }
  const bool shift = state & xShiftMask, lock = state & xLockMask;
  // The second symbol is tested because keypad digits sit there: for 0xFF95 and 0xFFB7, NumLock
  // picks 0xFFB7 and adding Shift goes back to 0xFF95.
  if (numLock != 0 && (state & numLock) && isKeypad(second))
    return shift || (lock && lockIsShift) ? first : second;
  if (!shift && !lock) return first;
  if (lock && !shift) {
    if (lockIsCaps) return convertCase(first).upper;
    return lockIsShift ? second : first;
  }
  if (shift && !lock) return second;
  return lockIsCaps ? convertCase(second).upper : second;
}

casePair convertCase(uint32_t k) {
  if (k >= 0x41 && k <= 0x5A) return {k + 0x20, k};
  if (k >= 0x61 && k <= 0x7A) return {k, k - 0x20};
  // 0xD7 and 0xF7 are the multiplication and division signs, which sit among the Latin-1 letters
  // but have no case.
  if (k >= 0xC0 && k <= 0xDE && k != 0xD7) return {k + 0x20, k};
  if (k >= 0xE0 && k <= 0xFE && k != 0xF7) return {k, k - 0x20};
  // Unicode keysyms are the code point plus 0x1000000; just the ASCII letters change case here, so
  // 0x1000101 comes back as both halves.
  if (k >= 0x1000000) {
    const uint32_t c = k - 0x1000000;
    return {c >= 0x41 && c <= 0x5A ? k + 0x20 : k, c >= 0x61 && c <= 0x7A ? k - 0x20 : k};
  }
  return {k, k};
}

bool isKeypad(uint32_t k) { return k >= 0xFF80 && k <= 0xFFBD; }

Key keysymKey(uint32_t k) {
  struct Entry {
    uint32_t sym;
    Key key;
  };
  static constexpr Entry table[] = {
      {0x20, KeySpace},       {0xFE20, KeyBackTab},   {0xFF08, KeyBackspace}, {0xFF09, KeyTab},
      {0xFF0D, KeyEnter},     {0xFF8D, KeyEnter},     {0xFF1B, KeyEscape},    {0xFF50, KeyHome},
      {0xFF95, KeyHome},      {0xFF51, KeyLeft},      {0xFF96, KeyLeft},      {0xFF52, KeyUp},
      {0xFF97, KeyUp},        {0xFF53, KeyRight},     {0xFF98, KeyRight},     {0xFF54, KeyDown},
      {0xFF99, KeyDown},      {0xFF55, KeyPageUp},    {0xFF9A, KeyPageUp},    {0xFF56, KeyPageDown},
      {0xFF9B, KeyPageDown},  {0xFF57, KeyEnd},       {0xFF9C, KeyEnd},       {0xFF63, KeyInsert},
      {0xFF9E, KeyInsert},    {0xFFFF, KeyDelete},    {0xFF9F, KeyDelete},
  };
  for (const Entry& e : table)
    if (e.sym == k) return e.key;
  // Needs KeyF1 to KeyF12 to be consecutive: 0xFFC9 is 11 past 0xFFBE and so becomes KeyF12.
  if (k >= 0xFFBE && k <= 0xFFC9) return Key(k - 0xFFBE + KeyF1);
  return KeyNone;
}

uint32_t keysymRune(uint32_t k) {
  if ((k >= 0x20 && k <= 0x7E) || (k >= 0xA0 && k <= 0xFF)) return k;
  if (k >= 0x1000100 && k <= 0x110FFFF) return k - 0x1000000;
  // Keypad digits lie 0xFF80 above their ASCII codes: 0xFFB7 gives 0x37, the character 7.
  if (k >= 0xFFB0 && k <= 0xFFB9) return k - 0xFF80;
  if (k == 0x20AC) return 0x20AC;
  if (k == 0xFF80) return 0x20;
  if (k >= 0xFFAA && k <= 0xFFAF) return k - 0xFF80;
  return 0;
}

ButtonMask x11Buttons(uint16_t state) {
  ButtonMask m = 0;
  if (state & xButton1Mask) m |= ButtonMaskLeft;
  if (state & 512) m |= ButtonMaskMiddle;
  if (state & 1024) m |= ButtonMaskRight;
  return m;
}

Modifiers x11Modifiers(uint16_t state) {
  Modifiers m = 0;
  if (state & xShiftMask) m |= ModShift;
  if (state & xControlMask) m |= ModControl;
  if (state & xMod1Mask) m |= ModAlt;
  if (state & xMod4Mask) m |= ModMeta;
  if (state & xLockMask) m |= ModCapsLock;
  return m;
}

wheelSteps x11Wheel(uint32_t button) {
  switch (button) {
    case 4: return {0, 1, true};
    case 5: return {0, -1, true};
    case 6: return {-1, 0, true};
    case 7: return {1, 0, true};
    default: return {};
  }
}

// Buttons 4 to 7 end as ButtonNone because x11Wheel reports them as scroll steps.
Button x11Button(uint32_t button) {
  switch (button) {
    case 1: return ButtonLeft;
    case 2: return ButtonMiddle;
    case 3: return ButtonRight;
    case 8: return ButtonX1;
    case 9: return ButtonX2;
    default: return ButtonNone;
  }
}

}  // namespace korvan::ui::native
