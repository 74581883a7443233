// The core X keyboard rules: keycode and modifier state to keysym, and
// keysyms to keys and characters. Pure functions of the server's mapping.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "korvan/pkg/ui/native/window.h"

namespace korvan::ui::native {

inline constexpr uint16_t xShiftMask = 1;
inline constexpr uint16_t xLockMask = 2;
inline constexpr uint16_t xControlMask = 4;
inline constexpr uint16_t xMod1Mask = 8;
inline constexpr uint16_t xMod4Mask = 64;
inline constexpr uint16_t xButton1Mask = 256;

inline constexpr uint32_t keysymNoSymbol = 0;
inline constexpr uint32_t keysymNumLock = 0xFF7F;
inline constexpr uint32_t keysymModeSwitch = 0xFF7E;
inline constexpr uint32_t keysymCapsLock = 0xFFE5;
inline constexpr uint32_t keysymShiftLock = 0xFFE6;

struct x11Keymap {
  int minKeycode = 0;
  int perCode = 0;
  std::vector<uint32_t> syms;
  uint16_t numLock = 0;     // modifier bit of NumLock, 0 for none
  uint16_t modeSwitch = 0;  // modifier bit of Mode_switch, 0 for none
  bool lockIsCaps = false;
  bool lockIsShift = false;

  // One entry of the map; 0 outside it.
  uint32_t symbol(int code, int column) const;
  // Finds NumLock, Mode_switch and the meaning of Lock in the eight modifier
  // rows (Shift, Lock, Control, Mod1 to Mod5) of keycodes.
  void setModifiers(const std::array<std::vector<uint8_t>, 8>& rows);
  // The keysym that a key gives under a modifier state.
  uint32_t lookup(int code, uint16_t state) const;
};

struct casePair {
  uint32_t lower, upper;
};
casePair convertCase(uint32_t keysym);
bool isKeypad(uint32_t keysym);
Key keysymKey(uint32_t keysym);
// The printable character of a keysym, or 0.
uint32_t keysymRune(uint32_t keysym);

ButtonMask x11Buttons(uint16_t state);
Modifiers x11Modifiers(uint16_t state);
struct wheelSteps {
  double x = 0, y = 0;
  bool wheel = false;
};
wheelSteps x11Wheel(uint32_t button);
Button x11Button(uint32_t button);

}  // namespace korvan::ui::native
